#include "shell/TextToolbar.h"

#include "render/Fonts.h"

std::uint8_t gTextToolbarOpen = 0;

namespace
{
FontChoice gShownChoice{};
}

int GetTextToolbarFont(FontChoice* choice)
{
    if (!gTextToolbarOpen || !choice)
        return 0;
    *choice = gShownChoice;
    return 1;
}

void ShowFontInTextToolbar(const FontChoice* choice)
{
    if (choice)
        gShownChoice = *choice;
}
