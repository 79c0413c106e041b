/*
 * Implements the rectangle object of a score and its elliptical variant: file record, drawing,
 * grips, resizing, insertion and attributes. The position is stored as an anchor and turned into
 * view points by Corner, while width and height are plain extents from that corner. MakeGrips
 * builds a chain of a head, four corners and a move grip, and DragGrip and FollowOwner look these
 * up by part number and write the new size back. A resize has to start with BeginDrag, because
 * DropAt compares against the size kept there. The attribute dialogs reach the object through
 * gEditedBox, which RunRectDialog sets for the length of the dialog.
 */
#include "text/BoxObject.h"

#include "model/Bounds.h"
#include "model/Positions.h"
#include "model/RecordBytes.h"
#include "model/ScoreDocument.h"
#include "model/ScoreStream.h"
#include "model/StaffMeasure.h"
#include "render/DrawingModesColors.h"
#include "render/SelectionGrip.h"
#include "render/ViewDevice.h"
#include "resources/resource.h"
#include "shell/ProgramCursors.h"
#include "text/BoxDialogs.h"
#include "text/EllipseObject.h"
#include "view/ViewDialogs.h"
#include "view/CurrentPage.h"
#include "view/EditMouseHandler.h"
#include "view/ScoreView.h"
#include "view/ToolActivation.h"
#include "view/ToolPalette.h"
#include "view/ViewLocation.h"
#include "view/ViewServices.h"
#include "win/gdi.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

// One record for each class, used by the attribute dialogs as working copy and as memory of the
// last choices.
BoxObject gBoxDefaults;
EllipseObject gEllipseDefaults;

