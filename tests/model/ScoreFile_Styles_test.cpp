// The text style sections: the 72-byte style record written from a slot
// and rebuilt into one, the rules for older files, the slot ranges of
// "FONT" and "QFEX", and the character sets of "QFCS".
#include "model/FileIO.h"
#include "model/RecordBytes.h"
#include "model/ScoreFileStyles.h"
#include "render/Fonts.h"
#include "tests/model/DocumentFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace score_file_styles_test
{

namespace
{
// Hand-built section bytes.
struct Bytes
{
    // Grows in call order: every method returns the object itself, so a chained call reads like
    // the layout of the section it builds.
    std::vector<std::uint8_t> data;

    Bytes& Tag(const char* tag)
    {
        data.insert(data.end(), tag, tag + 4);
        return *this;
    }
    // Stored low byte first. The value goes through its unsigned form so that the shift works on
    // the bit pattern: 18 becomes 12 00 in hex, and -1 becomes FF FF.
    Bytes& I16(std::int16_t value)
    {
        const auto bits = static_cast<std::uint16_t>(value);
        data.push_back(static_cast<std::uint8_t>(bits));
        data.push_back(static_cast<std::uint8_t>(bits >> 8));
        return *this;
    }
    Bytes& U8(std::uint8_t value)
    {
        data.push_back(value);
        return *this;
    }
    // The count is the caller's, not the record's, so a test can append only the first 40 bytes of
    // a 72-byte record to build a cut entry.
    Bytes& Raw(const std::uint8_t* bytes, std::size_t count)
    {
        data.insert(data.end(), bytes, bytes + count);
        return *this;
    }
};

// The values of one record as they are stored. The size is the file's own measure and not a font
// height: a size of 20 is read back as height -16.
struct RecordFields
{
    const char* name;
    const char* face;
    std::uint8_t bold;
    std::uint8_t italic;
    std::uint8_t underline;
    std::uint8_t charset;
    std::int16_t size;
};

// Lays a record out by fixed offsets, without the packer under test: name at 0, face at 32, four
// single-byte fields at 66 to 69, size at 70 with the low byte first. At most 31 characters of
// each text are copied over zeroes, so both end with a terminator, and bytes 64 and 65 stay zero.
std::vector<std::uint8_t> Record(const RecordFields& fields)
{
    std::vector<std::uint8_t> record(kTextStyleRecordSize, 0);
    std::strncpy(reinterpret_cast<char*>(record.data()), fields.name, 31);
    std::strncpy(reinterpret_cast<char*>(record.data() + 32), fields.face, 31);
    record[66] = fields.bold;
    record[67] = fields.italic;
    record[68] = fields.underline;
    record[69] = fields.charset;
    record[70] = static_cast<std::uint8_t>(fields.size);
    record[71] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(fields.size) >> 8);
    return record;
}

// The numbers go by position: -24, 400, 0, 1, 2 is height -24, normal weight, not italic,
// underlined, character set 2.
win::LOGFONTA Font(const char* face, int height, int weight, int italic, int underline,
                   int charset)
{
    win::LOGFONTA font;
    std::strncpy(font.lfFaceName, face, sizeof font.lfFaceName - 1);
    font.lfHeight = height;
    font.lfWeight = weight;
    font.lfItalic = static_cast<std::uint8_t>(italic);
    font.lfUnderline = static_cast<std::uint8_t>(underline);
    font.lfCharSet = static_cast<std::uint8_t>(charset);
    return font;
}

// The marks that choose which slots are written belong to no document, so they outlive the one a
// test made. They are cleared on both sides of each test; otherwise a slot marked in one test
// would turn up in the sections another test writes.
class ScoreFileStyles : public DocumentFixture
{
  protected:
    void SetUp() override { ClearStyleSlotMarks(); }
    void TearDown() override
    {
        ClearStyleSlotMarks();
        DocumentFixture::TearDown();
    }

    ScoreDocument* MakeScore() { return Make(SettingsWithStaves(1)); }

    // Gives a slot a font and a name directly, without a record. The slot's old font is released
    // before its reference is overwritten, since nothing else here would still hold that
    // reference. The in-use flag is left alone, so a test that sees it set knows that reading a
    // record did it.
    static void SetSlot(ScoreDocument* document, int slot, const char* name,
                        const win::LOGFONTA& font)
    {
        TextStyleRecord& style = document->textStyles[slot];
        if (!IsBadFontRef(style.fontReference))
            ReleaseFontVariant(style.fontReference);
        style.fontReference = FontRefOfLogFont(&font, 0, 0);
        std::strncpy(style.name, name, sizeof style.name - 1);
    }

    // Null means the slot has no font, so callers assert on the result before they read its
    // fields.
    static const win::LOGFONTA* SlotFont(ScoreDocument* document, int slot)
    {
        const FontRef reference = document->textStyles[slot].fontReference;
        return IsBadFontRef(reference) ? nullptr : FontVariantLogFont(reference);
    }

    // Finds the face through the font reference and the face table instead of the font's own name
    // field. A slot without a font and a face without a name both give an empty string, so a
    // comparison fails cleanly instead of reading through null.
    static std::string SlotFace(ScoreDocument* document, int slot)
    {
        const FontRef reference = document->textStyles[slot].fontReference;
        const char* face = IsBadFontRef(reference) ? nullptr : FaceTable::Name(FontRefFace(reference));
        return face ? face : "";
    }
};

// A round trip through two documents: pack from the source, apply to the target, compare the
// fonts, then pack the target again. Slot 30 is used for every case, so each record after the
// first also has to replace the font the previous one left.
TEST_F(ScoreFileStyles, RecordRebuildsTheSlotsFontAndWritesBackTheSameBytes)
{
    struct Case
    {
        const char* label;
        win::LOGFONTA font;
    };
    // Height -13 shows why sizes are rounded up when written: 13 x 1.25 is 16.25, stored as 17,
    // and 17 x 0.8 is 13.6, cut back to 13. A stored 16 would give 12.
    const Case cases[] = {
        {"bold italic", Font("Arial", -16, 700, 1, 0, 0)},
        {"underlined symbol", Font("Tremola", -24, 400, 0, 1, 2)},
        {"height not a multiple of four", Font("Times New Roman", -13, 400, 0, 0, 0)},
        {"national character set", Font("Arial", -11, 800, 0, 0, 128)},
        {"kept height", Font("Arial", -512, 400, 0, 0, 0)},
    };
    ScoreDocument* source = MakeScore();
    ScoreDocument* target = MakeScore();
    ASSERT_TRUE(source && target);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        SetSlot(source, 30, "Caption", c.font);
        std::uint8_t first[kTextStyleRecordSize];
        PackTextStyleRecord(source, 30, first);
        ApplyTextStyleRecord(target, 30, first, kCurrentFileVersion);

        const win::LOGFONTA* rebuilt = SlotFont(target, 30);
        ASSERT_NE(rebuilt, nullptr);
        EXPECT_EQ(SlotFace(target, 30), c.font.lfFaceName);
        EXPECT_EQ(rebuilt->lfHeight, c.font.lfHeight);
        // The record has only a bold flag, not a weight. Weights above 550 therefore come back as
        // 800, so the 700 of the first case is not restored, while 400 stays 400.
        EXPECT_EQ(rebuilt->lfWeight, c.font.lfWeight > 550 ? 800 : 400);
        EXPECT_EQ(rebuilt->lfItalic, c.font.lfItalic);
        EXPECT_EQ(rebuilt->lfUnderline, c.font.lfUnderline);
        EXPECT_EQ(rebuilt->lfCharSet, c.font.lfCharSet);
        EXPECT_STREQ(target->textStyles[30].name, "Caption");
        EXPECT_EQ(target->textStyles[30].inUse, 1);

        std::uint8_t second[kTextStyleRecordSize];
        PackTextStyleRecord(target, 30, second);
        // Comparing whole records also covers the bytes no field check looks at. Both buffers
        // start uninitialised, so the packer has to fill the padding and the tails of the names as
        // well.
        EXPECT_EQ(std::memcmp(first, second, sizeof first), 0);
    }
}

