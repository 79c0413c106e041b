/*
 * Tests the options table and, under it, the functions that read and write single settings by
 * section and value name. Most tests plant raw values through Store or StoreDword, run
 * LoadOptionsTable and look at the option globals, or set the globals, run SaveOptionsTable and
 * read the registry back with Stored. The globals keep their values between calls, so a test that
 * must prove a load took place first gives them a value other than the expected one. Planting and
 * reading back bypass the functions under test, so a fault in one direction cannot hide a matching
 * fault in the other.
 */
#include "midi/RecordSettings.h"
#include "SettingsFixture.h"

#include "model/AutoSave.h"
#include "render/ChordFormat.h"
#include "shell/Options.h"
#include "shell/OptionsTable.h"
#include "shell/SettingsStore.h"
#include "win/registry.h"

#include <cstring>
#include <string>

namespace
{
constexpr char kCurrentOptions[] = "SOFTWARE\\VelmoraNotewerks\\Velmorax\\CurrentVersion\\Options";
constexpr char kPreviousOptions[] =
    "SOFTWARE\\VelmoraNotewerks\\Velmorine\\CurrentVersion\\Options";

// Creates the key when it is absent and writes the bytes exactly as given, so a test can plant a
// text without its zero or a number of the wrong size. A failed ASSERT_EQ leaves only this helper;
// the calling test runs on and is reported as failed.
void Store(const char* keyPath, const char* name, win::DWORD type, const void* data,
           win::DWORD size)
{
    win::HKEY key = nullptr;
    ASSERT_EQ(win::RegCreateKey(win::HKEY_CURRENT_USER, keyPath, &key), 0);
    ASSERT_EQ(win::RegSetValueEx(key, name, 0, type, static_cast<const win::BYTE*>(data), size), 0);
    win::RegCloseKey(key);
}

void StoreDword(const char* keyPath, const char* name, std::uint32_t value)
{
    Store(keyPath, name, win::REG_DWORD, &value, sizeof value);
}

// The stored REG_DWORD, or 0xDEADBEEF when there is none.
std::uint32_t Stored(const char* keyPath, const char* name)
{
    win::HKEY key = nullptr;
    if (win::RegOpenKey(win::HKEY_CURRENT_USER, keyPath, &key) != 0)
        return 0xDEADBEEF;
    // The marker is preset, so a stored number equal to 0xDEADBEEF cannot be told from a missing
    // one.
    std::uint32_t value = 0xDEADBEEF;
    win::DWORD type = 0;
    win::DWORD size = sizeof value;
    // The type is checked as well as the result: a query that succeeds for another type may
    // already have put its bytes into value, so the marker is set again.
    if (win::RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<win::BYTE*>(&value),
                             &size) != 0 ||
        type != win::REG_DWORD)
        value = 0xDEADBEEF;
    win::RegCloseKey(key);
    return value;
}

using SettingsStoreTest = SettingsTest;
using OptionsTableTest = SettingsTest;

TEST_F(OptionsTableTest, TableHasEveryRowInOrderWithItsSectionAndWidth)
{
    int rows = 0;
    // The table ends with a row whose section is null; the count must stop there and match
    // kOptionRows before fixed rows are indexed.
    for (const OptionEntry* e = gOptionsTable; e->section; ++e)
        ++rows;
    ASSERT_EQ(rows, kOptionRows);
    EXPECT_STREQ(gOptionsTable[0].valueName, "VLVersion");
    // Rows 89 and 90 lie on either side of the border between the two sections, so a row added or
    // lost before them shifts these names.
    EXPECT_STREQ(gOptionsTable[89].valueName, "lastIsIncludeFrame");
    EXPECT_STREQ(gOptionsTable[89].section, "Options");
    EXPECT_STREQ(gOptionsTable[90].valueName, "LRToolbar");
    EXPECT_STREQ(gOptionsTable[90].section, "ToolbarSettings");
    EXPECT_STREQ(gOptionsTable[102].valueName, "ToolSize");
    EXPECT_EQ(gOptionsTable[102].width, 2);
    EXPECT_EQ(gOptionsTable[102].isSigned, 1);
    EXPECT_EQ(gOptionsTable[26].width, 4);
    EXPECT_EQ(gOptionsTable[36].width, 2);
    // The shared variables of the two pairs.
    EXPECT_EQ(gOptionsTable[44].variable, gOptionsTable[66].variable);
    EXPECT_EQ(gOptionsTable[15].variable, gOptionsTable[25].variable);
}

