/*
 * Turns an address into a block entry, then into a granule number that selects one bit in the
 * block's LevelBits and, divided by 64, one value in its MaxTree. A second pair of the same
 * structures has one position for each block and is refilled when a block comes or goes. Rebuild
 * fills both layers from the list; Insert, Remove, Replace and Resized then keep them in step, and
 * do nothing unless the state is Built. The bits must match the list exactly, while the maxima may
 * be left too high but must not be too low; FirstFit lowers the high ones it meets.
 */
#include "model/FreeChunkIndex.h"

#include "model/MemoryPool.h"

#include <algorithm>
#include <bit>

namespace
{
constexpr std::size_t kWordBits = 64;
constexpr std::size_t kFanout = 8;

std::uintptr_t Address(const void* p)
{
    return reinterpret_cast<std::uintptr_t>(p);
}

// word must not be zero: countl_zero would give 64 and the subtraction would wrap.
std::size_t HighestBit(std::uint64_t word)
{
    return kWordBits - 1 - static_cast<std::size_t>(std::countl_zero(word));
}

std::size_t LowestBit(std::uint64_t word)
{
    return static_cast<std::size_t>(std::countr_zero(word));
}

std::size_t Granules(const PoolBlock* block)
{
    return block->size / MemoryPool::kGranule;
}
} // namespace

void LevelBits::Resize(std::size_t n)
{
    levels.clear();
    count = n;
    // One word is kept even for n = 0, so there is a top word to read after Resize. For 5000 bits
    // the levels have 79, 2 and 1 words.
    std::size_t words = std::max<std::size_t>(1, (n + kWordBits - 1) / kWordBits);
    for (;;)
    {
        levels.emplace_back(words, 0);
        if (words == 1)
            break;
        words = (words + kWordBits - 1) / kWordBits;
    }
}

void LevelBits::Set(std::size_t i)
{
    for (std::vector<std::uint64_t>& level : levels)
    {
        std::uint64_t& word = level[i / kWordBits];
        const bool wasEmpty = word == 0;
        word |= std::uint64_t{1} << (i % kWordBits);
        // A word that already held a bit is marked in the level above, so the climb ends here;
        // only a word leaving zero has to be reported upward.
        if (!wasEmpty)
            return;
        i /= kWordBits;
    }
}

void LevelBits::Clear(std::size_t i)
{
    for (std::vector<std::uint64_t>& level : levels)
    {
        std::uint64_t& word = level[i / kWordBits];
        word &= ~(std::uint64_t{1} << (i % kWordBits));
        // The remaining bits keep this word's mark above valid; clearing the mark would hide them
        // from Below and First.
        if (word != 0)
            return;
        i /= kWordBits;
    }
}

bool LevelBits::Test(std::size_t i) const
{
    return i < count && (levels[0][i / kWordBits] >> (i % kWordBits) & 1) != 0;
}

bool LevelBits::Any() const
{
    return !levels.empty() && levels.back()[0] != 0;
}

// Looks in i's own word first, then asks the level above for the nearest earlier nonzero word.
// With bits 5 and 200 set and i = 130, word 2 has nothing below its bit 2; the level above knows
// words 0 and 3 and gives 0, whose highest bit is 5.
std::size_t LevelBits::BelowAt(std::size_t level, std::size_t i) const
{
    if (level == levels.size())
        return kNone;
    const std::vector<std::uint64_t>& bits = levels[level];
    std::size_t word = i / kWordBits;
    std::uint64_t below = 0;
    // i may equal count, which lies past the last word when count is a multiple of 64: with 128
    // bits, i = 128 names word 2 of two. The last word is then taken whole.
    if (word < bits.size())
        below = bits[word] & ((std::uint64_t{1} << (i % kWordBits)) - 1);
    else
    {
        word = bits.size() - 1;
        below = bits[word];
    }
    if (below == 0)
    {
        word = BelowAt(level + 1, word);
        if (word == kNone)
            return kNone;
        // This word lies wholly below i's word, so no mask is needed, and its mark above says it
        // is not zero.
        below = bits[word];
    }
    return word * kWordBits + HighestBit(below);
}

