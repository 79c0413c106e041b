// A selected slur's eight handles, what dragging them does, storing a
// finished drag and the slur's commands.
#include "model/DocumentSettings.h"
#include "model/MeasureColumn.h"
#include "model/ObjectChains.h"
#include "model/Positions.h"
#include "model/ScoreDocument.h"
#include "model/Staff.h"
#include "notes/BeamGroupObject.h"
#include "notes/BeamGroups.h"
#include "notes/ChordNavigation.h"
#include "notes/CurveShapes.h"
#include "notes/NoteServices.h"
#include "notes/SlurObject.h"
#include "notes/SlurShapes.h"
#include "notes/TimedObject.h"
#include "notes/TupletObject.h"
#include "render/DrawingModes.h"
#include "render/Primitives.h"
#include "render/SelectionGrip.h"
#include "view/ObjectLocator.h"
#include "model/StaffMeasure.h"
#include "view/ScoreView.h"
#include "view/ViewLocation.h"
#include "view/ViewServices.h"
#include "win/messages.h"
#include "win/window.h"

#include <algorithm>

namespace
{
// The same eight numbers index every grip array here and are stored in each grip's part: 0 is the
// invisible grip at the start, 1 to 4 the outer curve's start, two controls and end, 5 and 6 the
// inner controls, 7 the middle. DragPlain's table and ApplyHandles depend on this order.
constexpr int kHandles = CurveFrame::kPoints;
constexpr int kInnerZoom = 10;
constexpr int kInnerHandleReach = 384;
constexpr int kMiddleHalfSizes = 4;
constexpr std::uint8_t kGripFlagEdited = 0x02;
constexpr std::uint32_t kCommandFlip = 40352;
constexpr std::uint32_t kCommandMidi = 42109;
constexpr std::uint32_t kCommandDotted = 42110;
constexpr std::uint32_t kCommandMoveLeft = 42145;
constexpr std::uint32_t kCommandMoveRight = 42146;
constexpr std::uint32_t kCommandMoveUp = 42147;
constexpr std::uint32_t kCommandMoveDown = 42148;
constexpr std::uint32_t kCommandMore = 42206;
constexpr std::uint32_t kCommandLess = 42207;
constexpr std::uint8_t kUndoKind = 1;
constexpr std::uint8_t kUndoSlur = 4;
constexpr std::uint8_t kUndoMoveEnd = 20;
constexpr std::uint8_t kUndoMove = 7;
constexpr std::uint8_t kUndoMidi = 6;
constexpr std::uint8_t kUndoDotted = 11;
constexpr std::uint8_t kUndoFlip = 13;
constexpr int kMoveX = 16;
constexpr int kMoveY = 64;
// Steps count downward from the top, with 0 on the bottom line and two steps to a staff space, so
// the top of five lines lies four spaces up at -8.
constexpr int kTopLineStep = -8;
// Notes this near the slur's ends widen the band.
constexpr int kBandReach = 512;

// GetKeyState reports a pressed key in the high bit; the low bit holds the toggle state and must
// not count as held.
bool Held(int key)
{
    return (win::GetKeyState(key) & 0x8000) != 0;
}

// Succeeds when the chain yields all eight grips, so callers may index the array without null
// checks. After a false result the array's contents must not be used.
bool Collect(SelectionGrip* head, SelectionGrip* grips[kHandles])
{
    if (!head || CollectChainGrips(head, grips, kHandles) == 0)
        return false;
    for (int i = 0; i < kHandles; ++i)
        if (!grips[i])
            return false;
    return true;
}

// OffsetGrip takes its distance as a POINT, so the two numbers are packed here.
void Offset(SelectionGrip* grip, int dx, int dy)
{
    const win::POINT d{dx, dy};
    OffsetGrip(grip, &d);
}

// The middle handle sits halfway between the ends in x and at the mean height of the four outer
// points. With ends at y 100 and controls at y 60 it lands at 80, between chord and controls. Call
// it after moving handles 1 to 4, since nothing else recomputes it.
void PlaceMiddle(SelectionGrip* grips[kHandles])
{
    const win::POINT middle{
        (grips[1]->point.x + grips[4]->point.x) / 2,
        (grips[1]->point.y + grips[2]->point.y + grips[3]->point.y + grips[4]->point.y) / 4};
    SetGripPositionSquare(grips[7], &middle, kMiddleHalfSizes * gGripSize);
}

// The grips take the dragged points; the inner controls' squares stand
// along the chord from their points, as the chain was built.
void MoveGripsTo(SelectionGrip* grips[kHandles], win::POINT points[kHandles])
{
    // The frame lives in the shared gCurveFrame. It has to be measured from the dragged points
    // before the loop, because RotateOutOfFrame receives just a vector and no points to take a
    // direction from.
    gCurveFrame.p[4].x = 0;
    MeasureCurveFrame(points, 0);
    for (int i = 0; i < kHandles; ++i)
    {
        if (i != 5 && i != 6)
        {
            MoveGrip(grips[i], &points[i]);
            continue;
        }
        // Handle 5's square goes 384 units back along the chord and handle 6's the same distance
        // forward, which keeps them apart from the outer controls close by.
        const CurvePointF along =
            RotateOutOfFrame({static_cast<float>(i == 5 ? -kInnerHandleReach : kInnerHandleReach), 0});
        const win::POINT drawn{points[i].x + static_cast<win::LONG>(along.x),
                               points[i].y + static_cast<win::LONG>(along.y)};
        MoveGrip(grips[i], &drawn);
        // MoveGrip was given the displaced position, so the true control point is written back.
        // ApplyHandles reads point to derive the inner offsets; without this line they would be
        // off by the 384-unit shift.
        grips[i]->point = points[i];
    }
}

// The grips moved with a dragged handle when the shape is not edited
// symmetrically (with Ctrl only the handle itself).
void DragPlain(SelectionGrip* grips[kHandles], int handle, const win::POINT& d, bool ctrl)
{
    // Row by handle: an end carries its outer and inner control (1 takes 2 and 5, 4 takes 3 and
    // 6), an outer control carries its inner one (2 takes 5, 3 takes 6). Zeros are fillers that
    // the loop skips.
    static constexpr int kMoved[7][3] = {
        {0, 0, 0}, {2, 5, 0}, {5, 0, 0}, {6, 0, 0}, {3, 6, 0}, {0, 0, 0}, {0, 0, 0},
    };
    if (handle < 1 || handle > 6)
        return;
    Offset(grips[handle], d.x, d.y);
    // Grip 0 shares the start point with handle 1 and has to follow it, with Ctrl or without.
    if (handle == 1)
        Offset(grips[0], d.x, d.y);
    // Ctrl frees the two ends from their controls. On handles 2 and 3 it has no effect here: the
    // inner control still comes along, so the thickness at that side is kept.
    const bool ends = handle == 1 || handle == 4;
    if (!ends || !ctrl)
        for (int i : kMoved[handle])
            if (i)
                Offset(grips[i], d.x, d.y);
    PlaceMiddle(grips);
}
// The band of the view's staff that a free slur stays in: one staff space
// beyond the staff lines, and beyond the notes of the system's measures
// from the current one whose x lies near the slur's ends.
void StaffBand(ScoreView* view, const win::POINT ends[2], int* top, int* bottom)
{
    ScoreSystem* system = view->location.system;
    Staff* staff = view->location.staff;
    // Two steps make one staff space; the absolute value leaves the margin independent of the
    // direction in which y grows.
    const int space = std::abs(staff->StepToY(system, -2) - staff->StepToY(system, 0));
    *top = staff->StepToY(system, kTopLineStep) - space;
    *bottom = staff->StepToY(system, 0) + space;
    // The loop below walks the view through the measures, so the location is saved here and
    // restored at the end. The staff index is copied too, because each SetViewLocationInSystem
    // call rewrites the location.
    ViewLocation saved{};
    SaveViewLocation(&saved, view);
    const int staffIndex = view->location.staffIndex;
    for (int measure = view->location.measureIndex; measure <= system->lastMeasure; ++measure)
    {
        SetViewLocationInSystem(view, system, staffIndex, measure);
        StaffMeasure* cell = view->location.staffMeasure;
        for (int voice = 0; cell && voice < StaffMeasure::kVoices; ++voice)
            for (ScoreObject* note = cell->FirstInVoice(voice); IsNoteOrRest(note); note = note->next)
            {
                win::POINT at{};
                // A note counts when its x is within 512 of either end. With ends at 1000 and
                // 3000, a note at 1500 widens the band and one at 2000 does not.
                if (!NotePosition(note, view, &at) ||
                    (std::abs(at.x - ends[0].x) > kBandReach && std::abs(at.x - ends[1].x) > kBandReach))
                    continue;
                *top = std::min(*top, at.y - space);
                *bottom = std::max(*bottom, at.y + space);
            }
    }
    RestoreViewLocation(&saved);
}

// The neighbour in the chain may be missing or an object of another type, so the type is tested
// before the cast; null then means there is no system on that side.
ScoreSystem* NeighbourSystem(ScoreSystem* system, bool below)
{
    ScoreObject* other = below ? system->next : system->previous;
    return other && other->typeId == ObjectType::System ? static_cast<ScoreSystem*>(other) : nullptr;
}

// A free slur whose ends both lie beyond its staff's band on the side it
// arches to goes to the next staff that way (the next or previous system
// past the last or first staff).
void MoveToStaffBeyondBand(ScoreView* view, const win::POINT page[4])
{
    ScoreSystem* system = view->location.system;
    ScoreDocument* document = view->document;
    if (!system || !view->location.staff || !document)
        return;
    // Page y grows downward, so a downward arch has both controls at larger y than their ends. A
    // slur with one control on each side is neither up nor down and keeps its staff.
    const bool down = page[1].y > page[0].y && page[2].y > page[3].y;
    const bool up = page[1].y < page[0].y && page[2].y < page[3].y;
    if (!down && !up)
        return;
    const win::POINT ends[2] = {page[0], page[3]};
    int top = 0;
    int bottom = 0;
    StaffBand(view, ends, &top, &bottom);
    // Both ends must have left the band. A steep slur with one end still inside stays with its
    // staff.
    const bool beyond = down ? ends[0].y > bottom && ends[1].y > bottom
                             : ends[0].y < top && ends[1].y < top;
    if (!beyond)
        return;
    int staff = view->location.staffIndex + (down ? 1 : -1);
    // Staves are numbered from 1. Going down from the last staff leads to the first staff of the
    // next system, going up from the first leads to the last staff of the previous one; without
    // such a system the slur stays.
    if (staff < 1 || staff > document->staffCount)
    {
        system = NeighbourSystem(system, down);
        if (!system)
            return;
        staff = down ? 1 : document->staffCount;
    }
    // The current measure need not exist in the new system: from measure 5 to a system holding 9
    // to 12, the clamp gives 9. Within the same system it changes nothing.
    const int measure = std::clamp<int>(view->location.measureIndex, system->firstMeasure,
                                        system->lastMeasure);
    // The view is deliberately left at the new place, since ApplyHandles builds its locator from
    // it next.
    SetViewLocationInSystem(view, system, staff, measure);
}

// The dragged start or end of a note-bound slur dropped on another note.
void MoveDraggedEnd(SlurObject* slur, ScoreView* view, SelectionGrip* dragged)
{
    // MoveEndToNoteAtMouse looks for a note at the view's insertion point and location, so both
    // are set from the dragged handle first. The insertion point is not part of the location and
    // is kept separately.
    ViewLocation saved{};
    SaveViewLocation(&saved, view);
    const win::POINT mouse = view->insertionPoint;
    view->insertionPoint = dragged->point;
    SetViewLocationAtMouse(view);
    const int moved = slur->MoveEndToNoteAtMouse(view, dragged->part);
    view->insertionPoint = mouse;
    RestoreViewLocation(&saved);
    // Fitted after the view is back in its own place. The move cleared the cached partner, which
    // FitSlurShape looks up again.
    if (moved)
        FitSlurShape(slur, view);
}

// A free slur whose drop named another staff measure moves into its list.
void MoveToLocatedMeasure(SlurObject* slur, SelectionGrip* grip, const ObjectLocator& locator)
{
    if (!locator.system || !locator.staffMeasure || locator.staffMeasure == grip->locator.staffMeasure)
        return;
    // The slur is taken out of its old list before it joins the new one, as its list links can
    // serve one list at a time.
    UnlinkObject(slur);
    locator.staffMeasure->Attach(slur);
    // The grips hold their own record of the place. If they kept the old measure, the comparison
    // above would go wrong at the next drop.
    for (SelectionGrip* g = grip; g; g = g->next)
    {
        g->locator.system = locator.system;
        g->locator.staffMeasure = locator.staffMeasure;
        g->locator.staffIndex = locator.staffIndex;
        g->locator.measureIndex = locator.measureIndex;
    }
}
} // namespace

