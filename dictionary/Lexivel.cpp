// The language dictionary library: the translations of the program's
// English texts into five languages, looked up by English text. Constant
// data and stateless functions only.
#include "dictionary/DictLookup.h"

#include "win/langid.h"

#include <cstdint>

#define LEXIVEL_EXPORT extern "C" __attribute__((visibility("default")))

using lexivel::DictEntry;

namespace
{

struct DictLanguage
{
    const char* name; // Windows-1252
    std::uint32_t id;
};

// A row's position is the language number: the exports take it as their index, and LookupDictEntry
// reads column 1 + index, so the rows must keep the order of the table's translations. "Fran\xE7"
// "ais" is split because a hex escape takes in each hex digit after it, and 'a' is one.
constexpr DictLanguage gDictLanguages[lexivel::kLanguageTotal] = {
    {"Fran\xE7" "ais", 1036}, {"Espa\xF1" "ol", 1034}, {"Deutsch", 1031},
    {"Nederlands", 1043},     {"Italiano", 1040},
};

// Generated from dictionary/po/*.po: sorted by the unsigned bytes of the
// English texts, which are stored without trailing blanks.
constexpr DictEntry gDictTable[] = {
#include "dictionary/LexivelTable.inc"
};
constexpr int kDictCount = static_cast<int>(sizeof gDictTable / sizeof gDictTable[0]);

bool ValidLanguage(int language) { return language >= 0 && language < lexivel::kLanguageTotal; }

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// True only when both names end together. Only A to Z are folded, so an accented letter has to
// match byte for byte.
bool SameNameIgnoringCase(const char* a, const char* b)
{
    while (*a && AsciiLower(*a) == AsciiLower(*b))
    {
        ++a;
        ++b;
    }
    return *a == *b;
}

} // namespace

// A const at namespace scope has internal linkage by default; declaring both extern first is what
// lets the definitions below be exported.
extern "C"
{
__attribute__((visibility("default"))) extern const std::uint32_t DLLVersion;
__attribute__((visibility("default"))) extern const std::uint32_t EXEVersion;
}
const std::uint32_t DLLVersion = 60609;
const std::uint32_t EXEVersion = 60609;

LEXIVEL_EXPORT int GetLanguageCount() { return lexivel::kLanguageTotal; }

LEXIVEL_EXPORT const char* GetLanguageName(int language)
{
    return ValidLanguage(language) ? gDictLanguages[language].name : nullptr;
}

LEXIVEL_EXPORT std::uint32_t GetLanguageID(int language)
{
    // An index out of range is no error here: it yields the language id taken from the
    // environment, where GetLanguageName returns null.
    if (ValidLanguage(language))
        return gDictLanguages[language].id;
    return static_cast<std::uint32_t>(win::UserLangIdFromEnvironment());
}

LEXIVEL_EXPORT const char* GetDictEntryByIndex(int language, const char* english, int /*unused*/)
{
    // LookupDictEntry does not check the language itself; 5 would read text[6], one past the
    // entry's end.
    if (!ValidLanguage(language))
        return nullptr;
    return lexivel::LookupDictEntry(gDictTable, kDictCount, language, english);
}

LEXIVEL_EXPORT const char* GetDictEntryByName(const char* languageName, const char* english,
                                             int /*unused*/)
{
    if (!languageName)
        return nullptr;
    // The matching row's index goes on as the language number. An unknown name ends in null, just
    // as a missing translation does.
    for (int i = 0; i < lexivel::kLanguageTotal; ++i)
        if (SameNameIgnoringCase(languageName, gDictLanguages[i].name))
            return lexivel::LookupDictEntry(gDictTable, kDictCount, i, english);
    return nullptr;
}

LEXIVEL_EXPORT int PrintDict() { return 1; }

LEXIVEL_EXPORT std::uint32_t GetEXEVersion() { return EXEVersion; }

LEXIVEL_EXPORT std::uint32_t GetDLLVersion() { return DLLVersion; }
