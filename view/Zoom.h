#pragma once
// Zoom levels of a view, the quick-zoom slots, the device metrics that
// follow from the zoom and the view's mapping between pixels and page
// units.
#include "shell/AllSettings.h"
#include "win/types.h"

#include <cstdint>

class ScoreView;

// What a device measures: GetDeviceCaps of LOGPIXELSX, LOGPIXELSY,
// HORZSIZE, VERTSIZE, HORZRES and VERTRES.
struct DeviceMetrics
{
    int logPixelsX = 96;
    int logPixelsY = 96;
    int horzSize = 0;
    int vertSize = 0;
    int horzRes = 0;
    int vertRes = 0;
};
// The screen's, measured at start-up, and the current output's (the
// screen's, or the printer's or picture's while one is rendered).
extern DeviceMetrics gScreenMetrics;
extern DeviceMetrics gDeviceMetrics;
DeviceMetrics ReadDeviceMetrics(win::HDC dc);
// Measures the screen and makes it the current device; false, changing
// nothing, when no screen DC can be had.
bool MeasureScreenMetrics();

// Set by the main palette while Staff Tools is the main tool; a scroll
// view's visible area then covers the whole client area.
extern std::uint8_t gStaffToolIsMain;
// Stops RepaintViewsSharingPages from re-entering itself.
extern std::uint8_t gRepaintGuard;

// The number shown for a zoom level: zoom - 1 below 8, else
// (zoom - 8) / 2 + 6.
int ZoomLevelNumber(int zoom);
// The dots per inch of a zoom at a document scale (layout units per inch),
// rounded up to a multiple of 5.
long ZoomDotsPerInch(int zoom, double unitsPerInch);
// The box cursor's resource id for a zoom level, 0 for the arrow.
int ZoomCursorId(int zoom);
// A zoom level no larger than three quarters of a client height in
// pixels, and still within 2..128.
int CapZoomToClientHeight(int zoom, int height);

// Converts between the view's device pixels and page units with its
// current mapping (zoom, origin, rulers, mirroring); FALSE when the
// mapping cannot be made.
win::BOOL ViewDPtoLP(const ScoreView* view, win::POINT* points, int count);
win::BOOL ViewLPtoDP(const ScoreView* view, win::POINT* points, int count);

// Puts the mouse pointer on a page point of the view's window.
void MovePointerToPagePoint(ScoreView* view, win::POINT at);

// A registry text "zoom,x,y" as a slot: false, and the slot emptied, for
// anything but three whole numbers with a zoom level of 2..128 (or the
// empty slot "0,0,0") and origins within the page's coordinates; origins
// below -30720 are raised to it.
bool ParseQuickZoom(const char* text, QuickZoomSlot* slot);
// Slot 0-3 takes the view's scroll origin and zoom level.
void StoreQuickZoom(ScoreView* view, int slot);
// Goes to slot n & 3 (n - 100 for a menu command, which first zooms once
// without redrawing); a slot never stored shows the page's top-left corner.
void RecallQuickZoom(ScoreView* view, int n);
