#pragma once
// The fixed front of the score file: lead-in, header, face table, system
// records, staff records and staff labels. Each writer returns 0 or the fixed error
// number of the step that failed; each reader the same for its steps.
#include "model/DocumentSettings.h"
#include "model/FileIO.h"
#include "model/RecordBytes.h"
#include "win/fonts.h"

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
constexpr int WriteStaffLabel = 4390;
constexpr int VerifyStaffLabelLength = 3655;
constexpr int VerifyStaffLabelNegative = 3656;
constexpr int VerifyStaffLabelFields = 3659;
constexpr int VerifyStaffLabelText = 3661;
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
    // 1 for the oldest and the one-byte forms, 2 for the two-byte form.
    int form = 2;
};

// The score font rebuilt from the last header read (offsets 134 to 173).
extern win::LOGFONTA gHeaderFont;
// What opening a file gives a tie point of 0, and the user staff size
// when the staff size code is not the user's.
constexpr std::uint16_t kDefaultTiePointBcd = 0x0058;
constexpr std::uint16_t kDefaultUserStaffSizeBcd = 0x1500;
constexpr std::uint8_t kUserStaffSizeCode = 10;

int WriteLeadIn(ScoreFileWriter* out);
enum class LeadInStatus
{
    Ok,
    // The bytes are not the start of a score file.
    NotScoreFile,
    // The file ended inside a lead-in whose bytes so far were right: a
    // short read, not a wrong magic.
    Short,
};
LeadInStatus ReadLeadInStatus(ScoreFileReader* in, ScoreLeadIn* leadIn);
// False when the lead-in is not read whole and right.
bool ReadLeadIn(ScoreFileReader* in, ScoreLeadIn* leadIn);

// The packed header of the settings; the paper size in layout units is
// computed from the centimetre one, and the score font's fields describe
// the measure-number font reference only while byte 96 says it is held
// (zero otherwise, and when it is not valid).
void PackHeader(const DocumentSettings& settings, std::uint8_t out[kScoreHeaderSize]);
int WriteHeader(ScoreFileWriter* out, const DocumentSettings& settings);
// Unpacks a header of the lead-in's size over the reader's settings,
// applying the rules of older versions (inch paper sizes among them); the
// defaults supply what old files lack. Rebuilds gHeaderFont. False when
// the header cannot be read whole.
bool ReadHeader(ScoreFileReader* in, const ScoreLeadIn& leadIn, const DocumentSettings& defaults,
                DocumentSettings* settings);

// What opening a file does to the header's settings before the document is
// made, by the file's version: metrics kept in layout units before version
// 9 become BCD (else the layout-unit copy is computed from the BCD ones), a
// tie point of 0 takes its default, and the user staff size's two forms
// are brought in step (before version 12 from the layout-unit word).
void BringOpenedSettingsUpToDate(DocumentSettings* settings, int version);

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

// Each staff's label record, staves 1 .. s.
int WriteStaffLabels(ScoreFileWriter* out, ScoreDocument* document);
// A label whose font or text cannot be kept stays empty and the load goes
// on; a record cut off by the end of the file stops it as the column
// section's missing tag (2602), which is what follows the labels.
int ReadStaffLabels(ScoreFileReader* in, ScoreDocument* document, int version);
// Walks the label records of a file of the current version.
int VerifyStaffLabels(ScoreFileReader* in, int staffCount);

// The file up to and including the measure columns: lead-in, header, face
// table, the view's system record, the staff records, the staff labels and
// "STIK". The staff distance shift is chosen from the view system and kept
// in the document's settings, where the page systems' writer finds it; the
// page count is that of the page chain.
int WriteScoreFront(ScoreFileWriter* out, ScoreDocument* document, const ScoreSystem& viewSystem);
// After the lead-in and header have made the document: its faces, the
// view's system record, its staff records and labels and its measure
// columns.
int ReadScoreFront(ScoreFileReader* in, ScoreDocument* document, const ScoreLeadIn& leadIn,
                   const char* musicFontName, ScoreSystem* viewSystem,
                   std::vector<std::string>* notices);

// Walks the front of a file after its header (faces, view system, staff
// records and labels, the measure columns) without building anything:
// 0 when it is all there for the header's counts, else the number the
// load gives for the step that runs short. Checked before a document of
// the header's size is built.
int ScanScoreFront(ScoreFileReader in, const DocumentSettings& settings, int version);
