#pragma once
// Editing clef changes: the Clef Selection dialog's choices applied to the
// staff, inserting a clef change at a point, deleting one, and moving one
// by dragging (shared with key signature changes).
#include "signs/ClefDrawing.h"
#include "signs/SignRange.h"

#include <cstdint>

struct AnchoredPosition;
class ClefObject;
class ScoreObject;
class StaffMeasure;
class ScoreView;
struct SelectionGrip;
class TextBearingObject;

// What the Clef Selection dialog holds when OK is pressed.
struct ClefSelection
{
    int code = 0;
    // "Insert clef change within measure" (1501) rather than from the
    // start of the measure (1500).
    int within = 0;
    int rangeButton = SignRangeButton::UpToFirstClefChange;
    // 1134: the measure number typed for "Through measure:".
    int throughMeasure = 0;
    // 1136: the measures typed for "This measure plus:".
    int plusMeasures = 0;
    // 1138 "Move notes", 1140 "Down" (else "Up"), 1142 the chromatic steps.
    int moveNotes = 0;
    int down = 1;
    int steps = 0;
    // 1441.
    int transpose = 1;
};

// The dialog's state on opening for the edited clef change: its code
// selected, "Up to first clef change", "Down" without "Move notes",
// "Transpose", and within as the caller says.
ClefSelection OpenClefSelection(const ClefObject* edited, int within);
// Runs dialog 810 over the choice; 1 for OK with the choice filled in, 2
// for Cancel (also when the view stands on no staff measure or the dialog
// cannot be made), the choice then left as it came.
int RunClefSelectionDialog(ScoreView* view, ClefSelection* choice);

// The clef change the dialog edits; set by the caller before it runs.
extern ClefObject* gEditedClef;

// The dialog's OK for the clef change gEditedClef at the view's staff and
// measure: the staff takes the chosen clef over the chosen range (notes
// re-spelled to keep their pitch, or moved by the steps), and the edited
// change takes the code. A change within the measure must be attached
// (still with the code it had) so that the measure keeps its pitches.
// Returns 1 (the dialog's OK), or 2 when the view stands nowhere.
int ApplyClefSelection(ScoreView* view, ClefObject* edited, const ClefSelection& choice);

// The Clef tool's click at (tick) of the view's staff measure, the dialog
// having been answered with the choice (null: cancelled). The result is
// the clef change now attached, or null when it was applied from the
// start of the measure, repeated the clef in force, or was cancelled. One
// undo step.
ClefObject* InsertClefChange(ScoreView* view, int tick, const ClefSelection* choice);

// Deletes the clef change of the view's staff measure: the clef before
// it comes back up to the next change, the notes keeping their pitches.
// One undo step; 1 when it was removed.
int DeleteClefChange(ScoreView* view, ClefObject* clef);

// A clef or key change's anchor (in the view's staff measure) as a page
// point and back; 0 when the view stands nowhere.
int SignChangeAnchorToPoint(ScoreView* view, win::POINT* out, const AnchoredPosition* position);
void SignChangePointToAnchor(ScoreView* view, const win::POINT* point, AnchoredPosition* out);

// Whether the object is in the staff measure's attached list; the sign
// changes of a list go as soon as they repeat what is in force.
bool SignChangeIsAttached(StaffMeasure* cell, const ScoreObject* object);

// Sets bits 8, 11 and 14 of the flags word of the object's grips from
// the first one on; returns the first.
SelectionGrip* MarkSignGrips(SelectionGrip* first, ScoreObject* object);

// Dragging a clef or key change: the limits of the change's measure are
// kept from the drag's start; the drop marks the change placed by hand
// and keeps its tick strictly between the chords around it.
extern SignDragLimits gSignDragLimits;
void BeginSignDrag(ScoreView* view, TextBearingObject* change);
void ClampDroppedSign(TextBearingObject* change, const SignDragLimits& limits);
int DropSignChange(TextBearingObject* change, SelectionGrip* grip, std::intptr_t second);
