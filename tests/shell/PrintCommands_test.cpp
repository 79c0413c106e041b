// File/Print driven through the Print dialog and the print-file dialog with
// injected keys, printing to a PDF file as the file printer does.
#include "shell/PrintCommands.h"

#include "model/OpenFile.h"
#include "model/ScorePage.h"
#include "model/ScoreObject.h"
#include "render/ViewDeviceServices.h"
#include "render/StaffRow.h"
#include "render/PageGeometry.h"
#include "render/PaginationPages.h"
#include "render/PrintSettings.h"
#include "shell/PageSetup.h"
#include "shell/UserInterfaceServices.h"
#include "render/Print.h"
#include "render/SystemPlacement.h"
#include "tests/PrivateCups.h"
#include "tests/shell/DialogScript.h"
#include "tests/view/PaintedScoreFixture.h"
#include "shell/ProgramCursors.h"
#include "view/NewScoreView.h"
#include "view/ScoreView.h"
#include "view/ScrollView.h"
#include "view/ViewLocation.h"
#include "view/ViewServices.h"
#include "win/commdlg.h"
#include "win/input.h"
#include "win/dialog.h"
#include "win/window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <unistd.h>

namespace
{
using namespace dialog_script;

std::string PdfInfo(const std::string& path)
{
    std::string out;
    if (FILE* pipe = ::popen(("pdfinfo '" + path + "' 2>&1").c_str(), "r"))
    {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe))
            out += buffer;
        ::pclose(pipe);
    }
    return out;
}

// A step that only lets the dialog's loop run once more before the next.
Step Settle()
{
    return [](win::HWND) {};
}

