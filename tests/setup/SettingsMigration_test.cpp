/*
 * Checks the copying of the user's settings from the previous version's registry keys to this
 * version's. The tests fill the old keys, run the copy for all sections or for a single one, and
 * compare the new keys value by value, with type, raw bytes and order. Each test has an empty
 * store, so what is found under the new keys was put there by the test or the copy.
 */
#include "SetupTestSupport.h"
#include "setup/SettingsMigration.h"

namespace
{

using namespace setuptest;

class SettingsMigrationTest : public SetupTest
{
  protected:
    // Registry text is stored with its terminating zero. Taking size + 1 bytes from c_str()
    // includes it, so "1" becomes two bytes.
    static std::string Sz(const std::string& text)
    {
        return std::string(text.c_str(), text.size() + 1);
    }
};

TEST_F(SettingsMigrationTest, FourSectionsAreCopiedWithTheirTypesAndOptionsIsNot)
{
    // The explicit lengths are needed because both strings contain zero bytes; the first would
    // otherwise be empty.
    const std::string binary("\x00\x01\xFF\x80", 4);
    const std::string dword("\x2A\x00\x00\x00", 4);
    for (const char* section : {"Fonts", "Metrics", "PickList", "ToolbarSettings", "Options"})
    {
        // Options gets the same three values as the others, so its absence at the end can only
        // come from the choice of sections.
        const std::string key = std::string(kPreviousSettings) + section;
        PutValue(win::HKEY_CURRENT_USER, key, "Text", win::REG_SZ,
                 Sz(std::string(section) + " text"));
        PutValue(win::HKEY_CURRENT_USER, key, "Number", win::REG_DWORD, dword);
        PutValue(win::HKEY_CURRENT_USER, key, "Bytes", win::REG_BINARY, binary);
    }
    // This version's own values stay; one of the same name is replaced.
    const std::string fonts = std::string(kSettings) + "Fonts";
    PutValue(win::HKEY_CURRENT_USER, fonts, "Own", win::REG_SZ, Sz("mine"));
    // Has another type than the old version's Number, so the copy has to replace the type together
    // with the data.
    PutValue(win::HKEY_CURRENT_USER, fonts, "Number", win::REG_SZ, Sz("replaced"));

    EXPECT_EQ(CopyPreviousSettings(), 1);

    for (const char* section : {"Metrics", "PickList", "ToolbarSettings"})
    {
        SCOPED_TRACE(section);
        const std::vector<std::pair<std::string, StoredValue>> expected = {
            {"Text", {win::REG_SZ, Sz(std::string(section) + " text")}},
            {"Number", {win::REG_DWORD, dword}},
            {"Bytes", {win::REG_BINARY, binary}},
        };
        EXPECT_EQ(Values(win::HKEY_CURRENT_USER, std::string(kSettings) + section), expected);
    }
    // The replaced Number keeps its second place and takes the new type, Own is untouched, and the
    // values that were missing follow in the order of the old key.
    const std::vector<std::pair<std::string, StoredValue>> expectedFonts = {
        {"Own", {win::REG_SZ, Sz("mine")}},
        {"Number", {win::REG_DWORD, dword}},
        {"Text", {win::REG_SZ, Sz("Fonts text")}},
        {"Bytes", {win::REG_BINARY, binary}},
    };
    EXPECT_EQ(Values(win::HKEY_CURRENT_USER, fonts), expectedFonts);
    EXPECT_FALSE(KeyExists(win::HKEY_CURRENT_USER, std::string(kSettings) + "Options"));
}

// Tries the sizes on both sides of each limit: 62 characters for a name and 260 bytes for data.
TEST_F(SettingsMigrationTest, AValueThatDoesNotFitEndsTheCopy)
{
    struct Case
    {
        const char* name;
        std::string oddName;
        std::size_t oddDataSize;
        // Tells whether the odd value and the one behind it arrive.
        bool oddCopied;
    };
    const Case cases[] = {
        {"name of 62 characters", std::string(62, 'n'), 4, true},
        {"name of 63 characters", std::string(63, 'n'), 4, false},
        {"data of 260 bytes", "Big", 260, true},
        {"data of 261 bytes", "Big", 261, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A section of its own for every case.
        const std::string section = std::string("Section ") + c.name;
        const std::string previous = std::string(kPreviousSettings) + section;
        PutValue(win::HKEY_CURRENT_USER, previous, "First", win::REG_SZ, Sz("1"));
        PutValue(win::HKEY_CURRENT_USER, previous, "Second", win::REG_SZ, Sz("2"));
        PutValue(win::HKEY_CURRENT_USER, previous, c.oddName, win::REG_BINARY,
                 std::string(c.oddDataSize, 'd'));
        // Stands behind the odd value to tell stopping from skipping: when the odd value does not
        // fit, this one is missing too, although it would fit.
        PutValue(win::HKEY_CURRENT_USER, previous, "Behind", win::REG_SZ, Sz("3"));

        // The result is 1 even when the copy stops early, so the caller cannot see from it that
        // values were left out.
        EXPECT_EQ(CopyPreviousSettingsSection(section.c_str()), 1);
        std::vector<std::string> copied;
        for (const auto& [name, value] :
             Values(win::HKEY_CURRENT_USER, std::string(kSettings) + section))
            copied.push_back(name);
        const std::vector<std::string> expected =
            c.oddCopied ? std::vector<std::string>{"First", "Second", c.oddName, "Behind"}
                        : std::vector<std::string>{"First", "Second"};
        EXPECT_EQ(copied, expected);
    }
}

TEST_F(SettingsMigrationTest, AMissingSectionWritesNothing)
{
    // A single section reports its absence with 0, while the copy of all sections still returns 1.
    EXPECT_EQ(CopyPreviousSettingsSection("Fonts"), 0);
    EXPECT_EQ(CopyPreviousSettings(), 1);
    // Looks at the common parent key, so even an empty key made on the way would be noticed.
    EXPECT_FALSE(KeyExists(win::HKEY_CURRENT_USER, "Software\\VelmoraNotewerks"));
}

} // namespace
