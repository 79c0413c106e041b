#pragma once
// The MIDI key a note sounds: from its position under the clef and key in
// force, the accidentals before it in the measure, a tie carrying an
// earlier note's pitch, and the rules of percussion and tablature staves.
class StaffMeasure;
class TimedObject;

// The accidental code that decided the last pitch computed (1 sharp,
// 3 flat, 5 natural when it came from the key signature).
extern int gEffectiveAccidental;

int NotePitchOnStaff(StaffMeasure* staffMeasure, const TimedObject* note, int clef, int key,
                     int voice, int fixedKey);
// As NotePitchOnStaff, but only the note's own accidental counts: no
// earlier accidentals and no tie.
int NotePitchFromOwnAccidental(StaffMeasure* staffMeasure, const TimedObject* note, int clef,
                               int key, int voice, int fixedKey);
// The note's pitch with the clef and key at its tick and the voice's drum
// key; resetCache first empties the accidentals in force.
int NoteMidiKey(StaffMeasure* staffMeasure, const TimedObject* note, int voice, bool resetCache);

// While one lives, the pitch a chain of ties carries is kept for each note
// it reaches, so that rebuilding the ties of a long chain walks it once.
// Only for passes that change no note's position, accidental or clef.
class TiedPitchMemo
{
  public:
    TiedPitchMemo();
    ~TiedPitchMemo();
    TiedPitchMemo(const TiedPitchMemo&) = delete;
    TiedPitchMemo& operator=(const TiedPitchMemo&) = delete;

  private:
    bool owner_ = false;
};
