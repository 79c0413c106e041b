/*
 * Checks what text looks like once painted: a page title, lyrics under notes, and the records that
 * lyric drawing queues for hyphens and extenders. Each test calls SetUpScore, puts notes on staff
 * 1, then paints the whole page or draws single lyrics, and compares pixels or reads the record
 * list. A lyric drawn by itself needs LyricPoint first, because that call moves the view to the
 * lyric's measure. The helpers share one view, one memory canvas and one bitmap, which TearDown
 * takes apart along with the program's fonts.
 */
#include "model/ObjectChains.h"
#include "model/ObjectTypes.h"
#include "model/Positions.h"
#include "model/TextBearingObject.h"
#include "notes/NoteObject.h"
#include "render/DocumentFonts.h"
#include "render/Fonts.h"
#include "render/GlyphMetrics.h"
#include "render/HorizontalLayout.h"
#include "render/LyricConnector.h"
#include "render/MusicFontTable.h"
#include "render/MusicFonts.h"
#include "render/PagePaint.h"
#include "render/StaffMetrics.h"
#include "render/TextDrawingOperations.h"
#include "render/ViewDevice.h"
#include "render/ViewDeviceServices.h"
#include "tests/render/SystemPlacementFixture.h"
#include "view/ViewLocation.h"
#include "win/gdi.h"
#include "win/gdi_test.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace
{

constexpr int kZoom = 4; // 32 layout units to a pixel
constexpr int kUnitsPerPixel = 128 / kZoom;
// Bit of engravingFlags. When set, a lyric is centred on its first characters and drawing it
// queues a record; when clear, it is centred as a whole and queues none.
constexpr std::uint8_t kLyricAlignment = 0x80;

} // namespace

// A laid-out one-staff score painted on a white bitmap of its first page,
// with the program's fonts and the document's music font.
class TextPaintTest : public SystemPlacementFixture
{
  protected:
    // The division drops any part pixel, so one more is added. The pixel that PixelX gives for the
    // right edge of the page still falls inside the bitmap.
    static constexpr int kPixelsWide = kPageWidth / kUnitsPerPixel + 1;
    static constexpr int kPixelsHigh = kPageHeight / kUnitsPerPixel + 1;

    // Must run before the other helpers, which need the canvas, page and system it sets. A page
    // width passed in changes the layout only: the bitmap keeps its fixed size, so a test with a
    // very wide page has to check records rather than pixels.
    void SetUpScore(int pageWidth = kPageWidth)
    {
        ASSERT_NE(MakeScore(1, 4, 3, 12), nullptr);
        SetPageSize(pageWidth, kPageHeight);
        ResetMusicFontTable();
        ASSERT_EQ(0, InstallMusicFonts());
        ASSERT_EQ(1, InitFonts());
        // Set only after both font calls have succeeded. A failed ASSERT above returns first, and
        // TearDown then skips the font cleanup.
        fontsReady_ = true;
        // This and the next global outlive the test. They are zeroed for a known start, and
        // TearDown puts back the values saved when the fixture was constructed.
        gRulersShown = 0;
        gTextSpacingReference = 0;
        canvas = win::CreateCompatibleDC(nullptr);
        bitmap = win::CreateCompatibleBitmap(canvas, kPixelsWide, kPixelsHigh);
        oldBitmap = win::SelectObject(canvas, bitmap);
        view->zoom = kZoom;
        // Puts the page's top left corner at pixel 0,0. PixelX and PixelY rely on this origin and
        // on kZoom.
        view->scrollOrigin = {kPageLeftOrigin, kPageTopOrigin};
        view->clientRect = {0, 0, kPixelsWide, kPixelsHigh};
        view->paintDC = canvas;
        ASSERT_EQ(1, PrepareViewDC(view));
        ASSERT_EQ(1, SetupDocumentMusicFont(view));
        page = &document->firstPage;
        view->layoutPage = page;
        view->location.page = page;
        LayoutPageSystems(page, view);
        system = page->firstSystem;
        ASSERT_NE(system, nullptr);
        win::LOGFONTA font{};
        // A negative height asks for the character height without internal leading. 384 units are
        // 12 pixels at this zoom, and the 768 used for slot 2 are 24.
        font.lfHeight = -384;
        font.lfWeight = 400;
        // Without smoothing there are no blended edge pixels, so ink counts and widths do not
        // depend on them.
        font.lfQuality = win::NONANTIALIASED_QUALITY;
        std::strcpy(font.lfFaceName, "Arial");
        ASSERT_EQ(1, SetDocumentFontLogFont(document, kWinFontTable, 1, &font));
        font.lfHeight = -768;
        ASSERT_EQ(1, SetDocumentFontLogFont(document, kWinFontTable, 2, &font));
        Clear();
    }

