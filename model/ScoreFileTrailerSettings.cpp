#include "model/ScoreFileTrailerSettings.h"

const char* TranslatedUnusedName()
{
    return "unused";
}
