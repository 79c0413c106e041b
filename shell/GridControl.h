#pragma once
// The "VLSpreadSheet" grid: a header row, a header column and rows and
// columns of cells whose contents the owner dialog draws (WM_DRAWITEM) and
// whose editing it decides through notifications (WM_NOTIFY).
#include "win/controls.h"
#include "win/types.h"

#include <cstdint>
#include <vector>

constexpr char kGridClass[] = "VLSpreadSheet";

// Messages of the grid (wParam row in the high word, column in the low
// word where a cell is named; 0xFFFF is a header).
constexpr win::UINT GM_INVALIDATECELL = win::WM_USER + 0;
constexpr win::UINT GM_INVALIDATECOLUMN = win::WM_USER + 1;
constexpr win::UINT GM_SETSIZE = win::WM_USER + 2;
constexpr win::UINT GM_SETHEADERS = win::WM_USER + 5;
constexpr win::UINT GM_SETCOLUMNWIDTH = win::WM_USER + 6;
constexpr win::UINT GM_GETCURRENT = win::WM_USER + 7;
constexpr win::UINT GM_BEGINEDIT = win::WM_USER + 8;
constexpr win::UINT GM_GETCELLRECT = win::WM_USER + 9;
constexpr win::UINT GM_REFRESH = win::WM_USER + 11;
constexpr win::UINT GM_GETFLAGS = win::WM_USER + 12;
constexpr win::UINT GM_SETFLAGS = win::WM_USER + 13;
constexpr win::UINT GM_CONFIGURE = win::WM_USER + 14;
constexpr win::UINT GM_TOTALWIDTH = win::WM_USER + 15;
constexpr win::UINT GM_TOTALHEIGHT = win::WM_USER + 16;
constexpr win::UINT GM_SETCOLUMNCOLOUR = win::WM_USER + 17;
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
    // The cell's rectangle (row or column -1: a header); false when empty.
    bool CellRect(int row, int column, win::RECT* rect) const;
    // Makes the cell current and offers it to the owner (kind 7); true
    // when the owner accepts an edit.
    bool BeginEdit(int row, int column, int mode, int key);
    void MoveByKey(int key, int mode);
    // The cell a move key leads to from the given one.
    void Target(int key, int* row, int* column) const;
    void Paint();

    int currentRow = 0;
    int currentColumn = 0;

  private:
    void Notify(GridNotify* record);
    void InvalidateCell(int row, int column);
    int ColumnLeft(int column) const;
    void Click(int x, int y, int message);
    std::uint16_t Modifiers() const;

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
    win::HFONT font_ = nullptr;
    int direction_ = 1;
    std::vector<GridColumn> columnRecords_;
};

// Registers the class once; false when it cannot be registered.
bool RegisterGridClass();
win::LRESULT GridWndProc(win::HWND hwnd, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam);
