#pragma once
// Keys pressed in a score view become commands through one table of key
// bindings, searched from its first row; F10 lists the rows that apply to
// the object under the mouse or in focus, with their menu texts.
#include "win/types.h"

#include <cstdint>

class ScoreView;

// One row of the key table, and the descriptor of a key press.
struct KeyBinding
{
    std::uint8_t key = 0;
    // Bits 4-6 the modifiers (exactly), bits 0-1 the object context, bits
    // 2-3 the focus context.
    std::uint8_t flags = 0;
    std::uint8_t tools = 0;
    std::uint8_t type = 0;
    std::uint16_t command = 0;
};

namespace keys
{
constexpr std::uint8_t kCtrl = 0x10;
constexpr std::uint8_t kAlt = 0x20;
constexpr std::uint8_t kShift = 0x40;
constexpr std::uint8_t kModifierBits = 0xF0;
constexpr std::uint8_t kObjectMeant = 0x01;
constexpr std::uint8_t kNoObject = 0x02;
constexpr std::uint8_t kObjectContext = 0x03;
constexpr std::uint8_t kFocusEngaged = 0x04;
constexpr std::uint8_t kFocusFree = 0x08;
constexpr std::uint8_t kFocusContext = 0x0C;
constexpr std::uint8_t kAnyTool = 0xFF;
constexpr std::uint8_t kAnyType = 65;
// Main tool bits.
constexpr std::uint8_t kNotesTool = 0x01;
constexpr std::uint8_t kStaffTools = 0x02;
constexpr std::uint8_t kGraphicsTool = 0x04;
constexpr std::uint8_t kPointerTool = 0x20;
constexpr std::uint8_t kOtherTool = 0x80;
constexpr int kKeyBindingCount = 294;
constexpr int kHintLines = 32;
constexpr int kHintSize = 4096;
} // namespace keys

// The key table in search order.
const KeyBinding* KeyBindings();
// The first row the descriptor matches, or null.
const KeyBinding* FindKeyBinding(const KeyBinding& descriptor);
// The bit of the current main tool.
std::uint8_t MainToolBit();
// The key's name in the key commands list (bufferSize at least 8).
void KeyName(int key, char* buffer, int bufferSize);

// The menu item's text with the command, searched depth first, items in
// order; 1 when found.
int FindMenuItemText(win::HMENU menu, unsigned command, char* buffer, int size);
// The text F10 shows for the view's hovered or focused object ("" with
// neither); size at least keys::kHintSize + 1.
void BuildKeyCommandsHint(ScoreView* view, char* buffer, int size);
// F10: the key commands of the hovered or focused object in the hint
// window; a hover highlight shown is cleared.
void ShowKeyCommandsHint(ScoreView* view);
