#pragma once
// The settings block of a document: the program's defaults for new scores,
// the registry value "CDocument" and the first part of the score file
// header. In memory the fields are named; the stored form is 304 bytes,
// little-endian, written and read field by field at fixed offsets.
#include <cstddef>
#include <cstdint>

struct DocumentSettings
{
    static constexpr std::size_t kSize = 304;
    static constexpr int kMetrics = 28;
    // Slot 9 of the metrics is reserved and never converted.
    static constexpr int kReservedMetric = 9;
    static constexpr std::uint8_t kFormatMark1 = 2;
    static constexpr std::uint8_t kFormatMark2 = 41;
    static constexpr int kMaxMeasuresPerSystem = 24;
    static constexpr int kMaxSystemsPerPage = 24;
    static constexpr std::uint16_t kMinStaffSpacing = 640;
    static constexpr std::uint16_t kMinSystemSeparation = 128;

    // Metric slots by name.
    enum Metric
    {
        Beat0,
        BeatX,
        Clef,
        Key,
        Keysym,
        Time,
        Accident,
        Bracket,
        Brace,
        Reserved9,
        BeamWid,
        BeamSep,
        StemWid,
        StaffLineWid,
        BarLineWid,
        SlurWid,
        SlurPoint,
        TieWid,
        TiePoint,
        TieHump,
        TieOffX,
        TieOffY,
        VoxBias,
        SigMeasureExtra,
        ClefChange,
        ThickBarline,
        BetweenDouble,
        FirstAcci
    };

    // A block in the state of one that is only constructed (the flags of a
    // new block, tempo 120 and the few bytes with construction values).
    static DocumentSettings Constructed();
    // A block with every default of a new score.
    static DocumentSettings NewBlock();

    // The stored form; Read leaves unknown values as stored.
    void Write(std::uint8_t out[kSize]) const;
    void Read(const std::uint8_t in[kSize]);

    std::uint16_t bcdMetrics[kMetrics] = {};
    std::uint16_t metricsExtra[6] = {};
    std::uint16_t layoutFlags = 0;
    std::uint8_t staffSizeCode = 0;
    std::uint8_t lengthsInCm = 0;
    std::uint8_t paperSize = 0;
    std::uint8_t orientation = 0;
    std::uint8_t facingPages = 0;
    std::uint8_t rightPageFirst = 0;
    std::uint16_t customWidthBcd = 0;
    std::uint16_t customHeightBcd = 0;
    std::uint16_t userStaffSizeFixed = 0;
    std::uint16_t customWidthUnits = 0;
    std::uint16_t customHeightUnits = 0;
    std::uint8_t measureNumbering = 0;
    std::uint8_t numberingInterval = 0;
    std::uint8_t numberingPlace = 0;
    std::uint8_t numberingCounts = 0;
    std::uint8_t numberingStyle = 0;
    std::uint8_t unsettled91[3] = {};
    std::uint8_t numberFontSlot = 0;
    std::uint8_t byte95 = 0;
    std::uint8_t numberFontIsSlot = 0;
    std::uint8_t unsettled97 = 0;
    std::int32_t numberOffsetX = 0;
    std::int32_t numberOffsetY = 0;
    // The measure-number font as a font slot record.
    std::uint32_t numberFontReference = 0;
    std::uint16_t numberFontUses = 0;
    char numberFontName[32] = {};
    std::uint8_t unsettled144[4] = {};
    std::uint8_t measuresPerSystem = 0;
    std::uint8_t systemsPerPage = 0;
    std::uint16_t staffSpacing = 0;
    std::uint16_t systemSeparation = 0;
    std::uint8_t templatePageUsed = 0;
    std::uint8_t templatePage = 0;
    std::uint8_t newStaffCount = 0;
    std::uint8_t extractionFlags = 0;
    std::uint8_t staffDistanceShift = 0;
    std::uint8_t firstPageNumber = 0;
    std::uint8_t byte160 = 0;
    std::uint8_t staffCount = 0;
    std::uint16_t measureCount = 0;
    std::uint16_t pageCount = 0;
    std::uint8_t formatMark1 = 0;
    std::uint8_t formatMark2 = 0;
    std::uint16_t tempo = 0;
    std::int16_t lyricOffsets[8] = {};
    std::uint8_t engravingFlags = 0;
    std::uint8_t musicFontId = 0;
    std::uint8_t unsettled188[28] = {};
    std::uint16_t userStaffSizeBcd = 0;
    std::uint8_t bytes218[6] = {};
    std::uint8_t playbackFlags = 0;
    std::uint8_t playbackFlags2 = 0;
    std::uint8_t unsettled226[8] = {};
    std::int16_t fixedMetrics[kMetrics] = {};
    std::int16_t fixedExtra[7] = {};
};

