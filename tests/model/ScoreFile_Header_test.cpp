// The score font's fields of the header (offsets 134 to 173), and what the
// header reader and the opening of a file bring up to date: metrics kept in
// layout units, paper sizes in inch notation, the user staff size, a
// missing tie point.
#include "model/BcdNumbers.h"
#include "model/FileIO.h"
#include "model/ScoreFile.h"
#include "render/Fonts.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// Reads a word stored low byte first. The caller keeps offset + 1 inside the header.
std::uint16_t Word(const std::uint8_t* header, std::size_t offset)
{
    return static_cast<std::uint16_t>(header[offset] | header[offset + 1] << 8);
}

// The counterpart of Word, used to put values into a packed header that the current packing
// wouldn't write.
void SetWord(std::vector<std::uint8_t>* header, std::size_t offset, std::uint16_t value)
{
    (*header)[offset] = static_cast<std::uint8_t>(value);
    (*header)[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

// The packed header of a new block with the given edits, to be read as a
// file of some version.
std::vector<std::uint8_t> HeaderOf(const DocumentSettings& settings)
{
    std::uint8_t header[kScoreHeaderSize];
    PackHeader(settings, header);
    return std::vector<std::uint8_t>(header, header + kScoreHeaderSize);
}

// Reads a full-size header as if the lead-in had named this version. Besides the returned
// settings, ReadHeader fills the global gHeaderFont, which the font test relies on.
DocumentSettings ReadAs(const std::vector<std::uint8_t>& header, int version)
{
    ScoreFileReader in(header.data(), header.size());
    ScoreLeadIn leadIn{version, version, kScoreHeaderSize};
    DocumentSettings read = DocumentSettings::NewBlock();
    EXPECT_TRUE(ReadHeader(&in, leadIn, DocumentSettings::NewBlock(), &read));
    return read;
}

// As a file is opened: the header, then what opening brings up to date.
DocumentSettings OpenAs(const std::vector<std::uint8_t>& header, int version)
{
    DocumentSettings read = ReadAs(header, version);
    // Second step, after the reading: it works on the settings already read and needs the version
    // to know which old rules apply.
    BringOpenedSettingsUpToDate(&read, version);
    return read;
}

win::LOGFONTA Font(const char* face, int height, int weight, bool italic, bool underline,
                   int charset)
{
    // The zeroed structure supplies the terminator: strncpy copies at most LF_FACESIZE - 1
    // characters and adds none when the name is that long.
    win::LOGFONTA font{};
    std::strncpy(font.lfFaceName, face, win::LF_FACESIZE - 1);
    font.lfHeight = height;
    font.lfWeight = weight;
    font.lfItalic = italic ? 1 : 0;
    font.lfUnderline = underline ? 1 : 0;
    font.lfCharSet = static_cast<std::uint8_t>(charset);
    return font;
}
} // namespace

// Packs a font into the header and reads it back into gHeaderFont. The way back isn't exact: the
// weight is reduced to bold or not, and the character set isn't restored.
TEST(ScoreFileHeaderFont, WrittenFromTheNumberFontAndRebuiltOnReading)
{
    struct Case
    {
        const char* name;
        win::LOGFONTA font;
        std::uint8_t bold;
        std::uint16_t size;
        int readWeight;
        int readHeight;
    };
    // The stored size is the height times 5/4, rounded up: 40 gives 50, 33 gives 41.25 and so 42,
    // 512 gives 640. Going back, 42 times 4/5 is 33.6, cut to 33. Weights 551 and 700 both set the
    // bold byte and return as 800; 400 returns as 400.
    const Case cases[] = {
        {"bold italic", Font("Arial", -40, 700, true, false, 0), 1, 50, 800, -40},
        {"light underlined", Font("Times New Roman", -33, 400, false, true, 2), 0, 42, 400, -33},
        {"weight just above normal bold", Font("Arial", -512, 551, false, false, 0), 1, 640, 800,
         -512},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        DocumentSettings settings = DocumentSettings::NewBlock();
        settings.numberFontIsSlot = 1;
        settings.numberFontReference = static_cast<std::uint32_t>(FontRefOfLogFont(&c.font));
        const std::vector<std::uint8_t> header = HeaderOf(settings);
        // The name takes the 32 bytes from 134 to 165 and ends with a zero, so it can be read as a
        // plain string.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(header.data() + 134)),
                  c.font.lfFaceName);
        EXPECT_EQ(header[166], 0);
        EXPECT_EQ(header[168], c.bold);
        EXPECT_EQ(header[169], c.font.lfItalic);
        EXPECT_EQ(header[170], c.font.lfUnderline);
        EXPECT_EQ(header[171], c.font.lfCharSet);
        EXPECT_EQ(Word(header.data(), 172), c.size);

        // Cleared so that a reader that left the font alone couldn't pass on what the previous
        // case put there.
        gHeaderFont = win::LOGFONTA{};
        ReadAs(header, 41);
        EXPECT_STREQ(gHeaderFont.lfFaceName, c.font.lfFaceName);
        EXPECT_EQ(gHeaderFont.lfWeight, c.readWeight);
        EXPECT_EQ(gHeaderFont.lfItalic, c.font.lfItalic);
        EXPECT_EQ(gHeaderFont.lfUnderline, c.font.lfUnderline);
        // The character set is written at 171 but comes back as 0, even for the second case, which
        // stores 2.
        EXPECT_EQ(gHeaderFont.lfCharSet, 0);
        EXPECT_EQ(gHeaderFont.lfHeight, c.readHeight);
    }

    DocumentSettings none = DocumentSettings::NewBlock();
    none.numberFontIsSlot = 1;
    // A held reference that names no font: all forty bytes of the font's fields stay zero.
    none.numberFontReference = static_cast<std::uint32_t>(EmptyFontRef);
    const std::vector<std::uint8_t> header = HeaderOf(none);
    for (std::size_t i = 134; i < 174; ++i)
        EXPECT_EQ(header[i], 0) << i;
}

