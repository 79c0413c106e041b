// The "VLSpreadSheet" grid: geometry, what its owner is asked and told, and
// moving between cells by keys and clicks.
#include "shell/GridControl.h"

#include "win/gdi.h"
#include "win/input.h"
#include "win/messages.h"
#include "win/window.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

using namespace win;

struct Seen
{
    int kind, key, row, column;
};
std::vector<Seen> gSeen;
std::vector<UINT> gDrawn;
int gAnswer = 1;     // the owner's result to kind 7
int gAnswerMode = 1; // and the mode it sets

LRESULT OwnerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_NOTIFY)
    {
        auto* header = reinterpret_cast<GridNotifyHeader*>(lParam);
        GridNotify& n = *header->notify;
        gSeen.push_back({n.kind, n.key, n.row, n.column});
        if (n.kind == kGridMayEdit)
        {
            n.result = gAnswer;
            n.mode = gAnswerMode;
        }
        return 0;
    }
    if (msg == WM_DRAWITEM)
    {
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        gDrawn.push_back(item->itemID);
        return 1;
    }
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

class GridTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        test::ResetWindowing();
        gSeen.clear();
        gDrawn.clear();
        gAnswer = 1;
        gAnswerMode = 1;
        ASSERT_TRUE(RegisterGridClass());
        WNDCLASSEX wc;
        wc.lpfnWndProc = OwnerProc;
        wc.lpszClassName = "GridTestOwner";
        RegisterClassEx(&wc);
        owner = CreateWindowEx(0, "GridTestOwner", "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 300, nullptr,
                               nullptr, nullptr, nullptr);
        grid = CreateWindowEx(0, kGridClass, "", WS_CHILD | WS_VISIBLE, 10, 10, 300, 200, owner,
                              reinterpret_cast<HMENU>(static_cast<LONG_PTR>(77)), nullptr, nullptr);
        ASSERT_NE(grid, nullptr);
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
    static WPARAM Cell(int row, int column)
    {
        return static_cast<WPARAM>(MAKELONG(static_cast<WORD>(column), static_cast<WORD>(row)));
    }
    std::pair<int, int> Current()
    {
        const LRESULT at = SendMessage(grid, GM_GETCURRENT, 0, 0);
        return {static_cast<short>(HIWORD(at)), static_cast<short>(LOWORD(at))};
    }
    HWND owner = nullptr;
    HWND grid = nullptr;
};

TEST_F(GridTest, CellsSitBesideTheHeadersAndTheTotalsCountThem)
{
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
    EXPECT_EQ(SendMessage(grid, GM_TOTALWIDTH, 0, 0), 30 + 4 * 40 + 1);
    EXPECT_EQ(SendMessage(grid, GM_TOTALHEIGHT, 0, 0), 20 + 3 * 18 + 1);
    // A bad configuration keeps the old one.
    GridConfig bad;
    bad.rows = 0;
    bad.columns = 2;
    EXPECT_EQ(SendMessage(grid, GM_CONFIGURE, 0, reinterpret_cast<LPARAM>(&bad)), 0);
    EXPECT_EQ(SendMessage(grid, GM_TOTALWIDTH, 0, 0), 191);
}

TEST_F(GridTest, PaintingAsksTheOwnerForEveryCell)
{
    UpdateWindow(grid);
    // The corner, 4 column headers, 3 row headers and 12 cells.
    ASSERT_EQ(gDrawn.size(), 20u);
    EXPECT_EQ(gDrawn.front(), 0xFFFFFFFFu);
    EXPECT_EQ(gDrawn.back(), static_cast<UINT>(MAKELONG(3, 2)));
}

TEST_F(GridTest, ClicksOfferTheCellAndKeysMove)
{
    // A click on row 1, column 2.
    POINT p{30 + 2 * 40 + 20, 20 + 18 + 9};
    ClientToScreen(grid, &p);
    test::Click(p.x, p.y);
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessage(&msg);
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
    EXPECT_EQ(Current(), std::make_pair(1, 2));

    struct Case
    {
        int key;
        std::pair<int, int> to;
    };
    // Column 2 is hidden: Right skips it, Tab stops on the last column.
    SendMessage(grid, GM_SETCOLUMNWIDTH, 2, 0);
    SendMessage(grid, GM_BEGINEDIT, Cell(0, 1), 1);
    const Case moves[] = {{VK_RIGHT, {0, 3}}, {VK_TAB, {0, 3}}, {VK_LEFT, {0, 1}}, {VK_DOWN, {1, 1}},
                          {VK_DOWN, {2, 1}},  {VK_DOWN, {2, 1}}, {VK_END, {2, 3}}, {VK_HOME, {2, 0}},
                          {VK_UP, {1, 0}}};
    for (const Case& c : moves)
    {
        SCOPED_TRACE(c.key);
        SendMessage(grid, WM_KEYDOWN, static_cast<WPARAM>(c.key), 0);
        EXPECT_EQ(Current(), c.to);
    }
    // Space goes to the owner as a key on the current cell.
    gSeen.clear();
    SendMessage(grid, WM_KEYDOWN, VK_SPACE, 0);
    ASSERT_EQ(gSeen.size(), 1u);
    EXPECT_EQ(gSeen[0].kind, kGridKey);
    EXPECT_EQ(gSeen[0].key, VK_SPACE);
    EXPECT_EQ(gSeen[0].row, 1);
    EXPECT_EQ(gSeen[0].column, 0);
}

TEST_F(GridTest, AnOwnerThatSkipsACellMovesOnInTheLastDirection)
{
    SendMessage(grid, GM_BEGINEDIT, Cell(0, 0), 1);
    gAnswerMode = 4;
    gSeen.clear();
    // Every offered cell says "skip": the move runs on to the last column
    // and stops there.
    SendMessage(grid, WM_KEYDOWN, VK_RIGHT, 0);
    EXPECT_EQ(Current(), std::make_pair(0, 3));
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

} // namespace
