/*
 * Draws a page's margin frame, lets the user drag it by its corners and edges, and turns the
 * dropped rectangle into new margins and a new layout. The stored rect holds insets from the page
 * borders, and FrameRect turns them into coordinates. MakeGrips builds a chain of grips on that
 * frame, DragGrip moves only the chain, and DropAt compares the outline grip with FrameRect to
 * learn which sides moved. An ordinary page is then laid out again or trades systems with a
 * neighbour, while a master page may pass its moved sides on to other pages. Normalise keeps the
 * insets and their BCD centimetres in step, so it has to run before the layout. The last functions
 * paint the strips of paper the printer cannot reach.
 */
#include "text/PageMarginObject.h"

#include "model/BcdNumbers.h"
#include "model/Bounds.h"
#include "model/DocumentSettings.h"
#include "model/ScoreDocument.h"
#include "model/ScorePage.h"
#include "model/ScoreSystem.h"
#include "notes/BeamGroupObject.h"
#include "render/DrawingModesColors.h"
#include "render/HorizontalLayout.h"
#include "render/PageGeometry.h"
#include "render/PrintSettings.h"
#include "render/SelectionGrip.h"
#include "render/SystemPlacement.h"
#include "render/SystemPlacementMoves.h"
#include "render/ViewDevice.h"
#include "shell/FrameWindow.h"
#include "shell/ProgramCursors.h"
#include "view/CurrentPage.h"
#include "view/ScoreView.h"
#include "view/ViewLocation.h"
#include "view/ViewServices.h"
#include "win/gdi.h"
#include "win/messages.h"
#include "win/window.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>

