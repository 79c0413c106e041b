#pragma once
// A selection handle of a score object in one view: a square, outline,
// ellipse or note-head marker that the user points at and drags. Grips
// live in their view's pool; every object's grips form a chain whose head
// stands in the view's selection ring.
#include "model/ObjectLocator.h"
#include "win/types.h"

#include <cstdint>

class ScoreObject;
class ScoreView;
struct ViewDrawingState;

struct SelectionGrip
{
    // Its view is the grip's view; x and y hold the grip point.
    ObjectLocator locator;
    // The area the grip was made for; a chain head's grows to its chain's.
    win::RECT anchorRect;
    // Where the mouse selects the grip; empty when it cannot be shown.
    win::RECT hitRect;
    // The drawn square; a chain head's is the union of its chain's.
    win::RECT bounds;
    // Drawing rectangle of a text-bearing object, kept by its drag code.
    win::RECT textRect;
    // The grip point, and where it lies on the page (a spanner's point past
    // its system's end is carried into the next system).
    win::POINT point;
    win::POINT pagePoint;
    ScoreObject* object;
    SelectionGrip* ringNext;
    SelectionGrip* ringPrevious;
    // Chain links: toward the head, toward the tail.
    SelectionGrip* previous;
    SelectionGrip* next;
    // The note or rest a handle stands for (one chord of a beam group).
    ScoreObject* referencedNote;
    // Drawn inverted at the grip point by a note-head marker.
    win::HBITMAP image;
    std::uint16_t flags;
    // Which part of its object the grip handles, numbered by the object.
    std::int8_t part;
    std::uint8_t kind;
    // A type the grip stands for instead of its object's; 0 none.
    std::uint8_t typeOverride;

    ScoreView* View() const { return locator.view; }
    SelectionGrip* ChainHead();
};

// Grip flag bits read by the grips, the ring and the drag code; the object
// classes own the others.
constexpr std::uint16_t kGripInitialised = 0x0001;
constexpr std::uint16_t kGripResizeOnly = 0x0002;
constexpr std::uint16_t kGripResizeHandle = 0x0004;
constexpr std::uint16_t kGripDragAnchor = 0x0080;
constexpr std::uint16_t kGripUnlinked = 0x8000;
// Cleared by initialisation besides the two above.
constexpr std::uint16_t kGripInitClears = 0x0200;
// Object-class bits kept here because several classes share them.
constexpr std::uint16_t kGripViewAppliesDrag = 0x0040;
constexpr std::uint16_t kGripRepeatMeasureActive = 0x0200;
constexpr std::uint16_t kGripRepeatSign = 0x0800;
// A drag held to one direction leaves the pointer where it is.
constexpr std::uint16_t kGripPointerStays = 0x4000;

// Grip kinds.
constexpr std::uint8_t kGripPoint = 0;
constexpr std::uint8_t kGripLargeSquare = 1;
constexpr std::uint8_t kGripOutline = 2;
constexpr std::uint8_t kGripObjectDrawn = 3;
constexpr std::uint8_t kGripSquare = 6;
constexpr std::uint8_t kGripEllipse = 7;
constexpr std::uint8_t kGripNoteMarker = 8;
constexpr std::uint8_t kGripInvisible = 10;

// Type overrides.
constexpr std::uint8_t kGripTextOverride = 44;
constexpr std::uint8_t kGripNoteOverride = 56;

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
// Moves the grip point, page point and hit rect by delta, leaving bounds
// and anchor to the caller (text grips, whose point is not their centre).
void ShiftGrip(SelectionGrip* grip, const win::POINT* delta);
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
