// The program's own print, page-setup and save templates run by the
// layer's common dialogs: their standard controls are found and filled.
#include "resources/resource.h"

#include "win/commdlg.h"
#include "win/library.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

using namespace win;

namespace
{

constexpr UINT kRun = WM_APP + 21;
// The hook is a plain function pointer and cannot capture, so the running test's steps reach it
// through this global. Each script must end by closing the dialog, or the modal call never
// returns.
std::function<void(HWND)> gScript;

// Runs gScript inside the dialog. For print and page setup it posts kRun from WM_INITDIALOG, so
// the script runs from the message loop, after initialisation has filled the controls. The save
// dialog announces the same moment with CDN_INITDONE.
UINT_PTR Hook(HWND dialog, UINT msg, WPARAM, LPARAM lParam)
{
    if (msg == WM_INITDIALOG)
        PostMessage(dialog, kRun, 0, 0);
    else if (msg == kRun && gScript)
        gScript(dialog);
    else if (msg == WM_NOTIFY && gScript)
    {
        const auto* n = reinterpret_cast<const OFNOTIFYA*>(lParam);
        if (n->hdr.code == CDN_INITDONE)
            gScript(dialog);
    }
    // FALSE leaves a message to the dialog's own handling, which the scripts' IDOK depends on;
    // TRUE for WM_INITDIALOG accepts the default focus.
    return msg == WM_INITDIALOG ? TRUE : FALSE;
}

std::string Text(HWND dialog, int id)
{
    // Zero-filled, so a missing control reads as an empty string.
    char text[256] = {};
    GetDlgItemText(dialog, id, text, sizeof text);
    return text;
}

class ProgramTemplates : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // A fixed list of one printer keeps the counts independent of the machine's real queues.
        SetCommonDialogPrinters([] { return std::vector<PrinterInfo>{{"Laser", "Office laser", "Room 2", true}}; });
    }
    void TearDown() override
    {
        // The scripts capture locals of the test body by reference, and those are gone by now.
        gScript = nullptr;
        SetCommonDialogPrinters(nullptr);
    }
};

TEST_F(ProgramTemplates, ThePrintTemplateHoldsTheStandardControls)
{
    LRESULT printers = 0;
    std::string from, to, copies;
    gScript = [&](HWND dialog)
    {
        printers = SendDlgItemMessage(dialog, cmb4, CB_GETCOUNT, 0, 0);
        from = Text(dialog, edt1);
        to = Text(dialog, edt2);
        copies = Text(dialog, edt3);
        // The list choice stands where the selection choice is.
        CheckRadioButton(dialog, rad1, rad3, rad2);
        SendMessage(dialog, WM_COMMAND, IDOK, 0);
    };
    PRINTDLGA pd;
    pd.hInstance = GetModuleHandle(nullptr);
    pd.lpPrintTemplateName = MAKEINTRESOURCEA(IDD_PRINT);
    pd.Flags = PD_ENABLEPRINTTEMPLATE | PD_ENABLEPRINTHOOK;
    pd.lpfnPrintHook = Hook;
    pd.nMinPage = 1;
    pd.nMaxPage = 6;
    // Both ends are 3, inside the 1 to 6 allowed above, and should come back as text in edt1 and
    // edt2.
    pd.nFromPage = pd.nToPage = 3;
    pd.nCopies = 2;
    ASSERT_TRUE(PrintDlg(&pd)) << CommDlgExtendedError();
    EXPECT_EQ(printers, 2); // the queue and the PDF device
    EXPECT_EQ(from, "3");
    EXPECT_EQ(to, "3");
    EXPECT_EQ(copies, "2");
    // The mask keeps just the range choice: rad2 must set PD_SELECTION and leave PD_PAGENUMS
    // clear.
    EXPECT_EQ(pd.Flags & (PD_SELECTION | PD_PAGENUMS), PD_SELECTION);
    // The dialog hands these blocks to the caller, who must free them.
    GlobalFree(pd.hDevMode);
    GlobalFree(pd.hDevNames);
}

