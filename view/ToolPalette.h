#pragma once
// Palette buttons (tool records) and the palettes that hold them. This
// covers what a palette hosted in another window needs: its button windows
// in the host, painting through a draw callback and the command button
// that posts the palette's command.
#include "win/controls.h"
#include "win/types.h"

#include <cstdint>

class ScoreView;
class ToolPalette;
struct ToolRecord;

// The phases a tool handler receives.
constexpr int kToolPicked = 0;
constexpr int kToolEvent = 1;
constexpr int kToolDropped = 2;
constexpr int kToolAlternate = 3;
constexpr int kToolPickedAgain = 4;

// Button styles.
constexpr std::uint8_t kToolStyleCommand = 7;
// Added to the command id when the clicked command button was selected.
constexpr win::WPARAM kToolCommandAgain = 0x10000;

using ToolHandler = int (*)(ScoreView* view, int phase, const ToolRecord* tool, win::HWND window,
                            win::UINT message, win::WPARAM wParam, win::LPARAM lParam);

// One palette button; a table of them ends with a palette id of 0.
struct ToolRecord
{
    ToolHandler handler = nullptr;
    std::uint16_t paletteId = 0;
    std::uint8_t index = 0;
    std::uint8_t icon = 0;
    std::int8_t column = 0;
    std::int8_t row = 0;
    std::uint8_t style = 0;
    std::uint32_t stringId = 0;
    ToolRecord* alternates = nullptr;
    win::HWND button = nullptr;
    ToolPalette* owner = nullptr;
    ToolPalette* subPalette = nullptr;
    std::uint8_t on = 0;
    std::uint8_t alternate = 0;
    std::uint8_t marked = 0;
    std::int8_t xOffset = 0;
    std::int8_t yOffset = 0;
    std::int8_t width = 0;
    std::int8_t height = 0;
    std::uint8_t noFrame = 0;
};

// Paints one button instead of the standard painting: (view, DC, record,
// selected).
using ToolDrawCallback = void (*)(ScoreView* view, win::HDC dc, ToolRecord* record, int selected);

class ToolPalette
{
  public:
    // Hosted palette: the buttons become owner-draw children of the host,
    // which becomes the palette's window; a button narrower than the tool
    // size starts hidden. A null host is reported as an internal error.
    void AttachToWindow(win::HWND host, ToolRecord* table, int selected);
    // The button of a window, or -1.
    int FindButton(win::HWND button) const;
    // Moves every button window to its cell (no repaint).
    void LayoutButtons();
    // WM_DRAWITEM of a button: ODA_DRAWENTIRE paints it, ODA_SELECT with
    // ODS_SELECTED clicks it. 1 when a button was selected.
    int OnDrawItem(ScoreView* view, const win::DRAWITEMSTRUCT* item);
    // The click step of the button (command buttons: select it and post the
    // palette's command, with kToolCommandAgain when it was selected).
    void SelectButton(ScoreView* view, win::HDC dc, int index);
    // Paints a button on the DC, or on its own window's DC when null.
    void DrawButton(ScoreView* view, win::HDC dc, int index, int selected);
    void RedrawButton(ScoreView* view, int index);

    ToolPalette* parent = nullptr;
    ToolRecord* table = nullptr;
    ToolDrawCallback draw = nullptr;
    win::HWND window = nullptr;
    win::UINT commandId = 0;
    std::int32_t savedX = 0;
    std::int32_t savedY = 0;
    const void* layout = nullptr;
    std::uint8_t parentIndex = 0;
    std::uint8_t popUp = 0;
    std::uint8_t buttonCount = 0;
    std::uint8_t selected = 0;
    ToolPalette* nextPalette = nullptr;
};

// The registered palettes, newest first.
extern ToolPalette* gPaletteList;
// The palette whose button was clicked last.
extern ToolPalette* gLastClickedPalette;
// The palette whose window is this one, or null.
ToolPalette* FindPaletteOfWindow(win::HWND window);
// Takes a palette out of the list (hosted palettes that go away).
void UnregisterPalette(ToolPalette* palette);
