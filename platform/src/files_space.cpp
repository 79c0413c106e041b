/*
 * Answers free and total space for the file system that holds a path, by scaling the block counts
 * of statvfs to bytes.
 */
#include "win/errors.h"
#include "win/files.h"

#include <cerrno>
#include <sys/statvfs.h>

namespace win {

BOOL GetDiskFreeSpaceEx(const char* path, std::uint64_t* freeToCaller, std::uint64_t* total,
                        std::uint64_t* totalFree)
{
    if (!path || !*path)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::string native = FindExistingPath(path);
    struct statvfs fs;
    if (statvfs(native.c_str(), &fs) != 0)
    {
        SetLastError(errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : ErrorFromErrno(errno));
        return FALSE;
    }
    // Block counts are in fragment units, with f_bsize standing in when that size is zero: 1000
    // blocks of 4096 give 4096000 bytes.
    const std::uint64_t unit = fs.f_frsize ? fs.f_frsize : fs.f_bsize;
    // f_bavail leaves out the blocks reserved for root, which f_bfree below includes.
    if (freeToCaller)
        *freeToCaller = static_cast<std::uint64_t>(fs.f_bavail) * unit;
    if (total)
        *total = static_cast<std::uint64_t>(fs.f_blocks) * unit;
    if (totalFree)
        *totalFree = static_cast<std::uint64_t>(fs.f_bfree) * unit;
    return TRUE;
}

} // namespace win
