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

#include <functional>
#include <unordered_map>
#include <vector>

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

// The note whose tie carries its pitch into the note: an earlier note of
// the same position that ends where this one begins, here or at the end of
// the previous measure; null when there is none. *where is its measure.
const TimedObject* TieStartOf(StaffMeasure* staffMeasure, const TimedObject* note, int voice,
                              StaffMeasure** where)
{
    StaffMeasure* measure = staffMeasure;
    int end = note->tick;
    if (note->tick == 0)
    {
        measure = PreviousStaffMeasure(staffMeasure);
        if (!measure || !measure->column)
            return nullptr;
        end = measure->column->length;
    }
    const TimedObject* start = FirstEndingAtOrAfter(measure, voice, end, note->staffPosition);
    // Only an earlier note can start the tie, so a chain of ties ends.
    if (!start || start == note || !start->tieStarts || NoteEnd(start) != end ||
        (measure == staffMeasure && start->tick >= note->tick))
        return nullptr;
    *where = measure;
    return start;
}

struct MemoKey
{
    const TimedObject* note;
    int voice;
    int fixedKey;
    bool operator==(const MemoKey& o) const
    {
        return note == o.note && voice == o.voice && fixedKey == o.fixedKey;
    }
};

struct MemoKeyHash
{
    std::size_t operator()(const MemoKey& k) const
    {
        return std::hash<const void*>()(k.note) ^
               (static_cast<std::size_t>(k.voice) << 20 ^ static_cast<std::size_t>(k.fixedKey));
    }
};

struct MemoEntry
{
    int pitch;
    int accidental;
};

// The pitches that ties carried, while a TiedPitchMemo lives.
std::unordered_map<MemoKey, MemoEntry, MemoKeyHash>* gTiedPitches = nullptr;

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
    // A tie carries the pitch of the note it comes from: the chain is
    // walked back in a loop (it may be thousands of notes long), and the
    // notes it passed are remembered while a memo lives.
    std::vector<MemoKey> carried;
    int pitch = kNoPitch;
    for (;;)
    {
        if (!staffMeasure || !note)
            break;
        const int ruled = StaffRulePitch(staffMeasure, note, clef, voice, fixedKey);
        if (ruled != kWrittenPitch)
        {
            pitch = ruled;
            break;
        }
        if (!note->accidentalCode && note->tieEnds)
        {
            const MemoKey memoKey{note, voice, fixedKey};
            if (gTiedPitches)
                if (const auto known = gTiedPitches->find(memoKey); known != gTiedPitches->end())
                {
                    gEffectiveAccidental = known->second.accidental;
                    pitch = known->second.pitch;
                    break;
                }
            StaffMeasure* where = nullptr;
            if (const TimedObject* start = TieStartOf(staffMeasure, note, voice, &where))
            {
                carried.push_back(memoKey);
                ResetAccidentalsInForce();
                staffMeasure = where;
                note = start;
                clef = where->ClefAt(start->tick);
                key = where->KeyAt(start->tick);
                continue;
            }
        }
        int alteration = 0;
        const int natural = NaturalKeyOfPosition(key, clef, note, &alteration);
        const int code = AccidentalInForce(staffMeasure, note);
        gEffectiveAccidental = code;
        pitch = ApplyAccidental(natural, alteration, code);
        break;
    }
    if (gTiedPitches && pitch >= 0)
        for (const MemoKey& k : carried)
            gTiedPitches->insert_or_assign(k, MemoEntry{pitch, gEffectiveAccidental});
    return pitch;
}

TiedPitchMemo::TiedPitchMemo()
{
    if (!gTiedPitches)
    {
        gTiedPitches = new std::unordered_map<MemoKey, MemoEntry, MemoKeyHash>();
        owner_ = true;
    }
}

TiedPitchMemo::~TiedPitchMemo()
{
    if (owner_)
    {
        delete gTiedPitches;
        gTiedPitches = nullptr;
    }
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
