#pragma once
// Removing a range of measures from every staff, and ending the score at a
// measure ("End Bar and Trim").
class ScoreSystem;
class ScoreView;

// Deletes measures first to last of every staff; when the range reaches the
// end of the score and of the view's page it becomes a trim at first. The
// score is then trimmed after its new last measure, which re-lays it out
// and moves the final barline there. Nothing without a current page and
// system.
void DeleteMeasureRange(ScoreView* view, int first, int last);

// Ends the score before measure m: system keeps no measure from m on, the
// pages after the view's page go with their measures, the columns after m
// are reset and the final barline settings move to the new end. The view
// is expected on the page of system.
void TrimScoreFromMeasure(ScoreView* view, ScoreSystem* system, int m);
