/*
 * Presents the mixer of each sound card ALSA can open as lines and numbered controls, and reports
 * controls whose value changes. FindCardMixers opens one handle per card and gives it to an
 * AlsaCardMixer, whose constructor turns the card's elements into a table of lines. A position in
 * that table is the line ID, and control IDs are computed from it, so the table must not be
 * reordered afterwards. Callers and the card's watching thread share the handle and the table
 * under one mutex, and the destructor wakes that thread through a pipe to end it.
 */
#include "mm_mixer_alsa.h"
#include "lazy_library.h"

#include <alsa/asoundlib.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

namespace win::mm
{
namespace
{

// The list is expanded into the members of MixerApi and also handed to the loader below, so a
// function called through Mix() needs its entry here.
#define VELMORA_MIXER_FUNCTIONS(X) \
    X(snd_card_get_name) \
    X(snd_card_next) \
    X(snd_mixer_attach) \
    X(snd_mixer_close) \
    X(snd_mixer_elem_next) \
    X(snd_mixer_first_elem) \
    X(snd_mixer_handle_events) \
    X(snd_mixer_load) \
    X(snd_mixer_open) \
    X(snd_mixer_poll_descriptors) \
    X(snd_mixer_poll_descriptors_count) \
    X(snd_mixer_selem_get_capture_switch) \
    X(snd_mixer_selem_get_capture_volume) \
    X(snd_mixer_selem_get_capture_volume_range) \
    X(snd_mixer_selem_get_name) \
    X(snd_mixer_selem_get_playback_switch) \
    X(snd_mixer_selem_get_playback_volume) \
    X(snd_mixer_selem_get_playback_volume_range) \
    X(snd_mixer_selem_has_capture_switch) \
    X(snd_mixer_selem_has_capture_volume) \
    X(snd_mixer_selem_has_playback_switch) \
    X(snd_mixer_selem_has_playback_volume) \
    X(snd_mixer_selem_is_active) \
    X(snd_mixer_selem_register) \
    X(snd_mixer_selem_set_capture_switch_all) \
    X(snd_mixer_selem_set_capture_volume_all) \
    X(snd_mixer_selem_set_playback_switch_all) \
    X(snd_mixer_selem_set_playback_volume_all)

struct MixerApi
{
    VELMORA_MIXER_FUNCTIONS(VELMORA_LAZY_MEMBER)
};

// The ALSA library's mixer functions, loaded when the mixers are counted.
VELMORA_LAZY_API(MixerApi, Mix, "libasound.so.2", VELMORA_MIXER_FUNCTIONS)

constexpr DWORD kSpeakers = 0;
// Both destination numbers double as positions in the line table, which the constructor fills in
// this order.
constexpr DWORD kWaveIn = 1;

// One line: a destination (index -1 in its table) or an element.
struct CardLine
{
    // The destination the line belongs to; for a source line, the one it feeds.
    DWORD destination = 0;
    bool source = false;
    DWORD component = 0;
    std::string name;
    // Null for a line without controls. The element belongs to the card's mixer handle and is not
    // freed here.
    snd_mixer_elem_t* elem = nullptr;
    // Chooses between ALSA's capture and playback functions, since one element may offer both and
    // then has a line for each.
    bool capture = false;
    bool hasSwitch = false;
    // The values seen at the last comparison, against which Watch detects a change.
    DWORD lastVolume = 0;
    DWORD lastMute = 0;
};

// The word must be given in capitals, because only the text is converted: "cd" becomes "CD" and
// matches "CD".
bool Contains(const std::string& text, const char* word)
{
    std::string upper = text;
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper.find(word) != std::string::npos;
}

class AlsaCardMixer final : public CardMixer
{
  public:
    // Takes over the handle, which must already be attached and loaded, and closes it in the
    // destructor.
    AlsaCardMixer(snd_mixer_t* handle, std::string name, Changed changed)
        : handle_(handle), name_(std::move(name)), changed_(std::move(changed))
    {
        CardLine speakers;
        speakers.destination = kSpeakers;
        speakers.component = MIXERLINE_COMPONENTTYPE_DST_SPEAKERS;
        speakers.name = "Speakers";
        CardLine record;
        record.destination = kWaveIn;
        record.component = MIXERLINE_COMPONENTTYPE_DST_WAVEIN;
        record.name = "Recording Control";
        // The destinations go in before any source, so that kSpeakers and kWaveIn index them
        // directly.
        lines_.push_back(speakers);
        lines_.push_back(record);
        for (snd_mixer_elem_t* e = Mix()->snd_mixer_first_elem(handle_); e; e = Mix()->snd_mixer_elem_next(e))
        {
            if (!Mix()->snd_mixer_selem_is_active(e))
                continue;
            const std::string element = Mix()->snd_mixer_selem_get_name(e);
            if (Mix()->snd_mixer_selem_has_playback_volume(e))
            {
                // Master gets no source line of its own: its element becomes the volume and mute
                // of the speakers line.
                if (element == "Master")
                {
                    lines_[0].elem = e;
                    lines_[0].hasSwitch = Mix()->snd_mixer_selem_has_playback_switch(e) != 0;
                }
                else
                {
                    CardLine line;
                    line.destination = kSpeakers;
                    line.source = true;
                    // The first word that matches decides, so a name with both "CD" and "PCM"
                    // counts as a compact disc, and a name with none of the three, such as
                    // "Headphone", as analog.
                    line.component = Contains(element, "CD")      ? MIXERLINE_COMPONENTTYPE_SRC_COMPACTDISC
                                     : Contains(element, "PCM")   ? MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT
                                     : Contains(element, "SYNTH") ? MIXERLINE_COMPONENTTYPE_SRC_SYNTHESIZER
                                                                  : MIXERLINE_COMPONENTTYPE_SRC_ANALOG;
                    line.name = element;
                    line.elem = e;
                    line.hasSwitch = Mix()->snd_mixer_selem_has_playback_switch(e) != 0;
                    lines_.push_back(line);
                }
            }
            // Not an alternative to the playback case: an element with both volumes also gets a
            // line under the wave input.
            if (Mix()->snd_mixer_selem_has_capture_volume(e))
            {
                CardLine line;
                line.destination = kWaveIn;
                line.source = true;
                line.component = MIXERLINE_COMPONENTTYPE_SRC_ANALOG;
                line.name = element;
                line.elem = e;
                line.capture = true;
                line.hasSwitch = Mix()->snd_mixer_selem_has_capture_switch(e) != 0;
                lines_.push_back(line);
            }
        }
        // Takes the starting values before the thread exists. Otherwise the first comparison would
        // run against the zeros of a new line and report controls nobody touched.
        for (std::size_t i = 0; i < lines_.size(); ++i)
            Read(i, &lines_[i].lastVolume, &lines_[i].lastMute);
        // Without the pipe the thread could not be woken to stop, so none is started; the lines
        // still work, but changes are not reported.
        if (pipe(wake_) == 0)
        {
            // Set before the thread starts, or Watch could find it false and return at once.
            running_.store(true);
            thread_ = std::thread([this] { Watch(); });
        }
    }

