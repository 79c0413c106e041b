#pragma once
// A pool's side index, kept outside its blocks so that the pool's bytes stay
// as the free list alone makes them: the blocks in address order, for each
// block which of its granules start a chunk of the free list, and a bound on
// the largest of those chunks in each stretch of 64 granules. Freeing then
// finds a chunk's place in the list, and first fit its chunk, without
// walking the list. The chunk part is built once a walk of the list grows
// long; when the list is put back wholesale (undo, checkpoints) it is stale
// until built again.
#include <cstddef>
#include <cstdint>
#include <vector>

struct PoolBlock;
struct PoolChunk;

// Bits over [0, n), with a level above them holding a bit for each nonzero
// word below, and so on up to one word: the nearest set bit is found in a
// few word reads.
class LevelBits
{
  public:
    static constexpr std::size_t kNone = SIZE_MAX;

    // n bits, all clear.
    void Resize(std::size_t n);
    std::size_t Size() const { return count; }
    void Set(std::size_t i);
    void Clear(std::size_t i);
    bool Test(std::size_t i) const;
    bool Any() const;
    // The largest set index below i, or kNone.
    std::size_t Below(std::size_t i) const;
    // The smallest set index, or kNone.
    std::size_t First() const;
    // Clears every bit, at a cost in proportion to the bits set.
    void ClearAll();
    std::size_t Bytes() const;
    // The 64 bits from w * 64 on.
    std::uint64_t Word(std::size_t w) const { return levels[0][w]; }
    std::size_t Words() const { return levels.empty() ? 0 : levels[0].size(); }

  private:
    std::size_t BelowAt(std::size_t level, std::size_t i) const;
    void ClearUnder(std::size_t level, std::size_t word);

    // levels[0] holds the bits.
    std::vector<std::vector<std::uint64_t>> levels;
    std::size_t count = 0;
};

// Values over [0, n), with the largest of each 8 above them, and so on up
// to one: the first value of at least some bound is found in a few steps.
class MaxTree
{
  public:
    static constexpr std::size_t kNone = SIZE_MAX;

    // n values, all zero.
    void Resize(std::size_t n);
    std::uint32_t Get(std::size_t i) const { return levels[0][i]; }
    std::uint32_t Max() const { return levels.empty() ? 0 : levels.back()[0]; }
    void Put(std::size_t i, std::uint32_t value);
    // Raises value i to at least value.
    void Raise(std::size_t i, std::uint32_t value);
    // Zeroes every value, at a cost in proportion to the nonzero ones.
    void ClearAll();
    // The first index whose value is at least bound, or kNone.
    std::size_t FirstAtLeast(std::uint32_t bound) const;
    std::size_t Bytes() const;

  private:
    void ClearUnder(std::size_t level, std::size_t i);

    std::vector<std::vector<std::uint32_t>> levels;
};

class FreeChunkIndex
{
  public:
    void AddBlock(PoolBlock* block);
    void RemoveBlock(const PoolBlock* block);
    // No blocks, no chunks.
    void Clear();
    // The block whose chunks hold address a, or null.
    PoolBlock* BlockHolding(std::uintptr_t a) const;

    // The free list was changed behind the index.
    void Invalidate() { state = State::Stale; }
    // True when the chunk part agrees with the list that head starts (a
    // head other than its first chunk was set behind its back: it is then
    // stale).
    bool Current(const PoolChunk* head);
    // Builds the chunk part from the list that head starts; false when the
    // list cannot be indexed (out of order or outside the blocks): callers
    // then walk it.
    bool Build(const PoolChunk* head) { return Rebuild(head); }
    // The chunk part agrees with the list as last seen.
    bool Built() const { return state == State::Built; }
    bool Contains(const PoolChunk* c) const;
    // Only while built: the list's last chunk below c (null when c would
    // head it), and the list's changes, one chunk at a time.
    PoolChunk* Before(const PoolChunk* c) const;
    // The list's first chunk of at least size data bytes, or null.
    PoolChunk* FirstFit(std::size_t size);
    // Insert reads c's size: call it once the size is set, and Resized
    // for a chunk whose size grew.
    void Insert(const PoolChunk* c);
    void Remove(const PoolChunk* c);
    void Resized(const PoolChunk* c);
    // c leaves the list and rest, cut from it, takes its place.
    void Replace(const PoolChunk* c, const PoolChunk* rest);
    // Bytes held besides the object.
    std::size_t Bytes() const;

  private:
    struct Entry
    {
        std::uintptr_t begin;
        std::uintptr_t end;
        PoolBlock* block;
        // A bit for each granule that starts a free chunk.
        LevelBits chunks;
        // For each word of chunks, at least the largest free chunk starting
        // there: a chunk leaving does not lower it; first fit lowers it to
        // the largest when it finds no chunk there.
        MaxTree largest;
    };
    enum class State : std::uint8_t
    {
        Stale,
        Built,
        Unindexed
    };

    std::size_t EntryOf(std::uintptr_t a) const;
    bool Rebuild(const PoolChunk* head);
    void RebuildBlockBits();
    PoolChunk* First() const;
    // Sets the largest chunk of word w of entry at from the pool's sizes.
    void Measure(std::size_t at, std::size_t w);

    // In address order.
    std::vector<Entry> entries;
    // The entry last looked up: chunks come and go mostly in one block.
    mutable std::size_t recent = 0;
    // A bit for each entry with a free chunk, and at least each entry's
    // largest.
    LevelBits blocksWithFree;
    MaxTree blockLargest;
    State state = State::Stale;
};
