#include "win/mm_synth.h"
#include "lazy_library.h"
#include "mm_clock.h"
#include "mm_device.h"
#include "mm_pcm_out.h"
#include "win/multimedia.h"

#include <fluidsynth.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <vector>

namespace win::mm
{
namespace
{

#define VELMORA_FLUID_FUNCTIONS(X) \
    X(delete_fluid_settings) \
    X(delete_fluid_synth) \
    X(fluid_set_log_function) \
    X(fluid_settings_setint) \
    X(fluid_settings_setnum) \
    X(fluid_synth_cc) \
    X(fluid_synth_get_internal_bufsize) \
    X(fluid_synth_channel_pressure) \
    X(fluid_synth_key_pressure) \
    X(fluid_synth_noteoff) \
    X(fluid_synth_noteon) \
    X(fluid_synth_pitch_bend) \
    X(fluid_synth_program_change) \
    X(fluid_synth_set_gain) \
    X(fluid_synth_sfload) \
    X(fluid_synth_sysex) \
    X(fluid_synth_system_reset) \
    X(fluid_synth_write_float) \
    X(fluid_synth_write_s16) \
    X(new_fluid_settings) \
    X(new_fluid_synth)

struct FluidApi
{
    VELMORA_FLUID_FUNCTIONS(VELMORA_LAZY_MEMBER)
};

// FluidSynth, loaded the first time the synthesizer is used.
VELMORA_LAZY_API(FluidApi, Fluid, "libfluidsynth.so.3", VELMORA_FLUID_FUNCTIONS)

constexpr int kSampleRate = 44100;
constexpr int kPolyphony = 256;
constexpr double kFullGain = 1.0;
// The live output renders on the layer's timer, a tenth of a second ahead
// of the clock, so the output never runs dry between two ticks.
constexpr UINT kLivePeriodMs = 5;
constexpr std::int64_t kLiveLeadFrames = kSampleRate / 10;
constexpr std::int64_t kLiveMaxBlock = kSampleRate / 5;

struct SettingsDeleter
{
    void operator()(fluid_settings_t* s) const { Fluid()->delete_fluid_settings(s); }
};
struct SynthDeleter
{
    void operator()(fluid_synth_t* s) const { Fluid()->delete_fluid_synth(s); }
};

// The General MIDI SoundFont: $VELMORA_SOUNDFONT, else the system's default,
// else the first one installed.
std::string FindSoundFont()
{
    namespace fs = std::filesystem;
    std::error_code ec;
    if (const char* env = std::getenv("VELMORA_SOUNDFONT"); env != nullptr && *env != '\0')
        return fs::is_regular_file(env, ec) ? std::string(env) : std::string();
    const fs::path dir = "/usr/share/sounds/sf2";
    for (const char* name : {"default-GM.sf2", "TimGM6mb.sf2", "FluidR3_GM.sf2"})
    {
        if (fs::is_regular_file(dir / name, ec))
            return (dir / name).string();
    }
    std::vector<std::string> found;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    {
        if (it->path().extension() == ".sf2" && fs::is_regular_file(it->path(), ec))
            found.push_back(it->path().string());
    }
    std::sort(found.begin(), found.end());
    return found.empty() ? std::string() : found.front();
}

// A RIFF file of form "sfbk", as every SoundFont 2 file begins.
bool IsSoundFontFile(const std::string& path)
{
    std::FILE* file = path.empty() ? nullptr : std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    unsigned char head[12] = {};
    const bool whole = std::fread(head, 1, sizeof head, file) == sizeof head;
    std::fclose(file);
    return whole && std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "sfbk", 4) == 0;
}

class SynthEngine
{
  public:
    static SynthEngine& Get()
    {
        // Never destroyed: the output may still be sounding at exit.
        static SynthEngine* engine = new SynthEngine;
        return *engine;
    }

    const std::string& SoundFont() const { return soundFont_; }

    // Loads the SoundFont on first use; false when that failed.
    bool Ready()
    {
        std::lock_guard lock(mutex_);
        return LoadLocked();
    }

    // The synthesizer, loaded now when it is not yet; null when that failed.
    fluid_synth_t* Loaded()
    {
        if (fluid_synth_t* synth = loaded_.load(std::memory_order_acquire))
            return synth;
        std::lock_guard lock(mutex_);
        return LoadLocked() ? synth_.get() : nullptr;
    }

