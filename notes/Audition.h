#pragma once
// Sounding a note at once on the MIDI output of its staff and voice,
// without the player, and stepping the focus from note to note with the
// keyboard, sounding and describing each one.
class ScoreObject;
class ScoreView;
class Staff;
class StaffMeasure;
struct SelectionGrip;

// The velocity of an auditioned note.
constexpr int kAuditionVelocity = 113;
// The sustain pedal's value when it is pressed.
constexpr int kAuditionSustainOn = 65;

// Note-on (on) or its note-off of a note, after a program change to the
// voice's program; nothing for rests and other objects. The messages go to
// the device of the voice record's port, opened first when needed; when it
// cannot be opened nothing sounds and nothing is said.
void AuditionNote(StaffMeasure* staffMeasure, ScoreObject* note, int on, int voice);
// The sustain pedal of the voice's channel.
void AuditionSustain(Staff* staff, int on, int voice);
// Sustain off, then on.
void AuditionRepedal(Staff* staff, int voice);
// Sustain off, then the note's note-off.
void AuditionRelease(StaffMeasure* staffMeasure, ScoreObject* note, int voice);

// The pointer onto the object's anchor when that lies on the view's page.
void MovePointerToObject(ScoreView* view, ScoreObject* object);
// Re-pedal, note-on, the status description, the pointer onto the object,
// then sustain off and note-off.
void FocusAndSound(StaffMeasure* staffMeasure, ScoreView* view, ScoreObject* object, int voice);
// From the second measure on: the previous measure becomes current and its
// voice's last object is focused and sounded.
void FocusLastOfPreviousMeasure(ScoreView* view, int voice);
// Tab (direction 0) and Shift+Tab: the next or previous note or rest.
void StepFocusNote(StaffMeasure* staffMeasure, ScoreView* view, int direction, SelectionGrip* grip,
                   int voice);
// Ctrl+Tab and Shift+Ctrl+Tab: the top note of the next or previous chord.
void StepFocusNextChord(StaffMeasure* staffMeasure, ScoreView* view, ScoreObject* note, int voice);
void StepFocusPreviousChord(ScoreView* view, ScoreObject* note, int voice);
