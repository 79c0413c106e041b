/*
 * Checks how a clef change is written to its 24-byte record, how that record is read under current
 * and older file versions, and that damaged records are refused. A test builds a clef with
 * NewClef, turns it into bytes with Record, may patch single bytes, and hands them to ReadBack.
 * The version to read by is a global that ReadBack sets before each read, and the document is
 * passed through another global set in SetUp. The last test does the same for a key change, which
 * shares the layout.
 */
#include "SignsFixture.h"
#include "tests/model/MemoryStream.h"

#include "model/RecordBytes.h"
#include "render/DocumentFonts.h"
#include "render/MusicFonts.h"
#include "signs/ClefObject.h"

#include <cstring>
#include <vector>

namespace
{

class ClefRecordTest : public SignsFixture
{
  public:
    void SetUp() override
    {
        // The base must run first, since it supplies the document stored in the global below.
        SignsFixture::SetUp();
        gRecordDocument = document;
        gReadingFileVersion = kCurrentFileVersion;
    }
    void TearDown() override
    {
        gRecordDocument = nullptr;
        // ReadBack leaves the global at the last version a test asked for, so it is put back here.
        gReadingFileVersion = kCurrentFileVersion;
        SignsFixture::TearDown();
    }

    ClefObject* NewClef(int code, int tick)
    {
        ClefObject* clef = ClefObject::Create(document);
        EXPECT_NE(clef, nullptr);
        if (!clef)
            return nullptr;
        clef->code = static_cast<std::uint8_t>(code);
        // The glyph is kept in step with the code, so code 3 gets glyph 61; tests that need the
        // two to disagree overwrite it afterwards.
        clef->glyph = static_cast<std::uint16_t>(58 + code);
        clef->anchor = AnchoredPosition{0, static_cast<std::uint16_t>(tick), 12, -96};
        return clef;
    }

    std::vector<std::uint8_t> Record(ClefObject* clef)
    {
        MemoryStream stream;
        // The length is 24 whatever the flags say, because a clef leaves out the text even when
        // kOwnsText is set.
        EXPECT_EQ(clef->Write(&stream), 24);
        EXPECT_EQ(stream.bytes.size(), 24u);
        return stream.bytes;
    }

    static void Put16(std::vector<std::uint8_t>& bytes, int at, int value)
    {
        // Low byte first: 0x1004 is stored as 04 10, and -512 as 00 FE.
        bytes[at] = static_cast<std::uint8_t>(value);
        bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
    }

    // Reads the bytes as a file of the version would hold them.
    ClefObject* ReadBack(const std::vector<std::uint8_t>& bytes, int version, int* result)
    {
        // The bytes come from the same writer whatever the version; the version only selects the
        // rules the reader applies to them. It stays set after the return.
        gReadingFileVersion = static_cast<std::uint16_t>(version);
        MemoryStream stream(bytes);
        auto* copy = ClefObject::ConstructForFactory(pool->Alloc(sizeof(ClefObject)), document);
        EXPECT_NE(copy, nullptr);
        *result = copy ? copy->Read(view.get(), &stream) : 0;
        return copy;
    }
};

TEST_F(ClefRecordTest, NewClefChangeUsesThePetiteMusicFont)
{
    ClefObject* clef = ClefObject::Create(document);
    ASSERT_NE(clef, nullptr);
    EXPECT_EQ(clef->glyph, 58);
    EXPECT_EQ(clef->code, 0);
    EXPECT_TRUE(clef->flags & TextBearingObject::kWinFont);
    const win::LOGFONTA* font = clef->FontChoice(document);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->lfHeight, kPetiteMusicFontHeight);
    // Character set 2 is SYMBOL_CHARSET, which a font of music glyphs needs so that its codes are
    // not mapped as letters.
    EXPECT_EQ(font->lfCharSet, 2);
}

