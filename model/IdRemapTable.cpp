/*
 * Keeps one table of 16-bit ids in a pointer and a count that change together, so the count is 0
 * whenever the pointer is null.
 */
#include "model/IdRemapTable.h"

#include <algorithm>
#include <cstring>
#include <new>

std::uint16_t* gIdRemapTable = nullptr;
std::uint32_t gIdRemapCount = 0;

namespace
{
// Stored ids are 16-bit numbers.
constexpr std::uint32_t kMaxEntries = 0x10000;
} // namespace

std::uint16_t* PrepareIdRemapTable(std::uint32_t count)
{
    count = std::min(count, kMaxEntries);
    if (gIdRemapTable && count < gIdRemapCount)
    {
        std::memset(gIdRemapTable, 0, gIdRemapCount * sizeof *gIdRemapTable);
        return gIdRemapTable;
    }
    FreeIdRemapTable();
    // One element is allocated even for a count of 0, so null means only that memory ran out.
    gIdRemapTable = new (std::nothrow) std::uint16_t[count ? count : 1]();
    if (gIdRemapTable)
        gIdRemapCount = count;
    return gIdRemapTable;
}

std::uint16_t* GrowIdRemapTable(std::uint32_t count)
{
    count = std::min(count, kMaxEntries);
    if (gIdRemapTable && count <= gIdRemapCount)
        return gIdRemapTable;
    // Growing moves the entries to a new block, so entry pointers taken earlier are dead. On
    // failure the old table and count stay, unlike in PrepareIdRemapTable.
    auto* table = new (std::nothrow) std::uint16_t[count ? count : 1]();
    if (!table)
        return nullptr;
    if (gIdRemapTable)
        std::memcpy(table, gIdRemapTable, gIdRemapCount * sizeof *table);
    delete[] gIdRemapTable;
    gIdRemapTable = table;
    gIdRemapCount = count;
    return gIdRemapTable;
}

void FreeIdRemapTable()
{
    delete[] gIdRemapTable;
    gIdRemapTable = nullptr;
    gIdRemapCount = 0;
}

std::uint16_t* IdRemapEntry(std::uint32_t storedId)
{
    if (!gIdRemapTable || storedId >= gIdRemapCount)
        return nullptr;
    return gIdRemapTable + storedId;
}
