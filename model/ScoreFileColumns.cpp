/*
 * Converts the measure columns and their spacing segments between the linked in-memory form and
 * little-endian records behind a "STIK" tag. Writing has one layout, while reading picks record
 * sizes by file version and then patches the fields that older versions lacked or kept
 * differently. The section stores no column count, so the reader relies on the document's
 * measureCount being set beforehand. Columns are read in ascending order because older files
 * derive a column's number from the one before it. The scan follows the same sizes and error
 * numbers without building any segments.
 */
#include "model/ScoreFileColumns.h"

#include "model/FileIO.h"
#include "model/MeasureColumn.h"
#include "model/MeasureCount.h"
#include "model/ScoreDocument.h"

#include <cstring>

namespace
{
// Sixteen bytes end just after the playing length; twenty also take in bytes 16 to 19, which hold
// the extra measures, pass counter and 16-bit default rate.
constexpr std::size_t kColumnRecordBefore13 = 20;
constexpr std::size_t kColumnRecordBefore4 = 16;
constexpr std::size_t kSpacingSegmentBefore4 = 7;

// Low byte first, whatever the host's byte order: bytes 0x34 0x12 give 0x1234.
std::uint16_t ScoreFileColumnsGet16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

void ScoreFileColumnsPut16(std::uint8_t* p, std::uint16_t v)
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

// Barline codes 2 and 3 traded places in version 8.
std::uint8_t SwapOldBarline(std::uint8_t code)
{
    return code == 2 ? 3 : code == 3 ? 2 : code;
}

// The count goes into the record ahead of the segments, so the chain is walked once here and again
// when they are written.
int CountSegments(const MeasureColumn& column)
{
    int count = 0;
    for (const SpacingSegment* s = column.spacing; s; s = s->next)
        ++count;
    return count;
}
} // namespace

int WriteColumnRecord(ScoreFileWriter* out, const MeasureColumn& column)
{
    // Zeroed so that byte 1, which no field fills, goes out as 0.
    std::uint8_t record[kColumnRecordSize] = {};
    record[0] = column.flagByte;
    record[2] = column.barlineByte;
    record[3] = column.repeatCount;
    ScoreFileColumnsPut16(record + 4, column.length);
    ScoreFileColumnsPut16(record + 6, column.width);
    ScoreFileColumnsPut16(record + 8, static_cast<std::uint16_t>(CountSegments(column)));
    ScoreFileColumnsPut16(record + 10, column.leadingGap);
    ScoreFileColumnsPut16(record + 12, column.trailingGap);
    ScoreFileColumnsPut16(record + 14, column.playingLength);
    record[16] = column.extraMeasures;
    record[17] = column.passCounter;
    ScoreFileColumnsPut16(record + 18, column.defaultRate);
    std::memcpy(record + 20, column.repeatNumbers, 4);
    record[24] = column.playbackByte;
    record[25] = column.lockByte;
    ScoreFileColumnsPut16(record + 26, column.displayedNumber);
    if (!out->Bytes(record, sizeof record))
        return ScoreColumnError::WriteRecord;
    for (const SpacingSegment* s = column.spacing; s; s = s->next)
    {
        // Bytes 0 and 1 stay zero; the reader skips them and sets reserved to 0 itself.
        std::uint8_t segment[kSpacingSegmentSize] = {};
        ScoreFileColumnsPut16(segment + 2, s->start);
        ScoreFileColumnsPut16(segment + 4, s->length);
        ScoreFileColumnsPut16(segment + 6, s->rate);
        if (!out->Bytes(segment, sizeof segment))
            return ScoreColumnError::WriteSegment;
    }
    return 0;
}

