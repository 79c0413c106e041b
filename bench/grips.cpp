// The view's grips on a dense page (32 staves, 8 measures of sixteenths)
// against painting that page, in the same run:
// - "build_ms": ScoreView::BuildPageGrips for the page;
// - "sweep_ms": ScoreView::HitTestGrips at 64 x 64 points over the page;
// - "paint_ms": the page painted into a picture, as the page-picture
//   command does; "build_to_paint" and "sweep_to_paint" are the ratios.
// Budgets: a build at most one paint (the ring is built as often as the
// page is painted). A hit test runs once per mouse move, a few hundred times
// a second at most, while a paint runs once per change or scroll step: the
// hover stays unnoticed while 256 hit tests cost at most a paint, so the
// sweep's 4,096 at most 16 paints.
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
#include "render/PageGeometry.h"
#include "render/SystemPlacement.h"
#include "view/PageImage.h"
#include "view/ScoreView.h"
#include "view/ViewLocation.h"
#include "win/gdi_test.h"

#include "bench/support/BudgetLine.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>

namespace
{

constexpr int kStaves = 32;
constexpr int kMeasures = 8;
constexpr int kSixteenth = 8;
constexpr int kSweepSide = 64;
constexpr double kSweepBudget = kSweepSide * kSweepSide / 256.0;

struct DensePage
{
    DensePage()
    {
        DocumentSettings settings = DocumentSettings::NewBlock();
        settings.staffCount = kStaves;
        settings.measuresPerSystem = kMeasures;
        settings.systemsPerPage = 1;
        pool = new DocumentPool();
        document = NewDocument(pool, settings);
        view = ConstructView(AllocScoreView(), document);
        // The music font's metrics size the staves that pagination places.
        SetupDocumentMusicFont(view);
        SetMeasureCount(document, kMeasures);
        for (int m = 1; m <= kMeasures; ++m)
            for (int staff = 1; staff <= kStaves; ++staff)
                Fill(document->StaffAt(staff)->MeasureAt(m));
        PaginateToEnd(document, view);
        // Its systems stand on the paper, as those of a score opened or made.
        PlaceSystemsOffThePaper(document, view);
        view->layoutPage = &document->firstPage;
        SetViewLocationToPage(view, view->layoutPage);
    }
    ~DensePage()
    {
        DestroyView(view);
        FreeScoreView(view);
        DestroyDocument(document);
        FreeDocumentPool(document);
    }

    void Fill(StaffMeasure* cell)
    {
        ObjectList* list = cell ? cell->VoiceList(0) : nullptr;
        for (int tick = 0; list && tick < 4096; tick += 1 << kSixteenth)
        {
            auto* note = document->NewObject<NoteObject>();
            if (!note)
                return;
            note->tick = static_cast<std::uint16_t>(tick);
            note->durationCode = kSixteenth;
            InsertChainAfter(LastInChain(list), note);
        }
    }

    void Paint()
    {
        win::test::Image image;
        if (!RenderPageImage(document, 1, kDefaultPageImageZoom, &image, nullptr))
            std::abort();
        benchmark::DoNotOptimize(image.pixels.data());
    }

    int Sweep()
    {
        int hits = 0;
        const int width = document->pageWidth;
        const int height = document->pageHeight;
        for (int i = 0; i < kSweepSide; ++i)
            for (int j = 0; j < kSweepSide; ++j)
            {
                view->insertionPoint = {kPageLeftOrigin + width * i / kSweepSide,
                                        kPageTopOrigin + height * j / kSweepSide};
                hits += ScoreView::HitTestGrips(view);
            }
        return hits;
    }

    DocumentPool* pool = nullptr;
    ScoreDocument* document = nullptr;
    ScoreView* view = nullptr;
};

double MillisecondsOf(void (*run)(DensePage&), DensePage& page, int rounds)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i)
        run(page);
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
               .count() /
           rounds;
}

void BM_GripsAgainstPaint(benchmark::State& state)
{
    DensePage page;
    page.Paint();
    double build = 0;
    double sweep = 0;
    double paint = 0;
    for (auto _ : state)
    {
        paint = MillisecondsOf([](DensePage& p) { p.Paint(); }, page, 3);
        build = MillisecondsOf([](DensePage& p) { ScoreView::BuildPageGrips(p.view, 0); }, page,
                               3);
        sweep = MillisecondsOf([](DensePage& p) { benchmark::DoNotOptimize(p.Sweep()); }, page,
                               3);
    }
    state.counters["paint_ms"] = paint;
    state.counters["build_ms"] = build;
    state.counters["sweep_ms"] = sweep;
    state.counters["build_to_paint"] = paint > 0 ? build / paint : 0;
    state.counters["sweep_to_paint"] = paint > 0 ? sweep / paint : 0;
    bench::RecordRatio("grip build per paint, dense page", paint > 0 ? build / paint : 0, 1);
    bench::RecordRatio("grip hit sweep (4,096 hit tests) per paint, dense page",
                       paint > 0 ? sweep / paint : 0, kSweepBudget);
}
BENCHMARK(BM_GripsAgainstPaint)->Iterations(2)->Unit(benchmark::kMillisecond);

} // namespace

VELMORA_BENCHMARK_MAIN();
