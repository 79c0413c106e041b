/*
 * Runs dialogs, property sheets, message boxes and the common file and font dialogs modally. Each
 * runner takes a counted hold that disables the palettes, shows its window and gives the hold
 * back. The runners for a view's dialogs and sheets also store the view by nesting depth, where
 * CurrentDialogView finds it, and reactivate it at the end. Template dialogs share one procedure
 * that looks up the dialog's own in a list of running dialogs. The remaining code asks about
 * unsaved changes, passes a view's pending rectangle to Windows and records the mouse position.
 */
#include "shell/DialogRunners.h"

#include "shell/Translation.h"

#include "notes/EntryCursor.h"
#include "model/DocumentPool.h"
#include "model/ScoreCommands.h"
#include "model/ScoreDocument.h"
#include "render/DrawingContext.h"
#include "render/ViewDevice.h"
#include "shell/DialogTemplates.h"
#include "shell/DialogUtilities.h"
#include "shell/Help.h"
#include "shell/UserInterfaceServices.h"
#include "view/ScoreView.h"
#include "view/ViewServices.h"
#include "win/gdi.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <strings.h>
#include <vector>

win::HWND gFrameWindow = nullptr;
win::HWND gMdiClient = nullptr;
// While this is non-zero, the question about unsaved changes offers no Cancel.
std::uint8_t gFrameClosing = 0;
win::HINSTANCE gInstance = nullptr;
win::HINSTANCE gResourceModule = nullptr;
// Counts the running view dialogs and sheets, and is also the index of the innermost one's view in
// gModalViews.
std::int32_t gModalDepth = 0;
// The depth is raised before a view is stored, so slot 0 stays empty and the deepest level needs
// the extra element.
ScoreView* gModalViews[kMaxModalDepth + 1] = {};
std::uint8_t gMessageBoxActive = 0;
std::uint8_t gSheetOpenState = 0;

