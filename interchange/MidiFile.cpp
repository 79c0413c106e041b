#include "interchange/MidiFile.h"

#include "interchange/InterchangeMessages.h"
#include "model/UserServices.h"
#include "win/errors.h"
#include "win/files.h"
#include "win/messages.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{

constexpr char kInvalidMidiData[] = "Invalid MIDI data";
constexpr char kOpenMidiCaption[] = "Open MIDI File";
constexpr char kMidiWriteError[] =
    "I/O error occurred while saving file.\nTry saving to another location.";
constexpr int kHeaderBytes = 14;
constexpr int kRiffPreambleBytes = 20;
// A variable-length quantity holds at most 28 bits.
constexpr int kMaxQuantityBytes = 4;

struct MidiReaderState
{
    MidiFile* file = nullptr;
    MidiTrack* track = nullptr;
    std::uint8_t* buffer = nullptr;
    int lastValid = -1;
    int next = 0;
    int fillCount = 0;
    bool exhausted = false;
    bool endOfData = false;
    // The last byte delivered came from an empty fill: it is not in the file.
    bool pastEnd = false;
    // Bytes of the current track chunk not yet read.
    std::uint32_t chunkLeft = 0;
};

MidiReaderState gReader;

int FillMidiReadBuffer()
{
    std::size_t count = 0;
    if (gReader.file && gReader.file->file) {
        count = std::fread(gReader.buffer, 1, kMidiReadBufferSize, gReader.file->file);
        if (count < static_cast<std::size_t>(kMidiReadBufferSize)) {
            gReader.exhausted = true;
            std::fclose(gReader.file->file);
            gReader.file->file = nullptr;
        }
    }
    gReader.fillCount = static_cast<int>(count);
    return gReader.fillCount;
}

std::uint8_t ReadMidiByte()
{
    if (gReader.next > gReader.lastValid) {
        gReader.lastValid = FillMidiReadBuffer() - 1;
        if (gReader.lastValid < 0) {
            gReader.endOfData = true;
            if (gReader.track)
                gReader.track->endFlag = 1;
            gReader.lastValid = 0;
            gReader.next = 1;
            gReader.pastEnd = true;
            return 0xFF;
        }
        gReader.next = 0;
    }
    if (gReader.next == gReader.lastValid && gReader.exhausted)
        gReader.endOfData = true;
    return gReader.buffer[gReader.next++];
}

// Drops count bytes of the file, a buffer at a time.
void SkipMidiBytes(std::uint32_t count)
{
    while (count > 0 && !gReader.endOfData) {
        const int inBuffer = gReader.lastValid - gReader.next + 1;
        if (inBuffer > 1) {
            const std::uint32_t n =
                std::min<std::uint32_t>(count, static_cast<std::uint32_t>(inBuffer - 1));
            gReader.next += static_cast<int>(n);
            count -= n;
        } else {
            ReadMidiByte();
            --count;
        }
    }
}

// One byte of the current track chunk; past the chunk or the file the event
// is cut short and the track ends as corrupt.
bool ReadTrackByte(MidiTrack* track, std::uint8_t* byte)
{
    if (gReader.chunkLeft == 0 || gReader.endOfData) {
        track->endFlag = 1;
        track->corrupt = 1;
        *byte = 0xFF;
        return false;
    }
    --gReader.chunkLeft;
    *byte = ReadMidiByte();
    if (gReader.pastEnd) {
        track->endFlag = 1;
        track->corrupt = 1;
        return false;
    }
    return true;
}

bool ReadQuantity(MidiTrack* track, std::uint32_t* value)
{
    std::uint32_t v = 0;
    for (int i = 0; i < kMaxQuantityBytes; ++i) {
        std::uint8_t b;
        if (!ReadTrackByte(track, &b))
            return false;
        v = (v << 7) | (b & 0x7F);
        if (!(b & 0x80)) {
            *value = v;
            return true;
        }
    }
    track->endFlag = 1;
    track->corrupt = 1;
    return false;
}

