#pragma once
// Transposing a range of a staff: its notes by a number of semitones and
// a change of key, its clef and key signatures with them.
class ScoreView;
class Staff;

constexpr int kTransposeUp = 1;
constexpr int kTransposeDown = 2;

// Transposes the notes of the voices in voiceMask (bit v for voice v) from
// firstTick of firstMeasure to before lastTick of lastMeasure (lastTick < 0
// or past the measure's end: to its end). newClef or newKey below 0 keep
// the current one; direction picks which way a key change moves (up or
// down), and the |semitones| extra semitones go the same way. A multiple
// of 12 is left to RespellRangeByOctaves. Returns the number of notes
// moved, or -1 for a bad range.
int TransposeRange(Staff* staff, ScoreView* view, int voiceMask, int firstMeasure, int firstTick,
                   int lastMeasure, int lastTick, int newClef, int newKey, int spare, int direction,
                   int semitones, int spare2);
// The octave-preserving form: each note keeps its degree in the key (and
// its alteration against it), moved by the tonic letters of the two keys
// and whole octaves; also a pure clef or key change.
int RespellRangeByOctaves(Staff* staff, ScoreView* view, int voiceMask, int firstMeasure,
                          int firstTick, int lastMeasure, int lastTick, int newClef, int newKey,
                          int spare, int direction, int semitones, int spare2);
// The notes of whole measures by signed semitones; clefs and key
// signatures stay.
int TransposeNotesInMeasures(Staff* staff, int voiceMask, int firstMeasure, int lastMeasure,
                             int semitones);
// Clef objects of the range take the clef code and its glyph.
void SetClefObjectsInRange(Staff* staff, int firstMeasure, int firstTick, int lastMeasure,
                           int lastTick, int newClef);

// A key index moved by a difference, brought back into 0-14 through its
// enharmonic equivalent.
int NormaliseKeyIndex(int keyIndex, int difference);
// The semitones a key change moves the music (0 for no change): the
// distance of the tonics, the non-negative choice up, the other down.
int KeyStepSemitones(int oldKey, int newKey, int direction);
// Tonic letter (0 = C .. 6 = B) of each key index.
extern const int kTonicLetter[15];
