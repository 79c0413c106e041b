// Painting a page while the view shows only some voices: the notes of the
// other voices are drawn grey, their tuplets and texts are left out.
#include "PaintedScoreFixture.h"

#include "model/ObjectChains.h"
#include "model/PrototypeTable.h"
#include "notes/LyricObject.h"
#include "notes/NotesPalette.h"
#include "notes/TupletObject.h"
#include "render/PageGeometry.h"
#include "render/PagePaint.h"
#include "render/ViewDevice.h"
#include "tests/model/VoiceBuilder.h"
#include "view/ScoreView.h"
#include "view/ViewLocation.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{

// Paints one page into a memory bitmap under a chosen voice mask and compares the resulting
// pixels. The test builds the same score twice, with and without a tuplet and a lyric on the
// second voice, and paints each score with every voice shown and then with the first voice only.
// Comparing the four images shows whether the marks vanish with their voice and whether its notes
// turn grey. PaintPage sets the view's zoom, page and mask anew on each call and puts the mask
// back afterwards.
class HiddenVoicePaintTest : public PaintedScoreFixture
{
  protected:
    // The page at 32 units a pixel, painted as the screen paints it.
    win::test::Image PaintPage(std::uint8_t visibleVoices)
    {
        // Zoom 4 gives 128 / 4 = 32 units a pixel. The + 1 on each side makes up for the remainder
        // the integer division drops.
        constexpr int kZoom = 4;
        constexpr int kUnits = 128 / kZoom;
        const int wide = kPageWidth / kUnits + 1;
        const int high = kPageHeight / kUnits + 1;
        const win::HDC canvas = win::CreateCompatibleDC(nullptr);
        const win::HBITMAP bitmap = win::CreateCompatibleBitmap(canvas, wide, high);
        // GDI can't delete a bitmap that is selected into a DC, so the old one is kept and
        // selected back before the cleanup.
        const win::HGDIOBJ oldBitmap = win::SelectObject(canvas, bitmap);
        const win::RECT paper{0, 0, wide, high};
        const win::HBRUSH white = win::CreateSolidBrush(0xFFFFFF);
        // A new bitmap has no defined contents, so it needs a known background before images can
        // be compared. White also lies outside the range that Grey accepts.
        win::FillRect(canvas, &paper, white);
        view->zoom = kZoom;
        view->scrollOrigin = {kPageLeftOrigin, kPageTopOrigin};
        view->clientRect = {0, 0, wide, high};
        // Unlike clientRect, which is in pixels, this rectangle is in page units. It covers the
        // whole page so that everything gets painted.
        view->updateRect = {kPageLeftOrigin, kPageTopOrigin, kPageLeftOrigin + kPageWidth,
                            kPageTopOrigin + kPageHeight};
        view->visibleArea = view->updateRect;
        view->visibleVoiceMask = visibleVoices;
        view->paintDC = canvas;
        view->location.page = view->layoutPage = &document->firstPage;
        SetViewLocation(view, 1, 1);
        EXPECT_EQ(1, PrepareViewDC(view));
        ScoreView::ApplyZoomLevel(view);
        view->systemsStale = 1;
        view->Draw(view, 0);
        // The pixels must be read while the bitmap is still selected into the DC.
        const win::test::Image image = win::test::DCPixels(canvas);
        ReleaseViewDC(view);
        view->paintDC = nullptr;
        view->visibleVoiceMask = ScoreView::kAllVoices;
        win::DeleteObject(white);
        win::SelectObject(canvas, oldBitmap);
        win::DeleteObject(bitmap);
        win::DeleteDC(canvas);
        return image;
    }

    // Tests the low byte only, which is red in a COLORREF. Black (0) and white (0xFF) both fall
    // outside 0x80 to 0xEF.
    static bool Grey(win::COLORREF c)
    {
        const int r = c & 0xFF;
        return r >= 0x80 && r < 0xF0;
    }
};

