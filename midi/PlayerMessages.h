#pragma once
// The player's window messages, and the one way the callbacks reach the
// user-interface thread: posting them.
#include "win/types.h"

constexpr win::UINT WM_PLAYER_STOP = 0x8007;
constexpr win::UINT WM_PLAYER_BAR_DONE = 0x8008;
constexpr win::UINT WM_PLAYER_END = 0x8009;
constexpr win::UINT WM_PLAYER_START = 0x800D;
constexpr win::UINT WM_PLAYER_TEMPO = 0x800E;
constexpr win::UINT WM_PLAYER_SAVE_MIDI = 0x800F;
constexpr win::UINT WM_PLAYER_FLUSH_RECORD = 0x8012;
constexpr win::UINT WM_PLAYER_EXT_START = 0x801A;
constexpr win::UINT WM_PLAYER_MEASURE = 0x8021;
constexpr win::UINT WM_PLAYER_NOTE_ON = 0x802A;

// wParam of WM_PLAYER_END when the performance was aborted.
constexpr win::WPARAM kEndTimerFailed = 10001;
constexpr win::WPARAM kEndNoMemory = 10002;
// Not posted: the player's fatal path shows its abort with it.
constexpr win::WPARAM kEndFatalError = 10003;
// wParam of WM_PLAYER_STOP.
constexpr win::WPARAM kStopCode = 300;

// Where player messages go: the window's queue, or a test's sink.
using PlayerMessageSink = void (*)(win::HWND, win::UINT, win::WPARAM, win::LPARAM);

// Posts from any thread.
void PostPlayerMessage(win::HWND window, win::UINT message, win::WPARAM wParam, win::LPARAM lParam);
// Sends on the user-interface thread.
void SendPlayerMessage(win::HWND window, win::UINT message, win::WPARAM wParam, win::LPARAM lParam);
// Null restores the window queue.
void SetPlayerMessageSink(PlayerMessageSink sink);

// The view window's 100 ms timer that updates the elapsed time. StopElapsedTimer
// returns whether it was running.
void StartElapsedTimer(win::HWND window);
bool StopElapsedTimer(win::HWND window);
