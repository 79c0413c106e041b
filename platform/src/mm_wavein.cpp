// Waveform audio input: the synthesizer's loopback tap.
#include "win/wave.h"
#include "win/mm_synth.h"
#include "mm_clock.h"
#include "mm_device.h"
#include "mm_pcm_out.h"
#include "mm_tap_format.h"
#include "mm_wavein_alsa.h"

#include <algorithm>
#include <cstdio>
#include <atomic>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

namespace win
{

// One open capture; its address is the HWAVEIN handle. The mutex guards the state shared by API
// calls, the timer tick, the card's reading thread and FeedLoopback. Where the table's mutex is
// needed too, that one is taken first.
struct WaveInObject
{
    std::mutex mutex;
    DWORD callbackKind = CALLBACK_NULL;
    DWORD_PTR callback = 0;
    DWORD_PTR instance = 0;
    mm::TapFormatConverter converter;
    // Buffers belong to the caller and are filled in the order they were added. Each pointer must
    // stay valid until ReturnFront takes it out.
    std::deque<WAVEHDR*> queue;
    bool started = false;
    UINT timer = 0;
    // TapTick derives the frames it owes from this start time and the count below, so waveInStart
    // sets both together.
    std::int64_t startNanos = 0;
    std::int64_t framesRendered = 0;
    std::vector<std::int16_t> block;
    // Bytes waiting for Deliver, which empties this on every call; the allocation is kept for the
    // next block.
    std::vector<std::uint8_t> converted;
    UINT device = 0;
    // A sound card's capture device (null for the tap).
    std::unique_ptr<mm::AlsaCapture> capture;
};

namespace
{

constexpr const char* kTapName = "Software Synthesizer (loopback)";
// Formats the tap offers: every rate, channel count and width of the table.
constexpr DWORD kTapFormats = 0xFFF;
// The tap renders every millisecond of the layer's clock.
constexpr UINT kTapPeriodMs = 1;
// Written without a lock while ticks and FeedLoopback read it. Relaxed order is enough because no
// other data is published through it.
std::atomic<double> gLoopbackGain{1.0};

// At most this much is caught up in one tick after a stall.
constexpr std::int64_t kMaxCatchUpFrames = 44100;

// The device list and the set of open handles. The methods take no lock themselves, so callers
// hold the mutex around them and for as long as they use a returned device pointer.
struct WaveInTable
{
    std::mutex mutex;
    test::WaveInSetup setup;
    bool enumerated = false;
    bool tap = false;
    std::vector<mm::AlsaCaptureDevice> alsa;
    std::set<HWAVEIN> open;

    static WaveInTable& Get()
    {
        // Never deleted, so calls made while static objects are being destroyed still find a live
        // table.
        static WaveInTable* table = new WaveInTable;
        return *table;
    }

    void Enumerate()
    {
        // The list is built once and kept, which keeps device ids stable until SetUpWaveInDevices
        // clears the flag.
        if (enumerated)
            return;
        enumerated = true;
        tap = setup.tap && synth::IsAvailable();
        alsa = setup.alsa ? mm::FindAlsaCaptureDevices() : std::vector<mm::AlsaCaptureDevice>();
    }

    UINT Count()
    {
        Enumerate();
        // The tap, when present, is id 0 and the sound cards follow it.
        return (tap ? 1u : 0u) + static_cast<UINT>(alsa.size());
    }

    // The sound card's device of an id, or null for the tap.
    const mm::AlsaCaptureDevice* Card(UINT id)
    {
        Enumerate();
        const UINT first = tap ? 1u : 0u;
        // With the tap present, id 1 is alsa[0]; without it, id 0 is. Testing against first before
        // subtracting keeps the unsigned difference from wrapping.
        return id >= first && id - first < alsa.size() ? &alsa[id - first] : nullptr;
    }

