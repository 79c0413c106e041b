// The staff labels' records after the staff records: written, read back in
// their place in the front (a label in a font of its own included), walked
// by the verifier, cut at each step, and read in the shorter forms of
// older files.
#include "model/FileIO.h"
#include "model/ScoreFile.h"
#include "model/ScoreFileColumns.h"
#include "model/ScoreFileObjects.h"
#include "model/ScoreSystem.h"
#include "render/DocumentFonts.h"
#include "tests/model/DocumentFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// Writes staff labels to memory and reads them back, both as part of the whole front and as a
// section of their own. MakeScore builds three staves with three kinds of label, Front and Labels
// turn them into bytes, and Load reads a front in file order: lead-in, header, then the rest. A
// label in a text style refers to its font by slot number, so SetFont fills slot 3 in the document
// that writes and in the one that reads. Older layouts are built byte by byte in OldLabel, and
// reading them can change the global gVersion15Variant, which is reset before each record.
constexpr int kTextSlot = 3;

class ScoreFileLabels : public DocumentFixture
{
  protected:
    void SetFont(ScoreDocument* document)
    {
        win::LOGFONTA font{};
        // Copies at most one byte less than the field holds. The last byte keeps the zero from the
        // initializer, so the name is terminated even if it is cut.
        std::strncpy(font.lfFaceName, "Times New Roman", win::LF_FACESIZE - 1);
        // In a LOGFONT a negative height asks for a character height of 40 units and not for a
        // cell height.
        font.lfHeight = -40;
        font.lfWeight = 400;
        EXPECT_EQ(SetDocumentFontLogFont(document, kQuickFontTable, kTextSlot, &font), 1);
    }

    // Staff 1 named "Violin" in a text style, staff 2 "Cello" in a bold
    // italic font of its own, staff 3 without a name.
    ScoreDocument* MakeScore()
    {
        ScoreDocument* document = Make(SettingsWithStaves(3));
        if (!document)
            return nullptr;
        document->settings.bcdMetrics[DocumentSettings::TiePoint] = kDefaultTiePointBcd;
        document->settings.userStaffSizeBcd = kDefaultUserStaffSizeBcd;
        document->settings.userStaffSizeFixed = 1920;
        SetFont(document);
        StaffLabelObject& violin = document->StaffAt(1)->nameLabel;
        EXPECT_GT(violin.SetText(document, "Violin"), 0);
        // The kWinFont flag is not set for this label, so the slot is read as a text style. The
        // cello label below sets it to use a font of its own.
        violin.fontSlot = kTextSlot;
        violin.language = 0x0409;
        violin.anchor = AnchoredPosition{0, 0, -900, 64};

        win::LOGFONTA own{};
        std::strncpy(own.lfFaceName, "Arial", win::LF_FACESIZE - 1);
        own.lfHeight = -48;
        own.lfWeight = 700;
        own.lfItalic = 1;
        const int slot = AddDocumentFont(document, &own, 0, 0);
        // The slot is checked before it is narrowed to eight bits below, where a negative result
        // would turn into a large slot number.
        EXPECT_GE(slot, 0);
        StaffLabelObject& cello = document->StaffAt(2)->nameLabel;
        EXPECT_GT(cello.SetText(document, "Cello"), 0);
        cello.fontSlot = static_cast<std::uint8_t>(slot);
        cello.flags |= TextBearingObject::kWinFont;
        cello.language = 0x0407;
        document->StaffAt(3)->nameLabel.text = nullptr;
        // The flag is cleared along with the pointer so that the label does not claim to own a
        // text it no longer has.
        document->StaffAt(3)->nameLabel.flags &= ~TextBearingObject::kOwnsText;
        return document;
    }