class PrintCommandTest : public PaintedScoreFixture
{
  protected:
    void SetUp() override
    {
        PaintedScoreFixture::SetUp();
        if (std::system("command -v pdfinfo >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "pdfinfo (poppler-utils) is needed to read the PDF";
        win::test::ResetWindowing();
        win::SetCommonDialogPrinters([] { return std::vector<win::PrinterInfo>{}; });
        saved_ = gPrinterSettings;
        gPrinterSettings = PrintSettings{};
        ResetPrintSettings(&gPrinterSettings);
        gPrintFolder[0] = '\0';
        char pattern[] = "/tmp/velmora-print-command-XXXXXX";
        ASSERT_NE(nullptr, ::mkdtemp(pattern));
        folder_ = pattern;
    }
    void TearDown() override
    {
        if (document)
            document->title = savedTitle_;
        ClearPrintSettings(&gPrinterSettings);
        gPrinterSettings = saved_;
        win::SetCommonDialogPrinters({});
        gSteps.clear();
        if (!folder_.empty())
            std::filesystem::remove_all(folder_);
        PaintedScoreFixture::TearDown();
    }
    // The score as if opened from a file in the test's folder.
    void NameScore(const char* file)
    {
        savedTitle_ = document->title;
        path_ = folder_ + "/" + file;
        document->title = path_.data();
    }
    std::string folder_;
    std::string path_;
    char* savedTitle_ = nullptr;
    PrintSettings saved_;
};

TEST_F(PrintCommandTest, TheDialogsPrintTheScoreToAPdfBesideIt)
{
    MakePaintedScore(2, 8);
    document->settings.paperSize = 1;
    document->settings.orientation = 1;
    NameScore("Song.vl");
    // The file printer is the only one: the Print dialog prints to a file
    // and the file dialog proposes the score's name with ".pdf".
    RunWhenTheDialogOpens({
        Press(win::VK_RETURN),
        Settle(),
        Press(win::VK_RETURN),
    });
    EXPECT_EQ(0, PrintScore(view));
    const std::string pdf = folder_ + "/Song.pdf";
    ASSERT_TRUE(std::filesystem::exists(pdf));
    const std::string info = PdfInfo(pdf);
    EXPECT_NE(std::string::npos, info.find("Pages:           1")) << info;
    EXPECT_NE(std::string::npos, info.find("612 x 792 pts")) << info;
}

TEST_F(PrintCommandTest, TheSampleScorePrintsThroughTheDialogs)
{
    // A copy of the bundled sample, opened as a user opens it.
    const std::string copy = folder_ + "/Prelude.vl";
    std::filesystem::copy_file(std::string(VELMORA_SOURCE_DIR) + "/samples/Prelude.vl", copy);
    ScoreView* sample = OpenFileByName(copy.c_str());
    ASSERT_NE(sample, nullptr);
    const struct
    {
        const char* pages; // typed into the page list, or null for All
        const char* pdf;
        const char* count;
    } cases[] = {{nullptr, "Prelude.pdf", "Pages:           2"},
                 {"1", "One.pdf", "Pages:           1"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.pdf);
        const std::string pdf = folder_ + "/" + c.pdf;
        std::vector<Step> steps;
        if (c.pages)
        {
            steps.push_back([](win::HWND dialog) {
                win::CheckRadioButton(dialog, 1056, 1058, 1057);
                win::SendMessage(dialog, win::WM_COMMAND, 1057, 0);
            });
            steps.push_back(Settle());
            steps.push_back(TypeInto(1167, c.pages));
            steps.push_back(Settle());
        }
        steps.push_back(Press(win::VK_RETURN));
        steps.push_back(Settle());
        steps.push_back(TypeInto(edt1, pdf.c_str()));
        steps.push_back(Press(win::VK_RETURN));
        RunWhenTheDialogOpens(std::move(steps));
        EXPECT_EQ(0, PrintScore(sample));
        ASSERT_TRUE(std::filesystem::exists(pdf));
        const std::string info = PdfInfo(pdf);
        EXPECT_NE(std::string::npos, info.find(c.count)) << info;
        EXPECT_NE(std::string::npos, info.find("612 x 792 pts")) << info;
    }
    CloseViewWindow(sample);
}

// A page image from pdftoppm: gray bytes, row by row.
struct PageImage
{
    int width = 0;
    int height = 0;
    std::vector<unsigned char> gray;
};

PageImage RenderPage(const std::string& pdf, int page, const std::string& prefix)
{
    const std::string n = std::to_string(page);
    const std::string command = "pdftoppm -gray -r 72 -f " + n + " -l " + n + " -singlefile '" + pdf +
                                "' '" + prefix + "' 2>&1";
    PageImage image;
    if (std::system(command.c_str()) != 0)
        return image;
    std::ifstream in(prefix + ".pgm", std::ios::binary);
    std::string magic;
    int maximum = 0;
    in >> magic >> image.width >> image.height >> maximum;
    in.get();
    if (magic != "P5" || maximum != 255 || image.width <= 0 || image.height <= 0)
        return {};
    image.gray.resize(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height));
    in.read(reinterpret_cast<char*>(image.gray.data()), static_cast<std::streamsize>(image.gray.size()));
    return in ? image : PageImage{};
}

// The rows of long horizontal lines (a dark run over a third of the page's
// width), adjacent rows taken as one line at their top.
std::vector<int> LongLines(const PageImage& image)
{
    // A thick bar (a multi-measure rest) lies over the middle staff line:
    // its middle row stands for that line.
    constexpr int kThickest = 3;
    std::vector<int> lines;
    int start = -1;
    const auto close = [&](int y)
    {
        if (start >= 0)
            lines.push_back(y - start <= kThickest ? start : (start + y - 1) / 2);
        start = -1;
    };
    for (int y = 0; y < image.height; ++y)
    {
        int run = 0;
        int longest = 0;
        for (int x = 0; x < image.width; ++x)
        {
            run = image.gray[static_cast<std::size_t>(y) * image.width + x] < 160 ? run + 1 : 0;
            longest = std::max(longest, run);
        }
        if (longest * 3 > image.width)
        {
            if (start < 0)
                start = y;
        }
        else
            close(y);
    }
    close(image.height);
    return lines;
}

// Staves among the lines: five lines at one spacing (within a pixel).
int Staves(const std::vector<int>& lines)
{
    int staves = 0;
    for (std::size_t i = 0; i + 4 < lines.size();)
    {
        const int gap = lines[i + 1] - lines[i];
        bool even = gap > 1;
        for (std::size_t k = 1; k < 4; ++k)
            even = even && std::abs(lines[i + k + 1] - lines[i + k] - gap) <= 1;
        if (even)
        {
            ++staves;
            i += 5;
        }
        else
            ++i;
    }
    return staves;
}

constexpr char kQueueName[] = "VelmoraScoreQueue";

// The score printed through the Print dialog to a CUPS queue of a
// scheduler the test starts (tests/PrivateCups.h): the queue's file is the
// PDF the program sent, with every page of the score.
class PrintQueueTest : public PrintCommandTest
{
  protected:
    void SetUp() override
    {
        PrintCommandTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        if (const std::string missing = private_cups::MissingPrograms(); !missing.empty())
            GTEST_SKIP() << missing;
        ASSERT_EQ(scheduler_.Start(kQueueName), "");
        // The dialog offers the private scheduler's queue only, as the
        // default; the machine's own queues and defaults play no part.
        win::SetCommonDialogPrinters(
            []
            {
                std::vector<win::PrinterInfo> queues;
                for (win::PrinterInfo p : win::ListPrinters())
                    if (p.name == kQueueName)
                    {
                        p.isDefault = true;
                        queues.push_back(p);
                    }
                return queues;
            });
    }
    void TearDown() override
    {
        scheduler_.Stop();
        PrintCommandTest::TearDown();
    }
    private_cups::Scheduler scheduler_;
};

TEST_F(PrintQueueTest, TheSampleScorePrintsToAQueueWithEveryPage)
{
    const std::string copy = folder_ + "/Prelude.vl";
    std::filesystem::copy_file(std::string(VELMORA_SOURCE_DIR) + "/samples/Prelude.vl", copy);
    ScoreView* sample = OpenFileByName(copy.c_str());
    ASSERT_NE(sample, nullptr);
    int lowest = 0;
    int highest = 0;
    DocumentPageNumberRange(sample->document, &lowest, &highest);
    const int pages = highest - lowest + 1;
    ASSERT_GE(pages, 2) << "the sample has more than one page";

    // The user picks the queue in the dialog: OK prints to it, with no
    // file dialog.
    std::string chosen;
    bool toFile = true;
    RunWhenTheDialogOpens({
        [](win::HWND dialog) {
            const win::LRESULT at =
                win::SendDlgItemMessage(dialog, cmb4, win::CB_FINDSTRINGEXACT, static_cast<win::WPARAM>(-1),
                                        reinterpret_cast<win::LPARAM>(kQueueName));
            win::SendDlgItemMessage(dialog, cmb4, win::CB_SETCURSEL, static_cast<win::WPARAM>(at), 0);
            win::SendMessage(dialog, win::WM_COMMAND, static_cast<win::WPARAM>(win::MAKELONG(cmb4, win::CBN_SELCHANGE)),
                             reinterpret_cast<win::LPARAM>(win::GetDlgItem(dialog, cmb4)));
        },
        Settle(),
        [&](win::HWND dialog) {
            char text[128] = {};
            win::GetDlgItemText(dialog, cmb4, text, sizeof text);
            chosen = text;
            toFile = win::IsDlgButtonChecked(dialog, chx1) != 0;
        },
        Press(win::VK_RETURN),
    });
    EXPECT_EQ(0, PrintScore(sample));
    // Staff rows each printed page should show: its systems' five-line
    // staves (the one-line percussion staff is not counted below).
    int fiveLineStaves = 0;
    for (int s = 1; s <= sample->document->staffCount; ++s)
    {
        const int lines = sample->document->StaffAt(s)->LineCount();
        fiveLineStaves += lines == 0 || lines == 5;
    }
    ASSERT_EQ(fiveLineStaves, 2);
    std::vector<int> rows;
    for (ScorePage* p = &sample->document->firstPage; p; p = NextPage(p))
        rows.push_back(static_cast<int>(Systems(p).size()) * fiveLineStaves);
    CloseViewWindow(sample);
    EXPECT_EQ(chosen, kQueueName);
    EXPECT_FALSE(toFile);
    ASSERT_TRUE(scheduler_.WaitForJob()) << scheduler_.LogTail();

    const std::string pdf = scheduler_.JobFile();
    const std::string info = PdfInfo(pdf);
    EXPECT_NE(std::string::npos, info.find("Pages:           " + std::to_string(pages))) << info;
    EXPECT_NE(std::string::npos, info.find("612 x 792 pts")) << info;
    EXPECT_NE(std::string::npos, scheduler_.ErrorLog().find("media=na_letter_8.5x11in"));

    // Each page shows its music: the staves of its systems, five evenly
    // spaced lines each.
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(pages));
    for (int page = 1; page <= pages; ++page)
    {
        SCOPED_TRACE("page " + std::to_string(page));
        const PageImage image = RenderPage(pdf, page, folder_ + "/page");
        ASSERT_EQ(image.width, 612);
        ASSERT_EQ(image.height, 792);
        EXPECT_EQ(Staves(LongLines(image)), rows[static_cast<std::size_t>(page - 1)]);
    }
}

