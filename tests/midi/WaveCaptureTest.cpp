// The Create WAV/MP3 File dialog recording the synthesizer's loopback on the
// fake clock: the files it writes, its limits and its failures.
#include "midi/MidiPlayer.h"
#include "midi/PlayerMessages.h"
#include "model/OpenFile.h"
#include "model/ScoreDocument.h"
#include "resources/resource.h"
#include "shell/AllSettings.h"
#include "shell/UserInterfaceServices.h"
#include "tests/TestPaths.h"
#include "tests/shell/DialogScript.h"
#include "tools/CaptureDriver.h"
#include "view/NewScoreView.h"
#include "view/ScoreView.h"
#include "view/WaveCaptureDialog.h"
#include "win/files.h"
#include "win/mixer.h"
#include "win/mm_synth.h"
#include "win/mm_test.h"
#include "win/wave.h"
#include "win/window.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace wave_capture_test
{

namespace {

// A file that cannot be opened gives an empty vector, which CheckWaveHeader then reports by its
// size.
std::vector<unsigned char> ReadCaptured(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Reads size bytes, at most 4, from the last to the first, so that the byte at the lowest offset
// ends up lowest: 44 AC 00 00 gives 0xAC44, or 44100. A position past the end throws from at()
// instead of reading on.
std::uint32_t CapturedLe(const std::vector<unsigned char>& bytes, std::size_t at, int size)
{
    std::uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = value << 8 | bytes.at(at + static_cast<std::size_t>(i));
    return value;
}

std::string DialogText(win::HWND dialog, int id)
{
    char text[256] = {};
    win::GetDlgItemText(dialog, id, text, sizeof text);
    return text;
}

// Shown by its own style (the modeless dialog of the tests is not shown).
bool DialogShows(win::HWND dialog, int id)
{
    return (win::GetWindowLong(win::GetDlgItem(dialog, id), win::GWL_STYLE) & win::WS_VISIBLE) != 0;
}

bool DialogEnabled(win::HWND dialog, int id)
{
    return win::IsWindowEnabled(win::GetDlgItem(dialog, id)) != win::FALSE;
}

// The WAV header's fields checked against the format; the data size is
// returned.
std::uint32_t CheckWaveHeader(const std::vector<unsigned char>& bytes, int rate, int channels, int bits)
{
    // The checks below read fixed offsets up to 43, so a shorter file is reported here and counts
    // as having no data.
    if (bytes.size() < 44) {
        ADD_FAILURE() << "only " << bytes.size() << " bytes";
        return 0;
    }
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF");
    EXPECT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 16), "WAVEfmt ");
    // A format chunk of 16 bytes with format tag 1 is plain PCM, which puts the data chunk at
    // offset 36 and the samples at 44.
    EXPECT_EQ(CapturedLe(bytes, 16, 4), 16u);
    EXPECT_EQ(CapturedLe(bytes, 20, 2), 1u);
    EXPECT_EQ(CapturedLe(bytes, 22, 2), static_cast<std::uint32_t>(channels));
    EXPECT_EQ(CapturedLe(bytes, 24, 4), static_cast<std::uint32_t>(rate));
    // Bytes in one sample frame: 2 channels of 16 bits give 4, and at 44100 Hz a byte rate of
    // 176400.
    const std::uint32_t align = static_cast<std::uint32_t>(channels * bits / 8);
    EXPECT_EQ(CapturedLe(bytes, 28, 4), align * static_cast<std::uint32_t>(rate));
    EXPECT_EQ(CapturedLe(bytes, 32, 2), align);
    EXPECT_EQ(CapturedLe(bytes, 34, 2), static_cast<std::uint32_t>(bits));
    EXPECT_EQ(std::string(bytes.begin() + 36, bytes.begin() + 40), "data");
    const std::uint32_t data = CapturedLe(bytes, 40, 4);
    // RIFF chunks are padded to an even length. The data size leaves the pad byte out while the
    // RIFF size counts it: 30871 data bytes give a RIFF size of 36 + 30871 + 1 = 30908 and a file
    // of 30916.
    const std::uint32_t pad = data & 1;
    EXPECT_EQ(CapturedLe(bytes, 4, 4), 36 + data + pad);
    EXPECT_EQ(bytes.size(), 44 + data + pad);
    // The data must end on a whole sample frame.
    EXPECT_EQ(data % align, 0u);
    // The size is compared once more because only then is the last byte the pad byte and not
    // something else.
    if (pad && bytes.size() == 44 + data + pad) {
        EXPECT_EQ(bytes.back(), 0);
    }
    return data;
}

// The volume control of the synthesizer mixer's line with that name.
win::DWORD MixerVolumeOf(const char* lineName)
{
    // Mixer functions take a device id in the handle parameter when no object flag says otherwise,
    // so this is mixer device 0 and nothing has to be opened or closed.
    const auto mixer = reinterpret_cast<win::HMIXEROBJ>(static_cast<win::UINT_PTR>(0));
    for (win::DWORD d = 0; d < 2; ++d) {
        // For both destinations the destination's own line is asked for first and then a source
        // line. The name is compared only after a successful query, and a matching line without a
        // volume control lets the search go on.
        for (const win::DWORD flags : {win::MIXER_GETLINEINFOF_DESTINATION, win::MIXER_GETLINEINFOF_SOURCE}) {
            win::MIXERLINE line;
            line.dwDestination = d;
            if (win::mixerGetLineInfo(mixer, &line, flags) != win::MMSYSERR_NOERROR || std::strcmp(line.szName, lineName) != 0)
                continue;
            win::MIXERCONTROL control;
            win::MIXERLINECONTROLS query;
            query.dwLineID = line.dwLineID;
            query.dwControl = win::MIXERCONTROL_CONTROLTYPE_VOLUME;
            query.cControls = 1;
            query.pamxctrl = &control;
            if (win::mixerGetLineControls(mixer, &query, win::MIXER_GETLINECONTROLSF_ONEBYTYPE) == win::MMSYSERR_NOERROR)
                return control.dwControlID;
        }
    }
    // The failure is recorded without ending the test, so the caller goes on with control id 0.
    ADD_FAILURE() << "no line " << lineName;
    return 0;
}

win::DWORD MixerValue(win::DWORD control)
{
    win::MIXERCONTROLDETAILS_UNSIGNED value;
    win::MIXERCONTROLDETAILS details;
    details.dwControlID = control;
    details.paDetails = &value;
    EXPECT_EQ(win::mixerGetControlDetails(reinterpret_cast<win::HMIXEROBJ>(static_cast<win::UINT_PTR>(0)), &details,
                                          win::MIXER_OBJECTF_MIXER),
              win::MMSYSERR_NOERROR);
    return value.dwValue;
}

// Writes through an opened mixer handle, unlike MixerValue, which reads by device id; the object
// flag has to match the kind of value passed.
void SetMixerValue(win::HMIXER mixer, win::DWORD control, win::DWORD value)
{
    win::MIXERCONTROLDETAILS_UNSIGNED detail;
    detail.dwValue = value;
    win::MIXERCONTROLDETAILS details;
    details.dwControlID = control;
    details.paDetails = &detail;
    EXPECT_EQ(win::mixerSetControlDetails(mixer, &details, win::MIXER_OBJECTF_HMIXER), win::MMSYSERR_NOERROR);
}

// Moves a level slider as a drag of its thumb does.
void DragSlider(win::HWND dialog, int id, int position)
{
    const win::HWND slider = win::GetDlgItem(dialog, id);
    // TBM_SETPOS moves the thumb but does not notify the parent, so the scroll message of a real
    // drag is sent by hand, with the thumb code in its low word and the position in its high word.
    win::SendMessage(slider, win::TBM_SETPOS, win::TRUE, position);
    win::SendMessage(dialog, win::WM_VSCROLL, static_cast<win::WPARAM>(win::MAKELPARAM(win::TB_THUMBPOSITION, position)),
                     reinterpret_cast<win::LPARAM>(slider));
}

int SliderAt(win::HWND dialog, int id)
{
    return static_cast<int>(win::SendDlgItemMessage(dialog, id, win::TBM_GETPOS, 0, 0));
}

std::string ComboText(win::HWND dialog, int id)
{
    const auto at = win::SendDlgItemMessage(dialog, id, win::CB_GETCURSEL, 0, 0);
    char text[128] = {};
    win::SendDlgItemMessage(dialog, id, win::CB_GETLBTEXT, static_cast<win::WPARAM>(at), reinterpret_cast<win::LPARAM>(text));
    return text;
}

// The highest 16-bit sample of a WAV file's data.
int WavePeak(const std::vector<unsigned char>& bytes)
{
    // Works on 16-bit data after a 44-byte header only. Each byte pair is cast to int16_t to
    // recover the sign, then widened to int so that the absolute value of -32768 fits.
    int peak = 0;
    for (std::size_t i = 44; i + 1 < bytes.size(); i += 2)
        peak = std::max(peak, std::abs(static_cast<int>(static_cast<std::int16_t>(bytes[i] | bytes[i + 1] << 8))));
    return peak;
}

// Runs the real capture dialog on a copy of the sample score, with the synthesizer as the player's
// output and no ALSA or mixer cards taking part. Time is the fake multimedia clock, so durations
// are exact and nothing waits for real playback. SetUp opens the devices, the score, the dialog
// scope and the dialog in that order, and TearDown undoes them in reverse. Encoder library, size
// limit, clock and gPlayer are process-wide, which is why whatever a test changes there must be
// put back.
class WaveCaptureTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        SetPlayerMessageSink(nullptr);
        win::test::UseFakeMultimediaClock(1000);
        win::test::MidiDeviceSetup setup;
        setup.alsa = false;
        setup.recordingOutputs = 0;
        setup.recordingInputs = 0;
        win::test::SetUpMidiDevices(setup);
        win::test::WaveInSetup waveIn;
        waveIn.alsa = false;
        win::test::SetUpWaveInDevices(waveIn);
        win::test::MixerSetup mixers;
        mixers.cards = false;
        win::test::SetUpMixerDevices(mixers);
        // TearDown also runs after a skip or a failed assertion in here, so the members it uses
        // start as null and are tested before use.
        if (!win::synth::IsAvailable())
            GTEST_SKIP() << "no synthesizer to capture";
        gPlayer.InitDevices();
        int synth = -1;
        // Device 0 is passed over and the last device with a matching name wins; synth stays -1 if
        // there is none, which the assertion below catches.
        for (int d = 1; d < gPlayer.outDeviceCount; ++d)
            if (std::strstr(gPlayer.outDevices[d].caps.szPname, "Synth"))
                synth = d;
        ASSERT_GT(synth, 0);
        // With all ports on the synthesizer, no part of the score can go to an output that the
        // loopback does not hear.
        for (auto& port : gPlayer.portMap)
            port = static_cast<std::uint8_t>(synth);
        gPlayer.autoRewind = 0;
        // The process id keeps test processes that run at the same time out of each other's
        // folder.
        folder_ = ::testing::TempDir() + "velmora_capture_" + std::to_string(getpid()) + "/";
        std::filesystem::create_directories(folder_);
        const std::string copy = folder_ + "score.vl";
        std::filesystem::copy_file(std::string(VELMORA_SOURCE_DIR) + "/samples/Prelude.vl", copy,
                                   std::filesystem::copy_options::overwrite_existing);
        view_ = OpenFileByName(copy.c_str());
        ASSERT_NE(view_, nullptr);
        // LastMessageBoxText is compared in many tests, so texts left from before must not be
        // found there.
        ClearMessageBoxTexts();
        scope_ = new CaptureDialogScope(view_);
        dialog_ = capture_driver::OpenDialog(view_);
        ASSERT_NE(dialog_, nullptr);
    }

    void TearDown() override
    {
        if (dialog_)
            win::DestroyWindow(dialog_);
        // Messages still queued after the dialog is destroyed are handled while the scope and the
        // view exist; both go only afterwards.
        capture_driver::DispatchWaiting();
        delete scope_;
        // These overrides outlive the dialog, so they are taken back here even for tests that set
        // neither.
        SetCaptureEncoderLibrary(nullptr);
        SetCaptureSizeLimit(0);
        if (view_)
            CloseViewWindow(view_);
        gPlayer.CloseAllPorts();
        win::test::UseRealMultimediaClock();
        // With an error code the removal does not throw, so a folder that cannot be deleted does
        // not fail the test.
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }

    // Records with the options, saves to the folder's file and reads it.
    std::vector<unsigned char> CaptureTo(const std::string& name, const capture_driver::Options& options)
    {
        std::string error;
        // EXPECT is used since ASSERT needs a function that returns void; after a failed recording
        // the later checks fail as well.
        EXPECT_TRUE(capture_driver::Record(dialog_, options, &error)) << error;
        // The path is fetched before saving, because the save is expected to remove the temporary
        // file.
        const std::string temp = CaptureTempPath();
        EXPECT_TRUE(SaveCapturedFileTo(dialog_, (folder_ + name).c_str())) << LastMessageBoxText();
        EXPECT_FALSE(std::filesystem::exists(temp)) << "the temporary file stays";
        return ReadCaptured(folder_ + name);
    }

    // Path of an encoder library from the build folder that replaces the real one; the variant
    // selects its behaviour, so "full" gives libMp3StandIn_full.so.
    static std::string StandIn(const char* variant)
    {
        return std::string(VELMORA_BINARY_DIR) + "/mp3standin/libMp3StandIn_" + variant + ".so";
    }

    std::string folder_;
    ScoreView* view_ = nullptr;
    CaptureDialogScope* scope_ = nullptr;
    win::HWND dialog_ = nullptr;
};

