// Plays a score headless, for checking what playback sends: the session on
// the fake clock into the recording output (--events), the same into the
// synthesizer rendered to a WAV file (--wav), or in real time (--play).
// With --capture it records the playback through the Create WAV/MP3 File
// dialog into a WAV or MP3 file (by the extension), on the fake clock.
// With --record it records a performance into the score (a new one without
// SCORE) and prints the record voices.
#include "midi/MidiPlayer.h"
#include "midi/PlayerMessages.h"
#include "midi/Session.h"
#include "model/OpenFile.h"
#include "model/ScoreCommands.h"
#include "model/DocumentSettings.h"
#include "tools/CaptureDriver.h"
#include "tools/RecordDriver.h"
#include "model/NewScore.h"
#include "shell/ShellServices.h"
#include "view/NewScoreView.h"
#include "view/ObjectKindSetup.h"
#include "view/ScoreViewAccess.h"
#include "view/ScoreView.h"
#include "win/mm_synth.h"
#include "win/mm_test.h"
#include "win/wave.h"
#include "win/multimedia.h"

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <sstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// One player message held between Sink, which queues it, and Dispatch, which hands it to the
// view's handler. The window handle is not kept, since Dispatch is told which view to use.
struct Posted
{
    win::UINT message;
    win::WPARAM wParam;
    win::LPARAM lParam;
};

// Guards gPosted, so Sink may be called from a different thread than the one that runs Dispatch.
std::mutex gMutex;
std::deque<Posted> gPosted;

// Only queues the message. Handling waits until the main loop calls Dispatch, so the player's
// caller never runs view code from inside this function.
void Sink(win::HWND, win::UINT message, win::WPARAM wParam, win::LPARAM lParam)
{
    std::lock_guard<std::mutex> lock(gMutex);
    gPosted.push_back({message, wParam, lParam});
}

// Empties the queue in posting order and tells whether anything was handled. Messages that a
// handler posts while this runs are taken in the same call, because the loop ends only on finding
// the queue empty.
bool Dispatch(ScoreView* view)
{
    bool any = false;
    for (;;) {
        Posted p;
        {
            // The lock covers only the copy and the pop. The mutex is not recursive, so holding it
            // across HandlePlayerMessage would deadlock if a handler led back into Sink.
            std::lock_guard<std::mutex> lock(gMutex);
            if (gPosted.empty())
                return any;
            p = gPosted.front();
            gPosted.pop_front();
        }
        any = true;
        HandlePlayerMessage(view, p.message, p.wParam, p.lParam);
    }
}

// Finds the first output device whose name contains part, matching case. The search starts at
// index 1, so 0 is never returned; callers treat any result of 0 or less as no device.
int FindDevice(const char* part)
{
    for (int d = 1; d < gPlayer.outDeviceCount; ++d)
        if (std::strstr(gPlayer.outDevices[d].caps.szPname, part))
            return d;
    return -1;
}