TEST_F(ClefRecordTest, RecordLayoutAndRoundTrip)
{
    ClefObject* clef = NewClef(3, 2048);
    ASSERT_NE(clef, nullptr);
    // kOwnsText is set on purpose, to see that the record does not claim a text that is never
    // written.
    clef->flags |= ClefObject::kPlacedByHand | 0x0400 | TextBearingObject::kOwnsText;
    clef->language = 0x0409;
    const std::vector<std::uint8_t> bytes = Record(clef);
    EXPECT_EQ(bytes[2] | bytes[3] << 8, 2048);
    EXPECT_EQ(static_cast<std::int16_t>(bytes[6] | bytes[7] << 8), -96);
    EXPECT_EQ(bytes[8] & 1, 0) << "a clef never writes a text";
    EXPECT_TRUE(bytes[8] & 4) << "WinFont";
    // File bit 11 is bit 3 of the high flag byte, hence the mask 0x08.
    EXPECT_TRUE(bytes[9] & 0x08) << "object flag 10 in file bit 11";
    EXPECT_EQ(bytes[10] | bytes[11] << 8, 480) << "384 x 1.25";
    EXPECT_EQ(bytes[13], 3);
    EXPECT_EQ(bytes[18] | bytes[19], 0);
    EXPECT_EQ(bytes[20] | bytes[21] << 8, 0x0409);
    EXPECT_EQ(bytes[22] | bytes[23] << 8, 61);

    int result = 0;
    ClefObject* copy = ReadBack(bytes, kCurrentFileVersion, &result);
    ASSERT_EQ(result, 1);
    EXPECT_EQ(copy->code, 3);
    EXPECT_EQ(copy->glyph, 61);
    EXPECT_EQ(copy->anchor.tick, 2048);
    EXPECT_EQ(copy->anchor.dx, 12);
    EXPECT_EQ(copy->anchor.dy, -96);
    EXPECT_EQ(copy->language, 0x0409);
    // Working bits are masked off on both sides, so only the remaining flags have to survive the
    // round trip.
    EXPECT_EQ(copy->flags & ~TextBearingObject::kWorkingBits,
              (clef->flags & ~TextBearingObject::kWorkingBits));
    const win::LOGFONTA* font = copy->FontChoice(document);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->lfHeight, kPetiteMusicFontHeight);
    EXPECT_STREQ(font->lfFaceName, clef->FontChoice(document)->lfFaceName);
}

TEST_F(ClefRecordTest, OlderVersionsAreReadByTheirRules)
{
    struct Case
    {
        const char* name;
        int version;
        int code;
        int glyph;
        int expectedCode;
    };
    // Before 33 the glyph decides: 61 - 58 = 3 gives bass whatever code was stored. A glyph
    // outside the clef range gives 0, even where the stored code was 4. The glyph itself is kept
    // unchanged in every case.
    const Case cases[] = {
        {"current file keeps code and glyph apart", 41, 0, 61, 0},
        {"before 33 a bass glyph with code 0 reads as bass", 32, 0, 61, 3},
        {"before 33 a glyph matching its code stays", 32, 2, 60, 2},
        {"before 33 a glyph past the 8va clefs gives treble", 32, 0, 70, 0},
        {"before 33 a glyph below the clefs gives treble", 32, 4, 40, 0},
        {"version 33 trusts the code", 33, 0, 61, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ClefObject* clef = NewClef(c.code, 100);
        ASSERT_NE(clef, nullptr);
        clef->glyph = static_cast<std::uint16_t>(c.glyph);
        int result = 0;
        ClefObject* copy = ReadBack(Record(clef), c.version, &result);
        ASSERT_EQ(result, 1);
        EXPECT_EQ(copy->code, c.expectedCode);
        EXPECT_EQ(copy->glyph, c.glyph);
        EXPECT_TRUE(copy->flags & TextBearingObject::kWinFont);
    }
}

TEST_F(ClefRecordTest, OlderVersionsDropFieldsTheyDidNotHave)
{
    ClefObject* clef = NewClef(1, 0);
    ASSERT_NE(clef, nullptr);
    clef->flags |= 0x0400;
    clef->language = 0x0409;
    std::vector<std::uint8_t> bytes = Record(clef);

    int result = 0;
    // One set of bytes is read under several versions, so differences between the copies come from
    // the reading rules alone.
    ClefObject* v32 = ReadBack(bytes, 32, &result);
    ASSERT_EQ(result, 1);
    EXPECT_EQ(v32->flags & 0x0400, 0) << "file flag bit 11 is unknown before 33";
    EXPECT_EQ(v32->language, 0x0409);
    EXPECT_EQ(v32->FontChoice(document)->lfHeight, kPetiteMusicFontHeight);

    ClefObject* v29 = ReadBack(bytes, 29, &result);
    ASSERT_EQ(result, 1);
    EXPECT_NE(v29->language, 0x0409) << "no attribute word before 30";

    // Before 11 the top bits sat two places lower.
    Put16(bytes, 8, 0x0004 | 0x1000);
    ClefObject* v10 = ReadBack(bytes, 10, &result);
    ASSERT_EQ(result, 1);
    // The stored 0x1000 moved up two places is 0x4000, and no other bit of the top four may be
    // set.
    EXPECT_EQ(v10->flags & 0xF000, 0x4000);
}

TEST_F(ClefRecordTest, OldWinFontHeightIsRebuiltRounded)
{
    ClefObject* clef = NewClef(0, 0);
    ASSERT_NE(clef, nullptr);
    std::vector<std::uint8_t> bytes = Record(clef);
    struct Case
    {
        int stored;
        int height;
    };
    // A negative height is taken as it stands. A positive one is divided by 1.25 and negated: 480
    // gives -384, 13 gives 10.4 and so -10, 14 gives 11.2 and so -11. The version is the current
    // one throughout, so the stored value alone makes the difference.
    const Case cases[] = {{-512, -512}, {480, -384}, {13, -10}, {14, -11}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.stored);
        Put16(bytes, 10, c.stored);
        int result = 0;
        ClefObject* copy = ReadBack(bytes, kCurrentFileVersion, &result);
        ASSERT_EQ(result, 1);
        ASSERT_NE(copy->FontChoice(document), nullptr);
        EXPECT_EQ(copy->FontChoice(document)->lfHeight, c.height);
    }
}

