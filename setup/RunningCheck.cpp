/*
 * Finds out whether the installed program is running and asks the user to close it before setup
 * goes on. The main way compares the executable link of each process under the given root with
 * gProgramPath; if that directory cannot be opened, the owners of the top-level windows are
 * compared instead. Both ways repeat the search after Retry and report 1 for any other answer.
 * gProgramPath must be set beforehand.
 */
#include "setup/RunningCheck.h"

#include "setup/SetupState.h"
#include "win/files.h"
#include "win/library.h"
#include "win/msgbox.h"
#include "win/window.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <string>
#include <unistd.h>

namespace
{

constexpr char kRunningCaption[] = "Velmora 3 Setup";
constexpr char kRunningText[] = "Velmora is running.\nClose the program, then press the RETRY "
                                "button to continue setup.\nPress CANCEL to try later.";

// 0 none, -1 retry, 1 cancel.
int gRetryState = 0;

int AskToClose()
{
    return win::MessageBox(nullptr, kRunningText, kRunningCaption,
                           win::MB_RETRYCANCEL | win::MB_ICONERROR);
}

// Accepts names made of digits with at least one that is not zero: "120" passes, while "self",
// "12a", "0" and the empty name do not.
bool IsProcessId(const char* name)
{
    if (!*name)
        return false;
    bool nonZero = false;
    for (const char* p = name; *p; ++p)
    {
        if (!std::isdigit(static_cast<unsigned char>(*p)))
            return false;
        nonZero = nonZero || *p != '0';
    }
    return nonZero;
}

// The program file as the system names it, when it exists.
std::string ResolvedProgramPath()
{
    // Process links name the real file, so the program path is also compared with its symbolic
    // links resolved. An empty result means the file was not found, and only the path as given
    // counts.
    char resolved[PATH_MAX];
    const std::string native = win::FindExistingPath(gProgramPath);
    return realpath(native.c_str(), resolved) ? std::string(resolved) : std::string();
}

bool MatchesProgram(std::string_view path, const std::string& resolved)
{
    return !path.empty() && (win::SamePathText(path, gProgramPath) ||
                             (!resolved.empty() && win::SamePathText(path, resolved)));
}

} // namespace

bool IsProgramPath(std::string_view path)
{
    return MatchesProgram(path, ResolvedProgramPath());
}

// Returns 1 when a process runs the program, 0 when none was seen, and -1 when the directory
// cannot be opened.
int FindProgramProcess(const char* procRoot)
{
    DIR* list = opendir(procRoot);
    if (!list)
        return -1;
    const std::string root = procRoot;
    // Resolved once, before the loop, rather than again for each process.
    const std::string resolved = ResolvedProgramPath();
    int found = 0;
    while (const dirent* entry = readdir(list))
    {
        if (!IsProcessId(entry->d_name))
            continue;
        // Processes of other users, and those gone meanwhile, cannot be read.
        const std::string link = root + "/" + entry->d_name + "/exe";
        char target[PATH_MAX];
        const ssize_t length = readlink(link.c_str(), target, sizeof target);
        // readlink adds no terminator, so the length bounds the text below. A result that fills
        // the buffer may have been cut off and is passed over.
        if (length <= 0 || length >= static_cast<ssize_t>(sizeof target))
            continue;
        if (MatchesProgram(std::string_view(target, static_cast<std::size_t>(length)), resolved))
        {
            found = 1;
            break;
        }
    }
    closedir(list);
    return found;
}

int CheckProgramRunning(const char* procRoot)
{
    int found = FindProgramProcess(procRoot);
    if (found < 0)
        return CheckRunningByWindows();
    while (found > 0)
    {
        // Anything but Retry, a box that cannot be shown included, means
        // "try later": files of a running program are not replaced. With
        // nobody to ask, the box's default (Retry) would ask for ever.
        if (!win::MessageBoxCanBeAnswered() || AskToClose() != win::IDRETRY)
            return 1;
        // Retry is not taken at its word: the processes are searched again, and setup goes on only
        // when none matches.
        found = FindProgramProcess(procRoot);
    }
    return 0;
}

int CheckRunningByWindows()
{
    do
    {
        // Reset before each pass, since the callback writes it only when a window matches; an old
        // -1 would keep the loop going.
        gRetryState = 0;
        win::EnumWindows(FindProgramWindowProc, 0);
    } while (gRetryState == -1);
    return gRetryState == 1 ? 1 : 0;
}

win::BOOL FindProgramWindowProc(win::HWND window, win::LPARAM)
{
    const auto module =
        reinterpret_cast<win::HMODULE>(win::GetWindowLongPtr(window, win::GWLP_HINSTANCE));
    char fileName[kSetupPathSize];
    const win::DWORD length = win::GetModuleFileName(module, fileName, kSetupPathSize);
    // TRUE moves on to the next window. A name as long as the buffer may be truncated, so it is
    // not compared.
    if (length == 0 || length >= kSetupPathSize || !IsProgramPath(fileName))
        return win::TRUE;
    gRetryState = win::MessageBoxCanBeAnswered() && AskToClose() == win::IDRETRY ? -1 : 1;
    // Ends the enumeration at the first match, so a program with several windows prompts once per
    // pass.
    return win::FALSE;
}
