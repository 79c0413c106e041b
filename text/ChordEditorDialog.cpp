// The chord symbol editor's dialogs: the editor itself (737) with its menu
// bar and grid, the chord type name (741) and the set's attributes (739).
#include "text/ChordEditor.h"

#include "model/ScoreDocument.h"
#include "model/TextBearingObject.h"
#include "model/UserServices.h"
#include "render/DrawingContext.h"
#include "render/DrawingModesColors.h"
#include "render/Fonts.h"
#include "render/ViewDevice.h"
#include "resources/resource.h"
#include "shell/AllSettings.h"
#include "shell/DialogRunners.h"
#include "shell/DialogUtilities.h"
#include "shell/GridControl.h"
#include "shell/Help.h"
#include "shell/Translation.h"
#include "text/ChordDiagramDialog.h"
#include "text/ChordDrawing.h"
#include "text/ChordSetBinding.h"
#include "text/ChordSymbolObject.h"
#include "text/FontDialogs.h"
#include "view/ScoreView.h"
#include "win/commdlg.h"
#include "win/controls.h"
#include "win/dialog.h"
#include "win/files.h"
#include "win/gdi.h"
#include "win/input.h"
#include "win/menu.h"
#include "win/messages.h"
#include "win/msgbox.h"
#include "win/window.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <strings.h>

using namespace win;

namespace
{
constexpr int kGrid = IDC_CHORD_SYMBOL_SELECTION_VLSPREADSHEET3779;
constexpr int kVolume = IDC_CHORD_SYMBOL_SELECTION_VOLUME_3795;
constexpr int kSpeed = IDC_CHORD_SYMBOL_SELECTION_SPEED_3796;
// These three are indexes into the current colour scheme, passed to Colour() in DrawCell: plain,
// changed since the last save mark, and selected.
constexpr int kChordEditorDialogInkColour = 1;
constexpr int kChangedColour = 3;
constexpr int kSelectedColour = 4;
constexpr int kPopupMargin = 16;
// Name of a working file in the chord folder. DropSet, a cancelled New and CloseEditor delete it,
// so it does not outlive the set it belongs to.
constexpr char kSetupFile[] = "$CSESETU.$$$";
// This and kTypeExists are translated first and then used as printf formats with the type name as
// the sole argument, so a translation must keep exactly one %s.
constexpr char kDeleteQuestion[] =
    "This will delete chord type \"%s\" for ALL keys.\nAre you sure you want do delete?";
constexpr char kTypeExists[] = "Chord type \"%s\" already exists.";

// What the editor remembers from before it opened, for a cancelled New.
char gPreviousSet[kChordSetNameChars + 1];
// The grid's margins to the dialog's client edges.
RECT gGridMargins{};
// The grid's own window procedure, valid from Init, which subclasses the grid, until WM_DESTROY,
// which puts it back. GridKeysProc passes on through it whatever it does not handle.
WNDPROC gGridProc = nullptr;

// Copies with truncation and a terminating zero: "Gm7b5" into a buffer of 4 becomes "Gm7". A null
// text gives an empty string, and a size of 0 writes nothing. Out must not overlap text, as
// snprintf does not allow that.
void ChordEditorDialogCopyText(char* out, std::size_t size, const char* text)
{
    if (size)
        std::snprintf(out, size, "%s", text ? text : "");
}

ScoreDocument* EditorDocument()
{
    return gChordEditor.view ? gChordEditor.view->document : nullptr;
}

// Whether the folder holds a ".CHD" file (extension in any case).
bool HasChordFiles(const char* folder)
{
    std::error_code error;
    // A null or empty folder means the current directory. The error_code forms are used
    // throughout, so a missing or unreadable folder ends the loop and yields false instead of
    // throwing.
    const std::string native = win::ToNativePath(folder && *folder ? folder : ".");
    for (std::filesystem::directory_iterator it(native, error), end; !error && it != end; it.increment(error))
        if (it->is_regular_file(error) && win::HasExtension(it->path().filename().string(), ".CHD"))
            return true;
    return false;
}

void DeleteSetupFile()
{
    // The path follows gChordPath at the time of the call, so a caller that changes that folder
    // has to delete the file first. OpenSet keeps this order by calling DropSet before it stores
    // the new folder.
    std::string path(gChordPath);
    win::DeleteFile(win::PathJoin(path, kSetupFile).c_str());
}

// Back to the dialog that opened a nested one: active, the grid focused.
void ReturnTo(HWND owner)
{
    // The owner may have been destroyed while the nested dialog ran. The grid gets the focus only
    // when the owner is the editor itself; an owner such as the attributes dialog is just made
    // active.
    if (!owner || !IsWindow(owner))
        return;
    SetActiveWindow(owner);
    if (owner == gChordEditor.dialog && gChordEditor.grid)
        SetFocus(gChordEditor.grid);
}

// ---- cells ----

// The symbol centred in the cell at half its height; the preview's grid
// points are left as they were.
void DrawChordInCell(ChordSymbolObject* symbol, ScoreView* view, HDC dc, const RECT& cell, COLORREF colour)
{
    // Drawing a symbol works through the shared spacing and grid point globals that the preview
    // also uses. They are saved here and written back at the end, so painting cells does not
    // disturb the preview.
    int spacing[2] = {gChordStringSpacing, gChordFretSpacing};
    POINT points[6][6];
    std::memcpy(points, gChordGridPoints, sizeof points);
    const int saved = SaveDC(dc);
    IntersectClipRect(dc, cell.left, cell.top, cell.right, cell.bottom);
    {
        // The inner scope destroys the context before RestoreDC puts back the clipping and mapping
        // of the grid's device context.
        DrawingContext context;
        if (context.AttachDC(dc))
        {
            SetContextViewMapping(view, &context);
            context.SetWindowOrgEx(0, 0, nullptr);
            context.SetViewportOrgEx(cell.left, cell.top, nullptr);
            // The cell's size in pixels, with the origin at its corner, is converted to logical
            // units, so that the positions below suit the view's mapping.
            POINT corner{cell.right, cell.bottom};
            DPtoLP(context.attributeDC(), &corner, 1);
            const int x = corner.x / 2;
            const int height = corner.y / 2;
            // The first pass starts at an estimated baseline and fills the measured box; the
            // second draws at the corrected place. In a cell 800 units high, y starts at 700. If
            // the box then runs from 300 to 700, y moves by (800 - 1000) / 2 = -100 to 600, and
            // the box becomes 200 to 600, centred on 400.
            int y = corner.y - corner.y / 8;
            RECT measured{x, y, x + 1, y + 1};
            DrawChordSymbolAt(symbol, view, &context, x, y, height, colour, &measured);
            y += (corner.y - (measured.top + measured.bottom)) / 2;
            DrawChordSymbolAt(symbol, view, &context, x, y, height, colour, nullptr);
        }
    }
    RestoreDC(dc, saved);
    std::memcpy(gChordGridPoints, points, sizeof points);
    gChordStringSpacing = spacing[0];
    gChordFretSpacing = spacing[1];
}

void DrawCell(const DRAWITEMSTRUCT* item)
{
    // The item id packs the row in the high word and the column in the low word, both signed.
    // 0xFFFF0003 is row -1, column 3, the heading of type 3, while 0x0002FFFF is row 2, column -1,
    // a root label. Without the 16-bit cast the headers would read as 65535.
    const int row = static_cast<std::int16_t>(HIWORD(item->itemID));
    const int column = static_cast<std::int16_t>(LOWORD(item->itemID));
    const HDC dc = item->hDC;
    const RECT& r = item->rcItem;
    const ColorScheme& colours = CurrentColors();
    if (row < 0 && column >= 0)
    {
        // The grid has at least one column even when the set has no types, so the column must be
        // checked against the table before it is used.
        if (!gChordTypes || column >= gChordSetHeader.typeCount ||
            (gChordTypes[column].flags & kChordTypeHidden))
            return;
        const char* name = gChordTypes[column].name;
        const bool changed = (gChordTypes[column].flags & kChordTypeChanged) != 0;
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, colours.Colour(changed ? kChangedColour : kChordEditorDialogInkColour));
        SIZE size{};
        GetTextExtentPoint32(dc, name, static_cast<int>(std::strlen(name)), &size);
        // Centres the name across the column and stands it two pixels above the heading's lower
        // edge. For a column from 100 to 148 and a text 20 wide, x is (248 - 20) / 2 = 114.
        TextOut(dc, (r.left + r.right - size.cx) / 2, r.bottom - 2 - size.cy, name,
                static_cast<int>(std::strlen(name)));
        return;
    }
    if (column < 0 && row >= 0 && row < kChordRoots)
    {
        char text[16];
        std::snprintf(text, sizeof text, "%5s", kChordRowLabels[row]);
        // Works on a copy because the grid's item is const. The state is cleared so the label is
        // drawn as a plain item, and the lower quarter is cut off the box: a row 48 high leaves 36
        // for the label.
        DRAWITEMSTRUCT header = *item;
        header.itemState = 0;
        header.rcItem.bottom -= (r.bottom - r.top) / 4;
        DrawChordNameListItem(&header, text);
        return;
    }
    if (row < 0 || column < 0 || !gChordEditor.view)
        return;
    ChordDiagram* d = FindCellDiagram(row, column);
    if (!d)
        return;
    ChordSymbolObject symbol;
    BuildCellChordSymbol(kChordRowLabels[row], column, &symbol);
    // The diagram to draw is handed over through a global, so it is swapped in for this one cell
    // and the previous one is put back afterwards. A return added between the two would leave the
    // wrong diagram current.
    ChordDiagram* previous = gCurrentChordDiagram;
    gCurrentChordDiagram = d;
    const bool current = row == gChordEditor.row && column == gChordEditor.column;
    // A cell counts as changed through its own flag, kept as a bit in barreCount, or through the
    // flag of its whole type. Selection wins over both, so the current cell does not show whether
    // it was changed.
    const bool changed = (d->barreCount & kDiagramChanged) != 0 ||
                         (gChordTypes && column < gChordSetHeader.typeCount &&
                          (gChordTypes[column].flags & kChordTypeChanged));
    const int entry = current   ? kSelectedColour
                      : changed ? kChangedColour
                                : kChordEditorDialogInkColour;
    DrawChordInCell(&symbol, gChordEditor.view, dc, r, colours.Colour(entry));
    gCurrentChordDiagram = previous;
}

