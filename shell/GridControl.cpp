/*
 * Runs a grid window of equal-height rows and individually wide columns, whose cell contents are
 * drawn and judged by an owner window. GridWndProc ties one GridControl to each window and passes
 * messages to HandleMessage, which lays out, scrolls, paints and edits. A single hidden edit
 * control is moved over the current cell when editing starts; GridEditProc sends its keys, clicks
 * and focus losses back to the grid as WM_NOTIFY, and EditorKey decides what follows. The owner
 * hears of these steps through synchronous WM_NOTIFY records and answers by writing into them. Row
 * or column -1 stands for the header throughout. The visible range is cached, so it has to be
 * recomputed after a change of size, header, width or first cell.
 */
#include "shell/GridControl.h"

#include "render/DrawingModesColors.h"
#include "win/gdi.h"
#include "win/input.h"
#include "win/messages.h"
#include "win/window.h"

#include <algorithm>
#include <cstdlib>

using namespace win;

namespace
{

constexpr int kPaperColour = 0;
constexpr int kPaperBrush = ColorScheme::kFirstBrush;
// Ctrl+wheel turns closer together than this are taken as one.
constexpr DWORD kCtrlWheelPause = 500;

// One remembered Ctrl+wheel time for every grid.
bool gCtrlWheelTaken = false;
DWORD gCtrlWheelTime = 0;

// Packs a cell into one message parameter, row in the high word and column in the low. Row -1,
// column 3 becomes 0xFFFF0003.
WPARAM CellParam(int row, int column)
{
    return static_cast<WPARAM>(MAKELONG(static_cast<WORD>(column), static_cast<WORD>(row)));
}

// The cast to a signed 16-bit value brings the header row back: a high word of 0xFFFF gives -1,
// not 65535.
int RowOf(WPARAM cell)
{
    return static_cast<std::int16_t>(HIWORD(static_cast<DWORD>(cell)));
}

int ColumnOf(WPARAM cell)
{
    return static_cast<std::int16_t>(LOWORD(static_cast<DWORD>(cell)));
}

// Rectangles are half open, so two that merely share an edge do not meet and a neighbouring cell
// is not redrawn.
bool Meets(const RECT& a, const RECT& b)
{
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

void Inflate(RECT* r, int dx, int dy)
{
    r->left -= dx;
    r->top -= dy;
    r->right += dx;
    r->bottom += dy;
}

// GetKeyState gives the key as it stood when the current message was queued, not as it is at this
// moment; the high bit means held.
bool Down(int key)
{
    return (GetKeyState(key) & 0x8000) != 0;
}

// Bit 1 is Alt, 2 is Ctrl and 4 is Shift. EditorKey tests the 4 to tell Shift+Tab from Tab.
std::uint16_t KeyModifiers()
{
    std::uint16_t bits = 0;
    if (Down(VK_MENU))
        bits |= 1;
    if (Down(VK_CONTROL))
        bits |= 2;
    if (Down(VK_SHIFT))
        bits |= 4;
    return bits;
}

// The record must point to itself to be accepted. GridEditProc clears both the window's pointer
// and this mark when the editor is destroyed, so callers have to expect null.
GridEditState* EditState(HWND editor)
{
    auto* state = reinterpret_cast<GridEditState*>(GetWindowLongPtr(editor, GWLP_USERDATA));
    return state != nullptr && state->self == state ? state : nullptr;
}

bool IsMoveKey(int key)
{
    return key == VK_TAB || key == VK_UP || key == VK_DOWN || key == VK_LEFT || key == VK_RIGHT ||
           key == VK_HOME || key == VK_END;
}

} // namespace

// One 16-pixel column record stands until the grid is sized. SetSize on its own keeps it as column
// 0, while Configure discards it first.
GridControl::GridControl(HWND owner, HWND grid, int id) : owner_(owner), grid_(grid), id_(id)
{
    columnRecords_.assign(1, GridColumn{0, 16, 16, 1});
    GetClientRect(grid_, &client_);
}

// Makes the editor hidden and without size; PlaceEditor gives it a place later. False leaves the
// grid without an editor, and GridWndProc then refuses to create the window.
bool GridControl::CreateEditor()
{
    editor_ = CreateWindowEx(WS_EX_TRANSPARENT, "EDIT", "",
                             WS_CHILD | WS_CLIPSIBLINGS | WS_BORDER | ES_CENTER | ES_MULTILINE | ES_AUTOHSCROLL, 0, 0,
                             0, 0, grid_, reinterpret_cast<HMENU>(static_cast<LONG_PTR>(kGridEditorId)), nullptr,
                             nullptr);
    if (editor_ == nullptr)
        return false;
    // The edit window owns this record from here on: GridEditProc deletes it on WM_DESTROY.
    auto* state = new GridEditState;
    state->self = state;
    state->header.hwndFrom = editor_;
    state->header.idFrom = kGridEditorId;
    state->grid = grid_;
    state->associated = grid_;
    // The record must be attached before the window procedure is replaced, since GridEditProc
    // looks it up for every message and needs the previous procedure from it.
    SetWindowLongPtr(editor_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(state));
    state->previous =
        reinterpret_cast<WNDPROC>(SetWindowLongPtr(editor_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(GridEditProc)));
    return true;
}

// Keeps the records of columns that remain and gives added ones the default width. The current and
// first cells are pulled back inside the new size; a current row of -1 stays on the header.
bool GridControl::SetSize(int rows, int columns)
{
    // Cells travel as signed 16-bit halves of a message parameter, so an index above 32767 would
    // come back negative.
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
    firstRow = std::min(firstRow, rows_ - 1);
    firstColumn = std::min(firstColumn, columns_ - 1);
    UpdateScrollBars();
    InvalidateRect(grid_, nullptr, TRUE);
    return true;
}

// A row height or column width of zero means the client area is shared out evenly: 420 pixels with
// a 20-pixel header and 8 columns gives (420 - 20) / 8 = 50 each. The remainder of the division
// stays empty.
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
    // Members change from here on, yet SetSize can still refuse more than 32767 rows or columns.
    // GM_CONFIGURE therefore keeps a copy to go back to.
    flags_ = config.flags;
    headerWidth_ = std::max(0, config.headerWidth);
    headerHeight_ = std::max(0, config.headerHeight);
    columnWidth_ = width;
    rowHeight_ = height;
    background_ = config.background;
    firstRow = 0;
    firstColumn = 0;
    // Without this, SetSize would keep the widths, colours and line kinds of the earlier columns
    // instead of giving every column the new default.
    columnRecords_.clear();
    return SetSize(config.rows, config.columns);
}

