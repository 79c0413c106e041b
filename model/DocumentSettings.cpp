/*
 * Builds the default settings of a new score and converts a settings block to and from its
 * 304-byte stored form. NewBlock starts from Constructed and overrides part of it, and its result
 * fills the program-wide defaults at start-up. Write and Read go through the same offsets with two
 * small byte helpers, so a field added to one must be added to the other. The engraving metrics
 * exist twice, in BCD and in layout units, and the two conversion functions bring one set in line
 * with the other.
 */
#include "model/DocumentSettings.h"

#include "model/BcdNumbers.h"

#include <cstring>

// Filled during static initialisation by a call, not from a constant, so start-up code in another
// source file cannot count on finding it ready.
DocumentSettings gDefaultDocumentSettings = DocumentSettings::NewBlock();

std::uint8_t DefaultRtcFrequency()
{
    // The RTC frequency is the third of the bytes at offset 218.
    return gDefaultDocumentSettings.bytes218[2];
}

namespace
{
namespace O = SettingsOffset;

// Default engraving metrics in BCD staff spaces, slot by slot.
constexpr std::uint16_t kDefaultMetrics[DocumentSettings::kMetrics] = {
    0x2000, 0x0500, 0x0750, 0x1500, 0x1250, 0x0500, 0x0900, 0x0800, 0x1500, 0x0000,
    0x0468, 0x0750, 0x0093, 0x0090, 0x0093, 0x0250, 0x0015, 0x0109, 0x0000, 0x0812,
    0x0250, 0x0695, 0x2000, 0x0750, 0x2000, 0x0695, 0x0531, 0x0690};

constexpr std::uint16_t kNewLayoutFlags = 0x6F;
constexpr std::uint8_t kNewEngravingFlags = 0xEC;
constexpr std::uint8_t kNewExtractionFlags = 0x30;
constexpr std::uint8_t kNewPlaybackFlags2 = 0x07;
// Repeats what Constructed puts in these bytes (128, 4 and 16 at indexes 2, 3 and 5, the rest
// zero), so the two places should change together. Index 2 is the byte DefaultRtcFrequency
// returns.
constexpr std::uint8_t kDefaultBytes218[6] = {0, 0, 128, 4, 0, 16};

// Stores values one byte at a time, so neither the machine's byte order nor alignment matters;
// NumberOffsetX, for one, is four bytes wide at offset 98. Offsets are used as given, so the
// buffer must hold kSize bytes.
class Writer
{
  public:
    explicit Writer(std::uint8_t* out) : out_(out) {}
    void U8(std::size_t at, std::uint8_t v) { out_[at] = v; }
    void U16(std::size_t at, std::uint16_t v)
    {
        out_[at] = static_cast<std::uint8_t>(v);
        out_[at + 1] = static_cast<std::uint8_t>(v >> 8);
    }
    void U32(std::size_t at, std::uint32_t v)
    {
        U16(at, static_cast<std::uint16_t>(v));
        U16(at + 2, static_cast<std::uint16_t>(v >> 16));
    }
    void Bytes(std::size_t at, const void* data, std::size_t n) { std::memcpy(out_ + at, data, n); }

  private:
    std::uint8_t* out_;
};

class Reader
{
  public:
    explicit Reader(const std::uint8_t* in) : in_(in) {}
    std::uint8_t U8(std::size_t at) const { return in_[at]; }
    std::uint16_t U16(std::size_t at) const
    {
        return static_cast<std::uint16_t>(in_[at] | in_[at + 1] << 8);
    }
    std::uint32_t U32(std::size_t at) const
    {
        // The upper half is widened to 32 unsigned bits before the shift; as a plain int, a half
        // of 0x8000 or more would be shifted into the sign bit.
        return U16(at) | static_cast<std::uint32_t>(U16(at + 2)) << 16;
    }
    void Bytes(std::size_t at, void* data, std::size_t n) const { std::memcpy(data, in_ + at, n); }

  private:
    const std::uint8_t* in_;
};
} // namespace

