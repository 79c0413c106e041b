/*
 * Looks up a view's window, tolerating a null view.
 */
#include "view/ScoreViewServices.h"

#include "view/ScoreView.h"

win::HWND ScoreViewWindow(ScoreView* view)
{
    return view ? view->window : nullptr;
}
