// The printer records: filled from the default printer of a fixed queue
// list, from a dialog's DEVNAMES, and the information DC they give a view.
#include "model/DocumentRecordHooks.h"
#include "render/PaperTable.h"
#include "render/PrintSettings.h"
#include "render/Print.h"
#include "tests/render/DrawingContextFixture.h"
#include "win/clipboard.h"
#include "win/commdlg.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{

using win::PrinterInfo;

// The one string serves as both name and description, so a test can look a queue up by the name it
// passed in.
PrinterInfo Queue(const char* name, bool isDefault)
{
    PrinterInfo p;
    p.name = name;
    p.description = name;
    p.isDefault = isDefault;
    return p;
}

// Puts a fixed queue list in place of the system's for one test.
struct FakePrinters
{
    // The lambda keeps its own copy of the list and returns a fresh copy on each call, so the
    // caller's temporary may go at once.
    explicit FakePrinters(std::vector<PrinterInfo> list)
    {
        win::SetCommonDialogPrinters([list] { return list; });
    }
    // Passing an empty provider takes the fixed list out again. Since the provider is one shared
    // setting, two of these objects should not overlap unless the inner one ends last: the
    // destructor of either clears whatever list is set.
    ~FakePrinters() { win::SetCommonDialogPrinters({}); }
};

// A DEVNAMES block with the given names; offsets may be forced past the end.
win::HGLOBAL DevNames(const char* driver, const char* device, const char* port,
                      int deviceOffsetOverride = -1)
{
    // Room for the header comes first because DEVNAMES offsets count from the start of the block.
    // With an 8-byte header, "CUPS" starts at 8 and, being five bytes with its terminator, puts
    // the device name at 13.
    std::vector<char> bytes(sizeof(win::DEVNAMES));
    win::DEVNAMES dn;
    const auto add = [&bytes](const char* text)
    {
        // The size before the insert is the offset of the new string. The insert takes one byte
        // more than strlen so that the terminator is stored too.
        const auto at = static_cast<win::WORD>(bytes.size());
        bytes.insert(bytes.end(), text, text + std::strlen(text) + 1);
        return at;
    };
    dn.wDriverOffset = add(driver);
    dn.wDeviceOffset = add(device);
    dn.wOutputOffset = add(port);
    // Only the offset is replaced. The device string is still in the block and the block keeps its
    // normal size, so an override of 4000 points well past the end.
    if (deviceOffsetOverride >= 0)
        dn.wDeviceOffset = static_cast<win::WORD>(deviceOffsetOverride);
    // The header can be written only now, since its offsets are known once all the strings are in.
    // The data pointer is also taken after the last insert, because growing the vector may move
    // its bytes.
    std::memcpy(bytes.data(), &dn, sizeof dn);
    // The caller owns the returned block and frees it with GlobalFree. A movable block has to be
    // locked to get a pointer for the copy and unlocked afterwards.
    const win::HGLOBAL block = win::GlobalAlloc(win::GMEM_MOVEABLE, bytes.size());
    std::memcpy(win::GlobalLock(block), bytes.data(), bytes.size());
    win::GlobalUnlock(block);
    return block;
}

// Both sides must match exactly and in this order, so a sheet listed as 2970 x 2100 does not count
// as 2100 x 2970. An empty list gives false.
bool HasSize(const PrintSettings& s, int width, int height)
{
    for (int i = 0; i < s.paperSizeCount; ++i)
        if (s.paperSizes[i].width == width && s.paperSizes[i].height == height)
            return true;
    return false;
}

// Checks that the record holds the built-in paper table. The counts are asserted before the loop
// so that it cannot index past a shorter list. A failed ASSERT leaves only this helper, and the
// calling test goes on.
void ExpectTablePapers(const PrintSettings& s)
{
    ASSERT_EQ(kPaperSizeRows, s.paperCodeCount);
    ASSERT_EQ(kPaperSizeRows, s.paperSizeCount);
    for (int i = 0; i < kPaperSizeRows; ++i)
    {
        EXPECT_EQ(gPaperSizeTable[i].code, s.paperCodes[i]);
        EXPECT_EQ(gPaperSizeTable[i].width, s.paperSizes[i].width);
    }
    // The table supplies codes and sizes but no names, so a record filled from it has a null name
    // list with a count of zero.
    EXPECT_EQ(nullptr, s.paperNames);
    EXPECT_EQ(0, s.paperNameCount);
}

} // namespace

