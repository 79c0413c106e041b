/*
 * Makes Windows-style paths usable on a file system that distinguishes case. FindExistingPath is
 * the centre: it turns backslashes into slashes and then looks up each part in its folder without
 * regard to case, and the file operations run on its result. StatPath puts that lookup and the
 * error reporting in front of the queries. The helpers that split paths work on the text alone and
 * return views into the caller's string, which must stay alive while they are used.
 */
#include "win/files.h"

#include "win/errors.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace win {

namespace {

// Folds ASCII only and ignores the locale, so the bytes of a UTF-8 letter outside ASCII compare
// exactly.
char FoldCase(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::size_t LastSeparator(std::string_view path)
{
    // The counter stays one above the index because an unsigned index could not drop below zero to
    // end the loop.
    for (std::size_t i = path.size(); i > 0; --i)
        if (IsPathSeparator(path[i - 1]))
            return i - 1;
    return std::string_view::npos;
}

bool EntryExists(const std::string& path)
{
    struct stat st;
    // lstat looks at the link itself, so a symbolic link with a missing target still counts as an
    // entry.
    return lstat(path.c_str(), &st) == 0;
}

// The entry of `folder` whose name matches `name` without regard to case;
// the first in byte order when several do, so the choice is stable.
bool FindNoCase(const std::string& folder, const std::string& name, std::string* found)
{
    // An empty folder occurs for the first part of a relative path and means the current one.
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir)
        return false;
    bool any = false;
    while (dirent* entry = readdir(dir))
    {
        // This view points into the directory entry, which the next readdir may overwrite, so a
        // match is copied.
        const std::string_view candidate = entry->d_name;
        if (candidate == "." || candidate == "..")
            continue;
        // readdir has no fixed order, so the smallest match is kept: for "readme", "README" wins
        // over "Readme".
        if (EqualNoCase(candidate, name) && (!any || candidate < *found))
        {
            *found = std::string(candidate);
            any = true;
        }
    }
    closedir(dir);
    return any;
}

bool StatPath(const char* path, struct stat* st)
{
    if (!path || !*path)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    const std::string native = FindExistingPath(path);
    // stat follows links, so callers learn about the target of a link.
    if (stat(native.c_str(), st) != 0)
    {
        SetLastError(errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : ErrorFromErrno(errno));
        return false;
    }
    return true;
}

// '*' and '?' against the text; `noCase` folds ASCII letters.
bool Wildcard(std::string_view text, std::string_view pattern, bool noCase)
{
    // Only the last '*' is remembered, with the text position to retry from. For "abcbd" against
    // "*bd", the 'b' at 1 matches but 'c' is not 'd'; resume moves to 2 and then 3, where "bd"
    // fits.
    std::size_t t = 0;
    std::size_t p = 0;
    std::size_t star = std::string_view::npos;
    std::size_t resume = 0;
    while (t < text.size())
    {
        // Tested before the literal comparison, so a '*' in the text cannot use up the pattern's
        // wildcard.
        if (p < pattern.size() && pattern[p] == '*')
        {
            star = p++;
            resume = t;
        }
        else if (p < pattern.size() &&
                 (pattern[p] == '?' || pattern[p] == text[t] ||
                  (noCase && FoldCase(pattern[p]) == FoldCase(text[t]))))
        {
            ++p;
            ++t;
        }
        else if (star != std::string_view::npos)
        {
            // On a mismatch the last '*' takes in one more character and the rest of the pattern
            // starts over.
            p = star + 1;
            t = ++resume;
        }
        else
            return false;
    }
    // Stars left over at the end match nothing and are skipped; anything else left means no match.
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

} // namespace

bool MatchesFilePattern(std::string_view name, std::string_view pattern)
{
    // Splitting at the last dot allows different case rules: "Map*.txt" accepts "Map1.TXT", but
    // "map*.txt" does not.
    const std::size_t patternDot = pattern.rfind('.');
    if (patternDot == std::string_view::npos)
        return Wildcard(name, pattern, false);
    const std::string_view stemPattern = pattern.substr(0, patternDot);
    const std::string_view extensionPattern = pattern.substr(patternDot + 1);
    const std::size_t nameDot = name.rfind('.');
    // A name without an extension, or with only a leading dot, needs the extension pattern "*":
    // "*.*" takes "Makefile", while "*.txt" does not.
    if (nameDot == std::string_view::npos || nameDot == 0)
        return extensionPattern == "*" && Wildcard(name, stemPattern, false);
    return Wildcard(name.substr(0, nameDot), stemPattern, false) &&
           Wildcard(name.substr(nameDot + 1), extensionPattern, true);
}

bool ListFolder(std::string_view folder, std::string_view pattern, bool folders,
                std::vector<std::string>* names)
{
    const std::string native = FindExistingPath(folder.empty() ? std::string_view(".") : folder);
    DIR* dir = opendir(native.c_str());
    if (!dir)
    {
        // A missing folder is reported as a missing path, where ErrorFromErrno would call ENOENT a
        // missing file.
        SetLastError(errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : ErrorFromErrno(errno));
        return false;
    }
    std::vector<std::string> found;
    while (dirent* entry = readdir(dir))
    {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        struct stat st;
        const std::string full = PathJoin(native, name);
        // Links are followed, so a link to a folder is listed as a folder; an entry that cannot be
        // examined is left out without failing the call.
        if (stat(full.c_str(), &st) != 0)
            continue;
        const bool isFolder = S_ISDIR(st.st_mode);
        if (folders ? !isFolder : !S_ISREG(st.st_mode))
            continue;
        if (MatchesFilePattern(name, pattern))
            found.emplace_back(name);
    }
    closedir(dir);
    // Sorting by bytes makes the order independent of readdir. The names are then appended, so
    // what the caller's list already held stays in front.
    std::sort(found.begin(), found.end());
    if (names != nullptr)
        names->insert(names->end(), found.begin(), found.end());
    return true;
}

std::string ToNativePath(std::string_view path)
{
    std::string native(path);
    std::replace(native.begin(), native.end(), '\\', '/');
    return native;
}

std::string FindExistingPath(std::string_view path)
{
    const std::string native = ToNativePath(path);
    // An exact match is returned before any folder is scanned, so correct spelling takes
    // precedence.
    if (native.empty() || EntryExists(native))
        return native;

    // Empty parts are dropped, so repeated slashes collapse when the path is rebuilt.
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= native.size())
    {
        std::size_t end = native.find('/', start);
        if (end == std::string::npos)
            end = native.size();
        if (end > start)
            parts.emplace_back(native.substr(start, end - start));
        start = end + 1;
    }

