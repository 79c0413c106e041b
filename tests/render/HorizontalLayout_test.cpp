#include "model/DocumentSettings.h"
#include "model/MeasureColumn.h"
#include "model/ScorePage.h"
#include "model/ScoreSystem.h"
#include "render/ColumnRecords.h"
#include "render/GlyphMetrics.h"
#include "render/HorizontalLayout.h"
#include "render/MeasureSignsMemo.h"
#include "render/MeasureSpacing.h"
#include "render/SignChanges.h"
#include "render/SpacingSegments.h"
#include "signs/ClefObject.h"
#include "signs/KeySignatureObject.h"
#include "tests/model/DocumentFixture.h"
#include "view/ScoreView.h"
#include "view/ViewServices.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace
{

// Round metrics so that every position below can be worked out by hand.
constexpr int kBeforeFirstBeat = 100;
constexpr int kAfterLastBeat = 50;
constexpr int kBeforeClef = 40;
constexpr int kBeforeKey = 30;
constexpr int kKeySymbols = 90;
constexpr int kBeforeTime = 60;
constexpr int kAfterSigns = 20;
constexpr int kClefChange = 70;

// Glyph widths: clef 200 (half 100), time digit 120 (half 60); sharps
// advance 80 with a 64-unit box, flats 70 with 56, naturals advance 60.
// A run of n sharps is 80 + 72 (n - 1), of flats 70 + 63 (n - 1), of
// naturals 60 + 72 (n - 1).
constexpr int kMeasureWidth = 2816; // 4/4 at the default rate

// The view with room behind it that the layout must never touch.
struct GuardedView
{
    explicit GuardedView(ScoreDocument* document) : view(document)
    {
        std::memset(canary, 0xA5, sizeof canary);
    }
    bool CanaryIntact() const
    {
        for (unsigned char c : canary)
            if (c != 0xA5)
                return false;
        return true;
    }
    ScoreView view;
    unsigned char canary[4096];
};

void SetGlyph(DocumentMusicFont* font, int glyph, int width, int advance, int box)
{
    GlyphMetricsEntry& g = font->glyphs[glyph];
    g.width = width;
    g.halfWidth = width / 2;
    g.metrics.m[6] = static_cast<std::int16_t>(advance);
    g.metrics.m[8] = static_cast<std::int16_t>(box);
}

} // namespace

class HorizontalLayoutTest : public DocumentFixture
{
  public:
    void Build(int measuresPerSystem, int systemsPerPage, int measures, int staves = 2)
    {
        DocumentSettings settings = SettingsWithStaves(staves);
        settings.measuresPerSystem = static_cast<std::uint8_t>(measuresPerSystem);
        settings.systemsPerPage = static_cast<std::uint8_t>(systemsPerPage);
        settings.measureCount = static_cast<std::uint16_t>(measures);
        auto& m = settings.fixedMetrics;
        m[DocumentSettings::Beat0] = kBeforeFirstBeat;
        m[DocumentSettings::BeatX] = kAfterLastBeat;
        m[DocumentSettings::Clef] = kBeforeClef;
        m[DocumentSettings::Key] = kBeforeKey;
        m[DocumentSettings::Keysym] = kKeySymbols;
        m[DocumentSettings::Time] = kBeforeTime;
        m[DocumentSettings::SigMeasureExtra] = kAfterSigns;
        m[DocumentSettings::ClefChange] = kClefChange;
        m[DocumentSettings::BarLineWid] = 16;
        m[DocumentSettings::ThickBarline] = 48;
        m[DocumentSettings::BetweenDouble] = 32;
        settings.layoutFlags = kRightOfBarline;
        document = Make(settings);
        ASSERT_NE(document, nullptr);
        ASSERT_EQ(document->measureCount, measures);
        DocumentMusicFont* font = MusicFontOfDocument(document);
        ASSERT_NE(font, nullptr);
        SetGlyph(font, 58, 200, 200, 180);
        SetGlyph(font, kSharpGlyph, 80, 80, 64);
        SetGlyph(font, kFlatGlyph, 70, 70, 56);
        SetGlyph(font, kNaturalGlyph, 60, 60, 48);
        SetGlyph(font, 223, 120, 120, 100);
        SetGlyph(font, 185, 20, 20, 20);
        for (int s = 1; s <= staves; ++s)
            for (int m = 0; m < document->measureCapacity; ++m)
                if (StaffMeasure* cell = Cell(s, m))
                {
                    cell->clefKey = kNoAccidentalsKey << StaffMeasure::kKeyShift;
                    cell->beats = 4;
                    cell->beatShift = 10;
                    cell->hideFlags = cell->showFlags = 0;
                }
        guarded = std::make_unique<GuardedView>(document);
        view = &guarded->view;
        view->layoutPage = &document->firstPage;
        view->location.page = &document->firstPage;
        view->location.system = document->firstPage.firstSystem;
    }

