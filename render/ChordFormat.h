#pragma once
// Laying out one chord or one beam group of a voice: which heads of a chord
// stand on the other side of the stem, the stem direction and length, and
// for a beam group the line of the beam and every stem under it. The results
// are stored in the notes.
#include <cstdint>

class ScoreObject;
class ScoreView;
struct ViewDrawingState;
class StaffMeasure;
class TimedObject;

// Option "IsForceStemUD", set by the Notes > Stems commands: 0 computed
// directions, 1 all up, 2 all down.
extern std::uint8_t gIsForceStemUD;
// Set by note entry and import around an insertion: the direction to use.
extern std::uint8_t gForceStemDirection;
extern std::uint8_t gForcedStemDirection;

// Value codes: 1 << code ticks; a chord is beamable at the eighth or shorter.
constexpr int kEighthCode = 9;
constexpr int kQuarterValueCode = 10;

// The beams a chord of the value code needs: one for an eighth, two for a
// sixteenth; none for a quarter or longer.
int BeamCountOfValue(int valueCode);
// The stem length of a chord's stem owner (from the top head, negative up)
// by size kind (0 normal, 1 petite, 2 grace), duration code, span in
// positions, the owner's position and whether it is cross-staff.
int ChordStemLength(int sizeKind, int durationCode, int span, int firstPosition, bool crossStaff,
                    bool up);

// Flips the heads of seconds in the note's chord, walking from the head at
// the stem's start; every note learns whether any head of the chord flipped.
void PlaceChordNoteHeads(ScoreObject* note);
// Makes the chord's first note its stem owner, copies the owner's rhythm and
// direction to the other notes, places the heads and sets span and stem.
void ComputeChordStem(StaffMeasure* staffMeasure, ViewDrawingState* view, ScoreObject* note, int up);
// Sets the stem direction of every note of the chord and gives them the
// first note's duration code; the first note owns the stem and keeps the
// chord's span in positions; the heads are placed again for the direction.
void SetChordStemUp(ScoreObject* chord, int up);
// Marks the slurs attached to a note for fitting again after its stem
// moved; set by the notes layer when it registers its kinds. Setting one
// returns the one it replaces.
using ChordSlursHook = void (*)(ScoreObject* note, ScoreView* view);
ChordSlursHook SetChordSlursHook(ChordSlursHook hook);
// Direction and stem of an unbeamed chord.
void LayoutSingleChord(StaffMeasure* staffMeasure, ViewDrawingState* view, ScoreObject* note);
// Direction, stems and beam line of the beam group whose first chord is
// given (the group is followed through the next-in-beam links). Grace
// chords of the voice between its first and last chord that are not in the
// group are laid out as their own chord or group.
void LayoutBeamGroup(StaffMeasure* staffMeasure, ViewDrawingState* view, ScoreObject* firstChord);
// The beam line and the stems of a group whose direction is already set.
void ComputeBeamLine(ViewDrawingState* view, ScoreObject* firstChord);
// Re-lays the chord, or the beam group, that holds the note.
void LayoutChordOrGroup(StaffMeasure* staffMeasure, ViewDrawingState* view, ScoreObject* note, int voice);
