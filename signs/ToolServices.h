#pragma once
// What the staff-sign tools need of the view's tool machinery besides
// arming (view/ToolActivation.h): the status text of a tool.
#include "win/types.h"

#include <cstdint>

class ScoreView;
struct ToolRecord;

// Shows the tool's status text in the first pane: the string id, or the
// built-in text of the tools' own ids while the string table lacks them.
void ShowToolStatusString(int id);
// The status string id of a palette record; 0 without one.
int ToolStatusString(const ToolRecord* tool);

// Set while the Notes tool's entry roll runs (the button held after an
// entry with "AutoRollNotes" on).
extern std::uint8_t gEntryRollActive;
