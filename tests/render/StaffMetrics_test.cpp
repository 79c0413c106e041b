/*
 * Checks how the line widths, the notehead width and the current music font follow a staff's size
 * and a note's size. The tests select a staff's metrics, which sets gMusicFontState and
 * gMusicFont, then make a further call and read those globals and the font selected in the DC.
 * Choosing the font for a small note saves the state and locks it until the matching restore. The
 * pixel size in the view's font context matters too, because some line widths have a floor counted
 * in pixels.
 */
#include "render/StyleFonts.h"
#include "tests/render/MusicFontFixture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{

class StaffMetricsTest : public MusicFontFixture
{
  protected:
    void SetUp() override
    {
        MusicFontFixture::SetUp();
        // Widths of 12 still scale to whole numbers at half size: 12 * 50 / 100 is 6.
        document->settings.fixedMetrics[DocumentSettings::StaffLineWid] = 12;
        document->settings.fixedMetrics[DocumentSettings::StemWid] = 12;
        StandAt(1, 1);
    }

    void UsePixel(int units) { SetViewFontContext(view.get(), {dc, dc, units}); }
};

TEST_F(StaffMetricsTest, LineWidthsFollowTheStaffSizeAndNeverFallBelowTwoPixels)
{
    struct Case
    {
        int percent;
        int pixel;
        int line;
        int halfLine;
        int thin;
        int black;
    };
    // Zero percent counts as full size. At 50 percent with 8 units a pixel the scaled line is 6,
    // so the floor of two pixels raises it to 16, and the half line gets the same floor. The thin
    // width has no such floor and stays 6. At 10 percent the notehead is 172 * 10 / 100 = 17.
    const Case cases[] = {
        {100, 1, 12, 6, 12, 172}, {0, 1, 12, 6, 12, 172}, {50, 1, 6, 3, 6, 86},
        {50, 8, 16, 16, 6, 86},   {10, 1, 2, 2, 1, 17},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.percent << "% pixel " << c.pixel);
        UsePixel(c.pixel);
        Staff* staff = document->StaffAt(1);
        staff->sizePercent = static_cast<std::uint8_t>(c.percent);
        ComputeStaffLineMetrics(staff, view.get());
        EXPECT_EQ(c.line, gMusicFontState.lineWidth);
        EXPECT_EQ(c.halfLine, gMusicFontState.halfLineWidth);
        EXPECT_EQ(c.thin, gMusicFontState.thinLineWidth);
        EXPECT_EQ(c.black, NoteheadWidth());
        EXPECT_EQ(c.black / 2, gMusicFontState.halfNoteheadWidth);
        EXPECT_EQ(c.percent, gMusicFontState.staffPercent);
        EXPECT_EQ(gMusicFont, gMusicFontState.reference);
    }
}

TEST_F(StaffMetricsTest, SmallNotesSwitchTheFontOnceAndRestoreIt)
{
    Staff* staff = document->StaffAt(1);
    SelectStaffMetrics(staff, view.get(), 0);
    const FontRef normal = gMusicFont;
    const win::HGDIOBJ before = win::GetCurrentObject(dc, win::OBJ_FONT);
    NoteObject* first = NoteIn(1, 1, kSizeGrace);
    NoteObject* second = NoteIn(1, 1, kSizeGrace);
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, second);

    MusicFontState saved;
    // A result of 1 means the font was switched and the old state saved, so a call to
    // RestoreMusicFont is owed.
    ASSERT_EQ(1, SelectNoteMusicFont(view.get(), first, &saved));
    EXPECT_EQ(gGraceMusicFont, gMusicFont);
    EXPECT_EQ(2, gMusicFontState.sizeKind);
    EXPECT_EQ(1, gMusicFontState.lock);
    // 172 * 332 / 512 is 111 in whole numbers; one unit of slack allows for rounding.
    EXPECT_NEAR(172 * 332 / 512, NoteheadWidth(), 1);
    EXPECT_EQ(FontHandle(gGraceMusicFont, view.get()), win::GetCurrentObject(dc, win::OBJ_FONT));
    // Locked: the staff's metrics are not recomputed meanwhile.
    ComputeStaffLineMetrics(staff, view.get());
    EXPECT_EQ(2, gMusicFontState.sizeKind);

    MusicFontState unused;
    // The state is already locked on the small font, so the second note gets 0 and leaves nothing
    // to restore.
    EXPECT_EQ(0, SelectNoteMusicFont(view.get(), second, &unused));

    RestoreMusicFont(view.get(), &saved);
    EXPECT_EQ(normal, gMusicFont);
    EXPECT_EQ(0, gMusicFontState.lock);
    EXPECT_EQ(172, NoteheadWidth());
    EXPECT_EQ(before, win::GetCurrentObject(dc, win::OBJ_FONT));
}

