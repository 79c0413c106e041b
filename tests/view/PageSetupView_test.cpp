// What applying page setup does to a shown view: its scroll bars and the
// page-icon bar follow the new paper and sides.
#include "ViewWindowFixture.h"

#include "model/ScorePage.h"
#include "shell/DialogRunners.h"
#include "shell/FrameWindow.h"
#include "shell/PageSetup.h"
#include "shell/Toolbars.h"
#include "view/PageBar.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{

class PageSetupView : public ViewWindowFixture
{
  protected:
    void TearDown() override
    {
        DestroyPageBar();
        DeletePageIconFonts();
        gToolToolbar = nullptr;
        gPaletteTooltip = nullptr;
        if (gFrameWindow)
            win::DestroyWindow(gFrameWindow);
        gFrameWindow = nullptr;
        gSheetOpenState = 0;
        ViewWindowFixture::TearDown();
    }

    // The page-icon bar on a wide tool bar, showing the view's pages.
    void MakePageBar()
    {
        gPageBar = PageBarState{};
        gToolbarSide = 0;
        gFrameWindow = win::CreateWindowEx(0, "static", "frame", win::WS_OVERLAPPEDWINDOW, 0, 0,
                                           2200, 200, nullptr, nullptr, nullptr, nullptr);
        CreatePageIconFonts(1024);
        gToolToolbar = win::CreateWindowEx(0, "static", nullptr, win::WS_CHILD | win::WS_VISIBLE, 0,
                                           0, 800, 30, gFrameWindow, nullptr, nullptr, nullptr);
        ASSERT_NE(gToolToolbar, nullptr);
        ASSERT_EQ(CreatePageBar(), 1);
        UpdatePageBar(view);
    }

    int HorizontalMax() const
    {
        int low = 0;
        int high = 0;
        win::GetScrollRange(window, win::SB_HORZ, &low, &high);
        return high;
    }
};

// The document's sheet turns the paper to landscape and makes the score
// double-sided: the horizontal scroll range reaches the wider page and the
// page bar shows the left master page's icon too.
TEST_F(PageSetupView, TurningThePaperAndAddingSidesReachTheBars)
{
    ShowScore(2, 8, 4, 600, 400);
    document->settings.paperSize = 1;
    document->settings.orientation = 1;
    document->settings.facingPages = 0;
    UpdatePageExtent(document);
    view->UpdateScrollRanges();
    MakePageBar();
    const int pages = static_cast<int>(Pages().size());
    ASSERT_EQ(gPageBar.shown, pages + 1) << "one master page for a single-sided score";
    const int widthBefore = document->pageWidth;
    ASSERT_EQ(HorizontalMax(), std::min(widthBefore - 26624, 32767));

    gSheetOpenState = 1;
    document->previousSettings = document->settings;
    LoadPageSetupMargins(view);
    document->previousSettings.orientation = 2;
    document->previousSettings.facingPages = 1;
    EXPECT_EQ(ApplyPageSetup(view, 0), 1);

    EXPECT_GT(document->pageWidth, widthBefore);
    EXPECT_EQ(HorizontalMax(), std::min(document->pageWidth - 26624, 32767));
    EXPECT_NE(HorizontalMax(), std::min(widthBefore - 26624, 32767));
    EXPECT_EQ(gPageBar.shown, static_cast<int>(Pages().size()) + 2) << "both master pages";
}

} // namespace
