/*
 * Checks a staff's coordinate mapping, display name, range-checked lookups, settings records and
 * copying against a small document. The fixture builds a fresh three-staff document for each test
 * and keeps pointers to one system and one staff in it, so a test may change staff fields freely.
 * Tests that alter document-wide values which later steps rely on, such as the measure capacity or
 * the master slot, put them back themselves. Stored records are checked both by field and as raw
 * bytes.
 */
#include "DocumentFixture.h"

#include "model/MeasureColumn.h"
#include "model/ScoreSystem.h"

#include <cstring>
#include <random>
#include <string>

namespace
{

// Slot 0 of staves holds the master staff and the ordinary staves start at 1, so staves[2] is the
// second ordinary staff. The system's y is set to 1000 so that expected coordinates can be worked
// out by hand.
class StaffTest : public DocumentFixture
{
  protected:
    void SetUp() override
    {
        document = Make(SettingsWithStaves(3));
        ASSERT_NE(document, nullptr);
        system = document->firstPage.firstSystem;
        ASSERT_NE(system, nullptr);
        system->y = 1000;
        staff = document->staves[2];
        ASSERT_NE(staff, nullptr);
    }

    ScoreDocument* document = nullptr;
    ScoreSystem* system = nullptr;
    Staff* staff = nullptr;
};

TEST_F(StaffTest, StepToYAndBack)
{
    // Step 0 of the second staff lies one staffSpacing below the system's y.
    const int base = 1000 + document->settings.staffSpacing;
    struct Case
    {
        std::uint8_t percent;
        int step;
        int offset;
    };
    // A step is 64 units at full size, scaled by the percentage: 3 steps at 75% give 3 * 48 = 144,
    // and -8 steps at 50% give -8 * 32 = -256. A stored 0 counts as 100%, hence the same 192 in
    // the first two rows.
    const Case cases[] = {{0, 3, 192},    {100, 3, 192}, {75, 3, 144}, {75, -3, -144},
                          {50, -8, -256}, {0, 0, 0},     {75, -1, -48}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << int{c.percent} << "% step " << c.step);
        staff->sizePercent = c.percent;
        EXPECT_EQ(staff->StepToY(system, c.step), base + c.offset);
        EXPECT_EQ(staff->YToStep(system, base + c.offset), c.step);
    }
    // At 64 units a step the halfway point is 32. Exactly half rounds away from zero in both
    // directions, while 31 still belongs to step 0.
    staff->sizePercent = 0;
    EXPECT_EQ(staff->YToStep(system, base + 31), 0);
    EXPECT_EQ(staff->YToStep(system, base + 32), 1);
    EXPECT_EQ(staff->YToStep(system, base - 32), -1);
    EXPECT_EQ(staff->YToStep(system, base - 31), 0);
}

TEST_F(StaffTest, DisplayName)
{
    struct Case
    {
        const char* name;
        const char* shown;
    };
    // The last backslash splits off the short name, which is shown in parentheses; an earlier one
    // stays in the text, as in the horn case. A byte of value 1 is shown as a blank.
    const Case cases[] = {{"Violin\\Vln.", "Violin (Vln.)"},
                          {"Flute", "Flute"},
                          {"Alto\1Sax", "Alto Sax"},
                          {"Horn in F\\Hn.\\1", "Horn in F\\Hn. (1)"},
                          {"", ""}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_GT(staff->nameLabel.SetText(document, c.name), 0);
        EXPECT_STREQ(staff->DisplayName(), c.shown);
    }
    // Without a name the staff shows its percussion label, here the General
    // MIDI name of program 0 turned round at its comma.
    staff->nameLabel.text = nullptr;
    EXPECT_STREQ(staff->DisplayName(), "(Acoustic Grand Piano)");
    // With no staff measure to ask, no label: "(No Name)".
    const auto capacity = document->measureCapacity;
    // With a capacity of 1 just index 0 passes the range check, so a lookup of measure 1 yields
    // null.
    document->measureCapacity = 1;
    EXPECT_STREQ(staff->DisplayName(), "(No Name)");
    document->measureCapacity = capacity;
}

