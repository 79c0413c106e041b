/*
 * Keeps the list of tool palettes, paints their buttons and turns a press on a button into a new
 * selection and calls to tool handlers. A press arrives through OnDrawItem, SelectButton sorts it
 * by the button's style, and one of the private click steps repaints, moves the selection and
 * calls the handler. The selected records, linked through their subPalette pointers, form a chain;
 * picks, drops and view messages go down it until a handler answers nonzero. The old chain must be
 * dropped before the selection moves, because the walk follows the current selection. The palette
 * clicked last is shared state: a click sets it, and a drop uses it to decide which palettes to
 * hide.
 */
#include "view/ToolPalette.h"

#include "shell/Options.h"
#include "shell/Toolbars.h"
#include "model/UserServices.h"
#include "view/CachedBitmaps.h"
#include "view/PaletteDefinitions.h"
#include "view/PaletteWindows.h"
#include "view/ViewLocation.h"
#include "view/Zoom.h"
#include "win/controls.h"
#include "win/dialog.h"
#include "win/gdi.h"
#include "win/messages.h"
#include "win/window.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

win::HBRUSH gPaletteButtonBrush = nullptr;
ToolPalette* gPaletteList = nullptr;
ToolPalette* gLastClickedPalette = nullptr;

namespace
{
constexpr char kInternalErrorText[] = "Internal error: the palette has no window.";
constexpr int kNoticeString = 434;
constexpr char kToolIconTag[] = "ToolIcon";
// The Notes palette's buttons the Ctrl rule leaves clickable, and its
// duration buttons.
constexpr int kCtrlFirst = 7;
constexpr int kCtrlLast = 13;
constexpr int kDurationFirst = 1;
constexpr int kDurationLast = 6;
// Toggles that never latch.
constexpr int kNoToggleA = 15;
constexpr int kNoToggleB = 16;
// The Text Block button of the Text & Symbols palette shows its second
// variant inverted.
constexpr std::uint16_t kTextPaletteId = 185;
constexpr std::uint8_t kTextBlockVariant = 12;
constexpr int kMarkSize = 6;

// A palette already in the list is left where it is: linking it in front a second time would turn
// the list into a ring. This lets AttachToWindow run again on the same palette.
void Register(ToolPalette* palette)
{
    for (ToolPalette* p = gPaletteList; p; p = p->nextPalette)
        if (p == palette)
            return;
    palette->nextPalette = gPaletteList;
    gPaletteList = palette;
}

// A record size of zero or less stands for the current palette button size.
int Extent(std::int8_t size)
{
    return size > 0 ? size : PaletteButtonSize();
}

// The closing record with palette id 0 is not counted, and a null table counts as 0.
int CountRecords(const ToolRecord* table)
{
    int n = 0;
    for (; table && table[n].paletteId != 0; ++n)
        ;
    return n;
}

bool InRange(int i, int first, int last)
{
    return i >= first && i <= last;
}

void AddHostedTooltip(win::HWND host, const ToolRecord& record)
{
    if (!gPaletteTooltip || !record.stringId || !record.button)
        return;
    char text[80] = {};
    User().String(static_cast<int>(record.stringId), text, sizeof text);
    win::TOOLINFO info{};
    info.cbSize = sizeof info;
    // The tool is identified by its button window, which the tooltip control subclasses to see the
    // mouse itself, so the host has no messages to relay.
    info.uFlags = win::TTF_IDISHWND | win::TTF_SUBCLASS;
    info.hwnd = host;
    info.uId = reinterpret_cast<win::UINT_PTR>(record.button);
    info.lpszText = text;
    win::SendMessage(gPaletteTooltip, win::TTM_ADDTOOL, 0, reinterpret_cast<win::LPARAM>(&info));
}

// The walk starts at the parent, so a palette is not its own descendant; DropChain relies on this
// to leave the clicked palette itself open.
bool IsDescendant(const ToolPalette* palette, const ToolPalette* ancestor)
{
    for (const ToolPalette* p = palette ? palette->parent : nullptr; p; p = p->parent)
        if (p == ancestor)
            return true;
    return false;
}

// The mark overlay of a marked or latched button.
void DrawMark(win::HDC dc, const win::RECT& r)
{
    // The mark is made by inverting, so a second call without repainting the button would remove
    // it. Draw fills the whole button first.
    win::RECT mark{r.left + 2, r.top + 2, r.left + 2 + kMarkSize, r.top + 2 + kMarkSize};
    win::InvertRect(dc, &mark);
}

// Strip cells are 36 pixels for large buttons and 24 otherwise; the button
// size also picks the strip (the first bitmap of a row holds the large cells).
constexpr int kLargeIconCell = 36;

int StripCell(int size)
{
    return size == kLargeIconCell ? kLargeIconCell : kSmallToolSize;
}

// Disabled buttons show their icon in grey: the grey pattern is ORed over
// the black strokes, white stays white.
void GreyOut(win::HDC dc, const win::RECT& r)
{
    constexpr win::DWORD kPatternOrDest = 0x00FA0089;
    const win::HBRUSH grey = win::CreateSolidBrush(win::RGB(160, 160, 160));
    const win::HGDIOBJ old = win::SelectObject(dc, grey);
    win::PatBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, kPatternOrDest);
    win::SelectObject(dc, old);
    win::DeleteObject(grey);
}

