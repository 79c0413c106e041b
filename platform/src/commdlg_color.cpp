// The colour dialog: a grid of basic colours, the 16 custom colours, and
// (fully open) hue, saturation, luminosity and red, green, blue fields.
// The grids are one control each and are worked with the arrow keys.
#include "commdlg_internal.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

namespace win
{
namespace
{

// Shows the modal colour picker and hands the chosen colour back to the caller. ChooseColor checks
// the request, registers the grid class and runs the dialog with a ColorState on its own stack.
// Each grid keeps its own cells and reports a choice to ColorProc through WM_COMMAND; ColorProc
// then reads the cell back with the private messages. ColorState::current is the one stored
// colour, from which ShowColor refills the number fields and repaints the sample. The caller's
// structure gets its results on OK.
constexpr const char* kGridClass = "VelmoraColorGrid";
constexpr UINT kGridSet = WM_USER + 40;    // wParam cell, lParam colour
constexpr UINT kGridSelect = WM_USER + 41; // wParam cell (-1: none)
constexpr UINT kGridGet = WM_USER + 42;    // wParam cell -> colour
constexpr UINT kGridSelected = WM_USER + 43;
constexpr WORD kGridChanged = 1; // WM_COMMAND code of a chosen cell
// Both cell counts, 48 and 16, must stay multiples of this: CellRect derives the row count from
// it, and the Up and Down keys rely on it to keep their column.
constexpr int kColumns = 8;

// One per grid window, created in WM_CREATE and held in GWLP_USERDATA. A selected value of -1
// means no cell is marked.
struct Grid
{
    std::vector<COLORREF> cells;
    int selected = -1;
};

// The control id alone decides the size, so a grid must be created with its final id; any id but
// COLOR_BOX1 gives 16 cells.
int CellCount(HWND grid)
{
    return GetDlgCtrlID(grid) == COLOR_BOX1 ? 48 : 16;
}

// Cell sizes are whole pixels, so a remainder at the right or bottom belongs to no cell. A basic
// grid 283 pixels wide has cells of 35 and leaves 3 over; cell 10 is column 2, row 1, with its
// left edge at 70.
RECT CellRect(HWND grid, int index)
{
    RECT client;
    GetClientRect(grid, &client);
    const int rows = CellCount(grid) / kColumns;
    const int w = client.right / kColumns, h = client.bottom / rows;
    const int x = (index % kColumns) * w, y = (index / kColumns) * h;
    return RECT{x, y, x + w, y + h};
}

// The selection is stored before the parent is told, because SendMessage runs ColorProc at once
// and it asks for the selected cell straight away.
void Choose(HWND grid, Grid& g, int index, bool notify)
{
    if (index < 0 || index >= static_cast<int>(g.cells.size()))
        return;
    g.selected = index;
    InvalidateRect(grid, nullptr, TRUE);
    if (notify)
        SendMessage(GetParent(grid), WM_COMMAND, static_cast<WPARAM>(MAKELONG(GetDlgCtrlID(grid), kGridChanged)),
                    reinterpret_cast<LPARAM>(grid));
}

// The state pointer is null for messages that arrive before WM_CREATE, hence the null checks in
// the handlers.
LRESULT GridProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto* g = reinterpret_cast<Grid*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
    switch (msg)
    {
    case WM_CREATE:
        g = new Grid;
        g->cells.assign(static_cast<std::size_t>(CellCount(hwnd)), RGB(255, 255, 255));
        SetWindowLongPtr(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(g));
        return 0;
    case WM_NCDESTROY:
        delete g;
        SetWindowLongPtr(hwnd, GWLP_USERDATA, 0);
        break;
    case WM_GETDLGCODE:
        // Without this the dialog manager would use the arrow keys to move the focus between
        // controls, and WM_KEYDOWN would not see them.
        return DLGC_WANTARROWS;
    case kGridSet:
        if (g != nullptr && wParam < g->cells.size())
        {
            g->cells[wParam] = static_cast<COLORREF>(lParam);
            InvalidateRect(hwnd, nullptr, TRUE);
        }
        return 0;
    case kGridGet:
        // The comparison is unsigned, so a cell of -1 becomes a huge number and also yields 0.
        return g != nullptr && wParam < g->cells.size() ? static_cast<LRESULT>(g->cells[wParam]) : 0;
    case kGridSelect:
        if (g != nullptr)
        {
            // Going through INT_PTR keeps -1 intact. The index is not range-checked, and the
            // parent is not notified, so ColorProc can clear one grid while handling a choice in
            // the other.
            g->selected = static_cast<int>(static_cast<INT_PTR>(wParam));
            InvalidateRect(hwnd, nullptr, TRUE);
        }
        return 0;
    case kGridSelected:
        return g != nullptr ? g->selected : -1;
    case WM_LBUTTONDOWN:
        if (g != nullptr)
        {
            SetFocus(hwnd);
            const int x = static_cast<short>(LOWORD(lParam)), y = static_cast<short>(HIWORD(lParam));
            for (int i = 0; i < static_cast<int>(g->cells.size()); ++i)
            {
                const RECT r = CellRect(hwnd, i);
                if (x >= r.left && x < r.right && y >= r.top && y < r.bottom)
                    Choose(hwnd, *g, i, true);
            }
        }
        return 0;
    case WM_KEYDOWN:
        if (g != nullptr)
        {
            const int n = static_cast<int>(g->cells.size());
            // With nothing selected, moves start from cell 0: Space picks cell 0 and Right picks
            // cell 1. Adding n before subtracting keeps the remainder positive, so in the basic
            // grid Left from 0 gives 47 and Up from 3 gives 43, the same column.
            int i = std::max(g->selected, 0);
            switch (wParam)
            {
            case VK_LEFT: i = (i + n - 1) % n; break;
            case VK_RIGHT: i = (i + 1) % n; break;
            case VK_UP: i = (i + n - kColumns) % n; break;
            case VK_DOWN: i = (i + kColumns) % n; break;
            case VK_SPACE: break;
            default: return 0;
            }
            Choose(hwnd, *g, i, true);
        }
        return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_PAINT:
    {
        PAINTSTRUCT ps;
        HDC hdc = BeginPaint(hwnd, &ps);
        RECT client;
        GetClientRect(hwnd, &client);
        FillRect(hdc, &client, GetSysColorBrush(COLOR_3DFACE));
        for (int i = 0; g != nullptr && i < static_cast<int>(g->cells.size()); ++i)
        {
            const RECT cell = CellRect(hwnd, i);
            RECT swatch{cell.left + 3, cell.top + 3, cell.right - 3, cell.bottom - 3};
            HBRUSH b = CreateSolidBrush(g->cells[static_cast<std::size_t>(i)]);
            FillRect(hdc, &swatch, b);
            DeleteObject(b);
            FrameRect(hdc, &swatch, GetSysColorBrush(COLOR_3DSHADOW));
            if (i == g->selected)
            {
                const RECT mark{cell.left + 1, cell.top + 1, cell.right - 1, cell.bottom - 1};
                FrameRect(hdc, &mark, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
                if (GetFocus() == hwnd)
                    detail::DrawFocusDots(hdc, cell);
            }
        }
        EndPaint(hwnd, &ps);
        return 0;
    }
    default:
        break;
    }
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

// The flag is set only on success, so a failed registration is tried again by the next ChooseColor
// call.
void RegisterGrid()
{
    static bool done = false;
    if (done)
        return;
    WNDCLASSEX wc;
    wc.lpfnWndProc = GridProc;
    wc.lpszClassName = kGridClass;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    done = RegisterClassEx(&wc) != 0;
}

// The basic colours: eight hues in five shades, and a row of greys.
std::array<COLORREF, 48> BasicColors()
{
    const BYTE hues[8][3] = {{255, 0, 0},   {255, 128, 0}, {255, 255, 0}, {0, 192, 0},
                             {0, 192, 192}, {0, 0, 255},   {128, 0, 255}, {255, 0, 255}};
    std::array<COLORREF, 48> colors{};
    const double shades[5] = {1.6, 1.3, 1.0, 0.7, 0.45};
    for (int row = 0; row < 5; ++row)
        for (int col = 0; col < 8; ++col)
        {
            BYTE c[3];
            for (int k = 0; k < 3; ++k)
            {
                const double v = hues[col][k];
                const double s = shades[row];
                // Shades above 1 move each channel towards 255, the others scale it down, and
                // fractions are dropped. The hue 255, 128, 0 becomes 255, 204, 153 at 1.6 and 178,
                // 89, 0 at 0.7.
                c[k] = static_cast<BYTE>(s > 1 ? std::min(255.0, v + (255 - v) * (s - 1)) : v * s);
            }
            colors[static_cast<std::size_t>(row * 8 + col)] = RGB(c[0], c[1], c[2]);
        }
    for (int col = 0; col < 8; ++col)
    {
        // Runs from white to black in integer steps: column 0 gives 255, column 1 gives 255 - 36 =
        // 219, and column 7 gives 0.
        const BYTE v = static_cast<BYTE>(255 - col * 255 / 7);
        colors[static_cast<std::size_t>(40 + col)] = RGB(v, v, v);
    }
    return colors;
}

// Hue, saturation and luminosity in 0..240 (hue 0..239).
void ToHsl(COLORREF c, int* h, int* s, int* l)
{
    const double r = GetRValue(c) / 255.0, g = GetGValue(c) / 255.0, b = GetBValue(c) / 255.0;
    const double mx = std::max({r, g, b}), mn = std::min({r, g, b});
    const double light = (mx + mn) / 2;
    double hue = 0, sat = 0;
    if (mx > mn)
    {
        const double d = mx - mn;
        // Neither divisor can be zero here, since mx > mn rules out both black and white. Greys
        // skip this block and keep hue and saturation 0.
        sat = light > 0.5 ? d / (2 - mx - mn) : d / (mx + mn);
        // Hue is first a position on a circle of six sectors. Adding 6 keeps it from going
        // negative when blue exceeds green: RGB(255, 0, 128) gives about 5.498, which ends as hue
        // 220.
        if (mx == r)
            hue = (g - b) / d + (g < b ? 6 : 0);
        else if (mx == g)
            hue = (b - r) / d + 2;
        else
            hue = (r - g) / d + 4;
        // Scales the circle to 0..1. Rounding can still reach 240 below, and the modulo folds that
        // back to 0, as happens for RGB(255, 0, 1).
        hue /= 6;
    }
    *h = static_cast<int>(std::lround(hue * 240)) % 240;
    *s = static_cast<int>(std::lround(sat * 240));
    *l = static_cast<int>(std::lround(light * 240));
}

// Inverse of ToHsl up to rounding. RGB(255, 128, 0) becomes 20, 240, 120, and from that q is 1 and
// p is 0, which gives 255, 128, 0 again.
COLORREF FromHsl(int h, int s, int l)
{
    const double hue = h / 240.0, sat = s / 240.0, light = l / 240.0;
    if (sat == 0)
    {
        const BYTE v = static_cast<BYTE>(std::lround(light * 255));
        return RGB(v, v, v);
    }
    const double q = light < 0.5 ? light * (1 + sat) : light + sat - light * sat;
    const double p = 2 * light - q;
    // Red, green and blue follow one curve between p and q, read a third of the circle apart. The
    // two corrections wrap t into 0..1: for hue 20 blue starts at -0.25, becomes 0.75 and so takes
    // p.
    auto channel = [&](double t)
    {
        if (t < 0)
            t += 1;
        if (t > 1)
            t -= 1;
        double v = p;
        if (t < 1.0 / 6)
            v = p + (q - p) * 6 * t;
        else if (t < 0.5)
            v = q;
        else if (t < 2.0 / 3)
            v = p + (q - p) * (2.0 / 3 - t) * 6;
        return static_cast<BYTE>(std::lround(std::clamp(v, 0.0, 1.0) * 255));
    };
    return RGB(channel(hue + 1.0 / 3), channel(hue), channel(hue - 1.0 / 3));
}

// Lives for one ChooseColor call. The updating flag marks field changes made by ShowColor,
// nextCustom is the slot for the next added colour, and fullWidth is 0 until Expand first measures
// the dialog.
struct ColorState
{
    CHOOSECOLORA* cc = nullptr;
    COLORREF current = 0;
    int nextCustom = 0;
    bool updating = false;
    int fullWidth = 0;
};

// Finds the state of an open dialog from its handle. The pointers are not owned; an entry exists
// from WM_INITDIALOG to WM_DESTROY, and outside that span ColorProc returns FALSE.
thread_local std::map<HWND, ColorState*> tColor;

// Setting a field's text sends EN_CHANGE back to ColorProc, which would recompute the colour from
// rounded values; the updating flag stops that. The field named by except is left alone so that
// the user's typing is not overwritten, and 0 refills them all.
void ShowColor(HWND dialog, ColorState& s, int except = 0)
{
    s.updating = true;
    int h, sa, l;
    ToHsl(s.current, &h, &sa, &l);
    const std::pair<int, int> fields[] = {{COLOR_HUE, h},
                                          {COLOR_SAT, sa},
                                          {COLOR_LUM, l},
                                          {COLOR_RED, GetRValue(s.current)},
                                          {COLOR_GREEN, GetGValue(s.current)},
                                          {COLOR_BLUE, GetBValue(s.current)}};
    for (const auto& [id, value] : fields)
        if (id != except)
            SetDlgItemInt(dialog, id, static_cast<UINT>(value), FALSE);
    InvalidateRect(GetDlgItem(dialog, COLOR_CURRENT), nullptr, TRUE);
    s.updating = false;
}

// The first call must come while the dialog still has its template width, as that is when the full
// width is recorded. The narrow form ends 8 pixels past the COLOR_MIX button, which cuts off the
// controls to its right.
void Expand(HWND dialog, ColorState& s, bool full)
{
    RECT r;
    GetWindowRect(dialog, &r);
    if (s.fullWidth == 0)
        s.fullWidth = r.right - r.left;
    RECT mix;
    GetWindowRect(GetDlgItem(dialog, COLOR_MIX), &mix);
    const int narrow = mix.right - r.left + 8;
    SetWindowPos(dialog, nullptr, 0, 0, full ? s.fullWidth : narrow, r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER);
    EnableWindow(GetDlgItem(dialog, COLOR_MIX), !full && !(s.cc->Flags & CC_PREVENTFULLOPEN));
}

INT_PTR ColorProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_INITDIALOG)
    {
        auto* s = reinterpret_cast<ColorState*>(lParam);
        tColor[dialog] = s;
        CHOOSECOLORA& cc = *s->cc;
        s->current = (cc.Flags & CC_RGBINIT) ? cc.rgbResult : RGB(0, 0, 0);
        const std::array<COLORREF, 48> basic = BasicColors();
        for (std::size_t i = 0; i < basic.size(); ++i)
            SendDlgItemMessage(dialog, COLOR_BOX1, kGridSet, i, static_cast<LPARAM>(basic[i]));
        for (std::size_t i = 0; i < 16; ++i)
            SendDlgItemMessage(dialog, COLOR_CUSTOM1, kGridSet, i, static_cast<LPARAM>(cc.lpCustColors[i]));
        // Marks the starting colour if it is a basic one; the default black, for instance, matches
        // cell 47, the last grey.
        for (std::size_t i = 0; i < basic.size(); ++i)
            if (basic[i] == s->current)
                SendDlgItemMessage(dialog, COLOR_BOX1, kGridSelect, i, 0);
        ShowColor(dialog, *s);
        Expand(dialog, *s, (cc.Flags & CC_FULLOPEN) != 0);
        if (!(cc.Flags & CC_SHOWHELP))
            ShowWindow(GetDlgItem(dialog, pshHelp), SW_HIDE);
        // The hook sees the dialog already filled, and receives the caller's structure in lParam
        // rather than the ColorState. Its result tells the dialog manager whether to set the
        // default focus.
        if ((cc.Flags & CC_ENABLEHOOK) && cc.lpfnHook != nullptr)
            return static_cast<INT_PTR>(cc.lpfnHook(dialog, msg, wParam, reinterpret_cast<LPARAM>(&cc)));
        return TRUE;
    }
    const auto it = tColor.find(dialog);
    if (it == tColor.end())
        return FALSE;
    ColorState& s = *it->second;
    CHOOSECOLORA& cc = *s.cc;
    if (msg == WM_DESTROY)
    {
        tColor.erase(dialog);
        return FALSE;
    }
    // The hook goes first, and a nonzero answer keeps the message from the handling below, OK and
    // Cancel included.
    if ((cc.Flags & CC_ENABLEHOOK) && cc.lpfnHook != nullptr && cc.lpfnHook(dialog, msg, wParam, lParam) != 0)
        return TRUE;
    if (msg == WM_CTLCOLORSTATIC && reinterpret_cast<HWND>(lParam) == GetDlgItem(dialog, COLOR_CURRENT))
    {
        static HBRUSH brush = nullptr;
        if (brush != nullptr)
            DeleteObject(brush);
        brush = CreateSolidBrush(s.current);
        return reinterpret_cast<INT_PTR>(brush);
    }
    if (msg != WM_COMMAND)
        return FALSE;
    const int id = LOWORD(wParam);
    const int code = HIWORD(wParam);
    switch (id)
    {
    case IDOK:
        // Added custom colours exist only in the grid until this point, so Cancel leaves the
        // caller's array and rgbResult as they were.
        cc.rgbResult = s.current;
        for (std::size_t i = 0; i < 16; ++i)
            cc.lpCustColors[i] = static_cast<COLORREF>(SendDlgItemMessage(dialog, COLOR_CUSTOM1, kGridGet, i, 0));
        EndDialog(dialog, IDOK);
        return TRUE;
    case IDCANCEL:
        EndDialog(dialog, IDCANCEL);
        return TRUE;
    case COLOR_MIX:
        Expand(dialog, s, true);
        // Expand has just disabled the button that held the focus, so the focus must move to a
        // usable control.
        SetFocus(GetDlgItem(dialog, COLOR_RED));
        return TRUE;
    case COLOR_ADD:
    {
        // A selected slot is overwritten, otherwise the next one in turn is used. Filling slot 5
        // makes 6 next, and 15 wraps to 0. Clearing the selection afterwards lets repeated adds
        // advance instead of hitting the same slot.
        const LRESULT sel = SendDlgItemMessage(dialog, COLOR_CUSTOM1, kGridSelected, 0, 0);
        const int slot = sel >= 0 ? static_cast<int>(sel) : s.nextCustom;
        SendDlgItemMessage(dialog, COLOR_CUSTOM1, kGridSet, static_cast<WPARAM>(slot), static_cast<LPARAM>(s.current));
        s.nextCustom = (slot + 1) % 16;
        SendDlgItemMessage(dialog, COLOR_CUSTOM1, kGridSelect, static_cast<WPARAM>(-1), 0);
        return TRUE;
    }
    case COLOR_BOX1:
    case COLOR_CUSTOM1:
        if (code == kGridChanged)
        {
            const LRESULT sel = SendDlgItemMessage(dialog, id, kGridSelected, 0, 0);
            s.current = static_cast<COLORREF>(SendDlgItemMessage(dialog, id, kGridGet, static_cast<WPARAM>(sel), 0));
            // Clearing the other grid leaves at most one marked cell in the dialog.
            SendDlgItemMessage(dialog, id == COLOR_BOX1 ? COLOR_CUSTOM1 : COLOR_BOX1, kGridSelect,
                               static_cast<WPARAM>(-1), 0);
            ShowColor(dialog, s);
        }
        return TRUE;
    case COLOR_HUE:
    case COLOR_SAT:
    case COLOR_LUM:
    case COLOR_RED:
    case COLOR_GREEN:
    case COLOR_BLUE:
    {
        if (code != EN_CHANGE || s.updating)
            return TRUE;
        BOOL ok = FALSE;
        // Depends on the order of the ids: hue, saturation and luminosity must not exceed
        // COLOR_LUM, and the red, green and blue ids must start at COLOR_RED.
        const int limit = id <= COLOR_LUM ? (id == COLOR_HUE ? 239 : 240) : 255;
        const UINT typed = GetDlgItemInt(dialog, id, &ok, FALSE);
        // An emptied field has no number, so the colour stays as it was while the user clears and
        // retypes.
        if (!ok)
            return TRUE;
        // Limiting happens while the value is still unsigned, so a huge entry cannot turn
        // negative; 300 in the red field becomes 255.
        const int v = static_cast<int>(std::min<UINT>(typed, static_cast<UINT>(limit)));
        if (id >= COLOR_RED)
        {
            int r = GetRValue(s.current), g = GetGValue(s.current), b = GetBValue(s.current);
            (id == COLOR_RED ? r : id == COLOR_GREEN ? g : b) = v;
            s.current = RGB(r, g, b);
        }
        else
        {
            int h, sa, l;
            // Only RGB is stored, so the two untouched components are derived afresh and may shift
            // slightly through rounding.
            ToHsl(s.current, &h, &sa, &l);
            (id == COLOR_HUE ? h : id == COLOR_SAT ? sa : l) = v;
            s.current = FromHsl(h, sa, l);
        }
        // A number past the field's limit is cut back in the field too.
        ShowColor(dialog, s, static_cast<int>(typed) > limit ? 0 : id);
        return TRUE;
    }
    default:
        return FALSE;
    }
}

// Sizes are in dialog units. Item order matters: it sets the tab order, and a label's mnemonic
// leads to the control that follows it. What only the open form shows starts at x 152, beyond the
// COLOR_MIX button's edge at 144.
std::vector<BYTE> OwnColorTemplate()
{
    const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER;
    detail::DialogTemplateWriter w(style, 0, 0, 0, 300, 186, LayerText("Color"));
    auto item = [&](DWORD st, int id, WORD cls, const std::string& cname, const char* s, short x, short y, short cx, short cy)
    { w.AddItem(WS_CHILD | WS_VISIBLE | st, 0, x, y, cx, cy, static_cast<DWORD>(id), cls, cname, s[0] ? LayerText(s) : ""); };
    item(SS_LEFT, -1, 0x82, "", "&Basic colors:", 4, 4, 140, 9);
    item(WS_TABSTOP | WS_GROUP, COLOR_BOX1, 0, kGridClass, "", 4, 14, 140, 86);
    item(SS_LEFT, -1, 0x82, "", "&Custom colors:", 4, 106, 140, 9);
    item(WS_TABSTOP | WS_GROUP, COLOR_CUSTOM1, 0, kGridClass, "", 4, 116, 140, 28);
    item(BS_PUSHBUTTON | WS_TABSTOP | WS_GROUP, COLOR_MIX, 0x80, "", "&Define Custom Colors >>", 4, 150, 140, 14);
    item(BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, IDOK, 0x80, "", "OK", 4, 168, 44, 14);
    item(BS_PUSHBUTTON | WS_TABSTOP, IDCANCEL, 0x80, "", "Cancel", 52, 168, 44, 14);
    item(BS_PUSHBUTTON | WS_TABSTOP, pshHelp, 0x80, "", "&Help", 100, 168, 44, 14);
    item(SS_LEFT | WS_BORDER, COLOR_CURRENT, 0x82, "", "", 152, 14, 140, 60);
    const char* labels[] = {"Hu&e:", "&Sat:", "&Lum:", "&Red:", "&Green:", "Bl&ue:"};
    const int ids[] = {COLOR_HUE, COLOR_SAT, COLOR_LUM, COLOR_RED, COLOR_GREEN, COLOR_BLUE};
    // Two columns of three, each label just ahead of its field: item 4, green, lands at x 224, y
    // 82 + 18 = 100.
    for (int i = 0; i < 6; ++i)
    {
        const short x = static_cast<short>(i < 3 ? 152 : 224);
        const short y = static_cast<short>(82 + (i % 3) * 18);
        item(SS_RIGHT, -1, 0x82, "", labels[i], x, static_cast<short>(y + 2), 30, 9);
        item(WS_BORDER | WS_TABSTOP | WS_GROUP | ES_NUMBER, ids[i], 0x81, "", "", static_cast<short>(x + 34), y, 30, 12);
    }
    item(BS_PUSHBUTTON | WS_TABSTOP | WS_GROUP, COLOR_ADD, 0x80, "", "&Add to Custom Colors", 152, 150, 140, 14);
    return w.Bytes();
}

} // namespace

