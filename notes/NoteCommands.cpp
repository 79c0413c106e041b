/*
 * Carries out edit commands on one note, rest or chord: cycling its accidental, deleting it or
 * turning it over between note and rest, changing its length, adding an interval and crossing it
 * to a neighbouring staff. The commands find the staff measure through CellOfNote and refuse
 * unsuitable input before changing the note. Work then runs from the note to its chord, its beam
 * group and the rest of its voice. Deleting a whole chord or changing a length also shifts the
 * later ticks, after which the column's time gaps are rebuilt. Beam neighbours, ticks and
 * durations are read before the step that alters or deletes their note.
 */
#include "notes/NoteCommands.h"

#include "model/MeasureColumn.h"
#include "model/ObjectChains.h"
#include "model/ScoreDocument.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "model/StaffOps.h"
#include "notes/AccidentalCommands.h"
#include "notes/BeamGroupObject.h"
#include "notes/BeamGroups.h"
#include "notes/BeamServices.h"
#include "notes/ChordEditing.h"
#include "notes/ChordNavigation.h"
#include "notes/ChordValues.h"
#include "notes/NoteDuration.h"
#include "notes/NoteObject.h"
#include "notes/PitchModel.h"
#include "notes/RestObject.h"
#include "notes/RestPlacement.h"
#include "notes/TieServices.h"
#include "notes/TimedObject.h"
#include "render/AutoBeam.h"
#include "render/ChordFormat.h"
#include "render/MeasureSpacing.h"
#include "shell/UserInterfaceServices.h"
#include "view/ScoreView.h"
#include "view/ViewServices.h"
#include "win/window.h"

#include <algorithm>

