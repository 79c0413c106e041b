#pragma once
// The Toggle Beam command (Space on a focused note): joins the chord to
// its neighbour, splits the beam between them or, between sixteenths,
// breaks only the secondary beams.
class ScoreObject;
class ScoreView;

// Reads the options "BeamToRests" (gBeamToRests, notes/RestPlacement.h)
// and "ToggleSecondaryBeams" (gToggleSecondaryBeams, shell/Options.h).

// towardPrevious pairs the chord with the one before, else the one after.
// One undo step (also for a refusal once the focus has ended).
void ToggleBeamAtNote(ScoreObject* note, ScoreView* view, int towardPrevious, int voice);