    // Also copes with a SetUpScore that stopped halfway, hence the null checks. The records and
    // the view's DC go before the canvas, and the base fixture comes last because the steps above
    // still use the view.
    void TearDown() override
    {
        if (view)
        {
            FreeLyricConnectors(view);
            if (canvas)
            {
                ReleaseViewDC(view);
                view->paintDC = nullptr;
            }
        }
        if (canvas)
        {
            // GDI does not delete a bitmap that is still selected into a DC, so the old one goes
            // back first.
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
        gRulersShown = rulers_;
        gTextSpacingReference = spacing_;
        SystemPlacementFixture::TearDown();
    }

    void Clear()
    {
        const win::RECT paper{0, 0, kPixelsWide, kPixelsHigh};
        const win::HBRUSH white = win::CreateSolidBrush(0xFFFFFF);
        // The rectangle is in pixels, while the canvas may carry the view's layout mapping. The
        // mapping is reset for the fill and then restored, so later drawing still lands in layout
        // units.
        const int saved = win::SaveDC(canvas);
        win::SetMapMode(canvas, win::MM_TEXT);
        win::SetWindowOrgEx(canvas, 0, 0, nullptr);
        win::SetViewportOrgEx(canvas, 0, 0, nullptr);
        win::FillRect(canvas, &paper, white);
        win::RestoreDC(canvas, saved);
        win::DeleteObject(white);
    }

    void PaintFirstPage()
    {
        // In layout units, with 64 units (two pixels) to spare at the right and bottom so that the
        // page edges are included.
        const win::RECT whole{kPageLeftOrigin, kPageTopOrigin, kPageWidth + kPageLeftOrigin + 64,
                              kPageHeight + kPageTopOrigin + 64};
        view->updateRect = whole;
        view->visibleArea = whole;
        view->systemsStale = 1;
        DrawScoreView(view, 0);
    }

    win::test::Image Pixels() const { return win::test::DCPixels(canvas); }

    NoteObject* AddNote(int measure, int tick)
    {
        StaffMeasure* cell = document->StaffAt(1)->MeasureAt(measure);
        EXPECT_NE(cell, nullptr);
        auto* note = static_cast<NoteObject*>(document->CreateObject(ObjectType::Note));
        EXPECT_NE(note, nullptr);
        if (!note || !cell)
            return nullptr;
        note->tick = static_cast<std::uint16_t>(tick);
        // Appends to the end of voice 0 whatever the tick, so several notes in one measure must be
        // added in time order.
        InsertChainAfter(LastInChain(cell->VoiceList(0)), note);
        return note;
    }

    // A lyric of line 0 under the note, in font slot 1.
    TextBearingObject* AddLyric(NoteObject* note, const char* text)
    {
        auto* lyric = static_cast<TextBearingObject*>(document->CreateObject(ObjectType::Lyric));
        EXPECT_NE(lyric, nullptr);
        if (!lyric || !note)
            return nullptr;
        EXPECT_GT(lyric->SetText(document, text), 0);
        lyric->flags |= TextBearingObject::kWinFont;
        // The same slot that TextWidth measures with, so expected and drawn widths come from one
        // font.
        lyric->fontSlot = 1;
        lyric->anchor.dy = 1024;
        EXPECT_NE(0, InsertUniqueMark(note, document, lyric));
        return lyric;
    }

    // Where the lyric is drawn, with the view standing at its measure.
    win::POINT LyricPoint(TextBearingObject* lyric, int measure)
    {
        // Drawing depends on this position, so tests call LyricPoint before Draw even when they
        // ignore the point it returns.
        SetViewLocationInSystem(view, system, 1, measure);
        win::POINT point{};
        EXPECT_TRUE(TextBearingPoint(lyric, view, &point));
        return point;
    }

    // Width in layout units of the first length characters, measured on the view's own DC in the
    // lyric font. Passing 4 for "word," leaves the comma out.
    int TextWidth(const char* text, int length)
    {
        const win::LOGFONTA* font = DocumentFontLogFont(document, kWinFontTable, 1);
        EXPECT_NE(font, nullptr);
        const win::HFONT handle = win::CreateFontIndirectA(font);
        const win::HGDIOBJ old = view->viewDC.SelectObject(handle);
        win::SIZE size{};
        view->viewDC.GetTextExtent(text, length, &size);
        view->viewDC.SelectObject(old);
        win::DeleteObject(handle);
        return size.cx;
    }

    // Undoes the scroll origin and zoom: a point 64 units right of the page edge gives pixel 2.
    static int PixelX(int x) { return (x - kPageLeftOrigin) / kUnitsPerPixel; }
    static int PixelY(int y) { return (y - kPageTopOrigin) / kUnitsPerPixel; }

    // Pixels that differ between two images within the layout rectangle.
    static int ChangedWithin(const win::test::Image& a, const win::test::Image& b,
                             const win::RECT& area)
    {
        // Both edges of the area count, and it is clamped to the bounds of a, so b must be at
        // least as large.
        int changed = 0;
        for (int y = std::max(0, PixelY(area.top)); y <= PixelY(area.bottom) && y < a.height; ++y)
            for (int x = std::max(0, PixelX(area.left)); x <= PixelX(area.right) && x < a.width;
                 ++x)
                changed += a.At(x, y) != b.At(x, y);
        return changed;
    }

    static int ChangedAnywhere(const win::test::Image& a, const win::test::Image& b)
    {
        int changed = 0;
        for (int y = 0; y < a.height; ++y)
            for (int x = 0; x < a.width; ++x)
                changed += a.At(x, y) != b.At(x, y);
        return changed;
    }

    win::HDC canvas = nullptr;
    win::HBITMAP bitmap = nullptr;
    win::HGDIOBJ oldBitmap = nullptr;
    // Page and system belong to the document and are not freed here.
    ScorePage* page = nullptr;
    ScoreSystem* system = nullptr;

  private:
    bool fontsReady_ = false;
    std::uint8_t rulers_ = gRulersShown;
    std::uint8_t spacing_ = gTextSpacingReference;
};

TEST_F(TextPaintTest, APageShowsItsTitleAndTheLyricUnderANote)
{
    SetUpScore();
    NoteObject* note = AddNote(1, 0);
    ASSERT_NE(note, nullptr);
    // The note is already in the first image, so any difference in the second comes from the title
    // and the lyric.
    PaintFirstPage();
    const win::test::Image without = Pixels();

    auto* title = static_cast<TextBearingObject*>(document->CreateObject(ObjectType::TextLine));
    ASSERT_NE(title, nullptr);
    ASSERT_GT(title->SetText(document, "Overture"), 0);
    title->flags |= TextBearingObject::kWinFont;
    title->fontSlot = 2;
    page->Attach(title);
    view->location.page = page;
    const win::POINT titleAt{kPageLeftOrigin + kPageWidth / 2, kPageTopOrigin + 1600};
    PointsToPagePositions(view, &title->anchor, &titleAt, 1);
    TextBearingObject* lyric = AddLyric(note, "Sing");
    ASSERT_NE(lyric, nullptr);
    const win::POINT lyricAt = LyricPoint(lyric, 1);

    Clear();
    PaintFirstPage();
    const win::test::Image with = Pixels();
    // Each area reaches a little more than one character height above the text's point and a few
    // pixels below it. The two areas must not overlap, or shared pixels would count twice and the
    // sum below would not match the total.
    const int titleInk = ChangedWithin(
        without, with, {titleAt.x - 3000, titleAt.y - 800, titleAt.x + 3000, titleAt.y + 200});
    const int lyricInk = ChangedWithin(
        without, with, {lyricAt.x - 1500, lyricAt.y - 400, lyricAt.x + 1500, lyricAt.y + 100});
    EXPECT_GT(titleInk, 20);
    EXPECT_GT(lyricInk, 10);
    EXPECT_EQ(ChangedAnywhere(without, with), titleInk + lyricInk)
        << "nothing else on the page changes";

    // Painting leaves no syllable records behind.
    EXPECT_EQ(FirstLyricConnector(view), nullptr);
}

TEST_F(TextPaintTest, LyricsAreCentredOnTheirFirstCharactersWithoutConnectors)
{
    SetUpScore();
    document->settings.engravingFlags |= kLyricAlignment;
    struct Case
    {
        const char* name;
        const char* text;
        // Expected result of LyricTextExtent: the final character, or -1 if the text is nothing
        // but an extender.
        int last;
        int centredOn; // characters; -1: half a note head
    } cases[] = {
        {"a word", "Sing", 'g', 4},
        {"a syllable before a hyphen", "Hal-", '-', 3},
        {"a syllable held by an extender", "lu_", '_', -1},
        {"a lone extender", "_", -1, -1},
        {"punctuation after a word", "word,", ',', 4},
        {"a long word on its first five", "Jerusalem", 'm', 5},
        {"a long word and its comma", "Jerusalem,", ',', 5},
    };
    NoteObject* note = AddNote(1, 0);
    ASSERT_NE(note, nullptr);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Empties the queue, so that the first record belongs to this case and its next pointer is
        // null.
        FreeLyricConnectors(view);
        TextBearingObject* lyric = AddLyric(note, c.text);
        ASSERT_NE(lyric, nullptr);
        const win::POINT at = LyricPoint(lyric, 1);
        int centre = 0;
        int width = 0;
        int length = 0;
        EXPECT_EQ(c.last, LyricTextExtent(lyric, view, nullptr, nullptr, &centre, &width, &length));
        EXPECT_EQ(static_cast<int>(std::strlen(c.text)), length);
        // Closing punctuation does not count and five characters is the limit: "Hal-" is centred
        // on "Hal", and "Jerusalem," on "Jerus".
        const int expected =
            c.centredOn < 0 ? NoteheadWidth() / 2 : TextWidth(c.text, c.centredOn) / 2;
        EXPECT_NEAR(expected, centre, 1);
        lyric->Draw(view, 0);
        const LyricConnectorRecord* record = FirstLyricConnector(view);
        ASSERT_NE(nullptr, record);
        // The record holds the left edge of the text: with the lyric's point at 5000 and a centre
        // of 100, x is 4900.
        EXPECT_EQ(at.x - centre, record->x);
        EXPECT_EQ(at.y, record->y);
        EXPECT_EQ(c.last < 0 ? kLoneExtenderMark : c.last, record->kind);
        EXPECT_EQ(note, record->note);
        EXPECT_EQ(system, record->system);
        EXPECT_EQ(1, record->staff);
        EXPECT_EQ(1, record->measure);
        EXPECT_EQ(nullptr, record->next);
        // Takes the lyric off the note, so that the next case attaches its own to a bare note.
        UnlinkObject(lyric);
    }
}