namespace
{
// Negative, so CycleNoteAccidental's test for code <= 0 stops here before kButtonOfCode is
// indexed.
constexpr int kNoChange = -1;
// The codes run none, sharp, double sharp, flat, double flat, natural from 0 to 5, and both tables
// below are indexed in that order.
constexpr int kCodes = 6;
// The next accidental code by present code, direction (up, down) and the
// key signature's alteration of the letter (-1, 0, +1).
constexpr int kAccidentalCycle[kCodes][2][3] = {
    {{5, 1, 2}, {4, 3, 5}},
    {{2, 2, 2}, {5, 0, 5}},
    {{kNoChange, kNoChange, kNoChange}, {1, 1, 0}},
    {{5, 0, 5}, {4, 4, 4}},
    {{0, 3, 3}, {kNoChange, kNoChange, kNoChange}},
    {{1, 1, 0}, {0, 3, 3}},
};
// The accidental button of each code (none for 0).
constexpr int kButtonOfCode[kCodes] = {
    -1,
    AccidentalButton::Sharp,
    AccidentalButton::DoubleSharp,
    AccidentalButton::Flat,
    AccidentalButton::DoubleFlat,
    AccidentalButton::Natural,
};
constexpr win::UINT kExclamationBeep = 0x30;
constexpr int kMiddleLine = -4;

// An unchecked cast, valid only for notes and rests; null stays null, so the result of a chord
// step can be passed straight in.
TimedObject* Timed(ScoreObject* object)
{
    return static_cast<TimedObject*>(object);
}

// Walks the whole chord whichever of its notes is given. The next link is read after apply
// returns, so apply must not detach or delete the note it gets.
template <typename Apply> void ForChord(ScoreObject* object, Apply apply)
{
    for (ScoreObject* n = FirstChordNote(object); n; n = NextChordNote(n))
        apply(Timed(n));
}

// GetKeyState sets the high bit of its short result while the key is down, which makes the value
// negative.
bool ControlHeld()
{
    return win::GetKeyState(win::VK_CONTROL) < 0;
}

// Prefers the measure that holds the note and falls back to the one the view stands on; the result
// can still be null, so callers test it.
StaffMeasure* CellOfNote(ScoreView* view, ScoreObject* note)
{
    StaffMeasure* cell = StaffMeasureHolding(note);
    return cell ? cell : view->location.staffMeasure;
}

// The fields one chord shares, from its old first note to the rest.
void CopyChordAttributes(TimedObject* from, TimedObject* to)
{
    // Staff position and accidental are not among the copied fields, as they belong to each note
    // and not to the chord.
    to->dots = from->dots;
    to->staccato = from->staccato;
    to->legato = from->legato;
    to->size = from->size;
    to->beamToNextMeasure = from->beamToNextMeasure;
    to->beamFromPreviousMeasure = from->beamFromPreviousMeasure;
    to->beamStartOffset = from->beamStartOffset;
    to->stemUp = from->stemUp;
    to->tremolo = from->tremolo;
    to->beamsHidden = from->beamsHidden;
    to->ownBeamBandHidden = from->ownBeamBandHidden;
    to->graceAccented = from->graceAccented;
    to->tupletKind = from->tupletKind;
    to->tupletActual = from->tupletActual;
    to->tupletNormal = from->tupletNormal;
    to->enclosingTuplet = from->enclosingTuplet;
}

// Relays the chords on either side of a removed or replaced one. Each side gets its own call
// because the two may no longer share a beam group; a null side is skipped.
void RelayoutAround(StaffMeasure* cell, ScoreView* view, TimedObject* before, TimedObject* after,
                    int voice)
{
    if (before)
        RelayoutBeamGroup(cell, view, before, voice);
    if (after)
        RelayoutBeamGroup(cell, view, after, voice);
}

// An emptied staff measure goes back to the column's plain spacing.
void ResetEmptyColumn(StaffMeasure* cell)
{
    // Runs only when no voice of this staff measure holds anything; the test for zero length also
    // guards the division below.
    MeasureColumn* column = cell->column;
    if (!column || !cell->VoicesEmpty() || column->length == 0)
        return;
    // The lists go together: the other staves' grace chords give the
    // time gaps back.
    column->DeleteLists();
    column->RebuildTimeGaps();
    // The rate is width per unit of length scaled by kRateOne, capped at 65535 because it is
    // stored in 16 bits.
    column->SetSpacingRate(static_cast<std::uint16_t>(
        std::min<int>(65535, column->width * MeasureColumn::kRateOne / column->length)));
    UpdateMeasureWidth(column);
}
// The toggle path: a note becomes a rest of its length, a rest a note, in
// its place; nothing later in the voice moves.
void TogglePlace(ScoreView* view, StaffMeasure* cell, TimedObject* t, int repaint, int voice)
{
    ScoreDocument* document = view->document;
    // Read while t is still in its beam, since the beam group is taken apart next and t itself is
    // deleted further down.
    TimedObject* beforeInBeam = PreviousChordInBeam(t);
    TimedObject* afterInBeam = NextChordInBeam(t);
    DeleteNoteBeamGroup(view, t, repaint);
    TimedObject* replacement =
        t->typeId == ObjectType::Rest
            ? static_cast<TimedObject*>(ConvertRestToNote(document, voice, t))
            : static_cast<TimedObject*>(ConvertNoteToRest(document, view, voice, t));
    // Without a replacement t stays in the voice, so it must not be deleted. With one, t goes only
    // after the conversion has read it.
    if (!replacement)
        return;
    t->Delete(view, nullptr, 0);
    MarkViewsGripsStale(document);
    ScoreView::InvalidateCurrentMeasure(view);
    if (replacement->typeId == ObjectType::Note)
        RelayoutBeamGroup(cell, view, replacement, voice);
    // A neighbour equal to t would point at the object just deleted, so it is passed as null.
    RelayoutAround(cell, view, beforeInBeam == t ? nullptr : beforeInBeam,
                   afterInBeam == t ? nullptr : afterInBeam, voice);
    if (cell->column)
        cell->column->RebuildTimeGaps();
}
} // namespace

// Picks the accidental code that follows c, or kNoChange for a code out of range, a zero direction
// or a blocked table entry. With ctrl held the key signature is ignored and the codes are stepped
// through in numeric order.
int NextAccidentalCode(int c, int keyAlteration, int direction, bool ctrl)
{
    if (c < 0 || c >= kCodes || direction == 0)
        return kNoChange;
    int next = kNoChange;
    // Adding kCodes before the second remainder keeps a downward step from 0 in range: -1 becomes
    // 5.
    if (ctrl)
        next = ((c + (direction > 0 ? 1 : -1)) % kCodes + kCodes) % kCodes;
    else
        next = kAccidentalCycle[c][direction > 0 ? 0 : 1][std::clamp(keyAlteration, -1, 1) + 1];
    // Code 0 has no button, so reaching it returns the present code and the caller presses that
    // button again. A sharp moved down where the key leaves the letter unaltered finds 0 in the
    // table and returns 1, the sharp's own code.
    return next == 0 ? c : next;
}