    void TearDown() override
    {
        guarded.reset();
        DocumentFixture::TearDown();
    }

    StaffMeasure* Cell(int staff, int measure)
    {
        return document->StaffAt(staff)->MeasureAt(measure);
    }
    MeasureColumn* Column(int measure) { return Cell(1, measure)->column; }

    // The key of a staff from the measure on, in accidentals.
    void SetKey(int staff, int from, int accidentals)
    {
        for (int m = from; m < document->measureCapacity; ++m)
        {
            StaffMeasure* cell = Cell(staff, m);
            cell->clefKey = static_cast<std::uint16_t>((cell->clefKey & ~StaffMeasure::kKeyMask) |
                                                       (accidentals + kNoAccidentalsKey)
                                                           << StaffMeasure::kKeyShift);
        }
    }

    ScoreSystem* SystemAt(int index)
    {
        ScoreSystem* s = document->firstPage.firstSystem;
        for (int i = 0; s && i < index; ++i)
            s = static_cast<ScoreSystem*>(s->next);
        return s;
    }

    const MeasureXRecord& Record(int row, int slot) { return *MeasureXRecordAt(view, row, slot); }

    static constexpr std::uint16_t kRightOfBarline = 32;
    static constexpr std::uint16_t kLeftOfBarline = 16;

    ScoreDocument* document = nullptr;
    std::unique_ptr<GuardedView> guarded;
    ScoreView* view = nullptr;
};

// Measure x positions of a plain system whose width the user fixed (so
// that justification leaves it alone): the first measure carries clef and
// time, the others only their width, trailing gap and leading gap.
TEST_F(HorizontalLayoutTest, MeasuresFollowEachOtherAcrossTheSystem)
{
    Build(4, 2, 8);
    ScoreSystem* system = SystemAt(0);
    system->locked = 1;
    ASSERT_EQ(LayoutSystemMeasures(system, view, &document->firstPage), 1);

    // Clef at 40 + 100; time after 60 + 60; its end 60 later, then 20.
    const MeasureXRecord& first = Record(0, 1);
    EXPECT_EQ(first.startX, 0);
    EXPECT_EQ(first.clefX, 140);
    EXPECT_EQ(first.keyX, 240);
    EXPECT_EQ(first.timeX, 360);
    EXPECT_EQ(first.signsEndX, 440);
    EXPECT_EQ(first.contentX, 440 + kBeforeFirstBeat);
    EXPECT_EQ(first.HiddenSigns, kHiddenNaturals | kHiddenKey | kHiddenClefChange);

    const int step = kMeasureWidth + kAfterLastBeat;
    struct Expect
    {
        int slot;
        int start;
    };
    // Slot 5 is the end of the system; slots run on into the next system.
    const Expect expected[] = {{2, 540 + step},
                               {3, 540 + 2 * step + kBeforeFirstBeat},
                               {4, 540 + 3 * step + 2 * kBeforeFirstBeat},
                               {5, 540 + 4 * step + 3 * kBeforeFirstBeat},
                               {8, 540 + 7 * step + 6 * kBeforeFirstBeat}};
    for (const Expect& e : expected)
    {
        SCOPED_TRACE(e.slot);
        const MeasureXRecord& r = Record(0, e.slot);
        EXPECT_EQ(r.startX, e.start);
        EXPECT_EQ(r.signsEndX, e.start);
        EXPECT_EQ(r.contentX, e.start + kBeforeFirstBeat);
        EXPECT_EQ(r.HiddenSigns,
                  kHiddenNaturals | kHiddenClef | kHiddenKey | kHiddenTime | kHiddenClefChange);
    }
    // The next system's last measure + 1 ends the walk.
    EXPECT_EQ(Record(0, 9).startX, 0);
    EXPECT_EQ(Record(0, 9).contentX, 0);
}

