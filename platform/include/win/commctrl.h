/*
 * Declares the tool bar, rebar and property sheet interface: window styles, messages, notification
 * codes and the records passed with them. A caller creates a bar by class name or with
 * CreateToolbarEx, steers it with messages counted from WM_USER, and hears back through
 * notifications whose records begin with an NMHDR. Property sheets instead take a header record
 * that names their pages and run inside one PropertySheet call. Message numbers are meaningful
 * only for the kind of window they are sent to, because the three groups reuse the same range.
 */
#pragma once
// The tool bar, the rebar and property sheets, with their documented class
// names, styles, messages, notifications and structures. The layer draws
// them through gdi; CreateWindowEx finds the bars by class name.
#include "win/controls.h"
#include "win/dialog.h"

namespace win
{

// A marker value, not a loaded module: it selects the built-in bitmaps named by the IDB_STD ids.
// It is a const rather than constexpr because reinterpret_cast is not allowed in a constant
// expression.
inline HINSTANCE const HINST_COMMCTRL = reinterpret_cast<HINSTANCE>(static_cast<LONG_PTR>(-1));
// The common-controls version the layer stands for (5.80).
constexpr DWORD kCommonControlsVersion = 0x00050050;

constexpr DWORD CCS_ADJUSTABLE = 0x00000020;
constexpr DWORD CCS_VERT = 0x00000080;

// ---- tool bar ----
inline constexpr const char* TOOLBARCLASSNAME = "ToolbarWindow32";

// Zero, so a plain button is the absence of the other style bits and cannot be tested for with a
// mask.
constexpr DWORD TBSTYLE_BUTTON = 0x0000;
constexpr DWORD TBSTYLE_SEP = 0x0001;
constexpr DWORD TBSTYLE_CHECK = 0x0002;
constexpr DWORD TBSTYLE_GROUP = 0x0004;
// The combination 0x0006: a button that stays down until another one of its group is pressed.
constexpr DWORD TBSTYLE_CHECKGROUP = TBSTYLE_GROUP | TBSTYLE_CHECK;
// From here on the values are styles of the bar window. They need more than eight bits and would
// be lost in the one-byte fsStyle of a button.
constexpr DWORD TBSTYLE_TOOLTIPS = 0x0100;
constexpr DWORD TBSTYLE_WRAPABLE = 0x0200;
constexpr DWORD TBSTYLE_ALTDRAG = 0x0400;
constexpr DWORD TBSTYLE_FLAT = 0x0800;
constexpr DWORD TBSTYLE_LIST = 0x1000;

constexpr BYTE TBSTATE_CHECKED = 0x01;
constexpr BYTE TBSTATE_PRESSED = 0x02;
// Enabled is a set bit, so a TBBUTTON left with its default fsState of 0 describes a disabled
// button.
constexpr BYTE TBSTATE_ENABLED = 0x04;
constexpr BYTE TBSTATE_HIDDEN = 0x08;
constexpr BYTE TBSTATE_INDETERMINATE = 0x10;
// The button after this one starts a new row.
constexpr BYTE TBSTATE_WRAP = 0x20;

// Standard bitmaps of HINST_COMMCTRL and their image indexes.
constexpr UINT_PTR IDB_STD_SMALL_COLOR = 0;
constexpr UINT_PTR IDB_STD_LARGE_COLOR = 1;
// These indexes go into a button's iBitmap and count from the first image of the standard set, so
// they need an offset if other bitmaps were added before it.
constexpr int STD_CUT = 0;
constexpr int STD_COPY = 1;
constexpr int STD_PASTE = 2;
constexpr int STD_UNDO = 3;
constexpr int STD_REDOW = 4;
constexpr int STD_DELETE = 5;
constexpr int STD_FILENEW = 6;
constexpr int STD_FILEOPEN = 7;
constexpr int STD_FILESAVE = 8;
constexpr int STD_PRINTPRE = 9;
constexpr int STD_PROPERTIES = 10;
constexpr int STD_HELP = 11;
constexpr int STD_FIND = 12;
constexpr int STD_REPLACE = 13;
constexpr int STD_PRINT = 14;

// The 20-byte button record of the program's tables, kept field for field.
struct TBBUTTON
{
    // For a separator the documented interface takes this as its width in pixels, not as an image
    // index.
    int iBitmap = 0;
    int idCommand = 0;
    BYTE fsState = 0;
    BYTE fsStyle = 0;
    BYTE bReserved[2] = {};
    // This field and the next are as wide as a pointer. The record is 20 bytes with 4-byte
    // pointers, but 32 with 8-byte ones: 12 bytes, 4 of padding, then 8 + 8. Pass
    // sizeof(TBBUTTON), never a fixed number.
    DWORD_PTR dwData = 0;
    // Either the index of a string added with TB_ADDSTRING or a pointer to the text itself.
    INT_PTR iString = 0;
};
using LPTBBUTTON = TBBUTTON*;
using LPCTBBUTTON = const TBBUTTON*;

// Mask bits for dwMask below: each names the field that a get should fill or a set should use, and
// fields without their bit are left out. TBIF_SIZE stands for cx.
constexpr DWORD TBIF_IMAGE = 0x00000001;
constexpr DWORD TBIF_TEXT = 0x00000002;
constexpr DWORD TBIF_STATE = 0x00000004;
constexpr DWORD TBIF_STYLE = 0x00000008;
constexpr DWORD TBIF_LPARAM = 0x00000010;
constexpr DWORD TBIF_COMMAND = 0x00000020;
constexpr DWORD TBIF_SIZE = 0x00000040;

// A button's fields by command (TB_GETBUTTONINFO, TB_SETBUTTONINFO).
struct TBBUTTONINFOA
{
    // The size tells the receiver which layout the caller was built with; keep the default when
    // filling the record.
    UINT cbSize = sizeof(TBBUTTONINFOA);
    DWORD dwMask = 0;
    int idCommand = 0;
    int iImage = 0;
    BYTE fsState = 0;
    BYTE fsStyle = 0;
    WORD cx = 0;
    DWORD_PTR lParam = 0;
    LPSTR pszText = nullptr;
    // The capacity of pszText when text is being read; a set takes zero-terminated text.
    int cchText = 0;
};
using TBBUTTONINFO = TBBUTTONINFOA;

struct TBADDBITMAP
{
    // With HINST_COMMCTRL here, nID is one of the IDB_STD ids.
    HINSTANCE hInst = nullptr;
    UINT_PTR nID = 0; // resource id, or an HBITMAP when hInst is null
};

// This message and the other state messages address a button by its command id in wParam.
constexpr UINT TB_ENABLEBUTTON = WM_USER + 1;
constexpr UINT TB_CHECKBUTTON = WM_USER + 2;
constexpr UINT TB_PRESSBUTTON = WM_USER + 3;
constexpr UINT TB_HIDEBUTTON = WM_USER + 4;
constexpr UINT TB_INDETERMINATE = WM_USER + 5;
constexpr UINT TB_ISBUTTONENABLED = WM_USER + 9;
constexpr UINT TB_ISBUTTONCHECKED = WM_USER + 10;
constexpr UINT TB_ISBUTTONPRESSED = WM_USER + 11;
constexpr UINT TB_ISBUTTONHIDDEN = WM_USER + 12;
constexpr UINT TB_ISBUTTONINDETERMINATE = WM_USER + 13;
constexpr UINT TB_SETSTATE = WM_USER + 17;
constexpr UINT TB_GETSTATE = WM_USER + 18;
constexpr UINT TB_ADDBITMAP = WM_USER + 19;
constexpr UINT TB_ADDBUTTONSA = WM_USER + 20;
constexpr UINT TB_INSERTBUTTONA = WM_USER + 21;
constexpr UINT TB_DELETEBUTTON = WM_USER + 22;
// Takes a position in the bar, as deleting, inserting and TB_GETITEMRECT do, not a command id.
constexpr UINT TB_GETBUTTON = WM_USER + 23;
constexpr UINT TB_BUTTONCOUNT = WM_USER + 24;
// Turns a command id into the position those messages need; -1 means that no button has the id.
constexpr UINT TB_COMMANDTOINDEX = WM_USER + 25;
constexpr UINT TB_ADDSTRINGA = WM_USER + 28;
constexpr UINT TB_GETITEMRECT = WM_USER + 29;
// Has to be sent before buttons are added to a bar made with CreateWindowEx, so that the bar knows
// the size of each record. CreateToolbarEx takes the same size as its last argument.
constexpr UINT TB_BUTTONSTRUCTSIZE = WM_USER + 30;
constexpr UINT TB_SETBUTTONSIZE = WM_USER + 31;
constexpr UINT TB_SETBITMAPSIZE = WM_USER + 32;
constexpr UINT TB_AUTOSIZE = WM_USER + 33;
constexpr UINT TB_GETTOOLTIPS = WM_USER + 35;
constexpr UINT TB_SETTOOLTIPS = WM_USER + 36;
constexpr UINT TB_SETPARENT = WM_USER + 37;
constexpr UINT TB_GETROWS = WM_USER + 40;
constexpr UINT TB_SETCMDID = WM_USER + 42;
constexpr UINT TB_CHANGEBITMAP = WM_USER + 43;
constexpr UINT TB_GETBITMAP = WM_USER + 44;
constexpr UINT TB_GETBUTTONSIZE = WM_USER + 58;
constexpr UINT TB_GETBUTTONINFOA = WM_USER + 65;
constexpr UINT TB_SETBUTTONINFOA = WM_USER + 66;
// The names without a suffix stand for the byte-text versions.
constexpr UINT TB_ADDBUTTONS = TB_ADDBUTTONSA;
constexpr UINT TB_INSERTBUTTON = TB_INSERTBUTTONA;
constexpr UINT TB_ADDSTRING = TB_ADDSTRINGA;

// Notification codes count down from the top of the unsigned range: 0u - 700u wraps to 0xFFFFFD44,
// and the codes below subtract further. Compare them as UINT, because a signed -700 is the same
// bits but not the same type.
constexpr UINT TBN_FIRST = 0u - 700u;
// The parent must answer this and TBN_QUERYDELETE with a non-zero value to allow the change.
constexpr UINT TBN_QUERYINSERT = TBN_FIRST - 6;
constexpr UINT TBN_QUERYDELETE = TBN_FIRST - 7;
constexpr UINT TBN_TOOLBARCHANGE = TBN_FIRST - 8;

struct NMTOOLBARA
{
    // Must stay first: the lParam of WM_NOTIFY is read as an NMHDR to learn the code and only then
    // as the full record.
    NMHDR hdr;
    int iItem = 0;
    TBBUTTON tbButton;
    int cchText = 0;
    LPSTR pszText = nullptr;
};
using NMTOOLBAR = NMTOOLBARA;
using TBNOTIFY = NMTOOLBARA;

// The trailing structSize is the size of one record in the buttons array and sets the step from
// one button to the next.
HWND CreateToolbarEx(HWND parent, DWORD style, UINT id, int bitmaps, HINSTANCE bitmapModule,
                     UINT_PTR bitmapId, LPCTBBUTTON buttons, int buttonCount, int buttonWidth,
                     int buttonHeight, int bitmapWidth, int bitmapHeight, UINT structSize);

// ---- rebar ----
inline constexpr const char* REBARCLASSNAME = "ReBarWindow32";

constexpr DWORD RBS_TOOLTIPS = 0x0100;
constexpr DWORD RBS_VARHEIGHT = 0x0200;
constexpr DWORD RBS_BANDBORDERS = 0x0400;
constexpr DWORD RBS_FIXEDORDER = 0x0800;
constexpr DWORD RBS_REGISTERDROP = 0x1000;
constexpr DWORD RBS_AUTOSIZE = 0x2000;
constexpr DWORD RBS_VERTICALGRIPPER = 0x4000;
constexpr DWORD RBS_DBLCLKTOGGLE = 0x8000;

// Starts the band on a new row; without it the band joins the row of the one before.
constexpr UINT RBBS_BREAK = 0x0001;
constexpr UINT RBBS_FIXEDSIZE = 0x0002;
constexpr UINT RBBS_CHILDEDGE = 0x0004;
constexpr UINT RBBS_HIDDEN = 0x0008;
constexpr UINT RBBS_NOVERT = 0x0010;
constexpr UINT RBBS_FIXEDBMP = 0x0020;
constexpr UINT RBBS_VARIABLEHEIGHT = 0x0040;
constexpr UINT RBBS_GRIPPERALWAYS = 0x0080;
constexpr UINT RBBS_NOGRIPPER = 0x0100;

// Mask bits for REBARBANDINFOA.fMask. One bit may cover several fields: RBBIM_COLORS stands for
// clrFore and clrBack, RBBIM_CHILDSIZE for the minimum child sizes and, with RBBS_VARIABLEHEIGHT,
// for cyChild, cyMaxChild and cyIntegral.
constexpr UINT RBBIM_STYLE = 0x0001;
constexpr UINT RBBIM_COLORS = 0x0002;
constexpr UINT RBBIM_TEXT = 0x0004;
constexpr UINT RBBIM_IMAGE = 0x0008;
constexpr UINT RBBIM_CHILD = 0x0010;
constexpr UINT RBBIM_CHILDSIZE = 0x0020;
constexpr UINT RBBIM_SIZE = 0x0040;
constexpr UINT RBBIM_BACKGROUND = 0x0080;
constexpr UINT RBBIM_ID = 0x0100;
constexpr UINT RBBIM_IDEALSIZE = 0x0200;
constexpr UINT RBBIM_LPARAM = 0x0400;
constexpr UINT RBBIM_HEADERSIZE = 0x0800;

struct REBARINFO
{
    UINT cbSize = sizeof(REBARINFO);
    // Left at 0, it says that himl holds no image list.
    UINT fMask = 0;
    void* himl = nullptr;
};

struct REBARBANDINFOA
{
    UINT cbSize = sizeof(REBARBANDINFOA);
    UINT fMask = 0;
    UINT fStyle = 0;
    COLORREF clrFore = 0;
    COLORREF clrBack = 0;
    LPSTR lpText = nullptr;
    // Matters only when text is read back, as the capacity of lpText.
    UINT cch = 0;
    int iImage = 0;
    HWND hwndChild = nullptr;
    UINT cxMinChild = 0;
    UINT cyMinChild = 0;
    UINT cx = 0;
    HBITMAP hbmBack = nullptr;
    // A lasting name for the band; its index changes when the user drags bands about.
    UINT wID = 0;
    UINT cyChild = 0;
    UINT cyMaxChild = 0;
    UINT cyIntegral = 0;
    UINT cxIdeal = 0;
    LPARAM lParam = 0;
    UINT cxHeader = 0;
};
using REBARBANDINFO = REBARBANDINFOA;

constexpr UINT RB_DELETEBAND = WM_USER + 2;
constexpr UINT RB_SETBARINFO = WM_USER + 4;
constexpr UINT RB_SETBANDINFOA = WM_USER + 6;
constexpr UINT RB_GETBANDCOUNT = WM_USER + 12;
constexpr UINT RB_GETROWCOUNT = WM_USER + 13;
constexpr UINT RB_GETROWHEIGHT = WM_USER + 14;
// Finds the current index for a wID. Look it up again before each use rather than storing the
// index, since the other band messages take an index.
constexpr UINT RB_IDTOINDEX = WM_USER + 16;
constexpr UINT RB_SETPARENT = WM_USER + 7;
constexpr UINT RB_GETBARHEIGHT = WM_USER + 27;
constexpr UINT RB_GETBANDINFOA = WM_USER + 29;
constexpr UINT RB_GETRECT = WM_USER + 9;
// The same number as TB_ENABLEBUTTON, so a message sent to the wrong kind of bar is not rejected
// but read as something else.
constexpr UINT RB_INSERTBANDA = WM_USER + 1;
constexpr UINT RB_SHOWBAND = WM_USER + 35;
constexpr UINT RB_MOVEBAND = WM_USER + 39;
constexpr UINT RB_INSERTBAND = RB_INSERTBANDA;
constexpr UINT RB_SETBANDINFO = RB_SETBANDINFOA;
constexpr UINT RB_GETBANDINFO = RB_GETBANDINFOA;

// Counts down like TBN_FIRST: 0u - 831u is 0xFFFFFCC1, and RBN_CHILDSIZE lies 8 below it.
constexpr UINT RBN_FIRST = 0u - 831u;
constexpr UINT RBN_HEIGHTCHANGE = RBN_FIRST - 0;
constexpr UINT RBN_LAYOUTCHANGED = RBN_FIRST - 2;
constexpr UINT RBN_BEGINDRAG = RBN_FIRST - 4;
constexpr UINT RBN_ENDDRAG = RBN_FIRST - 5;
constexpr UINT RBN_DELETINGBAND = RBN_FIRST - 6;
constexpr UINT RBN_DELETEDBAND = RBN_FIRST - 7;
constexpr UINT RBN_CHILDSIZE = RBN_FIRST - 8;

struct NMREBAR
{
    NMHDR hdr;
    // Tells which of the fields after uBand hold a value.
    DWORD dwMask = 0;
    UINT uBand = 0;
    UINT fStyle = 0;
    UINT wID = 0;
    LPARAM lParam = 0;
};

// RBN_CHILDSIZE: the rectangles are in the rebar's client coordinates; the
// parent may change rcChild, where the child is then placed.
struct NMREBARCHILDSIZE
{
    NMHDR hdr;
    UINT uBand = 0;
    UINT wID = 0;
    RECT rcChild{};
    RECT rcBand{};
};

// ---- property sheets ----
struct PropSheetPageObject;
using HPROPSHEETPAGE = PropSheetPageObject*;

constexpr DWORD PSP_DEFAULT = 0x0000;
constexpr DWORD PSP_DLGINDIRECT = 0x0001;
constexpr DWORD PSP_USEHICON = 0x0002;
constexpr DWORD PSP_USEICONID = 0x0004;
constexpr DWORD PSP_USETITLE = 0x0008;
constexpr DWORD PSP_HASHELP = 0x0020;

constexpr DWORD PSH_DEFAULT = 0x0000;
constexpr DWORD PSH_PROPTITLE = 0x0001;
constexpr DWORD PSH_USEHICON = 0x0002;
constexpr DWORD PSH_USEICONID = 0x0004;
// Chooses between the two page lists of the header: ppsp as an array of records when set, phpage
// as an array of handles when not.
constexpr DWORD PSH_PROPSHEETPAGE = 0x0008;
constexpr DWORD PSH_WIZARD = 0x0020;
constexpr DWORD PSH_USEPSTARTPAGE = 0x0040;
// Leaves out the Apply button, so changes are applied through OK alone.
constexpr DWORD PSH_NOAPPLYNOW = 0x0080;
constexpr DWORD PSH_HASHELP = 0x0200;
constexpr DWORD PSH_MODELESS = 0x0400;

// Declared ahead because the callback type names the record and the record in turn holds a
// callback of that type.
struct PROPSHEETPAGEA;
using LPFNPSPCALLBACKA = UINT (*)(HWND, UINT, PROPSHEETPAGEA*);

struct PROPSHEETPAGEA
{
    DWORD dwSize = sizeof(PROPSHEETPAGEA);
    DWORD dwFlags = 0;
    HINSTANCE hInstance = nullptr;
    LPCSTR pszTemplate = nullptr;         // template id or name (not PSP_DLGINDIRECT)
    LPCDLGTEMPLATE pResource{};           // template in memory (PSP_DLGINDIRECT)
    HICON hIcon = nullptr;                // PSP_USEHICON
    LPCSTR pszIcon = nullptr;             // PSP_USEICONID
    LPCSTR pszTitle = nullptr;
    DLGPROC pfnDlgProc = nullptr;
    LPARAM lParam = 0;
    LPFNPSPCALLBACKA pfnCallback = nullptr;
    UINT* pcRefParent = nullptr;
    LPCSTR pszHeaderTitle = nullptr;
    LPCSTR pszHeaderSubTitle = nullptr;
};
using PROPSHEETPAGE = PROPSHEETPAGEA;
using LPCPROPSHEETPAGE = const PROPSHEETPAGEA*;

struct PROPSHEETHEADERA
{
    DWORD dwSize = sizeof(PROPSHEETHEADERA);
    DWORD dwFlags = 0;
    HWND hwndParent = nullptr;
    HINSTANCE hInstance = nullptr;
    HICON hIcon = nullptr;
    LPCSTR pszIcon = nullptr;
    LPCSTR pszCaption = nullptr;
    // The number of entries in ppsp or phpage, whichever the flags select.
    UINT nPages = 0;
    // Counted from 0, and ignored when PSH_USEPSTARTPAGE makes pStartPage name the page.
    UINT nStartPage = 0;
    LPCSTR pStartPage = nullptr;           // PSH_USEPSTARTPAGE
    const PROPSHEETPAGEA* ppsp = nullptr;  // PSH_PROPSHEETPAGE
    HPROPSHEETPAGE* phpage = nullptr;      // otherwise
    void* pfnCallback = nullptr;
};
using PROPSHEETHEADER = PROPSHEETHEADERA;

// 0u - 200u is 0xFFFFFF38; PSN_SETACTIVE has this very value.
constexpr UINT PSN_FIRST = 0u - 200u;
constexpr UINT PSN_SETACTIVE = PSN_FIRST - 0;
// Sent before a page is left or OK is carried out, which makes it the place to check that page's
// fields.
constexpr UINT PSN_KILLACTIVE = PSN_FIRST - 1;
constexpr UINT PSN_APPLY = PSN_FIRST - 2;
constexpr UINT PSN_RESET = PSN_FIRST - 3;
constexpr UINT PSN_HELP = PSN_FIRST - 5;
constexpr UINT PSN_WIZBACK = PSN_FIRST - 6;
constexpr UINT PSN_WIZNEXT = PSN_FIRST - 7;
constexpr UINT PSN_WIZFINISH = PSN_FIRST - 8;
constexpr UINT PSN_QUERYCANCEL = PSN_FIRST - 9;

// A page's dialog procedure hands these answers to PSN_APPLY over through the dialog's message
// result, not as its plain return value. Either of the invalid answers stops the sheet from
// closing.
constexpr LRESULT PSNRET_NOERROR = 0;
constexpr LRESULT PSNRET_INVALID = 1;
constexpr LRESULT PSNRET_INVALID_NOCHANGEPAGE = 2;

struct PSHNOTIFY
{
    NMHDR hdr;
    LPARAM lParam = 0; // PSN_APPLY: TRUE when OK closes the sheet
};

constexpr UINT PSM_SETCURSEL = WM_USER + 101;
// A page sends this when a field was edited, which enables Apply; PSM_UNCHANGED takes it back.
constexpr UINT PSM_CHANGED = WM_USER + 104;
constexpr UINT PSM_UNCHANGED = WM_USER + 109;
constexpr UINT PSM_PRESSBUTTON = WM_USER + 113;
constexpr UINT PSM_SETWIZBUTTONS = WM_USER + 112;
constexpr UINT PSM_SETTITLEA = WM_USER + 111;
constexpr UINT PSM_GETCURRENTPAGEHWND = WM_USER + 118;
constexpr UINT PSM_APPLY = WM_USER + 110;
constexpr UINT PSM_GETTABCONTROL = WM_USER + 116;
constexpr UINT PSM_SETCURSELID = WM_USER + 114;

// Plain numbers for PSM_PRESSBUTTON, one button at a time, passed in wParam.
constexpr WPARAM PSBTN_BACK = 0;
constexpr WPARAM PSBTN_NEXT = 1;
constexpr WPARAM PSBTN_FINISH = 2;
constexpr WPARAM PSBTN_OK = 3;
constexpr WPARAM PSBTN_APPLYNOW = 4;
constexpr WPARAM PSBTN_CANCEL = 5;
constexpr WPARAM PSBTN_HELP = 6;

// Bits for PSM_SETWIZBUTTONS, passed in lParam and combined with or: Back and Next together are
// 0x3.
constexpr LPARAM PSWIZB_BACK = 0x1;
constexpr LPARAM PSWIZB_NEXT = 0x2;
constexpr LPARAM PSWIZB_FINISH = 0x4;
// Shows Finish greyed out, while PSWIZB_FINISH shows it ready to press.
constexpr LPARAM PSWIZB_DISABLEDFINISH = 0x8;

// Control ids of the sheet's own buttons and tab strip.
constexpr int IDC_PS_APPLYNOW = 0x3021;
// Kept apart from the ids of page controls, as these buttons belong to the sheet window and not to
// a page.
constexpr int IDC_PS_BACK = 0x3023;
constexpr int IDC_PS_NEXT = 0x3024;
constexpr int IDC_PS_FINISH = 0x3025;
constexpr int IDC_PS_TAB = 0x3020;

HPROPSHEETPAGE CreatePropertySheetPage(const PROPSHEETPAGEA* page);
inline HPROPSHEETPAGE CreatePropertySheetPageA(const PROPSHEETPAGEA* page)
{
    return CreatePropertySheetPage(page);
}
// For a page that was never given to a sheet; in the documented interface PropertySheet destroys
// the pages it was passed.
BOOL DestroyPropertySheetPage(HPROPSHEETPAGE page);
// Runs a modal sheet: the pages as child dialogs under a strip of tabs (or a
// wizard's Back/Next/Finish). Result: 1 when a change was applied, 0 when
// cancelled or nothing applied, -1 on failure.
INT_PTR PropertySheet(const PROPSHEETHEADERA* header);
inline INT_PTR PropertySheetA(const PROPSHEETHEADERA* header)
{
    return PropertySheet(header);
}

// CreateWindowEx finds only registered classes, so this has to run before the first bar is created
// by class name.
void RegisterBarControlClasses();

} // namespace win
