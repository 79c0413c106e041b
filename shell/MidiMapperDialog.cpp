/*
 * Runs the modal editor for one MIDI map shown in a grid, along with its column-settings and
 * new-map dialogs. A MapEditor per window holds the rows, widths and change count; the kind and
 * name of the map to open travel in through gMapEditKind and gMapEditName, and the name of the
 * edited map comes back the same way. Grid notifications pass through GridNotice, which checks and
 * stores typed text or posts a message for actions that open further windows. New and Open do not
 * reload in place: they set those globals and end the dialog with -1, and the calling loop runs it
 * again. Nested maps open the same dialog on top of the current one, so each caller must read the
 * globals right after its run returns.
 */
#include "shell/MidiMapperDialog.h"

#include "midi/MidiPlayer.h"
#include "resources/resource.h"
#include "model/UserServices.h"
#include "shell/DialogRunners.h"
#include "shell/DialogUtilities.h"
#include "shell/FrameWindow.h"
#include "shell/GridControl.h"
#include "shell/Help.h"
#include "shell/MidiPortDialogs.h"
#include "shell/SystemError.h"
#include "shell/Translation.h"
#include "shell/UserInterfaceServices.h"
#include "view/NewScoreView.h"
#include "view/ScoreWindow.h"
#include "win/commdlg.h"
#include "win/controls.h"
#include "win/files.h"
#include "win/fonts.h"
#include "win/gdi.h"
#include "win/menu.h"
#include "win/messages.h"
#include "win/msgbox.h"
#include "win/window.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <strings.h>

// Device names that a device cell steps through, shared by nested editors. A route map refills it
// when it opens; other kinds fill it only when it is empty.
std::vector<std::string> gMapDevices;

