/*
 * Binds the LAME library at run time and runs one MP3 encoding stream into one output file, with
 * all state held in a single global record. Loading resolves the entry points and marks the
 * encoder usable. Opening then creates the file, configures a stream and sizes the output buffer;
 * each encode call writes its bytes at once, and closing flushes the encoder, fills in the Info
 * tag and closes the file. A failed encode or write ends the stream but leaves the file open for
 * the close call to finish. Errors and the version text share one message buffer.
 */
#include "midi/Mp3Encoder.h"

#include "win/library.h"

#include <cstdarg>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

namespace {

// The encoder library's interface, declared here because the library is only
// loaded at run time.
struct LameFlags;
// The library fills this record through a pointer, so the order and types of the fields must match
// its own version structure.
struct LameVersion
{
    int major;
    int minor;
    int alpha;
    int beta;
    int psyMajor;
    int psyMinor;
    int psyAlpha;
    int psyBeta;
    const char* features;
};
// These values go to lame_set_mode as plain integers, so they have to equal the library's own
// numbering.
enum LameMode
{
    kLameJointStereo = 1,
    kLameMono = 3,
};
constexpr int kLameVbrOff = 0;

using InitFn = LameFlags* (*)();
using SetIntFn = int (*)(LameFlags*, int);
using InitParamsFn = int (*)(LameFlags*);
using EncodeInterleavedFn = int (*)(LameFlags*, short*, int, unsigned char*, int);
using EncodeFn = int (*)(LameFlags*, const short*, const short*, int, unsigned char*, int);
using FlushFn = int (*)(LameFlags*, unsigned char*, int);
using CloseFn = int (*)(LameFlags*);
using VersionFn = void (*)(LameVersion*);
using UrlFn = const char* (*)();
using TagsFidFn = void (*)(LameFlags*, FILE*);
using LametagFrameFn = std::size_t (*)(const LameFlags*, unsigned char*, std::size_t);

// The pointers are valid only while the library stays loaded; FreeMp3Encoder resets them all to
// null.
struct Entries
{
    InitFn init = nullptr;
    SetIntFn setInSampleRate = nullptr;
    SetIntFn setOutSampleRate = nullptr;
    SetIntFn setChannels = nullptr;
    SetIntFn setMode = nullptr;
    SetIntFn setBitrate = nullptr;
    SetIntFn setOriginal = nullptr;
    SetIntFn setNoReservoir = nullptr;
    SetIntFn setVbr = nullptr;
    SetIntFn setWriteTag = nullptr;
    InitParamsFn initParams = nullptr;
    EncodeInterleavedFn encodeInterleaved = nullptr;
    EncodeFn encode = nullptr;
    FlushFn flush = nullptr;
    CloseFn close = nullptr;
    VersionFn version = nullptr;
    UrlFn url = nullptr;
    // Rewrites the placeholder frame at the file's start.
    TagsFidFn writeTagToFile = nullptr;
    // Optional: the Info tag frame handed back, written by us.
    LametagFrameFn infoTagFrame = nullptr;
};

constexpr int kBitrate = 128;
// MPEG-2.5 (below 16 kHz) goes no higher in the library.
constexpr int kLowRateBitrate = 64;
// The comparison is strict: 16000 Hz still gets 128 kbit/s, while 11025 Hz gets 64.
constexpr int kLowRateLimit = 16000;
// Samples per channel handed to the encoder at a time (four MPEG-1 frames),
// and the output room the library asks for that many.
constexpr int kChunkSamples = 4 * 1152;
// For 4608 samples this gives 5760 + 7200 = 12960 bytes. The same buffer also receives the final
// flush.
constexpr int kOutputSize = kChunkSamples * 5 / 4 + 7200;
constexpr std::size_t kMessageSize = 256;

struct EncoderState
{
    win::HMODULE library = nullptr;
    // Set once all required entries have been found. A library that loaded but lacks one of them
    // leaves this false, so it is this flag, not the handle, that OpenMp3Stream tests.
    bool usable = false;
    Entries entries;
    char message[kMessageSize] = {};
    std::string fileName;
    FILE* file = nullptr;
    LameFlags* stream = nullptr;
    int channels = 2;
    // Set when encoding or writing broke off. The stream is gone by then but the file is still
    // open, and CloseMp3Stream reports the failure.
    bool failed = false;
    // Has its working size only between a successful open and the close.
    std::vector<unsigned char> output;
};

// There is one instance and no lock, so calls must not overlap.
EncoderState gEncoder;

// Longer texts are cut to 255 characters plus the terminator.
void SetMessage(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vsnprintf(gEncoder.message, sizeof gEncoder.message, format, args);
    va_end(args);
}

// Stores null when the name is missing, which is how an optional entry is recognised later.
template <typename Fn>
bool Resolve(Fn& entry, const char* name)
{
    entry = reinterpret_cast<Fn>(win::GetProcAddress(gEncoder.library, name));
    return entry != nullptr;
}

// The &= form does not short-circuit, so each lookup runs even after one has failed.
bool ResolveRequired()
{
    Entries& e = gEncoder.entries;
    bool ok = true;
    ok &= Resolve(e.init, "lame_init");
    ok &= Resolve(e.setInSampleRate, "lame_set_in_samplerate");
    ok &= Resolve(e.setOutSampleRate, "lame_set_out_samplerate");
    ok &= Resolve(e.setChannels, "lame_set_num_channels");
    ok &= Resolve(e.setMode, "lame_set_mode");
    ok &= Resolve(e.setBitrate, "lame_set_brate");
    ok &= Resolve(e.setOriginal, "lame_set_original");
    ok &= Resolve(e.setNoReservoir, "lame_set_disable_reservoir");
    ok &= Resolve(e.setVbr, "lame_set_VBR");
    ok &= Resolve(e.setWriteTag, "lame_set_bWriteVbrTag");
    ok &= Resolve(e.initParams, "lame_init_params");
    ok &= Resolve(e.encodeInterleaved, "lame_encode_buffer_interleaved");
    ok &= Resolve(e.encode, "lame_encode_buffer");
    ok &= Resolve(e.flush, "lame_encode_flush");
    ok &= Resolve(e.close, "lame_close");
    ok &= Resolve(e.version, "get_lame_version_numerical");
    ok &= Resolve(e.url, "get_lame_url");
    ok &= Resolve(e.writeTagToFile, "lame_mp3_tags_fid");
    return ok;
}

// Ends the encoder's stream, keeping the file open.
void EndStream()
{
    // Closing frees the library's stream, so the pointer is cleared afterwards and a repeated call
    // does nothing.
    if (gEncoder.stream)
        gEncoder.entries.close(gEncoder.stream);
    gEncoder.stream = nullptr;
}

// Succeeds when no file is open. fclose also writes out buffered data, so its failure can mean
// lost output; the pointer is dropped either way because the handle is invalid after the call.
bool CloseFile()
{
    if (!gEncoder.file)
        return true;
    const bool ok = std::fclose(gEncoder.file) == 0;
    gEncoder.file = nullptr;
    return ok;
}

bool WriteOutput(const unsigned char* bytes, std::size_t count)
{
    // The encoder may return no bytes while it gathers a full frame, so a zero count succeeds
    // without a write.
    if (count == 0 || std::fwrite(bytes, 1, count, gEncoder.file) == count)
        return true;
    SetMessage("Output file write error");
    return false;
}

// Abandons whatever is open: pending encoder data is not flushed and no Info tag is written. The
// message is left alone.
void ClearStream()
{
    EndStream();
    CloseFile();
    gEncoder.fileName.clear();
    gEncoder.failed = false;
    gEncoder.output.clear();
    gEncoder.output.shrink_to_fit();
}

// Writes the Info tag over the placeholder frame at the file's start.
bool WriteInfoTag()
{
    const Entries& e = gEncoder.entries;
    // Without the optional entry the library writes the tag itself through the FILE pointer. Our
    // buffered data is flushed first so that the file is complete when it does; its call returns
    // nothing, so a failure inside it is not seen here.
    if (!e.infoTagFrame)
    {
        if (std::fflush(gEncoder.file) != 0)
        {
            SetMessage("Output file write error");
            return false;
        }
        e.writeTagToFile(gEncoder.stream, gEncoder.file);
        return true;
    }
    std::vector<unsigned char> frame(2880);
    std::size_t size = e.infoTagFrame(gEncoder.stream, frame.data(), frame.size());
    // A result larger than the buffer is the size needed, with nothing usable copied, so the
    // buffer grows and the call is repeated once. If the size is still too large, the file is kept
    // without the tag.
    if (size > frame.size())
    {
        frame.resize(size);
        size = e.infoTagFrame(gEncoder.stream, frame.data(), frame.size());
        if (size > frame.size())
            return true;
    }
    // Zero means the library has no tag for this stream, which does not count as an error.
    if (size == 0)
        return true;
    // The tag overwrites the bytes at the start, and the position then returns to the end so that
    // later output would append.
    if (std::fseek(gEncoder.file, 0, SEEK_SET) != 0 || !WriteOutput(frame.data(), size) ||
        std::fseek(gEncoder.file, 0, SEEK_END) != 0)
    {
        SetMessage("Output file write error");
        return false;
    }
    return true;
}

} // namespace