TEST_F(StaffMetricsTest, ANormalNoteOnTheCurrentStaffChangesNothing)
{
    SelectStaffMetrics(document->StaffAt(1), view.get(), 0);
    NoteObject* note = NoteIn(1, 1, kSizeNormal);
    ASSERT_NE(nullptr, note);
    MusicFontState saved;
    EXPECT_EQ(0, SelectNoteMusicFont(view.get(), note, &saved));
    EXPECT_EQ(0, SelectNoteMusicFont(view.get(), MeasureOf(1, 1), &saved));
}

TEST_F(StaffMetricsTest, ApplyIgnoresStatesWithoutWidthsOrFont)
{
    SelectStaffMetrics(document->StaffAt(1), view.get(), 0);
    const MusicFontState current = gMusicFontState;
    // Each of the first three calls carries one unusable field, a zero line width, then a zero
    // thin width, then no font, while the other two are valid. A refusal can thus be pinned to
    // that field.
    MusicFontState state = current;
    state.reference = gPetiteMusicFont;
    state.lineWidth = 0;
    ApplyMusicFontState(view.get(), &state);
    state.lineWidth = 5;
    state.thinLineWidth = 0;
    ApplyMusicFontState(view.get(), &state);
    state.thinLineWidth = 5;
    state.reference = EmptyFontRef;
    ApplyMusicFontState(view.get(), &state);
    EXPECT_EQ(current.reference, gMusicFont);
    EXPECT_EQ(current.lineWidth, gMusicFontState.lineWidth);

    state.reference = gPetiteMusicFont;
    state.lineWidth = 40;
    ApplyMusicFontState(view.get(), &state);
    EXPECT_EQ(gPetiteMusicFont, gMusicFont);
    EXPECT_EQ(40, gMusicFontState.lineWidth);
    // The state passed in still holds a thin width of 5, yet the current one stays as it was.
    EXPECT_EQ(current.thinLineWidth, gMusicFontState.thinLineWidth);
}

TEST_F(StaffMetricsTest, AStaffSizeChangeReleasesTheStaffSizedTextStylesButNotTheMusicFonts)
{
    win::LOGFONTA text;
    text.lfHeight = -90;
    std::strcpy(text.lfFaceName, "Arial");
    document->textStyles[5].fontReference = FontRefOfLogFont(&text);
    document->textStyles[30].fontReference = FontRefOfLogFont(&text);
    document->textStyles[kNormalSymbolSlot].fontReference = gMusicFont;
    FontVariant* style = FontVariantRecord(document->textStyles[5].fontReference, view.get());
    FontVariant* music = FontVariantRecord(gMusicFont, view.get());
    ASSERT_NE(nullptr, style);
    ASSERT_NE(nullptr, music);
    // Slots 5 and 30 were given the same font description and share one record, hence two
    // references.
    ASSERT_EQ(2, style->references);
    const int musicReferences = music->references;

    Staff* staff = document->StaffAt(1);
    staff->sizePercent = 75;
    // With 75 passed outright the styles keep their fonts; only after the next call, with 0, is
    // slot 5's reference gone.
    SelectStaffMetrics(staff, view.get(), 75);
    EXPECT_EQ(2, style->references);
    SelectStaffMetrics(staff, view.get(), 0);
    // Slot 5 is one of the first 24, slot 30 is not.
    EXPECT_EQ(1, style->references);
    EXPECT_EQ(musicReferences, music->references);
    EXPECT_NE(nullptr, music->font);
    EXPECT_EQ(music->font, win::GetCurrentObject(dc, win::OBJ_FONT));
}

} // namespace