namespace
{
using namespace win;

constexpr int kGrid = IDC_MIDI_MAPPER_VLSPREADSHEET3869;
constexpr int kStatus = IDC_MIDI_MAPPER_TEXT3901;
constexpr int kHelpDialogId = 748;
constexpr int kShownName = 40;
constexpr int kFirstColumnBox = IDC_MIDI_MAP_COLUMNS_DEVICE; // 3854, one per column
constexpr int kPatchDescriptionCombo = IDC_MIDI_MAP_COLUMNS_PATCH_DESCRIPTIONS;
constexpr int kKeyDescriptionCombo = IDC_MIDI_MAP_COLUMNS_KEY_DESCRIPTIONS;
constexpr COLORREF kTypedAndChoiceColour = RGB(0, 255, 255);
constexpr COLORREF kChoiceColour = RGB(255, 0, 255);
constexpr int kWidthPadding = 8;
// First row and column a key map is scrolled to when it opens.
constexpr int kKeyMapFirstRow = 35;
constexpr int kKeyMapFirstColumn = 5;
constexpr int kPlainLine = 1;
constexpr int kMarkLine = 3;
constexpr std::uint32_t kMapGridFlags = kGridVerticalLines | kGridHorizontalLines | kGridClosingLines |
                                        kGridVerticalBarWhenNeeded | kGridHorizontalBarWhenNeeded;
constexpr const char kNoneDevice[] = "[None]";
constexpr const char kSaveCaption[] = "MIDI Map Setup";
constexpr const char kWriteFailed[] = "The MIDI map file %s could not be written.";
constexpr const char kKeepChangesQuestion[] = "File %s has been modified.\nDo you want to keep changes?";

// Posted to act on a click after the grid's notification has returned:
// wParam the click's serial, lParam row (high) and column (low).
constexpr UINT WM_MAP_CHOICE = WM_APP + 41;
constexpr UINT WM_MAP_NESTED = WM_APP + 42;
constexpr UINT WM_MAP_NEXT_ROW = WM_APP + 43;
// Opens the cell's editor from the grid's keyboard; wParam 1 (Enter) also
// changes the device of a device cell.
constexpr UINT WM_MAP_EDIT_CELL = WM_APP + 44;

// Set when an editor ends to be opened again on the map in the globals.
bool gMapReopen = false;

// A translated format is used only when it still takes exactly one text.
std::string ExpectOneString(const char* translated, const char* original)
{
    // Counts the %s in the format and skips %% as a literal. Any other conversion, even %5s,
    // rejects the translation, because snprintf would then read arguments that are not passed. "%s
    // is 100%% done" counts 1 and is used; a null or empty translation counts 0 and gives the
    // original.
    int count = 0;
    for (const char* p = translated; p && *p; ++p)
        if (*p == '%')
        {
            if (p[1] == 's')
                ++count;
            else if (p[1] == '%')
                ++p;
            else
                return original;
        }
    return count == 1 ? translated : original;
}

MapEditor* EditorOf(HWND dialog)
{
    // The editor stores its own address in self, so a pointer that does not match is treated as no
    // editor. The result is null before WM_INITDIALOG has stored the pointer and after WM_DESTROY
    // has cleared it, which is why callers test it.
    auto* editor = reinterpret_cast<MapEditor*>(GetWindowLongPtr(dialog, DWLP_USER));
    return editor && editor->self == editor ? editor : nullptr;
}

void CopyName(char* out, std::size_t size, const char* text)
{
    // Truncates to size and always terminates; a null text gives an empty name.
    std::snprintf(out, size, "%s", text ? text : "");
}

void SetStatus(HWND dialog, const char* text)
{
    SetDlgItemText(dialog, kStatus, text ? text : "");
}

void ShowTitle(HWND dialog, const MapEditor& e)
{
    char shown[kShownName + 8] = {};
    ShortenPath(e.fileName, shown, sizeof shown, kShownName);
    char title[kMapEditNameSize + 64];
    std::snprintf(title, sizeof title, "MIDI %s - %s", kMapKinds[e.kind].title, shown);
    SetWindowText(dialog, title);
}

void UpdateSaveItem(const MapEditor& e)
{
    if (e.menu)
        EnableMenuItem(e.menu, ID_FILE_SAVE, MF_BYCOMMAND | (e.modified ? MF_ENABLED : MF_GRAYED));
}

// The widest line of a two-line header in the grid font.
int TextWidth(HDC dc, const std::string& text)
{
    // Measures line by line, because GetTextExtentPoint32 takes no account of line breaks. For
    // "ab\ncde" the passes cover 0-2 and 3-6, then from becomes 7 and the loop ends. An empty text
    // makes one pass of width 0.
    int widest = 0;
    std::size_t from = 0;
    while (from <= text.size())
    {
        std::size_t end = text.find('\n', from);
        if (end == std::string::npos)
            end = text.size();
        SIZE size{};
        GetTextExtentPoint32(dc, text.c_str() + from, static_cast<int>(end - from), &size);
        widest = std::max<int>(widest, size.cx);
        from = end + 1;
    }
    return widest;
}

// Holds the grid's device context with the editor's font selected for as long as the object lives,
// so that measured widths match what DrawCell draws.
struct GridDC
{
    explicit GridDC(const MapEditor& e) : grid(e.grid), dc(GetDC(e.grid))
    {
        if (dc && e.font)
            old = SelectObject(dc, e.font);
    }
    ~GridDC()
    {
        // The earlier font goes back before the context is released, so the editor's font is not
        // left selected and can be deleted later.
        if (old)
            SelectObject(dc, old);
        if (dc)
            ReleaseDC(grid, dc);
    }
    HWND grid;
    HDC dc;
    HGDIOBJ old = nullptr;
};

int AverageCharWidth(HDC dc)
{
    TEXTMETRICA tm{};
    // Falls back to 7 pixels when there is no context or no metrics, so widths derived from it are
    // never zero.
    return dc && GetTextMetrics(dc, &tm) && tm.tmAveCharWidth > 0 ? tm.tmAveCharWidth : 7;
}

void MeasureHeaders(MapEditor& e)
{
    // Must run after the font is created and before ComputeWidths and DrawCell, which both compare
    // against these numbers. The header texts are constant, so one measurement per editor is
    // enough.
    GridDC g(e);
    for (int c = 0; c < kMapColumns; ++c)
    {
        e.longWidths[c] = static_cast<std::uint16_t>(TextWidth(g.dc, kMapLongHeaders[c]));
        e.shortWidths[c] = static_cast<std::uint16_t>(TextWidth(g.dc, kMapShortHeaders[c]));
    }
}

void ComputeWidths(MapEditor& e)
{
    // A hidden column gets width 0. A visible one fits its long header and its widest cell plus
    // padding, but is never narrower than three average characters: with an average of 7 and a
    // widest text of 50 the width is 58, and with a widest text of 10 it is 21, not 18. Every row
    // is measured, so the cost grows with the map.
    GridDC g(e);
    const int minimum = 3 * AverageCharWidth(g.dc);
    for (int c = 0; c < kMapColumns; ++c)
    {
        if (!e.visible[c])
        {
            e.widths[c] = 0;
            continue;
        }
        int widest = e.longWidths[c];
        for (int r = 0; r < e.RowCount(); ++r)
        {
            const std::string text = MapCellText(e, r, c);
            if (!text.empty())
                widest = std::max(widest, TextWidth(g.dc, text));
        }
        e.widths[c] = static_cast<std::uint16_t>(std::max(widest + kWidthPadding, minimum));
    }
}

void SendWidths(const MapEditor& e)
{
    for (int c = 0; c < kMapColumns; ++c)
        SendMessage(e.grid, GM_SETCOLUMNWIDTH, static_cast<WPARAM>(c), e.widths[c]);
}

void MarkColumns(MapEditor& e)
{
    // Marks the first visible column from 7 upwards with a heavier line kind; 7 itself stands in
    // when none of them is visible.
    int first = 7;
    for (int c = 7; c < kMapColumns; ++c)
        if (e.visible[c])
        {
            first = c;
            break;
        }
    // The old column is reset before the new one is marked. When both are the same column, the
    // reverse order would wipe out the mark just set.
    e.marked[1] = e.marked[0];
    e.marked[0] = first;
    SendMessage(e.grid, GM_SETLINEKIND, static_cast<WPARAM>(e.marked[1]), kPlainLine);
    SendMessage(e.grid, GM_SETLINEKIND, static_cast<WPARAM>(e.marked[0]), kMarkLine);
}

void ConfigureGrid(MapEditor& e)
{
    // Row height is the font height plus 4, and the header holds two text lines plus 6: a font 12
    // high gives rows of 16 and a header of 30. The fallback of 16 gives the same sizes when no
    // metrics are available.
    int rowHeight = 16;
    {
        GridDC g(e);
        TEXTMETRICA tm{};
        if (g.dc && GetTextMetrics(g.dc, &tm))
            rowHeight = tm.tmHeight + 4;
    }
    GridConfig config;
    config.flags = kMapGridFlags;
    // The grid is given at least one row, even when the map is empty.
    config.rows = std::max(1, e.RowCount());
    config.columns = kMapColumns;
    config.headerWidth = 0;
    config.headerHeight = 2 * (rowHeight - 4) + 6;
    // Only a starting width; SendWidths replaces it for each column straight after in InitMapper.
    config.columnWidth = 40;
    config.rowHeight = rowHeight;
    SendMessage(e.grid, GM_CONFIGURE, 0, reinterpret_cast<LPARAM>(&config));
    const MapKind& k = kMapKinds[e.kind];
    for (int c = 0; c < kMapColumns; ++c)
    {
        // The colour tells the user what a column accepts: one colour for typing and choosing, one
        // for choosing only, and the button face for columns that take neither. Columns that only
        // take typing keep 0.
        COLORREF colour = 0;
        if (k.typed[c] && k.choice[c])
            colour = kTypedAndChoiceColour;
        else if (k.choice[c])
            colour = kChoiceColour;
        else if (!k.typed[c])
            colour = GetSysColor(COLOR_BTNFACE);
        SendMessage(e.grid, GM_SETCOLUMNCOLOUR, static_cast<WPARAM>(c), static_cast<LPARAM>(colour));
    }
}

// Widths, marks and a full repaint after the rows or columns changed.
void RefreshGrid(MapEditor& e)
{
    // Call this after visibility or descriptions change, since the widths depend on both. The grid
    // keeps its own copy of the settings, so it has to be sent the new widths before the repaint.
    ComputeWidths(e);
    SendWidths(e);
    SendMessage(e.grid, GM_REFRESH, 0, 0);
}

void FillDeviceList()
{
    gMapDevices.clear();
    // Stops at the smaller of the reported count and the table size, so a larger count cannot run
    // past the array.
    for (int d = 0; d < gPlayer.outDeviceCount && d < kMaxMidiOutDevices; ++d)
    {
        const char* name = gPlayer.outDevices[d].caps.szPname;
        // Skips devices whose name is empty or starts with a blank or control character. The
        // unsigned cast keeps accented first letters, which would be negative as plain char.
        // strnlen bounds the copy in case the name fills its field without a terminator.
        if (static_cast<unsigned char>(name[0]) > ' ')
            gMapDevices.emplace_back(name, strnlen(name, sizeof gPlayer.outDevices[d].caps.szPname));
    }
}

// Declared here because InitMapper hands it to LoadMapForEditing, which can call it back to ask
// how a new map is to be filled.
bool AskMapInit(int kind, MapInitChoice* choice);

// The open-file dialog for a map of the kind; true when a file was chosen.
bool ChooseMapFile(HWND owner, int kind, bool save, char* file, std::size_t size)
{
    const MapKind& k = kMapKinds[kind];
    char title[64];
    std::snprintf(title, sizeof title, save ? "Save %s File" : "Open %s File", k.title);
    // The dialog expects pairs of label and pattern, each ended by a zero, with one more zero at
    // the end. The zeroed buffer supplies the separators: a label 14 characters long occupies
    // 0-13, its zero is at 14 and the pattern starts at 15. The size passed for the pattern leaves
    // one byte over for the closing zero.
    char filter[96] = {};
    const int label = std::snprintf(filter, sizeof filter, " %s (*.%s)", k.title, k.extension + 1);
    std::snprintf(filter + label + 1, sizeof filter - static_cast<std::size_t>(label) - 2, "*.%s", k.extension + 1);
    OPENFILENAMEA ofn;
    ofn.hwndOwner = owner;
    ofn.lpstrFilter = filter;
    ofn.lpstrFile = file;
    ofn.nMaxFile = static_cast<DWORD>(size);
    ofn.lpstrInitialDir = gMidiMapPath;
    ofn.lpstrTitle = title;
    // k.extension begins with a dot, while lpstrDefExt wants the extension without one, hence the
    // + 1.
    ofn.lpstrDefExt = k.extension + 1;
    if (save)
    {
        ofn.Flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST;
        return GetSaveFileNameModal(owner, &ofn) != 0;
    }
    ofn.Flags = OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;
    return GetOpenFileNameModal(owner, &ofn) != 0;
}

bool IsNumberText(const std::string& text)
{
    // Looks at the first character only, so "+3", "-12" and "7" count as numbers, and so does a
    // name that starts with a digit. An empty text does not.
    return !text.empty() && (std::isdigit(static_cast<unsigned char>(text[0])) || text[0] == '+' || text[0] == '-');
}

// Stores an accepted text; true when the cell changed.
bool StoreCell(MapEditor& e, int row, int column, const std::string& text)
{
    // All edits of a cell come through here, so the change count, the Save item, the repaint and
    // the widths stay in step. A row past the end compares as an empty text.
    if (row < 0 || column < 0 || column >= kMapColumns)
        return false;
    const std::string before =
        row < e.RowCount() ? e.rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] : std::string();
    // An unchanged text must not count as an edit, or the user would be asked to keep changes that
    // were never made.
    if (before == text)
        return false;
    SetMapCellText(e, row, column, text.c_str());
    ++e.modified;
    UpdateSaveItem(e);
    // The description shown in the next column depends on this cell, so that column is repainted
    // as well.
    if (e.descriptions && column == e.descriptionColumn - 1)
        SendMessage(e.grid, GM_INVALIDATECELL, MAKELONG(e.descriptionColumn, row), 0);
    SendMessage(e.grid, GM_INVALIDATECELL, MAKELONG(column, row), 0);
    // A longer text may need a wider column, and replacing the longest one may allow a narrower
    // one, so all widths are worked out again.
    ComputeWidths(e);
    SendWidths(e);
    return true;
}

