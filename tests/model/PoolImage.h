#pragma once
// A copy of a document pool's bytes, to show that an undo or a refused edit
// puts the pool back exactly.
#include "model/MemoryPool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <vector>

namespace pool_image
{

using Bytes = std::vector<std::uint8_t>;

// Every block's bytes after its header, and the free-list head.
struct PoolImage
{
    std::map<const PoolBlock*, Bytes> blocks;
    const PoolChunk* freeList = nullptr;
    bool operator==(const PoolImage&) const = default;
};

inline PoolImage ImageOf(const MemoryPool* pool)
{
    PoolImage image;
    image.freeList = pool->freeList;
    for (const PoolBlock* b = pool->firstBlock; b; b = b->next)
    {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(b);
        image.blocks[b] = Bytes(bytes + MemoryPool::kBlockHeaderSize, bytes + b->size);
    }
    return image;
}

// True when every block of expected holds the same bytes in pool.
inline ::testing::AssertionResult HoldsImage(const MemoryPool* pool, const PoolImage& expected)
{
    const PoolImage now = ImageOf(pool);
    if (now.freeList != expected.freeList)
        return ::testing::AssertionFailure() << "free-list head differs";
    for (const auto& [block, bytes] : expected.blocks)
    {
        auto it = now.blocks.find(block);
        if (it == now.blocks.end())
            return ::testing::AssertionFailure() << "block missing";
        if (it->second != bytes)
            return ::testing::AssertionFailure() << "block bytes differ";
    }
    return ::testing::AssertionSuccess();
}

} // namespace pool_image