TEST_F(WaveCaptureTest, TheWholeScoreIsRecordedUntilThePlayerStopsIt)
{
    // Before a recording there is nothing to stop or to save, so Record is the only one of these
    // three that is enabled.
    EXPECT_TRUE(DialogEnabled(dialog_, IDC_CREATE_WAV_MP3_RECORD));
    EXPECT_FALSE(DialogEnabled(dialog_, IDC_CREATE_WAV_MP3_STOP));
    EXPECT_FALSE(DialogEnabled(dialog_, IDC_CREATE_WAV_MP3_SAVE_WAV_FILE_AS));
    // The four transport buttons show their icons.
    for (int id : {IDC_CREATE_WAV_MP3_RECORD, IDC_CREATE_WAV_MP3_STOP, IDC_CREATE_WAV_MP3_PLAY,
                   IDC_CREATE_WAV_MP3_PAUSE}) {
        SCOPED_TRACE(id);
        EXPECT_NE(win::SendDlgItemMessage(dialog_, id, win::BM_GETIMAGE, win::IMAGE_ICON, 0), 0);
        EXPECT_NE(win::GetWindowLong(win::GetDlgItem(dialog_, id), win::GWL_STYLE) & win::BS_ICON, 0);
    }
    int highestMeasure = 0;
    bool stopEnabled = true;
    int playingMs = 0;
    capture_driver::Options options;
    options.whileRecording = [&](win::HWND dialog) {
        // Each call of the hook counts as one millisecond, which makes the sum the time the player
        // was playing; the length of the file is compared with it below.
        playingMs += gPlayer.playing ? 1 : 0;
        highestMeasure = std::max(highestMeasure, std::atoi(DialogText(dialog, IDC_CREATE_WAV_MP3_TEXT3766).c_str()));
        // Once false it stays false, so a single moment with the wrong buttons enabled fails the
        // test.
        stopEnabled = stopEnabled && DialogEnabled(dialog, IDC_CREATE_WAV_MP3_STOP) &&
                      !DialogEnabled(dialog, IDC_CREATE_WAV_MP3_RECORD) &&
                      !DialogEnabled(dialog, IDC_CREATE_WAV_MP3_FORMAT);
    };
    std::string error;
    ASSERT_TRUE(capture_driver::Record(dialog_, options, &error)) << error;
    EXPECT_EQ(DialogText(dialog_, IDC_CREATE_WAV_MP3_TEXT3761), "Recording completed");
    // The flag starts as true and would pass if the hook had never run; the measure count checked
    // next proves that it did.
    EXPECT_TRUE(stopEnabled);
    // The bar notifications reached the dialog.
    EXPECT_GE(highestMeasure, view_->document->measureCount - 1);
    EXPECT_TRUE(DialogEnabled(dialog_, IDC_CREATE_WAV_MP3_SAVE_WAV_FILE_AS));
    EXPECT_TRUE(DialogEnabled(dialog_, IDC_CREATE_WAV_MP3_FORMAT));
    const std::string temp = CaptureTempPath();
    ASSERT_TRUE(std::filesystem::exists(temp));
    // Made by mkstemp in the private temporary folder, not a fixed name.
    char privateFolder[520] = {};
    win::GetTempPath(sizeof privateFolder, privateFolder);
    // A result of 0 from rfind limited to position 0 means that the path starts with the folder.
    EXPECT_EQ(temp.rfind(privateFolder, 0), 0u) << temp;
    EXPECT_EQ(temp.find("$vltemp"), std::string::npos);

    const std::string out = folder_ + "whole.wav";
    ASSERT_TRUE(SaveCapturedFileTo(dialog_, out.c_str()));
    EXPECT_EQ(DialogText(dialog_, IDC_CREATE_WAV_MP3_TEXT3761), "File saved.");
    // Saving also remembers the chosen folder as the one for wave files.
    EXPECT_EQ(std::string(gWavePath), folder_);
    EXPECT_FALSE(std::filesystem::exists(temp));
    // The save has used up the recording, so there is nothing left to save a second time.
    EXPECT_FALSE(DialogEnabled(dialog_, IDC_CREATE_WAV_MP3_SAVE_WAV_FILE_AS));
    const std::vector<unsigned char> bytes = ReadCaptured(out);
    const std::uint32_t data = CheckWaveHeader(bytes, 44100, 2, 16);
    // As long as the score played, and half a second more: the player's
    // Stop comes that much after its session.
    const double seconds = data / 176400.0;
    // Makes sure that the score was really played for more than 20 seconds; two values near zero
    // could also agree in the next check.
    EXPECT_GT(playingMs, 20000);
    EXPECT_NEAR(seconds, playingMs / 1000.0 + 0.5, 0.05);
    int peak = 0;
    for (std::size_t i = 44; i + 1 < 44 + data; i += 2)
        peak = std::max(peak, std::abs(static_cast<int>(static_cast<std::int16_t>(bytes[i] | bytes[i + 1] << 8))));
    EXPECT_GT(peak, 1000) << "the synthesizer's sound is not in the capture";
}