// Builds the chain of eight grips and returns its head. An end part, or a slur whose points cannot
// be computed, gets a single invisible grip at its note instead, or at the origin when it has no
// note.
SelectionGrip* SlurObject::MakeGrips(ScoreView* view)
{
    win::POINT out[6];
    if (!view || IsEndPart() || !ComputePoints(view, out))
    {
        win::POINT at{};
        if (OwningNoteOrRest(this))
            NotePosition(OwningNoteOrRest(this), view, &at);
        SelectionGrip* grip = ConstructChainedGrip(view, kGripInvisible, this, &at, gGripSize,
                                                        gGripSize, nullptr);
        if (grip)
            grip->part = 0;
        return grip;
    }
    const bool thick = inner[0] || inner[1] || inner[2] || inner[3];
    // Without inner offsets, or below zoom 10, the inner handles are made as points rather than
    // squares.
    const std::uint8_t innerKind = thick && view->zoom >= kInnerZoom ? kGripSquare : kGripPoint;
    // The start appears twice, for grip 0 and handle 1. The middle entry is provisional;
    // PlaceMiddle sets its real position once the chain exists.
    const win::POINT points[kHandles] = {
        out[0], out[0], out[1], out[2],
        out[3], out[4], out[5], {(out[0].x + out[3].x) / 2, out[0].y}};
    const std::uint8_t kinds[kHandles] = {kGripInvisible, kGripSquare, kGripSquare, kGripSquare,
                                          kGripSquare,    innerKind,   innerKind,   kGripPoint};
    SelectionGrip* grips[kHandles] = {};
    SelectionGrip* previous = nullptr;
    for (int i = 0; i < kHandles; ++i)
    {
        grips[i] = ConstructChainedGrip(view, kinds[i], this, &points[i], gGripSize, gGripSize,
                                             previous);
        if (!grips[i])
        {
            win::MessageBeep(0);
            return nullptr;
        }
        grips[i]->part = static_cast<std::int8_t>(i);
        grips[i]->flags |= kGripFlagEdited;
        previous = grips[i];
    }
    grips[5]->flags |= kGripInitialised;
    grips[6]->flags |= kGripInitialised;
    // The middle handle moves the whole slur.
    grips[7]->flags = static_cast<std::uint16_t>((grips[7]->flags & ~kGripFlagEdited) |
                                                 kGripResizeHandle | kGripDragAnchor);
    PlaceMiddle(grips);
    // Measured from the grips rather than from points, so that the frame includes the middle
    // handle where PlaceMiddle has put it. PlaceCurveHandles comes after the measurement.
    gCurveFrame.p[4].x = 0;
    win::POINT frame[kHandles];
    for (int i = 0; i < kHandles; ++i)
        frame[i] = grips[i]->point;
    MeasureCurveFrame(frame, 1);
    static constexpr int kInner[] = {5, 6, 0};
    PlaceCurveHandles(view, grips, kInner, 0, 0);
    win::RECT& r = grips[0]->anchorRect;
    BoundsOfPoints(points, kHandles, &r);
    // The inner squares may stand up to 384 units beyond their points along the chord, so the
    // bounds grow by that much on the left and right.
    r.left -= kInnerHandleReach;
    r.right += kInnerHandleReach;
    return grips[0];
}

