/*
 * Exercises a registry kept in files, through its Reg calls: stored values, buffer sizes, names,
 * order, deletion, access rights, damaged files and several processes on one store. The fixture
 * points the store at a fresh folder, and its helpers turn queries and enumerations into plain
 * vectors to compare. Reopen makes the next call read from disk while handles opened earlier stay
 * usable, so many tests check the same expectations in memory and again from the file. The damage
 * test rewrites the store file directly, and the process tests fork children that inherit the
 * chosen folder. The last test stands outside the fixture and checks how the folder follows from
 * the environment.
 */
#include "win/errors.h"
#include "win/files.h"
#include "win/registry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace win;
namespace fs = std::filesystem;

using Bytes = std::vector<BYTE>;

constexpr const char* kRoot = "SOFTWARE\\VelmoraNotewerks\\Velmorax\\CurrentVersion";

// With terminated false the closing zero is left off, which lets tests store text the way a
// careless caller would and see what reading makes of it.
Bytes TextBytes(const std::string& text, bool terminated = true)
{
    Bytes bytes(text.begin(), text.end());
    if (terminated)
        bytes.push_back(0);
    return bytes;
}

// Lowest byte first, as a DWORD lies in memory on a little-endian machine: 0x12345678 becomes 78
// 56 34 12.
Bytes DwordBytes(DWORD v)
{
    return {static_cast<BYTE>(v), static_cast<BYTE>(v >> 8), static_cast<BYTE>(v >> 16),
            static_cast<BYTE>(v >> 24)};
}

// Each test gets a store of its own in a fresh folder.
class Registry : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "velmora-reg-XXXXXX").string();
        // mkdtemp replaces the X characters in place, so it needs a writable string, and the
        // folder name can be copied only afterwards.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
        SetRegistryDirectory(folder_);
    }
    void TearDown() override
    {
        // The store is pointed away before its folder is removed, so it is not left set to a
        // folder that no longer exists.
        SetRegistryDirectory("");
        fs::remove_all(folder_);
    }

    // Forgets everything held in memory so the next call reads the files.
    void Reopen()
    {
        // The detour through another path makes the second call a real change of folder. Handles
        // opened before it go on working, and tests rely on that.
        SetRegistryDirectory(folder_ + "/elsewhere");
        SetRegistryDirectory(folder_);
    }

    std::string StoreFile() const { return folder_ + "/HKEY_CURRENT_USER.reg"; }

    // Reports a failure with EXPECT because googletest's fatal assertions need a function
    // returning void. The key then stays null unless the call set it, so callers that depend on it
    // assert that it is not null.
    HKEY Create(const char* path, DWORD* disposition = nullptr)
    {
        HKEY key = nullptr;
        EXPECT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, path, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                 KEY_ALL_ACCESS, nullptr, &key, disposition),
                  ERROR_SUCCESS);
        return key;
    }

    // Reads a value in two calls: the first passes no buffer and learns the size, the second
    // fetches the data. An error from the first call is returned at once and leaves out untouched.
    static LONG Query(HKEY key, const char* name, DWORD* type, Bytes* out)
    {
        DWORD size = 0;
        LONG rc = RegQueryValueEx(key, name, nullptr, type, nullptr, &size);
        if (rc != ERROR_SUCCESS)
            return rc;
        // The filler 0xCC makes a byte that the call failed to write show up as a difference. For
        // empty data the pointer may be null, which turns the second call into another size query;
        // the result is an empty vector either way.
        out->assign(size, 0xCC);
        rc = RegQueryValueEx(key, name, nullptr, type, out->data(), &size);
        out->resize(size);
        return rc;
    }

    // Collects value names by rising index until ERROR_NO_MORE_ITEMS. Another error is reported
    // and also ends the loop, which has no other bound.
    static std::vector<std::string> ValueNames(HKEY key)
    {
        std::vector<std::string> names;
        for (DWORD i = 0;; ++i)
        {
            char name[256];
            // Set anew for each index because the call overwrites it: capacity going in, length
            // without the closing zero coming out.
            DWORD size = sizeof name;
            const LONG rc = RegEnumValue(key, i, name, &size, nullptr, nullptr, nullptr, nullptr);
            if (rc == ERROR_NO_MORE_ITEMS)
                break;
            EXPECT_EQ(rc, ERROR_SUCCESS);
            if (rc != ERROR_SUCCESS)
                break;
            names.emplace_back(name, size);
        }
        return names;
    }

    // Stops at the first result that is not success, so an error looks like the end of the list
    // and shows up as missing names in the comparison.
    static std::vector<std::string> SubKeyNames(HKEY key)
    {
        std::vector<std::string> names;
        char name[256];
        for (DWORD i = 0; RegEnumKey(key, i, name, sizeof name) == ERROR_SUCCESS; ++i)
            names.emplace_back(name);
        return names;
    }

    std::string folder_;
};

