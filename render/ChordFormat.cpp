/*
 * Gives chords and beam groups their stem direction, stem length, beam slope and head sides, and
 * writes the results into the note objects. LayoutChordOrGroup is the entry: it sets the voice
 * mask, then sends a lone chord to LayoutSingleChord and a beamed one to LayoutBeamGroup from the
 * group's first chord. Both let the heads vote on a direction and apply the voice and forced
 * overrides before any length is computed, since lengths and head sides depend on the direction.
 * Positions and y values grow downward in steps of 64, so an upward stem has a negative length.
 */
#include "render/ChordFormat.h"

#include "model/DocumentSettings.h"
#include "model/MeasureColumn.h"
#include "model/MeasureTimes.h"
#include "model/ObjectChains.h"
#include "model/ObjectTypes.h"
#include "model/ScoreDocument.h"
#include "model/ScoreSystem.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "notes/ChordNavigation.h"
#include "notes/TimedObject.h"
#include "render/ColumnRecords.h"
#include "render/ViewDrawingState.h"

#include <algorithm>
#include <cstdlib>

// 1 forces stems up and 2 forces them down; other values leave the direction alone.
std::uint8_t gIsForceStemUD = 0;
// While nonzero, gForcedStemDirection decides the direction and overrides even gIsForceStemUD.
std::uint8_t gForceStemDirection = 0;
std::uint8_t gForcedStemDirection = 0;

namespace
{
constexpr int kStep = 64;
constexpr int kNoPosition = 99;
constexpr int kMiddleLine = -4;
constexpr int kLowestDurationCode = 4;
constexpr int kGraceSize = 2;
constexpr int kPetiteSize = 1;
// Base stems by size kind: normal, petite, grace.
constexpr int kBaseStem[3] = {448, 336, 291};
// Short-value stems of petite and grace chords: the base up to an eighth,
// else the reach minus a step per value code.
constexpr int kShortStemReach[3] = {0, 848, 803};
// Seven steps of 64 make 448, the normal base stem.
constexpr int kNormalStemSteps = 7;
constexpr int kDefaultBeamSpacing = 192;
// A group never holds more chords than this; a longer chain is broken data.
constexpr int kMaxGroupChords = 256;
// The beam moves in steps; a bound keeps broken data from looping.
constexpr int kMaxBeamMoves = 64;
// Bits 2 and 3 of the voice mask, the voices whose stems point down when several voices are in
// use.
constexpr int kLowerVoices = 0x0C;

ChordSlursHook gChordSlursHook = nullptr;

void FlagChordSlurs(ScoreObject* chord, ViewDrawingState* view)
{
    if (!gChordSlursHook)
        return;
    // The hook is called once for each note of the chord, not once per chord.
    for (ScoreObject* n = FirstChordNote(chord); n; n = NextChordNote(n))
        gChordSlursHook(n, ViewOf(view));
}

TimedObject* Timed(ScoreObject* object)
{
    return static_cast<TimedObject*>(object);
}

bool IsNote(const ScoreObject* object)
{
    return object && object->typeId == ObjectType::Note;
}

int ShortValueExtra(int code)
{
    // Shorter values need longer stems: code 7 adds 64, code 6 adds 128 + 32 = 160 and code 5 adds
    // 224.
    if (code >= 8)
        return 0;
    return (8 - code) * kStep + (code < 7 ? kStep / 2 : 0);
}

// The head distance below the staff's middle for a position.
int MiddleDistance(StaffMeasure* staffMeasure, int position)
{
    // An unknown staff, or one with no lines, is measured like a five-line staff.
    int lines = staffMeasure && staffMeasure->staff ? staffMeasure->staff->LineCount() : 5;
    if (lines == 0)
        lines = 5;
    if (lines == 1)
        return kMiddleLine - position;
    // Five lines put the middle at -4 and six at -5, while four lines give -5 and two give -3. On
    // a five-line staff a head at -2 is thus 2 below the middle.
    const int middle = lines < 5 ? -(lines + 1) : 1 - lines;
    return position - middle;
}

// Direction votes of the heads of one chord or group.
struct DirectionVotes
{
    // The start values lie outside the range of real distances, so the first head replaces both.
    int largest = -kNoPosition;
    int smallest = kNoPosition;
    int sum = 0;
    int heads = 0;

