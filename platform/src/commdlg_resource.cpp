// Dialog resources for the common dialogs' templates (kept apart: the
// resource header and the dialog header name the image types differently).
#include "win/resource.h"

namespace win::detail
{

bool FindDialogResource(HINSTANCE instance, LPCSTR name, const void** bytes, DWORD* size)
{
    HRSRC found = FindResource(instance, name, RT_DIALOG);
    if (found == nullptr)
        return false;
    *bytes = LockResource(LoadResource(instance, found));
    *size = SizeofResource(instance, found);
    return true;
}

} // namespace win::detail
