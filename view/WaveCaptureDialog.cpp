/*
 * Records the audio input to a temporary WAV or MP3 file while the score plays, then plays the
 * result back or copies it to a path the user picks. Window messages drive it. Opening the device
 * leads to a notification that makes the file and queues two buffers, data notifications feed the
 * writer, and the close notification finishes the file, so stopping is a request that completes
 * later. One state object, held in gCapture from WM_INITDIALOG to WM_DESTROY, carries the
 * recording, the player and the mixer side. The mixer part ties three sliders to volume controls
 * and puts the levels found at the start back when the dialog goes.
 */
#include "view/WaveCaptureDialog.h"

#include "midi/CaptureFiles.h"
#include "midi/CaptureLevel.h"
#include "midi/MidiPlayer.h"
#include "midi/Mp3Encoder.h"
#include "model/OpenFile.h"
#include "model/ScoreDocument.h"
#include "resources/resource.h"
#include "shell/AllSettings.h"
#include "shell/DialogRunners.h"
#include "shell/DialogUtilities.h"
#include "shell/ProgressDialog.h"
#include "model/UserServices.h"
#include "shell/Version.h"
#include "view/ScoreView.h"
#include "view/ViewLocation.h"
#include "win/commdlg.h"
#include "win/controls.h"
#include "win/files.h"
#include "win/media.h"
#include "win/mixer.h"
#include "win/resource.h"
#include "win/wave.h"
#include "win/window.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <vector>

// Each flag is a bit of the device's dwFormats and also the item data of the format's combo entry.
// The combo lists supported entries in this order, and the first row is the fallback when no flag
// matches.
const CaptureFormat kCaptureFormats[kCaptureFormatCount] = {
    {0x800, 44100, 2, 16, "44.1 kHz, stereo, 16-bit"},  {0x200, 44100, 2, 8, "44.1 kHz, stereo, 8-bit"},
    {0x400, 44100, 1, 16, "44.1 kHz, mono, 16-bit"},    {0x100, 44100, 1, 8, "44.1 kHz, mono, 8-bit"},
    {0x80, 22050, 2, 16, "22.05 kHz, stereo, 16-bit"},  {0x20, 22050, 2, 8, "22.05 kHz, stereo, 8-bit"},
    {0x40, 22050, 1, 16, "22.05 kHz, mono, 16-bit"},    {0x10, 22050, 1, 8, "22.05 kHz, mono, 8-bit"},
    {0x8, 11025, 2, 16, "11.025 kHz, stereo, 16-bit"},  {0x2, 11025, 2, 8, "11.025 kHz, stereo, 8-bit"},
    {0x4, 11025, 1, 16, "11.025 kHz, mono, 16-bit"},    {0x1, 11025, 1, 8, "11.025 kHz, mono, 8-bit"},
};

