/*
 * Plays notes on the software synthesizer, opened as MIDI output device 0, then renders its sound
 * into buffers and measures the samples: peak, first loud frame, level and largest jump. The sound
 * moves on as frames are rendered, so the tests reset the device and render two seconds to let one
 * note die before the next. What a test leaves ringing could reach the following one, which is why
 * the fixture does the same before each test. Without a SoundFont the fixture skips; the test of
 * the sample conversion needs neither device nor SoundFont.
 */
#include "win/mm_synth.h"
#include "win/mm_test.h"
#include "win/multimedia.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

using namespace win;

namespace
{

// The largest magnitude over both interleaved channels, or 0 for an empty buffer.
float Peak(const std::vector<float>& samples)
{
    float peak = 0.0f;
    for (float s : samples)
        peak = std::max(peak, std::fabs(s));
    return peak;
}

// Renders `ms` milliseconds of stereo audio.
std::vector<float> Render(int ms)
{
    // Multiplied before dividing, so that little is lost to rounding: at 44100 Hz, 50 ms are 2205
    // frames or 4410 floats. A fatal assertion cannot be used here, since the function returns a
    // value.
    const int frames = synth::SampleRate() * ms / 1000;
    std::vector<float> buffer(static_cast<std::size_t>(frames) * 2, 0.0f);
    EXPECT_EQ(synth::RenderFloat(buffer.data(), frames), frames);
    return buffer;
}

class SynthTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        test::MidiDeviceSetup setup;
        setup.synthesizer = true;
        setup.alsa = false;
        setup.recordingOutputs = 0;
        setup.recordingInputs = 0;
        test::SetUpMidiDevices(setup);
        // A skip here leaves out the test body, but TearDown still runs.
        if (!synth::IsAvailable())
            GTEST_SKIP() << "no General MIDI SoundFont installed";
        ASSERT_GE(midiOutGetNumDevs(), 1u);
        MIDIOUTCAPS caps;
        ASSERT_EQ(midiOutGetDevCaps(0, &caps, sizeof caps), MMSYSERR_NOERROR);
        ASSERT_STREQ(caps.szPname, "Software Synthesizer");
        EXPECT_EQ(caps.wTechnology, MOD_SWSYNTH);
        EXPECT_GT(caps.wVoices, 0);
        ASSERT_EQ(midiOutOpen(&out, 0, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
        // Let anything a previous test left ring out.
        ASSERT_EQ(midiOutReset(out), MMSYSERR_NOERROR);
        Render(2000);
    }
    void TearDown() override
    {
        // Still null when SetUp skipped or failed before the open.
        if (out != nullptr)
            midiOutClose(out);
        test::SetUpMidiDevices(test::MidiDeviceSetup{});
    }

    HMIDIOUT out = nullptr;
};

TEST_F(SynthTest, RendersSilenceWhenNothingPlays)
{
    EXPECT_LT(Peak(Render(200)), 1e-4f);
}

TEST_F(SynthTest, ShortNoteSequenceIsAudible)
{
    struct Note
    {
        DWORD program;
        DWORD on;
    };
    // A program of 0 means that no program change is sent. It cannot be confused with piano, whose
    // message is 0xC0 and not 0.
    const Note notes[] = {
        {0xC0 | (0u << 8), 0x00643C90},  // piano, C4
        {0xC1 | (40u << 8), 0x00704391}, // violin, G4
        {0, 0x00702399},                 // drums: crash on channel 10
    };
    for (const Note& n : notes)
    {
        SCOPED_TRACE(testing::Message() << std::hex << n.on);
        if (n.program != 0)
        {
            ASSERT_EQ(midiOutShortMsg(out, n.program), MMSYSERR_NOERROR);
        }
        ASSERT_EQ(midiOutShortMsg(out, n.on), MMSYSERR_NOERROR);
        const float peak = Peak(Render(150));
        EXPECT_GT(peak, 0.01f);
        ASSERT_EQ(midiOutReset(out), MMSYSERR_NOERROR);
        // Renders the release away, so that the next peak belongs to the next note alone.
        Render(2000);
    }
    // After the reset and the release, silence again.
    EXPECT_LT(Peak(Render(100)), 1e-3f);
}

TEST_F(SynthTest, Int16RenderingMatchesTheSound)
{
    ASSERT_EQ(midiOutShortMsg(out, 0x007F3090), MMSYSERR_NOERROR);
    const int frames = synth::SampleRate() / 10;
    std::vector<std::int16_t> pcm(static_cast<std::size_t>(frames) * 2);
    ASSERT_EQ(synth::RenderInt16(pcm.data(), frames), frames);
    int peak = 0;
    for (std::int16_t s : pcm)
        peak = std::max(peak, std::abs(static_cast<int>(s)));
    // 300 of 32768 is about 0.009, close to the 0.01 asked of the float rendering.
    EXPECT_GT(peak, 300);
    // A null buffer is refused by reporting 0 frames rendered.
    EXPECT_EQ(synth::RenderFloat(nullptr, frames), 0);
}

// The synthesizer takes messages at the start of its blocks: after
// FinishBlock a note sounds from the same frame whatever was rendered
// before, so that two recordings of one score in one process agree.
TEST_F(SynthTest, ANoteAfterFinishBlockStartsAtTheSameFrameWhateverCameBefore)
{
    // The first note the synthesizer plays after it is made starts some
    // frames later than the others: it is played and let die first.
    ASSERT_EQ(midiOutShortMsg(out, 0x007F3C90), MMSYSERR_NOERROR);
    Render(50);
    ASSERT_EQ(midiOutReset(out), MMSYSERR_NOERROR);
    Render(2000);
    int firstOnset = -1;
    // The counts leave the synthesizer at different points when FinishBlock is called. The first,
    // 0, renders nothing ahead and sets the onset that the others must match.
    for (const int before : {0, 1, 7, 40, 63, 64, 100, 4097})
    {
        SCOPED_TRACE(before);
        if (before > 0)
        {
            std::vector<float> ahead(static_cast<std::size_t>(before) * 2);
            ASSERT_EQ(synth::RenderFloat(ahead.data(), before), before);
        }
        synth::FinishBlock();
        ASSERT_EQ(midiOutShortMsg(out, 0x007F3C90), MMSYSERR_NOERROR);
        const std::vector<float> sound = Render(50);
        const auto loud = std::find_if(sound.begin(), sound.end(), [](float v) { return std::fabs(v) > 1e-3f; });
        ASSERT_NE(loud, sound.end());
        // The samples are interleaved in pairs, so half the index is the frame: sample 401 lies in
        // frame 200.
        const int onset = static_cast<int>((loud - sound.begin()) / 2);
        if (firstOnset < 0)
            firstOnset = onset;
        EXPECT_EQ(onset, firstOnset);
        ASSERT_EQ(midiOutReset(out), MMSYSERR_NOERROR);
        Render(2000);
    }
}

TEST(SynthSamples, FloatSamplesSaturateAtTheInt16Limits)
{
    struct Case
    {
        float in;
        int out;
    };
    // Full scale is 32768, so 0.5 gives 16384, while 1.0 would give 32768 and is held at 32767.
    // 1/65536 scales to exactly 0.5 and rounds up to 1. NaN compares false with either limit, so
    // clamping alone would not settle it; it has to give 0.
    const Case cases[] = {
        {0.0f, 0},          {0.5f, 16384},     {-0.5f, -16384},  {1.0f, 32767},
        {-1.0f, -32768},    {1.5f, 32767},     {-1.5f, -32768},  {40.0f, 32767},
        {-40.0f, -32768},   {1e30f, 32767},    {-1e30f, -32768}, {0.99997f, 32767},
        {1.0f / 65536.0f, 1}, // rounded, not truncated
        {std::numeric_limits<float>::infinity(), 32767},
        {-std::numeric_limits<float>::infinity(), -32768},
        {std::numeric_limits<float>::quiet_NaN(), 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.in);
        EXPECT_EQ(synth::SaturateToInt16(c.in), c.out);
    }
}

// Levels are measured with the SoundFont the project installs, whatever the
// machine's default is.
class SynthLevelTest : public SynthTest
{
  protected:
    static void SetUpTestSuite()
    {
        // Runs before the first SetUp of this suite, so the variable is in place when the devices
        // are set up. It replaces a value from outside and stays set for the rest of the process.
        setenv("VELMORA_SOUNDFONT", "/usr/share/sounds/sf2/TimGM6mb.sf2", 1);
    }

