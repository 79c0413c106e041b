/*
 * Works out which accidental applies to a note from the key signature and the accidentals written
 * earlier in its measure. CollectAccidentalsInForce fills one global table for one staff measure,
 * including notes that neighbouring staves write onto it, and RecordAccidentalInForce keeps that
 * table sorted. AccidentalInForce picks the staff, measure and position to ask about, and
 * AccidentalInForceAt then scans the table. The table is reused as long as the same measure is
 * asked for, so a change to its notes needs ResetAccidentalsInForce before the next lookup.
 */
#include "notes/PitchAccidentals.h"

#include "model/ObjectList.h"
#include "model/ObjectTypes.h"
#include "model/StaffMeasure.h"
#include "notes/PitchModel.h"
#include "notes/PitchNeighbours.h"
#include "notes/TimedObject.h"

AccidentalInForceEntry gAccidentalsInForce[kMaxAccidentalsInForce];
int gAccidentalsInForceCount = 0;
StaffMeasure* gAccidentalCacheMeasure = nullptr;
int gAccidentalCacheClef = 0;
int gAccidentalCacheKey = 0;

namespace
{
// The largest tick a 16-bit entry can hold, so a lookup here takes in the whole table.
constexpr int kEndOfMeasureTick = 65535;

// The code a key signature puts on a position.
int KeySignatureCode(int clef, int key, int position)
{
    const int alteration = KeyAlterationAtPosition(clef, key, position);
    if (alteration < 0)
        return AccidentalCode::Flat;
    return alteration > 0 ? AccidentalCode::Sharp : AccidentalCode::None;
}

template <typename Visit> void ForEachNote(StaffMeasure* staffMeasure, Visit visit)
{
    // Notes arrive voice by voice, not in tick order, which is why recording has to sort them.
    for (int v = 0; v < StaffMeasure::kVoices; ++v)
        for (ScoreObject* o = staffMeasure->FirstInVoice(v); o; o = o->next)
            if (o->typeId == ObjectType::Note)
                visit(static_cast<TimedObject*>(o));
}

// Cross-staff notes of a neighbouring staff written onto this one.
void RecordCrossStaffFrom(StaffMeasure* other, bool pointingUp)
{
    if (!other)
        return;
    ForEachNote(other,
                [pointingUp](TimedObject* note)
                {
                    // Only notes crossing towards this staff count, at the position they have on
                    // it; notes that end a tie are left out.
                    if (note->crossStaff && (note->crossToAbove != 0) == pointingUp &&
                        note->accidentalCode && !note->tieEnds)
                        RecordAccidentalInForce(note->tick, note->otherStaffPosition,
                                                note->accidentalCode);
                });
}
} // namespace

bool IsUnpitchedHead(int noteheadKind)
{
    return noteheadKind == 1 || (noteheadKind >= TimedObject::kBeatRepeatHead &&
                                 noteheadKind <= TimedObject::kOneBarRepeatHead);
}

void ResetAccidentalsInForce()
{
    gAccidentalsInForceCount = 0;
    gAccidentalCacheMeasure = nullptr;
}

void RecordAccidentalInForce(int tick, int position, int code)
{
    const AccidentalInForceEntry entry{static_cast<std::uint16_t>(tick),
                                       static_cast<std::int8_t>(position),
                                       static_cast<std::uint8_t>(code)};
    int at = 0;
    for (; at < gAccidentalsInForceCount; ++at)
    {
        const AccidentalInForceEntry& e = gAccidentalsInForce[at];
        if (e.tick == entry.tick && e.position == entry.position)
        {
            // One entry per tick and position: a second accidental recorded there replaces the
            // first.
            gAccidentalsInForce[at].code = entry.code;
            return;
        }
        if (e.tick > entry.tick || (e.tick == entry.tick && e.position > entry.position))
            break;
    }
    // With 64 entries that all sort before the new one, the new one is dropped.
    if (at >= kMaxAccidentalsInForce)
        return;
    // A full table drops its last entry to make room.
    const int last = gAccidentalsInForceCount < kMaxAccidentalsInForce ? gAccidentalsInForceCount
                                                                       : kMaxAccidentalsInForce - 1;
    for (int i = last; i > at; --i)
        gAccidentalsInForce[i] = gAccidentalsInForce[i - 1];
    gAccidentalsInForce[at] = entry;
    if (gAccidentalsInForceCount < kMaxAccidentalsInForce)
        ++gAccidentalsInForceCount;
}

void CollectAccidentalsInForce(StaffMeasure* staffMeasure)
{
    // The measure's address alone decides whether the table is reused; the stored clef and key are
    // not compared.
    if (!staffMeasure || staffMeasure == gAccidentalCacheMeasure)
        return;
    gAccidentalsInForceCount = 0;
    gAccidentalCacheMeasure = staffMeasure;
    gAccidentalCacheClef = staffMeasure->Clef();
    gAccidentalCacheKey = staffMeasure->Key();
    ForEachNote(staffMeasure,
                [](TimedObject* note)
                {
                    // Building the table also moves these notes, so a lookup can change
                    // staffPosition.
                    if (IsUnpitchedHead(note->noteheadKind))
                        note->staffPosition = kUnpitchedHeadPosition;
                    else if (!note->crossStaff && note->accidentalCode)
                        RecordAccidentalInForce(note->tick, note->staffPosition,
                                                note->accidentalCode);
                });
    // Offset -1 is the staff above, whose notes must point down, and +1 the staff below, whose
    // notes must point up. Recorded last, they replace this staff's own entry at an equal tick and
    // position.
    RecordCrossStaffFrom(NeighbourStaffMeasure(staffMeasure, -1), false);
    RecordCrossStaffFrom(NeighbourStaffMeasure(staffMeasure, +1), true);
}

int AccidentalInForceAt(StaffMeasure* staffMeasure, int position, int tick)
{
    if (!staffMeasure)
        return AccidentalCode::None;
    CollectAccidentalsInForce(staffMeasure);
    // The key signature is the starting value and each matching entry up to the tick overrides it.
    // With a flat (3) at tick 480, a lookup at 240 still gives the key's code, while 480 and later
    // give 3.
    int code = KeySignatureCode(staffMeasure->ClefAt(tick), staffMeasure->KeyAt(tick), position);
    for (int i = 0; i < gAccidentalsInForceCount; ++i)
    {
        const AccidentalInForceEntry& e = gAccidentalsInForce[i];
        if (e.tick > tick)
            break;
        if (e.position == position)
            code = e.code;
    }
    return code;
}

int AccidentalInForce(StaffMeasure* staffMeasure, const TimedObject* note)
{
    if (!staffMeasure || !note)
        return AccidentalCode::None;
    int position = note->staffPosition;
    if (note->crossStaff)
    {
        position = note->otherStaffPosition;
        // A cross-staff note is judged on the staff it is written onto, so measure and position
        // change together.
        staffMeasure = NeighbourStaffMeasure(staffMeasure, note->crossToAbove ? -1 : +1);
        if (!staffMeasure)
            return AccidentalCode::None;
    }
    // A tie into the start of a measure carries the old accidental over the barline unless the
    // note has its own code. This lookup refills the table for the previous measure, so the next
    // one for the current measure builds it again.
    if (note->tick == 0 && note->tieEnds)
    {
        if (note->accidentalCode)
            return note->accidentalCode;
        StaffMeasure* previous = PreviousStaffMeasure(staffMeasure);
        return previous ? AccidentalInForceAt(previous, position, kEndOfMeasureTick)
                        : AccidentalCode::None;
    }
    return AccidentalInForceAt(staffMeasure, position, note->tick);
}