// Byte 96 clear: the reference at offset 106 is not held, so whatever the
// font tables hold at its place (here face 0, variant 0, registered in two
// different orders) must not reach the file.
TEST(ScoreFileHeaderFont, NotHeldReferenceWritesNoFontWhateverWasRegisteredFirst)
{
    const char* orders[2][2] = {{"Tremola", "Arial"}, {"Arial", "Tremola"}};
    std::vector<std::uint8_t> headers[2];
    for (int run = 0; run < 2; ++run)
    {
        SCOPED_TRACE(orders[run][0]);
        // Empties the table so that the first face registered below gets number 0: Tremola in one
        // run, Arial in the other.
        FaceTable::Clear();
        for (const char* face : orders[run])
        {
            const win::LOGFONTA font = Font(face, -40, 700, true, false, 2);
            // Called only to register the face; the reference it returns isn't used.
            FontRefOfLogFont(&font);
        }
        DocumentSettings settings = DocumentSettings::NewBlock();
        settings.numberFontIsSlot = 0;
        settings.numberFontReference = 0;
        headers[run] = HeaderOf(settings);
        for (std::size_t i = 134; i < 174; ++i)
            EXPECT_EQ(headers[run][i], 0) << i;
    }
    // Compares the whole header, so a trace of the registered faces outside the font's fields
    // would show as well.
    EXPECT_EQ(headers[0], headers[1]);
    // Leaves no faces behind for the tests that follow.
    FaceTable::Clear();
}

// Offsets 82 and 84 are the custom paper size in layout units, computed
// from the centimetre values at 76 and 78 with the block's staff scale.
TEST(ScoreFileHeader, PaperSizeInLayoutUnitsIsComputedFromCentimetres)
{
    struct Case
    {
        const char* name;
        const char* width;
        const char* height;
        std::uint8_t staffSizeCode;
    };
    // The staff size codes differ because the layout unit depends on the staff scale: the same
    // centimetres give other numbers at another code.
    const Case cases[] = {
        {"letter at the default staff size", "21.59", "27.94", 4},
        {"A4 at the smallest preset", "21.00", "29.70", 0},
        {"a narrow custom sheet", "10.00", "15.50", 9},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        DocumentSettings settings = DocumentSettings::NewBlock();
        settings.staffSizeCode = c.staffSizeCode;
        settings.customWidthBcd = ParseBcd(c.width);
        settings.customHeightBcd = ParseBcd(c.height);
        // Zeroed so that the words at 82 and 84 can only come from the computation, not from these
        // fields.
        settings.customWidthUnits = 0;
        settings.customHeightUnits = 0;
        const std::vector<std::uint8_t> header = HeaderOf(settings);
        const auto width = BcdCmToUnits(settings, settings.customWidthBcd, false);
        const auto height = BcdCmToUnits(settings, settings.customHeightBcd, false);
        // Keeps the comparison from passing with both sides 0.
        EXPECT_GT(width, 1000);
        EXPECT_EQ(Word(header.data(), 82), static_cast<std::uint16_t>(width));
        EXPECT_EQ(Word(header.data(), 84), static_cast<std::uint16_t>(height));
        // The reader copies them.
        const DocumentSettings read = ReadAs(header, 41);
        EXPECT_EQ(read.customWidthUnits, static_cast<std::uint16_t>(width));
        EXPECT_EQ(read.customHeightUnits, static_cast<std::uint16_t>(height));
    }
}

