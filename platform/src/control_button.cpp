// The BUTTON class: push buttons, check boxes, radio buttons, group boxes and
// owner-drawn buttons, drawn by the layer.
#include "dialog_internal.h"
#include "ui_draw.h"

#include <algorithm>
#include <string>

namespace win
{

namespace
{

// Implements a window class whose procedure keeps one heap-allocated ButtonState per window, with
// its pointer in the window's extra bytes from WM_NCCREATE to WM_NCDESTROY. Mouse and keyboard
// messages move the pressed flag through SetPushed, and a completed press ends in Click, which
// updates the check of the auto types and then tells the parent. State changes invalidate the
// window rather than draw; WM_PAINT later builds the picture from the state, the style bits and
// the window text. RegisterButtonClass has to run before a window of this class can be created.
constexpr const char* kButtonClass = "Button";
constexpr int kBoxSize = 13;

// What a button remembers beyond its style and text. The kind of button is not kept here but read
// from the style each time, so BM_SETSTYLE can change it on a live window. The font and image
// handles stay the property of whoever set them: destroying the button frees only this struct.
struct ButtonState
{
    // One of the three BST check values, 0 to 2; BM_SETCHECK keeps it in that range, and
    // BM_GETSTATE relies on it when it adds further bits.
    WPARAM check = BST_UNCHECKED;
    bool pushed = false;   // drawn pressed
    // Stays true while the pointer is dragged off the button, whereas pushed then turns false; the
    // difference decides whether a release counts as a click.
    bool tracking = false; // the mouse holds it down
    // Set by the key-down, so that a space key-up whose key-down went to another window does not
    // click.
    bool spaceDown = false;
    bool focused = false;
    HFONT font = nullptr;
    void* image = nullptr; // HICON or HBITMAP
    WPARAM imageType = IMAGE_BITMAP;
};

// Null before WM_NCCREATE has stored the state and after WM_NCDESTROY has cleared it, so callers
// test the result.
ButtonState* StateOf(HWND hwnd)
{
    return reinterpret_cast<ButtonState*>(GetWindowLongPtr(hwnd, 0));
}

// The type is a number in the low style bits, not a set of flags, so it must be masked and
// compared whole. BS_AUTOCHECKBOX is 3, for instance, and a bit test would also find
// BS_DEFPUSHBUTTON (1) and BS_CHECKBOX (2) in it.
DWORD TypeOf(HWND hwnd)
{
    return static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE)) & BS_TYPEMASK;
}

bool IsPush(DWORD type)
{
    return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON || type == BS_PUSHBOX ||
           type == BS_USERBUTTON;
}
bool IsCheck(DWORD type)
{
    return type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE ||
           type == BS_AUTO3STATE;
}
bool IsRadio(DWORD type)
{
    return type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
}

// Packs the control's id into the low word and the code into the high word of WM_COMMAND. The
// message is sent, not posted, so the parent's handler has finished by the time this returns.
void Notify(HWND hwnd, WORD code)
{
    const HWND parent = GetParent(hwnd);
    if (parent != nullptr)
        SendMessage(parent, WM_COMMAND, MAKELONG(static_cast<WORD>(GetDlgCtrlID(hwnd)), code),
                    reinterpret_cast<LPARAM>(hwnd));
}

