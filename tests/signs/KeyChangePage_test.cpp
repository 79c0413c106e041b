#include "model/MeasureColumn.h"
#include "model/ObjectChains.h"
#include "model/ObjectList.h"
#include "model/Positions.h"
#include "notes/NoteObject.h"
#include "render/Fonts.h"
#include "render/GlyphMetrics.h"
#include "render/HorizontalLayout.h"
#include "render/MusicFontTable.h"
#include "render/MusicFonts.h"
#include "render/PagePaint.h"
#include "render/Reformat.h"
#include "render/StaffMetrics.h"
#include "render/ViewDevice.h"
#include "render/ViewDeviceServices.h"
#include "signs/KeyEditing.h"
#include "signs/KeySignatureDrawing.h"
#include "signs/KeySignatureObject.h"
#include "signs/SignRange.h"
#include "tests/render/SystemPlacementFixture.h"
#include "view/ViewServices.h"
#include "win/gdi.h"
#include "win/gdi_test.h"

#include <vector>

namespace
{

constexpr int kUnitsPerPixel = 4;
constexpr int kZoom = 128 / kUnitsPerPixel;
constexpr int kPixelsWide = 5400;
constexpr int kPixelsHigh = 500;
constexpr int kQuarter = 1024;
constexpr int kSixteenth = 256;
constexpr int kKeyCancellationBits = 0x30;
// The change goes in between the chords at these ticks.
constexpr int kChordBefore = 5 * kSixteenth;
constexpr int kChordAfter = 6 * kSixteenth;

// One staff in systems of four measures, laid out and painted through
// the view as a page is, at four layout units a pixel; measure 2 holds
// sixteenths on the middle line, tight enough that a key change needs
// room.
class KeyChangePage : public SystemPlacementFixture
{
  protected:
    void SetUp() override
    {
        gSignRange = SignRange{};
        gRulersShown = 0;
        gTextSpacingReference = 0;
        ASSERT_NE(MakeScore(1, 4, 1, 4), nullptr);
        page = &document->firstPage;
        system = page->firstSystem;
        ASSERT_NE(system, nullptr);
        ResetMusicFontTable();
        ASSERT_EQ(0, InstallMusicFonts());
        ASSERT_EQ(1, InitFonts());
        fontsReady = true;
        PlaceSystemsOnPage(page, view);
        canvas = win::CreateCompatibleDC(nullptr);
        bitmap = win::CreateCompatibleBitmap(canvas, kPixelsWide, kPixelsHigh);
        oldBitmap = win::SelectObject(canvas, bitmap);
        view->zoom = kZoom;
        view->clientRect = {0, 0, kPixelsWide, kPixelsHigh};
        view->paintDC = canvas;
        ASSERT_EQ(1, PrepareViewDC(view));
        ASSERT_EQ(1, SetupDocumentMusicFont(view));
        for (int tick = 0; tick < 4 * kQuarter; tick += kSixteenth)
            ASSERT_NE(Sixteenth(2, tick), nullptr);
        Lay();
    }

    void TearDown() override
    {
        gSignRange = SignRange{};
        if (canvas)
        {
            ReleaseViewDC(view);
            DeleteViewInfoDC(view);
            view->paintDC = nullptr;
            win::SelectObject(canvas, oldBitmap);
            win::DeleteObject(bitmap);
            win::DeleteDC(canvas);
        }
        if (fontsReady)
        {
            FreeFonts();
            ResetMusicFontTable();
            ResetMusicFontState();
            FaceTable::Clear();
        }
        SystemPlacementFixture::TearDown();
    }

    NoteObject* Sixteenth(int measure, int tick)
    {
        StaffMeasure* cell = document->StaffAt(1)->MeasureAt(measure);
        auto* note = document->NewObject<NoteObject>();
        if (!cell || !note)
            return nullptr;
        note->tick = static_cast<std::uint16_t>(tick);
        note->durationCode = 8;
        // Above the middle line: stems down, so that no flag reaches into
        // the room after a chord.
        note->staffPosition = -6;
        note->otherStaffPosition = -6;
        note->stemUp = 0;
        note->stemLength = 448;
        InsertChainAfter(LastInChain(cell->VoiceList(0)), note);
        return note;
    }

    void Lay()
    {
        view->layoutPage = page;
        view->location.page = page;
        LayoutPageSystems(page, view);
        SetViewLocation(view, 1, 2);
    }

    void SetKeys(int key)
    {
        for (int m = 0; m < document->measureCapacity; ++m)
            if (StaffMeasure* cell = document->StaffAt(1)->MeasureAt(m))
                cell->clefKey = static_cast<std::uint16_t>(
                    (cell->clefKey & ~StaffMeasure::kKeyMask) | key << StaffMeasure::kKeyShift);
    }

    MeasureColumn* Column() { return document->StaffAt(1)->MeasureAt(2)->column; }

