#pragma once
// Passes over a voice that keep its written accidentals consistent: the
// accidental in force per staff position, making every accidental
// explicit, dropping redundant ones, and keeping pitches across a clef or
// key change.
#include <cstdint>

class StaffMeasure;
class TimedObject;

// The accidental code in force per staff position -63..63 of one measure,
// from the key signature of a clef and key on.
struct PositionStates
{
    static constexpr int kLowest = -63;
    static constexpr int kHighest = 63;

    // keyNone is the code of a letter the key leaves alone (0 or natural).
    void Build(int clef, int key, int keyNone);
    // Rebuilds when the clef or key differ from the ones it was built for.
    void Follow(int clef, int key, int keyNone);
    int At(int position) const;
    void Set(int position, int code);

    std::uint8_t codes[kHighest - kLowest + 1] = {};
    int clef = -1;
    int key = -1;
};

// Every note of the voice gets the code in force at its position.
void MakeAccidentalsExplicit(StaffMeasure* staffMeasure, int voice);
// A note whose code is already in force loses it; the remaining codes get
// their accidental objects.
void RemoveRedundantAccidentals(StaffMeasure* staffMeasure, int voice);

// Writes minus each note's MIDI key into its staff position (a pitch code
// 0..-127) so that the pitches survive a clef or key change.
void StorePitchesInVoice(StaffMeasure* staffMeasure, int voice);
void StorePitchesInMeasure(StaffMeasure* staffMeasure);
// Spells the stored pitch codes again under the clef and key now in force.
void RespellVoiceFromPitches(StaffMeasure* staffMeasure, int voice);
void RespellMeasureFromPitches(StaffMeasure* staffMeasure);
// Every note of the voice whose position holds a negated MIDI key gets its
// staff position and accidental under the measure's clef and key signature.
void SpellVoiceFromKeys(StaffMeasure* staffMeasure, int voice);

// Spells a note entered from a MIDI key in its measure: the notes of the
// voice before it decide which accidentals are in force.
void SpellNoteFromMidiKey(StaffMeasure* staffMeasure, TimedObject* note, int key, int voice);
// The same without making the note's accidental object (for a note not yet
// in its chord); false when the voice or note is missing.
bool SpellMidiKeyInMeasure(StaffMeasure* staffMeasure, TimedObject* note, int key, int voice);

// Gives the note an accidental object for its code; with no code the
// object is kept (grips may hold it) and draws nothing.
void UpdateAccidentalObject(StaffMeasure* staffMeasure, TimedObject* note);

// True for notes (not rests) whose head carries a pitch.
bool IsPitchedNote(const TimedObject* note);
// Puts an unpitched head on the middle line; true when it was one.
bool ParkUnpitchedHead(TimedObject* note);
