/*
 * Lays out, draws, selects and edits one stem or beam group, a run of linked chords that starts at
 * firstChord. Layout turns note positions and stem lengths into the four corners, and the grips,
 * the drag outline and the drop all work from those corners. A drag sets its start and x limits in
 * BeginDrag, is held within them by ConstrainDrag, shifts just corners and grips in DragGrip, and
 * reaches the notes in DropAt, which then lays out again. Layout, drawing, grip building and drops
 * move the view's location to the group's staff measure and put it back when they leave.
 */
#include "notes/BeamGroupObject.h"

#include "model/DocumentSettings.h"
#include "model/MeasureColumn.h"
#include "model/ObjectChains.h"
#include "model/ObjectList.h"
#include "model/ScoreDocument.h"
#include "model/ScoreSystem.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "notes/BeamGroups.h"
#include "notes/EntryCursor.h"
#include "notes/ChordNavigation.h"
#include "notes/DragImages.h"
#include "notes/LedgerLines.h"
#include "notes/NoteDuration.h"
#include "notes/NoteDrawing.h"
#include "notes/NoteDrawingMetrics.h"
#include "notes/NoteSettingsDialog.h"
#include "notes/NoteServices.h"
#include "notes/RestObject.h"
#include "notes/TieServices.h"
#include "notes/TimedObject.h"
#include "render/AutoBeam.h"
#include "render/ChordFormat.h"
#include "render/DrawingModes.h"
#include "render/HorizontalLayout.h"
#include "render/MeasureXRecord.h"
#include "render/Primitives.h"
#include "render/SpaceChanges.h"
#include "render/SelectionGrip.h"
#include "render/ViewDevice.h"
#include "render/StaffMetrics.h"
#include "view/ScoreView.h"
#include "view/ViewLocation.h"
#include "view/ViewServices.h"
#include "win/window.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

// These start out null and SetCursor hands them on unchecked. Windows takes a null cursor as a
// request to remove the pointer, so they must be loaded before a group is hovered over.
win::HCURSOR gPenCursor = nullptr;
win::HCURSOR gPenCursorMirrored = nullptr;
win::HCURSOR gSizeNSCursor = nullptr;

namespace
{
// Bounds each walk along the beam links, so that links which run in a circle end the walk instead
// of hanging the program.
constexpr int kBeamGroupObjectMaxBeamWalk = 4096;
constexpr int kHandleHalfHeight = 64;
constexpr int kStepUnits = 64;
// Codes grow with the note value: those below the whole code have a stem to drag, and those from
// the breve code up share the breve head.
constexpr int kHalfCode = 11;
constexpr int kBeamGroupObjectWholeCode = 12;
constexpr int kBeamGroupObjectBreveCode = 13;
constexpr int kFirstTablatureHead = 19;
// Staff-measure flag bits that hide voices 2 and 4.
constexpr std::uint16_t kHideVoice1 = 0x0400;
constexpr std::uint16_t kHideVoice3 = 0x0800;
constexpr std::uint16_t kGripMoved = 0x0100;
constexpr int kMaxHandles = 255;
// gMusicFontState.noteheadWidths holds glyphs 'E', 'F', 'G', 'H'.
constexpr int kBreveWidth = 0;
constexpr int kWholeWidth = 1;
constexpr int kHalfWidth = 2;
constexpr int kQuarterWidth = 3;

// Where a drag began (the dragged handle's point).
win::POINT gDragStart{};

// The cast is unchecked. Grips may refer to other objects or to nothing, so their referencedNote
// is tested with IsNoteOrRest, or for null, before it comes here.
TimedObject* BeamGroupObjectTimed(ScoreObject* object)
{
    return static_cast<TimedObject*>(object);
}

SelectionGrip* GripOf(ObjectValue value)
{
    return reinterpret_cast<SelectionGrip*>(value);
}

int SizePercent(ScoreView* view)
{
    const Staff* staff = view->location.staff;
    return staff ? staff->sizePercent : 0;
}

int Scaled(ScoreView* view, int value)
{
    return ScaleToStaff(SizePercent(view), value);
}

// Turns a distance on the staff back into the full-size units that stems are stored in. At 75
// percent, 48 becomes 48 * 100 / 75 = 64; fractions are cut off. With no staff the percentage is
// 0, and the value passes through rather than dividing by zero.
int Unscaled(ScoreView* view, int value)
{
    const int percent = SizePercent(view);
    return percent ? value * 100 / percent : value;
}

// Gives 0 when the view has no document, so callers need no test of their own.
int Metric(ScoreView* view, int which)
{
    return view->document ? Scaled(view, view->document->settings.fixedMetrics[which]) : 0;
}

// The sign of stemLength holds the direction: y grows downward and the stem ends at the note's y
// plus the length, so an upward stem is negative. This is read from the chord's first note, the
// one that carries the length.
bool StemIsUp(const TimedObject* chord)
{
    return chord->stemLength < 0;
}

// The head width of the note's value at the music font in force.
int HeadWidth(const TimedObject* note)
{
    // A half note gets its own width only with head kind 0; with another kind it keeps the quarter
    // slot. Code 12 takes the whole slot, and 13 or more the breve slot. The widths belong to the
    // font selected now, so a petite or cue note needs a live NoteFont first.
    int slot = kQuarterWidth;
    if (note->noteheadKind == 0 && note->durationCode == kHalfCode)
        slot = kHalfWidth;
    else if (note->durationCode == kBeamGroupObjectWholeCode)
        slot = kWholeWidth;
    else if (note->durationCode >= kBeamGroupObjectBreveCode)
        slot = kBreveWidth;
    return gMusicFontState.noteheadWidths[slot];
}

// Layout against the note's own music font (normal, petite or cue).
class NoteFont
{
  public:
    NoteFont(ScoreView* view, ScoreObject* note) : view_(view)
    {
        // Remembers whether there is anything to put back; the destructor leaves the font alone
        // otherwise. Scopes nest, since each one holds its own saved state and they end in reverse
        // order.
        changed_ = SelectNoteMusicFont(view, note, &saved_) != 0;
    }
    ~NoteFont()
    {
        if (changed_)
            RestoreMusicFont(view_, &saved_);
    }
    // A copy would restore the same saved font a second time, possibly after another scope had
    // chosen a new one.
    NoteFont(const NoteFont&) = delete;
    NoteFont& operator=(const NoteFont&) = delete;