namespace {

// The size of each of the two buffers. At 44.1 kHz stereo 16-bit, 176400 bytes a second, one lasts
// about 0.19 seconds; at 11.025 kHz mono 8-bit it lasts about 3 seconds. The size is a multiple of
// the 1, 2 and 4 byte sample blocks of the table, so a full buffer does not split a block.
constexpr std::size_t kCaptureBufferBytes = 32768;
// Counted in captured PCM bytes, also in MP3 mode, so it bounds the playing time: about 363
// seconds at 176400 bytes a second.
constexpr std::uint64_t kUsualMaximum = 64000000;
// With less free space than this in the temporary folder, half of the free space is weighed
// against the usual maximum.
constexpr std::uint64_t kFreeSpaceLimit = std::uint64_t(4) << 30;
// The notification code by which the progress bar's WM_COMMAND brings the current measure in
// lParam.
constexpr int kProgressCode = 1026;
constexpr int kPositionTimer = 54;
constexpr const char* kNotSupported = "WAV recording not supported by this system.";
constexpr const char* kNotSaved = "Recorded data not saved.\nDo you want to save the recording?";
constexpr const char* kNoMemory = "Error allocating memory!";
constexpr const char* kCannotDelete = "Unable to delete temporary file.";
// Stands for a line without such a control. ReadControl and SliderTarget test for it before they
// touch the mixer.
constexpr win::DWORD kNoControl = static_cast<win::DWORD>(-1);
// About the middle of the 0 to 65535 range, used where a level cannot be read.
constexpr win::DWORD kDefaultLevel = 32768;
constexpr int kMaxMixers = 16;
constexpr int kMaxMixerLines = 16;
// Sliders run from 0 to 191 with 0 as the loudest, because a vertical trackbar has its minimum at
// the top. PlaceSlider and OnLevelSlider both turn the value round.
constexpr int kSliderMax = 191;
constexpr int kSliderPage = 19;

// Controls disabled while a recording runs.
constexpr int kSetUpControls[] = {IDC_CREATE_WAV_MP3_DEVICE,      IDC_CREATE_WAV_MP3_RECORD_SOURCE,
                                  IDC_CREATE_WAV_MP3_PLAY_SOURCE, IDC_CREATE_WAV_MP3_FOLLOW_MUSIC,
                                  IDC_CREATE_WAV_MP3_WAV,         IDC_CREATE_WAV_MP3_LAME_MP3,
                                  IDC_CREATE_WAV_MP3_FORMAT};

// A source line of a mixer: where it is and its volume and mute controls.
struct MixerLine
{
    // The device index, which is also the index into MixerSide::caps and MixerSide::handles.
    win::UINT mixer = 0;
    win::DWORD destination = 0;
    win::DWORD source = 0;
    // Stays kNoControl when the line has no volume control or its controls could not be read; the
    // slider then changes nothing.
    win::DWORD volumeId = kNoControl;
    win::DWORD muteId = kNoControl;
    // The level read while the lines were enumerated. SetUpMixer takes it as the first stored
    // level and it is not refreshed later.
    win::DWORD volume = kDefaultLevel;
    win::DWORD mute = 0;
    std::string shortName;
    std::string display;
};

// The mixers, the lines offered for playing and recording, and the levels to restore. caps and
// handles run in step by mixer index. A handle is null unless a chosen line has had its mixer
// opened.
struct MixerSide
{
    std::vector<win::MIXERCAPS> caps;
    std::vector<win::HMIXER> handles;
    std::vector<MixerLine> play;
    std::vector<MixerLine> record;
    // Indexes into play and record, which are also the combo positions; -1 when the table is
    // empty.
    int playChosen = -1;
    int recordChosen = -1;
    // The play line's destination volume, bound to the speaker slider.
    win::DWORD speakerId = kNoControl;
    // The index of the mixer that owns speakerId. A control id means something only together with
    // its mixer.
    win::UINT speakerMixer = 0;
    // The levels to return to before a recording and after playback, indexed by Level.
    win::DWORD stored[3] = {kDefaultLevel, kDefaultLevel, kDefaultLevel};
    // The levels found when the dialog opened, put back by CloseMixer.
    win::DWORD atStart[3] = {kDefaultLevel, kDefaultLevel, kDefaultLevel};
};

// The three level sliders and what they set.
enum Level
{
    // These values index kLevelSliders, stored and atStart, so their order must match the slider
    // table below.
    kRecordLevel,
    kPlayLevel,
    kSpeakerLevel
};
constexpr int kLevelSliders[3] = {IDC_CREATE_WAV_MP3_SLIDER3806, IDC_CREATE_WAV_MP3_SLIDER3810,
                                  IDC_CREATE_WAV_MP3_SLIDER3811};

// Everything one run of the dialog needs. The device handle is set before recording becomes true,
// because the file is made later, in the open notification; code that asks whether the device is
// busy must look at both.
struct CaptureState
{
    win::HWND dialog = nullptr;
    ScoreView* view = nullptr;
    // Set by waveInOpen and null once the device is closed or given up. Notifications carrying a
    // different handle are ignored.
    win::HWAVEIN in = nullptr;
    // The driver holds pointers to these headers and to the buffers behind lpData, so neither may
    // move or be freed before the buffers have come back and been unprepared.
    win::WAVEHDR headers[2];
    std::vector<char> buffers[2];
    win::WAVEFORMATEX format;
    // Copies of recorded blocks in order of arrival. Copying lets a device buffer be handed back
    // before the slower encoding or writing starts.
    std::deque<std::vector<std::uint8_t>> queue;
    // PCM bytes received from the device, the figure compared with maximum.
    std::uint64_t captured = 0;
    // Bytes put out by the writer or encoder, the figure shown as the file size. In MP3 mode it
    // differs from captured.
    std::uint64_t written = 0;
    std::uint64_t maximum = kUsualMaximum;
    bool mp3 = false;
    bool encoderUsable = false;
    // True while the encoder has a stream open, so that Destroy knows whether one is left to
    // close.
    bool mp3Open = false;
    // Empty when there is no temporary file to play, copy or delete.
    std::string tempPath;
    // Empty while the recording is unsaved. Once set, the temporary file has been given up and
    // playback reads this path.
    std::string savedPath;
    CaptureWaveWriter wav;
    bool recording = false;
    // Set before the device is reset, so that returning buffers are collected for closing instead
    // of being queued again.
    bool stopping = false;
    bool hasRecording = false;
    bool failed = false;
    // Set once waveInClose has been accepted. Data messages still waiting after that are dropped.
    bool closeRequested = false;
    std::string failure;
    CaptureLevelMeter meter;
    // The last measure reported while recording; after the stop it sets the range of the position
    // slider.
    int measure = 0;
    // The player of the finished recording.
    win::HMEDIA media = nullptr;
    win::DWORD length = 0;
    win::DWORD resumeAt = 0;
    // Stays true during a pause; paused tells the two states apart.
    bool playing = false;
    bool paused = false;
    MixerSide mix;
};

// Null while no dialog runs, which the query functions at the end of the file rely on.
CaptureState* gCapture = nullptr;
// The output mode chosen last, kept while the program runs.
bool gPreferMp3 = true;
// Overrides the default encoder library when not empty. It is read when the dialog opens.
std::string gEncoderLibrary;
// Zero means no override. Another value replaces both the usual maximum and the free space test.
std::uint64_t gSizeLimit = 0;

void CloseMedia(CaptureState& s);
void RestoreStoredLevels(CaptureState& s);

ScoreDocument* DocumentOf(const CaptureState& s)
{
    return s.view ? s.view->document : nullptr;
}

int MeasureCount(const CaptureState& s)
{
    ScoreDocument* document = DocumentOf(s);
    return document ? document->measureCount : 0;
}

void Status(const CaptureState& s, const char* text)
{
    win::SetDlgItemText(s.dialog, IDC_CREATE_WAV_MP3_TEXT3761, text);
}

void Show(const CaptureState& s, int id, bool show)
{
    win::ShowWindow(win::GetDlgItem(s.dialog, id), show ? win::SW_SHOW : win::SW_HIDE);
}

void Enable(const CaptureState& s, int id, bool enable)
{
    win::EnableWindow(win::GetDlgItem(s.dialog, id), enable ? win::TRUE : win::FALSE);
}

int Ask(const char* text, win::UINT buttons)
{
    return User().Message(text, ProductName(), buttons);
}

void Tell(const char* text)
{
    User().Message(text, ProductName(), win::MB_OK);
}

// The MP3 button is the exception when enabling: it stays grey if the encoder did not load.
void EnableSetUp(const CaptureState& s, bool enable)
{
    for (int id : kSetUpControls)
        Enable(s, id, enable && (id != IDC_CREATE_WAV_MP3_LAME_MP3 || s.encoderUsable));
}

void ShowSizes(const CaptureState& s)
{
    char text[16];
    std::snprintf(text, sizeof text, "%d", s.measure);
    win::SetDlgItemText(s.dialog, IDC_CREATE_WAV_MP3_TEXT3766, text);
    win::SetDlgItemText(s.dialog, IDC_CREATE_WAV_MP3_TEXT3767, CaptureSizeText(s.written).c_str());
}

void ShowMode(const CaptureState& s)
{
    win::CheckRadioButton(s.dialog, IDC_CREATE_WAV_MP3_WAV, IDC_CREATE_WAV_MP3_LAME_MP3,
                          s.mp3 ? IDC_CREATE_WAV_MP3_LAME_MP3 : IDC_CREATE_WAV_MP3_WAV);
    win::SetDlgItemText(s.dialog, IDC_CREATE_WAV_MP3_WAV_FILE_SIZE, s.mp3 ? "MP3 file size:" : "WAV file size:");
    win::SetDlgItemText(s.dialog, IDC_CREATE_WAV_MP3_SAVE_WAV_FILE_AS,
                        s.mp3 ? "Save MP3 File As..." : "Save WAV File As...");
}

void ShowReady(const CaptureState& s)
{
    Status(s, win::IsDlgButtonChecked(s.dialog, IDC_CREATE_WAV_MP3_FOLLOW_MUSIC) ? "Ready"
                                                                                 : "Ready (Follow music disabled)");
}

// A failed delete is reported only if the file still exists, so one that has already vanished
// passes silently. The path is forgotten either way, and no second attempt follows.
void DeleteTempFile(CaptureState& s, bool tell)
{
    if (s.tempPath.empty())
        return;
    if (!win::DeleteFile(s.tempPath.c_str()) && access(s.tempPath.c_str(), F_OK) == 0 && tell)
        Tell(kCannotDelete);
    s.tempPath.clear();
}

// Buttons of a finished (or failed, or no) recording.
void ShowIdleButtons(const CaptureState& s)
{
    const bool recorded = s.hasRecording;
    Enable(s, IDC_CREATE_WAV_MP3_RECORD, true);
    Enable(s, IDC_CREATE_WAV_MP3_STOP, false);
    Enable(s, IDC_CREATE_WAV_MP3_PAUSE, false);
    Enable(s, IDC_CREATE_WAV_MP3_PLAY, recorded);
    // A saved recording can be played again but not saved again, since its temporary file is no
    // longer kept.
    Enable(s, IDC_CREATE_WAV_MP3_SAVE_WAV_FILE_AS, recorded && s.savedPath.empty());
    win::SetFocus(win::GetDlgItem(s.dialog, IDC_CREATE_WAV_MP3_RECORD));
}

// Swapping in fresh headers drops their pointers together with the memory. It must run after the
// driver has let go of the buffers. shrink_to_fit asks for the memory back, which clear alone
// would keep.
void FreeBuffers(CaptureState& s)
{
    for (int i = 0; i < 2; ++i) {
        s.buffers[i].clear();
        s.buffers[i].shrink_to_fit();
        s.headers[i] = win::WAVEHDR{};
    }
}

// Closes the device without a recording: its buffers are not queued yet.
void CloseDeviceAtOnce(CaptureState& s)
{
    if (!s.in)
        return;
    // The reset comes before unpreparing, because a header still in the driver's queue cannot be
    // unprepared.
    win::waveInReset(s.in);
    for (auto& header : s.headers)
        win::waveInUnprepareHeader(s.in, &header, sizeof header);
    // The handle is cleared before the close, so the close notification that follows matches no
    // device and OnWaveInClose ignores it.
    const win::HWAVEIN in = s.in;
    s.in = nullptr;
    win::waveInClose(in);
    FreeBuffers(s);
}

// A recording that cannot go on: the device stops, the player too, the
// temporary file goes and the user is told why.
void FailRecording(CaptureState& s, const std::string& why)
{
    // The first failure wins: a later one neither replaces the reason nor stops the device again.
    if (s.failed)
        return;
    s.failed = true;
    s.failure = why;
    gPlayer.captureDialog = nullptr;
    if (gPlayer.running || gPlayer.playing)
        gPlayer.StopForCapture(s.view, 0);
    // Must precede the reset, whose returned buffers would otherwise be queued again.
    s.stopping = true;
    // The reset only starts the shutdown. The file is still open here; OnWaveInClose closes and
    // deletes it and shows the reason.
    if (s.in)
        win::waveInReset(s.in);
}

// Writes the waiting blocks in order, to the encoder or the WAV writer, and feeds the level meter
// from those that succeeded. After a failure it goes on emptying the queue without writing, so no
// block is left for a later recording. Returns false if the recording has failed.
bool WriteCaptureQueue(CaptureState& s)
{
    while (!s.queue.empty()) {
        std::vector<std::uint8_t> block = std::move(s.queue.front());
        s.queue.pop_front();
        if (s.failed)
            continue;
        // The cast holds because StartRecording forces 16 bits in MP3 mode. The count covers the
        // samples of both channels: a full 32768-byte block gives 16384.
        if (s.mp3) {
            const std::int64_t n = EncodeMp3Chunk(reinterpret_cast<const std::int16_t*>(block.data()),
                                                  static_cast<std::int64_t>(block.size() / 2));
            if (n == kMp3EncodeFailed) {
                FailRecording(s, Mp3EncoderMessage());
                continue;
            }
            // Encoded bytes, not PCM bytes, so this need not grow by the block's size.
            s.written += static_cast<std::uint64_t>(n);
        } else {
            std::string error;
            if (!s.wav.Write(block.data(), block.size(), &error)) {
                FailRecording(s, "Unable to write temporary file: " + error);
                continue;
            }
            s.written += block.size();
        }
        // The meter calls back with a peak, which sets both the bar's colour and its position in
        // the 0 to 32767 range set when recording starts.
        s.meter.Feed(block.data(), block.size(), [&](int peak) {
            const win::HWND meter = win::GetDlgItem(s.dialog, IDC_CREATE_WAV_MP3_PROGRESS3739);
            win::SendMessage(meter, win::PBM_SETBARCOLOR, 0, static_cast<win::LPARAM>(LevelColour(peak)));
            win::SendMessage(meter, win::PBM_SETPOS, static_cast<win::WPARAM>(peak), 0);
        });
    }
    return !s.failed;
}

// Asks for the stop and sets the dialog up for playback, but the file is not finished on return.
// The reset sends the buffers back as data messages, the last of which closes the device, and
// OnWaveInClose does the rest.
void StopRecording(CaptureState& s)
{
    // Cleared before the player stops, so that it no longer has this dialog to report to.
    gPlayer.captureDialog = nullptr;
    if (gPlayer.running || gPlayer.playing)
        gPlayer.StopForCapture(s.view, 0);
    s.stopping = true;
    if (s.in)
        win::waveInReset(s.in);
    const win::HWND meter = win::GetDlgItem(s.dialog, IDC_CREATE_WAV_MP3_PROGRESS3739);
    win::SendMessage(meter, win::PBM_SETPOS, 0, 0);
    Show(s, IDC_CREATE_WAV_MP3_PROGRESS3739, false);
    EnableSetUp(s, true);
    Show(s, IDC_CREATE_WAV_MP3_REC_LEVEL, false);
    // Keeps the range between 1 and one past the last measure. With 24 measures, a reported 30
    // becomes 25 and a reported 0 becomes 1.
    const int limit = std::max(1, std::min(s.measure, MeasureCount(s) + 1));
    s.measure = limit;
    const win::HWND slider = win::GetDlgItem(s.dialog, IDC_CREATE_WAV_MP3_SLIDER3740);
    win::SendMessage(slider, win::TBM_SETRANGE, win::TRUE, win::MAKELPARAM(0, limit));
    win::SendMessage(slider, win::TBM_SETPOS, win::TRUE, 0);
    Show(s, IDC_CREATE_WAV_MP3_SLIDER3740, true);
    // Shown but disabled: there is no player to move until StartPlaying opens one.
    Enable(s, IDC_CREATE_WAV_MP3_SLIDER3740, false);
    Show(s, IDC_CREATE_WAV_MP3_PROGRESS3737, false);
    ShowSizes(s);
}

std::uint64_t MaximumSize(const std::string& folder)
{
    if (gSizeLimit != 0)
        return gSizeLimit;
    std::uint64_t free = 0;
    // With 100000000 bytes free the limit is 50000000. From 128000000 bytes up, half the space is
    // no longer the smaller value and the usual maximum holds. If the free space cannot be read,
    // the usual maximum is used too.
    if (win::GetDiskFreeSpaceEx(folder.c_str(), &free, nullptr, nullptr) && free < kFreeSpaceLimit)
        return std::min(kUsualMaximum, free / 2);
    return kUsualMaximum;
}

// The file could not be made after the device opened: the device closes
// and the dialog is ready for another try.
void CreateFailed(CaptureState& s, const std::string& why)
{
    // No buffer has been queued at this point, so the device can be closed without waiting for
    // data messages.
    CloseDeviceAtOnce(s);
    s.recording = false;
    DeleteTempFile(s, false);
    win::MessageBeep(win::MB_ICONEXCLAMATION);
    Tell(why.c_str());
    EnableSetUp(s, true);
    Show(s, IDC_CREATE_WAV_MP3_PROGRESS3737, false);
    Show(s, IDC_CREATE_WAV_MP3_SLIDER3740, true);
    Status(s, "Recording failed.");
    ShowIdleButtons(s);
}

// Runs on the open notification, when StartRecording has already prepared the headers. It clears
// the last recording's state, makes the file, and only then queues the buffers and starts the
// input, so a file that cannot be made costs no audio.
void OnWaveInOpen(CaptureState& s)
{
    char folder[520] = {};
    win::GetTempPath(sizeof folder, folder);
    s.maximum = MaximumSize(folder);
    s.captured = s.written = 0;
    s.queue.clear();
    s.recording = true;
    s.stopping = false;
    s.failed = false;
    s.failure.clear();
    s.hasRecording = false;
    s.savedPath.clear();
    s.measure = 0;
    // The player may hold the old temporary file, so it closes before that file is deleted below.
    CloseMedia(s);
    win::SendDlgItemMessage(s.dialog, IDC_CREATE_WAV_MP3_SLIDER3740, win::TBM_SETPOS, win::TRUE, 0);
    DeleteTempFile(s, true);
    std::string path;
    const int fd = win::CreateTempFile(s.mp3 ? "capture-mp3-" : "capture-wav-", &path);
    if (fd < 0) {
        CreateFailed(s, std::string("Unable to create temporary file: ") + std::strerror(errno));
        return;
    }
    // Only the path is needed: the encoder and the WAV writer each open the file by name.
    close(fd);
    s.tempPath = path;
    if (s.mp3) {
        if (!OpenMp3Stream(path.c_str(), static_cast<int>(s.format.nSamplesPerSec), s.format.nChannels == 1)) {
            CreateFailed(s, Mp3EncoderMessage());
            return;
        }
        s.mp3Open = true;
    } else {
        std::string error;
        if (!s.wav.Create(path, s.format.nChannels, static_cast<int>(s.format.nSamplesPerSec),
                          s.format.wBitsPerSample, &error)) {
            CreateFailed(s, "Unable to create temporary file: " + error);
            return;
        }
    }
    Enable(s, IDC_CREATE_WAV_MP3_STOP, true);
    for (int id : {IDC_CREATE_WAV_MP3_RECORD, IDC_CREATE_WAV_MP3_PLAY, IDC_CREATE_WAV_MP3_PAUSE,
                   IDC_CREATE_WAV_MP3_SAVE_WAV_FILE_AS})
        Enable(s, id, false);
    win::SetFocus(win::GetDlgItem(s.dialog, IDC_CREATE_WAV_MP3_STOP));
    // Both buffers are queued before the start, so the driver can fill one while the other is
    // being handled.
    for (auto& header : s.headers)
        win::waveInAddBuffer(s.in, &header, sizeof header);
    s.meter.Start(static_cast<int>(s.format.nSamplesPerSec), s.format.nChannels, s.format.wBitsPerSample);
    const win::HWND meter = win::GetDlgItem(s.dialog, IDC_CREATE_WAV_MP3_PROGRESS3739);
    win::SendMessage(meter, win::PBM_SETBARCOLOR, 0, static_cast<win::LPARAM>(kLevelGreen));
    win::SendMessage(meter, win::PBM_SETRANGE32, 0, 32767);
    win::SendMessage(meter, win::PBM_SETPOS, 0, 0);
    Show(s, IDC_CREATE_WAV_MP3_PROGRESS3739, true);
    EnableSetUp(s, false);
    Show(s, IDC_CREATE_WAV_MP3_REC_LEVEL, true);
    // The input starts before the player, so the first notes are not missed.
    win::waveInStart(s.in);
    // Set before playback starts, so the player has the dialog from its first measure on.
    gPlayer.captureDialog = s.dialog;
    if (s.view)
        gPlayer.StartPlayback(s.view);
}

// Takes one filled buffer. While recording it copies the data, returns the buffer and then writes;
// while stopping it only collects data until both buffers are back and the device can close.
void OnWaveInData(CaptureState& s, win::HWAVEIN in, win::WAVEHDR* header)
{
    if (in != s.in || !s.in || !header || s.closeRequested)
        return;
    // The test looks at what came before this block, so the total may pass the maximum by part of
    // a buffer. At 64000000, 1954 full buffers give 64028672 bytes, and the next message stops the
    // recording and drops its own block.
    if (!s.stopping && s.captured > s.maximum) {
        // Stopping comes before the message box, so no audio is recorded while the user reads it.
        StopRecording(s);
        win::MessageBeep(win::MB_ICONEXCLAMATION);
        char text[96];
        std::snprintf(text, sizeof text, "Output file size has exceeded maximum of %u bytes.",
                      static_cast<unsigned>(s.maximum));
        Tell(text);
    } else if (header->dwBytesRecorded > 0) {
        try {
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(header->lpData);
            // A copy, because the driver will overwrite the buffer once it is queued again.
            s.queue.emplace_back(bytes, bytes + header->dwBytesRecorded);
            s.captured += header->dwBytesRecorded;
        } catch (const std::bad_alloc&) {
            FailRecording(s, kNoMemory);
        }
    }
    if (!s.stopping) {
        // The buffer goes back before the write below, so a slow disk or encoder does not leave
        // the driver short of room.
        header->dwBytesRecorded = 0;
        win::waveInAddBuffer(s.in, header, sizeof *header);
        // A failure here resets the device. The buffer just queued then returns in a later message
        // and takes the stopping path.
        WriteCaptureQueue(s);
        return;
    }
    // Once both buffers are back the device closes.
    for (const auto& h : s.headers)
        if (h.dwFlags & win::WHDR_INQUEUE)
            return;
    // Headers must be unprepared while the device is open and after they have left its queue,
    // hence between the check above and the close below.
    for (auto& h : s.headers)
        win::waveInUnprepareHeader(s.in, &h, sizeof h);
    // The handle stays set until the close notification arrives, which is how OnWaveInClose
    // recognises its device.
    s.closeRequested = win::waveInClose(s.in) == win::MMSYSERR_NOERROR;
}

// The end of every recording that got as far as a file: it writes what is left, closes the file,
// and then reports success or the first failure.
void OnWaveInClose(CaptureState& s, win::HWAVEIN in)
{
    if (in != s.in || !s.in)
        return;
    s.in = nullptr;
    s.closeRequested = false;
    FreeBuffers(s);
    if (!s.recording)
        return;
    // Blocks that arrived while stopping were queued but not written, so the tail of the recording
    // is in the queue now.
    WriteCaptureQueue(s);
    std::string error;
    if (s.mp3) {
        // The failed flag is tested last on purpose: the stream is closed even after an earlier
        // failure, and the earlier reason is kept.
        if (s.mp3Open && !CloseMp3Stream() && !s.failed) {
            s.failed = true;
            s.failure = Mp3EncoderMessage();
        }
        s.mp3Open = false;
    } else if (s.wav.IsOpen()) {
        // The file is given up already, so an error on closing it would add nothing.
        if (s.failed)
            s.wav.Close(nullptr);
        else if (!s.wav.Close(&error)) {
            s.failed = true;
            s.failure = "Unable to write temporary file: " + error;
        }
    }
    // The state is idle from here, before any message box can let further messages in.
    s.recording = false;
    s.stopping = false;
    EnableSetUp(s, true);
    if (s.failed) {
        s.hasRecording = false;
        // The file was closed above and can now be removed.
        DeleteTempFile(s, false);
        Status(s, "Recording failed.");
        ShowIdleButtons(s);
        win::MessageBeep(win::MB_ICONEXCLAMATION);
        Tell(s.failure.c_str());
        return;
    }
    s.hasRecording = true;
    Status(s, "Recording completed");
    ShowIdleButtons(s);
    // ShowIdleButtons has put the focus on Record; after a good recording Play is the likelier
    // next step.
    win::SetFocus(win::GetDlgItem(s.dialog, IDC_CREATE_WAV_MP3_PLAY));
}

// Also usable with no player open: it then just clears the two flags.
void CloseMedia(CaptureState& s)
{
    if (s.media)
        win::mediaClose(s.media);
    s.media = nullptr;
    s.playing = s.paused = false;
}

void ShowMediaError(win::MMRESULT error)
{
    char text[300] = {};
    win::mediaGetErrorText(error, text, sizeof text);
    Tell(text);
}

// At least 1, because callers divide by it.
int SliderRange(const CaptureState& s)
{
    return std::max(1, static_cast<int>(win::SendDlgItemMessage(s.dialog, IDC_CREATE_WAV_MP3_SLIDER3740,
                                                                 win::TBM_GETRANGEMAX, 0, 0)));
}

void MoveSlider(CaptureState& s)
{
    // A zero length would make the step below zero and the division by it meaningless.
    if (!s.media || s.length == 0)
        return;
    const win::HWND slider = win::GetDlgItem(s.dialog, IDC_CREATE_WAV_MP3_SLIDER3740);
    // Not while the user holds it.
    win::POINT mouse{};
    win::RECT rect{};
    if (win::GetCursorPos(&mouse) && win::GetWindowRect(slider, &rect) && mouse.x >= rect.left &&
        mouse.x < rect.right && mouse.y >= rect.top && mouse.y < rect.bottom && (win::GetKeyState(win::VK_LBUTTON) & 0x8000))
        return;
    win::DWORD at = 0;
    win::mediaPosition(s.media, &at);
    // With a length of 60000 and a range of 25 a step is 2400, so position 12000 puts the slider
    // at 5.
    const double perStep = static_cast<double>(s.length) / SliderRange(s);
    win::SendMessage(slider, win::TBM_SETPOS, win::TRUE, static_cast<win::LPARAM>(at / perStep));
}

// Set-up and volume controls while the recording plays back.
void ShowPlaying(CaptureState& s, bool playing)
{
    EnableSetUp(s, !playing);
    for (int id : {IDC_CREATE_WAV_MP3_SLIDER3806, IDC_CREATE_WAV_MP3_SLIDER3810, IDC_CREATE_WAV_MP3_SLIDER3811,
                   IDC_CREATE_WAV_MP3_REC_SRC, IDC_CREATE_WAV_MP3_SPKR_VOL, IDC_CREATE_WAV_MP3_PLAY_SRC}) {
        Enable(s, id, !playing);
        Show(s, id, !playing);
    }
}

// Starts the player at a position, with the dialog to be notified at the end, and starts the
// half-second slider timer. On failure it reports the error and leaves flags and player to the
// caller.
bool PlayFrom(CaptureState& s, win::DWORD at)
{
    const win::MMRESULT result = win::mediaPlay(s.media, at, s.dialog);
    if (result != win::MMSYSERR_NOERROR) {
        ShowMediaError(result);
        return false;
    }
    Status(s, "Playing...");
    win::SetTimer(s.dialog, kPositionTimer, 500, nullptr);
    return true;
}

// Plays the finished recording from its start. The playing flag goes up after everything has
// succeeded, so a failed start leaves the dialog idle.
void StartPlaying(CaptureState& s)
{
    if (!s.hasRecording || s.playing || s.recording)
        return;
    CloseMedia(s);
    // After a save the temporary file is gone, so the saved copy is played.
    const std::string& file = s.savedPath.empty() ? s.tempPath : s.savedPath;
    win::MMRESULT result = win::mediaOpen(file.c_str(), &s.media);
    if (result == win::MMSYSERR_NOERROR)
        result = win::mediaLength(s.media, &s.length);
    // The length is asked for only if the file opened, so result holds whichever step failed
    // first.
    if (result != win::MMSYSERR_NOERROR) {
        CloseMedia(s);
        ShowMediaError(result);
        return;
    }
    s.resumeAt = 0;
    if (!PlayFrom(s, 0)) {
        CloseMedia(s);
        return;
    }
    s.playing = true;
    s.paused = false;
    Enable(s, IDC_CREATE_WAV_MP3_STOP, true);
    Enable(s, IDC_CREATE_WAV_MP3_PAUSE, true);
    for (int id : {IDC_CREATE_WAV_MP3_RECORD, IDC_CREATE_WAV_MP3_PLAY, IDC_CREATE_WAV_MP3_SAVE_WAV_FILE_AS})
        Enable(s, id, false);
    Show(s, IDC_CREATE_WAV_MP3_SLIDER3740, true);
    Enable(s, IDC_CREATE_WAV_MP3_SLIDER3740, true);
    ShowPlaying(s, true);
}

// Ends playback from any state, paused included. The ended flag only picks the status text.
void StopPlaying(CaptureState& s, bool ended)
{
    win::KillTimer(s.dialog, kPositionTimer);
    CloseMedia(s);
    win::SendDlgItemMessage(s.dialog, IDC_CREATE_WAV_MP3_SLIDER3740, win::TBM_SETPOS, win::TRUE, 0);
    win::SetDlgItemText(s.dialog, IDC_CREATE_WAV_MP3_PAUSE, "Pause");
    // Levels changed during playback are not stored, so this returns the controls to what they
    // were before it.
    RestoreStoredLevels(s);
    ShowPlaying(s, false);
    ShowIdleButtons(s);
    win::SetFocus(win::GetDlgItem(s.dialog, IDC_CREATE_WAV_MP3_PLAY));
    Status(s, ended ? "Playback ended." : "Playback stopped.");
}

// One button for both ways: paused decides the direction, and playing stays true throughout.
void PauseOrResume(CaptureState& s)
{
    if (!s.playing || !s.media)
        return;
    if (!s.paused) {
        win::mediaStop(s.media);
        win::KillTimer(s.dialog, kPositionTimer);
        win::DWORD at = 0;
        // Read after the stop, so the position no longer moves.
        win::mediaPosition(s.media, &at);
        // A pause at the very end resumes from the start instead of from where nothing is left.
        s.resumeAt = at >= s.length ? 0 : at;
        s.paused = true;
        Status(s, "Playback paused.");
        win::SetDlgItemText(s.dialog, IDC_CREATE_WAV_MP3_PAUSE, "Resume");
        Enable(s, IDC_CREATE_WAV_MP3_SLIDER3740, false);
        return;
    }
    // If the player refuses, the recording stays paused and the button still reads Resume.
    if (!PlayFrom(s, s.resumeAt))
        return;
    s.paused = false;
    win::SetDlgItemText(s.dialog, IDC_CREATE_WAV_MP3_PAUSE, "Pause");
    Enable(s, IDC_CREATE_WAV_MP3_SLIDER3740, true);
}

// The position slider dragged while the recording plays: on from there.
void OnPositionSlider(CaptureState& s, int code, int thumb)
{
    if (!s.playing || !s.media || s.length == 0)
        return;
    // The position message comes when the thumb is dropped, with the position in thumb. Codes
    // other than this and TB_TOP are ignored, so tracking messages during the drag do nothing.
    if (code == win::TB_THUMBPOSITION) {
        const double perStep = static_cast<double>(s.length) / SliderRange(s);
        s.resumeAt = std::min<win::DWORD>(static_cast<win::DWORD>(perStep * thumb), s.length - 1);
    } else if (code == win::TB_TOP) {
        s.resumeAt = 0;
    } else {
        return;
    }
    if (!s.paused)
        PauseOrResume(s);
    PauseOrResume(s);
}

// Prepares a recording and opens the device, but makes no file; that waits for the open
// notification. Returns false if the user backs out or if memory or the device fails.
bool StartRecording(CaptureState& s)
{
    if (s.hasRecording && s.savedPath.empty()) {
        const int answer = Ask(kNotSaved, win::MB_YESNOCANCEL);
        if (answer == win::IDCANCEL)
            return false;
        if (answer == win::IDYES) {
            // SendMessage returns when the save is over, so savedPath then tells whether it
            // worked. A cancelled save also cancels the new recording.
            win::SendMessage(s.dialog, win::WM_COMMAND, IDC_CREATE_WAV_MP3_SAVE_WAV_FILE_AS, 0);
            if (s.savedPath.empty())
                return false;
        }
    }
    RestoreStoredLevels(s);
    s.hasRecording = false;
    Status(s, "Recording...");
    for (int id : {IDC_CREATE_WAV_MP3_TEXT3766, IDC_CREATE_WAV_MP3_TEXT3767, IDC_CREATE_WAV_MP3_TEXT4161})
        win::SetDlgItemText(s.dialog, id, "");
    s.savedPath.clear();
    gPlayer.followMusic = win::IsDlgButtonChecked(s.dialog, IDC_CREATE_WAV_MP3_FOLLOW_MUSIC) ? 1 : 0;
    const win::HWND progress = win::GetDlgItem(s.dialog, IDC_CREATE_WAV_MP3_PROGRESS3737);
    win::SendMessage(progress, win::PBM_SETRANGE32, 0, MeasureCount(s));
    win::SendMessage(progress, win::PBM_SETPOS, 0, 0);
    Show(s, IDC_CREATE_WAV_MP3_SLIDER3740, false);
    Show(s, IDC_CREATE_WAV_MP3_PROGRESS3737, true);

    const int selected = static_cast<int>(
        win::SendDlgItemMessage(s.dialog, IDC_CREATE_WAV_MP3_FORMAT, win::CB_GETCURSEL, 0, 0));
    // The combo omits formats the device lacks, so its index is not an index into the table; the
    // flag in the item data finds the row.
    const win::LRESULT data =
        win::SendDlgItemMessage(s.dialog, IDC_CREATE_WAV_MP3_FORMAT, win::CB_GETITEMDATA, selected, 0);
    const CaptureFormat* chosen = &kCaptureFormats[0];
    for (const CaptureFormat& f : kCaptureFormats)
        if (f.flag == static_cast<win::DWORD>(data))
            chosen = &f;
    // The encoder is fed 16-bit samples, so MP3 mode overrides an 8-bit choice while keeping its
    // rate and channels.
    const int bits = s.mp3 ? 16 : chosen->bits;
    s.format = win::WAVEFORMATEX{};
    s.format.wFormatTag = win::WAVE_FORMAT_PCM;
    s.format.nChannels = static_cast<win::WORD>(chosen->channels);
    s.format.nSamplesPerSec = static_cast<win::DWORD>(chosen->sampleRate);
    // For stereo 16-bit a block is 2 * 16 / 8 = 4 bytes, which at 44100 Hz gives 176400 bytes a
    // second.
    s.format.nBlockAlign = static_cast<win::WORD>(chosen->channels * bits / 8);
    s.format.nAvgBytesPerSec = s.format.nBlockAlign * s.format.nSamplesPerSec;
    s.format.wBitsPerSample = static_cast<win::WORD>(bits);

    try {
        // Allocated before the device opens, so running out of memory leaves no device to close.
        for (int i = 0; i < 2; ++i)
            s.buffers[i].assign(kCaptureBufferBytes, 0);
    } catch (const std::bad_alloc&) {
        FreeBuffers(s);
        Tell(kNoMemory);
        return false;
    }
    // The device's open notification comes through the dialog's queue, so
    // the recording state must be ready before it: the handle is set here.
    const win::MMRESULT result = win::waveInOpen(&s.in, 0, &s.format, reinterpret_cast<win::DWORD_PTR>(s.dialog),
                                                 0, win::CALLBACK_WINDOW);
    if (result != win::MMSYSERR_NOERROR) {
        // A null handle marks the device as closed, which the Record button tests before it tries
        // again.
        s.in = nullptr;
        FreeBuffers(s);
        win::MessageBeep(win::MB_ICONEXCLAMATION);
        char number[32];
        std::snprintf(number, sizeof number, "error %u", result);
        char text[128];
        std::snprintf(text, sizeof text, "%s\n%s", "Error opening waveform audio!", number);
        Tell(text);
        Status(s, "Recording failed.");
        return false;
    }
    // The headers are only prepared here. The open notification waits in the message queue until
    // this function has returned, so they are ready when OnWaveInOpen queues them.
    for (int i = 0; i < 2; ++i) {
        s.headers[i] = win::WAVEHDR{};
        s.headers[i].lpData = s.buffers[i].data();
        s.headers[i].dwBufferLength = static_cast<win::DWORD>(kCaptureBufferBytes);
        s.headers[i].dwLoops = 1;
        win::waveInPrepareHeader(s.in, &s.headers[i], sizeof s.headers[i]);
    }
    Enable(s, IDC_CREATE_WAV_MP3_RECORD, false);
    return true;
}

// Copies the temporary file to the path and gives the temporary file up. On failure it is kept, so
// the user can try another place.
bool CopyToSaved(CaptureState& s, const char* path)
{
    // The folder of the saved file is where the next one is proposed.
    std::string folder(path);
    const std::size_t slash = folder.rfind('/');
    // The slash is kept: "/a/b.wav" gives "/a/". A bare file name gives no folder.
    folder = slash == std::string::npos ? std::string() : folder.substr(0, slash + 1);
    std::snprintf(gWavePath, sizeof gWavePath, "%s", folder.c_str());
    if (s.tempPath.empty() || !win::CopyFile(s.tempPath.c_str(), path, win::FALSE)) {
        Status(s, "Save failed!");
        Tell("Unable to copy temporary file.");
        return false;
    }
    // The copy keeps the private temporary file's mode; a saved file gets
    // the usual one.
    const mode_t mask = umask(0);
    // The mask can only be read by setting it, so it is set to zero and put back at once. A mask
    // of 022 gives the saved file mode 0644.
    umask(mask);
    chmod(path, 0666 & ~mask);
    DeleteTempFile(s, true);
    // Set last, since a path here means that the recording is saved.
    s.savedPath = path;
    Status(s, "File saved.");
    win::SetDlgItemText(s.dialog, IDC_CREATE_WAV_MP3_TEXT4161, path);
    return true;
}

// Lets the user pick a path for an unsaved recording. Callers learn the outcome from savedPath,
// which stays empty after a cancelled or failed save.
void SaveCapturedFile(CaptureState& s)
{
    if (s.recording || s.playing || !s.hasRecording || !s.savedPath.empty())
        return;
    CloseMedia(s);
    char path[520] = {};
    // The folder of the last save, or the score's path when nothing has been saved yet.
    const std::string initial = gWavePath[0] ? gWavePath : gScorePath;
    win::OPENFILENAMEA record;
    record.hwndOwner = s.dialog;
    // The filter is a list of strings ended by an empty one; the second null comes from the
    // literal's own terminator.
    record.lpstrFilter = s.mp3 ? "MP3 files\0*.MP3\0" : "WAV files\0*.WAV\0";
    record.nFilterIndex = 1;
    record.lpstrFile = path;
    record.nMaxFile = sizeof path;
    record.lpstrInitialDir = initial.c_str();
    record.lpstrTitle = s.mp3 ? "Save MP3 File" : "Save WAV File";
    record.lpstrDefExt = s.mp3 ? "MP3" : "WAV";
    record.Flags = win::OFN_OVERWRITEPROMPT | win::OFN_HIDEREADONLY;
    if (GetSaveFileNameModal(s.dialog, &record))
        CopyToSaved(s, path);
    else
        Status(s, "Save aborted.");
    ShowIdleButtons(s);
}

// A recording belongs to the mode it was made in, so changing the mode drops it. The user may save
// it first, but answering No or cancelling the save does not stop the switch.
void SwitchMode(CaptureState& s, bool mp3)
{
    if (mp3 == s.mp3)
        return;
    if (s.hasRecording && s.savedPath.empty() && Ask(kNotSaved, win::MB_YESNO) == win::IDYES)
        SaveCapturedFile(s);
    DeleteTempFile(s, true);
    s.savedPath.clear();
    s.hasRecording = false;
    s.mp3 = mp3;
    gPreferMp3 = mp3;
    ShowMode(s);
    // Selects the first format the device supports, which comes earliest in the table.
    if (mp3)
        win::SendDlgItemMessage(s.dialog, IDC_CREATE_WAV_MP3_FORMAT, win::CB_SETCURSEL, 0, 0);
    ShowIdleButtons(s);
}

// Dispatches until the device and the file are closed.
void CloseDevices(CaptureState& s)
{
    // A recording and a playback do not run together, so this path and the recording path below
    // are alternatives.
    if (s.playing)
        StopPlaying(s, false);
    CloseMedia(s);
    if (!s.recording && !s.in)
        return;
    Status(s, "Closing devices...");
    if (s.recording && !s.stopping)
        StopRecording(s);
    // The data and close notifications need a running message loop, so messages are dispatched
    // here until both flags fall. The round limit and the quit test keep a silent device from
    // holding the dialog open for ever.
    for (int round = 0; round < 1000 && (s.in || s.recording); ++round)
        if (PumpProgressMessages(s.view) == kPumpQuit)
            break;
    // The fallback when the notifications did not arrive: close without waiting.
    if (s.in)
        CloseDeviceAtOnce(s);
}

// Reads a control's value. The flags say whether mixer is an open handle or a device index cast to
// that type. A missing or unreadable control gives kDefaultLevel, and callers that must tell the
// difference pass read.
win::DWORD ReadControl(win::HMIXEROBJ mixer, win::DWORD flags, win::DWORD id, bool* read = nullptr)
{
    win::MIXERCONTROLDETAILS_UNSIGNED value;
    win::MIXERCONTROLDETAILS details;
    details.dwControlID = id;
    details.paDetails = &value;
    const bool ok = id != kNoControl && win::mixerGetControlDetails(mixer, &details, flags) == win::MMSYSERR_NOERROR;
    if (read)
        *read = ok;
    return ok ? value.dwValue : kDefaultLevel;
}

// The line and control a slider acts on, and the open mixer of it.
bool SliderTarget(const CaptureState& s, int level, win::HMIXER* mixer, win::DWORD* control)
{
    const MixerSide& m = s.mix;
    const MixerLine* line = level == kRecordLevel && m.recordChosen >= 0 ? &m.record[m.recordChosen]
                            : level == kPlayLevel && m.playChosen >= 0   ? &m.play[m.playChosen]
                                                                         : nullptr;
    const win::UINT index = line ? line->mixer : m.speakerMixer;
    *control = line ? line->volumeId : m.speakerId;
    *mixer = index < m.handles.size() ? m.handles[index] : nullptr;
    // False when the mixer is not open or has no such control; callers then leave the level alone.
    return *mixer != nullptr && *control != kNoControl;
}

// Does nothing when the slider has no control to act on, so callers need not check first.
void SetLevel(CaptureState& s, int level, win::DWORD value)
{
    win::HMIXER mixer = nullptr;
    win::DWORD control = 0;
    if (!SliderTarget(s, level, &mixer, &control))
        return;
    win::MIXERCONTROLDETAILS_UNSIGNED detail;
    detail.dwValue = value;
    win::MIXERCONTROLDETAILS details;
    details.dwControlID = control;
    details.paDetails = &detail;
    win::mixerSetControlDetails(mixer, &details, win::MIXER_OBJECTF_HMIXER);
}

// Level 65535 gives position 0, level 0 gives 191, and 32768 gives 191 - 96 = 95. OnLevelSlider
// turns 95 into 32939, which this function places at 95 again, so a slider does not creep when its
// own change is reported back.
void PlaceSlider(const CaptureState& s, int level, win::DWORD value)
{
    // Rounded, so that a position read back as a level lands where it was.
    const int position = kSliderMax - static_cast<int>((value * kSliderMax + 32767) / 65535);
    win::SendDlgItemMessage(s.dialog, kLevelSliders[level], win::TBM_SETPOS, win::TRUE, position);
}

// The sliders and their controls back to the stored levels.
void RestoreStoredLevels(CaptureState& s)
{
    for (int level = 0; level < 3; ++level) {
        SetLevel(s, level, s.mix.stored[level]);
        PlaceSlider(s, level, s.mix.stored[level]);
    }
}

// Opens a mixer once, with the dialog as its callback window, so that control changes arrive as
// MM_MIXM_CONTROL_CHANGE messages.
void OpenChosenMixer(CaptureState& s, win::UINT index)
{
    MixerSide& m = s.mix;
    if (index >= m.handles.size() || m.handles[index])
        return;
    win::mixerOpen(&m.handles[index], index, reinterpret_cast<win::DWORD_PTR>(s.dialog), 0, win::CALLBACK_WINDOW);
}

// Closes the mixers no chosen line needs any more.
void CloseUnusedMixers(CaptureState& s)
{
    MixerSide& m = s.mix;
    for (win::UINT i = 0; i < m.handles.size(); ++i) {
        // The play and record lines may share a mixer, so it is closed only when neither uses it.
        const bool used = (m.playChosen >= 0 && m.play[m.playChosen].mixer == i) ||
                          (m.recordChosen >= 0 && m.record[m.recordChosen].mixer == i);
        if (!used && m.handles[i]) {
            win::mixerClose(m.handles[i]);
            m.handles[i] = nullptr;
        }
    }
}

// Walks mixers, their destinations and the sources of each, and sorts the sources into the play
// and record tables. Mixers, destinations and lines that cannot be read are passed over.
void EnumerateMixerLines(CaptureState& s)
{
    MixerSide& m = s.mix;
    const bool several = m.caps.size() > 1;
    for (win::UINT index = 0; index < m.caps.size(); ++index) {
        win::HMIXER mixer = nullptr;
        // Opened without a callback and closed after its lines are read. The mixers of the chosen
        // lines are opened again later, with notifications.
        if (win::mixerOpen(&mixer, index, 0, 0, win::CALLBACK_NULL) != win::MMSYSERR_NOERROR)
            continue;
        for (win::DWORD d = 0; d < m.caps[index].cDestinations; ++d) {
            win::MIXERLINE destination;
            destination.dwDestination = d;
            if (win::mixerGetLineInfo(mixer, &destination, win::MIXER_OBJECTF_HMIXER | win::MIXER_GETLINEINFOF_DESTINATION) !=
                win::MMSYSERR_NOERROR)
                continue;
            const win::DWORD kind = destination.dwComponentType;
            for (win::DWORD source = 0; source < destination.cConnections; ++source) {
                win::MIXERLINE line;
                line.dwDestination = d;
                line.dwSource = source;
                if (win::mixerGetLineInfo(mixer, &line, win::MIXER_OBJECTF_HMIXER | win::MIXER_GETLINEINFOF_SOURCE) !=
                        win::MMSYSERR_NOERROR ||
                    !(line.fdwLine & win::MIXERLINE_LINEF_SOURCE))
                    continue;
                std::vector<MixerLine>* table = nullptr;
                // The destination decides the table: sources of speakers or a digital output are
                // for playing, except compact disc, and sources of a wave input are for recording.
                // Other destinations are skipped.
                if ((kind == win::MIXERLINE_COMPONENTTYPE_DST_SPEAKERS || kind == win::MIXERLINE_COMPONENTTYPE_DST_DIGITAL) &&
                    line.dwComponentType != win::MIXERLINE_COMPONENTTYPE_SRC_COMPACTDISC)
                    table = &m.play;
                else if (kind == win::MIXERLINE_COMPONENTTYPE_DST_WAVEIN)
                    table = &m.record;
                if (!table)
                    continue;
                MixerLine entry;
                entry.mixer = index;
                entry.destination = d;
                entry.source = source;
                entry.shortName = line.szShortName;
                // With several mixers the same line name can occur twice, so the mixer's name is
                // added to tell the entries apart.
                entry.display = several ? std::string(line.szName) + " (" + m.caps[index].szPname + ")" : line.szName;
                win::MIXERCONTROL controls[8];
                win::MIXERLINECONTROLS query;
                query.dwLineID = line.dwLineID;
                query.cControls = 8;
                query.pamxctrl = controls;
                // The array holds 8 controls, so a line with more is not queried. It is still
                // listed, but without a volume for its slider.
                if (line.cControls > 0 && line.cControls <= 8 &&
                    win::mixerGetLineControls(mixer, &query, win::MIXER_OBJECTF_HMIXER | win::MIXER_GETLINECONTROLSF_ALL) ==
                        win::MMSYSERR_NOERROR) {
                    for (win::DWORD c = 0; c < query.cControls; ++c) {
                        if (controls[c].dwControlType == win::MIXERCONTROL_CONTROLTYPE_VOLUME) {
                            entry.volumeId = controls[c].dwControlID;
                            entry.volume = ReadControl(mixer, win::MIXER_OBJECTF_HMIXER, entry.volumeId);
                        } else if (controls[c].dwControlType == win::MIXERCONTROL_CONTROLTYPE_MUTE) {
                            entry.muteId = controls[c].dwControlID;
                            bool read = false;
                            const win::DWORD mute = ReadControl(mixer, win::MIXER_OBJECTF_HMIXER, entry.muteId, &read);
                            entry.mute = read ? mute : 0;
                        }
                    }
                }
                table->push_back(entry);
                if (static_cast<int>(m.play.size()) >= kMaxMixerLines ||
                    static_cast<int>(m.record.size()) >= kMaxMixerLines)
                    break;
            }
        }
        win::mixerClose(mixer);
        if (static_cast<int>(m.play.size()) >= kMaxMixerLines || static_cast<int>(m.record.size()) >= kMaxMixerLines)
            break;
    }
}

// Finds the first line whose name contains the word in any case; the word itself must be in
// capitals. "Stereo Mix" matches "STEREO". Without a match the first line is taken, and an empty
// table gives -1.
int ChooseLine(const std::vector<MixerLine>& lines, const char* word)
{
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string upper = lines[i].display;
        for (char& c : upper)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (upper.find(word) != std::string::npos)
            return static_cast<int>(i);
    }
    return lines.empty() ? -1 : 0;
}

