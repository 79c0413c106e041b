/*
 * Moves the visible part of a score in answer to scroll bar messages, direct steps and a timer
 * that runs during drags. Page view shifts scrollOrigin in layout units, while scroll view picks
 * the measure its window starts with and passes it to SetScrollWindow, so the horizontal code
 * splits on the scrollView flag. OnVScroll and OnHScroll turn bar codes into ScrollVertical,
 * ScrollHorizontal or ScrollMeasureWindow calls; the first two shift the pixels already drawn,
 * then update the origin, the visible area, a ruler and the thumb. AutoScrollStep ends in the same
 * three functions when the mouse is near or past the window's edge.
 */
#include "view/Scrolling.h"

#include "midi/MidiPlayer.h"
#include "midi/Session.h"
#include "model/ScoreDocument.h"
#include "model/ScorePage.h"
#include "model/ScoreSystem.h"
#include "notes/EntryCursor.h"
#include "render/SystemPlacement.h"
#include "render/ViewDevice.h"
#include "render/ViewDeviceServices.h"
#include "model/UserServices.h"
#include "view/Rulers.h"
#include "view/ScoreView.h"
#include "view/ViewInvalidation.h"
#include "view/ViewServices.h"
#include "view/Zoom.h"
#include "win/messages.h"
#include "win/window.h"

#include <cstdio>
#include <cstdlib>

std::uint8_t gAutoScrollMode = 0;
unsigned gAutoScrollInterval = 0;

