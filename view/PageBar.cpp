/*
 * Keeps a strip of page icons with Previous and Next arrows on the tool bar. gPageBar holds the
 * one live state: the page index of the first icon, how many are shown, how many fit, and the
 * palette of buttons. Indices below 0 are master pages, so icon i stands for page first + i.
 * CreatePageBar makes the buttons; UpdatePageBar then measures the room, FitPageBar picks the
 * range and PlaceAndShow applies it. Clicks arrive through PageBarCommand, which moves the view.
 * Views carry their own copy of the numbers, written by SavePageBarToView and read back by
 * RestorePageBarFromView.
 */
#include "view/PageBar.h"

#include "midi/MidiPlayer.h"
#include "model/ScoreDocument.h"
#include "model/ScorePage.h"
#include "render/PageGeometry.h"
#include "shell/AllSettings.h"
#include "shell/DialogRunners.h"
#include "shell/Options.h"
#include "shell/PageLayoutDialogs.h"
#include "shell/Toolbars.h"
#include "model/UserServices.h"
#include "view/CachedBitmaps.h"
#include "view/CurrentPage.h"
#include "view/ScoreView.h"
#include "win/commctrl.h"
#include "win/controls.h"
#include "win/dialog.h"
#include "win/gdi.h"
#include "win/messages.h"
#include "win/resource.h"
#include "win/window.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

PageBarState gPageBar;
win::HFONT gPageIconFont = nullptr;
win::HFONT gPageIconFontMid = nullptr;
win::HFONT gPageIconFontSmall = nullptr;
win::HBRUSH gPageIconBrush = nullptr;

