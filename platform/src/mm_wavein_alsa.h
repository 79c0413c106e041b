#pragma once
// ALSA PCM capture devices for wave input: found per sound card, read by a
// thread of their own while started.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace win::mm
{

struct AlsaCaptureDevice
{
    std::string name; // the card's name
    std::string pcm;  // the PCM to open ("plughw:N,0")
};

// The capture devices of the sound cards; none without /dev/snd.
std::vector<AlsaCaptureDevice> FindAlsaCaptureDevices();

class AlsaCapture
{
  public:
    using Sink = std::function<void(const std::uint8_t* bytes, std::size_t size)>;

    virtual ~AlsaCapture() = default;
    // Reads on a thread of its own, handing each read's bytes to the sink.
    virtual bool Start(Sink sink) = 0;
    // Returns once the thread no longer calls the sink.
    virtual void Stop() = 0;
};

// The device opened for the PCM format (8-bit unsigned or 16-bit signed),
// or null with the reason.
std::unique_ptr<AlsaCapture> OpenAlsaCapture(const std::string& pcm, int sampleRate, int channels, int bits,
                                             std::string* error);

} // namespace win::mm
