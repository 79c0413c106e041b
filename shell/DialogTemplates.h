#pragma once
// The bytes of a dialog template of a module (the program when null).
#include "win/types.h"

#include <cstddef>

// Null (and size 0) when the module has no dialog of that id.
const void* FindDialogTemplate(win::HINSTANCE module, int templateId, std::size_t* size);
