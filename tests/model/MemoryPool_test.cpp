#include "model/MemoryPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <set>
#include <vector>

namespace
{

constexpr std::size_t kHdr = MemoryPool::kChunkHeaderSize;

std::size_t CountBlocks(const MemoryPool& pool)
{
    std::size_t n = 0;
    for (const PoolBlock* b = pool.firstBlock; b; b = b->next)
        ++n;
    return n;
}

struct FreeChunk
{
    const PoolChunk* chunk;
    std::uint32_t size;
    bool operator==(const FreeChunk&) const = default;
};

std::vector<FreeChunk> FreeChunks(const MemoryPool& pool)
{
    std::vector<FreeChunk> out;
    for (const PoolChunk* c = pool.freeList; c; c = c->link)
        out.push_back({c, c->size});
    return out;
}

bool IsZero(const void* p, std::size_t n)
{
    const auto* b = static_cast<const unsigned char*>(p);
    return std::all_of(b, b + n, [](unsigned char c) { return c == 0; });
}

void* FailingAllocator(std::size_t, std::size_t)
{
    return nullptr;
}

// Fails every allocation after the first `allowed` ones.
int gAllowedAllocations = 0;
void* CountingAllocator(std::size_t count, std::size_t size)
{
    if (gAllowedAllocations-- <= 0)
        return nullptr;
    return std::calloc(count, size);
}

class HeapSwap
{
  public:
    explicit HeapSwap(MemoryPool::HeapAllocator a) { MemoryPool::heapAllocator = a; }
    ~HeapSwap() { MemoryPool::heapAllocator = &std::calloc; }
};

} // namespace

TEST(MemoryPool, AllocRoundsUpAndZeroFillsOrRefuses)
{
    struct Case
    {
        std::ptrdiff_t request;
        bool succeeds;
        std::uint32_t chunkSize;
    };
    const Case cases[] = {
        {1, true, 8},   {8, true, 8},
        {9, true, 16},  {0, false, 0},
        {-5, false, 0}, {static_cast<std::ptrdiff_t>(MemoryPool::kMaxRequest) + 1, false, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.request);
        MemoryPool pool;
        void* p = pool.Alloc(c.request, false);
        if (!c.succeeds)
        {
            EXPECT_EQ(p, nullptr);
            continue;
        }
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % MemoryPool::kGranule, 0u);
        EXPECT_EQ(MemoryPool::ChunkOf(p)->size, c.chunkSize);
        EXPECT_EQ(MemoryPool::ChunkOf(p)->link, MemoryPool::ChunkOf(p));
        EXPECT_TRUE(IsZero(p, c.chunkSize));
    }
}

// Chunks handed out again after frees and merges come back zero-filled,
// whether they were cut from a fresh block or from merged free space that
// still holds an absorbed header.
TEST(MemoryPool, ReusedAndMergedSpaceIsHandedOutZeroFilled)
{
    MemoryPool pool;
    std::vector<unsigned char*> chunks;
    for (int i = 0; i < 6; ++i)
    {
        auto* p = static_cast<unsigned char*>(pool.Alloc(40, false));
        ASSERT_NE(p, nullptr);
        std::memset(p, 0xA5, 40);
        chunks.push_back(p);
    }
    // Frees in an order that merges both ways, leaving headers inside.
    for (int i : {1, 3, 2, 4})
        pool.Free(chunks[static_cast<std::size_t>(i)]);
    struct Case
    {
        std::ptrdiff_t request;
    };
    for (const Case c : {Case{8}, Case{40}, Case{100}, Case{16}, Case{4000}})
    {
        SCOPED_TRACE(c.request);
        auto* p = static_cast<unsigned char*>(pool.Alloc(c.request, false));
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(IsZero(p, MemoryPool::ChunkOf(p)->size));
        std::memset(p, 0x5A, static_cast<std::size_t>(c.request));
    }
    // The chunks never freed keep their bytes.
    for (const unsigned char* kept : {chunks[0], chunks[5]})
        EXPECT_TRUE(std::all_of(kept, kept + 40, [](unsigned char b) { return b == 0xA5; }));
}

// A pool that defers its shadows gives new blocks none until a snapshot,
// then shadows every block, and drops them all again on request.
TEST(MemoryPool, DeferredShadowsComeWithTheNextSnapshot)
{
    MemoryPool pool;
    pool.keepShadows = 1;
    pool.shadowsDeferred = 1;
    ASSERT_NE(pool.Alloc(32, true), nullptr);
    ASSERT_NE(pool.Alloc(static_cast<std::ptrdiff_t>(MemoryPool::kMinBlockSize), true), nullptr);
    ASSERT_EQ(CountBlocks(pool), 2u);
    for (const PoolBlock* b = pool.firstBlock; b; b = b->next)
        EXPECT_EQ(b->shadow, nullptr);
    pool.Snapshot();
    EXPECT_EQ(pool.shadowsDeferred, 0);
    for (const PoolBlock* b = pool.firstBlock; b; b = b->next)
    {
        ASSERT_NE(b->shadow, nullptr);
        EXPECT_EQ(std::memcmp(b, b->shadow, b->size), 0);
    }
    // Blocks added after the snapshot get a shadow at once again.
    ASSERT_NE(pool.Alloc(2 * static_cast<std::ptrdiff_t>(MemoryPool::kMinBlockSize), true), nullptr);
    for (const PoolBlock* b = pool.firstBlock; b; b = b->next)
        EXPECT_NE(b->shadow, nullptr);
    pool.DropShadows();
    EXPECT_EQ(pool.shadowsDeferred, 1);
    for (const PoolBlock* b = pool.firstBlock; b; b = b->next)
        EXPECT_EQ(b->shadow, nullptr);
}

TEST(MemoryPool, BlocksAreAtLeast64KBOrExactlyTheLargeRequest)
{
    MemoryPool pool;
    void* small = pool.Alloc(8, false);
    ASSERT_NE(small, nullptr);
    ASSERT_EQ(CountBlocks(pool), 1u);
    EXPECT_EQ(pool.firstBlock->size, MemoryPool::kMinBlockSize);
    EXPECT_EQ(MemoryPool::ChunkOf(small), MemoryPool::FirstChunkOf(pool.firstBlock));
    // The rest of the block's space is one free chunk right after the first.
    const auto chunks = FreeChunks(pool);
    ASSERT_EQ(chunks.size(), 1u);
    EXPECT_EQ(chunks[0].size, MemoryPool::kMinBlockSize - MemoryPool::kBlockOverhead - 8 - kHdr);

    // Rounded size plus the overheads above 64 KB: a block of exactly that.
    const std::size_t large = MemoryPool::kMinBlockSize - MemoryPool::kBlockOverhead + 1;
    void* big = pool.Alloc(static_cast<std::ptrdiff_t>(large), false);
    ASSERT_NE(big, nullptr);
    ASSERT_EQ(CountBlocks(pool), 2u);
    const std::size_t rounded = (large + 7) & ~std::size_t{7};
    EXPECT_EQ(pool.firstBlock->next->size, rounded + MemoryPool::kBlockOverhead);
    EXPECT_EQ(MemoryPool::ChunkOf(big)->size, rounded);
    EXPECT_TRUE(IsZero(big, rounded));
}

