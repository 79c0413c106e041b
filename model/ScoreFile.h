#pragma once
// The fixed front of the score file: lead-in, header, face table, system
// records and staff records. Each writer returns 0 or the fixed error
// number of the step that failed; each reader the same for its steps.
#include "model/DocumentSettings.h"
#include "model/RecordBytes.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class ScoreDocument;
class ScoreFileReader;
class ScoreFileWriter;
class ScoreSystem;

constexpr char kScoreFileMagic[] = "VelmoraNotewerksForWindows";
constexpr std::size_t kScoreFileMagicSize = 26;
constexpr std::uint8_t kScoreFileVersion = kCurrentFileVersion;
constexpr std::size_t kScoreHeaderSize = 264;
// One-byte lead-ins up to this byte carry the shorter header.
constexpr std::uint8_t kLastShortHeaderByte = 17;
constexpr std::size_t kShortScoreHeaderSize = 230;
constexpr int kMaxFileFaces = 64;
constexpr std::size_t kFaceRecordSize = 34;
constexpr std::size_t kSystemRecordSize = 16;
// Distances are shifted right by at most this many bits.
constexpr int kMaxStaffDistanceShift = 15;
// A timbre record's port byte for "no port".
constexpr std::uint8_t kNoMidiPort = 255;
constexpr std::uint8_t kMidiPortCount = 8;

namespace ScoreFileError
{
constexpr int WriteMagic = 4151;
constexpr int WriteZero = 4166;
constexpr int WriteVersion = 4176;
constexpr int WriteHeader = 4333;
constexpr int WriteFaceCount = 4341;
constexpr int WriteFaceRecord = 4349;
constexpr int WriteViewSystem = 4358;
constexpr int WriteViewDistances = 4366;
constexpr int WriteViewFlags = 4369;
constexpr int WriteStaffMissing = 4378;
constexpr int WriteStaffRecord = 4380;
constexpr int ReadFaceCount = 2509;
constexpr int ReadFaceRecord = 2515;
constexpr int ReadViewSystem = 2541;
constexpr int ReadViewDistance = 2550;
constexpr int ReadViewFlags = 2553;
constexpr int ReadMasterStaffMissing = 2566;
constexpr int ReadStaffMissing = 2575;
constexpr int ReadStaffRecord = 2577;
} // namespace ScoreFileError

// The error numbers of one kind of system record.
struct SystemRecordErrors
{
    int record;
    int distances;
    int flags;
};
constexpr SystemRecordErrors kViewSystemWriteErrors = {ScoreFileError::WriteViewSystem,
                                                       ScoreFileError::WriteViewDistances,
                                                       ScoreFileError::WriteViewFlags};
constexpr SystemRecordErrors kViewSystemReadErrors = {ScoreFileError::ReadViewSystem,
                                                      ScoreFileError::ReadViewDistance,
                                                      ScoreFileError::ReadViewFlags};

struct ScoreLeadIn
{
    // The file's version (the low four bits of a one-byte lead-in byte).
    int version = 0;
    // The version the header's rules go by: the whole lead-in byte.
    int headerVersion = 0;
    // 0 for the oldest form, which has no header.
    std::size_t headerSize = 0;
};

int WriteLeadIn(ScoreFileWriter* out);
// False when the bytes are not the start of a score file.
bool ReadLeadIn(ScoreFileReader* in, ScoreLeadIn* leadIn);

// The packed header of the settings; the score font's fields are left 0.
void PackHeader(const DocumentSettings& settings, std::uint8_t out[kScoreHeaderSize]);
int WriteHeader(ScoreFileWriter* out, const DocumentSettings& settings);
// Unpacks a header of the lead-in's size over the reader's settings,
// applying the rules of older versions; the defaults supply what old
// files lack. False when the header cannot be read whole.
bool ReadHeader(ScoreFileReader* in, const ScoreLeadIn& leadIn, const DocumentSettings& defaults,
                DocumentSettings* settings);

// Names of the used faces; the document's face-usage pairs are compacted.
int WriteFaceTable(ScoreFileWriter* out, ScoreDocument* document);
// Rebuilds the face-usage pairs; a count outside 0..64 is corrupt.
int ReadFaceTable(ScoreFileReader* in, ScoreDocument* document, const char* musicFontName);

// The fewest right shifts that bring every distance below 65536.
int StaffDistanceShift(const ScoreSystem& system, int staffCount);
int WriteSystemRecord(ScoreFileWriter* out, const ScoreSystem& system, int staffCount, int shift,
                      const SystemRecordErrors& errors);
// The system's arrays must hold staffCount + 1 entries; a shift above 15
// is corrupt.
int ReadSystemRecord(ScoreFileReader* in, ScoreSystem* system, int staffCount, int shift,
                     bool pageSystemBefore3, const SystemRecordErrors& errors);

int WriteStaffRecords(ScoreFileWriter* out, ScoreDocument* document);
// Notices for the status line are appended to *notices.
int ReadStaffRecords(ScoreFileReader* in, ScoreDocument* document, int version,
                     std::vector<std::string>* notices);

// The file up to and including the measure columns: lead-in, header, face
// table, the view's system record, the staff records and "STIK". The
// staff distance shift is chosen from the view system.
int WriteScoreFront(ScoreFileWriter* out, ScoreDocument* document, const ScoreSystem& viewSystem);
// After the lead-in and header have made the document: its faces, the
// view's system record, its staff records and its measure columns.
int ReadScoreFront(ScoreFileReader* in, ScoreDocument* document, const ScoreLeadIn& leadIn,
                   const char* musicFontName, ScoreSystem* viewSystem,
                   std::vector<std::string>* notices);
