/*
 * Answers a few system-wide questions from the layer's own state: font smoothing, held in one
 * atomic flag that the drawing code reads through FontSmoothing, and the screen's work area.
 * Unknown actions return FALSE and leave pvParam untouched.
 */
#include "gdi_internal.h"
#include "window_internal.h"

#include <atomic>

namespace win
{
namespace
{

std::atomic<bool> gFontSmoothing{true};

} // namespace

namespace detail
{

bool FontSmoothing()
{
    return gFontSmoothing.load();
}

} // namespace detail

BOOL SystemParametersInfo(UINT action, UINT uiParam, void* pvParam, UINT)
{
    switch (action)
    {
    case SPI_GETFONTSMOOTHING:
        if (pvParam == nullptr)
            return FALSE;
        *static_cast<BOOL*>(pvParam) = gFontSmoothing.load() ? TRUE : FALSE;
        return TRUE;
    case SPI_SETFONTSMOOTHING:
        // Only this program's drawing follows; other programs keep theirs.
        gFontSmoothing = uiParam != 0;
        // A null window stands for all of them: text already on screen keeps its old look until it
        // is painted again.
        InvalidateRect(nullptr, nullptr, TRUE);
        return TRUE;
    case SPI_GETWORKAREA:
        if (pvParam == nullptr)
            return FALSE;
        *static_cast<RECT*>(pvParam) = detail::ScreenWorkArea();
        return TRUE;
    default:
        return FALSE;
    }
}

} // namespace win
