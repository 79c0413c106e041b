// Dynamics, tempo marks and pedal marks: the dynamic's level steps and
// value rules, the old destination swap, the tempo limits, accel. and rit.,
// the preceding-mark search and the fermata interval, the pedal forms, and
// each record saved, read and saved again.
#include "midi/PlaySettings.h"
#include "model/RecordBytes.h"
#include "notes/NoteObject.h"
#include "render/DocumentFonts.h"
#include "signs/DynamicMarkingObject.h"
#include "signs/PedalMarkObject.h"
#include "signs/PerformanceMarkServices.h"
#include "signs/TempoMarkObject.h"
#include "tests/model/MemoryStream.h"
#include "tests/signs/SignsFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{

// Sets the reading version while it lives.
class MarkReadingVersion
{
  public:
    // The initializer list saves the global before the body overwrites it, so the destructor puts
    // back whatever was in force earlier. Nested instances therefore unwind in the right order.
    explicit MarkReadingVersion(int version) : version_(gReadingFileVersion)
    {
        gReadingFileVersion = static_cast<std::uint16_t>(version);
    }
    ~MarkReadingVersion() { gReadingFileVersion = version_; }
    // A copy would write the saved version back a second time, at the end of its own life, so
    // copying is ruled out.
    MarkReadingVersion(const MarkReadingVersion&) = delete;
    MarkReadingVersion& operator=(const MarkReadingVersion&) = delete;

  private:
    std::uint16_t version_;
};

// Shared ground for the tests: a document whose option and notes can be set in one call, with
// gRecordDocument pointing at it for as long as a test runs.
class PerformanceMarks : public SignsFixture
{
  protected:
    void SetUp() override
    {
        // The base goes first because the next line reads the document member, and the global must
        // hold this test's document.
        SignsFixture::SetUp();
        gRecordDocument = document;
    }
    void TearDown() override
    {
        // Cleared before the base tears down, so the global does not outlive the fixture's use of
        // the document.
        gRecordDocument = nullptr;
        SignsFixture::TearDown();
    }

    void ZuviZura(bool on)
    {
        // Both branches touch the one option bit and keep the other playback flags. The cast is
        // there because ~ works on an int.
        if (on)
            document->settings.playbackFlags |= PlayFlag::kZuviZura;
        else
            document->settings.playbackFlags &= static_cast<std::uint8_t>(~PlayFlag::kZuviZura);
    }

    std::vector<std::uint8_t> Written(ScoreObject* object)
    {
        MemoryStream out;
        // EXPECT rather than ASSERT, since gtest's ASSERT macros return without a value and cannot
        // stand in a function that returns one. After a failure the caller still gets the bytes
        // written so far.
        EXPECT_GT(object->Write(&out), 0);
        return out.bytes;
    }

    // A note or rest of the duration code at the tick of voice 0.
    TimedObject* Put(int staff, int measure, int tick, int code, bool grace = false)
    {
        // The note goes to the end of the voice's chain with no sorting, so a test must put the
        // notes of one cell in rising tick order. In the codes used below, the length in ticks is
        // two to the power of the code: 9 is 512, 10 is 1024, 12 is 4096.
        ObjectList* list = Cell(staff, measure)->VoiceList(0);
        auto* note = document->NewObject<NoteObject>();
        EXPECT_NE(note, nullptr);
        note->tick = static_cast<std::uint16_t>(tick);
        note->durationCode = static_cast<std::uint8_t>(code);
        note->grace = grace ? 1 : 0;
        InsertChainAfter(LastInChain(list), note);
        return note;
    }

    // Attaches the mark to the measure's cell and gives it its own tick in the anchor. A mark that
    // hangs on a note goes into the note's attached list instead, and the search test treats the
    // two differently.
    TempoMarkObject* TempoAt(int staff, int measure, int tick, int bpm)
    {
        auto* mark = document->NewObject<TempoMarkObject>(document);
        EXPECT_NE(mark, nullptr);
        mark->anchor.tick = static_cast<std::uint16_t>(tick);
        mark->message.value = static_cast<std::int16_t>(bpm);
        Cell(staff, measure)->Attach(mark);
        return mark;
    }
};