    // Writes the front with a newly built system on the first page. The checks are EXPECT and not
    // ASSERT because ASSERT returns without a value and cannot be used in a function that returns
    // one.
    std::vector<std::uint8_t> Front(ScoreDocument* document)
    {
        ScoreSystem* system =
            ConstructSystem(AllocSystem(document), document, &document->firstPage);
        EXPECT_NE(system, nullptr);
        ScoreFileWriter out;
        EXPECT_EQ(WriteScoreFront(&out, document, *system), 0);
        return out.bytes;
    }

    // Returns -1 if the lead-in or header cannot be read, -2 if no document can be made, and
    // otherwise the result of ReadScoreFront, where 0 is success. The document is made from the
    // settings in the header, so the header has to be read first. With -1 the caller's pointer is
    // left untouched.
    int Load(const std::vector<std::uint8_t>& bytes, ScoreDocument** made)
    {
        ScoreFileReader in(bytes.data(), bytes.size());
        ScoreLeadIn leadIn;
        DocumentSettings settings = DocumentSettings::NewBlock();
        if (!ReadLeadIn(&in, &leadIn) ||
            !ReadHeader(&in, leadIn, DocumentSettings::NewBlock(), &settings))
            return -1;
        *made = Make(settings);
        if (!*made)
            return -2;
        // The style font must be in its slot before the front is read, since the violin label
        // brings just the slot number.
        SetFont(*made);
        ScoreSystem* system = ConstructSystem(AllocSystem(*made), *made, &(*made)->firstPage);
        return ReadScoreFront(&in, *made, leadIn, "Tremola", system, nullptr);
    }

    // Writes the label records with nothing in front of them, so the first record starts at offset
    // 0 and cuts can be counted from there.
    static std::vector<std::uint8_t> Labels(ScoreDocument* document)
    {
        ScoreFileWriter out;
        EXPECT_EQ(WriteStaffLabels(&out, document), 0);
        return out.bytes;
    }
};

// A label record as older files store it.
std::vector<std::uint8_t> OldLabel(std::size_t fieldBytes, std::uint8_t style)
{
    // The text length, 3 for "Vln", is stored low byte first. The fields and the text follow, so
    // 26 field bytes give a record of 2 + 26 + 3 = 31 bytes.
    std::vector<std::uint8_t> bytes = {3, 0};
    // At least 24 field bytes are needed, because index 23 is written below; the tests pass 25 or
    // 26.
    std::vector<std::uint8_t> fields(fieldBytes, 0);
    fields[4] = 0x40;    // anchor dx 64
    // The font number sits above the three lowest bits: 2 << 3 stores 16, and the reader has to
    // get 2 back from it.
    fields[15] = 2 << 3; // font number 2
    fields[20] = 7;      // input language
    fields[22] = style;
    fields[23] = 2; // character set
    bytes.insert(bytes.end(), fields.begin(), fields.end());
    bytes.insert(bytes.end(), {'V', 'l', 'n'});
    return bytes;
}
} // namespace

TEST_F(ScoreFileLabels, LabelsComeBackInTheirFontsAndWriteTheSameFront)
{
    ScoreDocument* document = MakeScore();
    ASSERT_NE(document, nullptr);
    const std::vector<std::uint8_t> first = Front(document);
    ScoreDocument* loaded = nullptr;
    ASSERT_EQ(Load(first, &loaded), 0);

    const StaffLabelObject& violin = loaded->StaffAt(1)->nameLabel;
    EXPECT_STREQ(violin.text, "Violin");
    EXPECT_EQ(violin.fontSlot, kTextSlot);
    EXPECT_EQ(violin.anchor.dx, -900);
    EXPECT_EQ(violin.anchor.dy, 64);
    const StaffLabelObject& cello = loaded->StaffAt(2)->nameLabel;
    EXPECT_STREQ(cello.text, "Cello");
    // Without this flag FontChoice would not be choosing the label's own font, and the checks on
    // the font below would mean nothing.
    ASSERT_TRUE(cello.flags & TextBearingObject::kWinFont);
    const win::LOGFONTA* font = cello.FontChoice(loaded);
    ASSERT_NE(font, nullptr);
    EXPECT_STREQ(font->lfFaceName, "Arial");
    EXPECT_EQ(font->lfWeight, 800);
    EXPECT_EQ(font->lfItalic, 1);
    EXPECT_EQ(font->lfHeight, -48);
    EXPECT_EQ(cello.language, 0x0407);
    // A staff without a name comes back with a null text, not with an empty string.
    EXPECT_EQ(loaded->StaffAt(3)->nameLabel.text, nullptr);

    // Re-reading changed the own font's weight to 800, which is written
    // the same (bold); the rest of the front is unchanged.
    EXPECT_EQ(Front(loaded), first);
}

