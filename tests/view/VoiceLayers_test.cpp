/*
 * Checks which voice a view edits, which voices it shows, and how the voice tool bar mirrors that.
 * Both choices are bit masks in the view, bit n for voice n, and an empty mask has a meaning of
 * its own: voice 0 is current, or all four voices are visible. ShowOnlyVoice ties the parts
 * together: it sets both masks, updates the buttons and marks the window for repainting if needed.
 * The buttons are reached through the global gVoiceToolbar, which VoiceBar fills for the tests
 * that look at them.
 */
#include "model/ScoreDocument.h"
#include "shell/Toolbars.h"
#include "view/ScoreView.h"
#include "view/VoiceLayers.h"
#include "win/input.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

// The lowest set bit among the low four wins: 0x06 has bits 1 and 2 and gives 1. An empty mask
// gives 0, and so does 0x10, whose only bit lies above the four.
TEST(VoiceLayers, CurrentVoiceIsTheLowestOfFourBits)
{
    ScoreView view;
    const struct
    {
        std::uint8_t mask;
        int voice;
    } cases[] = {{0x00, 0}, {0x01, 0}, {0x06, 1}, {0x08, 3}, {0x0C, 2}, {0x10, 0}, {0xFF, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mask);
        view.voiceMask = c.mask;
        EXPECT_EQ(ScoreView::CurrentVoice(&view), c.voice);
    }
}

// Voices 1 and 2 replace the mask by their single bit, but voice 0 keeps only what bit 0 held:
// 0x05 becomes 0x01 and 0x04 becomes 0x00, and both read back as voice 0. Voice 9, out of range,
// is treated as 0.
TEST(VoiceLayers, SetCurrentVoice)
{
    ScoreView view;
    const struct
    {
        std::uint8_t before;
        int voice;
        std::uint8_t after;
    } cases[] = {
        {0x05, 0, 0x01}, {0x04, 0, 0x00}, {0x01, 2, 0x04}, {0x08, 1, 0x02}, {0x03, 9, 0x01}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.voice);
        view.voiceMask = c.before;
        ScoreView::SetCurrentVoice(&view, c.voice);
        EXPECT_EQ(view.voiceMask, c.after);
    }
}

// The range counts before the mask: voice 4 is invisible even with the empty mask, and voice -1
// even with 0x0F.
TEST(VoiceLayers, VisibleVoices)
{
    ScoreView view;
    const struct
    {
        std::uint8_t mask;
        int voice;
        int visible;
    } cases[] = {{0x00, 3, 1}, {0x03, 3, 0}, {0x03, 1, 1},
                 {0x08, 3, 1}, {0x00, 4, 0}, {0x0F, -1, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.mask) + " voice " + std::to_string(c.voice));
        view.visibleVoiceMask = c.mask;
        EXPECT_EQ(ScoreView::IsVoiceVisible(&view, c.voice), c.visible);
    }
}

// A voice tool bar as the rebar builds it: commands 42039, 42041, 42040,
// 42042 in this order, with one extra bit of state to show that it stays.
class VoiceBar
{
  public:
    VoiceBar()
    {
        win::test::ResetWindowing();
        win::WNDCLASSEX wc;
        wc.lpfnWndProc = win::DefWindowProc;
        wc.lpszClassName = "VoiceBarParent";
        win::RegisterClassEx(&wc);
        parent_ = win::CreateWindowEx(0, "VoiceBarParent", "", win::WS_OVERLAPPEDWINDOW, 0, 0, 300, 100,
                                      nullptr, nullptr, nullptr, nullptr);
        win::TBBUTTON buttons[4];
        const int commands[4] = {42039, 42041, 42040, 42042};
        for (int i = 0; i < 4; ++i)
        {
            buttons[i].iBitmap = 2 * i;
            buttons[i].idCommand = commands[i];
            buttons[i].fsState = win::TBSTATE_ENABLED;
            buttons[i].fsStyle = win::TBSTYLE_CHECK;
            buttons[i].iString = -1;
        }
        gVoiceToolbar = win::CreateToolbarEx(parent_, win::WS_CHILD | win::WS_VISIBLE, 1007, 8, nullptr, 0,
                                             buttons, 4, 0, 0, 16, 16, sizeof(win::TBBUTTON));
    }
    ~VoiceBar()
    {
        // Cleared before the windows are reset, so the global does not keep the handle of a window
        // that is gone.
        gVoiceToolbar = nullptr;
        win::test::ResetWindowing();
    }
    static std::string Texts()
    {
        std::string texts;
        for (int n = 0; n < 4; ++n)
        {
            char text[8] = {};
            win::TBBUTTONINFOA info;
            info.dwMask = win::TBIF_TEXT;
            info.pszText = text;
            info.cchText = sizeof text;
            // Asks by command and not by position, so character n of the result belongs to voice n
            // although the bar has another order.
            win::SendMessage(gVoiceToolbar, win::TB_GETBUTTONINFOA, static_cast<win::WPARAM>(42039 + n),
                             reinterpret_cast<win::LPARAM>(&info));
            texts += text;
        }
        return texts;
    }
    static int State(int voice)
    {
        return static_cast<int>(win::SendMessage(gVoiceToolbar, win::TB_GETSTATE, static_cast<win::WPARAM>(42039 + voice), 0));
    }