// Refreshes the cached client rectangle and the visible rows and columns from the first cell,
// header sizes and widths. Scrolling, hit testing and painting read these values, so they call
// this first.
void GridControl::ComputeVisibleRange()
{
    GetClientRect(grid_, &client_);
    const int height = client_.bottom - headerHeight_;
    // Counts a partly shown row, but not for a single leftover pixel. With rows of 20, a height of
    // 101 gives 119 / 20 = 5 rows and 102 gives 120 / 20 = 6, while fullRows is 5 for both.
    visibleRows = std::max(0, (height + rowHeight_ - 2) / rowHeight_);
    fullRows = std::max(0, height / rowHeight_);
    lastRow = std::min(firstRow + visibleRows - 1, rows_ - 1);
    // The smallest first column from which every remaining column fits.
    const int room = client_.right - headerWidth_;
    // Adds widths from the right until they no longer fit. Four columns of 40 in a room of 100
    // reach 80 at column 2 and 120 at column 1, so the answer is 2.
    int rest = 0;
    lastUsefulFirstColumn = columns_;
    for (int c = columns_ - 1; c >= 0; --c)
    {
        rest += columnRecords_[static_cast<std::size_t>(c)].width;
        if (rest > room)
            break;
        lastUsefulFirstColumn = c;
    }
    // When even the last column is wider than the room, the loop stops at once and the start value
    // columns_ is one too many; the last column is taken instead.
    lastUsefulFirstColumn = std::min(lastUsefulFirstColumn, columns_ - 1);
    visibleColumns = 0;
    fullColumns = 0;
    int x = headerWidth_;
    for (int c = firstColumn; c < columns_ && x < client_.right; ++c)
    {
        const int w = columnRecords_[static_cast<std::size_t>(c)].width;
        ++visibleColumns;
        if (x + w <= client_.right)
            ++fullColumns;
        x += w;
    }
    // With no column in view this is firstColumn - 1, so loops from firstColumn to lastColumn run
    // zero times.
    lastColumn = firstColumn + visibleColumns - 1;
}

// Decides which bars are shown, sets their ranges and positions, then recomputes the visible
// range. Bars without a when-needed flag stay as flags_ has them.
void GridControl::UpdateScrollBars()
{
    const std::uint32_t old = flags_;
    if (flags_ & (kGridVerticalBarWhenNeeded | kGridHorizontalBarWhenNeeded))
    {
        RECT client{};
        GetClientRect(grid_, &client);
        // The whole area, whichever bars now take part of it.
        const int cxBar = GetSystemMetrics(SM_CXVSCROLL);
        const int cyBar = GetSystemMetrics(SM_CYHSCROLL);
        const int areaWidth = client.right + ((flags_ & kGridVerticalBar) ? cxBar : 0);
        const int areaHeight = client.bottom + ((flags_ & kGridHorizontalBar) ? cyBar : 0);
        // The extra pixel here and in the height is for the closing line after the last column and
        // row.
        int totalWidth = headerWidth_ + 1;
        for (const GridColumn& column : columnRecords_)
            totalWidth += column.width;
        const int totalHeight = headerHeight_ + rows_ * rowHeight_ + 1;
        bool vertical = (flags_ & kGridVerticalBar) != 0;
        bool horizontal = (flags_ & kGridHorizontalBar) != 0;
        // One bar takes room from the other, so the test runs twice. In an area of 200 by 200 with
        // 17-pixel bars, contents of 210 by 190 first need just the horizontal bar; on the second
        // pass 190 + 17 exceeds 200 and the vertical bar follows.
        for (int pass = 0; pass < 2; ++pass)
        {
            if (flags_ & kGridVerticalBarWhenNeeded)
                vertical = totalHeight + (horizontal ? cyBar : 0) > areaHeight;
            if (flags_ & kGridHorizontalBarWhenNeeded)
                horizontal = totalWidth + (vertical ? cxBar : 0) > areaWidth;
        }
        flags_ = (flags_ & ~(kGridVerticalBar | kGridHorizontalBar)) | (vertical ? kGridVerticalBar : 0u) |
                 (horizontal ? kGridHorizontalBar : 0u);
    }
    ShowScrollBar(grid_, SB_HORZ, (flags_ & kGridHorizontalBar) ? TRUE : FALSE);
    ShowScrollBar(grid_, SB_VERT, (flags_ & kGridVerticalBar) ? TRUE : FALSE);
    if (flags_ & kGridHorizontalBar)
    {
        // The range counts columns, not pixels, and runs to the last column although scrolling
        // normally stops earlier. Scroll makes up for that when it places the box.
        SetScrollRange(grid_, SB_HORZ, 0, columns_ - 1, FALSE);
        if (firstColumn < 0 || firstColumn > columns_ - 1)
            firstColumn = 0;
        SetScrollPos(grid_, SB_HORZ, firstColumn, TRUE);
    }
    if (flags_ & kGridVerticalBar)
    {
        SetScrollRange(grid_, SB_VERT, 0, rows_ - 1, FALSE);
        if (firstRow < 0 || firstRow > rows_ - 1)
            firstRow = 0;
        SetScrollPos(grid_, SB_VERT, firstRow, TRUE);
    }
    // Has to come after the bars are shown or hidden, because they change the client area.
    ComputeVisibleRange();
    // Repaints just for a change of bars. A caller that changed something else that is drawn has
    // to invalidate the grid itself.
    if (flags_ != old)
        InvalidateRect(grid_, nullptr, TRUE);
}

// Adds the widths from firstColumn up to the given column. A column at or before firstColumn gives
// the header's right edge, and columns_ gives the right edge of the last column, which Paint uses.
int GridControl::ColumnLeft(int column) const
{
    int left = headerWidth_;
    for (int c = std::max(0, firstColumn); c < column && c < columns_; ++c)
        left += columnRecords_[static_cast<std::size_t>(c)].width;
    return left;
}

// Gives false, with an empty rectangle, for a cell out of range or scrolled off to the left or
// top. A cell beyond the right or bottom edge still gets its rectangle and true, so true does not
// mean it can be seen. A column of width zero also gives false. The rect pointer may be null.
bool GridControl::CellRect(int row, int column, RECT* rect) const
{
    RECT r{};
    if (rect != nullptr)
        *rect = r;
    if (row < -1 || column < -1 || row >= rows_ || column >= columns_)
        return false;
    if ((column >= 0 && column < firstColumn) || (row >= 0 && row < firstRow))
        return false;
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
        r.top = headerHeight_ + (row - firstRow) * rowHeight_;
        r.bottom = r.top + rowHeight_;
    }
    if (rect != nullptr)
        *rect = r;
    return r.right > r.left && r.bottom > r.top;
}