  private:
    ScoreView* view_;
    MusicFontState saved_{};
    bool changed_ = false;
};

// The view stands on the group's staff measure while the group works.
class AtGroup
{
  public:
    AtGroup(ScoreView* view, BeamGroupObject* group) : view_(view)
    {
        // The push must come first, or the pop in the destructor would bring back the group's
        // location instead of the caller's.
        PushViewLocation(view);
        StandAtStaffMeasure(view, group->staffMeasure);
        // Set after the move, so that the group's own system wins over the one the location holds
        // by then.
        if (group->system)
            view->location.system = group->system;
    }
    ~AtGroup() { PopViewLocation(view_); }
    // A copy would pop once more than was pushed and leave the location stack unbalanced.
    AtGroup(const AtGroup&) = delete;
    AtGroup& operator=(const AtGroup&) = delete;

  private:
    ScoreView* view_;
};

template <typename Visit> void ForEachChord(TimedObject* first, Visit&& visit)
{
    TimedObject* chord = first;
    // The next link is read after the visit, so a visitor must leave the chord's beam links
    // usable.
    for (int step = 0; chord && step < kBeamGroupObjectMaxBeamWalk;
         ++step, chord = NextChordInBeam(chord))
        visit(chord);
}

template <typename Visit> void ForEachNote(TimedObject* first, Visit&& visit)
{
    ForEachChord(first,
                 [&](TimedObject* chord)
                 {
                     // Runs from the chord's first note downward; a beam link that pointed at an
                     // inner note would make this miss the notes above it.
                     for (ScoreObject* n = chord; n; n = NextChordNote(n))
                         visit(chord, BeamGroupObjectTimed(n));
                 });
}

// The stem x of a chord whose first note stands at x.
int StemX(ScoreView* view, const TimedObject* chord, int x)
{
    // A downward stem stands at the head's left edge. An upward one ends flush with the right
    // edge: with x 100, a head 40 wide and a stem 4 wide it starts at 136.
    if (!StemIsUp(chord))
        return x;
    return x + HeadWidth(chord) - Metric(view, DocumentSettings::StemWid);
}

// Writes the direction to each note of the chord, while the length sits on the first note alone.
// Callers derive it from the sign of that length, so a zero length counts as down. Pass the
// chord's first note.
void SetChordDirection(TimedObject* chord, bool up)
{
    for (ScoreObject* n = chord; n; n = NextChordNote(n))
        BeamGroupObjectTimed(n)->stemUp = up ? 1 : 0;
}

// The field is 16 bits wide, so longer stems are cut to fit. The range is symmetric and leaves out
// -32768, whose negative would not fit.
std::int16_t ClampStem(int length)
{
    return static_cast<std::int16_t>(std::clamp(length, -32767, 32767));
}

// Moves the beam links and stem of a chord's first note to its new first
// note after a note changed places inside the chord.
void MoveChordHead(TimedObject* from, TimedObject* to, BeamGroupObject* group)
{
    if (from == to)
        return;
    // The links are copied before the old head's are cleared below, and both neighbours are then
    // pointed at the new head. Otherwise a walk along the beam would still arrive at a note that
    // is now inside the chord.
    to->nextInBeam = from->nextInBeam;
    to->previousInBeam = from->previousInBeam;
    if (to->nextInBeam && to->nextInBeam != from)
        to->nextInBeam->previousInBeam = to;
    if (to->previousInBeam && to->previousInBeam != from)
        to->previousInBeam->nextInBeam = to;
    from->nextInBeam = nullptr;
    from->previousInBeam = nullptr;
    to->stemLength = from->stemLength;
    // The stem data moves as a whole: one note owns the stem, and it must be the first one,
    // because layout and drawing read the length there.
    to->stemOwner = 1;
    from->stemOwner = 0;
    to->chordSpan = from->chordSpan;
    // Without this the group would start its walks at an inner note and skip those above it.
    if (group->firstChord == from)
        group->firstChord = to;
}

// Puts the note back into its chord in position order (top note first).
void ReorderInChord(TimedObject* note, BeamGroupObject* group)
{
    // Taken before the note is unlinked, because afterwards it can no longer be found from the
    // note.
    TimedObject* oldFirst = BeamGroupObjectTimed(FirstChordNote(note));
    // Either neighbour will do: it stays in the chord and leads back to the chord's first note
    // once the note is out. A single note has none, and no order to restore.
    ScoreObject* neighbour =
        PreviousChordNote(note) ? PreviousChordNote(note) : NextChordNote(note);
    if (!neighbour)
        return;
    // Positions grow downward, so the order is broken if the note above has a larger position or
    // the note below a smaller one. Equal positions count as in order.
    const bool before =
        PreviousChordNote(note) &&
        BeamGroupObjectTimed(PreviousChordNote(note))->staffPosition > note->staffPosition;
    const bool after =
        NextChordNote(note) &&
        BeamGroupObjectTimed(NextChordNote(note))->staffPosition < note->staffPosition;
    if (!before && !after)
        return;
    UnlinkObject(note);
    ScoreObject* first = FirstChordNote(neighbour);
    // Stops at the first note that is not above the moved one, or at the last note. In a chord at
    // 0, 4, 8 whose 0 was moved to 6, the search passes 4, stops at 8 and inserts before it,
    // giving 4, 6, 8; the head's data then goes to the note at 4.
    ScoreObject* at = first;
    while (at && BeamGroupObjectTimed(at)->staffPosition < note->staffPosition && NextChordNote(at))
        at = NextChordNote(at);
    if (at && BeamGroupObjectTimed(at)->staffPosition >= note->staffPosition)
        InsertChainBefore(at, note);
    else
        InsertChainAfter(at, note);
    TimedObject* newFirst = BeamGroupObjectTimed(FirstChordNote(note));
    // If the first note stayed the same, MoveChordHead returns without touching anything.
    MoveChordHead(oldFirst == note && newFirst != note ? note : oldFirst, newFirst, group);
}

bool PositionTaken(TimedObject* note, int position)
{
    // The note itself is skipped, so just another note of its chord can hold the position.
    for (ScoreObject* n = FirstChordNote(note); n; n = NextChordNote(n))
        if (n != note && BeamGroupObjectTimed(n)->staffPosition == position)
            return true;
    return false;
}

int ChordSpanOf(TimedObject* chord)
{
    // Relies on the chord being in position order, so its ends are the extremes. Notes at -2 and 5
    // give a span of 7; a single note gives 0.
    const int top = BeamGroupObjectTimed(FirstChordNote(chord))->staffPosition;
    const int bottom = BeamGroupObjectTimed(LastChordNote(chord))->staffPosition;
    return std::abs(bottom - top);
}

StaffMeasure* CellOf(ScoreObject* note)
{
    // Null when the note has no owner or the owner is something else, so the result must be tested
    // before use.
    ScoreObject* owner = OwnerOf(note);
    return owner && owner->typeId == ObjectType::StaffMeasure ? static_cast<StaffMeasure*>(owner)
                                                              : nullptr;
}

int VoiceOf(StaffMeasure* cell, ScoreObject* note)
{
    // Found by comparing pointers along each voice's chain, so pass the object that stands in the
    // chain. One that is not found counts as voice 0.
    for (int v = 0; v < StaffMeasure::kVoices; ++v)
        for (ScoreObject* o = cell->FirstInVoice(v); o; o = o->next)
            if (o == note)
                return v;
    return 0;
}

// For a system with measures 5 to 8 this is true from 5 to 9 and false for 4. A null system
// accepts any measure.
bool SystemHolds(const ScoreSystem* system, int measure)
{
    // A system without a measure range (a view's own) takes every measure;
    // a system keeps the records of the measure after its last.
    return !system || system->lastMeasure < system->firstMeasure ||
           (measure >= system->firstMeasure && measure <= system->lastMeasure + 1);
}

// The x of a chord of the measure in the system's own frame, from the
// layout's records of that system.
int ChordXInOwnSystem(ScoreView* view, ScoreSystem* system, ScoreObject* chord, int measure)
{
    // The parts add up from the outside in: the system's left edge, the start of the measure's
    // content, the tick's place in the column and the chord's own nudge. A missing record or
    // column adds 0.
    const MeasureXRecord* record = MeasureXRecordOfMeasure(view, system, measure);
    const MeasureColumn* column = MasterColumnOf(view->document, measure);
    const auto* t = static_cast<TimedObject*>(chord);
    return system->x + (record ? record->contentX : 0) + (column ? column->TickToX(t->tick) : 0) +
           BeamGroupObject::kNudgeUnit * t->nudge;
}

// The x of a chord of the measure as the frame system sees it: a chord of
// the previous or the next system is carried across the break the way
// points are wrapped, so that limits and handles compare. An open limit
// (INT_MIN / 2 before, INT_MAX / 2 after) when that system is not at hand.
int ChordXInSystem(ScoreView* view, ScoreSystem* frame, ScoreObject* chord, int measure)
{
    if (SystemHolds(frame, measure))
    {
        PushViewLocation(view);
        SetViewLocation(view, view->location.staffIndex, measure);
        // Set after SetViewLocation so that NoteX measures in the frame system, whatever system
        // the move left in place.
        view->location.system = frame;
        const int x = NoteX(chord, view);
        PopViewLocation(view);
        return x;
    }
    // A null frame never gets this far, because SystemHolds accepts it above; from here on it can
    // be read freely.
    win::POINT delta{0, 0};
    if (measure < frame->firstMeasure)
    {
        auto* previous = static_cast<ScoreSystem*>(frame->previous);
        // The neighbour counts only if it is the same kind of object, links back to this frame and
        // holds the measure.
        if (!previous || previous->typeId != frame->typeId || previous->next != frame ||
            !SystemHolds(previous, measure))
            return INT_MIN / 2;
        // The offset leads from a system to the one after it. It is therefore added for a chord in
        // the previous system and subtracted, further down, for one in the next.
        NextSystemOffset(previous, &delta, view);
        return ChordXInOwnSystem(view, previous, chord, measure) + delta.x;
    }
    auto* next = static_cast<ScoreSystem*>(frame->next);
    if (!next || next->typeId != frame->typeId || !SystemHolds(next, measure))
        return INT_MAX / 2;
    NextSystemOffset(frame, &delta, view);
    return ChordXInOwnSystem(view, next, chord, measure) - delta.x;
}
} // namespace