    void Add(int d)
    {
        largest = std::max(largest, d);
        smallest = std::min(smallest, d);
        sum += d;
        ++heads;
    }
    // 1 up, 0 down, -1 undecided.
    int Decide() const
    {
        if (heads == 0)
            return -1;
        // The head furthest from the middle wins: distances 3 and -1 give up, 1 and -3 give down.
        // At equal reach the sum decides, so a lone head at 3 still goes up, while 2 and -2 cancel
        // out and stay undecided.
        if (largest > std::abs(smallest))
            return 1;
        if (largest < std::abs(smallest))
            return 0;
        if (sum != 0)
            return sum > 0 ? 1 : 0;
        return -1;
    }
};

void CollectChordHeads(StaffMeasure* staffMeasure, ScoreObject* chord, DirectionVotes* votes)
{
    for (ScoreObject* n = FirstChordNote(chord); n; n = NextChordNote(n))
    {
        if (!IsNote(n))
            continue;
        TimedObject* t = Timed(n);
        // Collecting votes also repairs the note: a code below 4 is stored back as an undotted
        // eighth, so the later length and beam steps see a usable value.
        if (t->durationCode < kLowestDurationCode)
        {
            t->durationCode = kEighthCode;
            t->dots = 0;
        }
        votes->Add(MiddleDistance(staffMeasure, t->staffPosition));
    }
}

bool PreviousDirectionUp(ScoreObject* chord)
{
    ScoreObject* before = PreviousChord(FirstChordNote(chord));
    // With no chord before it, an undecided chord gets a downward stem.
    return before && Timed(FirstChordNote(before))->stemUp;
}

bool OtherVoicesHoldNotes(StaffMeasure* staffMeasure)
{
    if (!staffMeasure)
        return false;
    // Voice 0 is left out, and rests do not count as another voice being in use.
    for (int v = 1; v < StaffMeasure::kVoices; ++v)
        for (ScoreObject* o = staffMeasure->FirstInVoice(v); o; o = o->next)
            if (IsNote(o))
                return true;
    return false;
}

// The computed direction with the voice, grace and forced overrides.
bool ApplyOverrides(StaffMeasure* staffMeasure, ViewDrawingState* view, bool up, bool grace)
{
    const std::uint8_t mask = view ? view->voiceMask : 0;
    // Bit 0 is masked off because voice 0 alone does not make the measure multi-voiced; a mask of
    // 2 or more does, even when the other voices hold no notes.
    const bool voicesInUse = OtherVoicesHoldNotes(staffMeasure) || (mask & ~1u) != 0;
    const bool lowerVoice = (mask & kLowerVoices) != 0;
    // The overrides run from weakest to strongest, each replacing the one before, so their order
    // must stay. Here the head votes give way to the voice: voices 0 and 1 go up, voices 2 and 3
    // down.
    if (voicesInUse)
        up = !lowerVoice;
    // Grace stems go up whatever the votes said, except in a lower voice.
    if (grace)
        up = !(voicesInUse && lowerVoice);
    if (gIsForceStemUD == 1)
        up = true;
    else if (gIsForceStemUD == 2)
        up = false;
    if (gForceStemDirection)
        up = gForcedStemDirection != 0;
    return up;
}

// The chords of a beam group from its first chord, in order.
int GroupChords(ScoreObject* firstChord, TimedObject** out, int capacity)
{
    int count = 0;
    // The capacity also ends a chain that loops back on itself through several chords.
    for (TimedObject* c = Timed(FirstChordNote(firstChord)); c && count < capacity;)
    {
        out[count++] = c;
        TimedObject* next = c->nextInBeam;
        // A chord linked to itself is cut loose in the stored data, not merely skipped, and counts
        // as the last of its group.
        if (next == c)
        {
            c->nextInBeam = nullptr;
            break;
        }
        c = next ? Timed(FirstChordNote(next)) : nullptr;
    }
    return count;
}

int TopPosition(ScoreObject* chord)
{
    // The top head has the smallest position. A chord without notes returns 99, and BottomPosition
    // returns -99.
    int top = kNoPosition;
    for (ScoreObject* n = FirstChordNote(chord); n; n = NextChordNote(n))
        top = std::min(top, static_cast<int>(Timed(n)->staffPosition));
    return top;
}

int BottomPosition(ScoreObject* chord)
{
    int bottom = -kNoPosition;
    for (ScoreObject* n = FirstChordNote(chord); n; n = NextChordNote(n))
        bottom = std::max(bottom, static_cast<int>(Timed(n)->staffPosition));
    return bottom;
}

int ChordX(StaffMeasure* staffMeasure, TimedObject* chord)
{
    const MeasureColumn* column = staffMeasure ? staffMeasure->column : nullptr;
    // Without a column the raw tick stands in for x, which still keeps the chords in time order.
    const int x = column ? column->TickToX(chord->tick) : chord->tick;
    return x + chord->nudge * 16;
}

StaffMeasure* CellOf(ScoreObject* chord)
{
    ScoreObject* owner = OwnerOf(chord);
    return owner && owner->typeId == ObjectType::StaffMeasure ? static_cast<StaffMeasure*>(owner)
                                                              : nullptr;
}

// A chord carried over the barline counts from the first chord's measure:
// its own tick x plus the distance between the two measures' tick origins.
int BeamChordX(StaffMeasure* staffMeasure, TimedObject* chord, StaffMeasure* firstCell)
{
    StaffMeasure* cell = CellOf(chord);
    // The plain x will do when both chords share a measure or when either measure cannot be
    // placed.
    if (!cell || !firstCell || cell == firstCell || !cell->column || !firstCell->column)
        return ChordX(staffMeasure, chord);
    const ColumnRecord* from = ColumnRecordOf(firstCell->column->index);
    const ColumnRecord* to = ColumnRecordOf(cell->column->index);
    if (!from || !to)
        return ChordX(staffMeasure, chord);
    // With tick origins at 100 and 900, a chord at x 50 in the later measure counts as 50 + 900 -
    // 100 = 850.
    return ChordX(cell, chord) + to->tickOriginX - from->tickOriginX;
}

int RoundedMulDiv(int a, int b, int c)
{
    if (c == 0)
        return 0;
    // The product is formed in 64 bits so that two large ints cannot overflow it. Halves round
    // away from zero: 3 / 2 gives 2 and -3 / 2 gives -2.
    const long long product = static_cast<long long>(a) * b;
    const long long half = c / 2;
    return static_cast<int>((product >= 0) == (c > 0) ? (product + half) / c : (product - half) / c);
}

int BeamSpacing(ViewDrawingState* view)
{
    ScoreDocument* document = view ? view->document : nullptr;
    const int spacing = document ? document->settings.fixedMetrics[DocumentSettings::BeamSep] : 0;
    // A stored spacing of zero or less falls back to 192.
    return spacing > 0 ? spacing : kDefaultBeamSpacing;
}

// The beam as a line between the first and last chord.
struct BeamLine
{
    int x1, y1, x2, y2;
    // The line also extends beyond its ends, and with x1 equal to x2 it yields y1 because
    // RoundedMulDiv returns 0 for a zero divisor.
    int At(int x) const { return y1 + RoundedMulDiv(y2 - y1, x - x1, x2 - x1); }
    void Move(int dy)
    {
        y1 += dy;
        y2 += dy;
    }
};

bool EvenOneWaySteps(const int* positions, int count)
{
    // Needs at least two positions, which the caller tests first. Positions -2, -3, -4 pass and so
    // do level ones; -2, -5 fails because a step of 3 is too wide.
    const int first = positions[1] - positions[0];
    for (int i = 1; i < count; ++i)
    {
        const int step = positions[i] - positions[i - 1];
        if (std::abs(step) >= 3 || step != first)
            return false;
    }
    return true;
}

// Keeps the beam clear of the extreme head: outward while too close, back
// while further than needed and the first stem is longer than the base.
void ClearExtremeHead(BeamLine* line, int s, int xe, int ye, int minimum, int outer, int base,
                      int firstTop)
{
    // The sign s is -1 for stems up and 1 for stems down, so clearance is positive when the beam
    // lies on the stem side of the head. The room for further beams, outer, is taken off because
    // they stack back toward the heads.
    auto clearance = [&] { return s * (line->At(xe) - ye) - outer; };
    for (int i = 0; i < kMaxBeamMoves && clearance() < minimum; ++i)
        line->Move(s * kStep);
    for (int i = 0; i < kMaxBeamMoves; ++i)
    {
        const int firstStem = std::abs(line->y1 - firstTop);
        // A step back is taken only if the clearance after it still meets the minimum, so this
        // loop cannot undo the one above.
        if (clearance() - kStep < minimum || firstStem <= base)
            break;
        line->Move(-s * kStep);
    }
}
} // namespace

