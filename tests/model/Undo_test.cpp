/*
 * Checks undo, redo and checkpoints, which work on the words of the document's memory pool and not
 * on its objects. A step runs from BeginUndoStep to EndUndoStep; the recorder compares the pool's
 * blocks with their shadow copies and stores the differing words as runs in a record on the undo
 * chain. Undo and Redo move records between the two chains, and a new step empties the redo chain.
 * A pool change outside a step needs TakeUndoSnapshot before the next undo, or the history is
 * dropped. The later tests tie the history to the state last saved to a file.
 */
#include "DocumentFixture.h"
#include "PoolImage.h"

#include "model/AutoSave.h"
#include "model/Checkpoint.h"
#include "model/FileIO.h"
#include "model/MeasureOps.h"
#include "model/PoolWriteWatch.h"
#include "model/ScoreSave.h"
#include "model/StaffOps.h"
#include "model/UndoRecord.h"
#include "model/UserServices.h"
#include "view/ScoreView.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace
{


using pool_image::HoldsImage;
using pool_image::ImageOf;
using pool_image::PoolImage;

// Finds the block whose bytes, header included, contain the address; the end is exclusive. The
// addresses are compared as integers because ordering pointers into separate allocations is
// unspecified. Null means that no block contains it.
PoolBlock* BlockHolding(const MemoryPool* pool, const void* data)
{
    const auto a = reinterpret_cast<std::uintptr_t>(data);
    for (PoolBlock* b = pool->firstBlock; b; b = b->next)
    {
        const auto lo = reinterpret_cast<std::uintptr_t>(b);
        if (a >= lo && a < lo + b->size)
            return b;
    }
    return nullptr;
}

// The index counts four-byte words from the start of the block, header included, which is how runs
// address them. The address must lie in the pool, since there is no block to count from otherwise.
std::uint32_t WordIndexInBlock(const MemoryPool* pool, const void* data)
{
    const PoolBlock* block = BlockHolding(pool, data);
    return static_cast<std::uint32_t>(
        (reinterpret_cast<std::uintptr_t>(data) - reinterpret_cast<std::uintptr_t>(block)) / 4);
}

// -1 lets every allocation through, a positive number counts down, and 0 refuses. Set to 1, the
// first request succeeds and all later ones fail, because 0 is not counted further.
int gAllocationsLeft = -1;
void* CountedAllocator(std::size_t size)
{
    if (gAllocationsLeft == 0)
        return nullptr;
    if (gAllocationsLeft > 0)
        --gAllocationsLeft;
    return std::malloc(size);
}

// The Undo and Redo buttons as the model last set them; -1 before any call.
struct UndoButtons : UserServices
{
    void EnableUndo(bool undo, bool redo) override
    {
        this->undo = undo;
        this->redo = redo;
    }
    void EnableSave(bool on) override { save = on; }
    // Failed saves report here; nothing is shown.
    void InternalError(const char*) override {}
    int undo = -1;
    int redo = -1;
    int save = -1;
};

// Gives each test a two-staff document, a view and 64 words of pool memory to write as it likes.
// Changing these words stands for an edit, so a test can tell exactly which words a record should
// hold.
class UndoTest : public DocumentFixture
{
  protected:
    void SetUp() override
    {
        // The services are installed before the document is made, so that its calls already reach
        // the buttons.
        savedUser = SetUserServices(&buttons);
        document = Make(SettingsWithStaves(2));
        ASSERT_NE(document, nullptr);
        pool = document->pool;
        view = ConstructView(AllocScoreView(), document);
        ASSERT_NE(view, nullptr);
        words = static_cast<std::uint32_t*>(pool->Alloc(kWords * 4));
        ASSERT_NE(words, nullptr);
        gAutoSaveChanges = 0;
        // This comes last: the blocks and words allocated above then belong to the starting state
        // and cannot be undone.
        ScoreDocument::ClearUndoHistory(document);
    }

    void TearDown() override
    {
        // The allocator goes back to plain malloc first, so that a test that stopped halfway
        // cannot make the rest of the cleanup fail.
        gUndoAllocator = [](std::size_t size) { return std::malloc(size); };
        gAllocationsLeft = -1;
        gAutoSaveChanges = 0;
        gAutoSaveWriter = savedWriter;
        // Closing the document frees its undo records (the sanitizer run
        // reports them as leaks otherwise).
        DestroyView(view);
        FreeScoreView(view);
        // The buttons are a member of this fixture, so the earlier services must be back before it
        // is destroyed, but after the view is closed.
        SetUserServices(savedUser);
        DocumentFixture::TearDown();
    }

    // One recorded edit: the change made between the step brackets.
    template <typename Change> int Step(Change change, std::uint8_t code3 = 6)
    {
        ScoreDocument::BeginUndoStep(document, view, 1, 0, code3);
        change();
        SetDocumentModified(document);
        return ScoreDocument::EndUndoStep(document, view, 0, 0, 0);
    }

    static constexpr int kWords = 64;
    ScoreDocument* document = nullptr;
    DocumentPool* pool = nullptr;
    ScoreView* view = nullptr;
    std::uint32_t* words = nullptr;
    AutoSaveWriter savedWriter = gAutoSaveWriter;
    UndoButtons buttons;
    UserServices* savedUser = nullptr;
};

TEST_F(UndoTest, ChainKeepsTheNewestSeventeenRecordsAndUndoesThemInOrder)
{
    // The values 1 to 20 are written and 17 records kept, so the three oldest steps are gone.
    // Undoing all 17 goes back to the 3 left by the third step, and one more Undo finds an empty
    // chain and changes nothing.
    for (std::uint32_t i = 1; i <= 20; ++i)
        Step([&] { words[0] = i; });
    EXPECT_EQ(UndoChainLength(pool->undoChain), kMaxUndoRecords);
    EXPECT_EQ(pool->canUndo, 1);
    EXPECT_EQ(buttons.undo, 1);
    for (int i = 0; i < kMaxUndoRecords; ++i)
        Undo(document, view, false);
    EXPECT_EQ(words[0], 3u);
    EXPECT_EQ(pool->undoChain, nullptr);
    EXPECT_EQ(pool->canUndo, 0);
    EXPECT_EQ(UndoChainLength(pool->redoChain), kMaxUndoRecords);
    Undo(document, view, false);
    EXPECT_EQ(words[0], 3u);
}

TEST_F(UndoTest, AdjacentChangesMergeIntoOneRunUntilFourWordsAreUnchanged)
{
    struct Case
    {
        const char* name;
        std::vector<int> changed;
        std::vector<std::pair<int, int>> runs; // first word, count; newest first
    };
    // Up to three equal words between changes are bridged, as two short runs would cost more than
    // one longer one. With 10 to 12 and 16 changed, 13 to 15 are equal and one run of 7 covers
    // them. With 17 instead, four words are equal and a second run starts, placed before the
    // first.
    const Case cases[] = {
        {"one word", {10}, {{10, 1}}},
        {"3 changed, 2 equal, 1 changed", {10, 11, 12, 15}, {{10, 6}}},
        {"3 changed, 3 equal, 1 changed", {10, 11, 12, 16}, {{10, 7}}},
        {"3 changed, 4 equal, 1 changed", {10, 11, 12, 17}, {{17, 1}, {10, 3}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Step(
            [&]
            {
                for (int w : c.changed)
                    words[w] ^= 0x5A5A5A5Au;
            });
        UndoRecord* record = pool->undoChain;
        ASSERT_NE(record, nullptr);
        const std::uint32_t base = WordIndexInBlock(pool, words);
        std::vector<std::pair<int, int>> runs;
        for (WordRun* run = record->chunks; run; run = run->next)
            runs.emplace_back(static_cast<int>(run->first - base), static_cast<int>(run->count));
        EXPECT_EQ(runs, c.runs);
        int total = 0;
        for (auto [first, count] : c.runs)
            total += count;
        // Equal words inside a run are counted as well: the case with 10 and 15 gives 6 although
        // four words changed.
        EXPECT_EQ(record->changedWords, static_cast<std::uint32_t>(total));
    }
}

TEST_F(UndoTest, StepThatChangesNothingOrOnlyTheFreeListRecordsAccordingly)
{
    // A step counts by what it changed in the pool: with no difference there is no record, even
    // though the document was marked as modified.
    Step([] {});
    EXPECT_EQ(pool->undoChain, nullptr);
    void* taken = pool->Alloc(kWords * 4);
    ASSERT_NE(taken, nullptr);
    // The allocation was made outside a step, so it is taken into the base here; the next record
    // then holds only what the Free changes.
    ScoreDocument::TakeUndoSnapshot(document);
    Step([&] { pool->Free(taken); });
    ASSERT_NE(pool->undoChain, nullptr);
    EXPECT_GE(pool->undoChain->changedWords, 1u);
    EXPECT_EQ(pool->undoChain->code1, 1);
    EXPECT_EQ(pool->undoChain->code3, 6);
}

TEST_F(UndoTest, UndoThenRedoGivesByteIdenticalPoolIncludingBlocksAddedAndAbove256K)
{
    // A block above 256 KB: word indices past 65535 must be addressed.
    constexpr std::size_t kBig = 300000;
    auto* big = static_cast<std::uint32_t*>(pool->Alloc(kBig));
    ASSERT_NE(big, nullptr);
    ScoreDocument::TakeUndoSnapshot(document);
    ASSERT_GT(WordIndexInBlock(pool, big + kBig / 4 - 1), 65535u);
    const PoolImage before = ImageOf(pool);
    Step(
        [&]
        {
            words[3] = 0xDEADBEEF;
            big[kBig / 4 - 1] = 0xCAFEF00D;
            big[70000] = 7;
            auto* fresh = static_cast<std::uint32_t*>(pool->Alloc(100));
            fresh[0] = 42;
            // The new allocations make the pool grow within the step. Undo has to take that back
            // and Redo to bring it again with its contents.
            auto* added = static_cast<std::uint32_t*>(pool->Alloc(200000));
            ASSERT_NE(added, nullptr);
            added[1000] = 9;
        });
    ASSERT_NE(pool->undoChain, nullptr);
    const PoolImage after = ImageOf(pool);
    Undo(document, view, false);
    EXPECT_TRUE(HoldsImage(pool, before));
    EXPECT_EQ(big[kBig / 4 - 1], 0u);
    EXPECT_EQ(pool->canRedo, 1);
    Redo(document, view);
    EXPECT_TRUE(HoldsImage(pool, after));
    EXPECT_EQ(big[70000], 7u);
    Undo(document, view, false);
    EXPECT_TRUE(HoldsImage(pool, before));
}

TEST_F(UndoTest, NewStepAfterUndoFreesTheRedoChain)
{
    // Undoing the second step leaves 1 in the word and one record to redo. The third step starts
    // from there, so two undos lead back to the empty start and the value 2 is gone for good.
    Step([&] { words[0] = 1; });
    Step([&] { words[0] = 2; });
    Undo(document, view, false);
    ASSERT_NE(pool->redoChain, nullptr);
    Step([&] { words[1] = 5; });
    EXPECT_EQ(pool->redoChain, nullptr);
    EXPECT_EQ(pool->canRedo, 0);
    EXPECT_EQ(buttons.redo, 0);
    Undo(document, view, false);
    Undo(document, view, false);
    EXPECT_EQ(words[0], 0u);
    EXPECT_EQ(words[1], 0u);
}

// The buttons are told at each change of the history: off during a step,
// then as the chains stand.
TEST_F(UndoTest, UndoAndRedoButtonsFollowTheHistory)
{
    const struct
    {
        const char* name;
        std::function<void()> action;
        int undo;
        int redo;
    } cases[] = {
        {"a step begun", [&] { ScoreDocument::BeginUndoStep(document, view, 1, 0, 6); }, 0, 0},
        {"the step ended",
         [&]
         {
             words[0] = 9;
             SetDocumentModified(document);
             ScoreDocument::EndUndoStep(document, view, 0, 0, 0);
         },
         1, 0},
        {"undone", [&] { Undo(document, view, false); }, 0, 1},
        {"redone", [&] { Redo(document, view); }, 1, 0},
        {"history cleared", [&] { ScoreDocument::ClearUndoHistory(document); }, 0, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Set to -1 again before each action, so that a value left from the previous row cannot
        // pass for a new call.
        buttons.undo = buttons.redo = -1;
        c.action();
        EXPECT_EQ(buttons.undo, c.undo);
        EXPECT_EQ(buttons.redo, c.redo);
    }
}

TEST_F(UndoTest, CompoundEditUnderUndoSuspendedIsOneStep)
{
    ScoreDocument::BeginUndoStep(document, view, 5, 0, 0);
    const std::uint8_t kept = pool->undoSuspended;
    // While this is set, the inner Begin and End pairs make no records of their own, and their
    // changes wait for the outer End. The earlier value is kept and put back rather than cleared,
    // so that such edits can be nested.
    pool->undoSuspended = 1;
    for (std::uint32_t i = 0; i < 3; ++i)
        Step([&] { words[10 * i] = i + 1; }, 6);
    EXPECT_EQ(pool->undoChain, nullptr);
    pool->undoSuspended = kept;
    SetDocumentModified(document);
    ScoreDocument::EndUndoStep(document, view, 0, 0, 5);
    ASSERT_EQ(UndoChainLength(pool->undoChain), 1);
    // The inner Begin replaced the codes; the outer End filled only the
    // ones still 0.
    EXPECT_EQ(pool->undoChain->code1, 1);
    EXPECT_EQ(pool->undoChain->code3, 6);
    Undo(document, view, false);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(words[10 * i], 0u);
}

TEST_F(UndoTest, DiscardedStepRestoresTheCountAndIsRecordedWithTheNextStep)
{
    const int start = pool->changeCount;
    Step([&] { words[0] = 11; }, 6);
    const int afterFirst = pool->changeCount;
    ScoreDocument::BeginUndoStep(document, view, 1, 0, 6);
    words[20] = 22;
    SetDocumentModified(document);
    // The last argument 20 discards the step: the change count returns to its value before the
    // step and no record is made. Word 20 itself keeps its 22.
    EXPECT_EQ(ScoreDocument::EndUndoStep(document, view, 0, 0, 20), afterFirst);
    EXPECT_EQ(UndoChainLength(pool->undoChain), 1);
    Step([&] { words[40] = 33; });
    // One Undo clears words 20 and 40 together, because the shadows still held the old word 20
    // when the next step was compared. Word 0 belongs to the first record and stays at 11.
    Undo(document, view, false);
    EXPECT_EQ(words[20], 0u);
    EXPECT_EQ(words[40], 0u);
    EXPECT_EQ(words[0], 11u);
    EXPECT_NE(start, afterFirst);
}

TEST_F(UndoTest, RecordKeepsTheViewPlaceBeforeAndAfterTheStep)
{
    // Begin stores the view's place and End stores it again, so the move made inside the step
    // gives the record two places. Undo returns to the first and Redo to the second.
    view->location.measureIndex = 1;
    view->location.staffIndex = 1;
    Step(
        [&]
        {
            words[0] = 1;
            view->location.measureIndex = 2;
            view->location.staffIndex = 2;
        });
    ASSERT_NE(pool->undoChain, nullptr);
    EXPECT_EQ(pool->undoChain->before.view, view);
    EXPECT_EQ(pool->undoChain->before.measure, 1);
    EXPECT_EQ(pool->undoChain->after.measure, 2);
    Undo(document, view, false);
    EXPECT_EQ(view->location.measureIndex, 1);
    EXPECT_EQ(view->location.staffIndex, 1);
    Redo(document, view);
    EXPECT_EQ(view->location.measureIndex, 2);
    EXPECT_EQ(view->location.staffIndex, 2);
}

TEST_F(UndoTest, PoolChangedOutsideAStepDropsTheHistoryInsteadOfApplyingIt)
{
    Step([&] { words[0] = 1; });
    // Allocating outside a step changes the free list behind the recorder. The old words no longer
    // fit the pool, so Undo gives up the chain and word 0 keeps its 1.
    void* loose = pool->Alloc(64);
    ASSERT_NE(loose, nullptr);
    Undo(document, view, false);
    EXPECT_EQ(pool->undoChain, nullptr);
    EXPECT_EQ(words[0], 1u);
    EXPECT_EQ(pool->canUndo, 0);
}

namespace
{
// The free chunks as the blocks hold them: every chunk not marked
// allocated, in address order; null when two lie side by side (they would
// have merged).
std::vector<const PoolChunk*> FreeChunksOfBlocks(const MemoryPool* pool, bool* merged)
{
    std::vector<const PoolBlock*> blocks;
    for (const PoolBlock* b = pool->firstBlock; b; b = b->next)
        blocks.push_back(b);
    std::sort(blocks.begin(), blocks.end());
    std::vector<const PoolChunk*> expected;
    for (const PoolBlock* b : blocks)
    {
        const auto end = reinterpret_cast<std::uintptr_t>(b) + b->size;
        // Reset for each block, since chunks at the edges of two blocks cannot merge.
        bool lastFree = false;
        for (const PoolChunk* c = MemoryPool::FirstChunkOf(const_cast<PoolBlock*>(b));
             reinterpret_cast<std::uintptr_t>(c) < end;
             c = reinterpret_cast<const PoolChunk*>(MemoryPool::DataOf(const_cast<PoolChunk*>(c)) +
                                                    c->size))
        {
            // An allocated chunk is marked by a link that points to itself; any other link, null
            // included, means free.
            const bool free = c->link != c;
            if (free && lastFree)
                *merged = false;
            if (free)
                expected.push_back(c);
            lastFree = free;
        }
    }
    return expected;
}

// The free list is the blocks' free chunks.
::testing::AssertionResult FreeListMatchesBlocks(const MemoryPool* pool)
{
    bool merged = true;
    const std::vector<const PoolChunk*> expected = FreeChunksOfBlocks(pool, &merged);
    if (!merged)
        return ::testing::AssertionFailure() << "two free chunks side by side";
    // One more than expected is followed at most. That is enough to notice a list that is too
    // long, and it ends the walk if the list runs in a circle.
    std::size_t left = expected.size() + 1;
    std::vector<const PoolChunk*> listed;
    for (const PoolChunk* c = pool->freeList; c && left > 0; c = c->link, --left)
        listed.push_back(c);
    if (listed != expected)
        return ::testing::AssertionFailure()
               << "the list holds " << listed.size() << " chunks, the blocks " << expected.size()
               << " free ones";
    return ::testing::AssertionSuccess();
}
} // namespace

// Undo, redo and a checkpoint put the free list back wholesale: frees and
// allocations after them follow the list put back, not the one the pool
// last saw.
TEST_F(UndoTest, FreesAfterTheFreeListIsPutBackFollowTheListPutBack)
{
    enum class Back
    {
        Undo,
        UndoRedo,
        Checkpoint
    };
    for (Back back : {Back::Undo, Back::UndoRedo, Back::Checkpoint})
    {
        SCOPED_TRACE(static_cast<int>(back));
        constexpr int kChunks = 240;
        std::vector<void*> chunks;
        for (int i = 0; i < kChunks; ++i)
        {
            // The sizes run from 16 to 64 bytes in steps of 8, so the holes differ and a search
            // for a fitting one has to pass some over.
            chunks.push_back(pool->Alloc(16 + 8 * (i % 7)));
            ASSERT_NE(chunks.back(), nullptr);
        }
        for (int i = 0; i < kChunks; i += 3)
            pool->Free(chunks[static_cast<std::size_t>(i)]);
        // Some freed and merged with the holes beside them, and holes cut
        // into, so that the free chunks start elsewhere afterwards.
        auto change = [&]
        {
            // Chunks 1, 7, 13 and so on each follow one freed above (0, 6, 12), so the free chunks
            // grow and the small requests after that cut pieces off them.
            for (int i = 1; i < kChunks; i += 6)
                pool->Free(chunks[static_cast<std::size_t>(i)]);
            for (int k = 0; k < 12; ++k)
                ASSERT_NE(pool->Alloc(8), nullptr);
        };
        if (back == Back::Checkpoint)
        {
            CheckpointStart(document);
            ASSERT_EQ(pool->checkpointActive, 1);
            change();
            SetDocumentModified(document);
            CheckpointRestore(document, view);
        }
        else
        {
            // The allocations and frees above were made outside a step, so the base is taken
            // again; otherwise Undo would drop the history.
            ScoreDocument::TakeUndoSnapshot(document);
            Step(change);
            ASSERT_NE(pool->undoChain, nullptr);
            Undo(document, view, false);
            if (back == Back::UndoRedo)
                Redo(document, view);
        }
        ASSERT_TRUE(FreeListMatchesBlocks(pool));
        for (int i = kChunks - 1; i >= 0; --i)
        {
            void* p = chunks[static_cast<std::size_t>(i)];
            // The vector still names chunks that are free in the state put back, so only those the
            // pool owns now are freed.
            if (pool->Owns(p))
                pool->Free(p);
            ASSERT_TRUE(FreeListMatchesBlocks(pool)) << "after freeing chunk " << i;
        }
        // First fit: the lowest free chunk that holds the request.
        for (int i = 0; i < kChunks; ++i)
        {
            const std::uint32_t size = 16 + 8 * (i % 5);
            bool merged = true;
            // The expected chunk is looked up before the allocation, which changes the list. When
            // nothing is large enough the pool may take memory elsewhere, and the place is not
            // checked.
            const PoolChunk* fit = nullptr;
            for (const PoolChunk* c : FreeChunksOfBlocks(pool, &merged))
                if (!fit && c->size >= size)
                    fit = c;
            void* p = pool->Alloc(size);
            ASSERT_NE(p, nullptr);
            if (fit)
                EXPECT_EQ(MemoryPool::ChunkOf(p), fit) << "allocation " << i;
        }
        EXPECT_TRUE(FreeListMatchesBlocks(pool));
        // With a checkpoint active this second call ends it, so it does not stay in force after
        // its round.
        if (back == Back::Checkpoint)
            CheckpointStart(document);
        ScoreDocument::ClearUndoHistory(document);
    }
}

// Blocks are freed only with the history, but a record that outlives its
// block must not write into it: the block's runs are passed over and the
// rest applied. The block is mapped apart, so a write into it would fault.
TEST_F(UndoTest, ARecordWhoseBlockWasFreedLeavesThatBlockAlone)
{
    // A block of its own, filled whole, so that freeing it leaves it spare.
    const auto large =
        static_cast<std::ptrdiff_t>(MemoryPool::kMappedBlockSize - MemoryPool::kBlockOverhead);
    auto* big = static_cast<std::uint32_t*>(pool->Alloc(large));
    ASSERT_NE(big, nullptr);
    ScoreDocument::TakeUndoSnapshot(document);
    Step(
        [&]
        {
            words[3] = 5;
            big[1000] = 6;
        });
    ASSERT_NE(pool->undoChain, nullptr);
    // Makes sure that the large chunk lies in a second block of its own, as the first one holds
    // the words that are still checked after it has gone.
    ASSERT_EQ(pool->firstBlock->next, BlockHolding(pool, big));
    // Freed behind the recorder's back: the shadows are taken again without
    // the spare block, whose memory goes back to the system.
    pool->Free(big);
    pool->Snapshot();
    // The remembered free list is set to the present one, so that Undo does not take the pool for
    // changed outside a step and drop the record this test is about.
    pool->snapshotFreeList = pool->freeList;
    ASSERT_EQ(pool->firstBlock->next, nullptr);
    Undo(document, view, false);
    EXPECT_EQ(words[3], 0u);
    Redo(document, view);
    EXPECT_EQ(words[3], 5u);
}

// When a record or a run cannot be allocated the shadows are re-taken; a
// record kept from before would then write words of a stale base.
TEST_F(UndoTest, AllocationFailureInTheRecorderDropsBothChains)
{
    struct Case
    {
        const char* name;
        int allocationsBeforeFailure; // 0: the record, 1: its first run
    };
    for (const Case c : {Case{"record", 0}, Case{"run", 1}})
    {
        SCOPED_TRACE(c.name);
        // Two steps and one undo leave a record on each chain, so the test can see that both are
        // dropped.
        Step([&] { words[0] = 1; });
        Step([&] { words[0] = 2; });
        Undo(document, view, false);
        ASSERT_NE(pool->undoChain, nullptr);
        ASSERT_NE(pool->redoChain, nullptr);
        gAllocationsLeft = c.allocationsBeforeFailure;
        gUndoAllocator = CountedAllocator;
        Step([&] { words[0] = 3; });
        // The normal allocator returns at once, so exactly one step meets the failure.
        gUndoAllocator = [](std::size_t size) { return std::malloc(size); };
        EXPECT_EQ(pool->undoChain, nullptr);
        EXPECT_EQ(pool->redoChain, nullptr);
        EXPECT_EQ(pool->canUndo, 0);
        // The edit itself is kept and the shadows now match it: the word is 3, and the next step
        // can be undone back to that 3.
        EXPECT_EQ(pool->snapshotValid, 1);
        // The history starts again from the present state.
        Step([&] { words[0] = 4; });
        Undo(document, view, false);
        EXPECT_EQ(words[0], 3u);
        // Empties the chains, so that the next case builds its two records from scratch.
        FreeUndoChains(document);
    }
}

// Clearing the history (as opening a score does) keeps no copy of the pool:
// the first step takes it, and undo still restores the state before it,
// including blocks the document grew by while it was only read.
TEST_F(UndoTest, ClearedHistoryHoldsNoShadowsUntilTheFirstStep)
{
    words[1] = 11;
    // Growing the pool here does no harm to the later undo: with no shadows there is no base yet,
    // and the first Begin takes one that includes the new block.
    ASSERT_NE(pool->Alloc(300000), nullptr) << "a large block added while no shadows are kept";
    for (const PoolBlock* b = pool->firstBlock; b; b = b->next)
        EXPECT_EQ(b->shadow, nullptr);
    EXPECT_EQ(pool->snapshotValid, 0);
    const PoolImage opened = ImageOf(pool);
    Step([&] { words[1] = 12; });
    for (const PoolBlock* b = pool->firstBlock; b; b = b->next)
        EXPECT_NE(b->shadow, nullptr);
    EXPECT_EQ(UndoChainLength(pool->undoChain), 1);
    Undo(document, view, false);
    EXPECT_EQ(words[1], 11u);
    EXPECT_TRUE(HoldsImage(pool, opened));
    Redo(document, view);
    EXPECT_EQ(words[1], 12u);
}

TEST_F(UndoTest, CheckpointRestoresTheDocumentAndStaysActive)
{
    words[5] = 5;
    CheckpointStart(document);
    ASSERT_EQ(pool->checkpointActive, 1);
    const PoolImage checkpoint = ImageOf(pool);
    // While a checkpoint is active Begin returns null and the step leaves no record, so the Undo
    // further down has nothing to do and word 5 stays 6.
    EXPECT_EQ(ScoreDocument::BeginUndoStep(document, view, 1, 0, 6), nullptr);
    words[5] = 6;
    words[6] = 7;
    auto* added = static_cast<std::uint32_t*>(pool->Alloc(200000));
    ASSERT_NE(added, nullptr);
    SetDocumentModified(document);
    ScoreDocument::EndUndoStep(document, view, 0, 0, 0);
    EXPECT_EQ(pool->undoChain, nullptr);
    Undo(document, view, false);
    EXPECT_EQ(words[5], 6u);
    CheckpointRestore(document, view);
    EXPECT_TRUE(HoldsImage(pool, checkpoint));
    // The number of blocks is compared as well, so the block added for the 200000 bytes has to be
    // gone and not merely unused.
    EXPECT_EQ(ImageOf(pool).blocks.size(), checkpoint.blocks.size());
    EXPECT_EQ(words[5], 5u);
    EXPECT_EQ(pool->checkpointActive, 1);
    words[6] = 8;
    // The checkpoint survives a restore: a second one removes the 8 written after the first.
    // Calling CheckpointStart again is what ends it, and the next step is recorded as usual.
    CheckpointRestore(document, view);
    EXPECT_EQ(words[6], 0u);
    CheckpointStart(document);
    EXPECT_EQ(pool->checkpointActive, 0);
    Step([&] { words[6] = 9; });
    EXPECT_NE(pool->undoChain, nullptr);
}

TEST_F(UndoTest, MeasureAndStaffEditsUndoAndRedoExactly)
{
    struct Case
    {
        const char* name;
        int (*edit)(ScoreDocument*, ScoreView*);
    };
    const Case cases[] = {
        {"insert measures", [](ScoreDocument* d, ScoreView*) { return InsertMeasures(d, 1, 40); }},
        {"delete measure",
         [](ScoreDocument* d, ScoreView* v) { return DeleteMeasures(d, v, 1, 1); }},
        {"insert staff", [](ScoreDocument* d, ScoreView* v)
         { return InsertStaff(d, v, kCommandInsertStaffBelow, 1); }},
        {"delete staff", [](ScoreDocument* d, ScoreView* v) { return DeleteStaff(d, v, 1); }},
    };
    // A few more measures are inserted first so that the deletion has something to leave behind.
    // The snapshot after it makes them part of the base.
    ASSERT_EQ(InsertMeasures(document, 1, 2), 1);
    ScoreDocument::TakeUndoSnapshot(document);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const PoolImage before = ImageOf(pool);
        const int staves = document->staffCount;
        const int measures = document->measureCount;
        // The edit runs inside the lambda, so its result is carried out through this variable; 1
        // stands for success.
        int done = 0;
        Step([&] { done = c.edit(document, view); });
        ASSERT_EQ(done, 1);
        const PoolImage after = ImageOf(pool);
        Undo(document, view, false);
        EXPECT_TRUE(HoldsImage(pool, before));
        EXPECT_EQ(document->staffCount, staves);
        EXPECT_EQ(document->measureCount, measures);
        // Each case ends redone, so the next one works on a score that already has this edit in
        // it.
        Redo(document, view);
        EXPECT_TRUE(HoldsImage(pool, after));
    }
}

TEST_F(UndoTest, UndoBackToDiscardsNewerRecordsDownToTheGivenOne)
{
    Step([&] { words[0] = 1; });
    UndoRecord* first = pool->undoChain;
    Step([&] { words[1] = 2; });
    Step([&] { words[2] = 3; });
    // The two newer steps are undone and thrown away rather than moved to the redo chain. The
    // record passed in stays in force, so word 0 keeps its 1; with null every record is undone.
    UndoBackTo(document, view, first);
    EXPECT_EQ(pool->undoChain, first);
    EXPECT_EQ(pool->redoChain, nullptr);
    EXPECT_EQ(words[0], 1u);
    EXPECT_EQ(words[1], 0u);
    EXPECT_EQ(words[2], 0u);
    UndoBackTo(document, view, nullptr);
    EXPECT_EQ(pool->undoChain, nullptr);
    EXPECT_EQ(words[0], 0u);
}

namespace
{
// Every word that differs between the images lies in one of the record's
// runs, and the run holds the word's old value.
::testing::AssertionResult RecordHoldsEveryChange(const UndoRecord* record,
                                                  const PoolImage& before, const PoolImage& after)
{
    // Only blocks that existed before the step are compared, as a new one has no old words to
    // record. A block that vanished or changed size is a failure at once.
    for (const auto& [block, old] : before.blocks)
    {
        auto now = after.blocks.find(block);
        if (now == after.blocks.end() || now->second.size() != old.size())
            return ::testing::AssertionFailure() << "a block went away";
        for (std::size_t at = 0; at + 4 <= old.size(); at += 4)
        {
            if (std::memcmp(old.data() + at, now->second.data() + at, 4) == 0)
                continue;
            // The image begins at word kFirstComparedWord of the block while runs count from the
            // block's start, so the offset is added before the two are compared.
            const auto word = static_cast<std::uint32_t>(kFirstComparedWord + at / 4);
            bool held = false;
            for (const WordRun* run = record->chunks; run && !held; run = run->next)
                if (run->block == block && word >= run->first && word < run->first + run->count)
                    held = std::memcmp(const_cast<WordRun*>(run)->Words() + (word - run->first),
                                       old.data() + at, 4) == 0;
            if (!held)
                return ::testing::AssertionFailure() << "word " << word << " changed unrecorded";
        }
    }
    return ::testing::AssertionSuccess();
}
} // namespace

// However an edit writes the pool (the same words again, step after step,
// across page boundaries, into chunks freed and taken again, into a new
// block, from another thread), its step records every word it changed, and
// undo and redo give the pool back byte for byte.
TEST_F(UndoTest, StepsRecordEveryWordTheyChangeHoweverItWasWritten)
{
    constexpr std::size_t kLarge = 600000;
    constexpr std::size_t kLargeWords = kLarge / 4;
    auto* large = static_cast<std::uint32_t*>(pool->Alloc(kLarge));
    ASSERT_NE(large, nullptr);
    const auto alloc = [&](std::size_t bytes)
    { return static_cast<std::uint32_t*>(pool->Alloc(static_cast<std::ptrdiff_t>(bytes))); };
    // Declared outside the cases because one step allocates the chunk and the next one frees it.
    std::uint32_t* kept = nullptr;
    struct Case
    {
        const char* what;
        std::vector<std::function<void()>> steps;
    };
    const Case cases[] = {
        {"one word written twice in a step",
         {[&]
          {
              words[1] = 1;
              words[1] = 2;
          }}},
        {"the same word step after step",
         {[&] { words[2] = 1; }, [&] { words[2] = 2; },
          [&]
          {
              words[2] = 3;
              words[3] = 1;
          }}},
        {"words all over a large chunk, across page boundaries",
         {[&]
          {
              // 1021 words are 4084 bytes, so each group of eight falls 12 bytes earlier in a
              // 4096-byte page than the one before. The added numbers start at 1000, so none of
              // the words is left unchanged.
              for (std::size_t i = 1000; i + 8 < kLargeWords; i += 1021)
                  for (std::size_t k = 0; k < 8; ++k)
                      large[i + k] += static_cast<std::uint32_t>(i + k);
          }}},
        {"several places in one step",
         {[&]
          {
              words[5] = 5;
              large[10] = 10;
              large[kLargeWords - 1] = 11;
              words[kWords - 1] = 12;
          }}},
        {"a chunk freed and taken again in the same step",
         {[&]
          {
              std::uint32_t* p = alloc(256);
              ASSERT_NE(p, nullptr);
              p[0] = 1;
              pool->Free(p);
              std::uint32_t* q = alloc(256);
              ASSERT_NE(q, nullptr);
              q[1] = 2;
          }}},
        {"a chunk made, freed and its memory reused in later steps",
         {[&]
          {
              kept = alloc(4096);
              ASSERT_NE(kept, nullptr);
              kept[0] = 1;
              kept[1023] = 2;
          },
          [&] { pool->Free(kept); },
          [&]
          {
              std::uint32_t* q = alloc(1024);
              ASSERT_NE(q, nullptr);
              q[10] = 3;
          }}},
        {"a block added in the step",
         {[&]
          {
              // 3 MiB, written at the first and the last word, so both ends of the new memory have
              // to come back on Redo.
              constexpr std::size_t kBlock = std::size_t{3} << 20;
              std::uint32_t* p = alloc(kBlock);
              ASSERT_NE(p, nullptr);
              p[0] = 1;
              p[kBlock / 4 - 1] = 2;
          }}},
        {"a write from another thread",
         {[&]
          {
              std::thread other(
                  [&]
                  {
                      large[5000] = 77;
                      words[7] = 8;
                  });
              // The thread is joined before the step ends, so its writes are complete when the
              // recorder compares the pool.
              other.join();
          }}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        DropUndoHistory(document);
        // images[0] is the state before the first step and images[i] the state after step i, which
        // is the index both loops below rely on.
        std::vector<PoolImage> images{ImageOf(pool)};
        for (const auto& step : c.steps)
        {
            Step(step);
            ASSERT_NE(pool->undoChain, nullptr);
            images.push_back(ImageOf(pool));
            EXPECT_TRUE(RecordHoldsEveryChange(pool->undoChain, images[images.size() - 2],
                                               images.back()));
            for (const PoolBlock* b = pool->firstBlock; b; b = b->next)
            {
                // A block without a shadow has nothing to be compared with, so the watch is
                // checked only for the others.
                if (!b->shadow)
                    continue;
                EXPECT_TRUE(PoolWriteWatch::IsWatched(b));
                EXPECT_TRUE(PoolWriteWatch::UnwrittenMatchShadow(b));
            }
        }
        // With three steps the undos are compared with images 2, 1 and 0, and the redos after them
        // with 1, 2 and 3.
        for (std::size_t i = c.steps.size(); i-- > 0;)
        {
            Undo(document, view, false);
            EXPECT_TRUE(HoldsImage(pool, images[i])) << "undone to step " << i;
        }
        for (std::size_t i = 1; i <= c.steps.size(); ++i)
        {
            Redo(document, view);
            EXPECT_TRUE(HoldsImage(pool, images[i])) << "redone to step " << i;
        }
    }
}

// Saving the document to a file of its own; the writer fails on request.
class UndoSavedStateTest : public UndoTest
{
  protected:
    void SetUp() override
    {
        UndoTest::SetUp();
        char pattern[] = "/tmp/velmora-undo-save-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
    }
    void TearDown() override
    {
        std::filesystem::remove_all(folder);
        UndoTest::TearDown();
    }
    // Goes through the real save with a tiny writer. On request the writer returns a nonzero code
    // instead of writing, which is how a test gets a failed save without touching the disk.
    int Save(bool fail = false)
    {
        return SaveDocumentWith(
            document, folder + "/Song.vl",
            [fail](ScoreFileWriter* out)
            { return fail ? 4151 : (out->Bytes("score", 5) ? 0 : 4151); },
            ScoreSaveOptions{});
    }
    // A count of 0 is how the document says that it equals its file; the tests look at this and
    // not at the words.
    bool Changed() const { return pool->changeCount != 0; }

    std::string folder;
};

// Undo and redo tell whether the document differs from its file: away from
// the saved state it is changed (Save on, closing asks), back at it
// unchanged again.
TEST_F(UndoSavedStateTest, UndoAndRedoMarkTheDocumentAgainstItsSavedState)
{
    // The setup may have raised the count, so it is cleared for the first row to show a change.
    ClearDocumentModified(document);
    const struct
    {
        const char* name;
        std::function<void()> action;
        bool changed;
    } cases[] = {
        {"step A", [&] { Step([&] { words[0] = 1; }); }, true},
        {"saved", [&] { ASSERT_EQ(Save(), 0); }, false},
        {"A undone", [&] { Undo(document, view, false); }, true},
        {"A redone to the saved state", [&] { Redo(document, view); }, false},
        {"A undone again", [&] { Undo(document, view, false); }, true},
        {"nothing left to undo", [&] { Undo(document, view, false); }, true},
        {"A redone", [&] { Redo(document, view); }, false},
        {"step B", [&] { Step([&] { words[20] = 2; }); }, true},
        {"step C", [&] { Step([&] { words[40] = 3; }); }, true},
        {"C undone", [&] { Undo(document, view, false); }, true},
        {"B undone to the saved state", [&] { Undo(document, view, false); }, false},
        {"step D drops B and C", [&] { Step([&] { words[60] = 4; }); }, true},
        {"nothing left to redo", [&] { Redo(document, view); }, true},
        {"D undone to the saved state", [&] { Undo(document, view, false); }, false},
        {"A undone and saved", [&] { Undo(document, view, false); ASSERT_EQ(Save(), 0); }, false},
        {"A redone past the new saved state", [&] { Redo(document, view); }, true},
        {"A undone back to it", [&] { Undo(document, view, false); }, false},
    };
    // The Save button shows what it was last told.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        c.action();
        EXPECT_EQ(Changed(), c.changed);
        EXPECT_EQ(buttons.save, c.changed ? 1 : 0);
        EXPECT_EQ(gSaveEnabled, c.changed ? 1 : 0);
    }
    // At the end every step is undone, so the words are 0 again, those of the dropped steps
    // included.
    EXPECT_EQ(words[0], 0u);
    EXPECT_EQ(words[20], 0u);
    EXPECT_EQ(words[60], 0u);
}

// Changes no record holds yet were saved or made after the save: undo and
// redo never take such a document for its file unless it really is.
TEST_F(UndoSavedStateTest, ChangesOutsideARecordedStepKeepTheDocumentChanged)
{
    const struct
    {
        const char* name;
        std::function<void()> before; // between the save and step B
        std::function<void()> afterSave;
        bool changedAfterUndo;
        bool changedAfterRedo;
    } cases[] = {
        // The next step records the change too: undoing it leaves the
        // document without what its file holds.
        {"changed outside a step, then saved",
         [&]
         {
             words[10] = 7;
             SetDocumentModified(document);
         },
         [] {}, true, true},
        {"a step discarded, then saved",
         [&]
         {
             ScoreDocument::BeginUndoStep(document, view, 1, 0, 6);
             words[10] = 7;
             SetDocumentModified(document);
             ScoreDocument::EndUndoStep(document, view, 0, 0, 20);
         },
         [] {}, true, true},
        // Saved first: undoing the step takes the later change away too,
        // back to the file.
        {"saved, then changed outside a step", [] {},
         [&]
         {
             words[10] = 7;
             SetDocumentModified(document);
         },
         false, true},
        {"saved, then a step discarded", [] {},
         [&]
         {
             ScoreDocument::BeginUndoStep(document, view, 1, 0, 6);
             words[10] = 7;
             SetDocumentModified(document);
             ScoreDocument::EndUndoStep(document, view, 0, 0, 20);
         },
         false, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The previous round ended with a Redo that put the 7 back, so the word is cleared here,
        // before the step that takes this into the base.
        words[10] = 0;
        // Adding one instead of storing a fixed number makes sure that the step changes something
        // in every round and leaves a record.
        Step([&] { words[0] = words[0] + 1; });
        c.before();
        ASSERT_EQ(Save(), 0);
        EXPECT_FALSE(Changed());
        c.afterSave();
        Step([&] { words[30] = words[30] + 1; });
        Undo(document, view, false);
        EXPECT_EQ(words[10], 0u) << "the recorded step held the change";
        EXPECT_EQ(Changed(), c.changedAfterUndo);
        Redo(document, view);
        EXPECT_EQ(Changed(), c.changedAfterRedo);
        // Starts the next round without records or a saved point left over from this one.
        ScoreDocument::ClearUndoHistory(document);
    }
}

// Only a save that wrote the file moves the saved state; a failed save
// leaves the document changed and the old saved state in place.
TEST_F(UndoSavedStateTest, AFailedSaveKeepsTheStateOfTheFile)
{
    Step([&] { words[0] = 1; });
    ASSERT_EQ(Save(), 0);
    Step([&] { words[20] = 2; });
    // The failed save happens with step 2 applied. If it had moved the saved state, the Undo after
    // it would leave the document changed.
    EXPECT_NE(Save(true), 0);
    EXPECT_TRUE(Changed());
    Undo(document, view, false);
    EXPECT_FALSE(Changed()) << "back at the state the file holds";
    Redo(document, view);
    EXPECT_TRUE(Changed());
}

// An opened score is its file: its history starts there, in either order
// of clearing the history and the counter.
TEST_F(UndoSavedStateTest, AnOpenedScoreIsUnchangedAfterUndoingItsFirstEdit)
{
    const struct
    {
        const char* name;
        bool historyFirst;
    } cases[] = {{"history then counter", true}, {"counter then history", false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Stands for the contents read from a file: the 9 is written outside any step and must
        // survive the undo of the first edit as the unchanged state.
        words[3] = 9;
        SetDocumentModified(document);
        if (c.historyFirst)
            ScoreDocument::ClearUndoHistory(document);
        ClearDocumentModified(document);
        if (!c.historyFirst)
            ScoreDocument::ClearUndoHistory(document);
        // The first step after opening starts from the state counted as saved, so one Undo has to
        // bring back both the 9 and a count of 0.
        Step([&] { words[3] = 10; });
        EXPECT_TRUE(Changed());
        Undo(document, view, false);
        EXPECT_EQ(words[3], 9u);
        EXPECT_FALSE(Changed());
        Redo(document, view);
        EXPECT_TRUE(Changed());
    }
}

} // namespace
