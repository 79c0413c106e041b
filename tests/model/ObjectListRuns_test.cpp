/*
 * Compares object lists taken from a prepared run of neighbouring chunks with lists allocated one
 * at a time. While an ObjectListRuns scope lives, NewObjectList draws on the run of that scope's
 * document; when it ends, the unused chunks go back to the pool. One test builds the same lists in
 * two documents, with and without a scope, and compares the pools afterwards. The other nests
 * scopes of two documents and follows which run is in use.
 */
#include "PoolBytes.h"

#include "model/DocumentPool.h"
#include "model/ObjectList.h"
#include "model/ScoreDocument.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <vector>

namespace
{

struct ListRunsDocument
{
    ListRunsDocument()
    {
        pool = std::make_unique<DocumentPool>();
        document = ScoreDocument::ConstructInPool(pool.get());
    }

    // count lists, each followed by another allocation of the pool (as
    // a note's record follows its voice's list), owned by owner.
    std::vector<ObjectList*> Make(std::size_t count, ScoreObject* owner)
    {
        std::vector<ObjectList*> lists;
        for (std::size_t i = 0; i < count; ++i)
        {
            lists.push_back(NewObjectList(document, owner));
            // The extra allocation separates lists that are made one by one, so lists found side
            // by side must have come from a run.
            EXPECT_NE(pool->Alloc(40), nullptr);
        }
        return lists;
    }

    // Headers are counted with the payload, so the sum does not depend on how the free space is
    // cut: splitting one chunk in two turns part of its payload into a header and leaves the total
    // the same.
    std::size_t FreeBytes() const
    {
        std::size_t bytes = 0;
        for (const PoolChunk* c = pool->freeList; c; c = c->link)
            bytes += MemoryPool::kChunkHeaderSize + c->size;
        return bytes;
    }

    std::unique_ptr<DocumentPool> pool;
    ScoreDocument* document = nullptr;
};

// The distance between neighbouring lists: the size rounded up to a granule, plus one header. With
// a size of 44, a granule of 8 and a header of 16, this would be 48 + 16 = 64.
constexpr std::ptrdiff_t kListStep =
    (sizeof(ObjectList) + MemoryPool::kGranule - 1) / MemoryPool::kGranule * MemoryPool::kGranule +
    MemoryPool::kChunkHeaderSize;

std::ptrdiff_t Distance(const void* a, const void* b)
{
    return static_cast<const std::byte*>(b) - static_cast<const std::byte*>(a);
}

TEST(ObjectListRuns, ListsFromRunsAreThoseMadeOneByOneAndTheRestIsFreed)
{
    constexpr std::size_t kRun = ObjectListRuns::kRunLength;
    // Chosen around the run's end: no list at all, a run short by one, exactly full, over by one
    // into a second run, and a third run only partly used.
    const std::size_t counts[] = {0, 1, kRun - 1, kRun, kRun + 1, 2 * kRun + 5};
    for (std::size_t count : counts)
    {
        SCOPED_TRACE(count);
        ListRunsDocument single;
        ListRunsDocument runs;
        ASSERT_NE(single.document, nullptr);
        ASSERT_NE(runs.document, nullptr);
        std::vector<ObjectList*> expected = single.Make(count, single.document);
        std::vector<ObjectList*> lists;
        {
            ObjectListRuns scope(runs.document);
            lists = runs.Make(count, runs.document);
            // An index that is a multiple of kRun opens a new run, which may lie anywhere in the
            // pool, so that pair is skipped.
            for (std::size_t i = 1; i < count; ++i)
                if (i % kRun != 0)
                    EXPECT_EQ(Distance(lists[i - 1], lists[i]), kListStep)
                        << "list " << i << " follows the one before it in its run";
        }
        ASSERT_EQ(lists.size(), expected.size());
        for (std::size_t i = 0; i < count; ++i)
        {
            ASSERT_NE(lists[i], nullptr);
            EXPECT_TRUE(runs.pool->Owns(lists[i]));
            EXPECT_EQ(lists[i]->typeId, expected[i]->typeId);
            EXPECT_EQ(lists[i]->previous, runs.document);
            EXPECT_EQ(lists[i]->First(), nullptr);
            // The chunk must be as large as one allocated singly, not the size of the whole run.
            EXPECT_EQ(MemoryPool::ChunkOf(lists[i])->size, MemoryPool::ChunkOf(expected[i])->size);
        }
        // The chunks not handed out went back: both pools hold as much.
        EXPECT_EQ(PoolBytes(*runs.pool).size(), PoolBytes(*single.pool).size());
        EXPECT_EQ(runs.FreeBytes(), single.FreeBytes());
        // A list made after the scope ended comes from the pool as usual.
        ObjectList* later = NewObjectList(runs.document, nullptr);
        ASSERT_NE(later, nullptr);
        EXPECT_TRUE(runs.pool->Owns(later));
        // Guards against a chunk being both handed out and returned as unused, which would give
        // two owners the same memory.
        for (ObjectList* list : lists)
            EXPECT_NE(list, later);
    }
}

TEST(ObjectListRuns, OnlyTheScopesDocumentTakesFromItsRunsAndScopesNest)
{
    ListRunsDocument outer;
    ListRunsDocument inner;
    ASSERT_NE(outer.document, nullptr);
    ASSERT_NE(inner.document, nullptr);
    ObjectListRuns outerScope(outer.document);
    ObjectList* first = NewObjectList(outer.document, nullptr);
    // The outer scope is active here, yet a list for another document must still come from that
    // document's own pool.
    ObjectList* foreign = NewObjectList(inner.document, nullptr);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(foreign, nullptr);
    EXPECT_TRUE(inner.pool->Owns(foreign));
    EXPECT_FALSE(outer.pool->Owns(foreign));
    {
        ObjectListRuns innerScope(inner.document);
        ObjectList* a = NewObjectList(inner.document, nullptr);
        ObjectList* b = NewObjectList(inner.document, nullptr);
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        EXPECT_TRUE(inner.pool->Owns(a));
        EXPECT_EQ(Distance(a, b), kListStep);
        // Not from the outer run while the inner scope lives.
        ObjectList* aside = NewObjectList(outer.document, nullptr);
        ASSERT_NE(aside, nullptr);
        EXPECT_TRUE(outer.pool->Owns(aside));
        // The place right after the first list is still reserved by the outer run, so this list
        // has to lie elsewhere.
        EXPECT_NE(Distance(first, aside), kListStep);
    }
    ObjectList* second = NewObjectList(outer.document, nullptr);
    ASSERT_NE(second, nullptr);
    // The list made aside used up nothing of the outer run, so the next one lands exactly one step
    // after the first.
    EXPECT_EQ(Distance(first, second), kListStep) << "the outer run goes on where it stopped";
}

} // namespace
