// Printers against a scheduler of the test's own (tests/PrivateCups.h),
// with one queue that writes its jobs to a file. The system's scheduler is
// never used.
#include "tests/PrivateCups.h"
#include "win/gdi.h"
#include "win/print.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace win;

namespace
{

constexpr const char* kQueue = "VelmoraTest";

const PaperTableRow kTable[] = {
    {0, 2159, 2794, "User-defined"}, {1, 2159, 2794, "Letter"}, {2, 2159, 2794, "Letter Small"},
    {8, 2970, 4200, "A3"},           {9, 2100, 2970, "A4"},     {0, 0, 0, ""},
};

class PrivateScheduler : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        if (const std::string missing = private_cups::MissingPrograms(); !missing.empty())
            GTEST_SKIP() << missing;
        const std::string error = scheduler_.Start(kQueue);
        ASSERT_EQ(error, "");
    }

    void TearDown() override
    {
        SetPrinterPaperTable(nullptr, 0);
        scheduler_.Stop();
    }

    private_cups::Scheduler scheduler_;
};

// The queue's papers become the table's rows of their sizes; a size the
// table lacks adds nothing; the edges of A4 make the printable area.
TEST_F(PrivateScheduler, TheQueuesMediaAreTheTablesRows)
{
    bool listed = false;
    for (const PrinterInfo& p : ListPrinters())
        listed = listed || p.name == kQueue;
    EXPECT_TRUE(listed);

    const std::vector<MediaSize> media = DeviceMedia(kQueue);
    ASSERT_EQ(media.size(), 3u);
    const MediaSize* a4 = nullptr;
    for (const MediaSize& m : media)
        if (std::abs(m.width - 2100) <= 2 && std::abs(m.height - 2970) <= 2)
            a4 = &m;
    ASSERT_NE(a4, nullptr);
    EXPECT_EQ(a4->left, 64); // 18 pt
    EXPECT_EQ(a4->top, 127); // 36 pt

    SetPrinterPaperTable(kTable, static_cast<int>(std::size(kTable)));
    const int count = DeviceCapabilitiesA(kQueue, nullptr, DC_PAPERS, nullptr, nullptr);
    ASSERT_EQ(count, 3);
    std::vector<WORD> codes(3);
    DeviceCapabilitiesA(kQueue, nullptr, DC_PAPERS, reinterpret_cast<char*>(codes.data()), nullptr);
    EXPECT_EQ(codes, (std::vector<WORD>{1, 2, 9}));

    DEVMODEA mode;
    mode.dmPaperSize = DMPAPER_A4;
    mode.dmFields = DM_PAPERSIZE;
    const HDC dc = CreateDCA(nullptr, kQueue, nullptr, &mode);
    ASSERT_NE(dc, nullptr);
    EXPECT_NEAR(GetDeviceCaps(dc, PHYSICALOFFSETX), 150, 2); // 18 pt at 600 dpi
    EXPECT_NEAR(GetDeviceCaps(dc, PHYSICALOFFSETY), 300, 2); // 36 pt
    EXPECT_NEAR(GetDeviceCaps(dc, HORZRES), GetDeviceCaps(dc, PHYSICALWIDTH) - 300, 3);
    EXPECT_NEAR(GetDeviceCaps(dc, VERTRES), GetDeviceCaps(dc, PHYSICALHEIGHT) - 600, 3);
    DeleteDC(dc);
}

// A job of two A4 pages reaches the queue naming its media by size; the
// queue's file is the PDF.
TEST_F(PrivateScheduler, AJobReachesTheQueueWithItsMedia)
{
    DEVMODEA mode;
    mode.dmPaperSize = DMPAPER_A4;
    mode.dmFields = DM_PAPERSIZE;
    const HDC dc = CreateDCA(nullptr, kQueue, nullptr, &mode);
    ASSERT_NE(dc, nullptr);
    DOCINFOA info;
    info.lpszDocName = "Velmora queue test";
    ASSERT_GT(StartDocA(dc, &info), 0);
    for (int page = 0; page < 2; ++page)
    {
        ASSERT_GT(StartPage(dc), 0);
        Rectangle(dc, 100, 100, 1000, 1000);
        ASSERT_GT(EndPage(dc), 0);
    }
    EXPECT_GT(EndDoc(dc), 0);
    DeleteDC(dc);

    ASSERT_TRUE(scheduler_.WaitForJob()) << scheduler_.LogTail();
    const std::string pdf = private_cups::Output("pdfinfo '" + scheduler_.JobFile() + "'");
    EXPECT_NE(pdf.find("Pages:           2"), std::string::npos) << pdf;
    EXPECT_NE(pdf.find("595.276 x 841.89 pts"), std::string::npos) << pdf;
    EXPECT_NE(scheduler_.ErrorLog().find("media=iso_a4_210x297mm"), std::string::npos);
}

} // namespace
