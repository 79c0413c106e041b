/*
 * Builds a small score in memory before each test: the measure columns first, then staves whose
 * measure arrays point at those columns, then a view bound to the document. The document lives in
 * the pool, so tests hold it by a plain pointer that is good only as long as the pool. SetUp gives
 * the view a page but no staff measure; a test that needs a place calls StandAt, which looks it up
 * in the same grid that MeasureOf reads.
 */
#pragma once
// A document in its own pool with staves and staff measures, and a view on
// it, as the model tests need them without any window.
#include "model/DocumentPool.h"
#include "model/MeasureColumn.h"
#include "model/ScoreDocument.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "view/ScoreView.h"

#include <gtest/gtest.h>

#include <memory>
#include <new>

class ModelFixture : public ::testing::Test
{
  protected:
    static constexpr int kStaves = 2;
    static constexpr int kMeasures = 3; // index 0 is the template measure

    void SetUp() override
    {
        pool = std::make_unique<DocumentPool>();
        pool->keepShadows = 1;
        document = ScoreDocument::ConstructInPool(pool.get());
        ASSERT_NE(document, nullptr);
        for (int m = 0; m < kMeasures; ++m)
        {
            columns[m] = document->NewObject<MeasureColumn>(document);
            ASSERT_NE(columns[m], nullptr);
        }
        document->measureCapacity = kMeasures;
        // Staff numbers start at 1, so slots 1 and 2 of the staves are filled and slot 0 is not.
        for (int s = 1; s <= kStaves; ++s)
        {
            Staff* staff = document->NewObject<Staff>(document);
            ASSERT_NE(staff, nullptr);
            staff->staffNumber = static_cast<std::uint8_t>(s);
            staff->staffMeasures = static_cast<StaffMeasure**>(
                pool->Alloc(static_cast<std::ptrdiff_t>(sizeof(StaffMeasure*) * kMeasures)));
            ASSERT_NE(staff->staffMeasures, nullptr);
            for (int m = 0; m < kMeasures; ++m)
            {
                StaffMeasure* sm = document->NewObject<StaffMeasure>();
                ASSERT_NE(sm, nullptr);
                sm->staff = staff;
                sm->column = columns[m];
                staff->staffMeasures[m] = sm;
            }
            document->staves[s] = staff;
        }
        document->staffCount = kStaves;
        // The template column is not counted: 3 columns give a count of 2, with real measures at
        // index 1 and 2.
        document->measureCount = kMeasures - 1;
        view = std::make_unique<ScoreView>(document);
        document->mainView = view.get();
        view->location.page = &document->firstPage;
        view->layoutPage = &document->firstPage;
    }

    // Places the view on a staff measure.
    void StandAt(int staff, int measure)
    {
        // The staff is set first because the measure, and from it the column, is looked up through
        // it.
        ViewLocation& at = view->location;
        at.staff = document->StaffAt(staff);
        at.staffIndex = staff;
        at.measureIndex = measure;
        at.staffMeasure = at.staff->MeasureAt(measure);
        at.column = at.staffMeasure->column;
    }

    StaffMeasure* MeasureOf(int staff, int measure)
    {
        return document->StaffAt(staff)->MeasureAt(measure);
    }

    // Members are destroyed in reverse order, so the view goes before the pool that holds its
    // document.
    std::unique_ptr<DocumentPool> pool;
    ScoreDocument* document = nullptr;
    MeasureColumn* columns[kMeasures] = {};
    std::unique_ptr<ScoreView> view;
};