namespace
{
// The notes at both ends of a note-bound slur that lie on the view's page.
int EndChordsOnPage(const SlurObject* slur, ScoreView* view, TimedObject* ends[2])
{
    // Found ends are packed to the front: when just the far note is on the page it lands in slot
    // 0. Callers go by the returned count, not by slot.
    ends[0] = ends[1] = nullptr;
    auto* start = static_cast<TimedObject*>(OwningNoteOrRest(const_cast<SlurObject*>(slur)));
    const ScorePage* page = view ? view->location.page : nullptr;
    if (!start || !page || !view->document)
        return 0;
    TimedObject* end = nullptr;
    int measure = 0;
    // A failed search leaves end null. onPage gives a null note index -1, which lies outside the
    // page's measures, so that case needs no test of its own.
    slur->SearchPartner(view->document, &end, &measure);
    const auto onPage = [page](TimedObject* note)
    {
        const StaffMeasure* cell = note ? StaffMeasureHolding(note) : nullptr;
        const int index = cell && cell->column ? cell->column->index : -1;
        return index >= page->firstMeasure && index <= page->lastMeasure;
    };
    int count = 0;
    for (TimedObject* note : {start, end})
        if (onPage(note))
            ends[count++] = note;
    return count;
}

// Each note of the end chords through its beam group's grip.
void DrawEndChords(const SlurObject* slur, ScoreView* view, int flag, bool refresh)
{
    // Runs through the neighbouring grips of each end's beam group and picks those whose note
    // belongs to the same chord. Comparing first chord notes makes every note of the chord match,
    // not just the one that owns the slur.
    TimedObject* ends[2];
    const int count = EndChordsOnPage(slur, view, ends);
    for (int i = 0; i < count; ++i)
    {
        BeamGroupObject* group = FindBeamGroup(view, ends[i]);
        SelectionGrip* head = group ? ScoreView::FindObjectGrip(view, group) : nullptr;
        ScoreObject* chord = FirstChordNote(ends[i]);
        for (SelectionGrip* g = head; g && g->object == group; g = g->next)
        {
            if (!g->referencedNote || FirstChordNote(g->referencedNote) != chord)
                continue;
            if (refresh)
                group->RefreshGrip(g, flag);
            else
                group->DrawAtGrip(g, flag);
        }
    }
}
} // namespace