int CycleNoteAccidental(ScoreView* view, ScoreObject* note, int direction)
{
    if (!view || !note || note->typeId != ObjectType::Note)
        return 0;
    TimedObject* t = Timed(note);
    StaffMeasure* cell = CellOfNote(view, note);
    // The key's alteration depends on the letter, which follows from the clef and staff position;
    // both clef and key are taken at the note's tick because they can change within a measure.
    const int alteration = cell ? KeyAlterationAtPosition(cell->ClefAt(t->tick),
                                                          cell->KeyAt(t->tick), t->staffPosition)
                                : 0;
    const int code = NextAccidentalCode(t->accidentalCode, alteration, direction, ControlHeld());
    if (code <= 0)
        return 0;
    // A click of the accidental tool with the matching button.
    const int changed = ApplyAccidentalButton(note, view, kButtonOfCode[code]);
    if (changed)
        RepaintNoteBeamGroup(view, note);
    return changed;
}

// Removes one note from a chord, or the whole chord when the note stands alone, and only then
// closes up the voice. The note pointer must not be used by the caller afterwards.
void DeleteNoteOrChord(ScoreView* view, ScoreObject* note, int repaint, int voice)
{
    if (!view || !IsNoteOrRest(note))
        return;
    StaffMeasure* cell = CellOfNote(view, note);
    if (!cell)
        return;
    // The view has to stand on the note's measure, because the later InvalidateCurrentMeasure call
    // is given nothing but the view.
    StandAtStaffMeasure(view, cell);
    TimedObject* t = Timed(note);
    TimedObject* first = Timed(FirstChordNote(t));
    // Some other note of the same chord, or null when t is alone; this decides between the chord
    // and lone-note paths below.
    TimedObject* remaining = Timed(t == first ? NextChordNote(t) : first);
    // Toggle Note/Rest turns a lone, ordinary note or rest over in place.
    if (gToggleNoteRestActive && (remaining || t->IsGrace()))
        gToggleNoteRestActive = 0;
    if (gToggleNoteRestActive)
    {
        TogglePlace(view, cell, t, repaint, voice);
        return;
    }
    // When the first note goes, the shared fields are handed on before it is detached. ForChord
    // still meets t in the chain, hence the test that skips it.
    if (t == first && remaining)
        ForChord(remaining,
                 [&](TimedObject* n)
                 {
                     if (n != t)
                         CopyChordAttributes(t, n);
                 });
    const bool chordGone = !remaining;
    TimedObject* beforeInBeam = PreviousChordInBeam(first);
    TimedObject* afterInBeam = NextChordInBeam(first);
    // Saved now because t is deleted before the voice is shifted.
    const int tick = t->tick;
    const int duration = NoteLayoutDuration(t);
    DeleteNoteBeamGroup(view, first, repaint);
    DetachNoteFromChord(t, view, voice, repaint);
    t->Delete(view, nullptr, 0);
    MarkViewsGripsStale(view->document);
    ScoreView::InvalidateCurrentMeasure(view);
    if (remaining)
        RelayoutBeamGroup(cell, view, FirstChordNote(remaining), voice);
    else
    {
        // Later notes move back over the gap: a lone note at tick 480 lasting 240 shifts
        // everything from 480 on by -240. A chord that keeps a note still fills its time, so
        // nothing moves then.
        cell->ShiftVoiceTicks(voice, tick, -duration);
        if (cell->column)
            cell->column->RebuildTimeGaps();
    }
    if (chordGone)
        RelayoutAround(cell, view, beforeInBeam, afterInBeam == t ? nullptr : afterInBeam, voice);
    ResetEmptyColumn(cell);
}

