#include "win/shell.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace win
{
namespace
{

constexpr LONG_PTR kOpened = 42;
constexpr LONG_PTR kNotFound = 2;
constexpr LONG_PTR kNoAssociation = 31;

std::mutex gRecordMutex;
bool gRecording = false;
std::vector<std::string> gRecorded;

// An address goes to xdg-open as it is; only a path must name a file.
bool IsAddress(const char* text)
{
    return std::strncmp(text, "http:", 5) == 0 || std::strncmp(text, "https:", 6) == 0 ||
           std::strncmp(text, "file:", 5) == 0;
}

// xdg-open with the one argument; the child is reaped by a thread of its own.
bool StartOpener(const std::string& target)
{
    char program[] = "xdg-open";
    std::string argument = target;
    char* argv[] = {program, argument.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t pid = 0;
    const int failed = posix_spawnp(&pid, program, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0)
        return false;
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR)
        {
        }
    }).detach();
    return true;
}

} // namespace

LONG_PTR ShellExecute(HWND, LPCSTR verb, LPCSTR file, LPCSTR, LPCSTR, int)
{
    if (verb != nullptr && std::strcmp(verb, "open") != 0)
        return 0;
    if (file == nullptr || *file == '\0')
        return kNotFound;
    std::string target = file;
    if (!IsAddress(file))
    {
        struct stat st;
        if (::stat(file, &st) != 0)
            return kNotFound;
        // A name that starts with '-' would be read as an option.
        if (target[0] == '-')
            target = "./" + target;
    }
    {
        std::lock_guard<std::mutex> lock(gRecordMutex);
        if (gRecording)
        {
            gRecorded.push_back(target);
            return kOpened;
        }
    }
    return StartOpener(target) ? kOpened : kNoAssociation;
}

namespace test
{

void RecordShellOpens(bool on)
{
    std::lock_guard<std::mutex> lock(gRecordMutex);
    gRecording = on;
    gRecorded.clear();
}

std::vector<std::string> TakeShellOpens()
{
    std::lock_guard<std::mutex> lock(gRecordMutex);
    std::vector<std::string> taken;
    taken.swap(gRecorded);
    return taken;
}

} // namespace test
} // namespace win
