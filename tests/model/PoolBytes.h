#pragma once
// The whole state of a document as bytes: every allocated chunk of its
// pool, header and data, in address order. The free space between them
// is left out: what it holds is no state (a freed chunk keeps the header
// of a neighbour it absorbed, and is zeroed again when it is handed out).
// Two copies taken before and after an operation that must change nothing
// are equal.
#include "model/MemoryPool.h"

#include <cstddef>
#include <cstdint>
#include <vector>

inline std::vector<std::uint8_t> PoolBytes(const MemoryPool& pool)
{
    std::vector<std::uint8_t> bytes;
    for (PoolBlock* block = pool.firstBlock; block; block = block->next)
    {
        const auto* end = reinterpret_cast<const std::uint8_t*>(block) + block->size;
        for (PoolChunk* chunk = MemoryPool::FirstChunkOf(block);
             reinterpret_cast<const std::uint8_t*>(chunk) + MemoryPool::kChunkHeaderSize <= end;
             chunk = reinterpret_cast<PoolChunk*>(MemoryPool::DataOf(chunk) + chunk->size))
        {
            if (chunk->link != chunk)
                continue;
            const auto* first = reinterpret_cast<const std::uint8_t*>(chunk);
            bytes.insert(bytes.end(), first, first + MemoryPool::kChunkHeaderSize + chunk->size);
        }
    }
    return bytes;
}

// The offset of the first byte that differs, for a readable failure; -1
// when the two are equal.
inline std::ptrdiff_t FirstDifference(const std::vector<std::uint8_t>& a,
                                      const std::vector<std::uint8_t>& b)
{
    const std::size_t common = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < common; ++i)
        if (a[i] != b[i])
            return static_cast<std::ptrdiff_t>(i);
    return a.size() == b.size() ? -1 : static_cast<std::ptrdiff_t>(common);
}
