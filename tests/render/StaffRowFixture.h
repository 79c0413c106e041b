/*
 * Builds a document, a view and a memory DC for each test and takes them down again, so that row
 * drawing can run without a window or a layout pass. SetUp writes the system's position, the staff
 * offsets and the x records itself, then loads the fonts, and prepares the view's DC last. Tests
 * change the document through the small accessors, paint, fetch the pixels and ask the static
 * helpers where ink lies. Positions are layout units until Px converts them, while the image
 * helpers work in device pixels.
 */
#pragma once
// A score of four measures on three staves in one hand-placed system, a
// view whose DC paints on a memory bitmap at four layout units a pixel,
// and the music font set up, for the staff-row and barline tests.
#include "model/DocumentPool.h"
#include "model/DocumentSettings.h"
#include "model/MeasureColumn.h"
#include "model/ScoreDocument.h"
#include "model/ScorePage.h"
#include "model/ScoreSystem.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "render/DocumentFonts.h"
#include "render/DrawingModes.h"
#include "render/Fonts.h"
#include "render/GlyphMetrics.h"
#include "render/MusicFontTable.h"
#include "render/MusicFonts.h"
#include "render/StaffMetrics.h"
#include "render/StaffRow.h"
#include "render/ViewDevice.h"
#include "render/ViewDeviceServices.h"
#include "tests/render/DrawingContextFixture.h"
#include "view/ScoreView.h"
#include "view/ViewServices.h"
#include "win/gdi.h"
#include "win/gdi_test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

class StaffRowFixture : public ::testing::Test
{
  protected:
    static constexpr int kStaves = 3;
    static constexpr int kMeasures = 4;
    static constexpr int kUnitsPerPixel = 4;
    // Units per pixel are 128 divided by the zoom, so four units a pixel needs zoom 32.
    static constexpr int kZoom = 128 / kUnitsPerPixel;
    // The bitmap's size is in pixels. The last slot ends at (400 + 4 * 1600) / 4 = 1700, which
    // leaves 100 columns for signs drawn past the system's end.
    static constexpr int kWidth = 1800;
    static constexpr int kHeight = 1100;
    // Layout units.
    static constexpr int kSystemX = 400;
    static constexpr int kSystemY = 1024;
    // A five-line staff reaches 512 units up from its y, so 1280 - 512 = 768 units stay free
    // between two staves.
    static constexpr int kStaffGap = 1280;
    static constexpr int kSlotWidth = 1600;
    static constexpr int kSignsRoom = 1040;
    // Multiples of four units, so the barline parts fall on whole pixels: 4, 12 and 8 wide.
    static constexpr int kThin = 16;
    static constexpr int kThick = 48;
    static constexpr int kGap = 32;
    static constexpr win::COLORREF kWhite = 0xFFFFFF;

