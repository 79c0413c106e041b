#include "view/ScoreClipboard.h"

void ClearScoreClipboard() {}
