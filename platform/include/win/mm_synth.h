#pragma once
// The in-process software synthesizer behind the "Software Synthesizer"
// output device: rendering into memory (tests, capture of playback) and,
// on request only, real audio output.
#include <cstdint>

namespace win::synth
{

// True when a SoundFont was found and the synthesizer loaded it.
bool IsAvailable();
int SampleRate();

// Renders the next frames of interleaved stereo audio (left, right) into
// the buffer. Returns the frames rendered, 0 when the synthesizer is absent
// or the audio output is consuming its sound (the loopback tap then gets
// the blocks the output plays).
int RenderFloat(float* stereo, int frames);
int RenderInt16(std::int16_t* stereo, int frames);
// Renders and drops the rest of the block the synthesizer has under way:
// messages sent after it sound from the next frame rendered, so that a
// recording started here does not depend on what was rendered before.
void FinishBlock();
// A float sample (full scale -1..1) as a 16-bit one: rounded, and held at
// the limits beyond full scale (never wrapped); NaN gives 0.
std::int16_t SaturateToInt16(float sample);

// Starts or stops playing through the system's audio output (off by default,
// also started when the device opens with VELMORA_AUDIO=1; tests never start
// it). Returns false when no audio output could be opened.
bool EnableAudioOutput(bool enable);
// Whether the synthesizer plays through the audio output now.
bool AudioOutputActive();

} // namespace win::synth
