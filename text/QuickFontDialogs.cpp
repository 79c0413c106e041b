/*
 * Edits a document's QuickFonts in a working table and writes them back when the user confirms. A
 * modal dialog and a property page share the same control handlers, the table, the current entry
 * and gState. The table is filled from the document first, the handlers then alter and mark
 * entries, and applying copies just the marked ones to the document. Because this state is global,
 * opening one of the two windows takes it over from the other. The page also sets the music font
 * and the chord file, and can store the choices as defaults for new documents.
 */
#include "text/QuickFontDialogs.h"

#include "model/DocumentSettings.h"
#include "model/NewScore.h"
#include "model/ProgramSettings.h"
#include "model/ScoreDocument.h"
#include "notes/LyricLines.h"
#include "render/DocumentFonts.h"
#include "render/MusicFontTable.h"
#include "render/MusicFonts.h"
#include "resources/resource.h"
#include "shell/AllSettings.h"
#include "shell/DialogRunners.h"
#include "shell/DialogUtilities.h"
#include "shell/Help.h"
#include "shell/MusicMetricsPages.h"
#include "shell/ProgressDialog.h"
#include "text/ChordSetBinding.h"
#include "text/FontDialogs.h"
#include "model/TextBearingObject.h"
#include "view/ScoreView.h"
#include "win/commdlg.h"
#include "win/controls.h"
#include "win/dialog.h"
#include "win/window.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <strings.h>

// Owned by this code and null while no table is open, which is what the window procedures test
// before they handle a command.
FontChoice* gQuickFontWorkTable = nullptr;
// Keeps its value when a window closes, so the next one opens on the same entry.
int gCurrentQuickFontEntry = 0;
// Set along with an entry's mark and cleared only when a table is opened. Applying tests it to
// decide whether the height field has to be read first.
std::uint8_t gQuickFontsChanged = 0;
// Lasts between runs of the dialog, and is flipped by its check box at once, even if the dialog is
// then cancelled.
std::uint8_t gSaveQuickFontPreferences = 0;
// The page's working copy of the chord file name. The document or the program default receives it
// only on Apply.
char gChordFileName[520] = {};

