#pragma once
// Editing key signatures: putting a key into a range (transposing or
// keeping pitches), stepping it with the keyboard, the Key Selection
// dialog's choices, and inserting, deleting and moving key changes.
#include "signs/SignRange.h"
#include "win/types.h"

#include <cstdint>

class KeySignatureObject;
class ScoreView;
class Staff;

// What the Key Selection dialog holds when OK is pressed.
struct KeySelection
{
    int key = 7;
    int minor = 0;
    // 1201 "Insert key change within measure" rather than 1200.
    int within = 0;
    int rangeButton = SignRangeButton::UpToFirstKeyChange;
    int throughMeasure = 0;
    int plusMeasures = 0;
    // 1141 "Transpose" (else 1137 "No Transpose (Keep Original Pitches)").
    int transpose = 0;
    // 1214 "Down" (else 1213 "Up").
    int down = 0;
    int allStaves = 0;
    int chordSymbols = 1;
    // The answer to "Staff %d is a TAB or percussion staff.  Do you want
    // to transpose this staff?" for such staves.
    int transposeUnpitched = 0;
};

extern KeySignatureObject* gEditedKey;

// The dialog's state on opening: the change's key (with within, the start
// key of the view's staff measure), "Up to first key change", and the
// choices kept from the last use (Transpose, direction, All staves,
// minor from staff 1).
KeySelection OpenKeySelection(ScoreView* view, const KeySignatureObject* edited, int within);
// Runs dialog 823 over the choice; 1 for OK with the choice filled in, 2
// for Cancel (also when the view stands on no staff measure or the dialog
// cannot be made).
int RunKeySelectionDialog(ScoreView* view, KeySelection* choice);
// The key buttons 1105..1119 of a dialog take their icons and tool tips.
void InitKeyButtons(win::HWND dialog);

extern const char kPercussionKeyRefused[];
extern const char kPercussionKeyRemoved[];
// The dialog's opening on a percussion staff: every key index of the
// staff goes to 7 and the dialog ends with 2; message is the text to
// show. 0 when the staff may have a key.
int RefusePercussionKey(ScoreView* view, int tick, const char** message);

// The key into measures first .. of a staff up to (end, endTick): with
// transpose the notes move by the interval between the keys (direction 1
// up, 2 down), else with keepPitches they are re-spelled to sound as
// before, else they keep their places. A key change inside the first
// measure at tick must be attached (with the key it had): it takes the
// new key here.
void ApplyKeyToRange(Staff* staff, ScoreView* view, int firstMeasure, int tick, int endMeasure,
                     int endTick, int afterLastWithNotes, int key, int transpose, int direction,
                     int keepPitches);

// Steps the key of the view's staff measure up to the next key change;
// refused (0) at seven flats or sharps and where notes lie in the range.
int ToggleKey(ScoreView* view, int step);

// The dialog's OK for gEditedKey at the view's staff and measure. 1 when
// the change is to be attached (a change within the measure), else 2.
int ApplyKeySelection(ScoreView* view, KeySignatureObject* edited, const KeySelection& choice);

// The Key tool's click at tick of the view's staff measure with the
// dialog's answer (null: cancelled): the change now attached, or null.
// One undo step.
KeySignatureObject* InsertKeyChange(ScoreView* view, int tick, const KeySelection* choice);

// The key change goes, the key before it returning up to the next change
// with the notes keeping their pitches. One undo step; 1 when removed.
int RemoveKeyChange(ScoreView* view, KeySignatureObject* change);

// The column is respaced with automatic formatting on for this call, so
// that the room before the chord after a key change follows the change.
class MeasureColumn;
void ReformatForKeyChange(ScoreView* view, MeasureColumn* column);

