/*
 * Plays interleaved 16-bit samples through ALSA or, where that cannot be opened, through SDL.
 * OpenPcmOutput picks one of the two PcmOutput classes, and the caller then only writes and drops.
 * Both keep at most about a fifth of a second queued and take fewer frames than offered when that
 * is full, so the caller must look at the count returned. A level shared by all outputs is applied
 * to samples as they are written.
 */
#include "mm_pcm_out.h"
#include "lazy_library.h"
#include "mm_clock.h"

#include <SDL2/SDL.h>
#include <alsa/asoundlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <vector>
#include <cstring>

namespace win::mm
{
namespace
{

// A function called through Pcm() must be listed here, since the list makes the members of PcmApi.
#define VELMORA_PCM_FUNCTIONS(X) \
    X(snd_pcm_close) \
    X(snd_pcm_drop) \
    X(snd_pcm_open) \
    X(snd_pcm_recover) \
    X(snd_pcm_set_params) \
    X(snd_pcm_writei) \
    X(snd_strerror)

struct PcmApi
{
    VELMORA_PCM_FUNCTIONS(VELMORA_LAZY_MEMBER)
};

// The ALSA library's PCM functions, loaded the first time sound is played.
VELMORA_LAZY_API(PcmApi, Pcm, "libasound.so.2", VELMORA_PCM_FUNCTIONS)

#define VELMORA_SDL_AUDIO_FUNCTIONS(X) \
    X(SDL_ClearQueuedAudio) \
    X(SDL_CloseAudioDevice) \
    X(SDL_GetError) \
    X(SDL_GetQueuedAudioSize) \
    X(SDL_InitSubSystem) \
    X(SDL_OpenAudioDevice) \
    X(SDL_PauseAudioDevice) \
    X(SDL_QueueAudio)

struct SdlAudioApi
{
    VELMORA_SDL_AUDIO_FUNCTIONS(VELMORA_LAZY_MEMBER)
};

// SDL's audio output, the fallback where ALSA has no device.
VELMORA_LAZY_API(SdlAudioApi, SdlAudio, "libSDL2-2.0.so.0", VELMORA_SDL_AUDIO_FUNCTIONS)

std::atomic<double> gOutputLevel{1.0};

// Scaled to the output level when it is not full.
const std::int16_t* Leveled(const std::int16_t* samples, long frames, int channels,
                            std::vector<std::int16_t>* scaled)
{
    // Read once, so one block has one level throughout even if another thread changes it
    // meanwhile.
    const double level = gOutputLevel.load(std::memory_order_relaxed);
    // At full level the caller's samples are used as they are, without a copy.
    if (level == 1.0)
        return samples;
    // The caller's samples are const, so a copy is scaled. The pointer returned is good until the
    // vector is next changed; each output keeps its own vector to reuse the memory.
    scaled->assign(samples, samples + frames * channels);
    ScaleSamples(scaled->data(), scaled->size(), level);
    return scaled->data();
}

// A fifth of a second of sound queued at most.
constexpr unsigned kLatencyMicroseconds = 200000;

// Owns the stream, which must be open in non-blocking mode: Write relies on -EAGAIN to learn that
// it is full.
class AlsaPcmOutput final : public PcmOutput
{
  public:
    AlsaPcmOutput(snd_pcm_t* pcm, int channels) : pcm_(pcm), channels_(channels) {}
    ~AlsaPcmOutput() override
    {
        Pcm()->snd_pcm_drop(pcm_);
        Pcm()->snd_pcm_close(pcm_);
    }

    long Write(const std::int16_t* samples, long frames) override
    {
        samples = Leveled(samples, frames, channels_, &scaled_);
        long done = 0;
        while (done < frames)
        {
            // ALSA may take only part, so the rest is offered again. The offset is in samples:
            // after 100 stereo frames it is 200.
            const snd_pcm_sframes_t n =
                Pcm()->snd_pcm_writei(pcm_, samples + done * channels_, static_cast<snd_pcm_uframes_t>(frames - done));
            // The buffer is full, and the frames taken so far are returned, possibly 0.
            if (n == -EAGAIN)
                break;
            if (n < 0)
            {
                // An underrun or a suspended device starts again.
                if (Pcm()->snd_pcm_recover(pcm_, static_cast<int>(n), 1) < 0)
                    return -1;
                continue;
            }
            done += n;
        }
        return done;
    }

    void Drop() override { Pcm()->snd_pcm_drop(pcm_); }

  private:
    snd_pcm_t* pcm_;
    int channels_;
    std::vector<std::int16_t> scaled_;
};

class SdlPcmOutput final : public PcmOutput
{
  public:
    // The limit is the latency in bytes, at 2 bytes a sample. For 44100 Hz stereo it is 44100 * 2
    // * 2 * 200000 / 1000000 = 35280 bytes, or 8820 frames. The product before the division
    // exceeds 32 bits, hence the long long.
    SdlPcmOutput(SDL_AudioDeviceID device, int sampleRate, int channels)
        : device_(device), channels_(channels),
          limitBytes_(static_cast<std::uint32_t>(static_cast<long long>(sampleRate) * channels * 2 *
                                                 kLatencyMicroseconds / 1000000))
    {
    }
    ~SdlPcmOutput() override { SdlAudio()->SDL_CloseAudioDevice(device_); }

