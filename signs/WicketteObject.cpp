/*
 * Implements a score object whose whole shape is one bracket: reading, writing, drawing, grips and
 * dragging are passed on to it. Insert builds the corners from the view's insertion point or a
 * note, then hangs the object on that note or on the current staff measure. During a drag the
 * grips carry the changing positions; DropAt writes them back into the bracket and can move the
 * object to another measure. Insert and DropAt both work through the view's current location, so
 * it has to be right before corners are stored.
 */
#include "signs/WicketteObject.h"

#include "model/ObjectChains.h"
#include "model/ScoreDocument.h"
#include "model/ScoreSystem.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "model/ViewAccess.h"
#include "notes/NoteServices.h"
#include "render/DrawingModesColors.h"
#include "render/SelectionGrip.h"
#include "signs/BracketSignDialogs.h"
#include "signs/BracketTextObject.h"
#include "view/PaletteDefinitions.h"
#include "view/ScoreView.h"
#include "view/ViewLocation.h"
#include "view/ViewServices.h"

#include <algorithm>

namespace
{

constexpr std::uint8_t kUndoKind = 1;
constexpr std::uint8_t kUndoNudge = 10;
constexpr std::uint32_t kIncreaseValue = 42206;
constexpr std::uint32_t kDecreaseValue = 42207;
// Placement of a new wickette, layout units.
constexpr int kLowerBy = 128;
// The least distance below the staff's reference line. With the line at 900 and a click at 1000,
// the new y is the larger of 1128 and 1156, so 1156.
constexpr int kBelowStaff = 256;
constexpr int kNewWidth = 2048;
constexpr int kNewHeight = 128;
constexpr int kVerticalLeft = 64;
constexpr int kVerticalLength = 544;
// Subtracted from the note's position, so an upright wickette starts to the left of the note and
// above its reference point.
constexpr win::POINT kBesideNote{128, 96};
constexpr std::uint8_t kFromHookStyle = 128;
// The wickette button of the Graphics palette.
constexpr int kWicketteButton = 5;

ScoreView* ViewOf(ObjectValue value)
{
    return reinterpret_cast<ScoreView*>(value);
}

// The variant comes from the palette button's record; without a table, or with too few buttons,
// the box variant is used.
int WicketteVariant()
{
    if (!gMGTool.table || gMGTool.buttonCount <= kWicketteButton)
        return WicketteObject::kBoxVariant;
    return gMGTool.table[kWicketteButton].index;
}

} // namespace

// Copies the bracket and nothing else, so the owner is unaffected. The type must match before the
// cast; assigning to itself returns 0.
int WicketteObject::Assign(ScoreObject* other)
{
    if (!other || other == this || other->typeId != typeId)
        return 0;
    bracket = static_cast<WicketteObject*>(other)->bracket;
    return 1;
}

int WicketteObject::Read(ScoreView*, ScoreStream* in)
{
    return bracket.Read(in);
}

int WicketteObject::Write(ScoreStream* out)
{
    return bracket.Write(out);
}

void WicketteObject::Draw(ScoreView* view, int)
{
    // An object that belongs to a page is not drawn in scroll view; the drag outline follows the
    // same rule.
    if (!view || (OwnerKind() == OwnerKindOf::Page && Views().InScrollView(view)))
        return;
    // Greying applies to a wickette that hangs on a note or rest, not to one attached to a
    // measure.
    const bool greyed = OwningNoteOrRest(this) && ShouldDrawGreyed(this, view);
    win::COLORREF saved = 0;
    if (greyed && view->viewDC.attributeDC())
        saved = view->viewDC.SetTextColor(CurrentColors().Colour(2));
    bracket.Draw(view, this, nullptr);
    // Tested exactly as when the colour was set, so the saved colour is put back only if there is
    // one.
    if (greyed && view->viewDC.attributeDC())
        view->viewDC.SetTextColor(saved);
}

SelectionGrip* WicketteObject::MakeGrips(ScoreView* view)
{
    win::RECT bounds{};
    // The qualified call picks BracketLine's own version, as the drag methods below do. The bounds
    // are required by the call and not used here.
    return bracket.BracketLine::MakeGrips(view, this, &bounds);
}

// A wickette whose two ends share the same dx stays where it is. Otherwise both ends move by the
// same delta, subtracted in long long so that the sum cannot overflow before it is narrowed to 16
// bits.
void WicketteObject::ShiftVertical(ObjectValue deltaValue, ObjectValue)
{
    if (bracket.start.dx == bracket.end.dx)
        return;
    const int delta = static_cast<int>(deltaValue);
    bracket.start.dy = ClampToI16(static_cast<long long>(bracket.start.dy) - delta);
    bracket.end.dy = ClampToI16(static_cast<long long>(bracket.end.dy) - delta);
}