namespace
{
// Colour scheme entries: the text colour that keeps its own pen, the
// dotted frame pen, the paper pen, and the unprintable strips' pen and
// brush.
constexpr int kKeepPenColour = 9;
constexpr int kFramePen = 20;
constexpr int kUnprintablePen = 16;
constexpr int kUnprintableBrush = 29;
// Edge strips stop this far short of the corners.
constexpr int kCornerGap = 192;
// The left edge carries the systems along when it moves further than
// this, those that started within kSystemNear of it.
constexpr int kSystemCarry = 8;
constexpr int kSystemNear = 32;
constexpr int kMasterRound = 64;
// The largest coordinate a frame's side takes as it stands.
constexpr int kFarCoordinate = 32768;
constexpr std::uint16_t kGripFlags = 0x0040;
constexpr std::uint16_t kEdgeFlags = 0x00c0;
// Formatting modes of a master page's drop.
constexpr int kThisSystemOnly = 0;
// Here a master's drop stores its own margins and touches no other page; a mode other than these
// two also runs CarryToPages.
constexpr int kRelative = 1;

// A negative index or a negative number is enough to mark a master page.
bool IsMaster(const ScorePage* page)
{
    return page->pageIndex < 0 || page->pageNumber < 0;
}

// How far the view draws the page right of its own x range (a right-hand
// page of a two-page view); the grips shift with it.
int PageShift(ScorePage* page, ScoreView* view)
{
    return PageLeftX(page, view) - kPageLeftOrigin;
}

// Held at 1 or more, because a zero at high magnification would collapse the grip strips that are
// sized in multiples of it.
int UnitsPerPixel(ScoreView* view)
{
    const int p = view->viewDC.DeviceToLogicalX(1);
    return p > 0 ? p : 1;
}

// The frame as grips, erasing and dropping see it: sides past the largest
// coordinate are held at the view's client area.
win::RECT ClampedFrame(const PageMarginObject& frame, ScorePage* page, ScoreView* view)
{
    // Only this copy is clamped; the stored insets keep their values.
    win::RECT r = frame.FrameRect(page);
    if (r.right >= kFarCoordinate)
        r.right = view->visibleArea.right;
    if (r.bottom >= kFarCoordinate)
        r.bottom = view->visibleArea.bottom;
    return r;
}

// A strip lying across one side. "before" reaches towards smaller coordinates and "after" towards
// larger ones, so "before" points out of the frame at the top and left but into it at the right
// and bottom. A top side at 1000 with 10 and 9 gives a strip from 990 to 1009.
win::RECT EdgeStrip(int index, const win::RECT& r, int before, int after)
{
    switch (index)
    {
    case PageMarginObject::kTopEdge:
        return {r.left + kCornerGap, r.top - before, r.right - kCornerGap, r.top + after};
    case PageMarginObject::kRightEdge:
        return {r.right - before, r.top + kCornerGap, r.right + after, r.bottom - kCornerGap};
    case PageMarginObject::kBottomEdge:
        return {r.left + kCornerGap, r.bottom - before, r.right - kCornerGap, r.bottom + after};
    default:
        return {r.left - before, r.top + kCornerGap, r.left + after, r.bottom - kCornerGap};
    }
}

void FreeChain(ScoreView* view, SelectionGrip* head)
{
    for (SelectionGrip* g = head; g;)
    {
        // The link is read before the grip goes back to the pool, since it may not be read
        // afterwards.
        SelectionGrip* next = g->next;
        view->pool.Free(g);
        g = next;
    }
}

// Pages link forwards only as far as this walk is concerned, so it starts at the first page. The
// result is null for the first page itself.
ScorePage* PageBefore(ScoreDocument* document, const ScorePage* page)
{
    ScorePage* before = nullptr;
    for (ScorePage* p = &document->firstPage; p && p != page; p = NextPage(p))
        before = p;
    return before;
}

// Lays the page out the given number of times with the first layout flag held at 1, then puts back
// the value the view had.
void Relayout(ScorePage* page, ScoreView* view, int times)
{
    const std::uint8_t kept = view->layoutFlags[0];
    view->layoutFlags[0] = 1;
    for (int i = 0; i < times; ++i)
        RelayoutPage(page, view);
    view->layoutFlags[0] = kept;
}

void Finish(ScoreView* view)
{
    // Lowered before the repaint, so the views are painted with the edit already over.
    gMarginFrameEditing = 0;
    RepaintViewsSharingPages(view);
}

// How far each side moved, counted inwards: a positive value means that margin grew. A right side
// dragged from 9000 to 8900 gives right = 100, and a left side dragged from 500 to 450 gives left
// = -50.
struct Moves
{
    int left;
    int top;
    int right;
    int bottom;
    bool Horizontal() const { return left != 0 || right != 0; }
    bool Vertical() const { return top != 0 || bottom != 0; }
};

// Carries the moved sides of a master page's frame to the pages of its
// side and lays the changed pages out again.
void CarryToPages(ScoreDocument* document, ScoreView* view, ScorePage* master, const Moves& moved)
{
    const PageMarginObject& from = master->margin;
    const bool facing = document->settings.facingPages != 0;
    const bool leftMaster = IsLeftHandPage(document, master->pageIndex) != 0;
    ViewLocation saved;
    SaveViewLocation(&saved, view);
    for (ScorePage* page = &document->firstPage; page; page = NextPage(page))
    {
        // With facing pages, a page takes part only if it has systems and lies on the master's
        // side. Without them each page in the chain takes the margins, and one with no systems is
        // merely not laid out.
        if (facing &&
            (!page->firstSystem || (IsLeftHandPage(document, page->pageIndex) != 0) != leftMaster))
            continue;
        PageMarginObject& to = page->margin;
        const bool sides[4] = {moved.left != 0, moved.top != 0, moved.right != 0,
                               moved.bottom != 0};
        win::LONG* units[4] = {&to.rect.left, &to.rect.top, &to.rect.right, &to.rect.bottom};
        const win::LONG values[4] = {from.rect.left, from.rect.top, from.rect.right,
                                     from.rect.bottom};
        // Sides that did not move keep the page's own values. Units and BCD centimetres are copied
        // as a pair, in the order left, top, right, bottom that Normalise also uses, so the two
        // never disagree.
        for (int i = 0; i < 4; ++i)
            if (sides[i])
            {
                *units[i] = values[i];
                to.margins[i] = from.margins[i];
            }
        if (!page->firstSystem)
            continue;
        // The view is moved to the page about to be laid out; its saved location is restored once
        // the loop has ended.
        SetViewLocationToPage(view, page);
        // A changed left or right margin needs the full layout; when only the top or bottom moved,
        // placing the systems again is enough.
        if (moved.Horizontal())
            Relayout(page, view, 1);
        else if (moved.Vertical())
            PlaceSystemsOnPage(page, view);
    }
    RestoreViewLocation(&saved);
}
} // namespace