TEST_F(StaffTest, LongDisplayNameIsCutToTheBuffer)
{
    const std::string longName(Staff::kDisplayNameSize * 3, 'x');
    ASSERT_GT(staff->nameLabel.SetText(document, longName.c_str()), 0);
    EXPECT_EQ(std::string(staff->DisplayName()), longName.substr(0, Staff::kDisplayNameSize - 1));

    // The long part takes all but four bytes of the buffer. The terminator needs one of them, so
    // three characters of the parenthesised short name still fit and the rest is cut.
    const std::string withShort = std::string(Staff::kDisplayNameSize - 4, 'y') + "\\Short";
    ASSERT_GT(staff->nameLabel.SetText(document, withShort.c_str()), 0);
    const std::string shown = staff->DisplayName();
    EXPECT_EQ(shown.size(), Staff::kDisplayNameSize - 1);
    EXPECT_EQ(shown.substr(0, Staff::kDisplayNameSize - 4),
              withShort.substr(0, Staff::kDisplayNameSize - 4));
}

TEST_F(StaffTest, AccessorsStayInRange)
{
    Staff* master = document->staves[0];
    EXPECT_EQ(StaffOfDocument(document, -1), master);
    // Valid staff numbers run from 0 to staffCount inclusive, so staffCount + 1 is the first to
    // fall back to the master staff.
    EXPECT_EQ(StaffOfDocument(document, document->staffCount + 1), master);
    EXPECT_EQ(StaffOfDocument(document, 3), document->staves[3]);
    EXPECT_EQ(StaffMeasureAt(document, 1, document->measureCapacity), nullptr);
    EXPECT_EQ(StaffMeasureAt(document, 1, -1), nullptr);
    // The upper limit is the capacity, not the count: a spare measure beyond measureCount is still
    // handed out.
    StaffMeasure* spare = StaffMeasureAt(document, 1, document->measureCount + 1);
    ASSERT_NE(spare, nullptr);
    EXPECT_EQ(spare, document->staves[1]->staffMeasures[document->measureCount + 1]);
    EXPECT_EQ(StaffMeasureAt(document, 99, 1), master->MeasureAt(1));
    EXPECT_EQ(StaffOfDocument(nullptr, 1), nullptr);
}

// A master staff built on its own makes its columns: each later one takes
// the previous one's settings and its own index as number and index.
TEST_F(StaffTest, ANewMasterStaffNumbersItsColumnsAndCopiesTheirSettings)
{
    Staff* master = document->staves[0];
    // An empty slot 0 makes the constructor treat the new staff as the master and create columns.
    // The old master goes back before the first ASSERT, which would otherwise leave the test with
    // the slot empty.
    document->staves[0] = nullptr;
    Staff* built = ConstructStaff(AllocStaff(document), document, document->measureCapacity);
    document->staves[0] = master;
    ASSERT_NE(built, nullptr);
    ASSERT_NE(built->staffMeasures, nullptr);
    const MeasureColumn* first = built->staffMeasures[0]->column;
    ASSERT_NE(first, nullptr);
    for (int i = 1; i < document->measureCapacity; ++i)
    {
        SCOPED_TRACE(i);
        ASSERT_NE(built->staffMeasures[i], nullptr);
        const MeasureColumn* column = built->staffMeasures[i]->column;
        ASSERT_NE(column, nullptr);
        EXPECT_NE(column, built->staffMeasures[i - 1]->column);
        EXPECT_EQ(column->index, i);
        EXPECT_EQ(column->displayedNumber, i);
        EXPECT_EQ(column->length, first->length);
        EXPECT_EQ(column->width, first->width);
        EXPECT_EQ(column->defaultRate, first->defaultRate);
    }
}

TEST_F(StaffTest, ObjectIdsEndAt65535)
{
    EXPECT_EQ(NextObjectId(document), 1);
    // The field holds the last id given out, so 65533 yields 65534 next. Once 65535 is used the
    // result stays 0 and never wraps round to ids already in use.
    document->nextObjectId = 65533;
    EXPECT_EQ(NextObjectId(document), 65534);
    EXPECT_EQ(NextObjectId(document), 65535);
    EXPECT_EQ(NextObjectId(document), 0);
    EXPECT_EQ(NextObjectId(document), 0);
}