namespace
{

bool ClassIs(win::HWND window, const char* name)
{
    char text[80] = {};
    return win::GetClassName(window, text, sizeof text) > 0 && strcasecmp(text, name) == 0;
}

// How many runners hold the palettes disabled; the last to end frees them.
int gPaletteHolds = 0;

// Every palette and its buttons enabled, shown or hidden: a palette hidden
// while a dialog ran (a new window hides them) is live when shown again.
win::BOOL ReleasePaletteButtons(win::HWND window, win::LPARAM)
{
    if (ClassIs(window, "Button"))
        win::EnableWindow(window, win::TRUE);
    return 1;
}

win::BOOL ReleasePaletteWindows(win::HWND window, win::LPARAM)
{
    // Returning 1 continues the enumeration; 0 would end it at the first window that is not a
    // palette.
    if (!ClassIs(window, "Palette"))
        return 1;
    win::EnableWindow(window, win::TRUE);
    win::EnumChildWindows(window, ReleasePaletteButtons, 0);
    return 1;
}

// The program's own top-level windows are the only ones enumerated. An
// inner dialog's end leaves the palettes disabled for the outer one.
void EnablePalettes(bool enable)
{
    if (!enable)
    {
        // The windows are walked at every hold, not just the first, so a palette shown since the
        // last one is disabled too.
        ++gPaletteHolds;
        win::EnumWindows(EnablePaletteWindows, 0);
        return;
    }
    // With a message box over a dialog the count is 2: the box's end lowers it to 1 and returns
    // here, the dialog's end lowers it to 0 and enables the palettes.
    if (gPaletteHolds > 0 && --gPaletteHolds > 0)
        return;
    win::EnumWindows(ReleasePaletteWindows, 0);
}

// While a sheet is open the given owner may be one of its pages, a child window, so its parent is
// disabled instead. Callers ask again when enabling, so the sheet state and the parent must be the
// same at both calls.
win::HWND OwnerToDisable(win::HWND owner)
{
    if (owner && gSheetOpenState)
        if (win::HWND sheet = win::GetParent(owner))
            return sheet;
    return owner;
}

// The box or dialog's loop may have closed the view: a view no longer
// listed is not read.
bool ViewListed(const ScoreView* view)
{
    // Only the pointer's value is compared, so a view that has been deleted may be passed.
    for (const ScoreView* open = gViewList; open; open = open->nextView)
        if (open == view)
            return true;
    return false;
}

void ReactivateView(ScoreView* view)
{
    // The order matters: the view must be found in the list before its window member is read.
    if (!view || !ViewListed(view) || !view->window || !win::IsWindow(view->window))
        return;
    // Activation and focus are requested only when they are elsewhere, which spares the view
    // needless messages.
    if (gMdiClient && reinterpret_cast<win::HWND>(win::SendMessage(gMdiClient, win::WM_MDIGETACTIVE,
                                                                   0, 0)) != view->window)
        win::SendMessage(gMdiClient, win::WM_MDIACTIVATE, reinterpret_cast<win::WPARAM>(view->window),
                         0);
    if (win::GetFocus() != view->window)
        win::SetFocus(view->window);
}

// Runs the template (translated while a dictionary language is active)
// from the resource module, once more from the program when that fails and
// the modules differ.
// The procedures of the dialogs the runners show, innermost last: the
// runner's own procedure passes every message on and answers a click on
// the help button with the dialog's own topic.
struct RunningDialog
{
    win::HWND window;
    win::DLGPROC proc;
    int templateId;
};
std::vector<RunningDialog> gRunningDialogs;

win::INT_PTR RunnerDlgProc(win::HWND dialog, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam)
{
    RunningDialog* running = nullptr;
    // There is no break, so the last match wins, which is the innermost dialog.
    for (RunningDialog& r : gRunningDialogs)
        if (r.window == dialog)
            running = &r;
    if (running == nullptr)
    {
        // A new dialog learns its window from its first message.
        for (RunningDialog& r : gRunningDialogs)
            if (r.window == nullptr)
            {
                r.window = dialog;
                running = &r;
                break;
            }
        // Without a record there is no procedure to ask, and 0 leaves the message to Windows.
        if (running == nullptr)
            return 0;
    }
    if (msg == win::WM_COMMAND && win::LOWORD(wParam) == kHelpButtonId && win::HIWORD(wParam) == win::BN_CLICKED)
    {
        // The dialog's own procedure is not told of this click.
        HelpForControl(dialog, running->templateId, nullptr);
        return 1;
    }
    // The procedure may run a dialog of its own: the list may grow meanwhile.
    const win::DLGPROC proc = running->proc;
    // The record pointer must not be used after this call: a nested CreateModal may make the
    // vector move its elements. The copied procedure stays valid.
    const win::INT_PTR answer = proc ? proc(dialog, msg, wParam, lParam) : 0;
    // A help button its procedure leaves undrawn is drawn here, never left blank.
    if (msg == win::WM_DRAWITEM && answer == 0)
        return DrawHelpButton(reinterpret_cast<const win::DRAWITEMSTRUCT*>(lParam));
    return answer;
}

win::INT_PTR CreateModalBy(int templateId, win::DLGPROC proc, win::LPARAM param);

// Runs the dialog with the runner's procedure in front of its own.
win::INT_PTR CreateModal(int templateId, win::DLGPROC proc, win::LPARAM param)
{
    // The record must be in place before the dialog is created, since messages arrive during
    // creation. Its window stays null until the first of them binds it.
    gRunningDialogs.push_back({nullptr, proc, templateId});
    const std::size_t at = gRunningDialogs.size() - 1;
    const win::INT_PTR result = CreateModalBy(templateId, RunnerDlgProc, param);
    // Cuts the list back to its size before this dialog, so the outer dialogs' records remain.
    gRunningDialogs.resize(at);
    return result;
}

win::INT_PTR CreateModalBy(int templateId, win::DLGPROC proc, win::LPARAM param)
{
    win::INT_PTR result = -1;
    {
        // The inner scope ends the template's lifetime, and frees a translated copy, before the
        // second attempt makes another.
        const DialogTemplateToRun shown(gResourceModule, templateId);
        if (shown.Block().data)
            result = win::DialogBoxIndirectParam(gResourceModule, shown.Block(), gFrameWindow, proc,
                                                 param);
    }
    // -1 is DialogBoxIndirectParam's failure value. A dialog that ended itself with -1 would look
    // like a failure and be shown again, so procedures must use other end values.
    if (result == -1 && gResourceModule != gInstance)
    {
        const DialogTemplateToRun shown(gInstance, templateId);
        if (shown.Block().data)
            result = win::DialogBoxIndirectParam(gInstance, shown.Block(), gFrameWindow, proc, param);
    }
    return result;
}

ScoreView* ActiveScoreView()
{
    if (!gMdiClient)
        return nullptr;
    const auto active =
        reinterpret_cast<win::HWND>(win::SendMessage(gMdiClient, win::WM_MDIGETACTIVE, 0, 0));
    if (!active)
        return nullptr;
    // The active child may belong to something other than a score view; then no window matches and
    // the result is null.
    for (ScoreView* view = gViewList; view; view = view->nextView)
        if (view->window == active)
            return view;
    return nullptr;
}

int ShowBox(win::HWND owner, ScoreView* comeBackTo, const char* text, const char* caption,
            win::UINT flags)
{
    RecordMessageBoxText(text);
    // A box can open while another is up, so the former state is kept and put back at the end.
    const std::uint8_t saved = gMessageBoxActive;
    gMessageBoxActive = 1;
    EnablePalettes(false);
    win::MSGBOXPARAMS params;
    params.hwndOwner = owner;
    params.hInstance = gInstance;
    params.lpszText = TranslateText(text);
    params.lpszCaption = caption ? caption : "Velmora";
    // Only the low four bits, the button set, are kept, so icon and default button flags from the
    // caller have no effect. The save question's 0x33 becomes 3, Yes, No and Cancel, and the
    // program's icon is added.
    params.dwStyle = (flags & 15) | win::MB_USERICON;
    params.lpszIcon = win::MAKEINTRESOURCEA(kProgramIconId);
    const int result = win::MessageBoxIndirect(&params);
    EnablePalettes(true);
    // Cleared before the view is reactivated, so code run by the activation sees no box as active;
    // the saved value follows afterwards.
    gMessageBoxActive = 0;
    ReactivateView(comeBackTo);
    gMessageBoxActive = saved;
    return result;
}

} // namespace

