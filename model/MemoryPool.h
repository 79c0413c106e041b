#pragma once
// Sub-allocator of documents, views and the MIDI player: large zero-filled
// blocks from the process heap, handed out as small zero-filled chunks, first
// fit over an address-ordered free list. A pool can keep a shadow copy of each
// block, against which undo finds what an edit changed; a block with a shadow
// is watched (PoolWriteWatch), so that undo compares only what was written.
// A side index outside the blocks (FreeChunkIndex) finds a freed chunk's
// place in the list and a pointer's block without walking either.
#include "model/FreeChunkIndex.h"

#include <cstddef>
#include <cstdint>

// Header of every chunk. While allocated, link holds the chunk's own address;
// while free, the next free chunk (null at the end).
struct PoolChunk
{
    PoolChunk* link;
    std::uint32_t size; // data bytes, a multiple of 8
    // Free chunks only: nonzero when the data may hold more than zeros (the
    // header of a neighbour it absorbed). Zero while allocated.
    std::uint32_t dirty;
};

// Header of every block; the block's first chunk follows it.
struct PoolBlock
{
    PoolBlock* self;
    PoolBlock* next;
    std::uint32_t size; // bytes of the whole block, header included
    // kMappedBlock, kMappedShadow: which of the two came from the system's
    // page mapping rather than the heap.
    std::uint32_t mapped;
    PoolBlock* shadow; // copy of the whole block, or null
};

class MemoryPool
{
  public:
    static constexpr std::size_t kGranule = 8;
    static constexpr std::size_t kBlockHeaderSize = sizeof(PoolBlock);
    static constexpr std::size_t kChunkHeaderSize = sizeof(PoolChunk);
    // A new block's first chunk holds the block size less this.
    static constexpr std::size_t kBlockOverhead = kBlockHeaderSize + kChunkHeaderSize;
    static constexpr std::uint32_t kMinBlockSize = 65536;
    // A free remainder is split off only when it holds a header and one granule.
    static constexpr std::size_t kMinSplitExcess = kChunkHeaderSize + kGranule;
    // Largest request whose block size still fits the 32-bit size field.
    static constexpr std::size_t kMaxRequest = 0xFFFFFFF0u - kBlockOverhead;

    static_assert(kBlockHeaderSize % kGranule == 0 && kChunkHeaderSize % kGranule == 0,
                  "chunk data must stay 8-byte aligned");

    explicit MemoryPool(const char* poolName = "UNKNOWN");
    ~MemoryPool();
    MemoryPool(const MemoryPool&) = delete;
    MemoryPool& operator=(const MemoryPool&) = delete;

    // size zero bytes, or null for a size below 1, a rejected pool or exhaustion.
    void* Alloc(std::ptrdiff_t size, bool withShadows);
    void* Alloc(std::ptrdiff_t size) { return Alloc(size, keepShadows != 0); }
    // count chunks of size bytes each, side by side in one free chunk, as
    // count calls of Alloc taking them from it would leave them; their data
    // addresses go to out. 0, with nothing taken, when they cannot be had.
    int AllocRun(std::ptrdiff_t size, std::size_t count, void** out, bool withShadows);
    void Free(void* data);
    void* Realloc(void* data, std::ptrdiff_t size, bool withShadows);
    // 1 when count items of size can be allocated without a further block.
    int Reserve(std::ptrdiff_t size, std::ptrdiff_t count, bool withShadows);
    int AddBlock(std::size_t size, bool withShadows);
    void ReturnToFreeList(PoolChunk* chunk);
    void Snapshot();
    // Frees every shadow; blocks get none until the next Snapshot.
    void DropShadows();
    void ReleaseAll(int flag = 0);

    // The zero-filling heap allocation behind blocks and shadows; tests swap
    // it to simulate an exhausted heap.
    using HeapAllocator = void* (*)(std::size_t count, std::size_t size);
    static HeapAllocator heapAllocator;
    // Blocks of this size and more are mapped apart (on large pages where
    // the system has them) while heapAllocator is the default: a large
    // score's pool then fills without a page fault every 4 KB.
    static constexpr std::size_t kMappedBlockSize = std::size_t{2} << 20;
    // Mapped memory of freed blocks and shadows is kept, up to this many
    // bytes, for the large blocks of later pools; such a block's chunks are
    // cleared as they are handed out rather than all at once.
    static constexpr std::size_t kKeptMemoryCap = std::size_t{256} << 20;
    static std::size_t KeptMemoryBytes();
    static void ReleaseKeptMemory();
    // Mapped memory of at least size bytes (whole large pages) for a buffer
    // whose bytes need not be zero: kept memory when there is some; null
    // when size is below kMappedBlockSize or none can be mapped. *mapped
    // gets the size to give back with KeepBufferMemory.
    static void* TakeBufferMemory(std::size_t size, std::size_t* mapped);
    static void KeepBufferMemory(void* memory, std::size_t mapped);
    static constexpr std::uint32_t kMappedBlock = 1;
    static constexpr std::uint32_t kMappedShadow = 2;
    // Frees the block and its shadow, each as it was allocated.
    static void FreeBlock(PoolBlock* block);
    static void FreeShadow(PoolBlock* block);
    // Frees a block of this pool (already unlinked) and moves blockEpoch on.
    void DiscardBlock(PoolBlock* block);
    // Sets the free-list head after the list was put back wholesale (its
    // chunks' bytes restored from elsewhere): the side index is built again
    // from it when next needed.
    void RestoreFreeList(PoolChunk* head);
    // Bytes held by the side index.
    std::size_t IndexBytes() const { return index.Bytes(); }

    bool IsValid() const { return self == this; }
    // True when data is the address of an allocated chunk of this pool.
    bool Owns(const void* data) const;

    static PoolChunk* ChunkOf(const void* data)
    {
        return reinterpret_cast<PoolChunk*>(
            const_cast<std::byte*>(static_cast<const std::byte*>(data) - kChunkHeaderSize));
    }
    static std::byte* DataOf(PoolChunk* chunk)
    {
        return reinterpret_cast<std::byte*>(chunk) + kChunkHeaderSize;
    }
    static PoolChunk* FirstChunkOf(PoolBlock* block)
    {
        return reinterpret_cast<PoolChunk*>(reinterpret_cast<std::byte*>(block) + kBlockHeaderSize);
    }

    MemoryPool* self;
    PoolBlock* firstBlock;
    PoolChunk* freeList;
    const char* name;
    std::uint8_t keepShadows;
    // Set while no snapshot is kept: new blocks get no shadow.
    std::uint8_t shadowsDeferred;
    // Moves on whenever a block of the pool is freed: a block pointer kept
    // since an equal epoch still names a block of the pool.
    std::uint32_t blockEpoch;

  private:
    PoolChunk* FindFit(std::size_t rounded, PoolChunk** previous);
    // FindFit, with a new block when nothing fits; null when none can be had.
    PoolChunk* FitOrGrow(std::size_t bytes, PoolChunk** previous, bool withShadows);
    bool LiesInBlock(const void* data) const;
    void UnlinkFree(PoolChunk* chunk);
    // mayBuild: build the index when the walk to the chunk's place is long.
    void InsertFree(PoolChunk* chunk, bool mayBuild);
    // The last free chunk below chunk (null: none), or chunk itself when
    // the list is walked and mayBuild has the index built instead.
    PoolChunk* WalkBelow(const PoolChunk* chunk, bool mayBuild);
    bool MergeAfter(PoolChunk* p);
    // The free list changed from chunk to its remainder rest (null: none).
    void Replaced(PoolChunk* chunk, PoolChunk* rest);

    FreeChunkIndex index;
};