TEST_F(PerformanceMarks, LevelStepsRunThroughTheTenLevelsAndWrap)
{
    // Glyphs softest first, with the document's level of each.
    const int glyphs[] = {158, 159, 160, 161, 162, 172, 171, 170, 169, 168};
    // Parallel to glyphs: the same index must mean the same level in both. The glyph numbers rise
    // to 162 and then fall from 172 to 168, so a step cannot be plain arithmetic on the glyph.
    const int levels[] = {kLevelPPPP, kLevelPPP, kLevelPP, kLevelP,   kLevelMP,
                          kLevelMF,   kLevelF,   kLevelFF, kLevelFFF, kLevelFFFF};
    DynamicMarkingObject mark;
    mark.glyph = 158;
    // Starting from index 0, step n lands on index n, and step 10 on 10 % 10 = 0, which is the
    // wrap from the loudest level to the softest.
    for (int step = 1; step <= 10; ++step)
    {
        SCOPED_TRACE(step);
        ASSERT_TRUE(mark.StepLevel(document, 1));
        EXPECT_EQ(mark.glyph, glyphs[step % 10]);
        EXPECT_EQ(mark.message.value, DynamicLevelValue(document, levels[step % 10]));
    }
    EXPECT_EQ(mark.glyph, 158) << "ffff goes up to pppp";
    ASSERT_TRUE(mark.StepLevel(document, -1));
    EXPECT_EQ(mark.glyph, 168) << "pppp goes down to ffff";
    EXPECT_EQ(mark.message.value, DynamicLevelValue(document, kLevelFFFF));
    // The step down above went from index 0 to index 9. Nine more bring it back to 0, so the
    // downward circle is also ten steps long.
    for (int step = 1; step <= 9; ++step)
        ASSERT_TRUE(mark.StepLevel(document, -1));
    EXPECT_EQ(mark.glyph, 158);

    // The value steps by one; signs that are not levels take neither step.
    const int before = mark.message.value;
    ASSERT_TRUE(mark.StepValue(1));
    ASSERT_TRUE(mark.StepValue(1));
    ASSERT_TRUE(mark.StepValue(-1));
    EXPECT_EQ(mark.message.value, before + 1);
    // Signs without a level, the two gradual signs, zero and a number too large for a byte. A
    // refused step must return false and leave both the glyph and the value 9 as they were.
    for (int other : {163, 165, 173, 174, 0, 300})
    {
        SCOPED_TRACE(other);
        mark.glyph = static_cast<std::uint16_t>(other);
        mark.message.value = 9;
        EXPECT_FALSE(mark.StepLevel(document, 1));
        EXPECT_FALSE(mark.StepValue(1));
        EXPECT_EQ(mark.glyph, other);
        EXPECT_EQ(mark.message.value, 9);
    }
}

