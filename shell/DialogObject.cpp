/*
 * Turns the messages of a modal dialog into virtual handler calls. RunDialog links its object to
 * the one that was current, makes itself current and shows the template. The static procedure then
 * hands messages to the current object's Dispatch, which follows the outer links to find whose
 * window a message is for. Commands pass on to OnCommand, which sorts them by notification code,
 * window class and button style. The templateId must be set before RunDialog, and the object must
 * outlive the run.
 */
#include "shell/DialogObject.h"

#include "shell/DialogRunners.h"
#include "shell/DialogUtilities.h"
#include "shell/Help.h"
#include "shell/Translation.h"
#include "view/ScoreView.h"
#include "win/controls.h"

#include <cstdio>
#include <cstring>
#include <strings.h>
#include <vector>

DialogObject* gCurrentDialogObject = nullptr;

namespace
{

constexpr int kTextSize = 260;

// Case is ignored because Windows reports its own spelling, such as Static for the class asked for
// here as STATIC.
bool ClassIs(const char* className, const char* name)
{
    return strcasecmp(className, name) == 0;
}

// The item's text, cut to the handlers' buffer; an empty text when there is
// no such item. The item's length is asked first, so that an item of any
// length is read whole into a buffer of its own size.
void ReadItem(win::HWND control, win::UINT getLength, win::UINT getText, int index, char* text)
{
    text[0] = '\0';
    if (index < 0)
        return;
    // LB_ERR and CB_ERR are both -1, so an index past the end shows as a negative length and
    // leaves the text empty.
    const auto length = win::SendMessage(control, getLength, static_cast<win::WPARAM>(index), 0);
    if (length < 0)
        return;
    std::vector<char> item(static_cast<std::size_t>(length) + 1, '\0');
    const auto got = win::SendMessage(control, getText, static_cast<win::WPARAM>(index),
                                      reinterpret_cast<win::LPARAM>(item.data()));
    if (got < 0 || got > length)
        return;
    item[static_cast<std::size_t>(got)] = '\0';
    // Room for 259 characters and the terminator: an item of 300 characters loses its last 41.
    std::snprintf(text, kTextSize, "%s", item.data());
}

} // namespace

DialogObject::DialogObject(ScoreView* ofView)
    : view(ofView), document(ofView ? ofView->document : nullptr)
{
}

DialogObject::~DialogObject()
{
    // Commands are shut off before the window is ended; the end value 2 is the same as OnCancel's.
    initialised = 0;
    if (dialog)
        win::EndDialog(dialog, 2);
}

win::INT_PTR DialogObject::OnInitDialog(win::LPARAM)
{
    HideHelpButtonIfNoHelp(dialog, nullptr);
    // 1 lets Windows set the initial focus; an override that sets the focus itself returns 0.
    return 1;
}

win::INT_PTR DialogObject::OnPaint()
{
    return 0;
}

win::INT_PTR DialogObject::OnDestroy(win::LPARAM)
{
    return 0;
}

win::INT_PTR DialogObject::OnEditChange(win::HWND, int, const char*)
{
    return 0;
}

win::INT_PTR DialogObject::OnListSelChange(win::HWND, int, int, const char*)
{
    return 0;
}

win::INT_PTR DialogObject::OnComboSelChange(win::HWND, int, int, const char*)
{
    return 0;
}

win::INT_PTR DialogObject::OnComboEditChange(win::HWND, int, const char*)
{
    return 0;
}

win::INT_PTR DialogObject::OnButton(win::HWND, int)
{
    return 0;
}

win::INT_PTR DialogObject::OnStaticClick(win::HWND, int)
{
    return 0;
}

win::INT_PTR DialogObject::OnStaticDblClick(win::HWND, int)
{
    return 0;
}

// The end value becomes RunDialog's result, 1 here and 2 from OnCancel. An override that keeps the
// dialog open must not call this one.
win::INT_PTR DialogObject::OnOK()
{
    win::EndDialog(dialog, 1);
    return 1;
}

win::INT_PTR DialogObject::OnCancel()
{
    win::EndDialog(dialog, 2);
    return 1;
}

win::INT_PTR DialogObject::OnCheck(win::HWND, int, int)
{
    return 0;
}

win::INT_PTR DialogObject::OnDrawItem(win::HWND, int, const win::DRAWITEMSTRUCT* item)
{
    // Only the help button; any other item is the derived dialog's.
    return DrawHelpButton(item);
}

win::INT_PTR DialogObject::OnHelp(const win::HELPINFO* info)
{
    HelpForControl(dialog, templateId, info);
    return 1;
}

