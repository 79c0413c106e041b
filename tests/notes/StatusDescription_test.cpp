// What the status bar says about a selected note.
#include "model/Staff.h"
#include "notes/NoteDuration.h"
#include "shell/UserInterfaceServices.h"
#include "tests/notes/NotesFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// The tests set fields on a fixture note, call DescribeStatus and read back three parts of the
// status text: 0 for voice and volume, 1 for tick and length, 2 for attack, release and ties.
class NoteStatusTest : public NotesFixture
{
};

TEST_F(NoteStatusTest, VoiceVolumeTickAndLength)
{
    Staff* staff = document->StaffAt(1);
    ASSERT_NE(staff, nullptr);
    // A fixed base velocity makes the sums below predictable: 64 + 0 = 64, then 64 - 10 = 54.
    staff->baseVelocity = 64;
    NoteObject* note = Note(1, 0, 10, 0);
    ASSERT_NE(note, nullptr);
    note->DescribeStatus(view.get());
    EXPECT_STREQ(LastStatusText(0), "[Voice 3]    Volume=64 (staff 64 + key velocity 0)");
    EXPECT_STREQ(LastStatusText(1), "Tick 0 Length 1024");
    EXPECT_STREQ(LastStatusText(2), "Attack=0 Release=0 ");

    // Key velocity adds; a note whose sound is off has volume 0.
    note->velocity = -10;
    note->attackDelay = 5;
    note->releaseDelay = -3;
    // With both tie fields set, the two tags follow the release value with no space between them.
    note->tieStarts = 1;
    note->tieEnds = 1;
    note->DescribeStatus(view.get());
    EXPECT_STREQ(LastStatusText(0), "[Voice 3]    Volume=54 (staff 64 + key velocity -10)");
    EXPECT_STREQ(LastStatusText(2), "Attack=5 Release=-3 -Tied Left--Tied Right-");
    // The volume drops to 0, yet the text still shows the parts 64 and -10; crossStaff changes the
    // prefix, which now names the staff as well as the voice.
    note->soundHidden = 1;
    note->crossStaff = 1;
    note->DescribeStatus(view.get());
    EXPECT_STREQ(LastStatusText(0), "[Staff 1, Voice 3]  Volume=0 (staff 64 + key velocity -10)");
    EXPECT_EQ(view->location.staffIndex, 1);
    EXPECT_EQ(view->location.measureIndex, 1);
}

TEST_F(NoteStatusTest, MeasureRepeatsAndGraceNotesSayWhatTheyAre)
{
    NoteObject* repeat = Note(0, 0, 12, 0);
    ASSERT_NE(repeat, nullptr);
    // A repeat head replaces the usual text: part 0 no longer names one voice, and part 1 gives
    // the bar count in place of tick and length.
    repeat->noteheadKind = TimedObject::kOneBarRepeatHead;
    repeat->DescribeStatus(view.get());
    EXPECT_STREQ(LastStatusText(0), "All Voices");
    EXPECT_STREQ(LastStatusText(1), "Repeat 1 bar");
    repeat->noteheadKind = TimedObject::kTwoBarRepeatHead;
    repeat->DescribeStatus(view.get());
    EXPECT_STREQ(LastStatusText(1), "Repeat 2 bars");

    NoteObject* grace = Note(2, 0, 8, 0);
    ASSERT_NE(grace, nullptr);
    grace->grace = 1;
    grace->graceAccented = 1;
    grace->DescribeStatus(view.get());
    const std::string accented = LastStatusText(1);
    // 15 is the length of " Grace Accented", so the text must end with it.
    EXPECT_EQ(accented.substr(accented.size() - 15), " Grace Accented") << accented;
    grace->graceAccented = 0;
    grace->DescribeStatus(view.get());
    const std::string plain = LastStatusText(1);
    EXPECT_NE(plain.find(" Grace "), std::string::npos) << plain;
    EXPECT_EQ(plain.find("Accented"), std::string::npos) << plain;
}
} // namespace

