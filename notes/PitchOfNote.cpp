#include "notes/PitchOfNote.h"

#include "model/MeasureColumn.h"
#include "model/ObjectChains.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "notes/NoteDuration.h"
#include "notes/PercussionMaps.h"
#include "notes/PitchAccidentals.h"
#include "notes/PitchModel.h"
#include "notes/PitchNeighbours.h"
#include "notes/Tablature.h"
#include "notes/TimedObject.h"

int gEffectiveAccidental = 0;

namespace
{
int NoteEnd(const TimedObject* object)
{
    return object->tick + NoteLayoutDuration(object);
}

// The first note or rest of the voice at the position that ends at or
// after the tick.
const TimedObject* FirstEndingAtOrAfter(StaffMeasure* staffMeasure, int voice, int tick,
                                        int position)
{
    for (ScoreObject* o = staffMeasure->FirstInVoice(voice); o; o = o->next)
    {
        if (!IsNoteOrRest(o))
            continue;
        const auto* t = static_cast<const TimedObject*>(o);
        if (NoteEnd(t) >= tick && t->staffPosition == position)
            return t;
    }
    return nullptr;
}

// The pitch a tie carries into the note; -1 when no tie starts on a note
// of the same position that ends where this one begins.
int TiedPitch(StaffMeasure* staffMeasure, const TimedObject* note, int voice, int fixedKey)
{
    StaffMeasure* measure = staffMeasure;
    int end = note->tick;
    if (note->tick == 0)
    {
        measure = PreviousStaffMeasure(staffMeasure);
        if (!measure || !measure->column)
            return -1;
        end = measure->column->length;
    }
    const TimedObject* start = FirstEndingAtOrAfter(measure, voice, end, note->staffPosition);
    // Only an earlier note can start the tie, so a chain of ties ends.
    if (!start || start == note || !start->tieStarts || NoteEnd(start) != end ||
        (measure == staffMeasure && start->tick >= note->tick))
        return -1;
    ResetAccidentalsInForce();
    return NotePitchOnStaff(measure, start, measure->ClefAt(start->tick),
                            measure->KeyAt(start->tick), voice, fixedKey);
}

int ApplyAccidental(int naturalKey, int alteration, int code)
{
    switch (code)
    {
    case AccidentalCode::Sharp:
        return naturalKey + 1;
    case AccidentalCode::DoubleSharp:
        return naturalKey + 2;
    case AccidentalCode::Flat:
        return naturalKey - 1;
    case AccidentalCode::DoubleFlat:
        return naturalKey - 2;
    case AccidentalCode::Natural:
        return naturalKey;
    default:
        gEffectiveAccidental = alteration < 0   ? AccidentalCode::Flat
                               : alteration > 0 ? AccidentalCode::Sharp
                                                : AccidentalCode::Natural;
        return naturalKey + alteration;
    }
}

// The rules of percussion and tablature staves; -2 when the note follows
// the written pitch.
constexpr int kWrittenPitch = -2;
int StaffRulePitch(StaffMeasure* staffMeasure, const TimedObject* note, int clef, int voice,
                   int fixedKey)
{
    const Staff* staff = staffMeasure->staff;
    switch (StaffPercussionMode(staff, clef, voice))
    {
    case PercussionModes::Pas:
        return PasKeyOfNote(note);
    case PercussionModes::FixedKey:
        return fixedKey & 127;
    default:
        break;
    }
    if (clef == ClefCode::Tablature)
        return TablaturePitch(staff, note);
    return kWrittenPitch;
}
} // namespace

int NotePitchOnStaff(StaffMeasure* staffMeasure, const TimedObject* note, int clef, int key,
                     int voice, int fixedKey)
{
    if (!staffMeasure || !note)
        return kNoPitch;
    const int ruled = StaffRulePitch(staffMeasure, note, clef, voice, fixedKey);
    if (ruled != kWrittenPitch)
        return ruled;
    if (!note->accidentalCode && note->tieEnds)
    {
        const int tied = TiedPitch(staffMeasure, note, voice, fixedKey);
        if (tied >= 0)
            return tied;
    }
    int alteration = 0;
    const int natural = NaturalKeyOfPosition(key, clef, note, &alteration);
    const int code = AccidentalInForce(staffMeasure, note);
    gEffectiveAccidental = code;
    return ApplyAccidental(natural, alteration, code);
}

int NotePitchFromOwnAccidental(StaffMeasure* staffMeasure, const TimedObject* note, int clef,
                               int key, int voice, int fixedKey)
{
    if (!staffMeasure || !note)
        return kNoPitch;
    const int ruled = StaffRulePitch(staffMeasure, note, clef, voice, fixedKey);
    if (ruled != kWrittenPitch)
        return ruled;
    int alteration = 0;
    const int natural = NaturalKeyOfPosition(key, clef, note, &alteration);
    gEffectiveAccidental = note->accidentalCode;
    return ApplyAccidental(natural, alteration, note->accidentalCode);
}

int NoteMidiKey(StaffMeasure* staffMeasure, const TimedObject* note, int voice, bool resetCache)
{
    if (!staffMeasure || !note)
        return kNoPitch;
    if (resetCache)
        ResetAccidentalsInForce();
    const int fixedKey = VoiceProgram(staffMeasure->staff, voice);
    return NotePitchOnStaff(staffMeasure, note, staffMeasure->ClefAt(note->tick),
                            staffMeasure->KeyAt(note->tick), voice, fixedKey);
}
