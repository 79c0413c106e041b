#include "interchange/NodePool.h"

#include <algorithm>
#include <cstdint>

MemoryPool gNodePool("NODES");

void ReserveNodeRoom(std::FILE* input, unsigned bytesPerInputByte)
{
    if (!input)
        return;
    const long at = std::ftell(input);
    if (at < 0 || std::fseek(input, 0, SEEK_END) != 0)
        return;
    const long end = std::ftell(input);
    if (std::fseek(input, at, SEEK_SET) != 0 || end <= at)
        return;
    // A large block is asked for at least as large as the last one: that
    // one's memory, kept by the pool, is then taken whole (it is warm)
    // rather than cut down to a smaller block and mapped afresh next time.
    static std::uint64_t lastReserved = 0;
    std::uint64_t bytes =
        std::min<std::uint64_t>(static_cast<std::uint64_t>(end - at) * bytesPerInputByte,
                                MemoryPool::kKeptMemoryCap);
    if (bytes < MemoryPool::kMappedBlockSize)
        return;
    bytes = std::max(bytes, lastReserved);
    if (gNodePool.AddBlock(static_cast<std::size_t>(bytes), false))
        lastReserved = bytes;
}
