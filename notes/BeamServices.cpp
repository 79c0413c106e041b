#include "notes/BeamServices.h"

#include "model/MeasureTimes.h"
#include "model/ObjectChains.h"
#include "notes/ChordNavigation.h"
#include "notes/TimedObject.h"
#include "render/AutoBeam.h"
#include "render/ChordFormat.h"

namespace
{
constexpr int kQuarterCode = 10;

void ForChord(ScoreObject* note, void (*apply)(TimedObject*))
{
    for (ScoreObject* n = FirstChordNote(note); n; n = NextChordNote(n))
        apply(static_cast<TimedObject*>(n));
}
} // namespace

void BreakBeamBetween(StaffMeasure* staffMeasure, ScoreView* view, ScoreObject* a, ScoreObject* b,
                      int voice)
{
    if (!IsNoteOrRest(a) || !IsNoteOrRest(b))
        return;
    if (EffectiveNoteValue(a) >= kQuarterCode || EffectiveNoteValue(b) >= kQuarterCode)
        return;
    UndoTwoNoteTremolo(a, b);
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
    // B's group now starts in B's measure.
    auto* bFirst = static_cast<TimedObject*>(FirstChordNote(b));
    const int offset = bFirst->beamStartOffset;
    if (offset != 0)
        for (TimedObject* c = bFirst; c; c = c->nextInBeam && c->nextInBeam != c
                                                ? static_cast<TimedObject*>(c->nextInBeam)
                                                : nullptr)
            for (ScoreObject* n = c; n; n = NextChordNote(n))
                static_cast<TimedObject*>(n)->beamStartOffset =
                    static_cast<std::int8_t>(static_cast<TimedObject*>(n)->beamStartOffset - offset);
    LayoutChordOrGroup(staffMeasure, view, a, voice);
    LayoutChordOrGroup(staffMeasure, view, b, voice);
}

void CutTiesAndBeamsOfChord(ScoreView* view, ScoreObject* chordNote, int, int voice)
{
    if (!IsNoteOrRest(chordNote))
        return;
    auto* first = static_cast<TimedObject*>(FirstChordNote(chordNote));
    if (first->nextInBeam && first->nextInBeam != first)
        BreakBeamBetween(nullptr, view, first, first->nextInBeam, voice);
}

void AutoBeamFrom(StaffMeasure* staffMeasure, ScoreView* view, ScoreObject* note, int voice)
{
    AutoBeamGroupsFrom(staffMeasure, view, note, voice);
}

void RelayoutBeamGroup(StaffMeasure* staffMeasure, ScoreView* view, ScoreObject* note, int voice)
{
    LayoutChordOrGroup(staffMeasure, view, note, voice);
}

void RelayoutNotesInRange(ScoreView*, int, int, int, int, int) {}
