/*
 * Covers the font table that turns a face name and a LOGFONTA into a compact FontRef, and the
 * document records that hold such references. A face gets an index in the table, each distinct
 * font of that face gets a variant index, and the reference combines the two. The font handle
 * belongs to the variant, which counts its holders and deletes the handle on the last release. The
 * table is static state shared by all tests, so the fixtures clear it.
 */
#include "render/Fonts.h"
#include "render/ViewFontContext.h"
#include "tests/model/ModelFixture.h"
#include "win/gdi.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{

// A negative height asks for a character height instead of a cell height, and weight 400 is the
// normal weight.
win::LOGFONTA Font(const char* face, int height, int charset = win::ANSI_CHARSET)
{
    win::LOGFONTA logFont;
    logFont.lfHeight = height;
    logFont.lfWeight = 400;
    logFont.lfCharSet = static_cast<win::BYTE>(charset);
    std::strncpy(logFont.lfFaceName, face, win::LF_FACESIZE - 1);
    return logFont;
}

// Clearing before each test makes face indexes start at 0 again, which the tests that expect exact
// indexes depend on.
class FontTable : public ::testing::Test
{
  protected:
    void SetUp() override { FaceTable::Clear(); }
    void TearDown() override { FaceTable::Clear(); }
};

TEST_F(FontTable, FacesAreFoundWithoutRegardToCaseAndEmptyMeansTimesNewRoman)
{
    const int arial = FaceIndex("Arial");
    EXPECT_EQ(arial, FaceIndex("ARIAL"));
    const int empty = FaceIndex("");
    EXPECT_NE(arial, empty);
    EXPECT_STREQ("Times New Roman", FaceTable::Name(empty));
    EXPECT_EQ(empty, FaceIndex("times new roman"));
}

TEST_F(FontTable, TheSixtyFifthFaceIsRefusedAndItsFontsResolveToEmpty)
{
    // Faces are numbered in the order they are first asked for, so filling the table yields 0 up
    // to kMaxFaces - 1.
    for (int i = 0; i < FaceTable::kMaxFaces; ++i)
        ASSERT_EQ(i, FaceIndex(("Face " + std::to_string(i)).c_str()));
    EXPECT_EQ(-1, FaceIndex("One too many"));
    const win::LOGFONTA extra = Font("One too many", -20);
    // A full table still yields a reference, but a bad one, and the lookups answer it with null.
    const FontRef reference = FontRefOfLogFont(&extra);
    EXPECT_TRUE(IsBadFontRef(reference));
    EXPECT_EQ(nullptr, FontHandleOnDC(reference, nullptr));
    EXPECT_EQ(nullptr, FontVariantLogFont(reference));
}

