// The tool bar ("ToolbarWindow32"): a row of image buttons with optional
// texts, check buttons and check groups, tool tips asked of the parent, and
// buttons a user may drag off or along the bar when it is adjustable.
#include "control_bars.h"

#include "win/resource.h"

#include <algorithm>
#include <cstring>

namespace win
{
namespace
{

// Used when a separator gives no positive width of its own in iBitmap.
constexpr int kSeparatorWidth = 8;
constexpr DWORD kAdjustable = CCS_ADJUSTABLE;

// A button as the caller described it, with what the bar adds. The rectangle is in client
// coordinates and is filled by ToolBarLayout, so it is out of date between a change to the buttons
// and the next layout.
struct Button
{
    TBBUTTON b;
    RECT rc{};
    bool ownText = false; // a text given by TB_SETBUTTONINFO, in place of the string list's
    std::string text;
};

// The state kept per window. `pressed`, `hot` and `dragFrom` are positions in `buttons`, with -1
// for none, so code that adds or removes buttons has to consider that they may point at a
// different button afterwards.
struct Toolbar
{
    std::vector<Button> buttons;
    // Image numbers run on from one strip to the next in the order they were added; ImagePixels
    // finds the strip for a number.
    std::vector<detail::bars::ImageStrip> strips;
    // A button's iString is a position in this list.
    std::vector<std::string> strings;
    int bitmapW = 16, bitmapH = 15;
    // These act as minimums: ButtonSize still grows a button when its image needs more.
    int buttonW = 0, buttonH = 0; // 0: from the images and texts
    HWND tips = nullptr;
    HFONT font = nullptr;
    int pressed = -1;   // the button held down by the mouse or the keyboard
    // Tells whether the pointer is over the pressed button at the moment; it means something just
    // while `pressed` is not -1.
    bool pressedIn = false;
    int hot = -1;       // the button under the mouse or the keyboard focus
    int dragFrom = -1;  // a button being moved by the user
    // Set when the bar created the tool tip itself. A window given by TB_SETTOOLTIPS belongs to
    // the caller and is not destroyed with the bar.
    bool ownsTips = false;
    // Remembered because a button may have been removed or given another id by the time its old
    // tool must be deleted.
    std::vector<UINT_PTR> toolIds; // tools given to the tool tip
};

DWORD ToolBarStyle(HWND hwnd)
{
    return static_cast<DWORD>(GetWindowLongPtr(hwnd, GWL_STYLE));
}

bool IsSeparator(const TBBUTTON& b)
{
    return (b.fsStyle & TBSTYLE_SEP) != 0;
}

// Declared ahead because the overload for Button, which comes first, calls it.
std::string ToolBarTextOf(const Toolbar& t, const TBBUTTON& b);

std::string ToolBarTextOf(const Toolbar& t, const Button& b)
{
    return b.ownText ? b.text : ToolBarTextOf(t, b.b);
}

std::string ToolBarTextOf(const Toolbar& t, const TBBUTTON& b)
{
    // A negative or too large index is no error; it means the button has no text.
    if (b.iString >= 0 && b.iString < static_cast<INT_PTR>(t.strings.size()))
        return t.strings[static_cast<size_t>(b.iString)];
    return {};
}

bool HasTexts(const Toolbar& t)
{
    return std::any_of(t.buttons.begin(), t.buttons.end(),
                       [&](const Button& b) { return !ToolBarTextOf(t, b).empty(); });
}

// Works out the single size shared by the buttons that are not separators. It is computed anew on
// each call, so no cached size has to be refreshed when images, texts or font change.
SIZE ButtonSize(HWND hwnd, const Toolbar& t)
{
    // Room for the image, its edges and the one-pixel shift of a pressed button. The default 16 by
    // 15 image gives 23 by 22.
    int w = t.bitmapW + 7, h = t.bitmapH + 7;
    if (HasTexts(t))
    {
        HDC hdc = GetDC(hwnd);
        if (hdc != nullptr)
        {
            SelectObject(hdc, detail::bars::Font(t.font));
            for (const Button& b : t.buttons)
                w = std::max(w, detail::bars::TextWidth(hdc, ToolBarTextOf(t, b.b)) + 8);
            // One text line under the image, for the whole row as soon as one button has a text.
            // With text 13 high, 22 becomes 37.
            h += detail::UiTextHeight(hdc) + 2;
            ReleaseDC(hwnd, hdc);
        }
    }
    // A size set by the caller can enlarge the buttons but not shrink them: 24 by 20 over a
    // computed 23 by 22 gives 24 by 22.
    if (t.buttonW > 0)
        w = std::max(w, t.buttonW);
    if (t.buttonH > 0)
        h = std::max(h, t.buttonH);
    return SIZE{w, h};
}

// The first y below the divider, whose two lines ToolBarPaint draws at 0 and 1.
int Top(HWND hwnd)
{
    return (ToolBarStyle(hwnd) & CCS_NODIVIDER) ? 0 : 2;
}

// The tool tip has a tool per visible button, asking for its text.
void UpdateTools(HWND hwnd, Toolbar& t)
{
    // The tool tip may have been destroyed by someone else in the meantime, so the handle is
    // checked before use.
    if (t.tips == nullptr || !IsWindow(t.tips))
        return;
    // Tools are removed and added again as a whole, since rectangles, ids and visibility can all
    // have changed since the last layout.
    for (UINT_PTR id : t.toolIds)
    {
        TOOLINFOA info;
        info.hwnd = hwnd;
        info.uId = id;
        SendMessage(t.tips, TTM_DELTOOLA, 0, reinterpret_cast<LPARAM>(&info));
    }
    t.toolIds.clear();
    for (const Button& b : t.buttons)
    {
        if (IsSeparator(b.b) || (b.b.fsState & TBSTATE_HIDDEN))
            continue;
        TOOLINFOA info;
        info.hwnd = hwnd;
        // Going through UINT keeps a negative id from being sign-extended to 64 bits: -1 becomes
        // 0xFFFFFFFF, the same form that IndexOfCommand compares.
        info.uId = static_cast<UINT_PTR>(static_cast<UINT>(b.b.idCommand));
        info.rect = b.rc;
        // The tool tip asks for the text by WM_NOTIFY when it needs it; the bar passes that
        // question on to its parent.
        info.lpszText = LPSTR_TEXTCALLBACKA;
        SendMessage(t.tips, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&info));
        t.toolIds.push_back(info.uId);
    }
}

// Places the buttons in one row from left to right, then refreshes the tool tip's tools and
// repaints. Call it after a change to the buttons, their sizes, texts or font, because painting,
// hit testing and the tools all read the stored rectangles.
void ToolBarLayout(HWND hwnd, Toolbar& t)
{
    const SIZE size = ButtonSize(hwnd, t);
    int x = (ToolBarStyle(hwnd) & TBSTYLE_FLAT) ? 0 : 2;
    const int y = Top(hwnd);
    for (Button& b : t.buttons)
    {
        if (b.b.fsState & TBSTATE_HIDDEN)
        {
            // A hidden button gets an empty rectangle and x does not advance, so the next one
            // closes the gap.
            b.rc = RECT{x, y, x, y};
            continue;
        }
        // For a separator iBitmap is a width, not an image number. On a flat bar with buttons 23
        // wide, a button, a default separator and a button take 0 to 23, 23 to 31 and 31 to 54.
        const int w = IsSeparator(b.b) ? (b.b.iBitmap > 0 ? b.b.iBitmap : kSeparatorWidth)
                                       : size.cx;
        b.rc = RECT{x, y, x + w, y + size.cy};
        x += w;
    }
    UpdateTools(hwnd, t);
    InvalidateRect(hwnd, nullptr, TRUE);
}

// Fits the bar to the parent's width and to its own button height. ToolBarLayout does not call
// this, so after buttons or images change the window keeps its height until TB_AUTOSIZE is sent.
void AutoSize(HWND hwnd, Toolbar& t)
{
    const DWORD style = ToolBarStyle(hwnd);
    const HWND parent = GetParent(hwnd);
    if ((style & CCS_NORESIZE) || parent == nullptr)
        return;
    RECT pc{};
    GetClientRect(parent, &pc);
    const SIZE size = ButtonSize(hwnd, t);
    // With the default images, no texts and a divider this is 22 + 2 + 2 = 26.
    const int h = size.cy + Top(hwnd) + 2;
    // CCS_BOTTOM is made of more than one bit and shares one with CCS_TOP, hence the comparison
    // with the whole mask. Without it a top bar would pass as a bottom one.
    const int y = (style & CCS_BOTTOM) == CCS_BOTTOM ? pc.bottom - h : 0;
    // With CCS_NOPARENTALIGN the position is kept by SWP_NOMOVE, but the width still follows the
    // parent.
    SetWindowPos(hwnd, nullptr, 0, (style & CCS_NOPARENTALIGN) ? 0 : y, pc.right - pc.left, h,
                 SWP_NOZORDER | SWP_NOACTIVATE | ((style & CCS_NOPARENTALIGN) ? SWP_NOMOVE : 0));
}

// Finds the position of the first button with this command id, or -1; with duplicate ids the later
// buttons are not reached. Both sides are cut to 32 bits, so a negative id matches whether or not
// the caller sign-extended it.
int IndexOfCommand(const Toolbar& t, WPARAM command)
{
    for (size_t i = 0; i < t.buttons.size(); ++i)
        if (static_cast<WPARAM>(static_cast<UINT>(t.buttons[i].b.idCommand)) ==
            static_cast<WPARAM>(static_cast<UINT>(command)))
            return static_cast<int>(i);
    return -1;
}

// Separators and disabled buttons are found as well, so a caller that wants to press one must also
// ask Usable.
int ButtonAt(const Toolbar& t, POINT p)
{
    for (size_t i = 0; i < t.buttons.size(); ++i)
        if (!(t.buttons[i].b.fsState & TBSTATE_HIDDEN) && detail::RectContains(t.buttons[i].rc, p))
            return static_cast<int>(i);
    return -1;
}

// Decides whether the user can press a button. Painting uses the same test to choose grey images
// and text, so look and behaviour agree.
bool Usable(const TBBUTTON& b)
{
    return !IsSeparator(b) && (b.fsState & TBSTATE_ENABLED) &&
           !(b.fsState & (TBSTATE_HIDDEN | TBSTATE_INDETERMINATE));
}

// The pixels of image n over the given background, or false when there is none.
bool ImagePixels(const Toolbar& t, int n, bool grey, COLORREF back, std::vector<std::uint32_t>* out,
                 int* w, int* h)
{
    // `n` is counted down strip by strip until it falls inside one. With strips of 15 and 4
    // images, number 17 is image 2 of the second strip, and 19 is in none.
    if (n < 0)
        return false;
    for (const detail::bars::ImageStrip& s : t.strips)
    {
        if (n >= s.count)
        {
            n -= s.count;
            continue;
        }
        *w = s.width;
        *h = s.height;
        out->assign(static_cast<size_t>(s.width) * static_cast<size_t>(s.height), 0);
        // A COLORREF keeps red in its lowest byte, while the pixels here keep blue there, so the
        // channels are put together in the other order.
        const std::uint32_t bg = (GetRValue(back) << 16) | (GetGValue(back) << 8) | GetBValue(back);
        const COLORREF g = GetSysColor(COLOR_BTNSHADOW);
        const std::uint32_t shade = (GetRValue(g) << 16) | (GetGValue(g) << 8) | GetBValue(g);
        for (int y = 0; y < s.height; ++y)
            for (int x = 0; x < s.width; ++x)
            {
                // A strip may claim more images than it has pixels for, as AddBitmap can raise its
                // count. Columns past the stride read as transparent instead of running into the
                // next row.
                const size_t sx = static_cast<size_t>(n * s.width + x);
                std::uint32_t p = sx < static_cast<size_t>(s.stride)
                                      ? s.pixels[static_cast<size_t>(y) * static_cast<size_t>(s.stride) + sx]
                                      : detail::bars::kTransparentKey;
                if (p == detail::bars::kTransparentKey)
                    p = bg;
                else if (grey)
                {
                    // Brightness weighted 3:6:1 for red, green and blue. White gives 255 and fades
                    // into the background; pure red gives 76 and turns into the shadow colour.
                    // Exactly 192 still counts as dark.
                    const std::uint32_t level =
                        (((p >> 16) & 0xFF) * 3 + ((p >> 8) & 0xFF) * 6 + (p & 0xFF)) / 10;
                    p = level > 192 ? bg : shade;
                }
                (*out)[static_cast<size_t>(y) * static_cast<size_t>(s.width) + static_cast<size_t>(x)] = p;
            }
        return true;
    }
    return false;
}

void DrawImage(HDC hdc, const Toolbar& t, int n, bool grey, COLORREF back, int x, int y)
{
    std::vector<std::uint32_t> px;
    int w = 0, h = 0;
    // An image number that no strip holds draws nothing, leaving the button's plain background.
    if (!ImagePixels(t, n, grey, back, &px, &w, &h))
        return;
    BITMAPINFO info{};
    info.bmiHeader.biWidth = w;
    // A negative height makes the bitmap top-down, matching the row order of ImagePixels.
    info.bmiHeader.biHeight = -h;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bmp = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bmp == nullptr || bits == nullptr)
    {
        if (bmp != nullptr)
            DeleteObject(bmp);
        return;
    }
    // Rows of 32-bit pixels need no padding, so the whole image can be copied at once.
    std::memcpy(bits, px.data(), px.size() * sizeof(std::uint32_t));
    HDC mem = CreateCompatibleDC(hdc);
    const HGDIOBJ old = SelectObject(mem, bmp);
    BitBlt(hdc, x, y, w, h, mem, 0, 0, SRCCOPY);
    // The old bitmap goes back first, since a bitmap still selected into a device context cannot
    // be deleted.
    SelectObject(mem, old);
    DeleteDC(mem);
    DeleteObject(bmp);
}

