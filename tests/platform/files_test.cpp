/*
 * Tests the Windows-style file functions on a POSIX system: path text, lookup without regard to
 * letter case, attributes, moving and deleting, file times, temporary files and named locks. The
 * path tests work on strings alone, while the fixture makes real files in a folder of its own and
 * removes it afterwards. The lock tests use a named semaphore as a lock, first within one process
 * and then against a forked child that is killed while it holds the name. Error codes are read
 * through GetLastError right after the call they belong to, before another call can change them.
 */
#include "win/errors.h"
#include "win/files.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace win;
namespace fs = std::filesystem;

TEST(Paths, SeparatorsExtensionsAndParts)
{
    struct Case
    {
        const char* path;
        const char* native;
        const char* folder;
        const char* fileName;
        const char* extension;
        const char* withoutExtension;
    };
    // Only the native form changes separators; the other parts keep those of the input. The
    // extension starts at the last dot of the file name alone, so archive.tar.gz gives .gz, while
    // the dot in a\b.c\file belongs to the folder and a leading dot, as in .hidden, starts no
    // extension.
    const Case cases[] = {
        {"C:\\Scores\\Song.VL", "C:/Scores/Song.VL", "C:\\Scores", "Song.VL", ".VL", "C:\\Scores\\Song"},
        {"/home/u/mixed\\sep/name.Mid", "/home/u/mixed/sep/name.Mid", "/home/u/mixed\\sep",
         "name.Mid", ".Mid", "/home/u/mixed\\sep/name"},
        {"dir.v2/readme", "dir.v2/readme", "dir.v2", "readme", "", "dir.v2/readme"},
        {"a\\b.c\\file", "a/b.c/file", "a\\b.c", "file", "", "a\\b.c\\file"},
        {"music/.hidden", "music/.hidden", "music", ".hidden", "", "music/.hidden"},
        {"archive.tar.gz", "archive.tar.gz", "", "archive.tar.gz", ".gz", "archive.tar"},
        {"AUTOERR.VL", "AUTOERR.VL", "", "AUTOERR.VL", ".VL", "AUTOERR"},
        {"folder\\", "folder/", "folder", "", "", "folder\\"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(ToNativePath(c.path), c.native);
        EXPECT_EQ(PathFolder(c.path), c.folder);
        EXPECT_EQ(PathFileName(c.path), c.fileName);
        EXPECT_EQ(PathExtension(c.path), c.extension);
        EXPECT_EQ(PathWithoutExtension(c.path), c.withoutExtension);
    }

    struct Match
    {
        const char* path;
        const char* extension;
        bool matches;
    };
    // The extension may be given with or without its dot and in either case. An empty one doesn't
    // match a name without extension, and .vl alone is a name, not an extension.
    const Match matches[] = {
        {"Song.VL", ".vl", true},       {"Song.vl", "VL", true},    {"song.Mid", ".MID", true},
        {"dir.vl/readme", ".vl", false}, {"Song.vlx", ".vl", false}, {"Song", "", false},
        {".vl", ".vl", false},           {"a.b\\c.NIF", "nif", true},
    };
    for (const Match& m : matches)
    {
        SCOPED_TRACE(std::string(m.path) + " vs " + m.extension);
        EXPECT_EQ(HasExtension(m.path, m.extension), m.matches);
    }

    // Separators on both sides of the joint become one, the folder's own; a missing one is added
    // as a slash, and an empty folder adds none.
    EXPECT_EQ(PathJoin("C:\\Scores\\", "\\a.vl"), "C:\\Scores\\a.vl");
    EXPECT_EQ(PathJoin("folder", "a.vl"), "folder/a.vl");
    EXPECT_EQ(PathJoin("", "a.vl"), "a.vl");
    EXPECT_TRUE(SamePathText("C:\\Scores\\Song.VL", "c:/scores/song.vl"));
    EXPECT_FALSE(SamePathText("C:\\Scores\\Song.VL", "c:/scores/song.vlx"));
}

class Files : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "velmora-files-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
    }
    void TearDown() override
    {
        std::error_code ignored;
        fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(root_, ignored);
    }
    std::string Make(const std::string& relative, const std::string& content = "x")
    {
        const fs::path path = fs::path(root_) / relative;
        fs::create_directories(path.parent_path());
        std::ofstream(path) << content;
        return path.string();
    }
    std::string root_;
};