    ~AlsaCardMixer() override
    {
        // Cleared before the byte is written, so that the thread finds it false when the pipe
        // wakes it.
        running_.store(false);
        if (thread_.joinable())
        {
            const char byte = 0;
            (void)!write(wake_[1], &byte, 1);
            // The thread polls the pipe and uses the handle, so both may be closed only after it
            // has ended. For the same reason the Changed callback must not destroy its mixer: the
            // thread would be joining itself.
            thread_.join();
        }
        if (wake_[0] >= 0)
        {
            close(wake_[0]);
            close(wake_[1]);
        }
        Mix()->snd_mixer_close(handle_);
    }

    const std::string& Name() const override { return name_; }

    // Finds a table index by the kind of query in the low four flag bits, then fills the structure
    // from that line. Whatever the query, the line ID and destination are written back, so the
    // caller can go on with either.
    MMRESULT LineInfo(MIXERLINE* line, DWORD flags) override
    {
        std::lock_guard lock(mutex_);
        int found = -1;
        switch (flags & 0x0F)
        {
        case MIXER_GETLINEINFOF_DESTINATION:
            found = line->dwDestination <= kWaveIn ? static_cast<int>(line->dwDestination) : -1;
            break;
        case MIXER_GETLINEINFOF_SOURCE:
            // The source number counts only within its destination and is not a line ID.
            found = SourceIndex(line->dwDestination, line->dwSource);
            break;
        case MIXER_GETLINEINFOF_LINEID:
            found = line->dwLineID < lines_.size() ? static_cast<int>(line->dwLineID) : -1;
            break;
        // The first match wins, and the destinations stand first in the table.
        case MIXER_GETLINEINFOF_COMPONENTTYPE:
            for (std::size_t i = 0; i < lines_.size() && found < 0; ++i)
                if (lines_[i].component == line->dwComponentType)
                    found = static_cast<int>(i);
            break;
        default:
            return MMSYSERR_INVALFLAG;
        }
        if (found < 0)
            return MIXERR_INVALLINE;
        const CardLine& l = lines_[static_cast<std::size_t>(found)];
        line->dwLineID = static_cast<DWORD>(found);
        line->dwDestination = l.destination;
        line->fdwLine = MIXERLINE_LINEF_ACTIVE | (l.source ? MIXERLINE_LINEF_SOURCE : 0);
        line->dwComponentType = l.component;
        line->cChannels = 2;
        line->cConnections = l.source ? 0 : static_cast<DWORD>(Sources(l.destination));
        // 0 without an element, 1 with a volume alone, 2 when there is a switch as well.
        line->cControls = (l.elem ? 1 : 0) + (l.elem && l.hasSwitch ? 1 : 0);
        std::snprintf(line->szShortName, sizeof line->szShortName, "%s", l.name.c_str());
        std::snprintf(line->szName, sizeof line->szName, "%s", l.name.c_str());
        return MMSYSERR_NOERROR;
    }

