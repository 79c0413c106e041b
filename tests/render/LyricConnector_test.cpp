/*
 * Checks when lyric hyphens and extender lines are drawn after syllables, and where they land. Two
 * plain tests cover the arithmetic of the hyphen centre and the sort key. The others lay out a
 * score, usually queue syllable records with AddLyricConnector, and let DrawLyricConnectors turn
 * them into device calls. A logging device context keeps those calls as text, which the tests
 * search for expected coordinates. SetUpScore has to run first, because the helpers read the
 * system, view and layout it leaves behind. Drawing empties the queue, so a table of cases can
 * share one score.
 */
#include "render/LyricConnector.h"

#include "model/MeasureColumn.h"
#include "model/ObjectChains.h"
#include "model/ObjectList.h"
#include "model/TextBearingObject.h"
#include "notes/NoteObject.h"
#include "render/Fonts.h"
#include "render/GlyphMetrics.h"
#include "render/HorizontalLayout.h"
#include "render/MusicFontTable.h"
#include "render/MusicFonts.h"
#include "render/PageGeometry.h"
#include "render/StaffMetrics.h"
#include "render/ViewDevice.h"
#include "render/ViewDeviceServices.h"
#include "tests/render/SystemPlacementFixture.h"
#include "win/gdi_test.h"

#include <string>
#include <vector>

class LyricConnectorTest : public SystemPlacementFixture
{
  protected:
    // Returns void because a failing ASSERT macro leaves the enclosing function with a bare
    // return.
    void SetUpScore(int pageWidth, int measures = 12)
    {
        ASSERT_NE(MakeScore(1, 4, 3, measures), nullptr);
        SetPageSize(pageWidth, kPageHeight);
        // The real music font, so that extenders use its note-head width.
        ResetMusicFontTable();
        ASSERT_EQ(0, InstallMusicFonts());
        ASSERT_EQ(1, InitFonts());
        // Set only after both font calls succeed, so TearDown frees the fonts only when they were
        // fully set up.
        fontsReady_ = true;
        logDC = win::test::CreateLoggingDC();
        view->paintDC = logDC;
        view->zoom = 2;
        ASSERT_EQ(1, PrepareViewDC(view));
        ASSERT_EQ(1, SetupDocumentMusicFont(view));
        page = &document->firstPage;
        view->layoutPage = page;
        view->location.page = page;
        // The layout has to exist before TickX is used, since that helper reads the measure x
        // records kept for the view.
        LayoutPageSystems(page, view);
        system = page->firstSystem;
        ASSERT_NE(system, nullptr);
    }

    void TearDown() override
    {
        // A setup that stopped early can leave some of these unset, so view, logDC and the fonts
        // are each tested separately.
        if (view)
        {
            FreeLyricConnectors(view);
            ReleaseViewDC(view);
            // The view drops the handle before the context is deleted below, so it does not keep a
            // dead one.
            view->paintDC = nullptr;
        }
        if (logDC)
            win::DeleteDC(logDC);
        if (fontsReady_)
        {
            FreeFonts();
            ResetMusicFontTable();
            ResetMusicFontState();
            FaceTable::Clear();
        }
        // The base class goes last because the steps above still use view.
        SystemPlacementFixture::TearDown();
    }

    // Builds a record on staff 1 of whatever the system member points to; fields not set here are
    // zero. A kind of 0 stands for a plain syllable, which draws no extender but still ends the
    // one before it.
    LyricConnectorRecord Syllable(int x, int width, std::uint8_t kind, int measure = 1,
                                  ScoreObject* note = nullptr)
    {
        LyricConnectorRecord r{};
        r.system = system;
        r.note = note;
        r.x = x;
        r.y = StaffY() + 1024;
        r.width = width;
        r.measure = static_cast<std::int16_t>(measure);
        r.staff = 1;
        r.kind = kind;
        return r;
    }

    int StaffY() const { return system->y + system->staffOffsets[1]; }

    // Appends to the end of voice list 0 without looking at the tick, so callers add the notes of
    // one measure in rising tick order. Failures use EXPECT and a null result, as ASSERT cannot
    // return from a function that yields a value.
    NoteObject* AddNote(int measure, int tick)
    {
        StaffMeasure* cell = document->StaffAt(1)->MeasureAt(measure);
        EXPECT_NE(cell, nullptr);
        auto* note = static_cast<NoteObject*>(document->CreateObject(ObjectType::Note));
        EXPECT_NE(note, nullptr);
        if (!note || !cell)
            return nullptr;
        note->tick = static_cast<std::uint16_t>(tick);
        InsertChainAfter(LastInChain(cell->VoiceList(0)), note);
        return note;
    }

