/*
 * Links single notes and rests into a voice's list and takes them out again, repairing the chord,
 * stem, beam and tuplets around them. A voice is a list header followed by its objects in order of
 * tick and, inside a chord, of rising staffPosition; the stem, the span and the beam links are
 * kept on the chord's first note. Insertion therefore links the note first and then looks where it
 * landed, while removal settles ties, beams, tuplets, attachments and the stem before the note is
 * unlinked. Attached objects that change owner go through InsertUniqueMark, and those it refuses
 * are deleted.
 */
#include "notes/ChordEditing.h"

#include "model/MeasureColumn.h"
#include "model/MeasureTimes.h"
#include "model/ObjectChains.h"
#include "model/ObjectList.h"
#include "model/ScoreDocument.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "notes/BeamServices.h"
#include "notes/ChordNavigation.h"
#include "notes/NoteObject.h"
#include "notes/NoteServices.h"
#include "notes/PitchModel.h"
#include "notes/RestObject.h"
#include "notes/TieServices.h"
#include "notes/TupletObject.h"
#include "view/ScoreView.h"

namespace
{
// The highest value code FitIntoBeam still links into a beam; a note with a higher code breaks the
// beam instead.
constexpr int kEighthCode = 9;
// Stem length units for one step of staffPosition, needed when the stem passes to another head.
constexpr int kStepUnits = 64;
// The limit TakeOverChordStem puts on a chordSpan before narrowing it to eight bits.
constexpr int kMaxChordSpan = 63;

// Null for anything but a note or rest, so a caller can test the kind and cast in one step.
TimedObject* ChordEditingTimed(ScoreObject* object)
{
    return IsNoteOrRest(object) ? static_cast<TimedObject*>(object) : nullptr;
}

ScoreDocument* DocumentOfView(ScoreView* view)
{
    return view ? view->document : nullptr;
}

// The list header reached walking back over notes and rests, or null.
ObjectList* VoiceHeadFrom(ScoreObject* object)
{
    ScoreObject* o = object;
    // The step limit turns a list that loops back on itself into a null result instead of an
    // endless walk.
    for (int guard = 0; o && guard < 65536; ++guard)
    {
        if (o->typeId == ObjectType::List)
            return static_cast<ObjectList*>(o);
        if (!IsNoteOrRest(o))
            return nullptr;
        o = o->previous;
    }
    return nullptr;
}

// The clef at the tick in the same measure of the staff that lies staffDelta away. Staff numbers
// run from 1 to staffCount, so on staff 1 a delta of -1 gives index 0 and the staff's own clef
// answers; so it does when the document, the column or the other staff's measure is missing.
// Without a staff measure the answer is 0.
int ClefOfStaffAt(StaffMeasure* staffMeasure, int staffDelta, int tick)
{
    Staff* staff = staffMeasure ? staffMeasure->staff : nullptr;
    ScoreDocument* document = staff ? staff->document : nullptr;
    if (!document || !staffMeasure->column)
        return staffMeasure ? staffMeasure->ClefAt(tick) : 0;
    const int index = staff->staffNumber + staffDelta;
    if (index < 1 || index > document->staffCount)
        return staffMeasure->ClefAt(tick);
    StaffMeasure* other = document->StaffAt(index)->MeasureAt(staffMeasure->column->index);
    return other ? other->ClefAt(tick) : staffMeasure->ClefAt(tick);
}

// Keeps the crossing notes of a chord in one run at each end. Since staffPosition rises along the
// chord, a note that crosses below takes all notes after it along, and a note that crosses above
// takes all notes before it. With heads at 2, 4 and 6, crossing the one at 4 to below also crosses
// the one at 6.
void CloseCrossStaff(StaffMeasure* staffMeasure, TimedObject* note)
{
    auto* first = static_cast<TimedObject*>(FirstChordNote(note));
    auto* last = static_cast<TimedObject*>(LastChordNote(note));
    const int here = staffMeasure ? staffMeasure->ClefAt(note->tick) : 0;
    // This pass goes first and so wins: every note from the first downward crossing on loses
    // crossToAbove, and the second pass can then only find notes that come before that one.
    for (ScoreObject* o = first; o; o = NextChordNote(o))
    {
        auto* t = static_cast<TimedObject*>(o);
        if (!t->crossStaff || t->crossToAbove)
            continue;
        const int below = ClefOfStaffAt(staffMeasure, 1, note->tick);
        for (ScoreObject* m = t; m; m = NextChordNote(m))
        {
            auto* n = static_cast<TimedObject*>(m);
            n->crossStaff = 1;
            n->crossToAbove = 0;
            // staffPosition itself stays in terms of the home staff; only the place under the
            // other staff's clef is stored here.
            n->otherStaffPosition =
                static_cast<std::int8_t>(ConvertStaffPosition(n->staffPosition, here, below));
        }
        break;
    }
    // Walking from the end finds the last note that crosses above, which settles every note before
    // it in one go.
    for (ScoreObject* o = last; o; o = PreviousChordNote(o))
    {
        auto* t = static_cast<TimedObject*>(o);
        if (!t->crossStaff || !t->crossToAbove)
            continue;
        const int above = ClefOfStaffAt(staffMeasure, -1, note->tick);
        for (ScoreObject* m = t; m; m = PreviousChordNote(m))
        {
            auto* n = static_cast<TimedObject*>(m);
            n->crossStaff = 1;
            n->crossToAbove = 1;
            n->otherStaffPosition =
                static_cast<std::int8_t>(ConvertStaffPosition(n->staffPosition, here, above));
        }
        break;
    }
}

// The rhythm fields kept equal on every note of a chord.
void CopyChordRhythm(TimedObject* to, const TimedObject* from)
{
    // The tick and durationCode are not copied, so the note that is added must already carry its
    // own.
    to->tupletKind = from->tupletKind;
    to->tupletActual = from->tupletActual;
    to->tupletNormal = from->tupletNormal;
    to->enclosingTuplet = from->enclosingTuplet;
    to->dots = from->dots;
    to->size = from->size;
    to->staccato = from->staccato;
    to->legato = from->legato;
    to->stemUp = from->stemUp;
    to->tremolo = from->tremolo;
    to->grace = from->grace;
    to->graceAccented = from->graceAccented;
    to->noteheadKind = from->noteheadKind;
    to->noOwnTimbre = from->noOwnTimbre;
    to->timbreLess1 = from->timbreLess1;
    to->velocity = from->velocity;
    to->releaseDelay = from->releaseDelay;
    to->attackDelay = from->attackDelay;
    to->beamStartOffset = from->beamStartOffset;
    to->beamToNextMeasure = from->beamToNextMeasure;
    to->beamFromPreviousMeasure = from->beamFromPreviousMeasure;
}

// A beam link that points at the note itself counts as no link, so every test of a beam partner
// here goes through this.
bool LinkedBeam(const TimedObject* t, const TimedObject* partner)
{
    return partner && partner != t;
}

// Beams a lone new chord into the beam it interrupts, or breaks it there.
void FitIntoBeam(StaffMeasure* staffMeasure, ScoreView* view, TimedObject* note, int voice)
{
    // A chord of one note spans nothing and owns its own stem.
    note->chordSpan = 0;
    note->stemOwner = 1;
    // The note is alone in its chord, so the next object is the first note of the following chord,
    // where the beam links are kept.
    TimedObject* after = ChordEditingTimed(note->next);
    if (!after || !LinkedBeam(after, after->previousInBeam))
        return;
    TimedObject* before = after->previousInBeam;
    // Joining needs a short enough value and the same grace setting as the beam; all four links
    // between the three chords are then set so the beam reads the same in both directions.
    if (EffectiveNoteValue(note) <= kEighthCode && note->grace == after->grace)
    {
        before->nextInBeam = note;
        note->previousInBeam = before;
        note->nextInBeam = after;
        after->previousInBeam = note;
        return;
    }
    BreakBeamAt(staffMeasure, view, before, after, voice);
    // Both ends are cleared after the break, so neither side still reaches over the new note.
    before->nextInBeam = nullptr;
    after->previousInBeam = nullptr;
}

// Tests that the object is properly linked, not that it is alone: the object before it must point
// at it, and the one after it, if there is one, must point back. An object without a predecessor
// fails, which covers objects already unlinked.
bool IsOnlyInVoice(ScoreObject* object)
{
    return object->previous && object->previous->next == object &&
           (!object->next || object->next->previous == object);
}

// The note of the note's tuplet that its tuplet objects move to, or null.
TimedObject* TupletHeir(TimedObject* note)
{
    // Unbeamed candidates must carry the same tuplet numbers and enclosing tuplet, or the bracket
    // would land on a note outside the group.
    auto sameTuplet = [note](TimedObject* t)
    {
        return t && t->tupletKind == note->tupletKind && t->tupletActual == note->tupletActual &&
               t->tupletNormal == note->tupletNormal && t->enclosingTuplet == note->enclosingTuplet;
    };
    auto* first = static_cast<TimedObject*>(FirstChordNote(note));
    TimedObject* beamFirst = first;
    // Follows the beam back to its first chord; the limit ends the walk when the links form a
    // ring.
    for (int guard = 0; LinkedBeam(beamFirst, beamFirst->previousInBeam) && guard < 4096; ++guard)
        beamFirst = beamFirst->previousInBeam;
    const bool beamed =
        LinkedBeam(first, first->previousInBeam) || LinkedBeam(first, first->nextInBeam);
    // Candidates are tried in a fixed order: the beam's first chord if it is another one, the next
    // head of this chord, the next chord in the beam, and for unbeamed notes the neighbours of the
    // same tuplet, the later one before the earlier ones.
    if (beamed && beamFirst != first)
        return beamFirst;
    if (TimedObject* next = ChordEditingTimed(NextChordNote(note)))
        return next;
    if (beamed && LinkedBeam(first, first->nextInBeam))
        return first->nextInBeam;
    if (beamed)
        return nullptr;
    if (TimedObject* after = ChordEditingTimed(NextAfterChord(note)); sameTuplet(after))
        return after;
    if (TimedObject* before = ChordEditingTimed(PreviousChordNote(note)); sameTuplet(before))
        return before;
    if (TimedObject* chord = ChordEditingTimed(PreviousChord(note)); sameTuplet(chord))
        return chord;
    return nullptr;
}

// The note's tuplets go to the heir keeping their corners; the heir, or
// null when nothing moved.
TimedObject* MoveTuplets(ScoreView* view, TimedObject* note)
{
    bool hasTuplet = false;
    for (ScoreObject* a = FirstAttachedObject(note); a; a = a->next)
        hasTuplet = hasTuplet || a->typeId == ObjectType::Tuplet;
    TimedObject* heir = hasTuplet ? TupletHeir(note) : nullptr;
    if (!heir)
        return nullptr;
    ScoreDocument* document = DocumentOfView(view);
    if (!FirstAttachedObject(heir) && !GetNoteAccidental(heir, document))
        return nullptr;
    // Bracket corners can only be worked out and stored while the view stands on a staff;
    // otherwise the tuplets move without them.
    const bool located = view && view->location.staff;
    for (ScoreObject* a = FirstAttachedObject(note); a;)
    {
        // The successor is read first because moving the object relinks or deletes it.
        ScoreObject* next = a->next;
        if (a->typeId == ObjectType::Tuplet)
        {
            auto* tuplet = static_cast<TupletObject*>(a);
            // The corners are taken while the tuplet still hangs on the old note, then stored
            // again relative to the heir's tick so that the bracket stays where it was.
            BracketCorners corners;
            if (located)
                tuplet->bracket.ComputeCorners(view, tuplet, &corners);
            // On a 0 result the tuplet may already be deleted, so it must not be touched after
            // that.
            if (MoveAttachment(view, a, heir) && located)
            {
                tuplet->anchor.tick = heir->tick;
                tuplet->bracket.StoreCorners(view, tuplet, &corners, 0,
                                             view->location.currentVoice);
            }
        }
        a = next;
    }
    return heir;
}

// Once the note has left, the heir's tuplets are placed over the group
// as it now stands (unless placed by hand).
void ReplaceMovedTuplets(ScoreView* view, TimedObject* heir)
{
    if (!heir || !view || !view->location.staff)
        return;
    for (ScoreObject* a = FirstAttachedObject(heir); a; a = a->next)
        if (a->typeId == ObjectType::Tuplet && !static_cast<TupletObject*>(a)->PlacedByHand())
            CycleTupletStyle(static_cast<TupletObject*>(a), view, 0, 0);
}
} // namespace

