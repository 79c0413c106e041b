#pragma once
// The voice buttons of a view: one per voice, showing which voices are
// visible. The masks themselves live in the view.
#include <cstdint>

// Commands of the four voice buttons, voice n at kFirstVoiceCommand + n.
constexpr std::uint32_t kFirstVoiceCommand = 42039;
// The look of voice n's button from its state: pressed with "^" when
// visible; the first button also reads "^" (not pressed) while every voice
// is visible. The state's other bits stay.
void SetVoiceButtonLook(std::uint8_t* state, char* text, int voice, int visible, std::uint8_t visibleMask);
