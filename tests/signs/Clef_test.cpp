/*
 * Checks which clef a step leads to and what a clef command then changes in the document. The
 * plain tests call functions that need no document: glyphs, scaling, the toggle order and the
 * families. ClefCommandTest runs the commands on the fixture's document and view, then reads the
 * clefs of the measures or the attached changes. Toggling and stepping within a family follow
 * different orders: one step up from code 0 leads to 7 in the first and to 6 in the second.
 */
#include "SignsFixture.h"

#include "notes/PitchModel.h"
#include "signs/ClefCommands.h"
#include "signs/ClefTable.h"

#include <set>

namespace
{

TEST(ClefTable, GlyphOfEveryCodeIsClampedToTheClefGlyphs)
{
    // 58 + code up to the 8va bass clef; the C clefs added later share the
    // alto glyph, the P.A.S. percussion clef has its own.
    const int expected[kClefCodeCount] = {58, 59, 60, 61, 62, 63, 64, 65,
                                          66, 67, 60, 60, 60, 60, 60, 47};
    for (int code = 0; code < kClefCodeCount; ++code)
    {
        SCOPED_TRACE(code);
        EXPECT_EQ(ClefGlyph(code), expected[code]);
        // Tablature is left out because its drawing does not use the clamped glyph; the
        // DisplayText test below expects an empty text for code 11.
        if (code != ClefCode::Tablature)
        {
            EXPECT_EQ(ClefGlyph(code), kClefDrawing[code].glyph);
        }
    }
}

TEST(ClefTable, ShiftsScaleWithTheStaffSize)
{
    struct Case
    {
        int value;
        int percent;
        int scaled;
    };
    // A percentage of 0 means unscaled, so -96 stays -96. Fractions are cut towards zero: -320 x
    // 33 / 100 = -105.6 gives -105.
    const Case cases[] = {{-96, 0, -96}, {-96, 100, -96},  {-96, 75, -72},
                          {192, 50, 96}, {-320, 33, -105}, {64, 150, 96}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.value << " at " << c.percent << "%");
        EXPECT_EQ(ScaleByStaffPercent(c.value, c.percent), c.scaled);
    }
}

TEST(ClefToggle, StepsThroughTheOrderAndWrapsAtBothEnds)
{
    struct Case
    {
        int code;
        int step;
        int next;
    };
    const Case cases[] = {
        {0, 1, 7},   // treble up: towards the start of the order
        {0, -1, 6},  // treble down: treble 8va above
        {11, 1, 6},  // TAB is first: wraps to the last
        {6, -1, 11}, // the last wraps to TAB
        {3, 1, 9},   {3, -1, 8}, {2, 1, 12}, {15, -1, 10},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.code << " step " << c.step);
        EXPECT_EQ(ToggledClefCode(c.code, c.step), c.next);
    }
    // Sixteen steps in either direction visit every code once.
    for (int step : {1, -1})
    {
        std::set<int> seen;
        int code = 0;
        for (int i = 0; i < kClefCodeCount; ++i)
            seen.insert(code = ToggledClefCode(code, step));
        // Sixteen distinct codes and a return to 0 prove one single cycle; a skipped code or a
        // shorter loop would leave the set too small.
        EXPECT_EQ(seen.size(), static_cast<std::size_t>(kClefCodeCount));
        EXPECT_EQ(code, 0);
    }
    // 16 is the first number past the codes, and -1 reports that it has no place in the order.
    EXPECT_EQ(ToggledClefCode(16, 1), -1);
}

TEST(ClefToggle, KeyboardCommandsGiveTheirStep)
{
    EXPECT_EQ(ClefCommandStep(SignCommand::MoveUp), 1);
    EXPECT_EQ(ClefCommandStep(SignCommand::IncreaseValue), 1);
    EXPECT_EQ(ClefCommandStep(SignCommand::MoveDown), -1);
    EXPECT_EQ(ClefCommandStep(SignCommand::DecreaseValue), -1);
    // A command that is no clef step gives 0, which cannot be mistaken for a direction.
    EXPECT_EQ(ClefCommandStep(40222), 0);
}

TEST(ClefFamilies, ScrollBarsCycleEachFamily)
{
    struct Case
    {
        ClefFamily family;
        int from;
        int step;
        // Whether TAB, code 11, may be chosen: one step up from 15 leads to 11 with it and back to
        // 5 without it.
        bool tab;
        int to;
    };
    const Case cases[] = {
        {ClefFamily::G, 0, 1, false, 6},      {ClefFamily::G, 7, 1, false, 0},
        {ClefFamily::G, 0, -1, false, 7},     {ClefFamily::F, 3, 1, false, 8},
        {ClefFamily::F, 4, 1, false, 3},      {ClefFamily::F, 3, -1, false, 4},
        {ClefFamily::C, 1, 1, false, 14},     {ClefFamily::C, 13, 1, false, 1},
        {ClefFamily::C, 1, -1, false, 13},    {ClefFamily::C, 12, -1, false, 10},
        {ClefFamily::Other, 5, 1, false, 15}, {ClefFamily::Other, 15, 1, true, 11},
        {ClefFamily::Other, 15, 1, false, 5}, {ClefFamily::Other, 11, -1, true, 5},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "family " << int(c.family) << " from " << c.from
                                        << " step " << c.step << " tab " << c.tab);
        EXPECT_EQ(StepFamilyChoice(c.family, c.from, c.step, c.tab), c.to);
    }
}

