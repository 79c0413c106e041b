#pragma once
// The "VLSpreadSheet" grid: a header row, a header column and rows and
// columns of cells whose contents the owner dialog draws (WM_DRAWITEM) and
// whose editing it decides through notifications (WM_NOTIFY).
#include "win/controls.h"
#include "win/types.h"
#include "win/window.h"

#include <cstdint>
#include <vector>

constexpr char kGridClass[] = "VLSpreadSheet";

// Messages of the grid (wParam row in the high word, column in the low
// word where a cell is named; 0xFFFF is a header).
constexpr win::UINT GM_INVALIDATECELL = win::WM_USER + 0;
constexpr win::UINT GM_INVALIDATECOLUMN = win::WM_USER + 1;
constexpr win::UINT GM_SETSIZE = win::WM_USER + 2;
// wParam first row (high; below 0 means 0) and first column (low).
constexpr win::UINT GM_SCROLLTO = win::WM_USER + 3;
// Result: first visible row (high) and column (low).
constexpr win::UINT GM_GETFIRSTVISIBLE = win::WM_USER + 4;
constexpr win::UINT GM_SETHEADERS = win::WM_USER + 5;
constexpr win::UINT GM_SETCOLUMNWIDTH = win::WM_USER + 6;
constexpr win::UINT GM_GETCURRENT = win::WM_USER + 7;
constexpr win::UINT GM_BEGINEDIT = win::WM_USER + 8;
constexpr win::UINT GM_GETCELLRECT = win::WM_USER + 9;
// Scrolls as little as needed to show the cell.
constexpr win::UINT GM_ENSUREVISIBLE = win::WM_USER + 10;
constexpr win::UINT GM_REFRESH = win::WM_USER + 11;
constexpr win::UINT GM_GETFLAGS = win::WM_USER + 12;
constexpr win::UINT GM_SETFLAGS = win::WM_USER + 13;
constexpr win::UINT GM_CONFIGURE = win::WM_USER + 14;
constexpr win::UINT GM_TOTALWIDTH = win::WM_USER + 15;
constexpr win::UINT GM_TOTALHEIGHT = win::WM_USER + 16;
constexpr win::UINT GM_SETCOLUMNCOLOUR = win::WM_USER + 17;
constexpr win::UINT GM_UPDATESCROLLBARS = win::WM_USER + 18;
// wParam column, lParam width: the column becomes at least that wide.
constexpr win::UINT GM_WIDENCOLUMN = win::WM_USER + 19;
// wParam column, lParam the thickness (0-7) of the line at its left edge.
constexpr win::UINT GM_SETLINEKIND = win::WM_USER + 20;
constexpr win::UINT GM_REFRESH2 = win::WM_USER + 21;
constexpr win::UINT GM_REFRESH3 = win::WM_USER + 22;
constexpr win::UINT GM_UPDATENOW = win::WM_USER + 23;

// Flags.
constexpr std::uint32_t kGridVerticalBar = 0x001;
constexpr std::uint32_t kGridHorizontalBar = 0x002;
constexpr std::uint32_t kGridVerticalLines = 0x004;
constexpr std::uint32_t kGridHorizontalLines = 0x008;
constexpr std::uint32_t kGridClosingLines = 0x010;
constexpr std::uint32_t kGridInvertCurrent = 0x020;
constexpr std::uint32_t kGridEditHeaderRow = 0x040;
constexpr std::uint32_t kGridHeaderColumnClicks = 0x080;
// Bars shown only when the rows (columns) do not fit: these switch bits 0/1.
constexpr std::uint32_t kGridVerticalBarWhenNeeded = 0x100;
constexpr std::uint32_t kGridHorizontalBarWhenNeeded = 0x200;

// The record of GM_CONFIGURE: ten 32-bit words, the last two unused.
struct GridConfig
{
    std::uint32_t flags = 0;
    std::int32_t rows = 0;
    std::int32_t columns = 0;
    std::int32_t headerWidth = 0;
    std::int32_t headerHeight = 0;
    std::int32_t columnWidth = 0;
    std::int32_t rowHeight = 0;
    win::COLORREF background = 0;
    std::uint32_t unused[2] = {};
};

// Notification kinds.
constexpr std::int32_t kGridMayEdit = 7;
constexpr std::int32_t kGridEditEnds = 8;
constexpr std::int32_t kGridEditorKey = 12;
constexpr std::int32_t kGridKey = 256;

// Editing modes: the text selected and typed into; keys only navigate;
// skip the cell.
constexpr std::int32_t kGridModeEdit = 1;
constexpr std::int32_t kGridModeNavigate = 2;
constexpr std::int32_t kGridModeSkip = 4;

// The in-place editor's control id, and the longest text it hands over.
constexpr int kGridEditorId = 1228;
constexpr int kGridTextMax = 254;