// Each case runs the rules twice, once through the copy made for playback and once through
// OnChanged, and both must give the same numbers. The option is switched off in between to show
// that the rules depend on it.
TEST_F(PerformanceMarks, TheZuviZuraValueRules)
{
    struct Case
    {
        const char* name;
        int glyph;
        int kind;
        // For a gradual sign, second goes in as the end value and comes out as the change from the
        // start. 5 to 20 therefore becomes 0 and 20 - 5 = 15, and 1 to 120 would be 119 but stops
        // at 63.
        int value, second;
        int valueAfter, secondAfter;
    };
    // The expected levels are asked of the document, not written as numbers, because
    // DynamicLevelValue takes them from it.
    const int p = DynamicLevelValue(document, kLevelP);
    const int ff = DynamicLevelValue(document, kLevelFF);
    const Case cases[] = {
        {"a level takes its offset", 170, 0, 3, 0, ff, 0},
        {"163 takes the level p", 163, 0, 50, 0, p, 0},
        {"164 takes the level p", 164, 0, 50, 0, p, 0},
        {"165 carries no velocity", 165, 0, 50, 0, 0, 0},
        {"167 carries no velocity", 167, 0, -20, 0, 0, 0},
        {"Cresc. kept as a single value", 173, 0, 12, 0, 12, 0},
        {"Cresc. 5 to 20 becomes 0 and 15", 173, 1, 5, 20, 0, 15},
        {"Cresc. from 0 changes by 16 whatever the end", 173, 1, 0, 40, 0, 16},
        {"Cresc. 20 to 5 is put in order first", 173, 1, 20, 5, 0, 15},
        {"Dim. below its end is swapped first", 174, 1, 5, 30, 0, -25},
        {"Dim. from 0 changes by -16", 174, 1, 0, -3, 0, -16},
        {"a change beyond 63 is limited", 173, 1, 1, 120, 0, 63},
        {"a change beyond -63 is limited", 174, 1, 120, 1, 0, -63},
        {"a gradual level keeps its values", 170, 1, 7, 9, 7, 9},
        {"an envelope starts at 0", 170, 2, 33, 4, 0, 4},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        DynamicMarkingObject mark;
        mark.glyph = static_cast<std::uint16_t>(c.glyph);
        mark.message.value = static_cast<std::int16_t>(c.value);
        MarkMessage::SetSecondValue(mark.message, c.second);
        MarkMessage::SetTransition(mark.message, c.kind);
        // Both switches start cleared, so the checks below can tell that playback leaves the
        // enabled bit alone while OnChanged turns it on and sets kFromStaffLine.
        mark.flags = 0;
        mark.message.flags &= static_cast<std::uint16_t>(~MidiMessage::kEnabled);

        // Playback reads the rules from a copy and leaves the mark alone.
        ZuviZura(true);
        const MidiMessage played = PlayedDynamicMessage(mark, document);
        EXPECT_EQ(played.value, c.valueAfter);
        EXPECT_EQ(MarkMessage::SecondValue(played), c.secondAfter);
        EXPECT_EQ(mark.message.value, c.value);
        EXPECT_EQ(MarkMessage::SecondValue(mark.message), c.second);
        EXPECT_FALSE(played.flags & MidiMessage::kEnabled) << "the MIDI switch stays the user's";

        // Without the option the values stand.
        ZuviZura(false);
        const MidiMessage plain = PlayedDynamicMessage(mark, document);
        EXPECT_EQ(plain.value, c.value);
        EXPECT_EQ(MarkMessage::SecondValue(plain), c.second);
        // This call has to come before the one with the option on. It changes flags but keeps the
        // values, so the later call still starts from the case's own numbers; the other order
        // would hand it values already converted.
        mark.OnChanged(reinterpret_cast<ObjectValue>(view.get()));
        EXPECT_EQ(mark.message.value, c.value);
        EXPECT_TRUE(mark.message.flags & MidiMessage::kEnabled);
        EXPECT_TRUE(mark.flags & TextBearingObject::kFromStaffLine);

        // After an edit the mark itself takes them.
        ZuviZura(true);
        mark.OnChanged(reinterpret_cast<ObjectValue>(view.get()));
        EXPECT_EQ(mark.message.value, c.valueAfter);
        EXPECT_EQ(MarkMessage::SecondValue(mark.message), c.secondAfter);
    }
}

