/*
 * Tests time signatures first as plain values, then as laid-out glyphs, then as a change made
 * across the measures of a fixture score. The beat unit is an exponent: a measure lasts beats <<
 * unit ticks, so unit 10 is a quarter of 1024 ticks and three of them make 3072. The change tests
 * expect ChangeBeatsPerMeasure to follow the same length limits and the same symbol rule as the
 * value tests, so altering either rule affects both groups.
 */
#include "SignsFixture.h"

#include "shell/UserInterfaceServices.h"
#include "signs/TimeSignature.h"

#include <string>
#include <vector>

namespace
{

TEST(TimeSignatureValues, MeasureLengthsFromTwoSixteenthsToThirtyTwoQuarters)
{
    struct Case
    {
        int beats;
        int unit;
        int valid;
    };
    // The limits are 512 and 32768 ticks, both included. 2 << 8 and 16 << 5 give 512 and pass,
    // while 1 << 8 gives 256 and fails; 8 << 12 gives 32768 and passes, while 9 << 12 gives 36864
    // and fails.
    const Case cases[] = {
        {4, 10, 1},  {32, 10, 1}, {33, 10, 0}, {2, 8, 1},  {1, 8, 0},  {1, 4, 0},  {0, 10, 0},
        {-1, 10, 0}, {8, 12, 1},  {9, 12, 0},  {16, 5, 1}, {1, 15, 1}, {1, 16, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.beats << " beats of unit " << c.unit);
        EXPECT_EQ(IsValidTimeSignature(c.beats, c.unit), c.valid);
    }
    // Beats and unit must match as a pair: 4/4 and 2/2 keep the flag, but 4/2 loses it although
    // its unit is that of cut time.
    EXPECT_EQ(KeepsCommonFlag(4, 10), 1);
    EXPECT_EQ(KeepsCommonFlag(2, 11), 1);
    EXPECT_EQ(KeepsCommonFlag(3, 10), 0);
    EXPECT_EQ(KeepsCommonFlag(4, 11), 0);
}

TEST(TimeSignatureValues, BeatUnitGlyphsOfTheDialogs)
{
    // Entry 0 belongs to unit 5, so the list must stay aligned with the loop below. Units 5 to 7
    // share a glyph, and so do 12 and 13.
    const int glyphs[] = {177, 177, 177, 178, 179, 180, 181, 70, 70};
    for (int unit = 5; unit <= 13; ++unit)
    {
        SCOPED_TRACE(unit);
        EXPECT_EQ(BeatUnitGlyph(unit), glyphs[unit - 5]);
    }
}

TEST(TimeSignatureGlyphLayout, DigitsAndSymbols)
{
    // p = 8 units per pixel; the common-time glyph's halved width 100
    // gives w = 100 / 2 + 48 = 98.
    const int top = -(384 - 8);
    // With p = 8 the numerator sits at -376 and the denominator at -124.
    const int bottom = 4 - 128;
    struct Case
    {
        const char* name;
        int beats;
        int unit;
        int common;
        std::vector<TimeGlyph> glyphs;
    };
    const Case cases[] = {
        {"common time", 4, 10, 1, {{223, 0, -256}}},
        {"cut time", 2, 11, 1, {{224, 0, -256}}},
        {"4/4 without the flag", 4, 10, 0, {{'4', 0, top}, {'4', 0, bottom}}},
        {"3/4 never shows a symbol", 3, 10, 1, {{'3', 0, top}, {'4', 0, bottom}}},
        {"12/8 side by side over 8", 12, 9, 0, {{'1', -98, top}, {'2', 98, top}, {'8', 0, bottom}}},
        {"8/64", 8, 6, 0, {{'8', 0, top}, {'6', -98, bottom}, {'4', 98, bottom}}},
        {"16 of a 128th: numerator only", 16, 5, 0, {{'1', -98, top}, {'6', 98, top}}},
        {"32/1", 32, 12, 0, {{'3', -98, top}, {'2', 98, top}, {'1', 0, bottom}}},
        {"25/16",
         25,
         8,
         0,
         {{'2', -98, top}, {'5', 98, top}, {'1', -98, bottom}, {'6', 98, bottom}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TimeGlyph glyphs[4];
        // Four entries are enough for two digits over two, as in 25/16. Only the first n are
        // compared, because the rest of the array is uninitialized.
        const int n = TimeSignatureGlyphs(c.beats, c.unit, c.common, 8, 0, 100, glyphs);
        EXPECT_EQ(std::vector<TimeGlyph>(glyphs, glyphs + n), c.glyphs);
    }
    // Half a staff: the heights halve, the digit spread does not.
    TimeGlyph half[4];
    // The 50 halves the heights, -376 to -188 and -124 to -62, while the digits of 12 stay 98 to
    // either side. The 0 passed in the cases above leaves the heights whole.
    ASSERT_EQ(TimeSignatureGlyphs(12, 10, 0, 8, 50, 100, half), 3);
    EXPECT_EQ(half[0], (TimeGlyph{'1', -98, -188}));
    EXPECT_EQ(half[2], (TimeGlyph{'4', 0, 2 - 64}));
}

class TimeChangeTest : public SignsFixture
{
  public:
    // Both ranges include their ends, and staff index 0 is checked along with 1 to kStaves, so a
    // change that reaches only one staff fails here.
    void ExpectAllSignatures(int fromMeasure, int toMeasure, int beats, int unit)
    {
        for (int s = 0; s <= kStaves; ++s)
            for (int m = fromMeasure; m <= toMeasure; ++m)
            {
                SCOPED_TRACE(testing::Message() << "staff " << s << " measure " << m);
                EXPECT_EQ(Cell(s, m)->beats, beats);
                EXPECT_EQ(Cell(s, m)->beatShift, unit);
            }
    }
};

TEST_F(TimeChangeTest, FourFourToThreeFourRefitsTheColumns)
{
    for (int m = 0; m < kMeasures; ++m)
        columns[m]->SetLength(4096, 4096);
    Stand(1, 2);
    // The last argument is the last measure to change, itself included: measures 2 and 3 become
    // 3/4, and measure 4 keeps its signature and its 4096 ticks.
    ASSERT_EQ(ChangeBeatsPerMeasure(view.get(), 3, 10, 0, 3), 1);
    ExpectAllSignatures(2, 3, 3, 10);
    ExpectAllSignatures(4, 5, 4, 10);
    ExpectAllSignatures(1, 1, 4, 10);
    EXPECT_EQ(columns[1]->length, 4096);
    EXPECT_EQ(columns[2]->length, 3072);
    EXPECT_EQ(columns[2]->playingLength, 3072);
    EXPECT_EQ(columns[3]->length, 3072);
    EXPECT_EQ(columns[4]->length, 4096);
}

TEST_F(TimeChangeTest, UpToTheNextChangeAndTheTemplateMeasure)
{
    // Measures 4 and 5 are in 2/4: "up to the next change" stops before 4.
    for (int s = 0; s <= kStaves; ++s)
        for (int m = 4; m < kMeasures; ++m)
            Cell(s, m)->beats = 2;
    // -1 asks for "up to the next change" instead of a fixed last measure. Two halves last 2 << 11
    // = 4096 ticks, the same as 4/4.
    ASSERT_EQ(ChangeBeatsPerMeasure(view.get(), 2, 11, 1, -1), 1);
    ExpectAllSignatures(0, 3, 2, 11);
    EXPECT_TRUE(Cell(1, 1)->clefKey & StaffMeasure::kSymbolTime) << "cut time kept";
    ExpectAllSignatures(4, 5, 2, 10);
    EXPECT_EQ(columns[0]->length, 4096) << "the template column takes the new length";

    // A later signature shared to the end changes to the very end.
    Stand(1, 4);
    // The symbol flag is passed as 1 on purpose, to show that it is dropped for 3/4 and not stored
    // as given.
    ASSERT_EQ(ChangeBeatsPerMeasure(view.get(), 3, 10, 1, -1), 1);
    ExpectAllSignatures(4, 5, 3, 10);
    EXPECT_FALSE(Cell(1, 4)->clefKey & StaffMeasure::kSymbolTime) << "3/4 keeps no symbol";
    EXPECT_EQ(columns[5]->length, 3072);
}

TEST_F(TimeChangeTest, LengthsOutsideTheLimitsAreRefused)
{
    struct Case
    {
        int beats;
        int unit;
    };
    const Case cases[] = {{33, 10}, {1, 8}, {0, 10}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.beats << " beats of unit " << c.unit);
        // A refusal returns 0, shows the message and leaves the signatures as they were, so each
        // case starts from the same 4/4 score.
        EXPECT_EQ(ChangeBeatsPerMeasure(view.get(), c.beats, c.unit, 0, 3), 0);
        EXPECT_EQ(std::string(LastMessageBoxText()),
                  "Must be between 2 sixteenth and 32 quarter notes.");
        ExpectAllSignatures(0, 5, 4, 10);
    }
    EXPECT_EQ(ChangeBeatsPerMeasure(view.get(), 2, 8, 0, 1), 1) << "two sixteenths";
    EXPECT_EQ(Cell(1, 1)->beats, 2);
}

TEST_F(TimeChangeTest, NotesPastTheNewLengthAskFirst)
{
    // Four quarter rests: the last ends past a 3/4 measure.
    for (int tick : {0, 1024, 2048, 3072})
        PutRest(1, 2, tick);
    Stand(1, 1);
    // The rest at 3072 ends at 4096, past the new end of 3072. The change still goes through, but
    // the column isn't cut below its content.
    ASSERT_EQ(ChangeBeatsPerMeasure(view.get(), 3, 10, 0, 3), 1);
    EXPECT_NE(std::string(LastMessageBoxText()).find("extend beyond"), std::string::npos);
    EXPECT_GE(columns[2]->length, 4096) << "the column stays as long as its notes";
}

TEST_F(TimeChangeTest, AMeasureWithoutAColumnRefusesTheChange)
{
    for (int s = 0; s <= kStaves; ++s)
        Cell(s, 3)->column = nullptr;
    // Measures 1 and 2 come before the one that lacks a column, yet they must keep 4/4: a refused
    // change may not be left half done.
    EXPECT_EQ(ChangeBeatsPerMeasure(view.get(), 3, 10, 0, 4), 0);
    ExpectAllSignatures(1, 2, 4, 10);
}

} // namespace
