#pragma once
// Dialogs from templates in memory, the dialog keyboard interface, and the
// BUTTON and STATIC control classes, with the names and documented meaning
// of the Windows dialog manager.
//
// Templates are read in both layouts, DLGTEMPLATEEX (first words 1, 0xFFFF)
// and DLGTEMPLATE, from a block of known size: a template whose counts or
// strings run past its block is refused (null window, -1 from the modal
// forms). Texts in templates are UTF-16 and become ANSI (Windows-1252).
//
// With no screen (the headless back end) nobody answers a modal dialog: its
// loop runs while input or messages are waiting (tests inject keys before or
// during WM_INITDIALOG) and, once nothing is left, ends the dialog with
// IDCANCEL.
#include "win/clipboard.h"
#include "win/controls.h"
#include "win/msgbox.h"
#include "win/resource.h"
#include "win/window.h"

#include <cstddef>
#include <string>

namespace win
{

using INT_PTR = std::intptr_t;
using DLGPROC = INT_PTR (*)(HWND, UINT, WPARAM, LPARAM);

// A dialog template in memory: its bytes and the size of the block that holds them.
struct DialogTemplateBlock
{
    const void* data = nullptr;
    std::size_t size = 0;

    DialogTemplateBlock() = default;
    DialogTemplateBlock(const void* bytes, std::size_t length) : data(bytes), size(length) {}
    // The bytes of a GlobalAlloc block, bounded by its GlobalSize.
    static DialogTemplateBlock FromGlobal(HGLOBAL block)
    {
        return DialogTemplateBlock(GlobalLock(block), GlobalSize(block));
    }
};
using LPCDLGTEMPLATE = DialogTemplateBlock;

// ---- dialog styles ----
constexpr DWORD DS_ABSALIGN = 0x0001;
constexpr DWORD DS_SYSMODAL = 0x0002;
constexpr DWORD DS_LOCALEDIT = 0x0020;
constexpr DWORD DS_SETFONT = 0x0040;
constexpr DWORD DS_MODALFRAME = 0x0080;
constexpr DWORD DS_NOIDLEMSG = 0x0100;
constexpr DWORD DS_SETFOREGROUND = 0x0200;
constexpr DWORD DS_3DLOOK = 0x0004;
constexpr DWORD DS_FIXEDSYS = 0x0008;
constexpr DWORD DS_NOFAILCREATE = 0x0010;
constexpr DWORD DS_CONTROL = 0x0400;
constexpr DWORD DS_CENTER = 0x0800;
constexpr DWORD DS_CENTERMOUSE = 0x1000;
constexpr DWORD DS_CONTEXTHELP = 0x2000;
constexpr DWORD DS_SHELLFONT = DS_SETFONT | DS_FIXEDSYS;

// ---- dialog messages, codes and window data ----
constexpr UINT DM_GETDEFID = WM_USER + 0;
constexpr UINT DM_SETDEFID = WM_USER + 1;
constexpr UINT DM_REPOSITION = WM_USER + 2;
constexpr WORD DC_HASDEFID = 0x534B;
constexpr UINT WM_NEXTDLGCTL = 0x0028;
constexpr UINT WM_CHANGEUISTATE = 0x0127;
constexpr UINT WM_UPDATEUISTATE = 0x0128;

// The WM_GETDLGCODE answers (DLGC_*) are in win/controls.h.

// Window data of a dialog: the result of a message (DWLP_MSGRESULT), the
// dialog procedure (DWLP_DLGPROC) and a free slot (DWLP_USER).
constexpr int DWLP_MSGRESULT = 0;
constexpr int DWLP_DLGPROC = 8;
constexpr int DWLP_USER = 16;
constexpr int DLGWINDOWEXTRA = 48;

// The dialog class, "#32770".
inline LPCSTR const WC_DIALOG = "#32770";

// WM_HELP's data: the control (or menu item) the user asked about.
constexpr int HELPINFO_WINDOW = 0x0001;
constexpr int HELPINFO_MENUITEM = 0x0002;
struct HELPINFO
{
    UINT cbSize = sizeof(HELPINFO);
    int iContextType = HELPINFO_WINDOW;
    int iCtrlId = 0;
    HWND hItemHandle = nullptr;
    DWORD_PTR dwContextId = 0;
    POINT MousePos;
};

// ---- button styles, messages and notifications ----
constexpr DWORD BS_PUSHBUTTON = 0x00000000;
constexpr DWORD BS_DEFPUSHBUTTON = 0x00000001;
constexpr DWORD BS_CHECKBOX = 0x00000002;
constexpr DWORD BS_AUTOCHECKBOX = 0x00000003;
constexpr DWORD BS_RADIOBUTTON = 0x00000004;
constexpr DWORD BS_3STATE = 0x00000005;
constexpr DWORD BS_AUTO3STATE = 0x00000006;
constexpr DWORD BS_GROUPBOX = 0x00000007;
constexpr DWORD BS_USERBUTTON = 0x00000008;
constexpr DWORD BS_AUTORADIOBUTTON = 0x00000009;
constexpr DWORD BS_PUSHBOX = 0x0000000A;
constexpr DWORD BS_OWNERDRAW = 0x0000000B;
constexpr DWORD BS_TYPEMASK = 0x0000000F;
constexpr DWORD BS_LEFTTEXT = 0x00000020;
constexpr DWORD BS_TEXT = 0x00000000;
constexpr DWORD BS_ICON = 0x00000040;
constexpr DWORD BS_BITMAP = 0x00000080;
constexpr DWORD BS_LEFT = 0x00000100;
constexpr DWORD BS_RIGHT = 0x00000200;
constexpr DWORD BS_CENTER = 0x00000300;
constexpr DWORD BS_TOP = 0x00000400;
constexpr DWORD BS_BOTTOM = 0x00000800;
constexpr DWORD BS_VCENTER = 0x00000C00;
constexpr DWORD BS_PUSHLIKE = 0x00001000;
constexpr DWORD BS_MULTILINE = 0x00002000;
constexpr DWORD BS_NOTIFY = 0x00004000;
constexpr DWORD BS_FLAT = 0x00008000;
constexpr DWORD BS_RIGHTBUTTON = BS_LEFTTEXT;

constexpr UINT BM_GETCHECK = 0x00F0;
constexpr UINT BM_SETCHECK = 0x00F1;
constexpr UINT BM_GETSTATE = 0x00F2;
constexpr UINT BM_SETSTATE = 0x00F3;
constexpr UINT BM_SETSTYLE = 0x00F4;
constexpr UINT BM_CLICK = 0x00F5;
constexpr UINT BM_GETIMAGE = 0x00F6;
constexpr UINT BM_SETIMAGE = 0x00F7;

constexpr WPARAM BST_UNCHECKED = 0x0000;
constexpr WPARAM BST_CHECKED = 0x0001;
constexpr WPARAM BST_INDETERMINATE = 0x0002;
constexpr LRESULT BST_PUSHED = 0x0004;
constexpr LRESULT BST_FOCUS = 0x0008;

constexpr WORD BN_CLICKED = 0;
constexpr WORD BN_PAINT = 1;
constexpr WORD BN_HILITE = 2;
constexpr WORD BN_UNHILITE = 3;
constexpr WORD BN_DISABLE = 4;
constexpr WORD BN_DOUBLECLICKED = 5;
constexpr WORD BN_PUSHED = BN_HILITE;
constexpr WORD BN_UNPUSHED = BN_UNHILITE;
constexpr WORD BN_DBLCLK = BN_DOUBLECLICKED;
constexpr WORD BN_SETFOCUS = 6;
constexpr WORD BN_KILLFOCUS = 7;

// Images of BM_SETIMAGE and STM_SETIMAGE: IMAGE_BITMAP, IMAGE_ICON and
// IMAGE_CURSOR of win/resource.h.

// ---- static styles, messages and notifications ----
constexpr DWORD SS_LEFT = 0x00000000;
constexpr DWORD SS_CENTER = 0x00000001;
constexpr DWORD SS_RIGHT = 0x00000002;
constexpr DWORD SS_ICON = 0x00000003;
constexpr DWORD SS_BLACKRECT = 0x00000004;
constexpr DWORD SS_GRAYRECT = 0x00000005;
constexpr DWORD SS_WHITERECT = 0x00000006;
constexpr DWORD SS_BLACKFRAME = 0x00000007;
constexpr DWORD SS_GRAYFRAME = 0x00000008;
constexpr DWORD SS_WHITEFRAME = 0x00000009;
constexpr DWORD SS_USERITEM = 0x0000000A;
constexpr DWORD SS_SIMPLE = 0x0000000B;
constexpr DWORD SS_LEFTNOWORDWRAP = 0x0000000C;
constexpr DWORD SS_OWNERDRAW = 0x0000000D;
constexpr DWORD SS_BITMAP = 0x0000000E;
constexpr DWORD SS_ENHMETAFILE = 0x0000000F;
constexpr DWORD SS_ETCHEDHORZ = 0x00000010;
constexpr DWORD SS_ETCHEDVERT = 0x00000011;
constexpr DWORD SS_ETCHEDFRAME = 0x00000012;
constexpr DWORD SS_TYPEMASK = 0x0000001F;
constexpr DWORD SS_NOPREFIX = 0x00000080;
constexpr DWORD SS_NOTIFY = 0x00000100;
constexpr DWORD SS_CENTERIMAGE = 0x00000200;
constexpr DWORD SS_RIGHTJUST = 0x00000400;
constexpr DWORD SS_REALSIZEIMAGE = 0x00000800;
constexpr DWORD SS_SUNKEN = 0x00001000;
constexpr DWORD SS_ENDELLIPSIS = 0x00004000;

constexpr UINT STM_SETICON = 0x0170;
constexpr UINT STM_GETICON = 0x0171;
constexpr UINT STM_SETIMAGE = 0x0172;
constexpr UINT STM_GETIMAGE = 0x0173;

constexpr WORD STN_CLICKED = 0;
constexpr WORD STN_DBLCLK = 1;
constexpr WORD STN_ENABLE = 2;
constexpr WORD STN_DISABLE = 3;

// ---- owner drawing (BS_OWNERDRAW, SS_OWNERDRAW): ODT_*, ODA_*, ODS_* and
// DRAWITEMSTRUCT are in win/controls.h.

// A message box with the program's icon (MB_USERICON: lpszIcon of
// hInstance, a stock IDI_ id with no module).
struct MSGBOXPARAMS
{
    UINT cbSize = sizeof(MSGBOXPARAMS);
    HWND hwndOwner = nullptr;
    HINSTANCE hInstance = nullptr;
    LPCSTR lpszText = nullptr;
    LPCSTR lpszCaption = nullptr;
    DWORD dwStyle = 0;
    LPCSTR lpszIcon = nullptr;
    DWORD_PTR dwContextHelpId = 0;
    void* lpfnMsgBoxCallback = nullptr;
    DWORD dwLanguageId = 0;
};
int MessageBoxIndirect(const MSGBOXPARAMS* params);

// ---- creating and running dialogs ----
// A modeless dialog (WS_VISIBLE in its style shows it), or null.
HWND CreateDialogIndirectParam(HINSTANCE instance, LPCDLGTEMPLATE tmpl, HWND parent, DLGPROC proc,
                               LPARAM initParam);
// Runs a modal dialog with its owner disabled; the EndDialog value, or -1
// when it cannot be made. A WM_QUIT ends it and stays for the loop outside.
INT_PTR DialogBoxIndirectParam(HINSTANCE instance, LPCDLGTEMPLATE tmpl, HWND owner, DLGPROC proc,
                               LPARAM initParam);
inline HWND CreateDialogIndirect(HINSTANCE instance, LPCDLGTEMPLATE tmpl, HWND parent,
                                 DLGPROC proc)
{
    return CreateDialogIndirectParam(instance, tmpl, parent, proc, 0);
}
inline INT_PTR DialogBoxIndirect(HINSTANCE instance, LPCDLGTEMPLATE tmpl, HWND owner, DLGPROC proc)
{
    return DialogBoxIndirectParam(instance, tmpl, owner, proc, 0);
}
BOOL EndDialog(HWND dialog, INT_PTR result);
LRESULT DefDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);