    std::string result = native[0] == '/' ? "/" : "";
    // After the first part that cannot be found, the rest is copied as given. With only "/data"
    // present, "/Data/New/X.txt" becomes "/data/New/X.txt", which suits a file about to be
    // created.
    bool resolving = true;
    for (std::size_t i = 0; i < parts.size(); ++i)
    {
        std::string part = parts[i];
        if (resolving && part != "." && part != "..")
        {
            std::string match;
            if (!EntryExists(result + part) && FindNoCase(result, part, &match))
                part = match;
            else if (!EntryExists(result + part))
                resolving = false;
        }
        result += part;
        if (i + 1 < parts.size())
            result += '/';
    }
    // Splitting loses a trailing slash, so it is put back here.
    if (native.size() > 1 && native.back() == '/' && (result.empty() || result.back() != '/'))
        result += '/';
    return result;
}

std::string_view PathFolder(std::string_view path)
{
    const std::size_t sep = LastSeparator(path);
    return sep == std::string_view::npos ? std::string_view() : path.substr(0, sep);
}

std::string_view PathFileName(std::string_view path)
{
    const std::size_t sep = LastSeparator(path);
    return sep == std::string_view::npos ? path : path.substr(sep + 1);
}

std::string_view PathExtension(std::string_view path)
{
    const std::string_view name = PathFileName(path);
    // Searching only the file name keeps a dot in a folder name from counting. The result includes
    // the dot: "a.tar.gz" gives ".gz", and ".profile" gives nothing.
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return {};
    return name.substr(dot);
}

std::string_view PathWithoutExtension(std::string_view path)
{
    // The extension is a suffix of the path, so cutting off its length is enough.
    return path.substr(0, path.size() - PathExtension(path).size());
}

bool HasExtension(std::string_view path, std::string_view extension)
{
    std::string_view own = PathExtension(path);
    if (own.empty())
        return false;
    // The dot is removed from both sides, so callers may pass "txt" or ".txt".
    own.remove_prefix(1);
    if (!extension.empty() && extension[0] == '.')
        extension.remove_prefix(1);
    return EqualNoCase(own, extension);
}