    int Render(float* stereo, int frames)
    {
        std::lock_guard lock(mutex_);
        if (stereo == nullptr || frames <= 0 || !LoadLocked() || live_)
            return 0;
        if (Fluid()->fluid_synth_write_float(synth_.get(), frames, stereo, 0, 2, stereo, 1, 2) != FLUID_OK)
            return 0;
        framesOut_ += frames;
        return frames;
    }

    int Render(std::int16_t* stereo, int frames)
    {
        std::lock_guard lock(mutex_);
        if (stereo == nullptr || frames <= 0 || !LoadLocked() || live_)
            return 0;
        // Rendered as floats and converted here, so that a peak beyond full
        // scale is held at the limit instead of wrapping round.
        constexpr int kBlock = 1024;
        float block[kBlock * 2];
        for (int done = 0; done < frames;)
        {
            const int n = std::min(kBlock, frames - done);
            if (Fluid()->fluid_synth_write_float(synth_.get(), n, block, 0, 2, block, 1, 2) != FLUID_OK)
                return 0;
            for (int i = 0; i < n * 2; ++i)
                stereo[done * 2 + i] = synth::SaturateToInt16(block[i]);
            done += n;
            framesOut_ += n;
        }
        return frames;
    }

    // The synthesizer takes the messages sent to it at the start of its next
    // block of frames. What is left of the block under way is rendered and
    // dropped here, so that a message sent next sounds from the next frame
    // rendered, whatever was rendered before.
    void FinishBlock()
    {
        std::lock_guard lock(mutex_);
        if (!LoadLocked() || live_)
            return;
        const int block = Fluid()->fluid_synth_get_internal_bufsize(synth_.get());
        if (block <= 0)
            return;
        const int left = static_cast<int>((block - framesOut_ % block) % block);
        if (left == 0)
            return;
        std::vector<float> dropped(static_cast<std::size_t>(left) * 2);
        if (Fluid()->fluid_synth_write_float(synth_.get(), left, dropped.data(), 0, 2, dropped.data(), 1, 2) == FLUID_OK)
            framesOut_ += left;
    }

    // Plays the synthesizer through the layer's wave output: one render per
    // block, which goes to the output and to the loopback tap.
    bool EnableAudio(bool enable)
    {
        if (!enable)
        {
            UINT timer = 0;
            {
                std::lock_guard lock(mutex_);
                timer = liveTimer_;
                liveTimer_ = 0;
                liveActive_.store(false, std::memory_order_release);
            }
            if (timer != 0)
                timeKillEvent(timer);
            std::lock_guard lock(mutex_);
            live_.reset();
            return true;
        }
        std::lock_guard lock(mutex_);
        if (live_)
            return true;
        if (!LoadLocked())
            return false;
        std::string error;
        live_ = OpenPcmOutput(kSampleRate, 2, &error);
        if (!live_)
            return false;
        liveStart_ = NowNanos();
        liveFrames_ = 0;
        liveTimer_ = timeSetEvent(kLivePeriodMs, 1, &LiveTick, 0, TIME_PERIODIC);
        if (liveTimer_ == 0)
        {
            live_.reset();
            return false;
        }
        liveActive_.store(true, std::memory_order_release);
        return true;
    }

    bool LiveActive() const { return liveActive_.load(std::memory_order_acquire); }

    // Kept for a synthesizer that is loaded later. The gain is the device
    // volume's share times the mixer's play line.
    void SetGain(double gain)
    {
        std::lock_guard lock(mutex_);
        volumeGain_ = gain;
        ApplyGainLocked();
    }

    void SetMixerFactor(double factor)
    {
        std::lock_guard lock(mutex_);
        mixerFactor_ = factor;
        ApplyGainLocked();
    }

  private:
    SynthEngine() : soundFont_(FindSoundFont()) {}

    void ApplyGainLocked()
    {
        gain_ = volumeGain_ * mixerFactor_;
        if (synth_)
            Fluid()->fluid_synth_set_gain(synth_.get(), static_cast<float>(gain_));
    }

