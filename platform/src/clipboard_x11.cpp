/*
 * Reads the desktop's clipboard from other programs and offers this process's clipboard to them.
 * With DISPLAY set, a single SelectionOwner does both: OfferClipboardToDisplay wakes its thread,
 * which claims the selection and answers requests out of ClipboardTargets and ClipboardBytesFor,
 * while ReadDisplayClipboard works on the calling thread over a short-lived connection of its own.
 * The two sides share atomics, a wake pipe and values that Start sets before the thread exists.
 * Without DISPLAY only text passes, through the screen backend.
 */
#include "clipboard_internal.h"
#include "screen.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <dlfcn.h>
#include <poll.h>
#include <strings.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

namespace win::detail
{
namespace
{

// Counts the conversions sent, from whichever thread reads the clipboard, hence atomic.
std::atomic<int> gRequestsSent{0};

// Xlib is loaded when a display is there, so the program runs without it.
struct XApi
{
    decltype(&XOpenDisplay) OpenDisplay = nullptr;
    decltype(&XCloseDisplay) CloseDisplay = nullptr;
    decltype(&XInternAtom) InternAtom = nullptr;
    decltype(&XGetAtomName) GetAtomName = nullptr;
    decltype(&XCreateSimpleWindow) CreateSimpleWindow = nullptr;
    decltype(&XDefaultRootWindow) RootOf = nullptr;
    decltype(&XSetSelectionOwner) SetSelectionOwner = nullptr;
    decltype(&XGetSelectionOwner) GetSelectionOwner = nullptr;
    decltype(&XNextEvent) NextEvent = nullptr;
    decltype(&XPending) Pending = nullptr;
    decltype(&XSendEvent) SendEvent = nullptr;
    decltype(&XChangeProperty) ChangeProperty = nullptr;
    decltype(&XFlush) Flush = nullptr;
    decltype(&XFree) Free = nullptr;
    decltype(&XConnectionNumber) SocketOf = nullptr;
    decltype(&XConvertSelection) ConvertSelection = nullptr;
    decltype(&XGetWindowProperty) GetWindowProperty = nullptr;
    decltype(&XDestroyWindow) DestroyWindow = nullptr;

    // Fills the pointers in turn and stops at the first missing symbol, so after false some are
    // still null and none may be used. The library is not closed again, since the pointers lead
    // into it.
    bool Load()
    {
        void* lib = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        if (lib == nullptr)
            return false;
        auto get = [&](auto& fn, const char* name)
        {
            // The target type comes from the field itself, so each pointer gets the signature the
            // Xlib header declares for it.
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(lib, name));
            return fn != nullptr;
        };
        return get(OpenDisplay, "XOpenDisplay") && get(CloseDisplay, "XCloseDisplay") &&
               get(InternAtom, "XInternAtom") && get(GetAtomName, "XGetAtomName") &&
               get(CreateSimpleWindow, "XCreateSimpleWindow") &&
               get(RootOf, "XDefaultRootWindow") &&
               get(SetSelectionOwner, "XSetSelectionOwner") &&
               get(GetSelectionOwner, "XGetSelectionOwner") && get(NextEvent, "XNextEvent") &&
               get(Pending, "XPending") && get(SendEvent, "XSendEvent") &&
               get(ChangeProperty, "XChangeProperty") && get(Flush, "XFlush") &&
               get(Free, "XFree") && get(SocketOf, "XConnectionNumber") &&
               get(ConvertSelection, "XConvertSelection") &&
               get(GetWindowProperty, "XGetWindowProperty") &&
               get(DestroyWindow, "XDestroyWindow");
    }
};

// Larger answers would need the incremental protocol; they are refused.
constexpr size_t kMaxServed = 4 << 20;

// One selection owner per process, on its own connection and thread, offers
// every format of the clipboard to other programs.
class SelectionOwner
{
  public:
    // The static is set up once, even when threads race here, and a null result is kept as well: a
    // display that could not be opened is not tried again. A started owner lives as long as the
    // process, because its detached thread goes on using it.
    static SelectionOwner* Get()
    {
        static SelectionOwner* owner = []() -> SelectionOwner*
        {
            const char* display = std::getenv("DISPLAY");
            if (display == nullptr || *display == '\0' || std::getenv("VELMORA_TEST") != nullptr)
                return nullptr;
            auto* o = new SelectionOwner;
            if (!o->Start(display))
            {
                // Start returns false only before it launches the thread, so nothing else holds
                // the object yet.
                delete o;
                return nullptr;
            }
            return o;
        }();
        return owner;
    }

