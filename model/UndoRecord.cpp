/*
 * Keeps undo and redo by comparing the document pool's blocks with shadow copies of them.
 * RecordUndoStep saves the former words of each changed run in a record, brings the shadow up to
 * date and puts the record at the head of the undo chain. Undo and Redo both go through Step,
 * where ApplyUndoRecord exchanges the record's words with the live ones, so that the same record
 * then serves the other direction. This rests on the shadows holding the pool as of the last
 * recorded step; when that cannot be kept, the whole history is dropped.
 */
#include "model/UndoRecord.h"

#include "model/DocumentPool.h"
#include "model/PoolWriteWatch.h"
#include "model/ScoreDocument.h"
#include "model/ScoreSystem.h"
#include "model/UserServices.h"
#include "model/ViewAccess.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

// Records and runs are released with std::free, so a replacement must return memory that std::free
// accepts. Null means out of memory and makes RecordUndoStep drop the history.
UndoAllocator gUndoAllocator = [](std::size_t size) { return std::malloc(size); };

namespace
{
constexpr std::uint32_t kStrideWords = 64;

// Word indexes count from the start of the block itself, its header included, which is why
// comparing begins at kFirstComparedWord and not at 0.
std::uint32_t* WordsOf(PoolBlock* block)
{
    return reinterpret_cast<std::uint32_t*>(block);
}

bool Same(const std::uint32_t* a, const std::uint32_t* b, std::uint32_t at)
{
    return a[at] == b[at];
}

// Index of the first of kRunGap unchanged words at or after from, or n.
// Words from end to n are unchanged (end < n) or past the block (end == n).
std::uint32_t RunEnd(const std::uint32_t* live, const std::uint32_t* old, std::uint32_t from,
                     std::uint32_t end, std::uint32_t n)
{
    // Counts the unchanged words in a row. Fewer than kRunGap between two changes stay inside the
    // run, which saves a separate run header for the second change.
    std::uint32_t equal = 0;
    for (std::uint32_t j = from; j < end; ++j)
    {
        if (Same(live, old, j))
        {
            if (++equal == kRunGap)
                return j + 1 - kRunGap;
        }
        else
            equal = 0;
    }
    // Unchanged words at the end of a span are left out of the run, but at the end of the block
    // they are kept in it. Either way the caller's next index, j + kRunGap, lies past the span.
    return end < n ? end - equal : n;
}

void FreeRecord(UndoRecord* record)
{
    WordRun* run = record->chunks;
    while (run)
    {
        WordRun* next = run->next;
        std::free(run);
        run = next;
    }
    record->self = nullptr;
    std::free(record);
}

// Only compares addresses and does not read through block, so it can be asked about a block that
// has already been freed.
bool BlockInPool(const MemoryPool* pool, const PoolBlock* block)
{
    for (const PoolBlock* b = pool->firstBlock; b && b->self == b; b = b->next)
        if (b == block)
            return true;
    return false;
}

void FollowChains(DocumentPool* pool)
{
    pool->canUndo = pool->undoChain ? 1 : 0;
    pool->canRedo = pool->redoChain ? 1 : 0;
    User().EnableUndo(pool->canUndo != 0, pool->canRedo != 0);
}

// Records the changed runs of the block's written spans; false when a run
// cannot be made.
bool RecordBlock(UndoRecord* record, PoolBlock* block, std::vector<PoolWriteWatch::Span>* spans)
{
    std::uint32_t* live = WordsOf(block);
    std::uint32_t* old = WordsOf(block->shadow);
    const std::uint32_t n = block->size / 4;
    PoolWriteWatch::Written(block, spans);
    for (const PoolWriteWatch::Span& span : *spans)
    {
        const std::uint32_t end = std::min(span.end, n);
        std::uint32_t i = std::max(span.first, kFirstComparedWord);
        while (i < end)
        {
            // Unchanged stretches are skipped a cache line at a time.
            while (i + kStrideWords <= end && std::memcmp(live + i, old + i, 4u * kStrideWords) == 0)
                i += kStrideWords;
            while (i < end && Same(live, old, i))
                ++i;
            if (i >= end)
                break;
            // Word i is known to differ, so the search starts after it and a run holds at least
            // one word.
            const std::uint32_t j = RunEnd(live, old, i + 1, end, n);
            const std::uint32_t count = j - i;
            auto* run = static_cast<WordRun*>(gUndoAllocator(sizeof(WordRun) + 4u * count));
            if (!run)
                return false;
            run->block = block;
            run->count = count;
            run->first = i;
            // The shadow's words must reach the run before the live words overwrite them: the run
            // then holds the state before the step, the shadow the state after it.
            std::memcpy(run->Words(), old + i, 4u * count);
            std::memcpy(old + i, live + i, 4u * count);
            run->next = record->chunks;
            record->chunks = run;
            record->changedWords += count;
            // The kRunGap words after the run are already known to be unchanged and need no second
            // comparison.
            i = j + kRunGap;
        }
    }
    // Whatever the debug build's check finds here, a writer got past the watch.
    assert(PoolWriteWatch::UnwrittenMatchShadow(block));
    PoolWriteWatch::Settle(block);
    return true;
}
} // namespace

