// The status bar's parts and texts on a plain window, and the hint window.
#include "model/UserServices.h"
#include "shell/FrameWindow.h"
#include "shell/StatusBar.h"
#include "shell/Startup.h"
#include "shell/UserInterfaceServices.h"
#include "win/controls.h"
#include "win/dialog.h"
#include "win/messages.h"
#include "win/window.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// Gives each test a bare frame window with a laid-out status bar. The bar's handle and the prompt
// are globals that the tested functions use directly, so both are reset around each test.
class StatusBarTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        win::WNDCLASSEX wc;
        wc.lpfnWndProc = win::DefWindowProc;
        wc.lpszClassName = "StatusBarTestFrame";
        win::RegisterClassEx(&wc);
        frame_ = win::CreateWindowEx(0, "StatusBarTestFrame", "", win::WS_OVERLAPPEDWINDOW, 0, 0,
                                     640, 480, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(frame_, nullptr);
        // A prompt left by an earlier test would appear wherever an empty message is shown, so it
        // is emptied before the bar is created.
        gStatusPrompt[0] = '\0';
        ASSERT_NE(CreateStatusBar(frame_), nullptr);
        LayoutStatusBar(frame_);
    }
    void TearDown() override
    {
        // The hint is closed while the frame still exists. The bar's handle is cleared after the
        // frame is destroyed, so that later calls do not use a window of this test.
        CloseHintWindow();
        win::DestroyWindow(frame_);
        gStatusBarWindow = nullptr;
        gStatusPrompt[0] = '\0';
    }
    static std::string Part(int part)
    {
        // SB_GETTEXT carries no buffer size, so the buffer must be larger than the longest text a
        // part can return; the longest expected here has 303 characters.
        char text[512] = {};
        win::SendMessage(gStatusBarWindow, win::SB_GETTEXT, static_cast<win::WPARAM>(part),
                         reinterpret_cast<win::LPARAM>(text));
        return text;
    }
    win::HWND frame_ = nullptr;
};

TEST_F(StatusBarTest, ThreePartsFollowTheFramesWidth)
{
    LayoutStatusBar(frame_);
    win::RECT client;
    win::GetClientRect(frame_, &client);
    const int w = client.right;
    // With a client width of 640, q is 150 and the first two parts end at 308 and 466.
    const int q = (w - 40) >> 2;
    int parts[3] = {};
    // SB_GETPARTS fills in the right edge of each part, not its width, and returns the number of
    // parts.
    ASSERT_EQ(win::SendMessage(gStatusBarWindow, win::SB_GETPARTS, 3,
                               reinterpret_cast<win::LPARAM>(parts)),
              3);
    EXPECT_EQ(parts[0], 2 * q + 8);
    EXPECT_EQ(parts[1], 3 * q + 16);
    // The last part stops short of the client's right edge by two window borders and the width of
    // a vertical scroll bar.
    EXPECT_EQ(parts[2], w - 2 * win::GetSystemMetrics(win::SM_CXBORDER) -
                            win::GetSystemMetrics(win::SM_CXVSCROLL));
    win::RECT bar;
    win::GetWindowRect(gStatusBarWindow, &bar);
    // GetWindowRect gives screen coordinates, which must be converted before they can be compared
    // with the client rectangle.
    win::POINT bottom{bar.left, bar.bottom};
    win::ScreenToClient(frame_, &bottom);
    EXPECT_EQ(bottom.y, client.bottom) << "the bar sits on the frame's bottom edge";
    EXPECT_GT(ShowStatusBar(), 0);
}

TEST_F(StatusBarTest, TextsGetALeadingBlankAndThePromptFillsAnEmptyMessage)
{
    // The order of the rows matters: the prompt set in the sixth is what the later empty messages
    // and the restore show. The long texts pin the limits: 127 characters in part 1 and 303 in
    // part 0, the leading blank included. Before BlankStatusPart(0), part 1 still holds the row of
    // m's, so its two blanks are that call's work.
    const struct
    {
        void (*show)();
        int part;
        std::string text;
    } cases[] = {
        {[] { SetStatusText(1, "Measure 4"); }, 1, " Measure 4"},
        {[] { SetStatusText(2, nullptr); }, 2, "  "},
        {[] { SetStatusTextNumber(1, "Pages", 3); }, 1, "  Pages 3"},
        {[] { SetStatusText(1, std::string(300, 'm').c_str()); }, 1, " " + std::string(126, 'm')},
        {[] { SetStatusMessage(std::string(400, 'x').c_str()); }, 0, " " + std::string(302, 'x')},
        {[] { SetStatusPrompt("Click a note"); }, 0, " Click a note"},
        {[] { SetStatusMessage("Saved"); }, 0, " Saved"},
        {[] { SetStatusMessage(""); }, 0, " Click a note"},
        {[] { SetStatusText(0, ""); }, 0, " Click a note"},
        {[] { BlankStatusPart(0); }, 1, "  "},
        {[] { ClearStatusParts(); }, 2, " "},
        {[] { RestoreStatusBar(); }, 0, " Click a note"},
    };
    for (const auto& c : cases)
    {
        c.show();
        EXPECT_EQ(Part(c.part), c.text) << c.text;
    }
    SetStatusText(1, "kept");
    // The parts are 0 to 2; a number past the last must not spill into another part.
    SetStatusText(3, "nowhere");
    EXPECT_EQ(Part(1), " kept");

    // Without a bar nothing is shown, and nothing breaks.
    const win::HWND bar = gStatusBarWindow;
    // The handle is only set aside: the window lives on, so after it is put back the text can be
    // read to show that neither call reached it.
    gStatusBarWindow = nullptr;
    SetStatusText(1, "lost");
    SetStatusMessage("lost");
    gStatusBarWindow = bar;
    EXPECT_EQ(Part(1), " kept");
}

