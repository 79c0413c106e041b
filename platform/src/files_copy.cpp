/*
 * Copies a file with the Win32 calling convention on top of POSIX calls: FALSE is returned with
 * the last error set through Fail. CopyFile resolves both names, checks the target, streams the
 * bytes through CopyContent into a temporary file and renames that into place. Once the source is
 * open, a failing exit closes it first, and the temporary file is unlinked unless the rename
 * succeeds.
 */
#include "win/errors.h"
#include "win/files.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace win
{

namespace
{

bool CopyContent(int from, int to)
{
    char buffer[65536];
    while (true)
    {
        const ssize_t n = read(from, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        ssize_t done = 0;
        while (done < n)
        {
            // write may take fewer bytes than asked, so the rest is sent from done: 65536 read and
            // 40000 written leaves 25536 for the next turn.
            const ssize_t written = write(to, buffer + done, static_cast<std::size_t>(n - done));
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                return false;
            done += written;
        }
    }
}

BOOL Fail(DWORD error)
{
    SetLastError(error);
    return FALSE;
}

} // namespace

BOOL CopyFile(const char* existingFile, const char* newFile, BOOL failIfExists)
{
    if (!existingFile || !*existingFile || !newFile || !*newFile)
        return Fail(ERROR_INVALID_PARAMETER);
    const std::string source = FindExistingPath(existingFile);
    const std::string target = FindExistingPath(newFile);
    const int from = open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (from < 0)
        return Fail(ErrorFromErrno(errno));
    struct stat st;
    if (fstat(from, &st) != 0 || S_ISDIR(st.st_mode))
    {
        close(from);
        return Fail(ERROR_ACCESS_DENIED);
    }
    struct stat existing;
    if (stat(target.c_str(), &existing) == 0)
    {
        if (failIfExists || S_ISDIR(existing.st_mode) || !(existing.st_mode & S_IWUSR))
        {
            close(from);
            return Fail(failIfExists ? ERROR_FILE_EXISTS : ERROR_ACCESS_DENIED);
        }
    }
    // Written beside the target and renamed over it, so a failed copy leaves
    // the old file as it was.
    std::string temp = target + ".XXXXXX";
    const int to = mkostemp(temp.data(), O_CLOEXEC);
    if (to < 0)
    {
        // The source was found, so a missing name is the target's folder.
        const DWORD error = errno == ENOENT ? ERROR_PATH_NOT_FOUND : ErrorFromErrno(errno);
        close(from);
        return Fail(error);
    }
    // mkostemp creates the file with mode 0600, so the source's permission bits are set before the
    // rename makes it visible. fsync comes last so the data reaches the disk before the name
    // changes.
    bool ok = CopyContent(from, to) && fchmod(to, st.st_mode & 0777) == 0 && fsync(to) == 0;
    int error = ok ? 0 : (errno ? errno : EIO);
    close(from);
    // A delayed write error can surface at close; it is kept only when no earlier error is.
    if (close(to) != 0 && ok)
    {
        ok = false;
        error = errno;
    }
    if (ok)
    {
        // RENAME_NOREPLACE makes the kernel refuse a target created since the stat above, which
        // comes back as EEXIST.
        const int renamed = failIfExists ? renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD,
                                                     target.c_str(), RENAME_NOREPLACE)
                                         : rename(temp.c_str(), target.c_str());
        if (renamed == 0)
            return TRUE;
        error = errno;
    }
    unlink(temp.c_str());
    return Fail(error == EEXIST ? ERROR_FILE_EXISTS : ErrorFromErrno(error));
}

} // namespace win
