#pragma once
// What the staff-sign tools need of the view's tool machinery: arming and
// disarming a tool, its status text, the common editing handler behind
// every tool, and snapping the pointer to staff steps.
#include "win/types.h"

#include <cstdint>

class ScoreView;
struct ToolRecord;

// Shows the tool's status text in the first pane: the string id, or the
// built-in text of the tools' own ids while the string table lacks them.
void ShowToolStatusString(int id);

// Set while the Notes tool's entry roll runs (the button held after an
// entry with "AutoRollNotes" on).
extern std::uint8_t gEntryRollActive;

namespace pending
{

// PENDING: the palettes' tool record carries the status string id; the
// stand-in has none, so the tool shows its own.
int ToolStatusString(const ToolRecord* tool);

// PENDING: every open view keeps its own armed tool (flag, kind, flags,
// tool letters, cursors), ActivateTool ends a drag in progress in each
// and sets its tool cursor by kind; the stand-in keeps one record for all
// views, which is what arming every open view alike amounts to.
struct ArmedTool
{
    std::uint8_t armed = 0;
    std::uint32_t kind = 0;
    int flags = 0;
    const char* letters = nullptr;
    win::HCURSOR cursor = nullptr;
};
const ArmedTool& ArmedToolOf(const ScoreView* view);
// Arms the tool: the cursor, kind, flags and letters are kept, the status
// bar is cleared and its first pane shows the status string.
void ActivateTool(std::uint32_t kind, win::HCURSOR cursor, int flags, const char* letters,
                  int statusId);
// Disarms it; the arrow cursor comes back.
void DeactivateTool();

// PENDING: the view reads and moves the mouse pointer (no snapping during
// a note-entry roll or above zoom 48); the stand-in works on the stored
// insertion point: with setLocation the view's location follows it, then
// its y snaps to the nearest staff step of the located staff.
void SnapMouseToStaffStep(ScoreView* view, win::HWND window, int setLocation);
} // namespace pending