namespace
{
constexpr int kArrowWidth = 8;
constexpr int kArrowHeight = 15;
constexpr int kVerticalCell = 23;
// From an icon's left edge to the right edge of the Next arrow behind it.
constexpr int kNextArrowReach = 19 + kArrowWidth;
constexpr int kPreviousPageText = 1595;
constexpr int kNextPageText = 1537;
constexpr int kLowResourceText = 435;

// Where the page icons start along the bar: 16 pixels behind the last tool button, or 0 when the
// bar has no buttons.
int gXOffset = 0;
// The size of one frame in the arrow strip. These values serve until CreatePageBar reads the real
// bitmap.
win::SIZE gArrowCell{10, 13};

bool Running()
{
    return gPlayer.playing || gPlayer.recording;
}

bool Vertical()
{
    // Sides 1 and 3 are the upright ones; the rest of the code swaps rows and columns on this
    // answer.
    const int side = User().ToolbarSide();
    return side == 1 || side == 3;
}

int Thickness()
{
    // The size across the bar, which is its width when upright. Without a tool bar the rectangle
    // stays empty and the result is 0.
    win::RECT r{};
    if (gToolToolbar)
        win::GetClientRect(gToolToolbar, &r);
    return Vertical() ? r.right - r.left : r.bottom - r.top;
}

int FirstColumn()
{
    // Icons sit on a grid of columns, so the pixel offset is turned into a column number. With no
    // offset the icons begin at column 1, which leaves column 0 for the Previous arrow.
    return gXOffset ? (gXOffset + 38) / kPageIconCell : 1;
}

// The lowest first index: the left master page only with facing pages.
int LowestIndex(const ScoreDocument* document)
{
    return document && document->settings.facingPages ? -2 : -1;
}

int CurrentIndex(const ScoreView* view)
{
    return view && view->location.page ? view->location.page->pageIndex : 0;
}

int PageCount(const ScoreView* view)
{
    return view && view->document ? view->document->settings.pageCount : 0;
}

void MoveButton(win::HWND button, int x, int y, int width, int height)
{
    if (button)
        win::SetWindowPos(button, nullptr, x, y, width, height,
                          win::SWP_NOZORDER | win::SWP_NOACTIVATE);
}

// The icon's window position (its cell, as the palette lays it out).
win::POINT IconOrigin(int icon)
{
    // Out-of-range icons are held to the nearest record. A record in column 1 with xOffset -3
    // starts at x = kPageIconWidth - 1: one cell of width + 1, less 3, plus 1.
    const ToolRecord& r = gPageBar.icons[std::clamp(icon, 0, kPageIcons - 1)];
    return {r.column * (kPageIconWidth + 1) + r.xOffset + 1,
            r.row * (kPageIconHeight + 1) + r.yOffset + 1};
}

void PlaceArrows()
{
    // An empty bar is treated as having one icon, so Next still gets a position behind it.
    const int last = std::max(gPageBar.shown - 1, 0);
    const win::POINT first = IconOrigin(0);
    const win::POINT end = IconOrigin(last);
    if (Vertical())
    {
        const int x = (Thickness() - kArrowWidth) / 2;
        MoveButton(gPageBar.previous, x, first.y - 19, kArrowWidth, kArrowHeight);
        MoveButton(gPageBar.next, x, end.y + kPageIconHeight + 4, kArrowWidth, kArrowHeight);
        return;
    }
    MoveButton(gPageBar.previous, gXOffset + 2, first.y + 10, kArrowWidth, kArrowHeight);
    MoveButton(gPageBar.next, end.x + 19, end.y + 10, kArrowWidth, kArrowHeight);
}

void ShowIcons(int from, int to, int show)
{
    // The range runs up to but not including to, and is cut to the existing records. Icons being
    // shown are also disabled while the player is playing or recording.
    for (int i = std::max(from, 0); i < std::min(to, kPageIcons); ++i)
        if (win::HWND button = gPageBar.icons[i].button)
        {
            win::ShowWindow(button, show ? win::SW_SHOW : win::SW_HIDE);
            if (show)
                win::EnableWindow(button, !Running());
        }
}

void RedrawIcons()
{
    for (int i = 0; i < gPageBar.shown && i < kPageIcons; ++i)
        if (win::HWND button = gPageBar.icons[i].button)
        {
            win::InvalidateRect(button, nullptr, 0);
            win::UpdateWindow(button);
        }
}

void SelectCurrentIcon(ScoreView* view)
{
    // With first at -2, page index 3 is icon 5. A page outside the strip is held to the nearest
    // record, as the value is stored in 8 bits without a sign.
    const int selected = CurrentIndex(view) - gPageBar.first;
    gPageBar.palette.selected = static_cast<std::uint8_t>(std::clamp(selected, 0, kPageIcons - 1));
}

// The room along the tool bar, in icons.
int IconsThatFit()
{
    win::RECT r{};
    win::GetClientRect(gToolToolbar, &r);
    if (!Vertical())
    {
        // Icons and the Next arrow behind the last one must lie on the bar,
        // which they share with the bar's own buttons.
        const int start = IconOrigin(0).x;
        // The room is measured between the left edges of the first and last icon, since
        // kNextArrowReach already covers the last icon and its arrow. The added 1 counts the first
        // icon: room for three cells gives four icons.
        const int room = r.right - r.left - start - kNextArrowReach;
        return std::max(room / kPageIconCell + 1, 1);
    }
    // The bar's length is rounded up to whole cells of 23, and one more cell is added when
    // rounding gained less than 15 pixels. A length of 400 becomes 414, a gain of 14, and so 437.
    const int top = r.top / kVerticalCell * kVerticalCell;
    int bottom = (r.bottom + kVerticalCell - 1) / kVerticalCell * kVerticalCell;
    if (bottom - r.bottom < 15)
        bottom += kVerticalCell;
    return std::max((bottom - top - kPageIconHeight) / kVerticalCell - 1, 1);
}

void PlaceAndShow(ScoreView* view, int oldShown, int enableArrows)
{
    PlaceArrows();
    ShowIcons(0, gPageBar.shown, 1);
    // Hides the icons left over when the bar has become shorter; when it has grown, the range is
    // empty or holds just the next icon.
    ShowIcons(gPageBar.shown, oldShown + 1, 0);
    const bool previous =
        gPageBar.first >= 0 || (view->document->settings.facingPages && gPageBar.first == -1);
    // Previous is shown while something lies before the first icon: from -1 on with facing pages,
    // else from 0 on. A call that leaves the arrows' enabling alone shows it regardless.
    win::ShowWindow(gPageBar.previous, previous || !enableArrows ? win::SW_SHOW : win::SW_HIDE);
    win::ShowWindow(gPageBar.next, win::SW_SHOW);
    if (enableArrows)
        for (win::HWND arrow : {gPageBar.previous, gPageBar.next})
            win::EnableWindow(arrow, !Running());
    SavePageBarToView(view);
}

// Registers or renews the arrow's tool tip with the string's current text.
void ArrowTooltip(win::HWND arrow, int textId, win::UINT message)
{
    if (!gPaletteTooltip || !arrow)
        return;
    char text[80] = {};
    User().String(textId, text, sizeof text);
    win::TOOLINFO info{};
    info.cbSize = sizeof info;
    // With TTF_IDISHWND the tool is identified by the arrow's handle in uId together with hwnd.
    // Both must be the same when adding and updating, or the tool tip control would not find the
    // entry.
    info.uFlags = win::TTF_IDISHWND | win::TTF_SUBCLASS;
    info.hwnd = gToolToolbar;
    info.uId = reinterpret_cast<win::UINT_PTR>(arrow);
    info.lpszText = text;
    win::SendMessage(gPaletteTooltip, message, 0, reinterpret_cast<win::LPARAM>(&info));
}

win::HFONT MakeFont(int height, int weight)
{
    // A positive lfHeight asks for the height of the character cell, not of the characters alone.
    win::LOGFONTA font{};
    font.lfHeight = height;
    font.lfWeight = weight;
    std::snprintf(font.lfFaceName, sizeof font.lfFaceName, "%s", "Arial");
    return win::CreateFontIndirect(&font);
}
} // namespace

