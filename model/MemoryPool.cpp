#include "model/MemoryPool.h"

#include "model/PoolWriteWatch.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <sys/mman.h>

namespace
{
constexpr std::size_t kMaxGrowthBlock = std::size_t{4} << 20;
// Free chunks walked in the list before the side index is built: a pool
// whose list stays short (one being loaded) never needs it.
constexpr int kWalkBeforeIndex = 32;

std::uintptr_t Address(const void* p)
{
    return reinterpret_cast<std::uintptr_t>(p);
}

std::size_t RoundUp(std::size_t size)
{
    return (size + MemoryPool::kGranule - 1) & ~(MemoryPool::kGranule - 1);
}

bool AllZero(const std::byte* p, std::size_t n)
{
    return std::all_of(p, p + n, [](std::byte b) { return b == std::byte{0}; });
}

// Mapped memory of freed blocks and shadows, kept (up to a cap) for the
// next large block: a document opened after another one closed then does
// not wait for the system to clear fresh pages again. Kept memory holds
// what its last pool left. Mapped blocks take at least one large page, so
// the slots can hold the cap's worth of the smallest: a large score's many
// blocks are all kept, not only a few of them.
constexpr int kKeptSlots =
    static_cast<int>(MemoryPool::kKeptMemoryCap / MemoryPool::kMappedBlockSize);
constexpr std::size_t kKeptBytesCap = MemoryPool::kKeptMemoryCap;

struct KeptMapping
{
    void* memory = nullptr;
    std::size_t size = 0;
};

std::mutex gKeptMutex;
KeptMapping gKeptMappings[kKeptSlots];

// Kept mappings are read and written only while the lock is held, and only
// with whole large pages.
void* TakeKeptMapping(std::size_t size)
{
    std::lock_guard<std::mutex> lock(gKeptMutex);
    KeptMapping* best = nullptr;
    for (KeptMapping& s : gKeptMappings)
        if (s.memory && s.size >= size && (!best || s.size < best->size))
            best = &s;
    if (!best)
        return nullptr;
    void* memory = best->memory;
    if (best->size > size)
        ::munmap(static_cast<std::byte*>(memory) + size, best->size - size);
    *best = KeptMapping{};
    return memory;
}

// Keeps the mapping unless it is larger than the cap; smaller kept ones go
// to make room, so that the largest recent ones stay.
void KeepMapping(void* memory, std::size_t size)
{
    KeptMapping dropped[kKeptSlots + 1];
    int drops = 0;
    if (size <= kKeptBytesCap)
    {
        std::lock_guard<std::mutex> lock(gKeptMutex);
        std::size_t held = 0;
        for (const KeptMapping& s : gKeptMappings)
            held += s.size;
        for (;;)
        {
            KeptMapping* slot = nullptr;
            KeptMapping* smallest = nullptr;
            for (KeptMapping& s : gKeptMappings)
                if (!s.memory)
                    slot = &s;
                else if (!smallest || s.size < smallest->size)
                    smallest = &s;
            if (slot && held + size <= kKeptBytesCap)
            {
                *slot = KeptMapping{memory, size};
                memory = nullptr;
                break;
            }
            if (!smallest || smallest->size > size)
                break;
            held -= smallest->size;
            dropped[drops++] = *smallest;
            *smallest = KeptMapping{};
        }
    }
    if (memory)
        dropped[drops++] = KeptMapping{memory, size};
    for (int i = 0; i < drops; ++i)
        ::munmap(dropped[i].memory, dropped[i].size);
}

// Memory for a block or a shadow of size bytes; *mapped says whether it was
// mapped apart. Large sizes are mapped on large pages, so that filling
// them takes a page fault every 2 MB instead of every 4 KB. Zero-filled
// unless mayReuse lets a kept mapping serve: *reused then says that its
// bytes are left as they were.
void* NewBlockMemory(std::size_t size, bool* mapped, bool mayReuse = false, bool* reused = nullptr)
{
    *mapped = false;
    if (reused)
        *reused = false;
    if (size >= MemoryPool::kMappedBlockSize && MemoryPool::heapAllocator == &std::calloc)
    {
        void* kept = mayReuse ? TakeKeptMapping(size) : nullptr;
        if (kept)
        {
            *mapped = true;
            if (reused)
                *reused = true;
            return kept;
        }
        void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p != MAP_FAILED)
        {
#ifdef MADV_HUGEPAGE
            ::madvise(p, size, MADV_HUGEPAGE);
#endif
            *mapped = true;
            return p;
        }
    }
    return MemoryPool::heapAllocator(1, size);
}