// Zero is left out because it would end the text early. The counter is an int, since an unsigned
// char could never reach 256 and the loop would not end.
std::string AllBytes()
{
    std::string text;
    for (int c = 1; c < 256; ++c)
        text += static_cast<char>(c);
    return text;
}

TEST_F(Registry, ValuesOfEveryTypeSurviveAReopen)
{
    struct Case
    {
        const char* name;
        DWORD type;
        Bytes stored;
        Bytes readBack;
    };
    Bytes everyByte(256);
    for (int i = 0; i < 256; ++i)
        everyByte[i] = static_cast<BYTE>(i);
    // Quotes, backslashes, line breaks, a tab and bytes above 0x7F are what a text file format has
    // to escape. Each hex escape is followed by a character that is not a hex digit; a letter from
    // a to f there would be taken into the escape.
    const std::string awkward = "say \"hi\"\\ to C:\\Scores\r\nline two\ttab \xE9t\xE9 \xA0";
    // Stored and read bytes differ in two cases: "Unterminated" comes back as 4 bytes instead of
    // 3, and "NothingAtAll" as a single zero. Text that already ends in zero, and the other types,
    // come back unchanged, even a REG_DWORD of 2 bytes. Names must stay distinct, because all
    // cases share one key.
    const std::vector<Case> cases = {
        {"Dword", REG_DWORD, DwordBytes(0xFFFFFFFD), DwordBytes(0xFFFFFFFD)},
        {"DwordZero", REG_DWORD, DwordBytes(0), DwordBytes(0)},
        {"Text", REG_SZ, TextBytes("Times New Roman"), TextBytes("Times New Roman")},
        {"EmptyText", REG_SZ, TextBytes(""), TextBytes("")},
        {"AwkwardText", REG_SZ, TextBytes(awkward), TextBytes(awkward)},
        {"EveryTextByte", REG_SZ, TextBytes(AllBytes()), TextBytes(AllBytes())},
        {"Unterminated", REG_SZ, TextBytes("abc", false), TextBytes("abc")},
        {"NothingAtAll", REG_SZ, Bytes{}, TextBytes("")},
        {"InnerZero", REG_SZ, Bytes{'a', 0, 'b', 0}, Bytes{'a', 0, 'b', 0}},
        {"Binary", REG_BINARY, everyByte, everyByte},
        {"EmptyBinary", REG_BINARY, Bytes{}, Bytes{}},
        {"ShortDword", REG_DWORD, Bytes{7, 1}, Bytes{7, 1}},
        {"OtherType", 7, TextBytes("a"), TextBytes("a")},
        {"", REG_SZ, TextBytes("the default value"), TextBytes("the default value")},
        {"name with \"quotes\" = and \\ \n", REG_DWORD, DwordBytes(5), DwordBytes(5)},
    };
    HKEY key = Create("SOFTWARE\\VelmoraNotewerks\\Velmorax\\CurrentVersion\\Options");
    ASSERT_NE(key, nullptr);
    // The whole table is written before reading starts, so a value that disturbs its neighbours is
    // caught as well.
    for (const Case& c : cases)
        ASSERT_EQ(RegSetValueEx(key, c.name, 0, c.type, c.stored.data(),
                                static_cast<DWORD>(c.stored.size())),
                  ERROR_SUCCESS);
    ASSERT_EQ(RegCloseKey(key), ERROR_SUCCESS);

    // Both passes expect the same bytes, so the zero added to unterminated text must appear
    // straight after writing and not just after a trip through the file.
    for (bool reopened : {false, true})
    {
        if (reopened)
            Reopen();
        HKEY read = nullptr;
        ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER,
                               "SOFTWARE\\VelmoraNotewerks\\Velmorax\\CurrentVersion\\Options", 0,
                               KEY_READ, &read),
                  ERROR_SUCCESS);
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::string(c.name) + (reopened ? " after reopening" : ""));
            DWORD type = 0;
            Bytes data;
            ASSERT_EQ(Query(read, c.name, &type, &data), ERROR_SUCCESS);
            EXPECT_EQ(type, c.type);
            EXPECT_EQ(data, c.readBack);
        }
        RegCloseKey(read);
    }
}

