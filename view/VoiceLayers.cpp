/*
 * Keeps two bit masks per view, one for the current voice and one for the visible voices, with bit
 * n standing for voice n. Changing which voice is shown updates both masks, then the toolbar
 * buttons, then invalidates the view.
 */
#include "view/VoiceLayers.h"

#include "shell/Toolbars.h"
#include "view/ScoreView.h"


namespace
{
constexpr int kVoices = 4;
constexpr std::uint8_t kVoiceBits = 0x0F;
} // namespace

int ScoreView::CurrentVoice(ScoreView* view)
{
    // An empty mask must be caught here, as the loop below ends only at a set bit. A mask of 4
    // gives voice 2.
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

void ScoreView::ShowOnlyVoice(ScoreView* view, int voice)
{
    if (!view)
        return;
    if (voice < 0 || voice >= kVoices)
        voice = 0;
    const auto current = static_cast<std::uint8_t>(voice ? 1u << voice : view->voiceMask & 1u);
    view->voiceMask = current;
    // Bit 0 is left out of the comparison. Showing voice 2 with all four visible compares 15 with
    // 4, leaving 10, so the view changes; voice 0 with visible mask 1 leaves 0 and returns without
    // a redraw.
    if (((view->visibleVoiceMask ^ current) & ~1u) == 0)
        return;
    view->visibleVoiceMask = static_cast<std::uint8_t>(1u << voice);
    view->voiceMask = voice ? static_cast<std::uint8_t>(1u << voice) : 0;
    UpdateVoiceButtons(view);
    view->InvalidateArea(view, nullptr);
}

void SetVoiceButtonLook(std::uint8_t* state, char* text, int voice, int visible, std::uint8_t visibleMask)
{
    if (!state || !text)
        return;
    constexpr std::uint8_t both = win::TBSTATE_CHECKED | win::TBSTATE_PRESSED;
    if (visible)
        *state |= both;
    else
        *state &= static_cast<std::uint8_t>(~both);
    // Voice 0 also carries the mark when all voices are visible, even if its button is not
    // pressed.
    const bool marked = visible || (voice == 0 && visibleMask == ScoreView::kAllVoices);
    text[0] = marked ? '^' : ' ';
    text[1] = '\0';
}

void ScoreView::UpdateVoiceButton(ScoreView* view, int voice, int visible)
{
    if (!view || voice < 0 || voice >= kVoices || gVoiceToolbar == nullptr)
        return;
    const auto command = static_cast<win::WPARAM>(kFirstVoiceCommand + static_cast<std::uint32_t>(voice));
    // The state is read first so that bits other than checked and pressed survive the write; a
    // negative reply means the toolbar has no such button.
    const win::LRESULT read = win::SendMessage(gVoiceToolbar, win::TB_GETSTATE, command, 0);
    if (read < 0)
        return;
    auto state = static_cast<std::uint8_t>(read);
    char text[8] = {};
    SetVoiceButtonLook(&state, text, voice, visible, view->visibleVoiceMask);
    win::SendMessage(gVoiceToolbar, win::TB_SETSTATE, command, state);
    win::TBBUTTONINFOA info;
    info.cbSize = 32;
    info.dwMask = win::TBIF_TEXT;
    info.pszText = text;
    info.cchText = 8;
    win::SendMessage(gVoiceToolbar, win::TB_SETBUTTONINFOA, command, reinterpret_cast<win::LPARAM>(&info));
}

void ScoreView::UpdateVoiceButtons(ScoreView* view)
{
    if (!view)
        return;
    for (int n = 0; n < kVoices; ++n)
        UpdateVoiceButton(view, n, view->visibleVoiceMask & (1u << n));
}