void ReleaseBlockMemory(void* p, std::size_t size, bool mapped)
{
    if (!p)
        return;
    if (mapped)
        KeepMapping(p, size);
    else
        std::free(p);
}

// Mapped blocks take whole large pages.
std::size_t MappedRound(std::size_t size)
{
    const std::size_t page = MemoryPool::kMappedBlockSize;
    return size >= page && MemoryPool::heapAllocator == &std::calloc
               ? (size + page - 1) & ~(page - 1)
               : size;
}

// A shadow for the block, or null. One about to be filled from the block
// may have kept memory; otherwise it comes zero-filled.
PoolBlock* NewShadow(PoolBlock* block, bool filledNext)
{
    bool mapped = false;
    bool reused = false;
    auto* shadow =
        static_cast<PoolBlock*>(NewBlockMemory(block->size, &mapped, filledNext, &reused));
    if (shadow)
    {
        block->mapped = (block->mapped & ~MemoryPool::kMappedShadow) |
                        (mapped ? MemoryPool::kMappedShadow : 0u);
        block->shadow = shadow;
    }
    return shadow;
}

} // namespace

MemoryPool::HeapAllocator MemoryPool::heapAllocator = &std::calloc;

void* MemoryPool::TakeBufferMemory(std::size_t size, std::size_t* mapped)
{
    *mapped = 0;
    if (size < kMappedBlockSize || heapAllocator != &std::calloc)
        return nullptr;
    const std::size_t rounded = MappedRound(size);
    bool isMapped = false;
    void* memory = NewBlockMemory(rounded, &isMapped, true);
    if (memory && !isMapped)
    {
        std::free(memory);
        return nullptr;
    }
    if (memory)
        *mapped = rounded;
    return memory;
}

void MemoryPool::KeepBufferMemory(void* memory, std::size_t mapped)
{
    if (memory && mapped)
        KeepMapping(memory, mapped);
}

std::size_t MemoryPool::KeptMemoryBytes()
{
    std::lock_guard<std::mutex> lock(gKeptMutex);
    std::size_t held = 0;
    for (const KeptMapping& s : gKeptMappings)
        held += s.size;
    return held;
}

void MemoryPool::ReleaseKeptMemory()
{
    KeptMapping dropped[kKeptSlots];
    {
        std::lock_guard<std::mutex> lock(gKeptMutex);
        std::copy(std::begin(gKeptMappings), std::end(gKeptMappings), dropped);
        std::fill(std::begin(gKeptMappings), std::end(gKeptMappings), KeptMapping{});
    }
    for (const KeptMapping& s : dropped)
        if (s.memory)
            ::munmap(s.memory, s.size);
}

void MemoryPool::FreeShadow(PoolBlock* block)
{
    PoolWriteWatch::Unwatch(block);
    ReleaseBlockMemory(block->shadow, block->size, (block->mapped & kMappedShadow) != 0);
    block->shadow = nullptr;
    block->mapped &= ~kMappedShadow;
}

void MemoryPool::FreeBlock(PoolBlock* block)
{
    if (!block)
        return;
    FreeShadow(block);
    ReleaseBlockMemory(block, block->size, (block->mapped & kMappedBlock) != 0);
}

MemoryPool::MemoryPool(const char* poolName)
    : self(this), firstBlock(nullptr), freeList(nullptr), name(poolName), keepShadows(0),
      shadowsDeferred(0), blockEpoch(0)
{
}

void MemoryPool::DiscardBlock(PoolBlock* block)
{
    ++blockEpoch;
    index.RemoveBlock(block);
    FreeBlock(block);
}

void MemoryPool::RestoreFreeList(PoolChunk* head)
{
    freeList = head;
    index.Invalidate();
}

MemoryPool::~MemoryPool()
{
    ReleaseAll();
}

bool MemoryPool::LiesInBlock(const void* data) const
{
    const std::uintptr_t a = Address(data);
    if (a % kGranule != 0)
        return false;
    const PoolBlock* b = index.BlockHolding(a);
    return b && b->self == b && a >= Address(b) + kBlockOverhead;
}

bool MemoryPool::Owns(const void* data) const
{
    if (!IsValid() || !data || !LiesInBlock(data))
        return false;
    const PoolChunk* c = ChunkOf(data);
    return c->link == c;
}

