/*
 * Moves cross-staff notes into the position terms of the staff they are drawn on, and back again.
 * Both directions walk a voice through one shared visitor, so the same notes are chosen as long as
 * the filter is the same. The measure-wide pair also covers the neighbouring staves and remembers
 * in gCrossStaffStaged which voices were shifted. That table holds one staging at a time, so each
 * staging has to be undone before the next one starts.
 */
#include "notes/SpellingCrossStaff.h"

#include "model/ObjectTypes.h"
#include "model/StaffMeasure.h"
#include "notes/PitchModel.h"
#include "notes/PitchNeighbours.h"
#include "notes/TimedObject.h"

std::uint8_t gCrossStaffStaged[3][4] = {};

namespace
{
constexpr int kOctaveSteps = 7;

int TargetStaffIndex(const StaffMeasure* staffMeasure, const TimedObject* note)
{
    return StaffIndexOf(staffMeasure->staff) + (note->crossToAbove ? -1 : 1);
}

StaffMeasure* TargetMeasure(StaffMeasure* staffMeasure, const TimedObject* note)
{
    return NeighbourStaffMeasure(staffMeasure, note->crossToAbove ? -1 : 1);
}

// Visits the voice's cross-staff notes that pass the target filter, with
// the target staff measure (null when that staff does not exist).
template <typename Visit>
void ForEachCrossStaffNote(StaffMeasure* staffMeasure, int voice, int onlyTargetStaff, Visit visit)
{
    // A null staff measure or a voice out of range visits nothing, so the callers then return 0.
    if (!staffMeasure || voice < 0 || voice >= StaffMeasure::kVoices)
        return;
    for (ScoreObject* o = staffMeasure->FirstInVoice(voice); o; o = o->next)
    {
        if (o->typeId != ObjectType::Note)
            continue;
        auto* note = static_cast<TimedObject*>(o);
        if (!note->crossStaff)
            continue;
        StaffMeasure* target = TargetMeasure(staffMeasure, note);
        // A note without a target staff passes even when a filter is set, so the visitor has to
        // handle a null target itself.
        if (target && onlyTargetStaff && TargetStaffIndex(staffMeasure, note) != onlyTargetStaff)
            continue;
        visit(note, target);
    }
}
} // namespace

int StageCrossStaffNotes(StaffMeasure* staffMeasure, int voice, int onlyTargetStaff)
{
    int count = 0;
    ForEachCrossStaffNote(staffMeasure, voice, onlyTargetStaff,
                          [&](TimedObject* note, StaffMeasure* target)
                          {
                              if (!target)
                              {
                                  // With the bit cleared, later walks skip this note, and it is
                                  // not counted as staged.
                                  note->crossStaff = 0;
                                  return;
                              }
                              // The position on the other staff is the source here; the note's old
                              // staffPosition is overwritten. Both clefs are taken at the note's
                              // own tick, since a clef may change within the measure.
                              const int position = ConvertStaffPosition(
                                  note->otherStaffPosition, target->ClefAt(note->tick),
                                  staffMeasure->ClefAt(note->tick));
                              // Seven steps are one octave of letters, and smaller positions are
                              // higher. A converted position of 4 becomes -3 for a note crossing
                              // to the staff above, or 11 for one crossing below.
                              note->staffPosition = static_cast<std::int8_t>(
                                  position + (note->crossToAbove ? -kOctaveSteps : kOctaveSteps));
                              ++count;
                          });
    return count;
}

int UnstageCrossStaffNotes(StaffMeasure* staffMeasure, int voice, int onlyTargetStaff)
{
    int count = 0;
    ForEachCrossStaffNote(
        staffMeasure, voice, onlyTargetStaff,
        [&](TimedObject* note, StaffMeasure* target)
        {
            if (!target)
                return;
            // The opposite shift to staging: -3 on a note crossing above returns to 4. Run on a
            // note that was not staged, it would move the note by an octave.
            const int position =
                note->staffPosition + (note->crossToAbove ? kOctaveSteps : -kOctaveSteps);
            note->staffPosition = static_cast<std::int8_t>(position);
            // Derived from the restored position, so a spelling changed while staged also reaches
            // the position drawn on the other staff.
            note->otherStaffPosition = static_cast<std::int8_t>(ConvertStaffPosition(
                position, staffMeasure->ClefAt(note->tick), target->ClefAt(note->tick)));
            ++count;
        });
    return count;
}

int StageMeasureCrossStaff(StaffMeasure* staffMeasure)
{
    if (!staffMeasure)
        return 0;
    const int self = StaffIndexOf(staffMeasure->staff);
    StaffMeasure* around[3] = {NeighbourStaffMeasure(staffMeasure, -1), staffMeasure,
                               NeighbourStaffMeasure(staffMeasure, 1)};
    int count = 0;
    for (int side = 0; side < 3; ++side)
        for (int v = 0; v < StaffMeasure::kVoices; ++v)
        {
            // Filter 0 takes every cross-staff note of this staff, whichever way it crosses. The
            // neighbours pass this staff's index, which leaves out notes crossing away from it. A
            // missing neighbour counts as none staged.
            const int staged =
                around[side] ? StageCrossStaffNotes(around[side], v, side == 1 ? 0 : self) : 0;
            // Written for voices with nothing staged as well, so no mark from an earlier measure
            // survives.
            gCrossStaffStaged[side][v] = staged > 0;
            count += staged;
        }
    return count;
}

void UnstageMeasureCrossStaff(StaffMeasure* staffMeasure)
{
    if (!staffMeasure)
        return;
    const int self = StaffIndexOf(staffMeasure->staff);
    StaffMeasure* around[3] = {NeighbourStaffMeasure(staffMeasure, -1), staffMeasure,
                               NeighbourStaffMeasure(staffMeasure, 1)};
    for (int side = 0; side < 3; ++side)
        for (int v = 0; v < StaffMeasure::kVoices; ++v)
        {
            // The filters have to match those of StageMeasureCrossStaff, or notes that were never
            // shifted would be moved.
            if (around[side] && gCrossStaffStaged[side][v])
                UnstageCrossStaffNotes(around[side], v, side == 1 ? 0 : self);
            // Clearing the mark makes a second unstaging do nothing instead of shifting the notes
            // again.
            gCrossStaffStaged[side][v] = 0;
        }
}
