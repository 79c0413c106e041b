// Wave input from the synthesizer's loopback tap, on the fake clock.
#include "win/mixer.h"
#include "win/mm_synth.h"
#include "win/mm_test.h"
#include "win/multimedia.h"
#include "win/wave.h"
#include "win/window.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>
#include <vector>

namespace {

// Drives the wave input and mixer calls through their public API and checks what they report. In
// the loopback tests the fixture opens a window whose procedure turns wave input messages into
// notes. A test queues buffers, moves the fake clock by hand, dispatches the waiting messages and
// then reads the notes, so the results follow exact frame counts instead of real time. The sound
// card and mixer tests do without the fixture and adapt to whether the synthesizer and /dev/snd
// are there.
struct WaveInNote
{
    win::UINT message;
    win::WAVEHDR* header;
    win::DWORD bytes;
};

std::vector<WaveInNote> gWaveInNotes;

// The byte count is copied when the message is dispatched, so a note keeps it even if the header
// changes later. The header pointer itself is kept, so it must outlive the note. A message without
// a header is noted with 0 bytes.
win::LRESULT WaveInSinkProc(win::HWND hwnd, win::UINT message, win::WPARAM wParam, win::LPARAM lParam)
{
    if (message == win::MM_WIM_OPEN || message == win::MM_WIM_DATA || message == win::MM_WIM_CLOSE) {
        auto* header = reinterpret_cast<win::WAVEHDR*>(lParam);
        gWaveInNotes.push_back({message, header, header ? header->dwBytesRecorded : 0});
        return 0;
    }
    return win::DefWindowProc(hwnd, message, wParam, lParam);
}

// Messages wait in the queue until this runs, so a test sees new notes only after calling it.
// PM_REMOVE lets the loop end: a message left in the queue would be found again forever.
void DispatchWaveIn()
{
    win::MSG message;
    while (win::PeekMessage(&message, nullptr, 0, 0, win::PM_REMOVE))
        win::DispatchMessage(&message);
}

win::WAVEFORMATEX PcmFormat(int rate, int channels, int bits)
{
    win::WAVEFORMATEX f;
    f.wFormatTag = win::WAVE_FORMAT_PCM;
    f.nChannels = static_cast<win::WORD>(channels);
    f.nSamplesPerSec = static_cast<win::DWORD>(rate);
    // Bytes per frame over all channels: 2 channels of 16 bits give 4, 1 channel of 8 bits gives
    // 1. The frame and byte sums in the tests rest on this.
    f.nBlockAlign = static_cast<win::WORD>(channels * bits / 8);
    f.nAvgBytesPerSec = f.nSamplesPerSec * f.nBlockAlign;
    f.wBitsPerSample = static_cast<win::WORD>(bits);
    return f;
}

class WaveInTap : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        win::test::UseFakeMultimediaClock(1000);
        win::test::WaveInSetup setup;
        // Leaves sound cards out, so the loopback is the only device and has id 0 whatever machine
        // runs the test.
        setup.alsa = false;
        win::test::SetUpWaveInDevices(setup);
        // Skipping returns from SetUp at once and the test body does not run, but TearDown still
        // does. window_ is then null, which is why TearDown checks it.
        if (!win::synth::IsAvailable())
            GTEST_SKIP() << "no synthesizer";
        win::WNDCLASS wc{};
        wc.lpfnWndProc = &WaveInSinkProc;
        wc.lpszClassName = "WaveInTapSink";
        win::RegisterClass(&wc);
        window_ = win::CreateWindow("WaveInTapSink", "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
        // The notes are global and outlive a test; clearing them lets each test count from index
        // 0.
        gWaveInNotes.clear();
        // Zeroed storage means that any sound found later must have been written by the recording.
        for (auto& b : buffers_)
            b.assign(32768, 0);
    }

    void TearDown() override
    {
        if (window_)
            win::DestroyWindow(window_);
        // The clock is shared by the whole process, so later tests would otherwise stay on the
        // fake one.
        win::test::UseRealMultimediaClock();
    }

