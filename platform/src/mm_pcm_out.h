#pragma once
// The layer's wave output: an ALSA PCM playback stream of interleaved
// 16-bit samples, written without blocking.
#include <cstdint>
#include <memory>
#include <string>

namespace win::mm
{

class PcmOutput
{
  public:
    virtual ~PcmOutput() = default;
    // Frames the stream took (0 when it is full); negative on an error it
    // could not recover from.
    virtual long Write(const std::int16_t* samples, long frames) = 0;
    // Forgets what is queued and stops at once.
    virtual void Drop() = 0;
};

// The system's default PCM output, or null with the reason; never on the
// fake clock, whose time no sound card follows.
std::unique_ptr<PcmOutput> OpenPcmOutput(int sampleRate, int channels, std::string* error);

// Frames the loopback tap receives from the synthesizer's live output (a
// block that is also being played); ignored when no capture runs.
void FeedLoopback(const std::int16_t* stereo, long frames);

} // namespace win::mm
