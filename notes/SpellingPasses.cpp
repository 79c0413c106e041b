/*
 * Walks the notes of a voice in chain order and adjusts their written accidentals against a table
 * of the code in force at each staff position. The table starts from the key signature, is rebuilt
 * where the clef or key changes, and takes over the codes of the notes already passed. For a clef
 * or key change the store pass runs first, while the old signature can still be read, and the
 * respell pass afterwards; between the two a pitched note's staffPosition holds a negated MIDI key
 * and must not be used as a position. A single new note is spelled against a table built from the
 * earlier notes of its voice.
 */
#include "notes/SpellingPasses.h"

#include "model/DocumentPool.h"
#include "model/ObjectChains.h"
#include "model/ObjectTypes.h"
#include "model/ScoreDocument.h"
#include "model/StaffMeasure.h"
#include "notes/AccidentalObject.h"
#include "notes/NoteServices.h"
#include "notes/PitchAccidentals.h"
#include "notes/PitchModel.h"
#include "notes/PitchOfNote.h"
#include "notes/Spelling.h"
#include "notes/TimedObject.h"

#include <vector>

namespace
{
namespace A = AccidentalCode;

// Reduces the signed alteration of the key signature to a code, so only its sign counts. The
// caller picks keyNone: natural when plain letters must carry a code of their own, none when they
// should stay unmarked.
int KeySignatureCode(int clef, int key, int position, int keyNone)
{
    const int alteration = KeyAlterationAtPosition(clef, key, position);
    return alteration < 0 ? A::Flat : alteration > 0 ? A::Sharp : keyNone;
}

template <typename Visit>
void ForEachNoteInVoice(StaffMeasure* staffMeasure, int voice, Visit visit)
{
    // The next link is read after the visit returns, so a visitor may change a note but must not
    // unlink or free it.
    for (ScoreObject* o = staffMeasure->FirstInVoice(voice); o; o = o->next)
        if (o->typeId == ObjectType::Note)
            visit(static_cast<TimedObject*>(o));
}

bool ValidVoice(const StaffMeasure* staffMeasure, int voice)
{
    return staffMeasure && voice >= 0 && voice < StaffMeasure::kVoices;
}

// The code a note ends with after spelling in a measure: the key's code
// written out, a natural where the measure altered the letter, nothing
// where the code is in force already. Returns the code now in force.
int SettleSpelledCode(TimedObject* note, int keyCode, const PositionStates& states)
{
    // A code already on the note wins over the key's code, which only fills an empty one.
    if (!note->accidentalCode && keyCode)
        note->accidentalCode = static_cast<std::uint8_t>(keyCode);
    const int inForce = states.At(note->staffPosition);
    // Only a sharp, flat or other alteration in force needs cancelling. With a sharp in force and
    // a note that has no code, the note gets a natural; with a natural or nothing in force it
    // stays bare.
    if (!note->accidentalCode && inForce && inForce != A::Natural)
        note->accidentalCode = A::Natural;
    const int code = note->accidentalCode;
    // The code is copied before it is cleared, so the caller still learns what sounds: with a
    // sharp in force and a sharp wanted, the note ends with no code but a sharp is returned.
    if (code == inForce)
        note->accidentalCode = A::None;
    return code;
}
} // namespace

// Overwrites the whole table, so codes recorded from earlier notes are forgotten. Position -63
// lands at index 0 and position 63 at index 126.
void PositionStates::Build(int newClef, int newKey, int keyNone)
{
    clef = newClef;
    key = newKey;
    for (int p = kLowest; p <= kHighest; ++p)
        codes[p - kLowest] = static_cast<std::uint8_t>(KeySignatureCode(clef, key, p, keyNone));
}

void PositionStates::Follow(int newClef, int newKey, int keyNone)
{
    // A fresh table has clef and key -1, so the first real clef and key trigger the build. A
    // different keyNone alone does not rebuild, so one pass must keep to one value.
    if (newClef != clef || newKey != key)
        Build(newClef, newKey, keyNone);
}

int PositionStates::At(int position) const
{
    // Positions outside the table read as no code, and Set ignores them, so extreme positions
    // cannot index past the array.
    if (position < kLowest || position > kHighest)
        return 0;
    return codes[position - kLowest];
}

