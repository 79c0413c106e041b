// The "VLSpreadSheet" grid: geometry, what its owner is asked and told, and
// moving between cells by keys and clicks.
#include "shell/GridControl.h"

#include "win/gdi.h"
#include "win/input.h"
#include "win/messages.h"
#include "win/window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace grid_control_test
{

namespace
{

using namespace win;

// One notification as the owner received it. The text is held as a string of its own, so a test
// can still compare it after the message has returned.
struct Seen
{
    int kind, key, row, column;
    std::string text;
};
// The owner's window procedure is a plain function with no route to the fixture, so it talks to
// the tests through these globals. SetUp resets them before each test, and tests clear gSeen again
// in mid-course to drop the notifications caused by their own preparation.
std::vector<Seen> gSeen;
std::vector<UINT> gDrawn;
int gAnswer = 1;     // the owner's result to kind 7
int gAnswerMode = 1; // and the mode it sets
int gVerdict = 1;    // the owner's result to kind 8
const char* gEditorText = nullptr; // set into the editor at kind 7

// Plays the part of the grid's parent: it logs each notification and each draw request, and
// answers the two questions with the values the test has set.
LRESULT OwnerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_NOTIFY)
    {
        auto* header = reinterpret_cast<GridNotifyHeader*>(lParam);
        // A reference to the struct behind lParam, not a copy: result and mode written below are
        // how the answer gets back to the sender, so they must be set before this procedure
        // returns.
        GridNotify& n = *header->notify;
        // A null text is logged as an empty string, because a std::string must not be built from a
        // null pointer.
        gSeen.push_back({n.kind, n.key, n.row, n.column, n.text != nullptr ? n.text : ""});
        if (n.kind == kGridMayEdit)
        {
            n.result = gAnswer;
            n.mode = gAnswerMode;
            // With gEditorText null the editor keeps the text it has.
            if (gEditorText != nullptr)
                SetWindowText(n.editor, gEditorText);
        }
        if (n.kind == kGridEditEnds)
            n.result = gVerdict;
        return 0;
    }
    if (msg == WM_DRAWITEM)
    {
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        // The item number packs a cell as the messages do, row in the high word and column in the
        // low word. The painting test relies on the order of these entries.
        gDrawn.push_back(item->itemID);
        return 1;
    }
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

// Gives each test a visible owner window with one configured grid of 3 rows and 4 columns in it.
class GridTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // Comes first, since the class registration and the windows below must be made in the
        // fresh state, not before it.
        test::ResetWindowing();
        gSeen.clear();
        gDrawn.clear();
        gAnswer = 1;
        gAnswerMode = 1;
        gVerdict = 1;
        gEditorText = nullptr;
        ASSERT_TRUE(RegisterGridClass());
        WNDCLASSEX wc;
        wc.lpfnWndProc = OwnerProc;
        wc.lpszClassName = "GridTestOwner";
        RegisterClassEx(&wc);
        owner = CreateWindowEx(0, "GridTestOwner", "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 300, nullptr,
                               nullptr, nullptr, nullptr);
        // For a child window the menu parameter carries the control's number, here 77. The grid
        // sits at (10, 10) in its owner, so tests that click must convert grid points to screen
        // points first.
        grid = CreateWindowEx(0, kGridClass, "", WS_CHILD | WS_VISIBLE, 10, 10, 300, 200, owner,
                              reinterpret_cast<HMENU>(static_cast<LONG_PTR>(77)), nullptr, nullptr);
        ASSERT_NE(grid, nullptr);
        // With these sizes column c starts at x = 30 + 40c and row r at y = 20 + 18r in the grid's
        // client area. The expected rectangles and click points in the tests are worked out from
        // this.
        GridConfig config;
        config.flags = kGridVerticalLines | kGridHorizontalLines;
        config.rows = 3;
        config.columns = 4;
        config.headerWidth = 30;
        config.headerHeight = 20;
        config.columnWidth = 40;
        config.rowHeight = 18;
        ASSERT_EQ(SendMessage(grid, GM_CONFIGURE, 0, reinterpret_cast<LPARAM>(&config)), 1);
    }
    void TearDown() override { test::ResetWindowing(); }
    // Packs a cell for a message parameter: Cell(2, 0) is 0x00020000. The WORD casts turn a header
    // index of -1 into 0xFFFF, so a negative column cannot spill into the row's half.
    static WPARAM Cell(int row, int column)
    {
        return static_cast<WPARAM>(MAKELONG(static_cast<WORD>(column), static_cast<WORD>(row)));
    }
    std::pair<int, int> Current()
    {
        const LRESULT at = SendMessage(grid, GM_GETCURRENT, 0, 0);
        // The casts to short bring the sign back: 0xFFFF reads as -1. Without them the header row
        // would come out as 65535.
        return {static_cast<short>(HIWORD(at)), static_cast<short>(LOWORD(at))};
    }
    HWND owner = nullptr;
    HWND grid = nullptr;
};

