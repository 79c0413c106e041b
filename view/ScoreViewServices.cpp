#include "view/ScoreViewServices.h"

// PENDING: a score view answers the window it draws in; until views exist no
// view has a window.
win::HWND ScoreViewWindow(ScoreView*)
{
    return nullptr;
}
