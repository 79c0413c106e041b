/*
 * Checks how a measure column is stretched when accidentals, clef changes, lines or lyrics lack
 * room. The last argument of LayoutMeasureColumn selects a test pass (0), which reports a shortage
 * and changes nothing, or an applying pass (1), which makes the room; both return 1 on a shortage
 * and 0 when there is nothing to do. What stands before the first chord widens the leading gap,
 * while later objects stretch the time between chords. The tests set glyph widths and fixed
 * distances themselves, so the expected room can be worked out from them.
 */
#include "render/NoteSpacing.h"

#include "model/DocumentSettings.h"
#include "model/MeasureColumn.h"
#include "render/Reformat.h"
#include "render/StaffMetrics.h"
#include "tests/render/ChordFormatFixture.h"

#include <gtest/gtest.h>

namespace
{
constexpr int kQuarter = 10;
constexpr int kSharp = 1;
constexpr int kSpaceAfter = 20;
constexpr int kWideHalf = 800;
constexpr int kBeat0 = 100;

class NoteSpacingTest : public ChordFormatFixture
{
  protected:
    void SetUp() override
    {
        ChordFormatFixture::SetUp();
        font = MusicFontOfDocument(document);
        ASSERT_NE(nullptr, font);
        // All five accidental glyphs get the same width, so the expected room does not depend on
        // which one is used.
        for (int g = kFirstAccidentalGlyph; g < kFirstAccidentalGlyph + 5; ++g)
            font->glyphs[g].halfWidth = kWideHalf;
        document->settings.fixedMetrics[DocumentSettings::Accident] = kSpaceAfter;
        document->settings.fixedMetrics[DocumentSettings::Beat0] = kBeat0;
        column = columns[1];
    }

    // Cuts each chain after its list head, which unlinks the notes; voices without a list are
    // passed over.
    void ClearVoices()
    {
        for (int v = 0; v < StaffMeasure::kVoices; ++v)
            if (ObjectList* list = Cell()->VoiceList(v))
                list->next = nullptr;
    }

    // The horizontal distance between two ticks under the column's present spacing, so it grows
    // when that stretch of time is widened.
    int Room(int from, int to) const { return column->TickToX(to) - column->TickToX(from); }

    DocumentMusicFont* font = nullptr;
    MeasureColumn* column = nullptr;
};

TEST_F(NoteSpacingTest, LatestNoteBeforeLooksOverAllVoices)
{
    Note(0, 0, kQuarter, -2);
    Note(0, 512, kQuarter, -2);
    Note(1, 1000, kQuarter, -2);
    const struct
    {
        int tick;
        // A note is taken into account only from 18 ticks after its own: 512 is not yet found at
        // 529 but is at 530, and voice 1's note at 1000 is found from 1018.
        int latest;
    } cases[] = {{10, 0}, {529, 0}, {530, 512}, {1017, 512}, {1018, 1000}, {4000, 1000}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.tick);
        const LatestNote latest = LatestNoteBefore(Cell(), c.tick);
        EXPECT_EQ(c.latest, latest.tick);
        EXPECT_EQ(column->TickToX(c.latest), latest.x);
    }
}

TEST_F(NoteSpacingTest, AccidentalWithoutRoomStretchesOnlyWhenApplied)
{
    NoteObject* first = Note(0, 0, kQuarter, -2);
    NoteObject* second = Note(0, 1024, kQuarter, 6);
    ASSERT_NE(nullptr, second);
    first->stemUp = 1;
    AccidentalObject* sharp = GiveAccidental(second, kSharp);
    ASSERT_NE(nullptr, sharp);
    // A marker value: the test pass must leave it at 1, while the applying pass replaces it by
    // -20.
    sharp->anchor.dx = 1;
    const int space = kWideHalf + kSpaceAfter;
    ASSERT_LT(Room(0, 1024), space) << "the fixture must start short of room";
    const int widthBefore = column->width;
    const int roomBefore = Room(0, 1024);

    EXPECT_EQ(1, LayoutMeasureColumn(column, view.get(), 0));
    EXPECT_EQ(widthBefore, column->width);
    EXPECT_EQ(roomBefore, Room(0, 1024));
    EXPECT_EQ(1, sharp->anchor.dx);

    EXPECT_EQ(1, LayoutMeasureColumn(column, view.get(), 1));
    EXPECT_GE(Room(0, 1024), space);
    EXPECT_EQ(-kSpaceAfter, sharp->anchor.dx);
    // Once the room is made, another pass finds nothing short, so repeated layout does not keep
    // widening the measure.
    EXPECT_EQ(0, LayoutMeasureColumn(column, view.get(), 0)) << "room is there now";
}

TEST_F(NoteSpacingTest, FirstChordAccidentalWidensTheLeadingGap)
{
    NoteObject* note = Note(0, 0, kQuarter, 0);
    ASSERT_NE(nullptr, GiveAccidental(note, kSharp));
    column->leadingGap = 50;
    EXPECT_EQ(1, LayoutMeasureColumn(column, view.get(), 1));
    // The gap grows from 50 to 100 + 20 = 120; the accidental's half width of 800 does not enter
    // this sum.
    EXPECT_EQ(kBeat0 + kSpaceAfter, column->leadingGap);
}