void ConfigureGrid(HWND dialog)
{
    const HWND grid = GetDlgItem(dialog, kGrid);
    gChordEditor.grid = grid;
    // These fallbacks stay in use when there is no device context or the metrics fail. With them
    // the row header is 6 * 7 = 42 pixels wide and the heading 16 + 2 = 18 high.
    int textHeight = 16;
    int average = 7;
    if (HDC dc = GetDC(grid))
    {
        const HFONT font = reinterpret_cast<HFONT>(SendMessage(dialog, WM_GETFONT, 0, 0));
        // Measures with the dialog's font. A null answer means the dialog uses the system font,
        // and then the device context's default font is measured.
        const HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
        TEXTMETRICA tm{};
        if (GetTextMetrics(dc, &tm))
        {
            textHeight = tm.tmHeight;
            average = tm.tmAveCharWidth;
        }
        if (old)
            SelectObject(dc, old);
        ReleaseDC(grid, dc);
    }
    GridConfig config;
    config.flags = kChordGridStyle;
    config.rows = kChordRoots;
    // The column count comes from the loaded set's header, so this has to run again after that
    // count may have changed. An empty set still gets one column, which DrawCell leaves blank.
    config.columns = std::max<int>(1, gChordSetHeader.typeCount);
    // The root labels are padded to five characters in DrawCell, and six average widths leave room
    // for one more.
    config.headerWidth = 6 * average;
    config.headerHeight = textHeight + 2;
    config.columnWidth = kChordCellSize;
    config.rowHeight = kChordCellSize;
    SendMessage(grid, GM_CONFIGURE, 0, reinterpret_cast<LPARAM>(&config));
}

void ReadPlaySettings(HWND dialog)
{
    // Copies both sliders into the editor state, from where Init sets them again at the next
    // opening.
    gChordEditor.playVolume = static_cast<int>(SendDlgItemMessage(dialog, kVolume, TBM_GETPOS, 0, 0));
    gChordEditor.playSpeed = static_cast<int>(SendDlgItemMessage(dialog, kSpeed, TBM_GETPOS, 0, 0));
}

// ---- menus ----

void SetItem(HMENU menu, UINT id, bool enabled)
{
    EnableMenuItem(menu, id, MF_BYCOMMAND | (enabled ? MF_ENABLED : MF_GRAYED));
}

void PreparePopupState(HMENU menu)
{
    const ChordEditorState& e = gChordEditor;
    // A row below zero means that a type's heading is selected, so the same commands act on the
    // whole column instead of one diagram.
    const bool cell = e.row >= 0;
    // ModifyMenu also resets the item's state to enabled, so the calls that grey items have to
    // follow it. The command ids stay the same and only the wording changes.
    ModifyMenu(menu, ID_EDIT_COPY, MF_BYCOMMAND | MF_STRING, ID_EDIT_COPY,
               User().Translate(cell ? "Copy Diagram" : "Copy Column"));
    ModifyMenu(menu, ID_EDIT_PASTE, MF_BYCOMMAND | MF_STRING, ID_EDIT_PASTE,
               User().Translate(cell ? "Paste Diagram" : "Paste Column"));
    SetItem(menu, ID_EDIT_CUT, cell);
    SetItem(menu, ID_EDIT_CLEAR, cell);
    SetItem(menu, ID_CHORD_EDIT, true);
    SetItem(menu, ID_EDIT_COPY, true);
    // Paste is offered only when the clipboard holds the same kind of thing as the selection: a
    // copied diagram does not go into a heading, nor a copied column into a cell.
    SetItem(menu, ID_EDIT_PASTE, e.clipboardKind == (cell ? kChordClipDiagram : kChordClipColumn));
}