// Copies the margins in both forms but not the owner or the chain links, so the frame stays with
// its own page. The type check is what makes the cast valid; null, another type or the object
// itself gives 0.
int PageMarginObject::Assign(ScoreObject* other)
{
    if (!other || other->typeId != typeId || other == this)
        return 0;
    auto* source = static_cast<PageMarginObject*>(other);
    rect = source->rect;
    std::copy(std::begin(source->margins), std::end(source->margins), std::begin(margins));
    return 1;
}

// Works on an object that already exists inside its page: it allocates nothing and returns the
// same pointer. If the page is null or of another type the owner stays null, and PageOf then falls
// back to the view's page.
PageMarginObject* PageMarginObject::ConstructEmbedded(PageMarginObject* object, ScoreObject* page)
{
    if (!object)
        return nullptr;
    // The frame belongs to its page but is in no chain.
    object->previous = nullptr;
    object->next = nullptr;
    object->owner =
        page && page->typeId == ObjectType::Page ? static_cast<ScorePage*>(page) : nullptr;
    return object;
}

// Changes no margin; it only paints the unprintable strips of the frame's page.
void PageMarginObject::FitToPage(ScoreView* view)
{
    if (view)
        PaintUnprintableArea(view, PageOf(view));
}

// The owner wins over the view, so a frame keeps to its own page even while the view stands on
// another. The result can be null, and callers have to check it.
ScorePage* PageMarginObject::PageOf(ScoreView* view) const
{
    if (owner)
        return owner;
    return view ? view->location.page : nullptr;
}

// Turns the insets into page coordinates, without the shift of a two-page view. On a page 10000
// wide, insets of 500 put the sides 500 and 9500 from the left origin. The document's pageTop
// serves as the lower border here. Without a document the page counts as having no width or
// height.
win::RECT PageMarginObject::FrameRect(const ScorePage* page) const
{
    const ScoreDocument* document = page ? page->document : nullptr;
    const int width = document ? document->pageWidth : 0;
    const int bottom = document ? document->pageTop : kPageTopOrigin;
    return {static_cast<int>(rect.left) + kPageLeftOrigin,
            static_cast<int>(rect.top) + kPageTopOrigin,
            width - static_cast<int>(rect.right) + kPageLeftOrigin,
            bottom - static_cast<int>(rect.bottom)};
}

// Sends each inset through BCD centimetres and back, so that the stored units are exactly what the
// stored centimetres stand for. The insets may therefore end slightly off the position where the
// frame was dropped.
void PageMarginObject::Normalise(const DocumentSettings& settings)
{
    win::LONG* units[4] = {&rect.left, &rect.top, &rect.right, &rect.bottom};
    for (int i = 0; i < 4; ++i)
    {
        const std::uint16_t cm = UnitsToBcdCm(settings, static_cast<std::int32_t>(*units[i]));
        margins[i] = cm;
        // The top is truncated so that the music never starts above it.
        *units[i] = BcdCmToUnits(settings, cm, i != 1);
    }
}

void PageMarginObject::Paint(ObjectLocator* locator)
{
    ScoreView* view = locator ? locator->view : nullptr;
    // The frame is an aid on screen: it is left out while a render target is set or a picture is
    // being drawn, and when the view hides margins.
    if (!view || gRenderTargetDC || gDrawingPicture || !view->showMargins)
        return;
    DrawFrame(view, locator->page ? locator->page : PageOf(view), nullptr);
}

void PageMarginObject::Draw(ScoreView* view, int)
{
    if (!view || gRenderTargetDC || gDrawingPicture || !view->showMargins)
        return;
    DrawFrame(view, PageOf(view), nullptr);
}

