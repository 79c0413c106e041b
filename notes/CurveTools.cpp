#include "notes/CurveTools.h"

#include "model/ObjectTypes.h"
#include "model/ScoreDocument.h"
#include "notes/TieServices.h"
#include "signs/ToolServices.h"
#include "view/CategoryTools.h"
#include "view/EditMouseHandler.h"
#include "view/PaletteDefinitions.h"
#include "view/ToolActivation.h"
#include "view/ScoreView.h"
#include "view/ScoreViewMessages.h"
#include "win/messages.h"
#include "win/window.h"

namespace
{

constexpr int kToolFlags = 6;
// The tools' letters: the Graphics palette's key, then the end.
constexpr char kCurveToolLetters[] = {29, 0};
constexpr int kSlurButton = 0;
constexpr int kSlurBelowButton = 10;
constexpr int kTieButton = 1;
constexpr int kTieBelowButton = 11;

struct CurveTool
{
    std::uint32_t kind;
    int statusString;
    int button;
    int belowButton;
};

constexpr CurveTool kSlurTool{ObjectType::Slur, kSlurStatusString, kSlurButton, kSlurBelowButton};
constexpr CurveTool kTieTool{ObjectType::Tie, kTieStatusString, kTieButton, kTieBelowButton};

void Arm(const CurveTool& curve, const ToolRecord* tool)
{
    const int id = ToolStatusString(tool);
    ActivateTool(static_cast<std::uint8_t>(curve.kind), win::LoadCursor(nullptr, win::IDC_ARROW),
                 kToolFlags, kCurveToolLetters, id ? id : curve.statusString);
    SyncCurveToolVariant();
}

int HandleCurveTool(const CurveTool& curve, ScoreView* view, int phase, const ToolRecord* tool,
                    win::HWND window, win::UINT message, win::WPARAM wParam, win::LPARAM lParam)
{
    if (!view)
        return 0;
    if (phase == kToolEvent && !view->toolArmed)
        phase = kToolRearm;
    switch (phase)
    {
    case kToolPicked:
        Arm(curve, tool);
        return 1;
    case kToolRearm:
        Arm(curve, tool);
        [[fallthrough]];
    case kToolEvent:
        if (ToolKeyToggle(view, message, wParam, &gMGTool, curve.button, curve.belowButton, -1))
            return 1;
        SyncCurveToolVariant();
        return EditMouseHandler(view, window, message, wParam, lParam);
    case kToolDropped:
        DeactivateTool();
        return 1;
    case kToolAlternate:
        return CurveVariantToolHandler(view, phase, tool, window, message, wParam, lParam);
    default:
        return 0;
    }
}

} // namespace

int SlurToolHandler(ScoreView* view, int phase, const ToolRecord* tool, win::HWND window,
                    win::UINT message, win::WPARAM wParam, win::LPARAM lParam)
{
    return HandleCurveTool(kSlurTool, view, phase, tool, window, message, wParam, lParam);
}

int TieToolHandler(ScoreView* view, int phase, const ToolRecord* tool, win::HWND window,
                   win::UINT message, win::WPARAM wParam, win::LPARAM lParam)
{
    if (view && view->document && view->document->staffCount == 0)
        return 1;
    return HandleCurveTool(kTieTool, view, phase, tool, window, message, wParam, lParam);
}

int GraphicsPaletteIndex()
{
    if (!gMGTool.table)
        return kSlurButton;
    return gMGTool.table[gMGTool.selected].index;
}