namespace
{
constexpr int kQuickFontDialogsQuickList = IDC_SETUP_QUICK_FONTS_LIST1708;
constexpr int kHeight = IDC_SETUP_QUICK_FONTS_HEIGHT_IN_STAFF_LINES;
constexpr int kSetName = IDC_SETUP_QUICK_FONTS_SET_NEW_QUICK_NAME;
constexpr int kNameEdit = IDC_SETUP_QUICK_FONTS_EDIT1204;
constexpr int kSavePreferences = IDC_SETUP_QUICK_FONTS_SAVE_PREFERENCES;
constexpr int kMusicFontList = IDC_FONTS_LIST3159;
constexpr int kChordFile = IDC_FONTS_EDIT3257;
constexpr int kSelectChordFile = IDC_FONTS_SELECT_FILE;
constexpr int kResetChordFile = IDC_FONTS_RESET;
constexpr int kSaveAsDefault = IDC_FONTS_SAVE_AS_DEFAULT_FOR_NEW;
constexpr int kResetQuickFonts = IDC_FONTS_RESET_TO_VL_DEFAULT_QUICK;
// Includes the terminator, so a name holds at most 31 characters.
constexpr int kNameSize = 32;
constexpr int kSetupHelp = 819;
constexpr int kFontsPage = 626;
constexpr int kFontsPageIcon = IDI_SHEET_FONTS;
// These two and kHelpAction run through the same switch as the control ids in FontsPageProc, so
// they must differ from every id handled there.
constexpr int kPsnApplyAction = 1;
constexpr int kPsnSetActiveAction = 4;
constexpr int kHelpAction = 998;
constexpr char kChordFileExtension[] = ".CHD";

// Needs an open table. An index out of range is pulled to the nearest end, so -1 gives entry 0.
FontChoice& Entry(int index)
{
    return gQuickFontWorkTable[std::clamp(index, 0, kQuickFontWorkEntries - 1)];
}

// The entry's spare field serves as its changed mark: ApplyQuickFontWorkTable skips entries where
// it is 0, so each edit has to pass through here to reach the document.
void MarkChanged(int index)
{
    Entry(index).spare = 1;
    gQuickFontsChanged = 1;
}

// Writes all 32 bytes of out, cutting longer names to 31 characters and padding with zeros. A null
// name gives an empty one. Since out is cleared first, name must not point into it.
void CopyName(char* out, const char* name)
{
    std::memset(out, 0, kNameSize);
    if (name)
        std::memcpy(out, name, std::min<std::size_t>(std::strlen(name), kNameSize - 1));
}

// State of the open dialog or page.
struct QuickFontsState
{
    ScoreView* view = nullptr;
    FontControls controls;
    // True while the code itself fills controls, so that the change notifications this causes are
    // not taken for the user's edits.
    bool filling = false;
};
QuickFontsState gState;

ScoreDocument* StateDocument()
{
    return gState.view ? gState.view->document : nullptr;
}

// Adds the entries in slot order, because the selection handler takes the list index as the slot.
// Setting the selection from code sends no LBN_SELCHANGE, so this doesn't lead back into that
// handler.
void ListEntries(win::HWND dialog)
{
    win::SendDlgItemMessage(dialog, kQuickFontDialogsQuickList, win::LB_RESETCONTENT, 0, 0);
    for (int slot = 0; slot < kQuickFontWorkEntries; ++slot)
    {
        const char* name = QuickFontDisplayName(slot, Entry(slot).quickFontName);
        win::SendDlgItemMessage(dialog, kQuickFontDialogsQuickList, win::LB_ADDSTRING, 0,
                                reinterpret_cast<win::LPARAM>(name));
    }
    win::SendDlgItemMessage(dialog, kQuickFontDialogsQuickList, win::LB_SETCURSEL,
                            static_cast<win::WPARAM>(gCurrentQuickFontEntry), 0);
}

// The current entry's name, height and style; every font control usable.
void ShowEntry(win::HWND dialog)
{
    gState.filling = true;
    gState.controls.choice = &Entry(gCurrentQuickFontEntry);
    ShowFontFields(dialog, Entry(gCurrentQuickFontEntry));
    for (int id :
         {IDC_SETUP_QUICK_FONTS_SELECT, kHeight, IDC_SETUP_QUICK_FONTS_HEIGHT_IN_STAFF_LINES_ARROWS,
          IDC_SETUP_QUICK_FONTS_SCROLL1701, IDC_SETUP_QUICK_FONTS_BOLD,
          IDC_SETUP_QUICK_FONTS_ITALIC, IDC_SETUP_QUICK_FONTS_UNDERLINE,
          kQuickFontDialogsQuickList})
        win::EnableWindow(win::GetDlgItem(dialog, id), win::TRUE);
    gState.filling = false;
}

// The name field stays hidden until the user clicks the button for setting a name.
void InitControls(win::HWND dialog)
{
    ShowEntry(dialog);
    ListEntries(dialog);
    win::ShowWindow(win::GetDlgItem(dialog, kSetName), win::SW_SHOW);
    win::ShowWindow(win::GetDlgItem(dialog, kNameEdit), win::SW_HIDE);
}

// The dialog's or page's handling of the QuickFont controls; 1 when the
// control was one of them. Changes are reported through `changed`.
int QuickFontCommand(win::HWND dialog, int id, int code, bool* changed)
{
    switch (id)
    {
    case kSetName:
        if (code != win::BN_CLICKED)
            return 1;
        // Putting the current name into the field raises EN_CHANGE, which would otherwise count as
        // typing and rebuild the list.
        gState.filling = true;
        win::SetDlgItemText(dialog, kNameEdit,
                            QuickFontDisplayName(gCurrentQuickFontEntry,
                                                 Entry(gCurrentQuickFontEntry).quickFontName));
        gState.filling = false;
        win::ShowWindow(win::GetDlgItem(dialog, kNameEdit), win::SW_SHOW);
        win::SetFocus(win::GetDlgItem(dialog, kNameEdit));
        // The click alone marks the entry, so it is written to the document on OK or Apply even if
        // no character is typed.
        MarkChanged(gCurrentQuickFontEntry);
        *changed = true;
        return 1;
    case kNameEdit:
    {
        if (code != win::EN_CHANGE || gState.filling)
            return 1;
        char name[kNameSize + 1] = {};
        // The size passed includes the terminator, so at most 31 characters come back, which is
        // what CopyName keeps.
        win::GetDlgItemText(dialog, kNameEdit, name, kNameSize);
        CopyName(Entry(gCurrentQuickFontEntry).quickFontName, name);
        MarkChanged(gCurrentQuickFontEntry);
        // The list is rebuilt on each keystroke, so it follows the name as it is typed.
        ListEntries(dialog);
        *changed = true;
        return 1;
    }
    case kQuickFontDialogsQuickList:
    {
        if (code != win::LBN_SELCHANGE)
            return 1;
        const int selected = static_cast<int>(
            win::SendDlgItemMessage(dialog, kQuickFontDialogsQuickList, win::LB_GETCURSEL, 0, 0));
        // LB_GETCURSEL answers -1 when nothing is selected.
        if (selected < 0 || selected >= kQuickFontWorkEntries)
            return 1;
        // The height field still belongs to the entry being left, so it must be read before the
        // current index moves on. An entry that was not marked keeps its font exactly as it was
        // loaded.
        if (Entry(gCurrentQuickFontEntry).spare)
            ReadFontHeight(dialog, &Entry(gCurrentQuickFontEntry));
        gCurrentQuickFontEntry = selected;
        win::ShowWindow(win::GetDlgItem(dialog, kNameEdit), win::SW_HIDE);
        ShowEntry(dialog);
        return 1;
    }
    default:
        break;
    }
    if (gState.filling)
        return 0;
    // The font controls work on the current entry as on a WinFont.
    gFontChoiceChanged = 0;
    // The return value says only that the control was one of the font controls. Whether the font
    // changed comes through gFontChoiceChanged, which is why it is cleared just before the call.
    const int handled = FontControlsCommand(dialog, &gState.controls, id, code);
    if (handled && gFontChoiceChanged)
    {
        MarkChanged(gCurrentQuickFontEntry);
        *changed = true;
        // Choosing a font can replace several properties at once, so all the fields and the list
        // are shown afresh.
        if (id == IDC_SETUP_QUICK_FONTS_SELECT)
        {
            ShowEntry(dialog);
            ListEntries(dialog);
        }
    }
    return handled;
}

// Follows the same protocol as the font commands: clear the flag, let the font controls act, then
// mark the entry only if the flag was raised.
int QuickFontScroll(win::HWND dialog, win::HWND bar, int request, bool* changed)
{
    gFontChoiceChanged = 0;
    const int handled = FontControlsScroll(dialog, &gState.controls, bar, request);
    if (handled && gFontChoiceChanged)
    {
        MarkChanged(gCurrentQuickFontEntry);
        *changed = true;
    }
    return handled;
}

// Resets the shared state and opens the table for the view's document. A caller must not go on
// when it returns false, since there may be no document or table. storedNames selects which form
// of the names is loaded.
bool OpenState(ScoreView* view, bool storedNames)
{
    gState = QuickFontsState{};
    gState.view = view;
    gState.controls.view = view;
    // The index is left over from an earlier window, so it is brought into range before it is
    // used.
    gCurrentQuickFontEntry = std::clamp(gCurrentQuickFontEntry, 0, kQuickFontWorkEntries - 1);
    if (!view || !view->document || !OpenQuickFontWorkTable(view->document, storedNames))
        return false;
    gState.controls.choice = &Entry(gCurrentQuickFontEntry);
    return true;
}

// The QuickFont text of the settings for a font and name.
std::string QuickFontText(const char* name, const win::LOGFONTA& font)
{
    // Heights are in 1/128 units and either sign is accepted. A height of -1600 becomes 1600: 1600
    // / 128 = 12, the remainder 64 gives 64 * 100 / 128 = 50, and the text reads "12.50".
    // Hundredths are cut, not rounded, and the character set always closes the text.
    const int height = font.lfHeight < 0 ? -font.lfHeight : font.lfHeight;
    char text[160];
    std::snprintf(text, sizeof text, "%s,%s,%d.%02d%s%s%s,%d", name, font.lfFaceName, height / 128,
                  (height % 128) * 100 / 128, font.lfWeight > TextBearingObject::kBoldWeightAbove ? ",bold" : "",
                  font.lfItalic ? ",italic" : "", font.lfUnderline ? ",underline" : "", font.lfCharSet);
    return text;
}
} // namespace

