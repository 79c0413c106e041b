// Another program for the Wayland screen tests: a window that starts a drag
// of the "text/uri-list" given as its argument when the button is pressed
// on it, and then hides, as a file manager's drag leaves its window.
// Prints "ready", "pointer in" (the pointer entered its window),
// "dragging", and what the drag's target answers: "target <type>",
// "sent <type>", "finished", "cancelled".
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <wayland-client.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

namespace
{

wl_seat* gSeat = nullptr;
wl_data_device_manager* gManager = nullptr;
// The serial of the latest button press; wl_data_device_start_drag must name the press that holds
// the pointer's grab.
uint32_t gPressSerial = 0;
bool gPressed = false;
std::string gList;

// Flushed line by line, because stdout to a pipe is block-buffered and a reader waiting for
// "ready" would otherwise see nothing.
void Say(const std::string& line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// Keeps the first seat and the first manager announced. The manager is bound at version 3, which
// brings wl_data_source_set_actions and the finished and action events; the seat at version 1
// limits the pointer to the events that PointerListener fills.
void OnGlobal(void*, wl_registry* registry, uint32_t name, const char* interface, uint32_t)
{
    if (std::strcmp(interface, "wl_seat") == 0 && gSeat == nullptr)
        gSeat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    else if (std::strcmp(interface, "wl_data_device_manager") == 0 && gManager == nullptr)
        gManager = static_cast<wl_data_device_manager*>(
            wl_registry_bind(registry, name, &wl_data_device_manager_interface, 3));
}
void OnGlobalRemove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener kRegistry = {OnGlobal, OnGlobalRemove};

void OnEnter(void*, wl_pointer*, uint32_t, wl_surface*, wl_fixed_t, wl_fixed_t)
{
    Say("pointer in");
}
void OnLeave(void*, wl_pointer*, uint32_t, wl_surface*) {}
void OnMotion(void*, wl_pointer*, uint32_t, wl_fixed_t, wl_fixed_t) {}
// Only records the press, whichever button it was; the loop in main starts the drag after the
// dispatch returns.
void OnButton(void*, wl_pointer*, uint32_t serial, uint32_t, uint32_t, uint32_t state)
{
    if (state == WL_POINTER_BUTTON_STATE_PRESSED)
    {
        gPressSerial = serial;
        gPressed = true;
    }
}
void OnAxis(void*, wl_pointer*, uint32_t, uint32_t, wl_fixed_t) {}
// The events of version 1; the listener's later ones stay null.
wl_pointer_listener PointerListener()
{
    wl_pointer_listener listener{};
    listener.enter = OnEnter;
    listener.leave = OnLeave;
    listener.motion = OnMotion;
    listener.button = OnButton;
    listener.axis = OnAxis;
    return listener;
}

// The type is null when the surface under the pointer accepts none of the offered types.
void OnTarget(void*, wl_data_source*, const char* type)
{
    Say(std::string("target ") + (type != nullptr ? type : "(none)"));
}
// The descriptor belongs to this side once the event arrives, and closing it is what tells the
// reader that the list has ended. A failed write (-1) or a short one prints "unsent".
void OnSend(void*, wl_data_source*, const char* type, int fd)
{
    const ssize_t written = write(fd, gList.data(), gList.size());
    close(fd);
    Say(std::string(written == static_cast<ssize_t>(gList.size()) ? "sent " : "unsent ") + type);
}
void OnCancelled(void*, wl_data_source*)
{
    Say("cancelled");
}
void OnPerformed(void*, wl_data_source*) {}
void OnFinished(void*, wl_data_source*)
{
    Say("finished");
}
void OnAction(void*, wl_data_source*, uint32_t) {}
const wl_data_source_listener kSource = {OnTarget,    OnSend,     OnCancelled,
                                         OnPerformed, OnFinished, OnAction};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    gList = argv[1];
    SDL_SetHint(SDL_HINT_VIDEO_WAYLAND_ALLOW_LIBDECOR, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0)
        return 1;
    SDL_Window* window = SDL_CreateWindow("Drag Source", 0, 0, 400, 300, 0);
    if (window == nullptr)
        return 1;
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 160, 0));
    SDL_UpdateWindowSurface(window);
    SDL_SysWMinfo info;
    // SDL reads the version from the struct before filling it, so this must come before
    // SDL_GetWindowWMInfo.
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_WAYLAND)
        return 1;
    wl_display* display = info.info.wl.display;
    // A queue of its own beside SDL's, for the pointer's press serial.
    wl_event_queue* queue = wl_display_create_queue(display);
    // Through the wrapper the registry is born on the private queue, and what is bound from it
    // inherits that queue. Assigning the queue after creation could let SDL's dispatch take the
    // first events.
    auto* wrapper = static_cast<wl_display*>(wl_proxy_create_wrapper(display));
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapper), queue);
    wl_registry* registry = wl_display_get_registry(wrapper);
    wl_proxy_wrapper_destroy(wrapper);
    wl_registry_add_listener(registry, &kRegistry, nullptr);
    // The globals arrive as events, so both pointers stay null until this round trip has run
    // OnGlobal.
    wl_display_roundtrip_queue(display, queue);
    if (gSeat == nullptr || gManager == nullptr)
        return 1;
    wl_pointer* pointer = wl_seat_get_pointer(gSeat);
    static const wl_pointer_listener kPointer = PointerListener();
    wl_pointer_add_listener(pointer, &kPointer, nullptr);
    wl_data_device* device = wl_data_device_manager_get_data_device(gManager, gSeat);
    // The compositor has handled the pointer request by the time this returns, so "ready" is not
    // printed too early.
    wl_display_roundtrip_queue(display, queue);
    Say("ready");
    bool dragging = false;
    for (;;)
    {
        SDL_Event e;
        while (SDL_PollEvent(&e))
            if (e.type == SDL_QUIT)
                return 0;
        // SDL's polling reads the shared socket, but dispatches only its own queue; this runs what
        // was read for ours, without blocking.
        wl_display_dispatch_queue_pending(display, queue);
        // dragging is never reset, so one run starts one drag and later presses have no effect.
        if (gPressed && !dragging)
        {
            dragging = true;
            wl_data_source* source = wl_data_device_manager_create_data_source(gManager);
            wl_data_source_add_listener(source, &kSource, nullptr);
            wl_data_source_offer(source, "text/uri-list");
            wl_data_source_set_actions(source, WL_DATA_DEVICE_MANAGER_DND_ACTION_COPY);
            // The drag is requested before the window hides, while the pressed surface is still
            // shown. The null surface means no drag icon.
            wl_data_device_start_drag(device, source, info.info.wl.surface, nullptr, gPressSerial);
            wl_display_flush(display);
            SDL_HideWindow(window);
            Say("dragging");
        }
        // With a null event SDL leaves what it finds in its queue for SDL_PollEvent. The 20 ms
        // limit bounds how long events on the private queue can wait.
        SDL_WaitEventTimeout(nullptr, 20);
    }
}