void PageMarginObject::DrawFrame(ScoreView* view, ScorePage* page, win::RECT* bounds)
{
    if (!view || !page || !page->document)
        return;
    // PageLeftX and PageRightX already contain the shift of a right-hand page, so PageShift must
    // not be added here.
    const int xl = PageLeftX(page, view) + static_cast<int>(rect.left);
    const int xr = PageRightX(page, view) - static_cast<int>(rect.right);
    const int yt = static_cast<int>(rect.top) + kPageTopOrigin;
    const int yb = page->document->pageTop - static_cast<int>(rect.bottom);
    // With bounds the frame is only measured: its sides are added to the rectangle and nothing is
    // drawn, so no device context is needed.
    if (bounds)
    {
        UnionBoundsCoords(bounds, xl, yt, xr, yt);
        UnionBoundsCoords(bounds, xr, yt, xr, yb);
        UnionBoundsCoords(bounds, xl, yb, xr, yb);
        UnionBoundsCoords(bounds, xl, yt, xl, yb);
        return;
    }
    if (!view->viewDC.outputDC() && !PrepareViewDC(view))
        return;
    const win::HDC output = view->viewDC.outputDC();
    const win::HDC attribute = view->viewDC.attributeDC();
    const ColorScheme& colours = CurrentColors();
    win::HGDIOBJ oldOutput = nullptr;
    win::HGDIOBJ oldAttribute = nullptr;
    // The text colour acts as a signal from the caller: when it equals the scheme's entry, the pen
    // already selected draws the frame. Both old handles then stay null and nothing is restored at
    // the end.
    if (win::GetTextColor(output) != colours.Colour(kKeepPenColour))
    {
        oldOutput = win::SelectObject(output, colours.Pen(kFramePen));
        // When both handles name one context, a second selection would return the frame pen as the
        // old one, and restoring it would leave that pen selected.
        if (attribute && attribute != output)
            oldAttribute = win::SelectObject(attribute, colours.Pen(kFramePen));
    }
    win::MoveToEx(output, xl, yt, nullptr);
    win::LineTo(output, xr, yt);
    win::LineTo(output, xr, yb);
    win::LineTo(output, xl, yb);
    win::LineTo(output, xl, yt);
    if (oldOutput)
        win::SelectObject(output, oldOutput);
    if (oldAttribute)
        win::SelectObject(attribute, oldAttribute);
}

void PageMarginObject::InvalidateSelection(ScoreView* view)
{
    ScorePage* page = PageOf(view);
    if (!view || !page)
        return;
    // The frame's sides are painted again (without the selection).
    win::RECT r = ClampedFrame(*this, page, view);
    const int shift = PageShift(page, view);
    r.left += shift;
    r.right += shift;
    // Four flat rectangles instead of the whole frame, so the music inside is not invalidated
    // along with its border.
    const win::RECT sides[4] = {{r.left, r.top, r.right, r.top},
                                {r.right, r.top, r.right, r.bottom},
                                {r.left, r.bottom, r.right, r.bottom},
                                {r.left, r.top, r.left, r.bottom}};
    for (const win::RECT& side : sides)
        InvalidateArea(view, &side);
}

// Builds the chain in the order of the part numbers: corners, outline, then edges. Each step needs
// the grip before it, so after a failure the remaining entries stay null; testing the last one
// covers them all, and the partial chain is freed from its head.
SelectionGrip* PageMarginObject::MakeGrips(ScoreView* view)
{
    ScorePage* page = PageOf(view);
    if (!view || !page || !page->document)
        return nullptr;
    win::RECT r = ClampedFrame(*this, page, view);
    // The grips stand where the frame is drawn.
    const int shift = PageShift(page, view);
    r.left += shift;
    r.right += shift;
    const int savedSize = gGripSize;
    // Corner grips are half as large again: 6 becomes 9, and 7 becomes 10 because the half is
    // dropped. The size is global, so it has to be put back before this method returns.
    gGripSize = gGripSize * 3 >> 1;
    const win::POINT corners[4] = {
        {r.left, r.top}, {r.right, r.top}, {r.right, r.bottom}, {r.left, r.bottom}};
    SelectionGrip* grips[kGrips] = {};
    grips[0] = ConstructGripQuiet(view, kGripPoint, this, &corners[0]);
    for (int i = 1; i < 4 && grips[i - 1]; ++i)
        grips[i] = ConstructChainedGripDefault(view, kGripPoint, this, &corners[i], grips[i - 1]);
    if (grips[3])
    {
        grips[kWhole] = ConstructChainedRectGrip(view, kGripOutline, this, &r, grips[3]);
        // An empty hit rectangle keeps the outline from catching the mouse across the whole page.
        // Its bounds still carry the frame for DragGrip and DropAt.
        if (grips[kWhole])
            grips[kWhole]->hitRect = {};
    }
    gGripSize = savedSize;
    const int p = UnitsPerPixel(view);
    // About four pixels to each side of the line, but no less than 32 units once a pixel covers 4
    // units or more: 3 units per pixel give 12, 5 give 32, and 10 give 40.
    const int h = p < 4 ? 4 * p : std::max(4 * p, 32);
    for (int i = kTopEdge; i < kGrips && grips[i - 1]; ++i)
    {
        // The top and left strips reach further out than the others.
        const win::RECT strip = EdgeStrip(i, r, h + 2, h + 1);
        const win::RECT edge =
            i == kTopEdge || i == kLeftEdge ? strip : EdgeStrip(i, r, h - 2, h + 1);
        grips[i] = ConstructChainedRectGrip(view, kGripPoint, this, &edge, grips[i - 1]);
    }
    if (!grips[kGrips - 1])
    {
        FreeChain(view, grips[0]);
        return nullptr;
    }
    for (int i = 0; i < kGrips; ++i)
    {
        // The part equals the grip's index, which DragGrip switches on and by which DragGrip and
        // DropAt address the collected chain.
        grips[i]->part = static_cast<std::int8_t>(i);
        grips[i]->flags |= i < kTopEdge ? kGripFlags : kEdgeFlags;
    }
    return grips[0];
}

