#include "shell/FontLabels.h"

#include "shell/CharacterSets.h"
#include "win/window.h"

#include <cstdio>
#include <cstring>

const char* FormatFixed128(std::int16_t value, char* buffer, std::size_t size)
{
    if (!buffer || size == 0)
        return buffer;
    const int whole = value >> 7;
    const int fraction = value - whole * 128;
    char digits[8];
    std::snprintf(digits, sizeof digits, "%03d", fraction * 1000 / 128);
    digits[2] = '\0';
    std::snprintf(buffer, size, "%d.%s", whole, digits);
    return buffer;
}

void SetFontCharsetLabel(win::HWND dialog, int control, int charset, const char* face)
{
    if (!dialog || !face)
        return;
    win::SetWindowText(win::GetDlgItem(dialog, control), FontCharsetLabel(charset, face).c_str());
}