namespace
{

constexpr int kEdge = ScoreView::kScrollOriginLimit;
constexpr int kLine = 512;
constexpr int kHalfLine = 256;
// Doubles as a marker: for a step of 4 the result of StepUnit is the full distance, while for
// other sizes the callers multiply it by the step's size.
constexpr int kPageStep = 4;
// Three lines of 512: a thumb move up to this far is walked in line steps, a longer one jumps.
constexpr int kSmoothTrackReach = 1536;
// A line less half a space: the origin stops this far above the bottom
// limit, before rounding down.
constexpr int kBottomStop = 480;
// SB_BOTTOM leaves this much of the window's last part above its edge.
constexpr int kBottomJump = 2016;
// The thumb stops this far into the page's width, before rounding down.
constexpr int kThumbRightStop = 31200;
constexpr int kPagePositionString = 1032;
constexpr int kScrollToMeasureString = 1033;
constexpr int kMeasuresAfterLastUsed = 8;
// The horizontal scroll range of page view ends this far past the page's
// left edge plus its width.
constexpr int kPageRangeEnd = 26624;
constexpr int kPageRightStop = 31232;

// Clearing the low six bits rounds toward minus infinity, below zero too: 100 gives 64 and -100
// gives -128. Dividing by 64 and multiplying back would give -64 for the latter.
int RoundDown64(int d)
{
    return static_cast<int>(static_cast<long long>(d) & ~63ll);
}

bool CtrlHeld()
{
    // GetKeyState sets the high bit of its 16-bit result while the key is down, which makes the
    // value negative.
    return win::GetKeyState(win::VK_CONTROL) < 0;
}

// Scroll view has one endless system of its own, so it comes first. In page view the layout page's
// first system wins, and the view's current location serves only when there is no such page or it
// has no systems.
ScoreSystem* FirstSystemShown(ScoreView* view)
{
    if (view->scrollView)
        return &view->ownSystem;
    if (view->layoutPage && view->layoutPage->firstSystem)
        return view->layoutPage->firstSystem;
    return view->location.system;
}

int VerticalLimit(ScoreView* view)
{
    return LastSystemBottom(view->document, FirstSystemShown(view));
}

// The client area in layout units: its width or height.
int LayoutExtent(ScoreView* view, bool horizontal)
{
    const win::RECT& c = view->clientRect;
    win::POINT p[2] = {{c.left, c.top}, {c.right, c.bottom}};
    // A failed conversion yields an extent of 0, so a page step then has no length and leaves the
    // origin where it is.
    if (!ViewDPtoLP(view, p, 2))
        return 0;
    return std::abs(horizontal ? p[1].x - p[0].x : p[1].y - p[0].y);
}

// A line (|s| = 1) or a page (a window less a quarter, or less a half for
// |s| = 4) of the view, in the step's direction.
int StepUnit(ScoreView* view, int step, bool horizontal)
{
    const int size = step < 0 ? -step : step;
    int unit = 0;
    if (size == 1)
        unit = CtrlHeld() ? kHalfLine : kLine;
    else
    {
        const int extent = LayoutExtent(view, horizontal);
        // With an extent of 10000 a step of 4 gives 5000, rounded to 4992, and a step of 2 gives
        // 7500, rounded to 7488. The rounding keeps the origin on multiples of 64.
        unit = RoundToHalfSpace(size == kPageStep ? extent - extent / 2 : extent - extent / 4);
    }
    return step < 0 ? -unit : unit;
}

int LastShownMeasureLimit(ScoreView* view)
{
    return LastUsedMeasure(view->document) + kMeasuresAfterLastUsed;
}

// The part of the client area outside the rulers.
win::RECT ScrollArea(ScoreView* view)
{
    win::RECT area = view->clientRect;
    if (view->window)
        win::GetClientRect(view->window, &area);
    // The rulers stay in place while the score slides, so their strips are cut from the area that
    // ScrollWindowEx may move. They are not cut while rendering goes to another device context or
    // into a picture.
    if (gRulersShown && !gRenderTargetDC && !gDrawingPicture)
    {
        area.left += gLeftRulerThickness;
        area.top += gTopRulerThickness;
    }
    return area;
}

// The pixel distance of moving the origin by (dx, dy) layout units.
win::POINT PixelDistance(ScoreView* view, int dx, int dy)
{
    win::POINT p[2] = {{view->scrollOrigin.x, view->scrollOrigin.y},
                       {view->scrollOrigin.x + dx, view->scrollOrigin.y + dy}};
    if (!ViewLPtoDP(view, p, 2))
        return {0, 0};
    // Old minus new: when the origin moves down the score, the picture has to move up by the same
    // distance.
    return {p[0].x - p[1].x, p[0].y - p[1].y};
}

void MovePixels(ScoreView* view, win::POINT by)
{
    // A distance too small to reach a whole pixel ends here, as does output to another device
    // context, which has no window picture to shift.
    if (!view->window || (by.x == 0 && by.y == 0) || gRenderTargetDC)
        return;
    const win::RECT area = ScrollArea(view);
    win::RECT update{};
    // The same rectangle serves as scroll area and clip, so no pixels are drawn over the rulers.
    // SW_INVALIDATE marks the uncovered strip, which leaves only that part to be repainted.
    win::ScrollWindowEx(view->window, by.x, by.y, &area, &area, nullptr, &update,
                        win::SW_INVALIDATE);
}

void InvalidateWhole(ScoreView* view)
{
    if (view->window)
        win::InvalidateRect(view->window, nullptr, 0);
}

// The format must take a string and then an int, in that order, as name and value are passed that
// way. Longer text is cut to fit the buffer.
void ShowTrackStatus(const char* format, int stringId, int value)
{
    char name[128];
    User().String(stringId, name, sizeof name);
    char text[192];
    std::snprintf(text, sizeof text, format, name, value);
    User().StatusText(0, text);
}

// The lowest result is 1, also when whole is zero or negative: 50 of 20000 gives 0 and is shown as
// 1, 5000 of 20000 gives 25. The 64-bit product keeps part * 100 from overflowing. There is no
// upper cap.
int Percentage(long long part, long long whole)
{
    const long long v = whole > 0 ? part * 100 / whole : 0;
    return v < 1 ? 1 : static_cast<int>(v);
}

// The position in a scroll message holds only 16 bits, so the 32-bit nTrackPos is preferred while
// a thumb is dragged. The message's own position is the fallback when the bar can't be queried.
bool ScrollInfo(ScoreView* view, int bar, int position, int* track)
{
    win::SCROLLINFO info{};
    info.fMask = win::SIF_RANGE | win::SIF_POS | win::SIF_TRACKPOS;
    if (view->window && win::GetScrollInfo(view->window, bar, &info))
    {
        *track = info.nTrackPos;
        return true;
    }
    *track = position;
    return false;
}

// Line steps toward p while it lies within reach, else a jump and a repaint.
template <typename Step, typename Origin, typename Jump>
void TrackTo(int p, Origin origin, Step step, Jump jump)
{
    if (std::abs(p - origin()) > kSmoothTrackReach)
    {
        jump();
        return;
    }
    // Stops within one line of the target, not on it: from 0 toward 1216 the origin goes to 512
    // and 1024 and rests 192 short. The thumb's release message then sets the exact place.
    while (std::abs(origin() - p) > kLine)
    {
        const int before = origin();
        step(p > before ? 1 : -1);
        // A step that is held back by a limit leaves the origin unchanged; without this exit the
        // loop would never end.
        if (origin() == before)
            break;
    }
}

} // namespace

