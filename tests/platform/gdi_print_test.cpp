/*
 * Drives a Win32-style printing interface against the print-to-file device and checks the
 * resulting PDFs from outside with the pdfinfo and pdftotext commands. A job goes from CreateDCA
 * to StartDocA, then through StartPage, drawing and EndPage for each page, and ends with EndDoc,
 * after which the file can be read. Other tests cover device measurements, paper tables, printer
 * lookup and the merging of DEVMODEA fields. Jobs that are refused or aborted must leave no file
 * behind.
 */
#include "win/gdi.h"
#include "win/print.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>

using namespace win;

namespace
{

std::string TempPdf(const char* name)
{
    // The path depends only on name, so callers pass different names to keep their files apart.
    return (std::filesystem::temp_directory_path() /
            (std::string("velmora-print-test-") + name + ".pdf"))
        .string();
}

// Output of poppler's pdfinfo for a file ("" when it could not run).
std::string PdfInfo(const std::string& path)
{
    // The quotes keep a path with spaces as one shell argument, and 2>&1 brings error text into
    // the result, where the failure messages show it.
    const std::string cmd = "pdfinfo '" + path + "' 2>&1";
    // The deleter runs pclose on each way out, but not for a null pointer, so a failed popen needs
    // no cleanup.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(cmd.c_str(), "r"), pclose);
    if (!pipe)
        return {};
    std::string out;
    std::array<char, 256> buf;
    // A call reads at most 255 characters, so a longer line arrives in pieces that the append
    // joins again.
    while (fgets(buf.data(), buf.size(), pipe.get()))
        out += buf.data();
    return out;
}

DEVMODEA Paper(short paper, short orientation)
{
    DEVMODEA dm;
    dm.dmPaperSize = paper;
    dm.dmOrientation = orientation;
    // dmFields tells the receiver which members count. Without these two flags the paper and
    // orientation set above would be ignored.
    dm.dmFields = DM_PAPERSIZE | DM_ORIENTATION;
    return dm;
}

void DrawPage(HDC dc, int page)
{
    // Points below the top edge need negative y in this mode: (1000, -1000) lies 100 mm right of
    // and 100 mm below the origin. The mode is set again for each page, so no page relies on the
    // one before.
    SetMapMode(dc, MM_LOMETRIC); // y up, tenths of a millimetre
    MoveToEx(dc, 0, 0, nullptr);
    LineTo(dc, 1000, -1000);
    // The right edge moves with the page number, to 600 on page 1 and 800 on page 3, so the pages
    // differ in more than their label.
    Rectangle(dc, 100, -100, 500 + 100 * page, -400);
    const std::string label = "Page " + std::to_string(page);
    TextOutA(dc, 100, -600, label.c_str(), static_cast<int>(label.size()));
}

} // namespace

TEST(GdiPrint, PrintToFileWritesAMultiPagePdf)
{
    const struct
    {
        const char* name;
        short paper, orientation;
        int pages;
        // The sizes are in points of 1/72 inch. A4 is 210 / 25.4 * 72 = 595.276 wide, and Letter
        // on its side is 11 * 72 = 792 by 8.5 * 72 = 612, so a lost orientation would show as
        // swapped numbers.
        const char* size; // as pdfinfo reports it
    } cases[] = {
        {"a4-portrait", DMPAPER_A4, DMORIENT_PORTRAIT, 3, "595.276 x 841.89 pts (A4)"},
        {"letter-landscape", DMPAPER_LETTER, DMORIENT_LANDSCAPE, 2, "792 x 612 pts (letter)"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const DEVMODEA dm = Paper(c.paper, c.orientation);
        HDC dc = CreateDCA(nullptr, kPrintToFileDevice, nullptr, &dm);
        ASSERT_NE(dc, nullptr);
        const std::string path = TempPdf(c.name);
        DOCINFOA di;
        di.lpszDocName = "Test score";
        di.lpszOutput = path.c_str();
        ASSERT_GT(StartDocA(dc, &di), 0);
        for (int p = 1; p <= c.pages; ++p)
        {
            ASSERT_GT(StartPage(dc), 0);
            DrawPage(dc, p);
            ASSERT_GT(EndPage(dc), 0);
        }
        ASSERT_GT(EndDoc(dc), 0);
        DeleteDC(dc);
        // The file is read only after EndDoc has finished the job.
        const std::string info = PdfInfo(path);
        std::smatch m;
        // This has to be an ASSERT, because m[1] is meaningless without a match.
        ASSERT_TRUE(std::regex_search(info, m, std::regex("Pages:\\s+(\\d+)"))) << info;
        EXPECT_EQ(std::stoi(m[1].str()), c.pages);
        EXPECT_NE(info.find(c.size), std::string::npos) << info;
        EXPECT_NE(info.find("Test score"), std::string::npos) << info;
        std::remove(path.c_str());
    }
}

TEST(GdiPrint, PrinterContextDescribesThePage)
{
    const DEVMODEA dm = Paper(DMPAPER_A4, DMORIENT_PORTRAIT);
    HDC dc = CreateDCA(nullptr, kPrintToFileDevice, nullptr, &dm);
    ASSERT_NE(dc, nullptr);
    const int dpi = 600;
    // 210 / 25.4 * 600 = 4960.6 rounds to 4961 pixels, and the height, 7015.7, rounds to 7016.
    const int width = static_cast<int>(std::lround(210.0 / 25.4 * dpi));
    const int height = static_cast<int>(std::lround(297.0 / 25.4 * dpi));
    EXPECT_EQ(GetDeviceCaps(dc, TECHNOLOGY), DT_RASPRINTER);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), dpi);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), dpi);
    EXPECT_EQ(GetDeviceCaps(dc, PHYSICALWIDTH), width);
    EXPECT_EQ(GetDeviceCaps(dc, PHYSICALHEIGHT), height);
    const int ox = GetDeviceCaps(dc, PHYSICALOFFSETX);
    EXPECT_EQ(ox, 0) << "a file has no unprintable edge";
    // The printable size is the physical size less the offset on both sides.
    EXPECT_EQ(GetDeviceCaps(dc, HORZRES), width - 2 * ox);
    EXPECT_EQ(GetDeviceCaps(dc, VERTRES), height - 2 * GetDeviceCaps(dc, PHYSICALOFFSETY));
    // HORZSIZE is in whole millimetres: 4961 * 25.4 / 600 = 210.02 gives 210.
    EXPECT_EQ(GetDeviceCaps(dc, HORZSIZE),
              static_cast<int>(std::lround((width - 2 * ox) * 25.4 / dpi)));
    EXPECT_NE(GetDeviceCaps(dc, RASTERCAPS) & RC_STRETCHDIB, 0);
    DeleteDC(dc);

    HDC ic = CreateICA(nullptr, kPrintToFileDevice, nullptr, &dm);
    ASSERT_NE(ic, nullptr);
    EXPECT_EQ(GetDeviceCaps(ic, PHYSICALWIDTH), width)
        << "the information context measures the same page";
    EXPECT_FALSE(Rectangle(ic, 0, 0, 10, 10)) << "but draws nothing";
    DeleteDC(ic);
}

