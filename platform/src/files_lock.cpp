#include "files_private.h"

#include "win/errors.h"
#include "win/files.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace win {

namespace {

// Holds the lock file while the name is taken; a handle to a name taken
// elsewhere holds nothing.
struct NamedLock : KernelObject
{
    int fd = -1;
    std::string path;

    ~NamedLock() override
    {
        if (fd < 0)
            return;
        // Unlinked while still locked, so a waiting opener notices the file
        // changed under it and starts again on a fresh one.
        unlink(path.c_str());
        close(fd);
    }
};

std::uint64_t Fnv1a(const char* text, std::uint64_t hash)
{
    for (const char* p = text; *p; ++p)
    {
        hash ^= static_cast<unsigned char>(*p);
        hash *= 0x100000001b3ull;
    }
    return hash;
}

// The lock file's name tells nothing of the name it stands for.
std::string LockFileName(const char* name)
{
    char text[40];
    std::snprintf(text, sizeof text, "%016llx%016llx.lck",
                  static_cast<unsigned long long>(Fnv1a(name, 0xcbf29ce484222325ull)),
                  static_cast<unsigned long long>(Fnv1a(name, 0x84222325cbf29ce4ull)));
    return text;
}

enum class Take
{
    Taken,
    Held,
    Failed
};

Take TakeLockFile(const std::string& path, int* heldFd)
{
    for (int attempt = 0; attempt < 64; ++attempt)
    {
        const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0)
            return Take::Failed;
        if (flock(fd, LOCK_EX | LOCK_NB) != 0)
        {
            const int error = errno;
            close(fd);
            if (error == EWOULDBLOCK)
                return Take::Taken;
            errno = error;
            return Take::Failed;
        }
        struct stat opened;
        struct stat current;
        if (fstat(fd, &opened) == 0 && stat(path.c_str(), &current) == 0 &&
            opened.st_ino == current.st_ino && opened.st_dev == current.st_dev)
        {
            *heldFd = fd;
            return Take::Held;
        }
        // The previous holder unlinked the file between our open and flock.
        close(fd);
    }
    errno = EAGAIN;
    return Take::Failed;
}

} // namespace

HANDLE CreateSemaphore(const SECURITY_ATTRIBUTES*, LONG initialCount, LONG maximumCount,
                       const char* name)
{
    if (maximumCount <= 0 || initialCount < 0 || initialCount > maximumCount)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto lock = std::make_unique<NamedLock>();
    if (name && *name)
    {
        const std::string folder = detail::PrivateFolder("locks");
        if (folder.empty())
        {
            SetLastError(ERROR_PATH_NOT_FOUND);
            return nullptr;
        }
        const std::string path = folder + "/" + LockFileName(name);
        int fd = -1;
        switch (TakeLockFile(path, &fd))
        {
        case Take::Failed:
            SetLastError(ErrorFromErrno(errno));
            return nullptr;
        case Take::Taken:
        {
            HANDLE handle = RegisterHandle(std::move(lock));
            SetLastError(ERROR_ALREADY_EXISTS);
            return handle;
        }
        case Take::Held:
            lock->fd = fd;
            lock->path = path;
            break;
        }
    }
    HANDLE handle = RegisterHandle(std::move(lock));
    SetLastError(ERROR_SUCCESS);
    return handle;
}

} // namespace win