std::size_t LevelBits::Below(std::size_t i) const
{
    return levels.empty() ? kNone : BelowAt(0, std::min(i, count));
}

std::size_t LevelBits::First() const
{
    if (!Any())
        return kNone;
    std::size_t i = 0;
    // The bit found at one level is the word to read in the next one down. Bit 1 at the top and
    // bit 3 in word 1 below it give 1 * 64 + 3 = 67.
    for (std::size_t level = levels.size(); level-- > 0;)
        i = i * kWordBits + LowestBit(levels[level][i]);
    return i;
}

// Follows only the marked words down, so zero words cost nothing. The word itself is zeroed last,
// because its bits are the guide to what lies under it.
void LevelBits::ClearUnder(std::size_t level, std::size_t word)
{
    std::uint64_t& bits = levels[level][word];
    if (level > 0)
        for (std::uint64_t rest = bits; rest != 0; rest &= rest - 1)
            ClearUnder(level - 1, word * kWordBits + LowestBit(rest));
    bits = 0;
}

void LevelBits::ClearAll()
{
    if (!levels.empty())
        ClearUnder(levels.size() - 1, 0);
}

std::size_t LevelBits::Bytes() const
{
    std::size_t bytes = 0;
    for (const std::vector<std::uint64_t>& level : levels)
        bytes += level.capacity() * sizeof(std::uint64_t);
    return bytes;
}

void MaxTree::Resize(std::size_t n)
{
    levels.clear();
    std::size_t size = std::max<std::size_t>(1, n);
    for (;;)
    {
        levels.emplace_back(size, 0);
        if (size == 1)
            break;
        // Rounding up leaves a last group that may have fewer than 8 members: 10 values give
        // levels of 10, 2 and 1.
        size = (size + kFanout - 1) / kFanout;
    }
}

// The value may fall as well as rise, so each parent is worked out again from its whole group.
// Once a parent comes out unchanged, those above it are right already.
void MaxTree::Put(std::size_t i, std::uint32_t value)
{
    levels[0][i] = value;
    for (std::size_t level = 1; level < levels.size(); ++level)
    {
        const std::vector<std::uint32_t>& below = levels[level - 1];
        const std::size_t parent = i / kFanout;
        const std::size_t first = parent * kFanout;
        const std::size_t last = std::min(first + kFanout, below.size());
        const std::uint32_t largest =
            *std::max_element(below.begin() + first, below.begin() + last);
        if (levels[level][parent] == largest)
            return;
        levels[level][parent] = largest;
        i = parent;
    }
}

void MaxTree::Raise(std::size_t i, std::uint32_t value)
{
    for (std::vector<std::uint32_t>& level : levels)
    {
        // A parent is at least as large as its children, so when this one reaches value the ones
        // above do too.
        if (level[i] >= value)
            return;
        level[i] = value;
        i /= kFanout;
    }
}

void MaxTree::ClearUnder(std::size_t level, std::size_t i)
{
    if (level > 0)
    {
        const std::vector<std::uint32_t>& below = levels[level - 1];
        const std::size_t last = std::min((i + 1) * kFanout, below.size());
        // A zero maximum means that everything under it is zero, so that branch can be skipped.
        for (std::size_t j = i * kFanout; j < last; ++j)
            if (below[j] != 0)
                ClearUnder(level - 1, j);
    }
    levels[level][i] = 0;
}

void MaxTree::ClearAll()
{
    if (!levels.empty() && Max() != 0)
        ClearUnder(levels.size() - 1, 0);
}

std::size_t MaxTree::FirstAtLeast(std::uint32_t bound) const
{
    if (Max() < bound)
        return kNone;
    std::size_t i = 0;
    for (std::size_t level = levels.size() - 1; level-- > 0;)
    {
        const std::vector<std::uint32_t>& values = levels[level];
        std::size_t j = i * kFanout;
        // Needs no end check: the parent is the exact maximum of this group and is at least bound,
        // so one of its members stops the loop.
        while (values[j] < bound)
            ++j;
        i = j;
    }
    return i;
}

