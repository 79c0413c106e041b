/*
 * Keeps a Windows-style registry in one text file per hive and serves the Reg* calls from parsed
 * trees held in memory. Calls that touch a key's contents take gRegistryMutex and go through
 * ReadKey or ChangeKey, which bring the hive's cached tree up to date with the disk and run the
 * caller's lambda on the key's node. ChangeKey holds a file lock from that refresh until the new
 * file is in place, so one writer starts from the previous writer's result. Handles store a path,
 * not a node pointer, because a refresh replaces the whole tree.
 */
#include "win/registry.h"

#include "files_private.h"
#include "registry_store.h"
#include "win/errors.h"
#include "win/files.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>

namespace win {

// What an HKEY points to. The path is resolved again on each use, so a handle survives a reload of
// the tree and reports ERROR_KEY_DELETED once its key is gone. An empty path means the root of the
// hive.
struct RegistryKey
{
    // Index into kHiveNames and gHives, so it must stay between 0 and 2.
    int hive = 0;
    std::vector<std::string> path;
    // Rights asked for on opening; ReadKey and ChangeKey compare them with what the operation
    // needs.
    REGSAM access = KEY_ALL_ACCESS;
};

namespace detail {
// The hive numbers must follow the order of kHiveNames. These objects are static and not listed in
// gOpenKeys, so they must not be deleted; RegCloseKey leaves them alone.
RegistryKey gClassesRootKey{0, {}, KEY_ALL_ACCESS};
RegistryKey gCurrentUserKey{1, {}, KEY_ALL_ACCESS};
RegistryKey gLocalMachineKey{2, {}, KEY_ALL_ACCESS};
} // namespace detail

namespace {

using detail::RegNode;
using detail::RegValue;

// Each name is both the store's file name and the first part of its key lines, so changing one
// would leave existing stores unfound.
constexpr const char* kHiveNames[] = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER",
                                      "HKEY_LOCAL_MACHINE"};
// Must equal the number of names above; it also sizes gHives and tBatchChecked.
constexpr int kHiveCount = 3;
// A store file larger than this is not ours; it is read only this far.
constexpr std::size_t kMaxStoreFile = 64u << 20;

// Enough stat data to tell whether the store file was replaced or edited. A default object stands
// for a missing file, and two of those compare equal, so an absent store can be cached too.
struct FileIdentity
{
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    std::int64_t modified = 0;
    // The inode change time moves even when a program sets the modification time back.
    std::int64_t changed = 0;

    bool operator==(const FileIdentity&) const = default;
};

// One hive as last read or written. The tree counts only while `loaded` is set; folder, generation
// and identity record which state of the disk it mirrors.
struct HiveCache
{
    bool loaded = false;
    std::string folder;
    std::unique_ptr<RegNode> root;
    std::uint64_t generation = 0;
    FileIdentity identity;
    // Set when parsing skipped something; SaveHive then sets the old file aside before replacing
    // it.
    bool damaged = false;
};

// Guards the folder override, the cached trees and the set of open handles. It is taken before a
// StoreLock, and that order must stay the same everywhere.
std::mutex gRegistryMutex;
std::string gFolderOverride;
HiveCache gHives[kHiveCount];
// Handles made by NewHandle and not closed yet. Looking a pointer up here first means an unknown
// one is refused without being dereferenced.
std::unordered_set<RegistryKey*> gOpenKeys;

// The reads of a RegistryReadBatch: how deep, and which hives were looked
// at on the disk since the outermost began (a change of folder unloads the
// cache, so that it is looked at again).
thread_local int tReadBatchDepth = 0;
thread_local bool tBatchChecked[kHiveCount] = {};

FileIdentity IdentityOf(const struct stat& st)
{
    FileIdentity id;
    id.exists = true;
    id.device = st.st_dev;
    id.inode = st.st_ino;
    id.size = st.st_size;
    // Folded into nanoseconds so that one comparison covers both parts: 5 s and 7 ns become
    // 5000000007.
    id.modified = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    id.changed = static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return id;
}

FileIdentity IdentityOfPath(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? IdentityOf(st) : FileIdentity{};
}

// Under the test runner (VELMORA_TEST set) a store nobody chose lives in a
// folder of its own for this process, so tests never touch the user's
// settings. Chosen once, so forked children share it; removed at exit.
const std::string& TestRunFolder()
{
    // Taken on the first call. A forked child inherits the exit handler but has another process
    // id, so its exit leaves the folder to the process that made it.
    static const pid_t owner = getpid();
    // Never destroyed: the exit handler below still needs it.
    static const std::string* folder = [] {
        std::string path = detail::PrivateFolder();
        if (!path.empty())
        {
            path += "/registry-XXXXXX";
            // mkdtemp replaces the X characters inside `path` itself, so the string then holds the
            // real name.
            if (!mkdtemp(path.data()))
                path.clear();
        }
        if (!path.empty())
        {
            std::atexit([] {
                if (getpid() == owner)
                {
                    std::error_code ignored;
                    std::filesystem::remove_all(TestRunFolder(), ignored);
                }
            });
        }
        return new std::string(path);
    }();
    return *folder;
}

std::string DefaultFolder()
{
    // The first match wins: the explicit directory, the test folder, the XDG configuration folder,
    // then the home directory. A variable that is set but empty counts as unset.
    if (const char* dir = std::getenv("VELMORA_REGISTRY_DIR"); dir && *dir)
        return dir;
    if (const char* test = std::getenv("VELMORA_TEST"); test && *test)
    {
        if (const std::string& folder = TestRunFolder(); !folder.empty())
            return folder;
    }
    // A relative value is ignored, as it would make the store depend on the working directory.
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config == '/')
        return std::string(config) + "/velmora";
    const char* home = std::getenv("HOME");
    if (!home || !*home)
    {
        // Without HOME the account's passwd entry decides, and /tmp serves when there is no entry
        // either.
        const passwd* pw = getpwuid(getuid());
        home = pw ? pw->pw_dir : "/tmp";
    }
    return std::string(home) + "/.config/velmora";
}