// Draws one button from its stored rectangle: background, edge, image, text and focus mark, in
// that order because each lies on top of the one before.
void PaintButton(HWND hwnd, HDC hdc, const Toolbar& t, int index)
{
    const Button& b = t.buttons[static_cast<size_t>(index)];
    const RECT& r = b.rc;
    if (IsSeparator(b.b))
    {
        // An etched line of two pixels in the middle: for a separator from 23 to 31, mid is 27,
        // with the dark column at 26 and the light one at 27.
        const int mid = (r.left + r.right) / 2;
        detail::FillSolid(hdc, RECT{mid - 1, r.top + 2, mid, r.bottom - 2}, GetSysColor(COLOR_BTNSHADOW));
        detail::FillSolid(hdc, RECT{mid, r.top + 2, mid + 1, r.bottom - 2}, GetSysColor(COLOR_BTNHIGHLIGHT));
        return;
    }
    const bool flat = (ToolBarStyle(hwnd) & TBSTYLE_FLAT) != 0;
    // Three things make a button look down: being checked, the program's pressed state, or a mouse
    // press with the pointer still over it.
    const bool down = (b.b.fsState & (TBSTATE_PRESSED | TBSTATE_CHECKED)) ||
                      (index == t.pressed && t.pressedIn);
    const bool usable = Usable(b.b);
    COLORREF back = GetSysColor(COLOR_BTNFACE);
    // A checked button gets a face halfway to white, so 192 becomes 223. While the mouse holds it
    // down it shows the normal face, which gives the press a visible effect.
    if ((b.b.fsState & TBSTATE_CHECKED) && !(index == t.pressed && t.pressedIn))
        back = RGB((GetRValue(back) + 255) / 2, (GetGValue(back) + 255) / 2, (GetBValue(back) + 255) / 2);
    detail::FillSolid(hdc, r, back);
    if (down)
        detail::DrawEdge3D(hdc, r, false);
    else if (!flat || (index == t.hot && usable))
        detail::DrawEdge3D(hdc, r, true);
    // Image and text move together by one pixel when the button is down.
    const int shift = down ? 1 : 0;
    const int x = r.left + (r.right - r.left - t.bitmapW) / 2 + shift;
    DrawImage(hdc, t, b.b.iBitmap, !usable, back, x, r.top + 3 + shift);
    const std::string text = ToolBarTextOf(t, b);
    if (!text.empty())
    {
        SelectObject(hdc, detail::bars::Font(t.font));
        SetBkMode(hdc, TRANSPARENT);
        SetTextColor(hdc, GetSysColor(usable ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
        const int tw = detail::bars::TextWidth(hdc, text);
        TextOutA(hdc, r.left + (r.right - r.left - tw) / 2 + shift, r.top + 4 + t.bitmapH + shift,
                 text.data(), static_cast<int>(text.size()));
    }
    // The hot button doubles as the keyboard position, but the mark appears just while the bar has
    // the focus.
    if (index == t.hot && GetFocus() == hwnd)
        detail::bars::FocusRect(hdc, RECT{r.left + 2, r.top + 2, r.right - 2, r.bottom - 2});
}

void ToolBarPaint(HWND hwnd, Toolbar& t)
{
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(hwnd, &ps);
    if (hdc == nullptr)
        return;
    RECT client{};
    GetClientRect(hwnd, &client);
    // WM_ERASEBKGND erases nothing, so the whole client area is filled here before the buttons.
    detail::FillSolid(hdc, client, GetSysColor(COLOR_BTNFACE));
    if (!(ToolBarStyle(hwnd) & CCS_NODIVIDER))
    {
        detail::FillSolid(hdc, RECT{client.left, 0, client.right, 1}, GetSysColor(COLOR_BTNSHADOW));
        detail::FillSolid(hdc, RECT{client.left, 1, client.right, 2}, GetSysColor(COLOR_BTNHIGHLIGHT));
    }
    for (size_t i = 0; i < t.buttons.size(); ++i)
        if (!(t.buttons[i].b.fsState & TBSTATE_HIDDEN))
            PaintButton(hwnd, hdc, t, static_cast<int>(i));
    EndPaint(hwnd, &ps);
}

// Invalidates one button. Positions outside the list are ignored, so callers may pass -1 for no
// button without a check.
void ToolBarRedraw(HWND hwnd, const Toolbar& t, int index)
{
    if (index >= 0 && index < static_cast<int>(t.buttons.size()))
        InvalidateRect(hwnd, &t.buttons[static_cast<size_t>(index)].rc, FALSE);
}

// A click on a usable button: check buttons toggle, a check group keeps one
// checked, and the parent hears the command.
void Click(HWND hwnd, Toolbar& t, int index)
{
    Button& b = t.buttons[static_cast<size_t>(index)];
    const int command = b.b.idCommand;
    // TBSTYLE_CHECKGROUP combines the check and group bits, so the whole mask is compared; a plain
    // check button has just one of them.
    if ((b.b.fsStyle & TBSTYLE_CHECKGROUP) == TBSTYLE_CHECKGROUP)
    {
        // The group: neighbouring check-group buttons, up to a separator or another style.
        size_t first = static_cast<size_t>(index), last = static_cast<size_t>(index);
        auto inGroup = [&](size_t i)
        { return (t.buttons[i].b.fsStyle & TBSTYLE_CHECKGROUP) == TBSTYLE_CHECKGROUP; };
        // Widens the range from the clicked button to both sides. For separator, group, group,
        // group, plain with the middle group button clicked, the range is positions 1 to 3.
        while (first > 0 && inGroup(first - 1))
            --first;
        while (last + 1 < t.buttons.size() && inGroup(last + 1))
            ++last;
        for (size_t i = first; i <= last; ++i)
            if (t.buttons[i].b.fsState & TBSTATE_CHECKED)
            {
                t.buttons[i].b.fsState = static_cast<BYTE>(t.buttons[i].b.fsState & ~TBSTATE_CHECKED);
                ToolBarRedraw(hwnd, t, static_cast<int>(i));
            }
        // The loop has also cleared the clicked button, so it is set last. A click on the button
        // already checked therefore leaves it checked, and one of the group stays down.
        b.b.fsState |= TBSTATE_CHECKED;
    }
    else if (b.b.fsStyle & TBSTYLE_CHECK)
        b.b.fsState ^= TBSTATE_CHECKED;
    ToolBarRedraw(hwnd, t, index);
    // This comes last on purpose: the parent's handler may change the buttons or destroy the bar,
    // so `t` and `b` must not be used after the call.
    if (const HWND target = detail::bars::NotifyTarget(hwnd))
        SendMessage(target, WM_COMMAND, MAKELONG(static_cast<WORD>(command), BN_CLICKED),
                    reinterpret_cast<LPARAM>(hwnd));
}

// Puts a question about one button to the parent and returns its answer. EndDrag takes zero as a
// refusal.
LRESULT AskParent(HWND hwnd, UINT code, int index, const TBBUTTON* button)
{
    NMTOOLBARA nm;
    nm.iItem = index;
    if (button != nullptr)
        nm.tbButton = *button;
    return detail::bars::SendNotify(hwnd, &nm.hdr, code);
}

// The end of a user's drag of button `from` on an adjustable bar.
void EndDrag(HWND hwnd, Toolbar& t, int from, POINT p)
{
    RECT client{};
    GetClientRect(hwnd, &client);
    // A copy, so the description sent to the parent does not depend on the vector that is edited
    // below.
    const TBBUTTON moved = t.buttons[static_cast<size_t>(from)].b;
    if (!detail::RectContains(client, p))
    {
        // A drop outside the bar removes the button, provided the parent agrees.
        if (!AskParent(hwnd, TBN_QUERYDELETE, from, &moved))
            return;
        t.buttons.erase(t.buttons.begin() + from);
    }
    else
    {
        // Dropping on a button means in front of it; dropping on free space means at the end.
        int to = ButtonAt(t, p);
        if (to < 0)
            to = static_cast<int>(t.buttons.size());
        if (to == from || !AskParent(hwnd, TBN_QUERYINSERT, to, &moved))
            return;
        // The whole Button is copied, not just its TBBUTTON, so a text set by TB_SETBUTTONINFOA
        // moves along with it.
        const Button whole = t.buttons[static_cast<size_t>(from)];
        t.buttons.erase(t.buttons.begin() + from);
        // Removing the button shifts the later ones down by one. Moving position 1 in front of
        // position 3 therefore inserts at 2, once the old place is gone.
        if (to > from)
            --to;
        t.buttons.insert(t.buttons.begin() + to, whole);
    }
    // The layout runs before the notice, so a parent that asks for rectangles while handling it
    // gets the new ones.
    ToolBarLayout(hwnd, t);
    NMHDR hdr;
    detail::bars::SendNotify(hwnd, &hdr, TBN_TOOLBARCHANGE);
}

// Shows the tool tip the bar's mouse messages, packed as a MSG, so that it can tell which tool the
// pointer is over.
void Relay(const Toolbar& t, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (t.tips == nullptr || !IsWindow(t.tips))
        return;
    MSG m{};
    m.hwnd = hwnd;
    m.message = msg;
    m.wParam = wParam;
    m.lParam = lParam;
    SendMessage(t.tips, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&m));
}

BOOL AddButtons(HWND hwnd, Toolbar& t, size_t at, WPARAM count, const TBBUTTON* buttons)
{
    if (buttons == nullptr)
        return FALSE;
    // A position past the end appends instead of failing.
    at = std::min(at, t.buttons.size());
    for (WPARAM i = 0; i < count; ++i)
    {
        Button added;
        added.b = buttons[i];
        // Adding `i` keeps the caller's order. The new rectangles stay empty until the layout
        // below, which runs once for the whole batch.
        t.buttons.insert(t.buttons.begin() + static_cast<long>(at + i), added);
    }
    ToolBarLayout(hwnd, t);
    return TRUE;
}

// Adds a strip of images and returns the number of its first image, or -1 on failure. Callers add
// that number to their own image positions when they use more than one strip.
LRESULT AddBitmap(HWND hwnd, Toolbar& t, WPARAM count, const TBADDBITMAP* add)
{
    if (add == nullptr)
        return -1;
    // Counted before the new strip joins: with one strip of 15 images the new ones start at 15.
    int first = 0;
    for (const detail::bars::ImageStrip& s : t.strips)
        first += s.count;
    detail::bars::ImageStrip strip;
    if (add->hInst == HINST_COMMCTRL)
    {
        // Standard images bring their own size, which replaces the bar's current image size and so
        // affects the button size too.
        strip = detail::bars::StandardImages(add->nID == IDB_STD_LARGE_COLOR);
        t.bitmapW = strip.width;
        t.bitmapH = strip.height;
    }
    else
    {
        // Without a module, nID is itself a bitmap handle; otherwise it is a resource id to load.
        HBITMAP bmp = add->hInst == nullptr
                          ? reinterpret_cast<HBITMAP>(add->nID)
                          : LoadBitmap(add->hInst, MAKEINTRESOURCEA(add->nID));
        const bool ok = detail::bars::StripFromBitmap(bmp, t.bitmapW, t.bitmapH, static_cast<int>(count), &strip);
        // Just the bitmap loaded here is deleted. A handle passed in by the caller stays the
        // caller's.
        if (add->hInst != nullptr && bmp != nullptr)
            DeleteObject(bmp);
        if (!ok)
            return -1;
    }
    // The count is raised to what the caller claimed, so the numbers of later strips begin where
    // the caller expects. Images without pixels come out as background in ImagePixels.
    strip.count = std::max<int>(strip.count, static_cast<int>(count));
    t.strips.push_back(std::move(strip));
    ToolBarLayout(hwnd, t);
    return first;
}

// Appends strings from a resource or from memory and returns the position of the first one, or -1
// when there is no source to read.
LRESULT AddStrings(HWND hwnd, Toolbar& t, WPARAM module, LPARAM lParam)
{
    const LRESULT first = static_cast<LRESULT>(t.strings.size());
    if (module != 0)
    {
        char buffer[1024] = {};
        const int n = LoadString(reinterpret_cast<HINSTANCE>(module), static_cast<UINT>(lParam), buffer,
                                 static_cast<int>(sizeof buffer));
        if (n <= 0)
            return -1;
        // A loaded list separates its words with its first character.
        const char sep = buffer[0];
        std::string word;
        // Starts after the separator itself, and a word is stored when its closing separator is
        // reached. "/New/Open/" gives "New" and "Open".
        for (int i = 1; i < n; ++i)
        {
            if (buffer[i] == sep)
            {
                t.strings.push_back(word);
                word.clear();
            }
            else
                word.push_back(buffer[i]);
        }
    }
    else
    {
        const char* p = reinterpret_cast<const char*>(lParam);
        if (p == nullptr)
            return -1;
        // The list in memory is a run of zero-terminated strings closed by an empty one, as in
        // "New\0Open\0\0". A missing final zero would let the loop read on past the list.
        while (*p != '\0')
        {
            t.strings.emplace_back(p);
            p += std::strlen(p) + 1;
        }
    }
    ToolBarLayout(hwnd, t);
    return first;
}

// The result points into the button vector, so it holds just until buttons are added or removed.
// Null means no button has this command.
BYTE* ToolBarStateOf(Toolbar& t, WPARAM command)
{
    const int i = IndexOfCommand(t, command);
    return i < 0 ? nullptr : &t.buttons[static_cast<size_t>(i)].b.fsState;
}

// Sets or clears one state bit for the TB_ENABLEBUTTON family of messages. The result tells
// whether the command exists, not whether the bit changed.
LRESULT SetStateBit(HWND hwnd, Toolbar& t, WPARAM command, BYTE bit, bool on)
{
    BYTE* state = ToolBarStateOf(t, command);
    if (state == nullptr)
        return FALSE;
    const BYTE before = *state;
    *state = static_cast<BYTE>(on ? (*state | bit) : (*state & ~bit));
    // Hiding or showing shifts the buttons behind it and needs a new layout; the other bits alter
    // just the look of this one.
    if (bit == TBSTATE_HIDDEN && before != *state)
        ToolBarLayout(hwnd, t);
    else
        ToolBarRedraw(hwnd, t, IndexOfCommand(t, command));
    return TRUE;
}

// Moves the hot button to the next usable one in the given direction, wrapping at the ends. If no
// button is usable, or there are none, `hot` stays as it was.
void MoveHot(HWND hwnd, Toolbar& t, int step)
{
    const int n = static_cast<int>(t.buttons.size());
    for (int k = 1; k <= n; ++k)
    {
        // With no hot button, a step right starts at -1 and reaches 0 first, while a step left
        // starts at 0 and reaches the last. Adding n * 2 keeps the left side of % from going
        // negative: with 4 buttons, from 0 to the left, (0 - 1 + 8) % 4 is 3.
        const int i = ((t.hot < 0 ? (step > 0 ? -1 : 0) : t.hot) + step * k + n * 2) % n;
        if (Usable(t.buttons[static_cast<size_t>(i)].b))
        {
            ToolBarRedraw(hwnd, t, t.hot);
            t.hot = i;
            ToolBarRedraw(hwnd, t, t.hot);
            return;
        }
    }
}

} // namespace