    // What another program owns the clipboard with: its targets first, then
    // text and this program's own formats, only those it lists. False when
    // this process owns it, nobody does, or nothing usable comes in time.
    // An owner that leaves the targets unanswered is asked nothing more, and
    // not asked again until another window owns the clipboard, so a hung
    // program does not hold up every opening of the clipboard.
    bool ReadForeign(ForeignClipboard* out)
    {
        // display_ is in use by Run on another thread, so each read opens a connection of its own
        // to the same display.
        Display* d = x_.OpenDisplay(name_.c_str());
        if (d == nullptr)
            return false;
        const Atom clipboard = x_.InternAtom(d, "CLIPBOARD", False);
        const Window owner = x_.GetSelectionOwner(d, clipboard);
        bool ok = false;
        // Asking window_ would mean pasting this process's own data back through the server; the
        // caller learns from false that nothing foreign is there.
        if (owner != None && owner != window_ && owner != silentOwner_)
        {
            // This window is never mapped; it exists to receive the answers as a property.
            const Window w = x_.CreateSimpleWindow(d, x_.RootOf(d), 0, 0, 1, 1, 0, 0, 0);
            Transfer t{d, w, clipboard, x_.InternAtom(d, "VELMORA_PASTE", False)};
            std::vector<std::string> targets;
            bool answered = false;
            const bool listed = ReadTargets(t, &targets, &answered);
            // Any reply, even a refusal, clears the mark; only silence for the whole wait sets it.
            silentOwner_ = answered ? None : owner;
            const std::string prefix = "application/x-velmora-";
            // This program's own formats go first, so that the second pass can see whether rich
            // text already came under its own name. A target "application/x-velmora-Foo" is stored
            // as "Foo"; the bare prefix would leave an empty name and is skipped.
            for (const std::string& target : targets)
            {
                std::vector<std::uint8_t> bytes;
                if (target.compare(0, prefix.size(), prefix) == 0 && target.size() > prefix.size() &&
                    Convert(t, target.c_str(), &bytes))
                {
                    out->registered.emplace_back(target.substr(prefix.size()), std::move(bytes));
                    ok = true;
                }
            }
            for (const std::string& target : targets)
            {
                std::vector<std::uint8_t> bytes;
                // A repeated image target is not fetched again once the picture has bytes.
                if (target == "image/png" && out->png.empty() && Convert(t, "image/png", &bytes))
                {
                    out->png = std::move(bytes);
                    ok = true;
                }
                else if (target == "text/rtf" && !HasRegistered(*out, kRichTextFormatName) &&
                         Convert(t, "text/rtf", &bytes))
                {
                    out->registered.emplace_back(kRichTextFormatName, std::move(bytes));
                    ok = true;
                }
            }
            // An owner that replies but gives no usable list is still tried for text. One that
            // gave a list is asked for text only if UTF8_STRING is in it, and a silent one not at
            // all, which saves a second wait.
            bool text = !listed && answered;
            for (const std::string& target : targets)
                text = text || target == "UTF8_STRING";
            std::vector<std::uint8_t> bytes;
            if (text && Convert(t, "UTF8_STRING", &bytes))
            {
                out->hasText = true;
                out->utf8.assign(bytes.begin(), bytes.end());
                ok = true;
            }
            x_.DestroyWindow(d, w);
        }
        x_.CloseDisplay(d);
        return ok;
    }

