#include "view/ViewCanvas.h"

#include "render/ViewDevice.h"
#include "view/ScoreView.h"

ViewCanvas::ViewCanvas(ScoreView* view) : view_(view)
{
    if (!view)
        return;
    width_ = view->clientRect.right - view->clientRect.left;
    height_ = view->clientRect.bottom - view->clientRect.top;
    if (width_ <= 0 || height_ <= 0 || width_ > kMaxSide || height_ > kMaxSide)
        return;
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
    if (view_ && view_->paintDC == dc_)
    {
        ReleaseViewDC(view_);
        view_->paintDC = nullptr;
    }
    win::SelectObject(dc_, oldBitmap_);
    win::DeleteObject(bitmap_);
    win::DeleteDC(dc_);
}

void ViewCanvas::Clear()
{
    const win::RECT all{0, 0, width_, height_};
    const win::HBRUSH white = win::CreateSolidBrush(0xFFFFFF);
    const int saved = win::SaveDC(dc_);
    win::SetMapMode(dc_, win::MM_TEXT);
    win::SetWindowOrgEx(dc_, 0, 0, nullptr);
    win::SetViewportOrgEx(dc_, 0, 0, nullptr);
    win::FillRect(dc_, &all, white);
    win::RestoreDC(dc_, saved);
    win::DeleteObject(white);
}

bool ViewCanvas::Paint()
{
    if (!IsOpen())
        return false;
    if (!PrepareViewDC(view_))
        return false;
    view_->Draw(view_, 0);
    return true;
}

win::test::Image ViewCanvas::Pixels() const
{
    return dc_ ? win::test::DCPixels(dc_) : win::test::Image{};
}
