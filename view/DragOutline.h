#pragma once
// Dragging the focused object's grips in a view: the XOR outline, one drag
// step with its direction constraints, and taking the focus at a grip.
#include "win/types.h"

#include <cstdint>

class ScoreView;

// 1 while a drag step redraws the outline; the marquee's drag image reads
// it.
extern std::uint8_t gDragMoveInProgress;

// Focus-grip flags of the drag step: movement held to one direction.
constexpr std::uint16_t kGripImageStays = 0x0008;
constexpr std::uint16_t kGripApplyOnRelease = 0x0040;
constexpr std::uint16_t kGripConstrains = 0x0200;
constexpr std::uint16_t kGripHorizontalOnly = 0x0800;
constexpr std::uint16_t kGripVerticalOnly = 0x1000;
constexpr std::uint16_t kGripDiagonal = 0x2000;

// The mouse at a packed client point (low word x, high word y); 0 leaves
// the mouse point alone. With locate the view's location follows it.
void TrackViewMouse(ScoreView* view, win::LPARAM packed, int locate);
// One step of a handle drag at the view's mouse point (drag state 2):
// erase, constrain, apply, draw. 0 without a focus grip.
int DragStepAtMouse(ScoreView* view);
// The button goes up: a dragged rectangle is applied; the drag stays
// focused (state 1) unless the handle applies on release.
void ReleaseDrag(ScoreView* view);
// Focus the hovered object and start dragging its handle at the mouse;
// 0 when no grip is hovered.
int GrabHoverAndDrag(ScoreView* view);