TEST_F(ScoreFileLabels, CutLabelsStopTheLoadAndTheWalkWithTheirStep)
{
    ScoreDocument* document = MakeScore();
    ASSERT_NE(document, nullptr);
    const std::vector<std::uint8_t> bytes = Labels(document);
    // The uncut bytes must pass first and be used up exactly, so that the failures below can be
    // put down to the cuts.
    ScoreFileReader whole(bytes.data(), bytes.size());
    ASSERT_EQ(VerifyStaffLabels(&whole, 3), 0);
    EXPECT_TRUE(whole.AtEnd());
    struct Case
    {
        const char* name;
        // The number of bytes kept. The first record has 2 bytes of length and 26 of fields, so a
        // cut at 27 lacks the last field byte and a cut at 33 leaves five letters of "Violin". The
        // third staff has no name and its record is a bare length, so taking one byte off the end
        // halves that length.
        std::size_t cut;
        int read;
        int verify;
    };
    using namespace ScoreFileError;
    const Case cases[] = {
        // The load reports the column section's tag, which cannot be read
        // after a cut label; the walk names the label's own step.
        {"first length", 1, ScoreColumnError::ReadTag, VerifyStaffLabelLength},
        {"first fields", 2 + 25, ScoreColumnError::ReadTag, VerifyStaffLabelFields},
        {"first text", 2 + 26 + 5, ScoreColumnError::ReadTag, VerifyStaffLabelText},
        {"third length", bytes.size() - 1, ScoreColumnError::ReadTag, VerifyStaffLabelLength},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::vector<std::uint8_t> cut(bytes.begin(), bytes.begin() + c.cut);
        // Each case reads into a new document, so labels read before an earlier cut cannot affect
        // the result.
        ScoreDocument* loaded = Make(SettingsWithStaves(3));
        ASSERT_NE(loaded, nullptr);
        ScoreFileReader in(cut.data(), cut.size());
        EXPECT_EQ(ReadStaffLabels(&in, loaded, kCurrentFileVersion), c.read);
        Close(loaded);
        // The load has moved the first reader forward, so the walk needs a reader of its own that
        // starts at the first byte.
        ScoreFileReader walk(cut.data(), cut.size());
        EXPECT_EQ(VerifyStaffLabels(&walk, 3), c.verify);
    }
    // Low byte first this is 0xFFFE, or -2 as a signed length. The walk reports it as an error,
    // while the load takes a negative length as no label, as the next test shows.
    const std::vector<std::uint8_t> negative = {0xFE, 0xFF};
    ScoreFileReader walk(negative.data(), negative.size());
    EXPECT_EQ(VerifyStaffLabels(&walk, 1), VerifyStaffLabelNegative);
}

