/*
 * Checks how measures, systems and pages are respaced, in both the proportional and the engraver
 * layout. Each test builds a small score, sets the document's layout flags, runs one of the
 * reformat calls and then reads widths and spacing rates back from the measure columns. The layout
 * flags are shared state in the document, so several tests check that a call leaves them as it
 * found them. Locks on a column or on a whole system must keep their spacing unchanged.
 */
#include "render/Reformat.h"
#include "model/MeasureColumn.h"
#include "model/MeasureCount.h"
#include "render/MeasureSpacing.h"
#include "shell/UserInterfaceServices.h"
#include "tests/model/VoiceBuilder.h"
#include "tests/render/SystemPlacementFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>

class ReformatTest : public SystemPlacementFixture
{
};

TEST_F(ReformatTest, LockedColumnIsNotRespaced)
{
    ASSERT_NE(MakeScore(1, 4, 1, 4), nullptr);
    MeasureColumn* column = ColumnAt(document, 2);
    ASSERT_NE(column, nullptr);
    column->lockByte |= MeasureColumn::kLocked;
    column->SetWidth(1234);
    // A locked column is reported with 0, where a respaced one gives 1, and its width stays
    // exactly as set.
    EXPECT_EQ(ReformatMeasureColumn(column, view, 1, 1), 0);
    EXPECT_EQ(column->width, 1234);
}

TEST_F(ReformatTest, MeasureRespaceRestoresTheFormatFlags)
{
    ASSERT_NE(MakeScore(1, 4, 1, 4), nullptr);
    for (const int flags : {0x00, 0x08, 0x02, 0x6F, 0x67})
    {
        SCOPED_TRACE(flags);
        document->settings.layoutFlags = static_cast<std::uint16_t>(flags);
        // The third argument follows bit 8 of the flags: 0x08 and 0x6F pass 0, while 0x00, 0x02
        // and 0x67 pass 1. Both ways must leave the flags unchanged.
        ReformatMeasureColumn(ColumnAt(document, 1), view, (flags & 8) ? 0 : 1, 1);
        EXPECT_EQ(document->settings.layoutFlags, flags);
    }
}

TEST_F(ReformatTest, FormatPageReportsAndRestoresFlags)
{
    for (const int flags : {0x00, 0x02, 0x08, 0x0A, 0x6F})
    {
        SCOPED_TRACE(flags);
        // The score is built anew for each flag value, so no round starts from a page that an
        // earlier one has already formatted.
        ASSERT_NE(MakeScore(1, 4, 3, 12), nullptr);
        document->settings.layoutFlags = static_cast<std::uint16_t>(flags);
        FormatPage(&document->firstPage, view);
        EXPECT_EQ(document->settings.layoutFlags, flags);
        EXPECT_STREQ(LastStatusText(0), "Page Format OK");
        EXPECT_STREQ(LastStatusText(1), " ");
        Reset();
    }
}

TEST_F(ReformatTest, ProportionalSystemRespacesUnlockedMeasuresUniformly)
{
    ASSERT_NE(MakeScore(1, 4, 2, 8), nullptr);
    // Only the engraver bit is cleared, which selects proportional spacing and leaves the other
    // layout flags alone.
    document->settings.layoutFlags &= static_cast<std::uint16_t>(~kFormatEngraver);
    // Measures count from 1, so entry 0 is a filler. The unlocked measures 1, 2 and 4 start at
    // 3000, 1200 and 5000; equal rates afterwards can therefore only come from the reformat.
    const int rates[] = {0, 3000, 1200, 3000, 5000};
    for (int m = 1; m <= 4; ++m)
        ColumnAt(document, m)->SetSpacingRate(static_cast<std::uint16_t>(rates[m]));
    MeasureColumn* locked = ColumnAt(document, 3);
    locked->lockByte |= MeasureColumn::kLocked;
    locked->SetWidth(2000);
    ReformatSystem(document->firstPage.firstSystem, view, &document->firstPage);
    // The unlocked measures start from one rate and are stretched alike;
    // the locked one keeps its own spacing.
    EXPECT_EQ(ColumnAt(document, 1)->defaultRate, ColumnAt(document, 2)->defaultRate);
    EXPECT_EQ(ColumnAt(document, 1)->defaultRate, ColumnAt(document, 4)->defaultRate);
    // A rate other than the default shows that the measures were really stretched or shrunk to
    // fit, and not just reset.
    EXPECT_NE(ColumnAt(document, 1)->defaultRate, MeasureColumn::kDefaultRate);
    EXPECT_EQ(locked->defaultRate, rates[3]);
    EXPECT_EQ(locked->width, 2000);
}

