/*
 * Gives drawing tests a view that paints into a bitmap they can read back. SetUp builds the model,
 * attaches a memory DC to the view as its paint DC and prepares it; a test then draws through the
 * view and inspects the pixels, or filters the call log of a logging DC. TearDown undoes this in
 * reverse, letting the view drop the canvas before it is deleted.
 */
#pragma once
// A view whose view DC paints on a memory bitmap, one layout unit to one
// pixel, with the program-wide drawing values reset around each test.
#include "render/DrawingContext.h"
#include "render/DrawingContextServices.h"
#include "render/ViewDevice.h"
#include "render/ViewDeviceServices.h"
#include "tests/model/ModelFixture.h"
#include "view/ViewServices.h"
#include "win/gdi.h"
#include "win/gdi_test.h"

#include <string>
#include <vector>

// Restores the program-wide values the drawing code reads.
struct DrawingGlobals
{
    DrawingGlobals()
        : version(gWindowsVersion), spacing(gTextSpacingReference), smooth(gSmoothScreen),
          rulers(gRulersShown), dpiX(gDeviceDpiX),
          dpiY(gDeviceDpiY), target(gRenderTargetDC), picture(gDrawingPicture)
    {
    }
    ~DrawingGlobals()
    {
        gWindowsVersion = version;
        gTextSpacingReference = spacing;
        gSmoothScreen = smooth;
        gRulersShown = rulers;
        gDeviceDpiX = dpiX;
        gDeviceDpiY = dpiY;
        gRenderTargetDC = target;
        gDrawingPicture = picture;
    }
    std::uint16_t version;
    std::uint8_t spacing, smooth, rulers;
    int dpiX, dpiY;
    win::HDC target;
    std::uint8_t picture;
};

class CanvasViewFixture : public ModelFixture
{
  protected:
    static constexpr int kWidth = 200;
    static constexpr int kHeight = 120;
    static constexpr win::COLORREF kWhite = 0xFFFFFF;

    void SetUp() override
    {
        // The base class comes first because it supplies the view that the rest of this method
        // sets up.
        ModelFixture::SetUp();
        gTextSpacingReference = 0;
        gRulersShown = 0;
        gDeviceDpiX = gDeviceDpiY = 96;
        canvas = win::CreateCompatibleDC(nullptr);
        bitmap = win::CreateCompatibleBitmap(canvas, kWidth, kHeight);
        oldBitmap = win::SelectObject(canvas, bitmap);
        // A new bitmap has no defined contents, so it is painted before anything is drawn or
        // compared.
        Clear(kWhite);
        view->zoom = 128;
        view->scrollOrigin = {0, 0};
        view->clientRect = {0, 0, kWidth, kHeight};
        view->paintDC = canvas;
        ASSERT_EQ(1, PrepareViewDC(view.get()));
    }

    void TearDown() override
    {
        ReleaseViewDC(view.get());
        DeleteViewInfoDC(view.get());
        ScoreView::ReleaseSurfaces(view.get(), 1);
        // The view must not keep a handle to the canvas, which is deleted just below.
        view->paintDC = nullptr;
        // GDI does not delete a bitmap that is still selected into a DC, so the old one goes back
        // first.
        win::SelectObject(canvas, oldBitmap);
        win::DeleteObject(bitmap);
        win::DeleteDC(canvas);
        ModelFixture::TearDown();
    }

    void Clear(win::COLORREF colour)
    {
        const win::HBRUSH brush = win::CreateSolidBrush(colour);
        const win::RECT all{0, 0, kWidth, kHeight};
        // Device pixels whatever the mapping: a fresh DC has none.
        const int saved = win::SaveDC(canvas);
        win::SetMapMode(canvas, win::MM_TEXT);
        win::SetWindowOrgEx(canvas, 0, 0, nullptr);
        win::SetViewportOrgEx(canvas, 0, 0, nullptr);
        win::FillRect(canvas, &all, brush);
        win::RestoreDC(canvas, saved);
        win::DeleteObject(brush);
    }

    win::test::Image Pixels() const { return win::test::DCPixels(canvas); }

    // As a member this is built before SetUp changes the globals and destroyed after TearDown, so
    // the values from before the test come back.
    DrawingGlobals globals;
    win::HDC canvas = nullptr;
    win::HBITMAP bitmap = nullptr;
    win::HGDIOBJ oldBitmap = nullptr;
};

// Logged calls of a DC that start with the name and "(".
inline std::vector<std::string> CallsNamed(win::HDC dc, const std::string& name)
{
    // The opening bracket is part of the match, so a name does not also catch longer names that
    // begin with it.
    std::vector<std::string> found;
    for (const std::string& call : win::test::LoggedCalls(dc))
        if (call.rfind(name + "(", 0) == 0)
            found.push_back(call);
    return found;
}
