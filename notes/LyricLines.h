#pragma once
// The lyric lines' offsets below the staff, kept clear of the lyric font,
// and the room a measure's syllables need.
class MeasureColumn;
class ScoreObject;
class ScoreView;
class StaffMeasure;

// The first lyric line in use (offset not below -512) moves down to the
// lyric font's height plus 128 when it sits closer than that height; the
// other lines stay where they are.
void FitLyricLinesToFont(ScoreView* view);
// A score whose lyric lines all stand at 0 (a new score, or one read
// without lyrics) has them set apart before its first syllable is typed:
// the first fitted to the font as reading a score with lyrics fits it, the
// others one such step apart. Lines placed by hand are left alone.
void SpaceLyricLinesForEntry(ScoreView* view);
// Widens the measure so that no syllable of a line runs into the next one
// of its voice; the last one of the measure keeps clear of its end.
void SpaceMeasureLyrics(ScoreView* view, StaffMeasure* cell, MeasureColumn* column);
// How much wider, in percent, the measure must be shown for no syllable to
// run into the next one of its line, the chords standing where shownX
// puts them; 100 when they all fit.
int LyricRoomPercent(ScoreView* view, StaffMeasure* cell, int (*shownX)(ScoreView*, ScoreObject*));
// Widens, on every staff, the measures of the systems holding measures
// first..last whose syllables run into each other (SpaceMeasureLyrics). A
// system that no longer holds its measures keeps those that fit, and the
// others go on in systems of their own after it; the pages are regrouped
// then, each with as many systems as the fullest page held or its height
// has room for, and the staff names shown as on the first and second
// systems before. With shownPercent, each measure first widens by the
// percent it answers for a staff as the measure is shown now. 1 when a
// measure widened.
int MakeRoomForLyrics(ScoreView* view, int first, int last,
                      int (*shownPercent)(ScoreView*, StaffMeasure*) = nullptr);
