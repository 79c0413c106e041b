#pragma once
// Automatic beaming: whether neighbouring chords or beam groups may share a
// beam under the staff measure's time signature, joining groups, and
// turning two tremolo half notes into a two-note tremolo.
#include <cstdint>

class ScoreObject;
struct ViewDrawingState;
class StaffMeasure;

// The document's editing flag "Auto beam".
constexpr std::uint8_t kAutoBeam = 0x04;
// Chords in one automatic beam at most, in simple and compound time.
constexpr int kMaxSimpleBeamChords = 8;
constexpr int kMaxCompoundBeamChords = 12;

// r when the group of the later chord B may join the group of the earlier
// chord A, else 0.
int CanBeamTogether(StaffMeasure* staffMeasure, ScoreObject* a, ScoreObject* b, int r);
// Non-zero when the note's group may join the group before it (grace
// groups only with grace groups).
int CanJoinPreviousBeam(StaffMeasure* staffMeasure, ScoreObject* note);
// The first chord after the note's group that may join it, or null.
ScoreObject* NextBeamableChord(StaffMeasure* staffMeasure, ScoreObject* note);
// Links the group ending at aLast with the group starting at bFirst; two
// half notes with a tremolo accent on the first become a two-note tremolo.
void JoinBeamGroups(StaffMeasure* staffMeasure, ViewDrawingState* view, ScoreObject* aLast,
                    ScoreObject* bFirst, int voice, int relayout);
// Joins groups around the note's group while the rules allow, then lays
// the last group out again.
void AutoBeamGroupsFrom(StaffMeasure* staffMeasure, ViewDrawingState* view, ScoreObject* note, int voice);
// After an entry: half notes only pair as a two-note tremolo, and a
// quarter or longer ends the joining on its side.
void AutoBeamAfterInsert(StaffMeasure* staffMeasure, ViewDrawingState* view, ScoreObject* note,
                         int voice);
// Automatic beaming of a whole voice, group by group.
void AutoBeamVoice(StaffMeasure* staffMeasure, ViewDrawingState* view, int voice);
// Clears the two-note-tremolo bit of both chords and the tremolo flag of
// their tremolo accents.
void UndoTwoNoteTremolo(ScoreObject* a, ScoreObject* b);
// The first and last chord of the note's beam group (its chord when it is
// not beamed), and the group's chord count and total layout duration.
struct BeamGroupSpan
{
    ScoreObject* first = nullptr;
    ScoreObject* last = nullptr;
    int chords = 0;
    int ticks = 0;
};
BeamGroupSpan BeamGroupOf(ScoreObject* note);