TEST_F(PrintCommandTest, AListTypedInTheDialogChoosesThePages)
{
    MakePaintedScore(2, 8);
    NameScore("List.vl");
    RunWhenTheDialogOpens({
        [](win::HWND dialog) { win::CheckRadioButton(dialog, 1056, 1058, 1057);
                               win::SendMessage(dialog, win::WM_COMMAND, 1057, 0); },
        Settle(),
        TypeInto(1167, "1, 1"),
        Settle(),
        Press(win::VK_RETURN),
        // The file dialog offers PDF files.
        [](win::HWND dialog) {
            char title[64] = {};
            win::GetWindowText(dialog, title, sizeof title);
            EXPECT_STREQ("Save Print File", title);
            char filter[64] = {};
            win::GetDlgItemText(dialog, cmb1, filter, sizeof filter);
            EXPECT_STREQ(" Print (*.pdf)", filter);
        },
        Press(win::VK_RETURN),
    });
    EXPECT_EQ(0, PrintScore(view));
    const std::string info = PdfInfo(folder_ + "/List.pdf");
    EXPECT_NE(std::string::npos, info.find("Pages:           2")) << info;
}

TEST_F(PrintCommandTest, EvenPagesOfAOnePageScorePrintNothingAndSayNothing)
{
    MakePaintedScore(2, 8);
    NameScore("Even.vl");
    RunWhenTheDialogOpens({
        [](win::HWND dialog) { win::CheckRadioButton(dialog, 1069, 1071, 1070);
                               win::SendMessage(dialog, win::WM_COMMAND, 1070, 0); },
        Settle(),
        Press(win::VK_RETURN),
        Settle(),
        Press(win::VK_RETURN),
    });
    EXPECT_EQ(0, PrintScore(view));
    EXPECT_FALSE(std::filesystem::exists(folder_ + "/Even.pdf"));
}

