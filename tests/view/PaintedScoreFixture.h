#pragma once
// A paginated score with the music fonts set up, painted through a view of
// its own into pictures, and helpers that read staff lines off a picture.
#include "model/ScoreDocument.h"
#include "render/Fonts.h"
#include "render/GlyphMetrics.h"
#include "render/MusicFontTable.h"
#include "render/MusicFonts.h"
#include "render/StaffMetrics.h"
#include "render/SystemPlacement.h"
#include "tests/render/SystemPlacementFixture.h"
#include "view/PageImage.h"
#include "win/gdi_test.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

class PaintedScoreFixture : public SystemPlacementFixture
{
  protected:
    void SetUp() override
    {
        ResetMusicFontTable();
        ASSERT_EQ(0, InstallMusicFonts());
        ASSERT_EQ(1, InitFonts());
        fontsReady_ = true;
    }

    void TearDown() override
    {
        SystemPlacementFixture::TearDown();
        if (fontsReady_)
        {
            FreeFonts();
            ResetMusicFontTable();
            ResetMusicFontState();
            FaceTable::Clear();
        }
    }

    // Frees the score and what the fonts keep of it, for a table of cases.
    void ResetScore()
    {
        Reset();
    }

    // Four measures a system, three systems a page, placed on their pages.
    void MakePaintedScore(int staves, int measures)
    {
        ASSERT_NE(MakeScore(staves, 4, 3, measures), nullptr);
        for (ScorePage* page : Pages())
            PlaceSystemsOnPage(page, view);
        // As opening a score does: layout measures with the document's font.
        ASSERT_EQ(1, SetupDocumentMusicFont(view));
    }

    win::test::Image Render(int page, int zoom)
    {
        win::test::Image image;
        std::string error;
        EXPECT_TRUE(RenderPageImage(document, page, zoom, &image, &error)) << error;
        return image;
    }

    static bool Dark(win::COLORREF c) { return (c & 0xFF) < 0x80; }

    // Rows where at least half the pixels between x0 and x1 are dark: the
    // staff lines of a picture, top down, a line of several rows counted once.
    static std::vector<int> LineRows(const win::test::Image& image, int x0, int x1)
    {
        std::vector<int> rows;
        for (int y = 0; y < image.height; ++y)
        {
            int dark = 0;
            for (int x = x0; x < x1 && x < image.width; ++x)
                dark += Dark(image.At(x, y));
            if (2 * dark >= x1 - x0 && (rows.empty() || rows.back() + 1 < y))
                rows.push_back(y);
        }
        return rows;
    }

    // Compares with a stored picture, or writes it when VELMORA_UPDATE_GOLDEN=1.
    static void MatchGolden(const win::test::Image& image, const std::string& name)
    {
        const std::string path = std::string(VELMORA_FIXTURES_DIR) + "/view/" + name;
        std::string detail;
        const win::test::GoldenOutcome outcome = win::test::CompareWithGolden(image, path, &detail);
        if (outcome == win::test::GoldenOutcome::Written)
            GTEST_SKIP() << detail;
        EXPECT_EQ(outcome, win::test::GoldenOutcome::Matches) << detail;
    }

  private:
    bool fontsReady_ = false;
};
