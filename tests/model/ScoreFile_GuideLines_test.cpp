// Guide lines in the score file: the record in its full and compact forms,
// short records refused, and guide lines of every orientation saved,
// loaded and saved again unchanged.
#include "model/FileIO.h"
#include "model/RecordBytes.h"
#include "model/ScoreLoad.h"
#include "model/ScoreSave.h"
#include "signs/GuideLineObject.h"
#include "tests/model/MemoryStream.h"
#include "tests/model/ScoreFile_WholeFixture.h"

#include <algorithm>
#include <string>
#include <vector>

namespace
{

// Sets the reading version and the compact-form flag while it lives.
class GuideReadingVersion
{
  public:
    // The initializers store both globals before the body overwrites them. They are globals
    // because the object's Read takes no version argument.
    GuideReadingVersion(int version, int compact)
        : version_(gReadingFileVersion), compact_(gVersion15Variant)
    {
        gReadingFileVersion = static_cast<std::uint16_t>(version);
        gVersion15Variant = static_cast<std::uint8_t>(compact);
    }
    // Runs however the scope is left, including the continue in the loop and the return inside a
    // failed ASSERT, so one case's version can't leak into the next case or test.
    ~GuideReadingVersion()
    {
        gReadingFileVersion = version_;
        gVersion15Variant = compact_;
    }
    // A copy would put the old values back a second time, possibly over those set by another
    // instance.
    GuideReadingVersion(const GuideReadingVersion&) = delete;
    GuideReadingVersion& operator=(const GuideReadingVersion&) = delete;