ObjectList* EnsureAttachedList(ScoreObject* note, ScoreDocument* document)
{
    TimedObject* t = ChordEditingTimed(note);
    if (!t)
        return nullptr;
    // The attached field may hold the placeholder, which is no real list; it is ruled out before
    // typeId is read through the pointer.
    if (t->attached && t->attached != kPlaceholderList && t->attached->typeId == ObjectType::List)
        return t->attached;
    t->attached = NewObjectList(document, note);
    return t->attached;
}

void InsertNoteInChord(ScoreObject* anyObjectOfTheVoice, ScoreDocument* document, ScoreObject* note)
{
    TimedObject* added = ChordEditingTimed(note);
    ObjectList* head = VoiceHeadFrom(anyObjectOfTheVoice);
    if (!added || !head)
        return;
    SetDocumentModified(document);
    ScoreObject* place = head;
    // Stops at the first object with a later tick, or with the same tick and an equal or greater
    // staffPosition. Adding position 4 to a chord with heads at 2 and 6 passes the 2, stops before
    // the 6 and links the note between them.
    while (TimedObject* t = ChordEditingTimed(place->next))
    {
        if (t->tick > added->tick ||
            (t->tick == added->tick && t->staffPosition >= added->staffPosition))
            break;
        place = t;
    }
    InsertChainAfter(place, note);
}

