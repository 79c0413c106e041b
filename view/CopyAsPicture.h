#pragma once
// Copy as picture: a rectangle of the current page drawn at a fixed zoom
// into a recording, which the system clipboard offers to other programs as
// PNG and SVG (each rendered when asked for), with a bitmap promised from a
// kept copy of the recording.
#include "win/gdi.h"

class ScoreView;

// The fixed zoom of pictures, and how far the page moves down meanwhile so
// that its top lies near 0.
constexpr int kPictureZoom = 18;
constexpr int kPictureShift = 28672;

extern win::HENHMETAFILE gPictureClipEmf;
extern win::SIZE gPictureClipSize;

// The rectangle in page units onto the clipboard; 0 when it is empty or
// the clipboard cannot be opened. The view is left as it was.
int CopySelectionAsPicture(ScoreView* view, int left, int top, int right, int bottom);
// The rectangle drawn into a new recording, or null; gPictureClipSize gets
// its size in device pixels.
win::HENHMETAFILE MakeEnhancedPicture(ScoreView* view, int left, int top, int right, int bottom);

// The kept metafile played into a bitmap of gPictureClipSize compatible
// with the frame's screen; null without a kept metafile or when playing
// fails. The caller owns the bitmap.
win::HBITMAP RenderClipboardBitmap();
// Deletes the kept metafile (at exit, and before a new copy).
void FreePictureClip();