std::size_t MaxTree::Bytes() const
{
    std::size_t bytes = 0;
    for (const std::vector<std::uint32_t>& level : levels)
        bytes += level.capacity() * sizeof(std::uint32_t);
    return bytes;
}

void FreeChunkIndex::AddBlock(PoolBlock* block)
{
    const std::uintptr_t begin = Address(block);
    auto at = std::lower_bound(entries.begin(), entries.end(), begin,
                               [](const Entry& e, std::uintptr_t a) { return e.begin < a; });
    Entry entry{begin, begin + block->size, block, {}, {}};
    // While stale the bits are sized when the index is built again.
    if (state == State::Built)
    {
        // The new block starts with all bits clear; its free chunks are entered by Insert.
        entry.chunks.Resize(Granules(block));
        entry.largest.Resize(entry.chunks.Words());
    }
    entries.insert(at, std::move(entry));
    // The insertion shifts the later entries, and the block-level structures go by entry position,
    // so they have to be renumbered.
    RebuildBlockBits();
}

// Uses the block's address only and reads nothing from the block itself.
void FreeChunkIndex::RemoveBlock(const PoolBlock* block)
{
    const std::size_t at = EntryOf(Address(block));
    if (at == LevelBits::kNone || entries[at].block != block)
        return;
    // Its chunks should have left the list first; if not, the list is
    // no longer what the bits say.
    if (entries[at].chunks.Any())
        state = State::Stale;
    entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(at));
    RebuildBlockBits();
}

void FreeChunkIndex::Clear()
{
    entries.clear();
    blocksWithFree = LevelBits{};
    blockLargest = MaxTree{};
    state = State::Stale;
}

// Entries are sorted by begin, so the only candidate is the last one that begins at or below a; an
// address in a gap between blocks fails the end check. recent is tested against the current size
// and range before use, so it needs no reset when entries move or vanish.
std::size_t FreeChunkIndex::EntryOf(std::uintptr_t a) const
{
    if (recent < entries.size() && a >= entries[recent].begin && a < entries[recent].end)
        return recent;
    auto after = std::upper_bound(entries.begin(), entries.end(), a,
                                  [](std::uintptr_t x, const Entry& e) { return x < e.begin; });
    if (after == entries.begin())
        return LevelBits::kNone;
    const std::size_t at = static_cast<std::size_t>(after - entries.begin()) - 1;
    if (a >= entries[at].end)
        return LevelBits::kNone;
    recent = at;
    return at;
}

PoolBlock* FreeChunkIndex::BlockHolding(std::uintptr_t a) const
{
    const std::size_t at = EntryOf(a);
    return at == LevelBits::kNone ? nullptr : entries[at].block;
}

void FreeChunkIndex::RebuildBlockBits()
{
    blocksWithFree.Resize(entries.size());
    blockLargest.Resize(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i].chunks.Any())
        {
            blocksWithFree.Set(i);
            blockLargest.Put(i, entries[i].largest.Max());
        }
}

// Walks the list once beside the sorted entries, reusing bit storage whose size still fits the
// block.
bool FreeChunkIndex::Rebuild(const PoolChunk* head)
{
    for (Entry& e : entries)
    {
        const std::size_t granules = Granules(e.block);
        if (e.chunks.Size() != granules)
        {
            e.chunks.Resize(granules);
            e.largest.Resize(e.chunks.Words());
            continue;
        }
        e.chunks.ClearAll();
        e.largest.ClearAll();
    }
    blocksWithFree.Resize(entries.size());
    blockLargest.Resize(entries.size());
    // Set before the walk so that each early return leaves the index unusable; the partly filled
    // bits are cleared by the next Rebuild.
    state = State::Unindexed;
    std::uintptr_t last = 0;
    std::size_t k = 0;
    for (const PoolChunk* c = head; c; c = c->link)
    {
        const std::uintptr_t a = Address(c);
        // Addresses must rise strictly, which also rejects a repeated chunk and ends the walk on a
        // list that loops.
        if (a % MemoryPool::kGranule != 0 || a <= last)
            return false;
        // Since addresses rise, k never has to go back, and blocks without free chunks are passed
        // over here.
        while (k < entries.size() && entries[k].end <= a)
            ++k;
        if (k == entries.size() || a < entries[k].begin + MemoryPool::kBlockHeaderSize ||
            a + MemoryPool::kChunkHeaderSize > entries[k].end)
            return false;
        // Granules are counted from the block's start, header included. Granule 130 is bit 2 of
        // word 2.
        const std::size_t g = (a - entries[k].begin) / MemoryPool::kGranule;
        entries[k].chunks.Set(g);
        entries[k].largest.Raise(g / kWordBits, c->size);
        blocksWithFree.Set(k);
        blockLargest.Raise(k, c->size);
        last = a;
    }
    state = State::Built;
    return true;
}

