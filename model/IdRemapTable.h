#pragma once
// New ids of slurs and ties by the id they had where they were stored or
// copied from: the reader's id section and the clones fill it while a
// score is loaded or objects are copied, and free it afterwards.
#include <cstdint>

// Zero-filled, indexed by a stored id; null when there is none.
extern std::uint16_t* gIdRemapTable;
// Its number of entries (0 when there is none); up to 65,536, so that the
// last id a document hands out (65,535) has an entry.
extern std::uint32_t gIdRemapCount;

// At least count entries, all 0: a table larger than count is cleared and
// kept, any other is replaced. Null when memory runs out (the table is
// then gone).
std::uint16_t* PrepareIdRemapTable(std::uint32_t count);
// Like PrepareIdRemapTable, but the entries already made are kept; for
// copies that fill the table one object at a time.
std::uint16_t* GrowIdRemapTable(std::uint32_t count);
void FreeIdRemapTable();
// The entry of a stored id, or null when the id lies at or above the count
// (a corrupt record).
std::uint16_t* IdRemapEntry(std::uint32_t storedId);