// The other auto radio buttons of the group lose their check.
void UncheckGroupSiblings(HWND hwnd)
{
    const HWND parent = GetParent(hwnd);
    if (parent == nullptr)
        return;
    // The handles are collected first, so the messages sent below cannot disturb a walk along the
    // live sibling chain.
    std::vector<HWND> siblings;
    for (HWND c = GetWindow(parent, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT))
        siblings.push_back(c);
    const auto at = std::find(siblings.begin(), siblings.end(), hwnd) - siblings.begin();
    // A group begins at the nearest WS_GROUP control at or before the button, or at the first
    // child, and ends before the next WS_GROUP. With children A (group), B, C, D (group), a click
    // on C starts from index 2, walks back to 0, clears A and B, and stops at D.
    std::ptrdiff_t start = at;
    while (start > 0 && !(GetWindowLong(siblings[static_cast<size_t>(start)], GWL_STYLE) & WS_GROUP))
        --start;
    for (std::ptrdiff_t i = start; i < static_cast<std::ptrdiff_t>(siblings.size()); ++i)
    {
        const HWND c = siblings[static_cast<size_t>(i)];
        if (i > start && (GetWindowLong(c, GWL_STYLE) & WS_GROUP))
            break;
        // The low style bits mean something else in other window classes, so a control with a
        // matching number must also answer WM_GETDLGCODE as a radio button before it is sent
        // BM_SETCHECK.
        if (c != hwnd && TypeOf(c) == BS_AUTORADIOBUTTON &&
            (SendMessage(c, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON))
            SendMessage(c, BM_SETCHECK, BST_UNCHECKED, 0);
    }
}

void Click(HWND hwnd)
{
    ButtonState* s = StateOf(hwnd);
    if (s == nullptr)
        return;
    // The new check goes through BM_SETCHECK, which validates it and repaints. Types without
    // "auto" keep their check here; their parent has to set it in answer to BN_CLICKED.
    switch (TypeOf(hwnd))
    {
    case BS_AUTOCHECKBOX:
        SendMessage(hwnd, BM_SETCHECK, s->check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED, 0);
        break;
    case BS_AUTO3STATE:
        // Steps unchecked, checked, indeterminate and round again: from 2, (2 + 1) % 3 gives 0.
        SendMessage(hwnd, BM_SETCHECK, (s->check + 1) % 3, 0);
        break;
    case BS_AUTORADIOBUTTON:
        SendMessage(hwnd, BM_SETCHECK, BST_CHECKED, 0);
        UncheckGroupSiblings(hwnd);
        break;
    default:
        break;
    }
    // Comes last, so a parent that queries the button in its handler already reads the new check.
    Notify(hwnd, BN_CLICKED);
}

// The one place that changes the pressed flag. Leaving early when nothing changes keeps a stream
// of mouse moves from causing repaints and repeated BN_HILITE notices.
void SetPushed(HWND hwnd, ButtonState* s, bool pushed)
{
    if (s->pushed == pushed)
        return;
    s->pushed = pushed;
    InvalidateRect(hwnd, nullptr, FALSE);
    if (GetWindowLong(hwnd, GWL_STYLE) & BS_NOTIFY)
        Notify(hwnd, pushed ? BN_HILITE : BN_UNHILITE);
}

UINT TextFormat(DWORD style, bool single)
{
    UINT format = (style & BS_MULTILINE) && !single ? DT_WORDBREAK : DT_SINGLELINE;
    // BS_CENTER is BS_LEFT and BS_RIGHT together, so it doubles as the mask for both. With neither
    // or both bits set no alignment is added here; the push button path adds DT_CENTER itself.
    switch (style & BS_CENTER)
    {
    case BS_LEFT:
        format |= DT_LEFT;
        break;
    case BS_RIGHT:
        format |= DT_RIGHT;
        break;
    default:
        break;
    }
    return format;
}

// Text (or the image) of the button inside r; returns the rectangle it took.
RECT DrawLabel(HDC hdc, HWND hwnd, ButtonState* s, RECT r, UINT format, bool enabled)
{
    const DWORD style = static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE));
    // An image is drawn only when both the handle and a matching style bit are present; otherwise
    // the window text is used.
    if (s->image != nullptr && (style & (BS_ICON | BS_BITMAP)))
    {
        int w = 32, h = 32;
        if (s->imageType == IMAGE_BITMAP)
        {
            // Starts zeroed, so a handle that GetObjectA cannot describe gives an empty size
            // instead of random numbers.
            BITMAP bm{};
            GetObjectA(static_cast<HGDIOBJ>(s->image), sizeof bm, &bm);
            w = bm.bmWidth;
            h = bm.bmHeight;
        }
        const int x = r.left + (r.right - r.left - w) / 2;
        const int y = r.top + (r.bottom - r.top - h) / 2;
        if (s->imageType == IMAGE_BITMAP)
        {
            HDC mem = CreateCompatibleDC(hdc);
            const HGDIOBJ old = SelectObject(mem, static_cast<HGDIOBJ>(s->image));
            BitBlt(hdc, x, y, w, h, mem, 0, 0, SRCCOPY);
            // The bitmap has to leave the memory DC before that DC is deleted, since a bitmap can
            // be selected into only one DC at a time.
            SelectObject(mem, old);
            DeleteDC(mem);
        }
        else
        {
            detail::DrawIconAt(hdc, x, y, 32, static_cast<HICON>(s->image), !enabled);
        }
        return RECT{x, y, x + w, y + h};
    }
    const int length = GetWindowTextLength(hwnd);
    // One extra character makes room for the terminator that GetWindowText writes; the resize
    // below drops it again.
    std::string text(static_cast<size_t>(length) + 1, '\0');
    GetWindowText(hwnd, text.data(), length + 1);
    text.resize(static_cast<size_t>(length));
    RECT measure = r;
    // DT_CALCRECT only measures. The block is then placed by hand, because DrawText's own vertical
    // centring works for single lines only. In a space from 3 to 97, text 40 wide starts at 3 +
    // (94 - 40) / 2 = 30 and ends at 70.
    DrawTextA(hdc, text.c_str(), -1, &measure, format | DT_CALCRECT);
    const int tw = measure.right - measure.left;
    const int th = measure.bottom - measure.top;
    RECT place = r;
    if (format & DT_CENTER)
        place.left = r.left + (r.right - r.left - tw) / 2;
    else if (format & DT_RIGHT)
        place.left = r.right - tw;
    place.right = place.left + tw;
    // BS_VCENTER is BS_TOP and BS_BOTTOM together and serves as the mask; neither bit or both
    // centre the text.
    const DWORD v = style & BS_VCENTER;
    if (v == BS_TOP)
        place.top = r.top;
    else if (v == BS_BOTTOM)
        place.top = r.bottom - th;
    else
        place.top = r.top + (r.bottom - r.top - th) / 2;
    place.bottom = place.top + th;
    SetBkMode(hdc, TRANSPARENT);
    if (!enabled)
    {
        // The light copy, one pixel down and right, must be drawn before the grey text so that the
        // grey lies on top and the label looks engraved.
        const COLORREF old = SetTextColor(hdc, GetSysColor(COLOR_BTNHIGHLIGHT));
        RECT shadow{place.left + 1, place.top + 1, place.right + 1, place.bottom + 1};
        DrawTextA(hdc, text.c_str(), -1, &shadow, format | DT_NOCLIP);
        SetTextColor(hdc, GetSysColor(COLOR_GRAYTEXT));
        DrawTextA(hdc, text.c_str(), -1, &place, format | DT_NOCLIP);
        SetTextColor(hdc, old);
    }
    else
    {
        DrawTextA(hdc, text.c_str(), -1, &place, format | DT_NOCLIP);
    }
    return place;
}