void SetHorzScrollPos(ScoreView* view, int position)
{
    if (!view || !view->window)
        return;
    win::SCROLLINFO info{};
    info.cbSize = 28;
    info.fMask = win::SIF_POS;
    info.nPos = position;
    win::SetScrollInfo(view->window, win::SB_HORZ, &info, 1);
}

void SetVertScrollPos(ScoreView* view, int position)
{
    if (!view || !view->window)
        return;
    win::SCROLLINFO info{};
    info.cbSize = 28;
    info.fMask = win::SIF_POS;
    info.nPos = position;
    win::SetScrollInfo(view->window, win::SB_VERT, &info, 1);
}

void ScoreView::UpdateScrollRanges()
{
    // Output to another device context must not disturb the window's bars.
    if (gRenderTargetDC || !window || !document)
        return;
    const int limit = VerticalLimit(this);
    win::SCROLLINFO v{};
    v.fMask = win::SIF_RANGE | win::SIF_POS;
    win::SCROLLINFO h = v;
    v.nMin = kEdge;
    v.nMax = limit;
    v.nPos = scrollOrigin.y;
    if (scrollView)
    {
        if (document->staffCount <= 0)
            return;
        h.nMin = 1;
        // In scroll view the horizontal bar counts measures, not layout units. 100 measures give a
        // range of 1 to 96; with 4 or fewer the subtraction would fall below 1, so the full count
        // is used.
        h.nMax = document->measureCount - 4 < 1 ? document->measureCount : document->measureCount - 4;
        h.nPos = ownSystem.firstMeasure;
    }
    else
    {
        h.nMin = kEdge;
        const int end = document->pageWidth - kPageRangeEnd;
        // Keeps the range within the signed 16 bits that a scroll message can carry.
        h.nMax = end > 32767 ? 32767 : end;
        h.nPos = scrollOrigin.x;
    }
    win::SetScrollInfo(window, win::SB_VERT, &v, 1);
    win::SetScrollInfo(window, win::SB_HORZ, &h, 1);
}

