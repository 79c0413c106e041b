// Painting pages of generated scores of 8 staves of quarters and eighths
// into pictures, as the page-picture command does, through the program's
// own calls. Every stride-th page is painted so that a round paints about
// the same number of pages at every size; "per_page_ms" is the time of one.
// Two baselines run in the same process:
// - the same rounds on a 1,000-measure score, as many and counted the same
//   way (the best round on both sides): "ratio_to_small" stays near 1 when a
//   page's cost does not depend on the score's size (budget 1.2, printed on
//   one line at the end);
// - the glyph runs and lines that a page draws, drawn with Cairo directly on
//   an image surface of the page's size: "ratio_to_cairo".
// "minflt_per_page" is the minor page faults of a page (getrusage).
#include "model/DocumentSettings.h"
#include "model/MeasureCount.h"
#include "model/ObjectChains.h"
#include "model/ObjectList.h"
#include "model/ScoreDocument.h"
#include "model/ScorePage.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "notes/NoteObject.h"
#include "render/MusicFonts.h"
#include "render/SystemPlacement.h"
#include "render/PageGeometry.h"
#include "render/ViewDevice.h"
#include "render/ViewDeviceServices.h"
#include "view/PageImage.h"
#include "view/ScoreView.h"
#include "view/ViewLocation.h"
#include "win/gdi.h"
#include "win/gdi_test.h"

#include "bench/support/BudgetLine.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace
{

constexpr int kStaves = 8;
constexpr int kQuarter = 10;
constexpr int kEighth = 9;
constexpr int kZoom = kDefaultPageImageZoom;
constexpr int kPagesPerRound = 24;
constexpr int kSmallMeasures = 1000;
constexpr int kRounds = 3;
constexpr double kPageBudget = 1.2;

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
        // The music font's metrics size the staves that pagination places.
        SetupDocumentMusicFont(view);
        SetMeasureCount(document, measures);
        for (int m = 1; m <= measures; ++m)
            for (int staff = 1; staff <= kStaves; ++staff)
                FillCell(document->StaffAt(staff)->MeasureAt(m), m + staff);
        PaginateToEnd(document, view);
        // Its systems stand on the paper, as those of a score opened or made.
        PlaceSystemsOffThePaper(document, view);
        // Painted once, as an opened score is laid out before it is shown.
        win::test::Image image;
        for (int page = 1; page <= CountDocumentPages(document); ++page)
            RenderPageImage(document, page, kZoom, &image, nullptr);
        pages = CountDocumentPages(document);
    }
    ~GeneratedScore()
    {
        DestroyView(view);
        FreeScoreView(view);
        DestroyDocument(document);
        FreeDocumentPool(document);
    }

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

    int Stride() const { return pages > kPagesPerRound ? pages / kPagesPerRound : 1; }

    // Paints every stride-th page; the pages painted.
    int PaintRound()
    {
        win::test::Image image;
        int painted = 0;
        for (int page = 1; page <= pages; page += Stride())
        {
            if (!RenderPageImage(document, page, kZoom, &image, nullptr))
                std::abort();
            benchmark::DoNotOptimize(image.pixels.data());
            ++painted;
        }
        return painted;
    }

    DocumentPool* pool = nullptr;
    ScoreDocument* document = nullptr;
    ScoreView* view = nullptr;
    int pages = 0;
};

long MinorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

double Seconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// What a page draws, read off a logging context: glyph runs with their
// bytes and polylines and polygons with their points, in device pixels.
struct PageDrawing
{
    struct Run
    {
        double x, y;
        std::string bytes;
    };
    struct Shape
    {
        std::vector<double> xy;
        bool filled;
    };
    std::vector<Run> runs;
    std::vector<Shape> shapes;
    int width = 0;
    int height = 0;
    int glyphs = 0;
};

std::vector<double> Numbers(const std::string& text)
{
    std::vector<double> out;
    const char* p = text.c_str();
    while (*p)
    {
        char* end = nullptr;
        const long v = std::strtol(p, &end, 10);
        if (end != p)
        {
            out.push_back(static_cast<double>(v));
            p = end;
        }
        else
            ++p;
    }
    return out;
}

