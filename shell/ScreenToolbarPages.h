#pragma once
// The "Screen, Toolbar, and Palettes" sheet: the Screen Display, Toolbars
// and Tool Palettes pages edit program options; options the frame window
// must rebuild something for are posted to it as its toggle commands.
#include "win/dialog.h"

#include <cstdint>

class ScoreView;
struct SheetPage;

// Whether the program may switch font smoothing (the option is shown
// disabled otherwise) and whether DirectX drawing is available (never on
// this system: "Use DirectX" stays disabled).
extern std::uint8_t gCanSwitchFontSmoothing;
extern std::uint8_t gDirectDrawLoaded;

win::INT_PTR ToolbarsPageProc(win::HWND page, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam);
win::INT_PTR ScreenDisplayPageProc(win::HWND page, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam);
win::INT_PTR ToolPalettesPageProc(win::HWND page, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam);

extern SheetPage gScreenDisplaySheetPage;
extern SheetPage gToolbarsSheetPage;
extern SheetPage gToolPalettesSheetPage;

// Runs the sheet (opening at Screen Display): 1 on OK, else 0; 0 at once
// while another property sheet is open.
int ScreenToolbarPalettesSheet(ScoreView* view);