int BeamCountOfValue(int valueCode)
{
    // Value codes fall as notes get shorter: one below the quarter has one beam, two below has
    // two, and a quarter or longer has none.
    return std::max(0, kQuarterValueCode - valueCode);
}

// The length is measured from the chord's first note, its top head. An upward stem is therefore
// negative and ignores the span, while a downward stem is positive and must first pass the whole
// span. A normal chord of code 8 with span 2 and its top on the middle line gets -448 up or (2 +
// 7) * 64 = 576 down.
int ChordStemLength(int sizeKind, int durationCode, int span, int firstPosition, bool crossStaff,
                    bool up)
{
    const int v = durationCode;
    if (sizeKind == kGraceSize || sizeKind == kPetiteSize)
    {
        // For code 7 a petite stem is 848 - 448 = 400 long and a grace stem 803 - 448 = 355.
        const int reach =
            v >= 8 ? kBaseStem[sizeKind] : kShortStemReach[sizeKind] - kStep * v;
        return up ? -reach : span * kStep + reach;
    }
    const int e = ShortValueExtra(v);
    if (up)
    {
        const int p = firstPosition - kMiddleLine;
        // A head more than seven steps below the middle line gets a stem that reaches that line:
        // at position 6, p is 10 and the length is -640 instead of -448. Positions on another
        // staff say nothing about this middle line, so a crossing chord keeps the normal length.
        return p > kNormalStemSteps && !crossStaff ? -(kStep * p + e) : -kBaseStem[0] - e;
    }
    const int p = kMiddleLine - firstPosition;
    // The span is added to the limit because a downward stem already covers it before leaving the
    // lowest head.
    if (p > span + kNormalStemSteps && !crossStaff)
        return kStep * p + e;
    return (span + kNormalStemSteps) * kStep + e;
}