// A step of 0 moves nothing but still rounds the origin, applies the upper edge and refreshes
// ruler and thumb. The thumb handlers rely on this after they have set scrollOrigin.y themselves.
void ScoreView::ScrollVertical(int step)
{
    if (step != 0 && !(step < 0 && scrollOrigin.y <= kEdge))
    {
        const int unit = StepUnit(this, step, false);
        const int size = step < 0 ? -step : step;
        int distance = size == kPageStep ? unit : size * unit;
        if (distance < 0 && scrollOrigin.y + distance < kEdge)
            distance = kEdge - scrollOrigin.y;
        else if (distance > 0)
        {
            if (!scrollView)
            {
                const int limit = VerticalLimit(this);
                // With a limit of 20000 and an origin of 19200, a line would reach 19712, past
                // 19488. The distance becomes 20000 - 19200 - 480 = 320, and the origin stops at
                // 19520.
                if (scrollOrigin.y + distance > limit - kLine)
                    distance = RoundDown64(limit - scrollOrigin.y - kBottomStop);
            }
            else
            {
                const int bottom = LastSystemBottom(document, &ownSystem);
                if (scrollOrigin.y + distance > bottom)
                    distance = RoundToHalfSpace(bottom - scrollOrigin.y);
            }
            // An origin already past its stop gives a negative distance here; a downward step must
            // not move the view up.
            if (distance < 0)
                distance = 0;
        }
        // The pixels are shifted by the clipped distance, so this has to come after the limits
        // above, and the origin must change by the same amount or the picture and the origin would
        // drift apart.
        MovePixels(this, PixelDistance(this, 0, distance));
        scrollOrigin.y += distance;
        if (scrollOrigin.y < kEdge)
            scrollOrigin.y = kEdge;
    }
    scrollOrigin.y = RoundToHalfSpace(scrollOrigin.y);
    // Rounding to the nearest 64 can go down, so the edge is applied once more afterwards.
    if (scrollOrigin.y < kEdge)
        scrollOrigin.y = kEdge;
    ReleaseViewDC(this);
    UpdateVisibleArea(this);
    if (gRulersShown)
        RefreshLeftRuler(this);
    SetVertScrollPos(this, scrollOrigin.y);
    // The top visible staff is only kept up to date here while the player is playing or recording.
    if (gPlayer.playing || gPlayer.recording)
        UpdateTopVisibleStaff(this);
}

void ScoreView::ScrollHorizontal(int step, int minimum, int maximum)
{
    // A mirrored view runs the other way, so the direction is flipped before the limits are
    // tested. Callers that already work in origin direction must flip the step beforehand to
    // cancel this.
    if (mirrored)
        step = -step;
    if (step < 0 && scrollOrigin.x <= minimum)
        scrollOrigin.x = minimum;
    else if (step != 0)
    {
        const int unit = StepUnit(this, step, true);
        const int size = step < 0 ? -step : step;
        int distance = size == kPageStep ? unit : size * unit;
        if (distance < 0 && scrollOrigin.x + distance < minimum)
            distance = minimum - scrollOrigin.x;
        else if (distance > 0 && scrollOrigin.x + distance > maximum)
            distance = RoundDown64(maximum - scrollOrigin.x + 32);
        // When the origin already lies beyond the maximum, the clipped distance of a rightward
        // step can be negative; it is dropped so that the view doesn't jump back.
        if (distance > 0 || step < 0)
        {
            MovePixels(this, PixelDistance(this, distance, 0));
            scrollOrigin.x += distance;
        }
    }
    scrollOrigin.x = RoundToHalfSpace(scrollOrigin.x);
    if (scrollOrigin.x < kEdge)
        scrollOrigin.x = kEdge;
    ReleaseViewDC(this);
    UpdateVisibleArea(this);
    if (gRulersShown)
        RefreshTopRuler(this);
    SetHorzScrollPos(this, scrollOrigin.x);
}

void ScoreView::ScrollHorizontalStep(int step)
{
    if (!document)
        return;
    if (scrollView)
        ScrollMeasureWindow(this, step);
    else
        ScrollHorizontal(step, kEdge, document->pageWidth - kPageRightStop);
}