win::RECT BeamGroupObject::Area() const
{
    win::RECT area{corners[0].x, corners[0].y, corners[0].x, corners[0].y};
    // A single stem has just two distinct points; its corners 2 and 3 repeat 1 and 0.
    const int used = IsBeam() ? 4 : 2;
    for (int i = 1; i < used; ++i)
    {
        area.left = std::min(area.left, corners[i].x);
        area.right = std::max(area.right, corners[i].x);
        area.top = std::min(area.top, corners[i].y);
        area.bottom = std::max(area.bottom, corners[i].y);
    }
    return area;
}

BeamGroupObject::StepSpan BeamGroupObject::Steps() const
{
    StepSpan span;
    // The first note sets both ends of the range, so the span's initial values never mix into the
    // result.
    bool first = true;
    ForEachNote(firstChord,
                [&](TimedObject*, TimedObject* note)
                {
                    span.crossesStaves = span.crossesStaves || note->crossStaff;
                    span.low = first ? note->staffPosition : std::min<int>(span.low, note->staffPosition);
                    span.high = first ? note->staffPosition : std::max<int>(span.high, note->staffPosition);
                    first = false;
                });
    return span;
}

TimedObject* BeamGroupObject::LastChord() const
{
    // For a single stem this is firstChord itself, and it is null when the group has no chord.
    TimedObject* last = firstChord;
    ForEachChord(firstChord, [&](TimedObject* chord) { last = chord; });
    return last;
}

void BeamGroupObject::Delete(ScoreView* view, ScoreObject** reference, int keepParts)
{
    // Nothing is freed, and the caller's reference stays as it is, while objects are being
    // discarded or unless Detach returns 1.
    if (gDiscardingObjects || Detach(view, keepParts) != 1)
        return;
    // After this call the object is gone, so what follows may touch the caller's pointer but no
    // member.
    if (view)
        view->pool.Free(this);
    if (reference)
        *reference = nullptr;
}