// What every notification describes.
struct GridNotify
{
    std::int32_t kind = 0;
    std::int32_t key = 0;
    win::HWND editor = nullptr;
    std::int32_t result = 0;
    std::int32_t mode = 0;
    const char* text = nullptr;
    std::int32_t value = 0;
    std::int32_t reserved = 0;
    std::uint16_t modifiers = 0; // bit 0 Alt, bit 1 Ctrl, bit 2 Shift
    std::int16_t row = 0;
    std::int16_t column = 0;
};

// WM_NOTIFY's lParam: the header (code 0) followed by the record's address,
// since a 32-bit code field cannot carry a pointer here.
struct GridNotifyHeader
{
    win::NMHDR header;
    GridNotify* notify = nullptr;
};

// The in-place editor's subclass record (in the editor's user data). Its
// notifications to the grid are WM_NOTIFY with lParam = &header.
struct GridEditState
{
    GridEditState* self = nullptr;
    win::NMHDR header;
    win::WNDPROC previous = nullptr;
    win::HWND grid = nullptr;
    // The grid, or the window that takes the focus from the editor.
    win::HWND associated = nullptr;
    // Key, character or mouse message.
    std::int32_t key = 0;
    std::int32_t mode = kGridModeEdit;
    std::uint16_t modifiers = 0;
};

struct GridColumn
{
    win::COLORREF colour = 0;
    std::uint16_t width = 0;
    std::uint16_t defaultWidth = 0;
    std::uint8_t lineKind = 1;
};

class GridControl
{
  public:
    GridControl(win::HWND owner, win::HWND grid, int id);
    win::LRESULT HandleMessage(win::UINT msg, win::WPARAM wParam, win::LPARAM lParam);

    bool Configure(const GridConfig& config);
    bool SetSize(int rows, int columns);
    // Shows or hides the bars that bits 8/9 ask for and sets their ranges.
    void UpdateScrollBars();
    void ComputeVisibleRange();
    int ColumnLeft(int column) const;
    // The cell's rectangle (row or column -1: a header); false when empty.
    bool CellRect(int row, int column, win::RECT* rect) const;
    void ScrollTo(int row, int column);
    // Scrolls as little as needed so that the cell shows.
    void EnsureVisible(int row, int column);
    // 0 invalid, 1 unchanged, 2 changed; widenOnly keeps a wider column.
    int SetColumnWidth(int column, int width, bool widenOnly);
    void Refresh();
    // Makes the cell current and offers it to the owner (kind 7); true
    // when the owner accepts an edit.
    bool BeginEdit(int row, int column, int mode, int key);
    // notify 0: silent; 1: tell the owner; 2: the owner's result decides
    // (0 keeps the editor open, which is then returned).
    int EndEdit(int kind, int key, int notify, win::HWND focus);
    void MoveByKey(int key, int mode);
    // The cell a move key leads to from the given one.
    void Target(int key, int* row, int* column) const;
    // Puts the editor on the current cell's rectangle, 1 pixel inside.
    void PlaceEditor();
    // After scrolling or a width change: the editor follows its cell, or
    // editing ends (kind 8) when the cell no longer shows.
    void FollowEditor();
    void InvertCell(int row, int column);
    void Paint();

    int currentRow = 0;
    int currentColumn = 0;

    // Scroll state.
    int firstColumn = 0;
    int lastUsefulFirstColumn = 0;
    int firstRow = 0;
    int visibleRows = 0;
    int visibleColumns = 0;
    int fullRows = 0;
    int fullColumns = 0;
    int lastRow = 0;
    int lastColumn = 0;

    win::HWND Editor() const { return editor_; }
    bool Ending() const { return ending_; }

    // Builds the hidden editor and subclasses it; false when it cannot.
    bool CreateEditor();

  private:
    void Notify(GridNotify* record);
    void InvalidateCell(int row, int column);
    void Click(int x, int y, int message);
    std::uint16_t Modifiers() const;
    win::LRESULT Scroll(bool columns, int code, int thumb);
    void Wheel(win::WPARAM wParam);
    win::LRESULT EditorKey(GridEditState* state);
    void WidenEditor();
    void ReadEditor(GridNotify* record);

    win::HWND owner_;
    win::HWND grid_;
    int id_;
    std::uint32_t flags_ = 0;
    int rows_ = 1;
    int columns_ = 1;
    int headerWidth_ = 0;
    int headerHeight_ = 0;
    int columnWidth_ = 16;
    int rowHeight_ = 16;
    win::COLORREF background_ = 0;
    win::HWND editor_ = nullptr;
    win::HFONT font_ = nullptr;
    win::RECT client_{};
    win::RECT editorRect_{};
    int direction_ = 1;
    std::vector<GridColumn> columnRecords_;
    // Set while the grid itself hides or refocuses the editor, so that the
    // editor's focus loss is not taken for the user's.
    bool ending_ = false;
    char text_[kGridTextMax + 1] = {};
};

// Registers the class once; false when it cannot be registered.
bool RegisterGridClass();
win::LRESULT GridWndProc(win::HWND hwnd, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam);
win::LRESULT GridEditProc(win::HWND hwnd, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam);
