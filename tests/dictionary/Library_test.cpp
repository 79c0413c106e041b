// The built dictionary library, loaded as the program loads it, and the
// binding that start-up does.
#include "shell/Languages.h"
#include "win/langid.h"
#include "shell/WindowUtilities.h"
#include "win/resource.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace
{
std::string LibraryPath(const char* name) { return std::string(VELMORA_BINARY_DIR) + "/bin/" + name; }

// Sets an environment variable for one scope (null: unset).
class ScopedEnv
{
public:
    // Passing null removes the variable for the scope, which is different from setting it to an
    // empty string.
    ScopedEnv(const char* name, const char* value) : name_(name)
    {
        // The old value is copied into a string before anything changes, because setenv or
        // unsetenv may invalidate the pointer that getenv returned.
        if (const char* old = std::getenv(name))
            old_ = old, had_ = true;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    // Nested guards on one variable unwind in reverse order, so each puts back the value it found
    // and the outermost restores the original.
    ~ScopedEnv()
    {
        if (had_)
            ::setenv(name_.c_str(), old_.c_str(), 1);
        else
            ::unsetenv(name_.c_str());
    }

private:
    std::string name_, old_;
    // Tells a variable that was unset from one that was set but empty; old_ is an empty string in
    // both cases.
    bool had_ = false;
};

// Owns one dlopen handle. Function pointers, data pointers and strings obtained from the library
// must not be used after this object is gone, since the destructor may unload it.
struct Library
{
    void* handle = nullptr;
    // RTLD_NOW resolves every undefined function at load, so a missing dependency shows up as a
    // null handle here and not later in a call. RTLD_LOCAL keeps the library's symbols from
    // satisfying other modules.
    explicit Library(const std::string& path) : handle(::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {}
    ~Library()
    {
        if (handle)
            ::dlclose(handle);
    }
    // The cast is unchecked: T has to match the real signature. A missing symbol gives null, which
    // is why the tests assert on the pointers before calling through them.
    template <typename T> T Get(const char* name) const { return reinterpret_cast<T>(::dlsym(handle, name)); }
};

using NameFn = const char* (*)(int);
using IdFn = std::uint32_t (*)(int);
using CountFn = int (*)();
using ByIndexFn = const char* (*)(int, const char*, int);
using ByNameFn = const char* (*)(const char*, const char*, int);
using WordFn = std::uint32_t (*)();

TEST(DictionaryLibrary, ExportsItsEightFunctionsAndTwoVersionWords)
{
    Library lib(LibraryPath("libLexivel.so"));
    ASSERT_NE(lib.handle, nullptr) << ::dlerror();
    for (const char* name : {"GetDictEntryByName", "GetDictEntryByIndex", "GetEXEVersion", "GetDLLVersion",
                             "GetLanguageCount", "GetLanguageName", "PrintDict", "GetLanguageID",
                             "DLLVersion", "EXEVersion"})
        EXPECT_NE(::dlsym(lib.handle, name), nullptr) << name;
    // These two exports are data, not functions: dlsym yields the variable's address, so the word
    // is read through the pointer.
    const auto* dllVersion = lib.Get<const std::uint32_t*>("DLLVersion");
    const auto* exeVersion = lib.Get<const std::uint32_t*>("EXEVersion");
    ASSERT_TRUE(dllVersion && exeVersion);
    EXPECT_EQ(*dllVersion, 60609u);
    EXPECT_EQ(*exeVersion, 60609u);
    EXPECT_EQ(lib.Get<WordFn>("GetDLLVersion")(), 60609u);
    EXPECT_EQ(lib.Get<WordFn>("GetEXEVersion")(), 60609u);
    EXPECT_EQ(lib.Get<CountFn>("PrintDict")(), 1);
    // Nothing of the lookup's own helpers leaks out.
    EXPECT_EQ(::dlsym(lib.handle, "_ZN7lexivel15LookupDictEntryEPKNS_9DictEntryEiiPKc"), nullptr);
}

TEST(DictionaryLibrary, NamesItsFiveLanguagesAndTheUsersForOthers)
{
    Library lib(LibraryPath("libLexivel.so"));
    ASSERT_NE(lib.handle, nullptr) << ::dlerror();
    const auto count = lib.Get<CountFn>("GetLanguageCount");
    const auto name = lib.Get<NameFn>("GetLanguageName");
    const auto id = lib.Get<IdFn>("GetLanguageID");
    ASSERT_TRUE(count && name && id);
    EXPECT_EQ(count(), 5);
    // Names are single-byte text, with \xE7 for the c-cedilla. The literal is split after it
    // because a hex escape takes in all hex digits that follow, and the "a" of "ais" is one.
    const struct
    {
        const char* name;
        std::uint32_t id;
    } languages[] = {{"Fran\xE7" "ais", 1036}, {"Espa\xF1" "ol", 1034}, {"Deutsch", 1031},
                     {"Nederlands", 1043},     {"Italiano", 1040}};
    for (int i = 0; i < 5; ++i)
    {
        ASSERT_NE(name(i), nullptr);
        EXPECT_STREQ(name(i), languages[i].name);
        // Below 16 characters, a name and its terminating zero fit in 16 bytes.
        EXPECT_LT(std::string(name(i)).size(), 16u);
        EXPECT_EQ(id(i), languages[i].id);
    }
    // An index outside 0 to 4 has no name, but its id falls back to the user's locale. nl_BE gives
    // 0x0813, primary language 0x13 with sublanguage 2 (2 << 10 = 0x0800); the "C" locale gives
    // 0x0409, US English.
    for (int outside : {-1, 5, 1000})
    {
        EXPECT_EQ(name(outside), nullptr);
        ScopedEnv all("LC_ALL", "nl_BE.UTF-8");
        EXPECT_EQ(id(outside), 0x0813u);
        // This guard saves the nl_BE value and is destroyed first, so the outer one still restores
        // the setting from before the loop.
        ScopedEnv all2("LC_ALL", "C");
        EXPECT_EQ(id(outside), 0x0409u);
    }
}

TEST(DictionaryLibrary, TranslatesTheProgramsTextsInEveryLanguage)
{
    Library lib(LibraryPath("libLexivel.so"));
    ASSERT_NE(lib.handle, nullptr) << ::dlerror();
    const auto byIndex = lib.Get<ByIndexFn>("GetDictEntryByIndex");
    const auto byName = lib.Get<ByNameFn>("GetDictEntryByName");
    ASSERT_TRUE(byIndex && byName);
    const char* const cancel[] = {"Annuler", "Cancelar", "Abbrechen", "Annuleren", "Annulla"};
    for (int language = 0; language < 5; ++language)
    {
        SCOPED_TRACE(language);
        const char* plain = byIndex(language, "Cancel", -1);
        ASSERT_NE(plain, nullptr);
        EXPECT_STREQ(plain, cancel[language]);
        // Compares pointers, not text: the key with trailing blanks must reach the very same
        // stored translation. The next check shows that case does matter in a key.
        EXPECT_EQ(byIndex(language, "Cancel  ", -1), plain);
        EXPECT_EQ(byIndex(language, "cancel", -1), nullptr);
    }
    // Texts that end in blanks are stored trimmed, so they are found too, and
    // their translations keep the blank.
    const char* const warning[] = {"Attention : ", "Advertencia: ", "Achtung: ", "Waarschuwing: "};
    // Stops before index 4, Italian, which the binding does not offer either.
    for (int language = 0; language < 4; ++language)
    {
        SCOPED_TRACE(language);
        for (const char* text : {"Warning: ", "Warning:", " BPM = "})
            EXPECT_NE(byIndex(language, text, -1), nullptr) << text;
        EXPECT_STREQ(byIndex(language, "Warning: ", -1), warning[language]);
        EXPECT_STREQ(byIndex(language, " BPM = ", -1), " BPM = ");
    }
    EXPECT_STREQ(byIndex(2, "Invalid MIDI file", -1), "Ung\xFCltige MIDI-Datei");
    EXPECT_EQ(byIndex(-1, "Cancel", -1), nullptr);
    EXPECT_EQ(byIndex(5, "Cancel", -1), nullptr);
    EXPECT_EQ(byIndex(0, std::string(1024, 'A').c_str(), -1), nullptr);
    EXPECT_EQ(byIndex(0, "", -1), nullptr);

    // Language names match without regard to ASCII case, unlike the keys. The \xE7 byte is the
    // same in both spellings, so no case folding of accented letters is tested.
    const char* german = byName("deutsch", "Cancel", 0);
    ASSERT_NE(german, nullptr);
    EXPECT_STREQ(german, "Abbrechen");
    EXPECT_STREQ(byName("FRAN\xE7" "AIS", "Cancel", 0), "Annuler");
    EXPECT_EQ(byName("English", "Cancel", 0), nullptr);
    EXPECT_EQ(byName(nullptr, "Cancel", 0), nullptr);
}

// Every string of the compiled string table that the program looks up is
// found in each offered language, quotes, line breaks and all.
TEST(DictionaryLibrary, TranslatesEveryStringOfTheProgram)
{
    Library lib(LibraryPath("libLexivel.so"));
    ASSERT_NE(lib.handle, nullptr) << ::dlerror();
    const auto byIndex = lib.Get<ByIndexFn>("GetDictEntryByIndex");
    ASSERT_TRUE(byIndex);
    int strings = 0;
    // String ids are 16-bit, so this walks the whole range; an id with no string loads with length
    // 0 and is skipped by the length test.
    for (unsigned id = 0; id < 0x10000; ++id)
    {
        char text[1024];
        const int length = win::LoadString(win::GetModuleHandle(nullptr), id, text, sizeof text);
        // Leaves out texts shorter than 2 or longer than 255 characters and those with no
        // character from 'A' to 'z', such as pure digits.
        if (length < 2 || length > 255 ||
            std::none_of(text, text + length, [](char c) { return c >= 'A' && c <= 'z'; }))
            continue;
        ++strings;
        for (int language = 0; language < 4; ++language)
            EXPECT_NE(byIndex(language, text, -1), nullptr) << "string " << id << " in language " << language
                                                            << ": " << text;
    }
    // Without this, an empty string table would let the loop pass having checked nothing.
    EXPECT_GT(strings, 0);
    // Among them the texts with quotes inside.
    char chordType[256];
    ASSERT_GT(win::LoadString(win::GetModuleHandle(nullptr), 20069, chordType, sizeof chordType), 0);
    EXPECT_STREQ(byIndex(2, chordType, -1), "Der Akkordtyp \"%s\" ist bereits vorhanden.");
}

// The generator holds the translations of tool tips to 79 bytes; its list
// of them is the program's.
TEST(DictionaryInputs, TheToolTipListNamesEveryToolTipString)
{
    std::ifstream list(std::string(VELMORA_SOURCE_DIR) + "/dictionary/po/tool-tip-strings.txt");
    ASSERT_TRUE(list.good());
    std::set<int> listed;
    for (std::string line; std::getline(list, line);)
        if (!line.empty() && line[0] != '#')
            listed.insert(std::stoi(line));
    const std::vector<int> ids = ToolTipStringIds();
    // Comparing as sets makes order and repeated ids irrelevant, while an id missing on either
    // side fails.
    EXPECT_EQ(listed, std::set<int>(ids.begin(), ids.end()));
}

// The library needs nothing but the C library: its dynamic section names
// no other.
TEST(DictionaryLibrary, LinksOnlyTheCLibrary)
{
    const std::string command = "readelf -d '" + LibraryPath("libLexivel.so") + "' 2>&1";
    // pclose is the deleter, so the pipe is closed on every exit, including a failed assertion.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    ASSERT_NE(pipe, nullptr);
    std::string needed;
    char line[512];
    int dynamic = 0;
    while (std::fgets(line, sizeof line, pipe.get()))
    {
        const std::string text = line;
        dynamic += text.find("Dynamic section") != std::string::npos;
        const auto at = text.find("(NEEDED)");
        // Cuts out the name between the brackets: with '[' at 40 and ']' at 50, it takes 50 - 40 -
        // 1 = 9 characters from 41, "libc.so.6".
        if (at != std::string::npos)
            needed += text.substr(text.find('[') + 1, text.find(']') - text.find('[') - 1) + " ";
    }
    // Checked first so that a readelf failure is reported as such and not as a wrong list of
    // dependencies.
    ASSERT_EQ(dynamic, 1) << "readelf (binutils) could not read the library";
    EXPECT_EQ(needed, "libc.so.6 ");
}

TEST(DictionaryBinding, TheBuiltDictionaryOffersAllItsLanguagesButTheLastThenEnglish)
{
    ScopedEnv all("LC_ALL", "de_AT.UTF-8");
    BindDictionary(LibraryPath("libLexivel.so").c_str());
    ASSERT_NE(gDictModule, nullptr);
    ASSERT_NE(gDictEntryByIndex, nullptr);
    ASSERT_EQ(gLanguageCount, 5);
    // The English slot is current although German is offered: de_AT yields 0x0C07, not the 1031
    // (0x0407) of the German entry. The last slot carries the user's own id.
    EXPECT_EQ(gCurrentLanguage, 4);
    const char* const names[] = {"Fran\xE7" "ais", "Espa\xF1" "ol", "Deutsch", "Nederlands", "English"};
    const std::uint16_t ids[] = {1036, 1034, 1031, 1043, 0x0C07};
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_STREQ(gLanguageNames[i], names[i]);
        EXPECT_EQ(gLanguageIds[i], ids[i]);
        EXPECT_STREQ(gLanguageHelpFiles[i], "");
    }
    EXPECT_STREQ(gDictEntryByIndex(2, "Cancel", -1), "Abbrechen");
}

TEST(DictionaryBinding, ALibraryLackingAnExportIsLetGo)
{
    ScopedEnv all("LC_ALL", "fr_CH");
    for (const std::string& path : {LibraryPath("libLexivelLacking.so"), std::string("NoSuchDictionary.DLL")})
    {
        SCOPED_TRACE(path);
        // Binding the complete library first fills the globals, so the checks below prove that a
        // failed bind clears them and falls back to English alone.
        BindDictionary(LibraryPath("libLexivel.so").c_str());
        ASSERT_EQ(gLanguageCount, 5);
        BindDictionary(path.c_str());
        EXPECT_EQ(gDictModule, nullptr);
        EXPECT_EQ(gDictEntryByIndex, nullptr);
        ASSERT_EQ(gLanguageCount, 1);
        EXPECT_EQ(gCurrentLanguage, 0);
        EXPECT_STREQ(gLanguageNames[0], "English");
        // fr_CH is primary language 0x0C with sublanguage 4: (4 << 10) + 0x0C = 0x100C.
        EXPECT_EQ(gLanguageIds[0], 0x100C);
    }
}
} // namespace
