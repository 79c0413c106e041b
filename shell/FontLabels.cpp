/*
 * Puts a face and its charset's name into a dialog control; a null dialog or face changes nothing.
 */
#include "shell/FontLabels.h"

#include "shell/CharacterSets.h"
#include "win/window.h"

#include <cstdio>
#include <cstring>

void SetFontCharsetLabel(win::HWND dialog, int control, int charset, const char* face)
{
    if (!dialog || !face)
        return;
    win::SetWindowText(win::GetDlgItem(dialog, control), FontCharsetLabel(charset, face).c_str());
}
