/*
 * Turns mouse and command input into zoom changes, and keeps one shared marquee object whose
 * rectangle picks the area to show. ZoomToolHandler arms the tool, answers the clicks and commands
 * that zoom directly, and passes the rest to the edit handler. For a marquee, Insert resets the
 * shared object, MakeGrips builds its three grips, the drag methods alter them, and
 * ApplyDraggedRect turns the final rectangle into a zoom level and origin. The body grip's bounds
 * are the working rectangle during a drag; Adopt copies them to the head grip and the object.
 */
#include "view/PaletteDefinitions.h"
#include "view/ToolActivation.h"
#include "view/ZoomMarqueeObject.h"

#include "model/Positions.h"
#include "render/Primitives.h"
#include "render/SelectionGrip.h"
#include "shell/ProgramCursors.h"
#include "view/CurrentPage.h"
#include "view/ScoreView.h"
#include "view/ViewLocation.h"
#include "model/ModeFlags.h"
#include "model/DocumentPool.h"
#include "model/ScoreDocument.h"
#include "model/UserServices.h"
#include "signs/ToolServices.h"
#include "view/EditMouseHandler.h"
#include "view/ToolPalette.h"
#include "view/ViewServices.h"
#include "win/messages.h"
#include "win/window.h"

#include <cstdlib>

ZoomMarqueeObject gZoomMarquee;
std::uint8_t gZoomPresetLeft = 12;
std::uint8_t gZoomPresetRight = 0;

namespace
{

constexpr std::uint16_t kZoomGripFlags = 0x02C0;
constexpr std::uint16_t kZoomBodyFlags = 0x02C4;
// Serves both as the page height below which a drag counts as a click and as the divisor that
// turns a rectangle's height into a zoom level.
constexpr int kClickHeight = 128;
constexpr int kZoomStatus = 71;
constexpr int kArmPhase = 5;
constexpr std::uint32_t kIncreaseValue = 42206;
constexpr std::uint32_t kDecreaseValue = 42207;

// Both tests are needed, since another kind of tool may be the armed one.
bool ZoomToolArmed(ScoreView* view)
{
    return view->toolArmed && view->toolKind == ObjectType::ZoomMarquee;
}

void ArmZoomTool(ScoreView* view, const ToolRecord* tool)
{
    User().ClearStatus();
    ActivateTool(ObjectType::ZoomMarquee, gZoomCursor, 2, nullptr,
                          tool ? static_cast<int>(tool->stringId) : kZoomStatus);
    ScoreView::ShowZoomStatus(view);
}

// A Shift click: the preset level, or back from it; with Ctrl the level
// becomes the preset.
void PresetClick(ScoreView* view, std::uint8_t* preset, bool ctrl)
{
    // With a preset of 12 and the view at 20, the first Shift click goes to 12; the next finds the
    // view already there and returns to the previous zoom.
    if (ctrl)
        *preset = static_cast<std::uint8_t>(view->zoom);
    else if (view->zoom != *preset)
        ScoreView::ZoomAtMouse(view, *preset);
    else
        ScoreView::PreviousZoom(view);
}

// The edit handler places and drags the zoom marquee; the document's
// change counter is put back afterwards.
int PassToEditHandler(ScoreView* view, win::HWND window, win::UINT message, win::WPARAM wParam,
                      win::LPARAM lParam)
{
    // Document and count are taken before the call, so the count goes back to the same document
    // even if the handler changes the view's.
    ScoreDocument* document = view->document;
    const bool counted = document && document->pool;
    const std::int32_t count = counted ? document->pool->changeCount : 0;
    const int result = EditMouseHandler(view, window, message, wParam, lParam);
    if (counted)
        SetDocumentChangeCount(document, static_cast<std::uint32_t>(count));
    return result;
}

SelectionGrip* PartOf(SelectionGrip* head, int part)
{
    for (SelectionGrip* g = head; g; g = g->next)
        if (g->part == part)
            return g;
    return nullptr;
}

// Width and height keep their sign: a corner dragged left of or above the anchor makes them
// negative, and MakeGrips can rebuild the same rectangle from them.
void Adopt(ZoomMarqueeObject* zoom, SelectionGrip* head, const win::RECT& r)
{
    head->bounds = r;
    head->anchorRect = r;
    zoom->pageRect = r;
    zoom->width = r.right - r.left;
    zoom->height = r.bottom - r.top;
}

} // namespace

