/*
 * Paints the first page of scores built in memory and compares each picture with a stored one. The
 * helpers write key, time, clef and staff grouping straight into the document's cells and staves,
 * so they must run after MakePaintedScore and before Render. Staves and measures count from 1.
 */
#include "PaintedScoreFixture.h"

#include "model/MeasureColumn.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "render/BarlineDrawing.h"
#include "view/ViewLocation.h"

#include <gtest/gtest.h>

namespace
{

class PageImageGoldenTest : public PaintedScoreFixture
{
  protected:
    // Both stored pictures are made at this zoom; another value changes the picture's size and so
    // needs new ones.
    static constexpr int kZoom = 4;
    static constexpr int kBass = 3;
    static constexpr int kTwoSharps = 9;
    static constexpr int kThreeFlats = 4;

    // From the measure on, every staff's cells read the key and time.
    void SetKeyFrom(int measure, int key)
    {
        // The key sits in bits 4 to 7 of clefKey and the clef in bits 0 to 3; the mask keeps the
        // rest. With key 9, 0x0003 becomes 0x0093. A key above 15 would spill into the high byte.
        for (int s = 1; s <= document->staffCount; ++s)
            for (int m = measure; m <= document->measureCount; ++m)
            {
                StaffMeasure* cell = document->StaffAt(s)->MeasureAt(m);
                cell->clefKey = static_cast<std::uint16_t>((cell->clefKey & ~0xF0) | (key << 4));
            }
    }

    void SetTimeFrom(int measure, int beats, int shift)
    {
        for (int s = 1; s <= document->staffCount; ++s)
            for (int m = measure; m <= document->measureCount; ++m)
            {
                StaffMeasure* cell = document->StaffAt(s)->MeasureAt(m);
                cell->beats = static_cast<std::uint8_t>(beats);
                cell->beatShift = static_cast<std::uint8_t>(shift);
            }
    }

    void SetClef(int staff, int clef)
    {
        for (int m = 1; m <= document->measureCount; ++m)
        {
            StaffMeasure* cell = document->StaffAt(staff)->MeasureAt(m);
            cell->clefKey = static_cast<std::uint16_t>((cell->clefKey & ~0x0F) | clef);
        }
    }

    // Joins the staves first..last with their barlines and a bracket or brace.
    void Group(int first, int last, std::uint16_t topBit, std::uint16_t bottomBit)
    {
        // The outer staves get one link bit and inner ones both: for 1 to 2, staff 1 takes 0x4000
        // and topBit, staff 2 takes 0x2000 and bottomBit. Bits are added, not cleared.
        for (int s = first; s <= last; ++s)
        {
            Staff* staff = document->StaffAt(s);
            if (s < last)
                staff->settingsA |= 0x4000;
            if (s > first)
                staff->settingsA |= 0x2000;
            staff->settingsB |=
                static_cast<std::uint16_t>((s < last ? topBit : 0) | (s > first ? bottomBit : 0));
        }
    }
};

TEST_F(PageImageGoldenTest, AnEmptyTwoStaffScoresFirstPage)
{
    MakePaintedScore(2, 12);
    MatchGolden(Render(1, kZoom), "empty_two_staves.png");
}

TEST_F(PageImageGoldenTest, SignsGroupsRepeatsAndMeasureNumbers)
{
    MakePaintedScore(4, 12);
    SetClef(4, kBass);
    // Each call runs to the last measure, so calls go in rising order of measure: the second key
    // replaces the first from measure 3 on. The clef set before survives both.
    SetKeyFrom(1, kTwoSharps);
    SetKeyFrom(3, kThreeFlats);
    SetTimeFrom(1, 4, 10);
    SetTimeFrom(6, 3, 10);
    SetTimeFrom(10, 6, 9);
    MasterColumnOf(document, 2)->barlineByte = kStartRepeatBarline;
    MasterColumnOf(document, 7)->barlineByte = kEndRepeatBarline;
    MasterColumnOf(document, 12)->barlineByte = kEndSectionBarline;
    Group(1, 2, 0x20, 0x10);
    Group(3, 4, 0x02, 0x01);
    DocumentSettings& s = document->settings;
    s.measureNumbering = 2;
    s.numberingInterval = 2;
    s.numberingCounts = 0;
    s.numberingStyle = 0;
    MatchGolden(Render(1, kZoom), "signs_groups_numbers.png");
}

} // namespace
