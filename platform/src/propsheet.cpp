// Property sheets: a modal dialog of the layer holding the pages, each a
// child dialog made from its template when first shown, under a strip of
// tabs (with the pages' icons) or, for a wizard, with Back, Next and Finish.
// The pages hear PSN_ notifications through WM_NOTIFY.
#include "dialog_internal.h"
#include "win/resource.h"
#include "ui_draw.h"
#include "window_internal.h"

#include "win/commctrl.h"

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace win
{

// The object behind an HPROPSHEETPAGE: CreatePropertySheetPage hands out a pointer to it,
// PropertySheet reads the record through that pointer, and DestroyPropertySheetPage deletes it.
struct PropSheetPageObject
{
    PROPSHEETPAGEA page;
};

namespace
{

constexpr int kHelpId = 9; // IDHELP
constexpr int kTabHeight = 22;
constexpr int kSheetMargin = 7;
constexpr int kButtonW = 75, kButtonH = 23, kSheetButtonGap = 6;

// One page of an open sheet. PropertySheet fills in the record, icon and any explicit title,
// Layout takes the remaining titles from the templates, CreatePage sets the window and PaintTabs
// the tab rectangle.
struct SheetPage
{
    // The page's dialog procedure gets the address of this copy as its WM_INITDIALOG lParam, so
    // the pages vector must not grow or be reordered once the dialog is running.
    PROPSHEETPAGEA record;
    // Null until the page is first selected; code that walks the pages has to allow for that.
    HWND window = nullptr;
    std::string title;
    HICON icon = nullptr;
    // In client coordinates of the sheet, written by PaintTabs and read by the click test; it is
    // empty until the first paint and stays empty in a wizard.
    RECT tab{};
};

// The state of one running sheet. It lives on the stack of PropertySheet, and the window finds it
// through the Sheets map from WM_INITDIALOG until WM_DESTROY.
struct Sheet
{
    const PROPSHEETHEADERA* header = nullptr;
    std::vector<SheetPage> pages;
    // Index into pages, or -1 until the first Select gets as far as making a page current.
    int current = -1;
    bool wizard = false;
    bool applied = false;   // a PSN_APPLY went through
    bool finished = false;  // ended by OK, Cancel or Finish
    // Runs parallel to pages, one flag for each page; the Apply button is enabled while at least
    // one flag is set.
    std::vector<bool> changed;
    // PSWIZB_ flags, replaced as a whole by PSM_SETWIZBUTTONS and not reset on a page change, so a
    // page that needs other buttons sets them when it becomes active.
    LPARAM wizardButtons = PSWIZB_BACK | PSWIZB_NEXT;
    RECT pageArea{};
};

// The open sheets (user-interface thread only; sheets nest).
std::map<HWND, Sheet*>& Sheets()
{
    static std::map<HWND, Sheet*> sheets;
    return sheets;
}

// Gives null for messages that arrive before WM_INITDIALOG has registered the sheet or after
// WM_DESTROY has removed it, which is why the handlers in SheetProc test for it.
Sheet* SheetOf(HWND sheet)
{
    const auto it = Sheets().find(sheet);
    return it == Sheets().end() ? nullptr : it->second;
}

// Finds the page's dialog template, either in memory (PSP_DLGINDIRECT) or as a resource of the
// page's module. Layout uses it to measure a page without creating it, CreatePage to build the
// window. On false, the caller must not use the block.
bool TemplateOf(const PROPSHEETPAGEA& p, DialogTemplateBlock* out)
{
    if (p.dwFlags & PSP_DLGINDIRECT)
    {
        *out = p.pResource;
        return out->data != nullptr;
    }
    const ResourceInfo* r = FindResource(p.hInstance, p.pszTemplate, MAKEINTRESOURCEA(5));
    if (r == nullptr)
        return false;
    const void* bytes = LockResource(LoadResource(p.hInstance, r));
    *out = DialogTemplateBlock(bytes, SizeofResource(p.hInstance, r));
    return bytes != nullptr;
}

// Sends a PSN_ code to a page; the page's answer.
LRESULT Tell(HWND sheet, HWND page, UINT code, LPARAM lParam = 0)
{
    // A page that has not been made yet answers 0, which the callers read as consent, so pages the
    // user never visited cannot block Apply or Cancel.
    if (page == nullptr || !IsWindow(page))
        return 0;
    // The structure can stand on the stack because SendMessage returns only after the page has
    // handled it; a page must not keep the pointer.
    PSHNOTIFY n;
    n.hdr.hwndFrom = sheet;
    n.hdr.idFrom = 0;
    n.hdr.code = code;
    n.lParam = lParam;
    return SendMessage(page, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&n));
}

HWND Button(HWND sheet, int id, const std::string& text, int x, int y, bool isDefault = false)
{
    // For a child window the menu argument carries the control id, which GetDlgItem and WM_COMMAND
    // use later.
    HWND b = CreateWindowEx(0, "Button", LayerText(text.c_str()).c_str(),
                            WS_CHILD | WS_VISIBLE | WS_TABSTOP | (isDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON),
                            x, y, kButtonW, kButtonH, sheet,
                            reinterpret_cast<HMENU>(static_cast<LONG_PTR>(id)), nullptr, nullptr);
    if (b != nullptr)
        SendMessage(b, WM_SETFONT, SendMessage(sheet, WM_GETFONT, 0, 0), 0);
    return b;
}

// Makes the page's window on first use and leaves it hidden; Select shows it after the page has
// accepted activation. A page that exists already counts as success. If creation fails, the window
// stays null, so a later Select tries again.
bool CreatePage(HWND sheet, Sheet& s, int index)
{
    SheetPage& p = s.pages[static_cast<size_t>(index)];
    if (p.window != nullptr)
        return true;
    DialogTemplateBlock block;
    if (!TemplateOf(p.record, &block))
        return false;
    p.window = CreateDialogIndirectParam(p.record.hInstance, block, sheet, p.record.pfnDlgProc,
                                         reinterpret_cast<LPARAM>(&p.record));
    if (p.window == nullptr)
        return false;
    LONG_PTR style = GetWindowLongPtr(p.window, GWL_STYLE);
    // Page templates are often marked disabled; the sheet enables its pages.
    if (style & WS_DISABLED)
    {
        EnableWindow(p.window, TRUE);
        // Read again because EnableWindow has just cleared WS_DISABLED; writing the earlier value
        // back below would disable the page once more.
        style = GetWindowLongPtr(p.window, GWL_STYLE);
    }
    if (!(style & WS_CHILD))
    {
        // A template written as a popup or with a caption would float as a window of its own, so
        // its frame styles are removed and it becomes a child of the sheet.
        style = (style & ~(WS_POPUP | WS_CAPTION | WS_THICKFRAME | WS_SYSMENU)) | WS_CHILD;
        SetWindowLongPtr(p.window, GWL_STYLE, style);
        SetParent(p.window, sheet);
    }
    // Every page fills the page area.
    SetWindowPos(p.window, nullptr, s.pageArea.left, s.pageArea.top, s.pageArea.right - s.pageArea.left,
                 s.pageArea.bottom - s.pageArea.top, SWP_NOZORDER | SWP_NOACTIVATE | SWP_HIDEWINDOW);
    return true;
}

// Brings the wizard's buttons in line with wizardButtons. Next and Finish occupy the same place,
// so exactly one of them is shown: PSWIZB_BACK | PSWIZB_FINISH gives Back and an enabled Finish,
// while PSWIZB_DISABLEDFINISH shows Finish greyed.
void ShowButtons(HWND sheet, const Sheet& s)
{
    if (!s.wizard)
        return;
    const bool finish = (s.wizardButtons & (PSWIZB_FINISH | PSWIZB_DISABLEDFINISH)) != 0;
    EnableWindow(GetDlgItem(sheet, IDC_PS_BACK), (s.wizardButtons & PSWIZB_BACK) != 0);
    ShowWindow(GetDlgItem(sheet, IDC_PS_NEXT), finish ? SW_HIDE : SW_SHOW);
    EnableWindow(GetDlgItem(sheet, IDC_PS_NEXT), (s.wizardButtons & PSWIZB_NEXT) != 0);
    ShowWindow(GetDlgItem(sheet, IDC_PS_FINISH), finish ? SW_SHOW : SW_HIDE);
    EnableWindow(GetDlgItem(sheet, IDC_PS_FINISH), (s.wizardButtons & PSWIZB_FINISH) != 0);
}

// Makes page `index` current: the old page may refuse to go (PSN_KILLACTIVE),
// the new one to come (PSN_SETACTIVE answering -1).
bool Select(HWND sheet, Sheet& s, int index, bool askOld = true)
{
    // WizardStep relies on this check: Back on the first page asks for -1 and Next on the last
    // asks for the page count, and both leave the sheet as it is.
    if (index < 0 || index >= static_cast<int>(s.pages.size()))
        return false;
    // askOld is false for the starting page and when ApplyAll jumps to a refusing page, since
    // ApplyAll has already sent PSN_KILLACTIVE to the current one.
    if (s.current >= 0 && askOld && index != s.current &&
        Tell(sheet, s.pages[static_cast<size_t>(s.current)].window, PSN_KILLACTIVE) != 0)
        return false;
    if (!CreatePage(sheet, s, index))
        return false;
    const int old = s.current;
    // Set before PSN_SETACTIVE so that a page asking for PSM_GETCURRENTPAGEHWND from its handler
    // gets itself; a refusal puts the old index back.
    s.current = index;
    const LRESULT answer = Tell(sheet, s.pages[static_cast<size_t>(index)].window, PSN_SETACTIVE);
    // With no earlier page to return to, the refusal is ignored and the first page is shown
    // anyway.
    if (answer == -1 && old >= 0 && old != index)
    {
        s.current = old;
        return false;
    }
    // Visibility changes only after the new page has accepted, so a refused switch leaves the old
    // page on screen.
    for (size_t i = 0; i < s.pages.size(); ++i)
        if (s.pages[i].window != nullptr)
            ShowWindow(s.pages[i].window, static_cast<int>(i) == index ? SW_SHOW : SW_HIDE);
    ShowButtons(sheet, s);
    // The tab strip is painted by the sheet itself, so it has to be redrawn for the new current
    // tab to stand out.
    InvalidateRect(sheet, nullptr, TRUE);
    return true;
}

// PSN_APPLY to every page made so far; false when one refuses.
bool ApplyAll(HWND sheet, Sheet& s, bool closing)
{
    // The current page gets the chance to reject its input through PSN_KILLACTIVE before any page
    // is told to apply.
    if (s.current >= 0 && Tell(sheet, s.pages[static_cast<size_t>(s.current)].window, PSN_KILLACTIVE) != 0)
        return false;
    for (size_t i = 0; i < s.pages.size(); ++i)
    {
        // The lParam tells the page whether the sheet is about to close (OK) or stays open (Apply
        // and PSM_APPLY).
        const LRESULT answer = Tell(sheet, s.pages[i].window, PSN_APPLY, closing ? TRUE : FALSE);
        if (answer == PSNRET_INVALID || answer == PSNRET_INVALID_NOCHANGEPAGE)
        {
            // PSNRET_INVALID brings the refusing page to the front so the user can correct it;
            // PSNRET_INVALID_NOCHANGEPAGE stops the apply but leaves the current page where it is.
            if (answer == PSNRET_INVALID)
                Select(sheet, s, static_cast<int>(i), false);
            return false;
        }
    }
    s.applied = true;
    std::fill(s.changed.begin(), s.changed.end(), false);
    EnableWindow(GetDlgItem(sheet, IDC_PS_APPLYNOW), FALSE);
    return true;
}

// The current page can veto with PSN_QUERYCANCEL; otherwise the created pages get PSN_RESET and
// the sheet ends. The result is still 1 if an earlier Apply succeeded, because settings have then
// changed even though the user cancelled.
void Cancel(HWND sheet, Sheet& s)
{
    if (s.current >= 0 && Tell(sheet, s.pages[static_cast<size_t>(s.current)].window, PSN_QUERYCANCEL) != 0)
        return;
    for (const SheetPage& p : s.pages)
        Tell(sheet, p.window, PSN_RESET);
    // Set before the window goes away, so that WM_DESTROY does not send PSN_RESET a second time.
    s.finished = true;
    EndDialog(sheet, s.applied ? 1 : 0);
}

// Handles Back (step -1) and Next (step 1). The page's answer decides: -1 stays, 0 moves by one,
// and another value is looked up as a template id. On page 1, Next with answer 0 goes to page 2.
// An id that matches no page falls back to the neighbour, and if several pages share an id the
// last one wins.
void WizardStep(HWND sheet, Sheet& s, UINT code, int step)
{
    const LRESULT answer = Tell(sheet, s.pages[static_cast<size_t>(s.current)].window, code);
    if (answer == -1)
        return;
    int target = s.current + step;
    if (answer != 0)
    {
        // The answer names a page by its template id.
        for (size_t i = 0; i < s.pages.size(); ++i)
            if (!(s.pages[i].record.dwFlags & PSP_DLGINDIRECT) &&
                reinterpret_cast<LRESULT>(s.pages[i].record.pszTemplate) == answer)
                target = static_cast<int>(i);
    }
    Select(sheet, s, target);
}

// Measures the pages, places the buttons and sizes the sheet. It must run before the first Select,
// because CreatePage fits the page windows into the pageArea computed here.
void Layout(HWND sheet, Sheet& s)
{
    // The page area fits the largest page; tabs above it, buttons below.
    int w = 200, h = 100;
    for (size_t i = 0; i < s.pages.size(); ++i)
    {
        DialogTemplateBlock block;
        detail::DialogData data;
        // A page whose template is missing or cannot be parsed is left out of the measurement; its
        // failure shows up when CreatePage tries to make it.
        if (!TemplateOf(s.pages[i].record, &block) ||
            !detail::ParseDialogTemplate(block.data, block.size, &data))
            continue;
        RECT r{0, 0, data.cx, data.cy};
        // Template sizes are in dialog units; this turns them into pixels using the sheet's own
        // font.
        MapDialogRect(sheet, &r);
        w = std::max<int>(w, r.right);
        h = std::max<int>(h, r.bottom);
        if (!(s.pages[i].record.dwFlags & PSP_USETITLE))
            s.pages[i].title = data.title;
    }
    std::vector<std::pair<int, const char*>> buttons;
    if (s.wizard)
        buttons = {{IDC_PS_BACK, "< &Back"}, {IDC_PS_NEXT, "&Next >"}, {IDC_PS_FINISH, "Finish"},
                   {IDCANCEL, "Cancel"}};
    else
    {
        buttons = {{IDOK, "OK"}, {IDCANCEL, "Cancel"}};
        if (!(s.header->dwFlags & PSH_NOAPPLYNOW))
            buttons.push_back({IDC_PS_APPLYNOW, "&Apply"});
    }
    if (s.header->dwFlags & PSH_HASHELP)
        buttons.push_back({kHelpId, "Help"});
    const int slots = static_cast<int>(buttons.size()) - (s.wizard ? 1 : 0); // Next and Finish share a place
    // Widens small pages so the button row fits. OK, Cancel and Apply are 3 slots: 3 * (75 + 6) -
    // 6 = 237 pixels, so a page area of 200 grows to 237.
    w = std::max(w, slots * (kButtonW + kSheetButtonGap) - kSheetButtonGap);
    const int top = s.wizard ? kSheetMargin : kSheetMargin + kTabHeight;
    // The extra pixel on each side leaves room for the frame that PaintTabs draws around the
    // pages.
    s.pageArea = RECT{kSheetMargin + 1, top + 1, kSheetMargin + 1 + w, top + 1 + h};
    const int buttonsY = s.pageArea.bottom + kSheetMargin + 1;
    const int width = s.pageArea.right + kSheetMargin + 1;
    // Aligns the row with the right edge of the page area. With w = 300 and 3 slots,
    // pageArea.right is 308, width is 316 and x starts at 71; the buttons stand at 71, 152 and
    // 233, and the last ends at 308.
    int x = width - kSheetMargin - 1 - slots * (kButtonW + kSheetButtonGap) + kSheetButtonGap;
    for (const auto& [id, text] : buttons)
    {
        Button(sheet, id, text, x, buttonsY, id == IDOK || id == IDC_PS_NEXT);
        // Next does not advance x, so Finish, which follows it in the list, lands on the same
        // spot; ShowButtons then picks the visible one.
        if (id != IDC_PS_NEXT)
            x += kButtonW + kSheetButtonGap;
    }
    EnableWindow(GetDlgItem(sheet, IDC_PS_APPLYNOW), FALSE);
    RECT window{}, client{};
    GetWindowRect(sheet, &window);
    GetClientRect(sheet, &client);
    // The difference between window and client size is the caption and border, added back because
    // SetWindowPos takes the outer size while the layout is in client pixels.
    const int extraW = (window.right - window.left) - client.right;
    const int extraH = (window.bottom - window.top) - client.bottom;
    SetWindowPos(sheet, nullptr, 0, 0, width + extraW, buttonsY + kButtonH + kSheetMargin + extraH,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Draws the background, then the frame and tabs, or a wizard's separator line above the buttons.
// It also records the tab rectangles that WM_LBUTTONDOWN tests, so a change to the tab geometry
// here moves the clickable areas too.
void PaintTabs(HWND sheet, Sheet& s)
{
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(sheet, &ps);
    if (hdc == nullptr)
        return;
    RECT client{};
    GetClientRect(sheet, &client);
    detail::FillSolid(hdc, client, GetSysColor(COLOR_BTNFACE));
    const RECT frame{s.pageArea.left - 1, s.pageArea.top - 1, s.pageArea.right + 1, s.pageArea.bottom + 1};
    if (!s.wizard)
    {
        detail::DrawEdge3D(hdc, frame, true);
        // Selected before the loop because the tab widths are measured with the font in the device
        // context.
        SelectObject(hdc, reinterpret_cast<HFONT>(SendMessage(sheet, WM_GETFONT, 0, 0)));
        SetBkMode(hdc, TRANSPARENT);
        int x = kSheetMargin;
        for (size_t i = 0; i < s.pages.size(); ++i)
        {
            SheetPage& p = s.pages[i];
            const int iconW = p.icon != nullptr ? 18 : 0;
            // 12 is the padding, 6 pixels either side of the text, and 18 covers a 16-pixel icon
            // with its gap. A title 40 pixels wide with an icon makes a tab of 70.
            const int w = detail::MnemonicTextWidth(hdc, p.title) + iconW + 12;
            const bool on = static_cast<int>(i) == s.current;
            // The current tab is 2 pixels taller and reaches 1 pixel over the frame, covering its
            // top line so that tab and page look joined. With frame.top at 29 it spans 7 to 30,
            // the others 9 to 29. The frame must therefore be drawn first.
            p.tab = RECT{x, frame.top - kTabHeight + (on ? 0 : 2), x + w, frame.top + (on ? 1 : 0)};
            detail::FillSolid(hdc, p.tab, GetSysColor(COLOR_BTNFACE));
            detail::FillSolid(hdc, RECT{p.tab.left, p.tab.top, p.tab.right, p.tab.top + 1},
                              GetSysColor(COLOR_BTNHIGHLIGHT));
            detail::FillSolid(hdc, RECT{p.tab.left, p.tab.top, p.tab.left + 1, p.tab.bottom},
                              GetSysColor(COLOR_BTNHIGHLIGHT));
            detail::FillSolid(hdc, RECT{p.tab.right - 1, p.tab.top, p.tab.right, p.tab.bottom},
                              GetSysColor(COLOR_BTNSHADOW));
            if (p.icon != nullptr)
                detail::DrawIconAt(hdc, p.tab.left + 5, p.tab.top + 3, 16, p.icon);
            detail::DrawMnemonicText(hdc, p.tab.left + 6 + iconW, p.tab.top + 4, p.title,
                                     GetSysColor(COLOR_BTNTEXT));
            x += w;
        }
    }
    else
        detail::FillSolid(
            hdc,
            RECT{kSheetMargin, frame.bottom + 2, client.right - kSheetMargin, frame.bottom + 3},
            GetSysColor(COLOR_BTNSHADOW));
    EndPaint(sheet, &ps);
}

// Dialog procedure of the sheet window. It returns TRUE for messages it handled; where the sender
// expects a value, that value goes into DWLP_MSGRESULT first.
INT_PTR SheetProc(HWND sheet, UINT msg, WPARAM wParam, LPARAM lParam)
{
    Sheet* s = SheetOf(sheet);
    switch (msg)
    {
    case WM_INITDIALOG:
    {
        s = reinterpret_cast<Sheet*>(lParam);
        // Registered before Layout and Select, since a page may send PSM_ messages to the sheet
        // while it is being created or activated, and those look the sheet up in the map.
        Sheets()[sheet] = s;
        detail::SetIdleResult(sheet, 0);
        Layout(sheet, *s);
        int start = static_cast<int>(s->header->nStartPage);
        // A start page outside the range falls back to the first one.
        if (start < 0 || start >= static_cast<int>(s->pages.size()))
            start = 0;
        if (!Select(sheet, *s, start, false))
        {
            // The -1 becomes the return value of PropertySheet, the same value it gives for an
            // unusable header.
            EndDialog(sheet, -1);
            return FALSE;
        }
        return TRUE;
    }
    case WM_PAINT:
        if (s == nullptr)
            return FALSE;
        PaintTabs(sheet, *s);
        return TRUE;
    case WM_LBUTTONDOWN:
        if (s != nullptr && !s->wizard)
        {
            const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            for (size_t i = 0; i < s->pages.size(); ++i)
                if (detail::RectContains(s->pages[i].tab, p))
                    Select(sheet, *s, static_cast<int>(i));
        }
        return TRUE;
    case WM_KEYDOWN:
        // Ctrl+Page Down and Ctrl+Page Up turn the pages.
        if (s != nullptr && !s->wizard && (GetKeyState(VK_CONTROL) & 0x8000) &&
            (wParam == VK_NEXT || wParam == VK_PRIOR))
        {
            const int n = static_cast<int>(s->pages.size());
            // Wraps round at both ends; adding n - 1 steps back without a negative operand. With 3
            // pages, Page Up on page 0 gives (0 + 2) % 3 = 2, and Page Down on page 2 gives 0.
            Select(sheet, *s, (s->current + (wParam == VK_NEXT ? 1 : n - 1)) % n);
            return TRUE;
        }
        return FALSE;
    case WM_COMMAND:
        if (s == nullptr)
            return FALSE;
        switch (LOWORD(wParam))
        {
        case IDOK:
            if (ApplyAll(sheet, *s, true))
            {
                s->finished = true;
                EndDialog(sheet, 1);
            }
            return TRUE;
        case IDCANCEL:
            Cancel(sheet, *s);
            return TRUE;
        case IDC_PS_APPLYNOW:
            if (ApplyAll(sheet, *s, false) && s->current >= 0)
                Tell(sheet, s->pages[static_cast<size_t>(s->current)].window, PSN_SETACTIVE);
            return TRUE;
        case kHelpId:
            if (s->current >= 0)
                Tell(sheet, s->pages[static_cast<size_t>(s->current)].window, PSN_HELP);
            return TRUE;
        case IDC_PS_BACK:
            WizardStep(sheet, *s, PSN_WIZBACK, -1);
            return TRUE;
        case IDC_PS_NEXT:
            WizardStep(sheet, *s, PSN_WIZNEXT, 1);
            return TRUE;
        case IDC_PS_FINISH:
            // A nonzero answer keeps the wizard open. Finish sends no PSN_APPLY, so pages have to
            // save their work on PSN_WIZFINISH.
            if (Tell(sheet, s->pages[static_cast<size_t>(s->current)].window, PSN_WIZFINISH) == 0)
            {
                s->finished = true;
                EndDialog(sheet, 1);
            }
            return TRUE;
        default:
            return FALSE;
        }
    case PSM_SETCURSEL:
        if (s == nullptr)
            return FALSE;
        SetWindowLongPtr(sheet, DWLP_MSGRESULT, Select(sheet, *s, static_cast<int>(wParam)) ? TRUE : FALSE);
        return TRUE;
    case PSM_CHANGED:
    case PSM_UNCHANGED:
        if (s != nullptr)
        {
            // The sender names the page by its window handle. One page withdrawing its change
            // leaves Apply enabled while another flag is still set.
            for (size_t i = 0; i < s->pages.size(); ++i)
                if (s->pages[i].window == reinterpret_cast<HWND>(wParam))
                    s->changed[i] = msg == PSM_CHANGED;
            EnableWindow(GetDlgItem(sheet, IDC_PS_APPLYNOW),
                         std::find(s->changed.begin(), s->changed.end(), true) != s->changed.end());
        }
        return TRUE;
    case PSM_SETWIZBUTTONS:
        if (s != nullptr)
        {
            s->wizardButtons = lParam;
            ShowButtons(sheet, *s);
        }
        return TRUE;
    case PSM_PRESSBUTTON:
    {
        // The order follows the PSBTN_ codes, which index this table: 0 is Back, 3 is OK and 6 is
        // Help. Reordering it would press the wrong buttons.
        static constexpr int kIds[] = {IDC_PS_BACK, IDC_PS_NEXT, IDC_PS_FINISH, IDOK,
                                       IDC_PS_APPLYNOW, IDCANCEL, kHelpId};
        if (wParam < sizeof kIds / sizeof kIds[0])
        {
            const HWND b = GetDlgItem(sheet, kIds[wParam]);
            // Posted rather than sent, so the page that asked finishes its own handler before the
            // button can change pages or end the sheet. Missing or disabled buttons are ignored,
            // as they would be for a mouse click.
            if (b != nullptr && IsWindowEnabled(b))
                PostMessage(sheet, WM_COMMAND, MAKELONG(kIds[wParam], BN_CLICKED), reinterpret_cast<LPARAM>(b));
        }
        return TRUE;
    }
    case PSM_GETCURRENTPAGEHWND:
        SetWindowLongPtr(sheet, DWLP_MSGRESULT,
                         s != nullptr && s->current >= 0
                             ? reinterpret_cast<LONG_PTR>(s->pages[static_cast<size_t>(s->current)].window)
                             : 0);
        return TRUE;
    case PSM_APPLY:
        SetWindowLongPtr(sheet, DWLP_MSGRESULT, s != nullptr && ApplyAll(sheet, *s, false) ? TRUE : FALSE);
        return TRUE;
    case WM_DESTROY:
        // Ended without OK, Cancel or Finish (no one answered): the pages are reset.
        if (s != nullptr && !s->finished)
            for (const SheetPage& p : s->pages)
                Tell(sheet, p.window, PSN_RESET);
        // The Sheet is a local of PropertySheet, so the map must not keep its address past the
        // life of the window.
        Sheets().erase(sheet);
        return FALSE;
    default:
        return FALSE;
    }
}

} // namespace

// The copy is shallow: strings, templates and icons named by the record still belong to the caller
// and have to stay valid as long as the page is used.
HPROPSHEETPAGE CreatePropertySheetPage(const PROPSHEETPAGEA* page)
{
    if (page == nullptr || page->dwSize < sizeof(DWORD) * 2)
        return nullptr;
    auto* object = new PropSheetPageObject();
    object->page = *page;
    return object;
}

BOOL DestroyPropertySheetPage(HPROPSHEETPAGE page)
{
    delete page;
    return TRUE;
}

// Copies the page records into a Sheet, builds an empty dialog template in memory and runs it
// modally with SheetProc. The result is the value given to EndDialog: 1 after OK or Finish, 1 or 0
// after Cancel depending on whether something was applied, -1 when the first page cannot be made.
INT_PTR PropertySheet(const PROPSHEETHEADERA* header)
{
    if (header == nullptr || header->nPages == 0)
        return -1;
    Sheet s;
    s.header = header;
    s.wizard = (header->dwFlags & PSH_WIZARD) != 0;
    for (UINT i = 0; i < header->nPages; ++i)
    {
        SheetPage p;
        if (header->dwFlags & PSH_PROPSHEETPAGE)
        {
            if (header->ppsp == nullptr)
                return -1;
            p.record = header->ppsp[i];
        }
        else
        {
            if (header->phpage == nullptr || header->phpage[i] == nullptr)
                return -1;
            p.record = header->phpage[i]->page;
        }
        // A title is taken here only if it is a real string; pages without PSP_USETITLE get the
        // caption of their template in Layout.
        if (p.record.dwFlags & PSP_USETITLE && p.record.pszTitle != nullptr && !IS_INTRESOURCE(p.record.pszTitle))
            p.title = p.record.pszTitle;
        // A ready icon handle takes precedence over an icon resource id when both flags are set.
        if (p.record.dwFlags & PSP_USEHICON)
            p.icon = p.record.hIcon;
        else if ((p.record.dwFlags & PSP_USEICONID) && p.record.pszIcon != nullptr)
            p.icon = LoadIcon(p.record.hInstance, p.record.pszIcon);
        s.pages.push_back(std::move(p));
    }
    s.changed.assign(s.pages.size(), false);
    const std::string caption =
        header->pszCaption != nullptr && !IS_INTRESOURCE(header->pszCaption) ? header->pszCaption : "";
    // The 200 by 100 size is just a starting value; Layout resizes the sheet once the pages have
    // been measured.
    detail::DialogTemplateWriter writer(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER |
                                            DS_SETFONT,
                                        WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT, 0, 0, 200, 100,
                                        (header->dwFlags & PSH_PROPTITLE) ? "Properties for " + caption : caption);
    const std::vector<BYTE>& bytes = writer.Bytes();
    // An owner window that no longer exists is dropped, and the sheet then opens without one.
    const HWND owner = header->hwndParent != nullptr && IsWindow(header->hwndParent) ? header->hwndParent : nullptr;
    // Passing the address of a local works because the call returns only after the dialog has
    // ended.
    return DialogBoxIndirectParam(header->hInstance, DialogTemplateBlock(bytes.data(), bytes.size()), owner,
                                  SheetProc, reinterpret_cast<LPARAM>(&s));
}

} // namespace win
