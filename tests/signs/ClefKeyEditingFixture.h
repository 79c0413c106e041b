/*
 * Sets up a fresh document and view for each test, with means to change signs directly and to read
 * back what an edit did. A test places the view with Stand, prepares cells through SetClef and
 * SetKey, runs an edit, and then checks single aspects with Sounding, Spelled or Changes, or
 * compares two results of Take. The sign range and the accidentals in force are global state, so
 * SetUp resets them before anything is built.
 */
#pragma once
// A document of two staves and eight measures with notes, a view standing
// on a staff measure, and a snapshot of what a clef or key edit may
// change: the staff measures' signs, the sign changes and every note.
#include "model/MeasureColumn.h"
#include "model/UndoRecord.h"
#include "notes/PitchAccidentals.h"
#include "notes/PitchFixture.h"
#include "notes/PitchOfNote.h"
#include "notes/SpellingPasses.h"
#include "notes/Transposition.h"
#include "signs/SignRange.h"
#include "view/ScoreView.h"

#include <tuple>
#include <vector>

class ClefKeyEditingFixture : public PitchFixture
{
  protected:
    static constexpr int kMeasures = 8;
    static constexpr int kQuarter = 1024;

    void SetUp() override
    {
        // The range is global and outlives a single edit, so one left by an earlier test could
        // steer the first edit here.
        gSignRange = SignRange{};
        ResetAccidentalsInForce();
        DocumentSettings settings = SettingsWithStaves(2);
        settings.measureCount = kMeasures;
        document = Make(settings);
        ASSERT_NE(document, nullptr);
        ASSERT_EQ(document->measureCount, kMeasures);
        for (int s = 1; s <= 2; ++s)
            SetClefKey(s, ClefCode::Treble, kNoAccidentalsKey);
        view = ConstructView(AllocScoreView(), document);
        ASSERT_NE(view, nullptr);
        view->location.page = &document->firstPage;
        Stand(1, 1);
    }

    void TearDown() override
    {
        gSignRange = SignRange{};
        // TearDown runs even when an ASSERT stopped SetUp early, so the view may still be null.
        if (view)
        {
            DestroyView(view);
            FreeScoreView(view);
        }
        PitchFixture::TearDown();
    }

    void Stand(int staff, int measure)
    {
        // The index and pointer fields of the location must agree, so they are set together; the
        // staff comes first because the measure and the column are reached through it. The page
        // stays as SetUp left it.
        ViewLocation& at = view->location;
        at.staff = document->StaffAt(staff);
        at.staffIndex = staff;
        at.measureIndex = measure;
        at.staffMeasure = at.staff->MeasureAt(measure);
        at.column = at.staffMeasure->column;
    }

    void SetClef(int staff, int measure, int clef)
    {
        StaffMeasure* cell = Cell(staff, measure);
        // Only the clef bits are replaced, as the same word also holds the key. The new value is
        // not masked, so it must fit the clef field.
        cell->clefKey =
            static_cast<std::uint16_t>((cell->clefKey & ~StaffMeasure::kClefMask) | clef);
    }
    void SetKey(int staff, int measure, int key)
    {
        StaffMeasure* cell = Cell(staff, measure);
        cell->clefKey = static_cast<std::uint16_t>((cell->clefKey & ~StaffMeasure::kKeyMask) |
                                                   key << StaffMeasure::kKeyShift);
    }

    // The MIDI keys of voice 0 of every measure of staff 1, in order.
    std::vector<int> Sounding()
    {
        std::vector<int> keys;
        for (int m = 1; m <= kMeasures; ++m)
        {
            StaffMeasure* cell = Cell(1, m);
            // Raised afresh for each measure and dropped after its opening note, so NoteMidiKey is
            // told where each measure's run begins.
            bool first = true;
            for (ScoreObject* o = cell->FirstInVoice(0); o; o = o->next)
            {
                keys.push_back(NoteMidiKey(cell, static_cast<TimedObject*>(o), 0, first));
                first = false;
            }
        }
        return keys;
    }

    // Positions and accidentals of voice 0 in one measure.
    std::vector<std::pair<int, int>> Spelled(int measure)
    {
        std::vector<std::pair<int, int>> out;
        for (ScoreObject* o = Cell(1, measure)->FirstInVoice(0); o; o = o->next)
        {
            auto* note = static_cast<TimedObject*>(o);
            out.emplace_back(note->staffPosition, static_cast<int>(note->accidentalCode));
        }
        return out;
    }

    // (type, tick, code) of every clef and key change of a staff measure.
    std::vector<std::tuple<int, int, int>> Changes(int staff, int measure)
    {
        std::vector<std::tuple<int, int, int>> out;
        for (ScoreObject* o = Cell(staff, measure)->FirstAttached(); o; o = o->next)
        {
            if (o->typeId == ObjectType::Clef)
            {
                auto* c = static_cast<ClefObject*>(o);
                out.emplace_back(ObjectType::Clef, c->anchor.tick, c->code);
            }
            else if (o->typeId == ObjectType::KeySignature)
            {
                auto* k = static_cast<KeySignatureObject*>(o);
                out.emplace_back(ObjectType::KeySignature, k->anchor.tick, k->code);
            }
        }
        return out;
    }

    struct Snapshot
    {
        std::vector<int> signs;
        std::vector<std::tuple<int, int, int>> changes;
        std::vector<std::pair<int, int>> notes;
        std::vector<int> barlines;
        bool operator==(const Snapshot&) const = default;
    };

    Snapshot Take()
    {
        Snapshot s;
        // Signs start at measure 0, which has a clefKey of its own, so two staves give 2 x 9 = 18
        // words.
        for (int staff = 1; staff <= 2; ++staff)
            for (int m = 0; m <= kMeasures; ++m)
            {
                s.signs.push_back(Cell(staff, m)->clefKey);
                for (const auto& c : Changes(staff, m))
                    s.changes.push_back(c);
            }
        // Notes and barlines are read through staff 1 only and from measure 1 on; the notes are
        // those of voice 0.
        for (int m = 1; m <= kMeasures; ++m)
        {
            for (const auto& n : Spelled(m))
                s.notes.push_back(n);
            s.barlines.push_back(Cell(1, m)->column->barlineByte);
        }
        return s;
    }

    ScoreView* view = nullptr;
};
