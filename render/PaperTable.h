#pragma once
// The paper table is the document's (model/PaperTable.h).
#include "model/PaperTable.h"
