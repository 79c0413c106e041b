#pragma once
// Standard MIDI Files: the chunk and event layer. One file is read at a time
// (the reader keeps shared state); written files keep no shared state.
#include <cstdint>
#include <cstdio>

struct MidiFile
{
    std::uint32_t headerLength; // length field of the header chunk
    char chunkId[4];            // "MThd"
    std::uint16_t format;
    std::uint16_t trackCount;
    std::uint16_t division;
    std::FILE* file; // null once the reader has reached the end of the file
};

struct MidiTrack
{
    std::uint32_t length;         // reading: chunk length; writing: bytes written so far
    std::uint32_t lengthPosition; // writing: offset of the chunk's length field
    MidiFile* file;
    std::uint8_t runningStatus;
    std::uint8_t runningCount;
    std::uint8_t endFlag;
    std::uint8_t writing;
    std::uint8_t firstEvent;
    // Reading: an event broke the format (a variable-length quantity over
    // four bytes, data under a status that takes none) or ran past the end
    // of its chunk or of the file.
    std::uint8_t corrupt;
    // Writing: a meta or system-exclusive event came last, so the next
    // channel event carries its status byte.
    std::uint8_t statusCancelled;
};

// Kinds ReadMidiEvent reports.
constexpr std::uint8_t kMidiChannelEvent = 0x80;
constexpr std::uint8_t kMidiMetaEvent = 0xFF;
constexpr std::uint8_t kMidiSysexEvent = 0xF0;
constexpr std::uint8_t kMidiMetaEndOfTrack = 0x2F;

constexpr int kMidiReadBufferSize = 8192;

MidiFile* OpenMidiFileForRead(const char* path);
MidiTrack* ReadMidiTrackHeader(MidiFile* file);
// The data buffer holds max + 1 bytes (meta data is followed by a zero byte).
// Returns the track's end flag: 0 while more events follow.
int ReadMidiEvent(MidiTrack* track, std::uint8_t* kind, std::uint32_t* delta,
                  std::uint8_t* type, std::uint8_t* data, std::uint32_t* length,
                  std::uint32_t max);
void CloseMidiFile(MidiFile* file);

MidiFile* CreateMidiFile(const char* path, int format, int trackCount, int division);
MidiTrack* BeginMidiTrack(MidiFile* file);
// Bytes written, or -1 after a write error. Bytes that begin with 0xF0 (or
// 0xF7) are a system-exclusive message, written with its length.
int WriteMidiEvent(MidiTrack* track, std::uint32_t delta, const std::uint8_t* bytes,
                   std::uint32_t count);
int WriteMidiMetaEvent(MidiTrack* track, std::uint8_t type, std::uint32_t delta,
                       const std::uint8_t* data, std::uint32_t length);
void EndMidiTrack(MidiTrack* track);
// Rewrites the header's track count of a file being written (when fewer
// tracks were written than it announced); false after a write error.
bool SetMidiTrackCount(MidiFile* file, int trackCount);

std::uint32_t ReadBigEndian32(const std::uint8_t* bytes);
std::uint8_t* WriteBigEndian32(std::uint8_t* bytes, std::uint32_t value);
// Appends value as a variable-length quantity; returns the position behind it.
std::uint8_t* WriteVariableLength(std::uint8_t* out, std::uint32_t value);

// Data bytes of a channel message by its status byte.
int MidiDataCount(std::uint8_t status);