// Gives the whole chord a new duration code and moves the rest of the voice by tickDifference,
// which the caller must have worked out to match newCode. Returns 0 with the note's length
// untouched when the code is out of range or the measure has no room.
int ApplyDurationChange(ScoreView* view, int voice, ScoreObject* note, int newCode,
                        int tickDifference)
{
    if (!view || !IsNoteOrRest(note) || newCode < TimedObject::kShortestCode ||
        newCode > TimedObject::kLongestCode)
        return 0;
    StaffMeasure* cell = CellOfNote(view, note);
    if (!cell)
        return 0;
    if (tickDifference > RoomLeftInVoice(cell, voice))
    {
        const bool extend = view->document->settings.engravingFlags & kAutoExtendMeasure;
        // Room is measured again after extending, since a successful extension need not have made
        // enough of it.
        if (!extend || !EnsureRoomInVoice(cell, view, tickDifference, voice) ||
            tickDifference > RoomLeftInVoice(cell, voice))
        {
            SetStatusText(0, kNoRoomInMeasure);
            win::MessageBeep(kExclamationBeep);
            return 0;
        }
    }
    TimedObject* first = Timed(FirstChordNote(note));
    // Taken before the code changes, because the later notes still start where the old length
    // ended. Growing a chord at tick 0 from 240 to 480 shifts from 240 by +240, not from 480.
    const int oldEnd = first->tick + NoteLayoutDuration(first);
    // Quarters and longer values carry no beam, so the chord is cut loose from both neighbours.
    if (newCode >= TimedObject::kQuarterCode)
    {
        if (TimedObject* p = PreviousChordInBeam(first))
            BreakBeamBetween(cell, view, p, first, voice);
        if (TimedObject* n = NextChordInBeam(first))
            BreakBeamBetween(cell, view, first, n, voice);
    }
    ForChord(first,
             [newCode](TimedObject* n) { n->durationCode = static_cast<std::uint8_t>(newCode); });
    // A rest's height depends on its duration code, so it is placed again for the new one.
    if (first->typeId == ObjectType::Rest)
        first->staffPosition = static_cast<std::int8_t>(RestPosition(cell, view, newCode, voice));
    if (tickDifference)
        cell->ShiftVoiceTicks(voice, oldEnd, tickDifference);
    if (cell->column)
        cell->column->RebuildTimeGaps();
    RelayoutBeamGroup(cell, view, first, voice);
    cell->RepairVoiceChain(voice);
    ScoreView::InvalidateSystemViews(view);
    SetStatusText(0, "");
    SetDocumentModified(view->document);
    return 1;
}

// Adds a copy of the note to its chord, steps staff positions away. Returns 0 when the target does
// not fit the signed 8-bit position or the chord already has a note there.
int AddChordInterval(ScoreView* view, BeamGroupObject* group, ScoreObject* note, int steps,
                     int voice)
{
    if (!view || !note || note->typeId != ObjectType::Note || steps == 0)
        return 0;
    TimedObject* n = Timed(note);
    const int target = n->staffPosition + steps;
    if (target < -128 || target > 127)
        return 0;
    for (ScoreObject* o = FirstChordNote(n); o; o = NextChordNote(o))
        if (Timed(o)->staffPosition == target)
            return 0;
    StaffMeasure* cell = CellOfNote(view, note);
    ScoreDocument* document = view->document;
    auto* copy = NoteObject::ConstructCopy(document->pool->Alloc(sizeof(NoteObject)), n);
    if (!cell || !copy)
        return 0;
    // These fields describe the source note's place in its chord and its ties, which the copy must
    // not inherit.
    copy->chordSpan = 0;
    copy->stemOwner = 1;
    copy->chordHeadFlipped = 0;
    copy->headFlipped = 0;
    copy->tieHiddenAccidental = 0;
    copy->tieEnds = 0;
    copy->tieStarts = 0;
    // An octave keeps the accidental; any other interval drops it.
    const bool octave = steps == 7 || steps == -7;
    // The accidental is put aside and set again only once the copy is in the voice, so that
    // SetNoteAccidentalCode works on a note that already belongs to its chord.
    const int code = copy->accidentalCode;
    copy->accidentalCode = 0;
    copy->staffPosition = static_cast<std::int8_t>(target);
    copy->otherStaffPosition = static_cast<std::int8_t>(n->otherStaffPosition + steps);
    StandAtStaffMeasure(view, cell);
    InsertNoteInVoice(cell, view, n, copy, voice);
    if (octave && code)
        SetNoteAccidentalCode(copy, view, code);
    // Looked up afresh because the new note may now be the first of the chord, which would leave
    // the group's firstChord out of date.
    TimedObject* first = Timed(FirstChordNote(copy));
    if (group)
        group->firstChord = FirstChordOfBeam(first);
    RelayoutBeamGroup(cell, view, first, voice);
    // Staccato and legato follow the chord's articulation note.
    TimedObject* articulation = first->stemUp ? Timed(LastChordNote(first)) : first;
    ForChord(first,
             [articulation](TimedObject* m)
             {
                 m->staccato = articulation->staccato;
                 m->legato = articulation->legato;
             });
    SetDocumentModified(document);
    return 1;
}

