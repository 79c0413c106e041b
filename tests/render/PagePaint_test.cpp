/*
 * Paints pages of a small generated score into an in-memory bitmap and checks the pixels, the
 * calls that probe objects record, or the document's own bytes. MakePaintedScore has to run first:
 * it builds and places the score, loads the fonts and binds the view to the canvas. ShowPage then
 * points the view at a page, and DrawScoreView or PaintPage draws it. Probes live on the stack and
 * are hooked into page lists, so the tests unhook them before they go out of scope. The notes that
 * PutBeamOverBarline adds serve the tests of groups, drag images and grips.
 */
#include "render/PagePaint.h"

#include "render/StaffRow.h"

#include "midi/PlayerServices.h"
#include "model/BcdNumbers.h"
#include "model/DocumentPool.h"
#include "model/TextBearingObject.h"
#include "model/MeasureColumn.h"
#include "model/ObjectChains.h"
#include "notes/AccidentalCommands.h"
#include "notes/BeamGroupObject.h"
#include "notes/BeamGroups.h"
#include "notes/NoteObject.h"
#include "notes/RestObject.h"
#include "render/SelectionGrip.h"
#include "render/DrawingModesColors.h"
#include "render/Fonts.h"
#include "render/GlyphMetrics.h"
#include "render/MusicFontTable.h"
#include "render/MusicFonts.h"
#include "render/StaffMetrics.h"
#include "render/LyricConnector.h"
#include "render/HorizontalLayout.h"
#include "render/ChordFormat.h"
#include "render/ViewDevice.h"
#include "render/ViewDeviceServices.h"
#include "tests/TestPaths.h"
#include "tests/model/PoolBytes.h"
#include "tests/render/SystemPlacementFixture.h"
#include "view/ObjectLocator.h"
#include "view/ViewLocation.h"
#include "view/ViewServices.h"
#include "win/gdi.h"
#include "win/gdi_test.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// A page object that records where it was painted and, when given a
// rectangle, fills it in black so that clipping shows in the pixels.
class ProbeObject final : public ScoreObject
{
  public:
    ProbeObject() : ScoreObject(ObjectType::Line) {}
    int IsHidden() override { return 0; }
    int Assign(ScoreObject*) override { return 0; }
    AnchoredPosition* Anchor() override { return nullptr; }
    // Every call is recorded, even one with a null locator, which adds a null page. The fill is
    // drawn only when the rectangle has some width, so a probe left with its zeroed fill counts
    // calls without touching a pixel.
    void Paint(ObjectLocator* locator) override
    {
        pages.push_back(locator ? locator->page : nullptr);
        masterFlags.push_back(gMasterItemsPainting);
        if (locator && locator->view && fill.right > fill.left)
        {
            const win::HBRUSH black = win::CreateSolidBrush(0);
            locator->view->viewDC.FillRect(&fill, black);
            win::DeleteObject(black);
        }
    }
    // Runs in step with masterFlags: entry i of both belongs to the same Paint call.
    std::vector<ScorePage*> pages;
    std::vector<int> masterFlags;
    win::RECT fill{};
};

// A text line that records the page the view stood on whenever it drew.
class RunningLineProbe final : public TextBearingObject
{
  public:
    RunningLineProbe() : TextBearingObject(ObjectType::TextLine) {}
    // The page is read from the view's location, as Draw gets no locator. The flag saved beside it
    // lets a test tell a draw made during the master items from one made by the page's own object
    // pass.
    void Draw(ScoreView* view, int) override
    {
        pages.push_back(view ? view->location.page : nullptr);
        masterFlags.push_back(gMasterItemsPainting);
    }
    std::vector<ScorePage*> pages;
    std::vector<int> masterFlags;
};

constexpr int kZoom = 4; // 32 layout units to a pixel
// 128 / 4 = 32, so a distance of 4096 layout units covers 128 pixels.
constexpr int kUnitsPerPixel = 128 / kZoom;
} // namespace

class PagePaintTest : public SystemPlacementFixture
{
  protected:
    // The division drops a remainder, so one pixel is added to keep a last partial column or row
    // on the bitmap.
    static constexpr int kPixelsWide = kPageWidth / kUnitsPerPixel + 1;
    static constexpr int kPixelsHigh = kPageHeight / kUnitsPerPixel + 1;

    // The order matters. The view lets go of its DC while the canvas still exists, the bitmap is
    // selected out before it is deleted because GDI does not delete a selected one, and the base
    // class comes last because the view is still needed above. The guards let this run after a
    // MakePaintedScore that stopped at an early assertion.
    void TearDown() override
    {
        if (view && canvas)
        {
            ReleaseViewDC(view);
            view->paintDC = nullptr;
        }
        if (canvas)
        {
            win::SelectObject(canvas, oldBitmap);
            win::DeleteObject(bitmap);
            win::DeleteDC(canvas);
        }
        if (fontsReady_)
        {
            FreeFonts();
            ResetMusicFontTable();
            ResetMusicFontState();
            FaceTable::Clear();
        }
        // These two globals go back to the values they had when the fixture was constructed, so a
        // changed setting does not leak into the next test. The player flag is simply cleared.
        gRulersShown = rulers_;
        gTextSpacingReference = spacing_;
        gPlayerBusy = 0;
        SystemPlacementFixture::TearDown();
    }