    // Where the layout puts a tick of a measure of the first system.
    int TickX(int measure, int tick)
    {
        // The row is chosen by the system and the slot by the measure within it. The position is
        // then the sum of the system's x, the start of the measure's content and the tick's offset
        // inside the column.
        const MeasureXRecord* record = MeasureXRecordAt(
            view, SystemRecordRow(system, view), SystemSlotOfMeasure(system, measure));
        const MeasureColumn* column = document->StaffAt(1)->MeasureAt(measure)->column;
        return system->x + record->contentX + column->TickToX(tick);
    }

    int HyphenWidth()
    {
        win::SIZE size{};
        // Measured in the view's own context instead of being a fixed number, so the gap cases
        // stay exactly on the edge of fitting.
        view->viewDC.GetTextExtent("-", 1, &size);
        return size.cx;
    }

    std::vector<std::string> Calls(const std::string& containing)
    {
        std::vector<std::string> found;
        for (const std::string& call : win::test::LoggedCalls(logDC))
            if (call.find(containing) != std::string::npos)
                found.push_back(call);
        return found;
    }

    win::HDC logDC = nullptr;
    ScorePage* page = nullptr;
    ScoreSystem* system = nullptr;

  private:
    bool fontsReady_ = false;
};

TEST(LyricConnectorGeometry, HyphenStandsInTheGapOnlyWhenItFits)
{
    struct Case
    {
        const char* name;
        int end;
        bool hasNext;
        int next;
        int expectDrawn;
        int expectCentre;
    };
    const int limit = 9000;
    // The hyphen is 40 wide: 1000 to 1039 leaves 39, so nothing is drawn, while 1040 leaves 40 and
    // gives 1000 + 20 = 1020. With no next syllable, or one left of the end, the limit takes its
    // place: 5000 + 4000 / 2 = 7000. In the last case end + next is 4000000100, above the signed
    // 32-bit maximum of 2147483647, so the centre must come from the end plus half the gap.
    const Case cases[] = {
        {"gap narrower than the hyphen", 1000, true, 1039, 0, 0},
        {"gap just wide enough", 1000, true, 1040, 1, 1020},
        {"wide gap", 1000, true, 2000, 1, 1500},
        {"last syllable runs to the music's edge", 5000, false, 0, 1, 7000},
        {"next syllable left of the end", 5000, true, 100, 1, 7000},
        {"past 16 bits", 70000, true, 70400, 1, 70200},
        {"ends near the 32-bit sum limit", 2000000000, true, 2000000100, 1, 2000000050},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        int centre = 0;
        EXPECT_EQ(HyphenCentre(c.end, c.hasNext ? &c.next : nullptr, limit, 40, &centre),
                  c.expectDrawn);
        // The centre is compared only when a hyphen is drawn; its value otherwise is left open.
        if (c.expectDrawn)
        {
            EXPECT_EQ(centre, c.expectCentre);
        }
    }
}

// The fourth argument weighs most, then the third, then the second, and x least. Cut to 16 bits,
// 70000 would become 4464 and sort before 5000.
TEST(LyricConnectorGeometry, KeysKeepStaffLineRowAndXOrderOnWidePages)
{
    // x offsets past 65535 must not wrap below smaller ones.
    EXPECT_LT(LyricConnectorKey(5000, 0, 0, 1), LyricConnectorKey(70000, 0, 0, 1));
    // 200000 needs 18 bits, so these cases also show that a large x does not spill into the part
    // of the key above it.
    EXPECT_LT(LyricConnectorKey(200000, 0, 0, 1), LyricConnectorKey(0, 1, 0, 1));
    EXPECT_LT(LyricConnectorKey(200000, 7, 0, 1), LyricConnectorKey(0, 0, 1, 1));
    EXPECT_LT(LyricConnectorKey(200000, 7, 7, 1), LyricConnectorKey(0, 0, 0, 2));
}