void PrepareMenu(HMENU menu)
{
    const ChordEditorState& e = gChordEditor;
    // Runs for whichever popup of the menu bar is about to open. Looking an item up by command
    // simply fails when it is in another popup, so one routine can serve them all.
    SetItem(menu, ID_FILE_SAVE, IsChordSetModified() != 0);
    SetItem(menu, ID_FILE_SAVE_AS, true);
    SetItem(menu, ID_EDIT_UNDO, !e.undo.empty());
    SetItem(menu, ID_EDIT_REDO, !e.redo.empty());
    PreparePopupState(menu);
    // The same conditions as in DeleteChordType: a new set, a heading selected, and a type beyond
    // the built-in ones. Keep the two in step.
    SetItem(menu, ID_CHORD_DELETE_TYPE,
            e.newSet && e.row < 0 && e.column >= kBuiltInChordTypes && e.column < gChordSetHeader.typeCount);
    SetItem(menu, ID_CHORD_ADD_TYPE, true);
    SetItem(menu, ID_CHORD_FONT, true);
    SetItem(menu, ID_CHORD_ATTRIBUTES, true);
}

void ShowPopup(HWND dialog)
{
    HMENU bar = LoadTranslatedMenu(gResourceModule, "CHORDPOPUP");
    if (!bar)
        return;
    // The popup belongs to the loaded bar and is destroyed with it, so it needs no DestroyMenu of
    // its own.
    HMENU popup = GetSubMenu(bar, 0);
    POINT at{};
    GetCursorPos(&at);
    // The menu opens towards the middle of the screen, a margin away from the pointer so that it
    // does not cover the cell. On a screen 1920 wide, a click at 1000 puts the menu's right edge
    // at 984, and a click at 500 puts its left edge at 516.
    const bool rightHalf = at.x > GetSystemMetrics(SM_CXSCREEN) / 2;
    PreparePopupState(popup);
    const UINT flags = TPM_RETURNCMD | TPM_VCENTERALIGN | (rightHalf ? TPM_RIGHTALIGN : TPM_LEFTALIGN);
    const int x = rightHalf ? at.x - kPopupMargin : at.x + kPopupMargin;
    // TPM_RETURNCMD gives back the chosen id, or 0 when the menu is dismissed. Posting it lets the
    // bar be destroyed and the grid's notification return before the command runs, possibly with a
    // dialog of its own.
    const UINT command = static_cast<UINT>(TrackPopupMenu(popup, flags, x, at.y, 0, dialog, nullptr));
    DestroyMenu(bar);
    if (command)
        PostMessage(dialog, WM_COMMAND, command, 0);
}

// ---- commands ----

void EditCommand(HWND dialog)
{
    ChordEditorState& e = gChordEditor;
    if (e.column < 0 || e.column >= gChordSetHeader.typeCount)
        return;
    // A cell opens the diagram editor; a heading asks for a new type name. The dialog edits a
    // local copy, so the table changes only through RenameChordType after OK.
    if (e.row >= 0)
    {
        RunEditChordDiagrams(e.view, dialog, e.row, e.column);
        return;
    }
    char name[sizeof ChordTypeRecord::name];
    ChordEditorDialogCopyText(name, sizeof name, gChordTypes ? gChordTypes[e.column].name : "");
    if (RunChordTypeNameDialog(dialog, name, sizeof name, 1) == IDOK)
        RenameChordType(e.column, name);
}

void AddChordType(ScoreView*, HWND owner)
{
    char name[kChordTypeNameChars + 1] = {};
    if (RunChordTypeNameDialog(owner, name, sizeof name, 0) != IDOK)
        return;
    // The name dialog has just stored in initFromCopiedColumn whether the copied column is to fill
    // the new type. On a negative id nothing was added and the selection stays; otherwise the new
    // type's heading becomes selected.
    const int id = AppendChordType(name, gChordEditor.initFromCopiedColumn);
    if (id >= 0)
    {
        gChordEditor.row = -1;
        gChordEditor.column = id;
    }
}

