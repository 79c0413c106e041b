/*
 * Builds small scores and checks how they are regrouped into systems and pages, and how pages are
 * inserted, deleted and undone. A typical case calls MakeScore, puts a view on a page, runs one
 * operation, compares the page chain with literal measure ranges and then checks that links and
 * counts agree. MakeScore takes staves, measures per system, systems per page and total measures,
 * so (1, 4, 2, 24) gives three pages of eight measures. The document and the global view list are
 * shared state, so the table-driven tests call Reset before the next case builds its score.
 */
#include "render/Pagination.h"
#include "render/PaginationPages.h"
#include "model/MeasureColumn.h"
#include "model/MeasureCount.h"
#include "model/UndoRecord.h"
#include "model/UserServices.h"
#include "shell/UserInterfaceServices.h"
#include "view/ViewServices.h"
#include "tests/ShellForwardingServices.h"
#include "tests/render/SystemPlacementFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace
{
using RangeList = std::vector<std::pair<int, int>>;

std::vector<int> SystemCounts(const std::vector<ScorePage*>& pages)
{
    std::vector<int> counts;
    for (const ScorePage* p : pages)
        counts.push_back(p->systemCount);
    return counts;
}

// A page without systems has a last measure one below its first, so a blank page after 16 measures
// reads {17, 16}.
std::vector<std::pair<int, int>> PageRanges(const std::vector<ScorePage*>& pages)
{
    std::vector<std::pair<int, int>> ranges;
    for (const ScorePage* p : pages)
        ranges.emplace_back(p->firstMeasure, p->lastMeasure);
    return ranges;
}

bool AnswerYes()
{
    return true;
}

bool AnswerNo()
{
    return false;
}
} // namespace

// The helpers work on the fixture's document and view, so MakeScore must have succeeded before
// they are called.
class PaginationTest : public SystemPlacementFixture
{
  protected:
    // Regroups from the first page to the end with the given layout.
    int Paginate(int mps, int spp, bool measures, bool systems)
    {
        PaginationOptions options;
        // toEnd is set whatever the arguments, so even with both change flags off the pass visits
        // the pages through the last one, which the progress bar test relies on.
        options.toEnd = 1;
        options.measuresPerSystemChanged = measures ? 1 : 0;
        options.systemsPerPageChanged = systems ? 1 : 0;
        // The record starts as the document's present layout, so only the two values under test
        // can differ. Both are narrowed to a byte and must lie in 0 to 255.
        PageLayoutRecord layout = DocumentPageLayout(document);
        layout.measuresPerSystem = static_cast<std::uint8_t>(mps);
        layout.systemsPerPage = static_cast<std::uint8_t>(spp);
        ScoreView::SetCurrentPage(view, &document->firstPage);
        return PaginateScore(document, view, &options, &layout);
    }

    // A second view of the document, first in the view list.
    ScoreView* AddOtherView()
    {
        ScoreView* other = ConstructView(AllocScoreView(), document);
        if (other)
        {
            // The new view goes to the head of the list, ahead of the fixture's view, which lets
            // DropOtherView unlink it without a search.
            other->nextView = gViewList;
            gViewList = other;
        }
        return other;
    }

    void DropOtherView(ScoreView* other)
    {
        // Works only while other is still the head of the list. Unlinking comes before
        // destruction, so the global list does not name a freed view.
        gViewList = other->nextView;
        DestroyView(other);
        FreeScoreView(other);
    }

    // Every system's page link and row, and every page's range and count,
    // agree with the chains.
    void ExpectConsistent()
    {
        int index = 0;
        for (ScorePage* p : Pages())
        {
            EXPECT_EQ(p->pageIndex, index++);
            const auto systems = Systems(p);
            EXPECT_EQ(p->systemCount, static_cast<int>(systems.size()));
            for (std::size_t r = 0; r < systems.size(); ++r)
            {
                // Rows restart at 0 on each page, so a system dealt onto another page needs a new
                // row as well as a new page pointer.
                EXPECT_EQ(systems[r]->page, p);
                EXPECT_EQ(systems[r]->row, r);
            }
            // A blank page has no systems to compare its range with, so only its index and count
            // are checked.
            if (!systems.empty())
            {
                EXPECT_EQ(p->firstMeasure, systems.front()->firstMeasure);
                EXPECT_EQ(p->lastMeasure, systems.back()->lastMeasure);
            }
        }
        // The stored count covers score pages only, not the two master pages that precede them in
        // the chain.
        EXPECT_EQ(document->settings.pageCount, static_cast<int>(Pages().size()));
    }
};

