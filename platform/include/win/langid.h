#pragma once
// Language ids and the user's language.
//
// The user's language comes from the POSIX locale variables: the first of
// LC_ALL, LC_MESSAGES and LANG that is set and not empty, in the form
// "ll[_TT][.codeset][@modifier]". A language and territory found in the
// table give their id, a known language alone gives its default id, and
// anything else ("C", "POSIX", an unknown language) gives U.S. English.
//
// Header-only, so that a library that must link nothing but the C library
// (the language dictionary) gives the same answer as the platform.
#include "win/types.h"

#include <cstdlib>

namespace win
{

using LANGID = WORD;

constexpr LANGID MAKELANGID(WORD primary, WORD sub)
{
    return static_cast<LANGID>((sub << 10) | primary);
}
constexpr WORD PRIMARYLANGID(LANGID id) { return static_cast<WORD>(id & 0x3ff); }
constexpr WORD SUBLANGID(LANGID id) { return static_cast<WORD>(id >> 10); }

constexpr LANGID kLangIdUsEnglish = 0x0409;

struct LocaleLanguageId
{
    const char* name; // "ll" or "ll_TT"
    LANGID id;
};

// Territory rows come before the language's own row; a language's own row
// gives its default id.
inline constexpr LocaleLanguageId kLocaleLanguageIds[] = {
    {"ca", 0x0403},    {"cs", 0x0405},    {"da", 0x0406},    {"de_AT", 0x0C07}, {"de_CH", 0x0807},
    {"de_LI", 0x1407}, {"de_LU", 0x1007}, {"de", 0x0407},    {"el", 0x0408},    {"en_AU", 0x0C09},
    {"en_CA", 0x1009}, {"en_GB", 0x0809}, {"en_IE", 0x1809}, {"en_NZ", 0x1409}, {"en_ZA", 0x1C09},
    {"en", 0x0409},    {"es_AR", 0x2C0A}, {"es_CL", 0x340A}, {"es_CO", 0x240A}, {"es_MX", 0x080A},
    {"es_ES", 0x0C0A}, {"es", 0x0C0A},    {"fi", 0x040B},    {"fr_BE", 0x080C}, {"fr_CA", 0x0C0C},
    {"fr_CH", 0x100C}, {"fr_LU", 0x140C}, {"fr", 0x040C},    {"hu", 0x040E},    {"is", 0x040F},
    {"it_CH", 0x0810}, {"it", 0x0410},    {"ja", 0x0411},    {"ko", 0x0412},    {"nl_BE", 0x0813},
    {"nl", 0x0413},    {"nb", 0x0414},    {"no", 0x0414},    {"nn", 0x0814},    {"pl", 0x0415},
    {"pt_BR", 0x0416}, {"pt", 0x0816},    {"ro", 0x0418},    {"ru", 0x0419},    {"hr", 0x041A},
    {"sk", 0x041B},    {"sv_FI", 0x081D}, {"sv", 0x041D},    {"tr", 0x041F},    {"sl", 0x0424},
    {"zh_TW", 0x0404}, {"zh_HK", 0x0C04}, {"zh_SG", 0x1004}, {"zh", 0x0804},
};

// The id of a locale name ("de_CH.UTF-8", "fr", "C"); null or empty gives
// U.S. English.
constexpr LANGID LangIdFromLocaleName(const char* locale)
{
    if (!locale)
        return kLangIdUsEnglish;
    // The "ll" or "ll_TT" part: letters and one underscore, nothing else.
    int length = 0;
    while (locale[length] != '\0' && locale[length] != '.' && locale[length] != '@')
        ++length;
    int language = 0;
    while (language < length && locale[language] != '_')
        ++language;
    for (const LocaleLanguageId& row : kLocaleLanguageIds)
    {
        int rowLength = 0;
        while (row.name[rowLength] != '\0')
            ++rowLength;
        // A territory row matches "ll_TT" exactly; a language row matches "ll".
        const int want = row.name[2] == '_' ? length : language;
        if (rowLength != want)
            continue;
        bool same = true;
        for (int i = 0; i < rowLength && same; ++i)
            same = row.name[i] == locale[i];
        if (same)
            return row.id;
    }
    return kLangIdUsEnglish;
}

// The locale name that decides the user's language, or null.
inline const char* UserLocaleName()
{
    static constexpr const char* kVariables[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    for (const char* variable : kVariables)
    {
        const char* value = std::getenv(variable);
        if (value && *value)
            return value;
    }
    return nullptr;
}

inline LANGID UserLangIdFromEnvironment() { return LangIdFromLocaleName(UserLocaleName()); }

// The user's default language id (the table above, read afresh each call).
LANGID GetUserDefaultLangID();

} // namespace win