TEST_F(GridTest, CellsSitBesideTheHeadersAndTheTotalsCountThem)
{
    // Index -1 stands for the header row or header column. For cell (2, 3) the left edge is 30 + 3
    // * 40 = 150 and the top is 20 + 2 * 18 = 56; adding 40 and 18 gives 190 and 74.
    struct Case
    {
        int row, column;
        RECT rect;
    };
    const Case cases[] = {
        {-1, -1, {0, 0, 30, 20}},
        {-1, 0, {30, 0, 70, 20}},
        {0, -1, {0, 20, 30, 38}},
        {2, 3, {150, 56, 190, 74}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.row << "," << c.column);
        RECT r{};
        EXPECT_EQ(SendMessage(grid, GM_GETCELLRECT, Cell(c.row, c.column), reinterpret_cast<LPARAM>(&r)), 1);
        EXPECT_EQ(r.left, c.rect.left);
        EXPECT_EQ(r.top, c.rect.top);
        EXPECT_EQ(r.right, c.rect.right);
        EXPECT_EQ(r.bottom, c.rect.bottom);
    }
    RECT r{};
    EXPECT_EQ(SendMessage(grid, GM_GETCELLRECT, Cell(3, 0), reinterpret_cast<LPARAM>(&r)), 0) << "beyond the rows";
    // The totals are header plus cells plus one more pixel: 191 wide here, 75 high below.
    EXPECT_EQ(SendMessage(grid, GM_TOTALWIDTH, 0, 0), 30 + 4 * 40 + 1);
    EXPECT_EQ(SendMessage(grid, GM_TOTALHEIGHT, 0, 0), 20 + 3 * 18 + 1);
    // A bad configuration keeps the old one.
    GridConfig bad;
    bad.rows = 0;
    bad.columns = 2;
    EXPECT_EQ(SendMessage(grid, GM_CONFIGURE, 0, reinterpret_cast<LPARAM>(&bad)), 0);
    // Still 191, so the column count of 2 was not taken over from the rejected configuration
    // either.
    EXPECT_EQ(SendMessage(grid, GM_TOTALWIDTH, 0, 0), 191);
}

TEST_F(GridTest, PaintingAsksTheOwnerForEveryCell)
{
    // Forces the pending paint to happen now, so the draw requests have reached the owner before
    // they are counted.
    UpdateWindow(grid);
    // The corner, 4 column headers, 3 row headers and 12 cells.
    ASSERT_EQ(gDrawn.size(), 20u);
    // The corner is cell (-1, -1), whose two words are both 0xFFFF. It is asked for first, and the
    // bottom right cell last.
    EXPECT_EQ(gDrawn.front(), 0xFFFFFFFFu);
    EXPECT_EQ(gDrawn.back(), static_cast<UINT>(MAKELONG(3, 2)));
}

TEST_F(GridTest, ClicksOfferTheCellAndKeysMove)
{
    // A click on row 1, column 2.
    POINT p{30 + 2 * 40 + 20, 20 + 18 + 9};
    // The point is (130, 47): column 2 spans x 110 to 150 and row 1 spans y 38 to 56.
    ClientToScreen(grid, &p);
    test::Click(p.x, p.y);
    MSG msg;
    // The click takes effect only as its messages are dispatched, so the queue is emptied before
    // anything is checked.
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessage(&msg);
    // No edit was open yet, so the offer of the new cell is the only notification.
    ASSERT_EQ(gSeen.size(), 1u);
    EXPECT_EQ(gSeen[0].kind, kGridMayEdit);
    EXPECT_EQ(gSeen[0].key, static_cast<int>(WM_LBUTTONDOWN));
    EXPECT_EQ(gSeen[0].row, 1);
    EXPECT_EQ(gSeen[0].column, 2);
    EXPECT_EQ(Current(), std::make_pair(1, 2));
    // A click on the header column ends the open edit (kind 12) but is not
    // accepted without its flag.
    POINT header{5, 20 + 9};
    ClientToScreen(grid, &header);
    test::Click(header.x, header.y);
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessage(&msg);
    ASSERT_EQ(gSeen.size(), 2u);
    EXPECT_EQ(gSeen[1].kind, kGridEditorKey);
    // The cell stays the one clicked before, because the header click is not taken as a move.
    EXPECT_EQ(Current(), std::make_pair(1, 2));

    struct Case
    {
        int key;
        std::pair<int, int> to;
    };
    // Column 2 is hidden: Right skips it, Tab stops on the last column.
    SendMessage(grid, GM_SETCOLUMNWIDTH, 2, 0);
    // Sets the starting cell for the moves. The table is one continuous walk: each row starts
    // where the one before it ended, so adding or reordering rows changes the later expectations.
    SendMessage(grid, GM_BEGINEDIT, Cell(0, 1), 1);
    const Case moves[] = {{VK_RIGHT, {0, 3}}, {VK_TAB, {0, 3}}, {VK_LEFT, {0, 1}}, {VK_DOWN, {1, 1}},
                          {VK_DOWN, {2, 1}},  {VK_DOWN, {2, 1}}, {VK_END, {2, 3}}, {VK_HOME, {2, 0}},
                          {VK_UP, {1, 0}}};
    for (const Case& c : moves)
    {
        SCOPED_TRACE(c.key);
        // Sent straight to the grid rather than typed, so the key arrives there whichever window
        // has the focus.
        SendMessage(grid, WM_KEYDOWN, static_cast<WPARAM>(c.key), 0);
        EXPECT_EQ(Current(), c.to);
    }
    // Space goes to the owner as a key on the current cell.
    gSeen.clear();
    SendMessage(grid, WM_KEYDOWN, VK_SPACE, 0);
    ASSERT_EQ(gSeen.size(), 1u);
    EXPECT_EQ(gSeen[0].kind, kGridKey);
    EXPECT_EQ(gSeen[0].key, VK_SPACE);
    // Row 1, column 0 is where the last move of the walk ended.
    EXPECT_EQ(gSeen[0].row, 1);
    EXPECT_EQ(gSeen[0].column, 0);
}