TEST_F(StaffTest, SetSettingsSpreadsTheTransposition)
{
    StaffSettings record;
    record.settingsB = 0x0400;
    record.transposition = -3;
    // Byte b of row t gets 10 * t + b, so each byte shows where it came from: the channel of row 2
    // must arrive as 21.
    for (int t = 0; t < 4; ++t)
        for (int b = 0; b < 4; ++b)
            record.timbres[t][b] = static_cast<std::uint8_t>(10 * t + b);
    record.flags = 0;
    record.pan = 100;
    staff->layoutWords[3] = 9;
    ASSERT_EQ(Staff::SetSettings(staff, &record), 1);
    for (int t = 0; t < 4; ++t)
    {
        SCOPED_TRACE(t);
        EXPECT_EQ(staff->timbres[t][Staff::kTimbreChannel], 10 * t + 1);
        EXPECT_EQ(static_cast<std::int8_t>(staff->timbres[t][Staff::kTimbreTransposition]), -3);
    }
    EXPECT_EQ(staff->LineCount(), 4);
    EXPECT_EQ(staff->layoutWords[3], 0);

    StaffSettings back;
    // Filling the reserved words with ones first proves that GetSettings writes zeros there and
    // does not just leave them alone.
    std::memset(back.reserved, 0xFF, sizeof back.reserved);
    ASSERT_EQ(Staff::GetSettings(&back, staff), 1);
    EXPECT_EQ(back.pan, 100);
    // The record went in with 23 at this place. It comes back as -3 because SetSettings wrote the
    // staff's transposition over that byte in each row.
    EXPECT_EQ(back.timbres[2][3], static_cast<std::uint8_t>(-3));
    for (std::uint16_t word : back.reserved)
        EXPECT_EQ(word, 0);
}

TEST_F(StaffTest, StoredRecordRoundTrip)
{
    // The fixed seed gives the same bytes on each run. Arbitrary content shows that Read and Write
    // carry every bit of the record, including values no field check looks at.
    std::mt19937 random(77);
    std::uint8_t in[StaffSettings::kSize];
    for (std::uint8_t& b : in)
        b = static_cast<std::uint8_t>(random());
    StaffSettings record;
    record.Read(in);
    EXPECT_EQ(record.settingsA, in[0] | in[1] << 8);
    EXPECT_EQ(record.voiceTimbres[0], in[22]);
    std::uint8_t out[StaffSettings::kSize] = {};
    record.Write(out);
    EXPECT_EQ(std::memcmp(in, out, sizeof in), 0);
}

TEST_F(StaffTest, CopyTakesSettingsButNotMidiVoices)
{
    staff->transposition = 5;
    staff->timbres[0][Staff::kTimbreChannel] = 7;
    staff->timbres[2][Staff::kTimbrePort] = 1;
    staff->settingsB = 0x0344;
    staff->sizePercent = 75;
    staff->MeasureAt(2)->clefKey = 0x0132;
    staff->MeasureAt(2)->beats = 3;
    // Gives the source a voice list, so that the copy has something to leave behind.
    ASSERT_NE(staff->MeasureAt(2)->VoiceList(0), nullptr);

    Staff* copy = ConstructStaffCopy(AllocStaff(document), document, staff);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->transposition, 0);
    EXPECT_EQ(copy->timbres[0][Staff::kTimbreChannel], 0);
    EXPECT_EQ(copy->timbres[2][Staff::kTimbrePort], Staff::kNoPort);
    EXPECT_EQ(copy->settingsB, 0x0344);
    EXPECT_EQ(copy->sizePercent, 75);
    EXPECT_EQ(copy->flags & Staff::kNewStaffFlag, Staff::kNewStaffFlag);
    ASSERT_NE(copy->MeasureAt(2), nullptr);
    EXPECT_EQ(copy->MeasureAt(2)->clefKey, 0x0132);
    EXPECT_EQ(copy->MeasureAt(2)->beats, 3);
    EXPECT_EQ(copy->MeasureAt(2)->FirstInVoice(0), nullptr);
    // FirstInVoice was called just above, so this also shows that asking for the first object
    // creates no list.
    EXPECT_EQ(copy->MeasureAt(2)->voices[0], nullptr) << "a copy starts without voices";
    // Columns are shared between staves: the copy points at the source's column and makes none of
    // its own.
    EXPECT_EQ(copy->MeasureAt(2)->column, staff->MeasureAt(2)->column);
    EXPECT_EQ(copy->MeasureAt(document->measureCapacity - 1)->previous,
              copy->MeasureAt(document->measureCapacity - 2));
}

} // namespace
