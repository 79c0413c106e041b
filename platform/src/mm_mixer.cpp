// The audio mixer of the synthesizer: its output, play and record levels.
#include "win/mixer.h"
#include "win/mm_synth.h"
#include "mm_device.h"
#include "mm_pcm_out.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>

namespace win
{

struct MixerObject
{
    DWORD callbackKind = CALLBACK_NULL;
    HWND window = nullptr;
};

namespace
{

constexpr const char* kMixerName = "Software Synthesizer";
constexpr DWORD kDestinations = 2;

// Lines: the two destinations and one source of each.
struct LineInfo
{
    DWORD destination;
    bool source;
    DWORD component;
    const char* shortName;
    const char* name;
    DWORD volumeId;
    DWORD muteId;
};
constexpr DWORD kSourceBit = 0x1000;
constexpr LineInfo kLines[] = {
    {0, false, MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, "Speakers", "Speakers", 1, 2},
    {0, true, MIXERLINE_COMPONENTTYPE_SRC_SYNTHESIZER, "SW Synth", "Software Synthesizer (WAV out)", 3, 4},
    {1, false, MIXERLINE_COMPONENTTYPE_DST_WAVEIN, "Recording", "Recording Control", 0, 0},
    {1, true, MIXERLINE_COMPONENTTYPE_SRC_ANALOG, "Stereo Mix", "Stereo Mix (synthesizer loopback)", 5, 6},
};
constexpr DWORD kControlCount = 6;

DWORD LineId(const LineInfo& line)
{
    return line.destination | (line.source ? kSourceBit : 0);
}

const LineInfo* FindLine(DWORD id)
{
    for (const LineInfo& line : kLines)
        if (LineId(line) == id)
            return &line;
    return nullptr;
}

const LineInfo* LineOfControl(DWORD control)
{
    for (const LineInfo& line : kLines)
        if (control != 0 && (line.volumeId == control || line.muteId == control))
            return &line;
    return nullptr;
}

struct MixerState
{
    std::mutex mutex;
    bool enumerated = false;
    bool present = false;
    // Values by control id (1 to 6).
    DWORD values[kControlCount + 1] = {0, 65535, 0, 32768, 0, 32768, 0};
    std::set<HMIXER> open;

    static MixerState& Get()
    {
        static MixerState* state = new MixerState;
        return *state;
    }

    UINT Count()
    {
        if (!enumerated)
        {
            enumerated = true;
            present = synth::IsAvailable();
            // PENDING: the ALSA simple-mixer elements of every card follow as
            // mixers 1 and up (playback elements as sources of the speakers
            // but the CD's, capture elements as sources of the wave input),
            // with a poll thread posting their changes.
        }
        return present ? 1u : 0u;
    }

