#pragma once
// The audio mixer, with the names, numbers and meaning of the Windows mixer
// interface (the parts the program uses: lines, their volume and mute
// controls, unsigned and boolean values, change notifications).
//
// Mixer 0 belongs to the in-process synthesizer ("Software Synthesizer"):
// destination 0 "Speakers" (its volume is the level of the layer's wave
// output) with the source "Software Synthesizer (WAV out)" (its volume is
// the synthesizer's gain: 32768 plays at full gain, 65535 at twice that),
// and destination 1 "Recording Control" with the source "Stereo Mix
// (synthesizer loopback)" (its volume scales what the loopback tap records:
// 32768 as it is, 65535 twice, saturating). A change made through any handle
// is posted to every handle opened with CALLBACK_WINDOW. The sound cards'
// mixers follow: their ALSA simple-mixer elements as lines (playback
// elements as sources of the speakers, "Master" as the speakers' volume,
// capture elements as sources of the wave input); a thread of each card
// posts the changes made by other programs.
#include "win/multimedia.h"

namespace win
{

struct MixerObject;
using HMIXER = MixerObject*;
using HMIXEROBJ = MixerObject*;

constexpr UINT MM_MIXM_LINE_CHANGE = 0x3D0;
constexpr UINT MM_MIXM_CONTROL_CHANGE = 0x3D1;

constexpr MMRESULT MIXERR_INVALLINE = 1024;
constexpr MMRESULT MIXERR_INVALCONTROL = 1025;
constexpr MMRESULT MIXERR_INVALVALUE = 1026;

constexpr UINT MIXER_SHORT_NAME_CHARS = 16;
constexpr UINT MIXER_LONG_NAME_CHARS = 64;

struct MIXERCAPS
{
    WORD wMid = 0;
    WORD wPid = 0;
    MMVERSION vDriverVersion = 0;
    char szPname[MAXPNAMELEN] = {};
    DWORD fdwSupport = 0;
    DWORD cDestinations = 0;
};
using MIXERCAPSA = MIXERCAPS;

constexpr DWORD MIXERLINE_LINEF_ACTIVE = 0x00000001;
constexpr DWORD MIXERLINE_LINEF_DISCONNECTED = 0x00008000;
constexpr DWORD MIXERLINE_LINEF_SOURCE = 0x80000000;

constexpr DWORD MIXERLINE_COMPONENTTYPE_DST_UNDEFINED = 0;
constexpr DWORD MIXERLINE_COMPONENTTYPE_DST_DIGITAL = 1;
constexpr DWORD MIXERLINE_COMPONENTTYPE_DST_LINE = 2;
constexpr DWORD MIXERLINE_COMPONENTTYPE_DST_MONITOR = 3;
constexpr DWORD MIXERLINE_COMPONENTTYPE_DST_SPEAKERS = 4;
constexpr DWORD MIXERLINE_COMPONENTTYPE_DST_HEADPHONES = 5;
constexpr DWORD MIXERLINE_COMPONENTTYPE_DST_TELEPHONE = 6;
constexpr DWORD MIXERLINE_COMPONENTTYPE_DST_WAVEIN = 7;
constexpr DWORD MIXERLINE_COMPONENTTYPE_DST_VOICEIN = 8;
constexpr DWORD MIXERLINE_COMPONENTTYPE_SRC_UNDEFINED = 0x1000;
constexpr DWORD MIXERLINE_COMPONENTTYPE_SRC_DIGITAL = 0x1001;
constexpr DWORD MIXERLINE_COMPONENTTYPE_SRC_LINE = 0x1002;
constexpr DWORD MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE = 0x1003;
constexpr DWORD MIXERLINE_COMPONENTTYPE_SRC_SYNTHESIZER = 0x1004;
constexpr DWORD MIXERLINE_COMPONENTTYPE_SRC_COMPACTDISC = 0x1005;
constexpr DWORD MIXERLINE_COMPONENTTYPE_SRC_TELEPHONE = 0x1006;
constexpr DWORD MIXERLINE_COMPONENTTYPE_SRC_PCSPEAKER = 0x1007;
constexpr DWORD MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT = 0x1008;
constexpr DWORD MIXERLINE_COMPONENTTYPE_SRC_AUXILIARY = 0x1009;
constexpr DWORD MIXERLINE_COMPONENTTYPE_SRC_ANALOG = 0x100A;

struct MIXERLINE
{
    DWORD cbStruct = sizeof(MIXERLINE);
    DWORD dwDestination = 0;
    DWORD dwSource = 0;
    DWORD dwLineID = 0;
    DWORD fdwLine = 0;
    DWORD_PTR dwUser = 0;
    DWORD dwComponentType = 0;
    DWORD cChannels = 0;
    DWORD cConnections = 0;
    DWORD cControls = 0;
    char szShortName[MIXER_SHORT_NAME_CHARS] = {};
    char szName[MIXER_LONG_NAME_CHARS] = {};
};
using MIXERLINEA = MIXERLINE;

// mixerGetLineInfo: which line the record names.
constexpr DWORD MIXER_GETLINEINFOF_DESTINATION = 0x00000000;
constexpr DWORD MIXER_GETLINEINFOF_SOURCE = 0x00000001;
constexpr DWORD MIXER_GETLINEINFOF_LINEID = 0x00000002;
constexpr DWORD MIXER_GETLINEINFOF_COMPONENTTYPE = 0x00000003;

constexpr DWORD MIXERCONTROL_CONTROLTYPE_MUTE = 0x20010002;
constexpr DWORD MIXERCONTROL_CONTROLTYPE_VOLUME = 0x50030001;

struct MIXERCONTROL
{
    DWORD cbStruct = sizeof(MIXERCONTROL);
    DWORD dwControlID = 0;
    DWORD dwControlType = 0;
    DWORD fdwControl = 0;
    DWORD cMultipleItems = 0;
    char szShortName[MIXER_SHORT_NAME_CHARS] = {};
    char szName[MIXER_LONG_NAME_CHARS] = {};
    DWORD dwMinimum = 0;
    DWORD dwMaximum = 0;
    DWORD cSteps = 0;
};
using MIXERCONTROLA = MIXERCONTROL;

constexpr DWORD MIXER_GETLINECONTROLSF_ALL = 0x00000000;
constexpr DWORD MIXER_GETLINECONTROLSF_ONEBYID = 0x00000001;
constexpr DWORD MIXER_GETLINECONTROLSF_ONEBYTYPE = 0x00000002;

struct MIXERLINECONTROLS
{
    DWORD cbStruct = sizeof(MIXERLINECONTROLS);
    DWORD dwLineID = 0;
    // The control's id (ONEBYID) or type (ONEBYTYPE).
    DWORD dwControl = 0;
    DWORD cControls = 0;
    DWORD cbmxctrl = sizeof(MIXERCONTROL);
    MIXERCONTROL* pamxctrl = nullptr;
};
using MIXERLINECONTROLSA = MIXERLINECONTROLS;

struct MIXERCONTROLDETAILS_UNSIGNED
{
    DWORD dwValue = 0;
};
struct MIXERCONTROLDETAILS_BOOLEAN
{
    LONG fValue = 0;
};

struct MIXERCONTROLDETAILS
{
    DWORD cbStruct = sizeof(MIXERCONTROLDETAILS);
    DWORD dwControlID = 0;
    // 1: one value for all channels (the only form the mixer keeps).
    DWORD cChannels = 1;
    DWORD cMultipleItems = 0;
    DWORD cbDetails = sizeof(MIXERCONTROLDETAILS_UNSIGNED);
    void* paDetails = nullptr;
};

constexpr DWORD MIXER_GETCONTROLDETAILSF_VALUE = 0x00000000;
constexpr DWORD MIXER_SETCONTROLDETAILSF_VALUE = 0x00000000;
constexpr DWORD MIXER_OBJECTF_HMIXER = 0x80000000;
constexpr DWORD MIXER_OBJECTF_MIXER = 0x00000000;

UINT mixerGetNumDevs();
MMRESULT mixerGetDevCaps(UINT_PTR mixerId, MIXERCAPS* caps, UINT capsSize);
inline MMRESULT mixerGetDevCapsA(UINT_PTR mixerId, MIXERCAPSA* caps, UINT capsSize)
{
    return mixerGetDevCaps(mixerId, caps, capsSize);
}
// CALLBACK_WINDOW: MM_MIXM_CONTROL_CHANGE (wParam the handle, lParam the
// control id) whenever a control of the mixer changes.
MMRESULT mixerOpen(HMIXER* mixer, UINT mixerId, DWORD_PTR callback, DWORD_PTR instance, DWORD flags);
MMRESULT mixerClose(HMIXER mixer);
MMRESULT mixerGetID(HMIXEROBJ mixer, UINT* mixerId, DWORD flags);
// The functions below take an open handle (MIXER_OBJECTF_HMIXER) or a mixer
// id cast to a handle (MIXER_OBJECTF_MIXER).
MMRESULT mixerGetLineInfo(HMIXEROBJ mixer, MIXERLINE* line, DWORD flags);
inline MMRESULT mixerGetLineInfoA(HMIXEROBJ mixer, MIXERLINEA* line, DWORD flags)
{
    return mixerGetLineInfo(mixer, line, flags);
}
MMRESULT mixerGetLineControls(HMIXEROBJ mixer, MIXERLINECONTROLS* controls, DWORD flags);
inline MMRESULT mixerGetLineControlsA(HMIXEROBJ mixer, MIXERLINECONTROLSA* controls, DWORD flags)
{
    return mixerGetLineControls(mixer, controls, flags);
}
MMRESULT mixerGetControlDetails(HMIXEROBJ mixer, MIXERCONTROLDETAILS* details, DWORD flags);
MMRESULT mixerSetControlDetails(HMIXEROBJ mixer, MIXERCONTROLDETAILS* details, DWORD flags);

} // namespace win

namespace win::test
{

// Which mixers the next count finds: the synthesizer's (when it is
// available) and, with cards, those of the sound cards after it.
struct MixerSetup
{
    bool cards = true;
};
void SetUpMixerDevices(const MixerSetup& setup);

} // namespace win::test
