#pragma once
// The text tool bar (dialog 569 in the Text band): the font it shows, its
// lists of names, sizes and scripts, and its private messages.
#include <cstdint>

struct FontChoice;

// PENDING: the score objects' side of the bar sends WM_TEXTBAR_GETFONT and
// WM_TEXTBAR_SETFONT to the text tool bar (SendTextToolbar on
// gTextToolbarDialog) once the active view names the bar's document; until
// then it keeps the last choice shown, and whether the bar is open.
extern std::uint8_t gTextToolbarOpen;
// The bar's current choice; 0 when the bar is not open.
int GetTextToolbarFont(FontChoice* choice);
// Shows the choice in the bar (kept as its current choice).
void ShowFontInTextToolbar(const FontChoice* choice);

#include "win/types.h"

#include <cstddef>

// The text tool bar's private messages, called directly (not queued).
constexpr win::UINT WM_TEXTBAR_SETFONT = 0x8001;
constexpr win::UINT WM_TEXTBAR_GETFONT = 0x8002;

class ScoreDocument;

// PENDING: the bar works on the document of the active view; until the
// frame keeps its views the caller names the document (null: none).
void SetTextToolbarDocument(ScoreDocument* document);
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
