/*
 * Checks the time and width arithmetic of a measure column: its length in ticks, the gaps that
 * grace notes add, and the mapping from ticks to horizontal positions. The fixture picks the
 * column of measure 1, and Add puts notes into cells of that same measure, so they feed the
 * column's sums. Tests call a column method or a free function such as UpdateMeasureWidth and read
 * the result back. A width is length x rate / 4096, with spacing segments replacing the default
 * rate over their own ticks.
 */
#include "ModelFixture.h"
#include "VoiceBuilder.h"

#include "model/ColumnSpacing.h"
#include "model/MeasureColumn.h"
#include "render/MeasureSpacing.h"
#include "shell/UserInterfaceServices.h"
#include "view/ObjectKindSetup.h"

#include <string>

#include <vector>

namespace
{

class ColumnTest : public ModelFixture
{
  protected:
    void SetUp() override
    {
        ModelFixture::SetUp();
        NumberColumns(columns, kMeasures);
        column = columns[1];
    }

    NoteObject* Add(int staff, const NoteSpec& spec, int voice = 0)
    {
        NoteObject* note = AppendNote(document, MeasureOf(staff, 1), voice, spec);
        EXPECT_NE(note, nullptr);
        return note;
    }

    MeasureColumn* column = nullptr;
};

TEST_F(ColumnTest, NewColumnIsADefaultMeasure)
{
    MeasureColumn fresh(document);
    EXPECT_EQ(fresh.typeId, ObjectType::MeasureColumn);
    EXPECT_EQ(fresh.length, 4096);
    EXPECT_EQ(fresh.playingLength, 4096);
    EXPECT_EQ(fresh.defaultRate, 2816);
    EXPECT_EQ(fresh.width, 2816);
    EXPECT_EQ(fresh.spacing, nullptr);
    EXPECT_EQ(fresh.timeGaps, nullptr);
}

TEST_F(ColumnTest, AllocClearsRepeatAnalysis)
{
    document->repeatsAnalysed = 1;
    MeasureColumn* made = AllocMeasureColumn(document);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(document->repeatsAnalysed, 0);
    EXPECT_TRUE(pool->Owns(made));
}

TEST_F(ColumnTest, SetLengthFitsNotesAndTimeSignature)
{
    struct Case
    {
        const char* name;
        int noteEnd; // 0: no note
        int requested;
        int playing;
        int length;
        int playingLength;
    };
    // Lengths round up to a multiple of 32, so 1000 becomes 32 x 32 = 1024. In the fourth row the
    // note starts at 3072 - 1024 = 2048 and ends at 3072, which lifts the length above the request
    // but not the playing length. A playing length of 100 is below 128 and gives way to the
    // signature.
    const Case cases[] = {
        {"empty measure keeps 0", 0, 0, 0, 0, 4096},
        {"1 to 127 becomes the signature", 0, 100, 0, 4096, 4096},
        {"rounded up to 32", 0, 1000, 1000, 1024, 1024},
        {"note end wins over a shorter request", 3072, 2048, 2048, 3072, 2048},
        {"short playing length falls back to signature", 0, 2048, 100, 2048, 4096},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Runs the whole setup again and fetches column anew, so that the note of the fourth row
        // does not hold the fifth at 3072.
        SetUp();
        if (c.noteEnd)
            Add(1, {static_cast<std::uint16_t>(c.noteEnd - 1024), kQuarter});
        column->playingLength = 4096;
        EXPECT_EQ(column->SetLength(c.requested, c.playing), c.length);
        EXPECT_EQ(column->length, c.length);
        EXPECT_EQ(column->playingLength, c.playingLength);
    }
}

TEST_F(ColumnTest, SetLengthUsesStaffOnesTimeSignature)
{
    // Three beats of 1 << 10 ticks make 3072. The request of 64 lies below 128, so SetLength
    // answers with the signature.
    MeasureOf(1, 1)->beats = 3;
    MeasureOf(1, 1)->beatShift = 10;
    EXPECT_EQ(column->TimeSignatureLength(), 3072);
    EXPECT_EQ(column->SetLength(64, 0), 3072);
}

TEST_F(ColumnTest, FitLengthFloors)
{
    struct Case
    {
        const char* name;
        int length;
        int requested;
        int expected;
    };
    // The floor depends on the length the column already has. At 4096, equal to the signature, a
    // request of 1000 gives 4096; at 2048 the signature no longer holds it up and a request of 10
    // gives 128. Above the floor, 4100 rounds up to 129 x 32 = 4128.
    const Case cases[] = {
        {"measure as long as its signature never falls below it", 4096, 1000, 4096},
        {"measure already shorter keeps at least 128", 2048, 10, 128},
        {"longer request is taken rounded", 4096, 4100, 4128},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        column->length = static_cast<std::uint16_t>(c.length);
        column->playingLength = 0;
        EXPECT_EQ(column->FitLength(c.requested), c.expected);
        EXPECT_EQ(column->length, c.expected);
    }
}

TEST_F(ColumnTest, FitLengthWithoutCellChangesNothing)
{
    // Staff 1's cell supplies the time signature; without it FitLength ignores the request and
    // returns the present length.
    document->StaffAt(1)->staffMeasures[1] = nullptr;
    column->length = 2048;
    EXPECT_EQ(column->FitLength(4096), 2048);
    EXPECT_EQ(column->length, 2048);
}

TEST_F(ColumnTest, SettersMarkLayoutStaleOnlyOnChange)
{
    view->systemsStale = 0;
    EXPECT_EQ(column->SetWidth(column->width), column->width);
    EXPECT_EQ(view->systemsStale, 0);
    column->SetWidth(3000);
    EXPECT_EQ(column->width, 3000);
    EXPECT_EQ(view->systemsStale, 1);
    view->systemsStale = 0;
    column->SetSpacingRate(4096);
    EXPECT_EQ(view->systemsStale, 1);
}

TEST_F(ColumnTest, GraceNoteBeforeFirstQuarter)
{
    NoteObject* grace = Add(1, {0, kEighth, true});
    std::vector<NoteObject*> quarters;
    // The quarters go in one tick late, at 1, 1025, 2049 and 3073. The rebuild works the ticks out
    // afresh from the note lengths: the grace note takes 0 to 128 and the quarters follow at 128 +
    // i x 1024.
    for (int i = 0; i < 4; ++i)
        quarters.push_back(Add(1, {static_cast<std::uint16_t>(i * 1024 + 1), kQuarter}));
    column->RebuildTimeGaps();

    EXPECT_EQ(grace->tick, 0);
    const int expected[] = {128, 1152, 2176, 3200};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(quarters[i]->tick, expected[i]) << i;
    ASSERT_NE(column->timeGaps, nullptr);
    EXPECT_EQ(column->timeGaps->graceChords, 1);
    EXPECT_EQ(column->timeGaps->tick, 0);
    EXPECT_EQ(column->timeGaps->length, 128);
    EXPECT_EQ(column->timeGaps->next, nullptr);
    // The gap lengthens the column to 4096 + 128 = 4224, while the playing length leaves it out.
    // PlayingTickOf takes the gap off, so 1152 becomes 1024.
    EXPECT_EQ(column->length, 4224);
    EXPECT_EQ(column->PlayingLength(), 4096);
    EXPECT_EQ(column->PlayingTickOf(128), 0);
    EXPECT_EQ(column->PlayingTickOf(1152), 1024);
    EXPECT_EQ(column->TotalGapLength(), 128);
}

TEST_F(ColumnTest, TwoStavesShareTheLargestGraceRun)
{
    // Both staves get one common gap, sized by the longer run: 2 grace chords x 128 = 256. The
    // shorter run is set against the main note, so the single grace note of staff 1 stands at 256
    // - 128 = 128.
    NoteObject* single = Add(1, {0, kEighth, true});
    NoteObject* main1 = Add(1, {1, kWhole});
    NoteObject* first = Add(2, {0, kEighth, true});
    NoteObject* second = Add(2, {128, kEighth, true});
    NoteObject* main2 = Add(2, {300, kWhole});
    column->RebuildTimeGaps();

    ASSERT_NE(column->timeGaps, nullptr);
    EXPECT_EQ(column->timeGaps->graceChords, 2);
    EXPECT_EQ(column->timeGaps->tick, 0);
    EXPECT_EQ(column->timeGaps->length, 256);
    EXPECT_EQ(column->timeGaps->next, nullptr);
    EXPECT_EQ(main1->tick, 256);
    EXPECT_EQ(main2->tick, 256);
    EXPECT_EQ(single->tick, 128);
    EXPECT_EQ(first->tick, 0);
    EXPECT_EQ(second->tick, 128);
    EXPECT_EQ(column->length, 4096 + 256);
}

TEST_F(ColumnTest, TripletPositionsAreNotRounded)
{
    // The ticks given here, 0, 300 and 600, are replaced by ones worked out from the lengths. The
    // group ends at 3 x 341 = 1023, and the quarter after it moves up to 1024.
    std::vector<NoteObject*> notes;
    for (int i = 0; i < 3; ++i)
    {
        NoteObject* n = Add(1, {static_cast<std::uint16_t>(i * 300), kEighth});
        n->tupletKind = 2;
        n->tupletActual = 3;
        n->tupletNormal = 2;
        notes.push_back(n);
    }
    NoteObject* after = Add(1, {2000, kQuarter});
    column->RebuildTimeGaps();

    // 512 x 2 / 3 = 341 each; inside the group the positions stay exact.
    EXPECT_EQ(notes[0]->tick, 0);
    EXPECT_EQ(notes[1]->tick, 341);
    EXPECT_EQ(notes[2]->tick, 682);
    // The next group (here a plain note) starts on the 32-tick grid again.
    EXPECT_EQ(after->tick, 1024);
    EXPECT_EQ(column->timeGaps, nullptr);
}

TEST_F(ColumnTest, RebuildStopsAtAStaffWithoutCell)
{
    Add(1, {0, kEighth, true});
    NoteObject* main = Add(1, {1, kQuarter});
    // Staff 1 is handled before the missing cell of staff 2 stops the rebuild, so its quarter has
    // moved, but the column does not grow to 4224.
    document->StaffAt(2)->staffMeasures[1] = nullptr;
    column->RebuildTimeGaps();
    EXPECT_EQ(main->tick, 128);
    EXPECT_EQ(column->length, 4096);
}

TEST_F(ColumnTest, DeleteListsFreesBothLists)
{
    Add(1, {0, kEighth, true});
    Add(1, {1, kQuarter});
    column->RebuildTimeGaps();
    column->spacing = AllocSpacingSegment(document);
    ASSERT_NE(column->spacing, nullptr);
    // Set after the rebuild and the allocation, so that the 0 below is the work of DeleteLists.
    document->repeatsAnalysed = 1;
    column->DeleteLists();
    EXPECT_EQ(column->timeGaps, nullptr);
    EXPECT_EQ(column->spacing, nullptr);
    EXPECT_EQ(document->repeatsAnalysed, 0);
}

TEST_F(ColumnTest, ZeroLengthColumnIsSafe)
{
    column->length = 0;
    column->playingLength = 0;
    EXPECT_EQ(column->TickToX(0), 0);
    EXPECT_EQ(column->TickToX(17), 0);
    EXPECT_EQ(column->PlayingLength(), 0);
    UpdateMeasureWidth(column);
    EXPECT_EQ(column->width, 0);
    EXPECT_EQ(BeatToX(column, 5), 0);
}

TEST_F(ColumnTest, SpacingSegmentsSetTheWidth)
{
    // After its first value a segment holds start tick, length, rate and next. The first two touch
    // at 1024 and share rate 4096, so they become one of 2048 ticks; the third adds nothing to the
    // default. The width is 2048 + 1408 = 3456.
    SpacingSegment* a = AllocSpacingSegment(document);
    SpacingSegment* b = AllocSpacingSegment(document);
    SpacingSegment* c = AllocSpacingSegment(document);
    ASSERT_TRUE(a && b && c);
    *a = SpacingSegment{0, 0, 1024, 4096, b};
    *b = SpacingSegment{0, 1024, 1024, 4096, c};       // merges with a
    *c = SpacingSegment{0, 3072, 1024, 2816, nullptr}; // default rate: dropped
    column->spacing = a;
    UpdateMeasureWidth(column);
    ASSERT_NE(column->spacing, nullptr);
    EXPECT_EQ(column->spacing->length, 2048);
    EXPECT_EQ(column->spacing->next, nullptr);
    EXPECT_EQ(column->width, 2048 + 2048 * 2816 / 4096);
    // Inside the segment at 1.0, past it at the default rate.
    EXPECT_EQ(BeatToX(column, 1000), 1000);
    EXPECT_EQ(BeatToX(column, 3000), 2048 + 952 * 2816 / 4096);
    for (int tick : {0, 16, 1008, 2048, 3000, 3001, 4090, 4095, 4096})
    {
        SCOPED_TRACE(tick);
        const int x = column->TickToX(tick);
        // TickToX must agree with BeatToX on multiples of 16 and from 4095 on. At 3000, 3001 and
        // 4090 it may differ, but has to stay within the positions of this tick and the next.
        if (tick % 16 == 0 || tick >= 4095)
            EXPECT_EQ(x, BeatToX(column, tick));
        else
        {
            EXPECT_GE(x, BeatToX(column, tick));
            EXPECT_LE(x, BeatToX(column, tick + 1));
        }
    }
    // A tick equal to the length gives 0 rather than the width; the loop asked the same of
    // BeatToX.
    EXPECT_EQ(column->TickToX(4096), 0);
}

TEST_F(ColumnTest, OverlappingSegmentsAreDropped)
{
    SpacingSegment* a = AllocSpacingSegment(document);
    SpacingSegment* b = AllocSpacingSegment(document);
    ASSERT_TRUE(a && b);
    *a = SpacingSegment{0, 0, 2048, 4096, b};
    *b = SpacingSegment{0, 1024, 1024, 8192, nullptr};
    // The second segment starts at 1024, inside the first, which runs to 2048. The whole list
    // goes, not just the later segment.
    column->spacing = a;
    UpdateMeasureWidth(column);
    EXPECT_EQ(column->spacing, nullptr);
    EXPECT_EQ(column->width, 4096 * 2816 / 4096);
}

// The model settles a width through the hooks that come with the object
// kinds: every program that makes objects gets layout's merging.
TEST_F(ColumnTest, TheModelSettlesWidthsThroughTheHooksRegisteredWithTheKinds)
{
    RegisterObjectKinds();
    SpacingSegment* a = AllocSpacingSegment(document);
    SpacingSegment* b = AllocSpacingSegment(document);
    ASSERT_TRUE(a && b);
    *a = SpacingSegment{0, 0, 1024, 4096, b};
    *b = SpacingSegment{0, 1024, 1024, 4096, nullptr};
    column->spacing = a;
    const std::uint16_t before = column->width;
    ColumnSpacingHooks* registered = SetColumnSpacingHooks(nullptr);
    ASSERT_NE(registered, nullptr);
    EXPECT_EQ(ColumnSpacingCalls().UpdateMeasureWidth(column), before);
    EXPECT_EQ(column->spacing->next, b) << "the defaults leave the spacing alone";
    // The same call now merges the two segments, giving 2048 + 1408 = 3456. The hooks belong to no
    // single document, so later tests need them back as well.
    SetColumnSpacingHooks(registered);
    EXPECT_EQ(ColumnSpacingCalls().UpdateMeasureWidth(column), 2048 + 2048 * 2816 / 4096);
    ASSERT_NE(column->spacing, nullptr);
    EXPECT_EQ(column->spacing->length, 2048);
    EXPECT_EQ(column->spacing->next, nullptr);
}

// Lengths and rates come from the file as 16-bit values: their product does
// not fit an int, and the width keeps the low 16 bits of the sum, as the file
// format stores it.
TEST_F(ColumnTest, LargestLengthsAndRatesDoNotOverflow)
{
    // 33828 x 65504 is 2215869312, above the largest 32-bit int. Divided by 4096 it gives 540983,
    // of which the low 16 bits are 16695.
    column->length = 33828;
    column->defaultRate = 65504;
    UpdateMeasureWidth(column);
    const std::int64_t whole = std::int64_t{33828} * 65504 / 4096;
    EXPECT_EQ(column->width, static_cast<std::uint16_t>(whole));
    SpacingSegment* a = AllocSpacingSegment(document);
    ASSERT_NE(a, nullptr);
    *a = SpacingSegment{0, 100, 30000, 65535, nullptr};
    column->spacing = a;
    // The segment was attached by plain assignment, so positions remembered from the default rate
    // have to go first.
    ClearBeatToXCache();
    // Each part is divided on its own: 1599 for the 100 ticks before the segment and 463992 for
    // 29000 inside it. The sum 465591 leaves 6839 in 16 bits.
    const std::int64_t at = std::int64_t{100} * 65504 / 4096 + std::int64_t{29000} * 65535 / 4096;
    EXPECT_EQ(BeatToX(column, 29100), static_cast<std::uint16_t>(at));
    UpdateMeasureWidth(column);
    // The 3828 ticks outside the segment are taken together, whether before or after it, and give
    // 61218. The segment's 479992 is cut to 21240 before the sum, and 82458 is cut again to 16922.
    const std::int64_t width = std::int64_t{3828} * 65504 / 4096 +
                               static_cast<std::uint16_t>(std::int64_t{30000} * 65535 / 4096);
    EXPECT_EQ(column->width, static_cast<std::uint16_t>(width));
}

TEST_F(ColumnTest, EnsureRoomInVoice)
{
    StaffMeasure* cell = MeasureOf(1, 1);
    Add(1, {0, kHalf});
    SetStatusText(1, "");
    EXPECT_EQ(EnsureRoomInVoice(cell, view.get(), 2048, 0), 1);
    EXPECT_EQ(column->length, 4096);
    EXPECT_STREQ(LastStatusText(1), "");

    // The voice ends at 2048, and 2048 + 3072 = 5120 exceeds the column, so both lengths grow and
    // the status text names the new one.
    EXPECT_EQ(EnsureRoomInVoice(cell, view.get(), 3072, 0), 1);
    EXPECT_EQ(column->length, 5120);
    EXPECT_EQ(column->playingLength, 5120);
    EXPECT_NE(std::string(LastStatusText(1)).find("5120"), std::string::npos);
}

TEST_F(ColumnTest, RoomLeftInVoice)
{
    StaffMeasure* cell = MeasureOf(1, 1);
    EXPECT_EQ(RoomLeftInVoice(cell, 0), 4096);
    Add(1, {0, kHalf, false, false, 0, 1});
    EXPECT_EQ(RoomLeftInVoice(cell, 0), 1024);
    EXPECT_EQ(RoomLeftInVoice(cell, 4), 0);
    EXPECT_EQ(VoiceEndTick(cell, 0), 3072);
}

TEST_F(ColumnTest, ResetToDefaultTime)
{
    column->length = 1000;
    column->barlineByte = 0x55;
    column->repeatNumbers[2] = 3;
    column->playingLength = 777;
    // The playing length is left alone, so a caller that wants it in step with the reset length
    // has to set it too.
    column->ResetToDefaultTime();
    EXPECT_EQ(column->length, 4096);
    EXPECT_EQ(column->width, 2816);
    EXPECT_EQ(column->defaultRate, 2816);
    EXPECT_EQ(column->barlineByte, 0);
    EXPECT_EQ(column->repeatNumbers[2], 0);
    EXPECT_EQ(column->playingLength, 777);
}

TEST_F(ColumnTest, ResetAttributesKeepsPlaceAndSize)
{
    column->width = 5000;
    column->extraMeasures = 2;
    column->lockByte = 0x80;
    column->defaultRate = 1000;
    // The width of 5000 survives and no longer matches the reset length and rate, which would give
    // 2816, until it is worked out again.
    column->ResetAttributes();
    EXPECT_EQ(column->index, 1);
    EXPECT_EQ(column->width, 5000);
    EXPECT_EQ(column->extraMeasures, 2);
    EXPECT_EQ(column->lockByte, 0);
    EXPECT_EQ(column->defaultRate, 2816);
    EXPECT_EQ(column->length, 4096);
}

} // namespace