    bool LoadLocked()
    {
        if (synth_)
            return true;
        if (failed_ || soundFont_.empty())
            return false;
        failed_ = true;
        if (!Fluid())
            return false;
        Fluid()->fluid_set_log_function(FLUID_WARN, nullptr, nullptr);
        Fluid()->fluid_set_log_function(FLUID_INFO, nullptr, nullptr);
        Fluid()->fluid_set_log_function(FLUID_DBG, nullptr, nullptr);
        std::unique_ptr<fluid_settings_t, SettingsDeleter> settings(Fluid()->new_fluid_settings());
        if (!settings ||
            Fluid()->fluid_settings_setnum(settings.get(), "synth.sample-rate", kSampleRate) != FLUID_OK ||
            Fluid()->fluid_settings_setint(settings.get(), "synth.polyphony", kPolyphony) != FLUID_OK ||
            Fluid()->fluid_settings_setnum(settings.get(), "synth.gain", gain_) != FLUID_OK)
            return false;
        std::unique_ptr<fluid_synth_t, SynthDeleter> synth(Fluid()->new_fluid_synth(settings.get()));
        if (!synth || Fluid()->fluid_synth_sfload(synth.get(), soundFont_.c_str(), 1) == FLUID_FAILED)
            return false;
        settings_ = std::move(settings);
        synth_ = std::move(synth);
        loaded_.store(synth_.get(), std::memory_order_release);
        failed_ = false;
        return true;
    }

    std::mutex mutex_;
    std::string soundFont_;
    bool failed_ = false;
    double gain_ = kFullGain;
    double volumeGain_ = kFullGain;
    double mixerFactor_ = 1.0;
    std::atomic<fluid_synth_t*> loaded_{nullptr};
    std::unique_ptr<fluid_settings_t, SettingsDeleter> settings_;
    std::unique_ptr<fluid_synth_t, SynthDeleter> synth_;
    std::unique_ptr<PcmOutput> live_;
    UINT liveTimer_ = 0;
    std::int64_t liveStart_ = 0;
    std::int64_t liveFrames_ = 0;
    std::vector<float> liveFloats_;
    std::vector<std::int16_t> liveBlock_;
    std::atomic<bool> liveActive_{false};
    // Frames rendered since the synthesizer was made, on every path.
    std::int64_t framesOut_ = 0;

    static void LiveTick(UINT, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR)
    {
        SynthEngine& e = Get();
        std::vector<std::int16_t> block;
        long frames = 0;
        {
            std::lock_guard lock(e.mutex_);
            if (!e.live_ || !e.synth_)
                return;
            const std::int64_t due = (NowNanos() - e.liveStart_) * kSampleRate / 1000000000 + kLiveLeadFrames;
            frames = static_cast<long>(std::min(due - e.liveFrames_, kLiveMaxBlock));
            if (frames <= 0)
                return;
            e.liveFrames_ += frames;
            e.liveFloats_.resize(static_cast<std::size_t>(frames) * 2);
            float* f = e.liveFloats_.data();
            if (Fluid()->fluid_synth_write_float(e.synth_.get(), static_cast<int>(frames), f, 0, 2, f, 1, 2) != FLUID_OK)
                return;
            e.framesOut_ += frames;
            e.liveBlock_.resize(e.liveFloats_.size());
            for (std::size_t i = 0; i < e.liveFloats_.size(); ++i)
                e.liveBlock_[i] = synth::SaturateToInt16(e.liveFloats_[i]);
            // A full output drops the block rather than waiting here.
            e.live_->Write(e.liveBlock_.data(), frames);
            block = e.liveBlock_;
        }
        // Outside the engine's lock: the tap takes its own.
        FeedLoopback(block.data(), frames);
    }
};

class SynthDevice final : public MidiOutDevice
{
  public:
    SynthDevice()
    {
        FillCaps(caps, "FluidSynth", "Software Synthesizer");
        caps.wTechnology = MOD_SWSYNTH;
        caps.wVoices = kPolyphony;
        caps.wNotes = kPolyphony;
        caps.wChannelMask = 0xFFFF;
        caps.dwSupport = MIDICAPS_VOLUME | MIDICAPS_LRVOLUME;
    }

    // The SoundFont is loaded by the first message, not here: start-up
    // opens every device once only to see which one the mapper holds.
    MMRESULT Open() override
    {
        if (!IsSoundFontFile(SynthEngine::Get().SoundFont()))
            return MMSYSERR_NODRIVER;
        // Sound through the audio output only on request; without it the
        // synthesizer is heard only through rendering.
        if (const char* audio = std::getenv("VELMORA_AUDIO"); audio != nullptr && audio[0] == '1')
            SynthEngine::Get().EnableAudio(true);
        return MMSYSERR_NOERROR;
    }

