#pragma once
// What a text-bearing object does in a view: where it is drawn, drawing and
// measuring it at its anchor, its selection grip, the area it invalidates,
// one drag step, its drag image, and the placing of lyric syllables.
#include "model/SelectionGrip.h"
#include "win/fonts.h"
#include "win/types.h"

#include <cstdint>

struct ViewDrawingState;
class TextBearingObject;
struct SelectionGrip;

// The marker of a text object's grip, whose drawing rectangle is in use.
constexpr std::uint8_t kTextGripMarker = 44;
// A lyric syllable record's last character for a lone "_".
constexpr std::uint8_t kLoneExtenderMark = 0xFF;

// The lyric alignment setting of the view's document.
bool IsLyricAlignmentOn(ViewDrawingState* view);

// The point the object is drawn at. False when it is not drawn in the view
// now: a note-attached object outside the layout page's measures, or an
// anchor that does not resolve.
bool TextBearingPoint(TextBearingObject* object, ViewDrawingState* view, win::POINT* point);

// Draws the object at its anchor; with bounds draws nothing and grows the
// rectangle by what would be drawn. Hidden objects only with "ShowHidden".
void DrawTextBearing(TextBearingObject* object, ViewDrawingState* view, win::RECT* bounds);

// A kind-0 grip over what the object draws, from the view's pool; null
// when the object is not shown or the pool is exhausted.
SelectionGrip* MakeTextBearingGrips(TextBearingObject* object, ViewDrawingState* view);

// The rectangle grown by 128 units joins the view's pending invalid area,
// for both views of a two-view layout when the object is a bracket line or
// hangs on a note.
void InvalidateTextBearingArea(TextBearingObject* object, ViewDrawingState* view, const win::RECT* rect);

// One drag step: the active grip, the focus chain's bounds and its anchor
// rectangle move by the delta; both grips are marked for redrawing, and a
// note-attached object remembers that it was moved by hand (flag bit 15).
void DragTextBearingGrip(TextBearingObject* object, SelectionGrip* focus, SelectionGrip* active,
                         const win::POINT* delta);

// The drag image over the chain's bounds: 1 when there is nothing to show
// here, 0 when no image can be had, else the blit's result. The same call
// shows and removes it.
int TextBearingDragImage(TextBearingObject* object, SelectionGrip* grip);

// A lyric syllable's width and the offset of its centre from its left
// edge, so that it is centred on its first up to five characters without
// a trailing hyphen, extender or punctuation. Returns the last character
// for an aligned lyric with a text (-1 for a lone "_"), else 0. A null
// font selects the object's own for the call; a null text takes the
// object's display text.
int LyricTextExtent(TextBearingObject* object, ViewDrawingState* view, win::HFONT font, const char* text,
                    int* centre, int* width, int* length);

// While the view collects lyric positions, the drawn syllable joins its
// deferred list (in key order, a key already there dropped) for the
// hyphens and extenders drawn after the page; 1 when it was added.
int QueueLyricSyllable(TextBearingObject* object, ViewDrawingState* view, int x, int y, int width,
                       int last);