SelectionGrip* ZoomMarqueeObject::MakeGrips(ScoreView* view)
{
    if (!view)
        return nullptr;
    win::POINT corner{};
    // The anchor is stored as a page position, so it is converted to page points each time grips
    // are made.
    PagePositionsToPoints(view, &corner, &anchor, 1);
    const win::RECT r{corner.x, corner.y, corner.x + width, corner.y + height};
    const win::POINT end{r.right, r.bottom};
    SelectionGrip* head = ConstructRectGripQuiet(view, kGripPoint, this, &r);
    SelectionGrip* point =
        head ? ConstructChainedGripDefault(view, kGripPoint, this, &end, head) : nullptr;
    SelectionGrip* body =
        point ? ConstructChainedRectGrip(view, kGripPoint, this, &r, point) : nullptr;
    // A failure at any stage leaves body null. The grips chained so far are freed from the head,
    // reading each next pointer before its grip goes back to the pool.
    if (!body)
    {
        win::MessageBeep(0);
        for (SelectionGrip* g = head; g;)
        {
            SelectionGrip* next = g->next;
            view->pool.Free(g);
            g = next;
        }
        return nullptr;
    }
    head->part = 0;
    point->part = kCornerPart;
    body->part = kBodyPart;
    body->pagePoint = end;
    head->flags |= kZoomGripFlags;
    point->flags |= kZoomGripFlags;
    body->flags |= kZoomBodyFlags;
    Adopt(this, head, r);
    shown = {};
    return head;
}

ScoreObject* ZoomMarqueeObject::Insert(ScoreView* view, ObjectValue, ObjectValue, ObjectValue)
{
    if (!view)
        return nullptr;
    // Works on the shared object rather than on this one, clearing the size and links left from
    // its last use.
    gZoomMarquee.width = gZoomMarquee.height = 0;
    gZoomMarquee.shown = {};
    gZoomMarquee.previous = gZoomMarquee.next = nullptr;
    PointsToPagePositions(view, &gZoomMarquee.anchor, &view->insertionPoint, 1);
    return &gZoomMarquee;
}

void ZoomMarqueeObject::DragGrip(SelectionGrip* focus, SelectionGrip* active,
                                 const win::POINT* offset)
{
    // Only the corner grip resizes. The top-left stays put while the same offset goes to the
    // corner grip and to the body's right and bottom edges.
    if (!focus || !active || !offset || active->part != kCornerPart)
        return;
    SelectionGrip* body = PartOf(focus, kBodyPart);
    if (!body)
        return;
    win::RECT r = body->bounds;
    r.right += offset->x;
    r.bottom += offset->y;
    OffsetGrip(active, offset);
    SetGripRect(body, &r);
    body->pagePoint = {r.right, r.bottom};
    Adopt(this, focus, r);
}

void ZoomMarqueeObject::DragHandle(SelectionGrip* focus, SelectionGrip* active,
                                   const win::POINT* offset)
{
    // The base class goes first, so that the bounds copied afterwards are those the drag left in
    // the body.
    ScoreObject::DragHandle(focus, active, offset);
    if (SelectionGrip* body = PartOf(focus, kBodyPart))
        Adopt(this, focus, body->bounds);
}

void ZoomMarqueeObject::ConstrainDrag(SelectionGrip* handle, win::POINT* origin)
{
    ScoreView* view = handle ? handle->View() : nullptr;
    if (!view || !origin)
        return;
    const win::RECT& client = view->logicalClientRect;
    const int clientWidth = std::abs(client.right - client.left);
    // A collapsed window has no proportions to keep: the rectangle stays.
    if (clientWidth == 0)
        return;
    const win::POINT mouse = view->insertionPoint;
    const int dx = mouse.x - origin->x;
    const int dy = mouse.y - origin->y;
    // The axis with the larger movement drives the resize. With a 2000 by 1000 client area, a 400
    // by 200 rectangle and a mouse offset of (100, 30), d is 100, w is 500 and h is 250, so the
    // pointer lands at (100, 50) from the origin.
    const int d = std::abs(dx) > std::abs(dy) ? dx : dy;
    int w = pageRect.right - pageRect.left + d;
    if (w == 0)
        w = 4;
    // The product is formed in 64 bits because two page lengths multiplied can exceed an int.
    const int h = static_cast<int>(static_cast<long long>(std::abs(client.bottom - client.top)) *
                                   w / clientWidth);
    MoveMouseAndLocate(view, origin->x + d, origin->y + h - (pageRect.bottom - pageRect.top));
}

