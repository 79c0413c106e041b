#pragma once
// The voice buttons of a view: one per voice, showing which voices are
// visible. The masks themselves live in the view.
#include <cstdint>

// Commands of the four voice buttons, voice n at kFirstVoiceCommand + n.
constexpr std::uint32_t kFirstVoiceCommand = 42039;
// The state bits of a checked, pressed tool bar button.
constexpr std::uint8_t kButtonChecked = 0x01;
constexpr std::uint8_t kButtonPressed = 0x02;

struct VoiceButton
{
    std::uint8_t state = 0;
    char text[2] = {' ', '\0'};
};

// PENDING: the voice tool bar sets its buttons' states and texts; until it
// exists the buttons are kept here.
extern VoiceButton gVoiceButtons[4];

// The look of voice n's button: pressed with "^" when visible; the first
// button also reads "^" (not pressed) while every voice is visible.
void SetVoiceButtonLook(VoiceButton* button, int voice, int visible, std::uint8_t visibleMask);