// Justification widens the measures; the records must follow the new
// widths, not the ones the walk saw before.
TEST_F(HorizontalLayoutTest, RecordsFollowTheJustifiedWidths)
{
    Build(4, 2, 8);
    ScoreSystem* system = SystemAt(0);
    ASSERT_EQ(LayoutSystemMeasures(system, view, &document->firstPage), 1);
    int widths = 0;
    for (int m = 1; m <= 4; ++m)
        widths += Column(m)->width;
    ASSERT_NE(widths, 4 * kMeasureWidth) << "justification left the widths alone";
    for (int slot = 2; slot <= 5; ++slot)
    {
        SCOPED_TRACE(slot);
        const MeasureXRecord& before = Record(0, slot - 1);
        EXPECT_EQ(Record(0, slot).startX,
                  before.contentX + Column(slot - 1)->width + kAfterLastBeat + before.endExtra);
    }
}

// Room for the start signs and the end of a measure in the situations the
// layout distinguishes, each worked out from the metrics above.
TEST_F(HorizontalLayoutTest, StartSignsTakeTheirRoom)
{
    struct Case
    {
        const char* name;
        std::function<void(HorizontalLayoutTest*)> setUp;
        int system;
        int slot;
        MeasureXRecord expect; // relative to the record's start
        int previousEndExtra;
    };
    using T = HorizontalLayoutTest;
    const std::uint16_t none =
        kHiddenNaturals | kHiddenClef | kHiddenKey | kHiddenTime | kHiddenClefChange;
    const Case cases[] = {
        {"3 sharps and 5 flats: room for 5 flats",
         [](T* t) { t->SetKey(1, 0, 3), t->SetKey(2, 0, -5); },
         0,
         1,
         // key at 240 + 30; 5 flats 322 wide; time 60 + 60 after them.
         {0, 792, 892, kHiddenNaturals | kHiddenClefChange, 140, 240, 270, 712, 0},
         -1},
        {"4 sharps to 2, right of the barline",
         [](T* t) { t->SetKey(1, 0, 4), t->SetKey(1, 3, 2); },
         0,
         3,
         // naturals at 30, 132 wide + 64; key 10 after them; 2 sharps 152.
         {0, 408, 508, kHiddenClef | kHiddenTime | kHiddenClefChange, 0, 30, 236, 388, 0},
         0},
        {"4 sharps to 2, left of the barline",
         [](T* t)
         {
             t->document->settings.layoutFlags = kLeftOfBarline;
             t->SetKey(1, 0, 4), t->SetKey(1, 3, 2);
         },
         0,
         3,
         // naturals before the barline: -64 - 132; the measure before
         // keeps 132 + 128 for them.
         {0, 202, 302, kHiddenClef | kHiddenTime | kHiddenClefChange, 0, -196, 30, 182, 0},
         260},
        {"no naturals without cancelling",
         [](T* t)
         {
             t->document->settings.layoutFlags = 0;
             t->SetKey(1, 0, 4), t->SetKey(1, 3, 2);
         },
         0,
         3,
         {0, 202, 302, kHiddenNaturals | kHiddenClef | kHiddenTime | kHiddenClefChange, 0, 0, 30,
          182, 0},
         0},
        {"no naturals at a system start",
         [](T* t) { t->SetKey(1, 0, 4), t->SetKey(1, 5, 2); },
         1,
         1,
         // The second system hides its time signature (staff flag 16).
         {0, 442, 542, kHiddenNaturals | kHiddenTime | kHiddenClefChange, 140, 240, 270, 422, 0},
         -1},
        {"12 beats take a second half digit",
         [](T* t) { t->Cell(1, 1)->beats = 12, t->Cell(1, 1)->beatShift = 9; },
         0,
         1,
         {0, 500, 600, kHiddenNaturals | kHiddenKey | kHiddenClefChange, 140, 240, 240, 360, 0},
         -1},
        {"time change inside the system",
         [](T* t)
         {
             for (int m = 3; m < 9; ++m)
                 t->Cell(2, m)->beats = 3;
         },
         0,
         3,
         {0, 200, 300, kHiddenNaturals | kHiddenClef | kHiddenKey | kHiddenClefChange, 0, 0, 0, 120,
          0},
         0},
        {"start repeat: dots after the barline",
         [](T* t) { t->Column(3)->barlineByte = 5; },
         0,
         3,
         // 96 + half the dot glyph; the measure before ends with 8 + 32 + 48.
         {0, 106, 206, none, 106, 106, 106, 106, 0},
         88},
        {"end repeat before the barline",
         [](T* t) { t->Column(3)->barlineByte = 6; },
         0,
         3,
         {0, 0, 100, none, 0, 0, 0, 0, 0},
         176},
        {"begin section after a key change: thick bar room",
         [](T* t) { t->SetKey(1, 3, 1), t->Column(3)->barlineByte = 0x20; },
         0,
         3,
         // 1 sharp after 30; then 20, 48 + 32, and 20 more before tick 0.
         {0, 210, 330, kHiddenNaturals | kHiddenClef | kHiddenTime | kHiddenClefChange, 0, 0, 30,
          110, 0},
         0},
        {"clef change at the end",
         [](T* t)
         {
             for (int m = 3; m < 9; ++m)
                 t->Cell(2, m)->clefKey |= 1;
         },
         0,
         2,
         {0, 0, 100, none & ~kHiddenClefChange, 0, 0, 0, 0, kClefChange},
         0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Build(4, 2, 8);
        c.setUp(this);
        ScoreSystem* system = SystemAt(c.system);
        ASSERT_EQ(LayoutSystemMeasures(system, view, &document->firstPage), 1);
        const MeasureXRecord& r = Record(c.system, c.slot);
        const MeasureXRecord& e = c.expect;
        EXPECT_EQ(r.signsEndX - r.startX, e.signsEndX);
        EXPECT_EQ(r.contentX - r.startX, e.contentX);
        EXPECT_EQ(r.HiddenSigns, e.HiddenSigns);
        EXPECT_EQ(r.clefX, e.clefX);
        EXPECT_EQ(r.naturalsX, e.naturalsX);
        EXPECT_EQ(r.keyX, e.keyX);
        EXPECT_EQ(r.timeX, e.timeX);
        EXPECT_EQ(r.endExtra, e.endExtra);
        if (c.previousEndExtra >= 0)
        {
            const MeasureXRecord& before = Record(c.system, c.slot - 1);
            EXPECT_EQ(before.endExtra, c.previousEndExtra);
            EXPECT_EQ(r.startX, before.contentX +
                                    Column(SystemMeasureAtSlot(system, c.slot - 1))->width +
                                    kAfterLastBeat + before.endExtra);
        }
        Close(document);
        document = nullptr;
    }
}

// The signs at a system's start follow its staves' flags taken together:
// a clef, key or time is left out only when every staff leaves it out (a
// cell that shows its time keeps the time), and the last staff alone
// decides on the clef change the next measure starts. With the start signs
// worked out at each ask and gathered once.
TEST_F(HorizontalLayoutTest, SignsAtASystemStartFollowTheStavesFlagsTogether)
{
    constexpr std::uint8_t kNoClef = 0x04;
    constexpr std::uint8_t kNoKey = 0x08;
    constexpr std::uint8_t kNoTime = 0x10;
    constexpr std::uint8_t kNoClefChange = 0x20;
    struct Case
    {
        const char* name;
        std::uint8_t flags[3];
        bool cellShowsTime;
        std::uint16_t hidden;
    };
    const Case cases[] = {
        {"no flags", {0, 0, 0}, false, 0},
        {"no clef on two staves", {kNoClef, kNoClef, 0}, false, 0},
        {"no clef on every staff", {kNoClef, kNoClef, kNoClef}, false, kHiddenClef},
        {"no key on two staves", {0, kNoKey, kNoKey}, false, 0},
        {"no key on every staff", {kNoKey, kNoKey, kNoKey}, false, kHiddenKey},
        {"no time on every staff", {kNoTime, kNoTime, kNoTime}, false, kHiddenTime},
        {"no time on every staff, one cell shows it", {kNoTime, kNoTime, kNoTime}, true, 0},
        {"no clef change on the first staff", {kNoClefChange, 0, 0}, false, 0},
        {"no clef change on the last staff", {0, 0, kNoClefChange}, false, kHiddenClefChange},
        {"every flag on every staff",
         {0x3C, 0x3C, 0x3C},
         false,
         kHiddenClef | kHiddenKey | kHiddenTime | kHiddenClefChange},
    };
    for (const bool memo : {false, true})
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(memo);
            Build(4, 2, 8, 3);
            SetKey(1, 0, 2);
            for (int m = 2; m < document->measureCapacity; ++m)
                Cell(2, m)->clefKey |= 1;
            Cell(3, 1)->showFlags = c.cellShowsTime ? 0x10 : 0;
            ScoreSystem* system = SystemAt(0);
            ASSERT_NE(system->staffFlags, nullptr);
            for (int s = 1; s <= 3; ++s)
                system->staffFlags[s] = c.flags[s - 1];
            std::unique_ptr<MeasureSignsMemo> signs;
            if (memo)
                signs = std::make_unique<MeasureSignsMemo>(document);
            ASSERT_EQ(LayoutSystemMeasures(system, view, &document->firstPage), 1);
            EXPECT_EQ(Record(0, 1).HiddenSigns, kHiddenNaturals | c.hidden);
            signs.reset();
            Close(document);
            document = nullptr;
        }
}

