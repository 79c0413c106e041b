/*
 * Works out where rests sit on the staff and exchanges notes and rests in place. RestPosition
 * reads a row table by duration code and adjusts the result when voices share the measure; on the
 * way it may move rests already there, so it is not a mere query. The two conversions keep one
 * order: allocate the new object, copy the rhythm fields and beam links, take over the place in
 * the voice list, then mend the beam neighbours. They leave the replaced object unlinked but do
 * not free it.
 */
#include "notes/RestPlacement.h"

#include "model/ObjectChains.h"
#include "model/ObjectList.h"
#include "model/ScoreDocument.h"
#include "model/StaffMeasure.h"
#include "notes/ChordEditing.h"
#include "notes/ChordNavigation.h"
#include "notes/NoteObject.h"
#include "notes/NoteServices.h"
#include "notes/RestObject.h"
#include "view/ScoreView.h"

// Option "BeamToRests".
std::uint8_t gBeamToRests = 1;

namespace
{
// The table covers codes 4 to 13: code 10 reads column 10 - 4 = 6. RestRowPosition answers 0 for a
// code outside that range.
constexpr int kFirstRowCode = 4;
constexpr int kRowCodes = 10;
constexpr std::int8_t kRestRows[4][kRowCodes] = {
    {3, 1, -1, -3, -3, -5, -4, -4, -4, -4},
    {-8, -8, -8, -8, -8, -8, -8, -8, -6, -6},
    {7, 5, 3, 1, -1, -1, 0, 0, 2, 2},
    {6, 6, 6, 6, 6, 4, 6, 2, 2, 2},
};
constexpr int kRestPlacementMiddleLine = -4;

void SetRestPlace(TimedObject* rest, int position)
{
    if (!rest->crossStaff)
        rest->otherStaffPosition = static_cast<std::int8_t>(position);
    rest->staffPosition = static_cast<std::int8_t>(position);
}

// Moves the rests of a voice that lie past a limit (below it when raise is
// set, above it otherwise) to the limit of their own code.
void MoveRestsOfVoice(StaffMeasure* staffMeasure, int voice, bool raise,
                      int (*limit)(int durationCode))
{
    for (ScoreObject* o = staffMeasure->FirstInVoice(voice); o; o = o->next)
    {
        if (o->typeId != ObjectType::Rest)
            continue;
        auto* rest = static_cast<TimedObject*>(o);
        const int bound = limit(rest->durationCode);
        // Positions grow downward, so raising a rest means a smaller number: with a bound of -8, a
        // rest at -6 goes to -8 and one at -10 stays.
        if (raise ? rest->staffPosition > bound : rest->staffPosition < bound)
            SetRestPlace(rest, bound);
    }
}

// Puts the replacement in the place of the original in its voice list and
// in its beam chain (whose links the replacement already holds).
void ReplaceInVoice(TimedObject* original, TimedObject* replacement)
{
    replacement->previous = original->previous;
    replacement->next = original->next;
    if (original->previous)
        original->previous->next = replacement;
    if (original->next)
        original->next->previous = replacement;
    original->previous = nullptr;
    original->next = nullptr;
    // The original ends without links, but its beam neighbours still point at it; the caller has
    // to turn or clear those links next.
    original->previousInBeam = nullptr;
    original->nextInBeam = nullptr;
}

void RelinkBeamNeighbours(TimedObject* object)
{
    // A link to the object itself stands for no neighbour and is cleared, so that the lines below
    // do not tie the object to itself.
    if (object->previousInBeam == object)
        object->previousInBeam = nullptr;
    if (object->nextInBeam == object)
        object->nextInBeam = nullptr;
    if (object->previousInBeam)
        object->previousInBeam->nextInBeam = object;
    if (object->nextInBeam)
        object->nextInBeam->previousInBeam = object;
}

StaffMeasure* StaffMeasureOf(ScoreObject* object, ScoreView* view)
{
    // The owner can be found only while the object is in its list, so ConvertNoteToRest asks
    // before ReplaceInVoice.
    ScoreObject* owner = OwnerOf(object);
    if (owner && owner->typeId == ObjectType::StaffMeasure)
        return static_cast<StaffMeasure*>(owner);
    return view ? view->location.staffMeasure : nullptr;
}
} // namespace