// Grown by two pixels so that the grid lines along the cell's edges are redrawn with it.
void GridControl::InvalidateCell(int row, int column)
{
    RECT r{};
    if (!CellRect(row, column, &r))
        return;
    Inflate(&r, 2, 2);
    InvalidateRect(grid_, &r, FALSE);
}

std::uint16_t GridControl::Modifiers() const
{
    return KeyModifiers();
}

// SendMessage returns after the owner has handled the record, so the caller can read the owner's
// answer from it straight away. The header lives on the stack and is gone once this returns.
void GridControl::Notify(GridNotify* record)
{
    record->editor = editor_;
    GridNotifyHeader header;
    header.header.hwndFrom = grid_;
    header.header.idFrom = static_cast<UINT_PTR>(id_);
    header.header.code = 0;
    header.notify = record;
    SendMessage(owner_, WM_NOTIFY, static_cast<WPARAM>(id_), reinterpret_cast<LPARAM>(&header));
}

// The record points into text_, so its text holds until the next ReadEditor. The value follows
// atoi: "12a" gives 12, and text that does not begin with a number gives 0.
void GridControl::ReadEditor(GridNotify* record)
{
    text_[0] = '\0';
    if (editor_ != nullptr)
        GetWindowText(editor_, text_, static_cast<int>(sizeof text_));
    text_[kGridTextMax] = '\0';
    record->text = text_;
    record->value = std::atoi(text_);
}

// Makes the given cell the first one, after clamping it into the grid. The boxes are set in any
// case, but the repaint and the editor's move happen just when the first cell changed.
void GridControl::ScrollTo(int row, int column)
{
    const int oldRow = firstRow;
    const int oldColumn = firstColumn;
    firstRow = std::clamp(row, 0, rows_ - 1);
    firstColumn = std::clamp(column, 0, columns_ - 1);
    ComputeVisibleRange();
    if (flags_ & kGridVerticalBar)
        SetScrollPos(grid_, SB_VERT, firstRow, TRUE);
    if (flags_ & kGridHorizontalBar)
        SetScrollPos(grid_, SB_HORZ, firstColumn, TRUE);
    if (firstRow != oldRow || firstColumn != oldColumn)
    {
        InvalidateRect(grid_, nullptr, TRUE);
        FollowEditor();
    }
}

// Scrolls as little as needed to bring the cell fully into view. The header index -1 asks for no
// movement in its direction, since the header does not scroll.
void GridControl::EnsureVisible(int row, int column)
{
    ComputeVisibleRange();
    int toRow = firstRow;
    int toColumn = firstColumn;
    // A row below the view becomes the last full one: row 12 with firstRow 0 and 10 full rows
    // scrolls to 12 - 10 + 1 = 3. The floor of 1 covers a window lower than one row.
    if (row >= 0 && row < rows_)
    {
        if (row < firstRow)
            toRow = row;
        else if (row > firstRow + std::max(1, fullRows) - 1)
            toRow = row - std::max(1, fullRows) + 1;
    }
    if (column >= 0 && column < columns_)
    {
        if (column < firstColumn)
            toColumn = column;
        else
        {
            // Drop columns on the left until the cell's right edge fits.
            const int room = client_.right;
            // With a 20-pixel header, columns of 50 and a client width of 200, showing column 4
            // from column 0 needs 270. Dropping two columns leaves 170, so column 2 comes first. A
            // column wider than the room ends up first itself.
            int right = headerWidth_;
            for (int c = firstColumn; c <= column; ++c)
                right += columnRecords_[static_cast<std::size_t>(c)].width;
            while (toColumn < column && right > room)
                right -= columnRecords_[static_cast<std::size_t>(toColumn++)].width;
        }
    }
    if (toRow != firstRow || toColumn != firstColumn)
        ScrollTo(toRow, toColumn);
}

// Returns 0 when refused, 1 when the width already holds and 2 when it changed. Column -1 sets the
// header column, but not with widenOnly, which also keeps a column from shrinking. The width is
// limited to the client area.
int GridControl::SetColumnWidth(int column, int width, bool widenOnly)
{
    GetClientRect(grid_, &client_);
    width = std::min(width, static_cast<int>(client_.right));
    if (column < (widenOnly ? 0 : -1) || column >= columns_ || width < 0)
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
        if (widenOnly)
            width = std::max(width, static_cast<int>(record.width));
        if (record.width == width)
            return 1;
        record.width = static_cast<std::uint16_t>(width);
    }
    UpdateScrollBars();
    InvalidateRect(grid_, nullptr, TRUE);
    FollowEditor();
    return 2;
}

void GridControl::Refresh()
{
    UpdateScrollBars();
    InvalidateRect(grid_, nullptr, TRUE);
    FollowEditor();
}