TEST_F(HiddenVoicePaintTest, TupletsAndTextsOfAHiddenVoiceAreLeftOutItsNotesGreyed)
{
    // A half note in voice 1 and a triplet in voice 2, with or without a
    // tuplet and a lyric on the triplet: the pages shown with every voice,
    // then with the first voice only.
    auto paint = [&](bool marks, win::test::Image* shown, win::test::Image* hidden)
    {
        ResetScore();
        MakePaintedScore(1, 4);
        document->settings.lyricOffsets[0] = 768;
        StaffMeasure* cell = document->StaffAt(1)->MeasureAt(1);
        ASSERT_NE(cell, nullptr);
        ASSERT_NE(AppendNote(document, cell, 0, {2048, kHalf, false, false, -2}), nullptr);
        NoteObject* triplet[3] = {};
        for (int i = 0; i < 3; ++i)
        {
            triplet[i] =
                AppendNote(document, cell, 1, {static_cast<std::uint16_t>(341 * i), kEighth, false, false, 2});
            ASSERT_NE(triplet[i], nullptr);
            // Set in both runs, so that the marks are the only difference between the two scores.
            triplet[i]->tupletKind = 1;
            triplet[i]->stemUp = 1;
            triplet[i]->stemLength = -448;
        }
        if (marks)
        {
            auto* lyric = static_cast<LyricObject*>(document->CreateObject(ObjectType::Lyric));
            ASSERT_NE(lyric, nullptr);
            ASSERT_GE(lyric->SetText(document, "la"), 0);
            ASSERT_TRUE(InsertUniqueMark(triplet[0], document, lyric));
            view->location.page = view->layoutPage = &document->firstPage;
            SetViewLocation(view, 1, 1);
            // Voices count from 0 here, so 1 is the triplet's voice.
            view->location.currentVoice = 1;
            // The tuplet settings are global, so they are saved and put back for later code.
            const TupletSettings saved = gTupletSettings;
            gTupletSettings.actual = 3;
            gTupletSettings.bracketStyle = TupletObject::kSquareBracket;
            ScoreObject* tool = PrototypeOfType(ObjectType::Tuplet);
            ASSERT_NE(tool, nullptr);
            EXPECT_NE(tool->Insert(view, reinterpret_cast<ObjectValue>(triplet[0]), 0, 0), nullptr);
            gTupletSettings = saved;
            view->location.currentVoice = 0;
        }
        *shown = PaintPage(ScoreView::kAllVoices);
        *hidden = PaintPage(0x01);
    };
    win::test::Image shown, hidden, shownWithout, hiddenWithout;
    // An ASSERT inside the lambda only leaves the lambda, so each call is checked for fatal
    // failures here.
    ASSERT_NO_FATAL_FAILURE(paint(true, &shown, &hidden));
    ASSERT_NO_FATAL_FAILURE(paint(false, &shownWithout, &hiddenWithout));

    auto same = [](const win::test::Image& a, const win::test::Image& b)
    {
        // Equal sizes are settled first, since the loops index both images by the bounds of a.
        if (a.width != b.width || a.height != b.height)
            return false;
        for (int y = 0; y < a.height; ++y)
            for (int x = 0; x < a.width; ++x)
                if (a.At(x, y) != b.At(x, y))
                    return false;
        return true;
    };
    auto greyPixels = [](const win::test::Image& image)
    {
        int n = 0;
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x)
                n += Grey(image.At(x, y));
        return n;
    };
    // Without this check the next one would also pass if the marks were not drawn at all.
    EXPECT_FALSE(same(shown, shownWithout)) << "the tuplet and the lyric show with their voice";
    EXPECT_TRUE(same(hidden, hiddenWithout)) << "nothing of them shows without it";
    // The margin of 20 keeps a few stray grey pixels from passing as greyed notes.
    EXPECT_GT(greyPixels(hidden), greyPixels(shown) + 20) << "the voice's notes are greyed";
}

} // namespace
