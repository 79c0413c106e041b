#include "model/MemoryPool.h"
#include "model/PoolWriteWatch.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

namespace pool_write_watch_test
{

namespace
{

using WatchSpan = PoolWriteWatch::Span;

// A pool that keeps shadows, with one chunk of the given size.
struct WatchedPool
{
    explicit WatchedPool(std::size_t bytes)
    {
        pool.keepShadows = 1;
        data = static_cast<std::uint8_t*>(pool.Alloc(static_cast<std::ptrdiff_t>(bytes)));
        pool.Snapshot();
    }
    PoolBlock* BlockOf(const void* p) const
    {
        const auto a = reinterpret_cast<std::uintptr_t>(p);
        for (PoolBlock* b = pool.firstBlock; b; b = b->next)
            if (a >= reinterpret_cast<std::uintptr_t>(b) &&
                a < reinterpret_cast<std::uintptr_t>(b) + b->size)
                return b;
        return nullptr;
    }
    MemoryPool pool{"WATCHED"};
    std::uint8_t* data = nullptr;
};

std::vector<WatchSpan> WrittenOf(const PoolBlock* block)
{
    std::vector<WatchSpan> spans;
    PoolWriteWatch::Written(block, &spans);
    return spans;
}

bool Covers(const std::vector<WatchSpan>& spans, const PoolBlock* block, const void* p)
{
    const auto word = static_cast<std::uint32_t>(
        (reinterpret_cast<std::uintptr_t>(p) - reinterpret_cast<std::uintptr_t>(block)) / 4);
    for (const WatchSpan& s : spans)
        if (word >= s.first && word < s.end)
            return true;
    return false;
}

std::size_t WordsIn(const std::vector<WatchSpan>& spans)
{
    std::size_t n = 0;
    for (const WatchSpan& s : spans)
        n += s.end - s.first;
    return n;
}

// Words of the block that can never be protected: before its first page
// boundary and after its last.
std::size_t EdgeWords(const PoolBlock* block)
{
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<std::uintptr_t>(block);
    const std::uintptr_t lo = (start + page - 1) / page * page;
    const std::uintptr_t hi = (start + block->size) / page * page;
    return (lo - start + start + block->size - hi) / 4;
}

// Copies the live bytes of the block's written parts to its shadow, as an
// undo step does, and settles them.
void SyncShadow(PoolBlock* block)
{
    for (const WatchSpan& s : WrittenOf(block))
        std::memcpy(reinterpret_cast<std::uint32_t*>(block->shadow) + s.first,
                    reinterpret_cast<std::uint32_t*>(block) + s.first, 4u * (s.end - s.first));
    PoolWriteWatch::Settle(block);
}

// Settling protects every written span again while it lasts.
class AllSpansSettle
{
  public:
    AllSpansSettle() { PoolWriteWatch::openSpansKept = 0; }
    ~AllSpansSettle() { PoolWriteWatch::openSpansKept = kept_; }
    AllSpansSettle(const AllSpansSettle&) = delete;
    AllSpansSettle& operator=(const AllSpansSettle&) = delete;

