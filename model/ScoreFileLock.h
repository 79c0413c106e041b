#pragma once
// The per-file lock of open scores.
#include "win/handles.h"

#include <string>

// What LockScoreFile returns when another holder has the file.
inline win::HANDLE FileLockTaken()
{
    return reinterpret_cast<win::HANDLE>(-1);
}

// The name of a score's lock: "Velmorax::" and the resolved path, case kept.
std::string ScoreLockName(const char* path);
// The system-wide lock of that name: its handle; FileLockTaken() after telling the user when
// another view or process holds it; null when the lock cannot be made at all.
win::HANDLE LockScoreFile(const char* path);
// Releases a handle from LockScoreFile (null and FileLockTaken() are ignored).
void ReleaseScoreFileLock(win::HANDLE lock);
