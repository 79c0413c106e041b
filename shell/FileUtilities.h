#pragma once
// The per-file lock of open scores and finding a score's view by its path.
#include "win/handles.h"

#include <string>

class ScoreView;

// What LockScoreFile returns when another holder has the file.
inline win::HANDLE FileLockTaken()
{
    return reinterpret_cast<win::HANDLE>(-1);
}

// The name of a score's lock: "Velmorax::" and the resolved path, case kept.
std::string ScoreLockName(const char* path);
// The system-wide lock of that name: its handle; FileLockTaken() after telling the user when another view or
// process holds it; null when the lock cannot be made at all.
win::HANDLE LockScoreFile(const char* path);
// Releases a handle from LockScoreFile (null and FileLockTaken() are ignored).
void ReleaseScoreFileLock(win::HANDLE lock);
// The first view in the view list whose document's path is the path,
// without regard to case; null when none.
ScoreView* FindViewByPath(const char* path);

// After a fatal error: writes the view's document beside its file, else in
// the home folder, as "AUTOERR.VL" or the first free "AUTOERR<n>.VL", and
// says where; when a score file is being read or written the running read
// or save is told to give up instead.
std::string EmergencySavePath(const char* scorePath);
void EmergencySave(ScoreView* view);
