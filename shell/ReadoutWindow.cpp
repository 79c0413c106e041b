#include "shell/FrameWindow.h"

#include "win/dialog.h"
#include "win/messages.h"

namespace
{
constexpr int kReadoutFrameId = 1;
constexpr int kReadoutTextId = 2;
constexpr int kReadoutWidth = 74;
} // namespace

// The readout sits 74 pixels left of its later place until the frame moves.
void CreateReadout(win::HWND frame)
{
    win::POINT position;
    win::SIZE size;
    PlaceReadoutWindow(&position, &size);
    gReadoutWindow = win::CreateWindowEx(0, kReadoutClass, nullptr, win::WS_POPUP,
                                         position.x - kReadoutWidth, position.y, size.cx, size.cy,
                                         frame, nullptr, nullptr, nullptr);
    if (!gReadoutWindow)
        return;
    win::CreateWindowEx(0, "static", nullptr, win::WS_CHILD | win::WS_VISIBLE | win::SS_GRAYRECT,
                        0, 0, size.cx, size.cy, gReadoutWindow,
                        reinterpret_cast<win::HMENU>(static_cast<win::LONG_PTR>(kReadoutFrameId)),
                        nullptr, nullptr);
    gReadoutText = win::CreateWindowEx(
        0, "static", nullptr, win::WS_CHILD | win::WS_VISIBLE | win::SS_SUNKEN | win::SS_CENTER, 3,
        2, size.cx - 5, size.cy - 4, gReadoutWindow,
        reinterpret_cast<win::HMENU>(static_cast<win::LONG_PTR>(kReadoutTextId)), nullptr,
        nullptr);
    // Children are composed, not painted over their siblings: the text goes
    // in front of the grey frame that holds it, or it is never seen.
    if (gReadoutText)
        win::SetWindowPos(gReadoutText, win::HWND_TOP, 0, 0, 0, 0,
                          win::SWP_NOMOVE | win::SWP_NOSIZE | win::SWP_NOACTIVATE);
}