BOOL ChooseColor(CHOOSECOLORA* cc)
{
    // Clearing the code first lets a caller tell Cancel, which returns FALSE with 0, from the
    // failures that set a code below.
    detail::SetCommDlgError(0);
    if (cc == nullptr || cc->lStructSize < 36) // the 32-bit layout's size
    {
        detail::SetCommDlgError(CDERR_STRUCTSIZE);
        return FALSE;
    }
    // The array is required even if no custom colour is used, since WM_INITDIALOG reads 16 entries
    // from it.
    if (cc->lpCustColors == nullptr)
    {
        detail::SetCommDlgError(CDERR_INITIALIZATION);
        return FALSE;
    }
    if ((cc->Flags & CC_ENABLEHOOK) && cc->lpfnHook == nullptr)
    {
        detail::SetCommDlgError(CDERR_NOHOOK);
        return FALSE;
    }
    // Has to precede the dialog, whose template names this class for both grids.
    RegisterGrid();
    // Declared outside the branch so that the bytes behind block stay alive until the dialog has
    // ended.
    std::vector<BYTE> own;
    DialogTemplateBlock block;
    if (cc->Flags & (CC_ENABLETEMPLATE | CC_ENABLETEMPLATEHANDLE))
    {
        // The hInstance member has two meanings: a module holding the template, or, with
        // CC_ENABLETEMPLATEHANDLE, the handle of the template memory itself.
        const bool byHandle = (cc->Flags & CC_ENABLETEMPLATEHANDLE) != 0;
        if (!detail::CommDlgTemplate(reinterpret_cast<HINSTANCE>(cc->hInstance), cc->lpTemplateName,
                                     reinterpret_cast<HGLOBAL>(cc->hInstance), byHandle, &block))
            return FALSE;
    }
    else
    {
        own = OwnColorTemplate();
        block = DialogTemplateBlock(own.data(), own.size());
    }
    // A stack object is enough because the call below returns only after the dialog has closed.
    ColorState s;
    s.cc = cc;
    const INT_PTR result = DialogBoxIndirectParam(nullptr, block, cc->hwndOwner, ColorProc,
                                                  reinterpret_cast<LPARAM>(&s));
    if (result == -1)
    {
        detail::SetCommDlgError(CDERR_DIALOGFAILURE);
        return FALSE;
    }
    return result == IDOK ? TRUE : FALSE;
}

} // namespace win
