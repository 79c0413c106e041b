#pragma once
// A selection handle of a score object in one view: a square, outline,
// ellipse or note-head marker that the user points at and drags. Grips
// live in their view's pool; every object's grips form a chain whose head
// stands in the view's selection ring (render/SelectionGrip.h makes, moves
// and draws them).
#include "model/ObjectLocator.h"
#include "win/types.h"

#include <cstdint>

class ScoreObject;
class ScoreView;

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
    SelectionGrip* ChainHead()
    {
        SelectionGrip* head = this;
        while (head->previous)
            head = head->previous;
        return head;
    }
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

// Grip bits a text-bearing object sets or reads.
constexpr std::uint8_t kGripNoteAnchored = 0x10;
// The grip's object is to be drawn anew once the drag or command is over.
constexpr std::uint8_t kGripRedrawMark = 0x20;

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

// Moves the grip point, page point and hit rect by delta, leaving bounds
// and anchor to the caller (text grips, whose point is not their centre).
inline void ShiftGrip(SelectionGrip* grip, const win::POINT* delta)
{
    if (!grip || !delta)
        return;
    grip->point.x += delta->x;
    grip->point.y += delta->y;
    grip->pagePoint.x += delta->x;
    grip->pagePoint.y += delta->y;
    grip->locator.x = grip->point.x;
    grip->locator.y = grip->point.y;
    grip->hitRect.left += delta->x;
    grip->hitRect.right += delta->x;
    grip->hitRect.top += delta->y;
    grip->hitRect.bottom += delta->y;
}
