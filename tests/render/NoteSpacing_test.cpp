#include "render/NoteSpacing.h"

#include "model/DocumentSettings.h"
#include "model/MeasureColumn.h"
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
        for (int g = kFirstAccidentalGlyph; g < kFirstAccidentalGlyph + 5; ++g)
            font->glyphs[g].halfWidth = kWideHalf;
        document->settings.fixedMetrics[DocumentSettings::Accident] = kSpaceAfter;
        document->settings.fixedMetrics[DocumentSettings::Beat0] = kBeat0;
        column = columns[1];
    }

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
    EXPECT_EQ(0, LayoutMeasureColumn(column, view.get(), 0)) << "room is there now";
}

TEST_F(NoteSpacingTest, FirstChordAccidentalWidensTheLeadingGap)
{
    NoteObject* note = Note(0, 0, kQuarter, 0);
    ASSERT_NE(nullptr, GiveAccidental(note, kSharp));
    column->leadingGap = 50;
    EXPECT_EQ(1, LayoutMeasureColumn(column, view.get(), 1));
    EXPECT_EQ(kBeat0 + kSpaceAfter, column->leadingGap);
}

TEST_F(NoteSpacingTest, ClefChangeBetweenNotesGetsItsRoom)
{
    Note(0, 0, kQuarter, -2);
    Note(0, 1024, kQuarter, -2);
    auto* clef = static_cast<TextBearingObject*>(document->CreateObject(ObjectType::Clef));
    ASSERT_NE(nullptr, clef);
    clef->glyph = 60;
    clef->anchor.tick = 512;
    font->glyphs[60].width = 900;
    document->settings.fixedMetrics[DocumentSettings::Key] = 30;
    document->settings.fixedMetrics[DocumentSettings::Clef] = 40;
    Cell()->attached = NewObjectList(document, Cell());
    ASSERT_NE(nullptr, Cell()->attached);
    InsertChainAfter(Cell()->attached, clef);

    EXPECT_EQ(1, LayoutMeasureColumn(column, view.get(), 1));
    EXPECT_GE(Room(0, 1024), 900 + 30 + 40);
}

TEST_F(NoteSpacingTest, LockedOrEmptyColumnsAreLeftAlone)
{
    Note(0, 0, kQuarter, -2);
    NoteObject* note = Note(0, 1024, kQuarter, 0);
    ASSERT_NE(nullptr, GiveAccidental(note, kSharp));
    column->lockByte = MeasureColumn::kLocked;
    EXPECT_EQ(0, LayoutMeasureColumn(column, view.get(), 1));
    column->lockByte = 0;
    EXPECT_EQ(0, LayoutMeasureColumn(columns[2], view.get(), 1)) << "no notes in measure 2";
}
} // namespace
