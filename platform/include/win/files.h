#pragma once
// Files and paths. Paths may be written Windows-style: '\' and '/' both
// separate folders, extensions compare without regard to case, and a file
// whose exact name is missing is found by a case-insensitive match of each
// path component.
#include "win/filetime.h"
#include "win/handles.h"
#include "win/types.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace win {

constexpr DWORD MAX_PATH = 260;

constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x01;
constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x02;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x20;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;

// ---- path text -------------------------------------------------------------

constexpr bool IsPathSeparator(char c) { return c == '\\' || c == '/'; }
// Every '\' becomes '/'.
std::string ToNativePath(std::string_view path);
// The native path with each missing component replaced by an existing entry
// of the same name in another letter case; components that match nothing are
// kept as given, so the result also serves to create a file.
std::string FindExistingPath(std::string_view path);
// Everything before the last separator ("" when there is none).
std::string_view PathFolder(std::string_view path);
// Everything after the last separator.
std::string_view PathFileName(std::string_view path);
// The extension of the file name with its dot (".vl"), "" when the file name
// has none; a dot in a folder name or a leading dot does not count.
std::string_view PathExtension(std::string_view path);
// The path without its extension.
std::string_view PathWithoutExtension(std::string_view path);
// True when the file name's extension equals the given one (with or without
// its dot), ignoring case.
bool HasExtension(std::string_view path, std::string_view extension);
// Folder and name joined with one '/'.
std::string PathJoin(std::string_view folder, std::string_view name);
// ASCII letters compared without regard to case.
bool EqualNoCase(std::string_view a, std::string_view b);
// Paths compared with case ignored and '\' equal to '/'.
bool SamePathText(std::string_view a, std::string_view b);
// Whether a file name matches a pattern of '*' and '?': the part before
// the pattern's last dot is compared as given, the extension without regard
// to case; an extension pattern "*" also takes names without a dot.
bool MatchesFilePattern(std::string_view name, std::string_view pattern);
// The names (as stored, in byte order) of the plain files (folders when
// `folders`) in `folder` that match `pattern`; false when the folder
// cannot be read.
bool ListFolder(std::string_view folder, std::string_view pattern, bool folders,
                std::vector<std::string>* names);

// ---- the file system -------------------------------------------------------

// All of these accept Windows-style paths and the case-insensitive match.
bool FileExists(const char* path);
bool FolderExists(const char* path);
// A file that exists and may not be written: no owner write permission, or
// this process is refused writing.
bool IsReadOnlyFile(const char* path);
DWORD GetFileAttributes(const char* path);
// Only FILE_ATTRIBUTE_READONLY changes anything: it clears or restores write
// permission.
BOOL SetFileAttributes(const char* path, DWORD attributes);
// The last-write time of a file in local time.
BOOL GetFileLastWriteTime(const char* path, SYSTEMTIME* localTime);
// For the score saver's renaming and backup rotation.
BOOL DeleteFile(const char* path);
// An existing target is not replaced (ERROR_ALREADY_EXISTS).
BOOL MoveFile(const char* from, const char* to);
// Copies the content and permission bits. An existing target is replaced
// whole (never left half written) unless failIfExists is set
// (ERROR_FILE_EXISTS); a read-only target is not replaced
// (ERROR_ACCESS_DENIED).
BOOL CopyFile(const char* existingFile, const char* newFile, BOOL failIfExists);
inline BOOL CopyFileA(const char* existingFile, const char* newFile, BOOL failIfExists)
{
    return CopyFile(existingFile, newFile, failIfExists);
}

// The space of the file system holding the path (an existing file or
// folder), in bytes: free to this user, total, free in all. Any of the
// results may be null.
BOOL GetDiskFreeSpaceEx(const char* path, std::uint64_t* freeToCaller, std::uint64_t* total,
                        std::uint64_t* totalFree);

// ---- temporary files -------------------------------------------------------

// The private temporary folder ($XDG_RUNTIME_DIR/velmora, else
// $TMPDIR/velmora-<uid>, mode 0700, created on first use) with a trailing
// '/'. Returns the length; 0 when the folder cannot be made; when the buffer
// is too small, the size needed (with terminator) and the buffer untouched.
DWORD GetTempPath(DWORD size, char* buffer);
// Creates an empty, new file "<prefix>XXXXXX" (mkstemp, mode 0600) in the
// private temporary folder; returns its open descriptor and its path, or -1.
int CreateTempFile(const char* prefix, std::string* path);

// ---- the per-file lock -------------------------------------------------------

// A named semaphore of count one that marks a name as taken across all the
// user's processes: an flock on an empty lock file in the private
// folder's "locks" subfolder, released by the system when its holder dies.
// When the name is taken, by this or another process, the result is still a
// handle (holding nothing) and GetLastError() is ERROR_ALREADY_EXISTS; a null
// name gives an unnamed semaphore. Null when it cannot be made. Close the
// handle with CloseHandle to release the name.
HANDLE CreateSemaphore(const SECURITY_ATTRIBUTES* security, LONG initialCount, LONG maximumCount,
                       const char* name);
inline HANDLE CreateSemaphoreA(const SECURITY_ATTRIBUTES* security, LONG initialCount,
                               LONG maximumCount, const char* name)
{
    return CreateSemaphore(security, initialCount, maximumCount, name);
}

} // namespace win
