#pragma once
// The memory pool that belongs to no document: the imports and the XML reader
// take their working records from it and release it whole afterwards.
#include "model/MemoryPool.h"

extern MemoryPool gNodePool;
