#pragma once
// Drawing and measuring the text of text-bearing objects through the view
// DC: enclosures of text lines, the image size of an object and the drawn
// text at a point.
#include "win/fonts.h"
#include "win/gdi.h"

#include <cstddef>

class ScoreObject;
struct ViewDrawingState;
class TextBearingObject;

// Enclosure kinds of a text line (the attribute nibble of its flags).
constexpr int kEnclosureNone = 0;
constexpr int kEnclosureBox = 1;
constexpr int kEnclosureEllipse = 2;
// The face whose own characters enclose a text.
constexpr const char* kEnclosureFace = "DoveDeri";
// Smallest image side and tallest measured image, in layout units.
constexpr int kMinImageSide = 64;
constexpr int kMaxImageHeight = 2048;

int IsDoubleByteCharset(int charset);
int IsZeroRect(const win::RECT* rect);
// The text as drawn: with the enclosure face and an odd kind, wrapped in
// braces ("{a|b}" for kind 1) or brackets ("[a\b]"); otherwise the text.
// Cut to the buffer; an empty text for a null one.
const char* BuildEnclosedText(ViewDrawingState* view, int kind, const char* text, char* out,
                              std::size_t outSize);
void DrawTextEnclosure(ViewDrawingState* view, const win::POINT* point, const char* text, int length,
                       const win::SIZE* size, const win::TEXTMETRICA* metrics, int kind,
                       ScoreObject* object, win::RECT* bounds, int penWidth);
// The extent of a text in a font, measured on the view's attribute DC (its
// measuring DC while the view DC is closed); double-byte charsets through
// UTF-16.
bool MeasureTextInFont(ViewDrawingState* view, const char* text, const win::LOGFONTA& font,
                       win::SIZE* size);
// The object's image width and height, stored in it with its ascent.
win::SIZE* TextBearingExtent(TextBearingObject* object, win::SIZE* size, ViewDrawingState* view);
// Draws the object's text centred on the baseline point, or with bounds
// grows the rectangle by what would be drawn.
void DrawTextBearingAt(TextBearingObject* object, ViewDrawingState* view, const win::POINT* point,
                       win::RECT* bounds);

// The object drawn at the point into the view's off-screen bitmap, which
// covers the rectangle (grown by 2 to the right and below); the image size
// becomes the rectangle's size + 1. 0 for an all-zero rectangle or when no
// bitmap can be had.
int RenderToBitmap(TextBearingObject* object, ViewDrawingState* view, const win::POINT* point,
                   const win::RECT* rect);
// Shows the off-screen image of the object at the rectangle's corner,
// rendering it first when there is none; the same call removes it again
// (destination = NOT (image XOR destination)). BitBlt's result, 0 when no
// image can be had.
int DragImage(TextBearingObject* object, ViewDrawingState* view, const win::POINT* point,
              const win::RECT* rect);
