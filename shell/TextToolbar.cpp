#include "shell/TextToolbar.h"

#include "render/Fonts.h"

std::uint8_t gTextToolbarOpen = 0;

namespace
{
FontChoice gShownChoice{};
}

int GetTextToolbarFont(FontChoice* choice)
{
    if (!gTextToolbarOpen || !choice)
        return 0;
    *choice = gShownChoice;
    return 1;
}

void ShowFontInTextToolbar(const FontChoice* choice)
{
    if (choice)
        gShownChoice = *choice;
}

#include "win/dialog.h"
#include "win/library.h"

namespace win
{
struct ResourceInfo;
// The resource loaders (win/resource.h clashes with win/dialog.h on image types).
const ResourceInfo* FindResource(HMODULE module, LPCSTR name, LPCSTR type);
void* LoadResource(HMODULE module, const ResourceInfo* resource);
const void* LockResource(void* data);
DWORD SizeofResource(HMODULE module, const ResourceInfo* resource);
} // namespace win

namespace
{
win::INT_PTR TextToolbarDlgProc(win::HWND, win::UINT msg, win::WPARAM, win::LPARAM)
{
    return msg == win::WM_INITDIALOG ? 1 : 0;
}
} // namespace

win::HWND CreateTextToolbarDialog(win::HWND frame)
{
    using namespace win;
    const HMODULE module = GetModuleHandle(nullptr);
    const ResourceInfo* r = FindResource(module, MAKEINTRESOURCEA(569), MAKEINTRESOURCEA(5));
    if (r == nullptr)
        return nullptr;
    const void* bytes = LockResource(LoadResource(module, r));
    if (bytes == nullptr)
        return nullptr;
    return CreateDialogIndirectParam(module, DialogTemplateBlock(bytes, SizeofResource(module, r)), frame,
                                     TextToolbarDlgProc, 0);
}