void PositionStates::Set(int position, int code)
{
    if (position >= kLowest && position <= kHighest)
        codes[position - kLowest] = static_cast<std::uint8_t>(code);
}

bool IsPitchedNote(const TimedObject* note)
{
    return note && note->typeId == ObjectType::Note && !IsUnpitchedHead(note->noteheadKind);
}

// Null also answers false, so a false result alone does not prove there is a pitched note.
bool ParkUnpitchedHead(TimedObject* note)
{
    if (!note || !IsUnpitchedHead(note->noteheadKind))
        return false;
    note->staffPosition = kUnpitchedHeadPosition;
    return true;
}

void UpdateAccidentalObject(StaffMeasure* staffMeasure, TimedObject* note)
{
    if (!note)
        return;
    // A cleared code keeps the object: it draws nothing without a code, and
    // a selection grip may still hold it.
    if (!note->accidentalCode)
        return;
    // Without a measure the lookup goes on with a null document.
    ScoreDocument* document = staffMeasure ? staffMeasure->Document() : nullptr;
    if (auto* accidental = static_cast<AccidentalObject*>(GetNoteAccidental(note, document)))
        accidental->FollowNoteCode(document, note->accidentalCode);
}

// Plain letters are built as natural here, so a bare note in C major receives a written natural,
// and a bare note after a sharp at the same position receives a sharp. Accidental objects are not
// touched.
void MakeAccidentalsExplicit(StaffMeasure* staffMeasure, int voice)
{
    if (!ValidVoice(staffMeasure, voice))
        return;
    PositionStates states;
    ForEachNoteInVoice(staffMeasure, voice,
                       [&](TimedObject* note)
                       {
                           if (ParkUnpitchedHead(note))
                               return;
                           states.Follow(staffMeasure->ClefAt(note->tick),
                                         staffMeasure->KeyAt(note->tick), A::Natural);
                           if (note->accidentalCode)
                               states.Set(note->staffPosition, note->accidentalCode);
                           else
                               note->accidentalCode =
                                   static_cast<std::uint8_t>(states.At(note->staffPosition));
                       });
}

// Works the opposite way to MakeAccidentalsExplicit with the same table. For sharp, sharp, natural
// at one position, the second sharp is dropped, while the natural differs from the sharp in force,
// so it stays and becomes the new state.
void RemoveRedundantAccidentals(StaffMeasure* staffMeasure, int voice)
{
    if (!ValidVoice(staffMeasure, voice))
        return;
    PositionStates states;
    ForEachNoteInVoice(staffMeasure, voice,
                       [&](TimedObject* note)
                       {
                           if (ParkUnpitchedHead(note))
                               return;
                           states.Follow(staffMeasure->ClefAt(note->tick),
                                         staffMeasure->KeyAt(note->tick), A::Natural);
                           const int code = note->accidentalCode;
                           // A dropped code needs no Set, because the table already holds it.
                           if (code && code == states.At(note->staffPosition))
                               note->accidentalCode = A::None;
                           else if (code)
                               states.Set(note->staffPosition, code);
                           UpdateAccidentalObject(staffMeasure, note);
                       });
}

void StorePitchesInVoice(StaffMeasure* staffMeasure, int voice)
{
    if (!ValidVoice(staffMeasure, voice))
        return;
    // Every pitch is read before any position is overwritten: later notes
    // depend on the accidentals of earlier ones.
    std::vector<int> keys;
    bool first = true;
    ForEachNoteInVoice(staffMeasure, voice,
                       [&](TimedObject* note)
                       {
                           // Unpitched heads get an entry too, so that the second walk can pair
                           // notes and keys by index alone.
                           keys.push_back(NoteMidiKey(staffMeasure, note, voice, first));
                           first = false;
                       });
    std::size_t i = 0;
    ForEachNoteInVoice(staffMeasure, voice,
                       [&](TimedObject* note)
                       {
                           int key = keys[i++];
                           // The index has already moved on before this return, which keeps the
                           // following notes matched to their own keys.
                           if (ParkUnpitchedHead(note))
                               return;
                           // The limit keeps the negated key within the signed byte: key 60 is
                           // stored as -60, and 130 is cut to 127 and stored as -127.
                           key = key < 0 ? 0 : key > 127 ? 127 : key;
                           note->staffPosition = static_cast<std::int8_t>(-key);
                       });
    ResetAccidentalsInForce();
}

