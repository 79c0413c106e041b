/*
 * Pins down how long notes last in ticks, where the code is a power of two: code 10, the quarter,
 * lasts 1 << 10 = 1024. The first tests pass bare numbers to NoteDurationTicks, so dots, tuplet
 * ratios and rounding are checked without a score. The next ones build notes in the fixture and
 * ask EffectiveNoteDuration, whose answer for repeat signs also depends on their neighbours. The
 * last test counts the groups FindTupletGroups makes of notes spaced by their own shortened
 * durations.
 */
#include "notes/NoteDuration.h"
#include "tests/notes/NotesFixture.h"

#include <gtest/gtest.h>

namespace
{

TEST(NoteDurationTicks, EveryCodeWithEveryDotCount)
{
    for (int code = TimedObject::kShortestCode; code <= TimedObject::kLongestCode; ++code)
        for (int dots = 0; dots <= 3; ++dots)
        {
            SCOPED_TRACE(testing::Message() << "code " << code << " dots " << dots);
            // Each dot adds half of what the last one added: d * (2 - 2^-dots).
            const int expected = ((1 << code) * ((2 << dots) - 1)) >> dots;
            // The expected value multiplies before it shifts, so a fraction is dropped once, at
            // the end. A quarter with two dots gives 1024 * 7 = 7168, and shifted right by 2 that
            // is 1792.
            EXPECT_EQ(expected, NoteDurationTicks(0, dots, code, 0, 0, 0, 0, 0));
        }
}

TEST(NoteDurationTicks, TupletRatiosAndTheirEdges)
{
    // With kind 1, normal is an index into the standard ratios; with kind 2, actual and normal are
    // the ratio itself. The enclosing byte packs the outer tuplet, actual count in the high nibble
    // and normal count in the low one, so 0x54 is 5:4.
    struct Case
    {
        const char* name;
        int kind, dots, code, enclosing, actual, normal;
        int expected;
    };
    // A ratio multiplies by the normal count and divides by the actual one, dropping the fraction:
    // 512 * 2 / 3 = 341. An outer tuplet is a second such step, 341 * 4 / 5 = 272, where one
    // division for both, 512 * 8 / 15, would give 273. With kind 1, an index past the table or a
    // nonzero actual count leaves the plain 512.
    const Case cases[] = {
        {"triplet eighth", 1, 0, 9, 0, 0, 0, 341},
        {"dotted quarter", 0, 1, 10, 0, 0, 0, 1536},
        {"double-dotted quarter", 0, 2, 10, 0, 0, 0, 1792},
        {"triple-dotted whole", 0, 3, 12, 0, 0, 0, 7680},
        {"quintuplet sixteenth", 1, 0, 8, 0, 0, 1, 204},
        {"sextuplet quarter", 1, 0, 10, 0, 0, 2, 682},
        {"septuplet sixteenth", 1, 0, 8, 0, 0, 3, 146},
        {"nine in eight", 1, 0, 9, 0, 0, 4, 455},
        {"eleven in eight", 1, 0, 9, 0, 0, 5, 372},
        {"duplet of dotted quarters", 1, 1, 10, 0, 0, 6, 2304},
        {"four in three", 1, 0, 9, 0, 0, 7, 384},
        {"four in six", 1, 0, 9, 0, 0, 8, 768},
        {"standard index past the table", 1, 0, 9, 0, 0, 9, 512},
        {"standard kind with an actual count", 1, 0, 9, 0, 3, 0, 512},
        {"custom 5:3 quarter", 2, 0, 10, 0, 5, 3, 614},
        {"custom without actual multiplies", 2, 0, 9, 0, 0, 3, 1536},
        {"custom in the time of none counts one", 2, 0, 10, 0, 2, 0, 512},
        {"custom triplet inside a 5:4", 2, 0, 9, 0x54, 3, 2, 272},
        {"standard triplet inside a 3:2", 1, 0, 10, 0x32, 0, 0, 454},
        {"enclosing without tuplet is ignored", 0, 0, 10, 0x32, 0, 0, 1024},
        {"enclosing normal nibble 0 counts one", 2, 0, 10, 0x30, 3, 2, 227},
        {"code past the table", 0, 0, 16, 0, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The enclosing ratio is passed twice, packed in one byte and split into its nibbles.
        EXPECT_EQ(c.expected, NoteDurationTicks(c.kind, c.dots, c.code, c.enclosing, c.actual,
                                                c.normal, c.enclosing >> 4, c.enclosing & 15));
    }
}

class EffectiveDurationTest : public NotesFixture
{
  protected:
    // Both fields matter: a repeat head whose stem is not hidden keeps its written value, as a
    // test below shows.
    static void RepeatSign(TimedObject* t, int kind)
    {
        t->noteheadKind = static_cast<std::uint8_t>(kind);
        t->stemHidden = 1;
    }
};

TEST_F(EffectiveDurationTest, GraceNotesAndOrdinaryNotes)
{
    // Written as an eighth, which would be 512 ticks, but a grace note lasts 128.
    NoteObject* grace = Note(0, 0, 9, -4);
    grace->grace = 1;
    NoteObject* dotted = Note(0, 128, 10, -4);
    dotted->dots = 1;
    EXPECT_EQ(128, EffectiveNoteDuration(grace, document, 1));
    EXPECT_EQ(1536, EffectiveNoteDuration(dotted, document, 1));
    EXPECT_EQ(1536, NoteLayoutDuration(dotted));
    EXPECT_EQ(0, EffectiveNoteDuration(system, document, 1));
}

TEST_F(EffectiveDurationTest, MeasureRepeatAloneLastsTheMeasure)
{
    // A length unlike the sign's own 1024 shows that the result comes from the measure.
    columns[1]->length = 3072;
    NoteObject* sign = Note(0, 0, 10, -4);
    RepeatSign(sign, TimedObject::kOneBarRepeatHead);
    EXPECT_EQ(3072, EffectiveNoteDuration(sign, document, 1));

    // With a chord after it, its own value counts.
    Note(0, 1024, 10, -4);
    EXPECT_EQ(1024, EffectiveNoteDuration(sign, document, 1));
}

TEST_F(EffectiveDurationTest, RepeatSignsThatAreNotAloneKeepTheirValue)
{
    NoteObject* sign = Note(0, 0, 10, -4);
    RepeatSign(sign, TimedObject::kTwoBarRepeatHead);
    Note(0, 0, 10, -2); // a second note in its chord
    EXPECT_EQ(1024, EffectiveNoteDuration(sign, document, 1));

    NoteObject* shown = Note(1, 0, 10, -4);
    shown->noteheadKind = TimedObject::kOneBarRepeatHead; // stem not hidden
    EXPECT_EQ(1024, EffectiveNoteDuration(shown, document, 1));
}

TEST_F(EffectiveDurationTest, BeatRepeatLastsThePrecedingBeamGroup)
{
    // The beamed group lasts 512 + 256 + 256 = 1024 ticks, twice the sign's own 512, so the two
    // possible sources give different answers.
    NoteObject* a = Note(0, 0, 9, -4);
    NoteObject* b = Note(0, 512, 8, -4);
    NoteObject* c = Note(0, 768, 8, -4);
    Beam(a, b);
    Beam(b, c);
    NoteObject* sign = Note(0, 1024, 9, -4);
    RepeatSign(sign, TimedObject::kBeatRepeatHead);
    EXPECT_EQ(1024, EffectiveNoteDuration(sign, document, 1));

    // Without a group before it the sign keeps its value.
    NoteObject* first = Note(1, 0, 9, -4);
    RepeatSign(first, TimedObject::kBeatRepeatHead2);
    EXPECT_EQ(512, EffectiveNoteDuration(first, document, 1));
}

} // namespace

namespace
{

class TupletGroupTest : public NotesFixture
{
};

TEST_F(TupletGroupTest, StandardAndCustomTupletsGroupByTheirActualCount)
{
    struct Case
    {
        const char* name;
        int code, actual, normal, notes, groups;
    };
    // The group size follows from the ratio: standard index 0 groups by three, so six notes make
    // two groups, and index 1 groups by five.
    const Case cases[] = {
        {"two triplets of eighths", 9, 0, 0, 6, 2},
        {"one quintuplet of sixteenths", 8, 0, 1, 5, 1},
        {"custom three in the time of two", 9, 3, 2, 6, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Empties the voice, so that notes of the case before are not counted.
        Cell()->DeleteVoice(view.get(), 0);
        int tick = 0;
        for (int i = 0; i < c.notes; ++i)
        {
            NoteObject* note = Note(0, tick, c.code, 0);
            ASSERT_NE(nullptr, note);
            // The tuplet fields have to be set before NoteDurationOf is asked below, because the
            // shortened duration places the next note: triplet eighths start at 0, 341, 682 and so
            // on.
            note->tupletKind = c.actual ? 2 : 1;
            note->tupletActual = static_cast<std::uint8_t>(c.actual);
            note->tupletNormal = static_cast<std::uint8_t>(c.normal);
            tick += NoteDurationOf(note);
        }
        EXPECT_EQ(c.groups, FindTupletGroups(Cell(), 0));
    }
}

} // namespace