#include "notes/PercussionLabels.h"
#include "notes/PercussionMaps.h"

namespace
{
TEST_F(NoteStatusTest, ANoteOnTheDrumChannelNamesItsPercussion)
{
    Staff* staff = document->StaffAt(1);
    ASSERT_NE(staff, nullptr);
    staff->baseVelocity = 64;
    // Voice 0 is pointed at timbre row 2 and the drum channel is set on that row, so the
    // percussion label depends on the row the voice selects.
    staff->voiceTimbres[0] = 2;
    staff->timbres[2][Staff::kTimbreChannel] = kDrumChannel;
    NoteObject* note = Note(0, 0, 10, 0);
    ASSERT_NE(note, nullptr);
    const std::string volume = "[Voice 1]    Volume=64 (staff 64 + key velocity 0)";
    // With percussion notation on, a five-line staff under a pitched clef
    // plays the written pitch (key 63 here) and names it; plain percussion
    // names nothing.
    const struct
    {
        const char* name;
        bool percussionNotation;
        std::string shown;
    } cases[] = {
        {"general percussion", true, volume + "  (Percussion (G.M.) Open High Conga)"},
        {"plain percussion", false, volume + "  (Percussion)"},
    };
    const std::uint8_t flags = staff->flags;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Bit 0 turns percussion notation on; the other bits keep their saved value, so the two
        // cases differ in that bit alone.
        staff->flags = static_cast<std::uint8_t>(c.percussionNotation ? flags | 1u : flags & ~1u);
        note->DescribeStatus(view.get());
        EXPECT_EQ(std::string(LastStatusText(0)), c.shown);
    }
    staff->flags = flags;

    // With the row on channel 0 the same note loses its percussion suffix.
    staff->timbres[2][Staff::kTimbreChannel] = 0;
    note->DescribeStatus(view.get());
    EXPECT_EQ(std::string(LastStatusText(0)), volume);
}
TEST_F(NoteStatusTest, TupletCountsComeFromTheTupletFields)
{
    struct Case
    {
        const char* name;
        std::uint8_t kind, actual, normal, enclosing;
        const char* suffix;
    };
    // Kind 1 uses the normal field as an index: 0 gives 3/2, 8 gives 4/6, 9 gives nothing. Kind 2
    // takes both counts as written, and an actual of 0 gives nothing. The enclosing byte holds one
    // count per nibble: 0x54 puts 5/4 in front, while 0x50 drops the outer ratio. Kind 0 ignores
    // the other three fields.
    const Case cases[] = {
        {"standard triplet", 1, 0, 0, 0, " (3/2)"},
        {"standard 4:6", 1, 0, 8, 0, " (4/6)"},
        {"custom 6:5", 2, 6, 5, 0, " (6/5)"},
        {"nested triplet", 1, 0, 0, 0x54, " ((5/4)3/2)"},
        {"nested with a nibble of 0", 1, 0, 0, 0x50, " (3/2)"},
        {"standard index 9", 1, 0, 9, 0, ""},
        {"custom actual 0", 2, 0, 5, 0, ""},
        {"no tuplet", 0, 3, 2, 0x54, ""},
    };
    NoteObject* note = Note(0, 0, 9, 0);
    ASSERT_NE(note, nullptr);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // One note serves the whole table, so all four fields are overwritten and nothing carries
        // over from the previous case.
        note->tupletKind = c.kind;
        note->tupletActual = c.actual;
        note->tupletNormal = c.normal;
        note->enclosingTuplet = c.enclosing;
        note->DescribeStatus(view.get());
        const std::string text = LastStatusText(1);
        // The length is taken from NoteDurationOf, so the table pins down the suffix and not a
        // tick count.
        const std::string expected = std::string("Tick 0 Length ") +
                                     std::to_string(NoteDurationOf(note)) + c.suffix;
        EXPECT_EQ(text, expected);
    }
}

} // namespace