    // The caller provides the array at pamxctrl. For ALL, cControls is its capacity on entry and
    // the number filled on return; the two single queries write one entry.
    MMRESULT LineControls(MIXERLINECONTROLS* controls, DWORD flags) override
    {
        std::lock_guard lock(mutex_);
        switch (flags & 0x0F)
        {
        case MIXER_GETLINECONTROLSF_ALL: {
            if (controls->dwLineID >= lines_.size())
                return MIXERR_INVALLINE;
            const CardLine& l = lines_[controls->dwLineID];
            DWORD n = 0;
            if (l.elem && n < controls->cControls)
                Fill(controls->dwLineID * 2 + 1, &controls->pamxctrl[n++]);
            // Volume comes before mute, so a capacity of 1 yields the volume only.
            if (l.elem && l.hasSwitch && n < controls->cControls)
                Fill(controls->dwLineID * 2 + 2, &controls->pamxctrl[n++]);
            controls->cControls = n;
            return MMSYSERR_NOERROR;
        }
        case MIXER_GETLINECONTROLSF_ONEBYID:
            if (!Valid(controls->dwControl))
                return MIXERR_INVALCONTROL;
            // The caller knows only the control here, so its line is worked out and returned as
            // well.
            controls->dwLineID = (controls->dwControl - 1) / 2;
            Fill(controls->dwControl, controls->pamxctrl);
            return MMSYSERR_NOERROR;
        case MIXER_GETLINECONTROLSF_ONEBYTYPE: {
            const DWORD id = controls->dwLineID * 2 + (controls->dwControl == MIXERCONTROL_CONTROLTYPE_MUTE ? 2 : 1);
            if (!Valid(id))
                return MIXERR_INVALCONTROL;
            Fill(id, controls->pamxctrl);
            return MMSYSERR_NOERROR;
        }
        default:
            return MMSYSERR_INVALFLAG;
        }
    }

    MMRESULT Get(DWORD control, DWORD* value) override
    {
        std::lock_guard lock(mutex_);
        if (!Valid(control))
            return MIXERR_INVALCONTROL;
        DWORD volume = 0, mute = 0;
        Read((control - 1) / 2, &volume, &mute);
        *value = control % 2 == 1 ? volume : mute;
        return MMSYSERR_NOERROR;
    }

