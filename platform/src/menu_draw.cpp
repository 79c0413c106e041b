/*
 * Measures, lays out and paints the items of popup menus and menu bars, and finds the bar item
 * under a point. The painting routines store each item's rectangle in the menu object as they go,
 * and hit testing reads those rectangles back, so a bar has to be drawn before a point can be
 * matched to its items. Popup size and popup rows are built from the same per-item heights, which
 * keeps the window and its contents in step. The highlighted bar item is remembered per window in
 * a map, and setting it redraws the bar.
 */
#include "menu_internal.h"
#include "ui_draw.h"
#include "window_internal.h"

#include <algorithm>
#include <map>

namespace win
{
namespace
{

constexpr int kItemHeight = 19;
constexpr int kSeparatorHeight = 9;
constexpr int kCheckColumn = 20; // room for a check mark left of the text
constexpr int kArrowColumn = 16; // room for a submenu arrow right of the text
constexpr int kShortcutGap = 24;
constexpr int kBarPadding = 6;

std::map<HWND, int>& BarHot()
{
    static std::map<HWND, int> hot;
    return hot;
}

// Holds a memory device context with the menu font selected, so popup text can be measured before
// its window exists.
class MemoryDC
{
  public:
    MemoryDC() : dc_(CreateCompatibleDC(nullptr)) { SelectObject(dc_, detail::UiFont()); }
    ~MemoryDC() { DeleteDC(dc_); }
    HDC get() const { return dc_; }

