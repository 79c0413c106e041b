/*
 * Follows ledger lines from the choice of sides to the finished pixels. ChordLedgerSides tells on
 * which sides of the staff a chord needs them; DrawAllChordLedgerLines and AddPendingLedgerLine
 * queue them as records in one shared list; DrawPendingLedgerLines moves neighbours apart, draws
 * the lines and empties the list. The list outlives the call that fills it, so a test that does
 * not draw has to clear it. Positions count half spaces downward, and a five-line staff runs from
 * -8 at the top to 0 at the bottom.
 */
#include "notes/LedgerLines.h"
#include "tests/notes/NoteDrawingFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace
{

class LedgerLinesTest : public NoteDrawingFixture
{
  protected:
    // The y values of every pending record, in list order.
    std::vector<int> PendingYs()
    {
        std::vector<int> ys;
        for (const PendingLedgerLine* r = PendingLedgerLines(); r; r = r->next)
            for (int i = 0; i < r->count; ++i)
                ys.push_back(r->y[i]);
        return ys;
    }
    // Counts records rather than lines, since one record can hold several lines at the same x.
    int Records()
    {
        int n = 0;
        for (const PendingLedgerLine* r = PendingLedgerLines(); r; r = r->next)
            ++n;
        return n;
    }
};

TEST_F(LedgerLinesTest, SidesOfTheStaffByLineCount)
{
    struct Case
    {
        int lines;
        std::initializer_list<int> positions;
        int sides;
    };
    // The result is a set of bits: 1 for above, 2 for below, 3 for both. A side counts once a head
    // lies two positions past its outer line. With a single line at -4, heads at -5 and -3 need
    // nothing, while -6 and -2 give 3.
    const Case cases[] = {
        {5, {-9, -8, 0, 1}, 0}, // on and next to the outer lines
        {5, {-10}, 1},          {5, {2}, 2}, {5, {-10, -4, 2}, 3},
        {0, {-10}, 1},                                         // no line count counts as five
        {3, {-7, -1}, 0},                                      // top line -6, bottom -2
        {3, {-8}, 1},           {3, {0}, 2}, {1, {-5, -3}, 0}, // one line at -4
        {1, {-6, -2}, 3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << c.lines << " lines, first position " << *c.positions.begin());
        // Removes the chord of the case before, so that its heads do not count.
        Cell(1, 1)->DeleteVoices(view);
        NoteObject* chord = Chord(1, 0, 10, c.positions);
        ASSERT_NE(nullptr, chord);
        EXPECT_EQ(c.sides, ChordLedgerSides(chord, c.lines));
    }
}

TEST_F(LedgerLinesTest, SidesOfOneStaffCountOnlyTheHeadsDrawnOnIt)
{
    // A head above the staff crossed to the staff below, a plain head below.
    NoteObject* chord = Chord(1, 0, 10, {-10, 2});
    ASSERT_NE(nullptr, chord);
    // The object returned for the chord is its head at -10, so that is the one marked as crossed.
    auto* crossed = static_cast<NoteObject*>(chord);
    crossed->crossStaff = 1;
    crossed->crossToAbove = 0;
    struct Case
    {
        int crossStaff;
        int toStaffAbove;
        int sides;
    };
    // A crossStaff of -1 counts both heads, 1 + 2 = 3. With 0 the head that stays counts, which
    // lies below and gives 2. With 1 the crossed head counts if the direction agrees: 1 for the
    // staff below, 0 for the one above.
    for (const Case& c : {Case{-1, 0, 3}, Case{0, 0, 2}, Case{1, 0, 1}, Case{1, 1, 0}})
    {
        // Folds both values into one number for the trace, such as 11 for a head crossed to the
        // staff above.
        SCOPED_TRACE(c.crossStaff * 10 + c.toStaffAbove);
        EXPECT_EQ(c.sides, ChordLedgerSides(chord, 5, c.crossStaff, c.toStaffAbove));
    }
}

TEST_F(LedgerLinesTest, ChordsQueueOneLinePerLedgerPositionCentredOnTheHead)
{
    struct Case
    {
        std::initializer_list<int> positions;
        std::vector<int> linePositions;
    };
    // Lines stand on even positions, starting at -10 above and 2 below, and go on until they reach
    // the head. A head at -11 needs the line at -10, while one at -12 needs -10 and -12. In the
    // last chord the heads at -13 and -11 both need -10, which is queued once.
    const Case cases[] = {
        {{-4}, {}}, {{-9}, {}}, {{-11}, {-10}}, {{-12}, {-10, -12}},
        {{1}, {}},  {{3}, {2}}, {{4}, {2, 4}},  {{-13, -11, 5}, {-10, -12, 2, 4}},
    };
    const NoteDrawingMetrics m = NoteMetrics(view, nullptr);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "first position " << *c.positions.begin());
        Cell(1, 1)->DeleteVoices(view);
        NoteObject* chord = Chord(1, 0, 10, c.positions);
        ASSERT_NE(nullptr, chord);
        LayOut(chord, 1, 2);
        const int x = TickX(1, 0);
        DrawAllChordLedgerLines(view, chord, x);
        std::vector<int> expected;
        for (int p : c.linePositions)
            expected.push_back(PositionY(p));
        std::vector<int> queued = PendingYs();
        // Both lists are sorted because the order of the lines within a record does not matter
        // here.
        std::sort(expected.begin(), expected.end());
        std::sort(queued.begin(), queued.end());
        EXPECT_EQ(expected, queued);
        if (!expected.empty())
        {
            ASSERT_EQ(1, Records());
            const PendingLedgerLine* r = PendingLedgerLines();
            // Longer than the head, with as much on each side.
            EXPECT_GT(r->width, m.blackHead);
            // The head starts at x, so x - r->x is the part sticking out on the left; the whole
            // extra width has to be twice that.
            EXPECT_EQ(r->width - m.blackHead, 2 * (x - r->x));
        }
        // Nothing draws the queue in this test, so it is emptied by hand before the next case
        // counts its records.
        ClearPendingLedgerLines();
    }
}