void ReadEventData(MidiTrack* track, std::uint32_t count, std::uint8_t* data,
                   std::uint32_t* length, std::uint32_t max)
{
    const std::uint32_t kept = count <= max ? count : max;
    std::uint32_t i = 0;
    for (; i < kept; ++i)
        if (!ReadTrackByte(track, &data[i]))
            break;
    *length = i;
    if (i < kept)
        return;
    const std::uint32_t rest = count - kept;
    if (rest > gReader.chunkLeft) {
        SkipMidiBytes(gReader.chunkLeft);
        gReader.chunkLeft = 0;
        track->endFlag = 1;
        track->corrupt = 1;
        return;
    }
    SkipMidiBytes(rest);
    gReader.chunkLeft -= rest;
    if (gReader.endOfData && gReader.chunkLeft > 0) {
        track->endFlag = 1;
        track->corrupt = 1;
    }
}

// A header byte read outside any track chunk.
bool ReadHeaderByte(MidiTrack* track, std::uint8_t* byte)
{
    if (gReader.endOfData) {
        track->endFlag = 1;
        return false;
    }
    *byte = ReadMidiByte();
    return !track->endFlag;
}

bool WriteAll(MidiFile* file, const void* bytes, std::size_t count)
{
    if (!file || !file->file)
        return false;
    const std::size_t written = std::fwrite(bytes, 1, count, file->file);
    if (written == count)
        return true;
    NoteFileError(errno ? errno : EIO);
    return false;
}

int WriteTrackBytes(MidiTrack* track, const std::vector<std::uint8_t>& bytes)
{
    track->length += static_cast<std::uint32_t>(bytes.size());
    if (!WriteAll(track->file, bytes.data(), bytes.size())) {
        ShowSystemError(kMidiWriteError);
        return -1;
    }
    return static_cast<int>(bytes.size());
}

void AppendQuantity(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    std::uint8_t bytes[5];
    std::uint8_t* end = WriteVariableLength(bytes, value);
    out.insert(out.end(), bytes, end);
}

} // namespace

int MidiDataCount(std::uint8_t status)
{
    switch (status >> 4) {
    case 0x8: case 0x9: case 0xA: case 0xB: case 0xE:
        return 2;
    case 0xC: case 0xD:
        return 1;
    default:
        return 0;
    }
}

std::uint32_t ReadBigEndian32(const std::uint8_t* bytes)
{
    return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 |
           std::uint32_t{bytes[2]} << 8 | bytes[3];
}

std::uint8_t* WriteBigEndian32(std::uint8_t* bytes, std::uint32_t value)
{
    bytes[0] = static_cast<std::uint8_t>(value >> 24);
    bytes[1] = static_cast<std::uint8_t>(value >> 16);
    bytes[2] = static_cast<std::uint8_t>(value >> 8);
    bytes[3] = static_cast<std::uint8_t>(value);
    return bytes + 4;
}

std::uint8_t* WriteVariableLength(std::uint8_t* out, std::uint32_t value)
{
    std::uint8_t groups[5];
    int n = 0;
    do {
        groups[n++] = static_cast<std::uint8_t>(value & 0x7F);
        value >>= 7;
    } while (value);
    while (n > 1)
        *out++ = groups[--n] | 0x80;
    *out++ = groups[0];
    return out;
}