// These records do not come from the packer, so a mistake made the same way in packing and reading
// cannot hide here.
TEST_F(ScoreFileStyles, HandBuiltRecordsAreReadFieldByField)
{
    struct Case
    {
        const char* label;
        int slot;
        RecordFields fields;
        const char* name;
        int height;
        int weight;
    };
    // Size 16 gives 12.8, cut to 12. The sign of a size is ignored, so -20 reads like 20, except
    // for -512, which is taken as a height already. The last two rows show that the spelling of an
    // unused name is normalised in slot 19 but left as stored in slot 18.
    const Case cases[] = {
        {"size 20 is height -16", 5, {"Lyrics", "Arial", 1, 1, 1, 0, 20}, "Lyrics", -16, 800},
        {"size 16 is height -12, truncated", 5, {"Lyrics", "Arial", 0, 0, 0, 0, 16}, "Lyrics", -12,
         400},
        {"negative size", 5, {"Lyrics", "Arial", 0, 0, 0, 0, -20}, "Lyrics", -16, 400},
        {"-512 is kept", 5, {"Lyrics", "Arial", 0, 0, 0, 0, -512}, "Lyrics", -512, 400},
        {"preset slot keeps UNUSED", 18, {"UNUSED", "Arial", 0, 0, 0, 0, 20}, "UNUSED", -16, 400},
        {"later slot stores unused", 19, {"UnUsed", "Arial", 0, 0, 0, 0, 20}, "unused", -16, 400},
    };
    ScoreDocument* document = MakeScore();
    ASSERT_NE(document, nullptr);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        const std::vector<std::uint8_t> record = Record(c.fields);
        ApplyTextStyleRecord(document, c.slot, record.data(), kCurrentFileVersion);
        const win::LOGFONTA* font = SlotFont(document, c.slot);
        ASSERT_NE(font, nullptr);
        EXPECT_STREQ(document->textStyles[c.slot].name, c.name);
        EXPECT_EQ(SlotFace(document, c.slot), "Arial");
        EXPECT_EQ(font->lfHeight, c.height);
        EXPECT_EQ(font->lfWeight, c.weight);
        EXPECT_EQ(font->lfItalic, c.fields.italic);
        EXPECT_EQ(font->lfUnderline, c.fields.underline);
    }
}

