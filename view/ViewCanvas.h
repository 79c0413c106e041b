#pragma once
// A headless render target for a view: a bitmap of the view's client size
// that the view paints into as it would into its window, at its zoom.
#include "win/gdi.h"
#include "win/gdi_test.h"

class ScoreView;

class ViewCanvas
{
  public:
    // A white bitmap of the view's client rectangle, handed to the view as
    // its paint DC; not open when the client area is empty or too large.
    explicit ViewCanvas(ScoreView* view);
    // With reuse, the bitmap of the last reusing canvas of the same size is
    // taken again when it is free (its DC state is put back on release), so
    // that picture after picture does not make a bitmap each.
    ViewCanvas(ScoreView* view, bool reuse);
    ~ViewCanvas();
    ViewCanvas(const ViewCanvas&) = delete;
    ViewCanvas& operator=(const ViewCanvas&) = delete;

    bool IsOpen() const { return bitmap_ != nullptr; }
    // Makes the view DC ready on the bitmap and runs the view's draw
    // operation over its update rectangle; false when no DC could be had.
    bool Paint();
    win::test::Image Pixels() const;
    // The pixels into image, reusing its buffer.
    void Pixels(win::test::Image* image) const;

    // The largest side a canvas takes, in pixels.
    static constexpr int kMaxSide = 16384;

  private:
    void Clear();

    ScoreView* view_;
    win::HDC dc_ = nullptr;
    win::HBITMAP bitmap_ = nullptr;
    win::HGDIOBJ oldBitmap_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    bool kept_ = false;
    // Cleared and not painted since.
    bool fresh_ = false;
    int keptState_ = 0;
};
