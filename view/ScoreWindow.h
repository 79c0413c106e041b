#pragma once
// The MDI child window of a score view (class "VLMdiChild").
#include "win/window.h"

class ScoreView;

constexpr char kScoreWindowClass[] = "VLMdiChild";

// Registers the class once; false when it cannot be registered.
bool RegisterScoreWindowClass();
// The view's window: the one it has, or a new child of the MDI client
// titled with its document's shortened path. Null when it cannot be made.
win::HWND CreateScoreWindow(win::HWND mdiClient, ScoreView* view);
// The view of a score window: only for a window of the score window
// procedure whose first window long holds a view that names itself.
ScoreView* ViewFromWindow(win::HWND hwnd);
win::LRESULT ScoreViewWndProc(win::HWND hwnd, win::UINT message, win::WPARAM wParam,
                              win::LPARAM lParam);