TEST_F(ScoreFileStyles, UnterminatedNamesAreCutToTheField)
{
    ScoreDocument* document = MakeScore();
    ASSERT_NE(document, nullptr);
    std::vector<std::uint8_t> record = Record({"", "", 0, 0, 0, 0, 20});
    // Fills the name field and the face field, 32 bytes each, leaving no terminator in either.
    // Reading the name as a plain C string would run on into the face; each must stop at 31
    // characters.
    std::memset(record.data(), 'n', 64);
    ApplyTextStyleRecord(document, 40, record.data(), kCurrentFileVersion);
    EXPECT_EQ(std::string(document->textStyles[40].name), std::string(31, 'n'));
    EXPECT_EQ(SlotFace(document, 40), std::string(31, 'n'));
}

TEST_F(ScoreFileStyles, SlotWithoutFontIsWrittenWithoutFontAndReadWithout)
{
    ScoreDocument* document = MakeScore();
    ASSERT_NE(document, nullptr);
    SetSlot(document, 25, "Old", Font("Arial", -16, 400, 0, 0, 0));
    // Released before the reference is overwritten, as in SetSlot. The name stays, so the slot is
    // named but has no font.
    ReleaseFontVariant(document->textStyles[25].fontReference);
    document->textStyles[25].fontReference = EmptyFontRef;
    std::uint8_t record[kTextStyleRecordSize];
    PackTextStyleRecord(document, 25, record);
    // Bytes 0 to 31 are the name; everything after it describes the font and must be zero when
    // there is none.
    for (std::size_t i = 32; i < kTextStyleRecordSize; ++i)
        EXPECT_EQ(record[i], 0) << "byte " << i;

    // The receiving slot starts with a font of its own, so the check shows that the record removes
    // it and does not merely leave an empty slot empty.
    SetSlot(document, 26, "Before", Font("Arial", -20, 400, 0, 0, 0));
    ApplyTextStyleRecord(document, 26, record, kCurrentFileVersion);
    EXPECT_EQ(document->textStyles[26].fontReference, EmptyFontRef);
    EXPECT_STREQ(document->textStyles[26].name, "Old");
}

