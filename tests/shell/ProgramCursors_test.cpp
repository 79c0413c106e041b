/*
 * Walks the cursor table through one load and one free: loading fills both the named globals and
 * the lookup by resource id, and freeing empties both.
 */
#include "shell/ProgramCursors.h"

#include "model/ScoreObject.h"
#include "notes/BeamGroupObject.h"
#include "resources/resource.h"

#include <gtest/gtest.h>

#include <set>

namespace
{

TEST(ProgramCursors, StartUpLoadsEveryCursorAndExitClearsThem)
{
    ASSERT_EQ(LoadProgramCursors(), 1);
    const win::HCURSOR named[] = {gSizeNSCursor,  gSizeWECursor, gMoveCursor,       gPointCursor,
                                  gGrabCursor,    gPenCursor,    gPenCursorMirrored, gStaffLinesCursor,
                                  gZoomCursor,    gWaitCursor};
    for (win::HCURSOR c : named)
        EXPECT_NE(c, nullptr);
    EXPECT_EQ(ProgramCursor(IDCUR_PEN), gPenCursor);
    // The tool cursors the view chooses from are each their own picture.
    std::set<win::HCURSOR> tools;
    // Counts on the ids from IDCUR_ZOOM_10 to IDCUR_ZOOM_8 being consecutive. The set drops
    // duplicates, so its size matches the id count only if no two ids share a handle.
    for (int id = IDCUR_ZOOM_10; id <= IDCUR_ZOOM_8; ++id)
        tools.insert(ProgramCursor(id));
    EXPECT_EQ(tools.size(), static_cast<size_t>(IDCUR_ZOOM_8 - IDCUR_ZOOM_10 + 1));
    EXPECT_EQ(tools.count(nullptr), 0u);
    EXPECT_NE(ProgramCursor(IDCUR_LOCKED), nullptr);
    // Null comes back for the arrow even after a successful load, so null alone does not mean that
    // nothing was loaded.
    EXPECT_EQ(ProgramCursor(IDCUR_ARROW), nullptr);

    FreeProgramCursors();
    for (win::HCURSOR c : {gSizeNSCursor, gPenCursor, gPointCursor, gZoomCursor, gWaitCursor})
        EXPECT_EQ(c, nullptr);
    EXPECT_EQ(ProgramCursor(IDCUR_PEN), nullptr);
}

} // namespace