bool OpenQuickFontWorkTable(ScoreDocument* document, bool storedNames)
{
    // Any table still open is dropped together with its unapplied edits, so reopening also serves
    // to start over from the document.
    FreeQuickFontWorkTable();
    if (!document)
        return false;
    gQuickFontWorkTable = new (std::nothrow) FontChoice[kQuickFontWorkEntries]{};
    if (!gQuickFontWorkTable)
        return false;
    gQuickFontsChanged = 0;
    for (int slot = 0; slot < kQuickFontWorkEntries; ++slot)
    {
        const win::LOGFONTA* font = DocumentFontLogFont(document, kQuickFontTable, slot);
        // A slot without a font keeps its freshly initialised entry.
        if (!font)
            continue;
        FontChoice& entry = Entry(slot);
        entry.logfont = *font;
        const char* name = document->textStyles[slot].name;
        // The dialog loads the name as the document holds it, while the page asks for the form
        // that QuickFontStoredName returns.
        CopyName(entry.quickFontName, storedNames ? QuickFontStoredName(slot, name) : name);
        // Edited like a WinFont, on its own LOGFONT: it takes a WinFont
        // slot of the document only when "Select" chooses a face, so that
        // opening the dialog never fills the document's WinFont table.
        entry.table = kWinFontTable;
        entry.slot = static_cast<std::uint8_t>(slot);
    }
    return true;
}