// Lays the editor one pixel inside the current cell. The rectangle is kept because WidenEditor
// grows from it; calling this again undoes such growth.
void GridControl::PlaceEditor()
{
    RECT r{};
    CellRect(currentRow, currentColumn, &r);
    Inflate(&r, -1, -1);
    editorRect_ = r;
    if (editor_ != nullptr)
        MoveWindow(editor_, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
}

// Keeps a visible editor on its cell after scrolling or resizing. Once the cell is scrolled off at
// the left or top the edit ends, and the owner gets the text but cannot refuse.
void GridControl::FollowEditor()
{
    if (editor_ == nullptr || !IsWindowVisible(editor_))
        return;
    RECT r{};
    if (CellRect(currentRow, currentColumn, &r))
    {
        PlaceEditor();
        return;
    }
    EndEdit(kGridEditEnds, 0, 1, grid_);
}

// Makes the cell current and asks the owner whether it may be edited. The cell stays current when
// the owner refuses. False is also returned after a skipped cell, even if editing then began in a
// later one.
bool GridControl::BeginEdit(int row, int column, int mode, int key)
{
    const bool editing = editor_ != nullptr && IsWindowVisible(editor_);
    // Hides an open editor without telling the owner, so its text is dropped. Callers that want
    // the text delivered, such as Click and EditorKey, end the edit beforehand.
    EndEdit(0, 0, 0, editing ? grid_ : nullptr);
    InvalidateCell(currentRow, currentColumn);
    if (row < -1 || column < -1 || row >= rows_ || column >= columns_)
        return false;
    // The editor's place depends on the first row and column, so scrolling has to be done before
    // PlaceEditor.
    EnsureVisible(row, column);
    currentRow = row;
    currentColumn = column;
    PlaceEditor();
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
    if (record.mode == kGridModeSkip)
    {
        // Skipped: on in the last direction, unless the row ends here.
        const int moveKey = direction_ > 0 ? VK_RIGHT : VK_LEFT;
        int nextRow = row;
        int nextColumn = column;
        Target(moveKey, &nextRow, &nextColumn);
        if (nextRow != row || nextColumn != column)
            MoveByKey(moveKey, kGridModeEdit);
        return false;
    }
    const int editMode = record.mode == kGridModeNavigate ? kGridModeNavigate : kGridModeEdit;
    if (editor_ == nullptr)
        return false;
    if (GridEditState* state = EditState(editor_))
        state->mode = editMode;
    ShowWindow(editor_, SW_SHOW);
    // With the whole text selected, the first character typed replaces it.
    if (editMode == kGridModeEdit)
        SendMessage(editor_, EM_SETSEL, 0, -1);
    // Marks the focus change as the grid's own, so that a focus loss in the editor meanwhile is
    // not reported as the user leaving.
    ending_ = true;
    SetFocus(editor_);
    ending_ = false;
    return true;
}

// Closes the editor. With notify 0 the text is dropped, with 1 the owner is told, and with 2 the
// owner can also keep the editor open by leaving result at 0. Returns 1 when the editor was
// closed, and 0 when it was refused or none was visible; in the latter case the focus is still
// moved.
int GridControl::EndEdit(int kind, int key, int notify, HWND focus)
{
    if (editor_ == nullptr || !IsWindowVisible(editor_))
    {
        if (focus != nullptr)
            SetFocus(focus);
        return 0;
    }
    if (notify != 0)
    {
        GridNotify record;
        record.kind = kind;
        record.key = key;
        record.row = static_cast<std::int16_t>(currentRow);
        record.column = static_cast<std::int16_t>(currentColumn);
        if (GridEditState* state = EditState(editor_))
        {
            record.mode = state->mode;
            record.modifiers = state->modifiers;
        }
        ReadEditor(&record);
        Notify(&record);
        if (notify == 2 && record.result == 0)
            return 0;
    }
    // Hiding the editor and moving the focus make it lose the focus. Without the mark GridEditProc
    // would report that as a Tab and start ending the same edit again.
    ending_ = true;
    ShowWindow(editor_, SW_HIDE);
    if (focus != nullptr)
        SetFocus(focus);
    ending_ = false;
    InvalidateCell(currentRow, currentColumn);
    return 1;
}

void GridControl::MoveByKey(int key, int mode)
{
    int row = currentRow;
    int column = currentColumn;
    Target(key, &row, &column);
    SendMessage(grid_, GM_BEGINEDIT, CellParam(row, column), mode);
}

// Computes where a key leads without moving there. Left, Right and Tab pass over columns of width
// zero and stop at the row's end instead of wrapping. Up can reach the header row -1 if the header
// has a height. Home and End do not look at widths.
void GridControl::Target(int key, int* row, int* column) const
{
    const bool shift = Down(VK_SHIFT);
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

// Works out two values: the new first row or column, and where the scroll box goes. The box range
// covers all rows, so the middle of the view is shown: first row 40 with 10 visible puts the box
// at 45. At the ends the box is forced to 0 or n - 1, which the middle would not reach.
LRESULT GridControl::Scroll(bool columns, int code, int thumb)
{
    // Dragging does nothing until the box is let go and SB_THUMBPOSITION arrives.
    if (code == SB_THUMBTRACK || code == SB_ENDSCROLL || code > SB_BOTTOM)
        return 0;
    ComputeVisibleRange();
    const int f = columns ? firstColumn : firstRow;
    const int v = columns ? visibleColumns : visibleRows;
    const int vf = columns ? fullColumns : fullRows;
    const int n = columns ? columns_ : rows_;
    // The largest useful first column (row).
    const int last = columns ? lastUsefulFirstColumn : std::max(0, n - vf);
    int to = f;
    // Where the scroll box goes: -1 for the new first plus half the view.
    int box = -1;
    switch (code)
    {
    case SB_LINEUP:
        if (f > 0)
            to = f - 1;
        break;
    case SB_LINEDOWN:
        // The inner maximum keeps a first column that already lies beyond the last useful one from
        // jumping back.
        if (columns)
            to = std::min(f + 1, std::max(f, last));
        else
            to = f + v < n ? f + 1 : last;
        if (to >= last)
            box = n - 1;
        break;
    case SB_PAGEUP:
        if (columns)
        {
            // Take columns leftwards from F until they fill the room.
            int rest = client_.right - headerWidth_;
            to = 0;
            // Makes the old first column the last one in view. With a room of 200 and columns of
            // 50, paging up from 10 uses up the room at column 7, so 7 to 10 are shown. If the
            // columns run out first, column 0 is taken.
            for (int c = f; c >= 0; --c)
            {
                rest -= columnRecords_[static_cast<std::size_t>(c)].width;
                if (rest < 1)
                {
                    to = c;
                    break;
                }
            }
        }
        else
            to = std::max(0, f - v);
        if (to == 0)
            box = 0;
        break;
    case SB_PAGEDOWN:
        // When the first column is already at or past the last useful one, it stays; taking last
        // here could scroll back to the left.
        if (columns && f >= last)
            box = n - 1;
        else
        {
            to = f + vf;
            if (to >= last)
            {
                to = last;
                box = n - 1;
            }
        }
        break;
    case SB_THUMBPOSITION:
    {
        // Undoes the half-view offset of the box: dropped at 45 with 10 rows visible, it gives
        // first row 40.
        to = thumb - v / 2;
        // The 1 allows for a partly shown row counted in v: 100 rows with 11 visible, 10 of them
        // full, stop at 90.
        const int limit = columns ? last : std::max(0, n - v + 1);
        box = thumb;
        if (to > limit)
        {
            to = limit;
            box = n - 1;
        }
        if (to <= 0)
        {
            to = 0;
            box = 0;
        }
        break;
    }
    case SB_TOP:
        to = 0;
        box = 0;
        break;
    case SB_BOTTOM:
        to = last;
        box = n - 1;
        break;
    default:
        break;
    }
    to = std::clamp(to, 0, n - 1);
    if (to != f)
    {
        if (columns)
        {
            firstColumn = to;
            firstRow = std::max(0, firstRow);
        }
        else
            firstRow = to;
        ComputeVisibleRange();
        InvalidateRect(grid_, nullptr, TRUE);
        FollowEditor();
    }
    // Still -1 when no end was reached, so the box marks the middle of the new view.
    if (box < 0)
        box = to + (columns ? visibleColumns : visibleRows) / 2;
    SetScrollPos(grid_, columns ? SB_HORZ : SB_VERT, box, TRUE);
    return 0;
}

// Plain turns scroll one row per notch of 120 through WM_VSCROLL; a smaller turn is rounded to
// zero and ignored. With Ctrl held the grid does not scroll.
void GridControl::Wheel(WPARAM wParam)
{
    const int lines = static_cast<SHORT>(HIWORD(static_cast<DWORD>(wParam))) / 120;
    if (lines == 0)
        return;
    const bool control = (LOWORD(static_cast<DWORD>(wParam)) & MK_CONTROL) != 0 || Down(VK_CONTROL);
    if (!control)
    {
        const WPARAM code = lines > 0 ? SB_LINEUP : SB_LINEDOWN;
        for (int i = 0; i < std::abs(lines); ++i)
            SendMessage(grid_, WM_VSCROLL, code, 0);
        return;
    }
    const DWORD now = static_cast<DWORD>(GetMessageTime());
    // The unsigned difference stays right when the tick count wraps round to zero. The flag lets
    // the first turn through whatever the time is.
    if (gCtrlWheelTaken && now - gCtrlWheelTime < kCtrlWheelPause)
        return;
    MSG waiting;
    // Discards wheel turns already queued for this grid, so that a fast spin counts as one.
    while (PeekMessage(&waiting, grid_, WM_MOUSEWHEEL, WM_MOUSEWHEEL, PM_REMOVE))
    {
    }
    gCtrlWheelTaken = true;
    gCtrlWheelTime = now;
}

// Turns a mouse press into an edit of the cell under it. -2 means no cell was hit, as -1 is taken
// by the header.
void GridControl::Click(int x, int y, int message)
{
    // The open edit is delivered first. The owner may change the grid in answer, so the visible
    // range is computed after it.
    EndEdit(kGridEditorKey, message, 1, grid_);
    ComputeVisibleRange();
    int column = -2;
    if (x < headerWidth_)
        column = -1;
    else
        for (int c = firstColumn; c < columns_ && c <= lastColumn; ++c)
        {
            const int left = ColumnLeft(c);
            const int w = columnRecords_[static_cast<std::size_t>(c)].width;
            // Both edges are excluded: a column at 50 with width 30 takes x from 51 to 79, and a
            // press on 50 hits no column.
            if (w > 0 && left < x && left + w > x)
            {
                column = c;
                break;
            }
        }
    if (column < -1)
        return;
    int row = -2;
    // With a 20-pixel header, rows of 20 and firstRow 5, a press at y 65 gives 5 + 45 / 20 = 7.
    // Below lastRow the row stays at -2.
    if (y < headerHeight_)
        row = -1;
    else if (firstRow + (y - headerHeight_) / rowHeight_ <= lastRow)
        row = firstRow + (y - headerHeight_) / rowHeight_;
    if (row < -1)
        return;
    // Presses on header cells need their flag. The corner, being both header row and header
    // column, needs both flags.
    if (column == -1 && !(flags_ & kGridHeaderColumnClicks))
        return;
    if (row == -1 && !(flags_ & kGridEditHeaderRow))
        return;
    BeginEdit(row, column, kGridModeEdit, message);
}

// Grows the editor to both sides as the text gets longer, and does not shrink it again. Two
// average characters are added as slack: if 95 pixels are needed and 60 are there, the left edge
// moves by 17 and the right by 18.
void GridControl::WidenEditor()
{
    if (editor_ == nullptr)
        return;
    char text[kGridTextMax + 1] = {};
    const int length = GetWindowText(editor_, text, static_cast<int>(sizeof text));
    HDC dc = GetDC(grid_);
    HGDIOBJ old = font_ != nullptr ? SelectObject(dc, font_) : nullptr;
    SIZE size{};
    GetTextExtentPoint32(dc, text, length, &size);
    TEXTMETRICA metrics{};
    GetTextMetrics(dc, &metrics);
    if (old != nullptr)
        SelectObject(dc, old);
    ReleaseDC(grid_, dc);
    const int need = size.cx + 2 * metrics.tmAveCharWidth;
    const int have = editorRect_.right - editorRect_.left;
    if (need <= have)
        return;
    const int more = need - have;
    editorRect_.left -= more / 2;
    editorRect_.right += more - more / 2;
    MoveWindow(editor_, editorRect_.left, editorRect_.top, editorRect_.right - editorRect_.left,
               editorRect_.bottom - editorRect_.top, TRUE);
}

// Handles what GridEditProc reports. The associated window is the grid for keys and clicks in the
// editor, and the window gaining the focus when the user leaves it; in that case no move to
// another cell follows. A result of 0 makes an arrow key beep.
LRESULT GridControl::EditorKey(GridEditState* state)
{
    const int key = state->key;
    const bool toGrid = state->associated == grid_;
    if (key == VK_ESCAPE)
    {
        EndEdit(0, key, 0, state->associated);
        return 1;
    }
    // The key field can also hold a mouse message number. These lie above the virtual key codes,
    // so the two do not clash.
    const bool mouse = key == static_cast<int>(WM_LBUTTONDBLCLK) || key == static_cast<int>(WM_RBUTTONDOWN);
    if (!IsMoveKey(key) && key != VK_RETURN && !mouse)
        return DefWindowProc(grid_, WM_NOTIFY, kGridEditorId, reinterpret_cast<LPARAM>(&state->header));
    // An arrow that leads nowhere is refused (the editor beeps).
    if (toGrid && (key == VK_UP || key == VK_DOWN || key == VK_LEFT || key == VK_RIGHT))
    {
        int row = currentRow;
        int column = currentColumn;
        Target(key, &row, &column);
        if (row == currentRow && column == currentColumn)
            return 0;
    }
    const bool shift = (state->modifiers & 4) != 0;
    // Remembered so that BeginEdit knows which way to go on from a skipped cell.
    if (IsMoveKey(key))
        direction_ = key == VK_LEFT || key == VK_UP || (key == VK_TAB && shift) ? -1 : 1;
    GridNotify record;
    record.kind = kGridEditorKey;
    record.key = key;
    record.row = static_cast<std::int16_t>(currentRow);
    record.column = static_cast<std::int16_t>(currentColumn);
    record.mode = state->mode;
    record.modifiers = state->modifiers;
    ReadEditor(&record);
    Notify(&record);
    // Return and the mouse are reported and leave the editor open; what they mean is up to the
    // owner.
    if (toGrid && (key == VK_RETURN || mouse))
    {
        InvalidateCell(currentRow, currentColumn);
        return 1;
    }
    // A move key tells the owner a second time, now with the right to refuse. On refusal the focus
    // goes back to the editor, which matters when it was already on its way to another window.
    if (EndEdit(kGridEditEnds, key, 2, state->associated) == 0)
    {
        ending_ = true;
        SetFocus(editor_);
        ending_ = false;
        return 1;
    }
    // The mode is read from the record after the owner has seen it, so the owner can choose the
    // mode in which the next cell opens.
    if (toGrid)
        MoveByKey(key, record.mode == kGridModeEdit || record.mode == kGridModeNavigate ? record.mode
                                                                                        : kGridModeEdit);
    return 1;
}

// Inverting twice restores the cell, so calls have to come in pairs unless a repaint lies between.
void GridControl::InvertCell(int row, int column)
{
    if (!(flags_ & kGridInvertCurrent))
        return;
    RECT r{};
    if (!CellRect(row, column, &r))
        return;
    HDC dc = GetDC(grid_);
    HGDIOBJ old = font_ != nullptr ? SelectObject(dc, font_) : nullptr;
    PatBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, DSTINVERT);
    if (old != nullptr)
        SelectObject(dc, old);
    ReleaseDC(grid_, dc);
}

// Draws headers, cells, the empty rest and then the lines. Lines come last because the cell fills
// cover the pixels they stand on.
void GridControl::Paint()
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(grid_, &ps);
    if (ps.rcPaint.right <= ps.rcPaint.left || ps.rcPaint.bottom <= ps.rcPaint.top)
    {
        // EndPaint is needed for an empty rectangle too, since each BeginPaint must be matched.
        EndPaint(grid_, &ps);
        return;
    }
    const ColorScheme& colours = CurrentColors();
    // Zero means the scheme's colour, so black cannot be chosen as the background. The same holds
    // for a column's colour, where zero means the grid's background.
    const COLORREF backColour = background_ != 0 ? background_ : colours.Colour(kPaperColour);
    // This brush is made in either case and deleted at the end. The scheme's brush, when used,
    // belongs to the scheme and must not be deleted here.
    HBRUSH made = CreateSolidBrush(backColour);
    HBRUSH back = background_ != 0 || colours.Brush(kPaperBrush) == nullptr ? made : colours.Brush(kPaperBrush);
    HGDIOBJ oldFont = font_ != nullptr ? SelectObject(dc, font_) : nullptr;
    ComputeVisibleRange();
    // Fills one cell, lets the owner draw into it through WM_DRAWITEM and inverts it if it is
    // current. The inversion has to follow the owner's drawing to take in the contents.
    const auto draw = [&](int row, int column, COLORREF colour) {
        RECT cell{};
        if (!CellRect(row, column, &cell) || !Meets(cell, ps.rcPaint))
            return;
        HBRUSH fill = colour == backColour ? back : CreateSolidBrush(colour);
        FillRect(dc, &cell, fill);
        if (fill != back)
            DeleteObject(fill);
        // Text the owner draws in opaque mode then gets the same background as the fill.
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
        for (int c = firstColumn; c <= lastColumn; ++c)
            draw(-1, c, face);
    if (headerWidth_ > 0)
        for (int r = firstRow; r <= lastRow; ++r)
            draw(r, -1, face);
    for (int c = firstColumn; c <= lastColumn; ++c)
    {
        const GridColumn& record = columnRecords_[static_cast<std::size_t>(c)];
        if (record.width == 0)
            continue;
        for (int r = firstRow; r <= lastRow; ++r)
            draw(r, c, record.colour != 0 ? record.colour : backColour);
    }
    // Beyond the last column and below the last row.
    const int right = ColumnLeft(lastColumn + 1);
    const int bottom = headerHeight_ + (lastRow - firstRow + 1) * rowHeight_;
    // The area right of the columns is cleared over its full height, then the area below the rows
    // up to that edge, so nothing old remains after scrolling to the end.
    RECT rest{right, 0, client_.right, client_.bottom};
    if (rest.right > rest.left)
        FillRect(dc, &rest, back);
    rest = RECT{0, bottom, std::min(right, static_cast<int>(client_.right)), client_.bottom};
    if (rest.bottom > rest.top)
        FillRect(dc, &rest, back);
    if (rows_ >= 2 && columns_ >= 2)
    {
        HBRUSH line = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
        // The line after the last column or row needs all three flags, and is drawn just when that
        // last column or row is in view.
        const bool closing = (flags_ & (kGridVerticalLines | kGridHorizontalLines | kGridClosingLines)) ==
                             (kGridVerticalLines | kGridHorizontalLines | kGridClosingLines);
        const bool allShown = lastColumn == columns_ - 1;
        if (flags_ & kGridVerticalLines)
            for (int c = firstColumn; c <= lastColumn + 1; ++c)
            {
                if (c == lastColumn + 1 && !(closing && allShown))
                    break;
                const int thick = c == 0                ? 2
                                  : c == columns_       ? 1
                                                        : columnRecords_[static_cast<std::size_t>(c)].lineKind;
                const int x = ColumnLeft(c);
                RECT r{x, headerHeight_, x + thick, bottom};
                if (thick > 0)
                    FillRect(dc, &r, line);
            }
        if (flags_ & kGridHorizontalLines)
            for (int row = firstRow; row <= lastRow + 1; ++row)
            {
                if (row == lastRow + 1 && !(closing && lastRow == rows_ - 1))
                    break;
                const int y = headerHeight_ + (row - firstRow) * rowHeight_;
                // The first visible row gets a 2-pixel line under the header, and the others get 1
                // pixel.
                RECT r{headerWidth_, y, right, y + (row == firstRow && headerHeight_ > 0 ? 2 : 1)};
                FillRect(dc, &r, line);
            }
    }
    if (oldFont != nullptr)
        SelectObject(dc, oldFont);
    DeleteObject(made);
    EndPaint(grid_, &ps);
}

// Cells arrive packed in wParam as CellParam makes them, while messages for a whole column carry a
// plain signed number there.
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
        // The header cell fails when the header has no height, so the first visible row is tried
        // before the column counts as not visible.
        if (!CellRect(-1, column, &r) && !CellRect(firstRow, column, &r))
            return 0;
        r.top = 0;
        r.bottom = client_.bottom;
        InvalidateRect(grid_, &r, FALSE);
        return 1;
    }
    case GM_SETSIZE:
        return SetSize(RowOf(wParam), ColumnOf(wParam)) ? 1 : 0;
    case GM_SCROLLTO:
        ScrollTo(std::max(0, RowOf(wParam)), ColumnOf(wParam));
        return 1;
    case GM_GETFIRSTVISIBLE:
        return static_cast<LRESULT>(CellParam(firstRow, firstColumn));
    case GM_SETHEADERS:
        headerWidth_ = std::max(0, static_cast<int>(wParam));
        headerHeight_ = std::max(0, static_cast<int>(lParam));
        UpdateScrollBars();
        InvalidateRect(grid_, nullptr, TRUE);
        return 0;
    case GM_SETCOLUMNWIDTH:
        return SetColumnWidth(static_cast<int>(static_cast<std::int32_t>(wParam)), static_cast<int>(lParam), false);
    case GM_WIDENCOLUMN:
        return SetColumnWidth(static_cast<int>(static_cast<std::int32_t>(wParam)), static_cast<int>(lParam), true);
    case GM_SETLINEKIND:
    {
        const int column = static_cast<int>(static_cast<std::int32_t>(wParam));
        if (column < 0 || column >= columns_)
            return 0;
        // The mask limits the line thickness that Paint draws to 0 through 7.
        columnRecords_[static_cast<std::size_t>(column)].lineKind = static_cast<std::uint8_t>(lParam & 7);
        UpdateScrollBars();
        FollowEditor();
        InvalidateRect(grid_, nullptr, TRUE);
        return 1;
    }
    case GM_GETCURRENT:
        return static_cast<LRESULT>(CellParam(currentRow, currentColumn));
    case GM_BEGINEDIT:
        return BeginEdit(RowOf(wParam), ColumnOf(wParam), static_cast<int>(lParam), 0) ? 1 : 0;
    case GM_GETCELLRECT:
        return CellRect(RowOf(wParam), ColumnOf(wParam), reinterpret_cast<RECT*>(lParam)) ? 1 : 0;
    case GM_ENSUREVISIBLE:
        EnsureVisible(RowOf(wParam), ColumnOf(wParam));
        return 1;
    case GM_REFRESH:
    case GM_REFRESH2:
    case GM_REFRESH3:
        Refresh();
        return 1;
    case GM_GETFLAGS:
        return static_cast<LRESULT>(flags_);
    case GM_SETFLAGS:
        flags_ = static_cast<std::uint32_t>(lParam);
        UpdateScrollBars();
        InvalidateRect(grid_, nullptr, TRUE);
        return 1;
    case GM_CONFIGURE:
    {
        const auto* config = reinterpret_cast<const GridConfig*>(lParam);
        if (config == nullptr)
            return 0;
        // Configure can fail after it has changed members. The copy restores them, and
        // UpdateScrollBars then brings the bars back in line.
        GridControl saved = *this;
        if (Configure(*config))
            return 1;
        *this = saved;
        UpdateScrollBars();
        return 0;
    }
    case GM_TOTALWIDTH:
    {
        int total = headerWidth_ + 1;
        for (const GridColumn& column : columnRecords_)
            total += column.width;
        return total + ((flags_ & kGridVerticalBar) ? GetSystemMetrics(SM_CXVSCROLL) : 0);
    }
    case GM_TOTALHEIGHT:
        return headerHeight_ + rows_ * rowHeight_ + 1 +
               ((flags_ & kGridHorizontalBar) ? GetSystemMetrics(SM_CYHSCROLL) : 0);
    case GM_SETCOLUMNCOLOUR:
    {
        const int column = static_cast<int>(static_cast<std::int32_t>(wParam));
        if (column >= columns_)
            return 0;
        // Nothing is repainted here; GM_INVALIDATECOLUMN or GM_REFRESH makes the new colour show.
        // A negative column is ignored but still answers 1.
        if (column >= 0)
            columnRecords_[static_cast<std::size_t>(column)].colour = static_cast<COLORREF>(lParam);
        return 1;
    }
    case GM_UPDATESCROLLBARS:
        UpdateScrollBars();
        return 0;
    case GM_UPDATENOW:
        UpdateWindow(grid_);
        return 0;
    case WM_PAINT:
        Paint();
        return 0;
    case WM_SIZE:
        UpdateScrollBars();
        FollowEditor();
        return 0;
    case WM_CLOSE:
        // Ends the edit while the editor still exists, so the owner gets the last text.
        EndEdit(kGridEditEnds, 0, 1, nullptr);
        if (editor_ != nullptr)
            DestroyWindow(editor_);
        editor_ = nullptr;
        // GridWndProc deletes this object while the window is being destroyed, so no member may be
        // touched after this call.
        DestroyWindow(grid_);
        return 0;
    case WM_SETFONT:
        // The handle is kept without being copied, and nothing here deletes it. Whoever sends the
        // font must keep it alive while the grid uses it.
        font_ = reinterpret_cast<HFONT>(wParam);
        if (editor_ != nullptr)
            SendMessage(editor_, WM_SETFONT, wParam, 0);
        if (lParam != 0)
            Refresh();
        return 0;
    case WM_GETDLGCODE:
        // In a dialog this keeps Tab, the arrows and Return from being taken for moving between
        // controls.
        return DLGC_WANTTAB | DLGC_WANTALLKEYS;
    case WM_KEYDOWN:
    {
        const int key = static_cast<int>(wParam);
        const bool shift = Down(VK_SHIFT);
        const bool control = Down(VK_CONTROL);
        // With the focus on the grid itself, a move key goes to the next cell and starts editing
        // there.
        if (IsMoveKey(key))
        {
            direction_ = key == VK_LEFT || key == VK_UP || (key == VK_TAB && shift) ? -1 : 1;
            MoveByKey(key, kGridModeEdit);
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
        if (key == VK_SPACE || key == VK_DELETE || (Down(VK_CONTROL) && key >= 'A' && key <= 'Z'))
            return 0;
        return DefWindowProc(grid_, msg, wParam, lParam);
    }
    case WM_COMMAND:
        // The edit control sends EN_UPDATE before it shows changed text, so it is widened in time.
        if (editor_ != nullptr && reinterpret_cast<HWND>(lParam) == editor_ && HIWORD(wParam) == EN_UPDATE)
        {
            WidenEditor();
            return 0;
        }
        return DefWindowProc(grid_, msg, wParam, lParam);
    case WM_NOTIFY:
    {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if (header != nullptr && header->idFrom == static_cast<UINT_PTR>(kGridEditorId) &&
            header->hwndFrom == editor_)
            if (GridEditState* state = EditState(editor_))
                return EditorKey(state);
        return DefWindowProc(grid_, msg, wParam, lParam);
    }
    case WM_HSCROLL:
    case WM_VSCROLL:
    {
        const bool columns = msg == WM_HSCROLL;
        // A direction without a bar does not scroll from here, whoever sent the message.
        if (!(flags_ & (columns ? kGridHorizontalBar : kGridVerticalBar)))
            return DefWindowProc(grid_, msg, wParam, lParam);
        return Scroll(columns, LOWORD(static_cast<DWORD>(wParam)),
                      static_cast<SHORT>(HIWORD(static_cast<DWORD>(wParam))));
    }
    case WM_MOUSEWHEEL:
        if (flags_ & kGridVerticalBar)
            Wheel(wParam);
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
        Click(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam), static_cast<int>(msg));
        return 0;
    default:
        return DefWindowProc(grid_, msg, wParam, lParam);
    }
}

