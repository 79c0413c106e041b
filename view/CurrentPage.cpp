/*
 * Decides which page, and which part of it, a view shows, and keeps page bar, status line, scroll
 * bars and measure readout in step with that. Page changes end in SetCurrentPage, which
 * GoToPageIndex reaches from an index and ShowMeasure from a measure. ShowMeasure and
 * ShowSystemMeasure then test the measure against view->visibleArea and pass a new scroll origin
 * to MoveOrigin when it does not fit, so a change of page or origin has to refresh that area
 * before the next test. Views in scroll mode go to SetScrollWindow with a first measure instead.
 * The pointer functions at the end take logical points and convert them only for the system call.
 */
#include "view/CurrentPage.h"

#include "render/MusicFonts.h"

#include "render/Fonts.h"

#include "midi/MidiPlayer.h"
#include "model/MeasureColumn.h"
#include "model/ScoreDocument.h"
#include "model/ScorePage.h"
#include "model/ScoreSystem.h"
#include "model/Staff.h"
#include "render/HorizontalLayout.h"
#include "render/PageGeometry.h"
#include "render/SystemPlacement.h"
#include "render/ViewDevice.h"
#include "shell/CommandState.h"
#include "shell/Options.h"
#include "shell/Toolbars.h"
#include "model/UserServices.h"
#include "view/PageBar.h"
#include "view/ScoreView.h"
#include "view/Scrolling.h"
#include "view/ViewLocation.h"
#include "view/ViewServices.h"
#include "win/gdi.h"
#include "win/window.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

std::uint8_t gMouseMovedByProgram = 0;

namespace
{
constexpr int kPageText = 1016;
constexpr int kOfText = 1017;
constexpr int kStartText = 13;
constexpr int kEndText = 1019;
// Height given to a staff at 100 percent when scrolling; a staff of 75 percent counts as 512 * 75
// / 100 = 384.
constexpr int kStaffUnits = 512;
constexpr int kOriginLimit = ScoreView::kScrollOriginLimit;
constexpr win::COLORREF kReadoutColour = win::RGB(0, 255, 255);

// Clears the three pinning flags for the scope and puts them back.
class PinsCleared
{
  public:
    // Meant as a local object: ShowMeasure and ShowSystemMeasure leave at several points, and the
    // destructor gives the flags back at each of them.
    PinsCleared() : system_(gSystemPinned), measure_(gMeasurePinned), staff_(gStaffPinned)
    {
        gSystemPinned = gMeasurePinned = gStaffPinned = 0;
    }
    ~PinsCleared()
    {
        gSystemPinned = system_;
        gMeasurePinned = measure_;
        gStaffPinned = staff_;
    }
    // A copy would write the saved flags back a second time, over whatever had been set since.
    PinsCleared(const PinsCleared&) = delete;
    PinsCleared& operator=(const PinsCleared&) = delete;