TEST_F(WaveCaptureTest, EveryFormatOfTheTableWritesItsHeaderAndRate)
{
    // The combo box must list as many entries as the table has, since the loop uses one index for
    // both.
    const int count = static_cast<int>(win::SendDlgItemMessage(dialog_, IDC_CREATE_WAV_MP3_FORMAT, win::CB_GETCOUNT, 0, 0));
    ASSERT_EQ(count, kCaptureFormatCount);
    constexpr unsigned kStopMs = 700;
    for (int i = 0; i < kCaptureFormatCount; ++i) {
        const CaptureFormat& f = kCaptureFormats[i];
        SCOPED_TRACE(f.name);
        capture_driver::Options options;
        options.formatIndex = i;
        options.stopAfterMs = kStopMs;
        // Saving at the end of each round discards the recording, so the next format starts from
        // an empty dialog.
        const std::vector<unsigned char> bytes = CaptureTo("format" + std::to_string(i) + ".wav", options);
        const std::uint32_t data = CheckWaveHeader(bytes, f.sampleRate, f.channels, f.bits);
        // For 44.1 kHz, 16-bit stereo this is 0.7 * 44100 * 2 * 16 / 8 = 123480 bytes, and 3
        // percent allows about 3700 bytes either way.
        const double expected = kStopMs / 1000.0 * f.sampleRate * f.channels * f.bits / 8;
        EXPECT_NEAR(data, expected, expected * 0.03);
    }
}

