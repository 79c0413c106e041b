/*
 * Holds the one message queue of the user-interface thread and the calls that fill and drain it.
 * Posts, input and messages sent from other threads sit in separate lists under one mutex, and a
 * generation counter lets a waiter notice what arrived between its last look and its sleep.
 * GetMessage, PeekMessage and WaitMessage share Retrieve, which first runs what other threads have
 * sent and then tries posts, input, quit, painting and timers in that order. A sender on another
 * thread blocks until the user-interface thread has run the window procedure and marked the
 * message done.
 */
#include "cursor_internal.h"
#include "screen.h"
#include "window_internal.h"

#include "win/errors.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>

namespace win
{
namespace
{

// Lives on the sender's stack; the queue holds a pointer to it. The sender can't return before
// done is set, and once the mutex is released after that the item must not be touched.
struct SentMessage
{
    HWND hwnd = nullptr;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    LRESULT result = 0;
    bool done = false;
};

// The queue of the user-interface thread. Other threads post into it and
// leave their sent messages in it, so everything here is under the mutex.
struct Queue
{
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<MSG> posted;
    std::deque<MSG> input;
    std::deque<SentMessage*> sent;
    // A flag, not a queued message: Retrieve makes up WM_QUIT when no posted or input message
    // matches, and several PostQuitMessage calls before it is read give one WM_QUIT with the last
    // code.
    bool quit = false;
    WPARAM quitCode = 0;
    unsigned long long generation = 0; // moves on every change a waiter cares about
};

Queue& TheQueue()
{
    static Queue q;
    return q;
}

// Wakes waiters on the queue; a thread blocked in the screen's event wait
// is woken through the screen. Called with the queue's mutex held.
void NotifyWaiters(Queue& q)
{
    q.wake.notify_all();
    if (detail::ScreenBackend* screen = detail::ChosenBackend())
        screen->Wake();
}

std::atomic<DWORD> gNextThreadId{1};
thread_local DWORD tThreadId = 0;
// A depth, not a flag, since a window procedure may pump messages and so run another sent message
// inside the first.
int gInSend = 0;
LONG gLastTime = 0;
DWORD gLastPos = 0;

bool InRange(UINT message, UINT filterMin, UINT filterMax)
{
    return (filterMin == 0 && filterMax == 0) || (message >= filterMin && message <= filterMax);
}

bool HwndMatches(HWND msgHwnd, HWND filter)
{
    if (filter == nullptr)
        return true;
    // A filter of -1 asks for messages posted to the thread, which have no window.
    if (filter == reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1)))
        return msgHwnd == nullptr;
    return msgHwnd == filter;
}

// Takes the first matching message of a list; messages for windows that are
// gone are dropped on the way. Called with the mutex held.
bool TakeFrom(std::deque<MSG>& list, HWND filter, UINT filterMin, UINT filterMax, bool remove,
              MSG* out)
{
    for (auto it = list.begin(); it != list.end();)
    {
        if (it->hwnd != nullptr && !detail::IsLiveWindow(it->hwnd))
        {
            it = list.erase(it);
            continue;
        }
        if (HwndMatches(it->hwnd, filter) && InRange(it->message, filterMin, filterMax))
        {
            *out = *it;
            if (remove)
                list.erase(it);
            return true;
        }
        ++it;
    }
    return false;
}

void ProcessSentMessages()
{
    Queue& q = TheQueue();
    for (;;)
    {
        SentMessage* item = nullptr;
        {
            // The lock covers the list alone. It is released while the window procedure runs,
            // which may post or send itself, and the mutex is not recursive.
            std::lock_guard<std::mutex> lock(q.mutex);
            if (q.sent.empty())
                return;
            item = q.sent.front();
            q.sent.pop_front();
        }
        // A window that is gone answers 0, so its sender is still released.
        LRESULT result = 0;
        if (WindowObject* w = detail::LookupWindow(item->hwnd))
        {
            ++gInSend;
            result = w->proc(item->hwnd, item->message, item->wParam, item->lParam);
            --gInSend;
        }
        // The done flag is set under the mutex the sender waits with, so its wake-up can't be
        // missed.
        std::lock_guard<std::mutex> lock(q.mutex);
        item->result = result;
        item->done = true;
        NotifyWaiters(q);
    }
}

bool IsMouseMessage(UINT m)
{
    return (m >= WM_MOUSEFIRST && m <= WM_MOUSELAST) ||
           (m >= WM_NCMOUSEMOVE && m <= WM_NCMBUTTONDBLCLK);
}

// One pass over the sources in their order: posted, input, quit, paint,
// timers.
} // namespace