void PlaceChordNoteHeads(ScoreObject* note)
{
    ScoreObject* first = FirstChordNote(note);
    if (!IsNoteOrRest(first))
        return;
    const bool down = !Timed(first)->stemUp;
    // The walk starts at the head furthest from the stem's tip, top head for stems down and bottom
    // head for stems up, so that head keeps its normal side.
    ScoreObject* start = down ? first : LastChordNote(first);
    int previous = kNoPosition;
    bool previousFlipped = false;
    bool previousCross = false;
    bool anyFlipped = false;
    for (ScoreObject* n = start; n; n = down ? NextChordNote(n) : PreviousChordNote(n))
    {
        TimedObject* t = Timed(n);
        const bool cross = t->crossStaff != 0;
        // Neighbours a step or less apart alternate sides: stem down at -4, -3, -2 gives normal,
        // flipped, normal. Heads on different staves cannot collide, so they are not compared. The
        // starting value of 99 keeps the first head unflipped.
        const bool flip = std::abs(t->staffPosition - previous) <= 1 && !previousFlipped &&
                          cross == previousCross;
        t->headFlipped = flip ? 1 : 0;
        anyFlipped = anyFlipped || flip;
        previous = t->staffPosition;
        previousFlipped = flip;
        previousCross = cross;
    }
    // A second pass is needed because a flip may turn up at the last head, yet each note must
    // carry the chord-wide answer.
    for (ScoreObject* n = first; n; n = NextChordNote(n))
        Timed(n)->chordHeadFlipped = anyFlipped ? 1 : 0;
}

void SetChordStemUp(ScoreObject* chord, int up)
{
    ScoreObject* firstObject = FirstChordNote(chord);
    if (!IsNoteOrRest(firstObject))
        return;
    TimedObject* f = Timed(firstObject);
    for (ScoreObject* n = f; n; n = NextChordNote(n))
    {
        TimedObject* t = Timed(n);
        t->stemUp = up ? 1 : 0;
        // The first note's duration rules the whole chord, and it alone owns the stem.
        t->durationCode = f->durationCode;
        t->stemOwner = n == f ? 1 : 0;
    }
    f->chordSpan = static_cast<std::uint8_t>(std::max(0, BottomPosition(f) - TopPosition(f)));
    // Head sides depend on the direction just stored, so this has to come last.
    PlaceChordNoteHeads(f);
}