// Worked out afresh on each call, so a changed environment variable takes effect; Refresh notices
// the new folder and reloads.
std::string CurrentFolder() { return gFolderOverride.empty() ? DefaultFolder() : gFolderOverride; }

std::string StorePath(const std::string& folder, int hive)
{
    return folder + "/" + kHiveNames[hive] + ".reg";
}

// Creates the folder and its missing parents; the last one private.
bool MakeFolder(const std::string& folder)
{
    struct stat st;
    // Something that exists but is not a directory makes this fail without setting errno, which is
    // why ChangeKey has a fallback error.
    if (stat(folder.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode);
    // The recursion ends at an existing folder, or when there is no parent left to strip.
    const std::string_view parent = PathFolder(folder);
    if (!parent.empty() && parent != folder && !MakeFolder(std::string(parent)))
        return false;
    // Another process may create the folder between the stat and the mkdir, so EEXIST counts as
    // success.
    return mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

std::uint64_t ReadGeneration(int lockFd)
{
    // A missing lock file, or one still shorter than eight bytes, counts as generation 0.
    unsigned char bytes[8] = {};
    if (lockFd < 0 || pread(lockFd, bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes))
        return 0;
    // The lowest byte comes first in the file, so the loop starts at the top one: bytes 05 01
    // followed by zeros give 1 * 256 + 5 = 261.
    std::uint64_t generation = 0;
    for (int i = 7; i >= 0; --i)
        generation = (generation << 8) | bytes[i];
    return generation;
}

// Writes the byte order that ReadGeneration expects. The caller must hold the exclusive lock, or
// two writers could store the same number.
void WriteGeneration(int lockFd, std::uint64_t generation)
{
    unsigned char bytes[8];
    for (int i = 0; i < 8; ++i)
        bytes[i] = static_cast<unsigned char>(generation >> (8 * i));
    if (pwrite(lockFd, bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes))
        return; // readers then notice the change by the file's identity alone
}

// The flock that orders the store's writers; released on destruction.
class StoreLock
{
  public:
    // The lock sits on a file of its own because SaveHive replaces the store by rename, and a lock
    // on the old inode would not stop someone who opens the new one.
    StoreLock(const std::string& storePath, bool exclusive)
    {
        const std::string path = storePath + ".lock";
        // Readers do not create the lock file, so merely reading leaves no trace on the disk.
        // Without it fd() is -1; ReadKey carries on unlocked, while ChangeKey gives up.
        fd_ = exclusive ? open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)
                        : open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_ >= 0 && flock(fd_, exclusive ? LOCK_EX : LOCK_SH) != 0)
        {
            close(fd_);
            fd_ = -1;
        }
    }
    ~StoreLock()
    {
        // Closing the descriptor also gives up the flock.
        if (fd_ >= 0)
            close(fd_);
    }
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;
    int fd() const { return fd_; }

  private:
    int fd_ = -1;
};

