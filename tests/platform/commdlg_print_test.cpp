// The print, print-setup and page-setup dialogs against a fixed list of
// queues, driven through their hooks.
#include "dialog_internal.h"
#include "window_test_support.h"

#include "win/commdlg.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace wintest
{
namespace commdlg_print_test
{

// Drives the print, print-setup and page-setup dialogs over two invented queues and checks the
// records and global memory blocks they return. The hook posts kRun at WM_INITDIALOG, and its
// delivery starts the script that works the controls; other messages go to an optional handler
// that can refuse them. What the hooks and message boxes report collects in the state behind S(),
// which the tests read after the modal call has returned. The fixture installs the queues and the
// box handler and frees the handles left in its own records; a test that uses a local record frees
// those itself.
struct Script
{
    std::function<void(HWND)> onInit;
    // Sees the messages other than WM_INITDIALOG and the one that starts the script. A result
    // other than 0 keeps the message from the dialog.
    std::function<UINT_PTR(HWND, UINT, WPARAM)> onMessage;
    LPARAM initParam = 0;
    std::vector<std::string> boxes;
    // Messages sent to the page-paint hook, in order and with repeats.
    std::vector<UINT> painted;
};
Script& S()
{
    static Script s;
    return s;
}

constexpr UINT kRun = WM_APP + 7;

// The script is posted so that it runs from the message loop, once the dialog has set up its
// controls. Without a script, kRun falls through to onMessage like any other message.
UINT_PTR Hook(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_INITDIALOG)
    {
        S().initParam = lParam;
        PostMessage(dialog, kRun, 0, 0);
        return TRUE;
    }
    if (msg == kRun && S().onInit)
    {
        S().onInit(dialog);
        return TRUE;
    }
    if (S().onMessage)
        return S().onMessage(dialog, msg, wParam);
    return 0;
}

// Returns 0 for the page and its margins, so the dialog goes on drawing and asking about the next
// part. The 1 for the text says that the hook has dealt with it.
UINT_PTR PaintHook(HWND, UINT msg, WPARAM, LPARAM)
{
    S().painted.push_back(msg);
    return msg == WM_PSD_GREEKTEXTRECT ? 1 : 0;
}

int AnswerBox(const MessageBoxRequest& request, void*)
{
    S().boxes.push_back(request.text);
    return IDOK;
}

// The last value marks the default queue, here Laser. It comes first although Copier sorts before
// it, so a test can tell sorting from the given order.
std::vector<PrinterInfo> FakeQueues()
{
    PrinterInfo laser{"Laser", "Office laser", "Room 2", true};
    PrinterInfo copier{"Copier", "Big copier", "Hall", false};
    return {laser, copier};
}

// Works for any control with text; the tests also use it for edit fields and static texts.
std::string ComboText(HWND dialog, int id)
{
    char text[128] = {};
    GetDlgItemText(dialog, id, text, sizeof text);
    return text;
}

std::vector<std::string> ComboItems(HWND dialog, int id)
{
    std::vector<std::string> items;
    const LRESULT n = SendDlgItemMessage(dialog, id, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < n; ++i)
    {
        char text[128] = {};
        SendDlgItemMessage(dialog, id, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
        items.push_back(text);
    }
    return items;
}

void Press(HWND dialog, int id, WORD code = BN_CLICKED)
{
    SendMessage(dialog, WM_COMMAND, static_cast<WPARAM>(MAKELONG(id, code)),
                reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

// A text that is not in the list gives CB_ERR, which clears the selection. CB_SETCURSEL does not
// notify the dialog, so the change is sent separately.
void Choose(HWND dialog, int combo, const char* text)
{
    const LRESULT at = SendDlgItemMessage(dialog, combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                          reinterpret_cast<LPARAM>(text));
    SendDlgItemMessage(dialog, combo, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
    Press(dialog, combo, CBN_SELCHANGE);
}

// The block starts with a DEVNAMES header, and wDeviceOffset counts from the start of the block to
// the device's name. The name is copied into a string before the unlock, as the pointer may not be
// used afterwards.
std::string DeviceOf(HGLOBAL names)
{
    const auto* base = static_cast<const char*>(GlobalLock(names));
    DEVNAMES dn;
    std::memcpy(&dn, base, sizeof dn);
    std::string device = base + dn.wDeviceOffset;
    GlobalUnlock(names);
    return device;
}

// Returns a copy, so the result stays valid after the block is unlocked or freed. The handle still
// belongs to the caller.
DEVMODEA ModeOf(HGLOBAL mode)
{
    DEVMODEA dm;
    std::memcpy(&dm, GlobalLock(mode), sizeof dm);
    GlobalUnlock(mode);
    return dm;
}

class PrintDialogTest : public WindowTest
{
  protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        S() = Script{};
        SetCommonDialogPrinters(FakeQueues);
        SetMessageBoxHandler(AnswerBox, nullptr);
        owner_ = TopLevel();
    }
    void TearDown() override
    {
        SetCommonDialogPrinters(nullptr);
        SetMessageBoxHandler(nullptr, nullptr);
        // The dialogs return blocks that the caller owns. Handles that were not filled in are
        // skipped.
        for (HGLOBAL h : {pd_.hDevMode, pd_.hDevNames, psd_.hDevMode, psd_.hDevNames})
            if (h != nullptr)
                GlobalFree(h);
        if (pd_.hDC != nullptr)
            DeleteDC(pd_.hDC);
        S() = Script{};
        WindowTest::TearDown();
    }

    // Sets the numbers afresh on each call but leaves the handles alone, so a second call on the
    // same record passes on the blocks an earlier one returned. Pages run from 1 to 9, with 2 to 4
    // as the starting range.
    PRINTDLGA& Print(DWORD flags)
    {
        pd_.hwndOwner = owner_;
        pd_.Flags = flags | PD_ENABLEPRINTHOOK;
        pd_.lpfnPrintHook = Hook;
        pd_.nMinPage = 1;
        pd_.nMaxPage = 9;
        pd_.nFromPage = 2;
        pd_.nToPage = 4;
        pd_.nCopies = 1;
        pd_.lCustData = 5;
        return pd_;
    }

    HWND owner_ = nullptr;
    PRINTDLGA pd_;
    PAGESETUPDLGA psd_;
};

TEST_F(PrintDialogTest, ThePrintDialogShowsTheQueuesAndReturnsTheChoices)
{
    std::vector<std::string> printers;
    std::string chosen, type, where, from, to, copies;
    bool allChecked = false;
    // Reads the starting values first, then changes them; the checks below need both.
    S().onInit = [&](HWND dialog)
    {
        printers = ComboItems(dialog, cmb4);
        chosen = ComboText(dialog, cmb4);
        type = ComboText(dialog, stc11);
        where = ComboText(dialog, stc14);
        from = ComboText(dialog, edt1);
        to = ComboText(dialog, edt2);
        copies = ComboText(dialog, edt3);
        allChecked = IsDlgButtonChecked(dialog, rad1) == BST_CHECKED;
        Choose(dialog, cmb4, "Copier");
        // The third button stands for a page range, reported as PD_PAGENUMS; the first, checked at
        // the start, stands for all pages.
        CheckRadioButton(dialog, rad1, rad3, rad3);
        SetDlgItemText(dialog, edt1, "3");
        SetDlgItemText(dialog, edt2, "5");
        SetDlgItemText(dialog, edt3, "2");
        CheckDlgButton(dialog, chx2, BST_CHECKED);
        Press(dialog, IDOK);
    };
    PRINTDLGA& pd = Print(PD_USEDEVMODECOPIESANDCOLLATE);
    ASSERT_TRUE(PrintDlg(&pd));
    EXPECT_EQ(S().initParam, reinterpret_cast<LPARAM>(&pd));
    // The queues are sorted by name, and the device that prints to a file comes last.
    EXPECT_EQ(printers, (std::vector<std::string>{"Copier", "Laser", kPrintToFileDevice}));
    EXPECT_EQ(chosen, "Laser"); // the default queue
    EXPECT_EQ(type, "Office laser");
    EXPECT_EQ(where, "Room 2");
    EXPECT_EQ(from, "2");
    EXPECT_EQ(to, "4");
    EXPECT_EQ(copies, "1");
    EXPECT_TRUE(allChecked);
    // The mask takes in the other choices too, so this also proves that neither a selection nor
    // printing to a file was reported.
    EXPECT_EQ(pd.Flags & (PD_PAGENUMS | PD_SELECTION | PD_PRINTTOFILE), PD_PAGENUMS);
    EXPECT_EQ(pd.nFromPage, 3);
    EXPECT_EQ(pd.nToPage, 5);
    EXPECT_EQ(pd.nCopies, 1); // the copies went into the device description
    ASSERT_NE(pd.hDevNames, nullptr);
    ASSERT_NE(pd.hDevMode, nullptr);
    EXPECT_EQ(DeviceOf(pd.hDevNames), "Copier");
    const DEVMODEA dm = ModeOf(pd.hDevMode);
    EXPECT_STREQ(dm.dmDeviceName, "Copier");
    EXPECT_EQ(dm.dmCopies, 2);
    EXPECT_EQ(dm.dmCollate, 1);
}

// Tries page ranges and copy counts against the limits 1 to 9 set by Print. A refused OK shows one
// message and leaves the dialog open for the posted Cancel.
TEST_F(PrintDialogTest, WrongNumbersKeepThePrintDialogOpen)
{
    struct Case
    {
        const char* from;
        const char* to;
        const char* copies;
        bool accepted;
        const char* message;
    };
    // Both ends belong to the range, so 1 to 9 passes while 0 and 10 fail. A range that runs
    // backwards, such as 5 to 3, and a text that is no number get the same message.
    const Case cases[] = {
        {"1", "9", "1", true, ""},
        {"0", "3", "1", false, "not within the page range"},
        {"3", "10", "1", false, "not within the page range"},
        {"5", "3", "1", false, "not within the page range"},
        {"x", "3", "1", false, "not within the page range"},
        {"1", "3", "0", false, "number of copies"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.from) + "-" + c.to + " x" + c.copies);
        S().boxes.clear();
        S().onInit = [&](HWND dialog)
        {
            // The page fields count only while the range button is chosen, so it is set before the
            // numbers are typed.
            CheckRadioButton(dialog, rad1, rad3, rad3);
            SetDlgItemText(dialog, edt1, c.from);
            SetDlgItemText(dialog, edt2, c.to);
            SetDlgItemText(dialog, edt3, c.copies);
            Press(dialog, IDOK);
            PostMessage(dialog, WM_COMMAND, IDCANCEL, 0);
        };
        PRINTDLGA& pd = Print(0);
        // BOOL is an int, so it is turned into a bool before the comparison.
        EXPECT_EQ(PrintDlg(&pd) != FALSE, c.accepted);
        EXPECT_EQ(CommDlgExtendedError(), 0u);
        if (c.accepted)
            EXPECT_TRUE(S().boxes.empty());
        else
        {
            ASSERT_EQ(S().boxes.size(), 1u);
            EXPECT_NE(S().boxes[0].find(c.message), std::string::npos) << S().boxes[0];
        }
    }
}

TEST_F(PrintDialogTest, TheHookSeesOkFirstAndCanRefuseIt)
{
    int refusals = 0;
    S().onMessage = [&](HWND, UINT msg, WPARAM wParam) -> UINT_PTR
    {
        // Only the first OK is refused. The count lets the second one through, which closes the
        // dialog.
        if (msg == WM_COMMAND && LOWORD(wParam) == IDOK && refusals == 0)
        {
            ++refusals;
            return 1;
        }
        return 0;
    };
    bool stillOpen = false;
    S().onInit = [&](HWND dialog)
    {
        Press(dialog, IDOK);
        // Press sends its message, so the first OK has been fully handled here and the window
        // shows whether it closed.
        stillOpen = IsWindowVisible(dialog) != FALSE;
        Press(dialog, IDOK);
    };
    PRINTDLGA& pd = Print(0);
    EXPECT_TRUE(PrintDlg(&pd));
    EXPECT_EQ(refusals, 1);
    EXPECT_TRUE(stillOpen);
    // The starting choice, all pages, was not changed, so neither flag may be set.
    EXPECT_EQ(pd.Flags & (PD_PAGENUMS | PD_SELECTION), 0u);
}

TEST_F(PrintDialogTest, DefaultsAndDeviceContextsComeWithoutADialog)
{
    // PD_RETURNDEFAULT asks for the default queue's blocks without showing a dialog, so no hook or
    // owner is needed.
    pd_.Flags = PD_RETURNDEFAULT;
    ASSERT_TRUE(PrintDlg(&pd_));
    EXPECT_EQ(DeviceOf(pd_.hDevNames), "Laser");
    EXPECT_STREQ(ModeOf(pd_.hDevMode).dmDeviceName, "Laser");

    // With handles already there the default cannot be returned.
    EXPECT_FALSE(PrintDlg(&pd_));
    EXPECT_NE(CommDlgExtendedError(), 0u);

    // With no queue at all the PDF device is the default, and gives a context.
    SetCommonDialogPrinters([] { return std::vector<PrinterInfo>{}; });
    PRINTDLGA bare;
    bare.Flags = PD_RETURNDEFAULT | PD_RETURNDC;
    ASSERT_TRUE(PrintDlg(&bare));
    EXPECT_EQ(DeviceOf(bare.hDevNames), kPrintToFileDevice);
    EXPECT_NE(bare.hDC, nullptr);
    // This record is local and unknown to TearDown, so its context and blocks are released here.
    DeleteDC(bare.hDC);
    GlobalFree(bare.hDevMode);
    GlobalFree(bare.hDevNames);

    // Nobody answers a headless dialog: it is cancelled, not failed.
    PRINTDLGA plain;
    plain.hwndOwner = owner_;
    EXPECT_FALSE(PrintDlg(&plain));
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    PRINTDLGA tooSmall;
    // Smaller than the real structure; the call must check this size and fail before it opens a
    // dialog.
    tooSmall.lStructSize = 20;
    EXPECT_FALSE(PrintDlg(&tooSmall));
    EXPECT_EQ(CommDlgExtendedError(), CDERR_STRUCTSIZE);
}

TEST_F(PrintDialogTest, PrintSetupChoosesPaperAndOrientation)
{
    std::vector<std::string> papers;
    S().onInit = [&](HWND dialog)
    {
        papers = ComboItems(dialog, cmb2);
        Choose(dialog, cmb4, "Copier");
        Choose(dialog, cmb2, "A5");
        // The second of the two orientation buttons is landscape, as the check on dmOrientation
        // shows.
        CheckRadioButton(dialog, rad1, rad2, rad2);
        Press(dialog, IDOK);
    };
    pd_.hwndOwner = owner_;
    // Print setup has its own hook flag and hook member; those of the print dialog are not set
    // here.
    pd_.Flags = PD_PRINTSETUP | PD_ENABLESETUPHOOK;
    pd_.lpfnSetupHook = Hook;
    ASSERT_TRUE(PrintDlg(&pd_));
    EXPECT_NE(std::find(papers.begin(), papers.end(), "A4"), papers.end());
    EXPECT_EQ(DeviceOf(pd_.hDevNames), "Copier");
    const DEVMODEA dm = ModeOf(pd_.hDevMode);
    EXPECT_EQ(dm.dmPaperSize, DMPAPER_A5);
    EXPECT_EQ(dm.dmOrientation, DMORIENT_LANDSCAPE);
}

// Runs the same steps in inches and in millimetres. The fields show whole units with decimals,
// while the record holds thousandths of an inch or hundredths of a millimetre.
TEST_F(PrintDialogTest, PageSetupShowsAndReturnsMarginsInTheChosenUnits)
{
    struct Case
    {
        DWORD units;
        RECT given;
        const char* shownLeft;
        const char* typedTop;
        LONG top;
        POINT paper; // A4 portrait in the units
    };
    // 750 thousandths show as 0.75 inches, and a typed 1.25 returns as 1250. In the other units
    // 2000 shows as 20.0 mm, and 12.5 returns as 1250. A4 is 210 by 297 mm, so its width is 210 /
    // 25.4 = 8.268 inches, or 8268.
    const Case cases[] = {
        {PSD_INTHOUSANDTHSOFINCHES, {750, 1000, 750, 1000}, "0.75", "1.25", 1250, {8268, 11693}},
        {PSD_INHUNDREDTHSOFMILLIMETERS, {2000, 2500, 2000, 2500}, "20.0", "12.5", 1250, {21000, 29700}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.shownLeft);
        S() = Script{};
        std::string left;
        S().onInit = [&](HWND dialog)
        {
            left = ComboText(dialog, edt4);
            Choose(dialog, cmb2, "A4");
            SetDlgItemText(dialog, edt5, c.typedTop);
            // Forces the sample page to be painted while the dialog is open. Otherwise OK could
            // close it before the paint hook had been asked anything.
            UpdateWindow(GetDlgItem(dialog, rct1));
            Press(dialog, IDOK);
        };
        PAGESETUPDLGA psd;
        psd.hwndOwner = owner_;
        // PSD_MARGINS makes the dialog start from the margins in rtMargin instead of its own
        // defaults.
        psd.Flags = c.units | PSD_MARGINS | PSD_ENABLEPAGESETUPHOOK | PSD_ENABLEPAGEPAINTHOOK;
        psd.rtMargin = c.given;
        psd.lpfnPageSetupHook = Hook;
        psd.lpfnPagePaintHook = PaintHook;
        ASSERT_TRUE(PageSetupDlg(&psd));
        EXPECT_EQ(left, c.shownLeft);
        EXPECT_EQ(psd.rtMargin.top, c.top);
        // The left margin was shown but not edited, so it must survive the way to text and back
        // unchanged.
        EXPECT_EQ(psd.rtMargin.left, c.given.left);
        EXPECT_EQ(psd.ptPaperSize.x, c.paper.x);
        EXPECT_EQ(psd.ptPaperSize.y, c.paper.y);
        EXPECT_EQ(ModeOf(psd.hDevMode).dmPaperSize, DMPAPER_A4);
        // The paint hook is asked about the sample page, its margins and its text.
        for (UINT m : {WM_PSD_PAGESETUPDLG, WM_PSD_FULLPAGERECT, WM_PSD_MARGINRECT, WM_PSD_GREEKTEXTRECT})
            EXPECT_NE(std::find(S().painted.begin(), S().painted.end(), m), S().painted.end()) << m;
        GlobalFree(psd.hDevMode);
        GlobalFree(psd.hDevNames);
    }
}

TEST_F(PrintDialogTest, MarginsThatDoNotFitKeepPageSetupOpen)
{
    // A text that is no number, a margin of 9 inches on A4 paper about 8.27 inches wide, and a
    // negative margin.
    for (const char* typed : {"abc", "9", "-1"})
    {
        SCOPED_TRACE(typed);
        S() = Script{};
        S().onInit = [&](HWND dialog)
        {
            Choose(dialog, cmb2, "A4");
            SetDlgItemText(dialog, edt4, typed);
            SetDlgItemText(dialog, edt6, typed);
            Press(dialog, IDOK);
            PostMessage(dialog, WM_COMMAND, IDCANCEL, 0);
        };
        PAGESETUPDLGA psd;
        psd.hwndOwner = owner_;
        psd.Flags = PSD_INTHOUSANDTHSOFINCHES | PSD_ENABLEPAGESETUPHOOK;
        psd.lpfnPageSetupHook = Hook;
        EXPECT_FALSE(PageSetupDlg(&psd));
        // Two fields hold the wrong value, but the user is told only once.
        EXPECT_EQ(S().boxes.size(), 1u);
        if (psd.hDevMode != nullptr)
            GlobalFree(psd.hDevMode);
    }
}

} // namespace commdlg_print_test
} // namespace wintest

namespace wintest
{
namespace commdlg_print_test
{

TEST_F(PrintDialogTest, PrintingToAFileIsAskedForOrImpliedByThePdfDevice)
{
    struct Case
    {
        DWORD flags;
        const char* printer;
        bool tick;
        bool boxShown;
        bool toFile;
    };
    // Printing to a file is reported when the box is ticked by the user or by the caller's flag,
    // and also when the PDF device is chosen with the box left alone. PD_HIDEPRINTTOFILE takes the
    // box away, and the result is then an ordinary print.
    const Case cases[] = {
        {0, "Laser", false, true, false},
        {0, "Laser", true, true, true},
        {PD_PRINTTOFILE, "Laser", false, true, true}, // ticked from the start
        {0, kPrintToFileDevice, false, true, true},
        {PD_HIDEPRINTTOFILE, "Laser", false, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.printer) + (c.tick ? " ticked" : ""));
        bool shown = false;
        S().onInit = [&](HWND dialog)
        {
            // Read before a printer is chosen, so it shows the state the caller's flags gave the
            // box.
            shown = IsWindowVisible(GetDlgItem(dialog, chx1)) != FALSE;
            Choose(dialog, cmb4, c.printer);
            if (c.tick)
                CheckDlgButton(dialog, chx1, BST_CHECKED);
            Press(dialog, IDOK);
        };
        // A new record for each case, so neither the flags nor the chosen printer of the last case
        // carry over.
        PRINTDLGA pd;
        pd.hwndOwner = owner_;
        pd.Flags = c.flags | PD_ENABLEPRINTHOOK;
        pd.lpfnPrintHook = Hook;
        ASSERT_TRUE(PrintDlg(&pd));
        EXPECT_EQ(shown, c.boxShown);
        EXPECT_EQ((pd.Flags & PD_PRINTTOFILE) != 0, c.toFile);
        EXPECT_EQ(DeviceOf(pd.hDevNames), c.printer);
        GlobalFree(pd.hDevMode);
        GlobalFree(pd.hDevNames);
    }
}

} // namespace commdlg_print_test
} // namespace wintest