MidiFile* OpenMidiFileForRead(const char* path)
{
    auto* file = static_cast<MidiFile*>(std::calloc(1, sizeof(MidiFile)));
    if (!file)
        return nullptr;
    const std::string native = path ? win::FindExistingPath(path) : std::string();
    file->file = path ? std::fopen(native.c_str(), "rb") : nullptr;
    if (!file->file) {
        NoteFileError(path ? errno : ENOENT);
        char label[128];
        char text[192];
        LoadInterchangeString(kStrFileOpenError, label, sizeof label);
        std::snprintf(text, sizeof text, "%s: %d", label, static_cast<int>(win::GetLastError()));
        User().Message(text, kOpenMidiCaption, win::MB_OK);
        std::free(file);
        return nullptr;
    }
    std::uint8_t header[kRiffPreambleBytes];
    std::size_t got = std::fread(header, 1, kHeaderBytes, file->file);
    if (got == kHeaderBytes && std::memcmp(header, "RIFF", 4) == 0 &&
        std::memcmp(header + 8, "RMID", 4) == 0) {
        if (std::fread(header + kHeaderBytes, 1, kRiffPreambleBytes - kHeaderBytes, file->file) ==
            kRiffPreambleBytes - kHeaderBytes)
            got = std::fread(header, 1, kHeaderBytes, file->file);
        else
            got = 0;
    }
    if (got == kHeaderBytes) {
        std::memcpy(file->chunkId, header, 4);
        file->headerLength = ReadBigEndian32(header + 4);
        file->format = static_cast<std::uint16_t>(header[8] << 8 | header[9]);
        file->trackCount = static_cast<std::uint16_t>(header[10] << 8 | header[11]);
        file->division = static_cast<std::uint16_t>(header[12] << 8 | header[13]);
    }
    if (got != kHeaderBytes || std::memcmp(file->chunkId, "MThd", 4) != 0 ||
        file->headerLength < 6) {
        User().Message(kInvalidMidiData, nullptr, win::MB_OK);
        std::fclose(file->file);
        std::free(file);
        return nullptr;
    }
    std::free(gReader.buffer);
    gReader = MidiReaderState{};
    gReader.buffer = static_cast<std::uint8_t*>(std::calloc(1, kMidiReadBufferSize));
    if (!gReader.buffer) {
        std::fclose(file->file);
        std::free(file);
        return nullptr;
    }
    gReader.file = file;
    // A longer header chunk keeps fields this reader does not know.
    SkipMidiBytes(file->headerLength - 6);
    return file;
}

MidiTrack* ReadMidiTrackHeader(MidiFile* file)
{
    if (!file || file != gReader.file)
        return nullptr;
    auto* track = static_cast<MidiTrack*>(std::calloc(1, sizeof(MidiTrack)));
    if (!track)
        return nullptr;
    track->file = file;
    gReader.track = track;
    // What the previous track left unread, up to its chunk's end.
    SkipMidiBytes(gReader.chunkLeft);
    gReader.chunkLeft = 0;
    for (;;) {
        std::uint8_t header[8];
        for (std::uint8_t& b : header) {
            if (!ReadHeaderByte(track, &b)) {
                gReader.track = nullptr;
                std::free(track);
                return nullptr;
            }
        }
        const std::uint32_t length = ReadBigEndian32(header + 4);
        if (std::memcmp(header, "MTrk", 4) == 0) {
            track->length = length;
            gReader.chunkLeft = length;
            break;
        }
        SkipMidiBytes(length);
    }
    track->runningStatus = 0x90;
    track->runningCount = 2;
    track->firstEvent = 1;
    return track;
}

