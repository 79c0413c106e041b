#pragma once
// Little-endian fields of file records, moved one by one through a
// ScoreStream; every helper returns false when the stream falls short.
#include "model/ScoreStream.h"

#include <cstdint>

// The version of the score file being read; records laid out differently
// by older versions consult it.
extern std::uint16_t gReadingFileVersion;
// The version this program writes.
constexpr std::uint16_t kCurrentFileVersion = 41;
// The version of the last score file loaded, kept after the load: the
// layout re-lays the tuplets of files older than version 35.
extern std::uint8_t gScoreFileVersion;
// 1 for the one-byte lead-in or the oldest form, 2 for the two-byte one.
extern std::uint8_t gScoreFileLeadIn;
// 0 normally; 1 while a version-15 file is read in its earlier record
// layouts (Ctrl held at opening, or a record of a one-byte lead-in file
// that failed; a staff label of 25 bytes at version 15 sets it too).
extern std::uint8_t gVersion15Variant;

inline bool WriteU8(ScoreStream* out, std::uint8_t value)
{
    return out && out->WriteBytes(&value, 1) == 1;
}

inline bool WriteU16(ScoreStream* out, std::uint16_t value)
{
    const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(value),
                                   static_cast<std::uint8_t>(value >> 8)};
    return out && out->WriteBytes(bytes, 2) == 2;
}

inline bool ReadU8(ScoreStream* in, std::uint8_t* value)
{
    return in && in->ReadBytes(value, 1) == 1;
}

inline bool ReadU16(ScoreStream* in, std::uint16_t* value)
{
    std::uint8_t bytes[2];
    if (!in || in->ReadBytes(bytes, 2) != 2)
        return false;
    *value = static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
    return true;
}

class ScoreObject;
// The owner of the attached list being read (a note or rest), or null:
// records stored relative to their note read its tick.
extern ScoreObject* gReadingAttachedOwner;

class ScoreDocument;
// The document whose records are being written; records that refer to the
// document's fonts resolve them through it.
extern ScoreDocument* gRecordDocument;