  private:
    std::uint8_t system_, measure_, staff_;
};

std::string Text(int id)
{
    char text[128] = {};
    User().String(id, text, sizeof text);
    return text;
}

// A measure outside the document's capacity counts as measure 0, and a measure without a master
// column gives 0, so the status line and the readout get a number in either case.
int DisplayedNumber(ScoreDocument* document, int measure)
{
    if (!document || measure < 0 || measure >= document->measureCapacity)
        measure = 0;
    const MeasureColumn* column = MasterColumnOf(document, measure);
    return column ? column->displayedNumber : 0;
}

// The client area in logical units at the view's origin and zoom.
void RefreshVisibleArea(ScoreView* view)
{
    const ViewMapping m = ComputeViewMapping(view);
    const int width = view->clientRect.right - view->clientRect.left;
    const int height = view->clientRect.bottom - view->clientRect.top;
    // Pixels times window extent over viewport extent: 800 pixels with extents 64 and 4 give 12800
    // units. The product is formed in 64 bits because it can exceed an int, the signs are dropped
    // because an extent may be negative for a flipped axis, and a zero viewport gives 0 instead of
    // a division by zero.
    const auto logical = [](int pixels, int window, int viewport)
    {
        return viewport ? static_cast<int>(static_cast<long long>(pixels) * std::abs(window) /
                                           std::abs(viewport))
                        : 0;
    };
    const win::POINT o = view->scrollOrigin;
    view->visibleArea = {o.x, o.y, o.x + logical(width, m.windowExtent.cx, m.viewportExtent.cx),
                         o.y + logical(height, m.windowExtent.cy, m.viewportExtent.cy)};
}

// Part 0 names the page and part 1 its first and last measure. Page indexes start at 0, so index 2
// of a 12-page document reads 3 and 12. The two master pages have names in place of numbers, and a
// page without systems leaves part 1 empty.
void ShowPageStatus(ScoreView* view, const ScorePage* page)
{
    ScoreDocument* document = view->document;
    char text[160] = {};
    if (page->pageIndex == ScorePage::kLeftMasterIndex)
        std::snprintf(text, sizeof text, "%s", User().Translate("Left Master Page"));
    else if (page->pageIndex == ScorePage::kRightMasterIndex)
        std::snprintf(text, sizeof text, "%s", User().Translate("Right Master Page"));
    else
        std::snprintf(text, sizeof text, "%s: %d %s %d", Text(kPageText).c_str(),
                      page->pageIndex + 1, Text(kOfText).c_str(), document->settings.pageCount);
    User().StatusText(0, text);
    text[0] = '\0';
    if (page->firstSystem)
    {
        const ScoreSystem* last = page->firstSystem;
        while (last->next)
            last = static_cast<const ScoreSystem*>(last->next);
        std::snprintf(text, sizeof text, "  %s: %d   %s: %d", Text(kStartText).c_str(),
                      DisplayedNumber(document, page->firstSystem->firstMeasure),
                      Text(kEndText).c_str(), DisplayedNumber(document, last->lastMeasure));
    }
    User().StatusText(1, text);
}

// Nearest multiple of 64, with halves going up. Division truncates towards zero, so negative
// values take their own branch to round down: 100 gives 132 / 64 * 64 = 128, -32 gives 0, and -100
// gives r = -68 and then -(131 / 64 * 64) = -128.
int RoundToGrid(int v)
{
    const int r = v + 32;
    return r >= 0 ? r / 64 * 64 : -((-r + 63) / 64 * 64);
}

// A missing staff or a stored size of 0 counts as full size, so callers can scale by the result
// without a test.
int StaffPercent(ScoreDocument* document, int staff)
{
    const Staff* s = document->StaffAt(staff);
    return s && s->sizePercent ? s->sizePercent : 100;
}

// The staff to show in the system: the given one when shown, else the
// nearest shown one with a lower number, else the first shown, else 1.
int ShownStaff(ScoreDocument* document, const ScoreSystem* system, int staff)
{
    // Without flags no staff is hidden, and clamping is enough. With flags, a request for staff 3
    // of 4 while 2 and 3 are hidden gives 1; with 1 hidden as well it gives 4.
    if (!system->staffFlags)
        return std::clamp(staff, 1, std::max(document->staffCount, 1));
    for (int s = std::min(staff, document->staffCount); s >= 1; --s)
        if (!system->IsStaffHidden(s))
            return s;
    for (int s = 1; s <= document->staffCount; ++s)
        if (!system->IsStaffHidden(s))
            return s;
    return 1;
}

// Left edge of the measure in page units. Callers pass measure + 1 to get the right edge of a
// measure. Without a record the system's own left edge is returned.
int MeasureStart(ScoreView* view, const ScoreSystem* system, int measure)
{
    const MeasureXRecord* r = MeasureXRecordOfMeasure(view, system, measure);
    return system->x + (r ? r->startX : 0);
}

int StaffOffset(const ScoreSystem* system, int staff)
{
    return system->staffOffsets ? system->staffOffsets[staff] : 0;
}

// Moves the origin to the point, keeping the location, and repaints.
void MoveOrigin(ScoreView* view, int x, int y)
{
    // The location is saved around the whole move and restored last, so that nothing done while
    // the origin changes can alter the current staff or measure. The visible area is recomputed
    // from the new origin before the repaint is requested.
    PushViewLocation(view);
    view->scrollOrigin = {x, y};
    ApplyViewMapping(view);
    RefreshVisibleArea(view);
    view->InvalidateArea(view, nullptr);
    if (view->window)
        win::InvalidateRect(view->window, nullptr, 1);
    SetHorzScrollPos(view, x);
    SetVertScrollPos(view, y);
    PopViewLocation(view);
}

// While playing, the window stays as long as the measure is inside it and ends before the right
// edge of the view. Otherwise the measure has to be the first one in the window, and anything else
// rebuilds it.
int ShowMeasureInScrollView(ScoreView* view, int measure)
{
    const ScoreSystem& window = view->ownSystem;
    bool move;
    if (gPlayer.playing)
    {
        move = measure < window.firstMeasure || measure > window.lastMeasure;
        // The window's first measure is exempt: if it is wider than the view, starting the window
        // at it again would gain nothing and would repeat on every call.
        if (!move && measure > window.firstMeasure)
            move = MeasureStart(view, &window, measure + 1) > view->visibleArea.right;
    }
    else
        move = window.firstMeasure != measure;
    if (move)
        ScoreView::SetScrollWindow(view, measure, 0);
    return move ? 1 : 0;
}

// Turns to the page of the measure, scrolling the page bar when the page
// lies outside the icons shown; 1 when the page changed.
int TurnToPageOfMeasure(ScoreView* view, int measure)
{
    const int index = PageIndexOfMeasure(view->document, measure);
    const int current = view->location.page ? view->location.page->pageIndex : 0;
    if (index == current)
        return 0;
    // Moves the row of icons just far enough. With first 0 and 5 icons shown, page index 7 gives
    // first = 7 - 5 + 1 = 3, so the row covers 3 to 7. The row starts no lower than -2, and at
    // least one icon is assumed.
    const int shown = std::max<int>(gPageBar.shown, 1);
    int first = gPageBar.first;
    if (index < first)
        first = std::max(index, -2);
    else if (index > first + shown - 1)
        first = std::max(index - shown + 1, -2);
    gPageBar.first = static_cast<std::int16_t>(first);
    ScoreView::GoToPageIndex(view, index);
    if (view->location.page && view->location.page->pageIndex == index)
    {
        // Going to the page may have changed the row, so first is limited to index once more; the
        // difference stored as the selected icon is unsigned and must not be negative.
        gPageBar.first = static_cast<std::int16_t>(std::min<int>(gPageBar.first, index));
        gPageBar.palette.selected = static_cast<std::uint8_t>(index - gPageBar.first);
    }
    UpdatePageBar(view);
    SavePageBarToView(view);
    return 1;
}
} // namespace