// Template units to pixels through the dialog's font.
BOOL MapDialogRect(HWND dialog, RECT* rect);
// The base units of the "System" face: width in the low word, height in the high.
LONG GetDialogBaseUnits();

// Keyboard navigation for a message meant for the dialog or its controls;
// TRUE when the message was handled.
BOOL IsDialogMessage(HWND dialog, MSG* msg);
inline BOOL IsDialogMessageA(HWND dialog, MSG* msg)
{
    return IsDialogMessage(dialog, msg);
}
HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous);
HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous);

// ---- controls of a dialog by id ----
LRESULT SendDlgItemMessage(HWND dialog, int id, UINT msg, WPARAM wParam, LPARAM lParam);
BOOL SetDlgItemText(HWND dialog, int id, LPCSTR text);
// Empties list box `listBox` and fills it with LB_DIR from pathSpec
// ("folder\\pattern"); the static `staticPath` (when not 0) shows the
// folder. FALSE when the folder cannot be read.
BOOL DlgDirList(HWND dialog, LPSTR pathSpec, int listBox, int staticPath, UINT fileType);
UINT GetDlgItemText(HWND dialog, int id, LPSTR buffer, int size);
BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned);
// The number the control's text holds (leading and trailing blanks allowed);
// *translated is FALSE and the result 0 for anything else or an overflow.
UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned);
BOOL CheckDlgButton(HWND dialog, int id, UINT check);
UINT IsDlgButtonChecked(HWND dialog, int id);
BOOL CheckRadioButton(HWND dialog, int firstId, int lastId, int checkId);

// ---- the layer's own texts ----
// The layer's own texts (the captions "OK", "Cancel", "&Yes" ... of message
// boxes) pass through this hook before they are shown; it returns the text
// to show, or null to keep the English one. Null removes the hook.
using DialogTextTranslator = const char* (*)(const char* english, void* context);
void SetDialogTextTranslator(DialogTextTranslator translator, void* context);
// The text to show for one of the layer's own English texts.
std::string LayerText(const char* english);

} // namespace win