int LoadMp3Encoder(const char* libraryName)
{
    // Unloading first means a repeated load neither leaks the old library nor keeps its entry
    // points.
    FreeMp3Encoder();
    gEncoder.library = win::LoadLibrary(libraryName);
    if (!gEncoder.library)
    {
        SetMessage("Error loading lame_enc.DLL");
        return 0;
    }
    if (!ResolveRequired())
    {
        SetMessage("Unable to get LAME interfaces");
        return 0;
    }
    // The result is ignored on purpose: a null entry makes WriteInfoTag take its other path.
    Resolve(gEncoder.entries.infoTagFrame, "lame_get_lametag_frame");
    gEncoder.usable = true;
    LameVersion version = {};
    gEncoder.entries.version(&version);
    const char* url = gEncoder.entries.url();
    // The library keeps no release date.
    SetMessage("lame_enc.dll version %u.%02u (%u/%u/%u)\nlame_enc Engine %u.%02u\nlame_enc homepage at %s\n\n",
               static_cast<unsigned>(version.major), static_cast<unsigned>(version.minor), 0u, 0u, 0u,
               static_cast<unsigned>(version.psyMajor), static_cast<unsigned>(version.psyMinor),
               url ? url : "");
    return 1;
}

void FreeMp3Encoder()
{
    // The stream has to be closed before the library is unloaded, because the closing function
    // lives in the library.
    ClearStream();
    if (gEncoder.library)
        win::FreeLibrary(gEncoder.library);
    gEncoder.library = nullptr;
    gEncoder.usable = false;
    gEncoder.entries = Entries{};
}

