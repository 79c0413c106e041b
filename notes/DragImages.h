#pragma once
// The drag image of a note or rest: its head (or rest) glyph drawn into a
// bitmap at the view's scale, shown and removed by inverting its ink. One
// image exists at a time and is kept here, not in the object: the object's
// bytes live in the document's pool, where an undo would bring back a
// handle that had been freed.
#include "win/gdi.h"

class TimedObject;

// The image made for the object; null when the kept image is another's.
win::HBITMAP DragImageOf(const TimedObject* object);
// Keeps image as the object's drag image, freeing the one kept before.
void SetDragImage(const TimedObject* object, win::HBITMAP image);
// Frees the kept image when it is the object's.
void ReleaseDragImageOf(const TimedObject* object);