// Corners 0 and 1 are where the stems end. For a beam they are its left and right ends, with 3 and
// 2 opposite them on the side of the heads; for a stem, 1 is the end at the note. The other
// methods use the corners as last laid out or dragged.
void BeamGroupObject::Layout(ScoreView* view)
{
    if (IsBeam())
        LayoutMulti(view);
    else
        LayoutSingle(view);
}

void BeamGroupObject::LayoutSingle(ScoreView* view)
{
    TimedObject* s = firstChord;
    if (!view || !s)
        return;
    AtGroup at(view, this);
    NoteFont font(view, s);
    const bool up = StemIsUp(s);
    // The length counts from the chord's top note, but a downward stem is shown from the bottom
    // note on. At full size, a top note at y 100, a bottom note at 150 and a length of 300 give
    // corners at 400 and 150.
    TimedObject* f = up ? s : BeamGroupObjectTimed(LastChordNote(s));
    const int x = StemX(view, s, NoteX(s, view));
    const int y = NoteY(s, view);
    corners[0] = {x, y + Scaled(view, s->stemLength)};
    corners[1] = {x, NoteY(f, view)};
    corners[2] = corners[1];
    corners[3] = corners[0];
}

void BeamGroupObject::LayoutMulti(ScoreView* view)
{
    TimedObject* a = firstChord;
    if (!view || !a)
        return;
    AtGroup at(view, this);
    NoteFont font(view, a);
    TimedObject* z = LastChord();
    const int stemWidth = Metric(view, DocumentSettings::StemWid);
    // The beam covers the outer edges of its end stems. With stems up, the left end starts where
    // the first stem starts, a head less a stem width to the right, and the right end takes the
    // full head width.
    int x0 = NoteXAcrossMeasures(a, view);
    if (StemIsUp(a))
        x0 += HeadWidth(a) - stemWidth;
    int x1 = NoteXAcrossMeasures(z, view);
    if (StemIsUp(z))
        x1 += HeadWidth(z);
    corners[0] = {x0, NoteY(a, view) + Scaled(view, a->stemLength)};
    corners[1] = {x1, NoteY(z, view) + Scaled(view, z->stemLength)};
    const int thickness = Metric(view, DocumentSettings::BeamWid);
    // With stems up the heads lie below the beam, so its second edge is further down. For a stem
    // end at 200 and a thickness of 60 that edge is at 260, or at 140 with stems down. The last
    // chord decides for the whole beam.
    const int toHeads = StemIsUp(z) ? thickness : -thickness;
    corners[2] = {corners[1].x, corners[1].y + toHeads};
    corners[3] = {corners[0].x, corners[0].y + toHeads};
}

// Builds one chain: the stem or beam handles first, then a grip for each note. The corners must be
// current, as the first handles are placed from them. Returns null if not even the first grip can
// be made.
SelectionGrip* BeamGroupObject::MakeGrips(ScoreView* view)
{
    if (!view || !firstChord)
        return nullptr;
    AtGroup at(view, this);
    win::POINT handles[3];
    int halfWidth = 0;
    int halfHeight = 0;
    int kind0 = kGripPoint;
    if (IsBeam())
    {
        // The whole-beam handle sits at the average of the corners, which is the middle even of a
        // slanted beam.
        handles[0] = {(corners[0].x + corners[1].x + corners[2].x + corners[3].x) / 4,
                      (corners[0].y + corners[1].y + corners[2].y + corners[3].y) / 4};
        handles[1] = corners[0];
        handles[2] = corners[1];
        // The right end of a beam carried into the next system stands there.
        win::POINT carried{};
        NoteOffsetAcrossSystems(view, LastChord(), &carried);
        handles[2].x += carried.x;
        handles[2].y += carried.y;
        halfWidth = gGripSize;
        halfHeight = 2 * gGripSize;
    }
    else
    {
        handles[0] = corners[0];
        handles[1] = corners[0];
        // The second stem handle sits halfway down the stem.
        handles[2] = {corners[0].x, (corners[0].y + corners[1].y) / 2};
        // Just the first handle changes its kind for a hidden stem; the other two are still made
        // as points.
        if (firstChord->stemHidden)
            kind0 = kGripInvisible;
    }
    SelectionGrip* head = nullptr;
    SelectionGrip* last = nullptr;
    int count = 0;
    for (int h = 0; h < kFirstNoteHandle; ++h)
    {
        SelectionGrip* grip =
            ConstructChainedGrip(view, h == 0 ? kind0 : kGripPoint, this, &handles[h],
                                      h == 0 ? halfWidth : 0, h == 0 ? halfHeight : 0, last);
        if (!grip)
            break;
        // The number decides later what a drag moves: 0 the whole beam or stem, 1 the left end and
        // 2 the right end of a beam.
        grip->part = static_cast<std::int8_t>(h);
        head = head ? head : grip;
        last = grip;
        ++count;
    }
    // Note grips follow only a complete set of handles, since their part numbers continue from the
    // count and must not fall below kFirstNoteHandle.
    if (count == kFirstNoteHandle)
    {
        const int repeatState = view->document
                                    ? RepeatMeasureState(view->document, view->location.staffIndex,
                                                         view->location.measureIndex)
                                    : 0;
        // The walk cannot be broken off from inside, so after a failed grip this flag makes the
        // remaining visits do nothing.
        bool full = false;
        ForEachNote(firstChord,
                    [&](TimedObject*, TimedObject* note)
                    {
                        if (full || count >= kMaxHandles)
                            return;
                        NoteFont font(view, note);
                        win::POINT point{NoteXAcrossMeasures(note, view), NoteY(note, view)};
                        win::POINT carried{};
                        // A note that lies past the end of the system is moved to where it appears
                        // in the next one, so that its grip lands on the visible head.
                        PointOffsetAcrossSystems(view, point, &carried);
                        point.x += carried.x;
                        point.y += carried.y;
                        int width = HeadWidth(note);
                        if (note->noteheadKind >= TimedObject::kBeatRepeatHead &&
                            note->noteheadKind <= TimedObject::kOneBarRepeatHead)
                            width = gMusicFontState.noteheadWidths[kQuarterWidth];
                        // The grip stands at the middle of the head; DrawAtGrip takes half a width
                        // off again to find the glyph's left edge.
                        point.x += width / 2;
                        SelectionGrip* grip = ConstructChainedGrip(
                            view, kGripNoteMarker, this, &point, width / 2,
                            Scaled(view, kHandleHalfHeight), last);
                        if (!grip)
                        {
                            full = true;
                            return;
                        }
                        grip->part = static_cast<std::int8_t>(count);
                        grip->referencedNote = note;
                        grip->flags |= kGripDragAnchor;
                        if (note->noteheadKind >= TimedObject::kBeatRepeatHead &&
                            note->noteheadKind <= TimedObject::kOneBarRepeatHead)
                        {
                            grip->flags |= kGripRepeatSign;
                            if (repeatState != 0)
                                grip->flags |= kGripRepeatMeasureActive;
                        }
                        last = grip;
                        ++count;
                    });
    }
    // The objects attached to the notes get their own ring entries; their
    // areas join the group's.
    if (head)
        ForEachNote(firstChord,
                    [&](TimedObject*, TimedObject* note)
                    {
                        for (ScoreObject* object = FirstAttachedObject(note); object;
                             object = object->next)
                            if (SelectionGrip* chain = ScoreView::AddObjectGrip(view, object))
                                UnionRectInto(&head->anchorRect, &chain->anchorRect);
                    });
    // DropAt saved which handle was used and how far the mouse was from it. When the same group
    // gets new grips, that handle becomes active again and the mouse point keeps its distance: a
    // handle now at 500, 300 with an offset of 4, -2 gives 504, 298. The saved focus is cleared,
    // so it serves once.
    if (head && gBeamFocusChord == firstChord)
    {
        for (SelectionGrip* g = head; g && g->object == this; g = g->next)
            if (g->part == gBeamFocusHandle)
            {
                view->activeGrip = g;
                view->mousePoint = {g->point.x + gBeamFocusOffset.x,
                                    g->point.y + gBeamFocusOffset.y};
                break;
            }
        ClearBeamFocus();
    }
    return head;
}

