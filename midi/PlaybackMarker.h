#pragma once
// The playback marker: the playing measure painted in the playback colour on
// the staves that sound, with a small square on the top staff.
class ScoreView;

// Draws the marker of the playing measure (highlight) or paints that
// measure back in its normal colours.
void DrawPlaybackMarker(ScoreView* view, bool highlight);
// After the view painted itself: the marker again, when the view's window
// follows the session playing.
void RedrawPlaybackMarker(ScoreView* view);
