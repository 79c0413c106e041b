/*
 * Finds dialog templates and bitmaps in the running program's own module, which the null module
 * handle stands for.
 */
#include "shell/DialogResource.h"

#include "win/resource.h"

bool FindDialogResource(int id, const void** bytes, std::size_t* size)
{
    win::HRSRC resource = win::FindResource(nullptr, win::MAKEINTRESOURCE(id), win::RT_DIALOG);
    const void* data = resource ? win::LockResource(win::LoadResource(nullptr, resource)) : nullptr;
    // On failure neither output is written, so callers must test the result first.
    if (!data)
        return false;
    *bytes = data;
    *size = win::SizeofResource(nullptr, resource);
    return true;
}

win::HBITMAP LoadProgramBitmap(int id)
{
    // The caller owns the bitmap and must delete it.
    return static_cast<win::HBITMAP>(win::LoadImage(nullptr, win::MAKEINTRESOURCE(id),
                                                    win::IMAGE_BITMAP, 0, 0,
                                                    win::LR_CREATEDIBSECTION));
}
