// Tuplet groups of a voice, the counts of a note's tuplet fields, and the
// entry grid inside a tuplet.
#include "model/StaffMeasure.h"
#include "notes/NoteDuration.h"
#include "notes/TimedObject.h"
#include "tests/notes/NotesFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// A chord of the voice as the cases write it: code, dots, tuplet fields.
struct TupletChordSpec
{
    // A length code: the cases below use 8 for a sixteenth, 9 for an eighth and 10 for a quarter.
    int code;
    int dots;
    // 0 is no tuplet, 1 a standard ratio and 2 a custom one; the kind decides how the next two
    // fields are read.
    int kind;
    // Counts only for kind 2. A kind 1 chord must leave it 0, or its note belongs to no group.
    int actual;
    // For kind 2 the second number of the ratio; for kind 1 an index into the standard ratios, so
    // 0 gives 3:2, 1 gives 5:4, 2 gives 6:4 and 8 gives 4:6.
    int normal;
    // The ratio of the tuplet around this one, one nibble each: 0x54 is 5:4. Zero means there is
    // none.
    int enclosing;
};

constexpr TupletChordSpec Triplet8{9, 0, 1, 0, 0, 0};
constexpr TupletChordSpec Quint4{10, 0, 1, 0, 1, 0};
constexpr TupletChordSpec InnerTriplet8{9, 0, 1, 0, 0, 0x54};

class TupletGroups : public NotesFixture
{
  protected:
    // Replaces voice 0 with the chords, laid end to end, and returns their notes in the same
    // order, so that a test can compare group ends by index. If a note cannot be made, it returns
    // those made so far.
    std::vector<NoteObject*> Fill(const std::vector<TupletChordSpec>& chords)
    {
        // Lets a table of cases call this again and again without the previous case's notes
        // joining the new groups.
        Cell()->DeleteVoice(view.get(), 0);
        std::vector<NoteObject*> notes;
        int tick = 0;
        for (const TupletChordSpec& c : chords)
        {
            NoteObject* note = Note(0, tick, c.code, 0);
            EXPECT_NE(nullptr, note);
            if (!note)
                return notes;
            // The tuplet fields must be set before NoteDurationOf is called below, since they
            // shorten the note and so place the next one.
            note->dots = static_cast<std::uint8_t>(c.dots);
            note->tupletKind = static_cast<std::uint8_t>(c.kind);
            note->tupletActual = static_cast<std::uint8_t>(c.actual);
            note->tupletNormal = static_cast<std::uint8_t>(c.normal);
            note->enclosingTuplet = static_cast<std::uint8_t>(c.enclosing);
            // A chord whose fields give a duration of 0 still moves on by one tick, so no two
            // chords share a place.
            tick += std::max(1, NoteDurationOf(note));
            notes.push_back(note);
        }
        return notes;
    }
};

TEST_F(TupletGroups, RecordsCountTheUnitsThatFillEachGroup)
{
    struct Case
    {
        const char* name;
        std::vector<TupletChordSpec> chords;
        int unitCode, unitCount, chordCount, groupTicks;
    };
    // The unit is the shortest length in the group. In the dotted case it is the sixteenth: 3 for
    // the dotted eighth, 1 and 2 make 6 units from 3 chords. A triplet eighth lasts 341 whole
    // ticks, so a full group is 3 * 341 = 1023 and not 1024.
    const Case cases[] = {
        {"plain triplet of eighths", {Triplet8, Triplet8, Triplet8}, 9, 3, 3, 1023},
        {"dotted eighth, sixteenth and eighth",
         {{9, 1, 1, 0, 0, 0}, {8, 0, 1, 0, 0, 0}, Triplet8},
         8,
         6,
         3,
         1023},
        {"a quarter and an eighth", {{10, 0, 1, 0, 0, 0}, Triplet8}, 9, 3, 2, 1023},
        {"custom three in the time of two", {{9, 0, 2, 3, 2, 0}, {9, 0, 2, 3, 2, 0}, {9, 0, 2, 3, 2, 0}},
         9,
         3,
         3,
         1023},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::vector<NoteObject*> notes = Fill(c.chords);
        // The search writes its records into the global table, so the reference below holds this
        // case's result only until the next search.
        ASSERT_EQ(1, FindTupletGroups(Cell(), 0));
        const TupletGroup& g = gTupletGroups[0];
        EXPECT_EQ(notes.front(), g.first);
        EXPECT_EQ(notes.back(), g.last);
        EXPECT_EQ(c.unitCode, g.unitCode);
        EXPECT_EQ(c.unitCount, g.unitCount);
        EXPECT_EQ(c.chordCount, g.chords);
        EXPECT_EQ(c.groupTicks, g.groupTicks);
        EXPECT_EQ(0, g.open);
        EXPECT_EQ(0, g.inner);
        EXPECT_EQ(0, g.hasNested);
    }
}