namespace
{
// The staff a note crosses to: inside its brace or bracket group (the
// whole score outside one), 0 when the group has fewer than two staves.
int CrossStaffTarget(ScoreDocument* document, int staffIndex, int position)
{
    auto joined = [document](int index, std::uint16_t above)
    {
        const Staff* s = document->StaffAt(index);
        return s && (s->settingsB & above);
    };
    int first = staffIndex;
    int last = staffIndex;
    // A brace takes precedence over a bracket: brackets are followed only when the staff has no
    // brace on either side.
    const std::uint16_t above = joined(staffIndex, kBraceAbove) || joined(staffIndex, kBraceBelow)
                                    ? kBraceAbove
                                    : kBracketAbove;
    const std::uint16_t below = above == kBraceAbove ? kBraceBelow : kBracketBelow;
    while (first > 1 && joined(first, above))
        --first;
    while (last < document->staffCount && joined(last, below))
        ++last;
    if (first == last)
    {
        first = 1;
        last = document->staffCount;
    }
    if (last - first < 1)
        return 0;
    // With two staves the other one is the only choice, whatever the note's position.
    if (last - first == 1)
        return staffIndex == first ? last : first;
    if (staffIndex == last)
        return staffIndex - 1;
    // An inner staff chooses by position: on staff 2 of 3, position -2 is greater than -4 and goes
    // to staff 3, while -6 or -4 itself goes to staff 1.
    return position > kMiddleLine || staffIndex == first ? staffIndex + 1 : staffIndex - 1;
}
} // namespace

// Crosses a note to the staff CrossStaffTarget picks, or brings it home if it is already crossed.
// The target staff and measure come from view->location, so the view must stand on the note's own
// staff and measure.
void ToggleCrossStaffNote(ScoreView* view, ScoreObject* note, int voice)
{
    if (!view || !view->document || !IsNoteOrRest(note))
        return;
    StaffMeasure* cell = CellOfNote(view, note);
    if (!cell || !cell->staff)
        return;
    ScoreView::InvalidateCurrentMeasure(view);
    TimedObject* n = Timed(note);
    if (n->crossStaff)
    {
        // Copied first because the loop clears the flag on n itself; reading it from n afterwards
        // would miss the remaining notes. Chord notes crossed to the opposite side stay as they
        // are.
        const std::uint8_t toAbove = n->crossToAbove;
        ForChord(n,
                 [toAbove](TimedObject* m)
                 {
                     if (m->crossStaff && m->crossToAbove == toAbove)
                     {
                         m->crossStaff = 0;
                         m->crossToAbove = 0;
                         m->otherStaffPosition = m->staffPosition;
                     }
                 });
        return;
    }
    const int staffIndex = view->location.staffIndex;
    const int target = CrossStaffTarget(view->document, staffIndex, n->staffPosition);
    Staff* other = target ? view->document->StaffAt(target) : nullptr;
    StaffMeasure* otherCell = other ? other->MeasureAt(view->location.measureIndex) : nullptr;
    if (!otherCell)
        return;
    const bool up = target < staffIndex;
    // Both clefs are read at the note's tick, so the converted position stands for the same pitch
    // on the other staff even after a clef change within the measure.
    const int ownClef = cell->ClefAt(n->tick);
    const int otherClef = otherCell->ClefAt(n->tick);
    // The note and the chord's notes beyond it toward the other staff.
    auto cross = [&](TimedObject* m)
    {
        m->crossStaff = 1;
        m->crossToAbove = up ? 1 : 0;
        m->otherStaffPosition = static_cast<std::int8_t>(
            m->typeId == ObjectType::Rest
                ? RestPosition(otherCell, view, m->durationCode, voice)
                : ConvertStaffPosition(m->staffPosition, ownClef, otherClef));
    };
    // The chord chain starts at the end nearest the staff above. Crossing up therefore takes the
    // first note through n, and crossing down takes n through the last.
    if (up)
        for (ScoreObject* o = FirstChordNote(n); o; o = NextChordNote(o))
        {
            cross(Timed(o));
            if (o == n)
                break;
        }
    else
        for (ScoreObject* o = n; o; o = NextChordNote(o))
            cross(Timed(o));
}