// Tests the two ends and ignores the controls, so an arch reaching out of the rectangle does not
// matter. The comparison is strict: in a rectangle from 0 to 100, an end at x 100 is outside.
int SlurHandlesInsideRect(const win::RECT& rect, SelectionGrip* head)
{
    SelectionGrip* grips[kHandles];
    if (!head || !Collect(head, grips))
        return 0;
    const auto inside = [&rect](const win::POINT& p)
    { return p.x > rect.left && p.x < rect.right && p.y > rect.top && p.y < rect.bottom; };
    return inside(grips[1]->point) && inside(grips[4]->point) ? 1 : 0;
}

// The slur's own drawing comes first, before the draw mode is switched, so the playback colour
// applies to the end chords alone; the saved mode is restored afterwards.
void SlurObject::DrawAtGrip(SelectionGrip* grip, int flag)
{
    ScoreObject::DrawAtGrip(grip, flag);
    ScoreView* view = grip ? grip->View() : nullptr;
    if (!view)
        return;
    // The chords it joins show in the playback colour.
    SavedDrawMode saved{};
    SetPlaybackDrawMode(view, &saved);
    DrawEndChords(this, view, flag, false);
    RestoreDrawMode(view, &saved);
}

void SlurObject::RefreshGrip(SelectionGrip* grip, int flag)
{
    ScoreObject::RefreshGrip(grip, flag);
    if (grip && grip->View())
        DrawEndChords(this, grip->View(), flag, true);
}

