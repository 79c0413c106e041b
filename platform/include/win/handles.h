#pragma once
// Kernel-object handles: any module may put its own objects behind a HANDLE
// so that CloseHandle releases them.
#include "win/types.h"

#include <memory>

namespace win {

using HANDLE = void*;
inline HANDLE const INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1));

struct SECURITY_ATTRIBUTES
{
    DWORD nLength = 0;
    void* lpSecurityDescriptor = nullptr;
    BOOL bInheritHandle = FALSE;
};
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;

// Base of every object behind a HANDLE; the destructor releases it.
struct KernelObject
{
    virtual ~KernelObject() = default;
};

// Takes ownership of the object and returns its handle.
HANDLE RegisterHandle(std::unique_ptr<KernelObject> object);
// The object behind a live handle, or null.
KernelObject* ObjectFromHandle(HANDLE handle);
// Destroys the object; FALSE with ERROR_INVALID_HANDLE for an unknown handle.
BOOL CloseHandle(HANDLE handle);

} // namespace win