TEST(GdiPrint, FailedAndAbortedJobsLeaveNoFile)
{
    HDC dc = CreateDCA(nullptr, kPrintToFileDevice, nullptr, nullptr);
    ASSERT_NE(dc, nullptr);
    DOCINFOA noFile;
    EXPECT_EQ(StartDocA(dc, &noFile), SP_ERROR) << "printing to a file needs the file";
    EXPECT_EQ(StartPage(dc), SP_ERROR) << "no page outside a document";

    const std::string path = TempPdf("aborted");
    DOCINFOA di;
    di.lpszOutput = path.c_str();
    // Returning FALSE from the abort procedure asks for the job to be cancelled. The cancellation
    // shows at EndPage, and since that ends the document, the EndDoc below has nothing left to
    // finish.
    SetAbortProc(dc, [](HDC, int) -> BOOL { return FALSE; });
    ASSERT_GT(StartDocA(dc, &di), 0);
    StartPage(dc);
    EXPECT_EQ(EndPage(dc), SP_APPABORT);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(EndDoc(dc), SP_ERROR);

    // With the procedure removed, only AbortDoc can cancel the second job. Using the same context
    // again also checks that an aborted job leaves it able to start another.
    SetAbortProc(dc, nullptr);
    ASSERT_GT(StartDocA(dc, &di), 0);
    StartPage(dc);
    Rectangle(dc, 0, 0, 100, 100);
    EXPECT_GT(AbortDoc(dc), 0);
    EXPECT_FALSE(std::filesystem::exists(path));

    DOCINFOA bad;
    bad.lpszOutput = "/nonexistent-folder/out.pdf";
    EXPECT_EQ(StartDocA(dc, &bad), SP_ERROR);
    DeleteDC(dc);
}

TEST(GdiPrint, PrintersComeFromCupsAndUnknownOnesAreRefused)
{
    const std::vector<PrinterInfo> printers = ListPrinters();
    int defaults = 0;
    for (const PrinterInfo& p : printers)
    {
        EXPECT_FALSE(p.name.empty());
        defaults += p.isDefault;
    }
    EXPECT_LE(defaults, 1);
    char name[256];
    DWORD size = sizeof name;
    // This holds on a machine without printers too: no entry is marked as default, so the call has
    // to fail.
    EXPECT_EQ(GetDefaultPrinterA(name, &size) != FALSE, defaults == 1);
    EXPECT_EQ(CreateDCA(nullptr, "no such printer queue", nullptr, nullptr), nullptr);
    EXPECT_EQ(DeviceCapabilitiesA("no such printer queue", nullptr, DC_PAPERS, nullptr, nullptr),
              -1);
}

