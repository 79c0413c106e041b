/*
 * Finds out which parts of a pool block have been written by keeping its pages read-only and
 * catching the faults. Watch protects a block and enters it in a sorted table; the first write to
 * a span faults, OnFault has Claim make that span writable and mark it, and the write is then
 * retried. Written reports the marked spans, and Settle or another Watch protects them again. The
 * table, the marks and the count of open spans are shared with the signal handler under one spin
 * lock. Faults that don't belong to a watched block go on to the handler installed before.
 */
#include "model/PoolWriteWatch.h"

#include "model/MemoryPool.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

bool PoolWriteWatch::enabled = true;
// Settle leaves spans writable until more than this many are open over all blocks together.
std::size_t PoolWriteWatch::openSpansKept = 16;

namespace
{

// One watched block. [lo, hi) is the page-aligned part kept read-only.
struct Watched
{
    std::uintptr_t lo;
    std::uintptr_t hi;
    PoolBlock* block;
    // One bit a span: set while the span is writable (and may differ).
    std::uint64_t* bits;
    // The number of spans, and how many of their bits are set. SetBit and ClearBit keep the second
    // in step with the bits, so that a whole entry can be taken off gOpen by one subtraction.
    std::uint32_t spans;
    std::uint32_t written;
};

// Sorted by lo. The fault handler reads it, on whichever thread faulted,
// under the same lock the changes take; nothing done under the lock writes
// watched memory, so the handler never waits for its own thread.
Watched* gWatched = nullptr;
std::size_t gCount = 0;
std::size_t gCapacity = 0;
std::atomic_flag gLock = ATOMIC_FLAG_INIT;
// Lets Claim recognise a fault raised by the lock's own holder, which would otherwise spin for
// ever on itself.
std::atomic<pthread_t> gOwner{};
// Written spans of all watched blocks.
std::size_t gOpen = 0;

struct sigaction gPrevious{};
bool gInstalled = false;

std::size_t PageSize()
{
    // Watch asks for the page size before it installs the handler, so this is already initialised
    // when a fault needs it.
    static const std::size_t page = []
    {
        const long p = ::sysconf(_SC_PAGESIZE);
        return p > 0 ? static_cast<std::size_t>(p) : std::size_t{4096};
    }();
    return page;
}

std::size_t SpanBytes()
{
    // Protection works on whole pages, so a span is never smaller than one: with 16384-byte pages,
    // a smaller constant gives way to 16384.
    return std::max(PoolWriteWatch::kSpanBytes, PageSize());
}

void Lock()
{
    while (gLock.test_and_set(std::memory_order_acquire))
    {
    }
    gOwner.store(pthread_self(), std::memory_order_relaxed);
}

void Unlock()
{
    // The owner is cleared before the lock is released; the other way round, this could wipe out
    // the next holder's id.
    gOwner.store(pthread_t{}, std::memory_order_relaxed);
    gLock.clear(std::memory_order_release);
}

class Locked
{
  public:
    Locked() { Lock(); }
    ~Locked() { Unlock(); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;
};

std::uintptr_t Address(const void* p)
{
    return reinterpret_cast<std::uintptr_t>(p);
}

// The entry whose [lo, hi) holds a, or null.
Watched* Find(std::uintptr_t a)
{
    // Finds the first entry that ends after a, which works because the ranges are sorted and don't
    // overlap. With entries 0x1000-0x3000 and 0x5000-0x6000, address 0x4000 stops at the second,
    // whose lo lies above it, so the result is null.
    std::size_t low = 0;
    std::size_t high = gCount;
    while (low < high)
    {
        const std::size_t mid = low + (high - low) / 2;
        if (gWatched[mid].hi <= a)
            low = mid + 1;
        else
            high = mid;
    }
    return low < gCount && gWatched[low].lo <= a ? &gWatched[low] : nullptr;
}

// The first page boundary at or after a.
std::uintptr_t PageAbove(std::uintptr_t a)
{
    return (a + PageSize() - 1) / PageSize() * PageSize();
}

Watched* EntryOf(const PoolBlock* block)
{
    // A block too small to hold a page boundary may get one inside its neighbour's range, hence
    // the check of the block pointer.
    Watched* w = Find(PageAbove(Address(block)));
    return w && w->block == block ? w : nullptr;
}

bool IsSet(const Watched& w, std::uint32_t i)
{
    return (w.bits[i / 64] >> (i % 64) & 1u) != 0;
}

void SetBit(Watched& w, std::uint32_t i)
{
    // Two threads can fault on the same span and claim it one after the other; the test keeps the
    // second from being counted again.
    if (!IsSet(w, i))
    {
        w.bits[i / 64] |= std::uint64_t{1} << (i % 64);
        ++w.written;
        ++gOpen;
    }
}

void ClearBit(Watched& w, std::uint32_t i)
{
    if (IsSet(w, i))
    {
        w.bits[i / 64] &= ~(std::uint64_t{1} << (i % 64));
        --w.written;
        --gOpen;
    }
}

std::uintptr_t SpanStart(const Watched& w, std::uint32_t i)
{
    return w.lo + static_cast<std::uintptr_t>(i) * SpanBytes();
}

std::uintptr_t SpanEnd(const Watched& w, std::uint32_t i)
{
    // The last span is cut at hi when the range isn't a whole number of spans.
    return std::min(w.hi, SpanStart(w, i) + SpanBytes());
}

// Calls f(first, end) for each run of spans whose bit equals set.
template <typename F> void ForEachRun(const Watched& w, bool set, F f)
{
    // Runs are half-open: bits 0,1,1,0,1 with set true give f(1, 3) and f(4, 5). The scan goes on
    // from j, so f may change the bits of the run it was given, as Settle does.
    std::uint32_t i = 0;
    while (i < w.spans)
    {
        if (IsSet(w, i) != set)
        {
            ++i;
            continue;
        }
        std::uint32_t j = i + 1;
        while (j < w.spans && IsSet(w, j) == set)
            ++j;
        f(i, j);
        i = j;
    }
}

int Protect(std::uintptr_t from, std::uintptr_t to, int protection)
{
    return ::mprotect(reinterpret_cast<void*>(from), to - from, protection);
}

// Lets a write to a through; false when a is not watched or cannot be opened.
bool Claim(std::uintptr_t a)
{
    // A fault inside the lock's own holder is not a watched write.
    if (gLock.test(std::memory_order_acquire) &&
        pthread_equal(gOwner.load(std::memory_order_relaxed), pthread_self()))
        return false;
    Locked lock;
    Watched* w = Find(a);
    if (!w)
        return false;
    const auto i = static_cast<std::uint32_t>((a - w->lo) / SpanBytes());
    if (Protect(SpanStart(*w, i), SpanEnd(*w, i), PROT_READ | PROT_WRITE) == 0)
    {
        SetBit(*w, i);
        return true;
    }
    // Out of mappings for the split: the whole block is opened instead.
    if (Protect(w->lo, w->hi, PROT_READ | PROT_WRITE) != 0)
        return false;
    // Which span was written can no longer be told, so each one counts as written; Written then
    // reports too much rather than too little.
    for (std::uint32_t k = 0; k < w->spans; ++k)
        SetBit(*w, k);
    return true;
}

// Does what would have happened without this handler.
void PassOn(int signal, siginfo_t* info, void* context)
{
    const struct sigaction previous = gPrevious;
    const bool plain = !(previous.sa_flags & SA_SIGINFO) &&
                       (previous.sa_handler == SIG_DFL || previous.sa_handler == SIG_IGN);
    // The system resets a one-shot handler to the default before running it, so the same is done
    // here before the earlier handler is called.
    if (plain || (previous.sa_flags & SA_RESETHAND))
    {
        struct sigaction fallback{};
        fallback.sa_handler = SIG_DFL;
        sigemptyset(&fallback.sa_mask);
        ::sigaction(signal, &fallback, nullptr);
    }
    if (previous.sa_flags & SA_SIGINFO)
    {
        if (previous.sa_sigaction)
            previous.sa_sigaction(signal, info, context);
        return;
    }
    if (!plain)
    {
        previous.sa_handler(signal);
        return;
    }
    // A fault returns to its instruction, which faults again under the
    // default action; a sent signal has to be sent again.
    if (!info || info->si_code <= 0)
        ::raise(signal);
}

void OnFault(int signal, siginfo_t* info, void* context)
{
    // The interrupted code may be about to read errno, which mprotect can change.
    const int savedErrno = errno;
    // SEGV_ACCERR means the page is mapped but the access isn't permitted, as with a write to a
    // protected span. Returning runs the faulting instruction again, now on a writable span.
    if (info && info->si_code == SEGV_ACCERR && Claim(Address(info->si_addr)))
    {
        errno = savedErrno;
        return;
    }
    errno = savedErrno;
    PassOn(signal, info, context);
}

bool InstallHandler()
{
    struct sigaction current{};
    if (::sigaction(SIGSEGV, nullptr, &current) != 0)
        return false;
    // Without this test a second call would store OnFault as its own predecessor, and PassOn would
    // call it without end.
    if ((current.sa_flags & SA_SIGINFO) && current.sa_sigaction == &OnFault)
        return true;
    struct sigaction mine{};
    mine.sa_sigaction = &OnFault;
    mine.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESTART;
    sigemptyset(&mine.sa_mask);
    // Stored before the switch, so a fault right after it already finds where to pass on to.
    gPrevious = current;
    if (::sigaction(SIGSEGV, &mine, nullptr) != 0)
        return false;
    gInstalled = true;
    return true;
}

// Room for one more entry; false when the heap has none.
bool Reserve()
{
    if (gCount < gCapacity)
        return true;
    const std::size_t capacity = gCapacity ? gCapacity * 2 : 16;
    auto* grown = static_cast<Watched*>(std::malloc(capacity * sizeof(Watched)));
    if (!grown)
        return false;
    // The heap is asked before the lock is taken; only the copy and the swap need it, since a
    // fault on another thread may be searching the old table.
    Locked lock;
    if (gCount)
        std::memcpy(grown, gWatched, gCount * sizeof(Watched));
    Watched* old = gWatched;
    gWatched = grown;
    gCapacity = capacity;
    std::free(old);
    return true;
}

} // namespace

std::size_t PoolWriteWatch::OpenSpans()
{
    Locked lock;
    return gOpen;
}

std::size_t PoolWriteWatch::SpanSize()
{
    return SpanBytes();
}

bool PoolWriteWatch::Watch(PoolBlock* block)
{
    if (!block)
        return false;
    if (!enabled)
    {
        // Opens a block that was watched before the switch was turned off, so that its pages don't
        // stay read-only.
        Unwatch(block);
        return false;
    }
    const std::uintptr_t start = Address(block);
    const std::uintptr_t lo = PageAbove(start);
    // Rounded inwards, because the partial pages at both ends may hold other memory. With
    // 4096-byte pages, a block at 0x1010 of size 0x4000 is watched from 0x2000 to 0x5000.
    const std::uintptr_t hi = (start + block->size) / PageSize() * PageSize();
    // The handler has to be in place before a page is protected, or the first write would end the
    // program.
    if (hi <= lo || !InstallHandler())
        return false;
    {
        Locked lock;
        if (Watched* w = EntryOf(block))
        {
            // The same range watched again needs no new entry: protecting it and clearing its
            // marks starts a fresh round. gOpen is lowered before the count it depends on is
            // zeroed.
            if (w->lo == lo && w->hi == hi && Protect(lo, hi, PROT_READ) == 0)
            {
                std::memset(w->bits, 0, (w->spans + 63) / 64 * sizeof(std::uint64_t));
                gOpen -= w->written;
                w->written = 0;
                return true;
            }
        }
    }
    // Reached for a new block, a changed range or a failed protection. Unwatch and Reserve take
    // the lock themselves and it isn't recursive, so both are called outside it.
    Unwatch(block);
    const auto spans = static_cast<std::uint32_t>((hi - lo + SpanBytes() - 1) / SpanBytes());
    auto* bits = static_cast<std::uint64_t*>(std::calloc((spans + 63) / 64, sizeof(std::uint64_t)));
    if (!bits || !Reserve())
    {
        std::free(bits);
        return false;
    }
    Locked lock;
    std::size_t at = 0;
    while (at < gCount && gWatched[at].lo < lo)
        ++at;
    std::memmove(gWatched + at + 1, gWatched + at, (gCount - at) * sizeof(Watched));
    // Entered before the pages are protected and under the same lock, so a thread that faults at
    // once waits and then finds the entry.
    gWatched[at] = Watched{lo, hi, block, bits, spans, 0};
    ++gCount;
    if (Protect(lo, hi, PROT_READ) == 0)
        return true;
    // Nothing was protected: the entry goes again.
    std::memmove(gWatched + at, gWatched + at + 1, (gCount - at - 1) * sizeof(Watched));
    --gCount;
    std::free(bits);
    return false;
}

void PoolWriteWatch::Unwatch(PoolBlock* block)
{
    std::uint64_t* bits = nullptr;
    {
        Locked lock;
        Watched* w = EntryOf(block);
        if (!w)
            return;
        // The pages must be writable before the entry goes; afterwards a write to them would be
        // passed on as a real fault.
        Protect(w->lo, w->hi, PROT_READ | PROT_WRITE);
        bits = w->bits;
        gOpen -= w->written;
        const std::size_t at = static_cast<std::size_t>(w - gWatched);
        std::memmove(gWatched + at, gWatched + at + 1, (gCount - at - 1) * sizeof(Watched));
        --gCount;
    }
    std::free(bits);
}

bool PoolWriteWatch::IsWatched(const PoolBlock* block)
{
    Locked lock;
    return EntryOf(block) != nullptr;
}

void PoolWriteWatch::Written(const PoolBlock* block, std::vector<Span>* spans)
{
    spans->clear();
    const std::uintptr_t start = Address(block);
    // Results are half-open ranges of 4-byte words counted from the block's start.
    const auto words = static_cast<std::uint32_t>(block->size / 4);
    const auto add = [&](std::uintptr_t from, std::uintptr_t to)
    {
        const auto first = static_cast<std::uint32_t>((from - start) / 4);
        const auto end = static_cast<std::uint32_t>((to - start) / 4);
        if (first >= end)
            return;
        // Ranges that touch are joined, so the caller gets separate ranges in rising order.
        if (!spans->empty() && spans->back().end == first)
            spans->back().end = end;
        else
            spans->push_back({first, end});
    };
    Locked lock;
    const Watched* w = EntryOf(block);
    // Nothing is known about an unwatched block, so the whole of it counts as written.
    if (!w)
    {
        spans->push_back({0, words});
        return;
    }
    // The ends outside the protected pages can't be observed and are reported each time. For the
    // block at 0x1010 with lo at 0x2000, that is words 0 to 1020.
    add(start, w->lo);
    if (w->written)
        ForEachRun(*w, true,
                   [&](std::uint32_t i, std::uint32_t j)
                   { add(SpanStart(*w, i), SpanEnd(*w, j - 1)); });
    add(w->hi, start + block->size);
}

void PoolWriteWatch::Settle(PoolBlock* block)
{
    Locked lock;
    Watched* w = EntryOf(block);
    // Take the result of Written first, because settling forgets the marks. Below the limit the
    // spans stay open, which saves a fault on the next write, but they are reported again even if
    // nothing changed.
    if (!w || !w->written || gOpen <= openSpansKept)
        return;
    ForEachRun(*w, true,
               [&](std::uint32_t i, std::uint32_t j)
               {
                   // A span that cannot be protected again stays marked written.
                   if (Protect(SpanStart(*w, i), SpanEnd(*w, j - 1), PROT_READ) == 0)
                       for (std::uint32_t k = i; k < j; ++k)
                           ClearBit(*w, k);
               });
}

bool PoolWriteWatch::UnwrittenMatchShadow(const PoolBlock* block)
{
    // Without a shadow or an entry there is nothing to compare, which counts as a match. The
    // unprotected ends are not compared either.
    if (!block || !block->shadow)
        return true;
    Locked lock;
    const Watched* w = EntryOf(block);
    if (!w)
        return true;
    bool same = true;
    // Unsigned arithmetic wraps, so adding the offset also reaches a shadow that lies below the
    // block.
    const std::uintptr_t offset = Address(block->shadow) - Address(block);
    ForEachRun(*w, false,
               [&](std::uint32_t i, std::uint32_t j)
               {
                   const std::uintptr_t from = SpanStart(*w, i);
                   same = same && std::memcmp(reinterpret_cast<const void*>(from),
                                              reinterpret_cast<const void*>(from + offset),
                                              SpanEnd(*w, j - 1) - from) == 0;
               });
    return same;
}

void PoolWriteWatch::KeepHandlerFirst()
{
    // If another SIGSEGV handler has been installed since, ours goes back in front and that one
    // becomes the one to pass on to. Before the first successful installation this does nothing.
    if (gInstalled)
        InstallHandler();
}

void PoolWriteWatch::OpenAll()
{
    // Takes no lock and leaves entries and marks as they are. Writes after this fault no more and
    // so set no marks, until Watch protects the block again.
    for (std::size_t i = 0; i < gCount; ++i)
        Protect(gWatched[i].lo, gWatched[i].hi, PROT_READ | PROT_WRITE);
}
