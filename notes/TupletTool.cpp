#include "notes/TupletTool.h"

#include "view/PaletteDefinitions.h"

// PENDING: the tuplet tool arms tuplet objects (type 51) placed on a clicked
// note, and a second pick opens the Tuplets dialog that sets the ratio of
// tuplet entry; until it is built it arms nothing and shows its string.
int TupletToolHandler(ScoreView* view, int phase, const ToolRecord* tool, win::HWND window,
                      win::UINT message, win::WPARAM wParam, win::LPARAM lParam)
{
    return PendingToolHandler(view, phase, tool, window, message, wParam, lParam);
}