// Checks the editor's text; stores it when accepted, else shows why.
bool CheckAndStore(HWND dialog, MapEditor& e, const GridNotify& n)
{
    // Returns true when the text is acceptable, even if it equals what the cell already holds.
    // CheckMapCell may hand back a different form in accepted, and that form is what gets stored.
    std::string accepted;
    std::string message;
    if (!CheckMapCell(n.column, n.text, &accepted, &message))
    {
        char shown[kShownName + 8] = {};
        ShortenPath(message.c_str(), shown, sizeof shown, kShownName);
        SetStatus(dialog, shown);
        return false;
    }
    SetStatus(dialog, "");
    StoreCell(e, n.row, n.column, accepted);
    return true;
}

void MakeChoice(HWND dialog, MapEditor& e, int row, int column)
{
    // Device columns 0 and 7 step to the next device in gMapDevices on every call; other choice
    // columns open a file dialog for the kind of map that column refers to. Columns without a
    // choice are ignored.
    const MapKind& k = kMapKinds[e.kind];
    if (row < 0 || column < 0 || column >= kMapColumns || !k.choice[column])
        return;
    const std::string current = MapCellText(e, row, column);
    std::string chosen;
    if (column == 0 || column == 7)
    {
        if (gMapDevices.empty())
            return;
        chosen = NextMapDevice(current.c_str());
        const auto at = std::find(gMapDevices.begin(), gMapDevices.end(), chosen.empty() ? kNoneDevice : chosen);
        // Records where the chosen device stands in the list, or -1 when it is not there.
        e.devicePosition[column] = at == gMapDevices.end() ? -1 : static_cast<int>(at - gMapDevices.begin());
    }
    else
    {
        char file[kMapEditNameSize] = {};
        if (!ChooseMapFile(dialog, kMapColumnKind[column], false, file, sizeof file))
            return;
        chosen = MapNamePart(file);
        // Choosing the map already named, in whatever letter case, leaves the cell and the change
        // count alone.
        if (strcasecmp(chosen.c_str(), current.c_str()) == 0)
            return;
    }
    StoreCell(e, row, column, chosen);
    // If the in-place editor is open on this very cell, it is given the new text too, so that it
    // does not go on showing the old one. An editor on another cell is left alone, since it may
    // hold text still being typed.
    const HWND editor = GetDlgItem(e.grid, kGridEditorId);
    const LRESULT at = SendMessage(e.grid, GM_GETCURRENT, 0, 0);
    if (editor && IsWindowVisible(editor) && HIWORD(at) == row && LOWORD(at) == column)
        SetWindowText(editor, MapCellText(e, row, column).c_str());
}

// Number of the latest click. A posted action carries the number it was posted with and runs only
// while the two still agree.
int gClickSerial = 0;

// The grid's in-place editor takes every key, Enter, Tab and Esc included,
// so that they end or move the edit instead of pressing the dialog's
// buttons.
WNDPROC gEditorProc = nullptr;