TEST(MemoryPool, SplitsOnlyWhenTheRemainderHoldsAHeaderAndEightBytes)
{
    // A free chunk of 24 + header bytes; asked for 24 it leaves exactly a
    // header and 8 data bytes, asked for 32 the excess is too small.
    const std::uint32_t freeSize = static_cast<std::uint32_t>(24 + MemoryPool::kMinSplitExcess);
    struct Case
    {
        std::ptrdiff_t request;
        std::uint32_t expectedSize;
        bool split;
    };
    const Case cases[] = {{24, 24, true}, {32, freeSize, false}, {freeSize, freeSize, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.request);
        MemoryPool pool;
        void* a = pool.Alloc(freeSize, false);
        void* guard = pool.Alloc(8, false);
        ASSERT_NE(a, nullptr);
        ASSERT_NE(guard, nullptr);
        pool.Free(a);
        void* p = pool.Alloc(c.request, false);
        ASSERT_EQ(p, a);
        EXPECT_EQ(MemoryPool::ChunkOf(p)->size, c.expectedSize);
        const PoolChunk* head = pool.freeList;
        ASSERT_NE(head, nullptr);
        if (c.split)
        {
            EXPECT_EQ(reinterpret_cast<const std::byte*>(head),
                      static_cast<std::byte*>(p) + c.expectedSize);
            EXPECT_EQ(head->size, 8u);
        }
        else
        {
            EXPECT_GT(reinterpret_cast<const std::byte*>(head), static_cast<std::byte*>(guard));
        }
    }
}

TEST(MemoryPool, FreedNeighboursMergeInAnyOrder)
{
    const std::vector<std::vector<int>> orders = {{0, 1},    {1, 0},    {0, 2, 1},
                                                  {2, 0, 1}, {1, 2, 0}, {2, 1, 0}};
    for (const auto& order : orders)
    {
        SCOPED_TRACE(::testing::PrintToString(order));
        MemoryPool pool;
        void* p[4];
        for (void*& q : p)
        {
            q = pool.Alloc(32, false);
            ASSERT_NE(q, nullptr);
        }
        std::memset(p[1], 0xAB, 32);
        int last = 0;
        for (int i : order)
        {
            pool.Free(p[i]);
            last = std::max(last, i);
        }
        // p[3] stays allocated, so the freed ones form one chunk at p[0]
        // covering every freed chunk and the headers between them.
        const auto chunks = FreeChunks(pool);
        ASSERT_EQ(chunks.size(), 2u);
        EXPECT_EQ(chunks[0].chunk, MemoryPool::ChunkOf(p[0]));
        EXPECT_EQ(chunks[0].size, 32u * (last + 1) + kHdr * last);
        EXPECT_TRUE(IsZero(p[1], 32)) << "freed data is zeroed";
        EXPECT_EQ(pool.Alloc(chunks[0].size, false), p[0]);
    }
}

TEST(MemoryPool, FreeIgnoresDoubleForeignAndInteriorPointers)
{
    MemoryPool pool;
    MemoryPool other;
    void* a = pool.Alloc(40, false);
    void* b = pool.Alloc(40, false);
    void* foreign = other.Alloc(40, false);
    ASSERT_TRUE(a && b && foreign);
    pool.Free(a);
    const auto before = FreeChunks(pool);

    pool.Free(a);
    pool.Free(nullptr);
    pool.Free(foreign);
    pool.Free(static_cast<std::byte*>(b) + 8);
    EXPECT_EQ(FreeChunks(pool), before);
    EXPECT_TRUE(other.Owns(foreign));
    EXPECT_TRUE(pool.Owns(b));
    EXPECT_FALSE(pool.Owns(a));
}

TEST(MemoryPool, ReallocKeepsOrMovesTheData)
{
    MemoryPool pool;
    auto* p = static_cast<unsigned char*>(pool.Alloc(16, false));
    ASSERT_NE(p, nullptr);
    std::memset(p, 0x5A, 16);

    EXPECT_EQ(pool.Realloc(p, 16, false), p);

    auto* grown = static_cast<unsigned char*>(pool.Realloc(p, 64, false));
    ASSERT_NE(grown, nullptr);
    EXPECT_NE(grown, p);
    EXPECT_TRUE(std::all_of(grown, grown + 16, [](unsigned char c) { return c == 0x5A; }));
    EXPECT_TRUE(IsZero(grown + 16, 48));
    EXPECT_FALSE(pool.Owns(p));

    auto* shrunk = static_cast<unsigned char*>(pool.Realloc(grown, 8, false));
    ASSERT_NE(shrunk, nullptr);
    EXPECT_EQ(shrunk, p) << "first fit takes the chunk freed by the first move";
    EXPECT_EQ(shrunk[7], 0x5A);
    EXPECT_EQ(shrunk[8], 0);
    EXPECT_EQ(MemoryPool::ChunkOf(shrunk)->size, 16u) << "an excess of 8 is not split off";

    EXPECT_EQ(pool.Realloc(grown, 32, false), nullptr) << "a freed chunk has no allocated mark";
    void* fresh = pool.Realloc(nullptr, 24, false);
    ASSERT_NE(fresh, nullptr);
    EXPECT_TRUE(pool.Owns(fresh));
}

TEST(MemoryPool, ShadowsFollowSnapshotsOnly)
{
    MemoryPool pool;
    pool.keepShadows = 1;
    auto* p = static_cast<unsigned char*>(pool.Alloc(32, true));
    ASSERT_NE(p, nullptr);
    PoolBlock* block = pool.firstBlock;
    ASSERT_NE(block->shadow, nullptr);
    const auto offset = static_cast<std::size_t>(p - reinterpret_cast<unsigned char*>(block));

    pool.Snapshot();
    EXPECT_EQ(std::memcmp(block, block->shadow, block->size), 0);

    p[5] = 0x77;
    const auto* shadow = reinterpret_cast<const unsigned char*>(block->shadow);
    const auto* live = reinterpret_cast<const unsigned char*>(block);
    std::vector<std::size_t> differing;
    for (std::size_t i = 0; i < block->size; ++i)
        if (shadow[i] != live[i])
            differing.push_back(i);
    EXPECT_EQ(differing, std::vector<std::size_t>{offset + 5});

    pool.Snapshot();
    EXPECT_EQ(std::memcmp(block, block->shadow, block->size), 0);
}

