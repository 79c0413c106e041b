// The print, print-setup and page-setup dialogs: printers are the CUPS
// queues and the PDF device; the program's own templates and hooks are
// honoured, the hook seeing each message before the dialog does.
#include "commdlg_internal.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <map>

namespace win
{
namespace
{

// One paper a dialog can offer: the code is what goes into dmPaperSize, and the size is the
// upright sheet, which PaperSize turns for landscape. The name is a borrowed pointer, so the text
// it points at must outlive the entry.
struct Paper
{
    short code;
    const char* name;
    POINT size; // tenths of a millimetre
};

// Sizes offered when the device does not list its own.
const Paper kPapers[] = {
    {DMPAPER_LETTER, "Letter", {2159, 2794}}, {DMPAPER_LEGAL, "Legal", {2159, 3556}},
    {DMPAPER_TABLOID, "Tabloid", {2794, 4318}}, {DMPAPER_EXECUTIVE, "Executive", {1842, 2667}},
    {DMPAPER_A3, "A3", {2970, 4200}},          {DMPAPER_A4, "A4", {2100, 2970}},
    {DMPAPER_A5, "A5", {1480, 2100}},          {DMPAPER_B5, "B5", {1820, 2570}},
};

// Lists the papers of a device by asking for the count first and then filling three parallel
// arrays, where index i of codes, names and sizes describes the same paper. A count of zero or an
// error (a negative result) gives the built-in table instead, so the caller gets a list that is
// not empty.
std::vector<Paper> PapersOf(const std::string& device)
{
    const int n = DeviceCapabilitiesA(device.c_str(), nullptr, DC_PAPERS, nullptr, nullptr);
    if (n <= 0)
        return {std::begin(kPapers), std::end(kPapers)};
    std::vector<WORD> codes(static_cast<std::size_t>(n));
    // DC_PAPERNAMES fills fixed slots of 64 characters, and a name that uses its whole slot has no
    // terminator. That is why the copy below starts at i * 64 and is bounded by strnlen.
    std::vector<char> names(static_cast<std::size_t>(n) * 64);
    std::vector<POINT> sizes(static_cast<std::size_t>(n));
    DeviceCapabilitiesA(device.c_str(), nullptr, DC_PAPERS, reinterpret_cast<char*>(codes.data()), nullptr);
    DeviceCapabilitiesA(device.c_str(), nullptr, DC_PAPERNAMES, names.data(), nullptr);
    DeviceCapabilitiesA(device.c_str(), nullptr, DC_PAPERSIZE, reinterpret_cast<char*>(sizes.data()), nullptr);
    static std::vector<std::string> keep; // names live as long as the program
    std::vector<Paper> papers;
    for (int i = 0; i < n; ++i)
    {
        keep.emplace_back(&names[static_cast<std::size_t>(i) * 64],
                          strnlen(&names[static_cast<std::size_t>(i) * 64], 64));
        // The name stays null here, because a later emplace_back may move the strings and with
        // them the characters a pointer would refer to.
        papers.push_back(Paper{static_cast<short>(codes[static_cast<std::size_t>(i)]), nullptr,
                               sizes[static_cast<std::size_t>(i)]});
    }
    // With no more additions in this call the pointers can be taken. This call's names are the
    // last papers.size() entries of keep: with 10 strings kept and 3 papers, the papers use
    // entries 7, 8 and 9.
    for (std::size_t i = 0; i < papers.size(); ++i)
        papers[i].name = keep[keep.size() - papers.size() + i].c_str();
    return papers;
}

// The printers offered: the queues, then the PDF device.
std::vector<PrinterInfo> Printers()
{
    std::vector<PrinterInfo> list = detail::CommDlgPrinters();
    PrinterInfo pdf;
    pdf.name = kPrintToFileDevice;
    pdf.description = kPrintToFileDevice;
    // Coming last, the PDF device leaves index 0 to a real queue when there is one. It also means
    // the list has at least one entry, which code that indexes it without an emptiness check
    // depends on.
    list.push_back(pdf);
    return list;
}

// Index of the first printer marked as default, or 0 when none is. The result is a valid index
// only for a list that is not empty, as Printers() returns it.
std::size_t DefaultPrinter(const std::vector<PrinterInfo>& list)
{
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].isDefault)
            return i;
    return 0;
}

// Reads the device name out of a DEVNAMES block supplied by the program. The result is an empty
// string for a null handle, a block with nothing after the header, or an offset outside the block;
// callers take that as "no device named" and look elsewhere.
std::string DeviceOfNames(HGLOBAL names)
{
    if (names == nullptr)
        return {};
    const std::size_t size = GlobalSize(names);
    const auto* base = static_cast<const char*>(GlobalLock(names));
    std::string device;
    if (base != nullptr && size > sizeof(DEVNAMES))
    {
        // The header is copied out, so its fields are read from a properly aligned object whatever
        // the block's address is.
        DEVNAMES dn;
        std::memcpy(&dn, base, sizeof dn);
        // The offset counts from the start of the block. The length is limited to the bytes left
        // after it, so a name without a terminator ends at the end of the block.
        if (dn.wDeviceOffset < size)
            device.assign(base + dn.wDeviceOffset,
                          strnlen(base + dn.wDeviceOffset, size - dn.wDeviceOffset));
    }
    GlobalUnlock(names);
    return device;
}

// Copies the device mode out of a global block. The block is read only if it can hold a whole
// DEVMODEA; a shorter one is ignored altogether rather than copied in part.
DEVMODEA ModeOf(HGLOBAL mode)
{
    DEVMODEA dm;
    if (mode != nullptr && GlobalSize(mode) >= sizeof(DEVMODEA))
    {
        std::memcpy(&dm, GlobalLock(mode), sizeof dm);
        GlobalUnlock(mode);
    }
    return dm;
}

// Writes the record into the block, making (or growing) it as needed.
HGLOBAL Store(HGLOBAL block, const void* data, std::size_t size)
{
    // A block that is already big enough is reused, so its handle stays valid and bytes beyond
    // `size` keep their old content. Otherwise the old block is freed, and the caller must replace
    // its handle with the returned one, which is null if the allocation fails. `data` must not
    // point into the old block.
    if (block == nullptr || GlobalSize(block) < size)
    {
        if (block != nullptr)
            GlobalFree(block);
        block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
    }
    if (block != nullptr)
    {
        std::memcpy(GlobalLock(block), data, size);
        GlobalUnlock(block);
    }
    return block;
}

// Builds a DEVNAMES block: the header followed by the driver, device and port strings, each with
// its terminator. Passing the caller's old block lets Store reuse or free it, so the old handle
// must not be used after this call.
HGLOBAL MakeDevNames(HGLOBAL old, const PrinterInfo& p)
{
    const std::string driver = "CUPS";
    const std::string port = p.name == kPrintToFileDevice ? "FILE:" : p.location;
    std::vector<char> bytes(sizeof(DEVNAMES));
    DEVNAMES dn;
    // Each offset is the size of the buffer just before its string is appended. With an 8-byte
    // header the driver starts at 8, and the device at 13 after "CUPS" and its terminator.
    dn.wDriverOffset = static_cast<WORD>(bytes.size());
    bytes.insert(bytes.end(), driver.begin(), driver.end());
    bytes.push_back('\0');
    dn.wDeviceOffset = static_cast<WORD>(bytes.size());
    bytes.insert(bytes.end(), p.name.begin(), p.name.end());
    bytes.push_back('\0');
    dn.wOutputOffset = static_cast<WORD>(bytes.size());
    bytes.insert(bytes.end(), port.begin(), port.end());
    bytes.push_back('\0');
    dn.wDefault = p.isDefault ? DN_DEFAULTPRN : 0;
    // The header goes in last because its offsets are known only once the strings have been
    // appended. The space for it was reserved when the vector was created.
    std::memcpy(bytes.data(), &dn, sizeof dn);
    return Store(old, bytes.data(), bytes.size());
}

