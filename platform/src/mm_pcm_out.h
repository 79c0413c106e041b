#pragma once
// The layer's wave output: a PCM playback stream of interleaved 16-bit
// samples, written without blocking.
#include <cstddef>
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

// The system's default PCM output (ALSA's, or SDL's where ALSA has no
// device), or null with the reason; never on the fake clock, whose time no
// sound card follows.
std::unique_ptr<PcmOutput> OpenPcmOutput(int sampleRate, int channels, std::string* error);
// SDL's audio output alone (SDL_AUDIODRIVER chooses its driver).
std::unique_ptr<PcmOutput> OpenSdlPcmOutput(int sampleRate, int channels, std::string* error);

// Frames the loopback tap receives from the synthesizer's live output (a
// block that is also being played); ignored when no capture runs.
void FeedLoopback(const std::int16_t* stereo, long frames);

// Levels the mixer sets: the wave output's (0 to 1, the speakers), the
// synthesizer's gain as a factor of its full gain (0 to 2) and the loopback
// tap's (0 to 2). Samples scaled beyond full scale are held at the limits.
void SetOutputLevel(double level);
void SetSynthMixerGain(double factor);
void SetLoopbackGain(double factor);
// Scales interleaved samples in place, saturating.
void ScaleSamples(std::int16_t* samples, std::size_t count, double factor);

} // namespace win::mm
