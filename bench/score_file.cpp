// Saving, verifying and loading a large score (128 staves x 500 measures,
// four notes in every staff measure), each against a baseline of plain
// file I/O of the same bytes in the same run: a save against writing them
// (flushed to the disk, as a save is), verifying and loading against
// reading the saved file. The counter "per_plain_io" is the operation's
// time divided by the baseline's.
#include "model/DocumentSettings.h"
#include "model/FileIO.h"
#include "model/ObjectChains.h"
#include "model/ObjectList.h"
#include "model/ScoreDocument.h"
#include "model/ScoreLoad.h"
#include "model/ScoreSave.h"
#include "model/ScoreVerify.h"
#include "model/StaffMeasure.h"
#include "model/Staff.h"
#include "notes/NoteObject.h"
#include "view/NewScoreView.h"
#include "view/ScoreView.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;
constexpr int kStaves = 128;
constexpr int kMeasures = 500;
constexpr std::uint8_t kQuarter = 10;

struct LargeScore
{
    LargeScore()
    {
        DocumentSettings settings = DocumentSettings::NewBlock();
        settings.staffCount = kStaves;
        settings.measureCount = kMeasures;
        char pattern[] = "/tmp/velmora-bench-XXXXXX";
        folder = mkdtemp(pattern);
        path = folder + "/Large.vl";
        view = NewScoreView(settings, path.c_str());
        document = view ? view->document : nullptr;
        for (int s = 1; document && s <= kStaves; ++s)
            for (int m = 1; m <= kMeasures; ++m)
            {
                ObjectList* voice = StaffMeasureAt(document, s, m)->VoiceList(0);
                for (int beat = 0; voice && beat < 4; ++beat)
                {
                    NoteObject* note = document->NewObject<NoteObject>();
                    if (!note)
                        break;
                    note->tick = static_cast<std::uint16_t>(beat * 1024);
                    note->durationCode = kQuarter;
                    note->staffPosition = static_cast<std::int8_t>(beat - 2);
                    InsertChainAfter(LastInChain(voice), note);
                }
            }
    }
    ~LargeScore()
    {
        CloseViewWindow(view);
        std::filesystem::remove_all(folder);
    }
    ScoreView* view = nullptr;
    ScoreDocument* document = nullptr;
    std::string folder;
    std::string path;
};

// Writing the same number of bytes as a new file, flushed as a save does.
double PlainWriteSeconds(const LargeScore& score, std::size_t size)
{
    const std::vector<std::uint8_t> bytes(size, 0x5A);
    const std::string path = score.path + ".plain";
    const auto start = Clock::now();
    WriteWholeFile(path, bytes);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::filesystem::remove(path);
    return seconds;
}

// Reading the saved file's bytes, as loading and verifying do first.
double PlainReadSeconds(const LargeScore& score, std::size_t size)
{
    const auto start = Clock::now();
    std::vector<std::uint8_t> back;
    ReadWholeFile(score.path, size, &back);
    benchmark::DoNotOptimize(back.data());
    return std::chrono::duration<double>(Clock::now() - start).count();
}

int Save(LargeScore& score)
{
    SetDocumentModified(score.document);
    ScoreSaveOptions options;
    options.makeBackups = false;
    ScoreDocument* document = score.document;
    ScoreView* view = score.view;
    return SaveDocumentWith(
        document, score.path,
        [document, view](ScoreFileWriter* out) { return WriteScore(out, document, view->ownSystem); },
        options);
}

template <typename Operation, typename Baseline>
void Measure(benchmark::State& state, Operation operation, Baseline baseline)
{
    LargeScore score;
    if (!score.document || Save(score) != 0)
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
        plainSeconds += baseline(score, size);
    }
    state.counters["bytes"] = static_cast<double>(size);
    state.counters["per_plain_io"] = plainSeconds > 0 ? operationSeconds / plainSeconds : 0;
}

void BM_SaveScore(benchmark::State& state)
{
    Measure(
        state, [](LargeScore& score) { return Save(score) == 0; }, PlainWriteSeconds);
}

void BM_VerifyScore(benchmark::State& state)
{
    Measure(
        state,
        [](LargeScore& score)
        {
            return VerifyScoreFilePath(score.path, score.document->staffCount,
                                       score.document->measureCount) == 0;
        },
        PlainReadSeconds);
}

void BM_LoadScore(benchmark::State& state)
{
    Measure(
        state,
        [](LargeScore& score)
        {
            std::vector<std::uint8_t> bytes;
            if (!ReadWholeFile(score.path, std::size_t{1} << 30, &bytes))
                return false;
            int error = 0;
            ScoreView* view = LoadScoreBytes(bytes.data(), bytes.size(), nullptr, &error);
            if (!view)
                return false;
            CloseViewWindow(view);
            return true;
        },
        PlainReadSeconds);
}
} // namespace

BENCHMARK(BM_SaveScore)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VerifyScore)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadScore)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