win::INT_PTR DialogObject::OnCommand(win::HWND control, int id, int code)
{
    char text[kTextSize] = {};
    char className[64] = {};
    // A command may come without a control handle, as Escape sends it when the dialog has no
    // Cancel button; the class tests below then all fail.
    const bool named = control && win::GetClassName(control, className, sizeof className) > 0;
    // The help button opens the dialog's own topic.
    if (id == kHelpButtonId && code == 0)
        return OnHelp(nullptr);
    switch (code)
    {
    case 0x300: // EN_CHANGE
        GetDialogText(dialog, id, text, kTextSize);
        return OnEditChange(control, id, text);
    case 5: // CBN_EDITCHANGE
        GetDialogText(dialog, id, text, kTextSize);
        return OnComboEditChange(control, id, text);
    case 0: // BN_CLICKED, STN_CLICKED
    {
        if (named && ClassIs(className, "STATIC"))
            return OnStaticClick(control, id);
        // The low style byte is the button type: 0 and 1 are the push buttons, 2 to 11 include the
        // check boxes and radio buttons. A null control gives style 0, so Escape's id 2 still
        // reaches OnCancel.
        const unsigned low = static_cast<unsigned>(win::GetWindowLong(control, win::GWL_STYLE)) & 0xFF;
        if (low <= 1)
        {
            if (id == 1)
                return OnOK();
            if (id == 2)
                return OnCancel();
            return OnButton(control, id);
        }
        if (low <= 11)
        {
            // Only BST_CHECKED counts as 1; the indeterminate state of a three-state box is passed
            // as 0.
            const auto state = win::SendMessage(control, win::BM_GETCHECK, 0, 0);
            return OnCheck(control, id, state == static_cast<win::LRESULT>(win::BST_CHECKED) ? 1 : 0);
        }
        return 0;
    }
    case 1: // LBN_SELCHANGE, CBN_SELCHANGE, STN_DBLCLK
    {
        // Three notifications share the value 1, so the class decides; a control that is neither a
        // combo box nor a static is taken for a list box.
        if (named && ClassIs(className, "COMBOBOX"))
        {
            const int index = static_cast<int>(win::SendMessage(control, win::CB_GETCURSEL, 0, 0));
            ReadItem(control, win::CB_GETLBTEXTLEN, win::CB_GETLBTEXT, index, text);
            return OnComboSelChange(control, id, index < 0 ? -1 : index, text);
        }
        if (named && ClassIs(className, "STATIC"))
            return OnStaticDblClick(control, id);
        const int index = static_cast<int>(win::SendMessage(control, win::LB_GETCURSEL, 0, 0));
        ReadItem(control, win::LB_GETTEXTLEN, win::LB_GETTEXT, index, text);
        return OnListSelChange(control, id, index, text);
    }
    default:
        return 0;
    }
}

win::INT_PTR DialogObject::RunDialog(win::HWND owner)
{
    // Without a template nothing has been disabled or made current yet, so 0 can be returned at
    // once.
    runWord = 0;
    if (templateId == 0)
        return 0;
    outer = gCurrentDialogObject;
    // The focus is read before the window below is disabled, since disabling can take it away.
    const win::HWND focus = win::GetFocus();
    // A nested dialog disables the one it was opened from and leaves the given owner alone; only
    // the outermost uses the owner.
    const win::HWND disabled = outer ? outer->dialog : owner;
    if (disabled)
        win::EnableWindow(disabled, win::FALSE);
    // Must come before the dialog is created: its first messages arrive during creation and are
    // routed through this pointer.
    gCurrentDialogObject = this;
    const DialogTemplateToRun shown(gResourceModule, templateId);
    result = shown.Block().data ? win::DialogBoxIndirectParam(gResourceModule, shown.Block(),
                                                              gFrameWindow, StaticDlgProc, 0)
                                : -1;
    gCurrentDialogObject = outer;
    // The window is enabled before the focus returns, because a disabled window cannot take it.
    // Both handles are tested, as the dialog's loop may have destroyed them.
    if (disabled && win::IsWindow(disabled))
        win::EnableWindow(disabled, win::TRUE);
    if (focus && win::IsWindow(focus))
        win::SetFocus(focus);
    return result;
}

win::INT_PTR DialogObject::StaticDlgProc(win::HWND window, win::UINT msg, win::WPARAM wParam,
                                         win::LPARAM lParam)
{
    return gCurrentDialogObject ? gCurrentDialogObject->Dispatch(window, msg, wParam, lParam) : 0;
}

win::INT_PTR DialogObject::Dispatch(win::HWND window, win::UINT msg, win::WPARAM wParam,
                                    win::LPARAM lParam)
{
    // The search starts at the innermost object, but messages for outer dialogs, such as paints,
    // arrive here too and must reach their own object.
    DialogObject* owner = nullptr;
    for (DialogObject* o = this; o; o = o->outer)
        if (o->dialog && o->dialog == window)
        {
            owner = o;
            break;
        }
    if (!owner)
    {
        // A window no object owns is adopted as this object's only while it has none, which is how
        // a new dialog is bound by its first message.
        if (dialog)
            return 0;
        dialog = window;
        owner = this;
    }
    switch (msg)
    {
    case win::WM_INITDIALOG:
    {
        ApplyFlatButtons(window);
        const win::INT_PTR r = owner->OnInitDialog(lParam);
        // Set only after OnInitDialog, so the change notifications caused by filling the controls
        // do not reach OnCommand.
        owner->initialised = 1;
        return r;
    }
    case win::WM_COMMAND:
        if (!owner->initialised)
            return 0;
        return owner->OnCommand(reinterpret_cast<win::HWND>(lParam), win::LOWORD(wParam),
                                win::HIWORD(wParam));
    case win::WM_PAINT:
        return owner->OnPaint();
    case win::WM_DESTROY:
        // The handler runs first so that it can still use the dialog's window.
        owner->OnDestroy(lParam);
        owner->dialog = nullptr;
        return 0;
    case win::WM_DRAWITEM:
    {
        // A control id of 0 marks an owner-drawn menu, which has no handler here.
        if (wParam == 0)
            return 0;
        const auto* draw = reinterpret_cast<const win::DRAWITEMSTRUCT*>(lParam);
        return draw ? owner->OnDrawItem(draw->hwndItem, static_cast<int>(draw->CtlID), draw) : 0;
    }
    case win::WM_HELP:
        return owner->OnHelp(reinterpret_cast<const win::HELPINFO*>(lParam));
    default:
        return 0;
    }
}