PoolChunk* FreeChunkIndex::First() const
{
    const std::size_t block = blocksWithFree.First();
    if (block == LevelBits::kNone)
        return nullptr;
    const Entry& e = entries[block];
    return reinterpret_cast<PoolChunk*>(e.begin + e.chunks.First() * MemoryPool::kGranule);
}

// Only the head is compared, which is cheap but does not notice a change further down the list;
// that calls for Invalidate. An empty list matches a null head.
bool FreeChunkIndex::Current(const PoolChunk* head)
{
    if (state == State::Built && First() != head)
        state = State::Stale;
    return state == State::Built;
}

// Reads the bits without looking at the state, so the answer holds only while the index is built.
bool FreeChunkIndex::Contains(const PoolChunk* c) const
{
    const std::uintptr_t a = Address(c);
    const std::size_t at = EntryOf(a);
    return at != LevelBits::kNone &&
           entries[at].chunks.Test((a - entries[at].begin) / MemoryPool::kGranule);
}

// c need not be in the list itself. If its own block has no lower free chunk, the answer is the
// highest chunk of the nearest earlier block that has one.
PoolChunk* FreeChunkIndex::Before(const PoolChunk* c) const
{
    const std::uintptr_t a = Address(c);
    const std::size_t at = EntryOf(a);
    if (at == LevelBits::kNone)
        return nullptr;
    const Entry& own = entries[at];
    const std::size_t below = own.chunks.Below((a - own.begin) / MemoryPool::kGranule);
    if (below != LevelBits::kNone)
        return reinterpret_cast<PoolChunk*>(own.begin + below * MemoryPool::kGranule);
    const std::size_t block = blocksWithFree.Below(at);
    if (block == LevelBits::kNone)
        return nullptr;
    const Entry& e = entries[block];
    return reinterpret_cast<PoolChunk*>(e.begin +
                                        e.chunks.Below(e.chunks.Size()) * MemoryPool::kGranule);
}

// Goes from block to word to chunk, each time taking the lowest candidate. As the maxima are not
// too low, whatever is skipped cannot hold a fit, and the result is the one a walk of the list
// would reach first.
PoolChunk* FreeChunkIndex::FirstFit(std::size_t size)
{
    if (state != State::Built || size > UINT32_MAX)
        return nullptr;
    const auto bound = static_cast<std::uint32_t>(size);
    // A value above what its word or block holds is lowered when met, and
    // the search starts again; each is lowered once for what left it high.
    for (;;)
    {
        const std::size_t at = blockLargest.FirstAtLeast(bound);
        if (at == MaxTree::kNone)
            return nullptr;
        Entry& e = entries[at];
        const std::size_t w = e.largest.FirstAtLeast(bound);
        if (w == MaxTree::kNone)
        {
            blockLargest.Put(at, e.largest.Max());
            continue;
        }
        // bits &= bits - 1 drops the lowest set bit, so chunks are tried in address order, with
        // sizes read from the chunks themselves.
        for (std::uint64_t bits = e.chunks.Word(w); bits != 0; bits &= bits - 1)
        {
            auto* c = reinterpret_cast<PoolChunk*>(e.begin + (w * kWordBits + LowestBit(bits)) *
                                                                 MemoryPool::kGranule);
            if (c->size >= bound)
                return c;
        }
        // Suppose bound is 100 and the word still says 300 from a chunk since removed, while its
        // remaining chunks have 40 and 80. Measure lowers it to 80, and the next round passes it
        // by.
        Measure(at, w);
    }
}

