/*
 * Runs the slur and tie tools through one phase handler, with their differences held in a small
 * constant record. Each public handler passes its record to HandleCurveTool, which arms or drops
 * the tool, lets a key release cycle the palette button, and otherwise hands events to
 * EditMouseHandler. The shared state is gGraphicsPaletteButton: the key toggle writes it, and
 * SyncCurveToolVariant turns it into gNewCurveVariant, which has to happen before the mouse
 * editing gets an event.
 */
#include "notes/CurveTools.h"

#include "model/ObjectTypes.h"
#include "model/ScoreDocument.h"
#include "notes/TieServices.h"
#include "signs/ToolServices.h"
#include "view/EditMouseHandler.h"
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
    // An id of 0 means the record brings no status string, and the curve's default is used.
    const int id = pending::ToolStatusString(tool);
    pending::ActivateTool(curve.kind, win::LoadCursor(nullptr, win::IDC_ARROW), kToolFlags,
                          kCurveToolLetters, id ? id : curve.statusString);
    pending::SyncCurveToolVariant();
}

int HandleCurveTool(const CurveTool& curve, ScoreView* view, int phase, const ToolRecord* tool,
                    win::HWND window, win::UINT message, win::WPARAM wParam, win::LPARAM lParam)
{
    if (!view)
        return 0;
    // An event can arrive while the view has no armed tool. Turning it into a rearm arms the tool
    // first and then, through the fallthrough, still handles that same event.
    if (phase == kToolEvent && !pending::ArmedToolOf(view).armed)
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
        // -1 fills the unused third place, so the button swaps between its two alternates. A
        // toggle ends the event here; a later event that gets past this test carries the new
        // button into gNewCurveVariant.
        if (pending::ToolKeyToggle(view, message, wParam, curve.button, curve.belowButton, -1))
            return 1;
        pending::SyncCurveToolVariant();
        return EditMouseHandler(view, window, message, wParam, lParam);
    case kToolDropped:
        pending::DeactivateTool();
        return 1;
    case kToolAlternate:
        return pending::CurveVariantToolHandler(view, phase, tool, window, message, wParam, lParam);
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
    // Without staves the call counts as handled and the tie tool is not armed.
    if (view && view->document && view->document->staffCount == 0)
        return 1;
    return HandleCurveTool(kTieTool, view, phase, tool, window, message, wParam, lParam);
}

namespace pending
{

int gGraphicsPaletteButton = kSlurButton;

// Any other button index leaves gNewCurveVariant as it was.
void SyncCurveToolVariant()
{
    if (gGraphicsPaletteButton == kSlurButton || gGraphicsPaletteButton == kTieButton)
        gNewCurveVariant = 0;
    else if (gGraphicsPaletteButton == kSlurBelowButton || gGraphicsPaletteButton == kTieBelowButton)
        gNewCurveVariant = 1;
}

int ToolKeyToggle(ScoreView*, win::UINT message, win::WPARAM wParam, int a, int b, int c)
{
    if (message != win::WM_KEYUP || (wParam | 0x20) != 'a')
        return 0;
    const int current = gGraphicsPaletteButton;
    if (current != a && current != b && current != c)
        return 0;
    // The cycling button steps to its next alternate.
    const int cycle[] = {a, b, c};
    int at = current == a ? 0 : current == b ? 1 : 2;
    // Negative places are skipped: with 0, 10, -1 a current 10 moves to the third place, finds -1
    // and wraps to 0. At least one place must not be negative, or the loop would not end.
    do
        at = (at + 1) % 3;
    while (cycle[at] < 0);
    gGraphicsPaletteButton = cycle[at];
    return 1;
}

int CurveVariantToolHandler(ScoreView* view, int, const ToolRecord* tool, win::HWND, win::UINT,
                            win::WPARAM, win::LPARAM)
{
    const int index = tool ? tool->index : gGraphicsPaletteButton;
    if (!view || !view->window)
        return 1;
    if (index == kSlurButton || index == kTieButton)
        win::PostMessage(view->window, WM_VIEW_TOOL_VARIANT_A, 0, 0);
    else if (index == kSlurBelowButton || index == kTieBelowButton)
        win::PostMessage(view->window, WM_VIEW_TOOL_VARIANT_B, 0, 0);
    return 1;
}

} // namespace pending