PoolChunk* MemoryPool::FindFit(std::size_t rounded, PoolChunk** previous)
{
    // The first few chunks of the list are tried before the index: while a
    // pool fills, the head mostly fits.
    constexpr int kWalkedFirst = 4;
    const int walk = index.Built() ? kWalkedFirst : kWalkBeforeIndex;
    PoolChunk* prev = nullptr;
    int walked = 0;
    for (PoolChunk* c = freeList; c; prev = c, c = c->link)
    {
        if (c->size >= rounded)
        {
            *previous = prev;
            return c;
        }
        if (++walked == walk && (index.Current(freeList) || index.Build(freeList)))
        {
            c = index.FirstFit(rounded);
            if (c)
                *previous = index.Before(c);
            return c;
        }
    }
    return nullptr;
}

// Out of line: while a pool fills, the head of the list mostly fits, and
// the callers' fast path then keeps its registers.
__attribute__((noinline)) PoolChunk* MemoryPool::FitOrGrow(std::size_t bytes, PoolChunk** previous,
                                                           bool withShadows)
{
    if (PoolChunk* chunk = FindFit(bytes, previous))
        return chunk;
    if (!AddBlock(bytes, withShadows))
        return nullptr;
    return FindFit(bytes, previous);
}

void* MemoryPool::Alloc(std::ptrdiff_t size, bool withShadows)
{
    if (!IsValid() || size < 1 || static_cast<std::size_t>(size) > kMaxRequest)
        return nullptr;
    const std::size_t rounded = RoundUp(static_cast<std::size_t>(size));
    PoolChunk* prev = nullptr;
    PoolChunk* chunk = freeList;
    if ((!chunk || chunk->size < rounded) && !(chunk = FitOrGrow(rounded, &prev, withShadows)))
        return nullptr;
    const std::size_t excess = chunk->size - rounded;
    if (excess >= kMinSplitExcess)
    {
        auto* rest = reinterpret_cast<PoolChunk*>(DataOf(chunk) + rounded);
        rest->link = chunk->link;
        rest->size = static_cast<std::uint32_t>(excess - kChunkHeaderSize);
        rest->dirty = chunk->dirty;
        chunk->link = rest;
        chunk->size = static_cast<std::uint32_t>(rounded);
        Replaced(chunk, rest);
    }
    else
        Replaced(chunk, nullptr);
    if (prev)
        prev->link = chunk->link;
    else
        freeList = chunk->link;
    chunk->link = chunk;
    // The whole chunk, not only the request: an unsplit tail may hold a
    // header left inside a merged free chunk. A clean chunk is zero already
    // (fresh from the zero-filled heap, or zeroed when it was freed).
    if (chunk->dirty)
        std::memset(DataOf(chunk), 0, chunk->size);
    chunk->dirty = 0;
    return DataOf(chunk);
}

int MemoryPool::AllocRun(std::ptrdiff_t size, std::size_t count, void** out, bool withShadows)
{
    if (!IsValid() || size < 1 || static_cast<std::size_t>(size) > kMaxRequest)
        return 0;
    if (count == 0)
        return 1;
    const std::size_t rounded = RoundUp(static_cast<std::size_t>(size));
    const std::size_t step = rounded + kChunkHeaderSize;
    std::size_t whole = 0;
    if (__builtin_mul_overflow(count, step, &whole) || whole > kMaxRequest + kChunkHeaderSize)
        return 0;
    const std::size_t span = whole - kChunkHeaderSize;
    PoolChunk* prev = nullptr;
    PoolChunk* chunk = freeList;
    if ((!chunk || chunk->size < span) && !(chunk = FitOrGrow(span, &prev, withShadows)))
        return 0;
    PoolChunk* const start = chunk;
    PoolChunk* const after = chunk->link;
    const std::uint32_t dirty = chunk->dirty;
    const std::size_t left = chunk->size - (whole - step);
    // Cleared at once; the headers inside are written below.
    if (dirty)
        std::memset(DataOf(chunk), 0, span);
    // Headers after the first lie in the free chunk's data, zero by now:
    // their dirty fields need no store.
    chunk->dirty = 0;
    const auto own32 = static_cast<std::uint32_t>(rounded);
    for (void** const last = out + (count - 1); out != last; ++out)
    {
        chunk->link = chunk;
        chunk->size = own32;
        *out = DataOf(chunk);
        chunk = reinterpret_cast<PoolChunk*>(reinterpret_cast<std::byte*>(chunk) + step);
    }
    // The last chunk takes the free chunk's remainder unless it can be
    // split off; left counts its data bytes and that remainder.
    PoolChunk* rest = nullptr;
    std::size_t own = rounded;
    const std::size_t excess = left - rounded;
    if (excess >= kMinSplitExcess)
    {
        rest = reinterpret_cast<PoolChunk*>(DataOf(chunk) + rounded);
        rest->link = after;
        rest->size = static_cast<std::uint32_t>(excess - kChunkHeaderSize);
        rest->dirty = dirty;
    }
    else
    {
        own = left;
        if (dirty && own > rounded)
            std::memset(DataOf(chunk) + rounded, 0, own - rounded);
    }
    chunk->link = chunk;
    chunk->size = static_cast<std::uint32_t>(own);
    *out = DataOf(chunk);
    PoolChunk* const next = rest ? rest : after;
    Replaced(start, rest);
    if (prev)
        prev->link = next;
    else
        freeList = next;
    return 1;
}

