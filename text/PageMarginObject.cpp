#include "text/PageMarginObject.h"

#include <algorithm>
#include <iterator>

int PageMarginObject::Assign(ScoreObject* other)
{
    if (!other || other->typeId != typeId || other == this)
        return 0;
    auto* source = static_cast<PageMarginObject*>(other);
    rect = source->rect;
    std::copy(std::begin(source->margins), std::end(source->margins), std::begin(margins));
    return 1;
}

PageMarginObject* PageMarginObject::ConstructEmbedded(PageMarginObject* object, ScoreObject*)
{
    if (!object)
        return nullptr;
    // The frame belongs to its page but is in no chain.
    object->previous = nullptr;
    object->next = nullptr;
    return object;
}