// The device description of a printer, keeping the caller's choices.
DEVMODEA ModeFor(const std::string& device, HGLOBAL callerMode)
{
    DEVMODEA dm;
    if (callerMode != nullptr)
        dm = ModeOf(callerMode);
    DEVMODEA fresh;
    // The printer's own settings are used only when the caller supplied no mode. A caller's mode
    // is kept as it is, even if it was made for another printer, and only its device name is
    // replaced below.
    if (GetPrinterDevMode(device.c_str(), &fresh) && callerMode == nullptr)
        dm = fresh;
    // Clearing the whole field and copying at most CCHDEVICENAME - 1 bytes leaves a terminator in
    // place, so a longer printer name is cut short in the mode. MakeDevNames stores the name in
    // full.
    std::memset(dm.dmDeviceName, 0, sizeof dm.dmDeviceName);
    std::memcpy(dm.dmDeviceName, device.data(), std::min<std::size_t>(device.size(), CCHDEVICENAME - 1));
    return dm;
}

// Reads a whole number from a control, allowing spaces around it. Anything else in the text makes
// it fail, so "12" and " 12 " pass while "12a" and an empty field do not. *value may already have
// been changed when the result is false: "12a" leaves 12 in it.
bool ReadNumber(HWND dialog, int id, long* value)
{
    const std::string text = detail::ControlText(dialog, id);
    const char* begin = text.data();
    const char* end = begin + text.size();
    while (begin < end && *begin == ' ')
        ++begin;
    while (end > begin && end[-1] == ' ')
        --end;
    const auto r = std::from_chars(begin, end, *value);
    return r.ec == std::errc() && r.ptr == end && begin != end;
}

// Shows a message titled like the dialog itself, then moves the focus to the offending field and
// selects its text, so that typing replaces it. A field absent from the program's template is
// skipped.
void Warn(HWND dialog, const std::string& text, int focusId)
{
    char title[128] = {};
    GetWindowText(dialog, title, sizeof title);
    MessageBox(dialog, text.c_str(), title, MB_OK | MB_ICONEXCLAMATION);
    if (HWND c = GetDlgItem(dialog, focusId))
    {
        SetFocus(c);
        SendMessage(c, EM_SETSEL, 0, -1);
    }
}

// ---- print and print setup ----

struct PrintState
{
    // The program's record. FinishPrint writes to it only after its checks have passed, so a
    // refused OK leaves it as it was.
    PRINTDLGA* pd = nullptr;
    // True for Print Setup. The two dialogs use some control ids for different things: rad2 is
    // landscape in setup and "Selection" in print, so the flag has to be tested before those
    // controls are interpreted.
    bool setup = false;
    LPPRINTHOOKPROC hook = nullptr;
    std::vector<PrinterInfo> printers;
    // Papers in the order of the entries in cmb2. FinishPrint uses the combo's selection as an
    // index into this list, so the two must be refilled together.
    std::vector<Paper> papers;
};

// Finds the state from the window handle inside the dialog procedure. The entries point at
// PrintState objects on PrintDlg's stack; PrintProc adds one at WM_INITDIALOG and removes it at
// WM_DESTROY. Keying by window keeps dialogs on the same thread apart.
thread_local std::map<HWND, PrintState*> tPrint;

// The printer list is cmb4 in the built-in templates, while a program's template may have it as
// cmb1. Code that touches the list asks here instead of naming an id.
int PrinterCombo(HWND dialog)
{
    return GetDlgItem(dialog, cmb4) != nullptr ? cmb4 : cmb1;
}

// The printer chosen in the list (its index in the printers).
std::size_t ChosenPrinter(HWND dialog, const PrintState& s)
{
    const LRESULT sel = SendDlgItemMessage(dialog, PrinterCombo(dialog), CB_GETCURSEL, 0, 0);
    if (sel < 0)
        return DefaultPrinter(s.printers);
    // The built-in list is sorted, so a position in it is not an index into s.printers. InitPrint
    // stores the index as item data, and it is checked here because an item without a usable value
    // must still lead to a valid printer.
    const LRESULT index = SendDlgItemMessage(dialog, PrinterCombo(dialog), CB_GETITEMDATA,
                                             static_cast<WPARAM>(sel), 0);
    return index >= 0 && static_cast<std::size_t>(index) < s.printers.size()
               ? static_cast<std::size_t>(index)
               : DefaultPrinter(s.printers);
}

// Refreshes what depends on the chosen printer: the status texts and, in setup, the paper list and
// orientation. Paper and orientation are taken from the caller's stored mode, so changing the
// printer drops a choice made in the dialog but not yet confirmed.
void ShowPrinter(HWND dialog, PrintState& s)
{
    const PrinterInfo& p = s.printers[ChosenPrinter(dialog, s)];
    SetDlgItemText(dialog, stc12, LayerText("Ready").c_str());
    SetDlgItemText(dialog, stc11, p.description.c_str());
    SetDlgItemText(dialog, stc14, p.name == kPrintToFileDevice ? "FILE:" : p.location.c_str());
    SetDlgItemText(dialog, stc13, "");
    if (GetDlgItem(dialog, cmb2) != nullptr && s.setup)
    {
        const DEVMODEA dm = ModeFor(p.name, s.pd->hDevMode);
        s.papers = PapersOf(p.name);
        SendDlgItemMessage(dialog, cmb2, CB_RESETCONTENT, 0, 0);
        // A paper the new device does not list falls back to the first entry.
        int chosen = 0;
        for (std::size_t i = 0; i < s.papers.size(); ++i)
        {
            // The built-in cmb2 has no CBS_SORT, so entries keep the order of s.papers and the
            // selected position can serve directly as its index.
            SendDlgItemMessage(dialog, cmb2, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s.papers[i].name));
            if (s.papers[i].code == dm.dmPaperSize)
                chosen = static_cast<int>(i);
        }
        SendDlgItemMessage(dialog, cmb2, CB_SETCURSEL, static_cast<WPARAM>(chosen), 0);
        SendDlgItemMessage(dialog, cmb3, CB_RESETCONTENT, 0, 0);
        SendDlgItemMessage(dialog, cmb3, CB_ADDSTRING, 0,
                           reinterpret_cast<LPARAM>(LayerText("Automatically Select").c_str()));
        SendDlgItemMessage(dialog, cmb3, CB_SETCURSEL, 0, 0);
        CheckRadioButton(dialog, rad1, rad2, dm.dmOrientation == DMORIENT_LANDSCAPE ? rad2 : rad1);
    }
}

