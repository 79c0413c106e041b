#pragma once
// What the control classes share: their state kept in the window's first
// extra slot, notifications to the parent, fonts and background colours.
#include "ui_draw.h"
#include "window_internal.h"

#include "win/controls.h"
#include "win/gdi.h"

#include <string>

namespace win::detail
{

// The state object of a control, created at WM_NCCREATE and deleted at
// WM_NCDESTROY; null before and after.
template <class T> T* ControlState(HWND hwnd)
{
    return reinterpret_cast<T*>(GetWindowLongPtr(hwnd, 0));
}
template <class T> T* AttachControlState(HWND hwnd)
{
    T* state = new T();
    SetWindowLongPtr(hwnd, 0, reinterpret_cast<LONG_PTR>(state));
    return state;
}
template <class T> void DetachControlState(HWND hwnd)
{
    T* state = ControlState<T>(hwnd);
    SetWindowLongPtr(hwnd, 0, 0);
    delete state;
}

// Registers a control class of the layer (once; later calls do nothing).
void RegisterControlClass(const char* name, WNDPROC proc, UINT style, LPCSTR cursor,
                          int background);
// The control classes, registered on first use by CreateWindowEx.
std::shared_ptr<ClassObject> ControlClass(LPCSTR name);

// WM_COMMAND with the control's id and a notification code to its parent.
void NotifyCommand(HWND control, WORD code);
// WM_NOTIFY to the parent, with the header filled in; the parent's answer.
LRESULT SendNotify(HWND control, NMHDR* header, UINT code);
// The window that hears of a control: its parent, or a popup's owner.
HWND NotifyTarget(HWND control);

// A control's font: the one WM_SETFONT gave, else the layer's own.
inline HFONT ControlFont(HFONT font)
{
    return font != nullptr ? font : UiFont();
}
// The background brush a parent chooses through WM_CTLCOLOR*, else the
// system colour's brush. The text and background colours are set in hdc.
HBRUSH ControlBrush(HWND control, HDC hdc, UINT ctlColorMessage, int sysColor);

// The height of a line of text in the font, and a text's width in the selected one.
int FontHeight(HWND hwnd, HFONT font);
int TextWidth(HDC hdc, const std::string& text);
// Text drawn with tab stops (pixel positions; none: every 8 average characters).
void TabbedText(HDC hdc, int x, int y, const std::string& text, const std::vector<int>& stops);
// A dotted focus rectangle, drawn by inverting, so drawing it twice removes it.
void FocusRect(HDC hdc, const RECT& r);

// Private message a combo box sends to its list: the combo box to notify.
constexpr UINT LBM_SETCOMBO = WM_USER + 0x7F01;
// Private class of a combo box's list.
inline constexpr const char* kComboListClass = "ComboLBox";

LRESULT EditProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT ListBoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT ComboBoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT ScrollBarProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT UpDownProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT TrackbarProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT ProgressProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT StatusBarProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT ToolTipProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT RichEditProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

} // namespace win::detail