// May be called repeatedly: deleting null does nothing, and the pointer is cleared each time.
// RunSetupQuickFontsDialog relies on this after OK or Cancel has already freed the table.
void FreeQuickFontWorkTable()
{
    delete[] gQuickFontWorkTable;
    gQuickFontWorkTable = nullptr;
}

// Puts the built-in fonts into the table only, so the document stays as it is until Apply. Slots
// from kBuiltInQuickFonts upwards keep their present contents and marks.
void ResetQuickFontWorkTable()
{
    if (!gQuickFontWorkTable)
        return;
    for (int slot = 0; slot < kBuiltInQuickFonts; ++slot)
    {
        TextStyleRecord style;
        win::LOGFONTA font{};
        ParseQuickFont(slot, BuiltInQuickFontText(slot), &style, &font, false);
        FontChoice& entry = Entry(slot);
        entry.logfont = font;
        CopyName(entry.quickFontName, style.name);
        entry.table = kQuickFontTable;
        entry.slot = static_cast<std::uint8_t>(slot);
        // Each built-in slot is marked whether or not it differed, so the next Apply writes them
        // all.
        MarkChanged(slot);
    }
}

// Returns how many entries were written, or 0 without a document or table. The marks are cleared
// on the way, so applying the same table twice writes nothing the second time.
int ApplyQuickFontWorkTable(ScoreView* view)
{
    ScoreDocument* document = view ? view->document : nullptr;
    if (!document || !gQuickFontWorkTable)
        return 0;
    int changed = 0;
    bool lyricChanged = false;
    for (int slot = 0; slot < kQuickFontWorkEntries; ++slot)
    {
        FontChoice& entry = Entry(slot);
        if (!entry.spare)
            continue;
        // The count is still 0 only at the first marked entry, so the document is flagged once,
        // and not at all when nothing was edited.
        if (!changed)
            SetDocumentModified(document);
        ++changed;
        TextStyleRecord& style = document->textStyles[slot];
        // The style gives up its old font variant before the reference is overwritten, as
        // afterwards nothing here could name it. A bad reference has nothing to release.
        if (!IsBadFontRef(style.fontReference))
            ReleaseFontVariant(style.fontReference);
        CopyName(style.name, entry.quickFontName);
        style.fontReference = FontRefOfLogFont(&entry.logfont);
        style.inUse = 1;
        // The new objects' default fonts that name the slot follow it.
        for (int i = 0; i < 3; ++i)
            if (document->textFonts[i].table == kQuickFontTable && document->textFonts[i].slot == slot)
                FillFontChoice(document, kQuickFontTable, slot, document->textFonts[i].styleFlags,
                               &document->textFonts[i]);
        entry.spare = 0;
        lyricChanged = lyricChanged || slot == kLyricQuickFont;
    }
    // The lyric lines are fitted once, after the loop has stored all the fonts, and only if the
    // lyric slot was among them.
    if (lyricChanged)
        FitLyricLinesToFont(view);
    return changed;
}