// The speaker slider acts on the volume of the play line's destination.
void BindSpeaker(CaptureState& s)
{
    MixerSide& m = s.mix;
    // Cleared first, so that any early return leaves the slider without a control rather than
    // bound to the previous line's.
    m.speakerId = kNoControl;
    if (m.playChosen < 0)
        return;
    const MixerLine& line = m.play[m.playChosen];
    m.speakerMixer = line.mixer;
    // The index is passed in place of a handle, which MIXER_OBJECTF_MIXER allows, so this works
    // whether or not the mixer is open.
    const win::HMIXEROBJ mixer = reinterpret_cast<win::HMIXEROBJ>(static_cast<win::UINT_PTR>(line.mixer));
    win::MIXERLINE destination;
    destination.dwDestination = line.destination;
    if (win::mixerGetLineInfo(mixer, &destination, win::MIXER_OBJECTF_MIXER | win::MIXER_GETLINEINFOF_DESTINATION) !=
        win::MMSYSERR_NOERROR)
        return;
    win::MIXERCONTROL control;
    win::MIXERLINECONTROLS query;
    query.dwLineID = destination.dwLineID;
    query.dwControl = win::MIXERCONTROL_CONTROLTYPE_VOLUME;
    query.cControls = 1;
    query.pamxctrl = &control;
    if (win::mixerGetLineControls(mixer, &query, win::MIXER_OBJECTF_MIXER | win::MIXER_GETLINECONTROLSF_ONEBYTYPE) ==
        win::MMSYSERR_NOERROR)
        m.speakerId = control.dwControlID;
}

