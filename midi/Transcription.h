#pragma once
// Rhythm transcription: raw recorded notes (played ticks and lengths,
// negated keys) become notes, rests, ties and tuplets in the record voice.
#include "model/MeasureTimes.h"
#include "render/SystemPlacement.h"

#include <cstdint>
#include <unordered_map>

class ScoreDocument;
class ScoreObject;
class ScoreView;
class StaffMeasure;
class TimedObject;

// The meter of a staff measure as splitting and rests use it: beat units of
// at most a quarter.
struct NormalizedMeter
{
    int kind = 2;        // 3 compound, 2 even, else the beat count
    int beat = 1024;     // beat length
    int group = 2048;    // group length
    int groups = 2;      // groups per measure
    int doubleGroup = 4096;
    int length = 4096;   // measure length
};
NormalizedMeter MeterOf(StaffMeasure* staffMeasure);

// 0..3 dots of a length over the power 2^exponent.
int DotsForLength(int exponent, int ticks);
// W extended towards the room R by what is left of R - W in quanta Q.
int ExtendLength(int wanted, int room, int quantum);
// The first part of a split at a distance D from the next beat.
int BinarySplitLength(int distance);

void DetectTuplets(StaffMeasure* staffMeasure, int voice);
void QuantizeVoice(StaffMeasure* staffMeasure, ScoreView* view, int voice);
// 1 when the note was merged into (or dropped in favour of) an equal note
// of the last inserted chord.
int MergeDuplicate(ScoreDocument* document, TimedObject* lastInserted, TimedObject* note);
void UnifyChords(StaffMeasure* staffMeasure, ScoreView* view, int voice);
void SplitAtBeats(StaffMeasure* staffMeasure, ScoreView* view, int voice);
// 0 when no note could be made.
int SplitNoteAt(ScoreDocument* document, TimedObject* note, int first, int splitTick, int rest, int nextOnset);
void FillVoiceGapsWithRests(StaffMeasure* staffMeasure, ScoreView* view, int voice, int length, int hidden);
void NormalizeVoiceDurations(StaffMeasure* staffMeasure, ScoreView* view, int voice, int keep);
void SetPlaybackOffsets(ScoreDocument* document, TimedObject* note, int staff, int measure, int voice);
// The same, with the tie chains measured so far (see TiedTotalsFrom).
void SetPlaybackOffsets(ScoreDocument* document, TimedObject* note, int staff, int measure, int voice,
                        std::unordered_map<const ScoreObject*, TiedTotals>* tiedChains);
void MakeTupletBrackets(ScoreView* view, TimedObject* firstNote);

// 1 done, 0 cancelled.
int TranscribeRange(ScoreView* view, int firstStaff, int lastStaff, int firstMeasure, int lastMeasure,
                    int showProgress);
void TranscribeRecording(ScoreView* view);
void FinishRecording(ScoreView* view);
void ClearRecordRange(ScoreView* view);
void StartNewTranscription(ScoreView* view, int voice);

// The undo-suspension flag of the document when its recording began.
extern std::uint8_t gRecordingUndoSuspended;
