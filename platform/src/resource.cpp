/*
 * Keeps the resource tables that modules register and answers lookups on them in the manner of the
 * Win32 resource calls. A lookup finds the module's tables, scans them for type and name, and
 * hands out a handle to a record kept beside those tables; loading and locking then turn that
 * handle into a pointer to the registered bytes. The string, menu and accelerator loaders take
 * this same path and decode the bytes they get. One mutex guards the tables, the handles and the
 * log of missing resources, so a module must be registered before its resources are asked for.
 */
#include "win/resource.h"

#include "win/codepage.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace win
{

struct ResourceInfo
{
    const ResourceEntry* entry;
};

namespace
{

struct ModuleTables
{
    // Only the pointer and count are stored here, so a registered array must stay alive and in
    // place until the module is unregistered.
    std::vector<std::pair<const ResourceEntry*, std::size_t>> tables;
    // Handles of found entries, stable for the program's life.
    std::map<const ResourceEntry*, ResourceInfo> found;
};

std::mutex gResourceMutex;
// The program's resources that were asked for and not found.
std::vector<std::string> gMissing;

// The map is built on first use, so a registration made during static initialisation finds it
// ready. Callers hold gResourceMutex.
std::map<HMODULE, ModuleTables>& Modules()
{
    static std::map<HMODULE, ModuleTables> modules;
    return modules;
}

bool SameName(const char* a, const char* b)
{
    for (; *a != '\0' && *b != '\0'; ++a, ++b)
        if (std::toupper(static_cast<unsigned char>(*a)) !=
            std::toupper(static_cast<unsigned char>(*b)))
            return false;
    // At least one text has ended here, so equality means both have. "ICON" against "ICONS"
    // compares the terminator with 'S' and fails.
    return *a == *b;
}

// "#123" names id 123.
bool NumericName(LPCSTR name, WORD* id)
{
    if (IS_INTRESOURCE(name))
    {
        *id = static_cast<WORD>(reinterpret_cast<ULONG_PTR>(name));
        return true;
    }
    // A lone "#" is an ordinary name, and so is "#12a", which fails at its letter in the loop
    // below.
    if (name[0] != '#' || name[1] == '\0')
        return false;
    unsigned long v = 0;
    for (const char* p = name + 1; *p != '\0'; ++p)
    {
        // Testing v before it grows keeps the product small: at most 65535 * 10 + 9. "#65536"
        // passes the loop and is turned down by the check after it.
        if (!std::isdigit(static_cast<unsigned char>(*p)) || v > 0xFFFF)
            return false;
        v = v * 10 + static_cast<unsigned long>(*p - '0');
    }
    if (v > 0xFFFF)
        return false;
    *id = static_cast<WORD>(v);
    return true;
}

bool Matches(const ResourceEntry& e, LPCSTR name)
{
    WORD id = 0;
    // A numeric request matches unnamed entries only, so "#5" never finds an entry whose name is
    // the text "#5".
    if (NumericName(name, &id))
        return e.name == nullptr && e.id == id;
    return e.name != nullptr && SameName(e.name, name);
}

} // namespace

bool RegisterModuleResources(HMODULE module, const ResourceEntry* entries, std::size_t count)
{
    if (module == nullptr || entries == nullptr)
        return false;
    std::lock_guard<std::mutex> lock(gResourceMutex);
    // A module may register several tables. They are searched in the order of registration, and
    // the first match wins.
    Modules()[module].tables.emplace_back(entries, count);
    return true;
}

void UnregisterModuleResources(HMODULE module)
{
    std::lock_guard<std::mutex> lock(gResourceMutex);
    // This also destroys the records behind the module's HRSRC handles, so none of them may be
    // used afterwards.
    Modules().erase(module);
}

HRSRC FindResource(HMODULE module, LPCSTR name, LPCSTR type)
{
    if (name == nullptr || type == nullptr || !IS_INTRESOURCE(type))
        return nullptr;
    // Tables are filed under real handles, so null has to become the program's own handle before
    // the search.
    if (module == nullptr)
        module = GetModuleHandle(nullptr);
    const WORD typeId = static_cast<WORD>(reinterpret_cast<ULONG_PTR>(type));
    std::lock_guard<std::mutex> lock(gResourceMutex);
    auto it = Modules().find(module);
    // A module without any registered table returns here, before the log of missing resources is
    // reached.
    if (it == Modules().end())
        return nullptr;
    for (const auto& [entries, count] : it->second.tables)
        for (std::size_t i = 0; i < count; ++i)
            if (entries[i].type == typeId && Matches(entries[i], name))
            {
                // The entry's address is the key, so finding a resource again returns the same
                // handle. Map nodes do not move when others are added, which keeps earlier handles
                // valid.
                ResourceInfo& info = it->second.found[&entries[i]];
                info.entry = &entries[i];
                return &info;
            }
    // A missing string is an empty text the callers expect; anything else of
    // the program's own is a fault the tests should hear of.
    if (module == GetModuleHandle(nullptr) && type != RT_STRING)
        gMissing.push_back(std::to_string(typeId) + " " +
                           (IS_INTRESOURCE(name)
                                ? std::to_string(reinterpret_cast<ULONG_PTR>(name))
                                : std::string(name)));
    return nullptr;
}

// Returns TRUE when at least one entry matched, even if the callback stops the walk early. With no
// match the callback is not called.
BOOL EnumResourceNames(HMODULE module, LPCSTR type, ENUMRESNAMEPROC proc, LONG_PTR param)
{
    if (proc == nullptr || type == nullptr || !IS_INTRESOURCE(type))
        return FALSE;
    if (module == nullptr)
        module = GetModuleHandle(nullptr);
    const WORD typeId = static_cast<WORD>(reinterpret_cast<ULONG_PTR>(type));
    std::vector<const ResourceEntry*> matches;
    {
        std::lock_guard<std::mutex> lock(gResourceMutex);
        auto it = Modules().find(module);
        if (it == Modules().end())
            return FALSE;
        for (const auto& [entries, count] : it->second.tables)
            for (std::size_t i = 0; i < count; ++i)
                if (entries[i].type == typeId)
                    matches.push_back(&entries[i]);
    }
    if (matches.empty())
        return FALSE;
    // The callback may call back into the registry, so no lock is held here.
    for (const ResourceEntry* e : matches)
    {
        // An unnamed entry is passed as an integer in pointer form, so the callback must test
        // IS_INTRESOURCE before reading it as text.
        LPSTR name = e->name != nullptr ? const_cast<LPSTR>(e->name)
                                        : const_cast<LPSTR>(MAKEINTRESOURCE(e->id));
        if (!proc(module, type, name, param))
            break;
    }
    return TRUE;
}

HGLOBAL LoadResource(HMODULE, HRSRC resource)
{
    if (resource == nullptr)
        return nullptr;
    // Nothing is copied: the pointer leads into the registered data, which the caller must neither
    // change nor free.
    return const_cast<BYTE*>(resource->entry->data);
}

const void* LockResource(HGLOBAL data)
{
    return data;
}

DWORD SizeofResource(HMODULE, HRSRC resource)
{
    return resource != nullptr ? resource->entry->size : 0;
}

namespace
{

// The bytes of a resource, or false.
bool ResourceBytes(HINSTANCE instance, LPCSTR name, LPCSTR type, const BYTE** data, DWORD* size)
{
    HRSRC r = FindResource(instance, name, type);
    if (r == nullptr)
        return false;
    *data = static_cast<const BYTE*>(LockResource(LoadResource(instance, r)));
    *size = SizeofResource(instance, r);
    // An entry with null data counts as not found, so the loaders need no check of their own.
    return *data != nullptr;
}

WORD Word(const BYTE* p)
{
    return static_cast<WORD>(p[0] | (p[1] << 8));
}

} // namespace

int LoadString(HINSTANCE instance, UINT id, LPSTR buffer, int bufferMax)
{
    if (buffer == nullptr || bufferMax <= 0)
        return 0;
    buffer[0] = '\0';
    // Ids are 16 bits wide; the cast below would otherwise wrap a larger one onto some other
    // string.
    if (id > 0xFFFF)
        return 0;
    const BYTE* data = nullptr;
    DWORD size = 0;
    // Strings are stored in blocks of 16, with block numbers starting at 1. Id 37 is in block (37
    // >> 4) + 1 = 3, at position 37 & 15 = 5.
    if (!ResourceBytes(instance, MAKEINTRESOURCE(static_cast<WORD>((id >> 4) + 1)), RT_STRING,
                       &data, &size))
        return 0;
    DWORD at = 0;
    for (UINT i = 0; i < (id & 15); ++i)
    {
        if (at + 2 > size)
            return 0;
        // Each string is a length word followed by that many UTF-16 units, and empty slots still
        // hold a zero length. Position 5 is reached by stepping over five of them.
        at += 2 + 2u * Word(data + at);
    }
    if (at + 2 > size)
        return 0;
    const WORD length = Word(data + at);
    at += 2;
    if (length == 0 || at + 2u * length > size)
        return 0;
    std::vector<WCHAR> wide(length);
    for (WORD i = 0; i < length; ++i)
        wide[i] = static_cast<WCHAR>(Word(data + at + 2u * i));
    std::string ansi(static_cast<std::size_t>(length) * 2, '\0');
    const int n = WideCharToMultiByte(1252, 0, wide.data(), length, ansi.data(),
                                      static_cast<int>(ansi.size()), nullptr, nullptr);
    // One byte is kept for the terminator: with room for 5, an 8-byte text is cut to 4. The return
    // value is the count after the cut.
    const int copied = n < bufferMax - 1 ? n : bufferMax - 1;
    std::memcpy(buffer, ansi.data(), static_cast<std::size_t>(copied));
    buffer[copied] = '\0';
    return copied;
}

HMENU LoadMenu(HINSTANCE instance, LPCSTR name)
{
    const BYTE* data = nullptr;
    DWORD size = 0;
    if (!ResourceBytes(instance, name, RT_MENU, &data, &size))
        return nullptr;
    return LoadMenuIndirect(data);
}

HACCEL LoadAccelerators(HINSTANCE instance, LPCSTR name)
{
    const BYTE* data = nullptr;
    DWORD size = 0;
    if (!ResourceBytes(instance, name, RT_ACCELERATOR, &data, &size))
        return nullptr;
    std::vector<ACCEL> entries;
    // A record takes 8 bytes, of which the first three words are used. Bit 0x80 of the flags marks
    // the last record and is masked out of fVirt: 0x8B gives 0x0B and ends the loop.
    for (DWORD at = 0; at + 8 <= size; at += 8)
    {
        const WORD flags = Word(data + at);
        ACCEL a;
        a.fVirt = static_cast<BYTE>(flags & 0x7F);
        a.key = Word(data + at + 2);
        a.cmd = Word(data + at + 4);
        entries.push_back(a);
        if (flags & 0x80)
            break;
    }
    if (entries.empty())
        return nullptr;
    return CreateAcceleratorTable(entries.data(), static_cast<int>(entries.size()));
}

namespace test
{

std::vector<std::string> TakeMissingResources()
{
    std::lock_guard<std::mutex> lock(gResourceMutex);
    std::vector<std::string> out;
    // The swap empties the log under the lock, so each miss is reported by one call only.
    out.swap(gMissing);
    return out;
}

} // namespace test
} // namespace win