// Both end points are included, in either order: the added 1 turns the last pixel into an
// exclusive edge, so (0,6) to (98,6) becomes the rectangle 0,6,99,7. Meant for horizontal and
// vertical lines; a slanted pair would fill a block.
void Line(HDC hdc, int x1, int y1, int x2, int y2, COLORREF color)
{
    detail::FillSolid(hdc, RECT{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2) + 1,
                                std::max(y1, y2) + 1},
                      color);
}

void DrawCheckMark(HDC hdc, int x, int y, COLORREF color)
{
    // A tick of three-pixel-high columns inside the 13-pixel box.
    static const int rise[7] = {2, 3, 4, 3, 2, 1, 0};
    // A larger rise means lower on the screen. Column 0 covers rows 5 to 7, column 2 the lowest
    // rows 7 to 9, and column 6 rows 3 to 5, all counted from the top of the box.
    for (int i = 0; i < 7; ++i)
        detail::FillSolid(hdc, RECT{x + 3 + i, y + 3 + rise[i], x + 4 + i, y + 6 + rise[i]}, color);
}

void DrawBox(HDC hdc, const RECT& box, WPARAM check, bool pushed, bool enabled, bool flat)
{
    // The face colour instead of the window colour marks a box that is held down, disabled or
    // indeterminate.
    const COLORREF fill =
        pushed || !enabled || check == BST_INDETERMINATE ? GetSysColor(COLOR_BTNFACE)
                                                         : GetSysColor(COLOR_WINDOW);
    detail::FillSolid(hdc, box, fill);
    if (flat)
        FrameRect(hdc, &box, GetSysColorBrush(COLOR_WINDOWFRAME));
    else
        detail::DrawEdge3D(hdc, box, false);
    if (check == BST_CHECKED)
        DrawCheckMark(hdc, box.left, box.top, GetSysColor(enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
    else if (check == BST_INDETERMINATE)
        DrawCheckMark(hdc, box.left, box.top, GetSysColor(COLOR_BTNSHADOW));
}

void DrawRadio(HDC hdc, const RECT& box, bool checked, bool pushed, bool enabled)
{
    // A 12-pixel circle: dark upper-left half, light lower-right half, white inside.
    const HGDIOBJ oldBrush = SelectObject(hdc, GetSysColorBrush(
                                                   pushed || !enabled ? COLOR_BTNFACE : COLOR_WINDOW));
    const HPEN shadow = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
    const HGDIOBJ oldPen = SelectObject(hdc, shadow);
    Ellipse(hdc, box.left, box.top, box.left + 12, box.top + 12);
    const HPEN light = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNHIGHLIGHT));
    SelectObject(hdc, light);
    Arc(hdc, box.left, box.top, box.left + 12, box.top + 12, box.left + 11, box.top + 1, box.left + 1,
        box.top + 11);
    if (checked)
    {
        SelectObject(hdc, GetStockObject(NULL_PEN));
        const COLORREF dot = GetSysColor(enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT);
        // Two crossing bars, 4 by 2 and 2 by 4, make a four-pixel dot without its corners, in the
        // middle of the 12-pixel circle.
        detail::FillSolid(hdc, RECT{box.left + 4, box.top + 5, box.left + 8, box.top + 7}, dot);
        detail::FillSolid(hdc, RECT{box.left + 5, box.top + 4, box.left + 7, box.top + 8}, dot);
    }
    // The original pen and brush go back first, because a pen must not be deleted while it is
    // still selected into a DC.
    SelectObject(hdc, oldPen);
    SelectObject(hdc, oldBrush);
    DeleteObject(shadow);
    DeleteObject(light);
}

