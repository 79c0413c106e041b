#include "win/mm_synth.h"
#include "win/mm_test.h"
#include "win/multimedia.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

using namespace win;

namespace
{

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
    EXPECT_GT(peak, 300);
    EXPECT_EQ(synth::RenderFloat(nullptr, frames), 0);
}

} // namespace
