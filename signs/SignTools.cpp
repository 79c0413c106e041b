/*
 * Runs the clef and key signature tools through one shared handler. Each public handler passes a
 * constant SignTool that holds what differs between them, and HandleSignTool acts on the phase: it
 * arms the tool, takes events or puts the tool down. During events, step commands change the sign
 * through the tool's step function, and everything else goes to the common editing handler.
 */
#include "signs/SignTools.h"

#include "model/ObjectTypes.h"
#include "model/ScoreDocument.h"
#include "signs/ClefCommands.h"
#include "signs/KeyEditing.h"
#include "signs/SignRange.h"
#include "signs/ToolServices.h"
#include "view/ScoreView.h"
#include "win/messages.h"
#include "win/window.h"
#include "view/EditMouseHandler.h"
#include "view/ToolActivation.h"

namespace
{
constexpr std::uint8_t kUndoEdit = 1;
constexpr std::uint8_t kUndoSigns = 5;

namespace Phase
{
constexpr int Picked = 0;
constexpr int Event = 1;
constexpr int Dropped = 2;
constexpr int Rearm = 5;
} // namespace Phase

// The clef step has no undo step of its own; the tool gives it one.
int StepClef(ScoreView* view, int step)
{
    ScoreDocument::BeginUndoStep(view->document, view, kUndoEdit, ObjectType::Clef, kUndoSigns);
    ToggleClef(view, step);
    ScoreDocument::EndUndoStep(view->document, view, kUndoEdit, ObjectType::Clef, kUndoSigns);
    return 1;
}

// Opens no undo step here, unlike StepClef. The 1 reports the command as handled.
int StepKey(ScoreView* view, int step)
{
    ToggleKey(view, step);
    return 1;
}

// What the shared handler needs to know about one of the tools; behaviour that differs between
// them belongs here, not in a test of the kind inside the handler.
struct SignTool
{
    std::uint32_t kind;
    int statusString;
    // Phase 1 re-arms at a view without this tool armed (the clef tool)
    // or without any tool armed (the key tool).
    bool rearmOnOtherKind;
    int (*stepSign)(ScoreView* view, int step);
};

constexpr SignTool kClefTool{ObjectType::Clef, kClefToolStatusString, true, StepClef};
constexpr SignTool kKeyTool{ObjectType::KeySignature, kKeyToolStatusString, false, StepKey};

int HandleSignTool(const SignTool& sign, ScoreView* view, int phase, const ToolRecord* tool,
                   win::HWND window, win::UINT message, win::WPARAM wParam, win::LPARAM lParam)
{
    if (!view)
        return 0;
    if (phase == Phase::Event)
    {
        // Changing the phase sends the event into the arming branch below. That event is used up
        // by it: the handler returns 1 and the message does not reach EditMouseHandler.
        if (!view->toolArmed || (sign.rearmOnOtherKind && view->toolKind != sign.kind))
            phase = Phase::Rearm;
    }
    switch (phase)
    {
    case Phase::Picked:
    case Phase::Rearm:
    {
        // A status string given by the tool record takes precedence; 0 falls back to the tool's
        // own.
        const int id = ToolStatusString(tool);
        ActivateTool(static_cast<std::uint8_t>(sign.kind), win::LoadCursor(nullptr, win::IDC_ARROW),
                     kSignToolFlags, nullptr, id ? id : sign.statusString);
        return 1;
    }
    case Phase::Event:
        // Both tools get their steps from ClefCommandStep, so they answer to the same command ids.
        // A command that yields step 0 goes on to EditMouseHandler, and so does any command while
        // the view has no document.
        if (message == win::WM_COMMAND && view->document)
            if (const int step = ClefCommandStep(win::LOWORD(wParam)))
            {
                // A range kept from another staff or measure must not be
                // reused.
                gSignRange.endMeasure = 0;
                return sign.stepSign(view, step);
            }
        return EditMouseHandler(view, window, message, wParam, lParam);
    case Phase::Dropped:
        DeactivateTool();
        return 1;
    default:
        return 0;
    }
}
} // namespace

int ClefToolHandler(ScoreView* view, int phase, const ToolRecord* tool, win::HWND window,
                    win::UINT message, win::WPARAM wParam, win::LPARAM lParam)
{
    return HandleSignTool(kClefTool, view, phase, tool, window, message, wParam, lParam);
}

int KeySignatureToolHandler(ScoreView* view, int phase, const ToolRecord* tool, win::HWND window,
                            win::UINT message, win::WPARAM wParam, win::LPARAM lParam)
{
    return HandleSignTool(kKeyTool, view, phase, tool, window, message, wParam, lParam);
}