// Fills the controls from the caller's record. The printer list comes first, because ShowPrinter
// reads the selection made in it; the page range and copies follow only for the print dialog.
void InitPrint(HWND dialog, PrintState& s)
{
    PRINTDLGA& pd = *s.pd;
    const int combo = PrinterCombo(dialog);
    std::string current = DeviceOfNames(pd.hDevNames);
    // The DEVNAMES block takes precedence; the name in the device mode is used only when that
    // gives nothing. If neither matches a listed printer, the default printer stays chosen.
    if (current.empty() && pd.hDevMode != nullptr)
        current = ModeOf(pd.hDevMode).dmDeviceName;
    std::size_t chosen = DefaultPrinter(s.printers);
    for (std::size_t i = 0; i < s.printers.size(); ++i)
    {
        const LRESULT at = SendDlgItemMessage(dialog, combo, CB_ADDSTRING, 0,
                                              reinterpret_cast<LPARAM>(s.printers[i].name.c_str()));
        // The item data is set straight after the insertion, while `at` is still the item's
        // position. A later insertion into the sorted list can shift it.
        SendDlgItemMessage(dialog, combo, CB_SETITEMDATA, static_cast<WPARAM>(at), static_cast<LPARAM>(i));
        if (s.printers[i].name == current)
            chosen = i;
    }
    // The final position is looked up by name, since the positions seen while filling may have
    // moved. With "B" added first and "A" second, B starts at 0 and ends at 1.
    SendDlgItemMessage(dialog, combo, CB_SETCURSEL,
                       static_cast<WPARAM>(SendDlgItemMessage(
                           dialog, combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                           reinterpret_cast<LPARAM>(s.printers[chosen].name.c_str()))),
                       0);
    ShowPrinter(dialog, s);
    if (pd.Flags & PD_HIDEPRINTTOFILE)
        ShowWindow(GetDlgItem(dialog, chx1), SW_HIDE);
    else if (pd.Flags & PD_DISABLEPRINTTOFILE)
        EnableWindow(GetDlgItem(dialog, chx1), FALSE);
    CheckDlgButton(dialog, chx1, (pd.Flags & PD_PRINTTOFILE) ? BST_CHECKED : BST_UNCHECKED);
    if (!(pd.Flags & PD_SHOWHELP))
        ShowWindow(GetDlgItem(dialog, pshHelp), SW_HIDE);
    // The rest concerns page range and copies. In setup, rad1 and rad2 hold the orientation
    // ShowPrinter has just set, and going on would overwrite it.
    if (s.setup)
        return;
    if (pd.Flags & PD_NOSELECTION)
        EnableWindow(GetDlgItem(dialog, rad2), FALSE);
    if (pd.Flags & PD_NOPAGENUMS)
        for (int id : {rad3, edt1, edt2, stc2, stc3})
            EnableWindow(GetDlgItem(dialog, id), FALSE);
    else
    {
        SetDlgItemInt(dialog, edt1, pd.nFromPage, FALSE);
        SetDlgItemInt(dialog, edt2, pd.nToPage, FALSE);
    }
    // PD_PAGENUMS wins if the caller sets both range flags, and with neither the choice is "All".
    // All three buttons are set explicitly, so a template's initial state does not show through.
    const int range = (pd.Flags & PD_PAGENUMS) ? rad3 : (pd.Flags & PD_SELECTION) ? rad2 : rad1;
    CheckDlgButton(dialog, rad1, range == rad1);
    CheckDlgButton(dialog, rad2, range == rad2);
    CheckDlgButton(dialog, rad3, range == rad3);
    WORD copies = pd.nCopies != 0 ? pd.nCopies : 1;
    bool collate = (pd.Flags & PD_COLLATE) != 0;
    // With this flag the device mode carries copies and collation, so it overrides nCopies and
    // PD_COLLATE. A dmCopies below 1 is shown as 1. FinishPrint writes the values back to the same
    // place.
    if ((pd.Flags & PD_USEDEVMODECOPIESANDCOLLATE) && pd.hDevMode != nullptr)
    {
        const DEVMODEA dm = ModeOf(pd.hDevMode);
        copies = static_cast<WORD>(std::max<short>(dm.dmCopies, 1));
        collate = dm.dmCollate != 0;
    }
    SetDlgItemInt(dialog, edt3, copies, FALSE);
    CheckDlgButton(dialog, chx2, collate ? BST_CHECKED : BST_UNCHECKED);
}

// OK: the choices are checked and written back; false keeps the dialog open.
bool FinishPrint(HWND dialog, PrintState& s)
{
    PRINTDLGA& pd = *s.pd;
    // The page numbers start from the caller's values and change only if "Pages" is chosen, so
    // another choice hands them back unaltered. Copies stays 1 when the template has no edt3.
    long from = pd.nFromPage, to = pd.nToPage, copies = 1;
    if (!s.setup)
    {
        if (IsDlgButtonChecked(dialog, rad3) == BST_CHECKED)
        {
            const long low = pd.nMinPage, high = pd.nMaxPage;
            const std::string range = detail::LayerTextWith("%s", std::to_string(low) + " - " + std::to_string(high));
            // The first page must lie within the caller's limits, and the last page between the
            // first and the upper limit. With limits 1 to 10, a start of 11 is refused here; 5 to
            // 3 passes this test and is refused by the next one.
            if (!ReadNumber(dialog, edt1, &from) || from < low || from > high)
            {
                Warn(dialog, LayerText("This value is not within the page range.") + " (" + range + ")", edt1);
                return false;
            }
            if (!ReadNumber(dialog, edt2, &to) || to < from || to > high)
            {
                Warn(dialog, LayerText("This value is not within the page range.") + " (" + range + ")", edt2);
                return false;
            }
        }
        // The upper limit keeps the number within both a WORD and a short, the two types it may be
        // stored in below.
        if (GetDlgItem(dialog, edt3) != nullptr &&
            (!ReadNumber(dialog, edt3, &copies) || copies < 1 || copies > 9999))
        {
            Warn(dialog, LayerText("Enter a number of copies from 1 to 9999."), edt3);
            return false;
        }
    }
    const PrinterInfo& printer = s.printers[ChosenPrinter(dialog, s)];
    // The mode has to be built before Store runs further down, because Store may free the block it
    // is read from.
    DEVMODEA dm = ModeFor(printer.name, pd.hDevMode);
    const bool collate = IsDlgButtonChecked(dialog, chx2) == BST_CHECKED;
    if (s.setup)
    {
        const LRESULT paper = SendDlgItemMessage(dialog, cmb2, CB_GETCURSEL, 0, 0);
        if (paper >= 0 && static_cast<std::size_t>(paper) < s.papers.size())
        {
            dm.dmPaperSize = s.papers[static_cast<std::size_t>(paper)].code;
            // dmFields tells the reader of a DEVMODE which members count, so its bit must be set
            // along with the value.
            dm.dmFields |= DM_PAPERSIZE;
        }
        if (GetDlgItem(dialog, rad1) != nullptr)
        {
            dm.dmOrientation = IsDlgButtonChecked(dialog, rad2) == BST_CHECKED ? DMORIENT_LANDSCAPE
                                                                               : DMORIENT_PORTRAIT;
            dm.dmFields |= DM_ORIENTATION;
        }
    }
    else
    {
        // The flags the dialog decides are cleared first, so one passed in by the caller does not
        // survive when the user has turned its option off.
        pd.Flags &= ~(PD_PAGENUMS | PD_SELECTION | PD_COLLATE | PD_PRINTTOFILE);
        if (IsDlgButtonChecked(dialog, rad3) == BST_CHECKED)
            pd.Flags |= PD_PAGENUMS;
        else if (IsDlgButtonChecked(dialog, rad2) == BST_CHECKED)
            pd.Flags |= PD_SELECTION;
        pd.nFromPage = static_cast<WORD>(from);
        pd.nToPage = static_cast<WORD>(to);
        // Copies go to exactly one place. When the device mode carries them, nCopies becomes 1, so
        // a program that repeats the job nCopies times does not multiply the two: 3 copies give
        // dmCopies 3 and nCopies 1.
        if (pd.Flags & PD_USEDEVMODECOPIESANDCOLLATE)
        {
            dm.dmCopies = static_cast<short>(copies);
            dm.dmCollate = collate ? 1 : 0;
            dm.dmFields |= DM_COPIES | DM_COLLATE;
            pd.nCopies = 1;
        }
        else
        {
            pd.nCopies = static_cast<WORD>(copies);
            if (collate)
                pd.Flags |= PD_COLLATE;
        }
        // The PDF device writes a file by nature, so choosing it sets the flag even if the box is
        // not ticked.
        if (IsDlgButtonChecked(dialog, chx1) == BST_CHECKED || printer.name == kPrintToFileDevice)
            pd.Flags |= PD_PRINTTOFILE;
    }
    // Both handles are assigned back, since Store may have freed the old block and made a new one.
    pd.hDevMode = Store(pd.hDevMode, &dm, sizeof dm);
    pd.hDevNames = MakeDevNames(pd.hDevNames, printer);
    return true;
}