TEST_F(Files, MissingNamesAreFoundInAnotherLetterCase)
{
    const std::string fugue = Make("Scores/Bach/Fugue.VL");
    const std::string lower = Make("Scores/Bach/same.vl");
    // Two names that differ only in case need a file system that tells them apart.
    const std::string upper = Make("Scores/Bach/SAME.vl");
    struct Case
    {
        std::string asked;
        std::string found;
    };
    // Each part of the path is corrected as far as it exists: \scores\BACH\fugue.vl becomes
    // /Scores/Bach/Fugue.VL, but in /scores/Missing/x.vl only the first folder is, since nothing
    // matches Missing.
    const Case cases[] = {
        {root_ + "\\scores\\BACH\\fugue.vl", fugue},
        {root_ + "/Scores/Bach/Fugue.VL", fugue},
        // An exact match wins over one in another case.
        {root_ + "/Scores/Bach/same.vl", lower},
        {root_ + "/Scores/Bach/SAME.vl", upper},
        // A name that matches nothing keeps its spelling behind the folders found.
        {root_ + "\\SCORES\\bach\\New.vl", root_ + "/Scores/Bach/New.vl"},
        {root_ + "/scores/Missing/x.vl", root_ + "/Scores/Missing/x.vl"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.asked);
        EXPECT_EQ(FindExistingPath(c.asked), c.found);
    }
    EXPECT_TRUE(FileExists((root_ + "\\SCORES\\Bach\\FUGUE.vl").c_str()));
    EXPECT_FALSE(FileExists((root_ + "\\SCORES\\Bach").c_str()));
    EXPECT_TRUE(FolderExists((root_ + "\\SCORES\\Bach").c_str()));
    EXPECT_FALSE(FileExists((root_ + "/Scores/Bach/Fugue.VLX").c_str()));
}