namespace
{
// A note's y in the system: on its own staff, or for a cross-staff note on
// the staff above or below (within the score's staves).
int CrossNoteY(const TimedObject* note, const Staff* own, const ScoreSystem* system)
{
    if (!note->crossStaff)
        return own->StepToY(system, note->staffPosition);
    const ScoreDocument* document = own->document;
    int index = own->staffNumber + (note->crossToAbove ? -1 : 1);
    // A note crossing above staff 1 or below the last staff is held on that end staff.
    if (document)
        index = std::clamp(index, 1, std::max(1, static_cast<int>(document->staffCount)));
    const Staff* other = document ? const_cast<ScoreDocument*>(document)->StaffAt(index) : nullptr;
    // A crossing note is placed by its position on the other staff, even if that staff cannot be
    // found and its own is used instead.
    return (other ? other : own)->StepToY(system, note->otherStaffPosition);
}

// The span of a chord whose top or bottom note crosses to another staff:
// the distance of its end heads in the view's system, in positions; false
// when the staff measure or the system is not known.
bool CrossStaffSpan(StaffMeasure* staffMeasure, ViewDrawingState* view, const TimedObject* top,
                    const TimedObject* bottom, int* span)
{
    const Staff* staff = staffMeasure ? staffMeasure->staff : nullptr;
    const ScoreSystem* system = view ? view->location.system : nullptr;
    // On failure the caller's span stays untouched, so its own-staff value remains in use.
    if (!staff || !system)
        return false;
    *span = (CrossNoteY(bottom, staff, system) - CrossNoteY(top, staff, system)) >> 6;
    return true;
}
} // namespace

void ComputeChordStem(StaffMeasure* staffMeasure, ViewDrawingState* view, ScoreObject* note, int up)
{
    ScoreObject* firstObject = FirstChordNote(note);
    if (!IsNoteOrRest(firstObject))
        return;
    TimedObject* f = Timed(firstObject);
    // The chord is taken out of any beam here, so this must not be run on a chord whose group is
    // to be kept.
    f->nextInBeam = nullptr;
    f->previousInBeam = nullptr;
    f->stemOwner = 1;
    if (f->grace)
    {
        f->size = kGraceSize;
        f->dots = 0;
    }
    f->stemUp = up ? 1 : 0;
    int span = 0;
    TimedObject* bottom = f;
    // The other notes take over the first note's values, so a chord cannot hold mixed durations,
    // sizes or directions.
    for (ScoreObject* n = NextChordNote(f); n; n = NextChordNote(n))
    {
        TimedObject* t = Timed(n);
        t->durationCode = f->durationCode;
        t->dots = f->dots;
        t->size = f->size;
        t->stemUp = f->stemUp;
        t->grace = f->grace;
        t->graceAccented = f->graceAccented;
        t->nextInBeam = nullptr;
        t->previousInBeam = nullptr;
        t->stemOwner = 0;
        // The last pass leaves the distance from first to last note, which relies on the chain
        // running from top to bottom.
        span = t->staffPosition - f->staffPosition;
        bottom = t;
    }
    if (f->crossStaff || bottom->crossStaff)
        CrossStaffSpan(staffMeasure, view, f, bottom, &span);
    f->chordSpan = static_cast<std::uint8_t>(std::max(0, span));
    PlaceChordNoteHeads(f);
    // The stem reaches the middle line only from a first note on its own
    // staff; another note crossing staves does not shorten it.
    f->stemLength = static_cast<std::int16_t>(ChordStemLength(
        f->size, f->durationCode, std::max(0, span), f->staffPosition, f->crossStaff != 0,
        up != 0));
}

namespace
{
// Grace chords of the voice between the group's first and last chord that
// are not chords of the group: each is laid out as its own chord or group,
// its direction not forced.
void LayoutInnerGraceChords(StaffMeasure* staffMeasure, ViewDrawingState* view, TimedObject** chords,
                            int count)
{
    // A grace chord linked back into the outer group must not lay it out
    // again from inside.
    static bool active = false;
    // Fewer than two chords leave nothing in between. The flag is static, so nested calls made
    // through LayoutChordOrGroup return here.
    if (count < 2 || active)
        return;
    active = true;
    TimedObject* last = chords[count - 1];
    int walked = 0;
    // The walk ends at the group's last chord, at an object that is neither note nor rest, or
    // after 256 chords if the chain never gets there.
    for (ScoreObject* o = NextAfterChord(chords[0]); o && o != last && walked < kMaxGroupChords;
         o = NextAfterChord(o), ++walked)
    {
        if (!IsNoteOrRest(o))
            break;
        TimedObject* chord = Timed(FirstChordNote(o));
        if (!chord || !chord->grace || std::find(chords, chords + count, chord) != chords + count)
            continue;
        // A grace group is laid out once, from its first chord.
        if (chord->previousInBeam && chord->previousInBeam != chord &&
            Timed(FirstChordNote(chord->previousInBeam))->grace)
            continue;
        // The outer group's forced direction is lifted for the inner chord and put back
        // afterwards; gIsForceStemUD still applies.
        const std::uint8_t forced = gForceStemDirection;
        gForceStemDirection = 0;
        // Voice -1 keeps the voice mask that the outer call set.
        LayoutChordOrGroup(staffMeasure, view, chord, -1);
        gForceStemDirection = forced;
    }
    active = false;
}
} // namespace

