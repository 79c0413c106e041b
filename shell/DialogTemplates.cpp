/*
 * Finds a dialog resource by number and returns a pointer to its bytes inside the module, which
 * the caller must not free.
 */
#include "shell/DialogTemplates.h"

#include "win/resource.h"

const void* FindDialogTemplate(win::HINSTANCE module, int templateId, std::size_t* size)
{
    if (size)
        *size = 0;
    // A resource number has 16 bits.
    if (templateId <= 0 || templateId > 0xFFFF)
        return nullptr;
    const win::HRSRC found =
        win::FindResource(module, win::MAKEINTRESOURCEA(templateId), win::RT_DIALOG);
    if (!found)
        return nullptr;
    const void* data = win::LockResource(win::LoadResource(module, found));
    if (data && size)
        *size = win::SizeofResource(module, found);
    return data;
}