void ScrollMeasureWindow(ScoreView* view, int step)
{
    if (!view || !view->document || !view->scrollView)
        return;
    if (view->mirrored)
        step = -step;
    const int oldFirst = view->ownSystem.firstMeasure;
    const int last = view->ownSystem.lastMeasure;
    int first = oldFirst + step;
    // Paging keeps one measure in common. With measures 10 to 14 shown, paging on starts at 14 and
    // paging back at 2 * 10 - 14 = 6, so the size of the step no longer matters once it is 2 or
    // more.
    if (step >= 2 && last > oldFirst)
        first = last;
    else if (step <= -2)
        first = 2 * oldFirst - last;
    const int count = view->document->measureCount < 1 ? 1 : view->document->measureCount;
    // The start stays between 1 and the measure count, and an empty document is treated as having
    // one measure.
    first = first < 1 ? 1 : first > count ? count : first;
    ScoreView::SetScrollWindow(view, first, first > oldFirst);
}

void ScoreView::OnVScroll(int code, int position)
{
    if (!document)
        return;
    int track = 0;
    ScrollInfo(this, win::SB_VERT, position, &track);
    const int p = RoundToHalfSpace(track);
    const int limit = VerticalLimit(this);
    const int lowest = RoundDown64(limit - kBottomStop);
    // Only the lower end is limited here; ScrollVertical(0) takes care of the upper edge. For a
    // limit of 20000 the lowest origin is 19520, the same stop that line steps reach.
    const int limited = p > lowest ? lowest : p;
    switch (code)
    {
    case win::SB_LINEUP:
        ScrollVertical(-1);
        break;
    case win::SB_LINEDOWN:
        ScrollVertical(1);
        break;
    case win::SB_PAGEUP:
        ScrollVertical(-kPageStep);
        break;
    case win::SB_PAGEDOWN:
        ScrollVertical(kPageStep);
        break;
    case win::SB_THUMBPOSITION:
        scrollOrigin.y = limited;
        ScrollVertical(0);
        SetVertScrollPos(this, scrollOrigin.y);
        // The origin was set directly, so no pixels were shifted and the whole window has to be
        // redrawn.
        InvalidateWhole(this);
        break;
    case win::SB_THUMBTRACK:
        // With Ctrl held the drag only reports the position as a percentage; the view moves when
        // the thumb is released.
        if (CtrlHeld())
        {
            ShowTrackStatus("%s: %d%%", kPagePositionString, Percentage(p - kEdge, limit - kEdge));
            break;
        }
        TrackTo(
            limited, [this] { return scrollOrigin.y; }, [this](int s) { ScrollVertical(s); },
            [this, limited]
            {
                scrollOrigin.y = limited;
                ScrollVertical(0);
                InvalidateWhole(this);
            });
        break;
    case win::SB_TOP:
        scrollOrigin.y = kEdge;
        SetVertScrollPos(this, scrollOrigin.y);
        InvalidateWhole(this);
        break;
    case win::SB_BOTTOM:
    {
        // A client bottom of 10000 gives 7984, rounded down to 7936. A short score could end up
        // above the top edge, hence the lower bound on the next line.
        const int bottom = RoundDown64(logicalClientRect.bottom - kBottomJump);
        scrollOrigin.y = bottom < kEdge ? kEdge : bottom;
        SetVertScrollPos(this, scrollOrigin.y);
        InvalidateWhole(this);
        break;
    }
    default:
        break;
    }
}