TEST_F(Files, AttributesAndTheReadOnlyTest)
{
    const std::string file = Make("Song.vl");
    EXPECT_FALSE(IsReadOnlyFile(file.c_str()));
    EXPECT_EQ(GetFileAttributes(file.c_str()), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(GetFileAttributes(root_.c_str()), FILE_ATTRIBUTE_DIRECTORY);
    // A leading dot is what makes a file hidden here.
    EXPECT_EQ(GetFileAttributes(Make(".hidden").c_str()), FILE_ATTRIBUTE_HIDDEN);

    ASSERT_TRUE(SetFileAttributes(file.c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_TRUE(IsReadOnlyFile(file.c_str()));
    EXPECT_TRUE(IsReadOnlyFile((root_ + "\\SONG.VL").c_str()));
    EXPECT_EQ(GetFileAttributes(file.c_str()), FILE_ATTRIBUTE_READONLY);
    ASSERT_TRUE(SetFileAttributes(file.c_str(), FILE_ATTRIBUTE_NORMAL));
    EXPECT_FALSE(IsReadOnlyFile(file.c_str()));

    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(GetFileAttributes((root_ + "/none.vl").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    // A missing file must not count as read-only, though INVALID_FILE_ATTRIBUTES, as Windows
    // defines it, has all bits set, the read-only bit among them.
    EXPECT_FALSE(IsReadOnlyFile((root_ + "/none.vl").c_str()));
}

TEST_F(Files, DeleteAndMoveKeepWindowsRules)
{
    const std::string a = Make("a.vl", "first");
    const std::string b = Make("b.vl", "second");
    SetLastError(ERROR_SUCCESS);
    // A move must not replace an existing target; b has to be deleted first, which the next step
    // does under another spelling.
    EXPECT_FALSE(MoveFile(a.c_str(), b.c_str()));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_TRUE(DeleteFile((root_ + "\\B.VL").c_str()));
    EXPECT_FALSE(FileExists(b.c_str()));
    EXPECT_TRUE(MoveFile(a.c_str(), b.c_str()));
    std::ifstream moved(b);
    std::string content;
    moved >> content;
    EXPECT_EQ(content, "first");
    EXPECT_FALSE(DeleteFile(a.c_str()));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(Files, LastWriteTimeIsLocalTime)
{
    const std::string file = Make("dated.vl");
    struct Case
    {
        int year, month, day, hour, minute, second;
    };
    const Case cases[] = {{2021, 3, 4, 5, 6, 7}, {1999, 12, 31, 23, 59, 59}, {2024, 7, 15, 12, 0, 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.year));
        std::tm local{};
        local.tm_year = c.year - 1900;
        local.tm_mon = c.month - 1;
        local.tm_mday = c.day;
        local.tm_hour = c.hour;
        local.tm_min = c.minute;
        local.tm_sec = c.second;
        // Lets mktime work out whether daylight saving applies on that date; it also fills in
        // tm_wday, which is compared below.
        local.tm_isdst = -1;
        const std::time_t when = std::mktime(&local);
        // The first entry is the access time, the second the write time. 250000000 ns are 250 ms,
        // and the access time has none, so reading the wrong one shows up.
        const timespec times[2] = {{when, 0}, {when, 250000000}};
        ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);

        SYSTEMTIME st;
        ASSERT_TRUE(GetFileLastWriteTime(file.c_str(), &st));
        EXPECT_EQ(st.wYear, c.year);
        EXPECT_EQ(st.wMonth, c.month);
        EXPECT_EQ(st.wDay, c.day);
        EXPECT_EQ(st.wHour, c.hour);
        EXPECT_EQ(st.wMinute, c.minute);
        EXPECT_EQ(st.wSecond, c.second);
        EXPECT_EQ(st.wMilliseconds, 250);
        EXPECT_EQ(st.wDayOfWeek, local.tm_wday);
    }
    SYSTEMTIME st;
    EXPECT_FALSE(GetFileLastWriteTime((root_ + "/none").c_str(), &st));
}

TEST(FileTimes, ConvertToCalendarTimeInUtc)
{
    struct Case
    {
        std::time_t unixSeconds;
        WORD year, month, dayOfWeek, day, hour, minute, second;
    };
    // A FILETIME counts 100 ns steps from 1601, 11644473600 seconds before 1970, so the third row
    // is FILETIME zero. The weekday counts from Sunday as 0: 1 January 1970, a Thursday, gives 4.
    const Case cases[] = {
        {0, 1970, 1, 4, 1, 0, 0, 0},
        {951782400, 2000, 2, 2, 29, 0, 0, 0},
        {-11644473600, 1601, 1, 1, 1, 0, 0, 0},
        {4102444799, 2099, 12, 4, 31, 23, 59, 59},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.unixSeconds);
        const FILETIME ft = FileTimeFromUnix(c.unixSeconds, 0);
        SYSTEMTIME st;
        ASSERT_TRUE(FileTimeToSystemTime(&ft, &st));
        EXPECT_EQ(st.wYear, c.year);
        EXPECT_EQ(st.wMonth, c.month);
        EXPECT_EQ(st.wDayOfWeek, c.dayOfWeek);
        EXPECT_EQ(st.wDay, c.day);
        EXPECT_EQ(st.wHour, c.hour);
        EXPECT_EQ(st.wMinute, c.minute);
        EXPECT_EQ(st.wSecond, c.second);
    }
}

TEST(TempFiles, MadeNewAndPrivate)
{
    char folder[MAX_PATH];
    const DWORD length = GetTempPath(sizeof folder, folder);
    ASSERT_GT(length, 0u);
    ASSERT_LT(length, sizeof folder);
    EXPECT_EQ(folder[length - 1], '/');
    char tiny[2];
    // A buffer that is too small yields the size needed with the terminating zero; success yields
    // the length without it.
    EXPECT_EQ(GetTempPath(sizeof tiny, tiny), length + 1);

    struct stat st;
    ASSERT_EQ(stat(folder, &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, geteuid());

    std::string first;
    std::string second;
    const int a = CreateTempFile("vl", &first);
    const int b = CreateTempFile("vl", &second);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    EXPECT_NE(first, second);
    for (const std::string& path : {first, second})
    {
        SCOPED_TRACE(path);
        EXPECT_EQ(std::string(PathFolder(path)) + "/", folder);
        EXPECT_TRUE(PathFileName(path).starts_with("vl"));
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_EQ(st.st_size, 0);
        unlink(path.c_str());
    }
    close(a);
    close(b);
    EXPECT_EQ(CreateTempFile("../escape", nullptr), -1);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

// The process id keeps test runs at the same time from fighting over one name.
std::string UniqueLockName(const char* what)
{
    return std::string("Velmorax::/tmp/") + what + "-" + std::to_string(getpid()) + ".vl";
}

TEST(FileLock, ASecondHolderIsRefusedInThisProcess)
{
    const std::string name = UniqueLockName("same-process");
    HANDLE first = CreateSemaphore(nullptr, 1, 1, name.c_str());
    ASSERT_NE(first, nullptr);
    EXPECT_NE(GetLastError(), ERROR_ALREADY_EXISTS);

    // A taken name still gives a handle; only the last error tells that the lock is refused, so
    // the caller has to check it at once and still close the handle.
    HANDLE second = CreateSemaphore(nullptr, 1, 1, name.c_str());
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_TRUE(CloseHandle(second));

    // Another name is not affected.
    HANDLE other = CreateSemaphore(nullptr, 1, 1, UniqueLockName("other").c_str());
    ASSERT_NE(other, nullptr);
    EXPECT_NE(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_TRUE(CloseHandle(other));

    // Closing a refused handle did not free the name; closing the holder does.
    HANDLE third = CreateSemaphore(nullptr, 1, 1, name.c_str());
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_TRUE(CloseHandle(third));
    EXPECT_TRUE(CloseHandle(first));
    HANDLE again = CreateSemaphore(nullptr, 1, 1, name.c_str());
    ASSERT_NE(again, nullptr);
    EXPECT_NE(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_TRUE(CloseHandle(again));

    EXPECT_FALSE(CloseHandle(again));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(CreateSemaphore(nullptr, 2, 1, name.c_str()), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(FileLock, HeldByAnotherProcessUntilItDies)
{
    // Built before the fork, so that parent and child use the same process id in the name.
    const std::string name = UniqueLockName("child-holds");
    // Carries one byte from the child once it has tried the lock; the other pipe only keeps the
    // child waiting.
    int ready[2];
    int never[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(never), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        close(ready[0]);
        // With its own copy of the write end closed, the child reads end of file if the parent
        // goes away, and so leaves the loop.
        close(never[1]);
        HANDLE held = CreateSemaphore(nullptr, 1, 1, name.c_str());
        const char status = (held && GetLastError() != ERROR_ALREADY_EXISTS) ? 'y' : 'n';
        if (write(ready[1], &status, 1) != 1)
            _exit(1);
        char byte;
        // Blocks until killed: nobody writes to this pipe.
        while (read(never[0], &byte, 1) != 0)
        {
        }
        // _exit skips the exit handlers and the flushing of buffers inherited from the test
        // program.
        _exit(0);
    }
    // Without this the parent's own write end would keep the read below waiting for ever if the
    // child died early.
    close(ready[1]);
    close(never[0]);
    char status = 0;
    ASSERT_EQ(read(ready[0], &status, 1), 1);
    ASSERT_EQ(status, 'y');

    HANDLE refused = CreateSemaphore(nullptr, 1, 1, name.c_str());
    ASSERT_NE(refused, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    CloseHandle(refused);

    // The files in the lock folder give nothing away about the name.
    char temp[MAX_PATH];
    ASSERT_GT(GetTempPath(sizeof temp, temp), 0u);
    for (const auto& entry : fs::directory_iterator(std::string(temp) + "locks"))
    {
        EXPECT_EQ(entry.path().filename().string().find("child-holds"), std::string::npos);
        std::error_code gone; // other processes' locks come and go meanwhile
        const auto size = fs::file_size(entry.path(), gone);
        EXPECT_TRUE(gone || size == 0u) << entry.path();
    }

    // SIGKILL leaves the child no chance to clean up, so the name can only come free through the
    // death of the process.
    ASSERT_EQ(kill(child, SIGKILL), 0);
    int wstatus = 0;
    // Waiting first makes sure the child is gone before the name is tried again.
    ASSERT_EQ(waitpid(child, &wstatus, 0), child);
    EXPECT_TRUE(WIFSIGNALED(wstatus));
    close(ready[0]);
    // Held open until now, as closing it earlier would let the child exit on its own.
    close(never[1]);

    HANDLE taken = CreateSemaphore(nullptr, 1, 1, name.c_str());
    ASSERT_NE(taken, nullptr);
    EXPECT_NE(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_TRUE(CloseHandle(taken));
}

} // namespace