TEST_F(PerformanceMarks, PaletteSignsAndConstructions)
{
    struct Case
    {
        // With performance 0 the dynamics index picks the sign from the palette. With 1 or 2 the
        // sign is 173 or 174, and the change starts at 16 or -16, the same amount the value rules
        // give a change from 0.
        int performance, dynamics;
        int glyph;
        int level; // -1: value 0
        int kind;
        int second;
    };
    const Case cases[] = {
        {0, 0, 158, kLevelPPPP, 0, 0}, {0, 3, 161, kLevelP, 0, 0}, {0, 5, 172, kLevelMF, 0, 0},
        {0, 9, 168, kLevelFFFF, 0, 0}, {0, 10, 163, -1, 0, 0},     {0, 14, 167, -1, 0, 0},
        {1, 3, 173, -1, 1, 16},        {2, 3, 174, -1, 1, -16},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.glyph);
        DynamicMarkingObject mark;
        mark.SetSign(document, c.performance, c.dynamics);
        EXPECT_EQ(mark.glyph, c.glyph);
        EXPECT_EQ(mark.message.value, c.level < 0 ? 0 : DynamicLevelValue(document, c.level));
        EXPECT_EQ(mark.message.TransitionKind(), c.kind);
        EXPECT_EQ(MarkMessage::SecondValue(mark.message), c.second);
        EXPECT_EQ(mark.message.number, 7);
        EXPECT_EQ(mark.message.Kind(), MidiMessage::kKindController);
        EXPECT_TRUE(mark.message.flags & MarkMessage::kKeyVelocity);
        // Bits 0x04, 0x08 and 0x10 must all be on after SetSign. The factory object further down
        // lacks 0x04, since its font slot is still to come from the record.
        EXPECT_EQ(mark.flags & 0x1C, 0x1C);
    }
    // The palette runs from 0 to 14, so these are the first indexes outside it on either side;
    // they give glyph 0.
    EXPECT_EQ(DynamicPaletteGlyph(15), 0);
    EXPECT_EQ(DynamicPaletteGlyph(-1), 0);

    // The factory builds in memory supplied by the caller, so the buffer needs the alignment of
    // the class as well as its size.
    alignas(DynamicMarkingObject) unsigned char memory[sizeof(DynamicMarkingObject)];
    DynamicMarkingObject* factory = DynamicMarkingObject::ConstructForFactory(memory, document);
    ASSERT_NE(factory, nullptr);
    EXPECT_FALSE(factory->message.flags & MarkMessage::kKeyVelocity);
    EXPECT_TRUE(factory->message.flags & MidiMessage::kEnabled);
    EXPECT_EQ(factory->message.number, 7);
    EXPECT_EQ(factory->flags & 0x1C, 0x18) << "no font slot before its record is read";
    // The object lies in a local buffer, so its destructor is called by hand and delete must not
    // be used. The qualified name calls exactly this class's destructor.
    factory->DynamicMarkingObject::~DynamicMarkingObject();
}

TEST_F(PerformanceMarks, OldDynamicsHaveTheirFirstTwoDestinationsSwapped)
{
    struct Case
    {
        int version;
        int stored;
        int read;
    };
    // The swap applies up to version 17 and stops at 18. It exchanges 0 and 1 only: 2 and 6 come
    // through unchanged even in an old file.
    const Case cases[] = {
        {17, 0, 1}, {17, 1, 0}, {17, 2, 2}, {17, 6, 6}, {18, 0, 0}, {18, 1, 1}, {40, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "version " << c.version << " destination " << c.stored);
        DynamicMarkingObject mark;
        mark.SetSign(document, 0, 3);
        // The low four bits hold the destination and the high byte the remote staff. For version
        // 17, 0x0301 must come back as 0x0300, so the swap may not touch the upper part.
        mark.message.destination = static_cast<std::uint16_t>(0x0300 | c.stored);
        const std::vector<std::uint8_t> bytes = Written(&mark);
        // Set after the record is written, so the version under test governs the read alone. It is
        // put back at the end of every pass.
        MarkReadingVersion reading(c.version);
        MemoryStream in(bytes);
        DynamicMarkingObject back;
        ASSERT_EQ(back.Read(view.get(), &in), 1);
        EXPECT_EQ(back.message.destination & 0xF, c.read);
        EXPECT_EQ(back.message.destination >> 8, 3) << "the remote staff stays";
        EXPECT_EQ(back.glyph, 161);
    }
}