namespace detail
{

bool LastQueuedInput(MSG* out)
{
    Queue& q = TheQueue();
    std::lock_guard<std::mutex> lock(q.mutex);
    if (q.input.empty())
        return false;
    *out = q.input.back();
    return true;
}

} // namespace detail

namespace
{

// Keyboard input waiting is bound to the focus as it is now; what no window
// takes is dropped. Called with the mutex held.
void RetargetInput(std::deque<MSG>& input)
{
    for (auto it = input.begin(); it != input.end();)
    {
        if (detail::RetargetKeyboardInput(*it))
        {
            ++it;
            continue;
        }
        detail::OnInputRetrieved(*it);
        it = input.erase(it);
    }
}

bool Retrieve(MSG* out, HWND filter, UINT filterMin, UINT filterMax, bool remove)
{
    if (detail::ScreenBackend* screen = detail::Backend())
        screen->PumpEvents();
    ProcessSentMessages();
    detail::BlinkCaret(detail::Now());
    detail::CheckHover(detail::Now());
    Queue& q = TheQueue();
    bool found = false;
    bool input = false;
    {
        std::lock_guard<std::mutex> lock(q.mutex);
        RetargetInput(q.input);
        // Posted messages that pass the filter go ahead of input, and WM_QUIT comes after both, so
        // work already queued is handled before the loop ends.
        if (TakeFrom(q.posted, filter, filterMin, filterMax, remove, out))
        {
            found = true;
        }
        else if (TakeFrom(q.input, filter, filterMin, filterMax, remove, out))
        {
            found = true;
            input = true;
        }
        else if (q.quit)
        {
            // WM_QUIT passes every filter.
            *out = MSG{};
            out->message = WM_QUIT;
            out->wParam = q.quitCode;
            out->time = detail::Now();
            out->pt = detail::CursorPosition();
            if (remove)
                q.quit = false;
            found = true;
        }
    }
    if (!found)
        detail::PaintDirtyFrames();
    // WM_PAINT is not taken from the lists but built here once nothing else matched, so painting
    // follows pending work and several changes can share one paint.
    if (!found && InRange(WM_PAINT, filterMin, filterMax))
    {
        if (HWND h = detail::FindWindowToPaint(
                filter == reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1)) ? nullptr : filter))
        {
            *out = MSG{};
            out->hwnd = h;
            out->message = WM_PAINT;
            out->time = detail::Now();
            out->pt = detail::CursorPosition();
            found = true;
        }
    }
    if (!found)
        found = detail::TakeDueTimer(filter, filterMin, filterMax, detail::Now(), remove, out);
    // A peek that leaves the message in place doesn't change what GetMessageTime and GetMessagePos
    // report.
    if (found && remove)
    {
        gLastTime = static_cast<LONG>(out->time);
        gLastPos = MAKELONG(static_cast<WORD>(out->pt.x), static_cast<WORD>(out->pt.y));
        if (input)
            detail::OnInputRetrieved(*out);
        if (input && IsMouseMessage(out->message))
            detail::OnMouseMessageRetrieved(*out);
    }
    return found;
}

unsigned long long Generation()
{
    Queue& q = TheQueue();
    std::lock_guard<std::mutex> lock(q.mutex);
    return q.generation;
}

// Blocks until the queue changes after `seen`, a sent message arrives, or the
// next timer of the real clock that the filter takes is due.
void WaitForChange(unsigned long long seen, HWND filter, UINT filterMin, UINT filterMax)
{
    Queue& q = TheQueue();
    // Here -1 stands for no time limit, which is also what a fake clock gets.
    long long timerWait =
        detail::ClockIsFake()
            ? -1
            : detail::MillisecondsToNextTimer(detail::Now(), filter, filterMin, filterMax);
    if (!detail::ClockIsFake())
    {
        for (const long long due : {detail::MillisecondsToCaretBlink(detail::Now()),
                                    detail::MillisecondsToHover(detail::Now())})
        {
            // Keeps the shortest wait: a timer in 500, a caret blink in 300 and no hover (-1) give
            // 300.
            if (due >= 0 && (timerWait < 0 || due < timerWait))
                timerWait = due;
        }
    }
    if (detail::ScreenBackend* screen = detail::Backend())
    {
        // One wait for everything: input, the next timer, and posts or sends
        // from other threads (which wake the screen's wait).
        screen->Present();
        {
            std::lock_guard<std::mutex> lock(q.mutex);
            if (q.generation != seen || !q.sent.empty())
                return;
        }
        screen->Idle();
        screen->WaitForEvents(timerWait);
        screen->PumpEvents();
        return;
    }
    std::unique_lock<std::mutex> lock(q.mutex);
    // Sends from other threads don't move the generation, so the sent list is tested as well. The
    // test also covers a change made before the wait began and wake-ups without a cause.
    auto changed = [&] { return q.generation != seen || !q.sent.empty(); };
    if (timerWait < 0)
        q.wake.wait(lock, changed);
    else
        q.wake.wait_for(lock, std::chrono::milliseconds(timerWait), changed);
}

} // namespace

