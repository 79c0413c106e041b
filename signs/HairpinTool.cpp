/*
 * Runs the palette tool that places hairpins, one phase per call. Picking or rearming stores the
 * chosen button's variant in gHairpinDiminuendo, then activates the tool. Events go first to the
 * key toggle between the two buttons, then to the general edit mouse handler.
 */
#include "signs/HairpinTool.h"

#include "model/ObjectTypes.h"
#include "signs/HairpinObject.h"
#include "signs/ToolServices.h"
#include "view/EditMouseHandler.h"
#include "view/PaletteDefinitions.h"
#include "view/ScoreView.h"
#include "view/ToolActivation.h"

namespace
{
constexpr int kToolFlags = 6;
// The tool's letters: the Graphics palette's key, then the end.
constexpr char kHairpinToolLetters[] = {29, 0};
// Shown when the tool has no record of its own.
constexpr int kFallbackStatusString = 59;

void FollowVariant(const ToolRecord* tool)
{
    // With no record the flag keeps the variant chosen before.
    if (tool)
        gHairpinDiminuendo = tool->index == kDiminuendoButton ? 1 : 0;
}

void Arm(const ToolRecord* tool)
{
    FollowVariant(tool);
    // An id of 0, from a missing record or from ToolStatusString, selects string 59.
    const int id = tool ? ToolStatusString(tool) : 0;
    ActivateTool(static_cast<std::uint8_t>(ObjectType::Hairpin), gArrowCursor, kToolFlags,
                 kHairpinToolLetters, id ? id : kFallbackStatusString);
}
} // namespace

int HairpinToolHandler(ScoreView* view, int phase, const ToolRecord* tool, win::HWND window,
                       win::UINT message, win::WPARAM wParam, win::LPARAM lParam)
{
    switch (phase)
    {
    case kToolPicked:
    case kToolRearm:
        Arm(tool);
        return 1;
    case kToolEvent:
        if (!view)
            return 0;
        // Arming comes first, so the event already meets this record's variant.
        if (!view->toolArmed)
            Arm(tool);
        // A key used up by the toggle must not reach the edit handler too.
        if (ToolKeyToggle(view, message, wParam, &gMGTool, kHairpinButton, kDiminuendoButton, -1))
            return 1;
        return EditMouseHandler(view, window, message, wParam, lParam);
    case kToolDropped:
        DeactivateTool();
        return 1;
    case kToolAlternate:
        // Only the variant changes here; ActivateTool is not called again.
        FollowVariant(tool);
        return 1;
    default:
        return 0;
    }
}