// A null page asks for a new one at the end of the document. In scroll mode the page argument is
// not used and the window is rebuilt from its present first measure.
void ScoreView::SetCurrentPage(ScoreView* view, ScorePage* page)
{
    if (!view || !view->document)
        return;
    if (view->scrollView)
    {
        SetScrollWindow(view, view->ownSystem.firstMeasure, 0);
        return;
    }
    ScoreDocument* document = view->document;
    ScorePage* previous = view->location.page;
    // A drag in progress ends before the page changes.
    if (view->dragging)
        FinishDrag(view);
    if (!page)
    {
        // The append is one undo step, with recording suspended while AppendPage runs. The old
        // suspension value is put back, not cleared, so a suspension begun by a caller survives.
        // Each way out closes the step with the arguments that opened it.
        BeginUndoStep(view, 2, 0, 3);
        const std::uint8_t suspended = document->pool->undoSuspended;
        document->pool->undoSuspended = 1;
        const int appended = AppendPage(document, view);
        document->pool->undoSuspended = suspended;
        if (!appended)
        {
            EndUndoStep(view, 2, 0, 3);
            return;
        }
        SetDocumentModified(document);
        EndUndoStep(view, 2, 0, 3);
        page = PageAt(document, document->settings.pageCount - 1);
        if (page)
        {
            // The new page may lie beyond the icons in the row; the selection then stays on the
            // nearest end of it.
            gPageBar.palette.selected = static_cast<std::uint8_t>(
                std::clamp(page->pageIndex - gPageBar.first, 0, kPageIcons - 1));
            RepaintPageBarButtons();
        }
        else
            page = previous;
        if (!page)
            return;
    }
    // The location is set first, because the layout page, the status line and the toolbar test
    // below take the page from it and not from the argument.
    SetViewLocationToPage(view, page);
    view->layoutPage = view->location.page;
    RefreshVisibleArea(view);
    RepaintViewsSharingPages(view);
    ShowPageStatus(view, view->location.page);
    // Master pages have negative indexes. The tool states are refreshed only when the change
    // crosses between master and ordinary pages.
    if (gToolToolbar && previous &&
        (previous->pageIndex < 0) != (view->location.page->pageIndex < 0))
        UpdateToolbarStates(view, gToolToolbar);
    UpdatePageBar(view);
}

