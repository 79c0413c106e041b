#include "view/StaffStepSnap.h"

#include "model/ScoreDocument.h"
#include "model/ScoreSystem.h"
#include "model/Staff.h"
#include "notes/EntryCursor.h"
#include "render/StaffMetrics.h"
#include "render/ViewDevice.h"
#include "signs/ToolServices.h"
#include "view/CurrentPage.h"
#include "view/ScoreView.h"
#include "view/ScoreViewMessages.h"
#include "view/ViewLocation.h"
#include "view/ViewServices.h"
#include "win/gdi.h"
#include "win/window.h"

#include <algorithm>
#include <cstdlib>

namespace
{
constexpr int kNoSnapZoom = 48;

// Where the pointer was last put by the snap, and how far the mouse has
// moved from there since (the pointer itself stays on the step, so small
// moves add up here until they reach the next one). Device units.
struct SnapState
{
    win::POINT placed{};
    win::POINT pending{};
    bool valid = false;
};
SnapState gSnap;

win::POINT PointerInClient(win::HWND window)
{
    win::POINT point{};
    win::GetCursorPos(&point);
    if (window)
        win::ScreenToClient(window, &point);
    return point;
}

// The height in device units of a logical length, at least 1.
int DeviceHeight(ScoreView* view, int logical)
{
    win::POINT ends[2] = {{0, 0}, {0, logical}};
    win::LPtoDP(view->viewDC.attributeDC(), ends, 2);
    return std::max(1, std::abs(ends[1].y - ends[0].y));
}

// The system and staff at the point: the location moves there, or they
// are found without changing it.
bool StaffAt(ScoreView* view, const win::POINT& point, int setLocation, ScoreSystem** system,
             Staff** staff, int* staffIndex)
{
    if (setLocation)
    {
        ScoreView::LocateAtPoint(view, &point);
        ShowMeasureBeat(view->location.staffIndex, view->location.measureIndex, view->document);
        *system = view->location.system;
        *staff = view->location.staff;
        *staffIndex = view->location.staffIndex;
    }
    else
    {
        *system = ScoreView::SystemAtPoint(view, &point);
        *staffIndex = *system ? ScoreView::StaffAtPoint(view, &point) : 0;
        *staff = view->document ? view->document->StaffAt(*staffIndex) : nullptr;
    }
    return *system && *staff;
}
} // namespace

void ForgetStaffStepSnap()
{
    gSnap = SnapState{};
}

int SnapMouseToStaffStep(ScoreView* view, win::HWND window, int setLocation)
{
    if (!view || gRenderTargetDC || !PrepareViewDC(view))
        return 0;
    win::HDC dc = view->viewDC.attributeDC();
    const win::POINT pointer = PointerInClient(window ? window : view->window);
    win::POINT logical = pointer;
    win::DPtoLP(dc, &logical, 1);
    ScoreSystem* system = nullptr;
    Staff* staff = nullptr;
    int staffIndex = 0;
    const bool onStaff = StaffAt(view, logical, setLocation, &system, &staff, &staffIndex);
    if (gEntryRollActive || view->zoom > kNoSnapZoom)
    {
        gSnap.valid = false;
        view->insertionPoint = logical;
    }
    else
    {
        const int percent = staff ? staff->sizePercent : 0;
        const int step = std::max(1, ScaleToStaff(percent, Staff::kStepUnits));
        const int threshold = DeviceHeight(view, step);
        // Small moves since the last snap add up; a jump (or a pointer put
        // on a step by the arrow keys) starts again where the pointer is.
        win::POINT wanted = pointer;
        const int dx = pointer.x - gSnap.placed.x;
        const int dy = pointer.y - gSnap.placed.y;
        if (gSnap.valid && !gStaffStepSnap && std::abs(dx) <= threshold && std::abs(dy) <= threshold)
            wanted = {pointer.x + gSnap.pending.x, pointer.y + gSnap.pending.y};
        gStaffStepSnap = 0;
        win::POINT snapped = wanted;
        if (onStaff)
        {
            win::DPtoLP(dc, &snapped, 1);
            const int base = system->y + (system->staffOffsets ? system->staffOffsets[staffIndex] : 0);
            snapped.y = base + (snapped.y - base) / step * step;
        }
        else
        {
            const int deviceStep = DeviceHeight(view, Staff::kStepUnits);
            snapped.y = snapped.y / deviceStep * deviceStep;
            win::DPtoLP(dc, &snapped, 1);
        }
        win::POINT placed = snapped;
        win::LPtoDP(dc, &placed, 1);
        gSnap.placed = placed;
        gSnap.pending = {wanted.x - placed.x, wanted.y - placed.y};
        gSnap.valid = true;
        if (snapped.x != view->insertionPoint.x || snapped.y != view->insertionPoint.y ||
            placed.x != pointer.x || placed.y != pointer.y)
            MoveMouseTo(view, snapped.x, snapped.y);
    }
    // The note-entry ghost follows the point unless a hover shows.
    if (!view->hoverShown)
        TrackNoteEntryGhost(view);
    return 1;
}