void CreatePageIconFonts(int screenWidth)
{
    // Existing fonts and the brush are released first, so the function can be called again without
    // leaking them.
    DeletePageIconFonts();
    gPageIconFont = MakeFont(screenWidth <= 640 ? 11 : 13, 700);
    gPageIconFontMid = MakeFont(11, 700);
    gPageIconFontSmall = MakeFont(9, 400);
    gPageIconBrush = win::CreateSolidBrush(gPageIconColor);
}

void DeletePageIconFonts()
{
    for (win::HFONT* font : {&gPageIconFont, &gPageIconFontMid, &gPageIconFontSmall})
        if (*font)
        {
            win::DeleteObject(*font);
            *font = nullptr;
        }
    if (gPageIconBrush)
        win::DeleteObject(gPageIconBrush);
    gPageIconBrush = nullptr;
}

int CreatePageBar()
{
    if (!gToolToolbar)
        return 0;
    // A bar made before (for an earlier frame) goes first.
    DestroyPageBar();
    // The icons share the bar with its own buttons, so their start depends on the last button: a
    // right edge at 300 puts gXOffset at 316.
    const int buttons = static_cast<int>(win::SendMessage(gToolToolbar, win::TB_BUTTONCOUNT, 0, 0));
    gXOffset = 0;
    if (buttons > 0)
    {
        win::RECT item{};
        win::SendMessage(gToolToolbar, win::TB_GETITEMRECT, static_cast<win::WPARAM>(buttons - 1),
                         reinterpret_cast<win::LPARAM>(&item));
        gXOffset = item.right + 16;
    }
    // The tool tip window is made once and reused; DestroyPageBar leaves it alone, so a bar made
    // again finds it here.
    if (!gPaletteTooltip)
    {
        gPaletteTooltip = win::CreateWindowEx(
            0, win::TOOLTIPS_CLASS, nullptr, win::WS_POPUP | win::TTS_ALWAYSTIP | win::TTS_NOPREFIX,
            0, 0, 0, 0, User().Frame(), nullptr, nullptr, nullptr);
        if (gPaletteTooltip)
            win::SendMessage(gPaletteTooltip, win::TTM_SETDELAYTIME, win::TTDT_INITIAL, 300);
    }
    if (win::HBITMAP arrows = CachedBitmap(kCachedBitmapFirst, kPageArrowsKey, 0))
    {
        // The strip holds kArrowFrames pictures side by side, so one frame is that fraction of its
        // width.
        win::BITMAP info{};
        if (win::GetObject(arrows, sizeof info, &info))
            gArrowCell = {info.bmWidth / kArrowFrames, info.bmHeight};
    }
    // A first position for the arrows, which PlaceArrows replaces when the bar is shown.
    int x = 2;
    int y = (Thickness() - kPageIconHeight) / 2;
    if (Vertical())
    {
        x = (Thickness() - kPageIconWidth) / 2;
        y = 2;
    }
    x += gXOffset;
    // Pairs each arrow with the member of gPageBar that is to receive its handle, so the loop
    // below can store it.
    const struct
    {
        win::UINT id;
        int text;
        win::HWND* window;
    } arrows[] = {{kPreviousPageButton, kPreviousPageText, &gPageBar.previous},
                  {kNextPageButton, kNextPageText, &gPageBar.next}};
    for (const auto& arrow : arrows)
    {
        *arrow.window = win::CreateWindowEx(
            0, "button", nullptr, win::WS_CHILD | win::WS_VISIBLE | win::BS_OWNERDRAW, x, y,
            2 * gArrowCell.cx, gArrowCell.cy, gToolToolbar,
            reinterpret_cast<win::HMENU>(static_cast<win::INT_PTR>(arrow.id)), nullptr, nullptr);
        ArrowTooltip(*arrow.window, arrow.text, win::TTM_ADDTOOL);
    }
    std::fill(std::begin(gPageBar.icons), std::end(gPageBar.icons), ToolRecord{});
    const int firstColumn = FirstColumn();
    for (int i = 0; i < kPageIcons; ++i)
    {
        ToolRecord& r = gPageBar.icons[i];
        r.paletteId = 1;
        r.index = static_cast<std::uint8_t>(i);
        // Columns are stored in a signed byte, so they are capped at 127 to keep them from turning
        // negative.
        r.column = static_cast<std::int8_t>(std::min(firstColumn + i, 127));
        r.row = 0;
        r.style = kToolStyleCommand;
        r.xOffset = -3;
        r.yOffset = 7;
        r.width = kPageIconWidth;
        r.height = kPageIconHeight;
    }
    gPageBar.first = -2;
    gPageBar.shown = 0;
    // Hosted in the frame, which receives the icons' command; the icons
    // themselves sit on the tool bar.
    gPageBar.palette = ToolPalette{};
    gPageBar.palette.AttachToWindow(User().Frame() ? User().Frame() : gToolToolbar, gPageBar.icons, 2);
    if (!gPageBar.palette.window)
    {
        char text[160] = {};
        User().String(kLowResourceText, text, sizeof text);
        User().InternalError((std::string(text) + " Pagers").c_str());
        return 0;
    }
    for (int i = 0; i < kPageIcons; ++i)
        if (win::HWND button = gPageBar.icons[i].button)
        {
            // The buttons were made as children of the palette's host; they move to the tool bar
            // and stay hidden until the bar is updated for a view.
            win::SetParent(button, gToolToolbar);
            win::ShowWindow(button, win::SW_HIDE);
        }
    // With first at -2, icon 2 stands for page index 0, so the first real page starts out
    // selected.
    gPageBar.palette.selected = 2;
    gPageBar.palette.commandId = kPageIconCommand;
    gPageBar.palette.draw = DrawPageIcon;
    win::ShowWindow(gPageBar.previous, win::SW_HIDE);
    win::ShowWindow(gPageBar.next, win::SW_HIDE);
    return 1;
}

