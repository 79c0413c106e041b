#pragma once
// A dialog template of the program's resources by id (kept apart from the
// dialog header, whose image constants clash with the resource header's).
#include <cstddef>

// The template's bytes and size; false when the program has no such dialog.
bool FindDialogResource(int id, const void** bytes, std::size_t* size);
// A bitmap of the program's resources as a DIB section; null when missing.
#include "win/types.h"
win::HBITMAP LoadProgramBitmap(int id);