TEST(PrintSettings, TheDefaultFilePrinterFillsEveryField)
{
    // The default queue is put second, so picking simply the first entry would fail the name
    // checks below.
    FakePrinters printers({Queue("Elsewhere", false), Queue(win::kPrintToFileDevice, true)});
    PrintSettings s;
    const int sizes = InitPrintSettings(&s);
    EXPECT_STREQ("CUPS", s.driverName);
    EXPECT_STREQ(win::kPrintToFileDevice, s.deviceName);
    EXPECT_STREQ("FILE:", s.portName);
    ASSERT_NE(nullptr, s.devMode);
    EXPECT_GE(s.devModeSize, kMinDevModeSize);
    EXPECT_STREQ(win::kPrintToFileDevice, s.devMode->dmDeviceName);
    EXPECT_EQ(600, s.pixelsPerInchX);
    EXPECT_EQ(600, s.pixelsPerInchY);
    // A file has no unprintable edge: the printable area is the paper.
    EXPECT_EQ(0, s.physicalOffsetX);
    EXPECT_EQ(0, s.physicalOffsetY);
    EXPECT_EQ(s.physicalWidth, s.printableWidth);
    EXPECT_EQ(s.physicalHeight, s.printableHeight);
    EXPECT_GT(s.physicalHeight, s.physicalWidth);
    EXPECT_EQ(1, s.copies) << "a file is written once";
    EXPECT_GT(s.maxWidth, s.minWidth);
    EXPECT_GT(s.maxHeight, s.minHeight);
    // The printer's own paper lists, names beside the codes.
    EXPECT_EQ(s.paperSizeCount, sizes);
    ASSERT_GT(sizes, 0);
    // Codes and names are parallel lists: entry i of one describes entry i of the other. The A4
    // search below relies on this when it uses one index for both.
    EXPECT_EQ(s.paperCodeCount, s.paperNameCount);
    EXPECT_TRUE(HasSize(s, 2100, 2970)) << "A4";
    EXPECT_TRUE(HasSize(s, 2159, 2794)) << "Letter";
    bool a4Named = false;
    for (int i = 0; i < s.paperNameCount; ++i)
        a4Named |= s.paperCodes[i] == win::DMPAPER_A4 && std::strcmp(s.paperNames[i], "A4") == 0;
    EXPECT_TRUE(a4Named);
    // Clearing drops the DEVMODE and the paper lists and also blanks the names and counts, which
    // leaves the record ready to be filled again.
    ClearPrintSettings(&s);
    EXPECT_EQ(nullptr, s.devMode);
    EXPECT_EQ(nullptr, s.paperCodes);
    EXPECT_EQ(0, s.paperSizeCount);
    EXPECT_STREQ("", s.deviceName);
}

TEST(PrintSettings, WithoutAnyQueueTheFilePrinterIsTheDefault)
{
    // The list is installed but has no entries, which differs from a list that has no default or
    // names a queue that cannot be reached.
    FakePrinters printers({});
    PrintSettings s;
    EXPECT_GT(InitPrintSettings(&s), 0);
    EXPECT_STREQ(win::kPrintToFileDevice, s.deviceName);
    EXPECT_NE(nullptr, s.devMode);
    ClearPrintSettings(&s);
}