// Dialog procedure for print and print setup. The program's hook sees messages first, and a
// nonzero answer ends their handling here. WM_INITDIALOG differs: the controls are filled before
// the hook runs, so it can adjust them. TRUE means handled; FALSE leaves the message to the dialog
// manager.
INT_PTR PrintProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_INITDIALOG)
    {
        auto* s = reinterpret_cast<PrintState*>(lParam);
        // Registered before InitPrint, so messages sent while the controls are being filled
        // already find their state.
        tPrint[dialog] = s;
        InitPrint(dialog, *s);
        // The hook receives the caller's PRINTDLGA in lParam, not the internal state. Its result
        // is returned as the answer to WM_INITDIALOG, which decides whether the default focus is
        // set.
        if (s->hook != nullptr)
            return static_cast<INT_PTR>(s->hook(dialog, msg, wParam, reinterpret_cast<LPARAM>(s->pd)));
        return TRUE;
    }
    const auto it = tPrint.find(dialog);
    // Messages that arrive before WM_INITDIALOG have no state yet and get the default handling.
    if (it == tPrint.end())
        return FALSE;
    PrintState& s = *it->second;
    if (msg == WM_DESTROY)
    {
        // The hook gets WM_DESTROY while the entry still exists, and its result is ignored so that
        // the entry is removed in any case.
        if (s.hook != nullptr)
            s.hook(dialog, msg, wParam, lParam);
        tPrint.erase(dialog);
        return FALSE;
    }
    if (s.hook != nullptr && s.hook(dialog, msg, wParam, lParam) != 0)
        return TRUE;
    if (msg != WM_COMMAND)
        return FALSE;
    const int id = LOWORD(wParam);
    if (id == IDOK)
    {
        // A failed check has already shown its message; leaving out EndDialog keeps the dialog
        // open for a correction.
        if (FinishPrint(dialog, s))
            EndDialog(dialog, IDOK);
        return TRUE;
    }
    if (id == IDCANCEL)
    {
        EndDialog(dialog, IDCANCEL);
        return TRUE;
    }
    if (id == PrinterCombo(dialog) && HIWORD(wParam) == CBN_SELCHANGE)
    {
        ShowPrinter(dialog, s);
        return TRUE;
    }
    // EN_CHANGE also comes when the program sets the text, as InitPrint does. Requiring the focus
    // limits this to the user's typing, and testing rad3 keeps the page range off when
    // PD_NOPAGENUMS has disabled it.
    if ((id == edt1 || id == edt2) && HIWORD(wParam) == EN_CHANGE &&
        GetFocus() == GetDlgItem(dialog, id) && IsWindowEnabled(GetDlgItem(dialog, rad3)))
    {
        // Typing a page number chooses the page range.
        CheckDlgButton(dialog, rad1, BST_UNCHECKED);
        CheckDlgButton(dialog, rad2, BST_UNCHECKED);
        CheckDlgButton(dialog, rad3, BST_CHECKED);
        return TRUE;
    }
    return FALSE;
}

// Adds the printer block that the print and setup templates share, so ShowPrinter finds the same
// ids in both. The order of the items counts: a label's shortcut key moves to the next control
// that takes the focus, so "&Name:" must come directly before the printer list.
void PrinterGroup(detail::DialogTemplateWriter& w)
{
    // Labels that are filled at run time are created with empty text, which is passed on without
    // going through LayerText.
    auto text = [&](int id, const char* s, short x, short y, short cx)
    { w.AddItem(WS_CHILD | WS_VISIBLE | SS_LEFT, 0, x, y, cx, 8, static_cast<DWORD>(id), 0x82, "", s[0] ? LayerText(s) : ""); };
    w.AddItem(WS_CHILD | WS_VISIBLE | BS_GROUPBOX, 0, 7, 7, 284, 77, grp4, 0x80, "", LayerText("Printer"));
    text(stc6, "&Name:", 14, 21, 40);
    // The 80 units of height include the dropped-down list. CBS_SORT is the reason the entries
    // carry their printer index as item data.
    w.AddItem(WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_GROUP | CBS_DROPDOWNLIST | CBS_SORT, 0, 56, 18, 150, 80, cmb4, 0x85, "", "");
    text(stc8, "Status:", 14, 35, 40);
    text(stc12, "", 56, 35, 150);
    text(stc7, "Type:", 14, 46, 40);
    text(stc11, "", 56, 46, 150);
    text(stc10, "Where:", 14, 57, 40);
    text(stc14, "", 56, 57, 150);
    text(stc9, "Comment:", 14, 69, 40);
    text(stc13, "", 56, 69, 150);
    w.AddItem(WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 0, 210, 68, 74, 10, chx1, 0x80, "", LayerText("Print to fi&le"));
}

// Adds Help, OK and Cancel, with their top edge at y. OK is the default button, so Enter presses
// it. InitPrint hides Help unless the caller asks for it, and being leftmost it leaves no gap
// between the other two.
void ButtonRow(detail::DialogTemplateWriter& w, short y)
{
    w.AddItem(WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_PUSHBUTTON, 0, 133, y, 50, 14, pshHelp, 0x80, "", LayerText("&Help"));
    w.AddItem(WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 187, y, 50, 14, IDOK, 0x80, "", LayerText("OK"));
    w.AddItem(WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 241, y, 50, 14, IDCANCEL, 0x80, "", LayerText("Cancel"));
}

// Common to the print, setup and page-setup templates built here.
constexpr DWORD kDialogStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER;

// Builds the print dialog used when the program brings no template of its own. The ids must match
// those InitPrint and FinishPrint work with.
std::vector<BYTE> OwnPrintTemplate()
{
    detail::DialogTemplateWriter w(kDialogStyle, 0, 0, 0, 298, 190, LayerText("Print"));
    PrinterGroup(w);
    auto item = [&](DWORD style, int id, WORD cls, const char* s, short x, short y, short cx, short cy)
    { w.AddItem(WS_CHILD | WS_VISIBLE | style, 0, x, y, cx, cy, static_cast<DWORD>(id), cls, "", s[0] ? LayerText(s) : ""); };
    item(BS_GROUPBOX, grp1, 0x80, "Print range", 7, 87, 150, 74);
    // WS_GROUP here and on edt1 bounds the radio group, so All, Pages and Selection clear one
    // another. On screen Pages comes second, yet its id is rad3; rad2 is Selection.
    item(BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, rad1, 0x80, "&All", 14, 98, 60, 10);
    item(BS_AUTORADIOBUTTON, rad3, 0x80, "Pa&ges", 14, 113, 40, 10);
    item(BS_AUTORADIOBUTTON, rad2, 0x80, "&Selection", 14, 143, 60, 10);
    item(SS_LEFT, stc2, 0x82, "&from:", 58, 114, 20, 8);
    item(WS_BORDER | WS_TABSTOP | WS_GROUP | ES_NUMBER, edt1, 0x81, "", 80, 111, 26, 12);
    item(SS_LEFT, stc3, 0x82, "&to:", 110, 114, 12, 8);
    item(WS_BORDER | WS_TABSTOP | ES_NUMBER, edt2, 0x81, "", 124, 111, 26, 12);
    item(BS_GROUPBOX, grp2, 0x80, "Copies", 163, 87, 128, 74);
    item(SS_LEFT, stc5, 0x82, "Number of &copies:", 170, 101, 70, 8);
    item(WS_BORDER | WS_TABSTOP | WS_GROUP | ES_NUMBER, edt3, 0x81, "", 245, 99, 36, 12);
    item(BS_AUTOCHECKBOX | WS_TABSTOP, chx2, 0x80, "C&ollate", 170, 120, 60, 10);
    ButtonRow(w, 169);
    return w.Bytes();
}

