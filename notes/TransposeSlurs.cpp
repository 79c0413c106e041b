#include "notes/TransposeSlurs.h"

void RebuildSlursInRange(ScoreView*, int, int, int, int) {}

void RebuildTiesAndSlursInRange(ScoreView*, int, int, int, int, int) {}