  private:
    std::size_t kept_ = PoolWriteWatch::openSpansKept;
};

} // namespace

// Writes mark the spans they land in, whichever thread makes them, and
// nothing else; a settled block is clean again and faults on the next write.
TEST(PoolWriteWatch, WritesMarkTheSpansTheyTouchAndNothingElse)
{
    // 3 MB: a block mapped apart, whose edges are page boundaries.
    constexpr std::size_t kChunk = std::size_t{3} << 20;
    AllSpansSettle settleAll;
    WatchedPool big(kChunk);
    ASSERT_NE(big.data, nullptr);
    PoolBlock* block = big.BlockOf(big.data);
    ASSERT_NE(block, nullptr);
    ASSERT_TRUE(PoolWriteWatch::IsWatched(block));
    auto* bytes = reinterpret_cast<std::uint8_t*>(block);
    const std::size_t first = static_cast<std::size_t>(big.data - bytes);
    const std::size_t span = PoolWriteWatch::SpanSize();
    const std::size_t edges = EdgeWords(block);
    EXPECT_EQ(WordsIn(WrittenOf(block)), edges) << "nothing written yet";

    struct Case
    {
        const char* what;
        std::vector<std::size_t> offsets; // of 4-byte writes, from the block's start
        std::size_t spansAtMost;
    };
    const Case cases[] = {
        {"one word", {first + 100}, 1},
        {"two words in one span", {span * 4 + 8, span * 4 + 16}, 1},
        {"words far apart", {first, span * 50, first + kChunk - 4}, 3},
        {"a word across two spans", {span * 7 - 2}, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        for (std::size_t at : c.offsets)
        {
            std::uint32_t word = 0;
            std::memcpy(&word, bytes + at, 4);
            word ^= 0x5A5A5A5Au;
            std::memcpy(bytes + at, &word, 4);
        }
        const std::vector<WatchSpan> written = WrittenOf(block);
        for (std::size_t at : c.offsets)
        {
            EXPECT_TRUE(Covers(written, block, bytes + at)) << "offset " << at;
            EXPECT_TRUE(Covers(written, block, bytes + at + 3)) << "offset " << at;
        }
        EXPECT_LE(WordsIn(written), edges + c.spansAtMost * span / 4);
        EXPECT_TRUE(PoolWriteWatch::UnwrittenMatchShadow(block));
        SyncShadow(block);
        EXPECT_EQ(WordsIn(WrittenOf(block)), edges) << "settled";
        EXPECT_EQ(std::memcmp(block, block->shadow, block->size), 0);
    }

    // The same bytes again after settling, and from another thread.
    bytes[first + 100] ^= 0x5A;
    std::thread other([&] { bytes[span * 20] = 9; });
    other.join();
    const std::vector<WatchSpan> written = WrittenOf(block);
    EXPECT_TRUE(Covers(written, block, bytes + first + 100));
    EXPECT_TRUE(Covers(written, block, bytes + span * 20));
    EXPECT_LE(WordsIn(written), edges + 2 * span / 4);
}

// A small block comes from the heap, and its edges may not be page
// boundaries: a write anywhere in it, edges included, is still seen.
TEST(PoolWriteWatch, WritesAnywhereInAHeapBlockAreSeen)
{
    AllSpansSettle settleAll;
    WatchedPool small(64);
    ASSERT_NE(small.data, nullptr);
    PoolBlock* block = small.BlockOf(small.data);
    ASSERT_TRUE(PoolWriteWatch::IsWatched(block));
    auto* bytes = reinterpret_cast<std::uint8_t*>(block);
    const std::size_t offsets[] = {static_cast<std::size_t>(small.data - bytes), block->size / 2,
                                   block->size - 1};
    for (std::size_t at : offsets)
    {
        SCOPED_TRACE(at);
        bytes[at] ^= 0x81;
        EXPECT_TRUE(Covers(WrittenOf(block), block, bytes + at));
        EXPECT_TRUE(PoolWriteWatch::UnwrittenMatchShadow(block));
        SyncShadow(block);
        EXPECT_EQ(WordsIn(WrittenOf(block)), EdgeWords(block));
        EXPECT_EQ(std::memcmp(block, block->shadow, block->size), 0);
    }
}

// A few written spans stay open after settling, compared at each step;
// once all watched blocks together have more, they are protected again.
TEST(PoolWriteWatch, AFewWrittenSpansStayOpenUntilThereAreMore)
{
    WatchedPool big(std::size_t{3} << 20);
    PoolBlock* block = big.BlockOf(big.data);
    ASSERT_TRUE(PoolWriteWatch::IsWatched(block));
    auto* bytes = reinterpret_cast<std::uint8_t*>(block);
    const std::size_t span = PoolWriteWatch::SpanSize();
    const std::size_t kept = PoolWriteWatch::openSpansKept;
    // Open spans of other pools count too.
    PoolWriteWatch::openSpansKept = PoolWriteWatch::OpenSpans() + 3;
    for (std::size_t k = 1; k <= 3; ++k)
        bytes[span * k * 10] = static_cast<std::uint8_t>(k);
    SyncShadow(block);
    std::vector<WatchSpan> written = WrittenOf(block);
    for (std::size_t k = 1; k <= 3; ++k)
        EXPECT_TRUE(Covers(written, block, bytes + span * k * 10)) << "kept open " << k;
    // Written again while open: still compared, so still matching.
    bytes[span * 10 + 1] = 9;
    EXPECT_TRUE(Covers(WrittenOf(block), block, bytes + span * 10 + 1));
    EXPECT_TRUE(PoolWriteWatch::UnwrittenMatchShadow(block));
    bytes[span * 40] = 4;
    SyncShadow(block);
    const std::size_t openAfter = WordsIn(WrittenOf(block));
    PoolWriteWatch::openSpansKept = kept;
    EXPECT_EQ(openAfter, EdgeWords(block)) << "four spans are more than three";
    EXPECT_EQ(std::memcmp(block, block->shadow, block->size), 0);
}

// The watch lives and dies with the shadows; switched off, every block
// counts as written all over, as before the watch existed.
TEST(PoolWriteWatch, TheWatchFollowsTheShadowsAndCanBeSwitchedOff)
{
    WatchedPool watched(std::size_t{3} << 20);
    PoolBlock* block = watched.BlockOf(watched.data);
    ASSERT_TRUE(PoolWriteWatch::IsWatched(block));
    watched.pool.DropShadows();
    EXPECT_FALSE(PoolWriteWatch::IsWatched(block));
    watched.data[10] = 1; // writable again, with no handler involved
    watched.pool.Snapshot();
    EXPECT_TRUE(PoolWriteWatch::IsWatched(block));

    PoolWriteWatch::enabled = false;
    watched.pool.Snapshot();
    const bool watchedWhileOff = PoolWriteWatch::IsWatched(block);
    const std::vector<WatchSpan> whole = WrittenOf(block);
    // A block added while the watch is off is not watched either.
    void* more = watched.pool.Alloc(std::ptrdiff_t{5} << 20);
    PoolBlock* added = watched.BlockOf(more);
    const bool addedWatched = added && PoolWriteWatch::IsWatched(added);
    PoolWriteWatch::enabled = true;
    EXPECT_FALSE(watchedWhileOff);
    EXPECT_FALSE(addedWatched);
    ASSERT_EQ(whole.size(), 1u);
    EXPECT_EQ(whole[0], (WatchSpan{0, block->size / 4}));
    watched.pool.Snapshot();
    EXPECT_TRUE(PoolWriteWatch::IsWatched(block));
    EXPECT_TRUE(PoolWriteWatch::IsWatched(added));
}

// The check behind the debug build's assertion: a change in a span not
// marked written (here made in the shadow, as a writer the watch missed
// would leave it) is found.
TEST(PoolWriteWatch, TheCheckFindsAChangeOutsideTheWrittenSpans)
{
    WatchedPool watched(std::size_t{3} << 20);
    PoolBlock* block = watched.BlockOf(watched.data);
    ASSERT_TRUE(PoolWriteWatch::IsWatched(block));
    EXPECT_TRUE(PoolWriteWatch::UnwrittenMatchShadow(block));
    const std::size_t at =
        static_cast<std::size_t>(watched.data - reinterpret_cast<std::uint8_t*>(block)) +
        PoolWriteWatch::SpanSize() * 10;
    reinterpret_cast<std::uint8_t*>(block->shadow)[at] ^= 1;
    EXPECT_FALSE(PoolWriteWatch::UnwrittenMatchShadow(block));
    // Once the live byte is written, its span is compared and the check passes.
    reinterpret_cast<std::uint8_t*>(block)[at] ^= 1;
    EXPECT_TRUE(PoolWriteWatch::UnwrittenMatchShadow(block));
}

namespace
{
constexpr int kForeignFaultExit = 7;
volatile std::uint8_t* gReadOnlyPage = nullptr;

void ForeignFault(int, siginfo_t*, void*)
{
    _exit(kForeignFaultExit);
}

// Writes to the watched pool, then to a page of its own that is read-only.
void WriteWatchedThenReadOnly(WatchedPool& watched)
{
    watched.data[64] = 1;
    watched.data[PoolWriteWatch::SpanSize() * 3] = 2;
    void* page = ::mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (page == MAP_FAILED)
        _exit(1);
    gReadOnlyPage = static_cast<std::uint8_t*>(page);
    gReadOnlyPage[0] = 1;
    _exit(0);
}
} // namespace

// Faults that are not watched writes reach the handler installed before
// the watch, or end the program as they would without it.
TEST(PoolWriteWatchDeathTest, OtherFaultsGoWhereTheyWouldHaveGone)
{
    WatchedPool watched(std::size_t{3} << 20);
    ASSERT_TRUE(PoolWriteWatch::IsWatched(watched.BlockOf(watched.data)));
    EXPECT_EXIT(
        {
            struct sigaction mine{};
            mine.sa_sigaction = ForeignFault;
            mine.sa_flags = SA_SIGINFO | SA_RESETHAND;
            sigemptyset(&mine.sa_mask);
            ::sigaction(SIGSEGV, &mine, nullptr);
            PoolWriteWatch::KeepHandlerFirst();
            WriteWatchedThenReadOnly(watched);
        },
        ::testing::ExitedWithCode(kForeignFaultExit), "");
    EXPECT_EXIT(
        {
            struct sigaction plain{};
            plain.sa_handler = SIG_DFL;
            sigemptyset(&plain.sa_mask);
            ::sigaction(SIGSEGV, &plain, nullptr);
            PoolWriteWatch::KeepHandlerFirst();
            WriteWatchedThenReadOnly(watched);
        },
        ::testing::KilledBySignal(SIGSEGV), "");
}

} // namespace pool_write_watch_test