TEST_F(WaveCaptureTest, TheMaximumSizeStopsTheRecordingAndKeepsWhatWasWritten)
{
    SetCaptureSizeLimit(100000);
    // No stop time is set, so the recording can end by the size limit long before the score is
    // over.
    capture_driver::Options options;
    const std::vector<unsigned char> bytes = CaptureTo("limited.wav", options);
    EXPECT_EQ(std::string(LastMessageBoxText()), "Output file size has exceeded maximum of 100000 bytes.");
    const std::uint32_t data = CheckWaveHeader(bytes, 44100, 2, 16);
    // The limit is noticed only after it has been passed, and what was written by then is kept:
    // more than 100000 bytes, but at most two blocks of 32768 beyond, or 165536.
    EXPECT_GT(data, 100000u);
    EXPECT_LE(data, 100000u + 2 * 32768u);
    EXPECT_FALSE(gPlayer.playing);
}

TEST_F(WaveCaptureTest, AFileThatCannotBeCreatedLeavesTheDialogReadyAgain)
{
    // No descriptor left for the temporary file.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    // dup returns the lowest free descriptor. All below it are in use, so a limit of exactly that
    // number leaves no descriptor to open, while those already open go on working.
    const int next = dup(0);
    ASSERT_GE(next, 0);
    close(next);
    rlimit tight = saved;
    tight.rlim_cur = static_cast<rlim_t>(next);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
    // The buttons are pressed directly here, as the recording is not expected to start.
    win::SendMessage(dialog_, win::WM_COMMAND, IDC_CREATE_WAV_MP3_WAV, 0);
    win::SendMessage(dialog_, win::WM_COMMAND, IDC_CREATE_WAV_MP3_RECORD, 0);
    capture_driver::DispatchWaiting();
    // The limit is lifted before the first check, so that nothing after this point fails for lack
    // of a descriptor.
    setrlimit(RLIMIT_NOFILE, &saved);
    EXPECT_NE(std::string(LastMessageBoxText()).find("Unable to create temporary file"), std::string::npos)
        << LastMessageBoxText();
    // The capture device and the player must both be idle again, or the second recording below
    // could not start.
    EXPECT_FALSE(CaptureDeviceOpen());
    EXPECT_FALSE(gPlayer.playing);
    EXPECT_TRUE(DialogEnabled(dialog_, IDC_CREATE_WAV_MP3_RECORD));
    EXPECT_TRUE(DialogEnabled(dialog_, IDC_CREATE_WAV_MP3_FORMAT));
    EXPECT_FALSE(DialogEnabled(dialog_, IDC_CREATE_WAV_MP3_STOP));
    // Another try works.
    capture_driver::Options options;
    options.stopAfterMs = 300;
    std::string error;
    EXPECT_TRUE(capture_driver::Record(dialog_, options, &error)) << error;
}

