/*
 * Checks the key a tablature note sounds, given the voice's program, the staff's line count, the
 * note's position, its fret head and the staff's offset. The fixture gives staff 1 a tablature
 * clef. Each case then sets program and lines, adds one note and asks for its pitch both directly
 * and through NoteMidiKey, which must agree.
 */
#include "PitchFixture.h"

#include "notes/PitchOfNote.h"
#include "notes/Tablature.h"

namespace
{

class Tablature : public PitchFixture
{
  protected:
    void SetUp() override
    {
        Build(1);
        SetClefKey(1, ClefCode::Tablature, kNoAccidentalsKey);
    }
};

TEST_F(Tablature, StringsFretsAndOffset)
{
    struct Case
    {
        const char* what;
        int program;
        int lines;
        // Bottom line is 0 and each line above it is 2 less; odd values are spaces.
        int position;
        // Heads count frets from 19, the open string: 24 is fret 5, so 52 + 5 = 57. Head 0 sounds
        // the open string too.
        int head;
        int offset;
        int expected;
    };
    // Strings count down from the top line, so fewer lines drop the lowest strings: the bass
    // bottom line is 35 on five lines but 40 on four.
    const Case cases[] = {
        {"guitar bottom line", 25, 6, 0, 0, 0, 52},
        {"guitar fret 5", 25, 6, 0, 24, 0, 57},
        {"guitar top line", 25, 6, -10, 0, 0, 76},
        {"guitar third line fret 2", 25, 6, -4, 21, 0, 64},
        {"a space", 25, 6, -1, 0, 0, kOffStringKey},
        {"below the staff", 25, 6, 2, 0, 0, kOffStringKey},
        {"above the top string", 25, 6, -12, 0, 0, kOffStringKey},
        {"offset up", 25, 6, 0, 19, 2, 54},
        {"offset down", 25, 6, 0, 19, -3, 49},
        {"bass", 34, 5, 0, 0, 0, 35},
        {"bass top line", 34, 5, -8, 0, 0, 55},
        {"bass on four lines", 34, 4, 0, 0, 0, 40},
        {"guitar on four lines", 25, 4, -6, 0, 0, 76},
        {"banjo", 105, 5, 0, 0, 0, 67},
        {"banjo second line", 105, 5, -2, 0, 0, 48},
        {"last tuning", 255, 4, 0, 0, 0, 55},
        {"no line count means five", 25, 0, 0, 0, 0, 57},
        {"unknown program takes the first tuning", 0, 6, 0, 0, 0, 52},
        {"too many lines take the first tuning", 25, 7, -2, 0, 0, 52},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        SetVoice(1, 0, 0, c.program);
        SetLines(1, c.lines);
        // The byte holds a signed offset: -3 is stored as 253 and must still lower 52 to 49.
        StaffNo(1)->staffOption = static_cast<std::uint8_t>(static_cast<std::int8_t>(c.offset));
        NoteObject* note = Add(Cell(1, 1), {0, c.position});
        ASSERT_NE(note, nullptr);
        note->noteheadKind = static_cast<std::uint8_t>(c.head);
        EXPECT_EQ(TablaturePitch(StaffNo(1), note), c.expected);
        EXPECT_EQ(NoteMidiKey(Cell(1, 1), note, 0, true), c.expected) << "through the clef";
        // Every case reuses this cell, so its note must leave before the next one is added.
        UnlinkObject(note);
    }
}

// A line that names a string past either end of the tuning sounds nothing
// rather than a key read from outside the table.
TEST_F(Tablature, StringOutsideTheTuningHasNoPitch)
{
    struct Case
    {
        const char* what;
        int program;
        int lines;
        int position;
    };
    // On four lines -6 is already the top string, so -8 lies past it; on seven lines the guitar's
    // six strings end at -2, leaving none for 0.
    const Case cases[] = {
        {"six strings on four lines, fifth line", 25, 4, -8},
        {"six strings on four lines, sixth line", 25, 4, -10},
        {"five strings on four lines", 34, 4, -8},
        {"seven lines, bottom line", 25, 7, 0},
        {"fifteen lines, bottom line", 25, 15, 0},
        {"banjo on four lines", 105, 4, -8},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        SetVoice(1, 0, 0, c.program);
        SetLines(1, c.lines);
        NoteObject* note = Add(Cell(1, 1), {0, c.position});
        ASSERT_NE(note, nullptr);
        // A fretted head shows that the fret is not added to kNoPitch.
        note->noteheadKind = TimedObject::kFirstFretHead + 3;
        EXPECT_EQ(TablaturePitch(StaffNo(1), note), kNoPitch);
        EXPECT_EQ(NoteMidiKey(Cell(1, 1), note, 0, true), kNoPitch);
        UnlinkObject(note);
    }
}

} // namespace