TEST_F(TextPaintTest, WithoutLyricAlignmentASyllableIsCentredWholeAndLeavesNoRecord)
{
    SetUpScore();
    // The complement is an int, so the cast cuts it to 0x7F, which clears this bit and keeps the
    // other seven.
    document->settings.engravingFlags &= static_cast<std::uint8_t>(~kLyricAlignment);
    NoteObject* note = AddNote(1, 0);
    TextBearingObject* lyric = AddLyric(note, "Hal-");
    ASSERT_NE(lyric, nullptr);
    int centre = 0;
    int width = 0;
    // With the bit clear the result is 0, not the final hyphen, and the centre is half of the
    // whole image.
    EXPECT_EQ(0, LyricTextExtent(lyric, view, nullptr, nullptr, &centre, &width, nullptr));
    EXPECT_EQ(lyric->imageWidth / 2, centre);
    LyricPoint(lyric, 1);
    lyric->Draw(view, 0);
    EXPECT_EQ(nullptr, FirstLyricConnector(view));
}

TEST_F(TextPaintTest, ASyllableLeavesItsHyphenToTheConnectors)
{
    SetUpScore();
    document->settings.engravingFlags |= kLyricAlignment;
    NoteObject* note = AddNote(1, 0);
    struct Drawn
    {
        int width;
        bool queued;
    };
    // Draws one lyric on a blank canvas and measures the span of its ink. Ink from column 10 to 30
    // gives 20; a blank canvas gives a negative width, which the ASSERT on the plain syllable
    // catches.
    const auto inkWidth = [&](const char* text, bool collect) -> Drawn
    {
        FreeLyricConnectors(view);
        // Decides whether Draw queues a record and leaves out the hyphen, or draws the text whole.
        view->lyricConnectors = collect ? 1 : 0;
        TextBearingObject* lyric = AddLyric(note, text);
        EXPECT_NE(lyric, nullptr);
        if (!lyric)
            return {};
        LyricPoint(lyric, 1);
        Clear();
        lyric->Draw(view, 0);
        UnlinkObject(lyric);
        const win::test::Image image = Pixels();
        int left = image.width;
        int right = -1;
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x)
                if (image.At(x, y) != 0xFFFFFFu)
                {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        return {right - left, FirstLyricConnector(view) != nullptr};
    };
    const Drawn plain = inkWidth("Hal", true);
    const Drawn collected = inkWidth("Hal-", true);
    const Drawn whole = inkWidth("Hal-", false);
    ASSERT_GT(plain.width, 0);
    EXPECT_TRUE(collected.queued);
    EXPECT_EQ(plain.width, collected.width) << "the connector draws the hyphen";
    EXPECT_FALSE(whole.queued);
    EXPECT_GT(whole.width, plain.width) << "without connectors the syllable keeps its hyphen";
    view->lyricConnectors = 1;
}