std::string PathJoin(std::string_view folder, std::string_view name)
{
    std::string joined(folder);
    // Leading separators are removed so that the name stays below the folder: "a" and "/b" give
    // "a/b".
    while (!name.empty() && IsPathSeparator(name.front()))
        name.remove_prefix(1);
    if (!joined.empty() && !IsPathSeparator(joined.back()))
        joined += '/';
    joined += name;
    return joined;
}

bool EqualNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (FoldCase(a[i]) != FoldCase(b[i]))
            return false;
    return true;
}

bool SamePathText(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
    {
        // Compares spelling only: separators and ASCII case are levelled, but "." and ".." are not
        // resolved and the disk is not read.
        const char x = a[i] == '\\' ? '/' : FoldCase(a[i]);
        const char y = b[i] == '\\' ? '/' : FoldCase(b[i]);
        if (x != y)
            return false;
    }
    return true;
}

bool FileExists(const char* path)
{
    struct stat st;
    // Anything that exists and is not a folder counts, devices included. A failed lookup leaves
    // its reason in the last error.
    return StatPath(path, &st) && !S_ISDIR(st.st_mode);
}

bool FolderExists(const char* path)
{
    struct stat st;
    return StatPath(path, &st) && S_ISDIR(st.st_mode);
}

bool IsReadOnlyFile(const char* path)
{
    struct stat st;
    if (!StatPath(path, &st))
        return false;
    // A cleared owner write bit is enough by itself, even for a user who could write anyway.
    // Otherwise access asks about this process, which also covers read-only mounts.
    if (!(st.st_mode & S_IWUSR))
        return true;
    return access(FindExistingPath(path).c_str(), W_OK) != 0;
}

DWORD GetFileAttributes(const char* path)
{
    struct stat st;
    if (!StatPath(path, &st))
        return INVALID_FILE_ATTRIBUTES;
    DWORD attributes = 0;
    if (S_ISDIR(st.st_mode))
        attributes |= FILE_ATTRIBUTE_DIRECTORY;
    if (!(st.st_mode & S_IWUSR))
        attributes |= FILE_ATTRIBUTE_READONLY;
    // The name is taken from the resolved path, and a leading dot marks it as hidden.
    const std::string found = FindExistingPath(path);
    const std::string_view name = PathFileName(found);
    if (!name.empty() && name[0] == '.')
        attributes |= FILE_ATTRIBUTE_HIDDEN;
    // FILE_ATTRIBUTE_NORMAL stands alone, returned only when no other attribute was set.
    return attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
}

BOOL SetFileAttributes(const char* path, DWORD attributes)
{
    struct stat st;
    if (!StatPath(path, &st))
        return FALSE;
    // Keeps the permission bits and drops the file type that st_mode also holds.
    mode_t mode = st.st_mode & 07777;
    // Setting read-only clears every write bit, but clearing it restores only the owner's: 0664
    // becomes 0444 and then 0644.
    if (attributes & FILE_ATTRIBUTE_READONLY)
        mode &= static_cast<mode_t>(~0222);
    else
        mode |= S_IWUSR;
    if (chmod(FindExistingPath(path).c_str(), mode) != 0)
    {
        SetLastError(ErrorFromErrno(errno));
        return FALSE;
    }
    return TRUE;
}

BOOL GetFileLastWriteTime(const char* path, SYSTEMTIME* localTime)
{
    struct stat st;
    if (!localTime)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!StatPath(path, &st))
        return FALSE;
    // The time is converted to local time before it is split into fields, since SYSTEMTIME carries
    // no time zone.
    const FILETIME utc = FileTimeFromUnix(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
    FILETIME local;
    return FileTimeToLocalFileTime(&utc, &local) && FileTimeToSystemTime(&local, localTime);
}

BOOL DeleteFile(const char* path)
{
    if (!path || !*path)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (unlink(FindExistingPath(path).c_str()) != 0)
    {
        SetLastError(ErrorFromErrno(errno));
        return FALSE;
    }
    return TRUE;
}

BOOL MoveFile(const char* from, const char* to)
{
    if (!from || !*from || !to || !*to)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::string source = FindExistingPath(from);
    // The target is resolved too, so a file that differs only in case blocks the move as an
    // existing one.
    const std::string target = FindExistingPath(to);
    // As on Windows, an existing target is not replaced.
    if (renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0)
    {
        // ErrorFromErrno would give ERROR_FILE_EXISTS for EEXIST; a move reports
        // ERROR_ALREADY_EXISTS instead.
        SetLastError(errno == EEXIST ? ERROR_ALREADY_EXISTS : ErrorFromErrno(errno));
        return FALSE;
    }
    return TRUE;
}

} // namespace win
