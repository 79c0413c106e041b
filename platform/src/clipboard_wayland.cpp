/*
 * Reads the Wayland clipboard's text and the files dropped on this program's windows, through a
 * data device of its own. Open creates a private event queue, binds the seat and the data device
 * manager, and adds listeners that record in State which offers exist and which is the selection,
 * the current drag or the last drop. An offer is announced first, then its types, then its role.
 * The two reading methods handle waiting events, then have the chosen offer written into a pipe
 * and read that to its end.
 */
#include "clipboard_wayland.h"

#include "lazy_library.h"

#include <wayland-client-core.h>
#include <wayland-client-protocol.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace win::detail
{
namespace
{

// The one list of symbols, expanded for the table's members and again for loading them. The last
// four are data: the interface descriptions that requests need.
#define VELMORA_WAYLAND_FUNCTIONS(X)                                                               \
    X(wl_display_create_queue)                                                                     \
    X(wl_display_flush)                                                                            \
    X(wl_display_dispatch_queue_pending)                                                           \
    X(wl_display_roundtrip_queue)                                                                  \
    X(wl_event_queue_destroy)                                                                      \
    X(wl_proxy_add_listener)                                                                       \
    X(wl_proxy_create_wrapper)                                                                     \
    X(wl_proxy_destroy)                                                                            \
    X(wl_proxy_get_version)                                                                        \
    X(wl_proxy_marshal_flags)                                                                      \
    X(wl_proxy_set_queue)                                                                          \
    X(wl_proxy_wrapper_destroy)                                                                    \
    X(wl_data_device_interface)                                                                    \
    X(wl_data_device_manager_interface)                                                            \
    X(wl_registry_interface)                                                                       \
    X(wl_seat_interface)

// Calls go through this table rather than the protocol header's inline helpers, which would need
// the library linked.
struct WaylandApi
{
    VELMORA_WAYLAND_FUNCTIONS(VELMORA_LAZY_MEMBER)
};

// The library SDL loaded already for its Wayland screen.
VELMORA_LAZY_API(WaylandApi, Wayland, "libwayland-client.so.0", VELMORA_WAYLAND_FUNCTIONS)

constexpr const char* kTextTypes[] = {"text/plain;charset=utf-8", "UTF8_STRING", "text/plain"};
constexpr const char* kFileListType = "text/uri-list";
constexpr size_t kMaxBytes = 4 << 20;

bool ReadAll(int fd, int quietMs, std::string* out);

wl_proxy* Proxy(void* object)
{
    return static_cast<wl_proxy*>(object);
}

// An offer with the types announced for it so far. Erasing it does not free the proxy;
// DestroyOffer does both.
struct Offer
{
    wl_data_offer* offer = nullptr;
    std::vector<std::string> types;

    bool Has(const char* type) const
    {
        return std::find(types.begin(), types.end(), type) != types.end();
    }
};

} // namespace

// The seat's data device of this program's own, beside SDL's, on a queue
// of its own so that none of SDL's events are handled here.
struct WaylandSelection::State
{
    const WaylandApi* api = nullptr;
    wl_display* display = nullptr;
    wl_event_queue* queue = nullptr;
    wl_registry* registry = nullptr;
    wl_seat* seat = nullptr;
    uint32_t seatVersion = 0;
    wl_data_device_manager* manager = nullptr;
    uint32_t managerVersion = 0;
    wl_data_device* device = nullptr;
    // Holds the live offers, while selection, drag and dropped only refer to them. DestroyOffer
    // leaves those pointers as they are, so its caller resets them.
    std::vector<Offer> offers;
    wl_data_offer* selection = nullptr;
    // The offer of a drag over one of this program's windows, and of the
    // last drop whose files are still to be read.
    wl_data_offer* drag = nullptr;
    wl_data_offer* dropped = nullptr;

    // The result points into the vector and holds only until an offer is added or removed.
    Offer* Find(wl_data_offer* o)
    {
        for (Offer& each : offers)
            if (each.offer == o)
                return &each;
        return nullptr;
    }

    // Sends one request; made describes the object it creates, or is null for none. A new proxy
    // takes its sender's queue and so stays on the private one.
    template <typename... Args>
    wl_proxy* Request(void* object, uint32_t opcode, const wl_interface* made, uint32_t flags,
                      Args... args)
    {
        return api->wl_proxy_marshal_flags(
            Proxy(object), opcode, made, api->wl_proxy_get_version(Proxy(object)), flags, args...);
    }

    // The flag frees the proxy along with the request. An offer not in the list is left alone.
    void DestroyOffer(wl_data_offer* o)
    {
        auto at = std::find_if(offers.begin(), offers.end(),
                               [o](const Offer& each) { return each.offer == o; });
        if (at == offers.end())
            return;
        Request(o, WL_DATA_OFFER_DESTROY, nullptr, WL_MARSHAL_FLAG_DESTROY);
        offers.erase(at);
    }

    // The bytes of `type` the offer's holder writes, waiting for it while
    // it writes on.
    bool Receive(wl_data_offer* o, const char* type, int quietMs, std::string* bytes)
    {
        int ends[2] = {-1, -1};
        if (pipe2(ends, O_CLOEXEC) != 0)
            return false;
        Request(o, WL_DATA_OFFER_RECEIVE, nullptr, 0, type, ends[1]);
        // The request must leave before the wait starts, or nobody would write. Then this
        // process's writing end has to be closed, as the reader sees the end of the data only when
        // no writer is left.
        api->wl_display_flush(display);
        close(ends[1]);
        const bool read = ReadAll(ends[0], quietMs, bytes);
        close(ends[0]);
        return read;
    }

    // Through its destructor request where the bound version has one.
    void Release(void* object, bool byRequest, uint32_t opcode)
    {
        if (object != nullptr && byRequest)
            Request(object, opcode, nullptr, WL_MARSHAL_FLAG_DESTROY);
        else if (object != nullptr)
            api->wl_proxy_destroy(Proxy(object));
    }

    // Everything on the queue goes before the queue itself. The null checks are needed because
    // Open also drops a State that is only partly set up.
    ~State()
    {
        while (!offers.empty())
            DestroyOffer(offers.back().offer);
        Release(device, managerVersion >= WL_DATA_DEVICE_RELEASE_SINCE_VERSION,
                WL_DATA_DEVICE_RELEASE);
        if (manager != nullptr)
            api->wl_proxy_destroy(Proxy(manager));
        Release(seat, seatVersion >= WL_SEAT_RELEASE_SINCE_VERSION, WL_SEAT_RELEASE);
        if (registry != nullptr)
            api->wl_proxy_destroy(Proxy(registry));
        if (queue != nullptr)
        {
            // Sends the destructor requests still buffered.
            api->wl_display_flush(display);
            api->wl_event_queue_destroy(queue);
        }
    }
};

namespace
{

using State = WaylandSelection::State;

template <typename T>
T* Bind(State* state, uint32_t name, const wl_interface* interface, uint32_t version)
{
    // The registry's request does not fix the type it creates, so interface name and version
    // travel as arguments too. The null holds the place of the new object's id, which the library
    // fills in.
    return reinterpret_cast<T*>(
        state->api->wl_proxy_marshal_flags(Proxy(state->registry), WL_REGISTRY_BIND, interface,
                                           version, 0, name, interface->name, version, nullptr));
}

void OnGlobal(void* data, wl_registry*, uint32_t name, const char* interface, uint32_t version)
{
    auto* state = static_cast<State*>(data);
    if (std::strcmp(interface, "wl_seat") == 0 && state->seat == nullptr)
    {
        // Binding a higher version than the compositor offers is a protocol error, hence the
        // minimum.
        state->seatVersion = std::min<uint32_t>(version, WL_SEAT_RELEASE_SINCE_VERSION);
        state->seat = Bind<wl_seat>(state, name, state->api->wl_seat_interface, state->seatVersion);
    }
    else if (std::strcmp(interface, "wl_data_device_manager") == 0 && state->manager == nullptr)
    {
        // Version 3 brings the drag actions and the finish request used here. A compositor that
        // offers 2 is bound at 2, and those requests are then left out.
        state->managerVersion = std::min<uint32_t>(version, 3);
        state->manager = Bind<wl_data_device_manager>(
            state, name, state->api->wl_data_device_manager_interface, state->managerVersion);
    }
}

void OnGlobalRemove(void*, wl_registry*, uint32_t) {}

const wl_registry_listener kRegistryListener = {OnGlobal, OnGlobalRemove};

void OnOfferType(void* data, wl_data_offer* o, const char* type)
{
    if (Offer* offer = static_cast<State*>(data)->Find(o))
        offer->types.emplace_back(type);
}
// Nothing is done with these two events, but the library needs a handler for each event it
// delivers.
void OnSourceActions(void*, wl_data_offer*, uint32_t) {}
void OnAction(void*, wl_data_offer*, uint32_t) {}

const wl_data_offer_listener kOfferListener = {OnOfferType, OnSourceActions, OnAction};

// The library keeps the table's address, so a listener must outlive the object. Each callback gets
// the state as its data.
template <typename Listener> void Listen(State* state, void* object, const Listener& listener)
{
    state->api->wl_proxy_add_listener(
        Proxy(object), reinterpret_cast<void (**)(void)>(const_cast<Listener*>(&listener)), state);
}

// The types follow this event, so the listener has to be added here to hear them.
void OnDataOffer(void* data, wl_data_device*, wl_data_offer* o)
{
    auto* state = static_cast<State*>(data);
    state->offers.push_back(Offer{o, {}});
    Listen(state, o, kOfferListener);
}

// The compositor may give a drag over this program's windows to this
// device rather than SDL's, and the files are taken here as SDL would.
void OnEnter(void* data, wl_data_device*, uint32_t serial, wl_surface*, wl_fixed_t, wl_fixed_t,
             wl_data_offer* o)
{
    auto* state = static_cast<State*>(data);
    if (state->drag != nullptr)
        state->DestroyOffer(state->drag);
    // A drag without data brings no offer.
    state->drag = o;
    if (o == nullptr)
        return;
    const Offer* offer = state->Find(o);
    const bool files = offer != nullptr && offer->Has(kFileListType);
    // Accepting with a null type tells the source that a drop would not be taken; only file lists
    // are.
    state->Request(o, WL_DATA_OFFER_ACCEPT, nullptr, 0, serial, files ? kFileListType : nullptr);
    // Copy is the only action allowed and also the preferred one, so the source is not asked to
    // move its files.
    if (files && state->managerVersion >= WL_DATA_OFFER_SET_ACTIONS_SINCE_VERSION)
        state->Request(o, WL_DATA_OFFER_SET_ACTIONS, nullptr, 0,
                       uint32_t{WL_DATA_DEVICE_MANAGER_DND_ACTION_COPY},
                       uint32_t{WL_DATA_DEVICE_MANAGER_DND_ACTION_COPY});
}
// After a drop, drag is already null, so the offer waiting to be read survives the leave.
void OnLeave(void* data, wl_data_device*)
{
    auto* state = static_cast<State*>(data);
    if (state->drag != nullptr)
        state->DestroyOffer(state->drag);
    state->drag = nullptr;
}
void OnMotion(void*, wl_data_device*, uint32_t, wl_fixed_t, wl_fixed_t) {}
// The dropped offer waits for the files to be read; a leave follows.
void OnDrop(void* data, wl_data_device*)
{
    auto* state = static_cast<State*>(data);
    if (state->drag == nullptr)
        return;
    // Only the newest drop is kept; an earlier one not yet collected is given up.
    if (state->dropped != nullptr)
        state->DestroyOffer(state->dropped);
    state->dropped = state->drag;
    state->drag = nullptr;
}
// A null offer means the selection is now empty. The old offer is freed unless it is the very one
// being set.
void OnSelection(void* data, wl_data_device*, wl_data_offer* o)
{
    auto* state = static_cast<State*>(data);
    if (state->selection != nullptr && state->selection != o)
        state->DestroyOffer(state->selection);
    state->selection = o;
}

const wl_data_device_listener kDeviceListener = {OnDataOffer, OnEnter, OnLeave,
                                                 OnMotion,    OnDrop,  OnSelection};

// The bytes written to `fd` until the writer closes it; false when it goes
// quiet for longer than `quietMs`, or writes more than a clipboard holds.
bool ReadAll(int fd, int quietMs, std::string* out)
{
    char buffer[4096];
    for (;;)
    {
        pollfd p{fd, POLLIN, 0};
        // The limit applies to each wait, not to the whole transfer, so a slow writer that keeps
        // going is read to the end.
        const int ready = poll(&p, 1, quietMs);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        // Checked before appending, so exactly 4 MiB still passes. After a failure out may hold
        // part of the data.
        if (out->size() + static_cast<size_t>(n) > kMaxBytes)
            return false;
        out->append(buffer, static_cast<size_t>(n));
    }
}

} // namespace

std::vector<std::string> PathsOfUriList(const std::string& list)
{
    std::vector<std::string> paths;
    size_t start = 0;
    while (start < list.size())
    {
        size_t end = list.find('\n', start);
        if (end == std::string::npos)
            end = list.size();
        std::string line = list.substr(start, end - start);
        start = end + 1;
        // Lines of this format end in CR LF; a bare LF is accepted too.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Only local files: "file:///p", "file://localhost/p" or "file:/p".
        std::string rest;
        // Each cut keeps the slash that begins the path: the localhost prefix has 17 characters
        // and 16 are dropped. Another host matches no branch, as its path is not on this machine.
        if (line.rfind("file://localhost/", 0) == 0)
            rest = line.substr(16);
        else if (line.rfind("file:///", 0) == 0)
            rest = line.substr(7);
        else if (line.rfind("file:/", 0) == 0 && line.rfind("file://", 0) != 0)
            rest = line.substr(5);
        else
            continue;
        std::string path;
        bool bad = false;
        for (size_t i = 0; i < rest.size() && !bad; ++i)
        {
            if (rest[i] != '%')
            {
                path.push_back(rest[i]);
                continue;
            }
            // Two hex digits, and never a NUL.
            unsigned byte = 0;
            const char* digits = rest.data() + i + 1;
            // Clamped to the text, so "%4" at the end of a line yields a single digit and the test
            // on read.ptr rejects it.
            const char* end = rest.data() + std::min(i + 3, rest.size());
            const auto read = std::from_chars(digits, end, byte, 16);
            bad = read.ec != std::errc{} || read.ptr != digits + 2 || byte == 0;
            path.push_back(static_cast<char>(byte));
            // Together with the loop's own step this passes the '%' and both digits.
            i += 2;
        }
        // One bad escape drops the whole line, since a damaged path could name another file.
        if (!bad)
            paths.push_back(std::move(path));
    }
    return paths;
}

// Null when the library, a seat or the manager is not there; State's destructor then clears up
// what was made so far.
std::unique_ptr<WaylandSelection> WaylandSelection::Open(wl_display* display)
{
    const WaylandApi* api = Wayland();
    if (api == nullptr || display == nullptr)
        return nullptr;
    auto state = std::make_unique<State>();
    state->api = api;
    state->display = display;
    state->queue = api->wl_display_create_queue(display);
    if (state->queue == nullptr)
        return nullptr;
    auto* wrapper = static_cast<wl_proxy*>(api->wl_proxy_create_wrapper(display));
    if (wrapper == nullptr)
        return nullptr;
    // The queue is set on a wrapper because the display itself is shared with SDL. The registry
    // made through it is on the private queue from the start, so none of its events can land
    // elsewhere.
    api->wl_proxy_set_queue(wrapper, state->queue);
    state->registry = reinterpret_cast<wl_registry*>(
        api->wl_proxy_marshal_flags(wrapper, WL_DISPLAY_GET_REGISTRY, api->wl_registry_interface,
                                    api->wl_proxy_get_version(wrapper), 0, nullptr));
    api->wl_proxy_wrapper_destroy(wrapper);
    if (state->registry == nullptr)
        return nullptr;
    Listen(state.get(), state->registry, kRegistryListener);
    // The round trip lasts until the compositor has listed its globals, so a seat or manager still
    // null afterwards was not offered.
    if (api->wl_display_roundtrip_queue(display, state->queue) < 0 || state->seat == nullptr ||
        state->manager == nullptr)
        return nullptr;
    state->device = reinterpret_cast<wl_data_device*>(
        state->Request(state->manager, WL_DATA_DEVICE_MANAGER_GET_DATA_DEVICE,
                       api->wl_data_device_interface, 0, nullptr, state->seat));
    if (state->device == nullptr)
        return nullptr;
    Listen(state.get(), state->device, kDeviceListener);
    api->wl_display_flush(display);
    std::unique_ptr<WaylandSelection> made(new WaylandSelection);
    // Moving the pointer leaves State at the address the listeners were given.
    made->state_ = std::move(state);
    return made;
}

// Defined here, where State is complete, because freeing it needs its definition.
WaylandSelection::WaylandSelection() = default;
WaylandSelection::~WaylandSelection() = default;

bool WaylandSelection::ReadText(int quietMs, std::string* utf8)
{
    State& s = *state_;
    // The compositor's latest word on the selection first.
    if (s.api->wl_display_roundtrip_queue(s.display, s.queue) < 0)
        return false;
    // Looked up after the round trip, which may have replaced the selection. No events are handled
    // during the read, so the pointer stays good.
    const Offer* offer = s.selection != nullptr ? s.Find(s.selection) : nullptr;
    if (offer == nullptr)
        return false;
    // The first type on offer is used, in the order of kTextTypes; if reading it fails, no other
    // is tried.
    for (const char* type : kTextTypes)
    {
        if (!offer->Has(type))
            continue;
        // A local string leaves utf8 untouched on failure.
        std::string text;
        if (!s.Receive(s.selection, type, quietMs, &text))
            return false;
        *utf8 = std::move(text);
        return true;
    }
    return false;
}

std::vector<std::string> WaylandSelection::TakeDroppedFiles(int quietMs)
{
    State& s = *state_;
    // Handles only events already queued and does not wait for the compositor.
    s.api->wl_display_dispatch_queue_pending(s.display, s.queue);
    wl_data_offer* const o = s.dropped;
    if (o == nullptr)
        return {};
    // Cleared first, so a drop is handed out once.
    s.dropped = nullptr;
    std::vector<std::string> paths;
    const Offer* offer = s.Find(o);
    if (offer != nullptr && offer->Has(kFileListType))
    {
        std::string list;
        if (s.Receive(o, kFileListType, quietMs, &list))
            paths = PathsOfUriList(list);
        // Finish tells the source that the drop is done, and has to come before the offer is
        // destroyed.
        if (s.managerVersion >= WL_DATA_OFFER_FINISH_SINCE_VERSION)
            s.Request(o, WL_DATA_OFFER_FINISH, nullptr, 0);
    }
    s.DestroyOffer(o);
    s.api->wl_display_flush(s.display);
    return paths;
}

} // namespace win::detail