// Fills the box in table order, because the selected position is used as the index of the line.
// With no lines it shows "(None)" and disables both the box and its slider.
void FillMixerCombo(CaptureState& s, int combo, int slider, const std::vector<MixerLine>& lines, int chosen)
{
    const win::HWND box = win::GetDlgItem(s.dialog, combo);
    win::SendMessage(box, win::CB_RESETCONTENT, 0, 0);
    if (lines.empty()) {
        win::SendMessage(box, win::CB_ADDSTRING, 0, reinterpret_cast<win::LPARAM>("(None)"));
        win::SendMessage(box, win::CB_SETCURSEL, 0, 0);
        Enable(s, combo, false);
        Enable(s, slider, false);
        return;
    }
    for (const MixerLine& line : lines)
        win::SendMessage(box, win::CB_ADDSTRING, 0, reinterpret_cast<win::LPARAM>(line.display.c_str()));
    win::SendMessage(box, win::CB_SETCURSEL, static_cast<win::WPARAM>(chosen), 0);
}

// Builds the whole mixer side in dependent steps: capabilities, lines, the chosen pair, their
// mixers, the speaker, and then the levels and controls. Returns false when the system has no
// mixer.
bool SetUpMixer(CaptureState& s)
{
    MixerSide& m = s.mix;
    const win::UINT count = std::min<win::UINT>(win::mixerGetNumDevs(), kMaxMixers);
    if (count == 0)
        return false;
    for (win::UINT i = 0; i < count; ++i) {
        win::MIXERCAPS caps;
        // A mixer that cannot be queried still gets an entry, so that the positions keep matching
        // the device indexes.
        if (win::mixerGetDevCaps(i, &caps, sizeof caps) != win::MMSYSERR_NOERROR)
            caps = win::MIXERCAPS{};
        m.caps.push_back(caps);
    }
    // Must be sized before OpenChosenMixer, which ignores indexes beyond the end.
    m.handles.assign(count, nullptr);
    EnumerateMixerLines(s);
    m.playChosen = ChooseLine(m.play, "WAV");
    m.recordChosen = ChooseLine(m.record, "STEREO");
    if (m.playChosen >= 0)
        OpenChosenMixer(s, m.play[m.playChosen].mixer);
    if (m.recordChosen >= 0)
        OpenChosenMixer(s, m.record[m.recordChosen].mixer);
    // Needs the chosen play line, and must come before the speaker level is read below.
    BindSpeaker(s);
    m.stored[kRecordLevel] = m.recordChosen >= 0 ? m.record[m.recordChosen].volume : kDefaultLevel;
    m.stored[kPlayLevel] = m.playChosen >= 0 ? m.play[m.playChosen].volume : kDefaultLevel;
    m.stored[kSpeakerLevel] =
        ReadControl(reinterpret_cast<win::HMIXEROBJ>(static_cast<win::UINT_PTR>(m.speakerMixer)), win::MIXER_OBJECTF_MIXER,
                    m.speakerId);
    std::copy(std::begin(m.stored), std::end(m.stored), m.atStart);
    FillMixerCombo(s, IDC_CREATE_WAV_MP3_RECORD_SOURCE, IDC_CREATE_WAV_MP3_SLIDER3806, m.record, m.recordChosen);
    FillMixerCombo(s, IDC_CREATE_WAV_MP3_PLAY_SOURCE, IDC_CREATE_WAV_MP3_SLIDER3810, m.play, m.playChosen);
    for (int level = 0; level < 3; ++level) {
        const win::HWND slider = win::GetDlgItem(s.dialog, kLevelSliders[level]);
        win::SendMessage(slider, win::TBM_SETRANGE, win::TRUE, win::MAKELPARAM(0, kSliderMax));
        win::SendMessage(slider, win::TBM_SETTICFREQ, kSliderPage, 0);
        win::SendMessage(slider, win::TBM_SETPAGESIZE, 0, kSliderPage);
        PlaceSlider(s, level, m.stored[level]);
    }
    return true;
}