void DeleteChordType(HWND owner)
{
    ChordEditorState& e = gChordEditor;
    // Checks again what PrepareMenu checks, because this depends on the selection at the time the
    // command runs, not on when the menu was opened.
    if (!e.newSet || e.row >= 0 || e.column < kBuiltInChordTypes || e.column >= gChordSetHeader.typeCount)
        return;
    char text[256];
    std::snprintf(text, sizeof text, User().Translate(kDeleteQuestion), gChordTypes[e.column].name);
    if (User().Message(text, User().Translate("Delete Chord Type"), MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    RemoveChordType(e.column);
    // The index now refers to the type that moved into the gap. When the last one was deleted it
    // has to step back: with 71 types, deleting index 70 leaves 70, and the selection goes to 69.
    e.column = std::min<int>(e.column, gChordSetHeader.typeCount - 1);
    (void)owner;
}

void ChangeFont(HWND dialog)
{
    ScoreDocument* document = EditorDocument();
    FontChoice choice = gChordSetHeader.chordFont;
    // The unchanged copy tells ReplaceDocumentFont which font to look for, so it has to be taken
    // before the dialog alters choice.
    const FontChoice old = choice;
    const int answer = RunSelectFontDialog(gChordEditor.view, &choice);
    // Comes before the answer is checked, so that the grid gets the focus back after a cancel too.
    ReturnTo(dialog);
    if (answer != kFontDialogOk)
        return;
    if (document)
        ReplaceDocumentFont(document, &old, &choice);
    gChordSetHeader.chordFont = choice;
    // The font shows both in the score and in the editor, so the views that share the document and
    // the grid are each told to repaint.
    ScoreView::InvalidateSharingViews(gChordEditor.view);
    SendMessage(gChordEditor.grid, GM_REFRESH, 0, 0);
}

// Frees the set and the editor's lists as a new or opened set replaces it.
void DropSet()
{
    // Afterwards no set is loaded, so a caller has to open one on every path that follows. NewSet
    // and OpenSet do so even when the user cancels, by reopening the previous set.
    FreeChordDefinitionTables();
    DeleteSetupFile();
    gChordEditor.setChanged = 0;
    gChordEditor.newSet = 0;
    ClearChordUndo();
}

void NewSet(HWND dialog, bool fromFile)
{
    ChordEditorState& e = gChordEditor;
    // A refusal here leaves everything as it was. From DropSet onwards the old set is gone from
    // memory, which is why its name is kept for reopening.
    if (!AskToSaveChordSet(e.view, dialog))
        return;
    char previous[kChordSetNameChars + 1];
    ChordEditorDialogCopyText(previous, sizeof previous, gLoadedChordSetName);
    DropSet();
    char model[kChordSetNameChars + 1];
    // The built-in set is the model unless a file is chosen. When a file was asked for but the
    // chord folder holds none, no selection is offered and the built-in set serves as the model as
    // well.
    ChordEditorDialogCopyText(model, sizeof model, kBuiltInChordSet);
    if (fromFile)
    {
        const std::string pattern = win::PathJoin(gChordPath, "*.CHD");
        const bool any = HasChordFiles(gChordPath);
        if (any)
        {
            ChordEditorDialogCopyText(model, sizeof model, pattern.c_str());
            if (!SelectChordDefinitionFile(dialog, model, sizeof model))
            {
                OpenSetInEditor(EditorDocument(), previous, previous);
                return;
            }
        }
    }
    std::string folder(win::PathFolder(model));
    if (folder.empty() || IsBuiltInChordSetName(model))
        folder = gChordPath;
    // The contents come from the model, but the name handed over is just a pattern in its folder.
    // A model A.CHD in folder CH gives *.CHD in CH, so the new set does not carry the name of the
    // file it was made from.
    const std::string show = win::PathJoin(folder, "*.CHD");
    OpenSetInEditor(EditorDocument(), model, show.c_str());
    // The last argument 1 lets the user choose the number of strings, which is locked for an
    // existing set. The set counts as new and changed only after OK; a cancel drops it and loads
    // the previous one again.
    if (RunChordAttributesDialog(e.view, dialog, 1) == IDOK)
    {
        e.newSet = 1;
        e.setChanged = 1;
        ConfigureGrid(dialog);
    }
    else
    {
        FreeChordDefinitionTables();
        DeleteSetupFile();
        ClearChordUndo();
        OpenSetInEditor(EditorDocument(), previous, previous);
    }
}

void OpenSet(HWND dialog, bool builtIn)
{
    ChordEditorState& e = gChordEditor;
    if (!AskToSaveChordSet(e.view, dialog))
        return;
    char previous[kChordSetNameChars + 1];
    ChordEditorDialogCopyText(previous, sizeof previous, gLoadedChordSetName);
    DropSet();
    if (builtIn)
    {
        OpenSetInEditor(EditorDocument(), kBuiltInChordSet, kBuiltInChordSet);
        return;
    }
    char buffer[kChordSetNameChars + 1] = "*.CHD";
    // The filter is a list of zero-terminated strings ended by an empty one. The written \0 ends
    // the pattern and the literal's own terminator ends the list, so the last \0 must stay.
    static const char kFilter[] = " Chord definition file (*.chd)\0*.CHD\0";
    OPENFILENAMEA record;
    record.hwndOwner = dialog;
    record.lpstrFilter = kFilter;
    record.nFilterIndex = 1;
    record.lpstrFile = buffer;
    record.nMaxFile = static_cast<DWORD>(sizeof buffer);
    record.lpstrInitialDir = gChordPath;
    record.lpstrTitle = "Open Chord Definition File";
    record.lpstrDefExt = "CHD";
    record.Flags = OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;
    if (!User().AskOpenFileName(dialog, &record))
    {
        OpenSetInEditor(EditorDocument(), previous, previous);
        return;
    }
    // Guarantees a terminated name before the string functions below read the buffer.
    buffer[sizeof buffer - 1] = '\0';
    const std::string folder(win::PathFolder(buffer));
    // The chosen folder becomes the chord folder for later file dialogs and for the working file.
    // A name without a folder leaves it as it was.
    if (!folder.empty())
        ChordEditorDialogCopyText(gChordPath, sizeof gChordPath, folder.c_str());
    OpenSetInEditor(EditorDocument(), buffer, buffer);
}

void SaveAs(HWND dialog)
{
    char loaded[kChordSetNameChars + 1];
    ChordEditorDialogCopyText(loaded, sizeof loaded, gLoadedChordSetName);
    std::string folder(win::PathFolder(loaded));
    if (folder.empty())
        folder = gChordPath;
    // Puts a pattern in place of the loaded name while the save runs, with 1 as the last argument
    // where a plain save passes 0. If the save fails or is cancelled, the old name returns, so the
    // set still belongs to its file.
    ChordEditorDialogCopyText(gLoadedChordSetName, sizeof gLoadedChordSetName,
                              win::PathJoin(folder, "*.CHD").c_str());
    if (!SaveSetFromEditor(gChordEditor.view, dialog, 1))
        ChordEditorDialogCopyText(gLoadedChordSetName, sizeof gLoadedChordSetName, loaded);
    char title[kChordSetNameChars + 64];
    // Built after the save, so the title shows the new name on success and the old one otherwise,
    // without the folder.
    const std::string shown(win::PathFileName(gLoadedChordSetName));
    std::snprintf(title, sizeof title, User().Translate("Chord Symbol Editor - %s"), shown.c_str());
    SetWindowText(dialog, title);
}

// What leaving does after the questions; also when the dialog ended in
// another way, so that the document's set and undo step are never left
// open.
bool gEditorClosed = false;

void CloseEditor(bool offerUsage)
{
    ChordEditorState& e = gChordEditor;
    // Leave calls this first and RunChordEditor calls it again once the dialog is gone. The flag
    // lets the steps run once per opening, so the undo step is not ended twice.
    if (gEditorClosed)
        return;
    gEditorClosed = true;
    PlayChordNow(e.view, nullptr, 1);
    FreeChordDefinitionTables();
    DeleteSetupFile();
    ClearChordUndo();
    e.setChanged = 0;
    e.newSet = 0;
    // Asked only when the set was saved on the way out and the user left through Leave; a dialog
    // that ended in another way closes without questions.
    if (offerUsage && e.savedAtExit)
        RunChordFileUsageDialog(e.view);
    e.savedAtExit = 0;
    gChordEditorOpen = 0;
    // The editor used the same global tables as the score, so the document's own set has to be
    // loaded again after they were freed. The file name is read after the usage dialog, so the
    // name the document holds by then counts.
    if (ScoreDocument* document = EditorDocument())
        LoadChordDefinitionFile(document, document->chordFileName);
    // Closes the step that Init began, with the same three values.
    ScoreView::EndUndoStep(e.view, kChordEditorUndo[0], kChordEditorUndo[1], kChordEditorUndo[2]);
}

void Leave(HWND dialog)
{
    ChordEditorState& e = gChordEditor;
    // Cancel and a failed save both return early and keep the editor open with its changes. No
    // discards them, and savedAtExit is set only after a save that succeeded.
    if (IsChordSetModified())
    {
        char text[kChordSetNameChars + 128];
        std::snprintf(text, sizeof text, User().Translate("Do you want to save changes for\n\"%s\"?"),
                      gLoadedChordSetName);
        const int answer = User().Message(text, User().Translate("Save As"), MB_YESNOCANCEL | MB_ICONQUESTION);
        if (answer == IDCANCEL)
            return;
        if (answer == IDYES)
        {
            if (!SaveSetFromEditor(e.view, dialog, 0))
                return;
            e.savedAtExit = 1;
        }
        else
            e.savedAtExit = 0;
    }
    else
        e.savedAtExit = 0;
    // Runs before EndDialog, so the usage question appears while the editor window still exists.
    CloseEditor(true);
    EndDialog(dialog, 1);
}

void Command(HWND dialog, int id)
{
    // Menu choices, the popup's result and the grid's shortcut keys all end up here as WM_COMMAND,
    // so a new command needs its action in this one place.
    ChordEditorState& e = gChordEditor;
    switch (id)
    {
    case ID_CHORD_NEW_FROM_FILE:
        NewSet(dialog, true);
        break;
    case ID_CHORD_NEW_FROM_DEFAULT:
        NewSet(dialog, false);
        break;
    case ID_CHORD_OPEN_FILE:
        OpenSet(dialog, false);
        break;
    case ID_CHORD_OPEN_DEFAULT:
        OpenSet(dialog, true);
        break;
    case ID_FILE_SAVE:
        SaveSetFromEditor(e.view, dialog, 0);
        break;
    case ID_FILE_SAVE_AS:
        SaveAs(dialog);
        break;
    // Enter and Esc reach the dialog as IDOK and IDCANCEL. Both go through Leave, so neither can
    // skip the question about unsaved changes.
    case ID_APP_EXIT:
    case IDOK:
    case IDCANCEL:
        Leave(dialog);
        break;
    case ID_EDIT_UNDO:
        UndoChordEdit();
        break;
    case ID_EDIT_REDO:
        RedoChordEdit();
        break;
    case ID_EDIT_CUT:
    case ID_EDIT_COPY:
    case ID_EDIT_PASTE:
    case ID_EDIT_CLEAR:
        EditClipboardCommand(EditorDocument(), id, e.row, e.column);
        break;
    case ID_CHORD_EDIT:
        EditCommand(dialog);
        break;
    case ID_CHORD_DELETE_TYPE:
        DeleteChordType(dialog);
        break;
    case ID_CHORD_ADD_TYPE:
        AddChordType(e.view, dialog);
        break;
    case ID_CHORD_FONT:
        ChangeFont(dialog);
        break;
    case ID_CHORD_ATTRIBUTES:
        // The answer is not needed: on a cancel the dialog has already put the old header back,
        // and the grid is configured from whatever header is in force.
        RunChordAttributesDialog(e.view, dialog, 0);
        ConfigureGrid(dialog);
        break;
    default:
        break;
    }
}

// Cell events from the grid.
void GridEvent(HWND dialog, GridNotify& notify)
{
    ChordEditorState& e = gChordEditor;
    notify.result = 0;
    // Taken on every grid event, so a chord played below uses the sliders as they stand now.
    ReadPlaySettings(dialog);
    const bool control = (notify.modifiers & 2) != 0;
    if (notify.kind == kGridMayEdit)
    {
        // The selection moves before any action, so that the popup and the commands work on the
        // clicked cell. Both the old and the new cell are repainted, because DrawCell picks the
        // colour by comparing with this selection.
        if (e.row != notify.row || e.column != notify.column)
        {
            RepaintChordCell(e.row, e.column);
            e.row = notify.row;
            e.column = notify.column;
            RepaintChordCell(e.row, e.column);
        }
        // A click on a root label has column -1. It moves the selection but starts nothing, and
        // the same goes for the blank column of an empty set.
        if (notify.column < 0 || notify.column >= gChordSetHeader.typeCount)
            return;
        // For this event the key field carries the mouse message. The double click posts its
        // command, so that the edit dialog opens after the grid has finished with the click.
        if (notify.key == static_cast<std::int32_t>(WM_RBUTTONDOWN))
            ShowPopup(dialog);
        else if (notify.key == static_cast<std::int32_t>(WM_LBUTTONDBLCLK))
            PostMessage(dialog, WM_COMMAND, ID_CHORD_EDIT, 0);
        else if (notify.key == static_cast<std::int32_t>(WM_LBUTTONDOWN) && control && notify.row >= 0)
        {
            // Control and a click play the chord. Headings are excluded because the row indexes
            // the root labels, and -1 would read before the table.
            ChordSymbolObject symbol;
            BuildCellChordSymbol(kChordRowLabels[notify.row], notify.column, &symbol);
            SelectChordDiagram(&symbol, EditorDocument());
            PlayChordNow(e.view, &symbol, 0);
        }
        return;
    }
    if (notify.kind != kGridKey)
        return;
    int command = 0;
    // Space is tested before Control, so it edits with or without that key. The other letters
    // count only together with Control, and a command of 0 means the key has no meaning here.
    if (notify.key == VK_SPACE)
        command = ID_CHORD_EDIT;
    else if (control)
        switch (notify.key)
        {
        case 'C':
            command = ID_EDIT_COPY;
            break;
        case 'V':
            command = ID_EDIT_PASTE;
            break;
        case 'X':
            command = ID_EDIT_CUT;
            break;
        case 'Y':
            command = ID_EDIT_REDO;
            break;
        case 'Z':
            command = ID_EDIT_UNDO;
            break;
        case 'S':
            command = ID_FILE_SAVE;
            break;
        default:
            break;
        }
    if (command)
        PostMessage(dialog, WM_COMMAND, static_cast<WPARAM>(command), 0);
}

// Delete on the grid clears the cell; Esc leaves as Cancel does.
LRESULT GridKeysProc(HWND grid, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Caught before the grid's own procedure, and the 0 keeps the grid from acting on these keys
    // too. The posted commands then take the same path as the menu's.
    if (msg == WM_KEYDOWN && (wParam == VK_DELETE || wParam == VK_ESCAPE))
    {
        PostMessage(GetParent(grid), WM_COMMAND, wParam == VK_DELETE ? ID_EDIT_CLEAR : IDCANCEL, 0);
        return 0;
    }
    return CallWindowProc(gGridProc, grid, msg, wParam, lParam);
}

void PlaceControls(HWND dialog)
{
    RECT client{};
    GetClientRect(dialog, &client);
    const HWND grid = GetDlgItem(dialog, kGrid);
    if (!grid)
        return;
    // Keeps the margins measured in Init and gives the grid the rest. With margins of 10, 40, 10
    // and 50, a client area of 600 by 400 leaves 580 by 310. A window too small for the margins
    // gives a size of 1 instead of a negative one.
    MoveWindow(grid, gGridMargins.left, gGridMargins.top,
               std::max<int>(1, client.right - gGridMargins.left - gGridMargins.right),
               std::max<int>(1, client.bottom - gGridMargins.top - gGridMargins.bottom), TRUE);
    SendMessage(grid, GM_REFRESH, 0, 0);
}

bool Init(HWND dialog)
{
    ChordEditorState& e = gChordEditor;
    ApplyFlatButtons(dialog);
    gChordEditorOpen = 1;
    HideHelpButtonIfNoHelp(dialog, nullptr);
    const HWND grid = GetDlgItem(dialog, kGrid);
    if (!grid)
        return false;
    // Measured before the menu is attached, since that takes height from the client area. The
    // resizing further down can already send WM_SIZE, and PlaceControls then needs these margins.
    RECT client{};
    RECT box{};
    GetClientRect(dialog, &client);
    GetWindowRect(grid, &box);
    // A RECT is two points in a row, so its corners can be converted one at a time, from left and
    // top and then from right and bottom.
    ScreenToClient(dialog, reinterpret_cast<POINT*>(&box.left));
    ScreenToClient(dialog, reinterpret_cast<POINT*>(&box.right));
    gGridMargins = RECT{box.left, box.top, client.right - box.right, client.bottom - box.bottom};
    if (HMENU menu = LoadTranslatedMenu(gResourceModule, "CHORDMAINT"))
    {
        // The menu bar takes its room from the window, not from the controls.
        RECT before{};
        GetClientRect(dialog, &before);
        SetMenu(dialog, menu);
        RECT after{};
        GetClientRect(dialog, &after);
        RECT frame{};
        GetWindowRect(dialog, &frame);
        // The window grows by the height the menu took: a client height that falls from 400 to 380
        // adds 20. Measuring it also covers a bar that wraps onto a second line.
        const int grow = static_cast<int>(before.bottom - after.bottom);
        if (grow > 0)
            SetWindowPos(dialog, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top + grow,
                         SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    e.dialog = dialog;
    // When no current dialog view is found, the view stored by RunChordEditor stays in use.
    if (ScoreView* shown = CurrentDialogView())
        e.view = shown;
    e.setChanged = 0;
    e.savedAtExit = 0;
    e.newSet = 0;
    e.row = 0;
    e.column = 0;
    ClearChordUndo();
    ScoreDocument* document = EditorDocument();
    ChordEditorDialogCopyText(gPreviousSet, sizeof gPreviousSet, gLoadedChordSetName);
    gGridProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtr(grid, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(GridKeysProc)));
    e.grid = grid;
    // Without a document the built-in set is shown. The grid handle is stored before this call,
    // and ConfigureGrid follows it because the columns come from the newly loaded header.
    OpenSetInEditor(document, document ? document->chordFileName : kBuiltInChordSet,
                    document ? document->chordFileName : kBuiltInChordSet);
    ConfigureGrid(dialog);
    // The range has to be set before the position, since a trackbar clamps the position to its
    // range. With the default range of 0 to 100, a volume of 110 would become 100.
    SendDlgItemMessage(dialog, kVolume, TBM_SETRANGE, TRUE, MAKELONG(0, 127));
    SendDlgItemMessage(dialog, kVolume, TBM_SETPOS, TRUE, e.playVolume);
    SendDlgItemMessage(dialog, kSpeed, TBM_SETRANGE, TRUE, MAKELONG(kMinPlaySpeed, kMaxPlaySpeed));
    SendDlgItemMessage(dialog, kSpeed, TBM_SETPOS, TRUE, e.playSpeed);
    ScoreView::BeginUndoStep(e.view, kChordEditorUndo[0], kChordEditorUndo[1], kChordEditorUndo[2]);
    // From here on there is an undo step to end and a set to put back. When Init fails earlier the
    // flag is still true, and CloseEditor does nothing.
    gEditorClosed = false;
    SetFocus(grid);
    return true;
}

INT_PTR EditorDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg)
    {
    case WM_INITDIALOG:
        if (!Init(dialog))
        {
            gChordEditorOpen = 0;
            EndDialog(dialog, 2);
        }
        // FALSE tells the dialog manager to leave the focus alone, as Init has already given it to
        // the grid.
        return FALSE;
    case WM_DRAWITEM:
    {
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        if (!item)
            return FALSE;
        if (item->CtlID == static_cast<UINT>(kGrid))
        {
            DrawCell(item);
            return TRUE;
        }
        return DrawHelpButton(item);
    }
    case WM_NOTIFY:
    {
        const auto* header = reinterpret_cast<const GridNotifyHeader*>(lParam);
        // Notifications from other controls are turned away before the record is used, because
        // their data has a different layout behind the common header.
        if (!header || header->header.idFrom != static_cast<UINT_PTR>(kGrid) || !header->notify)
            return FALSE;
        // Passed by reference, so the result that GridEvent stores lands in the record the grid
        // supplied.
        GridEvent(dialog, *header->notify);
        return TRUE;
    }
    case WM_INITMENUPOPUP:
        PrepareMenu(reinterpret_cast<HMENU>(wParam));
        return TRUE;
    case WM_HSCROLL:
        ReadPlaySettings(dialog);
        return TRUE;
    case WM_SIZE:
    case WM_EXITSIZEMOVE:
        PlaceControls(dialog);
        return TRUE;
    case WM_HELP:
        return HelpForControl(dialog, IDD_CHORD_SYMBOL_SELECTION, reinterpret_cast<const HELPINFO*>(lParam));
    case WM_COMMAND:
        Command(dialog, LOWORD(wParam));
        return TRUE;
    case WM_DESTROY:
        // Sound is dealt with and the grid's procedure restored while the child window still
        // exists. The view is kept, because RunChordEditor's CloseEditor still needs it after the
        // window is gone.
        PlayChordNow(gChordEditor.view, nullptr, 1);
        if (gGridProc)
            SetWindowLongPtr(GetDlgItem(dialog, kGrid), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(gGridProc));
        gGridProc = nullptr;
        gChordEditor.dialog = nullptr;
        gChordEditor.grid = nullptr;
        return FALSE;
    default:
        return FALSE;
    }
}

// ---- the chord type name (741) ----

struct TypeNameRun
{
    // The caller's buffer, holding the initial text on entry and the accepted name after OK. The
    // struct lives on the stack of RunChordTypeNameDialog, which is enough because the dialog is
    // modal.
    char* name;
    std::size_t size;
    int rename;
};

INT_PTR TypeNameDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Null until WM_INITDIALOG has stored the pointer, so messages that arrive earlier must not
    // use it.
    auto* run = reinterpret_cast<TypeNameRun*>(GetWindowLongPtr(dialog, DWLP_USER));
    switch (msg)
    {
    case WM_INITDIALOG:
    {
        run = reinterpret_cast<TypeNameRun*>(lParam);
        SetWindowLongPtr(dialog, DWLP_USER, lParam);
        ApplyFlatButtons(dialog);
        HideHelpButtonIfNoHelp(dialog, nullptr);
        SetDlgItemText(dialog, IDC_CHORD_TYPE_NAME_EDIT3789, run->name);
        SetDlgItemText(dialog, IDC_CHORD_TYPE_NAME_NEW_CHORD_TYPE,
                       User().Translate(run->rename ? "Change chord type to:" : "New chord type:"));
        // Copying from a column makes sense for a new type only, and only when a column is on the
        // clipboard. OK reads the box under the same condition; otherwise the earlier choice is
        // left alone.
        const bool offer = !run->rename && gChordEditor.clipboardKind == kChordClipColumn;
        ShowWindow(GetDlgItem(dialog, IDC_CHORD_TYPE_NAME_INITIALIZE_WITH_COPIED_CHORD), offer ? SW_SHOW : SW_HIDE);
        CheckDlgButton(dialog, IDC_CHORD_TYPE_NAME_INITIALIZE_WITH_COPIED_CHORD,
                       gChordEditor.initFromCopiedColumn ? BST_CHECKED : BST_UNCHECKED);
        return TRUE;
    }
    case WM_DRAWITEM:
        return DrawHelpButton(reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
    case WM_HELP:
        return HelpForControl(dialog, IDD_CHORD_TYPE_NAME, reinterpret_cast<const HELPINFO*>(lParam));
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK && run)
        {
            char typed[31] = {};
            GetDlgItemText(dialog, IDC_CHORD_TYPE_NAME_EDIT3789, typed, sizeof typed);
            char name[kChordTypeNameChars + 1];
            // Cleaned before the search, so the duplicate check compares the name in the form in
            // which it would be stored.
            CleanChordTypeName(typed, name, sizeof name);
            if (!run->rename && gChordEditor.clipboardKind == kChordClipColumn)
                gChordEditor.initFromCopiedColumn =
                    IsDlgButtonChecked(dialog, IDC_CHORD_TYPE_NAME_INITIALIZE_WITH_COPIED_CHORD) == BST_CHECKED;
            if (FindChordTypeByName(name, 1) >= 0)
            {
                char text[128];
                std::snprintf(text, sizeof text, User().Translate(kTypeExists), name);
                User().Message(text, User().Translate("Change Chord Type"), MB_OK | MB_ICONEXCLAMATION);
                SetFocus(GetDlgItem(dialog, IDC_CHORD_TYPE_NAME_EDIT3789));
                // Returns without EndDialog, so the dialog stays open with the typed text for
                // another try.
                return TRUE;
            }
            // The caller's buffer is written here and nowhere else, so a cancel leaves it
            // untouched.
            ChordEditorDialogCopyText(run->name, run->size, name);
            EndDialog(dialog, IDOK);
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL)
        {
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        return FALSE;
    default:
        return FALSE;
    }
}

// ---- the set's attributes (739) ----

struct AttributesRun
{
    ScoreView* view;
    int newSet;
    // The whole header as it was on opening, which Cancel puts back.
    ChordSetHeader kept;
};

// The position in this table is the string's index in stringNames, so the order of the controls
// matters.
constexpr int kStringNameEdits[kMaxChordStrings] = {
    IDC_CHORD_FILE_ATTRIBUTES_STRING_NAMES, IDC_CHORD_FILE_ATTRIBUTES_EDIT3267, IDC_CHORD_FILE_ATTRIBUTES_EDIT3268,
    IDC_CHORD_FILE_ATTRIBUTES_EDIT3269,     IDC_CHORD_FILE_ATTRIBUTES_EDIT3270, IDC_CHORD_FILE_ATTRIBUTES_EDIT3271};

void ShowChordFont(HWND dialog)
{
    const FontChoice& font = gChordSetHeader.chordFont;
    char size[32];
    // The height may be stored as negative, so its sign is dropped before the division by 128:
    // both -1344 and 1344 show as 10.50.
    const int height = font.logfont.lfHeight < 0 ? -font.logfont.lfHeight : font.logfont.lfHeight;
    std::snprintf(size, sizeof size, "%.2f", height / 128.0);
    SetDlgItemText(dialog, IDC_CHORD_FILE_ATTRIBUTES_SIZE, size);
    User().FontCharsetLabel(dialog, IDC_CHORD_FILE_ATTRIBUTES_TEXT1709, font.logfont.lfCharSet,
                            font.logfont.lfFaceName);
}

int ReadNumber(HWND dialog, int id, int low, int high, int fallback)
{
    // An empty or non-numeric field leaves ok false and gives the fallback, which callers set to
    // the current value. A number outside the range is pulled to the nearest limit: with 2 to 20,
    // an entry of 25 becomes 20.
    BOOL ok = FALSE;
    const int value = static_cast<int>(GetDlgItemInt(dialog, id, &ok, FALSE));
    return ok ? std::clamp(value, low, high) : fallback;
}

INT_PTR AttributesDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto* run = reinterpret_cast<AttributesRun*>(GetWindowLongPtr(dialog, DWLP_USER));
    ChordSetHeader& h = gChordSetHeader;
    switch (msg)
    {
    case WM_INITDIALOG:
    {
        run = reinterpret_cast<AttributesRun*>(lParam);
        SetWindowLongPtr(dialog, DWLP_USER, lParam);
        ApplyFlatButtons(dialog);
        HideHelpButtonIfNoHelp(dialog, nullptr);
        // Copied before the font is filled in below, so that a cancel undoes that change to the
        // header as well.
        run->kept = h;
        char title[kChordSetNameChars + 64];
        const std::string shown(win::PathFileName(gLoadedChordSetName));
        std::snprintf(title, sizeof title, User().Translate("Chord Definition File Attributes - %s"), shown.c_str());
        SetWindowText(dialog, title);
        // A new set takes its header from a model, so the font's table, slot and style are looked
        // up again in this document.
        if (run->newSet && run->view && run->view->document)
            FillFontChoice(run->view->document, h.chordFont.table, h.chordFont.slot, h.chordFont.styleFlags,
                           &h.chordFont);
        // The number of strings can be chosen only while a set is being made. OK repeats this test
        // before it stores the count.
        EnableWindow(GetDlgItem(dialog, IDC_CHORD_FILE_ATTRIBUTES_STRINGS), run->newSet ? TRUE : FALSE);
        EnableWindow(GetDlgItem(dialog, IDC_CHORD_FILE_ATTRIBUTES_STRINGS_SPIN), run->newSet ? TRUE : FALSE);
        // These limits hold for the arrows. A typed number can exceed them, so ReadNumber applies
        // the same range again on OK.
        SendDlgItemMessage(dialog, IDC_CHORD_FILE_ATTRIBUTES_FRAME_HEIGHT_SPIN, UDM_SETRANGE32, 2, 20);
        SendDlgItemMessage(dialog, IDC_CHORD_FILE_ATTRIBUTES_STRINGS_SPIN, UDM_SETRANGE32, kMinChordStrings,
                           kMaxChordStrings);
        SendDlgItemMessage(dialog, IDC_CHORD_FILE_ATTRIBUTES_FRETS_SPIN, UDM_SETRANGE32, kMinChordFrets,
                           kMaxChordFrets);
        SetDlgItemInt(dialog, IDC_CHORD_FILE_ATTRIBUTES_FRAME_HEIGHT, static_cast<UINT>(h.frameHeight), FALSE);
        SetDlgItemInt(dialog, IDC_CHORD_FILE_ATTRIBUTES_STRINGS, h.stringCount, FALSE);
        SetDlgItemInt(dialog, IDC_CHORD_FILE_ATTRIBUTES_FRETS, h.fretCount, FALSE);
        for (int s = 0; s < kMaxChordStrings; ++s)
        {
            SendDlgItemMessage(dialog, kStringNameEdits[s], EM_LIMITTEXT, 2, 0);
            SetDlgItemText(dialog, kStringNameEdits[s], h.stringNames[s]);
        }
        CheckDlgButton(dialog, IDC_CHORD_FILE_ATTRIBUTES_FRET_NUMBERS_ON_LEFT, h.fretNumbersOnLeft ? 1 : 0);
        CheckDlgButton(dialog, IDC_CHORD_FILE_ATTRIBUTES_SHOW_STRING_NAMES, h.showStringNames ? 1 : 0);
        CheckDlgButton(dialog, IDC_CHORD_FILE_ATTRIBUTES_SHOW_FINGERING, h.showFingering ? 1 : 0);
        ShowChordFont(dialog);
        return TRUE;
    }
    case WM_DRAWITEM:
        return DrawHelpButton(reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
    case WM_HELP:
        return HelpForControl(dialog, IDD_CHORD_FILE_ATTRIBUTES, reinterpret_cast<const HELPINFO*>(lParam));
    case WM_COMMAND:
        switch (LOWORD(wParam))
        {
        // The check boxes and the font act on the global header at once, while the numbers and
        // string names wait for OK. That is why Cancel needs the kept copy.
        case IDC_CHORD_FILE_ATTRIBUTES_FRET_NUMBERS_ON_LEFT:
            h.fretNumbersOnLeft = IsDlgButtonChecked(dialog, LOWORD(wParam)) == BST_CHECKED;
            return TRUE;
        case IDC_CHORD_FILE_ATTRIBUTES_SHOW_STRING_NAMES:
            h.showStringNames = IsDlgButtonChecked(dialog, LOWORD(wParam)) == BST_CHECKED;
            return TRUE;
        case IDC_CHORD_FILE_ATTRIBUTES_SHOW_FINGERING:
            h.showFingering = IsDlgButtonChecked(dialog, LOWORD(wParam)) == BST_CHECKED;
            return TRUE;
        case IDC_CHORD_FILE_ATTRIBUTES_SELECT_FONT:
            if (run)
            {
                FontChoice choice = h.chordFont;
                const FontChoice old = choice;
                const int answer = RunSelectFontDialog(run->view, &choice);
                // Makes this dialog active again whatever the answer. The editor's grid does not
                // take the focus, because the owner here is the attributes dialog.
                ReturnTo(dialog);
                if (answer == kFontDialogOk)
                {
                    if (run->view && run->view->document)
                        ReplaceDocumentFont(run->view->document, &old, &choice);
                    h.chordFont = choice;
                    ShowChordFont(dialog);
                }
            }
            return TRUE;
        case IDOK:
            for (int s = 0; s < kMaxChordStrings; ++s)
                GetDlgItemText(dialog, kStringNameEdits[s], h.stringNames[s], sizeof h.stringNames[s]);
            h.frameHeight = static_cast<std::int16_t>(
                ReadNumber(dialog, IDC_CHORD_FILE_ATTRIBUTES_FRAME_HEIGHT, 2, 20, h.frameHeight));
            if (run && run->newSet)
                h.stringCount = static_cast<std::uint8_t>(ReadNumber(
                    dialog, IDC_CHORD_FILE_ATTRIBUTES_STRINGS, kMinChordStrings, kMaxChordStrings, h.stringCount));
            h.fretCount = static_cast<std::uint8_t>(
                ReadNumber(dialog, IDC_CHORD_FILE_ATTRIBUTES_FRETS, kMinChordFrets, kMaxChordFrets, h.fretCount));
            EndDialog(dialog, IDOK);
            return TRUE;
        case IDCANCEL:
            if (run)
                h = run->kept;
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        default:
            return FALSE;
        }
    default:
        return FALSE;
    }
}

} // namespace

