/*
 * Keeps the contents of one staff in one measure: packed settings, a list of attached objects and
 * four doubly linked voice chains behind list heads. Walks over a voice take chords as runs of
 * equal ticks and end at the first object that is not a note or rest. Lists are made on first use
 * through the staff's document, so staff must be set before anything is added. Entry positions
 * come from NextFreeTick, and AlignVoiceTicks uses the same rule to move chords already entered.
 * Repair works by cutting a chain at the first link or order it cannot accept.
 */
#include "model/StaffMeasure.h"

#include "model/ObjectChains.h"
#include "model/ObjectList.h"
#include "model/ScoreDocument.h"
#include "model/Staff.h"
#include "model/ViewAccess.h"
#include "notes/NoteDuration.h"
#include "notes/TimedObject.h"
#include "signs/ClefObject.h"
#include "signs/KeySignatureObject.h"

#include <new>

std::uint8_t gDefaultClef = 0;
// Key index 7: no accidentals (0 would be seven flats).
std::uint8_t gDefaultKey = 7;
std::uint8_t gDefaultBeats = 4;
// 4 << 10 is 4096, the same as kWholeTicks.
std::uint8_t gDefaultBeatShift = 10;

namespace
{
// The null result ends a voice walk both at the end of the chain and at an object of another type,
// such as the list head met when going backwards.
TimedObject* AsTimed(ScoreObject* object)
{
    return IsNoteOrRest(object) ? static_cast<TimedObject*>(object) : nullptr;
}

// The next object of the voice when it is a note or rest of the same chord.
TimedObject* NextInChord(TimedObject* note)
{
    // Chords need exactly equal ticks here: notes at 100 and 105 are two chords, although
    // kSameTick makes them one entry position.
    TimedObject* next = AsTimed(note->next);
    return next && next->tick == note->tick ? next : nullptr;
}

// The first note of the next chord of the voice, or null.
TimedObject* NextChordOf(TimedObject* first)
{
    TimedObject* note = first;
    while (TimedObject* next = NextInChord(note))
        note = next;
    return AsTimed(note->next);
}

// The first note of the chord that holds note.
TimedObject* ChordStartOf(TimedObject* note)
{
    while (true)
    {
        TimedObject* before = AsTimed(note->previous);
        // A back link counts only when the object it names points forward to note again, because
        // the repair passes call this on chains whose first back link has not been checked.
        if (!before || before->next != note || before->tick != note->tick)
            return note;
        note = before;
    }
}

// Ends the chain at object. The objects behind it are not deleted, and their own links stay as
// they are.
void CutAfter(ScoreObject* object)
{
    object->next = nullptr;
}

int RoundUpToGrid(int tick)
{
    // 33 gives 64, while 32 stays 32.
    return (tick + StaffMeasure::kEntryGrid - 1) / StaffMeasure::kEntryGrid *
           StaffMeasure::kEntryGrid;
}

// The code of the nearest sign of the type attached strictly before tick.
int NearestSignCode(ObjectList* list, std::uint32_t type, int tick, int own)
{
    // Nothing can lie strictly before tick 0, so the sign at the start of the measure holds there.
    if (tick == 0 || !list || !list->next)
        return own;
    int best = -1;
    int result = own;
    // Attach inserts at the head, so the list need not be in tick order and is searched to its
    // end. For tick 1500, signs at 512 and 1024 are 988 and 476 away, and the one at 1024 wins.
    for (ScoreObject* o = list->next; o; o = o->next)
    {
        if (o->typeId != type)
            continue;
        const int at = o->Tick();
        if (at >= tick)
            continue;
        if (best < 0 || tick - at < best)
        {
            best = tick - at;
            result = type == ObjectType::Clef ? static_cast<ClefObject*>(o)->code
                                              : static_cast<KeySignatureObject*>(o)->code;
        }
    }
    return result;
}

// Pass 1: every object's next must point back at it and be a note or rest.
void RepairBackLinks(ObjectList* list)
{
    for (ScoreObject* o = list->next; o && o->next; o = o->next)
    {
        ScoreObject* next = o->next;
        if (next->previous == o && IsNoteOrRest(next))
            continue;
        // Here o is the last object that stays. Its chord loses the beam link if the partner does
        // not point back, or if the back link of next does not lead to a note or rest.
        TimedObject* first = AsTimed(o) ? ChordStartOf(AsTimed(o)) : nullptr;
        ScoreObject* back = next->previous;
        if (first && first->nextInBeam &&
            (!IsNoteOrRest(back) || first->nextInBeam->previousInBeam != first))
            first->nextInBeam = nullptr;
        CutAfter(o);
        return;
    }
}

// Pass 2: the beam links of consecutive chords must agree.
void RepairBeamLinks(ObjectList* list)
{
    TimedObject* chord = AsTimed(list->next);
    if (!chord)
        return;
    // Tells whether a beam should reach the current chord from the one before it; for the first
    // chord that can only be a beam from the previous measure.
    bool linkedFromBefore = chord->beamFromPreviousMeasure != 0;
    TimedObject* previous = nullptr;
    for (; chord; previous = chord, chord = NextChordOf(chord))
    {
        TimedObject* following = NextChordOf(chord);
        // A beam link may differ from the following chord when one of the two is grace and the
        // other is not, since the beam then passes over the chords between.
        if (chord->nextInBeam && following && following->grace == chord->grace &&
            chord->nextInBeam != following)
        {
            chord->nextInBeam = nullptr;
            CutAfter(chord);
            return;
        }
        const bool skip = previous && previous->grace != chord->grace;
        if (!skip)
        {
            if (!chord->previousInBeam)
            {
                if (linkedFromBefore && previous)
                {
                    previous->nextInBeam = nullptr;
                    CutAfter(previous);
                    return;
                }
            }
            else if (linkedFromBefore)
            {
                // A first chord beamed from the previous measure may name itself as its
                // predecessor; that link is cleared and the chord stays.
                if (chord->previousInBeam == chord)
                    chord->previousInBeam = nullptr;
                if (previous && chord->previousInBeam != previous)
                {
                    previous->nextInBeam = nullptr;
                    CutAfter(previous);
                    return;
                }
            }
            else if (previous)
            {
                // This chord claims a predecessor that has no beam link forward, so the chain ends
                // before it. For a first chord, in the branch below, clearing the claim is enough.
                previous->nextInBeam = nullptr;
                CutAfter(previous);
                return;
            }
            else
                chord->previousInBeam = nullptr;
        }
        // A beam link with no chord after it in this voice puts no demand on a successor.
        linkedFromBefore = chord->nextInBeam && following;
    }
}

// Pass 3: ticks never decrease, nor staff positions within a chord; a
// repeated head of a chord leaves the chain.
void RepairOrder(ObjectList* list)
{
    TimedObject* before = AsTimed(list->next);
    while (before)
    {
        TimedObject* note = AsTimed(before->next);
        if (!note)
            return;
        const bool sameChord = note->tick == before->tick;
        // Staff positions 3, 5, 4 at one tick end the chain after 5. The chord's beam link is
        // cleared too, as its partner would lie in the part cut off.
        if (note->tick < before->tick || (sameChord && note->staffPosition < before->staffPosition))
        {
            ChordStartOf(before)->nextInBeam = nullptr;
            CutAfter(before);
            return;
        }
        if (sameChord && note->staffPosition == before->staffPosition)
        {
            // before stays where it is, so it is compared with the next note as well: positions 3,
            // 3, 3, 5 become 3, 5.
            before->next = note->next;
            if (note->next)
                note->next->previous = before;
            continue;
        }
        before = note;
    }
}
} // namespace