// The parent does all the drawing, guided by the state bits. The structure can live on the stack
// because SendMessage returns only after the parent is done; without a parent nothing is drawn.
void PaintOwnerDraw(HWND hwnd, HDC hdc, ButtonState* s)
{
    DRAWITEMSTRUCT dis;
    dis.CtlType = ODT_BUTTON;
    dis.CtlID = static_cast<UINT>(GetDlgCtrlID(hwnd));
    dis.itemAction = ODA_DRAWENTIRE;
    dis.itemState = (s->pushed ? ODS_SELECTED : 0) | (s->focused ? ODS_FOCUS : 0) |
                    (IsWindowEnabled(hwnd) ? 0 : ODS_DISABLED);
    dis.hwndItem = hwnd;
    dis.hDC = hdc;
    GetClientRect(hwnd, &dis.rcItem);
    if (const HWND parent = GetParent(hwnd))
        SendMessage(parent, WM_DRAWITEM, static_cast<WPARAM>(dis.CtlID),
                    reinterpret_cast<LPARAM>(&dis));
}

void Paint(HWND hwnd, HDC hdc)
{
    ButtonState* s = StateOf(hwnd);
    if (s == nullptr)
        return;
    const DWORD style = static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE));
    const DWORD type = style & BS_TYPEMASK;
    RECT client{};
    GetClientRect(hwnd, &client);
    if (type == BS_OWNERDRAW)
    {
        PaintOwnerDraw(hwnd, hdc, s);
        return;
    }
    const bool enabled = IsWindowEnabled(hwnd) != FALSE;
    // A check box or radio button with BS_PUSHLIKE takes the push button path for its looks only;
    // its type, and so its click behaviour, stays the same.
    const bool pushLike = IsPush(type) || ((style & BS_PUSHLIKE) && (IsCheck(type) || IsRadio(type)));
    const HBRUSH brush =
        detail::ControlColors(hwnd, hdc, pushLike ? WM_CTLCOLORBTN : WM_CTLCOLORSTATIC);
    const HGDIOBJ oldFont = SelectObject(hdc, detail::ControlFontOr(s->font));
    const COLORREF textColor = GetTextColor(hdc);

    if (pushLike)
    {
        // A push-like check or radio button stays down while it is checked, even when nobody holds
        // it.
        const bool pressed = s->pushed || ((IsCheck(type) || IsRadio(type)) && s->check == BST_CHECKED);
        const bool isDefault = type == BS_DEFPUSHBUTTON;
        detail::FillSolid(hdc, client, GetSysColor(COLOR_BTNFACE));
        RECT edge = client;
        if (isDefault)
        {
            FrameRect(hdc, &edge, GetSysColorBrush(COLOR_WINDOWFRAME));
            // The default frame takes one pixel on each side, and everything inside moves with it:
            // a client of 75 by 23 leaves the edge 1,1,74,22 and the label 4,4,71,19.
            edge = RECT{edge.left + 1, edge.top + 1, edge.right - 1, edge.bottom - 1};
        }
        if (style & BS_FLAT)
            FrameRect(hdc, &edge, GetSysColorBrush(pressed ? COLOR_BTNSHADOW : COLOR_WINDOWFRAME));
        else if (pressed)
            FrameRect(hdc, &edge, GetSysColorBrush(COLOR_BTNSHADOW));
        else
            detail::DrawEdge3D(hdc, edge, true);
        RECT label{edge.left + 3, edge.top + 3, edge.right - 3, edge.bottom - 3};
        // All four sides move together, so the label shifts by a pixel without changing size.
        if (pressed)
        {
            ++label.left;
            ++label.top;
            ++label.right;
            ++label.bottom;
        }
        SetTextColor(hdc, GetSysColor(COLOR_BTNTEXT));
        DrawLabel(hdc, hwnd, s, label, TextFormat(style, false) | DT_CENTER, enabled);
        if (s->focused)
        {
            // Taken from the edge, not from the shifted label, so the dots stay still while the
            // button goes down.
            const RECT dots{edge.left + 3, edge.top + 3, edge.right - 3, edge.bottom - 3};
            detail::DrawFocusDots(hdc, dots);
        }
    }
    else if (type == BS_GROUPBOX)
    {
        FillRect(hdc, &client, brush);
        const int length = GetWindowTextLength(hwnd);
        std::string text(static_cast<size_t>(length) + 1, '\0');
        GetWindowText(hwnd, text.data(), length + 1);
        text.resize(static_cast<size_t>(length));
        RECT measure{0, 0, 0, 0};
        DrawTextA(hdc, text.c_str(), -1, &measure, DT_SINGLELINE | DT_CALCRECT);
        const int th = measure.bottom - measure.top;
        // The top line runs through the middle of the caption: a text 13 high puts it 6 pixels
        // below the client's top.
        const int lineY = client.top + th / 2;
        const RECT frame{client.left, lineY, client.right, client.bottom};
        // An etched frame: a shadow line with a light one beside it.
        const COLORREF dark = GetSysColor(COLOR_BTNSHADOW);
        const COLORREF light = GetSysColor(COLOR_BTNHIGHLIGHT);
        // The dark rectangle ends two pixels short of the right and bottom, leaving room for the
        // light one, shifted by one. In a frame 100 wide the dark verticals lie at x 0 and 98, the
        // light ones at 1 and 99.
        Line(hdc, frame.left, frame.top, frame.right - 2, frame.top, dark);
        Line(hdc, frame.left, frame.top, frame.left, frame.bottom - 2, dark);
        Line(hdc, frame.left, frame.bottom - 2, frame.right - 2, frame.bottom - 2, dark);
        Line(hdc, frame.right - 2, frame.top, frame.right - 2, frame.bottom - 2, dark);
        Line(hdc, frame.left + 1, frame.top + 1, frame.right - 3, frame.top + 1, light);
        Line(hdc, frame.left + 1, frame.top + 1, frame.left + 1, frame.bottom - 3, light);
        Line(hdc, frame.left, frame.bottom - 1, frame.right - 1, frame.bottom - 1, light);
        Line(hdc, frame.right - 1, frame.top, frame.right - 1, frame.bottom - 1, light);
        if (!text.empty())
        {
            const int tw = measure.right - measure.left;
            int x = client.left + 8;
            // The centre test comes first and compares both bits, since BS_CENTER contains the
            // BS_RIGHT bit.
            if ((style & BS_CENTER) == BS_CENTER)
                x = client.left + (client.right - client.left - tw) / 2;
            else if ((style & BS_CENTER) == BS_RIGHT)
                x = client.right - 8 - tw;
            // Must follow the frame lines: it wipes the part behind the caption, with two pixels
            // to spare on either side.
            RECT under{x - 2, client.top, x + tw + 2, client.top + th};
            FillRect(hdc, &under, brush);
            RECT place{x, client.top, x + tw, client.top + th};
            SetBkMode(hdc, TRANSPARENT);
            if (!enabled)
                SetTextColor(hdc, GetSysColor(COLOR_GRAYTEXT));
            DrawTextA(hdc, text.c_str(), -1, &place, DT_SINGLELINE | DT_NOCLIP);
        }
    }
    else
    {
        // Check boxes and radio buttons: the box, then the text beside it.
        FillRect(hdc, &client, brush);
        const bool boxRight = (style & BS_LEFTTEXT) != 0;
        // Centres the box vertically; in a client 20 high it starts at (20 - 13) / 2 = 3.
        const int boxTop = client.top + (client.bottom - client.top - kBoxSize) / 2;
        const int boxLeft = boxRight ? client.right - kBoxSize : client.left;
        const RECT box{boxLeft, boxTop, boxLeft + kBoxSize, boxTop + kBoxSize};
        if (IsRadio(type))
            DrawRadio(hdc, box, s->check == BST_CHECKED, s->pushed, enabled);
        else
            DrawBox(hdc, box, s->check, s->pushed, enabled, (style & BS_FLAT) != 0);
        RECT label = client;
        if (boxRight)
            label.right = box.left - 4;
        else
            label.left = box.right + 4;
        SetTextColor(hdc, textColor);
        const RECT took = DrawLabel(hdc, hwnd, s, label, TextFormat(style, false), enabled);
        // The dots surround the text actually drawn, not the whole label area, and an empty label
        // gets none. They are inverted pixels, so they depend on the background fill above having
        // removed the previous ones.
        if (s->focused && took.right > took.left)
        {
            const RECT dots{took.left - 1, took.top, took.right + 1, took.bottom + 1};
            detail::DrawFocusDots(hdc, dots);
        }
    }
    SelectObject(hdc, oldFont);
}