LRESULT EditorKeysProc(HWND editor, UINT msg, WPARAM wParam, LPARAM lParam)
{
    const WNDPROC previous = gEditorProc;
    if (msg == WM_GETDLGCODE)
        return DLGC_WANTALLKEYS | DLGC_WANTCHARS | DLGC_WANTARROWS | DLGC_HASSETSEL;
    // Puts the earlier procedure back before the window goes, so the last messages no longer
    // arrive here.
    if (msg == WM_DESTROY)
        SetWindowLongPtr(editor, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
    return CallWindowProc(previous, editor, msg, wParam, lParam);
}

void TakeEditorKeys(HWND grid)
{
    // The grid keeps one editor window as a child with a fixed id. The test against EditorKeysProc
    // prevents a second hook, which would save this procedure as its own predecessor and make it
    // call itself without end.
    const HWND editor = GetDlgItem(grid, kGridEditorId);
    if (!editor)
        return;
    const auto current = reinterpret_cast<WNDPROC>(GetWindowLongPtr(editor, GWLP_WNDPROC));
    if (current == EditorKeysProc)
        return;
    gEditorProc = current;
    SetWindowLongPtr(editor, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(EditorKeysProc));
}

void PostClickAction(HWND dialog, UINT message, int row, int column)
{
    // Posting lets the grid finish its notification before a dialog opens or the cell changes. The
    // serial goes up first, so an action posted earlier and not yet handled becomes stale.
    PostMessage(dialog, message, static_cast<WPARAM>(++gClickSerial), MAKELONG(column, row));
}

void BeginEditNotice(HWND dialog, MapEditor& e, GridNotify& n)
{
    const MapKind& k = kMapKinds[e.kind];
    // Result 0 refuses the edit and 1 allows it. Refusal is the default, so every early return
    // leaves the cell closed.
    n.result = 0;
    // Any new attempt to edit cancels a posted action that is still waiting. If a right click
    // posted serial 5 and another click arrives first, the count becomes 6 and message 5 is
    // dropped when it comes up.
    ++gClickSerial;
    SetStatus(dialog, "");
    if (n.row < 0 || n.column < 0 || n.column >= kMapColumns)
        return;
    // A double click on a nested column opens the map it names instead of the in-place editor.
    if (n.key == static_cast<std::int32_t>(WM_LBUTTONDBLCLK) && k.nested[n.column])
    {
        PostClickAction(dialog, WM_MAP_NESTED, n.row, n.column);
        return;
    }
    if (!k.typed[n.column] && !k.choice[n.column])
        return;
    // A cell that can only be chosen becomes current without a text editor, while one that can be
    // typed opens for editing.
    n.mode = k.typed[n.column] ? kGridModeEdit : kGridModeNavigate;
    // The editor must start with the cell's own text, because Enter later compares against it to
    // tell whether anything was typed.
    if (n.editor)
        SetWindowText(n.editor, MapCellText(e, n.row, n.column).c_str());
    SetStatus(dialog, MapCellHint(e.kind, n.column).c_str());
    n.result = 1;
    if (n.key == static_cast<std::int32_t>(WM_RBUTTONDOWN) && k.choice[n.column])
        PostClickAction(dialog, WM_MAP_CHOICE, n.row, n.column);
}

void EditorKeyNotice(HWND dialog, MapEditor& e, GridNotify& n)
{
    const MapKind& k = kMapKinds[e.kind];
    n.result = 1;
    if (n.row < 0 || n.column < 0 || n.column >= kMapColumns)
        return;
    const bool rightClick = n.key == static_cast<std::int32_t>(WM_RBUTTONDOWN);
    const bool doubleClick = n.key == static_cast<std::int32_t>(WM_LBUTTONDBLCLK);
    if (n.key == VK_RETURN)
    {
        // Enter on a choice cell as it stands chooses; a text typed into
        // it is kept instead of being lost to the choice.
        const std::string typed = n.text ? n.text : "";
        // Cells that cannot be typed into count as untouched whatever the editor holds. In a cell
        // that takes both, "drums" left as it was opens the choice, while "drums2" is checked and
        // stored. A number such as "+3" never opens the choice, changed or not.
        const bool untouched = !k.typed[n.column] || typed == MapCellText(e, n.row, n.column);
        if (k.choice[n.column] && !IsNumberText(typed) && untouched)
        {
            MakeChoice(dialog, e, n.row, n.column);
            return;
        }
        // Only accepted text moves the edit on; a refused one stays open with the reason in the
        // status line. The move is posted because the grid is still inside its notification.
        if (CheckAndStore(dialog, e, n))
            PostMessage(dialog, WM_MAP_NEXT_ROW, 0, MAKELONG(n.column, n.row));
        return;
    }
    if (!rightClick && !doubleClick && n.key != static_cast<std::int32_t>(WM_LBUTTONDOWN) &&
        n.key != static_cast<std::int32_t>(WM_MBUTTONDOWN))
        return;
    // A click: the text typed so far is kept when it is good.
    if (k.typed[n.column])
        CheckAndStore(dialog, e, n);
    // The click's own action follows the storing above, so a choice or a nested map starts from
    // the text just typed.
    if (rightClick && k.choice[n.column])
        PostClickAction(dialog, WM_MAP_CHOICE, n.row, n.column);
    else if (doubleClick && k.nested[n.column])
        PostClickAction(dialog, WM_MAP_NESTED, n.row, n.column);
}

void GridNotice(HWND dialog, MapEditor& e, GridNotify& n)
{
    switch (n.kind)
    {
    case kGridMayEdit:
        BeginEditNotice(dialog, e, n);
        return;
    case kGridEditorKey:
        EditorKeyNotice(dialog, e, n);
        return;
    case kGridEditEnds:
        // The result tells the grid whether the edit may end: refused text gives 0.
        n.result = CheckAndStore(dialog, e, n) ? 1 : 0;
        return;
    case kGridKey:
    {
        n.result = 1;
        // Bit 2 of the modifiers is the Control key. The shortcuts are posted as ordinary menu
        // commands, since New and Open can end the dialog and must not do so while the grid is
        // still calling.
        const bool control = (n.modifiers & 2) != 0;
        UINT command = 0;
        if (control && n.key == 'N')
            command = ID_FILE_NEW;
        else if (control && n.key == 'O')
            command = ID_FILE_OPEN;
        else if (control && n.key == 'S')
            command = ID_FILE_SAVE;
        if (command)
            PostMessage(dialog, WM_COMMAND, command, 0);
        else if (n.key == VK_RETURN || n.key == VK_SPACE)
            PostMessage(dialog, WM_MAP_EDIT_CELL, n.key == VK_RETURN ? 1 : 0, MAKELONG(n.column, n.row));
        return;
    }
    default:
        return;
    }
}

void DrawCell(const MapEditor& e, const DRAWITEMSTRUCT* item)
{
    // The grid packs the row into the high word and the column into the low word; 0xFFFF in either
    // stands for the header and becomes -1.
    const int row = HIWORD(item->itemID) == 0xFFFF ? -1 : static_cast<int>(HIWORD(item->itemID));
    const int column = LOWORD(item->itemID) == 0xFFFF ? -1 : static_cast<int>(LOWORD(item->itemID));
    const HDC dc = item->hDC;
    const RECT& r = item->rcItem;
    const HGDIOBJ old = e.font ? SelectObject(dc, e.font) : nullptr;
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0, 0, 0));
    if (row < 0 && column >= 0 && column < kMapColumns)
    {
        // Two header lines, centred: the long form when it fits.
        const bool wide = r.right - r.left >= e.longWidths[column];
        const std::string text = wide ? kMapLongHeaders[column] : kMapShortHeaders[column];
        const std::size_t split = text.find('\n');
        const std::string lines[2] = {text.substr(0, split), text.substr(split + 1)};
        TEXTMETRICA tm{};
        GetTextMetrics(dc, &tm);
        const UINT align = SetTextAlign(dc, TA_CENTER | TA_TOP);
        const int centre = (r.left + r.right) / 2;
        // The two lines are placed upwards from the bottom edge: with a bottom of 30 and a text
        // height of 12 they start at 4 and 16.
        const int top = r.bottom - 2 - 2 * tm.tmHeight;
        for (int i = 0; i < 2; ++i)
            TextOut(dc, centre, top + i * tm.tmHeight, lines[i].c_str(), static_cast<int>(lines[i].size()));
        SetTextAlign(dc, align);
    }
    else if (row >= 0 && column >= 0 && column < kMapColumns)
    {
        const std::string text = MapCellText(e, row, column);
        if (!text.empty())
        {
            // Texts that start with a digit are centred and all others start at the left. A
            // transposition such as "+3" starts with a sign and so is drawn at the left.
            const bool number = std::isdigit(static_cast<unsigned char>(text[0])) != 0;
            const UINT align = SetTextAlign(dc, (number ? TA_CENTER : TA_LEFT) | TA_BOTTOM);
            const int x = number ? (r.left + r.right) / 2 : r.left + 2;
            TextOut(dc, x, r.bottom - 2, text.c_str(), static_cast<int>(text.size()));
            SetTextAlign(dc, align);
        }
    }
    // The context belongs to the grid, so the font it came with is selected again before
    // returning.
    if (old)
        SelectObject(dc, old);
}

// ---- placement ----

struct Margins
{
    int gridRight = 0;
    int gridBottom = 0;
    int statusBottom = 0;
    int buttonsBottom = 0;
};

// Distances from the client edges, taken once at startup and used at every resize. They are shared
// by all open mapper windows, and each new one overwrites them.
Margins gMargins;

void RecordMargins(HWND dialog)
{
    // With a client height of 400 and a grid bottom at 350 the margin is 50; at a height of 500
    // PlaceControls puts the grid bottom at 450. This has to run after the menu is attached and
    // before the first move, or the distances would be taken from the wrong layout.
    RECT client{};
    GetClientRect(dialog, &client);
    auto bottomOf = [&](int id, int* bottom, int* right) {
        RECT box{};
        const HWND control = GetDlgItem(dialog, id);
        if (!control)
            return;
        GetWindowRect(control, &box);
        // ScreenToClient converts one point at a time, so the two corners of the rectangle are
        // passed as two points.
        ScreenToClient(dialog, reinterpret_cast<POINT*>(&box.left));
        ScreenToClient(dialog, reinterpret_cast<POINT*>(&box.right));
        *bottom = client.bottom - box.bottom;
        if (right)
            *right = client.right - box.right;
    };
    bottomOf(kGrid, &gMargins.gridBottom, &gMargins.gridRight);
    bottomOf(kStatus, &gMargins.statusBottom, nullptr);
    bottomOf(IDCANCEL, &gMargins.buttonsBottom, nullptr);
}