PageDrawing RecordPage(ScoreDocument* document, int pageNumber)
{
    PageDrawing drawing;
    win::test::Image image;
    RenderPageImage(document, pageNumber, kZoom, &image, nullptr);
    drawing.width = image.width;
    drawing.height = image.height;
    const win::HDC log = win::test::CreateLoggingDC(image.width, image.height);
    // The page painted into the logging context by a view of its own.
    ScoreView* view = ConstructView(AllocScoreView(), document);
    ScorePage* page = &document->firstPage;
    for (int i = 1; i < pageNumber && page; ++i)
        page = static_cast<ScorePage*>(page->next);
    view->zoom = view->previousZoom = kZoom;
    view->layoutPage = page;
    SetViewLocationToPage(view, page);
    view->scrollOrigin = {kPageLeftOrigin, kPageTopOrigin};
    view->clientRect = {0, 0, image.width, image.height};
    const win::RECT whole{kPageLeftOrigin, kPageTopOrigin, kPageLeftOrigin + document->pageWidth,
                          kPageTopOrigin + document->pageHeight};
    view->updateRect = whole;
    view->visibleArea = whole;
    // A new view lays its page's systems out before it paints them.
    view->systemsStale = 1;
    ReleaseViewDC(view);
    view->paintDC = log;
    if (PrepareViewDC(view))
        view->Draw(view, 0);
    // Window and viewport: origin x, y and extent x, y.
    double window[4] = {0, 0, 1, 1};
    double viewport[4] = {0, 0, 1, 1};
    double penX = 0;
    double penY = 0;
    for (const std::string& call : win::test::LoggedCalls(log))
    {
        const auto open = call.find('(');
        const std::string name = call.substr(0, open);
        const std::vector<double> n = Numbers(call.substr(open + 1));
        const auto toX = [&](double x) { return (x - window[0]) * viewport[2] / window[2] + viewport[0]; };
        const auto toY = [&](double y) { return (y - window[1]) * viewport[3] / window[3] + viewport[1]; };
        if (n.size() >= 2 && (name == "SetWindowOrgEx" || name == "SetWindowExtEx" ||
                              name == "SetViewportOrgEx" || name == "SetViewportExtEx"))
        {
            double* pair = name.find("Window") != std::string::npos ? window : viewport;
            const int at = name.find("Org") != std::string::npos ? 0 : 2;
            pair[at] = n[0];
            pair[at + 1] = n[1];
            if (pair[2] == 0 || pair[3] == 0)
                pair[2] = pair[3] = 1;
        }
        else if (name == "MoveToEx" && n.size() >= 2)
        {
            penX = n[0];
            penY = n[1];
        }
        else if (name == "LineTo" && n.size() >= 2)
        {
            drawing.shapes.push_back({{toX(penX), toY(penY), toX(n[0]), toY(n[1])}, false});
            penX = n[0];
            penY = n[1];
        }
        else if (name == "ExtTextOutA" && n.size() >= 2)
        {
            const auto first = call.find('"');
            const auto last = call.rfind('"');
            if (first == std::string::npos || last <= first)
                continue;
            drawing.runs.push_back({toX(n[0]), toY(n[1]), call.substr(first + 1, last - first - 1)});
            drawing.glyphs += static_cast<int>(last - first - 1);
        }
        else if ((name == "Polyline" || name == "Polygon") && n.size() >= 4)
        {
            PageDrawing::Shape shape{{}, name == "Polygon"};
            for (std::size_t i = 0; i + 1 < n.size(); i += 2)
            {
                shape.xy.push_back(toX(n[i]));
                shape.xy.push_back(toY(n[i + 1]));
            }
            drawing.shapes.push_back(shape);
        }
    }
    ReleaseViewDC(view);
    view->paintDC = nullptr;
    DestroyView(view);
    FreeScoreView(view);
    document->mainView = nullptr;
    win::DeleteDC(log);
    return drawing;
}

