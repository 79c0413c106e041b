// Current page, bringing a measure into view, the go-to dialogs and the
// readout.
#include "midi/MidiPlayer.h"
#include "model/MeasureColumn.h"
#include "model/UndoRecord.h"
#include "render/HorizontalLayout.h"
#include "resources/resource.h"
#include "shell/Languages.h"
#include "shell/Options.h"
#include "shell/UserInterfaceServices.h"
#include "tests/shell/DialogScript.h"
#include "tests/view/ViewFixture.h"
#include "view/CurrentPage.h"
#include "shell/FormatStrings.h"
#include "view/GoToDialogs.h"
#include "view/PageBar.h"
#include "view/PageImage.h"
#include "win/input.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
using namespace dialog_script;

// Moves a view through a small score by page, by measure and by typed number, and checks where it
// ends up. Dialog tests queue their steps first and then call the command, since the steps act on
// the dialog while the command is still running. Results are read from the view's location, the
// status and hint texts, and the search state kept in the document, which repeating a search
// starts from. A second fixture narrows the window over wide systems to test scrolling within a
// page. Page bar, player, dictionary and pointer state are global, so tests and fixtures reset or
// restore them.
Step PressOk()
{
    return [](win::HWND dialog)
    {
        // Return acts on the focused control, so the focus is taken from the field just typed into
        // and given to OK.
        win::SetFocus(win::GetDlgItem(dialog, win::IDOK));
        win::test::KeyPress(win::VK_RETURN);
    };
}

// Escape cancels from whichever control has the focus, so the dialog handle is not needed.
Step PressCancel()
{
    return [](win::HWND) { win::test::KeyPress(win::VK_ESCAPE); };
}

class Navigation : public ViewFixture
{
  protected:
    void SetUp() override
    {
        win::test::ResetWindowing();
        gPageBar = PageBarState{};
        // Drains beeps left by earlier tests, so a later check hears only its own.
        win::test::TakeBeeps();
    }
    void TearDown() override
    {
        // Steps left over from a dialog that never opened would otherwise run in the next test's
        // dialog.
        gSteps.clear();
        gPageBar = PageBarState{};
        win::test::ResetWindowing();
        ViewFixture::TearDown();
    }

    // Ten measures, two to a system, one system to a page: five pages.
    void MakeFivePages()
    {
        ASSERT_NE(MakeScore(1, 2, 1, 10), nullptr);
        ASSERT_EQ(document->settings.pageCount, 5);
        view->clientRect = {0, 0, 800, 600};
    }

    // Measures 1-8 numbered 1-8, measure 9 a rest of five bars (9-13) and
    // measure 10 numbered 14.
    void NumberWithMultiRest()
    {
        for (int m = 1; m <= 10; ++m)
        {
            MeasureColumn* column = MasterColumnOf(document, m);
            ASSERT_NE(column, nullptr);
            column->displayedNumber = static_cast<std::uint16_t>(m <= 9 ? m : 14);
            column->extraMeasures = m == 9 ? 4 : 0;
        }
    }

    // -99 stands for no page at all; it cannot be mistaken for the master pages, which have the
    // indexes -2 and -1.
    int CurrentIndex() const { return view->location.page ? view->location.page->pageIndex : -99; }
    // The state of the last search. In the tests below flags reads 1 after a search for a measure,
    // 2 for a page and 3 for both; values[0] holds the measure found and values[2] the page index.
    NavigationState& Find() const { return document->navigation; }
};

TEST_F(Navigation, MeasureNumbersAreFoundThroughRenumberingAndMultiMeasureRests)
{
    MakeFivePages();
    NumberWithMultiRest();
    struct Case
    {
        int number, start, found;
    };
    // The result is a measure's position in the score, not its printed number, and 0 means not
    // found. Measure 9 carries four extra bars, so it answers for 9 to 9 + 4 = 13, and 11 gives 9.
    // Number 12 searched from measure 10 runs off the end and comes round to 9.
    const Case cases[] = {
        {11, 1, 9},  {9, 1, 9},  {13, 1, 9}, {14, 1, 10}, {3, 5, 3}, // wraps round to the start
        {12, 10, 9}, {15, 1, 0}, {0, 1, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.number << " from " << c.start);
        EXPECT_EQ(FindMeasureByNumber(document, c.number, c.start), c.found);
    }
}