    // Leaves lastVolume and lastMute alone, so Watch's next comparison finds a change made here
    // like one made by another program.
    MMRESULT Set(DWORD control, DWORD value) override
    {
        std::lock_guard lock(mutex_);
        if (!Valid(control))
            return MIXERR_INVALCONTROL;
        CardLine& l = lines_[(control - 1) / 2];
        if (control % 2 == 1)
        {
            if (value > 65535)
                return MIXERR_INVALVALUE;
            long low = 0, high = 0;
            if (l.capture)
                Mix()->snd_mixer_selem_get_capture_volume_range(l.elem, &low, &high);
            else
                Mix()->snd_mixer_selem_get_playback_volume_range(l.elem, &low, &high);
            // Scales 0 to 65535 onto the element's steps, rounding to the nearest. With a range of
            // 0 to 31, 32768 gives (31 * 32768 + 32767) / 65535 = 16. Read then reports 33824 for
            // step 16, and setting 33824 gives 16 again. The product is taken as long long so that
            // a wide range does not overflow.
            const long v = low + static_cast<long>((static_cast<long long>(high - low) * value + 32767) / 65535);
            const int r = l.capture ? Mix()->snd_mixer_selem_set_capture_volume_all(l.elem, v)
                                    : Mix()->snd_mixer_selem_set_playback_volume_all(l.elem, v);
            return r < 0 ? MMSYSERR_ERROR : MMSYSERR_NOERROR;
        }
        if (value > 1)
            return MIXERR_INVALVALUE;
        // The switch is on when the line sounds: mute is its opposite.
        const int on = value ? 0 : 1;
        const int r = l.capture ? Mix()->snd_mixer_selem_set_capture_switch_all(l.elem, on)
                                : Mix()->snd_mixer_selem_set_playback_switch_all(l.elem, on);
        return r < 0 ? MMSYSERR_ERROR : MMSYSERR_NOERROR;
    }

  private:
    // Must hold before a control is split into line and kind, because the callers then use the
    // element without checking it. Controls 3 and 4 never pass: the recording line gets no
    // element.
    bool Valid(DWORD control) const
    {
        // The ID is unsigned, so 0 - 1 would wrap round.
        if (control == 0)
            return false;
        const std::size_t index = (control - 1) / 2;
        return index < lines_.size() && lines_[index].elem && (control % 2 == 1 || lines_[index].hasSwitch);
    }

    std::size_t Sources(DWORD destination) const
    {
        std::size_t n = 0;
        for (const CardLine& l : lines_)
            n += l.source && l.destination == destination;
        return n;
    }

    int SourceIndex(DWORD destination, DWORD source) const
    {
        DWORD n = 0;
        // The counter advances only on a line that passed both earlier tests, which is why it
        // stands last.
        for (std::size_t i = 0; i < lines_.size(); ++i)
            if (lines_[i].source && lines_[i].destination == destination && n++ == source)
                return static_cast<int>(i);
        return -1;
    }

    // Clears the whole entry first, so nothing the caller left in its array survives. The kind
    // comes from the ID's parity; a mute ranges from 0 to 1.
    void Fill(DWORD id, MIXERCONTROL* control) const
    {
        *control = MIXERCONTROL{};
        const bool volume = id % 2 == 1;
        control->dwControlID = id;
        control->dwControlType = volume ? MIXERCONTROL_CONTROLTYPE_VOLUME : MIXERCONTROL_CONTROLTYPE_MUTE;
        std::snprintf(control->szShortName, sizeof control->szShortName, "%s", volume ? "Volume" : "Mute");
        std::snprintf(control->szName, sizeof control->szName, "%s", volume ? "Volume" : "Mute");
        control->dwMaximum = volume ? 65535 : 1;
    }

    // The line's volume (0 to 65535 over the element's range) and mute.
    void Read(std::size_t index, DWORD* volume, DWORD* mute) const
    {
        // Callers hold mutex_; the constructor needs no lock, as its thread has not started.
        const CardLine& l = lines_[index];
        *volume = 0;
        *mute = 0;
        if (!l.elem)
            return;
        // An element whose range is empty reads as 0, which avoids a division by zero. With a
        // range of 0 to 64, step 32 gives 32 * 65535 / 64 = 32767, rounded down.
        long low = 0, high = 0, v = 0;
        // Stays on where there is no switch to ask, so such a line reads as not muted.
        int on = 1;
        if (l.capture)
        {
            Mix()->snd_mixer_selem_get_capture_volume_range(l.elem, &low, &high);
            // The front left channel speaks for the line, as Set writes the same value to all
            // channels.
            Mix()->snd_mixer_selem_get_capture_volume(l.elem, SND_MIXER_SCHN_FRONT_LEFT, &v);
            if (l.hasSwitch)
                Mix()->snd_mixer_selem_get_capture_switch(l.elem, SND_MIXER_SCHN_FRONT_LEFT, &on);
        }
        else
        {
            Mix()->snd_mixer_selem_get_playback_volume_range(l.elem, &low, &high);
            Mix()->snd_mixer_selem_get_playback_volume(l.elem, SND_MIXER_SCHN_FRONT_LEFT, &v);
            if (l.hasSwitch)
                Mix()->snd_mixer_selem_get_playback_switch(l.elem, SND_MIXER_SCHN_FRONT_LEFT, &on);
        }
        *volume = high > low ? static_cast<DWORD>((static_cast<long long>(v - low) * 65535) / (high - low)) : 0;
        *mute = on ? 0 : 1;
    }