// A null view gives the default state. The measure range is filled in only when the view has a
// scroll system.
ViewState CaptureViewState(ScoreView* view)
{
    ViewState state;
    if (!view)
        return state;
    state.view = view;
    const ViewPlace place = Views().Place(view);
    state.page = place.page;
    state.system = place.system;
    const win::POINT origin = Views().ScrollOrigin(view);
    state.scrollX = origin.x;
    state.scrollY = origin.y;
    if (const ScoreSystem* own = Views().ScrollSystem(view))
    {
        state.firstMeasure = own->firstMeasure;
        state.lastMeasure = own->lastMeasure;
    }
    state.measure = static_cast<std::int16_t>(place.measureIndex);
    state.staff = static_cast<std::uint8_t>(place.staffIndex);
    state.zoom = static_cast<std::uint8_t>(Views().Zoom(view));
    state.scrollView = Views().InScrollView(view);
    return state;
}

// Parks the view state in the pool until RecordUndoStep reads it back through StepViewState as the
// record's before state. The two functions mirror each other, so a new field has to be added to
// both.
void LoadStepViewState(DocumentPool* pool, const ViewState& s)
{
    pool->stepView = s.view;
    pool->stepPage = s.page;
    pool->stepSystem = s.system;
    pool->stepScrollX = s.scrollX;
    pool->stepScrollY = s.scrollY;
    pool->stepFirstMeasure = s.firstMeasure;
    pool->stepLastMeasure = s.lastMeasure;
    pool->stepMeasure = s.measure;
    pool->stepStaff = s.staff;
    pool->stepZoom = s.zoom;
    pool->stepScrollView = s.scrollView;
}

ViewState StepViewState(const DocumentPool* pool)
{
    ViewState s;
    s.view = pool->stepView;
    s.page = pool->stepPage;
    s.system = pool->stepSystem;
    s.scrollX = pool->stepScrollX;
    s.scrollY = pool->stepScrollY;
    s.firstMeasure = pool->stepFirstMeasure;
    s.lastMeasure = pool->stepLastMeasure;
    s.measure = pool->stepMeasure;
    s.staff = pool->stepStaff;
    s.zoom = pool->stepZoom;
    s.scrollView = pool->stepScrollView;
    return s;
}

// Accepts null, and stops at a record whose self does not point to itself. The next pointer is
// read first because FreeRecord releases the record that holds it.
void FreeUndoChain(UndoRecord* record)
{
    while (record && record->self == record)
    {
        UndoRecord* next = record->next;
        FreeRecord(record);
        record = next;
    }
}

void FreeUndoChains(ScoreDocument* document)
{
    if (!document || !document->pool)
        return;
    FreeUndoChain(document->pool->undoChain);
    FreeUndoChain(document->pool->redoChain);
    document->pool->undoChain = nullptr;
    document->pool->redoChain = nullptr;
}

// Needs a document with a pool: FreeUndoChains returns quietly without one, but the code after it
// reads the pool.
void DropUndoHistory(ScoreDocument* document, bool deferSnapshot)
{
    FreeUndoChains(document);
    // The chains go first: re-taking the shadows may free blocks their runs name.
    // Deferred, the shadows are filled by the next step (a checkpoint needs
    // them at once).
    if (deferSnapshot && !document->pool->checkpointActive)
        ScoreDocument::DeferUndoSnapshot(document);
    else
        ScoreDocument::TakeUndoSnapshot(document);
    document->pool->canUndo = 0;
    document->pool->canRedo = 0;
    User().EnableUndo(false, false);
}

