#pragma once
// The program settings that a score's trailing sections start from before
// the file's own values replace them.
#include "model/ProgramSettings.h"

// The name of a style slot no text uses: string 1127 ("unused") in the
// current language.
const char* TranslatedUnusedName();
