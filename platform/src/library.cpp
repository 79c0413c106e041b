/*
 * Maps the Windows module calls onto dlopen, dlsym and dlclose. LoadLibrary finds the shared
 * object through OpenLibrary and records it in one process-wide list; the address of that record
 * is the handle the other calls check against the list under gModuleMutex. The running program has
 * its own record outside the list. Failures set the last error code, and failed loads and symbol
 * lookups also leave the loader's text for GetLibraryErrorText on the same thread.
 */
#include "win/library.h"

#include "win/errors.h"
#include "win/files.h"

#include <cstring>
#include <dlfcn.h>
#include <link.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace win {

// One record per dlopen handle, shared by repeated loads of the same library; references counts
// the LoadLibrary calls not yet matched by FreeLibrary.
struct ModuleObject
{
    void* dl = nullptr;
    std::string path;
    std::string requestedName;
    int references = 0;
};

namespace {

std::mutex gModuleMutex;
// Loaded libraries stay loaded until the process ends (lazily loaded system
// libraries are never let go): the list is never destroyed, so its modules
// stay reachable through exit.
// Made on first use, so a copy of the layer that never loads a library
// (one inside a library) allocates nothing.
std::vector<ModuleObject*>& Modules()
{
    static auto* modules = new std::vector<ModuleObject*>;
    return *modules;
}
ModuleObject gProgramModule;
// Not cleared on success, so it is meaningful only right after a failed call on this thread.
thread_local std::string tLoaderError;

std::string ProgramPath()
{
    std::string path(4096, '\0');
    const ssize_t n = readlink("/proc/self/exe", path.data(), path.size() - 1);
    // readlink writes no terminator, so its count sets the length; a failure leaves an empty path.
    path.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return path;
}

bool IsRegularFile(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// File names a bare library name may have on this system.
std::vector<std::string> CandidateNames(const std::string& name)
{
    // A versioned name such as libfoo.so.2 is kept as it stands; plain foo gives libfoo.so, then
    // foo.so.
    if (name.find(".so") != std::string::npos)
        return {name};
    std::string stem(HasExtension(name, "dll") ? PathWithoutExtension(name) : name);
    return {"lib" + stem + ".so", stem + ".so"};
}

// A name with a folder is tried only at that path. A bare name is looked for beside the program,
// then through the loader's own search. On failure error receives the loader's text and the last
// error code is set.
void* OpenLibrary(const std::string& name, std::string* error)
{
    void* dl = nullptr;
    if (name.find_first_of("/\\") != std::string::npos)
    {
        const std::string path = FindExistingPath(name);
        dl = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!dl)
        {
            const char* text = dlerror();
            *error = text ? text : "";
            SetLastError(IsRegularFile(path) ? ERROR_BAD_EXE_FORMAT : ERROR_MOD_NOT_FOUND);
        }
        return dl;
    }
    const std::vector<std::string> names = CandidateNames(name);
    const std::string programFolder(PathFolder(ProgramPath()));
    // The program's own folder comes first, so the copy shipped with it wins.
    for (const std::string& candidate : names)
    {
        const std::string path = FindExistingPath(PathJoin(programFolder, candidate));
        if (!programFolder.empty() && IsRegularFile(path))
        {
            dl = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (dl)
                return dl;
            const char* text = dlerror();
            *error = text ? text : "";
            // A copy beside the program that fails to load ends the search; a system copy is not
            // tried in its place.
            SetLastError(ERROR_BAD_EXE_FORMAT);
            return nullptr;
        }
    }
    for (const std::string& candidate : names)
    {
        dl = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (dl)
            return dl;
        const char* text = dlerror();
        if (error->empty() && text)
            *error = text;
    }
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
}

std::string LoadedPath(void* dl, const std::string& fallback)
{
    // The link map names the file the loader really picked, which may differ from the requested
    // name.
    link_map* map = nullptr;
    if (dlinfo(dl, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name && *map->l_name)
    {
        char resolved[PATH_MAX];
        if (realpath(map->l_name, resolved))
            return resolved;
        return map->l_name;
    }
    return fallback;
}

// Compares addresses without dereferencing module, so a freed handle may be passed. The caller
// must hold gModuleMutex.
bool IsLoaded(HMODULE module)
{
    for (ModuleObject* m : Modules())
        if (m == module)
            return true;
    return false;
}

} // namespace

HMODULE LoadLibrary(const char* name)
{
    if (!name || !*name)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::string error;
    void* dl = OpenLibrary(name, &error);
    if (!dl)
    {
        tLoaderError = error;
        return nullptr;
    }
    // Taken only after dlopen, since a library's initialisers may call LoadLibrary themselves and
    // this mutex is not recursive.
    std::lock_guard<std::mutex> lock(gModuleMutex);
    for (ModuleObject* m : Modules())
    {
        // dlopen returns the same handle for a library already open and raises its own count,
        // which the dlclose in each FreeLibrary lowers again.
        if (m->dl == dl)
        {
            ++m->references;
            return m;
        }
    }
    auto* module = new ModuleObject;
    module->dl = dl;
    module->path = LoadedPath(dl, name);
    module->requestedName = name;
    module->references = 1;
    Modules().push_back(module);
    return module;
}

BOOL FreeLibrary(HMODULE module)
{
    if (module == &gProgramModule)
        return TRUE;
    std::lock_guard<std::mutex> lock(gModuleMutex);
    if (!module || !IsLoaded(module))
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    dlclose(module->dl);
    if (--module->references == 0)
    {
        std::erase(Modules(), module);
        delete module;
    }
    return TRUE;
}

FARPROC GetProcAddress(HMODULE module, const char* name)
{
    // Names below 0x10000 would be export ordinals, which shared objects lack.
    if (!name || reinterpret_cast<ULONG_PTR>(name) < 0x10000)
    {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    void* dl = nullptr;
    {
        std::lock_guard<std::mutex> lock(gModuleMutex);
        if (module == &gProgramModule)
            dl = RTLD_DEFAULT;
        else if (module && IsLoaded(module))
            dl = module->dl;
    }
    if (!dl)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // Clears any older error, so the text read below belongs to this lookup.
    dlerror();
    void* symbol = dlsym(dl, name);
    if (!symbol)
    {
        const char* text = dlerror();
        tLoaderError = text ? text : "";
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<FARPROC>(symbol);
}

HMODULE GetModuleHandle(const char* name)
{
    if (!name)
        return &gProgramModule;
    const std::vector<std::string> names = CandidateNames(name);
    std::lock_guard<std::mutex> lock(gModuleMutex);
    for (ModuleObject* m : Modules())
    {
        // The real file may be libfoo.so.1 behind a libfoo.so link, so the name first asked for is
        // compared too.
        if (EqualNoCase(m->requestedName, name))
            return m;
        for (const std::string& candidate : names)
            if (EqualNoCase(PathFileName(m->path), candidate))
                return m;
    }
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
}

DWORD GetModuleFileName(HMODULE module, char* fileName, DWORD size)
{
    std::string path;
    if (!module || module == &gProgramModule)
    {
        path = ProgramPath();
    }
    else
    {
        std::lock_guard<std::mutex> lock(gModuleMutex);
        if (!IsLoaded(module))
        {
            SetLastError(ERROR_INVALID_HANDLE);
            return 0;
        }
        path = module->path;
    }
    if (!fileName || size == 0)
    {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    // A path that does not fit is cut and size is returned: 10 characters with size 10 store 9 and
    // the terminator, while size 11 holds them all and returns 10.
    if (path.size() >= size)
    {
        std::memcpy(fileName, path.data(), size - 1);
        fileName[size - 1] = '\0';
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
    std::memcpy(fileName, path.c_str(), path.size() + 1);
    return static_cast<DWORD>(path.size());
}

const char* GetLibraryErrorText() { return tLoaderError.c_str(); }

} // namespace win
