/*
 * Runs three palette tools through one shared routine: each public handler passes its own constant
 * record, and that record decides the object kind, the fallback status text and whether a key may
 * switch the button. The phase picks the step: arm the tool, arm it again, treat a window message,
 * or put the tool down. A message that no toggle takes goes to the view's edit mouse handler.
 * Without a view, or for an unknown phase, the result is 0 and nothing is done.
 */
#include "signs/BracketSignTools.h"

#include "model/ObjectTypes.h"
#include "signs/ToolServices.h"
#include "signs/WicketteObject.h"
#include "view/EditMouseHandler.h"
#include "view/PaletteDefinitions.h"
#include "view/ScoreView.h"
#include "view/ToolActivation.h"
#include "view/ToolPalette.h"
#include "win/window.h"

namespace
{

constexpr std::uint8_t kToolFlags = 6;
// The tools' letters: the Graphics palette's key, then the end.
constexpr char kToolLetters[] = {29, 0};
constexpr int kWicketteButton = 5;

struct BracketTool
{
    std::uint32_t kind;
    int statusString;
    bool toggles;
};

constexpr BracketTool kRepeatEndingTool{ObjectType::RepeatEnding, kRepeatEndingToolString, false};
constexpr BracketTool kOctaveLineTool{ObjectType::OctaveLine, kOctaveLineToolString, false};
constexpr BracketTool kWicketteTool{ObjectType::Wickette, kWicketteToolString, true};

void Arm(const BracketTool& bracket, const ToolRecord* tool)
{
    const int id = ToolStatusString(tool);
    ActivateTool(static_cast<std::uint8_t>(bracket.kind), gArrowCursor, kToolFlags, kToolLetters,
                 id ? id : bracket.statusString);
}

int HandleBracketTool(const BracketTool& bracket, ScoreView* view, int phase,
                      const ToolRecord* tool, win::HWND window, win::UINT message,
                      win::WPARAM wParam, win::LPARAM lParam)
{
    if (!view)
        return 0;
    // An event can arrive while no tool is armed or one of another kind is, such as an octave line
    // event while toolKind is the wickette's. It becomes a rearm, so the tool is armed before the
    // message is used.
    if (phase == kToolEvent && (!view->toolArmed || view->toolKind != bracket.kind))
        phase = kToolRearm;
    switch (phase)
    {
    case kToolPicked:
        Arm(bracket, tool);
        return 1;
    case kToolRearm:
        Arm(bracket, tool);
        // A tool without a toggle spends the message on arming: the mouse handler does not see it.
        // The toggling tool goes on, so the key or click that caused the rearm still counts.
        if (!bracket.toggles)
            return 1;
        [[fallthrough]];
    case kToolEvent:
        if (bracket.toggles && ToolKeyToggle(view, message, wParam, &gMGTool, kWicketteButton,
                                             WicketteObject::kBoxVariant, -1))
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

int RepeatEndingToolHandler(ScoreView* view, int phase, const ToolRecord* tool, win::HWND window,
                            win::UINT message, win::WPARAM wParam, win::LPARAM lParam)
{
    return HandleBracketTool(kRepeatEndingTool, view, phase, tool, window, message, wParam, lParam);
}

int OctaveLineToolHandler(ScoreView* view, int phase, const ToolRecord* tool, win::HWND window,
                          win::UINT message, win::WPARAM wParam, win::LPARAM lParam)
{
    return HandleBracketTool(kOctaveLineTool, view, phase, tool, window, message, wParam, lParam);
}

int WicketteToolHandler(ScoreView* view, int phase, const ToolRecord* tool, win::HWND window,
                        win::UINT message, win::WPARAM wParam, win::LPARAM lParam)
{
    return HandleBracketTool(kWicketteTool, view, phase, tool, window, message, wParam, lParam);
}
