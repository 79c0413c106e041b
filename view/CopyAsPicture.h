#pragma once
// The picture a copy leaves on the clipboard: the kept enhanced metafile
// from which the bitmap promised with it is rendered when it is asked for.
#include "win/gdi.h"

// PENDING: the marquee's Copy as Picture draws the selected rectangle into
// the clipboard's metafiles, keeps a copy here with its size in device
// pixels and promises CF_BITMAP; until it is built nothing is kept.
extern win::HENHMETAFILE gPictureClipEmf;
extern win::SIZE gPictureClipSize;

// The kept metafile played into a bitmap of gPictureClipSize compatible
// with the frame's screen; null without a kept metafile or when playing
// fails. The caller owns the bitmap.
win::HBITMAP RenderClipboardBitmap();
// Deletes the kept metafile (at exit, and before a new copy).
void FreePictureClip();