TEST_F(LyricConnectorTest, RecordsSortByPlaceAndDropDuplicates)
{
    SetUpScore(110000);
    const int left = -30720;
    EXPECT_EQ(AddLyricConnector(view, Syllable(left + 70000, 100, kLyricHyphen)), 1);
    EXPECT_EQ(AddLyricConnector(view, Syllable(left + 5000, 100, kLyricHyphen)), 1);
    EXPECT_EQ(AddLyricConnector(view, Syllable(left + 40000, 100, kLyricHyphen)), 1);
    // The staff, y and x match the record before it, so it is refused even though its width and
    // kind differ.
    EXPECT_EQ(AddLyricConnector(view, Syllable(left + 40000, 300, kLyricExtender)), 0);
    std::vector<int> xs;
    for (const LyricConnectorRecord* r = FirstLyricConnector(view); r; r = r->next)
        xs.push_back(r->x - left);
    EXPECT_EQ(xs, (std::vector<int>{5000, 40000, 70000}));

    // With the setting at 0 new records are refused, yet drawing still has to clear the three
    // queued earlier.
    view->lyricConnectors = 0;
    EXPECT_EQ(AddLyricConnector(view, Syllable(left + 1000, 100, kLyricHyphen)), 0);
    DrawLyricConnectors(page, view);
    EXPECT_EQ(FirstLyricConnector(view), nullptr);
}