class ClefCommandTest : public SignsFixture
{
};

TEST_F(ClefCommandTest, ClefChangeOffsetAndTextFollowItsCode)
{
    struct Case
    {
        int code;
        int dy;
        int shown;
    };
    // The F baritone's grip sits 8 units off its small offset; the
    // percussion clefs keep dy 0; the later C clefs show the alto glyph.
    const Case cases[] = {{0, 0, 58},    {3, -96, 61}, {4, -72, 62},   {5, 0, 63},
                          {10, 192, 60}, {11, 0, 0},   {14, -320, 60}, {15, 0, 47}};
    ClefObject* clef = AttachClef(1, 2, 1024, 0);
    ASSERT_NE(clef, nullptr);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.code);
        clef->code = static_cast<std::uint8_t>(c.code);
        // Setting the code alone does not move the clef; its offset is brought up to date by this
        // call.
        clef->SetKindOffset();
        EXPECT_EQ(clef->anchor.dy, c.dy);
        const char* text = clef->DisplayText(view.get());
        EXPECT_EQ(static_cast<unsigned char>(text[0]), c.shown);
        // TAB has an empty text, so the byte after its terminator is not looked at.
        if (c.shown)
        {
            EXPECT_EQ(text[1], 0);
        }
    }
}

TEST_F(ClefCommandTest, ToggleClefChangesTheStaffUpToTheNextClef)
{
    // The bass clef in measure 4 ends the range, so the step from 0 to 6 reaches measures 1 to 3
    // only.
    SetClef(1, 4, 3);
    ASSERT_EQ(ToggleClef(view.get(), -1), 1);
    EXPECT_EQ(Cell(1, 0)->Clef(), 6) << "measure 1 also sets the template measure";
    EXPECT_EQ(Cell(1, 1)->Clef(), 6);
    EXPECT_EQ(Cell(1, 3)->Clef(), 6);
    EXPECT_EQ(Cell(1, 4)->Clef(), 3);
    EXPECT_EQ(Cell(2, 1)->Clef(), 0) << "other staves keep theirs";

    // The kept range serves the next step until a command clears it.
    ASSERT_EQ(ToggleClef(view.get(), -1), 1);
    EXPECT_EQ(Cell(1, 2)->Clef(), 11) << "past the last entry wraps to TAB";
}

TEST_F(ClefCommandTest, ToggleClefToPercussionPutsTheFirstVoiceOnTheDrumChannel)
{
    // TAB is set throughout because one step down from it leads to the percussion clef, code 5.
    for (int m = 1; m < kMeasures; ++m)
        SetClef(1, m, 11);
    ASSERT_EQ(ToggleClef(view.get(), -1), 1);
    EXPECT_EQ(Cell(1, 1)->Clef(), 5);
    Staff* staff = document->StaffAt(1);
    // The low two bits of the voice's entry select the timbre. Channel 9 counts from zero and is
    // General MIDI's percussion channel 10.
    EXPECT_EQ(staff->timbres[staff->voiceTimbres[0] & 3][Staff::kTimbreChannel], 9);
}

TEST_F(ClefCommandTest, ToggleClefRefusesWhenNotesLieInTheRange)
{
    // A rest is enough to block the change, and a refusal must leave measure 0 untouched as well.
    PutRest(1, 2, 0);
    EXPECT_EQ(ToggleClef(view.get(), 1), 0);
    for (int m = 0; m < kMeasures; ++m)
        EXPECT_EQ(Cell(1, m)->Clef(), 0) << m;
}

TEST_F(ClefCommandTest, RedundantClefChangesAreRemoved)
{
    // The first change repeats the treble already in force and the third repeats the bass before
    // it, so only the second has an effect. The bass does not carry on into measure 5, where
    // another treble change is redundant too.
    ClefObject* same = AttachClef(1, 2, 1024, 0);
    ClefObject* bass = AttachClef(1, 2, 2048, 3);
    ClefObject* bassAgain = AttachClef(1, 2, 3072, 3);
    ClefObject* inLast = AttachClef(1, 5, 1024, 0);
    ASSERT_TRUE(same && bass && bassAgain && inLast);
    // The change passed in is itself among those removed, so from here on the test relies on the
    // bass change only.
    EXPECT_EQ(RemoveRedundantClefChanges(view.get(), bassAgain), 1);
    int left = 0;
    for (ScoreObject* o = Cell(1, 2)->FirstAttached(); o; o = o->next)
    {
        ++left;
        EXPECT_EQ(o, bass);
    }
    EXPECT_EQ(left, 1);
    EXPECT_EQ(Cell(1, 5)->FirstAttached(), nullptr) << "the last measure is checked too";
    // A second pass finds nothing more to remove and reports 0.
    EXPECT_EQ(RemoveRedundantClefChanges(view.get(), bass), 0);
    EXPECT_EQ(Cell(1, 2)->FirstAttached(), bass);
}

} // namespace
