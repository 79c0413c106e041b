// Shows a message box through its own copy of the platform layer.
#include "win/msgbox.h"

extern "C" __attribute__((visibility("default"))) int
ProbeShowBox(const char* text, const char* caption, unsigned type)
{
    // An owner of this copy's own, which the program's layer cannot know.
    static int ownWindow;
    return win::MessageBox(reinterpret_cast<win::HWND>(&ownWindow), text, caption, type);
}