void MemoryPool::Free(void* data)
{
    if (!Owns(data))
        return;
    ReturnToFreeList(ChunkOf(data));
}

void* MemoryPool::Realloc(void* data, std::ptrdiff_t size, bool withShadows)
{
    if (!data)
        return Alloc(size, withShadows);
    if (!Owns(data))
        return nullptr;
    PoolChunk* old = ChunkOf(data);
    if (size == static_cast<std::ptrdiff_t>(old->size))
        return data;
    void* fresh = Alloc(size, withShadows);
    if (!fresh)
        return nullptr;
    std::memcpy(fresh, data, std::min<std::size_t>(static_cast<std::size_t>(size), old->size));
    if (IsValid() && old->link == old)
        ReturnToFreeList(old);
    return fresh;
}

int MemoryPool::Reserve(std::ptrdiff_t size, std::ptrdiff_t count, bool withShadows)
{
    if (!IsValid() || size < 1 || static_cast<std::size_t>(size) > kMaxRequest)
        return 0;
    if (count < 1)
        return 1;
    const std::size_t rounded = RoundUp(static_cast<std::size_t>(size));
    const std::size_t item = rounded + kChunkHeaderSize;
    std::size_t total = 0;
    for (const PoolChunk* c = freeList; c; c = c->link)
    {
        if (c->size >= rounded && c->size < item)
            total += 1;
        else
            total += c->size / item;
        if (total >= static_cast<std::size_t>(count))
            return 1;
    }
    // One block, but one that really holds the missing items, so that a
    // success is not reported for room that is not there.
    const std::size_t missing = static_cast<std::size_t>(count) - total;
    if (missing > kMaxRequest / item)
        return 0;
    return AddBlock(missing * item, withShadows);
}

int MemoryPool::AddBlock(std::size_t size, bool withShadows)
{
    if (!IsValid() || size > kMaxRequest)
        return 0;
    PoolBlock** tail = &firstBlock;
    std::size_t total = 0;
    for (PoolBlock* b = firstBlock; b; b = b->next)
    {
        if (b->self != b)
            return 0;
        total += b->size;
        tail = &b->next;
    }
    // Blocks grow with the pool (up to kMaxGrowthBlock), so that a large
    // document has few blocks and first fit few block tails to pass over.
    const std::size_t growth = RoundUp(std::min(total / 4, kMaxGrowthBlock));
    const std::size_t blockSize =
        MappedRound(std::max({RoundUp(size) + kBlockOverhead, std::size_t{kMinBlockSize}, growth}));
    if (blockSize > 0xFFFFFFF8u)
        return 0;
    // A block whose shadow is made now must come zero-filled: the shadow
    // copies its header only.
    const bool shadowNow = withShadows && !shadowsDeferred;
    bool mapped = false;
    bool reused = false;
    auto* block = static_cast<PoolBlock*>(NewBlockMemory(blockSize, &mapped, !shadowNow, &reused));
    if (!block)
        return 0;
    // Kept memory still holds its last pool's block header: links to that
    // pool's next block and shadow.
    if (reused)
        std::memset(block, 0, kBlockOverhead);
    block->size = static_cast<std::uint32_t>(blockSize);
    block->mapped = mapped ? kMappedBlock : 0;
    PoolBlock* shadow = nullptr;
    if (shadowNow)
    {
        shadow = NewShadow(block, false);
        if (!shadow)
        {
            FreeBlock(block);
            return 0;
        }
    }
    block->self = block;
    *tail = block;
    index.AddBlock(block);
    PoolChunk* first = FirstChunkOf(block);
    first->size = static_cast<std::uint32_t>(blockSize - kBlockOverhead);
    // Fresh memory is zero already; kept memory is cleared chunk by chunk
    // as it is handed out.
    InsertFree(first, false);
    if (reused)
        first->dirty = 1;
    if (shadow)
    {
        std::memcpy(shadow, block, kBlockOverhead);
        PoolWriteWatch::Watch(block);
    }
    return 1;
}