void PageMarginObject::SetCursor(ObjectValue, ObjectValue part)
{
    switch (part)
    {
    case kTopEdge:
    case kBottomEdge:
        win::SetCursor(gSizeNSCursor);
        break;
    case kRightEdge:
    case kLeftEdge:
        win::SetCursor(gSizeWECursor);
        break;
    case kWhole:
        // The outline leaves the cursor as it is; the corners fall to the default and show the
        // pen.
        break;
    default:
        win::SetCursor(gPenCursor);
        break;
    }
}

// Moves only the grips; the margins stay unchanged until DropAt. The outline's bounds hold the
// running frame, so each delta is added to the earlier ones. A chain that is not complete is
// ignored.
void PageMarginObject::DragGrip(SelectionGrip* head, SelectionGrip* dragged,
                                const win::POINT* delta)
{
    SelectionGrip* g[kGrips] = {};
    if (!head || !dragged || !delta || CollectChainGrips(head, g, kGrips) < kGrips ||
        !g[kGrips - 1])
        return;
    ScoreView* view = head->View();
    if (!view)
        return;
    win::RECT r = g[kWhole]->bounds;
    const int dx = delta->x;
    const int dy = delta->y;
    switch (dragged->part)
    {
    case kTopLeft:
        r.left += dx;
        r.top += dy;
        break;
    case kTopRight:
        r.right += dx;
        r.top += dy;
        break;
    case kBottomRight:
        r.right += dx;
        r.bottom += dy;
        break;
    case kBottomLeft:
        r.left += dx;
        r.bottom += dy;
        break;
    case kTopEdge:
        r.top += dy;
        break;
    case kRightEdge:
        r.right += dx;
        break;
    case kBottomEdge:
        r.bottom += dy;
        break;
    case kLeftEdge:
        r.left += dx;
        break;
    default:
        // Dragging the outline itself changes nothing.
        return;
    }
    const win::POINT corners[4] = {
        {r.left, r.top}, {r.right, r.top}, {r.right, r.bottom}, {r.left, r.bottom}};
    for (int i = 0; i < 4; ++i)
        MoveGrip(g[i], &corners[i]);
    SetGripRect(g[kWhole], &r);
    g[kWhole]->hitRect = {};
    // While dragging, the edge strips are thinner than those MakeGrips built: two pixels to each
    // side.
    const int half = 2 * UnitsPerPixel(view);
    for (int i = kTopEdge; i < kGrips; ++i)
    {
        const win::RECT strip = EdgeStrip(i, r, half, half);
        SetGripRect(g[i], &strip);
    }
}