TEST_F(LyricConnectorTest, HyphensDrawnByGapOnAPageWiderThan16Bits)
{
    SetUpScore(80000);
    const int w = HyphenWidth();
    ASSERT_GT(w, 0);
    struct Case
    {
        const char* name;
        int x;
        int gap;
        std::size_t hyphens;
    };
    const Case cases[] = {
        {"narrow gap", 1000, w - 1, 0},
        {"fitting gap", 1000, w, 1},
        {"wide gap beyond 32767", 40000, 4 * w, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        win::test::ClearLog(logDC);
        ASSERT_EQ(AddLyricConnector(view, Syllable(c.x, 200, kLyricHyphen)), 1);
        // The second syllable starts exactly c.gap units after the first one ends, at c.x + 200.
        ASSERT_EQ(AddLyricConnector(view, Syllable(c.x + 200 + c.gap, 200, kLyricHyphen)), 1);
        // The second syllable's own hyphen runs to the music's right edge.
        DrawLyricConnectors(page, view);
        // The quotes are part of the search text, so only calls that carry a lone hyphen as their
        // string match.
        const std::vector<std::string> drawn = Calls("\"-\"");
        ASSERT_EQ(drawn.size(), c.hyphens + 1);
        if (c.hyphens)
        {
            // For the wide gap this is 40200 + 2 * w, which is beyond the signed 16-bit range.
            const std::string centre = std::to_string(c.x + 200 + c.gap / 2) + ",";
            EXPECT_NE(drawn.front().find(centre), std::string::npos) << drawn.front();
        }
        EXPECT_EQ(FirstLyricConnector(view), nullptr);
    }
}

// A syllable whose word lost its next syllable (its note deleted) keeps its
// hyphen beside it, before the next note; only a syllable on the system's
// last note runs its hyphen on towards the music's right edge.
TEST_F(LyricConnectorTest, HyphenWithoutNextSyllableStaysBeforeTheNextNote)
{
    SetUpScore(kPageWidth);
    const int w = HyphenWidth();
    ASSERT_GT(w, 0);
    const int last = system->lastMeasure;
    ASSERT_GT(last, 1);
    struct Case
    {
        const char* name;
        int measure;
        bool noteFollows;
    };
    const Case cases[] = {
        {"next syllable deleted, a note follows", 1, true},
        {"last note of the system", last, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Notes from the first case stay in the score, but the second case uses a later measure,
        // so nothing follows its note.
        NoteObject* sung = AddNote(c.measure, 0);
        ASSERT_NE(sung, nullptr);
        if (c.noteFollows)
            ASSERT_NE(AddNote(c.measure, 1024), nullptr);
        const int x = TickX(c.measure, 0);
        const int end = x + w;
        const int to = c.noteFollows ? TickX(c.measure, 1024) : PageRightLimit(page, view);
        // The space must hold a hyphen in both cases, or a missing one would say nothing about
        // which end point was used.
        ASSERT_GE(to - end, w);
        win::test::ClearLog(logDC);
        ASSERT_EQ(AddLyricConnector(view, Syllable(x, w, kLyricHyphen, c.measure, sung)), 1);
        DrawLyricConnectors(page, view);
        const std::vector<std::string> drawn = Calls("\"-\"");
        ASSERT_EQ(drawn.size(), 1u);
        EXPECT_NE(drawn[0].find(std::to_string(end + (to - end) / 2) + ","), std::string::npos)
            << drawn[0];
    }
}

TEST_F(LyricConnectorTest, ExtenderReachesTheLastNoteBeforeTheNextSyllable)
{
    // Three notes share measure 1 and only the first has a syllable, so the line must pass the
    // middle note and stop at tick 2048, not at the next syllable in measure 2.
    SetUpScore(kPageWidth);
    NoteObject* sung = AddNote(1, 0);
    AddNote(1, 1024);
    AddNote(1, 2048);
    NoteObject* nextSung = AddNote(2, 0);
    ASSERT_NE(nextSung, nullptr);
    const int x = TickX(1, 0);
    ASSERT_EQ(AddLyricConnector(view, Syllable(x, 200, kLyricExtender, 1, sung)), 1);
    // Kind 0 adds no line of its own, which is why exactly one Polyline is expected below.
    ASSERT_EQ(AddLyricConnector(view, Syllable(TickX(2, 0), 200, 0, 2, nextSung)), 1);
    DrawLyricConnectors(page, view);
    const std::vector<std::string> lines = Calls("Polyline");
    ASSERT_EQ(lines.size(), 1u);
    // The note-head width of the staff the extender was drawn for.
    const int n = NoteheadWidth();
    ASSERT_GT(n, 0);
    // The line starts a quarter of a note head after the syllable's right edge and ends one full
    // note head past the x of the last held note.
    const int start = x + 200 + n / 4;
    const int end = TickX(1, 2048) + n;
    EXPECT_NE(lines[0].find(std::to_string(start) + "," + std::to_string(StaffY() + 1024)),
              std::string::npos)
        << lines[0];
    EXPECT_NE(lines[0].find(std::to_string(end) + ","), std::string::npos) << lines[0];
}

TEST_F(LyricConnectorTest, ExtenderCarriedOverFromThePreviousPage)
{
    // 24 measures are used so that the score runs on to a second page, which the assertion below
    // confirms.
    SetUpScore(kPageWidth, 24);
    const std::vector<ScorePage*> pages = Pages();
    ASSERT_GE(pages.size(), 2u);
    ScoreSystem* lastBefore = Systems(pages[0]).back();
    ScorePage* second = pages[1];
    ScoreSystem* first = second->firstSystem;
    ASSERT_NE(first, nullptr);
    view->layoutPage = second;
    view->location.page = second;
    LayoutPageSystems(second, view);
    // Syllable, StaffY and TickX work from this member, so it has to move to the second page along
    // with the view and its layout.
    system = first;

    struct Case
    {
        const char* name;
        const char* text;
        bool carried;
    };
    const Case cases[] = {
        {"held syllable", "la_", true},
        {"bare underscore", "_", false},
        {"plain syllable", "la", false},
    };
    NoteObject* held = AddNote(lastBefore->firstMeasure, 0);
    ASSERT_NE(held, nullptr);
    // The list must exist before the lyric can be linked in after its last element.
    held->attached = NewObjectList(document, held);
    auto* lyric = static_cast<TextBearingObject*>(document->CreateObject(ObjectType::Lyric));
    ASSERT_NE(lyric, nullptr);
    InsertChainAfter(LastInChain(held->attached), lyric);
    // These two notes carry no lyric, so a syllable held from the page before can extend across
    // both.
    AddNote(first->firstMeasure, 0);
    AddNote(first->firstMeasure, 1024);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_GE(lyric->SetText(document, c.text), 0);
        win::test::ClearLog(logDC);
        // No record is queued here: the line has to be found from the lyric text on the previous
        // page. Only text with something before the underscore carries over.
        DrawLyricConnectors(second, view);
        const std::vector<std::string> lines = Calls("Polyline");
        if (!c.carried)
        {
            EXPECT_TRUE(lines.empty());
            continue;
        }
        ASSERT_EQ(lines.size(), 1u);
        const int n = NoteheadWidth();
        // With no syllable on this page to start from, the line begins a quarter of a note head
        // after a point one unit left of the first note.
        const int start = TickX(first->firstMeasure, 0) - 1 + n / 4;
        // No record supplies a y either, so the height comes from the document's first lyric
        // offset.
        const int y = StaffY() + document->settings.lyricOffsets[0];
        EXPECT_NE(lines[0].find("(" + std::to_string(start) + "," + std::to_string(y) + ")"),
                  std::string::npos)
            << lines[0];
        const int end = TickX(first->firstMeasure, 1024) + n;
        EXPECT_NE(lines[0].find("(" + std::to_string(end) + ","), std::string::npos) << lines[0];
    }
}