    // Two staves, four measures a system, three systems a page: pages of known systems on a white bitmap of one page.
    void MakePaintedScore(int staves = 2, int measures = 20)
    {
        // Four measures times three systems make 12 measures a page. The default 20 measures
        // therefore give five systems on two pages, and the 40 used for the running text lines
        // give ten systems on four pages.
        ASSERT_NE(MakeScore(staves, 4, 3, measures), nullptr);
        ResetMusicFontTable();
        ASSERT_EQ(0, InstallMusicFonts());
        ASSERT_EQ(1, InitFonts());
        fontsReady_ = true;
        for (ScorePage* page : Pages())
            PlaceSystemsOnPage(page, view);
        gRulersShown = 0;
        gTextSpacingReference = 0;
        canvas = win::CreateCompatibleDC(nullptr);
        bitmap = win::CreateCompatibleBitmap(canvas, kPixelsWide, kPixelsHigh);
        oldBitmap = win::SelectObject(canvas, bitmap);
        view->zoom = kZoom;
        // The scroll origin is the page's own corner, so that corner lands on pixel (0, 0). PixelX
        // and PixelY rely on this and on the zoom set above; changing either here without them
        // would make the pixel checks look in the wrong place.
        view->scrollOrigin = {kPageLeftOrigin, kPageTopOrigin};
        view->clientRect = {0, 0, kPixelsWide, kPixelsHigh};
        view->paintDC = canvas;
        ASSERT_EQ(1, PrepareViewDC(view));
        ASSERT_EQ(1, SetupDocumentMusicFont(view));
        ClearCanvas();
    }

    // The canvas may carry the view's mapping, under which a rectangle in pixels would cover the
    // wrong area. The mapping is therefore set to plain pixels with zero origins for the fill and
    // restored afterwards, so drawing can go on through the view as before.
    void ClearCanvas()
    {
        const win::RECT paper{0, 0, kPixelsWide, kPixelsHigh};
        const win::HBRUSH white = win::CreateSolidBrush(0xFFFFFF);
        const int saved = win::SaveDC(canvas);
        win::SetMapMode(canvas, win::MM_TEXT);
        win::SetWindowOrgEx(canvas, 0, 0, nullptr);
        win::SetViewportOrgEx(canvas, 0, 0, nullptr);
        win::FillRect(canvas, &paper, white);
        win::RestoreDC(canvas, saved);
        win::DeleteObject(white);
    }

    // Both page pointers are set together, and the update area runs 64 units, two pixels, past the
    // page so that nothing at its edge is cut off. Marking the systems stale asks for a new
    // layout; a test that has laid out the page itself sets the flag back to 0 after this call. A
    // narrower updateRect must also be set after it, or it is overwritten.
    void ShowPage(ScorePage* page)
    {
        view->layoutPage = page;
        view->location.page = page;
        const win::RECT whole{kPageLeftOrigin, kPageTopOrigin, kPageWidth + kPageLeftOrigin + 64,
                              kPageHeight + kPageTopOrigin + 64};
        view->updateRect = whole;
        view->visibleArea = whole;
        view->systemsStale = 1;
    }

    // Does not clear the canvas, so the ink of an earlier page stays under the new one. Tests that
    // read pixels after several paints call ClearCanvas in between.
    void Paint(ScorePage* page)
    {
        ShowPage(page);
        DrawScoreView(view, 0);
    }

    win::test::Image Pixels() const { return win::test::DCPixels(canvas); }

    // Inverse of the view's mapping. A point 4096 units right of the page's left origin gives 4096
    // / 32 = 128.
    static int PixelX(int x) { return (x - kPageLeftOrigin) / kUnitsPerPixel; }
    static int PixelY(int y) { return (y - kPageTopOrigin) / kUnitsPerPixel; }

    // Whether a dark pixel lies within a pixel of the layout row y at x.
    static bool DarkNear(const win::test::Image& image, int x, int y)
    {
        // Three rows are tried, because a line may round to the pixel above or below the computed
        // one. Dark means the low byte of the pixel is under 0x80, and a point off the image gives
        // false.
        const int px = PixelX(x);
        for (int py = PixelY(y) - 1; py <= PixelY(y) + 1; ++py)
            if (py >= 0 && py < image.height && px >= 0 && px < image.width &&
                (image.At(px, py) & 0xFF) < 0x80)
                return true;
        return false;
    }

    // Appends to the end of the voice's chain without sorting by tick, so callers add the notes of
    // one voice in time order. The duration is 1 << code ticks: code 9 lasts 512 and code 10 lasts
    // 1024. The staff must exist; a missing measure or voice, or a failed allocation, gives null,
    // which callers assert on.
    template <typename T>
    T* Put(int staff, int measure, int tick, int code, int position, int voice = 0)
    {
        StaffMeasure* cell = document->StaffAt(staff)->MeasureAt(measure);
        ObjectList* list = cell ? cell->VoiceList(voice) : nullptr;
        T* object = document->NewObject<T>();
        if (!list || !object)
            return nullptr;
        object->tick = static_cast<std::uint16_t>(tick);
        object->durationCode = static_cast<std::uint8_t>(code);
        object->staffPosition = static_cast<std::int8_t>(position);
        object->otherStaffPosition = static_cast<std::int8_t>(position);
        InsertChainAfter(LastInChain(list), object);
        return object;
    }
    // Links two neighbours both ways. The start offset is handed on only to a note that has none:
    // with 1 set on the third of four notes beforehand, the third keeps its 1 and the fourth
    // receives it, while the first two stay at 0.
    static void Beam(TimedObject* a, TimedObject* b)
    {
        a->nextInBeam = b;
        b->previousInBeam = a;
        if (b->beamStartOffset == 0)
            b->beamStartOffset = a->beamStartOffset;
    }
    std::vector<BeamGroupObject*> Groups() const
    {
        std::vector<BeamGroupObject*> all;
        for (ScoreObject* o = view->beamGroups.First(); o; o = o->next)
            all.push_back(static_cast<BeamGroupObject*>(o));
        return all;
    }
    // Staff 1 of the first system: four eighths beamed over the barline
    // between measures 1 and 2, a quarter after them; a rest on staff 2.
    void PutBeamOverBarline(int firstMeasure)
    {
        // Each eighth lasts 512 ticks, so the second one ends at 3584 + 512 = 4096, the end of the
        // measure, and the third starts at tick 0 of the next.
        TimedObject* chords[4] = {Put<NoteObject>(1, firstMeasure, 3072, 9, -3),
                                  Put<NoteObject>(1, firstMeasure, 3584, 9, -5),
                                  Put<NoteObject>(1, firstMeasure + 1, 0, 9, -4),
                                  Put<NoteObject>(1, firstMeasure + 1, 512, 9, -2)};
        for (TimedObject* chord : chords)
        {
            // A fatal assertion leaves only this helper, not the test that called it. Callers
            // therefore wrap the call in ASSERT_NO_FATAL_FAILURE, or they would go on with null
            // notes.
            ASSERT_NE(chord, nullptr);
            chord->stemLength = -448;
            chord->stemUp = 1;
        }
        // The flags on both sides of the barline and the offset of the third chord are set before
        // linking, since Beam copies the offset on to the fourth chord.
        chords[1]->beamToNextMeasure = 1;
        chords[2]->beamFromPreviousMeasure = 1;
        chords[2]->beamStartOffset = 1;
        for (int i = 0; i < 3; ++i)
            Beam(chords[i], chords[i + 1]);
        beamFirst = chords[0];
        carried = chords[2];
        quarter = Put<NoteObject>(1, firstMeasure + 1, 1024, 10, -6);
        rest = Put<RestObject>(2, firstMeasure, 0, 10, -4);
        ASSERT_TRUE(quarter && rest);
    }