TEST_F(TextPaintTest, SyllableRecordsKeepKeyOrderDropRepeatsAndKeepFarXWhole)
{
    // A page so wide that the last measures of a system lie more than
    // 65535 units right of the page's edge.
    SetUpScore(150000);
    document->settings.engravingFlags |= kLyricAlignment;
    std::vector<TextBearingObject*> lyrics;
    // Out of order on purpose: a list that merely kept the drawing order would fail the check
    // below.
    for (const int measure : {4, 1, 3, 2})
    {
        NoteObject* note = AddNote(measure, 0);
        ASSERT_NE(note, nullptr);
        lyrics.push_back(AddLyric(note, "la"));
        ASSERT_NE(lyrics.back(), nullptr);
    }
    const int measures[] = {4, 1, 3, 2};
    for (int i = 0; i < 4; ++i)
    {
        LyricPoint(lyrics[i], measures[i]);
        lyrics[i]->Draw(view, 0);
    }
    // Drawn again (a second view pass) and measured: nothing new.
    LyricPoint(lyrics[1], 1);
    lyrics[1]->Draw(view, 0);
    win::RECT bounds{};
    lyrics[1]->DrawWithBounds(view, &bounds);

    std::vector<int> xs;
    std::vector<int> inMeasures;
    for (const LyricConnectorRecord* r = FirstLyricConnector(view); r; r = r->next)
    {
        xs.push_back(r->x);
        inMeasures.push_back(r->measure);
    }
    ASSERT_EQ(4u, xs.size());
    EXPECT_EQ(std::vector<int>({1, 2, 3, 4}), inMeasures);
    EXPECT_TRUE(std::is_sorted(xs.begin(), xs.end()));
    // Makes sure the order check tests large values. An x of 70000 cut to 16 bits would become
    // 4464 and break the ascending order.
    ASSERT_GT(xs.back() - kPageLeftOrigin, 65535) << "the score must reach beyond 16 bits";
}
