#include "signs/ToolServices.h"

#include "model/ScoreDocument.h"
#include "model/ScoreSystem.h"
#include "model/Staff.h"
#include "render/StaffMetrics.h"
#include "shell/UserInterfaceServices.h"
#include "view/ScoreView.h"
#include "view/ViewLocation.h"
#include "win/messages.h"
#include "win/window.h"

#include <cstdio>

namespace
{
constexpr int kNoSnapZoom = 48;
constexpr int kStatusParts = 3;

pending::ArmedTool gArmed;
} // namespace

void ShowToolStatusString(int id)
{
    char text[160] = {};
    LoadUiString(id, text, sizeof text);
    SetStatusText(0, text);
}

std::uint8_t gEntryRollActive = 0;

namespace pending
{

int ToolStatusString(const ToolRecord*)
{
    return 0;
}

const ArmedTool& ArmedToolOf(const ScoreView*)
{
    return gArmed;
}

void ActivateTool(std::uint32_t kind, win::HCURSOR cursor, int flags, const char* letters,
                  int statusId)
{
    gArmed.armed = 1;
    gArmed.kind = kind;
    gArmed.flags = flags;
    gArmed.letters = letters;
    gArmed.cursor = cursor;
    if (cursor)
        win::SetCursor(cursor);
    for (int part = 1; part < kStatusParts; ++part)
        SetStatusText(part, "");
    ShowToolStatusString(statusId);
}

void DeactivateTool()
{
    if (!gArmed.armed)
        return;
    gArmed = ArmedTool{};
    if (const win::HCURSOR arrow = win::LoadCursor(nullptr, win::IDC_ARROW))
        win::SetCursor(arrow);
}

void SnapMouseToStaffStep(ScoreView* view, win::HWND, int setLocation)
{
    if (!view)
        return;
    if (setLocation)
        SetViewLocationAtMouse(view);
    const ViewLocation& at = view->location;
    if (gEntryRollActive || view->zoom > kNoSnapZoom || !at.staff || !at.system)
        return;
    const int unit = ScaleToStaff(at.staff->sizePercent, Staff::kStepUnits);
    if (unit < 1)
        return;
    const int base =
        at.system->y + (at.system->staffOffsets ? at.system->staffOffsets[at.staffIndex] : 0);
    const int d = view->insertionPoint.y - base;
    const int steps = (d >= 0 ? d + unit / 2 : d - unit / 2) / unit;
    view->insertionPoint.y = base + steps * unit;
}
} // namespace pending
