/*
 * Shows the progress of a long operation in a modeless dialog and handles window messages while
 * the operation runs. The operation calls OpenProgressDialog, then UpdateProgressBar as it
 * advances, and CloseProgressDialog at the end; the first two pump pending messages, which is how
 * a click on Cancel reaches the dialog procedure. That procedure only sets gProgressCancelled, so
 * the operation must check the returned flag and stop itself. Two separate helpers serve property
 * pages.
 */
#include "shell/ProgressDialog.h"

#include "interchange/ImportFile.h"
#include "shell/DialogResource.h"
#include "shell/DialogUtilities.h"
#include "shell/UserInterfaceServices.h"
#include "view/ScoreView.h"
#include "view/ScoreWindow.h"
#include "view/ViewLocation.h"
#include "win/dialog.h"
#include "win/msgbox.h"
#include "win/window.h"

#include <cstdio>
#include <vector>

std::uint8_t gProgressCancelled = 0;
win::HWND gProgressDialog = nullptr;

namespace
{
constexpr int kProgressTemplate = 501;
constexpr int kProgressBar = 3145;
constexpr int kHelpButton = 998;

// Filled before the dialog is created, because WM_INITDIALOG reads the title and bounds from here
// during creation.
struct ProgressData
{
    char title[256] = {};
    int low = 0;
    int high = 0;
};
ProgressData gProgress;

// The full 32-bit bounds (the 16-bit range message would cut them).
void SetRange(win::HWND dialog)
{
    win::SendDlgItemMessage(dialog, kProgressBar, win::PBM_SETRANGE32,
                            static_cast<win::WPARAM>(gProgress.low),
                            static_cast<win::LPARAM>(gProgress.high));
    win::SendDlgItemMessage(dialog, kProgressBar, win::PBM_SETPOS,
                            static_cast<win::WPARAM>(gProgress.low), 0);
}

win::INT_PTR ProgressDialogProc(win::HWND dialog, win::UINT message, win::WPARAM wParam,
                                win::LPARAM)
{
    switch (message)
    {
    case win::WM_INITDIALOG:
        ApplyFlatButtons(dialog);
        win::SetWindowText(dialog, gProgress.title);
        SetRange(dialog);
        // Returning 0 after this keeps the focus on Cancel; a nonzero result would let the dialog
        // manager choose the focus.
        win::SetFocus(win::GetDlgItem(dialog, win::IDCANCEL));
        return 0;
    case win::WM_ACTIVATE:
        win::SetWindowPos(dialog, win::HWND_NOTOPMOST, 0, 0, 0, 0,
                          win::SWP_NOMOVE | win::SWP_NOSIZE);
        return 0;
    case win::WM_COMMAND:
        // The low word is the control id. Escape and the close box arrive as IDCANCEL too, so they
        // ask the same question.
        if ((wParam & 0xFFFF) == win::IDCANCEL)
        {
            char caption[64];
            LoadUiString(2, caption, sizeof caption);
            if (AppMessageBox("Are you sure you want to cancel?", caption,
                              win::MB_YESNO | win::MB_ICONEXCLAMATION) == win::IDYES)
                gProgressCancelled = 1;
            return 1;
        }
        return 0;
    default:
        return 0;
    }
}

win::HWND CreateProgressDialog()
{
    const void* bytes = nullptr;
    std::size_t size = 0;
    if (!FindDialogResource(kProgressTemplate, &bytes, &size))
        return nullptr;
    return win::CreateDialogIndirectParam(nullptr, win::DialogTemplateBlock(bytes, size),
                                          FrameWindow(), ProgressDialogProc, 0);
}
// A posted command or close for the frame or a score window could close the
// view the running operation writes to: the main loop gets it afterwards.
bool WaitsForMainLoop(const win::MSG& msg)
{
    if (msg.message != win::WM_CLOSE && msg.message != win::WM_COMMAND &&
        msg.message != win::WM_SYSCOMMAND)
        return false;
    // Commands for the progress dialog itself do not wait, so its Cancel is handled during the
    // pump.
    return msg.hwnd && (msg.hwnd == FrameWindow() || ViewFromWindow(msg.hwnd));
}
} // namespace