    // May be called from any thread: it leaves a flag and a byte in the pipe, and the claim itself
    // is made by Run. The flag is set before the byte is written, so that Run finds it when the
    // byte wakes it.
    void Own()
    {
        // Once this process takes the clipboard, a window that was silent earlier gets a new
        // chance the next time it owns it.
        silentOwner_ = None;
        wantOwn_ = true;
        const char byte = 1;
        // If the write fails the flag stays set, and Run picks it up the next time something else
        // wakes it.
        if (write(wake_[1], &byte, 1) < 0)
            return;
    }

  private:
    // Names are compared without regard to case, so a differently spelled entry still counts as
    // the same format.
    static bool HasRegistered(const ForeignClipboard& c, const char* name)
    {
        for (const auto& entry : c.registered)
            if (strcasecmp(entry.first.c_str(), name) == 0)
                return true;
        return false;
    }

    // What the requests of one read have in common. They all use the same property, so they have
    // to run one after another, each answer being taken out before the next request.
    struct Transfer
    {
        Display* display;
        Window window;
        Atom selection;
        Atom property;
    };

    // The owner's bytes of a target as 8-bit data.
    bool Convert(const Transfer& t, const char* target, std::vector<std::uint8_t>* bytes)
    {
        int format = 0;
        unsigned long count = 0;
        unsigned char* data =
            Request(t, x_.InternAtom(t.display, target, False), &format, &count, nullptr);
        // Only byte data counts. This also turns away an incremental transfer, which announces
        // itself with a 32-bit INCR property instead of the data.
        const bool ok = data != nullptr && format == 8;
        if (ok)
            bytes->assign(data, data + count);
        if (data != nullptr)
            x_.Free(data);
        return ok;
    }

    // Appends the names of the listed atoms and skips those the server has no name for. An empty
    // list still returns true; false means no data or items that are not 32 bits wide.
    bool ReadTargets(const Transfer& t, std::vector<std::string>* targets, bool* answered)
    {
        int format = 0;
        unsigned long count = 0;
        // targets_ was interned on the other connection, but atoms belong to the server, so it
        // holds here too.
        unsigned char* data = Request(t, targets_, &format, &count, answered);
        const bool ok = data != nullptr && format == 32;
        // Xlib hands 32-bit items over as longs.
        const auto* atoms = reinterpret_cast<const Atom*>(data);
        // Testing ok in the loop condition keeps atoms from being read when the data is null or of
        // another width.
        for (unsigned long i = 0; ok && i < count; ++i)
            if (char* name = x_.GetAtomName(t.display, atoms[i]))
            {
                targets->push_back(name);
                x_.Free(name);
            }
        if (data != nullptr)
            x_.Free(data);
        return ok;
    }

