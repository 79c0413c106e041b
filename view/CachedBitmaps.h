#pragma once
// The program-wide store of bitmap strips that the tool palettes, the
// page-icon bar and a few dialogs draw from: loaded on first use, kept
// until exit.
#include "win/types.h"

#include <cstdint>

// The kind that always takes a row's first bitmap.
constexpr int kCachedBitmapFirst = 36;
// Keys of the page-icon bar's strips.
constexpr std::uint32_t kPageIconsKey = 274;
constexpr std::uint32_t kPageArrowsKey = 288;

// The bitmap of the row with the key: the first one for kind 36 or when
// the row has no second bitmap, else the second. Null for an unknown key
// or a bitmap that cannot be loaded.
win::HBITMAP CachedBitmap(int kind, std::uint32_t key, int frame);
// Deletes every loaded bitmap of the table.
void FreeCachedBitmaps();
