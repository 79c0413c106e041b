// A dictionary library with seven of the eight exports: PrintDict is missing.
#define EXPORT extern "C" __attribute__((visibility("default")))

EXPORT const char* GetDictEntryByName(const char*, const char*, int) { return nullptr; }
EXPORT const char* GetDictEntryByIndex(int, const char*, int) { return "Translated"; }
EXPORT unsigned GetEXEVersion() { return 60609; }
EXPORT unsigned GetDLLVersion() { return 60609; }
EXPORT int GetLanguageCount() { return 3; }
EXPORT const char* GetLanguageName(int i) { return i == 0 ? "Lacking" : "Other"; }
EXPORT unsigned GetLanguageID(int) { return 1031; }