int UndoChainLength(const UndoRecord* record)
{
    int length = 0;
    for (; record && record->self == record; record = record->next)
        ++length;
    return length;
}

// Returns 1 when a record was added, and 0 when nothing changed, there is no valid snapshot or
// memory ran out.
int RecordUndoStep(ScoreDocument* document)
{
    if (!document || !document->pool)
        return 0;
    DocumentPool* pool = document->pool;
    if (!pool->snapshotValid)
    {
        // Without a snapshot there is nothing to compare with, so the change is only noted.
        pool->unrecordedChanges = 1;
        return 0;
    }
    auto* record = static_cast<UndoRecord*>(gUndoAllocator(sizeof(UndoRecord)));
    if (!record)
    {
        // Re-taking the shadows changes the base of every record: a kept
        // record would later write stale words, so the history goes too.
        DropUndoHistory(document);
        return 0;
    }
    *record = UndoRecord{};
    record->self = record;
    record->code1 = pool->stepCode1;
    record->code2 = pool->stepCode2;
    record->code3 = pool->stepCode3;
    record->before = StepViewState(pool);
    record->freeListHead = pool->snapshotFreeList;
    record->blockEpoch = pool->blockEpoch;
    if (pool->snapshotFreeList != pool->freeList)
    {
        // A moved free list counts as a change, so the record is kept even when no word of a block
        // differs.
        record->changedWords = 1;
        pool->snapshotFreeList = pool->freeList;
    }
    std::vector<PoolWriteWatch::Span> spans;
    for (PoolBlock* b = pool->firstBlock; b && b->self == b; b = b->next)
    {
        if (!b->shadow)
            continue;
        if (!RecordBlock(record, b, &spans))
        {
            // Some shadows may already have been brought up to date, and their old words exist
            // only in this record. Once it is freed, the older records no longer fit the shadows
            // either.
            FreeRecord(record);
            DropUndoHistory(document);
            return 0;
        }
    }
    // The shadows now hold every change made since they were taken.
    pool->unrecordedChanges = 0;
    // An empty step leaves the redo chain and the state number as they were.
    if (record->changedWords == 0)
    {
        FreeRecord(record);
        return 0;
    }
    record->stateBefore = pool->state;
    // Undo does not turn lastState back, so a number is not given again until the counter wraps:
    // after undoing from state 5 to 4, the next step leads from 4 to 6. On wrapping, kNoUndoState
    // is passed over.
    if (++pool->lastState == kNoUndoState)
        pool->lastState = 1;
    record->stateAfter = pool->state = pool->lastState;
    record->next = pool->undoChain;
    pool->undoChain = record;
    // The redo records hold words for a pool content that this step has replaced.
    FreeUndoChain(pool->redoChain);
    pool->redoChain = nullptr;
    UndoRecord* last = record;
    // Stops at record number kMaxUndoRecords, counted from the newest, or at the end of the chain.
    // With a limit of 3 and four records, last ends on the third and the fourth is freed.
    for (int kept = 1; kept < kMaxUndoRecords && last->next; ++kept)
        last = last->next;
    FreeUndoChain(last->next);
    last->next = nullptr;
    return 1;
}