void BeamGroupObject::Paint(ObjectLocator* locator)
{
    if (locator && locator->view)
        Draw(locator->view, 0);
}

void BeamGroupObject::Draw(ScoreView* view, int)
{
    if (!view || !firstChord)
        return;
    // Voices count from 0, so 1 and 3 are the second and fourth. The marks are stored in the first
    // chord and outlast this call; a rest gets just the first of them, as the others concern
    // sound, stem and beams of a note.
    if (staffMeasure && ((voice == 1 && (staffMeasure->clefKey & kHideVoice1)) ||
                         (voice == 3 && (staffMeasure->clefKey & kHideVoice3))))
    {
        firstChord->hidden = 1;
        if (firstChord->typeId == ObjectType::Note)
        {
            firstChord->soundHidden = 1;
            firstChord->stemHidden = 1;
            firstChord->beamsHidden = 1;
        }
    }
    AtGroup at(view, this);
    NoteDrawingScope drawing;
    const std::uint8_t savedVoice = view->location.currentVoice;
    view->location.currentVoice = voice;
    SavedDrawMode saved;
    // Greying applies just while no render target is set; otherwise a voice that is not visible is
    // drawn like the others.
    const bool greyed = !gRenderTargetDC && !ScoreView::IsVoiceVisible(view, voice);
    if (greyed)
        SetGreyedDrawMode(view, &saved);
    // A single stem has no tree and goes through the chord loop below.
    BeamTreeNode* root = IsBeam() ? BuildBeamTree(firstChord, voice) : nullptr;
    if (root)
    {
        // The root is drawn and freed by calls of its own, beside those for the nodes under it.
        // The children go first, because they are reached through the root.
        DrawBeamNode(view, root);
        VisitBeamTree(root, view, DrawBeamNode);
        FreeBeamTreeChildren(root);
        FreeBeamTreeNode(root);
    }
    else
    {
        // A beam whose tree cannot be built still shows its chords.
        ForEachChord(firstChord,
                     [&](TimedObject* chord)
                     {
                         if (chord->typeId == ObjectType::Rest)
                             chord->Draw(view, 0);
                         else
                             DrawChordNoteheads(chord, view, voice);
                     });
    }
    if (greyed)
        RestoreDrawMode(view, &saved);
    // AtGroup would restore the location as well, but the voice is put back here, before the other
    // scopes end.
    view->location.currentVoice = savedVoice;
}

int BeamGroupObject::EditProperties(ObjectValue viewValue, ObjectValue focusValue)
{
    auto* view = reinterpret_cast<ScoreView*>(viewValue);
    SelectionGrip* grip = GripOf(focusValue);
    // Stem and beam handles have no properties to edit, so they return 0, as does a grip without a
    // note.
    if (!view || !grip || grip->part < kFirstNoteHandle || !grip->referencedNote)
        return 0;
    gNoteSettingsNote = BeamGroupObjectTimed(grip->referencedNote);
    return OpenNoteSettings(gNoteSettingsNote, view);
}

void BeamGroupObject::DrawDragImage(ObjectValue gripValue, ObjectValue)
{
    // The image is drawn in exclusive-or mode, where a second drawing at the same place erases the
    // first. The flag therefore flips with each drawing and tells whether the image is on the
    // screen.
    if (DrawHandleImage(GripOf(gripValue)))
        flags ^= kDragImageShown;
}