    MMRESULT Send(const BYTE* bytes, std::size_t size, DWORD, bool isLong) override
    {
        if (size == 0)
            return MMSYSERR_INVALPARAM;
        fluid_synth_t* s = SynthEngine::Get().Loaded();
        if (s == nullptr)
            return MMSYSERR_NODRIVER;
        if (isLong)
        {
            // The synthesizer takes the data between F0 and F7.
            if (size >= 2 && bytes[0] == 0xF0)
            {
                const std::size_t end = bytes[size - 1] == 0xF7 ? size - 1 : size;
                Fluid()->fluid_synth_sysex(s, reinterpret_cast<const char*>(bytes + 1),
                                  static_cast<int>(end - 1), nullptr, nullptr, nullptr, 0);
            }
            return MMSYSERR_NOERROR;
        }
        const int channel = bytes[0] & 0x0F;
        const int d1 = size > 1 ? bytes[1] : 0;
        const int d2 = size > 2 ? bytes[2] : 0;
        // Results are not errors of the device: a note-off for a note that
        // no longer sounds fails harmlessly.
        switch (bytes[0] & 0xF0)
        {
        case 0x80:
            Fluid()->fluid_synth_noteoff(s, channel, d1);
            break;
        case 0x90:
            if (d2 == 0)
                Fluid()->fluid_synth_noteoff(s, channel, d1);
            else
                Fluid()->fluid_synth_noteon(s, channel, d1, d2);
            break;
        case 0xA0:
            Fluid()->fluid_synth_key_pressure(s, channel, d1, d2);
            break;
        case 0xB0:
            Fluid()->fluid_synth_cc(s, channel, d1, d2);
            break;
        case 0xC0:
            Fluid()->fluid_synth_program_change(s, channel, d1);
            break;
        case 0xD0:
            Fluid()->fluid_synth_channel_pressure(s, channel, d1);
            break;
        case 0xE0:
            Fluid()->fluid_synth_pitch_bend(s, channel, d1 | (d2 << 7));
            break;
        default:
            if (bytes[0] == 0xFF)
                Fluid()->fluid_synth_system_reset(s);
            break;
        }
        return MMSYSERR_NOERROR;
    }

    MMRESULT GetVolume(DWORD* volume) override
    {
        std::lock_guard lock(mutex_);
        *volume = volume_;
        return MMSYSERR_NOERROR;
    }

    MMRESULT SetVolume(DWORD volume) override
    {
        std::lock_guard lock(mutex_);
        volume_ = volume;
        const double level = ((volume & 0xFFFF) + (volume >> 16)) / (2.0 * 0xFFFF);
        SynthEngine::Get().SetGain(kFullGain * level);
        return MMSYSERR_NOERROR;
    }

  private:
    std::mutex mutex_;
    DWORD volume_ = 0xFFFFFFFF;
};

} // namespace

void SetSynthMixerGain(double factor)
{
    SynthEngine::Get().SetMixerFactor(factor);
}

std::string AddSynthesizer(std::vector<std::unique_ptr<MidiOutDevice>>& outs)
{
    const std::string& font = SynthEngine::Get().SoundFont();
    if (font.empty())
        return "Software synthesizer: absent (no General MIDI SoundFont under "
               "/usr/share/sounds/sf2)";
    outs.push_back(std::make_unique<SynthDevice>());
    return "Software synthesizer: " + font;
}

} // namespace win::mm

namespace win::synth
{

bool IsAvailable()
{
    return mm::SynthEngine::Get().Ready();
}
int SampleRate()
{
    return mm::kSampleRate;
}
int RenderFloat(float* stereo, int frames)
{
    return mm::SynthEngine::Get().Render(stereo, frames);
}
std::int16_t SaturateToInt16(float sample)
{
    const float scaled = sample * 32768.0f;
    if (!(scaled > -32768.0f))
        return scaled != scaled ? 0 : -32768;
    if (scaled >= 32767.0f)
        return 32767;
    return static_cast<std::int16_t>(std::lround(scaled));
}
int RenderInt16(std::int16_t* stereo, int frames)
{
    return mm::SynthEngine::Get().Render(stereo, frames);
}
void FinishBlock()
{
    mm::SynthEngine::Get().FinishBlock();
}
bool EnableAudioOutput(bool enable)
{
    return mm::SynthEngine::Get().EnableAudio(enable);
}
bool AudioOutputActive()
{
    return mm::SynthEngine::Get().LiveActive();
}

} // namespace win::synth
