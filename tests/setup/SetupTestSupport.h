/*
 * Gives every setup test a temporary folder that also holds its registry files, and removes it
 * afterwards. The fixture names the store in the environment before a test body runs; the registry
 * helpers then write and read through the same win calls as the code under test. File helpers work
 * on raw bytes, so line ends and zero bytes can be compared. BoxAnswers plays the user: registered
 * as the message box handler, it records each box and returns the next prepared answer.
 */
#pragma once
// A private folder with its own settings store for every setup test, and
// small helpers for the store and for files.
#include "win/msgbox.h"
#include "win/errors.h"
#include "win/registry.h"

#include <gtest/gtest.h>

#include <functional>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace setuptest
{

namespace fs = std::filesystem;

// Has no backslash at its end, unlike the two settings keys below, to which a section name is
// appended directly.
constexpr char kUninstallKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
constexpr char kPreviousSettings[] = "Software\\VelmoraNotewerks\\Velmorine\\CurrentVersion\\";
constexpr char kSettings[] = "Software\\VelmoraNotewerks\\Velmorax\\CurrentVersion\\";

// A file that is missing or cannot be opened gives an empty string, just like an empty file; where
// the difference matters, check the folder's entries too.
inline std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void WriteFile(const fs::path& path, const std::string& bytes)
{
    // The temporary stream is closed at the end of the statement, so the bytes are in the file on
    // return. An existing file is replaced, and the folder must exist, since a failure to open
    // goes unreported.
    std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string Lower(std::string text)
{
    // Changes A to Z only and does not depend on the locale; other bytes of a path stay as they
    // are.
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

inline std::vector<std::string> FolderEntries(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // Directory order is not defined, so the names are sorted to be compared with a fixed list.
    // Folders and links are listed too.
    std::sort(names.begin(), names.end());
    return names;
}

// Type and raw bytes are compared together, so the same bytes under another type count as
// different.
struct StoredValue
{
    win::DWORD type = 0;
    std::string data;
    bool operator==(const StoredValue&) const = default;
};

inline void PutValue(win::HKEY hive, const std::string& key, const std::string& name,
                     win::DWORD type, const std::string& data)
{
    win::HKEY handle = nullptr;
    // A failed assertion leaves only this helper; the calling test is marked as failed but runs
    // on.
    ASSERT_EQ(win::RegCreateKeyEx(hive, key.c_str(), 0, nullptr, 0, win::KEY_ALL_ACCESS, nullptr,
                                  &handle, nullptr),
              win::ERROR_SUCCESS);
    ASSERT_EQ(win::RegSetValueEx(handle, name.c_str(), 0, type,
                                 reinterpret_cast<const win::BYTE*>(data.data()),
                                 static_cast<win::DWORD>(data.size())),
              win::ERROR_SUCCESS);
    win::RegCloseKey(handle);
}

inline void PutString(win::HKEY hive, const std::string& key, const std::string& name,
                      const std::string& text)
{
    // Adds the terminating zero that stored registry text carries.
    PutValue(hive, key, name, win::REG_SZ, std::string(text.c_str(), text.size() + 1));
}

inline bool KeyExists(win::HKEY hive, const std::string& key)
{
    win::HKEY handle = nullptr;
    // Any failure to open the key counts as absent, not only a missing key.
    if (win::RegOpenKeyEx(hive, key.c_str(), 0, win::KEY_READ, &handle) != win::ERROR_SUCCESS)
        return false;
    win::RegCloseKey(handle);
    return true;
}

// Every value of a key in its order, by name.
inline std::vector<std::pair<std::string, StoredValue>> Values(win::HKEY hive,
                                                               const std::string& key)
{
    std::vector<std::pair<std::string, StoredValue>> values;
    win::HKEY handle = nullptr;
    // A missing key and a key without values both give an empty list; KeyExists tells them apart.
    if (win::RegOpenKeyEx(hive, key.c_str(), 0, win::KEY_READ, &handle) != win::ERROR_SUCCESS)
        return values;
    for (win::DWORD index = 0;; ++index)
    {
        char name[1024];
        win::BYTE data[4096];
        // Both sizes go in as the room available and come back as the length used, so they are set
        // again for every value. Otherwise a short value would shrink the room for the next one.
        win::DWORD nameSize = sizeof name;
        win::DWORD dataSize = sizeof data;
        win::DWORD type = 0;
        // The first failure ends the list. That is normally the end of the values, but one larger
        // than these buffers would also cut it short.
        if (win::RegEnumValue(handle, index, name, &nameSize, nullptr, &type, data, &dataSize) !=
            win::ERROR_SUCCESS)
            break;
        values.emplace_back(
            std::string(name, nameSize),
            StoredValue{type, std::string(reinterpret_cast<char*>(data), dataSize)});
    }
    win::RegCloseKey(handle);
    return values;
}

inline void PutUninstallEntry(const std::string& entry, const std::string& command)
{
    PutString(win::HKEY_LOCAL_MACHINE, std::string(kUninstallKey) + "\\" + entry, "UninstallString",
              command);
}

inline bool UninstallEntryExists(const std::string& entry)
{
    return KeyExists(win::HKEY_LOCAL_MACHINE, std::string(kUninstallKey) + "\\" + entry);
}

// A fresh folder and settings store per test. The store is named through the
// environment, so a loaded library's own copy of the layer uses it too.
class SetupTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "velmora-setup-XXXXXX").string();
        // mkdtemp replaces the six X in place and creates the folder, so the pattern must be a
        // writable string and is the folder's path afterwards.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
        fs::create_directory(root / "registry");
        setenv("VELMORA_REGISTRY_DIR", (root / "registry").c_str(), 1);
        win::SetRegistryDirectory("");
    }

    void TearDown() override
    {
        unsetenv("VELMORA_REGISTRY_DIR");
        // With an error code the removal does not throw, so a file that cannot be deleted does not
        // fail the test.
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }

    // A folder under the test's own, made with its parents.
    fs::path MakeFolder(const std::string& relative)
    {
        const fs::path folder = root / relative;
        fs::create_directories(folder);
        return folder;
    }

    fs::path root;
};

// Answers the message boxes shown, in order (0 once the answers run out),
// and keeps what each asked.
struct BoxAnswers
{
    // Used up from the front, one for each box.
    std::vector<int> answers;
    std::vector<win::MessageBoxRequest> requests;
    // Kept as strings of their own, so they can be read after the box call has returned.
    std::vector<std::string> texts;
    std::vector<std::string> captions;
    // Runs before a box is answered, as the user would close the program.
    std::function<void()> beforeAnswer;

    // Static because the handler is a plain function; the object comes back through the context
    // pointer given at registration.
    static int Answer(const win::MessageBoxRequest& request, void* context)
    {
        auto* self = static_cast<BoxAnswers*>(context);
        // Everything is recorded before the hook runs, so a hook can tell from the sizes which box
        // is open.
        self->requests.push_back(request);
        self->texts.emplace_back(request.text);
        self->captions.emplace_back(request.caption);
        if (self->beforeAnswer)
            self->beforeAnswer();
        // Running out of answers gives 0, which is no button, so a loop that waits for Retry ends
        // instead of asking for ever.
        if (self->answers.empty())
            return 0;
        const int answer = self->answers.front();
        self->answers.erase(self->answers.begin());
        return answer;
    }
};

} // namespace setuptest
