#pragma once
// Menu objects shared by the menu data calls, their drawing and tracking.
#include "win/menu.h"

#include <string>
#include <vector>

namespace win
{

struct MenuItem
{
    UINT type = MFT_STRING;  // MFT_ bits
    UINT state = 0;          // MFS_ bits
    UINT id = 0;
    HMENU submenu = nullptr; // owned
    std::string text;
    ULONG_PTR data = 0;
    RECT rect; // laid out by the last drawing, in the menu's window or bar
};

struct MenuObject
{
    bool popup = false;
    std::vector<MenuItem> items;
    HWND systemOf = nullptr; // the window whose system menu this is
};

namespace detail
{

// Live menu by handle, or null (safe for a stale or foreign handle).
MenuObject* LookupMenu(HMENU menu);
// Index of the item an MF_BYCOMMAND/MF_BYPOSITION reference names, and the
// menu holding it (a submenu for a command found deeper), or -1.
int FindMenuItem(HMENU& menu, UINT item, UINT flags);
// Index of the item with the command, searched through the submenus, setting
// `owner` to the menu holding it and `top` to the top-level item above it.
int FindCommand(HMENU menu, UINT id, HMENU& owner, int& top);

// Text parts: the label before "\t" and the right-aligned part after it, and
// the mnemonic letter (upper-cased) or 0.
std::string MenuLabel(const std::string& text);
std::string MenuShortcut(const std::string& text);
char MenuMnemonic(const std::string& text);

// Drawing (menu_draw.cpp). Sizes are in pixels at 96 DPI.
int MenuItemHeight(const MenuItem& item);
SIZE MeasurePopup(HMENU menu);
// Sets the items' rectangles in a popup's client area.
void LayOutPopupItems(HMENU menu);
// Lays out and draws a popup's items in its client area; `hot` is highlighted.
void DrawPopupItems(HDC hdc, HMENU menu, int hot);
// Lays out the bar's items in `bar` (window coordinates) and draws them.
void DrawMenuBarItems(HDC hdc, HMENU menu, const RECT& bar, int hot);
// The bar item under a point in window coordinates, or -1 (needs a laid-out bar).
int MenuBarItemAt(HMENU menu, POINT windowPoint);

// The hot bar item the window's frame shows while its menu is tracked.
int MenuBarHot(HWND hwnd);
void SetMenuBarHot(HWND hwnd, int index);

// Menu mode of a window's bar (SC_KEYMENU with a key, or SC_MOUSEMENU).
void TrackMenuBar(HWND hwnd, char key, bool mouse, POINT screenPt);

// MDI window menus: the children listed at the end of a window menu.
void RefreshMdiWindowMenu(HMENU windowMenu, const std::vector<HWND>& children, HWND active,
                          UINT firstId);

} // namespace detail
} // namespace win