namespace
{
template <typename Record, typename Dialog>
win::BOOL RunCommonDialog(win::HWND owner, Record* record, Dialog dialog)
{
    // Read before anything is disabled, as it is the window to return to.
    const win::HWND active = win::GetActiveWindow();
    if (owner)
        win::EnableWindow(OwnerToDisable(owner), win::FALSE);
    // A record without an owner gets the caller's window, else the frame:
    // the dialog holds it and the palettes while it runs.
    const bool frameOwns = record->hwndOwner == nullptr;
    if (frameOwns)
        record->hwndOwner = owner ? owner : gFrameWindow;
    EnablePalettes(false);
    const win::BOOL result = dialog(record);
    EnablePalettes(true);
    // The owner was only lent to the record, so the caller gets it back as it was given.
    if (frameOwns)
        record->hwndOwner = nullptr;
    if (owner)
        win::EnableWindow(OwnerToDisable(owner), win::TRUE);
    // The window the dialog was opened from is active again, as the owner
    // was still disabled when the dialog closed.
    if (active && win::IsWindow(active) && win::GetActiveWindow() != active)
        win::SetActiveWindow(active);
    return result;
}
} // namespace

win::BOOL GetOpenFileNameModal(win::HWND owner, win::OPENFILENAMEA* record)
{
    return RunCommonDialog(owner, record, win::GetOpenFileName);
}