// A slider moved by the user.
void OnLevelSlider(CaptureState& s, int level)
{
    const int position =
        static_cast<int>(win::SendDlgItemMessage(s.dialog, kLevelSliders[level], win::TBM_GETPOS, 0, 0));
    // Position 0 gives 65535, 191 gives 0 and 95 gives 96 * 65535 / 191 = 32939. The clamp keeps
    // the result in range.
    const win::DWORD value =
        static_cast<win::DWORD>((kSliderMax - std::clamp(position, 0, kSliderMax)) * 65535 / kSliderMax);
    SetLevel(s, level, value);
    // During playback a change is temporary: StopPlaying returns to the stored value.
    if (!s.playing)
        s.mix.stored[level] = value;
}

// A control changed, here or in another program: its slider follows.
void OnMixerChange(CaptureState& s, win::HMIXER mixer, win::DWORD control)
{
    for (int level = 0; level < 3; ++level) {
        win::HMIXER target = nullptr;
        win::DWORD id = 0;
        // Both must match, since different mixers may use the same control id.
        if (!SliderTarget(s, level, &target, &id) || target != mixer || id != control)
            continue;
        const win::DWORD value = ReadControl(mixer, win::MIXER_OBJECTF_HMIXER, control);
        PlaceSlider(s, level, value);
        // Only the speaker takes over a changed level as the stored one; the record and play
        // levels are stored when their own slider moves.
        if (level == kSpeakerLevel && !s.playing)
            s.mix.stored[level] = value;
    }
}

