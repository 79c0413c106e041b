#include "model/ScoreVerify.h"

#include "model/FileIO.h"
#include "model/ScoreFile.h"
#include "model/ScoreFileColumns.h"
#include "model/ScoreFileMeasures.h"
#include "model/ScoreSave.h"
#include "model/Staff.h"

#include <vector>

namespace
{
constexpr std::size_t kMaxScoreFileSize = std::size_t{1} << 30;
} // namespace

namespace
{
int WalkFront(ScoreFileReader& in, int staffCount, int measureCount)
{
    ScoreLeadIn leadIn;
    DocumentSettings settings = DocumentSettings::Constructed();
    if (!ReadLeadIn(&in, &leadIn) || !ReadHeader(&in, leadIn, settings, &settings))
        return ScoreVerifyError::Header;
    if (leadIn.version != kScoreFileVersion)
        return ScoreVerifyError::Version;
    if (settings.staffCount != staffCount)
        return ScoreVerifyError::StaffCount;
    if (settings.measureCount != measureCount)
        return ScoreVerifyError::MeasureCount;

    std::int16_t faces;
    if (!in.I16(&faces) || faces < 0 || faces > kMaxFileFaces)
        return ScoreFileError::ReadFaceCount;
    std::uint8_t skip[kFaceRecordSize + StaffSettings::kSize];
    for (int i = 0; i < faces; ++i)
        if (!in.Bytes(skip, kFaceRecordSize))
            return ScoreFileError::ReadFaceRecord;
    if (settings.staffDistanceShift > kMaxStaffDistanceShift || !in.Bytes(skip, kSystemRecordSize))
        return ScoreFileError::ReadViewSystem;
    for (int s = 0; s < staffCount; ++s)
        if (!in.Bytes(skip, 2))
            return ScoreFileError::ReadViewDistance;
    for (int s = 0; s < staffCount; ++s)
        if (!in.Bytes(skip, 1))
            return ScoreFileError::ReadViewFlags;
    for (int s = 0; s < staffCount; ++s)
        if (!in.Bytes(skip, StaffSettings::kSize))
            return ScoreFileError::ReadStaffRecord;

    bool matches = false;
    if (!in.Tag("STIK", &matches))
        return ScoreColumnError::ReadTag;
    if (!matches)
        return ScoreColumnError::WrongTag;
    for (int m = 0; m <= measureCount; ++m)
    {
        std::uint8_t record[kColumnRecordSize];
        if (!in.Bytes(record, sizeof record))
            return ScoreColumnError::ReadRecord;
        const auto segments = static_cast<std::int16_t>(record[8] | record[9] << 8);
        for (int i = 0; i < segments; ++i)
            if (!in.Bytes(skip, kSpacingSegmentSize))
                return ScoreColumnError::ReadSegment;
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

int VerifyScoreFileThroughMeasures(const std::string& path, int staffCount, int measureCount)
{
    std::vector<std::uint8_t> bytes;
    if (!ReadWholeFile(path, kMaxScoreFileSize, &bytes))
        return ScoreSaveError::VerifyOpen;
    return VerifyScoreThroughMeasures(bytes.data(), bytes.size(), staffCount, measureCount);
}

int VerifyScoreFileFront(const std::string& path, int staffCount, int measureCount)
{
    std::vector<std::uint8_t> bytes;
    if (!ReadWholeFile(path, kMaxScoreFileSize, &bytes))
        return ScoreSaveError::VerifyOpen;
    return VerifyScoreFront(bytes.data(), bytes.size(), staffCount, measureCount);
}
