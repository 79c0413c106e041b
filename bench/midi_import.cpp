// Importing a generated Standard MIDI file of 10 tracks, one whole note a
// measure on each, at 1,000 and at 16,000 measures, as opening it does
// (reading, the tracks made into staves, the pages laid out). The budget
// line divides the import per measure at 16,000 measures by the import per
// measure at 1,000 of the same run (budget 1.5x): the import grows with the
// score, not with its square. Times are the thread's CPU time.
#include "model/OpenFile.h"
#include "model/ScoreDocument.h"
#include "shell/ShellServices.h"
#include "view/NewScoreView.h"
#include "view/ObjectKindSetup.h"
#include "view/ScoreView.h"
#include "view/ScoreViewAccess.h"
#include "win/files.h"

#include "bench/support/BudgetLine.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace
{
constexpr int kTracks = 10;
constexpr int kDivision = 480;
constexpr int kSmallSize = 1000;
constexpr int kLargeSize = 16000;
constexpr double kPerMeasureBudget = 1.5;

// Most significant byte first, as the chunk lengths of a MIDI file are stored: 6 comes out as 00
// 00 00 06.
void Put32(std::string& out, std::uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out += static_cast<char>((v >> shift) & 0xFF);
}

// Writes a variable-length quantity: seven bits a byte, high group first, with the top bit set on
// every byte but the last. 1920 gives 8F 00: the low group 0 is stored first, then 15 with the top
// bit, and the buffer is emptied backwards.
void PutDelta(std::string& out, std::uint32_t v)
{
    // Five groups of seven bits cover all 32 bits of v.
    char bytes[5];
    int n = 0;
    // Stored before the loop tests v, so that a delta of 0 still yields one byte.
    bytes[n++] = static_cast<char>(v & 0x7F);
    while (v >>= 7)
        bytes[n++] = static_cast<char>(0x80 | (v & 0x7F));
    while (n)
        out += bytes[--n];
}

// Format 1: each track one channel (the drum channel left out), a whole
// note of 4/4 a measure.
std::string GeneratedMidi(int measures)
{
    std::string file = "MThd";
    Put32(file, 6);
    // The explicit length keeps the zero byte, at which a plain literal would end.
    file += std::string("\0\1", 2);
    file += static_cast<char>(0);
    file += static_cast<char>(kTracks);
    // The division goes high byte first: 480 is written as 01 E0.
    file += static_cast<char>(kDivision >> 8);
    file += static_cast<char>(kDivision & 0xFF);
    for (int t = 0; t < kTracks; ++t)
    {
        // Channels count from 0 here and 9 is the drum channel, so the tenth track (t = 9) takes
        // channel 10.
        const int channel = t < 9 ? t : t + 1;
        const int key = 48 + 2 * t;
        std::string track;
        if (t == 0)
        {
            // Time signature and tempo stand in the first track alone; in format 1 they hold for
            // all tracks.
            track += std::string("\0\xFF\x58\x04\x04\x02\x18\x08", 8);
            track += std::string("\0\xFF\x51\x03\x07\xA1\x20", 7);
        }
        for (int m = 0; m < measures; ++m)
        {
            // Each note starts on the tick where the last one ended; the 1920 ticks before its
            // note-off fill the 4/4 measure.
            PutDelta(track, 0);
            track += static_cast<char>(0x90 | channel);
            track += static_cast<char>(key + m % 5);
            track += static_cast<char>(80);
            PutDelta(track, 4 * kDivision);
            track += static_cast<char>(0x80 | channel);
            track += static_cast<char>(key + m % 5);
            track += static_cast<char>(0);
        }
        track += std::string("\0\xFF\x2F\0", 4);
        file += "MTrk";
        // The chunk header needs the track's length, so the track is built in full first.
        Put32(file, static_cast<std::uint32_t>(track.size()));
        file += track;
    }
    return file;
}

struct GeneratedFile
{
    explicit GeneratedFile(int measures)
    {
        const std::string bytes = GeneratedMidi(measures);
        // A writable array, since mkdtemp replaces the X's in place.
        char pattern[] = "/tmp/velmora-bench-midi-XXXXXX";
        folder = mkdtemp(pattern);
        path = folder + "/Generated.mid";
        std::FILE* out = std::fopen(path.c_str(), "wb");
        if (!out || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size())
            std::abort();
        std::fclose(out);
    }
    ~GeneratedFile()
    {
        // The file goes first, because rmdir removes only an empty folder.
        std::remove(path.c_str());
        rmdir(folder.c_str());
    }
    std::string folder;
    std::string path;
};

double ThreadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

std::map<int, double>& PerMeasure()
{
    static std::map<int, double> perMeasure;
    return perMeasure;
}

void BM_MidiImport(benchmark::State& state)
{
    static const bool registered = (RegisterShellServices(), RegisterObjectKinds(), RegisterViewServices(), true);
    (void)registered;
    const int measures = static_cast<int>(state.range(0));
    // Kept across calls, so repetitions of one size import the same file and its making stays
    // outside the time.
    static std::map<int, std::unique_ptr<GeneratedFile>> files;
    auto& file = files[measures];
    if (!file)
        file = std::make_unique<GeneratedFile>(measures);
    for (auto _ : state)
    {
        const double start = ThreadSeconds();
        ScoreView* view = OpenFileForReading(file->path.c_str());
        const double seconds = (ThreadSeconds() - start);
        // A score shorter than the generated one counts as a failed import, lest a partial import
        // pass as a fast one.
        if (!view || !view->document || view->document->measureCount < measures)
        {
            state.SkipWithError("the import failed");
            return;
        }
        state.counters["import_ms"] = seconds * 1000;
        state.counters["measures"] = view->document->measureCount;
        CloseViewWindow(view);
        PerMeasure()[measures] = seconds / measures;
        // The ratio needs a time for the small size, so a run filtered to the large one records
        // none.
        if (measures == kLargeSize && PerMeasure().count(kSmallSize))
            bench::RecordRatio("MIDI import per measure, 16,000 per 1,000 measures (10 tracks)",
                               PerMeasure()[kLargeSize] / PerMeasure()[kSmallSize], kPerMeasureBudget);
    }
}
BENCHMARK(BM_MidiImport)
    ->ArgName("measures")
    ->Arg(kSmallSize)
    ->Arg(kLargeSize)
    ->Iterations(1)
    ->Repetitions(3)
    ->Unit(benchmark::kMillisecond);

} // namespace

VELMORA_BENCHMARK_MAIN();