void UpdatePageBarTooltips()
{
    ArrowTooltip(gPageBar.previous, kPreviousPageText, win::TTM_UPDATETIPTEXT);
    ArrowTooltip(gPageBar.next, kNextPageText, win::TTM_UPDATETIPTEXT);
}

void DestroyPageBar()
{
    // The palette is unregistered while its state is still whole, and the handles are used before
    // the reset below clears them. IsWindow covers buttons that were already destroyed together
    // with their parent.
    UnregisterPalette(&gPageBar.palette);
    for (ToolRecord& r : gPageBar.icons)
        if (r.button && win::IsWindow(r.button))
            win::DestroyWindow(r.button);
    for (win::HWND arrow : {gPageBar.previous, gPageBar.next})
        if (arrow && win::IsWindow(arrow))
            win::DestroyWindow(arrow);
    gPageBar = PageBarState{};
    gXOffset = 0;
}

void LayoutPageBar()
{
    // The palette has no table until CreatePageBar has run, so earlier calls do nothing.
    if (!gToolToolbar || !gPageBar.palette.table)
        return;
    const int thickness = Thickness();
    const int buttonSize = gSmallToolBars ? 16 : 24;
    for (int i = 0; i < kPageIcons; ++i)
    {
        ToolRecord& r = gPageBar.icons[i];
        if (Vertical())
        {
            // Centres the icon across an upright bar and moves an even result one pixel on, so x
            // is always odd.
            int x = (thickness - kPageIconWidth) / 2;
            if (x % 2 == 0)
                ++x;
            r.column = 0;
            // Rows start at 1 when upright, which leaves the space above the first icon to the
            // Previous arrow.
            r.row = static_cast<std::int8_t>(std::min(i + 1, 127));
            r.xOffset = static_cast<std::int8_t>(x);
            r.yOffset = 7;
        }
        else
        {
            r.column = static_cast<std::int8_t>(std::min(FirstColumn() + i, 127));
            r.row = 0;
            r.xOffset = -3;
            r.yOffset = static_cast<std::int8_t>((buttonSize - kPageIconHeight) / 2);
        }
    }
    // The buttons take their places from the records, which must be up to date before this call.
    // Next is not moved here, as its place depends on how many icons are shown.
    gPageBar.palette.LayoutButtons();
    const win::POINT first = IconOrigin(0);
    if (Vertical())
        MoveButton(gPageBar.previous, (thickness - kArrowWidth) / 2, first.y - 19, kArrowWidth,
                   kArrowHeight);
    else
        MoveButton(gPageBar.previous, gXOffset + 2, first.y + 10, kArrowWidth, kArrowHeight);
}

