#pragma once
// The layout's measure records are plain data (model/MeasureXRecord.h).
#include "model/MeasureXRecord.h"
