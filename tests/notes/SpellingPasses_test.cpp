/*
 * Checks that an accidental object held by a selection grip outlives the clearing of its note's
 * code. Each round writes two equal sharps, creates their accidental objects, points a grip at the
 * second and clears that note's code by one of two routes. The object must stay attached with the
 * same address, stay distinct from a newly made accidental, and be reused once the note has a code
 * again.
 */
#include "notes/SpellingPasses.h"

#include "model/ObjectChains.h"
#include "notes/AccidentalObject.h"
#include "notes/NoteServices.h"
#include "notes/PitchModel.h"
#include "render/SelectionGrip.h"
#include "tests/render/ChordFormatFixture.h"

#include <gtest/gtest.h>

#include <functional>

namespace spelling_passes_test
{

namespace
{
namespace A = AccidentalCode;
constexpr int kQuarter = 10;

class SpellingPassesTest : public ChordFormatFixture
{
  protected:
    static AccidentalObject* AccidentalOf(ScoreObject* note)
    {
        return static_cast<AccidentalObject*>(FindAttachedObject(note, ObjectType::Accidental, 0));
    }
};

TEST_F(SpellingPassesTest, AClearedCodeKeepsTheAccidentalAGripHolds)
{
    // The second route ignores the note argument because that pass walks the whole of voice 0 and
    // finds the repeated sharp itself.
    struct Case
    {
        const char* name;
        // Clears the code of the note through a pass.
        std::function<void(StaffMeasure*, NoteObject*)> clear;
    };
    const Case cases[] = {
        {"code cleared by hand, then the object updated",
         [](StaffMeasure* cell, NoteObject* note)
         {
             note->accidentalCode = A::None;
             UpdateAccidentalObject(cell, note);
         }},
        {"a sharp already in force removed",
         [](StaffMeasure* cell, NoteObject*) { RemoveRedundantAccidentals(cell, 0); }},
    };
    int tick = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Without this, sharps from the previous round would still stand in the measure. That
        // round's grip is already out of scope.
        Cell()->DeleteVoices(view.get());
        // The same sharp twice in the measure: the second is redundant.
        NoteObject* before = Note(0, tick, kQuarter, -3);
        NoteObject* note = Note(0, tick + 512, kQuarter, -3);
        ASSERT_NE(nullptr, before);
        ASSERT_NE(nullptr, note);
        before->accidentalCode = A::Sharp;
        note->accidentalCode = A::Sharp;
        ASSERT_NE(nullptr, GetNoteAccidental(before, document));
        auto* accidental = static_cast<AccidentalObject*>(GetNoteAccidental(note, document));
        ASSERT_NE(nullptr, accidental);
        SelectionGrip grip{};
        grip.object = accidental;

        c.clear(Cell(), note);

        EXPECT_EQ(A::None, note->accidentalCode);
        EXPECT_EQ(accidental, AccidentalOf(note));
        // ASSERT rather than EXPECT, since the next line reads through the grip.
        ASSERT_EQ(accidental, grip.object);
        EXPECT_EQ(ObjectType::Accidental, grip.object->typeId);
        EXPECT_EQ(note, accidental->Note());
        // A new object must not take the kept one's memory.
        NoteObject* other = Note(0, tick + 1024, kQuarter, 0);
        ASSERT_NE(nullptr, other);
        other->accidentalCode = A::Flat;
        ScoreObject* fresh = GetNoteAccidental(other, document);
        ASSERT_NE(nullptr, fresh);
        // A freed object's address could be handed out again, so equal pointers here would reveal
        // that the kept one had been released.
        EXPECT_NE(static_cast<ScoreObject*>(accidental), fresh);
        EXPECT_EQ(note, accidental->Note());
        // The code back: the kept object serves again, no second one.
        note->accidentalCode = A::Natural;
        UpdateAccidentalObject(Cell(), note);
        EXPECT_EQ(accidental, GetNoteAccidental(note, document));
        // Glyphs run in code order from code 1, which gives kFirstAccidentalGlyph itself; code 3
        // would give that plus 2.
        EXPECT_EQ(AccidentalObject::kFirstAccidentalGlyph + A::Natural - 1, accidental->glyph);
        // The last note sits at tick + 1024, so the second round's ticks, 2048, 2560 and 3072,
        // repeat none of the first's.
        tick += 2048;
    }
}

} // namespace

} // namespace spelling_passes_test