// An index at or past the page count leaves page null, which makes SetCurrentPage append one page:
// with 12 pages, 12 and 40 both add a single page, while 11 is the last existing one.
void ScoreView::GoToPageIndex(ScoreView* view, int index)
{
    if (!view || !view->document)
        return;
    if (view->scrollView)
    {
        SetCurrentPage(view, &view->scrollPage);
        return;
    }
    ScoreDocument* document = view->document;
    ScorePage* page = nullptr;
    if (index < document->settings.pageCount)
    {
        page = index < 0
                   ? (index >= ScorePage::kLeftMasterIndex ? PageAt(document, index) : nullptr)
                   : PageByIndex(document, view->location.page, index);
        // A failed look-up falls back to the current or the first page; left null, it would append
        // a page.
        if (!page || page->pageIndex != index)
            page = view->location.page ? view->location.page : &document->firstPage;
    }
    SetCurrentPage(view, page);
}

// Returns 1 when the page was turned or the origin moved, else 0. The page has to be turned first,
// since the system, its layout and the visible area are all read from the page now shown.
int ScoreView::ShowMeasure(ScoreView* view, int staff, int measure)
{
    if (!view || !view->document)
        return 0;
    PinsCleared pins;
    if (view->scrollView)
        return ShowMeasureInScrollView(view, measure);
    ScoreDocument* document = view->document;
    int moved = TurnToPageOfMeasure(view, measure);
    ScoreSystem* system = SystemOfMeasure(view, measure);
    if (!system || system == &view->ownSystem)
        return moved;
    staff = ShownStaff(document, system, staff);
    // The location goes to the start of the system, not to the measure asked for. The layout
    // follows before any position is read from the systems.
    SetViewLocation(view, staff, system->firstMeasure);
    if (view->location.page)
        LayoutPageSystems(view->location.page, view);

    const win::RECT visible = view->visibleArea;
    const int visibleWidth = visible.right - visible.left;
    const int visibleHeight = visible.bottom - visible.top;
    const int x0 = MeasureStart(view, system, measure);
    const int x1 = MeasureStart(view, system, measure + 1);
    // End of the longest run of measures from this one that still fits the width. The loop reaches
    // lastMeasure + 1, whose start is the right edge of the last measure. The measure itself
    // counts even when it is too wide.
    int spanEnd = x1;
    for (int m = measure + 2; m <= system->lastMeasure + 1; ++m)
    {
        const int start = MeasureStart(view, system, m);
        if (start - x0 > visibleWidth)
            break;
        spanEnd = start;
    }
    const int spacing = document->settings.staffSpacing;
    const int halfSpacing = spacing < 1024 ? spacing / 2 : 512;
    const int percent = StaffPercent(document, staff);
    const int staffHeight = kStaffUnits * percent / 100;
    const int y0 = system->y + StaffOffset(system, staff) - staffHeight - halfSpacing;
    int y1 = system->y + StaffOffset(system, system->LastVisibleStaff(document)) + halfSpacing;
    // Stretches the bottom edge over the following systems for as long as they fit whole, measured
    // from the top edge y0.
    for (auto* s = static_cast<ScoreSystem*>(system->next); s;
         s = static_cast<ScoreSystem*>(s->next))
    {
        const int bottom = s->y + StaffOffset(s, s->LastVisibleStaff(document)) + halfSpacing;
        if (bottom - y0 > visibleHeight)
            break;
        y1 = bottom;
    }

    int horizontal, vertical;
    const int quarterOrHalf =
        visibleHeight / 2 > spacing ? visibleHeight / 4 : spacing / 2 * percent / 100;
    // Following the music centres the whole run of measures and systems, to show as much of what
    // comes next as possible: a run of 7000 in a width of 10000 leaves 1500 at the left.
    if (gPlayer.playing && gFollowMusic)
    {
        horizontal = std::max((visibleWidth - (spanEnd - x0)) / 2, 0);
        vertical = (visibleHeight - (y1 - y0)) / 2;
        if (vertical < 0)
            vertical = quarterOrHalf;
    }
    else
    {
        // Centres the single measure: width 3000 in a view of 8000 gives 4999 / 2 = 2499. A
        // measure too wide to centre starts a quarter of the view in, or 512 units in views wider
        // than 2048.
        horizontal = (x0 - x1 + visibleWidth - 1) / 2;
        if (horizontal < 0)
            horizontal = visibleWidth <= 2048 ? visibleWidth / 4 : 512;
        vertical = quarterOrHalf;
    }
    // Limited a second time because rounding to the grid can go below the limit again.
    const int x = std::max(RoundToGrid(std::max(x0 - horizontal, kOriginLimit)), kOriginLimit);
    const int y = std::max(RoundToGrid(std::max(y0 - vertical, kOriginLimit)), kOriginLimit);
    // The origin moves only along an axis where the measure is not wholly in view. Comparing with
    // the present origin stops a measure larger than the view from causing a repaint on each call.
    const bool moveX = x != view->scrollOrigin.x &&
                       (x0 < visible.left || x0 > visible.right || x1 > visible.right);
    const bool moveY = y != view->scrollOrigin.y &&
                       (y0 < visible.top || y0 > visible.bottom || y1 > visible.bottom);
    if (moveX || moveY)
    {
        MoveOrigin(view, moveX ? x : view->scrollOrigin.x, moveY ? y : view->scrollOrigin.y);
        moved = 1;
        if (gPlayer.playing)
            view->updateRect = view->visibleArea;
    }
    return moved;
}

