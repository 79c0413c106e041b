// The progress dialog, the message pump of long operations and the property
// pages' notification helpers.
#include "interchange/ImportFile.h"
#include "shell/ProgressDialog.h"
#include "shell/Startup.h"
#include "shell/SystemError.h"
#include "shell/UserInterfaceServices.h"
#include "win/dialog.h"
#include "win/msgbox.h"
#include "win/window.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace progress_dialog_test
{

namespace
{
// Holds the recorded messages in the order they arrive. It outlives a single test, so SetUp
// empties it.
std::vector<win::UINT> gSeen;

win::LRESULT RecordingProc(win::HWND hwnd, win::UINT message, win::WPARAM wParam,
                           win::LPARAM lParam)
{
    // Leaves out system messages, such as those sent while a window is created; they would upset
    // the exact list comparisons in the tests.
    if (message >= win::WM_USER)
        gSeen.push_back(message);
    return win::DefWindowProc(hwnd, message, wParam, lParam);
}

class ProgressTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        win::WNDCLASSEX wc;
        wc.lpfnWndProc = RecordingProc;
        wc.lpszClassName = "ProgressTestWindow";
        win::RegisterClassEx(&wc);
        window_ = win::CreateWindowEx(0, "ProgressTestWindow", "", 0, 0, 0, 10, 10, nullptr,
                                      nullptr, nullptr, nullptr);
        ASSERT_NE(window_, nullptr);
        gSeen.clear();
        SetMessageBoxAnswer(0);
    }
    void TearDown() override
    {
        // The dialog lives in a global, so it is closed here even when a failed ASSERT left a test
        // early.
        CloseProgressDialog();
        SetMessageBoxAnswer(0);
        win::DestroyWindow(window_);
        win::MSG msg;
        // The thread's queue outlasts the window. Anything left in it, a quit included, would
        // otherwise be pumped by the next test.
        while (win::PeekMessage(&msg, nullptr, 0, 0, win::PM_REMOVE))
        {
        }
    }
    // Reads the limits back from the bar itself, so a progress dialog must be open.
    static win::PBRANGE Range()
    {
        win::PBRANGE range;
        win::SendDlgItemMessage(gProgressDialog, 3145, win::PBM_GETRANGE, 0,
                                reinterpret_cast<win::LPARAM>(&range));
        return range;
    }
    static int Position()
    {
        return static_cast<int>(win::SendDlgItemMessage(gProgressDialog, 3145, win::PBM_GETPOS, 0, 0));
    }
    win::HWND window_ = nullptr;
};

TEST_F(ProgressTest, AQuitDuringThePumpEndsItAndStillReachesTheMainLoop)
{
    win::PostMessage(window_, win::WM_USER + 1, 0, 0);
    win::PostQuitMessage(7);
    win::PostMessage(window_, win::WM_USER + 2, 0, 0);
    // Set by hand to show that a quit leaves the flag alone; it is put back below because TearDown
    // does not touch it.
    gImportInProgress = 1;
    EXPECT_EQ(PumpProgressMessages(nullptr), kPumpQuit);
    EXPECT_EQ(gImportInProgress, 1);
    gImportInProgress = 0;
    // The quit comes once the queue is empty, as the system delivers it.
    EXPECT_EQ(gSeen, (std::vector<win::UINT>{win::WM_USER + 1, win::WM_USER + 2}));

    // The main loop sees the quit with its code and ends.
    win::MSG msg{};
    // PM_REMOVE matters here: a quit left in the queue would end the second pump below with
    // kPumpQuit instead of 0.
    ASSERT_TRUE(win::PeekMessage(&msg, nullptr, 0, 0, win::PM_REMOVE));
    EXPECT_EQ(msg.message, static_cast<win::UINT>(win::WM_QUIT));
    EXPECT_EQ(msg.wParam, 7u);

    // Without a quit everything is dispatched and the result is 0.
    gSeen.clear();
    win::PostMessage(window_, win::WM_USER + 3, 0, 0);
    EXPECT_EQ(PumpProgressMessages(nullptr), 0);
    EXPECT_EQ(gSeen, std::vector<win::UINT>{win::WM_USER + 3});
}

TEST_F(ProgressTest, TheDialogShowsTitleAndA32BitRangeAndUpdatesInPlace)
{
    // Both values need more than 16 bits: cut down, 250000 would read back as 53392 and the
    // position 70000 as 4464.
    EXPECT_EQ(OpenProgressDialog(nullptr, 0, 250000, "Importing"), 0);
    ASSERT_NE(gProgressDialog, nullptr);
    const win::HWND dialog = gProgressDialog;
    char title[64];
    win::GetWindowText(dialog, title, sizeof title);
    EXPECT_STREQ(title, "Importing");
    EXPECT_EQ(Range().iLow, 0);
    EXPECT_EQ(Range().iHigh, 250000) << "the range is not cut to 16 bits";
    EXPECT_EQ(UpdateProgressBar(nullptr, 70000), 0);
    EXPECT_EQ(Position(), 70000);

    // Opening again while the dialog stands reuses its window. The old position 70000 clamped to
    // the new range would give 200, so reading 100 shows that the bar restarts at its low end.
    OpenProgressDialog(nullptr, 100, 200, "Exporting");
    EXPECT_EQ(gProgressDialog, dialog) << "one dialog per operation";
    win::GetWindowText(dialog, title, sizeof title);
    EXPECT_STREQ(title, "Exporting");
    EXPECT_EQ(Range().iLow, 100);
    EXPECT_EQ(Range().iHigh, 200);
    EXPECT_EQ(Position(), 100);

    CloseProgressDialog();
    EXPECT_EQ(gProgressDialog, nullptr);
    EXPECT_FALSE(win::IsWindow(dialog));
}