TEST_F(HorizontalLayoutTest, FullSystemEndsAtSlot25AndRecordsStopAtSlot27)
{
    Build(24, 2, 60);
    ScoreSystem* system = SystemAt(0);
    ASSERT_EQ(LayoutSystemMeasures(system, view, &document->firstPage), 1);
    // The end record follows the 24th measure.
    const MeasureXRecord& last = Record(0, 24);
    EXPECT_EQ(Record(0, 25).startX,
              last.contentX + Column(24)->width + kAfterLastBeat + last.endExtra);
    EXPECT_GT(Record(0, 27).startX, Record(0, 26).startX);
    // Slot 0 of the next row is never written.
    ASSERT_EQ(LayoutSystemMeasures(SystemAt(1), view, &document->firstPage), 1);
    EXPECT_EQ(Record(1, 0).startX, 0);
    EXPECT_EQ(Record(1, 0).contentX, 0);
    EXPECT_GT(Record(1, 1).contentX, 0);
}

// A page read from a file may hold more systems than the view has rows:
// those systems are refused instead of written past the table.
TEST_F(HorizontalLayoutTest, PageWithMoreSystemsThanRowsStaysInsideTheTable)
{
    Build(1, 24, 40);
    ScorePage* page = &document->firstPage;
    ScoreSystem* last = SystemAt(23);
    ASSERT_NE(last, nullptr);
    for (int row = 24; row < 30; ++row)
    {
        auto* system = static_cast<ScoreSystem*>(AllocSystem(document));
        ASSERT_NE(system, nullptr);
        ConstructSystemFrom(system, document, page, last, ScoreSystem::kNewSystemFlag);
        system->row = static_cast<std::uint8_t>(row);
        system->firstMeasure = system->lastMeasure = static_cast<std::int16_t>(row + 1);
        system->page = page;
        last->next = system;
        system->previous = last;
        last = system;
    }
    page->systemCount = 30;
    page->lastMeasure = 30;

    EXPECT_EQ(LayoutPageSystems(page, view), 0);
    EXPECT_TRUE(guarded->CanaryIntact());
    EXPECT_EQ(LayoutSystemMeasures(SystemAt(25), view, page), 1);
    EXPECT_EQ(LayoutSystemMeasures(SystemAt(26), view, page), 0);
    EXPECT_EQ(LayoutSystemMeasures(SystemAt(29), view, page), 0);
    EXPECT_TRUE(guarded->CanaryIntact());
    EXPECT_GT(Record(25, 1).contentX, 0);
    EXPECT_EQ(MeasureXRecordAt(view, 26, 1), nullptr);
    EXPECT_EQ(MeasureXRecordOfMeasure(view, SystemAt(27), 28), nullptr);
}

