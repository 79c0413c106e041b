/*
 * Toggles a checkpoint on a document's pool and puts the pool back to it by copying each block's
 * shadow over the block. Starting works only when the pool keeps shadows, and restoring needs an
 * active checkpoint with a valid snapshot. Starting and restoring both drop the undo history.
 */
#include "model/Checkpoint.h"

#include "model/ScoreDocument.h"
#include "model/UndoRecord.h"
#include "model/ViewAccess.h"

#include <cstdlib>
#include <cstring>
#include <vector>

void CheckpointStart(ScoreDocument* document)
{
    if (!document || !document->pool || !document->pool->keepShadows)
        return;
    DocumentPool* pool = document->pool;
    if (pool->checkpointActive)
    {
        // Ending takes a new undo snapshot of the present state before the flag is cleared.
        ScoreDocument::TakeUndoSnapshot(document);
        pool->checkpointActive = 0;
        return;
    }
    pool->checkpointActive = 1;
    DropUndoHistory(document);
}

void CheckpointRestore(ScoreDocument* document, ScoreView* view)
{
    if (!document || !document->pool)
        return;
    DocumentPool* pool = document->pool;
    if (!pool->checkpointActive || !pool->snapshotValid)
        return;
    Views().EndDrag(view);
    // Gathered before the copy, because a shadow also brings back the old next link, and later
    // blocks could then no longer be reached.
    std::vector<PoolBlock*> live;
    for (PoolBlock* b = pool->firstBlock; b && b->self == b; b = b->next)
        live.push_back(b);
    // Whole blocks, headers included: the chain becomes the checkpoint's.
    for (PoolBlock* b = pool->firstBlock; b && b->self == b; b = b->next)
        if (b->shadow)
            std::memcpy(b, b->shadow, b->size);
    // Blocks added since the checkpoint are no longer linked; free them.
    for (PoolBlock* b : live)
    {
        bool linked = false;
        for (PoolBlock* c = pool->firstBlock; c && c->self == c && !linked; c = c->next)
            linked = c == b;
        if (!linked)
            pool->DiscardBlock(b);
    }
    pool->RestoreFreeList(pool->snapshotFreeList);
    if (ScoreDocument* shown = Views().Document(view))
    {
        shown->Notify(DocumentChange::Restored, view);
        shown->Notify(DocumentChange::Repaint, view);
        const win::POINT mouse = Views().MousePoint(view);
        Views().LocateAtPoint(view, &mouse);
    }
    DropUndoHistory(document);
}
