/*
 * Builds a small score in memory with a view onto it, and offers helpers that change one staff
 * measure at a time. Setup works upwards from the pool through the document and the columns to the
 * staves, whose cells point back to their staff and column, and ends with the view. The editing
 * helpers reach their cell through Cell, so a change shows at once to code working on the document
 * or through the view. A test that needs another position calls Stand.
 */
#pragma once
// A document of two staves and five measures (plus the template measure
// 0) in its own pool, every staff measure in treble clef, C major and
// 4/4, and a view standing on staff 1, measure 1.
#include "model/DocumentPool.h"
#include "model/MeasureColumn.h"
#include "model/ObjectChains.h"
#include "model/ObjectList.h"
#include "model/ScoreDocument.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "notes/RestObject.h"
#include "signs/ClefObject.h"
#include "signs/KeySignatureObject.h"
#include "signs/SignRange.h"
#include "view/ScoreView.h"

#include <gtest/gtest.h>

#include <memory>

class SignsFixture : public ::testing::Test
{
  public:
    static constexpr int kStaves = 2;
    // Counts the template measure, so valid measure indexes run from 0 to 5 and measureCount below
    // is set to 5.
    static constexpr int kMeasures = 6;

    void SetUp() override
    {
        // The sign range is a global that outlives a test, so it is reset here and again in
        // TearDown to keep one test's range out of the next.
        gSignRange = SignRange{};
        pool = std::make_unique<DocumentPool>();
        document = ScoreDocument::ConstructInPool(pool.get());
        ASSERT_NE(document, nullptr);
        for (int m = 0; m < kMeasures; ++m)
        {
            columns[m] = document->NewObject<MeasureColumn>(document);
            ASSERT_NE(columns[m], nullptr);
            columns[m]->index = static_cast<std::uint16_t>(m);
        }
        document->measureCapacity = kMeasures;
        // The bound is inclusive: staff 0 gets its own row of cells too, which makes three Staff
        // objects for a staffCount of 2.
        for (int s = 0; s <= kStaves; ++s)
        {
            Staff* staff = document->NewObject<Staff>(document);
            ASSERT_NE(staff, nullptr);
            staff->staffNumber = static_cast<std::uint8_t>(s);
            staff->staffMeasures = static_cast<StaffMeasure**>(
                pool->Alloc(static_cast<std::ptrdiff_t>(sizeof(StaffMeasure*) * kMeasures)));
            ASSERT_NE(staff->staffMeasures, nullptr);
            for (int m = 0; m < kMeasures; ++m)
            {
                StaffMeasure* cell = document->NewObject<StaffMeasure>();
                ASSERT_NE(cell, nullptr);
                cell->staff = staff;
                cell->column = columns[m];
                // Fills the key field and leaves the clef field 0: key 7 is C major and clef 0 is
                // treble.
                cell->clefKey = 7 << StaffMeasure::kKeyShift;
                cell->beats = 4;
                cell->beatShift = 10;
                staff->staffMeasures[m] = cell;
            }
            document->staves[s] = staff;
        }
        document->staffCount = kStaves;
        document->measureCount = kMeasures - 1;
        view = std::make_unique<ScoreView>(document);
        document->mainView = view.get();
        // Stand leaves the page as it is, so it has to be set here once.
        view->location.page = &document->firstPage;
        Stand(1, 1);
    }

    void TearDown() override
    {
        gSignRange = SignRange{};
        ScoreDocument::ClearUndoHistory(document);
    }

    // Moves the view by filling in its location directly. The staff and the measure must exist,
    // because both are dereferenced without a check.
    void Stand(int staff, int measure)
    {
        ViewLocation& at = view->location;
        at.staff = document->StaffAt(staff);
        at.staffIndex = staff;
        at.measureIndex = measure;
        at.staffMeasure = at.staff->MeasureAt(measure);
        at.column = at.staffMeasure->column;
    }

    StaffMeasure* Cell(int staff, int measure)
    {
        return document->StaffAt(staff)->MeasureAt(measure);
    }

    void SetClef(int staff, int measure, int clef)
    {
        StaffMeasure* cell = Cell(staff, measure);
        // The clef sits in the lowest bits and needs no shift. The value is not masked, so one
        // wider than the field would spill into the neighbouring bits.
        cell->clefKey =
            static_cast<std::uint16_t>((cell->clefKey & ~StaffMeasure::kClefMask) | clef);
    }
    void SetKey(int staff, int measure, int key)
    {
        StaffMeasure* cell = Cell(staff, measure);
        cell->clefKey = static_cast<std::uint16_t>((cell->clefKey & ~StaffMeasure::kKeyMask) |
                                                   key << StaffMeasure::kKeyShift);
    }

    ClefObject* AttachClef(int staff, int measure, int tick, int code)
    {
        auto* clef = document->NewObject<ClefObject>(document);
        EXPECT_NE(clef, nullptr);
        // ASSERT_NE can't be used in a function that returns a value, so the null case is recorded
        // by EXPECT_NE and left by hand.
        if (!clef)
            return nullptr;
        clef->anchor.tick = static_cast<std::uint16_t>(tick);
        clef->code = static_cast<std::uint8_t>(code);
        Cell(staff, measure)->Attach(clef);
        return clef;
    }
    KeySignatureObject* AttachKey(int staff, int measure, int tick, int key)
    {
        auto* change = document->NewObject<KeySignatureObject>();
        EXPECT_NE(change, nullptr);
        if (!change)
            return nullptr;
        change->anchor.tick = static_cast<std::uint16_t>(tick);
        change->code = static_cast<std::uint8_t>(key);
        Cell(staff, measure)->Attach(change);
        return change;
    }

    // A quarter rest in voice 0 of the staff measure.
    void PutRest(int staff, int measure, int tick)
    {
        ObjectList* list = Cell(staff, measure)->VoiceList(0);
        ASSERT_NE(list, nullptr);
        auto* rest = document->NewObject<RestObject>();
        ASSERT_NE(rest, nullptr);
        rest->tick = static_cast<std::uint16_t>(tick);
        rest->durationCode = 10;
        // Goes to the end of the chain whatever its tick, so several rests must be put in rising
        // tick order.
        InsertChainAfter(LastInChain(list), rest);
    }

    // Members are destroyed in reverse order, so the view goes while the pool holding its document
    // still exists. Keep the pool declared before the view.
    std::unique_ptr<DocumentPool> pool;
    ScoreDocument* document = nullptr;
    MeasureColumn* columns[kMeasures] = {};
    std::unique_ptr<ScoreView> view;
};