void MoveToBottom(HWND dialog, int id, int margin, bool stretch)
{
    const HWND control = GetDlgItem(dialog, id);
    if (!control)
        return;
    RECT client{};
    RECT box{};
    GetClientRect(dialog, &client);
    GetWindowRect(control, &box);
    ScreenToClient(dialog, reinterpret_cast<POINT*>(&box.left));
    ScreenToClient(dialog, reinterpret_cast<POINT*>(&box.right));
    const int height = box.bottom - box.top;
    // A stretched control runs to the grid's right margin but never shrinks below 1 pixel, even in
    // a very narrow window. Others keep their width.
    const int width = stretch ? std::max<int>(1, client.right - gMargins.gridRight - box.left) : box.right - box.left;
    int left = box.left;
    // The Cancel button also follows the right edge, lining up with the grid; other controls keep
    // their left position.
    if (id == IDCANCEL)
        left = client.right - gMargins.gridRight - width;
    MoveWindow(control, left, client.bottom - margin - height, width, height, TRUE);
}

// The grid follows the dialog's size; the status line and the buttons keep
// their distance from the bottom.
void PlaceControls(HWND dialog)
{
    const HWND grid = GetDlgItem(dialog, kGrid);
    if (!grid)
        return;
    RECT client{};
    RECT box{};
    GetClientRect(dialog, &client);
    GetWindowRect(grid, &box);
    ScreenToClient(dialog, reinterpret_cast<POINT*>(&box.left));
    MoveWindow(grid, box.left, box.top, std::max<int>(1, client.right - gMargins.gridRight - box.left),
               std::max<int>(1, client.bottom - gMargins.gridBottom - box.top), TRUE);
    MoveToBottom(dialog, kStatus, gMargins.statusBottom, true);
    MoveToBottom(dialog, IDCANCEL, gMargins.buttonsBottom, false);
    MoveToBottom(dialog, IDC_HELPBUTTON, gMargins.buttonsBottom, false);
    // The grid is told to repaint as a whole once it has its new size.
    SendMessage(grid, GM_REFRESH, 0, 0);
}

