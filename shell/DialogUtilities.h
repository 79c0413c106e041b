#pragma once
// Services of dialog procedures: anchoring controls to the dialog's edges,
// the flat look of check boxes and radio buttons, groups of controls, and
// property sheets built from pages.
#include "win/commctrl.h"
#include "win/dialog.h"

#include <cstdint>
#include <initializer_list>

// Anchor flags: 1 left, 2 right, 4 top, 8 bottom margin of 4 pixels;
// 16 centred vertically, 32 horizontally.
win::BOOL AnchorWindow(win::HWND window, int flags, win::BOOL repaint);
win::BOOL AnchorDlgItem(win::HWND dialog, int id, int flags, win::BOOL repaint);
// Sets (flat non-zero) or clears BS_FLAT of check boxes and radio buttons
// without the left-text style; always continues.
win::BOOL FlatButtonCallback(win::HWND window, win::LPARAM flat);
// FlatButtonCallback on every descendant with the FlatButtons setting.
void ApplyFlatButtons(win::HWND dialog);
// Each listed control in turn, up to the first id without a control (a 0
// ends the list too).
void EnableDlgItems(win::HWND dialog, win::BOOL enable, std::initializer_list<int> ids);
void ShowDlgItems(win::HWND dialog, win::BOOL show, std::initializer_list<int> ids);
void CheckButtonAndRepaint(win::HWND dialog, int id, win::WPARAM check);
// The leading decimal number of a control's text (0 when there is none), and
// a number written as a control's text.
int DlgItemNumber(win::HWND dialog, int id);
void SetDlgItemNumber(win::HWND dialog, int id, int value);

// One page of a property sheet: what it was built with and what the next
// run uses.
struct SheetPageRecord
{
    std::uint32_t size = 48;
    std::uint32_t flags = 0;
    win::HINSTANCE instance = nullptr;
    int templateId = 0;
    // The translated copy of the template (a GlobalAlloc block) while the
    // page runs translated, with kPageTemplateInMemory set.
    win::HGLOBAL translatedTemplate = nullptr;
    int iconId = 0;
    win::DLGPROC proc = nullptr;
};
constexpr std::uint32_t kPageUseIconId = win::PSP_USEICONID;
constexpr std::uint32_t kPageTemplateInMemory = win::PSP_DLGINDIRECT;

struct SheetPage
{
    SheetPage(int templateId, win::DLGPROC proc);
    static SheetPage SheetPageWithIcon(int templateId, win::DLGPROC proc, int iconId);

    SheetPageRecord working;
    SheetPageRecord saved;
};

constexpr int kMaxSheetPages = 15;
constexpr std::uint32_t kSheetWizard = win::PSH_WIZARD;

struct SheetHeader
{
    std::uint32_t size = 52;
    std::uint32_t flags = 0;
    win::HWND owner = nullptr;
    win::HINSTANCE instance = nullptr;
    const char* caption = nullptr;
    int pageCount = 0;
    int startPage = 0;
    win::HPROPSHEETPAGE pageHandles[kMaxSheetPages + 1] = {};
    SheetPage* pages[kMaxSheetPages + 1] = {};

    // Frees the translated templates of its pages and the page handles the
    // run left.
    void FreeTranslatedPages();
    // The sheet control's header for these pages.
    win::PROPSHEETHEADERA ControlHeader();
};

// The header ready for RunPropertySheet: the pages until the null that ends
// the list, at most 15.
SheetHeader* BuildPropertySheet(SheetHeader* header, int wizard, const char* caption,
                                SheetPage* startPage, std::initializer_list<SheetPage*> pages);
// The same from a page table of count entries.
SheetHeader* BuildPropertySheet(SheetHeader* header, int wizard, const char* caption,
                                SheetPage* startPage, SheetPage* const* pages, int count);
// Every page procedure calls this at WM_INITDIALOG: the sheet is placed once,
// centred over the frame, then the page's buttons take the flat setting.
void InitPropertyPage(win::HWND page);
