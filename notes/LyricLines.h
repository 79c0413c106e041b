#pragma once
// The lyric lines' offsets below the staff, kept clear of the lyric font.
class ScoreView;

// The first lyric line in use (offset not below -512) moves down to the
// lyric font's height plus 128 when it sits closer than that height; the
// other lines stay where they are.
void FitLyricLinesToFont(ScoreView* view);