TEST_F(WaveCaptureTest, AFailedWriteEndsTheRecordingWithoutAFile)
{
    // Writes beyond 60000 bytes fail as on a full disk.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Passing the file size limit raises SIGXFSZ, which ends the process by default. Ignored, it
    // lets the write fail with an error that the capture can handle.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit tight = saved;
    // At 176400 bytes a second this is reached after about a third of a second, well into the
    // recording.
    tight.rlim_cur = 60000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tight), 0);
    capture_driver::Options options;
    std::string error;
    const bool recorded = capture_driver::Record(dialog_, options, &error);
    // Limit and signal handler apply to the whole process, so both are restored before anything is
    // checked.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(recorded);
    EXPECT_EQ(DialogText(dialog_, IDC_CREATE_WAV_MP3_TEXT3761), "Recording failed.");
    EXPECT_NE(std::string(LastMessageBoxText()).find("Unable to write temporary file"), std::string::npos)
        << LastMessageBoxText();
    // A partial recording is not offered: its temporary path is gone, Save and Play stay disabled,
    // and the direct call to save below is refused too.
    EXPECT_FALSE(CaptureHasRecording());
    EXPECT_TRUE(CaptureTempPath().empty());
    EXPECT_FALSE(DialogEnabled(dialog_, IDC_CREATE_WAV_MP3_SAVE_WAV_FILE_AS));
    EXPECT_FALSE(DialogEnabled(dialog_, IDC_CREATE_WAV_MP3_PLAY));
    EXPECT_TRUE(DialogEnabled(dialog_, IDC_CREATE_WAV_MP3_RECORD));
    EXPECT_FALSE(gPlayer.playing);
    EXPECT_FALSE(SaveCapturedFileTo(dialog_, (folder_ + "none.wav").c_str()));
}

TEST_F(WaveCaptureTest, AnEncoderFailureEndsTheRecordingWithTheEncodersText)
{
    win::DestroyWindow(dialog_);
    SetCaptureEncoderLibrary(StandIn("ENCODE_ERROR").c_str());
    dialog_ = capture_driver::OpenDialog(view_);
    ASSERT_NE(dialog_, nullptr);
    capture_driver::Options options;
    options.mp3 = true;
    std::string error;
    EXPECT_FALSE(capture_driver::Record(dialog_, options, &error));
    // Only the start of the text is compared, so whatever detail follows the name of the failed
    // call is left open.
    EXPECT_EQ(std::string(LastMessageBoxText()).rfind("beEncodeChunk() failed", 0), 0u) << LastMessageBoxText();
    EXPECT_EQ(DialogText(dialog_, IDC_CREATE_WAV_MP3_TEXT3761), "Recording failed.");
    EXPECT_FALSE(DialogEnabled(dialog_, IDC_CREATE_WAV_MP3_SAVE_WAV_FILE_AS));
    EXPECT_TRUE(CaptureTempPath().empty());
}

TEST_F(WaveCaptureTest, MP3RecordsSixteenBitSamplesWhateverTheFormatSays)
{
    win::DestroyWindow(dialog_);
    SetCaptureEncoderLibrary(StandIn("full").c_str());
    dialog_ = capture_driver::OpenDialog(view_);
    ASSERT_NE(dialog_, nullptr);
    // The dialog keeps the kind last chosen: MP3 is chosen here.
    win::SendMessage(dialog_, win::WM_COMMAND, IDC_CREATE_WAV_MP3_LAME_MP3, 0);
    // The size label follows the chosen kind of file.
    EXPECT_EQ(DialogText(dialog_, IDC_CREATE_WAV_MP3_WAV_FILE_SIZE), "MP3 file size:");
    capture_driver::Options options;
    options.mp3 = true;
    options.formatIndex = 1; // 44.1 kHz, stereo, 8-bit
    options.stopAfterMs = 1000;
    const std::vector<unsigned char> bytes = CaptureTo("eight.mp3", options);
    // The stand-in writes one 'E' per sample frame it was given.
    const auto frames = std::count(bytes.begin(), bytes.end(), 'E');
    // One second at 44.1 kHz is 44100 frames, give or take 1323, although the chosen format has
    // 8-bit samples.
    EXPECT_NEAR(static_cast<double>(frames), 44100.0, 44100.0 * 0.03);
}

