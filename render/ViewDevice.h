#pragma once
// The view DC: which device a view draws on, and the mapping from layout
// units (1/128 staff space) to that device's pixels.
#include "win/gdi.h"

#include <functional>

class DrawingContext;
struct ViewDrawingState;
struct DirectDrawSurface;

// Window and viewport extents of a view's mapping.
struct ViewMapping
{
    win::SIZE windowExtent;
    win::SIZE viewportExtent;
};

// The extents for the view on its current device: the printer or picture
// device while a render target is set, otherwise the screen at its zoom.
ViewMapping ComputeViewMapping(const ViewDrawingState* view);
// 1 when the view DC is ready, 0 when no output DC could be had.
int PrepareViewDC(ViewDrawingState* view);
void ReleaseViewDC(ViewDrawingState* view);
void ApplyViewMapping(ViewDrawingState* view);
// Map mode and extents only; the last SetViewportExtEx's result.
win::BOOL SetContextViewMapping(ViewDrawingState* view, DrawingContext* context);
win::BOOL SetDCViewMapping(ViewDrawingState* view, win::HDC dc);
// A memory DC with the view's mapping, transparent background and top-left
// text alignment; the caller deletes it.
win::HDC CreateViewMemoryDC(ViewDrawingState* view);
// Shows or removes a marker bitmap centred on (x, y): drawing it twice
// restores the picture.
void InvertBitmapAt(ViewDrawingState* view, win::HBITMAP bitmap, int x, int y);
// A bitmap of what draw paints of the page rectangle rect on the view, at
// the view's scale, ink on the paper colour, the music font selected; its
// top-left pixel is rect's top-left corner. Null when it cannot be made.
win::HBITMAP RenderViewImage(ViewDrawingState* view, const win::RECT& rect,
                             const std::function<void()>& draw);
// Null: this system has no DirectDraw.
DirectDrawSurface* CreateOffscreenSurface(void* directDraw, int width, int height);