TEST(GdiPrint, PaperListsAgreeWithEachOther)
{
    // A null output buffer asks only for the number of entries, which then sizes the three
    // buffers.
    const int codes = DeviceCapabilitiesA(kPrintToFileDevice, nullptr, DC_PAPERS, nullptr, nullptr);
    ASSERT_GT(codes, 0);
    EXPECT_EQ(DeviceCapabilitiesA(kPrintToFileDevice, nullptr, DC_PAPERNAMES, nullptr, nullptr),
              codes);
    EXPECT_EQ(DeviceCapabilitiesA(kPrintToFileDevice, nullptr, DC_PAPERSIZE, nullptr, nullptr),
              codes);
    std::vector<WORD> papers(codes);
    // Each name has a fixed slot of 64 characters, so entry i starts at i * 64.
    std::vector<char> names(static_cast<size_t>(codes) * 64);
    std::vector<POINT> sizes(codes);
    DeviceCapabilitiesA(kPrintToFileDevice, nullptr, DC_PAPERS,
                        reinterpret_cast<char*>(papers.data()), nullptr);
    DeviceCapabilitiesA(kPrintToFileDevice, nullptr, DC_PAPERNAMES, names.data(), nullptr);
    DeviceCapabilitiesA(kPrintToFileDevice, nullptr, DC_PAPERSIZE,
                        reinterpret_cast<char*>(sizes.data()), nullptr);
    const struct
    {
        WORD code;
        const char* name;
        LONG w, h;
    } known[] = {{DMPAPER_A4, "A4", 2100, 2970},
                 {DMPAPER_LETTER, "Letter", 2159, 2794},
                 {DMPAPER_A3, "A3", 2970, 4200}};
    for (const auto& k : known)
    {
        SCOPED_TRACE(k.name);
        const auto it = std::find(papers.begin(), papers.end(), k.code);
        ASSERT_NE(it, papers.end());
        // The three lists run in parallel, so the index of a code also finds its name and its
        // size, which is in tenths of a millimetre.
        const size_t i = static_cast<size_t>(it - papers.begin());
        EXPECT_STREQ(&names[i * 64], k.name);
        EXPECT_EQ(sizes[i].x, k.w);
        EXPECT_EQ(sizes[i].y, k.h);
    }
}

TEST(GdiPrint, DocumentPropertiesMergeTheCallersFields)
{
    HANDLE printer = nullptr;
    EXPECT_FALSE(OpenPrinterA("no such printer queue", &printer, nullptr));
    EXPECT_EQ(printer, nullptr);
    ASSERT_TRUE(OpenPrinterA(kPrintToFileDevice, &printer, nullptr));
    // Mode 0 without buffers asks how many bytes a DEVMODEA for this printer takes.
    const LONG size =
        DocumentPropertiesA(nullptr, printer, kPrintToFileDevice, nullptr, nullptr, 0);
    EXPECT_EQ(size, static_cast<LONG>(sizeof(DEVMODEA)));
    DEVMODEA in;
    in.dmFields = DM_ORIENTATION | DM_PAPERSIZE;
    in.dmOrientation = DMORIENT_LANDSCAPE;
    in.dmPaperSize = DMPAPER_LETTER;
    in.dmCopies = 7; // not flagged: ignored
    DEVMODEA out;
    ASSERT_EQ(DocumentPropertiesA(nullptr, printer, kPrintToFileDevice, &out, &in,
                                  DM_IN_BUFFER | DM_OUT_BUFFER),
              1);
    EXPECT_EQ(out.dmOrientation, DMORIENT_LANDSCAPE);
    EXPECT_EQ(out.dmPaperSize, DMPAPER_LETTER);
    // The 7 in the input lacks its DM_COPIES flag, so the printer's default of one copy stays.
    EXPECT_EQ(out.dmCopies, 1);
    EXPECT_STREQ(out.dmDeviceName, kPrintToFileDevice);
    EXPECT_TRUE(ClosePrinter(printer));
    // The first close ended the handle, so a second one must be refused.
    EXPECT_FALSE(ClosePrinter(printer));
}

TEST(GdiPrint, TextReachesThePdf)
{
    HDC dc = CreateDCA(nullptr, kPrintToFileDevice, nullptr, nullptr);
    ASSERT_NE(dc, nullptr);
    const std::string path = TempPdf("text");
    DOCINFOA di;
    di.lpszOutput = path.c_str();
    ASSERT_GT(StartDocA(dc, &di), 0);
    StartPage(dc);
    // The label says 7 although this is the document's first page, so a match must come from the
    // drawn text.
    DrawPage(dc, 7);
    EndPage(dc);
    ASSERT_GT(EndDoc(dc), 0);
    DeleteDC(dc);
    // The lone dash sends the extracted text to standard output instead of a file.
    const std::string cmd = "pdftotext '" + path + "' - 2>&1";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(cmd.c_str(), "r"), pclose);
    ASSERT_TRUE(pipe);
    std::string out;
    std::array<char, 256> buf;
    while (fgets(buf.data(), buf.size(), pipe.get()))
        out += buf.data();
    EXPECT_NE(out.find("Page 7"), std::string::npos) << out;
    std::remove(path.c_str());
}