// On a coloured background (a selected button) the icon's black strokes
// are laid over the colour, which shows through its white.
void DrawIconCell(const ToolRecord& record, win::HDC dc, const win::RECT& r, bool overBackground)
{
    const int size = PaletteButtonSize();
    // The strip comes from the cache and is only borrowed here, so it is not deleted.
    win::HBITMAP strip = CachedBitmap(size, record.paletteId, record.index);
    if (!strip)
        return;
    win::HDC memory = win::CreateCompatibleDC(dc);
    if (!memory)
    {
        ReportToolIconNotice();
        return;
    }
    const win::HGDIOBJ old = win::SelectObject(memory, strip);
    const bool inverted = record.paletteId == kTextPaletteId && record.index == kTextBlockVariant;
    const int cell = StripCell(size);
    // The icon number picks the cell: icon 3 in a strip of 24 pixel cells is copied from x 72. A
    // button smaller than the cell cuts it off on the right and below. With SRCAND black stays
    // black and white takes the background's colour. The command style is tested first and so wins
    // over the other cases.
    win::BitBlt(dc, r.left, r.top, std::min<int>(cell, r.right - r.left), std::min<int>(cell, r.bottom - r.top),
                memory, record.icon * cell, 0,
                record.style == kToolStyleCommand ? win::SRCCOPY
                : inverted                         ? win::NOTSRCCOPY
                : overBackground                   ? win::SRCAND
                                                   : win::SRCCOPY);
    // The strip has to leave the memory DC before that goes, since a bitmap can be selected into
    // only one DC at a time.
    win::SelectObject(memory, old);
    win::DeleteDC(memory);
}

// During WM_DRAWITEM the item's state decides; otherwise the button window is asked. A record
// without a window counts as enabled.
bool IsDisabled(const ToolRecord& record, const win::DRAWITEMSTRUCT* item)
{
    if (item)
        return (item->itemState & win::ODS_DISABLED) != 0;
    return record.button && !win::IsWindowEnabled(record.button);
}
} // namespace

bool CtrlAloneDown()
{
    // GetKeyState sets the high bit of a short for a key that is down, so a negative value means
    // down.
    return win::GetKeyState(win::VK_CONTROL) < 0 && win::GetKeyState(win::VK_MENU) >= 0 &&
           win::GetKeyState(win::VK_SHIFT) >= 0;
}

void ReportToolIconNotice()
{
    char notice[64] = {};
    User().String(kNoticeString, notice, sizeof notice);
    char text[96];
    std::snprintf(text, sizeof text, "%s%s", notice, kToolIconTag);
    User().StatusText(0, text);
}

ToolPalette* FindPaletteOfWindow(win::HWND window)
{
    // A null window matches nothing, although palettes whose window is not yet created also hold
    // null.
    for (ToolPalette* p = gPaletteList; p; p = p->nextPalette)
        if (window && p->window == window)
            return p;
    return nullptr;
}

void UnregisterPalette(ToolPalette* palette)
{
    // Walking the links rather than the palettes lets the head of the list be removed in the same
    // way as the others.
    for (ToolPalette** link = &gPaletteList; *link; link = &(*link)->nextPalette)
        if (*link == palette)
        {
            *link = palette->nextPalette;
            palette->nextPalette = nullptr;
            break;
        }
    // DropChain compares against this pointer, so it must not go on naming a palette that has left
    // the list.
    if (gLastClickedPalette == palette)
        gLastClickedPalette = nullptr;
}