TEST_F(WaveCaptureTest, TheSynthesizersMixerLinesAreChosenBoundAndPutBack)
{
    const win::DWORD record = MixerVolumeOf("Stereo Mix (synthesizer loopback)");
    const win::DWORD play = MixerVolumeOf("Software Synthesizer (WAV out)");
    const win::DWORD speakers = MixerVolumeOf("Speakers");
    // The levels found now are what closing the dialog must bring back.
    const win::DWORD recordBefore = MixerValue(record);
    const win::DWORD playBefore = MixerValue(play);
    EXPECT_EQ(ComboText(dialog_, IDC_CREATE_WAV_MP3_RECORD_SOURCE), "Stereo Mix (synthesizer loopback)");
    EXPECT_EQ(ComboText(dialog_, IDC_CREATE_WAV_MP3_PLAY_SOURCE), "Software Synthesizer (WAV out)");
    // The slider runs from 0 at full volume down to 191 at silence, so the level is scaled to
    // 0..191 with rounding and then subtracted.
    EXPECT_EQ(SliderAt(dialog_, IDC_CREATE_WAV_MP3_SLIDER3806), 191 - (recordBefore * 191 + 32767) / 65535);
    // Position to value is the reverse scaling: position 95 gives (191 - 95) * 65535 / 191 =
    // 32939, and turning that back gives 96 steps, hence 95 again. Both ends must reach exactly 0
    // and 65535.
    const struct
    {
        int slider;
        win::DWORD control;
        int position;
        win::DWORD value;
    } moves[] = {
        {IDC_CREATE_WAV_MP3_SLIDER3806, record, 0, 65535},   {IDC_CREATE_WAV_MP3_SLIDER3806, record, 191, 0},
        {IDC_CREATE_WAV_MP3_SLIDER3810, play, 0, 65535},     {IDC_CREATE_WAV_MP3_SLIDER3810, play, 95, 32939},
        {IDC_CREATE_WAV_MP3_SLIDER3811, speakers, 191, 0},   {IDC_CREATE_WAV_MP3_SLIDER3811, speakers, 0, 65535},
    };
    for (const auto& m : moves) {
        SCOPED_TRACE(m.slider);
        SCOPED_TRACE(m.position);
        DragSlider(dialog_, m.slider, m.position);
        // The mixer reports the change back to the dialog, and handling that report here shows
        // that it leaves the thumb where the drag put it.
        capture_driver::DispatchWaiting();
        EXPECT_EQ(MixerValue(m.control), m.value);
        EXPECT_EQ(SliderAt(dialog_, m.slider), m.position) << "the change's notice moved the slider";
    }
    // A change made elsewhere moves the slider.
    win::HMIXER other = nullptr;
    // A second handle stands for another program, so the dialog learns of the change only through
    // the mixer's notice.
    ASSERT_EQ(win::mixerOpen(&other, 0, 0, 0, win::CALLBACK_NULL), win::MMSYSERR_NOERROR);
    SetMixerValue(other, record, 10000);
    capture_driver::DispatchWaiting();
    // (10000 * 191 + 32767) / 65535 is 29 in whole numbers, which puts the slider at 162.
    EXPECT_EQ(SliderAt(dialog_, IDC_CREATE_WAV_MP3_SLIDER3806), 191 - 29);
    win::mixerClose(other);
    // Closing the dialog puts the record and play levels back.
    win::DestroyWindow(dialog_);
    // Set to null so that TearDown does not destroy the window a second time.
    dialog_ = nullptr;
    EXPECT_EQ(MixerValue(record), recordBefore);
    EXPECT_EQ(MixerValue(play), playBefore);
}

TEST_F(WaveCaptureTest, TheRecordLevelScalesWhatTheLoopbackRecords)
{
    const struct
    {
        int position;
        const char* name;
    } levels[] = {{95, "unity.wav"}, {0, "double.wav"}, {191, "silent.wav"}};
    // Index 0 holds the middle position that the other two results are compared with, so it must
    // be recorded first.
    int peaks[3] = {};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(levels[i].name);
        DragSlider(dialog_, IDC_CREATE_WAV_MP3_SLIDER3806, levels[i].position);
        // The last capture's notes die away first, so that each capture
        // starts from the same quiet synthesizer.
        std::vector<std::int16_t> quiet(static_cast<std::size_t>(win::synth::SampleRate()) * 2 * 8);
        // The buffer holds eight seconds of interleaved stereo, so half its size is the number of
        // frames to render; the sound itself is thrown away.
        win::synth::RenderInt16(quiet.data(), static_cast<int>(quiet.size() / 2));
        capture_driver::Options options;
        options.stopAfterMs = 2500;
        peaks[i] = WavePeak(CaptureTo(levels[i].name, options));
    }
    // With a peak near zero the ratio below would say nothing, so the reference capture has to be
    // audible.
    ASSERT_GT(peaks[0], 500);
    // Position 95 is 32939 (x1.005), the top 65535 (x2).
    EXPECT_NEAR(peaks[1], 2.0 / 1.005 * peaks[0], 0.01 * peaks[0] + 2);
    // Position 191 sets the control to 0, which must give true silence and not just a low level.
    EXPECT_EQ(peaks[2], 0);
}

