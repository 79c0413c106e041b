/*
 * Runs the text bar's dialog, where the user picks a font for the active view's document. In
 * WinFont mode the lists offer installed faces with size, script and format buttons; in QuickFont
 * mode they offer the document's named font slots. A finished pick is posted to the frame as a
 * command, and callers read or show a choice by calling the dialog procedure directly. The mode
 * and the remembered fonts live in gBar, which is set up at WM_INITDIALOG and cleared at
 * WM_DESTROY. Enumerated names share one list that each enumeration replaces, so it must be read
 * before the next one.
 */
#include "shell/TextToolbar.h"
#include "win/resource.h"

#include "render/Fonts.h"
#include "win/commctrl.h"

#include <algorithm>

#include "model/BcdNumbers.h"
#include "model/ScoreDocument.h"
#include "render/DocumentFonts.h"
#include "shell/FrameWindow.h"
#include "shell/Toolbars.h"
#include "view/ScoreView.h"
#include "shell/ProgramSettings.h"
#include "shell/FontLabels.h"
#include "win/dialog.h"
#include "win/gdi.h"
#include "win/library.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <strings.h>

using namespace win;

namespace
{

constexpr int kBitmapWinFont = 575;
constexpr int kBitmapQuickFont = 576;
constexpr int kFormatButtons[] = {40222, 40223, 40224, 40226};

// State of the one bar. A null dialog means there is no bar, and several functions test that
// before they touch a control. Each mode remembers its own font, so switching back can show it
// again.
struct TextBar
{
    HWND dialog = nullptr;
    HBITMAP winFontImage = nullptr;
    HBITMAP quickFontImage = nullptr;
    bool winFontMode = false;
    FontChoice rememberedWinFont{};   // lfHeight 0: none
    FontChoice rememberedQuickFont{};
};
TextBar gBar;
HWND gBarFrame = nullptr;
// CurrentChoice returns a pointer to this object, so a result lasts only until the next call.
FontChoice gBarResult{};

constexpr int kNameList = 3311, kWButton = 3314, kSizeList = 3318, kScriptList = 3321;
constexpr int kSizePointColumn = 2;
constexpr int kCommandName = 40227, kCommandSize = 40228, kCommandMode = 40229, kCommandScript = 40230;

// The bar works on the document of the active view.
ScoreDocument* BarDocument()
{
    ScoreView* view = ActiveView();
    return view != nullptr ? view->document : nullptr;
}

// After every user action the keyboard goes back to the score.
void ReturnFocus()
{
    ScoreView* view = ActiveView();
    if (view != nullptr && view->window != nullptr)
        SetFocus(view->window);
    else if (gBarFrame != nullptr)
        SetFocus(gBarFrame);
}

HWND FormatBar()
{
    // The format buttons are not in the dialog but in the toolbar window that is its parent.
    // Without a dialog the result is null, and the button helpers do nothing.
    return gBar.dialog != nullptr ? GetParent(gBar.dialog) : nullptr;
}

void EnableFormatButtons(bool on)
{
    const HWND bar = FormatBar();
    if (bar == nullptr)
        return;
    for (int command : kFormatButtons)
        SendMessage(bar, TB_ENABLEBUTTON, static_cast<WPARAM>(command), on ? 1 : 0);
}

void CheckFormatButton(int command, bool on)
{
    if (const HWND bar = FormatBar())
        SendMessage(bar, TB_CHECKBUTTON, static_cast<WPARAM>(command), on ? 1 : 0);
}

bool FormatButtonChecked(int command)
{
    const HWND bar = FormatBar();
    return bar != nullptr && SendMessage(bar, TB_ISBUTTONCHECKED, static_cast<WPARAM>(command), 0) != 0;
}

void FillSizeList(HWND dialog)
{
    const HWND sizes = GetDlgItem(dialog, kSizeList);
    // CB_FINDSTRING matches by prefix, so " 1.0" finds " 1.00". A list that is already filled is
    // left alone, together with sizes added to it later.
    if (SendMessage(sizes, CB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(" 1.0")) >= 0)
        return;
    char text[16];
    for (int n = 1; n <= 26; ++n)
    {
        // The width of 2 pads small numbers: 1 gives " 1.00" and 26 gives "26.00". The point then
        // stands in column 2, as in FormatTextBarSize, and text searches can match. The loop adds
        // 52 entries.
        std::snprintf(text, sizeof text, "%2d.00", n);
        SendMessage(sizes, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
        std::snprintf(text, sizeof text, "%2d.50", n);
        SendMessage(sizes, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    }
}

std::string SelectedText(HWND dialog, int id)
{
    const HWND list = GetDlgItem(dialog, id);
    const LRESULT index = SendMessage(list, CB_GETCURSEL, 0, 0);
    if (index < 0)
        return {};
    char text[64] = {};
    // CB_GETLBTEXT takes no buffer size, so the length is checked first. It excludes the
    // terminator: 63 characters still fit, and a longer text is treated as no selection.
    if (SendMessage(list, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0) >= static_cast<LRESULT>(sizeof text))
        return {};
    SendMessage(list, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text));
    return text;
}

bool SelectExact(HWND dialog, int id, const char* text)
{
    const HWND list = GetDlgItem(dialog, id);
    // The search ignores case and starts at the top. When nothing matches, the old selection stays
    // and the caller learns of it from the result.
    const LRESULT index = SendMessage(list, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text));
    if (index < 0)
        return false;
    SendMessage(list, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    return true;
}

bool QuickFontSlotUsable(ScoreDocument* document, int slot)
{
    // A slot is offered only if its style is not named "unused", in any case, and the document has
    // a font for it.
    const TextStyleRecord& style = document->textStyles[slot];
    return strcasecmp(style.name, "unused") != 0 &&
           DocumentFontLogFont(document, kQuickFontTable, slot) != nullptr;
}

// The first QuickFont slot whose display name is the text (any case), or -1.
int QuickFontSlotNamed(ScoreDocument* document, const std::string& text)
{
    // The name list holds only text, so a picked entry is turned back into its slot by comparing
    // display names. A slot without a font is passed over, so callers can use the font of the
    // returned slot without a null check.
    for (int slot = 0; slot < kDocumentFontSlots; ++slot)
        if (strcasecmp(QuickFontDisplayName(slot, document->textStyles[slot].name), text.c_str()) == 0 &&
            DocumentFontLogFont(document, kQuickFontTable, slot) != nullptr)
            return slot;
    return -1;
}

// The script list from the face's scripts; selects the character set's
// entry and says whether it was there.
bool FillScripts(HWND dialog, const char* face, int charset)
{
    const HWND scripts = GetDlgItem(dialog, kScriptList);
    SendMessage(scripts, CB_RESETCONTENT, 0, 0);
    // With a face given, the shared list receives the scripts of that face instead of face names.
    EnumerateFontNames(charset, face);
    int count = 0;
    const TextBarFont* fonts = TextBarFonts(&count);
    int found = -1;
    for (int i = 0; i < count; ++i)
    {
        const LRESULT at = SendMessage(scripts, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(fonts[i].name));
        // The character set travels as item data, from where CurrentChoice reads it back for the
        // selected entry.
        SendMessage(scripts, CB_SETITEMDATA, static_cast<WPARAM>(at), fonts[i].charset);
        if (found < 0 && fonts[i].charset == charset)
            found = static_cast<int>(at);
    }
    FreeTextBarFonts();
    // If the character set was not among the scripts, found is still -1, which clears the
    // selection.
    SendMessage(scripts, CB_SETCURSEL, static_cast<WPARAM>(found), 0);
    return found >= 0;
}

void SetMode(HWND dialog, bool winFont)
{
    // This changes only the flag and the button's picture. The lists still show the other mode
    // until FillTextToolbarLists runs, so callers do that next.
    gBar.winFontMode = winFont;
    SendDlgItemMessage(dialog, kWButton, BM_SETIMAGE, IMAGE_BITMAP,
                       reinterpret_cast<LPARAM>(winFont ? gBar.winFontImage : gBar.quickFontImage));
}

void FillTextToolbarLists(ScoreDocument* document, HWND dialog, bool winFont, int charset, const FontChoice* f)
{
    // 1. What is remembered.
    if (winFont)
    {
        // A font passed in replaces the remembered one. With none passed, the remembered font is
        // shown, unless its height of 0 says there is none.
        if (f != nullptr)
            gBar.rememberedWinFont = *f;
        else if (gBar.rememberedWinFont.logfont.lfHeight != 0)
            f = &gBar.rememberedWinFont;
    }
    else
    {
        if (f != nullptr)
        {
            gBar.rememberedQuickFont = *f;
            // The first QuickFont also seeds an empty WinFont memory, so a later switch of mode
            // has a face and size to start from.
            if (gBar.rememberedWinFont.logfont.lfHeight == 0)
                gBar.rememberedWinFont.logfont = f->logfont;
        }
        else if (gBar.rememberedQuickFont.logfont.lfHeight != 0)
            f = &gBar.rememberedQuickFont;
    }
    // 2. Empty lists.
    SendDlgItemMessage(dialog, kNameList, CB_RESETCONTENT, 0, 0);
    SendDlgItemMessage(dialog, kScriptList, CB_RESETCONTENT, 0, 0);
    SendDlgItemMessage(dialog, kScriptList, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    FreeTextBarFonts();
    FillSizeList(dialog);
    // 3. No document: everything off.
    if (document == nullptr)
    {
        // The font was remembered above even though there is no document, so a later fill with a
        // document can still show it.
        for (int id : {kNameList, kWButton, kSizeList, kScriptList})
            EnableWindow(GetDlgItem(dialog, id), FALSE);
        EnableFormatButtons(false);
        return;
    }
    // 4.
    EnableWindow(GetDlgItem(dialog, kNameList), TRUE);
    EnableWindow(GetDlgItem(dialog, kWButton), TRUE);
    // The checks are cleared here and not set again in this function. A caller that shows a font
    // must set them afterwards, as ShowChoice does.
    for (int command : kFormatButtons)
        CheckFormatButton(command, false);
    // 5. Sizes the document uses.
    const HWND sizes = GetDlgItem(dialog, kSizeList);
    // Both font tables are walked so that sizes used in the document can be picked even when they
    // lie between the half steps of the standard list.
    for (int table : {kQuickFontTable, kWinFontTable})
        for (int slot = 0; slot < kDocumentFontSlots; ++slot)
        {
            if (table == kQuickFontTable && strcasecmp(document->textStyles[slot].name, "unused") == 0)
                continue;
            const LOGFONTA* lf = DocumentFontLogFont(document, table, slot);
            // The first slot without a font ends this table only; the outer loop goes on with the
            // other one.
            if (lf == nullptr)
                break;
            char text[32];
            FormatTextBarSize(lf->lfHeight, text, sizeof text);
            // The search keeps a size used by several slots from being listed again.
            if (SendMessage(sizes, CB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text)) < 0)
                SendMessage(sizes, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
        }
    // The selection is cleared first, so the size shows blank when there is no font to display.
    SendMessage(sizes, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    if (f != nullptr)
        ShowTextBarSize(dialog, f->logfont.lfHeight);
    const HWND names = GetDlgItem(dialog, kNameList);
    if (winFont)
    {
        // 6.
        EnumerateFontNames(charset, nullptr);
        int count = 0;
        const TextBarFont* fonts = TextBarFonts(&count);
        for (int i = 0; i < count; ++i)
            SendMessage(names, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(fonts[i].name));
        // The names are in the control by now. FillScripts below enumerates into the same shared
        // list, so this use of it has to be finished first.
        FreeTextBarFonts();
        SendMessage(names, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
        EnableFormatButtons(true);
        EnableWindow(sizes, TRUE);
        EnableWindow(GetDlgItem(dialog, kScriptList), TRUE);
        if (f != nullptr)
        {
            // The face is selected before its scripts are listed, because the script list depends
            // on the face.
            SelectExact(dialog, kNameList, f->logfont.lfFaceName);
            if (FillScripts(dialog, f->logfont.lfFaceName, f->logfont.lfCharSet))
                EnableWindow(GetDlgItem(dialog, kScriptList), TRUE);
        }
        return;
    }
    // 7.
    for (int slot = 0; slot < kDocumentFontSlots; ++slot)
        if (QuickFontSlotUsable(document, slot))
            SendMessage(names, CB_ADDSTRING, 0,
                        reinterpret_cast<LPARAM>(QuickFontDisplayName(slot, document->textStyles[slot].name)));
    SendMessage(names, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    // In QuickFont mode the slot fixes size, script and format, so those controls are disabled and
    // only the name can be picked.
    EnableFormatButtons(false);
    EnableWindow(sizes, FALSE);
    EnableWindow(GetDlgItem(dialog, kScriptList), FALSE);
    if (f != nullptr)
        SelectExact(dialog, kNameList, QuickFontDisplayName(f->slot, f->quickFontName));
}

void SetChecks(const FontChoice& f)
{
    // A weight above 400 shows as bold. CurrentChoice writes only 400 or 800, so a font of weight
    // 700 checks the button and is read back as 800.
    CheckFormatButton(40222, f.logfont.lfWeight > 400);
    CheckFormatButton(40223, f.logfont.lfItalic != 0);
    CheckFormatButton(40224, f.logfont.lfUnderline != 0);
    // Only bit 0 of the style flags belongs to this button.
    CheckFormatButton(40226, (f.styleFlags & 1) != 0);
}

LRESULT ShowChoice(HWND dialog, const FontChoice* f)
{
    if (f == nullptr)
        return 0;
    const bool winFont = f->table == 1;
    const bool remembered = winFont ? gBar.rememberedWinFont.logfont.lfHeight != 0
                                    : gBar.rememberedQuickFont.logfont.lfHeight != 0;
    // The controls are updated in place only if the bar is already in the font's mode and that
    // mode has a remembered font. Otherwise the mode is set and the lists are built anew.
    if (gBar.winFontMode == winFont && remembered)
    {
        if (winFont)
            gBar.rememberedWinFont = *f;
        else
            gBar.rememberedQuickFont = gBar.rememberedWinFont = *f;
        if (!ShowTextBarSize(dialog, f->logfont.lfHeight))
            return 0;
        if (winFont)
        {
            // The scripts are listed only if the face was found. A missing face or character set
            // ends the call with 0, before the format buttons are touched.
            if (!SelectExact(dialog, kNameList, f->logfont.lfFaceName) ||
                !FillScripts(dialog, f->logfont.lfFaceName, f->logfont.lfCharSet))
                return 0;
            EnableWindow(GetDlgItem(dialog, kScriptList), TRUE);
        }
        else if (!SelectExact(dialog, kNameList, QuickFontDisplayName(f->slot, f->quickFontName)))
            return 0;
    }
    else
    {
        SetMode(dialog, winFont);
        FillTextToolbarLists(BarDocument(), dialog, winFont, 1, f);
    }
    // This comes last because a refill clears the format buttons.
    SetChecks(*f);
    return 1;
}

const FontChoice* CurrentChoice(HWND dialog)
{
    ScoreDocument* document = BarDocument();
    if (document == nullptr)
        return nullptr;
    // The shared result is zeroed first, so fields that the current mode does not set hold no
    // values from an earlier call.
    gBarResult = FontChoice{};
    gBarResult.table = gBar.winFontMode ? 1 : 0;
    if (gBar.winFontMode)
    {
        const std::string size = SelectedText(dialog, kSizeList);
        // No selected size becomes height 0, which GetTextToolbarFont takes as a sign to keep the
        // caller's height. A selected size is stored negative, which GDI reads as character height
        // rather than cell height.
        gBarResult.logfont.lfHeight = size.empty() ? 0 : -ParseFixed128Field(size.c_str());
        const std::string face = SelectedText(dialog, kNameList);
        // At most 31 bytes are copied into the zeroed field, so the name stays terminated.
        std::memcpy(gBarResult.logfont.lfFaceName, face.data(), std::min<size_t>(face.size(), 31));
        const LRESULT script = SendDlgItemMessage(dialog, kScriptList, CB_GETCURSEL, 0, 0);
        // The item data was stored by FillScripts. Without a selected script the value is 1, the
        // default character set, which GetTextToolbarFont does not pass on.
        gBarResult.logfont.lfCharSet =
            script >= 0 ? static_cast<BYTE>(SendDlgItemMessage(dialog, kScriptList, CB_GETITEMDATA,
                                                                static_cast<WPARAM>(script), 0))
                        : 1;
        gBarResult.logfont.lfWeight = FormatButtonChecked(40222) ? 800 : 400;
        gBarResult.logfont.lfItalic = FormatButtonChecked(40223) ? 1 : 0;
        gBarResult.logfont.lfUnderline = FormatButtonChecked(40224) ? 1 : 0;
        gBarResult.styleFlags = FormatButtonChecked(40226) ? 1 : 0;
        // Reading the choice is not a pure query in this mode: the font goes through
        // AddDocumentFont to obtain its slot. A negative slot means there is no choice to return.
        const int slot = AddDocumentFont(document, &gBarResult.logfont, 0, 0);
        if (slot < 0)
            return nullptr;
        gBarResult.slot = static_cast<std::uint8_t>(slot);
        return &gBarResult;
    }
    const std::string name = SelectedText(dialog, kNameList);
    if (name.empty())
        return nullptr;
    const int slot = QuickFontSlotNamed(document, name);
    if (slot < 0)
        return nullptr;
    gBarResult.slot = static_cast<std::uint8_t>(slot);
    std::memcpy(gBarResult.quickFontName, name.data(), std::min<size_t>(name.size(), 31));
    // The lookup returned only a slot that has a font, so the pointer can be followed here.
    gBarResult.logfont = *DocumentFontLogFont(document, kQuickFontTable, slot);
    return &gBarResult;
}

void PostToFrame(int command, WORD code, HWND control)
{
    // The frame set by SetTextToolbarFrame is preferred. Without it, the target is found by
    // climbing three parents up from the dialog.
    const HWND frame = GetParent(FormatBar() != nullptr ? GetParent(FormatBar()) : nullptr);
    const HWND target = gBarFrame != nullptr ? gBarFrame : frame;
    // The words are packed as in a control's own WM_COMMAND, command low and notification code
    // high. Posting instead of sending lets the dialog finish its own handling before the frame
    // acts.
    if (target != nullptr)
        PostMessage(target, WM_COMMAND, MAKELONG(static_cast<WORD>(command), code), reinterpret_cast<LPARAM>(control));
}

void Command(HWND dialog, int id, WORD code, HWND control)
{
    ScoreDocument* document = BarDocument();
    switch (id)
    {
    case kWButton:
        SetMode(dialog, !gBar.winFontMode);
        // No font is passed, so the list fill falls back on the one remembered for the new mode.
        FillTextToolbarLists(document, dialog, gBar.winFontMode, 1, nullptr);
        PostToFrame(kCommandMode, code, control);
        return;
    case kNameList:
    {
        // Only a closed list with a selected entry counts as a pick. Moving through an open list
        // changes nothing yet.
        if (code != CBN_CLOSEUP || SendMessage(control, CB_GETCURSEL, 0, 0) < 0 || document == nullptr)
            return;
        const std::string name = SelectedText(dialog, kNameList);
        std::string face = name;
        if (!gBar.winFontMode)
        {
            const int slot = QuickFontSlotNamed(document, name);
            if (slot < 0)
                return;
            // A QuickFont name is not a face name, so the face for the script list comes from the
            // slot's font.
            face = DocumentFontLogFont(document, kQuickFontTable, slot)->lfFaceName;
        }
        else if (SendDlgItemMessage(dialog, kSizeList, CB_GETCURSEL, 0, 0) < 0)
        {
            // A face needs a size to be complete. If none is selected, the remembered WinFont size
            // is used, and " 4.00" if there is none or it cannot be shown.
            if (gBar.rememberedWinFont.logfont.lfHeight == 0 ||
                !ShowTextBarSize(dialog, gBar.rememberedWinFont.logfont.lfHeight))
                SelectExact(dialog, kSizeList, " 4.00");
        }
        // Character sets are byte values, so -1 matches none and leaves the selection empty. The
        // next line then picks the first script.
        FillScripts(dialog, face.c_str(), -1);
        SendDlgItemMessage(dialog, kScriptList, CB_SETCURSEL, 0, 0);
        EnableWindow(GetDlgItem(dialog, kScriptList), gBar.winFontMode);
        PostToFrame(kCommandName, code, control);
        return;
    }
    case kSizeList:
        if (code == CBN_CLOSEUP && SendMessage(control, CB_GETCURSEL, 0, 0) >= 0)
            PostToFrame(kCommandSize, code, control);
        return;
    case kScriptList:
        // Scripts can be picked only in WinFont mode; in QuickFont mode the notification is
        // ignored.
        if (code == CBN_CLOSEUP && gBar.winFontMode && SendMessage(control, CB_GETCURSEL, 0, 0) >= 0)
            PostToFrame(kCommandScript, code, control);
        return;
    default:
        return;
    }
}

INT_PTR TextToolbarDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg)
    {
    case WM_INITDIALOG:
    {
        // The state is reset before anything else, since SetMode and the list fill below read the
        // images and remembered fonts from it. The bar starts in QuickFont mode.
        gBar = TextBar{};
        gBar.dialog = dialog;
        const HMODULE module = GetModuleHandle(nullptr);
        gBar.winFontImage = LoadBitmap(module, MAKEINTRESOURCEA(kBitmapWinFont));
        gBar.quickFontImage = LoadBitmap(module, MAKEINTRESOURCEA(kBitmapQuickFont));
        SetMode(dialog, false);
        FillTextToolbarLists(BarDocument(), dialog, false, 1, nullptr);
        return TRUE;
    }
    case WM_TEXTBAR_SETFONT:
        // lParam selects the action: 0 shows the font that wParam points to, 1 and 2 switch the
        // mode, and 3 refills the QuickFont lists.
        switch (lParam)
        {
        case 0:
            return ShowChoice(dialog, reinterpret_cast<const FontChoice*>(wParam));
        case 1:
        case 2:
        {
            // 1 asks for WinFont mode and 2 for QuickFont mode. If the bar is already in that
            // mode, the answer is 0 and the lists stay as they are.
            const bool winFont = lParam == 1;
            if (gBar.winFontMode == winFont)
                return 0;
            SetMode(dialog, winFont);
            FillTextToolbarLists(BarDocument(), dialog, winFont, 1, nullptr);
            return 1;
        }
        case 3:
            FillTextToolbarLists(BarDocument(), dialog, false, 1, nullptr);
            return 1;
        default:
            return 0;
        }
    case WM_TEXTBAR_GETFONT:
        // The pointer itself is the result, null when there is no choice. Direct callers cast it
        // back.
        return reinterpret_cast<INT_PTR>(CurrentChoice(dialog));
    case WM_COMMAND:
    {
        const int id = LOWORD(wParam);
        const WORD code = HIWORD(wParam);
        Command(dialog, id, code, reinterpret_cast<HWND>(lParam));
        // A finished choice hands the keyboard back; opening a list or
        // entering it does not, or the list could not be used.
        if ((id == kWButton && code == BN_CLICKED) ||
            ((id == kNameList || id == kSizeList || id == kScriptList) && code == CBN_CLOSEUP))
            ReturnFocus();
        return TRUE;
    }
    case WM_DESTROY:
        // Only the dialog that owns the state may clear it. The loaded bitmaps belong to the bar
        // and are deleted here, and the reset then makes later calls see no dialog.
        if (gBar.dialog == dialog)
        {
            FreeTextBarFonts();
            if (gBar.winFontImage != nullptr)
                DeleteObject(gBar.winFontImage);
            if (gBar.quickFontImage != nullptr)
                DeleteObject(gBar.quickFontImage);
            gBar = TextBar{};
        }
        return FALSE;
    default:
        return FALSE;
    }
}

} // namespace

void FormatTextBarSize(std::int32_t height, char* buffer, std::size_t size)
{
    // The point in column 2, as in the list's " 4.00" to "26.50".
    FormatFixed128Aligned(height, buffer, size, kSizePointColumn);
}

int ShowTextBarSize(HWND dialog, std::int32_t height)
{
    const HWND sizes = GetDlgItem(dialog, 3318);
    if (sizes == nullptr)
        return 0;
    char text[32];
    FormatTextBarSize(height, text, sizeof text);
    // The whole text must match here, since a prefix match could select a different entry. A size
    // not yet listed is added, so a font of an unusual size can still be shown.
    LRESULT index = SendMessage(sizes, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text));
    if (index < 0)
        index = SendMessage(sizes, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    if (index < 0)
        return 0;
    SendMessage(sizes, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    return 1;
}

HWND CreateTextToolbarDialog(HWND frame)
{
    const HMODULE module = GetModuleHandle(nullptr);
    const ResourceInfo* r = FindResource(module, MAKEINTRESOURCEA(569), MAKEINTRESOURCEA(5));
    if (r == nullptr)
        return nullptr;
    // The template is loaded by hand because its bytes go through DialogTemplateBlock before the
    // dialog is created from them.
    const void* bytes = LockResource(LoadResource(module, r));
    if (bytes == nullptr)
        return nullptr;
    return CreateDialogIndirectParam(module, DialogTemplateBlock(bytes, SizeofResource(module, r)), frame,
                                     TextToolbarDlgProc, 0);
}

namespace
{

// What one enumeration hands to its callback through lParam. The same callback serves two passes:
// the first has no list and only counts, the second fills an array of the counted size.
struct FontPass
{
    TextBarFont* list = nullptr; // null while counting
    int capacity = 0;
    int count = 0;
    bool scripts = false;
    char previous[32] = {};
};

int AddFontName(const LOGFONTA* lf, const TEXTMETRICA*, DWORD, LPARAM lParam)
{
    auto& pass = *reinterpret_cast<FontPass*>(lParam);
    const auto& elf = *reinterpret_cast<const ENUMLOGFONTEXA*>(lf);
    // At most 31 characters of the script or face name. (The layer's full
    // names carry the style, "DejaVu Sans Book", which no LOGFONT names.)
    char name[32] = {};
    const auto* source = pass.scripts ? reinterpret_cast<const char*>(elf.elfScript) : lf->lfFaceName;
    std::memcpy(name, source, strnlen(source, sizeof name - 1));
    // Repeats in a row are dropped in both passes, other repeats only while filling. For Arial,
    // Arial, Courier, Arial the count is 3 but the list gets 2 names, so the count is an upper
    // bound for the array. Returning 1 keeps the enumeration going.
    if (strcasecmp(name, pass.previous) == 0 || pass.count >= pass.capacity)
        return 1;
    std::memcpy(pass.previous, name, sizeof name);
    if (pass.list != nullptr)
    {
        for (int i = 0; i < pass.count; ++i)
            if (strcasecmp(pass.list[i].name, name) == 0)
                return 1;
        std::memcpy(pass.list[pass.count].name, name, sizeof name);
        pass.list[pass.count].charset = lf->lfCharSet;
    }
    ++pass.count;
    return 1;
}

// The array is owned here and released by FreeTextBarFonts. Pointers from TextBarFonts end with
// it.
TextBarFont* gFontList = nullptr;
int gFontCount = 0;

} // namespace

void FreeTextBarFonts()
{
    delete[] gFontList;
    gFontList = nullptr;
    gFontCount = 0;
}

int EnumerateFontNames(int, const char* face)
{
    // The old list goes first, so a failure further down leaves an empty list and a result of 0.
    FreeTextBarFonts();
    HDC screen = GetDC(nullptr);
    if (screen == nullptr)
        return 0;
    LOGFONTA lf{};
    lf.lfCharSet = 1; // DEFAULT_CHARSET: every script
    // One byte less than the field is copied into the zeroed structure, which keeps the terminator
    // in place.
    if (face != nullptr)
        std::strncpy(lf.lfFaceName, face, sizeof lf.lfFaceName - 1);
    FontPass counting;
    counting.capacity = 32767;
    // A face asks for its scripts; a null face asks for the face names.
    counting.scripts = face != nullptr;
    EnumFontFamiliesExA(screen, &lf, AddFontName, reinterpret_cast<LPARAM>(&counting), face != nullptr ? 1 : 0);
    if (counting.count > 0)
    {
        FontPass filling;
        filling.list = new (std::nothrow) TextBarFont[static_cast<size_t>(counting.count)];
        filling.capacity = counting.count;
        filling.scripts = counting.scripts;
        // If the allocation fails, the shared list stays empty, just as when no names were found.
        if (filling.list != nullptr)
        {
            EnumFontFamiliesExA(screen, &lf, AddFontName, reinterpret_cast<LPARAM>(&filling),
                                face != nullptr ? 1 : 0);
            gFontList = filling.list;
            // The count comes from the filling pass, since fewer entries may be used than were
            // allocated.
            gFontCount = filling.count;
        }
    }
    ReleaseDC(nullptr, screen);
    return gFontCount;
}

const TextBarFont* TextBarFonts(int* count)
{
    // The list may be null with a count of 0, and it holds only until the next EnumerateFontNames
    // or FreeTextBarFonts.
    if (count != nullptr)
        *count = gFontCount;
    return gFontList;
}

int GetTextToolbarFont(FontChoice* choice)
{
    if (choice == nullptr || gTextToolbarDialog == nullptr || !IsWindow(gTextToolbarDialog))
        return 0;
    const auto* bar = reinterpret_cast<const FontChoice*>(
        TextToolbarDlgProc(gTextToolbarDialog, WM_TEXTBAR_GETFONT, 0, 0));
    if (bar == nullptr)
        return 0;
    std::memcpy(choice->logfont.lfFaceName, bar->logfont.lfFaceName, sizeof choice->logfont.lfFaceName);
    // The bar's choice is laid over the caller's font. Height 0 and character set 1 mean nothing
    // was picked, so the caller's own values stay, as do the font fields not copied here.
    if (bar->logfont.lfHeight != 0)
        choice->logfont.lfHeight = bar->logfont.lfHeight;
    choice->logfont.lfWeight = bar->logfont.lfWeight;
    choice->logfont.lfItalic = bar->logfont.lfItalic;
    choice->logfont.lfUnderline = bar->logfont.lfUnderline;
    if (bar->logfont.lfCharSet != 1)
        choice->logfont.lfCharSet = bar->logfont.lfCharSet;
    std::memcpy(choice->quickFontName, bar->quickFontName, sizeof choice->quickFontName);
    choice->table = bar->table;
    choice->slot = bar->slot;
    choice->styleFlags = bar->styleFlags;
    return 1;
}

void ShowFontInTextToolbar(const FontChoice* choice)
{
    // The procedure is called directly, so the bar is up to date when this returns.
    if (choice != nullptr && gTextToolbarDialog != nullptr && IsWindow(gTextToolbarDialog))
        TextToolbarDlgProc(gTextToolbarDialog, WM_TEXTBAR_SETFONT, reinterpret_cast<WPARAM>(choice), 0);
}

bool TextToolbarInWinFontMode()
{
    return gBar.dialog != nullptr && gBar.winFontMode;
}

void EnableTextToolbarControls(bool anyView, bool winFont)
{
    if (gBar.dialog == nullptr)
        return;
    // An open view is enough for the name list and the mode button, while size and script depend
    // on the second flag. The format buttons are not changed here.
    EnableWindow(GetDlgItem(gBar.dialog, kNameList), anyView ? TRUE : FALSE);
    EnableWindow(GetDlgItem(gBar.dialog, kWButton), anyView ? TRUE : FALSE);
    EnableWindow(GetDlgItem(gBar.dialog, kSizeList), winFont ? TRUE : FALSE);
    EnableWindow(GetDlgItem(gBar.dialog, kScriptList), winFont ? TRUE : FALSE);
}

void SetTextToolbarFrame(HWND frame)
{
    // PostToFrame sends its commands to this window, and ReturnFocus uses it when no view can take
    // the keyboard.
    gBarFrame = frame;
}

std::intptr_t SendTextToolbar(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Calls the procedure at once, past the message queue, and hands its result straight back.
    return TextToolbarDlgProc(dialog, msg, wParam, lParam);
}