void TakeOverChordStem(TimedObject* newOwner, TimedObject* oldOwner)
{
    if (!newOwner || !oldOwner || newOwner == oldOwner)
        return;
    // The span counts the steps from the first head to the last, so it changes by the distance the
    // first head moves. With the old head at 4, a span of 6 and a new head at 2, diff is -2 and
    // the span becomes 8.
    const int diff = newOwner->staffPosition - oldOwner->staffPosition;
    int span = oldOwner->chordSpan - diff;
    span = span < 0 ? 0 : span > kMaxChordSpan ? kMaxChordSpan : span;
    newOwner->chordSpan = static_cast<std::uint8_t>(span);
    newOwner->stemLength = oldOwner->stemLength;
    // A stem length of zero or more is adjusted so its far end stays in place: a diff of -2 adds
    // 128 units. A negative length is passed on unchanged.
    if (oldOwner->stemLength >= 0)
        newOwner->stemLength = static_cast<std::int16_t>(oldOwner->stemLength - kStepUnits * diff);
    newOwner->nudge = oldOwner->nudge;
    newOwner->stemOwner = 1;
    // A link of the old owner to itself is dropped here; copied over, it would pass for a real
    // partner of the new owner.
    newOwner->previousInBeam =
        LinkedBeam(oldOwner, oldOwner->previousInBeam) ? oldOwner->previousInBeam : nullptr;
    newOwner->nextInBeam =
        LinkedBeam(oldOwner, oldOwner->nextInBeam) ? oldOwner->nextInBeam : nullptr;
    // The partners must point back at the new owner before the old one leaves, or the beam would
    // lead to a note outside the chord.
    if (newOwner->previousInBeam)
        newOwner->previousInBeam->nextInBeam = newOwner;
    if (newOwner->nextInBeam)
        newOwner->nextInBeam->previousInBeam = newOwner;
    oldOwner->previousInBeam = nullptr;
    oldOwner->nextInBeam = nullptr;
    oldOwner->nudge = 0;
    oldOwner->stemOwner = 0;
}

