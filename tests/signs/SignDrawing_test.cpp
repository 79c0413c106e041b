/*
 * Draws clefs, key signatures and time signatures into a memory bitmap and checks where their ink
 * lands. The tests let ComputeMeasureHeader fill the view's measure records before they draw,
 * because the expected positions are read from those records. The fixture supplies the device
 * context, the music fonts and the score system that the view and the drawing calls share. Layout
 * units are divided by the picture's scale to get pixels, and the ink is then counted inside a
 * band or reduced to its leftmost and rightmost column. One test also compares the whole picture
 * with a stored image.
 */
#include "SignsFixture.h"

#include "model/ScoreSystem.h"
#include "render/Fonts.h"
#include "render/GlyphMetrics.h"
#include "render/HorizontalLayout.h"
#include "render/MusicFontTable.h"
#include "render/MusicFonts.h"
#include "render/StaffMetrics.h"
#include "render/ViewFontContext.h"
#include "signs/ClefDrawing.h"
#include "signs/KeySignatureDrawing.h"
#include "signs/TimeSignature.h"
#include "win/gdi.h"
#include "win/gdi_test.h"

#include <cstdlib>
#include <string>
#include <utility>

namespace
{

// Layout units per pixel of the picture.
constexpr int kScale = 4;
constexpr int kWidth = 1400;
constexpr int kHeight = 300;
constexpr int kBottomLine = 900;
constexpr int kLeft = 120;

class SignDrawingTest : public SignsFixture
{
  public:
    // Fonts are installed before they are initialised, and the context has its bitmap and mapping
    // before the view receives it. A failed ASSERT leaves this method at once, yet googletest
    // still runs TearDown, so that method must cope with a null dc.
    void SetUp() override
    {
        SignsFixture::SetUp();
        ResetMusicFontTable();
        ASSERT_EQ(0, InstallMusicFonts());
        ASSERT_EQ(1, InitFonts());
        dc = win::CreateCompatibleDC(nullptr);
        ASSERT_NE(nullptr, dc);
        bitmap = win::CreateCompatibleBitmap(dc, kWidth, kHeight);
        ASSERT_NE(nullptr, bitmap);
        oldBitmap = win::SelectObject(dc, bitmap);
        // The mapping mode is still the default one here, so the size is given in plain pixels.
        // Later fills have to multiply by kScale.
        win::PatBlt(dc, 0, 0, kWidth, kHeight, win::WHITENESS);
        // The extents below take effect only in a mode that allows them, so the mode is set first.
        // With 4 window units to 1 viewport unit, x = 400 lands in column 100.
        win::SetMapMode(dc, win::MM_ANISOTROPIC);
        win::SetWindowExtEx(dc, kScale, kScale, nullptr);
        win::SetViewportExtEx(dc, 1, 1, nullptr);
        win::SetBkMode(dc, win::TRANSPARENT);
        SetViewFontContext(view.get(), {dc, dc, 1});
        ASSERT_EQ(1, SetupDocumentMusicFont(view.get()));

        system = document->NewObject<ScoreSystem>();
        ASSERT_NE(system, nullptr);
        system->x = kLeft;
        system->y = kBottomLine;
        system->firstMeasure = 1;
        system->lastMeasure = 3;
        // The system keeps a pointer to this array, so the array is a fixture member that lasts as
        // long as the test does. Its entries are zero and add no shift to a staff.
        system->staffOffsets = offsets;
        view->location.system = system;
    }

    // The view lets go of the device context before the context is deleted. GDI will not delete a
    // bitmap that is still selected, so the old one goes back in first.
    void TearDown() override
    {
        ForgetViewFontContext(view.get());
        FreeFonts();
        ResetMusicFontTable();
        ResetMusicFontState();
        FaceTable::Clear();
        if (dc)
        {
            win::SelectObject(dc, oldBitmap);
            win::DeleteObject(bitmap);
            win::DeleteDC(dc);
        }
        SignsFixture::TearDown();
    }

    // Takes page units, not units from the system's start. Lines are 128 units (32 pixels) apart
    // and kScale thick, which is exactly one pixel row; the clear-space check in the first test
    // counts on that thickness.
    void StaffLines(int left, int right)
    {
        for (int line = 0; line < 5; ++line)
            win::PatBlt(dc, left, kBottomLine - line * 128, right - left, kScale, win::BLACKNESS);
    }
    // Two pixels wide, from the top line at 900 - 512 = 388 down through the bottom line; the
    // extra kScale covers the bottom line's own row.
    void Barline(int x)
    {
        win::PatBlt(dc, x, kBottomLine - 512, kScale * 2, 512 + kScale, win::BLACKNESS);
    }