void OnSourceChosen(CaptureState& s, bool record)
{
    MixerSide& m = s.mix;
    const int combo = record ? IDC_CREATE_WAV_MP3_RECORD_SOURCE : IDC_CREATE_WAV_MP3_PLAY_SOURCE;
    const int chosen = static_cast<int>(win::SendDlgItemMessage(s.dialog, combo, win::CB_GETCURSEL, 0, 0));
    std::vector<MixerLine>& lines = record ? m.record : m.play;
    int& current = record ? m.recordChosen : m.playChosen;
    // Covers no selection, which is -1, the "(None)" entry of an empty table, and picking the
    // current line again.
    if (chosen < 0 || chosen >= static_cast<int>(lines.size()) || chosen == current)
        return;
    current = chosen;
    // The new mixer is opened before unused ones are closed, so a mixer serving both the old and
    // the new line stays open.
    OpenChosenMixer(s, lines[chosen].mixer);
    CloseUnusedMixers(s);
    // The speaker control follows the play line's destination, so a new record source does not
    // affect it.
    if (!record)
        BindSpeaker(s);
    const int level = record ? kRecordLevel : kPlayLevel;
    win::HMIXER mixer = nullptr;
    win::DWORD control = 0;
    if (SliderTarget(s, level, &mixer, &control))
        PlaceSlider(s, level, ReadControl(mixer, win::MIXER_OBJECTF_HMIXER, control));
}

