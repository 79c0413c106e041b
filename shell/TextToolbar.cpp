#include "shell/TextToolbar.h"

#include "render/Fonts.h"
#include "win/commctrl.h"

#include <algorithm>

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

#include "model/BcdNumbers.h"
#include "shell/FontLabels.h"
#include "win/dialog.h"
#include "win/gdi.h"
#include "win/library.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <strings.h>

namespace win
{
struct ResourceInfo;
// The resource loaders (win/resource.h clashes with win/dialog.h on image types).
const ResourceInfo* FindResource(HMODULE module, LPCSTR name, LPCSTR type);
void* LoadResource(HMODULE module, const ResourceInfo* resource);
const void* LockResource(void* data);
DWORD SizeofResource(HMODULE module, const ResourceInfo* resource);
HBITMAP LoadBitmap(HINSTANCE instance, LPCSTR name);
} // namespace win

using namespace win;

namespace
{

constexpr int kBitmapWinFont = 575;
constexpr int kBitmapQuickFont = 576;
constexpr int kFormatButtons[] = {40222, 40223, 40224, 40226};

struct TextBar
{
    HWND dialog = nullptr;
    HBITMAP winFontImage = nullptr;
    HBITMAP quickFontImage = nullptr;
    bool winFontMode = false;
};
TextBar gBar;

HWND FormatBar()
{
    return gBar.dialog != nullptr ? GetParent(gBar.dialog) : nullptr;
}

void EnableFormatButtons(bool on)
{
    const HWND bar = FormatBar();
    if (bar == nullptr)
        return;
    for (int command : kFormatButtons)
        SendMessage(bar, TB_ENABLEBUTTON, static_cast<WPARAM>(command), on ? 1 : 0);
}

void FillSizeList(HWND dialog)
{
    const HWND sizes = GetDlgItem(dialog, 3318);
    if (SendMessage(sizes, CB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(" 1.0")) >= 0)
        return;
    char text[16];
    for (int n = 1; n <= 26; ++n)
    {
        std::snprintf(text, sizeof text, "%2d.00", n);
        SendMessage(sizes, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
        std::snprintf(text, sizeof text, "%2d.50", n);
        SendMessage(sizes, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    }
}

// Without a document every list, the "W" button and the format buttons are off.
void FillWithoutDocument(HWND dialog)
{
    SendDlgItemMessage(dialog, 3311, CB_RESETCONTENT, 0, 0);
    SendDlgItemMessage(dialog, 3321, CB_RESETCONTENT, 0, 0);
    SendDlgItemMessage(dialog, 3321, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    FillSizeList(dialog);
    for (int id : {3311, 3314, 3318, 3321})
        EnableWindow(GetDlgItem(dialog, id), FALSE);
    EnableFormatButtons(false);
}

INT_PTR TextToolbarDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg)
    {
    case WM_INITDIALOG:
    {
        gBar = TextBar{};
        gBar.dialog = dialog;
        const HMODULE module = GetModuleHandle(nullptr);
        gBar.winFontImage = LoadBitmap(module, MAKEINTRESOURCEA(kBitmapWinFont));
        gBar.quickFontImage = LoadBitmap(module, MAKEINTRESOURCEA(kBitmapQuickFont));
        SendDlgItemMessage(dialog, 3314, BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(gBar.quickFontImage));
        // PENDING: with an open document the lists fill from its QuickFonts
        // and WinFonts and the system's fonts; until the active view exists
        // the bar shows the state without a document.
        FillWithoutDocument(dialog);
        return TRUE;
    }
    case WM_TEXTBAR_SETFONT:
        if (lParam == 3)
        {
            FillWithoutDocument(dialog);
            return 1;
        }
        return lParam == 0 && wParam != 0 ? ShowTextBarSize(dialog, reinterpret_cast<const FontChoice*>(wParam)->logfont.lfHeight)
                                          : 0;
    case WM_TEXTBAR_GETFONT:
        // No active document: no choice.
        return 0;
    case WM_DESTROY:
        if (gBar.dialog == dialog)
        {
            FreeTextBarFonts();
            if (gBar.winFontImage != nullptr)
                DeleteObject(gBar.winFontImage);
            if (gBar.quickFontImage != nullptr)
                DeleteObject(gBar.quickFontImage);
            gBar = TextBar{};
        }
        return FALSE;
    default:
        (void)wParam;
        return FALSE;
    }
}

} // namespace

void FormatTextBarSize(std::int32_t height, char* buffer, std::size_t size)
{
    const std::int32_t value = height < 0 ? -height : height;
    char plain[32];
    FormatFixed128(static_cast<std::int16_t>(std::min<std::int32_t>(value, 32767)), plain, sizeof plain);
    std::snprintf(buffer, size, "%*s", 5, plain);
}

int ShowTextBarSize(HWND dialog, std::int32_t height)
{
    const HWND sizes = GetDlgItem(dialog, 3318);
    if (sizes == nullptr)
        return 0;
    char text[32];
    FormatTextBarSize(height, text, sizeof text);
    LRESULT index = SendMessage(sizes, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text));
    if (index < 0)
        index = SendMessage(sizes, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    if (index < 0)
        return 0;
    SendMessage(sizes, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    return 1;
}

HWND CreateTextToolbarDialog(HWND frame)
{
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

namespace
{

struct FontPass
{
    TextBarFont* list = nullptr; // null while counting
    int capacity = 0;
    int count = 0;
    bool scripts = false;
    char previous[32] = {};
};

int AddFontName(const LOGFONTA* lf, const TEXTMETRICA*, DWORD, LPARAM lParam)
{
    auto& pass = *reinterpret_cast<FontPass*>(lParam);
    const auto& elf = *reinterpret_cast<const ENUMLOGFONTEXA*>(lf);
    // At most 31 characters of the script or face name. (The layer's full
    // names carry the style, "DejaVu Sans Book", which no LOGFONT names.)
    char name[32] = {};
    const auto* source = pass.scripts ? reinterpret_cast<const char*>(elf.elfScript) : lf->lfFaceName;
    std::memcpy(name, source, strnlen(source, sizeof name - 1));
    if (strcasecmp(name, pass.previous) == 0 || pass.count >= pass.capacity)
        return 1;
    std::memcpy(pass.previous, name, sizeof name);
    if (pass.list != nullptr)
    {
        for (int i = 0; i < pass.count; ++i)
            if (strcasecmp(pass.list[i].name, name) == 0)
                return 1;
        std::memcpy(pass.list[pass.count].name, name, sizeof name);
        pass.list[pass.count].charset = lf->lfCharSet;
    }
    ++pass.count;
    return 1;
}

TextBarFont* gFontList = nullptr;
int gFontCount = 0;

} // namespace

void FreeTextBarFonts()
{
    delete[] gFontList;
    gFontList = nullptr;
    gFontCount = 0;
}

int EnumerateFontNames(int, const char* face)
{
    FreeTextBarFonts();
    HDC screen = GetDC(nullptr);
    if (screen == nullptr)
        return 0;
    LOGFONTA lf{};
    lf.lfCharSet = 1; // DEFAULT_CHARSET: every script
    if (face != nullptr)
        std::strncpy(lf.lfFaceName, face, sizeof lf.lfFaceName - 1);
    FontPass counting;
    counting.capacity = 32767;
    counting.scripts = face != nullptr;
    EnumFontFamiliesExA(screen, &lf, AddFontName, reinterpret_cast<LPARAM>(&counting), face != nullptr ? 1 : 0);
    if (counting.count > 0)
    {
        FontPass filling;
        filling.list = new (std::nothrow) TextBarFont[static_cast<size_t>(counting.count)];
        filling.capacity = counting.count;
        filling.scripts = counting.scripts;
        if (filling.list != nullptr)
        {
            EnumFontFamiliesExA(screen, &lf, AddFontName, reinterpret_cast<LPARAM>(&filling),
                                face != nullptr ? 1 : 0);
            gFontList = filling.list;
            gFontCount = filling.count;
        }
    }
    ReleaseDC(nullptr, screen);
    return gFontCount;
}

const TextBarFont* TextBarFonts(int* count)
{
    if (count != nullptr)
        *count = gFontCount;
    return gFontList;
}

std::intptr_t SendTextToolbar(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return TextToolbarDlgProc(dialog, msg, wParam, lParam);
}
