/*
 * Loads the dictionary library and fills the parallel language arrays from it, with English in the
 * slot after the last offered language. BindDictionary first resets the shared tables to English
 * alone, then lets go of the old library, and adds languages only once the new one has proved
 * complete. The count and the current index are set last, from the number of entries filled.
 */
#include "shell/Languages.h"

#include "win/langid.h"
#include "win/library.h"

#include <cstdio>

std::uint8_t gLanguageCount = 1;
std::uint8_t gCurrentLanguage = 0;
char gLanguageNames[kMaxLanguages][kLanguageTextSize] = {"English"};
std::uint16_t gLanguageIds[kMaxLanguages] = {};
char gLanguageHelpFiles[kMaxLanguages][kLanguageTextSize] = {};
win::HMODULE gDictModule = nullptr;
DictEntryByIndexFunction gDictEntryByIndex = nullptr;

namespace
{
using CountFunction = int (*)();
using NameFunction = const char* (*)(int);
using IdFunction = std::uint32_t (*)(int);

// The order is fixed: BindDictionary picks its functions out by index (1, 4, 5 and 7).
constexpr const char* kExports[8] = {"GetDictEntryByName", "GetDictEntryByIndex", "GetEXEVersion",
                                     "GetDLLVersion",      "GetLanguageCount",    "GetLanguageName",
                                     "PrintDict",          "GetLanguageID"};
} // namespace

void BindDictionary(const char* libraryName)
{
    gLanguageCount = 1;
    gCurrentLanguage = 0;
    std::snprintf(gLanguageNames[0], kLanguageTextSize, "English");
    gLanguageIds[0] = win::GetUserDefaultLangID();
    // The pointer leads into the library about to be freed, so it is cleared first.
    gDictEntryByIndex = nullptr;
    if (gDictModule)
    {
        win::FreeLibrary(gDictModule);
        gDictModule = nullptr;
    }

    int count = 0;
    gDictModule = win::LoadLibrary(libraryName);
    win::FARPROC functions[8] = {};
    if (gDictModule)
    {
        for (int i = 0; i < 8; ++i)
            functions[i] = win::GetProcAddress(gDictModule, kExports[i]);
        for (win::FARPROC f : functions)
            if (!f)
            {
                win::FreeLibrary(gDictModule);
                gDictModule = nullptr;
                break;
            }
    }
    if (gDictModule)
    {
        gDictEntryByIndex = reinterpret_cast<DictEntryByIndexFunction>(functions[1]);
        // A dictionary reporting 3 languages gives n = 2: entries 0 and 1 come from it, English
        // becomes entry 2, and gLanguageCount is 3.
        const int n = reinterpret_cast<CountFunction>(functions[4])() - 1;
        const auto name = reinterpret_cast<NameFunction>(functions[5]);
        const auto id = reinterpret_cast<IdFunction>(functions[7]);
        // The dictionary's last language is not offered; English follows.
        for (int i = 0; i < n && i < kMaxLanguages - 1; ++i)
        {
            gLanguageIds[i] = static_cast<std::uint16_t>(id(i));
            const char* text = name(i);
            if (text)
                std::snprintf(gLanguageNames[i], kLanguageTextSize, "%s", text);
            gLanguageHelpFiles[i][0] = '\0';
            count = i + 1;
        }
    }
    // Without a library count is still 0, so English takes entry 0.
    std::snprintf(gLanguageNames[count], kLanguageTextSize, "English");
    gLanguageIds[count] = win::GetUserDefaultLangID();
    gLanguageHelpFiles[count][0] = '\0';
    gLanguageCount = static_cast<std::uint8_t>(count + 1);
    gCurrentLanguage = static_cast<std::uint8_t>(count);
}