    // Measures start at these x; each slot's signs stand after its start.
    void PlaceMeasure(int slot, int startX, int clefX, int keyX, int timeX, int naturalsX = 0)
    {
        MeasureXRecord& r = view->measureX[slot];
        r.startX = startX;
        r.contentX = startX + 400;
        r.clefX = static_cast<std::uint16_t>(clefX);
        r.keyX = static_cast<std::uint16_t>(keyX);
        r.timeX = static_cast<std::uint16_t>(timeX);
        r.naturalsX = static_cast<std::int16_t>(naturalsX);
    }

    win::test::Image Pixels() { return win::test::DCPixels(dc); }

    win::HDC dc = nullptr;
    win::HBITMAP bitmap = nullptr;
    win::HGDIOBJ oldBitmap = nullptr;
    ScoreSystem* system = nullptr;
    std::int32_t offsets[kStaves + 1] = {};
};

// Dark pixels in a column band of the picture (device pixels).
int InkBetween(const win::test::Image& image, int left, int right, int top, int bottom)
{
    // The right and bottom bounds are exclusive and the band is clipped to the picture, so a band
    // partly outside it counts what is inside, and an inverted band counts 0.
    int ink = 0;
    for (int y = std::max(top, 0); y < std::min(bottom, image.height); ++y)
        for (int x = std::max(left, 0); x < std::min(right, image.width); ++x)
            if ((image.At(x, y) & 0xFF) < 128)
                ++ink;
    return ink;
}

// Set VELMORA_UPDATE_GOLDEN=1 to write the image anew after a deliberate change.
TEST_F(SignDrawingTest, StaffWithClefKeyAndTimeChangesMatchesTheStoredImage)
{
    // Measure 1: treble clef, D major, common time. Measure 2: a bass clef
    // change half way. Measure 3: bass clef, F major after cancelling the
    // sharps, 3/8. The signs stand where the layout puts them, with the
    // default spacing settings.
    document->settings = DocumentSettings::NewBlock();
    std::uint8_t flags[kStaves + 1] = {};
    system->staffFlags = flags;
    for (int m = 1; m < kMeasures; ++m)
        SetKey(1, m, 9);
    Cell(1, 1)->clefKey |= StaffMeasure::kSymbolTime;
    for (int m = 3; m < kMeasures; ++m)
    {
        SetClef(1, m, 3);
        SetKey(1, m, 6);
        Cell(1, m)->beats = 3;
        Cell(1, m)->beatShift = 9;
    }
    // Measures of empty music: the signs, then this much room, then what
    // the measure's end needs (the cautionary clef before measure 3).
    constexpr int kMusic = 720;
    // Each measure starts where the one before it ended: its signs, 720 units of room and its end
    // extra are added up. Only slot 1 passes 0 as the last argument, since it begins the system.
    int start = 0;
    int starts[4] = {};
    for (int slot = 1; slot <= 3; ++slot)
    {
        MeasureXRecord& r = view->measureX[slot];
        ComputeMeasureHeader(system, view.get(), slot, &r, slot > 1);
        r.startX = start;
        starts[slot] = start;
        start += r.signsEndX + kMusic + r.endExtra;
    }
    starts[0] = start;
    const int clefChangeX = starts[2] + (starts[3] - starts[2]) / 2;

    StaffLines(kLeft, kLeft + start);
    for (int slot = 2; slot <= 3; ++slot)
        Barline(kLeft + starts[slot]);
    Barline(kLeft + start);
    DrawRowClef(Cell(1, 1), view.get(), system);
    DrawKeySignature(view.get(), system, 1, 1, 9, 0);
    DrawTimeSignature(Cell(1, 1), view.get(), system);
    Stand(1, 2);
    // The drawing that follows needs this system in the location, so it is set again whatever
    // Stand left there.
    view->location.system = system;
    DrawSmallClefAt(view.get(), 3, kLeft + clefChangeX, kBottomLine, nullptr);
    DrawClefChange(Cell(1, 2), view.get(), system);
    // The last argument is the old key plus one, so 9 + 1 = 10 stands for the cancelled D major,
    // while the second call passes 0 as measure 1 did. Together they must leave naturals at
    // naturalsX and one flat at keyX.
    DrawKeySignature(view.get(), system, 1, 3, 6, 9 + 1);
    DrawKeySignature(view.get(), system, 1, 3, 6, 0);
    DrawTimeSignature(Cell(1, 3), view.get(), system);
    system->staffFlags = nullptr;

    const win::test::Image image = Pixels();
    ASSERT_EQ(image.width, kWidth);
    ASSERT_LT(start / kScale + kLeft / kScale, kWidth) << "the staff fits the picture";
    // Each sign left ink where it belongs (device pixels are units / 4),
    // and the space between them stayed clear of anything but staff lines.
    auto px = [](int x) { return (kLeft + x) / kScale; };
    // In pixels the band runs from row 50 to row 300, the bottom of the picture. The row limit for
    // the space above the staff is 388 / 4 - 4 = 93, four rows clear of the top line.
    const int top = (kBottomLine - 700) / kScale;
    const int bottom = (kBottomLine + 300) / kScale;
    const int aboveStaff = (kBottomLine - 512) / kScale - 4;
    const MeasureXRecord* r = view->measureX;
    // The band is 240 units or 60 columns wide, so five staff lines give at most 300 dark pixels.
    // More than 400 therefore needs the clef itself.
    EXPECT_GT(InkBetween(image, px(r[1].clefX - 120), px(r[1].clefX + 120), top, bottom), 400)
        << "treble clef";
    EXPECT_GT(InkBetween(image, px(r[1].keyX - 60), px(r[1].timeX - 60), top, bottom), 150)
        << "two sharps";
    // Here 30 columns of staff lines give 150 dark pixels, and a single further one must come from
    // the sign.
    EXPECT_GT(InkBetween(image, px(r[1].timeX - 60), px(r[1].timeX + 60), top, bottom), 150)
        << "common time";
    EXPECT_GT(InkBetween(image, px(clefChangeX - 100), px(clefChangeX + 100), top, bottom), 150)
        << "bass clef change";
    EXPECT_GT(InkBetween(image, px(starts[3] - r[2].endExtra), px(starts[3]), top, bottom), 100)
        << "cautionary clef";
    EXPECT_GT(InkBetween(image, px(starts[3] + r[3].naturalsX - 60),
                         px(starts[3] + r[3].keyX - 60), top, bottom),
              100)
        << "naturals";
    EXPECT_GT(InkBetween(image, px(starts[3] + r[3].keyX - 60),
                         px(starts[3] + r[3].keyX + 60), top, bottom),
              80)
        << "one flat";
    EXPECT_GT(InkBetween(image, px(starts[3] + r[3].timeX - 80),
                         px(starts[3] + r[3].timeX + 80), top, bottom),
              150)
        << "3/8";
    const int clear = clefChangeX - 200;
    // Five one-pixel lines give five dark pixels a column, so an exact match rules out both a
    // stray sign and a gap in a line. Starting 40 units in skips the barline.
    EXPECT_EQ(InkBetween(image, px(starts[2] + 40), px(clear), top, bottom),
              5 * (px(clear) - px(starts[2] + 40)))
        << "only staff lines before the clef change";
    EXPECT_EQ(InkBetween(image, px(starts[2] - 100), px(starts[3] - 100), top, aboveStaff), 0)
        << "above the staff";

    const std::string path = std::string(VELMORA_FIXTURES_DIR) + "/signs/staff_signs.png";
    std::string detail;
    const win::test::GoldenOutcome outcome = win::test::CompareWithGolden(image, path, &detail);
    // A run that rewrites the stored image has compared nothing, so it is reported as skipped and
    // not as passed.
    if (outcome == win::test::GoldenOutcome::Written)
        GTEST_SKIP() << detail;
    EXPECT_EQ(outcome, win::test::GoldenOutcome::Matches) << detail;
}

// Columns (device pixels) of the ink a drawing leaves on a white page;
// {-1, -1} when it left none.
std::pair<int, int> InkColumns(const win::test::Image& image)
{
    // Columns are visited from left to right: the first inked one fixes left, and each later one
    // moves right along. One dark pixel settles a column, hence the break.
    int left = -1;
    int right = -1;
    for (int x = 0; x < image.width; ++x)
        for (int y = 0; y < image.height; ++y)
            if ((image.At(x, y) & 0xFF) < 128)
            {
                if (left < 0)
                    left = x;
                right = x;
                break;
            }
    return {left, right};
}

// At a system start the layout places the clef, the key and the time
// signature; drawn where it says, none may touch the system's barline or
// the sign before it, for any clef and key.
TEST_F(SignDrawingTest, SignsAtTheRowStartStandApartFromEachOtherAndTheBarline)
{
    document->settings = DocumentSettings::NewBlock();
    struct Case
    {
        int clef;
        int key;
        bool commonTime;
    };
    // Key 7 has no accidentals; sharps count up from it and flats down, so 14 is seven sharps and
    // 0 is seven flats, the widest signatures on either side.
    const Case cases[] = {
        {0, 7, false}, {0, 7, true},  {3, 7, false}, {2, 7, false}, {1, 7, false},
        {0, 9, false}, {3, 14, false}, {2, 0, true},  {10, 10, false}, {14, 3, false},
        {5, 7, false}, {15, 7, false},
    };
    std::uint8_t flags[kStaves + 1] = {};
    system->staffFlags = flags;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "clef " << c.clef << " key " << c.key
                                        << (c.commonTime ? " common time" : " 4/4"));
        // All staves carry the same signs, so the room measured cannot come from a wider sign on
        // another staff.
        for (int s = 1; s <= kStaves; ++s)
        {
            SetClef(s, 1, c.clef);
            SetKey(s, 1, c.key);
            // The cells live on from case to case, so the symbol flag has to be cleared as well as
            // set, or the second case's common time would carry into the third.
            Cell(s, 1)->clefKey = static_cast<std::uint16_t>(
                c.commonTime ? Cell(s, 1)->clefKey | StaffMeasure::kSymbolTime
                             : Cell(s, 1)->clefKey & ~StaffMeasure::kSymbolTime);
        }
        MeasureXRecord* record = MeasureXRecordOfMeasure(view.get(), system, 1);
        ASSERT_NE(record, nullptr);
        ComputeMeasureHeader(system, view.get(), 1, record, 0);
        record->startX = 0;

