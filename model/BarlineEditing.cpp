/*
 * Keeps the current barline editor, which starts as a refusing default and is never null.
 */
#include "model/BarlineEditing.h"

std::uint8_t gSuppressBarlineGrips = 0;

namespace
{
BarlineEditing gRefusing;
BarlineEditing* gEditing = &gRefusing;
} // namespace

BarlineEditing& BarlineEditor()
{
    return *gEditing;
}

BarlineEditing* SetBarlineEditing(BarlineEditing* editing)
{
    // The default is reported as null, so handing the result back restores it.
    BarlineEditing* former = gEditing == &gRefusing ? nullptr : gEditing;
    gEditing = editing ? editing : &gRefusing;
    return former;
}
