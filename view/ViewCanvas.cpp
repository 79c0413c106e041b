/*
 * Gives a view an off-screen bitmap to paint into and reads the pixels back from it. The
 * constructor borrows the one kept bitmap or makes its own, clears it to white and puts its DC in
 * view->paintDC; Paint draws through the view, and the destructor takes the DC out again. A
 * borrowed bitmap lives on for the next canvas under the inUse flag, while an owned one is
 * destroyed. The view has to outlive the canvas, because the destructor still reads it.
 */
#include "view/ViewCanvas.h"

#include "render/ViewDevice.h"
#include "view/ScoreView.h"

namespace
{
// The bitmap reusing canvases share, selected into its DC.
struct KeptCanvas
{
    win::HDC dc = nullptr;
    win::HBITMAP bitmap = nullptr;
    win::HGDIOBJ oldBitmap = nullptr;
    int width = 0;
    int height = 0;
    bool inUse = false;
};

KeptCanvas& Kept()
{
    static KeptCanvas kept;
    return kept;
}

// The old bitmap goes back in first, since GDI does not delete a bitmap that is still selected
// into a DC.
void DropKept(KeptCanvas& kept)
{
    if (!kept.dc)
        return;
    win::SelectObject(kept.dc, kept.oldBitmap);
    win::DeleteObject(kept.bitmap);
    win::DeleteDC(kept.dc);
    kept = KeptCanvas{};
}
} // namespace

ViewCanvas::ViewCanvas(ScoreView* view) : ViewCanvas(view, false) {}

ViewCanvas::ViewCanvas(ScoreView* view, bool reuse) : view_(view)
{
    if (!view)
        return;
    width_ = view->clientRect.right - view->clientRect.left;
    height_ = view->clientRect.bottom - view->clientRect.top;
    if (width_ <= 0 || height_ <= 0 || width_ > kMaxSide || height_ > kMaxSide)
        return;
    KeptCanvas& kept = Kept();
    // A huge picture's bitmap is not kept for the rest of the run.
    constexpr long long kLargestKept = 8ll << 20;
    // While one reusing canvas is alive, a second falls through to a bitmap of its own. The limit
    // is 8388608 pixels, so 4096 by 2048 is still kept.
    if (reuse && !kept.inUse && static_cast<long long>(width_) * height_ <= kLargestKept)
    {
        if (kept.dc && (kept.width != width_ || kept.height != height_))
            DropKept(kept);
        if (!kept.dc)
        {
            kept.dc = win::CreateCompatibleDC(nullptr);
            kept.bitmap = kept.dc ? win::CreateCompatibleBitmap(kept.dc, width_, height_) : nullptr;
            if (!kept.bitmap)
            {
                if (kept.dc)
                    win::DeleteDC(kept.dc);
                kept = KeptCanvas{};
                return;
            }
            kept.oldBitmap = win::SelectObject(kept.dc, kept.bitmap);
            kept.width = width_;
            kept.height = height_;
        }
        kept.inUse = true;
        kept_ = true;
        dc_ = kept.dc;
        bitmap_ = kept.bitmap;
        // The destructor goes back to this state, so modes and origins left by the drawing do not
        // reach the next borrower.
        keptState_ = win::SaveDC(dc_);
        Clear();
        ReleaseViewDC(view_);
        view_->paintDC = dc_;
        return;
    }
    dc_ = win::CreateCompatibleDC(nullptr);
    if (!dc_)
        return;
    bitmap_ = win::CreateCompatibleBitmap(dc_, width_, height_);
    if (!bitmap_)
    {
        win::DeleteDC(dc_);
        dc_ = nullptr;
        return;
    }
    oldBitmap_ = win::SelectObject(dc_, bitmap_);
    Clear();
    // The view DC is prepared again on this bitmap at the next drawing call.
    ReleaseViewDC(view_);
    view_->paintDC = dc_;
}

ViewCanvas::~ViewCanvas()
{
    if (!dc_)
        return;
    // Another canvas may have put its own DC in the view since; that one is left in place.
    if (view_ && view_->paintDC == dc_)
    {
        ReleaseViewDC(view_);
        view_->paintDC = nullptr;
    }
    if (kept_)
    {
        if (keptState_)
            win::RestoreDC(dc_, keptState_);
        Kept().inUse = false;
        return;
    }
    win::SelectObject(dc_, oldBitmap_);
    win::DeleteObject(bitmap_);
    win::DeleteDC(dc_);
}

void ViewCanvas::Clear()
{
    const win::RECT all{0, 0, width_, height_};
    const win::HBRUSH white = win::CreateSolidBrush(0xFFFFFF);
    // The fill has to be in device pixels from the corner whatever mapping is set, so the mapping
    // is reset and then put back.
    const int saved = win::SaveDC(dc_);
    win::SetMapMode(dc_, win::MM_TEXT);
    win::SetWindowOrgEx(dc_, 0, 0, nullptr);
    win::SetViewportOrgEx(dc_, 0, 0, nullptr);
    win::FillRect(dc_, &all, white);
    win::RestoreDC(dc_, saved);
    win::DeleteObject(white);
    fresh_ = true;
}

bool ViewCanvas::Paint()
{
    if (!IsOpen())
        return false;
    if (!PrepareViewDC(view_))
        return false;
    // The first paint of a cleared bitmap need not paint white paper again.
    view_->clearedWhite = fresh_ ? 1 : 0;
    fresh_ = false;
    view_->Draw(view_, 0);
    view_->clearedWhite = 0;
    return true;
}

win::test::Image ViewCanvas::Pixels() const
{
    return dc_ ? win::test::DCPixels(dc_) : win::test::Image{};
}

void ViewCanvas::Pixels(win::test::Image* image) const
{
    if (!image)
        return;
    if (dc_)
        win::test::ReadDCPixels(dc_, image);
    else
        *image = win::test::Image{};
}