int ReadMidiEvent(MidiTrack* track, std::uint8_t* kind, std::uint32_t* delta,
                  std::uint8_t* type, std::uint8_t* data, std::uint32_t* length,
                  std::uint32_t max)
{
    *kind = 0;
    *delta = 0;
    *type = 0;
    *length = 0;
    data[0] = 0;
    if (!track || track->file != gReader.file)
        return 1;
    gReader.track = track;
    if (track->endFlag)
        return 1;
    if (gReader.chunkLeft == 0) {
        track->endFlag = 1;
        return 1;
    }
    std::uint8_t status;
    if (!ReadQuantity(track, delta) || !ReadTrackByte(track, &status))
        return 1;
    if (status == 0xF0 || status == 0xF7) {
        *kind = kMidiSysexEvent;
        *type = status;
        std::uint32_t count;
        if (ReadQuantity(track, &count))
            ReadEventData(track, count, data, length, max);
    } else if (status == 0xFF) {
        *kind = kMidiMetaEvent;
        std::uint32_t count;
        if (ReadTrackByte(track, type) && ReadQuantity(track, &count))
            ReadEventData(track, count, data, length, max);
        data[*length] = 0;
        if (*type == kMidiMetaEndOfTrack && !track->corrupt)
            track->endFlag = 1;
    } else if (status & 0x80) {
        *kind = kMidiChannelEvent;
        track->runningStatus = status;
        track->runningCount = static_cast<std::uint8_t>(MidiDataCount(status));
        *type = status;
        std::uint32_t i = 0;
        for (; i < track->runningCount && i < max; ++i)
            if (!ReadTrackByte(track, &data[i]))
                break;
        *length = i;
    } else {
        *kind = kMidiChannelEvent;
        *type = track->runningStatus;
        if (track->runningCount == 0) {
            // A data byte after a status that takes no data.
            track->endFlag = 1;
            track->corrupt = 1;
            return 1;
        }
        data[0] = status;
        std::uint32_t i = 1;
        for (; i < track->runningCount && i < max; ++i)
            if (!ReadTrackByte(track, &data[i]))
                break;
        *length = i;
    }
    return track->endFlag;
}

void CloseMidiFile(MidiFile* file)
{
    if (!file)
        return;
    if (file->file)
        std::fclose(file->file);
    if (file == gReader.file) {
        std::free(gReader.buffer);
        gReader = MidiReaderState{};
    }
    std::free(file);
}

MidiFile* CreateMidiFile(const char* path, int format, int trackCount, int division)
{
    auto* file = static_cast<MidiFile*>(std::calloc(1, sizeof(MidiFile)));
    if (!file)
        return nullptr;
    const std::string native = path ? win::FindExistingPath(path) : std::string();
    file->file = path ? std::fopen(native.c_str(), "wb") : nullptr;
    if (!file->file) {
        const int error = path ? errno : ENOENT;
        NoteFileError(error);
        char system[256];
        const char* text = std::strerror(error);
        if (text && *text) {
            std::snprintf(system, sizeof system, "%s", text);
        } else {
            char pattern[64];
            LoadInterchangeString(kStrErrorNumber, pattern, sizeof pattern);
            std::snprintf(system, sizeof system, pattern, static_cast<long>(win::GetLastError()));
        }
        char pattern[128];
        char message[512];
        char caption[128];
        LoadInterchangeString(kStrErrorCreatingFile, pattern, sizeof pattern);
        LoadInterchangeString(kStrExportMidiFile, caption, sizeof caption);
        std::snprintf(message, sizeof message, pattern, system);
        User().Message(message, caption, win::MB_OK);
        std::free(file);
        return nullptr;
    }
    // Each write goes to the file at once, so a failure shows where it happened.
    std::setvbuf(file->file, nullptr, _IONBF, 0);
    std::uint8_t header[kHeaderBytes] = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 0, 0, 0};
    header[9] = static_cast<std::uint8_t>(format);
    header[10] = static_cast<std::uint8_t>(trackCount >> 8);
    header[11] = static_cast<std::uint8_t>(trackCount);
    header[12] = static_cast<std::uint8_t>(division >> 8);
    header[13] = static_cast<std::uint8_t>(division);
    std::memcpy(file->chunkId, "MThd", 4);
    file->headerLength = 6;
    file->format = static_cast<std::uint16_t>(format & 0xFF);
    file->trackCount = static_cast<std::uint16_t>(trackCount);
    file->division = static_cast<std::uint16_t>(division);
    if (!WriteAll(file, header, sizeof header)) {
        ShowSystemError(kMidiWriteError);
        std::fclose(file->file);
        std::free(file);
        return nullptr;
    }
    return file;
}

