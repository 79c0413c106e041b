#pragma once
// The lyric lines' offsets below the staff, kept clear of the lyric font.
class ScoreView;

// The first lyric line in use (offset not below -512) moves down to the
// lyric font's height plus 128 when it sits closer than that height; the
// other lines stay where they are.
void FitLyricLinesToFont(ScoreView* view);
// A score whose lyric lines all stand at 0 (a new score, or one read
// without lyrics) has them set apart before its first syllable is typed:
// the first fitted to the font as reading a score with lyrics fits it, the
// others one such step apart. Lines placed by hand are left alone.
void SpaceLyricLinesForEntry(ScoreView* view);