// Fields not set here keep the zeros of their member initialisers, the metrics included. A value
// changed here reaches new scores unless NewBlock sets it again, as it does byte160 (98 here, 90
// there).
DocumentSettings DocumentSettings::Constructed()
{
    DocumentSettings s;
    s.layoutFlags = kNewLayoutFlags;
    s.engravingFlags = kNewEngravingFlags;
    s.extractionFlags = kNewExtractionFlags;
    s.byte160 = 98;
    s.tempo = 120;
    s.bytes218[2] = 128;
    s.bytes218[3] = 4;
    s.bytes218[5] = 16;
    s.playbackFlags2 = kNewPlaybackFlags2;
    return s;
}

DocumentSettings DocumentSettings::NewBlock()
{
    DocumentSettings s = Constructed();
    // Both forms of a metric are filled from one table so that they agree. 0x0750, for example, is
    // read digit by digit as 0.750 staff spaces, not as the number 1872. The reserved slot gets
    // only its BCD zero; its fixed value stays 0 from construction.
    for (int i = 0; i < kMetrics; ++i)
    {
        s.bcdMetrics[i] = kDefaultMetrics[i];
        if (i != kReservedMetric)
            s.fixedMetrics[i] = static_cast<std::int16_t>(Bcd3ToFixed128(kDefaultMetrics[i]));
    }
    s.staffSizeCode = 4;
    s.lengthsInCm = 1;
    s.paperSize = 1;
    s.orientation = 1;
    s.rightPageFirst = 1;
    // US Letter, 8.5 by 11 inches, turned into centimetres (21.59 by 27.94 before any rounding) to
    // match lengthsInCm above.
    s.customWidthBcd = InchBcdToCmBcd(ParseBcd("8.5"));
    s.customHeightBcd = InchBcdToCmBcd(ParseBcd("11.0"));
    // The same staff size is set in BCD further down as 16.0; the two must be changed together.
    s.userStaffSizeFixed = 16;
    s.measureNumbering = 2;
    s.numberingInterval = 2;
    s.numberingPlace = 1;
    s.numberingStyle = 1;
    s.numberFontSlot = 9;
    s.byte95 = 1;
    s.numberOffsetY = 128;
    s.measuresPerSystem = 4;
    s.systemsPerPage = 5;
    s.staffSpacing = 1536;
    s.systemSeparation = 1536;
    s.newStaffCount = 2;
    s.firstPageNumber = 1;
    s.byte160 = 90;
    s.staffCount = 1;
    // A new score is one full system on one page, so its measure count is taken from
    // measuresPerSystem, 4, which has to be set before this line.
    s.measureCount = s.measuresPerSystem;
    s.pageCount = 1;
    s.userStaffSizeBcd = ParseBcd("16.0");
    std::memcpy(s.bytes218, kDefaultBytes218, sizeof s.bytes218);
    return s;
}