void ZoomMarqueeObject::ApplyDraggedRect(ObjectValue gripValue, ObjectValue)
{
    auto* focus = reinterpret_cast<SelectionGrip*>(gripValue);
    ScoreView* view = focus ? focus->View() : nullptr;
    if (!view)
        return;
    if (view->scrollView)
    {
        ZoomStep(view, 1);
        return;
    }
    SelectionGrip* body = PartOf(focus, kBodyPart);
    if (!view->dragging || !body)
        return;
    win::RECT r = body->bounds;
    // A drag up or left gives a reversed rectangle; it must be put in order before its height is
    // tested and its top-left used as the origin.
    NormalizeRect(&r);
    const int height = r.bottom - r.top;
    if (height < kClickHeight)
    {
        ZoomStep(view, 1);
        return;
    }
    const int pixels = view->clientRect.bottom - view->clientRect.top;
    // The height is at least 128 here, so the divisor is never zero. A client 800 pixels high and
    // a rectangle 1280 high give 800 / 10, level 80.
    const int level = pixels / (height / kClickHeight);
    // The origin is rounded to the nearest multiple of 64: 100 becomes 128 and 90 becomes 64.
    SetZoomAndOrigin(view, (r.left + 32) & ~63, (r.top + 32) & ~63, level);
}

int ZoomMarqueeObject::Nudge(ScoreView* view, int direction, int)
{
    ZoomStep(view, direction);
    return 0;
}

void ZoomMarqueeObject::SetCursor(ObjectValue, ObjectValue part)
{
    const win::HCURSOR cursor = static_cast<int>(part) == kBodyPart ? gMoveCursor : gZoomCursor;
    if (cursor)
        win::SetCursor(cursor);
}

int ZoomMarqueeObject::OnCommand(SelectionGrip* grip, SelectionGrip* second, std::uint32_t command,
                                 ObjectValue parameter)
{
    ScoreView* view = grip ? grip->View() : nullptr;
    // The command id is in the low 16 bits; the rest is ignored for the comparison, but the base
    // class gets the full value.
    const std::uint32_t id = command & 0xffff;
    if (view && (id == kIncreaseValue || id == kDecreaseValue))
    {
        ZoomStep(view, id == kIncreaseValue ? 1 : -1);
        return 1;
    }
    return ScoreObject::OnCommand(grip, second, command, parameter);
}

int ZoomToolHandler(ScoreView* view, int phase, const ToolRecord* tool, win::HWND window,
                    win::UINT message, win::WPARAM wParam, win::LPARAM lParam)
{
    if (!view)
        return 0;
    // An event reaching an unarmed tool arms it and is then handled below, so the first click is
    // not lost. The pick and arm phases stop after arming.
    if (phase == kToolEvent && !ZoomToolArmed(view))
        ArmZoomTool(view, tool);
    else if (phase == kToolPicked || phase == kArmPhase)
    {
        ArmZoomTool(view, tool);
        return 0;
    }
    if (phase == kToolDropped)
        DeactivateTool();
    if (phase != kToolEvent)
        return 0;
    gSystemPinned = gMeasurePinned = gStaffPinned = 0;
    // These key bits are meaningful for mouse messages only, and only the button cases read them.
    const bool shift = (wParam & win::MK_SHIFT) != 0;
    const bool ctrl = (wParam & win::MK_CONTROL) != 0;
    switch (message)
    {
    case win::WM_COMMAND:
        if (win::LOWORD(wParam) == kIncreaseValue || win::LOWORD(wParam) == kDecreaseValue)
        {
            ZoomStep(view, win::LOWORD(wParam) == kIncreaseValue ? 1 : -1);
            return 1;
        }
        break;
    case win::WM_LBUTTONDOWN:
        if (shift)
        {
            PresetClick(view, &gZoomPresetLeft, ctrl);
            return 1;
        }
        // While this flag is set, a left click zooms one step at once and no marquee is started.
        if (gPlayerBusy)
        {
            ZoomStep(view, 1);
            return 1;
        }
        break;
    case win::WM_RBUTTONDOWN:
        if (shift)
            PresetClick(view, &gZoomPresetRight, ctrl);
        else
            ZoomStep(view, -1);
        return 1;
    default:
        break;
    }
    // Plain left clicks, other commands and all remaining messages end up here, which is where a
    // marquee drag is carried on.
    return PassToEditHandler(view, window, message, wParam, lParam);
}