TEST_F(Registry, BufferSizesFollowTheQueryRules)
{
    HKEY key = Create(kRoot);
    ASSERT_NE(key, nullptr);
    const Bytes text = TextBytes("Velmora");
    const Bytes raw = TextBytes("abc", false);
    // 8 is the seven letters of "Velmora" and the closing zero; "Raw" below is stored as 3 bytes
    // without one.
    ASSERT_EQ(RegSetValueEx(key, "Name", 0, REG_SZ, text.data(), 8), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueEx(key, "Raw", 0, REG_SZ, raw.data(), 3), ERROR_SUCCESS);
    const DWORD number = 0x12345678;
    ASSERT_EQ(RegSetValueEx(key, "Number", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), 4),
              ERROR_SUCCESS);

    struct Case
    {
        const char* name;
        DWORD bufferSize;
        LONG result;
        DWORD sizeOut;
        DWORD typeOut;
    };
    // A buffer that is too small still gets the type and the needed size: "Name" in 7 bytes
    // reports 8. A roomy buffer has its size lowered to what was written, so 100 becomes 8.
    const Case cases[] = {
        {"Name", 4, ERROR_MORE_DATA, 8, REG_SZ},
        {"Name", 7, ERROR_MORE_DATA, 8, REG_SZ},
        {"Name", 8, ERROR_SUCCESS, 8, REG_SZ},
        {"Name", 100, ERROR_SUCCESS, 8, REG_SZ},
        // Stored without its zero: the zero added on reading needs room too.
        {"Raw", 3, ERROR_MORE_DATA, 4, REG_SZ},
        {"Raw", 4, ERROR_SUCCESS, 4, REG_SZ},
        {"Number", 3, ERROR_MORE_DATA, 4, REG_DWORD},
        {"Number", 4, ERROR_SUCCESS, 4, REG_DWORD},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.name) + " in " + std::to_string(c.bufferSize) + " bytes");
        Bytes buffer(c.bufferSize, 0xCC);
        DWORD size = c.bufferSize;
        DWORD type = 0;
        EXPECT_EQ(RegQueryValueEx(key, c.name, nullptr, &type, buffer.data(), &size), c.result);
        EXPECT_EQ(size, c.sizeOut);
        EXPECT_EQ(type, c.typeOut);
        if (c.result == ERROR_SUCCESS)
        {
            // Looks at the last byte that counts, at size - 1, not at the end of the buffer. Text
            // must end in zero there; 0x12345678 stored lowest byte first ends in 0x12.
            EXPECT_EQ(buffer[size - 1], c.typeOut == REG_SZ ? 0 : 0x12);
        }
    }

    DWORD size = 0;
    // Without a data buffer the call succeeds and reports the size. A data buffer without a size
    // is refused below, since the call could not know how much room there is.
    EXPECT_EQ(RegQueryValueEx(key, "Name", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 8u);
    BYTE byte = 0;
    EXPECT_EQ(RegQueryValueEx(key, "Name", nullptr, nullptr, &byte, nullptr),
              ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegQueryValueEx(key, "Missing", nullptr, nullptr, nullptr, &size),
              ERROR_FILE_NOT_FOUND);

    // Enumeration reports a name or data that does not fit.
    char name[3];
    // Index 0 is "Name", the value set first. It needs 5 bytes with its closing zero, so 3 are too
    // few.
    DWORD nameSize = sizeof name;
    EXPECT_EQ(RegEnumValue(key, 0, name, &nameSize, nullptr, nullptr, nullptr, nullptr),
              ERROR_MORE_DATA);
    char wide[16];
    nameSize = sizeof wide;
    // Here the name fits in 16 bytes but its 8 bytes of data do not fit in 2. The needed data size
    // is still reported.
    size = 2;
    BYTE small[2];
    EXPECT_EQ(RegEnumValue(key, 0, wide, &nameSize, nullptr, nullptr, small, &size),
              ERROR_MORE_DATA);
    EXPECT_EQ(size, 8u);
    RegCloseKey(key);
}

TEST_F(Registry, NamesIgnoreCaseAndKeepTheirFirstSpelling)
{
    DWORD disposition = 0;
    HKEY first = Create("Software\\VelmoraNotewerks\\ToolbarSettings", &disposition);
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
    // The path differs from the first one in case alone, so it must open the same key and not
    // create a second one.
    HKEY second = Create("SOFTWARE\\velmoranotewerks\\ToolBarSettings", &disposition);
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));

    const DWORD one = 1;
    const DWORD two = 2;
    ASSERT_EQ(RegSetValueEx(first, "PickList", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueEx(second, "PICKLIST", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&two), 4),
              ERROR_SUCCESS);
    Reopen();
    DWORD type = 0;
    Bytes data;
    EXPECT_EQ(Query(first, "picklist", &type, &data), ERROR_SUCCESS);
    EXPECT_EQ(data, DwordBytes(2));
    // The second write replaced the number through the other handle, yet the name keeps the
    // spelling of the first write, also after the store has been read back from its file.
    EXPECT_EQ(ValueNames(second), std::vector<std::string>{"PickList"});

    HKEY software = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "software", 0, KEY_READ, &software), ERROR_SUCCESS);
    EXPECT_EQ(SubKeyNames(software), std::vector<std::string>{"VelmoraNotewerks"});
    HKEY vendor = nullptr;
    ASSERT_EQ(RegOpenKeyEx(software, "VELMORANOTEWERKS", 0, KEY_READ, &vendor), ERROR_SUCCESS);
    EXPECT_EQ(SubKeyNames(vendor), std::vector<std::string>{"ToolbarSettings"});
    for (HKEY k : {first, second, software, vendor})
        EXPECT_EQ(RegCloseKey(k), ERROR_SUCCESS);
}