// Returns 1 only for a master page whose drop is not limited to this system; the other paths
// return 0, even when they changed the layout.
int PageMarginObject::DropAt(SelectionGrip* grip, ObjectValue)
{
    ScoreView* view = grip ? grip->View() : nullptr;
    ScorePage* page = PageOf(view);
    SelectionGrip* g[kGrips] = {};
    if (!view || !page || !page->document || CollectChainGrips(grip, g, kGrips) < kGrips ||
        !g[kWhole])
        return 0;
    ScoreDocument* document = page->document;
    const bool ctrl = win::GetKeyState(win::VK_CONTROL) < 0;
    const bool shift = win::GetKeyState(win::VK_SHIFT) < 0;
    gMarginFrameEditing = 1;
    win::RECT dropped = g[kWhole]->bounds;
    const int pageShift = PageShift(page, view);
    // The grips stand where the view draws the page, so the shift comes off before they are
    // compared with FrameRect.
    dropped.left -= pageShift;
    dropped.right -= pageShift;
    const win::RECT old = FrameRect(page);
    const Moves moved{dropped.left - old.left, dropped.top - old.top, old.right - dropped.right,
                      old.bottom - dropped.bottom};
    // A drop without movement has to lower the editing flag itself, since it does not reach
    // Finish.
    if (!moved.Horizontal() && !moved.Vertical())
    {
        gMarginFrameEditing = 0;
        return 0;
    }
    // Systems that started at the left margin follow it and indented ones stay. With the old side
    // at 1000 and the new one at 1100, a system at 1010 goes to 1100 and one at 1200 keeps its
    // place.
    if (std::abs(moved.left) > kSystemCarry)
        for (ScoreSystem* s = view->location.page ? view->location.page->firstSystem : nullptr; s;
             s = static_cast<ScoreSystem*>(s->next))
            if (std::abs(s->x - old.left) < kSystemNear)
                s->x = dropped.left;
    const int width = document->pageWidth;
    const int bottom = document->pageTop;
    if (!IsMaster(page))
    {
        const bool onlyBottom = moved.bottom != 0 && !moved.left && !moved.top && !moved.right;
        const bool onlyTop = moved.top != 0 && !moved.left && !moved.right && !moved.bottom;
        // Stays null for the first page, so Shift on its top edge falls through to an ordinary
        // margin change.
        ScorePage* before = onlyTop ? PageBefore(document, page) : nullptr;
        // With Shift, moving only the bottom edge shifts systems between pages and leaves the
        // stored margins alone. Raising the edge leaves less room and pushes systems on; lowering
        // it pulls them back.
        if (shift && onlyBottom)
        {
            gKeepSystemPlacement = 1;
            if (moved.bottom > 0)
                PushSystemsToNextPage(document, view, page, ctrl);
            else
                PullSystemsFromNextPage(document, view, page, ctrl);
            LayoutPageSystems(page, view);
        }
        else if (shift && before)
        {
            // The page before hands systems on, or takes them back.
            gKeepSystemPlacement = 1;
            if (moved.top > 0)
                PullSystemsFromNextPage(document, view, before, ctrl);
            else
                PushSystemsToNextPage(document, view, before, ctrl);
            LayoutPageSystems(page, view);
        }
        else
        {
            gKeepSystemPlacement = moved.Vertical() ? 0 : 1;
            // The inverse of FrameRect, with the same origins: on a page 10000 wide, a right side
            // dropped 9400 from the left origin gives an inset of 600.
            rect.right = width - dropped.right + kPageLeftOrigin;
            rect.bottom = bottom - dropped.bottom;
            rect.left = dropped.left - kPageLeftOrigin;
            rect.top = dropped.top - kPageTopOrigin;
            // Laid out with the margins the frame keeps.
            Normalise(document->settings);
            if (moved.Horizontal())
                Relayout(page, view, 2);
            if (moved.Vertical())
                PlaceSystemsOnPage(page, view);
        }
        RefreshCursorPosition();
        Finish(view);
        return 0;
    }
    gKeepSystemPlacement = moved.Vertical() ? 0 : 1;
    rect.right = width - dropped.right + kPageLeftOrigin;
    // Top and bottom go to the nearest multiple of 64: 95 becomes 64 and 100 becomes 128. Left and
    // right are not rounded this way, and Normalise may still adjust all four.
    rect.top = (dropped.top - kPageTopOrigin + kMasterRound / 2) & ~(kMasterRound - 1);
    rect.bottom = (bottom - dropped.bottom + kMasterRound / 2) & ~(kMasterRound - 1);
    rect.left = dropped.left - kPageLeftOrigin;
    Normalise(document->settings);
    const int mode = gFormattingPromptState;
    if (mode == kThisSystemOnly)
    {
        Finish(view);
        return 0;
    }
    // Has to follow Normalise, because CarryToPages copies both the units and the centimetres from
    // this frame.
    if (mode != kRelative)
        CarryToPages(document, view, page, moved);
    // Cleared only now, so that the pages above are laid out under the setting chosen from the
    // vertical movement.
    gKeepSystemPlacement = 0;
    RefreshCursorPosition();
    Finish(view);
    return 1;
}

