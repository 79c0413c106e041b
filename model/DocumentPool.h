#pragma once
// A document's pool: the pool header followed by the document's undo and
// file state. Allocated on the process heap when the document is created.
#include "model/MemoryPool.h"

#include <cstdint>

class ScoreDocument;
class ScoreView;
struct UndoRecord;
class ScorePage;
class ScoreSystem;

struct DocumentPool : MemoryPool
{
    // No snapshot yet: blocks get their shadows when the first is taken.
    DocumentPool() : MemoryPool("UNKNOWN") { shadowsDeferred = 1; }

    DocumentPool* nextDocument = nullptr;
    // The document that lives in this pool (heads it in the document list).
    ScoreDocument* document = nullptr;
    UndoRecord* undoChain = nullptr;
    UndoRecord* redoChain = nullptr;
    PoolChunk* snapshotFreeList = nullptr;
    std::int32_t autoSaveSteps = 0;
    std::int32_t autoSaves = 0;
    void* fileLock = nullptr;
    std::int32_t changeCount = 0;
    ScoreView* stepView = nullptr;
    ScorePage* stepPage = nullptr;
    ScoreSystem* stepSystem = nullptr;
    std::int32_t stepScrollX = 0;
    std::int32_t stepScrollY = 0;
    std::int16_t stepFirstMeasure = 0;
    std::int16_t stepLastMeasure = 0;
    std::int16_t stepMeasure = 0;
    std::uint8_t stepStaff = 0;
    std::uint8_t stepZoom = 0;
    std::uint8_t stepScrollView = 0;
    std::int32_t stepStartCount = 0;
    std::uint8_t stepCode1 = 0;
    std::uint8_t stepCode2 = 0;
    std::uint8_t stepCode3 = 0;
    std::uint8_t stepOpen = 0;
    std::uint8_t snapshotValid = 0;
    std::uint8_t undoSuspended = 0;
    std::uint8_t canUndo = 0;
    std::uint8_t checkpointActive = 0;
    std::uint8_t canRedo = 0;
    std::uint8_t inhibitFlag = 0;
    // Undo history states: each recorded step makes a new one, undo and
    // redo move between them. savedState is the one the file holds
    // (kNoUndoState when no undo or redo can return to it).
    std::uint32_t lastState = 0;
    std::uint32_t state = 0;
    std::uint32_t savedState = 0;
    // The blocks hold changes that no record holds yet.
    std::uint8_t unrecordedChanges = 0;
};

constexpr std::uint32_t kNoUndoState = 0xFFFFFFFFu;
