/*
 * Checks how played notes become written notation, first the arithmetic and then whole
 * transcriptions. The plain tests feed tables to the functions for lengths, dots, splits,
 * extensions and meters. The fixture tests place raw notes with RawAt, run Transcribe and compare
 * the text of a written measure. An entry there is onset:exponent.dots, with r before a rest and
 * t, ~ or < after a tuplet note, a tie start or a tie end. A test that transcribes twice makes a
 * new document in between, since the first run has put its result into the old one.
 */
#include "midi/RecordFixture.h"

#include "midi/PlayerServices.h"
#include "notes/PitchModel.h"

namespace {

// The exponent is the base-2 logarithm rounded down and held to 0..13: 1000 gives 9 (512), 20000
// would give 14 but stops at 13, and zero or a negative length gives 0.
TEST(NoteValues, ExponentsAndDotsOfLengths)
{
    struct Exponent
    {
        int ticks, exponent;
    } exponents[] = {{1000, 9}, {1, 0}, {0, 0}, {8192, 13}, {-5, 0}, {2, 1}, {3, 1}, {20000, 13}, {1024, 10}};
    for (const Exponent& c : exponents) {
        SCOPED_TRACE(c.ticks);
        EXPECT_EQ(DurationExponent(c.ticks), c.exponent);
    }
    // The dotted column wants the exact length while forLength takes near ones: 800 is not 768, so
    // dotted is 0, but it is close enough for one dot. 960 = 512 + 256 + 128 + 64 has three dots,
    // which only forLength reports.
    struct Dots
    {
        int exponent, ticks, dotted, forLength;
    } dots[] = {{9, 768, 1, 1}, {9, 896, 2, 2}, {9, 960, 0, 3}, {1, 3, 1, 1}, {9, 512, 0, 0},
                {9, 640, 0, 0}, {9, 800, 0, 1}, {9, 900, 0, 2}, {9, 1000, 0, 0}, {0, 1, 0, 0}};
    for (const Dots& c : dots) {
        SCOPED_TRACE(c.exponent * 10000 + c.ticks);
        EXPECT_EQ(DottedDurationDots(c.exponent, c.ticks), c.dotted);
        EXPECT_EQ(DotsForLength(c.exponent, c.ticks), c.forLength);
    }
}

TEST(NoteValues, SplitsAndExtensions)
{
    // The first part is not simply the highest bit: 96 = 64 + 32 gives the 64, but 288 = 256 + 32
    // gives the 32.
    struct Split
    {
        int distance, first;
    } splits[] = {{768, 512}, {512, 512}, {256, 256}, {96, 64}, {992, 512}, {1536, 1024}, {288, 32}};
    for (const Split& c : splits) {
        SCOPED_TRACE(c.distance);
        EXPECT_EQ(BinarySplitLength(c.distance), c.first);
    }
    // The gap of 700 ticks leaves 188 after whole steps of 512, and only that remainder is added:
    // 300 + 188 = 488. A note already longer than its limit, as 600 against 500, keeps its length.
    EXPECT_EQ(ExtendLength(300, 1000, 512), 488) << "leaves a 512 rest";
    EXPECT_EQ(ExtendLength(512, 1024, 512), 512);
    EXPECT_EQ(ExtendLength(600, 500, 512), 600);
    EXPECT_EQ(ExtendLength(300, 1000, 32), 300 + 700 % 32);
}

TEST(NoteValues, MetersAreNormalisedToBeatsOfAtMostAQuarter)
{
    // The shift is the base-2 logarithm of the meter's beat in ticks. Two beats of 2048 therefore
    // normalise to the same result as four of 1024, and six of 512 become two groups of three,
    // 1536 each.
    struct Case
    {
        int beats, shift, length, kind, beat, group, groups;
    } cases[] = {{4, 10, 4096, 2, 1024, 2048, 2},
                 {3, 10, 3072, 3, 1024, 3072, 1},
                 {6, 9, 3072, 3, 512, 1536, 2},
                 {2, 11, 4096, 2, 1024, 2048, 2},
                 {5, 10, 5120, 5, 1024, 1024, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.beats * 100 + c.shift);
        StaffMeasure cell;
        MeasureColumn column;
        column.length = static_cast<std::uint16_t>(c.length);
        cell.column = &column;
        cell.beats = static_cast<std::uint8_t>(c.beats);
        cell.beatShift = static_cast<std::uint8_t>(c.shift);
        const NormalizedMeter m = MeterOf(&cell);
        EXPECT_EQ(m.kind, c.kind);
        EXPECT_EQ(m.beat, c.beat);
        EXPECT_EQ(m.group, c.group);
        EXPECT_EQ(m.groups, c.groups);
    }
}

class TranscriptionTest : public RecordFixture
{
protected:
    void SetUp() override
    {
        RecordFixture::SetUp();
        ASSERT_NE(Make(1, 3), nullptr);
        // With the automatic clef off, the keys a test plays cannot change the clef; the kept
        // quantization error is what the attackDelay checks read.
        gConversion.autoClef = 0;
        gRecordSettings.keepQuantizationError = 1;
    }
    std::string Transcribe(int measures = 1)
    {
        // The return value describes measure 1 only, even for a longer range; later measures are
        // read with Written.
        EXPECT_EQ(TranscribeRange(view_, 1, 1, 1, measures, 0), 1);
        return Written(1);
    }
};

TEST_F(TranscriptionTest, PlayedQuartersAreWrittenAsQuarters)
{
    RawAt(1, 0, 60, 921);
    RawAt(1, 1030, 62, 900);
    RawAt(1, 2040, 64, 950);
    RawAt(1, 3080, 65, 930);
    EXPECT_EQ(Transcribe(), "0:10.0 1024:10.0 2048:10.0 3072:10.0");
    // The early and late onsets stay as attack offsets.
    auto* second = static_cast<TimedObject*>(StaffMeasureAt(doc_, 1, 1)->FirstInVoice(0)->next);
    // The onset 1030 is written at 1024, and the 6 ticks between remain here.
    EXPECT_EQ(second->attackDelay, 6);
}

TEST_F(TranscriptionTest, AnEighthTripletOnTheBeatBecomesATupletGroup)
{
    // A third of a 1024 beat is 341.33, so the onsets 342 and 681 are moved to 341 and 682; the
    // exponent stays that of an eighth, 9.
    RawAt(1, 0, 67, 300);
    RawAt(1, 342, 69, 290);
    RawAt(1, 681, 71, 310);
    RawAt(1, 2048, 72, 1000);
    EXPECT_EQ(Transcribe(), "0:9.0t 341:9.0t 682:9.0t r1024:10.0 2048:10.0 r3072:10.0");
}

TEST_F(TranscriptionTest, TripletsAreLeftAloneWhenNotAllowed)
{
    gRecordSettings.allowTriplets = 0;
    RawAt(1, 0, 67, 300);
    RawAt(1, 342, 69, 290);
    RawAt(1, 681, 71, 310);
    EXPECT_EQ(Transcribe().find('t'), std::string::npos);
}

TEST_F(TranscriptionTest, ALongOffBeatNoteIsSplitByTheBinaryRuleThenAtTheBeat)
{
    gRecordSettings.allowSyncopation = 0;
    gRecordSettings.extendNotes = 0;
    // The note runs from 256 to 1280. The 768 ticks up to the beat at 1024 split into 512 and 256,
    // the last 256 follow the beat, and the rest of 1792 = 1024 + 512 + 256 carries two dots.
    RawAt(1, 256, 60, 1024);
    RawAt(1, 3072, 62, 1000);
    EXPECT_EQ(Transcribe(), "r0:8.0 256:9.0~ 768:8.0~< 1024:8.0< r1280:10.2 3072:10.0");
    // Extending the note towards the next one lengthens the tied chain.
    gRecordSettings.extendNotes = 1;
    CloseViewWindow(view_);
    ASSERT_NE(Make(1, 3), nullptr);
    RawAt(1, 256, 60, 1024);
    RawAt(1, 3072, 62, 1000);
    EXPECT_EQ(Transcribe(), "r0:8.0 256:9.0~ 768:8.0~< 1024:9.0< r1536:10.1 3072:10.0");
}

TEST_F(TranscriptionTest, AQuarterAfterASyncopatedQuarterStaysWhole)
{
    RawAt(1, 0, 60, 480);
    RawAt(1, 512, 62, 1000);
    RawAt(1, 1536, 64, 1000);
    RawAt(1, 2560, 65, 480);
    EXPECT_EQ(Transcribe(), "0:9.0 512:10.0 1536:10.0 2560:9.0 r3072:10.0");
    gRecordSettings.allowSyncopation = 0;
    CloseViewWindow(view_);
    ASSERT_NE(Make(1, 3), nullptr);
    RawAt(1, 0, 60, 480);
    RawAt(1, 512, 62, 1000);
    RawAt(1, 1536, 64, 1000);
    RawAt(1, 2560, 65, 480);
    EXPECT_NE(Transcribe(), "0:9.0 512:10.0 1536:10.0 2560:9.0 r3072:10.0");
}

TEST_F(TranscriptionTest, AChordReleasedUnevenlyIsWrittenWithOneValue)
{
    RawAt(1, 0, 60, 1000);
    RawAt(1, 10, 64, 500);
    RawAt(1, 5, 67, 1900);
    RawAt(1, 2048, 72, 1000);
    // The first note of the chord is its highest; all take its value.
    EXPECT_EQ(Transcribe(), "0:11.0 0:11.0 0:11.0 2048:10.0 r3072:10.0");
}

TEST_F(TranscriptionTest, ClippingOverlapsUntiesAChordWhoseNotesDisagree)
{
    for (int clip : {0, 1}) {
        SCOPED_TRACE(clip);
        gRecordSettings.clipNoteOfs = static_cast<std::uint8_t>(clip);
        CloseViewWindow(view_);
        ASSERT_NE(Make(1, 3), nullptr);
        RawAt(1, 0, 60, 900);
        // This note reaches the barline at 4096 and is tied over it, while its chord partner ends
        // at 3572; with clipping on, the tie must go.
        RawAt(1, 3072, 64, 1024)->tieStarts = 1;
        RawAt(1, 3072, 67, 500);
        const std::string written = Transcribe();
        EXPECT_EQ(written.find('~') != std::string::npos, clip == 0) << written;
    }
}

TEST_F(TranscriptionTest, TheSameKeyAtTheSameTickKeepsOnlyTheLongerNote)
{
    RawAt(1, 0, 60, 400);
    // Tick 20 rounds to 0, where key 60 already stands with 400 ticks; the 2000 ticks of this one
    // win and are written as 2048.
    RawAt(1, 20, 60, 2000);
    RawAt(1, 3072, 62, 900);
    EXPECT_EQ(Transcribe(), "0:11.0 r2048:10.0 3072:10.0");
}

TEST_F(TranscriptionTest, OnsetsRoundingPastTheBarlineMoveToTheNextMeasure)
{
    RawAt(1, 0, 60, 900);
    // Tick 4000 lies 96 before the barline at 4096, so the note becomes the first of measure 2
    // with an attack offset of -96.
    RawAt(1, 4000, 62, 300);
    RawAt(2, 1024, 64, 900);
    EXPECT_EQ(Transcribe(2), "0:10.0 r1024:10.0 r2048:11.0");
    // The trailing space in the comparison rules out a tie or tuplet mark after the first note.
    EXPECT_EQ(Written(2).substr(0, 6), "0:9.0 ") << Written(2);
    auto* moved = static_cast<TimedObject*>(StaffMeasureAt(doc_, 1, 2)->FirstInVoice(0));
    EXPECT_EQ(moved->attackDelay, -96);
}

TEST_F(TranscriptionTest, TheClefFollowsThePlayedKeysWhenChosenAutomatically)
{
    gConversion.autoClef = 1;
    RawAt(1, 0, 40, 900);
    RawAt(1, 1024, 43, 900);
    RawAt(2, 0, 72, 900);
    RawAt(2, 1024, 76, 900);
    Transcribe(2);
    // Low keys take the bass clef (not the alto clef, code 1), high ones the
    // treble clef.
    EXPECT_EQ(StaffMeasureAt(doc_, 1, 1)->Clef(), ClefCode::Bass);
    EXPECT_EQ(StaffMeasureAt(doc_, 1, 2)->Clef(), ClefCode::Treble);
}

} // namespace
