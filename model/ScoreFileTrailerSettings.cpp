#include "model/ScoreFileTrailerSettings.h"

#include "model/UserServices.h"
#include <cstdio>

const char* TranslatedUnusedName()
{
    // String 1127 in the current language; read each time, since the
    // language can change while the program runs.
    static char name[64];
    if (User().String(1127, name, sizeof name) <= 0)
        std::snprintf(name, sizeof name, "unused");
    return name;
}
