// The bottom line a note is drawn against: its own staff's, or for a
// cross-staff note the neighbour it reaches into, never beyond the outer
// staves.
#include "SystemPlacementFixture.h"

#include "notes/NoteServices.h"

namespace
{

class CrossStaffLineTest : public SystemPlacementFixture
{
};

TEST_F(CrossStaffLineTest, CrossStaffNotesTakeTheNeighboursLine)
{
    ASSERT_NE(MakeScore(3, 4, 3, 4), nullptr);
    ScoreSystem* system = document->firstPage.firstSystem;
    ASSERT_NE(system, nullptr);
    ASSERT_NE(system->staffOffsets, nullptr);
    auto line = [&](int staff) { return system->y + system->staffOffsets[staff]; };
    ASSERT_NE(line(1), line(2));
    struct Case
    {
        const char* name;
        int cross, above, staff, lineOf;
    };
    const Case cases[] = {
        {"own staff", 0, 0, 2, 2},
        {"toward the staff below", 1, 0, 2, 3},
        {"toward the staff above", 1, 1, 2, 1},
        {"nothing above the first staff", 1, 1, 1, 1},
        {"nothing below the last staff", 1, 0, 3, 3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StaffLineY(system, c.cross, c.above, c.staff), line(c.lineOf));
    }
}

} // namespace
