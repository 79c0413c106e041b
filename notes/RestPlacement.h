#pragma once
// Where rests sit by default, and turning notes into rests and back.
#include <cstdint>

class ScoreDocument;
class ScoreObject;
class ScoreView;
class StaffMeasure;
class NoteObject;
class RestObject;
class TimedObject;

// The "BeamToRests" option: beams run on through rests made from notes.
extern std::uint8_t gBeamToRests;

// The rows of default staff positions by value code; codes outside 4-13
// give 0.
enum class RestRow
{
    Single,
    Upper,
    Lower,
    Separation
};
int RestRowPosition(RestRow row, int durationCode);

// The default staff position of a rest of the code in the voice; in a staff
// measure with several voices, rests of the partner voice may be moved out
// of the way.
int RestPosition(StaffMeasure* staffMeasure, ScoreView* view, int durationCode, int voice);
// A new rest at the tick, placed by RestPosition and added to the voice;
// null when it cannot be made or added.
RestObject* CreateRestAt(StaffMeasure* staffMeasure, ScoreView* view, int voice, int tick,
                         int durationCode, int dots, int hidden);
// Tuplet bytes, the flagsA bits, the stem-owner bit, nudge and both beam
// links of the source.
void CopyRhythmFields(TimedObject* target, const TimedObject* source);
// Puts a rest in the place of a note that is alone in its chord; the note,
// unlinked, keeps what did not move to the rest and is the caller's to
// delete. Null when the note shares its chord or no rest can be made.
RestObject* ConvertNoteToRest(ScoreDocument* document, ScoreView* view, int voice,
                              ScoreObject* note);
// Puts a note on the middle line in the place of a rest; the rest, unlinked,
// is the caller's to delete. Null when no note can be made.
NoteObject* ConvertRestToNote(ScoreDocument* document, int voice, ScoreObject* rest);