// Tells the dialog code what kind of control this is. The default and non-default answers let it
// move the default button around, and UncheckGroupSiblings relies on the radio answer.
LRESULT DialogCode(HWND hwnd)
{
    const DWORD type = TypeOf(hwnd);
    if (type == BS_DEFPUSHBUTTON)
        return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
    if (IsPush(type) || type == BS_OWNERDRAW)
        return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
    if (IsRadio(type))
        return DLGC_BUTTON | DLGC_RADIOBUTTON;
    if (type == BS_GROUPBOX)
        return DLGC_STATIC;
    return DLGC_BUTTON;
}

LRESULT ButtonProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    ButtonState* s = StateOf(hwnd);
    switch (msg)
    {
    case WM_NCCREATE:
        // The state pointer read at the top of the procedure is still null for this message, so
        // the cases that use it run only after this one has stored it.
        SetWindowLongPtr(hwnd, 0, reinterpret_cast<LONG_PTR>(new ButtonState));
        // A group box shows the controls inside it: it lies below its siblings.
        if ((static_cast<DWORD>(reinterpret_cast<const CREATESTRUCT*>(lParam)->style) &
             BS_TYPEMASK) == BS_GROUPBOX)
            SetWindowLong(hwnd, GWL_EXSTYLE,
                          GetWindowLong(hwnd, GWL_EXSTYLE) | static_cast<LONG>(WS_EX_TRANSPARENT));
        return DefWindowProc(hwnd, msg, wParam, lParam);
    case WM_NCDESTROY:
        delete s;
        // Clearing the slot makes StateOf return null for whatever message still arrives.
        SetWindowLongPtr(hwnd, 0, 0);
        return DefWindowProc(hwnd, msg, wParam, lParam);
    case WM_NCHITTEST:
        // Lets the mouse reach whatever lies beneath the group box.
        if (TypeOf(hwnd) == BS_GROUPBOX)
            return HTTRANSPARENT;
        return DefWindowProc(hwnd, msg, wParam, lParam);
    case WM_GETDLGCODE:
        return DialogCode(hwnd);
    case WM_ERASEBKGND:
        // Reports the background as done, because painting fills the client area itself and a
        // separate erase would only flicker.
        return TRUE;
    case WM_PAINT:
    {
        PAINTSTRUCT ps;
        HDC hdc = BeginPaint(hwnd, &ps);
        Paint(hwnd, hdc);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_SETFONT:
        if (s != nullptr)
            s->font = reinterpret_cast<HFONT>(wParam);
        if (LOWORD(lParam))
            InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_GETFONT:
        return s != nullptr ? reinterpret_cast<LRESULT>(s->font) : 0;
    case WM_SETTEXT:
    {
        // The default handler stores the new text first; the repaint then reads it back from the
        // window.
        const LRESULT r = DefWindowProc(hwnd, msg, wParam, lParam);
        InvalidateRect(hwnd, nullptr, TRUE);
        return r;
    }
    case WM_ENABLE:
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_SETFOCUS:
        if (s != nullptr)
            s->focused = true;
        InvalidateRect(hwnd, nullptr, FALSE);
        if (GetWindowLong(hwnd, GWL_STYLE) & BS_NOTIFY)
            Notify(hwnd, BN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        if (s != nullptr)
        {
            s->focused = false;
            s->spaceDown = false;
            // Losing the focus cancels a press without a click. If releasing the capture brings in
            // WM_CAPTURECHANGED, that case already clears tracking and the pressed look, and the
            // lines below then change nothing.
            if (s->tracking && GetCapture() == hwnd)
                ReleaseCapture();
            s->tracking = false;
            SetPushed(hwnd, s, false);
        }
        InvalidateRect(hwnd, nullptr, FALSE);
        if (GetWindowLong(hwnd, GWL_STYLE) & BS_NOTIFY)
            Notify(hwnd, BN_KILLFOCUS);
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        if (s == nullptr)
            return 0;
        // With BS_NOTIFY a double click is reported and starts no press. Without it the second
        // press is handled like the first, so fast clicking loses no clicks.
        if (msg == WM_LBUTTONDBLCLK && (GetWindowLong(hwnd, GWL_STYLE) & BS_NOTIFY))
        {
            Notify(hwnd, BN_DOUBLECLICKED);
            return 0;
        }
        SetFocus(hwnd);
        // With the capture, moves and the release still arrive here when the pointer has left the
        // button.
        SetCapture(hwnd);
        s->tracking = true;
        SetPushed(hwnd, s, true);
        return 0;
    case WM_MOUSEMOVE:
        if (s != nullptr && s->tracking)
        {
            RECT r{};
            GetClientRect(hwnd, &r);
            // The coordinates are signed: dragging off to the left or above gives negative values,
            // which the range test below treats as outside.
            const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            SetPushed(hwnd, s, p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom);
        }
        return 0;
    case WM_LBUTTONUP:
        if (s != nullptr && s->tracking)
        {
            // Tracking ends before the capture is released, so WM_CAPTURECHANGED does not take
            // this for a lost press. The pressed flag is saved before SetPushed clears it, and
            // Click runs last, when the parent's handler can take the capture itself.
            s->tracking = false;
            const bool inside = s->pushed;
            SetPushed(hwnd, s, false);
            if (GetCapture() == hwnd)
                ReleaseCapture();
            if (inside)
                Click(hwnd);
        }
        return 0;
    case WM_CAPTURECHANGED:
        // Another window took the capture, so the press is dropped without a click.
        if (s != nullptr && s->tracking && reinterpret_cast<HWND>(lParam) != hwnd)
        {
            s->tracking = false;
            SetPushed(hwnd, s, false);
        }
        return 0;
    case WM_KEYDOWN:
        // Bit 30 says the key was already down, so auto-repeat does not begin a new press.
        if (s != nullptr && wParam == static_cast<WPARAM>(VK_SPACE) && !(lParam & (LPARAM{1} << 30)))
        {
            s->spaceDown = true;
            SetPushed(hwnd, s, true);
            return 0;
        }
        return DefWindowProc(hwnd, msg, wParam, lParam);
    case WM_KEYUP:
        if (s != nullptr && wParam == static_cast<WPARAM>(VK_SPACE) && s->spaceDown)
        {
            s->spaceDown = false;
            SetPushed(hwnd, s, false);
            Click(hwnd);
            return 0;
        }
        return DefWindowProc(hwnd, msg, wParam, lParam);
    case WM_CHAR:
        return 0;
    case BM_CLICK:
        // Goes straight to the click, with no pressed look and no change of focus.
        if (IsWindowEnabled(hwnd))
            Click(hwnd);
        return 0;
    case BM_GETCHECK:
        return s != nullptr && (IsCheck(TypeOf(hwnd)) || IsRadio(TypeOf(hwnd)))
                   ? static_cast<LRESULT>(s->check)
                   : 0;
    case BM_SETCHECK:
    {
        const DWORD type = TypeOf(hwnd);
        if (s == nullptr || !(IsCheck(type) || IsRadio(type)))
            return 0;
        WPARAM check = wParam;
        // A two-state button turns indeterminate into checked, and a value above 2 becomes
        // unchecked: a plain check box stores 1 for 2, and 0 for 7.
        if (check == BST_INDETERMINATE && type != BS_3STATE && type != BS_AUTO3STATE)
            check = BST_CHECKED;
        if (check > BST_INDETERMINATE)
            check = BST_UNCHECKED;
        if (s->check != check)
        {
            s->check = check;
            InvalidateRect(hwnd, nullptr, FALSE);
        }
        return 0;
    }
    case BM_GETSTATE:
        if (s == nullptr)
            return 0;
        // The parts use separate bits, so checked, pressed and focused together give 1 + 4 + 8 =
        // 13.
        return static_cast<LRESULT>(s->check) | (s->pushed ? BST_PUSHED : 0) |
               (s->focused ? BST_FOCUS : 0);
    case BM_SETSTATE:
        // Changes the look only; it neither starts tracking nor clicks.
        if (s != nullptr)
            SetPushed(hwnd, s, wParam != 0);
        return 0;
    case BM_SETSTYLE:
    {
        const LONG style = GetWindowLong(hwnd, GWL_STYLE);
        // Only the type bits are replaced; the window styles and the other button flags survive.
        SetWindowLong(hwnd, GWL_STYLE,
                      (style & ~static_cast<LONG>(BS_TYPEMASK)) |
                          static_cast<LONG>(wParam & BS_TYPEMASK));
        if (LOWORD(lParam))
            InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    }
    case BM_SETIMAGE:
    {
        if (s == nullptr || (wParam != IMAGE_BITMAP && wParam != IMAGE_ICON))
            return 0;
        // The previous handle goes back to the caller, who still has to free it; nothing is
        // deleted here.
        void* const old = s->image;
        s->image = reinterpret_cast<void*>(lParam);
        s->imageType = wParam;
        InvalidateRect(hwnd, nullptr, TRUE);
        return reinterpret_cast<LRESULT>(old);
    }
    case BM_GETIMAGE:
        return s != nullptr && s->imageType == wParam ? reinterpret_cast<LRESULT>(s->image) : 0;
    default:
        return DefWindowProc(hwnd, msg, wParam, lParam);
    }
}

} // namespace