TEST_F(OptionsTableTest, EmptyStoreGivesEveryRowItsDefault)
{
    // None of these presets is the default, so the values expected below can only come from the
    // load, which must write a variable even when nothing is stored for it.
    gRecordSettings.extendLimit = 1;
    gToolSize = 3;
    gIsForceStemUD = 2;
    LoadOptionsTable();
    EXPECT_EQ(gRecordSettings.extendLimit, 9);
    EXPECT_EQ(gToolSize, 24);
    EXPECT_EQ(gIsForceStemUD, 0);
    EXPECT_EQ(gSplitPoint, 60);
    EXPECT_EQ(gPickListEntries, 16);
}

TEST_F(OptionsTableTest, SavingWidensByTheRowsSign)
{
    // The row is 2 bytes wide and signed: -3 is 0xFFFD in the variable and is stored with its sign
    // extended, as 0xFFFFFFFD.
    gToolSize = -3;
    // 200 has the top bit of its byte set; a signed widening would store 0xFFFFFFC8 instead of
    // 200.
    gSplitPoint = 200;
    gAutoSaveCount = -2;
    SaveOptionsTable();
    const std::string toolbar =
        "SOFTWARE\\VelmoraNotewerks\\Velmorax\\CurrentVersion\\ToolbarSettings";
    EXPECT_EQ(Stored(toolbar.c_str(), "ToolSize"), 0xFFFFFFFDu);
    EXPECT_EQ(Stored(kCurrentOptions, "SplitPoint"), 200u);
    // An unsigned 16-bit row is widened by zeros.
    EXPECT_EQ(Stored(kCurrentOptions, "AutoSaveCount"), 0xFFFEu);
}

TEST_F(OptionsTableTest, LoadingCutsToTheVariablesWidth)
{
    // 300 is 0x12C, and the one-byte variable keeps 0x2C, which is 44. The value is cut, neither
    // clamped nor replaced by the default.
    StoreDword(kCurrentOptions, "SplitPoint", 300);
    StoreDword(kCurrentOptions, "AutoSaveCount", 0x12345);
    // A value of one byte replaces only the low byte of the preset.
    const std::uint8_t one = 5;
    // The expected 0x80000005 is the preset 0x80000000 with its lowest byte replaced by 5; the
    // three bytes that the store does not supply must survive.
    Store(kCurrentOptions, "PreQuantization", win::REG_BINARY, &one, 1);
    // A text is no number: the default applies.
    Store(kCurrentOptions, "HomeZoom", win::REG_SZ, "12", 3);
    LoadOptionsTable();
    EXPECT_EQ(gSplitPoint, 44);
    EXPECT_EQ(static_cast<std::uint16_t>(gAutoSaveCount), 0x2345);
    EXPECT_EQ(static_cast<std::uint32_t>(gRecordSettings.preQuantization), 0x80000005u);
}

// "DynaPath" is the destination new dynamics and hairpins take: loaded at
// start, 0 without a stored value, and saved back as it stands.
TEST_F(OptionsTableTest, TheDefaultDestinationIsTheDynaPathOption)
{
    // A value left from before, so that the 0 below proves that a missing value overwrites the
    // variable.
    gDefaultMidiDestination = 9;
    LoadOptionsTable();
    EXPECT_EQ(gDefaultMidiDestination, 0);

    StoreDword(kCurrentOptions, "DynaPath", 5);
    LoadOptionsTable();
    EXPECT_EQ(gDefaultMidiDestination, 5);

    gDefaultMidiDestination = 3;
    SaveOptionsTable();
    EXPECT_EQ(Stored(kCurrentOptions, "DynaPath"), 3u);
    // Cleared between saving and loading; otherwise the 3 could simply be the value still in
    // memory.
    gDefaultMidiDestination = 0;
    LoadOptionsTable();
    EXPECT_EQ(gDefaultMidiDestination, 3);
    // The global outlives the test, so it is put back to 0 for whatever runs next.
    gDefaultMidiDestination = 0;
}

