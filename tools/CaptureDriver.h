#pragma once
// Drives the Create WAV/MP3 File dialog without a user, on the fake clock:
// the output mode, Record, the score played to its end (the player's own
// Stop after it), Save As the given file. Used by the playback tool and the
// capture tests.
#include "resources/resource.h"
#include "shell/DialogRunners.h"
#include "shell/UserInterfaceServices.h"
#include "view/WaveCaptureDialog.h"
#include "win/mm_test.h"
#include "win/window.h"

#include <functional>
#include <string>

namespace capture_driver {

// Dispatches every message waiting on this thread.
inline void DispatchWaiting()
{
    win::MSG message;
    while (win::PeekMessage(&message, nullptr, 0, 0, win::PM_REMOVE))
        win::DispatchMessage(&message);
}

struct Options
{
    bool mp3 = false;
    // The format combo's entry to choose (-1: leave the default).
    int formatIndex = -1;
    // Fake milliseconds after which the capture is stopped by the Stop
    // button (0: the score plays to its end).
    unsigned stopAfterMs = 0;
    // Called with the dialog once the recording runs, every fake millisecond.
    std::function<void(win::HWND)> whileRecording;
};

// The dialog made modeless for the view, or null.
inline win::HWND OpenDialog(ScoreView* view)
{
    DialogTemplateToRun tmpl(nullptr, IDD_CREATE_WAV_MP3);
    return win::CreateDialogIndirectParam(nullptr, tmpl.Block(), nullptr, WaveCaptureDlgProc,
                                          reinterpret_cast<win::LPARAM>(view));
}

// Records the view's score (the fake clock must be in use). True when a
// recording was made; the dialog stays open for the caller.
inline bool Record(win::HWND dialog, const Options& options, std::string* error)
{
    win::SendMessage(dialog, win::WM_COMMAND, options.mp3 ? IDC_CREATE_WAV_MP3_LAME_MP3 : IDC_CREATE_WAV_MP3_WAV, 0);
    if (options.mp3 && !win::IsDlgButtonChecked(dialog, IDC_CREATE_WAV_MP3_LAME_MP3)) {
        *error = "MP3 output is not available";
        return false;
    }
    if (options.formatIndex >= 0)
        win::SendDlgItemMessage(dialog, IDC_CREATE_WAV_MP3_FORMAT, win::CB_SETCURSEL,
                                static_cast<win::WPARAM>(options.formatIndex), 0);
    win::SendMessage(dialog, win::WM_COMMAND, IDC_CREATE_WAV_MP3_RECORD, 0);
    DispatchWaiting();
    if (!CaptureDeviceOpen()) {
        *error = LastMessageBoxText();
        return false;
    }
    // Twenty minutes of music at most.
    for (unsigned ms = 0; ms < 20u * 60u * 1000u && CaptureDeviceOpen(); ++ms) {
        if (options.stopAfterMs != 0 && ms == options.stopAfterMs)
            win::SendMessage(dialog, win::WM_COMMAND, IDC_CREATE_WAV_MP3_STOP, 0);
        if (options.whileRecording && CaptureIsRecording())
            options.whileRecording(dialog);
        win::test::AdvanceMultimediaClock(1);
        DispatchWaiting();
    }
    if (CaptureDeviceOpen()) {
        win::SendMessage(dialog, win::WM_COMMAND, IDC_CREATE_WAV_MP3_STOP, 0);
        DispatchWaiting();
    }
    if (!CaptureHasRecording()) {
        *error = LastMessageBoxText();
        if (error->empty())
            *error = "the recording did not finish";
        return false;
    }
    return true;
}

} // namespace capture_driver