    // Asks the owner for a target and waits at most a second for the answer;
    // it must come in one piece (no incremental transfer) and within the
    // size limit. The data is the caller's to free. answered, when given,
    // tells whether the owner replied at all (a refusal is a reply).
    unsigned char* Request(const Transfer& t, Atom target, int* format, unsigned long* count,
                           bool* answered)
    {
        if (answered != nullptr)
            *answered = false;
        x_.ConvertSelection(t.display, t.selection, target, t.property, t.window, CurrentTime);
        x_.Flush(t.display);
        gRequestsSent.fetch_add(1);
        // One deadline covers the whole wait, so unrelated events cannot stretch it, and the
        // steady clock ignores changes of the system time.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        for (;;)
        {
            // Events Xlib has already queued do not make the socket readable, so the queue is
            // emptied before each poll.
            while (x_.Pending(t.display) > 0)
            {
                XEvent e;
                x_.NextEvent(t.display, &e);
                // A late answer to an earlier request that timed out names another target and is
                // dropped here. Without this test, a picture arriving late could be taken for the
                // text asked for next.
                if (e.type != SelectionNotify || e.xselection.requestor != t.window ||
                    e.xselection.target != target)
                    continue;
                if (answered != nullptr)
                    *answered = true;
                if (e.xselection.property == None)
                    return nullptr;
                Atom type = None;
                unsigned long after = 0;
                unsigned char* data = nullptr;
                // The length counts 32-bit units: 4194304 / 4 = 1048576 units are 4 MiB. True
                // deletes the property once it is read to its end, which leaves it free for the
                // next request. A remainder in after means that the answer was larger than the
                // limit.
                if (x_.GetWindowProperty(t.display, t.window, t.property, 0, kMaxServed / 4, True,
                                         AnyPropertyType, &type, format, count, &after,
                                         &data) != Success)
                    return nullptr;
                if (after != 0 && data != nullptr)
                {
                    x_.Free(data);
                    return nullptr;
                }
                return data;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                until - std::chrono::steady_clock::now());
            // The cast drops fractions, so less than a whole millisecond ends the wait and poll
            // never gets a zero or negative timeout, the latter meaning no limit.
            if (left.count() <= 0)
                return nullptr;
            pollfd p{x_.SocketOf(t.display), POLLIN, 0};
            // The result does not matter: on data, timeout or a signal the loop looks at the queue
            // and then at the deadline again.
            poll(&p, 1, static_cast<int>(left.count()));
        }
    }

    // Sets everything Run and ReadForeign rely on before the thread starts; apart from the atomics
    // these members do not change afterwards, which is why they need no lock.
    bool Start(const char* name)
    {
        if (!x_.Load())
            return false;
        name_ = name;
        display_ = x_.OpenDisplay(name);
        if (display_ == nullptr)
            return false;
        window_ = x_.CreateSimpleWindow(display_, x_.RootOf(display_), 0, 0, 1, 1, 0,
                                        0, 0);
        clipboard_ = x_.InternAtom(display_, "CLIPBOARD", False);
        targets_ = x_.InternAtom(display_, "TARGETS", False);
        if (pipe(wake_) != 0)
            return false;
        std::thread([this] { Run(); }).detach();
        return true;
    }

    // Serves the selection for the life of the process. After Start, only this thread touches
    // display_.
    void Run()
    {
        for (;;)
        {
            pollfd fds[2] = {{x_.SocketOf(display_), POLLIN, 0}, {wake_[0], POLLIN, 0}};
            // With events already queued the poll is skipped and revents stays zero, so a waiting
            // wake byte is left in the pipe for a later round. The flag below is checked in every
            // case.
            if (x_.Pending(display_) == 0)
                poll(fds, 2, -1);
            if (fds[1].revents & POLLIN)
            {
                // One read takes up to 64 wake bytes, so several calls of Own in a row lead to a
                // single claim.
                char buffer[64];
                if (read(wake_[0], buffer, sizeof buffer) < 0)
                    continue;
            }
            // Reading and clearing in one step means that a call of Own arriving just after it is
            // kept for the next round.
            if (wantOwn_.exchange(false))
            {
                x_.SetSelectionOwner(display_, clipboard_, window_, CurrentTime);
                x_.Flush(display_);
            }
            while (x_.Pending(display_) > 0)
            {
                XEvent e;
                x_.NextEvent(display_, &e);
                // Other events are dropped, the loss of the selection among them: ReadForeign asks
                // the server who the owner is instead of keeping track here.
                if (e.type == SelectionRequest)
                    Answer(e.xselectionrequest);
            }
        }
    }