// Builds the print-setup dialog. It reuses rad1 and rad2 for orientation and stc2 and stc3 for the
// paper labels, so code serving both dialogs has to test the setup flag before using those ids.
std::vector<BYTE> OwnSetupTemplate()
{
    detail::DialogTemplateWriter w(kDialogStyle, 0, 0, 0, 298, 166, LayerText("Print Setup"));
    PrinterGroup(w);
    auto item = [&](DWORD style, int id, WORD cls, const char* s, short x, short y, short cx, short cy)
    { w.AddItem(WS_CHILD | WS_VISIBLE | style, 0, x, y, cx, cy, static_cast<DWORD>(id), cls, "", s[0] ? LayerText(s) : ""); };
    item(BS_GROUPBOX, grp2, 0x80, "Paper", 7, 87, 171, 48);
    item(SS_LEFT, stc2, 0x82, "Si&ze:", 14, 101, 34, 8);
    item(CBS_DROPDOWNLIST | WS_TABSTOP | WS_GROUP, cmb2, 0x85, "", 51, 98, 120, 80);
    item(SS_LEFT, stc3, 0x82, "&Source:", 14, 118, 34, 8);
    item(CBS_DROPDOWNLIST | WS_TABSTOP, cmb3, 0x85, "", 51, 115, 120, 80);
    item(BS_GROUPBOX, grp1, 0x80, "Orientation", 182, 87, 109, 40);
    item(BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, rad1, 0x80, "P&ortrait", 190, 98, 60, 10);
    item(BS_AUTORADIOBUTTON, rad2, 0x80, "L&andscape", 190, 111, 60, 10);
    ButtonRow(w, 145);
    return w.Bytes();
}

// The record filled for the default printer, without a dialog.
BOOL ReturnDefault(PRINTDLGA& pd, const std::vector<PrinterInfo>& printers)
{
    // Both handles must be null on entry: they are results here, and storing over a caller's block
    // would lose it.
    if (pd.hDevMode != nullptr || pd.hDevNames != nullptr)
    {
        detail::SetCommDlgError(0x1009); // PDERR_RETDEFFAILURE
        return FALSE;
    }
    const PrinterInfo& p = printers[DefaultPrinter(printers)];
    const DEVMODEA dm = ModeFor(p.name, nullptr);
    // The new blocks belong to the caller from here on.
    pd.hDevMode = Store(nullptr, &dm, sizeof dm);
    pd.hDevNames = MakeDevNames(nullptr, p);
    return TRUE;
}

} // namespace

// Runs the print or print-setup dialog, or just returns the default printer, and then creates a
// device context if asked. FALSE with error 0 means the user cancelled; the failure paths record a
// code. The state lives on this stack frame, which is sound because the dialog is modal and has
// ended by the time the function returns.
BOOL PrintDlg(PRINTDLGA* pd)
{
    detail::SetCommDlgError(0);
    if (pd == nullptr || pd->lStructSize < 66)
    {
        detail::SetCommDlgError(CDERR_STRUCTSIZE);
        return FALSE;
    }
    PrintState s;
    s.pd = pd;
    s.setup = (pd->Flags & PD_PRINTSETUP) != 0;
    s.printers = Printers();
    BOOL ok = TRUE;
    if (pd->Flags & PD_RETURNDEFAULT)
        ok = ReturnDefault(*pd, s.printers);
    else
    {
        // Setup and print have separate flags and members for hook and template, so a program can
        // fill in both sets and only the one for this dialog is used.
        const DWORD hookFlag = s.setup ? PD_ENABLESETUPHOOK : PD_ENABLEPRINTHOOK;
        if (pd->Flags & hookFlag)
        {
            s.hook = s.setup ? pd->lpfnSetupHook : pd->lpfnPrintHook;
            if (s.hook == nullptr)
            {
                detail::SetCommDlgError(CDERR_NOHOOK);
                return FALSE;
            }
        }
        // Declared outside the branch, so the bytes of a built-in template still exist while the
        // dialog is being created from them.
        std::vector<BYTE> own;
        DialogTemplateBlock block;
        const DWORD byName = s.setup ? PD_ENABLESETUPTEMPLATE : PD_ENABLEPRINTTEMPLATE;
        const DWORD byHandle = s.setup ? PD_ENABLESETUPTEMPLATEHANDLE : PD_ENABLEPRINTTEMPLATEHANDLE;
        if (pd->Flags & (byName | byHandle))
        {
            // CommDlgTemplate records the error code itself, so nothing is added here.
            if (!detail::CommDlgTemplate(pd->hInstance, s.setup ? pd->lpSetupTemplateName : pd->lpPrintTemplateName,
                                         s.setup ? pd->hSetupTemplate : pd->hPrintTemplate,
                                         (pd->Flags & byHandle) != 0, &block))
                return FALSE;
        }
        else
        {
            own = s.setup ? OwnSetupTemplate() : OwnPrintTemplate();
            block = DialogTemplateBlock(own.data(), own.size());
        }
        const INT_PTR result = DialogBoxIndirectParam(nullptr, block, pd->hwndOwner, PrintProc,
                                                      reinterpret_cast<LPARAM>(&s));
        if (result == -1)
        {
            detail::SetCommDlgError(CDERR_DIALOGFAILURE);
            return FALSE;
        }
        ok = result == IDOK ? TRUE : FALSE;
    }
    // Reached after OK and after PD_RETURNDEFAULT alike; both have just stored the handles read
    // here. If both flags are set, PD_RETURNDC wins and a full device context is made instead of
    // an information context.
    if (ok && !s.setup && (pd->Flags & (PD_RETURNDC | PD_RETURNIC)))
    {
        const DEVMODEA dm = ModeOf(pd->hDevMode);
        const std::string device = DeviceOfNames(pd->hDevNames);
        pd->hDC = (pd->Flags & PD_RETURNDC) ? CreateDCA(nullptr, device.c_str(), nullptr, &dm)
                                             : CreateICA(nullptr, device.c_str(), nullptr, &dm);
        if (pd->hDC == nullptr)
        {
            detail::SetCommDlgError(PDERR_CREATEICFAILURE);
            return FALSE;
        }
    }
    return ok;
}

// ---- page setup ----