TEST(MemoryPool, SnapshotReleasesOnlySpareBlocksBeyondTheFirst)
{
    const auto big = static_cast<std::ptrdiff_t>(MemoryPool::kMinBlockSize);
    MemoryPool pool;
    pool.keepShadows = 1;
    void* first = pool.Alloc(8, true);
    void* second = pool.Alloc(big, true);
    void* third = pool.Alloc(big, true);
    ASSERT_TRUE(first && second && third);
    ASSERT_EQ(CountBlocks(pool), 3u);

    pool.Free(first);
    pool.Free(second);
    // The third block's only chunk is allocated although it holds zeros.
    pool.Snapshot();
    ASSERT_EQ(CountBlocks(pool), 2u);
    EXPECT_TRUE(pool.Owns(third));
    EXPECT_EQ(MemoryPool::ChunkOf(third), MemoryPool::FirstChunkOf(pool.firstBlock->next));
    for (const FreeChunk& f : FreeChunks(pool))
        EXPECT_NE(f.chunk, MemoryPool::ChunkOf(second));

    pool.Free(third);
    pool.Snapshot();
    EXPECT_EQ(CountBlocks(pool), 1u) << "the first block stays even when wholly free";
}

// Undo records keep block pointers and trust them while the epoch holds.
TEST(MemoryPool, BlockEpochMovesWhenAndOnlyWhenABlockIsFreed)
{
    const auto big = static_cast<std::ptrdiff_t>(MemoryPool::kMinBlockSize);
    MemoryPool pool;
    pool.keepShadows = 1;
    void* first = pool.Alloc(8, true);
    void* second = pool.Alloc(big, true);
    ASSERT_TRUE(first && second);
    const std::uint32_t start = pool.blockEpoch;
    pool.Snapshot();
    EXPECT_EQ(pool.blockEpoch, start) << "a snapshot that frees no block";
    void* third = pool.Alloc(big, true);
    ASSERT_NE(third, nullptr);
    pool.Free(first);
    pool.Free(third);
    EXPECT_EQ(pool.blockEpoch, start) << "allocating and freeing chunks";
    pool.Snapshot();
    ASSERT_EQ(CountBlocks(pool), 2u);
    EXPECT_NE(pool.blockEpoch, start) << "a snapshot that frees a spare block";
    const std::uint32_t beforeRelease = pool.blockEpoch;
    pool.ReleaseAll();
    EXPECT_NE(pool.blockEpoch, beforeRelease) << "releasing the pool";
}

TEST(MemoryPool, SnapshotKeepsAFreeBlockHoldingMergedHeaders)
{
    MemoryPool pool;
    ASSERT_NE(pool.Alloc(8, false), nullptr);
    // Fill the first block so that later requests land in the second.
    const auto rest = static_cast<std::ptrdiff_t>(pool.freeList->size);
    ASSERT_NE(pool.Alloc(rest, false), nullptr);
    ASSERT_EQ(pool.freeList, nullptr);
    void* whole = pool.Alloc(MemoryPool::kMinBlockSize, false);
    ASSERT_NE(whole, nullptr);
    pool.Free(whole);
    void* a = pool.Alloc(100, false);
    void* b = pool.Alloc(100, false);
    ASSERT_TRUE(a && b);
    pool.Free(a);
    pool.Free(b);
    ASSERT_EQ(FreeChunks(pool).size(), 1u);
    pool.Snapshot();
    EXPECT_EQ(CountBlocks(pool), 2u);
}

TEST(MemoryPool, ReserveCountsItemsAndAddsARealBlock)
{
    MemoryPool pool;
    ASSERT_NE(pool.Alloc(8, false), nullptr);
    const std::size_t blocks = CountBlocks(pool);
    EXPECT_EQ(pool.Reserve(100, 10, false), 1);
    EXPECT_EQ(CountBlocks(pool), blocks) << "the free space already held ten";

    constexpr int kCount = 2000;
    ASSERT_EQ(pool.Reserve(100, kCount, false), 1);
    const std::size_t reserved = CountBlocks(pool);
    EXPECT_EQ(reserved, blocks + 1);
    for (int i = 0; i < kCount; ++i)
        ASSERT_NE(pool.Alloc(100, false), nullptr) << i;
    EXPECT_EQ(CountBlocks(pool), reserved) << "a reported success must hold the items";

    EXPECT_EQ(pool.Reserve(8, PTRDIFF_MAX / 2, false), 0);
    EXPECT_EQ(pool.Reserve(0, 1, false), 0);
}

TEST(MemoryPool, ExhaustedHeapGivesNullAndLeavesThePoolIntact)
{
    MemoryPool pool;
    pool.keepShadows = 1;
    void* kept = pool.Alloc(8, true);
    ASSERT_NE(kept, nullptr);
    const auto before = FreeChunks(pool);
    {
        HeapSwap swap(&FailingAllocator);
        EXPECT_EQ(pool.Alloc(MemoryPool::kMinBlockSize, true), nullptr);
        EXPECT_EQ(pool.AddBlock(8, true), 0);
        EXPECT_EQ(pool.Reserve(MemoryPool::kMinBlockSize, 2, true), 0);
        EXPECT_EQ(pool.Realloc(kept, MemoryPool::kMinBlockSize, true), nullptr);
    }
    {
        // The block is had but not its shadow: the block is not added.
        gAllowedAllocations = 1;
        HeapSwap swap(&CountingAllocator);
        EXPECT_EQ(pool.AddBlock(8, true), 0);
    }
    EXPECT_EQ(CountBlocks(pool), 1u);
    EXPECT_EQ(FreeChunks(pool), before);
    EXPECT_TRUE(pool.Owns(kept));
}

TEST(MemoryPool, RejectedPoolDoesNothing)
{
    MemoryPool pool;
    void* p = pool.Alloc(16, false);
    ASSERT_NE(p, nullptr);
    PoolBlock* block = pool.firstBlock;
    pool.self = nullptr;
    EXPECT_EQ(pool.Alloc(16, false), nullptr);
    EXPECT_EQ(pool.Realloc(p, 32, false), nullptr);
    pool.Free(p);
    pool.ReleaseAll();
    EXPECT_EQ(pool.firstBlock, block);
    pool.self = &pool;
    EXPECT_TRUE(pool.Owns(p));
    pool.ReleaseAll();
    EXPECT_EQ(pool.firstBlock, nullptr);
    EXPECT_EQ(pool.freeList, nullptr);
    EXPECT_NE(pool.Alloc(16, false), nullptr) << "an emptied pool is usable again";
}

