/*
 * Moves, switches and restyles the controls of dialogs, and turns lists of page descriptions into
 * property sheets. A page has two records: saved stays as it was built, while working is set from
 * it again for each build and may carry a translated template. BuildPropertySheet fills the header
 * with the pages and a handle for each, ControlHeader passes these on in the sheet control's own
 * form, and FreeTranslatedPages gives back what is left, at the latest when the same header is
 * built again. While a sheet opens, its pages share gSheetOpenState through InitPropertyPage, so
 * that the first one places the sheet.
 */
#include "shell/DialogUtilities.h"

#include "shell/DialogRunners.h"
#include "shell/Options.h"
#include "shell/Translation.h"
#include "win/clipboard.h"

#include <cstdio>
#include <cstdlib>
#include <strings.h>

win::BOOL AnchorWindow(win::HWND window, int flags, win::BOOL repaint)
{
    // A null window, such as an id the dialog lacks, ends here with FALSE, which lets
    // AnchorDlgItem pass on its lookup unchecked.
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
    // Each edge is worked out alone, and an edge without a flag stays where it is. So 2 by itself
    // stretches the control to the right margin instead of moving it, and 1 with 2 fills the
    // width. The margin flags win over centring: with W 400 and w 100, flag 32 gives 150 to 250,
    // but 32 with 1 gives 4 to 250.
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
    // Types 2 and 3 are check boxes, 4 and 9 radio buttons. A low byte above 9 has a further bit
    // set, such as left text (0x20): 0x23 is a check box by its type, yet it is passed over.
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
        // Controls ahead of a missing id have already been switched when the loop stops, so an id
        // that some dialogs lack belongs at the end of the list.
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
    // BuildPropertySheet starts each run from this copy, so changes made to working do not outlast
    // a run.
    saved = working;
}

SheetPage SheetPage::SheetPageWithIcon(int templateId, win::DLGPROC proc, int iconId)
{
    SheetPage page(templateId, proc);
    page.working.iconId = iconId & 0xFFFF;
    page.working.flags = page.working.iconId ? kPageUseIconId : 0;
    // The constructor filled saved before the icon was set; without this second copy the next
    // build would lose the icon.
    page.saved = page.working;
    return page;
}

namespace
{
// The sheet control's record of a page as its working record describes it.
win::PROPSHEETPAGEA ControlPage(const SheetPageRecord& record)
{
    win::PROPSHEETPAGEA page;
    page.dwFlags = record.flags;
    page.hInstance = record.instance;
    // The id is set in either case; with kPageTemplateInMemory the sheet control takes the
    // template from pResource instead.
    page.pszTemplate = win::MAKEINTRESOURCEA(record.templateId);
    if (record.translatedTemplate && (record.flags & kPageTemplateInMemory))
        page.pResource = win::DialogTemplateBlock::FromGlobal(record.translatedTemplate);
    if (record.flags & kPageUseIconId)
        page.pszIcon = win::MAKEINTRESOURCEA(record.iconId);
    page.pfnDlgProc = record.proc;
    return page;
}

void FreeTranslation(SheetPageRecord* record)
{
    // The handle is cleared after the release, so a second call for the same page does nothing.
    if (record->translatedTemplate && (record->flags & kPageTemplateInMemory))
    {
        win::GlobalUnlock(record->translatedTemplate);
        win::GlobalFree(record->translatedTemplate);
        record->translatedTemplate = nullptr;
    }
}
} // namespace

SheetHeader* BuildPropertySheet(SheetHeader* header, int wizard, const char* caption,
                                SheetPage* startPage, std::initializer_list<SheetPage*> pages)
{
    return BuildPropertySheet(header, wizard, caption, startPage, pages.begin(),
                              static_cast<int>(pages.size()));
}

SheetHeader* BuildPropertySheet(SheetHeader* header, int wizard, const char* caption,
                                SheetPage* startPage, SheetPage* const* pageList, int count)
{
    // The header must be an initialised one, because its old page count, handles and pages are
    // read before it is reset. After the reset they could no longer be found.
    if (!header)
        return nullptr;
    // Handles and translations a run left behind are not lost.
    header->FreeTranslatedPages();
    *header = SheetHeader{};
    header->flags = wizard ? kSheetWizard : 0;
    header->owner = gFrameWindow;
    header->caption = caption;
    header->instance = gInstance;
    for (int i = 0; i < count; ++i)
    {
        SheetPage* page = pageList[i];
        if (!page || header->pageCount >= kMaxSheetPages)
            break;
        header->pages[header->pageCount] = page;
        // A translation of an earlier run is not kept.
        FreeTranslation(&page->working);
        // This overwrites the translation handle, so the block has to be freed before it. The
        // instance is set again because saved holds the value gInstance had when the page was
        // constructed.
        page->working = page->saved;
        page->working.instance = gInstance;
        if (TranslationActive())
        {
            const win::HGLOBAL copy = LoadTranslatedDialog(gResourceModule, win::MAKEINTRESOURCEA(page->working.templateId));
            if (copy)
            {
                // Without a copy the page keeps its template id and opens untranslated.
                page->working.translatedTemplate = copy;
                // The flags are replaced as a whole, so the icon flag has to be put in again.
                page->working.flags = kPageTemplateInMemory | (page->working.iconId ? kPageUseIconId : 0);
            }
        }
        const win::PROPSHEETPAGEA record = ControlPage(page->working);
        header->pageHandles[header->pageCount] = win::CreatePropertySheetPage(&record);
        // A start page that is null or not in the list leaves the index at 0, the first page.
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
        if (pageHandles[i])
        {
            // The handle goes before the translated template, which its page may still refer to.
            win::DestroyPropertySheetPage(pageHandles[i]);
            pageHandles[i] = nullptr;
        }
        if (pages[i])
            FreeTranslation(&pages[i]->working);
    }
}

win::PROPSHEETHEADERA SheetHeader::ControlHeader()
{
    win::PROPSHEETHEADERA header;
    header.dwFlags = flags;
    header.hwndParent = owner;
    header.hInstance = instance;
    header.pszCaption = caption;
    header.nPages = static_cast<win::UINT>(pageCount);
    header.nStartPage = static_cast<win::UINT>(startPage);
    // This points into the SheetHeader itself, which must stay in place while the control uses the
    // result.
    header.phpage = pageHandles;
    return header;
}

void InitPropertyPage(win::HWND page)
{
    if (!page)
        return;
    // Pages may be initialised later, when the user first turns to them; by then the state is 2
    // and the sheet stays where the user has put it.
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
            // The sheet is moved only when it lies nearer the screen's left or top edge than half
            // the way to the centred place. With a frame from 0 to 1000 and a sheet 400 wide, x is
            // 300, so a left edge below 150 moves it.
            if (box.left < x / 2 || box.top < y / 2)
                win::MoveWindow(sheet, x, y, w, h, win::FALSE);
        }
        gSheetOpenState = 2;
    }
    win::EnumChildWindows(page, FlatButtonCallback, gFlatButtons);
}

int DlgItemNumber(win::HWND dialog, int id)
{
    char text[32] = {};
    win::GetDlgItemText(dialog, id, text, sizeof text);
    // Text after the digits is ignored: "12 pt" gives 12.
    return static_cast<int>(std::strtol(text, nullptr, 10));
}

void SetDlgItemNumber(win::HWND dialog, int id, int value)
{
    // The longest int, -2147483648, takes 11 characters and the final null.
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    win::SetDlgItemText(dialog, id, text);
}