// Null memory gives null, so the result of AllocStaffMeasure can be passed in directly. staff and
// column stay null and are for the caller to set.
StaffMeasure* StaffMeasure::ConstructDefault(void* memory)
{
    if (!memory)
        return nullptr;
    auto* measure = new (memory) StaffMeasure();
    measure->clefKey =
        static_cast<std::uint16_t>((gDefaultClef & 0x0F) | (gDefaultKey & 0x0F) << 4);
    measure->beats = gDefaultBeats;
    measure->beatShift = gDefaultBeatShift;
    return measure;
}

int StaffMeasure::Assign(ScoreObject* other)
{
    // The measure's own kKeptBit survives and is not taken from other. The reset comes before the
    // type check, so after a return of 0 the time is zero, which TimeSignatureTicks reads as a
    // whole note. Lists still owned must be released first, since their pointers are lost here.
    clefKey &= kKeptBit;
    hideFlags = 0;
    beats = 0;
    beatShift = 0;
    showFlags = 0;
    attached = nullptr;
    for (ObjectList*& voice : voices)
        voice = nullptr;
    if (!other || other->typeId != ObjectType::StaffMeasure)
        return 0;
    const auto* previous = static_cast<StaffMeasure*>(other);
    clefKey = static_cast<std::uint16_t>(
        clefKey | (previous->clefKey & (kClefMask | kKeyMask | kSymbolTime)));
    beats = previous->beats;
    beatShift = previous->beatShift;
    return 1;
}