int ReadColumnRecord(ScoreFileReader* in, MeasureColumn* column, int version,
                     const MeasureColumn* previous, ScoreDocument* document)
{
    const std::size_t size = version < 4    ? kColumnRecordBefore4
                             : version < 13 ? kColumnRecordBefore13
                                            : kColumnRecordSize;
    // Zeroing matters for short records: before version 13 bytes 20 to 27 are not read, so the
    // repeat numbers, playback byte, lock byte and displayed number start as 0.
    std::uint8_t record[kColumnRecordSize] = {};
    if (!in->Bytes(record, size))
        return ScoreColumnError::ReadRecord;
    column->flagByte = record[0];
    column->barlineByte = record[2];
    column->repeatCount = record[3];
    column->length = ScoreFileColumnsGet16(record + 4);
    column->width = ScoreFileColumnsGet16(record + 6);
    // Taken as signed, so a stored 0xFFFF becomes -1 and the segment loop does not run.
    const auto segments = static_cast<std::int16_t>(ScoreFileColumnsGet16(record + 8));
    column->leadingGap = ScoreFileColumnsGet16(record + 10);
    column->trailingGap = ScoreFileColumnsGet16(record + 12);
    column->playingLength = ScoreFileColumnsGet16(record + 14);
    column->extraMeasures = version < 9 ? 0 : record[16];
    column->passCounter = version < 4 ? 0 : record[17];
    // Before version 4 the rate is the single byte 1, since the record stops short of bytes 18 and
    // 19.
    column->defaultRate = version < 4 ? record[1] : ScoreFileColumnsGet16(record + 18);
    std::memcpy(column->repeatNumbers, record + 20, 4);
    column->playbackByte = record[24];
    column->lockByte = record[25];
    column->displayedNumber = ScoreFileColumnsGet16(record + 26);
    // Older rates are scaled up by 256 to the current unit: a stored 2 becomes 512. The segment
    // rates below get the same shift.
    if (version < 5)
        column->defaultRate = static_cast<std::uint16_t>(column->defaultRate << 8);
    // The byte holds two barline codes, one in each half, and each is swapped by itself: 0x23
    // becomes 0x32.
    if (version < 8)
        column->barlineByte = static_cast<std::uint8_t>(
            SwapOldBarline(column->barlineByte & 15) | SwapOldBarline(column->barlineByte >> 4) << 4);
    // Column 1 gets 0 and each later one follows from its predecessor: if column 2 has number 1
    // and 3 extra measures, column 3 gets 1 + 3 + 1 = 5. The previous column must therefore be
    // completely read first.
    if (version < 20)
        column->displayedNumber =
            previous ? static_cast<std::uint16_t>(previous->displayedNumber +
                                                  previous->extraMeasures + 1)
                     : 0;
    // The stored playing length counts only from version 41. Before 33 it is replaced by the
    // column's length and only bit 0 of the lock byte is kept; from 33 to 40 it is the length for
    // index 1 or lower and 0 for the rest.
    if (version < 33)
    {
        column->playingLength = column->length;
        column->lockByte &= 1;
    }
    else if (version < 41)
        column->playingLength = column->index <= 1 ? column->length : 0;

    // Both old chains go only after the fixed record has been read, so a failure there leaves the
    // column as it was. The record carries no time gaps, so that chain ends up empty.
    FreeNodeChain(&column->spacing, document);
    FreeNodeChain(&column->timeGaps, document);
    SpacingSegment** tail = &column->spacing;
    for (int i = 0; i < segments; ++i)
    {
        std::uint8_t bytes[kSpacingSegmentSize];
        const std::size_t segmentSize = version < 4 ? kSpacingSegmentBefore4 : kSpacingSegmentSize;
        if (!in->Bytes(bytes, segmentSize))
            return ScoreColumnError::ReadSegment;
        SpacingSegment* segment = AllocSpacingSegment(document);
        if (!segment)
            return ScoreColumnError::SegmentMemory;
        segment->reserved = 0;
        segment->start = ScoreFileColumnsGet16(bytes + 2);
        segment->length = ScoreFileColumnsGet16(bytes + 4);
        segment->rate = version < 4 ? bytes[6] : ScoreFileColumnsGet16(bytes + 6);
        if (version < 5)
            segment->rate = static_cast<std::uint16_t>(segment->rate << 8);
        // The link is ended before the segment joins the chain, so a failure on a later segment
        // leaves a properly terminated list of those already read.
        segment->next = nullptr;
        *tail = segment;
        tail = &segment->next;
    }
    return 0;
}

int WriteColumnSection(ScoreFileWriter* out, ScoreDocument* document)
{
    if (!out->Bytes("STIK", 4))
        return ScoreColumnError::WriteTag;
    // One record more than there are measures: 4 measures give 5 records.
    for (int m = 1; m <= document->measureCount + 1; ++m)
    {
        const MeasureColumn* column = ColumnAt(document, m);
        if (!column)
            return ScoreColumnError::WriteRecord;
        if (const int failure = WriteColumnRecord(out, *column))
            return failure;
    }
    return 0;
}

int ReadColumnSection(ScoreFileReader* in, ScoreDocument* document, int version)
{
    bool matches = false;
    if (!in->Tag("STIK", &matches))
        return ScoreColumnError::ReadTag;
    if (!matches)
        return ScoreColumnError::WrongTag;
    const MeasureColumn* previous = nullptr;
    for (int m = 1; m <= document->measureCount + 1; ++m)
    {
        MeasureColumn* column = ColumnAt(document, m);
        if (!column)
            return ScoreColumnError::ColumnMissing;
        if (const int failure = ReadColumnRecord(in, column, version, previous, document))
            return failure;
        previous = column;
    }
    return 0;
}

int ScanColumnSection(ScoreFileReader in, std::size_t columnsBeforeLast, int version)
{
    bool matches = false;
    if (!in.Tag("STIK", &matches))
        return ScoreColumnError::ReadTag;
    if (!matches)
        return ScoreColumnError::WrongTag;
    const std::size_t size = version < 4    ? kColumnRecordBefore4
                             : version < 13 ? kColumnRecordBefore13
                                            : kColumnRecordSize;
    const std::size_t segmentSize = version < 4 ? kSpacingSegmentBefore4 : kSpacingSegmentSize;
    for (std::size_t m = 1; m <= columnsBeforeLast + 1; ++m)
    {
        std::uint8_t record[kColumnRecordSize] = {};
        if (!in.Bytes(record, size))
            return ScoreColumnError::ReadRecord;
        const auto segments = static_cast<std::int16_t>(ScoreFileColumnsGet16(record + 8));
        // Segments are passed over in one skip; a count of zero or below has none to skip,
        // matching the reader's loop.
        if (segments > 0 && !in.Skip(segmentSize * static_cast<std::size_t>(segments)))
            return ScoreColumnError::ReadSegment;
    }
    return 0;
}