// Scrolls to a measure of a given system without turning pages or changing the location. Returns 0
// for a staff the document does not have, and when nothing had to move.
int ScoreView::ShowSystemMeasure(ScoreView* view, ScoreSystem* system, int staff, int measure)
{
    if (!view || !view->document || !system)
        return 0;
    PinsCleared pins;
    if (view->scrollView)
    {
        const ScoreSystem& window = view->ownSystem;
        if (measure >= window.firstMeasure && measure <= window.lastMeasure)
            return 0;
        SetScrollWindow(view, measure, 0);
        return 1;
    }
    ScoreDocument* document = view->document;
    if (staff < 1 || staff > document->staffCount || !document->StaffAt(staff))
        return 0;
    const win::RECT visible = view->visibleArea;
    const int x0 = MeasureStart(view, system, measure);
    const int x1 = MeasureStart(view, system, measure + 1);
    const int y = system->y + StaffOffset(system, staff);
    const int percent = StaffPercent(document, staff);
    const int staffHeight = 2 * kStaffUnits * percent / 100;
    int originX = view->scrollOrigin.x;
    int originY = view->scrollOrigin.y;
    const auto grid = [](int v) { return std::max(RoundToGrid(v), kOriginLimit); };
    // Puts the measure a quarter of the view from the left: x0 = 12000 in a width of 8000 gives
    // 10000, which the grid makes 9984. The vertical rule below works the same way.
    if (x0 < visible.left || x0 > visible.right || x1 < visible.left || x1 > visible.right)
        originX = grid(x0 - (visible.right - visible.left) / 4);
    if (y < visible.top || y > visible.bottom || y + staffHeight > visible.bottom)
        originY = grid(y - (visible.bottom - visible.top) / 4);
    if (originX == view->scrollOrigin.x && originY == view->scrollOrigin.y)
        return 0;
    MoveOrigin(view, originX, originY);
    return 1;
}