void SlurObject::SetCursor(ObjectValue view, ObjectValue handleValue)
{
    // The handles share the curve cursors of tuplet curves; 2 and 3 the
    // pointing hand.
    const int handle = static_cast<int>(handleValue);
    if (handle >= 1 && handle <= 7)
        SetTupletCurveCursor(reinterpret_cast<ScoreView*>(view), handle);
}

void SlurObject::DrawDragImage(ObjectValue value, ObjectValue)
{
    auto* grip = reinterpret_cast<SelectionGrip*>(value);
    if (!grip || !grip->View() || !grip->View()->document)
        return;
    ScoreView* view = grip->View();
    DrawCurveHandleFrame(view, grip,
                         view->document->settings.fixedMetrics[DocumentSettings::SlurPoint]);
}

void SlurObject::BeginDrag(SelectionGrip* grip)
{
    SelectionGrip* grips[kHandles];
    if (!grip || !Collect(grip, grips))
        return;
    // On notes, the start part with an id is the one that can be edited. For an end part or an
    // unpaired slur the drag is not prepared.
    if (OwningNoteOrRest(this) && (IsEndPart() || uid == 0))
        return;
    win::POINT points[kHandles];
    for (int i = 0; i < kHandles; ++i)
    {
        points[i] = grips[i]->point;
        grips[i]->flags &= static_cast<std::uint8_t>(~kGripFlagEdited);
    }
    gCurveFrame.p[4].x = 0;
    MeasureCurveFrame(points, 1);
}