void InsertNoteInVoice(StaffMeasure* staffMeasure, ScoreView* view,
                       ScoreObject* anyObjectOfTheVoice, ScoreObject* note, int voice)
{
    TimedObject* added = ChordEditingTimed(note);
    ObjectList* head = VoiceHeadFrom(anyObjectOfTheVoice);
    if (!added || !head)
        return;
    ScoreDocument* document = DocumentOfView(view);
    // In an empty voice there is no chord, beam or cross-staff neighbour to repair, so the note is
    // just linked.
    if (!head->next)
    {
        InsertChainAfter(head, note);
        SetDocumentModified(document);
        return;
    }
    if (!IsNoteOrRest(head->next))
        return;
    InsertNoteInChord(head, document, note);
    CloseCrossStaff(staffMeasure, added);

    // First and last are asked for only after linking, since they now tell whether the note became
    // an outer head of its chord.
    TimedObject* first = ChordEditingTimed(FirstChordNote(added));
    TimedObject* last = ChordEditingTimed(LastChordNote(added));
    if (first != last)
        CopyChordRhythm(added, added == first ? last : first);
    // Attachments are kept at the chord's ends: a new first or last head takes them from the head
    // it displaces, while a note that lands in the middle takes none.
    if (added == first && NextChordNote(added))
        MoveAttachments(document, view, added->next, added, false);
    else if (added == last && PreviousChordNote(added))
        MoveAttachments(document, view, added->previous, added, false);

    // A head that is not the first must not own a stem or beam links, whatever it brought along.
    if (added != first)
    {
        added->stemOwner = 0;
        added->previousInBeam = nullptr;
        added->nextInBeam = nullptr;
        return;
    }
    // If the chord existed before, the former first head hands over its stem; if the note stands
    // alone, it may have landed inside a beam.
    if (TimedObject* old = ChordEditingTimed(NextChordNote(added)))
    {
        TakeOverChordStem(added, old);
        return;
    }
    FitIntoBeam(staffMeasure, view, added, voice);
}

