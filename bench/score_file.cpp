// Saving, verifying and loading the part of a large score (128 staves x 500
// measures) that the score file writes so far, each against the baseline of
// writing and reading the same number of bytes with plain file I/O in the
// same run. The counter "per_plain_io" is the operation's time divided by
// the baseline's.
#include "model/DocumentSettings.h"
#include "model/FileIO.h"
#include "model/ScoreDocument.h"
#include "model/ScoreFile.h"
#include "model/ScoreLoad.h"
#include "model/ScoreSave.h"
#include "model/ScoreSystem.h"
#include "model/ScoreVerify.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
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
        auto* pool = new DocumentPool();
        pool->keepShadows = 1;
        document = NewDocument(pool, settings);
        system = ConstructSystem(AllocSystem(document), document, &document->firstPage);
        char pattern[] = "/tmp/velmora-bench-XXXXXX";
        folder = mkdtemp(pattern);
        path = folder + "/Large.vl";
    }
    ~LargeScore()
    {
        DestroyDocument(document);
        FreeDocumentPool(document);
        std::filesystem::remove_all(folder);
    }
    ScoreDocument* document;
    ScoreSystem* system;
    std::string folder;
    std::string path;
};

double PlainIoSeconds(const std::string& path, std::size_t size)
{
    const std::vector<std::uint8_t> bytes(size, 0x5A);
    const auto start = Clock::now();
    WriteWholeFile(path + ".plain", bytes);
    std::vector<std::uint8_t> back;
    ReadWholeFile(path + ".plain", size, &back);
    benchmark::DoNotOptimize(back.data());
    return std::chrono::duration<double>(Clock::now() - start).count();
}

int Save(LargeScore& score)
{
    SetDocumentModified(score.document);
    ScoreSaveOptions options;
    options.makeBackups = false;
    return SaveDocumentWith(
        score.document, score.path,
        [&score](ScoreFileWriter* out) { return WriteScoreFront(out, score.document, *score.system); },
        options);
}

template <typename Operation> void Measure(benchmark::State& state, Operation operation)
{
    LargeScore score;
    if (Save(score) != 0)
    {
        state.SkipWithError("save failed");
        return;
    }
    const auto size = std::filesystem::file_size(score.path);
    double operationSeconds = 0;
    double plainSeconds = 0;
    for (auto _ : state)
    {
        const auto start = Clock::now();
        if (!operation(score))
        {
            state.SkipWithError("operation failed");
            return;
        }
        operationSeconds += std::chrono::duration<double>(Clock::now() - start).count();
        plainSeconds += PlainIoSeconds(score.path, size);
    }
    state.counters["bytes"] = static_cast<double>(size);
    state.counters["per_plain_io"] = plainSeconds > 0 ? operationSeconds / plainSeconds : 0;
}

void BM_SaveScore(benchmark::State& state)
{
    Measure(state, [](LargeScore& score) { return Save(score) == 0; });
}

void BM_VerifyScore(benchmark::State& state)
{
    Measure(state, [](LargeScore& score) {
        return VerifyScoreFileFront(score.path, score.document->staffCount,
                                    score.document->measureCount) == 0;
    });
}

void BM_LoadScore(benchmark::State& state)
{
    Measure(state, [](LargeScore& score) {
        LoadedScore loaded;
        int error = 0;
        if (!LoadScoreFrontFile(score.path, &loaded, &error))
            return false;
        DestroyDocument(loaded.document);
        FreeDocumentPool(loaded.document);
        return true;
    });
}
} // namespace

BENCHMARK(BM_SaveScore)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VerifyScore)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadScore)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