// Offsets of the stored form.
namespace SettingsOffset
{
constexpr std::size_t BcdMetrics = 0;
constexpr std::size_t MetricsExtra = 56;
constexpr std::size_t LayoutFlags = 68;
constexpr std::size_t StaffSizeCode = 70;
constexpr std::size_t LengthsInCm = 71;
constexpr std::size_t PaperSize = 72;
constexpr std::size_t Orientation = 73;
constexpr std::size_t FacingPages = 74;
constexpr std::size_t RightPageFirst = 75;
constexpr std::size_t CustomWidthBcd = 76;
constexpr std::size_t CustomHeightBcd = 78;
constexpr std::size_t UserStaffSizeFixed = 80;
constexpr std::size_t CustomWidthUnits = 82;
constexpr std::size_t CustomHeightUnits = 84;
constexpr std::size_t MeasureNumbering = 86;
constexpr std::size_t NumberingInterval = 87;
constexpr std::size_t NumberingPlace = 88;
constexpr std::size_t NumberingCounts = 89;
constexpr std::size_t NumberingStyle = 90;
constexpr std::size_t Unsettled91 = 91;
constexpr std::size_t NumberFontSlot = 94;
constexpr std::size_t Byte95 = 95;
constexpr std::size_t NumberFontIsSlot = 96;
constexpr std::size_t Unsettled97 = 97;
constexpr std::size_t NumberOffsetX = 98;
constexpr std::size_t NumberOffsetY = 102;
constexpr std::size_t NumberFontReference = 106;
constexpr std::size_t NumberFontUses = 110;
constexpr std::size_t NumberFontName = 112;
constexpr std::size_t Unsettled144 = 144;
constexpr std::size_t MeasuresPerSystem = 148;
constexpr std::size_t SystemsPerPage = 149;
constexpr std::size_t StaffSpacing = 150;
constexpr std::size_t SystemSeparation = 152;
constexpr std::size_t TemplatePageUsed = 154;
constexpr std::size_t TemplatePage = 155;
constexpr std::size_t NewStaffCount = 156;
constexpr std::size_t ExtractionFlags = 157;
constexpr std::size_t StaffDistanceShift = 158;
constexpr std::size_t FirstPageNumber = 159;
constexpr std::size_t Byte160 = 160;
constexpr std::size_t StaffCount = 161;
constexpr std::size_t MeasureCount = 162;
constexpr std::size_t PageCount = 164;
constexpr std::size_t FormatMark1 = 166;
constexpr std::size_t FormatMark2 = 167;
constexpr std::size_t Tempo = 168;
constexpr std::size_t LyricOffsets = 170;
constexpr std::size_t EngravingFlags = 186;
constexpr std::size_t MusicFontId = 187;
constexpr std::size_t Unsettled188 = 188;
constexpr std::size_t UserStaffSizeBcd = 216;
constexpr std::size_t Bytes218 = 218;
constexpr std::size_t PlaybackFlags = 224;
constexpr std::size_t PlaybackFlags2 = 225;
constexpr std::size_t Unsettled226 = 226;
constexpr std::size_t FixedMetrics = 234;
constexpr std::size_t FixedExtra = 290;
} // namespace SettingsOffset

static_assert(SettingsOffset::MetricsExtra == DocumentSettings::kMetrics * 2);
static_assert(SettingsOffset::NumberFontName + 32 == SettingsOffset::Unsettled144);
static_assert(SettingsOffset::LyricOffsets + 8 * 2 == SettingsOffset::EngravingFlags);
static_assert(SettingsOffset::Unsettled188 + 28 == SettingsOffset::UserStaffSizeBcd);
static_assert(SettingsOffset::FixedMetrics + DocumentSettings::kMetrics * 2 ==
              SettingsOffset::FixedExtra);
static_assert(SettingsOffset::FixedExtra + 7 * 2 == DocumentSettings::kSize);

// The 27 metric slots between BCD (d.ddd staff spaces) and layout units;
// slot 9 of the target is left as it is.
void ConvertMetricsToFixed(std::int16_t fixed[DocumentSettings::kMetrics],
                           const std::uint16_t bcd[DocumentSettings::kMetrics]);
void ConvertMetricsToBcd(std::uint16_t bcd[DocumentSettings::kMetrics],
                         const std::int16_t fixed[DocumentSettings::kMetrics]);

// The program's defaults for new scores (registry value "CDocument").
extern DocumentSettings gDefaultDocumentSettings;
// RTC frequency of the program's default document settings.
std::uint8_t DefaultRtcFrequency();
