// Painting pages of generated scores of 8 staves of quarters and eighths
// into pictures, as the page-picture command does, through the program's
// own calls. Every stride-th page is painted so that a round paints about
// the same number of pages at every size; "per_page_ms" is the time of one.
// Two baselines run in the same process, each timed beside every round:
// - a round on a 1,000-measure score, counted the same way: the ratio stays
//   near 1 when a page's cost does not depend on the score's size (budget
//   1.2; the line at the end gives the median of the rounds' ratios);
// - the glyph runs and lines that a page draws, drawn with Cairo directly on
//   an image surface of the page's size: "ratio_to_cairo".
// "minflt_per_page" is the minor page faults of a page (getrusage).
#include "model/DocumentSettings.h"
#include "model/MeasureCount.h"
#include "model/ObjectChains.h"
#include "model/ObjectList.h"
#include "model/ScoreDocument.h"
#include "model/ScorePage.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "notes/NoteObject.h"
#include "render/MusicFonts.h"
#include "render/SystemPlacement.h"
#include "render/PageGeometry.h"
#include "render/ViewDevice.h"
#include "render/ViewDeviceServices.h"
#include "view/PageImage.h"
#include "view/ScoreView.h"
#include "view/ViewLocation.h"
#include "win/gdi.h"
#include "win/gdi_test.h"

#include "bench/support/BudgetLine.h"
#include "bench/support/CairoYardstick.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace
{

constexpr int kStaves = 8;
constexpr int kQuarter = 10;
constexpr int kEighth = 9;
constexpr int kZoom = kDefaultPageImageZoom;
constexpr int kPagesPerRound = 24;
constexpr int kSmallMeasures = 1000;
constexpr int kRounds = 3;
constexpr double kPageBudget = 1.2;

struct GeneratedScore
{
    explicit GeneratedScore(int measures)
    {
        DocumentSettings settings = DocumentSettings::NewBlock();
        settings.staffCount = kStaves;
        settings.measuresPerSystem = 4;
        settings.systemsPerPage = 3;
        pool = new DocumentPool();
        document = NewDocument(pool, settings);
        view = ConstructView(AllocScoreView(), document);
        // The music font's metrics size the staves that pagination places.
        SetupDocumentMusicFont(view);
        SetMeasureCount(document, measures);
        for (int m = 1; m <= measures; ++m)
            for (int staff = 1; staff <= kStaves; ++staff)
                FillCell(document->StaffAt(staff)->MeasureAt(m), m + staff);
        PaginateToEnd(document, view);
        // Its systems stand on the paper, as those of a score opened or made.
        PlaceSystemsOffThePaper(document, view);
        // Painted once, as an opened score is laid out before it is shown.
        win::test::Image image;
        for (int page = 1; page <= CountDocumentPages(document); ++page)
            RenderPageImage(document, page, kZoom, &image, nullptr);
        pages = CountDocumentPages(document);
    }
    ~GeneratedScore()
    {
        DestroyView(view);
        FreeScoreView(view);
        DestroyDocument(document);
        FreeDocumentPool(document);
    }

    void FillCell(StaffMeasure* cell, int variant)
    {
        ObjectList* list = cell ? cell->VoiceList(0) : nullptr;
        const int code = variant % 2 ? kEighth : kQuarter;
        for (int tick = 0; list && tick < 4096; tick += 1 << code)
        {
            auto* note = document->NewObject<NoteObject>();
            if (!note)
                return;
            note->tick = static_cast<std::uint16_t>(tick);
            note->durationCode = static_cast<std::uint8_t>(code);
            InsertChainAfter(LastInChain(list), note);
        }
    }

    int Stride() const { return pages > kPagesPerRound ? pages / kPagesPerRound : 1; }

    // Paints every stride-th page; the pages painted.
    int PaintRound()
    {
        win::test::Image image;
        int painted = 0;
        for (int page = 1; page <= pages; page += Stride())
        {
            if (!RenderPageImage(document, page, kZoom, &image, nullptr))
                std::abort();
            benchmark::DoNotOptimize(image.pixels.data());
            ++painted;
        }
        return painted;
    }

    DocumentPool* pool = nullptr;
    ScoreDocument* document = nullptr;
    ScoreView* view = nullptr;
    int pages = 0;
};

long MinorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// The small score, made once; its rounds are timed alternately with the
// rounds they are compared with.
GeneratedScore& SmallScore()
{
    static GeneratedScore score(kSmallMeasures);
    return score;
}

// Seconds per page of one round.
double PerPage(GeneratedScore& score)
{
    const double start = bench::ThreadSeconds();
    const int painted = score.PaintRound();
    return bench::SecondsSince(start) / painted;
}

void BM_PaintPages(benchmark::State& state)
{
    if (InstallMusicFonts() != 0 || !InitFonts())
    {
        state.SkipWithError("the music fonts could not be set up");
        return;
    }
    const int measures = static_cast<int>(state.range(0));
    GeneratedScore& small = SmallScore();
    GeneratedScore score(measures);
    const bench::PageDrawing drawing = bench::RecordPage(score.document, 1, kZoom);
    // A staff space is 128 units; the music font's em is four of them.
    const double fontSize = 4.0 * kZoom;
    // Each round is compared with a small-score round and a Cairo drawing
    // timed beside it, so a machine that slows down slows both sides.
    double perPage = 0;
    double smallPerPage = 0;
    double cairo = 0;
    long faults = 0;
    int pages = 0;
    for (auto _ : state)
    {
        const double smallRound = PerPage(small);
        double cairoRound = 0;
        for (int i = 0; i < 3; ++i)
        {
            const double t = bench::DrawWithCairo(drawing, fontSize);
            if (cairoRound == 0 || t < cairoRound)
                cairoRound = t;
        }
        const long before = MinorFaults();
        const double start = bench::ThreadSeconds();
        const int painted = score.PaintRound();
        const double round = bench::SecondsSince(start);
        pages += painted;
        faults += MinorFaults() - before;
        bench::RecordRatio("a page of " + std::to_string(measures) + " measures per a page of 1,000",
                           round / painted / smallRound, kPageBudget);
        if (perPage == 0 || round / painted < perPage)
        {
            perPage = round / painted;
            smallPerPage = smallRound;
            cairo = cairoRound;
        }
        state.SetIterationTime(round);
    }
    state.counters["per_page_ms"] = perPage * 1e3;
    state.counters["small_per_page_ms"] = smallPerPage * 1e3;
    state.counters["ratio_to_small"] = perPage / smallPerPage;
    state.counters["cairo_per_page_ms"] = cairo * 1e3;
    state.counters["ratio_to_cairo"] = perPage / cairo;
    state.counters["glyphs"] = drawing.glyphs;
    state.counters["glyph_runs"] = static_cast<double>(drawing.runs.size());
    state.counters["shapes"] = static_cast<double>(drawing.shapes.size());
    state.counters["minflt_per_page"] = static_cast<double>(faults) / pages;
    state.counters["score_pages"] = score.pages;
}

} // namespace

BENCHMARK(BM_PaintPages)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(20000)
    ->UseManualTime()
    ->Repetitions(3)
    ->Iterations(kRounds)
    ->Unit(benchmark::kMillisecond);

VELMORA_BENCHMARK_MAIN();