// Reads the document, not the working table, so edits have to be applied first, as both callers
// do. A slot without a font leaves its default alone.
void SaveDocumentQuickFontsAsDefaults(ScoreDocument* document)
{
    if (!document)
        return;
    for (int slot = 0; slot < kQuickFontWorkEntries; ++slot)
        if (const win::LOGFONTA* font = DocumentFontLogFont(document, kQuickFontTable, slot))
            SetDefaultQuickFont(slot, QuickFontText(QuickFontStoredName(slot, document->textStyles[slot].name),
                                                    *font)
                                          .c_str());
    // Called once, after all the slots have been set.
    SaveQuickFontDefaults();
}

// Gives the short built-in name for the built-in chord set, whatever its folder, letter case or
// .CHD ending. Other names keep their path, cut to fit. Out is always terminated if it has room
// for one character, and a null name gives an empty text.
void ShownChordFileName(const char* name, char* out, int size)
{
    if (!out || size <= 0)
        return;
    out[0] = '\0';
    if (!name)
        return;
    // Finds the part after the last slash of either kind. For "sets/jazz.chd" it is "jazz.chd",
    // and a name without a slash is used whole.
    const char* file = name;
    for (const char* p = name; *p; ++p)
        if (*p == '/' || *p == '\\')
            file = p + 1;
    // The built-in name must be followed by exactly the extension or by nothing, so a longer file
    // name that merely begins the same way is not mistaken for it.
    const std::size_t builtIn = std::strlen(kBuiltInChordSet);
    if (strcasecmp(file, kBuiltInChordSet) == 0 ||
        (strncasecmp(file, kBuiltInChordSet, builtIn) == 0 &&
         strcasecmp(file + builtIn, kChordFileExtension) == 0))
    {
        std::snprintf(out, static_cast<std::size_t>(size), "%s", kBuiltInChordSet);
        return;
    }
    // The smaller of the caller's room and the display limit applies. With a size of 1 the length
    // is 0 and only the terminator is written.
    const int length = std::min(size - 1, kShownChordFileLength);
    std::snprintf(out, static_cast<std::size_t>(length + 1), "%s", name);
}

