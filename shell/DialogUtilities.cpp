#include "shell/DialogUtilities.h"

#include "shell/DialogRunners.h"
#include "shell/Options.h"

#include <strings.h>

win::BOOL AnchorWindow(win::HWND window, int flags, win::BOOL repaint)
{
    const win::HWND parent = window ? win::GetParent(window) : nullptr;
    if (!parent)
        return win::FALSE;
    win::RECT area{};
    win::GetClientRect(parent, &area);
    const int W = area.right - area.left;
    const int H = area.bottom - area.top;
    win::RECT client{};
    win::GetClientRect(window, &client);
    const int w = client.right - client.left;
    const int h = client.bottom - client.top;
    win::RECT place{};
    win::GetWindowRect(window, &place);
    win::POINT topLeft{place.left, place.top};
    win::ScreenToClient(parent, &topLeft);
    const int width = place.right - place.left;
    const int height = place.bottom - place.top;
    const int left = flags & 1 ? 4 : flags & 32 ? (W - w) / 2 : topLeft.x;
    const int right = flags & 2 ? W - 4 : flags & 32 ? W - (W - w) / 2 : topLeft.x + width;
    const int top = flags & 4 ? 4 : flags & 16 ? (H - h) / 2 : topLeft.y;
    const int bottom = flags & 8 ? H - 4 : flags & 16 ? H - (H - h) / 2 : topLeft.y + height;
    return win::MoveWindow(window, left, top, right - left, bottom - top, repaint);
}

win::BOOL AnchorDlgItem(win::HWND dialog, int id, int flags, win::BOOL repaint)
{
    return AnchorWindow(win::GetDlgItem(dialog, id), flags, repaint);
}

win::BOOL FlatButtonCallback(win::HWND window, win::LPARAM flat)
{
    char name[64] = {};
    if (win::GetClassName(window, name, sizeof name) <= 0 || strcasecmp(name, "BUTTON") != 0)
        return 1;
    const auto style = static_cast<win::DWORD>(win::GetWindowLong(window, win::GWL_STYLE));
    const win::DWORD type = style & 15;
    if ((style & 0xFF) > 9 || (type != 2 && type != 3 && type != 4 && type != 9))
        return 1;
    const win::DWORD next = flat ? style | win::BS_FLAT : style & ~win::BS_FLAT;
    if (next != style)
        win::SetWindowLong(window, win::GWL_STYLE, static_cast<win::LONG>(next));
    return 1;
}

void ApplyFlatButtons(win::HWND dialog)
{
    if (dialog)
        win::EnumChildWindows(dialog, FlatButtonCallback, gFlatButtons);
}

void EnableDlgItems(win::HWND dialog, win::BOOL enable, std::initializer_list<int> ids)
{
    for (int id : ids)
    {
        const win::HWND control = id ? win::GetDlgItem(dialog, id) : nullptr;
        if (!control)
            return;
        win::EnableWindow(control, enable ? win::TRUE : win::FALSE);
    }
}

void ShowDlgItems(win::HWND dialog, win::BOOL show, std::initializer_list<int> ids)
{
    for (int id : ids)
    {
        const win::HWND control = id ? win::GetDlgItem(dialog, id) : nullptr;
        if (!control)
            return;
        win::ShowWindow(control, show ? win::SW_SHOWNORMAL : win::SW_HIDE);
    }
}

void CheckButtonAndRepaint(win::HWND dialog, int id, win::WPARAM check)
{
    win::SendDlgItemMessage(dialog, id, win::BM_SETCHECK, check, 0);
    win::InvalidateRect(win::GetDlgItem(dialog, id), nullptr, win::FALSE);
}

SheetPage::SheetPage(int templateId, win::DLGPROC proc)
{
    working.instance = gInstance;
    working.templateId = templateId;
    working.proc = proc;
    saved = working;
}

SheetPage SheetPage::SheetPageWithIcon(int templateId, win::DLGPROC proc, int iconId)
{
    SheetPage page(templateId, proc);
    page.working.iconId = iconId & 0xFFFF;
    page.working.flags = page.working.iconId ? kPageUseIconId : 0;
    page.saved = page.working;
    return page;
}

SheetHeader* BuildPropertySheet(SheetHeader* header, int wizard, const char* caption,
                                SheetPage* startPage, std::initializer_list<SheetPage*> pages)
{
    if (!header)
        return nullptr;
    *header = SheetHeader{};
    header->flags = wizard ? kSheetWizard : 0;
    header->owner = gFrameWindow;
    header->caption = caption;
    header->instance = gInstance;
    for (SheetPage* page : pages)
    {
        if (!page || header->pageCount >= kMaxSheetPages)
            break;
        header->pages[header->pageCount] = page;
        page->working = page->saved;
        page->working.instance = gInstance;
        // PENDING: with an active dictionary language the page's template is
        // translated here (a template in memory, freed by
        // FreeTranslatedPages); until translation exists pages run in English.
        // PENDING: CreatePropertySheetPage makes the page's handle once the
        // sheet control exists; until then the handle is the working record.
        header->pageHandles[header->pageCount] = &page->working;
        if (page == startPage)
            header->startPage = header->pageCount;
        ++header->pageCount;
    }
    return header;
}

void SheetHeader::FreeTranslatedPages()
{
    for (int i = 0; i < pageCount && i < kMaxSheetPages; ++i)
    {
        SheetPage* page = pages[i];
        if (page && page->working.translatedTemplate && (page->working.flags & kPageTemplateInMemory))
        {
            delete[] static_cast<const unsigned char*>(page->working.translatedTemplate);
            page->working.translatedTemplate = nullptr;
        }
    }
}

void InitPropertyPage(win::HWND page)
{
    if (!page)
        return;
    if (gSheetOpenState == 1)
    {
        const win::HWND sheet = win::GetParent(page);
        win::RECT box{};
        if (sheet && win::GetWindowRect(sheet, &box))
        {
            const int w = box.right - box.left;
            const int h = box.bottom - box.top;
            win::RECT frame{0, 0, win::GetSystemMetrics(win::SM_CXSCREEN),
                            win::GetSystemMetrics(win::SM_CYSCREEN)};
            if (gFrameWindow)
                win::GetWindowRect(gFrameWindow, &frame);
            int x = frame.left + (frame.right - frame.left - w) / 2;
            int y = frame.top + (frame.bottom - frame.top - h) / 2;
            x = x < 4 ? 4 : x;
            y = y < 4 ? 4 : y;
            if (box.left < x / 2 || box.top < y / 2)
                win::MoveWindow(sheet, x, y, w, h, win::FALSE);
        }
        gSheetOpenState = 2;
    }
    win::EnumChildWindows(page, FlatButtonCallback, gFlatButtons);
}