    // These four stay null until PutBeamOverBarline runs. They point at objects created through
    // the document, so the fixture does not delete them. The one named carried is the first chord
    // after the barline, inside the beam but not at its head.
    TimedObject* beamFirst = nullptr;
    TimedObject* carried = nullptr;
    TimedObject* quarter = nullptr;
    TimedObject* rest = nullptr;
    win::HDC canvas = nullptr;
    win::HBITMAP bitmap = nullptr;
    win::HGDIOBJ oldBitmap = nullptr;

  private:
    // Becomes true only after the music fonts and the text fonts have both loaded, so that
    // TearDown does not free fonts that were never set up.
    bool fontsReady_ = false;
    std::uint8_t rulers_ = gRulersShown;
    std::uint8_t spacing_ = gTextSpacingReference;
};

TEST_F(PagePaintTest, StaffLinesStandWhereLayoutPutTheSystems)
{
    MakePaintedScore();
    for (ScorePage* page : Pages())
    {
        SCOPED_TRACE(page->pageIndex);
        ClearCanvas();
        Paint(page);
        const win::test::Image image = Pixels();
        for (ScoreSystem* system : Systems(page))
            for (int staff = 1; staff <= document->staffCount; ++staff)
            {
                SCOPED_TRACE(staff);
                const int bottom = StaffBottomY(system, staff);
                // A column 4096 units, or 128 pixels, right of the system's left edge, taken as a
                // place where the staff lines run.
                const int middleX = system->x + 4096;
                EXPECT_TRUE(DarkNear(image, middleX, bottom));
                EXPECT_TRUE(DarkNear(image, middleX, StaffTopLineY(system, document, staff)));
                // Between two staves there is paper.
                if (staff < document->staffCount)
                {
                    // The point halfway between one staff's bottom line and the next staff's top
                    // line. Without this check, a painter that blackened the whole system would
                    // pass.
                    EXPECT_FALSE(DarkNear(
                        image, middleX, (bottom + StaffTopLineY(system, document, staff + 1)) / 2));
                }
            }
    }
}

// With facing pages on, each probe has to be painted exactly once for each page of its side, in
// page order; comparing whole vectors catches missing, doubled and misplaced calls alike. The
// master flag must be up during the calls and down again afterwards.
TEST_F(PagePaintTest, MasterPageObjectsPaintOnEveryPageOfTheirSide)
{
    MakePaintedScore();
    document->settings.facingPages = 1;
    ProbeObject leftProbe;
    ProbeObject rightProbe;
    document->leftMasterPage.Attach(&leftProbe);
    document->rightMasterPage.Attach(&rightProbe);
    const std::vector<ScorePage*> pages = Pages();
    ASSERT_GE(pages.size(), 2u);
    for (ScorePage* page : pages)
        Paint(page);
    std::vector<ScorePage*> expectLeft;
    std::vector<ScorePage*> expectRight;
    for (ScorePage* page : pages)
        (IsLeftHandPage(document, page->pageIndex) ? expectLeft : expectRight).push_back(page);
    EXPECT_EQ(leftProbe.pages, expectLeft);
    EXPECT_EQ(rightProbe.pages, expectRight);
    for (int flag : rightProbe.masterFlags)
        EXPECT_EQ(flag, 1);
    EXPECT_EQ(gMasterItemsPainting, 0);
    // The probes are stack objects and the document outlives them until TearDown, so both lists
    // are cut here to keep them from pointing at dead objects.
    document->leftMasterPage.pageObjects.next = nullptr;
    document->rightMasterPage.pageObjects.next = nullptr;
}

