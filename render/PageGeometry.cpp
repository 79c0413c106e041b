#include "render/PageGeometry.h"

int PageLeftX(ScorePage*, ScoreView*)
{
    return kPageLeftOrigin;
}
