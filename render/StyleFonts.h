#pragma once
// Turning a text style or a music glyph, the object it belongs to and its
// note size into the font to draw with, at the object's staff size.
#include "render/Fonts.h"
#include "win/types.h"

class ScoreObject;
struct ViewDrawingState;
class Staff;

constexpr int kSizeNormal = 0;
constexpr int kSizePetite = 1;
constexpr int kSizeGrace = 2;
// Text styles that keep their size on a scaled staff.
constexpr int kMeasureNumberSlot = 9;
constexpr int kRehearsalMarkSlot = 11;

// The staff size percent that applies to the object (0 when none), and,
// when sizeKind is given as negative, the object's own note size.
int StyleStaffPercent(ScoreObject* object, int* sizeKind);
// 1.0, 0.75 and 0.65 for normal, petite and grace; 0 for any other kind.
double NoteSizeFactor(int sizeKind);
// The font reference to draw the style or glyph with. Drawing calls this
// over and over: it takes no reference and fills no slot for a font it
// has already made.
FontRef ResolveStyleFont(ViewDrawingState* view, ScoreObject* object, int music, int glyph, int table,
                         int slot, int sizeKind);
win::HFONT FontForStyle(ViewDrawingState* view, ScoreObject* object, int music, int glyph, int table,
                        int slot, int sizeKind);