TEST_F(Registry, EnumerationFollowsInsertionOrder)
{
    HKEY key = Create(kRoot);
    ASSERT_NE(key, nullptr);
    // Neither this list nor the list of keys below is in alphabetical order, so a store that
    // sorted its names would fail.
    const std::vector<std::string> values = {"Zeta", "alpha", "Mid", "beta", "PreviousFile1"};
    for (const std::string& name : values)
    {
        const Bytes data = TextBytes(name);
        ASSERT_EQ(RegSetValueEx(key, name.c_str(), 0, REG_SZ, data.data(),
                                static_cast<DWORD>(data.size())),
                  ERROR_SUCCESS);
    }
    const std::vector<std::string> keys = {"Options", "Fonts", "ToolbarSettings", "PickList", "A"};
    for (const std::string& name : keys)
    {
        HKEY sub = nullptr;
        ASSERT_EQ(RegCreateKey(key, name.c_str(), &sub), ERROR_SUCCESS);
        RegCloseKey(sub);
    }
    // Replacing a value keeps its place; a value removed and added again goes last.
    const Bytes changed = TextBytes("changed");
    ASSERT_EQ(RegSetValueEx(key, "alpha", 0, REG_SZ, changed.data(), 8), ERROR_SUCCESS);
    ASSERT_EQ(RegDeleteValue(key, "Mid"), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueEx(key, "Mid", 0, REG_SZ, changed.data(), 8), ERROR_SUCCESS);
    const std::vector<std::string> expected = {"Zeta", "alpha", "beta", "PreviousFile1", "Mid"};

    for (bool reopened : {false, true})
    {
        SCOPED_TRACE(reopened ? "after reopening" : "in memory");
        if (reopened)
            Reopen();
        EXPECT_EQ(ValueNames(key), expected);
        EXPECT_EQ(SubKeyNames(key), keys);
        DWORD subKeys = 0;
        DWORD valueCount = 0;
        DWORD longestName = 0;
        DWORD longestData = 0;
        ASSERT_EQ(RegQueryInfoKey(key, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr,
                                  &valueCount, &longestName, &longestData, nullptr, nullptr),
                  ERROR_SUCCESS);
        EXPECT_EQ(subKeys, keys.size());
        EXPECT_EQ(valueCount, expected.size());
        // The longest name is "PreviousFile1" with 13 characters, counted without a closing zero.
        // Its data is the same text with the zero, which makes 14 bytes.
        EXPECT_EQ(longestName, 13u);
        EXPECT_EQ(longestData, 14u);
    }
    RegCloseKey(key);
}

