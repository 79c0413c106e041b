// Full layout of generated scores of 8 staves of quarters and eighths:
// every system respaced in the engraver style and laid out, systems
// regrouped into pages and placed on them. Each round regroups the score
// into systems of 4 and then of 6 measures, so both groupings are timed.
// Beside it, in the same process, a round on a 1,000-measure score is the
// baseline, timed before every round it is compared with (after one untimed
// round on each): "ratio_per_measure" is the time per measure over the
// baseline's (linear layout keeps it near 1; its line at the end gives the
// median of the rounds' ratios against the budget), and "minflt_per_round" the minor page
// faults of a round (getrusage).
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

#include "bench/support/BudgetLine.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <sys/resource.h>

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

long MinorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// One round: both groupings, in seconds.
double TimeRound(GeneratedScore& score)
{
    const auto start = std::chrono::steady_clock::now();
    score.LayOut(4);
    score.LayOut(6);
    benchmark::DoNotOptimize(score.document->settings.pageCount);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

constexpr int kBaselineMeasures = 1000;
constexpr int kRounds = 3;
// Layout that grows linearly with the score.
constexpr double kLinearBudget = 1.2;

// The baseline score, made once and laid out once untimed; its rounds are
// timed alternately with the rounds they are compared with.
GeneratedScore& BaselineScore()
{
    static GeneratedScore* score = [] {
        auto* made = new GeneratedScore(kBaselineMeasures);
        TimeRound(*made);
        return made;
    }();
    return *score;
}

void BM_FullLayout(benchmark::State& state)
{
    const int measures = static_cast<int>(state.range(0));
    GeneratedScore& baselineScore = BaselineScore();
    GeneratedScore score(measures);
    // The first round regroups from the opening layout; it is not timed.
    TimeRound(score);
    double best = 0;
    double baseline = 0;
    long faults = 0;
    for (auto _ : state)
    {
        const double baselineRound = TimeRound(baselineScore) / (2.0 * kBaselineMeasures);
        const long before = MinorFaults();
        const double round = TimeRound(score);
        faults += MinorFaults() - before;
        bench::RecordRatio("layout per measure, " + std::to_string(measures) + " measures per 1,000",
                           round / (2.0 * measures) / baselineRound, kLinearBudget);
        if (best == 0 || round < best)
        {
            best = round;
            baseline = baselineRound;
        }
        state.SetIterationTime(round);
    }
    const double rounds = static_cast<double>(state.iterations());
    const double perMeasure = best / (2.0 * measures);
    state.counters["per_measure_us"] = perMeasure * 1e6;
    state.counters["baseline_per_measure_us"] = baseline * 1e6;
    state.counters["ratio_per_measure"] = perMeasure / baseline;
    state.counters["minflt_per_round"] = static_cast<double>(faults) / rounds;
    state.counters["pages"] = score.document->settings.pageCount;
}

} // namespace

BENCHMARK(BM_FullLayout)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(20000)
    ->UseManualTime()
    ->Iterations(kRounds)
    ->Repetitions(3)
    ->Unit(benchmark::kMillisecond);

VELMORA_BENCHMARK_MAIN();
