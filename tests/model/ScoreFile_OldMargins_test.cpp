// Margins of files from before centimetre notation, and master frames
// without margins, are mended as the score is read.
#include "model/BcdNumbers.h"
#include "model/OpenFile.h"
#include "model/ScoreFile.h"
#include "model/ScoreSave.h"
#include "tests/model/ScoreFile_WholeFixture.h"
#include "text/PageMarginObject.h"
#include "text/TextServices.h"

#include <cstdio>
#include <vector>

namespace
{
class OldMargins : public ScoreFileFolder
{
};
} // namespace

TEST_F(OldMargins, InchMarginsBecomeCentimetresAndEmptyMasterFramesTheProgramsOwn)
{
    ScoreView* form = NewScoreWith(1, 2);
    ASSERT_NE(form, nullptr);
    ScoreDocument* document = form->document;
    // An old file: lengths in inches, one inch all round on page 1, and a
    // left master frame without margins.
    document->settings.lengthsInCm = 0;
    for (std::int32_t& m : document->firstPage.margin.margins)
        m = ParseBcd("1.00");
    for (std::int32_t& m : document->leftMasterPage.margin.margins)
        m = 0;
    const std::int32_t rightMaster = document->rightMasterPage.margin.margins[0];
    const std::string path = Path("Old margins.vl");
    ASSERT_TRUE(SaveAt(form, path));
    CloseViewWindow(form);
    // The writer always marks centimetres: the old file's header byte 71
    // says inches.
    std::vector<std::uint8_t> bytes = Bytes(path);
    const std::size_t lengthsInCm = kScoreFileMagicSize + 2 + 71;
    ASSERT_GT(bytes.size(), lengthsInCm);
    ASSERT_EQ(bytes[lengthsInCm], 1);
    bytes[lengthsInCm] = 0;
    {
        std::FILE* file = std::fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
        std::fclose(file);
    }

    ScoreView* opened = OpenFileByName(path.c_str());
    ASSERT_NE(opened, nullptr);
    ScoreDocument* read = opened->document;
    EXPECT_EQ(read->settings.lengthsInCm, 1);
    std::uint8_t copy[DocumentSettings::kSize];
    read->previousSettings.Write(copy);
    EXPECT_EQ(copy[71], 1) << "the document's copy of the settings follows";
    std::uint32_t inch[4] = {ParseBcd("1.00"), ParseBcd("1.00"), ParseBcd("1.00"), ParseBcd("1.00")};
    MarginsInchToCm(inch);
    EXPECT_EQ(static_cast<std::uint32_t>(read->firstPage.margin.margins[0]), inch[0]);
    EXPECT_EQ(inch[0], ParseBcd("2.54"));
    // The left master took the program's frame (then converted with the
    // rest, as the old file's lengths were inches); its rectangle follows
    // its margins.
    std::uint32_t program[4];
    for (int i = 0; i < 4; ++i)
        program[i] = static_cast<std::uint32_t>(gLeftPageMargins.margins[i]);
    MarginsInchToCm(program);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(static_cast<std::uint32_t>(read->leftMasterPage.margin.margins[i]), program[i]) << i;
    win::RECT rect;
    const std::uint16_t bcd[4] = {static_cast<std::uint16_t>(program[0]), static_cast<std::uint16_t>(program[1]),
                                  static_cast<std::uint16_t>(program[2]), static_cast<std::uint16_t>(program[3])};
    read->BcdRectToUnits(&rect, bcd);
    EXPECT_EQ(read->leftMasterPage.margin.rect.left, rect.left);
    EXPECT_EQ(read->leftMasterPage.margin.rect.bottom, rect.bottom);
    std::uint32_t right[4] = {static_cast<std::uint32_t>(rightMaster), 0, 0, 0};
    MarginsInchToCm(right);
    EXPECT_EQ(static_cast<std::uint32_t>(read->rightMasterPage.margin.margins[0]), right[0]);

    // Saved again, the score is in centimetres and reads back unchanged.
    const std::string again = Path("Converted.vl");
    ASSERT_TRUE(SaveAt(opened, again));
    CloseViewWindow(opened);
    ScoreView* reopened = OpenFileByName(again.c_str());
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(static_cast<std::uint32_t>(reopened->document->firstPage.margin.margins[0]), inch[0]);
    CloseViewWindow(reopened);
}