    KeySignatureObject* InsertWithin(int tick, int key)
    {
        KeySelection choice;
        choice.key = key;
        choice.within = 1;
        choice.rangeButton = SignRangeButton::KeyMeasureOnly;
        return InsertKeyChange(view, tick, &choice);
    }

    // Paints the page with its first pixel at the layout point.
    void PaintFrom(int left, int top)
    {
        view->scrollOrigin = {left, top};
        ApplyViewMapping(view);
        const win::RECT whole{left, top, left + kPixelsWide * kUnitsPerPixel,
                              top + kPixelsHigh * kUnitsPerPixel};
        view->updateRect = whole;
        view->visibleArea = whole;
        view->layoutPage = page;
        view->location.page = page;
        view->systemsStale = 1;
        const int saved = win::SaveDC(canvas);
        win::SetMapMode(canvas, win::MM_TEXT);
        win::SetWindowOrgEx(canvas, 0, 0, nullptr);
        win::SetViewportOrgEx(canvas, 0, 0, nullptr);
        win::PatBlt(canvas, 0, 0, kPixelsWide, kPixelsHigh, win::WHITENESS);
        win::RestoreDC(canvas, saved);
        DrawScoreView(view, 0);
    }

    win::test::Image Pixels() const { return win::test::DCPixels(canvas); }

    ScorePage* page = nullptr;
    ScoreSystem* system = nullptr;
    win::HDC canvas = nullptr;
    win::HBITMAP bitmap = nullptr;
    win::HGDIOBJ oldBitmap = nullptr;
    bool fontsReady = false;
};

TEST_F(KeyChangePage, RoomBeforeTheChordAfterAKeyChangeFollowsTheChange)
{
    MeasureColumn* column = Column();
    ReformatForKeyChange(view, column);
    // The page as painted: its systems laid out (and justified) again.
    Lay();
    const int width = column->width;
    const int endSlot = system->lastMeasure - system->firstMeasure + 2;
    auto systemEnd = [&]
    { return MeasureXRecordAt(view, SystemRecordRow(system, view), endSlot)->startX; };
    const int end = systemEnd();
    const int gap = column->TickToX(kChordAfter) - column->TickToX(kChordBefore);
    ASSERT_GT(width, 0);

    KeySignatureObject* change = InsertWithin(kChordBefore + 100, 11);
    ASSERT_NE(change, nullptr);
    ASSERT_EQ(change->anchor.tick, kChordAfter - 1);
    const int signature = change->imageWidth;
    EXPECT_GE(signature, 4 * KeySignatureGlyphsWidth(document, 218, 1)) << "four sharps measured";
    ASSERT_LT(gap, signature + NoteheadWidth()) << "the sixteenths leave no room for it";
    // The system keeps its width: the room comes out of the measure's
    // other gaps (and justification shares what is left over the system).
    const int widened = column->TickToX(kChordAfter) - column->TickToX(kChordBefore);
    EXPECT_GE(widened, signature + NoteheadWidth() +
                           document->settings.fixedMetrics[DocumentSettings::Key])
        << "room for the signature between the head before it and the chord after it";
    EXPECT_NEAR(systemEnd(), end, 2);
    EXPECT_NEAR(column->width, width, width / 20);

    SetViewLocation(view, 1, 2);
    ASSERT_EQ(RemoveKeyChange(view, change), 1);
    EXPECT_NEAR(column->TickToX(kChordAfter) - column->TickToX(kChordBefore), gap, 2)
        << "the room goes with the change";
}

// Columns of a pixel range that hold ink off the staff lines; runs of
// such columns are the glyphs.
std::vector<std::pair<int, int>> GlyphRuns(const win::test::Image& image, int left, int right,
                                           const std::vector<int>& lineRows, int top, int bottom)
{
    std::vector<std::pair<int, int>> runs;
    bool open = false;
    for (int x = std::max(left, 0); x < std::min(right, image.width); ++x)
    {
        bool ink = false;
        for (int y = std::max(top, 0); y < std::min(bottom, image.height) && !ink; ++y)
        {
            bool onLine = false;
            for (int row : lineRows)
                onLine = onLine || std::abs(y - row) <= 1;
            ink = !onLine && (image.At(x, y) & 0xFF) < 128;
        }
        if (ink && !open)
            runs.emplace_back(x, x);
        if (ink)
            runs.back().second = x;
        open = ink;
    }
    return runs;
}

// From A major to G major in the middle of a measure: with cancelling on,
// naturals for C and G sharp and then the F sharp, between the chords
// around the change and not on them.
TEST_F(KeyChangePage, AChangeInsideASystemPaintsItsNaturalsAndSharpsAtTheChange)
{
    struct Case
    {
        const char* name;
        int cancelBits;
        int glyphs;
    };
    const Case cases[] = {{"naturals and a sharp", kKeyCancellationBits, 3},
                          {"only the sharp", 0, 1}};
    SetKeys(10);
    Lay();
    KeySignatureObject* change = InsertWithin(kChordBefore + 100, 8);
    ASSERT_NE(change, nullptr);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        document->settings.layoutFlags = static_cast<std::uint16_t>(
            (document->settings.layoutFlags & ~kKeyCancellationBits) | c.cancelBits);
        Lay();
        change->Extent(nullptr, view);
        const int x0 = change->DrawX(view);
        const int bottom = StaffBottomY(system, 1);
        const int left = system->x + view->measureX[1].startX - 512;
        const int top = bottom - 1536;
        // The x of the chords around the change (their heads' left edges).
        AnchoredPosition ticks[2] = {{0, kChordBefore, 0, 0}, {0, kChordAfter, 0, 0}};
        win::POINT chords[2] = {};
        MeasurePositionsToPage(view, chords, ticks, 2);
        const int chordBefore = chords[0].x;
        const int chordAfter = chords[1].x;
        PaintFrom(left, top);
        const win::test::Image image = Pixels();

        auto px = [&](int x) { return (x - left) / kUnitsPerPixel; };
        auto py = [&](int y) { return (y - top) / kUnitsPerPixel; };
        std::vector<int> lines;
        for (int line = 0; line < 5; ++line)
            lines.push_back(py(bottom - line * 128));
        // Between the note heads around the change.
        const int head = NoteheadWidth();
        const auto runs = GlyphRuns(image, px(chordBefore + head) + 1, px(chordAfter) - 1, lines,
                                    py(bottom - 1024), py(bottom + 512));
        ASSERT_EQ(static_cast<int>(runs.size()), c.glyphs);
        // Glyphs are centred on their pen positions, the first at x0.
        const int half = KeySignatureGlyphsWidth(document, 218, 1) / 2;
        EXPECT_GE(runs.front().first, px(x0 - half) - 1) << "from where the change is drawn";
        EXPECT_LE(runs.back().second, px(x0 + change->imageWidth) + 1);

        // The last glyph is the sharp on the top line (F); the naturals
        // stand where the C and G sharps stood, the G above the staff.
        auto inkAt = [&](const std::pair<int, int>& run, int y)
        {
            for (int x = run.first; x <= run.second; ++x)
                if ((image.At(x, py(y)) & 0xFF) < 128)
                    return true;
            return false;
        };
        const int topLine = bottom - 512;
        EXPECT_TRUE(inkAt(runs.back(), topLine - 96)) << "the sharp reaches above its line";
        if (c.glyphs == 3)
        {
            EXPECT_TRUE(inkAt(runs[0], topLine + 3 * 64)) << "natural on C";
            EXPECT_TRUE(inkAt(runs[1], topLine - 64)) << "natural on G";
            EXPECT_FALSE(inkAt(runs[0], topLine - 200)) << "C is inside the staff";
        }
    }
}

} // namespace

