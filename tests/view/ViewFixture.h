#pragma once
// A paginated score and its view, with helpers to find pages and systems
// by the measures they hold.
#include "model/ScoreDocument.h"
#include "model/ScorePage.h"
#include "model/ScoreSystem.h"
#include "render/SystemPlacement.h"
#include "tests/render/SystemPlacementFixture.h"
#include "view/ScoreView.h"
#include "view/ViewLocation.h"
#include "view/ViewServices.h"

class ViewFixture : public SystemPlacementFixture
{
  protected:
    void TearDown() override
    {
        gSystemPinned = gMeasurePinned = gStaffPinned = 0;
        gNotesToolIsMain = 0;
        SystemPlacementFixture::TearDown();
    }

    // Two staves, four measures a system, three systems a page, the view
    // on the first page at staff 1, measure 1.
    void MakeViewOnFirstPage()
    {
        ASSERT_NE(MakeScore(2, 4, 3, 20), nullptr);
        for (ScorePage* page : Pages())
            PlaceSystemsOnPage(page, view);
        view->layoutPage = &document->firstPage;
        view->location.page = view->layoutPage;
        SetViewLocation(view, 1, 1);
    }

    ScoreSystem* SystemHolding(int measure) const
    {
        for (ScorePage* page : Pages())
            for (ScoreSystem* s : Systems(page))
                if (s->firstMeasure <= measure && measure <= s->lastMeasure)
                    return s;
        return nullptr;
    }

    ScorePage* PageHolding(int measure) const
    {
        ScoreSystem* s = SystemHolding(measure);
        return s ? s->page : nullptr;
    }
};
