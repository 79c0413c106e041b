/*
 * Holds the state that notes and rests share: packs it into flag bytes and back, copies it between
 * objects, frees the attached list and compares neighbouring chords. A packing method and its
 * setter spell out the same bit positions twice, so a field moved in one must move in the other.
 * Assign relies on that symmetry: it copies the bit fields through the packed bytes and can then
 * merge source and target with plain masks.
 */
#include "notes/TimedObject.h"

#include "model/ObjectChains.h"
#include "model/ObjectList.h"
#include "notes/ChordNavigation.h"
#include "view/ScoreView.h"
#include "view/ViewServices.h"
#include "win/gdi.h"

namespace
{
std::uint8_t Bit(unsigned value, int shift)
{
    return static_cast<std::uint8_t>((value & 1u) << shift);
}
} // namespace

int TimedObject::Voice(ScoreView* view)
{
    if (!view)
        return 0;
    if (!view->location.staffMeasure)
        return ScoreView::CurrentVoice(view);
    return VoiceOfObject(view->location.staffMeasure, view, this);
}

std::uint8_t TimedObject::FlagsA() const
{
    // One dot, size 2 and staccato give 1 | 2 << 2 | 1 << 4 = 25.
    return static_cast<std::uint8_t>(dots | size << 2 | Bit(staccato, 4) | Bit(legato, 5) |
                                     Bit(beamToNextMeasure, 6) | Bit(beamFromPreviousMeasure, 7));
}

void TimedObject::SetFlagsA(std::uint8_t v)
{
    dots = v & 3;
    size = v >> 2 & 3;
    staccato = v >> 4 & 1;
    legato = v >> 5 & 1;
    beamToNextMeasure = v >> 6 & 1;
    beamFromPreviousMeasure = v >> 7 & 1;
}

std::uint8_t TimedObject::FlagsB() const
{
    return static_cast<std::uint8_t>(beamFan | Bit(flagB2, 2) | Bit(stemUp, 3) | Bit(tremolo, 4) |
                                     Bit(cueSlash, 5) | Bit(breakSecondaryBeams, 6) |
                                     Bit(grace, 7));
}

void TimedObject::SetFlagsB(std::uint8_t v)
{
    beamFan = v & 3;
    flagB2 = v >> 2 & 1;
    stemUp = v >> 3 & 1;
    tremolo = v >> 4 & 1;
    cueSlash = v >> 5 & 1;
    breakSecondaryBeams = v >> 6 & 1;
    grace = v >> 7 & 1;
}

std::uint8_t TimedObject::FlagsC() const
{
    return static_cast<std::uint8_t>(graceAccented | Bit(stemHidden, 1) | Bit(beamsHidden, 2) |
                                     Bit(ownBeamBandHidden, 3) | flagsCHigh << 4);
}

void TimedObject::SetFlagsC(std::uint8_t v)
{
    graceAccented = v & 1;
    stemHidden = v >> 1 & 1;
    beamsHidden = v >> 2 & 1;
    ownBeamBandHidden = v >> 3 & 1;
    flagsCHigh = v >> 4;
}

std::uint8_t TimedObject::FlagsD() const
{
    return static_cast<std::uint8_t>(mark | flagsDKept << 1 | accidentalCode << 5);
}

void TimedObject::SetFlagsD(std::uint8_t v)
{
    // Shifts bind tighter than the mask, so the next line reads (v >> 1) & 15. The byte 0xAB gives
    // mark 1, kept bits 5 and accidental code 5.
    mark = v & 1;
    flagsDKept = v >> 1 & 15;
    accidentalCode = v >> 5;
}

std::uint8_t TimedObject::FlagsE() const
{
    return static_cast<std::uint8_t>(tieHiddenAccidental | timbreLess1 << 3 | Bit(tieEnds, 5) |
                                     Bit(tieStarts, 6) | Bit(crossToAbove, 7));
}

void TimedObject::SetFlagsE(std::uint8_t v)
{
    tieHiddenAccidental = v & 7;
    timbreLess1 = v >> 3 & 3;
    tieEnds = v >> 5 & 1;
    tieStarts = v >> 6 & 1;
    crossToAbove = v >> 7 & 1;
}

std::uint8_t TimedObject::FlagsF() const
{
    return static_cast<std::uint8_t>(noOwnTimbre | Bit(parentheses, 1) | Bit(soundHidden, 2) |
                                     Bit(crossStaff, 3) | Bit(hidden, 4) | Bit(stemOwner, 5) |
                                     Bit(chordHeadFlipped, 6) | Bit(headFlipped, 7));
}