int OpenMp3Stream(const char* fileName, int sampleRate, bool mono)
{
    if (!gEncoder.usable)
    {
        SetMessage("Error loading lame_enc.DLL");
        return 0;
    }
    // A stream still open from before is dropped here without a flush; callers wanting its last
    // frames must call CloseMp3Stream first.
    ClearStream();
    gEncoder.fileName = fileName ? fileName : "";
    // The mode allows reading as well as writing because lame_mp3_tags_fid reads the start of the
    // file.
    gEncoder.file = std::fopen(gEncoder.fileName.c_str(), "wb+");
    if (!gEncoder.file)
    {
        SetMessage("Error creating file %s", gEncoder.fileName.c_str());
        return 0;
    }
    const Entries& e = gEncoder.entries;
    gEncoder.stream = e.init();
    if (!gEncoder.stream)
    {
        SetMessage("Out of memory");
        CloseFile();
        return 0;
    }
    gEncoder.channels = mono ? 1 : 2;
    e.setInSampleRate(gEncoder.stream, sampleRate);
    // Equal input and output rates keep the library from choosing a rate of its own and
    // resampling.
    e.setOutSampleRate(gEncoder.stream, sampleRate);
    e.setChannels(gEncoder.stream, gEncoder.channels);
    e.setMode(gEncoder.stream, mono ? kLameMono : kLameJointStereo);
    e.setBitrate(gEncoder.stream, sampleRate < kLowRateLimit ? kLowRateBitrate : kBitrate);
    e.setOriginal(gEncoder.stream, 1);
    e.setNoReservoir(gEncoder.stream, 1);
    e.setVbr(gEncoder.stream, kLameVbrOff);
    e.setWriteTag(gEncoder.stream, 1);
    // This must follow all the settings above, since it is the call that checks them and puts them
    // into effect.
    const int result = e.initParams(gEncoder.stream);
    if (result != 0)
    {
        EndStream();
        CloseFile();
        // Library errors are negative, so -7 is shown as 7.
        SetMessage("Error opening encoding stream (%lu)",
                   static_cast<unsigned long>(result < 0 ? -static_cast<long>(result) : result));
        return 0;
    }
    try
    {
        gEncoder.output.resize(kOutputSize);
    }
    catch (const std::bad_alloc&)
    {
        SetMessage("Out of memory");
        EndStream();
        CloseFile();
        return 0;
    }
    return 1;
}

