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
#include "view/ViewLocation.h"
#include "view/ViewServices.h"
#include "win/gdi.h"
#include "win/window.h"

namespace
{
constexpr int kNoSnapZoom = 48;

win::POINT PointerInLogicalUnits(ScoreView* view, win::HWND window)
{
    win::POINT point{};
    win::GetCursorPos(&point);
    if (window)
        win::ScreenToClient(window, &point);
    if (PrepareViewDC(view))
        win::DPtoLP(view->viewDC.attributeDC(), &point, 1);
    return point;
}

// The staff's line position and step at the point: from the location, or
// found without changing it.
bool StaffAt(ScoreView* view, const win::POINT& point, int setLocation, int* base, int* step)
{
    ScoreSystem* system = nullptr;
    Staff* staff = nullptr;
    int staffIndex = 0;
    if (setLocation)
    {
        ScoreView::LocateAtPoint(view, &point);
        ShowMeasureBeat(view->location.staffIndex, view->location.measureIndex, view->document);
        system = view->location.system;
        staff = view->location.staff;
        staffIndex = view->location.staffIndex;
    }
    else
    {
        system = ScoreView::SystemAtPoint(view, &point);
        staffIndex = system ? ScoreView::StaffAtPoint(view, &point) : 0;
        staff = view->document ? view->document->StaffAt(staffIndex) : nullptr;
    }
    if (!system || !staff)
        return false;
    *step = ScaleToStaff(staff->sizePercent, Staff::kStepUnits);
    if (*step < 1)
        *step = 1;
    *base = system->y + (system->staffOffsets ? system->staffOffsets[staffIndex] : 0);
    return true;
}
} // namespace

int SnapMouseToStaffStep(ScoreView* view, win::HWND window, int setLocation)
{
    if (!view || gRenderTargetDC)
        return 0;
    win::POINT point = PointerInLogicalUnits(view, window);
    int base = 0;
    int step = 0;
    const bool onStaff = StaffAt(view, point, setLocation, &base, &step);
    if (gEntryRollActive || view->zoom > kNoSnapZoom || !onStaff)
    {
        view->insertionPoint = point;
        return 1;
    }
    point.y = base + (point.y - base) / step * step;
    if (point.x != view->insertionPoint.x || point.y != view->insertionPoint.y)
        MoveMouseTo(view, point.x, point.y);
    // The note-entry ghost follows the snapped point unless a hover shows.
    if (!view->hoverShown)
        TrackNoteEntryGhost(view);
    return 1;
}
