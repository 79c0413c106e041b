#pragma once
// The rich-text edit control: class "RICHEDIT" (also "RichEdit20A"), a
// multi-line editor of runs of formatted characters (face, size in twips,
// character set, bold, italic, underline, colour, protected) in paragraphs
// (alignment, bullet), with pictures as single characters. Paragraphs end in
// '\r'. Text comes in and goes out as plain text, UTF-16 text or RTF through
// EM_STREAMIN and EM_STREAMOUT; the clipboard carries CF_TEXT and RTF under
// the registered names "Rich Text Format" and "RichEdit Text and Objects".
// There is no OLE here: EM_SETOLECALLBACK is refused and EM_GETOLEINTERFACE
// gives none.
#include "win/controls.h"
#include "win/gdi.h"

#include <cstdint>
#include <string>

namespace win
{

inline constexpr const char* RICHEDIT_CLASS = "RICHEDIT";
inline constexpr const char* RICHEDIT_CLASS20A = "RichEdit20A";
// The clipboard formats the control reads and writes (RTF both).
inline constexpr const char* CF_RTF = "Rich Text Format";
inline constexpr const char* CF_RETEXTOBJ = "RichEdit Text and Objects";

// Registers "RICHEDIT" (done on first use by CreateWindowEx too).
void RegisterRichEditClass();

// ---- messages (besides the edit control's EM_GETSEL, EM_SETSEL,
// EM_REPLACESEL, EM_GETMODIFY, EM_SETMODIFY, EM_SETREADONLY, EM_LINESCROLL,
// EM_SCROLLCARET, EM_GETLINECOUNT, EM_LINEINDEX, EM_LINELENGTH,
// EM_LINEFROMCHAR, EM_CHARFROMPOS, WM_GETTEXT, WM_SETTEXT, WM_CUT, WM_COPY,
// WM_PASTE, WM_CLEAR, WM_UNDO/EM_UNDO, EM_CANUNDO) ----
constexpr UINT EM_CANPASTE = WM_USER + 50;      // wParam format (0 any) -> TRUE if pasteable
constexpr UINT EM_DISPLAYBAND = WM_USER + 51;   // lParam RECT* (device units of the FORMATRANGE hdc)
constexpr UINT EM_EXGETSEL = WM_USER + 52;      // lParam CHARRANGE*
constexpr UINT EM_EXLIMITTEXT = WM_USER + 53;   // lParam limit (0: the default of 32767)
constexpr UINT EM_EXLINEFROMCHAR = WM_USER + 54;
constexpr UINT EM_EXSETSEL = WM_USER + 55;      // lParam CHARRANGE* (cpMin 0, cpMax -1: all)
constexpr UINT EM_FORMATRANGE = WM_USER + 57;   // wParam render, lParam FORMATRANGE* (null: done)
constexpr UINT EM_GETCHARFORMAT = WM_USER + 58; // wParam SCF_SELECTION or 0 (default), lParam CHARFORMATA*
constexpr UINT EM_GETEVENTMASK = WM_USER + 59;
constexpr UINT EM_GETOLEINTERFACE = WM_USER + 60; // always 0 (no OLE)
constexpr UINT EM_GETPARAFORMAT = WM_USER + 61;   // lParam PARAFORMAT*
constexpr UINT EM_HIDESELECTION = WM_USER + 63;
constexpr UINT EM_PASTESPECIAL = WM_USER + 64; // wParam format
constexpr UINT EM_SETBKGNDCOLOR = WM_USER + 67;
constexpr UINT EM_SETCHARFORMAT = WM_USER + 68; // wParam SCF_*, lParam CHARFORMATA*
constexpr UINT EM_SETEVENTMASK = WM_USER + 69;  // lParam ENM_* -> the old mask
constexpr UINT EM_SETOLECALLBACK = WM_USER + 70; // always FALSE (no OLE)
constexpr UINT EM_SETPARAFORMAT = WM_USER + 71;  // lParam PARAFORMAT*
constexpr UINT EM_SETTARGETDEVICE = WM_USER + 72; // lParam line width (0: window width)
constexpr UINT EM_STREAMIN = WM_USER + 73;  // wParam SF_*, lParam EDITSTREAM* -> characters read
constexpr UINT EM_STREAMOUT = WM_USER + 74; // wParam SF_*, lParam EDITSTREAM* -> characters written
constexpr UINT EM_GETTEXTRANGE = WM_USER + 75; // lParam TEXTRANGEA* -> bytes copied
constexpr UINT EM_SETLANGOPTIONS = WM_USER + 120;
constexpr UINT EM_GETLANGOPTIONS = WM_USER + 121;
// EM_POSFROMCHAR takes the rich-edit form: wParam POINTL* (client
// coordinates of the character's top-left corner), lParam the index.

struct POINTL
{
    LONG x = 0;
    LONG y = 0;
};

struct CHARRANGE
{
    LONG cpMin = 0;
    LONG cpMax = 0;
};

struct TEXTRANGEA
{
    CHARRANGE chrg;
    char* lpstrText = nullptr; // room for cpMax - cpMin bytes and the terminator
};

// ---- character formats ----
constexpr DWORD CFM_BOLD = 0x00000001;
constexpr DWORD CFM_ITALIC = 0x00000002;
constexpr DWORD CFM_UNDERLINE = 0x00000004;
constexpr DWORD CFM_STRIKEOUT = 0x00000008;
constexpr DWORD CFM_PROTECTED = 0x00000010;
constexpr DWORD CFM_CHARSET = 0x08000000;
constexpr DWORD CFM_OFFSET = 0x10000000;
constexpr DWORD CFM_FACE = 0x20000000;
constexpr DWORD CFM_COLOR = 0x40000000;
constexpr DWORD CFM_SIZE = 0x80000000;
constexpr DWORD CFM_EFFECTS = CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_COLOR | CFM_STRIKEOUT |
                              CFM_PROTECTED;
constexpr DWORD CFM_ALL = CFM_EFFECTS | CFM_SIZE | CFM_FACE | CFM_OFFSET | CFM_CHARSET;

constexpr DWORD CFE_BOLD = 0x00000001;
constexpr DWORD CFE_ITALIC = 0x00000002;
constexpr DWORD CFE_UNDERLINE = 0x00000004;
constexpr DWORD CFE_STRIKEOUT = 0x00000008;
constexpr DWORD CFE_PROTECTED = 0x00000010;
constexpr DWORD CFE_AUTOCOLOR = 0x40000000;

// EM_SETCHARFORMAT / EM_GETCHARFORMAT wParam.
constexpr WPARAM SCF_DEFAULT = 0x0000;
constexpr WPARAM SCF_SELECTION = 0x0001;
constexpr WPARAM SCF_WORD = 0x0002;
constexpr WPARAM SCF_ALL = 0x0004;

// 60 bytes, as the documented structure. On reading a selection, dwMask
// holds the attributes that are the same over the whole selection.
struct CHARFORMATA
{
    UINT cbSize = sizeof(CHARFORMATA);
    DWORD dwMask = 0;
    DWORD dwEffects = 0;
    LONG yHeight = 0; // twips
    LONG yOffset = 0;
    COLORREF crTextColor = 0;
    BYTE bCharSet = 0;
    BYTE bPitchAndFamily = 0;
    char szFaceName[LF_FACESIZE] = {};
};
using CHARFORMAT = CHARFORMATA;
static_assert(sizeof(CHARFORMATA) == 60);

// ---- paragraph formats ----
constexpr DWORD PFM_STARTINDENT = 0x00000001;
constexpr DWORD PFM_RIGHTINDENT = 0x00000002;
constexpr DWORD PFM_OFFSET = 0x00000004;
constexpr DWORD PFM_ALIGNMENT = 0x00000008;
constexpr DWORD PFM_TABSTOPS = 0x00000010;
constexpr DWORD PFM_NUMBERING = 0x00000020;
constexpr WORD PFN_BULLET = 1;
constexpr WORD PFA_LEFT = 1;
constexpr WORD PFA_RIGHT = 2;
constexpr WORD PFA_CENTER = 3;
constexpr int MAX_TAB_STOPS = 32;

struct PARAFORMAT
{
    UINT cbSize = sizeof(PARAFORMAT);
    DWORD dwMask = 0;
    WORD wNumbering = 0;
    WORD wReserved = 0;
    LONG dxStartIndent = 0;
    LONG dxRightIndent = 0;
    LONG dxOffset = 0;
    WORD wAlignment = 0;
    short cTabCount = 0;
    LONG rgxTabs[MAX_TAB_STOPS] = {};
};

// ---- streams ----
constexpr WPARAM SF_TEXT = 0x0001;
constexpr WPARAM SF_RTF = 0x0002;
constexpr WPARAM SF_RTFNOOBJS = 0x0003;
constexpr WPARAM SF_TEXTIZED = 0x0004;
constexpr WPARAM SF_UNICODE = 0x0010; // with SF_TEXT: UTF-16LE text; with SF_RTF: UTF-16LE RTF
constexpr WPARAM SFF_SELECTION = 0x8000;

// The callback reads (EM_STREAMIN: fill buffer with at most cb bytes, *pcb
// the count, 0 at the end) or writes (EM_STREAMOUT: take cb bytes, *pcb the
// count taken). A non-zero result stops the transfer; it is kept in dwError.
using EDITSTREAMCALLBACK = DWORD (*)(DWORD_PTR cookie, BYTE* buffer, LONG cb, LONG* pcb);
struct EDITSTREAM
{
    DWORD_PTR dwCookie = 0;
    DWORD dwError = 0;
    EDITSTREAMCALLBACK pfnCallback = nullptr;
};

// ---- printing into a device context ----
// rc and rcPage are in twips of hdc; the text [chrg.cpMin, chrg.cpMax) (cpMax
// -1: to the end) is laid out to rc's width. EM_FORMATRANGE returns the
// index of the first character that did not fit in rc's height; with render
// FALSE it only lays out, and EM_DISPLAYBAND then draws that band into a
// device rectangle of hdc. A null FORMATRANGE drops the cached layout.
struct FORMATRANGE
{
    HDC hdc = nullptr;
    HDC hdcTarget = nullptr;
    RECT rc;
    RECT rcPage;
    CHARRANGE chrg;
};

// ---- notifications (WM_NOTIFY to the parent, when the event mask allows) ----
constexpr UINT EN_MSGFILTER = 0x0700;
constexpr UINT EN_REQUESTRESIZE = 0x0701;
constexpr UINT EN_SELCHANGE = 0x0702;
constexpr UINT EN_DROPFILES = 0x0703;
constexpr UINT EN_PROTECTED = 0x0704;
constexpr UINT EN_CORRECTTEXT = 0x0705;

constexpr DWORD ENM_NONE = 0x00000000;
constexpr DWORD ENM_CHANGE = 0x00000001;   // EN_CHANGE through WM_COMMAND
constexpr DWORD ENM_UPDATE = 0x00000002;
constexpr DWORD ENM_SCROLL = 0x00000004;
constexpr DWORD ENM_KEYEVENTS = 0x00010000;
constexpr DWORD ENM_MOUSEEVENTS = 0x00020000;
constexpr DWORD ENM_REQUESTRESIZE = 0x00040000;
constexpr DWORD ENM_SELCHANGE = 0x00080000;
constexpr DWORD ENM_DROPFILES = 0x00100000;
constexpr DWORD ENM_PROTECTED = 0x00200000;
constexpr DWORD ENM_CORRECTTEXT = 0x00400000;

// Selection kinds.
constexpr WORD SEL_EMPTY = 0x0000;
constexpr WORD SEL_TEXT = 0x0001;
constexpr WORD SEL_OBJECT = 0x0002;
constexpr WORD SEL_MULTICHAR = 0x0004;
constexpr WORD SEL_MULTIOBJECT = 0x0008;

struct SELCHANGE
{
    NMHDR nmhdr;
    CHARRANGE chrg;
    WORD seltyp = 0;
};

// Sent before a change touches protected text: msg, wParam and lParam are the
// message that would make it (WM_CHAR, WM_KEYDOWN, EM_REPLACESEL,
// EM_SETCHARFORMAT, EM_SETPARAFORMAT, WM_CUT, WM_PASTE, WM_CLEAR,
// EM_STREAMIN); a non-zero answer refuses it.
struct ENPROTECTED
{
    NMHDR nmhdr;
    UINT msg = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    CHARRANGE chrg;
};

// Sent before typed or pasted text replaces a selection (a correction of the
// selected text); a non-zero answer refuses it.
struct ENCORRECTTEXT
{
    NMHDR nmhdr;
    CHARRANGE chrg;
    WORD seltyp = 0;
};

// Language options.
constexpr LPARAM IMF_AUTOKEYBOARD = 0x0001;
constexpr LPARAM IMF_AUTOFONT = 0x0002;
constexpr LPARAM IMF_AUTOFONTSIZEADJUST = 0x0010;

} // namespace win