int RunChordTypeNameDialog(HWND owner, char* name, std::size_t size, int rename)
{
    // Without a buffer there is nowhere to put a name, so this counts as a cancel.
    if (!name || size == 0)
        return IDCANCEL;
    TypeNameRun run{name, size, rename};
    // No view to give the focus back to: the editor takes it again.
    const int result = static_cast<int>(
        RunModalDialogParam(nullptr, owner, IDD_CHORD_TYPE_NAME, TypeNameDlgProc, reinterpret_cast<LPARAM>(&run)));
    ReturnTo(owner);
    return result;
}

int RunChordAttributesDialog(ScoreView* view, HWND owner, int newSet)
{
    AttributesRun run{view, newSet, ChordSetHeader{}};
    // The view is passed only when there is no owner window. With an owner, ReturnTo gives the
    // focus back to it afterwards.
    const int result = static_cast<int>(RunModalDialogParam(owner ? nullptr : view, owner, IDD_CHORD_FILE_ATTRIBUTES,
                                                            AttributesDlgProc, reinterpret_cast<LPARAM>(&run)));
    ReturnTo(owner);
    return result;
}

int RunChordEditor(ScoreView* view)
{
    if (!view || !view->document)
        return 0;
    // The dialog's template contains the grid, so its window class has to be registered before the
    // dialog is created.
    RegisterGridClass();
    gChordEditor.view = view;
    // Counts as closed until Init has finished, so a dialog that could not be created or set up
    // leaves nothing for CloseEditor to undo.
    gEditorClosed = true;
    const int result = static_cast<int>(RunModalDialog(view, nullptr, IDD_CHORD_SYMBOL_SELECTION, EditorDlgProc));
    // Has no effect after a normal leave. If the dialog ended in another way, it frees the set,
    // reloads the document's own and ends the undo step, without the usage question.
    CloseEditor(false);
    gChordEditorOpen = 0;
    gChordEditor.dialog = nullptr;
    gChordEditor.grid = nullptr;
    return result;
}
