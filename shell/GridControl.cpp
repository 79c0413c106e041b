#include "shell/GridControl.h"

#include "render/DrawingModesColors.h"
#include "win/gdi.h"
#include "win/input.h"
#include "win/messages.h"
#include "win/window.h"

#include <algorithm>

using namespace win;

namespace
{

constexpr int kPaperColour = 0;
constexpr int kPaperBrush = ColorScheme::kFirstBrush;

WPARAM CellParam(int row, int column)
{
    return static_cast<WPARAM>(MAKELONG(static_cast<WORD>(column), static_cast<WORD>(row)));
}

int RowOf(WPARAM cell)
{
    return static_cast<std::int16_t>(HIWORD(static_cast<DWORD>(cell)));
}

int ColumnOf(WPARAM cell)
{
    return static_cast<std::int16_t>(LOWORD(static_cast<DWORD>(cell)));
}

bool Meets(const RECT& a, const RECT& b)
{
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

} // namespace

// PENDING: the scroll bars and scrolling (WM_USER + 3, 4, 10, 18, the
// scroll messages and the wheel), the line kinds (WM_USER + 19, 20) and the
// in-place edit control with its end-of-edit notifications (kinds 8 and 12)
// come when a dialog that edits cells or scrolls them is built; the grid
// shows every cell from the first, and an accepted edit only keeps its cell
// current.
GridControl::GridControl(HWND owner, HWND grid, int id) : owner_(owner), grid_(grid), id_(id)
{
    columnRecords_.assign(1, GridColumn{0, 16, 16, 1});
}

bool GridControl::SetSize(int rows, int columns)
{
    if (rows < 1 || columns < 1 || rows > 32767 || columns > 32767)
        return false;
    const std::size_t had = columnRecords_.size();
    columnRecords_.resize(static_cast<std::size_t>(columns));
    for (std::size_t c = had; c < columnRecords_.size(); ++c)
        columnRecords_[c] = GridColumn{0, static_cast<std::uint16_t>(columnWidth_),
                                       static_cast<std::uint16_t>(columnWidth_), 1};
    rows_ = rows;
    columns_ = columns;
    currentRow = std::min(currentRow, rows_ - 1);
    currentColumn = std::min(currentColumn, columns_ - 1);
    InvalidateRect(grid_, nullptr, TRUE);
    return true;
}

bool GridControl::Configure(const GridConfig& config)
{
    if (config.rows < 1 || config.columns < 1 || config.rowHeight < 0 || config.columnWidth < 0)
        return false;
    RECT client{};
    GetClientRect(grid_, &client);
    const int width = config.columnWidth != 0 ? config.columnWidth : (client.right - config.headerWidth) / config.columns;
    const int height = config.rowHeight != 0 ? config.rowHeight : (client.bottom - config.headerHeight) / config.rows;
    if (width < 1 || height < 1)
        return false;
    flags_ = config.flags;
    headerWidth_ = std::max(0, config.headerWidth);
    headerHeight_ = std::max(0, config.headerHeight);
    columnWidth_ = width;
    rowHeight_ = height;
    background_ = config.background;
    columnRecords_.clear();
    return SetSize(config.rows, config.columns);
}

int GridControl::ColumnLeft(int column) const
{
    int left = headerWidth_;
    for (int c = 0; c < column && c < columns_; ++c)
        left += columnRecords_[static_cast<std::size_t>(c)].width;
    return left;
}

bool GridControl::CellRect(int row, int column, RECT* rect) const
{
    if (row < -1 || column < -1 || row >= rows_ || column >= columns_)
        return false;
    RECT r{};
    if (column < 0)
    {
        r.left = 0;
        r.right = headerWidth_;
    }
    else
    {
        r.left = ColumnLeft(column);
        r.right = r.left + columnRecords_[static_cast<std::size_t>(column)].width;
    }
    if (row < 0)
    {
        r.top = 0;
        r.bottom = headerHeight_;
    }
    else
    {
        r.top = headerHeight_ + row * rowHeight_;
        r.bottom = r.top + rowHeight_;
    }
    if (rect != nullptr)
        *rect = r;
    return r.right > r.left && r.bottom > r.top;
}

void GridControl::InvalidateCell(int row, int column)
{
    RECT r{};
    if (!CellRect(row, column, &r))
        return;
    r.left -= 2;
    r.top -= 2;
    r.right += 2;
    r.bottom += 2;
    InvalidateRect(grid_, &r, FALSE);
}

std::uint16_t GridControl::Modifiers() const
{
    std::uint16_t bits = 0;
    if (GetKeyState(VK_MENU) & 0x8000)
        bits |= 1;
    if (GetKeyState(VK_CONTROL) & 0x8000)
        bits |= 2;
    if (GetKeyState(VK_SHIFT) & 0x8000)
        bits |= 4;
    return bits;
}

void GridControl::Notify(GridNotify* record)
{
    GridNotifyHeader header;
    header.header.hwndFrom = grid_;
    header.header.idFrom = static_cast<UINT_PTR>(id_);
    header.header.code = 0;
    header.notify = record;
    SendMessage(owner_, WM_NOTIFY, static_cast<WPARAM>(id_), reinterpret_cast<LPARAM>(&header));
}

bool GridControl::BeginEdit(int row, int column, int mode, int key)
{
    InvalidateCell(currentRow, currentColumn);
    if (row < -1 || column < -1 || row >= rows_ || column >= columns_)
        return false;
    currentRow = row;
    currentColumn = column;
    InvalidateCell(row, column);
    GridNotify record;
    record.kind = kGridMayEdit;
    record.key = key;
    record.mode = mode;
    record.modifiers = Modifiers();
    record.row = static_cast<std::int16_t>(row);
    record.column = static_cast<std::int16_t>(column);
    Notify(&record);
    if (record.result == 0)
        return false;
    if (record.mode == 4)
    {
        // Skipped: on in the last direction, unless the row ends here.
        const int key = direction_ > 0 ? VK_RIGHT : VK_LEFT;
        int nextRow = row;
        int nextColumn = column;
        Target(key, &nextRow, &nextColumn);
        if (nextRow != row || nextColumn != column)
            MoveByKey(key, 1);
        return false;
    }
    SetFocus(grid_);
    return true;
}

void GridControl::MoveByKey(int key, int mode)
{
    int row = currentRow;
    int column = currentColumn;
    Target(key, &row, &column);
    SendMessage(grid_, GM_BEGINEDIT, CellParam(row, column), mode);
}

void GridControl::Target(int key, int* row, int* column) const
{
    const bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
    const auto width = [this](int c) { return columnRecords_[static_cast<std::size_t>(c)].width; };
    if (key == VK_RIGHT || (key == VK_TAB && !shift))
    {
        int next = *column + 1;
        while (next < columns_ && width(next) == 0)
            ++next;
        *column = next < columns_ ? next : columns_ - 1;
    }
    else if (key == VK_LEFT || key == VK_TAB)
    {
        int before = *column - 1;
        while (before >= 0 && width(before) == 0)
            --before;
        if (before >= 0)
            *column = before;
    }
    else if (key == VK_UP)
        *row = std::max(*row - 1, headerHeight_ > 0 ? -1 : 0);
    else if (key == VK_DOWN)
        *row = std::min(*row + 1, rows_ - 1);
    else if (key == VK_HOME)
        *column = 0;
    else if (key == VK_END)
        *column = columns_ - 1;
}

void GridControl::Click(int x, int y, int message)
{
    int column = -2;
    if (x < headerWidth_)
        column = -1;
    else
        for (int c = 0; c < columns_; ++c)
        {
            const int left = ColumnLeft(c);
            const int w = columnRecords_[static_cast<std::size_t>(c)].width;
            if (w > 0 && left < x && left + w > x)
            {
                column = c;
                break;
            }
        }
    if (column < -1)
        return;
    int row = -2;
    if (y < headerHeight_)
        row = -1;
    else if ((y - headerHeight_) / rowHeight_ < rows_)
        row = (y - headerHeight_) / rowHeight_;
    if (row < -1)
        return;
    if (column == -1 && !(flags_ & kGridHeaderColumnClicks))
        return;
    if (row == -1 && !(flags_ & kGridEditHeaderRow))
        return;
    BeginEdit(row, column, 1, message);
}

void GridControl::Paint()
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(grid_, &ps);
    if (ps.rcPaint.right <= ps.rcPaint.left || ps.rcPaint.bottom <= ps.rcPaint.top)
    {
        EndPaint(grid_, &ps);
        return;
    }
    const ColorScheme& colours = CurrentColors();
    const COLORREF backColour = background_ != 0 ? background_ : colours.Colour(kPaperColour);
    HBRUSH made = CreateSolidBrush(backColour);
    HBRUSH back = background_ != 0 || colours.Brush(kPaperBrush) == nullptr ? made : colours.Brush(kPaperBrush);
    HGDIOBJ oldFont = font_ != nullptr ? SelectObject(dc, font_) : nullptr;
    const auto draw = [&](int row, int column, COLORREF colour) {
        RECT cell{};
        if (!CellRect(row, column, &cell) || !Meets(cell, ps.rcPaint))
            return;
        HBRUSH fill = colour == backColour ? back : CreateSolidBrush(colour);
        FillRect(dc, &cell, fill);
        if (fill != back)
            DeleteObject(fill);
        SetBkColor(dc, colour);
        DRAWITEMSTRUCT item;
        item.CtlType = ODT_STATIC;
        item.CtlID = static_cast<UINT>(id_);
        item.itemID = static_cast<UINT>(MAKELONG(static_cast<WORD>(column), static_cast<WORD>(row)));
        item.itemAction = ODA_DRAWENTIRE;
        item.itemState = 0x20;
        item.hwndItem = grid_;
        item.hDC = dc;
        item.rcItem = cell;
        SendMessage(owner_, WM_DRAWITEM, static_cast<WPARAM>(id_), reinterpret_cast<LPARAM>(&item));
        if ((flags_ & kGridInvertCurrent) && row == currentRow && column == currentColumn)
            PatBlt(dc, cell.left, cell.top, cell.right - cell.left, cell.bottom - cell.top, DSTINVERT);
    };
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    if (headerWidth_ > 0 && headerHeight_ > 0)
        draw(-1, -1, face);
    if (headerHeight_ > 0)
        for (int c = 0; c < columns_; ++c)
            draw(-1, c, face);
    if (headerWidth_ > 0)
        for (int r = 0; r < rows_; ++r)
            draw(r, -1, face);
    for (int c = 0; c < columns_; ++c)
    {
        const GridColumn& record = columnRecords_[static_cast<std::size_t>(c)];
        if (record.width == 0)
            continue;
        for (int r = 0; r < rows_; ++r)
            draw(r, c, record.colour != 0 ? record.colour : backColour);
    }
    // Beyond the last column and below the last row.
    RECT client{};
    GetClientRect(grid_, &client);
    const int right = ColumnLeft(columns_);
    const int bottom = headerHeight_ + rows_ * rowHeight_;
    RECT rest{right, 0, client.right, client.bottom};
    if (rest.right > rest.left)
        FillRect(dc, &rest, back);
    rest = RECT{0, bottom, std::min(right, static_cast<int>(client.right)), client.bottom};
    if (rest.bottom > rest.top)
        FillRect(dc, &rest, back);
    if (rows_ >= 2 && columns_ >= 2)
    {
        HBRUSH line = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
        const bool closing = (flags_ & (kGridVerticalLines | kGridHorizontalLines | kGridClosingLines)) ==
                             (kGridVerticalLines | kGridHorizontalLines | kGridClosingLines);
        if (flags_ & kGridVerticalLines)
            for (int c = 0; c <= columns_; ++c)
            {
                if (c == columns_ && !closing)
                    break;
                const int thick = c == 0 ? 2 : c == columns_ ? 1 : columnRecords_[static_cast<std::size_t>(c)].lineKind;
                const int x = ColumnLeft(c);
                RECT r{x, headerHeight_, x + thick, bottom};
                FillRect(dc, &r, line);
            }
        if (flags_ & kGridHorizontalLines)
            for (int row = 0; row <= rows_; ++row)
            {
                if (row == rows_ && !closing)
                    break;
                const int y = headerHeight_ + row * rowHeight_;
                RECT r{headerWidth_, y, right, y + (row == 0 && headerHeight_ > 0 ? 2 : 1)};
                FillRect(dc, &r, line);
            }
    }
    if (oldFont != nullptr)
        SelectObject(dc, oldFont);
    DeleteObject(made);
    EndPaint(grid_, &ps);
}