// Handles the messages of the tool bar. The state exists from WM_NCCREATE to WM_NCDESTROY; outside
// that span messages go to DefWindowProc.
LRESULT detail::bars::ToolbarProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_NCCREATE)
    {
        detail::bars::Attach<Toolbar>(hwnd);
        return DefWindowProc(hwnd, msg, wParam, lParam);
    }
    Toolbar* state = detail::bars::State<Toolbar>(hwnd);
    if (state == nullptr)
        return DefWindowProc(hwnd, msg, wParam, lParam);
    Toolbar& t = *state;
    switch (msg)
    {
    case WM_CREATE:
        // The style is looked at just here, so setting it on an existing bar creates no tool tip;
        // TB_SETTOOLTIPS can still supply one.
        if (ToolBarStyle(hwnd) & TBSTYLE_TOOLTIPS)
        {
            t.tips = CreateWindowEx(0, TOOLTIPS_CLASS, "", 0, 0, 0, 0, 0, hwnd, nullptr, nullptr, nullptr);
            t.ownsTips = t.tips != nullptr;
        }
        AutoSize(hwnd, t);
        return 0;
    case WM_DESTROY:
        if (t.ownsTips && IsWindow(t.tips))
            DestroyWindow(t.tips);
        // Cleared so that messages still to come during destruction do not reach for the tool tip.
        t.tips = nullptr;
        return 0;
    case WM_NCDESTROY:
        // The state goes away here, so `t` must not be used after this line.
        detail::bars::Detach<Toolbar>(hwnd);
        return DefWindowProc(hwnd, msg, wParam, lParam);
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT:
        ToolBarPaint(hwnd, t);
        return 0;
    case WM_SETFONT:
        t.font = reinterpret_cast<HFONT>(wParam);
        ToolBarLayout(hwnd, t);
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(t.font);
    case WM_GETDLGCODE:
        // Lets the arrow keys reach the bar inside a dialog, where they would otherwise move the
        // focus between controls.
        return DLGC_WANTARROWS;
    case WM_SETFOCUS:
        // The keyboard starts on the first usable button unless the mouse left it on one.
        if (t.hot < 0 || t.hot >= static_cast<int>(t.buttons.size()) ||
            !Usable(t.buttons[static_cast<size_t>(t.hot)].b))
        {
            // Reset first so that MoveHot begins its search at the first button and not beside an
            // outdated position.
            t.hot = -1;
            MoveHot(hwnd, t, 1);
        }
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    case WM_KILLFOCUS:
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    case WM_KEYDOWN:
        // The arrows just move the hot button; Space and Enter click it the way the mouse does.
        if (wParam == VK_LEFT || wParam == VK_RIGHT)
            MoveHot(hwnd, t, wParam == VK_LEFT ? -1 : 1);
        else if ((wParam == VK_SPACE || wParam == VK_RETURN) && t.hot >= 0 &&
                 t.hot < static_cast<int>(t.buttons.size()) &&
                 Usable(t.buttons[static_cast<size_t>(t.hot)].b))
            Click(hwnd, t, t.hot);
        return 0;
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_LBUTTONUP:
    {
        // Without this the second of two quick clicks would be lost, as it arrives as a double
        // click instead of a press.
        if (msg == WM_LBUTTONDBLCLK) // a quick second press is a press like the first
            msg = WM_LBUTTONDOWN;
        Relay(t, hwnd, msg, wParam, lParam);
        // The relayed message runs other code, which may have destroyed the bar, so the state is
        // looked up again before it is used.
        Toolbar* again = detail::bars::State<Toolbar>(hwnd);
        if (again == nullptr)
            return 0;
        const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        const int at = ButtonAt(*again, p);
        if (msg == WM_LBUTTONDOWN)
        {
            if (at < 0)
                return 0;
            // Checked before Usable, so a disabled button can still be moved. Separators cannot be
            // dragged.
            if ((ToolBarStyle(hwnd) & kAdjustable) && (wParam & MK_SHIFT) &&
                !IsSeparator(again->buttons[static_cast<size_t>(at)].b))
            {
                again->dragFrom = at;
                SetCapture(hwnd);
                return 0;
            }
            if (!Usable(again->buttons[static_cast<size_t>(at)].b))
                return 0;
            again->pressed = at;
            again->pressedIn = true;
            // The capture makes sure the release arrives here even when it happens outside the
            // bar.
            SetCapture(hwnd);
            ToolBarRedraw(hwnd, *again, at);
            return 0;
        }
        if (msg == WM_MOUSEMOVE)
        {
            // Leaving the held button lifts it and coming back presses it again; it is redrawn
            // just when that changes.
            if (again->pressed >= 0 && again->pressedIn != (at == again->pressed))
            {
                again->pressedIn = at == again->pressed;
                ToolBarRedraw(hwnd, *again, again->pressed);
            }
            // During a press or a drag the hot button stays put, so no other button lights up
            // under the pointer.
            if (at != again->hot && again->pressed < 0 && again->dragFrom < 0)
            {
                ToolBarRedraw(hwnd, *again, again->hot);
                again->hot = at;
                ToolBarRedraw(hwnd, *again, at);
                TRACKMOUSEEVENT track;
                // A leave request is used up when the message comes, so it is made again with each
                // change of the hot button.
                track.dwFlags = TME_LEAVE;
                track.hwndTrack = hwnd;
                TrackMouseEvent(&track);
            }
            return 0;
        }
        // WM_LBUTTONUP
        const int from = again->dragFrom;
        // Both positions are copied before ReleaseCapture, because the WM_CAPTURECHANGED it causes
        // resets them in the state.
        const int pressed = again->pressed;
        again->dragFrom = -1;
        again->pressed = -1;
        if (GetCapture() == hwnd)
            ReleaseCapture();
        // The list may have shrunk during the drag, so the remembered position is checked against
        // the current size.
        if (from >= 0 && from < static_cast<int>(again->buttons.size()))
            EndDrag(hwnd, *again, from, p);
        else if (pressed >= 0 && pressed < static_cast<int>(again->buttons.size()))
        {
            ToolBarRedraw(hwnd, *again, pressed);
            // The click counts if the button is released over the one that was pressed, and if
            // that one is still usable. Elsewhere the press is dropped.
            if (at == pressed && Usable(again->buttons[static_cast<size_t>(pressed)].b))
                Click(hwnd, *again, pressed);
        }
        return 0;
    }
    case WM_MOUSELEAVE:
        // With the focus on the bar the hot button is also the keyboard position, so it stays when
        // the pointer leaves.
        if (t.pressed < 0 && GetFocus() != hwnd)
        {
            ToolBarRedraw(hwnd, t, t.hot);
            t.hot = -1;
        }
        Relay(t, hwnd, msg, wParam, lParam);
        return 0;
    case WM_CAPTURECHANGED:
        // Another window took the capture, or it was released: the release may never arrive, so an
        // unfinished press or drag is given up.
        if (reinterpret_cast<HWND>(lParam) != hwnd)
        {
            ToolBarRedraw(hwnd, t, t.pressed);
            t.pressed = -1;
            t.dragFrom = -1;
        }
        return 0;
    case WM_COMMAND:
    case WM_DRAWITEM:
        // Controls placed on the tool bar talk to the tool bar's parent.
        if (const HWND target = detail::bars::NotifyTarget(hwnd))
            return SendMessage(target, msg, wParam, lParam);
        return 0;
    case WM_NOTIFY:
    {
        // Tool tips ask the tool bar; the tool bar asks its parent.
        auto* hdr = reinterpret_cast<NMHDR*>(lParam);
        // Just questions from the bar's own tool tip are passed on, and the parent's answer goes
        // back as the result.
        if (hdr != nullptr && t.tips != nullptr && hdr->hwndFrom == t.tips)
            if (const HWND target = detail::bars::NotifyTarget(hwnd))
                return SendMessage(target, WM_NOTIFY, wParam, lParam);
        return 0;
    }
    case WM_SIZE:
        // The single row starts at a fixed x whatever the width, so a new size needs no new
        // layout.
        return 0;
    case TB_BUTTONSTRUCTSIZE:
        return 0;
    case TB_SETBITMAPSIZE:
        // A zero width or height is ignored and the old image size kept, though the answer is
        // still TRUE.
        if (LOWORD(lParam) == 0 || HIWORD(lParam) == 0)
            return TRUE;
        t.bitmapW = LOWORD(lParam);
        t.bitmapH = HIWORD(lParam);
        ToolBarLayout(hwnd, t);
        return TRUE;
    case TB_SETBUTTONSIZE:
        // Zero goes back to the size derived from the images and texts.
        t.buttonW = LOWORD(lParam);
        t.buttonH = HIWORD(lParam);
        ToolBarLayout(hwnd, t);
        return TRUE;
    case TB_GETBUTTONSIZE:
    {
        const SIZE s = ButtonSize(hwnd, t);
        return MAKELONG(static_cast<WORD>(s.cx), static_cast<WORD>(s.cy));
    }
    case TB_ADDBITMAP:
        return AddBitmap(hwnd, t, wParam, reinterpret_cast<const TBADDBITMAP*>(lParam));
    case TB_ADDBUTTONSA:
        return AddButtons(hwnd, t, t.buttons.size(), wParam, reinterpret_cast<const TBBUTTON*>(lParam));
    case TB_INSERTBUTTONA:
        // A negative position means the end of the row. The cast to int is what reveals it, since
        // wParam itself is unsigned.
        return AddButtons(hwnd, t, static_cast<size_t>(static_cast<int>(wParam) < 0 ? t.buttons.size() : wParam),
                          1, reinterpret_cast<const TBBUTTON*>(lParam));
    case TB_DELETEBUTTON:
        if (wParam >= t.buttons.size())
            return FALSE;
        t.buttons.erase(t.buttons.begin() + static_cast<long>(wParam));
        // The buttons behind the deleted one move down, so the old positions would name the wrong
        // buttons.
        t.hot = t.pressed = -1;
        ToolBarLayout(hwnd, t);
        return TRUE;
    case TB_BUTTONCOUNT:
        return static_cast<LRESULT>(t.buttons.size());
    case TB_GETBUTTON:
        if (wParam >= t.buttons.size() || lParam == 0)
            return FALSE;
        *reinterpret_cast<TBBUTTON*>(lParam) = t.buttons[wParam].b;
        return TRUE;
    case TB_COMMANDTOINDEX:
        return IndexOfCommand(t, wParam);
    case TB_GETITEMRECT:
        if (wParam >= t.buttons.size() || lParam == 0)
            return FALSE;
        *reinterpret_cast<RECT*>(lParam) = t.buttons[wParam].rc;
        return TRUE;
    case TB_SETCMDID:
        // wParam is a position here, unlike the state messages below, which take a command id.
        if (wParam >= t.buttons.size())
            return FALSE;
        t.buttons[wParam].b.idCommand = static_cast<int>(lParam);
        // Tools are known by command id, so they have to be registered again. The rectangles are
        // unchanged and need no layout.
        UpdateTools(hwnd, t);
        return TRUE;
    case TB_ENABLEBUTTON:
        return SetStateBit(hwnd, t, wParam, TBSTATE_ENABLED, LOWORD(lParam) != 0);
    case TB_CHECKBUTTON:
        return SetStateBit(hwnd, t, wParam, TBSTATE_CHECKED, LOWORD(lParam) != 0);
    case TB_PRESSBUTTON:
        return SetStateBit(hwnd, t, wParam, TBSTATE_PRESSED, LOWORD(lParam) != 0);
    case TB_HIDEBUTTON:
        return SetStateBit(hwnd, t, wParam, TBSTATE_HIDDEN, LOWORD(lParam) != 0);
    case TB_INDETERMINATE:
        return SetStateBit(hwnd, t, wParam, TBSTATE_INDETERMINATE, LOWORD(lParam) != 0);
    case TB_ISBUTTONENABLED:
    case TB_ISBUTTONCHECKED:
    case TB_ISBUTTONPRESSED:
    case TB_ISBUTTONHIDDEN:
    case TB_ISBUTTONINDETERMINATE:
    {
        // The order must follow the numbers of the five TB_ISBUTTON messages, as the distance from
        // the first one selects the bit.
        static constexpr BYTE kBits[] = {TBSTATE_ENABLED, TBSTATE_CHECKED, TBSTATE_PRESSED,
                                         TBSTATE_HIDDEN, TBSTATE_INDETERMINATE};
        const BYTE* s = ToolBarStateOf(t, wParam);
        return s != nullptr && (*s & kBits[msg - TB_ISBUTTONENABLED]) ? TRUE : FALSE;
    }
    case TB_GETSTATE:
    {
        const BYTE* s = ToolBarStateOf(t, wParam);
        // An unknown command gives -1, which cannot be confused with a state byte.
        return s == nullptr ? -1 : *s;
    }
    case TB_SETSTATE:
    {
        BYTE* s = ToolBarStateOf(t, wParam);
        if (s == nullptr)
            return FALSE;
        // The exclusive or shows which bits differ; a new layout is needed just when the hidden
        // bit is among them. With old state 4 and new state 12, bit 8 differs.
        const bool relayout = ((*s ^ LOWORD(lParam)) & TBSTATE_HIDDEN) != 0;
        *s = static_cast<BYTE>(LOWORD(lParam));
        if (relayout)
            ToolBarLayout(hwnd, t);
        else
            ToolBarRedraw(hwnd, t, IndexOfCommand(t, wParam));
        return TRUE;
    }
    case TB_CHANGEBITMAP:
    {
        const int i = IndexOfCommand(t, wParam);
        if (i < 0)
            return FALSE;
        t.buttons[static_cast<size_t>(i)].b.iBitmap = LOWORD(lParam);
        ToolBarRedraw(hwnd, t, i);
        return TRUE;
    }
    case TB_GETBITMAP:
    {
        const int i = IndexOfCommand(t, wParam);
        return i < 0 ? -1 : t.buttons[static_cast<size_t>(i)].b.iBitmap;
    }
    case TB_GETBUTTONINFOA:
    case TB_SETBUTTONINFOA:
    {
        auto* info = reinterpret_cast<TBBUTTONINFOA*>(lParam);
        const int i = IndexOfCommand(t, wParam);
        // The size check covers cbSize and dwMask alone; the caller has to provide the fields that
        // its mask names.
        if (info == nullptr || info->cbSize < sizeof(UINT) + sizeof(DWORD) || i < 0)
            return -1;
        Button& b = t.buttons[static_cast<size_t>(i)];
        if (msg == TB_GETBUTTONINFOA)
        {
            if (info->dwMask & TBIF_COMMAND)
                info->idCommand = b.b.idCommand;
            if (info->dwMask & TBIF_IMAGE)
                info->iImage = b.b.iBitmap;
            if (info->dwMask & TBIF_STATE)
                info->fsState = b.b.fsState;
            if (info->dwMask & TBIF_STYLE)
                info->fsStyle = b.b.fsStyle;
            if (info->dwMask & TBIF_LPARAM)
                info->lParam = b.b.dwData;
            if ((info->dwMask & TBIF_TEXT) && info->pszText != nullptr && info->cchText > 0)
            {
                const std::string text = ToolBarTextOf(t, b);
                // One character is kept back for the terminator, so a buffer of 8 takes at most 7
                // and longer text is cut.
                const size_t n = std::min(text.size(), static_cast<size_t>(info->cchText - 1));
                std::memcpy(info->pszText, text.data(), n);
                info->pszText[n] = '\0';
            }
            return i;
        }
        if (info->dwMask & TBIF_COMMAND)
            b.b.idCommand = info->idCommand;
        if (info->dwMask & TBIF_IMAGE)
            b.b.iBitmap = info->iImage;
        if (info->dwMask & TBIF_STATE)
            b.b.fsState = info->fsState;
        if (info->dwMask & TBIF_STYLE)
            b.b.fsStyle = info->fsStyle;
        if (info->dwMask & TBIF_LPARAM)
            b.b.dwData = info->lParam;
        if ((info->dwMask & TBIF_TEXT) && info->pszText != nullptr)
        {
            // From now on the button's own text wins over the string list, even when it is empty.
            b.ownText = true;
            // A positive cchText limits how far the text is read; otherwise it must end with a
            // zero.
            b.text.assign(info->pszText, info->cchText > 0 ? strnlen(info->pszText, static_cast<size_t>(info->cchText))
                                                           : std::strlen(info->pszText));
        }
        // State, text, or a separator's width may have changed, so the row is laid out again
        // whatever the mask held.
        ToolBarLayout(hwnd, t);
        return TRUE;
    }
    case TB_ADDSTRINGA:
        return AddStrings(hwnd, t, wParam, lParam);
    case TB_GETTOOLTIPS:
        return reinterpret_cast<LRESULT>(t.tips);
    case TB_SETTOOLTIPS:
        t.tips = reinterpret_cast<HWND>(wParam);
        // The window belongs to the caller from here on, so WM_DESTROY leaves it alone.
        t.ownsTips = false;
        UpdateTools(hwnd, t);
        return 0;
    case TB_SETPARENT:
        return 0;
    case TB_GETROWS:
        return 1;
    case TB_AUTOSIZE:
        AutoSize(hwnd, t);
        return 0;
    default:
        return DefWindowProc(hwnd, msg, wParam, lParam);
    }
}