    // Waits for the card's events and reports each control that changed.
    void Watch()
    {
        while (running_.load())
        {
            // Built anew on each pass from the count ALSA gives at that moment.
            std::vector<pollfd> fds;
            {
                std::lock_guard lock(mutex_);
                const int count = Mix()->snd_mixer_poll_descriptors_count(handle_);
                // One entry more than ALSA needs, for the pipe in the last place; a negative count
                // is taken as none.
                fds.resize(static_cast<std::size_t>(count > 0 ? count : 0) + 1);
                if (count > 0)
                    Mix()->snd_mixer_poll_descriptors(handle_, fds.data(), static_cast<unsigned>(count));
            }
            fds.back() = pollfd{wake_[0], POLLIN, 0};
            // Waits without the lock, so callers are not held up while the card is quiet. After an
            // interrupted wait or a byte in the pipe the loop goes back to test running_.
            if (poll(fds.data(), fds.size(), -1) < 0 || !running_.load() || (fds.back().revents & POLLIN))
                continue;
            std::vector<DWORD> changed;
            {
                std::lock_guard lock(mutex_);
                // Brings the elements up to date with the pending events; only then do the reads
                // below show the new values.
                Mix()->snd_mixer_handle_events(handle_);
                for (std::size_t i = 0; i < lines_.size(); ++i)
                {
                    DWORD volume = 0, mute = 0;
                    Read(i, &volume, &mute);
                    if (volume != lines_[i].lastVolume)
                        changed.push_back(static_cast<DWORD>(i * 2 + 1));
                    if (mute != lines_[i].lastMute)
                        changed.push_back(static_cast<DWORD>(i * 2 + 2));
                    // Stored under the same lock as the comparison, so one change is reported
                    // once.
                    lines_[i].lastVolume = volume;
                    lines_[i].lastMute = mute;
                }
            }
            // Called after the lock is released, because the callback may call Get or Set on this
            // mixer and mutex_ is not recursive.
            for (DWORD control : changed)
                changed_(this, control);
        }
    }

    // Guards the handle, its elements and the last values in lines_.
    std::mutex mutex_;
    snd_mixer_t* handle_;
    std::string name_;
    Changed changed_;
    std::vector<CardLine> lines_;
    // Read end, then write end; both stay -1 if the pipe could not be made.
    int wake_[2] = {-1, -1};
    std::atomic<bool> running_{false};
    std::thread thread_;
};

} // namespace

// A card that fails at any step is skipped and the others are still returned. Each mixer gets its
// own copy of the callback and its own thread, so with several cards the callback may run on
// several threads at once.
std::vector<std::unique_ptr<CardMixer>> FindCardMixers(CardMixer::Changed changed)
{
    std::vector<std::unique_ptr<CardMixer>> found;
    if (access("/dev/snd", F_OK) != 0 || !Mix())
        return found;
    // Starting from -1 asks for the first card, and ALSA sets -1 again after the last.
    for (int card = -1; Mix()->snd_card_next(&card) == 0 && card >= 0;)
    {
        char device[32];
        std::snprintf(device, sizeof device, "hw:%d", card);
        snd_mixer_t* handle = nullptr;
        if (Mix()->snd_mixer_open(&handle, 0) < 0)
            continue;
        // The order matters: the handle is attached to the card, then the simple-element class is
        // registered, and loading fills in the elements the constructor walks.
        if (Mix()->snd_mixer_attach(handle, device) < 0 || Mix()->snd_mixer_selem_register(handle, nullptr, nullptr) < 0 ||
            Mix()->snd_mixer_load(handle) < 0)
        {
            Mix()->snd_mixer_close(handle);
            continue;
        }
        char* name = nullptr;
        // Falls back to the device string, such as "hw:0", when the card gives no name.
        std::string cardName = Mix()->snd_card_get_name(card, &name) == 0 && name ? name : device;
        // ALSA allocates the name for the caller to free; freeing null does nothing.
        std::free(name);
        found.push_back(std::make_unique<AlsaCardMixer>(handle, cardName, changed));
    }
    return found;
}

} // namespace win::mm
