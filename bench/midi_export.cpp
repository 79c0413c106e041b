// Exporting a score with a p, a crescendo hairpin and an f in every measure
// as a Standard MIDI file, at 250 and at 2,000 measures (the score made
// once from a generated MusicXML file, outside the time). The budget line
// divides the export per measure at 2,000 measures by the export per
// measure at 250 of the same run (budget 1.5x): the dynamics are resolved
// in time with the score's length, not with its square or cube. Times are
// the thread's CPU time.
#include "interchange/MidiExport.h"
#include "interchange/MusicXmlImport.h"
#include "model/ScoreDocument.h"
#include "shell/ShellServices.h"
#include "view/NewScoreView.h"
#include "view/ObjectKindSetup.h"
#include "view/ScoreView.h"
#include "view/ScoreViewAccess.h"

#include "bench/support/BudgetLine.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <time.h>
#include <unistd.h>

namespace
{
constexpr int kSmallSize = 250;
constexpr int kLargeSize = 2000;
constexpr double kPerMeasureBudget = 1.5;

double ThreadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

std::string Direction(const std::string& type)
{
    return "<direction placement=\"below\"><direction-type>" + type + "</direction-type></direction>";
}

// One staff of quarters; each measure p, a crescendo over its first three
// beats, f on the last.
std::string GeneratedScore(int measures)
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<score-partwise version=\"3.1\"><part-list><score-part id=\"P1\">"
                      "<part-name>Violin</part-name></score-part></part-list><part id=\"P1\">\n";
    const char* steps = "CDEFGAB";
    for (int m = 1; m <= measures; ++m)
    {
        xml += "<measure number=\"" + std::to_string(m) + "\">";
        if (m == 1)
            xml += "<attributes><divisions>1</divisions><time><beats>4</beats><beat-type>4</beat-type>"
                   "</time><clef><sign>G</sign><line>2</line></clef></attributes>";
        xml += Direction("<dynamics><p/></dynamics>");
        xml += Direction("<wedge type=\"crescendo\"/>");
        for (int beat = 0; beat < 4; ++beat)
        {
            if (beat == 3)
            {
                xml += Direction("<wedge type=\"stop\"/>");
                xml += Direction("<dynamics><f/></dynamics>");
            }
            xml += std::string("<note><pitch><step>") + steps[(m + beat) % 7] +
                   "</step><octave>4</octave></pitch><duration>1</duration><voice>1</voice>"
                   "<type>quarter</type></note>";
        }
        xml += "</measure>\n";
    }
    return xml + "</part></score-partwise>\n";
}

struct GeneratedScoreView
{
    explicit GeneratedScoreView(int measures)
    {
        char pattern[] = "/tmp/velmora-bench-export-XXXXXX";
        folder = mkdtemp(pattern);
        const std::string xmlPath = folder + "/Generated.xml";
        midiPath = folder + "/Generated.mid";
        const std::string text = GeneratedScore(measures);
        std::FILE* out = std::fopen(xmlPath.c_str(), "wb");
        if (!out || std::fwrite(text.data(), 1, text.size(), out) != text.size())
            std::abort();
        std::fclose(out);
        view = LoadMusicXmlAsScore(xmlPath.c_str());
        std::remove(xmlPath.c_str());
    }
    ~GeneratedScoreView()
    {
        CloseViewWindow(view);
        std::remove(midiPath.c_str());
        rmdir(folder.c_str());
    }
    ScoreView* view = nullptr;
    std::string folder;
    std::string midiPath;
};

std::map<int, double>& PerMeasure()
{
    static std::map<int, double> perMeasure;
    return perMeasure;
}

void BM_MidiExportWithHairpins(benchmark::State& state)
{
    static const bool registered = (RegisterShellServices(), RegisterObjectKinds(), RegisterViewServices(), true);
    (void)registered;
    const int measures = static_cast<int>(state.range(0));
    static std::map<int, std::unique_ptr<GeneratedScoreView>> scores;
    auto& score = scores[measures];
    if (!score)
        score = std::make_unique<GeneratedScoreView>(measures);
    if (!score->view || !score->view->document || score->view->document->measureCount < measures)
    {
        state.SkipWithError("the score could not be made");
        return;
    }
    for (auto _ : state)
    {
        const double start = ThreadSeconds();
        const int written = ExportMidiToPath(score->view, score->midiPath.c_str(), nullptr, nullptr);
        const double seconds = ThreadSeconds() - start;
        if (!written)
        {
            state.SkipWithError("the export failed");
            return;
        }
        state.counters["export_ms"] = seconds * 1000;
        PerMeasure()[measures] = seconds / measures;
        if (measures == kLargeSize && PerMeasure().count(kSmallSize))
            bench::RecordRatio("MIDI export with hairpins per measure, 2,000 per 250 measures",
                               PerMeasure()[kLargeSize] / PerMeasure()[kSmallSize], kPerMeasureBudget);
    }
}
BENCHMARK(BM_MidiExportWithHairpins)
    ->ArgName("measures")
    ->Arg(kSmallSize)
    ->Arg(kLargeSize)
    ->Iterations(1)
    ->Repetitions(3)
    ->Unit(benchmark::kMillisecond);

} // namespace

VELMORA_BENCHMARK_MAIN();
