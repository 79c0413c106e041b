// PENDING: the language dictionary exports (GetLanguageCount, GetLanguageName,
// GetDictEntryByName ...) and their table; for now only the library exists.
extern "C" __attribute__((visibility("default"))) int GetLanguageCount()
{
    return 0;
}
