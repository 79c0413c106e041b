#pragma once
// The common event handler of a score view: every tool passes it the
// mouse, keyboard and view messages it does not use itself.
#include "win/types.h"

class ScoreView;

// Nonzero when the event was used; 0 for everything while the player plays.
int EditMouseHandler(ScoreView* view, win::HWND window, win::UINT message, win::WPARAM wParam,
                     win::LPARAM lParam);

// A press that a tool handles itself (an edit of the note under the
// pointer) ends the hover first, as the handler's own press does: the
// highlight and owner line leave the paper before the edit repaints there.
void EndHoverForPress(ScoreView* view);