    long Write(const std::int16_t* samples, long frames) override
    {
        // As much as keeps the queue within the latency; the rest waits.
        const std::uint32_t queued = SdlAudio()->SDL_GetQueuedAudioSize(device_);
        const long frameBytes = channels_ * 2L;
        // Compared first, because the subtraction is unsigned and would wrap with a queue beyond
        // the limit. With 35280 allowed and 30000 queued, 5280 / 4 leaves room for 1320 stereo
        // frames.
        const long room = queued >= limitBytes_ ? 0 : (limitBytes_ - queued) / frameBytes;
        const long n = std::min(frames, room);
        if (n <= 0)
            return 0;
        // Only the frames that fit are scaled; the rest gets the level in force when it is offered
        // again.
        const std::int16_t* data = Leveled(samples, n, channels_, &scaled_);
        if (SdlAudio()->SDL_QueueAudio(device_, data, static_cast<std::uint32_t>(n * frameBytes)) != 0)
            return -1;
        return n;
    }

    void Drop() override { SdlAudio()->SDL_ClearQueuedAudio(device_); }

  private:
    SDL_AudioDeviceID device_;
    int channels_;
    std::uint32_t limitBytes_;
    std::vector<std::int16_t> scaled_;
};

} // namespace

// Returns null with the reason in *error if the library, the audio subsystem or the device fails.
std::unique_ptr<PcmOutput> OpenSdlPcmOutput(int sampleRate, int channels, std::string* error)
{
    const SdlAudioApi* sdl = SdlAudio();
    if (!sdl)
    {
        *error = "The SDL library (libSDL2-2.0.so.0) cannot be loaded.";
        return nullptr;
    }
    if (sdl->SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
    {
        *error = std::string("There is no wave output device: ") + sdl->SDL_GetError();
        return nullptr;
    }
    // The callback stays null, which makes SDL take its sound from SDL_QueueAudio.
    SDL_AudioSpec wanted{};
    wanted.freq = sampleRate;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = static_cast<Uint8>(channels);
    wanted.samples = 1024;
    SDL_AudioSpec got{};
    // The final 0 allows no departure from the wanted format; SDL converts where the hardware
    // differs, so the rate and channels asked for hold for the byte counts.
    const SDL_AudioDeviceID device = sdl->SDL_OpenAudioDevice(nullptr, 0, &wanted, &got, 0);
    if (device == 0)
    {
        *error = std::string("There is no wave output device: ") + sdl->SDL_GetError();
        return nullptr;
    }
    // SDL opens a device paused. Left so, the queue would fill up and Write would take nothing
    // more.
    sdl->SDL_PauseAudioDevice(device, 0);
    return std::make_unique<SdlPcmOutput>(device, sampleRate, channels);
}

// Holds from the next Write on; what is already queued keeps its old level.
void SetOutputLevel(double level)
{
    gOutputLevel.store(level, std::memory_order_relaxed);
}

void ScaleSamples(std::int16_t* samples, std::size_t count, double factor)
{
    for (std::size_t i = 0; i < count; ++i)
    {
        // Rounded and then held in range before narrowing: 30000 * 1.5 = 45000 becomes 32767,
        // where a plain cast would wrap to a negative sample.
        const long v = std::lround(samples[i] * factor);
        samples[i] = static_cast<std::int16_t>(v > 32767 ? 32767 : v < -32768 ? -32768 : v);
    }
}

std::unique_ptr<PcmOutput> OpenPcmOutput(int sampleRate, int channels, std::string* error)
{
    if (IsFakeClock())
    {
        *error = "There is no wave output on the test clock.";
        return nullptr;
    }
    // Where ALSA has no output device, SDL's audio output plays instead.
    if (!Pcm())
        return OpenSdlPcmOutput(sampleRate, channels, error);
    snd_pcm_t* pcm = nullptr;
    int result = Pcm()->snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
    // Skipped when opening failed, so one test below covers both steps.
    if (result >= 0)
        result = Pcm()->snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED,
                                           static_cast<unsigned>(channels), static_cast<unsigned>(sampleRate), 1,
                                           kLatencyMicroseconds);
    if (result < 0)
    {
        // Kept aside because the SDL attempt writes its own reason into *error. If both fail, the
        // caller gets ALSA's.
        const std::string alsaError = std::string("There is no wave output device: ") + Pcm()->snd_strerror(result);
        // Set when the stream opened but refused the parameters; it must be closed before SDL is
        // tried.
        if (pcm)
            Pcm()->snd_pcm_close(pcm);
        std::unique_ptr<PcmOutput> sdl = OpenSdlPcmOutput(sampleRate, channels, error);
        if (!sdl)
            *error = alsaError;
        return sdl;
    }
    return std::make_unique<AlsaPcmOutput>(pcm, channels);
}

} // namespace win::mm
