#pragma once
// The "MUSE" section of the score file: for each staff and measure, the
// staff measure's cell record and, per voice, its notes and rests packed
// into note records followed by the plain rests' own records.
#include <cstddef>
#include <cstdint>

class ScoreDocument;
class ScoreFileReader;
class ScoreFileWriter;
class ScoreObject;
class ScoreSystem;
class StaffMeasure;

constexpr std::size_t kCellRecordSize = 8;

namespace ScoreMeasureError
{
constexpr int WriteTag = 4408;
constexpr int ReadTag = 2646;
constexpr int WrongTag = 2648;
// Numbers of our own for the steps inside a staff measure.
constexpr int WriteCell = 5301;
constexpr int WriteCount = 5302;
constexpr int WriteNote = 5303;
constexpr int WriteAccidental = 5304;
constexpr int WriteRest = 5305;
constexpr int StaffMeasureMissing = 5310;
constexpr int ReadCell = 5311;
constexpr int ReadAttachedCount = 5312;
constexpr int ReadVoiceCount = 5313;
constexpr int ReadNote = 5314;
constexpr int ReadAccidental = 5315;
constexpr int ReadRestCount = 5316;
constexpr int ReadRest = 5317;
constexpr int NoMemory = 5318;
// Attached objects are not read yet: a file holding some is refused.
constexpr int AttachedUnsupported = 5319;
// A negative count.
constexpr int BadCount = 5320;

// The walk without building anything.
constexpr int VerifyReadTag = 3695;
constexpr int VerifyWrongTag = 3697;
constexpr int VerifyCell = 3711;
constexpr int VerifyAttachedCount = 3715;
constexpr int VerifyAttached = 3720;
constexpr int VerifyVoiceCount = 3727;
constexpr int VerifyNote = 3737;
constexpr int VerifyAccidental = 3743;
constexpr int VerifyNoteAttached = 3750;
constexpr int VerifyRestCount = 3757;
constexpr int VerifyRest = 3761;
} // namespace ScoreMeasureError

// PENDING: objects attached to staff measures and to notes and rests
// (ties, slurs, accidental objects, tuplets, text...) are written with
// their frames once their object records exist; until then a staff measure
// writes none, each note record says 0, and a file that holds some is
// refused on load and verification.

// Whether a rest goes into the voice's note records rather than the plain
// rests.
bool RestIsWritten(const StaffMeasure& measure, int voice, const ScoreObject* rest);

int WriteStaffMeasureRecord(ScoreFileWriter* out, ScoreDocument* document,
                            StaffMeasure* measure);
// previous is the staff's measure before it (null for measure 1), which a
// beam may come from.
int ReadStaffMeasureRecord(ScoreFileReader* in, ScoreDocument* document, StaffMeasure* measure,
                           StaffMeasure* previous, int version);

// The tag and every staff measure of staves 1 .. s, measures 1 .. m.
int WriteMeasureSection(ScoreFileWriter* out, ScoreDocument* document);
int ReadMeasureSection(ScoreFileReader* in, ScoreDocument* document, int version);
// The file from its lead-in through "MUSE".
int WriteScoreThroughMeasures(ScoreFileWriter* out, ScoreDocument* document,
                              const ScoreSystem& viewSystem);
// Walks the section for the given counts; 0 or the verification number.
int VerifyMeasureSection(ScoreFileReader* in, int staffCount, int measureCount);