ScoreDocument* StaffMeasure::Document() const
{
    return staff ? staff->document : nullptr;
}

int StaffMeasure::TimeSignatureTicks() const
{
    // The limit on the shift keeps the result within an int. 3 beats with shift 10 give 3072; a
    // zero result or a larger shift gives 4096.
    const int ticks = beatShift < 16 ? beats << beatShift : 0;
    return ticks ? ticks : kWholeTicks;
}

// Also clears a placeholder out of the field, so later code finds either null or a real list.
// VoiceField is const and leaves the placeholder in place.
ObjectList* StaffMeasure::AttachedField()
{
    if (attached == kPlaceholderList)
        attached = nullptr;
    return attached;
}

ObjectList* StaffMeasure::AttachedList()
{
    if (!AttachedField() && staff)
        attached = NewObjectList(staff->document, this);
    return attached;
}

ScoreObject* StaffMeasure::FirstAttached()
{
    ObjectList* list = AttachedField();
    return list ? list->next : nullptr;
}

void StaffMeasure::Attach(ScoreObject* object)
{
    ObjectList* list = AttachedList();
    if (list && object)
        InsertChainAfter(list, object);
    SetDocumentModified(Document());
}

ObjectList* StaffMeasure::VoiceList(int voice)
{
    if (voice < 0 || voice >= kVoices)
        return nullptr;
    // The reference lets the new list replace a null or placeholder entry directly. Without a
    // staff there is no document to take a list from, and the entry stays unchanged.
    ObjectList*& field = voices[voice];
    if (field && field != kPlaceholderList)
        return field;
    if (!staff)
        return nullptr;
    return field = NewObjectList(staff->document, this);
}

int StaffMeasure::VoicesEmpty() const
{
    for (int v = 0; v < kVoices; ++v)
        if (FirstInVoice(v))
            return 0;
    return 1;
}

// Asks without creating lists; a voice whose list holds no note or rest at its front counts as
// empty.
int StaffMeasure::IsEmpty()
{
    return !FirstAttached() && VoicesEmpty() ? 1 : 0;
}

ScoreObject* StaffMeasure::LastAtOrBefore(int tick, int voice) const
{
    TimedObject* found = nullptr;
    // The walk goes on after a match, so a chord yields its last note. For tick 100 a note at 115
    // still counts and one at 116 does not.
    for (TimedObject* o = AsTimed(FirstInVoice(voice)); o; o = AsTimed(o->next))
        if (o->tick < tick + kSameTick)
            found = o;
    return found;
}