win::INT_PTR QuickFontsDlgProc(win::HWND dialog, win::UINT msg, win::WPARAM wParam,
                               win::LPARAM lParam)
{
    switch (msg)
    {
    case win::WM_DRAWITEM:
        return DrawHelpButton(reinterpret_cast<const win::DRAWITEMSTRUCT*>(lParam));
    case win::WM_HELP:
        return HelpForControl(dialog, kSetupHelp, reinterpret_cast<const win::HELPINFO*>(lParam));
    case win::WM_INITDIALOG:
        HideHelpButtonIfNoHelp(dialog, nullptr);
        if (!OpenState(CurrentDialogView(), false))
        {
            win::EndDialog(dialog, kFontDialogCancel);
            return 1;
        }
        ApplyFlatButtons(dialog);
        InitControls(dialog);
        win::CheckDlgButton(dialog, kSavePreferences,
                            gSaveQuickFontPreferences ? win::BST_CHECKED : win::BST_UNCHECKED);
        win::SetFocus(win::GetDlgItem(dialog, win::IDOK));
        // The focus was set just above. Returning 0 tells the system to leave it there instead of
        // choosing a control itself.
        return 0;
    case win::WM_VSCROLL:
    {
        // Messages can still arrive after the table was freed or could not be opened, and Entry
        // must not be reached then.
        if (!gQuickFontWorkTable)
            return 0;
        bool changed = false;
        return QuickFontScroll(dialog, reinterpret_cast<win::HWND>(lParam), win::LOWORD(wParam), &changed);
    }
    case win::WM_COMMAND:
    {
        if (!gQuickFontWorkTable)
            return 0;
        const int id = win::LOWORD(wParam);
        if (id == kSavePreferences)
        {
            gSaveQuickFontPreferences = gSaveQuickFontPreferences ? 0 : 1;
            return 1;
        }
        if (id == win::IDOK)
        {
            // A height typed last may not be in the entry yet, so the field is read into the
            // current one before applying.
            if (gQuickFontsChanged)
                ReadFontHeight(dialog, &Entry(gCurrentQuickFontEntry));
            // The order matters: the defaults are taken from the document, so the table must have
            // been applied by then. The saving runs whenever the box is ticked, even if no entry
            // was changed.
            ApplyQuickFontWorkTable(gState.view);
            FreeQuickFontWorkTable();
            if (gSaveQuickFontPreferences)
                SaveDocumentQuickFontsAsDefaults(StateDocument());
            win::EndDialog(dialog, kFontDialogOk);
            return 1;
        }
        if (id == win::IDCANCEL)
        {
            // The edits lived only in the table, so dropping it is all that Cancel needs to leave
            // the document's fonts as they were.
            FreeQuickFontWorkTable();
            win::EndDialog(dialog, kFontDialogCancel);
            return 1;
        }
        // The dialog has no Apply button to enable, so it ignores this result, which the page
        // uses.
        bool changed = false;
        return QuickFontCommand(dialog, id, win::HIWORD(wParam), &changed);
    }
    default:
        return 0;
    }
}

int RunSetupQuickFontsDialog(ScoreView* view)
{
    if (!view || !view->document)
        return kFontDialogCancel;
    const win::INT_PTR result = RunModalDialog(view, nullptr, IDD_SETUP_QUICK_FONTS, QuickFontsDlgProc);
    // A dialog that could not run leaves no table behind.
    FreeQuickFontWorkTable();
    // Anything other than OK counts as Cancel, including the result of a dialog that failed to
    // open.
    return result == kFontDialogOk ? kFontDialogOk : kFontDialogCancel;
}

