/*
 * Loads the probe library through the Windows-style calls and checks names, exports, load counting
 * and error codes. Successful loads are paired with FreeLibrary, because a count left over would
 * keep the module present for later tests. Where an error code is checked, the last error is
 * cleared first, so the value read must come from the call under test. The final test asks the
 * same questions about the running program itself.
 */
#include "win/errors.h"
#include "win/library.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

using namespace win;

std::string FileNameOf(const std::string& path)
{
    return std::filesystem::path(path).filename().string();
}

// A null module means the program itself. The string is built from the returned length, so a
// failed call, which returns 0, gives an empty string.
std::string ModulePath(HMODULE module)
{
    char buffer[4096];
    const DWORD n = GetModuleFileName(module, buffer, sizeof buffer);
    return std::string(buffer, n);
}

// Works on its own copy of the path, so the caller's string stays as it was.
std::string WithBackslashes(std::string path)
{
    for (char& c : path)
        if (c == '/')
            c = '\\';
    return path;
}

TEST(Library, ExportsOfALibraryLoadedByAnyFormOfItsName)
{
    struct Case
    {
        const char* what;
        std::string name;
    };
    // The two paths name the file directly, while the bare names differ from it in prefix,
    // extension or letter case. All five must end at libVelmoraProbe.so.
    const Case cases[] = {
        {"bare name, as the program asks for its dictionary", "VelmoraProbe.DLL"},
        {"bare name without extension", "VelmoraProbe"},
        {"bare name in another letter case", "velmoraprobe.dll"},
        {"full path", VELMORA_PROBE_LIBRARY},
        {"full path written with backslashes", WithBackslashes(VELMORA_PROBE_LIBRARY)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        HMODULE module = LoadLibrary(c.name.c_str());
        ASSERT_NE(module, nullptr) << GetLibraryErrorText();
        EXPECT_EQ(FileNameOf(ModulePath(module)), "libVelmoraProbe.so");

        auto add = reinterpret_cast<int (*)(int, int)>(GetProcAddress(module, "ProbeAdd"));
        // For a data export the address returned is that of the variable itself, so it is read
        // through a pointer and not called.
        auto* version = reinterpret_cast<const unsigned*>(GetProcAddress(module, "ProbeVersion"));
        auto* counter = reinterpret_cast<int*>(GetProcAddress(module, "ProbeCounter"));
        ASSERT_NE(add, nullptr);
        ASSERT_NE(version, nullptr);
        ASSERT_NE(counter, nullptr);
        EXPECT_EQ(*version, 60609u);
        // The check uses the difference, because the counter need not be 0 here if the library
        // stayed in memory from an earlier round.
        const int before = *counter;
        EXPECT_EQ(add(40, 2), 42);
        // The data export is the library's own variable, which the call changed.
        EXPECT_EQ(*counter, before + 1);
        EXPECT_TRUE(FreeLibrary(module));
    }
}

TEST(Library, LoadsAreCountedAndTheHandleIsShared)
{
    HMODULE first = LoadLibrary("VelmoraProbe.DLL");
    ASSERT_NE(first, nullptr) << GetLibraryErrorText();
    // Loaded by path this time, so equal handles show that the file is what counts and not the
    // spelling of its name.
    HMODULE second = LoadLibrary(VELMORA_PROBE_LIBRARY);
    EXPECT_EQ(first, second);
    // Asking for the handle adds no load: after two loads, the two FreeLibrary calls below are
    // enough to remove the module.
    EXPECT_EQ(GetModuleHandle("VelmoraProbe.DLL"), first);

    EXPECT_TRUE(FreeLibrary(second));
    // Still loaded once: the export is still reachable.
    EXPECT_EQ(GetModuleHandle("VelmoraProbe.DLL"), first);
    EXPECT_NE(GetProcAddress(first, "ProbeAdd"), nullptr);

    EXPECT_TRUE(FreeLibrary(first));
    EXPECT_EQ(GetModuleHandle("VelmoraProbe.DLL"), nullptr);
    SetLastError(ERROR_SUCCESS);
    // The handle is stale by now, and one release too many must fail with an error instead of
    // touching the unloaded module.
    EXPECT_FALSE(FreeLibrary(first));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(Library, FailuresAreReportedThroughTheLastError)
{
    // A file that exists but is no library, to tell a bad format from a missing file. The cases
    // borrow its characters, so the string must outlive them.
    const std::string notALibrary = std::string(VELMORA_SOURCE_DIR) + "/CMakeLists.txt";
    struct Case
    {
        const char* name;
        DWORD error;
    };
    const Case cases[] = {
        {"NoSuchLibraryAnywhere.DLL", ERROR_MOD_NOT_FOUND},
        {"/no/such/folder/libNothing.so", ERROR_MOD_NOT_FOUND},
        {notALibrary.c_str(), ERROR_BAD_EXE_FORMAT},
        {"", ERROR_INVALID_PARAMETER},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SetLastError(ERROR_SUCCESS);
        EXPECT_EQ(LoadLibrary(c.name), nullptr);
        EXPECT_EQ(GetLastError(), c.error);
    }

    HMODULE module = LoadLibrary("VelmoraProbe");
    ASSERT_NE(module, nullptr);
    SetLastError(ERROR_SUCCESS);
    // The module is valid and merely lacks this export, so the error names the procedure and not
    // the module.
    EXPECT_EQ(GetProcAddress(module, "GetDictEntryByIndex"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
    FreeLibrary(module);
}

TEST(Library, TheProgramsOwnModule)
{
    HMODULE self = GetModuleHandle(nullptr);
    ASSERT_NE(self, nullptr);
    EXPECT_EQ(GetModuleHandle(nullptr), self);

    const std::string path = ModulePath(nullptr);
    EXPECT_TRUE(std::filesystem::path(path).is_absolute());
    EXPECT_EQ(FileNameOf(path), "test_platform");
    EXPECT_EQ(ModulePath(self), path);

    // A buffer too small gets the start of the path, terminated.
    char small[8];
    SetLastError(ERROR_SUCCESS);
    // On truncation the return value is the buffer size, 8, and not the length of the text: seven
    // characters of the path and the terminator are stored.
    EXPECT_EQ(GetModuleFileName(nullptr, small, sizeof small), sizeof small);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(std::string(small), path.substr(0, sizeof small - 1));
}

} // namespace
