/*
 * Finds the ALSA capture devices and streams sound from one of them on a worker thread.
 * FindAlsaCaptureDevices probes device 0 of each card by opening it for a moment. OpenAlsaCapture
 * sets the format and gives the open PCM to an AlsaCaptureStream, which closes it in its
 * destructor. Start launches Run, which waits, reads and calls the sink until Stop clears the
 * shared flag and joins the thread.
 */
#include "mm_wavein_alsa.h"
#include "lazy_library.h"

#include <alsa/asoundlib.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace win::mm
{
namespace
{

// The list is expanded for the struct's members and again for the loader, so a function called
// through Capture() has to be named here.
#define VELMORA_CAPTURE_FUNCTIONS(X) \
    X(snd_card_get_name) \
    X(snd_card_next) \
    X(snd_pcm_close) \
    X(snd_pcm_drop) \
    X(snd_pcm_open) \
    X(snd_pcm_readi) \
    X(snd_pcm_recover) \
    X(snd_pcm_set_params) \
    X(snd_pcm_start) \
    X(snd_pcm_wait) \
    X(snd_strerror)

struct CaptureApi
{
    VELMORA_CAPTURE_FUNCTIONS(VELMORA_LAZY_MEMBER)
};

// The ALSA library's capture functions, loaded when devices are looked for.
VELMORA_LAZY_API(CaptureApi, Capture, "libasound.so.2", VELMORA_CAPTURE_FUNCTIONS)

constexpr unsigned kWaveInLatencyMicroseconds = 100000;
constexpr long kReadFrames = 1024;
constexpr int kWaitMs = 50;

class AlsaCaptureStream final : public AlsaCapture
{
  public:
    AlsaCaptureStream(snd_pcm_t* pcm, int frameBytes) : pcm_(pcm), frameBytes_(frameBytes) {}
    ~AlsaCaptureStream() override
    {
        // Run uses pcm_, so the thread has to be joined before the handle is closed.
        Stop();
        Capture()->snd_pcm_close(pcm_);
    }

    bool Start(Sink sink) override
    {
        Stop();
        // Set before the thread exists; otherwise Run could find false and leave at once.
        running_.store(true, std::memory_order_release);
        Capture()->snd_pcm_start(pcm_);
        thread_ = std::thread([this, sink = std::move(sink)] { Run(sink); });
        return true;
    }

    void Stop() override
    {
        running_.store(false, std::memory_order_release);
        if (thread_.joinable())
            thread_.join();
        Capture()->snd_pcm_drop(pcm_);
    }

  private:
    void Run(const Sink& sink)
    {
        std::vector<std::uint8_t> buffer(static_cast<std::size_t>(kReadFrames * frameBytes_));
        while (running_.load(std::memory_order_acquire))
        {
            // Waits a little at a time, so that Stop is seen soon.
            if (Capture()->snd_pcm_wait(pcm_, kWaitMs) == 0)
                continue;
            const snd_pcm_sframes_t n = Capture()->snd_pcm_readi(pcm_, buffer.data(), kReadFrames);
            if (n == -EAGAIN)
                continue;
            if (n < 0)
            {
                // The 1 keeps ALSA from printing the error. An error that cannot be recovered ends
                // the thread, which stays joinable for Stop.
                if (Capture()->snd_pcm_recover(pcm_, static_cast<int>(n), 1) < 0)
                    return;
                // Recovering from an overrun leaves the stream prepared but not running.
                Capture()->snd_pcm_start(pcm_);
                continue;
            }
            // Reads count frames: 441 frames of 4 bytes give the sink 1764 bytes. The next read
            // overwrites them.
            sink(buffer.data(), static_cast<std::size_t>(n) * static_cast<std::size_t>(frameBytes_));
        }
    }

    snd_pcm_t* pcm_;
    int frameBytes_;
    std::atomic<bool> running_{false};
    std::thread thread_;
};

} // namespace

std::vector<AlsaCaptureDevice> FindAlsaCaptureDevices()
{
    std::vector<AlsaCaptureDevice> found;
    if (access("/dev/snd", F_OK) != 0 || !Capture())
        return found;
    // Starting from -1 asks for the first card; ALSA sets -1 again after the last.
    for (int card = -1; Capture()->snd_card_next(&card) == 0 && card >= 0;)
    {
        char pcmName[32];
        std::snprintf(pcmName, sizeof pcmName, "plughw:%d,0", card);
        snd_pcm_t* pcm = nullptr;
        // Nonblocking, so a device in use fails here and is skipped instead of holding up the
        // search.
        if (Capture()->snd_pcm_open(&pcm, pcmName, SND_PCM_STREAM_CAPTURE, SND_PCM_NONBLOCK) < 0)
            continue;
        Capture()->snd_pcm_close(pcm);
        char* name = nullptr;
        AlsaCaptureDevice device;
        device.pcm = pcmName;
        device.name = Capture()->snd_card_get_name(card, &name) == 0 && name ? name : pcmName;
        // ALSA allocates the name for the caller; device.name already holds a copy.
        std::free(name);
        found.push_back(device);
    }
    return found;
}

std::unique_ptr<AlsaCapture> OpenAlsaCapture(const std::string& pcmName, int sampleRate, int channels, int bits,
                                             std::string* error)
{
    if (!Capture())
    {
        *error = "The ALSA library (libasound.so.2) cannot be loaded.";
        return nullptr;
    }
    snd_pcm_t* pcm = nullptr;
    int result = Capture()->snd_pcm_open(&pcm, pcmName.c_str(), SND_PCM_STREAM_CAPTURE, SND_PCM_NONBLOCK);
    if (result >= 0)
        result = Capture()->snd_pcm_set_params(
            pcm, bits == 8 ? SND_PCM_FORMAT_U8 : SND_PCM_FORMAT_S16_LE,
            SND_PCM_ACCESS_RW_INTERLEAVED, static_cast<unsigned>(channels),
            static_cast<unsigned>(sampleRate), 1, kWaveInLatencyMicroseconds);
    if (result < 0)
    {
        *error = Capture()->snd_strerror(result);
        if (pcm)
            Capture()->snd_pcm_close(pcm);
        return nullptr;
    }
    // Bytes per frame: 2 channels of 16 bits give 2 * 16 / 8 = 4.
    return std::make_unique<AlsaCaptureStream>(pcm, channels * bits / 8);
}

} // namespace win::mm

#undef VELMORA_CAPTURE_FUNCTIONS
