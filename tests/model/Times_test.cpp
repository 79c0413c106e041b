/*
 * Checks the conversion from written ticks to playing times: what grace notes take from their
 * neighbours, how tremolo strokes shorten a note's value, and how a tie adds up notes across
 * measures. A test appends notes to a voice, rebuilds the time gaps of the measure's column where
 * the call depends on them, and then asks for start ticks, shifts or totals. In these units a
 * quarter is 1024 ticks and a whole note 4096, while a grace note occupies 128 written ticks.
 * Tests that loop over cases call SetUp again, so that a case does not find the notes of the one
 * before.
 */
#include "ModelFixture.h"
#include "VoiceBuilder.h"

#include "model/MeasureTimes.h"
#include "notes/AccentObject.h"

namespace
{

class TimesTest : public ModelFixture
{
  protected:
    void SetUp() override
    {
        ModelFixture::SetUp();
        // Columns are looked up by measure number in the tests, so they are numbered before any
        // note is added.
        NumberColumns(columns, kMeasures);
    }

    NoteObject* Add(const NoteSpec& spec, int measure = 1, int staff = 1)
    {
        NoteObject* note = AppendNote(document, MeasureOf(staff, measure), 0, spec);
        EXPECT_NE(note, nullptr);
        return note;
    }

    // Wraps the three outputs of ComputeGraceTiming: what is left to the note that lends the time,
    // the ticks of one grace note, and the number of grace notes. The call has to report success,
    // or the values mean nothing.
    GraceTiming Timing(NoteObject* note, int measure = 1)
    {
        GraceTiming t;
        EXPECT_EQ(
            ComputeGraceTiming(note, MeasureOf(1, measure), 0, &t.remaining, &t.unit, &t.count), 1);
        return t;
    }

    // The note's list of attached objects is made on first use, and the accent goes to its end, so
    // several accents keep the order in which they were attached. Null means that the list or the
    // accent could not be created.
    AccentObject* AttachAccent(NoteObject* note, int glyph)
    {
        if (!note->attached)
            note->attached = NewObjectList(document, note);
        auto* accent = document->NewObject<AccentObject>(document);
        if (!note->attached || !accent)
            return nullptr;
        accent->glyph = static_cast<std::uint16_t>(glyph);
        InsertChainAfter(LastInChain(note->attached), accent);
        return accent;
    }
};

void ExpectTiming(const GraceTiming& t, int remaining, int unit, int count)
{
    EXPECT_EQ(t.remaining, remaining);
    EXPECT_EQ(t.unit, unit);
    EXPECT_EQ(t.count, count);
}

TEST_F(TimesTest, QuarterWithoutGraceNotes)
{
    Add({0, kQuarter});
    NoteObject* quarter = Add({1024, kQuarter});
    // Without grace notes the whole 1024 ticks remain, and unit and count are 0.
    ExpectTiming(Timing(quarter), 1024, 0, 0);
    EXPECT_EQ(NoteStartTick(quarter, document, 1, 1, 0), 1024);
}

TEST_F(TimesTest, MissingOutputIsRefused)
{
    NoteObject* quarter = Add({0, kQuarter});
    int a = 7, b = 7;
    // The outputs are checked before anything is stored: with one of them null the other variables
    // keep their 7.
    EXPECT_EQ(ComputeGraceTiming(quarter, MeasureOf(1, 1), 0, &a, &b, nullptr), 0);
    EXPECT_EQ(a, 7);
}

TEST_F(TimesTest, AccentedGraceBorrowsFromTheFollowingNote)
{
    struct Case
    {
        const char* name;
        std::uint8_t mainCode;
        std::uint8_t mainDots;
        int graceRemaining;
        int graceUnit;
        int mainStartShift;
    };
    // The grace note takes its time from the note after it. A quarter of 1024 splits into 512 and
    // 512; a dotted quarter of 1536 gives up 1024 and keeps 512. The main note then sounds that
    // much after the grace note, which starts at 0.
    const Case cases[] = {
        {"quarter: half each", kQuarter, 0, 512, 512, 512},
        {"dotted quarter: grace takes two thirds", kQuarter, 1, 512, 1024, 1024},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SetUp();
        NoteObject* grace = Add({0, kEighth, true, true});
        NoteObject* main = Add({128, c.mainCode, false, false, 0, c.mainDots});
        // The gaps are worked out from the notes in the measure, so the rebuild has to follow the
        // last Add.
        columns[1]->RebuildTimeGaps();
        ExpectTiming(Timing(grace), c.graceRemaining, c.graceUnit, 1);
        ExpectTiming(Timing(main), c.graceRemaining, c.graceUnit, 1);
        EXPECT_EQ(NoteStartTick(main, document, 1, 1, 0), c.mainStartShift);
        EXPECT_EQ(NoteStartTick(grace, document, 1, 1, 0), 0);
        // The shift is the playing length of the note asked about: the borrowed unit for the grace
        // note, the remainder for the main note.
        EXPECT_EQ(GraceNoteTimeShift(grace, document, 1, 1, 0), c.graceUnit);
        EXPECT_EQ(GraceNoteTimeShift(main, document, 1, 1, 0), c.graceRemaining);
    }
}

TEST_F(TimesTest, UnaccentedRunBorrowsFromThePrecedingNote)
{
    NoteObject* half = Add({0, kHalf});
    NoteObject* g1 = Add({2048, kEighth, true});
    NoteObject* g2 = Add({2176, kEighth, true});
    NoteObject* g3 = Add({2304, kEighth, true});
    NoteObject* quarter = Add({2432, kQuarter});
    columns[1]->RebuildTimeGaps();

    // Three grace notes of 128 take 384 from the half note: 2048 - 384 = 1664. Asking about a
    // grace note or about the lending note gives the same three numbers.
    ExpectTiming(Timing(g1), 1664, 128, 3);
    ExpectTiming(Timing(half), 1664, 128, 3);
    const int start = NoteStartTick(quarter, document, 1, 1, 0);
    // The quarter is written at 2432, but the 384 ticks of the grace notes do not count in playing
    // time, so it starts at 2048. The run sounds just before it, at 1664, 1792 and 1920.
    EXPECT_EQ(start, 2048);
    EXPECT_EQ(NoteStartTick(g1, document, 1, 1, 0), start - 384);
    EXPECT_EQ(NoteStartTick(g2, document, 1, 1, 0), start - 256);
    EXPECT_EQ(NoteStartTick(g3, document, 1, 1, 0), start - 128);
}

TEST_F(TimesTest, ShortBorrowingNoteHalvesTheUnit)
{
    struct Case
    {
        int graces;
        int remaining;
        int unit;
    };
    // A 64-tick note before the run, a quarter after it.
    const Case cases[] = {{1, 48, 16}, {2, 32, 16}, {3, 40, 16}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.graces);
        SetUp();
        Add({0, 6});
        NoteObject* first = nullptr;
        for (int i = 0; i < c.graces; ++i)
        {
            NoteObject* g = Add({static_cast<std::uint16_t>(64 + i * 128), kEighth, true});
            first = first ? first : g;
        }
        Add({static_cast<std::uint16_t>(64 + c.graces * 128), kQuarter});
        ExpectTiming(Timing(first), c.remaining, c.unit, c.graces);
    }
}