    // Applies a line's levels where they act (the lock held).
    void Apply()
    {
        const double output = values[2] ? 0.0 : values[1] / 65535.0;
        const double play = values[4] ? 0.0 : values[3] / 32768.0;
        const double record = values[6] ? 0.0 : values[5] / 32768.0;
        mm::SetOutputLevel(output);
        mm::SetSynthMixerGain(play);
        mm::SetLoopbackGain(record);
    }
};

// The mixer a handle or id names; false for neither.
bool Resolve(HMIXEROBJ object, DWORD flags)
{
    MixerState& m = MixerState::Get();
    if ((flags & MIXER_OBJECTF_HMIXER) == MIXER_OBJECTF_HMIXER)
        return m.open.count(object) != 0;
    return reinterpret_cast<UINT_PTR>(object) < m.Count();
}

void FillLine(const LineInfo& info, MIXERLINE* line)
{
    line->dwDestination = info.destination;
    line->dwSource = 0;
    line->dwLineID = LineId(info);
    line->fdwLine = MIXERLINE_LINEF_ACTIVE | (info.source ? MIXERLINE_LINEF_SOURCE : 0);
    line->dwComponentType = info.component;
    line->cChannels = 2;
    line->cConnections = info.source ? 0 : 1;
    line->cControls = (info.volumeId ? 1 : 0) + (info.muteId ? 1 : 0);
    std::snprintf(line->szShortName, sizeof line->szShortName, "%s", info.shortName);
    std::snprintf(line->szName, sizeof line->szName, "%s", info.name);
}

void FillControl(DWORD id, MIXERCONTROL* control)
{
    *control = MIXERCONTROL{};
    control->dwControlID = id;
    const bool volume = id % 2 == 1;
    control->dwControlType = volume ? MIXERCONTROL_CONTROLTYPE_VOLUME : MIXERCONTROL_CONTROLTYPE_MUTE;
    std::snprintf(control->szShortName, sizeof control->szShortName, "%s", volume ? "Volume" : "Mute");
    std::snprintf(control->szName, sizeof control->szName, "%s", volume ? "Volume" : "Mute");
    control->dwMinimum = 0;
    control->dwMaximum = volume ? 65535 : 1;
    control->cSteps = volume ? 192 : 0;
}

} // namespace

UINT mixerGetNumDevs()
{
    MixerState& m = MixerState::Get();
    std::lock_guard lock(m.mutex);
    return m.Count();
}

MMRESULT mixerGetDevCaps(UINT_PTR mixerId, MIXERCAPS* caps, UINT capsSize)
{
    if (caps == nullptr || capsSize < sizeof(MIXERCAPS))
        return MMSYSERR_INVALPARAM;
    MixerState& m = MixerState::Get();
    std::lock_guard lock(m.mutex);
    if (mixerId >= m.Count())
        return MMSYSERR_BADDEVICEID;
    *caps = MIXERCAPS{};
    caps->wMid = mm::NameId("FluidSynth");
    caps->wPid = mm::NameId(kMixerName);
    caps->vDriverVersion = 0x0100;
    std::snprintf(caps->szPname, sizeof caps->szPname, "%s", kMixerName);
    caps->cDestinations = kDestinations;
    return MMSYSERR_NOERROR;
}

MMRESULT mixerOpen(HMIXER* mixer, UINT mixerId, DWORD_PTR callback, DWORD_PTR, DWORD flags)
{
    if (mixer == nullptr)
        return MMSYSERR_INVALPARAM;
    const DWORD kind = flags & CALLBACK_TYPEMASK;
    if (kind != CALLBACK_NULL && kind != CALLBACK_WINDOW)
        return MMSYSERR_INVALFLAG;
    MixerState& m = MixerState::Get();
    std::lock_guard lock(m.mutex);
    if (mixerId >= m.Count())
        return MMSYSERR_BADDEVICEID;
    auto* object = new MixerObject;
    object->callbackKind = kind;
    object->window = kind == CALLBACK_WINDOW ? reinterpret_cast<HWND>(callback) : nullptr;
    m.open.insert(object);
    *mixer = object;
    return MMSYSERR_NOERROR;
}

MMRESULT mixerClose(HMIXER mixer)
{
    MixerState& m = MixerState::Get();
    std::lock_guard lock(m.mutex);
    if (m.open.erase(mixer) == 0)
        return MMSYSERR_INVALHANDLE;
    delete mixer;
    return MMSYSERR_NOERROR;
}

MMRESULT mixerGetID(HMIXEROBJ mixer, UINT* mixerId, DWORD flags)
{
    MixerState& m = MixerState::Get();
    std::lock_guard lock(m.mutex);
    if (mixerId == nullptr)
        return MMSYSERR_INVALPARAM;
    if (!Resolve(mixer, flags))
        return MMSYSERR_INVALHANDLE;
    *mixerId = 0;
    return MMSYSERR_NOERROR;
}

MMRESULT mixerGetLineInfo(HMIXEROBJ mixer, MIXERLINE* line, DWORD flags)
{
    if (line == nullptr || line->cbStruct < sizeof(MIXERLINE))
        return MMSYSERR_INVALPARAM;
    MixerState& m = MixerState::Get();
    std::lock_guard lock(m.mutex);
    if (!Resolve(mixer, flags))
        return MMSYSERR_INVALHANDLE;
    const LineInfo* found = nullptr;
    switch (flags & 0x0F)
    {
    case MIXER_GETLINEINFOF_DESTINATION:
        found = line->dwDestination < kDestinations ? FindLine(line->dwDestination) : nullptr;
        break;
    case MIXER_GETLINEINFOF_SOURCE:
        found = line->dwDestination < kDestinations && line->dwSource == 0
                    ? FindLine(line->dwDestination | kSourceBit)
                    : nullptr;
        break;
    case MIXER_GETLINEINFOF_LINEID:
        found = FindLine(line->dwLineID);
        break;
    case MIXER_GETLINEINFOF_COMPONENTTYPE:
        for (const LineInfo& l : kLines)
            if (l.component == line->dwComponentType)
                found = &l;
        break;
    default:
        return MMSYSERR_INVALFLAG;
    }
    if (found == nullptr)
        return MIXERR_INVALLINE;
    FillLine(*found, line);
    return MMSYSERR_NOERROR;
}

MMRESULT mixerGetLineControls(HMIXEROBJ mixer, MIXERLINECONTROLS* controls, DWORD flags)
{
    if (controls == nullptr || controls->pamxctrl == nullptr || controls->cbmxctrl < sizeof(MIXERCONTROL))
        return MMSYSERR_INVALPARAM;
    MixerState& m = MixerState::Get();
    std::lock_guard lock(m.mutex);
    if (!Resolve(mixer, flags))
        return MMSYSERR_INVALHANDLE;
    switch (flags & 0x0F)
    {
    case MIXER_GETLINECONTROLSF_ALL: {
        const LineInfo* line = FindLine(controls->dwLineID);
        if (line == nullptr)
            return MIXERR_INVALLINE;
        DWORD n = 0;
        for (DWORD id : {line->volumeId, line->muteId})
        {
            if (id == 0)
                continue;
            if (n >= controls->cControls)
                return MMSYSERR_INVALPARAM;
            FillControl(id, &controls->pamxctrl[n++]);
        }
        controls->cControls = n;
        return MMSYSERR_NOERROR;
    }
    case MIXER_GETLINECONTROLSF_ONEBYID: {
        const LineInfo* line = LineOfControl(controls->dwControl);
        if (line == nullptr)
            return MIXERR_INVALCONTROL;
        controls->dwLineID = LineId(*line);
        FillControl(controls->dwControl, controls->pamxctrl);
        return MMSYSERR_NOERROR;
    }
    case MIXER_GETLINECONTROLSF_ONEBYTYPE: {
        const LineInfo* line = FindLine(controls->dwLineID);
        if (line == nullptr)
            return MIXERR_INVALLINE;
        const DWORD id = controls->dwControl == MIXERCONTROL_CONTROLTYPE_VOLUME ? line->volumeId
                         : controls->dwControl == MIXERCONTROL_CONTROLTYPE_MUTE ? line->muteId
                                                                                : 0;
        if (id == 0)
            return MIXERR_INVALCONTROL;
        FillControl(id, controls->pamxctrl);
        return MMSYSERR_NOERROR;
    }
    default:
        return MMSYSERR_INVALFLAG;
    }
}

MMRESULT mixerGetControlDetails(HMIXEROBJ mixer, MIXERCONTROLDETAILS* details, DWORD flags)
{
    if (details == nullptr || details->paDetails == nullptr || details->cbDetails < sizeof(DWORD))
        return MMSYSERR_INVALPARAM;
    MixerState& m = MixerState::Get();
    std::lock_guard lock(m.mutex);
    if (!Resolve(mixer, flags))
        return MMSYSERR_INVALHANDLE;
    if (details->dwControlID == 0 || details->dwControlID > kControlCount)
        return MIXERR_INVALCONTROL;
    const DWORD channels = details->cChannels == 0 ? 1 : details->cChannels;
    for (DWORD c = 0; c < channels; ++c)
        static_cast<DWORD*>(details->paDetails)[c * details->cbDetails / sizeof(DWORD)] = m.values[details->dwControlID];
    return MMSYSERR_NOERROR;
}

MMRESULT mixerSetControlDetails(HMIXEROBJ mixer, MIXERCONTROLDETAILS* details, DWORD flags)
{
    if (details == nullptr || details->paDetails == nullptr || details->cbDetails < sizeof(DWORD))
        return MMSYSERR_INVALPARAM;
    MixerState& m = MixerState::Get();
    std::lock_guard lock(m.mutex);
    if (!Resolve(mixer, flags))
        return MMSYSERR_INVALHANDLE;
    const DWORD id = details->dwControlID;
    if (id == 0 || id > kControlCount)
        return MIXERR_INVALCONTROL;
    const DWORD value = *static_cast<const DWORD*>(details->paDetails);
    const DWORD maximum = id % 2 == 1 ? 65535 : 1;
    if (value > maximum)
        return MIXERR_INVALVALUE;
    if (m.values[id] == value)
        return MMSYSERR_NOERROR;
    m.values[id] = value;
    m.Apply();
    for (HMIXER open : m.open)
        if (open->callbackKind == CALLBACK_WINDOW && open->window)
            mm::PostToWindow(open->window, MM_MIXM_CONTROL_CHANGE, reinterpret_cast<WPARAM>(open), static_cast<LPARAM>(id));
    return MMSYSERR_NOERROR;
}

} // namespace win
