/*
 * Walks a score file's bytes with one reader, section after section, and returns 0 or the number
 * of the first step that failed. Each section walk starts where the one before it left the reader,
 * so their order is the file's order. The caller's counts drive the loops; the header's counts are
 * only compared with them. Three depths share the same front walk, and the path variants load the
 * file into memory before calling their in-memory counterparts.
 */
#include "model/ScoreVerify.h"

#include "model/FileIO.h"
#include "model/ScoreFile.h"
#include "model/ScoreFileColumns.h"
#include "model/ScoreFileMeasures.h"
#include "model/ScoreFilePages.h"
#include "model/ScoreFileTrailer.h"
#include "model/ScoreSave.h"
#include "model/Staff.h"

#include <vector>

namespace
{
constexpr std::size_t kMaxScoreFileSize = std::size_t{1} << 30;
} // namespace

namespace
{
// The numbers of the front's steps: the whole-file verification has its
// own, the older front walks report the loader's.
struct FrontErrors
{
    int header, faceCount, faceRecord, viewSystem, viewDistance, viewFlags, staffRecord;
    int columnTag, wrongColumnTag, column, segment;
};
// Values go to the FrontErrors fields by position, so both tables must follow the order of its
// declaration.
constexpr FrontErrors kLoaderNumbers = {
    ScoreVerifyError::Header,        ScoreFileError::ReadFaceCount,  ScoreFileError::ReadFaceRecord,
    ScoreFileError::ReadViewSystem,  ScoreFileError::ReadViewDistance, ScoreFileError::ReadViewFlags,
    ScoreFileError::ReadStaffRecord, ScoreColumnError::ReadTag,      ScoreColumnError::WrongTag,
    ScoreColumnError::ReadRecord,    ScoreColumnError::ReadSegment};
constexpr FrontErrors kVerifyNumbers = {3609, 3630, 3633, 3637, 3639, 3641, 3646,
                                        3667, 3669, 3678, 3687};

int WalkColumns(ScoreFileReader& in, int measureCount, const FrontErrors& errors);

// The whole argument only selects the error numbers; the same bytes are read either way. Version
// and count mismatches, and failures from VerifyStaffLabels, return the same number in both modes.
int WalkFront(ScoreFileReader& in, int staffCount, int measureCount, bool whole = false)
{
    const FrontErrors& errors = whole ? kVerifyNumbers : kLoaderNumbers;
    ScoreLeadIn leadIn;
    DocumentSettings settings = DocumentSettings::Constructed();
    if (!ReadLeadIn(&in, &leadIn) || !ReadHeader(&in, leadIn, settings, &settings))
        return errors.header;
    // Tested after the header has been read, so a file whose header cannot be read reports the
    // header error whatever its version.
    if (leadIn.version != kScoreFileVersion)
        return ScoreVerifyError::Version;
    if (settings.staffCount != staffCount)
        return ScoreVerifyError::StaffCount;
    if (settings.measureCount != measureCount)
        return ScoreVerifyError::MeasureCount;

    std::int16_t faces;
    if (!in.I16(&faces) || faces < 0 || faces > kMaxFileFaces)
        return errors.faceCount;
    // Scratch space that later reads overwrite; its contents are never examined.
    std::uint8_t skip[kFaceRecordSize + StaffSettings::kSize];
    for (int i = 0; i < faces; ++i)
        if (!in.Bytes(skip, kFaceRecordSize))
            return errors.faceRecord;
    if (settings.staffDistanceShift > kMaxStaffDistanceShift || !in.Bytes(skip, kSystemRecordSize))
        return errors.viewSystem;
    // Each staff has two bytes of distance, then one flag byte in the next loop: three staves take
    // six bytes and then three.
    for (int s = 0; s < staffCount; ++s)
        if (!in.Bytes(skip, 2))
            return errors.viewDistance;
    for (int s = 0; s < staffCount; ++s)
        if (!in.Bytes(skip, 1))
            return errors.viewFlags;
    for (int s = 0; s < staffCount; ++s)
        if (!in.Bytes(skip, StaffSettings::kSize))
            return errors.staffRecord;
    if (int failure = VerifyStaffLabels(&in, staffCount))
        return failure;
    return WalkColumns(in, measureCount, errors);
}

int WalkColumns(ScoreFileReader& in, int measureCount, const FrontErrors& errors)
{
    std::uint8_t skip[kSpacingSegmentSize];
    bool matches = false;
    if (!in.Tag("STIK", &matches))
        return errors.columnTag;
    if (!matches)
        return errors.wrongColumnTag;
    // The bound is inclusive because column 0 precedes the first measure's: four measures need
    // five column records.
    for (int m = 0; m <= measureCount; ++m)
    {
        std::uint8_t record[kColumnRecordSize];
        if (!in.Bytes(record, sizeof record))
            return errors.column;
        // Bytes 8 and 9 hold the segment count, low byte first: 0x02, 0x01 gives 258. The value is
        // signed, and a negative count reads no segments.
        const auto segments = static_cast<std::int16_t>(record[8] | record[9] << 8);
        for (int i = 0; i < segments; ++i)
            if (!in.Bytes(skip, kSpacingSegmentSize))
                return errors.segment;
    }
    return 0;
}
} // namespace

int VerifyScoreFront(const std::uint8_t* data, std::size_t size, int staffCount,
                     int measureCount)
{
    ScoreFileReader in(data, size);
    return WalkFront(in, staffCount, measureCount);
}

int VerifyScoreThroughMeasures(const std::uint8_t* data, std::size_t size, int staffCount,
                               int measureCount)
{
    ScoreFileReader in(data, size);
    if (int failure = WalkFront(in, staffCount, measureCount))
        return failure;
    return VerifyMeasureSection(&in, staffCount, measureCount);
}

int VerifyScoreFile(const std::uint8_t* data, std::size_t size, int staffCount, int measureCount)
{
    ScoreFileReader in(data, size);
    // Passing true selects the verification's own numbers for the front. Each later section runs
    // only while failure is 0, since a failed walk leaves the reader at no known section start.
    int failure = WalkFront(in, staffCount, measureCount, true);
    if (!failure)
        failure = VerifyMeasureSection(&in, staffCount, measureCount);
    if (!failure)
        failure = VerifyPageSection(&in, staffCount, measureCount);
    if (!failure)
        failure = VerifyTrailingSections(&in);
    return failure;
}

int VerifyScoreFilePath(const std::string& path, int staffCount, int measureCount)
{
    // The reader works directly on this buffer, which therefore has to outlive the walk.
    UnsetBytes bytes;
    if (!ReadWholeFile(path, kMaxScoreFileSize, &bytes))
        return ScoreSaveError::VerifyOpen;
    return VerifyScoreFile(bytes.data(), bytes.size(), staffCount, measureCount);
}

int VerifyScoreFileThroughMeasures(const std::string& path, int staffCount, int measureCount)
{
    UnsetBytes bytes;
    if (!ReadWholeFile(path, kMaxScoreFileSize, &bytes))
        return ScoreSaveError::VerifyOpen;
    return VerifyScoreThroughMeasures(bytes.data(), bytes.size(), staffCount, measureCount);
}

int VerifyScoreFileFront(const std::string& path, int staffCount, int measureCount)
{
    UnsetBytes bytes;
    if (!ReadWholeFile(path, kMaxScoreFileSize, &bytes))
        return ScoreSaveError::VerifyOpen;
    return VerifyScoreFront(bytes.data(), bytes.size(), staffCount, measureCount);
}