namespace detail
{

WPARAM CharFromKey(WPARAM vk)
{
    const bool shift = GetKeyState(VK_SHIFT) < 0;
    const bool ctrl = GetKeyState(VK_CONTROL) < 0;
    const bool alt = GetKeyState(VK_MENU) < 0;
    const bool caps = (GetKeyState(VK_CAPITAL) & 1) != 0;
    // Ctrl together with Alt, as AltGr produces it, falls through to the plain characters below.
    if (ctrl && !alt)
    {
        // Ctrl with a letter gives its place in the alphabet: C gives 67 - 65 + 1 = 3.
        if (vk >= 'A' && vk <= 'Z')
            return vk - 'A' + 1;
        switch (vk)
        {
        case VK_OEM_4:
            return 0x1B;
        case VK_OEM_5:
            return 0x1C;
        case VK_OEM_6:
            return 0x1D;
        case VK_RETURN:
            return 0x0A;
        case VK_BACK:
            return 0x7F;
        case VK_SPACE:
            return ' ';
        default:
            return 0;
        }
    }
    // Shift and Caps Lock cancel each other: both on gives the small letter, either alone the
    // capital.
    if (vk >= 'A' && vk <= 'Z')
        return (shift != caps) ? vk : vk - 'A' + 'a';
    // The string holds the shifted digits of a US keyboard in the order 0 to 9, so Shift with 2
    // reads index 2, the @.
    if (vk >= '0' && vk <= '9')
        return shift ? static_cast<WPARAM>(")!@#$%^&*("[vk - '0']) : vk;
    if (vk >= static_cast<WPARAM>(VK_NUMPAD0) && vk <= static_cast<WPARAM>(VK_NUMPAD9))
        return (GetKeyState(VK_NUMLOCK) & 1) ? vk - VK_NUMPAD0 + '0' : 0;
    struct OemKey
    {
        int vk;
        char plain;
        char shifted;
    };
    static constexpr OemKey kKeys[] = {
        {VK_SPACE, ' ', ' '},     {VK_RETURN, '\r', '\r'},  {VK_BACK, '\b', '\b'},
        {VK_TAB, '\t', '\t'},     {VK_ESCAPE, 0x1B, 0x1B},  {VK_MULTIPLY, '*', '*'},
        {VK_ADD, '+', '+'},       {VK_SUBTRACT, '-', '-'},  {VK_DECIMAL, '.', '.'},
        {VK_DIVIDE, '/', '/'},    {VK_OEM_1, ';', ':'},     {VK_OEM_PLUS, '=', '+'},
        {VK_OEM_COMMA, ',', '<'}, {VK_OEM_MINUS, '-', '_'}, {VK_OEM_PERIOD, '.', '>'},
        {VK_OEM_2, '/', '?'},     {VK_OEM_3, '`', '~'},     {VK_OEM_4, '[', '{'},
        {VK_OEM_5, '\\', '|'},    {VK_OEM_6, ']', '}'},     {VK_OEM_7, '\'', '"'},
    };
    for (const OemKey& k : kKeys)
    {
        if (static_cast<WPARAM>(k.vk) == vk)
            return static_cast<BYTE>(shift ? k.shifted : k.plain);
    }
    return 0;
}

void QueueInput(const MSG& msg)
{
    Queue& q = TheQueue();
    std::lock_guard<std::mutex> lock(q.mutex);
    q.input.push_back(msg);
    ++q.generation;
    NotifyWaiters(q);
}

// Puts a message ahead of all waiting input and redirects to its window the queued messages of
// from whose number lies between first and last.
void QueueInputFirst(const MSG& msg, HWND from, UINT first, UINT last)
{
    Queue& q = TheQueue();
    std::lock_guard<std::mutex> lock(q.mutex);
    for (MSG& m : q.input)
    {
        if (m.hwnd != from || m.message < first || m.message > last)
            continue;
        m.hwnd = msg.hwnd;
        // Client mouse messages carry their position relative to the window, so it is worked out
        // again from the screen point for the new one.
        if (m.message >= WM_MOUSEFIRST && m.message <= WM_MOUSELAST)
        {
            POINT local = m.pt;
            ScreenToClient(msg.hwnd, &local);
            m.lParam = MAKELPARAM(local.x, local.y);
        }
    }
    q.input.push_front(msg);
    ++q.generation;
    NotifyWaiters(q);
}

// Moves the generation as well as waking: a waiter tests it and would otherwise go straight back
// to sleep.
void WakeQueue()
{
    Queue& q = TheQueue();
    std::lock_guard<std::mutex> lock(q.mutex);
    ++q.generation;
    NotifyWaiters(q);
}

// Sent messages stay in their list, because their senders are waiting; ProcessSentMessages answers
// them with 0 when the window is gone.
void DropQueuedMessages(HWND hwnd)
{
    Queue& q = TheQueue();
    std::lock_guard<std::mutex> lock(q.mutex);
    auto gone = [hwnd](const MSG& m) { return m.hwnd == hwnd; };
    q.posted.erase(std::remove_if(q.posted.begin(), q.posted.end(), gone), q.posted.end());
    q.input.erase(std::remove_if(q.input.begin(), q.input.end(), gone), q.input.end());
}

void ResetQueue()
{
    Queue& q = TheQueue();
    std::lock_guard<std::mutex> lock(q.mutex);
    q.posted.clear();
    q.input.clear();
    // Clearing the list alone would leave the senders blocked, so each is answered with 0 first.
    for (SentMessage* item : q.sent)
    {
        item->result = 0;
        item->done = true;
    }
    q.sent.clear();
    q.quit = false;
    q.quitCode = 0;
    ++q.generation;
    NotifyWaiters(q);
    gLastTime = 0;
    gLastPos = 0;
}

} // namespace detail

