/*
 * Inserts and deletes staves in small documents and checks that the things indexed by staff stay
 * in step: the staff array and its numbers, the flags and offsets of the first system, the brace
 * and barline joins, and the staff the view stands on. Build makes the document and its view and
 * takes the first system; a test then sets flags or joins, calls InsertStaff or DeleteStaff and
 * compares. Both calls return 1 when done and 0 when they refuse, and a refusal must leave the
 * staff count as it was.
 */
#include "DocumentFixture.h"

#include "model/ScoreSystem.h"
#include "model/StaffOps.h"
#include "view/ScoreView.h"

#include <vector>

namespace
{

class StaffOpsTest : public DocumentFixture
{
  protected:
    // May be called again within a test, provided the previous view has been destroyed first,
    // because the three pointers are simply overwritten.
    void Build(int staves)
    {
        document = Make(SettingsWithStaves(staves));
        ASSERT_NE(document, nullptr);
        ASSERT_EQ(document->staffCount, staves);
        view = ConstructView(AllocScoreView(), document);
        ASSERT_NE(view, nullptr);
        system = document->firstPage.firstSystem;
        ASSERT_NE(system, nullptr);
        ASSERT_NE(system->staffFlags, nullptr);
    }

    // The view goes before the base cleans up, since DestroyView also clears the document's
    // pointer to its main view. A test that has already freed its view sets it to null, which
    // keeps it from being destroyed twice here.
    void TearDown() override
    {
        if (view)
        {
            DestroyView(view);
            FreeScoreView(view);
        }
        DocumentFixture::TearDown();
    }

    void ExpectNumbered() const
    {
        for (int s = 0; s <= document->staffCount; ++s)
        {
            ASSERT_NE(document->staves[s], nullptr);
            EXPECT_EQ(document->staves[s]->staffNumber, s);
        }
        // The entry after the last staff must be null. At the staff limit this reads entry
        // kMaxStaves + 1, so the array needs kMaxStaves + 2 entries.
        EXPECT_EQ(document->staves[document->staffCount + 1], nullptr);
    }