TEST_F(PaginationTest, FourMeasuresPerSystemFiveSystemsPerPage)
{
    // Two pages of five systems of 2 measures, in a score grown to 50
    // measures (as an import leaves it): regrouped to 4 measures a system,
    // the pages are refilled and new pages of 5 systems take the rest.
    ASSERT_NE(MakeScore(2, 2, 5, 20), nullptr);
    ASSERT_EQ(SetMeasureCount(document, 50), 1);
    MarkUsed(50);
    document->settings.measuresPerSystem = 4;
    ASSERT_EQ(Paginate(4, 5, true, false), 1);
    const auto pages = Pages();
    ASSERT_EQ(pages.size(), 3u);
    // 50 measures at 4 a system need 13 systems, as 12 hold only 48, and 13 systems at 5 a page
    // give 5, 5 and 3. The last system is filled to four measures, which lifts the count from 50
    // to 52.
    EXPECT_EQ(SystemCounts(pages), (std::vector<int>{5, 5, 3}));
    EXPECT_EQ(PageRanges(pages), (RangeList{{1, 20}, {21, 40}, {41, 52}}));
    EXPECT_EQ(Ranges(pages[2]), (RangeList{{41, 44}, {45, 48}, {49, 52}}));
    EXPECT_EQ(document->measureCount, 52);
    ExpectConsistent();
}

TEST_F(PaginationTest, FewerSystemsPerPageDealsSystemsOnto)
{
    struct Case
    {
        int spp;
        std::vector<int> counts;
    };
    // The starting score has 48 / 4 = 12 systems. Three a page gives four full pages; five a page
    // leaves 2 over, so three new systems complete the third page.
    const Case cases[] = {
        {3, {3, 3, 3, 3}},
        // The last page is filled up with new systems.
        {5, {5, 5, 5}},
        // 0 in the record counts as 1.
        {0, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.spp);
        ASSERT_NE(MakeScore(1, 4, 4, 48), nullptr);
        MarkUsed(48);
        ASSERT_EQ(Pages().size(), 3u);
        // The setting gets the value already raised to 1, so the raw 0 reaches PaginateScore only
        // through the layout record.
        document->settings.systemsPerPage = static_cast<std::uint8_t>(c.spp < 1 ? 1 : c.spp);
        ASSERT_EQ(Paginate(4, c.spp, false, true), 1);
        EXPECT_EQ(SystemCounts(Pages()), c.counts);
        // Systems keep their measures: the score still runs 1..48.
        EXPECT_EQ(Pages().front()->firstMeasure, 1);
        ExpectConsistent();
        Reset();
    }
}

TEST_F(PaginationTest, NothingToRegroupWithoutSystems)
{
    ASSERT_NE(MakeScore(1, 4, 2, 8), nullptr);
    ScorePage* page = &document->firstPage;
    // The loop relies on DeleteSystem moving firstSystem on to the next system, and ends when the
    // page has none left.
    while (page->firstSystem)
        DeleteSystem(view, page, page->firstSystem);
    EXPECT_EQ(Paginate(2, 2, true, true), 0);
}

TEST_F(PaginationTest, StaffSeparationRebuildsOffsetsSkippingHiddenStaves)
{
    ASSERT_NE(MakeScore(3, 4, 2, 8), nullptr);
    ScoreSystem* s = document->firstPage.firstSystem;
    s->staffFlags[2] = ScoreSystem::kHiddenStaff;
    PaginationOptions options;
    options.staffSeparationChanged = 1;
    PageLayoutRecord layout = DocumentPageLayout(document);
    layout.staffSeparation = 1024;
    ScoreView::SetCurrentPage(view, &document->firstPage);
    ASSERT_EQ(PaginateScore(document, view, &options, &layout), 1);
    EXPECT_EQ(s->staffOffsets[1], 0);
    // The hidden staff shares the offset of the staff above and adds no separation, so staff 3
    // lies 1024 below staff 1, not 2048.
    EXPECT_EQ(s->staffOffsets[2], 0);
    EXPECT_EQ(s->staffOffsets[3], 1024);
}

