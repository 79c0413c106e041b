#pragma once
// Write barrier of the pool blocks that keep a shadow copy. A watched
// block's pages stay read-only while they equal the shadow; the first write
// to a span of them faults, and the fault handler marks the span written and
// lets the write through. An undo step then compares only the written spans
// with the shadow, so that it costs what the edit touched, not the pool's
// size. No writer can slip past: a write the handler does not see cannot
// happen. Bytes before the block's first page boundary and after its last
// one cannot be protected and count as always written.
#include <cstddef>
#include <cstdint>
#include <vector>

struct PoolBlock;

class PoolWriteWatch
{
  public:
    // Words [first, end) of a block, counted from the block's start.
    struct Span
    {
        std::uint32_t first;
        std::uint32_t end;
        bool operator==(const Span&) const = default;
    };

    // Written spans are tracked in units of this many bytes (or of a page,
    // when the system's page is larger).
    static constexpr std::size_t kSpanBytes = 16384;

    // Off, no block is watched and every comparison covers whole blocks.
    static bool enabled;

    // Starts (or starts again) watching a block whose bytes equal its
    // shadow's. False when the block cannot be watched: it then counts as
    // written all over.
    static bool Watch(PoolBlock* block);
    // Stops watching and makes the block writable; before the block or its
    // shadow is freed.
    static void Unwatch(PoolBlock* block);
    static bool IsWatched(const PoolBlock* block);
    // The parts of the block that may differ from its shadow, in order, with
    // neighbours joined: the whole block when it is not watched.
    static void Written(const PoolBlock* block, std::vector<Span>* spans);
    // Once the shadow holds the written parts: protects them again, unless
    // all watched blocks together have no more than openSpansKept written
    // spans. Making a page read-only again is the dear part of the watch
    // (it flushes the page from every processor's cache of translations),
    // so spans an edit is likely to write again stay open and are compared
    // at each step instead.
    static void Settle(PoolBlock* block);
    static std::size_t openSpansKept;
    // Written spans of all watched blocks.
    static std::size_t OpenSpans();
    // True when every part not marked written equals the shadow.
    static bool UnwrittenMatchShadow(const PoolBlock* block);
    // Bytes of one tracked span.
    static std::size_t SpanSize();

    // The fault handler passes faults it does not own to the handler it
    // found. Installed again on top when another has been installed since.
    static void KeepHandlerFirst();
    // Makes every watched page writable without taking a lock: for a child
    // forked after a fatal error, which writes the pool with the default
    // fault action.
    static void OpenAll();
};