// A result of 1 tells that the voice had a list; InsertNoteInVoice can still decline the object.
int AddNoteToVoice(StaffMeasure* staffMeasure, ScoreView* view, int voice, ScoreObject* note)
{
    ObjectList* list = staffMeasure ? staffMeasure->VoiceList(voice) : nullptr;
    if (!list)
        return 0;
    InsertNoteInVoice(staffMeasure, view, list, note, voice);
    return 1;
}

// Only the object's own beam links are cleared. Partners that point at it must be relinked before,
// as DetachNoteFromChord does. The result is the same object whether or not it was unlinked.
ScoreObject* UnlinkNoteFromVoice(ScoreObject* note, ScoreDocument* document)
{
    TimedObject* t = ChordEditingTimed(note);
    if (!t || !IsOnlyInVoice(t))
        return note;
    t->previous->next = t->next;
    if (t->next)
        t->next->previous = t->previous;
    t->previous = nullptr;
    t->next = nullptr;
    t->previousInBeam = nullptr;
    t->nextInBeam = nullptr;
    SetDocumentModified(document);
    return note;
}

// A 0 has two meanings: with no object or with an owner that is no note or rest, nothing was
// touched; otherwise the object was refused and is gone.
int MoveAttachment(ScoreView* view, ScoreObject* object, ScoreObject* newOwner)
{
    if (!object || !IsNoteOrRest(newOwner))
        return 0;
    UnlinkObject(object);
    if (InsertUniqueMark(newOwner, DocumentOfView(view), object))
        return 1;
    // A repeated accent has no place on the new owner; left unlinked it
    // would be lost without being freed.
    object->Delete(view, nullptr, 0);
    return 0;
}

void MoveAttachments(ScoreDocument* document, ScoreView* view, ScoreObject* from, ScoreObject* to,
                     bool onlyKeptOnRest)
{
    if (!IsNoteOrRest(to))
        return;
    for (ScoreObject* a = FirstAttachedObject(from); a;)
    {
        // Read before the move, because unlinking or deleting the object ends its use as a step in
        // this list.
        ScoreObject* next = a->next;
        const bool moves =
            onlyKeptOnRest ? a->KeepOnRest() == 1
                           : a->typeId != ObjectType::Accidental && a->typeId != ObjectType::Tie;
        if (moves)
        {
            UnlinkObject(a);
            if (!InsertUniqueMark(to, document, a))
                a->Delete(view, nullptr, 0);
        }
        a = next;
    }
}

