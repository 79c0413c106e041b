#pragma once
// The "STIK" section of the score file: one record per measure column
// 1 .. m + 1, each followed by its spacing segments.
#include "model/FileIO.h"

#include <cstddef>

class MeasureColumn;
class ScoreDocument;
class ScoreFileReader;
class ScoreFileWriter;

constexpr std::size_t kColumnRecordSize = 28;
constexpr std::size_t kSpacingSegmentSize = 8;

namespace ScoreColumnError
{
constexpr int WriteTag = 4395;
constexpr int WriteRecord = 4093;
constexpr int WriteSegment = 4099;
constexpr int ReadTag = 2602;
constexpr int WrongTag = 2605;
constexpr int ReadRecord = 1203;
constexpr int SegmentMemory = 1254;
constexpr int ReadSegment = 1256;
// The document has no column where the file has one.
constexpr int ColumnMissing = 1203;
} // namespace ScoreColumnError

int WriteColumnRecord(ScoreFileWriter* out, const MeasureColumn& column);
// Reads a record of the file's version into the column, replacing its
// spacing segments; previous is the column before it (null for column 1),
// from which older files compute the displayed number.
int ReadColumnRecord(ScoreFileReader* in, MeasureColumn* column, int version,
                     const MeasureColumn* previous, ScoreDocument* document);

int WriteColumnSection(ScoreFileWriter* out, ScoreDocument* document);
int ReadColumnSection(ScoreFileReader* in, ScoreDocument* document, int version);
// The section's tag and its m + 1 records walked without a document: 0,
// or the number reading them would give.
int ScanColumnSection(ScoreFileReader in, std::size_t measureCount, int version);