TEST_F(TupletGroups, ATripletInsideAFiveFourGroupIsRecordedBeforeIt)
{
    const std::vector<NoteObject*> notes =
        Fill({Quint4, Quint4, InnerTriplet8, InnerTriplet8, InnerTriplet8, Quint4, Quint4});
    // The inner group comes first in the table because it is complete while the outer one still
    // runs.
    ASSERT_EQ(2, FindTupletGroups(Cell(), 0));
    const TupletGroup& inner = gTupletGroups[0];
    EXPECT_EQ(notes[2], inner.first);
    EXPECT_EQ(notes[4], inner.last);
    EXPECT_EQ(3, inner.unitCount);
    EXPECT_EQ(0x54, inner.enclosing);
    EXPECT_EQ(1, inner.inner);
    const TupletGroup& outer = gTupletGroups[1];
    EXPECT_EQ(notes[0], outer.first);
    EXPECT_EQ(notes[6], outer.last);
    // Four quarters and the eighth triplet, which stands for the fifth, make 5 units; the chords
    // count one by one, 4 + 3 = 7.
    EXPECT_EQ(5, outer.unitCount);
    EXPECT_EQ(7, outer.chords);
    EXPECT_EQ(1, outer.hasNested);
    EXPECT_EQ(0, outer.inner);
    EXPECT_EQ(0, outer.open);

    // The note's own group: the triplet for its notes, the outer group for
    // the quarters around it.
    TupletGroupOfNote found;
    ASSERT_NE(nullptr, FindTupletGroupOfNote(view.get(), notes[3], &found));
    EXPECT_EQ(notes[2], found.group.first);
    ASSERT_NE(nullptr, FindTupletGroupOfNote(view.get(), notes[5], &found));
    EXPECT_EQ(notes[0], found.group.first);
    EXPECT_EQ(1, found.nested);
}

TEST_F(TupletGroups, AGroupThatStartsWithItsInnerTripletGoesOnForTheEnclosingTuplet)
{
    const std::vector<NoteObject*> notes =
        Fill({InnerTriplet8, InnerTriplet8, InnerTriplet8, Quint4, Quint4, Quint4, Quint4});
    // Both records begin at the same note here, so only their last notes and the nested flags tell
    // them apart.
    ASSERT_EQ(2, FindTupletGroups(Cell(), 0));
    EXPECT_EQ(notes[0], gTupletGroups[0].first);
    EXPECT_EQ(notes[2], gTupletGroups[0].last);
    const TupletGroup& outer = gTupletGroups[1];
    EXPECT_EQ(notes[0], outer.first);
    EXPECT_EQ(notes[6], outer.last);
    // The outer record starts on a triplet note and so carries that note's enclosing pair; its 5
    // units are again one triplet and four quarters.
    EXPECT_EQ(0x54, outer.enclosing);
    EXPECT_EQ(1, outer.hasNested);
    EXPECT_EQ(5, outer.unitCount);
    EXPECT_EQ(0, outer.open);
}

TEST_F(TupletGroups, TheTableHoldsFortyGroups)
{
    std::vector<TupletChordSpec> chords;
    // 45 full triplets are more than the table has room for, so the search has to stop at the last
    // entry and return the capacity rather than the true number.
    for (int i = 0; i < 45 * 3; ++i)
        chords.push_back({5, 0, 1, 0, 0, 0});
    Fill(chords);
    EXPECT_EQ(kMaxTupletGroups, FindTupletGroups(Cell(), 0));
    EXPECT_NE(nullptr, gTupletGroups[kMaxTupletGroups - 1].first);
}

