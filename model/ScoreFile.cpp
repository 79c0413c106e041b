/*
 * Writes and reads the front of a score file: the lead-in, the packed settings header, the face
 * table, the view system, the staff records and the staff labels, after which the column section
 * follows. WriteScoreFront does this in one call. Reading takes steps: ReadLeadIn gives the
 * versions and the header size, ReadHeader lays the header over a settings block, and
 * ReadScoreFront fills a document whose staves already exist. The header must be read first,
 * because it holds the staff count, the distance shift and the score font that the later steps
 * use. ScanScoreFront walks the same sequence from the settings alone, without a document.
 * Functions returning int give 0 on success, and the first failing step's code ends the chain.
 */
#include "model/ScoreFile.h"

#include "model/FileIO.h"
#include "model/ScoreDocument.h"
#include "model/ScoreFileColumns.h"
#include "model/ScoreFileObjects.h"
#include "model/ScoreSystem.h"
#include "model/Staff.h"
#include "model/BcdNumbers.h"
#include "model/TextBearingObject.h"
#include "render/DocumentFonts.h"
#include "render/Fonts.h"

#include <cstring>
#include <strings.h>

namespace
{
// Header fields copied between the header and the stored settings block.
struct HeaderCopy
{
    // Byte offsets: the first into the packed header, the second into the block that
    // DocumentSettings::Write fills.
    std::size_t header;
    std::size_t settings;
    std::size_t width;
    // The first version whose files carry the field.
    int fromVersion;
};

// PackHeader copies each row from right to left and ignores fromVersion; ReadHeader goes the other
// way and skips rows the file is too old or its header too short for. Row {102, 112, 32, 0}, for
// example, ties header bytes 102 to 133 to settings bytes 112 to 143.
constexpr HeaderCopy kHeaderCopies[] = {
    {0, 0, 70, 0},      {70, 70, 1, 0},     {72, 72, 1, 0},     {74, 74, 2, 0},
    {80, 80, 2, 0},     {82, 82, 2, 0},     {84, 84, 2, 0},     {86, 86, 4, 0},
    {90, 90, 1, 0},     {91, 91, 5, 0},     {96, 96, 2, 0},     {102, 112, 32, 0},
    {174, 144, 14, 0},  {188, 158, 1, 0},   {190, 160, 1, 0},   {191, 161, 1, 0},
    {192, 162, 2, 0},   {194, 164, 2, 0},   {196, 178, 2, 33},  {198, 166, 2, 0},
    {200, 168, 2, 0},   {202, 180, 2, 33},  {204, 182, 2, 33},  {206, 170, 8, 0},
    {215, 187, 1, 0},   {216, 188, 16, 0},  {240, 76, 2, 0},    {242, 78, 2, 0},
    {244, 184, 2, 33},  {246, 216, 2, 0},   {248, 218, 6, 0},   {255, 225, 1, 0},
};

// 32-bit settings values whose low 16 bits the header keeps.
struct HeaderWord
{
    std::size_t header;
    std::size_t settings;
};
// Reading sign-extends these words to 32 bits, so a setting survives the trip only within -32768
// to 32767.
constexpr HeaderWord kHeaderWords[] = {{98, 98}, {100, 102}};

// Only files before version 33 are read from this header byte; it then replaces settings byte 159.
constexpr std::size_t kHeaderFirstPageNumber = 76;
constexpr std::size_t kSettingsFirstPageNumber = 159;
// These eight bytes go into the header on writing, but ReadHeader does not take them back.
constexpr std::size_t kHeaderWrittenWords = 232;
constexpr std::size_t kSettingsWrittenWords = 204;
constexpr std::uint8_t kOldLayoutFlags = 47;
constexpr std::uint8_t kOldOrnamentFlags = 0xEC;
constexpr std::uint8_t kOldFlags225 = 7;
constexpr std::uint8_t kOldBytes218[6] = {0, 0, 128, 4, 0, 16};
// Indexed by header byte 72 of files before version 33: code 2 there becomes 3, and codes 7 and up
// are not translated.
constexpr std::uint8_t kOldPaperCodes[7] = {1, 5, 3, 8, 9, 0, 11};
// Clears bits 0 and 4 and keeps the rest; used on writing and on reading.
constexpr std::uint8_t kWritten214Mask = static_cast<std::uint8_t>(~0x11u);
constexpr std::uint8_t kWritten254Mask = 0x1D;
constexpr std::uint8_t kLandscape = 2;
constexpr int kLyricOffsets = 8;

constexpr std::size_t kHeaderPaperWidthUnits = 82;
constexpr std::size_t kHeaderPaperHeightUnits = 84;
// The score font's fields of the header.
constexpr std::size_t kHeaderFontFace = 134;
constexpr std::size_t kHeaderFontFaceSize = 32;
constexpr std::size_t kHeaderFontBold = 168;
constexpr std::size_t kHeaderFontItalic = 169;
constexpr std::size_t kHeaderFontUnderline = 170;
constexpr std::size_t kHeaderFontCharset = 171;
constexpr std::size_t kHeaderFontSize = 172;
constexpr int kHeaderFontBoldWeight = 800;
constexpr int kHeaderFontNormalWeight = 400;
// The copy of the metrics in layout units, and how much of the block the
// oldest files keep in layout units at the start.
constexpr std::size_t kSettingsFixedMetrics = 234;
// Only this many bytes move from the BCD metrics' place to the fixed ones, in files before
// kBcdMetricsVersion.
constexpr std::size_t kOldFixedMetricsBytes = 70;
// Files before these versions store things differently.
constexpr int kBcdMetricsVersion = 9;
constexpr int kUserStaffSizeVersion = 12;
constexpr int kFirstCmVersion = 33;
constexpr int kLastInchVersion = 36;

// Low byte first whatever the machine's own order: bytes 0x34 0x12 give 0x1234. The result is
// unsigned, so callers with signed fields cast it to int16_t.
std::uint16_t Get16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

void Put16(std::uint8_t* p, std::uint16_t v)
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

void Put32(std::uint8_t* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
} // namespace

// The zero byte after the magic is what ReadLeadInStatus takes as the sign that a separate version
// byte follows.
int WriteLeadIn(ScoreFileWriter* out)
{
    if (!out->Bytes(kScoreFileMagic, kScoreFileMagicSize))
        return ScoreFileError::WriteMagic;
    if (!out->U8(0))
        return ScoreFileError::WriteZero;
    if (!out->U8(kScoreFileVersion))
        return ScoreFileError::WriteVersion;
    return 0;
}

// Tells three kinds of start apart and reads no further than the lead-in, so on Ok the reader
// stands at the header, or at the face table when headerSize is 0. On any other result leadIn is
// not filled in.
LeadInStatus ReadLeadInStatus(ScoreFileReader* in, ScoreLeadIn* leadIn)
{
    char start[2];
    if (!in->Bytes(start, 2))
        return LeadInStatus::Short;
    // This must be tested after two bytes, before the rest of the magic is read: such a file has
    // no longer signature, and reading on would eat its data. Letter case does not matter here,
    // while the magic must match exactly.
    if (strncasecmp(start, "VL", 2) == 0)
    {
        leadIn->version = leadIn->headerVersion = 1;
        leadIn->headerSize = 0;
        leadIn->form = 1;
        return LeadInStatus::Ok;
    }
    if (std::memcmp(start, kScoreFileMagic, 2) != 0)
        return LeadInStatus::NotScoreFile;
    char rest[kScoreFileMagicSize - 2];
    if (!in->Bytes(rest, sizeof rest))
        return LeadInStatus::Short;
    if (std::memcmp(rest, kScoreFileMagic + 2, sizeof rest) != 0)
        return LeadInStatus::NotScoreFile;
    std::uint8_t form;
    if (!in->U8(&form))
        return LeadInStatus::Short;
    if (form == 0)
    {
        std::uint8_t version;
        if (!in->U8(&version))
            return LeadInStatus::Short;
        leadIn->version = leadIn->headerVersion = version;
        leadIn->headerSize = kScoreHeaderSize;
        leadIn->form = 2;
        return LeadInStatus::Ok;
    }
    // A non-zero byte carries both versions: the low four bits are the file version and the whole
    // byte is the header version. Byte 0x15 gives version 5 and header version 21. ReadHeader
    // tests the header version; the staff, label and column readers get the file version.
    leadIn->version = form & 15;
    leadIn->headerVersion = form;
    leadIn->form = 1;
    leadIn->headerSize = form <= kLastShortHeaderByte ? kShortScoreHeaderSize : kScoreHeaderSize;
    return LeadInStatus::Ok;
}

bool ReadLeadIn(ScoreFileReader* in, ScoreLeadIn* leadIn)
{
    return ReadLeadInStatus(in, leadIn) == LeadInStatus::Ok;
}

// Builds the header in layers: zeros, the table copies, then the computed bytes. The order
// matters, since several later lines overwrite bytes that a table row has just copied, such as 82
// to 85 and 198 to 199.
void PackHeader(const DocumentSettings& settings, std::uint8_t out[kScoreHeaderSize])
{
    std::uint8_t block[DocumentSettings::kSize];
    settings.Write(block);
    std::memset(out, 0, kScoreHeaderSize);
    for (const HeaderCopy& copy : kHeaderCopies)
        std::memcpy(out + copy.header, block + copy.settings, copy.width);
    for (const HeaderWord& word : kHeaderWords)
        std::memcpy(out + word.header, block + word.settings, 2);
    // Settings bytes 204 to 211 land in the gap between the row ending at header byte 231 and the
    // one starting at 240.
    std::memcpy(out + kHeaderWrittenWords, block + kSettingsWrittenWords, 8);
    // Lengths are always in centimetre notation.
    out[71] = 1;
    // Only landscape is written as 1. ReadHeader turns 1 back into kLandscape and every other
    // value into 1.
    out[73] = block[SettingsOffset::Orientation] == kLandscape ? 1 : 0;
    out[214] = static_cast<std::uint8_t>(block[186] & kWritten214Mask);
    out[254] = static_cast<std::uint8_t>(block[224] & kWritten254Mask);
    out[198] = DocumentSettings::kFormatMark1;
    out[199] = DocumentSettings::kFormatMark2;
    // The custom paper size in layout units follows from the centimetres.
    Put16(out + kHeaderPaperWidthUnits,
          static_cast<std::uint16_t>(BcdCmToUnits(settings, settings.customWidthBcd, false)));
    Put16(out + kHeaderPaperHeightUnits,
          static_cast<std::uint16_t>(BcdCmToUnits(settings, settings.customHeightBcd, false)));
    // The score font's fields describe a font only when byte 96 says the
    // reference is held; otherwise they stay zero, whatever the font
    // tables hold at the reference's place.
    if (!settings.numberFontIsSlot)
        return;
    const FontRef reference = static_cast<FontRef>(settings.numberFontReference);
    // The reference is checked before the lookup. With a bad reference or no LOGFONT the font
    // fields stay zero, and the header is still valid.
    const win::LOGFONTA* font = IsBadFontRef(reference) ? nullptr : FontVariantLogFont(reference);
    if (!font)
        return;
    // At most 31 characters are copied; the last byte keeps its zero from the memset and ends the
    // name.
    if (const char* face = FaceTable::Name(FontRefFace(reference)))
        std::strncpy(reinterpret_cast<char*>(out + kHeaderFontFace), face,
                     kHeaderFontFaceSize - 1);
    // The weight shrinks to one bit, so a font comes back with weight 800 or 400, not with its
    // exact weight.
    out[kHeaderFontBold] = font->lfWeight > TextBearingObject::kBoldWeightAbove ? 1 : 0;
    out[kHeaderFontItalic] = font->lfItalic ? 1 : 0;
    out[kHeaderFontUnderline] = font->lfUnderline ? 1 : 0;
    out[kHeaderFontCharset] = font->lfCharSet;
    Put16(out + kHeaderFontSize, static_cast<std::uint16_t>(StoredFontHeight(font->lfHeight)));
}

// Carries the score font from ReadHeader to ReadScoreFront, which registers it once the document
// exists. Reading another header in between would replace it.
win::LOGFONTA gHeaderFont{};

namespace
{
// Copies 31 name bytes into a zeroed LOGFONT, so the face name is terminated even when the file's
// field is full.
win::LOGFONTA UnpackHeaderFont(const std::uint8_t header[kScoreHeaderSize])
{
    win::LOGFONTA font{};
    std::memcpy(font.lfFaceName, header + kHeaderFontFace, kHeaderFontFaceSize - 1);
    font.lfWeight = header[kHeaderFontBold] ? kHeaderFontBoldWeight : kHeaderFontNormalWeight;
    font.lfItalic = header[kHeaderFontItalic];
    font.lfUnderline = header[kHeaderFontUnderline];
    // The rebuilt font has character set 0 whatever the file says.
    font.lfCharSet = 0;
    // The cast to signed comes before the widening, so a negative stored height stays negative.
    font.lfHeight =
        LogFontHeightOfStored(static_cast<std::int16_t>(Get16(header + kHeaderFontSize)));
    return font;
}
} // namespace

int WriteHeader(ScoreFileWriter* out, const DocumentSettings& settings)
{
    std::uint8_t header[kScoreHeaderSize];
    PackHeader(settings, header);
    return out->Bytes(header, sizeof header) ? 0 : ScoreFileError::WriteHeader;
}

// Writes the caller's settings into a block, lays the header's fields over it and reads the block
// back, so whatever the file does not carry keeps the caller's value. The defaults supply only
// settings byte 160 and the low three bits of byte 90 for older files. A file without a header
// succeeds with the settings untouched; a short read fails and also leaves them untouched.
bool ReadHeader(ScoreFileReader* in, const ScoreLeadIn& leadIn, const DocumentSettings& defaults,
                DocumentSettings* settings)
{
    // Must start as zeros: a short header fills only its first headerSize bytes, and the fixed
    // offsets read below may lie past them.
    std::uint8_t header[kScoreHeaderSize] = {};
    if (leadIn.headerSize == 0)
        return true;
    if (!in->Bytes(header, leadIn.headerSize))
        return false;
    gHeaderFont = UnpackHeaderFont(header);
    std::uint8_t block[DocumentSettings::kSize];
    settings->Write(block);
    std::uint8_t defaultBlock[DocumentSettings::kSize];
    defaults.Write(defaultBlock);

    const int v = leadIn.headerVersion;
    // A row that would reach past the bytes read is skipped whole. A version 32 header also skips
    // row {196, 178, 2, 33}, so settings bytes 178 and 179 are not taken from it.
    for (const HeaderCopy& copy : kHeaderCopies)
        if (v >= copy.fromVersion && copy.header + copy.width <= leadIn.headerSize)
            std::memcpy(block + copy.settings, header + copy.header, copy.width);
    for (const HeaderWord& word : kHeaderWords)
    {
        // Sign extension restores negative values: 0xFFFF becomes -1, not 65535.
        const auto value = static_cast<std::int16_t>(Get16(header + word.header));
        Put32(block + word.settings, static_cast<std::uint32_t>(static_cast<std::int32_t>(value)));
    }
    block[SettingsOffset::LengthsInCm] = header[71];
    block[SettingsOffset::Orientation] = header[73] == 1 ? kLandscape : 1;
    block[186] = static_cast<std::uint8_t>(header[214] & kWritten214Mask);
    block[224] = header[254];

    // These fixed values must come after the copies above, since they replace bytes such as 186
    // and 224 that were just filled from the header.
    if (v < 33)
    {
        block[SettingsOffset::LayoutFlags] = kOldLayoutFlags;
        block[SettingsOffset::LayoutFlags + 1] = 0;
        const std::uint8_t paper = header[72];
        if (paper < sizeof kOldPaperCodes)
            block[SettingsOffset::PaperSize] = kOldPaperCodes[paper];
        block[kSettingsFirstPageNumber] = header[kHeaderFirstPageNumber];
        block[SettingsOffset::StaffDistanceShift] = 0;
        // Offsets 5 to 8 continue the step from offset 1 to offset 2.
        auto lyric = [&](int i) { return static_cast<std::int16_t>(Get16(block + 170 + 2 * i)); };
        // Rows from version 33 on carry offsets 5 to 8, so older files have only the first four.
        // Each new offset builds on the one before it: 10, 14, 18, 22 continues as 26, 30, 34, 38.
        const int step = lyric(1) - lyric(0);
        for (int i = 4; i < kLyricOffsets; ++i)
            Put16(block + 170 + 2 * i, static_cast<std::uint16_t>(lyric(i - 1) + step));
        block[186] = kOldOrnamentFlags;
        std::memcpy(block + 218, kOldBytes218, sizeof kOldBytes218);
        block[224] = 0;
        block[225] = kOldFlags225;
    }
    // Replaces only the low three bits; the upper five stay as the file gave them.
    if (v < 31)
        block[90] = static_cast<std::uint8_t>((block[90] & ~7u) | (defaultBlock[90] & 7u));
    if (v < 29)
        block[187] = 0;
    if (v < 25)
        block[160] = defaultBlock[160];
    // Custom paper sizes in inch notation.
    if (header[71] == 0 || (v >= kFirstCmVersion && v <= kLastInchVersion))
        for (std::size_t offset : {SettingsOffset::CustomWidthBcd, SettingsOffset::CustomHeightBcd})
            Put16(block + offset, InchBcdToCmBcd(Get16(block + offset)));
    // The caller's settings change only here, after every correction has been made in the block.
    settings->Read(block);
    return true;
}

// Makes the BCD and layout-unit forms of the metrics and of the user staff size agree. The version
// decides which form is the source: the layout units in old files, the BCD values in later ones.
void BringOpenedSettingsUpToDate(DocumentSettings* settings, int version)
{
    std::uint16_t* bcd = settings->bcdMetrics;
    if (version < kBcdMetricsVersion)
    {
        // The metrics are in layout units where the BCD ones belong.
        std::uint8_t block[DocumentSettings::kSize];
        // The move is done on the serialized block because the old values sit at the BCD metrics'
        // offset. They must be copied away before ConvertMetricsToBcd overwrites that place.
        settings->Write(block);
        std::memcpy(block + kSettingsFixedMetrics, block + SettingsOffset::BcdMetrics,
                    kOldFixedMetricsBytes);
        settings->Read(block);
        ConvertMetricsToBcd(bcd, settings->fixedMetrics);
    }
    if (bcd[DocumentSettings::TiePoint] == 0)
        bcd[DocumentSettings::TiePoint] = kDefaultTiePointBcd;
    // Runs after the tie point default is set, so the layout-unit copy gets the default too.
    if (version >= kBcdMetricsVersion)
        ConvertMetricsToFixed(settings->fixedMetrics, bcd);

    const bool userSize = settings->staffSizeCode == kUserStaffSizeCode;
    // Before this version the layout-unit size is the source and the BCD one is derived from it,
    // or set to the default when no user size is chosen.
    if (version < kUserStaffSizeVersion)
        settings->userStaffSizeBcd =
            userSize ? Fixed128ToBcd(settings->userStaffSizeFixed) : kDefaultUserStaffSizeBcd;
    else
    {
        if (!userSize)
            settings->userStaffSizeBcd = kDefaultUserStaffSizeBcd;
        // Derived even when the user size is not in use, in which case it follows from the
        // default.
        settings->userStaffSizeFixed =
            static_cast<std::uint16_t>(BcdToFixed128(settings->userStaffSizeBcd));
    }
}

// CompactFaceUsage comes first: its count is written ahead of the records, and the loop then takes
// exactly that many entries from the start of faceUsage.
int WriteFaceTable(ScoreFileWriter* out, ScoreDocument* document)
{
    const int count = CompactFaceUsage(document);
    if (!out->I16(static_cast<std::int16_t>(count)))
        return ScoreFileError::WriteFaceCount;
    for (int i = 0; i < count; ++i)
    {
        // Zeroed for each face, so nothing of the previous name remains behind a shorter one. A
        // face without a name still gets a record, an empty one, which keeps the count true.
        char record[kFaceRecordSize] = {};
        const char* name = FaceTable::Name(document->faceUsage[i].face);
        if (name)
            std::strncpy(record, name, 31);
        if (!out->Bytes(record, sizeof record))
            return ScoreFileError::WriteFaceRecord;
    }
    return 0;
}

// Rebuilds the whole faceUsage array: the file's faces first, in file order, then cleared entries.
// The count is checked before it is used as an index.
int ReadFaceTable(ScoreFileReader* in, ScoreDocument* document, const char* musicFontName)
{
    std::int16_t count;
    if (!in->I16(&count) || count < 0 || count > kMaxFileFaces)
        return ScoreFileError::ReadFaceCount;
    for (int i = 0; i < count; ++i)
    {
        char record[kFaceRecordSize + 1] = {};
        if (!in->Bytes(record, kFaceRecordSize))
            return ScoreFileError::ReadFaceRecord;
        // Cuts the name at 31 characters, so the comparisons and FaceIndex get a terminated string
        // even from a full record.
        record[31] = 0;
        // These faces start with one use and all others with none. A null musicFontName just drops
        // the first test.
        const bool known = (musicFontName && std::strcmp(record, musicFontName) == 0) ||
                           std::strcmp(record, "Times New Roman") == 0 ||
                           std::strcmp(record, "Arial") == 0;
        document->faceUsage[i].face = static_cast<std::int16_t>(FaceIndex(record));
        document->faceUsage[i].count = known ? 1 : 0;
    }
    for (int i = count; i < ScoreDocument::kFontSlots; ++i)
        document->faceUsage[i] = FaceUsage{};
    return 0;
}

// Finds how far the distances must be shifted right to fit 16 bits. With a largest distance of
// 200000, one shift gives 100000, still too big, and two give 50000, so the result is 2. Negative
// distances are ignored, entry 0 is not looked at, and a system without distances gives 0.
int StaffDistanceShift(const ScoreSystem& system, int staffCount)
{
    std::int64_t largest = 0;
    for (int s = 1; system.staffOffsets && s <= staffCount; ++s)
        if (system.staffOffsets[s] > largest)
            largest = system.staffOffsets[s];
    int shift = 0;
    while ((largest >> shift) >= 65536 && shift < kMaxStaffDistanceShift)
        ++shift;
    return shift;
}

// Writes the fixed record, then the distances of all staves, then the flags of all staves. The
// shift must be the one the header stores, or the reader scales the distances wrongly.
int WriteSystemRecord(ScoreFileWriter* out, const ScoreSystem& system, int staffCount, int shift,
                      const SystemRecordErrors& errors)
{
    std::uint8_t record[kSystemRecordSize] = {};
    record[0] = system.row;
    record[1] = system.locked;
    Put16(record + 2, static_cast<std::uint16_t>(system.firstMeasure));
    Put16(record + 4, static_cast<std::uint16_t>(system.lastMeasure));
    // ReadSystemRecord does not look at these two bytes.
    record[6] = 10;
    record[7] = 9;
    Put32(record + 8, static_cast<std::uint32_t>(system.x));
    Put32(record + 12, static_cast<std::uint32_t>(system.y));
    if (!out->Bytes(record, sizeof record))
        return errors.record;
    for (int s = 1; s <= staffCount; ++s)
    {
        const std::int32_t offset = system.staffOffsets ? system.staffOffsets[s] : 0;
        // The bits shifted out are lost: 50001 with shift 2 is stored as 12500 and read back as
        // 50000.
        if (!out->U16(static_cast<std::uint16_t>(offset >> shift)))
            return errors.distances;
    }
    for (int s = 1; s <= staffCount; ++s)
        if (!out->U8(system.staffFlags ? system.staffFlags[s] : 0))
            return errors.flags;
    return 0;
}

// The counterpart of WriteSystemRecord. The shift comes from the file, so it is checked before it
// is used; a bad one is reported as a record error. Where the system lacks an array, its values
// are still read, which keeps the reader in step.
int ReadSystemRecord(ScoreFileReader* in, ScoreSystem* system, int staffCount, int shift,
                     bool pageSystemBefore3, const SystemRecordErrors& errors)
{
    std::uint8_t record[kSystemRecordSize];
    if (shift < 0 || shift > kMaxStaffDistanceShift || !in->Bytes(record, sizeof record))
        return errors.record;
    system->row = record[0];
    system->locked = record[1];
    system->firstMeasure = static_cast<std::int16_t>(Get16(record + 2));
    system->lastMeasure = static_cast<std::int16_t>(Get16(record + 4));
    std::int32_t x = static_cast<std::int32_t>(Get16(record + 8) | Get16(record + 10) << 16);
    std::int32_t y = static_cast<std::int32_t>(Get16(record + 12) | Get16(record + 14) << 16);
    if (pageSystemBefore3)
    {
        // These positions include the 30720 origin, which is taken off so that both kinds of
        // record end up relative to it.
        x -= ScoreDocument::kSystemOrigin;
        y -= ScoreDocument::kSystemOrigin;
    }
    system->x = x;
    // Rounds y to the nearest multiple of 64: 95 becomes 64, 100 becomes 128 and -40 becomes -64.
    // The 64-bit sum keeps the added 32 from overflowing near the top of the range; x is not
    // rounded.
    system->y = static_cast<std::int32_t>((static_cast<std::int64_t>(y) + 32) & ~std::int64_t{63});
    for (int s = 1; s <= staffCount; ++s)
    {
        std::uint16_t distance;
        if (!in->U16(&distance))
            return errors.distances;
        if (system->staffOffsets)
            system->staffOffsets[s] = static_cast<std::int32_t>(std::uint32_t{distance} << shift);
    }
    for (int s = 1; s <= staffCount; ++s)
    {
        std::uint8_t flags;
        if (!in->U8(&flags))
            return errors.flags;
        if (system->staffFlags)
            system->staffFlags[s] = flags;
    }
    return 0;
}

// Covers staves 1 to staffCount. Staff 0 gets no record, and a missing staff stops the writing, as
// the reader expects one record for each.
int WriteStaffRecords(ScoreFileWriter* out, ScoreDocument* document)
{
    for (int s = 1; s <= document->staffCount; ++s)
    {
        Staff* staff = document->StaffAt(s);
        if (!staff)
            return ScoreFileError::WriteStaffMissing;
        StaffSettings settings;
        Staff::GetSettings(&settings, staff);
        std::uint8_t record[StaffSettings::kSize];
        settings.Write(record);
        if (!out->Bytes(record, sizeof record))
            return ScoreFileError::WriteStaffRecord;
    }
    return 0;
}

namespace
{
// Brings a record from an older file to the present form and limits its values before they reach
// the staff. It works on the local copy, so the staff sees only the corrected settings.
void AdjustStaffRecord(StaffSettings* settings, int staffNumber, int version,
                       std::vector<std::string>* notices)
{
    if (version < 20)
    {
        settings->settingsB &= 0x0FFF;
        settings->sizePercent = 0;
    }
    if (version < 33)
        settings->flags &= 0xFC;
    if (version < 40)
        settings->pan = 64;
    if (version < 7)
    {
        const unsigned b = settings->settingsB;
        // Bits 0 to 2 and bits 4 to 6 of settingsB are merged into the top three bits of
        // settingsA. With settingsB 0x21 the parts are 1 and 2, together 3, which gives 0x6000.
        settings->settingsA = static_cast<std::uint16_t>((settings->settingsA & 0x1FFF) |
                                                         ((b & 7u) | (b >> 4 & 7u)) << 13);
    }
    for (auto& timbre : settings->timbres)
    {
        std::uint8_t& port = timbre[Staff::kTimbrePort];
        // 255 marks an unused timbre and stays.
        if (port >= kMidiPortCount && port != kNoMidiPort)
        {
            // A port this program does not have becomes port 0, with one notice for each timbre
            // changed.
            port = 0;
            if (notices)
                notices->push_back("Port out of range.");
        }
    }
    // Keeps only the two low bits. Files before version 33 had just those cleared above, so their
    // flags end as 0.
    settings->flags &= 3;
    // The staff's place in the file decides its number, whatever the record says.
    settings->staffNumber = static_cast<std::uint8_t>(staffNumber);
    settings->reserved[0] = settings->reserved[1] = settings->reserved[2] =
        settings->reserved[3] = 0;
}
} // namespace

int ReadStaffRecords(ScoreFileReader* in, ScoreDocument* document, int version,
                     std::vector<std::string>* notices)
{
    // Staff 0 has no record in the file but must exist before the others are filled.
    if (!document->StaffAt(0))
        return ScoreFileError::ReadMasterStaffMissing;
    for (int s = 1; s <= document->staffCount; ++s)
    {
        Staff* staff = document->StaffAt(s);
        if (!staff)
            return ScoreFileError::ReadStaffMissing;
        std::uint8_t record[StaffSettings::kSize];
        if (!in->Bytes(record, sizeof record))
            return ScoreFileError::ReadStaffRecord;
        StaffSettings settings;
        settings.Read(record);
        AdjustStaffRecord(&settings, s, version, notices);
        // Settings are applied staff by staff, so after a failure the staves already read keep
        // their new values.
        Staff::SetSettings(staff, &settings);
    }
    return 0;
}

int WriteStaffLabels(ScoreFileWriter* out, ScoreDocument* document)
{
    for (int s = 1; s <= document->staffCount; ++s)
    {
        Staff* staff = document->StaffAt(s);
        if (!staff)
            return ScoreFileError::WriteStaffMissing;
        if (!WriteStaffLabelRecord(out, document, staff->nameLabel))
            return ScoreFileError::WriteStaffLabel;
    }
    return 0;
}

int ReadStaffLabels(ScoreFileReader* in, ScoreDocument* document, int version)
{
    for (int s = 1; s <= document->staffCount; ++s)
    {
        Staff* staff = document->StaffAt(s);
        if (!staff)
            return ScoreFileError::ReadStaffMissing;
        // The label pointer is passed by address, so the record reader can set the staff's label
        // itself.
        switch (ReadStaffLabelRecord(in, document, &staff->nameLabel, version))
        {
        case LabelRecordResult::Length:
        case LabelRecordResult::Fields:
        case LabelRecordResult::Text:
            // A label is cut only where the file ends: the labels after it
            // and the column section's tag cannot be read either.
            return ScoreColumnError::ReadTag;
        default:
            break;
        }
    }
    return 0;
}

// Steps over the label records without a document, telling apart which part of a record is cut or
// wrong. On success the reader stands after the last label.
int VerifyStaffLabels(ScoreFileReader* in, int staffCount)
{
    for (int s = 1; s <= staffCount; ++s)
    {
        std::int16_t length;
        if (!in->I16(&length))
            return ScoreFileError::VerifyStaffLabelLength;
        if (length < 0)
            return ScoreFileError::VerifyStaffLabelNegative;
        // A staff without a label is just the two length bytes, with no fields or text behind
        // them.
        if (length == 0)
            continue;
        std::uint8_t record[kStaffLabelRecordSize];
        if (!in->Bytes(record, sizeof record))
            return ScoreFileError::VerifyStaffLabelFields;
        for (int left = length; left > 0;)
        {
            // The text goes through the field buffer in pieces, so a length from the file never
            // sets the size of any memory.
            const int chunk = left < static_cast<int>(sizeof record) ? left : sizeof record;
            if (!in->Bytes(record, static_cast<std::size_t>(chunk)))
                return ScoreFileError::VerifyStaffLabelText;
            left -= chunk;
        }
    }
    return 0;
}

// Brings the format marks, distance shift and page count in the settings up to date first, because
// the header is packed from them and goes out before the data they describe.
int WriteScoreFront(ScoreFileWriter* out, ScoreDocument* document, const ScoreSystem& viewSystem)
{
    document->settings.formatMark1 = DocumentSettings::kFormatMark1;
    document->settings.formatMark2 = DocumentSettings::kFormatMark2;
    // Computed once for both the header and the view system's record, which must agree.
    const int shift = StaffDistanceShift(viewSystem, document->staffCount);
    document->settings.staffDistanceShift = static_cast<std::uint8_t>(shift);
    int pages = 0;
    for (ScoreObject* page = &document->firstPage; page; page = page->next)
        ++pages;
    document->settings.pageCount = static_cast<std::uint16_t>(pages);
    // A copy, so the font reference put in below goes to the file and leaves the document's
    // settings alone.
    DocumentSettings stored = document->StoredSettings();
    // The score font a reader registered is held by its font slot.
    if (stored.numberFontIsSlot && stored.numberFontSlot < ScoreDocument::kFontSlots &&
        !IsBadFontRef(document->fontSlots[stored.numberFontSlot].fontReference))
        stored.numberFontReference =
            static_cast<std::uint32_t>(document->fontSlots[stored.numberFontSlot].fontReference);
    int failure = WriteLeadIn(out);
    if (!failure)
        failure = WriteHeader(out, stored);
    if (!failure)
        failure = WriteFaceTable(out, document);
    if (!failure)
        failure = WriteSystemRecord(out, viewSystem, document->staffCount, shift,
                                    kViewSystemWriteErrors);
    if (!failure)
        failure = WriteStaffRecords(out, document);
    if (!failure)
        failure = WriteStaffLabels(out, document);
    if (!failure)
        failure = WriteColumnSection(out, document);
    return failure;
}

// Expects the lead-in and header to be read and the document to be built with the staff count they
// gave. A failure leaves the document partly filled.
int ReadScoreFront(ScoreFileReader* in, ScoreDocument* document, const ScoreLeadIn& leadIn,
                   const char* musicFontName, ScoreSystem* viewSystem,
                   std::vector<std::string>* notices)
{
    int failure = ReadFaceTable(in, document, musicFontName);
    if (!failure && document->settings.numberFontIsSlot != 0)
    {
        // Done after ReadFaceTable, which rewrites all of faceUsage and would wipe out a face
        // counted earlier. A negative slot is no failure: the old slot number stays and reading
        // goes on.
        const int slot = AddDocumentFont(document, &gHeaderFont, 0, 0);
        if (slot >= 0)
            document->settings.numberFontSlot = static_cast<std::uint8_t>(slot);
    }
    if (!failure)
        failure = ReadSystemRecord(in, viewSystem, document->staffCount,
                                   document->settings.staffDistanceShift, false,
                                   kViewSystemReadErrors);
    if (!failure)
        failure = ReadStaffRecords(in, document, leadIn.version, notices);
    if (!failure)
        failure = ReadStaffLabels(in, document, leadIn.version);
    if (!failure)
        failure = ReadColumnSection(in, document, leadIn.version);
    return failure;
}

// Checks that the front's records fit the data before anything is built from it. The steps must
// keep the order and sizes of ReadScoreFront, or the scan loses its place. It works on its own
// copy of the reader.
int ScanScoreFront(ScoreFileReader in, const DocumentSettings& settings, int version)
{
    using namespace ScoreFileError;
    const int staves = settings.staffCount;
    // The column scan gets at least one measure, even when the settings say 0.
    const std::size_t measures = settings.measureCount < 1 ? 1 : settings.measureCount;
    std::int16_t faces = 0;
    if (!in.I16(&faces) || faces < 0 || faces > kMaxFileFaces)
        return ReadFaceCount;
    if (!in.Skip(kFaceRecordSize * static_cast<std::size_t>(faces)))
        return ReadFaceRecord;
    const std::size_t s = static_cast<std::size_t>(staves);
    if (settings.staffDistanceShift > kMaxStaffDistanceShift || !in.Skip(kSystemRecordSize))
        return ReadViewSystem;
    // Two bytes of distance and then one byte of flags for each staff: 3 staves take 6 bytes and 3
    // bytes.
    if (!in.Skip(2 * s))
        return ReadViewDistance;
    if (!in.Skip(s))
        return ReadViewFlags;
    if (!in.Skip(StaffSettings::kSize * s))
        return ReadStaffRecord;
    for (int staff = 1; staff <= staves; ++staff)
    {
        std::int16_t length = 0;
        if (!in.I16(&length))
            return ScoreColumnError::ReadTag;
        if (length < 1)
            continue;
        // The size of the label's fields depends on the version; the text of the given length
        // follows them. A cut label gives the same code as in ReadStaffLabels.
        if (!in.Skip(StaffLabelFieldBytes(in, version)) ||
            !in.Skip(static_cast<std::size_t>(length)))
            return ScoreColumnError::ReadTag;
    }
    return ScanColumnSection(in, measures, version);
}
