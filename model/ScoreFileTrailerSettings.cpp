#include "model/ScoreFileTrailerSettings.h"

#include <cstdio>

#include "shell/UserInterfaceServices.h"

const char* TranslatedUnusedName()
{
    // String 1127 in the current language; read each time, since the
    // language can change while the program runs.
    static char name[64];
    if (LoadUiString(1127, name, sizeof name) <= 0)
        std::snprintf(name, sizeof name, "unused");
    return name;
}
