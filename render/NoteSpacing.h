#pragma once
// Room between the chords of a measure: for the accidentals stacked left of
// a chord, for clef and key changes and lines between two chords, and for
// grace notes before the first beat; the measure's spacing stretches where
// the room is short.
class MeasureColumn;
struct ViewDrawingState;
class ScoreObject;
class StaffMeasure;

// The latest head before a tick over the four voices of a staff measure.
struct LatestNote
{
    int tick = 0;
    int x = 0;
    int duration = 0;
};

// The latest head of the staff measure whose tick lies more than 17 ticks
// before the tick (ties: the one further right), with its x and duration;
// {0, x of tick 0} when there is none or the tick is below 18.
LatestNote LatestNoteBefore(StaffMeasure* staffMeasure, int tick);
// Scales the stretch of the column between the ticks from the old to the
// new width and updates the measure's width.
void StretchTickRange(MeasureColumn* column, int startTick, int endTick, int oldWidth,
                      int newWidth);
// Room for the chords of one voice; 1 when some chord needed room. The
// reference width w (4096 when 0) plus the width added is stored in
// *inOut. With apply 0 nothing changes.
int LayoutVoiceSpacing(StaffMeasure* staffMeasure, ViewDrawingState* view, ScoreObject* firstNote, int w,
                       int* inOut, int apply);
// Runs the voice spacing for every staff and voice of the measure; 1 when
// some spacing had to change (with apply 0 it only answers), 0 for a
// locked column.
int LayoutMeasureColumn(MeasureColumn* column, ViewDrawingState* view, int apply);