    void SetUp() override
    {
        // These two are globals that outlive the test, so TearDown writes the old values back.
        savedShowHidden = gShowHidden;
        savedOssia = gOssiaStaves;
        ClearAutoHiddenStaves();
        gRulersShown = 0;
        gTextSpacingReference = 0;
        gDeviceDpiX = gDeviceDpiY = 96;
        DocumentSettings settings = DocumentSettings::NewBlock();
        settings.staffCount = kStaves;
        settings.measureCount = kMeasures;
        settings.measuresPerSystem = kMeasures;
        settings.measureNumbering = 0;
        pool = new DocumentPool();
        pool->keepShadows = 1;
        document = NewDocument(pool, settings);
        ASSERT_NE(document, nullptr);
        // Tests also write to measure 5, behind the last counted one, so the document must have
        // room beyond its four measures.
        ASSERT_GE(document->measureCapacity, kMeasures + 2);
        view = ConstructView(AllocScoreView(), document);
        ASSERT_NE(view, nullptr);
        auto& m = document->settings.fixedMetrics;
        m[DocumentSettings::BarLineWid] = kThin;
        m[DocumentSettings::ThickBarline] = kThick;
        m[DocumentSettings::BetweenDouble] = kGap;
        m[DocumentSettings::StaffLineWid] = 8;
        m[DocumentSettings::Bracket] = 160;
        m[DocumentSettings::Brace] = 320;
        system = document->firstPage.firstSystem;
        ASSERT_NE(system, nullptr);
        ASSERT_NE(system->staffOffsets, nullptr);
        system->x = kSystemX;
        system->y = kSystemY;
        // Staves count from 1; their offsets come out as 0, 1280 and 2560.
        for (int s = 1; s <= kStaves; ++s)
        {
            system->staffOffsets[s] = (s - 1) * kStaffGap;
            system->staffFlags[s] = 0;
        }
        system->firstMeasure = 1;
        system->lastMeasure = kMeasures;
        system->row = 0;
        system->next = nullptr;
        // Slot 5 holds no measure of the system: its startX of 6400 marks where the system ends.
        for (int slot = 1; slot <= kMeasures + 1; ++slot)
        {
            MeasureXRecord& r = view->measureX[slot];
            r = MeasureXRecord{};
            r.startX = (slot - 1) * kSlotWidth;
            // Only slot 1 keeps room for the start signs, so its content begins at 1140 and that
            // of slot 2 at 1600 + 100 = 1700.
            r.signsEndX = r.startX + (slot == 1 ? kSignsRoom : 0);
            r.contentX = r.signsEndX + 100;
            // Centres of the clef and the time signature and the key's
            // first accidental, clear of the barline and of each other.
            r.clefX = 240;
            r.keyX = 560;
            r.timeX = 920;
        }
        view->layoutPage = &document->firstPage;
        view->location.system = system;

        ResetMusicFontTable();
        // The two calls report success differently: InstallMusicFonts with 0, InitFonts with 1.
        ASSERT_EQ(0, InstallMusicFonts());
        ASSERT_EQ(1, InitFonts());
        // The "Measure numbers" text style a new score takes.
        win::LOGFONTA numbers{};
        numbers.lfHeight = -224;
        numbers.lfWeight = 400;
        std::strcpy(numbers.lfFaceName, "Times New Roman");
        ASSERT_EQ(1, SetDocumentFontLogFont(document, kQuickFontTable, 9, &numbers));
        canvas = win::CreateCompatibleDC(nullptr);
        bitmap = win::CreateCompatibleBitmap(canvas, kWidth, kHeight);
        // The DC's first bitmap is kept because it has to be selected again before ours can be
        // deleted.
        oldBitmap = win::SelectObject(canvas, bitmap);
        Clear();
        view->zoom = kZoom;
        view->scrollOrigin = {0, 0};
        view->clientRect = {0, 0, kWidth, kHeight};
        // In layout units, unlike clientRect: 7200 by 4400 covers the whole bitmap.
        view->updateRect = {0, 0, kWidth * kUnitsPerPixel, kHeight * kUnitsPerPixel};
        view->paintDC = canvas;
        // The zoom and the paint DC must be in place before this call; a test that changes either
        // has to release and prepare the view again.
        ASSERT_EQ(1, PrepareViewDC(view));
        ASSERT_EQ(1, SetupDocumentMusicFont(view));
    }

    // Runs even when an ASSERT in SetUp failed, so the view, the canvas and the document are each
    // checked for null. The view lets go of the DC before the DC is deleted, and is itself
    // destroyed before the document it shows.
    void TearDown() override
    {
        gShowHidden = savedShowHidden;
        gOssiaStaves = savedOssia;
        ClearAutoHiddenStaves();
        if (view)
        {
            ReleaseViewDC(view);
            DeleteViewInfoDC(view);
            view->paintDC = nullptr;
        }
        FreeFonts();
        ResetMusicFontTable();
        ResetMusicFontState();
        FaceTable::Clear();
        if (canvas)
        {
            win::SelectObject(canvas, oldBitmap);
            win::DeleteObject(bitmap);
            win::DeleteDC(canvas);
        }
        if (view)
        {
            DestroyView(view);
            FreeScoreView(view);
        }
        if (document)
        {
            // The pool goes with its document; it is deleted on its own only when no document came
            // to be.
            DestroyDocument(document);
            FreeDocumentPool(document);
        }
        else
            delete pool;
    }

