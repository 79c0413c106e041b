// The end of an edit step lays out what the edit made stale before the pool
// is compared, so the layout belongs to the step: undo and redo bring it
// back with the edit instead of leaving it to the next paint.
#include "SystemPlacementFixture.h"

#include "model/UndoRecord.h"
#include "render/HorizontalLayout.h"

namespace
{

class UndoLayoutTest : public SystemPlacementFixture
{
};

TEST_F(UndoLayoutTest, StalePlacementIsRedoneInsideTheStepAndUndoneWithIt)
{
    ASSERT_NE(MakeScore(2, 4, 3, 12), nullptr);
    ScorePage* page = &document->firstPage;
    view->location.page = page;
    PlaceSystemsOnPage(page, view);
    ScoreSystem* first = page->firstSystem;
    ASSERT_NE(first, nullptr);
    const int placedY = first->y;
    ScoreDocument::ClearUndoHistory(document);

    ScoreDocument::BeginUndoStep(document, view, 1, 0, 6);
    page->margin.rect.top += 1024;
    view->pagesStale = 1;
    SetDocumentModified(document);
    ScoreDocument::EndUndoStep(document, view, 0, 0, 0);

    EXPECT_EQ(view->pagesStale, 0);
    const int movedY = first->y;
    EXPECT_EQ(movedY, placedY + 1024);
    Undo(document, view, false);
    EXPECT_EQ(first->y, placedY);
    Redo(document, view);
    EXPECT_EQ(first->y, movedY);
}

TEST_F(UndoLayoutTest, StaleSystemsAreLaidOutAgainAtTheEndOfTheStep)
{
    ASSERT_NE(MakeScore(1, 4, 3, 12), nullptr);
    ScorePage* page = &document->firstPage;
    view->location.page = page;
    LayoutPageSystems(page, view);
    ScoreSystem* system = page->firstSystem;
    ASSERT_NE(system, nullptr);
    MeasureXRecord* record = MeasureXRecordAt(view, SystemRecordRow(system, view), 2);
    ASSERT_NE(record, nullptr);
    const int secondBefore = record->startX;
    ScoreDocument::ClearUndoHistory(document);

    ScoreDocument::BeginUndoStep(document, view, 1, 0, 6);
    // What an edit leaves behind: positions that no longer hold.
    record->startX = 0;
    view->systemsStale = 1;
    view->layoutFlags[0] = view->layoutFlags[1] = 1;
    SetDocumentModified(document);
    ScoreDocument::EndUndoStep(document, view, 0, 0, 0);

    EXPECT_EQ(view->layoutFlags[0], 0);
    EXPECT_EQ(view->layoutFlags[1], 0);
    EXPECT_EQ(MeasureXRecordAt(view, SystemRecordRow(system, view), 2)->startX, secondBefore);
}

} // namespace