// Moves the other handles along with the dragged one and places the middle handle again. The
// stored slur is not touched until ApplyHandles reads the grips.
void SlurObject::DragGrip(SelectionGrip* focus, SelectionGrip* active, const win::POINT* delta)
{
    SelectionGrip* grips[kHandles];
    if (!active || !delta || !Collect(focus, grips))
        return;
    ScoreView* view = focus->View();
    // Remembered and put back at the end, so a change of the view's system during the drag step
    // does not last.
    ScoreSystem* system = view ? view->location.system : nullptr;
    for (int i = 1; i <= 6; ++i)
        grips[i]->flags &= static_cast<std::uint8_t>(~kGripFlagEdited);
    const int handle = active->part;
    const bool ctrl = Held(win::VK_CONTROL);
    // Alt reverses the option for as long as it is held: with symmetric slurs on it gives a plain
    // drag, with them off a symmetric one.
    const bool symmetric = (gSymmetricSlurs != 0) != Held(win::VK_MENU);
    if (!symmetric)
        DragPlain(grips, handle, *delta, ctrl);
    else if (handle >= 1 && handle <= 6)
    {
        win::POINT points[kHandles];
        for (int i = 0; i < kHandles; ++i)
            points[i] = grips[i]->point;
        if (DragCurveHandle(points, handle, *delta, ctrl ? 1 : 0))
        {
            MoveGripsTo(grips, points);
            // DragCurveHandle treats the points as a whole, so the middle is derived afresh from
            // the moved ends and controls.
            PlaceMiddle(grips);
        }
        else if (handle == 1 || handle == 4)
            // An upright chord: the end stays and the mouse goes back to it.
            PutMouseOnHandle(view, active);
    }
    if (view)
        view->location.system = system;
}