TEST_F(ClefRecordTest, CorruptOrShortRecordsAreRefused)
{
    ClefObject* clef = NewClef(3, 0);
    ASSERT_NE(clef, nullptr);
    const std::vector<std::uint8_t> good = Record(clef);
    struct Case
    {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<std::uint8_t> badCode = good;
    // Clef codes run from 0 to 15, so 16 is the first one refused.
    badCode[13] = 16;
    std::vector<std::uint8_t> badFont = good;
    badFont[12] = 64;
    std::vector<std::uint8_t> textCut = good;
    // Bit 0 of byte 8 announces a text after the record; the length word then promises five bytes,
    // but only one follows.
    textCut[8] |= 1;
    textCut.push_back(5);
    textCut.push_back(0);
    textCut.push_back('a');
    const Case cases[] = {
        {"short record", std::vector<std::uint8_t>(good.begin(), good.begin() + 23)},
        {"clef code past the table", badCode},
        {"font number past the slots", badFont},
        {"text shorter than its length", textCut},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Starts at 1, so that a refusal has to show as a change to 0.
        int result = 1;
        ReadBack(c.bytes, kCurrentFileVersion, &result);
        EXPECT_EQ(result, 0);
    }

    // A text an older writer left is skipped, and the clef owns none.
    std::vector<std::uint8_t> withText = good;
    withText[8] |= 1;
    // A length of 2, its two letters, and one byte that belongs to whatever comes next.
    for (int b : {2, 0, int('a'), int('b'), 0xEE})
        withText.push_back(static_cast<std::uint8_t>(b));
    gReadingFileVersion = kCurrentFileVersion;
    // ReadBack keeps its stream to itself, so the read is spelled out here to let the test see
    // what remains.
    MemoryStream stream(withText);
    auto* copy = ClefObject::ConstructForFactory(pool->Alloc(sizeof(ClefObject)), document);
    ASSERT_EQ(copy->Read(view.get(), &stream), 1);
    EXPECT_EQ(copy->flags & TextBearingObject::kOwnsText, 0);
    // The reader must take 24 + 2 + 2 = 28 of the 29 bytes; otherwise the next record in a file
    // would be read from the wrong place.
    EXPECT_EQ(stream.Remaining(), 1u);
}

TEST_F(ClefRecordTest, KeyChangeRecordCarriesItsKey)
{
    // The key change keeps the text-bearing record with the key in byte 13.
    const win::LOGFONTA petite = PetiteMusicLogFont();
    ASSERT_EQ(SetDocumentFontLogFont(document, kQuickFontTable, kPetiteSymbolSlot, &petite), 1);
    auto* change = document->NewObject<KeySignatureObject>();
    ASSERT_NE(change, nullptr);
    // The slot was filled with the petite font just above, so the change refers to a font the
    // document really has.
    change->fontSlot = kPetiteSymbolSlot;
    change->code = 10;
    change->anchor.tick = 1536;
    MemoryStream stream;
    ASSERT_EQ(change->Write(&stream), 24);
    EXPECT_EQ(stream.bytes[13], 10);
    auto* copy = document->NewObject<KeySignatureObject>();
    ASSERT_EQ(copy->Read(view.get(), &stream), 1);
    EXPECT_EQ(copy->code, 10);
    EXPECT_EQ(copy->anchor.tick, 1536);

    stream.bytes[13] = 15;
    // Without the rewind the read would find no bytes left and fail for being short, not for its
    // key.
    stream.readAt = 0;
    EXPECT_EQ(copy->Read(view.get(), &stream), 0) << "past 7 sharps";
}

} // namespace