win::BOOL GetSaveFileNameModal(win::HWND owner, win::OPENFILENAMEA* record)
{
    return RunCommonDialog(owner, record, win::GetSaveFileName);
}

win::BOOL ChooseFontModal(win::HWND owner, win::CHOOSEFONTA* record)
{
    return RunCommonDialog(owner, record, win::ChooseFont);
}

// A template that is not found gives an empty block; callers test its data before running it.
win::DialogTemplateBlock DialogTemplate(win::HINSTANCE module, int templateId)
{
    std::size_t size = 0;
    const void* data = FindDialogTemplate(module, templateId, &size);
    return data ? win::DialogTemplateBlock(data, size) : win::DialogTemplateBlock();
}

DialogTemplateToRun::DialogTemplateToRun(win::HINSTANCE module, int templateId)
{
    // Null and the executable's own handle both mean the program. Only its templates are
    // translated; those of a separate resource module are used as they are.
    const bool programModule = module == nullptr || module == win::GetModuleHandle(nullptr);
    if (TranslationActive() && programModule)
        copy_ = LoadTranslatedDialog(module, win::MAKEINTRESOURCEA(templateId));
    // Without a translated copy the plain template is used, so a missing translation does not stop
    // the dialog.
    block_ = copy_ ? win::DialogTemplateBlock::FromGlobal(copy_) : DialogTemplate(module, templateId);
}

DialogTemplateToRun::~DialogTemplateToRun()
{
    // Only a translated copy belongs to this object. The block must not be used after the object
    // is gone, so the object has to live until the dialog has ended.
    if (copy_)
    {
        win::GlobalUnlock(copy_);
        win::GlobalFree(copy_);
    }
}

// Buttons hidden at this moment are skipped here, while the release at the last hold's end enables
// hidden ones as well.
win::BOOL EnablePaletteButtons(win::HWND window, win::LPARAM enable)
{
    if (win::IsWindowVisible(window) && ClassIs(window, "Button"))
        win::EnableWindow(window, enable ? win::TRUE : win::FALSE);
    return 1;
}

bool PalettesHeld()
{
    return gPaletteHolds > 0;
}

win::BOOL EnablePaletteWindows(win::HWND window, win::LPARAM enable)
{
    if (!win::IsWindowVisible(window) || !ClassIs(window, "Palette"))
        return 1;
    win::EnableWindow(window, enable ? win::TRUE : win::FALSE);
    win::EnumChildWindows(window, EnablePaletteButtons, enable);
    return 1;
}

win::INT_PTR RunModalDialogParam(ScoreView* view, win::HWND owner, int templateId,
                                 win::DLGPROC proc, win::LPARAM param)
{
    // At the depth limit the dialog is refused before any state changes, with 2, the value of
    // IDCANCEL.
    if (gModalDepth >= kMaxModalDepth)
        return 2;
    // The dialog's message loop can also make the view paint, so its device context is not kept
    // across the run.
    if (view)
        ReleaseViewDC(view);
    ++gModalDepth;
    gModalViews[gModalDepth] = view;
    EnablePalettes(false);
    if (owner)
        win::EnableWindow(OwnerToDisable(owner), win::FALSE);
    const win::INT_PTR result = CreateModal(templateId, proc, param);
    // The owner is enabled before the view is reactivated, because a disabled window cannot
    // receive the focus.
    if (owner)
        win::EnableWindow(OwnerToDisable(owner), win::TRUE);
    EnablePalettes(true);
    gMessageBoxActive = 0;
    if (--gModalDepth < 0)
        gModalDepth = 0;
    ReactivateView(view);
    return result;
}

win::INT_PTR RunModalDialog(ScoreView* view, win::HWND owner, int templateId, win::DLGPROC proc)
{
    return RunModalDialogParam(view, owner, templateId, proc, 0);
}

