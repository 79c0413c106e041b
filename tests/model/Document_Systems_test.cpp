/*
 * These tests cover how a system's two parallel per-staff arrays, offsets and flags, are built,
 * resized, searched and released. The fixture makes a document with a chosen number of staves, and
 * the tests use its first page's first system or construct further ones from the document's pool.
 * Staves count from 1 and entry 0 is kept apart, so n staves need n + 1 entries. Null checks use
 * ASSERT, which ends the test before a missing object is dereferenced.
 */
#include "DocumentFixture.h"

#include "model/DocumentPool.h"
#include "model/ScoreSystem.h"
#include "view/ScoreView.h"

namespace
{

class DocumentSystems : public DocumentFixture
{
  protected:
    // Without a source or flag this passes null and 0. The first page is handed over, but the new
    // system is not linked to it.
    ScoreSystem* NewSystem(ScoreDocument* document, const ScoreSystem* source = nullptr,
                           std::uint8_t flag = 0)
    {
        return ConstructSystemFrom(AllocSystem(document), document, &document->firstPage, source,
                                   flag);
    }
};

TEST_F(DocumentSystems, ConstructedFromATemplate)
{
    ScoreDocument* document = Make(SettingsWithStaves(4));
    ASSERT_NE(document, nullptr);
    ScoreSystem* source = document->firstPage.firstSystem;
    ASSERT_NE(source, nullptr);
    // One value is planted in a real staff entry and one in entry 0, to tell what is copied from
    // what is not.
    source->staffOffsets[2] = 2000;
    source->staffFlags[0] = 0x55;
    ScoreSystem* system = NewSystem(document, source, 0x80);
    ASSERT_NE(system, nullptr);
    ASSERT_NE(system->staffOffsets, nullptr);
    EXPECT_EQ(system->staffOffsets[0], 0) << "entry 0 is not taken from the template";
    EXPECT_EQ(system->staffFlags[0], 0);
    EXPECT_EQ(system->staffOffsets[2], 2000);
    // The source's last staff was not given this bit, so it comes from the flag argument.
    EXPECT_EQ(system->staffFlags[4], 0x80);
    EXPECT_EQ(system->page, nullptr) << "the page argument is not stored";

    ScoreSystem* plain = ConstructSystem(AllocSystem(document), document, &document->firstPage);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->staffOffsets[0], ScoreSystem::kMasterStaffOffset);
    // Staff n starts at (n - 1) x staffSpacing, so staff 4 lies three spacings down.
    EXPECT_EQ(plain->staffOffsets[4], 3 * document->settings.staffSpacing);
}

TEST_F(DocumentSystems, ResizeKeepsOldEntriesAndZeroesNewOnes)
{
    ScoreDocument* document = Make(SettingsWithStaves(4));
    ASSERT_NE(document, nullptr);
    ScoreSystem* system = document->firstPage.firstSystem;
    ASSERT_NE(system, nullptr);
    system->staffFlags[3] = 0x80;
    system->ResizeStaffArrays(document, 4, 6);
    // Entries 0 to 4 keep their values. The added staves 5 and 6 get 0, not the next multiples
    // 6144 and 7680, so placing them is left to the caller.
    const std::int32_t offsets[] = {-4096, 0, 1536, 3072, 4608, 0, 0};
    for (int i = 0; i <= 6; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(system->staffOffsets[i], offsets[i]);
        EXPECT_EQ(system->staffFlags[i], i == 3 ? 0x80 : 0);
    }
    std::int32_t* before = system->staffOffsets;
    system->ResizeStaffArrays(document, 6, 6);
    EXPECT_EQ(system->staffOffsets, before) << "equal counts change nothing";
}