TEST_F(Navigation, GoToPageIndexReachesMasterPagesAndAppendsPastTheEnd)
{
    MakeFivePages();
    struct Case
    {
        int index, shown;
        const char* status;
    };
    // The cases share one view. Index -7 names no page, so the page and status of the row before
    // must remain.
    const Case cases[] = {
        {-2, -2, "Left Master Page"},
        {-1, -1, "Right Master Page"},
        {2, 2, "Page: 3 of 5"},
        {-7, 2, "Page: 3 of 5"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.index);
        ScoreView::GoToPageIndex(view, c.index);
        EXPECT_EQ(CurrentIndex(), c.shown);
        EXPECT_STREQ(LastStatusText(0), c.status);
        EXPECT_EQ(view->layoutPage, view->location.page);
    }
    // With two measures to a page, index 3 starts at measure 3 x 2 + 1 = 7.
    ScoreView::GoToPageIndex(view, 3);
    EXPECT_STREQ(LastStatusText(1), "  start: 7   End: 8");
    // Past the end: a new last page, shown.
    ScoreView::GoToPageIndex(view, 5);
    EXPECT_EQ(document->settings.pageCount, 6);
    EXPECT_EQ(CurrentIndex(), 5);
    EXPECT_STREQ(LastStatusText(0), "Page: 6 of 6");
}

TEST_F(Navigation, ShowMeasureTurnsThePageAndScrollsThePageBar)
{
    ASSERT_NE(MakeScore(1, 1, 1, 12), nullptr);
    view->clientRect = {0, 0, 800, 600};
    ScoreView::GoToPageIndex(view, 0);
    // The bar is set to show five icons from page index 0, so index 8 lies beyond its end.
    gPageBar.first = 0;
    gPageBar.shown = 5;
    // Measure 9 is on page 9 (index 8): the bar shows pages 5-9.
    EXPECT_EQ(ScoreView::ShowMeasure(view, 1, 9), 1);
    EXPECT_EQ(CurrentIndex(), 8);
    // The bar moves only as far as it must to make index 8 its last icon: 8 - 5 + 1 = 4. The
    // selection counts from the first icon, so it is 8 - 4 = 4 as well.
    EXPECT_EQ(gPageBar.first, 4);
    EXPECT_EQ(gPageBar.palette.selected, 4);
    EXPECT_EQ(view->location.measureIndex, 9);
    // Back before the first icon.
    EXPECT_EQ(ScoreView::ShowMeasure(view, 1, 2), 1);
    EXPECT_EQ(CurrentIndex(), 1);
    // Index 1 lies before the first icon, so here the page becomes the first icon itself.
    EXPECT_EQ(gPageBar.first, 1);
    // The pinning flags are kept.
    gSystemPinned = 1;
    ScoreView::ShowMeasure(view, 1, 3);
    EXPECT_EQ(gSystemPinned, 1);
}

TEST_F(Navigation, ShowMeasureFallsBackToAShownStaffAbove)
{
    ASSERT_NE(MakeScore(3, 2, 1, 6), nullptr);
    view->clientRect = {0, 0, 800, 600};
    ScoreView::GoToPageIndex(view, 0);
    ScoreSystem* system = SystemHolding(3);
    ASSERT_NE(system, nullptr);
    ASSERT_NE(system->staffFlags, nullptr);
    // The flags are indexed by staff number counted from 1. Setting the bit with an OR keeps the
    // staff's other flags.
    system->staffFlags[3] |= ScoreSystem::kHiddenStaff;
    ScoreView::ShowMeasure(view, 3, 3);
    EXPECT_EQ(view->location.staffIndex, 2);
}