void StorePitchesInMeasure(StaffMeasure* staffMeasure)
{
    for (int v = 0; v < StaffMeasure::kVoices; ++v)
        StorePitchesInVoice(staffMeasure, v);
}

// Expects each pitched note to hold a negated key from the store pass, since the position is
// negated back without a check. The table uses no code for plain letters, so a natural is written
// only where something has to be cancelled.
void RespellVoiceFromPitches(StaffMeasure* staffMeasure, int voice)
{
    if (!ValidVoice(staffMeasure, voice))
        return;
    PositionStates states;
    ForEachNoteInVoice(staffMeasure, voice,
                       [&](TimedObject* note)
                       {
                           if (ParkUnpitchedHead(note))
                               return;
                           const int clef = staffMeasure->ClefAt(note->tick);
                           const int key = staffMeasure->KeyAt(note->tick);
                           states.Follow(clef, key, A::None);
                           const int keyCode =
                               SpellMidiKey(staffMeasure, clef, -note->staffPosition, note, key);
                           // Has to follow SpellMidiKey, because the table is looked up at the
                           // note's new staff position.
                           const int code = SettleSpelledCode(note, keyCode, states);
                           // Runs while the code is still on the note; once a tie end's code is
                           // cleared below, the update returns early.
                           UpdateAccidentalObject(staffMeasure, note);
                           if (note->tieEnds)
                           {
                               // The code moves to the hidden field, so the end of a tie shows no
                               // accidental yet the spelling is kept.
                               note->tieHiddenAccidental = note->accidentalCode;
                               note->accidentalCode = A::None;
                               UpdateAccidentalObject(staffMeasure, note);
                           }
                           // A tied note's hidden code is not in force for
                           // the notes after it.
                           if (code && !note->tieEnds)
                               states.Set(note->staffPosition, code);
                       });
    ResetAccidentalsInForce();
}

void SpellVoiceFromKeys(StaffMeasure* staffMeasure, int voice)
{
    RespellVoiceFromPitches(staffMeasure, voice);
}

void RespellMeasureFromPitches(StaffMeasure* staffMeasure)
{
    // Each voice gets its own table, so an accidental in one voice does not affect the spelling of
    // another. A null measure makes every call return at once.
    for (int v = 0; v < StaffMeasure::kVoices; ++v)
        RespellVoiceFromPitches(staffMeasure, v);
}

void SpellNoteFromMidiKey(StaffMeasure* staffMeasure, TimedObject* note, int key, int voice)
{
    if (!SpellMidiKeyInMeasure(staffMeasure, note, key, voice))
        return;
    UpdateAccidentalObject(staffMeasure, note);
}

// Changes the note itself but does not link it into the voice. Earlier unpitched heads are parked
// on the way, so other notes may change as well.
bool SpellMidiKeyInMeasure(StaffMeasure* staffMeasure, TimedObject* note, int key, int voice)
{
    if (!ValidVoice(staffMeasure, voice) || !note)
        return false;
    PositionStates states;
    states.Build(staffMeasure->Clef(), staffMeasure->Key(), A::None);
    ForEachNoteInVoice(staffMeasure, voice,
                       [&](TimedObject* other)
                       {
                           // Notes at the same tick are skipped along with later ones, so chord
                           // members do not influence each other's accidentals.
                           if (other == note || other->tick >= note->tick)
                               return;
                           if (ParkUnpitchedHead(other))
                               return;
                           states.Follow(staffMeasure->ClefAt(other->tick),
                                         staffMeasure->KeyAt(other->tick), A::None);
                           if (other->accidentalCode)
                               states.Set(other->staffPosition, other->accidentalCode);
                       });
    const int clef = staffMeasure->ClefAt(note->tick);
    const int keyIndex = staffMeasure->KeyAt(note->tick);
    // A clef or key change between the last earlier note and this one resets the table before the
    // note is settled.
    states.Follow(clef, keyIndex, A::None);
    const int keyCode = SpellMidiKey(staffMeasure, clef, key, note, keyIndex);
    // Under an unpitched clef the note keeps whatever SpellMidiKey gave it, and the call still
    // returns true.
    if (!IsUnpitchedClef(clef))
        SettleSpelledCode(note, keyCode, states);
    ResetAccidentalsInForce();
    return true;
}
