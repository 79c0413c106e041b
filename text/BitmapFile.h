#pragma once
// Picture files loaded as bitmaps (page-background patterns).
#include "win/gdi.h"

// A bitmap of the picture the caller owns and deletes, or null when the file
// cannot be read or is no picture of a kind this program loads.
// PENDING: ".gif" and ".jpg" files are decoded through the image library
// loaded at start-up; until that library exists only ".bmp" files load.
win::HBITMAP LoadBitmapFile(const char* path);
