// Printing a score's pages into a PDF file through a printer context, read
// back with pdfinfo and pdftoppm as a user would see the paper.
#include "PaintedScoreFixture.h"

#include "model/BcdNumbers.h"
#include "model/ScorePage.h"
#include "render/PaperTable.h"
#include "render/Print.h"
#include "view/ScoreView.h"
#include "win/commdlg.h"
#include "win/print.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

// The shell's own lookup decides: `command -v` exits with 0 only if the name resolves. The name
// goes into the command line unquoted, so it must be a single plain word.
bool HaveTool(const char* name)
{
    const std::string command = std::string("command -v ") + name + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

// The output of a command whose arguments are paths made by the test.
std::string RunCommand(const std::string& command)
{
    std::string out;
    // Error output is folded into the result, so a failed command's message shows up where a test
    // prints the text. If the pipe cannot be opened, the result is an empty string.
    if (FILE* pipe = ::popen((command + " 2>&1").c_str(), "r"))
    {
        char buffer[512];
        // A line longer than 511 characters arrives in several pieces, which the append joins
        // again.
        while (std::fgets(buffer, sizeof buffer, pipe))
            out += buffer;
        ::pclose(pipe);
    }
    return out;
}

// Picks one value out of pdfinfo's "Name:   value" lines: "Pages:           3" gives "3" for the
// name "Pages". A name that is not there gives an empty string, which then fails the caller's
// comparison.
std::string Field(const std::string& info, const std::string& name)
{
    const std::size_t at = info.find(name + ":");
    if (at == std::string::npos)
        return {};
    std::size_t start = info.find_first_not_of(' ', at + name.size() + 1);
    // Without a closing newline this is npos, and substr then stops at the end of the text.
    const std::size_t end = info.find('\n', start);
    return info.substr(start, end - start);
}

// A greyscale page from pdftoppm's PGM output.
win::test::Image ReadPgm(const std::string& path)
{
    win::test::Image image;
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maxValue = 0;
    in >> magic >> image.width >> image.height >> maxValue;
    // Exactly one whitespace byte parts the header from the pixels. A formatted read would skip
    // further, and pixel bytes that happen to look like blanks would be lost.
    in.get();
    // A file that could not be opened ends here too, since the width is still 0. Callers see the
    // failure as an empty image.
    if (magic != "P5" || image.width <= 0 || image.height <= 0 || maxValue != 255)
        return {};
    std::vector<unsigned char> bytes(static_cast<std::size_t>(image.width) * image.height);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    image.pixels.reserve(bytes.size());
    // The grey value is repeated in all three channels, 0x40 becoming 0x404040, so the page can be
    // compared with colour pictures.
    for (unsigned char g : bytes)
        image.pixels.push_back(static_cast<win::COLORREF>(g | g << 8 | g << 16));
    return image;
}

// Only the low byte, the red channel of a COLORREF, is looked at. In a grey page it equals the
// other two. 0x7F counts as dark, 0x80 does not.
int DarkPixels(const win::test::Image& image)
{
    int dark = 0;
    for (win::COLORREF c : image.pixels)
        dark += (c & 0xFF) < 0x80;
    return dark;
}

// Each test gets its own temporary folder. Print writes the PDF there through a new printer
// context, and Info and Raster read the same path back, so both describe the latest job.
class PrintTest : public PaintedScoreFixture
{
  protected:
    void SetUp() override
    {
        PaintedScoreFixture::SetUp();
        // The skip leaves SetUp before a folder exists, yet TearDown still runs.
        if (!HaveTool("pdfinfo") || !HaveTool("pdftoppm"))
            GTEST_SKIP() << "pdfinfo and pdftoppm (poppler-utils) are needed to read the PDF";
        // mkdtemp writes the final name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/velmora-print-test-XXXXXX";
        ASSERT_NE(nullptr, ::mkdtemp(pattern));
        folder = pattern;
        pdf = folder + "/out.pdf";
    }
    void TearDown() override
    {
        // Empty after a skip or a failed mkdtemp, and then there is nothing to remove.
        if (!folder.empty())
            std::filesystem::remove_all(folder);
        PaintedScoreFixture::TearDown();
    }

    // A printer context for the file printer on the document's paper.
    win::HDC FilePrinter()
    {
        win::DEVMODEA dm;
        EXPECT_TRUE(win::GetPrinterDevMode(win::kPrintToFileDevice, &dm));
        // The document's paper goes over the printer's defaults, so the order matters. Tests must
        // also change the paper settings before they call Print, because the context takes them
        // from here.
        ApplyDocumentPaper(document, &dm);
        return win::CreateDC(nullptr, win::kPrintToFileDevice, nullptr, &dm);
    }

    // Runs one job and hands back the result of PrintPages, or -1 if there was no context to print
    // on. The request is a copy, so setting the output path leaves the caller's request reusable.
    int Print(PrintRequest request, int* step = nullptr)
    {
        const win::HDC dc = FilePrinter();
        EXPECT_NE(nullptr, dc);
        if (!dc)
            return -1;
        request.outputPath = pdf.c_str();
        const int result = PrintPages(view, dc, request, step);
        win::DeleteDC(dc);
        return result;
    }

    std::string Info() { return RunCommand("pdfinfo '" + pdf + "'"); }

    // Page n of the PDF at a resolution, in grey.
    win::test::Image Raster(int n, double dpi)
    {
        const std::string stem = folder + "/page" + std::to_string(n);
        char resolution[32];
        // The resolution need not be a whole number when it is derived from a zoom, so four
        // decimals are kept.
        std::snprintf(resolution, sizeof resolution, "%.4f", dpi);
        // With -singlefile the output is named after the stem alone, with no page number added,
        // which is the name read back below. Equal -f and -l limit the run to page n.
        RunCommand("pdftoppm -gray -singlefile -r " + std::string(resolution) + " -f " +
            std::to_string(n) + " -l " + std::to_string(n) + " '" + pdf + "' '" + stem + "'");
        return ReadPgm(stem + ".pgm");
    }

    std::vector<int> PageNumbers()
    {
        std::vector<int> numbers;
        for (ScorePage* page : Pages())
            numbers.push_back(page->pageNumber);
        return numbers;
    }

    std::string folder;
    // A test may point this at another path before printing; TearDown removes the folder
    // regardless.
    std::string pdf;
};

TEST_F(PrintTest, EveryPageReachesTheFileOnTheDocumentsPaper)
{
    MakePaintedScore(2, 36);
    ASSERT_EQ(3u, Pages().size());
    ASSERT_EQ((std::vector<int>{1, 2, 3}), PageNumbers());
    document->settings.paperSize = 1; // Letter
    document->settings.orientation = 1;
    // An empty request has no list, range or parity, so the whole score is printed.
    ASSERT_EQ(0, Print({}));
    const std::string info = Info();
    EXPECT_EQ("3", Field(info, "Pages")) << info;
    // Finding the text at position 0 means "starts with", as pdfinfo may add a paper name after
    // the size. Letter is 8.5 x 11 inches, and at 72 points per inch that is 612 x 792.
    EXPECT_EQ(0u, Field(info, "Page size").find("612 x 792 pts")) << info;
    // Ink on every page.
    for (int n = 1; n <= 3; ++n)
    {
        SCOPED_TRACE(n);
        // At 30 dots per inch a Letter page is about 255 x 330 pixels, which is enough to tell
        // music from a blank sheet.
        const win::test::Image page = Raster(n, 30);
        ASSERT_GT(page.width, 0);
        EXPECT_GT(DarkPixels(page), 500);
    }
}

TEST_F(PrintTest, APrintedPageMatchesTheScreenPaintAtTheSameScale)
{
    MakePaintedScore(2, 36);
    // Paper of the page's own size: the page's units over the document's
    // units per inch, in centimetres.
    const auto cm = [this](int units) { return DoubleToBcd(units / document->staffScale * 2.54); };
    document->settings.paperSize = kUserDefinedPaper;
    document->settings.orientation = 1;
    document->settings.customWidthBcd = cm(document->pageWidth);
    document->settings.customHeightBcd = cm(document->pageHeight);
    ASSERT_EQ(0, Print({}));
    const int zoom = 8;
    const win::test::Image screen = Render(2, zoom);
    // Pixels per inch of the screen picture: layout units per inch times
    // the zoom's pixels per 128 units.
    const double dpi = document->staffScale * zoom / 128.0;
    const win::test::Image paper = Raster(2, dpi);
    ASSERT_GT(paper.width, 0);
    EXPECT_NEAR(screen.width, paper.width, 2);
    EXPECT_NEAR(screen.height, paper.height, 2);
    // Only the middle fifth of the width is searched for staff lines: columns 400 to 600 of a
    // picture 1000 wide.
    const int x0 = screen.width * 2 / 5;
    const int x1 = screen.width * 3 / 5;
    const std::vector<int> screenLines = LineRows(screen, x0, x1);
    const std::vector<int> paperLines = LineRows(paper, x0, x1);
    // Thirty rows are six staves of five lines. Fixing the number also keeps two empty lists from
    // passing as equal.
    ASSERT_EQ(30u, screenLines.size());
    // This must stop the test on a mismatch, because the loop uses one index for both lists.
    ASSERT_EQ(screenLines.size(), paperLines.size());
    for (std::size_t i = 0; i < screenLines.size(); ++i)
        EXPECT_NEAR(screenLines[i], paperLines[i], 2) << "staff line " << i;
    // Staff lines could agree while notes were missing, so the total ink is compared too. With
    // 8000 dark pixels on the screen, the paper may have 6000 to 10000.
    const double inkScreen = DarkPixels(screen);
    const double inkPaper = DarkPixels(paper);
    EXPECT_NEAR(inkPaper / inkScreen, 1.0, 0.25) << "the same music, not only the staves";
}

TEST_F(PrintTest, ListsRangesParityAndCopiesChooseThePages)
{
    MakePaintedScore(2, 36);
    ASSERT_EQ(3u, Pages().size());
    // Page n of the output is the score page pages[n-1]: each printed page
    // is compared with a reference print of the whole score.
    ASSERT_EQ(0, Print({}));
    // The reference pages are held in memory because every later job replaces the PDF.
    std::vector<win::test::Image> reference;
    for (int n = 1; n <= 3; ++n)
        reference.push_back(Raster(n, 20));
    // If page 1 looked like the others, a wrong choice of page would go unnoticed in the
    // comparisons below.
    ASSERT_NE(reference[0], reference[1]);
    ASSERT_NE(reference[0], reference[2]);

    struct Case
    {
        const char* label;
        PrintRequest request;
        std::vector<int> pages;
    };
    PrintRequest list;
    list.listCount = 3;
    list.pageList[0] = 3;
    list.pageList[1] = 1;
    list.pageList[2] = 3;
    PrintRequest twice = list;
    // The third entry copied from the list is still 3. Expecting only {1, 1} shows that the count,
    // not the contents, ends the list.
    twice.listCount = 2;
    twice.pageList[0] = twice.pageList[1] = 1;
    PrintRequest range;
    // The flag puts the range into force. From 3 to 2 is expected to print 2 and then 3, in rising
    // order.
    range.flags = win::PD_PAGENUMS;
    range.fromPage = 3;
    range.toPage = 2;
    PrintRequest even;
    even.parity = 1;
    PrintRequest odd;
    odd.parity = 2;
    PrintRequest copies;
    copies.copies = 2;
    // The request still asks for two copies, but the driver is said to make them, so three pages
    // are expected in the file instead of six.
    PrintRequest driverCopies = copies;
    driverCopies.driverCopies = 2;
    PrintRequest collated;
    collated.collate = 1;
    collated.collatedCopies = 2;
    collated.listCount = 1;
    collated.pageList[0] = 2;
    const Case cases[] = {
        {"a list in the order typed", list, {3, 1, 3}},
        {"a page listed twice", twice, {1, 1}},
        {"a range typed backwards", range, {2, 3}},
        {"even pages", even, {2}},
        {"odd pages", odd, {1, 3}},
        {"two copies, one after the other", copies, {1, 2, 3, 1, 2, 3}},
        {"copies the driver makes", driverCopies, {1, 2, 3}},
        {"collated copies of a list", collated, {2, 2}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        // Without this, a job that wrote nothing could be judged by the PDF of the case before it.
        std::filesystem::remove(pdf);
        ASSERT_EQ(0, Print(c.request));
        EXPECT_EQ(std::to_string(c.pages.size()), Field(Info(), "Pages"));
        // Page numbers start at 1 and the reference vector at 0. For the list 3, 1, 3 the first
        // output page is compared with reference[2].
        for (std::size_t n = 0; n < c.pages.size(); ++n)
            EXPECT_TRUE(Raster(static_cast<int>(n) + 1, 20) == reference[c.pages[n] - 1])
                << "page " << n + 1 << " should be score page " << c.pages[n];
    }
}

TEST_F(PrintTest, AJobWithoutPagesEndsQuietlyAndWritesNothing)
{
    MakePaintedScore(2, 8);
    ASSERT_EQ((std::vector<int>{1}), PageNumbers());
    PrintRequest even;
    // Parity 1 asks for even pages, and the score has page 1 only, so no page is left to print.
    even.parity = 1;
    // Starting at -1 shows that the 0 expected below was stored by the call.
    int step = -1;
    EXPECT_EQ(0, Print(even, &step));
    EXPECT_EQ(0, step);
    EXPECT_FALSE(std::filesystem::exists(pdf));
}

TEST_F(PrintTest, AFileThatCannotBeWrittenFailsAtTheStart)
{
    MakePaintedScore(2, 8);
    const int zoom = view->zoom;
    const win::POINT origin = view->scrollOrigin;
    // The folder "missing" is never created, so the output file cannot be opened.
    pdf = folder + "/missing/out.pdf";
    int step = 0;
    // The result 1 reports the failure and step 3 tells where it happened. Unlike the job without
    // pages, this must not pass as success.
    EXPECT_EQ(1, Print({}, &step));
    EXPECT_EQ(3, step);
    EXPECT_FALSE(std::filesystem::exists(pdf));
    EXPECT_EQ(zoom, view->zoom) << "the view comes back as it was";
    EXPECT_EQ(origin.x, view->scrollOrigin.x);
    EXPECT_EQ(origin.y, view->scrollOrigin.y);
}

TEST_F(PrintTest, PaperFollowsTheDocument)
{
    MakePaintedScore(1, 4);
    struct Case
    {
        const char* label;
        std::uint8_t paper, orientation;
        // Four decimal digits with two places, in centimetres: 0x2970 reads as 29.70.
        std::uint16_t widthBcd, heightBcd;
        // Points are millimetres / 25.4 * 72, so 297 mm gives 841.89. Orientation 2 swaps the two
        // sides.
        const char* size;
    };
    // A3 is 297 x 420 mm; the table's own A2 row (44) goes by its size; a
    // custom 21.00 x 29.70 cm is A4.
    const Case cases[] = {
        {"A3", 8, 1, 0, 0, "841.89 x 1190.55 pts"},
        {"A3 landscape", 8, 2, 0, 0, "1190.55 x 841.89 pts"},
        {"the table's A2", 44, 1, 0, 0, "1190.55 x 1683.78 pts"},
        {"a custom size", 0, 1, 0x2100, 0x2970, "595.276 x 841.89 pts"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        document->settings.paperSize = c.paper;
        document->settings.orientation = c.orientation;
        document->settings.customWidthBcd = c.widthBcd;
        document->settings.customHeightBcd = c.heightBcd;
        std::filesystem::remove(pdf);
        ASSERT_EQ(0, Print({}));
        EXPECT_EQ(0u, Field(Info(), "Page size").find(c.size)) << Info();
    }
}

using PrintPageListTest = PaintedScoreFixture;

TEST_F(PrintPageListTest, NumbersAreCheckedAgainstTheDocument)
{
    MakePaintedScore(2, 36);
    ASSERT_EQ(3u, Pages().size());
    struct Case
    {
        const char* text;
        PageListResult result;
        std::vector<int> pages;
        // The number reported for a NotFound entry. Text that is no number reports 0, and a huge
        // number is capped at 100000.
        int bad;
    };
    const Case cases[] = {
        {"3, 1 3", PageListResult::Ok, {3, 1, 3}, 0},
        {" 2,,2 ", PageListResult::Ok, {2, 2}, 0},
        {"1 4", PageListResult::NotFound, {}, 4},
        {"0", PageListResult::NotFound, {}, 0},
        {"-1", PageListResult::NotFound, {}, -1},
        {"two", PageListResult::NotFound, {}, 0},
        {"99999999999999999999", PageListResult::NotFound, {}, 100000},
        {"", PageListResult::Empty, {}, 0},
        {" , ,", PageListResult::Empty, {}, 0},
        {"1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1", PageListResult::Ok, std::vector<int>(16, 1), 0},
        {"1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1", PageListResult::TooMany, {}, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        int pages[kMaxListedPages] = {};
        int count = -1;
        int bad = 12345;
        EXPECT_EQ(c.result, ParsePageList(document, c.text, pages, &count, &bad));
        // The count starts at -1 and the expected list is empty for every result but Ok, so a
        // failed parse has to set the count to 0 as well.
        EXPECT_EQ(std::vector<int>(pages, pages + count), c.pages);
        // The other results promise nothing about this value, so it is left unchecked.
        if (c.result == PageListResult::NotFound)
        {
            EXPECT_EQ(c.bad, bad);
        }
    }
}

TEST(PrintFileName, TheProposalTakesItsExtensionFromTheFileName)
{
    struct Case
    {
        const char* path;
        const char* folderBefore;
        const char* name;
        const char* folderAfter;
    };
    // Only the last extension is replaced, and a dot in a folder's name does not count as one. A
    // path without an extension gives no proposal, though its folder is still taken. A folder that
    // is already set wins over the path's.
    const Case cases[] = {
        {"C:\\scores\\Song.vl", "", "C:\\scores\\Song.pdf", "C:\\scores\\"},
        {"C:\\my.scores\\Song", "", "", "C:\\my.scores\\"},
        {"/home/u/my.scores/Song.v1.vl", "", "/home/u/my.scores/Song.v1.pdf", "/home/u/my.scores/"},
        {"Untitled", "", "", ""},
        {"/a/Song.vl", "/kept/", "/kept/Song.pdf", "/kept/"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        char folder[520];
        std::snprintf(folder, sizeof folder, "%s", c.folderBefore);
        // Old text in the buffer shows that the name is cleared when there is no proposal.
        char name[520] = "stale";
        ProposePrintFileName(c.path, folder, sizeof folder, name, sizeof name);
        EXPECT_STREQ(c.name, name);
        EXPECT_STREQ(c.folderAfter, folder);
    }
}

} // namespace
