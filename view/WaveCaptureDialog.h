#pragma once
// The Create WAV/MP3 File dialog: plays the score from its beginning while
// the first wave-input device (the synthesizer's loopback) records it into
// a temporary WAV or MP3 file, which Save As copies under a chosen name.
#include "win/dialog.h"
#include "win/types.h"

#include <cstdint>
#include <string>

class ScoreView;
struct ViewLocation;

struct CaptureFormat
{
    win::DWORD flag;
    int sampleRate;
    int channels;
    int bits;
    const char* name;
};
inline constexpr int kCaptureFormatCount = 12;
extern const CaptureFormat kCaptureFormats[kCaptureFormatCount];

// Runs dialog 905 for the view with the player following it.
void RunCreateWavMp3Dialog(ScoreView* view);
win::INT_PTR WaveCaptureDlgProc(win::HWND dialog, win::UINT message, win::WPARAM wParam, win::LPARAM lParam);

// What RunCreateWavMp3Dialog does around the dialog, for a dialog made
// without the modal runner (tools and tests create it modeless with the view
// as its parameter): the view's place kept, the player set to capture from
// the score's beginning, all put back at the end.
class CaptureDialogScope
{
  public:
    explicit CaptureDialogScope(ScoreView* view);
    ~CaptureDialogScope();
    CaptureDialogScope(const CaptureDialogScope&) = delete;
    CaptureDialogScope& operator=(const CaptureDialogScope&) = delete;

  private:
    ScoreView* view_;
    std::uint32_t startMode_;
    std::uint8_t followMusic_;
    ViewLocation* location_;
};

// The open dialog's state, for tools and tests.
bool CaptureIsRecording();
// A finished recording exists (in the temporary file, or saved).
bool CaptureHasRecording();
// The device or its file is still open.
bool CaptureDeviceOpen();
const std::string& CaptureTempPath();
std::uint64_t CaptureWrittenBytes();

// Copies the finished recording to the path, as Save As does once its file
// dialog has given the name: false (status and message shown) on failure.
bool SaveCapturedFileTo(win::HWND dialog, const char* path);

// Test hooks: the encoder library the dialog loads (null: the system's),
// and a maximum size below the usual one (0: the usual rules).
void SetCaptureEncoderLibrary(const char* library);
void SetCaptureSizeLimit(std::uint64_t bytes);
