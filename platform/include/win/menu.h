#pragma once
// Menus and accelerator tables as data, with the names and documented meaning
// of the Windows menu calls: menus built by calls or from the standard menu
// template, shown as a window's menu bar or tracked as a popup, and keys
// turned into commands by TranslateAccelerator. Item texts are bytes in the
// ANSI code page; "&x" marks the mnemonic, "\t" starts the right-aligned part.
#include "win/window.h"

namespace win
{

// Item flags of the Append/Insert/Modify calls (MF_) and their state bits.
constexpr UINT MF_INSERT = 0x00000000;
constexpr UINT MF_CHANGE = 0x00000080;
constexpr UINT MF_APPEND = 0x00000100;
constexpr UINT MF_DELETE = 0x00000200;
constexpr UINT MF_REMOVE = 0x00001000;
constexpr UINT MF_BYCOMMAND = 0x00000000;
constexpr UINT MF_BYPOSITION = 0x00000400;
constexpr UINT MF_SEPARATOR = 0x00000800;
constexpr UINT MF_ENABLED = 0x00000000;
constexpr UINT MF_GRAYED = 0x00000001;
constexpr UINT MF_DISABLED = 0x00000002;
constexpr UINT MF_UNCHECKED = 0x00000000;
constexpr UINT MF_CHECKED = 0x00000008;
constexpr UINT MF_STRING = 0x00000000;
constexpr UINT MF_BITMAP = 0x00000004;
constexpr UINT MF_OWNERDRAW = 0x00000100;
constexpr UINT MF_POPUP = 0x00000010;
constexpr UINT MF_MENUBARBREAK = 0x00000020;
constexpr UINT MF_MENUBREAK = 0x00000040;
constexpr UINT MF_UNHILITE = 0x00000000;
constexpr UINT MF_HILITE = 0x00000080;
constexpr UINT MF_DEFAULT = 0x00001000;
constexpr UINT MF_SYSMENU = 0x00002000;
constexpr UINT MF_HELP = 0x00004000;
constexpr UINT MF_RIGHTJUSTIFY = 0x00004000;
constexpr UINT MF_MOUSESELECT = 0x00008000;
constexpr UINT MF_END = 0x00000080; // last item of a level in a menu template

// MENUITEMINFO masks, types and states.
constexpr UINT MIIM_STATE = 0x00000001;
constexpr UINT MIIM_ID = 0x00000002;
constexpr UINT MIIM_SUBMENU = 0x00000004;
constexpr UINT MIIM_CHECKMARKS = 0x00000008;
constexpr UINT MIIM_TYPE = 0x00000010;
constexpr UINT MIIM_DATA = 0x00000020;
constexpr UINT MIIM_STRING = 0x00000040;
constexpr UINT MIIM_BITMAP = 0x00000080;
constexpr UINT MIIM_FTYPE = 0x00000100;
constexpr UINT MFT_STRING = MF_STRING;
constexpr UINT MFT_BITMAP = MF_BITMAP;
constexpr UINT MFT_MENUBARBREAK = MF_MENUBARBREAK;
constexpr UINT MFT_MENUBREAK = MF_MENUBREAK;
constexpr UINT MFT_OWNERDRAW = MF_OWNERDRAW;
constexpr UINT MFT_RADIOCHECK = 0x00000200;
constexpr UINT MFT_SEPARATOR = MF_SEPARATOR;
constexpr UINT MFT_RIGHTORDER = 0x00002000;
constexpr UINT MFT_RIGHTJUSTIFY = MF_RIGHTJUSTIFY;
constexpr UINT MFS_GRAYED = 0x00000003;
constexpr UINT MFS_DISABLED = MFS_GRAYED;
constexpr UINT MFS_CHECKED = MF_CHECKED;
constexpr UINT MFS_HILITE = MF_HILITE;
constexpr UINT MFS_ENABLED = MF_ENABLED;
constexpr UINT MFS_UNCHECKED = MF_UNCHECKED;
constexpr UINT MFS_UNHILITE = MF_UNHILITE;
constexpr UINT MFS_DEFAULT = MF_DEFAULT;

// TrackPopupMenu flags.
constexpr UINT TPM_LEFTBUTTON = 0x0000;
constexpr UINT TPM_RIGHTBUTTON = 0x0002;
constexpr UINT TPM_LEFTALIGN = 0x0000;
constexpr UINT TPM_CENTERALIGN = 0x0004;
constexpr UINT TPM_RIGHTALIGN = 0x0008;
constexpr UINT TPM_TOPALIGN = 0x0000;
constexpr UINT TPM_VCENTERALIGN = 0x0010;
constexpr UINT TPM_BOTTOMALIGN = 0x0020;
constexpr UINT TPM_NONOTIFY = 0x0080;
constexpr UINT TPM_RETURNCMD = 0x0100;

// WM_MENUCHAR answers (high word).
constexpr WORD MNC_IGNORE = 0;
constexpr WORD MNC_CLOSE = 1;
constexpr WORD MNC_EXECUTE = 2;
constexpr WORD MNC_SELECT = 3;

// Accelerator flags.
constexpr BYTE FVIRTKEY = 0x01;
constexpr BYTE FNOINVERT = 0x02;
constexpr BYTE FSHIFT = 0x04;
constexpr BYTE FCONTROL = 0x08;
constexpr BYTE FALT = 0x10;

struct MENUITEMINFO
{
    UINT cbSize = sizeof(MENUITEMINFO);
    UINT fMask = 0;
    UINT fType = 0;
    UINT fState = 0;
    UINT wID = 0;
    HMENU hSubMenu = nullptr;
    HBITMAP hbmpChecked = nullptr;
    HBITMAP hbmpUnchecked = nullptr;
    ULONG_PTR dwItemData = 0;
    LPSTR dwTypeData = nullptr;
    UINT cch = 0;
    HBITMAP hbmpItem = nullptr;
};
using MENUITEMINFOA = MENUITEMINFO;

struct ACCEL
{
    BYTE fVirt = 0;
    WORD key = 0;
    WORD cmd = 0;
};

// ---- menus as data ----
HMENU CreateMenu();
HMENU CreatePopupMenu();
// Destroys the menu and its submenus.
BOOL DestroyMenu(HMENU menu);
BOOL IsMenu(HMENU menu);
// With MF_POPUP the id is the submenu's handle.
BOOL AppendMenu(HMENU menu, UINT flags, UINT_PTR id, LPCSTR text);
BOOL InsertMenu(HMENU menu, UINT position, UINT flags, UINT_PTR id, LPCSTR text);
BOOL ModifyMenu(HMENU menu, UINT position, UINT flags, UINT_PTR id, LPCSTR text);
// DeleteMenu destroys a submenu of the item, RemoveMenu keeps it.
BOOL DeleteMenu(HMENU menu, UINT position, UINT flags);
BOOL RemoveMenu(HMENU menu, UINT position, UINT flags);
// Previous state (MF_GRAYED | MF_DISABLED, or MF_CHECKED), or -1 (0xFFFFFFFF) when missing.
UINT EnableMenuItem(HMENU menu, UINT item, UINT flags);
DWORD CheckMenuItem(HMENU menu, UINT item, UINT flags);
BOOL CheckMenuRadioItem(HMENU menu, UINT first, UINT last, UINT check, UINT flags);
int GetMenuItemCount(HMENU menu);
// -1 (0xFFFFFFFF) for a submenu item or a bad position.
UINT GetMenuItemID(HMENU menu, int position);
HMENU GetSubMenu(HMENU menu, int position);
UINT GetMenuState(HMENU menu, UINT item, UINT flags);
int GetMenuString(HMENU menu, UINT item, LPSTR buffer, int size, UINT flags);
inline int GetMenuStringA(HMENU menu, UINT item, LPSTR buffer, int size, UINT flags)
{
    return GetMenuString(menu, item, buffer, size, flags);
}
BOOL GetMenuItemInfo(HMENU menu, UINT item, BOOL byPosition, MENUITEMINFO* info);
BOOL SetMenuItemInfo(HMENU menu, UINT item, BOOL byPosition, const MENUITEMINFO* info);
BOOL InsertMenuItem(HMENU menu, UINT item, BOOL byPosition, const MENUITEMINFO* info);
inline BOOL GetMenuItemInfoA(HMENU m, UINT i, BOOL p, MENUITEMINFO* info)
{
    return GetMenuItemInfo(m, i, p, info);
}
inline BOOL SetMenuItemInfoA(HMENU m, UINT i, BOOL p, const MENUITEMINFO* info)
{
    return SetMenuItemInfo(m, i, p, info);
}
// Builds a menu from the standard template: a header of two words (version 0,
// offset of the items), then per item a flags word, a command id word unless
// MF_POPUP, and a zero-terminated UTF-16 text; MF_END ends a level. Null for
// any other format or a template that does not end within reason.
HMENU LoadMenuIndirect(const void* menuTemplate);
inline HMENU LoadMenuIndirectA(const void* t)
{
    return LoadMenuIndirect(t);
}
// The window's system menu: with revert FALSE the window's own copy, made at
// the first call (Restore, Move, Size, Minimize, Maximize as its frame has
// them, then Close), which the window keeps until it is destroyed; with
// revert TRUE the copy is destroyed and the result is null. Null for a window
// without WS_SYSMENU. Greying SC_CLOSE in the copy (EnableMenuItem) greys the
// caption's close box and makes it, Alt+F4 and the window manager's close do
// nothing; a WM_SYSCOMMAND sent by the program still closes.
HMENU GetSystemMenu(HWND hwnd, BOOL revert);
// Redraws the window's menu bar after its menu changed.
BOOL DrawMenuBar(HWND hwnd);

// Shows the popup at the screen point and tracks it until an item is chosen or
// the menu is cancelled (a click outside, Esc). With TPM_RETURNCMD the result
// is the chosen command (0 when none); otherwise the command is posted to the
// owner as WM_COMMAND and the result says whether one was chosen. The owner
// gets WM_INITMENUPOPUP, WM_MENUSELECT and WM_MENUCHAR meanwhile. A WM_QUIT
// read during tracking ends it and is posted again.
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner,
                    const RECT* reserved2);
// Ends the menu being tracked, as a click outside would; FALSE when none is.
BOOL EndMenu();

// ---- accelerators ----
HACCEL CreateAcceleratorTable(const ACCEL* entries, int count);
inline HACCEL CreateAcceleratorTableA(const ACCEL* e, int n)
{
    return CreateAcceleratorTable(e, n);
}
BOOL DestroyAcceleratorTable(HACCEL table);
int CopyAcceleratorTable(HACCEL table, ACCEL* entries, int count);
// A key of the table becomes WM_COMMAND (high word 1) to the window, after
// WM_INITMENU and WM_INITMENUPOPUP when the command is an item of the window's
// menu; nothing is sent when that item is grey. TRUE when the key matched.
int TranslateAccelerator(HWND hwnd, HACCEL table, MSG* msg);
inline int TranslateAcceleratorA(HWND h, HACCEL t, MSG* m)
{
    return TranslateAccelerator(h, t, m);
}

} // namespace win