TEST_F(ScoreFileStyles, StoredSizesAndTheHeightsTheyGiveBack)
{
    struct Case
    {
        std::int16_t size;
        std::int32_t height;
    };
    // x 0.8 truncated: 1538 is 1230.4.
    const Case cases[] = {{1538, -1230}, {1539, -1231}, {50, -40}, {51, -40},
                          {4, -3},       {1, 0},        {-50, -40}, {-512, -512}};
    // Several sizes share a height: 50 is exactly 40, and 51 is 40.8, also cut to 40. Size 1 is
    // 0.8 and gives height 0. Without its exception -512 would be 409.6 and come out as -409.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.size);
        EXPECT_EQ(StyleRecordHeight(c.size), c.height);
    }
    // Written rounded up, every height comes back unchanged.
    for (int height = -1; height >= -2000; --height)
    {
        SCOPED_TRACE(height);
        const std::int16_t size = StyleRecordSize(height);
        // Integer form of height x 1.25 rounded up: for -1231 it is (6155 + 3) / 4 = 1539, and
        // 1539 x 0.8 is 1231.2, which is cut back to 1231.
        ASSERT_EQ(size, (-height * 5 + 3) / 4);
        ASSERT_EQ(StyleRecordHeight(size), height);
    }
    EXPECT_EQ(StyleRecordSize(-1231), 1539);
    EXPECT_EQ(StyleRecordSize(-1230), 1538);
}

TEST_F(ScoreFileStyles, OldFilesTakeTheCharacterSetFromTheFace)
{
    struct Case
    {
        const char* face;
        std::uint8_t stored;
        int version;
        int expected;
    };
    // At version 32 the stored byte is ignored and the face decides: the first two faces give 2
    // despite a stored 0, and Arial gives 0 despite a stored 2 or 128. From version 33 the stored
    // byte is taken as it is, even a 0 for Tremola.
    const Case cases[] = {
        {"Tremola", 0, 32, 2},  {"FRETWICK", 0, 32, 2}, {"Arial", 2, 32, 0},
        {"Arial", 128, 32, 0},  {"Arial", 128, 33, 128}, {"Tremola", 0, 33, 0},
    };
    ScoreDocument* document = MakeScore();
    ASSERT_NE(document, nullptr);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.face) + " version " + std::to_string(c.version));
        const auto record = Record({"Style", c.face, 0, 0, 0, c.stored, 20});
        ApplyTextStyleRecord(document, 3, record.data(), c.version);
        const win::LOGFONTA* font = SlotFont(document, 3);
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(font->lfCharSet, c.expected);
    }
}