// A length below 1 is no label text: the staff keeps no label and the
// next staff's record is read right after the two bytes.
TEST_F(ScoreFileLabels, ALengthBelowOneIsNoLabelAndTheNextStaffIsRead)
{
    ScoreDocument* document = MakeScore();
    ASSERT_NE(document, nullptr);
    const std::vector<std::uint8_t> bytes = Labels(document);
    // The first staff's record, taken whole from a written file.
    const std::size_t firstLength = bytes[0] | bytes[1] << 8;
    // The record is the length, the 26 field bytes and the text: a stored length of 6 would make
    // it 34 bytes.
    const std::vector<std::uint8_t> violin(bytes.begin(),
                                           bytes.begin() + 2 + 26 + firstLength);
    // Covers both ends of the negative range and zero. In the file -1 is FF FF and -32768 is 00
    // 80.
    const std::int16_t lengths[] = {-1, -32768, 0};
    for (std::int16_t length : lengths)
    {
        SCOPED_TRACE(length);
        std::vector<std::uint8_t> file = {static_cast<std::uint8_t>(length),
                                          static_cast<std::uint8_t>(length >> 8)};
        // The violin record now belongs to staff 2. If the reader skipped field bytes after the
        // bad length, it would start in the middle of this record.
        file.insert(file.end(), violin.begin(), violin.end());
        ScoreDocument* loaded = Make(SettingsWithStaves(2));
        ASSERT_NE(loaded, nullptr);
        ScoreFileReader in(file.data(), file.size());
        EXPECT_EQ(ReadStaffLabels(&in, loaded, kCurrentFileVersion), 0);
        // Being at the end shows that staff 1 took exactly its two bytes and staff 2 the whole
        // violin record.
        EXPECT_TRUE(in.AtEnd());
        EXPECT_EQ(loaded->StaffAt(1)->nameLabel.text, nullptr);
        ASSERT_NE(loaded->StaffAt(2)->nameLabel.text, nullptr);
        EXPECT_STREQ(loaded->StaffAt(2)->nameLabel.text, document->StaffAt(1)->nameLabel.text);
        Close(loaded);
    }
}

TEST_F(ScoreFileLabels, OlderRecordsAreShorterAndKeepNoStyle)
{
    struct Case
    {
        const char* name;
        std::vector<std::uint8_t> bytes;
        int version;
        std::uint16_t language;
        std::uint8_t charset;
    };
    // The stored bytes hold language 7 and character set 2 in every case, but just the version 41
    // record may hand them on; the others must give 0. Version 15 appears with both record sizes,
    // so there the version number alone does not settle the layout.
    const Case cases[] = {
        {"current", OldLabel(26, 0), 41, 7, 2},
        {"no language, character set or style", OldLabel(26, 0x01), 32, 0, 0},
        {"25 bytes before version 15", OldLabel(25, 0), 14, 0, 0},
        {"25 bytes at version 15", OldLabel(25, 0), 15, 0, 0},
        {"26 bytes at version 15", OldLabel(26, 0), 15, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ScoreDocument* document = Make(SettingsWithStaves(1));
        ASSERT_NE(document, nullptr);
        SetFont(document);
        StaffLabelObject label;
        // Each case is a file of its own: a 25-byte label at version 15
        // leaves the file in the earlier layouts.
        gVersion15Variant = 0;
        ScoreFileReader in(c.bytes.data(), c.bytes.size());
        ASSERT_EQ(ReadStaffLabelRecord(&in, document, &label, c.version), LabelRecordResult::Done);
        // The variant is set by one case alone: version 15 with 2 + 25 + 3 = 30 bytes. The 31-byte
        // record of the same version must leave it at 0.
        EXPECT_EQ(gVersion15Variant, c.version == 15 && c.bytes.size() == 2 + 25 + 3 ? 1 : 0);
        // Together with the text below this proves the field size. Taking 26 field bytes from a
        // 25-byte record would swallow the "V" and run out of text.
        EXPECT_TRUE(in.AtEnd());
        EXPECT_STREQ(label.text, "Vln");
        EXPECT_EQ(label.anchor.dx, 64);
        EXPECT_EQ(label.fontSlot, 2);
        // The version 32 case stores style 0x01, which must not turn into the flag for a font of
        // its own; the font number would then be looked up as such a font.
        EXPECT_FALSE(label.flags & TextBearingObject::kWinFont);
        EXPECT_EQ(label.language, c.language);
        EXPECT_EQ(label.charset, c.charset);
        Close(document);
    }
}