TEST_F(PrintCommandTest, AWrongListKeepsTheDialogOpenAndCancelPrintsNothing)
{
    MakePaintedScore(2, 8);
    NameScore("Wrong.vl");
    ClearMessageBoxTexts();
    SetMessageBoxAnswer(1);
    std::string stillOpen;
    RunWhenTheDialogOpens({
        [](win::HWND dialog) { win::CheckRadioButton(dialog, 1056, 1058, 1057);
                               win::SendMessage(dialog, win::WM_COMMAND, 1057, 0); },
        Settle(),
        TypeInto(1167, "1 4"),
        Settle(),
        Press(win::VK_RETURN),
        Settle(),
        [&stillOpen](win::HWND dialog) {
            char title[64] = {};
            win::GetWindowText(dialog, title, sizeof title);
            stillOpen = title;
        },
        Press(win::VK_ESCAPE),
    });
    EXPECT_EQ(1, PrintScore(view));
    SetMessageBoxAnswer(0);
    EXPECT_EQ("Print", stillOpen);
    const std::vector<std::string> boxes = RecentMessageBoxTexts();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ("Page 4 not found in document.", boxes.back());
    EXPECT_STREQ("User canceled print.", LastStatusText(0));
    EXPECT_TRUE(std::filesystem::is_empty(folder_));
}

TEST_F(PrintCommandTest, CancelInTheAbortDialogStopsTheJobBetweenPages)
{
    MakePaintedScore(2, 36);
    NameScore("Stopped.vl");
    const int zoom = view->zoom;
    const win::POINT origin = view->scrollOrigin;
    bool dialogShown = false;
    RunWhenTheDialogOpens({
        Press(win::VK_RETURN),
        Settle(),
        Press(win::VK_RETURN),
        // Runs from the abort procedure after the first page.
        [&dialogShown](win::HWND) {
            dialogShown = gPrintAbortDialog != nullptr;
            if (gPrintAbortDialog)
                win::SendMessage(gPrintAbortDialog, win::WM_COMMAND, win::IDCANCEL, 0);
        },
    });
    EXPECT_EQ(1, PrintScore(view));
    EXPECT_TRUE(dialogShown);
    EXPECT_TRUE(gPrintUserAbort);
    EXPECT_EQ(nullptr, gPrintAbortDialog);
    EXPECT_FALSE(std::filesystem::exists(folder_ + "/Stopped.pdf")) << "an abandoned job leaves no file";
    EXPECT_EQ(zoom, view->zoom);
    EXPECT_EQ(origin.x, view->scrollOrigin.x);
    EXPECT_EQ(origin.y, view->scrollOrigin.y);
}

