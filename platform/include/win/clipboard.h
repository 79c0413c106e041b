#pragma once
// The system clipboard and the movable global memory it takes: one window at
// a time opens it; data is held per format, given now or promised (a null
// handle) and rendered when asked for (WM_RENDERFORMAT, WM_RENDERALLFORMATS).
// Text formats convert into each other as documented: CF_TEXT in the code
// page of CF_LOCALE (Windows-1252 unless it says otherwise), CF_UNICODETEXT
// in UTF-16, and CF_LOCALE added with the input locale when missing. On an
// X display the clipboard is shared with other programs (the CLIPBOARD
// selection): text as UTF8_STRING, pictures as image/png and image/svg+xml,
// registered formats as application/x-velmora-<name>.
#include "win/types.h"

#include <cstddef>

namespace win
{

using HGLOBAL = void*;

constexpr UINT GMEM_MOVEABLE = 0x0002;
constexpr UINT GMEM_ZEROINIT = 0x0040;
constexpr UINT GMEM_DDESHARE = 0x2000;
constexpr UINT GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;
constexpr UINT CF_TEXT = 1;
constexpr UINT CF_BITMAP = 2;
constexpr UINT CF_METAFILEPICT = 3;
constexpr UINT CF_DIB = 8;
constexpr UINT CF_UNICODETEXT = 13;
constexpr UINT CF_ENHMETAFILE = 14;
constexpr UINT CF_LOCALE = 16;

// A block of size bytes (zeroed with GMEM_ZEROINIT), or null.
HGLOBAL GlobalAlloc(UINT flags, std::size_t size);
void* GlobalLock(HGLOBAL memory);
BOOL GlobalUnlock(HGLOBAL memory);
std::size_t GlobalSize(HGLOBAL memory);
// Null on success, the block itself on failure.
HGLOBAL GlobalFree(HGLOBAL memory);

// FALSE while another window keeps the clipboard open.
BOOL OpenClipboard(HWND owner);
BOOL CloseClipboard();
// Drops every format; FALSE unless the caller has the clipboard open.
BOOL EmptyClipboard();
// The clipboard takes the block over; null unless open.
HGLOBAL SetClipboardData(UINT format, HGLOBAL memory);
// The block of a format while the clipboard is open, else null.
HGLOBAL GetClipboardData(UINT format);
BOOL IsClipboardFormatAvailable(UINT format);
// The formats on the clipboard, the synthesized ones included; 0 after the last.
UINT EnumClipboardFormats(UINT format);
int CountClipboardFormats();
HWND GetClipboardOwner();
// A format of the program's own, the same number for the same name (case
// does not matter), from 0xC000 up; 0 for an empty or unusable name.
UINT RegisterClipboardFormat(const char* name);
inline UINT RegisterClipboardFormatA(const char* name)
{
    return RegisterClipboardFormat(name);
}
int GetClipboardFormatName(UINT format, char* buffer, int size);

} // namespace win
