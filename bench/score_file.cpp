// Loading, saving and verifying generated scores of 8 staves of quarters
// and eighths (1,000, 5,000 and 20,000 measures), each against a baseline
// of plain file I/O of the same bytes measured in the same run.
//
// Load: reading the file and building the document and its first view,
// against a plain read of the same (cached) file into a buffer of its own,
// as any program that reads the file has to make ("per_plain_read", budget
// 16 at 1,000 measures, 12 at 5,000 and 20,000; and the load per measure at
// 20,000 measures at most 1.2 times the load per measure at 1,000), each
// load after an untimed one. "per_warm_read" divides by a read into a
// buffer kept from the previous iteration instead, which takes no page faults; "fastest_per_read"
// the fastest load by the fastest read. Minor page faults of each side come
// from getrusage.
//
// Save: the program's save (temporary file, fsync, the file read back and
// checked, a backup, rename). "write_bytes_ms" is making the file's bytes
// in memory, "commit_ms" the rest, reported apart; "write_per_load" divides
// writing the bytes by loading them (budget 1), "per_plain_io" the whole
// save by writing and flushing the same bytes over a file of the same size,
// as a save replaces its own ("fastest_per_plain_io" the fastest of each).
// Both sides replace a file at every size: the plain file is written once
// before the timed rounds, which may be only one at the largest size.
//
// Verify: reading the file back as a save's check does, against the same
// plain read.
#include "model/DocumentPool.h"
#include "model/DocumentSettings.h"
#include "model/FileIO.h"
#include "model/MeasureCount.h"
#include "model/ObjectChains.h"
#include "model/ObjectList.h"
#include "model/ScoreDocument.h"
#include "model/ScoreLoad.h"
#include "model/ScoreSave.h"
#include "model/ScoreVerify.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "notes/NoteObject.h"
#include "render/SystemPlacement.h"
#include "shell/ShellServices.h"
#include "view/NewScoreView.h"
#include "view/ScoreView.h"
#include "view/ObjectKindSetup.h"
#include "view/ScoreViewAccess.h"

#include "bench/support/BudgetLine.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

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

double SecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