// The last system of an earlier page is laid out again in the row after the
// layout page's own systems; a page whose earlier pages have no systems
// lays out only its own.
TEST_F(HorizontalLayoutTest, SystemContinuedFromAnEarlierPage)
{
    for (bool earlierHasSystems : {true, false})
    {
        SCOPED_TRACE(earlierHasSystems);
        Build(4, 3, 16);
        ScorePage* first = &document->firstPage;
        auto* second = document->NewObject<ScorePage>(document, static_cast<std::int16_t>(1));
        ASSERT_NE(second, nullptr);
        first->next = second;
        second->previous = first;
        second->firstMeasure = 13;
        second->lastMeasure = 16;
        second->systemCount = 1;
        auto* own = static_cast<ScoreSystem*>(AllocSystem(document));
        ASSERT_NE(own, nullptr);
        ConstructSystemFrom(own, document, second, SystemAt(0), ScoreSystem::kNewSystemFlag);
        own->row = 0;
        own->firstMeasure = 13;
        own->lastMeasure = 16;
        own->page = second;
        second->firstSystem = own;
        ScoreSystem* carried = SystemAt(2);
        if (!earlierHasSystems)
            first->firstSystem = nullptr;
        view->layoutPage = second;

        EXPECT_EQ(LayoutPageSystems(second, view), 0);
        EXPECT_GT(Record(0, 1).contentX, 0);
        if (earlierHasSystems)
        {
            // Row 1 (the page's system count) holds measures 9 .. 12 and
            // runs into the page's own first system; the system's own row
            // is left alone.
            EXPECT_GT(Record(1, 1).contentX, 0);
            EXPECT_GT(Record(1, 5).startX, Record(1, 4).startX);
            EXPECT_EQ(Record(2, 1).contentX, 0);
            EXPECT_EQ(carried->row, 2);
            EXPECT_EQ(carried->next, nullptr);
            EXPECT_EQ(MeasureXRecordOfMeasure(view, carried, 10), &Record(1, 2));
        }
        else
            EXPECT_EQ(Record(1, 1).contentX, 0);
        Close(document);
        document = nullptr;
    }
}