namespace
{

// What one page-setup dialog needs while it runs. It lives on PageSetupDlg's stack and is shared
// by PageProc and SampleProc through tPage.
struct PageState
{
    PAGESETUPDLGA* psd = nullptr;
    // Name of the printer whose papers are offered; the Printer button can change it while the
    // dialog is open.
    std::string device;
    std::vector<Paper> papers;
    // Unit of the margins: thousandths of an inch when true, hundredths of a millimetre when
    // false. The caller's record, MarginText, ReadMargin and the sample page must agree on it.
    bool inches = true;
    // The sample control's own window procedure, which gets the messages SampleProc does not
    // handle and is put back at WM_DESTROY.
    WNDPROC sampleProc = nullptr;
    HWND dialog = nullptr;
};

// Finds the state by dialog window. SampleProc uses it as well, through the parent of the sample
// control, so the entry must exist before that control is subclassed.
thread_local std::map<HWND, PageState*> tPage;

// Formats a margin for its edit field: inches with two decimals, millimetres with one. The last
// stored digit is cut off, not rounded: 1250 gives "1.25", 1255 also gives "1.25", and 2540
// hundredths of a millimetre give "25.4".
std::string MarginText(const PageState& s, LONG value)
{
    char text[32];
    if (s.inches)
        std::snprintf(text, sizeof text, "%ld.%02ld", static_cast<long>(value / 1000),
                      static_cast<long>((value % 1000) / 10));
    else
        std::snprintf(text, sizeof text, "%ld.%ld", static_cast<long>(value / 100),
                      static_cast<long>((value % 100) / 10));
    return text;
}

// A margin edit in the dialog's units (thousandths of an inch or hundredths of a millimetre).
bool ReadMargin(HWND dialog, int id, const PageState& s, LONG* out)
{
    const std::string text = detail::ControlText(dialog, id);
    double value = 0;
    const char* begin = text.data();
    const char* end = begin + text.size();
    while (begin < end && *begin == ' ')
        ++begin;
    const auto r = std::from_chars(begin, end, value);
    // The limits apply to the number as typed, in inches or millimetres. Text after the number is
    // accepted, so "1.25 in" reads as 1.25. On failure *out is untouched, which lets callers
    // preset a fallback.
    if (r.ec != std::errc() || value < 0 || value > 1000)
        return false;
    *out = static_cast<LONG>(value * (s.inches ? 1000.0 : 100.0) + 0.5);
    return true;
}

// Size of the chosen paper in tenths of a millimetre, as it lies on the desk: landscape swaps the
// sides, so A4 becomes 2970 by 2100. Without a usable selection it is taken as A4.
POINT PaperSize(HWND dialog, const PageState& s)
{
    const LRESULT sel = SendDlgItemMessage(dialog, cmb2, CB_GETCURSEL, 0, 0);
    POINT size{2100, 2970};
    if (sel >= 0 && static_cast<std::size_t>(sel) < s.papers.size())
        size = s.papers[static_cast<std::size_t>(sel)].size;
    if (IsDlgButtonChecked(dialog, rad2) == BST_CHECKED)
        std::swap(size.x, size.y);
    return size;
}

// The sample page in rct1, painted through the caller's paint hook.
LRESULT SampleProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    HWND dialog = GetParent(hwnd);
    const auto it = tPage.find(dialog);
    if (it == tPage.end())
        return DefWindowProc(hwnd, msg, wParam, lParam);
    // Messages other than WM_PAINT go on to the original procedure, so the control otherwise
    // behaves as before.
    PageState& s = *it->second;
    if (msg != WM_PAINT)
        return CallWindowProc(s.sampleProc, hwnd, msg, wParam, lParam);
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(hwnd, &ps);
    RECT area;
    GetClientRect(hwnd, &area);
    const PAGESETUPDLGA& psd = *s.psd;
    const LPPAGEPAINTHOOK hook = (psd.Flags & PSD_ENABLEPAGEPAINTHOOK) ? psd.lpfnPagePaintHook : nullptr;
    const POINT paper = PaperSize(dialog, s);
    // The page keeps its proportions inside the area.
    RECT page = area;
    const int w = area.right - area.left, h = area.bottom - area.top;
    // Cross-multiplying compares the proportions without dividing. For A4 in an area of 140 by 180
    // pixels, 2100 * 180 is less than 2970 * 140, so the full height is used and the width becomes
    // 180 * 2100 / 2970 = 127. The page stays at the area's top left corner.
    if (paper.x * h > paper.y * w)
        page.bottom = page.top + static_cast<int>(static_cast<long>(w) * paper.y / std::max<LONG>(paper.x, 1));
    else
        page.right = page.left + static_cast<int>(static_cast<long>(h) * paper.x / std::max<LONG>(paper.y, 1));
    FillRect(hdc, &area, GetSysColorBrush(COLOR_3DFACE));
    const WPARAM info = MAKELONG(0, IsDlgButtonChecked(dialog, rad2) == BST_CHECKED ? 1 : 0);
    const bool skip = psd.Flags & PSD_DISABLEPAGEPAINTING;
    // A nonzero answer to this first hook call suppresses the whole drawing. At the later calls it
    // replaces just the default drawing of that one part, and the next part still follows.
    if (!skip && !(hook && hook(dialog, WM_PSD_PAGESETUPDLG, info, reinterpret_cast<LPARAM>(s.psd))))
    {
        FillRect(hdc, &page, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        if (!(hook && hook(dialog, WM_PSD_FULLPAGERECT, reinterpret_cast<WPARAM>(hdc), reinterpret_cast<LPARAM>(&page))))
            FrameRect(hdc, &page, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        // Margins in tenths of a millimetre, scaled onto the page.
        const double unit = s.inches ? 0.254 : 0.1;
        auto scale = [&](LONG v, LONG paperSide, int pixels)
        { return static_cast<int>(v * unit * pixels / std::max<LONG>(paperSide, 1)); };
        RECT margins{};
        const int pw = page.right - page.left, ph = page.bottom - page.top;
        // Preset to zero because ReadMargin leaves its target alone on failure: a field that is
        // empty or half typed is drawn as no margin, without a message.
        LONG m[4] = {};
        ReadMargin(dialog, edt4, s, &m[0]);
        ReadMargin(dialog, edt5, s, &m[1]);
        ReadMargin(dialog, edt6, s, &m[2]);
        ReadMargin(dialog, edt7, s, &m[3]);
        margins.left = page.left + scale(m[0], paper.x, pw);
        margins.top = page.top + scale(m[1], paper.y, ph);
        margins.right = page.right - scale(m[2], paper.x, pw);
        margins.bottom = page.bottom - scale(m[3], paper.y, ph);
        if (!(hook && hook(dialog, WM_PSD_MARGINRECT, reinterpret_cast<WPARAM>(hdc), reinterpret_cast<LPARAM>(&margins))))
            FrameRect(hdc, &margins, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
        const RECT text{margins.left + 1, margins.top + 1, margins.right - 1, margins.bottom - 1};
        if (!(hook && hook(dialog, WM_PSD_GREEKTEXTRECT, reinterpret_cast<WPARAM>(hdc), reinterpret_cast<LPARAM>(&text))))
        {
            HBRUSH grey = static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH));
            // The text is suggested by grey lines one pixel high, four pixels apart, that stop
            // before the bottom margin.
            for (int y = text.top + 2; y + 1 < text.bottom; y += 4)
            {
                const RECT line{text.left + 1, y, text.right - 1, y + 1};
                FillRect(hdc, &line, grey);
            }
        }
    }
    // The drawing branches come together here, since BeginPaint must be matched by EndPaint.
    EndPaint(hwnd, &ps);
    return 0;
}

// Reloads the papers of s.device into both s.papers and cmb2, keeping them in the same order
// because PaperSize and FinishPage use the selection as an index. The first paper is selected if
// the device lacks the wanted code.
void FillPapers(HWND dialog, PageState& s, short chosenCode)
{
    s.papers = PapersOf(s.device);
    SendDlgItemMessage(dialog, cmb2, CB_RESETCONTENT, 0, 0);
    int chosen = 0;
    for (std::size_t i = 0; i < s.papers.size(); ++i)
    {
        SendDlgItemMessage(dialog, cmb2, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s.papers[i].name));
        if (s.papers[i].code == chosenCode)
            chosen = static_cast<int>(i);
    }
    SendDlgItemMessage(dialog, cmb2, CB_SETCURSEL, static_cast<WPARAM>(chosen), 0);
}

