#pragma once
// The part of a view that layout and paint read and write: where it stands,
// its device and mapping, its laid-out page and grips. Plain fields, read in
// inner loops; the score view derives from it and adds the rest.
#include "model/MemoryPool.h"
#include "model/ObjectLocator.h"
#include "model/ObjectTypes.h"
#include "model/ScorePage.h"
#include "model/ScoreSystem.h"
#include "render/DrawingContext.h"
#include "render/MeasureXRecord.h"
#include "render/SelectionGrip.h"
#include "win/types.h"

#include <cstdint>

class MeasureColumn;
class ScoreDocument;
class ScoreObject;
class ScoreView;
class Staff;
class StaffMeasure;

// The part of a view's state that names where it stands.
struct ViewLocation
{
    ScorePage* page = nullptr;
    ScoreSystem* system = nullptr;
    Staff* staff = nullptr;
    MeasureColumn* column = nullptr;
    StaffMeasure* staffMeasure = nullptr;
    std::int32_t staffIndex = 0;
    std::int32_t measureIndex = 0;
    std::uint8_t currentVoice = 0;
    std::int32_t pageIndex = 0;
    // 1-based place of the current measure in its system.
    std::int32_t slotInSystem = 0;
    // Kept only by saved copies: the view, its insertion point and the
    // scroll window's first measure, and whether the copy was restored.
    ScoreView* view = nullptr;
    std::int32_t insertionX = 0;
    std::int32_t insertionY = 0;
    std::int32_t scrollFirstMeasure = 0;
    std::uint8_t restored = 0;
};

// An object on the view's page that made no grips: the paint still draws
// it. Kept in the view's pool and dropped with the grips.
struct PaintOnlyEntry
{
    ScoreObject* object;
    ObjectLocator locator;
    PaintOnlyEntry* next;
};

struct ViewDrawingState
{
    static constexpr std::uint8_t kAllVoices = 0;
    static constexpr std::int32_t kScrollOriginLimit = -30720;
    // The least home zoom step; a new view starts at gHomeZoom.
    static constexpr std::int32_t kHomeZoom = 5;

    // 1 when the voice (0-3) is drawn: every voice, or those of the mask.
    static int IsVoiceVisible(const ViewDrawingState* view, int voice)
    {
        if (!view || voice < 0 || voice >= 4)
            return 0;
        return view->visibleVoiceMask == kAllVoices || (view->visibleVoiceMask & (1u << voice)) ? 1
                                                                                                : 0;
    }

    // The view DC and the paint paths (render/ViewDevice.cpp).
    static int EnsureViewDC(ViewDrawingState* view);
    static win::BOOL PatBlt(ViewDrawingState* view, int x, int y, int width, int height,
                            win::DWORD rop);
    static void MoveTo(ViewDrawingState* view, int x, int y, win::POINT* old);
    static win::BOOL LineTo(ViewDrawingState* view, int x, int y);
    static int ShouldSkipVoiceDrawing(ViewDrawingState* view, int voice);
    static int EnsureDirectDraw(ViewDrawingState* view);
    static int CreatePrimarySurface(ViewDrawingState* view);
    static DrawingContext* OpenSurfaceContext(ViewDrawingState* view, int left, int top, int right,
                                              int bottom, DirectDrawSurface** surface);
    static int PaintViaDirectDraw(ViewDrawingState* view, const void* paint);
    static void ReleaseSurfaces(ViewDrawingState* view, int all);
    static int ReleaseSurface(ViewDrawingState* view, DirectDrawSurface** slot);

    ScoreDocument* document = nullptr;
    // The view itself (ViewOf), and the next open view (gViewList).
    ScoreView* self = nullptr;
    ScoreView* nextView = nullptr;
    // The view as a score object: the object of the ring's sentinels.
    ScoreObject* viewObject = nullptr;
    win::HWND window = nullptr;
    DrawingContext viewDC;
    win::HDC paintDC = nullptr;
    win::HDC informationDC = nullptr;
    MemoryPool pool{"CSO TEMP"};
    ViewLocation location;
    void* deferredDrawList = nullptr;
    ScorePage* layoutPage = nullptr;
    win::RECT clientRect{};
    win::RECT visibleArea{};
    win::RECT paintBand{};
    win::RECT updateRect{};
    win::POINT scrollOrigin{kScrollOriginLimit, kScrollOriginLimit};
    win::POINT insertionPoint{};
    win::POINT caretPosition{};
    win::HBITMAP offscreenBitmap = nullptr;
    std::int32_t zoom = kHomeZoom;
    std::uint8_t showMargins = 0;
    // The lyric display switch (view command 40429).
    std::uint8_t lyricConnectors = 1;
    std::uint8_t caretShown = 0;
    std::uint8_t gripsBuilt = 0;
    std::uint8_t layoutFlags[2] = {};
    std::uint8_t mirrored = 0;
    std::uint8_t voiceMask = 1;
    std::uint8_t visibleVoiceMask = kAllVoices;
    std::uint8_t scrollView = 0;
    ScoreSystem ownSystem;
    // The selection ring runs from ringHead to ringEnd through the chain
    // heads of the objects on the page.
    SelectionGrip ringHead{};
    SelectionGrip ringEnd{};
    // The page the ring was built for, and whether in the scroll view.
    ScorePage* gripsPage = nullptr;
    std::uint8_t gripsScrollView = 0;
    // The paint target was just cleared to white, so a white paper fill
    // may be left out once.
    std::uint8_t clearedWhite = 0;
    PaintOnlyEntry* paintOnly = nullptr;
    SelectionGrip* focusGrip = nullptr;
    SelectionGrip* activeGrip = nullptr;
    SelectionGrip* hoverGrip = nullptr;
    SelectionGrip* hoverHandle = nullptr;
    SelectionGrip* ownMarqueeGrip = nullptr;
    // The drag state: 0 nothing focused, 1 an object focused, 2 a handle
    // dragged.
    std::uint8_t dragging = 0;
    std::uint8_t gripsStale = 0;
    std::uint8_t systemsStale = 0;
    // Row r, slot j of the horizontal layout is measureX[r * kMeasureXSlots + j].
    MeasureXRecord measureX[kMeasureXRows * kMeasureXSlots] = {};
    MeasureXRowOwner measureXOwners[kMeasureXRows] = {};
    // Zoom and the device metrics that follow from it (view/Zoom.cpp).
    std::int32_t halfZoom = kHomeZoom / 2;
    // Layout units of one device pixel, at least 2 each.
    std::int32_t pixelWidth = 2;
    std::int32_t pixelHeight = 2;
    // The client rectangle in page units (left and right exchanged when
    // mirrored).
    win::RECT logicalClientRect{};
};

// The score view a drawing state belongs to (null for null).
inline ScoreView* ViewOf(const ViewDrawingState* state)
{
    return state ? state->self : nullptr;
}

inline ScoreObject* ObjectOf(const ViewDrawingState* state)
{
    return state ? state->viewObject : nullptr;
}
