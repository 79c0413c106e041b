// Cost of one edit step (begin, move one note, end) and of undoing and
// redoing it on generated scores of 8 staves of quarters and eighths
// (1,000, 10,000 and 20,000 measures). Each size runs in turns with the
// 1,000-measure score in the same loop, batch for batch, so that both sides
// see the same load of a busy machine and the same cache state: the counter
// "per_small_step" is the size's time per step over the 1,000-measure one's
// (budget 2: an edit's cost should follow what it changed, not the size of
// the score). Batches come after untimed warm-up steps, and undo batches are
// long enough that reading the clock adds nothing measurable. "per_full_copy"
// is a step over one full copy of the pool measured in the same run,
// "step_us" what one step costs; "minflt", minor page faults (getrusage) of
// an iteration, both sides together.
#include "model/DocumentSettings.h"
#include "model/MeasureCount.h"
#include "model/ObjectChains.h"
#include "model/ObjectList.h"
#include "model/ScoreDocument.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "model/UndoRecord.h"
#include "notes/NoteObject.h"
#include "render/SystemPlacement.h"
#include "view/ScoreView.h"
#include "view/ViewServices.h"

#include "bench/support/BudgetLine.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <sys/resource.h>

namespace
{

using Clock = std::chrono::steady_clock;
constexpr int kStaves = 8;
constexpr int kQuarter = 10;
constexpr int kEighth = 9;

long MinorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

struct GeneratedScore
{
    explicit GeneratedScore(int measures) : measures(measures)
    {
        DocumentSettings settings = DocumentSettings::NewBlock();
        settings.staffCount = kStaves;
        settings.measuresPerSystem = 4;
        settings.systemsPerPage = 3;
        pool = new DocumentPool();
        pool->keepShadows = 1;
        document = NewDocument(pool, settings);
        view = ConstructView(AllocScoreView(), document);
        SetMeasureCount(document, measures);
        for (int m = 1; m <= measures; ++m)
            for (int staff = 1; staff <= kStaves; ++staff)
                FillCell(document->StaffAt(staff)->MeasureAt(m), m + staff);
        PaginateToEnd(document, view);
        ScoreView::SetCurrentPage(view, &document->firstPage);
        SetViewLocation(view, 1, 1);
        ScoreDocument::ClearUndoHistory(document);
        // The first step takes the shadow copy; the steps timed come after.
        EditStep(0);
    }
    ~GeneratedScore()
    {
        FreeUndoChains(document);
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
            note->staffPosition = static_cast<std::int8_t>((tick >> code) % 7 - 3);
            InsertChainAfter(LastInChain(list), note);
        }
    }

    std::size_t PoolBytes() const
    {
        std::size_t total = 0;
        for (PoolBlock* b = pool->firstBlock; b; b = b->next)
            total += b->size;
        return total;
    }

    // Seconds for one copy of every block of the pool.
    double FullCopySeconds()
    {
        std::vector<unsigned char> copy(PoolBytes());
        constexpr int kRounds = 5;
        const auto start = Clock::now();
        for (int r = 0; r < kRounds; ++r)
        {
            std::size_t at = 0;
            for (PoolBlock* b = pool->firstBlock; b; b = b->next)
            {
                std::memcpy(copy.data() + at, b, b->size);
                at += b->size;
            }
            benchmark::DoNotOptimize(copy.data());
            benchmark::ClobberMemory();
        }
        return std::chrono::duration<double>(Clock::now() - start).count() / kRounds;
    }

    // Moves the first note of a cell; the cells edited spread over the score.
    void EditStep(int i)
    {
        const int m = 1 + (i * 7919) % measures;
        StaffMeasure* measure = document->StaffAt(1 + i % kStaves)->MeasureAt(m);
        ScoreDocument::BeginUndoStep(document, view, 1, 0, 6);
        if (ScoreObject* first = measure->FirstInVoice(0); first && IsNoteOrRest(first))
        {
            auto* note = static_cast<NoteObject*>(first);
            note->staffPosition = static_cast<std::int8_t>((note->staffPosition + 5) % 9 - 4);
        }
        SetDocumentModified(document);
        ScoreDocument::EndUndoStep(document, view, 0, 0, 0);
    }

    int measures;
    DocumentPool* pool = nullptr;
    ScoreDocument* document = nullptr;
    ScoreView* view = nullptr;
};

constexpr int kSmallMeasures = 1000;

GeneratedScore& SmallScore();