struct GeneratedScore
{
    explicit GeneratedScore(int measures)
    {
        DocumentSettings settings = DocumentSettings::NewBlock();
        settings.staffCount = kStaves;
        settings.measuresPerSystem = 4;
        settings.systemsPerPage = 3;
        char pattern[] = "/tmp/velmora-bench-XXXXXX";
        folder = mkdtemp(pattern);
        path = folder + "/Generated.vl";
        // Saving and loading reach the user and the views as in the program.
        RegisterShellServices();
        RegisterObjectKinds();
        RegisterViewServices();
        view = NewScoreView(settings, path.c_str());
        document = view ? view->document : nullptr;
        if (!document)
            return;
        SetMeasureCount(document, measures);
        for (int m = 1; m <= measures; ++m)
            for (int staff = 1; staff <= kStaves; ++staff)
                FillCell(document->StaffAt(staff)->MeasureAt(m), m + staff);
        PaginateToEnd(document, view);
        // Pages hold what fits their paper, as the program saves them: a
        // file whose pages overflow is dealt out again each time it opens.
        FitSystemsToPages(document, view);
    }
    ~GeneratedScore()
    {
        CloseViewWindow(view);
        std::filesystem::remove_all(folder);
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

    int WriteBytes(ScoreFileWriter* out) const
    {
        return WriteScore(out, document, view->ownSystem);
    }

    int Save()
    {
        SetDocumentModified(document);
        ScoreSaveOptions options;
        const int staves = document->staffCount;
        const int measures = document->measureCount;
        options.verify = [staves, measures](const std::string& temp)
        { return VerifyScoreFilePath(temp, staves, measures); };
        return SaveDocumentWith(
            document, path, [this](ScoreFileWriter* out) { return WriteBytes(out); }, options);
    }

    ScoreView* view = nullptr;
    ScoreDocument* document = nullptr;
    std::string folder;
    std::string path;
};

// One score per size, saved once, kept for every repetition.
GeneratedScore* ScoreOf(benchmark::State& state)
{
    static std::map<int, std::unique_ptr<GeneratedScore>> scores;
    const int measures = static_cast<int>(state.range(0));
    auto& score = scores[measures];
    if (!score)
    {
        score = std::make_unique<GeneratedScore>(measures);
        if (!score->document || score->Save() != 0)
            score.reset();
    }
    if (!score)
        state.SkipWithError("the score could not be made and saved");
    return score.get();
}

// A plain read of the whole file into the buffer: a fresh one when the
// vector comes empty, else the one kept from the previous call.
double PlainReadSeconds(const std::string& path, std::vector<std::uint8_t>* buffer, long* faults)
{
    const long before = MinorFaults();
    const auto start = Clock::now();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    const auto size = static_cast<std::size_t>(::lseek(fd, 0, SEEK_END));
    buffer->resize(size);
    std::size_t done = 0;
    while (done < size)
    {
        const ssize_t n = ::pread(fd, buffer->data() + done, size - done, static_cast<off_t>(done));
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    benchmark::DoNotOptimize(buffer->data());
    const double seconds = SecondsSince(start);
    *faults += MinorFaults() - before;
    return seconds;
}

// The same read into a buffer of its own, freed afterwards (outside the time).
double FreshReadSeconds(const std::string& path, long* faults, std::size_t* size)
{
    std::vector<std::uint8_t> buffer;
    const double seconds = PlainReadSeconds(path, &buffer, faults);
    *size = buffer.size();
    return seconds;
}

std::size_t PoolBytes(const MemoryPool& pool, std::size_t* shadowBytes)
{
    std::size_t total = 0;
    for (const PoolBlock* b = pool.firstBlock; b; b = b->next)
    {
        total += b->size;
        if (b->shadow)
            *shadowBytes += b->size;
    }
    return total;
}

// Pool and shadow bytes of the last document loaded.
std::size_t gLoadedPoolBytes = 0;
std::size_t gLoadedShadowBytes = 0;

// Reads and loads the file as opening it does; the load's seconds.
double LoadSeconds(const GeneratedScore& score, long* faults, bool* ok)
{
    const long before = MinorFaults();
    const auto start = Clock::now();
    UnsetBytes bytes;
    int error = 0;
    ScoreView* view = nullptr;
    if (ReadWholeFile(score.path, std::size_t{1} << 31, &bytes))
        view = LoadScoreBytes(bytes.data(), bytes.size(), score.path.c_str(), &error);
    const double seconds = SecondsSince(start);
    *faults += MinorFaults() - before;
    *ok = view != nullptr;
    if (view)
    {
        gLoadedShadowBytes = 0;
        gLoadedPoolBytes = PoolBytes(*view->document->pool, &gLoadedShadowBytes);
    }
    CloseViewWindow(view);
    return seconds;
}

void BM_LoadScore(benchmark::State& state)
{
    GeneratedScore* score = ScoreOf(state);
    if (!score)
        return;
    std::vector<std::uint8_t> warmBuffer;
    long readFaults = 0, warmFaults = 0, loadFaults = 0;
    PlainReadSeconds(score->path, &warmBuffer, &warmFaults); // warm the cache and the buffer
    warmFaults = 0;
    // One load untimed, so that every timed load, the first included, takes
    // the memory a closed score left: at 20,000 measures a repetition is one
    // load, and the first into fresh memory waited some 800 ms for its pages
    // against some 40 ms, where at the smaller sizes it falls in the runs
    // that find the iteration count or is one load among dozens.
    {
        bool ok = false;
        long faults = 0;
        LoadSeconds(*score, &faults, &ok);
    }
    std::size_t size = 0;
    double load = 0, read = 0, warm = 0;
    double fastestLoad = 1e9, fastestRead = 1e9;
    for (auto _ : state)
    {
        bool ok = false;
        const double loadOnce = LoadSeconds(*score, &loadFaults, &ok);
        if (!ok)
        {
            state.SkipWithError("load failed");
            return;
        }
        const double readOnce = FreshReadSeconds(score->path, &readFaults, &size);
        load += loadOnce;
        read += readOnce;
        fastestLoad = std::min(fastestLoad, loadOnce);
        fastestRead = std::min(fastestRead, readOnce);
        warm += PlainReadSeconds(score->path, &warmBuffer, &warmFaults);
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["bytes"] = static_cast<double>(size);
    state.counters["load_ms"] = load / n * 1e3;
    state.counters["read_ms"] = read / n * 1e3;
    state.counters["warm_read_ms"] = warm / n * 1e3;
    state.counters["per_plain_read"] = read > 0 ? load / read : 0;
    state.counters["per_warm_read"] = warm > 0 ? load / warm : 0;
    // A busy machine only adds time: the fastest of each side is the
    // steadier ratio where a repetition runs few iterations.
    state.counters["fastest_per_read"] = fastestRead > 0 ? fastestLoad / fastestRead : 0;
    state.counters["fastest_load_ms"] = fastestLoad * 1e3;
    // At 1,000 measures the read is served from the processor's cache.
    const int measures = static_cast<int>(state.range(0));
    bench::RecordRatio("load per plain read, " + std::to_string(measures) + " measures",
                       read > 0 ? load / read : 0, measures <= 1000 ? 16 : 12);
    static std::map<int, double> loadPerMeasure;
    loadPerMeasure[measures] = load / n / measures;
    if (measures == 20000 && loadPerMeasure.count(1000))
        bench::RecordRatio("load per measure, 20,000 per 1,000 measures",
                           loadPerMeasure[20000] / loadPerMeasure[1000], 1.2);
    state.counters["load_minflt"] = static_cast<double>(loadFaults) / n;
    state.counters["read_minflt"] = static_cast<double>(readFaults) / n;
    state.counters["pool_mb"] = static_cast<double>(gLoadedPoolBytes) / 1e6;
    state.counters["shadow_mb"] = static_cast<double>(gLoadedShadowBytes) / 1e6;
}

void BM_SaveScore(benchmark::State& state)
{
    GeneratedScore* score = ScoreOf(state);
    if (!score)
        return;
    double bytesSeconds = 0, saveSeconds = 0, plainSeconds = 0, loadSeconds = 0;
    long bytesFaults = 0, loadFaults = 0;
    std::size_t size = 0;
    const std::string plain = score->path + ".plain";
    double fastestSave = 1e9, fastestPlain = 1e9;
    {
        ScoreFileWriter writer;
        if (score->WriteBytes(&writer) != 0 || !WriteWholeFile(plain, writer.bytes))
        {
            state.SkipWithError("the plain file could not be written");
            return;
        }
    }
    for (auto _ : state)
    {
        double plainOnce = 0;
        {
            // The bytes alone, as a save makes them before it commits them.
            const long before = MinorFaults();
            auto start = Clock::now();
            ScoreFileWriter writer;
            if (score->WriteBytes(&writer) != 0)
            {
                state.SkipWithError("writing failed");
                return;
            }
            bytesSeconds += SecondsSince(start);
            bytesFaults += MinorFaults() - before;
            size = writer.bytes.size();

            // Baseline: the same bytes written and flushed.
            start = Clock::now();
            const bool written = WriteWholeFile(plain, writer.bytes);
            plainOnce = SecondsSince(start);
            if (!written)
            {
                state.SkipWithError("the plain write failed");
                return;
            }
        }
        plainSeconds += plainOnce;
        fastestPlain = std::min(fastestPlain, plainOnce);

        // The writer above is gone, so the save's writer finds the buffer
        // the previous save left, as a save after a save does.
        const auto start = Clock::now();
        if (score->Save() != 0)
        {
            state.SkipWithError("save failed");
            return;
        }
        const double saveOnce = SecondsSince(start);
        saveSeconds += saveOnce;
        fastestSave = std::min(fastestSave, saveOnce);

        bool ok = false;
        loadSeconds += LoadSeconds(*score, &loadFaults, &ok);
    }
    std::filesystem::remove(plain);
    const auto n = static_cast<double>(state.iterations());
    state.counters["bytes"] = static_cast<double>(size);
    state.counters["plain_io_ms"] = plainSeconds / n * 1e3;
    state.counters["write_bytes_ms"] = bytesSeconds / n * 1e3;
    state.counters["commit_ms"] = (saveSeconds - bytesSeconds) / n * 1e3;
    state.counters["load_ms"] = loadSeconds / n * 1e3;
    state.counters["write_per_load"] = loadSeconds > 0 ? bytesSeconds / loadSeconds : 0;
    bench::RecordRatio("writing the bytes per load, " + std::to_string(state.range(0)) + " measures",
                       loadSeconds > 0 ? bytesSeconds / loadSeconds : 0, 1);
    state.counters["per_plain_io"] = plainSeconds > 0 ? saveSeconds / plainSeconds : 0;
    bench::RecordRatio("save per plain write, " + std::to_string(state.range(0)) + " measures",
                       plainSeconds > 0 ? saveSeconds / plainSeconds : 0, 3);
    state.counters["fastest_per_plain_io"] = fastestPlain > 0 ? fastestSave / fastestPlain : 0;
    state.counters["write_minflt"] = static_cast<double>(bytesFaults) / n;
}

void BM_VerifyScore(benchmark::State& state)
{
    GeneratedScore* score = ScoreOf(state);
    if (!score)
        return;
    std::vector<std::uint8_t> buffer;
    long readFaults = 0, verifyFaults = 0;
    PlainReadSeconds(score->path, &buffer, &readFaults);
    readFaults = 0;
    double verify = 0, read = 0;
    for (auto _ : state)
    {
        const long before = MinorFaults();
        const auto start = Clock::now();
        if (VerifyScoreFilePath(score->path, score->document->staffCount,
                                score->document->measureCount) != 0)
        {
            state.SkipWithError("verify failed");
            return;
        }
        verify += SecondsSince(start);
        verifyFaults += MinorFaults() - before;
        read += PlainReadSeconds(score->path, &buffer, &readFaults);
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["per_plain_read"] = read > 0 ? verify / read : 0;
    state.counters["verify_minflt"] = static_cast<double>(verifyFaults) / n;
    state.counters["read_minflt"] = static_cast<double>(readFaults) / n;
}

void Sizes(benchmark::internal::Benchmark* b)
{
    b->ArgName("measures")->Arg(1000)->Arg(5000)->Arg(20000);
    b->Repetitions(3)->Unit(benchmark::kMillisecond)->UseRealTime();
}
} // namespace

BENCHMARK(BM_LoadScore)->Apply(Sizes);
// A few rounds also at the largest size, where one round takes most of a
// second and a busy machine moves a single one a long way.
BENCHMARK(BM_SaveScore)->Apply(Sizes)->MinTime(2.0);
BENCHMARK(BM_VerifyScore)->Apply(Sizes);
VELMORA_BENCHMARK_MAIN();