// Converts the printer's pixel borders to units as pixels / dpi * scale, dropping the fraction.
// With 75 pixels at 300 dpi and a scale of 1200 a border is 300 units. The right and bottom
// borders are what remains of the sheet after the offset and the printable size. Offsets below 2
// pixels, or a dpi or scale that is not positive, return false and leave out untouched.
bool UnprintableBorders(int offsetX, int offsetY, int printableWidth, int printableHeight,
                        int physicalWidth, int physicalHeight, int dpiX, int dpiY, double scale,
                        win::RECT* out)
{
    if (!out || offsetX < 2 || offsetY < 2 || dpiX <= 0 || dpiY <= 0 || !(scale > 0))
        return false;
    const auto units = [scale](int pixels, int dpi)
    { return static_cast<int>(static_cast<double>(pixels) / dpi * scale); };
    out->left = units(offsetX, dpiX);
    out->top = units(offsetY, dpiY);
    out->right = units(physicalWidth - printableWidth - offsetX, dpiX);
    out->bottom = units(physicalHeight - printableHeight - offsetY, dpiY);
    return true;
}

// Does nothing without a document, page, print settings or output context; unlike DrawFrame, it
// does not prepare a context. A null page means the view's current one.
void PaintUnprintableArea(ScoreView* view, ScorePage* page)
{
    ScoreDocument* document = view ? view->document : nullptr;
    if (!document)
        return;
    if (!page)
        page = view->location.page;
    const PrintSettings* printer = DocumentPrintSettings(document);
    win::RECT border{};
    if (!page || !printer ||
        !UnprintableBorders(
            printer->physicalOffsetX, printer->physicalOffsetY, printer->printableWidth,
            printer->printableHeight, printer->physicalWidth, printer->physicalHeight,
            printer->pixelsPerInchX, printer->pixelsPerInchY, document->staffScale, &border))
        return;
    const int x0 = PageLeftX(page, view);
    const int x1 = PageRightX(page, view);
    const int yb = document->pageTop;
    // The left strip runs the full height. The top and bottom strips start where it ends, and the
    // right one starts just under the top border; the small overlaps leave no gaps between them.
    const win::RECT strips[4] = {
        {x0, kPageTopOrigin, x0 + border.left + 1, yb + 1},
        {x0 + border.left, kPageTopOrigin, x1 + 1, kPageTopOrigin + border.top + 1},
        {x0 + border.left, yb - border.bottom, x1 + 1, yb + 1},
        {x1 - border.right - 1, kPageTopOrigin + border.top - 1, x1 + 1, yb + 1}};
    const win::HDC output = view->viewDC.outputDC();
    if (!output)
        return;
    const ColorScheme& colours = CurrentColors();
    const win::HGDIOBJ oldPen = win::SelectObject(output, colours.Pen(kUnprintablePen));
    const win::HGDIOBJ oldBrush = win::SelectObject(output, colours.Brush(kUnprintableBrush));
    const win::RECT& area = view->updateRect;
    for (const win::RECT& strip : strips)
    {
        // Each strip is cut to the area being updated, so nothing outside it is filled, and a
        // strip that misses it is skipped.
        const win::RECT met{std::max(strip.left, area.left), std::max(strip.top, area.top),
                            std::min(strip.right, area.right), std::min(strip.bottom, area.bottom)};
        if (met.left < met.right && met.top < met.bottom)
            win::FillRect(output, &met, colours.Brush(kUnprintableBrush));
    }
    win::SelectObject(output, oldBrush);
    win::SelectObject(output, oldPen);
}