TEST_F(TimesTest, TremoloHalfNotePlaysAsItsStrokes)
{
    struct Case
    {
        const char* name;
        bool tremolo;
        int glyph;
        int value;
    };
    // The codes go down by one for each halving: 11 is the half note itself and 6 the note of 64
    // ticks. One stroke makes eighths (9), and each further stroke halves again. Both the tremolo
    // flag and a stroke glyph are needed; with either missing, 11 is returned.
    const Case cases[] = {
        {"one stroke", true, 213, 9},      {"two strokes", true, 214, 8},
        {"three strokes", true, 215, 7},   {"no tremolo flag", false, 214, 11},
        {"no stroke mark", true, 100, 11},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SetUp();
        NoteObject* half = Add({0, kHalf});
        half->tremolo = c.tremolo ? 1 : 0;
        ASSERT_NE(AttachAccent(half, c.glyph), nullptr);
        EXPECT_EQ(EffectiveNoteValue(half), c.value);
    }
    SetUp();
    EXPECT_EQ(EffectiveNoteValue(Add({0, kQuarter})), kQuarter);
}

TEST_F(TimesTest, FollowTiedNoteIntoTheNextMeasure)
{
    NoteObject* first = Add({0, kWhole, false, false, 3});
    first->tieStarts = 1;
    NoteObject* second = Add({0, kWhole, false, false, 3}, 2);
    second->tieEnds = 1;
    AttachAccent(first, 50);
    AccentObject* later = AttachAccent(second, 60);

    ScoreObject* last = nullptr;
    int lastMeasure = 0;
    ChordMark marks[4];
    // Two whole notes of 4096 give 8192. Offsets in the mark table count from the start of the
    // first note, so the second note's accent stands at 4096, and a null object ends the list.
    EXPECT_EQ(FollowTiedNote(first, document, 1, 1, 0, &last, &lastMeasure, marks, 4), 8192);
    EXPECT_EQ(last, second);
    EXPECT_EQ(lastMeasure, 2);
    EXPECT_EQ(marks[1].object, later);
    EXPECT_EQ(marks[1].offset, 4096);
    EXPECT_EQ(marks[2].object, nullptr);
    // Null outputs and no table are allowed.
    EXPECT_EQ(FollowTiedNote(first, document, 1, 1, 0, nullptr, nullptr, nullptr, 0), 8192);
}

