#pragma once
// Writing a MIDI key as a note: its staff position and accidental code in
// a key, by the user's accidental interpretation.
class StaffMeasure;
class TimedObject;

// Sets the note's staff position and accidental code for a MIDI key under
// a clef and key index (the staff measure's minor flag picks the minor
// table). Returns the code the key signature supplies at the new position
// (0 none, 1 sharp, 3 flat) when the note got no code of its own. On
// percussion and tablature clefs the note gets no code and 0 is returned.
int SpellMidiKey(StaffMeasure* staffMeasure, int clef, int key, TimedObject* note, int keyIndex);

// The minor-key flag of a staff measure's clef and key field.
constexpr int kMinorKeyBit = 0x1000;
bool IsMinorMeasure(const StaffMeasure* staffMeasure);
