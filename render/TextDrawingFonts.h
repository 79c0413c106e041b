#pragma once
// The font a text-bearing object is drawn in.
#include "render/Fonts.h"
#include "win/types.h"

struct ViewDrawingState;
class TextBearingObject;

// The font of a text style (table 0) or font slot (table 1) at the size of
// the view's current staff; page-owned objects and slots 9 and 11 keep
// their size. Null when the style holds no font.
FontVariant* TextStyleFontAtStaffSize(ViewDrawingState* view, int table, int slot, int ownerKind);

// The font the object is drawn in: with music-font substitution the
// document's music font for its glyph at the object's staff and note size,
// otherwise its text style or font slot at the current staff size. Null
// when there is none.
win::HFONT FontForStyle(ViewDrawingState* view, TextBearingObject* object);