TEST_F(Registry, DeletingValuesAndKeys)
{
    HKEY key = Create("Software\\Vendor\\Program");
    ASSERT_NE(key, nullptr);
    HKEY leaf = Create("Software\\Vendor\\Program\\Leaf");
    ASSERT_NE(leaf, nullptr);
    const DWORD v = 9;
    for (const char* name : {"Keep", "Drop"})
        ASSERT_EQ(RegSetValueEx(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4),
                  ERROR_SUCCESS);

    // Deletion ignores case too, so "DROP" removes "Drop" and the second attempt finds nothing.
    EXPECT_EQ(RegDeleteValue(key, "DROP"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValue(key, "Drop"), ERROR_FILE_NOT_FOUND);

    HKEY vendor = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Vendor", 0, KEY_ALL_ACCESS, &vendor),
              ERROR_SUCCESS);
    // A key with subkeys stays; its leaf may go.
    EXPECT_EQ(RegDeleteKey(vendor, "Program"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteKey(key, "leaf"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKey(key, "Leaf"), ERROR_FILE_NOT_FOUND);
    DWORD type = 0;
    Bytes data;
    // The handle outlives its key: a query reports that the key was deleted, and the handle must
    // still be closed at the end.
    EXPECT_EQ(Query(leaf, "x", &type, &data), ERROR_KEY_DELETED);

    Reopen();
    EXPECT_EQ(ValueNames(key), std::vector<std::string>{"Keep"});
    EXPECT_TRUE(SubKeyNames(key).empty());
    // With the leaf gone Program can be deleted, although it still holds the value "Keep" and has
    // an open handle. Values do not block a deletion; subkeys do.
    EXPECT_EQ(RegDeleteKey(vendor, "Program"), ERROR_SUCCESS);
    HKEY gone = nullptr;
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Vendor\\Program", 0, KEY_READ, &gone),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(gone, nullptr);
    EXPECT_EQ(RegDeleteKey(HKEY_CURRENT_USER, ""), ERROR_ACCESS_DENIED);
    for (HKEY k : {key, leaf, vendor})
        EXPECT_EQ(RegCloseKey(k), ERROR_SUCCESS);
}

TEST_F(Registry, HandlesPathsAndAccessRights)
{
    // A single trailing backslash is accepted, and the missing keys along the path are created
    // with the last one.
    HKEY key = Create("A\\B\\C\\");
    ASSERT_NE(key, nullptr);
    HKEY middle = nullptr;
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "a\\b", 0, KEY_READ, &middle), ERROR_SUCCESS);
    EXPECT_EQ(SubKeyNames(middle), std::vector<std::string>{"C"});

    const std::string tooLong(300, 'k');
    // An empty part in the middle, an empty part at the start, and a name of 300 characters,
    // beyond the 255 that Windows allows for a key name. The result handle must stay null in each
    // case.
    for (const char* bad : {"A\\\\B", "\\A", tooLong.c_str()})
    {
        SCOPED_TRACE(bad);
        HKEY result = nullptr;
        EXPECT_NE(RegCreateKeyEx(HKEY_CURRENT_USER, bad, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                 &result, nullptr),
                  ERROR_SUCCESS);
        EXPECT_EQ(result, nullptr);
    }

    const DWORD v = 1;
    // Rights belong to the handle and not to the key. This one was opened with KEY_READ and may
    // not write, while the KEY_WRITE handle below may write but not query.
    EXPECT_EQ(RegSetValueEx(middle, "x", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4),
              ERROR_ACCESS_DENIED);
    HKEY writeOnly = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "A", 0, KEY_WRITE, &writeOnly), ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueEx(writeOnly, "x", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4),
              ERROR_SUCCESS);
    DWORD size = 4;
    EXPECT_EQ(RegQueryValueEx(writeOnly, "x", nullptr, nullptr, nullptr, &size),
              ERROR_ACCESS_DENIED);

    // The hives are separate stores.
    HKEY other = nullptr;
    EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "A", 0, KEY_READ, &other), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegOpenKeyEx(HKEY_CLASSES_ROOT, "A", 0, KEY_READ, &other), ERROR_FILE_NOT_FOUND);

    for (HKEY k : {key, middle, writeOnly})
        EXPECT_EQ(RegCloseKey(k), ERROR_SUCCESS);
    // A closed handle is refused both for a second close and for a query. The predefined root is
    // different: closing it succeeds.
    EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegQueryValueEx(key, "x", nullptr, nullptr, nullptr, &size), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegCloseKey(HKEY_CURRENT_USER), ERROR_SUCCESS);
}