// The levels found when the dialog opened, and every mixer closed.
void CloseMixer(CaptureState& s)
{
    MixerSide& m = s.mix;
    // The levels go back before the handles close, because SetLevel needs the mixer open.
    for (int level = 0; level < 3; ++level)
        SetLevel(s, level, m.atStart[level]);
    for (win::HMIXER& handle : m.handles)
        if (handle) {
            win::mixerClose(handle);
            handle = nullptr;
        }
}

// Checks the encoder, the input device and the mixer, then fills the controls. On false the user
// has been told why and the caller ends the dialog.
bool InitDialog(CaptureState& s)
{
    ApplyFlatButtons(s.dialog);
    s.encoderUsable = LoadMp3Encoder(gEncoderLibrary.empty() ? kMp3EncoderLibrary : gEncoderLibrary.c_str()) == 1;
    // The remembered preference counts only if the encoder loaded. gPreferMp3 is not changed here,
    // so MP3 returns once the library is available.
    s.mp3 = s.encoderUsable && gPreferMp3;
    Enable(s, IDC_CREATE_WAV_MP3_LAME_MP3, s.encoderUsable);

    const win::UINT devices = std::min<win::UINT>(win::waveInGetNumDevs(), 8);
    if (devices == 0) {
        Tell(kNotSupported);
        return false;
    }
    win::WAVEINCAPS caps;
    // Device 0 is the one asked about and the one StartRecording opens, so the formats listed are
    // those of the device used.
    const win::MMRESULT result = win::waveInGetDevCaps(0, &caps, sizeof caps);
    if (result != win::MMSYSERR_NOERROR) {
        char text[256] = {};
        win::waveInGetErrorText(result, text, sizeof text);
        Tell(text);
        Tell(kNotSupported);
        return false;
    }
    bool any = false;
    for (const CaptureFormat& f : kCaptureFormats)
        any = any || (caps.dwFormats & f.flag) != 0;
    // A device with none of the table's formats would leave the format list empty.
    if (!any) {
        Tell(kNotSupported);
        return false;
    }
    if (!SetUpMixer(s)) {
        Tell("WAV recording not supported by system sound mixer(s).");
        return false;
    }
    win::CheckDlgButton(s.dialog, IDC_CREATE_WAV_MP3_FOLLOW_MUSIC, gPlayer.followMusic ? 1 : 0);
    const struct
    {
        int control;
        int icon;
    } images[] = {{IDC_CREATE_WAV_MP3_RECORD, IDI_RECORD},
                  {IDC_CREATE_WAV_MP3_STOP, IDI_STOP},
                  {IDC_CREATE_WAV_MP3_PLAY, IDI_PLAY},
                  {IDC_CREATE_WAV_MP3_PAUSE, IDI_PAUSE}};
    for (const auto& image : images) {
        const win::HICON icon = win::LoadIcon(win::GetModuleHandle(nullptr), win::MAKEINTRESOURCEA(image.icon));
        if (icon)
            win::SendDlgItemMessage(s.dialog, image.control, win::BM_SETIMAGE, win::IMAGE_ICON,
                                    reinterpret_cast<win::LPARAM>(icon));
    }
    for (int id : {IDC_CREATE_WAV_MP3_STOP, IDC_CREATE_WAV_MP3_PLAY, IDC_CREATE_WAV_MP3_PAUSE,
                   IDC_CREATE_WAV_MP3_SAVE_WAV_FILE_AS})
        Enable(s, id, false);
    ShowMode(s);
    const win::HWND combo = win::GetDlgItem(s.dialog, IDC_CREATE_WAV_MP3_FORMAT);
    for (const CaptureFormat& f : kCaptureFormats) {
        if (!(caps.dwFormats & f.flag))
            continue;
        const win::LRESULT at = win::SendMessage(combo, win::CB_ADDSTRING, 0, reinterpret_cast<win::LPARAM>(f.name));
        // StartRecording finds the format by this flag, since positions shift when unsupported
        // entries are left out.
        win::SendMessage(combo, win::CB_SETITEMDATA, static_cast<win::WPARAM>(at), f.flag);
    }
    win::SendMessage(combo, win::CB_SETCURSEL, 0, 0);
    Show(s, IDC_CREATE_WAV_MP3_PROGRESS3739, false);
    Show(s, IDC_CREATE_WAV_MP3_PROGRESS3737, false);
    if (s.mix.record.empty())
        Status(s, "WAV capture is not supported by this device.");
    else
        ShowReady(s);
    return true;
}

// Takes everything down in order of need. The recording finishes first, while the encoder is still
// loaded; a leftover stream closes before the encoder is freed; and the temporary file goes last,
// when nothing writes or plays it.
void Destroy(CaptureState& s)
{
    CloseDevices(s);
    gPlayer.captureDialog = nullptr;
    win::KillTimer(s.dialog, kPositionTimer);
    CloseMedia(s);
    CloseMixer(s);
    if (s.mp3Open)
        CloseMp3Stream();
    FreeMp3Encoder();
    FreeBuffers(s);
    s.queue.clear();
    DeleteTempFile(s, false);
}

