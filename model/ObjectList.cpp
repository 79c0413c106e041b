#include "model/ObjectList.h"

#include "model/ScoreDocument.h"

void* AllocObjectList(ScoreDocument* document)
{
    if (!document || !document->pool)
        return nullptr;
    return document->pool->Alloc(static_cast<std::ptrdiff_t>(sizeof(ObjectList)));
}

ObjectList* NewObjectList(ScoreDocument* document, ScoreObject* owner)
{
    void* memory = AllocObjectList(document);
    return memory ? new (memory) ObjectList(owner) : nullptr;
}