    // Looks the pointer up without dereferencing it, so a closed or invented handle is refused
    // rather than read.
    bool Valid(HWAVEIN in) { return in != nullptr && open.count(in) != 0; }
};

// Windows get the message posted, while a callback function runs right here on the calling thread.
// CALLBACK_NULL falls to the default and reports nothing. For MM_WIM_DATA, param1 is the header's
// address; for open and close it is 0.
void Notify(WaveInObject* in, UINT message, DWORD_PTR param1)
{
    switch (in->callbackKind)
    {
    case CALLBACK_WINDOW:
        mm::PostToWindow(reinterpret_cast<HWND>(in->callback), message, reinterpret_cast<WPARAM>(in),
                         static_cast<LPARAM>(param1));
        break;
    case CALLBACK_FUNCTION:
        reinterpret_cast<WAVEINPROC>(in->callback)(in, message, in->instance, param1, 0);
        break;
    default:
        break;
    }
}

// Hands the front buffer back to its owner (the lock held).
void ReturnFront(WaveInObject* in)
{
    // The queue must not be empty. The header leaves it and its flags change before the
    // notification, so the owner already sees WHDR_DONE when told.
    WAVEHDR* header = in->queue.front();
    in->queue.pop_front();
    header->dwFlags = (header->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
    Notify(in, MM_WIM_DATA, reinterpret_cast<DWORD_PTR>(header));
}

// Puts converted bytes into the queued buffers; what finds no buffer is lost,
// as with a driver whose owner falls behind.
void Deliver(WaveInObject* in)
{
    // Needs the object's lock. Each pass copies as much as the front buffer can take, then moves
    // to the next one once that is full.
    const std::uint8_t* bytes = in->converted.data();
    std::size_t left = in->converted.size();
    // Bytes per frame: 16-bit stereo gives 2 * 16 / 8 = 4.
    const std::size_t align = static_cast<std::size_t>(in->converter.Channels() * in->converter.Bits() / 8);
    while (left > 0 && !in->queue.empty())
    {
        WAVEHDR* header = in->queue.front();
        std::size_t room = header->dwBufferLength - header->dwBytesRecorded;
        // Only whole frames are stored: a 10-byte buffer with 4-byte frames takes 8 bytes.
        room -= room % align;
        const std::size_t n = std::min(room, left);
        std::memcpy(header->lpData + header->dwBytesRecorded, bytes, n);
        header->dwBytesRecorded += static_cast<DWORD>(n);
        bytes += n;
        left -= n;
        // Full means that no further frame fits, not that no byte is left. The 10-byte buffer
        // above goes back with 8 recorded; one shorter than a frame goes back with 0, so the loop
        // cannot get stuck on it.
        if (header->dwBufferLength - header->dwBytesRecorded < align)
            ReturnFront(in);
    }
    in->converted.clear();
}

void TapTick(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR)
{
    // waveInStart passed the object as the user value. It outlives the timer because waveInClose
    // stops the timer before deleting it.
    auto* in = reinterpret_cast<WaveInObject*>(user);
    std::lock_guard lock(in->mutex);
    // A tick that was waiting for the lock while StopTimer ran ends here.
    if (!in->started)
        return;
    const std::int64_t elapsed = mm::NowNanos() - in->startNanos;
    // Counting from the start keeps rounding from adding up: 1 ms owes 44 frames, but 10 ms owe
    // 441, not 440.
    const std::int64_t due = elapsed * mm::TapFormatConverter::kSourceRate / 1000000000;
    std::int64_t frames = due - in->framesRendered;
    if (frames <= 0)
        return;
    // Counted before any early return or limit, so time covered by the audio output, or beyond the
    // catch-up limit, is not rendered later.
    in->framesRendered = due;
    // While the synthesizer plays through the audio output, the output's
    // blocks come in through FeedLoopback instead.
    if (synth::AudioOutputActive())
        return;
    frames = std::min(frames, kMaxCatchUpFrames);
    // Zero-filled so that the block is silence where nothing gets rendered into it.
    in->block.assign(static_cast<std::size_t>(frames) * 2, 0);
    // A synthesizer whose sound an audio output takes renders nothing here:
    // the tap then records silence in step with the clock.
    synth::RenderInt16(in->block.data(), static_cast<int>(frames));
    const double gain = gLoopbackGain.load(std::memory_order_relaxed);
    if (gain != 1.0)
        mm::ScaleSamples(in->block.data(), in->block.size(), gain);
    in->converter.Convert(in->block.data(), static_cast<std::size_t>(frames), &in->converted);
    Deliver(in);
}

// Stops the tap's timer; it must not be called with the object's lock held
// (killing waits for a running tick).
void StopTimer(WaveInObject* in)
{
    // The id is taken and cleared under the lock, so a second stop finds 0 and kills nothing.
    // Clearing started at the same time turns away ticks and card data that arrive before the
    // sources have stopped.
    UINT timer = 0;
    {
        std::lock_guard lock(in->mutex);
        in->started = false;
        timer = in->timer;
        in->timer = 0;
    }
    if (timer != 0)
        timeKillEvent(timer);
    // Outside the lock too: the reading thread takes it.
    if (in->capture)
        in->capture->Stop();
}

} // namespace

UINT waveInGetNumDevs()
{
    auto& t = WaveInTable::Get();
    std::lock_guard lock(t.mutex);
    return t.Count();
}

MMRESULT waveInGetDevCaps(UINT_PTR deviceId, WAVEINCAPS* caps, UINT capsSize)
{
    if (caps == nullptr || capsSize < sizeof(WAVEINCAPS))
        return MMSYSERR_INVALPARAM;
    auto& t = WaveInTable::Get();
    std::lock_guard lock(t.mutex);
    // The mapper stands for the first device. With no devices at all, id 0 fails the range check
    // below.
    const UINT id = deviceId == WAVE_MAPPER ? 0 : static_cast<UINT>(deviceId);
    if (id >= t.Count())
        return MMSYSERR_BADDEVICEID;
    *caps = WAVEINCAPS{};
    const mm::AlsaCaptureDevice* card = t.Card(id);
    const std::string name = card ? card->name : kTapName;
    caps->wMid = mm::NameId(card ? "ALSA" : "FluidSynth");
    caps->wPid = mm::NameId(name);
    caps->vDriverVersion = 0x0100;
    // Longer names are cut to fit the field and still end in a zero.
    std::snprintf(caps->szPname, sizeof caps->szPname, "%s", name.c_str());
    caps->dwFormats = kTapFormats;
    caps->wChannels = 2;
    return MMSYSERR_NOERROR;
}

MMRESULT waveInOpen(HWAVEIN* result, UINT deviceId, const WAVEFORMATEX* format, DWORD_PTR callback,
                    DWORD_PTR instance, DWORD flags)
{
    if (format == nullptr)
        return MMSYSERR_INVALPARAM;
    // A query only asks whether the format would work, so it needs no result pointer and skips the
    // callback check.
    const bool query = (flags & WAVE_FORMAT_QUERY) != 0;
    if (!query && result == nullptr)
        return MMSYSERR_INVALPARAM;
    const DWORD kind = flags & CALLBACK_TYPEMASK;
    if (!query && kind != CALLBACK_NULL && kind != CALLBACK_WINDOW && kind != CALLBACK_FUNCTION)
        return MMSYSERR_INVALFLAG;
    auto& t = WaveInTable::Get();
    std::lock_guard lock(t.mutex);
    const UINT id = deviceId == WAVE_MAPPER ? 0 : deviceId;
    if (id >= t.Count())
        return MMSYSERR_BADDEVICEID;
    const int bits = format->wBitsPerSample;
    const int channels = format->nChannels;
    const int rate = static_cast<int>(format->nSamplesPerSec);
    // The derived fields must agree with the basic ones: 22050 Hz 16-bit stereo needs a block
    // align of 4 and 88200 bytes per second.
    if (format->wFormatTag != WAVE_FORMAT_PCM || format->nBlockAlign != channels * bits / 8 ||
        format->nAvgBytesPerSec != static_cast<DWORD>(rate * channels * bits / 8))
        return WAVERR_BADFORMAT;
    mm::TapFormatConverter converter;
    // Configure doubles as the format check, for sound cards as well as for the tap.
    if (!converter.Configure(rate, channels, bits))
        return WAVERR_BADFORMAT;
    // Answered before the in-use check, so a query succeeds even while the device is being
    // recorded.
    if (query)
        return MMSYSERR_NOERROR;
    // One capture of a device at a time (two of the tap would share the
    // synthesizer's output).
    for (HWAVEIN other : t.open)
        if (other->device == id)
            return MMSYSERR_ALLOCATED;
    std::unique_ptr<mm::AlsaCapture> capture;
    if (const mm::AlsaCaptureDevice* card = t.Card(id))
    {
        std::string error;
        capture = mm::OpenAlsaCapture(card->pcm, rate, channels, bits, &error);
        if (!capture)
            return MMSYSERR_ALLOCATED;
    }
    auto* in = new WaveInObject;
    in->device = id;
    in->capture = std::move(capture);
    in->callbackKind = kind;
    in->callback = callback;
    in->instance = instance;
    // Kept for a card too, although its bytes are not converted: Deliver reads the frame size from
    // it.
    in->converter = converter;
    // The object joins the set only once its fields are filled, since FeedLoopback walks the set
    // from elsewhere.
    t.open.insert(in);
    *result = in;
    // By the time the open message goes out, *result already holds the handle.
    Notify(in, MM_WIM_OPEN, 0);
    return MMSYSERR_NOERROR;
}

MMRESULT waveInClose(HWAVEIN in)
{
    auto& t = WaveInTable::Get();
    {
        std::lock_guard lock(t.mutex);
        if (!t.Valid(in))
            return MMSYSERR_INVALHANDLE;
        std::lock_guard objectLock(in->mutex);
        // A capture with queued buffers stays open and running; waveInReset hands them back so
        // that closing can succeed.
        if (!in->queue.empty())
            return WAVERR_STILLPLAYING;
    }
    // Both locks are released by now, as StopTimer requires.
    StopTimer(in);
    {
        std::lock_guard lock(t.mutex);
        // FeedLoopback holds the table's lock for its whole walk, so once the handle is out of the
        // set it can no longer reach the object.
        t.open.erase(in);
    }
    // Sent before the delete because Notify reads the callback fields from the object.
    Notify(in, MM_WIM_CLOSE, 0);
    delete in;
    return MMSYSERR_NOERROR;
}

MMRESULT waveInPrepareHeader(HWAVEIN in, WAVEHDR* header, UINT headerSize)
{
    auto& t = WaveInTable::Get();
    std::lock_guard lock(t.mutex);
    if (!t.Valid(in))
        return MMSYSERR_INVALHANDLE;
    if (header == nullptr || headerSize < sizeof(WAVEHDR) || header->lpData == nullptr)
        return MMSYSERR_INVALPARAM;
    // Preparing only sets the flag that waveInAddBuffer asks for; the memory itself is left alone.
    header->dwFlags |= WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT waveInUnprepareHeader(HWAVEIN in, WAVEHDR* header, UINT headerSize)
{
    auto& t = WaveInTable::Get();
    std::lock_guard lock(t.mutex);
    if (!t.Valid(in))
        return MMSYSERR_INVALHANDLE;
    if (header == nullptr || headerSize < sizeof(WAVEHDR))
        return MMSYSERR_INVALPARAM;
    // A queued header is still going to be written by Deliver, so it has to come back first.
    if (header->dwFlags & WHDR_INQUEUE)
        return WAVERR_STILLPLAYING;
    header->dwFlags &= ~WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

// Buffers may be added before or during recording; until data arrives they simply wait in the
// queue.
MMRESULT waveInAddBuffer(HWAVEIN in, WAVEHDR* header, UINT headerSize)
{
    auto& t = WaveInTable::Get();
    std::lock_guard lock(t.mutex);
    if (!t.Valid(in))
        return MMSYSERR_INVALHANDLE;
    if (header == nullptr || headerSize < sizeof(WAVEHDR) || header->dwBufferLength == 0)
        return MMSYSERR_INVALPARAM;
    if (!(header->dwFlags & WHDR_PREPARED))
        return WAVERR_UNPREPARED;
    std::lock_guard objectLock(in->mutex);
    // Refuses a header that is already queued, which would otherwise be filled and returned twice.
    if (header->dwFlags & WHDR_INQUEUE)
        return WAVERR_STILLPLAYING;
    header->dwFlags = (header->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
    // This is also Deliver's write position, so a reused buffer has to start again from 0.
    header->dwBytesRecorded = 0;
    in->queue.push_back(header);
    return MMSYSERR_NOERROR;
}

MMRESULT waveInStart(HWAVEIN in)
{
    auto& t = WaveInTable::Get();
    std::lock_guard lock(t.mutex);
    if (!t.Valid(in))
        return MMSYSERR_INVALHANDLE;
    std::lock_guard objectLock(in->mutex);
    // Starting twice is harmless: the running clock and frame count are left as they are.
    if (in->started)
        return MMSYSERR_NOERROR;
    in->started = true;
    in->startNanos = mm::NowNanos();
    in->framesRendered = 0;
    if (in->capture)
    {
        // The card's bytes go to Deliver as they come, without conversion or gain. This call still
        // holds the object's lock, so the first data waits until it returns.
        in->capture->Start([in](const std::uint8_t* bytes, std::size_t size) {
            std::lock_guard lock(in->mutex);
            if (!in->started)
                return;
            in->converted.insert(in->converted.end(), bytes, bytes + size);
            Deliver(in);
        });
        return MMSYSERR_NOERROR;
    }
    // The recording hears each message from the frame it is due at, however
    // much the synthesizer rendered before it started.
    synth::FinishBlock();
    if (in->timer == 0)
        in->timer = timeSetEvent(kTapPeriodMs, 1, &TapTick, reinterpret_cast<DWORD_PTR>(in), TIME_PERIODIC);
    // An id of 0 means that no timer was set. Clearing started lets a later call try again.
    if (in->timer == 0)
    {
        in->started = false;
        return MMSYSERR_NOMEM;
    }
    return MMSYSERR_NOERROR;
}

MMRESULT waveInStop(HWAVEIN in)
{
    auto& t = WaveInTable::Get();
    {
        std::lock_guard lock(t.mutex);
        if (!t.Valid(in))
            return MMSYSERR_INVALHANDLE;
    }
    // The table's lock is dropped first, and the object's is taken only afterwards, because
    // stopping may wait for a tick that needs it.
    StopTimer(in);
    std::lock_guard objectLock(in->mutex);
    // Only a partly filled buffer goes back early; empty ones stay queued for the next start. The
    // filter's history is kept too, unlike in waveInReset.
    if (!in->queue.empty() && in->queue.front()->dwBytesRecorded > 0)
        ReturnFront(in);
    return MMSYSERR_NOERROR;
}

MMRESULT waveInReset(HWAVEIN in)
{
    auto& t = WaveInTable::Get();
    {
        std::lock_guard lock(t.mutex);
        if (!t.Valid(in))
            return MMSYSERR_INVALHANDLE;
    }
    StopTimer(in);
    std::lock_guard objectLock(in->mutex);
    // Every buffer goes back, even with 0 bytes recorded, after which waveInClose no longer finds
    // any queued.
    while (!in->queue.empty())
        ReturnFront(in);
    // The next recording then starts from silence in the filter instead of the tail of this one.
    in->converter.Reset();
    return MMSYSERR_NOERROR;
}

MMRESULT waveInGetErrorText(MMRESULT error, char* text, UINT textSize)
{
    if (text == nullptr || textSize == 0)
        return MMSYSERR_INVALPARAM;
    const char* s = nullptr;
    switch (error)
    {
    case MMSYSERR_NOERROR:
        s = "The operation completed successfully.";
        break;
    case MMSYSERR_BADDEVICEID:
        s = "The device number is out of range.";
        break;
    case MMSYSERR_ALLOCATED:
        s = "The device is already in use.";
        break;
    case MMSYSERR_INVALHANDLE:
        s = "The device handle is not valid.";
        break;
    case MMSYSERR_NODRIVER:
        s = "There is no wave input device installed.";
        break;
    case MMSYSERR_NOMEM:
        s = "There is not enough memory for the device.";
        break;
    case MMSYSERR_INVALFLAG:
        s = "An invalid flag was passed.";
        break;
    case MMSYSERR_INVALPARAM:
        s = "An invalid parameter was passed.";
        break;
    case WAVERR_BADFORMAT:
        s = "The device does not support this wave format.";
        break;
    case WAVERR_STILLPLAYING:
        s = "Buffers are still queued on the device.";
        break;
    case WAVERR_UNPREPARED:
        s = "The buffer has not been prepared.";
        break;
    default:
        // An unknown code leaves the caller's text untouched.
        return MMSYSERR_BADERRNUM;
    }
    // strncpy adds no zero when the text is too long, so the last byte is set by hand: a size of 5
    // yields "The " and the zero.
    std::strncpy(text, s, textSize - 1);
    text[textSize - 1] = '\0';
    return MMSYSERR_NOERROR;
}

namespace mm
{

// Takes effect from the next block, in TapTick and FeedLoopback alike.
void SetLoopbackGain(double factor)
{
    gLoopbackGain.store(factor, std::memory_order_relaxed);
}

// Pushes a block the audio output has played to each started tap, in place of the rendering
// TapTick leaves out meanwhile. Holding the table's lock keeps waveInClose from deleting a handle
// during the walk.
void FeedLoopback(const std::int16_t* stereo, long frames)
{
    auto& t = WaveInTable::Get();
    std::lock_guard lock(t.mutex);
    for (HWAVEIN in : t.open)
    {
        std::lock_guard objectLock(in->mutex);
        // Sound card captures have their own source and must not hear the synthesizer.
        if (!in->started || frames <= 0 || in->capture)
            continue;
        const double gain = gLoopbackGain.load(std::memory_order_relaxed);
        if (gain != 1.0)
        {
            // Scaling works in place and the caller's samples are const, so it is done on a copy.
            in->block.assign(stereo, stereo + frames * 2);
            ScaleSamples(in->block.data(), in->block.size(), gain);
            in->converter.Convert(in->block.data(), static_cast<std::size_t>(frames), &in->converted);
        }
        else
            in->converter.Convert(stereo, static_cast<std::size_t>(frames), &in->converted);
        Deliver(in);
    }
}

} // namespace mm

} // namespace win

namespace win::test
{

void SetUpWaveInDevices(const WaveInSetup& setup)
{
    auto& t = WaveInTable::Get();
    std::lock_guard lock(t.mutex);
    t.setup = setup;
    // The new setup is only stored here; the next call that needs the device list builds it.
    // Handles already open stay in the set.
    t.enumerated = false;
}

} // namespace win::test