std::int64_t EncodeMp3Chunk(const std::int16_t* samples, std::int64_t sampleCount)
{
    // After a failure the stream pointer is null, so later calls stop here and the first error's
    // message stays in place.
    if (!gEncoder.stream || gEncoder.failed || !gEncoder.file)
        return kMp3EncodeFailed;
    if (!samples || sampleCount <= 0)
        return 0;
    const Entries& e = gEncoder.entries;
    const int channels = gEncoder.channels;
    // A stray half of a stereo sample at the end is not encoded.
    std::int64_t frames = sampleCount / channels;
    std::int64_t total = 0;
    const std::int16_t* at = samples;
    while (frames > 0)
    {
        // With 10001 stereo values there are 5000 frames, encoded as one chunk of 4608 and one of
        // 392.
        const int count = static_cast<int>(frames < kChunkSamples ? frames : kChunkSamples);
        int bytes;
        // The interleaved entry expects two channels, so mono goes through the other one with the
        // same samples given as left and right.
        if (channels == 2)
            bytes = e.encodeInterleaved(gEncoder.stream, const_cast<short*>(at), count, gEncoder.output.data(),
                                        static_cast<int>(gEncoder.output.size()));
        else
            bytes = e.encode(gEncoder.stream, at, at, count, gEncoder.output.data(),
                             static_cast<int>(gEncoder.output.size()));
        if (bytes < 0)
        {
            EndStream();
            gEncoder.failed = true;
            SetMessage("beEncodeChunk() failed (%lu)", static_cast<unsigned long>(-static_cast<long>(bytes)));
            return kMp3EncodeFailed;
        }
        if (!WriteOutput(gEncoder.output.data(), static_cast<std::size_t>(bytes)))
        {
            // WriteOutput has already set the message, so none is set here.
            EndStream();
            gEncoder.failed = true;
            return kMp3EncodeFailed;
        }
        total += bytes;
        at += static_cast<std::ptrdiff_t>(count) * channels;
        frames -= count;
    }
    return total;
}

int CloseMp3Stream()
{
    // Starting from the earlier failure keeps its message and makes the close return 0 even if the
    // file closes well.
    bool ok = !gEncoder.failed;
    if (gEncoder.stream)
    {
        // The flush hands out the frames still held in the encoder. They must be in the file
        // before the tag is made, because the tag describes the whole stream.
        const int bytes = gEncoder.entries.flush(gEncoder.stream, gEncoder.output.data(),
                                                 static_cast<int>(gEncoder.output.size()));
        if (bytes < 0)
        {
            SetMessage("beExitStream failed (%lu)", static_cast<unsigned long>(-static_cast<long>(bytes)));
            ok = false;
        }
        else if (!WriteOutput(gEncoder.output.data(), static_cast<std::size_t>(bytes)))
            ok = false;
        else if (!WriteInfoTag())
            ok = false;
        // The stream is ended after the tag, which is built from it.
        EndStream();
    }
    const bool hadFile = gEncoder.file != nullptr;
    // The file is closed whatever happened before, but a close error sets the message only when no
    // earlier error did.
    if (!CloseFile() && hadFile && ok)
    {
        SetMessage("Output file write error");
        ok = false;
    }
    gEncoder.output.clear();
    gEncoder.output.shrink_to_fit();
    gEncoder.failed = false;
    return ok ? 1 : 0;
}

// Returns the shared buffer itself, so the text changes with the next message.
const char* Mp3EncoderMessage()
{
    return gEncoder.message;
}