// The fields cover the 304 bytes without a gap, so the buffer need not be cleared first. Values go
// out as held, with no range check, and the unsettled bytes are carried along so that a block read
// and written again is byte for byte the same.
void DocumentSettings::Write(std::uint8_t out[kSize]) const
{
    Writer w(out);
    for (int i = 0; i < kMetrics; ++i)
    {
        // The two sets lie apart in the stored form: metric 3 goes to offset 6 as BCD and to
        // offset 240 as a layout value.
        w.U16(O::BcdMetrics + 2 * i, bcdMetrics[i]);
        w.U16(O::FixedMetrics + 2 * i, static_cast<std::uint16_t>(fixedMetrics[i]));
    }
    for (int i = 0; i < 6; ++i)
        w.U16(O::MetricsExtra + 2 * i, metricsExtra[i]);
    for (int i = 0; i < 7; ++i)
        w.U16(O::FixedExtra + 2 * i, static_cast<std::uint16_t>(fixedExtra[i]));
    w.U16(O::LayoutFlags, layoutFlags);
    w.U8(O::StaffSizeCode, staffSizeCode);
    w.U8(O::LengthsInCm, lengthsInCm);
    w.U8(O::PaperSize, paperSize);
    w.U8(O::Orientation, orientation);
    w.U8(O::FacingPages, facingPages);
    w.U8(O::RightPageFirst, rightPageFirst);
    w.U16(O::CustomWidthBcd, customWidthBcd);
    w.U16(O::CustomHeightBcd, customHeightBcd);
    w.U16(O::UserStaffSizeFixed, userStaffSizeFixed);
    w.U16(O::CustomWidthUnits, customWidthUnits);
    w.U16(O::CustomHeightUnits, customHeightUnits);
    w.U8(O::MeasureNumbering, measureNumbering);
    w.U8(O::NumberingInterval, numberingInterval);
    w.U8(O::NumberingPlace, numberingPlace);
    w.U8(O::NumberingCounts, numberingCounts);
    w.U8(O::NumberingStyle, numberingStyle);
    w.Bytes(O::Unsettled91, unsettled91, sizeof unsettled91);
    w.U8(O::NumberFontSlot, numberFontSlot);
    w.U8(O::Byte95, byte95);
    w.U8(O::NumberFontIsSlot, numberFontIsSlot);
    w.U8(O::Unsettled97, unsettled97);
    // The cast keeps the bit pattern, so -1 is stored as FF FF FF FF and Read gets -1 back.
    w.U32(O::NumberOffsetX, static_cast<std::uint32_t>(numberOffsetX));
    w.U32(O::NumberOffsetY, static_cast<std::uint32_t>(numberOffsetY));
    w.U32(O::NumberFontReference, numberFontReference);
    w.U16(O::NumberFontUses, numberFontUses);
    w.Bytes(O::NumberFontName, numberFontName, sizeof numberFontName);
    w.Bytes(O::Unsettled144, unsettled144, sizeof unsettled144);
    w.U8(O::MeasuresPerSystem, measuresPerSystem);
    w.U8(O::SystemsPerPage, systemsPerPage);
    w.U16(O::StaffSpacing, staffSpacing);
    w.U16(O::SystemSeparation, systemSeparation);
    w.U8(O::TemplatePageUsed, templatePageUsed);
    w.U8(O::TemplatePage, templatePage);
    w.U8(O::NewStaffCount, newStaffCount);
    w.U8(O::ExtractionFlags, extractionFlags);
    w.U8(O::StaffDistanceShift, staffDistanceShift);
    w.U8(O::FirstPageNumber, firstPageNumber);
    w.U8(O::Byte160, byte160);
    w.U8(O::StaffCount, staffCount);
    w.U16(O::MeasureCount, measureCount);
    w.U16(O::PageCount, pageCount);
    w.U8(O::FormatMark1, formatMark1);
    w.U8(O::FormatMark2, formatMark2);
    w.U16(O::Tempo, tempo);
    for (int i = 0; i < 8; ++i)
        w.U16(O::LyricOffsets + 2 * i, static_cast<std::uint16_t>(lyricOffsets[i]));
    w.U8(O::EngravingFlags, engravingFlags);
    w.U8(O::MusicFontId, musicFontId);
    w.Bytes(O::Unsettled188, unsettled188, sizeof unsettled188);
    w.U16(O::UserStaffSizeBcd, userStaffSizeBcd);
    w.Bytes(O::Bytes218, bytes218, sizeof bytes218);
    w.U8(O::PlaybackFlags, playbackFlags);
    w.U8(O::PlaybackFlags2, playbackFlags2);
    w.Bytes(O::Unsettled226, unsettled226, sizeof unsettled226);
}