// The bar shows the active view; another view's changes wait for its
// activation, which places the bar again.
static bool ShowsOtherView(const ScoreView* view)
{
    // With no active view the answer is false, so a view can still set up the bar before it
    // becomes active.
    const ScoreView* active = User().ActiveView();
    return active && active != view;
}

void UpdatePageBar(ScoreView* view)
{
    if (!gToolToolbar || !gPageBar.palette.table || !view || !view->document ||
        ShowsOtherView(view))
        return;
    if (view->scrollView)
    {
        HidePageBar();
        return;
    }
    // The room is measured anew here; RepositionPageBar reuses this stored value.
    gPageBar.fit = static_cast<std::int16_t>(IconsThatFit());
    const int count = PageCount(view);
    // After pages were removed the view may still point behind the end; it is moved to the last
    // page, because FitPageBar refuses an index out of range.
    if (CurrentIndex(view) > count - 1)
    {
        ScorePage* last = PageAt(view->document, count - 1);
        if (!last)
            return;
        view->location.page = last;
    }
    // Kept so that PlaceAndShow can hide the icons the new count no longer covers.
    const int oldShown = gPageBar.shown;
    // The bar has records for 64 icons only.
    gPageBar.shown =
        static_cast<std::int16_t>(std::min({count + 2, int{gPageBar.fit}, kPageIcons}));
    FitPageBar(view, count);
    PlaceAndShow(view, oldShown, 1);
}

void RepositionPageBar(ScoreView* view)
{
    // Does the work of UpdatePageBar with the room measured earlier, and leaves the arrows'
    // enabled state as it is.
    if (!gToolToolbar || !gPageBar.palette.table || !view || !view->document ||
        ShowsOtherView(view))
        return;
    if (view->scrollView)
    {
        HidePageBar();
        return;
    }
    const int count = PageCount(view);
    if (CurrentIndex(view) > count - 1)
    {
        ScorePage* last = PageAt(view->document, count - 1);
        if (!last)
            return;
        view->location.page = last;
    }
    const int oldShown = gPageBar.shown;
    // The 2 allows for both master pages; FitPageBar takes one off again when pages do not face.
    gPageBar.shown =
        static_cast<std::int16_t>(std::min({count + 2, int{gPageBar.fit}, kPageIcons}));
    FitPageBar(view, count);
    PlaceAndShow(view, oldShown, 0);
}

void FitPageBar(ScoreView* view, int pageCount)
{
    if (!view || !view->document)
        return;
    const int lowest = LowestIndex(view->document);
    const int current = CurrentIndex(view);
    // A current page outside the document leaves the bar as it was.
    if (current < lowest || current >= pageCount)
        return;
    // Three pages without facing pages give 3 + 1 = 4 icons at most, with facing pages 5. The next
    // line keeps room for the master pages and the first page, even where fewer icons fit.
    int shown = std::min<int>(gPageBar.shown, pageCount - lowest);
    shown = std::min(std::max(shown, -lowest + 1), kPageIcons);
    int first = gPageBar.first;
    if (first >= pageCount)
        first = pageCount - shown;
    first = std::max(first, lowest);
    // When everything fits, the bar starts at the lowest master page, whatever it was scrolled to
    // before.
    if (shown >= pageCount - lowest)
        first = lowest;
    else
    {
        // Scrolls no further than needed to bring the current page in. With first 0, five icons
        // and page 7 current, first becomes 7 - 5 + 1 = 3 and the bar shows 3 to 7.
        if (current < first)
            first = current;
        else if (current > first + shown - 1)
            first = std::max(current - shown + 1, lowest);
        // Pulls the bar back when it would run past the last page. With 8 pages, first 5 and five
        // icons, first drops to 3, so the last icon is page 7.
        while (first > lowest && first + shown - 1 > pageCount - 1)
            --first;
    }
    gPageBar.first = static_cast<std::int16_t>(first);
    gPageBar.shown = static_cast<std::int16_t>(shown);
    SelectCurrentIcon(view);
    RedrawIcons();
}