int ShiftTicksFrom(ScoreObject* object, int fromTick, int delta)
{
    ScoreObject* head = object;
    // Any object of the list will do as a starting point, because the head is found through the
    // back links.
    while (head && head->typeId != ObjectType::List)
        head = head->previous;
    if (!head)
        return 0;
    ScoreObject* o = head->next;
    // Objects up to 15 ticks early move too: from 512 on, one at 497 is shifted and one at 496
    // stays.
    while (o && fromTick - o->Tick() >= StaffMeasure::kSameTick)
        o = o->next;
    for (; o; o = o->next)
    {
        // Objects shifted before this point keep their new ticks, and the result is still 1.
        if (o->Tick() + delta < 0)
            break;
        o->ShiftTick(delta);
    }
    return 1;
}

int StaffMeasure::ShiftVoiceTicks(int voice, int fromTick, int delta)
{
    ScoreObject* first = FirstInVoice(voice);
    return first ? ShiftTicksFrom(first, fromTick, delta) : 1;
}

int StaffMeasure::NextFreeTick(int voice, int tick, int useTuplets, int) const
{
    if (voice < 0 || voice >= kVoices)
        return 0;
    int result = 0;
    const TimedObject* lastPassed = nullptr;
    for (TimedObject* chord = AsTimed(FirstInVoice(voice)); chord; chord = NextChordOf(chord))
    {
        // A chord at or after tick, or less than 16 before it, gives its own position. Otherwise
        // the end of the last chord passed counts, however late tick is: after a single chord at 0
        // lasting 1024 ticks, a wanted 3000 gives 1024. An empty voice gives 0.
        if (chord->tick >= tick || tick - chord->tick < kSameTick)
        {
            result = chord->tick;
            break;
        }
        result = chord->tick + NoteLayoutDuration(chord);
        lastPassed = chord;
    }
    if (result < 0)
        result = 0;
    if ((lastPassed && lastPassed->tupletKind) || useTuplets)
    {
        const int groups = FindTupletGroups(const_cast<StaffMeasure*>(this), voice);
        for (int i = 0; i < groups && i < kMaxTupletGroups; ++i)
        {
            const TupletGroup& g = gTupletGroups[i];
            if (!g.first)
                continue;
            // A group inside another starts where the enclosing ratio puts
            // it, off the entry grid.
            const int start = g.inner ? g.firstTick : RoundUpToGrid(g.firstTick);
            if (result < start)
                continue;
            const int end = start + g.groupTicks;
            // Unit lengths are whole ticks and may fall short of the group: three units of 341 end
            // at 1023 in a group of 1024, so 1023 moves on to 1024.
            if (!g.open && result >= start + g.unitCount * g.unitTicks && result <= end)
                result = end;
            // Positions inside a group are returned unrounded, since the grid would turn 341 into
            // 352 and break the tuplet's spacing.
            if (result < end)
                return result;
        }
    }
    return RoundUpToGrid(result);
}

namespace
{
// A voice whose chords stand on the entry grid, in order and outside
// tuplets, is one the passes below leave as it is: each chord's free tick
// is then its own.
bool VoiceOnGrid(StaffMeasure* cell, int voice)
{
    int last = 0;
    for (TimedObject* o = AsTimed(cell->FirstInVoice(voice)); o; o = AsTimed(o->next))
    {
        if (o->tick % StaffMeasure::kEntryGrid != 0 || o->tick < last || o->tupletKind)
            return false;
        last = o->tick;
    }
    return true;
}
} // namespace

