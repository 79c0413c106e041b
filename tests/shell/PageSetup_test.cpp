// Page setup driven as a user does: the Set Margins dialog of a page and the
// Page Setup page of the property sheets, with keys typed into their fields.
#include "shell/PageSetup.h"

#include "model/BcdNumbers.h"
#include "model/DocumentPool.h"
#include "model/NewScore.h"
#include "model/OpenFile.h"
#include "model/ScoreDocument.h"
#include "model/UndoRecord.h"
#include "render/PaperTable.h"
#include "render/PrintSettings.h"
#include "shell/AllSettings.h"
#include "shell/DialogRunners.h"
#include "shell/DialogUtilities.h"
#include "shell/MusicMetricsPages.h"
#include "shell/Options.h"
#include "shell/SettingsStore.h"
#include "tests/shell/DialogScript.h"
#include "tests/shell/SettingsFixture.h"
#include "tests/shell/WindowPicture.h"
#include "text/TextServices.h"
#include "view/NewScoreView.h"
#include "view/ScoreView.h"
#include "win/commctrl.h"
#include "win/commdlg.h"
#include "win/controls.h"
#include "win/gdi.h"
#include "win/gdi_test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

namespace page_setup_test
{

namespace
{
using namespace dialog_script;

// Drives page setup through real dialogs: scripted keys and clicks go in, and the checks read back
// the document, the stored settings and the painted pixels. A test fills the document through the
// fixture, queues its steps with RunWhenTheDialogOpens, then makes the modal call that plays them,
// so the script has to be queued before that call. RunSheetPage hosts the property page alone in a
// plain window, while DocumentPropertiesSheet opens it inside its whole sheet. The tests share
// process-wide state such as gUserUnits, gPrinterSettings and the margin globals, which the
// fixture sets up and puts back.
constexpr int kPaperList = 1137;
constexpr int kLeftMargin = 1155;
constexpr int kTopMargin = 1156;
constexpr int kRightMargin = 1157;
constexpr int kBottomMargin = 1158;

// Margins and custom paper sizes are held as BCD centimetres with two decimals, so expected values
// are written as text and compared exactly, with no floating-point rounding in between.
std::uint16_t Bcd(const char* text)
{
    return ParseBcd(text);
}

TEST(MarginText, ShortNumbersInTheDialogsUnits)
{
    struct Case
    {
        int value;
        int metric;
        const char* text;
    };
    // The unit of value depends on metric: hundredths of a millimetre when it is 1, thousandths of
    // an inch when it is 0. So 1270 with metric 1 gives "12.7", and 750 with metric 0 gives ".75".
    // Trailing zeros go, and so does a point with nothing after it, but plain zero still prints
    // "0".
    const Case cases[] = {
        {1500, 1, "15"},  // 1.5 cm in hundredths of a millimetre
        {500, 0, ".5"},   // half an inch, no leading zero
        {1270, 1, "12.7"}, {1000, 0, "1"}, {750, 0, ".75"}, {10000, 1, "100"},
        {0, 0, "0"},      {2540, 1, "25.4"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.value);
        char text[32];
        FormatMarginValue(c.value, c.metric, text, sizeof text);
        EXPECT_STREQ(text, c.text);
    }
}

// The sample's staves: five grey lines two pixels apart per group, groups
// fifteen pixels apart, centred, nothing below the rectangle.
TEST(PageSetupPaintHook, DrawsLittleStavesInPlaceOfText)
{
    win::HDC screen = win::GetDC(nullptr);
    win::HDC dc = win::CreateCompatibleDC(screen);
    win::HBITMAP bitmap = win::CreateCompatibleBitmap(screen, 40, 50);
    win::ReleaseDC(nullptr, screen);
    const win::HGDIOBJ old = win::SelectObject(dc, bitmap);
    const win::RECT all{0, 0, 40, 50};
    // A new compatible bitmap has undefined contents, so it is painted white before any pixel is
    // compared.
    win::FillRect(dc, &all, static_cast<win::HBRUSH>(win::GetStockObject(win::WHITE_BRUSH)));
    const win::RECT text{5, 10, 35, 40}; // height 30: two groups
    // A result of 1 tells the common dialog that the hook has drawn this part itself; the 0
    // expected for the margin rectangle below leaves that drawing to the dialog.
    EXPECT_EQ(1u, PageSetupPaintHook(nullptr, win::WM_PSD_GREEKTEXTRECT, reinterpret_cast<win::WPARAM>(dc),
                                     reinterpret_cast<win::LPARAM>(&text)));
    EXPECT_EQ(0u, PageSetupPaintHook(nullptr, win::WM_PSD_MARGINRECT, reinterpret_cast<win::WPARAM>(dc),
                                     reinterpret_cast<win::LPARAM>(&text)));
    // Column 20 lies well inside the text rectangle, which spans x 5 to 35, so one column meets
    // every staff line. The first line falls at 10 + 2 = 12, the other four follow two rows apart
    // down to 20, and the second group starts at 12 + 15 = 27.
    std::vector<int> rows;
    for (int y = 0; y < 50; ++y)
        if (win::GetPixel(dc, 20, y) == 0x808080)
            rows.push_back(y);
    // (30 - 30 + 5) / 2 = 2 below the top.
    const std::vector<int> want = {12, 14, 16, 18, 20, 27, 29, 31, 33, 35};
    EXPECT_EQ(rows, want);
    EXPECT_NE(win::GetPixel(dc, 5, 12), 0x808080u) << "lines start one pixel in";
    EXPECT_EQ(win::GetPixel(dc, 6, 12), 0x808080u);
    // The bitmap has to be selected out of the device context before it is deleted, since GDI does
    // not delete a bitmap that is still selected.
    win::SelectObject(dc, old);
    win::DeleteObject(bitmap);
    win::DeleteDC(dc);
}

// Fixture that gives every test a new one-staff, single-sided score with three measures to the
// system, inches as the user's unit and an empty list of printers. It saves the printer settings
// and the margin globals, because the dialogs under test work on them and they outlive a single
// test.
class PageSetupTest : public SettingsTest
{
  protected:
    void SetUp() override
    {
        SettingsTest::SetUp();
        win::test::ResetWindowing();
        // With no printers listed, the document falls back to the print-to-file device, which the
        // paper list tests assert before they rely on it.
        win::SetCommonDialogPrinters([] { return std::vector<win::PrinterInfo>{}; });
        savedPrinter_ = gPrinterSettings;
        gPrinterSettings = PrintSettings{};
        ResetPrintSettings(&gPrinterSettings);
        BuildDefaultDocumentSettings(&gDefaultDocumentSettings);
        gTemplateChosen = 0;
        // Must be on while NewScore runs and off again straight after, so that the tests
        // themselves run with ordinary document editing.
        gEditingDefaults = 1; // no key and time set-up
        PrepareNewScoreSettings();
        gEditDocumentSettings.newStaffCount = 1;
        gEditDocumentSettings.measuresPerSystem = 3;
        gEditDocumentSettings.systemsPerPage = 1;
        gEditDocumentSettings.facingPages = 0;
        view_ = NewScore(nullptr);
        gEditingDefaults = 0;
        ASSERT_NE(view_, nullptr);
        document_ = view_->document;
        // The property page works on previousSettings and settings holds what is in force, so both
        // start equal. A test that changes settings by hand and then opens the page copies them
        // again for the same reason.
        document_->previousSettings = document_->settings;
        gUserUnits = 0;
        for (int i = 0; i < 4; ++i)
        {
            savedLeft_[i] = gLeftPageMargins.margins[i];
            savedRight_[i] = gRightPageMargins.margins[i];
        }
    }
    void TearDown() override
    {
        // GoogleTest runs TearDown even when an assertion in SetUp has failed, and document_ is
        // then still null. The print settings are released first, while the view that leads to the
        // document is still open.
        if (document_)
            ReleaseDocumentPrintSettings(document_);
        CloseViewWindow(view_);
        gSteps.clear();
        gUserUnits = 0;
        gSheetOpenState = 0;
        for (int i = 0; i < 4; ++i)
        {
            gLeftPageMargins.margins[i] = savedLeft_[i];
            gRightPageMargins.margins[i] = savedRight_[i];
        }
        // The settings the test used are cleared before the saved ones are assigned back; in the
        // other order the clearing would hit the restored settings.
        ClearPrintSettings(&gPrinterSettings);
        gPrinterSettings = savedPrinter_;
        win::SetCommonDialogPrinters({});
        win::test::ResetWindowing();
        BuildDefaultDocumentSettings(&gDefaultDocumentSettings);
        SettingsTest::TearDown();
    }

