#pragma once
// The pop-up menu of a right click: the sub-menu of POPUPMENUS that fits
// the hovered object (the page menu on empty paper), adjusted to the
// object and the clipboard, tracked at the pointer; the chosen command is
// posted to the frame.
#include "win/types.h"

class ScoreView;

// The sub-menu's name for the view's hover, or null when none is shown.
const char* ContextMenuName(ScoreView* view);
// The position of the top-level item named so in the untranslated
// POPUPMENUS, or -1. Translations change the texts, never the positions.
int ContextMenuPosition(const char* name);

// POPUPMENUS loaded translated, and its sub-menu of the name.
struct ContextMenu
{
    win::HMENU all = nullptr;
    win::HMENU menu = nullptr;
};
// Null members when the sub-menu cannot be found.
ContextMenu LoadContextMenu(const char* name);
void FreeContextMenu(ContextMenu* menu);
// Enables, checks and renames the sub-menu's items for the hover handle's
// object and, on the page menu, for the scroll view and the clipboard.
void AdjustContextMenu(ScoreView* view, win::HMENU menu, const char* name);
// The tracking flags for a screen point, which moves 16 pixels right of
// the pointer, or left of it in the right half of the screen.
win::UINT ContextMenuPlacement(win::POINT* screen);
// What the chosen command does: dialogs run here, the rest is posted to
// the frame as from an accelerator.
void DispatchContextCommand(ScoreView* view, int command);

void ShowContextMenu(ScoreView* view, win::HWND window, win::LPARAM packedPoint);
