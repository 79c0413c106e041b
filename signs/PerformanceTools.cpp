/*
 * Drives the dynamic, tempo and pedal tools through one shared phase routine. The three handlers
 * differ just in the object type they arm, the fallback status text and whether the pedal's key
 * toggle is active. A pick arms the tool, later events go to the view's mouse editing, and a drop
 * disarms it.
 */
#include "signs/PerformanceTools.h"

#include "model/ObjectTypes.h"
#include "signs/ToolServices.h"
#include "view/EditMouseHandler.h"
#include "view/PaletteDefinitions.h"
#include "view/ScoreView.h"
#include "view/ToolActivation.h"

namespace
{
constexpr std::uint8_t kPerformanceToolsToolFlags = 6;
constexpr char kNoLetters[] = {0};
// Shown when the tool has no record of its own.
constexpr int kDynamicStatus = 73;
constexpr int kPedalStatus = 74;
constexpr int kTempoStatus = 76;
constexpr int kPedalDown = 7;
constexpr int kPedalUp = 8;

void PerformanceToolsArm(std::uint32_t type, const ToolRecord* tool, int fallback)
{
    // The tool record's string id wins over the fallback when there is a record.
    int id = fallback;
    if (tool)
        id = static_cast<int>(tool->stringId);
    ActivateTool(static_cast<std::uint8_t>(type), gArrowCursor, kPerformanceToolsToolFlags,
                 kNoLetters, id);
}

// Phases 0 and 5 arm the tool; 5 and 1 pass the event on; 2 disarms.
int Handle(std::uint32_t type, int fallback, ScoreView* view, int phase, const ToolRecord* tool,
           win::HWND window, win::UINT message, win::WPARAM wParam, win::LPARAM lParam, bool pedal)
{
    // An event that reaches a view whose tool is no longer armed is treated as a rearm, so the
    // tool is armed first and the same event is then still handled.
    if (phase == kToolEvent && view && !view->toolArmed)
        phase = kToolRearm;
    switch (phase)
    {
    case kToolPicked:
    case kToolRearm:
        if (tool && tool->subPalette)
        {
            tool->ShowSubPalette();
            tool->subPalette->popUp = 0;
        }
        PerformanceToolsArm(type, tool, fallback);
        // A pick carries no event to pass on and ends here; a rearm goes on to the event code
        // unless the view is missing.
        if (phase == kToolPicked || !view)
            return 1;
        [[fallthrough]];
    case kToolEvent:
        if (!view)
            return 0;
        // The pedal's toggle is tried first; an event it consumes must not reach the mouse editing
        // as well.
        if (pedal && ToolKeyToggle(view, message, wParam, &gSYTool, kPedalDown, kPedalUp, -1))
            return 1;
        return EditMouseHandler(view, window, message, wParam, lParam);
    case kToolDropped:
        DeactivateTool();
        return 1;
    default:
        return 0;
    }
}
} // namespace

int DynamicMarkingToolHandler(ScoreView* view, int phase, const ToolRecord* tool, win::HWND window,
                              win::UINT message, win::WPARAM wParam, win::LPARAM lParam)
{
    return Handle(ObjectType::DynamicMarking, kDynamicStatus, view, phase, tool, window, message,
                  wParam, lParam, false);
}

int TempoMarkToolHandler(ScoreView* view, int phase, const ToolRecord* tool, win::HWND window,
                         win::UINT message, win::WPARAM wParam, win::LPARAM lParam)
{
    return Handle(ObjectType::TempoMark, kTempoStatus, view, phase, tool, window, message, wParam,
                  lParam, false);
}

int PedalMarkToolHandler(ScoreView* view, int phase, const ToolRecord* tool, win::HWND window,
                         win::UINT message, win::WPARAM wParam, win::LPARAM lParam)
{
    return Handle(ObjectType::PedalMark, kPedalStatus, view, phase, tool, window, message, wParam,
                  lParam, true);
}