// Creates a bar and fills it by sending it the ordinary messages. The order matters: sizes first,
// then images, then buttons. It returns null if the window or its images cannot be made.
HWND CreateToolbarEx(HWND parent, DWORD style, UINT id, int bitmaps, HINSTANCE bitmapModule,
                     UINT_PTR bitmapId, LPCTBBUTTON buttons, int buttonCount, int buttonWidth,
                     int buttonHeight, int bitmapWidth, int bitmapHeight, UINT structSize)
{
    RegisterBarControlClasses();
    HWND bar = CreateWindowEx(0, TOOLBARCLASSNAME, "", style, 0, 0, 100, 30, parent,
                              reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), nullptr, nullptr);
    if (bar == nullptr)
        return nullptr;
    SendMessage(bar, TB_BUTTONSTRUCTSIZE, structSize, 0);
    // Sent before TB_ADDBITMAP, because a strip is cut up using the image size in force at that
    // moment.
    if (bitmapWidth > 0 && bitmapHeight > 0)
        SendMessage(bar, TB_SETBITMAPSIZE, 0,
                    MAKELONG(static_cast<WORD>(bitmapWidth), static_cast<WORD>(bitmapHeight)));
    if (buttonWidth > 0 && buttonHeight > 0)
        SendMessage(bar, TB_SETBUTTONSIZE, 0,
                    MAKELONG(static_cast<WORD>(buttonWidth), static_cast<WORD>(buttonHeight)));
    // A null module with a nonzero id is valid as well: the id is then a bitmap handle, as
    // AddBitmap reads it.
    if (bitmapModule != nullptr || bitmapId != 0)
    {
        TBADDBITMAP add;
        add.hInst = bitmapModule;
        add.nID = bitmapId;
        if (SendMessage(bar, TB_ADDBITMAP, static_cast<WPARAM>(bitmaps), reinterpret_cast<LPARAM>(&add)) < 0)
        {
            // A failed image load takes the new window down too, so the caller gets either a
            // complete bar or none.
            DestroyWindow(bar);
            return nullptr;
        }
    }
    if (buttons != nullptr && buttonCount > 0)
        SendMessage(bar, TB_ADDBUTTONSA, static_cast<WPARAM>(buttonCount), reinterpret_cast<LPARAM>(buttons));
    return bar;
}

} // namespace win