TEST_F(ProgramTemplates, ThePrinterSetupTemplateListsPrintersAndPaper)
{
    LRESULT printers = 0, papers = 0;
    gScript = [&](HWND dialog)
    {
        printers = SendDlgItemMessage(dialog, cmb4, CB_GETCOUNT, 0, 0);
        papers = SendDlgItemMessage(dialog, cmb2, CB_GETCOUNT, 0, 0);
        SendMessage(dialog, WM_COMMAND, IDOK, 0);
    };
    PRINTDLGA pd;
    pd.hInstance = GetModuleHandle(nullptr);
    pd.lpSetupTemplateName = "PAGESETUPPRINTDLG";
    // PD_PRINTSETUP selects the setup dialog, which takes its template and hook from the lpSetup
    // and lpfnSetup fields rather than the print ones.
    pd.Flags = PD_PRINTSETUP | PD_ENABLESETUPTEMPLATE | PD_ENABLESETUPHOOK | PD_HIDEPRINTTOFILE;
    pd.lpfnSetupHook = Hook;
    ASSERT_TRUE(PrintDlg(&pd)) << CommDlgExtendedError();
    EXPECT_EQ(printers, 2);
    EXPECT_GT(papers, 0);
    GlobalFree(pd.hDevMode);
    GlobalFree(pd.hDevNames);
}

TEST_F(ProgramTemplates, TheMarginsTemplateShowsAndReturnsMargins)
{
    {
        const int id = IDD_SET_MARGINS;
        std::string left, bottom;
        gScript = [&](HWND dialog)
        {
            left = Text(dialog, edt4);
            bottom = Text(dialog, edt7);
            SetDlgItemText(dialog, edt5, "0.5");
            SendMessage(dialog, WM_COMMAND, IDOK, 0);
        };
        PAGESETUPDLGA psd;
        psd.hInstance = GetModuleHandle(nullptr);
        psd.lpPageSetupTemplateName = MAKEINTRESOURCEA(id);
        psd.Flags = PSD_MARGINS | PSD_INTHOUSANDTHSOFINCHES | PSD_ENABLEPAGESETUPTEMPLATE |
                    PSD_ENABLEPAGESETUPHOOK;
        // In thousandths of an inch, ordered left, top, right, bottom. So 1000 shows as "1.00" in
        // edt4 and 1250 as "1.25" in edt7, while the "0.5" typed into edt5 returns as a top of
        // 500.
        psd.rtMargin = RECT{1000, 750, 1000, 1250};
        psd.lpfnPageSetupHook = Hook;
        ASSERT_TRUE(PageSetupDlg(&psd)) << CommDlgExtendedError();
        EXPECT_EQ(left, "1.00");
        EXPECT_EQ(bottom, "1.25");
        EXPECT_EQ(psd.rtMargin.top, 500);
        // A margin the script did not touch must survive the trip through text unchanged.
        EXPECT_EQ(psd.rtMargin.left, 1000);
        GlobalFree(psd.hDevMode);
        GlobalFree(psd.hDevNames);
    }
}

TEST_F(ProgramTemplates, TheMidiHeaderTemplateJoinsTheSaveDialog)
{
    const std::string folder = std::filesystem::temp_directory_path().string();
    bool titleField = false;
    gScript = [&](HWND child)
    {
        // An Explorer-style hook receives the child dialog made from the template. The added title
        // field is looked up there, while the file name box and IDOK belong to its parent.
        titleField = GetDlgItem(child, IDC_MIDI_HEADER_TITLE_3084) != nullptr;
        HWND dialog = GetParent(child);
        SetDlgItemText(dialog, edt1, "velmora_header_test_song");
        SendMessage(dialog, WM_COMMAND, IDOK, 0);
    };
    char file[520] = {};
    OPENFILENAMEA ofn;
    ofn.hInstance = GetModuleHandle(nullptr);
    // Pairs of label and pattern, each ended by a null; the literal's own terminator supplies the
    // second null that closes the list.
    ofn.lpstrFilter = "Standard MIDI (*.mid)\0*.mid\0NIFF (*.nif)\0*.nif\0";
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof file;
    ofn.lpstrInitialDir = folder.c_str();
    ofn.lpstrDefExt = "MID";
    // OFN_OVERWRITEPROMPT would ask before accepting an existing file, and the script has no
    // answer for that, so the chosen name must not exist in the temporary folder.
    ofn.Flags = OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_EXPLORER | OFN_ENABLEHOOK | OFN_ENABLETEMPLATE;
    ofn.lpTemplateName = MAKEINTRESOURCEA(IDD_MIDI_HEADER);
    ofn.lpfnHook = Hook;
    ASSERT_TRUE(GetSaveFileName(&ofn)) << CommDlgExtendedError();
    EXPECT_TRUE(titleField);
    // The name was typed without an extension, so lpstrDefExt is appended with its capitals kept.
    EXPECT_EQ(std::string(file), (std::filesystem::path(folder) / "velmora_header_test_song.MID").string());
}

} // namespace