TEST_F(Registry, DamagedStoreFilesReadAsFarAsTheyParse)
{
    HKEY key = Create(kRoot);
    ASSERT_NE(key, nullptr);
    const std::vector<std::pair<std::string, Bytes>> values = {
        {"First", TextBytes("one \"quoted\" \\ line\nand another")},
        {"Second", DwordBytes(0xDEADBEEF)},
        {"Third", Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {"Fourth", TextBytes("\xff\xfe high bytes")},
    };
    // "Second" is stored as a number and the others as binary, so the file holds both forms when
    // it is cut.
    for (const auto& [name, data] : values)
        ASSERT_EQ(RegSetValueEx(key, name.c_str(), 0, name == "Second" ? REG_DWORD : REG_BINARY,
                                data.data(), static_cast<DWORD>(data.size())),
                  ERROR_SUCCESS);
    RegCloseKey(key);
    std::stringstream whole;
    whole << std::ifstream(StoreFile(), std::ios::binary).rdbuf();
    const std::string text = whole.str();
    ASSERT_FALSE(text.empty());

    // Cut short anywhere: only whole values come back, never altered ones,
    // and more text never gives fewer values.
    std::size_t lastFound = 0;
    // The range runs from an empty file to the whole text. The last round cuts nothing, which is
    // why all four values can be demanded after the loop.
    for (std::size_t cut = 0; cut <= text.size(); ++cut)
    {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        // Rewritten behind the store's back: it notices the file changed.
        std::ofstream(StoreFile(), std::ios::binary | std::ios::trunc) << text.substr(0, cut);
        HKEY read = nullptr;
        std::size_t found = 0;
        // A cut before the end of the key's line may leave no key at all. That counts as zero
        // values found and is not a failure.
        if (RegOpenKeyEx(HKEY_CURRENT_USER, kRoot, 0, KEY_READ, &read) == ERROR_SUCCESS)
        {
            for (const auto& [name, data] : values)
            {
                DWORD type = 0;
                Bytes got;
                // A missing value is allowed at a cut, but one that is found must match in full.
                if (Query(read, name.c_str(), &type, &got) == ERROR_SUCCESS)
                {
                    EXPECT_EQ(got, data) << name;
                    ++found;
                }
            }
            RegCloseKey(read);
        }
        EXPECT_GE(found, lastFound);
        lastFound = found;
    }
    EXPECT_EQ(lastFound, values.size());

    struct Case
    {
        const char* defect;
        std::string content;
        std::vector<std::string> readable;
    };
    // A well-formed start that puts the lines after it under the key the loop opens.
    const std::string header = std::string("REGEDIT4\n\n[HKEY_CURRENT_USER\\") + kRoot + "]\n";
    // Where a "Good" line follows a "Bad" one it must still be read, so a defect costs its own
    // line and not the rest of the file. The good lines also mark what is accepted: one digit for
    // a dword where nine are refused, an empty hex list, and \x41 where \q is refused. The junk
    // case passes its length of 10 because it starts with a zero byte.
    const std::vector<Case> cases = {
        {"binary junk", std::string("\x00\x01\xff[\n]\n\"=\n", 10), {}},
        {"no header", std::string("[HKEY_CURRENT_USER\\") + kRoot + "]\n\"Good\"=dword:00000001\n",
         {"Good"}},
        {"bad number", header + "\"Bad\"=dword:zz\n\"Good\"=dword:00000001\n", {"Good"}},
        {"number too long", header + "\"Bad\"=dword:123456789\n\"Good\"=dword:1\n", {"Good"}},
        {"odd hex digit", header + "\"Bad\"=hex:0,11\n\"Good\"=hex:\n", {"Good"}},
        {"unterminated text", header + "\"Bad\"=\"abc\n\"Good\"=\"x\"\n", {"Good"}},
        {"bad escape", header + "\"Bad\"=\"a\\qb\"\n\"Good\"=\"\\x41\"\n", {"Good"}},
        {"text then junk", header + "\"Bad\"=\"a\" junk\n\"Good\"=\"\"\n", {"Good"}},
        {"unknown form", header + "\"Bad\"=qword:1\n\"Good\"=hex(7):61,00\n", {"Good"}},
        {"value before any key", "REGEDIT4\n\"Bad\"=dword:1\n", {}},
        {"key of another hive", "REGEDIT4\n[HKEY_LOCAL_MACHINE\\Other]\n\"Bad\"=dword:1\n", {}},
        {"broken key escape", std::string("REGEDIT4\n[HKEY_CURRENT_USER\\%zz]\n\"Bad\"=dword:1\n"),
         {}},
        {"empty key name", std::string("REGEDIT4\n[HKEY_CURRENT_USER\\\\x]\n\"Bad\"=dword:1\n"), {}},
        {"endless line", header + std::string(1 << 20, '"'), {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.defect);
        std::ofstream(StoreFile(), std::ios::binary | std::ios::trunc) << c.content;
        Reopen();
        HKEY read = nullptr;
        std::vector<std::string> names;
        if (RegOpenKeyEx(HKEY_CURRENT_USER, kRoot, 0, KEY_READ, &read) == ERROR_SUCCESS)
        {
            names = ValueNames(read);
            RegCloseKey(read);
        }
        // A key that could not be opened gives an empty list, the same as a key without readable
        // values.
        EXPECT_EQ(names, c.readable);
    }

    // Writing to a damaged store works and keeps the damaged file aside.
    std::ofstream(StoreFile(), std::ios::binary | std::ios::trunc) << cases[2].content;
    // The content just written is the "bad number" case, picked by its index 2, so a case inserted
    // ahead of it changes what is tested from here on.
    Reopen();
    HKEY write = Create(kRoot);
    ASSERT_NE(write, nullptr);
    const DWORD v = 3;
    EXPECT_EQ(RegSetValueEx(write, "New", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4),
              ERROR_SUCCESS);
    Reopen();
    // The rewritten store keeps what could be read and adds the new value after it. "Bad" is gone
    // from here and survives in the .bad file, which must equal the damaged content byte for byte.
    EXPECT_EQ(ValueNames(write), (std::vector<std::string>{"Good", "New"}));
    RegCloseKey(write);
    std::stringstream kept;
    kept << std::ifstream(StoreFile() + ".bad", std::ios::binary).rdbuf();
    EXPECT_EQ(kept.str(), cases[2].content);
}

TEST_F(Registry, ProcessesWritingInTurnLoseNothing)
{
    constexpr int kWriters = 3;
    constexpr int kValuesEach = 40;
    {
        // Created before the forks because the reader treats a missing key as a failure from its
        // first look.
        HKEY key = Create(kRoot);
        ASSERT_NE(key, nullptr);
        RegCloseKey(key);
    }
    // Nothing is ever written to this pipe. Its closing is the signal: once no process holds the
    // write end, the reader sees end of file and stops.
    int done[2];
    ASSERT_EQ(pipe(done), 0);

    // A reader watches the store while the writers work: the key never
    // disappears and its values only ever grow in number.
    const pid_t reader = fork();
    ASSERT_GE(reader, 0);
    if (reader == 0)
    {
        // The reader must drop its own copy of the write end, or end of file would never come.
        close(done[1]);
        // With O_NONBLOCK, read gives -1 while a write end is open and 0 after the last one
        // closes, so the loop below checks the store again and again until then.
        fcntl(done[0], F_SETFL, O_NONBLOCK);
        DWORD last = 0;
        char byte;
        while (read(done[0], &byte, 1) < 0)
        {
            HKEY key = nullptr;
            // The exit codes tell the failures apart: 2 for a missing key, 3 for a failed count, 4
            // for a count that went down. _exit leaves the child without running the parent's exit
            // handlers or flushing its copied output buffers.
            if (RegOpenKeyEx(HKEY_CURRENT_USER, kRoot, 0, KEY_READ, &key) != ERROR_SUCCESS)
                _exit(2);
            DWORD count = 0;
            if (RegQueryInfoKey(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count,
                                nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
                _exit(3);
            RegCloseKey(key);
            if (count < last)
                _exit(4);
            last = count;
        }
        _exit(0);
    }
    close(done[0]);

    std::vector<pid_t> writers;
    for (int w = 0; w < kWriters; ++w)
    {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0)
        {
            close(done[1]);
            for (int i = 0; i < kValuesEach; ++i)
            {
                // The key is opened again for each value, so the writers mix their opens, writes
                // and closes instead of holding one handle throughout.
                HKEY key = nullptr;
                if (RegCreateKey(HKEY_CURRENT_USER, kRoot, &key) != ERROR_SUCCESS)
                    _exit(2);
                const std::string name = "Writer" + std::to_string(w) + "Value" + std::to_string(i);
                // The number names its writer and index: value 39 of writer 2 is 2039. No two
                // writers share one as long as kValuesEach stays below 1000.
                const DWORD value = static_cast<DWORD>(w * 1000 + i);
                if (RegSetValueEx(key, name.c_str(), 0, REG_DWORD,
                                  reinterpret_cast<const BYTE*>(&value), 4) != ERROR_SUCCESS)
                    _exit(3);
                RegCloseKey(key);
            }
            _exit(0);
        }
        writers.push_back(pid);
    }
    // The order matters: first the writers finish, then the parent closes the last write end, then
    // it waits for the reader. Waiting for the reader before that close would block for ever.
    for (pid_t pid : writers)
    {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    close(done[1]);
    int status = 0;
    ASSERT_EQ(waitpid(reader, &status, 0), reader);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "reader status " << status;

    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, kRoot, 0, KEY_READ, &key), ERROR_SUCCESS);
    // All 120 values must be there with their own numbers. A writer that saved an outdated copy of
    // the store would have wiped out values another one had just added.
    for (int w = 0; w < kWriters; ++w)
    {
        for (int i = 0; i < kValuesEach; ++i)
        {
            const std::string name = "Writer" + std::to_string(w) + "Value" + std::to_string(i);
            SCOPED_TRACE(name);
            DWORD type = 0;
            Bytes data;
            ASSERT_EQ(Query(key, name.c_str(), &type, &data), ERROR_SUCCESS);
            EXPECT_EQ(data, DwordBytes(static_cast<DWORD>(w * 1000 + i)));
        }
    }
    RegCloseKey(key);
}

// A read batch looks at the disk once: another process's write shows only
// once the batch ends, while the batch's own writes show at once.
TEST_F(Registry, AReadBatchReadsTheStoreOnceAndSeesItsOwnWrites)
{
    HKEY key = Create(kRoot);
    ASSERT_NE(key, nullptr);
    // Returns the result code instead of checking it, so the child process can use it too and turn
    // a failure into its exit status.
    const auto set = [](HKEY k, const char* name, DWORD value)
    { return RegSetValueEx(k, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4); };
    const auto get = [&](const char* name)
    {
        DWORD type = 0;
        Bytes data;
        EXPECT_EQ(Query(key, name, &type, &data), ERROR_SUCCESS) << name;
        return data;
    };
    ASSERT_EQ(set(key, "Tempo", 1), ERROR_SUCCESS);
    {
        // The batch lasts until the end of this block, when its destructor runs; the checks after
        // the block depend on that.
        const RegistryReadBatch batch;
        // This first read brings the store into the batch, before the child changes the file.
        EXPECT_EQ(get("Tempo"), DwordBytes(1));
        const pid_t other = fork();
        ASSERT_GE(other, 0);
        if (other == 0)
        {
            HKEY k = nullptr;
            if (RegOpenKeyEx(HKEY_CURRENT_USER, kRoot, 0, KEY_ALL_ACCESS, &k) != ERROR_SUCCESS)
                _exit(2);
            // The child writes 2 and leaves with _exit, so it does not run on into the rest of the
            // test.
            _exit(set(k, "Tempo", 2) == ERROR_SUCCESS ? 0 : 3);
        }
        int status = 0;
        ASSERT_EQ(waitpid(other, &status, 0), other);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_EQ(get("Tempo"), DwordBytes(1)) << "the batch read the disk again";
        {
            // Neither the start nor the end of an inner batch may cause a new look at the disk
            // while the outer one is open.
            const RegistryReadBatch inner;
            EXPECT_EQ(get("Tempo"), DwordBytes(1)) << "a nested batch began a new one";
        }
        // Written while the batch still shows the old "Tempo". The write must not carry that old 1
        // back to the file, which the checks after the block would reveal.
        ASSERT_EQ(set(key, "Swing", 5), ERROR_SUCCESS);
        EXPECT_EQ(get("Swing"), DwordBytes(5));
    }
    // The child's 2 shows up as soon as the batch is over, next to the value written inside it.
    EXPECT_EQ(get("Tempo"), DwordBytes(2));
    EXPECT_EQ(get("Swing"), DwordBytes(5));
    RegCloseKey(key);
}

TEST(RegistryFolder, ChosenFromTheEnvironment)
{
    // Keeps whether the variable was set apart from its text, because an empty variable and a
    // missing one have to be restored differently.
    struct Saved
    {
        const char* name;
        std::string value;
        bool set;
    };
    std::vector<Saved> saved;
    for (const char* name : {"VELMORA_REGISTRY_DIR", "VELMORA_TEST", "XDG_CONFIG_HOME", "HOME"})
    {
        const char* v = std::getenv(name);
        // The text is copied, since the pointer from getenv may not survive the setenv calls
        // below.
        saved.push_back({name, v ? v : "", v != nullptr});
    }
    struct Case
    {
        const char* registryDir;
        const char* test;
        const char* configHome;
        const char* home;
        const char* override;
        const char* expected;
    };
    // Under the test runner a store nobody chose is a temporary one.
    const char* kTemporary = "a temporary folder";
    // The cases give the order of precedence: a folder set by the program, then
    // VELMORA_REGISTRY_DIR, then a temporary folder when VELMORA_TEST is set, then
    // XDG_CONFIG_HOME, then .config under HOME. A relative XDG_CONFIG_HOME is passed over, so
    // "relative" ends up at /h/.config/velmora.
    const Case cases[] = {
        {"/r/store", nullptr, "/c", "/h", "", "/r/store"},
        {"/r/store", "1", "/c", "/h", "", "/r/store"},
        {nullptr, "1", "/c", "/h", "", kTemporary},
        {nullptr, nullptr, "/c", "/h", "", "/c/velmora"},
        {nullptr, nullptr, nullptr, "/h", "", "/h/.config/velmora"},
        {nullptr, nullptr, "relative", "/h", "", "/h/.config/velmora"},
        {"/r/store", "1", "/c", "/h", "/chosen", "/chosen"},
    };
    char temp[MAX_PATH];
    ASSERT_GT(GetTempPath(sizeof temp, temp), 0u);
    std::string temporary;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.expected);
        const auto put = [](const char* name, const char* value) {
            if (value)
                setenv(name, value, 1);
            else
                unsetenv(name);
        };
        put("VELMORA_REGISTRY_DIR", c.registryDir);
        put("VELMORA_TEST", c.test);
        put("XDG_CONFIG_HOME", c.configHome);
        put("HOME", c.home);
        SetRegistryDirectory(c.override);
        const std::string folder = GetRegistryDirectory();
        // Compares pointers, not text. This works because the table holds the very pointer
        // kTemporary; a literal with the same words might not match.
        if (c.expected != kTemporary)
        {
            EXPECT_EQ(folder, c.expected);
            continue;
        }
        // The exact name cannot be foreseen, so the test asks that the folder lies under the
        // system's temporary path and already exists.
        EXPECT_TRUE(folder.starts_with(temp)) << folder;
        EXPECT_TRUE(fs::is_directory(folder)) << folder;
        // The same one for the whole process.
        if (temporary.empty())
            temporary = folder;
        EXPECT_EQ(folder, temporary);
        EXPECT_EQ(GetRegistryDirectory(), folder);
    }
    SetRegistryDirectory("");
    // The environment belongs to the whole process, so it is put back for the tests that run after
    // this one.
    for (const Saved& s : saved)
    {
        if (s.set)
            setenv(s.name, s.value.c_str(), 1);
        else
            unsetenv(s.name);
    }
}

} // namespace
