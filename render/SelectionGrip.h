#pragma once
// Making, moving, linking and drawing selection grips
// (model/SelectionGrip.h holds the record).
#include "model/SelectionGrip.h"
#include "win/types.h"

#include <cstdint>

class ScoreObject;
class ScoreView;
struct ViewDrawingState;

// Grip modes of a view's grip update.
constexpr int kGripModeReplace = 1;
constexpr int kGripModeRemove = 2;
constexpr int kGripModeAdd = 3;
// The longest chain CollectChainGrips and CollectChainPoints take.
constexpr int kMaxChainGrips = 131;
// The page's left limit, where a chain head's bounds start when its system
// was carried over from the previous page.
constexpr int kPageLeftLimit = -30720;

// Layout units of a grip's half size; a hit rect's half sizes are never
// below twice this.
extern int gGripSize;

// Construction. All fill the locator from the view's location; null when
// the view's pool has no room.
SelectionGrip* AllocSelectionGrip(ViewDrawingState* view);
// Half size from the kind; draws the object unless a grip before this one
// in its chain already belongs to it.
SelectionGrip* ConstructGrip(ViewDrawingState* view, int kind, ScoreObject* object,
                             const win::POINT* point);
SelectionGrip* ConstructGripQuiet(ViewDrawingState* view, int kind, ScoreObject* object,
                                  const win::POINT* point);
// Only the locator, the view as its object: the ring's sentinels.
void ConstructObjectGrip(SelectionGrip* grip, ViewDrawingState* view);
// Linked after previous (a null previous starts a chain); the chain head's
// anchor rect grows by the new one.
SelectionGrip* ConstructChainedGrip(ViewDrawingState* view, int kind, ScoreObject* object,
                                    const win::POINT* point, int halfWidth, int halfHeight,
                                    SelectionGrip* previous);
SelectionGrip* ConstructChainedGripDefault(ViewDrawingState* view, int kind, ScoreObject* object,
                                           const win::POINT* point, SelectionGrip* previous);
SelectionGrip* ConstructRectGrip(ViewDrawingState* view, int kind, ScoreObject* object,
                                 const win::RECT* rect);
SelectionGrip* ConstructChainedRectGrip(ViewDrawingState* view, int kind, ScoreObject* object,
                                        const win::RECT* rect, SelectionGrip* previous);
// A rectangle grip that does not draw its object (for objects that drew
// themselves to measure the rectangle).
SelectionGrip* ConstructRectGripQuiet(ViewDrawingState* view, int kind, ScoreObject* object,
                                      const win::RECT* rect);
// The half size the plain constructors give a kind.
int GripHalfSizeOfKind(int kind);

// Geometry.
void InitGrip(SelectionGrip* grip, int kind, const win::POINT* point, int halfWidth,
              int halfHeight);
void SetGripPosition(SelectionGrip* grip, const win::POINT* point, int halfWidth, int halfHeight);
void SetGripPositionSquare(SelectionGrip* grip, const win::POINT* point, int halfSize);
// Re-places the grip keeping its half sizes.
void MoveGrip(SelectionGrip* grip, const win::POINT* point);
void OffsetGrip(SelectionGrip* grip, const win::POINT* delta);
void OffsetGripSquare(SelectionGrip* grip, const win::POINT* delta, int halfSize);
void SetGripRect(SelectionGrip* grip, const win::RECT* rect);

// Chains and ring links.
// Copies up to count grips of the chain from grip on; the rest of the array
// is nulled. 0 for a count outside 1..kMaxChainGrips (nothing written).
int CollectChainGrips(SelectionGrip* grip, SelectionGrip** array, int count);
// The grip points of the chain from grip on; the rest is left alone.
int CollectChainPoints(SelectionGrip* grip, win::POINT* points, int count);
// A list joined by its ring links goes in front of (after) the grip; the
// list's last grip is returned.
SelectionGrip* InsertGripsBefore(SelectionGrip* grip, SelectionGrip* list);
SelectionGrip* InsertGripsAfter(SelectionGrip* grip, SelectionGrip* list);
// Takes the grip out of the ring (not the ring head, nor a grip whose
// neighbours do not point back at it).
void UnlinkGrip(SelectionGrip* grip);
// Frees the grip and its chain toward the tail, each unlinked from the
// ring; nothing while objects are discarded wholesale.
void FreeGripChain(SelectionGrip* grip, SelectionGrip** reference = nullptr);

// Drawing.
void DrawGrip(SelectionGrip* grip);
// The grips of the chain that belong to the head's object; mode is the
// view's drag state (2 resize).
void DrawObjectGrips(SelectionGrip* head, SelectionGrip* reference, int mode);
void DrawNoteGripLedgerLines(SelectionGrip* grip);
void DrawRestGripLedgerLines(SelectionGrip* grip);
// The staff positions of the ledger lines a marker draws; returns their
// count (at most max written).
int NoteGripLedgerSteps(int step, int* steps, int max);
int RestGripLedgerStep(int durationCode, int step, int* ledgerStep);
// Length of a note-head marker's ledger lines for a note-head width.
int GripLedgerLength(int noteheadWidth);
win::RECT* FindTextObjectGripRect(SelectionGrip* head);

// The view's ring: a chain goes in front of the ring end, a marquee's
// right after the ring head.
void AddGripChain(ViewDrawingState* view, SelectionGrip* chain);