// Stores the handles' positions in the slur. For a free slur, out receives the place the points
// now count from; for one on notes it is returned as it came.
ObjectLocator* SlurObject::ApplyHandles(ObjectLocator* out, SelectionGrip* head,
                                        SelectionGrip* dragged)
{
    SelectionGrip* grips[kHandles];
    if (!head || !Collect(head, grips))
        return out;
    win::POINT p[kHandles];
    for (int i = 0; i < kHandles; ++i)
    {
        p[i] = grips[i]->point;
        if (i >= 1 && i <= 6)
            grips[i]->flags &= static_cast<std::uint8_t>(~kGripFlagEdited);
    }
    // Inner points are stored as offsets from the outer controls, in signed bytes. A slur with
    // four zeros has no separate inner curve and stays that way. The limit is -127, not -128, so
    // that a later change of sign still fits.
    if (inner[0] || inner[1] || inner[2] || inner[3])
    {
        const auto limit = [](int v) { return static_cast<std::int8_t>(std::clamp(v, -127, 127)); };
        inner[0] = limit(p[5].x - p[2].x);
        inner[1] = limit(p[5].y - p[2].y);
        inner[2] = limit(p[6].x - p[3].x);
        inner[3] = limit(p[6].y - p[3].y);
    }
    ScoreView* view = head->View();
    const win::POINT page[4] = {p[1], p[2], p[3], p[4]};
    if (!OwningNoteOrRest(this))
    {
        if (!gSystemPinned)
            MoveToStaffBeyondBand(view, page);
        // The staff is the band's choice, not the one under the start.
        const std::uint8_t pinned = gStaffPinned;
        // Pinning the staff holds the choice made by MoveToStaffBeyondBand while the locator and
        // positions are worked out; the former setting is put back right after.
        gStaffPinned = 1;
        ObjectLocator locator;
        ObjectLocator::AtViewLocation(&locator, view);
        PagePointsToMeasurePositions(view, &locator, points, page, 4);
        gStaffPinned = pinned;
        if (out)
            *out = locator;
        return out;
    }
    // Dropping an end may hang it on another note, which has to happen before the points are
    // stored, because they are offsets from the notes.
    if (dragged && (dragged->part == 1 || dragged->part == 4))
        MoveDraggedEnd(this, view, dragged);
    // Looked up after the possible move, which clears partner and otherEnd. StoreSlurPoints does
    // nothing without otherEnd.
    if (!FindPartner(view, view->location.currentVoice) || !otherEnd)
        return out;
    if (uid == 0)
        partner->uid = uid = static_cast<std::uint16_t>(NextObjectId(view->document));
    StoreSlurPoints(this, view, page);
    return out;
}

int SlurObject::FollowOwner(ObjectValue value, ObjectValue, ObjectValue, ObjectValue)
{
    auto* grip = reinterpret_cast<SelectionGrip*>(value);
    ScoreView* view = grip ? grip->View() : nullptr;
    SelectionGrip* grips[kHandles];
    if (!view || !view->document || !Collect(grip, grips))
        return 0;
    SetDocumentModified(view->document);
    const int up2 = grips[2]->point.y < grips[1]->point.y;
    const int up3 = grips[3]->point.y < grips[4]->point.y;
    // Both controls above their ends give -1, both below give 1, one on each side gives 0. A
    // control level with its end counts as below.
    const int sign = up2 == up3 ? (up2 ? -1 : 1) : 0;
    NormalizeCurveHandles(view, grip,
                          view->document->settings.fixedMetrics[DocumentSettings::SlurWid], sign);
    ObjectLocator locator;
    ObjectLocator::AtViewLocation(&locator, view);
    // No dragged handle is passed, so the ends stay on their notes.
    ApplyHandles(&locator, grip, nullptr);
    return 1;
}