TEST_F(ScoreFileStyles, OldFilesMoveSlot18ToTheFirstUnusedSlot)
{
    ScoreDocument* document = MakeScore();
    ASSERT_NE(document, nullptr);
    // Slot 18 gets a style of its own so that the test can tell whether the old file's entry was
    // moved away or also written here. Slots 19 and 20 are named, which makes 21 the first free
    // one.
    SetSlot(document, 18, "Kept", Font("Arial", -16, 400, 0, 0, 0));
    std::strcpy(document->textStyles[19].name, "Taken");
    std::strcpy(document->textStyles[20].name, "Also taken");
    std::strcpy(document->textStyles[21].name, "unused");
    const auto slot18 = Record({"Eighteen", "Arial", 1, 0, 0, 0, 30});
    // The entry for slot 21 comes after slot 18's and still names it
    // unused: the moved style must not be overwritten by it.
    const auto slot21 = Record({"unused", "Arial", 0, 0, 0, 0, 20});
    Bytes body;
    // A count of two, then for each entry its slot number and the 72-byte record.
    body.I16(2).I16(18).Raw(slot18.data(), slot18.size()).I16(21).Raw(slot21.data(), slot21.size());

    ScoreFileReader in(body.data.data(), body.data.size());
    // Starts as true, so the false checked below has to come from the reader. The global slot
    // number is reset for the same reason.
    bool ended = true;
    gMovedStyleSlot = 0;
    ASSERT_EQ(ReadFontSection(&in, document, 32, &ended), 0);
    EXPECT_FALSE(ended);
    EXPECT_EQ(gMovedStyleSlot, 21);
    EXPECT_STREQ(document->textStyles[21].name, "Eighteen");
    ASSERT_NE(SlotFont(document, 21), nullptr);
    // The stored size 30 x 0.8 is 24, so the font moved together with the name.
    EXPECT_EQ(SlotFont(document, 21)->lfHeight, -24);
    EXPECT_STREQ(document->textStyles[18].name, "Kept");
    EXPECT_EQ(SlotFont(document, 18)->lfHeight, -16);

    // From version 33 on slot 18 is read in place.
    ScoreFileReader again(body.data.data(), body.data.size());
    gMovedStyleSlot = 0;
    ASSERT_EQ(ReadFontSection(&again, document, 33, &ended), 0);
    EXPECT_EQ(gMovedStyleSlot, 0);
    EXPECT_STREQ(document->textStyles[18].name, "Eighteen");
}

TEST_F(ScoreFileStyles, Slot18GoesToSlot63WhenNoSlotIsUnused)
{
    ScoreDocument* document = MakeScore();
    ASSERT_NE(document, nullptr);
    // Leaves no unused slot from 19 to the end. The moved style then takes the last slot, 63, and
    // replaces the name put there.
    for (int slot = 19; slot < kStyleSlotCount; ++slot)
        std::strcpy(document->textStyles[slot].name, "Named");
    const auto slot18 = Record({"Eighteen", "Arial", 0, 0, 0, 0, 20});
    Bytes body;
    body.I16(1).I16(18).Raw(slot18.data(), slot18.size());
    ScoreFileReader in(body.data.data(), body.data.size());
    bool ended = false;
    ASSERT_EQ(ReadFontSection(&in, document, 20, &ended), 0);
    EXPECT_EQ(gMovedStyleSlot, 63);
    EXPECT_STREQ(document->textStyles[63].name, "Eighteen");
}

