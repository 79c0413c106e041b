#pragma once
// The text tool bar (dialog 569 in the Text band): the font it shows, its
// lists of names, sizes and scripts, and its private messages.
#include "win/types.h"

#include <cstddef>
#include <cstdint>

struct FontChoice;

// Completes the choice from the text tool bar's current one: face, height
// (kept when the bar has none), weight, italic, underline, character set
// (kept when the bar gives 1), name, table, slot and style flags. 0 without
// a text tool bar, or when the bar has no usable choice.
int GetTextToolbarFont(FontChoice* choice);
// The bar's lists show the choice.
void ShowFontInTextToolbar(const FontChoice* choice);

// The text tool bar's private messages, called directly (not queued).
constexpr win::UINT WM_TEXTBAR_SETFONT = 0x8001;
constexpr win::UINT WM_TEXTBAR_GETFONT = 0x8002;

// True while the bar lists WinFonts (its choice is a WinFont).
bool TextToolbarInWinFontMode();
// The name list and the "W" button follow `anyView`, the size and script
// lists `winFont`.
void EnableTextToolbarControls(bool anyView, bool winFont);
// The window the bar's commands (40227 to 40230) are posted to.
void SetTextToolbarFrame(win::HWND frame);

// Dialog 569 as a modeless dialog of the frame; null when it cannot be made.
win::HWND CreateTextToolbarDialog(win::HWND frame);
// Calls the text tool bar's procedure directly with a message.
std::intptr_t SendTextToolbar(win::HWND dialog, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam);
// A font height (1/128 units, either sign) as the size list shows it: " 4.50", "30.00".
void FormatTextBarSize(std::int32_t height, char* buffer, std::size_t size);
// Selects that size in the size list, adding it when missing; 0 on failure.
int ShowTextBarSize(win::HWND dialog, std::int32_t height);

// One entry of the font list: a face name (or, for one face, a script name)
// and its character set.
struct TextBarFont
{
    char name[32];
    std::uint8_t charset;
};
// Fills the font list from the layer's font enumeration: every face's full
// name, or with a face the names of its scripts; repeated names are listed
// once. The character-set argument is not used (every script is asked for).
// Returns the count.
int EnumerateFontNames(int charset, const char* face);
const TextBarFont* TextBarFonts(int* count);
void FreeTextBarFonts();
