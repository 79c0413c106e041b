// A one-line scroll of a score view against a whole repaint of the same
// view, both in one headless window of 800 x 600 pixels at zoom 6 showing a
// page of 8 staves of quarters and eighths (and, beside it, the same page
// with empty staves). The scroll moves the pixels
// with ScrollWindowEx and paints the uncovered strip; the baseline, timed
// in the same run, invalidates the whole client area and paints it.
// "ratio_to_repaint" is the scroll's time divided by the repaint's;
// "move_ms" and "strip_paint_ms" split the scroll into moving the pixels
// and painting the uncovered strip.
#include "model/DocumentSettings.h"
#include "model/MeasureCount.h"
#include "model/ObjectChains.h"
#include "model/ObjectList.h"
#include "model/ScoreDocument.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "notes/NoteObject.h"
#include "render/Fonts.h"
#include "render/GlyphMetrics.h"
#include "render/MusicFonts.h"
#include "render/SystemPlacement.h"
#include "render/ViewDevice.h"
#include "render/ViewDeviceServices.h"
#include "view/ScoreView.h"
#include "view/ViewLocation.h"
#include "view/Zoom.h"
#include "win/gdi.h"
#include "win/messages.h"
#include "win/window.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>

namespace
{

using Clock = std::chrono::steady_clock;
constexpr int kStaves = 8;
constexpr int kMeasures = 48;
constexpr int kZoom = 6;
constexpr int kWidth = 800;
constexpr int kHeight = 600;

ScoreView* gShown = nullptr;

// Paints what the update region asks for, as the score window does.
win::LRESULT ViewProc(win::HWND hwnd, win::UINT message, win::WPARAM wParam, win::LPARAM lParam)
{
    ScoreView* v = gShown;
    if (message != win::WM_PAINT || !v)
        return win::DefWindowProc(hwnd, message, wParam, lParam);
    win::PAINTSTRUCT ps;
    const win::HDC dc = win::BeginPaint(hwnd, &ps);
    ReleaseViewDC(v);
    v->paintDC = dc;
    ScoreView::UpdateVisibleArea(v);
    win::POINT c[2] = {{ps.rcPaint.left, ps.rcPaint.top}, {ps.rcPaint.right, ps.rcPaint.bottom}};
    ViewDPtoLP(v, c, 2);
    v->updateRect = {std::min(c[0].x, c[1].x), c[0].y, std::max(c[0].x, c[1].x), c[1].y};
    if (PrepareViewDC(v))
        v->Draw(v, 0);
    ReleaseViewDC(v);
    v->paintDC = nullptr;
    win::EndPaint(hwnd, &ps);
    return 0;
}

struct ShownScore
{
    explicit ShownScore(bool notes)
    {
        DocumentSettings settings = DocumentSettings::NewBlock();
        settings.staffCount = kStaves;
        settings.measuresPerSystem = 4;
        settings.systemsPerPage = 3;
        pool = new DocumentPool();
        document = NewDocument(pool, settings);
        view = ConstructView(AllocScoreView(), document);
        SetMeasureCount(document, kMeasures);
        for (int m = 1; notes && m <= kMeasures; ++m)
            for (int staff = 1; staff <= kStaves; ++staff)
                Fill(document->StaffAt(staff)->MeasureAt(m), m + staff);
        PaginateToEnd(document, view);
        SetupDocumentMusicFont(view);
        win::WNDCLASSEX wc;
        wc.lpfnWndProc = &ViewProc;
        wc.lpszClassName = "ScrollBenchView";
        win::RegisterClassEx(&wc);
        window = win::CreateWindowEx(0, "ScrollBenchView", "",
                                     win::WS_POPUP | win::WS_VISIBLE | win::WS_VSCROLL |
                                         win::WS_HSCROLL,
                                     0, 0, kWidth, kHeight, nullptr, nullptr, nullptr, nullptr);
        view->window = window;
        view->zoom = kZoom;
        view->systemsStale = 1;
        gShown = view;
        win::GetClientRect(window, &view->clientRect);
        view->UpdateScrollRanges();
        // Into the page, so that a line up and a line down both move.
        view->scrollOrigin.y += 4096;
        Repaint();
        // The grips are rebuilt once after the first paint; until the
        // selection code does it, nothing else clears the flag.
        view->gripsStale = 0;
    }