// Play, Pause and Resume of the finished recording on the fake clock, the
// position slider following it, and the end of the file ending the play.
TEST_F(WaveCaptureTest, TheRecordingPlaysPausesResumesAndEnds)
{
    // Both rounds use the same dialog, so the save at the end of the WAV round has to clear the
    // recording before the MP3 round begins.
    for (const bool mp3 : {false, true}) {
        SCOPED_TRACE(mp3 ? "MP3" : "WAV");
        capture_driver::Options options;
        options.mp3 = mp3;
        options.stopAfterMs = 3000;
        std::string error;
        if (mp3 && !win::IsWindowEnabled(win::GetDlgItem(dialog_, IDC_CREATE_WAV_MP3_LAME_MP3)))
            continue; // no MP3 library on this system
        ASSERT_TRUE(capture_driver::Record(dialog_, options, &error)) << error;
        ASSERT_TRUE(DialogEnabled(dialog_, IDC_CREATE_WAV_MP3_PLAY));
        win::SendMessage(dialog_, win::WM_COMMAND, IDC_CREATE_WAV_MP3_PLAY, 0);
        EXPECT_EQ(DialogText(dialog_, IDC_CREATE_WAV_MP3_TEXT3761), "Playing...");
        EXPECT_TRUE(DialogEnabled(dialog_, IDC_CREATE_WAV_MP3_STOP));
        EXPECT_TRUE(DialogEnabled(dialog_, IDC_CREATE_WAV_MP3_PAUSE));
        EXPECT_FALSE(DialogEnabled(dialog_, IDC_CREATE_WAV_MP3_RECORD));
        EXPECT_FALSE(DialogEnabled(dialog_, IDC_CREATE_WAV_MP3_FORMAT));
        // The record level is hidden while the recording plays and shown again at the end.
        EXPECT_FALSE(DialogShows(dialog_, IDC_CREATE_WAV_MP3_SLIDER3806));
        const win::HWND slider = win::GetDlgItem(dialog_, IDC_CREATE_WAV_MP3_SLIDER3740);
        const int range = static_cast<int>(win::SendMessage(slider, win::TBM_GETRANGEMAX, 0, 0));
        // A range of 0 would let the check for the half way point pass without any movement.
        ASSERT_GE(range, 1);
        // Half way through the slider stands half way (the timer's tick sent here).
        win::test::AdvanceMultimediaClock(1750);
        capture_driver::DispatchWaiting();
        win::SendMessage(dialog_, win::WM_TIMER, 54, 0);
        const int half = static_cast<int>(win::SendMessage(slider, win::TBM_GETPOS, 0, 0));
        // The tolerance of a quarter of the range allows for a slider with few steps and for a
        // player that reports its position in blocks.
        EXPECT_NEAR(half, range / 2.0, range / 4.0 + 0.5);
        win::SendMessage(dialog_, win::WM_COMMAND, IDC_CREATE_WAV_MP3_PAUSE, 0);
        EXPECT_EQ(DialogText(dialog_, IDC_CREATE_WAV_MP3_TEXT3761), "Playback paused.");
        EXPECT_EQ(DialogText(dialog_, IDC_CREATE_WAV_MP3_PAUSE), "Resume");
        // Paused, the clock moves nothing to the end.
        win::test::AdvanceMultimediaClock(10000);
        capture_driver::DispatchWaiting();
        EXPECT_EQ(DialogText(dialog_, IDC_CREATE_WAV_MP3_TEXT3761), "Playback paused.");
        win::SendMessage(dialog_, win::WM_COMMAND, IDC_CREATE_WAV_MP3_PAUSE, 0);
        EXPECT_EQ(DialogText(dialog_, IDC_CREATE_WAV_MP3_TEXT3761), "Playing...");
        EXPECT_EQ(DialogText(dialog_, IDC_CREATE_WAV_MP3_PAUSE), "Pause");
        // The 10 seconds spent in the pause do not count: 1750 + 1000 = 2750 ms played is still
        // short of the 3000 ms recorded, and the next 1000 ms go past the end.
        win::test::AdvanceMultimediaClock(1000);
        capture_driver::DispatchWaiting();
        EXPECT_EQ(DialogText(dialog_, IDC_CREATE_WAV_MP3_TEXT3761), "Playing...");
        win::test::AdvanceMultimediaClock(1000);
        capture_driver::DispatchWaiting();
        EXPECT_EQ(DialogText(dialog_, IDC_CREATE_WAV_MP3_TEXT3761), "Playback ended.");
        EXPECT_TRUE(DialogEnabled(dialog_, IDC_CREATE_WAV_MP3_PLAY));
        EXPECT_TRUE(DialogEnabled(dialog_, IDC_CREATE_WAV_MP3_RECORD));
        EXPECT_FALSE(DialogEnabled(dialog_, IDC_CREATE_WAV_MP3_PAUSE));
        EXPECT_TRUE(DialogShows(dialog_, IDC_CREATE_WAV_MP3_SLIDER3806));
        // Stop while playing says so.
        win::SendMessage(dialog_, win::WM_COMMAND, IDC_CREATE_WAV_MP3_PLAY, 0);
        // Half a second is far from the end, so the text below can only come from the Stop button.
        win::test::AdvanceMultimediaClock(500);
        win::SendMessage(dialog_, win::WM_COMMAND, IDC_CREATE_WAV_MP3_STOP, 0);
        EXPECT_EQ(DialogText(dialog_, IDC_CREATE_WAV_MP3_TEXT3761), "Playback stopped.");
        ASSERT_TRUE(SaveCapturedFileTo(dialog_, (folder_ + (mp3 ? "played.mp3" : "played.wav")).c_str()));
    }
}

// On the real clock Play needs a sound card: without one it says why and
// the dialog stays as it was.
TEST_F(WaveCaptureTest, PlayWithoutASoundCardSaysWhyAndKeepsTheDialogUsable)
{
    // The message is expected only where no sound device exists, so a machine with one cannot run
    // this test.
    if (access("/dev/snd", F_OK) == 0)
        GTEST_SKIP() << "this machine has a sound card";
    capture_driver::Options options;
    options.stopAfterMs = 500;
    std::string error;
    ASSERT_TRUE(capture_driver::Record(dialog_, options, &error)) << error;
    // The recording above still ran on the fake clock; only Play is to meet the real one.
    win::test::UseRealMultimediaClock();
    ClearMessageBoxTexts();
    win::SendMessage(dialog_, win::WM_COMMAND, IDC_CREATE_WAV_MP3_PLAY, 0);
    EXPECT_NE(std::string(LastMessageBoxText()).find("There is no wave output"), std::string::npos)
        << LastMessageBoxText();
    EXPECT_TRUE(DialogEnabled(dialog_, IDC_CREATE_WAV_MP3_PLAY));
    EXPECT_TRUE(DialogEnabled(dialog_, IDC_CREATE_WAV_MP3_RECORD));
    EXPECT_TRUE(DialogEnabled(dialog_, IDC_CREATE_WAV_MP3_SAVE_WAV_FILE_AS));
    EXPECT_FALSE(DialogEnabled(dialog_, IDC_CREATE_WAV_MP3_PAUSE));
    // The status text is still that of the recording, as the play never began.
    EXPECT_EQ(DialogText(dialog_, IDC_CREATE_WAV_MP3_TEXT3761), "Recording completed");
    // Back to the clock the fixture started with, before TearDown closes the dialog.
    win::test::UseFakeMultimediaClock(1000);
}