  private:
    win::HWND parent_ = nullptr;
};

// Voice 0 asked for with mask 0x00 counts as visible already and leaves all voices showing; from
// 0x08 the mask becomes 0x01 and a repaint follows. The current voice may change without one, as
// in the first case, where it goes from 0x00 to 0x04.
TEST(VoiceLayers, ShowOnlyVoiceRepaintsOnlyWhenVisibilityChanges)
{
    VoiceBar bar;
    ScoreView view;
    const struct
    {
        const char* name;
        std::uint8_t visible, current;
        int voice;
        bool repaint;
        std::uint8_t visibleAfter, currentAfter;
    } cases[] = {
        {"voice 2 already alone", 0x04, 0x00, 2, false, 0x04, 0x04},
        {"voice 2 of all", 0x00, 0x01, 2, true, 0x04, 0x04},
        {"voice 0 of all", 0x00, 0x01, 0, false, 0x00, 0x01},
        {"voice 0 alone", 0x01, 0x00, 0, false, 0x01, 0x00},
        {"voice 0 from voice 3", 0x08, 0x08, 0, true, 0x01, 0x00},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        view.visibleVoiceMask = c.visible;
        view.voiceMask = c.current;
        // Clears what the previous case marked, which would otherwise pass for a repaint.
        view.pendingInvalid = {};
        ScoreView::ShowOnlyVoice(&view, c.voice);
        EXPECT_EQ(ScoreView::WholeWindowInvalid(&view), c.repaint);
        EXPECT_EQ(view.visibleVoiceMask, c.visibleAfter);
        EXPECT_EQ(view.voiceMask, c.currentAfter);
    }
}

TEST(VoiceLayers, ButtonsShowVisibleVoices)
{
    VoiceBar bar;
    ASSERT_NE(gVoiceToolbar, nullptr);
    constexpr int both = win::TBSTATE_CHECKED | win::TBSTATE_PRESSED;
    ScoreView view;
    view.visibleVoiceMask = ScoreView::kAllVoices;
    ScoreView::UpdateVoiceButtons(&view);
    EXPECT_EQ(VoiceBar::Texts(), "^   ") << "all visible: the first reads ^";
    for (int n = 0; n < 4; ++n)
        EXPECT_EQ(VoiceBar::State(n), win::TBSTATE_ENABLED) << n;

    view.visibleVoiceMask = 0x00;
    view.voiceMask = 0x01;
    // No call to UpdateVoiceButtons follows: ShowOnlyVoice refreshes the buttons itself.
    ScoreView::ShowOnlyVoice(&view, 2);
    EXPECT_EQ(VoiceBar::Texts(), "  ^ ");
    for (int n = 0; n < 4; ++n)
    {
        SCOPED_TRACE(n);
        EXPECT_EQ(VoiceBar::State(n), win::TBSTATE_ENABLED | (n == 2 ? both : 0));
    }
    // Voice 2's command is 42041, the bar's second button.
    win::TBBUTTON second;
    // TB_GETBUTTON takes a position counted from 0, unlike TB_GETSTATE, which takes a command.
    win::SendMessage(gVoiceToolbar, win::TB_GETBUTTON, 1, reinterpret_cast<win::LPARAM>(&second));
    EXPECT_EQ(second.fsState & both, both);

    // Without a voice tool bar nothing is touched and nothing fails.
    gVoiceToolbar = nullptr;
    ScoreView::UpdateVoiceButtons(&view);
}

} // namespace