void AttachMenu(HWND dialog, MapEditor& e)
{
    e.menu = LoadTranslatedMenu(gResourceModule, "MIDIMAPMAINT");
    if (!e.menu)
        return;
    // The menu bar takes its room from the window, not from the controls.
    RECT before{};
    GetClientRect(dialog, &before);
    SetMenu(dialog, e.menu);
    RECT after{};
    GetClientRect(dialog, &after);
    RECT frame{};
    GetWindowRect(dialog, &frame);
    // If the client area is 20 pixels lower with the menu than before, the window is made 20
    // pixels taller, which gives the controls back the room they were laid out for.
    const int grow = static_cast<int>(before.bottom - after.bottom);
    if (grow > 0)
        SetWindowPos(dialog, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top + grow,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

bool InitMapper(HWND dialog, MapEditor& e)
{
    // The order matters: the menu changes the client size that RecordMargins reads, the font has
    // to exist before headers are measured, and the map has to be loaded before its rows can be
    // counted and its texts measured. A false return makes the caller end the dialog.
    ApplyFlatButtons(dialog);
    HideHelpButtonIfNoHelp(dialog, nullptr);
    AttachMenu(dialog, e);
    RecordMargins(dialog);
    e.grid = GetDlgItem(dialog, kGrid);
    if (!e.grid)
        return false;
    // An out-of-range kind falls back to the route map, because the kind indexes kMapKinds
    // everywhere else.
    e.kind = gMapEditKind >= 0 && gMapEditKind < kMapKindCount ? gMapEditKind : kRouteMapKind;
    // Nested maps use their route map's list; a map opened on its own
    // needs one too.
    if (e.kind == kRouteMapKind || gMapDevices.empty())
        FillDeviceList();
    e.font = CreateFontA(-12, 0, 0, 0, FW_BOLD, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Tahoma");
    SendMessage(e.grid, WM_SETFONT, reinterpret_cast<WPARAM>(e.font), 0);
    TakeEditorKeys(e.grid);
    MeasureHeaders(e);
    if (!LoadMapForEditing(e, e.kind, gMapEditName, AskMapInit))
        return false;
    ShowTitle(dialog, e);
    ConfigureGrid(e);
    ComputeWidths(e);
    SendWidths(e);
    MarkColumns(e);
    if (e.kind == kKeyMapKind)
        SendMessage(e.grid, GM_SCROLLTO, MAKELONG(kKeyMapFirstColumn, kKeyMapFirstRow), 0);
    UpdateSaveItem(e);
    // Until this is set, grid notifications, commands and size messages are ignored, so messages
    // sent while the dialog is being built cannot act on a half-loaded map.
    e.ready = 1;
    SetFocus(e.grid);
    return true;
}

void EndMapper(HWND dialog, int result)
{
    // A negative result asks the caller's loop to open the dialog again on the map named in the
    // globals. Every other result clears the flag, so the loop stops.
    gMapReopen = result < 0;
    EndDialog(dialog, result);
}

void Command(HWND dialog, MapEditor& e, int id)
{
    switch (id)
    {
    case ID_FILE_NEW:
        // The current map is settled first: if the user cancels the question or the write fails,
        // the editor stays open and nothing is lost. The pattern, passed on as the name, stands
        // for a new map.
        if (!SaveMapFile(&e, dialog, 1, 0))
            return;
        gMapEditKind = e.kind;
        CopyName(gMapEditName, sizeof gMapEditName, kMapKinds[e.kind].pattern);
        EndMapper(dialog, -1);
        return;
    case ID_FILE_OPEN:
    {
        char file[kMapEditNameSize] = {};
        // The file is picked before the question about changes, so cancelling the file dialog
        // leaves the current map untouched and unasked about.
        if (!ChooseMapFile(dialog, e.kind, false, file, sizeof file) || !SaveMapFile(&e, dialog, 1, 0))
            return;
        gMapEditKind = e.kind;
        CopyName(gMapEditName, sizeof gMapEditName, file);
        EndMapper(dialog, -1);
        return;
    }
    case ID_FILE_SAVE:
        if (e.modified)
            SaveMapFile(&e, dialog, 0, 0);
        return;
    case ID_FILE_SAVE_AS:
        SaveMapFile(&e, dialog, 0, 1);
        return;
    case IDOK:
        if (!SaveMapFile(&e, dialog, 1, 0))
            return;
        gMapEditKind = kNoMapKind;
        // Hands the file name back to the caller; EditNestedMap writes it into the cell that
        // opened this map.
        CopyName(gMapEditName, sizeof gMapEditName, e.fileName);
        EndMapper(dialog, 1);
        return;
    case ID_MIDIMAP_COLUMN_SETTINGS:
        if (RunModalDialogParam(nullptr, dialog, IDD_MIDI_MAP_COLUMNS, MapColumnsDlgProc,
                                reinterpret_cast<LPARAM>(&e)) != IDOK)
            return;
        // The dialog may have changed the description source, so the descriptions are rebuilt
        // before RefreshGrid measures them. OK counts as a change to the map even if no box was
        // altered.
        BuildDestinationDescriptions(e);
        ++e.modified;
        UpdateSaveItem(e);
        MarkColumns(e);
        RefreshGrid(e);
        return;
    case IDCANCEL:
        gMapEditKind = kNoMapKind;
        // Cancel leaves without asking about changes. The empty name tells the caller that there
        // is nothing to store.
        gMapEditName[0] = 0;
        EndMapper(dialog, 2);
        return;
    default:
        return;
    }
}

// ---- dialog 753 ----

void FillDescriptionCombo(HWND dialog, int id, int kind, const char* builtIn, const char* select)
{
    // Lists the map files of this kind in the map folder, then the "none" entry and the built-in
    // list. The wanted entry is looked up by its exact text; if it is missing, for example because
    // its file was deleted, the "none" entry is selected.
    std::vector<std::string> names;
    ListFolder(gMidiMapPath, kMapKinds[kind].pattern, false, &names);
    for (const std::string& name : names)
        SendDlgItemMessage(dialog, id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
    SendDlgItemMessage(dialog, id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(kNoDescriptions));
    SendDlgItemMessage(dialog, id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(builtIn));
    LRESULT at = SendDlgItemMessage(dialog, id, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                    reinterpret_cast<LPARAM>(select && *select ? select : kNoDescriptions));
    if (at < 0)
        at = SendDlgItemMessage(dialog, id, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                reinterpret_cast<LPARAM>(kNoDescriptions));
    SendDlgItemMessage(dialog, id, CB_SETCURSEL, static_cast<WPARAM>(std::max<LRESULT>(at, 0)), 0);
}

void ComboText(HWND dialog, int id, char* out, std::size_t size)
{
    // The text is asked for only when its length plus the terminator fits, since CB_GETLBTEXT
    // takes no buffer size. With no selection or too long a text, out stays empty.
    out[0] = 0;
    const LRESULT at = SendDlgItemMessage(dialog, id, CB_GETCURSEL, 0, 0);
    if (at < 0)
        return;
    const LRESULT length = SendDlgItemMessage(dialog, id, CB_GETLBTEXTLEN, static_cast<WPARAM>(at), 0);
    if (length < 0 || static_cast<std::size_t>(length) >= size)
        return;
    SendDlgItemMessage(dialog, id, CB_GETLBTEXT, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(out));
}

bool AskMapInit(int kind, MapInitChoice* choice)
{
    // The dialog leaves its answer in gMapInitChoice when OK is pressed. It is copied to the
    // caller only then, so after Cancel the caller's choice is unchanged.
    if (RunModalDialogParam(nullptr, GetActiveWindow(), IDD_MIDI_MAP_INIT, MapInitDlgProc,
                            static_cast<LPARAM>(kind)) != IDOK)
        return false;
    *choice = gMapInitChoice;
    return true;
}

bool HelpAndDrawing(HWND dialog, int dialogId, UINT msg, LPARAM lParam, INT_PTR* result)
{
    // Handles the help and button-drawing messages that the two smaller dialogs share. True means
    // the message is done and result holds the value to return.
    if (msg == WM_HELP)
    {
        *result = HelpForControl(dialog, dialogId, reinterpret_cast<const HELPINFO*>(lParam));
        return true;
    }
    if (msg == WM_DRAWITEM)
    {
        *result = DrawHelpButton(reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
        return true;
    }
    return false;
}
} // namespace

std::string NextMapDevice(const char* current)
{
    if (gMapDevices.empty())
        return {};
    // An empty cell is looked up as "[None]". A name that is not in the list leaves at as -1, so
    // the next device is the first one. In a list of three the last index 2 wraps to 0, and
    // "[None]" comes back as an empty text.
    const std::string looked = current && *current ? current : kNoneDevice;
    int at = -1;
    for (std::size_t i = 0; i < gMapDevices.size(); ++i)
        if (strcasecmp(gMapDevices[i].c_str(), looked.c_str()) == 0)
        {
            at = static_cast<int>(i);
            break;
        }
    const std::string& next = gMapDevices[static_cast<std::size_t>(at + 1) % gMapDevices.size()];
    return next == kNoneDevice ? std::string() : next;
}

int SaveMapFile(MapEditor* editor, HWND owner, int ask, int saveAs)
{
    // Returns 1 when the caller may go on, because the map was saved, had no changes or the user
    // gave them up, and 0 when the user cancelled or the write failed. Callers that end the dialog
    // must stop on 0.
    if (!editor)
        return 0;
    MapEditor& e = *editor;
    // A changed map with no name, or with the pattern of a new map as its name, has no file to go
    // to, so it must ask for one.
    if ((!e.fileName[0] || e.fileName[0] == '*') && e.modified)
        saveAs = 1;
    if (!e.modified && !saveAs)
        return 1;
    if (ask && e.modified)
    {
        char text[kMapEditNameSize + 96];
        // The translated format is checked before use, because it comes from outside the code and
        // is handed to snprintf.
        const std::string format = ExpectOneString(User().Translate(kKeepChangesQuestion), kKeepChangesQuestion);
        std::snprintf(text, sizeof text, format.c_str(), e.fileName[0] ? e.fileName : kMapKinds[e.kind].pattern);
        const int answer = AppMessageBox(text, User().Translate(kSaveCaption), MB_YESNOCANCEL | MB_ICONQUESTION);
        if (answer == IDNO)
        {
            // Answering No drops the changes as far as the count goes, so nothing asks about them
            // a second time while the dialog closes.
            e.modified = 0;
            UpdateSaveItem(e);
            return 1;
        }
        if (answer != IDYES)
            return 0;
    }
    if (saveAs)
    {
        char file[kMapEditNameSize] = {};
        if (!ChooseMapFile(owner, e.kind, true, file, sizeof file))
            return 0;
        CopyName(e.fileName, sizeof e.fileName, file);
    }
    const std::string path = MapFilePath(e.fileName, e.kind);
    // The change count is cleared only after the write has succeeded, so a failed save can be
    // tried again and still prompts on closing.
    if (!WriteMapFileAtomically(path, MapFileText(e)))
    {
        char text[kMapEditNameSize + 96];
        const std::string format = ExpectOneString(User().Translate(kWriteFailed), kWriteFailed);
        std::snprintf(text, sizeof text, format.c_str(), path.empty() ? e.fileName : path.c_str());
        ShowSystemError(text, true);
        return 0;
    }
    // The title is updated only when the owner window is the one showing this editor.
    if (owner && EditorOf(owner) == editor)
        ShowTitle(owner, e);
    e.modified = 0;
    UpdateSaveItem(e);
    return 1;
}

int EditNestedMap(HWND dialog, MapEditor& e, int row, int column)
{
    // Returns 1 when a nested editor was run and 0 when the cell leads to no map. The column gives
    // the kind of map to open, and a device column may replace it further down.
    if (column < 0 || column >= kMapColumns || !kMapKinds[e.kind].nested[column])
        return 0;
    int kind = kMapColumnKind[column];
    const std::string text = MapCellText(e, row, column);
    std::string name;
    const bool deviceColumn = column == 0 || column == 7;
    if (deviceColumn)
    {
        // A device cell names a device, not a file, so the map to open is the one set for that
        // device. With no matching device, or none with a map file, there is nothing to open.
        for (int d = 0; d < gPlayer.outDeviceCount && d < kMaxMidiOutDevices; ++d)
            if (!text.empty() && strcasecmp(gPlayer.outDevices[d].caps.szPname, text.c_str()) == 0)
            {
                name.assign(gPlayer.outDevices[d].mapFile, strnlen(gPlayer.outDevices[d].mapFile, 260));
                break;
            }
        if (name.empty())
            return 0;
        // A device may name any kind of map.
        const std::string_view extension = PathExtension(name);
        for (int k = 0; k < kMapKindCount; ++k)
            if (EqualNoCase(extension, kMapKinds[k].extension))
                kind = k;
    }
    else
        // A number or transposition names no map: a new one opens.
        name = text.empty() || IsNumberText(text) ? kMapKinds[kind].pattern : text;
    // Opening the file that is already being edited would give two editors on one map, the later
    // save overwriting the earlier. Full paths are compared without regard to case. A pattern is
    // let through, since a new map has no file yet.
    if (kind == e.kind && strcasecmp(MapFilePath(name.c_str(), kind).c_str(),
                                     MapFilePath(e.fileName, e.kind).c_str()) == 0 &&
        name.find("*.") == std::string::npos)
        return 0;
    gMapEditKind = kind;
    CopyName(gMapEditName, sizeof gMapEditName, name.c_str());
    INT_PTR result = 0;
    do
    {
        // Cleared before each run so that only an EndMapper call from this run can ask for
        // another. The loop lets New and Open inside the nested dialog switch maps without
        // returning to the outer one.
        gMapReopen = false;
        result = RunModalDialogParam(nullptr, dialog, IDD_MIDI_MAPPER, MidiMapperWrapperProc, 0);
    } while (result < 0 && gMapReopen);
    gMapReopen = false;
    SendMessage(e.grid, GM_INVALIDATECELL, MAKELONG(column, row), 0);
    // Only a saved map's name goes into the cell: after Cancel the name is empty, and a new map
    // closed without saving still starts with "*". Device cells keep the device name.
    if (result == IDOK && !deviceColumn && gMapEditName[0] && gMapEditName[0] != '*')
        StoreCell(e, row, column, MapNamePart(gMapEditName));
    gMapEditKind = kNoMapKind;
    return 1;
}

INT_PTR MidiMapperDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam)
{
    MapEditor* e = EditorOf(dialog);
    switch (msg)
    {
    case WM_INITDIALOG:
        // Ending with 2 here acts like Cancel for the caller, so a map that could not be loaded is
        // not opened again.
        if (!e || !InitMapper(dialog, *e))
        {
            gMapEditKind = kNoMapKind;
            EndMapper(dialog, 2);
        }
        // FALSE keeps the focus that InitMapper gave to the grid; TRUE would let the dialog
        // manager move it to its first control.
        return FALSE;
    case WM_DRAWITEM:
    {
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        if (!item)
            return FALSE;
        if (item->CtlID == static_cast<UINT>(kGrid))
        {
            if (e)
                DrawCell(*e, item);
            return TRUE;
        }
        return DrawHelpButton(item);
    }
    case WM_NOTIFY:
    {
        const auto* header = reinterpret_cast<const GridNotifyHeader*>(lParam);
        if (!e || !e->ready || !header || header->header.idFrom != static_cast<UINT_PTR>(kGrid) || !header->notify)
            return FALSE;
        GridNotice(dialog, *e, *header->notify);
        return TRUE;
    }
    case WM_MAP_CHOICE:
    case WM_MAP_NESTED:
        // Runs the posted action only if no later click has changed the serial since it was
        // posted.
        if (e && e->ready && static_cast<int>(wParam) == gClickSerial)
        {
            const int row = HIWORD(lParam);
            const int column = LOWORD(lParam);
            if (msg == WM_MAP_CHOICE)
                MakeChoice(dialog, *e, row, column);
            else
                EditNestedMap(dialog, *e, row, column);
        }
        return TRUE;
    case WM_MAP_EDIT_CELL:
        if (e && e->ready && HIWORD(lParam) < e->RowCount() && LOWORD(lParam) < kMapColumns)
        {
            const int row = HIWORD(lParam);
            const int column = LOWORD(lParam);
            // The cell is opened first, so that MakeChoice finds it current. Enter on a cell that
            // can only be chosen then makes the choice at once, while Space only opens it.
            SendMessage(e->grid, GM_BEGINEDIT, lParam, kGridModeEdit);
            const MapKind& k = kMapKinds[e->kind];
            if (wParam == 1 && k.choice[column] && !k.typed[column])
                MakeChoice(dialog, *e, row, column);
        }
        return TRUE;
    case WM_MAP_NEXT_ROW:
        // Enter in the last row stays there: with 128 rows, row 127 would lead to 128, which fails
        // the test.
        if (e && e->ready && HIWORD(lParam) + 1 < e->RowCount())
            SendMessage(e->grid, GM_BEGINEDIT, MAKELONG(LOWORD(lParam), HIWORD(lParam) + 1), kGridModeEdit);
        return TRUE;
    case WM_INITMENUPOPUP:
        if (e)
            UpdateSaveItem(*e);
        return TRUE;
    case WM_SIZE:
    case WM_EXITSIZEMOVE:
        if (e && e->ready)
            PlaceControls(dialog);
        return TRUE;
    case WM_HELP:
        return HelpForControl(dialog, kHelpDialogId, reinterpret_cast<const HELPINFO*>(lParam));
    case WM_COMMAND:
        if (e && e->ready)
            Command(dialog, *e, LOWORD(wParam));
        return TRUE;
    case WM_CLOSE:
        // Closing the window acts like OK, so unsaved changes bring up the question, and
        // cancelling it keeps the window open.
        if (e && e->ready)
            Command(dialog, *e, IDOK);
        return TRUE;
    default:
        return FALSE;
    }
}

INT_PTR MidiMapperWrapperProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_INITDIALOG)
    {
        // Owns the editor: it is created before the inner procedure sees WM_INITDIALOG and deleted
        // after that procedure has seen WM_DESTROY. Messages that come earlier find no editor and
        // are handled without one.
        auto* editor = new MapEditor;
        editor->self = editor;
        SetWindowLongPtr(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(editor));
    }
    const INT_PTR result = MidiMapperDlgProc(dialog, msg, wParam, lParam);
    if (msg == WM_DESTROY)
    {
        if (MapEditor* editor = EditorOf(dialog))
        {
            // The window's pointer is cleared before the editor is deleted, so a later message
            // gets null from EditorOf instead of freed memory.
            SetWindowLongPtr(dialog, DWLP_USER, 0);
            // Child windows still exist during the parent's WM_DESTROY, so the grid is made to let
            // go of the font before it is deleted.
            if (editor->grid)
                SendMessage(editor->grid, WM_SETFONT, 0, 0);
            if (editor->font)
                DeleteObject(editor->font);
            editor->self = nullptr;
            delete editor;
        }
    }
    return result;
}

INT_PTR MapInitDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam)
{
    INT_PTR result = 0;
    if (HelpAndDrawing(dialog, IDD_MIDI_MAP_INIT, msg, lParam, &result))
        return result;
    switch (msg)
    {
    case WM_INITDIALOG:
    {
        // Any kind other than the patch map is treated as a key map, and that picks both the files
        // listed and the built-in descriptions.
        const int kind = static_cast<int>(lParam) == kPatchMapKind ? kPatchMapKind : kKeyMapKind;
        SetWindowLongPtr(dialog, DWLP_USER, kind);
        ApplyFlatButtons(dialog);
        HideHelpButtonIfNoHelp(dialog, nullptr);
        const char* builtIn = kind == kPatchMapKind ? kGmInstruments : kGmPercussion;
        // The source starts with the built-in descriptions and the destination with none; no
        // filling in is the default option.
        FillDescriptionCombo(dialog, IDC_MIDI_MAP_INIT_SOURCE_DESCRIPTION, kind, builtIn, builtIn);
        FillDescriptionCombo(dialog, IDC_MIDI_MAP_INIT_DESTINATION_DESCRIPTION, kind, builtIn, kNoDescriptions);
        CheckRadioButton(dialog, IDC_MIDI_MAP_INIT_NO_INITIALIZATION, IDC_MIDI_MAP_INIT_SET_DESTINATIONS_TO_SOURCE,
                         IDC_MIDI_MAP_INIT_NO_INITIALIZATION);
        return TRUE;
    }
    case WM_COMMAND:
        switch (LOWORD(wParam))
        {
        case IDOK:
        {
            MapInitChoice& c = gMapInitChoice;
            c.option = kMapInitNone;
            if (IsDlgButtonChecked(dialog, IDC_MIDI_MAP_INIT_SET_DESTINATIONS_TO_ZERO) == BST_CHECKED)
                c.option = kMapInitZero;
            else if (IsDlgButtonChecked(dialog, IDC_MIDI_MAP_INIT_SET_DESTINATIONS_TO_SOURCE) == BST_CHECKED)
                c.option = kMapInitSequence;
            ComboText(dialog, IDC_MIDI_MAP_INIT_SOURCE_DESCRIPTION, c.source, sizeof c.source);
            ComboText(dialog, IDC_MIDI_MAP_INIT_DESTINATION_DESCRIPTION, c.destination, sizeof c.destination);
            // The "none" entry is stored as an empty text, so readers of the choice need to test
            // only the first character.
            if (std::strstr(c.destination, "[None]"))
                c.destination[0] = 0;
            EndDialog(dialog, IDOK);
            return TRUE;
        }
        case IDCANCEL:
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        default:
            return FALSE;
        }
    default:
        return FALSE;
    }
}