TEST_F(WaveCaptureTest, WithoutACaptureDeviceTheDialogSaysSo)
{
    win::DestroyWindow(dialog_);
    dialog_ = nullptr;
    win::test::WaveInSetup none;
    // Without the loopback tap and without ALSA no wave input is left, which the device count
    // confirms.
    none.tap = false;
    none.alsa = false;
    win::test::SetUpWaveInDevices(none);
    EXPECT_EQ(win::waveInGetNumDevs(), 0u);
    // Static, so that the step below can write to it without capturing anything.
    static bool recordEnabled;
    recordEnabled = true;
    // Modal as the score view runs it: it ends at once with its message.
    RunCreateWavMp3Dialog(view_);
    EXPECT_EQ(std::string(LastMessageBoxText()), "WAV recording not supported by this system.");
    // The tap is left at its default as in SetUp, which brings the loopback device back for the
    // second run.
    win::test::WaveInSetup tap;
    tap.alsa = false;
    win::test::SetUpWaveInDevices(tap);
    // The steps are registered before the dialog is run, because the modal call returns only after
    // the Escape in the last step has closed it.
    dialog_script::RunWhenTheDialogOpens(
        {[](win::HWND dialog) { recordEnabled = win::IsWindowEnabled(win::GetDlgItem(dialog, IDC_CREATE_WAV_MP3_RECORD)); },
         dialog_script::Press(win::VK_ESCAPE)});
    // Reset right before the run, so that a true value can only come from the step.
    recordEnabled = false;
    RunCreateWavMp3Dialog(view_);
    EXPECT_TRUE(recordEnabled);
    // Closing the dialog must leave the player with no capture flag and no pointer to the
    // destroyed window.
    EXPECT_EQ(gPlayer.capturing, 0);
    EXPECT_EQ(gPlayer.captureDialog, nullptr);
}

// The playback tool's --capture, as a user runs it: WAV and MP3 of the
// sample, the same length, the MP3 all MPEG-1 layer III frames at 128 kbit/s.
TEST(WaveCaptureTool, CapturesTheSampleToWavAndMp3)
{
    // This test has no fixture, as the tool runs in a process of its own and the test only looks
    // at the files it leaves.
    if (!win::synth::IsAvailable())
        GTEST_SKIP() << "no synthesizer to capture";
    const std::string folder = ::testing::TempDir() + "velmora_capture_tool_" + std::to_string(getpid()) + "/";
    std::filesystem::create_directories(folder);
    const std::string tool = std::string(VELMORA_BINARY_DIR) + "/bin/vlplay";
    const std::string score = ::velmora::test::SampleCopy();
    for (const char* name : {"p.wav", "p.mp3"}) {
        // The quotes keep paths with spaces whole for the shell, and error output is joined to the
        // normal output so that it shows in the test log.
        const std::string command = "'" + tool + "' '" + score + "' --capture '" + folder + name + "' 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    const std::vector<unsigned char> wav = ReadCaptured(folder + "p.wav");
    const std::uint32_t data = CheckWaveHeader(wav, 44100, 2, 16);
    const double seconds = data / 176400.0;
    EXPECT_GT(seconds, 20.0);
    int peak = 0;
    for (std::size_t i = 44; i + 1 < 44 + data; i += 2)
        peak = std::max(peak, std::abs(static_cast<int>(static_cast<std::int16_t>(wav[i] | wav[i + 1] << 8))));
    // Decibels relative to full scale: the allowed range from -26 to -1 corresponds to peaks of
    // about 1642 to 29205, so both a nearly silent and a clipped capture fail.
    const double peakDb = 20.0 * std::log10(peak / 32768.0);
    EXPECT_GT(peakDb, -26.0);
    EXPECT_LT(peakDb, -1.0);

    const std::vector<unsigned char> mp3 = ReadCaptured(folder + "p.mp3");
    std::size_t at = 0;
    int frames = 0;
    // Walks from frame header to frame header and needs four bytes for each; every step depends on
    // the length worked out from the header before.
    while (at + 4 <= mp3.size()) {
        const unsigned char* h = mp3.data() + at;
        // Sync, MPEG-1, layer III; 128 kbit/s at 44.1 kHz.
        if (h[0] != 0xFF || (h[1] & 0xFE) != 0xFA || (h[2] >> 4) != 9 || ((h[2] >> 2) & 3) != 0) {
            ADD_FAILURE() << "no MPEG-1 layer III 128 kbit/s frame at byte " << at;
            // Without a valid header the position of the next frame is unknown, so the walk cannot
            // go on.
            break;
        }
        // A layer III frame at this rate takes 144 * 128000 / 44100 = 417 bytes in whole numbers,
        // or 418 when the padding bit is set.
        at += 144 * 128000 / 44100 + ((h[2] >> 1) & 1);
        ++frames;
    }
    // The last frame must end exactly at the end of the file, so a cut frame or extra bytes fail
    // here.
    EXPECT_EQ(at, mp3.size());
    // The Info frame and the encoder's delay add a frame or two.
    EXPECT_NEAR(frames * 1152 / 44100.0, seconds, 0.2);
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}

} // namespace

} // namespace wave_capture_test
