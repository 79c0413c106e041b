// The user's language id from the locale variables.
#include "win/langid.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace
{
// Checks how a locale name turns into a Windows language id, and which of three environment
// variables supplies that name. The first test feeds names straight to the conversion, partly at
// compile time; the second sets the real process environment and asks for the user's language.
// Because that environment is shared by the whole process, the second test saves the variables
// first and puts them back last.
TEST(LangId, LocaleNamesGiveTheirLanguageOrUsEnglish)
{
    const struct
    {
        const char* locale;
        win::LANGID want;
    } cases[] = {
        {"de_DE.UTF-8", 0x0407}, {"de_CH.UTF-8", 0x0807}, {"de_AT", 0x0C07},       {"de", 0x0407},
        {"fr_FR.UTF-8@euro", 0x040C}, {"fr_CA.ISO-8859-1", 0x0C0C}, {"fr_XX", 0x040C}, {"nl_BE", 0x0813},
        {"nl_NL.utf8", 0x0413}, {"it_IT", 0x0410},  {"es_ES.UTF-8", 0x0C0A}, {"es_MX", 0x080A},
        {"en_GB.UTF-8", 0x0809}, {"en_US.UTF-8", 0x0409}, {"pt_BR", 0x0416},     {"zh_TW.Big5", 0x0404},
        {"C", 0x0409},           {"C.UTF-8", 0x0409}, {"POSIX", 0x0409},         {"", 0x0409},
        {"xx_YY", 0x0409},       {"d", 0x0409},       {"deu", 0x0409},           {nullptr, 0x0409},
    };
    for (const auto& c : cases)
    {
        // A null locale is one of the cases, so the trace needs printable text in its place.
        SCOPED_TRACE(c.locale ? c.locale : "(null)");
        EXPECT_EQ(win::LangIdFromLocaleName(c.locale), c.want);
    }
    static_assert(win::LangIdFromLocaleName("de_CH") == 0x0807);
    // A language id keeps the primary language in its low ten bits and the sublanguage above them:
    // 0x0807 is 2 * 1024 + 7.
    static_assert(win::PRIMARYLANGID(0x0807) == 0x07 && win::SUBLANGID(0x0807) == 2);
    static_assert(win::MAKELANGID(0x0C, 1) == 0x040C);
}

// LC_ALL before LC_MESSAGES before LANG; an empty variable does not count.
TEST(LangId, TheUsersLanguageFollowsThePosixOrderOfTheVariables)
{
    const char* const names[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    std::string saved[3];
    bool had[3] = {};
    // Copies are kept because setenv may invalidate what getenv returned; had tells an unset
    // variable from an empty one.
    for (int i = 0; i < 3; ++i)
        if (const char* v = std::getenv(names[i]))
            saved[i] = v, had[i] = true;
    const struct
    {
        const char* all;
        const char* messages;
        const char* lang;
        win::LANGID want;
    } cases[] = {
        {"fr_BE.UTF-8", "de_DE", "nl_NL", 0x080C},
        {nullptr, "de_DE", "nl_NL", 0x0407},
        {"", "", "nl_NL", 0x0413},
        {nullptr, nullptr, "it_CH.UTF-8", 0x0810},
        {nullptr, nullptr, nullptr, 0x0409},
        {"C", nullptr, "de_DE", 0x0409},
    };
    for (const auto& c : cases)
    {
        const char* values[] = {c.all, c.messages, c.lang};
        for (int i = 0; i < 3; ++i)
            values[i] ? ::setenv(names[i], values[i], 1) : ::unsetenv(names[i]);
        SCOPED_TRACE(std::string(c.all ? c.all : "-") + " " + (c.messages ? c.messages : "-") + " " +
                     (c.lang ? c.lang : "-"));
        EXPECT_EQ(win::GetUserDefaultLangID(), c.want);
    }
    for (int i = 0; i < 3; ++i)
        had[i] ? ::setenv(names[i], saved[i].c_str(), 1) : ::unsetenv(names[i]);
}
} // namespace