TEST_F(OptionsTableTest, TheLaterRowOfASharedVariableDecides)
{
    // Both rows load into gVerifySave, one after the other. With Verify 1 and VerifySave missing,
    // the first row sets 1 and the second then applies its default 0, so the result is 0: a
    // missing later value still beats a stored earlier one.
    const struct
    {
        int verify;        // -1: not stored
        int verifySave;    // -1: not stored
        std::uint8_t want;
    } cases[] = {{0, 1, 1}, {1, -1, 0}, {-1, -1, 0}, {1, 0, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.verify << "," << c.verifySave);
        // The save at the end of each pass writes both names, so without this deletion the -1
        // cases would find the values of the pass before.
        win::RegDeleteKey(win::HKEY_CURRENT_USER, kCurrentOptions);
        if (c.verify >= 0)
            StoreDword(kCurrentOptions, "Verify", static_cast<std::uint32_t>(c.verify));
        if (c.verifySave >= 0)
            StoreDword(kCurrentOptions, "VerifySave", static_cast<std::uint32_t>(c.verifySave));
        LoadOptionsTable();
        EXPECT_EQ(gVerifySave, c.want);
        // Saving writes the one variable under both names, so the stored pair agrees afterwards
        // even where it differed or was missing.
        SaveOptionsTable();
        EXPECT_EQ(Stored(kCurrentOptions, "Verify"), c.want);
        EXPECT_EQ(Stored(kCurrentOptions, "VerifySave"), c.want);
    }
}

TEST_F(OptionsTableTest, FallBackToThePreviousVersionIsPerSection)
{
    // Nothing is stored under this version's Options key yet, which is the condition for reading
    // the section from the previous one.
    StoreDword(kPreviousOptions, "SplitPoint", 72);
    StoreDword(kPreviousOptions, "RulerOn", 1);
    LoadOptionsTable();
    EXPECT_EQ(gSplitPoint, 72);
    EXPECT_EQ(gRulerOn, 1);
    // Saving moves the values into this version's key.
    SaveOptionsTable();
    EXPECT_EQ(Stored(kCurrentOptions, "SplitPoint"), 72u);

    // Once this version has the section, a value missing there is not looked
    // for in the previous version's.
    win::HKEY key = nullptr;
    ASSERT_EQ(win::RegOpenKey(win::HKEY_CURRENT_USER, kCurrentOptions, &key), 0);
    // Only the value goes; the key stays and so the section still exists. The previous key still
    // holds 72, which makes the 60 below proof that it is not consulted.
    win::RegDeleteValue(key, "SplitPoint");
    win::RegCloseKey(key);
    LoadOptionsTable();
    EXPECT_EQ(gSplitPoint, 60);
    // RulerOn is now read from this version's key, where the save put it.
    EXPECT_EQ(gRulerOn, 1);
}

TEST_F(SettingsStoreTest, TextsAreTerminatedAndTooLongOrWrongTypesGiveTheDefault)
{
    // Stored without its terminating zero.
    Store(kCurrentOptions, "Open", win::REG_SZ, "abc", 3);
    Store(kCurrentOptions, "Long", win::REG_SZ, "abcdefghij", 11);
    StoreDword(kCurrentOptions, "Number", 7);
    // "Open" has three stored bytes and needs a fourth for the zero: size 4 just fits, while size
    // 3 gives the default, itself cut to "de". "Long" takes 11 bytes with its zero, so 8 gives the
    // default rather than the first seven letters, and 11 is exactly enough.
    const struct
    {
        const char* name;
        std::size_t size;
        const char* want;
    } cases[] = {
        {"Open", 8, "abc"},     {"Open", 4, "abc"},  {"Open", 3, "de"},
        {"Long", 8, "def"},     {"Number", 8, "def"}, {"Missing", 8, "def"},
        {"Long", 11, "abcdefghij"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.name << " in " << c.size);
        char buffer[16];
        // Filled with a byte other than zero, so that the terminator can only have come from the
        // read.
        std::memset(buffer, 'x', sizeof buffer);
        const int n = ReadSettingString("Options", c.name, "def", buffer, c.size);
        EXPECT_STREQ(buffer, c.want);
        EXPECT_EQ(n, static_cast<int>(std::strlen(c.want)));
    }
    char buffer[8];
    // The value exists, yet a null default or a null buffer makes the call return 0.
    EXPECT_EQ(ReadSettingString("Options", "Open", nullptr, buffer, sizeof buffer), 0);
    EXPECT_EQ(ReadSettingString("Options", "Open", "def", nullptr, 8), 0);
}

