/*
 * Allocates list heads from a document's pool, either singly or, while an ObjectListRuns for that
 * document is the innermost on the thread, from runs of 32 chunks. If no run can be had,
 * AllocObjectList falls back to a single chunk.
 */
#include "model/ObjectList.h"

#include "model/ScoreDocument.h"

namespace
{
thread_local ObjectListRuns* gListRuns = nullptr;
} // namespace

void* AllocObjectList(ScoreDocument* document)
{
    ObjectListRuns* runs = gListRuns;
    if (runs && runs->document == document && document)
        if (void* memory = runs->Take())
            return memory;
    if (!document || !document->pool)
        return nullptr;
    return document->pool->Alloc(static_cast<std::ptrdiff_t>(sizeof(ObjectList)));
}

ObjectList* NewObjectList(ScoreDocument* document, ScoreObject* owner)
{
    void* memory = AllocObjectList(document);
    return memory ? new (memory) ObjectList(owner) : nullptr;
}

ObjectListRuns::ObjectListRuns(ScoreDocument* forDocument) : document(forDocument), outer(gListRuns)
{
    gListRuns = this;
}

ObjectListRuns::~ObjectListRuns()
{
    FreeLeft();
    // Restores the enclosing object, so these must end in reverse order of construction.
    gListRuns = outer;
}

void* ObjectListRuns::Refill()
{
    MemoryPool* pool = document ? document->pool : nullptr;
    // Cleared first, so a failed run leaves nothing for FreeLeft to free.
    next = count = 0;
    if (!pool || !pool->AllocRun(static_cast<std::ptrdiff_t>(sizeof(ObjectList)), kRunLength,
                                 chunks, pool->keepShadows != 0))
        return nullptr;
    count = kRunLength;
    return chunks[next++];
}

void ObjectListRuns::FreeLeft()
{
    // Highest first: each freed chunk then merges with the one freed before.
    MemoryPool* pool = document ? document->pool : nullptr;
    // After 5 lists, next is 5 and chunks 31 down to 5 are freed.
    while (pool && count > next)
        pool->Free(chunks[--count]);
    next = count = 0;
}