// Scroll view ends the system at the last measure that starts inside the
// visible area; while printing it lays out like a page.
TEST_F(HorizontalLayoutTest, ScrollViewEndsTheSystemAtTheVisibleArea)
{
    struct Case
    {
        const char* name;
        bool printing;
        int measures;
        int visibleSlot; // the right edge just past this slot's start; 0 all
        int lastMeasure;
    };
    const Case cases[] = {
        {"ends at the last visible measure", false, 12, 3, 3},
        // The walk stops at slot 28 (measure 26): the measure before it goes.
        {"the measure next to the walk's end is dropped", false, 40, 0, 25},
        {"printing keeps the page layout", true, 12, 3, 4},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Build(4, 2, c.measures);
        ScoreSystem* system = SystemAt(0);
        ASSERT_EQ(LayoutSystemMeasures(system, view, &document->firstPage), 1);
        view->scrollView = 1;
        view->visibleArea.right =
            c.visibleSlot ? system->x + Record(0, c.visibleSlot).startX + 1 : 0x3FFFFFFF;
        int printerDC = 0;
        if (c.printing)
            gRenderTargetDC = reinterpret_cast<win::HDC>(&printerDC);
        EXPECT_EQ(LayoutSystemMeasures(system, view, &document->firstPage), 1);
        gRenderTargetDC = nullptr;
        EXPECT_EQ(system->lastMeasure, c.lastMeasure);
        if (!c.printing)
        {
            EXPECT_EQ(document->firstPage.lastMeasure, c.lastMeasure);
        }
        Close(document);
        document = nullptr;
    }
}

