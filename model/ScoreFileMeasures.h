#pragma once
// The "MUSE" section of the score file: for each staff and measure, the
// staff measure's cell record and, per voice, its notes and rests packed
// into note records followed by the plain rests' own records.
#include <cstddef>
#include <cstdint>

class ColumnRetiming;
struct CellTimes;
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
// What the load reports for any failure inside a staff measure record;
// the record's own number is kept in gFileErrorDetail.
constexpr int StaffMeasureRecord = 2662;
constexpr int ReadTag = 2646;
constexpr int WrongTag = 2648;
constexpr int WriteCell = 1516;
constexpr int WriteAttachedCount = 1526;
constexpr int WriteAttached = 1530;
constexpr int WriteVoiceCount = 1568;
constexpr int WriteNote = 1702;
constexpr int WriteAccidental = 1719;
constexpr int WriteNoteAttached = 1727;
constexpr int WriteRestCount = 1741;
constexpr int WriteRest = 1754;
constexpr int WriteStaffMeasureMissing = 4431;
constexpr int ReadCell = 1868;
constexpr int ReadAttachedCount = 1900;
constexpr int AttachedListMissing = 1911;
constexpr int ReadAttached = 1918;
constexpr int ReadVoiceCount = 1938;
constexpr int VoiceListMissing = 1950;
constexpr int ReadNote = 1957;
constexpr int NoMemory = 1986;
constexpr int ReadOldAccidental = 2198;
constexpr int ReadAccidental = 2205;
constexpr int NoteAttachedMemory = 2232;
constexpr int ReadRestCount = 2313;
constexpr int ReadRest = 2316;
constexpr int RestListMissing = 1113;
// Numbers of our own: a staff measure missing on reading, a negative
// count, a note's attached objects not read, a note with more attached
// objects than its record's byte counts, and an attached object of a
// class that has no record yet (refused on reading and on writing).
constexpr int StaffMeasureMissing = 5310;
constexpr int BadCount = 5320;
constexpr int ReadNoteAttached = 5321;
constexpr int TooManyAttached = 5323;
constexpr int AttachedUnsupported = 5319;
constexpr int WriteWithoutRecord = 5322;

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

// Whether a rest goes into the voice's note records rather than the plain
// rests.
bool RestIsWritten(const StaffMeasure& measure, int voice, const ScoreObject* rest);

// The records of the cells in their order, their voices gathered a batch
// at a time.
int WriteStaffMeasureRecords(ScoreFileWriter* out, ScoreDocument* document,
                             StaffMeasure* const* cells, int count);
// previous is the staff's measure before it (null for measure 1), which a
// beam may come from. With times, the voices that can be are timed as they
// are read (the rest are marked untimed).
int ReadStaffMeasureRecord(ScoreFileReader* in, ScoreDocument* document, StaffMeasure* measure,
                           StaffMeasure* previous, int version, CellTimes* times = nullptr);

// The tag and every staff measure of staves 1 .. s, measures 1 .. m.
int WriteMeasureSection(ScoreFileWriter* out, ScoreDocument* document);
// With retiming, each staff's cells are handed to it as they are complete
// (a cell once the next one has been read: a beam may reach back into it).
int ReadMeasureSection(ScoreFileReader* in, ScoreDocument* document, int version,
                       ColumnRetiming* retiming = nullptr);
// The file from its lead-in through "MUSE".
int WriteScoreThroughMeasures(ScoreFileWriter* out, ScoreDocument* document,
                              const ScoreSystem& viewSystem);
// Walks the section for the given counts; 0 or the verification number.
int VerifyMeasureSection(ScoreFileReader* in, int staffCount, int measureCount);