namespace
{

// A key set from a measure's start (not inside it) leaves no object of its
// own: the measure is laid out again with the signature's room before its
// first chord, and the view is marked to be painted again in full.
TEST_F(KeyChangePage, AKeyFromAMeasuresStartLaysItOutAgainAndRepaints)
{
    MeasureColumn* column = Column();
    ReformatForKeyChange(view, column);
    Lay();
    // The first chord's distance from the measure's start, as painted.
    const auto firstChordRoom = [&]
    {
        AnchoredPosition tick[1] = {{0, 0, 0, 0}};
        win::POINT chord[1] = {};
        MeasurePositionsToPage(view, chord, tick, 1);
        return chord[0].x - (system->x + view->measureX[2].startX);
    };
    const int before = firstChordRoom();
    view->pendingInvalid = {};
    view->systemsStale = 0;
    view->gripsStale = 0;
    KeySelection choice;
    choice.key = 11; // four sharps
    choice.rangeButton = SignRangeButton::KeyMeasureOnly;
    EXPECT_EQ(InsertKeyChange(view, 0, &choice), nullptr) << "no object of its own";
    ASSERT_EQ(document->StaffAt(1)->MeasureAt(2)->Key(), 11);
    EXPECT_EQ(view->pendingInvalid.left, ScoreView::kWholeView.left);
    EXPECT_EQ(view->pendingInvalid.right, ScoreView::kWholeView.right);
    EXPECT_EQ(view->systemsStale, 1) << "the systems are placed again before painting";
    EXPECT_EQ(view->gripsStale, 1);
    // The column is spaced for the new key already: spacing it again
    // changes nothing.
    const int width = column->width;
    const int leading = column->leadingGap;
    ReformatForKeyChange(view, column);
    EXPECT_EQ(column->leadingGap, leading) << "the measure was not spaced for its new key";
    EXPECT_EQ(column->width, width);
    Lay();
    EXPECT_GE(firstChordRoom() - before, 4 * KeySignatureGlyphsWidth(document, 218, 1))
        << "the first chord makes room for four sharps";
}

} // namespace