// Appends the low bytes of v, least significant first, whatever the host's byte order: 0x0102 in
// two bytes becomes 02 01. bytes must not exceed 4, since a shift by 32 is undefined for this
// type.
void PutLe(std::vector<unsigned char>& out, std::uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

// Builds the 44-byte header of a 16-bit stereo PCM file, where data is the size of the samples in
// bytes. The length does not depend on the values, which lets WavStream overwrite its first header
// in place.
std::vector<unsigned char> WavHeader(std::uint32_t data, int rate)
{
    std::vector<unsigned char> h;
    h.insert(h.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size leaves out the first 8 bytes of the file, so it is the remaining 36 header
    // bytes plus the data.
    PutLe(h, 36 + data, 4);
    h.insert(h.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    PutLe(h, 16, 4);
    PutLe(h, 1, 2);
    PutLe(h, 2, 2);
    PutLe(h, static_cast<std::uint32_t>(rate), 4);
    // A frame is two channels of two bytes, hence 4 bytes: a rate of 44100 gives 176400 bytes a
    // second.
    PutLe(h, static_cast<std::uint32_t>(rate * 4), 4);
    PutLe(h, 4, 2);
    PutLe(h, 16, 2);
    h.insert(h.end(), {'d', 'a', 't', 'a'});
    PutLe(h, data, 4);
    return h;
}

// A WAV file written as its samples come: the header's sizes are filled in
// when it is finished. A file that cannot be finished is removed.
class WavStream
{
  public:
    bool Open(const char* path, int rate)
    {
        path_ = path;
        rate_ = rate;
        file_ = std::fopen(path, "wb");
        if (!file_)
            return false;
        // A header with size 0 holds the place, so samples can follow directly. Finish later
        // rewrites it with the real size.
        const std::vector<unsigned char> h = WavHeader(0, rate);
        ok_ = std::fwrite(h.data(), 1, h.size(), file_) == h.size();
        return ok_;
    }
    // count is in samples, not frames, so a stereo block passes twice its frame count. After one
    // failed write the later ones are skipped, and ok_ carries the failure to Finish.
    void Write(const std::int16_t* samples, std::size_t count)
    {
        if (!ok_ || count == 0)
            return;
        ok_ = std::fwrite(samples, 2, count, file_) == count;
        bytes_ += 2 * static_cast<std::uint64_t>(count);
    }
    // False when any write failed or the data outgrew the format.
    bool Finish()
    {
        if (!file_)
            return false;
        // The header stores 36 + data in 32 bits, so the data may be at most 0xFFFFFFFF - 36
        // bytes. bytes_ is 64 bits wide so that it can pass that limit without wrapping and be
        // caught here.
        bool ok = ok_ && bytes_ <= 0xFFFFFFFFull - 36;
        if (ok)
        {
            const std::vector<unsigned char> h = WavHeader(static_cast<std::uint32_t>(bytes_), rate_);
            ok = std::fseek(file_, 0, SEEK_SET) == 0 &&
                 std::fwrite(h.data(), 1, h.size(), file_) == h.size();
        }
        // fclose stands first so that it runs even when ok is already false. Its result counts
        // too, because buffered data may fail to reach the disk only at the close.
        ok = std::fclose(file_) == 0 && ok;
        // Tells the destructor that nothing is left to close or remove. A second Finish returns
        // false.
        file_ = nullptr;
        if (!ok)
            std::remove(path_.c_str());
        return ok;
    }
    // A stream still open here was never finished, so its header does not hold the real size; the
    // file is closed and removed. This also covers an Open that created the file but could not
    // write the header.
    ~WavStream()
    {
        if (file_)
        {
            std::fclose(file_);
            std::remove(path_.c_str());
        }
    }

  private:
    std::string path_;
    int rate_ = 0;
    FILE* file_ = nullptr;
    bool ok_ = false;
    std::uint64_t bytes_ = 0;
};

int Usage()
{
    std::fprintf(stderr, "usage: vlplay SCORE --events | --wav OUT.wav | --capture OUT.wav|OUT.mp3 | --play\n"
                         "       vlplay [SCORE] --record PERF.txt [--save OUT.vl]\n");
    return 2;
}

// Plays the messages of a performance file into a score through a recording input on the fake
// clock, then prints the record voices and saves if asked. A null score means a new one, and a
// null save means nothing is written. The performance is parsed first, so a bad line ends the run
// before any device is set up.
int Record(const char* score, const char* performance, const char* save)
{
    std::ifstream in(performance, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "vlplay: cannot read %s\n", performance);
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    std::vector<record_driver::PerformedMessage> messages;
    int badLine = 0;
    if (!record_driver::ParsePerformance(text.str(), messages, &badLine)) {
        std::fprintf(stderr, "vlplay: %s line %d: expected \"milliseconds hex-bytes\"\n", performance, badLine);
        return 1;
    }

    win::test::UseFakeMultimediaClock(1000);
    win::test::MidiDeviceSetup setup;
    setup.synthesizer = false;
    setup.alsa = false;
    setup.recordingOutputs = 1;
    setup.recordingInputs = 1;
    win::test::SetUpMidiDevices(setup);
    gPlayer.InitDevices();
    // The player's output index is one higher than the device id, while the input id below is used
    // as it is.
    const int device = static_cast<int>(win::test::RecordingOutputId(1)) + 1;
    // All ports lead to the one recording output, whichever port the score's parts use.
    for (auto& port : gPlayer.portMap)
        port = static_cast<std::uint8_t>(device);
    gPlayer.autoRewind = 0;
    const win::UINT input = win::test::RecordingInputId(1);
    gPlayer.settings.recordInputDevice = static_cast<std::uint8_t>(input);

    ScoreView* view = nullptr;
    if (score) {
        view = OpenFileForReading(score);
    } else {
        // A new score as File New makes it, laid out on its first page.
        PrepareNewScoreSettings();
        gEditDocumentSettings.tempo = 120;
        // Nobody answers a set-up dialog here: the score keeps its defaults.
        gEditingDefaults = 1;
        view = NewScore(nullptr);
        gEditingDefaults = 0;
    }
    if (!view) {
        std::fprintf(stderr, "vlplay: cannot open %s\n", score ? score : "a new score");
        return 1;
    }
    gPlayer.savedRange[0] = 0;
    if (!record_driver::RecordPerformance(view, input, messages)) {
        std::fprintf(stderr, "vlplay: the recording did not start\n");
        CloseViewWindow(view);
        return 1;
    }
    for (const std::string& line : record_driver::ListRecordVoices(view))
        std::printf("%s\n", line.c_str());
    // A failed save only sets the result, so the view and the ports are still closed below.
    int result = 0;
    if (save && SaveScoreAs(view->document, view, save) != 1) {
        std::fprintf(stderr, "vlplay: cannot save %s\n", save);
        result = 1;
    }
    CloseViewWindow(view);
    gPlayer.CloseAllPorts();
    return result;
}

// Compares without regard to case by lowering text only, so tail must be given in lower case:
// "TAKE.WAV" ends with ".wav". The length test comes first because text.size() - n is unsigned and
// would wrap for a shorter text.
bool EndsWith(const std::string& text, const char* tail)
{
    const std::size_t n = std::strlen(tail);
    if (text.size() < n)
        return false;
    for (std::size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(text[text.size() - n + i])) != tail[i])
            return false;
    return true;
}

int Capture(const char* score, const std::string& out)
{
    // The extension alone picks the format, and any other is refused before devices are set up,
    // with the exit status of a usage error.
    const bool mp3 = EndsWith(out, ".mp3");
    if (!mp3 && !EndsWith(out, ".wav")) {
        std::fprintf(stderr, "vlplay: %s: the output must end in .wav or .mp3\n", out.c_str());
        return 2;
    }
    win::test::UseFakeMultimediaClock(1000);
    win::test::MidiDeviceSetup setup;
    setup.synthesizer = true;
    setup.alsa = false;
    setup.recordingOutputs = 0;
    setup.recordingInputs = 0;
    win::test::SetUpMidiDevices(setup);
    win::test::WaveInSetup waveIn;
    waveIn.alsa = false;
    win::test::SetUpWaveInDevices(waveIn);
    gPlayer.InitDevices();
    const int device = FindDevice("Synth");
    if (device <= 0) {
        std::fprintf(stderr, "vlplay: no synthesizer\n");
        return 1;
    }
    for (auto& port : gPlayer.portMap)
        port = static_cast<std::uint8_t>(device);
    gPlayer.autoRewind = 0;
    ScoreView* view = OpenFileForReading(score);
    if (!view) {
        std::fprintf(stderr, "vlplay: cannot open %s\n", score);
        return 1;
    }
    // The inner block ends the dialog scope while the view it was made with is still open. The
    // steps form one chain, so saving is tried only after a successful recording, and the first
    // failure sets the result.
    int result = 0;
    {
        CaptureDialogScope scope(view);
        const win::HWND dialog = capture_driver::OpenDialog(view);
        std::string error;
        capture_driver::Options options;
        options.mp3 = mp3;
        if (!dialog) {
            std::fprintf(stderr, "vlplay: the capture dialog did not open: %s\n", LastMessageBoxText());
            result = 1;
        } else if (!capture_driver::Record(dialog, options, &error)) {
            std::fprintf(stderr, "vlplay: capture failed: %s\n", error.c_str());
            result = 1;
        } else if (!SaveCapturedFileTo(dialog, out.c_str())) {
            std::fprintf(stderr, "vlplay: cannot write %s: %s\n", out.c_str(), LastMessageBoxText());
            result = 1;
        }
        if (dialog)
            win::DestroyWindow(dialog);
        // Runs after the dialog is destroyed but still within its scope, so messages left waiting
        // are dealt with before the view is closed.
        capture_driver::DispatchWaiting();
    }
    CloseViewWindow(view);
    gPlayer.CloseAllPorts();
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    // As the program's start-up does: the model reaches the user and the
    // views through the services registered here.
    RegisterShellServices();
    RegisterObjectKinds();
    RegisterViewServices();
    // --record is looked for first because its score is optional, which shifts the other
    // arguments. It may stand first or second: in "vlplay a.vl --record p.txt --save b.vl", i is
    // 2, the score is argv[1] and the save path is argv[5].
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) != "--record")
            continue;
        if (i + 1 >= argc || i > 2)
            return Usage();
        const char* score = i == 2 ? argv[1] : nullptr;
        const char* save = nullptr;
        if (i + 2 < argc) {
            if (std::string(argv[i + 2]) != "--save" || i + 3 >= argc)
                return Usage();
            save = argv[i + 3];
        }
        return Record(score, argv[i + 1], save);
    }
    if (argc < 3)
        return Usage();
    // Capture sets up its own clock and devices, so it branches off before the set-up shared by
    // the other three modes.
    if (std::string(argv[2]) == "--capture")
        return argc == 4 ? Capture(argv[1], argv[3]) : Usage();
    const std::string mode = argv[2];
    const bool events = mode == "--events";
    const bool wav = mode == "--wav";
    const bool live = mode == "--play";
    if ((!events && !wav && !live) || (wav && argc < 4))
        return Usage();

    constexpr win::DWORD kStart = 1000;
    // Live playback keeps the real clock; the other modes advance a fake one by hand, so their
    // timing does not depend on how fast the machine runs.
    if (!live)
        win::test::UseFakeMultimediaClock(kStart);
    win::test::MidiDeviceSetup setup;
    setup.synthesizer = !events;
    setup.alsa = false;
    setup.recordingOutputs = events ? 1 : 0;
    setup.recordingInputs = 0;
    win::test::SetUpMidiDevices(setup);
    gPlayer.InitDevices();
    // Events go to the recording output, whose player index is its id plus 1. The other modes look
    // for the synthesizer by name, and a result of -1 ends in the error below.
    const int device = events ? static_cast<int>(win::test::RecordingOutputId(1)) + 1 : FindDevice("Synth");
    if (device <= 0) {
        std::fprintf(stderr, "vlplay: no output device\n");
        return 1;
    }
    for (auto& port : gPlayer.portMap)
        port = static_cast<std::uint8_t>(device);
    gPlayer.autoRewind = 0;

    ScoreView* view = OpenFileForReading(argv[1]);
    if (!view) {
        std::fprintf(stderr, "vlplay: cannot open %s\n", argv[1]);
        return 1;
    }
    // The sink is in place before playback starts, so messages posted during the start are queued
    // for the first Dispatch.
    SetPlayerMessageSink(&Sink);
    gPlayer.savedRange[0] = 0;
    gPlayer.StartPlayback(view);

    const int rate = win::synth::SampleRate() > 0 ? win::synth::SampleRate() : 44100;
    WavStream out;
    if (wav && !out.Open(argv[3], rate)) {
        std::fprintf(stderr, "vlplay: cannot write %s\n", argv[3]);
        SetPlayerMessageSink(nullptr);
        CloseViewWindow(view);
        gPlayer.CloseAllPorts();
        return 1;
    }
    std::vector<std::int16_t> block;
    long long framesDue = 0;
    if (live)
        win::synth::EnableAudioOutput(true);
    // Ten minutes at most.
    for (int ms = 0; ms < 600000; ++ms) {
        Dispatch(view);
        // Tested after Dispatch, since handling a message may change the player's state. The first
        // pass never stops here, which gives playback at least one millisecond to get going.
        if (!gPlayer.running && !gPlayer.playing && ms > 0)
            break;
        if (live) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        win::test::AdvanceMultimediaClock(1);
        if (wav) {
            // The target is the total number of frames due by the end of this millisecond, and
            // only the difference is rendered. At 44100 that is 44 frames nine times and then 45,
            // reaching 441 after 10 ms. A fixed 44 would fall 100 frames behind in each second.
            const long long target = static_cast<long long>(ms + 1) * rate / 1000;
            const int frames = static_cast<int>(target - framesDue);
            framesDue = target;
            block.resize(static_cast<std::size_t>(frames) * 2);
            win::synth::RenderInt16(block.data(), frames);
            out.Write(block.data(), block.size());
        }
    }
    // When the loop runs to its limit, the last clock step may have posted messages that no pass
    // has handled yet.
    Dispatch(view);
    if (wav) {
        // Let the last notes ring out.
        block.resize(static_cast<std::size_t>(rate / 2) * 2);
        win::synth::RenderInt16(block.data(), rate / 2);
        out.Write(block.data(), block.size());
        if (!out.Finish()) {
            std::fprintf(stderr, "vlplay: cannot write %s\n", argv[3]);
            return 1;
        }
    }
    if (events) {
        for (const win::test::RecordedMidi& m : win::test::RecordedMidiOut(win::test::RecordingOutputId(1))) {
            // Times are printed relative to the clock's start: an event at 1500 with bytes 90 3C
            // 40 gives "500 A 90 3C 40".
            std::printf("%lu A", static_cast<unsigned long>(m.time - kStart));
            for (unsigned char b : m.bytes)
                std::printf(" %02X", b);
            std::printf("\n");
        }
    }
    // The sink is taken out before the view closes, because nothing calls Dispatch after this
    // point.
    SetPlayerMessageSink(nullptr);
    CloseViewWindow(view);
    gPlayer.CloseAllPorts();
    return 0;
}