    // The sheet page in a window of its own, as in its sheet.
    void RunSheetPage()
    {
        win::WNDCLASS holder;
        holder.lpfnWndProc = win::DefWindowProc;
        holder.lpszClassName = "PageSetupHolder";
        win::RegisterClass(&holder);
        const win::HWND sheet = win::CreateWindow("PageSetupHolder", "", win::WS_POPUP | win::WS_VISIBLE, 0, 0,
                                                  700, 500, nullptr, nullptr, nullptr, nullptr);
        const win::HWND frame = gFrameWindow;
        gFrameWindow = sheet;
        gSheetOpenState = 1;
        RunModalDialog(view_, sheet, 633, PageSetupPageProc);
        gSheetOpenState = 0;
        gFrameWindow = frame;
        win::DestroyWindow(sheet);
    }

    // Returns the margins in the order left, top, right, bottom, narrowed to the 16-bit type that
    // Bcd returns so the two compare directly.
    std::vector<std::uint16_t> Margins(const ScorePage& page) const
    {
        std::vector<std::uint16_t> out;
        for (int m : page.margin.margins)
            out.push_back(static_cast<std::uint16_t>(m));
        return out;
    }

    ScoreView* view_ = nullptr;
    ScoreDocument* document_ = nullptr;
    PrintSettings savedPrinter_;
    std::int32_t savedLeft_[4] = {};
    std::int32_t savedRight_[4] = {};
};

// GW_CHILD gives the first child, which is the page itself because RunSheetPage's holder has no
// other. In a full property sheet the page has to be asked for, as SheetPage does.
win::HWND PageOf(win::HWND sheet)
{
    return win::GetWindow(sheet, win::GW_CHILD);
}

// Selects the paper row in the list as a click on it would.
Step ChoosePaper(int row, bool onPage)
{
    // The list leaves out some papers, so a position in it is not a row of the paper table; the
    // row is kept as item data and searched for. CB_SETCURSEL sends no notification to the parent,
    // hence the CBN_SELCHANGE sent by hand, without which the dialog would not learn of the
    // choice. A row that is not listed leaves the selection alone.
    return [row, onPage](win::HWND window) {
        const win::HWND dialog = onPage ? PageOf(window) : window;
        const win::HWND list = win::GetDlgItem(dialog, kPaperList);
        const int count = static_cast<int>(win::SendMessage(list, win::CB_GETCOUNT, 0, 0));
        for (int i = 0; i < count; ++i)
            if (win::SendMessage(list, win::CB_GETITEMDATA, i, 0) == row)
            {
                win::SendMessage(list, win::CB_SETCURSEL, i, 0);
                win::SendMessage(dialog, win::WM_COMMAND, win::MAKELONG(kPaperList, win::CBN_SELCHANGE),
                                 reinterpret_cast<win::LPARAM>(list));
            }
    };
}

// The page's owner is disabled while the page runs on its own, so its
// fields take their text as the edit's own message.
Step TypeOnPage(int id, const char* text)
{
    // The step keeps the pointer and not a copy of the text, so the text must live until the
    // script has run; the string literals passed here do.
    return [id, text](win::HWND sheet) {
        const win::HWND edit = win::GetDlgItem(PageOf(sheet), id);
        ASSERT_NE(edit, nullptr);
        win::SetWindowText(edit, text);
    };
}

// Sends PSN_APPLY straight to the page, since the plain holder window has no Apply button or sheet
// logic to send it.
Step ApplyPage()
{
    return [](win::HWND sheet) {
        win::NMHDR apply;
        apply.code = win::PSN_APPLY;
        win::SendMessage(PageOf(sheet), win::WM_NOTIFY, 0, reinterpret_cast<win::LPARAM>(&apply));
    };
}

// Ends the modal loop inside RunSheetPage. It applies nothing, so changes that should be kept need
// ApplyPage before it.
Step EndPage()
{
    return [](win::HWND sheet) { win::EndDialog(PageOf(sheet), 2); };
}

std::string Text(win::HWND dialog, int id)
{
    char text[64] = {};
    win::GetDlgItemText(dialog, id, text, sizeof text);
    return text;
}

// Margins typed in inches on a music page reach that page alone, in one
// undo step; the page is laid out again.
TEST_F(PageSetupTest, MarginsTypedInInchesReachTheCurrentPage)
{
    ScorePage* page = &document_->firstPage;
    view_->location.page = page;
    const auto master = Margins(document_->rightMasterPage);
    std::string shownLeft;
    // Starts as true so that the check for a disabled list can pass only if the step really ran.
    bool paperEnabled = true;
    // The chain is counted after this call, so that steps + 1 further down measures what the
    // dialog adds and nothing left over from set-up.
    RecordUndoStep(document_);
    const int steps = UndoChainLength(document_->pool->undoChain);
    RunWhenTheDialogOpens({
        [&](win::HWND dialog) {
            shownLeft = Text(dialog, kLeftMargin);
            paperEnabled = win::IsWindowEnabled(win::GetDlgItem(dialog, kPaperList)) != 0;
        },
        TypeInto(kLeftMargin, "1"),
        TypeInto(kTopMargin, ".5"),
        TypeInto(kRightMargin, "0.75"),
        TypeInto(kBottomMargin, "2"),
        Press(win::VK_RETURN),
    });
    ClearDocumentModified(document_);
    RunPageSetup(view_);
    char want[16];
    // The document's own margin, cut to hundredths of an inch.
    const double inches = static_cast<int>(BcdToDouble(master[0]) * 39.37 + 0.5) / 100.0;
    FormatMarginValue(static_cast<int>(inches * 1000 + 0.5), 0, want, sizeof want);
    EXPECT_EQ(shownLeft, want);
    EXPECT_FALSE(paperEnabled) << "a music page offers only its margins";
    // Typed inches become centimetres cut to two decimals: 1 gives 2.54, .5 gives 1.27 and 2 gives
    // 5.08, while 0.75 is 1.905 and is kept as 1.90.
    const std::vector<std::uint16_t> typed = {Bcd("2.54"), Bcd("1.27"), Bcd("1.90"), Bcd("5.08")};
    EXPECT_EQ(Margins(*page), typed);
    EXPECT_EQ(Margins(document_->rightMasterPage), master) << "the master page keeps its margins";
    win::RECT units{};
    const std::uint16_t bcd[4] = {typed[0], typed[1], typed[2], typed[3]};
    // The page holds its margins twice, as BCD centimetres and as a rectangle in document units.
    // Converting the typed values separately shows that the rectangle was brought up to date as
    // well.
    document_->BcdRectToUnits(&units, bcd);
    EXPECT_EQ(page->margin.rect.left, units.left);
    EXPECT_EQ(page->margin.rect.bottom, units.bottom);
    EXPECT_NE(document_->pool->changeCount, 0u);
    EXPECT_EQ(UndoChainLength(document_->pool->undoChain), steps + 1);
    Undo(document_, view_, false);
    EXPECT_NE(Margins(*page), typed);
}

// In millimetres, on a master page: the paper and orientation change with
// the margins and the whole score follows; the page extent is the paper's.
TEST_F(PageSetupTest, MillimetresAndPaperOnAMasterPage)
{
    // Switches the dialog to millimetres, while storage stays in centimetres: 15 typed below is
    // stored as 1.50 and 12.7 as 1.27.
    gUserUnits = 1;
    view_->location.page = &document_->rightMasterPage;
    const std::int32_t widthBefore = document_->pageWidth;
    RunWhenTheDialogOpens({
        ChoosePaper(8, false), // A3
        TypeInto(kLeftMargin, "15"),
        TypeInto(kRightMargin, "12.7"),
        Press(win::VK_RETURN),
    });
    RunPageSetup(view_);
    EXPECT_EQ(document_->settings.paperSize, 8);
    EXPECT_EQ(document_->rightMasterPage.margin.margins[0], Bcd("1.50"));
    EXPECT_EQ(document_->rightMasterPage.margin.margins[2], Bcd("1.27"));
    EXPECT_EQ(document_->firstPage.margin.margins[0], Bcd("1.50")) << "the right-hand pages follow";
    EXPECT_GT(document_->pageWidth, widthBefore);
    // A3 is 297 by 420 mm, so height * 2970 / 4200 should give the width. The tolerance of 2 units
    // covers the rounding of both sides to whole units.
    EXPECT_NEAR(document_->pageHeight * 2970 / 4200, document_->pageWidth, 2) << "A3's proportions";
}

// Cancel leaves the document as it was; a margin that is no number keeps
// the old value.
TEST_F(PageSetupTest, CancelChangesNothingAndANonNumberKeepsTheMargin)
{
    view_->location.page = &document_->firstPage;
    // The whole settings structure is copied and compared, so a change to any setting is caught
    // and not just one to the paper or the margins.
    const DocumentSettings before = document_->settings;
    const auto margins = Margins(document_->firstPage);
    RunWhenTheDialogOpens({TypeInto(kLeftMargin, "3"), Press(win::VK_ESCAPE)});
    ClearDocumentModified(document_);
    EXPECT_EQ(RunPageSetup(view_), 0);
    EXPECT_EQ(std::memcmp(&before, &document_->settings, sizeof before), 0);
    EXPECT_EQ(Margins(document_->firstPage), margins);
    EXPECT_EQ(document_->pool->changeCount, 0u);

    win::WNDCLASS cls;
    cls.lpfnWndProc = win::DefDlgProc;
    cls.lpszClassName = "MarginEditHolder";
    win::RegisterClass(&cls);
    // ReadMarginEdit looks its field up by control id in a parent window, so a hidden holder with
    // a single edit is enough. For a child window the menu argument of CreateWindow carries that
    // id.
    const win::HWND holder = win::CreateWindow("MarginEditHolder", "", win::WS_POPUP, 0, 0, 100, 40, nullptr,
                                               nullptr, nullptr, nullptr);
    const win::HWND edit = win::CreateWindow("Edit", "", win::WS_CHILD, 0, 0, 60, 14, holder,
                                             reinterpret_cast<win::HMENU>(static_cast<win::UINT_PTR>(kLeftMargin)),
                                             nullptr, nullptr);
    ASSERT_NE(edit, nullptr);
    struct Case
    {
        const char* text;
        int metric;
        int value;
    };
    // 77 is the fallback passed in, so a result of 77 means the text was refused: letters, a sign,
    // an empty field, trailing characters, too many digits or too large a value. Accepted numbers
    // come back in the units FormatMarginValue takes, so "1.5" mm is 150 and "39" inches is 39000,
    // while "40" inches is already refused. Blanks around a number do no harm.
    for (const Case& c : {Case{"1.5", 1, 150}, Case{".5", 0, 500}, Case{"abc", 0, 77}, Case{"-1", 1, 77},
                          Case{"", 0, 77}, Case{"2x", 0, 77}, Case{"12345678999", 0, 77},
                          Case{"40", 0, 77}, Case{"39", 0, 39000}, Case{"999", 1, 99900}, Case{" 2 ", 1, 200}})
    {
        SCOPED_TRACE(c.text);
        win::SetWindowText(edit, c.text);
        EXPECT_EQ(ReadMarginEdit(holder, kLeftMargin, c.metric, 77), c.value);
    }
    win::DestroyWindow(holder);
}

// Applying with nothing changed ends the undo step and reports 0.
TEST_F(PageSetupTest, NoChangeAppliesNothing)
{
    view_->location.page = &document_->firstPage;
    document_->previousSettings = document_->settings;
    // ApplyPageSetup is called here without its dialog, so the margins it works from have to be
    // loaded by hand first.
    LoadPageSetupMargins(view_);
    ClearDocumentModified(document_);
    // The height of the first system shows whether the page was laid out again; an apply that
    // finds no change must not move it.
    const std::int32_t top = document_->firstPage.firstSystem ? document_->firstPage.firstSystem->y : 0;
    EXPECT_EQ(ApplyPageSetup(view_, 0), 0);
    EXPECT_EQ(document_->pool->changeCount, 0u);
    if (document_->firstPage.firstSystem)
    {
        EXPECT_EQ(document_->firstPage.firstSystem->y, top);
    }

    // OK in the dialog without a change, in both units: margins whose
    // centimetres hundredths of an inch cannot hold stay as they were, and a
    // single-sided score keeps its first-page flag.
    document_->settings.rightPageFirst = 0;
    // Chosen because it does not survive a trip through inches: 1.91 cm is shown as .75, and .75
    // read back would be 1.90. OK must therefore leave a field alone when the user has not changed
    // it, or opening and closing the dialog would alter the score.
    document_->firstPage.margin.margins[0] = Bcd("1.91");
    const DocumentSettings settings = document_->settings;
    const auto margins = Margins(document_->firstPage);
    for (const int units : {0, 1})
    {
        SCOPED_TRACE(units);
        gUserUnits = static_cast<std::uint8_t>(units);
        RunWhenTheDialogOpens({Press(win::VK_RETURN)});
        EXPECT_EQ(RunPageSetup(view_), 0);
        EXPECT_EQ(document_->pool->changeCount, 0u);
        EXPECT_EQ(Margins(document_->firstPage), margins);
        EXPECT_EQ(std::memcmp(&settings, &document_->settings, sizeof settings), 0);
    }
}

// The paper list: rows the printer reports by name, others marked, and
// envelopes the printer does not report left out.
TEST_F(PageSetupTest, PaperListMarksRowsThePrinterLacks)
{
    // The file printer reports common office sizes and no envelope.
    const PrintSettings* printer = DocumentPrintSettings(document_);
    ASSERT_NE(printer, nullptr);
    ASSERT_STREQ(printer->deviceName, win::kPrintToFileDevice);
    // Set in previousSettings and not in settings, because the list takes its selection from the
    // page's working copy; the item data 9 expected at the end confirms it.
    document_->previousSettings.paperSize = 9;
    std::vector<std::string> items;
    int selected = -1;
    RunWhenTheDialogOpens({
        [&](win::HWND sheet) {
            const win::HWND page = PageOf(sheet);
            // A failed ASSERT inside a step leaves that step alone and not the test. The check for
            // an empty item list after the run is what protects items[0] and items[1].
            ASSERT_TRUE(FillPaperList(document_, page, printer));
            const win::HWND list = win::GetDlgItem(page, kPaperList);
            const int count = static_cast<int>(win::SendMessage(list, win::CB_GETCOUNT, 0, 0));
            for (int i = 0; i < count; ++i)
            {
                char text[96] = {};
                win::SendMessage(list, win::CB_GETLBTEXT, i, reinterpret_cast<win::LPARAM>(text));
                items.push_back(text);
            }
            const int at = static_cast<int>(win::SendMessage(list, win::CB_GETCURSEL, 0, 0));
            selected = static_cast<int>(win::SendMessage(list, win::CB_GETITEMDATA, at, 0));
        },
        EndPage(),
    });
    RunSheetPage();
    ASSERT_FALSE(items.empty());
    const auto has = [&](const char* item) { return std::find(items.begin(), items.end(), item) != items.end(); };
    EXPECT_EQ(items[0], "    * User-defined");
    EXPECT_EQ(items[1], "Letter");
    for (const char* item : {"A3", "A4", "Legal", "    * Folio", "    * 10x14", "    * A2 420.0 x 594.0 mm"})
        EXPECT_TRUE(has(item)) << item;
    // Compared in capitals so that an envelope is caught however its name is written, in full or
    // shortened.
    for (const std::string& item : items)
    {
        std::string upper = item;
        for (char& c : upper)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_EQ(upper.find("ENV"), std::string::npos) << item;
    }
    EXPECT_EQ(selected, 9);
}

// The sheet page: margins typed in millimetres for right and left pages,
// a user-defined paper size; Apply stores them in the master pages; with
// "Save as Default for New Manuscripts" they become the program's defaults.
TEST_F(PageSetupTest, SheetPageAppliesMastersAndSavesDefaults)
{
    gUserUnits = 1;
    document_->settings.facingPages = 1;
    document_->settings.rightPageFirst = 1;
    document_->settings.customWidthBcd = Bcd("21.00");
    document_->settings.customHeightBcd = Bcd("29.70");
    document_->previousSettings = document_->settings;
    std::string group, width, shownAfterSwitch;
    // The order matters: 20 is typed while the right-hand margins are shown, button 3488 switches
    // to the left-hand ones, and 25 then belongs to those. Fields 4268 and 4267, the custom width
    // and height, are typed after paper row 0 is chosen, and the default box is ticked before
    // Apply, which is when it is read.
    RunWhenTheDialogOpens({
        [](win::HWND sheet) { win::EnableWindow(PageOf(sheet), 1); },
        [&](win::HWND sheet) {
            group = Text(PageOf(sheet), 1075);
            width = Text(PageOf(sheet), 4268);
        },
        TypeOnPage(kLeftMargin, "20"),
        [&](win::HWND sheet) {
            win::SendMessage(win::GetDlgItem(PageOf(sheet), 3488), win::BM_CLICK, 0, 0);
            shownAfterSwitch = Text(PageOf(sheet), kLeftMargin);
        },
        TypeOnPage(kLeftMargin, "25"),
        ChoosePaper(0, true),
        TypeOnPage(4268, "200"),
        TypeOnPage(4267, "250"),
        [](win::HWND sheet) { win::CheckDlgButton(PageOf(sheet), 3451, win::BST_CHECKED); },
        ApplyPage(),
        EndPage(),
    });
    RunSheetPage();
    EXPECT_EQ(group, "Margins (millimeters)");
    EXPECT_EQ(width, "210.0") << "21 cm in millimetres";
    // If the switch of sides did not refill the field, it would still show the 20 just typed for
    // the right-hand pages.
    EXPECT_NE(shownAfterSwitch, "20") << "the left pages show their own margins";
    EXPECT_EQ(document_->rightMasterPage.margin.margins[0], Bcd("2.00"));
    EXPECT_EQ(document_->leftMasterPage.margin.margins[0], Bcd("2.50"));
    EXPECT_EQ(document_->settings.paperSize, 0);
    EXPECT_EQ(document_->settings.customWidthBcd, Bcd("20.00"));
    EXPECT_EQ(document_->settings.customHeightBcd, Bcd("25.00"));
    EXPECT_EQ(document_->firstPage.margin.margins[0], Bcd("2.00")) << "the first page is right-hand";

    EXPECT_EQ(gDefaultDocumentSettings.paperSize, 0);
    EXPECT_EQ(gDefaultDocumentSettings.customWidthBcd, Bcd("20.00"));
    // Reads the stored bytes back and decodes them separately, so the check covers what a later
    // start of the program would load and not just the global in memory. ReadSettingBinary returns
    // 0 on success.
    std::uint8_t block[DocumentSettings::kSize] = {};
    ASSERT_EQ(ReadSettingBinary("Options", "CDocument", block, sizeof block), 0);
    DocumentSettings stored;
    stored.Read(block);
    EXPECT_EQ(stored.paperSize, 0);
    EXPECT_EQ(stored.customHeightBcd, Bcd("25.00"));
    char text[16] = {};
    // The default margins are stored as text in centimetres, one value for each margin and side,
    // so 20 mm on the right-hand pages reads "2.00" here.
    ReadSettingString("Options", "RMarginLeft", "", text, sizeof text);
    EXPECT_STREQ(text, "2.00");
    ReadSettingString("Options", "LMarginLeft", "", text, sizeof text);
    EXPECT_STREQ(text, "2.50");
}

// Switching to single-sided makes the first page right-hand and shows the
// right-hand margins.
TEST_F(PageSetupTest, SingleSidedShowsTheRightHandMargins)
{
    gUserUnits = 1;
    document_->settings.facingPages = 1;
    // With facing pages and a left-hand first page the dialog opens on the left margins, so 3.00
    // cm is shown as 30 at first. After the click on 1324 the right-hand 1.00 cm appears as 10.
    document_->settings.rightPageFirst = 0;
    document_->rightMasterPage.margin.margins[0] = Bcd("1.00");
    document_->leftMasterPage.margin.margins[0] = Bcd("3.00");
    document_->previousSettings = document_->settings;
    std::string before, after;
    bool sidesEnabled = true;
    RunWhenTheDialogOpens({
        [](win::HWND sheet) { win::EnableWindow(PageOf(sheet), 1); },
        [&](win::HWND sheet) { before = Text(PageOf(sheet), kLeftMargin); },
        [&](win::HWND sheet) {
            win::SendMessage(win::GetDlgItem(PageOf(sheet), 1324), win::BM_CLICK, 0, 0);
            after = Text(PageOf(sheet), kLeftMargin);
            sidesEnabled = win::IsWindowEnabled(win::GetDlgItem(PageOf(sheet), 3488)) != 0;
        },
        EndPage(),
    });
    RunSheetPage();
    EXPECT_EQ(before, "30");
    EXPECT_EQ(after, "10");
    EXPECT_FALSE(sidesEnabled);
    // No Apply was sent, so the switch is looked for in previousSettings, the copy the page edits.
    EXPECT_EQ(document_->previousSettings.rightPageFirst, 1);
}

} // namespace

namespace
{

// The white page of the sample inside the sample area: its width and height.
win::SIZE SamplePage(win::HWND page)
{
    const win::HWND area = win::GetDlgItem(page, 1080);
    // Every control repaints, the sample area too.
    for (win::HWND child = win::GetWindow(page, win::GW_CHILD); child; child = win::GetWindow(child, win::GW_HWNDNEXT))
    {
        win::InvalidateRect(child, nullptr, 1);
        win::UpdateWindow(child);
    }
    win::test::Image image = win::test::ComposedWindow(win::GetAncestor(page, win::GA_ROOT));
    win::RECT box{};
    win::GetWindowRect(area, &box);
    win::RECT root{};
    win::GetWindowRect(win::GetAncestor(page, win::GA_ROOT), &root);
    int right = -1;
    int bottom = -1;
    for (int y = box.top; y < box.bottom; ++y)
        for (int x = box.left; x < box.right; ++x)
            if (image.At(x - root.left, y - root.top) == 0xFFFFFF)
            {
                right = std::max(right, x - box.left);
                bottom = std::max(bottom, y - box.top);
            }
    // One of the two turns the last offset into a count, and the other adds the frame's far edge:
    // a last white pixel at offset 60 gives a width of 62.
    return win::SIZE{right + 2, bottom + 2}; // the black frame around the white
}

TEST_F(PageSetupTest, TheSampleShowsThePaperTheWayItTurns)
{
    win::SIZE portrait{};
    win::SIZE landscape{};
    RunWhenTheDialogOpens({
        [](win::HWND sheet) { win::EnableWindow(PageOf(sheet), 1); },
        [&](win::HWND sheet) {
            win::UpdateWindow(PageOf(sheet));
            portrait = SamplePage(PageOf(sheet));
            win::SendMessage(win::GetDlgItem(PageOf(sheet), 1057), win::BM_CLICK, 0, 0);
            win::UpdateWindow(PageOf(sheet));
            landscape = SamplePage(PageOf(sheet));
        },
        EndPage(),
    });
    RunSheetPage();
    // Letter: 2159 x 2794.
    EXPECT_GT(portrait.cy, portrait.cx);
    // The drawn page must keep the paper's proportions: a width of 85 pixels asks for a height of
    // 85 * 2794 / 2159 = 110. Three pixels either way allow for rounding and the frame.
    EXPECT_NEAR(portrait.cx * 2794.0 / 2159.0, portrait.cy, 3.0);
    EXPECT_GT(landscape.cx, landscape.cy);
    EXPECT_NEAR(landscape.cy * 2794.0 / 2159.0, landscape.cx, 3.0);
}

} // namespace

namespace
{

// Asks the property sheet for its current page, since a real sheet has children besides the page,
// such as its buttons.
win::HWND SheetPage(win::HWND sheet)
{
    return reinterpret_cast<win::HWND>(win::SendMessage(sheet, win::PSM_GETCURRENTPAGEHWND, 0, 0));
}

// Clicks the middle of the control through the simulated mouse, then handles the mouse messages
// that this queued. The sheet gets the first chance at each message through IsDialogMessage, and
// what it declines is dispatched normally. Other kinds of message stay in the queue for the
// running modal loop.
void ClickControl(win::HWND sheet, win::HWND control)
{
    ASSERT_NE(control, nullptr);
    win::RECT box{};
    win::GetWindowRect(control, &box);
    win::test::Click((box.left + box.right) / 2, (box.top + box.bottom) / 2);
    win::MSG msg;
    while (win::PeekMessage(&msg, nullptr, win::WM_MOUSEFIRST, win::WM_MOUSELAST, win::PM_REMOVE))
        if (!win::IsDialogMessage(sheet, &msg))
        {
            win::TranslateMessage(&msg);
            win::DispatchMessage(&msg);
        }
}

// The page opens first in the document's sheet; a margin typed there and
// the sheet's OK reach the master page and its pages in the sheet's one
// undo step; Cancel leaves the margins.
TEST_F(PageSetupTest, InTheDocumentSheetOkAppliesAndCancelDoesNot)
{
    gUserUnits = 1;
    const auto before = Margins(document_->rightMasterPage);
    // Cancel comes first on purpose: the margins read before the loop are what it is compared
    // with, and the OK round changes them.
    for (const int button : {win::IDCANCEL, win::IDOK})
    {
        SCOPED_TRACE(button);
        RecordUndoStep(document_);
        const int steps = UndoChainLength(document_->pool->undoChain);
        bool pageFirst = false;
        RunWhenTheDialogOpens({
            [&](win::HWND sheet) { pageFirst = win::GetDlgItem(SheetPage(sheet), kPaperList) != nullptr; },
            [](win::HWND sheet) {
                const win::HWND edit = win::GetDlgItem(SheetPage(sheet), kLeftMargin);
                win::SetFocus(edit);
                // Selects the whole text so that the typed characters replace the old margin
                // instead of being added to it.
                win::SendMessage(edit, win::EM_SETSEL, 0, -1);
                for (const char c : std::string("22.5"))
                    win::test::TypeChar(c);
            },
            [button](win::HWND sheet) { ClickControl(sheet, win::GetDlgItem(sheet, button)); },
        });
        EXPECT_EQ(DocumentPropertiesSheet(view_, "Properties", nullptr), button == win::IDOK ? 1 : 0);
        // Shows that the script was played to its end; a sheet that closed early would leave steps
        // behind.
        EXPECT_EQ(gNextStep, gSteps.size());
        EXPECT_TRUE(pageFirst);
        if (button == win::IDCANCEL)
        {
            EXPECT_EQ(Margins(document_->rightMasterPage), before);
            EXPECT_EQ(UndoChainLength(document_->pool->undoChain), steps);
        }
        else
        {
            EXPECT_EQ(document_->rightMasterPage.margin.margins[0], Bcd("2.25"));
            EXPECT_EQ(document_->firstPage.margin.margins[0], Bcd("2.25"));
            EXPECT_EQ(UndoChainLength(document_->pool->undoChain), steps + 1);
        }
    }
}

} // namespace

namespace
{

// Printer... lists the papers of the printer chosen there; the document
// keeps its own printer.
TEST_F(PageSetupTest, PrinterButtonListsTheChosenPrintersPapers)
{
    // Read before the printer list is replaced, so the document already has the file device when
    // the new printer appears and the last check can tell whether it kept it.
    const PrintSettings* own = DocumentPrintSettings(document_);
    ASSERT_NE(own, nullptr);
    ASSERT_STREQ(own->deviceName, win::kPrintToFileDevice);
    win::SetCommonDialogPrinters([] {
        // This printer reports a name and no papers, which is the case where the list is expected
        // to offer every row of the paper table, envelopes included.
        win::PrinterInfo shelf;
        shelf.name = shelf.description = "Shelf";
        shelf.isDefault = true;
        return std::vector<win::PrinterInfo>{shelf};
    });
    auto envelopes = [](win::HWND page) {
        const win::HWND list = win::GetDlgItem(page, kPaperList);
        const int count = static_cast<int>(win::SendMessage(list, win::CB_GETCOUNT, 0, 0));
        for (int i = 0; i < count; ++i)
        {
            char text[96] = {};
            win::SendMessage(list, win::CB_GETLBTEXT, i, reinterpret_cast<win::LPARAM>(text));
            if (std::string(text) == "Envelope #10")
                return true;
        }
        return false;
    };
    // Both flags start at the opposite of what is expected, so a step that never runs makes the
    // test fail.
    bool before = true;
    bool after = false;
    RunWhenTheDialogOpens({
        [](win::HWND sheet) { win::EnableWindow(PageOf(sheet), 1); },
        [&](win::HWND sheet) {
            before = envelopes(PageOf(sheet));
            // The printer dialog runs inside this step: the script goes on
            // in its loop, and the next step answers it.
            win::PostMessage(gScriptWindow, win::WM_APP, 0, 0);
            win::SendMessage(win::GetDlgItem(PageOf(sheet), 1026), win::BM_CLICK, 0, 0);
            // By now the printer dialog has been answered, so the list is read with the newly
            // chosen printer's papers.
            after = envelopes(PageOf(sheet));
        },
        Press(win::VK_RETURN),
        EndPage(),
    });
    RunSheetPage();
    EXPECT_FALSE(before) << "the file printer takes no envelopes";
    EXPECT_TRUE(after) << "a printer that names no papers offers the whole table";
    EXPECT_STREQ(DocumentPrintSettings(document_)->deviceName, win::kPrintToFileDevice);
}

} // namespace

namespace
{

// Without a printer there is no device description: Set Margins does nothing.
TEST_F(PageSetupTest, WithoutAPrinterSetMarginsDoesNothing)
{
    // Takes away the print settings that SetUp prepared, which leaves Set Margins without a device
    // to describe the page.
    ClearPrintSettings(&gPrinterSettings);
    view_->location.page = &document_->firstPage;
    const auto margins = Margins(document_->firstPage);
    bool opened = false;
    RunWhenTheDialogOpens({[&](win::HWND dialog) { opened = win::GetDlgItem(dialog, kLeftMargin) != nullptr; }});
    ClearDocumentModified(document_);
    EXPECT_EQ(RunPageSetup(view_), 0);
    EXPECT_FALSE(opened);
    EXPECT_EQ(Margins(document_->firstPage), margins);
    EXPECT_EQ(document_->pool->changeCount, 0u);
    // The dialog never opened, so the queued step was not used up; it is dropped here so that no
    // later dialog plays it.
    gSteps.clear();
}

} // namespace

namespace
{

// A picture of the page in the document's sheet: its controls and the
// sample page with its little staves ($VELMORA_SHOTS keeps it).
TEST_F(PageSetupTest, ThePageDrawsItsControlsAndSample)
{
    win::test::Image picture;
    std::size_t staffPixels = 0;
    // The picture is taken in the first step, while the sheet is still on the screen; the second
    // step cancels, so the document is not touched.
    RunWhenTheDialogOpens({[&](win::HWND sheet) {
                               picture = window_picture::Picture(sheet);
                               const win::HWND area = win::GetDlgItem(SheetPage(sheet), 1080);
                               win::RECT box{};
                               win::GetWindowRect(area, &box);
                               win::RECT top{};
                               win::GetWindowRect(sheet, &top);
                               for (int y = box.top; y < box.bottom; ++y)
                                   for (int x = box.left; x < box.right; ++x)
                                       staffPixels += picture.At(x - top.left, y - top.top) == 0x808080;
                           },
                           [](win::HWND sheet) { ClickControl(sheet, win::GetDlgItem(sheet, win::IDCANCEL)); }});
    DocumentPropertiesSheet(view_, "Properties", nullptr);
    // The limits are low on purpose: they tell a drawn sheet from a blank one without tying the
    // test to an exact layout.
    EXPECT_GT(win::test::InkPixels(picture), 500u);
    EXPECT_GT(staffPixels, 100u);
    window_picture::Keep(picture, "page-setup-sheet");
}

} // namespace

} // namespace page_setup_test