bool MemoryPool::MergeAfter(PoolChunk* p)
{
    bool absorbed = false;
    while (p->link && Address(p->link) == Address(DataOf(p)) + p->size)
    {
        PoolChunk* next = p->link;
        p->size += next->size + static_cast<std::uint32_t>(kChunkHeaderSize);
        p->link = next->link;
        p->dirty = 1;
        if (index.Built())
            index.Remove(next);
        absorbed = true;
    }
    if (absorbed && index.Built())
        index.Resized(p);
    return absorbed;
}

void MemoryPool::ReturnToFreeList(PoolChunk* chunk)
{
    std::memset(DataOf(chunk), 0, chunk->size);
    InsertFree(chunk, true);
}

void MemoryPool::Replaced(PoolChunk* chunk, PoolChunk* rest)
{
    // Checked here, inline: most pools never build the index.
    if (!index.Built())
        return;
    if (rest)
        index.Replace(chunk, rest);
    else
        index.Remove(chunk);
}

PoolChunk* MemoryPool::WalkBelow(const PoolChunk* chunk, bool mayBuild)
{
    if (!freeList || Address(chunk) < Address(freeList))
        return nullptr;
    PoolChunk* q = freeList;
    int walked = 0;
    while (q->link && Address(q->link) < Address(chunk))
    {
        if (mayBuild && ++walked == kWalkBeforeIndex && index.Build(freeList))
            return const_cast<PoolChunk*>(chunk);
        q = q->link;
    }
    return q;
}

void MemoryPool::InsertFree(PoolChunk* chunk, bool mayBuild)
{
    chunk->link = nullptr;
    chunk->dirty = 0;
    PoolChunk* q = nullptr;
    if ((index.Built() && index.Current(freeList)) || (q = WalkBelow(chunk, mayBuild)) == chunk)
        q = index.Before(chunk);
    PoolChunk* p = chunk;
    if (q)
    {
        chunk->link = q->link;
        q->link = chunk;
        p = q;
    }
    else
    {
        chunk->link = freeList;
        freeList = chunk;
    }
    if (index.Built())
        index.Insert(chunk);
    if (!MergeAfter(p) && p != chunk)
        MergeAfter(chunk);
}

void MemoryPool::UnlinkFree(PoolChunk* chunk)
{
    if (index.Current(freeList))
    {
        if (!index.Contains(chunk))
            return;
        if (PoolChunk* prev = index.Before(chunk))
            prev->link = chunk->link;
        else
            freeList = chunk->link;
        index.Remove(chunk);
        return;
    }
    PoolChunk* prev = nullptr;
    for (PoolChunk* c = freeList; c; prev = c, c = c->link)
    {
        if (c != chunk)
            continue;
        if (prev)
            prev->link = c->link;
        else
            freeList = c->link;
        return;
    }
}

void MemoryPool::Snapshot()
{
    if (!IsValid())
        return;
    shadowsDeferred = 0;
    // Spare blocks go first: unlinking their chunks writes into the free
    // chunks of other blocks, whose shadows must hold that.
    PoolBlock* prev = nullptr;
    PoolBlock* b = firstBlock;
    while (b && b->self == b)
    {
        PoolBlock* next = b->next;
        PoolChunk* first = FirstChunkOf(b);
        const bool spare = prev && first->size == b->size - kBlockOverhead &&
                           first->link != first &&
                           (!first->dirty || AllZero(DataOf(first), first->size));
        if (spare)
        {
            UnlinkFree(first);
            prev->next = next;
            DiscardBlock(b);
        }
        else
            prev = b;
        b = next;
    }
    for (b = firstBlock; b && b->self == b; b = b->next)
    {
        if (keepShadows && !b->shadow)
            NewShadow(b, true);
        if (b->shadow)
        {
            std::memcpy(b->shadow, b, b->size);
            PoolWriteWatch::Watch(b);
        }
    }
}

void MemoryPool::DropShadows()
{
    if (!IsValid())
        return;
    for (PoolBlock* b = firstBlock; b && b->self == b; b = b->next)
        FreeShadow(b);
    shadowsDeferred = 1;
}

void MemoryPool::ReleaseAll(int)
{
    if (!IsValid())
        return;
    PoolBlock* b = firstBlock;
    // A block with a broken self mark is left alone rather than freed blind.
    while (b && b->self == b)
    {
        PoolBlock* next = b->next;
        DiscardBlock(b);
        b = next;
    }
    firstBlock = nullptr;
    freeList = nullptr;
    index.Clear();
}
