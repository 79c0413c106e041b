#pragma once
// A painted score shown in a headless window of its own with both scroll
// bars: the window paints what the view's update area asks for, as the
// score window does, so scrolling, zooming and the rulers can be watched
// on its pixels.
#include "PaintedScoreFixture.h"

#include "model/ObjectChains.h"
#include "model/ObjectList.h"
#include "model/StaffMeasure.h"
#include "notes/NoteObject.h"

#include "render/PagePaint.h"
#include "render/ViewDevice.h"
#include "render/ViewDeviceServices.h"
#include "view/Rulers.h"
#include "view/ScoreView.h"
#include "view/ViewLocation.h"
#include "view/ViewServices.h"
#include "view/Zoom.h"
#include "win/input.h"
#include "win/messages.h"
#include "win/window.h"

#include <algorithm>

class ViewWindowFixture : public PaintedScoreFixture
{
  protected:
    static constexpr char kClass[] = "ViewWindowTest";

    void SetUp() override
    {
        PaintedScoreFixture::SetUp();
        win::test::ResetWindowing();
        rulers_ = gRulersShown;
        gRulersShown = 0;
        gTextSpacingReference = 0;
        win::WNDCLASSEX wc;
        wc.lpfnWndProc = &WindowProc;
        wc.lpszClassName = kClass;
        win::RegisterClassEx(&wc);
    }

    void TearDown() override
    {
        if (window)
            win::DestroyWindow(window);
        if (view)
        {
            view->window = nullptr;
            view->topRuler = view->leftRuler = nullptr;
        }
        gShown = nullptr;
        gRulersShown = rulers_;
        gTextSpacingReference = 1;
        win::test::ResetWindowing();
        PaintedScoreFixture::TearDown();
    }

    // A score of measures measures on its paper's pages, shown at the zoom
    // from the page's top-left corner in a window of width x height pixels;
    // with notes, every cell holds quarters or eighths.
    void ShowScore(int staves, int measures, int zoom, int width, int height, bool notes = false)
    {
        MakePaintedScore(staves, measures);
        for (int m = 1; notes && m <= measures; ++m)
            for (int staff = 1; staff <= staves; ++staff)
                FillCell(document->StaffAt(staff)->MeasureAt(m), m + staff);
        UpdatePageExtent(document);
        for (ScorePage* page : Pages())
            PlaceSystemsOnPage(page, view);
        view->zoom = view->previousZoom = zoom;
        // Laid out afresh at the first paint, with the notes.
        view->systemsStale = 1;
        window = win::CreateWindowEx(0, kClass, "", win::WS_POPUP | win::WS_VISIBLE |
                                     win::WS_HSCROLL | win::WS_VSCROLL,
                                     0, 0, width, height, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(window, nullptr);
        view->window = window;
        gShown = view;
        win::GetClientRect(window, &view->clientRect);
        ScoreView::UpdateVisibleArea(view);
        view->UpdateScrollRanges();
        Repaint();
    }

    void FillCell(StaffMeasure* cell, int variant)
    {
        ObjectList* list = cell ? cell->VoiceList(0) : nullptr;
        const int code = variant % 2 ? 9 : 10; // eighths or quarters
        for (int tick = 0; list && tick < 4096; tick += 1 << code)
        {
            auto* note = document->NewObject<NoteObject>();
            ASSERT_NE(note, nullptr);
            note->tick = static_cast<std::uint16_t>(tick);
            note->durationCode = static_cast<std::uint8_t>(code);
            note->staffPosition = static_cast<std::int8_t>((tick / 512 + variant) % 9 - 4);
            InsertChainAfter(LastInChain(list), note);
        }
    }

    // The whole client area painted anew.
    win::test::Image Repaint()
    {
        win::InvalidateRect(window, nullptr, 0);
        win::UpdateWindow(window);
        return win::test::ClientPixels(window);
    }

    win::RECT UpdateArea()
    {
        win::RECT r{};
        win::GetUpdateRect(window, &r, 0);
        return r;
    }

    win::HWND window = nullptr;

  private:
    static inline ScoreView* gShown = nullptr;

    static win::LRESULT WindowProc(win::HWND hwnd, win::UINT message, win::WPARAM wParam,
                                   win::LPARAM lParam)
    {
        ScoreView* v = gShown;
        if (message != win::WM_PAINT || !v || v->window != hwnd)
            return win::DefWindowProc(hwnd, message, wParam, lParam);
        win::PAINTSTRUCT ps;
        const win::HDC dc = win::BeginPaint(hwnd, &ps);
        ReleaseViewDC(v);
        v->paintDC = dc;
        win::GetClientRect(hwnd, &v->clientRect);
        ScoreView::UpdateVisibleArea(v);
        win::POINT corners[2] = {{ps.rcPaint.left, ps.rcPaint.top},
                                 {ps.rcPaint.right, ps.rcPaint.bottom}};
        ViewDPtoLP(v, corners, 2);
        v->updateRect = {std::min(corners[0].x, corners[1].x), corners[0].y,
                         std::max(corners[0].x, corners[1].x), corners[1].y};
        if (PrepareViewDC(v))
            v->Draw(v, 0);
        ReleaseViewDC(v);
        v->paintDC = nullptr;
        win::EndPaint(hwnd, &ps);
        return 0;
    }

    std::uint8_t rulers_ = 0;
};