// The page's runs and shapes drawn with Cairo on a fresh white image
// surface, the music font's byte c at U+F000+c; seconds.
double DrawWithCairo(const PageDrawing& d, double fontSize)
{
    const auto start = std::chrono::steady_clock::now();
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, d.width, d.height);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_select_font_face(cr, gMusicFontName, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, fontSize);
    cairo_set_line_width(cr, 1);
    std::string utf8;
    for (const PageDrawing::Run& run : d.runs)
    {
        utf8.clear();
        for (unsigned char c : run.bytes)
        {
            const unsigned code = 0xF000u + c;
            utf8 += static_cast<char>(0xE0 | (code >> 12));
            utf8 += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            utf8 += static_cast<char>(0x80 | (code & 0x3F));
        }
        cairo_move_to(cr, run.x, run.y);
        cairo_show_text(cr, utf8.c_str());
    }
    for (const PageDrawing::Shape& shape : d.shapes)
    {
        cairo_move_to(cr, shape.xy[0], shape.xy[1]);
        for (std::size_t i = 2; i + 1 < shape.xy.size(); i += 2)
            cairo_line_to(cr, shape.xy[i], shape.xy[i + 1]);
        if (shape.filled)
            cairo_fill(cr);
        else
            cairo_stroke(cr);
    }
    cairo_surface_flush(surface);
    benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return Seconds(start);
}

// Seconds per page of a round on the small score, the best of a few.
double SmallScorePerPage()
{
    static double best = 0;
    if (best > 0)
        return best;
    GeneratedScore score(kSmallMeasures);
    for (int i = 0; i < kRounds; ++i)
    {
        const auto start = std::chrono::steady_clock::now();
        const int painted = score.PaintRound();
        const double perPage = Seconds(start) / painted;
        if (best == 0 || perPage < best)
            best = perPage;
    }
    return best;
}

void BM_PaintPages(benchmark::State& state)
{
    if (InstallMusicFonts() != 0 || !InitFonts())
    {
        state.SkipWithError("the music fonts could not be set up");
        return;
    }
    const int measures = static_cast<int>(state.range(0));
    const double small = SmallScorePerPage();
    GeneratedScore score(measures);
    const PageDrawing drawing = RecordPage(score.document, 1);
    // A staff space is 128 units; the music font's em is four of them.
    const double fontSize = 4.0 * kZoom;
    double cairo = 0;
    for (int i = 0; i < 5; ++i)
    {
        const double t = DrawWithCairo(drawing, fontSize);
        if (cairo == 0 || t < cairo)
            cairo = t;
    }
    double perPage = 0;
    long faults = 0;
    int pages = 0;
    for (auto _ : state)
    {
        const long before = MinorFaults();
        const auto start = std::chrono::steady_clock::now();
        const int painted = score.PaintRound();
        const double round = Seconds(start);
        pages += painted;
        faults += MinorFaults() - before;
        if (perPage == 0 || round / painted < perPage)
            perPage = round / painted;
        state.SetIterationTime(round);
    }
    state.counters["per_page_ms"] = perPage * 1e3;
    state.counters["small_per_page_ms"] = small * 1e3;
    state.counters["ratio_to_small"] = perPage / small;
    bench::RecordRatio("a page of " + std::to_string(measures) + " measures per a page of 1,000",
                       perPage / small, kPageBudget);
    state.counters["cairo_per_page_ms"] = cairo * 1e3;
    state.counters["ratio_to_cairo"] = perPage / cairo;
    state.counters["glyphs"] = drawing.glyphs;
    state.counters["glyph_runs"] = static_cast<double>(drawing.runs.size());
    state.counters["shapes"] = static_cast<double>(drawing.shapes.size());
    state.counters["minflt_per_page"] = static_cast<double>(faults) / pages;
    state.counters["score_pages"] = score.pages;
}

} // namespace

BENCHMARK(BM_PaintPages)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(20000)
    ->UseManualTime()
    ->Repetitions(3)
    ->Iterations(kRounds)
    ->Unit(benchmark::kMillisecond);

VELMORA_BENCHMARK_MAIN();