    // Hands both buffers to an open device, in the order in which they are to fill: headers_[0]
    // first, then headers_[1]. A failed ASSERT here leaves only this function, not the calling
    // test.
    void Queue(win::HWAVEIN in)
    {
        for (int i = 0; i < 2; ++i) {
            headers_[i] = win::WAVEHDR{};
            headers_[i].lpData = buffers_[i].data();
            headers_[i].dwBufferLength = 32768;
            // A header has to be prepared before it can be queued.
            ASSERT_EQ(win::waveInPrepareHeader(in, &headers_[i], sizeof headers_[i]), win::MMSYSERR_NOERROR);
            ASSERT_EQ(win::waveInAddBuffer(in, &headers_[i], sizeof headers_[i]), win::MMSYSERR_NOERROR);
        }
    }

    win::HWND window_ = nullptr;
    std::vector<char> buffers_[2];
    win::WAVEHDR headers_[2];
};

TEST_F(WaveInTap, DeviceZeroIsTheLoopbackWithEveryFormat)
{
    ASSERT_EQ(win::waveInGetNumDevs(), 1u);
    win::WAVEINCAPS caps;
    ASSERT_EQ(win::waveInGetDevCaps(0, &caps, sizeof caps), win::MMSYSERR_NOERROR);
    EXPECT_STREQ(caps.szPname, "Software Synthesizer (loopback)");
    // Twelve bits, one for each standard format: 11.025, 22.05 and 44.1 kHz, each in mono and
    // stereo, each with 8 and 16 bits.
    EXPECT_EQ(caps.dwFormats, 0xFFFu);
    // The loopback is the only device, so id 1 is already past the end.
    EXPECT_EQ(win::waveInGetDevCaps(1, &caps, sizeof caps), win::MMSYSERR_BADDEVICEID);
    // Two formats that must pass, then three that each break one rule: the rate, the sample size
    // and the channel count.
    const struct
    {
        win::WAVEFORMATEX format;
        win::MMRESULT result;
    } cases[] = {
        {PcmFormat(44100, 2, 16), win::MMSYSERR_NOERROR}, {PcmFormat(11025, 1, 8), win::MMSYSERR_NOERROR},
        {PcmFormat(48000, 2, 16), win::WAVERR_BADFORMAT}, {PcmFormat(22050, 2, 24), win::WAVERR_BADFORMAT},
        {PcmFormat(44100, 3, 16), win::WAVERR_BADFORMAT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format.nSamplesPerSec);
        // A query only asks whether the format would do. It opens nothing, so no handle is needed
        // and nothing has to be closed between cases.
        EXPECT_EQ(win::waveInOpen(nullptr, 0, &c.format, 0, 0, win::WAVE_FORMAT_QUERY), c.result);
    }
}

TEST_F(WaveInTap, BuffersFillInStepWithTheClockAndResetReturnsThemBeforeClose)
{
    const win::WAVEFORMATEX format = PcmFormat(44100, 2, 16);
    win::HWAVEIN in = nullptr;
    ASSERT_EQ(win::waveInOpen(&in, 0, &format, reinterpret_cast<win::DWORD_PTR>(window_), 0, win::CALLBACK_WINDOW),
              win::MMSYSERR_NOERROR);
    // One capture of the synthesizer at a time.
    win::HWAVEIN second = nullptr;
    // CALLBACK_NULL keeps this attempt from sending anything to the window, so it cannot disturb
    // the note counts below.
    EXPECT_EQ(win::waveInOpen(&second, 0, &format, 0, 0, win::CALLBACK_NULL), win::MMSYSERR_ALLOCATED);
    Queue(in);
    DispatchWaveIn();
    ASSERT_EQ(gWaveInNotes.size(), 1u);
    EXPECT_EQ(gWaveInNotes[0].message, win::MM_WIM_OPEN);
    // Nothing moves until the device starts, nor while the clock stands.
    win::test::AdvanceMultimediaClock(500);
    // The 500 ms before the start must not count. They would be 22050 frames, more than the 16384
    // that both buffers hold together.
    ASSERT_EQ(win::waveInStart(in), win::MMSYSERR_NOERROR);
    DispatchWaveIn();
    EXPECT_EQ(gWaveInNotes.size(), 1u);
    // 32768 bytes are 8192 frames: 185.8 ms.
    win::test::AdvanceMultimediaClock(185);
    // 185 ms make 8158 whole frames, 34 short of a full buffer. One more millisecond makes 8202,
    // so the buffer comes back and 10 frames go into the next one.
    DispatchWaveIn();
    EXPECT_EQ(gWaveInNotes.size(), 1u);
    win::test::AdvanceMultimediaClock(1);
    DispatchWaveIn();
    ASSERT_EQ(gWaveInNotes.size(), 2u);
    EXPECT_EQ(gWaveInNotes[1].message, win::MM_WIM_DATA);
    EXPECT_EQ(gWaveInNotes[1].header, &headers_[0]);
    EXPECT_EQ(gWaveInNotes[1].bytes, 32768u);
    EXPECT_TRUE(headers_[0].dwFlags & win::WHDR_DONE);
    // Closing with a buffer queued is refused.
    EXPECT_EQ(win::waveInClose(in), win::WAVERR_STILLPLAYING);
    win::test::AdvanceMultimediaClock(50);
    // Returns the partly filled second buffer, which lifts the bar to closing.
    ASSERT_EQ(win::waveInReset(in), win::MMSYSERR_NOERROR);
    // After the reset the clock moves nothing any more.
    win::test::AdvanceMultimediaClock(1000);
    ASSERT_EQ(win::waveInClose(in), win::MMSYSERR_NOERROR);
    DispatchWaveIn();
    // Open, two data messages and close. Nothing was dispatched between the reset and the close,
    // so the order of the last two is the order in which they were sent.
    ASSERT_EQ(gWaveInNotes.size(), 4u);
    EXPECT_EQ(gWaveInNotes[2].message, win::MM_WIM_DATA);
    EXPECT_EQ(gWaveInNotes[2].header, &headers_[1]);
    // 236 ms make 10407 frames; the first buffer took 8192 of them.
    EXPECT_EQ(gWaveInNotes[2].bytes, (10407u - 8192u) * 4u);
    EXPECT_EQ(gWaveInNotes[3].message, win::MM_WIM_CLOSE);
}

