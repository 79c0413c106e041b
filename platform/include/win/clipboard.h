#pragma once
// The system clipboard and the movable global memory it takes, kept in the
// process: one owner at a time opens it; data is held per format.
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

} // namespace win
