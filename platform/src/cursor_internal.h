#pragma once
// Cursor images for the screen back end.
#include "win/window.h"

#include <cstdint>
#include <vector>

namespace win::detail
{

struct CursorImage
{
    int width = 0;
    int height = 0;
    int hotX = 0;
    int hotY = 0;
    std::vector<std::uint32_t> argb; // 0xAARRGGBB, row by row
};

// The image of a cursor made from pixels; false for a stock cursor.
bool GetCursorImage(HCURSOR cursor, CursorImage* image);
// The stock id (IDC_) of a cursor, 0 for others.
WORD StockCursorId(HCURSOR cursor);
// The shown cursor changed (SetCursor, ShowCursor): the screen follows.
void CursorChanged();

// Caret blinking on the layer's clock: toggles it when due, and says how
// long until the next toggle (-1 when it does not blink).
void BlinkCaret(DWORD now);
long long MillisecondsToCaretBlink(DWORD now);
// Painting the caret's window: the caret is taken off before and put back after.
void CaretBeforePaint(HWND hwnd);
void CaretAfterPaint(HWND hwnd);

} // namespace win::detail