// The id is handed out at a thread's first call and kept for that thread; the atomic counter makes
// it unique.
DWORD GetCurrentThreadId()
{
    if (tThreadId == 0)
        tThreadId = gNextThreadId.fetch_add(1);
    return tThreadId;
}

BOOL PostThreadMessage(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam)
{
    DWORD ui = detail::CurrentUiThread();
    if (ui == 0 && threadId == GetCurrentThreadId())
        ui = detail::UiThreadId();
    if (threadId == 0 || threadId != ui)
    {
        SetLastError(1444); // ERROR_INVALID_THREAD_ID
        return FALSE;
    }
    MSG m;
    m.message = msg;
    m.wParam = wParam;
    m.lParam = lParam;
    m.time = detail::Now();
    m.pt = detail::CursorPosition();
    Queue& q = TheQueue();
    std::lock_guard<std::mutex> lock(q.mutex);
    q.posted.push_back(m);
    ++q.generation;
    NotifyWaiters(q);
    return TRUE;
}

BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // With no window the message goes to the calling thread, which works only if that is the
    // user-interface thread.
    if (hwnd == nullptr)
        return PostThreadMessage(GetCurrentThreadId(), msg, wParam, lParam);
    MSG m;
    m.hwnd = hwnd;
    m.message = msg;
    m.wParam = wParam;
    m.lParam = lParam;
    m.time = detail::Now();
    m.pt = detail::CursorPosition();
    Queue& q = TheQueue();
    std::lock_guard<std::mutex> lock(q.mutex);
    // Checked under the queue's lock so a window destroyed meanwhile has its
    // messages dropped with it.
    if (!detail::IsLiveWindow(hwnd))
    {
        SetLastError(1400); // ERROR_INVALID_WINDOW_HANDLE
        return FALSE;
    }
    q.posted.push_back(m);
    ++q.generation;
    NotifyWaiters(q);
    return TRUE;
}

// On the user-interface thread the window procedure is called directly, ahead of all queued
// messages. From another thread the call blocks until the user-interface thread next fetches
// messages, so a caller must not hold a lock which that thread needs.
LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    const DWORD ui = detail::CurrentUiThread();
    if (ui == 0)
        return 0;
    if (ui == GetCurrentThreadId())
    {
        WindowObject* w = detail::LookupWindow(hwnd);
        if (w == nullptr || w->proc == nullptr)
            return 0;
        return w->proc(hwnd, msg, wParam, lParam);
    }
    if (!detail::IsLiveWindow(hwnd))
        return 0;
    SentMessage item;
    item.hwnd = hwnd;
    item.message = msg;
    item.wParam = wParam;
    item.lParam = lParam;
    Queue& q = TheQueue();
    std::unique_lock<std::mutex> lock(q.mutex);
    q.sent.push_back(&item);
    NotifyWaiters(q);
    q.wake.wait(lock, [&] { return item.done; });
    return item.result;
}

BOOL InSendMessage()
{
    // True while ProcessSentMessages runs a window procedure for another thread; a send within the
    // same thread doesn't count.
    return gInSend > 0 ? TRUE : FALSE;
}