void RepaintPageBarButtons()
{
    // Also hides the records behind the shown ones, whatever state their buttons were in.
    ShowIcons(0, gPageBar.shown, 1);
    ShowIcons(gPageBar.shown, kPageIcons, 0);
    RedrawIcons();
    for (win::HWND arrow : {gPageBar.previous, gPageBar.next})
        if (arrow)
            win::ShowWindow(arrow, win::SW_SHOW);
}

void ShowPageBar()
{
    ShowIcons(0, gPageBar.shown, 1);
    for (win::HWND arrow : {gPageBar.previous, gPageBar.next})
        if (arrow)
            win::ShowWindow(arrow, win::SW_SHOW);
}

void HidePageBar()
{
    // The counts in gPageBar stay, so ShowPageBar can bring the same icons back.
    ShowIcons(0, gPageBar.shown, 0);
    for (win::HWND arrow : {gPageBar.previous, gPageBar.next})
        if (arrow)
            win::ShowWindow(arrow, win::SW_HIDE);
}

void ScrollPageBar(ScoreView* view, int forward)
{
    if (!view || !view->document)
        return;
    if (forward)
    {
        // Moves the strip on by one page and goes to the page now under the last icon. From first
        // 2 with five icons, first becomes 3 and the view goes to page 7.
        ++gPageBar.first;
        ScoreView::GoToPageIndex(view, gPageBar.first + gPageBar.shown - 1);
        SelectCurrentIcon(view);
        RedrawIcons();
        if (gPageBar.previous)
            win::ShowWindow(gPageBar.previous, win::SW_SHOW);
        SavePageBarToView(view);
        return;
    }
    const int lowest = LowestIndex(view->document);
    // Ctrl allows one step past the usual lowest index, which reaches the left master page in a
    // document without facing pages.
    const bool ctrl = (win::GetKeyState(win::VK_CONTROL) & 0x8000) != 0;
    // Never before the left master page.
    if ((gPageBar.first <= lowest && !ctrl) || gPageBar.first <= ScorePage::kLeftMasterIndex)
        return;
    --gPageBar.first;
    // The value is kept aside and written back after GoToPageIndex, so the step holds whatever
    // going to the page does to the bar.
    const int first = gPageBar.first;
    ScoreView::GoToPageIndex(view, first);
    gPageBar.first = static_cast<std::int16_t>(first);
    SelectCurrentIcon(view);
    RedrawIcons();
    // Nothing lies before the lowest page, so the arrow back goes away; scrolling forward shows it
    // again.
    if (gPageBar.first <= lowest && gPageBar.previous)
        win::ShowWindow(gPageBar.previous, win::SW_HIDE);
    SavePageBarToView(view);
}

void GrowPageBar(ScoreView* view)
{
    if (!view || !view->document || view->document->staffCount < 1 || gPageBar.shown >= kPageIcons)
        return;
    // Adds one icon at the end instead of scrolling, and moves Next behind it.
    ++gPageBar.shown;
    const win::POINT end = IconOrigin(gPageBar.shown - 1);
    MoveButton(gPageBar.next, end.x + 19, end.y + 10, kArrowWidth, kArrowHeight);
    gPageBar.palette.selected = static_cast<std::uint8_t>(gPageBar.shown - 1);
    const int index = gPageBar.first + gPageBar.shown - 1;
    // The view changes page only when the new icon lies behind the document's last page.
    if (index >= PageCount(view))
        ScoreView::GoToPageIndex(view, index);
    ShowIcons(0, gPageBar.shown, 1);
    RedrawIcons();
    // Next has just moved along the bar by about an icon's width; moving the pointer with it lets
    // the user click again without aiming anew.
    win::POINT cursor{};
    if (win::GetCursorPos(&cursor))
        win::SetCursorPos(cursor.x + kPageIconWidth, cursor.y);
    SavePageBarToView(view);
}