void TimedObject::SetFlagsF(std::uint8_t v)
{
    noOwnTimbre = v & 1;
    parentheses = v >> 1 & 1;
    soundHidden = v >> 2 & 1;
    crossStaff = v >> 3 & 1;
    hidden = v >> 4 & 1;
    stemOwner = v >> 5 & 1;
    chordHeadFlipped = v >> 6 & 1;
    headFlipped = v >> 7 & 1;
}

void TimedObject::ReleaseParts(ScoreView* view, int keepParts)
{
    if (gDiscardingObjects)
        return;
    ReleaseDragImage();
    ObjectList* list = attached;
    // The placeholder is ruled out by address before typeId is read, so the pointer is not
    // followed in that case.
    if (!list || list == kPlaceholderList || list->typeId != ObjectType::List)
        return;
    // The objects behind the list head go first, while the head still leads to them; then the head
    // itself goes, and attached is cleared so that nothing here points at the deleted list.
    list->DeleteFollowing(view, keepParts);
    list->previous = nullptr;
    ScoreObject* reference = list;
    list->Delete(view, &reference, keepParts);
    attached = nullptr;
}

int TimedObject::Assign(ScoreObject* object)
{
    if (!IsNoteOrRest(this) || !IsNoteOrRest(object))
        return 0;
    const auto* source = static_cast<TimedObject*>(object);
    tick = source->tick;
    nudge = source->nudge;
    durationCode = source->durationCode;
    restOffset = source->restOffset;
    staffPosition = source->staffPosition;
    otherStaffPosition = source->otherStaffPosition;
    tupletKind = source->tupletKind;
    tupletActual = source->tupletActual;
    tupletNormal = source->tupletNormal;
    enclosingTuplet = source->enclosingTuplet;
    chordSpan = source->chordSpan;
    velocity = source->velocity;
    noteheadKind = source->noteheadKind;
    releaseDelay = source->releaseDelay;
    attackDelay = source->attackDelay;
    stemLength = source->stemLength;
    SetFlagsA(source->FlagsA());
    SetFlagsB(source->FlagsB());
    SetFlagsE(source->FlagsE());
    SetFlagsF(source->FlagsF());
    // The high nibble stays the target's own: 0xA3 assigned from 0x5C becomes 0xAC.
    SetFlagsC(static_cast<std::uint8_t>((FlagsC() & 0xF0) | (source->FlagsC() & 0x0F)));
    // The target keeps flagsDKept (0x1E) and takes the source's accidental code (0xE0). Bit 0 is
    // in neither mask, so mark ends up 0 whatever it was.
    SetFlagsD(static_cast<std::uint8_t>((FlagsD() & 0x1E) | (source->FlagsD() & 0xE0)));
    // The copy belongs to no voice list and shares no attached list with its source; the caller
    // has to link it in. A list attached before is not freed here, and the beam links keep their
    // old values.
    previous = nullptr;
    next = nullptr;
    attached = nullptr;
    return 1;
}

int AtSizeClass(const TimedObject* object, int value)
{
    switch (object->size)
    {
    case 1:
        // Integer division cuts toward zero: a stem length of -448 becomes -336 here and -291 in
        // the next case.
        return value * 3 / 4;
    case 2:
        return value * 65 / 100;
    default:
        return value;
    }
}

int TimedObject::MatchesNextChord()
{
    // Starts from the chord's first note, so any head of the chord gives the same answer.
    ScoreObject* first = FirstChordNote(this);
    if (!IsNoteOrRest(first) || static_cast<TimedObject*>(first)->grace)
        return 0;
    ScoreObject* next = NextAfterChord(LastChordNote(first));
    if (!IsNoteOrRest(next) || static_cast<TimedObject*>(next)->grace)
        return 0;
    // A rest can follow whatever the heads of this chord are, so there is nothing to compare.
    if (next->typeId == ObjectType::Rest)
        return 1;
    ScoreObject* a = first;
    ScoreObject* b = next;
    // Heads are compared pairwise in list order by staff position alone; accidentals play no part.
    for (; a && b; a = NextChordNote(a), b = NextChordNote(b))
        if (static_cast<TimedObject*>(a)->staffPosition !=
            static_cast<TimedObject*>(b)->staffPosition)
            return 0;
    // Both chords must end together: the same number of heads.
    return !a && !b ? 1 : 0;
}
