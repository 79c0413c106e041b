#pragma once
// The beam groups of a view: finding the group of a note, walking a
// beam's chords, and making the groups of a voice or of a whole page.
#include "win/types.h"

class BeamGroupObject;
class MeasureColumn;
class ScoreObject;
class ScorePage;
class ScoreView;
class StaffMeasure;
class TimedObject;

// Focus kept across a rebuild of a group: its first chord, the handle
// number and the pointer's offset from the handle.
extern ScoreObject* gBeamFocusChord;
extern int gBeamFocusHandle;
extern win::POINT gBeamFocusOffset;
// Stores the focus; an offset component beyond 64 units counts as 0.
void SaveBeamFocus(ScoreObject* firstChord, int handle, win::POINT offset);
void ClearBeamFocus();

// The first note of the chord before or after the note's chord in its
// beam, read from the chord's first note; a link to the chord itself is
// cleared and counts as none.
TimedObject* PreviousChordInBeam(ScoreObject* note);
TimedObject* NextChordInBeam(ScoreObject* note);
// The first note of the beam's first chord (the note's own chord when it
// is not beamed); null for anything but a note or rest.
TimedObject* FirstChordOfBeam(ScoreObject* note);
// The staff measure whose voice holds the note, or null.
StaffMeasure* StaffMeasureHolding(ScoreObject* note);
// Makes the staff measure the view's current one (on its page and system
// when the layout shows it, else keeping the view's system).
void StandAtStaffMeasure(ScoreView* view, StaffMeasure* cell);

// The newest group of the view whose first chord is the note's beam's
// first chord; null when none.
BeamGroupObject* FindBeamGroup(ScoreView* view, ScoreObject* note);
// Builds the group of the beam holding the note, standing on the staff
// measure of the beam's first chord. Grip mode 1 replaces, 3 adds the
// group's grips; repaint also invalidates its area. Always null.
ScoreObject* CreateBeamGroup(ScoreView* view, ScoreObject* note, int voice, int gripMode,
                             int repaint);
// Groups for every beam and unbeamed chord of the voice in the view's
// current staff measure (grace beams in a second pass); 0 when the view's
// pool ran out, else 1.
int RebeamVoice(ScoreView* view, int voice, int gripMode, int repaint);
// RebeamVoice for the three other voices, then for voice; the view's
// voice mask is put back. 0 when the view's pool ran out.
int RebeamAllVoices(ScoreView* view, int gripMode, int repaint, int voice);
// Invalidates the area of the note's group; the whole view when the view
// has not built one for it.
void RepaintNoteBeamGroup(ScoreView* view, ScoreObject* note);
// Lays out again every group of the view on a staff measure of the
// column (after the column was respaced), invalidating the old and the
// new area of each.
void RelayoutColumnBeamGroups(ScoreView* view, const MeasureColumn* column);
// Deletes the note's group, invalidating its area first when asked.
void DeleteNoteBeamGroup(ScoreView* view, ScoreObject* note, int repaintFirst);
// Re-places the objects attached to every note of the beam that have grips
// in the view (slurs and chord symbols through OnChanged, the rest through
// FollowOwner); the view's location is kept.
void UpdateBeamAttachments(ScoreObject* firstNote, ScoreView* view);