int SlurObject::DropAt(SelectionGrip* grip, ObjectValue second)
{
    if (!grip)
        return 0;
    // Filled beforehand because ApplyHandles replaces it just for a free slur.
    ObjectLocator locator;
    ObjectLocator::AtViewLocation(&locator, grip->View());
    ApplyHandles(&locator, grip, reinterpret_cast<SelectionGrip*>(second));
    // A slur that hangs on a page moves with the page's own drop.
    if (OwnerKind() == OwnerKindOf::Page)
        return 0;
    // The drop may have changed the owners, so the cached partner is dropped and the next
    // FindPartner searches again.
    partner = nullptr;
    otherEnd = nullptr;
    if (!OwningNoteOrRest(this))
        MoveToLocatedMeasure(this, grip, locator);
    SetDocumentModified(grip->View()->document);
    return 1;
}

int SlurObject::OnCommand(SelectionGrip* grip, SelectionGrip* second, std::uint32_t command,
                          ObjectValue parameter)
{
    // The keys and the pop-up menu SLURMENU send these.
    ScoreView* view = grip ? grip->View() : nullptr;
    if (!view || !view->document)
        return ScoreObject::OnCommand(grip, second, command, parameter);
    ScoreDocument* document = view->document;
    const auto move = [&](int dx, int dy)
    {
        ScoreView::BeginUndoStep(view, kUndoKind, kUndoSlur, kUndoMove);
        // Only with the view's resize handle, which shows the move.
        if (!ScoreView::GrabResizeHandle(view, dx, dy))
        {
            // The undo step is already open here and must be closed on this path too.
            ScoreView::EndUndoStep(view, kUndoMoveEnd, 0, kUndoMove);
            return 0;
        }
        for (AnchoredPosition& p : points)
        {
            // The four points shift by the same amount, so the shape and its inner offsets are
            // unchanged. A free slur finds no partner below and has nothing to copy.
            p.dx = static_cast<std::int16_t>(p.dx + dx);
            p.dy = static_cast<std::int16_t>(p.dy + dy);
        }
        if (FindPartner(view, view->location.currentVoice))
            CopySlurShape(partner, this);
        SetDocumentModified(document);
        ScoreView::EndUndoStep(view, kUndoMoveEnd, 0, kUndoMove);
        return 1;
    };
    const auto toggle = [&](std::uint16_t bit, std::uint8_t code)
    {
        ScoreView::BeginUndoStep(view, kUndoKind, kUndoSlur, code);
        flags ^= bit;
        SetDocumentModified(document);
        ScoreView::EndUndoStep(view, kUndoKind, kUndoSlur, code);
        grip->flags |= kGripViewAppliesDrag;
        return 1;
    };
    // The command number is in the low word; the high word can carry other data, as with
    // WM_COMMAND.
    switch (command & 0xFFFF)
    {
    case kCommandMoveLeft:
        return move(-kMoveX, 0);
    case kCommandMoveRight:
        return move(kMoveX, 0);
    case kCommandMoveUp:
        return move(0, -kMoveY);
    case kCommandMoveDown:
        return move(0, kMoveY);
    case kCommandMore:
        return Nudge(view, 0, 1);
    case kCommandLess:
        return Nudge(view, 0, -1);
    case kCommandMidi:
        return toggle(kMidiOff, kUndoMidi);
    case kCommandDotted:
        return toggle(kDotted, kUndoDotted);
    case kCommandFlip:
    {
        ScoreView::BeginUndoStep(view, kUndoKind, kUndoSlur, kUndoFlip);
        // The present side decides the direction, so repeating the command brings the slur back to
        // the side it came from.
        const bool above = points[1].dy < points[0].dy;
        if (above)
            StepDown(reinterpret_cast<ObjectValue>(grip));
        else
            StepUp(reinterpret_cast<ObjectValue>(grip));
        if (OwningNoteOrRest(this))
            FitSlurShape(this, view);
        SetDocumentModified(document);
        ScoreView::EndUndoStep(view, kUndoKind, kUndoSlur, kUndoFlip);
        grip->flags |= kGripViewAppliesDrag;
        return 1;
    }
    default:
        return ScoreObject::OnCommand(grip, second, command, parameter);
    }
}