// Large blocks are mapped apart: they come zeroed, hold whole large pages,
// keep shadows like heap blocks, and a block made while the heap is swapped
// stays a heap block whatever the allocator is when it is freed.
TEST(MemoryPool, LargeBlocksAreMappedAndBehaveAsHeapBlocks)
{
    const auto large = static_cast<std::ptrdiff_t>(3 * MemoryPool::kMappedBlockSize);
    MemoryPool pool;
    pool.keepShadows = 1;
    auto* p = static_cast<unsigned char*>(pool.Alloc(large, true));
    ASSERT_NE(p, nullptr);
    PoolBlock* block = pool.firstBlock;
    EXPECT_EQ(block->mapped & MemoryPool::kMappedBlock, MemoryPool::kMappedBlock);
    EXPECT_EQ(block->mapped & MemoryPool::kMappedShadow, MemoryPool::kMappedShadow);
    EXPECT_EQ(block->size % MemoryPool::kMappedBlockSize, 0u);
    EXPECT_TRUE(IsZero(p, static_cast<std::size_t>(large)));
    p[large - 1] = 0x5a;
    pool.Snapshot();
    EXPECT_EQ(std::memcmp(block, block->shadow, block->size), 0);
    pool.DropShadows();
    EXPECT_EQ(block->shadow, nullptr);
    EXPECT_EQ(block->mapped, MemoryPool::kMappedBlock);
    pool.Free(p);
    EXPECT_NE(pool.Alloc(large, true), nullptr) << "the freed room is had again";

    MemoryPool swapped;
    {
        HeapSwap swap([](std::size_t count, std::size_t size) { return std::calloc(count, size); });
        ASSERT_NE(swapped.Alloc(large, false), nullptr);
    }
    EXPECT_EQ(swapped.firstBlock->mapped, 0u);
    swapped.ReleaseAll();
    EXPECT_EQ(swapped.firstBlock, nullptr);
}

// A large block freed with its pool is kept for the next pool's large
// block: the memory comes back with what the last pool wrote, yet every
// chunk is zero-filled as it is handed out. A block that gets its shadow at
// once takes fresh memory, so that it equals the shadow.
TEST(MemoryPool, KeptMemoryServesTheNextLargeBlockZeroFilled)
{
    MemoryPool::ReleaseKeptMemory();
    const std::size_t request = 3 * MemoryPool::kMappedBlockSize - MemoryPool::kBlockOverhead;
    PoolBlock* former = nullptr;
    {
        MemoryPool first;
        ASSERT_EQ(first.AddBlock(request, false), 1);
        former = first.firstBlock;
        auto* p = static_cast<unsigned char*>(first.Alloc(static_cast<std::ptrdiff_t>(request)));
        ASSERT_NE(p, nullptr);
        std::memset(p, 0x5a, request);
    }
    EXPECT_EQ(MemoryPool::KeptMemoryBytes(), 3 * MemoryPool::kMappedBlockSize);

    MemoryPool second;
    ASSERT_EQ(second.AddBlock(request, false), 1);
    ASSERT_EQ(second.firstBlock, former) << "the kept memory is taken";
    EXPECT_EQ(second.firstBlock->mapped, MemoryPool::kMappedBlock);
    EXPECT_EQ(MemoryPool::KeptMemoryBytes(), 0u);
    const std::ptrdiff_t sizes[] = {1, 24, 88, 4096, 100000, 8, 65536};
    for (std::ptrdiff_t size : sizes)
    {
        SCOPED_TRACE(size);
        void* p = second.Alloc(size, false);
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(IsZero(p, MemoryPool::ChunkOf(p)->size));
        std::memset(p, 0x33, static_cast<std::size_t>(size));
        second.Free(p);
        void* again = second.Alloc(size, false);
        EXPECT_TRUE(IsZero(again, MemoryPool::ChunkOf(again)->size))
            << "freed and handed out again";
    }
    second.ReleaseAll();

    MemoryPool shadowed;
    shadowed.keepShadows = 1;
    ASSERT_EQ(shadowed.AddBlock(request, true), 1);
    PoolBlock* block = shadowed.firstBlock;
    ASSERT_NE(block->shadow, nullptr);
    EXPECT_NE(block, former);
    EXPECT_EQ(std::memcmp(block, block->shadow, block->size), 0);
    shadowed.ReleaseAll();

    // A snapshot fills its shadow from the block, so kept memory may serve it.
    MemoryPool snapshotted;
    snapshotted.keepShadows = 1;
    snapshotted.shadowsDeferred = 1;
    ASSERT_NE(snapshotted.Alloc(static_cast<std::ptrdiff_t>(request), true), nullptr);
    snapshotted.Snapshot();
    block = snapshotted.firstBlock;
    ASSERT_NE(block->shadow, nullptr);
    EXPECT_EQ(std::memcmp(block, block->shadow, block->size), 0);
    MemoryPool::ReleaseKeptMemory();
    EXPECT_EQ(MemoryPool::KeptMemoryBytes(), 0u);
}

// A block on kept memory starts with a header of its own, not the one its
// memory's last pool left there (linked to that pool's next block and to
// its shadow).
TEST(MemoryPool, KeptMemoryStartsWithACleanBlockHeader)
{
    MemoryPool::ReleaseKeptMemory();
    const std::size_t request = MemoryPool::kMappedBlockSize - MemoryPool::kBlockOverhead;
    constexpr int kBlocks = 3;
    {
        MemoryPool first;
        first.keepShadows = 1;
        first.shadowsDeferred = 1;
        for (int i = 0; i < kBlocks; ++i)
            ASSERT_NE(first.Alloc(static_cast<std::ptrdiff_t>(request), true), nullptr);
        first.Snapshot();
        ASSERT_NE(first.firstBlock->next, nullptr);
        ASSERT_NE(first.firstBlock->shadow, nullptr);
    }
    ASSERT_GT(MemoryPool::KeptMemoryBytes(), 0u);
    MemoryPool second;
    for (int i = 0; i < kBlocks; ++i)
        ASSERT_EQ(second.AddBlock(request, false), 1);
    int blocks = 0;
    for (PoolBlock* b = second.firstBlock; b && blocks <= kBlocks; b = b->next)
    {
        ++blocks;
        EXPECT_EQ(b->shadow, nullptr) << "block " << blocks;
    }
    EXPECT_EQ(blocks, kBlocks);
    void* p = second.Alloc(static_cast<std::ptrdiff_t>(request));
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(second.Owns(p));
    second.ReleaseAll();
    MemoryPool::ReleaseKeptMemory();
}