TEST_F(FontTable, VariantsMatchOnTheComparedFieldsOnly)
{
    const int face = FaceIndex("Arial");
    const win::LOGFONTA base = Font("Arial", -20);
    const int variant = FontVariantIndex(face, &base);
    ASSERT_EQ(0, variant);
    struct Case
    {
        const char* what;
        void (*change)(win::LOGFONTA&);
        bool same;
    };
    // True marks a field the comparison ignores: a font that differs only there shares the
    // existing variant, so a strike-out request finds the plain font. False marks a field that
    // sets variants apart.
    const Case cases[] = {
        {"width", [](win::LOGFONTA& f) { f.lfWidth = 7; }, true},
        {"strike-out", [](win::LOGFONTA& f) { f.lfStrikeOut = 1; }, true},
        {"quality", [](win::LOGFONTA& f) { f.lfQuality = 3; }, true},
        {"height", [](win::LOGFONTA& f) { f.lfHeight = -21; }, false},
        {"weight", [](win::LOGFONTA& f) { f.lfWeight = 700; }, false},
        {"italic", [](win::LOGFONTA& f) { f.lfItalic = 1; }, false},
        {"underline", [](win::LOGFONTA& f) { f.lfUnderline = 1; }, false},
        {"escapement", [](win::LOGFONTA& f) { f.lfEscapement = 900; }, false},
        {"orientation", [](win::LOGFONTA& f) { f.lfOrientation = 900; }, false},
        {"charset", [](win::LOGFONTA& f) { f.lfCharSet = win::SYMBOL_CHARSET; }, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        win::LOGFONTA changed = base;
        c.change(changed);
        EXPECT_EQ(c.same, FindFontVariant(face, &changed) == variant);
    }
}

TEST_F(FontTable, ReferencesCountHoldersAndTheLastReleaseDeletesTheFont)
{
    const win::LOGFONTA logFont = Font("Arial", -20);
    const FontRef first = FontRefOfLogFont(&logFont);
    const FontRef second = FontRefOfLogFont(&logFont);
    ASSERT_EQ(first, second);
    FontVariant* variant = FontVariantRecordOnDC(first, nullptr);
    ASSERT_NE(nullptr, variant);
    // Each FontRefOfLogFont call counts as one holder, while fetching the record adds none.
    EXPECT_EQ(2, variant->references);
    EXPECT_NE(nullptr, variant->font);
    // The result tells whether this release deleted the font. Going from 2 to 1 holders returns 0
    // and keeps it, going from 1 to 0 returns 1, and releasing with no holders left, or releasing
    // the empty reference, returns 0.
    EXPECT_EQ(0, ReleaseFontVariant(first));
    EXPECT_NE(nullptr, variant->font);
    EXPECT_EQ(1, ReleaseFontVariant(first));
    EXPECT_EQ(nullptr, variant->font);
    EXPECT_EQ(0, variant->references);
    EXPECT_EQ(0, ReleaseFontVariant(first));
    EXPECT_EQ(0, ReleaseFontVariant(EmptyFontRef));
    // The font is made again on the next use.
    EXPECT_NE(nullptr, FontHandleOnDC(first, nullptr));
}

TEST_F(FontTable, BadReferences)
{
    const win::LOGFONTA logFont = Font("Arial", -20);
    const FontRef good = FontRefOfLogFont(&logFont);
    ASSERT_FALSE(IsBadFontRef(good));
    // Besides the empty reference these are a negative face, a negative variant, face 64 when the
    // last index is 63, variant 1 of a face that has only variant 0, and a face not yet entered.
    const FontRef cases[] = {EmptyFontRef,
                             MakeFontRef(-1, 0),
                             MakeFontRef(0, -1),
                             MakeFontRef(64, 0),
                             MakeFontRef(FontRefFace(good), 1),
                             MakeFontRef(FontRefFace(good) + 1, 0)};
    for (FontRef reference : cases)
    {
        SCOPED_TRACE(reference);
        EXPECT_EQ(1, IsBadFontRef(reference));
        EXPECT_EQ(nullptr, FontVariantLogFont(reference));
    }
}

TEST_F(FontTable, VariantsKeepTheirAddressesWhileTheirFaceGrows)
{
    const int face = FaceIndex("Arial");
    const win::LOGFONTA first = Font("Arial", -10);
    const FontRef reference = MakeFontRef(face, FontVariantIndex(face, &first));
    const FontVariant* held = FontVariantRecordOnDC(reference, nullptr);
    ASSERT_NE(nullptr, held);
    // Adds 289 more variants to the same face. Callers keep raw pointers to variant records, so
    // growth must not move the ones already made, or the held pointer would dangle.
    for (int height = 11; height < 300; ++height)
    {
        const win::LOGFONTA other = Font("Arial", -height);
        ASSERT_GE(FontVariantIndex(face, &other), 0);
    }
    EXPECT_EQ(held, FontVariantRecordOnDC(reference, nullptr));
    EXPECT_EQ(-10, held->logfont.lfHeight);
}

TEST_F(FontTable, CachedLookupsTakeNoFurtherReference)
{
    const int face = FaceIndex("Arial");
    const win::LOGFONTA logFont = Font("Arial", -30);
    // The first call makes the variant and takes its single reference; the five repeats find it
    // and leave the count at 1. FontRefOfLogFont, by contrast, would have counted six.
    const FontRef made = CachedFontRef(face, &logFont);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(made, CachedFontRef(face, &logFont));
    EXPECT_EQ(1, FontVariantRecordOnDC(made, nullptr)->references);
    EXPECT_EQ(1, FaceTable::VariantCount(face));
}

TEST_F(FontTable, AFaceTheSystemDoesNotConfirmStillGetsAFontAndKeepsItsCharset)
{
    const win::HDC dc = win::CreateCompatibleDC(nullptr);
    ASSERT_NE(nullptr, dc);
    struct Case
    {
        const char* face;
        int charset;
    };
    // The charset is one of the compared fields, so the three rows for the same unknown face make
    // three separate variants.
    const Case cases[] = {
        {"Tremola", win::SYMBOL_CHARSET},
        {"DejaVu Sans", win::ANSI_CHARSET},
        {"No Such Face", win::SYMBOL_CHARSET},
        {"No Such Face", win::ANSI_CHARSET},
        {"No Such Face", 128},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.face) + " " + std::to_string(c.charset));
        const win::LOGFONTA logFont = Font(c.face, -20, c.charset);
        const FontRef reference = FontRefOfLogFont(&logFont);
        EXPECT_NE(nullptr, FontHandleOnDC(reference, dc));
        // The variant keeps the name and charset that were asked for, even where the system
        // supplies another face.
        EXPECT_EQ(c.charset, FontVariantLogFont(reference)->lfCharSet);
        EXPECT_STREQ(c.face, FontVariantLogFont(reference)->lfFaceName);
    }
    win::DeleteDC(dc);
}