// Blank pages at the end of the score are deleted before the job: the
// PDF has the pages with music only.
TEST_F(PrintCommandTest, EmptyPagesAtTheEndAreNotPrinted)
{
    MakePaintedScore(2, 8);
    ScorePage* last = &document->firstPage;
    while (last->next)
        last = static_cast<ScorePage*>(last->next);
    ASSERT_EQ(2, InsertPages(document, view, last, 2, 1, 1));
    view->location.page = &document->firstPage;
    NameScore("Trimmed.vl");
    RunWhenTheDialogOpens({
        Press(win::VK_RETURN),
        Settle(),
        Press(win::VK_RETURN),
    });
    EXPECT_EQ(0, PrintScore(view));
    EXPECT_EQ(nullptr, document->firstPage.next) << "the blank pages are gone";
    const std::string info = PdfInfo(folder_ + "/Trimmed.pdf");
    EXPECT_NE(std::string::npos, info.find("Pages:           1")) << info;
}

// Page setup on a master page chooses A3; the printed score is on A3.
TEST_F(PrintCommandTest, PaperChosenInPageSetupIsThePrintedPaper)
{
    MakePaintedScore(2, 8);
    NameScore("Large.vl");
    view->location.page = &document->rightMasterPage;
    RunWhenTheDialogOpens({
        [](win::HWND dialog) {
            const win::HWND list = win::GetDlgItem(dialog, 1137);
            const int count = static_cast<int>(win::SendMessage(list, win::CB_GETCOUNT, 0, 0));
            for (int i = 0; i < count; ++i)
                if (win::SendMessage(list, win::CB_GETITEMDATA, i, 0) == 8)
                    win::SendMessage(list, win::CB_SETCURSEL, i, 0);
        },
        Press(win::VK_RETURN),
    });
    EXPECT_EQ(0, RunPageSetup(view)) << "the hook applied the change; nothing is left for the end";
    EXPECT_EQ(8, document->settings.paperSize);
    view->location.page = &document->firstPage;
    RunWhenTheDialogOpens({
        Press(win::VK_RETURN),
        Settle(),
        Press(win::VK_RETURN),
    });
    EXPECT_EQ(0, PrintScore(view));
    const std::string info = PdfInfo(folder_ + "/Large.pdf");
    EXPECT_NE(std::string::npos, info.find("841.89 x 1190.55 pts")) << info;
}

// What the job holds while the printer paints: read from the abort
// procedure after the first page.
struct JobState
{
    bool seen = false;
    int frozen = -1;
    int lyricConnectors = -1;
    bool waitCursor = false;
    bool printing = false;
    std::string pageField;
    int spacing = -1;
    int printDialog = -1;
    int ossia = -1;
    int hidden = -1;
    bool infoDC = true;
};

Step ReadJobState(JobState* state, ScoreView* view)
{
    return [state, view](win::HWND) {
        state->seen = gPrintAbortDialog != nullptr;
        state->frozen = gViewPaintFrozen;
        state->lyricConnectors = view->lyricConnectors;
        const win::HCURSOR wait = gWaitCursor ? gWaitCursor : win::LoadCursor(nullptr, win::IDC_WAIT);
        state->waitCursor = win::GetCursor() == wait;
        state->printing = gRenderTargetDC != nullptr;
        char text[32] = {};
        if (gPrintAbortDialog)
            win::GetDlgItemText(gPrintAbortDialog, 4297, text, sizeof text);
        state->pageField = text;
        state->spacing = gTextSpacingReference;
        state->printDialog = gPrintDialogSpacingReference;
        state->ossia = gOssiaStaves;
        state->hidden = gShowHidden;
        state->infoDC = view->informationDC != nullptr;
    };
}