int BeamGroupObject::DrawHandleImage(SelectionGrip* grip)
{
    ScoreView* view = grip ? grip->View() : nullptr;
    if (!view || !firstChord)
        return 0;
    DrawingContext& dc = view->viewDC;
    SavedDrawMode saved;
    SetXorDrawMode(view, &saved);
    if (grip->part < kFirstNoteHandle)
    {
        if (IsBeam())
        {
            // Starting at corner 3 and passing through 0, 1, 2 and back to 3 closes the outline.
            dc.MoveTo(corners[3].x, corners[3].y, nullptr);
            for (const win::POINT& corner : corners)
                dc.LineTo(corner.x, corner.y);
        }
        else if (!firstChord->stemHidden && firstChord->durationCode < kBeamGroupObjectWholeCode)
        {
            dc.MoveTo(corners[0].x, corners[0].y, nullptr);
            dc.LineTo(corners[1].x, corners[1].y);
        }
    }
    else if (TimedObject* note = IsNoteOrRest(grip->referencedNote)
                                     ? BeamGroupObjectTimed(grip->referencedNote)
                                     : nullptr)
    {
        // Made on first need. If that yields no image, the branch below draws a box instead.
        if (!DragImageOf(note))
            note->MakeDragImage(view);
        if (const win::HBITMAP image = DragImageOf(note))
            InvertBitmapAt(view, image, grip->point.x, grip->point.y);
        else
        {
            // Without an image the head's box shows where it goes.
            const win::RECT& r = grip->anchorRect;
            dc.MoveTo(r.left, r.top, nullptr);
            dc.LineTo(r.right, r.top);
            dc.LineTo(r.right, r.bottom);
            dc.LineTo(r.left, r.bottom);
            dc.LineTo(r.left, r.top);
        }
        DrawDragLedgerLines(view, grip->point, grip->anchorRect.right - grip->anchorRect.left);
    }
    RestoreDrawMode(view, &saved);
    return 1;
}

// Draws what a grip stands for at the grip's present place, so a dragged note appears where it was
// moved to although its own data is unchanged.
void BeamGroupObject::DrawAtGrip(SelectionGrip* grip, int)
{
    if (!grip || !firstChord)
        return;
    if (grip->part < kFirstNoteHandle)
    {
        ScoreDocument* document = grip->View() ? grip->View()->document : nullptr;
        // Tablature stems count as hidden when the document says so, and then the handle draws
        // nothing, just as for hidden stems or beams.
        const bool tabHidden = firstChord->noteheadKind >= kFirstTablatureHead && document &&
                               (document->settings.engravingFlags & kAutoHideTablatureStems);
        if (!firstChord->beamsHidden && !firstChord->stemHidden && !tabHidden)
            DrawHandleImage(grip);
    }
    else if (IsNoteOrRest(grip->referencedNote))
        BeamGroupObjectTimed(grip->referencedNote)
            ->DrawGlyphAt(grip->View(),
                          grip->point.x - HeadWidth(BeamGroupObjectTimed(grip->referencedNote)) / 2,
                          grip->point.y);
}

void BeamGroupObject::BeginDrag(SelectionGrip* grip)
{
    flags &= static_cast<std::uint8_t>(~kDragImageShown);
    if (!grip)
        return;
    // The start and the wide-open limits are set before the early returns below, so DropAt and
    // ConstrainDrag never work with values from an earlier drag.
    gDragStart = grip->point;
    dragMinX = INT_MIN / 2;
    dragMaxX = INT_MAX / 2;
    ScoreView* view = grip->View();
    if (!view || grip->part < kFirstNoteHandle || !IsNoteOrRest(grip->referencedNote))
        return;
    BeamGroupObjectTimed(grip->referencedNote)->MakeDragImage(view);
    AtGroup at(view, this);
    TimedObject* chord = BeamGroupObjectTimed(FirstChordNote(grip->referencedNote));
    StaffMeasure* cell = CellOf(chord);
    if (!cell || !cell->column || !cell->staff)
        return;
    const int measure = cell->column->index;
    ScoreSystem* frame = system ? system : view->location.system;
    // A chord may not be dragged past its neighbours in the same voice. The chord before it in the
    // measure sets the left limit, or else the last one of the previous measure; the right limit
    // is found the same way. A side without a neighbour stays open.
    if (ScoreObject* before = PreviousChord(chord))
        dragMinX = ChordXInSystem(view, frame, FirstChordNote(before), measure);
    else if (StaffMeasure* previous = cell->staff->MeasureAt(measure - 1))
    {
        ScoreObject* last = LastInChain(previous->FirstInVoice(VoiceOf(cell, chord)));
        if (IsNoteOrRest(last) && measure > 1)
            dragMinX = ChordXInSystem(view, frame, FirstChordNote(last), measure - 1);
    }
    ScoreObject* after = NextAfterChord(chord);
    int afterMeasure = measure;
    StaffMeasure* next = after ? nullptr : cell->staff->MeasureAt(measure + 1);
    if (next)
    {
        after = next->FirstInVoice(VoiceOf(cell, chord));
        afterMeasure = measure + 1;
    }
    if (IsNoteOrRest(after))
        dragMaxX = ChordXInSystem(view, frame, after, afterMeasure);
    // Crossed limits (a chord out of order) must not reach the clamp.
    dragMinX = std::min(dragMinX, dragMaxX);
}

void BeamGroupObject::DragGrip(SelectionGrip* focus, SelectionGrip* active,
                               const win::POINT* offset)
{
    SelectionGrip* grips[5];
    // Needs the three handles and at least one note grip; with fewer, or without an offset,
    // nothing moves.
    if (!active || !offset || CollectChainGrips(focus, grips, 5) < 4)
        return;
    const win::POINT vertical{0, offset->y};
    const int h = active->part;
    if (h >= kFirstNoteHandle)
    {
        // Just the grip moves, in both directions. The note keeps its position until DropAt reads
        // the distance from the grip.
        OffsetGrip(active, offset);
        active->flags |= kGripMoved;
        return;
    }
    if (!IsBeam())
    {
        // Corners 0 and 3 are the same stem end and must stay equal; the end at the note does not
        // move.
        corners[0].y += offset->y;
        corners[3].y = corners[0].y;
        OffsetGrip(active, &vertical);
        return;
    }
    // Handle 0 moves both ends and keeps the slant, while 1 and 2 each move one end and so tilt
    // the beam. Both corners of an end move together, which keeps the thickness.
    if (h == 0 || h == 1)
    {
        corners[0].y += offset->y;
        corners[3].y += offset->y;
    }
    if (h == 0 || h == 2)
    {
        corners[1].y += offset->y;
        corners[2].y += offset->y;
    }
    // The middle grip follows a drag of either end; the grip of the other end stays where it is.
    for (int i = 0; i < 3; ++i)
        if (grips[i] && (h == 0 || i == 0 || i == h))
            OffsetGrip(grips[i], &vertical);
}

