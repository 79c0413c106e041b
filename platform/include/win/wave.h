#pragma once
// Waveform audio input, with the names, numbers and meaning of the Windows
// multimedia interfaces.
//
// Device 0 is "Software Synthesizer (loopback)": a tap on the in-process
// synthesizer's rendered output, present whenever the synthesizer is, so a
// capture of playback needs no sound card. It renders on the layer's timer,
// in step with the layer's clock (the fake clock of tests included: there
// the capture advances only with AdvanceMultimediaClock, on that thread).
// It offers the twelve PCM formats of 11.025, 22.05 and 44.1 kHz, mono or
// stereo, 8-bit (unsigned) or 16-bit.
#include "win/multimedia.h"

namespace win
{

struct WaveInObject;
using HWAVEIN = WaveInObject*;

constexpr UINT WAVE_MAPPER = static_cast<UINT>(-1);

constexpr MMRESULT WAVERR_BADFORMAT = 32;
constexpr MMRESULT WAVERR_STILLPLAYING = 33;
constexpr MMRESULT WAVERR_UNPREPARED = 34;

// Notifications (window messages; the same numbers for callbacks).
constexpr UINT MM_WIM_OPEN = 0x3BE;
constexpr UINT MM_WIM_CLOSE = 0x3BF;
constexpr UINT MM_WIM_DATA = 0x3C0;
constexpr UINT WIM_OPEN = MM_WIM_OPEN;
constexpr UINT WIM_CLOSE = MM_WIM_CLOSE;
constexpr UINT WIM_DATA = MM_WIM_DATA;

// Open flag: only ask whether the format is supported.
constexpr DWORD WAVE_FORMAT_QUERY = 0x0001;

// Format flags of the capabilities.
constexpr DWORD WAVE_FORMAT_1M08 = 0x00000001;
constexpr DWORD WAVE_FORMAT_1S08 = 0x00000002;
constexpr DWORD WAVE_FORMAT_1M16 = 0x00000004;
constexpr DWORD WAVE_FORMAT_1S16 = 0x00000008;
constexpr DWORD WAVE_FORMAT_2M08 = 0x00000010;
constexpr DWORD WAVE_FORMAT_2S08 = 0x00000020;
constexpr DWORD WAVE_FORMAT_2M16 = 0x00000040;
constexpr DWORD WAVE_FORMAT_2S16 = 0x00000080;
constexpr DWORD WAVE_FORMAT_4M08 = 0x00000100;
constexpr DWORD WAVE_FORMAT_4S08 = 0x00000200;
constexpr DWORD WAVE_FORMAT_4M16 = 0x00000400;
constexpr DWORD WAVE_FORMAT_4S16 = 0x00000800;

constexpr WORD WAVE_FORMAT_PCM = 1;

struct WAVEFORMATEX
{
    WORD wFormatTag = 0;
    WORD nChannels = 0;
    DWORD nSamplesPerSec = 0;
    DWORD nAvgBytesPerSec = 0;
    WORD nBlockAlign = 0;
    WORD wBitsPerSample = 0;
    WORD cbSize = 0;
};

constexpr DWORD WHDR_DONE = 0x00000001;
constexpr DWORD WHDR_PREPARED = 0x00000002;
constexpr DWORD WHDR_BEGINLOOP = 0x00000004;
constexpr DWORD WHDR_ENDLOOP = 0x00000008;
constexpr DWORD WHDR_INQUEUE = 0x00000010;

struct WAVEHDR
{
    char* lpData = nullptr;
    DWORD dwBufferLength = 0;
    DWORD dwBytesRecorded = 0;
    DWORD_PTR dwUser = 0;
    DWORD dwFlags = 0;
    DWORD dwLoops = 0;
    WAVEHDR* lpNext = nullptr;
    DWORD_PTR reserved = 0;
};

struct WAVEINCAPS
{
    WORD wMid = 0;
    WORD wPid = 0;
    MMVERSION vDriverVersion = 0;
    char szPname[MAXPNAMELEN] = {};
    DWORD dwFormats = 0;
    WORD wChannels = 0;
    WORD wReserved1 = 0;
};
using WAVEINCAPSA = WAVEINCAPS;

// The callback of a device opened with CALLBACK_FUNCTION; for WIM_DATA
// param1 is the WAVEHDR*.
using WAVEINPROC = void (*)(HWAVEIN, UINT msg, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR param2);

UINT waveInGetNumDevs();
MMRESULT waveInGetDevCaps(UINT_PTR deviceId, WAVEINCAPS* caps, UINT capsSize);
inline MMRESULT waveInGetDevCapsA(UINT_PTR deviceId, WAVEINCAPSA* caps, UINT capsSize)
{
    return waveInGetDevCaps(deviceId, caps, capsSize);
}
// CALLBACK_WINDOW posts MM_WIM_OPEN, MM_WIM_DATA (lParam the header) and
// MM_WIM_CLOSE with the handle as wParam. WAVE_FORMAT_QUERY opens nothing.
MMRESULT waveInOpen(HWAVEIN* in, UINT deviceId, const WAVEFORMATEX* format, DWORD_PTR callback,
                    DWORD_PTR instance, DWORD flags);
// Fails with WAVERR_STILLPLAYING while buffers are queued.
MMRESULT waveInClose(HWAVEIN in);
MMRESULT waveInPrepareHeader(HWAVEIN in, WAVEHDR* header, UINT headerSize);
MMRESULT waveInUnprepareHeader(HWAVEIN in, WAVEHDR* header, UINT headerSize);
// Queues a prepared buffer; filled buffers come back in the order queued.
MMRESULT waveInAddBuffer(HWAVEIN in, WAVEHDR* header, UINT headerSize);
MMRESULT waveInStart(HWAVEIN in);
// Stops; the buffer being filled comes back with what it holds.
MMRESULT waveInStop(HWAVEIN in);
// Stops and returns every queued buffer (the one being filled with what it
// holds, the others empty).
MMRESULT waveInReset(HWAVEIN in);
MMRESULT waveInGetErrorText(MMRESULT error, char* text, UINT textSize);
inline MMRESULT waveInGetErrorTextA(MMRESULT error, char* text, UINT textSize)
{
    return waveInGetErrorText(error, text, textSize);
}

} // namespace win

namespace win::test
{

// Which wave-input devices the next enumeration finds: the synthesizer's
// tap (when the synthesizer is available) and ALSA capture devices.
struct WaveInSetup
{
    bool tap = true;
    bool alsa = true;
};
void SetUpWaveInDevices(const WaveInSetup& setup);

} // namespace win::test