TEST_F(Navigation, ReadoutUsesTheCompactFormForLargeNumbers)
{
    char text[32];
    // A beat of three digits loses the spaces around the dot; one of two digits keeps them.
    FormatMeasureBeat(text, sizeof text, 3, 120);
    EXPECT_STREQ(text, "  3.120  ");
    FormatMeasureBeat(text, sizeof text, 3, 12);
    EXPECT_STREQ(text, "  3 . 12  ");
}

// The text RangeDictionary hands out, changed for each case; null means there is no translation.
const char* gRangeTranslation = nullptr;

// Answers only for language 0 and the exact English range text, so other lookups made meanwhile
// find no translation.
const char* RangeDictionary(int language, const char* english, int)
{
    return language == 0 && english && std::strcmp(english, "(1 - %d)") == 0 ? gRangeTranslation
                                                                             : nullptr;
}

TEST(RangeText, ATranslationIsUsedOnlyWithTheSameConversions)
{
    // The dictionary globals outlive this test and are restored at the end; the next test expects
    // the English range again.
    const win::HMODULE module = gDictModule;
    const DictEntryByIndexFunction lookup = gDictEntryByIndex;
    const std::uint8_t count = gLanguageCount;
    const std::uint8_t current = gCurrentLanguage;
    static int marker = 0;
    // The handle only has to be non-null here: the address of a static serves, and lookups go to
    // RangeDictionary.
    gDictModule = reinterpret_cast<win::HMODULE>(&marker);
    gDictEntryByIndex = &RangeDictionary;
    gLanguageCount = 2;
    gCurrentLanguage = 0;
    struct Case
    {
        const char* translation;
        const char* shown;
    };
    // A refused translation falls back to the English text, giving (1 - 12). A plain width is
    // accepted because it takes no argument: %5d pads 12 to five columns.
    const Case cases[] = {
        {"(1 bis %d)", "(1 bis 12)"},
        {"(1 - %s)", "(1 - 12)"},  // would read the count as a text
        {"(%d - %d)", "(1 - 12)"}, // would read a second, missing number
        {"(1 - %n)", "(1 - 12)"},  // would write through the count
        {"(1 - %5d)", "(1 -    12)"},
        {"(1 - %*d)", "(1 - 12)"}, // would read the width from the count
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.translation);
        gRangeTranslation = c.translation;
        EXPECT_EQ(RangeText(12), c.shown);
    }
    gDictModule = module;
    gDictEntryByIndex = lookup;
    gLanguageCount = count;
    gCurrentLanguage = current;
}

TEST_F(Navigation, TranslatedRangeFormatsMustKeepTheirConversions)
{
    // What counts is which arguments the format reads. %% prints a percent sign and reads none,
    // and the flag and width in %-3d read nothing more either. A star reads an extra int, %ld
    // reads a long instead of an int, and a lone % at the end is no complete conversion.
    const struct
    {
        const char* translated;
        bool kept;
    } cases[] = {{"(%d bis 1)", true},      {"(1 - %s)", false},  {"(1 - %d %d)", false},
                 {"100%% (1 - %d)", true}, {"(1 - %-3d)", true}, {"(1 - %*d)", false},
                 {"(1 - %ld)", false},      {"(1 - %", false}};
    for (const auto& c : cases)
        EXPECT_EQ(FormatConversionsMatch("(1 - %d)", c.translated), c.kept) << c.translated;
    EXPECT_EQ(RangeText(12), "(1 - 12)");
}

TEST_F(Navigation, GoToMeasureDialogFindsNumbersInsideAMultiMeasureRest)
{
    MakeFivePages();
    NumberWithMultiRest();
    ScoreView::GoToPageIndex(view, 0);
    // Queued before the command is called, because the steps must run while its dialog is open.
    RunWhenTheDialogOpens({[](win::HWND dialog)
                           {
                               char text[32] = {};
                               win::GetDlgItemText(dialog, IDC_GO_TO_MEASURE_TEXT3165, text,
                                                   sizeof text);
                               // The upper bound is the count of measures, 10, and not the last
                               // printed number, which is 14.
                               EXPECT_STREQ(text, "(1 - 10)");
                           },
                           TypeInto(IDC_GO_TO_MEASURE_MEASURE, "11"), PressOk()});
    GoToMeasureCommand(view);
    // Number 11 lies inside the rest, so the view lands on measure 9. Two measures to a page put
    // that on index (9 - 1) / 2 = 4.
    EXPECT_EQ(view->location.measureIndex, 9);
    EXPECT_EQ(CurrentIndex(), 4);
    EXPECT_EQ(Find().flags, 1);
    EXPECT_EQ(Find().values[0], 9);
    EXPECT_EQ(Find().values[1], 9);
}

