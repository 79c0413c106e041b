#pragma once
// The screen the windows are shown on. Headless (no back end object): the
// layer's images are only read by tests. SDL: every visible top-level window
// is a borderless SDL window showing the layer's whole-window image, and
// SDL's input events become the layer's input.
#include "win/window.h"

#include <cstdint>
#include <string>
#include <vector>

typedef struct _cairo_surface cairo_surface_t;

namespace win::detail
{

class ScreenBackend
{
  public:
    virtual ~ScreenBackend() = default;
    // Reads the input that is waiting, without blocking.
    virtual void PumpEvents() = 0;
    // Shows the windows as they are now (only what changed).
    virtual void Present() = 0;
    // Windows hidden or destroyed since the last present leave the screen
    // now, the windows they covered drawn first (their pending paints made):
    // nothing else changes, neither the stacking nor the keyboard.
    virtual void Uncover() {}
    // The program has handled all its input and waits for more.
    virtual void Idle() {}
    // Blocks until input, a Wake or timeoutMs (-1: no limit) passes.
    virtual void WaitForEvents(long long timeoutMs) = 0;
    // Any thread: ends a WaitForEvents.
    virtual void Wake() = 0;
    virtual void ShowCursorImage(HCURSOR cursor, bool visible) = 0;
    virtual void WarpPointer(int x, int y) = 0;
    // Characters the input method gave for a key message, in the input code
    // page; false when the key had none (the caller falls back to the key).
    virtual bool TextForKey(const MSG& msg, std::string* bytes) = 0;
    // The screen's own clipboard text (Wayland without X), UTF-8. Only the
    // thread that shows the windows calls these.
    virtual bool SetClipboardText(const std::string& utf8) = 0;
    virtual bool ClipboardText(std::string* utf8) = 0;
    // The screen's name, the same for every program shown on it.
    virtual std::string Identity() const = 0;
};

// The name of an X display as every spelling of it means the same server:
// the screen number and a "unix" host are dropped ("unix:0.1" is ":0").
std::string XDisplayIdentity(const std::string& display);

// The back end chosen at start-up: null for headless.
ScreenBackend* Backend();
// The back end when one was chosen already (any thread; never chooses).
ScreenBackend* ChosenBackend();
// Tests: headless whatever the environment, unless a back end already runs.
void UseHeadlessScreen();

// The whole-window image of a top-level window and its descendants, as
// 0x00RRGGBB pixels, row by row.
struct WindowImage
{
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
};
WindowImage ComposeWindow(HWND top);

// Composes a top-level window again and again (at each present) into
// buffers kept from the last time: the surface is made anew only when the
// window's size changes, and the caller's pixel buffer is reused.
class WindowComposer
{
  public:
    WindowComposer() = default;
    WindowComposer(WindowComposer&& other) noexcept;
    WindowComposer& operator=(WindowComposer&& other) noexcept;
    WindowComposer(const WindowComposer&) = delete;
    WindowComposer& operator=(const WindowComposer&) = delete;
    ~WindowComposer();

    // image's size follows the window; empty when it has none.
    void Compose(HWND top, WindowImage* image);

  private:
    cairo_surface_t* surface_ = nullptr;
};

// The SDL back end, or null with the reason when it cannot start.
ScreenBackend* CreateSdlBackend(std::string* error);

// On X: errors the server reports are logged instead of ending the process.
bool InstallXErrorLogger();
unsigned long XErrorsLogged();

} // namespace win::detail