  private:
    std::uint16_t version_;
    std::uint8_t compact_;
};

TEST(GuideLineRecord, FullAndCompactFormsAndShortRecords)
{
    struct Case
    {
        const char* name;
        int version;
        int compact;
        std::vector<std::uint8_t> bytes;
        bool reads;
        std::uint16_t orientation;
        std::int16_t position;
    };
    // The full form is two words, low byte first, with a signed position: 0x2C 0x01 is 300 and
    // 0xEC 0xFF is -20. The compact form has a single byte for the orientation, three bytes in
    // all. In the "ignored after 15" case a compact reading would take 0x00 0x10 as the position,
    // 4096, and leave a byte over.
    const Case cases[] = {
        {"vertical", 40, 0, {0x00, 0x00, 0x2C, 0x01}, true, 0, 300},
        {"horizontal, negative", 40, 0, {0x01, 0x00, 0xEC, 0xFF}, true, 1, -20},
        {"any orientation is horizontal", 40, 0, {0x07, 0x01, 0x00, 0x80}, true, 0x0107, INT16_MIN},
        {"version 15, full form", 15, 0, {0x01, 0x00, 0x10, 0x00}, true, 1, 16},
        {"version 15, compact form", 15, 1, {0x01, 0x10, 0x00}, true, 1, 16},
        {"compact flag ignored after 15", 16, 1, {0x00, 0x00, 0x10, 0x00}, true, 0, 16},
        {"short full record", 40, 0, {0x01, 0x00, 0x10}, false, 0, 0},
        {"short compact record", 15, 1, {0x01, 0x10}, false, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        GuideReadingVersion reading(c.version, c.compact);
        GuideLineObject guide;
        MemoryStream in(c.bytes);
        // Read returns nonzero on success. A guide line needs no document for it, hence the null.
        ASSERT_EQ(guide.Read(nullptr, &in) != 0, c.reads);
        if (!c.reads)
            continue;
        // Shows that the right form was chosen: a wrong one would leave a byte or run short.
        EXPECT_EQ(in.Remaining(), 0u);
        EXPECT_EQ(guide.orientation, c.orientation);
        EXPECT_EQ(guide.position, c.position);
        // Only 0 is vertical; 0x0107 is kept as it is and counts as horizontal.
        EXPECT_EQ(guide.IsVertical(), c.orientation == 0);
        // Written back always in the full form.
        MemoryStream out;
        ASSERT_EQ(guide.Write(&out), GuideLineObject::kRecordBytes);
        // A compact record grows from three bytes to four when written, so only full records can
        // be compared with their source.
        if (c.bytes.size() == GuideLineObject::kRecordBytes)
        {
            EXPECT_EQ(out.bytes, c.bytes);
        }
        GuideLineObject copy;
        ASSERT_EQ(copy.Assign(&guide), 1);
        EXPECT_EQ(copy.orientation, guide.orientation);
        EXPECT_EQ(copy.position, guide.position);
    }
    GuideLineObject guide;
    MemoryStream failing;
    // One byte less than the four a record takes.
    failing.writeLimit = 3;
    EXPECT_EQ(guide.Write(&failing), 0) << "a failed write is not reported as written";
}

// Adds nothing to the folder fixture; it gives these tests a suite name of their own.
class GuideLineScoreFile : public ScoreFileFolder
{
};

TEST_F(GuideLineScoreFile, GuideLinesSaveLoadAndSaveAgainUnchanged)
{
    ScoreView* made = NewScoreWith(1, 2, false);
    ASSERT_NE(made, nullptr);
    ScoreDocument* document = made->document;
    // Three different pairs, so a lost, doubled or reordered guide line is noticed. The third has
    // an orientation above one byte, which the compact form couldn't hold.
    const std::pair<std::uint16_t, std::int16_t> written[] = {{0, 300}, {1, -20}, {0x0107, 4000}};
    for (const auto& [orientation, position] : written)
    {
        auto* guide =
            static_cast<GuideLineObject*>(document->CreateObject(ObjectType::GuideLine));
        ASSERT_NE(guide, nullptr);
        guide->orientation = orientation;
        guide->position = position;
        document->firstPage.Attach(guide);
    }
    // The file keeps the page's order (a page keeps its newest object first).
    std::vector<std::pair<std::uint16_t, std::int16_t>> listed;
    // Takes the order from the page instead of assuming it, and passes over objects of other
    // types.
    for (ScoreObject* o = document->firstPage.FirstAttached(); o; o = o->next)
        if (o->typeId == ObjectType::GuideLine)
        {
            const auto* guide = static_cast<GuideLineObject*>(o);
            listed.emplace_back(guide->orientation, guide->position);
        }
    // Fatal, because is_permutation below is given no end for the second range and would read
    // beyond it if the list were longer.
    ASSERT_EQ(listed.size(), std::size(written));
    EXPECT_TRUE(std::is_permutation(listed.begin(), listed.end(), std::begin(written)));
    const std::string path = Path("Guides.vl");
    ASSERT_TRUE(SaveAt(made, path));
    const std::vector<std::uint8_t> first = Bytes(path);
    ASSERT_FALSE(first.empty());

    int error = 0;
    // Loads from the bytes in memory, so the file on disk isn't touched again.
    ScoreView* back = LoadScoreBytes(first.data(), first.size(), "Guides copy", &error);
    ASSERT_NE(back, nullptr) << error;
    std::vector<std::pair<std::uint16_t, std::int16_t>> read;
    for (ScoreObject* o = back->document->firstPage.FirstAttached(); o; o = o->next)
        if (o->typeId == ObjectType::GuideLine)
        {
            const auto* guide = static_cast<GuideLineObject*>(o);
            read.emplace_back(guide->orientation, guide->position);
        }
    // Stricter than the permutation above: the order on the page must survive too.
    EXPECT_EQ(read, listed);

    ScoreFileWriter out;
    ASSERT_EQ(WriteScore(&out, back->document, back->ownSystem), 0);
    // mismatch takes its length from the first range alone, so the sizes must be equal before it
    // runs.
    ASSERT_EQ(out.bytes.size(), first.size());
    const auto differs = std::mismatch(first.begin(), first.end(), out.bytes.begin());
    EXPECT_TRUE(differs.first == first.end())
        << "first difference at byte " << (differs.first - first.begin());
}

} // namespace