TEST_F(Navigation, GoToMeasureDialogRefusesAnUnknownNumberAndCancelLeavesTheView)
{
    MakeFivePages();
    ScoreView::GoToPageIndex(view, 1);
    // Static, so that the steps can reach it without capturing anything.
    static win::HWND opened = nullptr;
    RunWhenTheDialogOpens({[](win::HWND dialog) { opened = dialog; },
                           TypeInto(IDC_GO_TO_MEASURE_MEASURE, "40"), PressOk(),
                           [](win::HWND)
                           {
                               // Still open after the refusal.
                               ASSERT_TRUE(win::IsWindow(opened));
                               // A refused number leaves the dialog open, so this step must close
                               // it or the command would not return.
                               win::SendMessage(opened, win::WM_COMMAND, win::IDCANCEL, 0);
                           }});
    win::test::TakeBeeps();
    GoToMeasureCommand(view);
    EXPECT_STREQ(LastHintText(), "Out of range");
    EXPECT_EQ(CurrentIndex(), 1);
    // A refused number is not remembered as a search.
    EXPECT_EQ(Find().flags, 0);
}

TEST_F(Navigation, GoToPageWithARepeatedNumberAndRepeatFind)
{
    MakeFivePages();
    // Pages numbered 1, 2, 3, 2, 3.
    const int numbers[] = {1, 2, 3, 2, 3};
    int i = 0;
    for (ScorePage* p : Pages())
        p->pageNumber = static_cast<std::int16_t>(numbers[i++]);
    ScoreView::GoToPageIndex(view, 2);
    // The search starts after the current page. From index 2 the next page numbered 2 is index 3;
    // repeated from there it passes index 4, wraps round and stops at index 1.
    RunWhenTheDialogOpens({TypeInto(IDC_GO_TO_PAGE_PAGE, "2"), PressOk()});
    GoToPageCommand(view);
    EXPECT_EQ(CurrentIndex(), 3);
    EXPECT_EQ(Find().flags, 2);
    RepeatFind(view);
    EXPECT_EQ(CurrentIndex(), 1);
    // Cancel keeps the page.
    RunWhenTheDialogOpens({PressCancel()});
    GoToPageCommand(view);
    EXPECT_EQ(CurrentIndex(), 1);
    // A number no page carries.
    static win::HWND opened = nullptr;
    RunWhenTheDialogOpens({[](win::HWND dialog) { opened = dialog; },
                           TypeInto(IDC_GO_TO_PAGE_PAGE, "4"), PressOk(),
                           [](win::HWND)
                           {
                               ASSERT_TRUE(win::IsWindow(opened));
                               win::SendMessage(opened, win::WM_COMMAND, win::IDCANCEL, 0);
                           }});
    GoToPageCommand(view);
    // No page carries the number 4, though the score has five pages: the typed value is matched
    // against page numbers, not positions.
    EXPECT_STREQ(LastHintText(), "Out of range");
    EXPECT_EQ(CurrentIndex(), 1);
}

