// A score with pictures saved, opened and saved again byte for byte: a
// colour DIB on the page, another program's metafile in a measure.
#include "model/ObjectChains.h"
#include "model/ScoreLoad.h"
#include "model/ScoreSave.h"
#include "model/ScoreVerify.h"
#include "tests/model/ScoreFile_WholeFixture.h"
#include "text/PictureObject.h"

#include <cstring>

namespace
{
// Writes the score into memory through the same kind of writer the file code uses, so that a
// loaded score can be compared with the file it came from without saving a second one.
std::vector<std::uint8_t> WrittenScore(ScoreView* view)
{
    ScoreFileWriter out;
    EXPECT_EQ(WriteScore(&out, view->document, view->ownSystem), 0);
    return out.bytes;
}

std::vector<std::uint8_t> ColourDib()
{
    constexpr int kSide = 6;
    // Rows are rounded up to whole 32-bit words: 6 * 24 = 144 bits give 175 / 32 = 5 words, 20
    // bytes, of which 18 are pixels. The block is 40 + 20 * 6 = 160 bytes.
    const std::size_t stride = (kSide * 24 + 31) / 32 * 4;
    std::vector<std::uint8_t> dib(40 + stride * kSide, 0);
    // Header size, width, height, planes and bits per pixel. Each value is below 256, so setting
    // the low byte of the little-endian field is enough.
    dib[0] = 40;
    dib[4] = kSide;
    dib[8] = kSide;
    dib[12] = 1;
    dib[14] = 24;
    // The pattern also covers the two padding bytes of each row, so the later memcmp notices if
    // only the pixels are kept.
    for (std::size_t i = 40; i < dib.size(); ++i)
        dib[i] = static_cast<std::uint8_t>(i * 13);
    return dib;
}

class PictureScoreFile : public ScoreFileFolder
{
};
} // namespace

TEST_F(PictureScoreFile, SavedLoadedAndSavedAgainIsByteIdentical)
{
    ScoreView* made = NewScoreWith(1, 2);
    ASSERT_NE(made, nullptr);
    ScoreDocument* document = made->document;
    const std::vector<std::uint8_t> dib = ColourDib();
    auto* onPage = static_cast<PictureObject*>(document->CreateObject(ObjectType::Picture));
    ASSERT_NE(onPage, nullptr);
    onPage->anchor = AnchoredPosition{0, 0, 400, 900};
    onPage->width = 2000;
    onPage->height = 2000;
    onPage->kind = PictureObject::kDib;
    onPage->flags = PictureObject::kKeepRatio | PictureObject::kColour | PictureObject::kOpaque;
    ASSERT_TRUE(onPage->SetContent(document, dib.data(), static_cast<std::uint32_t>(dib.size())));
    document->firstPage.Attach(onPage);

    // Only the record type 1 of a metafile header is filled in. The rest counts down from 247 and
    // has no meaning, so the content can match later only if it was copied untouched.
    std::vector<std::uint8_t> foreign(64, 0);
    foreign[0] = 1;
    for (std::size_t i = 8; i < foreign.size(); ++i)
        foreign[i] = static_cast<std::uint8_t>(255 - i);
    auto* inMeasure = static_cast<PictureObject*>(document->CreateObject(ObjectType::Picture));
    ASSERT_NE(inMeasure, nullptr);
    inMeasure->anchor = AnchoredPosition{0, 512, 0, -700};
    inMeasure->width = 640;
    inMeasure->height = 320;
    inMeasure->kind = PictureObject::kMetafile;
    // Without kColour this picture stays out of pictureCount, which is why the loaded document is
    // expected to count one and not two.
    inMeasure->flags = PictureObject::kHidden;
    ASSERT_TRUE(inMeasure->SetContent(document, foreign.data(),
                                      static_cast<std::uint32_t>(foreign.size())));
    // Appended behind whatever the measure already holds. The load check below expects it as the
    // first attached object, so the fresh measure must have an empty list.
    InsertChainAfter(LastInChain(StaffMeasureAt(document, 1, 2)->AttachedList()), inMeasure);

    const std::string path = Path("Pictures.vl");
    ASSERT_TRUE(SaveAt(made, path));
    const std::vector<std::uint8_t> first = Bytes(path);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(VerifyScoreFile(first.data(), first.size(), 1, 2), 0);

    int error = 0;
    ScoreView* back = LoadScoreBytes(first.data(), first.size(), "Pictures copy", &error);
    ASSERT_NE(back, nullptr) << error;
    ScoreObject* pageBack = back->document->firstPage.FirstAttached();
    ASSERT_NE(pageBack, nullptr);
    ASSERT_EQ(pageBack->typeId, ObjectType::Picture);
    const auto* picture = static_cast<PictureObject*>(pageBack);
    EXPECT_EQ(picture->kind, PictureObject::kDib);
    EXPECT_EQ(picture->width, 2000);
    EXPECT_EQ(picture->anchor.dy, 900);
    ASSERT_EQ(picture->dataSize, dib.size());
    EXPECT_EQ(std::memcmp(picture->data, dib.data(), dib.size()), 0);
    EXPECT_EQ(back->document->pictureCount, 1) << "one picture shown in colour";

    ScoreObject* measureBack = StaffMeasureAt(back->document, 1, 2)->FirstAttached();
    ASSERT_NE(measureBack, nullptr);
    ASSERT_EQ(measureBack->typeId, ObjectType::Picture);
    const auto* metafile = static_cast<PictureObject*>(measureBack);
    EXPECT_EQ(metafile->kind, PictureObject::kMetafile);
    EXPECT_NE(metafile->flags & PictureObject::kHidden, 0);
    ASSERT_EQ(metafile->dataSize, foreign.size());
    EXPECT_EQ(std::memcmp(metafile->data, foreign.data(), foreign.size()), 0)
        << "another program's metafile is kept byte for byte";

    // Compares a save of the loaded score with the bytes on disk, so anything lost or altered by
    // loading shows up even where no field is checked above.
    EXPECT_EQ(WrittenScore(back), first);
    CloseViewWindow(back);
}