TEST_F(PagePaintTest, TextLinesWithMacrosRepeatOnLaterPagesOfTheirSide)
{
    MakePaintedScore(2, 40);
    const std::vector<ScorePage*> pages = Pages();
    ASSERT_GE(pages.size(), 3u);
    document->settings.facingPages = 1;
    // Arrays and not string literals, because the text member is a plain char pointer.
    char withMacro[] = "Page %p";
    char plain[] = "Title";
    struct Case
    {
        const char* name;
        char* text;
        std::uint16_t flags;
        bool repeats;
    };
    const Case cases[] = {
        {"own text with a macro", withMacro, TextBearingObject::kOwnsText, true},
        {"own text without a macro", plain, TextBearingObject::kOwnsText, false},
        {"borrowed text", withMacro, 0, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        RunningLineProbe line;
        line.text = c.text;
        line.flags = c.flags;
        pages[0]->Attach(&line);
        for (ScorePage* page : pages)
            Paint(page);
        // The line dies at the end of this iteration, so it leaves the page's list first. This
        // also lets the next case start with an empty list.
        pages[0]->pageObjects.next = nullptr;
        std::vector<ScorePage*> expected;
        if (c.repeats)
            for (ScorePage* page : pages)
                if (IsLeftHandPage(document, page->pageIndex) ==
                    IsLeftHandPage(document, pages[0]->pageIndex))
                    expected.push_back(page);
        // The object pass draws it through Paint on its own page only.
        std::vector<ScorePage*> drawnAsRunning;
        // Keeps only the draws made while the master flag was up. The expected list includes the
        // line's own page, so there the running draw is counted and the object pass is not.
        for (std::size_t i = 0; i < line.pages.size(); ++i)
            if (line.masterFlags[i])
                drawnAsRunning.push_back(line.pages[i]);
        EXPECT_EQ(drawnAsRunning, expected);
    }
}

// The same page is painted twice with only scrollView changed. The second paint reaches both
// probes, which proves that they were attached properly and that the empty lists after the first
// paint come from the scroll view.
TEST_F(PagePaintTest, ScrollViewPaintsNoPageFurniture)
{
    MakePaintedScore();
    ScorePage* page = &document->firstPage;
    ProbeObject master;
    ProbeObject pageObject;
    document->rightMasterPage.Attach(&master);
    page->Attach(&pageObject);
    ShowPage(page);
    LayoutPageSystems(page, view);
    view->systemsStale = 0;
    view->scrollView = 1;
    PaintPage(page, view);
    EXPECT_TRUE(master.pages.empty());
    EXPECT_TRUE(pageObject.pages.empty());
    view->scrollView = 0;
    PaintPage(page, view);
    EXPECT_EQ(master.pages, std::vector<ScorePage*>{page});
    EXPECT_EQ(pageObject.pages, std::vector<ScorePage*>{page});
    document->rightMasterPage.pageObjects.next = nullptr;
    page->pageObjects.next = nullptr;
}

TEST_F(PagePaintTest, AnUpdateBandPaintsOnlyWhatLiesInIt)
{
    MakePaintedScore();
    ScorePage* page = &document->firstPage;
    ShowPage(page);
    LayoutPageSystems(page, view);
    view->systemsStale = 0;
    ScoreSystem* system = page->firstSystem;
    ASSERT_NE(system, nullptr);
    const int staff1 = StaffBottomY(system, 1);
    const int staff2 = StaffBottomY(system, 2);
    const int top2 = StaffTopLineY(system, document, 2);
    // Two page objects in the left margin, one beside each staff.
    const int marginX = kPageLeftOrigin + 128;
    ProbeObject inside;
    ProbeObject outside;
    // One box spans staff 2 from top line to bottom line, the other the 512 units, 16 pixels,
    // above the bottom line of staff 1. Only the first lies inside the update band set below.
    inside.fill = {marginX, top2, marginX + 512, staff2};
    outside.fill = {marginX, staff1 - 512, marginX + 512, staff1};
    page->Attach(&inside);
    page->Attach(&outside);
    // Starts at the top line of staff 2 and ends 64 units, two pixels, below its bottom line, so
    // the row of that bottom line is not clipped away. Staff 1 lies wholly above it.
    view->updateRect = {kPageLeftOrigin, top2, kPageWidth + kPageLeftOrigin, staff2 + 64};
    PaintPage(page, view);
    const win::test::Image image = Pixels();
    const int middleX = system->x + 4096;
    EXPECT_TRUE(DarkNear(image, middleX, staff2));
    EXPECT_FALSE(DarkNear(image, middleX, staff1));
    EXPECT_FALSE(DarkNear(image, middleX, staff1 - 256));
    // Sampled 256 units into a box of 512, eight pixels from its sides, so the one-pixel tolerance
    // of DarkNear cannot reach past an edge.
    EXPECT_TRUE(DarkNear(image, marginX + 256, staff2 - 256));
    EXPECT_FALSE(DarkNear(image, marginX + 256, staff1 - 256));
    // Both objects were asked to paint; the clip kept the second out.
    EXPECT_EQ(inside.pages.size(), 1u);
    EXPECT_EQ(outside.pages.size(), 1u);
    page->pageObjects.next = nullptr;
}

TEST_F(PagePaintTest, StaffBandsMeetOnlyTheRectanglesOverThem)
{
    MakePaintedScore(3);
    ScorePage* page = &document->firstPage;
    ShowPage(page);
    LayoutPageSystems(page, view);
    const std::vector<ScoreSystem*> systems = Systems(page);
    ASSERT_GE(systems.size(), 2u);
    ScoreSystem* first = systems[0];
    const int y1 = StaffBottomY(first, 1);
    const int y2 = StaffBottomY(first, 2);
    const int y3 = StaffBottomY(first, 3);
    const int top2 = StaffTopLineY(first, document, 2);
    struct Case
    {
        const char* name;
        int top, bottom;
        bool meets[3];
    };
    // The last case shows that the band of staff 1 reaches up to the top of the page, as a strip
    // far above its lines still meets it. A strip inside a gap meets the staves on both sides,
    // while one held to a staff's own lines meets that staff alone.
    const Case cases[] = {
        // Neighbouring bands share the gap between two staves.
        {"staff 2's lines", top2, y2 + 1, {false, true, false}},
        {"staff 1's lines", y1 - 256, y1, {true, false, false}},
        {"the gap below staff 1", y1 + 64, top2 - 64, {true, true, false}},
        {"staves 2 and 3", top2, y3 - 64, {false, true, true}},
        {"above the page's music", kPageTopOrigin, kPageTopOrigin + 64, {true, false, false}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const win::RECT rect{kPageLeftOrigin, c.top, kPageWidth + kPageLeftOrigin, c.bottom};
        for (int staff = 1; staff <= 3; ++staff)
        {
            SCOPED_TRACE(staff);
            EXPECT_EQ(StaffBandMeetsRect(first, view, page, 1, 3, staff, &rect) != 0,
                      c.meets[staff - 1]);
        }
        // Nothing of the second system.
        EXPECT_EQ(StaffBandMeetsRect(systems[1], view, page, 1, 3, 1, &rect), 0);
    }
    // A rectangle inside staff 2 is widened to the whole span that staff may draw in: from the row
    // just under the bottom line of staff 1, y1 + 1, down to at least its own bottom line, but not
    // as far as the bottom line of staff 1 in the next system.
    win::RECT band{};
    const win::RECT middle{kPageLeftOrigin, top2 + 1, kPageWidth + kPageLeftOrigin, y2};
    SystemStaffSpanInRect(page, &middle, &band);
    EXPECT_EQ(band.top, y1 + 1);
    EXPECT_LT(band.bottom, StaffBottomY(systems[1], 1));
    EXPECT_GE(band.bottom, y2);
}

TEST_F(PagePaintTest, PaintingLeavesTheDocumentUntouched)
{
    MakePaintedScore();
    // An empty ossia staff and a system whose origin lies left of the page:
    // painting shows neither fault by changing the score.
    document->StaffAt(2)->flags |= 0x10;
    ScoreSystem* bad = Systems(&document->firstPage).back();
    bad->x = kPageLeftOrigin - 2048;
    for (ScorePage* page : Pages())
        LayoutPageSystems(page, view);
    // Set again because the layout above may have moved the system; the paint has to meet the bad
    // origin whatever the layout did.
    bad->x = kPageLeftOrigin - 2048;
    // The snapshot comes after the layout, which may write to the score. The loop below keeps
    // systemsStale at 0 so that no layout is asked for during the paint and any changed byte is
    // the painter's.
    const std::vector<std::uint8_t> before = PoolBytes(*document->pool);
    const auto changes = document->pool->changeCount;
    for (ScorePage* page : Pages())
    {
        ShowPage(page);
        view->systemsStale = 0;
        DrawScoreView(view, 0);
    }
    EXPECT_EQ(document->pool->changeCount, changes);
    EXPECT_EQ(FirstDifference(PoolBytes(*document->pool), before), -1)
        << "the document's bytes are as they were";
}

TEST_F(PagePaintTest, EmptyOssiaStavesAreLeftOutUntilTheyHoldNotes)
{
    MakePaintedScore();
    ScorePage* page = &document->firstPage;
    ScoreSystem* system = page->firstSystem;
    ASSERT_NE(system, nullptr);
    document->StaffAt(2)->flags |= 0x10;
    Paint(page);
    EXPECT_EQ(IsStaffRowPainted(system, 1), 1);
    EXPECT_EQ(IsStaffRowPainted(system, 2), 0);
    // Leaving the row out is a decision of the painter alone: the system still reports the staff
    // as not hidden.
    EXPECT_FALSE(system->IsStaffHidden(2));

    // The note goes into the system's second measure, so a check of the first measure only would
    // not find it. It is linked in by hand as the first object of the voice, and Paint then marks
    // the systems stale so that the row is judged anew.
    StaffMeasure* cell = document->StaffAt(2)->MeasureAt(system->firstMeasure + 1);
    ASSERT_NE(cell, nullptr);
    ScoreObject* note = document->CreateObject(ObjectType::Note);
    ASSERT_NE(note, nullptr);
    ObjectList* voice = cell->VoiceList(0);
    ASSERT_NE(voice, nullptr);
    voice->next = note;
    note->previous = voice;
    Paint(page);
    EXPECT_EQ(IsStaffRowPainted(system, 2), 1);
}

TEST_F(PagePaintTest, NotesArePaintedThroughOneGroupPerBeamOrChord)
{
    MakePaintedScore();
    ScorePage* page = &document->firstPage;
    ScoreSystem* system = page->firstSystem;
    ASSERT_NE(system, nullptr);
    Paint(page);
    const win::test::Image empty = Pixels();
    ASSERT_NO_FATAL_FAILURE(PutBeamOverBarline(system->firstMeasure));
    // The page was already painted without notes, so the groups have to be marked stale or the
    // next paint would go on using the old ones.
    view->gripsStale = 1;
    ClearCanvas();
    Paint(page);

    const std::vector<BeamGroupObject*> groups = Groups();
    // Four beamed chords share one group, and the quarter and the rest have one each, which makes
    // three. The chord after the barline must not head a group of its own, though it is the first
    // of the beam in its measure.
    ASSERT_EQ(groups.size(), 3u);
    int beams = 0;
    for (BeamGroupObject* group : groups)
    {
        EXPECT_NE(group->firstChord, carried);
        beams += group->firstChord == beamFirst;
    }
    EXPECT_EQ(beams, 1);
    EXPECT_NE(FindBeamGroup(view, quarter), nullptr);
    EXPECT_NE(FindBeamGroup(view, rest), nullptr);
    EXPECT_EQ(FindBeamGroup(view, carried)->firstChord, beamFirst);

    // The notes put ink on staff 1 of the first system, over the barline.
    const win::test::Image image = Pixels();
    // Counts pixels that are dark now and were light in the empty picture, so staff lines and
    // barlines do not count. The search starts 1024 units, 32 pixels, above the top line to take
    // in stems and high notes.
    int inked = 0;
    const int top = StaffTopLineY(system, document, 1) - 1024;
    const int bottom = StaffBottomY(system, 1);
    for (int y = PixelY(top); y <= PixelY(bottom); ++y)
        for (int x = 0; x < image.width; ++x)
            inked += (image.At(x, y) & 0xFF) < 0x80 && (empty.At(x, y) & 0xFF) >= 0x80;
    EXPECT_GT(inked, 0);
}

TEST_F(PagePaintTest, GroupsAreBuiltAgainOnlyAfterAChange)
{
    MakePaintedScore();
    ScorePage* page = &document->firstPage;
    ScoreSystem* system = page->firstSystem;
    ASSERT_NE(system, nullptr);
    ASSERT_NO_FATAL_FAILURE(PutBeamOverBarline(system->firstMeasure));
    Paint(page);
    BeamGroupObject* before = FindBeamGroup(view, quarter);
    ASSERT_NE(before, nullptr);
    Paint(page);
    // The same pointer after a second paint shows that the group was kept. After the note is added
    // and gripsStale is set, the count has to go from three to four.
    EXPECT_EQ(FindBeamGroup(view, quarter), before);
    EXPECT_EQ(Groups().size(), 3u);

    TimedObject* added = Put<NoteObject>(2, system->firstMeasure + 2, 0, 10, -4);
    ASSERT_NE(added, nullptr);
    view->gripsStale = 1;
    Paint(page);
    EXPECT_NE(FindBeamGroup(view, added), nullptr);
    EXPECT_EQ(Groups().size(), 4u);

    // Another page has groups of its own notes only.
    ScorePage* second = Pages().at(1);
    Paint(second);
    EXPECT_EQ(FindBeamGroup(view, quarter), nullptr);
}

TEST_F(PagePaintTest, DragImagesOfStemsAndBeamsEraseThemselves)
{
    MakePaintedScore();
    ScorePage* page = &document->firstPage;
    ASSERT_NE(page->firstSystem, nullptr);
    ASSERT_NO_FATAL_FAILURE(PutBeamOverBarline(page->firstSystem->firstMeasure));
    Paint(page);
    for (TimedObject* note : {beamFirst, quarter})
    {
        BeamGroupObject* group = FindBeamGroup(view, note);
        ASSERT_NE(group, nullptr);
        SelectionGrip* head = ScoreView::FindObjectGrip(view, group);
        ASSERT_NE(head, nullptr);
        // The grips of one object follow each other in the chain, so the loop ends at the first
        // grip of another object, or at part 3 if that comes sooner.
        for (SelectionGrip* grip = head; grip && grip->object == group && grip->part < 3;
             grip = grip->next)
        {
            SCOPED_TRACE(testing::Message() << (group->IsBeam() ? "beam" : "chord") << " handle "
                                            << int(grip->part));
            // Taken anew for each handle. The image must change the pixels when drawn and bring
            // back this exact picture when erased, with kDragImageShown following both steps.
            const win::test::Image before = Pixels();
            group->BeginDrag(grip);
            group->DrawDragImage(reinterpret_cast<ObjectValue>(grip), 0);
            EXPECT_NE(group->flags & BeamGroupObject::kDragImageShown, 0);
            EXPECT_FALSE(Pixels().pixels == before.pixels);
            group->EraseDragImage(reinterpret_cast<ObjectValue>(grip), 0);
            EXPECT_EQ(group->flags & BeamGroupObject::kDragImageShown, 0);
            EXPECT_TRUE(Pixels().pixels == before.pixels);
        }
    }
}

TEST_F(PagePaintTest, PaintingNotesLeavesTheDocumentUntouched)
{
    MakePaintedScore();
    ScorePage* page = &document->firstPage;
    ASSERT_NE(page->firstSystem, nullptr);
    ASSERT_NO_FATAL_FAILURE(PutBeamOverBarline(page->firstSystem->firstMeasure));
    for (ScorePage* p : Pages())
        LayoutPageSystems(p, view);
    // Stems and beam lines as the formatting sets them.
    for (TimedObject* first : {beamFirst, quarter})
    {
        StaffMeasure* cell = StaffMeasureHolding(first);
        ASSERT_NE(cell, nullptr);
        // LayoutChordOrGroup works with the view's location, so the view is first moved to the
        // staff and measure that hold the note. Two calls are enough for the five chords, since
        // the beam is laid out from its first note.
        SetViewLocationInSystem(view, page->firstSystem, 1, cell->column->index);
        LayoutChordOrGroup(cell, view, first, 0);
    }
    std::vector<TimedObject*> beamed;
    for (TimedObject* chord = beamFirst; chord; chord = chord->nextInBeam)
        beamed.push_back(chord);
    ASSERT_EQ(beamed.size(), 4u);
    std::vector<std::uint16_t> scratch;
    for (TimedObject* chord : beamed)
        scratch.push_back(chord->workA);
    const std::vector<std::uint8_t> formatted = PoolBytes(*document->pool);
    const auto changes = document->pool->changeCount;
    const auto paintAll = [&]
    {
        for (ScorePage* p : Pages())
        {
            ShowPage(p);
            view->systemsStale = 0;
            DrawScoreView(view, 0);
        }
    };
    // Drawing a beam writes its results back into the beamed notes: the
    // stem lengths (formatting has set them already, so they stay) and the
    // scratch copy of their codes. Nothing else changes, and painting
    // again changes no byte at all.
    paintAll();
    // The values written by the first paint are set aside and the old ones put back, so that the
    // whole pool can be compared in one go with workA left out of it.
    std::vector<std::uint16_t> written;
    for (std::size_t i = 0; i < beamed.size(); ++i)
    {
        written.push_back(beamed[i]->workA);
        beamed[i]->workA = scratch[i];
    }
    EXPECT_EQ(FirstDifference(PoolBytes(*document->pool), formatted), -1)
        << "the first paint wrote more than the scratch copies";
    // The painted values return before the second snapshot. Otherwise the second paint would write
    // them again and be reported as a change.
    for (std::size_t i = 0; i < beamed.size(); ++i)
        beamed[i]->workA = written[i];
    const std::vector<std::uint8_t> before = PoolBytes(*document->pool);
    paintAll();
    EXPECT_EQ(document->pool->changeCount, changes);
    EXPECT_EQ(FirstDifference(PoolBytes(*document->pool), before), -1)
        << "the document's bytes are as they were";
}

// Set VELMORA_UPDATE_GOLDEN=1 to write the image anew after a deliberate change.
TEST_F(PagePaintTest, WholePageMatchesTheStoredImage)
{
    MakePaintedScore();
    ScorePage* page = &document->firstPage;
    ShowPage(page);
    LayoutPageSystems(page, view);
    ScoreSystem* system = page->firstSystem;
    ASSERT_NE(system, nullptr);
    // A hyphen and an extender under staff 2 of the first system.
    const int lyricY = StaffBottomY(system, 2) + 768;
    LyricConnectorRecord hyphen{};
    hyphen.system = system;
    hyphen.x = system->x + 2048;
    hyphen.y = lyricY;
    hyphen.width = 512;
    hyphen.measure = static_cast<std::int16_t>(system->firstMeasure);
    hyphen.staff = 2;
    hyphen.kind = kLyricHyphen;
    win::LOGFONTA font{};
    // A negative height asks for the character height without leading: 384 / 32 = 12 pixels. The
    // slot is filled before a record names font 1.
    font.lfHeight = -384;
    std::strcpy(font.lfFaceName, "Times New Roman");
    document->fontSlots[1].fontReference = FontRefOfLogFont(&font);
    hyphen.font = 1;
    hyphen.fontTable = 1;
    // The last syllable of the page holds its extender to the music's end.
    LyricConnectorRecord extender = hyphen;
    extender.system = Systems(page).back();
    extender.x = system->x + 8192;
    extender.y = StaffBottomY(extender.system, 2) + 768;
    extender.kind = kLyricExtender;
    ASSERT_EQ(AddLyricConnector(view, hyphen), 1);
    LyricConnectorRecord next = hyphen;
    next.x = system->x + 4096;
    next.kind = 0;
    ASSERT_EQ(AddLyricConnector(view, next), 1);
    // Added last, so no record follows the extender, unlike the hyphen, which has the next
    // syllable after it.
    ASSERT_EQ(AddLyricConnector(view, extender), 1);
    ProbeObject box;
    box.fill = {system->x, kPageTopOrigin + 1024, system->x + 4096, kPageTopOrigin + 1536};
    page->Attach(&box);
    Paint(page);
    // Unhooked directly after the paint, because GTEST_SKIP below can leave the test early.
    page->pageObjects.next = nullptr;

    const win::test::Image image = Pixels();
    const std::string path = std::string(VELMORA_FIXTURES_DIR) + "/render/page_first.png";
    std::string detail;
    const win::test::GoldenOutcome outcome = win::test::CompareWithGolden(image, path, &detail);
    // A run that has just written the image has compared nothing, so it is reported as skipped and
    // not as passed.
    if (outcome == win::test::GoldenOutcome::Written)
        GTEST_SKIP() << detail;
    EXPECT_EQ(outcome, win::test::GoldenOutcome::Matches) << detail;
}

// A page of notes: chords with ledger lines, beams (one over a barline, one
// of sixteenths), stems both ways and rests of every value, painted whole.
// Set VELMORA_UPDATE_GOLDEN=1 to write the image anew after a deliberate change.
TEST_F(PagePaintTest, PageOfNotesMatchesTheStoredImage)
{
    MakePaintedScore();
    ScorePage* page = &document->firstPage;
    ScoreSystem* system = page->firstSystem;
    ASSERT_NE(system, nullptr);
    const int m = system->firstMeasure;
    std::vector<TimedObject*> chords;
    // The first position makes the note that owns the stem, and the others join it with stemOwner
    // 0. Only that first note goes into chords, so the indices used below count chords, not notes.
    const auto chord = [&](int measure, int tick, int code, std::initializer_list<int> positions)
    {
        TimedObject* first = nullptr;
        for (int position : positions)
        {
            TimedObject* note = Put<NoteObject>(1, measure, tick, code, position);
            ASSERT_NE(note, nullptr);
            if (first)
                note->stemOwner = 0;
            else
                chords.push_back(first = note);
        }
    };
    // Links count - 1 neighbouring pairs: beam(4, 4) joins chords 4 to 7 and leaves chord 8 alone.
    const auto beam = [&](std::size_t from, std::size_t count)
    {
        for (std::size_t i = from; i + 1 < from + count; ++i)
            Beam(chords[i], chords[i + 1]);
    };
    // Measure 1: a triad with a ledger line below, two beamed eighths, a
    // high half note with ledger lines, then two eighths beamed on into
    // measure 2.
    chord(m, 0, 10, {-2, 0, 2});
    chord(m, 1024, 9, {-4});
    chord(m, 1536, 9, {-5});
    chord(m, 2048, 10, {-11});
    chord(m, 3072, 9, {-3});
    chord(m, 3584, 9, {-5});
    chord(m + 1, 0, 9, {-4});
    chord(m + 1, 512, 9, {-6});
    chord(m + 1, 1024, 11, {-1, -3});
    chord(m + 1, 3072, 10, {3});
    // Measure 3: four sixteenths, a dotted half.
    chord(m + 2, 0, 8, {-2});
    chord(m + 2, 256, 8, {-3});
    chord(m + 2, 512, 8, {-4});
    chord(m + 2, 768, 8, {-5});
    chord(m + 2, 1024, 11, {-7});
    chords.back()->dots = 1;
    // Measure 4: a whole note two ledger lines below the staff.
    chord(m + 3, 0, 12, {4});
    // Guards the fixed indices below: 1 and 2 are the first beamed eighths, 4 to 7 the beam over
    // the barline and 10 to 13 the sixteenths. A chord inserted above shifts them all.
    ASSERT_EQ(chords.size(), 16u);
    beam(1, 2);
    chords[5]->beamToNextMeasure = 1;
    chords[6]->beamFromPreviousMeasure = 1;
    chords[6]->beamStartOffset = 1;
    beam(4, 4);
    beam(10, 4);
    // Staff 2: a whole rest, then every shorter rest, then a breve rest.
    ASSERT_NE(Put<RestObject>(2, m, 0, 12, -6), nullptr);
    // The rests start at 0, 2048, 3072, 3584, 3840, 3968 and 4032. The last one, code 5, lasts 32
    // ticks and ends at 4064, so the row fits into a measure of 4096.
    int tick = 0;
    for (int code = 11; code >= 5; --code)
    {
        ASSERT_NE(Put<RestObject>(2, m + 1, tick, code, -4), nullptr);
        tick += 1 << code;
    }
    ASSERT_NE(Put<RestObject>(2, m + 2, 0, 13, -4), nullptr);
    ASSERT_NE(Put<RestObject>(2, m + 3, 0, 10, -4), nullptr);

    // Accidentals: a sharp on the first eighth, a flat on the top of the
    // half-note second and a natural on the first sixteenth.
    ShowPage(page);
    const std::pair<TimedObject*, int> accidentals[] = {
        {chords[1], 1}, {chords[8], 3}, {chords[10], 5}};
    for (const auto& [note, code] : accidentals)
    {
        // The accidental is set through the view's location, so the view moves to each note's
        // measure first. This happens before LayoutPageSystems, so the layout already sees the
        // accidentals.
        SetViewLocationInSystem(view, system, 1, StaffMeasureHolding(note)->column->index);
        ASSERT_EQ(SetNoteAccidentalCode(note, view, code), 1);
    }
    LayoutPageSystems(page, view);
    view->systemsStale = 0;
    // Stems and beam lines as the formatting sets them.
    for (TimedObject* first : chords)
    {
        // A beam is laid out once, from its first note. Of the 16 chords, seven follow another in
        // a beam and are skipped, which leaves nine calls.
        if (first->previousInBeam)
            continue;
        StaffMeasure* cell = StaffMeasureHolding(first);
        ASSERT_NE(cell, nullptr);
        SetViewLocationInSystem(view, system, 1, cell->column->index);
        LayoutChordOrGroup(cell, view, first, 0);
    }
    ClearCanvas();
    // Called directly and not through Paint, which would mark the systems stale again after the
    // layout made above.
    DrawScoreView(view, 0);

    const win::test::Image image = Pixels();
    const std::string path = std::string(VELMORA_FIXTURES_DIR) + "/render/page_notes.png";
    std::string detail;
    const win::test::GoldenOutcome outcome = win::test::CompareWithGolden(image, path, &detail);
    if (outcome == win::test::GoldenOutcome::Written)
        GTEST_SKIP() << detail;
    EXPECT_EQ(outcome, win::test::GoldenOutcome::Matches) << detail;
}

TEST(UpdatePageExtentTest, PaperAndOrientationGiveThePageSize)
{
    struct Case
    {
        const char* name;
        std::uint8_t paper;
        const char* width;
        const char* height;
        std::uint8_t orientation;
        int expectWidth, expectHeight;
    };
    // At a staff scale of 4096 an inch is 4096 units: Letter gives 8.5 * 4096 = 34816 by 11 * 4096
    // = 45056. For A4, 21 / 2.54 * 4096 is 33864.57 and is cut to 33864. One centimetre would be
    // 1612 units and two 3225, so both sides of the tiny paper rise to 4096.
    const Case cases[] = {
        {"custom A4 in centimetres", 0, "21.00", "29.70", 1, 33864, 47894},
        {"A4 from the paper table", 9, "0", "0", 1, 33864, 47894},
        {"A4 landscape", 9, "0", "0", 2, 47894, 33864},
        {"Letter", 1, "0", "0", 1, 34816, 45056},
        {"tiny custom paper keeps the least extent", 0, "1.00", "2.00", 1, 4096, 4096},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case has its own pool and document, so no setting carries over from the case
        // before. The document is built inside the pool and is not deleted separately.
        DocumentPool pool;
        ScoreDocument* document = ScoreDocument::ConstructInPool(&pool);
        ASSERT_NE(document, nullptr);
        document->staffScale = 4096;
        document->settings.paperSize = c.paper;
        document->settings.customWidthBcd = ParseBcd(c.width);
        document->settings.customHeightBcd = ParseBcd(c.height);
        document->settings.orientation = c.orientation;
        ASSERT_EQ(UpdatePageExtent(document), 1);
        EXPECT_EQ(document->pageWidth, c.expectWidth);
        EXPECT_EQ(document->pageHeight, c.expectHeight);
        // The top follows from the height alone and may be negative: Letter gives 45056 - 30720 =
        // 14336, the tiny paper 4096 - 30720 = -26624.
        EXPECT_EQ(document->pageTop, c.expectHeight - 30720);
    }
}

namespace
{

TEST_F(PagePaintTest, ThePagesGripsDrawnInXorShowAndVanishAgain)
{
    MakePaintedScore();
    ScorePage* page = &document->firstPage;
    ASSERT_NE(page->firstSystem, nullptr);
    ASSERT_NO_FATAL_FAILURE(PutBeamOverBarline(page->firstSystem->firstMeasure));
    Paint(page);
    ASSERT_EQ(view->gripsBuilt, 1) << "the paint built the grips";
    const win::test::Image before = Pixels();
    // Drawing in white with XOR inverts the pixels underneath, so drawing the same shapes a second
    // time restores them. This holds only if both passes draw the same grips.
    const int oldRop = view->viewDC.SetROP2(win::R2_XORPEN);
    const win::HGDIOBJ oldPen = view->viewDC.SelectObject(win::GetStockObject(win::WHITE_PEN));
    const win::HGDIOBJ oldBrush = view->viewDC.SelectObject(win::GetStockObject(win::WHITE_BRUSH));
    const auto drawAll = [&]
    {
        int markers = 0;
        // The outer loop follows the ring of entries until the view's end marker, the inner one
        // the grips chained to each entry. The return value is the number of note markers met.
        for (SelectionGrip* e = ScoreView::FirstGrip(view); e && e != &view->ringEnd;
             e = e->ringNext)
        {
            DrawObjectGrips(e, e, 0);
            for (SelectionGrip* g = e; g; g = g->next)
                markers += g->kind == kGripNoteMarker;
        }
        return markers;
    };
    // Four chords in the beam, the quarter and the rest make six.
    EXPECT_EQ(drawAll(), 6) << "a marker for every chord and the rest";
    const win::test::Image shown = Pixels();
    // Written for looking at by eye; no check depends on it.
    win::test::WritePng(shown, std::string(VELMORA_BINARY_DIR) + "/page_with_grips.png");
    EXPECT_NE(before, shown);
    drawAll();
    EXPECT_EQ(before, Pixels()) << "drawn again, every pixel is back";
    // The old mode, pen and brush go back into the view's DC before TearDown releases it. The
    // white pen and brush are stock objects and need no deleting.
    view->viewDC.SetROP2(oldRop);
    view->viewDC.SelectObject(oldPen);
    view->viewDC.SelectObject(oldBrush);
}

} // namespace