TEST_F(Navigation, FindWithOnlyAPageShowsItsFirstMeasureAndRepeatsBoth)
{
    MakeFivePages();
    ScoreView::GoToPageIndex(view, 0);
    RunWhenTheDialogOpens({[](win::HWND dialog)
                           {
                               // Measure on, page off: switch them over.
                               win::SetFocus(
                                   win::GetDlgItem(dialog, IDC_FIND_MEASURE_PAGE_MEASURE));
                               // Space toggles the focused check box, so this clears the measure
                               // and the next one sets the page.
                               win::test::KeyPress(win::VK_SPACE);
                               win::SetFocus(win::GetDlgItem(dialog, IDC_FIND_MEASURE_PAGE_PAGE));
                               win::test::KeyPress(win::VK_SPACE);
                           },
                           TypeInto(IDC_FIND_MEASURE_PAGE_EDIT2137, "3"), PressOk()});
    FindMeasureAndPageCommand(view);
    EXPECT_EQ(CurrentIndex(), 2);
    // Page 3 has index 2, and its first measure is 2 x 2 + 1 = 5.
    EXPECT_EQ(view->location.measureIndex, 5);
    EXPECT_EQ(Find().flags, 3);
    EXPECT_EQ(Find().values[2], 2);
    // F3 repeats the page-and-measure search: the same place again.
    RepeatFind(view);
    EXPECT_EQ(CurrentIndex(), 2);
    EXPECT_EQ(view->location.measureIndex, 5);
    // A page no one has: a plain beep, nothing moves.
    win::test::TakeBeeps();
    // The page comes first and the measure second; 0 leaves that part out of the search.
    FindMeasureAndPage(view, 9, 0);
    EXPECT_FALSE(win::test::TakeBeeps().empty());
    EXPECT_EQ(CurrentIndex(), 2);
}

TEST_F(Navigation, RepeatFindOfAMeasureStepsToItsNextOccurrence)
{
    MakeFivePages();
    // Measures 1-5 and 6-10 both numbered 1-5.
    for (int m = 1; m <= 10; ++m)
        MasterColumnOf(document, m)->displayedNumber = static_cast<std::uint16_t>((m - 1) % 5 + 1);
    ScoreView::GoToPageIndex(view, 0);
    FindMeasureAndPage(view, 0, 4);
    EXPECT_EQ(Find().values[0], 4);
    // From measure 4 the next one numbered 4 is measure 9, on page index 4. The second repeat
    // wraps round to measure 4, on index (4 - 1) / 2 = 1.
    RepeatFind(view);
    EXPECT_EQ(Find().values[0], 9);
    EXPECT_EQ(CurrentIndex(), 4);
    RepeatFind(view);
    EXPECT_EQ(Find().values[0], 4);
    EXPECT_EQ(CurrentIndex(), 1);
}
} // namespace

namespace
{
// Eight measures in one wide system per page, seen through a narrow window.
class WideSystems : public Navigation
{
  protected:
    void MakeWide()
    {
        ASSERT_NE(MakeScore(1, 8, 1, 16), nullptr);
        // At zoom 16 a pixel is 128 / 16 = 8 units, so 120 pixels show 960 units of the system.
        view->clientRect = {0, 0, 120, 600};
        view->zoom = 16;
        ScoreView::GoToPageIndex(view, 0);
        system_ = SystemHolding(1);
        ASSERT_NE(system_, nullptr);
        // StartOf reads the measures' x records, so the page is laid out before a test asks for
        // them.
        LayoutPageSystems(view->location.page, view);
    }
    void TearDown() override
    {
        // Cleared here rather than in the test, so a failed assertion cannot leave the player
        // marked as playing.
        gPlayer.playing = 0;
        Navigation::TearDown();
    }
    // The records count x from the system's left edge, so the system's own x is added. A measure
    // without a record gives the system's left edge.
    int StartOf(int measure)
    {
        const MeasureXRecord* r = MeasureXRecordOfMeasure(view, system_, measure);
        return system_->x + (r ? r->startX : 0);
    }
    // Tests a single x, both edges included; a measure whose start is shown may still run out of
    // sight on the right.
    bool Shows(int x) const { return x >= view->visibleArea.left && x <= view->visibleArea.right; }