// The caller's array must have room for two points.
int WicketteObject::AnchorPoints(win::POINT* out)
{
    if (!out)
        return 0;
    out[0] = {bracket.start.dx, bracket.start.dy};
    out[1] = {bracket.end.dx, bracket.end.dy};
    return 2;
}

// Returns the new object, or null when there is no place for it, the note is refused or the mark
// cannot be added. A null note without a refusal is valid and means attaching to the measure.
ScoreObject* WicketteObject::Insert(ScoreView* view, ObjectValue noteValue, ObjectValue,
                                    ObjectValue voiceValue)
{
    ScoreDocument* document = view ? view->document : nullptr;
    if (!document || !view->location.system || !view->location.staff)
        return nullptr;
    bool refused = false;
    ScoreObject* note =
        BracketNoteFor(reinterpret_cast<ScoreObject*>(noteValue), ObjectType::Wickette, &refused);
    if (refused)
        return nullptr;
    const int voice = static_cast<int>(voiceValue);
    ScoreSystem* system = view->location.system;
    const int reference =
        system->y + (system->staffOffsets ? system->staffOffsets[view->location.staffIndex] : 0);
    // A reference, so the lowered y is also written back to the view's insertion point. start is a
    // copy, and a note's position changes that alone.
    win::POINT& at = view->insertionPoint;
    at.y = std::max(at.y + kLowerBy, reference + kBelowStaff);
    win::POINT start = at;
    if (note)
        NotePosition(note, view, &start);
    auto* wickette = static_cast<WicketteObject*>(document->CreateObject(ObjectType::Wickette));
    if (!wickette)
        return nullptr;
    BracketCorners c;
    BracketLine::ConstructNew(&wickette->bracket, &start, &c, kNewWidth, kNewHeight,
                              DefaultBracketLineWidth(document));
    const int variant = WicketteVariant();
    // Replaces the corners made above with an upright shape. For a note at (1000, 500), p is (872,
    // 404); the long side runs at x 808 from y 404 to 948, with its middle at 676, and both short
    // sides lead back to x 872.
    if (variant == kVerticalVariant)
    {
        const win::POINT p =
            note ? win::POINT{start.x - kBesideNote.x, start.y - kBesideNote.y} : at;
        c.p0 = p;
        c.p1 = {p.x - kVerticalLeft, p.y};
        c.p2 = {p.x - kVerticalLeft, p.y + kVerticalLength};
        c.p3 = {p.x, p.y + kVerticalLength};
        c.m = {c.p1.x, (c.p1.y + c.p2.y) / 2};
    }
    else if (variant == kFromHookVariant)
        wickette->bracket.style = kFromHookStyle;
    if (!note)
    {
        StorePinnedCorners(&wickette->bracket, view, wickette, &c, voice);
        AttachToCurrent(view, wickette, OwnerKindOf::StaffMeasure);
        return wickette;
    }
    // A wickette that could not be added has no owner, so it is deleted here. The corners are
    // stored only once it hangs on the note.
    if (!InsertUniqueMark(note, document, wickette))
    {
        wickette->Delete(view, nullptr, 0);
        return nullptr;
    }
    StorePinnedCorners(&wickette->bracket, view, wickette, &c, voice);
    return wickette;
}

int WicketteObject::EditProperties(ObjectValue viewValue, ObjectValue)
{
    return RunWicketteDialog(this, ViewOf(viewValue));
}

void WicketteObject::DrawDragImage(ObjectValue gripValue, ObjectValue)
{
    auto* grip = reinterpret_cast<SelectionGrip*>(gripValue);
    SelectionGrip* head = grip ? grip->ChainHead() : nullptr;
    ScoreView* view = head ? head->View() : nullptr;
    if (!view || (OwnerKind() == OwnerKindOf::Page && Views().InScrollView(view)))
        return;
    bracket.BracketLine::DrawDragOutline(head, grip);
}

// Erasing runs the same code as drawing, so a change to DrawDragImage affects both.
void WicketteObject::EraseDragImage(ObjectValue grip, ObjectValue second)
{
    DrawDragImage(grip, second);
}