class DocumentFontTable : public ModelFixture
{
  protected:
    void TearDown() override { FaceTable::Clear(); }
};

TEST_F(DocumentFontTable, CompactFaceUsageKeepsUsedPairsInOrder)
{
    for (FaceUsage& usage : document->faceUsage)
        usage = FaceUsage{};
    // A pair counts as used only with a valid face and a count above zero. Slots 3 and 5 each fail
    // one half of that, so {4, 2} moves from slot 1 to 0 and {7, 1} from slot 6 to 1.
    document->faceUsage[1] = {4, 2};
    document->faceUsage[3] = {-1, 5};
    document->faceUsage[5] = {2, 0};
    document->faceUsage[6] = {7, 1};
    EXPECT_EQ(2, CompactFaceUsage(document));
    EXPECT_EQ(4, document->faceUsage[0].face);
    EXPECT_EQ(2, document->faceUsage[0].count);
    EXPECT_EQ(7, document->faceUsage[1].face);
    for (int i = 2; i < ScoreDocument::kFontSlots; ++i)
    {
        EXPECT_EQ(-1, document->faceUsage[i].face);
        EXPECT_EQ(0, document->faceUsage[i].count);
    }
}

TEST_F(DocumentFontTable, FillFontChoiceAndReleaseDocumentFont)
{
    const win::LOGFONTA logFont = Font("Arial", -24);
    document->textStyles[5].fontReference = FontRefOfLogFont(&logFont);
    std::strcpy(document->textStyles[5].name, "Lyric");
    FontChoice choice;
    // Table 0 selects the text styles and table 1 the font slots; the slot number and style flags
    // are passed through into the choice.
    ASSERT_EQ(1, FillFontChoice(document, 0, 5, 3, &choice));
    EXPECT_STREQ("Lyric", choice.quickFontName);
    EXPECT_EQ(-24, choice.logfont.lfHeight);
    EXPECT_EQ(5, choice.slot);
    EXPECT_EQ(3, choice.styleFlags);
    // Refused in turn are an unknown table, a slot past the end, and a font slot that this test
    // has given no font.
    EXPECT_EQ(0, FillFontChoice(document, 2, 5, 0, &choice));
    EXPECT_EQ(0, FillFontChoice(document, 0, 64, 0, &choice));
    EXPECT_EQ(0, FillFontChoice(document, 1, 5, 0, &choice));

    FontSlotRecord& slot = document->fontSlots[2];
    slot.fontReference = FontRefOfLogFont(&logFont);
    // Two uses share one reference. The first release only lowers the count to 1, and the second
    // empties the slot; both return 1, while a slot out of range returns 0.
    slot.uses = 2;
    FontChoice win{};
    win.table = 1;
    win.slot = 2;
    EXPECT_EQ(1, ReleaseDocumentFont(document, &win));
    EXPECT_EQ(1, slot.uses);
    EXPECT_FALSE(IsBadFontRef(slot.fontReference));
    EXPECT_EQ(1, ReleaseDocumentFont(document, &win));
    EXPECT_EQ(EmptyFontRef, slot.fontReference);
    win.slot = 64;
    EXPECT_EQ(0, ReleaseDocumentFont(document, &win));
}

} // namespace