TEST_F(DocumentSystems, ArraysMadeWithRoomKeepTheirPlaceThroughEveryResize)
{
    ScoreDocument* document = Make(SettingsWithStaves(4));
    ASSERT_NE(document, nullptr);
    // The last argument reserves room for 8 staves while the document has 4; 8 staves take 9
    // entries, hence 36 bytes of offsets and 9 of flags.
    ScoreSystem* system =
        ConstructSystem(AllocSystem(document), document, &document->firstPage, 8);
    ASSERT_NE(system, nullptr);
    ASSERT_TRUE(document->pool->Owns(system->staffOffsets));
    ASSERT_TRUE(document->pool->Owns(system->staffFlags));
    EXPECT_GE(MemoryPool::ChunkOf(system->staffOffsets)->size, 9 * sizeof(std::int32_t));
    EXPECT_GE(MemoryPool::ChunkOf(system->staffFlags)->size, 9u);
    EXPECT_EQ(system->staffOffsets[0], ScoreSystem::kMasterStaffOffset);
    EXPECT_EQ(system->staffOffsets[4], 3 * document->settings.staffSpacing);
    std::int32_t* const offsets = system->staffOffsets;
    std::uint8_t* const flags = system->staffFlags;
    struct Case
    {
        int from;
        int to;
    };
    // Each step starts from the count where the one before ended, since ResizeStaffArrays is told
    // the old count.
    const Case cases[] = {{4, 2}, {2, 8}, {8, 5}, {5, 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.from << " to " << c.to);
        // The marker goes stale when the count shrinks: 4 to 2 leaves 77 in entry 4, and 2 to 8
        // must clear it again. When shrinking, the loop below has no entries to check.
        system->staffOffsets[c.from] = 77;
        system->ResizeStaffArrays(document, c.from, c.to);
        EXPECT_EQ(system->staffOffsets, offsets);
        EXPECT_EQ(system->staffFlags, flags);
        for (int i = c.from + 1; i <= c.to; ++i)
        {
            SCOPED_TRACE(i);
            EXPECT_EQ(system->staffOffsets[i], 0) << "new entries are zeroed";
            EXPECT_EQ(system->staffFlags[i], 0);
        }
    }
    // One entry more than either chunk holds.
    const int beyond = static_cast<int>(MemoryPool::ChunkOf(offsets)->size / 4 +
                                        MemoryPool::ChunkOf(flags)->size);
    system->ResizeStaffArrays(document, 1, beyond);
    EXPECT_NE(system->staffOffsets, offsets) << "beyond the reserve the arrays move";
    EXPECT_NE(system->staffFlags, flags);
    EXPECT_TRUE(document->pool->Owns(system->staffOffsets));
    EXPECT_TRUE(document->pool->Owns(system->staffFlags));
    EXPECT_EQ(system->staffOffsets[0], ScoreSystem::kMasterStaffOffset);
    EXPECT_EQ(system->staffOffsets[beyond], 0);
}

// Bit 0x80 hides a staff; other bits, as in 0x10 or 0x7F, do not. If all staves are hidden, the
// first and last searches fall back to 1 and the staff count. The next search returns its own
// argument when no visible staff follows, so callers must compare the result with what they passed
// in.
TEST_F(DocumentSystems, VisibleStaffNavigation)
{
    ScoreDocument* document = Make(SettingsWithStaves(3));
    ASSERT_NE(document, nullptr);
    ScoreSystem* system = document->firstPage.firstSystem;
    ASSERT_NE(system, nullptr);
    struct Case
    {
        std::uint8_t flags[3];
        int first;
        int last;
        int nextOf1;
        int nextOf2;
        int nextOf3;
    };
    // With staves 1 and 2 hidden, the search from 1 skips 2 and gives 3. In the second row nothing
    // visible follows staff 1, so it gives 1 back.
    const Case cases[] = {{{0x80, 0x80, 0x00}, 3, 3, 3, 3, 3},
                          {{0x00, 0x80, 0x80}, 1, 1, 1, 2, 3},
                          {{0x80, 0x00, 0x80}, 2, 2, 2, 2, 3},
                          {{0x80, 0x80, 0x80}, 1, 3, 1, 2, 3},
                          {{0x10, 0x00, 0x7F}, 1, 3, 2, 3, 3}};
    for (const Case& c : cases)
    {
        // The flags are widened to int because a stream would print a uint8_t as a character.
        SCOPED_TRACE(testing::Message()
                     << int{c.flags[0]} << " " << int{c.flags[1]} << " " << int{c.flags[2]});
        // Entry 0 belongs to no staff, so the three flags go to entries 1 to 3.
        for (int s = 0; s < 3; ++s)
            system->staffFlags[s + 1] = c.flags[s];
        EXPECT_EQ(system->FirstVisibleStaff(document), c.first);
        EXPECT_EQ(system->LastVisibleStaff(document), c.last);
        EXPECT_EQ(system->NextVisibleStaff(document, 1), c.nextOf1);
        EXPECT_EQ(system->NextVisibleStaff(document, 2), c.nextOf2);
        EXPECT_EQ(system->NextVisibleStaff(document, 3), c.nextOf3);
    }
}

// Assign resets the target instead of copying: the offsets pointer ends up null although the
// source has an array. It reports 1 for a system and 0 when handed a document.
TEST_F(DocumentSystems, AssignClearsAndPagesDeleteTheirSystems)
{
    ScoreDocument* document = Make(SettingsWithStaves(2));
    ASSERT_NE(document, nullptr);
    ScoreSystem* system = document->firstPage.firstSystem;
    ASSERT_NE(system, nullptr);
    ScoreSystem scratch;
    scratch.x = 5;
    // The array is only borrowed from the live system, which still owns it.
    scratch.staffOffsets = system->staffOffsets;
    scratch.row = 3;
    EXPECT_EQ(scratch.Assign(system), 1);
    EXPECT_EQ(scratch.x, 0);
    EXPECT_EQ(scratch.staffOffsets, nullptr);
    EXPECT_EQ(scratch.row, 0);
    EXPECT_EQ(scratch.Assign(document), 0);

    ScoreView view(document);
    // The page had a system before this call, so the null afterwards comes from the release. The
    // local system pointer must not be used from here on.
    document->firstPage.ReleaseParts(&view, 0);
    EXPECT_EQ(document->firstPage.firstSystem, nullptr);
}

} // namespace