TEST_F(ScoreFileStyles, SlotsOutsideTheirSectionAreCorrupt)
{
    struct Case
    {
        const char* label;
        bool qfex;
        std::int16_t count;
        std::int16_t slot;
        int readError;
        int verifyError;
    };
    // "FONT" holds slots 0 to 23 and "QFEX" slots 24 to 63, so a slot valid in one is corrupt in
    // the other. The counts are bounded by the same ranges, 24 and 40 entries. The count rows use
    // slots that are in range, so only the count can be at fault.
    const Case cases[] = {
        {"FONT slot 24", false, 1, 24, StyleFileError::ReadFontSlotRange,
         StyleFileError::VerifyFontSlotRange},
        {"FONT slot -1", false, 1, -1, StyleFileError::ReadFontSlotRange,
         StyleFileError::VerifyFontSlotRange},
        {"FONT slot 32767", false, 1, 32767, StyleFileError::ReadFontSlotRange,
         StyleFileError::VerifyFontSlotRange},
        {"QFEX slot 23", true, 1, 23, StyleFileError::ReadQfexSlotRange,
         StyleFileError::VerifyQfexSlotRange},
        {"QFEX slot 64", true, 1, 64, StyleFileError::ReadQfexSlotRange,
         StyleFileError::VerifyQfexSlotRange},
        {"FONT count -1", false, -1, 0, StyleFileError::ReadFontCountRange,
         StyleFileError::VerifyFontCountRange},
        {"FONT count 25", false, 25, 0, StyleFileError::ReadFontCountRange,
         StyleFileError::VerifyFontCountRange},
        {"QFEX count 41", true, 41, 30, StyleFileError::ReadQfexCountRange,
         StyleFileError::VerifyQfexCountRange},
    };
    ScoreDocument* document = MakeScore();
    ASSERT_NE(document, nullptr);
    const auto record = Record({"Style", "Arial", 0, 0, 0, 0, 20});
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        Bytes body;
        // One whole record always follows, so a rejected slot cannot be mistaken for a cut entry.
        body.I16(c.count).I16(c.slot).Raw(record.data(), record.size());
        ScoreFileReader in(body.data.data(), body.data.size());
        bool ended = false;
        const int read = c.qfex ? ReadQfexSection(&in, document, kCurrentFileVersion, &ended)
                                : ReadFontSection(&in, document, kCurrentFileVersion, &ended);
        EXPECT_EQ(read, c.readError);
        // A second reader over the same bytes, since the first has already moved on. Verifying
        // needs no document and has its own error numbers, which tell a file that failed the check
        // from one that failed to load.
        ScoreFileReader check(body.data.data(), body.data.size());
        EXPECT_EQ(c.qfex ? VerifyQfexSection(&check) : VerifyFontSection(&check), c.verifyError);
    }
}

TEST_F(ScoreFileStyles, ACutEntryEndsTheSectionKeepingWhatWasRead)
{
    ScoreDocument* document = MakeScore();
    ASSERT_NE(document, nullptr);
    const auto first = Record({"First", "Arial", 0, 0, 0, 0, 20});
    const auto second = Record({"Second", "Arial", 0, 0, 0, 0, 20});
    Bytes body;
    body.I16(2).I16(30).Raw(first.data(), first.size()).I16(31).Raw(second.data(), 40);
    // The full body is 118 bytes and stops 40 bytes into the second record; the other cut, at 77,
    // stops halfway through the second slot number. Reading treats both as an early end and
    // returns 0, while verifying reports which field was short.
    for (std::size_t cut : {body.data.size(), std::size_t{2 + 2 + 72 + 1}})
    {
        SCOPED_TRACE(cut);
        ScoreFileReader in(body.data.data(), cut);
        bool ended = false;
        EXPECT_EQ(ReadQfexSection(&in, document, kCurrentFileVersion, &ended), 0);
        EXPECT_TRUE(ended);
        EXPECT_STREQ(document->textStyles[30].name, "First");
        EXPECT_STRNE(document->textStyles[31].name, "Second");
        ScoreFileReader check(body.data.data(), cut);
        EXPECT_EQ(VerifyQfexSection(&check), cut == body.data.size()
                                                ? StyleFileError::VerifyQfexRecord
                                                : StyleFileError::VerifyQfexSlot);
    }
    // One byte cannot hold the count. With not even that read, the section is an error for the
    // reader too, not an early end.
    ScoreFileReader empty(body.data.data(), 1);
    bool ended = false;
    EXPECT_EQ(ReadQfexSection(&empty, document, kCurrentFileVersion, &ended),
              StyleFileError::ReadQfexCount);
}