namespace
{
// The music-font list: the faces of the installed records, the document's
// selected; the record index of each entry in its item data.
void FillMusicFonts(win::HWND page, ScoreDocument* document)
{
    const char* faces[kMusicFontRecords] = {};
    int records[kMusicFontRecords] = {};
    int selected = 0;
    const int count = MusicFontListEntries(document, faces, records, &selected);
    win::SendDlgItemMessage(page, kMusicFontList, win::LB_RESETCONTENT, 0, 0);
    for (int i = 0; i < count; ++i)
    {
        // LB_ADDSTRING answers the position where the face was placed, and the record index is
        // attached there. ApplyFontsPage later reads it back from the selected item.
        const win::LRESULT at = win::SendDlgItemMessage(page, kMusicFontList, win::LB_ADDSTRING, 0,
                                                        reinterpret_cast<win::LPARAM>(faces[i]));
        win::SendDlgItemMessage(page, kMusicFontList, win::LB_SETITEMDATA, static_cast<win::WPARAM>(at),
                                records[i]);
    }
    win::SendDlgItemMessage(page, kMusicFontList, win::LB_SETCURSEL, static_cast<win::WPARAM>(selected), 0);
}

void ShowChordFile(win::HWND page)
{
    // The field shows the possibly shortened name, while gChordFileName keeps the full one for
    // Apply.
    char shown[kShownChordFileLength + 1] = {};
    ShownChordFileName(gChordFileName, shown, sizeof shown);
    win::SetDlgItemText(page, kChordFile, shown);
}

void SelectChordFile(win::HWND page)
{
    char file[sizeof gChordFileName] = {};
    win::OPENFILENAMEA record;
    record.hwndOwner = page;
    // The filter is a list of description and pattern pairs ended by an empty string. The
    // literal's own terminator supplies that second zero.
    static const char kFilter[] = " Chord Definitions (*.CHD)\0*.CHD\0";
    record.lpstrFilter = kFilter;
    record.lpstrFile = file;
    record.nMaxFile = sizeof file;
    record.lpstrDefExt = "CHD";
    record.Flags = win::OFN_FILEMUSTEXIST | win::OFN_HIDEREADONLY;
    // If no file was chosen, the working name and the field stay as they were.
    if (!GetOpenFileNameModal(page, &record))
        return;
    // The shown form may be cut, so it serves only to recognise the built-in set, which is stored
    // by its bare name. For other files the full path is kept.
    char shown[sizeof gChordFileName] = {};
    ShownChordFileName(file, shown, sizeof shown);
    if (std::strcmp(shown, kBuiltInChordSet) == 0)
        std::snprintf(gChordFileName, sizeof gChordFileName, "%s", kBuiltInChordSet);
    else
        std::snprintf(gChordFileName, sizeof gChordFileName, "%s", file);
    ShowChordFile(page);
}

// Needs a view with a document, which the caller has checked. The fonts are applied first, because
// saving them as defaults further down reads them from the document.
void ApplyFontsPage(win::HWND page, ScoreView* view)
{
    ScoreDocument* document = view->document;
    ApplyQuickFontWorkTable(view);
    const bool asDefault = win::IsDlgButtonChecked(page, kSaveAsDefault) == win::BST_CHECKED;
    const win::LRESULT at = win::SendDlgItemMessage(page, kMusicFontList, win::LB_GETCURSEL, 0, 0);
    // Without a selection the answer is -1, and the music font is left alone.
    if (at >= 0)
    {
        const int record =
            static_cast<int>(win::SendDlgItemMessage(page, kMusicFontList, win::LB_GETITEMDATA,
                                                     static_cast<win::WPARAM>(at), 0));
        // The item data is used as an index into gMusicFontTable, so it is checked against the
        // table's size first.
        if (record >= 0 && record < kMusicFontRecords)
        {
            document->settings.musicFontId = gMusicFontTable[record].id;
            ApplyMusicFontChoice(view, record);
            if (asDefault)
                gDefaultDocumentSettings.musicFontId = gMusicFontTable[record].id;
        }
    }
    // While the defaults are being edited the chord file goes to the program's setting. Otherwise
    // it goes to the document, which is marked modified only if the name differs.
    if (gEditingDefaults)
        std::snprintf(gChordSymFilename, sizeof gChordSymFilename, "%s", gChordFileName);
    else if (std::strcmp(document->chordFileName, gChordFileName) != 0)
    {
        std::snprintf(document->chordFileName, sizeof document->chordFileName, "%s", gChordFileName);
        SetDocumentModified(document);
    }
    if (asDefault)
    {
        SaveDocumentDefaults();
        SaveDocumentQuickFontsAsDefaults(document);
        // On an ordinary document the tick counts for one Apply and is then removed. When defaults
        // are being edited it has to stay.
        if (!gEditingDefaults)
            win::CheckDlgButton(page, kSaveAsDefault, win::BST_UNCHECKED);
    }
    // The table stays for further edits on the open page.
    OpenQuickFontWorkTable(document, true);
}
} // namespace

