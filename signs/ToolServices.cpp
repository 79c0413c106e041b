#include "signs/ToolServices.h"

#include "shell/UserInterfaceServices.h"
#include "view/ToolPalette.h"

void ShowToolStatusString(int id)
{
    char text[160] = {};
    LoadUiString(id, text, sizeof text);
    SetStatusText(0, text);
}

int ToolStatusString(const ToolRecord* tool)
{
    return tool ? static_cast<int>(tool->stringId) : 0;
}

std::uint8_t gEntryRollActive = 0;
