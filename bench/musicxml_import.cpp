// Importing a generated MusicXML score of 2,000 measures on 5 staves (notes,
// chords, beams, ties, slurs, dynamics and lyrics), in three steps timed one
// after the other in each repetition: (a) reading and parsing it with the XML
// reader alone, (b) importing it (parse, conversion to NIFF, its import and
// the layout) and (c) painting every page into a picture. Budget lines: the
// parse rate in MB/s; the import after the parse, (b) - (a), in ms; the paint
// per page over the Cairo yardstick (the same pages' glyphs and lines drawn
// with Cairo directly, timed in the same repetition); and the whole path,
// (b) + (c), for the record. Times are the thread's CPU time.
//
// Two more budget lines show the import linear in the music's length: one
// measure of many rests (the import per rest at 80,000 rests over the
// import per rest at 10,000) and many measures of one rest each (the import
// per measure at 16,000 measures over that at 2,000), each at most 1.5x.
//
// The yardstick draws what every page draws (its glyph runs and shapes, read
// off a logging context once), each page right after the program painted it,
// so that both sides hold the same glyphs and lines and meet the same state
// of the machine.
#include "interchange/MusicXmlImport.h"
#include "interchange/NodePool.h"
#include "interchange/XmlReader.h"
#include "model/ScoreDocument.h"
#include "shell/ShellServices.h"
#include "view/NewScoreView.h"
#include "view/PageImage.h"
#include "view/ScoreView.h"
#include "view/ObjectKindSetup.h"
#include "view/ScoreViewAccess.h"
#include "win/files.h"
#include "win/gdi_test.h"

#include "bench/support/BudgetLine.h"
#include "bench/support/CairoYardstick.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

constexpr int kMeasures = 2000;
constexpr int kStaves = 5;
constexpr double kParseBudgetMBs = 150;
// Half of the import after the parse before it was made faster (see README).
constexpr double kImportBudgetMs = 668;
// Painting a page within 4 ms where the yardstick took about 3.9 ms.
constexpr double kPaintBudget = 1.0;
// The import per note or per measure of a score eight times as long.
constexpr double kGrowthBudget = 1.5;

std::string Pitch(int step, int octave)
{
    static const char kLetters[] = "CDEFGAB";
    return std::string("<pitch><step>") + kLetters[step % 7] + "</step><octave>" +
           std::to_string(octave) + "</octave></pitch>";
}