INT_PTR MapColumnsDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam)
{
    INT_PTR result = 0;
    if (HelpAndDrawing(dialog, IDD_MIDI_MAP_COLUMNS, msg, lParam, &result))
        return result;
    auto* e = reinterpret_cast<MapEditor*>(GetWindowLongPtr(dialog, DWLP_USER));
    switch (msg)
    {
    case WM_INITDIALOG:
    {
        // The editor arrives as the dialog's parameter and is kept in the window for later
        // messages. The self check refuses a pointer that is not a live editor.
        e = reinterpret_cast<MapEditor*>(lParam);
        if (!e || e->self != e)
        {
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        SetWindowLongPtr(dialog, DWLP_USER, lParam);
        ApplyFlatButtons(dialog);
        HideHelpButtonIfNoHelp(dialog, nullptr);
        const MapKind& k = kMapKinds[e->kind];
        for (int c = 0; c < kMapColumns; ++c)
        {
            // The check boxes have consecutive ids in column order, so the column number is added
            // to the first id; the loop breaks if the resource ids are renumbered. Columns the
            // kind may not show are disabled.
            EnableWindow(GetDlgItem(dialog, kFirstColumnBox + c), k.mayShow[c] ? TRUE : FALSE);
            CheckDlgButton(dialog, kFirstColumnBox + c, e->visible[c] ? BST_CHECKED : BST_UNCHECKED);
        }
        const bool patches = e->kind == kPatchMapKind;
        const bool keys = e->kind == kKeyMapKind;
        if (patches)
            FillDescriptionCombo(dialog, kPatchDescriptionCombo, kPatchMapKind, kGmInstruments, e->patchDescription);
        if (keys)
            FillDescriptionCombo(dialog, kKeyDescriptionCombo, kKeyMapKind, kGmPercussion, e->keyDescription);
        EnableWindow(GetDlgItem(dialog, kPatchDescriptionCombo), patches && e->visible[11] ? TRUE : FALSE);
        EnableWindow(GetDlgItem(dialog, kKeyDescriptionCombo), keys && e->visible[13] ? TRUE : FALSE);
        return TRUE;
    }
    case WM_COMMAND:
    {
        const int id = LOWORD(wParam);
        if (!e)
            return FALSE;
        // Ticking or clearing a description column switches its combo box on or off at once, but
        // only for the kind of map that uses it.
        if (id == kFirstColumnBox + 11 || id == kFirstColumnBox + 13)
        {
            const bool on = IsDlgButtonChecked(dialog, id) == BST_CHECKED;
            if (id == kFirstColumnBox + 11 && e->kind == kPatchMapKind)
                EnableWindow(GetDlgItem(dialog, kPatchDescriptionCombo), on ? TRUE : FALSE);
            if (id == kFirstColumnBox + 13 && e->kind == kKeyMapKind)
                EnableWindow(GetDlgItem(dialog, kKeyDescriptionCombo), on ? TRUE : FALSE);
            return TRUE;
        }
        if (id == IDOK)
        {
            GridDC g(*e);
            const int average = AverageCharWidth(g.dc);
            for (int c = 0; c < kMapColumns; ++c)
            {
                e->visible[c] = IsDlgButtonChecked(dialog, kFirstColumnBox + c) == BST_CHECKED ? 1 : 0;
                if (!e->visible[c])
                    e->widths[c] = 0;
                else if (e->widths[c] == 0)
                    e->widths[c] = static_cast<std::uint16_t>(average);
            }
            char text[kMapEditNameSize] = {};
            if (e->visible[10] && e->kind == kPatchMapKind)
            {
                ComboText(dialog, kPatchDescriptionCombo, text, sizeof text);
                CopyName(e->patchDescription, sizeof e->patchDescription, std::strstr(text, "[None]") ? "" : text);
            }
            else if (e->visible[12] && e->kind == kKeyMapKind)
            {
                ComboText(dialog, kKeyDescriptionCombo, text, sizeof text);
                CopyName(e->keyDescription, sizeof e->keyDescription, std::strstr(text, "[None]") ? "" : text);
            }
            EndDialog(dialog, IDOK);
            return TRUE;
        }
        if (id == IDCANCEL)
        {
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        return FALSE;
    }
    default:
        return FALSE;
    }
}

void RunMidiRouterSetup()
{
    gMapEditKind = kRouteMapKind;
    INT_PTR result = 0;
    do
    {
        // Each pass opens the map named in the globals; New and Open end with a negative result
        // and cause another pass.
        gMapReopen = false;
        result = RunAppDialog(IDD_MIDI_MAPPER, MidiMapperWrapperProc);
    } while (result < 0 && gMapReopen);
    gMapReopen = false;
    gMapEditKind = kNoMapKind;
    // The next session reads the edited files; a running one stops first,
    // as its timer may be using the maps.
    ScoreView* session = gPlayer.owningViewWindow ? ViewFromWindow(gPlayer.owningViewWindow) : nullptr;
    // Uses the view that owns the playing session, or the active view when no window owns one.
    StopSessionBeforeClosingPorts(session ? session : ActiveView());
    // The ports point into the loaded maps, so every pointer is cleared before FreeLoadedMaps, or
    // the ports would keep addresses of freed memory. The full table is covered, not only the
    // devices currently reported.
    for (int d = 0; d < kMaxMidiOutDevices; ++d)
        gPlayer.outDevices[d].routeList = nullptr;
    for (MidiInPort& in : gPlayer.inDevices)
        in.routeData = nullptr;
    FreeLoadedMaps();
}