// The 1,000-measure row is a score of its own beside the baseline's, so
// that it reads the method's noise against a like score.
GeneratedScore& ScoreOf(const benchmark::State& state)
{
    static std::map<int, std::unique_ptr<GeneratedScore>> scores;
    auto& score = scores[static_cast<int>(state.range(0))];
    if (!score)
        score = std::make_unique<GeneratedScore>(static_cast<int>(state.range(0)));
    return *score;
}

// Edit steps and undo-redo pairs run untimed before the timed batches.
constexpr int kWarmUpSteps = 16;
// Undo-redo pairs a batch: one pair costs a few clock readings.
constexpr int kUndoBatch = 256;

GeneratedScore& SmallScore()
{
    static GeneratedScore score(kSmallMeasures);
    return score;
}

// Time per step on each side of the pair of scores, and what it gives.
struct PairTimes
{
    Clock::duration big{};
    Clock::duration small{};
    std::int64_t steps = 0;
};

void Report(benchmark::State& state, const PairTimes& times, double copySeconds, long faults,
            const GeneratedScore& score, const char* what)
{
    const auto seconds = [&](Clock::duration d)
    { return std::chrono::duration<double>(d).count() / static_cast<double>(times.steps); };
    const double each = seconds(times.big);
    const double small = seconds(times.small);
    state.counters["per_small_step"] = each / small;
    state.counters["small_step_us"] = small * 1e6;
    if (score.measures != kSmallMeasures)
        bench::RecordRatio(std::string(what) + ", " + std::to_string(score.measures) +
                               " measures per 1,000",
                           each / small, 2);
    state.counters["step_us"] = each * 1e6;
    state.counters["per_full_copy"] = each / copySeconds;
    state.counters["full_copy_us"] = copySeconds * 1e6;
    state.counters["pool_mb"] = static_cast<double>(score.PoolBytes()) / 1e6;
    state.counters["minflt"] = static_cast<double>(faults) / static_cast<double>(state.iterations());
    if (!score.pool->undoChain || !SmallScore().pool->undoChain)
        state.SkipWithError("the edits were not recorded");
}

void BM_EditStep(benchmark::State& state)
{
    GeneratedScore& score = ScoreOf(state);
    GeneratedScore& small = SmallScore();
    const double copySeconds = score.FullCopySeconds();
    // Both scores take the same sequence of edits, spread over each score.
    static std::map<int, int> next;
    int& i = next[score.measures];
    if (i == 0)
        i = 1;
    for (int w = 0; w < kWarmUpSteps; ++w, ++i)
    {
        small.EditStep(i);
        score.EditStep(i);
    }
    PairTimes times;
    const long before = MinorFaults();
    for (auto _ : state)
    {
        const auto start = Clock::now();
        small.EditStep(i);
        const auto middle = Clock::now();
        score.EditStep(i);
        const auto end = Clock::now();
        times.small += middle - start;
        times.big += end - middle;
        ++times.steps;
        ++i;
    }
    Report(state, times, copySeconds, MinorFaults() - before, score, "edit step");
}

// Undoes and redoes the newest step count times; the clock time it took.
Clock::duration UndoRedoBatch(GeneratedScore& score, int count)
{
    const auto start = Clock::now();
    for (int k = 0; k < count; ++k)
    {
        Undo(score.document, score.view, false);
        Redo(score.document, score.view);
    }
    return Clock::now() - start;
}

void BM_UndoRedo(benchmark::State& state)
{
    GeneratedScore& score = ScoreOf(state);
    GeneratedScore& small = SmallScore();
    const double copySeconds = score.FullCopySeconds();
    score.EditStep(0);
    small.EditStep(0);
    UndoRedoBatch(small, kWarmUpSteps);
    UndoRedoBatch(score, kWarmUpSteps);
    PairTimes times;
    const long before = MinorFaults();
    for (auto _ : state)
    {
        times.small += UndoRedoBatch(small, kUndoBatch);
        times.big += UndoRedoBatch(score, kUndoBatch);
        // An undo and a redo are two steps.
        times.steps += 2 * kUndoBatch;
    }
    Report(state, times, copySeconds, MinorFaults() - before, score, "undo and redo");
}

void Sizes(benchmark::internal::Benchmark* b)
{
    b->ArgName("measures")->Arg(1000)->Arg(10000)->Arg(20000);
    b->Repetitions(5)->Unit(benchmark::kMicrosecond);
}

} // namespace

BENCHMARK(BM_EditStep)->Apply(Sizes);
BENCHMARK(BM_UndoRedo)->Apply(Sizes);
VELMORA_BENCHMARK_MAIN();