LRESULT GridControl::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg)
    {
    case GM_INVALIDATECELL:
    {
        RECT r{};
        const bool visible = CellRect(RowOf(wParam), ColumnOf(wParam), &r);
        InvalidateCell(RowOf(wParam), ColumnOf(wParam));
        return visible ? 1 : 0;
    }
    case GM_INVALIDATECOLUMN:
    {
        const int column = static_cast<int>(static_cast<std::int32_t>(wParam));
        RECT r{};
        if (!CellRect(-1, column, &r) && !CellRect(0, column, &r))
            return 0;
        r.top = 0;
        r.bottom = headerHeight_ + rows_ * rowHeight_;
        InvalidateRect(grid_, &r, FALSE);
        return 1;
    }
    case GM_SETSIZE:
        return SetSize(RowOf(wParam), ColumnOf(wParam)) ? 1 : 0;
    case GM_SETHEADERS:
        headerWidth_ = std::max(0, static_cast<int>(wParam));
        headerHeight_ = std::max(0, static_cast<int>(lParam));
        InvalidateRect(grid_, nullptr, TRUE);
        return 0;
    case GM_SETCOLUMNWIDTH:
    {
        const int column = static_cast<int>(static_cast<std::int32_t>(wParam));
        RECT client{};
        GetClientRect(grid_, &client);
        const int width = std::min(static_cast<int>(lParam), static_cast<int>(client.right));
        if (column < -1 || column >= columns_ || width < 0)
            return 0;
        if (column < 0)
        {
            if (headerWidth_ == width)
                return 1;
            headerWidth_ = width;
        }
        else
        {
            GridColumn& record = columnRecords_[static_cast<std::size_t>(column)];
            if (record.width == width)
                return 1;
            record.width = static_cast<std::uint16_t>(width);
        }
        InvalidateRect(grid_, nullptr, TRUE);
        return 2;
    }
    case GM_GETCURRENT:
        return static_cast<LRESULT>(CellParam(currentRow, currentColumn));
    case GM_BEGINEDIT:
        return BeginEdit(RowOf(wParam), ColumnOf(wParam), static_cast<int>(lParam), 0) ? 1 : 0;
    case GM_GETCELLRECT:
        return CellRect(RowOf(wParam), ColumnOf(wParam), reinterpret_cast<RECT*>(lParam)) ? 1 : 0;
    case GM_REFRESH:
    case WM_USER + 21:
    case WM_USER + 22:
        InvalidateRect(grid_, nullptr, TRUE);
        return 1;
    case GM_GETFLAGS:
        return static_cast<LRESULT>(flags_);
    case GM_SETFLAGS:
        flags_ = static_cast<std::uint32_t>(lParam);
        InvalidateRect(grid_, nullptr, TRUE);
        return 1;
    case GM_CONFIGURE:
    {
        const auto* config = reinterpret_cast<const GridConfig*>(lParam);
        if (config == nullptr)
            return 0;
        GridControl saved = *this;
        if (Configure(*config))
            return 1;
        *this = saved;
        return 0;
    }
    case GM_TOTALWIDTH:
        return ColumnLeft(columns_) + 1 + ((flags_ & kGridVerticalBar) ? GetSystemMetrics(SM_CXVSCROLL) : 0);
    case GM_TOTALHEIGHT:
        return headerHeight_ + rows_ * rowHeight_ + 1 +
               ((flags_ & kGridHorizontalBar) ? GetSystemMetrics(SM_CYHSCROLL) : 0);
    case GM_SETCOLUMNCOLOUR:
    {
        const int column = static_cast<int>(static_cast<std::int32_t>(wParam));
        if (column >= columns_)
            return 0;
        if (column >= 0)
            columnRecords_[static_cast<std::size_t>(column)].colour = static_cast<COLORREF>(lParam);
        return 1;
    }
    case GM_UPDATENOW:
        UpdateWindow(grid_);
        return 0;
    case WM_PAINT:
        Paint();
        return 0;
    case WM_SETFONT:
        font_ = reinterpret_cast<HFONT>(wParam);
        if (lParam != 0)
            InvalidateRect(grid_, nullptr, TRUE);
        return 0;
    case WM_GETDLGCODE:
        return DLGC_WANTTAB | DLGC_WANTALLKEYS;
    case WM_KEYDOWN:
    {
        const int key = static_cast<int>(wParam);
        const bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
        const bool control = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
        if (key == VK_TAB || key == VK_UP || key == VK_DOWN || key == VK_LEFT || key == VK_RIGHT ||
            key == VK_HOME || key == VK_END)
        {
            direction_ = key == VK_LEFT || key == VK_UP || (key == VK_TAB && shift) ? -1 : 1;
            MoveByKey(key, 1);
            return 0;
        }
        if (key == VK_SPACE || key == VK_RETURN || (control && key >= 'A' && key <= 'Z'))
        {
            GridNotify record;
            record.kind = kGridKey;
            record.key = key;
            record.modifiers = Modifiers();
            record.row = static_cast<std::int16_t>(currentRow);
            record.column = static_cast<std::int16_t>(currentColumn);
            Notify(&record);
            return 0;
        }
        return DefWindowProc(grid_, msg, wParam, lParam);
    }
    case WM_KEYUP:
    {
        const int key = static_cast<int>(wParam);
        if (key == VK_SPACE || key == VK_DELETE ||
            ((GetKeyState(VK_CONTROL) & 0x8000) && key >= 'A' && key <= 'Z'))
            return 0;
        return DefWindowProc(grid_, msg, wParam, lParam);
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
        SetFocus(grid_);
        Click(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam), static_cast<int>(msg));
        return 0;
    default:
        return DefWindowProc(grid_, msg, wParam, lParam);
    }
}

LRESULT GridWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto* grid = reinterpret_cast<GridControl*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
    switch (msg)
    {
    case WM_CREATE:
    {
        const HWND owner = GetParent(hwnd);
        auto* made = new GridControl(owner, hwnd, GetDlgCtrlID(hwnd));
        SetWindowLongPtr(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(made));
        return 0;
    }
    case WM_DESTROY:
        SetWindowLongPtr(hwnd, GWLP_USERDATA, 0);
        delete grid;
        return 0;
    default:
        if (grid == nullptr)
            return DefWindowProc(hwnd, msg, wParam, lParam);
        return grid->HandleMessage(msg, wParam, lParam);
    }
}

bool RegisterGridClass()
{
    static bool registered = false;
    if (registered)
        return true;
    WNDCLASSEX wc;
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = GridWndProc;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.lpszClassName = kGridClass;
    registered = RegisterClassEx(&wc) != 0;
    return registered;
}