// A large score's pool has many blocks; closed, all of them are kept (as
// far as the cap allows) and the next pool of the same blocks takes every
// one of them instead of fresh memory.
TEST(MemoryPool, EveryBlockOfALargeClosedPoolIsKeptForTheNext)
{
    MemoryPool::ReleaseKeptMemory();
    const std::size_t request = MemoryPool::kMappedBlockSize - MemoryPool::kBlockOverhead;
    constexpr int kBlocks = 40;
    std::vector<PoolBlock*> former;
    std::size_t bytes = 0;
    {
        MemoryPool first;
        for (int i = 0; i < kBlocks; ++i)
            ASSERT_EQ(first.AddBlock(request, false), 1);
        for (PoolBlock* b = first.firstBlock; b; b = b->next)
        {
            former.push_back(b);
            bytes += b->size;
        }
    }
    ASSERT_EQ(former.size(), static_cast<std::size_t>(kBlocks));
    ASSERT_LE(bytes, MemoryPool::kKeptMemoryCap);
    EXPECT_EQ(MemoryPool::KeptMemoryBytes(), bytes);

    MemoryPool second;
    for (int i = 0; i < kBlocks; ++i)
        ASSERT_EQ(second.AddBlock(request, false), 1);
    EXPECT_EQ(MemoryPool::KeptMemoryBytes(), 0u);
    int reused = 0;
    for (PoolBlock* b = second.firstBlock; b; b = b->next)
        reused += std::count(former.begin(), former.end(), b) > 0 ? 1 : 0;
    EXPECT_EQ(reused, kBlocks);
    second.ReleaseAll();
    MemoryPool::ReleaseKeptMemory();
}