TEST(PrintSettings, WithoutAReachablePrinterTheTablePapersStand)
{
    struct Case
    {
        const char* label;
        const char* device;
    };
    const Case cases[] = {
        {"no printer named", ""},
        {"a queue that is gone", "VanishedQueue"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        FakePrinters printers({Queue("VanishedQueue", true)});
        PrintSettings s;
        std::strcpy(s.deviceName, c.device);
        // The query works on the name already in the record. With an empty name it does not turn
        // to the default queue, although one is listed here, and the name is still empty
        // afterwards.
        EXPECT_EQ(0, QueryPrinterCapabilities(&s));
        EXPECT_STREQ(c.device, s.deviceName);
        EXPECT_EQ(nullptr, s.devMode);
        EXPECT_EQ(0, s.devModeSize);
        EXPECT_EQ(0, s.pixelsPerInchY) << "no device context was had";
        ExpectTablePapers(s);
        // GetPaperCodes hands out a new array that the caller must release with delete[]. It
        // returns the number of entries, here the full table.
        std::uint16_t* codes = nullptr;
        EXPECT_EQ(kPaperSizeRows, GetPaperCodes(&s, &codes));
        ASSERT_NE(nullptr, codes);
        // Row 55 of the table holds code 55, so a copy shifted by one row would be caught here.
        EXPECT_EQ(55, codes[55]);
        delete[] codes;
        ClearPrintSettings(&s);
    }
    // The default queue itself gone: its name stays, nothing else is had.
    FakePrinters printers({Queue("VanishedQueue", true)});
    PrintSettings s;
    EXPECT_EQ(0, InitPrintSettings(&s));
    EXPECT_STREQ("VanishedQueue", s.deviceName);
    EXPECT_EQ(nullptr, s.devMode);
    ClearPrintSettings(&s);
}

TEST(PrintSettings, ResetReplacesAnEarlierPrinter)
{
    PrintSettings s;
    {
        // The inner scope ends this list before the next one is set. If both lived to the end of
        // the test, the order of their destruction would not matter, but the record is meant to
        // outlast its first printer.
        FakePrinters printers({Queue("VanishedQueue", true)});
        InitPrintSettings(&s);
    }
    ASSERT_EQ(nullptr, s.devMode);
    FakePrinters printers({Queue(win::kPrintToFileDevice, true)});
    EXPECT_GT(ResetPrintSettings(&s), 0);
    EXPECT_STREQ(win::kPrintToFileDevice, s.deviceName);
    EXPECT_NE(nullptr, s.devMode);
    // The copy must match the record's codes in count and content. The comparison is by bytes,
    // hence the count times the size of one code.
    std::uint16_t* codes = nullptr;
    const int count = GetPaperCodes(&s, &codes);
    ASSERT_NE(nullptr, codes);
    EXPECT_EQ(s.paperCodeCount, count);
    EXPECT_EQ(0, std::memcmp(codes, s.paperCodes, count * sizeof *codes));
    delete[] codes;
    ClearPrintSettings(&s);
}

TEST(PrintSettings, DevNamesOfADialogNameThePrinter)
{
    win::PRINTDLGA dialog;
    dialog.hDevNames = DevNames("CUPS", win::kPrintToFileDevice, "FILE:");
    PrintSettings s;
    // The old name is there to be overwritten: the dialog's choice must win over what the record
    // held before.
    std::strcpy(s.deviceName, "stale");
    EXPECT_GT(PrintSettingsFromDevNames(&s, &dialog), 0);
    EXPECT_STREQ(win::kPrintToFileDevice, s.deviceName);
    EXPECT_STREQ("FILE:", s.portName);
    EXPECT_NE(nullptr, s.devMode);
    ClearPrintSettings(&s);
    // The block stays with the caller after the call, so the test frees it, and only once the
    // record has been checked.
    win::GlobalFree(dialog.hDevNames);

    // A name that starts past the block's end is read as empty, not past it.
    dialog.hDevNames = DevNames("CUPS", win::kPrintToFileDevice, "FILE:", 4000);
    // Only the device offset is bad, so the driver name is still read. With an empty device name
    // there is no printer to ask, and the paper lists come from the table.
    EXPECT_EQ(0, PrintSettingsFromDevNames(&s, &dialog));
    EXPECT_STREQ("", s.deviceName);
    EXPECT_STREQ("CUPS", s.driverName);
    ExpectTablePapers(s);
    ClearPrintSettings(&s);
    win::GlobalFree(dialog.hDevNames);

    // A dialog without a DEVNAMES handle is handled like one without a device name: the result is
    // 0 and the name is empty.
    dialog.hDevNames = nullptr;
    EXPECT_EQ(0, PrintSettingsFromDevNames(&s, &dialog));
    EXPECT_STREQ("", s.deviceName);
    ClearPrintSettings(&s);
}

class PrinterInfoDCTest : public CanvasViewFixture
{
  protected:
    // The print record is kept for the document outside this fixture, so it has to be released
    // explicitly or it would stay behind after the test.
    void TearDown() override
    {
        CanvasViewFixture::TearDown();
        ReleaseDocumentPrintSettings(document);
    }
    DrawingGlobals globals;
};

TEST_F(PrinterInfoDCTest, TheViewMeasuresOnItsDocumentsPrinter)
{
    FakePrinters printers({Queue(win::kPrintToFileDevice, true)});
    PrintSettings* settings = DocumentPrintSettings(document);
    ASSERT_NE(nullptr, settings);
    ResetPrintSettings(settings);
    ASSERT_NE(nullptr, settings->devMode);
    // The document's own paper, not the printer's default, shapes the DC.
    settings->devMode->dmPaperSize = win::DMPAPER_A3;
    // A DEVMODE member counts only when its bit in dmFields is set, so the paper code alone could
    // be ignored by the driver.
    settings->devMode->dmFields |= win::DM_PAPERSIZE;

    // Starting from 0 makes both results visible: the disabled call must leave the 0, and the
    // enabled one must turn it into 1.
    gTextSpacingReference = 0;
    EXPECT_EQ(nullptr, CreateViewInfoDC(view.get(), false));
    EXPECT_EQ(0, gTextSpacingReference) << "a disabled call changes nothing";
    EXPECT_EQ(nullptr, view->informationDC);

    const win::HDC dc = CreateViewInfoDC(view.get(), true);
    ASSERT_NE(nullptr, dc);
    EXPECT_EQ(dc, view->informationDC);
    EXPECT_EQ(1, gTextSpacingReference);
    EXPECT_EQ(600, win::GetDeviceCaps(dc, win::LOGPIXELSY));
    // 420 / 25.4 * 600 is 9921.26, cut to 9921. An A4 sheet, 297 mm high, would give about 7016,
    // so this value shows that the changed paper code reached the DC.
    EXPECT_EQ(9921, win::GetDeviceCaps(dc, win::PHYSICALHEIGHT)) << "420 mm at 600 per inch";
    DeleteViewInfoDC(view.get());
    EXPECT_EQ(nullptr, view->informationDC);

    // A printer without a DEVMODE gives no DC and turns the option off.
    ClearPrintSettings(settings);
    EXPECT_EQ(nullptr, CreateViewInfoDC(view.get(), true));
    EXPECT_EQ(0, gTextSpacingReference);
    EXPECT_EQ(nullptr, view->informationDC);
}

TEST_F(PrinterInfoDCTest, EachDocumentKeepsItsOwnRecord)
{
    FakePrinters printers({Queue(win::kPrintToFileDevice, true)});
    // The first request makes the record and fills it from the default queue, which is why the
    // queue list must be in place before it. Later requests return the same pointer.
    PrintSettings* first = DocumentPrintSettings(document);
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(first, DocumentPrintSettings(document)) << "made once";
    EXPECT_STREQ(win::kPrintToFileDevice, first->deviceName);
    EXPECT_EQ(nullptr, DocumentPrintSettings(nullptr));
    ReleaseDocumentPrintSettings(document);
    // The old pointer is not valid after the release. The test checks the contents and not the
    // address, since a new record may be allocated at the same place.
    PrintSettings* again = DocumentPrintSettings(document);
    ASSERT_NE(nullptr, again);
    EXPECT_NE(nullptr, again->devMode) << "a released record is made anew";
}

// Freeing a document goes through the model's hooks, which the first record
// registered: a changed record does not outlive its document.
TEST_F(PrinterInfoDCTest, TheModelDropsTheRecordOfAFreedDocument)
{
    FakePrinters printers({Queue(win::kPrintToFileDevice, true)});
    PrintSettings* first = DocumentPrintSettings(document);
    ASSERT_NE(nullptr, first);
    // The altered name marks the old record. If it survived the release, the next request would
    // return "changed" and not the name of the default queue.
    std::strcpy(first->deviceName, "changed");
    DocumentRecordCalls().ReleasePrintSettings(document);
    PrintSettings* again = DocumentPrintSettings(document);
    ASSERT_NE(nullptr, again);
    EXPECT_STREQ(win::kPrintToFileDevice, again->deviceName);
}

// Gives each test an empty gPrinterSettings and puts the earlier one back afterwards, because the
// dialog code works on that global record.
class PrintDevModeTest : public ModelFixture
{
  protected:
    void SetUp() override
    {
        ModelFixture::SetUp();
        saved = gPrinterSettings;
        gPrinterSettings = PrintSettings{};
    }
    void TearDown() override
    {
        // The dialog's DEVMODE is global as well and is freed here. The test's record must be
        // cleared before the saved one is assigned back, or the clearing would hit the restored
        // record.
        FreePrintDialogDevMode();
        ClearPrintSettings(&gPrinterSettings);
        gPrinterSettings = saved;
        ModelFixture::TearDown();
    }
    PrintSettings saved;
};

TEST_F(PrintDevModeTest, TheDialogStartsWithTheDocumentsPaperAndOrientation)
{
    // SetUp left the global record empty, so there is no DEVMODE to start from: the size is 0 and
    // no handle is made.
    EXPECT_EQ(0, BuildPrintDevMode(document)) << "no printer known";
    EXPECT_EQ(nullptr, PrintDialogDevMode());

    FakePrinters printers({Queue(win::kPrintToFileDevice, true)});
    ResetPrintSettings(&gPrinterSettings);
    ASSERT_NE(nullptr, gPrinterSettings.devMode);
    // Taken before the first build so that each round can show that building the dialog's DEVMODE
    // leaves the record's own field bits as they were.
    const win::DWORD fields = gPrinterSettings.devMode->dmFields;
    struct Case
    {
        const char* label;
        std::uint8_t paper, orientation;
        std::uint16_t widthBcd, heightBcd;
        short code, width, length, dmOrientation;
    };
    // Sizes are in tenths of a millimetre and stay upright: A3 landscape is still 2970 x 4200, and
    // only the orientation member tells of the turn. Row 44 and the custom size have no printer
    // paper code, so they give code 0 and are described by width and length alone.
    const Case cases[] = {
        {"A3 landscape", 8, 2, 0, 0, 8, 2970, 4200, win::DMORIENT_LANDSCAPE},
        {"the table's own A2 row", 44, 1, 0, 0, 0, 4200, 5940, win::DMORIENT_PORTRAIT},
        // 21.00 x 29.70 cm is 2100 x 2970 tenths of a millimetre.
        {"a custom size", 0, 1, 0x2100, 0x2970, 0, 2100, 2970, win::DMORIENT_PORTRAIT},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        document->settings.paperSize = c.paper;
        document->settings.orientation = c.orientation;
        document->settings.customWidthBcd = c.widthBcd;
        document->settings.customHeightBcd = c.heightBcd;
        EXPECT_GE(BuildPrintDevMode(document), kMinDevModeSize);
        ASSERT_NE(nullptr, PrintDialogDevMode());
        // The dialog's DEVMODE is a global memory handle, so it is locked for reading and unlocked
        // before the next round builds it again.
        const auto* dm = static_cast<const win::DEVMODEA*>(win::GlobalLock(PrintDialogDevMode()));
        ASSERT_NE(nullptr, dm);
        EXPECT_EQ(c.code, dm->dmPaperSize);
        EXPECT_EQ(c.width, dm->dmPaperWidth);
        EXPECT_EQ(c.length, dm->dmPaperLength);
        EXPECT_EQ(c.dmOrientation, dm->dmOrientation);
        win::GlobalUnlock(PrintDialogDevMode());
        EXPECT_EQ(fields, gPrinterSettings.devMode->dmFields) << "the record's fields come back";
    }
}

TEST_F(PrintDevModeTest, TheChosenPrinterReplacesTheRecordsNames)
{
    win::DEVMODEA chosen;
    std::strcpy(chosen.dmDeviceName, "Laser");
    chosen.dmCopies = 3;
    const win::HGLOBAL names = DevNames("CUPS", "Laser", "Room 2");
    // The record was empty before this call, so the three names and the copy count below can only
    // come from the DEVMODE and DEVNAMES passed in.
    ASSERT_TRUE(StorePrinterChoice(&gPrinterSettings, &chosen, sizeof chosen, names));
    ASSERT_NE(nullptr, gPrinterSettings.devMode);
    EXPECT_EQ(3, gPrinterSettings.devMode->dmCopies);
    EXPECT_GE(gPrinterSettings.devModeSize, static_cast<int>(sizeof chosen));
    EXPECT_STREQ("Laser", gPrinterSettings.deviceName);
    EXPECT_STREQ("CUPS", gPrinterSettings.driverName);
    EXPECT_STREQ("Room 2", gPrinterSettings.portName);
    win::GlobalFree(names);

    // Without DEVNAMES the device name comes from the DEVMODE.
    std::strcpy(chosen.dmDeviceName, "Copier");
    EXPECT_TRUE(StorePrinterChoice(&gPrinterSettings, &chosen, sizeof chosen, nullptr));
    EXPECT_STREQ("Copier", gPrinterSettings.deviceName);
    // A null DEVMODE is refused even with a size given, and the refusal leaves the earlier choice
    // in the record.
    EXPECT_FALSE(StorePrinterChoice(&gPrinterSettings, nullptr, sizeof chosen, nullptr));
    EXPECT_STREQ("Copier", gPrinterSettings.deviceName);
}