// Does nothing unless the view stands on a staff measure and the note is properly linked. The
// steps rely on the note still being in its chord, so unlinking comes near the end; the note
// itself is not freed.
void DetachNoteFromChord(ScoreObject* note, ScoreView* view, int voice, int redraw)
{
    TimedObject* t = ChordEditingTimed(note);
    if (!t || !view || !view->location.staffMeasure || !IsOnlyInVoice(t))
        return;
    StaffMeasure* staffMeasure = view->location.staffMeasure;
    ScoreDocument* document = view->document;
    TimedObject* first = ChordEditingTimed(FirstChordNote(t));
    TimedObject* last = ChordEditingTimed(LastChordNote(t));
    TimedObject* before = ChordEditingTimed(PreviousChordNote(t));
    TimedObject* after = ChordEditingTimed(NextChordNote(t));

    // Ties go first, while the note and its neighbours can still be found through the list.
    if (t->tieStarts)
        RemoveNoteTie(view, t, redraw);
    if (t->tieEnds)
        DetachTieEnd(view, t, voice, redraw);

    // The last note of a chord takes the whole chord away, so beams that cross a barline have to
    // be cut here; beams inside the measure are closed up further down.
    if (first == t && last == t)
    {
        ScoreObject* lastOfVoice = LastInChain(t);
        CutTiesAndBeamsOfChord(view, FirstChordNote(lastOfVoice), redraw, voice);
        // The partners are read only after the cut above, so that links it may have removed are
        // not followed.
        TimedObject* previousChord = LinkedBeam(t, t->previousInBeam) ? t->previousInBeam : nullptr;
        TimedObject* nextChord = LinkedBeam(t, t->nextInBeam) ? t->nextInBeam : nullptr;
        if (previousChord && previousChord->beamToNextMeasure)
        {
            // With redraw, the drawn beam group is deleted while its links are still whole and
            // built again after the break; without redraw only the links change.
            if (redraw)
                DeleteNoteBeamGroup(view, previousChord, redraw);
            BreakBeamBetween(staffMeasure, view, previousChord, t, voice);
            if (redraw)
                CreateBeamGroup(view, previousChord, voice, 0, redraw);
        }
        if (nextChord && nextChord->beamFromPreviousMeasure)
        {
            if (redraw)
                DeleteNoteBeamGroup(view, nextChord, redraw);
            BreakBeamBetween(staffMeasure, view, t, nextChord, voice);
            if (redraw)
                CreateBeamGroup(view, nextChord, voice, 0, redraw);
        }
    }

    // Tuplets move before the other attachments, which would otherwise carry them to the
    // neighbouring head instead of the chosen heir.
    TimedObject* tupletHeir = MoveTuplets(view, t);
    // Whatever is left goes to the next head, else to the one before; a note alone in its chord
    // keeps it.
    if (after)
        MoveAttachments(document, view, t, after, false);
    else if (before)
        MoveAttachments(document, view, t, before, false);

    if (t == first)
    {
        if (after)
            TakeOverChordStem(after, t);
        else
        {
            // The whole chord leaves, so its beam neighbours are linked to each other; at the end
            // of a beam the remaining partner gets null.
            TimedObject* p = LinkedBeam(t, t->previousInBeam) ? t->previousInBeam : nullptr;
            TimedObject* n = LinkedBeam(t, t->nextInBeam) ? t->nextInBeam : nullptr;
            if (p)
                p->nextInBeam = n;
            if (n)
                n->previousInBeam = p;
        }
    }
    else if (t == last && before)
    {
        // The span shrinks to the new last head: with a span of 8, the leaving head at 10 and the
        // one before at 7, it becomes 5. A head from the middle changes neither stem nor span.
        const int span = first->chordSpan + before->staffPosition - t->staffPosition;
        first->chordSpan = static_cast<std::uint8_t>(span < 0 ? 0 : span);
    }
    // Must follow the beam repair above, since it clears the note's own links that the repair
    // reads.
    UnlinkNoteFromVoice(t, document);
    ReplaceMovedTuplets(view, tupletHeir);
}

namespace
{
// The document a note or rest belongs to: its staff measure's, else the
// view's, else the fallback.
ScoreDocument* DocumentOfNote(ScoreObject* note, ScoreView* view, ScoreDocument* fallback)
{
    ScoreObject* owner = OwnerOf(note);
    if (owner && owner->typeId == ObjectType::StaffMeasure)
        if (ScoreDocument* document = static_cast<StaffMeasure*>(owner)->Document())
            return document;
    return view && view->document ? view->document : fallback;
}
} // namespace

// Works all or nothing: if a single attached object cannot be cloned, the copy is deleted and the
// result is null. The copy is not put into a voice here.
ScoreObject* CopyTimedObject(ScoreObject* object, ScoreView* view, ScoreDocument* document)
{
    TimedObject* source = ChordEditingTimed(object);
    if (!source || !document || !document->pool)
        return nullptr;
    if (source->attached &&
        (source->attached == kPlaceholderList || source->attached->typeId != ObjectType::List))
        return nullptr;
    TimedObject* copy = nullptr;
    if (source->typeId == ObjectType::Note)
        copy = NoteObject::ConstructCopy(document->pool->Alloc(sizeof(NoteObject)), source);
    else
        copy = RestObject::ConstructCopy(document->pool->Alloc(sizeof(RestObject)), source);
    if (!copy)
        return nullptr;
    ScoreObject* attached = FirstAttachedObject(source);
    if (!attached)
        return copy;
    // If no list can be made, the tail is null too; the loop is then skipped and the check after
    // it deletes the copy.
    ObjectList* list = EnsureAttachedList(copy, document);
    ScoreObject* tail = list;
    // The marks' fonts are looked up where they come from.
    ScoreDocument* from = DocumentOfNote(source, view, document);
    for (ScoreObject* a = attached; a && tail; a = a->next)
    {
        ScoreObject* clone = a->Clone(from, document);
        if (!clone)
        {
            copy->Delete(view, nullptr, 0);
            return nullptr;
        }
        // Each clone goes behind the one before, which keeps the order of the source.
        InsertChainAfter(tail, clone);
        tail = clone;
    }
    if (!list)
    {
        copy->Delete(view, nullptr, 0);
        return nullptr;
    }
    return copy;
}