TEST_F(NoteSpacingTest, ClefChangeBetweenNotesGetsItsRoom)
{
    Note(0, 0, kQuarter, -2);
    Note(0, 1024, kQuarter, -2);
    auto* clef = static_cast<TextBearingObject*>(document->CreateObject(ObjectType::Clef));
    ASSERT_NE(nullptr, clef);
    clef->glyph = 60;
    // Halfway between the two notes, so its room must come from the time between them.
    clef->anchor.tick = 512;
    font->glyphs[60].width = 900;
    document->settings.fixedMetrics[DocumentSettings::Key] = 30;
    document->settings.fixedMetrics[DocumentSettings::Clef] = 40;
    Cell()->attached = NewObjectList(document, Cell());
    ASSERT_NE(nullptr, Cell()->attached);
    InsertChainAfter(Cell()->attached, clef);

    EXPECT_EQ(1, LayoutMeasureColumn(column, view.get(), 1));
    // The clef's width and both fixed distances add up: 900 + 30 + 40 = 970.
    EXPECT_GE(Room(0, 1024), 900 + 30 + 40);
}

TEST_F(NoteSpacingTest, LockedOrEmptyColumnsAreLeftAlone)
{
    Note(0, 0, kQuarter, -2);
    NoteObject* note = Note(0, 1024, kQuarter, 0);
    ASSERT_NE(nullptr, GiveAccidental(note, kSharp));
    // The notes and accidental would otherwise call for more room, so the 0 comes from the lock.
    column->lockByte = MeasureColumn::kLocked;
    EXPECT_EQ(0, LayoutMeasureColumn(column, view.get(), 1));
    column->lockByte = 0;
    EXPECT_EQ(0, LayoutMeasureColumn(columns[2], view.get(), 1)) << "no notes in measure 2";
}

// A line attached to a note (an arpeggio) asks for a note-head and the space
// after an accidental before its chord; on the first chord it widens the
// leading gap instead.
TEST_F(NoteSpacingTest, LineOnANoteGetsItsRoomBeforeTheChord)
{
    // The font state is global, so it is put back at the end for the tests that follow.
    const MusicFontState saved = gMusicFontState;
    gMusicFontState.noteheadWidths[3] = 300;
    const int allowance = NoteheadWidth();
    struct Case
    {
        const char* name;
        int tick;
    };
    for (const Case c : {Case{"inside the measure", 256}, Case{"first chord", 0}})
    {
        SCOPED_TRACE(c.name);
        ClearVoices();
        // Both rows use the same column; segments left by the first row's stretch would otherwise
        // give the second row its room in advance.
        FreeNodeChain(&column->spacing, document);
        column->spacing = nullptr;
        column->width = 2816;
        column->leadingGap = 0;
        // Only the first row gets an earlier chord; without it the note at tick 0 is itself the
        // first chord.
        if (c.tick > 0)
            Note(0, 0, kQuarter, -2);
        NoteObject* note = Note(0, c.tick, kQuarter, -2);
        ASSERT_NE(nullptr, note);
        ScoreObject* line = document->CreateObject(ObjectType::Line);
        ASSERT_NE(nullptr, line);
        Attach(note, line);
        EXPECT_EQ(1, LayoutMeasureColumn(column, view.get(), 1));
        if (c.tick > 0)
            EXPECT_GE(Room(0, c.tick), allowance + kSpaceAfter + NoteheadWidth());
        else
            EXPECT_EQ(column->leadingGap, kBeat0 + allowance);
    }
    gMusicFontState = saved;
}

// With "Space Lyrics" a syllable wider than its room stretches the time up
// to the next chord with a lyric of the same line; without it, nothing.
TEST_F(NoteSpacingTest, LyricsGetTheirRoomOnlyWhenSpaced)
{
    constexpr int kSyllable = 2400;
    auto lyric = [&](NoteObject* note, int line)
    {
        auto* text = static_cast<TextBearingObject*>(document->CreateObject(ObjectType::Lyric));
        ASSERT_NE(nullptr, text);
        text->imageWidth = kSyllable;
        text->flags = static_cast<std::uint16_t>(text->flags | line << 8);
        Attach(note, text);
    };
    NoteObject* first = Note(0, 0, kQuarter, -2);
    NoteObject* between = Note(0, 512, kQuarter, -2);
    NoteObject* next = Note(0, 1024, kQuarter, -2);
    ASSERT_NE(nullptr, next);
    lyric(first, 0);
    // This syllable is on another line, so it must not end the room of the first one, which runs
    // on to tick 1024.
    lyric(between, 1);
    lyric(next, 0);
    // Half the syllable, 1200, plus half a note-head.
    const int right = kSyllable / 2 + NoteheadWidth() / 2;
    ASSERT_LT(Room(0, 1024), right);

    EXPECT_EQ(0, LayoutMeasureColumn(column, view.get(), 1)) << "Space Lyrics is off";
    EXPECT_LT(Room(0, 1024), right);

    document->settings.layoutFlags |= kFormatSpaceLyrics;
    EXPECT_EQ(1, LayoutMeasureColumn(column, view.get(), 0));
    EXPECT_LT(Room(0, 1024), right) << "the test pass changes nothing";
    EXPECT_EQ(1, LayoutMeasureColumn(column, view.get(), 1));
    EXPECT_GE(Room(0, 1024), right) << "up to the next syllable of the same line";
}
} // namespace