void ScoreView::OnHScroll(int code, int position)
{
    if (!document)
        return;
    int track = 0;
    ScrollInfo(this, win::SB_HORZ, position, &track);
    if (scrollView)
    {
        int first = ownSystem.firstMeasure;
        const int reach = LastShownMeasureLimit(this);
        // Measures from the thumb are held between 1 and eight past the last used one, both for
        // the status text and for the move.
        const auto bounded = [reach](int m) { return m < 1 ? 1 : m > reach ? reach : m; };
        switch (code)
        {
        case win::SB_LINELEFT:
            ScrollMeasureWindow(this, -1);
            break;
        case win::SB_LINERIGHT:
            ScrollMeasureWindow(this, 1);
            break;
        case win::SB_PAGELEFT:
            ScrollMeasureWindow(this, -kPageStep);
            break;
        case win::SB_PAGERIGHT:
            ScrollMeasureWindow(this, kPageStep);
            break;
        case win::SB_THUMBTRACK:
            if (CtrlHeld())
            {
                ShowTrackStatus("%s: %d", kScrollToMeasureString, bounded(track));
                break;
            }
            // Without Ctrl the window of measures follows the thumb during the drag, exactly as it
            // does on release.
            [[fallthrough]];
        case win::SB_THUMBPOSITION:
            first = bounded(track);
            SetScrollWindow(this, first, first > ownSystem.firstMeasure);
            break;
        case win::SB_LEFT:
            SetScrollWindow(this, 1, 0);
            break;
        case win::SB_RIGHT:
            first = document->measureCount - 4 < 1 ? 1 : document->measureCount - 4;
            SetScrollWindow(this, first, 0);
            break;
        default:
            break;
        }
        // The thumb is set from the measure the window really starts with, which may differ from
        // the one asked for because of the bounds.
        SetHorzScrollPos(this, ownSystem.firstMeasure);
        return;
    }
    const int maximum = document->pageWidth - kPageRightStop;
    const int p = RoundToHalfSpace(track);
    const int rightmost = RoundDown64(document->pageWidth - kThumbRightStop);
    // For a page width of 40000 the thumb stops at 8800 rounded down to 8768, which equals the
    // maximum that the steps use.
    const int limited = p > rightmost ? rightmost : p;
    switch (code)
    {
    case win::SB_LINELEFT:
        ScrollHorizontal(-1, kEdge, maximum);
        break;
    case win::SB_LINERIGHT:
    case win::SB_RIGHT:
        ScrollHorizontal(1, kEdge, maximum);
        break;
    case win::SB_PAGELEFT:
        ScrollHorizontal(-kPageStep, kEdge, maximum);
        break;
    case win::SB_PAGERIGHT:
        ScrollHorizontal(kPageStep, kEdge, maximum);
        break;
    case win::SB_THUMBPOSITION:
        scrollOrigin.x = limited;
        ScrollHorizontal(0, kEdge, maximum);
        SetHorzScrollPos(this, scrollOrigin.x);
        InvalidateWhole(this);
        break;
    case win::SB_THUMBTRACK:
        if (CtrlHeld())
        {
            ShowTrackStatus("%s: %d%%", kPagePositionString,
                            Percentage(p - kEdge, document->pageWidth - kEdge - 30720));
            break;
        }
        TrackTo(
            limited, [this] { return scrollOrigin.x; },
            [this, maximum](int s) { ScrollHorizontal(mirrored ? -s : s, kEdge, maximum); },
            [this, limited, maximum]
            {
                scrollOrigin.x = limited;
                ScrollHorizontal(0, kEdge, maximum);
                InvalidateWhole(this);
            });
        break;
    case win::SB_LEFT:
        scrollOrigin.x = kEdge;
        SetHorzScrollPos(this, scrollOrigin.x);
        InvalidateWhole(this);
        break;
    default:
        break;
    }
}

void StartAutoScrollTimer(ScoreView* view)
{
    if (!view || !view->window)
        return;
    // Killing the timer first restarts the full interval of 100 milliseconds from now.
    win::KillTimer(view->window, kAutoScrollTimer);
    gAutoScrollInterval = kAutoScrollInterval;
    win::SetTimer(view->window, kAutoScrollTimer, gAutoScrollInterval, nullptr);
}

