#include "SignsFixture.h"

#include "model/ScoreSystem.h"
#include "render/Fonts.h"
#include "render/GlyphMetrics.h"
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

namespace
{

// Layout units per pixel of the picture.
constexpr int kScale = 4;
constexpr int kWidth = 840;
constexpr int kHeight = 300;
constexpr int kBottomLine = 900;
constexpr int kLeft = 120;

class SignDrawingTest : public SignsFixture
{
  public:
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
        win::PatBlt(dc, 0, 0, kWidth, kHeight, win::WHITENESS);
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
        system->staffOffsets = offsets;
        view->location.system = system;
    }

    void TearDown() override
    {
        ForgetViewFontContext(view.get());
        ForgetDocumentMusicFont(document);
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

    void StaffLines(int left, int right)
    {
        for (int line = 0; line < 5; ++line)
            win::PatBlt(dc, left, kBottomLine - line * 128, right - left, kScale, win::BLACKNESS);
    }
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
    // sharps, 3/8.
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
    PlaceMeasure(1, 0, 160, 400, 760);
    PlaceMeasure(2, 1000, 0, 0, 0);
    PlaceMeasure(3, 2000, 0, 380, 800, 80);
    columns[2]->width = 560;

    StaffLines(kLeft, kLeft + 3100);
    Barline(kLeft + 1000);
    Barline(kLeft + 2000);
    Barline(kLeft + 3100);
    DrawRowClef(Cell(1, 1), view.get(), system);
    DrawKeySignature(view.get(), system, 1, 1, 9, 0);
    DrawTimeSignature(Cell(1, 1), view.get(), system);
    Stand(1, 2);
    view->location.system = system;
    DrawSmallClefAt(view.get(), 3, kLeft + 1400, kBottomLine, nullptr);
    DrawClefChange(Cell(1, 2), view.get(), system);
    DrawKeySignature(view.get(), system, 1, 3, 6, 9 + 1);
    DrawKeySignature(view.get(), system, 1, 3, 6, 0);
    DrawTimeSignature(Cell(1, 3), view.get(), system);

    const win::test::Image image = Pixels();
    ASSERT_EQ(image.width, kWidth);
    // Each sign left ink where it belongs (device pixels are units / 4),
    // and the space between them stayed clear of anything but staff lines.
    // Device x of a layout x inside the system.
    auto px = [](int x) { return (kLeft + x) / kScale; };
    const int top = (kBottomLine - 700) / kScale;
    const int bottom = (kBottomLine + 300) / kScale;
    const int aboveStaff = (kBottomLine - 512) / kScale - 4;
    EXPECT_GT(InkBetween(image, px(40), px(280), top, bottom), 400) << "treble clef";
    EXPECT_GT(InkBetween(image, px(340), px(600), top, bottom), 150) << "two sharps";
    EXPECT_GT(InkBetween(image, px(680), px(860), top, bottom), 150) << "common time";
    EXPECT_GT(InkBetween(image, px(1300), px(1500), top, bottom), 150) << "bass clef change";
    EXPECT_GT(InkBetween(image, px(1800), px(1990), top, bottom), 100) << "cautionary clef";
    EXPECT_GT(InkBetween(image, px(2040), px(2300), top, bottom), 100) << "naturals";
    EXPECT_GT(InkBetween(image, px(2340), px(2480), top, bottom), 80) << "one flat";
    EXPECT_GT(InkBetween(image, px(2720), px(2900), top, bottom), 150) << "3/8";
    EXPECT_EQ(InkBetween(image, px(1040), px(1260), top, bottom), 5 * (px(1260) - px(1040)))
        << "only staff lines before the clef change";
    EXPECT_EQ(InkBetween(image, px(900), px(1900), top, aboveStaff), 0) << "above the staff";

    const std::string path = std::string(VELMORA_FIXTURES_DIR) + "/signs/staff_signs.png";
    const char* update = std::getenv("VELMORA_UPDATE_GOLDEN");
    if (update && std::string(update) == "1")
    {
        ASSERT_TRUE(win::test::WritePng(image, path));
        GTEST_SKIP() << "golden image written to " << path;
    }
    win::test::Image golden;
    ASSERT_TRUE(win::test::ReadPng(path, golden)) << path;
    EXPECT_TRUE(golden == image) << "pixels unlike the stored image";
}

} // namespace
