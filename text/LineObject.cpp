#include "text/LineObject.h"

int LineObject::Assign(ScoreObject* other)
{
    if (!other || other->typeId != typeId || other == this)
        return 0;
    auto* line = static_cast<LineObject*>(other);
    anchor = line->anchor;
    dx = line->dx;
    dy = line->dy;
    reserved = line->reserved;
    style = line->style;
    width = line->width;
    return 1;
}