TEST_F(LedgerLinesTest, RecordsStaySortedByStaffMeasureAndXAndKeepEachLineOnce)
{
    Stand(2);
    EXPECT_EQ(1, AddPendingLedgerLine(view, 900, 100, 200, 0, 0));
    Stand(1);
    EXPECT_EQ(1, AddPendingLedgerLine(view, 500, 100, 200, 0, 0));
    EXPECT_EQ(1, AddPendingLedgerLine(view, 300, 100, 200, 0, 0));
    EXPECT_EQ(1, AddPendingLedgerLine(view, 500, 164, 200, 0, 0));
    // Repeats the first line at 500. The call still answers 1, but nothing is added, so that
    // record ends with two lines, at 100 and 164.
    EXPECT_EQ(1, AddPendingLedgerLine(view, 500, 100, 200, 0, 0));
    std::vector<std::pair<StaffMeasure*, int>> order;
    for (const PendingLedgerLine* r = PendingLedgerLines(); r; r = r->next)
        order.emplace_back(r->staffMeasure, r->x);
    // Within measure 1 the record at 300 stands before the one at 500, although it was queued
    // later.
    const std::vector<std::pair<StaffMeasure*, int>> expected = {
        {Cell(1, 2), 900}, {Cell(1, 1), 300}, {Cell(1, 1), 500}};
    EXPECT_EQ(expected, order);
    EXPECT_EQ(2, PendingLedgerLines()->next->next->count);

    // A record holds sixteen lines; the seventeenth is refused.
    for (int i = 2; i < kLedgerLinesPerRecord; ++i)
        EXPECT_EQ(1, AddPendingLedgerLine(view, 500, 1000 + i, 200, 0, 0));
    // The record already held two lines, and the loop added 14 more with y from 1002 to 1015, so
    // it is full at 16.
    EXPECT_EQ(0, AddPendingLedgerLine(view, 500, 5000, 200, 0, 0));

    DrawPendingLedgerLines(view);
    EXPECT_EQ(nullptr, PendingLedgerLines());
}