namespace
{

bool CanScrollUp(ScoreView* view)
{
    return view->scrollOrigin.y > kEdge;
}

bool CanScrollDown(ScoreView* view)
{
    // The same threshold at which ScrollVertical starts to shorten a line step in page view.
    return view->scrollOrigin.y < VerticalLimit(view) - kLine;
}

bool CanScrollLeft(ScoreView* view)
{
    return view->scrollView ? view->ownSystem.firstMeasure > 1 : view->scrollOrigin.x > kEdge;
}

bool CanScrollRight(ScoreView* view)
{
    return view->scrollView ? view->ownSystem.firstMeasure < LastShownMeasureLimit(view)
                            : view->scrollOrigin.x < view->document->pageWidth + kEdge;
}

void ScrollSideways(ScoreView* view, int step)
{
    if (view->scrollView)
        ScrollMeasureWindow(view, step);
    else
        view->ScrollHorizontal(step, kEdge, view->document->pageWidth - kPageRightStop);
}

// Called just before an automatic scroll, so the note entry ghost isn't carried along with the
// shifted pixels.
void PrepareAutoScroll(ScoreView* view)
{
    if (gToolCursor)
        win::SetCursor(gToolCursor);
    HideNoteEntryGhost(view);
}

} // namespace

int AutoScrollStep(ScoreView* view)
{
    if (!view || !view->window || !view->document || !gAutoScrollMode)
        return 0;
    win::POINT mouse{};
    win::GetCursorPos(&mouse);
    win::ScreenToClient(view->window, &mouse);
    win::RECT client{};
    win::GetClientRect(view->window, &client);
    const bool inside = mouse.x >= client.left && mouse.x < client.right &&
                        mouse.y >= client.top && mouse.y < client.bottom;
    // Past the window's edge only the kAutoScrollLeaves bit lets the view move, and a corner moves
    // it on both axes in one call. The timer is restarted either way, and the result is 0.
    if (!inside)
    {
        if (gAutoScrollMode & kAutoScrollLeaves)
        {
            PrepareAutoScroll(view);
            if (mouse.y < client.top)
                view->ScrollVertical(-1);
            else if (mouse.y >= client.bottom)
                view->ScrollVertical(1);
            if (mouse.x < client.left)
                ScrollSideways(view, -1);
            else if (mouse.x >= client.right)
                ScrollSideways(view, 1);
        }
        StartAutoScrollTimer(view);
        return 0;
    }
    int left = client.left;
    int top = client.top;
    if (gRulersShown)
    {
        left += gLeftRulerThickness;
        top += gTopRulerThickness;
    }
    // The zones start inside the rulers: with a top ruler of 20 pixels the upper zone covers 20 to
    // 27, and the ruler itself doesn't scroll.
    const bool inTop = mouse.y >= top && mouse.y < top + kAutoScrollZone;
    const bool inBottom = mouse.y >= client.bottom - kAutoScrollZone;
    const bool inLeft = mouse.x >= left && mouse.x < left + kAutoScrollZone;
    const bool inRight = mouse.x >= client.right - kAutoScrollZone;
    StartAutoScrollTimer(view);
    // Tries left before right and moves at most once. It tests the limits itself, so the vertical
    // branches can call it without checking the zones.
    const auto sideways = [&]
    {
        if (inLeft && CanScrollLeft(view))
        {
            ScrollSideways(view, -1);
            return true;
        }
        if (inRight && CanScrollRight(view))
        {
            ScrollSideways(view, 1);
            return true;
        }
        return false;
    };
    // The upper zone works only in the right half of the window. A vertical move takes precedence,
    // and sideways adds a horizontal one when the mouse is in a corner.
    if (inTop && CanScrollUp(view) && mouse.x >= (client.left + client.right) / 2)
    {
        PrepareAutoScroll(view);
        view->ScrollVertical(-1);
        sideways();
        return 1;
    }
    if (inBottom && CanScrollDown(view))
    {
        PrepareAutoScroll(view);
        view->ScrollVertical(1);
        sideways();
        return 1;
    }
    // The check is made before PrepareAutoScroll so that cursor and ghost are left alone when
    // nothing will scroll.
    if ((inLeft && CanScrollLeft(view)) || (inRight && CanScrollRight(view)))
    {
        PrepareAutoScroll(view);
        return sideways() ? 1 : 0;
    }
    return 0;
}