win::INT_PTR FontsPageProc(win::HWND page, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam)
{
    // Notifications from the property sheet and commands from controls are both reduced to a
    // number in command, and one switch below serves the two. The code stays 0 for notifications.
    int command = 0;
    int code = 0;
    switch (msg)
    {
    case win::WM_INITDIALOG:
    {
        ScoreView* view = CurrentDialogView();
        // Must succeed before the rest of the set-up, which uses view->document without a further
        // check.
        if (!OpenState(view, true))
        {
            win::EndDialog(page, kFontDialogCancel);
            return 1;
        }
        InitPropertyPage(page);
        HideHelpButtonIfNoHelp(page, nullptr);
        InitControls(page);
        FillMusicFonts(page, view->document);
        std::snprintf(gChordFileName, sizeof gChordFileName, "%s",
                      gEditingDefaults ? gChordSymFilename : view->document->chordFileName);
        ShowChordFile(page);
        if (gEditingDefaults)
        {
            // Editing the defaults means saving them, so the box is ticked and hidden, and Apply
            // takes the default path without asking.
            win::CheckDlgButton(page, kSaveAsDefault, win::BST_CHECKED);
            win::ShowWindow(win::GetDlgItem(page, kSaveAsDefault), win::SW_HIDE);
        }
        return 1;
    }
    case win::WM_DESTROY:
        // Leaving the page frees the table without applying it, so edits since the last Apply are
        // lost.
        FreeQuickFontWorkTable();
        return 0;
    case win::WM_HELP:
        return HelpForControl(page, kFontsPage, reinterpret_cast<const win::HELPINFO*>(lParam));
    case win::WM_DRAWITEM:
        return DrawHelpButton(reinterpret_cast<const win::DRAWITEMSTRUCT*>(lParam));
    case win::WM_VSCROLL:
    {
        bool changed = false;
        if (!gQuickFontWorkTable)
            return 0;
        const int handled =
            QuickFontScroll(page, reinterpret_cast<win::HWND>(lParam), win::LOWORD(wParam), &changed);
        // Reported only for a real change, so a scroll request that left the font as it was
        // doesn't mark the page.
        if (changed)
            SetPropertyPageChanged(page, true);
        return handled;
    }
    case win::WM_NOTIFY:
        command = PropertyPageNotifyAction(page, msg, reinterpret_cast<const win::NMHDR*>(lParam));
        break;
    case win::WM_COMMAND:
        command = win::LOWORD(wParam);
        code = win::HIWORD(wParam);
        break;
    default:
        return 0;
    }
    ScoreView* view = gState.view;
    // Notifications can reach the page with no table open. Everything in the switch relies on the
    // document and the table being there.
    if (!view || !view->document || !gQuickFontWorkTable)
        return 0;
    switch (command)
    {
    case kPsnSetActiveAction:
        gLastPrefsPage = kFontsPage;
        // Ticked again each time the page comes to the front, as the hidden box must stay on while
        // defaults are edited.
        if (gEditingDefaults)
            win::CheckDlgButton(page, kSaveAsDefault, win::BST_CHECKED);
        return 0;
    case kPsnApplyAction:
        // As on OK in the dialog, the height field is taken into the current entry before the
        // table is applied.
        if (gQuickFontsChanged)
            ReadFontHeight(page, &Entry(gCurrentQuickFontEntry));
        ApplyFontsPage(page, view);
        SetPropertyPageChanged(page, false);
        return 1;
    case kHelpAction:
        return HelpForControl(page, kFontsPage, nullptr);
    case kResetQuickFonts:
        if (code != win::BN_CLICKED)
            return 1;
        // The list and the fields still show the old entries after the reset, so both are
        // refreshed from the table.
        ResetQuickFontWorkTable();
        ListEntries(page);
        ShowEntry(page);
        SetPropertyPageChanged(page, true);
        return 1;
    case kSelectChordFile:
        if (code != win::BN_CLICKED)
            return 1;
        SelectChordFile(page);
        SetPropertyPageChanged(page, true);
        return 1;
    case kResetChordFile:
        if (code != win::BN_CLICKED)
            return 1;
        // Changes the working name only, and Apply then passes it on like a chosen file.
        std::snprintf(gChordFileName, sizeof gChordFileName, "%s", kBuiltInChordSet);
        ShowChordFile(page);
        SetPropertyPageChanged(page, true);
        return 1;
    case kMusicFontList:
        if (code == win::LBN_SELCHANGE)
            SetPropertyPageChanged(page, true);
        return 1;
    case kSaveAsDefault:
        if (code == win::BN_CLICKED)
            SetPropertyPageChanged(page, true);
        return 1;
    default:
    {
        bool changed = false;
        // Ids not handled above go to the handler shared with the dialog, and the page is marked
        // only when that reports a change.
        const int handled = QuickFontCommand(page, command, code, &changed);
        if (changed)
            SetPropertyPageChanged(page, true);
        return handled;
    }
    }
}

// kFontsPage identifies the page here, and is also the topic passed to the help calls and the
// value kept in gLastPrefsPage.
SheetPage gFontsSheetPage = SheetPage::SheetPageWithIcon(kFontsPage, FontsPageProc, kFontsPageIcon);