void FreeChunkIndex::Measure(std::size_t at, std::size_t w)
{
    Entry& e = entries[at];
    std::uint32_t largest = 0;
    for (std::uint64_t bits = e.chunks.Word(w); bits != 0; bits &= bits - 1)
    {
        const auto* c = reinterpret_cast<const PoolChunk*>(
            e.begin + (w * kWordBits + LowestBit(bits)) * MemoryPool::kGranule);
        largest = std::max(largest, c->size);
    }
    // Put and not Raise, because the value usually has to fall; a word without chunks gets 0.
    e.largest.Put(w, largest);
    blockLargest.Put(at, e.largest.Max());
}

void FreeChunkIndex::Insert(const PoolChunk* c)
{
    if (state != State::Built)
        return;
    const std::uintptr_t a = Address(c);
    const std::size_t at = EntryOf(a);
    if (at == LevelBits::kNone)
    {
        // A chunk outside the known blocks cannot be recorded, so the whole index is given up
        // until the next Build.
        state = State::Stale;
        return;
    }
    const std::size_t g = (a - entries[at].begin) / MemoryPool::kGranule;
    entries[at].chunks.Set(g);
    entries[at].largest.Raise(g / kWordBits, c->size);
    blocksWithFree.Set(at);
    blockLargest.Raise(at, c->size);
}

// rest must lie in the same block as c, or the index goes stale. blocksWithFree needs no change,
// since the block does not run out of chunks in between.
void FreeChunkIndex::Replace(const PoolChunk* c, const PoolChunk* rest)
{
    if (state != State::Built)
        return;
    const std::uintptr_t a = Address(c);
    const std::size_t at = EntryOf(a);
    if (at == LevelBits::kNone || Address(rest) >= entries[at].end)
    {
        state = State::Stale;
        return;
    }
    // The entry keeps a free chunk, and its largest stays at least rest's.
    Entry& e = entries[at];
    e.chunks.Clear((a - e.begin) / MemoryPool::kGranule);
    const std::size_t g = (Address(rest) - e.begin) / MemoryPool::kGranule;
    e.chunks.Set(g);
    // rest may start in another word than c: with c at granule 62 and rest at 70, word 1 has to be
    // raised, while word 0 may stay too high.
    e.largest.Raise(g / kWordBits, rest->size);
}

// A chunk is known by its start, so growth at its end moves no bit; only the maxima have to
// follow.
void FreeChunkIndex::Resized(const PoolChunk* c)
{
    if (state != State::Built)
        return;
    const std::uintptr_t a = Address(c);
    const std::size_t at = EntryOf(a);
    if (at == LevelBits::kNone)
    {
        state = State::Stale;
        return;
    }
    const std::size_t g = (a - entries[at].begin) / MemoryPool::kGranule;
    entries[at].largest.Raise(g / kWordBits, c->size);
    blockLargest.Raise(at, c->size);
}

// Needs only c's address, not its size. The maxima stay as they are, which spares a look at the
// other chunks in the word.
void FreeChunkIndex::Remove(const PoolChunk* c)
{
    if (state != State::Built)
        return;
    const std::uintptr_t a = Address(c);
    const std::size_t at = EntryOf(a);
    if (at == LevelBits::kNone)
    {
        state = State::Stale;
        return;
    }
    Entry& e = entries[at];
    const std::size_t g = (a - e.begin) / MemoryPool::kGranule;
    e.chunks.Clear(g);
    // First and Before take a set block bit as proof that the block has a chunk, so it must go
    // with the last one.
    if (!e.chunks.Any())
        blocksWithFree.Clear(at);
}

std::size_t FreeChunkIndex::Bytes() const
{
    std::size_t bytes =
        entries.capacity() * sizeof(Entry) + blocksWithFree.Bytes() + blockLargest.Bytes();
    for (const Entry& e : entries)
        bytes += e.chunks.Bytes() + e.largest.Bytes();
    return bytes;
}