void OnPageIconCommand(ScoreView* view, int icon, int again)
{
    if (!view || !view->document)
        return;
    // A first click goes to the page: with first at -2, icon 5 leads to page index 3. A click on
    // the icon already chosen opens the page layout dialog instead.
    if (!again)
    {
        ScoreView::GoToPageIndex(view, gPageBar.first + icon);
        return;
    }
    // The dialog is for real pages that hold music, so master pages and pages without a system are
    // passed over.
    const ScorePage* page = view->location.page;
    if (!page || page->pageIndex < 0 || !page->firstSystem)
        return;
    RunPageLayoutDialog(view);
    view->InvalidateArea(view, nullptr);
    if (view->window)
        win::InvalidateRect(view->window, nullptr, 1);
}

int PageBarCommand(ScoreView* view, win::WPARAM wParam, win::LPARAM lParam)
{
    const win::UINT id = win::LOWORD(wParam);
    switch (id)
    {
    case kPreviousPageButton:
        ScrollPageBar(view, 0);
        break;
    case kNextPageButton:
        // The bar grows while it has unused room and starts at a real page; otherwise Next scrolls
        // it.
        if (gPageBar.first >= 0 && gPageBar.shown < gPageBar.fit)
            GrowPageBar(view);
        else
            ScrollPageBar(view, 1);
        break;
    case kPageIconCommand:
        OnPageIconCommand(view, static_cast<int>(lParam), win::HIWORD(wParam) == 1);
        break;
    default:
        // Zero tells the caller that the command is not one of the bar's, and the view is not
        // brought to the front.
        return 0;
    }
    // The view comes to the front with the keyboard, which a pressed
    // button of a bar made again would otherwise keep.
    ScoreView::BringToFront(view);
    return 1;
}

void DrawPageIcon(ScoreView* view, win::HDC dc, ToolRecord* record, int selected)
{
    if (!dc || !record)
        return;
    win::SelectClipRgn(dc, nullptr);
    const int position = record->index;
    // Buttons beyond the shown count have no page to stand for and are left undrawn.
    if (position >= gPageBar.shown)
        return;
    ScoreDocument* document = view ? view->document : nullptr;
    const int page = gPageBar.first + position;
    // Master pages that are not selected have frames of their own, 12 and 13. The others combine
    // two bits, 1 for selected and 2 for a left-hand page, so a selected left-hand page is frame
    // 3.
    int frame = page == ScorePage::kLeftMasterIndex ? 12 : 13;
    if (selected || page >= 0)
        frame = (selected ? 1 : 0) + (document && IsLeftHandPage(document, page) ? 2 : 0);
    if (win::HBITMAP strip = CachedBitmap(kCachedBitmapFirst, kPageIconsKey, 0))
        if (win::HDC memory = win::CreateCompatibleDC(dc))
        {
            const win::HGDIOBJ old = win::SelectObject(memory, strip);
            win::BitBlt(dc, 0, 0, kPageIconWidth, kPageIconHeight, memory, frame * kPageIconWidth,
                        0, win::SRCCOPY);
            // A bitmap must be selected out of a device context before that context is deleted;
            // the cached strip is left for the next drawing.
            win::SelectObject(memory, old);
            win::DeleteDC(memory);
        }
    const int number = document ? PageNumberAtIndex(document, page) : page + 1;
    // Longer numbers take a smaller font to stay inside the icon: 7 uses the large one, 42 the
    // middle one and 120 the small one.
    win::HFONT font = number < 10     ? gPageIconFont
                      : number >= 100 ? gPageIconFontSmall
                                      : gPageIconFontMid;
    const win::HGDIOBJ oldFont = font ? win::SelectObject(dc, font) : nullptr;
    char text[16] = {};
    win::COLORREF colour = 0;
    if (page < 0)
    {
        std::snprintf(text, sizeof text, "%s", page == ScorePage::kLeftMasterIndex ? "L" : "R");
        colour = selected ? 0 : win::RGB(255, 255, 255);
    }
    else
    {
        const ScorePage* shown = document ? PageAt(document, page) : nullptr;
        // A page without a system keeps its icon but shows no number.
        if (shown && shown->firstSystem)
            std::snprintf(text, sizeof text, "%d", number);
        if (selected && gPageIconBrush)
        {
            const win::HGDIOBJ oldBrush = win::SelectObject(dc, gPageIconBrush);
            // The fill spreads until it meets black, so an area closed off by black lines needs a
            // starting point of its own; three heights are tried.
            for (int y : {4, 11, 18})
                win::ExtFloodFill(dc, 8, y, 0, win::FLOODFILLBORDER);
            win::SelectObject(dc, oldBrush);
            colour = gPageIconNumberColor;
        }
    }
    win::SetBkMode(dc, win::TRANSPARENT);
    win::SetTextColor(dc, colour);
    // The point given to TextOut is the middle of the baseline, so numbers of different lengths
    // stay centred at x = 8.
    const win::UINT align = win::SetTextAlign(dc, win::TA_BASELINE | win::TA_CENTER);
    if (text[0])
        win::TextOut(dc, 8, 18, text, static_cast<int>(std::strlen(text)));
    win::SetTextAlign(dc, align);
    if (oldFont)
        win::SelectObject(dc, oldFont);
    // Drawing also brings the button's enabled state in line with the player.
    if (record->button)
        win::EnableWindow(record->button, !Running());
}