// ---- records ----

int ToolRecord::Call(ScoreView* view, int phase) const
{
    // The 0 for a record without a handler reads as not taken, so the chain walks go on to the
    // sub-palette.
    return handler ? handler(view, phase, this, nullptr, 0, 0, 0) : 0;
}

void ToolRecord::ShowSubPalette() const
{
    if (subPalette)
        subPalette->Show();
}

void ToolRecord::HideSubPalette() const
{
    if (subPalette)
        subPalette->Hide();
}

void ToolRecord::OpenSubPalette() const
{
    if (!subPalette)
        return;
    win::MSG pendingDraw;
    if (button)
        win::PeekMessage(&pendingDraw, button, win::WM_DRAWITEM, win::WM_DRAWITEM, win::PM_REMOVE);
    if (!subPalette->window)
        return;
    if (!win::IsWindowVisible(subPalette->window))
    {
        subPalette->popUp = 1;
        subPalette->Show();
    }
    win::SetActiveWindow(subPalette->window);
    win::SetFocus(subPalette->window);
}

void ToolRecord::Draw(const win::DRAWITEMSTRUCT* item, win::HDC dc, int isSelected) const
{
    win::RECT r = item ? item->rcItem : win::RECT{0, 0, Extent(width), Extent(height)};
    // The selected button stands on the button colour; command buttons and
    // the inverted Text Block icon are drawn as they are.
    const bool inverted = paletteId == kTextPaletteId && index == kTextBlockVariant;
    const bool coloured =
        isSelected && gPaletteButtonBrush && style != kToolStyleCommand && !inverted;
    win::FillRect(dc, &r,
                  coloured ? gPaletteButtonBrush
                           : static_cast<win::HBRUSH>(win::GetStockObject(win::WHITE_BRUSH)));
    DrawIconCell(*this, dc, r, coloured);
    if (IsDisabled(*this, item))
        GreyOut(dc, r);
    if (isSelected)
    {
        // Two frames, one inside the other, make a border two pixels wide. They are drawn after
        // the greying, so they stay black on a disabled button.
        win::RECT frame{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
        const auto black = static_cast<win::HBRUSH>(win::GetStockObject(win::BLACK_BRUSH));
        win::FrameRect(dc, &frame, black);
        win::FrameRect(dc, &r, black);
    }
    if (marked || on)
        DrawMark(dc, r);
}

// ---- palettes ----

ToolPalette::ToolPalette(const PaletteLayout* paletteLayout, int, ToolRecord* records,
                         int selectedIndex, int popUpFlag, ToolPalette* parentPalette,
                         int parentButton)
    : parent(parentPalette), table(records), layout(paletteLayout),
      parentIndex(static_cast<std::uint8_t>(parentButton)),
      popUp(static_cast<std::uint8_t>(popUpFlag)), selected(static_cast<std::uint8_t>(selectedIndex))
{
    // The count comes first because the steps below test the selected index against it and loop up
    // to it.
    buttonCount = static_cast<std::uint8_t>(CountRecords(table));
    // Toggles are painted by their on state and not by the selection, so a toggle that is selected
    // at the start has to be latched here.
    if (selected < buttonCount && table[selected].style == kToolStyleToggle)
        table[selected].on = 1;
    // This link makes the palette the next step of the chain whenever the parent's button is the
    // selected one.
    if (parent && parent->table)
        parent->table[parentIndex].subPalette = this;
    for (int i = 0; i < buttonCount; ++i)
        table[i].owner = this;
    Register(this);
}

void ToolPalette::AttachToWindow(win::HWND host, ToolRecord* records, int selectedIndex)
{
    if (!host)
    {
        User().InternalError(kInternalErrorText);
        return;
    }
    window = host;
    table = records;
    selected = static_cast<std::uint8_t>(selectedIndex);
    draw = nullptr;
    buttonCount = 0;
    const int size = PaletteButtonSize();
    // The buttons of the main tool table are all created hidden, whatever their size.
    const bool mainTable = gMainTool.table == records;
    // The count grows with the loop and also serves as the child id, so a button's id equals its
    // index in the table.
    for (ToolRecord* r = table; r && r->paletteId != 0; ++r, ++buttonCount)
    {
        r->owner = this;
        const int w = Extent(r->width);
        const int h = Extent(r->height);
        win::DWORD style = win::WS_CHILD | win::BS_OWNERDRAW;
        if (w >= size && !mainTable)
            style |= win::WS_VISIBLE;
        // Cells lie one pixel apart with a one pixel margin: a button 24 wide in column 2 without
        // an offset starts at 2 * 25 + 1 = 51. LayoutButtons uses the same formula, and the two
        // must stay in step.
        const int x = r->column * (w + 1) + r->xOffset + 1;
        const int y = r->row * (h + 1) + r->yOffset + 1;
        r->button = win::CreateWindowEx(
            0, "button", nullptr, style, x, y, w, h, host,
            reinterpret_cast<win::HMENU>(static_cast<win::INT_PTR>(buttonCount)), nullptr, nullptr);
        AddHostedTooltip(host, *r);
    }
    if (table && selected < buttonCount && table[selected].style == kToolStyleToggle)
        table[selected].on = 1;
    Register(this);
}

int ToolPalette::FindButton(win::HWND button) const
{
    for (int i = 0; button && table && i < buttonCount; ++i)
        if (table[i].button == button)
            return i;
    return -1;
}

ToolRecord* ToolPalette::Selected() const
{
    return table && selected < buttonCount ? &table[selected] : nullptr;
}

bool ToolPalette::IsNotesPalette() const
{
    return this == &gNTool;
}

void ToolPalette::LayoutButtons()
{
    for (int i = 0; table && i < buttonCount; ++i)
    {
        const ToolRecord& r = table[i];
        if (!r.button)
            continue;
        const int w = Extent(r.width);
        const int h = Extent(r.height);
        win::SetWindowPos(r.button, nullptr, r.column * (w + 1) + r.xOffset + 1,
                          r.row * (h + 1) + r.yOffset + 1, w, h,
                          win::SWP_NOZORDER | win::SWP_NOACTIVATE | win::SWP_NOREDRAW);
    }
}

bool ToolPalette::DrawButton(ScoreView* view, win::HDC dc, int index, int isSelected)
{
    if (!table || index < 0 || index >= buttonCount)
        return true;
    ToolRecord& record = table[index];
    win::HDC own = nullptr;
    if (!dc)
    {
        // Nothing to paint counts as success, as does an index out of range; false is kept for a
        // failed GetDC, which CycleAlternates treats as an error.
        if (!record.button)
            return true;
        dc = own = win::GetDC(record.button);
        if (!dc)
            return false;
    }
    if (draw)
        draw(view, dc, &record, isSelected);
    else
        record.Draw(nullptr, dc, isSelected);
    if (own)
        win::ReleaseDC(record.button, own);
    // A palette with its own draw callback gets no standard frame, nor does a record that asks for
    // none.
    if (!draw && !record.noFrame)
        FramePaletteButton(this, index);
    return true;
}

void ToolPalette::RedrawButton(ScoreView* view, int index)
{
    if (!table || index < 0 || index >= buttonCount)
        return;
    DrawButton(view, nullptr, index,
               table[index].style == kToolStyleToggle ? table[index].on : index == selected);
}

void ToolPalette::Show()
{
    if (!window)
        return;
    // The position is adjusted only when the palette is about to appear; one already visible stays
    // where it is.
    if (!win::IsWindowVisible(window))
        KeepPaletteClearOfBars(this);
    win::ShowWindow(window, win::SW_SHOWNORMAL);
}

void ToolPalette::Hide()
{
    if (window)
        win::ShowWindow(window, win::SW_HIDE);
}

// The walk ends at a palette without a valid selection, at a handler that answers nonzero, or at a
// selected record without a sub-palette.
void ToolPalette::ChainPhase(ScoreView* view, int phase)
{
    for (ToolPalette* p = this; p;)
    {
        ToolRecord* r = p->Selected();
        if (!r || r->Call(view, phase))
            return;
        p = r->subPalette;
    }
}

void ToolPalette::PickChain(ScoreView* view)
{
    ChainPhase(view, kToolPicked);
}

void ToolPalette::DropChain(ScoreView* view)
{
    // If the walk starts beneath the palette clicked last, everything it meets is already below
    // that palette.
    bool below = IsDescendant(this, gLastClickedPalette);
    for (ToolPalette* p = this; p;)
    {
        ToolRecord* r = p->Selected();
        if (!r)
            return;
        // Hiding comes before the handler hears of the drop, and only for a palette whose selected
        // record has a handler.
        if (below && r->handler)
            p->HideSubPaletteTree();
        // Set after the test above, so the clicked palette stays visible and hiding begins with
        // the next one down.
        if (p == gLastClickedPalette)
            below = true;
        if (r->Call(view, kToolDropped))
            return;
        p = r->subPalette;
    }
}

void ToolPalette::HideSubPaletteTree()
{
    Hide();
    // The sub-palette links must form a tree: only a record that points straight back at its own
    // palette is skipped.
    for (int i = 0; table && i < buttonCount; ++i)
        if (table[i].subPalette && table[i].subPalette != this)
            table[i].subPalette->HideSubPaletteTree();
}

int ToolPalette::DispatchToolEvent(ScoreView* view, win::HWND target, win::UINT message,
                                   win::WPARAM wParam, win::LPARAM lParam)
{
    for (ToolPalette* p = this; p;)
    {
        ToolRecord* r = p->Selected();
        if (!r)
            return 0;
        // A handler that answers 0 leaves the message to the palette below, so handlers nearer the
        // start of the chain get the first say.
        if (r->handler && r->handler(view, kToolEvent, r, target, message, wParam, lParam))
            return 1;
        p = r->subPalette;
    }
    return 0;
}

// ---- the click step ----

void ToolPalette::SelectButton(ScoreView* view, win::HDC dc, int index)
{
    if (!table || index < 0 || index >= buttonCount)
    {
        ReportToolIconNotice();
        return;
    }
    // With Ctrl alone down, the Notes palette ignores buttons outside 7 to 13. The test comes
    // before any state changes, so such a click does not count as the last one either.
    if (IsNotesPalette() && CtrlAloneDown() && !InRange(index, kCtrlFirst, kCtrlLast))
        return;
    gLastClickedPalette = this;
    ToolRecord& record = table[index];
    const ToolRecord* current = Selected();
    const bool currentHidden =
        current && current->button && !win::IsWindowVisible(current->button);
    // While the selected button's window is hidden, a click on an alternates button does not cycle
    // its variants; it falls through to the plain selection below.
    if (!(currentHidden && record.style == kToolStyleAlternates))
        switch (record.style)
        {
        case kToolStyleMomentary:
            return PressMomentary(view, dc, index);
        case kToolStyleAlternates:
            return CycleAlternates(view, dc, index);
        case kToolStyleToggle:
            return ToggleButton(view, dc, index);
        case kToolStyleOption:
            return SelectOptionButton(view, dc, index);
        case kToolStyleCommand:
            return SelectCommandButton(view, dc, index);
        case kToolStyleMarked:
            return MarkOrCycle(view, dc, index);
        default:
            break;
        }
    if (index == selected)
    {
        if (record.subPalette)
            record.OpenSubPalette();
        else
            record.Call(view, kToolPickedAgain);
        return;
    }
    const int old = selected;
    // The DC passed in is for the clicked button; the null makes DrawButton fetch the old button's
    // own DC.
    DrawButton(view, dc, index, 1);
    DrawButton(view, nullptr, old, 0);
    // Moving between two duration buttons only moves the selection, with no drop or pick: from 2
    // to 5 the handlers hear nothing, while from 2 to 8 the chain is dropped and the new button
    // picked.
    if (IsNotesPalette() && InRange(old, kDurationFirst, kDurationLast) &&
        InRange(index, kDurationFirst, kDurationLast))
    {
        SetSelected(index);
        return;
    }
    SelectAndPick(view, index);
}

void ToolPalette::SetSelected(int index)
{
    selected = static_cast<std::uint8_t>(index);
    // The two flags follow the main palette's selection, so a click has to change the selection
    // through this method and not by writing the index directly.
    if (this == &gMainTool)
    {
        gNotesToolIsMain = index == kNotesButton;
        gStaffToolIsMain = index == kStaffToolsButton;
    }
}

void ToolPalette::SelectAndPick(ScoreView* view, int index)
{
    // The drop reads the old selection, so it has to run before the index changes.
    DropChain(view);
    SetSelected(index);
    ToolRecord& record = table[index];
    // A nonzero answer means the handler has dealt with the pick, and the sub-palette's chain is
    // then not picked.
    if (!record.Call(view, kToolPicked) && record.subPalette)
        record.subPalette->PickChain(view);
}

// The button looks pressed only while its handler runs; the selection does not change. The handler
// gets the event phase with no window and message 0.
void ToolPalette::PressMomentary(ScoreView* view, win::HDC dc, int index)
{
    DrawButton(view, dc, index, 1);
    table[index].Call(view, kToolEvent);
    DrawButton(view, dc, index, 0);
}

void ToolPalette::CycleAlternates(ScoreView* view, win::HDC dc, int index)
{
    ToolRecord& record = table[index];
    if (index == selected)
    {
        ++record.alternate;
        // The closing record of the variants wraps the count: with two variants, clicks go from 0
        // to 1, then to 2, which is the end and becomes 0 again.
        if (!record.alternates || record.alternates[record.alternate].paletteId == 0)
            record.alternate = 0;
        if (record.alternates)
        {
            const ToolRecord& variant = record.alternates[record.alternate];
            // Only the picture and identity are taken over; handler, style, position and window
            // stay those of the button.
            record.paletteId = variant.paletteId;
            record.index = variant.index;
            record.icon = variant.icon;
        }
        record.Call(view, kToolAlternate);
        DrawButton(view, dc, index, 1);
        return;
    }
    // If the old button cannot be painted, the click is given up before the chain is dropped, so
    // the selection stays as it was.
    if (!DrawButton(view, nullptr, selected, 0))
    {
        ReportToolIconNotice();
        return;
    }
    SelectAndPick(view, index);
    DrawButton(view, dc, index, 1);
}

void ToolPalette::ToggleButton(ScoreView* view, win::HDC dc, int index)
{
    ToolRecord& record = table[index];
    // Under Ctrl the handler is called but the toggle does not latch.
    if (IsNotesPalette() && CtrlAloneDown() && InRange(index, kCtrlFirst, kCtrlLast))
    {
        record.Call(view, kToolPicked);
        return;
    }
    if (index == kNoToggleA || index == kNoToggleB)
        return;
    record.on = record.on ? 0 : 1;
    // Both fields move together, so a latched toggle carries the mark and a released one loses it.
    record.marked = record.on;
    DrawButton(view, dc, index, record.on);
}

void ToolPalette::SelectOptionButton(ScoreView* view, win::HDC dc, int index)
{
    ToolRecord& record = table[index];
    // Under Ctrl only the mark flips; the selection stays and no handler is called, unlike in
    // ToggleButton.
    if (IsNotesPalette() && CtrlAloneDown() && InRange(index, kCtrlFirst, kCtrlLast))
    {
        record.marked = record.marked ? 0 : 1;
        DrawButton(view, dc, index, record.on);
        return;
    }
    if (index != selected)
    {
        DrawButton(view, dc, index, 1);
        DrawButton(view, nullptr, selected, 0);
        SelectAndPick(view, index);
        return;
    }
    // A second click opens the sub-palette if there is one; only a button without one tells its
    // handler that it was picked again.
    if (record.subPalette)
        record.OpenSubPalette();
    else
    {
        record.Call(view, kToolPickedAgain);
        DrawButton(view, dc, index, 1);
    }
}

void ToolPalette::SelectCommandButton(ScoreView* view, win::HDC dc, int index)
{
    // Both values are taken before the selection changes; afterwards the old button could no
    // longer be told from the new one.
    const bool again = index == selected;
    const int old = selected;
    DrawButton(view, dc, index, 1);
    if (!again)
        DrawButton(view, nullptr, old, 0);
    // The message is posted, not sent, so the click step goes on without waiting for the window.
    // With command id 100 the first click posts 100 and a click on the selected button 100 + 65536
    // = 65636.
    if (window)
        win::PostMessage(window, win::WM_COMMAND, commandId + (again ? kToolCommandAgain : 0),
                         static_cast<win::LPARAM>(index));
    // The drop happens even when the same button is clicked again, but not when the old button has
    // neither handler nor sub-palette.
    if (old < buttonCount && (table[old].handler || table[old].subPalette))
        DropChain(view);
    SetSelected(index);
    ToolRecord& record = table[index];
    if (!record.Call(view, kToolPicked) && record.subPalette)
        record.subPalette->PickChain(view);
}

void ToolPalette::MarkOrCycle(ScoreView* view, win::HDC dc, int index)
{
    // Without Ctrl the button cycles like an alternates button; with it only the mark flips and no
    // handler is called.
    if (!CtrlAloneDown())
        return CycleAlternates(view, dc, index);
    ToolRecord& record = table[index];
    record.marked = record.marked ? 0 : 1;
    DrawButton(view, dc, index, record.on);
}

int ToolPalette::OnDrawItem(ScoreView* view, const win::DRAWITEMSTRUCT* item)
{
    if (!item)
        return 0;
    const int index = FindButton(item->hwndItem);
    if (index < 0)
    {
        ReportToolIconNotice();
        return 0;
    }
    if (item->itemAction == win::ODA_DRAWENTIRE)
    {
        DrawButton(view, item->hDC, index,
                   table[index].style == kToolStyleToggle ? table[index].on : index == selected);
        return 0;
    }
    // The press runs the click step, not the release, which comes with ODS_SELECTED clear and
    // returns 0.
    if (item->itemAction == win::ODA_SELECT && (item->itemState & win::ODS_SELECTED))
    {
        SelectButton(view, item->hDC, index);
        return 1;
    }
    return 0;
}

// ---- grids ----

PaletteGrid ComputePaletteGrid(const ToolPalette* palette)
{
    const int n = palette ? palette->buttonCount : 0;
    if (n < 1)
        return {1, 1};
    int highColumn = 0;
    int highRow = 0;
    for (int i = 0; i < n; ++i)
    {
        highColumn = std::max<int>(highColumn, palette->table[i].column);
        highRow = std::max<int>(highRow, palette->table[i].row);
    }
    // Holding the columns to at most n means the loop below stops at one row at the latest.
    const int columns = std::clamp(highColumn + 1, 1, n);
    int rows = std::clamp(highRow + 1, 1, n);
    // Five buttons with highest column 2 and row 1 give 3 columns and 2 rows; 6 cells exceed 5, so
    // the rows fall to 1, and as 3 cells are too few the step after the loop makes them 2 again.
    while (rows * columns > n)
        --rows;
    if (rows * columns < n)
        ++rows;
    return {columns, rows};
}

void RenumberPaletteCells(ToolPalette* palette, int columns, int rows)
{
    if (!palette || !palette->table || columns < 1 || rows < 1)
        return;
    const int cells = columns * rows;
    // Buttons beyond the last cell keep their old place. In 3 columns, button 4 goes to column 1,
    // row 1.
    for (int i = 0; i < palette->buttonCount && i < cells; ++i)
    {
        palette->table[i].column = static_cast<std::int8_t>(i % columns);
        palette->table[i].row = static_cast<std::int8_t>(i / columns);
    }
}

// ---- shared handlers ----

int ToolKeyToggle(ScoreView* view, win::UINT message, win::WPARAM wParam, ToolPalette* palette,
                  int a, int b, int c)
{
    // The range test on a belongs here because its record is read below.
    if (message != win::WM_KEYUP || std::tolower(static_cast<int>(wParam & 0xFF)) != 'a' ||
        !palette || a < 0 || a >= palette->buttonCount)
        return 0;
    const auto among = [&](int i) { return i >= 0 && (i == a || i == b || i == c); };
    // The record's index can differ from its place in the table, since cycling variants or a
    // choice in a sub-palette overwrites it.
    if (!among(palette->selected) || !among(palette->table[a].index))
        return 0;
    PressPaletteButton(view, palette, a);
    return 1;
}

int SubPaletteChoiceHandler(ScoreView*, int phase, const ToolRecord* tool, win::HWND, win::UINT,
                            win::WPARAM, win::LPARAM)
{
    // Answering 1 to the other phases as well ends the chain at this item.
    if (phase != kToolPicked || !tool || !tool->owner)
        return 1;
    ToolPalette* owner = tool->owner;
    ToolPalette* parent = owner->parent;
    if (!parent || !parent->table || owner->parentIndex >= parent->buttonCount)
        return 1;
    ToolRecord& button = parent->table[owner->parentIndex];
    // The parent's button takes over the item's identity and icon, so it shows the last choice
    // after the sub-palette is hidden.
    button.paletteId = tool->paletteId;
    button.index = tool->index;
    button.icon = tool->icon;
    // The repaint is posted with the button's index and the parent palette, so the pick does not
    // wait for the painting.
    if (parent->window)
        win::PostMessage(parent->window, WM_PALETTE_REDRAW_BUTTON, owner->parentIndex,
                         reinterpret_cast<win::LPARAM>(parent));
    return 1;
}
