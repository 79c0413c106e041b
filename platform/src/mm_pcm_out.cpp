#include "mm_pcm_out.h"
#include "lazy_library.h"
#include "mm_clock.h"

#include <alsa/asoundlib.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <vector>
#include <cstring>

namespace win::mm
{
namespace
{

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

std::atomic<double> gOutputLevel{1.0};

// A fifth of a second of sound queued at most.
constexpr unsigned kLatencyMicroseconds = 200000;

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
        const double level = gOutputLevel.load(std::memory_order_relaxed);
        if (level != 1.0)
        {
            scaled_.assign(samples, samples + frames * channels_);
            ScaleSamples(scaled_.data(), scaled_.size(), level);
            samples = scaled_.data();
        }
        long done = 0;
        while (done < frames)
        {
            const snd_pcm_sframes_t n =
                Pcm()->snd_pcm_writei(pcm_, samples + done * channels_, static_cast<snd_pcm_uframes_t>(frames - done));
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

} // namespace

void SetOutputLevel(double level)
{
    gOutputLevel.store(level, std::memory_order_relaxed);
}

void ScaleSamples(std::int16_t* samples, std::size_t count, double factor)
{
    for (std::size_t i = 0; i < count; ++i)
    {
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
    // PENDING: where ALSA has no output device, SDL2's audio output is
    // opened instead (loaded at run time like the ALSA library).
    if (!Pcm())
    {
        *error = "The ALSA library (libasound.so.2) cannot be loaded.";
        return nullptr;
    }
    snd_pcm_t* pcm = nullptr;
    int result = Pcm()->snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
    if (result >= 0)
        result = Pcm()->snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED,
                                           static_cast<unsigned>(channels), static_cast<unsigned>(sampleRate), 1,
                                           kLatencyMicroseconds);
    if (result < 0)
    {
        *error = std::string("There is no wave output device: ") + Pcm()->snd_strerror(result);
        if (pcm)
            Pcm()->snd_pcm_close(pcm);
        return nullptr;
    }
    return std::make_unique<AlsaPcmOutput>(pcm, channels);
}

} // namespace win::mm
