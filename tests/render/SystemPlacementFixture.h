#pragma once
// A score with known page size and margins, laid out into pages of
// systems, and a view on it, for the page-layout tests.
#include "model/DocumentSettings.h"
#include "model/MeasureCount.h"
#include "model/ScoreDocument.h"
#include "model/ScorePage.h"
#include "model/ScoreSystem.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "render/PageGeometry.h"
#include "render/SystemPlacement.h"
#include "view/ScoreView.h"

#include <gtest/gtest.h>

#include <vector>

class SystemPlacementFixture : public ::testing::Test
{
  protected:
    static constexpr int kPageWidth = 40000;
    static constexpr int kPageHeight = 50000;
    static constexpr int kLeft = 768;
    static constexpr int kTop = 2560;
    static constexpr int kRight = 1280;
    static constexpr int kBottom = 1024;

    // A score of `measures` measures in systems of mps measures, spp to a
    // page, paginated to its end.
    ScoreDocument* MakeScore(int staves, int mps, int spp, int measures)
    {
        DocumentSettings settings = DocumentSettings::NewBlock();
        settings.staffCount = static_cast<std::uint8_t>(staves);
        settings.measuresPerSystem = static_cast<std::uint8_t>(mps);
        settings.systemsPerPage = static_cast<std::uint8_t>(spp);
        pool_ = new DocumentPool();
        pool_->keepShadows = 1;
        document = NewDocument(pool_, settings);
        if (!document)
            return nullptr;
        SetPageSize(kPageWidth, kPageHeight);
        for (ScorePage* page : {&document->leftMasterPage, &document->rightMasterPage,
                                &document->firstPage})
            page->margin.rect = {kLeft, kTop, kRight, kBottom};
        for (ScoreSystem* s = document->firstPage.firstSystem; s;
             s = static_cast<ScoreSystem*>(s->next))
            s->x = PageLeftLimit(&document->firstPage, nullptr);
        view = ConstructView(AllocScoreView(), document);
        if (!view)
            return nullptr;
        SetMeasureCount(document, measures);
        PaginateToEnd(document, view);
        document->settings.pageCount = static_cast<std::uint16_t>(ReindexPages(document));
        return document;
    }

    // Gives staff 1's cell of the measure an attached object, so that the
    // measure counts as used.
    void MarkUsed(int measure)
    {
        StaffMeasure* cell = document->StaffAt(1)->MeasureAt(measure);
        ASSERT_NE(cell, nullptr);
        ScoreObject* object = document->CreateObject(ObjectType::Line);
        ASSERT_NE(object, nullptr);
        cell->Attach(object);
    }

    void SetPageSize(int width, int height)
    {
        document->pageWidth = width;
        document->pageHeight = height;
        document->pageTop = height - ScoreDocument::kPageTopOffset;
    }

    // Frees the score, so that a table of cases can make one per case.
    void Reset()
    {
        if (view)
        {
            DestroyView(view);
            FreeScoreView(view);
        }
        if (document)
        {
            DestroyDocument(document);
            FreeDocumentPool(document);
        }
        else
            delete pool_;
        view = nullptr;
        document = nullptr;
        pool_ = nullptr;
    }

    void TearDown() override { Reset(); }

    std::vector<ScorePage*> Pages() const
    {
        std::vector<ScorePage*> pages;
        for (ScorePage* p = &document->firstPage; p; p = NextPage(p))
            pages.push_back(p);
        return pages;
    }

    static std::vector<ScoreSystem*> Systems(const ScorePage* page)
    {
        std::vector<ScoreSystem*> systems;
        for (ScoreSystem* s = page->firstSystem; s; s = static_cast<ScoreSystem*>(s->next))
            systems.push_back(s);
        return systems;
    }

    // "first-last" of every system of the page.
    static std::vector<std::pair<int, int>> Ranges(const ScorePage* page)
    {
        std::vector<std::pair<int, int>> ranges;
        for (const ScoreSystem* s : Systems(page))
            ranges.emplace_back(s->firstMeasure, s->lastMeasure);
        return ranges;
    }

    std::vector<int> PageNumbers() const
    {
        std::vector<int> numbers;
        for (const ScorePage* p : Pages())
            numbers.push_back(p->pageNumber);
        return numbers;
    }

    ScoreDocument* document = nullptr;
    ScoreView* view = nullptr;

  private:
    DocumentPool* pool_ = nullptr;
};