TEST_F(PerformanceMarks, EachMarkIsReadAndWrittenAgainByteForByte)
{
    // A version past the destination swap, which ends at 17. An older one would change
    // destinations 0 and 1 on reading, and the second write could not match the first.
    MarkReadingVersion reading(41);
    auto* dynamic = document->NewObject<DynamicMarkingObject>(document);
    auto* tempo = TempoMarkObject::ConstructForDocument(document);
    auto* pedal = PedalMarkObject::ConstructNew(document, PedalMarkObject::kUpVariant);
    auto* soft = PedalMarkObject::ConstructNew(document, PedalMarkObject::kDownVariant);
    ASSERT_TRUE(dynamic && tempo && pedal && soft);
    // SetSign also sets the transition kind, so it must come before the envelope is chosen below,
    // or it would turn the mark back into a plain gradual one.
    dynamic->SetSign(document, 2, 0);
    // An envelope of sixteen words.
    std::uint8_t envelope[32];
    // The bytes run from 1 to 31 * 7 + 1 = 218 without a repeat or an overflow, so a lost or
    // shifted byte shows.
    for (int i = 0; i < 32; ++i)
        envelope[i] = static_cast<std::uint8_t>(i * 7 + 1);
    MarkMessage::SetTransition(dynamic->message, MarkMessage::kEnvelope);
    ASSERT_EQ(dynamic->message.SetData(document, envelope, 32), 32);
    dynamic->anchor = {1, 512, -40, 300};
    // A new mark has tempo 120 and beat unit 1. Other values are used so that a field skipped in
    // reading cannot pass by matching its default.
    tempo->message.value = 72;
    tempo->SetBeatUnit(5);
    tempo->MoveNumber(3, -2);
    // The text forms' QuickFont.
    win::LOGFONTA font{};
    font.lfHeight = -160;
    // The copy stops one byte short of the array, and the zeroed structure supplies the
    // terminator.
    std::strncpy(font.lfFaceName, "Times New Roman", sizeof font.lfFaceName - 1);
    ASSERT_EQ(SetDocumentFontLogFont(document, kQuickFontTable, PedalMarkObject::kTextStyle, &font),
              1);
    // The down variant keeps its value of 127, which for this controller gives a text. The pedal
    // mark beside it shows a glyph, so both kinds of record make the round trip.
    soft->message.number = PedalMarkObject::kSoft;
    ASSERT_TRUE(soft->ApplyForm(document));
    ASSERT_TRUE(soft->text);
    EXPECT_STREQ(soft->text, "una corda");

    ScoreObject* marks[] = {dynamic, tempo, pedal, soft};
    for (ScoreObject* mark : marks)
    {
        SCOPED_TRACE(mark->typeId);
        const std::vector<std::uint8_t> first = Written(mark);
        ScoreObject* back = document->CreateObject(mark->typeId);
        ASSERT_NE(back, nullptr);
        MemoryStream in(first);
        ASSERT_EQ(back->Read(view.get(), &in), 1);
        // The reader must use up exactly what the writer produced; in a file, leftover bytes would
        // be taken for the start of the next record.
        EXPECT_EQ(in.Remaining(), 0u);
        EXPECT_EQ(Written(back), first);
        // The casts are unchecked, so every mark put into this list has to derive from
        // MidiSymbolObject.
        auto* a = static_cast<MidiSymbolObject*>(mark);
        auto* b = static_cast<MidiSymbolObject*>(back);
        EXPECT_EQ(b->glyph, a->glyph);
        EXPECT_EQ(b->message.value, a->message.value);
        EXPECT_EQ(b->message.flags, a->message.flags);
        if (a->message.data)
        {
            ASSERT_NE(b->message.data, nullptr);
            EXPECT_NE(b->message.data, a->message.data) << "a block of its own";
            EXPECT_EQ(std::memcmp(b->message.data, envelope, 32), 0);
        }
    }
}

TEST_F(PerformanceMarks, TempoLimitsOfTheBeatUnits)
{
    struct Case
    {
        int code;
        int glyph;
        int ticks;
        int highest;
    };
    // In every row ticks times highest is 491520, so each limit is the same speed in another unit:
    // 480 * 1024 = 240 * 2048 = 320 * 1536. Codes 4 to 7 are the dotted forms of 0 to 3, with one
    // and a half times the ticks.
    const Case cases[] = {
        {0, 243, 512, 960}, {1, 240, 1024, 480}, {2, 237, 2048, 240}, {3, 70, 4096, 120},
        {4, 244, 768, 640}, {5, 241, 1536, 320}, {6, 238, 3072, 160}, {7, 70, 6144, 80},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(TempoUnitGlyph(c.code), c.glyph);
        EXPECT_EQ(TempoUnitTicks(c.code), c.ticks);
        EXPECT_EQ(HighestTempo(c.code), c.highest);
    }
    // Codes beyond the table (a damaged flag word) stay inside it.
    EXPECT_EQ(HighestTempo(15), 80);
    EXPECT_EQ(TempoUnitGlyph(-1), 70);
}

