/*
 * Checks how ResolveStyleFont picks and scales a font from a style slot, the staff's size and the
 * note's size, and how StyleStaffPercent finds the staff's percentage. SetUp puts one Arial of
 * height -100 into three text style slots and font slot 4, so expected text heights read as
 * percentages. In the calls here table 0 picks the text styles, table 1 the font slots, and -1
 * with a note the music font. The tests set sizePercent on a staff first, then resolve through an
 * object on that staff.
 */
#include "tests/render/MusicFontFixture.h"

#include "render/StyleFonts.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{

class StyleFontsTest : public MusicFontFixture
{
  protected:
    void SetUp() override
    {
        MusicFontFixture::SetUp();
        win::LOGFONTA text;
        text.lfHeight = -100;
        text.lfWeight = 400;
        std::strcpy(text.lfFaceName, "Arial");
        for (int slot : {5, kMeasureNumberSlot, kRehearsalMarkSlot})
            document->textStyles[slot].fontReference = FontRefOfLogFont(&text);
        document->fontSlots[4].fontReference = FontRefOfLogFont(&text);
        document->fontSlots[4].uses = 1;
    }

    // Gives 0 when the reference has no LOGFONT, so a font that fails to resolve shows as a wrong
    // height instead of a null dereference; no case expects 0.
    int HeightOf(FontRef reference)
    {
        const win::LOGFONTA* logFont = FontVariantLogFont(reference);
        return logFont ? logFont->lfHeight : 0;
    }
};

TEST_F(StyleFontsTest, TextShrinksWithTheStaffExceptMeasureNumbersAndRehearsalMarks)
{
    struct Case
    {
        int percent;
        int table;
        int slot;
        int sizeKind;
        int height;
    };
    // Fractions are dropped: 75 percent of 100 is 75, and petite takes 75 percent of that, 56.25,
    // giving 56. Grace on a 50 percent staff gives 32, in line with 65 percent of 50. At 0 or 100
    // percent the size kind leaves text unchanged.
    const Case cases[] = {
        {75, 0, 5, 0, -75},
        {75, 0, kMeasureNumberSlot, 0, -100},
        {75, 0, kRehearsalMarkSlot, 0, -100},
        {75, 0, 5, kSizePetite, -56},
        {100, 0, 5, kSizePetite, -100},
        {100, 0, 5, kSizeGrace, -100},
        {0, 0, 5, kSizeGrace, -100},
        {50, 1, 4, kSizeGrace, -32},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.percent << "% table " << c.table << " slot " << c.slot
                                        << " size " << c.sizeKind);
        document->StaffAt(1)->sizePercent = static_cast<std::uint8_t>(c.percent);
        const FontRef reference =
            ResolveStyleFont(view.get(), MeasureOf(1, 1), 0, 0, c.table, c.slot, c.sizeKind);
        EXPECT_EQ(c.height, HeightOf(reference));
    }
    EXPECT_EQ(EmptyFontRef, ResolveStyleFont(view.get(), nullptr, 0, 0, -1, -1, 0));
    EXPECT_EQ(EmptyFontRef, ResolveStyleFont(view.get(), nullptr, 0, 0, 2, 5, 0));
}

TEST_F(StyleFontsTest, ResolvingOverAndOverAddsNoReferencesOrSlots)
{
    document->StaffAt(1)->sizePercent = 75;
    NoteObject* grace = NoteIn(1, 1, kSizeGrace);
    ASSERT_NE(nullptr, grace);
    const auto resolveAll = [&]
    {
        ResolveStyleFont(view.get(), MeasureOf(1, 1), 0, 0, 0, 5, 0);
        ResolveStyleFont(view.get(), MeasureOf(1, 1), 0, 0, 1, 4, 0);
        ResolveStyleFont(view.get(), grace, 1, 72, -1, -1, -1);
    };
    // The first pass may create scaled variants, so the counts are taken after it; the 50 later
    // passes must find what is already there.
    resolveAll();
    const int arial = FaceIndex("Arial");
    const int variants = FaceTable::VariantCount(arial);
    const int musicVariants = FaceTable::VariantCount(FontRefFace(gMusicFont));
    int usedSlots = 0;
    for (const FontSlotRecord& slot : document->fontSlots)
        usedSlots += slot.uses;
    const FontRef scaled = ResolveStyleFont(view.get(), MeasureOf(1, 1), 0, 0, 0, 5, 0);
    const int references = FontVariantRecord(scaled, nullptr)->references;
    for (int i = 0; i < 50; ++i)
        resolveAll();
    EXPECT_EQ(variants, FaceTable::VariantCount(arial));
    EXPECT_EQ(musicVariants, FaceTable::VariantCount(FontRefFace(gMusicFont)));
    EXPECT_EQ(references, FontVariantRecord(scaled, nullptr)->references);
    int usedAfter = 0;
    for (const FontSlotRecord& slot : document->fontSlots)
        usedAfter += slot.uses;
    EXPECT_EQ(usedSlots, usedAfter);
}

TEST_F(StyleFontsTest, GlyphFontsFollowNoteSizeAndStaffSize)
{
    struct Case
    {
        int percent;
        int sizeKind;
        int height;
    };
    // Percent 0 means full size, 512. Unlike text, glyphs shrink with the note even then: petite
    // to 384, and on a 75 percent staff to 288.
    const Case cases[] = {
        {0, kSizeNormal, -512},  {0, kSizePetite, -384}, {0, kSizeGrace, -332},
        {50, kSizeNormal, -256}, {50, kSizeGrace, -166}, {75, kSizePetite, -288},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.percent << "% size " << c.sizeKind);
        document->StaffAt(1)->sizePercent = static_cast<std::uint8_t>(c.percent);
        NoteObject* note = NoteIn(1, 1, c.sizeKind);
        ASSERT_NE(nullptr, note);
        // The note's size bits stand when no size kind is given.
        const FontRef reference = ResolveStyleFont(view.get(), note, 1, 72, -1, -1, -1);
        EXPECT_EQ(c.height, HeightOf(reference));
        EXPECT_STREQ("Tremola", FontVariantLogFont(reference)->lfFaceName);
    }
}

TEST_F(StyleFontsTest, StaffPercentComesFromTheOwningStaff)
{
    document->StaffAt(2)->sizePercent = 60;
    NoteObject* note = NoteIn(2, 1, kSizePetite);
    ASSERT_NE(nullptr, note);
    // A kind of -1 is filled in from the note, while a kind already set is kept; the out pointer
    // may also be null.
    int kind = -1;
    EXPECT_EQ(60, StyleStaffPercent(note, &kind));
    EXPECT_EQ(kSizePetite, kind);
    kind = kSizeGrace;
    EXPECT_EQ(60, StyleStaffPercent(note, &kind));
    EXPECT_EQ(kSizeGrace, kind);
    EXPECT_EQ(60, StyleStaffPercent(MeasureOf(2, 1), nullptr));
    EXPECT_EQ(60, StyleStaffPercent(document->StaffAt(2), nullptr));
    EXPECT_EQ(0, StyleStaffPercent(nullptr, nullptr));
}

} // namespace