    // Device pixels whatever the view's mapping.
    void Clear()
    {
        // The view's mapping would scale and shift the fill, so it is set aside for the PatBlt and
        // then restored for the next paint.
        const int saved = win::SaveDC(canvas);
        win::SetMapMode(canvas, win::MM_TEXT);
        win::SetWindowOrgEx(canvas, 0, 0, nullptr);
        win::SetViewportOrgEx(canvas, 0, 0, nullptr);
        win::PatBlt(canvas, 0, 0, kWidth, kHeight, win::WHITENESS);
        win::RestoreDC(canvas, saved);
    }
    win::test::Image Pixels() const { return win::test::DCPixels(canvas); }

    // Drops the fraction: 1027 units give 256. The scroll origin is left out because the fixture
    // keeps it at zero.
    static int Px(int units) { return units / kUnitsPerPixel; }
    // The y of a staff's bottom line, with y growing downwards: 1024 + 1280 = 2304 for staff 2.
    int StaffY(int staff) const { return system->y + system->staffOffsets[staff]; }
    int SlotX(int slot) const { return system->x + view->measureX[slot].startX; }
    // Goes through staff 1's cell, so it needs that staff to have the measure, which holds for
    // measure 5 too.
    MeasureColumn* Column(int measure) const
    {
        return document->StaffAt(1)->MeasureAt(measure)->column;
    }
    StaffMeasure* Cell(int staff, int measure) const
    {
        return document->StaffAt(staff)->MeasureAt(measure);
    }
    void SetLines(int staff, int lines)
    {
        // Only the line count bits are replaced; the brace and bracket bits in the same word
        // survive.
        Staff* s = document->StaffAt(staff);
        s->settingsB = static_cast<std::uint16_t>((s->settingsB & ~Staff::kLineCountMask) |
                                                  (lines << Staff::kLineCountShift));
    }

    // Anything but pure white counts, so pale edge pixels are ink as well.
    static bool Dark(win::COLORREF c) { return (c & 0xFFFFFF) != kWhite; }

    // Runs of non-white pixels along one pixel row: (first, last) columns.
    static std::vector<std::pair<int, int>> RunsInRow(const win::test::Image& image, int y,
                                                      int from = 0, int to = kWidth)
    {
        std::vector<std::pair<int, int>> runs;
        for (int x = std::max(from, 0); x < std::min(to, image.width); ++x)
        {
            if (!Dark(image.At(x, y)))
                continue;
            // A dark pixel next to the last run lengthens it, and a gap starts a new one: dark
            // columns 5, 6 and 9 give (5, 6) and (9, 9).
            if (!runs.empty() && runs.back().second == x - 1)
                runs.back().second = x;
            else
                runs.emplace_back(x, x);
        }
        return runs;
    }

    // Rows (pixel y) with ink along most of a column range.
    static std::vector<int> InkedRows(const win::test::Image& image, int x0, int x1)
    {
        std::vector<int> rows;
        for (int y = 0; y < image.height; ++y)
        {
            int n = 0;
            for (int x = x0; x < x1; ++x)
                n += Dark(image.At(x, y));
            // More than nine tenths must be dark: of 100 columns 90 are too few and 91 enough.
            // This passes over rows that glyphs or barlines only cross.
            if (n > (x1 - x0) * 9 / 10)
                rows.push_back(y);
        }
        return rows;
    }

    // The box is half open, without column x1 and row y1, and is cut to the image, so callers may
    // pass edges that lie outside it.
    static int InkIn(const win::test::Image& image, int x0, int y0, int x1, int y1)
    {
        int n = 0;
        for (int y = std::max(y0, 0); y < std::min(y1, image.height); ++y)
            for (int x = std::max(x0, 0); x < std::min(x1, image.width); ++x)
                n += Dark(image.At(x, y));
        return n;
    }

    DrawingGlobals globals;
    DocumentPool* pool = nullptr;
    ScoreDocument* document = nullptr;
    ScoreView* view = nullptr;
    ScoreSystem* system = nullptr;
    win::HDC canvas = nullptr;
    win::HBITMAP bitmap = nullptr;
    win::HGDIOBJ oldBitmap = nullptr;
    std::uint8_t savedShowHidden = 0;
    std::uint8_t savedOssia = 0;
};
