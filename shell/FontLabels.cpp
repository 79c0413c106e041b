#include "shell/FontLabels.h"

#include "win/window.h"

#include <cstdio>
#include <cstring>

void SetFontCharsetLabel(win::HWND dialog, int control, int charset, const char* face)
{
    if (!dialog || !face)
        return;
    const char* name = charset == 2     ? "Symbol"
                       : charset == 255 ? "OEM"
                       : charset == 1   ? "Default"
                                        : nullptr;
    char text[128];
    if (!name)
        std::snprintf(text, sizeof text, "%s", face);
    else
        std::snprintf(text, sizeof text, std::strchr(name, ' ') ? "%s\n(%s)" : "%s (%s)", face,
                      name);
    win::SetWindowText(win::GetDlgItem(dialog, control), text);
}
