// The media player of the program's audio files.
#include "win/media.h"
#include "mm_audio_file.h"
#include "mm_clock.h"
#include "mm_device.h"
#include "mm_pcm_out.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <string>

namespace win
{

// Plays decoded audio clips behind handles, taking the position from the clock rather than from
// the sound card. Opening a clip enters its handle in a locked set that the other handle functions
// check. Playing notes a start frame and time and starts a periodic timer; its ticks, like
// position queries, run Advance, which works out the position, tops up the output and posts the
// end message. Timers are killed after the object's mutex is released, because killing can wait
// for a tick that needs it.
struct MediaObject
{
    std::mutex mutex;
    mm::AudioClip clip;
    std::unique_ptr<mm::PcmOutput> output;
    bool playing = false;
    std::int64_t startFrame = 0;
    std::int64_t startNanos = 0;
    std::int64_t position = 0; // frames
    // An absolute frame in the clip, not a count since the play began: a play from frame 44100
    // starts with written at 44100.
    std::int64_t written = 0;  // frames handed to the output
    HWND notify = nullptr;
    // Zero when no timer is pending. Whoever takes a nonzero id under the mutex also zeroes it, so
    // the same id is not killed twice.
    UINT timer = 0;
};

namespace
{

constexpr UINT kMediaPeriodMs = 10;
// What is handed to the output ahead of the clock.
constexpr std::int64_t kLeadMs = 100;

// Kept per thread, so mediaGetErrorText finds the text only on the thread whose call failed.
thread_local std::string gMediaFailure;

std::mutex& MediaMutex()
{
    static std::mutex* m = new std::mutex;
    return *m;
}
std::set<HMEDIA>& OpenMedia()
{
    static std::set<HMEDIA>* s = new std::set<HMEDIA>;
    return *s;
}
// Looks the pointer up without dereferencing it, so a null or closed handle can be tested.
bool Valid(HMEDIA media)
{
    std::lock_guard lock(MediaMutex());
    return media != nullptr && OpenMedia().count(media) != 0;
}

std::int64_t Frames(const MediaObject* m)
{
    return static_cast<std::int64_t>(m->clip.Frames());
}

// At 44100 Hz, 66150 frames give 66150 * 1000 / 44100 = 1500 ms.
DWORD ToMs(const MediaObject* m, std::int64_t frames)
{
    return m->clip.sampleRate > 0 ? static_cast<DWORD>(frames * 1000 / m->clip.sampleRate) : 0;
}

// Moves the position with the clock and feeds the output; at the end the
// play stops and its window is told (the lock held).
void Advance(MediaObject* m)
{
    if (!m->playing)
        return;
    const std::int64_t total = Frames(m);
    // Half a second after a start at frame 0, at 44100 Hz: 500000000 * 44100 / 1000000000 = 22050
    // frames.
    const std::int64_t elapsed = (mm::NowNanos() - m->startNanos) * m->clip.sampleRate / 1000000000;
    m->position = std::min(total, m->startFrame + elapsed);
    if (m->output)
    {
        // With the position at 22050 the lead adds 100 * 44100 / 1000 = 4410, so frames up to
        // 26460 are offered, or up to the clip's end if that comes first.
        const std::int64_t until = std::min(total, m->position + kLeadMs * m->clip.sampleRate / 1000);
        if (until > m->written)
        {
            // Samples are interleaved, hence the factor of channels. After a short write the
            // remainder is offered again on the next call, since written grows by n.
            const long n = m->output->Write(m->clip.samples.data() + m->written * m->clip.channels,
                                            static_cast<long>(until - m->written));
            if (n > 0)
                m->written += n;
        }
    }
    if (m->position >= total)
    {
        // Clearing playing and notify here makes the end message go out once, however often
        // Advance is called later.
        m->playing = false;
        if (m->notify)
            mm::PostToWindow(m->notify, MM_MCINOTIFY, MCI_NOTIFY_SUCCESSFUL, reinterpret_cast<LPARAM>(m));
        m->notify = nullptr;
    }
}

void MediaTick(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR)
{
    auto* m = reinterpret_cast<MediaObject*>(user);
    UINT done = 0;
    {
        std::lock_guard lock(m->mutex);
        Advance(m);
        if (!m->playing && m->timer != 0)
        {
            done = m->timer;
            m->timer = 0;
        }
    }
    // Killing the timer from its own callback returns at once.
    if (done != 0)
        timeKillEvent(done);
}

// Stops the timer outside the object's lock (killing waits for a tick).
void StopTimer(MediaObject* m)
{
    UINT timer = 0;
    {
        std::lock_guard lock(m->mutex);
        // Lets a play that has just reached its end report success before it is marked stopped.
        Advance(m);
        m->playing = false;
        timer = m->timer;
        m->timer = 0;
    }
    if (timer != 0)
        timeKillEvent(timer);
}

} // namespace

MMRESULT mediaOpen(const char* path, HMEDIA* media)
{
    if (path == nullptr || media == nullptr)
        return MMSYSERR_INVALPARAM;
    auto m = std::make_unique<MediaObject>();
    std::string error;
    if (!mm::ReadAudioFile(path, &m->clip, &error) || m->clip.sampleRate <= 0 || m->clip.channels <= 0)
    {
        gMediaFailure = error;
        return MEDIAERR_INVALID_FILE;
    }
    *media = m.release();
    std::lock_guard lock(MediaMutex());
    OpenMedia().insert(*media);
    return MMSYSERR_NOERROR;
}

MMRESULT mediaLength(HMEDIA media, DWORD* ms)
{
    if (!Valid(media) || ms == nullptr)
        return MMSYSERR_INVALHANDLE;
    std::lock_guard lock(media->mutex);
    *ms = ToMs(media, Frames(media));
    return MMSYSERR_NOERROR;
}

MMRESULT mediaPosition(HMEDIA media, DWORD* ms)
{
    if (!Valid(media) || ms == nullptr)
        return MMSYSERR_INVALHANDLE;
    std::lock_guard lock(media->mutex);
    Advance(media);
    *ms = ToMs(media, media->position);
    return MMSYSERR_NOERROR;
}

MMRESULT mediaPlay(HMEDIA media, DWORD fromMs, HWND notify)
{
    if (!Valid(media))
        return MMSYSERR_INVALHANDLE;
    // Must come before the lock below, as StopTimer takes the same non-recursive mutex. If the old
    // play had reached its end, this clears notify and no superseded message follows.
    StopTimer(media);
    std::lock_guard lock(media->mutex);
    const std::int64_t from = static_cast<std::int64_t>(fromMs) * media->clip.sampleRate / 1000;
    // Starting exactly at the end is allowed: the Advance below finishes the play at once and the
    // next tick removes the timer.
    if (from > Frames(media))
        return MEDIAERR_OUT_OF_RANGE;
    if (media->notify && media->notify != notify)
        mm::PostToWindow(media->notify, MM_MCINOTIFY, MCI_NOTIFY_SUPERSEDED, reinterpret_cast<LPARAM>(media));
    media->notify = nullptr;
    // The fake clock plays without sound; otherwise the sound card must be there.
    media->output.reset();
    if (!mm::IsFakeClock())
    {
        std::string error;
        media->output = mm::OpenPcmOutput(media->clip.sampleRate, media->clip.channels, &error);
        if (!media->output)
        {
            gMediaFailure = error;
            return MEDIAERR_NO_OUTPUT;
        }
    }
    media->startFrame = from;
    media->position = from;
    media->written = from;
    media->startNanos = mm::NowNanos();
    media->notify = notify;
    media->playing = true;
    // With the lock held, a tick that fires at once waits until the timer id has been stored.
    media->timer = timeSetEvent(kMediaPeriodMs, 1, &MediaTick, reinterpret_cast<DWORD_PTR>(media), TIME_PERIODIC);
    if (media->timer == 0)
    {
        media->playing = false;
        media->output.reset();
        return MMSYSERR_NOMEM;
    }
    Advance(media);
    return MMSYSERR_NOERROR;
}

MMRESULT mediaStop(HMEDIA media)
{
    if (!Valid(media))
        return MMSYSERR_INVALHANDLE;
    // A play cut short here sends no message, as notify is cleared below without a post.
    StopTimer(media);
    std::lock_guard lock(media->mutex);
    if (media->output)
        media->output->Drop();
    media->output.reset();
    media->notify = nullptr;
    return MMSYSERR_NOERROR;
}

MMRESULT mediaClose(HMEDIA media)
{
    if (!Valid(media))
        return MMSYSERR_INVALHANDLE;
    // The timer goes first because its callback holds a raw pointer to the object; the handle then
    // leaves the set before the memory is freed.
    StopTimer(media);
    {
        std::lock_guard lock(MediaMutex());
        OpenMedia().erase(media);
    }
    delete media;
    return MMSYSERR_NOERROR;
}

MMRESULT mediaGetErrorText(MMRESULT error, char* text, UINT textSize)
{
    if (text == nullptr || textSize == 0)
        return MMSYSERR_INVALPARAM;
    std::string s;
    switch (error)
    {
    case MMSYSERR_NOERROR:
        s = "The operation completed successfully.";
        break;
    case MMSYSERR_INVALHANDLE:
        s = "The media handle is not valid.";
        break;
    case MMSYSERR_NOMEM:
        s = "There is not enough memory to play.";
        break;
    case MEDIAERR_INVALID_FILE:
        s = "The file cannot be played: " + gMediaFailure;
        break;
    case MEDIAERR_NO_OUTPUT:
        s = gMediaFailure.empty() ? std::string("There is no wave output device.") : gMediaFailure;
        break;
    case MEDIAERR_OUT_OF_RANGE:
        s = "The position lies beyond the end of the file.";
        break;
    default:
        return MMSYSERR_BADERRNUM;
    }
    // Text too long for the buffer is cut and still ends in a null character.
    std::snprintf(text, textSize, "%s", s.c_str());
    return MMSYSERR_NOERROR;
}

} // namespace win