// Returns empty text when the file cannot be opened, and `identity` then says that it does not
// exist. A read error ends the loop and returns what was read so far.
std::string ReadWholeFile(const std::string& path, FileIdentity* identity)
{
    std::string text;
    *identity = FileIdentity{};
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return text;
    struct stat st;
    // Taken from the open descriptor, not the path, so the identity belongs to the bytes read even
    // if another file is renamed into place meanwhile.
    if (fstat(fd, &st) == 0)
        *identity = IdentityOf(st);
    char buffer[65536];
    while (text.size() < kMaxStoreFile)
    {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    close(fd);
    return text;
}

// Brings the cached tree up to the file on disk.
HiveCache& Refresh(int hive, const std::string& folder, int lockFd)
{
    // Any RegNode pointer taken from this hive before the call may be dangling afterwards, as a
    // reload destroys the old tree.
    HiveCache& cache = gHives[hive];
    const std::string path = StorePath(folder, hive);
    const std::uint64_t generation = ReadGeneration(lockFd);
    // Both checks are needed. The generation catches a rewrite whose size and timestamps happen to
    // match, and the identity catches an edit by a program that knows nothing of the lock file.
    if (cache.loaded && cache.folder == folder && cache.generation == generation &&
        cache.identity == IdentityOfPath(path))
        return cache;
    FileIdentity identity;
    const std::string text = ReadWholeFile(path, &identity);
    // A missing file gives empty text, which parses to a bare root without being marked as
    // damaged.
    cache.root = detail::ParseHive(text, kHiveNames[hive], &cache.damaged);
    cache.loaded = true;
    cache.folder = folder;
    cache.generation = generation;
    cache.identity = identity;
    return cache;
}

bool WriteAll(int fd, const std::string& text)
{
    // write may accept only part of the text, so the loop goes on from the first byte not yet
    // written.
    std::size_t done = 0;
    while (done < text.size())
    {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Writes the hive beside the store file and renames it into place. The data
// is synced before the rename so a crash leaves the old file or the new one,
// never an empty one; the folder is not synced, which at worst loses the
// last change, not the store.
DWORD SaveHive(HiveCache& cache, int hive, int lockFd)
{
    const std::string path = StorePath(cache.folder, hive);
    // The temporary file must be in the store's own folder, since rename cannot cross file
    // systems. mkostemp fills in the X characters and creates the file for the owner alone.
    std::string temp = cache.folder + "/." + kHiveNames[hive] + ".reg.XXXXXX";
    const int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return ErrorFromErrno(errno);
    const std::string text = detail::SerializeHive(*cache.root, kHiveNames[hive]);
    if (!WriteAll(fd, text) || fsync(fd) != 0)
    {
        // Saved before close and unlink, which may overwrite errno.
        const int error = errno ? errno : EIO;
        close(fd);
        unlink(temp.c_str());
        return ErrorFromErrno(error);
    }
    close(fd);
    if (cache.damaged && cache.identity.exists)
    {
        // Keep what could not be read, for the user to look at.
        const std::string bad = path + ".bad";
        // link fails when the target exists, so an older copy has to go first. The rename is the
        // fallback for file systems without hard links.
        unlink(bad.c_str());
        if (link(path.c_str(), bad.c_str()) != 0)
            rename(path.c_str(), bad.c_str());
    }
    if (rename(temp.c_str(), path.c_str()) != 0)
    {
        const int error = errno;
        unlink(temp.c_str());
        return ErrorFromErrno(error);
    }
    cache.damaged = false;
    // Raised only after the new file is in place, while the exclusive lock is still held. Other
    // processes see a number that differs from their cached one and reload; this process stores
    // the same number and the new identity, so it need not parse its own output.
    cache.generation = ReadGeneration(lockFd) + 1;
    WriteGeneration(lockFd, cache.generation);
    cache.identity = IdentityOfPath(path);
    return ERROR_SUCCESS;
}

// An empty path gives back `node` itself; a missing step gives null. The pointer is good only
// until the next Refresh of that hive.
RegNode* Resolve(RegNode* node, const std::vector<std::string>& path)
{
    for (const std::string& name : path)
    {
        if (!node)
            return nullptr;
        node = node->FindChild(name);
    }
    return node;
}

bool IsPredefined(HKEY key)
{
    return key == HKEY_CLASSES_ROOT || key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE;
}

// Needs gRegistryMutex, as it reads gOpenKeys. Null is never valid.
bool IsValidKey(HKEY key) { return key && (IsPredefined(key) || gOpenKeys.count(key) != 0); }

// Splits "a\b\c"; a trailing '\' is allowed, an empty name in between is not.
DWORD SplitSubKey(const char* subKey, std::vector<std::string>* parts)
{
    parts->clear();
    if (!subKey)
        return ERROR_SUCCESS;
    std::string_view rest = subKey;
    // Just one trailing separator is dropped. A lone '\' therefore means the key itself, as null
    // and "" do, while two at the end leave an empty name that is refused below.
    if (!rest.empty() && rest.back() == '\\')
        rest.remove_suffix(1);
    if (rest.empty())
        return ERROR_SUCCESS;
    while (true)
    {
        const std::size_t sep = rest.find('\\');
        const std::string_view part = rest.substr(0, sep);
        // For "a\b" the parts are "a" and "b". On an error `parts` may already hold the names
        // before the bad one, so callers must not use it.
        if (part.empty() || part.size() > kMaxRegKeyName)
            return ERROR_INVALID_PARAMETER;
        parts->emplace_back(part);
        if (sep == std::string_view::npos)
            return ERROR_SUCCESS;
        rest.remove_prefix(sep + 1);
    }
}

// The caller must hold gRegistryMutex. The object lives until RegCloseKey deletes it.
HKEY NewHandle(int hive, std::vector<std::string> path, REGSAM access)
{
    auto* key = new RegistryKey{hive, std::move(path), access};
    gOpenKeys.insert(key);
    return key;
}

// Replaces the caller's spelling with the stored one: opening "SOFTWARE" where the tree has
// "Software" records "Software". From the first missing key on, the names stay as given.
std::vector<std::string> SpellingOf(RegNode* root, const std::vector<std::string>& path)
{
    std::vector<std::string> spelled;
    RegNode* node = root;
    for (const std::string& name : path)
    {
        node = node ? node->FindChild(name) : nullptr;
        spelled.push_back(node ? node->name : name);
    }
    return spelled;
}

// Runs `read` on the key's node, the tree being current. ERROR_KEY_DELETED
// when the key no longer exists.
LONG ReadKey(HKEY key, REGSAM needed, const std::function<LONG(RegNode&)>& read)
{
    if (!IsValidKey(key))
        return ERROR_INVALID_HANDLE;
    // All needed bits must be present; callers that pass 0 skip the rights check.
    if ((key->access & needed) != needed)
        return ERROR_ACCESS_DENIED;
    const std::string folder = CurrentFolder();
    HiveCache* cache = &gHives[key->hive];
    // Inside a batch the disk is looked at once per hive, so later reads may miss what another
    // process writes meanwhile. A cache that was unloaded or belongs to another folder is
    // refreshed all the same.
    const bool batched = tReadBatchDepth > 0;
    if (!batched || !tBatchChecked[key->hive] || !cache->loaded || cache->folder != folder)
    {
        // The shared lock covers only the refresh. After that gRegistryMutex, held by the caller,
        // keeps the tree in place while `read` runs.
        StoreLock lock(StorePath(folder, key->hive), false);
        cache = &Refresh(key->hive, folder, lock.fd());
        if (batched)
            tBatchChecked[key->hive] = true;
    }
    RegNode* node = Resolve(cache->root.get(), key->path);
    if (!node)
        return ERROR_KEY_DELETED;
    // `read` must copy out what it needs, since the node may be gone once the mutex is released.
    return read(*node);
}

// Runs `change` on the key's node under the store's write lock, and writes
// the store when it reports a change.
LONG ChangeKey(HKEY key, REGSAM needed, const std::function<LONG(RegNode&, bool*)>& change)
{
    if (!IsValidKey(key))
        return ERROR_INVALID_HANDLE;
    if ((key->access & needed) != needed)
        return ERROR_ACCESS_DENIED;
    const std::string folder = CurrentFolder();
    // The folder has to exist before the lock file can be created in it.
    if (!MakeFolder(folder))
        return ErrorFromErrno(errno ? errno : EACCES);
    StoreLock lock(StorePath(folder, key->hive), true);
    if (lock.fd() < 0)
        return ErrorFromErrno(errno ? errno : EACCES);
    // Refreshing under the exclusive lock is what keeps other processes' changes: the whole hive
    // is written back, so a stale tree would undo them.
    HiveCache& cache = Refresh(key->hive, folder, lock.fd());
    RegNode* node = Resolve(cache.root.get(), key->path);
    if (!node)
        return ERROR_KEY_DELETED;
    bool changed = false;
    const LONG result = change(*node, &changed);
    // `change` must set `changed` whenever it alters the tree; otherwise the cache would differ
    // from the disk and nothing would be saved.
    if (!changed)
        return result;
    const DWORD saved = SaveHive(cache, key->hive, lock.fd());
    if (saved != ERROR_SUCCESS)
    {
        // Drop the change that did not reach the disk.
        cache.loaded = false;
        return static_cast<LONG>(saved);
    }
    return result;
}

// What a query hands out: text values always end in a zero.
std::vector<BYTE> ValueBytes(const RegValue& value)
{
    // Works on a copy, so the stored bytes stay as they were set. A REG_SZ holding just the bytes
    // of "ab" comes out as three bytes.
    std::vector<BYTE> bytes = value.data;
    if ((value.type == REG_SZ || value.type == REG_EXPAND_SZ) && (bytes.empty() || bytes.back() != 0))
        bytes.push_back(0);
    return bytes;
}

LONG CopyValueOut(const RegValue& value, DWORD* type, BYTE* data, DWORD* dataSize)
{
    // The type is reported even when the data turns out not to fit.
    if (type)
        *type = value.type;
    if (!dataSize)
        return data ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
    const std::vector<BYTE> bytes = ValueBytes(value);
    const auto needed = static_cast<DWORD>(bytes.size());
    // Without a buffer this is a question about the size, and it succeeds.
    if (!data)
    {
        *dataSize = needed;
        return ERROR_SUCCESS;
    }
    // The needed size is reported and the buffer left untouched, so the caller can allocate and
    // ask again.
    if (*dataSize < needed)
    {
        *dataSize = needed;
        return ERROR_MORE_DATA;
    }
    if (needed)
        std::memcpy(data, bytes.data(), needed);
    *dataSize = needed;
    return ERROR_SUCCESS;
}

// `size` goes in as the room including the final zero and comes out as the length without it:
// "Fonts" needs 6 and reports 5. When the name does not fit, neither the buffer nor `size`
// changes.
LONG CopyNameOut(const std::string& name, char* buffer, DWORD* size)
{
    if (name.size() + 1 > *size)
        return ERROR_MORE_DATA;
    std::memcpy(buffer, name.c_str(), name.size() + 1);
    *size = static_cast<DWORD>(name.size());
    return ERROR_SUCCESS;
}

} // namespace

LONG RegOpenKeyEx(HKEY key, const char* subKey, DWORD, REGSAM desired, HKEY* result)
{
    if (!result)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    std::vector<std::string> parts;
    // A malformed name cannot belong to an existing key, so opening reports it as not found;
    // RegCreateKeyEx passes the parameter error on.
    if (const DWORD error = SplitSubKey(subKey, &parts))
        return static_cast<LONG>(error == ERROR_INVALID_PARAMETER ? ERROR_FILE_NOT_FOUND : error);
    std::lock_guard<std::mutex> guard(gRegistryMutex);
    // Checked here as well as in ReadKey, because the path and hive are read from the handle
    // first.
    if (!IsValidKey(key))
        return ERROR_INVALID_HANDLE;
    std::vector<std::string> path = key->path;
    path.insert(path.end(), parts.begin(), parts.end());
    const int hive = key->hive;
    // Asks for no rights on the parent handle; `desired` applies to the new handle only. ReadKey
    // refreshes the tree before the lambda runs, so the root must be fetched inside it.
    return ReadKey(key, 0, [&](RegNode&) -> LONG {
        RegNode* root = gHives[hive].root.get();
        if (!Resolve(root, path))
            return ERROR_FILE_NOT_FOUND;
        *result = NewHandle(hive, SpellingOf(root, path), desired);
        return ERROR_SUCCESS;
    });
}

LONG RegOpenKey(HKEY key, const char* subKey, HKEY* result)
{
    return RegOpenKeyEx(key, subKey, 0, KEY_ALL_ACCESS, result);
}

LONG RegCreateKeyEx(HKEY key, const char* subKey, DWORD, char*, DWORD, REGSAM desired,
                    const SECURITY_ATTRIBUTES*, HKEY* result, DWORD* disposition)
{
    if (!result)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    std::vector<std::string> parts;
    if (const DWORD error = SplitSubKey(subKey, &parts))
        return static_cast<LONG>(error);
    std::lock_guard<std::mutex> guard(gRegistryMutex);
    if (!IsValidKey(key))
        return ERROR_INVALID_HANDLE;
    const int hive = key->hive;
    std::vector<std::string> path = key->path;
    path.insert(path.end(), parts.begin(), parts.end());
    // Shared by both routes below, so the handle gets the stored spelling either way.
    const auto open = [&](RegNode* root, DWORD how) {
        *result = NewHandle(hive, SpellingOf(root, path), desired);
        if (disposition)
            *disposition = how;
        return static_cast<LONG>(ERROR_SUCCESS);
    };
    // An existing key is opened without touching the store file.
    const LONG found = ReadKey(key, 0, [&](RegNode&) -> LONG {
        RegNode* root = gHives[hive].root.get();
        return Resolve(root, path) ? open(root, REG_OPENED_EXISTING_KEY) : ERROR_FILE_NOT_FOUND;
    });
    // Only a missing target goes on to the write; success, an invalid handle and a deleted base
    // key all end here.
    if (found != ERROR_FILE_NOT_FOUND)
        return found;
    // The lookup is repeated because another process may have created the key between the two
    // locks. In that case nothing changes, no file is written and the disposition says the key was
    // already there.
    return ChangeKey(key, 0, [&](RegNode& base, bool* changed) -> LONG {
        RegNode* node = &base;
        // Creates each missing level. With "a\b\c" and only "a" present, "b" and "c" are added and
        // a single save writes both.
        for (const std::string& name : parts)
        {
            RegNode* child = node->FindChild(name);
            if (!child)
            {
                child = node->AddChild(name);
                *changed = true;
            }
            node = child;
        }
        return open(gHives[hive].root.get(),
                    *changed ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY);
    });
}

LONG RegCreateKey(HKEY key, const char* subKey, HKEY* result)
{
    return RegCreateKeyEx(key, subKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                          nullptr, result, nullptr);
}

LONG RegCloseKey(HKEY key)
{
    if (IsPredefined(key))
        return ERROR_SUCCESS;
    std::lock_guard<std::mutex> guard(gRegistryMutex);
    // Erasing first means a second close of the same handle finds nothing and does not delete
    // twice.
    if (!key || gOpenKeys.erase(key) == 0)
        return ERROR_INVALID_HANDLE;
    delete key;
    return ERROR_SUCCESS;
}

LONG RegQueryValueEx(HKEY key, const char* valueName, DWORD*, DWORD* type, BYTE* data,
                     DWORD* dataSize)
{
    // A null name and "" both mean the key's unnamed value.
    const std::string name = valueName ? valueName : "";
    std::lock_guard<std::mutex> guard(gRegistryMutex);
    return ReadKey(key, KEY_QUERY_VALUE, [&](RegNode& node) -> LONG {
        const RegValue* value = node.FindValue(name);
        if (!value)
            return ERROR_FILE_NOT_FOUND;
        return CopyValueOut(*value, type, data, dataSize);
    });
}

LONG RegSetValueEx(HKEY key, const char* valueName, DWORD, DWORD type, const BYTE* data,
                   DWORD dataSize)
{
    // Null data is fine with size 0 and stores an empty value.
    if (!data && dataSize)
        return ERROR_INVALID_PARAMETER;
    const std::string name = valueName ? valueName : "";
    if (name.size() > kMaxRegValueName)
        return ERROR_INVALID_PARAMETER;
    // The bytes are kept exactly as given; a zero missing from a text value is added only when it
    // is read, by ValueBytes.
    std::vector<BYTE> bytes(data, data + dataSize);
    std::lock_guard<std::mutex> guard(gRegistryMutex);
    return ChangeKey(key, KEY_SET_VALUE, [&](RegNode& node, bool* changed) -> LONG {
        RegValue* value = node.FindValue(name);
        if (!value)
        {
            node.values.push_back(RegValue{name, type, std::move(bytes)});
            *changed = true;
        }
        else if (value->type != type || value->data != bytes)
        {
            value->type = type;
            value->data = std::move(bytes);
            *changed = true;
        }
        return ERROR_SUCCESS;
    });
}

LONG RegDeleteValue(HKEY key, const char* valueName)
{
    const std::string name = valueName ? valueName : "";
    std::lock_guard<std::mutex> guard(gRegistryMutex);
    return ChangeKey(key, KEY_SET_VALUE, [&](RegNode& node, bool* changed) -> LONG {
        for (auto it = node.values.begin(); it != node.values.end(); ++it)
        {
            // Compared as FindValue does, but with an iterator at hand for the erase. Returning at
            // once matters, because the erase invalidates `it`.
            if (EqualNoCase(it->name, name))
            {
                node.values.erase(it);
                *changed = true;
                return ERROR_SUCCESS;
            }
        }
        return ERROR_FILE_NOT_FOUND;
    });
}

LONG RegDeleteKey(HKEY key, const char* subKey)
{
    if (!subKey)
        return ERROR_INVALID_PARAMETER;
    std::vector<std::string> parts;
    if (SplitSubKey(subKey, &parts) != ERROR_SUCCESS)
        return ERROR_FILE_NOT_FOUND;
    std::lock_guard<std::mutex> guard(gRegistryMutex);
    if (!IsValidKey(key))
        return ERROR_INVALID_HANDLE;
    // Past this check `path` has at least one name, which the end() - 1 and back() below rely on.
    // An empty subKey on an ordinary handle deletes that handle's own key.
    if (parts.empty() && key->path.empty())
        return ERROR_ACCESS_DENIED; // a hive itself cannot go
    const int hive = key->hive;
    std::vector<std::string> path = key->path;
    path.insert(path.end(), parts.begin(), parts.end());
    return ChangeKey(key, 0, [&](RegNode&, bool* changed) -> LONG {
        // Starts from the root, not from the handle's node, since the parent of the target may lie
        // above that node.
        RegNode* root = gHives[hive].root.get();
        const std::vector<std::string> parentPath(path.begin(), path.end() - 1);
        RegNode* parent = Resolve(root, parentPath);
        RegNode* target = parent ? parent->FindChild(path.back()) : nullptr;
        if (!target)
            return ERROR_FILE_NOT_FOUND;
        // Only a key without subkeys can go, so a branch has to be deleted from its leaves
        // upwards.
        if (!target->children.empty())
            return ERROR_ACCESS_DENIED;
        parent->children.erase(parent->children.begin() +
                               static_cast<std::ptrdiff_t>(parent->ChildIndex(target)));
        *changed = true;
        return ERROR_SUCCESS;
    });
}

LONG RegEnumKeyEx(HKEY key, DWORD index, char* name, DWORD* nameSize, DWORD*, char* keyClass,
                  DWORD* classSize, FILETIME* lastWrite)
{
    if (!name || !nameSize)
        return ERROR_INVALID_PARAMETER;
    std::lock_guard<std::mutex> guard(gRegistryMutex);
    return ReadKey(key, KEY_ENUMERATE_SUB_KEYS, [&](RegNode& node) -> LONG {
        // Indexes follow the order of creation and close up after a deletion: once key 0 is
        // deleted, the former key 1 is key 0.
        if (index >= node.children.size())
            return ERROR_NO_MORE_ITEMS;
        const LONG copied = CopyNameOut(node.children[index]->name, name, nameSize);
        if (copied != ERROR_SUCCESS)
            return copied;
        // Keys have no stored class or write time, so these outputs are empty or zero.
        if (keyClass && classSize && *classSize)
            keyClass[0] = '\0';
        if (classSize)
            *classSize = 0;
        if (lastWrite)
            *lastWrite = FILETIME{};
        return ERROR_SUCCESS;
    });
}

LONG RegEnumKey(HKEY key, DWORD index, char* name, DWORD nameSize)
{
    // `nameSize` is a copy here, so the caller does not learn the length of the name.
    return RegEnumKeyEx(key, index, name, &nameSize, nullptr, nullptr, nullptr, nullptr);
}

LONG RegEnumValue(HKEY key, DWORD index, char* valueName, DWORD* valueNameSize, DWORD*,
                  DWORD* type, BYTE* data, DWORD* dataSize)
{
    if (!valueName || !valueNameSize)
        return ERROR_INVALID_PARAMETER;
    std::lock_guard<std::mutex> guard(gRegistryMutex);
    return ReadKey(key, KEY_QUERY_VALUE, [&](RegNode& node) -> LONG {
        if (index >= node.values.size())
            return ERROR_NO_MORE_ITEMS;
        const RegValue& value = node.values[index];
        // The name is copied before the data. If the data then does not fit, *valueNameSize
        // already holds the length without the zero, and the caller must set it to the buffer size
        // again before a retry.
        const LONG copied = CopyNameOut(value.name, valueName, valueNameSize);
        if (copied != ERROR_SUCCESS)
            return copied;
        return CopyValueOut(value, type, data, dataSize);
    });
}

LONG RegQueryInfoKey(HKEY key, char* keyClass, DWORD* classSize, DWORD*, DWORD* subKeys,
                     DWORD* maxSubKeyLen, DWORD* maxClassLen, DWORD* values,
                     DWORD* maxValueNameLen, DWORD* maxValueLen, DWORD* securityDescriptor,
                     FILETIME* lastWrite)
{
    std::lock_guard<std::mutex> guard(gRegistryMutex);
    return ReadKey(key, KEY_QUERY_VALUE, [&](RegNode& node) -> LONG {
        // The name lengths leave out the final zero, so a caller adds one for its buffer: names
        // "ab" and "abcd" give 4 and need 5 bytes.
        DWORD longestKey = 0;
        for (const auto& child : node.children)
            longestKey = std::max<DWORD>(longestKey, static_cast<DWORD>(child->name.size()));
        DWORD longestName = 0;
        DWORD longestData = 0;
        for (const RegValue& value : node.values)
        {
            longestName = std::max<DWORD>(longestName, static_cast<DWORD>(value.name.size()));
            // Measured through ValueBytes, so the added zero is counted and a buffer of this size
            // is enough for RegQueryValueEx.
            longestData = std::max<DWORD>(longestData, static_cast<DWORD>(ValueBytes(value).size()));
        }
        if (keyClass && classSize && *classSize)
            keyClass[0] = '\0';
        if (classSize)
            *classSize = 0;
        if (subKeys)
            *subKeys = static_cast<DWORD>(node.children.size());
        if (maxSubKeyLen)
            *maxSubKeyLen = longestKey;
        if (maxClassLen)
            *maxClassLen = 0;
        if (values)
            *values = static_cast<DWORD>(node.values.size());
        if (maxValueNameLen)
            *maxValueNameLen = longestName;
        if (maxValueLen)
            *maxValueLen = longestData;
        if (securityDescriptor)
            *securityDescriptor = 0;
        if (lastWrite)
            *lastWrite = FILETIME{};
        return ERROR_SUCCESS;
    });
}

RegistryReadBatch::RegistryReadBatch()
{
    // Only the outermost batch clears the marks; a nested one shares what was already checked.
    // Depth and marks are per thread, so a batch must end on the thread that began it.
    if (tReadBatchDepth++ == 0)
        std::fill(std::begin(tBatchChecked), std::end(tBatchChecked), false);
}

RegistryReadBatch::~RegistryReadBatch() { --tReadBatchDepth; }

void SetRegistryDirectory(const std::string& folder)
{
    std::lock_guard<std::mutex> guard(gRegistryMutex);
    // An empty string goes back to the default folder. Open handles stay valid and resolve their
    // paths in the new store.
    gFolderOverride = folder;
    for (HiveCache& cache : gHives)
        cache.loaded = false;
}

std::string GetRegistryDirectory()
{
    std::lock_guard<std::mutex> guard(gRegistryMutex);
    return CurrentFolder();
}

} // namespace win
