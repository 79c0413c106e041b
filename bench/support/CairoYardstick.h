#pragma once
// The Cairo yardstick of page painting: what one page draws, read off a
// logging context (glyph runs and shapes in device pixels), drawn again with
// Cairo directly on an image surface of the page's size. A page's paint time
// divided by the yardstick's tells the program's overhead over plain Cairo.
#include "model/ScoreDocument.h"
#include "model/ScorePage.h"
#include "render/MusicFonts.h"
#include "render/PageGeometry.h"
#include "render/ViewDevice.h"
#include "view/PageImage.h"
#include "view/ScoreView.h"
#include "view/ViewLocation.h"
#include "win/gdi.h"
#include "win/gdi_test.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <ctime>
#include <cstdlib>
#include <string>
#include <vector>

namespace bench
{

// Times are the calling thread's CPU time, so that other work on the machine
// does not count (every step timed here runs on the calling thread).
inline double ThreadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

inline double SecondsSince(double start)
{
    return ThreadSeconds() - start;
}

// What a page draws, read off a logging context: glyph runs with their
// bytes and polylines and polygons with their points, in device pixels; a
// polygon is filled unless drawn with the null brush and outlined unless
// drawn with the null pen, and lines with the null pen are left out.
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
        bool outlined;
    };
    std::vector<Run> runs;
    std::vector<Shape> shapes;
    int width = 0;
    int height = 0;
    int glyphs = 0;
};

inline std::vector<double> Numbers(const std::string& text)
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

inline PageDrawing RecordPage(ScoreDocument* document, int pageNumber, int zoom)
{
    PageDrawing drawing;
    win::test::Image image;
    RenderPageImage(document, pageNumber, zoom, &image, nullptr);
    drawing.width = image.width;
    drawing.height = image.height;
    const win::HDC log = win::test::CreateLoggingDC(image.width, image.height);
    // The names the log gives the null pen and the null brush.
    const int kept = win::SaveDC(log);
    win::SelectObject(log, win::GetStockObject(win::NULL_PEN));
    win::SelectObject(log, win::GetStockObject(win::NULL_BRUSH));
    const std::vector<std::string> stock = win::test::LoggedCalls(log);
    win::RestoreDC(log, kept);
    win::test::ClearLog(log);
    if (stock.size() < 3)
        std::abort();
    const std::string nullPen = stock[1];
    const std::string nullBrush = stock[2];
    // The page painted into the logging context by a view of its own.
    ScoreView* view = ConstructView(AllocScoreView(), document);
    ScorePage* page = &document->firstPage;
    for (int i = 1; i < pageNumber && page; ++i)
        page = static_cast<ScorePage*>(page->next);
    view->zoom = view->previousZoom = zoom;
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
    // The selected pen and brush (as their SelectObject calls), whether they
    // are the null ones, and those of the saved states.
    struct Tools
    {
        bool noPen = false;
        bool noBrush = false;
    };
    Tools tools;
    std::vector<Tools> saved;
    for (const std::string& call : win::test::LoggedCalls(log))
    {
        const auto open = call.find('(');
        const std::string name = call.substr(0, open);
        if (name == "SelectObject")
        {
            if (call.compare(open + 1, 4, "pen#") == 0)
                tools.noPen = call == nullPen;
            else if (call.compare(open + 1, 6, "brush#") == 0)
                tools.noBrush = call == nullBrush;
            continue;
        }
        if (name == "SaveDC")
        {
            saved.push_back(tools);
            continue;
        }
        if (name == "RestoreDC")
        {
            // A negative level counts back from the last save.
            const long level = std::strtol(call.c_str() + open + 1, nullptr, 10);
            const long depth = static_cast<long>(saved.size());
            const long to = level < 0 ? depth + level : level - 1;
            if (to >= 0 && to < depth)
            {
                tools = saved[static_cast<std::size_t>(to)];
                saved.resize(static_cast<std::size_t>(to));
            }
            continue;
        }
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
            if (!tools.noPen)
                drawing.shapes.push_back(
                    {{toX(penX), toY(penY), toX(n[0]), toY(n[1])}, false, true});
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
            const bool polygon = name == "Polygon";
            PageDrawing::Shape shape{{}, polygon && !tools.noBrush, !tools.noPen};
            if (!shape.filled && !shape.outlined)
                continue;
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
inline double DrawWithCairo(const PageDrawing& d, double fontSize)
{
    const double start = ThreadSeconds();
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
        {
            cairo_close_path(cr);
            if (shape.outlined)
                cairo_fill_preserve(cr);
            else
                cairo_fill(cr);
        }
        if (shape.outlined)
            cairo_stroke(cr);
    }
    cairo_surface_flush(surface);
    benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return SecondsSince(start);
}

} // namespace bench