// While the pages are painted the views are frozen, the lyric connectors
// of a score formatted with lyrics are on and the wait cursor shows; the
// abort dialog knows the page. Afterwards the view is back on the page
// it showed, at its zoom and scroll position.
TEST_F(PrintCommandTest, TheJobHoldsTheViewAndGivesItBackOnItsPage)
{
    MakePaintedScore(2, 36);
    ASSERT_GE(Pages().size(), 2u);
    NameScore("Held.vl");
    document->settings.engravingFlags |= 0x80;
    view->lyricConnectors = 0;
    ScorePage* second = Pages()[1];
    view->layoutPage = second;
    SetViewLocationToPage(view, second);
    view->scrollOrigin = {kPageLeftOrigin + 512, kPageTopOrigin + 1024};
    const int zoom = view->zoom;
    const win::HCURSOR arrow = win::LoadCursor(nullptr, win::IDC_ARROW);
    win::SetCursor(arrow);
    JobState during;
    RunWhenTheDialogOpens({
        // All pages rather than the current one.
        [](win::HWND dialog) { win::CheckRadioButton(dialog, 1056, 1058, 1056);
                               win::SendMessage(dialog, win::WM_COMMAND, 1056, 0); },
        Press(win::VK_RETURN),
        Settle(),
        Press(win::VK_RETURN),
        ReadJobState(&during, view),
    });
    EXPECT_EQ(0, PrintScore(view));
    ASSERT_TRUE(during.seen) << "the abort dialog stands while the pages print";
    EXPECT_EQ(1, during.frozen);
    EXPECT_EQ(1, during.lyricConnectors);
    EXPECT_TRUE(during.waitCursor);
    EXPECT_TRUE(during.printing);
    EXPECT_EQ("0", during.pageField) << "the index of the first page";
    EXPECT_EQ(0, gViewPaintFrozen);
    EXPECT_EQ(0, view->lyricConnectors);
    EXPECT_EQ(arrow, win::GetCursor());
    EXPECT_EQ(nullptr, gRenderTargetDC);
    EXPECT_EQ(second, view->location.page);
    EXPECT_EQ(zoom, view->zoom);
    EXPECT_EQ(kPageLeftOrigin + 512, view->scrollOrigin.x);
    EXPECT_EQ(kPageTopOrigin + 1024, view->scrollOrigin.y);
    // Every page left after the blank ones at the end were dropped.
    const std::size_t pages = Pages().size();
    ASSERT_GE(pages, 2u);
    const std::string info = PdfInfo(folder_ + "/Held.pdf");
    EXPECT_NE(std::string::npos, info.find("Pages:           " + std::to_string(pages))) << info;
}

// A scroll view has no pages of its own: the job shows the real pages and
// the view stays in page view.
TEST_F(PrintCommandTest, AScrollViewPrintsTheRealPagesAndStaysInPageView)
{
    MakePaintedScore(2, 36);
    NameScore("Scrolled.vl");
    ScoreView::SwitchToScrollView(view);
    ASSERT_EQ(1, view->scrollView);
    RunWhenTheDialogOpens({
        [](win::HWND dialog) { win::CheckRadioButton(dialog, 1056, 1058, 1056);
                               win::SendMessage(dialog, win::WM_COMMAND, 1056, 0); },
        Press(win::VK_RETURN),
        Settle(),
        Press(win::VK_RETURN),
    });
    EXPECT_EQ(0, PrintScore(view));
    EXPECT_EQ(0, view->scrollView);
    EXPECT_NE(&view->scrollPage, view->location.page);
    const std::size_t pages = Pages().size();
    ASSERT_GE(pages, 1u);
    const std::string info = PdfInfo(folder_ + "/Scrolled.pdf");
    EXPECT_NE(std::string::npos, info.find("Pages:           " + std::to_string(pages))) << info;
}

// A document that cannot be started (no file can be made in the folder
// chosen) ends the job with the print error and its step.
TEST_F(PrintCommandTest, AJobThatCannotStartSaysPrintErrorWithItsStep)
{
    MakePaintedScore(2, 8);
    savedTitle_ = document->title;
    path_ = "/proc/Gone.vl";
    document->title = path_.data();
    RunWhenTheDialogOpens({
        Press(win::VK_RETURN),
        Settle(),
        Press(win::VK_RETURN),
    });
    EXPECT_EQ(1, PrintScore(view));
    EXPECT_STREQ("Print error 3", LastHintText());
    EXPECT_FALSE(std::filesystem::exists("/proc/Gone.pdf"));
    EXPECT_EQ(0, gViewPaintFrozen);
    EXPECT_EQ(nullptr, gPrintAbortDialog);
}