TEST_F(PerformanceMarks, AccelerandoAndRitardandoFollowTheMarkBefore)
{
    struct Case
    {
        const char* name;
        int before;
        int beforeKind;
        int beforeFinal;
        int button; // 5 accel., 6 rit., else a plain mark
        int value, second;
        int glyph;
    };
    // Both buttons keep 40 between start and end within 20 to 480. From 450 the end would be 490,
    // so it stops at 480 and the start moves back to 440; from 50 the end would be 10, so it stops
    // at 20 and the start rises to 60. The glyph column is compared for these two buttons only.
    const Case cases[] = {
        {"accel. after 450 starts at 440 and ends at 480", 450, 0, 0, 5, 440, 480, 175},
        {"accel. after 100", 100, 0, 0, 5, 100, 140, 175},
        {"rit. after 50 starts at 60 and ends at 20", 50, 0, 0, 6, 60, 20, 176},
        {"rit. after 200", 200, 0, 0, 6, 200, 160, 176},
        {"a gradual mark gives its final tempo", 100, 1, 300, 4, 300, 300, 240},
        {"a tempo above 480 is limited", 900, 0, 0, 4, 480, 480, 240},
        {"a tempo of 0 is raised to 20", 0, 0, 0, 4, 20, 20, 240},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TempoMarkObject before;
        before.message.value = static_cast<std::int16_t>(c.before);
        MarkMessage::SetTransition(before.message, c.beforeKind);
        MarkMessage::SetSecondValue(before.message, c.beforeFinal);
        before.flags = static_cast<std::uint16_t>(before.flags | TextBearingObject::kHidden);
        before.SetBeatUnit(2);
        TempoMarkObject mark;
        mark.message.value = 120;
        // Must run before the buttons, which take their start from the tempo it copies. It also
        // brings over the beat unit and the hidden bit, and the buttons then clear that bit so the
        // new sign shows.
        mark.FollowPreceding(&before);
        EXPECT_EQ(mark.BeatUnit(), 2);
        if (c.button == 5)
            mark.MakeAccelerando();
        else if (c.button == 6)
            mark.MakeRitardando();
        EXPECT_EQ(mark.message.value, c.value);
        EXPECT_EQ(MarkMessage::SecondValue(mark.message), c.second);
        if (c.button == 5 || c.button == 6)
        {
            EXPECT_EQ(mark.glyph, c.glyph);
            EXPECT_EQ(mark.message.TransitionKind(), 1);
            EXPECT_FALSE(mark.ShowsNumber());
            EXPECT_FALSE(mark.IsHidden());
        }
        else
        {
            EXPECT_TRUE(mark.IsHidden()) << "the hidden bit comes with the mark before";
        }
    }
}

TEST_F(PerformanceMarks, TheNumberOfANewMarkAndItsMoves)
{
    TempoMarkObject* mark = TempoMarkObject::ConstructForDocument(document);
    ASSERT_NE(mark, nullptr);
    EXPECT_EQ(mark->message.value, 120);
    EXPECT_TRUE(mark->ShowsNumber());
    EXPECT_EQ(mark->BeatUnit(), 1);
    // Set by hand so that half the width is a round 100.
    mark->imageWidth = 200;
    const win::POINT at = mark->NumberPoint({1000, 2000});
    EXPECT_EQ(at.x, 1000 + 100 + 64) << "64 units right of the glyph's middle";
    EXPECT_EQ(at.y, 2000 + 48) << "48 units below the anchor";
    // The offsets count in steps of 16 units and wrap within 0 to 15. A new mark has 4 across,
    // hence the 64 above, and 4 - 5 = -1 becomes 15. Down, it has 7 and is measured from 4: 16 *
    // (7 - 4) = 48.
    mark->MoveNumber(-5, 0);
    EXPECT_EQ(mark->NumberPoint({0, 0}).x, 100 + 16 * 15) << "the offset wraps from 0 to 15";
    mark->MoveNumber(1, 9);
    EXPECT_EQ(mark->NumberPoint({0, 0}).x, 100);
    EXPECT_EQ(mark->NumberPoint({0, 0}).y, 16 * (0 - 4)) << "7 + 9 wraps to 0";
    EXPECT_EQ(mark->message.flags & 0xFF, 0x01) << "the other message bits stay";
}