// Fills the controls from the caller's record, disables what its flags forbid, and takes over
// painting of the sample control last, when the fields the painting reads have been set.
void InitPage(HWND dialog, PageState& s)
{
    PAGESETUPDLGA& psd = *s.psd;
    const DEVMODEA dm = ModeFor(s.device, psd.hDevMode);
    FillPapers(dialog, s, dm.dmPaperSize);
    SendDlgItemMessage(dialog, cmb3, CB_RESETCONTENT, 0, 0);
    SendDlgItemMessage(dialog, cmb3, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(LayerText("Automatically Select").c_str()));
    SendDlgItemMessage(dialog, cmb3, CB_SETCURSEL, 0, 0);
    CheckRadioButton(dialog, rad1, rad2, dm.dmOrientation == DMORIENT_LANDSCAPE ? rad2 : rad1);
    // Without PSD_MARGINS the caller's margins are not meant as input, so defaults of one inch or
    // 25 mm are written into the record and shown from there.
    if (!(psd.Flags & PSD_MARGINS))
    {
        const LONG m = s.inches ? 1000 : 2500;
        psd.rtMargin = RECT{m, m, m, m};
    }
    SetDlgItemText(dialog, edt4, MarginText(s, psd.rtMargin.left).c_str());
    SetDlgItemText(dialog, edt5, MarginText(s, psd.rtMargin.top).c_str());
    SetDlgItemText(dialog, edt6, MarginText(s, psd.rtMargin.right).c_str());
    SetDlgItemText(dialog, edt7, MarginText(s, psd.rtMargin.bottom).c_str());
    const auto disable = [&](DWORD flag, std::initializer_list<int> ids)
    {
        if (psd.Flags & flag)
            for (int id : ids)
                EnableWindow(GetDlgItem(dialog, id), FALSE);
    };
    disable(PSD_DISABLEMARGINS, {edt4, edt5, edt6, edt7});
    disable(PSD_DISABLEORIENTATION, {rad1, rad2});
    disable(PSD_DISABLEPAPER, {cmb2, cmb3});
    disable(PSD_DISABLEPRINTER, {psh3});
    if (!(psd.Flags & PSD_SHOWHELP))
        ShowWindow(GetDlgItem(dialog, pshHelp), SW_HIDE);
    // The previous procedure is kept for forwarding and for restoring. A program's template may
    // leave out rct1, in which case there is simply no sample.
    if (HWND sample = GetDlgItem(dialog, rct1))
        s.sampleProc = reinterpret_cast<WNDPROC>(
            SetWindowLongPtr(sample, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(SampleProc)));
}

// Checks the margins against the paper and writes the result to the caller's record. False means a
// message was shown and the dialog must stay open.
bool FinishPage(HWND dialog, PageState& s)
{
    PAGESETUPDLGA& psd = *s.psd;
    RECT m{};
    const int ids[4] = {edt4, edt5, edt6, edt7};
    // The order left, top, right, bottom matches edt4 to edt7 in the array above; the two arrays
    // must be changed together. A field missing from the template leaves its margin at 0.
    LONG* fields[4] = {&m.left, &m.top, &m.right, &m.bottom};
    for (int i = 0; i < 4; ++i)
    {
        if (GetDlgItem(dialog, ids[i]) != nullptr && !ReadMargin(dialog, ids[i], s, fields[i]))
        {
            Warn(dialog, LayerText("The margin is not a valid number."), ids[i]);
            return false;
        }
    }
    const POINT paper = PaperSize(dialog, s);
    // An inch is 254 tenths of a millimetre, so the 2100 by 2970 of A4 becomes 8268 by 11693
    // thousandths of an inch, or 21000 by 29700 hundredths of a millimetre.
    const double toUnits = s.inches ? 1000.0 / 254.0 : 10.0; // from tenths of a millimetre
    psd.ptPaperSize.x = static_cast<LONG>(paper.x * toUnits + 0.5);
    psd.ptPaperSize.y = static_cast<LONG>(paper.y * toUnits + 0.5);
    // Equality is refused too, because some printable area must be left. Paper and margins are in
    // the same unit by now, and the paper is already turned for landscape.
    if (m.left + m.right >= psd.ptPaperSize.x || m.top + m.bottom >= psd.ptPaperSize.y)
    {
        Warn(dialog, LayerText("The margins overlap or fall off the paper."), edt4);
        return false;
    }
    psd.rtMargin = m;
    DEVMODEA dm = ModeFor(s.device, psd.hDevMode);
    const LRESULT sel = SendDlgItemMessage(dialog, cmb2, CB_GETCURSEL, 0, 0);
    if (sel >= 0 && static_cast<std::size_t>(sel) < s.papers.size())
        dm.dmPaperSize = s.papers[static_cast<std::size_t>(sel)].code;
    dm.dmOrientation = IsDlgButtonChecked(dialog, rad2) == BST_CHECKED ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
    dm.dmFields |= DM_PAPERSIZE | DM_ORIENTATION;
    psd.hDevMode = Store(psd.hDevMode, &dm, sizeof dm);
    return true;
}

// Dialog procedure for page setup, with the same hook order as PrintProc: after the controls are
// filled at WM_INITDIALOG, before the dialog's own handling otherwise.
INT_PTR PageProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // The hook counts only if its flag is set, and it is looked up in the caller's record for each
    // message instead of being kept in the state.
    const auto hookOf = [](const PageState& s)
    {
        return (s.psd->Flags & PSD_ENABLEPAGESETUPHOOK) ? s.psd->lpfnPageSetupHook : nullptr;
    };
    if (msg == WM_INITDIALOG)
    {
        auto* s = reinterpret_cast<PageState*>(lParam);
        s->dialog = dialog;
        // InitPage subclasses the sample control, and SampleProc finds its state through this
        // entry, so it has to be made first.
        tPage[dialog] = s;
        InitPage(dialog, *s);
        if (LPPAGESETUPHOOK hook = hookOf(*s))
            return static_cast<INT_PTR>(hook(dialog, msg, wParam, reinterpret_cast<LPARAM>(s->psd)));
        return TRUE;
    }
    const auto it = tPage.find(dialog);
    if (it == tPage.end())
        return FALSE;
    PageState& s = *it->second;
    LPPAGESETUPHOOK hook = hookOf(s);
    if (msg == WM_DESTROY)
    {
        if (hook != nullptr)
            hook(dialog, msg, wParam, lParam);
        // The child controls still exist when the dialog gets WM_DESTROY. Restoring the procedure
        // before the entry is erased lets the sample's last messages reach its own procedure.
        if (HWND sample = GetDlgItem(dialog, rct1); sample != nullptr && s.sampleProc != nullptr)
            SetWindowLongPtr(sample, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(s.sampleProc));
        tPage.erase(dialog);
        return FALSE;
    }
    if (hook != nullptr && hook(dialog, msg, wParam, lParam) != 0)
        return TRUE;
    if (msg != WM_COMMAND)
        return FALSE;
    const int id = LOWORD(wParam);
    const int code = HIWORD(wParam);
    switch (id)
    {
    case IDOK:
        if (FinishPage(dialog, s))
            EndDialog(dialog, IDOK);
        return TRUE;
    case IDCANCEL:
        EndDialog(dialog, IDCANCEL);
        return TRUE;
    // The Printer button opens print setup on top of this dialog. The handles are lent to a
    // temporary record; after OK they are copied back, because Store may have replaced the blocks.
    // After Cancel they are unchanged and the caller's record stays as it is.
    case psh3:
    {
        PRINTDLGA pd;
        pd.hwndOwner = dialog;
        pd.Flags = PD_PRINTSETUP;
        pd.hDevMode = s.psd->hDevMode;
        pd.hDevNames = s.psd->hDevNames;
        if (PrintDlg(&pd))
        {
            s.psd->hDevMode = pd.hDevMode;
            s.psd->hDevNames = pd.hDevNames;
            s.device = DeviceOfNames(pd.hDevNames);
            const DEVMODEA dm = ModeOf(pd.hDevMode);
            // Another printer may offer other papers, so the list is rebuilt before the paper
            // chosen in print setup is selected.
            FillPapers(dialog, s, dm.dmPaperSize);
            CheckRadioButton(dialog, rad1, rad2, dm.dmOrientation == DMORIENT_LANDSCAPE ? rad2 : rad1);
        }
        InvalidateRect(GetDlgItem(dialog, rct1), nullptr, TRUE);
        return TRUE;
    }
    case rad1:
    case rad2:
    case cmb2:
    case edt4:
    case edt5:
    case edt6:
    case edt7:
        // A change of orientation, paper or margin redraws the sample, which reads the controls
        // directly when it paints. FALSE leaves the notification to the default handling.
        if (code == BN_CLICKED || code == CBN_SELCHANGE || code == EN_CHANGE)
            InvalidateRect(GetDlgItem(dialog, rct1), nullptr, TRUE);
        return FALSE;
    default:
        return FALSE;
    }
}