BOOL GetMessage(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax)
{
    if (msg == nullptr || !detail::OnUiThread() || (hwnd != nullptr && !detail::IsLiveWindow(hwnd)))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    for (;;)
    {
        // Must be read before Retrieve. A post that arrives between the fruitless look and the
        // wait then makes the counter differ from seen, and the wait returns at once instead of
        // sleeping over it.
        const unsigned long long seen = Generation();
        if (Retrieve(msg, hwnd, filterMin, filterMax, true))
            return msg->message == WM_QUIT ? FALSE : TRUE;
        WaitForChange(seen, hwnd, filterMin, filterMax);
    }
}

// Doesn't wait for a message, and unlike GetMessage returns TRUE for WM_QUIT too.
BOOL PeekMessage(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags)
{
    if (msg == nullptr || !detail::OnUiThread())
        return FALSE;
    return Retrieve(msg, hwnd, filterMin, filterMax, (removeFlags & PM_REMOVE) != 0) ? TRUE : FALSE;
}

BOOL WaitMessage()
{
    if (!detail::OnUiThread())
        return FALSE;
    const unsigned long long seen = Generation();
    MSG probe;
    // Looks without removing, so the next GetMessage still finds the message.
    if (Retrieve(&probe, nullptr, 0, 0, false))
        return TRUE;
    WaitForChange(seen, nullptr, 0, 0);
    // A sent message ends the wait as well, and its sender is answered here without the caller
    // having to fetch anything.
    ProcessSentMessages();
    return TRUE;
}

BOOL TranslateMessage(const MSG* msg)
{
    if (msg == nullptr)
        return FALSE;
    const UINT m = msg->message;
    if (m != WM_KEYDOWN && m != WM_SYSKEYDOWN)
        return (m == WM_KEYUP || m == WM_SYSKEYUP) ? TRUE : FALSE;
    std::string bytes;
    detail::ScreenBackend* screen = detail::ChosenBackend();
    if (screen == nullptr || !screen->TextForKey(*msg, &bytes))
    {
        // Keys without text of their own: control characters and, with
        // Ctrl or Alt, the letter of the key.
        const WPARAM vk = msg->wParam;
        // With a screen, a key it gives no text for yields a character just for these keys;
        // without one, CharFromKey decides for each key.
        const bool control = vk == VK_RETURN || vk == VK_ESCAPE || vk == VK_BACK ||
                             vk == VK_TAB || GetKeyState(VK_CONTROL) < 0 ||
                             GetKeyState(VK_MENU) < 0;
        const WPARAM ch = (screen == nullptr || control) ? detail::CharFromKey(vk) : 0;
        if (ch != 0)
            bytes.push_back(static_cast<char>(ch));
    }
    if (bytes.empty())
        return TRUE;
    Queue& q = TheQueue();
    std::lock_guard<std::mutex> lock(q.mutex);
    // The characters are the very next messages read, a lead byte first.
    for (auto it = bytes.rbegin(); it != bytes.rend(); ++it)
    {
        // Pushed to the front in reverse: for the bytes 0x82 0xA0, 0xA0 goes in first and 0x82
        // lands before it. The copy keeps the window, time and position of the key.
        MSG out = *msg;
        out.message = m == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR;
        out.wParam = static_cast<BYTE>(*it);
        q.posted.push_front(out);
    }
    ++q.generation;
    NotifyWaiters(q);
    return TRUE;
}

LRESULT DispatchMessage(const MSG* msg)
{
    if (msg == nullptr)
        return 0;
    if (msg->message == WM_TIMER && msg->lParam != 0)
    {
        // Only a procedure some timer was set with is ever called.
        const auto proc = reinterpret_cast<TIMERPROC>(msg->lParam);
        if (detail::IsTimerProc(proc))
            proc(msg->hwnd, WM_TIMER, msg->wParam, detail::Now());
        return 0;
    }
    // A message whose window has gone since it was fetched is dropped with 0.
    WindowObject* w = detail::LookupWindow(msg->hwnd);
    if (w == nullptr || w->proc == nullptr)
        return 0;
    return w->proc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

void PostQuitMessage(int exitCode)
{
    Queue& q = TheQueue();
    std::lock_guard<std::mutex> lock(q.mutex);
    q.quit = true;
    q.quitCode = static_cast<WPARAM>(exitCode);
    ++q.generation;
    NotifyWaiters(q);
}

LONG GetMessageTime()
{
    return gLastTime;
}

DWORD GetMessagePos()
{
    return gLastPos;
}

} // namespace win
