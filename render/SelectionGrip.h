#pragma once
// A selection handle drawn round a selected object and used for hit
// testing; grips live in their view's pool and are chained per object.
#include "view/ObjectLocator.h"
#include "win/types.h"

#include <cstdint>

class ScoreObject;
class ScoreView;

struct SelectionGrip
{
    ObjectLocator locator; // its view is the grip's view
    win::POINT point;
    win::POINT pagePoint;
    win::RECT rect;
    win::RECT draggedRect;
    win::RECT anchorRect;
    win::RECT bounds;
    win::RECT drawnArea;
    SelectionGrip* next;
    ScoreObject* object;
    std::uint8_t flags;
    std::uint8_t kind;
    std::uint8_t marker;
    std::uint8_t handle;
    // The note or rest a handle stands for (one chord of a beam group).
    ScoreObject* referencedNote;
    // Bits 8-15 of the grip's flags word, set by the object classes.
    std::uint8_t flagsHigh;

    ScoreView* View() const { return locator.view; }
};

// Grip flag bits.
constexpr std::uint8_t kGripResizeHandle = 0x04;
constexpr std::uint8_t kGripViewAppliesDrag = 0x40;
constexpr std::uint8_t kGripDragAnchor = 0x80;
// flagsHigh bits (bits 9 and 11 of the flags word).
constexpr std::uint8_t kGripRepeatMeasureActive = 0x02;
constexpr std::uint8_t kGripRepeatSign = 0x08;
// Grip kinds.
constexpr std::uint8_t kGripPoint = 0;
constexpr std::uint8_t kGripNoteMarker = 8;
constexpr std::uint8_t kGripInvisible = 10;
// Grip modes of a view's grip update.
constexpr int kGripModeReplace = 1;
constexpr int kGripModeRemove = 2;
constexpr int kGripModeAdd = 3;
// The longest chain CollectChainGrips takes.
constexpr int kMaxChainGrips = 131;

// Layout units of a grip's half size; a hit rect's half sizes are never
// below twice this.
extern int gGripSize;

// PENDING: the full grips also carry the half sizes, the note-anchored and
// redraw marks and draw themselves; these give the record and its moves.
SelectionGrip* AllocSelectionGrip(ScoreView* view);
void ConstructRectGrip(SelectionGrip* grip, ScoreView* view, int kind, ScoreObject* object,
                       const win::RECT* rect);
// Moves the grip keeping its size.
void OffsetGrip(SelectionGrip* grip, const win::POINT* delta);
void MoveGrip(SelectionGrip* grip, const win::POINT* point);
// A grip of the kind at the point, its hit rect the point grown by the half
// sizes (at least twice gGripSize), linked after previous when given (the
// chain is followed through next). Null when the pool is exhausted.
SelectionGrip* ConstructChainedPointGrip(ScoreView* view, int kind, ScoreObject* object,
                                         const win::POINT* point, int halfWidth, int halfHeight,
                                         SelectionGrip* previous);
// Copies up to count grips of the chain from grip on; the rest of the array
// is nulled. 0 for a count outside 1..kMaxChainGrips (nothing written).
int CollectChainGrips(SelectionGrip* grip, SelectionGrip** array, int count);
// Adds an object's chain at the end of the view's grips; a view without
// grips first gets a head grip that stands for the view itself, so that
// the object does not become the focus.
void AddGripChain(ScoreView* view, SelectionGrip* chain);