        auto inkOf = [&](auto draw)
        {
            // The page is wiped before each drawing, so the columns found belong to one sign
            // alone. The mapping is active now, hence the sizes in layout units.
            win::PatBlt(dc, 0, 0, kWidth * kScale, kHeight * kScale, win::WHITENESS);
            draw();
            return InkColumns(Pixels());
        };
        const auto clef = inkOf([&] { DrawRowClef(Cell(1, 1), view.get(), system); });
        const auto key =
            inkOf([&] { DrawKeySignature(view.get(), system, 1, 1, Cell(1, 1)->Key(), 0); });
        const auto time = inkOf([&] { DrawTimeSignature(Cell(1, 1), view.get(), system); });
        // No barline is drawn in this test; its right edge is worked out from the width in the
        // settings.
        const int barlineRight =
            (kLeft + document->settings.fixedMetrics[DocumentSettings::BarLineWid]) / kScale;

        ASSERT_GE(clef.first, 0) << "the clef drew";
        ASSERT_GE(time.first, 0) << "the time signature drew";
        EXPECT_GT(clef.first, barlineRight + 1) << "clef clear of the barline";
        // Holds the right edge of the sign that the time signature must clear: the clef when the
        // key is 7, otherwise the key. Asking for more than the edge plus one leaves at least one
        // blank column.
        int before = clef.second;
        if (c.key != 7)
        {
            ASSERT_GE(key.first, 0) << "the key drew";
            EXPECT_GT(key.first, clef.second + 1) << "key clear of the clef";
            before = key.second;
        }
        else
            EXPECT_EQ(key.first, -1);
        EXPECT_GT(time.first, before + 1) << "time signature clear of the sign before it";
        // Ink beyond the room the layout made would run into the music.
        EXPECT_LE(time.second, (kLeft + record->signsEndX) / kScale);
    }
    // The flags are a local array, so the system must not keep pointing at them after the test
    // returns.
    system->staffFlags = nullptr;
}

