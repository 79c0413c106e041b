#include "model/ScoreDocument.h"
#include "view/ScoreView.h"
#include "view/VoiceLayers.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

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

std::string ButtonTexts()
{
    std::string texts;
    for (const VoiceButton& b : gVoiceButtons)
        texts += b.text;
    return texts;
}

TEST(VoiceLayers, ShowOnlyVoiceRepaintsOnlyWhenVisibilityChanges)
{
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
        view.pendingInvalid = {};
        ScoreView::ShowOnlyVoice(&view, c.voice);
        EXPECT_EQ(ScoreView::WholeWindowInvalid(&view), c.repaint);
        EXPECT_EQ(view.visibleVoiceMask, c.visibleAfter);
        EXPECT_EQ(view.voiceMask, c.currentAfter);
    }
}

TEST(VoiceLayers, ButtonsShowVisibleVoices)
{
    ScoreView view;
    view.visibleVoiceMask = ScoreView::kAllVoices;
    ScoreView::UpdateVoiceButtons(&view);
    EXPECT_EQ(ButtonTexts(), "^   ") << "all visible: the first reads ^";
    for (const VoiceButton& b : gVoiceButtons)
        EXPECT_EQ(b.state & (kButtonChecked | kButtonPressed), 0);

    view.visibleVoiceMask = 0x00;
    view.voiceMask = 0x01;
    ScoreView::ShowOnlyVoice(&view, 2);
    EXPECT_EQ(ButtonTexts(), "  ^ ");
    for (int n = 0; n < 4; ++n)
    {
        SCOPED_TRACE(n);
        EXPECT_EQ(gVoiceButtons[n].state, n == 2 ? kButtonChecked | kButtonPressed : 0);
    }
}

} // namespace