    // Belongs to the document; null until MakeWide has run.
    ScoreSystem* system_ = nullptr;
};

TEST_F(WideSystems, ShowMeasureScrollsToAMeasureOutOfSightAndBack)
{
    MakeWide();
    const win::POINT start = view->scrollOrigin;
    ASSERT_GT(view->visibleArea.right, view->visibleArea.left);
    // Measure 7 must start out of sight, or the call below would have nothing to scroll to.
    ASSERT_FALSE(Shows(StartOf(7)));
    EXPECT_EQ(ScoreView::ShowMeasure(view, 1, 7), 1);
    EXPECT_TRUE(Shows(StartOf(7)));
    EXPECT_NE(view->scrollOrigin.x, start.x);
    EXPECT_EQ(view->scrollOrigin.x % 64, 0);
    EXPECT_GE(view->scrollOrigin.x, ScoreView::kScrollOriginLimit);
    // A measure already in sight does not move the view.
    const win::POINT there = view->scrollOrigin;
    EXPECT_EQ(ScoreView::ShowMeasure(view, 1, 7), 0);
    EXPECT_EQ(view->scrollOrigin.x, there.x);
    EXPECT_EQ(ScoreView::ShowMeasure(view, 1, 1), 1);
    EXPECT_TRUE(Shows(StartOf(1)));
}

TEST_F(WideSystems, FollowingPlaybackCentresTheMeasure)
{
    MakeWide();
    // Room for a whole measure and more.
    view->clientRect = {0, 0, 900, 600};
    // The window has just grown, so the page is shown again before the visible area is used.
    ScoreView::GoToPageIndex(view, 0);
    gPlayer.playing = 1;
    const std::uint8_t follow = gFollowMusic;
    // Centring is tested with playback running and following switched on. Following is restored
    // right after the call, the player in TearDown.
    gFollowMusic = 1;
    EXPECT_EQ(ScoreView::ShowMeasure(view, 1, 6), 1);
    gFollowMusic = follow;
    const int width = view->visibleArea.right - view->visibleArea.left;
    const int span = StartOf(7) - StartOf(6);
    // The space left of the measure, which centring makes half of what the measure leaves free. A
    // window of 7200 units and a measure of 1200 would give 3000.
    const int left = StartOf(6) - view->visibleArea.left;
    ASSERT_LT(span, width);
    // Centred, within the 64-unit grid of origins.
    EXPECT_NEAR(left, (width - span) / 2, 64);
    // While playing the whole window is to be painted.
    EXPECT_EQ(view->updateRect.left, view->visibleArea.left);
    EXPECT_EQ(view->updateRect.right, view->visibleArea.right);
}

TEST_F(WideSystems, ShowSystemMeasureNeedsAStaffAndMovesOnlyWhenOutOfSight)
{
    MakeWide();
    // The score has one staff, so staff 2 is turned down although the measure exists.
    EXPECT_EQ(ScoreView::ShowSystemMeasure(view, system_, 2, 7), 0);
    EXPECT_EQ(ScoreView::ShowSystemMeasure(view, system_, 1, 7), 1);
    EXPECT_TRUE(Shows(StartOf(7)));
    EXPECT_EQ(ScoreView::ShowSystemMeasure(view, system_, 1, 7), 0);
}

TEST_F(Navigation, ShowMeasureInScrollViewMovesTheWindowOfMeasures)
{
    MakeFivePages();
    ScoreView::GoToPageIndex(view, 0);
    ScoreView::SwitchToScrollView(view);
    ASSERT_EQ(view->scrollView, 1);
    ScoreView::ShowMeasure(view, 1, 4);
    EXPECT_EQ(view->ownSystem.firstMeasure, 4);
    // Going to a page index in scroll view stays in the window.
    ScoreView::GoToPageIndex(view, 3);
    EXPECT_EQ(view->scrollView, 1);
    EXPECT_EQ(view->ownSystem.firstMeasure, 4);
    // The window of measures already begins at 4, so nothing moves and the result is 0.
    EXPECT_EQ(ScoreView::ShowMeasure(view, 1, 4), 0);
}

TEST_F(Navigation, ANewLastPageIsOneUndoStep)
{
    MakeFivePages();
    ScoreView::GoToPageIndex(view, 4);
    // A null page on the last page asks for a new one after it.
    ScoreView::SetCurrentPage(view, nullptr);
    ASSERT_EQ(document->settings.pageCount, 6);
    EXPECT_EQ(CurrentIndex(), 5);
    Undo(document, view, false);
    // The stored count and the pages actually in the document are checked separately, since undo
    // has to bring both back.
    EXPECT_EQ(document->settings.pageCount, 5);
    EXPECT_EQ(CountDocumentPages(document), 5);
}

TEST_F(Navigation, PointerMovesGoThroughTheViewsMapping)
{
    MakeFivePages();
    win::WNDCLASS plain;
    plain.lpfnWndProc = win::DefWindowProc;
    plain.lpszClassName = "NavigationTestView";
    win::RegisterClass(&plain);
    // The pointer works in screen coordinates, so a real window is needed. Its offset of 30, 40
    // keeps screen and window positions from coinciding.
    view->window = win::CreateWindowEx(0, "NavigationTestView", nullptr,
                                       win::WS_OVERLAPPEDWINDOW | win::WS_VISIBLE, 30, 40, 800, 600,
                                       nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(view->window, nullptr);
    // 32 units to a pixel: the first system's measures lie in the window.
    view->zoom = 4;
    ScoreView::GoToPageIndex(view, 0);
    // 6400 and 3200 units are 200 and 100 pixels at this zoom, well inside the window.
    const int x = view->scrollOrigin.x + 6400;
    const int y = view->scrollOrigin.y + 3200;
    MoveMouseTo(view, x, y);
    EXPECT_EQ(view->insertionPoint.x, x);
    EXPECT_EQ(view->insertionPoint.y, y);
    // Back from the screen to the view's units.
    view->StoreMousePoint();
    // The way back goes through whole screen pixels, so the point may differ a little; 128 units
    // are four pixels.
    EXPECT_NEAR(view->insertionPoint.x, x, 128);
    EXPECT_NEAR(view->insertionPoint.y, y, 128);

    // Off the page nothing moves; on it the location follows the point.
    gMouseMovedByProgram = 0;
    win::POINT before{};
    win::GetCursorPos(&before);
    MoveMouseAndLocate(view, kPageLeftOrigin - 500, y);
    win::POINT after{};
    win::GetCursorPos(&after);
    EXPECT_EQ(after.x, before.x);
    EXPECT_EQ(gMouseMovedByProgram, 0);
    ScoreSystem* second = SystemHolding(2);
    ASSERT_NE(second, nullptr);
    LayoutPageSystems(view->location.page, view);
    const MeasureXRecord* record = MeasureXRecordOfMeasure(view, second, 2);
    ASSERT_NE(record, nullptr);
    // 64 units, or two pixels, past the start of the measure, so that rounding to pixels does not
    // fall into measure 1.
    MoveMouseAndLocate(view, second->x + record->startX + 64, y);
    win::POINT cursor{};
    win::GetCursorPos(&cursor);
    win::RECT frame{};
    win::GetWindowRect(view->window, &frame);
    ASSERT_TRUE(cursor.x >= frame.left && cursor.x < frame.right && cursor.y >= frame.top &&
                cursor.y < frame.bottom);
    EXPECT_EQ(gMouseMovedByProgram, 1);
    EXPECT_EQ(view->location.measureIndex, 2);
    gMouseMovedByProgram = 0;

    // Refreshing the pointer sends the window under it a mouse move.
    win::MSG msg;
    // Empties the queue of mouse moves caused above, so the one found afterwards can only come
    // from the refresh.
    while (
        win::PeekMessage(&msg, view->window, win::WM_MOUSEMOVE, win::WM_MOUSEMOVE, win::PM_REMOVE))
    {
    }
    RefreshCursorPosition();
    EXPECT_TRUE(
        win::PeekMessage(&msg, view->window, win::WM_MOUSEMOVE, win::WM_MOUSEMOVE, win::PM_REMOVE));
    win::DestroyWindow(view->window);
    // The handle is cleared with the window, so the fixture's teardown does not meet a destroyed
    // one.
    view->window = nullptr;
}
} // namespace