TEST_F(GridTest, AnOwnerThatSkipsACellMovesOnInTheLastDirection)
{
    // Opened while the owner still answers mode 1, so the starting cell is accepted. Mode 4, the
    // skip answer, applies only to the offers made afterwards.
    SendMessage(grid, GM_BEGINEDIT, Cell(0, 0), 1);
    gAnswerMode = 4;
    gSeen.clear();
    // Every offered cell says "skip": the move runs on to the last column
    // and stops there.
    SendMessage(grid, WM_KEYDOWN, VK_RIGHT, 0);
    EXPECT_EQ(Current(), std::make_pair(0, 3));
    // One key gives three offers, columns 1, 2 and 3. The last is skipped too, but there is
    // nowhere further to go, so the run ends there.
    ASSERT_EQ(gSeen.size(), 3u);
    EXPECT_EQ(gSeen[0].column, 1);
    EXPECT_EQ(gSeen[1].column, 2);
    EXPECT_EQ(gSeen[2].column, 3);
    // Backwards likewise, down to the first.
    gSeen.clear();
    SendMessage(grid, WM_KEYDOWN, VK_LEFT, 0);
    EXPECT_EQ(Current(), std::make_pair(0, 0));
    EXPECT_EQ(gSeen.size(), 3u);
}

// Runs the message loop until the queue is empty and then returns, where a GetMessage loop would
// wait. Messages posted by the handlers are dispatched in the same run. TranslateMessage is needed
// because it turns key presses into the character messages an editor reads.
void PumpGrid()
{
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
    {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
}

// Reads the control object out of the window's user data. The cast is right only for windows of
// the grid class.
GridControl* ObjectOf(HWND grid)
{
    return reinterpret_cast<GridControl*>(GetWindowLongPtr(grid, GWLP_USERDATA));
}

// One grid per case, sized so that it shows V cells of which Vf fully.
HWND MakeScrolledGrid(HWND owner, bool columns, int v, int vf, int n)
{
    constexpr int kCell = 40;
    // When V exceeds Vf, half a cell is added so that one more shows in part: V 6 and Vf 5 give 5
    // * 40 + 20 = 220 pixels. There is no allowance for headers, as the configuration sets no
    // header size.
    const int span = vf * kCell + (v > vf ? kCell / 2 : 0);
    // The bar's thickness is added on the side across the scrolling direction. The bar takes its
    // room from there, so the span that decides V and Vf is left whole.
    const int barX = GetSystemMetrics(SM_CXVSCROLL);
    const int barY = GetSystemMetrics(SM_CYHSCROLL);
    const HWND grid = CreateWindowEx(0, kGridClass, "", WS_CHILD | WS_VISIBLE, 0, 0,
                                     columns ? span : 200 + barX, columns ? 200 + barY : span, owner,
                                     reinterpret_cast<HMENU>(static_cast<LONG_PTR>(78)), nullptr, nullptr);
    GridConfig config;
    config.flags = columns ? kGridHorizontalBar : kGridVerticalBar;
    config.rows = columns ? 2 : n;
    config.columns = columns ? n : 2;
    config.columnWidth = kCell;
    config.rowHeight = kCell;
    SendMessage(grid, GM_CONFIGURE, 0, reinterpret_cast<LPARAM>(&config));
    return grid;
}

// Each case puts a new grid at a given first cell, sends one scroll code, and checks the new first
// cell and the position of the scroll box.
TEST_F(GridTest, ScrollCodesMoveTheFirstCellAndTheBoxByTheTable)
{
    struct Case
    {
        bool columns;
        // f is the first cell before the scroll, v the cells showing at least in part, vf those
        // showing in full, n the total, and thumb the position sent with the code.
        int code, f, v, vf, n, thumb;
        // The box usually stands at the middle of the view, first cell plus V / 2: line up from 3
        // with V 5 gives first 2 and box 4. Reaching the last position puts it at N - 1, and
        // paging or dragging to the start puts it at 0. Line up at cell 0 moves nothing, yet the
        // box goes to 2. Codes that do nothing leave it on f, where GM_SCROLLTO put it.
        int toF, box;
    };
    // Rows: Lr = N - Vf. Columns of equal width: Lc = N - Vf.
    const Case cases[] = {
        {false, SB_LINEUP, 3, 5, 5, 20, 0, 2, 4},
        {false, SB_LINEUP, 0, 5, 5, 20, 0, 0, 2},
        {false, SB_LINEDOWN, 3, 5, 5, 20, 0, 4, 6},
        {false, SB_LINEDOWN, 15, 5, 5, 20, 0, 15, 19},
        {false, SB_LINEDOWN, 14, 6, 5, 20, 0, 15, 19},
        {false, SB_PAGEUP, 7, 5, 5, 20, 0, 2, 4},
        {false, SB_PAGEUP, 3, 5, 5, 20, 0, 0, 0},
        {false, SB_PAGEUP, 10, 6, 5, 20, 0, 4, 7},
        {false, SB_PAGEDOWN, 2, 5, 5, 20, 0, 7, 9},
        {false, SB_PAGEDOWN, 12, 5, 5, 20, 0, 15, 19},
        {false, SB_THUMBPOSITION, 0, 5, 5, 20, 10, 8, 10},
        {false, SB_THUMBPOSITION, 9, 5, 5, 20, 1, 0, 0},
        {false, SB_THUMBPOSITION, 0, 5, 5, 20, 19, 16, 19},
        {false, SB_TOP, 9, 5, 5, 20, 0, 0, 0},
        {false, SB_BOTTOM, 2, 5, 5, 20, 0, 15, 19},
        {false, SB_THUMBTRACK, 4, 5, 5, 20, 12, 4, 4},
        {false, SB_ENDSCROLL, 4, 5, 5, 20, 0, 4, 4},
        {false, SB_ENDSCROLL + 1, 4, 5, 5, 20, 0, 4, 4},
        {true, SB_LINELEFT, 3, 4, 4, 12, 0, 2, 4},
        {true, SB_LINELEFT, 0, 4, 4, 12, 0, 0, 2},
        {true, SB_LINERIGHT, 3, 4, 4, 12, 0, 4, 6},
        {true, SB_LINERIGHT, 8, 4, 4, 12, 0, 8, 11},
        {true, SB_LINERIGHT, 2, 5, 4, 12, 0, 3, 5},
        {true, SB_PAGELEFT, 6, 4, 4, 12, 0, 3, 5},
        {true, SB_PAGELEFT, 2, 4, 4, 12, 0, 0, 0},
        {true, SB_PAGERIGHT, 2, 4, 4, 12, 0, 6, 8},
        {true, SB_PAGERIGHT, 6, 4, 4, 12, 0, 8, 11},
        {true, SB_PAGERIGHT, 8, 4, 4, 12, 0, 8, 11},
        {true, SB_PAGERIGHT, 2, 5, 4, 12, 0, 6, 8},
        {true, SB_THUMBPOSITION, 0, 4, 4, 12, 6, 4, 6},
        {true, SB_THUMBPOSITION, 0, 4, 4, 12, 11, 8, 11},
        {true, SB_THUMBPOSITION, 5, 4, 4, 12, 1, 0, 0},
        {true, SB_TOP, 5, 4, 4, 12, 0, 0, 0},
        {true, SB_BOTTOM, 1, 4, 4, 12, 0, 8, 11},
        {true, SB_THUMBTRACK, 3, 4, 4, 12, 9, 3, 3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << (c.columns ? "columns" : "rows") << " code " << c.code << " F " << c.f
                                        << " V " << c.v << " Vf " << c.vf << " N " << c.n << " p " << c.thumb);
        const HWND scrolled = MakeScrolledGrid(owner, c.columns, c.v, c.vf, c.n);
        ASSERT_NE(scrolled, nullptr);
        // Sets the starting cell for this case; the row or column that is not scrolled stays 0.
        SendMessage(scrolled, GM_SCROLLTO, c.columns ? Cell(0, c.f) : Cell(c.f, 0), 0);
        const GridControl* object = ObjectOf(scrolled);
        // The expected numbers mean something only if the window really shows V and Vf cells, so a
        // wrong size stops the test here instead of failing later as a wrong scroll.
        ASSERT_EQ(c.columns ? object->visibleColumns : object->visibleRows, c.v);
        ASSERT_EQ(c.columns ? object->fullColumns : object->fullRows, c.vf);
        const UINT msg = c.columns ? WM_HSCROLL : WM_VSCROLL;
        // The low word carries the scroll code and the high word the box position, which only the
        // thumb codes use.
        EXPECT_EQ(SendMessage(scrolled, msg, MAKELONG(c.code, c.thumb), 0), 0);
        const LRESULT first = SendMessage(scrolled, GM_GETFIRSTVISIBLE, 0, 0);
        EXPECT_EQ(c.columns ? LOWORD(first) : HIWORD(first), c.toF);
        EXPECT_EQ(GetScrollPos(scrolled, c.columns ? SB_HORZ : SB_VERT), c.box);
        DestroyWindow(scrolled);
    }
}

TEST_F(GridTest, ScrollingNeedsItsBarAndBarsShowWhenNeeded)
{
    // Without bit 0 a vertical scroll goes to the default procedure.
    SendMessage(grid, WM_VSCROLL, SB_LINEDOWN, 0);
    EXPECT_EQ(SendMessage(grid, GM_GETFIRSTVISIBLE, 0, 0), 0);
    struct Case
    {
        int width;
        bool bar;
    };
    // 3 rows, 4 columns of 40, header 20: total 30 + 160 + 1 = 191 (the
    // fixture's header column is 30 wide).
    const Case cases[] = {{191, false}, {190, true}, {300, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.width);
        // The size is set before the flags, so the need for a bar is judged at the new width. The
        // third case follows one that had a bar and thus also shows that the bar goes away again.
        MoveWindow(grid, 0, 0, c.width, 200, FALSE);
        SendMessage(grid, GM_SETFLAGS, 0, kGridHorizontalBarWhenNeeded | kGridVerticalLines);
        const auto flags = static_cast<std::uint32_t>(SendMessage(grid, GM_GETFLAGS, 0, 0));
        EXPECT_EQ((flags & kGridHorizontalBar) != 0, c.bar);
        EXPECT_EQ(flags & kGridVerticalBar, 0u);
        RECT client{};
        GetClientRect(grid, &client);
        // A scroll bar lies outside the client area, so the client height shrinks by exactly its
        // thickness when it appears.
        EXPECT_EQ(client.bottom, 200 - (c.bar ? GetSystemMetrics(SM_CYHSCROLL) : 0));
    }
    // The rows need more height than a 60-pixel grid has.
    MoveWindow(grid, 0, 0, 300, 60, FALSE);
    SendMessage(grid, GM_SETFLAGS, 0, kGridVerticalBarWhenNeeded);
    // The rows need 20 + 3 * 18 + 1 = 75 pixels. Only the "when needed" flag was set, so the plain
    // bar flag read back here was added by the grid itself.
    EXPECT_NE(SendMessage(grid, GM_GETFLAGS, 0, 0) & kGridVerticalBar, 0);
    int low = -1;
    int high = -1;
    GetScrollRange(grid, SB_VERT, &low, &high);
    EXPECT_EQ(low, 0);
    // The range ends at the last row's index, 3 - 1, not at the last useful first row.
    EXPECT_EQ(high, 2);
    // Scrolling to a row and asking for a cell to show.
    SendMessage(grid, GM_SCROLLTO, Cell(2, 0), 0);
    // Row 2 becomes first although two rows fit below the header: GM_SCROLLTO is not held back to
    // a full last page.
    EXPECT_EQ(SendMessage(grid, GM_GETFIRSTVISIBLE, 0, 0), static_cast<LRESULT>(Cell(2, 0)));
    RECT r{};
    EXPECT_EQ(SendMessage(grid, GM_GETCELLRECT, Cell(1, 0), reinterpret_cast<LPARAM>(&r)), 0) << "scrolled away";
    EXPECT_EQ(SendMessage(grid, GM_GETCELLRECT, Cell(2, 0), reinterpret_cast<LPARAM>(&r)), 1);
    // The first visible row sits directly under the 20-pixel header, whatever its index.
    EXPECT_EQ(r.top, 20);
    SendMessage(grid, GM_ENSUREVISIBLE, Cell(0, 0), 0);
    EXPECT_EQ(HIWORD(SendMessage(grid, GM_GETFIRSTVISIBLE, 0, 0)), 0);
    SendMessage(grid, GM_ENSUREVISIBLE, Cell(2, 0), 0);
    // 60 pixels less the header leave 40, room for two full rows of 18, so showing row 2 from
    // first row 0 needs a scroll of just one.
    EXPECT_EQ(HIWORD(SendMessage(grid, GM_GETFIRSTVISIBLE, 0, 0)), 1) << "as little as needed: rows 1 and 2 show";
}

TEST_F(GridTest, TheWheelScrollsLinesAndCtrlTakesTheWaitingTurns)
{
    // The Ctrl rule depends on elapsed time, so the test steers the clock itself instead of
    // waiting.
    test::UseFakeClock(5000);
    MoveWindow(grid, 0, 0, 300, 60, FALSE);
    SendMessage(grid, GM_SETFLAGS, 0, kGridVerticalBar);
    // Columns go in the low word and rows in the high word. Thirty rows leave room to scroll, so
    // no expectation below is cut short by the end of the grid.
    SendMessage(grid, GM_SETSIZE, MAKELONG(4, 30), 0);
    const auto firstRow = [&] { return HIWORD(SendMessage(grid, GM_GETFIRSTVISIBLE, 0, 0)); };
    const auto wheel = [](int delta, WPARAM keys) {
        // The keys go in the low word and the signed distance in the high word. The casts keep a
        // negative distance from spilling into other bits.
        return static_cast<WPARAM>(MAKELONG(static_cast<WORD>(keys), static_cast<WORD>(static_cast<SHORT>(delta))));
    };
    // Toward the user: lines down; away: up; less than a notch: nothing.
    PostMessage(grid, WM_MOUSEWHEEL, wheel(-360, 0), 0);
    PumpGrid();
    // A notch is 120, so -360 is three notches and one line each.
    EXPECT_EQ(firstRow(), 3);
    PostMessage(grid, WM_MOUSEWHEEL, wheel(120, 0), 0);
    PostMessage(grid, WM_MOUSEWHEEL, wheel(-100, 0), 0);
    PumpGrid();
    // The turn of 120 goes from row 3 back to 2, and the -100 after it changes nothing.
    EXPECT_EQ(firstRow(), 2);

    // With Ctrl nothing scrolls and the turns waiting behind are taken.
    const auto waiting = [&] {
        int count = 0;
        MSG msg;
        std::vector<MSG> kept;
        // The messages must be removed to be counted, since peeking without removal would return
        // the same first one again and again. They are posted back afterwards in the same order,
        // so counting does not disturb the queue.
        while (PeekMessage(&msg, grid, WM_MOUSEWHEEL, WM_MOUSEWHEEL, PM_REMOVE))
            kept.push_back(msg);
        for (const MSG& m : kept)
            PostMessage(m.hwnd, m.message, m.wParam, m.lParam);
        count = static_cast<int>(kept.size());
        return count;
    };
    // The Ctrl turn is read from the queue as the message loop would; the
    // plain turns stay waiting in the queue while it is handled.
    const auto turnWithCtrl = [&] {
        // Posted last, behind the plain turns. The loop below draws messages until it meets this
        // one, recognised by its wParam, and sets the others aside.
        PostMessage(grid, WM_MOUSEWHEEL, wheel(-120, MK_CONTROL), 0);
        std::vector<MSG> others;
        MSG msg;
        bool found = false;
        while (!found && PeekMessage(&msg, grid, WM_MOUSEWHEEL, WM_MOUSEWHEEL, PM_REMOVE))
        {
            found = msg.wParam == wheel(-120, MK_CONTROL);
            if (!found)
                others.push_back(msg);
        }
        // A failed assertion here leaves only the lambda, not the whole test.
        ASSERT_TRUE(found);
        // The plain turns must be back in the queue before the dispatch, because the grid looks
        // for them while it handles the Ctrl turn.
        for (const MSG& m : others)
            PostMessage(m.hwnd, m.message, m.wParam, m.lParam);
        DispatchMessage(&msg);
    };
    PostMessage(grid, WM_MOUSEWHEEL, wheel(-120, 0), 0);
    PostMessage(grid, WM_MOUSEWHEEL, wheel(-120, 0), 0);
    turnWithCtrl();
    EXPECT_EQ(waiting(), 0) << "the waiting turns were removed";
    // The removed turns were thrown away, not scrolled: two of them would have moved the grid to
    // row 4.
    EXPECT_EQ(firstRow(), 2);
    // A second Ctrl turn within 500 ms leaves the queue alone.
    test::AdvanceClock(100);
    PostMessage(grid, WM_MOUSEWHEEL, wheel(-120, 0), 0);
    turnWithCtrl();
    EXPECT_EQ(waiting(), 1);
    EXPECT_EQ(firstRow(), 2);
    // Later it takes them again.
    test::AdvanceClock(600);
    turnWithCtrl();
    // The clock is now 600 ms past the second Ctrl turn and 700 past the first. The turn left
    // waiting before is the one taken here.
    EXPECT_EQ(waiting(), 0);
    EXPECT_EQ(firstRow(), 2);
    // The time is one for all grids: a second grid's Ctrl turn right after
    // leaves its queue alone.
    const HWND other = MakeScrolledGrid(owner, false, 2, 2, 10);
    PostMessage(other, WM_MOUSEWHEEL, wheel(-120, 0), 0);
    PostMessage(other, WM_MOUSEWHEEL, wheel(-120, MK_CONTROL), 0);
    MSG first;
    ASSERT_TRUE(PeekMessage(&first, other, WM_MOUSEWHEEL, WM_MOUSEWHEEL, PM_REMOVE));
    MSG control;
    ASSERT_TRUE(PeekMessage(&control, other, WM_MOUSEWHEEL, WM_MOUSEWHEEL, PM_REMOVE));
    // Puts the plain turn back so that it is waiting when the Ctrl turn is dispatched.
    PostMessage(other, first.message, first.wParam, first.lParam);
    DispatchMessage(&control);
    MSG still;
    EXPECT_TRUE(PeekMessage(&still, other, WM_MOUSEWHEEL, WM_MOUSEWHEEL, PM_NOREMOVE));
    DestroyWindow(other);
    // Without the vertical bar the wheel does nothing.
    SendMessage(grid, GM_SETFLAGS, 0, 0);
    // Two notches down would give row 4 if the bar were there.
    PostMessage(grid, WM_MOUSEWHEEL, wheel(-240, 0), 0);
    PumpGrid();
    EXPECT_EQ(firstRow(), 2);
}

// Adds the in-cell editor: a known font, the editor's handle, and an empty list of beeps.
class GridEditTest : public GridTest
{
  protected:
    void SetUp() override
    {
        // Must come first, as everything below needs the grid it creates.
        GridTest::SetUp();
        HFONT font = CreateFontA(-12, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET, 0, 0, 0, 0, "Arial");
        SendMessage(grid, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
        // Kept so that a test can measure text in the very font the editor uses, and so that it
        // can be deleted at the end.
        made = font;
        // Fetched once and used throughout: the same editor window serves each cell, so the handle
        // stays valid as the edit moves.
        editor = ObjectOf(grid)->Editor();
        ASSERT_NE(editor, nullptr);
        // Taking the beeps also empties the list, so later checks see only those of the test
        // itself.
        test::TakeBeeps();
    }
    void TearDown() override
    {
        // The windows go before the font, since WM_SETFONT does not hand over ownership and a font
        // should not be deleted while a control still uses it.
        GridTest::TearDown();
        DeleteObject(made);
    }
    // Reduces the log to its sequence of kinds, so a test can check the order of the conversation
    // in one comparison.
    std::vector<int> Kinds() const
    {
        std::vector<int> kinds;
        for (const Seen& s : gSeen)
            kinds.push_back(s.kind);
        return kinds;
    }
    HFONT made = nullptr;
    HWND editor = nullptr;
};

TEST_F(GridEditTest, TabFromTheEditorMovesOnAndStopsAtTheLastColumn)
{
    SendMessage(grid, GM_SETCOLUMNWIDTH, 2, 0);
    ASSERT_EQ(SendMessage(grid, GM_BEGINEDIT, Cell(0, 1), 1), 1);
    EXPECT_TRUE(IsWindowVisible(editor));
    EXPECT_EQ(GetFocus(), editor);
    gSeen.clear();
    // Tab: kind 12, kind 8, and column 2 (width 0) skipped.
    test::KeyPress(VK_TAB);
    PumpGrid();
    // The order matters: the key is reported with the old cell, then the owner may refuse the end,
    // and only then is the next cell offered.
    EXPECT_EQ(Kinds(), (std::vector<int>{kGridEditorKey, kGridEditEnds, kGridMayEdit}));
    EXPECT_EQ(Current(), std::make_pair(0, 3));
    EXPECT_EQ(GetFocus(), editor);
    // On the last column Tab offers the same cell again.
    gSeen.clear();
    test::KeyPress(VK_TAB);
    PumpGrid();
    EXPECT_EQ(Current(), std::make_pair(0, 3));
    ASSERT_EQ(gSeen.size(), 3u);
    EXPECT_EQ(gSeen[2].column, 3);
    // Esc ends without telling the owner; the grid has the focus.
    gSeen.clear();
    test::KeyPress(VK_ESCAPE);
    PumpGrid();
    EXPECT_TRUE(gSeen.empty());
    EXPECT_FALSE(IsWindowVisible(editor));
    EXPECT_EQ(GetFocus(), grid);
}

TEST_F(GridEditTest, AnOwnerThatRefusesTheEndKeepsTheEditorOpen)
{
    ASSERT_EQ(SendMessage(grid, GM_BEGINEDIT, Cell(1, 1), 1), 1);
    gVerdict = 0;
    gSeen.clear();
    test::KeyPress(VK_TAB);
    PumpGrid();
    // The refusal breaks the sequence before any new cell is offered, so cell, focus and editor
    // all stay as they were.
    EXPECT_EQ(Kinds(), (std::vector<int>{kGridEditorKey, kGridEditEnds}));
    EXPECT_TRUE(IsWindowVisible(editor));
    EXPECT_EQ(GetFocus(), editor);
    EXPECT_EQ(Current(), std::make_pair(1, 1));
    // Enter is reported but keeps the editor, whatever the owner says.
    gVerdict = 1;
    gSeen.clear();
    test::KeyPress(VK_RETURN);
    PumpGrid();
    EXPECT_EQ(Kinds(), (std::vector<int>{kGridEditorKey}));
    EXPECT_TRUE(IsWindowVisible(editor));
}

TEST_F(GridEditTest, AClickWhileEditingEndsThatEditThenOffersTheCell)
{
    gEditorText = "42";
    ASSERT_EQ(SendMessage(grid, GM_BEGINEDIT, Cell(0, 0), 1), 1);
    gSeen.clear();
    POINT p{30 + 3 * 40 + 20, 20 + 2 * 18 + 9};
    // The point is (170, 65), inside column 3 (150 to 190) and row 2 (56 to 74).
    ClientToScreen(grid, &p);
    test::Click(p.x, p.y);
    PumpGrid();
    // Unlike Tab, a click does not ask with kGridEditEnds. The old text reaches the owner with the
    // kGridEditorKey report, which still names the old cell.
    ASSERT_EQ(gSeen.size(), 2u);
    EXPECT_EQ(gSeen[0].kind, kGridEditorKey);
    EXPECT_EQ(gSeen[0].key, static_cast<int>(WM_LBUTTONDOWN));
    EXPECT_EQ(gSeen[0].text, "42");
    EXPECT_EQ(std::make_pair(gSeen[0].row, gSeen[0].column), std::make_pair(0, 0));
    EXPECT_EQ(gSeen[1].kind, kGridMayEdit);
    EXPECT_EQ(std::make_pair(gSeen[1].row, gSeen[1].column), std::make_pair(2, 3));
    EXPECT_EQ(GetFocus(), editor);
    // A refused offer leaves the grid with the focus.
    gAnswer = 0;
    POINT q{30 + 20, 20 + 9};
    ClientToScreen(grid, &q);
    test::Click(q.x, q.y);
    PumpGrid();
    EXPECT_FALSE(IsWindowVisible(editor));
    EXPECT_EQ(GetFocus(), grid);
    // The refused cell still becomes the current one; only the editor stays closed.
    EXPECT_EQ(Current(), std::make_pair(0, 0));
}

TEST_F(GridEditTest, ArrowsNavigateByModeAndARefusedOneOnlyBeeps)
{
    // Mode 1: Left moves the caret first; at the text's start it moves.
    gEditorText = "ab";
    ASSERT_EQ(SendMessage(grid, GM_BEGINEDIT, Cell(1, 2), 1), 1);
    // Places the caret between the two letters, so the first Left has one step to go inside the
    // text and the second has none.
    SendMessage(editor, EM_SETSEL, 1, 1);
    gSeen.clear();
    test::KeyPress(VK_LEFT);
    PumpGrid();
    EXPECT_TRUE(gSeen.empty()) << "the caret moved";
    test::KeyPress(VK_LEFT);
    PumpGrid();
    EXPECT_EQ(Current(), std::make_pair(1, 1));
    // Mode 2: arrows move at once and characters are not taken.
    gAnswerMode = 2;
    // The mode is given with the answer to an offer, so the cell has to be offered again for mode
    // 2 to take hold.
    ASSERT_EQ(SendMessage(grid, GM_BEGINEDIT, Cell(1, 1), 1), 1);
    test::TypeChar('x');
    PumpGrid();
    char text[8] = {};
    GetWindowText(editor, text, sizeof text);
    EXPECT_STREQ(text, "ab");
    test::KeyPress(VK_RIGHT);
    PumpGrid();
    EXPECT_EQ(Current(), std::make_pair(1, 2));
    // Up to the header row, then Up again is refused: a beep, no box, the
    // editor stays.
    test::KeyPress(VK_UP);
    // From row 1 the two Ups go to row 0 and then to the header row, -1. Both are allowed, so no
    // beep is expected until the third.
    PumpGrid();
    test::KeyPress(VK_UP);
    PumpGrid();
    EXPECT_EQ(Current(), std::make_pair(-1, 2));
    EXPECT_TRUE(test::TakeBeeps().empty());
    gSeen.clear();
    test::KeyPress(VK_UP);
    PumpGrid();
    EXPECT_EQ(test::TakeBeeps(), (std::vector<UINT>{MB_OK}));
    EXPECT_TRUE(gSeen.empty());
    EXPECT_TRUE(IsWindowVisible(editor));
    EXPECT_EQ(GetFocus(), editor);
}

TEST_F(GridEditTest, TheEditorWidensEvenlyAndItsTextIsBounded)
{
    ASSERT_EQ(SendMessage(grid, GM_BEGINEDIT, Cell(1, 1), 1), 1);
    RECT before{};
    GetWindowRect(editor, &before);
    EXPECT_EQ(before.right - before.left, 38) << "one pixel inside the 40-pixel cell";
    // One change of text: one widening.
    SendMessage(editor, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>("WWWWWWWW"));
    PumpGrid();
    HDC dc = GetDC(grid);
    // The text must be measured in the editor's font; the device context would otherwise use its
    // default one.
    HGDIOBJ old = SelectObject(dc, made);
    SIZE size{};
    GetTextExtentPoint32(dc, "WWWWWWWW", 8, &size);
    TEXTMETRICA tm{};
    GetTextMetrics(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(grid, dc);
    // The wanted width is the text plus two average characters of slack.
    const int need = size.cx + 2 * tm.tmAveCharWidth;
    ASSERT_GT(need, 38);
    RECT after{};
    GetWindowRect(editor, &after);
    EXPECT_EQ(after.right - after.left, need);
    // The left side takes the rounded-down half and the right side the rest: 51 extra pixels would
    // split into 25 and 26.
    EXPECT_EQ(before.left - after.left, (need - 38) / 2);
    EXPECT_EQ(after.right - before.right, need - 38 - (need - 38) / 2);
    // The owner sees at most 254 characters of a longer text.
    const std::string longText(300, '7');
    SetWindowText(editor, longText.c_str());
    gSeen.clear();
    // Enter makes the grid report the text without closing the editor, which gives exactly one
    // notification to inspect.
    test::KeyPress(VK_RETURN);
    PumpGrid();
    ASSERT_EQ(gSeen.size(), 1u);
    EXPECT_EQ(gSeen[0].text, std::string(254, '7'));
}

TEST_F(GridEditTest, TheEditorFollowsScrollingOrEndsWhenItsCellGoes)
{
    // 80 pixels less the header leave 60, so three rows of 18 fit in full and row 2 can be edited
    // without scrolling.
    MoveWindow(grid, 0, 0, 300, 80, FALSE);
    SendMessage(grid, GM_SETFLAGS, 0, kGridVerticalBar);
    SendMessage(grid, GM_SETSIZE, MAKELONG(4, 10), 0);
    ASSERT_EQ(SendMessage(grid, GM_BEGINEDIT, Cell(2, 1), 1), 1);
    RECT at{};
    GetWindowRect(editor, &at);
    SendMessage(grid, WM_VSCROLL, SB_LINEDOWN, 0);
    RECT moved{};
    GetWindowRect(editor, &moved);
    // One line down moves the cell up by one row height, and the editor goes with it.
    EXPECT_EQ(at.top - moved.top, 18);
    EXPECT_TRUE(IsWindowVisible(editor));
    gSeen.clear();
    SendMessage(grid, WM_VSCROLL, SB_PAGEDOWN, 0);
    // The page takes row 2 out of view above. The owner is asked about the end just as with Tab,
    // but no other cell is offered.
    EXPECT_EQ(Kinds(), (std::vector<int>{kGridEditEnds}));
    EXPECT_FALSE(IsWindowVisible(editor));
    EXPECT_EQ(GetFocus(), grid);
}

TEST_F(GridTest, LineKindsSetTheThicknessOfEachColumnsLeftLine)
{
    // Replaces the fixture's configuration with one without header sizes or horizontal lines, so
    // columns start at x = 0, 40, 80 and 120 and only vertical lines can show.
    GridConfig config;
    config.flags = kGridVerticalLines;
    config.rows = 3;
    config.columns = 4;
    config.columnWidth = 40;
    config.rowHeight = 18;
    config.background = RGB(255, 255, 255);
    ASSERT_EQ(SendMessage(grid, GM_CONFIGURE, 0, reinterpret_cast<LPARAM>(&config)), 1);
    EXPECT_EQ(SendMessage(grid, GM_SETLINEKIND, 1, 0), 1);
    // 11 is binary 1011, and its low three bits, 011, are 3.
    EXPECT_EQ(SendMessage(grid, GM_SETLINEKIND, 2, 11), 1) << "the low 3 bits: 3";
    EXPECT_EQ(SendMessage(grid, GM_SETLINEKIND, 4, 1), 0);
    EXPECT_EQ(SendMessage(grid, GM_WIDENCOLUMN, 3, 30), 1) << "already wider";
    // The results differ: 1 when the column already has the width, 2 when it was widened. Column 3
    // is the last, so widening it shifts none of the lines tested below.
    EXPECT_EQ(SendMessage(grid, GM_WIDENCOLUMN, 3, 50), 2);
    InvalidateRect(grid, nullptr, TRUE);
    UpdateWindow(grid);
    HDC dc = GetDC(grid);
    // Samples y = 9, the middle of the first 18-pixel row. The owner's procedure draws nothing for
    // a cell, so what is found there was painted by the grid itself.
    const auto black = [&](int x) { return GetPixel(dc, x, 9) == RGB(0, 0, 0); };
    struct Case
    {
        int x;
        bool line;
    };
    // Column 0: 2 pixels; column 1: none; column 2: 3; column 3: 1.
    const Case cases[] = {{0, true},   {1, true},   {2, false},  {40, false}, {41, false},
                          {80, true},  {82, true},  {83, false}, {120, true}, {121, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(black(c.x), c.line);
    }
    ReleaseDC(grid, dc);
}

} // namespace

} // namespace grid_control_test
