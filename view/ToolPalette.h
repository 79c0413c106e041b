#pragma once
// Palette buttons (tool records), the palettes that hold them and the tool
// chain: the selected record of each palette, down from the main palette,
// whose handlers see the view's messages and the clicks on the buttons.
#include "win/controls.h"
#include "win/types.h"

#include <cstdint>

class ScoreView;
class ToolPalette;
struct ToolRecord;

// The phases a tool handler receives. Phase 5 is never sent: a handler
// that gets an event while its view has no tool armed treats it so.
constexpr int kToolPicked = 0;
constexpr int kToolEvent = 1;
constexpr int kToolDropped = 2;
constexpr int kToolAlternate = 3;
constexpr int kToolPickedAgain = 4;
constexpr int kToolRearm = 5;

// Button styles: what a click does.
constexpr std::uint8_t kToolStyleTool = 0;
constexpr std::uint8_t kToolStyleMomentary = 1;
constexpr std::uint8_t kToolStyleAlternates = 2;
constexpr std::uint8_t kToolStyleToggle = 3;
constexpr std::uint8_t kToolStyleOption = 6;
constexpr std::uint8_t kToolStyleCommand = 7;
constexpr std::uint8_t kToolStyleMarked = 8;
// Added to the command id when the clicked command button was selected.
constexpr win::WPARAM kToolCommandAgain = 0x10000;

// Messages of the palette windows.
constexpr win::UINT WM_PALETTE_SELECT = 0x8000;
constexpr win::UINT WM_PALETTE_REDRAW_BUTTON = 0x8001;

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

    // The handler's answer to a phase without a message; 0 without one.
    int Call(ScoreView* view, int phase) const;
    void ShowSubPalette() const;
    void HideSubPalette() const;
    // A second click on a button with a sub-palette: it pops up and takes
    // the focus.
    void OpenSubPalette() const;
    // Paints the button's icon cell on the DC (the item's rectangle, or the
    // button's own size without an item).
    void Draw(const win::DRAWITEMSTRUCT* item, win::HDC dc, int selected) const;
};

// Paints one button instead of the standard painting: (view, DC, record,
// selected).
using ToolDrawCallback = void (*)(ScoreView* view, win::HDC dc, ToolRecord* record, int selected);

// The static shape and registry name of a floating palette.
struct PaletteLayout
{
    const char* name;
    std::uint32_t title;
    std::uint8_t gridColumns;
    std::uint8_t gridRows;
    std::int32_t defaultX;
    std::int32_t defaultY;
    std::int32_t defaultColumns;
    std::int32_t defaultRows;
};

struct PaletteGrid
{
    int columns;
    int rows;
};

class ToolPalette
{
  public:
    ToolPalette() = default;
    // A floating palette: registers itself, links itself under the parent's
    // button and owns its records.
    ToolPalette(const PaletteLayout* layout, int paletteId, ToolRecord* table, int selected,
                int popUp, ToolPalette* parent, int parentIndex);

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
    // The click step of the button by its style.
    void SelectButton(ScoreView* view, win::HDC dc, int index);
    // Paints a button on the DC, or on its own window's DC when null; false
    // when the button's DC cannot be had.
    bool DrawButton(ScoreView* view, win::HDC dc, int index, int selected);
    // Paints a toggle by its on state and the others by the selection.
    void RedrawButton(ScoreView* view, int index);

    // Phase 0 or 2 down the selected chain from this palette, stopping at
    // the first handler that answers nonzero. Dropping also hides the
    // sub-palettes below the palette clicked last.
    void PickChain(ScoreView* view);
    void DropChain(ScoreView* view);
    // Hides the palette and every palette opened under its buttons.
    void HideSubPaletteTree();
    // The view's message down the chain; 1 when a handler took it.
    int DispatchToolEvent(ScoreView* view, win::HWND window, win::UINT message,
                          win::WPARAM wParam, win::LPARAM lParam);

    void Show();
    void Hide();
    bool IsNotesPalette() const;
    ToolRecord* Selected() const;

    // The floating window and its buttons (view/PaletteWindows.cpp).
    bool CreatePaletteWindow();
    bool CreateButtons();
    void DestroyButtons();

    ToolPalette* parent = nullptr;
    ToolRecord* table = nullptr;
    ToolDrawCallback draw = nullptr;
    win::HWND window = nullptr;
    win::UINT commandId = 0;
    std::int32_t savedX = 0;
    std::int32_t savedY = 0;
    const PaletteLayout* layout = nullptr;
    std::uint8_t parentIndex = 0;
    std::uint8_t popUp = 0;
    std::uint8_t buttonCount = 0;
    std::uint8_t selected = 0;
    ToolPalette* nextPalette = nullptr;

  private:
    void PressMomentary(ScoreView* view, win::HDC dc, int index);
    void CycleAlternates(ScoreView* view, win::HDC dc, int index);
    void ToggleButton(ScoreView* view, win::HDC dc, int index);
    void SelectOptionButton(ScoreView* view, win::HDC dc, int index);
    void SelectCommandButton(ScoreView* view, win::HDC dc, int index);
    void MarkOrCycle(ScoreView* view, win::HDC dc, int index);
    // Drop the chain, select the button, pick it (and its sub-palette when
    // the handler leaves it).
    void SelectAndPick(ScoreView* view, int index);
    // The selected index; the main palette also tells the view code
    // whether Notes or Staff Tools is the main tool.
    void SetSelected(int index);
    void ChainPhase(ScoreView* view, int phase);
};

// The registered palettes, newest first.
// The selected palette button's background ("ColorButton"), made when the
// settings are loaded; white without one.
extern win::HBRUSH gPaletteButtonBrush;
extern ToolPalette* gPaletteList;
// The palette whose button was clicked last.
extern ToolPalette* gLastClickedPalette;
// The palette whose window is this one, or null.
ToolPalette* FindPaletteOfWindow(win::HWND window);
// Takes a palette out of the list (hosted palettes that go away).
void UnregisterPalette(ToolPalette* palette);
// Whether Ctrl alone (neither Alt nor Shift) is down.
bool CtrlAloneDown();
// The status message of a button that cannot be drawn or found.
void ReportToolIconNotice();

// The grid a palette's buttons use now: highest column and row + 1, made
// to hold the n buttons without a spare row.
PaletteGrid ComputePaletteGrid(const ToolPalette* palette);
// Gives the records cells row-major in a grid of the columns and rows.
void RenumberPaletteCells(ToolPalette* palette, int columns, int rows);

// On WM_KEYUP of A, when the palette's selected button and record a's
// current index are among a, b, c (-1 none), presses button a: 1, else 0.
int ToolKeyToggle(ScoreView* view, win::UINT message, win::WPARAM wParam, ToolPalette* palette,
                  int a, int b, int c);
// The items of leaf palettes: a pick copies the item into the parent
// button and has it repainted. Every phase answers 1.
int SubPaletteChoiceHandler(ScoreView* view, int phase, const ToolRecord* tool, win::HWND window,
                            win::UINT message, win::WPARAM wParam, win::LPARAM lParam);
