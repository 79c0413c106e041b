#include "screen.h"

#include "clipboard_wayland.h"
#include "cursor_internal.h"
#include "lazy_library.h"
#include "window_internal.h"

#include "win/codepage.h"
#include "win/input.h"
#include "win/menu.h"
#include "win/shell.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <utility>

namespace win::detail
{
namespace
{

#define VELMORA_SDL_FUNCTIONS(X) \
    X(SDL_CreateColorCursor) \
    X(SDL_CreateRGBSurfaceWithFormatFrom) \
    X(SDL_CreateSystemCursor) \
    X(SDL_CreateWindow) \
    X(SDL_DestroyWindow) \
    X(SDL_EventState) \
    X(SDL_FreeSurface) \
    X(SDL_GetClipboardText) \
    X(SDL_GetCurrentVideoDriver) \
    X(SDL_GetDisplayBounds) \
    X(SDL_GetDisplayUsableBounds) \
    X(SDL_GetError) \
    X(SDL_GetGlobalMouseState) \
    X(SDL_GetKeyboardFocus) \
    X(SDL_GetWindowID) \
    X(SDL_GetWindowSize) \
    X(SDL_GetWindowSurface) \
    X(SDL_GetWindowWMInfo) \
    X(SDL_InitSubSystem) \
    X(SDL_PeepEvents) \
    X(SDL_PollEvent) \
    X(SDL_PumpEvents) \
    X(SDL_PushEvent) \
    X(SDL_QuitSubSystem) \
    X(SDL_RaiseWindow) \
    X(SDL_RegisterEvents) \
    X(SDL_SetClipboardText) \
    X(SDL_SetCursor) \
    X(SDL_SetHint) \
    X(SDL_SetWindowInputFocus) \
    X(SDL_SetWindowPosition) \
    X(SDL_SetWindowSize) \
    X(SDL_ShowCursor) \
    X(SDL_ShowWindow) \
    X(SDL_StartTextInput) \
    X(SDL_UpdateWindowSurfaceRects) \
    X(SDL_UpperBlit) \
    X(SDL_WaitEvent) \
    X(SDL_WaitEventTimeout) \
    X(SDL_WarpMouseGlobal) \
    X(SDL_free)

// As long as another program's clipboard may stay silent, as on X.
constexpr int kClipboardQuietMs = 1000;

struct SdlApi
{
    VELMORA_SDL_FUNCTIONS(VELMORA_LAZY_MEMBER)
};

// SDL, loaded the first time a window is to be shown on a screen.
VELMORA_LAZY_API(SdlApi, Sdl, "libSDL2-2.0.so.0", VELMORA_SDL_FUNCTIONS)

#define VELMORA_XANSWER_FUNCTIONS(X) \
    X(XChangeProperty) \
    X(XFlush) \
    X(XFree) \
    X(XGetWindowAttributes) \
    X(XGetWindowProperty) \
    X(XInternAtom) \
    X(XSelectInput)

struct XAnswerApi
{
    VELMORA_XANSWER_FUNCTIONS(VELMORA_LAZY_MEMBER)
};

// The X library SDL loaded already; loading it again only finds it.
VELMORA_LAZY_API(XAnswerApi, XAnswers, "libX11.so.6", VELMORA_XANSWER_FUNCTIONS)

#define VELMORA_XMAP_FUNCTIONS(X) \
    X(XMapRaised) \
    X(XSync)

struct XMapApi
{
    VELMORA_XMAP_FUNCTIONS(VELMORA_LAZY_MEMBER)
};

VELMORA_LAZY_API(XMapApi, XMaps, "libX11.so.6", VELMORA_XMAP_FUNCTIONS)

#define VELMORA_XWARP_FUNCTIONS(X) \
    X(XCreateWindow) \
    X(XFlush) \
    X(XInternAtom) \
    X(XSendEvent)

struct XWarpApi
{
    VELMORA_XWARP_FUNCTIONS(VELMORA_LAZY_MEMBER)
};

VELMORA_LAZY_API(XWarpApi, XWarps, "libX11.so.6", VELMORA_XWARP_FUNCTIONS)

// The program puts the pointer somewhere (SetCursorPos) while pointer events
// the server made before may still be on their way: a click's release that
// came while the press was handled tells where the pointer was then, not
// where the program has put it since. Behind each warp a note goes to a
// window of our own that is never shown; the server sends it after every
// event it made before the warp, so pointer events read before the note
// were made before the warp.
class WarpMarks
{
  public:
    // After a warp on the connection of the window.
    void Sent(SDL_Window* window)
    {
        if (!Ready(window))
            return;
        XEvent note{};
        note.xclient.type = ClientMessage;
        note.xclient.window = mark_;
        note.xclient.message_type = atom_;
        note.xclient.format = 32;
        note.xclient.data.l[0] = ++sent_;
        const XWarpApi* x = XWarps();
        if (x->XSendEvent(display_, mark_, False, NoEventMask, &note) == 0)
        {
            --sent_;
            return;
        }
        x->XFlush(display_);
    }
    // Takes the server's event when it is a note of ours.
    bool Take(const XEvent& e)
    {
        if (display_ == nullptr || e.type != ClientMessage || e.xclient.window != mark_ ||
            e.xclient.message_type != atom_)
            return false;
        seen_ = std::max(seen_, static_cast<long>(e.xclient.data.l[0]));
        return true;
    }
    // Pointer events read now were made before the last warp.
    bool Stale() const { return seen_ < sent_; }