    // Peak in dB of full scale of the int16 rendering of `ms` milliseconds.
    double PeakDb(int ms, int* largestStep = nullptr)
    {
        const int frames = synth::SampleRate() * ms / 1000;
        std::vector<std::int16_t> pcm(static_cast<std::size_t>(frames) * 2);
        EXPECT_EQ(synth::RenderInt16(pcm.data(), frames), frames);
        int peak = 0;
        int step = 0;
        for (std::size_t i = 0; i < pcm.size(); ++i)
        {
            peak = std::max(peak, std::abs(static_cast<int>(pcm[i])));
            // Compares samples two apart, which are neighbours in the same channel; adjacent ones
            // would compare left with right.
            if (i >= 2)
                step = std::max(step, std::abs(pcm[i] - pcm[i - 2]));
        }
        if (largestStep)
            *largestStep = step;
        // Half of full scale, 16384, gives about -6 dB. A peak of 0 has no logarithm, so -200
        // stands for silence.
        return peak == 0 ? -200.0 : 20.0 * std::log10(peak / 32768.0);
    }
    void Silence()
    {
        ASSERT_EQ(midiOutReset(out), MMSYSERR_NOERROR);
        Render(2000);
    }
};

TEST_F(SynthLevelTest, AFortissimoPianoNoteIsLoudAndUnclipped)
{
    ASSERT_EQ(midiOutShortMsg(out, 0x007F3C90), MMSYSERR_NOERROR);
    const double peak = PeakDb(600);
    // The two limits correspond to peaks of about 5200 and 29200 out of 32768.
    EXPECT_GT(peak, -16.0);
    EXPECT_LT(peak, -1.0);
}

TEST_F(SynthLevelTest, VelocityIsHeardAsLevel)
{
    const int velocities[] = {24, 48, 80, 127};
    double previous = -200.0;
    for (int velocity : velocities)
    {
        SCOPED_TRACE(velocity);
        // The shift binds tighter than the or: velocity 24 gives 0x00183C90, the same C4 at each
        // step.
        ASSERT_EQ(midiOutShortMsg(out, 0x3C90u | static_cast<DWORD>(velocity) << 16), MMSYSERR_NOERROR);
        const double peak = PeakDb(600);
        // Each step must be more than 2 dB louder than the one before. The starting value of -200
        // lets any audible first note pass.
        EXPECT_GT(peak, previous + 2.0);
        EXPECT_LT(peak, -1.0);
        previous = peak;
        Silence();
    }
}

TEST_F(SynthLevelTest, ALoudTuttiSaturatesInsteadOfWrapping)
{
    // Thirty fortissimo notes over six instruments.
    const DWORD programs[] = {0, 48, 56, 61, 19, 73};
    for (DWORD channel = 0; channel < 6; ++channel)
    {
        ASSERT_EQ(midiOutShortMsg(out, (0xC0 | channel) | programs[channel] << 8), MMSYSERR_NOERROR);
        for (DWORD key : {36u, 48u, 55u, 60u, 64u})
            ASSERT_EQ(midiOutShortMsg(out, (0x90 | channel) | key << 8 | 127u << 16), MMSYSERR_NOERROR);
    }
    int largestStep = 0;
    const double peak = PeakDb(500, &largestStep);
    // Held at full scale; a wrapped sample would jump by nearly 65536.
    EXPECT_GT(peak, -0.01);
    // Leaves room for the steep but genuine swings of a loud mix and is still far below the jump
    // of a wrapped sample.
    EXPECT_LT(largestStep, 40000);
}

} // namespace
