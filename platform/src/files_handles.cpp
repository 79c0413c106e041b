/*
 * Maps HANDLE values to the kernel objects they own, under one mutex. RegisterHandle takes
 * ownership and uses the object's address as its handle, ObjectFromHandle lends the pointer, and
 * CloseHandle removes the entry and destroys the object.
 */
#include "win/errors.h"
#include "win/handles.h"

#include <mutex>
#include <unordered_map>

namespace win {

namespace {

std::mutex& HandleMutex()
{
    static std::mutex m;
    return m;
}

std::unordered_map<HANDLE, std::unique_ptr<KernelObject>>& HandleTable()
{
    // Not deleted at exit, so objects still registered then do not have their destructors run.
    static auto* table = new std::unordered_map<HANDLE, std::unique_ptr<KernelObject>>();
    return *table;
}

} // namespace

HANDLE RegisterHandle(std::unique_ptr<KernelObject> object)
{
    if (!object)
        return nullptr;
    HANDLE handle = object.get();
    std::lock_guard<std::mutex> lock(HandleMutex());
    HandleTable().emplace(handle, std::move(object));
    return handle;
}

// The pointer is borrowed: it outlives the lock but is valid only until CloseHandle is called for
// the same handle.
KernelObject* ObjectFromHandle(HANDLE handle)
{
    std::lock_guard<std::mutex> lock(HandleMutex());
    auto it = HandleTable().find(handle);
    return it == HandleTable().end() ? nullptr : it->second.get();
}

BOOL CloseHandle(HANDLE handle)
{
    std::unique_ptr<KernelObject> object;
    {
        std::lock_guard<std::mutex> lock(HandleMutex());
        auto it = HandleTable().find(handle);
        if (it == HandleTable().end())
        {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        object = std::move(it->second);
        HandleTable().erase(it);
    }
    // Destroyed outside the table's lock: a destructor may take locks of its own.
    object.reset();
    return TRUE;
}

} // namespace win