TEST_F(WaveInTap, TheTapCarriesTheSynthesizersSound)
{
    // A note played on the synthesizer while the tap records.
    win::HMIDIOUT out = nullptr;
    win::UINT synth = 0;
    // Stops at the first software synthesizer. If there is none, synth ends equal to the device
    // count and the assertion after the loop fails.
    for (; synth < win::midiOutGetNumDevs(); ++synth) {
        win::MIDIOUTCAPS caps;
        win::midiOutGetDevCaps(synth, &caps, sizeof caps);
        if (caps.wTechnology == win::MOD_SWSYNTH)
            break;
    }
    ASSERT_LT(synth, win::midiOutGetNumDevs());
    ASSERT_EQ(win::midiOutOpen(&out, synth, 0, 0, win::CALLBACK_NULL), win::MMSYSERR_NOERROR);
    const win::WAVEFORMATEX format = PcmFormat(22050, 1, 16);
    win::HWAVEIN in = nullptr;
    ASSERT_EQ(win::waveInOpen(&in, 0, &format, reinterpret_cast<win::DWORD_PTR>(window_), 0, win::CALLBACK_WINDOW),
              win::MMSYSERR_NOERROR);
    Queue(in);
    ASSERT_EQ(win::waveInStart(in), win::MMSYSERR_NOERROR);
    // A short message carries its status in the lowest byte: 0x90 is note on for the first
    // channel, 0x45 the key and 0x7F the velocity. The later 0x004580 is the note off for the same
    // key.
    win::midiOutShortMsg(out, 0x7F4590);
    win::test::AdvanceMultimediaClock(300);
    win::midiOutShortMsg(out, 0x004580);
    // 300 ms make 6615 frames, or 13230 bytes, well below the 32768 of one buffer. No buffer fills
    // by itself, so it is the reset that hands the sound back.
    win::waveInReset(in);
    win::waveInClose(in);
    win::midiOutClose(out);
    DispatchWaveIn();
    int peak = 0;
    win::DWORD total = 0;
    for (const WaveInNote& n : gWaveInNotes) {
        // Open and close messages carry no recorded buffer, so their header must not be read.
        if (n.message != win::MM_WIM_DATA)
            continue;
        total += n.bytes;
        const auto* samples = reinterpret_cast<const std::int16_t*>(n.header->lpData);
        // n.bytes / 2 is the number of 16-bit samples, so only the recorded part of a buffer is
        // searched. Widening to int gives the lowest sample, -32768, a valid absolute value.
        for (win::DWORD i = 0; i < n.bytes / 2; ++i)
            peak = std::max(peak, std::abs(static_cast<int>(samples[i])));
    }
    // 300 ms at 22.05 kHz mono, 16-bit.
    EXPECT_NEAR(static_cast<double>(total), 300 * 22.05 * 2, 8);
    // Silence would leave the peak at 0; the byte count alone would not show whether the note was
    // heard.
    EXPECT_GT(peak, 1000);
}