int RestRowPosition(RestRow row, int code)
{
    if (code < kFirstRowCode || code >= kFirstRowCode + kRowCodes)
        return 0;
    return kRestRows[static_cast<int>(row)][code - kFirstRowCode];
}

int RestPosition(StaffMeasure* staffMeasure, ScoreView* view, int code, int voice)
{
    int mask = 0;
    for (int v = 0; staffMeasure && v < StaffMeasure::kVoices; ++v)
        if (staffMeasure->FirstInVoice(v))
            mask |= 1 << v;
    const int currentVoices = view ? view->voiceMask : 0;
    // Each occupied voice v sets bit v: an empty measure gives 0, voice 0 alone 1, voices 0 and 1
    // together 3. Below 2 nothing but voice 0 has content, and the simple places apply unless the
    // view's voiceMask is nonzero.
    if (mask < 2 && currentVoices == 0)
    {
        switch (voice)
        {
        case 0:
            return RestRowPosition(RestRow::Single, code);
        case 1:
            return RestRowPosition(RestRow::Upper, code);
        case 2:
        case 3:
            return RestRowPosition(RestRow::Lower, code);
        default:
            return 0;
        }
    }
    // From here on the voices share the staff. Voice 0's rests are brought up to the Upper row
    // whichever voice was asked about.
    if (staffMeasure)
        MoveRestsOfVoice(staffMeasure, 0, true,
                         [](int c) { return RestRowPosition(RestRow::Upper, c); });
    const int upper = RestRowPosition(RestRow::Upper, code);
    const int lower = RestRowPosition(RestRow::Lower, code);
    const int separation = RestRowPosition(RestRow::Separation, code);
    switch (voice)
    {
    // Voice 0 gives way by the separation when voice 1 is occupied, and voice 3 when voice 2 is.
    // Cases 1 and 2 reach the same spacing from the other side, by moving the rests that voices 0
    // and 3 already hold.
    case 0:
        return mask & 2 ? upper - separation : upper;
    case 1:
        if (staffMeasure)
            MoveRestsOfVoice(staffMeasure, 0, true,
                             [](int c) {
                                 return RestRowPosition(RestRow::Upper, c) -
                                        RestRowPosition(RestRow::Separation, c);
                             });
        return upper;
    case 2:
        if (staffMeasure)
            MoveRestsOfVoice(staffMeasure, 3, false,
                             [](int c) {
                                 return RestRowPosition(RestRow::Lower, c) +
                                        RestRowPosition(RestRow::Separation, c);
                             });
        return lower;
    case 3:
        return mask & 4 ? lower + separation : lower;
    default:
        return 0;
    }
}

RestObject* CreateRestAt(StaffMeasure* staffMeasure, ScoreView* view, int voice, int tick, int code,
                         int dots, int hidden)
{
    ScoreDocument* document = staffMeasure ? staffMeasure->Document() : nullptr;
    if (!document && view)
        document = view->document;
    if (!document || !document->pool)
        return nullptr;
    RestObject* rest = RestObject::ConstructForFactory(document->pool->Alloc(sizeof(RestObject)));
    if (!rest)
        return nullptr;
    rest->tick = static_cast<std::uint16_t>(tick);
    rest->durationCode = static_cast<std::uint8_t>(code);
    rest->dots = static_cast<std::uint8_t>(dots & 3);
    // Found before the rest is added, so the voices counted are those that already held something.
    SetRestPlace(rest, RestPosition(staffMeasure, view, code, voice));
    rest->hidden = hidden ? 1 : 0;
    rest->tupletKind = rest->tupletActual = rest->tupletNormal = rest->enclosingTuplet = 0;
    // Success takes both a nonzero answer and a previous link; otherwise the rest goes back to the
    // pool.
    if (!AddNoteToVoice(staffMeasure, view, voice, rest) || !rest->previous)
    {
        document->pool->Free(rest);
        return nullptr;
    }
    return rest;
}