TEST_F(PerformanceMarks, ThePrecedingMarkSearch)
{
    // Staff 2 of measure 1 at tick 0 and 2048, staff 1 of measure 2 at 1024
    // and 3072, staff 2 of measure 3 at 512.
    TempoMarkObject* a = TempoAt(2, 1, 0, 60);
    TempoMarkObject* b = TempoAt(2, 1, 2048, 70);
    TempoMarkObject* c = TempoAt(1, 2, 1024, 80);
    TempoMarkObject* d = TempoAt(1, 2, 3072, 90);
    TempoMarkObject* e = TempoAt(2, 3, 512, 100);
    struct Case
    {
        int measure, tick;
        TempoMarkObject* found;
    };
    // The search covers both staves, takes only marks strictly before the tick, and goes back
    // through earlier measures. At tick 2048 of measure 1 it gives a, not the b standing there,
    // and from measure 5 it passes the empty measure 4 to reach e.
    const Case cases[] = {
        {1, 0, nullptr}, {1, 1, a},    {1, 2048, a}, {1, 3000, b}, {2, 0, b},
        {2, 2000, c},    {2, 4000, d}, {3, 0, d},    {3, 600, e},  {5, 0, e},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(testing::Message() << "measure " << k.measure << " tick " << k.tick);
        EXPECT_EQ(PrecedingTempoMark(document, k.measure, k.tick, false, nullptr), k.found);
    }
    // Without the last argument this place gives e, as in the table; naming e as the mark to leave
    // out makes the search go on to d.
    EXPECT_EQ(PrecedingTempoMark(document, 3, 600, false, e), d) << "a mark never finds itself";

    // A mark on a note counts for fermatas only.
    TimedObject* note = Put(1, 4, 0, 10);
    auto* onNote = document->NewObject<TempoMarkObject>(document);
    ASSERT_TRUE(note && onNote);
    ObjectList* list = document->NewObject<ObjectList>();
    ASSERT_NE(list, nullptr);
    // The list object is itself the head of the chain, so the mark is inserted after it. The
    // mark's place in time is then the note's tick 0, which is why tick 100 finds it and tick 0
    // does not.
    note->attached = list;
    InsertChainAfter(list, onNote);
    EXPECT_EQ(PrecedingTempoMark(document, 4, 100, false, nullptr), e);
    EXPECT_EQ(PrecedingTempoMark(document, 4, 100, true, nullptr), onNote);
    EXPECT_EQ(PrecedingTempoMark(document, 4, 0, true, nullptr), e) << "only before the tick";
}

TEST_F(PerformanceMarks, TheFermataHoldsForTheShortestNoteThere)
{
    // Measure 1: a quarter (1024) and a half (2048) at tick 0; measure 2: a
    // grace note and a whole at 0; measure 3: an eighth at 3968 near the end.
    Put(1, 1, 0, 11);
    Put(2, 1, 0, 10);
    Put(1, 1, 2048, 9);
    Put(1, 2, 0, 12, true);
    Put(2, 2, 0, 12);
    Put(1, 3, 3968, 9);
    // The length matters where no note decides: a measure of 4096 ticks is 16 sixteenths of 256,
    // and from tick 1024 of the empty measure (4096 - 1024) / 256 = 12 are left.
    for (int m = 1; m <= 4; ++m)
        columns[m]->length = 4096;
    struct Case
    {
        int measure, tick, interval;
    };
    // The shortest note starting at the tick on either staff decides: in measure 1, 1024 beats
    // 2048 and gives 1024 / 256 = 4. The grace note's 128 ticks would give 0, so the result is
    // raised to 1.
    const Case cases[] = {
        {1, 0, 4},    // a quarter: four sixteenths
        {1, 2048, 2}, // an eighth
        {2, 0, 1},    // a grace note counts 128 ticks, at least one sixteenth
        {3, 3968, 1}, // an empty remainder of 128 ticks
        {4, 0, 16},   // an empty measure: the whole of it
        {4, 1024, 12},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "measure " << c.measure << " tick " << c.tick);
        EXPECT_EQ(FermataInterval(document, c.measure, c.tick), c.interval);
    }
}