// Sound cards' capture devices follow the loopback; a machine without
// /dev/snd has only the loopback.
TEST(WaveInCards, SoundCardsFollowTheLoopback)
{
    win::test::UseFakeMultimediaClock(1000);
    win::test::WaveInSetup none;
    none.tap = false;
    win::test::SetUpWaveInDevices(none);
    EXPECT_EQ(win::waveInGetNumDevs(), 0u);
    win::test::WaveInSetup cards;
    cards.tap = false;
    win::test::SetUpWaveInDevices(cards);
    const win::UINT count = win::waveInGetNumDevs();
    if (access("/dev/snd", F_OK) != 0) {
        EXPECT_EQ(count, 0u);
        // This test has no fixture to tidy up after it, and GTEST_SKIP returns at once, so the
        // default devices and the real clock are put back first.
        win::test::SetUpWaveInDevices(win::test::WaveInSetup{});
        win::test::UseRealMultimediaClock();
        GTEST_SKIP() << "no /dev/snd: no sound card to capture from";
    }
    // Each card's device takes the capture format and reports its buffers
    // (its own thread reads the card, whatever the clock).
    for (win::UINT id = 0; id < count; ++id) {
        win::WAVEINCAPS caps;
        ASSERT_EQ(win::waveInGetDevCaps(id, &caps, sizeof caps), win::MMSYSERR_NOERROR);
        SCOPED_TRACE(caps.szPname);
        EXPECT_NE(caps.szPname[0], '\0');
        const win::WAVEFORMATEX format = PcmFormat(44100, 2, 16);
        win::HWAVEIN in = nullptr;
        if (win::waveInOpen(&in, id, &format, 0, 0, win::CALLBACK_NULL) != win::MMSYSERR_NOERROR)
            continue; // busy with another program
        // 4096 bytes are 1024 frames, about 23 ms of sound.
        std::vector<char> buffer(4096);
        win::WAVEHDR header;
        header.lpData = buffer.data();
        header.dwBufferLength = 4096;
        ASSERT_EQ(win::waveInPrepareHeader(in, &header, sizeof header), win::MMSYSERR_NOERROR);
        ASSERT_EQ(win::waveInAddBuffer(in, &header, sizeof header), win::MMSYSERR_NOERROR);
        ASSERT_EQ(win::waveInStart(in), win::MMSYSERR_NOERROR);
        // The reset follows the start at once, so the buffer may come back with little or nothing
        // in it. Only the done flag is checked, not the byte count.
        ASSERT_EQ(win::waveInReset(in), win::MMSYSERR_NOERROR);
        EXPECT_TRUE(header.dwFlags & win::WHDR_DONE);
        EXPECT_EQ(win::waveInClose(in), win::MMSYSERR_NOERROR);
    }
    win::test::SetUpWaveInDevices(win::test::WaveInSetup{});
    win::test::UseRealMultimediaClock();
}