void LayoutSingleChord(StaffMeasure* staffMeasure, ViewDrawingState* view, ScoreObject* note)
{
    ScoreObject* first = FirstChordNote(note);
    if (!IsNoteOrRest(first))
        return;
    DirectionVotes votes;
    CollectChordHeads(staffMeasure, first, &votes);
    const int decided = votes.Decide();
    // A tie takes over the direction of the chord before, so neighbouring stems stay alike.
    bool up = decided < 0 ? PreviousDirectionUp(first) : decided == 1;
    up = ApplyOverrides(staffMeasure, view, up, Timed(first)->grace != 0);
    ComputeChordStem(staffMeasure, view, first, up ? 1 : 0);
    FlagChordSlurs(first, view);
}

ChordSlursHook SetChordSlursHook(ChordSlursHook hook)
{
    // The earlier hook is handed back so that a caller can restore it.
    ChordSlursHook previous = gChordSlursHook;
    gChordSlursHook = hook;
    return previous;
}

void LayoutBeamGroup(StaffMeasure* staffMeasure, ViewDrawingState* view, ScoreObject* firstChord)
{
    TimedObject* chords[kMaxGroupChords];
    const int count = GroupChords(firstChord, chords, kMaxGroupChords);
    if (count == 0)
        return;
    DirectionVotes votes;
    // The heads of all chords vote together, because one beam needs one direction.
    for (int i = 0; i < count; ++i)
        CollectChordHeads(staffMeasure, chords[i], &votes);
    const int decided = votes.Decide();
    bool up = decided < 0 ? PreviousDirectionUp(chords[0]) : decided == 1;
    up = ApplyOverrides(staffMeasure, view, up, chords[0]->grace != 0);
    // Directions go in before the beam line is computed, which reads the first chord's direction
    // and takes the others to match.
    for (int i = 0; i < count; ++i)
        SetChordStemUp(chords[i], up ? 1 : 0);
    ComputeBeamLine(view, chords[0]);
    LayoutInnerGraceChords(staffMeasure, view, chords, count);
    // The beams-hidden bit of the notes is the user's Hide Beams setting:
    // layout leaves it as it is.
    for (int i = 0; i < count; ++i)
        FlagChordSlurs(chords[i], view);
}

