#pragma once
// What a drawing mode change found on the view's attribute DC, for
// restoring it (render/DrawingModes.h sets the modes).
#include "win/gdi.h"

struct SavedDrawMode
{
    win::HPEN pen = nullptr;
    win::HBRUSH brush = nullptr;
    int mixMode = 0;
    win::COLORREF textColour = 0;
};