    ScoreDocument* document = nullptr;
    ScoreView* view = nullptr;
    // The first system of the first page, valid for the document of the latest Build.
    ScoreSystem* system = nullptr;
};

TEST_F(StaffOpsTest, InsertAboveAndBelowPlaceTheCopyAndShiftTheSystemFlags)
{
    struct Case
    {
        const char* name;
        std::uint32_t command;
        int index;
        int expectedAt;
        std::vector<int> flags; // staves 1 to 4 after the insert
    };
    // With flags 11, 12, 13 before the insert, the entry at the new place keeps its value and
    // those from there on move up by one. Below the middle, the copy lands at 3 and has 13, the
    // flag of the staff it displaced, not 12 from its source. Below the last there is nothing to
    // displace, so the last flag is doubled.
    const Case cases[] = {
        {"above the first", kCommandInsertStaffAbove, 1, 1, {11, 11, 12, 13}},
        {"below the middle", kCommandInsertStaffBelow, 2, 3, {11, 12, 13, 13}},
        {"below the last", kCommandInsertStaffBelow, 3, 4, {11, 12, 13, 13}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Build(3);
        // A different value for each staff makes any wrong shift visible.
        for (int s = 1; s <= 3; ++s)
            system->staffFlags[s] = static_cast<std::uint8_t>(10 + s);
        Staff* source = document->staves[c.index];
        ASSERT_EQ(InsertStaff(document, view, c.command, c.index), 1);
        EXPECT_EQ(document->staffCount, 4);
        Staff* made = document->staves[c.expectedAt];
        ASSERT_NE(made, nullptr);
        EXPECT_NE(made, source);
        // The channel follows the new place, counted from 0, and not the source: a copy of staff 2
        // placed at 3 gets channel 2.
        EXPECT_EQ(made->timbres[0][Staff::kTimbreChannel], c.expectedAt - 1);
        EXPECT_EQ(made->timbres[1][Staff::kTimbrePort], Staff::kNoPort);
        std::vector<int> flags;
        for (int s = 1; s <= 4; ++s)
            flags.push_back(system->staffFlags[s]);
        EXPECT_EQ(flags, c.flags);
        // The fourth staff lies three spacings down wherever the insert took place, so the offsets
        // are laid out anew and not just shifted.
        EXPECT_EQ(system->staffOffsets[4], 3 * document->settings.staffSpacing);
        EXPECT_EQ(view->location.staffIndex, c.expectedAt);
        ExpectNumbered();
        DestroyView(view);
        FreeScoreView(view);
        view = nullptr;
        Close(document);
    }
}

TEST_F(StaffOpsTest, InsertStopsAtTheStaffLimitAndRefusesBadRequests)
{
    // Starts one below the limit, so that a single insert reaches it.
    Build(ScoreDocument::kMaxStaves - 1);
    // Three refusals: a command that is neither insert command, staff 0, and an index one past the
    // last staff. None may use up the one place left, which the insert after them needs.
    EXPECT_EQ(InsertStaff(document, view, 40000, 1), 0);
    EXPECT_EQ(InsertStaff(document, view, kCommandInsertStaffBelow, 0), 0);
    EXPECT_EQ(InsertStaff(document, view, kCommandInsertStaffBelow, ScoreDocument::kMaxStaves), 0);
    ASSERT_EQ(InsertStaff(document, view, kCommandInsertStaffBelow, ScoreDocument::kMaxStaves - 1),
              1);
    EXPECT_EQ(document->staffCount, ScoreDocument::kMaxStaves);
    EXPECT_EQ(InsertStaff(document, view, kCommandInsertStaffAbove, 1), 0);
    EXPECT_EQ(document->staffCount, ScoreDocument::kMaxStaves);
    ExpectNumbered();
}

TEST_F(StaffOpsTest, InsertBetweenJoinedStavesJoinsTheirGroup)
{
    Build(2);
    // The brace is marked on both sides of the gap, the barline on staff 1 alone. The new staff
    // must therefore carry the brace on both sides but the barline only below, and gain no
    // bracket.
    document->staves[1]->settingsB |= kBraceBelow;
    document->staves[2]->settingsB |= kBraceAbove;
    document->staves[1]->settingsA |= kBarlineBelow;
    ASSERT_EQ(InsertStaff(document, view, kCommandInsertStaffBelow, 1), 1);
    const Staff* middle = document->staves[2];
    EXPECT_EQ(middle->settingsB & (kBraceAbove | kBraceBelow), kBraceAbove | kBraceBelow);
    EXPECT_EQ(middle->settingsB & (kBracketAbove | kBracketBelow), 0);
    EXPECT_EQ(middle->settingsA & (kBarlineAbove | kBarlineBelow), kBarlineBelow);
}

TEST_F(StaffOpsTest, DeleteShiftsStavesAndFlagsAndKeepsTheLastStaff)
{
    Build(3);
    for (int s = 1; s <= 3; ++s)
        system->staffFlags[s] = static_cast<std::uint8_t>(10 + s);
    document->staves[1]->settingsB |= kBraceBelow;
    document->staves[2]->settingsB |= kBraceAbove;
    Staff* third = document->staves[3];
    view->location.staffIndex = 1;
    // The old staves 2 and 3 become 1 and 2 and bring their flags 12 and 13 along. The new first
    // staff loses its upper brace mark because its partner is gone.
    ASSERT_EQ(DeleteStaff(document, view, 1), 1);
    EXPECT_EQ(document->staffCount, 2);
    EXPECT_EQ(document->staves[2], third);
    EXPECT_EQ(document->staves[1]->settingsB & kBraceAbove, 0);
    EXPECT_EQ(system->staffFlags[1], 12);
    EXPECT_EQ(system->staffFlags[2], 13);
    ExpectNumbered();
    // Now the last staff goes, so the view has to stand on staff 1, the only one left.
    ASSERT_EQ(DeleteStaff(document, view, 2), 1);
    EXPECT_EQ(view->location.staffIndex, 1);
    // With one staff remaining, 1 is the last staff, 0 lies below the first deletable index and 2
    // is past the end.
    for (int index : {1, 0, 2})
    {
        SCOPED_TRACE(index);
        EXPECT_EQ(DeleteStaff(document, view, index), 0);
        EXPECT_EQ(document->staffCount, 1);
    }
    // Checked after successful and refused deletes alike: a path that suspended undo without
    // resuming it would leave this above 0.
    EXPECT_EQ(document->pool->undoSuspended, 0);
    ExpectNumbered();
}

// The groups are those the view's system shows: a staff whose neighbour
// above is hidden there is the top of its brace, and deleting it frees the
// staff below from the brace above it.
TEST_F(StaffOpsTest, DeleteUnjoinsByTheGroupsTheSystemShows)
{
    struct Case
    {
        const char* name;
        bool firstHidden;
        bool thirdKeepsBraceAbove;
    };
    for (const Case c : {Case{"all shown", false, true}, Case{"staff above hidden", true, false}})
    {
        SCOPED_TRACE(c.name);
        Build(3);
        document->staves[1]->settingsB |= kBraceBelow;
        document->staves[2]->settingsB |= kBraceAbove | kBraceBelow;
        document->staves[3]->settingsB |= kBraceAbove;
        // 0x80 hides the staff in this system only; the brace marks on the staves are the same in
        // both cases. With staff 1 shown, deleting the middle staff leaves 1 and 3 joined, so the
        // third keeps its mark.
        system->staffFlags[1] = c.firstHidden ? 0x80 : 0;
        Staff* third = document->staves[3];
        ASSERT_EQ(DeleteStaff(document, view, 2), 1);
        EXPECT_EQ((third->settingsB & kBraceAbove) != 0, c.thirdKeepsBraceAbove);
        // The index stays at 2, but the staff there is now the former third, so the view's staff
        // pointer has to be renewed as well.
        EXPECT_EQ(view->location.staffIndex, 2);
        EXPECT_EQ(view->location.staff, third);
        DestroyView(view);
        FreeScoreView(view);
        view = nullptr;
    }
}

} // namespace