// From 100 on, the blanks around the dot are dropped to save room: staff 3 gives "3 . 99" but
// "3.100".
void FormatMeasureBeat(char* out, std::size_t size, int staff, int measureNumber)
{
    std::snprintf(out, size, measureNumber >= 100 ? "  %d.%d  " : "  %d . %d  ", staff,
                  measureNumber);
}

void ShowMeasureBeat(int staff, int measure, ScoreDocument* document)
{
    if (!document)
        if (ScoreView* view = User().ActiveView())
            document = view->document;
    char text[32];
    FormatMeasureBeat(text, sizeof text, staff, DisplayedNumber(document, measure));
    const win::HWND readout = User().ReadoutText();
    if (!readout)
        return;
    win::SetWindowText(readout, text);
    win::HDC dc = win::GetDC(readout);
    if (!dc)
        return;
    win::RECT client{};
    win::GetClientRect(readout, &client);
    // Without a font handle the text is drawn in the font the context already has. A selected font
    // is taken out again before the context is released.
    const win::HFONT font = FontHandleOnDC(gInterfaceFonts[kReadoutInterfaceFont], dc);
    const win::HGDIOBJ old = font ? win::SelectObject(dc, font) : nullptr;
    win::SetTextColor(dc, kReadoutColour);
    win::SetBkColor(dc, 0);
    win::DrawText(dc, text, -1, &client, win::DT_CENTER | win::DT_LEFT | win::DT_TOP);
    if (old)
        win::SelectObject(dc, old);
    win::ReleaseDC(readout, dc);
}

// The insertion point keeps the logical values; only the local copy is converted, first to device
// and then to screen coordinates.
void MoveMouseTo(ScoreView* view, int x, int y)
{
    if (!view)
        return;
    view->insertionPoint = {x, y};
    win::POINT point{x, y};
    if (PrepareViewDC(view))
        win::LPtoDP(view->viewDC.attributeDC(), &point, 1);
    if (view->window)
        win::ClientToScreen(view->window, &point);
    win::SetCursorPos(point.x, point.y);
}

void MoveMouseAndLocate(ScoreView* view, int x, int y)
{
    if (!view || !view->document)
        return;
    ScorePage* page = view->layoutPage ? view->layoutPage : view->location.page;
    if (!page || x < PageLeftX(page, view) || x > PageRightX(page, view) || y < kPageTopOrigin ||
        y > view->document->pageTop)
        return;
    MoveMouseTo(view, x, y);
    // Set here, before control returns to the message loop that delivers the resulting mouse move.
    gMouseMovedByProgram = 1;
    const win::POINT point{x, y};
    ScoreView::LocateAtPoint(view, &point);
    ShowMeasureBeat(view->location.staffIndex, view->location.measureIndex, view->document);
}

void RefreshCursorPosition()
{
    win::POINT point{};
    if (win::GetCursorPos(&point))
        win::SetCursorPos(point.x, point.y);
}
