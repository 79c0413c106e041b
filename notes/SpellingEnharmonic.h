#pragma once
// The enharmonic change of one note: the same pitch written from the
// neighbouring letter.
#include <cstdint>

class ScoreView;
class StaffMeasure;
class TimedObject;

// A letter (0 = C .. 6 = B, -1 for none) with an accidental code.
struct SpelledPitch
{
    std::int8_t step;
    std::uint8_t code;
};
// Per pitch class its three spellings, from the letter below to the one above.
extern const SpelledPitch kEnharmonicSpellings[12][3];

// Rewrites the note from the next spelling of its pitch class: without
// ctrl one letter over, with ctrl two letters; penCursor breaks the tie
// between two double accidentals. Returns 1 when the note changed (never
// on a tablature staff).
int EnharmonicChange(StaffMeasure* staffMeasure, TimedObject* note, int voice, bool ctrl,
                     bool penCursor);
// Whether the mouse shows the pen cursor (or its mirror image).
bool PenCursorShown();
// The Enharmonic command: the change with the Ctrl key's state, then the
// note's beam group laid out again.
int EnharmonicCommand(StaffMeasure* staffMeasure, ScoreView* view, TimedObject* note, int voice);

constexpr int kCommandEnharmonic = 40353;