  private:
    HDC dc_;
};

// The first stroke falls over three columns and the second rises over four, so the tick is seven
// columns wide, from x to x + 6.
void DrawCheck(HDC hdc, int x, int y, COLORREF color)
{
    // A tick of two strokes, two pixels thick.
    for (int i = 0; i < 3; ++i)
        detail::FillSolid(hdc, RECT{x + i, y + 2 + i, x + i + 1, y + 4 + i}, color);
    for (int i = 0; i < 4; ++i)
        detail::FillSolid(hdc, RECT{x + 3 + i, y + 3 - i, x + 4 + i, y + 5 - i}, color);
}

} // namespace

namespace detail
{

int MenuItemHeight(const MenuItem& item)
{
    return (item.type & MF_SEPARATOR) ? kSeparatorHeight : kItemHeight;
}

SIZE MeasurePopup(HMENU menu)
{
    const MenuObject* m = LookupMenu(menu);
    SIZE size{0, 0};
    if (m == nullptr)
        return size;
    MemoryDC dc;
    int label = 0, shortcut = 0, height = 0;
    for (const MenuItem& item : m->items)
    {
        height += MenuItemHeight(item);
        if (item.type & MF_SEPARATOR)
            continue;
        label = std::max(label, MnemonicTextWidth(dc.get(), MenuLabel(item.text)));
        const std::string right = MenuShortcut(item.text);
        if (!right.empty())
            shortcut = std::max(shortcut, MnemonicTextWidth(dc.get(), right));
    }
    // With a 50 pixel label and a 30 pixel shortcut this gives 20 + 50 + 24 + 30 + 16 = 140; with
    // no shortcut in the whole menu the gap goes too, leaving 86.
    size.cx = kCheckColumn + label + (shortcut > 0 ? kShortcutGap + shortcut : 0) + kArrowColumn;
    size.cy = std::max(height, 4);
    return size;
}

void LayOutPopupItems(HMENU menu)
{
    MenuObject* m = LookupMenu(menu);
    if (m == nullptr)
        return;
    const SIZE size = MeasurePopup(menu);
    int y = 0;
    for (MenuItem& item : m->items)
    {
        const int h = MenuItemHeight(item);
        // Rows are stacked without gaps: an item, a separator and an item take 0 to 19, 19 to 28
        // and 28 to 47.
        item.rect = RECT{0, y, size.cx, y + h};
        y += h;
    }
}

void DrawPopupItems(HDC hdc, HMENU menu, int hot)
{
    MenuObject* m = LookupMenu(menu);
    if (m == nullptr)
        return;
    SelectObject(hdc, UiFont());
    LayOutPopupItems(menu);
    const SIZE size = MeasurePopup(menu);
    const int textHeight = UiTextHeight(hdc);
    for (size_t i = 0; i < m->items.size(); ++i)
    {
        MenuItem& item = m->items[i];
        const int h = MenuItemHeight(item);
        const int y = item.rect.top;
        if (item.type & MF_SEPARATOR)
        {
            FillSolid(hdc, item.rect, GetSysColor(COLOR_MENU));
            // For the separator height of 9 the dark line falls on y + 3 and the light one on y +
            // 4, which gives an etched look.
            const int mid = y + h / 2 - 1;
            FillSolid(hdc, RECT{1, mid, size.cx - 1, mid + 1}, GetSysColor(COLOR_BTNSHADOW));
            FillSolid(hdc, RECT{1, mid + 1, size.cx - 1, mid + 2},
                      GetSysColor(COLOR_BTNHIGHLIGHT));
            continue;
        }
        const bool lit = static_cast<int>(i) == hot;
        const bool grey = (item.state & MFS_GRAYED) != 0;
        FillSolid(hdc, item.rect, GetSysColor(lit ? COLOR_HIGHLIGHT : COLOR_MENU));
        COLORREF ink = GetSysColor(lit ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT);
        // Grey wins over the highlight colour for the text, while the highlighted background
        // stays.
        if (grey)
            ink = GetSysColor(COLOR_GRAYTEXT);
        const int ty = y + (h - textHeight) / 2;
        if (item.state & MF_CHECKED)
            DrawCheck(hdc, 6, y + (h - 7) / 2, ink);
        DrawMnemonicText(hdc, kCheckColumn, ty, MenuLabel(item.text), ink);
        const std::string right = MenuShortcut(item.text);
        if (!right.empty())
        {
            const int w = MnemonicTextWidth(hdc, right);
            DrawMnemonicText(hdc, size.cx - kArrowColumn - w, ty, right, ink);
        }
        if (item.submenu != nullptr)
            DrawArrowGlyph(hdc, RECT{size.cx - kArrowColumn, y, size.cx, y + h}, 'r', ink);
    }
}

void DrawMenuBarItems(HDC hdc, HMENU menu, const RECT& bar, int hot)
{
    MenuObject* m = LookupMenu(menu);
    // Filled before the null check, so a bar whose menu is gone is still cleared.
    FillSolid(hdc, bar, GetSysColor(COLOR_MENU));
    if (m == nullptr)
        return;
    SelectObject(hdc, UiFont());
    const int textHeight = UiTextHeight(hdc);
    int x = bar.left;
    for (size_t i = 0; i < m->items.size(); ++i)
    {
        MenuItem& item = m->items[i];
        const std::string label = MenuLabel(item.text);
        const int w = MnemonicTextWidth(hdc, label) + 2 * kBarPadding;
        item.rect = RECT{x, bar.top, x + w, bar.bottom};
        const bool lit = static_cast<int>(i) == hot;
        if (lit)
            FillSolid(hdc, item.rect, GetSysColor(COLOR_HIGHLIGHT));
        COLORREF ink = GetSysColor(lit ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT);
        if (item.state & MFS_GRAYED)
            ink = GetSysColor(COLOR_GRAYTEXT);
        DrawMnemonicText(hdc, x + kBarPadding, bar.top + (bar.bottom - bar.top - textHeight) / 2,
                         label, ink);
        x += w;
    }
}

int MenuBarItemAt(HMENU menu, POINT pt)
{
    const MenuObject* m = LookupMenu(menu);
    if (m == nullptr)
        return -1;
    for (size_t i = 0; i < m->items.size(); ++i)
    {
        if (RectContains(m->items[i].rect, pt))
            return static_cast<int>(i);
    }
    return -1;
}

int MenuBarHot(HWND hwnd)
{
    auto it = BarHot().find(hwnd);
    return it == BarHot().end() ? -1 : it->second;
}

void SetMenuBarHot(HWND hwnd, int index)
{
    // A negative index removes the entry, so MenuBarHot then reports -1 and the map keeps no
    // window without a highlight.
    if (index < 0)
        BarHot().erase(hwnd);
    else
        BarHot()[hwnd] = index;
    DrawMenuBar(hwnd);
}

} // namespace detail
} // namespace win
