#pragma once
// Resources: tables of typed, numbered or named data blocks per module, found
// and read with the documented calls. The program's own table is compiled
// from its resource scripts and registered for the program module
// (GetModuleHandle(nullptr)) at start-up; tests register tables of their own
// under any handle.
//
// Layouts: dialogs are DLGTEMPLATEEX, menus the standard menu template,
// accelerators 8-byte entries (flags, key, command, padding; 0x80 marks the
// last), string blocks 16 length-prefixed UTF-16 strings (block n holds ids
// 16*(n-1) to 16*n-1). Images are PNG files: a bitmap or icon is the file, a
// cursor is its hot spot (two little-endian words, x then y) and the file.
#include "win/handles.h"
#include "win/library.h"
#include "win/menu.h"
#include "win/window.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace win
{

struct ResourceEntry
{
    WORD type = 0;            // RT_ number
    WORD id = 0;              // when name is null
    const char* name = nullptr; // a named resource (compared without regard to case)
    const BYTE* data = nullptr;
    DWORD size = 0;
};
struct ResourceInfo;
using HRSRC = const ResourceInfo*;
using HGLOBAL = void*;

inline LPCSTR const RT_CURSOR = MAKEINTRESOURCEA(1);
inline LPCSTR const RT_BITMAP = MAKEINTRESOURCEA(2);
inline LPCSTR const RT_ICON = MAKEINTRESOURCEA(3);
inline LPCSTR const RT_MENU = MAKEINTRESOURCEA(4);
inline LPCSTR const RT_DIALOG = MAKEINTRESOURCEA(5);
inline LPCSTR const RT_STRING = MAKEINTRESOURCEA(6);
inline LPCSTR const RT_ACCELERATOR = MAKEINTRESOURCEA(9);

// LoadImage kinds and flags.
constexpr UINT IMAGE_BITMAP = 0;
constexpr UINT IMAGE_ICON = 1;
constexpr UINT IMAGE_CURSOR = 2;
constexpr UINT LR_DEFAULTCOLOR = 0x0000;
constexpr UINT LR_CREATEDIBSECTION = 0x2000;
constexpr UINT LR_DEFAULTSIZE = 0x0040;
constexpr UINT LR_SHARED = 0x8000;

// Adds a module's table (kept by pointer: the entries must outlive the
// module's use). A second table for the same module is searched after the
// first. FALSE for a null module or table.
bool RegisterModuleResources(HMODULE module, const ResourceEntry* entries, std::size_t count);
// Forgets every table of the module.
void UnregisterModuleResources(HMODULE module);

// Calls the procedure with each resource of the type, in table order, while it
// returns TRUE; the name is a MAKEINTRESOURCE id or the resource's name.
using ENUMRESNAMEPROC = BOOL (*)(HMODULE module, LPCSTR type, LPSTR name, LONG_PTR param);
BOOL EnumResourceNames(HMODULE module, LPCSTR type, ENUMRESNAMEPROC proc, LONG_PTR param);

// A null module means the program. Names are MAKEINTRESOURCE ids, strings
// ("#123" is id 123), compared without regard to case.
HRSRC FindResource(HMODULE module, LPCSTR name, LPCSTR type);
inline HRSRC FindResourceA(HMODULE m, LPCSTR n, LPCSTR t)
{
    return FindResource(m, n, t);
}
HGLOBAL LoadResource(HMODULE module, HRSRC resource);
const void* LockResource(HGLOBAL data);
DWORD SizeofResource(HMODULE module, HRSRC resource);
inline BOOL FreeResource(HGLOBAL)
{
    return FALSE;
}

// The string as ANSI text, cut to fit the buffer with its terminating zero;
// the number of bytes copied, 0 (and an empty buffer) when the id is missing.
int LoadString(HINSTANCE instance, UINT id, LPSTR buffer, int bufferMax);
inline int LoadStringA(HINSTANCE i, UINT id, LPSTR b, int n)
{
    return LoadString(i, id, b, n);
}
// Null when missing.
HMENU LoadMenu(HINSTANCE instance, LPCSTR name);
inline HMENU LoadMenuA(HINSTANCE i, LPCSTR n)
{
    return LoadMenu(i, n);
}
HACCEL LoadAccelerators(HINSTANCE instance, LPCSTR name);
inline HACCEL LoadAcceleratorsA(HINSTANCE i, LPCSTR n)
{
    return LoadAccelerators(i, n);
}
// A 32-bit top-down DIB section of the image; null when missing.
HBITMAP LoadBitmap(HINSTANCE instance, LPCSTR name);
inline HBITMAP LoadBitmapA(HINSTANCE i, LPCSTR n)
{
    return LoadBitmap(i, n);
}
// IMAGE_BITMAP, IMAGE_ICON or IMAGE_CURSOR from the module; the size
// arguments are ignored (images keep their own size). Null when missing.
HANDLE LoadImage(HINSTANCE instance, LPCSTR name, UINT type, int cx, int cy, UINT flags);
inline HANDLE LoadImageA(HINSTANCE i, LPCSTR n, UINT t, int cx, int cy, UINT f)
{
    return LoadImage(i, n, t, cx, cy, f);
}

namespace test
{
// The program module's resources (other than strings) that were looked for
// and missing since the last call, as "type name", oldest first.
std::vector<std::string> TakeMissingResources();
} // namespace test

namespace detail
{
// Decodes PNG bytes into 0xAARRGGBB pixels (not premultiplied); false for
// bytes that are not a PNG image.
bool DecodePng(const BYTE* data, std::size_t size, int* width, int* height,
               std::vector<std::uint32_t>* argb);
} // namespace detail

} // namespace win
