#pragma once
// The memory pool that belongs to no document: the imports and the XML reader
// take their working records from it and release it whole afterwards.
#include "model/MemoryPool.h"

#include <cstdio>

extern MemoryPool gNodePool;

// Gives the pool one block for the records a reader builds from the rest of
// input, bytesPerInputByte for each byte left, so that a large file's records
// land on large pages (or on memory a previous reader left warm) rather than
// on a chain of small blocks that fault page by page. Nothing for a small
// input or one whose size cannot be told; past the block the pool grows as
// usual. The input's position is left as it was.
void ReserveNodeRoom(std::FILE* input, unsigned bytesPerInputByte);