TEST_F(ScoreFileStyles, WriterSavesOnlyMarkedSlotsInTheirSections)
{
    ScoreDocument* document = MakeScore();
    ASSERT_NE(document, nullptr);
    SetSlot(document, 2, "Two", Font("Arial", -16, 400, 0, 0, 0));
    SetSlot(document, 40, "Forty", Font("Arial", -20, 700, 1, 0, 0));
    MarkStyleSlotUsed(2);
    MarkStyleSlotUsed(40);
    // Numbers just outside the slot range must be ignored: the size checked below leaves room for
    // exactly one entry in each section.
    MarkStyleSlotUsed(64);
    MarkStyleSlotUsed(-1);
    ScoreFileWriter out;
    ASSERT_EQ(WriteStyleSections(&out, document), 0);
    const std::vector<std::uint8_t>& b = out.bytes;
    // Two sections of tag, count, slot number and one record: 2 x 80 = 160 bytes. In each, the
    // count is at offset 4, the slot number at 6 and the record at 8.
    ASSERT_EQ(b.size(), 2 * (4 + 2 + 2 + kTextStyleRecordSize));
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "FONT");
    EXPECT_EQ(b[4], 1);
    EXPECT_EQ(b[6], 2);
    EXPECT_STREQ(reinterpret_cast<const char*>(&b[8]), "Two");
    const std::size_t qfex = 8 + kTextStyleRecordSize;
    EXPECT_EQ(std::string(b.begin() + qfex, b.begin() + qfex + 4), "QFEX");
    EXPECT_EQ(b[qfex + 4], 1);
    EXPECT_EQ(b[qfex + 6], 40);

    ScoreDocument* copy = MakeScore();
    ASSERT_NE(copy, nullptr);
    ScoreFileReader in(b.data(), b.size());
    std::uint8_t tag[4];
    bool ended = false;
    // The section readers start at the count, so the tag has to be taken off first.
    ASSERT_TRUE(in.Bytes(tag, 4));
    ASSERT_EQ(ReadFontSection(&in, copy, kCurrentFileVersion, &ended), 0);
    ASSERT_TRUE(in.Bytes(tag, 4));
    ASSERT_EQ(ReadQfexSection(&in, copy, kCurrentFileVersion, &ended), 0);
    EXPECT_TRUE(in.AtEnd());
    ScoreFileWriter again;
    // Marks are set without naming a document, so slots 2 and 40 are not marked again for the
    // copy.
    ASSERT_EQ(WriteStyleSections(&again, copy), 0);
    EXPECT_EQ(again.bytes, b);
}

TEST_F(ScoreFileStyles, EachFailedWriteGivesItsNumber)
{
    ScoreDocument* document = MakeScore();
    ASSERT_NE(document, nullptr);
    // The first slot of each section, so that both are written with one entry each and every kind
    // of field occurs once in each section.
    MarkStyleSlotUsed(0);
    MarkStyleSlotUsed(24);
    // Byte ranges of the fields and the number a write failing in them gives.
    struct Field
    {
        std::size_t end;
        int error;
    };
    const Field fields[] = {
        {4, StyleFileError::WriteFontTag},     {6, StyleFileError::WriteFontCount},
        {8, StyleFileError::WriteFontSlot},    {80, StyleFileError::WriteFontRecord},
        {84, StyleFileError::WriteQfexTag},    {86, StyleFileError::WriteQfexCount},
        {88, StyleFileError::WriteQfexSlot},   {160, StyleFileError::WriteQfexRecord},
    };
    std::size_t field = 0;
    for (std::size_t limit = 0; limit < 160; ++limit)
    {
        // Finds the field that holds the first byte that no longer fits: limit 5 falls within the
        // count at 4 and 5, and limit 8 lets the slot number through but stops the record. The
        // limit only grows, so the index never has to go back, and the last end of 160 keeps it
        // inside the table.
        while (limit >= fields[field].end)
            ++field;
        SCOPED_TRACE(limit);
        ScoreFileWriter out;
        out.limit = limit;
        EXPECT_EQ(WriteStyleSections(&out, document), fields[field].error);
    }
    ScoreFileWriter whole;
    // A limit equal to the full size is enough; the bound is inclusive.
    whole.limit = 160;
    EXPECT_EQ(WriteStyleSections(&whole, document), 0);
}

