// What the status bar says about a selected note.
#include "model/Staff.h"
#include "shell/UserInterfaceServices.h"
#include "tests/notes/NotesFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
class NoteStatusTest : public NotesFixture
{
};

TEST_F(NoteStatusTest, VoiceVolumeTickAndLength)
{
    Staff* staff = document->StaffAt(1);
    ASSERT_NE(staff, nullptr);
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
    note->tieStarts = 1;
    note->tieEnds = 1;
    note->DescribeStatus(view.get());
    EXPECT_STREQ(LastStatusText(0), "[Voice 3]    Volume=54 (staff 64 + key velocity -10)");
    EXPECT_STREQ(LastStatusText(2), "Attack=5 Release=-3 -Tied Left--Tied Right-");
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
    staff->voiceTimbres[0] = 2;
    staff->timbres[2][Staff::kTimbreChannel] = kDrumChannel;
    NoteObject* note = Note(0, 0, 10, 0);
    ASSERT_NE(note, nullptr);
    char label[128] = {};
    StaffPercussionLabel(staff, Cell()->Clef(), 0, label, sizeof label);
    ASSERT_NE(label[0], '\0');
    note->DescribeStatus(view.get());
    EXPECT_EQ(std::string(LastStatusText(0)),
              std::string("[Voice 1]    Volume=64 (staff 64 + key velocity 0)  (") + label + ")");

    staff->timbres[2][Staff::kTimbreChannel] = 0;
    note->DescribeStatus(view.get());
    EXPECT_STREQ(LastStatusText(0), "[Voice 1]    Volume=64 (staff 64 + key velocity 0)");
}
} // namespace