void BeamGroupObject::SetCursor(ObjectValue viewValue, ObjectValue partValue)
{
    auto* view = reinterpret_cast<ScoreView*>(viewValue);
    const int part = static_cast<int>(partValue);
    HideNoteEntryGhost(view);
    if (part == kWholeGroupHandle && IsBeam())
    {
        win::SetCursor(gSizeNSCursor);
        return;
    }
    if (part < kFirstNoteHandle)
    {
        win::SetCursor(gPenCursor);
        return;
    }
    // A note handle: the pen points away from the note under the handle the
    // mouse rests on.
    const SelectionGrip* grip = view ? view->hoverHandle : nullptr;
    // The hovered grip counts only if it is the very handle asked about; one of another object or
    // part would give the wrong anchor.
    if (grip && (grip->object != this || grip->part != part))
        grip = nullptr;
    // Without a matching grip the anchor is the mouse point itself, so the comparison below holds
    // and the plain pen is shown.
    win::POINT anchor = grip ? grip->point : view ? view->mousePoint : win::POINT{};
    if (view && grip && IsNoteOrRest(grip->referencedNote))
        BeamGroupObjectTimed(grip->referencedNote)->AnchorPoint(view, &anchor);
    const bool right = view && view->mousePoint.x >= anchor.x;
    win::SetCursor(right ? gPenCursor : gPenCursorMirrored);
}

void BeamGroupObject::ConstrainDrag(SelectionGrip* grip, win::POINT* point)
{
    if (!grip || !point)
        return;
    if (grip->part < kFirstNoteHandle)
    {
        // Stems and beams move up and down only.
        point->x = grip->point.x;
        return;
    }
    // A rest applies its own rule first, and the neighbour limits then have the last word on x.
    if (grip->referencedNote && grip->referencedNote->typeId == ObjectType::Rest)
        grip->referencedNote->ConstrainDrag(grip, point);
    point->x = std::clamp(point->x, dragMinX, dragMaxX);
}

namespace
{
int StemLengthTo(ScoreView* view, TimedObject* chord, int endY)
{
    // Reverses the layout step that adds the scaled length to the note's y. With the note at 400,
    // the end at 190 and a staff of 75 percent, -210 becomes -280, a stem that points up.
    return Unscaled(view, endY - NoteY(chord, view));
}

// The stem ends of the beam's first and last chords define a straight
// line; every chord between gets the stem that ends on it.
void AlignInnerStems(ScoreView* view, BeamGroupObject* group)
{
    // Corners 0 and 1 must already hold the dragged line, and the outer chords are left out
    // because DropAt has set their stems from it.
    TimedObject* first = group->firstChord;
    TimedObject* last = group->LastChord();
    const win::POINT a = group->corners[0];
    const win::POINT b = group->corners[1];
    ForEachChord(first,
                 [&](TimedObject* chord)
                 {
                     if (chord == first || chord == last)
                         return;
                     NoteFont font(view, chord);
                     const int x = StemX(view, chord, NoteXAcrossMeasures(chord, view));
                     // For a line from 100, 200 to 500, 280 a stem at x 300 ends at 200 + 200 * 80
                     // / 400 = 240. The product is formed in 64 bits so that large coordinates
                     // cannot overflow, and a line without width takes the left end's y instead of
                     // dividing by zero.
                     const int y = b.x == a.x
                                       ? a.y
                                       : a.y + static_cast<int>(static_cast<long long>(x - a.x) *
                                                                (b.y - a.y) / (b.x - a.x));
                     chord->stemLength = ClampStem(StemLengthTo(view, chord, y));
                     SetChordDirection(chord, chord->stemLength < 0);
                 });
}

void FlagBeamSlurs(ScoreView* view, TimedObject* first)
{
    ForEachNote(first,
                [&](TimedObject*, TimedObject* note) { FlagNoteSlurs(note, view, 1, 1, 0); });
}
} // namespace

int BeamGroupObject::DropAt(SelectionGrip* grip, ObjectValue second)
{
    ScoreView* view = grip ? grip->View() : nullptr;
    if (!view || !firstChord)
        return 0;
    // The handle the drag moved: a stem or beam left where it was keeps the
    // stems it has (they need not lie on the line through its corners).
    const auto* handle = reinterpret_cast<const SelectionGrip*>(second);
    // A second value that is missing or belongs to another object falls back to the grip itself.
    if (!handle || handle->object != this)
        handle = grip;
    const bool stemMoved = handle->point.x != gDragStart.x || handle->point.y != gDragStart.y;
    int changed = 0;
    {
        // The inner block ends this stay at the group before Layout begins its own.
        AtGroup at(view, this);
        const int h = grip->part;
        if (h < kFirstNoteHandle && stemMoved)
        {
            TimedObject* last = LastChord();
            // The outer stems are taken from the dragged corners before the inner ones are fitted
            // to the same line.
            firstChord->stemLength = ClampStem(StemLengthTo(view, firstChord, corners[0].y));
            SetChordDirection(firstChord, firstChord->stemLength < 0);
            if (IsBeam())
            {
                last->stemLength = ClampStem(StemLengthTo(view, last, corners[1].y));
                SetChordDirection(last, last->stemLength < 0);
                AlignInnerStems(view, this);
            }
            FlagBeamSlurs(view, firstChord);
            changed = 1;
        }
        else if (IsNoteOrRest(grip->referencedNote))
        {
            TimedObject* note = BeamGroupObjectTimed(grip->referencedNote);
            const int dx = grip->point.x - gDragStart.x;
            const int dy = grip->point.y - gDragStart.y;
            // Vertical movement goes first: from kPitchDragUnits on it changes the pitch, for
            // notes but not for rests. Below that, a sideways move of at least kNudgeDragUnits
            // shifts the beat while Alt is held and otherwise just nudges the drawing. A smaller
            // move changes nothing.
            if (std::abs(dy) >= kPitchDragUnits && note->typeId == ObjectType::Note)
                changed = DropPitch(view, note, grip->point.y);
            else if (std::abs(dy) < kPitchDragUnits && std::abs(dx) >= kNudgeDragUnits &&
                     win::GetKeyState(win::VK_MENU) < 0)
                changed = MoveNoteBeat(view, note, dx > 0);
            else if (std::abs(dy) < kPitchDragUnits && std::abs(dx) >= kNudgeDragUnits)
            {
                // Whole units only, with the rest cut off toward zero. The chord's notes all get
                // the same number of steps, so they stay together, and the sum is held to the
                // 8-bit field: 120 plus 20 steps ends at 127.
                const int steps = dx / kNudgeUnit;
                for (ScoreObject* n = FirstChordNote(note); n; n = NextChordNote(n))
                    BeamGroupObjectTimed(n)->nudge = static_cast<std::int8_t>(
                        std::clamp(BeamGroupObjectTimed(n)->nudge + steps, -128, 127));
                changed = 1;
            }
        }
        // Saved after the edit, because a pitch change can give the group a new first chord, and
        // MakeGrips recognises the group by it.
        SaveBeamFocus(firstChord, h,
                      {view->mousePoint.x - grip->point.x, view->mousePoint.y - grip->point.y});
    }
    Layout(view);
    // The marks on the notes are placed again only when the drop moved the
    // notes or stems: placing them again after a click would move marks
    // (a later chord symbol lined up anew, a slur reshaped) that nothing
    // asked to move.
    if (!changed)
        return 0;
    UpdateBeamAttachments(firstChord, view);
    SetDocumentModified(view->document);
    return changed;
}