// Four beats a measure at two divisions a quarter: two beamed eighths, a
// two-note chord, a quarter tied to the next measure's first note, and a
// quarter; slurs over the eighths of every fifth measure (the NIFF import
// holds 2,048 slurs), a dynamic every eighth measure and lyrics on the top
// staff.
std::string GeneratedScore()
{
    static const char* const kSyllables[] = {"la", "li", "lo", "lu"};
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<score-partwise version=\"3.1\">\n"
        "<work><work-title>Generated</work-title></work>\n<part-list>\n";
    for (int p = 1; p <= kStaves; ++p)
        xml += "<score-part id=\"P" + std::to_string(p) + "\"><part-name>Part " +
               std::to_string(p) + "</part-name></score-part>\n";
    xml += "</part-list>\n";
    for (int p = 1; p <= kStaves; ++p)
    {
        xml += "<part id=\"P" + std::to_string(p) + "\">\n";
        const int octave = p <= 2 ? 5 : 4;
        for (int m = 1; m <= kMeasures; ++m)
        {
            xml += "<measure number=\"" + std::to_string(m) + "\">";
            if (m == 1)
                xml += "<attributes><divisions>2</divisions><key><fifths>1</fifths></key><time>"
                       "<beats>4</beats><beat-type>4</beat-type></time><clef><sign>G</sign>"
                       "<line>2</line></clef></attributes>";
            if (m % 8 == 1)
                xml += "<direction placement=\"below\"><direction-type><dynamics><mf/></dynamics>"
                       "</direction-type></direction>";
            const int s = (m * 3 + p) % 7;
            const std::string lyric =
                p == 1 ? std::string("<lyric number=\"1\"><syllabic>single</syllabic><text>") +
                             kSyllables[m % 4] + "</text></lyric>"
                       : "";
            xml +=
                "<note>" + Pitch(s, octave) +
                "<duration>1</duration><voice>1</voice><type>eighth</type><beam number=\"1\">begin"
                "</beam>" +
                (m % 5 == 0 ? "<notations><slur type=\"start\" number=\"1\"/></notations>" : "") +
                lyric + "</note>";
            xml += "<note>" + Pitch(s + 1, octave) +
                   "<duration>1</duration><voice>1</voice><type>eighth</type><beam number=\"1\">end"
                   "</beam>" +
                   (m % 5 == 0 ? "<notations><slur type=\"stop\" number=\"1\"/></notations>" : "") +
                   "</note>";
            xml += "<note>" + Pitch(s + 2, octave) +
                   "<duration>2</duration><voice>1</voice><type>quarter</type></note>";
            xml += "<note><chord/>" + Pitch(s + 4, octave) +
                   "<duration>2</duration><voice>1</voice><type>quarter</type></note>";
            if (m > 1)
                xml +=
                    "<note>" + Pitch(3, octave) +
                    "<duration>2</duration><tie type=\"stop\"/><voice>1</voice><type>quarter</type>"
                    "<notations><tied type=\"stop\"/></notations></note>";
            else
                xml += "<note>" + Pitch(3, octave) +
                       "<duration>2</duration><voice>1</voice><type>quarter</type></note>";
            xml += "<note>" + Pitch(3, octave) +
                   "<duration>2</duration><tie type=\"start\"/><voice>1</voice><type>quarter</type>"
                   "<notations><tied type=\"start\"/></notations></note>";
            xml += "</measure>\n";
        }
        xml += "</part>\n";
    }
    return xml + "</score-partwise>\n";
}

// One staff of `measures` measures of `rests` quarter rests each.
std::string RestScore(int measures, int rests)
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<score-partwise version=\"3.1\">"
                      "<part-list><score-part id=\"P1\"><part-name>P</part-name></score-part></part-list>"
                      "<part id=\"P1\">\n";
    for (int m = 1; m <= measures; ++m)
    {
        xml += "<measure number=\"" + std::to_string(m) + "\">";
        if (m == 1)
            xml += "<attributes><divisions>1</divisions><time><beats>" + std::to_string(rests) +
                   "</beats><beat-type>4</beat-type></time><clef><sign>G</sign><line>2</line></clef>"
                   "</attributes>";
        for (int r = 0; r < rests; ++r)
            xml += "<note><rest/><duration>1</duration><type>quarter</type></note>";
        xml += "</measure>\n";
    }
    return xml + "</part></score-partwise>\n";
}

