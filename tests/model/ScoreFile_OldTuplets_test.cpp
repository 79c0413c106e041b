// Tuplets of files older than version 35 are placed again by the layout,
// unless the user placed them; the version is that of the last file read.
#include "model/ObjectChains.h"
#include "model/ObjectList.h"
#include "model/RecordBytes.h"
#include "model/ScoreLoad.h"
#include "model/TextBearingObject.h"
#include "render/HorizontalLayout.h"
#include "tests/model/ScoreFile_WholeFixture.h"
#include "win/input.h"
#include "win/messages.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace
{
// A tuplet that counts the times it is told to place itself again.
class CountingTuplet : public TextBearingObject
{
  public:
    CountingTuplet() : TextBearingObject(ObjectType::Tuplet) {}
    void OnChanged(ObjectValue) override { ++placed; }
    int placed = 0;
};

class OldFileTuplets : public ScoreFileFolder
{
  protected:
    void TearDown() override
    {
        gScoreFileVersion = kCurrentFileVersion;
        ScoreFileFolder::TearDown();
    }
};
} // namespace

TEST_F(OldFileTuplets, OnlyFilesBelowVersion35GetTheirUnplacedTupletsPlacedAgain)
{
    ScoreView* view = NewScoreWith(1, 2);
    ASSERT_NE(view, nullptr);
    ScoreDocument* document = view->document;
    auto* note = static_cast<TimedObject*>(StaffMeasureAt(document, 1, 2)->FirstInVoice(0));
    ASSERT_NE(note, nullptr);
    note->attached = NewObjectList(document, note);
    ASSERT_NE(note->attached, nullptr);
    CountingTuplet free;
    CountingTuplet placedByUser;
    placedByUser.flags |= 0x8000;
    InsertChainAfter(note->attached, &free);
    InsertChainAfter(&free, &placedByUser);
    ScoreSystem* system = document->firstPage.firstSystem;
    ASSERT_NE(system, nullptr);
    SetViewLocation(view, 1, 1);

    struct Case
    {
        int version;
        int placed;
    };
    const Case cases[] = {{34, 1}, {15, 1}, {35, 0}, {41, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.version);
        free.placed = placedByUser.placed = 0;
        gScoreFileVersion = static_cast<std::uint8_t>(c.version);
        RelayoutOldFileTuplets(system, view);
        EXPECT_EQ(free.placed, c.placed);
        EXPECT_EQ(placedByUser.placed, 0);
        // The view is back where it was.
        EXPECT_EQ(view->location.staffIndex, 1);
        EXPECT_EQ(view->location.measureIndex, 1);
    }
    note->attached->next = nullptr;

    // Loading a file keeps its version.
    const std::string path = Path("Kept.vl");
    ASSERT_TRUE(SaveAt(view, path));
    std::vector<std::uint8_t> bytes = Bytes(path);
    gScoreFileVersion = 0;
    int error = 0;
    ASSERT_NE(LoadScoreBytes(bytes.data(), bytes.size(), "copy", &error), nullptr) << error;
    EXPECT_EQ(gScoreFileVersion, 41);
}

// Version 15 exists in more than one layout: Shift at opening reads it as
// version 16, Ctrl (or nothing) keeps 15.
TEST_F(OldFileTuplets, ShiftReadsAVersion15FileAsVersion16)
{
    ScoreView* view = NewScoreWith(1, 1, false);
    ASSERT_NE(view, nullptr);
    EXPECT_GT(view->document->StaffAt(1)->nameLabel.SetText(view->document, "Vln"), 0);
    const std::string path = Path("Fifteen.vl");
    ASSERT_TRUE(SaveAt(view, path));
    std::vector<std::uint8_t> bytes = Bytes(path);
    // The one-byte lead-in 0x1F: version 15 with the long header.
    bytes.erase(bytes.begin() + 26);
    bytes[26] = 0x1F;
    struct Case
    {
        int key;
        int version;
    };
    const Case cases[] = {{0, 15}, {win::VK_SHIFT, 16}, {win::VK_CONTROL, 15}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.key);
        if (c.key)
            win::test::KeyDown(c.key);
        gScoreFileVersion = 0;
        int error = 0;
        ScoreView* back = LoadScoreBytes(bytes.data(), bytes.size(), "fifteen", &error);
        if (c.key)
            win::test::KeyUp(c.key);
        EXPECT_EQ(gScoreFileVersion, c.version);
        // Ctrl reads the file in the earlier layouts, whose staff label
        // record is a byte shorter: this file's label no longer reads as
        // written.
        const char* label = back ? back->document->StaffAt(1)->nameLabel.text : nullptr;
        if (c.key == win::VK_CONTROL)
            EXPECT_FALSE(label && std::strcmp(label, "Vln") == 0);
        else
        {
            ASSERT_NE(back, nullptr) << error;
            ASSERT_NE(label, nullptr);
            EXPECT_STREQ(label, "Vln");
        }
        if (back)
            CloseViewWindow(back);
        EXPECT_EQ(gVersion15Variant, 0) << "the variant lasts only while the file is read";
    }
}

