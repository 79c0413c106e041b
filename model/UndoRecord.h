#pragma once
// Undo records: the runs of pool words a step changed, with their old
// values. Applying a record exchanges its words with the live ones, so the
// same record serves undo and redo.
#include "model/MemoryPool.h"

#include <cstddef>
#include <cstdint>

class ScoreDocument;
class ScorePage;
class ScoreSystem;
class ScoreView;
struct DocumentPool;

// Where a view stood; copied as a whole between the pool and a record.
struct ViewState
{
    ScoreView* view = nullptr;
    ScorePage* page = nullptr;
    ScoreSystem* system = nullptr;
    std::int32_t scrollX = 0;
    std::int32_t scrollY = 0;
    std::int16_t firstMeasure = 0;
    std::int16_t lastMeasure = 0;
    std::int16_t measure = 0;
    std::uint8_t staff = 0;
    std::uint8_t zoom = 0;
    std::uint8_t scrollView = 0;
};

// first and count are 32-bit so that blocks above 256 KB are covered whole.
struct WordRun
{
    WordRun* next;
    PoolBlock* block;
    std::uint32_t count;
    std::uint32_t first;
    std::uint32_t* Words() { return reinterpret_cast<std::uint32_t*>(this + 1); }
};

struct UndoRecord
{
    UndoRecord* self;
    UndoRecord* next;
    PoolChunk* freeListHead;
    WordRun* chunks;
    std::uint32_t changedWords;
    ViewState before;
    ViewState after;
    std::uint8_t code1;
    std::uint8_t code2;
    std::uint8_t code3;
    // The history states before and after the step; exchanged with the
    // view places when the record is applied.
    std::uint32_t stateBefore;
    std::uint32_t stateAfter;
    // The pool's block epoch when the runs were taken: while it holds, the
    // runs' blocks are all still the pool's.
    std::uint32_t blockEpoch;
};

constexpr int kMaxUndoRecords = 17;
// Words of a block before this index are its header and never compared.
constexpr std::uint32_t kFirstComparedWord = MemoryPool::kBlockHeaderSize / 4;
// A run ends where this many consecutive words are unchanged.
constexpr std::uint32_t kRunGap = 4;

// Process-heap allocation of records and runs; tests swap it to simulate
// an exhausted heap.
using UndoAllocator = void* (*)(std::size_t size);
extern UndoAllocator gUndoAllocator;

ViewState CaptureViewState(ScoreView* view);
void LoadStepViewState(DocumentPool* pool, const ViewState& state);
ViewState StepViewState(const DocumentPool* pool);

// Compares the pool with its shadows and pushes a record; 1 when pushed.
int RecordUndoStep(ScoreDocument* document);
void ApplyUndoRecord(ScoreDocument* document, ScoreView* view, UndoRecord* record);
void Undo(ScoreDocument* document, ScoreView* view, bool discard);
void Redo(ScoreDocument* document, ScoreView* view);
void UndoBackTo(ScoreDocument* document, ScoreView* view, UndoRecord* record);
void FreeUndoChain(UndoRecord* record);
void FreeUndoChains(ScoreDocument* document);
// Frees both chains, takes the shadows again (or leaves that to the next
// step when deferSnapshot is set) and disables Undo and Redo.
void DropUndoHistory(ScoreDocument* document, bool deferSnapshot = false);
int UndoChainLength(const UndoRecord* record);
