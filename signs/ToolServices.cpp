/*
 * Passes a status string through a zeroed 160-byte buffer to pane 0, and answers 0 for a null tool
 * record.
 */
#include "signs/ToolServices.h"

#include "model/UserServices.h"
#include "view/ToolPalette.h"

void ShowToolStatusString(int id)
{
    char text[160] = {};
    User().String(id, text, sizeof text);
    User().StatusText(0, text);
}

int ToolStatusString(const ToolRecord* tool)
{
    return tool ? static_cast<int>(tool->stringId) : 0;
}

std::uint8_t gEntryRollActive = 0;
