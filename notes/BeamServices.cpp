#include "notes/BeamServices.h"

#include "model/MeasureTimes.h"
#include "model/ObjectChains.h"
#include "notes/ChordNavigation.h"
#include "notes/TimedObject.h"

namespace
{
constexpr int kQuarterCode = 10;

void ForChord(ScoreObject* note, void (*apply)(TimedObject*))
{
    for (ScoreObject* n = FirstChordNote(note); n; n = NextChordNote(n))
        apply(static_cast<TimedObject*>(n));
}
} // namespace

void BreakBeamBetween(StaffMeasure*, ScoreView*, ScoreObject* a, ScoreObject* b, int)
{
    if (!IsNoteOrRest(a) || !IsNoteOrRest(b))
        return;
    if (EffectiveNoteValue(a) >= kQuarterCode || EffectiveNoteValue(b) >= kQuarterCode)
        return;
    ForChord(a,
             [](TimedObject* t)
             {
                 t->nextInBeam = nullptr;
                 t->beamToNextMeasure = 0;
             });
    ForChord(b,
             [](TimedObject* t)
             {
                 t->previousInBeam = nullptr;
                 t->beamFromPreviousMeasure = 0;
             });
}

void CutTiesAndBeamsOfChord(ScoreView* view, ScoreObject* chordNote, int, int voice)
{
    if (!IsNoteOrRest(chordNote))
        return;
    auto* first = static_cast<TimedObject*>(FirstChordNote(chordNote));
    if (first->nextInBeam && first->nextInBeam != first)
        BreakBeamBetween(nullptr, view, first, first->nextInBeam, voice);
}

void DeleteNoteBeamGroup(ScoreView*, ScoreObject*, int) {}

ScoreObject* CreateBeamGroup(ScoreView*, ScoreObject*, int, int, int)
{
    return nullptr;
}

void AutoBeamFrom(StaffMeasure*, ScoreView*, ScoreObject*, int) {}

void RelayoutBeamGroup(StaffMeasure*, ScoreView*, ScoreObject*, int) {}

void RelayoutNotesInRange(ScoreView*, int, int, int, int, int) {}