void StaffMeasure::AlignVoiceTicks(int voice)
{
    if (VoiceOnGrid(this, voice))
        return;
    // Moving one chord can change the free tick of others, so the voice is gone through again
    // until nothing moves, at most kAlignPasses times.
    for (int pass = 0; pass < kAlignPasses; ++pass)
    {
        bool moved = false;
        for (TimedObject* chord = AsTimed(FirstInVoice(voice)); chord; chord = NextChordOf(chord))
        {
            const int at = chord->tick;
            const int p = NextFreeTick(voice, at, chord->tupletKind, 0);
            // Chords only move later, and by less than kAlignReach: one at 33 goes to 64.
            if (p <= at || p - at >= kAlignReach)
                continue;
            // Takes along the other notes of the chord and any later object with a smaller tick,
            // so that none falls behind the moved chord.
            for (TimedObject* o = chord; o; o = AsTimed(o->next))
                if (o->tick <= at)
                    o->tick = static_cast<std::uint16_t>(p);
            moved = true;
        }
        if (!moved)
            break;
    }
}

int StaffMeasure::RepairVoiceChain(int voice)
{
    ObjectList* list = VoiceField(voice);
    if (!list || !IsNoteOrRest(list->next))
        return 1;
    // The order matters: the beam and order passes follow chords through links that the first pass
    // has checked. The result is 1 whether or not something was cut.
    RepairBackLinks(list);
    RepairBeamLinks(list);
    RepairOrder(list);
    return 1;
}

// A clef standing exactly at tick does not count yet; with none before it, the clef at the start
// of the measure applies.
int StaffMeasure::ClefAt(int tick)
{
    return NearestSignCode(AttachedField(), ObjectType::Clef, tick, Clef());
}

int StaffMeasure::KeyAt(int tick)
{
    return NearestSignCode(AttachedField(), ObjectType::KeySignature, tick, Key());
}

void StaffMeasure::DeleteVoice(ScoreView* view, int voice)
{
    ObjectList* list = VoiceField(voice);
    if (!list)
        return;
    // The objects go before their list head, and the field is cleared so that VoiceList can make a
    // new list later.
    list->DeleteFollowing(view, 0);
    list->Delete(view, nullptr, 0);
    voices[voice] = nullptr;
}

void StaffMeasure::DeleteVoices(ScoreView* view)
{
    for (int v = 0; v < kVoices; ++v)
        DeleteVoice(view, v);
}

// keepParts reaches the attached objects only; DeleteVoice passes 0 for the notes and rests.
void StaffMeasure::ReleaseParts(ScoreView* view, int keepParts)
{
    if (ObjectList* list = AttachedField())
    {
        list->DeleteFollowing(view, keepParts);
        list->Delete(view, nullptr, keepParts);
        attached = nullptr;
    }
    DeleteVoices(view);
}

void StaffMeasure::SetHideFlags(std::uint8_t mask, int on)
{
    hideFlags = static_cast<std::uint8_t>(on ? hideFlags | mask : hideFlags & ~mask);
}

void StaffMeasure::SetShowFlags(std::uint8_t mask, int on)
{
    showFlags = static_cast<std::uint8_t>(on ? showFlags | mask : showFlags & ~mask);
}

void* AllocStaffMeasure(ScoreDocument* document)
{
    if (!document || !document->pool)
        return nullptr;
    return document->pool->Alloc(static_cast<std::ptrdiff_t>(sizeof(StaffMeasure)));
}

void AttachToCurrent(ScoreView* view, ScoreObject* object, int ownerKind)
{
    if (!view || !object)
        return;
    ObjectList* list = nullptr;
    const ViewPlace at = Views().Place(view);
    if (ownerKind == OwnerKindOf::Page && at.page)
        list = &at.page->pageObjects;
    else if ((ownerKind == OwnerKindOf::StaffMeasure || ownerKind == OwnerKindOf::MeasureColumn) &&
             at.staffMeasure)
        list = at.staffMeasure->AttachedList();
    else if (ownerKind == OwnerKindOf::Staff && at.staff &&
             object->typeId == ObjectType::StaffLabel)
        list = &at.staff->staffObjects;
    // Also reached when AttachedList could not make a list. The object is then not inserted and,
    // unlike in Attach, the document is not marked modified.
    if (!list)
        return;
    InsertChainAfter(list, object);
    SetDocumentModified(Views().Document(view));
}