int DrawPageBarButton(int id, const win::DRAWITEMSTRUCT* item)
{
    // Focus changes need no picture of their own, so they are reported as not handled.
    if (!item || (item->itemAction != win::ODA_DRAWENTIRE && item->itemAction != win::ODA_SELECT))
        return 0;
    // Next is frame 1 and a selection change adds 4, giving frame 5; at 10 pixels a frame it is
    // copied from x = 50.
    int frame = id == static_cast<int>(kNextPageButton) ? 1 : 0;
    if (item->itemAction == win::ODA_SELECT)
        frame += 4;
    win::HBITMAP strip = CachedBitmap(kCachedBitmapFirst, kPageArrowsKey, 0);
    if (!strip)
        return 0;
    win::HDC memory = win::CreateCompatibleDC(item->hDC);
    if (!memory)
        return 0;
    const win::HGDIOBJ old = win::SelectObject(memory, strip);
    const win::RECT& r = item->rcItem;
    win::BitBlt(item->hDC, r.left, r.top, r.right - r.left, r.bottom - r.top, memory,
                frame * gArrowCell.cx, 0, win::SRCCOPY);
    win::SelectObject(memory, old);
    win::DeleteDC(memory);
    return 1;
}

int PageBarDrawItem(ScoreView* view, const win::DRAWITEMSTRUCT* item)
{
    if (!item)
        return 0;
    // The null check keeps an item without a window from matching an arrow that has not been
    // created, whose handle is null too.
    if (item->hwndItem && (item->hwndItem == gPageBar.previous || item->hwndItem == gPageBar.next))
        return DrawPageBarButton(
            item->hwndItem == gPageBar.next ? kNextPageButton : kPreviousPageButton, item);
    if (gPageBar.palette.FindButton(item->hwndItem) < 0)
        return 0;
    gPageBar.palette.OnDrawItem(view, item);
    return 1;
}

int PageBarButtonClicked(ScoreView* view, win::HWND button)
{
    // Zero for a button outside the palette lets the caller treat the click as its own.
    const int index = gPageBar.palette.FindButton(button);
    if (index < 0)
        return 0;
    gPageBar.palette.SelectButton(view, nullptr, index);
    return 1;
}

void SavePageBarToView(ScoreView* view)
{
    if (!view)
        return;
    // RestorePageBarFromView and PageBarMatchesView use the same four numbers, so a further one
    // must be added in all three places.
    view->firstPageShown = gPageBar.first;
    view->pageIconsShown = gPageBar.shown;
    view->pageIconsFit = gPageBar.fit;
    view->pageIconSelected = gPageBar.palette.selected;
}

void RestorePageBarFromView(ScoreView* view)
{
    if (!view)
        return;
    // The first index and the count are held to what the bar can show, since both are used to
    // address pages and records.
    gPageBar.first = std::max<std::int16_t>(view->firstPageShown, ScorePage::kLeftMasterIndex);
    gPageBar.shown = std::clamp<std::int16_t>(view->pageIconsShown, 0, kPageIcons);
    gPageBar.fit = view->pageIconsFit;
    gPageBar.palette.selected = view->pageIconSelected;
}

bool PageBarMatchesView(const ScoreView* view)
{
    // A null view never matches. A difference in any of the four numbers makes ActivateView
    // rebuild the bar.
    return view && gPageBar.first == view->firstPageShown && gPageBar.shown == view->pageIconsShown &&
           gPageBar.fit == view->pageIconsFit && gPageBar.palette.selected == view->pageIconSelected;
}

void ResetPageBarCounters()
{
    // Used when the last view has gone. A count of 0 makes ShowPageBar show no icons until a view
    // sets the bar up again.
    gPageBar.first = ScorePage::kLeftMasterIndex;
    gPageBar.shown = 0;
    gPageBar.fit = 0;
    gPageBar.palette.selected = 0;
}