void ComputeBeamLine(ViewDrawingState* view, ScoreObject* firstChord)
{
    TimedObject* chords[kMaxGroupChords];
    const int count = GroupChords(firstChord, chords, kMaxGroupChords);
    if (count == 0)
        return;
    StaffMeasure* staffMeasure = view ? view->location.staffMeasure : nullptr;
    const bool up = chords[0]->stemUp != 0;
    // Multiplying by s turns a distance toward the beam into a y offset, so one set of formulas
    // serves both directions.
    const int s = up ? -1 : 1;

    int positions[kMaxGroupChords];
    int xs[kMaxGroupChords];
    int beams = 1;
    int extreme = 0;
    for (int i = 0; i < count; ++i)
    {
        positions[i] = up ? TopPosition(chords[i]) : BottomPosition(chords[i]);
        xs[i] = BeamChordX(staffMeasure, chords[i], CellOf(chords[0]));
        beams = std::max(beams, BeamCountOfValue(EffectiveNoteValue(chords[i])));
        // The head nearest the beam is the critical one; among equals the first is kept.
        const bool further = up ? positions[i] < positions[extreme] : positions[i] > positions[extreme];
        if (further)
            extreme = i;
    }
    // The size is capped at 2 so that it cannot index past the three base stems.
    const int size = std::min<int>(chords[0]->size, kGraceSize);
    const int base = kBaseStem[size];
    const int outer = (beams - 1) * BeamSpacing(view);

    // The first guess puts each end one base stem away from its own outer head.
    BeamLine line{xs[0], positions[0] * kStep + s * base, xs[count - 1],
                  positions[count - 1] * kStep + s * base};
    // Chords sharing one x, or a group of one, get an artificial width of 256 so that the slope
    // has a divisor.
    if (line.x2 == line.x1)
        line.x2 = line.x1 + 4 * kStep;
    // A slope survives if the heads move evenly one way or the end heads lie within two positions;
    // other shapes get a level beam.
    const bool keepSlope = (count > 1 && EvenOneWaySteps(positions, count)) ||
                           std::abs(positions[count - 1] - positions[0]) <= 2;
    if (!keepSlope)
    {
        // The level beam takes the end further from the heads, so neither end stem gets shorter.
        const int flat = up ? std::min(line.y1, line.y2) : std::max(line.y1, line.y2);
        line.y1 = flat;
        line.y2 = flat;
    }
    // Further beams may shorten the stem, but not below five sevenths of the base. With base 448
    // and spacing 192, one beam needs 448, while two need max(320, 256) = 320.
    const int minimum = std::max(base * 5 / 7, base - outer);
    ClearExtremeHead(&line, s, xs[extreme], positions[extreme] * kStep, minimum, outer, base,
                     TopPosition(chords[0]) * kStep);

    if (size != kGraceSize)
    {
        // Beam ends are counted in steps from the middle line. Stems up with y1 -128 and y2 0 give
        // a = 2 and b = 4, so the beam rises by 3 * 64 = 192 and its middle lands on that line.
        // Grace groups keep their short stems.
        const int a = (line.y1 / kStep) - kMiddleLine;
        const int b = (line.y2 / kStep) - kMiddleLine;
        // Stem ends beyond the middle line on the far side: pull the beam's
        // middle onto the middle line.
        if ((up && a > 0 && b > 0) || (!up && a < 0 && b < 0))
            line.Move(-kStep * ((a + b) / 2));
    }
    for (int i = 0; i < count; ++i)
    {
        // Lengths run from the top head in both directions, matching ChordStemLength, so a
        // downward stem includes the chord's span.
        const int top = TopPosition(chords[i]) * kStep;
        chords[i]->stemLength = static_cast<std::int16_t>(line.At(xs[i]) - top);
        const int span = BottomPosition(chords[i]) - TopPosition(chords[i]);
        chords[i]->chordSpan = static_cast<std::uint8_t>(std::max(0, span));
        chords[i]->stemOwner = 1;
        PlaceChordNoteHeads(chords[i]);
    }
}

void LayoutChordOrGroup(StaffMeasure* staffMeasure, ViewDrawingState* view, ScoreObject* note, int voice)
{
    ScoreObject* firstObject = FirstChordNote(note);
    if (!IsNoteOrRest(firstObject))
        return;
    TimedObject* f = Timed(firstObject);
    for (ScoreObject* n = NextChordNote(f); n; n = NextChordNote(n))
        Timed(n)->beamStartOffset = 0;
    // A self-link means no neighbour; clearing it lets a lone chord take the single path below.
    if (f->previousInBeam == f)
        f->previousInBeam = nullptr;
    if (f->nextInBeam == f)
        f->nextInBeam = nullptr;
    std::uint8_t savedMask = 0;
    if (view)
    {
        savedMask = view->voiceMask;
        // The overrides read the voice from the view's mask, so it is narrowed to one bit for this
        // call and restored at the end. Voice 2 gives a mask of 4; a negative voice keeps the
        // current mask.
        if (voice >= 0 && voice < StaffMeasure::kVoices)
            view->voiceMask = static_cast<std::uint8_t>(1u << voice);
    }
    // A linked chord with an effective value of a quarter or longer takes neither path and keeps
    // its stem.
    if (!f->previousInBeam && !f->nextInBeam)
        LayoutSingleChord(staffMeasure, view, f);
    else if (EffectiveNoteValue(f) < kQuarterValueCode)
    {
        TimedObject* start = f;
        // The group is always laid out from its first chord, whichever member was passed in. The
        // bound ends the walk if the back links form a loop.
        for (int i = 0; i < kMaxGroupChords && start->previousInBeam &&
                        start->previousInBeam != start;
             ++i)
            start = Timed(FirstChordNote(start->previousInBeam));
        LayoutBeamGroup(staffMeasure, view, start);
    }
    if (view)
        view->voiceMask = savedMask;
}
