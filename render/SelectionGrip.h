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

    ScoreView* View() const { return locator.view; }
};

// Grip flag bits.
constexpr std::uint8_t kGripResizeHandle = 0x04;
constexpr std::uint8_t kGripViewAppliesDrag = 0x40;
constexpr std::uint8_t kGripDragAnchor = 0x80;

// PENDING: the full grips also carry the half sizes, the note-anchored and
// redraw marks and draw themselves; these give the record and its moves.
SelectionGrip* AllocSelectionGrip(ScoreView* view);
void ConstructRectGrip(SelectionGrip* grip, ScoreView* view, int kind, ScoreObject* object,
                       const win::RECT* rect);
// Moves the grip keeping its size.
void OffsetGrip(SelectionGrip* grip, const win::POINT* delta);
void MoveGrip(SelectionGrip* grip, const win::POINT* point);
