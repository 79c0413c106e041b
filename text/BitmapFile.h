#pragma once
// Picture files loaded as bitmaps (page-background patterns).
#include "win/gdi.h"

#include <cstddef>

// 1 when the GIF and JPEG decoders can be set up, else 0 (".gif" and
// ".jpg" files then give no bitmap); checked once, at start-up.
int LoadCxImageLibrary();

// A bitmap of the picture the caller owns and deletes, or null when the file
// cannot be read or is no picture of a kind this program loads: ".bmp",
// ".gif" (its first image) and ".jpg", the extension in any case.
win::HBITMAP LoadBitmapFile(const char* path);
// The same for bytes read already, by the file's lower-case extension
// ("bmp", "gif", "jpg").
win::HBITMAP DecodeBitmapBytes(const char* extension, const unsigned char* data, std::size_t size);