MidiTrack* BeginMidiTrack(MidiFile* file)
{
    if (!file || !file->file)
        return nullptr;
    auto* track = static_cast<MidiTrack*>(std::calloc(1, sizeof(MidiTrack)));
    if (!track)
        return nullptr;
    static constexpr std::uint8_t kTrackHeader[8] = {'M', 'T', 'r', 'k', 0, 0, 0, 0};
    if (!WriteAll(file, kTrackHeader, sizeof kTrackHeader)) {
        ShowSystemError(kMidiWriteError);
        std::free(track);
        return nullptr;
    }
    track->file = file;
    track->lengthPosition = static_cast<std::uint32_t>(std::ftell(file->file) - 4);
    track->writing = 1;
    track->firstEvent = 1;
    track->runningStatus = 0x90;
    track->runningCount = 2;
    return track;
}

int WriteMidiEvent(MidiTrack* track, std::uint32_t delta, const std::uint8_t* bytes,
                   std::uint32_t count)
{
    if (!track || !track->writing || !bytes || count == 0)
        return 0;
    std::vector<std::uint8_t> out;
    out.reserve(count + 10);
    AppendQuantity(out, delta);
    const std::uint8_t first = bytes[0];
    if (first == 0xF0 || first == 0xF7) {
        // System exclusive, or its escape form: the length goes in front.
        out.push_back(first);
        AppendQuantity(out, count - 1);
        out.insert(out.end(), bytes + 1, bytes + count);
        track->statusCancelled = 1;
    } else if (track->firstEvent || track->statusCancelled) {
        if (first & 0x80)
            track->runningStatus = first;
        else
            out.push_back(track->runningStatus);
        out.insert(out.end(), bytes, bytes + count);
        track->firstEvent = 0;
        track->statusCancelled = 0;
    } else if ((first & 0x80) && first == track->runningStatus) {
        out.insert(out.end(), bytes + 1, bytes + count);
    } else {
        if (first & 0x80)
            track->runningStatus = first;
        out.insert(out.end(), bytes, bytes + count);
    }
    return WriteTrackBytes(track, out);
}

int WriteMidiMetaEvent(MidiTrack* track, std::uint8_t type, std::uint32_t delta,
                       const std::uint8_t* data, std::uint32_t length)
{
    if (!track || !track->writing || (length && !data))
        return 0;
    std::vector<std::uint8_t> out;
    out.reserve(length + 12);
    AppendQuantity(out, delta);
    out.push_back(0xFF);
    out.push_back(type);
    AppendQuantity(out, length);
    if (length)
        out.insert(out.end(), data, data + length);
    track->statusCancelled = 1;
    return WriteTrackBytes(track, out);
}

bool SetMidiTrackCount(MidiFile* file, int trackCount)
{
    if (!file || !file->file)
        return false;
    std::FILE* f = file->file;
    const long end = std::ftell(f);
    const std::uint8_t count[2] = {static_cast<std::uint8_t>(trackCount >> 8),
                                   static_cast<std::uint8_t>(trackCount)};
    constexpr long kTrackCountOffset = 10;
    const bool ok = end >= 0 && std::fseek(f, kTrackCountOffset, SEEK_SET) == 0 &&
                    WriteAll(file, count, sizeof count) && std::fseek(f, end, SEEK_SET) == 0;
    if (!ok) {
        ShowSystemError(kMidiWriteError);
        return false;
    }
    file->trackCount = static_cast<std::uint16_t>(trackCount);
    return true;
}

void EndMidiTrack(MidiTrack* track)
{
    if (!track)
        return;
    if (track->writing && track->file && track->file->file) {
        std::FILE* f = track->file->file;
        const long end = std::ftell(f);
        std::uint8_t bytes[4];
        WriteBigEndian32(bytes, track->length);
        if (end < 0 || std::fseek(f, static_cast<long>(track->lengthPosition), SEEK_SET) != 0 ||
            !WriteAll(track->file, bytes, 4))
            ShowSystemError(kMidiWriteError);
        std::fseek(f, end, SEEK_SET);
    }
    if (gReader.track == track)
        gReader.track = nullptr;
    std::free(track);
}
