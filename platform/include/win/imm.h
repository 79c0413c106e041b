#pragma once
// The input method. Text an input method composed reaches the focus window
// as a composition: WM_IME_STARTCOMPOSITION, WM_IME_COMPOSITION with
// GCS_RESULTSTR and WM_IME_ENDCOMPOSITION. While it handles the
// composition message, the window reads the result in UTF-16 from its
// input context; DefWindowProc turns the result into WM_CHAR messages of
// the thread's code page. The layer only learns finished results, so a
// context holds no composition string and no composition font.
#include "win/types.h"

namespace win
{

struct InputContext;
using HIMC = InputContext*;

constexpr DWORD GCS_COMPSTR = 0x0008;
constexpr DWORD GCS_RESULTSTR = 0x0800;
constexpr LONG IMM_ERROR_NODATA = -1;
constexpr LONG IMM_ERROR_GENERAL = -2;

// The window's input context; null for a window that does not exist.
HIMC ImmGetContext(HWND hwnd);
BOOL ImmReleaseContext(HWND hwnd, HIMC context);
// GCS_RESULTSTR: the result of the composition message read last, in
// bytes without a terminator; with a zero size the bytes it needs. A
// smaller buffer takes what fits (whole UTF-16 units). Other strings: 0.
LONG ImmGetCompositionStringW(HIMC context, DWORD index, void* buffer, DWORD bytes);

namespace test
{
// A result of an input method for the focus window, as the SDL back end
// delivers one (UTF-8 text).
void Compose(const char* utf8);
} // namespace test

} // namespace win