// A version-15 file whose reading fails, with or without Ctrl, gives the
// number of its first reading and leaves no score open.
TEST_F(OldFileTuplets, AFailedVersion15ReadingGivesItsFirstNumberAndNoScore)
{
    ScoreView* view = NewScoreWith(1, 2);
    ASSERT_NE(view, nullptr);
    const std::string path = Path("Cut15.vl");
    ASSERT_TRUE(SaveAt(view, path));
    std::vector<std::uint8_t> bytes = Bytes(path);
    bytes.erase(bytes.begin() + 26);
    bytes[26] = 0x1F;
    // Cut inside the measures.
    const std::string_view tag = "MUSE";
    const auto muse = std::search(bytes.begin(), bytes.end(), tag.begin(), tag.end());
    ASSERT_NE(muse, bytes.end());
    bytes.resize(static_cast<std::size_t>(muse - bytes.begin()) + 10);
    int first = 0;
    const int views = ViewCount();
    EXPECT_EQ(LoadScoreBytes(bytes.data(), bytes.size(), "cut", &first), nullptr);
    EXPECT_NE(first, 0);
    EXPECT_EQ(ViewCount(), views);
    for (int key : {0, int{win::VK_CONTROL}})
    {
        SCOPED_TRACE(key);
        if (key)
            win::test::KeyDown(key);
        int error = 0;
        EXPECT_EQ(LoadScoreBytes(bytes.data(), bytes.size(), "cut", &error), nullptr);
        if (key)
            win::test::KeyUp(key);
        EXPECT_NE(error, 0);
        EXPECT_EQ(ViewCount(), views) << "no reading leaves a window behind";
        EXPECT_EQ(gVersion15Variant, 0);
        if (!key)
        {
            EXPECT_EQ(error, first);
        }
    }
}

// After a failed reading of a version-15 file, new scores take the file's
// measure count; a failed file of another version leaves the defaults.
TEST_F(OldFileTuplets, AFailedVersion15ReadingGivesTheDefaultsItsMeasureCount)
{
    ScoreView* view = NewScoreWith(1, 3);
    ASSERT_NE(view, nullptr);
    const int measures = view->document->measureCount;
    const std::string path = Path("Cut.vl");
    ASSERT_TRUE(SaveAt(view, path));
    const std::vector<std::uint8_t> saved = Bytes(path);
    auto cutInTheMeasures = [](std::vector<std::uint8_t> bytes)
    {
        const std::string_view tag = "MUSE";
        const auto muse = std::search(bytes.begin(), bytes.end(), tag.begin(), tag.end());
        if (muse != bytes.end())
            bytes.resize(static_cast<std::size_t>(muse - bytes.begin()) + 10);
        return bytes;
    };
    std::vector<std::uint8_t> fifteen = saved;
    fifteen.erase(fifteen.begin() + 26);
    fifteen[26] = 0x1F;
    struct Case
    {
        const char* name;
        std::vector<std::uint8_t> bytes;
        int key;
        bool taken;
    };
    const Case cases[] = {
        {"version 15 cut", cutInTheMeasures(fifteen), 0, true},
        {"version 15 cut, Ctrl", cutInTheMeasures(fifteen), win::VK_CONTROL, true},
        {"version 15 cut, Shift", cutInTheMeasures(fifteen), win::VK_SHIFT, true},
        {"version 41 cut", cutInTheMeasures(saved), 0, false},
        {"version 15 whole", fifteen, 0, false},
    };
    const DocumentSettings defaults = gDefaultDocumentSettings;
    constexpr int kOtherCount = 7;
    ASSERT_NE(measures, kOtherCount);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        gDefaultDocumentSettings.measureCount = kOtherCount;
        if (c.key)
            win::test::KeyDown(c.key);
        int error = 0;
        ScoreView* back = LoadScoreBytes(c.bytes.data(), c.bytes.size(), "cut", &error);
        if (c.key)
            win::test::KeyUp(c.key);
        EXPECT_EQ(back == nullptr, c.bytes.size() != fifteen.size());
        if (back)
            CloseViewWindow(back);
        EXPECT_EQ(gDefaultDocumentSettings.measureCount, c.taken ? measures : kOtherCount);
    }
    gDefaultDocumentSettings = defaults;
}