// The table for callers without a view follows the current system.
TEST_F(HorizontalLayoutTest, CurrentSystemRecordsReachCallersWithoutAView)
{
    Build(4, 2, 8);
    ScoreSystem* system = SystemAt(0);
    ASSERT_EQ(LayoutSystemMeasures(system, view, &document->firstPage), 1);
    const ColumnRecord* r = ColumnRecordOf(3);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->startX, Record(0, 3).startX);
    EXPECT_EQ(r->tickOriginX, Record(0, 3).contentX);
    EXPECT_EQ(r->width, Column(3)->width);
    EXPECT_EQ(ColumnRecordOf(6), nullptr);
    // Laying out the whole page leaves the table on the current system.
    EXPECT_EQ(LayoutPageSystems(&document->firstPage, view), 0);
    ASSERT_NE(ColumnRecordOf(3), nullptr);
    EXPECT_EQ(ColumnRecordOf(3)->startX, Record(0, 3).startX);
    EXPECT_EQ(ColumnRecordOf(6), nullptr);
    win::POINT inside{system->x + Record(0, 5).startX - 1, 0};
    win::POINT past{system->x + Record(0, 5).startX + 1, 0};
    EXPECT_EQ(IsPointShownInSystem(system, view, &inside), 1);
    EXPECT_EQ(IsPointShownInSystem(system, view, &past), 1); // wraps into the next system
    ScoreSystem* lastSystem = SystemAt(1);
    view->location.system = lastSystem;
    ASSERT_EQ(LayoutSystemMeasures(lastSystem, view, &document->firstPage), 1);
    win::POINT beyond{lastSystem->x + Record(1, 5).startX + 1, 0};
    EXPECT_EQ(IsPointShownInSystem(lastSystem, view, &beyond), 0);
    for (ColumnRecord& record : gColumnRecords)
        record = ColumnRecord{};
}

TEST_F(HorizontalLayoutTest, SignChangeQueries)
{
    Build(4, 2, 8);
    SetKey(1, 4, 2);
    for (int m = 6; m < 9; ++m)
        Cell(2, m)->clefKey |= 2;
    Cell(1, 7)->clefKey |= StaffMeasure::kSymbolTime;
    struct Case
    {
        int measure;
        int key;
        int clef;
        int time;
    };
    const Case cases[] = {
        {1, 1, 1, 1}, {2, 0, 0, 0}, {4, 1, 0, 0}, {6, 0, 1, 0}, {7, 0, 0, 1}, {9, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.measure);
        EXPECT_EQ(MeasureStartsKeyChange(document, c.measure), c.key);
        EXPECT_EQ(MeasureStartsClefChange(document, c.measure), c.clef);
        EXPECT_EQ(MeasureStartsTimeChange(document, c.measure), c.time);
    }
    EXPECT_EQ(StaffStartsTimeChange(document, 1, 7), 1);
    EXPECT_EQ(StaffStartsTimeChange(document, 2, 7), 0);

    // A key object late in the cell is the key at its end.
    auto* sign = document->NewObject<KeySignatureObject>();
    ASSERT_NE(sign, nullptr);
    sign->code = kNoAccidentalsKey - 3;
    Cell(2, 2)->Attach(sign);
    EXPECT_EQ(KeyAtEndOfCell(document, 2, 2), kNoAccidentalsKey - 3);
    EXPECT_EQ(MeasureStartsKeyChange(document, 3), 1);
    // 3 flats back to none: 3 naturals, no new key.
    const KeyChange change = KeyChangeSummary(document, 3, 3);
    EXPECT_EQ(change.changed, 1);
    EXPECT_EQ(std::abs(change.naturals), 3);
    EXPECT_EQ(change.key, 0);
}

