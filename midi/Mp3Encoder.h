#pragma once
// The MP3 encoder: the encoder library loaded by name at run time, one
// encoding stream at a time written straight to one output file. Used by the
// capture dialog on the user-interface thread only.
#include <cstdint>

// The encoder library's name on this system.
inline constexpr const char* kMp3EncoderLibrary = "libmp3lame.so.0";

// Loads the encoder (unloading one loaded earlier): 1 when it is usable,
// else 0 with the message saying why. Tests pass a library of their own.
int LoadMp3Encoder(const char* libraryName = kMp3EncoderLibrary);
// Closes an open stream and unloads the library.
void FreeMp3Encoder();

// Creates the file (replacing one) and opens a stream at the sample rate:
// 1, or 0 with the message set. Constant 128 kbit/s: MPEG-1 at 32 kHz and
// above, MPEG-2 from 16 kHz; MPEG-2.5 below that, at 64 kbit/s, its highest.
int OpenMp3Stream(const char* fileName, int sampleRate, bool mono);
// Encodes interleaved 16-bit samples (count of values, both channels
// together): the number of MP3 bytes written for them, 0 when the encoder kept
// them back, or kMp3EncodeFailed with the message set. A failure ends the
// stream; every later call fails too until a new stream is opened.
inline constexpr std::int64_t kMp3EncodeFailed = -1;
std::int64_t EncodeMp3Chunk(const std::int16_t* samples, std::int64_t sampleCount);
// Flushes the encoder, writes the last frames and the Info tag and closes the
// file: 1, or 0 when a write failed or the stream had failed (message set).
int CloseMp3Stream();

// The last error, or the version text after a successful load.
const char* Mp3EncoderMessage();