    ~ShownScore()
    {
        gShown = nullptr;
        win::DestroyWindow(window);
        view->window = nullptr;
        DestroyView(view);
        FreeScoreView(view);
        DestroyDocument(document);
        FreeDocumentPool(document);
    }
    ShownScore(const ShownScore&) = delete;
    ShownScore& operator=(const ShownScore&) = delete;

    void Fill(StaffMeasure* cell, int variant)
    {
        ObjectList* list = cell ? cell->VoiceList(0) : nullptr;
        const int code = variant % 2 ? 9 : 10;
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

    void Repaint()
    {
        win::InvalidateRect(window, nullptr, 0);
        win::UpdateWindow(window);
    }

    // The seconds of moving the pixels (and the origin and bars) and of
    // painting the strip, added to the two totals.
    void ScrollLine(int direction, double* move, double* strip)
    {
        const auto start = Clock::now();
        view->ScrollVertical(direction);
        const auto moved = Clock::now();
        win::UpdateWindow(window);
        *move += std::chrono::duration<double>(moved - start).count();
        *strip += std::chrono::duration<double>(Clock::now() - moved).count();
    }

    DocumentPool* pool = nullptr;
    ScoreDocument* document = nullptr;
    ScoreView* view = nullptr;
    win::HWND window = nullptr;
};

double Seconds(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Seconds of one whole repaint, the best of a few rounds.
double RepaintSeconds(ShownScore& score)
{
    constexpr int kRounds = 20;
    double best = 0;
    for (int r = 0; r < 5; ++r)
    {
        const auto start = Clock::now();
        for (int i = 0; i < kRounds; ++i)
            score.Repaint();
        const double each = Seconds(start) / kRounds;
        if (best == 0 || each < best)
            best = each;
    }
    return best;
}

void BM_ScrollOneLine(benchmark::State& state)
{
    if (InstallMusicFonts() != 0 || !InitFonts())
    {
        state.SkipWithError("the music fonts could not be set up");
        return;
    }
    // One score at a time: the window's painter shows the current one.
    static std::unique_ptr<ShownScore> shown;
    shown.reset();
    shown = std::make_unique<ShownScore>(state.range(0) != 0);
    ShownScore& score = *shown;
    const double repaint = RepaintSeconds(score);
    const int origin = score.view->scrollOrigin.y;
    int direction = 1;
    double move = 0;
    double strip = 0;
    long lines = 0;
    for (auto _ : state)
    {
        score.ScrollLine(direction, &move, &strip);
        ++lines;
        direction = -direction;
    }
    const double seconds = move + strip;
    if (score.view->scrollOrigin.y != origin && score.view->scrollOrigin.y != origin + 512)
        state.SkipWithError("the view did not scroll by lines");
    const double each = seconds / static_cast<double>(lines);
    state.counters["scroll_ms"] = each * 1e3;
    state.counters["repaint_ms"] = repaint * 1e3;
    state.counters["ratio_to_repaint"] = each / repaint;
    state.counters["move_ms"] = move / static_cast<double>(lines) * 1e3;
    state.counters["strip_paint_ms"] = strip / static_cast<double>(lines) * 1e3;
}

} // namespace

// notes:1 is the page of notes; notes:0 the same page with empty staves,
// where painting costs little beside the staff lines.
BENCHMARK(BM_ScrollOneLine)
    ->ArgName("notes")
    ->Arg(1)
    ->Arg(0)
    ->Repetitions(3)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
