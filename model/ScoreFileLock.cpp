#include "model/ScoreFileLock.h"

#include "model/UserServices.h"
#include "win/errors.h"
#include "win/files.h"
#include "win/handles.h"
#include "win/messages.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

std::string ScoreLockName(const char* path)
{
    // Linux names differ by letter case, so the case is kept; the resolved
    // path makes every spelling of one file the same name.
    std::string name = "Velmorax::";
    std::string given = path ? path : "";
    for (char& c : given)
        if (c == '\\')
            c = '/';
    char resolved[PATH_MAX];
    name += !given.empty() && ::realpath(given.c_str(), resolved) ? resolved : given;
    return name;
}

win::HANDLE LockScoreFile(const char* path)
{
    // Linux paths run to PATH_MAX, so the name is not held to 520 bytes.
    const std::string name = ScoreLockName(path);
    win::HANDLE lock = win::CreateSemaphore(nullptr, 1, 1, name.c_str());
    if (!lock || win::GetLastError() != win::ERROR_ALREADY_EXISTS)
        return lock;
    win::CloseHandle(lock);
    char text[600];
    char tail[128];
    User().String(1364, tail, sizeof tail);
    std::snprintf(text, sizeof text, "File \"%s\"%s", path ? path : "", tail);
    char caption[64];
    User().String(2, caption, sizeof caption);
    User().Message(text, caption, win::MB_ICONASTERISK);
    return FileLockTaken();
}

void ReleaseScoreFileLock(win::HANDLE lock)
{
    if (lock && lock != FileLockTaken())
        win::CloseHandle(lock);
}
