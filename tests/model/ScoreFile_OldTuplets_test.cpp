// Tuplets of files older than version 35 are placed again by the layout,
// unless the user placed them; the version is that of the last file read.
#include "model/ObjectChains.h"
#include "model/ObjectList.h"
#include "model/RecordBytes.h"
#include "model/ScoreLoad.h"
#include "model/TextBearingObject.h"
#include "render/HorizontalLayout.h"
#include "tests/model/ScoreFile_WholeFixture.h"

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
