/*
 * Routes player messages to the installed sink if there is one, otherwise to the window, and runs
 * the window timer that paces the elapsed-time readout. The sink pointer is atomic, so it may be
 * swapped while callbacks post.
 */
#include "midi/PlayerMessages.h"

#include "win/window.h"

#include <atomic>

namespace {

constexpr win::UINT_PTR kElapsedTimerId = 56;
constexpr win::UINT kElapsedTimerMs = 100;
std::atomic<PlayerMessageSink> gSink{nullptr};

} // namespace

void PostPlayerMessage(win::HWND window, win::UINT message, win::WPARAM wParam, win::LPARAM lParam)
{
    // Loaded once, so the test and the call use the same sink.
    if (PlayerMessageSink sink = gSink.load(std::memory_order_acquire)) {
        sink(window, message, wParam, lParam);
        return;
    }
    // A null window would reach the thread's queue; the player has no use for that.
    if (window)
        win::PostMessage(window, message, wParam, lParam);
}

void SendPlayerMessage(win::HWND window, win::UINT message, win::WPARAM wParam, win::LPARAM lParam)
{
    if (PlayerMessageSink sink = gSink.load(std::memory_order_acquire)) {
        sink(window, message, wParam, lParam);
        return;
    }
    if (window)
        win::SendMessage(window, message, wParam, lParam);
}

void SetPlayerMessageSink(PlayerMessageSink sink)
{
    gSink.store(sink, std::memory_order_release);
}

void StartElapsedTimer(win::HWND window)
{
    if (window)
        win::SetTimer(window, kElapsedTimerId, kElapsedTimerMs, nullptr);
}

bool StopElapsedTimer(win::HWND window)
{
    // KillTimer fails when no such timer exists, so a second stop returns false.
    return window && win::KillTimer(window, kElapsedTimerId) != 0;
}