namespace detail
{

void RegisterButtonClass()
{
    WNDCLASSEX existing;
    // A second registration under the same name is skipped, so this can be called repeatedly.
    if (GetClassInfoEx(nullptr, kButtonClass, &existing))
        return;
    WNDCLASSEX wc;
    wc.style = CS_GLOBALCLASS | CS_DBLCLKS;
    wc.lpfnWndProc = ButtonProc;
    // Room for the one pointer that StateOf reads at offset 0.
    wc.cbWndExtra = sizeof(void*);
    wc.lpszClassName = kButtonClass;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    RegisterClassEx(&wc);
}

void DrawFocusDots(HDC hdc, const RECT& r)
{
    // Every other pixel, inverted, so drawing it twice takes it off.
    for (int x = r.left; x < r.right; x += 2)
    {
        RECT a{x, r.top, x + 1, r.top + 1};
        RECT b{x, r.bottom - 1, x + 1, r.bottom};
        InvertRect(hdc, &a);
        // In a rectangle one pixel high the top and bottom rows are the same, and a second
        // inversion would undo the first. The columns below have the same guard for a width of
        // one.
        if (r.bottom - 1 > r.top)
            InvertRect(hdc, &b);
    }
    // Skips the corner rows, which the loop above has already handled: for 0,0,10,6 it inverts
    // rows 2 and 4 only.
    for (int y = r.top + 2; y < r.bottom - 1; y += 2)
    {
        RECT a{r.left, y, r.left + 1, y + 1};
        RECT b{r.right - 1, y, r.right, y + 1};
        InvertRect(hdc, &a);
        if (r.right - 1 > r.left)
            InvertRect(hdc, &b);
    }
}

} // namespace detail

} // namespace win