  private:
    bool Ready(SDL_Window* window)
    {
        if (display_ != nullptr)
            return true;
        if (tried_ || window == nullptr || XWarps() == nullptr)
            return false;
        tried_ = true;
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (!Sdl()->SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
            return false;
        const XWarpApi* x = XWarps();
        Display* display = info.info.x11.display;
        XSetWindowAttributes attributes{};
        mark_ = x->XCreateWindow(display, DefaultRootWindow(display), -1, -1, 1, 1, 0, 0, InputOnly,
                                 CopyFromParent, 0, &attributes);
        atom_ = x->XInternAtom(display, "_VELMORA_POINTER_PUT", False);
        if (mark_ == 0 || atom_ == None)
            return false;
        display_ = display;
        return true;
    }

    bool tried_ = false;
    Display* display_ = nullptr;
    ::Window mark_ = 0;
    Atom atom_ = None;
    long sent_ = 0;
    long seen_ = 0;
};

// Tests that drive a program on an X server with outside input ask whether
// it has handled that input, instead of waiting a while: with
// VELMORA_SCREEN_ANSWERS set, the program watches the root window's
// "_VELMORA_ASK" property, which a test sets to a new number after its
// input, and once it has handled everything that came before the change (it
// comes in order with the input) and waits for input again, it puts that
// number in the root window's "_VELMORA_ANSWER_<process id>".
class ScreenAnswers
{
  public:
    // With the first window: SDL's connection to the server.
    void Start(SDL_Window* window)
    {
        if (started_)
            return;
        started_ = true;
        const char* wanted = std::getenv("VELMORA_SCREEN_ANSWERS");
        if (wanted == nullptr || *wanted == '\0' || XAnswers() == nullptr)
            return;
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (!Sdl()->SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
            return;
        const XAnswerApi* x = XAnswers();
        display_ = info.info.x11.display;
        root_ = DefaultRootWindow(display_);
        ask_ = x->XInternAtom(display_, "_VELMORA_ASK", False);
        answer_ = x->XInternAtom(display_, ("_VELMORA_ANSWER_" + std::to_string(getpid())).c_str(), False);
        XWindowAttributes attributes{};
        const long mask = x->XGetWindowAttributes(display_, root_, &attributes) ? attributes.your_event_mask : 0;
        x->XSelectInput(display_, root_, mask | PropertyChangeMask);
        Sdl()->SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
        // A question asked before this program watched is answered too,
        // once it first waits for input.
        asked_ = std::max(Asked(), 0L);
        answered_ = -1;
    }
    // An event of the server's own: notes a new question.
    void Take(const SDL_SysWMmsg* message)
    {
        if (display_ == nullptr || message == nullptr || message->subsystem != SDL_SYSWM_X11)
            return;
        const XEvent& e = message->msg.x11.event;
        if (e.type != PropertyNotify || e.xproperty.window != root_ || e.xproperty.atom != ask_ ||
            e.xproperty.state != PropertyNewValue)
            return;
        asked_ = std::max(asked_, Asked());
    }
    // Nothing is left to do until more input comes, but for work put off
    // by a short timer (the program answers once that timer has fired).
    void Idle()
    {
        if (display_ != nullptr && asked_ != answered_ && !ShortTimerPending(kPutOffMs))
            Publish(asked_);
    }

  private:
    static constexpr UINT kPutOffMs = 2000;

    long Asked() const
    {
        const XAnswerApi* x = XAnswers();
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        long asked = -1;
        if (x->XGetWindowProperty(display_, root_, ask_, 0, 1, False, XA_CARDINAL, &type, &format,
                                  &count, &after, &data) == Success &&
            data != nullptr)
        {
            if (type == XA_CARDINAL && format == 32 && count == 1)
                asked = *reinterpret_cast<const long*>(data);
            x->XFree(data);
        }
        return asked;
    }
    void Publish(long number)
    {
        const XAnswerApi* x = XAnswers();
        x->XChangeProperty(display_, root_, answer_, XA_CARDINAL, 32, PropModeReplace,
                           reinterpret_cast<const unsigned char*>(&number), 1);
        x->XFlush(display_);
        answered_ = number;
    }

    bool started_ = false;
    Display* display_ = nullptr;
    ::Window root_ = 0;
    Atom ask_ = None;
    Atom answer_ = None;
    long asked_ = 0;
    long answered_ = 0;
};

constexpr const char* kMenuPopupClass = "MenuPopupWindow";
constexpr const char* kToolTipClass = "tooltips_class32";
constexpr const char* kDroppedListClass = "ComboLBox";

// Menus, tool tips and a combo box's dropped list show without taking the
// keyboard from the active window: a list that took it would deactivate
// its dialog, and the combo box would close it again at once.
bool TakesNoFocus(HWND h)
{
    char cls[64] = {};
    GetClassName(h, cls, sizeof cls);
    return std::strcmp(cls, kMenuPopupClass) == 0 || std::strcmp(cls, kToolTipClass) == 0 ||
           std::strcmp(cls, kDroppedListClass) == 0;
}

// Shows a menu or tool tip on X without giving it the keyboard. With no
// window manager SDL sets X's keyboard on every window it shows (this SDL
// reads no no-activation hint on X), and each move of the keyboard, even
// one handed straight back, makes up key events (MadeUpForFocusChange).
// The window is override-redirect: mapped here, the keyboard stays put.
bool MapWithoutKeyboard(SDL_Window* window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (XMaps() == nullptr || !Sdl()->SDL_GetWindowWMInfo(window, &info) ||
        info.subsystem != SDL_SYSWM_X11)
        return false;
    XMaps()->XMapRaised(info.info.x11.display, info.info.x11.window);
    // SDL takes the window as shown (and raises it later) once it has read
    // the server's notice of the mapping.
    XMaps()->XSync(info.info.x11.display, False);
    Sdl()->SDL_PumpEvents();
    return true;
}

// A visible, enabled window the disabled one owns (its modal dialog), or null.
HWND EnabledOwnedWindow(HWND owner)
{
    for (HWND h : TopLevelWindows())
    {
        const WindowObject* w = LookupWindow(h);
        if (w != nullptr && w->owner == owner && (w->style & WS_VISIBLE) &&
            !(w->style & WS_DISABLED) && !TakesNoFocus(h))
            return h;
    }
    return nullptr;
}

struct KeyMap
{
    SDL_Keycode key;
    int vk;
};

// Keys by what they are; keys that type a character are found by it below.
constexpr KeyMap kKeys[] = {
    {SDLK_RETURN, VK_RETURN},    {SDLK_ESCAPE, VK_ESCAPE},     {SDLK_BACKSPACE, VK_BACK},
    {SDLK_TAB, VK_TAB},          {SDLK_SPACE, VK_SPACE},       {SDLK_CAPSLOCK, VK_CAPITAL},
    {SDLK_F1, VK_F1},            {SDLK_F2, VK_F2},             {SDLK_F3, VK_F3},
    {SDLK_F4, VK_F4},            {SDLK_F5, VK_F5},             {SDLK_F6, VK_F6},
    {SDLK_F7, VK_F7},            {SDLK_F8, VK_F8},             {SDLK_F9, VK_F9},
    {SDLK_F10, VK_F10},          {SDLK_F11, VK_F11},           {SDLK_F12, VK_F12},
    {SDLK_PRINTSCREEN, VK_SNAPSHOT}, {SDLK_SCROLLLOCK, VK_SCROLL}, {SDLK_PAUSE, VK_PAUSE},
    {SDLK_INSERT, VK_INSERT},    {SDLK_HOME, VK_HOME},         {SDLK_PAGEUP, VK_PRIOR},
    {SDLK_DELETE, VK_DELETE},    {SDLK_END, VK_END},           {SDLK_PAGEDOWN, VK_NEXT},
    {SDLK_RIGHT, VK_RIGHT},      {SDLK_LEFT, VK_LEFT},         {SDLK_DOWN, VK_DOWN},
    {SDLK_UP, VK_UP},            {SDLK_NUMLOCKCLEAR, VK_NUMLOCK}, {SDLK_KP_DIVIDE, VK_DIVIDE},
    {SDLK_KP_MULTIPLY, VK_MULTIPLY}, {SDLK_KP_MINUS, VK_SUBTRACT}, {SDLK_KP_PLUS, VK_ADD},
    {SDLK_KP_ENTER, VK_RETURN},  {SDLK_KP_1, VK_NUMPAD1},      {SDLK_KP_2, VK_NUMPAD2},
    {SDLK_KP_3, VK_NUMPAD3},     {SDLK_KP_4, VK_NUMPAD4},      {SDLK_KP_5, VK_NUMPAD5},
    {SDLK_KP_6, VK_NUMPAD6},     {SDLK_KP_7, VK_NUMPAD7},      {SDLK_KP_8, VK_NUMPAD8},
    {SDLK_KP_9, VK_NUMPAD9},     {SDLK_KP_0, VK_NUMPAD0},      {SDLK_KP_PERIOD, VK_DECIMAL},
    {SDLK_APPLICATION, VK_APPS}, {SDLK_LCTRL, VK_LCONTROL},    {SDLK_LSHIFT, VK_LSHIFT},
    {SDLK_LALT, VK_LMENU},       {SDLK_LGUI, VK_LWIN},         {SDLK_RCTRL, VK_RCONTROL},
    {SDLK_RSHIFT, VK_RSHIFT},    {SDLK_RALT, VK_RMENU},        {SDLK_RGUI, VK_RWIN},
    {SDLK_MODE, VK_RMENU},
};

// Punctuation keys: the virtual key follows the character the key types
// unshifted, as the US layout names them.
constexpr KeyMap kOemKeys[] = {
    {';', VK_OEM_1}, {'=', VK_OEM_PLUS}, {',', VK_OEM_COMMA}, {'-', VK_OEM_MINUS},
    {'.', VK_OEM_PERIOD}, {'/', VK_OEM_2}, {'`', VK_OEM_3}, {'[', VK_OEM_4},
    {'\\', VK_OEM_5}, {']', VK_OEM_6}, {'\'', VK_OEM_7},
};
constexpr int VK_OEM_8 = 0xDF;
constexpr int VK_OEM_102 = 0xE2;

bool IsExtendedKey(SDL_Scancode sc)
{
    switch (sc)
    {
    case SDL_SCANCODE_RCTRL:
    case SDL_SCANCODE_RALT:
    case SDL_SCANCODE_INSERT:
    case SDL_SCANCODE_DELETE:
    case SDL_SCANCODE_HOME:
    case SDL_SCANCODE_END:
    case SDL_SCANCODE_PAGEUP:
    case SDL_SCANCODE_PAGEDOWN:
    case SDL_SCANCODE_LEFT:
    case SDL_SCANCODE_RIGHT:
    case SDL_SCANCODE_UP:
    case SDL_SCANCODE_DOWN:
    case SDL_SCANCODE_KP_ENTER:
    case SDL_SCANCODE_KP_DIVIDE:
    case SDL_SCANCODE_NUMLOCKCLEAR:
        return true;
    default:
        return false;
    }
}

// The PC keyboard's scan code for lParam bits 16 to 23, by key position.
BYTE PcScanCode(SDL_Scancode sc)
{
    static constexpr BYTE kLetters[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                          0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                          0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
    if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z)
        return kLetters[sc - SDL_SCANCODE_A];
    if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_0)
        return static_cast<BYTE>(0x02 + (sc - SDL_SCANCODE_1));
    if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F10)
        return static_cast<BYTE>(0x3B + (sc - SDL_SCANCODE_F1));
    switch (sc)
    {
    case SDL_SCANCODE_RETURN: case SDL_SCANCODE_KP_ENTER: return 0x1C;
    case SDL_SCANCODE_ESCAPE: return 0x01;
    case SDL_SCANCODE_BACKSPACE: return 0x0E;
    case SDL_SCANCODE_TAB: return 0x0F;
    case SDL_SCANCODE_SPACE: return 0x39;
    case SDL_SCANCODE_MINUS: return 0x0C;
    case SDL_SCANCODE_EQUALS: return 0x0D;
    case SDL_SCANCODE_LEFTBRACKET: return 0x1A;
    case SDL_SCANCODE_RIGHTBRACKET: return 0x1B;
    case SDL_SCANCODE_BACKSLASH: return 0x2B;
    case SDL_SCANCODE_SEMICOLON: return 0x27;
    case SDL_SCANCODE_APOSTROPHE: return 0x28;
    case SDL_SCANCODE_GRAVE: return 0x29;
    case SDL_SCANCODE_COMMA: return 0x33;
    case SDL_SCANCODE_PERIOD: return 0x34;
    case SDL_SCANCODE_SLASH: return 0x35;
    case SDL_SCANCODE_F11: return 0x57;
    case SDL_SCANCODE_F12: return 0x58;
    case SDL_SCANCODE_LCTRL: case SDL_SCANCODE_RCTRL: return 0x1D;
    case SDL_SCANCODE_LSHIFT: return 0x2A;
    case SDL_SCANCODE_RSHIFT: return 0x36;
    case SDL_SCANCODE_LALT: case SDL_SCANCODE_RALT: return 0x38;
    case SDL_SCANCODE_CAPSLOCK: return 0x3A;
    case SDL_SCANCODE_HOME: return 0x47;
    case SDL_SCANCODE_UP: return 0x48;
    case SDL_SCANCODE_PAGEUP: return 0x49;
    case SDL_SCANCODE_LEFT: return 0x4B;
    case SDL_SCANCODE_RIGHT: return 0x4D;
    case SDL_SCANCODE_END: return 0x4F;
    case SDL_SCANCODE_DOWN: return 0x50;
    case SDL_SCANCODE_PAGEDOWN: return 0x51;
    case SDL_SCANCODE_INSERT: return 0x52;
    case SDL_SCANCODE_DELETE: return 0x53;
    default: return 0;
    }
}

int VirtualKey(const SDL_Keysym& k)
{
    for (const KeyMap& m : kKeys)
    {
        if (m.key == k.sym)
            return m.vk;
    }
    if (k.sym >= 'a' && k.sym <= 'z')
        return static_cast<int>(k.sym - 'a' + 'A');
    if (k.sym >= '0' && k.sym <= '9')
        return static_cast<int>(k.sym);
    for (const KeyMap& m : kOemKeys)
    {
        if (m.key == k.sym)
            return m.vk;
    }
    if (k.scancode == SDL_SCANCODE_NONUSBACKSLASH)
        return VK_OEM_102;
    // Other character keys of national layouts.
    if (k.sym > 0x7F && !(k.sym & SDLK_SCANCODE_MASK))
        return VK_OEM_8;
    return 0;
}

struct Shown
{
    SDL_Window* window = nullptr;
    RECT rect; // where the screen has the window, as far as this program knows
    bool visible = false;
    std::vector<std::uint32_t> last; // the pixels presented last, empty after an expose
    // Kept between presents: the composing surface and the pixels before last.
    WindowComposer composer;
    WindowImage image;
    // Sizes and places asked of the screen whose events have not come back
    // yet: an event that brings one of them is this program's own.
    std::deque<SIZE> askedSizes;
    std::deque<POINT> askedPlaces;
};

struct PendingText
{
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    std::string bytes;
};

std::string ToInputCodePage(const char* utf8)
{
    const int wide = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
    if (wide <= 1)
        return {};
    std::u16string u(static_cast<size_t>(wide), u'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8, -1, u.data(), wide);
    // Unmappable characters become '?', double-byte characters lead byte first.
    const int n = WideCharToMultiByte(CP_THREAD_ACP, 0, u.data(), wide - 1, nullptr, 0, "?",
                                      nullptr);
    std::string bytes(static_cast<size_t>(std::max(n, 0)), '\0');
    if (n > 0)
        WideCharToMultiByte(CP_THREAD_ACP, 0, u.data(), wide - 1, bytes.data(), n, "?", nullptr);
    return bytes;
}

class SdlScreen final : public ScreenBackend
{
  public:
    SdlScreen(Uint32 wakeEvent, std::string identity)
        : wakeEvent_(wakeEvent), identity_(std::move(identity))
    {
    }

    std::string Identity() const override { return identity_; }

    void PumpEvents() override
    {
        SDL_Event e;
        while (Sdl()->SDL_PollEvent(&e))
            Handle(e);
        DeliverWaylandDrop();
    }

    void Idle() override { answers_.Idle(); }

    void WaitForEvents(long long timeoutMs) override
    {
        SDL_Event e;
        int got = 0;
        if (timeoutMs < 0)
            got = Sdl()->SDL_WaitEvent(&e);
        else
            got = Sdl()->SDL_WaitEventTimeout(&e, static_cast<int>(std::min<long long>(timeoutMs, 1 << 30)));
        if (got)
            Handle(e);
        DeliverWaylandDrop();
    }

    void Wake() override
    {
        if (wakePending_.exchange(true))
            return;
        SDL_Event e{};
        e.type = wakeEvent_;
        Sdl()->SDL_PushEvent(&e);
    }

    void Present() override;
    void Uncover() override;

    void ShowCursorImage(HCURSOR cursor, bool visible) override
    {
        Sdl()->SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
        SDL_Cursor* c = CursorForHandle(cursor);
        if (c != nullptr)
            Sdl()->SDL_SetCursor(c);
    }

    void WarpPointer(int x, int y) override
    {
        Sdl()->SDL_WarpMouseGlobal(x, y);
        for (const auto& [h, s] : shown_)
            if (s.window != nullptr)
            {
                warps_.Sent(s.window);
                break;
            }
    }

    bool TextForKey(const MSG& msg, std::string* bytes) override
    {
        for (auto it = pending_.begin(); it != pending_.end(); ++it)
        {
            // The message's window is the focus when it was read, not queued.
            if (it->wParam == msg.wParam && it->lParam == msg.lParam && it->time == msg.time)
            {
                *bytes = it->bytes;
                pending_.erase(it);
                return !bytes->empty();
            }
        }
        return false;
    }

    bool SetClipboardText(const std::string& utf8) override
    {
        if (std::this_thread::get_id() != thread_ || Sdl()->SDL_SetClipboardText(utf8.c_str()) != 0)
            return false;
        offered_ = utf8;
        return true;
    }

    bool ClipboardText(std::string* utf8) override
    {
        if (std::this_thread::get_id() != thread_)
            return false;
        char* text = Sdl()->SDL_GetClipboardText();
        if (text == nullptr)
            return false;
        *utf8 = text;
        Sdl()->SDL_free(text);
        // SDL gives the holder 14 ms to answer and then nothing, and a busy
        // holder needs longer: the selection is read again, waiting for it.
        if (utf8->empty() && wayland_ != nullptr)
            wayland_->ReadText(kClipboardQuietMs, utf8);
        // Empty is nothing, and the text offered last is this program's own.
        return !utf8->empty() && *utf8 != offered_;
    }

  private:
    void Handle(const SDL_Event& e);
    static bool OnWayland()
    {
        const char* driver = Sdl()->SDL_GetCurrentVideoDriver();
        return driver != nullptr && std::strcmp(driver, "wayland") == 0;
    }
    // On Wayland, before the first window can have the keyboard: the
    // compositor gives a device the selection only as a window gets it.
    void OpenWaylandSelection(SDL_Window* window)
    {
        waylandTried_ = true;
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (Sdl()->SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_WAYLAND)
            wayland_ = WaylandSelection::Open(info.info.wl.display);
    }
    void DeliverWaylandDrop()
    {
        if (wayland_ == nullptr)
            return;
        const std::vector<std::string> files = wayland_->TakeDroppedFiles(kClipboardQuietMs);
        if (files.empty())
            return;
        int x = 0, y = 0;
        Sdl()->SDL_GetGlobalMouseState(&x, &y);
        DeliverDrop(POINT{x, y}, files);
    }
    HWND WindowOf(Uint32 id) const
    {
        for (const auto& [hwnd, shown] : shown_)
        {
            if (shown.window != nullptr && Sdl()->SDL_GetWindowID(shown.window) == id)
                return hwnd;
        }
        return nullptr;
    }
    POINT ScreenPoint(Uint32 windowId, int x, int y) const
    {
        const HWND h = WindowOf(windowId);
        RECT r{};
        if (h != nullptr && GetWindowRect(h, &r))
            return POINT{r.left + x, r.top + y};
        return POINT{x, y};
    }
    // What the server's own event, read just before SDL's event made of it,
    // tells. Where the server saw the pointer for the mouse event at hand: SDL's
    // coordinates are relative to the window as it stood when the event
    // was made; a window the layer has moved since (a drag by its caption)
    // would add the move twice. The server's own event, read just before,
    // has the screen position.
    void NoteServerEvent(const SDL_SysWMmsg* message)
    {
        pointerKnown_ = false;
        serverKey_ = false;
        if (message == nullptr || message->subsystem != SDL_SYSWM_X11)
            return;
        const XEvent& x = message->msg.x11.event;
        if (warps_.Take(x))
            return;
        pointerStale_ = warps_.Stale();
        serverKey_ = x.type == KeyPress || x.type == KeyRelease;
        if (x.type == MotionNotify)
            pointer_ = POINT{x.xmotion.x_root, x.xmotion.y_root};
        else if (x.type == ButtonPress || x.type == ButtonRelease)
            pointer_ = POINT{x.xbutton.x_root, x.xbutton.y_root};
        else
            return;
        pointerKnown_ = true;
    }
    // Where the pointer event at hand puts the pointer; false for one made
    // before the program last put the pointer elsewhere.
    bool PointerPoint(Uint32 windowId, int x, int y, POINT* p)
    {
        if (pointerKnown_)
        {
            pointerKnown_ = false;
            *p = pointer_;
            return !pointerStale_;
        }
        *p = ScreenPoint(windowId, x, y);
        return true;
    }
    SDL_Cursor* CursorForHandle(HCURSOR cursor);
    void ScreenSized(HWND h, int width, int height);
    void ScreenMoved(HWND h, int x, int y);
    void Sync(const std::vector<HWND>& order);
    void Draw(HWND hwnd, Shown& s);
    bool MadeUpForFocusChange(const SDL_KeyboardEvent& key);

    Uint32 wakeEvent_;
    std::string identity_;
    std::atomic<bool> wakePending_{false};
    std::map<HWND, Shown> shown_;
    std::unique_ptr<WaylandSelection> wayland_;
    bool waylandTried_ = false;
    std::vector<HWND> lastOrder_;
    HWND lastActive_ = nullptr;
    std::deque<PendingText> pending_;
    bool keyQueuedThisBatch_ = false;
    // An input method shows a composition: the text that ends it is its
    // result. A key that reaches us means no composition is under way.
    bool composing_ = false;
    bool restack_ = false; // the screen's stacking is to follow the layer's
    bool haveFocus_ = false; // the keyboard is with one of this program's windows
    bool refocus_ = false;   // the active window is to have the keyboard again
    bool serverKey_ = false;    // the server's event read last was a key's
    POINT pointer_{};          // the screen point of the server's last pointer event
    bool pointerKnown_ = false; // ... not yet taken by the SDL event made of it
    bool pointerStale_ = false; // ... made before the program's last warp
    WarpMarks warps_;
    // The events read since the keyboard last came to a window of ours are
    // the key events SDL sent with it.
    bool keyboardJustCame_ = false;
    double wheelRest_ = 0;
    std::vector<std::string> dropped_;
    std::map<HCURSOR, SDL_Cursor*> cursors_;
    ScreenAnswers answers_;
    std::string offered_; // the clipboard text this program gave the screen last
    std::thread::id thread_ = std::this_thread::get_id(); // the one showing the windows
};

SDL_Cursor* SdlScreen::CursorForHandle(HCURSOR cursor)
{
    if (cursor == nullptr)
        return nullptr;
    auto it = cursors_.find(cursor);
    if (it != cursors_.end())
        return it->second;
    SDL_Cursor* made = nullptr;
    CursorImage image;
    if (GetCursorImage(cursor, &image) && image.width > 0 && image.height > 0)
    {
        SDL_Surface* s = Sdl()->SDL_CreateRGBSurfaceWithFormatFrom(
            image.argb.data(), image.width, image.height, 32, image.width * 4,
            SDL_PIXELFORMAT_ARGB8888);
        if (s != nullptr)
        {
            made = Sdl()->SDL_CreateColorCursor(s, image.hotX, image.hotY);
            Sdl()->SDL_FreeSurface(s);
        }
    }
    else
    {
        SDL_SystemCursor system = SDL_SYSTEM_CURSOR_ARROW;
        switch (StockCursorId(cursor))
        {
        case 32513: system = SDL_SYSTEM_CURSOR_IBEAM; break;
        case 32514: system = SDL_SYSTEM_CURSOR_WAIT; break;
        case 32515: system = SDL_SYSTEM_CURSOR_CROSSHAIR; break;
        case 32642: system = SDL_SYSTEM_CURSOR_SIZENWSE; break;
        case 32643: system = SDL_SYSTEM_CURSOR_SIZENESW; break;
        case 32644: system = SDL_SYSTEM_CURSOR_SIZEWE; break;
        case 32645: system = SDL_SYSTEM_CURSOR_SIZENS; break;
        case 32646: system = SDL_SYSTEM_CURSOR_SIZEALL; break;
        case 32648: system = SDL_SYSTEM_CURSOR_NO; break;
        case 32649: system = SDL_SYSTEM_CURSOR_HAND; break;
        case 32650: system = SDL_SYSTEM_CURSOR_WAITARROW; break;
        default: break;
        }
        made = Sdl()->SDL_CreateSystemCursor(system);
    }
    cursors_[cursor] = made;
    return made;
}

void SdlScreen::Handle(const SDL_Event& e)
{
    // The server's own events (read beside SDL's) are no input of their own.
    if (e.type != SDL_KEYDOWN && e.type != SDL_KEYUP && e.type != SDL_SYSWMEVENT)
        keyboardJustCame_ =
            e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED;
    if (e.type == wakeEvent_)
    {
        wakePending_ = false;
        return;
    }
    switch (e.type)
    {
    case SDL_SYSWMEVENT:
        answers_.Take(e.syswm.msg);
        NoteServerEvent(e.syswm.msg);
        return;
    case SDL_WINDOWEVENT:
    {
        const HWND h = WindowOf(e.window.windowID);
        if (h == nullptr)
            return;
        switch (e.window.event)
        {
        case SDL_WINDOWEVENT_EXPOSED:
            shown_[h].last.clear();
            break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            ScreenSized(h, e.window.data1, e.window.data2);
            break;
        case SDL_WINDOWEVENT_MOVED:
            ScreenMoved(h, e.window.data1, e.window.data2);
            break;
        case SDL_WINDOWEVENT_MAXIMIZED:
            // A window manager's maximise: the layer's own, within its work area.
            if ((GetWindowLong(h, GWL_STYLE) & WS_MAXIMIZEBOX) && !IsZoomed(h))
                ShowWindow(h, SW_MAXIMIZE);
            break;
        case SDL_WINDOWEVENT_LEAVE:
        {
            // Off our windows no motion comes; the layer learns where it went.
            int x = 0, y = 0;
            Sdl()->SDL_GetGlobalMouseState(&x, &y);
            test::MouseMove(x, y);
            break;
        }
        case SDL_WINDOWEVENT_CLOSE:
            if (detail::SystemCommandEnabled(h, SC_CLOSE))
                PostMessage(h, WM_SYSCOMMAND, SC_CLOSE, 0);
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            // A gain read after the keyboard went on to another program is
            // stale: taking the keyboard back would steal it.
            if (Sdl()->SDL_GetKeyboardFocus() == nullptr)
                break;
            haveFocus_ = true;
            // A window that cannot be active (a menu, a tool tip, a window a
            // modal one disables) hands the keyboard to the active one, the
            // disabled one to the window it waits for.
            if (TakesNoFocus(h) || !IsWindowEnabled(h))
            {
                refocus_ = true;
                const HWND waitedFor = IsWindowEnabled(h) ? nullptr : EnabledOwnedWindow(h);
                if (waitedFor != nullptr && GetActiveWindow() != waitedFor)
                    ActivateWindow(waitedFor, WA_ACTIVE);
            }
            else if (GetActiveWindow() != h)
            {
                ActivateWindow(h, WA_ACTIVE);
            }
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            // Focus moving between this program's windows leaves it with one.
            if (Sdl()->SDL_GetKeyboardFocus() != nullptr)
                break;
            // Another program has the keyboard: menus close, nothing is active.
            haveFocus_ = false;
            EndMenu();
            if (GetActiveWindow() != nullptr)
                ActivateWindow(nullptr, WA_INACTIVE);
            lastActive_ = nullptr;
            break;
        default:
            break;
        }
        return;
    }
    case SDL_MOUSEMOTION:
    {
        // Moves made before a warp still come, in their order, as queued
        // moves do on the system the program was written for.
        POINT p{};
        PointerPoint(e.motion.windowID, e.motion.x, e.motion.y, &p);
        test::MouseMove(p.x, p.y);
        return;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    {
        // A click in a window of ours gives the program the keyboard, as a
        // window manager would; without one nobody else does.
        if (e.type == SDL_MOUSEBUTTONDOWN && Sdl()->SDL_GetKeyboardFocus() == nullptr)
            refocus_ = haveFocus_ = true;
        // A button's event made before a warp comes where the pointer is now:
        // it brings no move of its own back to where it was made (a click's
        // release would drag what the press put the pointer on).
        POINT p{};
        const bool fresh = PointerPoint(e.button.windowID, e.button.x, e.button.y, &p);
        const POINT now = CursorPosition();
        if (fresh && (now.x != p.x || now.y != p.y))
            test::MouseMove(p.x, p.y);
        test::MouseButton b = test::MouseButton::Left;
        if (e.button.button == SDL_BUTTON_RIGHT)
            b = test::MouseButton::Right;
        else if (e.button.button == SDL_BUTTON_MIDDLE)
            b = test::MouseButton::Middle;
        else if (e.button.button != SDL_BUTTON_LEFT)
            return;
        if (e.type == SDL_MOUSEBUTTONDOWN)
            test::MouseDown(b);
        else
            test::MouseUp(b);
        return;
    }
    case SDL_MOUSEWHEEL:
    {
        // Whole notches are 120; touchpads give less at a time.
        float y = e.wheel.preciseY;
        if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED)
            y = -y;
        wheelRest_ += static_cast<double>(y) * WHEEL_DELTA;
        const int delta = static_cast<int>(wheelRest_);
        if (delta != 0)
        {
            wheelRest_ -= delta;
            test::MouseWheel(delta);
        }
        return;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP:
    {
        const int vk = VirtualKey(e.key.keysym);
        if (vk == 0)
            return;
        const bool down = e.type == SDL_KEYDOWN;
        // A key the server itself sent (its event read just before) is the
        // user's, even right after the keyboard came: a Shift let go after
        // a click moved the keyboard to a palette.
        const bool typed = serverKey_;
        serverKey_ = false;
        if (typed)
            keyboardJustCame_ = false;
        if (!typed && MadeUpForFocusChange(e.key))
        {
            // No message (a lone Alt would open the menu bar, or close an
            // open menu), only the state.
            if (down)
                PressKeyUnseen(vk);
            else
                ReleaseKeyUnseen(vk);
            if (e.key.keysym.sym == SDLK_MODE)
                (down ? PressKeyUnseen : ReleaseKeyUnseen)(VK_LCONTROL);
            return;
        }
        // AltGr is Ctrl with right Alt, as the layouts that have it expect.
        if (e.key.keysym.sym == SDLK_MODE)
            KeyEvent(VK_LCONTROL, down, 1, 0x1D, false, true);
        KeyEvent(vk, down, 1, PcScanCode(e.key.keysym.scancode),
                 IsExtendedKey(e.key.keysym.scancode), true);
        keyQueuedThisBatch_ = down;
        if (down)
            composing_ = false;
        return;
    }
    case SDL_TEXTEDITING:
        // An empty text may come before the result: only a key or the
        // result itself ends the composition.
        if (e.edit.text[0] != '\0')
            composing_ = true;
        return;
    case SDL_DROPBEGIN:
        dropped_.clear();
        return;
    case SDL_DROPFILE:
        if (e.drop.file != nullptr)
        {
            dropped_.emplace_back(e.drop.file);
            Sdl()->SDL_free(e.drop.file);
        }
        return;
    case SDL_DROPCOMPLETE:
    {
        // SDL gives no drop point; the pointer is where the files were let go.
        int x = 0, y = 0;
        Sdl()->SDL_GetGlobalMouseState(&x, &y);
        DeliverDrop(POINT{x, y}, dropped_);
        dropped_.clear();
        return;
    }
    case SDL_TEXTINPUT:
    {
        if (composing_)
        {
            composing_ = false;
            QueueComposition(e.text.text);
            keyQueuedThisBatch_ = false;
            return;
        }
        const std::string bytes = ToInputCodePage(e.text.text);
        if (bytes.empty())
            return;
        // Text right after a key press belongs to it (TranslateMessage gives
        // it out); text of an input method alone becomes characters at once.
        MSG last{};
        if (keyQueuedThisBatch_ && LastQueuedInput(&last) &&
            (last.message == WM_KEYDOWN || last.message == WM_SYSKEYDOWN))
        {
            pending_.push_back(
                PendingText{last.wParam, last.lParam, last.time, bytes});
            while (pending_.size() > 64)
                pending_.pop_front();
        }
        else
        {
            QueueChars(bytes);
        }
        keyQueuedThisBatch_ = false;
        return;
    }
    default:
        return;
    }
}

namespace
{

bool IsModifier(SDL_Keycode key)
{
    switch (key)
    {
    case SDLK_LCTRL:
    case SDLK_RCTRL:
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
    case SDLK_LALT:
    case SDLK_RALT:
    case SDLK_LGUI:
    case SDLK_RGUI:
    case SDLK_MODE:
        return true;
    default:
        return false;
    }
}

// The keyboard leaves SDL's window once the key releases just read are
// through: SDL lets go of every key held as it goes, then tells.
bool KeyboardLeavesNext()
{
    SDL_Event next[64];
    const int n = Sdl()->SDL_PeepEvents(next, 64, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
    for (int i = 0; i < n; ++i)
    {
        if (next[i].type != SDL_KEYUP)
            return next[i].type == SDL_WINDOWEVENT &&
                   next[i].window.event == SDL_WINDOWEVENT_FOCUS_LOST;
    }
    return false;
}

} // namespace

// SDL matches its key state to the server's as the keyboard comes and goes:
// as it goes, a release for every key held; as it comes, a press for each
// modifier held down elsewhere and a release for each key let go elsewhere.
// Those are no keystrokes of the user's here.
bool SdlScreen::MadeUpForFocusChange(const SDL_KeyboardEvent& key)
{
    const bool down = key.type == SDL_KEYDOWN;
    if (keyboardJustCame_ && (!down || (!key.repeat && IsModifier(key.keysym.sym))))
        return true;
    keyboardJustCame_ = false;
    return !down && (Sdl()->SDL_GetKeyboardFocus() == nullptr || KeyboardLeavesNext());
}

namespace
{

template <typename T, typename Same> bool TakeEcho(std::deque<T>& asked, Same same)
{
    for (auto it = asked.begin(); it != asked.end(); ++it)
    {
        if (same(*it))
        {
            asked.erase(asked.begin(), it + 1);
            return true;
        }
    }
    return false;
}

} // namespace

// The screen gave the window another size (a window manager, a tiling, a
// program such as xdotool): a window with a sizing border takes it within
// its limits; what it refuses, Sync asks of the screen again.
void SdlScreen::ScreenSized(HWND h, int width, int height)
{
    auto found = shown_.find(h);
    if (found == shown_.end() || found->second.window == nullptr)
        return;
    Shown& s = found->second;
    if (TakeEcho(s.askedSizes, [&](const SIZE& z) { return z.cx == width && z.cy == height; }))
        return;
    s.rect.right = s.rect.left + width;
    s.rect.bottom = s.rect.top + height;
    s.last.clear();
    WindowObject* w = LookupWindow(h);
    if (w == nullptr || !(w->style & WS_THICKFRAME) || (w->style & WS_MINIMIZE))
        return;
    MINMAXINFO mmi{};
    mmi.ptMinTrackSize = POINT{GetSystemMetrics(SM_CXMINTRACK), GetSystemMetrics(SM_CYMINTRACK)};
    mmi.ptMaxTrackSize = POINT{GetSystemMetrics(SM_CXMAXIMIZED), GetSystemMetrics(SM_CYMAXIMIZED)};
    SendMessage(h, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
    w = LookupWindow(h);
    if (w == nullptr)
        return;
    const int cx = std::clamp<int>(width, std::max<int>(mmi.ptMinTrackSize.x, 1),
                                   std::max<int>(mmi.ptMaxTrackSize.x, mmi.ptMinTrackSize.x));
    const int cy = std::clamp<int>(height, std::max<int>(mmi.ptMinTrackSize.y, 1),
                                   std::max<int>(mmi.ptMaxTrackSize.y, mmi.ptMinTrackSize.y));
    if (cx == w->rect.right - w->rect.left && cy == w->rect.bottom - w->rect.top)
        return;
    UINT flags = SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE;
    if (w->style & WS_MAXIMIZE)
    {
        // Sized from outside, the window is no longer maximised.
        w->style &= ~WS_MAXIMIZE;
        flags |= SWP_FRAMECHANGED;
    }
    SetWindowPos(h, nullptr, 0, 0, cx, cy, flags);
}

void SdlScreen::ScreenMoved(HWND h, int x, int y)
{
    auto found = shown_.find(h);
    if (found == shown_.end() || found->second.window == nullptr)
        return;
    Shown& s = found->second;
    if (TakeEcho(s.askedPlaces, [&](const POINT& p) { return p.x == x && p.y == y; }))
        return;
    const int width = s.rect.right - s.rect.left, height = s.rect.bottom - s.rect.top;
    s.rect = RECT{x, y, x + width, y + height};
    const WindowObject* w = LookupWindow(h);
    if (w == nullptr || (w->style & (WS_MINIMIZE | WS_MAXIMIZE)) ||
        (x == w->rect.left && y == w->rect.top))
        return;
    SetWindowPos(h, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void SdlScreen::Sync(const std::vector<HWND>& order)
{
    // Windows that are gone or hidden leave the screen; what they covered is
    // drawn again at once rather than when the server asks.
    std::vector<RECT> uncovered;
    for (auto it = shown_.begin(); it != shown_.end();)
    {
        const WindowObject* w = LookupWindow(it->first);
        const bool keep = w != nullptr && (w->style & WS_VISIBLE) && w->parent == nullptr;
        if (!keep)
        {
            uncovered.push_back(it->second.rect);
            // X gives the keyboard to nobody when the window that has it goes.
            if (it->second.window != nullptr &&
                Sdl()->SDL_GetKeyboardFocus() == it->second.window)
                refocus_ = true;
            if (it->second.window != nullptr)
                Sdl()->SDL_DestroyWindow(it->second.window);
            it = shown_.erase(it);
            continue;
        }
        ++it;
    }
    for (auto& [h, shown] : shown_)
    {
        for (const RECT& r : uncovered)
        {
            if (r.left < shown.rect.right && shown.rect.left < r.right &&
                r.top < shown.rect.bottom && shown.rect.top < r.bottom)
                shown.last.clear();
        }
    }
    // Bottom first: a window mapped later comes out on top.
    for (auto at = order.rbegin(); at != order.rend(); ++at)
    {
        const HWND h = *at;
        const WindowObject* w = LookupWindow(h);
        Shown& s = shown_[h];
        const RECT r = w->rect;
        const int width = std::max<int>(r.right - r.left, 1);
        const int height = std::max<int>(r.bottom - r.top, 1);
        if (s.window == nullptr)
        {
            char cls[64] = {};
            GetClassName(h, cls, sizeof cls);
            Uint32 flags = SDL_WINDOW_BORDERLESS | SDL_WINDOW_HIDDEN;
            // This SDL's pop-ups on Wayland lack the sizes the compositor
            // needs, which refuses them and drops the connection.
            const bool popups = !OnWayland();
            if (popups && (std::strcmp(cls, kMenuPopupClass) == 0 ||
                           std::strcmp(cls, kDroppedListClass) == 0))
                flags |= SDL_WINDOW_POPUP_MENU;
            else if (popups && std::strcmp(cls, kToolTipClass) == 0)
                flags |= SDL_WINDOW_TOOLTIP;
            else if (w->owner != nullptr || (w->exStyle & WS_EX_TOOLWINDOW))
                flags |= SDL_WINDOW_SKIP_TASKBAR;
            s.window = Sdl()->SDL_CreateWindow(w->text.c_str(), r.left, r.top, width, height, flags);
            if (s.window == nullptr)
                continue;
            answers_.Start(s.window);
            if (!waylandTried_)
                OpenWaylandSelection(s.window);
            s.rect = r;
            s.last.clear();
        }
        if (s.rect.left != r.left || s.rect.top != r.top)
        {
            Sdl()->SDL_SetWindowPosition(s.window, r.left, r.top);
            s.askedPlaces.push_back(POINT{r.left, r.top});
            if (s.askedPlaces.size() > 16)
                s.askedPlaces.pop_front();
        }
        if (s.rect.right - s.rect.left != width || s.rect.bottom - s.rect.top != height)
        {
            Sdl()->SDL_SetWindowSize(s.window, width, height);
            s.askedSizes.push_back(SIZE{width, height});
            if (s.askedSizes.size() > 16)
                s.askedSizes.pop_front();
            s.last.clear();
        }
        s.rect = RECT{r.left, r.top, r.left + width, r.top + height};
        if (!s.visible)
        {
            if (!TakesNoFocus(h) || !MapWithoutKeyboard(s.window))
                Sdl()->SDL_ShowWindow(s.window);
            restack_ = true;
            s.visible = true;
            s.last.clear();
        }
    }
    if (order != lastOrder_)
        restack_ = true;
    const HWND active = GetActiveWindow();
    if (restack_)
    {
        restack_ = false;
        // Bottom first, so the topmost window ends on top.
        for (auto it = order.rbegin(); it != order.rend(); ++it)
        {
            auto found = shown_.find(*it);
            if (found != shown_.end() && found->second.window != nullptr)
                Sdl()->SDL_RaiseWindow(found->second.window);
        }
        lastOrder_ = order;
    }
    // The keyboard follows the active window; it is taken back from windows
    // of ours that cannot be active, but not from other programs.
    if (active != lastActive_ || (refocus_ && haveFocus_))
    {
        auto found = shown_.find(active);
        if (found != shown_.end() && found->second.window != nullptr &&
            Sdl()->SDL_SetWindowInputFocus(found->second.window) == 0)
        {
            lastActive_ = active;
            haveFocus_ = true;
        }
    }
    refocus_ = false;
}

void SdlScreen::Draw(HWND hwnd, Shown& s)
{
    SDL_Surface* target = Sdl()->SDL_GetWindowSurface(s.window);
    if (target == nullptr)
        return;
    WindowImage& image = s.image;
    s.composer.Compose(hwnd, &image);
    if (image.width != target->w || image.height != target->h)
    {
        s.last.clear();
        if (image.width <= 0 || image.height <= 0)
            return;
    }
    const bool full = s.last.size() != image.pixels.size();
    // Only what lies on the surface is presented: the screen may have sized
    // the window anew since the layer last did.
    const int shownWidth = std::min(image.width, target->w);
    const int shownHeight = std::min(image.height, target->h);
    std::vector<SDL_Rect> rects;
    // Bands of rows; each band presents the columns where something changed.
    constexpr int kBand = 16;
    for (int top = 0; top < shownHeight; top += kBand)
    {
        const int bottom = std::min(top + kBand, shownHeight);
        int left = shownWidth, right = -1;
        for (int y = top; y < bottom; ++y)
        {
            const std::uint32_t* now = &image.pixels[static_cast<size_t>(y) * image.width];
            if (full)
            {
                left = 0;
                right = shownWidth - 1;
                break;
            }
            const std::uint32_t* before = &s.last[static_cast<size_t>(y) * image.width];
            for (int x = 0; x < shownWidth; ++x)
            {
                if (now[x] != before[x])
                {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
            }
        }
        if (right >= left)
            rects.push_back(SDL_Rect{left, top, right - left + 1, bottom - top});
    }
    if (rects.empty())
        return;
    SDL_Surface* source = Sdl()->SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<std::uint32_t*>(image.pixels.data()), image.width, image.height, 32,
        image.width * 4, SDL_PIXELFORMAT_RGB888);
    if (source == nullptr)
        return;
    for (SDL_Rect r : rects)
    {
        SDL_Rect to = r;
        Sdl()->SDL_UpperBlit(source, &r, target, &to);
    }
    Sdl()->SDL_FreeSurface(source);
    Sdl()->SDL_UpdateWindowSurfaceRects(s.window, rects.data(), static_cast<int>(rects.size()));
    // The last pixels' buffer takes the next present's.
    std::swap(s.last, image.pixels);
}

// The first window of the tree that waits for its paint.
HWND PendingPaintIn(HWND h)
{
    const WindowObject* w = LookupWindow(h);
    if (w == nullptr || !(w->style & WS_VISIBLE))
        return nullptr;
    if (w->hasUpdate)
        return h;
    for (HWND child : w->children)
        if (HWND found = PendingPaintIn(child))
            return found;
    return nullptr;
}

void SdlScreen::Uncover()
{
    // The windows go first: a window covered on the server keeps no pixels
    // drawn to it.
    std::vector<RECT> gone;
    for (auto it = shown_.begin(); it != shown_.end();)
    {
        const WindowObject* w = LookupWindow(it->first);
        if (w != nullptr && (w->style & WS_VISIBLE) && w->parent == nullptr)
        {
            ++it;
            continue;
        }
        if (it->second.window != nullptr)
        {
            gone.push_back(it->second.rect);
            // The keyboard is given back at the next present, as there.
            if (Sdl()->SDL_GetKeyboardFocus() == it->second.window)
                refocus_ = true;
            Sdl()->SDL_DestroyWindow(it->second.window);
        }
        it = shown_.erase(it);
    }
    if (gone.empty())
        return;
    SDL_Window* drawn = nullptr;
    for (auto& [h, shown] : shown_)
    {
        if (shown.window == nullptr || !shown.visible)
            continue;
        const RECT at = shown.rect;
        const bool under = std::any_of(gone.begin(), gone.end(),
                                       [&at](const RECT& r) {
                                           return r.left < at.right && at.left < r.right &&
                                                  r.top < at.bottom && at.top < r.bottom;
                                       });
        if (!under)
            continue;
        // Windows that keep asking for paint are left to the next present.
        constexpr int kPaintsAtMost = 64;
        for (int i = 0; i < kPaintsAtMost; ++i)
        {
            const HWND paint = PendingPaintIn(h);
            if (paint == nullptr)
                break;
            SendMessage(paint, WM_PAINT, 0, 0);
            const WindowObject* painted = LookupWindow(paint);
            if (painted != nullptr && painted->hasUpdate)
                ValidateRect(paint, nullptr);
        }
        PaintDirtyFrames();
        shown.last.clear();
        Draw(h, shown);
        drawn = shown.window;
    }
    // The server has shown it before the caller goes on.
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (drawn != nullptr && XMaps() != nullptr && Sdl()->SDL_GetWindowWMInfo(drawn, &info) &&
        info.subsystem == SDL_SYSWM_X11)
        XMaps()->XSync(info.info.x11.display, False);
}

void SdlScreen::Present()
{
    PaintDirtyFrames();
    std::vector<HWND> order;
    for (HWND h : TopLevelWindows())
    {
        const WindowObject* w = LookupWindow(h);
        if (w != nullptr && (w->style & WS_VISIBLE))
            order.push_back(h);
    }
    Sync(order);
    for (HWND h : order)
    {
        auto it = shown_.find(h);
        if (it != shown_.end() && it->second.window != nullptr)
            Draw(h, it->second);
    }
}

} // namespace

ScreenBackend* CreateSdlBackend(std::string* error)
{
    // Without a session bus the bus library would start one through the X
    // display, and keys typed meanwhile are lost; this process needs none.
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 0);
    if (!Sdl())
    {
        *error = win::lazy::LastFailure();
        return nullptr;
    }
    Sdl()->SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    Sdl()->SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    Sdl()->SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    Sdl()->SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    // The layer draws every window's frame; the decoration library SDL
    // would draw borderless windows with crashes as menus come and go.
    Sdl()->SDL_SetHint(SDL_HINT_VIDEO_WAYLAND_ALLOW_LIBDECOR, "0");
    if (Sdl()->SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
    {
        *error = Sdl()->SDL_GetError();
        return nullptr;
    }
    // Window surfaces in plain memory on X: an accelerated one would have SDL
    // create the window anew (a new X window, stacked on top of the others).
    // Wayland has no plain-memory surfaces of SDL's; there SDL's choice stands.
    const char* driver = Sdl()->SDL_GetCurrentVideoDriver();
    if (driver != nullptr && std::strcmp(driver, "x11") == 0)
    {
        Sdl()->SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        // The server's own events tell where on the screen the pointer was
        // (SdlScreen::NoteServerEvent).
        Sdl()->SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
        if (!InstallXErrorLogger())
            std::fprintf(stderr, "velmora: X errors will end the program (%s)\n",
                         win::lazy::LastFailure());
    }
    // Windows are placed and maximised on the real screen, inside the part
    // of it that panels and docks leave free.
    SDL_Rect bounds{}, usable{};
    if (Sdl()->SDL_GetDisplayBounds(0, &bounds) == 0)
    {
        if (Sdl()->SDL_GetDisplayUsableBounds(0, &usable) != 0)
            usable = bounds;
        SetScreenArea(bounds.w, bounds.h,
                      RECT{usable.x - bounds.x, usable.y - bounds.y, usable.x - bounds.x + usable.w,
                           usable.y - bounds.y + usable.h});
    }
    const Uint32 wake = Sdl()->SDL_RegisterEvents(1);
    if (wake == static_cast<Uint32>(-1))
    {
        *error = "no user event";
        Sdl()->SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        return nullptr;
    }
    Sdl()->SDL_StartTextInput();
    std::string identity;
    if (driver != nullptr && std::strcmp(driver, "x11") == 0)
    {
        const char* display = std::getenv("DISPLAY");
        identity = "x11:" + XDisplayIdentity(display != nullptr ? display : "");
    }
    else
    {
        const char* socket = std::getenv("WAYLAND_DISPLAY");
        identity = std::string(driver != nullptr ? driver : "screen") + ":" +
                   (socket != nullptr && *socket ? socket : "wayland-0");
    }
    // Lives as long as the process: windows may be shown until the very end.
    return new SdlScreen(wake, std::move(identity));
}

} // namespace win::detail