namespace
{
// Indexed by the stored width code; each preset is twice the one before.
constexpr int kWidthCodeUnits[] = {8, 16, 32, 64, 128};
// The file version from which the kept bits are saved.
constexpr int kKeptBitsVersion = 33;
constexpr std::uint16_t kHeadFlags = 0x0281;
constexpr std::uint16_t kCornerFlags = 0x0081;
constexpr std::uint16_t kLastCornerFlags = 0x0080;
constexpr std::uint16_t kMoveFlags = 0x0084;
// Colour scheme brushes of the interiors: black, first colour, hollow.
constexpr int kInteriorBrush[] = {24, 23, 33};
constexpr int kStatusBox = 62;
constexpr int kToolFlags = 6;

// Stores the low byte first, whatever the byte order of the machine, so that Word reads back the
// same value.
void PutWord(std::uint8_t* p, std::uint16_t v)
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

std::uint16_t Word(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

// Searches by part number, not by place in the chain, because DragGrip swaps the numbers when a
// box is turned over.
SelectionGrip* GripOfPart(SelectionGrip* head, int part)
{
    for (SelectionGrip* g = head; g; g = g->next)
        if (g->part == part)
            return g;
    return nullptr;
}

// Orders the edges so that left <= right and top <= bottom. A box at x = 50 with width -20 becomes
// 30 to 50.
win::RECT Normalised(win::RECT r)
{
    if (r.left > r.right)
        std::swap(r.left, r.right);
    if (r.top > r.bottom)
        std::swap(r.top, r.bottom);
    return r;
}

// The grips trade handle numbers; each stays where it is, so the grip
// under the pointer keeps following it.
void SwapHandles(SelectionGrip* a, SelectionGrip* b)
{
    std::swap(a->part, b->part);
}

void FreeChain(ScoreView* view, SelectionGrip* head)
{
    for (SelectionGrip* g = head; g;)
    {
        // The link is read before the grip goes back to the pool, after which its memory must not
        // be used.
        SelectionGrip* next = g->next;
        view->pool.Free(g);
        g = next;
    }
}

// Pen and brush of the object on the view's output DC.
struct FrameTools
{
    win::HDC dc = nullptr;
    win::HPEN pen = nullptr;
    win::HGDIOBJ oldPen = nullptr;
    win::HGDIOBJ oldBrush = nullptr;

    // Selects the tools on construction and puts the old ones back on destruction, so an instance
    // must not outlive the DC or its selection state. The view must already have an output DC,
    // which ReadyToDraw sees to.
    FrameTools(ScoreView* view, const BoxObject& box) : dc(view->viewDC.outputDC())
    {
        const ColorScheme& colours = CurrentColors();
        // A whiteout frame takes entry 0 of the colour scheme; other frames follow the DC's
        // current text colour.
        const win::COLORREF colour =
            box.frame == BoxObject::kWhiteout ? colours.Colour(0) : win::GetTextColor(dc);
        pen = win::CreatePen(win::PS_SOLID, box.PenWidth(), colour);
        // An interior beyond the known choices is drawn as transparent, which also keeps the brush
        // index inside its table.
        const int interior = box.interior <= BoxObject::kTransparent ? box.interior
                                                                     : BoxObject::kTransparent;
        oldPen = win::SelectObject(dc, pen);
        oldBrush = win::SelectObject(dc, colours.Brush(kInteriorBrush[interior]));
    }
    // The old pen goes back first because GDI must not delete a pen that is still selected. The
    // brush belongs to the colour scheme and is not deleted.
    ~FrameTools()
    {
        if (oldBrush)
            win::SelectObject(dc, oldBrush);
        if (oldPen)
            win::SelectObject(dc, oldPen);
        if (pen)
            win::DeleteObject(pen);
    }
    // A copy would restore the DC and delete the pen a second time.
    FrameTools(const FrameTools&) = delete;
    FrameTools& operator=(const FrameTools&) = delete;
};

// Serves both uses of DrawInto. With bounds given it only adds the object's rectangle to them and
// returns false, so nothing is drawn. Without bounds it returns true once the view has an output
// DC, preparing one if needed.
bool ReadyToDraw(ScoreView* view, BoxObject* box, win::RECT* bounds, win::RECT* r)
{
    if (!view)
        return false;
    // A page-bound object has no place in the scroll view.
    if (box->OwnerKind() == OwnerKindOf::Page && view->scrollView)
        return false;
    const win::POINT p = box->Corner(view);
    *r = {p.x, p.y, p.x + box->width, p.y + box->height};
    if (bounds)
    {
        // Width or height may be negative, and a union with swapped edges would come out wrong.
        const win::RECT n = Normalised(*r);
        UnionBoundsCoords(bounds, n.left, n.top, n.right, n.bottom);
        return false;
    }
    return view->viewDC.outputDC() || PrepareViewDC(view);
}

// Gives a newly created object its place and size and attaches it to the current owner. Returns
// null when the document could not create the object.
ScoreObject* InsertRect(BoxObject* made, ScoreView* view, int ownerKind)
{
    if (!made)
        return nullptr;
    // One side up and left of the insertion point, so the new square's bottom-right corner lies on
    // that point.
    const win::POINT corner{view->insertionPoint.x - BoxObject::kNewSide,
                            view->insertionPoint.y - BoxObject::kNewSide};
    if (ownerKind == OwnerKindOf::StaffMeasure)
    {
        // A measure-bound object needs the measure under the corner. The view's location is set to
        // it before AttachToCurrent, so that the object goes to the measure its anchor refers to.
        ObjectLocator locator{};
        PagePointsToMeasurePositions(view, &locator, &made->anchor, &corner, 1);
        SetViewLocationFromLocator(view, &locator);
    }
    else
    {
        PointsToPagePositions(view, &made->anchor, &corner, 1);
    }
    made->width = made->height = BoxObject::kNewSide;
    AttachToCurrent(view, made, ownerKind);
    return made;
}

// Common body of the two tool handlers: picks, rearms or drops the tool and passes mouse events on
// to EditMouseHandler.
int RectToolHandler(ScoreView* view, int phase, const ToolRecord* tool, win::HWND window,
                    win::UINT message, win::WPARAM wParam, win::LPARAM lParam,
                    std::uint32_t kind, int status)
{
    // An event that arrives while the tool is not armed, or without a view, first activates the
    // tool again and is then handled below like any other, so the click is not lost.
    if (phase == kToolEvent && !(view && view->toolArmed))
        phase = kToolRearm;
    switch (phase)
    {
    case kToolPicked:
    case kToolRearm:
        // The status text comes from the tool record when there is one, otherwise from the
        // caller's default.
        ActivateTool(static_cast<std::uint8_t>(kind), win::LoadCursor(nullptr, win::IDC_ARROW),
                     kToolFlags, nullptr, tool ? static_cast<int>(tool->stringId) : status);
        // Picking the tool brings no mouse event to pass on, and without a view there is nowhere
        // to send one.
        if (phase == kToolPicked || !view)
            return 0;
        return EditMouseHandler(view, window, message, wParam, lParam);
    case kToolEvent:
        return EditMouseHandler(view, window, message, wParam, lParam);
    case kToolDropped:
        DeactivateTool();
        return 0;
    default:
        return 0;
    }
}
} // namespace

// Codes 0 to 4 look up a preset, so 2 gives 32. Any other value is already a width and comes back
// unchanged, so 40 gives 40.
int LineWidthUnits(int code)
{
    return code >= 0 && code < static_cast<int>(std::size(kWidthCodeUnits))
               ? kWidthCodeUnits[code]
               : code;
}

int BoxObject::PenWidth() const
{
    return LineWidthUnits(lineWidth);
}

// Copies place, size and looks from an object of exactly the same type; a null or different type
// changes nothing and returns 0. The type check is what makes the cast valid. The sizes remembered
// for a drag are not copied.
int BoxObject::Assign(ScoreObject* other)
{
    if (!other || other->typeId != typeId)
        return 0;
    const auto* source = static_cast<const BoxObject*>(other);
    anchor = source->anchor;
    width = source->width;
    height = source->height;
    frame = source->frame;
    interior = source->interior;
    lineWidth = source->lineWidth;
    // Bits outside the mask are dropped here as well as in Read and Write, so they never spread to
    // copies.
    kept = source->kept & kKeptMask;
    return 1;
}

// Reads one fixed-size record. Nothing in the object changes unless the whole record arrives.
int BoxObject::Read(ScoreView*, ScoreStream* in)
{
    std::uint8_t record[kRecordBytes];
    if (!in || in->ReadBytes(record, kRecordBytes) != kRecordBytes)
        return 0;
    anchor = AnchoredPosition{Word(record), Word(record + 2),
                              static_cast<std::int16_t>(Word(record + 4)),
                              static_cast<std::int16_t>(Word(record + 6))};
    // The cast to 16 bits signed restores negative sizes: stored 0xFFFB becomes -5, not 65531.
    width = static_cast<std::int16_t>(Word(record + 8));
    height = static_cast<std::int16_t>(Word(record + 10));
    frame = record[12];
    interior = record[13];
    lineWidth = record[14];
    // Older files hold no valid bits in this byte, so it is read as 0 for them.
    kept = gReadingFileVersion < kKeptBitsVersion ? 0 : record[15] & kKeptMask;
    return 1;
}

// Lays the fields out at the same offsets that Read uses; the two must change together. Returns
// the number of bytes written, or 0 on failure.
int BoxObject::Write(ScoreStream* out)
{
    if (!out)
        return 0;
    std::uint8_t record[kRecordBytes] = {};
    PutWord(record, anchor.word0);
    PutWord(record + 2, anchor.tick);
    PutWord(record + 4, static_cast<std::uint16_t>(anchor.dx));
    PutWord(record + 6, static_cast<std::uint16_t>(anchor.dy));
    // The record holds 16 bits; larger sizes are kept at the field's limit.
    PutWord(record + 8, static_cast<std::uint16_t>(std::clamp(width, -32767, 32767)));
    PutWord(record + 10, static_cast<std::uint16_t>(std::clamp(height, -32767, 32767)));
    record[12] = frame;
    record[13] = interior;
    record[14] = lineWidth;
    record[15] = kept & kKeptMask;
    return out->WriteBytes(record, kRecordBytes) == kRecordBytes ? kRecordBytes : 0;
}

// Computed afresh from the anchor at each call, so it follows the owner when the layout changes.
win::POINT BoxObject::Corner(ScoreView* view)
{
    win::POINT p{};
    AnchoredPositionsToPoints(view, OwnerKind(), &p, &anchor, 1);
    return p;
}

// Draws the frame and interior, or only extends bounds when these are given. The DC state is saved
// and restored around the drawing, so the drawing mode set here does not affect later objects.
void BoxObject::DrawInto(ScoreView* view, win::RECT* bounds)
{
    win::RECT r{};
    if (!ReadyToDraw(view, this, bounds, &r))
        return;
    const win::HDC output = view->viewDC.outputDC();
    const win::HDC attribute = view->viewDC.attributeDC();
    const int savedOutput = win::SaveDC(output);
    // The view may use one DC for both purposes. It is then saved only once, and 0 marks that
    // there is nothing more to restore.
    const int savedAttribute = attribute && attribute != output ? win::SaveDC(attribute) : 0;
    view->viewDC.SetROP2(win::R2_COPYPEN);
    {
        // The inner scope makes the tools let go of their pen and brush before RestoreDC brings
        // back the saved selections.
        FrameTools tools(view, *this);
        win::Rectangle(output, r.left, r.top, r.right, r.bottom);
    }
    win::RestoreDC(output, savedOutput);
    if (savedAttribute)
        win::RestoreDC(attribute, savedAttribute);
}

// Measures and checks like the box, since the bounds of an ellipse are its rectangle. Only the
// tools are put back afterwards; no DC state is saved.
void EllipseObject::DrawInto(ScoreView* view, win::RECT* bounds)
{
    win::RECT r{};
    if (!ReadyToDraw(view, this, bounds, &r))
        return;
    FrameTools tools(view, *this);
    win::Ellipse(view->viewDC.outputDC(), r.left, r.top, r.right, r.bottom);
}

// The shape of the move grip that MakeRectGrips creates; the ellipse overrides it to show its own
// outline.
int BoxObject::MoveHandleKind() const
{
    return kGripOutline;
}

int EllipseObject::MoveHandleKind() const
{
    return kGripEllipse;
}

// Builds the whole chain: invisible head with part 0, the four corners clockwise from the top
// left, then the move grip. Returns the head, or null if any grip could not be made.
SelectionGrip* MakeRectGrips(ScoreView* view, BoxObject* object, const win::POINT* corner,
                             const win::SIZE* size)
{
    if (!view || !object || !corner || !size)
        return nullptr;
    const int x = corner->x;
    const int y = corner->y;
    const win::RECT r{x, y, x + size->cx, y + size->cy};
    const win::POINT corners[4] = {{x, y}, {r.right, y}, {r.right, r.bottom}, {x, r.bottom}};
    SelectionGrip* head = ConstructGripQuiet(view, kGripInvisible, object, &corners[0]);
    if (head)
    {
        head->bounds = {};
        // Called with bounds, DrawInto only measures, so this draws nothing. The bounds are
        // emptied first so that the union holds the object alone.
        object->DrawInto(view, &head->bounds);
        head->anchorRect = head->bounds;
        head->flags |= kHeadFlags;
        head->part = 0;
    }
    // Each new grip is chained to the one before. A failure makes last null, which ends the loop
    // and skips the move grip.
    SelectionGrip* last = head;
    for (int i = 0; i < 4 && last; ++i)
    {
        last = ConstructChainedGripDefault(view, kGripSquare, object, &corners[i], last);
        if (last)
        {
            last->part = static_cast<std::int8_t>(BoxObject::kTopLeft + i);
            last->flags |= i == 3 ? kLastCornerFlags : kCornerFlags;
        }
    }
    const win::RECT body = Normalised(r);
    SelectionGrip* move =
        last ? ConstructChainedRectGrip(view, object->MoveHandleKind(), object, &body, last)
             : nullptr;
    // Covers a failure at any stage, since a missing earlier grip leaves move null too. The grips
    // made so far go back to the pool, so no partial chain gets out.
    if (!move)
    {
        win::MessageBeep(0);
        if (head)
            FreeChain(view, head);
        return nullptr;
    }
    move->part = BoxObject::kMoveHandle;
    move->flags |= kMoveFlags;
    return head;
}

SelectionGrip* BoxObject::MakeGrips(ScoreView* view)
{
    if (!view)
        return nullptr;
    const win::POINT corner = Corner(view);
    const win::SIZE size{width, height};
    return MakeRectGrips(view, this, &corner, &size);
}

// Remembers the size before the drag for the comparison in DropAt.
void BoxObject::BeginDrag(SelectionGrip*)
{
    dragWidth = width;
    dragHeight = height;
}

// Resizing from the bottom-right corner leaves the position alone, so the base class alone would
// report no change. A different size counts as one too.
int BoxObject::DropAt(SelectionGrip* grip, ObjectValue second)
{
    const int moved = ScoreObject::DropAt(grip, second);
    return moved || width != dragWidth || height != dragHeight;
}

// Resizes the box as a corner grip moves by delta. The two neighbouring corners follow on one axis
// each, the opposite corner stays put, and the move grip, head and stored size are then brought
// into line. Dragging any other grip changes nothing here.
void BoxObject::DragGrip(SelectionGrip* head, SelectionGrip* dragged, const win::POINT* delta)
{
    if (!head || !dragged || !delta)
        return;
    // Indexed by part number with the head at 0. The chain must be complete; if a part is missing,
    // the method returns before anything has moved.
    SelectionGrip* h[6] = {head};
    for (int part = kTopLeft; part <= kMoveHandle; ++part)
        if (!(h[part] = GripOfPart(head, part)))
            return;
    const int dx = delta->x;
    const int dy = delta->y;
    win::RECT r = h[kMoveHandle]->bounds;
    const win::POINT across{dx, 0};
    const win::POINT down{0, dy};
    const int part = dragged->part;
    if (part < kTopLeft || part > kBottomLeft)
        return;
    OffsetGrip(dragged, delta);
    switch (part)
    {
    // A delta of (10, 5) moves the top-right corner down 5 and the bottom-left one across 10,
    // while left grows by 10 and top by 5.
    case kTopLeft:
        OffsetGrip(h[kTopRight], &down);
        OffsetGrip(h[kBottomLeft], &across);
        r.left += dx;
        r.top += dy;
        break;
    case kTopRight:
        OffsetGrip(h[kTopLeft], &down);
        OffsetGrip(h[kBottomRight], &across);
        r.right += dx;
        r.top += dy;
        break;
    case kBottomRight:
        OffsetGrip(h[kTopRight], &across);
        OffsetGrip(h[kBottomLeft], &down);
        r.right += dx;
        r.bottom += dy;
        break;
    // Only the bottom-left corner is left, as the range check above lets no other part through.
    default:
        OffsetGrip(h[kTopLeft], &across);
        OffsetGrip(h[kBottomRight], &down);
        r.left += dx;
        r.bottom += dy;
        break;
    }
    // Dragging the left edge from 0 by 130 past a right edge at 100 gives 130 to 100, which
    // becomes 100 to 130, a width of 30.
    r = Normalised(r);
    // Handle 1 stays the top-left corner whichever way the box was turned.
    if (h[kTopLeft]->point.x > h[kTopRight]->point.x)
    {
        // The numbers change on the grips and the same pairs change in h, so h stays indexed by
        // part. The next drag step then treats the grip under the pointer as the corner it has
        // become.
        SwapHandles(h[kTopLeft], h[kTopRight]);
        SwapHandles(h[kBottomLeft], h[kBottomRight]);
        std::swap(h[kTopLeft], h[kTopRight]);
        std::swap(h[kBottomLeft], h[kBottomRight]);
    }
    if (h[kTopLeft]->point.y > h[kBottomLeft]->point.y)
    {
        SwapHandles(h[kTopLeft], h[kBottomLeft]);
        SwapHandles(h[kTopRight], h[kBottomRight]);
        std::swap(h[kTopLeft], h[kBottomLeft]);
        std::swap(h[kTopRight], h[kBottomRight]);
    }
    // The rectangle is in order by now, so the size stored below is never negative.
    SetGripRect(h[kMoveHandle], &r);
    head->anchorRect = r;
    head->bounds = r;
    head->point = h[kTopLeft]->point;
    width = r.right - r.left;
    height = r.bottom - r.top;
}

void BoxObject::SetCursor(ObjectValue, ObjectValue handle)
{
    // The handle is the grip's part number.
    win::SetCursor(handle == kMoveHandle ? gMoveCursor : gGrabCursor);
}

// Turns the object into a square and resizes it by the given offset. The parameters carry
// pointers: the head grip, the dragged grip and a point, the last two of which may be null.
// Returns 0 without changes when the view or a grip is missing.
int BoxObject::FollowOwner(ObjectValue headValue, ObjectValue draggedValue, ObjectValue offsetValue,
                           ObjectValue)
{
    auto* head = reinterpret_cast<SelectionGrip*>(headValue);
    auto* dragged = reinterpret_cast<SelectionGrip*>(draggedValue);
    const auto* offset = reinterpret_cast<const win::POINT*>(offsetValue);
    ScoreView* view = head ? head->View() : nullptr;
    if (!view)
        return 0;
    SelectionGrip* h[6] = {head};
    for (int part = kTopLeft; part <= kMoveHandle; ++part)
        if (!(h[part] = GripOfPart(head, part)))
            return 0;
    SetDocumentModified(view->document);
    // The move handle holds the object's rectangle; the head's bounds also
    // take in the corner grips.
    win::RECT r = Normalised(h[kMoveHandle]->bounds);
    const int w = r.right - r.left;
    const int hgt = r.bottom - r.top;
    // The shorter side sets the square, centred along the longer one. A box of 100 by 60 moves its
    // left edge in by 20 and becomes 60 by 60.
    const int side = std::min(w, hgt);
    if (w > hgt)
        r.left += (w - hgt) / 2;
    else
        r.top += (hgt - w) / 2;
    const int ox = offset ? offset->x : 0;
    const int oy = offset ? offset->y : 0;
    // The larger movement counts, with its sign; on a tie it is the vertical one. An offset of (5,
    // -8) takes the 60 above to 52. The top-left corner stays, and right and bottom move.
    const int d = std::abs(ox) > std::abs(oy) ? ox : oy;
    const int grown = side + d;
    r.right = r.left + grown;
    r.bottom = r.top + grown;
    const win::POINT corners[4] = {
        {r.left, r.top}, {r.right, r.top}, {r.right, r.bottom}, {r.left, r.bottom}};
    for (int i = 0; i < 4; ++i)
    {
        // Both the view point and the page point are updated, so the two do not drift apart.
        MoveGrip(h[kTopLeft + i], &corners[i]);
        h[kTopLeft + i]->pagePoint = corners[i];
    }
    SetGripRect(h[kMoveHandle], &r);
    width = height = grown;
    head->point = h[kTopLeft]->point;
    head->pagePoint = h[kTopLeft]->pagePoint;
    head->bounds = h[kMoveHandle]->bounds;
    head->anchorRect = r;
    // The three flags are shared by the whole program. They are raised only for the conversion
    // below and then get their former values back, so later conversions are not affected.
    const std::uint8_t pins[3] = {gSystemPinned, gStaffPinned, gMeasurePinned};
    gSystemPinned = gStaffPinned = gMeasurePinned = 1;
    // A copy, because the conversion gets a pointer to it and could otherwise alter the head's own
    // locator.
    ObjectLocator place = head->locator;
    PointsToAnchoredPositions(view, &place, OwnerKind(), &anchor, &corners[0], 1);
    gSystemPinned = pins[0];
    gStaffPinned = pins[1];
    gMeasurePinned = pins[2];
    // The corner under the mouse has been moved by the squaring, so the pointer is taken along to
    // it.
    if (dragged)
        MoveMouseAndLocate(view, dragged->point.x, dragged->point.y);
    return 1;
}

// Makes the horizontal and vertical movement since the previous point equal, by moving the pointer
// itself.
void BoxObject::ConstrainDrag(SelectionGrip* grip, win::POINT* previous)
{
    ScoreView* view = grip ? grip->View() : nullptr;
    if (!view || !previous)
        return;
    const win::POINT e = view->insertionPoint;
    const int dx = e.x - previous->x;
    const int dy = e.y - previous->y;
    // The larger movement wins and the other axis copies it, sign included. From (100, 100) to
    // (103, 110) the pointer goes to (110, 110); from (100, 100) to (88, 105) it goes to (88, 88).
    if (std::abs(dx) <= std::abs(dy))
        MoveMouseAndLocate(view, previous->x + dy, e.y);
    else
        MoveMouseAndLocate(view, e.x, previous->y + dx);
}

namespace
{
// Runs a dialog on the object and returns 1 only for OK, when the document is marked as changed.
// The procedure and the dialog number must belong together.
int RunRectDialog(BoxObject* object, ObjectValue viewValue, win::DLGPROC proc, int dialogId)
{
    auto* view = reinterpret_cast<ScoreView*>(viewValue);
    // The former value is put back afterwards, so gEditedBox does not keep pointing at an object
    // that may be deleted later.
    BoxObject* const before = gEditedBox;
    gEditedBox = object;
    const win::INT_PTR result = RunViewDialog(view, nullptr, proc, dialogId);
    gEditedBox = before;
    if (result != win::IDOK)
        return 0;
    if (view && view->document)
        SetDocumentModified(view->document);
    return 1;
}
} // namespace

int BoxObject::EditProperties(ObjectValue view, ObjectValue)
{
    return RunRectDialog(this, view, BoxAttributesDlgProc, IDD_BOX_ATTRIBUTES);
}

int EllipseObject::EditProperties(ObjectValue view, ObjectValue)
{
    return RunRectDialog(this, view, EllipseAttributesDlgProc, IDD_ELLIPSE_ATTRIBUTES);
}

// The receiving document creates the copy, by typeId, so an ellipse yields an ellipse here too.
// The source document is not needed. Returns null without a receiving document or when creation
// fails.
ScoreObject* BoxObject::Clone(ScoreDocument*, ScoreDocument* document)
{
    ScoreObject* copy = document ? document->CreateObject(typeId) : nullptr;
    if (copy)
        copy->Assign(this);
    return copy;
}

// Adds nothing of its own, since an ellipse has no fields that BoxObject::Assign would miss.
ScoreObject* EllipseObject::Clone(ScoreDocument* from, ScoreDocument* document)
{
    return BoxObject::Clone(from, document);
}

// Works on no existing box: it creates a new one in the view's document and leaves placing and
// attaching to InsertRect.
ScoreObject* BoxObject::Insert(ScoreView* view, ObjectValue, ObjectValue ownerKind, ObjectValue)
{
    if (!view || !view->document)
        return nullptr;
    auto* made = static_cast<BoxObject*>(view->document->CreateObject(ObjectType::Box));
    return InsertRect(made, view, static_cast<int>(ownerKind));
}

ScoreObject* EllipseObject::Insert(ScoreView* view, ObjectValue, ObjectValue ownerKind,
                                   ObjectValue)
{
    if (!view || !view->document)
        return nullptr;
    // The scroll view of a document without staves offers nothing to attach the ellipse to, so
    // this is refused before an object is created.
    if (view->scrollView && view->document->staffCount == 0)
        return nullptr;
    auto* made = static_cast<BoxObject*>(view->document->CreateObject(ObjectType::Ellipse));
    return InsertRect(made, view, static_cast<int>(ownerKind));
}

// Supplies the object type and the fallback status text; RectToolHandler does the rest, as it does
// for the ellipse tool.
int BoxToolHandler(ScoreView* view, int phase, const ToolRecord* tool, win::HWND window,
                   win::UINT message, win::WPARAM wParam, win::LPARAM lParam)
{
    return RectToolHandler(view, phase, tool, window, message, wParam, lParam, ObjectType::Box,
                           kStatusBox);
}

int EllipseToolHandler(ScoreView* view, int phase, const ToolRecord* tool, win::HWND window,
                       win::UINT message, win::WPARAM wParam, win::LPARAM lParam)
{
    constexpr int kStatusCircle = 61;
    return RectToolHandler(view, phase, tool, window, message, wParam, lParam,
                           ObjectType::Ellipse, kStatusCircle);
}
