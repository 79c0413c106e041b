/*
 * Turns palette phases into tool state: picking or rearming activates the tool, dropping
 * deactivates it, and input events go on to the view's shared mouse editing.
 */
#include "signs/MidiEventTool.h"

#include "model/ObjectTypes.h"
#include "signs/MidiEventObject.h"
#include "signs/ToolServices.h"
#include "view/EditMouseHandler.h"
#include "view/ScoreView.h"
#include "view/ToolActivation.h"

namespace
{
constexpr int kToolFlags = 6;
constexpr char kMidiEventToolLetters[] = {0};

void Arm(const ToolRecord* tool)
{
    // A status string id of 0 counts as none, so the fallback 77 then serves, as it does for a
    // null tool.
    const int id = tool ? ToolStatusString(tool) : 0;
    ActivateTool(static_cast<std::uint8_t>(ObjectType::MidiEvent), gArrowCursor, kToolFlags,
                 kMidiEventToolLetters, id ? id : kMidiEventFallbackStatusString);
}
} // namespace

int MidiEventToolHandler(ScoreView* view, int phase, const ToolRecord* tool, win::HWND window,
                         win::UINT message, win::WPARAM wParam, win::LPARAM lParam)
{
    switch (phase)
    {
    case kToolPicked:
    case kToolRearm:
        Arm(tool);
        // A pick ends here; a rearm also passes the current window message on to mouse editing.
        if (phase == kToolPicked)
            return 1;
        return view ? EditMouseHandler(view, window, message, wParam, lParam) : 0;
    case kToolEvent:
        if (!view)
            return 0;
        return EditMouseHandler(view, window, message, wParam, lParam);
    case kToolDropped:
        DeactivateTool();
        return 1;
    default:
        return 0;
    }
}
