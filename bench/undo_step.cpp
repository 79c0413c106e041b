// Cost of one edit step (begin, change one note, end) and of undoing it on
// a large score (128 staves x 500 measures), against the baseline of one
// full copy of the document's pool measured in the same run. The counter
// "per_full_copy" is the step's time divided by the copy's.
#include "model/DocumentSettings.h"
#include "model/ScoreDocument.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "model/UndoRecord.h"
#include "view/ScoreView.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;

struct LargeScore
{
    LargeScore()
    {
        DocumentSettings settings = DocumentSettings::NewBlock();
        settings.staffCount = 128;
        settings.measureCount = 500;
        pool = new DocumentPool();
        pool->keepShadows = 1;
        document = NewDocument(pool, settings);
        view = ConstructView(AllocScoreView(), document);
        ScoreDocument::ClearUndoHistory(document);
    }
    ~LargeScore()
    {
        FreeUndoChains(document);
        DestroyView(view);
        FreeScoreView(view);
        DestroyDocument(document);
        FreeDocumentPool(document);
    }

    // Seconds for one copy of every block of the pool.
    double FullCopySeconds()
    {
        std::size_t total = 0;
        for (PoolBlock* b = pool->firstBlock; b; b = b->next)
            total += b->size;
        std::vector<unsigned char> copy(total);
        constexpr int kRounds = 20;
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

    void EditStep(int i)
    {
        StaffMeasure* measure = StaffMeasureAt(document, 1 + i % 128, 1 + i % 500);
        ScoreDocument::BeginUndoStep(document, view, 1, 0, 6);
        measure->beats = static_cast<std::uint8_t>(measure->beats + 1);
        SetDocumentModified(document);
        ScoreDocument::EndUndoStep(document, view, 0, 0, 0);
    }

    DocumentPool* pool = nullptr;
    ScoreDocument* document = nullptr;
    ScoreView* view = nullptr;
};

void Report(benchmark::State& state, Clock::duration spent, double copySeconds, int perIteration)
{
    const double each = std::chrono::duration<double>(spent).count() /
                        static_cast<double>(state.iterations() * perIteration);
    state.counters["per_full_copy"] = each / copySeconds;
    state.counters["full_copy_us"] = copySeconds * 1e6;
}

void BM_EditStep(benchmark::State& state)
{
    LargeScore score;
    const double copySeconds = score.FullCopySeconds();
    int i = 0;
    Clock::duration spent{};
    for (auto _ : state)
    {
        const auto start = Clock::now();
        score.EditStep(i++);
        spent += Clock::now() - start;
    }
    Report(state, spent, copySeconds, 1);
}

void BM_UndoRedo(benchmark::State& state)
{
    LargeScore score;
    const double copySeconds = score.FullCopySeconds();
    score.EditStep(0);
    Clock::duration spent{};
    for (auto _ : state)
    {
        const auto start = Clock::now();
        Undo(score.document, score.view, false);
        Redo(score.document, score.view);
        spent += Clock::now() - start;
    }
    Report(state, spent, copySeconds, 2);
}

} // namespace

BENCHMARK(BM_EditStep)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UndoRedo)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
