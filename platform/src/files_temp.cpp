/*
 * Finds or creates a folder that only the current user can enter, and places temporary files in
 * it. PrivateFolder chooses the location and has EnsurePrivateFolder vet each level it adds;
 * GetTempPath and CreateTempFile build on its result and treat an empty string as failure.
 */
#include "files_private.h"

#include "win/errors.h"
#include "win/files.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace win {

namespace detail {

bool EnsurePrivateFolder(const std::string& folder)
{
    if (folder.empty())
        return false;
    // An existing entry is accepted here because the checks below decide whether it will do.
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st;
    // lstat: a symbolic link planted in a shared folder must not be followed.
    if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid())
        return false;
    if ((st.st_mode & 077) != 0 && chmod(folder.c_str(), 0700) != 0)
        return false;
    return true;
}

std::string PrivateFolder(const char* sub)
{
    std::string base;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime == '/')
    {
        struct stat st;
        // The runtime directory is used only when this user owns it; otherwise base stays empty
        // and the temporary folder is tried.
        if (stat(runtime, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid())
            base = std::string(runtime) + "/velmora";
    }
    if (base.empty() || !EnsurePrivateFolder(base))
    {
        const char* tmp = std::getenv("TMPDIR");
        const std::string root = (tmp && *tmp == '/') ? tmp : "/tmp";
        // The user id in the name keeps users of one shared folder apart.
        base = root + "/velmora-" + std::to_string(geteuid());
        if (!EnsurePrivateFolder(base))
            return {};
    }
    if (!sub)
        return base;
    std::string folder = base + "/" + sub;
    return EnsurePrivateFolder(folder) ? folder : std::string();
}

} // namespace detail

DWORD GetTempPath(DWORD size, char* buffer)
{
    const std::string folder = detail::PrivateFolder();
    if (folder.empty())
    {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return 0;
    }
    const std::string path = folder + "/";
    // The size must cover the terminator. "/tmp/velmora-1000/" has 18 characters, so a size of 18
    // returns 19, the size needed, and a size of 19 copies and returns 18.
    if (!buffer || size <= path.size())
        return static_cast<DWORD>(path.size() + 1);
    std::memcpy(buffer, path.c_str(), path.size() + 1);
    return static_cast<DWORD>(path.size());
}

int CreateTempFile(const char* prefix, std::string* path)
{
    const std::string folder = detail::PrivateFolder();
    if (folder.empty())
    {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return -1;
    }
    std::string name = folder + "/" + (prefix ? prefix : "") + "XXXXXX";
    // The search starts past the joining slash, so a hit means the prefix itself holds one and
    // would lead out of the folder.
    if (name.find('/', folder.size() + 1) != std::string::npos)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    const int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
    {
        SetLastError(ErrorFromErrno(errno));
        return -1;
    }
    // mkostemp has replaced the X's in name by now. The caller owns the returned descriptor and
    // the file.
    if (path)
        *path = name;
    return fd;
}

} // namespace win