// Stands in front of the edit control's own procedure. It turns keys that leave the cell, clicks
// and a lost focus into notifications for the grid, and passes on what the text needs.
LRESULT GridEditProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    GridEditState* state = EditState(hwnd);
    if (state == nullptr)
        return DefWindowProc(hwnd, msg, wParam, lParam);
    const auto pass = [&]() { return CallWindowProc(state->previous, hwnd, msg, wParam, lParam); };
    // The answer is whatever EditorKey returns. Modifiers are read at this moment because the
    // record is reused for each report.
    const auto tellGrid = [&](int key, HWND associated) {
        state->key = key;
        state->associated = associated;
        state->modifiers = KeyModifiers();
        return SendMessage(state->grid, WM_NOTIFY, static_cast<WPARAM>(kGridEditorId),
                           reinterpret_cast<LPARAM>(&state->header));
    };
    switch (msg)
    {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    {
        const int key = static_cast<int>(wParam);
        const bool sideways = key == VK_LEFT || key == VK_RIGHT;
        if (sideways && state->mode == kGridModeEdit)
        {
            // The caret moves first; only at the text's end is it a move.
            const LRESULT before = SendMessage(hwnd, EM_GETSEL, 0, 0);
            const LRESULT result = pass();
            if (SendMessage(hwnd, EM_GETSEL, 0, 0) != before)
                return result;
        }
        if (sideways || key == VK_UP || key == VK_DOWN)
        {
            if (tellGrid(key, state->grid) == 0)
                MessageBeep(MB_OK);
        }
        // Other keys, Delete and Home among them, end here. Typing still works because characters
        // and Backspace arrive as WM_CHAR.
        return 0;
    }
    case WM_KEYUP:
    case WM_SYSKEYUP:
        return 0;
    case WM_CHAR:
    case WM_SYSCHAR:
    {
        const int ch = static_cast<int>(wParam);
        // These character codes equal the virtual key codes, so EditorKey can treat them as keys.
        // Passing Return on would put a line break into the multi-line edit.
        if (ch == VK_ESCAPE || ch == VK_RETURN || ch == VK_TAB)
        {
            tellGrid(ch, state->grid);
            return 0;
        }
        // In navigate mode typed characters are dropped, so the text cannot be changed.
        return state->mode == kGridModeEdit ? pass() : 0;
    }
    case WM_KILLFOCUS:
    {
        // Null once the grid is being destroyed, because GridWndProc clears the pointer before it
        // deletes the object.
        auto* grid = reinterpret_cast<GridControl*>(GetWindowLongPtr(state->grid, GWLP_USERDATA));
        const bool byUser = grid != nullptr && grid->Editor() == hwnd && !grid->Ending();
        // Leaving by mouse or by another window counts as a Tab, with the window gaining the focus
        // as the associated one. EditorKey then delivers the text without opening another cell.
        if (IsWindowVisible(hwnd) && byUser)
            tellGrid(VK_TAB, reinterpret_cast<HWND>(wParam));
        return pass();
    }
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
        tellGrid(static_cast<int>(msg), state->grid);
        return 0;
    case WM_RBUTTONUP:
        return 0;
    case WM_DESTROY:
    {
        // Copied out because the record is deleted before the last call. Putting the procedure
        // back first lets later messages go straight to the edit control.
        const WNDPROC previous = state->previous;
        SetWindowLongPtr(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
        SetWindowLongPtr(hwnd, GWLP_USERDATA, 0);
        state->self = nullptr;
        delete state;
        return CallWindowProc(previous, hwnd, msg, wParam, lParam);
    }
    default:
        return pass();
    }
}