void ApplyUndoRecord(ScoreDocument* document, ScoreView* view, UndoRecord* record)
{
    if (!document || !document->pool || !record || record->self != record)
        return;
    DocumentPool* pool = document->pool;
    PoolChunk* former = pool->freeList;
    // The free list is exchanged like the words: the former head goes into the record for the way
    // back. snapshotFreeList follows, since Step takes a difference between it and the pool's head
    // for an unrecorded change.
    pool->RestoreFreeList(record->freeListHead);
    pool->snapshotFreeList = record->freeListHead;
    record->freeListHead = former;
    // Looking each run's block up in the pool would cost a walk over the
    // blocks per run; the epoch says at once whether any block went since.
    const bool blocksKept = record->blockEpoch == pool->blockEpoch;
    for (WordRun* run = record->chunks; run; run = run->next)
    {
        PoolBlock* block = run->block;
        // The order of the tests matters: the block is read only after the epoch or the pool walk
        // has shown that it still exists. Runs that no longer fit their block are skipped.
        if ((!blocksKept && !BlockInPool(pool, block)) || !block->shadow ||
            run->first + run->count > block->size / 4)
            continue;
        std::uint32_t* live = WordsOf(block) + run->first;
        std::uint32_t* shadow = WordsOf(block->shadow) + run->first;
        const std::size_t bytes = 4u * run->count;
        // A three-way exchange with the shadow as the buffer, so no memory is needed: with 7 live
        // and 5 in the run, the shadow becomes 5, the run 7 and the live word 5. Shadow and block
        // agree again afterwards.
        std::memcpy(shadow, run->Words(), bytes);
        std::memcpy(run->Words(), live, bytes);
        std::memcpy(live, shadow, bytes);
    }
    if (view)
    {
        DocumentNotice notice;
        notice.change = DocumentChange::Undone;
        notice.origin = view;
        notice.state = &record->before;
        document->Notify(notice);
    }
    // The views' measure positions were laid out for the other side.
    document->Notify(DocumentChange::LayoutStale);
    // View states and state numbers trade places too, so applying the record again leads back. For
    // a step from 4 to 6, undo sets the state to 4 and redo to 6.
    const ViewState before = record->before;
    record->before = record->after;
    record->after = before;
    pool->state = record->stateBefore;
    std::swap(record->stateBefore, record->stateAfter);
    document->repeatsAnalysed = 0;
}

namespace
{
// Applies the newest record of from and moves it to the head of to (or
// frees it when to is null).
void Step(ScoreDocument* document, ScoreView* view, UndoRecord** from, UndoRecord** to)
{
    DocumentPool* pool = document->pool;
    // Does nothing during a checkpoint, without a valid snapshot or on an empty chain; UndoBackTo
    // has to allow for that.
    if (pool->checkpointActive || !pool->snapshotValid || !*from || (*from)->self != *from)
        return;
    // This notice goes out before the free list is checked, so a change its receivers make to the
    // list is still noticed.
    if (ScoreDocument* shown = Views().Document(view))
        shown->Notify(DocumentChange::Restored, view);
    if (pool->snapshotFreeList != pool->freeList)
    {
        // The pool changed outside a recorded step; the records no longer fit.
        DropUndoHistory(document);
        return;
    }
    UndoRecord* record = *from;
    // What the views redo on the way (layout) belongs to the state reached.
    const std::uint8_t unrecorded = pool->unrecordedChanges;
    ApplyUndoRecord(document, view, record);
    pool->unrecordedChanges = unrecorded;
    UpdateModifiedAfterUndo(document);
    *from = record->next;
    if (to)
    {
        record->next = *to;
        *to = record;
    }
    else
        FreeRecord(record);
    FollowChains(pool);
}
} // namespace

// With discard the undone record is freed instead of moving to the redo chain, so the step cannot
// be redone.
void Undo(ScoreDocument* document, ScoreView* view, bool discard)
{
    if (!document || !document->pool)
        return;
    Step(document, view, &document->pool->undoChain,
         discard ? nullptr : &document->pool->redoChain);
}

void Redo(ScoreDocument* document, ScoreView* view)
{
    if (!document || !document->pool)
        return;
    Step(document, view, &document->pool->redoChain, &document->pool->undoChain);
}

// Undoes and discards the steps newer than record, which itself stays applied: with C, B and A in
// the chain, newest first, and A given, C and B go. A null record, or one not in the chain, undoes
// everything.
void UndoBackTo(ScoreDocument* document, ScoreView* view, UndoRecord* record)
{
    if (!document || !document->pool)
        return;
    DocumentPool* pool = document->pool;
    while (pool->undoChain && pool->undoChain != record)
    {
        UndoRecord* newest = pool->undoChain;
        Undo(document, view, true);
        // Step may return without touching the chain; an unchanged head would otherwise keep this
        // loop running forever.
        if (pool->undoChain == newest)
            break;
    }
}
