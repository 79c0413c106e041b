#pragma once
// The floating palette windows: creation from the stored positions, the
// window procedure, reshaping by the border, following the parent,
// pop-ups, pressing buttons from code, tooltips and saving the positions.
#include "view/ToolPalette.h"

#include <cstdint>

class ScoreView;

// The button size of the small tool size.
constexpr int kSmallToolSize = 24;
// Window class of the floating palettes.
inline constexpr char kPaletteClass[] = "Palette";

// S: the option ToolSize, 24 when unset.
int PaletteButtonSize();
// The one-pixel frame around a button in its palette window.
void FramePaletteButton(ToolPalette* palette, int index);

// Where a palette opens: the stored "%d,%d,%d,%d" value, or the layout's
// default when it is missing or has fewer than four numbers.
struct PalettePlacement
{
    int x;
    int y;
    int columns;
    int rows;
};
PalettePlacement ReadPalettePlacement(const PaletteLayout* layout);
// The window size of a grid of buttons.
win::SIZE PaletteWindowSize(int columns, int rows);
// The grid after a resize to the client size by the edge grabbed (a
// hit-test code); the current grid for an edge that is no border.
PaletteGrid ReshapePaletteGrid(int buttons, PaletteGrid current, win::LRESULT edge, int width,
                               int height);

bool RegisterPaletteClass();
// Creates the window of every registered palette that has none; false
// when any failed.
bool CreateAllPalettes();
// At exit: every palette's position and grid under ToolbarSettings.
void SavePalettePositions();
win::LRESULT PaletteWndProc(win::HWND window, win::UINT message, win::WPARAM wParam,
                            win::LPARAM lParam);

// Moves a palette window with repaint, keeping S pixels on the screen and
// the window above the status bar; nothing while the frame is hidden.
void KeepPaletteOnScreen(win::HWND window, int x, int y, int width, int height);
// A palette about to show keeps clear of the frame's menu and tool bars and
// of the status bar: it is moved into the score area when it overlaps them.
void KeepPaletteClearOfBars(ToolPalette* palette);
// After the palette moved: its open sub-palettes move with it (option
// SyncPalettes).
void FollowParentPalette(ToolPalette* palette);
// A pop-up palette opened centred at the mouse.
void PopUpPaletteAtCursor(ToolPalette* palette);

// Presses a button from code as a click would.
void PressPaletteButton(ScoreView* view, ToolPalette* palette, int index);
// Selects a button through the palette's draw-item path.
void SelectTool(ScoreView* view, win::HWND paletteWindow, ToolPalette* palette, int index);
// WM_DRAWITEM of a palette button: paint or select it. 1 when selected.
int OnPaletteDrawItem(win::HWND window, const win::DRAWITEMSTRUCT* item);
// Commands 40030-40037: 40037 cycles the alternates of the deepest shown
// palette's selected button. Always 1.
int PaletteKeyCommand(int command);
// The front-most palette: of the visible palette windows, the one last
// shown or activated; null when none is visible.
ToolPalette* FrontPalette();
// Hides every palette window (not the frame's).
void HideAllPalettes();
// Shows the main palette when it floats and the frame is visible.
void ShowMainPaletteIfFloating();
// The help topic of a palette id.
int PaletteHelpTopic(int paletteId);
// The floating palettes in their stored places with the current button
// size, each shown again when it was shown.
void RelayoutPalettes();
// Palette captions in the current language.
void UpdatePaletteCaptions();

// The tooltips of the palettes.
win::HWND CreateTooltipWindow(win::HWND owner);
void AddPaletteButtonTooltip(win::HWND paletteWindow, win::HWND button);
void KeepWindowTopmost(win::HWND window);