std::string ItemText(win::HWND dialog, int id)
{
    char text[256] = {};
    win::GetDlgItemText(dialog, id, text, sizeof text);
    return text;
}

// The shell's services, which the lower layers call, show exactly what the
// bar's own functions show.
TEST_F(StatusBarTest, TheServicesShowWhatTheBarsFunctionsShow)
{
    // The prompt is set through the bar's own function and then shown through the service, so both
    // must work on the same prompt. The rows therefore depend on their order.
    const struct
    {
        const char* name;
        void (*call)();
        int part;
        std::string text;
    } cases[] = {
        {"a number", [] { User().StatusNumber(1, "Pages", 3); }, 1, "  Pages 3"},
        {"the prompt kept", [] { SetStatusPrompt("Click a note"); }, 0, " Click a note"},
        {"a message", [] { User().StatusMessage("Saved"); }, 0, " Saved"},
        {"an empty message shows the prompt", [] { User().StatusMessage(""); }, 0, " Click a note"},
        {"parts cleared", [] { User().ClearStatus(); }, 2, " "},
        {"parts restored", [] { User().RestoreStatus(); }, 0, " Click a note"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        c.call();
        EXPECT_EQ(Part(c.part), c.text);
    }
    EXPECT_EQ(User().StatusPrompt(), gStatusPrompt);
    User().ForgetStatusPrompt();
    EXPECT_STREQ(gStatusPrompt, "");
    EXPECT_EQ(User().StatusBarWindow(), gStatusBarWindow);
    // Compared with the global, not with frame_, because this fixture does not set gFrameWindow
    // itself.
    EXPECT_EQ(User().Frame(), gFrameWindow);
    EXPECT_EQ(User().MdiClient(), gMdiClient);
    EXPECT_EQ(User().ActiveView(), ActiveView());

    User().Hint("A hint without a beep.");
    // The handle is kept in a local because closing the hint sets gHintWindow to null, and the
    // window itself must still be checked.
    const win::HWND hint = gHintWindow;
    ASSERT_NE(hint, nullptr);
    EXPECT_EQ(ItemText(hint, 3188), "A hint without a beep.");
    User().CloseHint();
    EXPECT_FALSE(win::IsWindow(hint));
    EXPECT_EQ(gHintWindow, nullptr);
}

TEST_F(StatusBarTest, HintsOpenTheirDialogAndOnlyOneAtATime)
{
    // A text that starts with a form feed carries a title: what stands before the second form feed
    // goes to control 3516, the rest to 3188 with its line breaks kept.
    ShowHint("\fKey Commands\fA  Select all\nB  Bold\nC  Copy");
    const win::HWND keys = gHintWindow;
    ASSERT_NE(keys, nullptr);
    EXPECT_EQ(ItemText(keys, 3516), "Key Commands");
    EXPECT_EQ(ItemText(keys, 3188), "A  Select all\nB  Bold\nC  Copy");

    ShowHint("A longer explanation of what the tool does when it is used on a note.");
    ASSERT_NE(gHintWindow, nullptr);
    EXPECT_FALSE(win::IsWindow(keys)) << "a new hint replaces the old one";
    const win::HWND hint = gHintWindow;
    // Without a leading form feed there is no title, and none is left over from the hint before.
    EXPECT_EQ(ItemText(hint, 3516), "");

    // The text control ends at the client area's right and bottom edges.
    win::RECT client;
    win::GetClientRect(hint, &client);
    win::RECT text;
    win::GetWindowRect(win::GetDlgItem(hint, 3188), &text);
    win::POINT corner{text.right, text.bottom};
    win::ScreenToClient(hint, &corner);
    EXPECT_EQ(corner.x, client.right);
    EXPECT_EQ(corner.y, client.bottom);

    // The IDOK command that Enter produces in a dialog must not close the hint; a command from the
    // text control, with notification code 0 as for a click, does.
    win::SendMessage(hint, win::WM_COMMAND, win::IDOK, 0);
    EXPECT_TRUE(win::IsWindow(hint)) << "Enter keeps the hint";
    win::SendMessage(hint, win::WM_COMMAND, 3188, 0);
    EXPECT_FALSE(win::IsWindow(hint));
    EXPECT_EQ(gHintWindow, nullptr);

    // The hint before is already closed, so the null handle shows that a null text opens nothing.
    ShowHintBeep(nullptr);
    EXPECT_EQ(gHintWindow, nullptr);
}

// The main loop hands the hint its keys: Enter keeps it, Escape closes it.
TEST_F(StatusBarTest, TheMainLoopGivesTheHintItsKeys)
{
    ShowHint("Press Escape to close this.");
    const win::HWND hint = gHintWindow;
    ASSERT_NE(hint, nullptr);
    // Return has to come first: Escape destroys the window, and the next pass would have no
    // control to address.
    for (const win::WPARAM key : {win::WPARAM{win::VK_RETURN}, win::WPARAM{win::VK_ESCAPE}})
    {
        win::MSG msg{};
        // The key goes to the text control inside the hint, so the main loop has to recognise a
        // message for a child as belonging to the hint.
        msg.hwnd = win::GetDlgItem(hint, 3188);
        msg.message = win::WM_KEYDOWN;
        msg.wParam = key;
        msg.lParam = 1;
        HandleMainLoopMessage(&msg);
        EXPECT_EQ(win::IsWindow(hint) != 0, key == win::VK_RETURN) << key;
    }
    EXPECT_EQ(gHintWindow, nullptr);
}
} // namespace