    // Puts the data on the requestor's window first and then sends the notice, because the
    // requestor reads the property as soon as the notice arrives. Every request gets a notice.
    void Answer(const XSelectionRequestEvent& r)
    {
        XEvent reply{};
        reply.xselection.type = SelectionNotify;
        reply.xselection.display = r.display;
        reply.xselection.requestor = r.requestor;
        reply.xselection.selection = r.selection;
        reply.xselection.target = r.target;
        reply.xselection.time = r.time;
        // None tells the requestor it was refused; it stays that way unless data is stored below.
        reply.xselection.property = None;
        // Older clients send no property, and by convention the target's atom then serves as its
        // name.
        const Atom property = r.property != None ? r.property : r.target;
        if (r.target == targets_)
        {
            std::vector<Atom> atoms{targets_};
            for (const std::string& t : ClipboardTargets())
                atoms.push_back(x_.InternAtom(display_, t.c_str(), False));
            // Format 32 takes an array of longs, which is what Atom is, and the length counts
            // items, not bytes.
            x_.ChangeProperty(display_, r.requestor, property, XA_ATOM, 32, PropModeReplace,
                              reinterpret_cast<const unsigned char*>(atoms.data()),
                              static_cast<int>(atoms.size()));
            reply.xselection.property = property;
        }
        else
        {
            char* name = x_.GetAtomName(display_, r.target);
            const std::string target = name != nullptr ? name : "";
            if (name != nullptr)
                x_.Free(name);
            std::vector<std::uint8_t> bytes;
            // The bytes are fetched at the moment of the request, not when the selection was
            // claimed. An unknown target or more than 4 MiB leaves the refusal in place.
            if (ClipboardBytesFor(target, &bytes) && bytes.size() <= kMaxServed)
            {
                const Atom type = target == "STRING" ? XA_STRING : r.target;
                x_.ChangeProperty(display_, r.requestor, property, type, 8, PropModeReplace,
                                  bytes.data(), static_cast<int>(bytes.size()));
                reply.xselection.property = property;
            }
        }
        x_.SendEvent(display_, r.requestor, False, 0, &reply);
        x_.Flush(display_);
    }

    XApi x_;
    std::string name_;
    Display* display_ = nullptr;
    Window window_ = 0;
    Atom clipboard_ = 0;
    Atom targets_ = 0;
    // Own writes to [1] and Run polls and reads [0].
    int wake_[2] = {-1, -1};
    std::atomic<bool> wantOwn_{false};
    // The owner that last left the targets unanswered.
    std::atomic<Window> silentOwner_{None};
};

} // namespace

namespace
{

// Without X (Wayland alone) the screen carries the clipboard's text.
ScreenBackend* TextOnlyScreen()
{
    // With DISPLAY set this gives null even if the X owner could not start, so the screen's text
    // is no fallback for a failed X connection.
    const char* display = std::getenv("DISPLAY");
    if (display != nullptr && *display != '\0')
        return nullptr;
    return Backend();
}

} // namespace

// Requests for the target list and those left unanswered are counted too.
int DisplayClipboardRequests()
{
    return gRequestsSent.load();
}

// Without an X owner only hasText and utf8 can be filled, and hasText is written in either case,
// false when there is no screen.
bool ReadDisplayClipboard(ForeignClipboard* contents)
{
    if (SelectionOwner* owner = SelectionOwner::Get())
        return owner->ReadForeign(contents);
    ScreenBackend* screen = TextOnlyScreen();
    contents->hasText = screen != nullptr && screen->ClipboardText(&contents->utf8);
    return contents->hasText;
}

void OfferClipboardToDisplay()
{
    if (SelectionOwner* owner = SelectionOwner::Get())
    {
        owner->Own();
        return;
    }
    // There is no later request to answer here, so the text is handed over at once. A clipboard
    // without text sends an empty string, which replaces the text offered before.
    if (ScreenBackend* screen = TextOnlyScreen())
    {
        std::vector<std::uint8_t> bytes;
        if (!ClipboardBytesFor("UTF8_STRING", &bytes))
            bytes.clear();
        screen->SetClipboardText(std::string(bytes.begin(), bytes.end()));
    }
}

} // namespace win::detail