// Laying out every page with the start signs gathered once for every
// measure gives every page's records as working them out at each ask does:
// key, clef and time changes, keys and clefs changed late in a cell by
// attached signs, a time of two digits, shown signs and a column without
// naturals, in many systems, with naturals cancelled right and left of the
// barline.
TEST_F(HorizontalLayoutTest, SignsWorkedOutOncePerMeasureLayOutTheSame)
{
    const std::uint16_t modes[] = {kRightOfBarline, kLeftOfBarline};
    for (const std::uint16_t mode : modes)
    {
        SCOPED_TRACE(mode);
        Build(4, 7, 28, 3);
        document->settings.layoutFlags = mode;
        SetKey(1, 5, 2);
        SetKey(2, 9, -3);
        SetKey(1, 14, 0);
        SetKey(3, 20, 4);
        for (int m = 13; m < document->measureCapacity; ++m)
            Cell(2, m)->beats = 3;
        for (int m = 21; m < 25; ++m)
            Cell(1, m)->beats = 12;
        for (int m = 17; m < document->measureCapacity; ++m)
            Cell(1, m)->clefKey =
                static_cast<std::uint16_t>((Cell(1, m)->clefKey & ~StaffMeasure::kClefMask) | 2);
        Cell(2, 10)->showFlags = 0x04 | 0x08 | 0x10;
        Column(14)->flagByte = 0x01;
        // Staff 3 ends measure 6 in two flats and measure 23 in a tenor
        // clef, its next cells keeping their own.
        auto* key = document->NewObject<KeySignatureObject>();
        ASSERT_NE(key, nullptr);
        key->code = kNoAccidentalsKey - 2;
        key->anchor.tick = 2048;
        Cell(3, 6)->Attach(key);
        auto* clef = document->NewObject<ClefObject>();
        ASSERT_NE(clef, nullptr);
        clef->code = 3;
        clef->anchor.tick = 1024;
        Cell(3, 23)->Attach(clef);
        ASSERT_EQ(MeasureStartsKeyChange(document, 7), 1);
        ASSERT_EQ(MeasureStartsClefChange(document, 24), 1);
        std::vector<ScorePage*> pages;
        for (ScoreObject* p = &document->firstPage; p; p = p->next)
            pages.push_back(static_cast<ScorePage*>(p));
        ASSERT_NE(SystemAt(6), nullptr) << "signs change in several systems";

        // Each page's rows and the columns' widths once it is laid out.
        auto layOut = [&](bool memo)
        {
            std::vector<int> seen;
            std::unique_ptr<MeasureSignsMemo> signs;
            if (memo)
                signs = std::make_unique<MeasureSignsMemo>(document);
            for (ScorePage* page : pages)
            {
                view->layoutPage = page;
                EXPECT_EQ(LayoutPageSystems(page, view), 0);
                for (int row = 0; row < kMeasureXRows; ++row)
                    for (int slot = 0; slot < kMeasureXSlots; ++slot)
                    {
                        const MeasureXRecord& r = Record(row, slot);
                        seen.insert(seen.end(),
                                    {r.startX, r.signsEndX, r.contentX, r.HiddenSigns, r.clefX,
                                     r.naturalsX, r.keyX, r.timeX, r.endExtra});
                    }
                for (int m = 1; m <= document->measureCount; ++m)
                    seen.push_back(Column(m)->width);
            }
            return seen;
        };
        // The first pass justifies; the next two start from the same widths.
        layOut(false);
        const std::vector<int> each = layOut(false);
        const std::vector<int> once = layOut(true);
        EXPECT_EQ(once, each);
        EXPECT_TRUE(guarded->CanaryIntact());
    }
}
