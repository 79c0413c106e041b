#pragma once
// Code pages: conversion between byte text in a Windows code page and UTF-16.
// The ANSI code page of this system is 1252.
#include "win/types.h"

namespace win
{

constexpr UINT CP_ACP = 0;
constexpr UINT CP_OEMCP = 1;
constexpr UINT CP_MACCP = 2;
constexpr UINT CP_THREAD_ACP = 3;
constexpr UINT CP_SYMBOL = 42;
constexpr UINT CP_UTF7 = 65000;
constexpr UINT CP_UTF8 = 65001;

constexpr DWORD MB_PRECOMPOSED = 0x00000001;
constexpr DWORD MB_COMPOSITE = 0x00000002;
constexpr DWORD MB_USEGLYPHCHARS = 0x00000004;
constexpr DWORD MB_ERR_INVALID_CHARS = 0x00000008;

constexpr DWORD WC_DISCARDNS = 0x00000010;
constexpr DWORD WC_SEPCHARS = 0x00000020;
constexpr DWORD WC_DEFAULTCHAR = 0x00000040;
constexpr DWORD WC_ERR_INVALID_CHARS = 0x00000080;
constexpr DWORD WC_COMPOSITECHECK = 0x00000200;
constexpr DWORD WC_NO_BEST_FIT_CHARS = 0x00000400;

// The code page CP_ACP stands for, and the OEM one.
UINT GetACP();
UINT GetOEMCP();

// True for a code page this system converts (CP_ACP and friends included).
bool IsValidCodePage(UINT codePage);

// Converts byte text to UTF-16. cbMultiByte -1 = up to and including the
// terminating zero. cchWideChar 0 = only return the length needed. Invalid
// bytes become U+FFFD unless MB_ERR_INVALID_CHARS is given (then the result
// is 0). Returns the number of UTF-16 units written (or needed), 0 on failure
// (unknown code page, bad arguments, buffer too small).
int MultiByteToWideChar(UINT codePage, DWORD flags, const char* multiByte, int cbMultiByte,
                        WCHAR* wide, int cchWideChar);

// Converts UTF-16 to byte text. cchWideChar -1 = up to and including the
// terminating zero; cbMultiByte 0 = only return the length needed. A character
// the code page lacks becomes defaultChar (or "?") and sets *usedDefaultChar.
// Returns the number of bytes written (or needed), 0 on failure.
int WideCharToMultiByte(UINT codePage, DWORD flags, const WCHAR* wide, int cchWideChar,
                        char* multiByte, int cbMultiByte, const char* defaultChar,
                        BOOL* usedDefaultChar);

// Whether a byte starts a two-byte character in a double-byte code page.
BOOL IsDBCSLeadByteEx(UINT codePage, BYTE testChar);
BOOL IsDBCSLeadByte(BYTE testChar);

// The code page that text in a font of the charset is written in: 1252 for
// ANSI and DEFAULT, CP_SYMBOL for SYMBOL, 437 for OEM, the national code page
// otherwise; 0 for an unknown charset.
UINT CharsetToCodePage(BYTE charset);

} // namespace win
