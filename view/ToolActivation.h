#pragma once
// Arming and disarming a palette tool in every open view: cursor, object
// kind and prototype, flags, tool letters and the status prompt.
#include "win/types.h"

#include <cstdint>

// The cursor of a disarmed view.
extern win::HCURSOR gArrowCursor;

// Arms the tool in every open view, ending a drag in progress first, then
// shows the status string in the first pane.
void ActivateTool(std::uint8_t kind, win::HCURSOR cursor, std::uint8_t flags, const char* letters,
                  int statusId);
// Disarms the tool in every view that has one armed.
void DeactivateTool();