// Builds the page-setup dialog used when the program brings no template of its own. Fields are
// added in tab order, each after the label whose shortcut key leads to it.
std::vector<BYTE> OwnPageTemplate()
{
    detail::DialogTemplateWriter w(kDialogStyle, 0, 0, 0, 290, 180, LayerText("Page Setup"));
    auto item = [&](DWORD style, int id, WORD cls, const char* s, short x, short y, short cx, short cy)
    { w.AddItem(WS_CHILD | WS_VISIBLE | style, 0, x, y, cx, cy, static_cast<DWORD>(id), cls, "", s[0] ? LayerText(s) : ""); };
    // The control whose painting SampleProc takes over; its plain white rectangle is not what the
    // user sees.
    item(SS_WHITERECT, rct1, 0x82, "", 7, 7, 70, 90);
    item(BS_GROUPBOX, grp2, 0x80, "Paper", 85, 7, 198, 48);
    item(SS_LEFT, stc2, 0x82, "Si&ze:", 92, 21, 34, 8);
    item(CBS_DROPDOWNLIST | WS_TABSTOP | WS_GROUP, cmb2, 0x85, "", 129, 18, 148, 80);
    item(SS_LEFT, stc3, 0x82, "&Source:", 92, 38, 34, 8);
    item(CBS_DROPDOWNLIST | WS_TABSTOP, cmb3, 0x85, "", 129, 35, 148, 80);
    item(BS_GROUPBOX, grp1, 0x80, "Orientation", 85, 60, 80, 40);
    item(BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, rad1, 0x80, "P&ortrait", 92, 71, 60, 10);
    item(BS_AUTORADIOBUTTON, rad2, 0x80, "L&andscape", 92, 84, 60, 10);
    item(BS_GROUPBOX, grp4, 0x80, "Margins", 7, 105, 276, 48);
    item(SS_LEFT, stc15, 0x82, "&Left:", 14, 120, 30, 8);
    // The margin fields have no ES_NUMBER style, since it would keep the decimal point from being
    // typed. Tab order is left, right, top, bottom, while the ids run left, top, right, bottom, so
    // edt6 is created before edt5.
    item(WS_BORDER | WS_TABSTOP | WS_GROUP, edt4, 0x81, "", 46, 118, 40, 12);
    item(SS_LEFT, stc16, 0x82, "&Right:", 100, 120, 30, 8);
    item(WS_BORDER | WS_TABSTOP, edt6, 0x81, "", 132, 118, 40, 12);
    item(SS_LEFT, stc17, 0x82, "&Top:", 14, 136, 30, 8);
    item(WS_BORDER | WS_TABSTOP, edt5, 0x81, "", 46, 134, 40, 12);
    item(SS_LEFT, stc18, 0x82, "&Bottom:", 100, 136, 30, 8);
    item(WS_BORDER | WS_TABSTOP, edt7, 0x81, "", 132, 134, 40, 12);
    item(BS_PUSHBUTTON | WS_TABSTOP | WS_GROUP, psh3, 0x80, "&Printer...", 71, 160, 50, 14);
    item(BS_PUSHBUTTON | WS_TABSTOP, pshHelp, 0x80, "&Help", 125, 160, 50, 14);
    item(BS_DEFPUSHBUTTON | WS_TABSTOP, IDOK, 0x80, "OK", 179, 160, 50, 14);
    item(BS_PUSHBUTTON | WS_TABSTOP, IDCANCEL, 0x80, "Cancel", 233, 160, 50, 14);
    return w.Bytes();
}

} // namespace

// Runs the page-setup dialog, or returns the default printer's settings without one. As in
// PrintDlg, the state is on the stack for the length of the modal dialog, and FALSE with error 0
// means it was cancelled.
BOOL PageSetupDlg(PAGESETUPDLGA* psd)
{
    detail::SetCommDlgError(0);
    if (psd == nullptr || psd->lStructSize < 84)
    {
        detail::SetCommDlgError(CDERR_STRUCTSIZE);
        return FALSE;
    }
    PageState s;
    s.psd = psd;
    // Inches are the default. If the caller names no unit, the inch flag is set in its record, so
    // that the program can tell how to read the margins it gets back.
    s.inches = !(psd->Flags & PSD_INHUNDREDTHSOFMILLIMETERS);
    if (!(psd->Flags & (PSD_INHUNDREDTHSOFMILLIMETERS | PSD_INTHOUSANDTHSOFINCHES)))
        psd->Flags |= PSD_INTHOUSANDTHSOFINCHES;
    const std::vector<PrinterInfo> printers = Printers();
    // The device is taken from the names block, then from the device mode, then from the default
    // printer, so papers can be looked up even for a caller that passes neither handle.
    s.device = DeviceOfNames(psd->hDevNames);
    if (s.device.empty() && psd->hDevMode != nullptr)
        s.device = ModeOf(psd->hDevMode).dmDeviceName;
    if (s.device.empty())
        s.device = printers[DefaultPrinter(printers)].name;
    if (psd->Flags & PSD_RETURNDEFAULT)
    {
        PRINTDLGA pd;
        if (!ReturnDefault(pd, printers))
            return FALSE;
        psd->hDevMode = pd.hDevMode;
        psd->hDevNames = pd.hDevNames;
        return TRUE;
    }
    if ((psd->Flags & PSD_ENABLEPAGESETUPHOOK) && psd->lpfnPageSetupHook == nullptr)
    {
        detail::SetCommDlgError(CDERR_NOHOOK);
        return FALSE;
    }
    std::vector<BYTE> own;
    DialogTemplateBlock block;
    if (psd->Flags & (PSD_ENABLEPAGESETUPTEMPLATE | PSD_ENABLEPAGESETUPTEMPLATEHANDLE))
    {
        if (!detail::CommDlgTemplate(psd->hInstance, psd->lpPageSetupTemplateName, psd->hPageSetupTemplate,
                                     (psd->Flags & PSD_ENABLEPAGESETUPTEMPLATEHANDLE) != 0, &block))
            return FALSE;
    }
    else
    {
        own = OwnPageTemplate();
        block = DialogTemplateBlock(own.data(), own.size());
    }
    const INT_PTR result = DialogBoxIndirectParam(nullptr, block, psd->hwndOwner, PageProc,
                                                  reinterpret_cast<LPARAM>(&s));
    if (result == -1)
    {
        detail::SetCommDlgError(CDERR_DIALOGFAILURE);
        return FALSE;
    }
    // The names block is made only if there is still none: a caller's own is kept, and the Printer
    // button may have supplied one already. If s.device is not among the listed printers, the
    // handle stays null.
    if (result == IDOK && psd->hDevNames == nullptr)
    {
        for (const PrinterInfo& p : printers)
            if (p.name == s.device)
                psd->hDevNames = MakeDevNames(nullptr, p);
    }
    return result == IDOK ? TRUE : FALSE;
}

} // namespace win