int MoveNoteBeat(ScoreView* view, TimedObject* note, bool later)
{
    // Uses the staff measure the view stands on, so the caller must already be at the group, as
    // DropAt is.
    StaffMeasure* cell = view ? view->location.staffMeasure : nullptr;
    if (!cell)
        return 0;
    // A grace note takes the fixed grace length here instead of its layout duration.
    const int duration = note->IsGrace() ? TimedObject::kGraceTicks : NoteLayoutDuration(note);
    ChangeSpaceAtTick(cell, view, note->tick, duration, 0, later ? 1 : 0,
                      win::GetKeyState(win::VK_CONTROL) < 0 ? 1 : 0,
                      VoiceOfObject(cell, view, note));
    return 1;
}

namespace
{
// Staff steps from the note to the drop y, measured on the staff the note
// is drawn on: a cross-staff note's neighbouring staff.
int DroppedSteps(ScoreView* view, TimedObject* note, int y)
{
    ScoreSystem* system = view->location.system;
    if (note->crossStaff && view->document)
    {
        // When the note is drawn on the neighbouring staff, the drop is read on that staff and
        // compared with the position there. A drop at step 5 for a note at 3 gives 2 steps, which
        // then apply to both of its positions.
        const int index = CrossStaffIndex(note, view->document, view->location.staffIndex);
        const Staff* drawn = view->document->StaffAt(index);
        if (drawn && index != view->location.staffIndex)
            return drawn->YToStep(system, y) - note->otherStaffPosition;
    }
    return view->location.staff->YToStep(system, y) - note->staffPosition;
}
} // namespace

int BeamGroupObject::DropPitch(ScoreView* view, TimedObject* note, int y)
{
    Staff* staff = view->location.staff;
    if (!staff)
        return 0;
    const int steps = DroppedSteps(view, note, y);
    const int target = note->staffPosition + steps;
    const int drawnTarget = note->otherStaffPosition + steps;
    // Both positions are stored in 8 bits. A target outside them is refused instead of clamped:
    // 126 plus 3 steps leaves the note where it was and reports no change.
    if (steps == 0 || target < -128 || target > 127 || drawnTarget < -128 || drawnTarget > 127)
        return 0;
    // The ties end here because the pitch is about to differ from that of the tied notes. They are
    // gone even if the target proves to be taken, which is why that case still reports a change.
    RemoveNoteTie(view, note, 1);
    DetachTieEnd(view, note, voice, 1);
    if (PositionTaken(note, target))
        return 1;
    note->staffPosition = static_cast<std::int8_t>(target);
    note->otherStaffPosition = static_cast<std::int8_t>(note->otherStaffPosition + steps);
    // Must follow the new position, which it sorts by. It can replace the chord's first note, so
    // that note is looked up afterwards.
    ReorderInChord(note, this);
    TimedObject* chordFirst = BeamGroupObjectTimed(FirstChordNote(note));
    ScoreDocument* document = view->document;
    // With automatic beaming the chord or its group is laid out anew; for a cross-staff note, or
    // without that setting, just the chord's span is refreshed.
    if (!note->crossStaff && document && (document->settings.engravingFlags & kAutoBeam))
    {
        // The two direction settings are global. They are saved and put back so that the override
        // for the third and fourth voices lasts for this one layout call.
        const std::uint8_t forced = gForceStemDirection;
        const std::uint8_t direction = gForcedStemDirection;
        if (voice >= 2)
        {
            gForceStemDirection = 1;
            gForcedStemDirection = 0;
        }
        LayoutChordOrGroup(view->location.staffMeasure, view, chordFirst, voice);
        gForceStemDirection = forced;
        gForcedStemDirection = direction;
    }
    else
        chordFirst->chordSpan = static_cast<std::uint8_t>(ChordSpanOf(chordFirst));
    // Attached objects follow their note by 64 units a step, so 3 steps move them 192.
    for (ScoreObject* a = FirstAttachedObject(note); a; a = a->next)
        a->ShiftVertical(kStepUnits * steps, 0);
    FlagBeamSlurs(view, firstChord);
    return 1;
}

int BeamGroupObject::FollowOwner(ObjectValue gripValue, ObjectValue, ObjectValue, ObjectValue)
{
    SelectionGrip* grip = GripOf(gripValue);
    ScoreView* view = grip ? grip->View() : nullptr;
    if (!view || !firstChord)
        return 0;
    bool changed = false;
    {
        AtGroup at(view, this);
        ForEachNote(firstChord,
                    [&](TimedObject*, TimedObject* note)
                    {
                        // A rest handles this itself. Notes just lose their sideways nudge and
                        // return to the place their tick gives them.
                        if (note->typeId == ObjectType::Rest)
                            note->FollowOwner(gripValue, 0, 0, 0);
                        else if (note->nudge != 0)
                        {
                            note->nudge = 0;
                            changed = true;
                        }
                    });
    }
    Layout(view);
    UpdateBeamAttachments(firstChord, view);
    // Set by notes that really had a nudge, so a call that moves no note does not mark the
    // document as modified here.
    if (changed)
        SetDocumentModified(view->document);
    return 1;
}
