#include "interchange/NodePool.h"

MemoryPool gNodePool("NODES");