TEST_F(TimesTest, TieIntoRepeatEndings)
{
    struct Case
    {
        const char* name;
        std::uint8_t pass;
        std::uint8_t firstRepeatNumber;
        int total;
    };
    // The pass being played is read from the first measure's column and the ending from the
    // second's. In pass 1 an ending numbered 2 is not played next, so only the first note's 4096
    // count. A first repeat number of 0 stands for no ending.
    const Case cases[] = {
        {"ending of another pass is skipped", 1, 2, 4096},
        {"ending of this pass is kept", 2, 2, 8192},
        {"measure without ending is never skipped", 1, 0, 8192},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SetUp();
        NoteObject* first = Add({0, kWhole});
        first->tieStarts = 1;
        Add({0, kWhole}, 2)->tieEnds = 1;
        columns[1]->passCounter = c.pass;
        columns[2]->repeatNumbers[0] = c.firstRepeatNumber;
        EXPECT_EQ(FollowTiedNote(first, document, 1, 1, 0, nullptr, nullptr, nullptr, 0), c.total);
    }
}

TEST_F(TimesTest, TiePartnerMustSitWhereTheNoteEnds)
{
    struct Case
    {
        std::uint16_t partnerTick;
        bool endsTie;
        std::int8_t position;
        int total;
    };
    // The first half note ends at 2048. A partner up to 15 ticks late is still taken, one 16 late
    // is not. It must also end a tie and sit at the same position, otherwise the total stays at
    // the first note's 2048.
    const Case cases[] = {
        {2048, true, 0, 4096},  {2063, true, 0, 4096}, {2064, true, 0, 2048},
        {2048, false, 0, 2048}, {2048, true, 2, 2048},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.partnerTick);
        SetUp();
        NoteObject* first = Add({0, kHalf});
        first->tieStarts = 1;
        NoteObject* partner = Add({c.partnerTick, kHalf, false, false, c.position});
        partner->tieEnds = c.endsTie ? 1 : 0;
        EXPECT_EQ(FollowTiedNote(first, document, 1, 1, 0, nullptr, nullptr, nullptr, 0), c.total);
    }
}

TEST_F(TimesTest, PlayingTickAtUsesTheColumnsGaps)
{
    Add({0, kEighth, true});
    Add({1, kQuarter});
    columns[1]->RebuildTimeGaps();
    // The grace note's 128 ticks are taken off in measure 1: 1152 - 128 = 1024. Measure 2 has no
    // gaps and returns the tick as given, as does a missing document.
    EXPECT_EQ(PlayingTickAt(document, 1, 1152), 1024);
    EXPECT_EQ(PlayingTickAt(document, 2, 1152), 1152);
    EXPECT_EQ(PlayingTickAt(nullptr, 1, 77), 77);
}

} // namespace

TEST_F(TimesTest, GraceNoteTakesTimeFollowsTheGraceMode)
{
    struct Case
    {
        bool grace;
        bool accented;
        int mode;
        int expected;
    };
    // An accented grace note takes time whatever the mode, shown at both ends of the range; an
    // unaccented one does so in modes 2 and 3 and in no other mode listed. A note that is not a
    // grace note gives 0 even in mode 2.
    const Case cases[] = {
        {false, false, 2, 0}, {true, true, 0, 1},  {true, true, 7, 1},
        {true, false, 0, 0},  {true, false, 1, 0}, {true, false, 2, 1},
        {true, false, 3, 1},  {true, false, 4, 0}, {true, false, 7, 0},
    };
    NoteObject* note = Add({0, kEighth});
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << "grace " << c.grace << " accented " << c.accented << " mode " << c.mode);
        note->grace = c.grace ? 1 : 0;
        note->graceAccented = c.accented ? 1 : 0;
        // The playback switches in the low bits must not be taken for the mode.
        document->settings.playbackFlags2 = static_cast<std::uint8_t>((c.mode << 5) | 0x1f);
        EXPECT_EQ(GraceNoteTakesTime(note, document), c.expected);
    }
    AccentObject* accent = AttachAccent(note, 213);
    ASSERT_NE(accent, nullptr);
    // An object that is not a note is answered with 0, just like null.
    EXPECT_EQ(GraceNoteTakesTime(accent, document), 0);
    EXPECT_EQ(GraceNoteTakesTime(nullptr, document), 0);
}