// What is kept stays under the cap: the largest recent mappings stay, one
// larger than the cap is never kept.
TEST(MemoryPool, KeptMemoryStaysUnderItsCap)
{
    constexpr std::size_t kCap = MemoryPool::kKeptMemoryCap;
    struct Case
    {
        const char* name;
        std::size_t freed[3];
        std::size_t kept;
    };
    const Case cases[] = {
        {"two halves fill the cap", {kCap / 2, kCap / 2, 0}, kCap},
        {"a smaller one finds no room", {kCap / 2, kCap / 2, kCap / 4}, kCap},
        {"a larger one pushes a smaller one out",
         {kCap / 4, kCap / 2, kCap / 2 + kCap / 4},
         kCap / 2 + kCap / 4},
        {"one over the cap is not kept", {kCap + MemoryPool::kMappedBlockSize, 0, 0}, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        MemoryPool::ReleaseKeptMemory();
        // All made before any is freed, so that none takes kept memory.
        MemoryPool pools[3];
        for (int i = 0; i < 3; ++i)
            if (c.freed[i] != 0)
            {
                ASSERT_EQ(pools[i].AddBlock(c.freed[i] - MemoryPool::kBlockOverhead, false), 1);
                ASSERT_EQ(pools[i].firstBlock->size, c.freed[i]);
            }
        for (MemoryPool& pool : pools)
        {
            pool.ReleaseAll();
            EXPECT_LE(MemoryPool::KeptMemoryBytes(), kCap);
        }
        EXPECT_EQ(MemoryPool::KeptMemoryBytes(), c.kept);
    }
    MemoryPool::ReleaseKeptMemory();
}

namespace
{
// Each chunk of the pool as (block number, offset in the block, size,
// allocated), and the free list as places in that list.
struct ChunkLayout
{
    std::vector<std::vector<std::size_t>> chunks;
    std::vector<std::size_t> freeOrder;
    bool operator==(const ChunkLayout&) const = default;
};

ChunkLayout LayoutOf(const MemoryPool& pool)
{
    ChunkLayout layout;
    std::vector<const PoolChunk*> seen;
    std::size_t blockNumber = 0;
    for (PoolBlock* b = pool.firstBlock; b; b = b->next, ++blockNumber)
    {
        const auto* start = reinterpret_cast<const std::byte*>(b);
        for (PoolChunk* c = MemoryPool::FirstChunkOf(b);
             reinterpret_cast<const std::byte*>(c) < start + b->size;
             c = reinterpret_cast<PoolChunk*>(MemoryPool::DataOf(c) + c->size))
        {
            layout.chunks.push_back(
                {blockNumber, static_cast<std::size_t>(reinterpret_cast<std::byte*>(c) - start),
                 c->size, c->link == c ? 1u : 0u});
            seen.push_back(c);
        }
    }
    for (const PoolChunk* c = pool.freeList; c; c = c->link)
        layout.freeOrder.push_back(
            static_cast<std::size_t>(std::find(seen.begin(), seen.end(), c) - seen.begin()));
    return layout;
}
} // namespace

// A run of chunks is laid out as the same number of single allocations
// would lay it out, from a fresh block, a hole it fills all but a few
// bytes of, or a merged hole that held a header; every chunk comes zeroed.
// A run larger than a block's room takes a block of its own.
TEST(MemoryPool, AllocRunLaysChunksOutAsSingleAllocationsDo)
{
    struct Case
    {
        const char* name;
        std::ptrdiff_t size;
        std::size_t count;
        // Before the run: a hole of holeData bytes at the front (0: none),
        // made of two freed neighbours when merged.
        std::size_t holeData;
        bool merged;
    };
    constexpr std::size_t kStep = 88 + kHdr;
    const Case cases[] = {
        {"from a fresh block", 88, 7, 0, false},
        {"one chunk", 40, 1, 0, false},
        {"a hole with a few bytes over", 88, 5, 5 * kStep - kHdr + 8, false},
        {"a hole split after the run", 88, 3, 5 * kStep - kHdr, false},
        {"a merged hole", 88, 4, 4 * kStep - kHdr, true},
        {"a merged hole with a few bytes over", 88, 4, 4 * kStep - kHdr + 16, true},
        {"more than any block holds", 4096, 40, 0, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        MemoryPool run;
        MemoryPool single;
        for (MemoryPool* pool : {&run, &single})
        {
            if (c.holeData == 0)
                continue;
            std::vector<void*> parts;
            if (c.merged)
            {
                // The absorbed header lies at the hole's end.
                const std::size_t last = 8;
                parts.push_back(
                    pool->Alloc(static_cast<std::ptrdiff_t>(c.holeData - kHdr - last), false));
                parts.push_back(pool->Alloc(static_cast<std::ptrdiff_t>(last), false));
            }
            else
                parts.push_back(pool->Alloc(static_cast<std::ptrdiff_t>(c.holeData), false));
            void* keep = pool->Alloc(16, false);
            ASSERT_NE(keep, nullptr);
            for (void* p : parts)
            {
                ASSERT_NE(p, nullptr);
                std::memset(p, 0x77, MemoryPool::ChunkOf(p)->size);
                pool->Free(p);
            }
        }
        std::vector<void*> out(c.count);
        ASSERT_EQ(run.AllocRun(c.size, c.count, out.data(), false), 1);
        for (std::size_t i = 0; i < c.count; ++i)
        {
            ASSERT_NE(single.Alloc(c.size, false), nullptr);
            EXPECT_TRUE(run.Owns(out[i]));
            EXPECT_TRUE(IsZero(out[i], MemoryPool::ChunkOf(out[i])->size));
            std::memset(out[i], 0x11, static_cast<std::size_t>(c.size));
        }
        if (c.count * (static_cast<std::size_t>(c.size) + kHdr) < MemoryPool::kMinBlockSize)
            EXPECT_EQ(LayoutOf(run), LayoutOf(single));
        else
            for (std::size_t i = 1; i < c.count; ++i)
                EXPECT_EQ(static_cast<std::byte*>(out[i]) - static_cast<std::byte*>(out[i - 1]),
                          c.size + static_cast<std::ptrdiff_t>(kHdr))
                    << "one block holds the whole run";
    }
}

TEST(MemoryPool, AllocRunRefusesWhatItCannotGive)
{
    MemoryPool pool;
    void* out[2] = {};
    EXPECT_EQ(pool.AllocRun(16, 0, out, false), 1) << "nothing asked, nothing taken";
    EXPECT_EQ(pool.firstBlock, nullptr);
    EXPECT_EQ(pool.AllocRun(0, 2, out, false), 0);
    EXPECT_EQ(pool.AllocRun(16, std::size_t{1} << 40, out, false), 0);
    EXPECT_EQ(pool.firstBlock, nullptr);
    {
        HeapSwap swap(&FailingAllocator);
        EXPECT_EQ(pool.AllocRun(16, 2, out, false), 0);
    }
    EXPECT_EQ(pool.firstBlock, nullptr);
    EXPECT_EQ(out[0], nullptr);
}

namespace
{
constexpr std::size_t kBlockOverhead = MemoryPool::kBlockOverhead;

std::uintptr_t Addr(const void* p)
{
    return reinterpret_cast<std::uintptr_t>(p);
}

std::size_t RoundUp8(std::size_t n)
{
    return (n + 7) & ~std::size_t{7};
}

// Each chunk as (block number, offset, size, allocated, dirty when free),
// blocks in chain order, and the free list as (block number, offset).
struct FullLayout
{
    std::vector<std::vector<std::size_t>> chunks;
    std::vector<std::pair<std::size_t, std::size_t>> freeOrder;
    bool operator==(const FullLayout&) const = default;
};

// Block number and offset of address a among blocks of the given (address,
// size) in chain order; a block number past them when none holds it.
template <typename Blocks>
std::pair<std::size_t, std::size_t> PlaceOf(const Blocks& blocks, std::uintptr_t a)
{
    for (std::size_t n = 0; n < blocks.size(); ++n)
        if (a >= blocks[n].first && a < blocks[n].first + blocks[n].second)
            return {n, a - blocks[n].first};
    return {blocks.size(), a};
}

// Chunk by chunk, for a readable failure.
[[maybe_unused]] void PrintTo(const FullLayout& layout, std::ostream* out)
{
    for (const std::vector<std::size_t>& c : layout.chunks)
        *out << "\n  block " << c[0] << " +" << c[1] << " size " << c[2]
             << (c[3] ? " taken" : " free") << (c[4] ? " dirty" : "");
    *out << "\n  free list:";
    for (const auto& [block, offset] : layout.freeOrder)
        *out << ' ' << block << '+' << offset;
}

FullLayout FullLayoutOf(const MemoryPool& pool)
{
    FullLayout layout;
    std::vector<std::pair<std::uintptr_t, std::size_t>> blocks;
    std::size_t blockNumber = 0;
    for (PoolBlock* b = pool.firstBlock; b; b = b->next, ++blockNumber)
    {
        const std::uintptr_t start = Addr(b);
        blocks.push_back({start, b->size});
        for (const PoolChunk* c = MemoryPool::FirstChunkOf(b); Addr(c) < start + b->size;
             c = reinterpret_cast<const PoolChunk*>(Addr(c) + kHdr + c->size))
        {
            const bool allocated = c->link == c;
            layout.chunks.push_back({blockNumber, Addr(c) - start, c->size, allocated ? 1u : 0u,
                                     allocated ? 0u : c->dirty});
        }
    }
    // Bounded, so that a list broken into a loop fails instead of hanging.
    std::size_t left = layout.chunks.size() + 1;
    for (const PoolChunk* c = pool.freeList; c && left > 0; c = c->link, --left)
        layout.freeOrder.push_back(PlaceOf(blocks, Addr(c)));
    return layout;
}

// The pool's rules over plain containers: every chunk by address, first fit
// over the free ones in address order, neighbours merged as they are freed.
// Where the heap puts a new block is the one thing it takes from the real
// pool beside it.
class ReferencePool
{
  public:
    struct Chunk
    {
        std::uint32_t size;
        bool allocated;
        std::uint32_t dirty;
    };
    struct Block
    {
        std::uintptr_t address;
        std::size_t size;
    };

    explicit ReferencePool(const MemoryPool* real) : real(real) {}

    // Header address of the new chunk, or 0.
    std::uintptr_t Alloc(std::size_t size)
    {
        const std::size_t rounded = RoundUp8(size);
        auto it = FirstFit(rounded);
        if (it == chunks.end())
        {
            if (!AddBlock(rounded))
                return 0;
            it = FirstFit(rounded);
        }
        const std::uintptr_t at = it->first;
        Chunk& c = it->second;
        const std::uint32_t dirty = c.dirty;
        if (c.size - rounded >= MemoryPool::kMinSplitExcess)
        {
            const std::uintptr_t rest = at + kHdr + rounded;
            Erase(rest, rest + kHdr);
            chunks[rest] = {static_cast<std::uint32_t>(c.size - rounded - kHdr), false, dirty};
            c.size = static_cast<std::uint32_t>(rounded);
        }
        if (dirty)
            Erase(at + kHdr, at + kHdr + c.size);
        c.allocated = true;
        c.dirty = 0;
        return at;
    }

    bool AllocRun(std::size_t size, std::size_t count, std::vector<std::uintptr_t>* out)
    {
        const std::size_t rounded = RoundUp8(size);
        const std::size_t step = rounded + kHdr;
        const std::size_t span = count * step - kHdr;
        auto it = FirstFit(span);
        if (it == chunks.end())
        {
            if (!AddBlock(span))
                return false;
            it = FirstFit(span);
        }
        std::uintptr_t at = it->first;
        const std::uint32_t dirty = it->second.dirty;
        std::size_t left = it->second.size;
        if (dirty)
            Erase(at + kHdr, at + kHdr + span);
        for (std::size_t i = 0; i < count; ++i)
        {
            std::size_t own = rounded;
            if (i + 1 == count)
            {
                if (left - rounded >= MemoryPool::kMinSplitExcess)
                {
                    const std::uintptr_t rest = at + kHdr + rounded;
                    Erase(rest, rest + kHdr);
                    chunks[rest] = {static_cast<std::uint32_t>(left - rounded - kHdr), false,
                                    dirty};
                }
                else
                    own = left;
            }
            if (dirty && own > rounded)
                Erase(at + kHdr + rounded, at + kHdr + own);
            chunks[at] = {static_cast<std::uint32_t>(own), true, 0};
            out->push_back(at);
            at += step;
            left -= step;
        }
        return true;
    }

    void Free(std::uintptr_t at)
    {
        auto it = chunks.find(at);
        if (it == chunks.end() || !it->second.allocated)
            return;
        Chunk& c = it->second;
        Erase(at + kHdr, at + kHdr + c.size);
        c.allocated = false;
        c.dirty = 0;
        // The free neighbour below absorbs it, or it absorbs those above.
        std::uintptr_t keeper = at;
        const std::uintptr_t below = FreeBefore(at);
        if (below && below + kHdr + chunks[below].size == at)
            keeper = below;
        for (;;)
        {
            const std::uintptr_t next = FreeAfter(keeper);
            if (!next || next != keeper + kHdr + chunks[keeper].size)
                break;
            Absorb(keeper, next);
        }
    }

    std::uintptr_t Realloc(std::uintptr_t at, std::size_t size)
    {
        if (size == chunks[at].size)
            return at;
        const std::uintptr_t fresh = Alloc(size);
        if (fresh)
            Free(at);
        return fresh;
    }

    // Blocks past the first that are one clean free chunk go.
    void Snapshot()
    {
        for (std::size_t i = 1; i < blocks.size();)
        {
            const Block& b = blocks[i];
            const std::uintptr_t first = b.address + MemoryPool::kBlockHeaderSize;
            const Chunk& c = chunks[first];
            const bool clean = !c.dirty || nonzero.lower_bound(first + kHdr) ==
                                               nonzero.lower_bound(b.address + b.size);
            if (!c.allocated && c.size == b.size - kBlockOverhead && clean)
            {
                chunks.erase(first);
                Erase(b.address, b.address + b.size);
                blocks.erase(blocks.begin() + static_cast<std::ptrdiff_t>(i));
            }
            else
                ++i;
        }
    }

    FullLayout Layout() const
    {
        FullLayout layout;
        std::vector<std::pair<std::uintptr_t, std::size_t>> places;
        for (const Block& b : blocks)
            places.push_back({b.address, b.size});
        for (std::size_t n = 0; n < blocks.size(); ++n)
        {
            const Block& b = blocks[n];
            for (auto it = chunks.lower_bound(b.address);
                 it != chunks.end() && it->first < b.address + b.size; ++it)
            {
                const Chunk& c = it->second;
                layout.chunks.push_back({n, it->first - b.address, c.size, c.allocated ? 1u : 0u,
                                         c.allocated ? 0u : c.dirty});
            }
        }
        for (const auto& [at, c] : chunks)
            if (!c.allocated)
                layout.freeOrder.push_back(PlaceOf(places, at));
        return layout;
    }

    std::size_t Bytes() const
    {
        std::size_t total = 0;
        for (const Block& b : blocks)
            total += b.size;
        return total;
    }

    const MemoryPool* real;
    std::map<std::uintptr_t, Chunk> chunks;
    std::vector<Block> blocks;
    // Granules of free data that may hold more than zeros: the headers of
    // absorbed chunks.
    std::set<std::uintptr_t> nonzero;

  private:
    std::map<std::uintptr_t, Chunk>::iterator FirstFit(std::size_t size)
    {
        for (auto it = chunks.begin(); it != chunks.end(); ++it)
            if (!it->second.allocated && it->second.size >= size)
                return it;
        return chunks.end();
    }

    std::uintptr_t FreeBefore(std::uintptr_t at) const
    {
        for (auto it = std::make_reverse_iterator(chunks.lower_bound(at)); it != chunks.rend();
             ++it)
            if (!it->second.allocated)
                return it->first;
        return 0;
    }

    std::uintptr_t FreeAfter(std::uintptr_t at) const
    {
        for (auto it = chunks.upper_bound(at); it != chunks.end(); ++it)
            if (!it->second.allocated)
                return it->first;
        return 0;
    }

    // The absorbed header stays in the keeper's data: its size always, its
    // link when a free chunk followed it.
    void Absorb(std::uintptr_t keeper, std::uintptr_t next)
    {
        if (FreeAfter(next))
            nonzero.insert(next);
        nonzero.insert(next + 8);
        chunks[keeper].size += static_cast<std::uint32_t>(kHdr + chunks[next].size);
        chunks[keeper].dirty = 1;
        chunks.erase(next);
    }

    void Erase(std::uintptr_t from, std::uintptr_t to)
    {
        nonzero.erase(nonzero.lower_bound(from), nonzero.lower_bound(to));
    }

    bool AddBlock(std::size_t size)
    {
        const std::size_t total = Bytes();
        const std::size_t growth = RoundUp8(std::min(total / 4, std::size_t{4} << 20));
        const std::size_t blockSize = std::max(
            {RoundUp8(size) + kBlockOverhead, std::size_t{MemoryPool::kMinBlockSize}, growth});
        // The heap chose the address; the real pool's new block must match.
        const PoolBlock* b = real->firstBlock;
        for (std::size_t i = 0; b && i < blocks.size(); ++i)
            b = b->next;
        if (!b || b->size != blockSize)
            return false;
        blocks.push_back({Addr(b), blockSize});
        chunks[Addr(b) + MemoryPool::kBlockHeaderSize] = {
            static_cast<std::uint32_t>(blockSize - kBlockOverhead), false, 0};
        return true;
    }
};

// Next of a small fixed generator, so that every machine runs the same steps.
std::uint32_t NextRandom(std::uint64_t* state)
{
    *state = *state * 6364136223846793005u + 1442695040888963407u;
    return static_cast<std::uint32_t>(*state >> 33);
}

// Puts the blocks back from their shadows and frees those added since, as
// a checkpoint does, then hands the pool the free-list head of then.
void RestoreFromShadows(MemoryPool* pool, PoolChunk* head)
{
    std::vector<PoolBlock*> live;
    for (PoolBlock* b = pool->firstBlock; b; b = b->next)
        live.push_back(b);
    // The chain is followed as it is put back.
    for (PoolBlock* b = pool->firstBlock; b; b = b->next)
        if (b->shadow)
            std::memcpy(b, b->shadow, b->size);
    for (PoolBlock* b : live)
    {
        bool linked = false;
        for (PoolBlock* c = pool->firstBlock; c && !linked; c = c->next)
            linked = c == b;
        if (!linked)
            pool->DiscardBlock(b);
    }
    pool->RestoreFreeList(head);
}
} // namespace

// Random steps on the pool and on the plain model of its rules, side by
// side: after every step both hold the same chunks, the same free list in
// the same order, with the same dirty marks.
TEST(MemoryPool, RandomStepsKeepTheLayoutOfAnAddressOrderedFirstFitList)
{
    struct Case
    {
        const char* name;
        std::uint64_t seed;
        int steps;
        // Weights of the steps: allocate, allocate a run, free, reallocate,
        // snapshot, put back the last snapshot.
        int alloc, run, free, realloc, snapshot, restore;
        std::size_t maxSize;
        // One allocation in this many asks for more than a block holds.
        int largeEvery;
    };
    const Case cases[] = {
        {"small chunks, freed as often as taken", 1, 2000, 10, 0, 10, 0, 0, 0, 200, 0},
        {"mostly frees after a build-up", 2, 2000, 6, 1, 12, 2, 0, 0, 400, 0},
        {"runs and reallocations", 3, 2000, 6, 3, 8, 5, 0, 0, 300, 0},
        {"requests past a block add blocks", 4, 1500, 8, 1, 8, 2, 0, 0, 3000, 40},
        {"snapshots and lists put back wholesale", 5, 2000, 8, 2, 8, 2, 1, 1, 500, 60},
        {"frequent restores", 6, 1500, 6, 1, 10, 1, 2, 3, 200, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        MemoryPool pool;
        pool.keepShadows = 1;
        ReferencePool model(&pool);
        std::uint64_t random = c.seed;
        std::vector<void*> live;
        // The last snapshot: the model, the live chunks and the list head.
        ReferencePool savedModel(&pool);
        std::vector<void*> savedLive;
        PoolChunk* savedHead = nullptr;
        bool saved = false;
        const int total = c.alloc + c.run + c.free + c.realloc + c.snapshot + c.restore;
        for (int step = 0; step < c.steps; ++step)
        {
            SCOPED_TRACE(step);
            int pick = static_cast<int>(NextRandom(&random) % static_cast<std::uint32_t>(total));
            auto size = [&]() -> std::size_t
            {
                if (c.largeEvery &&
                    NextRandom(&random) % static_cast<std::uint32_t>(c.largeEvery) == 0)
                    return MemoryPool::kMinBlockSize + NextRandom(&random) % 20000;
                return 1 + NextRandom(&random) % c.maxSize;
            };
            // The model stays under the size of mapped blocks, and the
            // layouts compared after each step stay short.
            if ((model.Bytes() > (std::size_t{3} << 20) || live.size() > 300) &&
                pick < c.alloc + c.run)
                pick = c.alloc + c.run;
            if ((pick -= c.alloc) < 0)
            {
                const std::size_t n = size();
                void* p = pool.Alloc(static_cast<std::ptrdiff_t>(n), true);
                ASSERT_NE(p, nullptr);
                ASSERT_EQ(Addr(p), model.Alloc(n) + kHdr);
                ASSERT_TRUE(IsZero(p, MemoryPool::ChunkOf(p)->size));
                std::memset(p, 0xC3, n);
                live.push_back(p);
            }
            else if ((pick -= c.run) < 0)
            {
                const std::size_t n = 1 + NextRandom(&random) % c.maxSize;
                const std::size_t count = 1 + NextRandom(&random) % 12;
                std::vector<void*> out(count);
                ASSERT_EQ(pool.AllocRun(static_cast<std::ptrdiff_t>(n), count, out.data(), true),
                          1);
                std::vector<std::uintptr_t> expected;
                ASSERT_TRUE(model.AllocRun(n, count, &expected));
                for (std::size_t i = 0; i < count; ++i)
                {
                    ASSERT_EQ(Addr(out[i]), expected[i] + kHdr);
                    std::memset(out[i], 0x3C, n);
                    live.push_back(out[i]);
                }
            }
            else if ((pick -= c.free) < 0)
            {
                if (live.empty())
                    continue;
                const std::size_t i = NextRandom(&random) % live.size();
                void* p = live[i];
                live[i] = live.back();
                live.pop_back();
                pool.Free(p);
                model.Free(Addr(p) - kHdr);
                // Freed twice, and a pointer inside a chunk: both ignored.
                pool.Free(p);
                if (!live.empty())
                    pool.Free(static_cast<std::byte*>(live[0]) + 8);
            }
            else if ((pick -= c.realloc) < 0)
            {
                if (live.empty())
                    continue;
                const std::size_t i = NextRandom(&random) % live.size();
                const std::size_t n = size();
                void* p = pool.Realloc(live[i], static_cast<std::ptrdiff_t>(n), true);
                ASSERT_NE(p, nullptr);
                ASSERT_EQ(Addr(p), model.Realloc(Addr(live[i]) - kHdr, n) + kHdr);
                live[i] = p;
            }
            else if ((pick -= c.snapshot) < 0)
            {
                pool.Snapshot();
                model.Snapshot();
                savedModel = model;
                savedLive = live;
                savedHead = pool.freeList;
                saved = true;
            }
            else if (saved)
            {
                RestoreFromShadows(&pool, savedHead);
                model = savedModel;
                live = savedLive;
            }
            ASSERT_EQ(FullLayoutOf(pool), model.Layout());
        }
        for (void* p : live)
            EXPECT_TRUE(pool.Owns(p));
    }
}

// The index beside the pool stays a small part of it, however the pool is
// cut up.
TEST(MemoryPool, SideIndexIsASmallFractionOfThePool)
{
    MemoryPool pool;
    std::vector<void*> chunks;
    for (int i = 0; i < 60000; ++i)
        chunks.push_back(pool.Alloc(8 + 8 * (i % 5), false));
    // Every other chunk freed: as many free chunks as can be.
    for (std::size_t i = 0; i < chunks.size(); i += 2)
        pool.Free(chunks[i]);
    std::size_t poolBytes = 0;
    for (const PoolBlock* b = pool.firstBlock; b; b = b->next)
        poolBytes += b->size;
    ASSERT_GT(FreeChunks(pool).size(), 29000u);
    EXPECT_GT(pool.IndexBytes(), 0u);
    EXPECT_LE(pool.IndexBytes(), poolBytes / 32);
}
