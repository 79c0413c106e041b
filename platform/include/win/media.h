#pragma once
// A media player for the audio files the program writes (PCM WAV and MP3):
// the file is read whole when it opens, then plays from any position through
// the layer's wave output, pauses (stop keeps the position) and tells a
// window when it reached the end (MM_MCINOTIFY, MCI_NOTIFY_SUCCESSFUL, the
// handle as lParam). On the fake clock of tests it plays silently in step
// with that clock.
#include "win/multimedia.h"

namespace win
{

struct MediaObject;
using HMEDIA = MediaObject*;

constexpr UINT MM_MCINOTIFY = 0x3B9;
constexpr WPARAM MCI_NOTIFY_SUCCESSFUL = 0x0001;
constexpr WPARAM MCI_NOTIFY_SUPERSEDED = 0x0002;
constexpr WPARAM MCI_NOTIFY_ABORTED = 0x0004;
constexpr WPARAM MCI_NOTIFY_FAILURE = 0x0008;

// Errors of the player (texts from mediaGetErrorText).
constexpr MMRESULT MEDIAERR_INVALID_FILE = 0x0101;
constexpr MMRESULT MEDIAERR_NO_OUTPUT = 0x0102;
constexpr MMRESULT MEDIAERR_OUT_OF_RANGE = 0x0103;

MMRESULT mediaOpen(const char* path, HMEDIA* media);
// Length and position in milliseconds.
MMRESULT mediaLength(HMEDIA media, DWORD* ms);
MMRESULT mediaPosition(HMEDIA media, DWORD* ms);
// Plays from the position to the end; a play still running is replaced
// (its window told MCI_NOTIFY_SUPERSEDED).
MMRESULT mediaPlay(HMEDIA media, DWORD fromMs, HWND notify);
// Stops where it is; the position stays.
MMRESULT mediaStop(HMEDIA media);
MMRESULT mediaClose(HMEDIA media);
// The text of an error; the last failure of this thread has the system's
// or the file's reason in it.
MMRESULT mediaGetErrorText(MMRESULT error, char* text, UINT textSize);

} // namespace win
