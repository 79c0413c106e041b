/*
 * Keeps one bitmap together with the address of the object it was made for; the address is
 * compared but not followed, and replacing or releasing the image goes through SetDragImage, which
 * deletes the old one.
 */
#include "notes/DragImages.h"

#include "notes/TimedObject.h"

namespace
{

struct KeptDragImage
{
    const TimedObject* owner = nullptr;
    win::HBITMAP image = nullptr;
};

KeptDragImage gKeptDragImage;

} // namespace

win::HBITMAP DragImageOf(const TimedObject* object)
{
    return object && gKeptDragImage.owner == object ? gKeptDragImage.image : nullptr;
}

void SetDragImage(const TimedObject* object, win::HBITMAP image)
{
    // Setting the same handle again must not delete it.
    if (gKeptDragImage.image && gKeptDragImage.image != image)
        win::DeleteObject(gKeptDragImage.image);
    gKeptDragImage = KeptDragImage{image ? object : nullptr, image};
}

void ReleaseDragImageOf(const TimedObject* object)
{
    if (object && gKeptDragImage.owner == object)
        SetDragImage(nullptr, nullptr);
}

void TimedObject::ReleaseDragImage()
{
    ReleaseDragImageOf(this);
}