TEST_F(ScoreFileStyles, CharacterSetSectionRebuildsTheFontsOfTheFirstSlots)
{
    ScoreDocument* document = MakeScore();
    ASSERT_NE(document, nullptr);
    for (int slot = 0; slot < 5; ++slot)
        SetSlot(document, slot, "S", Font("Arial", -16, 400, 0, 0, 0));
    // Slot 4 has no font to rebuild. The list still has a byte for it, 161, which must be passed
    // over without giving the slot a font.
    ReleaseFontVariant(document->textStyles[4].fontReference);
    document->textStyles[4].fontReference = EmptyFontRef;
    Bytes body;
    body.I16(5).U8(128).U8(0).U8(177).U8(2).U8(161);

    struct Case
    {
        int version;
        int charsets[4];
    };
    // Version 33 takes the bytes as they stand. In version 27 any of these that is not zero
    // becomes 2, so 128, 0, 177, 2 turns into 2, 2, 2, 2 only where a byte was set: the expected
    // row is 0, 2, 2, 2 by slot.
    const Case cases[] = {{33, {128, 0, 177, 2}}, {27, {0, 2, 2, 2}}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.version);
        ScoreFileReader in(body.data.data(), body.data.size());
        ASSERT_EQ(ReadQfcsSection(&in, document, c.version), 0);
        for (int slot = 0; slot < 4; ++slot)
        {
            ASSERT_NE(SlotFont(document, slot), nullptr);
            EXPECT_EQ(SlotFont(document, slot)->lfCharSet, c.charsets[slot]) << "slot " << slot;
            EXPECT_EQ(SlotFont(document, slot)->lfHeight, -16);
        }
        EXPECT_EQ(document->textStyles[4].fontReference, EmptyFontRef);
    }

    // A short list ends where the bytes end.
    ScoreFileReader cut(body.data.data(), 3);
    EXPECT_EQ(ReadQfcsSection(&cut, document, 41), 0);
    EXPECT_EQ(SlotFont(document, 0)->lfCharSet, 128);
}

TEST_F(ScoreFileStyles, CharacterSetCountIsBounded)
{
    struct Case
    {
        std::int16_t count;
        std::size_t bytes;
        int readError;
        int verifyError;
    };
    // At most one byte for each of the 24 "FONT" slots. The last row promises three bytes and has
    // two: the reader accepts the short list, while the verifier reports the missing byte.
    const Case cases[] = {
        {24, 24, 0, 0},
        {25, 25, StyleFileError::ReadQfcsCountRange, StyleFileError::VerifyQfcsCountRange},
        {-1, 0, StyleFileError::ReadQfcsCountRange, StyleFileError::VerifyQfcsCountRange},
        {3, 2, 0, StyleFileError::VerifyQfcsByte},
    };
    ScoreDocument* document = MakeScore();
    ASSERT_NE(document, nullptr);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.count);
        Bytes body;
        body.I16(c.count);
        for (std::size_t i = 0; i < c.bytes; ++i)
            body.U8(0);
        ScoreFileReader in(body.data.data(), body.data.size());
        EXPECT_EQ(ReadQfcsSection(&in, document, 41), c.readError);
        ScoreFileReader check(body.data.data(), body.data.size());
        EXPECT_EQ(VerifyQfcsSection(&check), c.verifyError);
    }
    // Without any bytes the count itself is missing, and here the reader fails as well as the
    // verifier.
    ScoreFileReader none(nullptr, 0);
    EXPECT_EQ(ReadQfcsSection(&none, document, 41), StyleFileError::ReadQfcsCount);
    ScoreFileReader noneAgain(nullptr, 0);
    EXPECT_EQ(VerifyQfcsSection(&noneAgain), StyleFileError::VerifyQfcsCount);
}
} // namespace

} // namespace score_file_styles_test
