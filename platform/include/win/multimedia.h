#pragma once
// MIDI devices and the multimedia timer, with the names, numbers and meaning
// of the Windows multimedia interfaces.
//
// Output devices are enumerated once, in a stable order: the in-process
// software synthesizer (when a General MIDI SoundFont is installed), the ALSA
// sequencer ports (when /dev/snd/seq exists), then the recording devices that
// tests switch on (see win/mm_test.h or VELMORA_MIDI_RECORDERS=n).
//
// Callbacks of the timer run on the timer's own thread; callbacks of a MIDI
// input run on a thread of that input. With the fake clock of win/mm_test.h
// timer callbacks run on the thread that advances the clock.
#include "win/types.h"

namespace win
{

using MMRESULT = UINT;
using MMVERSION = UINT;
using UINT_PTR = std::uintptr_t;

struct MidiOutObject;
using HMIDIOUT = MidiOutObject*;
struct MidiInObject;
using HMIDIIN = MidiInObject*;

// Result codes.
constexpr MMRESULT MMSYSERR_NOERROR = 0;
constexpr MMRESULT MMSYSERR_ERROR = 1;
constexpr MMRESULT MMSYSERR_BADDEVICEID = 2;
constexpr MMRESULT MMSYSERR_NOTENABLED = 3;
constexpr MMRESULT MMSYSERR_ALLOCATED = 4;
constexpr MMRESULT MMSYSERR_INVALHANDLE = 5;
constexpr MMRESULT MMSYSERR_NODRIVER = 6;
constexpr MMRESULT MMSYSERR_NOMEM = 7;
constexpr MMRESULT MMSYSERR_NOTSUPPORTED = 8;
constexpr MMRESULT MMSYSERR_BADERRNUM = 9;
constexpr MMRESULT MMSYSERR_INVALFLAG = 10;
constexpr MMRESULT MMSYSERR_INVALPARAM = 11;
constexpr MMRESULT MIDIERR_UNPREPARED = 64;
constexpr MMRESULT MIDIERR_STILLPLAYING = 65;
constexpr MMRESULT MIDIERR_NOMAP = 66;
constexpr MMRESULT MIDIERR_NOTREADY = 67;
constexpr MMRESULT MIDIERR_NODEVICE = 68;
constexpr MMRESULT MIDIERR_INVALIDSETUP = 69;
constexpr MMRESULT TIMERR_NOERROR = 0;
constexpr MMRESULT TIMERR_NOCANDO = 97;

constexpr UINT MAXPNAMELEN = 32;
constexpr UINT MAXERRORLENGTH = 256;

// Device id of the MIDI mapper: it plays through the preferred output device
// (the first one), which it holds open while it is open itself.
constexpr UINT MIDI_MAPPER = static_cast<UINT>(-1);

// Open flags: how the device reports back.
constexpr DWORD CALLBACK_TYPEMASK = 0x00070000;
constexpr DWORD CALLBACK_NULL = 0x00000000;
constexpr DWORD CALLBACK_WINDOW = 0x00010000;
constexpr DWORD CALLBACK_FUNCTION = 0x00030000;

// Notifications: the window messages, and the same numbers for callbacks.
constexpr UINT MM_MIM_OPEN = 0x3C1;
constexpr UINT MM_MIM_CLOSE = 0x3C2;
constexpr UINT MM_MIM_DATA = 0x3C3;
constexpr UINT MM_MIM_LONGDATA = 0x3C4;
constexpr UINT MM_MIM_ERROR = 0x3C5;
constexpr UINT MM_MIM_LONGERROR = 0x3C6;
constexpr UINT MM_MOM_OPEN = 0x3C7;
constexpr UINT MM_MOM_CLOSE = 0x3C8;
constexpr UINT MM_MOM_DONE = 0x3C9;
constexpr UINT MM_MIM_MOREDATA = 0x3CC;
constexpr UINT MIM_OPEN = MM_MIM_OPEN;
constexpr UINT MIM_CLOSE = MM_MIM_CLOSE;
constexpr UINT MIM_DATA = MM_MIM_DATA;
constexpr UINT MIM_LONGDATA = MM_MIM_LONGDATA;
constexpr UINT MIM_ERROR = MM_MIM_ERROR;
constexpr UINT MIM_LONGERROR = MM_MIM_LONGERROR;
constexpr UINT MIM_MOREDATA = MM_MIM_MOREDATA;
constexpr UINT MOM_OPEN = MM_MOM_OPEN;
constexpr UINT MOM_CLOSE = MM_MOM_CLOSE;
constexpr UINT MOM_DONE = MM_MOM_DONE;

// Device technologies.
constexpr WORD MOD_MIDIPORT = 1;
constexpr WORD MOD_SYNTH = 2;
constexpr WORD MOD_SQSYNTH = 3;
constexpr WORD MOD_FMSYNTH = 4;
constexpr WORD MOD_MAPPER = 5;
constexpr WORD MOD_WAVETABLE = 6;
constexpr WORD MOD_SWSYNTH = 7;

// Support flags.
constexpr DWORD MIDICAPS_VOLUME = 0x0001;
constexpr DWORD MIDICAPS_LRVOLUME = 0x0002;
constexpr DWORD MIDICAPS_CACHE = 0x0004;
constexpr DWORD MIDICAPS_STREAM = 0x0008;

struct MIDIOUTCAPS
{
    WORD wMid = 0;
    WORD wPid = 0;
    MMVERSION vDriverVersion = 0;
    char szPname[MAXPNAMELEN] = {};
    WORD wTechnology = 0;
    WORD wVoices = 0;
    WORD wNotes = 0;
    WORD wChannelMask = 0;
    DWORD dwSupport = 0;
};
using MIDIOUTCAPSA = MIDIOUTCAPS;

struct MIDIINCAPS
{
    WORD wMid = 0;
    WORD wPid = 0;
    MMVERSION vDriverVersion = 0;
    char szPname[MAXPNAMELEN] = {};
    DWORD dwSupport = 0;
};
using MIDIINCAPSA = MIDIINCAPS;

// Header of a long (system-exclusive) buffer.
constexpr DWORD MHDR_DONE = 0x00000001;
constexpr DWORD MHDR_PREPARED = 0x00000002;
constexpr DWORD MHDR_INQUEUE = 0x00000004;

struct MIDIHDR
{
    char* lpData = nullptr;
    DWORD dwBufferLength = 0;
    DWORD dwBytesRecorded = 0;
    DWORD_PTR dwUser = 0;
    DWORD dwFlags = 0;
    MIDIHDR* lpNext = nullptr;
    DWORD_PTR reserved = 0;
    DWORD dwOffset = 0;
    DWORD_PTR dwReserved[8] = {};
};

// Callback of a device opened with CALLBACK_FUNCTION (the handle is the
// HMIDIOUT or HMIDIIN that reports). For MIM_DATA dwParam1 is the message
// (status in bits 0-7, data bytes in 8-15 and 16-23) and dwParam2 the
// milliseconds since midiInStart.
using MIDIOUTPROC = void (*)(HMIDIOUT, UINT msg, DWORD_PTR instance, DWORD_PTR param1,
                             DWORD_PTR param2);
using MIDIINPROC = void (*)(HMIDIIN, UINT msg, DWORD_PTR instance, DWORD_PTR param1,
                            DWORD_PTR param2);

UINT midiOutGetNumDevs();
MMRESULT midiOutGetDevCaps(UINT_PTR deviceId, MIDIOUTCAPS* caps, UINT capsSize);
MMRESULT midiOutGetDevCapsA(UINT_PTR deviceId, MIDIOUTCAPSA* caps, UINT capsSize);
// A second open of the same device (or of the mapper and the device it
// plays through) fails with MMSYSERR_ALLOCATED.
MMRESULT midiOutOpen(HMIDIOUT* out, UINT deviceId, DWORD_PTR callback, DWORD_PTR instance,
                     DWORD flags);
MMRESULT midiOutClose(HMIDIOUT out);
MMRESULT midiOutShortMsg(HMIDIOUT out, DWORD message);
MMRESULT midiOutPrepareHeader(HMIDIOUT out, MIDIHDR* header, UINT headerSize);
MMRESULT midiOutUnprepareHeader(HMIDIOUT out, MIDIHDR* header, UINT headerSize);
// Sends the buffer before it returns; the header is marked done at once.
MMRESULT midiOutLongMsg(HMIDIOUT out, MIDIHDR* header, UINT headerSize);
// Switches off every sounding note: a note-off for each key still on, then
// sustain off and all notes off on all sixteen channels.
MMRESULT midiOutReset(HMIDIOUT out);
// Volume: low word left, high word right, 0xFFFF full. Devices without
// MIDICAPS_VOLUME answer MMSYSERR_NOTSUPPORTED.
MMRESULT midiOutGetVolume(HMIDIOUT out, DWORD* volume);
MMRESULT midiOutSetVolume(HMIDIOUT out, DWORD volume);
MMRESULT midiOutGetID(HMIDIOUT out, UINT* deviceId);
MMRESULT midiOutGetErrorText(MMRESULT error, char* text, UINT textSize);
MMRESULT midiOutGetErrorTextA(MMRESULT error, char* text, UINT textSize);

UINT midiInGetNumDevs();
MMRESULT midiInGetDevCaps(UINT_PTR deviceId, MIDIINCAPS* caps, UINT capsSize);
MMRESULT midiInGetDevCapsA(UINT_PTR deviceId, MIDIINCAPSA* caps, UINT capsSize);
MMRESULT midiInOpen(HMIDIIN* in, UINT deviceId, DWORD_PTR callback, DWORD_PTR instance,
                    DWORD flags);
// Fails with MIDIERR_STILLPLAYING while buffers are queued (midiInReset
// returns them first).
MMRESULT midiInClose(HMIDIIN in);
// Input arriving before midiInStart or after midiInStop is dropped.
MMRESULT midiInStart(HMIDIIN in);
MMRESULT midiInStop(HMIDIIN in);
MMRESULT midiInReset(HMIDIIN in);
MMRESULT midiInPrepareHeader(HMIDIIN in, MIDIHDR* header, UINT headerSize);
MMRESULT midiInUnprepareHeader(HMIDIIN in, MIDIHDR* header, UINT headerSize);
MMRESULT midiInAddBuffer(HMIDIIN in, MIDIHDR* header, UINT headerSize);
MMRESULT midiInGetID(HMIDIIN in, UINT* deviceId);
MMRESULT midiInGetErrorText(MMRESULT error, char* text, UINT textSize);
MMRESULT midiInGetErrorTextA(MMRESULT error, char* text, UINT textSize);

// The multimedia timer.
constexpr UINT TIME_ONESHOT = 0x0000;
constexpr UINT TIME_PERIODIC = 0x0001;
constexpr UINT TIME_CALLBACK_FUNCTION = 0x0000;

struct TIMECAPS
{
    UINT wPeriodMin = 0;
    UINT wPeriodMax = 0;
};

using LPTIMECALLBACK = void (*)(UINT timerId, UINT msg, DWORD_PTR user, DWORD_PTR param1,
                                DWORD_PTR param2);

MMRESULT timeGetDevCaps(TIMECAPS* caps, UINT capsSize);
MMRESULT timeBeginPeriod(UINT period);
MMRESULT timeEndPeriod(UINT period);
// Returns the timer id, or 0 when the delay lies outside the capabilities or
// the callback is missing. The callback gets the id and the user word. The
// timer runs on a 1 ms tick: the delay counts from the current millisecond
// of timeGetTime, so the callback sees timeGetTime = that millisecond + delay.
UINT timeSetEvent(UINT delay, UINT resolution, LPTIMECALLBACK callback, DWORD_PTR user, UINT flags);
// Cancels the timer and waits until no callback of it runs any more (at once
// when called from that callback itself).
MMRESULT timeKillEvent(UINT timerId);
// Milliseconds, 32 bits, wrapping after ~49.7 days.
DWORD timeGetTime();

// One line per device back end saying what it found, e.g. why the ALSA
// sequencer or the synthesizer is absent.
const char* MultimediaStatusText();

} // namespace win