TEST_F(ProgressTest, CancelAsksFirstAndOnlyYesCancels)
{
    OpenProgressDialog(nullptr, 0, 10, "Working");
    ASSERT_NE(gProgressDialog, nullptr);
    ClearMessageBoxTexts();
    // The answer must be in place before the command, because the question is asked and answered
    // inside SendMessage.
    SetMessageBoxAnswer(win::IDNO);
    win::SendMessage(gProgressDialog, win::WM_COMMAND, win::IDCANCEL, 0);
    EXPECT_EQ(std::string(LastMessageBoxText()), "Are you sure you want to cancel?");
    // The operation learns of a cancel through this result: 0 means go on, 1 means stop.
    EXPECT_EQ(UpdateProgressBar(nullptr, 5), 0);
    ASSERT_NE(gProgressDialog, nullptr) << "the dialog stays open";

    SetMessageBoxAnswer(win::IDYES);
    win::SendMessage(gProgressDialog, win::WM_COMMAND, win::IDCANCEL, 0);
    EXPECT_EQ(UpdateProgressBar(nullptr, 6), 1);
    CloseProgressDialog();
    EXPECT_EQ(gProgressCancelled, 0) << "a cancel never leaks into the next operation";
}

// The main loop hands the open dialog its keys: Escape on it asks the
// Cancel question, as the Cancel button does.
TEST_F(ProgressTest, TheMainLoopGivesTheDialogItsKeys)
{
    OpenProgressDialog(nullptr, 0, 10, "Working");
    ASSERT_NE(gProgressDialog, nullptr);
    ClearMessageBoxTexts();
    SetMessageBoxAnswer(win::IDYES);
    // The key is addressed to the Cancel button, not the dialog, as real keys go to the control
    // with the focus. The main loop has to recognise a child of the dialog.
    win::MSG msg{};
    msg.hwnd = win::GetDlgItem(gProgressDialog, win::IDCANCEL);
    ASSERT_NE(msg.hwnd, nullptr);
    msg.message = win::WM_KEYDOWN;
    msg.wParam = win::VK_ESCAPE;
    msg.lParam = 1;
    HandleMainLoopMessage(&msg);
    EXPECT_EQ(std::string(LastMessageBoxText()), "Are you sure you want to cancel?");
    EXPECT_EQ(gProgressCancelled, 1);
    CloseProgressDialog();
}

TEST_F(ProgressTest, WithoutADialogAnUpdateNeitherPumpsNorDraws)
{
    // With no dialog open, the 1 returned below can only come from this flag, while the posted
    // message stays in the queue until TearDown drains it.
    gProgressCancelled = 1;
    win::PostMessage(window_, win::WM_USER + 4, 0, 0);
    EXPECT_EQ(UpdateProgressBar(nullptr, 3), 1);
    EXPECT_TRUE(gSeen.empty());
    gProgressCancelled = 0;
}

TEST_F(ProgressTest, PropertyPagesTalkToTheirSheet)
{
    // The page is a child of the fixture's window, which stands in for the property sheet and
    // records what reaches it.
    const win::HWND page = win::CreateWindowEx(0, "ProgressTestWindow", "", win::WS_CHILD, 0, 0, 5,
                                               5, window_, nullptr, nullptr, nullptr);
    ASSERT_NE(page, nullptr);
    gSeen.clear();
    // Nothing is pumped before the check, so the notifications have to be sent straight through
    // rather than posted.
    SetPropertyPageChanged(page, true);
    SetPropertyPageChanged(page, false);
    EXPECT_EQ(gSeen, (std::vector<win::UINT>{kPsmChanged, kPsmUnchanged}));

    const struct
    {
        win::UINT code;
        int action;
    } cases[] = {{kPsnHelp, 998}, {kPsnReset, 2}, {kPsnApply, 1}, {kPsnSetActive, 4},
                 {kPsnKillActive, 0}};
    for (const auto& c : cases)
    {
        win::NMHDR header;
        header.code = c.code;
        EXPECT_EQ(PropertyPageNotifyAction(page, win::WM_NOTIFY, &header), c.action);
        // The same header under another message gives 0, so the code counts only with WM_NOTIFY.
        // For kPsnKillActive both results are 0.
        EXPECT_EQ(PropertyPageNotifyAction(page, win::WM_COMMAND, &header), 0);
    }
}
} // namespace

namespace
{
TEST(SystemErrorTest, TheMessageKeepsCodeAndReasonWhateverTheTextsLength)
{
    EXPECT_EQ(std::string(SystemErrorMessage("Cannot open", EACCES)),
              std::string("Cannot open\n(") + std::to_string(EACCES) + ") " + std::strerror(EACCES));
    const std::string longText(2000, 'x');
    const std::string message = SystemErrorMessage(longText.c_str(), ENOENT);
    // The caller's text is what gets shortened, never the code and reason. With the Linux wording
    // for ENOENT the tail takes 30 characters, which leaves 485 of the 515 for what comes before
    // it.
    EXPECT_EQ(message.size(), 515u);
    const std::string tail = "\n(" + std::to_string(ENOENT) + ") " + std::strerror(ENOENT);
    EXPECT_EQ(message.substr(message.size() - tail.size()), tail);

    // ShowSystemError is given no code; it picks up errno and returns it, so errno is set right
    // before the call.
    errno = ENOSPC;
    EXPECT_EQ(ShowSystemError("Writing", false), ENOSPC);
}
} // namespace

} // namespace progress_dialog_test