// Messages that arrive before WM_CREATE has stored the object, or after WM_DESTROY has cleared it,
// go to DefWindowProc.
LRESULT GridWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto* grid = reinterpret_cast<GridControl*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
    switch (msg)
    {
    case WM_CREATE:
    {
        const HWND owner = GetParent(hwnd);
        auto* made = new GridControl(owner, hwnd, GetDlgCtrlID(hwnd));
        if (!made->CreateEditor())
        {
            delete made;
            // Makes the window creation fail. WM_DESTROY can still follow, with no object stored,
            // and deleting null does nothing.
            return -1;
        }
        made->ComputeVisibleRange();
        SetWindowLongPtr(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(made));
        return 0;
    }
    case WM_DESTROY:
        // Cleared before the delete because child windows are destroyed afterwards, and the editor
        // may still look for the grid.
        SetWindowLongPtr(hwnd, GWLP_USERDATA, 0);
        delete grid;
        return 0;
    default:
        if (grid == nullptr)
            return DefWindowProc(hwnd, msg, wParam, lParam);
        return grid->HandleMessage(msg, wParam, lParam);
    }
}

// Registers once and remembers success, as a second registration under the same name would fail.
// After a failure the next call tries again.
bool RegisterGridClass()
{
    static bool registered = false;
    if (registered)
        return true;
    WNDCLASSEX wc;
    // Without this style Windows sends no WM_LBUTTONDBLCLK, and a double click would arrive as two
    // single presses.
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = GridWndProc;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.lpszClassName = kGridClass;
    registered = RegisterClassEx(&wc) != 0;
    return registered;
}
