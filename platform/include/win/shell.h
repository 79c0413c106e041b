#pragma once
// Files dropped on windows, with the documented meaning of the drop calls: a
// window that accepts files (WS_EX_ACCEPTFILES, DragAcceptFiles) gets
// WM_DROPFILES with a drop handle; the paths are the system's own bytes.
#include "win/window.h"

#include <string>
#include <vector>

namespace win
{

struct DropObject;
using HDROP = DropObject*;

void DragAcceptFiles(HWND hwnd, BOOL accept);
// index 0xFFFFFFFF: the number of files. A null buffer: the length of the
// path without its terminator. Otherwise the bytes copied (cut to size - 1).
UINT DragQueryFile(HDROP drop, UINT index, LPSTR buffer, UINT size);
inline UINT DragQueryFileA(HDROP d, UINT i, LPSTR b, UINT s)
{
    return DragQueryFile(d, i, b, s);
}
// The drop point in the client coordinates of the window; TRUE when it lies
// in the client area.
BOOL DragQueryPoint(HDROP drop, POINT* pt);
void DragFinish(HDROP drop);

namespace detail
{
// Files dropped at a screen point: WM_DROPFILES to the accepting window
// there (the window or the nearest ancestor that accepts files). False
// when no window takes them or the list is unusable (too many files, a path
// too long or holding a zero byte).
bool DeliverDrop(POINT screenPt, const std::vector<std::string>& paths);
} // namespace detail

namespace test
{
// A drop from another program, as the screen would deliver it.
bool DropFiles(int x, int y, const std::vector<std::string>& paths);
} // namespace test

} // namespace win

namespace win
{

// ShellExecute's "open" verb: the document, folder or address (http:,
// https: or file:, which may carry an anchor) opens in the user's chosen
// program through xdg-open, started with an argument vector (never a
// shell) and not waited for. Parameters and folder are not
// used. Above 32 on success; 2 (file not found) for a missing or empty
// target, 31 (no association) when xdg-open cannot be started, 0 for an
// unknown verb.
LONG_PTR ShellExecute(HWND owner, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR directory,
                     int show);

namespace test
{
// While on, ShellExecute starts nothing and keeps each target it would have
// handed to xdg-open; taking them empties the list.
void RecordShellOpens(bool on);
std::vector<std::string> TakeShellOpens();
} // namespace test

} // namespace win
