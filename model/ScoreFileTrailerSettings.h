#pragma once
// The program settings that a score's trailing sections start from before
// the file's own values replace them.
#include "shell/ProgramSettings.h"

// PENDING: the language dictionary translates string 1127; untranslated
// it is "unused".
const char* TranslatedUnusedName();