TEST_F(PaginationTest, MasterPagesAreNeverDeleted)
{
    ASSERT_NE(MakeScore(1, 4, 2, 24), nullptr);
    const auto before = PageNumbers();
    // The master pages head the same chain as the score pages: left, right, then the first page. A
    // refused deletion returns 0 and must leave these links untouched.
    for (ScorePage* master : {&document->leftMasterPage, &document->rightMasterPage})
    {
        SCOPED_TRACE(master->pageIndex);
        EXPECT_EQ(DeletePage(document, view, master), 0);
        EXPECT_EQ(document->leftMasterPage.next, &document->rightMasterPage);
        EXPECT_EQ(document->rightMasterPage.next, &document->firstPage);
        EXPECT_EQ(PageNumbers(), before);
        EXPECT_EQ(document->measureCount, 24);
    }
}

TEST_F(PaginationTest, DeletingPages)
{
    struct Case
    {
        const char* name;
        int currentIndex;
        int count;
        int deleted;
        std::vector<int> numbers;
        RangeList ranges;
        int measures;
    };
    // Each page holds 8 measures, so deleting one of three leaves 16, renumbered from 1 without a
    // gap. A request that takes in all three pages, or runs past the last one, deletes nothing
    // rather than as many pages as it can.
    const Case cases[] = {
        {"the middle page", 1, 1, 1, {1, 2}, {{1, 8}, {9, 16}}, 16},
        {"page 1 keeps the first page object", 0, 1, 1, {1, 2}, {{1, 8}, {9, 16}}, 16},
        {"two from the middle", 1, 2, 2, {1}, {{1, 8}}, 8},
        {"all pages", 0, 3, 0, {1, 2, 3}, {{1, 8}, {9, 16}, {17, 24}}, 24},
        {"past the end", 2, 2, 0, {1, 2, 3}, {{1, 8}, {9, 16}, {17, 24}}, 24},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_NE(MakeScore(1, 4, 2, 24), nullptr);
        // The system is remembered by address: the first page object is a member of the document
        // and cannot be freed, so deleting page 1 has to hand it page 2's systems.
        ScoreSystem* secondPageSystem = Pages()[1]->firstSystem;
        ScoreView::SetCurrentPage(view, PageAt(document, c.currentIndex));
        EXPECT_EQ(DeletePages(document, view, c.count), c.deleted);
        EXPECT_EQ(PageNumbers(), c.numbers);
        EXPECT_EQ(PageRanges(Pages()), c.ranges);
        EXPECT_EQ(document->measureCount, c.measures);
        if (c.currentIndex == 0 && c.deleted == 1)
        {
            EXPECT_EQ(document->firstPage.firstSystem, secondPageSystem);
        }
        ExpectConsistent();
        Reset();
    }
}

