// Copying a staff's measure into another staff.
#include "model/StaffMeasure.h"
#include "notes/TimedObject.h"
#include "tests/model/VoiceBuilder.h"
#include "tests/view/ViewFixture.h"
#include "view/MeasureCopy.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

class MeasureCopyTest : public ViewFixture
{
  protected:
    std::vector<int> Ticks(int staff, int voice)
    {
        std::vector<int> ticks;
        for (ScoreObject* o = StaffMeasureAt(document, staff, 1)->FirstInVoice(voice); o; o = o->next)
            ticks.push_back(static_cast<TimedObject*>(o)->tick);
        return ticks;
    }
};

// In the copy a chord off the entry grid moves up to it; one on the grid
// keeps its tick; the source is left as it was.
TEST_F(MeasureCopyTest, CopiedChordsAreAlignedToTheEntryGrid)
{
    ASSERT_NE(MakeScore(2, 4, 1, 4), nullptr);
    view->visibleVoiceMask = ScoreView::kAllVoices;
    StaffMeasure* source = StaffMeasureAt(document, 1, 1);
    ASSERT_NE(source, nullptr);
    // Quarters (code 10): voice 0 at 0 and 1000, voice 1 at 0 and 960.
    for (const int tick : {0, 1000})
        ASSERT_NE(AppendNote(document, source, 0, {static_cast<std::uint16_t>(tick), 10}), nullptr);
    for (const int tick : {0, 960})
        ASSERT_NE(AppendNote(document, source, 1, {static_cast<std::uint16_t>(tick), 10}), nullptr);
    ASSERT_EQ(CopyMeasureContents(source, view, view, StaffMeasureAt(document, 2, 1), 0), 1);
    EXPECT_EQ(Ticks(2, 0), (std::vector<int>{0, 1024}));
    EXPECT_EQ(Ticks(2, 1), (std::vector<int>{0, 960}));
    EXPECT_EQ(Ticks(1, 0), (std::vector<int>{0, 1000}));
}

} // namespace