// A whole text at the length the store has for it, whatever that is.
TEST_F(SettingsStoreTest, WholeTextsAreReadAtTheLengthTheStoreGives)
{
    const std::string path = "/" + std::string(3000, 'p') + ".vl";
    WriteSettingString("PickList", "Long", path.c_str());
    Store(kCurrentOptions, "Unterminated", win::REG_SZ, "abc", 3);
    StoreDword(kCurrentOptions, "Number", 7);
    WriteSettingString("Options", "Empty", "");
    // An empty stored text and a missing one both leave an empty string; only the returned bool
    // tells them apart.
    const struct
    {
        const char* section;
        const char* name;
        bool read;
        std::string want;
    } cases[] = {
        {"PickList", "Long", true, path},    {"Options", "Unterminated", true, "abc"},
        {"Options", "Empty", true, ""},      {"Options", "Number", false, ""},
        {"Options", "Missing", false, ""},   {"Nowhere", "Long", false, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Old content shows that a failed read empties the string instead of leaving it alone.
        std::string text = "left over";
        EXPECT_EQ(ReadSettingText(c.section, c.name, &text), c.read);
        EXPECT_EQ(text, c.want);
    }
    EXPECT_FALSE(ReadSettingText("Options", "Empty", nullptr));
}

TEST_F(SettingsStoreTest, NumbersAndRemovingAValue)
{
    EXPECT_EQ(WriteSettingDword("Options", "A", 0xFFFFFFFF), 1);
    EXPECT_EQ(WriteSettingString("Options", "B", "text"), 1);
    EXPECT_EQ(ReadSettingDword("Options", "A", 3), 0xFFFFFFFFu);
    EXPECT_EQ(ReadSettingDword("Options", "B", 3), 3u);
    // A value longer than 4 bytes is no number.
    const std::uint8_t eight[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // The binary functions return 0 for success, while the text and number writers return 1.
    EXPECT_EQ(WriteSettingBinary("Options", "C", eight, sizeof eight), 0);
    EXPECT_EQ(ReadSettingDword("Options", "C", 9), 9u);

    // A null text removes the value and still counts as success; the section and its other value
    // "A" stay.
    EXPECT_EQ(WriteSettingString("Options", "B", nullptr), 1);
    char text[16];
    ReadSettingString("Options", "B", "gone", text, sizeof text);
    EXPECT_STREQ(text, "gone");
    EXPECT_TRUE(SettingsSectionExists("Options"));
    EXPECT_EQ(ReadSettingDword("Options", "A", 3), 0xFFFFFFFFu);
}

TEST_F(SettingsStoreTest, BinaryLongerThanTheBufferIsNotRead)
{
    const std::uint8_t block[6] = {1, 2, 3, 4, 5, 6};
    WriteSettingBinary("Options", "Block", block, sizeof block);
    std::uint8_t small[4] = {9, 9, 9, 9};
    // Six bytes do not fit into four: the result is not 0 and the buffer keeps its 9, so no
    // partial block is delivered. A larger buffer is fine.
    EXPECT_NE(ReadSettingBinary("Options", "Block", small, sizeof small), 0);
    EXPECT_EQ(small[0], 9);
    std::uint8_t enough[8] = {};
    EXPECT_EQ(ReadSettingBinary("Options", "Block", enough, sizeof enough), 0);
    EXPECT_EQ(enough[5], 6);
}
} // namespace
