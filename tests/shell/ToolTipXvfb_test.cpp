// A tool-bar tip in the program's window under Xvfb: the pointer rests on
// the New button and the tip shows the text the tool bars' tip table gives,
// drawn as this process draws the same tip with the same font.
#include "SettingsFixture.h"
#include "TestPaths.h"
#include "tests/XvfbScreen.h"

#include "resources/resource.h"
#include "shell/WindowUtilities.h"
#include "win/commctrl.h"
#include "win/controls.h"
#include "win/gdi_test.h"
#include "win/input.h"
#include "win/messages.h"
#include "win/window.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace
{

using namespace xvfb_test;

class ToolTipScreenTest : public SettingsTest
{
};

// The New button of the file tool bar: the first button under the menu
// bar, at the same place on the fixed screen every time.
const win::POINT kNewButton{29, 57};

// The tip with this text as the tool-tip control draws it here.
win::test::Image TipDrawnHere(const std::string& text)
{
    win::WNDCLASSEX wc;
    wc.lpfnWndProc = win::DefWindowProc;
    wc.lpszClassName = "TipPictureOwner";
    win::RegisterClassEx(&wc);
    const win::HWND owner = win::CreateWindowEx(0, "TipPictureOwner", "", win::WS_POPUP | win::WS_VISIBLE,
                                                100, 100, 200, 100, nullptr, nullptr, nullptr, nullptr);
    // Made as the tool bar makes its own: no style given.
    const win::HWND tip = win::CreateWindowEx(0, win::TOOLTIPS_CLASS, "", win::TTS_ALWAYSTIP, 0, 0, 0, 0,
                                              owner, nullptr, nullptr, nullptr);
    win::test::Image picture;
    win::test::UseFakeClock();
    if (owner && tip)
    {
        win::TOOLINFO info;
        info.uFlags = 0;
        info.hwnd = owner;
        info.uId = 1;
        info.rect = win::RECT{0, 0, 200, 100};
        info.lpszText = const_cast<char*>(text.c_str());
        win::SendMessage(tip, win::TTM_ADDTOOL, 0, reinterpret_cast<win::LPARAM>(&info));
        win::test::MouseMove(110, 110);
        win::MSG move{};
        move.hwnd = owner;
        move.message = win::WM_MOUSEMOVE;
        move.lParam = win::MAKELPARAM(10, 10);
        win::SendMessage(tip, win::TTM_RELAYEVENT, 0, reinterpret_cast<win::LPARAM>(&move));
        win::test::AdvanceClock(static_cast<win::DWORD>(
            win::SendMessage(tip, win::TTM_GETDELAYTIME, win::TTDT_INITIAL, 0)));
        win::MSG timer;
        while (!win::IsWindowVisible(tip) &&
               win::PeekMessage(&timer, nullptr, win::WM_TIMER, win::WM_TIMER, win::PM_REMOVE))
            win::DispatchMessage(&timer);
        if (win::IsWindowVisible(tip))
            picture = win::test::WindowPixels(tip);
    }
    if (tip)
        win::DestroyWindow(tip);
    if (owner)
        win::DestroyWindow(owner);
    win::test::UseRealClock();
    return picture;
}

// Pixels of the screen at `at` that differ clearly from the picture.
int Differing(const Shot& shot, const win::RECT& at, const win::test::Image& picture)
{
    int differing = 0;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
        {
            const int sx = at.left + x, sy = at.top + y;
            if (sx < 0 || sy < 0 || sx >= shot.width || sy >= shot.height)
            {
                ++differing;
                continue;
            }
            const std::uint32_t c = shot.At(sx, sy);
            const win::COLORREF p = picture.At(x, y);
            const int dr = static_cast<int>((c >> 16) & 0xFF) - static_cast<int>(p & 0xFF);
            const int dg = static_cast<int>((c >> 8) & 0xFF) - static_cast<int>((p >> 8) & 0xFF);
            const int db = static_cast<int>(c & 0xFF) - static_cast<int>((p >> 16) & 0xFF);
            differing += std::abs(dr) > 48 || std::abs(dg) > 48 || std::abs(db) > 48;
        }
    return differing;
}

TEST_F(ToolTipScreenTest, ATipOverAToolBarButtonShowsItsText)
{
    // The text the tool bars' tip table gives the New button.
    char text[80] = {};
    ToolTipText(nullptr, ID_FILE_NEW, text);
    ASSERT_STREQ(text, "New Manuscript (Ctrl+N)");
    const win::test::Image expected = TipDrawnHere(text);
    ASSERT_GT(expected.width, 40);
    ASSERT_GT(expected.height, 8);
    int dark = 0;
    for (int y = 2; y < expected.height - 2; ++y)
        for (int x = 2; x < expected.width - 2; ++x)
        {
            const win::COLORREF p = expected.At(x, y);
            dark += (p & 0xFF) + ((p >> 8) & 0xFF) + ((p >> 16) & 0xFF) < 3 * 128;
        }
    ASSERT_GT(dark, 40) << "the tip drawn here shows no text";

    ProgramSession session;
    ASSERT_NO_FATAL_FAILURE(StartProgramSession(&session, std::string(VELMORA_BINARY_DIR) + "/bin/Velmorax",
                                                ::velmora::test::SampleCopy()));
    const std::string& display = session.display;

    // The tip goes again after a while: a look that comes too late moves
    // the pointer off the button and back for another.
    bool seen = false;
    Shot shot;
    win::RECT at{};
    for (int attempt = 0; attempt < 3 && !seen; ++attempt)
    {
        RunXdotool(display, {"mousemove", "640", std::to_string(session.shot.height - 8)});
        const std::vector<TopWindow> before = ShownTopWindows(display);
        RunXdotool(display, {"mousemove", std::to_string(kNewButton.x), std::to_string(kNewButton.y)});
        // A small window of its own appears under the pointer: the tip.
        const bool shown = Eventually([&] {
            win::RECT r{};
            return NewWindow(before, ShownTopWindows(display), &r) && r.bottom - r.top < 40 &&
                   (at = r, true);
        });
        ASSERT_TRUE(shown) << "no tip appeared over the New button";
        // The program has shown and painted it and waits for input again.
        WaitUntilHandled(display, "the tip", true);
        shot = TakeScreenshot(display);
        win::RECT still{};
        seen = NewWindow(before, ShownTopWindows(display), &still) && still.left == at.left &&
               still.top == at.top;
    }
    ASSERT_TRUE(seen) << "the tip went before it could be seen";
    KeepScreen(shot, "tool-tip");
    EXPECT_EQ(at.right - at.left, expected.width);
    EXPECT_EQ(at.bottom - at.top, expected.height);
    EXPECT_LE(Differing(shot, at, expected), expected.width * expected.height / 50)
        << "the tip on the screen is not the tip with the text \"" << text << "\"";
}

} // namespace
