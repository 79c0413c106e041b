// The page-icon bar on the tools tool bar: how many icons show, scrolling
// them, clicking them and how they look.
#include "midi/MidiPlayer.h"
#include "shell/AllSettings.h"
#include "shell/DialogRunners.h"
#include "shell/FrameWindow.h"
#include "shell/Toolbars.h"
#include "tests/shell/DialogScript.h"
#include "tests/view/ViewFixture.h"
#include "view/CachedBitmaps.h"
#include "view/PageBar.h"
#include "win/commctrl.h"
#include "win/gdi_test.h"
#include "win/input.h"
#include "win/messages.h"
#include "win/msgbox.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace
{
using namespace dialog_script;

// Runs the bar in a real window tree: a frame, a tool bar as its child, and the bar's buttons on
// that. The icons are slots counted from 0, and slot i stands for page index gPageBar.first + i.
// Index 0 is the first music page, -1 the right master page and -2 the left one.
class PageBar : public ViewFixture
{
  protected:
    void SetUp() override
    {
        win::test::ResetWindowing();
        // The bar's state is global, so it starts from an empty value here and nothing of an
        // earlier test's scrolling or selection carries over.
        gPageBar = PageBarState{};
        gToolbarSide = 0;
        // Icon clicks post their commands to this window. It is wider than the widest tool bar
        // used below, 2100.
        gFrameWindow = win::CreateWindowEx(0, "static", "frame", win::WS_OVERLAPPEDWINDOW, 0, 0,
                                           2200, 200, nullptr, nullptr, nullptr, nullptr);
        CreatePageIconFonts(1024);
    }
    void TearDown() override
    {
        // Dialog steps that a test queued but never used must not run in a later one. The bar then
        // goes before its fonts and before the windows it stands on are reset.
        gSteps.clear();
        DestroyPageBar();
        DeletePageIconFonts();
        gToolToolbar = nullptr;
        gPaletteTooltip = nullptr;
        gFrameWindow = nullptr;
        win::test::ResetWindowing();
        ViewFixture::TearDown();
    }

    // A tool bar of the width with the bar on it, and the view on page 1.
    void MakeBar(int width)
    {
        // Replaces the global handle without destroying an earlier tool bar, so a test that makes
        // several must destroy the old one itself. The score and its facingPages setting have to
        // be in place before the call, as they decide which icons the bar gets. A failed assertion
        // here leaves only this method, not the calling test.
        gToolToolbar = win::CreateWindowEx(0, "static", nullptr, win::WS_CHILD | win::WS_VISIBLE, 0,
                                           0, width, 30, gFrameWindow, nullptr, nullptr, nullptr);
        ASSERT_NE(gToolToolbar, nullptr);
        ASSERT_EQ(CreatePageBar(), 1);
        view->clientRect = {0, 0, 800, 600};
        ScoreView::GoToPageIndex(view, 0);
    }

    // A bar with room for n icons and the Next arrow: without buttons of
    // its own the first icon stands at 16.
    static int WidthFor(int n) { return 16 + (n - 1) * kPageIconCell + 19 + 8; }

    // Gives -99 when the view has no page, a value that cannot be mistaken for the master pages'
    // -2 and -1.
    int Current() const { return view->location.page ? view->location.page->pageIndex : -99; }

    int VisibleIcons() const
    {
        int count = 0;
        for (const ToolRecord& r : gPageBar.icons)
            if (r.button && (win::GetWindowLong(r.button, win::GWL_STYLE) & win::WS_VISIBLE))
                ++count;
        return count;
    }
};

// With facing pages both master pages come before the music, so three pages give 3 + 2 = 5 icons
// from index -2. One-sided scores show only the right master page: 3 + 1 = 4 icons from -1. A
// narrow bar still shows three icons, and a long score stops at 64.
TEST_F(PageBar, IconsShownFollowTheToolBarWidthAndTheSides)
{
    struct Case
    {
        const char* name;
        int pages;
        bool facing;
        int width;
        int extra, first; // icons beyond the music pages (-1: the count is 64)
    };
    const Case cases[] = {
        {"wide bar, facing pages", 3, true, 400, 2, -2},
        {"wide bar, one side", 3, false, 400, 1, -1},
        {"room for 3", 3, true, WidthFor(3), -3, -2},
        {"one pixel short of 4", 3, true, WidthFor(4) - 1, -3, -2},
        {"room for 1 shows the least", 3, true, 20, -3, -2},
        {"more pages than the 64 records", 70, true, 2100, -64, -2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_NE(MakeScore(1, 1, 1, c.pages), nullptr);
        document->settings.facingPages = c.facing ? 1 : 0;
        MakeBar(c.width);
        // A negative extra is the icon count itself with its sign turned: -3 means three icons and
        // -64 means 64, whatever the number of pages.
        const int shown = c.extra >= 0 ? document->settings.pageCount + c.extra : -c.extra;
        EXPECT_EQ(gPageBar.shown, shown);
        EXPECT_EQ(gPageBar.first, c.first);
        EXPECT_EQ(VisibleIcons(), shown);
        // Page index 0 is current, so its slot is 0 - first: slot 2 when the bar starts at -2,
        // slot 1 when it starts at -1.
        EXPECT_EQ(gPageBar.palette.selected, 0 - c.first);
        EXPECT_EQ(view->firstPageShown, c.first);
        // The last icon and the Next arrow behind it lie on the bar.
        if (c.width >= WidthFor(3))
        {
            win::RECT next{};
            win::GetWindowRect(gPageBar.next, &next);
            win::POINT right{next.right, next.bottom};
            // GetWindowRect answers in screen coordinates, while the width to compare with counts
            // from the tool bar's left edge.
            win::ScreenToClient(gToolToolbar, &right);
            EXPECT_LE(right.x, c.width);
        }
        // The next case needs a tool bar of another width and another score. The bar goes first,
        // while the window that holds its buttons still exists.
        DestroyPageBar();
        win::DestroyWindow(gToolToolbar);
        gToolToolbar = nullptr;
        Reset();
    }
}

TEST_F(PageBar, ArrowsScrollTheIconsAndAppendAtTheEnd)
{
    ASSERT_NE(MakeScore(1, 1, 1, 6), nullptr);
    document->settings.facingPages = 0;
    MakeBar(WidthFor(5)); // five icons: R, 1-4
    ASSERT_EQ(gPageBar.shown, 5);
    ASSERT_EQ(gPageBar.first, -1);
    // Next scrolls by one and goes to the page that comes in at the right end: the slots now hold
    // 0 to 4, so page 4 is current in slot 4. Previous does the same at the left end, which is why
    // first and the current page are equal on the way back.
    PageBarCommand(view, kNextPageButton, 0);
    EXPECT_EQ(gPageBar.first, 0);
    EXPECT_EQ(Current(), 4);
    EXPECT_EQ(gPageBar.palette.selected, 4);
    PageBarCommand(view, kNextPageButton, 0);
    EXPECT_EQ(Current(), 5);
    // At the last page Next appends a new one.
    PageBarCommand(view, kNextPageButton, 0);
    // Six pages become seven. The new page has index 6 and takes the last of the five slots, so
    // the bar starts at 6 - 4 = 2.
    EXPECT_EQ(document->settings.pageCount, 7);
    EXPECT_EQ(Current(), 6);
    EXPECT_EQ(gPageBar.first, 2);
    for (int expected : {1, 0, -1})
    {
        PageBarCommand(view, kPreviousPageButton, 0);
        EXPECT_EQ(gPageBar.first, expected);
        EXPECT_EQ(Current(), expected);
    }
    EXPECT_FALSE(win::IsWindowVisible(gPageBar.previous));
    // One-sided: no further back than the right master page without Ctrl.
    PageBarCommand(view, kPreviousPageButton, 0);
    EXPECT_EQ(gPageBar.first, -1);
    EXPECT_EQ(Current(), -1);
    // With Ctrl one further, to the left master page, and never beyond it.
    win::test::KeyDown(win::VK_CONTROL);
    PageBarCommand(view, kPreviousPageButton, 0);
    EXPECT_EQ(gPageBar.first, -2);
    EXPECT_EQ(Current(), -2);
    PageBarCommand(view, kPreviousPageButton, 0);
    win::test::KeyUp(win::VK_CONTROL);
    EXPECT_EQ(gPageBar.first, -2);
    EXPECT_EQ(Current(), -2);
}

TEST_F(PageBar, NextPageGrowsTheBarWhileThereIsRoom)
{
    ASSERT_NE(MakeScore(1, 1, 1, 3), nullptr);
    document->settings.facingPages = 1;
    MakeBar(400);
    ASSERT_EQ(gPageBar.shown, document->settings.pageCount + 2);
    ScoreView::GoToPageIndex(view, 2);
    ASSERT_EQ(gPageBar.first, -2);
    // Every music page shown from the first and room left: Next adds a
    // page and its icon.
    const int pages = document->settings.pageCount;
    // Sets the state by hand: slots 0 to 2 hold the three music pages without the masters, and the
    // current page 2 is the last of them. Next then has no page to go to and must append one.
    gPageBar.first = 0;
    gPageBar.shown = static_cast<std::int16_t>(pages);
    PageBarCommand(view, kNextPageButton, 0);
    EXPECT_EQ(document->settings.pageCount, pages + 1);
    // The bar then shows every page again, the new one selected.
    EXPECT_EQ(gPageBar.shown, pages + 3);
    EXPECT_EQ(Current(), pages);
    EXPECT_EQ(gPageBar.palette.selected, pages - gPageBar.first);
}

TEST_F(PageBar, IconClicksPostTheCommandAndGoToThePage)
{
    ASSERT_NE(MakeScore(1, 1, 1, 4), nullptr);
    document->settings.facingPages = 1;
    MakeBar(400);
    // Clicks an icon and takes the posted command out of the frame's queue. No message loop runs
    // here, so the test passes the command to PageBarCommand itself. The checks are EXPECT because
    // gtest's ASSERT macros cannot be used in a function that returns a value.
    const auto click = [&](int icon) -> std::pair<win::WPARAM, win::LPARAM>
    {
        EXPECT_EQ(PageBarButtonClicked(view, gPageBar.icons[icon].button), 1);
        win::MSG msg;
        EXPECT_TRUE(
            win::PeekMessage(&msg, gFrameWindow, win::WM_COMMAND, win::WM_COMMAND, win::PM_REMOVE));
        return {msg.wParam, msg.lParam};
    };
    // The bar starts at -2, so slot 4 is page 2, slot 0 the left master page and slot 3 page 1.
    // The command carries the slot in lParam, not the page index.
    auto [w, l] = click(4);
    EXPECT_EQ(w, kPageIconCommand);
    EXPECT_EQ(l, 4);
    PageBarCommand(view, w, l);
    EXPECT_EQ(Current(), 2);
    // A second click on the selected icon of a master page does nothing.
    std::tie(w, l) = click(0);
    PageBarCommand(view, w, l);
    EXPECT_EQ(Current(), -2);
    std::tie(w, l) = click(0);
    EXPECT_EQ(w, kPageIconCommand + kToolCommandAgain);
    PageBarCommand(view, w, l);
    EXPECT_EQ(Current(), -2);
    // No dialog may be open after the second click on a master page.
    EXPECT_EQ(gModalDepth, 0);
    // On a music page it opens the page layout dialog.
    std::tie(w, l) = click(3);
    PageBarCommand(view, w, l);
    std::tie(w, l) = click(3);
    // The lambda below has no captures, so it can only reach the caption if that is static. Being
    // static, it also keeps its text when the test is repeated, hence the clear.
    static std::string caption;
    caption.clear();
    // The step must be queued before the command, because it runs while PageBarCommand is still at
    // work. IDCANCEL closes the dialog so that the call can return.
    RunWhenTheDialogOpens({[](win::HWND dialog)
                           {
                               char text[80] = {};
                               win::GetWindowText(dialog, text, sizeof text);
                               caption = text;
                               win::SendMessage(dialog, win::WM_COMMAND, win::IDCANCEL, 0);
                           }});
    PageBarCommand(view, w, l);
    EXPECT_EQ(caption, "Page Layout and Formatting");
    EXPECT_EQ(Current(), 1);
}

// The icon of each page as drawn by the bar, unselected.
win::test::Image IconPicture(ScoreView* view, int icon)
{
    win::HDC screen = win::GetDC(nullptr);
    win::HDC memory = win::CreateCompatibleDC(screen);
    // Made to match the screen, not the memory DC: a new memory DC holds a one-pixel monochrome
    // bitmap, and a bitmap matching that would lose the colours.
    win::HBITMAP bitmap = win::CreateCompatibleBitmap(screen, kPageIconWidth, kPageIconHeight);
    win::ReleaseDC(nullptr, screen);
    const win::HGDIOBJ old = win::SelectObject(memory, bitmap);
    DrawPageIcon(view, memory, &gPageBar.icons[icon], 0);
    win::test::Image image = win::test::DCPixels(memory);
    // A bitmap cannot be deleted while it is selected into a DC, so the old one goes back first.
    // The pixels were already taken above.
    win::SelectObject(memory, old);
    win::DeleteObject(bitmap);
    win::DeleteDC(memory);
    return image;
}

// Rows of the icon's inside that hold dark ink of the number.
int NumberHeight(const win::test::Image& icon)
{
    // Measures from the first inked row to the last, counting empty rows between them: ink in rows
    // 8 and 14 gives 14 - 8 + 1 = 7. Without any ink the result is 0. The loops leave out the edge
    // of the icon so that its outline is not taken for a digit.
    int top = -1, bottom = -1;
    for (int y = 3; y < kPageIconHeight - 2; ++y)
        for (int x = 4; x < kPageIconWidth - 3; ++x)
        {
            const win::COLORREF c = icon.At(x, y);
            // Dark means that red, green and blue average below 128: a grey of 127 sums to 381 and
            // counts, one of 128 sums to 384 and does not.
            if ((c & 0xFF) + ((c >> 8) & 0xFF) + ((c >> 16) & 0xFF) < 384)
            {
                if (top < 0)
                    top = y;
                bottom = y;
            }
        }
    return top < 0 ? 0 : bottom - top + 1;
}

TEST_F(PageBar, LargerPageNumbersUseSmallerFonts)
{
    ASSERT_NE(MakeScore(1, 1, 1, 3), nullptr);
    document->settings.facingPages = 1;
    MakeBar(400);
    const int numbers[] = {7, 42, 128};
    int i = 0;
    // Gives the first three pages numbers of one, two and three digits. The check on i keeps the
    // loop inside the array if there are more pages.
    for (ScorePage* p : Pages())
        if (i < 3)
            p->pageNumber = static_cast<std::int16_t>(numbers[i++]);
    ScoreView::GoToPageIndex(view, 0);
    ASSERT_EQ(gPageBar.first, -2);
    // Slots 2, 3 and 4 are the first three music pages, behind the two masters. IconPicture draws
    // them unselected, so the fill of the current page does not disturb the measuring.
    const int seven = NumberHeight(IconPicture(view, 2));
    const int fortyTwo = NumberHeight(IconPicture(view, 3));
    const int large = NumberHeight(IconPicture(view, 4));
    EXPECT_GT(seven, fortyTwo);
    EXPECT_GT(fortyTwo, large);
    // The smallest number must still be drawn: an empty icon would give 0 and pass the comparison
    // before this one.
    EXPECT_GT(large, 3);
}

TEST_F(PageBar, APerformanceDisablesTheIconsAndArrows)
{
    ASSERT_NE(MakeScore(1, 1, 1, 3), nullptr);
    MakeBar(400);
    gPlayer.playing = 1;
    UpdatePageBar(view);
    // The flag is global, so it is cleared before the checks. The buttons stay disabled until
    // UpdatePageBar runs again further down, which must enable them.
    gPlayer.playing = 0;
    for (int i = 0; i < gPageBar.shown; ++i)
        EXPECT_FALSE(win::IsWindowEnabled(gPageBar.icons[i].button)) << i;
    EXPECT_FALSE(win::IsWindowEnabled(gPageBar.next));
    UpdatePageBar(view);
    EXPECT_TRUE(win::IsWindowEnabled(gPageBar.icons[0].button));
    EXPECT_TRUE(win::IsWindowEnabled(gPageBar.next));
}

TEST_F(PageBar, IconsShowPagesMastersAndTheSelection)
{
    ASSERT_NE(MakeScore(1, 1, 1, 3), nullptr);
    document->settings.facingPages = 1;
    MakeBar(400);
    ScoreView::GoToPageIndex(view, 1);
    // Page 1 stands in slot 1 - (-2) = 3.
    ASSERT_EQ(gPageBar.palette.selected, 3);
    win::HDC screen = win::GetDC(nullptr);
    win::HDC memory = win::CreateCompatibleDC(screen);
    win::HBITMAP bitmap = win::CreateCompatibleBitmap(screen, 5 * 20, kPageIconHeight);
    win::ReleaseDC(nullptr, screen);
    const win::HGDIOBJ old = win::SelectObject(memory, bitmap);
    win::RECT all{0, 0, 100, kPageIconHeight};
    // A grey ground shows where nothing was drawn, so the checks for white below cannot pass on
    // bare background.
    win::FillRect(memory, &all, static_cast<win::HBRUSH>(win::GetStockObject(win::LTGRAY_BRUSH)));
    for (int i = 0; i < 5; ++i)
    {
        // Moves the origin to draw the five icons side by side, 20 pixels apart: slot 3 begins at
        // x 60, and the first check reads its pixel at 68. The origin goes back to 0 before the
        // pixels are read.
        win::SetViewportOrgEx(memory, i * 20, 0, nullptr);
        DrawPageIcon(view, memory, &gPageBar.icons[i], i == gPageBar.palette.selected);
    }
    win::SetViewportOrgEx(memory, 0, 0, nullptr);
    const win::test::Image image = win::test::DCPixels(memory);
    win::test::WritePng(image, ::testing::TempDir() + "page_bar.png");
    const win::COLORREF white = win::RGB(255, 255, 255);
    // The selected page is filled with the icon colour, others stay white.
    EXPECT_EQ(image.At(3 * 20 + 8, 4), gPageIconColor & 0xFFFFFF);
    EXPECT_EQ(image.At(3 * 20 + 12, 19), gPageIconColor & 0xFFFFFF);
    EXPECT_EQ(image.At(2 * 20 + 8, 4), white);
    EXPECT_EQ(image.At(4 * 20 + 8, 4), white);
    // Master pages are dark with a white letter.
    EXPECT_NE(image.At(8, 4), white);
    EXPECT_NE(image.At(20 + 8, 4), white);
    // Each music page shows ink for its number.
    for (int i = 2; i < 5; ++i)
    {
        int ink = 0;
        for (int y = 10; y < 19; ++y)
            for (int x = 3; x < 14; ++x)
                if (image.At(i * 20 + x, y) == 0)
                    ++ink;
        EXPECT_GT(ink, 3) << i;
    }
    win::SelectObject(memory, old);
    win::DeleteObject(bitmap);
    win::DeleteDC(memory);
}
} // namespace

namespace
{
// Asks the tooltip window for the text of one tool. A tool is found by its owner window together
// with its id, and the bar's buttons use their own window handle as the id. The buffer starts
// zeroed, so an unknown tool gives an empty string.
std::string TipOf(win::HWND tool)
{
    char text[80] = {};
    win::TOOLINFO info{};
    info.cbSize = sizeof info;
    info.hwnd = gToolToolbar;
    info.uId = reinterpret_cast<win::UINT_PTR>(tool);
    info.lpszText = text;
    win::SendMessage(gPaletteTooltip, win::TTM_GETTEXT, sizeof text,
                     reinterpret_cast<win::LPARAM>(&info));
    return text;
}

TEST_F(PageBar, ArrowsHaveTheirToolTipsAndStripFrames)
{
    ASSERT_NE(MakeScore(1, 1, 1, 3), nullptr);
    MakeBar(400);
    ASSERT_NE(gPaletteTooltip, nullptr);
    EXPECT_EQ(TipOf(gPageBar.previous), "Previous Page");
    EXPECT_EQ(TipOf(gPageBar.next), "Next Page");
    // Refreshing the tips must leave the text as it was.
    UpdatePageBarTooltips();
    EXPECT_EQ(TipOf(gPageBar.next), "Next Page");

    // Each arrow is drawn from its own cell of the strip, pressed or not.
    win::HDC screen = win::GetDC(nullptr);
    win::HDC memory = win::CreateCompatibleDC(screen);
    win::HBITMAP bitmap = win::CreateCompatibleBitmap(screen, 10, 13);
    win::ReleaseDC(nullptr, screen);
    const win::HGDIOBJ old = win::SelectObject(memory, bitmap);
    win::DRAWITEMSTRUCT item;
    item.hDC = memory;
    item.rcItem = {0, 0, 10, 13};
    std::vector<win::test::Image> pictures;
    for (win::UINT id : {kPreviousPageButton, kNextPageButton})
        for (win::UINT action : {win::ODA_DRAWENTIRE, win::ODA_SELECT})
        {
            item.itemAction = action;
            EXPECT_EQ(DrawPageBarButton(static_cast<int>(id), &item), 1);
            pictures.push_back(win::test::DCPixels(memory));
        }
    // The pictures are in the order previous, previous pressed, next, next pressed. All six pairs
    // must differ; a failure marked 0 2, for example, means that the two unpressed arrows look the
    // same.
    for (std::size_t i = 0; i < pictures.size(); ++i)
        for (std::size_t j = i + 1; j < pictures.size(); ++j)
            EXPECT_GT(win::test::UnlikePixels(pictures[i], pictures[j]), 0u) << i << " " << j;
    item.itemAction = 4; // focus only: not drawn
    EXPECT_EQ(DrawPageBarButton(static_cast<int>(kNextPageButton), &item), 0);
    win::SelectObject(memory, old);
    win::DeleteObject(bitmap);
    win::DeleteDC(memory);
}

// The handles belong to the cache: callers do not delete them, and FreeCachedBitmaps releases
// them, after which a handle taken earlier is no longer valid.
TEST(CachedBitmaps, RowsGiveTheirFirstOrSecondBitmap)
{
    // A row with one bitmap gives it for every kind.
    win::HBITMAP icons = CachedBitmap(kCachedBitmapFirst, kPageIconsKey, 0);
    ASSERT_NE(icons, nullptr);
    EXPECT_EQ(CachedBitmap(24, kPageIconsKey, 3), icons);
    win::BITMAP info{};
    ASSERT_NE(win::GetObject(icons, sizeof info, &info), 0);
    // The strip holds 14 pictures side by side, each the size of one icon.
    EXPECT_EQ(info.bmWidth, 14 * kPageIconWidth);
    EXPECT_EQ(info.bmHeight, kPageIconHeight);
    win::HBITMAP arrows = CachedBitmap(kCachedBitmapFirst, kPageArrowsKey, 0);
    ASSERT_NE(arrows, nullptr);
    ASSERT_NE(win::GetObject(arrows, sizeof info, &info), 0);
    // Six cells of 10 by 13 pixels, the size at which the arrow test draws them.
    EXPECT_EQ(info.bmWidth, 6 * 10);
    EXPECT_EQ(info.bmHeight, 13);
    // A key without a row gives null.
    EXPECT_EQ(CachedBitmap(kCachedBitmapFirst, 12345, 0), nullptr);
    FreeCachedBitmaps();
    // Loaded again after being freed.
    EXPECT_NE(CachedBitmap(kCachedBitmapFirst, kPageIconsKey, 0), nullptr);
    FreeCachedBitmaps();
}

// Answers a message box without showing it: the text is copied into the vector passed as context,
// and IDOK lets the caller go on.
int RecordBox(const win::MessageBoxRequest& request, void* context)
{
    static_cast<std::vector<std::string>*>(context)->push_back(request.text);
    return win::IDOK;
}

TEST(ToolPaletteHosting, ANullHostIsAnInternalErrorAndAttachesNothing)
{
    std::vector<std::string> boxes;
    win::SetMessageBoxHandler(RecordBox, &boxes);
    ToolRecord records[2] = {};
    records[0].paletteId = 1;
    records[0].style = kToolStyleCommand;
    ToolPalette palette;
    palette.AttachToWindow(nullptr, records, 0);
    // The handler holds a pointer to the local vector, so it is taken away before the vector goes
    // out of scope.
    win::SetMessageBoxHandler(nullptr, nullptr);
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_EQ(palette.window, nullptr);
    EXPECT_EQ(records[0].button, nullptr);
    EXPECT_EQ(FindPaletteOfWindow(nullptr), nullptr);
}

TEST(ToolPaletteHosting, CommandButtonsPostThePalettesCommand)
{
    win::test::ResetWindowing();
    win::HWND host = win::CreateWindowEx(0, "static", nullptr, win::WS_OVERLAPPEDWINDOW, 0, 0, 200,
                                         100, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(host, nullptr);
    // AttachToWindow is given no count. Only three of the four records are filled, and the zeroed
    // last one ends the list, which gives the buttonCount of 3 checked below.
    ToolRecord records[4] = {};
    for (int i = 0; i < 3; ++i)
    {
        records[i].paletteId = 1;
        records[i].index = static_cast<std::uint8_t>(i);
        records[i].column = static_cast<std::int8_t>(i);
        records[i].style = kToolStyleCommand;
        records[i].width = 17;
        records[i].height = 22;
    }
    ToolPalette palette;
    palette.AttachToWindow(host, records, 1);
    palette.commandId = 700;
    EXPECT_EQ(palette.buttonCount, 3);
    EXPECT_EQ(FindPaletteOfWindow(host), &palette);
    for (int i = 0; i < 3; ++i)
    {
        ASSERT_NE(records[i].button, nullptr);
        EXPECT_EQ(records[i].owner, &palette);
        EXPECT_EQ(win::GetParent(records[i].button), host);
    }
    // A click through the owner-draw protocol: ODA_SELECT with ODS_SELECTED.
    const auto click = [&](int i) -> std::pair<win::WPARAM, win::LPARAM>
    {
        win::DRAWITEMSTRUCT item;
        item.CtlType = win::ODT_BUTTON;
        item.itemAction = win::ODA_SELECT;
        item.itemState = win::ODS_SELECTED;
        item.hwndItem = records[i].button;
        EXPECT_EQ(palette.OnDrawItem(nullptr, &item), 1);
        win::MSG msg{};
        EXPECT_TRUE(win::PeekMessage(&msg, host, win::WM_COMMAND, win::WM_COMMAND, win::PM_REMOVE));
        return {msg.wParam, msg.lParam};
    };
    // The first click on a button posts the plain command with its index. Clicking the selected
    // one again adds kToolCommandAgain to 700, and moving to another button gives the plain 700
    // once more.
    EXPECT_EQ(click(2), std::make_pair(win::WPARAM{700}, win::LPARAM{2}));
    EXPECT_EQ(palette.selected, 2);
    EXPECT_EQ(click(2), std::make_pair(win::WPARAM{700} + kToolCommandAgain, win::LPARAM{2}));
    EXPECT_EQ(click(0), std::make_pair(win::WPARAM{700}, win::LPARAM{0}));
    // The palette is a local, so it has to leave the global list before the test ends.
    UnregisterPalette(&palette);
    EXPECT_EQ(FindPaletteOfWindow(host), nullptr);
    win::test::ResetWindowing();
}
} // namespace

namespace
{
// Calling CreatePageBar twice must replace the bar's own buttons and list entry without dropping a
// palette that other code has registered.
TEST_F(PageBar, MakingTheBarAgainKeepsOtherPalettesRegistered)
{
    ASSERT_NE(MakeScore(1, 1, 1, 3), nullptr);
    ToolRecord records[2] = {};
    records[0].paletteId = 9;
    win::HWND host = win::CreateWindowEx(0, "static", nullptr, win::WS_OVERLAPPEDWINDOW, 0, 0, 50,
                                         50, nullptr, nullptr, nullptr, nullptr);
    ToolPalette other;
    other.AttachToWindow(host, records, 0);
    MakeBar(400);
    // Kept aside because making the bar again puts a new handle into the record.
    const win::HWND firstIcon = gPageBar.icons[0].button;
    ASSERT_EQ(CreatePageBar(), 1);
    EXPECT_FALSE(win::IsWindow(firstIcon));
    EXPECT_EQ(FindPaletteOfWindow(host), &other);
    int registered = 0;
    // Walks the whole list and counts the bar's palette, which must be linked exactly once after
    // being made twice.
    for (ToolPalette* p = gPaletteList; p; p = p->nextPalette)
        registered += p == &gPageBar.palette;
    EXPECT_EQ(registered, 1);
    UnregisterPalette(&other);
}
} // namespace