// Starts from a current header, overwrites the words whose meaning changed between versions, and
// opens it as the version of the case.
TEST(ScoreFileHeaderOlder, SettingsBroughtUpToDateByVersion)
{
    // The BCD metrics are words at the very start of the header, so a metric's offset is twice its
    // index.
    constexpr std::size_t kTiePoint = 2 * DocumentSettings::TiePoint;
    constexpr std::size_t kStemWid = 2 * DocumentSettings::StemWid;
    struct Case
    {
        const char* name;
        int version;
        std::uint8_t staffSizeCode;
        std::uint8_t cmByte;
        std::uint16_t stemWidInFile;
        std::uint16_t tiePointInFile;
        std::uint16_t userFixedInFile;
        std::uint16_t userBcdInFile;
        // Expected.
        std::uint16_t stemWidBcd;
        std::int16_t stemWidFixed;
        std::uint16_t tiePointBcd;
        std::uint16_t paperWidthBcd;
        std::uint16_t userBcd;
        std::uint16_t userFixed;
    };
    // Paper width 0x0850 taken as 8.50 inches becomes 8.50 x 2.54 = 21.59 cm, by the flag in one
    // case and by version 35 despite the flag in another. User size 0x2000 is 20.00, times 128
    // gives 2560; version 11 goes the other way, from 2560 to 0x2000. With staff size code 3 the
    // BCD size becomes 0x1500 whatever was stored. Version 8 holds the stem width in layout units,
    // so 16 turns into 0x0125. A tie point of 0 is replaced by 0x0058.
    const Case cases[] = {
        {"current, centimetres", 41, 10, 1, 0x0125, 0x0070, 0, 0x2000, 0x0125, 16, 0x0070, 0x0850,
         0x2000, 2560},
        {"tie point of 0", 41, 3, 1, 0x0125, 0, 0, 0x2000, 0x0125, 16, 0x0058, 0x0850, 0x1500,
         1920},
        {"inch notation by the flag", 41, 3, 0, 0x0125, 0x0070, 0, 0x1500, 0x0125, 16, 0x0070,
         0x2159, 0x1500, 1920},
        {"inch notation by the version", 35, 3, 1, 0x0125, 0x0070, 0, 0x1500, 0x0125, 16, 0x0070,
         0x2159, 0x1500, 1920},
        {"user staff size from the fixed word", 11, 10, 1, 0x0125, 0x0070, 2560, 0, 0x0125, 16,
         0x0070, 0x0850, 0x2000, 2560},
        {"preset staff size before version 12", 11, 3, 1, 0x0125, 0x0070, 2560, 0, 0x0125, 16,
         0x0070, 0x0850, 0x1500, 2560},
        {"metrics in layout units", 8, 3, 1, 16, 0, 0, 0, 0x0125, 16, 0x0058, 0x0850, 0x1500, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        DocumentSettings settings = DocumentSettings::NewBlock();
        settings.staffSizeCode = c.staffSizeCode;
        settings.customWidthBcd = 0x0850;
        // Packed first and patched afterwards, because the packing writes only the current forms.
        std::vector<std::uint8_t> header = HeaderOf(settings);
        // The centimetre flag: 0 marks the paper size as inches.
        header[71] = c.cmByte;
        SetWord(&header, kStemWid, c.stemWidInFile);
        SetWord(&header, kTiePoint, c.tiePointInFile);
        SetWord(&header, 80, c.userFixedInFile);
        SetWord(&header, 246, c.userBcdInFile);
        // The full opening is needed here, not just ReadAs, since the expected values are those
        // that hold once both steps are done.
        const DocumentSettings read = OpenAs(header, c.version);
        EXPECT_EQ(read.bcdMetrics[DocumentSettings::StemWid], c.stemWidBcd);
        EXPECT_EQ(read.fixedMetrics[DocumentSettings::StemWid], c.stemWidFixed);
        EXPECT_EQ(read.bcdMetrics[DocumentSettings::TiePoint], c.tiePointBcd);
        EXPECT_EQ(read.customWidthBcd, c.paperWidthBcd);
        EXPECT_EQ(read.userStaffSizeBcd, c.userBcd);
        EXPECT_EQ(read.userStaffSizeFixed, c.userFixed);
    }
}