TEST_F(ReformatTest, SystemThatKeepsItsWidthIsNotReformatted)
{
    ASSERT_NE(MakeScore(1, 4, 1, 4), nullptr);
    for (const int flags : {0x00, 0x01})
    {
        SCOPED_TRACE(flags);
        document->settings.layoutFlags = static_cast<std::uint16_t>(flags);
        ColumnAt(document, 2)->SetSpacingRate(1500);
        // This lock is on the system and not on a column, so even the unlocked measure 2 must keep
        // its rate of 1500.
        document->firstPage.firstSystem->locked = 1;
        ReformatSystem(document->firstPage.firstSystem, view, &document->firstPage);
        EXPECT_EQ(ColumnAt(document, 2)->defaultRate, 1500);
    }
}

TEST_F(ReformatTest, EngraverSystemFillsThePage)
{
    ASSERT_NE(MakeScore(1, 4, 1, 4), nullptr);
    document->settings.layoutFlags = kFormatEngraver;
    ScoreSystem* s = document->firstPage.firstSystem;
    ReformatSystem(s, view, &document->firstPage);
    int total = 0;
    for (int m = 1; m <= 4; ++m)
        total += ColumnAt(document, m)->width;
    const int area = PageRightLimit(&document->firstPage, view) - PageLeftLimit(&document->firstPage, view);
    // The measures must fit between the page limits. The lower bound is loose on purpose, as it
    // only has to show that the system was spread out over the page.
    EXPECT_LE(total, area);
    EXPECT_GT(total, area / 2);
}

namespace
{
// Fills staff 1's cell of the measure with notes of one value code.
void FillMeasure(ScoreDocument* document, int measure, std::uint8_t code)
{
    StaffMeasure* cell = document->StaffAt(1)->MeasureAt(measure);
    ASSERT_NE(cell, nullptr);
    // The value code is the power of two of the note's length in ticks. A code of 10 gives 1024
    // ticks, so four notes at 0, 1024, 2048 and 3072 fill the 4096 ticks of the measure.
    const int ticks = 1 << code;
    for (int tick = 0; tick < 4096; tick += ticks)
        ASSERT_NE(AppendNote(document, cell, 0, {static_cast<std::uint16_t>(tick), code}),
                  nullptr);
}
} // namespace

TEST_F(ReformatTest, EngraverGivesShorterNotesMoreRoomPerTick)
{
    ASSERT_NE(MakeScore(1, 3, 1, 3), nullptr);
    FillMeasure(document, 1, kSixteenth);
    FillMeasure(document, 2, kQuarter);
    FillMeasure(document, 3, kHalf);
    document->settings.layoutFlags = kFormatEngraver;
    ReformatSystem(document->firstPage.firstSystem, view, &document->firstPage);
    const int sixteenths = ColumnAt(document, 1)->width;
    const int quarters = ColumnAt(document, 2)->width;
    const int halves = ColumnAt(document, 3)->width;
    // All three measures last the same 4096 ticks, so the difference in width comes from the note
    // values alone. Strictly proportional spacing would make them equal.
    EXPECT_GT(sixteenths, quarters);
    EXPECT_GT(quarters, halves);
    const int area =
        PageRightLimit(&document->firstPage, view) - PageLeftLimit(&document->firstPage, view);
    EXPECT_LE(sixteenths + quarters + halves, area);
}

TEST_F(ReformatTest, RespacedMeasureKeepsItsWidth)
{
    ASSERT_NE(MakeScore(1, 4, 1, 4), nullptr);
    FillMeasure(document, 1, kEighth);
    document->settings.layoutFlags = 0;
    MeasureColumn* column = ColumnAt(document, 1);
    column->SetWidth(3000);
    const int result = ReformatMeasureColumn(column, view, 0, 1);
    EXPECT_EQ(result, 1);
    // The notes are spaced anew inside the given width, and the sum may miss it slightly through
    // rounding, so a difference of up to 2 units is accepted.
    EXPECT_LE(std::abs(column->width - 3000), 2);
}