// The mixers: the synthesizer's first, its levels acting where they should;
// the sound cards' after it.
TEST(MixerDevices, TheSynthesizersMixerComesFirst)
{
    win::test::MixerSetup setup;
    win::test::SetUpMixerDevices(setup);
    if (!win::synth::IsAvailable())
        GTEST_SKIP() << "no synthesizer";
    const win::UINT count = win::mixerGetNumDevs();
    ASSERT_GE(count, 1u);
    win::MIXERCAPS caps;
    ASSERT_EQ(win::mixerGetDevCaps(0, &caps, sizeof caps), win::MMSYSERR_NOERROR);
    EXPECT_STREQ(caps.szPname, "Software Synthesizer");
    EXPECT_EQ(caps.cDestinations, 2u);
    // Destination, source and their names as the capture dialog shows them.
    const struct
    {
        win::DWORD destination;
        win::DWORD flags;
        win::DWORD component;
        const char* name;
    } lines[] = {
        {0, win::MIXER_GETLINEINFOF_DESTINATION, win::MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, "Speakers"},
        {0, win::MIXER_GETLINEINFOF_SOURCE, win::MIXERLINE_COMPONENTTYPE_SRC_SYNTHESIZER, "Software Synthesizer (WAV out)"},
        {1, win::MIXER_GETLINEINFOF_DESTINATION, win::MIXERLINE_COMPONENTTYPE_DST_WAVEIN, "Recording Control"},
        {1, win::MIXER_GETLINEINFOF_SOURCE, win::MIXERLINE_COMPONENTTYPE_SRC_ANALOG, "Stereo Mix (synthesizer loopback)"},
    };
    for (const auto& l : lines) {
        SCOPED_TRACE(l.name);
        win::MIXERLINE line;
        line.dwDestination = l.destination;
        // A null mixer object stands for device id 0, the synthesizer's mixer.
        ASSERT_EQ(win::mixerGetLineInfo(nullptr, &line, l.flags), win::MMSYSERR_NOERROR);
        EXPECT_EQ(line.dwComponentType, l.component);
        EXPECT_STREQ(line.szName, l.name);
        // The source flag must be set on source lines and clear on destinations; both sides are
        // reduced to true or false to compare them.
        EXPECT_EQ((line.fdwLine & win::MIXERLINE_LINEF_SOURCE) != 0, l.flags == win::MIXER_GETLINEINFOF_SOURCE);
    }
    if (access("/dev/snd", F_OK) != 0) {
        EXPECT_EQ(count, 1u) << "no /dev/snd, no sound card's mixer";
    }
}

TEST(MixerDevices, EveryLineOfTheSoundCardsHasReadableControls)
{
    win::test::MixerSetup setup;
    win::test::SetUpMixerDevices(setup);
    if (access("/dev/snd", F_OK) != 0)
        GTEST_SKIP() << "no /dev/snd: no sound card's mixer";
    const win::UINT count = win::mixerGetNumDevs();
    win::MIXERCAPS caps;
    // The synthesizer's mixer takes id 0 when it is there, so the cards start at 1, otherwise at
    // 0.
    for (win::UINT id = win::synth::IsAvailable() ? 1 : 0; id < count; ++id) {
        ASSERT_EQ(win::mixerGetDevCaps(id, &caps, sizeof caps), win::MMSYSERR_NOERROR);
        SCOPED_TRACE(caps.szPname);
        // The mixer calls take a device id in place of a handle, so no mixer has to be opened or
        // closed here.
        const auto mixer = reinterpret_cast<win::HMIXEROBJ>(static_cast<win::UINT_PTR>(id));
        for (win::DWORD d = 0; d < caps.cDestinations; ++d) {
            win::MIXERLINE destination;
            destination.dwDestination = d;
            ASSERT_EQ(win::mixerGetLineInfo(mixer, &destination, win::MIXER_GETLINEINFOF_DESTINATION), win::MMSYSERR_NOERROR);
            // cConnections is the number of sources feeding this destination. A source is
            // addressed by the pair of both indices, so its numbering starts again at 0 for each
            // destination.
            for (win::DWORD source = 0; source < destination.cConnections; ++source) {
                win::MIXERLINE line;
                line.dwDestination = d;
                line.dwSource = source;
                ASSERT_EQ(win::mixerGetLineInfo(mixer, &line, win::MIXER_GETLINEINFOF_SOURCE), win::MMSYSERR_NOERROR);
                win::MIXERCONTROL controls[2];
                win::MIXERLINECONTROLS query;
                query.dwLineID = line.dwLineID;
                // Tells the call how many entries controls can hold. The loop below reads the
                // count back from query after the call instead of assuming two.
                query.cControls = 2;
                query.pamxctrl = controls;
                ASSERT_EQ(win::mixerGetLineControls(mixer, &query, win::MIXER_GETLINECONTROLSF_ALL), win::MMSYSERR_NOERROR);
                for (win::DWORD c = 0; c < query.cControls; ++c) {
                    win::MIXERCONTROLDETAILS_UNSIGNED value;
                    win::MIXERCONTROLDETAILS details;
                    details.dwControlID = controls[c].dwControlID;
                    details.paDetails = &value;
                    EXPECT_EQ(win::mixerGetControlDetails(mixer, &details, win::MIXER_OBJECTF_MIXER), win::MMSYSERR_NOERROR);
                    // The value is unsigned, so only the upper limit the control itself reports
                    // needs checking.
                    EXPECT_LE(value.dwValue, controls[c].dwMaximum);
                }
            }
        }
    }
}

} // namespace
