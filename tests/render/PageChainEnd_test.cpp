// The page chain's end as LastPage, PageAt and PageNumberAtIndex give it,
// against a walk of the chain, through page inserts, deletes, appends and
// undo and redo of them.
#include "render/PaginationPages.h"
#include "render/SystemPlacement.h"
#include "model/PageQueries.h"
#include "model/UndoRecord.h"
#include "tests/render/SystemPlacementFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

class PageChainEndTest : public SystemPlacementFixture
{
  protected:
    // LastPage, and the index queries at and past the end, answer as a walk
    // from the first page does.
    void ExpectEndFound()
    {
        const std::vector<ScorePage*> pages = Pages();
        ASSERT_FALSE(pages.empty());
        EXPECT_EQ(LastPage(document), pages.back());
        const int last = static_cast<int>(pages.size()) - 1;
        for (int i = 0; i <= last; ++i)
        {
            SCOPED_TRACE(i);
            EXPECT_EQ(pages[i]->pageIndex, i);
            EXPECT_EQ(PageAt(document, i), pages[i]);
            EXPECT_EQ(PageNumberAtIndex(document, i), pages[i]->pageNumber);
        }
        EXPECT_EQ(PageAt(document, last + 1), nullptr);
        EXPECT_EQ(PageNumberAtIndex(document, last + 1), pages.back()->pageNumber + 1);
        EXPECT_EQ(PageNumberAtIndex(document, last + 5), pages.back()->pageNumber + 1);
        // Asked again, the same answer from where the first one left off.
        EXPECT_EQ(LastPage(document), pages.back());
    }

    void ShowPage(int index) { ScoreView::SetCurrentPage(view, PageAt(document, index)); }
};

TEST_F(PageChainEndTest, EndFollowsEveryChangeOfTheChainAndEveryUndoAndRedo)
{
    struct Step
    {
        const char* name;
        std::function<void()> run;
        int pages;
    };
    ASSERT_NE(MakeScore(1, 4, 2, 24), nullptr);
    ScoreDocument::ClearUndoHistory(document);
    ExpectEndFound();
    const std::vector<Step> steps = {
        {"a page appended", [&] { ASSERT_EQ(AppendPage(document, view), 1); }, 4},
        {"undone", [&] { Undo(document, view, false); }, 3},
        {"redone", [&] { Redo(document, view); }, 4},
        {"two pages inserted after the last",
         [&]
         {
             ShowPage(3);
             ASSERT_EQ(InsertPages(document, view, PageAt(document, 3), 2, 1, 0), 2);
         },
         6},
        {"the last page deleted",
         [&]
         {
             ShowPage(5);
             ASSERT_EQ(DeletePages(document, view, 1), 1);
         },
         5},
        {"undone", [&] { Undo(document, view, false); }, 6},
        {"redone", [&] { Redo(document, view); }, 5},
        {"a blank page inserted before the first",
         [&]
         {
             ShowPage(0);
             ASSERT_EQ(InsertPages(document, view, &document->firstPage, 1, 0, 1), 1);
         },
         6},
        {"the first two pages deleted",
         [&]
         {
             ShowPage(0);
             ASSERT_EQ(DeletePages(document, view, 2), 2);
         },
         4},
        {"undone", [&] { Undo(document, view, false); }, 6},
        // Made outside any step (as an import makes them): the next step
        // takes them in, and its undo takes them away with it.
        {"pages for a measure far past the end", [&] { ASSERT_EQ(EnsurePageForMeasure(document, view, 60), 1); },
         9},

        {"three pages deleted from the second",
         [&]
         {
             ShowPage(1);
             ASSERT_EQ(DeletePages(document, view, 3), 3);
         },
         6},
        {"undone, with the pages made before", [&] { Undo(document, view, false); }, 6},
        {"redone", [&] { Redo(document, view); }, 6},
        {"undone again", [&] { Undo(document, view, false); }, 6},
        {"a page appended at the end of the older chain", [&] { ASSERT_EQ(AppendPage(document, view), 1); }, 7},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.name);
        step.run();
        EXPECT_EQ(static_cast<int>(Pages().size()), step.pages);
        ExpectEndFound();
    }
}

TEST_F(PageChainEndTest, EndIsFoundAgainWhenItsPageLeavesTheChainUnfreed)
{
    // A page taken out of the chain by hand, as a regrouping does before it
    // puts the page elsewhere: the end is the page before it.
    ASSERT_NE(MakeScore(1, 4, 2, 24), nullptr);
    ScorePage* last = LastPage(document);
    ASSERT_EQ(last, Pages().back());
    ScorePage* before = static_cast<ScorePage*>(last->previous);
    before->next = nullptr;
    last->previous = nullptr;
    EXPECT_EQ(LastPage(document), before);
    // Chained again after the first page: the end is the old page before it.
    last->next = document->firstPage.next;
    last->next->previous = last;
    document->firstPage.next = last;
    last->previous = &document->firstPage;
    EXPECT_EQ(LastPage(document), before);
    EXPECT_EQ(LastPage(document), Pages().back());
}