int RunPropertySheet(ScoreView* view, SheetHeader* header)
{
    if (gModalDepth >= kMaxModalDepth)
        return 0;
    if (view)
        ReleaseViewDC(view);
    ++gModalDepth;
    gModalViews[gModalDepth] = view;
    EnablePalettes(false);
    // A null header or one without pages keeps this value and ends as 0, like a cancelled sheet.
    win::INT_PTR result = -1;
    if (header && header->pageCount > 0)
    {
        const win::PROPSHEETHEADERA control = header->ControlHeader();
        result = win::PropertySheet(&control);
    }
    EnablePalettes(true);
    gMessageBoxActive = 0;
    ReactivateView(view);
    if (--gModalDepth < 0)
        gModalDepth = 0;
    // Only a positive result counts as accepted; 0 from Cancel and -1 from an error both become 0.
    return result > 0 ? 1 : 0;
}

// These dialogs have no view and leave the modal depth alone, so CurrentDialogView still answers
// for the view dialog beneath them, if there is one.
win::INT_PTR RunAppDialogParam(int templateId, win::DLGPROC proc, win::LPARAM param)
{
    EnablePalettes(false);
    const win::INT_PTR result = CreateModal(templateId, proc, param);
    EnablePalettes(true);
    return result;
}

win::INT_PTR RunAppDialog(int templateId, win::DLGPROC proc)
{
    return RunAppDialogParam(templateId, proc, 0);
}

// Only the innermost level is looked at: at depth 2 with a null view stored there the result is
// null, even if level 1 has a view.
ScoreView* CurrentDialogView(void*)
{
    if (gModalDepth <= 0 || gModalDepth > kMaxModalDepth)
        return nullptr;
    ScoreView* view = gModalViews[gModalDepth];
    return view && view->document ? view : nullptr;
}

int InNestedDialog(win::HWND window)
{
    return window && gModalDepth > 1 ? 1 : 0;
}

int AppMessageBox(const char* text, const char* caption, win::UINT flags)
{
    // The active view is looked up before the box opens and is the one reactivated when it closes.
    return ShowBox(gFrameWindow, ActiveScoreView(), text, caption, flags);
}

int ScoreView::MessageBox(const char* text, const char* caption, win::UINT flags)
{
    ReleaseViewDC(this);
    return ShowBox(window, this, text, caption, flags);
}

std::int32_t ScoreView::NeedsSaveQuery()
{
    // Another view on the same document keeps it open, so closing this one loses nothing and needs
    // no question.
    for (ScoreView* other = gViewList; other; other = other->nextView)
        if (other != this && other->document == document)
            return 0;
    // The result is the number of changes, not just 0 or 1.
    return document && document->pool ? document->pool->changeCount : 0;
}

bool gUnattendedRun = false;

// 1 means the caller may go on, 0 that it must stop. The question appears only for changed
// documents that no other view shows, and not in an unattended run.
int QuerySaveChanges(ScoreView* view)
{
    if (!view || !view->document)
        return 1;
    ScoreDocument* document = view->document;
    if (!document->pool || document->pool->changeCount == 0)
        return 1;
    if (gUnattendedRun)
    {
        ClearDocumentModified(document);
        return 1;
    }
    for (ScoreView* other = gViewList; other; other = other->nextView)
        if (other != view && other->document == document)
            return 1;
    char question[64] = {};
    LoadUiString(1065, question, sizeof question);
    char format[96] = {};
    // Both formats must take two strings, the question first and the title second. The doubled
    // percent signs below leave "%s? %s", so the title follows a question mark and a space.
    if (gFrameClosing)
        LoadUiString(1341, format, sizeof format);
    else
        std::snprintf(format, sizeof format, "%%s? %%s");
    char caption[64] = {};
    LoadUiString(3, caption, sizeof caption);
    std::string text(4096, '\0');
    const char* path = document->title ? document->title : "";
    // The format comes from the program's own string table.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    const int length = std::snprintf(text.data(), text.size(), format, question, path);
#pragma GCC diagnostic pop
    // snprintf returns the length the full text would need: 5000 is cut to 4095, the characters
    // that fit before the terminator, and an error gives an empty text.
    text.resize(length > 0 ? std::min<std::size_t>(static_cast<std::size_t>(length), text.size() - 1)
                           : 0);
    const win::UINT flags = (gFrameClosing ? win::MB_YESNO : win::MB_YESNOCANCEL) | 0x30;
    const int answer = AppMessageBox(text.c_str(), caption[0] ? caption : nullptr, flags);
    // A save that fails also answers 0, so the document is not closed with its changes unsaved.
    if (answer == win::IDYES)
        return SaveScoreFile(document, view) ? 1 : 0;
    if (answer == win::IDNO)
    {
        ClearDocumentModified(document);
        return 1;
    }
    return 0;
}

