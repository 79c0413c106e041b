/*
 * Brackets an edit of a score so that it can become one undo record. BeginUndoStep makes sure
 * shadows exist and notes the change count and the view's place, the edit runs, and EndUndoStep
 * compares the counts, asks for a record and clears the step. Everything between the two calls is
 * kept in the document's pool, so they must be paired on the same document. While a checkpoint is
 * active or undo is suspended, no record is made here.
 */
#include "model/AutoSave.h"
#include "model/ScoreDocument.h"
#include "model/UndoRecord.h"
#include "model/UserServices.h"
#include "model/ViewAccess.h"

// Code3 that asks EndUndoStep to discard the step.
constexpr std::uint8_t kDiscardStep = 20;

void ScoreDocument::TakeUndoSnapshot(ScoreDocument* document)
{
    if (!document || !document->pool)
        return;
    DocumentPool* pool = document->pool;
    pool->Snapshot();
    pool->snapshotFreeList = pool->freeList;
    pool->snapshotValid = 1;
    RestartUndoStates(pool);
}

// Clearing snapshotValid makes the next BeginUndoStep take the shadows, so their cost is put off
// until an edit needs them.
void ScoreDocument::DeferUndoSnapshot(ScoreDocument* document)
{
    if (!document || !document->pool)
        return;
    DocumentPool* pool = document->pool;
    pool->DropShadows();
    pool->snapshotValid = 0;
    RestartUndoStates(pool);
}

void ScoreDocument::ClearUndoHistory(ScoreDocument* document)
{
    if (!document || !document->pool)
        return;
    DropUndoHistory(document, true);
}

UndoRecord* ScoreDocument::BeginUndoStep(ScoreDocument* document, ScoreView* view,
                                         std::uint8_t code1, std::uint8_t code2, std::uint8_t code3)
{
    if (!document || !document->pool || !document->pool->keepShadows)
        return nullptr;
    DocumentPool* pool = document->pool;
    if (pool->checkpointActive)
        return pool->undoChain;
    // This has to happen before the edit: shadows taken later would already hold the changes, and
    // the comparison would miss them.
    if (!pool->snapshotValid)
        TakeUndoSnapshot(document);
    pool->stepCode1 = code1;
    pool->stepCode2 = code2;
    pool->stepCode3 = code3;
    pool->stepStartCount = pool->changeCount;
    // A suspended step still stores its codes and start count, but captures no view state and
    // leaves the buttons alone.
    if (!pool->undoSuspended)
    {
        pool->canUndo = 0;
        pool->canRedo = 0;
        LoadStepViewState(pool, CaptureViewState(view));
        pool->stepOpen = 1;
        User().EnableUndo(false, false);
    }
    return pool->undoChain;
}

int ScoreDocument::EndUndoStep(ScoreDocument* document, ScoreView* view, std::uint8_t code1,
                               std::uint8_t code2, std::uint8_t code3)
{
    if (!document || !document->pool)
        return 0;
    if (!document->pool->keepShadows)
    {
        // Without shadows the step cannot tell what changed.
        document->Notify(DocumentChange::Edited, view);
        return 0;
    }
    DocumentPool* pool = document->pool;
    if (pool->checkpointActive)
    {
        document->Notify(DocumentChange::Edited, view);
        return pool->changeCount;
    }
    // Codes given at the start win; those given here only fill zeros. Begin with 5, 0, 0 and end
    // with 7, 3, 9, and the step has 5, 3, 9.
    if (code1 && !pool->stepCode1)
        pool->stepCode1 = code1;
    if (code2 && !pool->stepCode2)
        pool->stepCode2 = code2;
    if (code3 && !pool->stepCode3)
        pool->stepCode3 = code3;
    if (pool->undoSuspended)
        return pool->changeCount;
    // Layout is part of the edit: it runs before the comparison so that the
    // step records it and undo puts it back with the notes.
    // The view's stale placement and measure positions, made again.
    Views().RelayoutIfStale(view);
    const bool changed = pool->changeCount != pool->stepStartCount;
    // Only the argument is tested, not the stored code. The count goes back too: started at 12 and
    // now 15, it returns to 12.
    if (code3 == kDiscardStep)
    {
        pool->snapshotFreeList = pool->freeList;
        pool->changeCount = pool->stepStartCount;
        // The changes wait in the blocks for the next recorded step.
        if (changed)
            pool->unrecordedChanges = 1;
    }
    else if (changed && pool->stepCode3 != 0 && pool->stepSystem)
    {
        if (RecordUndoStep(document))
            pool->undoChain->after = CaptureViewState(view);
    }
    else if (changed)
        pool->unrecordedChanges = 1;
    // The flag was taken before the count could be rolled back, so a discarded step still
    // notifies.
    if (changed)
        document->Notify(DocumentChange::Edited, view);
    // Cleared only now, because the branches above read stepSystem and stepCode3.
    LoadStepViewState(pool, ViewState{});
    pool->stepStartCount = 0;
    pool->stepCode1 = pool->stepCode2 = pool->stepCode3 = 0;
    pool->stepOpen = 0;
    pool->canRedo = pool->redoChain ? 1 : 0;
    pool->canUndo = pool->undoChain ? 1 : 0;
    User().EnableUndo(pool->canUndo != 0, pool->canRedo != 0);
    // Steps that changed nothing count as well. With a limit of 5, the fifth completed step saves;
    // the counter is not reset here.
    if (gAutoSaveChanges && gAutoSaveCount > 0)
    {
        ++pool->autoSaveSteps;
        if (pool->autoSaveSteps >= gAutoSaveCount)
            AutoSave(document, view);
    }
    return pool->changeCount;
}

// Replaces the code even when one is set, unlike EndUndoStep. Call it after BeginUndoStep, which
// overwrites it.
void ScoreDocument::SetUndoOperation(ScoreDocument* document, std::uint8_t code)
{
    if (document && document->pool)
        document->pool->stepCode3 = code;
}