// The small clef before a barline that starts a new clef stands clear of
// the barline in the room the layout leaves for it, for clefs of every
// width.
TEST_F(SignDrawingTest, CautionaryClefStandsClearOfTheBarline)
{
    document->settings = DocumentSettings::NewBlock();
    std::uint8_t flags[kStaves + 1] = {};
    system->staffFlags = flags;
    for (int code : {3, 2, 4, 5, 6, 14, 15})
    {
        SCOPED_TRACE(testing::Message() << "clef " << code);
        // Changing the clef from measure 3 on is what makes measure 2 end with a cautionary clef.
        // The layout is computed again for every code because the room needed depends on the clef.
        for (int m = 3; m < kMeasures; ++m)
            SetClef(1, m, code);
        int start = 0;
        for (int slot = 1; slot <= 3; ++slot)
        {
            MeasureXRecord& r = view->measureX[slot];
            ComputeMeasureHeader(system, view.get(), slot, &r, slot > 1);
            r.startX = start;
            start += r.signsEndX + 720 + r.endExtra;
        }
        ASSERT_GT(view->measureX[2].endExtra, 0) << "the layout made room for it";
        win::PatBlt(dc, 0, 0, kWidth * kScale, kHeight * kScale, win::WHITENESS);
        DrawClefChange(Cell(1, 2), view.get(), system);
        const auto ink = InkColumns(Pixels());
        // The barline is taken to end where measure 3 starts, so its left edge lies one barline
        // width before that point.
        const int barline =
            kLeft + view->measureX[3].startX -
            document->settings.fixedMetrics[DocumentSettings::BarLineWid];
        ASSERT_GE(ink.first, 0) << "the clef drew";
        EXPECT_LT(ink.second, barline / kScale - 1) << "clear of the barline";
        EXPECT_GT(ink.first, (kLeft + view->measureX[2].startX) / kScale) << "inside its measure";
    }
    system->staffFlags = nullptr;
}

} // namespace