void CopyRhythmFields(TimedObject* target, const TimedObject* source)
{
    if (!target || !source)
        return;
    target->tupletKind = source->tupletKind;
    target->tupletActual = source->tupletActual;
    target->tupletNormal = source->tupletNormal;
    target->enclosingTuplet = source->enclosingTuplet;
    target->SetFlagsA(source->FlagsA());
    target->stemOwner = source->stemOwner;
    target->nudge = source->nudge;
    // Copies the links one way only: the neighbours point at the source until RelinkBeamNeighbours
    // runs.
    target->previousInBeam = source->previousInBeam;
    target->nextInBeam = source->nextInBeam;
}

RestObject* ConvertNoteToRest(ScoreDocument* document, ScoreView* view, int voice,
                              ScoreObject* object)
{
    if (!IsNoteOrRest(object) || !document || !document->pool)
        return nullptr;
    auto* note = static_cast<TimedObject*>(object);
    if (PreviousChordNote(note) || NextChordNote(note))
        return nullptr;
    RestObject* rest = RestObject::ConstructForFactory(document->pool->Alloc(sizeof(RestObject)));
    if (!rest)
        return nullptr;
    rest->Assign(note);
    MoveAttachments(document, view, note, rest, true);
    SetRestPlace(rest, RestPosition(StaffMeasureOf(note, view), view, note->durationCode, voice));
    rest->stemLength = 0;
    rest->chordSpan = 0;
    rest->staccato = 0;
    rest->legato = 0;
    rest->stemHidden = 1;
    const bool beamed = (note->previousInBeam && note->previousInBeam != note) ||
                        (note->nextInBeam && note->nextInBeam != note);
    rest->beamsHidden = beamed ? 0 : 1;
    rest->soundHidden = 1;
    rest->noteheadKind = TimedObject::kRestHead;
    CopyRhythmFields(rest, note);
    rest->beamStartOffset = note->beamStartOffset;
    TimedObject* before = rest->previousInBeam;
    TimedObject* after = rest->nextInBeam;
    ReplaceInVoice(note, rest);
    if (gBeamToRests)
        RelinkBeamNeighbours(rest);
    else
    {
        // Splits the beam at the rest: in a chain A, note, B, the forward link of A and the
        // backward link of B are cleared. Both still point at the old note, because ReplaceInVoice
        // leaves the neighbours' beam links alone.
        if (before && before->nextInBeam == note)
            before->nextInBeam = nullptr;
        if (after && after->previousInBeam == note)
            after->previousInBeam = nullptr;
        rest->previousInBeam = nullptr;
        rest->nextInBeam = nullptr;
    }
    SetDocumentModified(document);
    return rest;
}

NoteObject* ConvertRestToNote(ScoreDocument* document, int voice, ScoreObject* object)
{
    if (!IsNoteOrRest(object) || !document || !document->pool)
        return nullptr;
    auto* rest = static_cast<TimedObject*>(object);
    NoteObject* note = NoteObject::ConstructAt(document->pool->Alloc(sizeof(NoteObject)),
                                               rest->tick, voice == 0 || voice == 1,
                                               rest->durationCode, kRestPlacementMiddleLine);
    if (!note)
        return nullptr;
    CopyRhythmFields(note, rest);
    for (ScoreObject* a = FirstAttachedObject(rest); a;)
    {
        // Fetched first, because unlinking or deleting the attachment loses its way to the next
        // one.
        ScoreObject* next = a->next;
        if (a->typeId != ObjectType::Accidental)
        {
            UnlinkObject(a);
            // The mark is already off the rest, so one that the note does not take has to be
            // deleted, or nothing would own it. Accidentals stay with the rest.
            if (!InsertUniqueMark(note, document, a))
                a->Delete(document->mainView, nullptr, 0);
        }
        a = next;
    }
    note->beamStartOffset = rest->beamStartOffset;
    // CopyRhythmFields must have run by now, since the rest's own beam links are cleared here.
    ReplaceInVoice(rest, note);
    RelinkBeamNeighbours(note);
    SetDocumentModified(document);
    return note;
}