int PumpProgressMessages(ScoreView* view)
{
    ViewLocation location;
    if (view)
        SaveViewLocation(&location, view);
    // Handlers dispatched below may change the flag, so its value is put back after the loop.
    const std::uint8_t importing = gImportInProgress;
    int result = 0;
    win::MSG msg;
    std::vector<win::MSG> later;
    while (win::PeekMessage(&msg, nullptr, 0, 0, win::PM_REMOVE))
    {
        if (msg.message == win::WM_QUIT)
        {
            // The main loop must still see the quit, or the program never ends.
            win::PostQuitMessage(static_cast<int>(msg.wParam));
            result = kPumpQuit;
            break;
        }
        if (WaitsForMainLoop(msg))
        {
            // Held until the loop ends: posted again at once, it would be fetched by a later
            // PeekMessage and the loop would not run dry.
            later.push_back(msg);
            continue;
        }
        // IsDialogMessage has already processed what it accepts, so that message must not be
        // dispatched again.
        if (gProgressDialog && win::IsDialogMessage(gProgressDialog, &msg))
            continue;
        win::TranslateMessage(&msg);
        win::DispatchMessage(&msg);
    }
    // Runs after a quit as well, and keeps the held messages in their order of arrival.
    for (const win::MSG& m : later)
        win::PostMessage(m.hwnd, m.message, m.wParam, m.lParam);
    gImportInProgress = importing;
    if (view)
        RestoreViewLocation(&location);
    return result;
}

int OpenProgressDialog(ScoreView* view, int low, int high, const char* title)
{
    std::snprintf(gProgress.title, sizeof gProgress.title, "%s", title ? title : "");
    gProgress.low = low;
    gProgress.high = high;
    if (PumpProgressMessages(view) == kPumpQuit)
        return gProgressCancelled;
    // An open dialog is reused for a new range, and the cancel flag stays as it is, so a cancel
    // confirmed earlier is still reported.
    if (gProgressDialog)
    {
        SetRange(gProgressDialog);
        win::SetWindowText(gProgressDialog, gProgress.title);
    }
    else
    {
        gProgressCancelled = 0;
        gProgressDialog = CreateProgressDialog();
        // If the dialog could not be created the frame stays enabled, and the operation runs
        // without a progress display.
        if (gProgressDialog && FrameWindow())
            win::EnableWindow(FrameWindow(), win::FALSE);
    }
    PumpProgressMessages(view);
    return gProgressCancelled;
}

int UpdateProgressBar(ScoreView* view, int position)
{
    if (!gProgressDialog)
        return gProgressCancelled;
    // The position is in the units of the range, not a percentage: with bounds 0 and 40, position
    // 10 fills a quarter of the bar.
    win::SendDlgItemMessage(gProgressDialog, kProgressBar, win::PBM_SETPOS,
                            static_cast<win::WPARAM>(position), 0);
    PumpProgressMessages(view);
    return gProgressCancelled;
}

void CloseProgressDialog()
{
    // Enabled before the dialog goes away, since Windows cannot activate a disabled owner and
    // would pass activation to another window.
    if (FrameWindow())
        win::EnableWindow(FrameWindow(), win::TRUE);
    if (gProgressDialog)
        win::DestroyWindow(gProgressDialog);
    gProgressDialog = nullptr;
    // Clears the answer too, so a caller that needs it must read it before closing.
    gProgressCancelled = 0;
}

void SetPropertyPageChanged(win::HWND page, bool changed)
{
    // The page's parent is the property sheet, which takes the page's handle in wParam to know
    // whose state changed.
    win::SendMessage(win::GetParent(page), changed ? kPsmChanged : kPsmUnchanged,
                     reinterpret_cast<win::WPARAM>(page), 0);
}

int PropertyPageNotifyAction(win::HWND, win::UINT message, const win::NMHDR* header)
{
    if (message != win::WM_NOTIFY || !header)
        return 0;
    switch (header->code)
    {
    case kPsnHelp:
        return kHelpButton;
    case kPsnReset:
        return win::IDCANCEL;
    case kPsnApply:
        return win::IDOK;
    case kPsnSetActive:
        return 4;
    default:
        return 0;
    }
}
