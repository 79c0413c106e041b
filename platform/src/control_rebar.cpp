// The rebar ("ReBarWindow32"): bands in rows, each holding a child window
// behind a gripper. A band with RBBS_BREAK starts a new row; hidden bands
// take no room; the user drags grippers along a row (the band before gets
// the room) or onto another row.
#include "control_bars.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace win
{
namespace
{

// GripperAt takes clicks over this full width, although RebarPaint draws a grip of just 3 pixels
// in it.
constexpr int kGripper = 10;  // gripper and its gap
constexpr int kBandGap = 2;   // border around a child
// Leaves room for the 2-pixel etched line that RebarPaint draws under a band.
constexpr int kRowGap = 2;    // between rows with RBS_BANDBORDERS

// The settings a caller stored for one band, plus rc and row, which RebarLayout works out. Layout
// passes over hidden bands, so their rc and row keep old values; test Hidden before relying on
// them.
struct Band
{
    UINT style = 0;
    HWND child = nullptr;
    UINT cxMinChild = 0, cyMinChild = 0;
    // Wished width, gripper and gap included. RebarLayout raises it to MinWidth and stretches the
    // last band of a row, but does not write the result back here.
    UINT cx = 0;
    UINT id = 0;
    UINT cxIdeal = 0;
    LPARAM lParam = 0;
    RECT rc{};
    int row = 0;
};

struct Rebar
{
    std::vector<Band> bands;
    int height = 0;
    int rows = 0;
    int drag = -1;      // band whose gripper the user holds
    POINT dragFrom{};
    // Set while RebarLayout runs, because resizing the rebar sends WM_SIZE, which would start the
    // layout again in the middle.
    bool layingOut = false;
};

DWORD RebarStyle(HWND hwnd)
{
    return static_cast<DWORD>(GetWindowLongPtr(hwnd, GWL_STYLE));
}

bool Hidden(const Band& b)
{
    return (b.style & RBBS_HIDDEN) != 0;
}

int Gripper(const Band& b)
{
    return (b.style & RBBS_NOGRIPPER) ? kBandGap : kGripper;
}

// With a gripper and cxMinChild 100 this is 10 + 100 + 2 = 112.
int MinWidth(const Band& b)
{
    return Gripper(b) + static_cast<int>(b.cxMinChild) + kBandGap;
}

// Returns the parent's answer, which RBN_BEGINDRAG uses as a refusal. An index outside the list,
// such as -1, makes it a notice about the bar as a whole.
LRESULT RebarNotify(HWND hwnd, UINT code, int band, const Rebar& r)
{
    NMREBAR nm;
    if (band >= 0 && band < static_cast<int>(r.bands.size()))
    {
        nm.dwMask = RBBIM_ID | RBBIM_STYLE | RBBIM_LPARAM;
        nm.uBand = static_cast<UINT>(band);
        nm.fStyle = r.bands[static_cast<size_t>(band)].style;
        nm.wID = r.bands[static_cast<size_t>(band)].id;
        nm.lParam = r.bands[static_cast<size_t>(band)].lParam;
    }
    else
        nm.uBand = static_cast<UINT>(-1);
    return detail::bars::SendNotify(hwnd, &nm.hdr, code);
}

// The child's rectangle in the rebar's client coordinates.
RECT ChildRect(HWND rebar, HWND child)
{
    RECT r{};
    GetWindowRect(child, &r);
    // A null source window stands for screen coordinates, and the RECT passed as two points has
    // both corners converted in one call.
    MapWindowPoints(nullptr, rebar, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// Works in three passes: split the visible bands into rows, give them their rectangles, then move
// the child windows and fit the rebar's height. Whoever changes the bands must call this
// afterwards, since painting and hit-testing read rc and row.
void RebarLayout(HWND hwnd, Rebar& r)
{
    if (r.layingOut)
        return;
    r.layingOut = true;
    RECT client{};
    GetClientRect(hwnd, &client);
    const int width = std::max<int>(client.right, 1);
    const int gap = (RebarStyle(hwnd) & RBS_BANDBORDERS) ? kRowGap : 0;
    // Rows: a break or a band that no longer fits starts one.
    std::vector<std::vector<size_t>> rows;
    int x = 0;
    for (size_t i = 0; i < r.bands.size(); ++i)
    {
        Band& b = r.bands[i];
        if (Hidden(b))
            continue;
        // A row fills up by wished widths, but a band moves down only when even its minimum does
        // not fit. With width 300 and 200 used, a minimum of 112 starts a new row and one of 90
        // stays.
        const int w = std::max<int>(static_cast<int>(b.cx), MinWidth(b));
        // A break starts a row, and so does a band that would not fit.
        if (rows.empty() || (b.style & RBBS_BREAK) || (x > 0 && x + MinWidth(b) > width))
        {
            rows.emplace_back();
            x = 0;
        }
        rows.back().push_back(i);
        x += w;
    }
    int y = 0;
    for (size_t row = 0; row < rows.size(); ++row)
    {
        int h = 0;
        // The tallest child sets the row height, with kBandGap above and below it: 22 gives 26.
        for (size_t i : rows[row])
            h = std::max<int>(h, static_cast<int>(r.bands[i].cyMinChild) + 2 * kBandGap);
        x = 0;
        for (size_t k = 0; k < rows[row].size(); ++k)
        {
            Band& b = r.bands[rows[row][k]];
            int w = std::max<int>(static_cast<int>(b.cx), MinWidth(b));
            if (k + 1 == rows[row].size())
                w = std::max(w, width - x); // the last band takes the rest of the row
            b.rc = RECT{x, y, x + w, y + h};
            b.row = static_cast<int>(row);
            x += w;
        }
        y += h + gap;
    }
    // The loop adds a gap after the last row too. Two rows of 26 with a gap of 2 sum to 56, so the
    // bar is 54 high.
    const int height = rows.empty() ? 0 : y - gap;
    r.rows = static_cast<int>(rows.size());
    for (Band& b : r.bands)
    {
        if (b.child == nullptr)
            continue;
        if (Hidden(b))
        {
            ShowWindow(b.child, SW_HIDE);
            continue;
        }
        const int left = b.rc.left + Gripper(b);
        // Centres the child in its row: 18 in a row of 26 starts 4 pixels down.
        const int top = b.rc.top + (b.rc.bottom - b.rc.top - static_cast<int>(b.cyMinChild)) / 2;
        RECT place{left, top, left + std::max(0, static_cast<int>(b.rc.right) - left - kBandGap),
                   top + static_cast<int>(b.cyMinChild)};
        const RECT now = ChildRect(hwnd, b.child);
        // The parent is asked only when the child would really move or change size, so repeating a
        // layout stays quiet.
        if (place.left != now.left || place.top != now.top || place.right != now.right ||
            place.bottom != now.bottom)
        {
            // The parent hears of a child about to change size and may move it.
            NMREBARCHILDSIZE nm;
            nm.uBand = static_cast<UINT>(&b - r.bands.data());
            nm.wID = b.id;
            nm.rcChild = place;
            nm.rcBand = b.rc;
            detail::bars::SendNotify(hwnd, &nm.hdr, RBN_CHILDSIZE);
            place = nm.rcChild;
        }
        // Called even for an unchanged place, because SWP_SHOWWINDOW brings back a child that was
        // hidden along with its band.
        SetWindowPos(b.child, nullptr, place.left, place.top, std::max(0, static_cast<int>(place.right - place.left)),
                     std::max(0, static_cast<int>(place.bottom - place.top)),
                     SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    }
    if (height != r.height)
    {
        // Stored before the resize and the notice, so that a layout started by the parent's
        // handler finds the height unchanged and does not report it again.
        r.height = height;
        RECT me{};
        GetClientRect(hwnd, &me);
        SetWindowPos(hwnd, nullptr, 0, 0, me.right,
                     height + 2 * ((RebarStyle(hwnd) & WS_BORDER) ? 1 : 0),
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        // Released before the notice, so that the parent can change bands in its handler and get a
        // new layout.
        r.layingOut = false;
        RebarNotify(hwnd, RBN_HEIGHTCHANGE, -1, r);
    }
    r.layingOut = false;
    InvalidateRect(hwnd, nullptr, TRUE);
}

void RebarPaint(HWND hwnd, const Rebar& r)
{
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(hwnd, &ps);
    if (hdc == nullptr)
        return;
    RECT client{};
    GetClientRect(hwnd, &client);
    detail::FillSolid(hdc, client, GetSysColor(COLOR_BTNFACE));
    const bool borders = (RebarStyle(hwnd) & RBS_BANDBORDERS) != 0;
    for (const Band& b : r.bands)
    {
        if (Hidden(b))
            continue;
        if (borders)
        {
            // Etched lines below the band and after it.
            detail::FillSolid(hdc, RECT{b.rc.left, b.rc.bottom, b.rc.right, b.rc.bottom + 1},
                              GetSysColor(COLOR_BTNSHADOW));
            detail::FillSolid(hdc, RECT{b.rc.left, b.rc.bottom + 1, b.rc.right, b.rc.bottom + 2},
                              GetSysColor(COLOR_BTNHIGHLIGHT));
            if (b.rc.left > 0)
            {
                // These two columns lie over the last 2 pixels of the band to the left, the strip
                // that kBandGap leaves free beside its child.
                detail::FillSolid(hdc, RECT{b.rc.left - 2, b.rc.top, b.rc.left - 1, b.rc.bottom},
                                  GetSysColor(COLOR_BTNSHADOW));
                detail::FillSolid(hdc, RECT{b.rc.left - 1, b.rc.top, b.rc.left, b.rc.bottom},
                                  GetSysColor(COLOR_BTNHIGHLIGHT));
            }
        }
        if (!(b.style & RBBS_NOGRIPPER))
            detail::DrawEdge3D(hdc, RECT{b.rc.left + 2, b.rc.top + 2, b.rc.left + 5, b.rc.bottom - 2}, true);
    }
    EndPaint(hwnd, &ps);
}

// Copies just the fields named in the mask. RB_SETBANDINFOA can so change one field and keep the
// rest, and a band being inserted keeps the defaults of Band for what is not given.
void Store(Band& b, const REBARBANDINFOA& info)
{
    if (info.fMask & RBBIM_STYLE)
        b.style = info.fStyle;
    if (info.fMask & RBBIM_CHILD)
        b.child = info.hwndChild;
    if (info.fMask & RBBIM_CHILDSIZE)
    {
        b.cxMinChild = info.cxMinChild;
        b.cyMinChild = info.cyMinChild;
    }
    if (info.fMask & RBBIM_SIZE)
        b.cx = info.cx;
    if (info.fMask & RBBIM_ID)
        b.id = info.wID;
    if (info.fMask & RBBIM_IDEALSIZE)
        b.cxIdeal = info.cxIdeal;
    if (info.fMask & RBBIM_LPARAM)
        b.lParam = info.lParam;
}

// The mirror of Store: the caller picks the fields through fMask, and the others are left
// untouched.
void Fetch(const Band& b, REBARBANDINFOA* info)
{
    if (info->fMask & RBBIM_STYLE)
        info->fStyle = b.style;
    if (info->fMask & RBBIM_CHILD)
        info->hwndChild = b.child;
    if (info->fMask & RBBIM_CHILDSIZE)
    {
        info->cxMinChild = b.cxMinChild;
        info->cyMinChild = b.cyMinChild;
    }
    if (info->fMask & RBBIM_SIZE)
        info->cx = b.cx;
    if (info->fMask & RBBIM_ID)
        info->wID = b.id;
    if (info->fMask & RBBIM_IDEALSIZE)
        info->cxIdeal = b.cxIdeal;
    if (info->fMask & RBBIM_LPARAM)
        info->lParam = b.lParam;
}

// Tests against the rectangles of the last layout and returns -1 when no gripper is hit.
int GripperAt(const Rebar& r, POINT p)
{
    for (size_t i = 0; i < r.bands.size(); ++i)
    {
        const Band& b = r.bands[i];
        if (!Hidden(b) && !(b.style & RBBS_NOGRIPPER) && p.x >= b.rc.left &&
            p.x < b.rc.left + kGripper && p.y >= b.rc.top && p.y < b.rc.bottom)
            return static_cast<int>(i);
    }
    return -1;
}

// Visible bands of one row, in order.
std::vector<int> RowBands(const Rebar& r, int row)
{
    std::vector<int> out;
    for (size_t i = 0; i < r.bands.size(); ++i)
        if (!Hidden(r.bands[i]) && r.bands[i].row == row)
            out.push_back(static_cast<int>(i));
    return out;
}

// Moves band `from` to the end of `row` (or a new last row when row == rows).
int MoveToRow(Rebar& r, int from, int row)
{
    // Row numbers are those of the last layout. The caller must go on with the returned index and
    // run RebarLayout, because erasing and inserting shifts the other bands.
    Band moved = r.bands[static_cast<size_t>(from)];
    const std::vector<int> oldRow = RowBands(r, moved.row);
    // The band that leads a row may carry its break. When it leaves, the next one inherits the
    // flag, or the rest of the row could join the row above.
    if ((moved.style & RBBS_BREAK) && oldRow.size() > 1 && oldRow[0] == from)
        r.bands[static_cast<size_t>(oldRow[1])].style |= RBBS_BREAK;
    r.bands.erase(r.bands.begin() + from);
    // From here on indexes count without the moved band. With rows A B and C, moving B to row 1
    // leaves A C; no later row follows, so B goes in at 2, behind C.
    size_t at = r.bands.size();
    bool newRow = row >= r.rows;
    if (!newRow)
    {
        for (size_t i = 0; i < r.bands.size(); ++i)
            if (!Hidden(r.bands[i]) && r.bands[i].row > row)
            {
                at = i;
                break;
            }
        const std::vector<int> target = RowBands(r, row);
        newRow = target.empty();
    }
    moved.style = newRow ? (moved.style | RBBS_BREAK) : (moved.style & ~RBBS_BREAK);
    r.bands.insert(r.bands.begin() + static_cast<long>(at), moved);
    return static_cast<int>(at);
}

void Drag(HWND hwnd, Rebar& r, POINT p)
{
    Band& b = r.bands[static_cast<size_t>(r.drag)];
    const int rowHeight = b.rc.bottom - b.rc.top;
    // Two pixels of slack keep a small wobble at the edge from throwing the band into another row.
    if (p.y < b.rc.top - 2 || p.y >= b.rc.bottom + 2)
    {
        int row = b.row + (p.y < b.rc.top ? -1 : 1);
        if (row < 0)
            return;
        if (row > r.rows)
            row = r.rows;
        const std::vector<int> mine = RowBands(r, b.row);
        if (row == r.rows && mine.size() == 1)
            return; // already alone on the last row
        // The band has a new index, so the drag must continue with that one. dragFrom is reset
        // below so that width changes are measured from this point.
        r.drag = MoveToRow(r, r.drag, row);
        (void)rowHeight;
        RebarLayout(hwnd, r);
        r.dragFrom = p;
        return;
    }
    const std::vector<int> row = RowBands(r, b.row);
    const auto it = std::find(row.begin(), row.end(), r.drag);
    // The first band of a row has no neighbour on its left to trade room with.
    if (it == row.begin() || it == row.end())
        return;
    Band& before = r.bands[static_cast<size_t>(*(it - 1))];
    const int dx = p.x - r.dragFrom.x;
    const int wanted = static_cast<int>(before.rc.right - before.rc.left) + dx;
    // Example: the band before is 150 wide with a minimum of 112 and the pointer went 60 to the
    // left. wanted is 90, w is 112 and give is -38, so the dragged band grows by 38.
    const int w = std::max(MinWidth(before), wanted);
    const int give = w - static_cast<int>(before.rc.right - before.rc.left);
    if (give == 0)
        return;
    before.cx = static_cast<UINT>(w);
    b.cx = static_cast<UINT>(std::max(MinWidth(b), static_cast<int>(b.rc.right - b.rc.left) - give));
    // Advances by the room really traded, not to the pointer. In the example 22 pixels stay open
    // and must be travelled back before the bands move again.
    r.dragFrom.x += give;
    RebarLayout(hwnd, r);
}

BOOL RebarInsert(HWND hwnd, Rebar& r, WPARAM index, const REBARBANDINFOA* info)
{
    if (info == nullptr || info->cbSize < sizeof(UINT) * 2)
        return FALSE;
    Band b;
    Store(b, *info);
    if (b.child != nullptr)
    {
        if (GetParent(b.child) != hwnd)
            SetParent(b.child, hwnd);
    }
    // An index of -1 asks for the end of the list; one beyond the end is treated the same.
    const size_t at = (static_cast<int>(index) < 0 || index > r.bands.size()) ? r.bands.size() : index;
    r.bands.insert(r.bands.begin() + static_cast<long>(at), b);
    RebarLayout(hwnd, r);
    return TRUE;
}

} // namespace

LRESULT detail::bars::RebarProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_NCCREATE)
    {
        detail::bars::Attach<Rebar>(hwnd);
        return DefWindowProc(hwnd, msg, wParam, lParam);
    }
    Rebar* state = detail::bars::State<Rebar>(hwnd);
    if (state == nullptr)
        return DefWindowProc(hwnd, msg, wParam, lParam);
    Rebar& r = *state;
    switch (msg)
    {
    case WM_CREATE:
        RebarLayout(hwnd, r);
        return 0;
    case WM_NCDESTROY:
        detail::bars::Detach<Rebar>(hwnd);
        return DefWindowProc(hwnd, msg, wParam, lParam);
    // RebarPaint fills the whole client area, so erasing first would just flicker.
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT:
        RebarPaint(hwnd, r);
        return 0;
    case WM_SIZE:
        RebarLayout(hwnd, r);
        return 0;
    case WM_NOTIFY:
    case WM_COMMAND:
    case WM_DRAWITEM:
        // Children's notices go to the rebar's own parent.
        if (const HWND target = detail::bars::NotifyTarget(hwnd))
            return SendMessage(target, msg, wParam, lParam);
        return 0;
    case WM_LBUTTONDOWN:
    {
        const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        const int band = GripperAt(r, p);
        if (band < 0 || (RebarStyle(hwnd) & RBS_FIXEDORDER && false))
            return 0;
        if (RebarNotify(hwnd, RBN_BEGINDRAG, band, r) != 0)
            return 0;
        // The parent's handler may have destroyed the rebar, so its state is looked up again
        // before it is written to.
        Rebar* again = detail::bars::State<Rebar>(hwnd);
        if (again == nullptr)
            return 0;
        again->drag = band;
        again->dragFrom = p;
        SetCapture(hwnd);
        return 0;
    }
    case WM_MOUSEMOVE:
        // The upper bound matters when bands were deleted during the drag.
        if (r.drag >= 0 && r.drag < static_cast<int>(r.bands.size()))
            Drag(hwnd, r, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        return 0;
    case WM_LBUTTONUP:
    case WM_CAPTURECHANGED:
    {
        if (r.drag < 0)
            return 0;
        const int band = r.drag;
        // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED back here. That nested call
        // then returns at once, and RBN_ENDDRAG goes out a single time.
        r.drag = -1;
        if (msg == WM_LBUTTONUP && GetCapture() == hwnd)
            ReleaseCapture();
        RebarNotify(hwnd, RBN_ENDDRAG, band, r);
        if (detail::bars::State<Rebar>(hwnd) != nullptr)
            RebarNotify(hwnd, RBN_LAYOUTCHANGED, -1, *detail::bars::State<Rebar>(hwnd));
        return 0;
    }
    case WM_LBUTTONDBLCLK:
    {
        // RBS_DBLCLKTOGGLE: a double click on a gripper gives the band its ideal width.
        const int band = GripperAt(r, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        if (band >= 0 && (RebarStyle(hwnd) & RBS_DBLCLKTOGGLE))
        {
            Band& b = r.bands[static_cast<size_t>(band)];
            // cxIdeal is the width of the child alone, so gripper and gap are added: 200 becomes
            // 212. Zero means none was given, and the width stays.
            b.cx = b.cxIdeal > 0 ? b.cxIdeal + static_cast<UINT>(Gripper(b) + kBandGap) : b.cx;
            RebarLayout(hwnd, r);
            RebarNotify(hwnd, RBN_LAYOUTCHANGED, -1, r);
        }
        return 0;
    }
    case RB_SETBARINFO:
        return TRUE;
    case RB_INSERTBANDA:
        return RebarInsert(hwnd, r, wParam, reinterpret_cast<const REBARBANDINFOA*>(lParam));
    case RB_DELETEBAND:
    {
        if (wParam >= r.bands.size())
            return FALSE;
        // Sent while the band still exists, so that the parent can query it. The handler may
        // change the list, which is why state and index are checked anew.
        RebarNotify(hwnd, RBN_DELETINGBAND, static_cast<int>(wParam), r);
        Rebar* again = detail::bars::State<Rebar>(hwnd);
        if (again == nullptr || wParam >= again->bands.size())
            return FALSE;
        // A copy, because RBN_DELETEDBAND describes the band after it was erased. The child window
        // is hidden, not destroyed.
        const Band gone = again->bands[wParam];
        if (gone.child != nullptr && IsWindow(gone.child))
            ShowWindow(gone.child, SW_HIDE);
        again->bands.erase(again->bands.begin() + static_cast<long>(wParam));
        RebarLayout(hwnd, *again);
        NMREBAR nm;
        nm.dwMask = RBBIM_ID | RBBIM_STYLE | RBBIM_LPARAM;
        nm.uBand = static_cast<UINT>(wParam);
        nm.fStyle = gone.style;
        nm.wID = gone.id;
        nm.lParam = gone.lParam;
        detail::bars::SendNotify(hwnd, &nm.hdr, RBN_DELETEDBAND);
        return TRUE;
    }
    case RB_GETBANDCOUNT:
        return static_cast<LRESULT>(r.bands.size());
    case RB_GETROWCOUNT:
        return r.rows;
    case RB_GETBARHEIGHT:
        return r.height;
    case RB_GETROWHEIGHT:
        if (wParam >= r.bands.size())
            return 0;
        return r.bands[wParam].rc.bottom - r.bands[wParam].rc.top;
    case RB_GETBANDINFOA:
    {
        auto* info = reinterpret_cast<REBARBANDINFOA*>(lParam);
        if (info == nullptr || wParam >= r.bands.size())
            return FALSE;
        Fetch(r.bands[wParam], info);
        return TRUE;
    }
    case RB_SETBANDINFOA:
    {
        const auto* info = reinterpret_cast<const REBARBANDINFOA*>(lParam);
        if (info == nullptr || wParam >= r.bands.size())
            return FALSE;
        Band& b = r.bands[wParam];
        const HWND oldChild = b.child;
        Store(b, *info);
        if (b.child != oldChild && b.child != nullptr && GetParent(b.child) != hwnd)
            SetParent(b.child, hwnd);
        RebarLayout(hwnd, r);
        return TRUE;
    }
    case RB_IDTOINDEX:
        for (size_t i = 0; i < r.bands.size(); ++i)
            if (r.bands[i].id == static_cast<UINT>(wParam))
                return static_cast<LRESULT>(i);
        return -1;
    case RB_SHOWBAND:
    {
        if (wParam >= r.bands.size())
            return FALSE;
        Band& b = r.bands[wParam];
        // Just the flag changes here; RebarLayout then hides or shows the child and closes or
        // opens the space.
        b.style = lParam ? (b.style & ~RBBS_HIDDEN) : (b.style | RBBS_HIDDEN);
        RebarLayout(hwnd, r);
        return TRUE;
    }
    case RB_MOVEBAND:
    {
        if (wParam >= r.bands.size() || static_cast<size_t>(lParam) >= r.bands.size())
            return FALSE;
        // lParam counts in the list without the band, which makes it the final index: A B C D with
        // 1 moved to 3 gives A C D B. A negative lParam turns huge as size_t and is refused.
        const Band b = r.bands[wParam];
        r.bands.erase(r.bands.begin() + static_cast<long>(wParam));
        r.bands.insert(r.bands.begin() + lParam, b);
        RebarLayout(hwnd, r);
        return TRUE;
    }
    case RB_GETRECT:
    {
        auto* out = reinterpret_cast<RECT*>(lParam);
        if (out == nullptr || wParam >= r.bands.size())
            return FALSE;
        *out = r.bands[wParam].rc;
        return TRUE;
    }
    default:
        return DefWindowProc(hwnd, msg, wParam, lParam);
    }
}

} // namespace win
