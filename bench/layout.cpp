// Full layout of generated scores of 8 staves of quarters and eighths:
// every system respaced in the engraver style and laid out, systems regrouped into pages and placed on them. The counter
// "per_measure" is the time per measure; the complexity fit over 100,
// 1,000 and 10,000 measures shows how it grows.
#include "model/DocumentSettings.h"
#include "model/ObjectChains.h"
#include "model/ObjectList.h"
#include "model/MeasureCount.h"
#include "model/ScoreDocument.h"
#include "model/ScorePage.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "notes/NoteObject.h"
#include "render/Pagination.h"
#include "render/SystemPlacement.h"
#include "view/ScoreView.h"

#include <benchmark/benchmark.h>

namespace
{

constexpr int kStaves = 8;
constexpr int kQuarter = 10;
constexpr int kEighth = 9;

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
        SetMeasureCount(document, measures);
        for (int m = 1; m <= measures; ++m)
            for (int staff = 1; staff <= kStaves; ++staff)
                FillCell(document->StaffAt(staff)->MeasureAt(m), m + staff);
        PaginateToEnd(document, view);
    }
    ~GeneratedScore()
    {
        DestroyView(view);
        FreeScoreView(view);
        DestroyDocument(document);
        FreeDocumentPool(document);
    }

    // Quarters, or eighths in every other cell, so that measures differ.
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

    // Regroups the whole score into systems of mps measures, five to a
    // page, respacing every system and placing the systems.
    void LayOut(int mps)
    {
        PaginationOptions options;
        options.toEnd = 1;
        options.measuresPerSystemChanged = 1;
        options.systemsPerPageChanged = 1;
        options.respaceSystems = 1;
        options.respaceMeasures = 1;
        PageLayoutRecord layout = DocumentPageLayout(document);
        layout.measuresPerSystem = static_cast<std::uint8_t>(mps);
        layout.systemsPerPage = 5;
        ScoreView::SetCurrentPage(view, &document->firstPage);
        PaginateScore(document, view, &options, &layout);
    }

    DocumentPool* pool = nullptr;
    ScoreDocument* document = nullptr;
    ScoreView* view = nullptr;
};

void BM_FullLayout(benchmark::State& state)
{
    const int measures = static_cast<int>(state.range(0));
    GeneratedScore score(measures);
    int round = 0;
    for (auto _ : state)
    {
        // Alternate the grouping so that every round really regroups.
        score.LayOut(round++ % 2 ? 4 : 6);
        benchmark::DoNotOptimize(score.document->settings.pageCount);
    }
    state.SetComplexityN(measures);
    state.counters["per_measure"] = benchmark::Counter(
        measures, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["pages"] = score.document->settings.pageCount;
}

} // namespace

BENCHMARK(BM_FullLayout)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

BENCHMARK_MAIN();