// Another view of the document that shows a page past the new end goes to
// the page the deleting view ends on; one that shows an earlier page stays.
TEST_F(PaginationTest, DeletingPagesBringsOtherViewsBackIntoTheScore)
{
    struct Case
    {
        const char* name;
        int otherIndex;
        int otherAfter;
    };
    // Deleting pages 2 and 3 leaves only page 1, so both cases end at index 0; they differ in
    // whether the other view has to move to get there.
    const Case cases[] = {
        {"on the last page", 2, 0},
        {"on the first page", 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_NE(MakeScore(1, 4, 2, 24), nullptr);
        ScoreView* other = AddOtherView();
        ASSERT_NE(other, nullptr);
        ScoreView::SetCurrentPage(other, PageAt(document, c.otherIndex));
        // Asserted because a view that had stayed on page 1 would pass the first case without
        // being moved.
        ASSERT_EQ(other->location.pageIndex, c.otherIndex);

        ScoreView::SetCurrentPage(view, PageAt(document, 1));
        ASSERT_EQ(DeletePages(document, view, 2), 2);
        EXPECT_EQ(view->location.page, &document->firstPage);
        EXPECT_EQ(other->location.pageIndex, c.otherAfter);
        EXPECT_EQ(other->location.page, &document->firstPage);
        // The view holds a second page pointer besides its location. Both have to be corrected, or
        // this one would go on naming a freed page.
        EXPECT_EQ(other->layoutPage, &document->firstPage);

        DropOtherView(other);
        Reset();
    }
}

// A page is freed only after every view that shows it, or laid it out,
// has moved to the page that takes its place; nothing is left naming it.
TEST_F(PaginationTest, DeletingAPageMovesItsViewsOffItFirst)
{
    struct Case
    {
        const char* name;
        int deletedIndex;
        bool shows;      // the other view stands on the deleted page
        bool laidOut;    // the other view laid the deleted page out
        int wantedIndex; // where the other view ends
    };
    // wantedIndex counts in the chain after the deletion. Removing index 1 of three brings the old
    // third page to index 1, where the view ends; removing index 2 leaves nothing behind it, so
    // the view falls back to index 1.
    const Case cases[] = {
        {"shown in the middle", 1, true, true, 1},
        {"laid out only", 1, false, true, 0},
        {"shown last", 2, true, false, 1},
        {"page 1 takes page 2's place", 0, true, true, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_NE(MakeScore(1, 4, 2, 24), nullptr);
        ScoreView* other = AddOtherView();
        ASSERT_NE(other, nullptr);
        // Page 1's deletion frees page 2's record after moving it up.
        const int freedIndex = c.deletedIndex == 0 ? 1 : c.deletedIndex;
        // Taken before the deletion and afterwards only compared, never followed, since the record
        // is gone by then.
        ScorePage* freed = PageAt(document, freedIndex);
        ScoreView::SetCurrentPage(other, c.shows ? freed : &document->firstPage);
        if (c.laidOut)
            other->layoutPage = freed;
        ScoreView::SetCurrentPage(view, PageAt(document, c.deletedIndex));

        ASSERT_EQ(DeletePage(document, view, PageAt(document, c.deletedIndex)), 1);
        const std::vector<ScorePage*> pages = Pages();
        ASSERT_EQ(pages.size(), 2u);
        for (ScoreView* v : {view, other})
        {
            EXPECT_NE(v->location.page, freed);
            EXPECT_NE(v->layoutPage, freed);
        }
        EXPECT_EQ(other->location.page, pages[c.wantedIndex]);
        EXPECT_EQ(other->location.system, pages[c.wantedIndex]->firstSystem);
        EXPECT_TRUE(other->layoutPage == pages[0] || other->layoutPage == pages[1]);

        DropOtherView(other);
        Reset();
    }
}

TEST_F(PaginationTest, InsertingPages)
{
    struct Case
    {
        const char* name;
        int currentIndex;
        int count;
        int after;
        int blank;
        std::vector<int> numbers;
        RangeList ranges;
        int measures;
    };
    // An inserted page gets 2 systems of 4 measures, or none if it is blank. Two pages before page
    // 2 therefore turn 16 measures into 32, while a blank one leaves the count at 16.
    const Case cases[] = {
        {"after page 1", 0, 1, 1, 0, {1, 2, 3}, {{1, 8}, {9, 16}, {17, 24}}, 24},
        {"before page 1", 0, 1, 0, 0, {1, 2, 3}, {{1, 8}, {9, 16}, {17, 24}}, 24},
        {"two before page 2", 1, 2, 0, 0, {1, 2, 3, 4}, {{1, 8}, {9, 16}, {17, 24}, {25, 32}}, 32},
        {"a blank page after page 2", 1, 1, 1, 1, {1, 2, 3}, {{1, 8}, {9, 16}, {17, 16}}, 16},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_NE(MakeScore(1, 4, 2, 16), nullptr);
        ScorePage* current = PageAt(document, c.currentIndex);
        ScoreSystem* oldFirst = current->firstSystem;
        ScoreView::SetCurrentPage(view, current);
        EXPECT_EQ(InsertPages(document, view, current, c.count, c.after, c.blank), c.count);
        EXPECT_EQ(PageNumbers(), c.numbers);
        EXPECT_EQ(PageRanges(Pages()), c.ranges);
        EXPECT_EQ(document->measureCount, c.measures);
        if (c.blank)
        {
            EXPECT_EQ(Pages().back()->firstSystem, nullptr);
        }
        if (!c.after)
        {
            // The old page's systems moved down by the inserted pages.
            EXPECT_EQ(oldFirst->page, PageAt(document, c.currentIndex + c.count));
            // With two pages put before page 2, the old page moves from index 1 to 3, so its first
            // system starts at 1 + 3 * 8 = 25.
            EXPECT_EQ(oldFirst->firstMeasure, 1 + (c.currentIndex + c.count) * 8);
        }
        ExpectConsistent();
        Reset();
    }
}

TEST_F(PaginationTest, InsertingRenumbersTheMeasuresAfter)
{
    ASSERT_NE(MakeScore(1, 4, 2, 16), nullptr);
    ASSERT_EQ(InsertPages(document, view, &document->firstPage, 1, 1, 0), 1);
    // Eight measures went in after measure 8, so the old measures 9 to 16 must now show 17 to 24.
    // The loop covers the new measures and both sides of them.
    for (int m = 1; m <= 24; ++m)
    {
        const MeasureColumn* column = ColumnAt(document, m);
        ASSERT_NE(column, nullptr);
        EXPECT_EQ(column->displayedNumber, m);
    }
}

TEST_F(PaginationTest, DeletePagesDialog)
{
    struct Case
    {
        const char* name;
        int through;
        bool (*answer)();
        DeletePagesOutcome outcome;
        int pagesLeft;
    };
    // The through value is a page number counted from 1, and the view stands on page 2. Through 3
    // deletes pages 2 and 3; 9 matches no page and is taken as the current page alone, so two
    // pages are left.
    const Case cases[] = {
        {"through this page", 2, AnswerYes, DeletePagesOutcome::Deleted, 2},
        {"a number no later page has", 9, AnswerYes, DeletePagesOutcome::Deleted, 2},
        {"through the last page", 3, AnswerYes, DeletePagesOutcome::Deleted, 1},
        {"answered No", 3, AnswerNo, DeletePagesOutcome::Declined, 3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_NE(MakeScore(1, 4, 2, 24), nullptr);
        ScoreView::SetCurrentPage(view, PageAt(document, 1));
        EXPECT_EQ(DeletePagesDialogOk(view, c.through, c.answer), c.outcome);
        EXPECT_EQ(Pages().size(), static_cast<std::size_t>(c.pagesLeft));
        Reset();
    }
}

TEST_F(PaginationTest, DeletePagesDialogRefusesToDeleteEveryPage)
{
    ASSERT_NE(MakeScore(1, 4, 2, 24), nullptr);
    ScoreView::SetCurrentPage(view, &document->firstPage);
    EXPECT_EQ(DeletePagesThroughLimit(view), 3);
    // Stepping is held between the current page's number and the limit: up from 3 stays at 3, down
    // from 1 stays at 1.
    EXPECT_EQ(StepDeletePagesThrough(view, 3, 1), 3);
    EXPECT_EQ(StepDeletePagesThrough(view, 1, -1), 1);
    // The refusal outranks the answer: the callback would say yes, yet no page goes.
    EXPECT_EQ(DeletePagesDialogOk(view, 3, AnswerYes), DeletePagesOutcome::RefusedAll);
    EXPECT_STREQ(LastHintText(), "Cannot delete all pages.");
    EXPECT_STREQ(LastMessageBoxText(), "Can't delete all pages.");
    EXPECT_EQ(Pages().size(), 3u);
}

TEST_F(PaginationTest, TrailingEmptyPagesGoExceptTheShownOne)
{
    struct Case
    {
        const char* name;
        int shownIndex;
        int deleted;
    };
    // MarkUsed is not called, and pages 2 and 3 count as empty although they hold systems. Pages
    // go from the end until the shown one is reached, so with page 2 shown only page 3 goes.
    const Case cases[] = {
        {"shown first page", 0, 2},
        {"shown last page", 2, 0},
        {"shown middle page", 1, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_NE(MakeScore(1, 4, 2, 24), nullptr);
        ScoreView::SetCurrentPage(view, PageAt(document, c.shownIndex));
        EXPECT_EQ(DeleteEmptyTrailingPages(document, view), c.deleted);
        EXPECT_EQ(Pages().size(), 3u - c.deleted);
        ExpectConsistent();
        Reset();
    }
}

TEST_F(PaginationTest, InsertPagesDialogClampsTheCount)
{
    ASSERT_NE(MakeScore(1, 4, 1, 4), nullptr);
    ScoreView::SetCurrentPage(view, &document->firstPage);
    // The result 1 means success, not a page count; the 99 is cut to kMaxInsertedPages, which are
    // added to the one page there was.
    EXPECT_EQ(InsertPagesDialogOk(view, 99, 1, 1), 1);
    EXPECT_EQ(Pages().size(), 1u + kMaxInsertedPages);
    // Zero shows that undo recording is not left suspended after the insertion.
    EXPECT_EQ(document->pool->undoSuspended, 0);
}

TEST_F(PaginationTest, OneUndoTakesBackTheInsertedPages)
{
    struct Case
    {
        const char* name;
        int after;
        int blank;
    };
    const Case cases[] = {
        {"after, with measures", 1, 0},
        {"before, with measures", 0, 0},
        {"after, blank", 1, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_NE(MakeScore(1, 4, 2, 16), nullptr);
        ScoreView::SetCurrentPage(view, PageAt(document, 1));
        ScoreDocument::ClearUndoHistory(document);
        const RangeList before = PageRanges(Pages());
        const int measures = document->measureCount;
        ASSERT_EQ(InsertPagesDialogOk(view, 2, c.after, c.blank), 1);
        ASSERT_EQ(Pages().size(), before.size() + 2);
        if (!c.blank)
            EXPECT_EQ(document->measureCount, measures + 2 * 2 * 4);
        // Both pages must share one undo record; with a record for each page, the single Undo
        // below would take back only part of the insertion. The history was cleared above so that
        // this counts nothing older.
        EXPECT_EQ(UndoChainLength(document->pool->undoChain), 1);
        Undo(document, view, false);
        EXPECT_EQ(PageRanges(Pages()), before);
        EXPECT_EQ(document->measureCount, measures);
        EXPECT_EQ(document->settings.pageCount, before.size());
        ExpectConsistent();
        Reset();
    }
}

namespace
{
// Answers the progress bar as a user who cancels at one page.
class CancellingProgress : public ShellForwardingServices
{
  public:
    explicit CancellingProgress(int cancelAt) : cancelAt_(cancelAt) {}
    int ProgressStep(ScoreView*, int position) override
    {
        // Stored before the answer is chosen, so the position that cancels is listed too:
        // cancelling at 3 records 1, 2 and 3.
        positions.push_back(position);
        return position >= cancelAt_ ? 1 : 0;
    }
    std::vector<int> positions;

  private:
    int cancelAt_;
};
} // namespace

TEST_F(PaginationTest, TheProgressBarFollowsThePagesAndItsCancelEndsThePass)
{
    ASSERT_NE(MakeScore(1, 4, 2, 32), nullptr);
    ASSERT_EQ(Pages().size(), 4u);
    CancellingProgress progress(3);
    UserServices* kept = SetUserServices(&progress);
    // The services that were replaced stay reachable through shell during the pass. They are
    // installed again right after it, so the global pointer does not outlive this local object.
    progress.shell = kept;
    ClearStatusTexts();
    Paginate(4, 2, false, false);
    SetUserServices(kept);
    EXPECT_EQ(progress.positions, (std::vector<int>{1, 2, 3}));
    // The pages after the cancel are not laid out: no status for page 4.
    const std::vector<std::string> shown = RecentStatusTexts(0);
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "  page 4"), 0);
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "  page 3"), 1);

    CancellingProgress never(99);
    kept = SetUserServices(&never);
    never.shell = kept;
    Paginate(4, 2, false, false);
    SetUserServices(kept);
    EXPECT_EQ(never.positions, (std::vector<int>{1, 2, 3, 4}));
}

namespace
{
// Keeps one list of system ranges for each page, so groupings with equal systems but different
// page breaks compare unequal.
std::vector<RangeList> AllRanges(const std::vector<ScorePage*>& pages)
{
    std::vector<RangeList> out;
    for (const ScorePage* p : pages)
    {
        RangeList ranges;
        for (const ScoreSystem* s = p->firstSystem; s; s = static_cast<ScoreSystem*>(s->next))
            ranges.emplace_back(s->firstMeasure, s->lastMeasure);
        out.push_back(ranges);
    }
    return out;
}
} // namespace

// Pages and systems as given, whatever the settings; measures after the
// last given system go by the settings; more or fewer pages than there
// were.
TEST_F(PaginationTest, PagesAndSystemsAsGiven)
{
    struct Case
    {
        const char* name;
        GivenPages given;
        std::vector<RangeList> ranges;
    };
    // In the last case the settings are 4 measures a system and 3 systems a page. Page 1 has two
    // given systems and room for one more, 6 to 9; from 10 on the systems run by fours, and the
    // last, 22 to 25, takes the score one measure past its 24.
    const Case cases[] = {
        {"every measure given",
         {{{1, 3}, {4, 10}}, {{11, 11}, {12, 20}, {21, 24}}},
         {{{1, 3}, {4, 10}}, {{11, 11}, {12, 20}, {21, 24}}}},
        {"more pages than there were",
         {{{1, 4}}, {{5, 8}}, {{9, 12}}, {{13, 16}}, {{17, 24}}},
         {{{1, 4}}, {{5, 8}}, {{9, 12}}, {{13, 16}}, {{17, 24}}}},
        {"the rest by the settings",
         {{{1, 2}, {3, 5}}},
         {{{1, 2}, {3, 5}, {6, 9}}, {{10, 13}, {14, 17}, {18, 21}}, {{22, 25}}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Two pages of three systems of four measures.
        ASSERT_NE(MakeScore(2, 4, 3, 24), nullptr);
        MarkUsed(24);
        ASSERT_EQ(PaginateAsGiven(document, view, c.given), 1);
        EXPECT_EQ(AllRanges(Pages()), c.ranges);
        ExpectConsistent();
        for (ScorePage* p : Pages())
            for (ScoreSystem* s : Systems(p))
            {
                // Systems added by the pass need an offset array too. Staff 1 of the first system
                // lies at 0, so its offset for staff 2 is the distance that each other system must
                // repeat.
                ASSERT_NE(s->staffOffsets, nullptr);
                EXPECT_EQ(s->staffOffsets[2] - s->staffOffsets[1],
                          Systems(Pages().front()).front()->staffOffsets[2]);
            }
        Reset();
    }
}

// Groupings that leave a measure out, hold one twice, run past the score
// or leave a page empty are refused and change nothing.
TEST_F(PaginationTest, GivenPagesThatDoNotFitAreRefused)
{
    struct Case
    {
        const char* name;
        GivenPages given;
    };
    // A grouping must start at measure 1, with each system beginning right after the one before.
    // The empty-page case covers 1 to 24 without a gap, so only its middle page can be the reason
    // for refusal.
    const Case cases[] = {
        {"nothing given", {}},
        {"not from measure 1", {{{2, 24}}}},
        {"a gap", {{{1, 3}, {5, 24}}}},
        {"an overlap", {{{1, 3}, {3, 24}}}},
        {"a system backwards", {{{1, 3}, {5, 4}}}},
        {"past the score", {{{1, 30}}}},
        {"an empty page", {{{1, 12}}, {}, {{13, 24}}}},
        {"too many systems on a page",
         {std::vector<GivenSystem>(kMostGivenSystems + 1, GivenSystem{1, 1})}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_NE(MakeScore(2, 4, 3, 24), nullptr);
        MarkUsed(24);
        // Captured before the call, so a refusal that came after part of the regrouping was done
        // would show as a difference.
        const std::vector<RangeList> before = AllRanges(Pages());
        EXPECT_EQ(PaginateAsGiven(document, view, c.given), 0);
        EXPECT_EQ(AllRanges(Pages()), before);
        ExpectConsistent();
        Reset();
    }
}