// Stores the dropped corners first, which also tells where the drop landed. A wickette on a note
// stays with that note; one on a measure moves to the staff measure under the drop, if there is
// one.
int WicketteObject::DropAt(SelectionGrip* grip, ObjectValue)
{
    ScoreView* view = grip ? grip->View() : nullptr;
    ScoreDocument* document = view ? view->document : nullptr;
    if (!document)
        return 0;
    SelectionGrip* head = grip->ChainHead();
    SetViewLocationFromLocator(view, &head->locator);
    ObjectLocator at;
    if (!StoreCornersFromGrips(&bracket, &at, view, this, head, 0))
        return 0;
    if (OwnerKind() == OwnerKindOf::Page)
        return 0;
    if (!OwningNoteOrRest(this) && (at.measureIndex != head->locator.measureIndex ||
                                    at.staffIndex != head->locator.staffIndex))
        if (StaffMeasure* cell = StaffMeasureAt(document, at.staffIndex, at.measureIndex))
        {
            // Taken out of the old chain before it joins the new one, so that it is never linked
            // in two.
            UnlinkObject(this);
            cell->Attach(this);
            head->locator = at;
            // Stored again from the new measure.
            SetViewLocationFromLocator(view, &at);
            StoreCornersFromGrips(&bracket, nullptr, view, this, head, 0);
        }
    // After a move the head's locator already names the new measure, so the view ends there;
    // otherwise it returns to the old one.
    SetViewLocationFromLocator(view, &head->locator);
    return 1;
}

// The chain's head is taken from the active grip, or from the focus grip when none is active.
void WicketteObject::DragGrip(SelectionGrip* focus, SelectionGrip* active, const win::POINT* offset)
{
    SelectionGrip* head = active ? active->ChainHead() : focus ? focus->ChainHead() : nullptr;
    bracket.BracketLine::MoveHandle(head, active, offset);
}

void WicketteObject::DragHandle(SelectionGrip* focus, SelectionGrip* active,
                                const win::POINT* offset)
{
    SelectionGrip* head = focus ? focus->ChainHead() : nullptr;
    if (!head || !offset)
        return;
    bracket.BracketLine::OffsetGrips(head, active, offset);
    OffsetGrip(head, offset);
}

void WicketteObject::SetCursor(ObjectValue viewValue, ObjectValue handle)
{
    bracket.BracketLine::SetHandleCursor(ViewOf(viewValue), static_cast<int>(handle));
}

int WicketteObject::Nudge(ScoreView* view, int, int amount)
{
    if (!view)
        return 0;
    const bool dragging = view->dragging == 2;
    // The old picture is erased or repainted before the style changes and the new one after it,
    // because the two may cover different areas. During a drag just the outline is involved.
    if (dragging)
        ScoreView::EraseDragOutline(view);
    else
        ScoreView::RepaintObject(view, this);
    bracket.BracketLine::AdjustStyle(amount);
    if (dragging)
        ScoreView::DrawDragOutline(view);
    else
        ScoreView::RepaintObject(view, this);
    return 1;
}

int WicketteObject::OnCommand(SelectionGrip* grip, SelectionGrip* second, std::uint32_t command,
                              ObjectValue parameter)
{
    // The low 16 bits hold the command id; the rest is ignored for the comparison.
    const std::uint32_t id = command & 0xFFFF;
    if (id != kIncreaseValue && id != kDecreaseValue)
        return ScoreObject::OnCommand(grip, second, command, parameter);
    ScoreView* view = grip ? grip->View() : nullptr;
    ScoreDocument* document = view ? view->document : nullptr;
    if (!document)
        return 0;
    // The step opens before the change and closes after it with the same arguments, so the nudge
    // can be undone as one action.
    ScoreDocument::BeginUndoStep(document, view, kUndoKind, ObjectType::Wickette, kUndoNudge);
    const int done = Nudge(view, 0, id == kIncreaseValue ? 1 : -1);
    SetDocumentModified(document);
    ScoreDocument::EndUndoStep(document, view, kUndoKind, ObjectType::Wickette, kUndoNudge);
    return done;
}

// The copy is created in the target document and returned without an owner; the caller has to
// attach it. Null when there is no target or the object cannot be created.
ScoreObject* WicketteObject::Clone(ScoreDocument*, ScoreDocument* target)
{
    auto* copy =
        target ? static_cast<WicketteObject*>(target->CreateObject(ObjectType::Wickette)) : nullptr;
    if (copy)
        copy->Assign(this);
    return copy;
}

void WicketteObject::AdjustForMeasureEdit(int measureIndex, int first, int last, int deleting)
{
    AdjustSpanForMeasureEdit(&bracket, measureIndex, first, last, deleting);
}
