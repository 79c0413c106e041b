#include "view/VoiceLayers.h"

#include "view/ScoreView.h"

VoiceButton gVoiceButtons[4];

namespace
{
constexpr int kVoices = 4;
constexpr std::uint8_t kVoiceBits = 0x0F;
} // namespace

int ScoreView::CurrentVoice(ScoreView* view)
{
    if (!view || view->voiceMask == 0 || view->voiceMask > kVoiceBits)
        return 0;
    int voice = 0;
    while (!(view->voiceMask & (1u << voice)))
        ++voice;
    return voice;
}

void ScoreView::SetCurrentVoice(ScoreView* view, int voice)
{
    if (!view)
        return;
    if (voice >= 1 && voice < kVoices)
        view->voiceMask = static_cast<std::uint8_t>(1u << voice);
    else
        view->voiceMask &= 1u;
}

int ScoreView::IsVoiceVisible(ScoreView* view, int voice)
{
    if (!view || voice < 0 || voice >= kVoices)
        return 0;
    return view->visibleVoiceMask == kAllVoices || (view->visibleVoiceMask & (1u << voice)) ? 1 : 0;
}

void ScoreView::ShowOnlyVoice(ScoreView* view, int voice)
{
    if (!view)
        return;
    if (voice < 0 || voice >= kVoices)
        voice = 0;
    const auto current = static_cast<std::uint8_t>(voice ? 1u << voice : view->voiceMask & 1u);
    view->voiceMask = current;
    if (((view->visibleVoiceMask ^ current) & ~1u) == 0)
        return;
    view->visibleVoiceMask = static_cast<std::uint8_t>(1u << voice);
    view->voiceMask = voice ? static_cast<std::uint8_t>(1u << voice) : 0;
    UpdateVoiceButtons(view);
    view->InvalidateArea(view, nullptr);
}

void SetVoiceButtonLook(VoiceButton* button, int voice, int visible, std::uint8_t visibleMask)
{
    if (!button)
        return;
    constexpr std::uint8_t both = kButtonChecked | kButtonPressed;
    if (visible)
        button->state |= both;
    else
        button->state &= static_cast<std::uint8_t>(~both);
    const bool marked = visible || (voice == 0 && visibleMask == ScoreView::kAllVoices);
    button->text[0] = marked ? '^' : ' ';
    button->text[1] = '\0';
}

void ScoreView::UpdateVoiceButton(ScoreView* view, int voice, int visible)
{
    if (!view || voice < 0 || voice >= kVoices)
        return;
    SetVoiceButtonLook(&gVoiceButtons[voice], voice, visible, view->visibleVoiceMask);
}

void ScoreView::UpdateVoiceButtons(ScoreView* view)
{
    if (!view)
        return;
    for (int n = 0; n < kVoices; ++n)
        UpdateVoiceButton(view, n, view->visibleVoiceMask & (1u << n));
}
