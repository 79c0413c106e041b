// The audio mixer of the synthesizer: its output, play and record levels.
#include "win/mixer.h"
#include "win/mm_synth.h"
#include "mm_device.h"
#include "mm_mixer_alsa.h"
#include "mm_pcm_out.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace win
{

// Presents the synthesizer and the sound cards as one numbered list of mixers, the synthesizer
// first when it is available. Calls lock the shared MixerState, and those that name a mixer by
// handle or id turn it into an index with Resolve. A card's line and control requests are passed
// on to its CardMixer, while the synthesizer's are answered from a fixed line table and an array
// of values. Setting a synthesizer control stores the value, applies the resulting gains and posts
// a message to the windows that opened that mixer; card changes reach the same posting code
// through a callback.
struct MixerObject
{
    UINT id = 0;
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
// Keeps a source's line id apart from its destination's: the lines get the ids 0, 0x1000, 1 and
// 0x1001.
constexpr DWORD kSourceBit = 0x1000;
// Odd control ids are volumes and even ones mutes. FillControl and mixerSetControlDetails rely on
// this parity, and Apply on the exact numbers, so new rows must keep to both.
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

// Control 0 is refused explicitly, or it would match the recording destination, whose two ids are
// 0.
const LineInfo* LineOfControl(DWORD control)
{
    for (const LineInfo& line : kLines)
        if (control != 0 && (line.volumeId == control || line.muteId == control))
            return &line;
    return nullptr;
}

// The state shared by the mixer functions. Apart from CardChanged, which locks for itself, its
// methods expect the caller to hold the mutex.
struct MixerState
{
    std::mutex mutex;
    bool enumerated = false;
    bool present = false;
    // Values by control id (1 to 6).
    DWORD values[kControlCount + 1] = {0, 65535, 0, 32768, 0, 32768, 0};
    // Owns the handles from mixerOpen to mixerClose, and is the test of whether a handle is valid.
    std::set<HMIXER> open;
    bool useCards = true;
    std::vector<std::unique_ptr<mm::CardMixer>> cards;

    static MixerState& Get()
    {
        // Never freed, so a card's thread can still reach it while static objects are being
        // destroyed.
        static MixerState* state = new MixerState;
        return *state;
    }

    // Finds the devices on the first call and answers from the stored result afterwards. Card
    // depends on present and cards, so a plain id has to pass through here first.
    UINT Count()
    {
        if (!enumerated)
        {
            enumerated = true;
            present = synth::IsAvailable();
            // The mutex is held during the search, so CardChanged must not be called from this
            // thread before it returns: it would lock the same mutex again.
            if (useCards && cards.empty())
                cards = mm::FindCardMixers(&CardChanged);
        }
        return (present ? 1u : 0u) + static_cast<UINT>(cards.size());
    }

    // The card of a mixer id, or null for the synthesizer's.
    mm::CardMixer* Card(UINT id)
    {
        // With the synthesizer present and two cards, ids 1 and 2 give cards[0] and cards[1]; id 0
        // and ids from 3 up give null.
        const UINT first = present ? 1u : 0u;
        return id >= first && id - first < cards.size() ? cards[id - first].get() : nullptr;
    }

    // A card's control changed (on the card's thread).
    static void CardChanged(mm::CardMixer* card, DWORD control)
    {
        MixerState& m = Get();
        std::lock_guard lock(m.mutex);
        // Turns the pointer back into a mixer id by adding one when the synthesizer takes id 0. A
        // card no longer in the list matches nothing and posts nothing.
        for (std::size_t i = 0; i < m.cards.size(); ++i)
            if (m.cards[i].get() == card)
                m.Notify(static_cast<UINT>(i) + (m.present ? 1u : 0u), control);
    }

    // Posts the change to every handle of the mixer (the lock held).
    void Notify(UINT id, DWORD control)
    {
        // Handles opened without a window callback are passed over. The message carries the
        // receiver's own handle and the control id.
        for (HMIXER handle : open)
            if (handle->id == id && handle->callbackKind == CALLBACK_WINDOW && handle->window)
                mm::PostToWindow(handle->window, MM_MIXM_CONTROL_CHANGE, reinterpret_cast<WPARAM>(handle),
                                 static_cast<LPARAM>(control));
    }

    // Applies a line's levels where they act (the lock held).
    void Apply()
    {
        // A mute value other than zero wins over its volume. The output level ends at 65535 /
        // 65535 = 1.0, whereas play and record reach 1.0 at 32768, their starting value, and can
        // rise to almost 2.0 at 65535.
        const double output = values[2] ? 0.0 : values[1] / 65535.0;
        const double play = values[4] ? 0.0 : values[3] / 32768.0;
        const double record = values[6] ? 0.0 : values[5] / 32768.0;
        mm::SetOutputLevel(output);
        mm::SetSynthMixerGain(play);
        mm::SetLoopbackGain(record);
    }
};

// The mixer a handle or id names; false for neither (the lock held).
bool Resolve(HMIXEROBJ object, DWORD flags, UINT* id)
{
    MixerState& m = MixerState::Get();
    // With this flag the object is a handle, looked up in the open set before it is dereferenced;
    // otherwise the pointer's value itself is the mixer id.
    if ((flags & MIXER_OBJECTF_HMIXER) == MIXER_OBJECTF_HMIXER)
    {
        if (m.open.count(object) == 0)
            return false;
        *id = object->id;
        return true;
    }
    *id = static_cast<UINT>(reinterpret_cast<UINT_PTR>(object));
    // Compares the value at full width, so a large pointer is not cut down to a small id that
    // would look valid.
    return reinterpret_cast<UINT_PTR>(object) < m.Count();
}

// Sets the fields singly instead of clearing the structure, which leaves the caller's cbStruct as
// it was.
void FillLine(const LineInfo& info, MIXERLINE* line)
{
    line->dwDestination = info.destination;
    line->dwSource = 0;
    line->dwLineID = LineId(info);
    line->fdwLine = MIXERLINE_LINEF_ACTIVE | (info.source ? MIXERLINE_LINEF_SOURCE : 0);
    line->dwComponentType = info.component;
    line->cChannels = 2;
    line->cConnections = info.source ? 0 : 1;
    // Counts the nonzero ids: 2 for Speakers, 0 for the recording destination. It agrees with what
    // mixerGetLineControls returns for the whole line.
    line->cControls = (info.volumeId ? 1 : 0) + (info.muteId ? 1 : 0);
    std::snprintf(line->szShortName, sizeof line->szShortName, "%s", info.shortName);
    std::snprintf(line->szName, sizeof line->szName, "%s", info.name);
}

void FillControl(DWORD id, MIXERCONTROL* control)
{
    *control = MIXERCONTROL{};
    control->dwControlID = id;
    // Id 3 is odd and so becomes a volume from 0 to 65535; id 4 is even and becomes a mute of 0 or
    // 1.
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
    // Count also runs the first search for devices, so it has to come before Card.
    if (mixerId >= m.Count())
        return MMSYSERR_BADDEVICEID;
    *caps = MIXERCAPS{};
    const mm::CardMixer* card = m.Card(static_cast<UINT>(mixerId));
    const std::string name = card ? card->Name() : kMixerName;
    caps->wMid = mm::NameId(card ? "ALSA" : "FluidSynth");
    caps->wPid = mm::NameId(name);
    caps->vDriverVersion = 0x0100;
    std::snprintf(caps->szPname, sizeof caps->szPname, "%s", name.c_str());
    caps->cDestinations = kDestinations;
    return MMSYSERR_NOERROR;
}

MMRESULT mixerOpen(HMIXER* mixer, UINT mixerId, DWORD_PTR callback, DWORD_PTR, DWORD flags)
{
    if (mixer == nullptr)
        return MMSYSERR_INVALPARAM;
    // Notification by window message or none at all is supported; other callback kinds are refused
    // before anything is allocated.
    const DWORD kind = flags & CALLBACK_TYPEMASK;
    if (kind != CALLBACK_NULL && kind != CALLBACK_WINDOW)
        return MMSYSERR_INVALFLAG;
    MixerState& m = MixerState::Get();
    std::lock_guard lock(m.mutex);
    if (mixerId >= m.Count())
        return MMSYSERR_BADDEVICEID;
    auto* object = new MixerObject;
    object->id = mixerId;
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
    // Erasing doubles as the validity check: a handle already closed is not found, and so is not
    // deleted a second time.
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
    UINT id = 0;
    if (!Resolve(mixer, flags, &id))
        return MMSYSERR_INVALHANDLE;
    *mixerId = id;
    return MMSYSERR_NOERROR;
}

MMRESULT mixerGetLineInfo(HMIXEROBJ mixer, MIXERLINE* line, DWORD flags)
{
    if (line == nullptr || line->cbStruct < sizeof(MIXERLINE))
        return MMSYSERR_INVALPARAM;
    MixerState& m = MixerState::Get();
    std::lock_guard lock(m.mutex);
    UINT id = 0;
    if (!Resolve(mixer, flags, &id))
        return MMSYSERR_INVALHANDLE;
    // Cards receive the whole flags word and interpret the query themselves; the code below serves
    // the synthesizer alone.
    if (mm::CardMixer* card = m.Card(id))
        return card->LineInfo(line, flags);
    const LineInfo* found = nullptr;
    // The low four bits choose the query; the bits above them say how the mixer was named.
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
        // The four component types differ, so going on after a match cannot replace it with
        // another line.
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
    UINT id = 0;
    if (!Resolve(mixer, flags, &id))
        return MMSYSERR_INVALHANDLE;
    if (mm::CardMixer* card = m.Card(id))
        return card->LineControls(controls, flags);
    switch (flags & 0x0F)
    {
    case MIXER_GETLINECONTROLSF_ALL: {
        const LineInfo* line = FindLine(controls->dwLineID);
        if (line == nullptr)
            return MIXERR_INVALLINE;
        DWORD n = 0;
        // This id is a control id and hides the mixer id declared above.
        for (DWORD id : {line->volumeId, line->muteId})
        {
            if (id == 0)
                continue;
            // cControls is the array's capacity on entry and the number filled on success. With
            // room for 1, Speakers fills its volume and then fails at the mute, leaving cControls
            // unchanged.
            if (n >= controls->cControls)
                return MMSYSERR_INVALPARAM;
            FillControl(id, &controls->pamxctrl[n++]);
        }
        controls->cControls = n;
        return MMSYSERR_NOERROR;
    }
    case MIXER_GETLINECONTROLSF_ONEBYID: {
        // Here dwControl holds a control id, and the owning line's id is handed back; in the query
        // by type below it holds a control type.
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
        // A type the line lacks, like an unknown type, ends up as 0 and is refused.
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
    UINT mixerId = 0;
    if (!Resolve(mixer, flags, &mixerId))
        return MMSYSERR_INVALHANDLE;
    // A channel count of 0 asks for one value covering the whole line, so one entry is written.
    const DWORD channels = details->cChannels == 0 ? 1 : details->cChannels;
    if (mm::CardMixer* card = m.Card(mixerId))
    {
        DWORD value = 0;
        const MMRESULT result = card->Get(details->dwControlID, &value);
        // The index steps by cbDetails bytes: with 8-byte entries, channel 1 lands at 1 * 8 / 4 =
        // 2. The caller's buffer must hold channels * cbDetails bytes.
        for (DWORD c = 0; result == MMSYSERR_NOERROR && c < channels; ++c)
            static_cast<DWORD*>(details->paDetails)[c * details->cbDetails / sizeof(DWORD)] = value;
        return result;
    }
    if (details->dwControlID == 0 || details->dwControlID > kControlCount)
        return MIXERR_INVALCONTROL;
    // The synthesizer stores one value per control, so the channels all receive the same number.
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
    UINT mixerId = 0;
    if (!Resolve(mixer, flags, &mixerId))
        return MMSYSERR_INVALHANDLE;
    if (mm::CardMixer* card = m.Card(mixerId))
    {
        // The card's thread reports the change to every handle.
        return card->Set(details->dwControlID, *static_cast<const DWORD*>(details->paDetails));
    }
    const DWORD id = details->dwControlID;
    if (id == 0 || id > kControlCount)
        return MIXERR_INVALCONTROL;
    // The first entry is taken for the whole control; values given for further channels are not
    // read.
    const DWORD value = *static_cast<const DWORD*>(details->paDetails);
    const DWORD maximum = id % 2 == 1 ? 65535 : 1;
    if (value > maximum)
        return MIXERR_INVALVALUE;
    // Setting the value already held changes no gain and sends no message, so a window that writes
    // back what it was told does not start a loop.
    if (m.values[id] == value)
        return MMSYSERR_NOERROR;
    m.values[id] = value;
    // Apply reads the values array, so the new value must be stored before it runs.
    m.Apply();
    m.Notify(mixerId, id);
    return MMSYSERR_NOERROR;
}

} // namespace win

namespace win::test
{

void SetUpMixerDevices(const MixerSetup& setup)
{
    MixerState& m = MixerState::Get();
    // Declared outside the inner block so that the old cards are destroyed after the mutex is
    // released.
    std::vector<std::unique_ptr<mm::CardMixer>> old;
    {
        std::lock_guard lock(m.mutex);
        m.useCards = setup.cards;
        // Makes the next Count search again under the new setting. Control values and open handles
        // are kept.
        m.enumerated = false;
        old.swap(m.cards);
    }
    // Outside the lock: a card's thread may be waiting for it.
}

} // namespace win::test