void FlushViewInvalidation(ScoreView* view)
{
    if (!view)
        return;
    win::RECT& pending = view->pendingInvalid;
    // An empty rectangle has two meanings: with left equal to 1 the whole window is redrawn,
    // otherwise, as with all zeros, nothing is.
    const bool empty = pending.left >= pending.right || pending.top >= pending.bottom;
    bool invalidated = false;
    if (!empty && view->window)
    {
        // The rectangle is in logical units, and the mapping may swap its corners, hence the
        // minimum and maximum below. Device corners (10, 20) and (50, 5) give left 9, top 4, right
        // 51, bottom 21. If the conversion fails, the whole window is invalidated instead.
        win::POINT corners[2] = {{pending.left, pending.top}, {pending.right, pending.bottom}};
        const bool prepared = PrepareViewDC(view) != 0;
        if (prepared && win::LPtoDP(view->viewDC.attributeDC(), corners, 2))
        {
            // A pixel more on each side: the round trip to device pixels
            // may drop a partly covered one (a glyph's anti-aliased edge).
            const win::RECT device{std::min(corners[0].x, corners[1].x) - 1,
                                   std::min(corners[0].y, corners[1].y) - 1,
                                   std::max(corners[0].x, corners[1].x) + 1,
                                   std::max(corners[0].y, corners[1].y) + 1};
            win::InvalidateRect(view->window, &device, win::FALSE);
        }
        else
            win::InvalidateRect(view->window, nullptr, win::FALSE);
        invalidated = true;
    }
    else if (empty && pending.left == 1 && view->window)
    {
        win::InvalidateRect(view->window, nullptr, win::FALSE);
        invalidated = true;
    }
    // Cleared, and the device context released, before UpdateWindow, which paints at once: the
    // paint then starts with no old rectangle or context.
    pending = win::RECT{};
    ReleaseViewDC(view);
    view->paintDC = nullptr;
    if (invalidated)
    {
        HideNoteEntryGhost(view);
        win::UpdateWindow(view->window);
    }
}

std::uint32_t ScoreView::StoreMousePoint()
{
    win::POINT point{};
    win::GetCursorPos(&point);
    if (window)
        win::ScreenToClient(window, &point);
    insertionPoint = point;
    // Packed like a mouse message's parameter, x in the low word and y in the high one: x 300 and
    // y -2 give 0xFFFE012C. Readers must sign-extend each half.
    const std::uint32_t packed = (static_cast<std::uint32_t>(point.x) & 0xFFFF) |
                                 (static_cast<std::uint32_t>(point.y) & 0xFFFF) << 16;
    // Only insertionPoint becomes logical; the returned value keeps device pixels. If no device
    // context can be prepared, insertionPoint stays in pixels too.
    if (PrepareViewDC(this))
        win::DPtoLP(viewDC.attributeDC(), &insertionPoint, 1);
    return packed;
}