TEST_F(PerformanceMarks, PedalForms)
{
    struct Case
    {
        int controller, value;
        const char* text;
        int glyph;
    };
    // Any value above 0 counts as pressed, so 40 gives the same glyph as 127. Controller 67 has a
    // text for its release too, while the others release with glyph 42, and 90 behaves like 64.
    const Case cases[] = {
        {64, 127, nullptr, 225}, {64, 0, nullptr, 42},      {64, 40, nullptr, 225},
        {65, 127, "port.", 0},   {65, 0, nullptr, 42},      {66, 127, "S.P.", 0},
        {66, 0, nullptr, 42},    {67, 127, "una corda", 0}, {67, 5, "una corda", 0},
        {67, 0, "tre corde", 0}, {90, 0, nullptr, 42},      {90, 1, nullptr, 225},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.controller << " " << c.value);
        const PedalForm form = PedalFormOf(c.controller, c.value);
        if (c.text)
            EXPECT_STREQ(form.text, c.text);
        else
            EXPECT_EQ(form.text, nullptr);
        EXPECT_EQ(form.glyph, c.glyph);

        // The mark takes the form: a text in QuickFont 10, or a glyph in
        // the music font (a text it had goes).
        PedalMarkObject* mark =
            PedalMarkObject::ConstructNew(document, PedalMarkObject::kDownVariant);
        ASSERT_NE(mark, nullptr);
        mark->message.number = static_cast<std::uint8_t>(c.controller);
        mark->message.value = static_cast<std::int16_t>(c.value);
        ASSERT_TRUE(mark->ApplyForm(document));
        if (c.text)
        {
            EXPECT_STREQ(mark->text, c.text);
            EXPECT_EQ(mark->fontSlot, PedalMarkObject::kTextStyle);
            EXPECT_FALSE(mark->flags &
                         (TextBearingObject::kWinFont | TextBearingObject::kMusicFontSubstitution));
            // Back to controller 64 with the value kept, which has a glyph form for any value. A
            // mark that had a text must now drop it, so the checks after this block hold for every
            // case.
            mark->message.number = 64;
            ASSERT_TRUE(mark->ApplyForm(document));
        }
        EXPECT_EQ(mark->text, nullptr);
        EXPECT_FALSE(mark->flags & TextBearingObject::kOwnsText);
        EXPECT_TRUE(mark->flags & TextBearingObject::kWinFont);
    }
}

TEST_F(PerformanceMarks, PedalVariantsAndTheirGroup)
{
    PedalMarkObject* down = PedalMarkObject::ConstructNew(document, PedalMarkObject::kDownVariant);
    PedalMarkObject* up = PedalMarkObject::ConstructNew(document, PedalMarkObject::kUpVariant);
    ASSERT_TRUE(down && up);
    EXPECT_EQ(down->glyph, 225);
    EXPECT_EQ(down->message.value, 127);
    EXPECT_EQ(up->glyph, 42);
    EXPECT_EQ(up->message.value, 0);
    for (PedalMarkObject* mark : {down, up})
    {
        EXPECT_EQ(mark->message.number, 64);
        EXPECT_TRUE(mark->message.flags & MidiMessage::kEnabled);
        // Of the bits 0x02, 0x04 and 0x10, only 0x04 may be on in a new pedal mark.
        EXPECT_EQ(mark->flags & 0x16, 0x04);
    }

    struct Case
    {
        const char* name;
        std::uint16_t settingsB;
        int staves;
        bool group;
    };
    // A brace sends the pedal to the group with two staves but not with three, while a bracket
    // does so with three.
    const Case cases[] = {
        {"alone", 0x0000, 2, false},
        {"braced, two staves", 0x0002, 2, true},
        {"braced, three staves", 0x0002, 3, false},
        {"bracketed", 0x0020, 3, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        document->StaffAt(1)->settingsB = c.settingsB;
        document->staffCount = static_cast<std::uint16_t>(c.staves);
        EXPECT_EQ(PedalSentToGroup(view.get()), c.group);
    }
    // The cases changed the count on the fixture's own document, so it is put back before teardown
    // runs.
    document->staffCount = kStaves;
}

} // namespace