// Answers the dialog refuses with a message, keeping it open: too many
// listed pages, and collated copies outside 1 to 255.
TEST_F(PrintCommandTest, ListsAndCopiesOutOfBoundsKeepTheDialogOpen)
{
    MakePaintedScore(2, 8);
    NameScore("Bounds.vl");
    const Step chooseList = [](win::HWND dialog) {
        win::CheckRadioButton(dialog, 1056, 1058, 1057);
        win::SendMessage(dialog, win::WM_COMMAND, 1057, 0);
    };
    const Step collate = [](win::HWND dialog) {
        win::CheckDlgButton(dialog, 1041, win::BST_CHECKED);
        win::SendMessage(dialog, win::WM_COMMAND, 1041, 0);
    };
    const struct
    {
        const char* name;
        std::vector<Step> steps;
        const char* message;
    } cases[] = {
        {"seventeen pages", {chooseList, Settle(), TypeInto(1167, "1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1")},
         "At most 16 page numbers can be listed."},
        {"no copies", {collate, Settle(), TypeInto(1154, "0")}, "Copies: 1 to 255."},
        {"256 copies", {collate, Settle(), TypeInto(1154, "256")}, "Copies: 1 to 255."},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ClearMessageBoxTexts();
        SetMessageBoxAnswer(1);
        std::string stillOpen;
        std::vector<Step> steps = c.steps;
        steps.push_back(Settle());
        steps.push_back(Press(win::VK_RETURN));
        steps.push_back(Settle());
        steps.push_back([&stillOpen](win::HWND dialog) {
            char title[64] = {};
            win::GetWindowText(dialog, title, sizeof title);
            stillOpen = title;
        });
        steps.push_back(Press(win::VK_ESCAPE));
        RunWhenTheDialogOpens(steps);
        EXPECT_EQ(1, PrintScore(view));
        SetMessageBoxAnswer(0);
        EXPECT_EQ("Print", stillOpen);
        const std::vector<std::string> boxes = RecentMessageBoxTexts();
        ASSERT_FALSE(boxes.empty());
        EXPECT_EQ(c.message, boxes.back());
        EXPECT_TRUE(std::filesystem::is_empty(folder_));
    }
}

// The options that change what a page shows are off while the pages
// print and come back after; the printer's information context is made
// again only when text spacing follows the printer.
TEST_F(PrintCommandTest, ShowingOptionsAreOffForTheJobAndComeBack)
{
    MakePaintedScore(2, 8);
    NameScore("Options.vl");
    const std::uint8_t ossia = gOssiaStaves;
    const std::uint8_t hidden = gShowHidden;
    const std::uint8_t spacing = gTextSpacingReference;
    for (const std::uint8_t option : {std::uint8_t{1}, std::uint8_t{0}})
    {
        SCOPED_TRACE(option ? "text spacing from the printer" : "text spacing from the screen");
        gOssiaStaves = 1;
        gShowHidden = 1;
        gTextSpacingReference = option;
        DeleteViewInfoDC(view);
        CreateViewInfoDC(view, option != 0);
        ASSERT_EQ(option != 0, view->informationDC != nullptr);
        JobState during;
        // The page painter shows the printable area while the Print dialog
        // is open when text spacing follows the printer.
        int inDialog = -1;
        RunWhenTheDialogOpens({
            [&inDialog](win::HWND) { inDialog = gPrintDialogSpacingReference; },
            Press(win::VK_RETURN),
            Settle(),
            Press(win::VK_RETURN),
            ReadJobState(&during, view),
        });
        std::filesystem::remove(folder_ + "/Options.pdf");
        EXPECT_EQ(0, PrintScore(view));
        ASSERT_TRUE(during.seen);
        EXPECT_EQ(option, inDialog);
        EXPECT_EQ(0, during.printDialog);
        EXPECT_EQ(0, gPrintDialogSpacingReference);
        EXPECT_EQ(0, during.spacing);
        EXPECT_EQ(0, during.ossia);
        EXPECT_EQ(0, during.hidden);
        EXPECT_FALSE(during.infoDC);
        EXPECT_EQ(option, gTextSpacingReference);
        EXPECT_EQ(1, gOssiaStaves);
        EXPECT_EQ(1, gShowHidden);
        EXPECT_EQ(option != 0, view->informationDC != nullptr);
        EXPECT_TRUE(std::filesystem::exists(folder_ + "/Options.pdf"));
    }
    DeleteViewInfoDC(view);
    ReleaseDocumentPrintSettings(document);
    gOssiaStaves = ossia;
    gShowHidden = hidden;
    gTextSpacingReference = spacing;
}

} // namespace
