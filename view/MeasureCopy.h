#pragma once
// Copying one staff's measure into another place or document, and joining
// the beams of copied measures across their barline.
#include <cstdint>

class ScoreView;
class StaffMeasure;

// Copies the voices and attached objects of source into target (voices of
// the mask only when it is not 0, all into voice 0 then); a target voice
// that already holds objects is left alone. 1 done, 0 without a target.
int CopyMeasureContents(StaffMeasure* source, ScoreView* sourceView, ScoreView* targetView,
                        StaffMeasure* target, std::uint8_t voiceMask);
// Links the beams that leave previous into target's first chords again,
// or drops the cross-barline beam state where they no longer meet.
void RelinkTiesBetweenMeasures(ScoreView* view, StaffMeasure* previous, StaffMeasure* target,
                               int flag);
