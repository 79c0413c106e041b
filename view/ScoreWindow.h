#pragma once
// The MDI child window of a score view (class "VLMdiChild").
#include "win/window.h"

class ScoreView;

constexpr char kScoreWindowClass[] = "VLMdiChild";

// Registers the class once; false when it cannot be registered.
bool RegisterScoreWindowClass();
// A child of the MDI client showing the view, titled with its document's
// title; the view keeps the window. Null when it cannot be made.
win::HWND CreateScoreWindow(win::HWND mdiClient, ScoreView* view);
// The view of a score window; null for any other window.
ScoreView* ViewFromWindow(win::HWND hwnd);