struct GeneratedFile
{
    explicit GeneratedFile(const std::string& text = GeneratedScore())
    {
        const int fd = win::CreateTempFile("vlbench", &path);
        if (fd < 0 || write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
            std::abort();
        close(fd);
        size = text.size();
    }
    ~GeneratedFile() { std::remove(path.c_str()); }
    std::string path;
    std::size_t size = 0;
};

double ParseSeconds(const std::string& path)
{
    const double start = bench::ThreadSeconds();
    std::FILE* input = std::fopen(path.c_str(), "rb");
    if (!input)
        std::abort();
    XmlReader::Reset(input, XmlEncoding::Bytes, true);
    XmlNode* root = XmlReader::ParseDocument();
    std::fclose(input);
    gXmlReader.input = nullptr;
    if (!root)
        std::abort();
    gXmlReader.root = gXmlReader.replay = nullptr;
    FreeXmlStrings();
    gNodePool.ReleaseAll(1);
    return bench::SecondsSince(start);
}

void BM_MusicXmlImport(benchmark::State& state)
{
    static const bool registered = (RegisterShellServices(), RegisterObjectKinds(), RegisterViewServices(), true);
    (void)registered;
    static GeneratedFile file;
    for (auto _ : state)
    {
        const double parse = ParseSeconds(file.path);

        double start = bench::ThreadSeconds();
        ScoreView* view = LoadMusicXmlAsScore(file.path.c_str());
        if (!view || !view->document)
            std::abort();
        const double import = bench::SecondsSince(start);

        const int pages = CountDocumentPages(view->document);
        // What each page draws, recorded once: every repetition lays out the
        // same score.
        static std::vector<bench::PageDrawing> drawings;
        if (drawings.empty())
            for (int page = 1; page <= pages; ++page)
                drawings.push_back(bench::RecordPage(view->document, page, kDefaultPageImageZoom));
        if (static_cast<int>(drawings.size()) != pages)
            std::abort();
        win::test::Image image;
        double paint = 0;
        double cairo = 0;
        for (int page = 1; page <= pages; ++page)
        {
            start = bench::ThreadSeconds();
            if (!RenderPageImage(view->document, page, kDefaultPageImageZoom, &image, nullptr))
                std::abort();
            benchmark::DoNotOptimize(image.pixels.data());
            paint += bench::SecondsSince(start);
            // A staff space is 128 units; the music font's em is four of them.
            cairo += bench::DrawWithCairo(drawings[page - 1], 4.0 * kDefaultPageImageZoom);
        }
        CloseViewWindow(view);

        const double megabytes = static_cast<double>(file.size) / 1e6;
        state.counters["parse_ms"] = parse * 1000;
        state.counters["import_ms"] = import * 1000;
        state.counters["paint_ms"] = paint * 1000;
        state.counters["paint_page_ms"] = paint / pages * 1000;
        state.counters["cairo_page_ms"] = cairo / pages * 1000;
        state.counters["pages"] = pages;
        state.counters["file_kb"] = static_cast<double>(file.size) / 1024;
        bench::RecordFigure("XML parse rate", megabytes / parse, kParseBudgetMBs, " MB/s", true);
        bench::RecordFigure("import after the parse", (import - parse) * 1000, kImportBudgetMs,
                            " ms");
        bench::RecordRatio("paint per page per Cairo yardstick", paint / cairo,
                           kPaintBudget);
        bench::RecordFigure("import, layout and every page painted", (import + paint) * 1000, 0,
                            " ms");
    }
}
BENCHMARK(BM_MusicXmlImport)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond);

// The import of the file, in the thread's CPU time.
double ImportSeconds(const std::string& path)
{
    const double start = bench::ThreadSeconds();
    ScoreView* view = LoadMusicXmlAsScore(path.c_str());
    if (!view || !view->document)
        std::abort();
    const double seconds = bench::SecondsSince(start);
    CloseViewWindow(view);
    return seconds;
}

void BM_MusicXmlImportGrowth(benchmark::State& state)
{
    static const bool registered = (RegisterShellServices(), RegisterObjectKinds(), RegisterViewServices(), true);
    (void)registered;
    static GeneratedFile fewRests(RestScore(1, 10000));
    static GeneratedFile manyRests(RestScore(1, 80000));
    static GeneratedFile fewMeasures(RestScore(2000, 1));
    static GeneratedFile manyMeasures(RestScore(16000, 1));
    for (auto _ : state)
    {
        const double few = ImportSeconds(fewRests.path);
        const double many = ImportSeconds(manyRests.path);
        const double shortScore = ImportSeconds(fewMeasures.path);
        const double longScore = ImportSeconds(manyMeasures.path);
        state.counters["rests_10000_ms"] = few * 1000;
        state.counters["rests_80000_ms"] = many * 1000;
        state.counters["measures_2000_ms"] = shortScore * 1000;
        state.counters["measures_16000_ms"] = longScore * 1000;
        bench::RecordRatio("import per rest, 80,000 rests in a measure per 10,000", (many / 80000) / (few / 10000),
                           kGrowthBudget);
        bench::RecordRatio("import per measure, 16,000 measures per 2,000", (longScore / 16000) / (shortScore / 2000),
                           kGrowthBudget);
    }
}
BENCHMARK(BM_MusicXmlImportGrowth)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond);

} // namespace

VELMORA_BENCHMARK_MAIN();
