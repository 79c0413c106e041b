#include "tests/render/StaffRowFixture.h"

#include "render/HorizontalLayout.h"
#include "signs/KeySignatureDrawing.h"
#include "signs/TimeSignature.h"

namespace
{

// A staff row painted as a page paints it: the clef the row painter draws
// at the start of a system must leave blank columns before the system's
// barline ends and before the key or time signature the layout placed
// after it.
class RowStartSigns : public StaffRowFixture
{
  protected:
    // Columns of a pixel range that hold ink anywhere in the staff's band.
    std::vector<bool> InkedColumns(const win::test::Image& image, int staff)
    {
        std::vector<bool> inked(image.width, false);
        const int top = Px(StaffY(staff) - 1200);
        const int bottom = Px(StaffY(staff) + 600);
        for (int x = 0; x < image.width; ++x)
            for (int y = std::max(top, 0); y < std::min(bottom, image.height); ++y)
                if (Dark(image.At(x, y)))
                {
                    inked[x] = true;
                    break;
                }
        return inked;
    }

    int FirstInk(const std::vector<bool>& inked, int from)
    {
        for (int x = std::max(from, 0); x < static_cast<int>(inked.size()); ++x)
            if (inked[x])
                return x;
        return -1;
    }
};

TEST_F(RowStartSigns, ClefStandsBetweenTheBarlineAndTheNextSign)
{
    struct Case
    {
        int clef;
        int key;
    };
    const Case cases[] = {{0, 7}, {3, 7}, {2, 7}, {0, 10}, {3, 3}, {13, 7}};
    for (int s = 1; s <= kStaves; ++s)
        SetLines(s, 0);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "clef " << c.clef << " key " << c.key);
        for (int s = 1; s <= kStaves; ++s)
            for (int m = 0; m <= kMeasures + 1; ++m)
                Cell(s, m)->clefKey = static_cast<std::uint16_t>(
                    (Cell(s, m)->clefKey & ~(StaffMeasure::kClefMask | StaffMeasure::kKeyMask)) |
                    c.clef | c.key << StaffMeasure::kKeyShift);
        for (int slot = 1; slot <= kMeasures; ++slot)
        {
            MeasureXRecord& record = view->measureX[slot];
            ComputeMeasureHeader(system, view, slot, &record, slot > 1);
            record.startX = (slot - 1) * kSlotWidth;
        }

        Clear();
        const bool withKey = c.key != 7;
        if (withKey)
            DrawKeySignature(view, system, 1, 1, c.key, 0);
        else
            DrawTimeSignature(Cell(1, 1), view, system);
        const int next = FirstInk(InkedColumns(Pixels(), 1), 0);
        ASSERT_GT(next, 0) << "the sign after the clef drew";

        Clear();
        PaintStaffRow(system, view, &document->firstPage, 1, 1, kMeasures);
        const std::vector<bool> row = InkedColumns(Pixels(), 1);
        const int barline = FirstInk(row, 0);
        ASSERT_EQ(barline, Px(kSystemX)) << "the system's barline";
        int barlineEnd = barline;
        while (row[barlineEnd + 1])
            ++barlineEnd;
        const int clefStart = FirstInk(row, barlineEnd + 1);
        ASSERT_GT(clefStart, barlineEnd + 1) << "blank columns after the barline";
        ASSERT_LT(clefStart, next) << "a clef stands before the next sign";
        // A clef may have blank columns of its own (the bass clef's dots).
        int clefEnd = next - 1;
        while (clefEnd > clefStart && !row[clefEnd])
            --clefEnd;
        EXPECT_LT(clefEnd, next - 1) << "blank columns between the clef and the next sign";
    }
}

} // namespace