TEST_F(LedgerLinesTest, PendingLinesAreDrawnOnceAtTheirYsAndGreyedWhenAsked)
{
    const int y = PositionY(-10);
    AddPendingLedgerLine(view, 1000, y, 240, 1000, 0);
    AddPendingLedgerLine(view, 2000, y, 240, 2000, 1);
    DrawPendingLedgerLines(view);
    const win::test::Image image = Pixels();
    const win::POINT black = Device(1000 + 120, y);
    const win::POINT grey = Device(2000 + 120, y);
    ASSERT_LT(black.y, image.height);
    EXPECT_EQ(0u, image.At(black.x, black.y) & 0xFF);
    // One colour channel is enough: 0 is black and 255 is white, so grey has to lie strictly
    // between.
    const int greyLevel = image.At(grey.x, grey.y) & 0xFF;
    EXPECT_GT(greyLevel, 0);
    EXPECT_LT(greyLevel, 255);
    // Nothing above or below the line.
    EXPECT_EQ(0, InkIn(image, black.x - 20, black.y - 12, black.x + 20, black.y - 4));
    EXPECT_EQ(0, InkIn(image, black.x - 20, black.y + 4, black.x + 20, black.y + 12));
    // The list is drawn once: a second call draws nothing more.
    Clear();
    DrawPendingLedgerLines(view);
    EXPECT_EQ(0, InkIn(Pixels(), 0, 0, kWidth, kHeight));
}

TEST_F(LedgerLinesTest, NeighbouringLinesAreShortenedUntilTheyStandApart)
{
    // Two heads a second apart above the staff in neighbouring columns.
    const int ledger = LedgerLineWidth(view);
    const int y = PositionY(-10);
    const NoteDrawingMetrics m = NoteMetrics(view, nullptr);
    NoteObject* a = Chord(1, 0, 10, {-11});
    NoteObject* b = Chord(1, 0, 10, {-10}, 1);
    LayOut(a, 1, 2);
    LayOut(b, 1, 2);
    const int ax = TickX(1, 0);
    // Leaves 8 units between the heads, too little for the parts of both ledger lines that stick
    // out.
    const int bx = ax + m.blackHead + 8;
    DrawAllChordLedgerLines(view, a, ax);
    DrawAllChordLedgerLines(view, b, bx);
    ASSERT_EQ(2, Records());
    const PendingLedgerLine* first = PendingLedgerLines();
    const PendingLedgerLine* second = first->next;
    ASSERT_LT(second->x, first->x + first->width) << "the lines overlap before drawing";
    // The centres are worked out before drawing, because drawing empties the list these records
    // belong to.
    const int firstCentre = first->x + first->width / 2;
    const int secondCentre = second->x + second->width / 2;
    DrawPendingLedgerLines(view);

    // Two runs of ink on the line's row, at least 2.5 ledger widths apart
    // and still centred on their heads.
    const win::test::Image image = Pixels();
    const win::POINT row = Device(0, y);
    const auto runs = RunsInRow(image, row.y);
    ASSERT_EQ(2u, runs.size());
    // Both ends of a run are inked pixels, hence the - 1: a run ending at 20 and the next starting
    // at 24 leave 3 blank pixels.
    const int gapUnits = (runs[1].first - runs[0].second - 1) * kUnitsPerPixel;
    // One pixel is allowed for the rounding of the line ends.
    EXPECT_GE(gapUnits + kUnitsPerPixel, ledger * 5 / 2);
    const int centre0 = (runs[0].first + runs[0].second) / 2;
    const int centre1 = (runs[1].first + runs[1].second) / 2;
    // A centre that stays put means the line lost the same length at both ends; two pixels are
    // allowed for rounding.
    EXPECT_LE(std::abs(centre0 - Device(firstCentre, y).x), 2);
    EXPECT_LE(std::abs(centre1 - Device(secondCentre, y).x), 2);
}

} // namespace