TEST_F(TupletGroups, UntrustedTupletFieldsGiveNoGroupAndNeverHang)
{
    struct Case
    {
        const char* name;
        TupletChordSpec chord;
        bool hasGroup;
    };
    // Odd values in the enclosing byte do not cost a note its own triplet, and neither does a
    // custom normal of 0. An unknown kind, an index past the standard ratios or an actual of 0
    // does.
    const Case cases[] = {
        {"custom actual 0", {9, 0, 2, 0, 2, 0}, false},
        {"custom normal 0", {9, 0, 2, 3, 0, 0}, true},
        {"standard index 9", {9, 0, 1, 0, 9, 0}, false},
        {"standard index 255", {9, 0, 1, 0, 255, 0}, false},
        {"standard with an actual byte", {9, 0, 1, 3, 0, 0}, false},
        {"kind 7", {9, 0, 7, 3, 2, 0}, false},
        {"nested nibble 0", {9, 0, 1, 0, 0, 0x30}, true},
        {"nested nibble 1", {9, 0, 1, 0, 0, 0x13}, true},
        {"code 200", {200, 3, 1, 0, 0, 0}, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::vector<NoteObject*> notes = Fill({c.chord, c.chord, c.chord});
        const int groups = FindTupletGroups(Cell(), 0);
        // The search still records something for chords without a valid tuplet, so a count above 0
        // does not mean that a note has a group; FindTupletGroupOfNote answers that.
        EXPECT_GE(groups, 1);
        EXPECT_LE(groups, kMaxTupletGroups);
        TupletGroupOfNote found;
        EXPECT_EQ(c.hasGroup, FindTupletGroupOfNote(view.get(), notes[1], &found) != nullptr);
        EXPECT_GE(NoteDurationOf(notes[0]), 0);
    }
}

TEST_F(TupletGroups, CountsOfTheTupletFields)
{
    struct Case
    {
        const char* name;
        TupletChordSpec chord;
        int actual, normal, nestedActual, nestedNormal;
    };
    // Index 9 is the first past the standard ratios and counts as 0:0. The last case shows that
    // the enclosing byte is read whatever the kind: kind 0 hides 3 and 2, yet 0x32 still gives
    // 3:2.
    const Case cases[] = {
        {"standard 3:2", {9, 0, 1, 0, 0, 0}, 3, 2, 0, 0},
        {"standard 4:6", {9, 0, 1, 0, 8, 0x75}, 4, 6, 7, 5},
        {"custom 6:5", {9, 0, 2, 6, 5, 0}, 6, 5, 0, 0},
        {"standard index 9", {9, 0, 1, 0, 9, 0}, 0, 0, 0, 0},
        {"no tuplet", {9, 0, 0, 3, 2, 0x32}, 0, 0, 3, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        NoteObject* note = Fill({c.chord}).front();
        EXPECT_EQ(c.actual, TupletActual(note));
        EXPECT_EQ(c.normal, TupletNormal(note));
        EXPECT_EQ(c.nestedActual, NestedTupletActual(note));
        EXPECT_EQ(c.nestedNormal, NestedTupletNormal(note));
    }
    // The way back from counts to fields: 6:4 is a standard ratio, so normal holds its index 2 and
    // not the 4. 6:5 is not, so both counts are stored as they are under kind 2.
    const TupletFields standard = TupletFieldsOfPair(6, 4);
    EXPECT_EQ(1, standard.kind);
    EXPECT_EQ(2, standard.normal);
    const TupletFields custom = TupletFieldsOfPair(6, 5);
    EXPECT_EQ(2, custom.kind);
    EXPECT_EQ(6, custom.actual);
    EXPECT_EQ(5, custom.normal);
}

TEST_F(TupletGroups, EntryInsideAnOpenTripletStaysOffTheGrid)
{
    // Two triplet eighths end at 2 * 341 = 682, with the group still one short.
    Fill({Triplet8, Triplet8});
    // The open group's next place is exact; rounding would give 704.
    EXPECT_EQ(682, Cell()->NextFreeTick(0, 682, 1, 0));
    // The third eighth ends at 1023, one tick before the grid place that is expected.
    Fill({Triplet8, Triplet8, Triplet8});
    // A full group ends where its length says, then the grid takes over.
    EXPECT_EQ(1024, Cell()->NextFreeTick(0, 1023, 1, 0));
}

} // namespace