// Mirrors Write field by field and needs all 304 bytes present. The fixed metrics are taken as
// stored, not worked out again from the BCD ones; a caller that wants them to match runs
// ConvertMetricsToFixed afterwards.
void DocumentSettings::Read(const std::uint8_t in[kSize])
{
    const Reader r(in);
    for (int i = 0; i < kMetrics; ++i)
    {
        bcdMetrics[i] = r.U16(O::BcdMetrics + 2 * i);
        fixedMetrics[i] = static_cast<std::int16_t>(r.U16(O::FixedMetrics + 2 * i));
    }
    for (int i = 0; i < 6; ++i)
        metricsExtra[i] = r.U16(O::MetricsExtra + 2 * i);
    for (int i = 0; i < 7; ++i)
        fixedExtra[i] = static_cast<std::int16_t>(r.U16(O::FixedExtra + 2 * i));
    layoutFlags = r.U16(O::LayoutFlags);
    staffSizeCode = r.U8(O::StaffSizeCode);
    lengthsInCm = r.U8(O::LengthsInCm);
    paperSize = r.U8(O::PaperSize);
    orientation = r.U8(O::Orientation);
    facingPages = r.U8(O::FacingPages);
    rightPageFirst = r.U8(O::RightPageFirst);
    customWidthBcd = r.U16(O::CustomWidthBcd);
    customHeightBcd = r.U16(O::CustomHeightBcd);
    userStaffSizeFixed = r.U16(O::UserStaffSizeFixed);
    customWidthUnits = r.U16(O::CustomWidthUnits);
    customHeightUnits = r.U16(O::CustomHeightUnits);
    measureNumbering = r.U8(O::MeasureNumbering);
    numberingInterval = r.U8(O::NumberingInterval);
    numberingPlace = r.U8(O::NumberingPlace);
    numberingCounts = r.U8(O::NumberingCounts);
    numberingStyle = r.U8(O::NumberingStyle);
    r.Bytes(O::Unsettled91, unsettled91, sizeof unsettled91);
    numberFontSlot = r.U8(O::NumberFontSlot);
    byte95 = r.U8(O::Byte95);
    numberFontIsSlot = r.U8(O::NumberFontIsSlot);
    unsettled97 = r.U8(O::Unsettled97);
    numberOffsetX = static_cast<std::int32_t>(r.U32(O::NumberOffsetX));
    numberOffsetY = static_cast<std::int32_t>(r.U32(O::NumberOffsetY));
    numberFontReference = r.U32(O::NumberFontReference);
    numberFontUses = r.U16(O::NumberFontUses);
    r.Bytes(O::NumberFontName, numberFontName, sizeof numberFontName);
    r.Bytes(O::Unsettled144, unsettled144, sizeof unsettled144);
    measuresPerSystem = r.U8(O::MeasuresPerSystem);
    systemsPerPage = r.U8(O::SystemsPerPage);
    staffSpacing = r.U16(O::StaffSpacing);
    systemSeparation = r.U16(O::SystemSeparation);
    templatePageUsed = r.U8(O::TemplatePageUsed);
    templatePage = r.U8(O::TemplatePage);
    newStaffCount = r.U8(O::NewStaffCount);
    extractionFlags = r.U8(O::ExtractionFlags);
    staffDistanceShift = r.U8(O::StaffDistanceShift);
    firstPageNumber = r.U8(O::FirstPageNumber);
    byte160 = r.U8(O::Byte160);
    staffCount = r.U8(O::StaffCount);
    measureCount = r.U16(O::MeasureCount);
    pageCount = r.U16(O::PageCount);
    formatMark1 = r.U8(O::FormatMark1);
    formatMark2 = r.U8(O::FormatMark2);
    tempo = r.U16(O::Tempo);
    for (int i = 0; i < 8; ++i)
        lyricOffsets[i] = static_cast<std::int16_t>(r.U16(O::LyricOffsets + 2 * i));
    engravingFlags = r.U8(O::EngravingFlags);
    musicFontId = r.U8(O::MusicFontId);
    r.Bytes(O::Unsettled188, unsettled188, sizeof unsettled188);
    userStaffSizeBcd = r.U16(O::UserStaffSizeBcd);
    r.Bytes(O::Bytes218, bytes218, sizeof bytes218);
    playbackFlags = r.U8(O::PlaybackFlags);
    playbackFlags2 = r.U8(O::PlaybackFlags2);
    r.Bytes(O::Unsettled226, unsettled226, sizeof unsettled226);
}

// Takes the BCD values as the master, as NewBlock does, and overwrites the layout values; run it
// after BCD metrics were edited, or the fixed ones stay old.
void ConvertMetricsToFixed(std::int16_t fixed[DocumentSettings::kMetrics],
                           const std::uint16_t bcd[DocumentSettings::kMetrics])
{
    for (int i = 0; i < DocumentSettings::kMetrics; ++i)
        if (i != DocumentSettings::kReservedMetric)
            fixed[i] = static_cast<std::int16_t>(Bcd3ToFixed128(bcd[i]));
}

// The opposite direction, taking the layout values as the master. Calling the wrong one of the
// pair overwrites the newer set with the older.
void ConvertMetricsToBcd(std::uint16_t bcd[DocumentSettings::kMetrics],
                         const std::int16_t fixed[DocumentSettings::kMetrics])
{
    for (int i = 0; i < DocumentSettings::kMetrics; ++i)
        if (i != DocumentSettings::kReservedMetric)
            bcd[i] = Fixed128ToBcd3(fixed[i]);
}