void Exit(CaptureState& s)
{
    // Comes before the question, because finishing a running recording is what sets hasRecording.
    CloseDevices(s);
    if (s.hasRecording && s.savedPath.empty() && !s.tempPath.empty() && access(s.tempPath.c_str(), F_OK) == 0) {
        const int answer = Ask(kNotSaved, win::MB_YESNOCANCEL);
        // Cancel keeps the dialog open, but a recording or playback stopped above does not go on.
        if (answer == win::IDCANCEL)
            return;
        if (answer == win::IDYES) {
            SaveCapturedFile(s);
            // A cancelled or failed save also keeps the dialog open, so the recording is not lost.
            if (s.savedPath.empty())
                return;
        }
    }
    win::EndDialog(s.dialog, 1);
}

} // namespace

// Turns messages into calls on the one state object. Device and player messages carry a handle
// that is compared with the current one, so late messages from something already closed are
// ignored.
win::INT_PTR WaveCaptureDlgProc(win::HWND dialog, win::UINT message, win::WPARAM wParam, win::LPARAM lParam)
{
    if (message == win::WM_INITDIALOG) {
        delete gCapture;
        gCapture = new CaptureState;
        gCapture->dialog = dialog;
        gCapture->view = lParam ? reinterpret_cast<ScoreView*>(lParam) : CurrentDialogView();
        // The state stays alive after a failed start, because WM_DESTROY still has to release what
        // was set up.
        if (!InitDialog(*gCapture))
            win::EndDialog(dialog, 0);
        return win::TRUE;
    }
    CaptureState* s = gCapture;
    // Messages can arrive before WM_INITDIALOG has made the state.
    if (!s || s->dialog != dialog)
        return win::FALSE;
    switch (message) {
    case win::MM_WIM_OPEN:
        if (reinterpret_cast<win::HWAVEIN>(wParam) == s->in)
            OnWaveInOpen(*s);
        return win::TRUE;
    case win::MM_WIM_DATA:
        OnWaveInData(*s, reinterpret_cast<win::HWAVEIN>(wParam), reinterpret_cast<win::WAVEHDR*>(lParam));
        return win::TRUE;
    case win::MM_WIM_CLOSE:
        OnWaveInClose(*s, reinterpret_cast<win::HWAVEIN>(wParam));
        return win::TRUE;
    case win::WM_COMMAND: {
        const int id = win::LOWORD(wParam);
        const int code = win::HIWORD(wParam);
        switch (id) {
        case IDC_CREATE_WAV_MP3_RECORD:
            // The handle covers the gap between opening the device and its notification, when
            // recording is still false.
            if (!s->recording && !s->in)
                StartRecording(*s);
            return win::TRUE;
        case IDC_CREATE_WAV_MP3_STOP:
            // A second press while the buffers are coming back must not stop the recording again,
            // hence the test of stopping.
            if (s->recording && !s->stopping)
                StopRecording(*s);
            else if (s->playing)
                StopPlaying(*s, false);
            else
                CloseMedia(*s);
            return win::TRUE;
        case IDC_CREATE_WAV_MP3_PLAY:
            StartPlaying(*s);
            return win::TRUE;
        case IDC_CREATE_WAV_MP3_PAUSE:
            PauseOrResume(*s);
            return win::TRUE;
        case IDC_CREATE_WAV_MP3_PROGRESS3737:
            if (code == kProgressCode && s->recording) {
                s->measure = static_cast<int>(lParam);
                win::SendDlgItemMessage(dialog, IDC_CREATE_WAV_MP3_PROGRESS3737, win::PBM_SETPOS,
                                        static_cast<win::WPARAM>(lParam), 0);
                ShowSizes(*s);
            }
            return win::TRUE;
        case IDC_CREATE_WAV_MP3_SAVE_WAV_FILE_AS:
            SaveCapturedFile(*s);
            return win::TRUE;
        case IDC_CREATE_WAV_MP3_WAV:
        case IDC_CREATE_WAV_MP3_LAME_MP3:
            // Asking for MP3 without a usable encoder counts as asking for WAV.
            if (!s->recording)
                SwitchMode(*s, id == IDC_CREATE_WAV_MP3_LAME_MP3 && s->encoderUsable);
            return win::TRUE;
        case IDC_CREATE_WAV_MP3_RECORD_SOURCE:
        case IDC_CREATE_WAV_MP3_PLAY_SOURCE:
            if (code == win::CBN_SELCHANGE)
                OnSourceChosen(*s, id == IDC_CREATE_WAV_MP3_RECORD_SOURCE);
            return win::TRUE;
        case IDC_CREATE_WAV_MP3_FOLLOW_MUSIC:
            gPlayer.followMusic = win::IsDlgButtonChecked(dialog, IDC_CREATE_WAV_MP3_FOLLOW_MUSIC) ? 1 : 0;
            ShowReady(*s);
            return win::TRUE;
        case win::IDCANCEL:
            Exit(*s);
            return win::TRUE;
        default:
            return win::FALSE;
        }
    }
    case win::MM_MCINOTIFY:
        // Stopping or pausing the player can also cause a notification, but not a successful one,
        // so a pause is not taken for the end.
        if (wParam == win::MCI_NOTIFY_SUCCESSFUL && s->playing &&
            reinterpret_cast<win::HMEDIA>(lParam) == s->media)
            StopPlaying(*s, true);
        return win::TRUE;
    case win::WM_TIMER:
        if (wParam == kPositionTimer && s->playing && !s->paused)
            MoveSlider(*s);
        return win::TRUE;
    case win::MM_MIXM_CONTROL_CHANGE:
        OnMixerChange(*s, reinterpret_cast<win::HMIXER>(wParam), static_cast<win::DWORD>(lParam));
        return win::TRUE;
    case win::WM_VSCROLL:
        // The three level sliders share this message; lParam names the one that moved.
        for (int level = 0; level < 3; ++level)
            if (reinterpret_cast<win::HWND>(lParam) == win::GetDlgItem(dialog, kLevelSliders[level]))
                OnLevelSlider(*s, level);
        return win::TRUE;
    case win::WM_HSCROLL:
        if (reinterpret_cast<win::HWND>(lParam) == win::GetDlgItem(dialog, IDC_CREATE_WAV_MP3_SLIDER3740))
            OnPositionSlider(*s, win::LOWORD(wParam), win::HIWORD(wParam));
        return win::TRUE;
    case win::WM_DESTROY:
        Destroy(*s);
        // Cleared after Destroy, which may dispatch messages that still need the state.
        gCapture = nullptr;
        delete s;
        return win::TRUE;
    default:
        return win::FALSE;
    }
}

// Remembers the view's location and the player settings that the dialog changes, then marks the
// player as capturing. The destructor undoes this however the dialog ends.
CaptureDialogScope::CaptureDialogScope(ScoreView* view)
    : view_(view), startMode_(gPlayer.savedRange[0]), followMusic_(gPlayer.followMusic),
      location_(new ViewLocation)
{
    if (view_)
        SaveViewLocation(location_, view_);
    gPlayer.capturing = 1;
    gPlayer.savedRange[0] = 0;
}

CaptureDialogScope::~CaptureDialogScope()
{
    gPlayer.savedRange[0] = startMode_;
    gPlayer.followMusic = followMusic_;
    gPlayer.captureDialog = nullptr;
    gPlayer.capturing = 0;
    if (view_) {
        RestoreViewLocation(location_);
        // Without a scroll view the page is selected again explicitly from the location just
        // restored.
        if (!view_->scrollView)
            ScoreView::GoToPageIndex(view_, view_->location.pageIndex);
        if (view_->window)
            win::SetFocus(view_->window);
    }
    delete location_;
}

// The scope outlives the modal call, so the restore happens after the dialog and its player are
// gone.
void RunCreateWavMp3Dialog(ScoreView* view)
{
    CaptureDialogScope scope(view);
    RunModalDialogParam(view, nullptr, IDD_CREATE_WAV_MP3, WaveCaptureDlgProc, reinterpret_cast<win::LPARAM>(view));
}

bool CaptureIsRecording()
{
    return gCapture && gCapture->recording;
}

bool CaptureHasRecording()
{
    return gCapture && gCapture->hasRecording;
}

// True from the moment the device opens, before CaptureIsRecording becomes true, until the file is
// finished.
bool CaptureDeviceOpen()
{
    return gCapture && (gCapture->in || gCapture->recording);
}

// The reference points into the dialog's state, so it changes with each recording and must not be
// kept beyond the dialog.
const std::string& CaptureTempPath()
{
    static const std::string none;
    return gCapture ? gCapture->tempPath : none;
}

// Output so far, or of the last recording once it has ended; it returns to 0 when the next one
// starts.
std::uint64_t CaptureWrittenBytes()
{
    return gCapture ? gCapture->written : 0;
}

// Saves to a given path without asking for one, under the same idle-state rules as the button
// except that an earlier save is not ruled out here. The copy then fails, because the temporary
// file is gone.
bool SaveCapturedFileTo(win::HWND dialog, const char* path)
{
    if (!gCapture || gCapture->dialog != dialog || gCapture->recording || gCapture->playing || !gCapture->hasRecording ||
        !path)
        return false;
    const bool saved = CopyToSaved(*gCapture, path);
    ShowIdleButtons(*gCapture);
    return saved;
}

// Null brings back the default library. A dialog that is already open keeps the encoder it loaded.
void SetCaptureEncoderLibrary(const char* library)
{
    gEncoderLibrary = library ? library : "";
}

// Read when a recording starts, so a change does not affect one already running. Zero brings back
// the usual rule.
void SetCaptureSizeLimit(std::uint64_t bytes)
{
    gSizeLimit = bytes;
}
