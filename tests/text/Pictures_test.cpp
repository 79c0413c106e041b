// Pictures: the 50-byte record with its content, the checks that keep a
// damaged record out, the clipboard paths with the Picture dialog, natural
// sizes, handles, and what the content draws.
#include "DialogScript.h"
#include "model/FileIO.h"
#include "model/MemoryPool.h"
#include "model/ObjectChains.h"
#include "model/Positions.h"
#include "model/PrototypeTable.h"
#include "model/RecordBytes.h"
#include "render/PageGeometry.h"
#include "render/SelectionGrip.h"
#include "resources/resource.h"
#include "tests/view/ViewFixture.h"
#include "text/PictureObject.h"
#include "win/clipboard.h"
#include "win/commdlg.h"
#include "win/input.h"
#include "win/richedit.h"
#include "win/gdi.h"
#include "win/gdi_test.h"
#include "win/msgbox.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace pictures_test
{

namespace
{
using Bytes = std::vector<std::uint8_t>;

// Stores the bytes low first whatever the host's order. A negative number cast by the caller is
// kept in two's complement: -4 becomes FC FF FF FF. The four bytes must already exist in b.
void Put32At(Bytes& b, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

void Put16At(Bytes& b, std::size_t at, std::uint16_t v)
{
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

// A packed DIB with a 40-byte header; the rows follow the colour table
// (and the masks of a bit-field DIB).
Bytes MakeDib(int width, int height, int bits, std::uint32_t compression = 0,
              std::uint32_t usedColours = 0)
{
    // The row length is rounded up to 32 bits: 7 pixels of 8 bits are 56 bits, (56 + 31) / 32 = 2
    // words, so 8 bytes.
    const std::size_t stride = (static_cast<std::size_t>(width) * bits + 31) / 32 * 4;
    // A used count of zero stands for the full table: 2 entries at 1 bit, 256 at 8 bits, none from
    // 16 bits upwards.
    const std::uint32_t colours = usedColours ? usedColours : (bits < 16 ? 1u << bits : 0);
    // Four bytes for each colour, plus three 32-bit masks when the compression is 3, the bit-field
    // form.
    const std::size_t table = colours * 4 + (compression == 3 ? 12 : 0);
    // A negative height means rows stored from the top down, so the size takes its absolute value.
    // Width 7, height -4, 8 bits and 3 colours give 40 + 12 + 8 * 4 = 84 bytes.
    Bytes dib(40 + table + stride * static_cast<std::size_t>(height < 0 ? -height : height), 0);
    Put32At(dib, 0, 40);
    Put32At(dib, 4, static_cast<std::uint32_t>(width));
    Put32At(dib, 8, static_cast<std::uint32_t>(height));
    Put16At(dib, 12, 1);
    Put16At(dib, 14, static_cast<std::uint16_t>(bits));
    Put32At(dib, 16, compression);
    // The count is stored as it was passed in, so zero stays zero in the header even though a full
    // table follows.
    Put32At(dib, 32, usedColours);
    if (compression == 3)
    {
        // The masks for red, green and blue of a 5-6-5 pixel. They sit directly behind the 40-byte
        // header, where the colour table would otherwise be.
        Put32At(dib, 40, 0xF800);
        Put32At(dib, 44, 0x07E0);
        Put32At(dib, 48, 0x001F);
    }
    for (std::size_t i = 40 + table; i < dib.size(); ++i)
        dib[i] = static_cast<std::uint8_t>(i * 7);
    return dib;
}

// A 24-bit DIB, bottom-up: the left half of every row red, the right half white.
Bytes RedWhiteDib(int width, int height)
{
    // MakeDib supplies the header and the size; only the pixels are replaced, and padding bytes
    // keep its pattern. A width of 5 gives 16-byte rows with one padding byte, two red pixels and
    // three white ones.
    Bytes dib = MakeDib(width, height, 24);
    const std::size_t stride = (static_cast<std::size_t>(width) * 24 + 31) / 32 * 4;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const std::size_t at = 40 + y * stride + x * 3;
            const bool left = x < width / 2;
            // The bytes are blue, green, red. Red is 0, 0, 255 and white 255, 255, 255, so the
            // third byte is the same in both halves.
            dib[at] = left ? 0 : 255;
            dib[at + 1] = left ? 0 : 255;
            dib[at + 2] = 255;
        }
    return dib;
}

// Another program's metafile: a header record whose frame (0.01 mm) is at
// bytes 24-39, followed by bytes this program does not read.
Bytes ForeignMetafile(int frameWidth, int frameHeight)
{
    // 108 bytes is the length of an extended metafile header, and the record states it at byte 4.
    // The frame starts at 0, 0, so its right and bottom edges equal its size: 5000 means 50 mm.
    Bytes emf(108, 0);
    Put32At(emf, 0, 1);
    Put32At(emf, 4, 108);
    Put32At(emf, 24, 0);
    Put32At(emf, 28, 0);
    Put32At(emf, 32, static_cast<std::uint32_t>(frameWidth));
    Put32At(emf, 36, static_cast<std::uint32_t>(frameHeight));
    // The signature of an enhanced metafile, at byte 40 of its header.
    emf[40] = ' ';
    emf[41] = 'E';
    emf[42] = 'M';
    emf[43] = 'F';
    for (std::size_t i = 44; i < emf.size(); ++i)
        emf[i] = static_cast<std::uint8_t>(i);
    return emf;
}

struct BoxLog
{
    std::vector<std::string> texts;
};

// Takes the place of the message box: the text is recorded and OK is answered at once, so a test
// can check the wording without anyone closing a window.
int LogBox(const win::MessageBoxRequest& request, void* context)
{
    static_cast<BoxLog*>(context)->texts.push_back(request.text);
    return win::IDOK;
}

// Empty bytes leave the clipboard empty whatever the format says, which is how the test for a
// missing picture gets its state. A failing ASSERT here leaves only this helper, not the test that
// called it.
void PutOnClipboard(win::UINT format, const Bytes& bytes)
{
    ASSERT_TRUE(win::OpenClipboard(nullptr));
    win::EmptyClipboard();
    if (!bytes.empty())
    {
        // Clipboard data has to be in a moveable block. Once SetClipboardData takes it, the block
        // belongs to the system and must not be freed here.
        win::HGLOBAL block = win::GlobalAlloc(win::GMEM_MOVEABLE, bytes.size());
        std::memcpy(win::GlobalLock(block), bytes.data(), bytes.size());
        win::GlobalUnlock(block);
        win::SetClipboardData(format, block);
    }
    win::CloseClipboard();
}

class PicturesTest : public ViewFixture
{
  protected:
    void SetUp() override
    {
        ViewFixture::SetUp();
        win::SetMessageBoxHandler(LogBox, &boxes_);
    }
    // The handler holds a pointer to boxes_, so it is removed before the fixture goes away. The
    // clipboard outlives a single test and is emptied, so that the next one does not find an old
    // picture on it.
    void TearDown() override
    {
        win::SetMessageBoxHandler(nullptr, nullptr);
        if (win::OpenClipboard(nullptr))
        {
            win::EmptyClipboard();
            win::CloseClipboard();
        }
        ViewFixture::TearDown();
    }

    // The picture is created by the document but attached to nothing. Tests that need it on the
    // page attach it themselves.
    PictureObject* NewPicture()
    {
        return static_cast<PictureObject*>(document->CreateObject(ObjectType::Picture));
    }

    // Returns just the picture's own bytes, record and content, without the score around them.
    Bytes Written(PictureObject* picture)
    {
        ScoreFileWriter out;
        EXPECT_GT(picture->Write(&out), 0);
        return out.bytes;
    }

    // Layout units of the view for device pixels.
    double UnitsPerPixel() { return PixelsToLayoutUnits(view, 1000, 0).cx / 1000.0; }

    BoxLog boxes_;
};

} // namespace

// Every kind written and read back: the 50-byte record, then the content;
// the kept flag bits survive, bit 4 and the stored address do not.
TEST_F(PicturesTest, RecordsRoundTripWithTheirContent)
{
    MakeViewOnFirstPage();
    struct Case
    {
        const char* name;
        std::uint16_t kind;
        Bytes content;
        std::uint32_t header[6];
    };
    const Bytes bits(8 * 3, 0x5A);
    // The six header words matter for the device bitmap: type 0, width 2, height 3, 8 bytes per
    // row, one plane with 32 bits, and a made-up address. Two pixels of four bytes fill a row, and
    // three rows fill the 24 content bytes.
    const Case cases[] = {
        {"24-bit DIB", PictureObject::kDib, RedWhiteDib(5, 3), {}},
        {"8-bit DIB with 3 colours", PictureObject::kDib, MakeDib(7, -4, 8, 0, 3), {}},
        {"16-bit bit-field DIB", PictureObject::kDib, MakeDib(6, 2, 16, 3), {}},
        {"device bitmap", PictureObject::kBitmap, bits, {0, 2, 3, 8, 1u | 32u << 16, 0xDEADBEEF}},
        {"rich text",
         PictureObject::kRichText,
         Bytes{'{', '\\', 'r', 't', 'f', '1', ' ', 'x', '}'},
         {}},
        {"another program's metafile", PictureObject::kMetafile, ForeignMetafile(5000, 2500), {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        PictureObject* picture = NewPicture();
        ASSERT_NE(picture, nullptr);
        picture->anchor = AnchoredPosition{3, 0, -120, 640};
        picture->width = 1200;
        // A negative height has to come back as -300, which shows that the 16-bit sizes are read
        // as signed numbers.
        picture->height = -300;
        picture->kind = c.kind;
        picture->flags = PictureObject::kKeepRatio | PictureObject::kColour |
                         PictureObject::kOpaque | PictureObject::kHidden |
                         PictureObject::kOffscreen | PictureObject::kBlackAndWhite;
        picture->textWidth = 96;
        picture->textHeight = 48;
        std::memcpy(picture->bitmapHeader, c.header, sizeof c.header);
        ASSERT_TRUE(picture->SetContent(document, c.content.data(),
                                        static_cast<std::uint32_t>(c.content.size())));
        const Bytes written = Written(picture);
        ASSERT_EQ(written.size(), PictureObject::kRecordBytes + c.content.size());
        // 0x2F is 101111 in binary: bits 0 to 3 and bit 5 are set and bit 4 is clear, although six
        // flags were set above.
        EXPECT_EQ(written[14], 0x2F) << "bit 4 is not saved";
        EXPECT_EQ(written[15], 0);
        EXPECT_EQ(written[16] | written[17], 0);
        // The bitmap header starts at byte 26, so its sixth word, the address, occupies bytes 46
        // to 49. It has to be zero because an address means nothing in a later run.
        EXPECT_EQ(Bytes(written.begin() + 46, written.begin() + 50), Bytes(4, 0))
            << "no address is stored";
        EXPECT_EQ(Bytes(written.begin() + 50, written.end()), c.content);

        PictureObject* back = NewPicture();
        ASSERT_NE(back, nullptr);
        ScoreFileReader in(written.data(), written.size());
        ASSERT_EQ(back->Read(view, &in), 1);
        EXPECT_EQ(back->anchor.word0, 3);
        EXPECT_EQ(back->anchor.dx, -120);
        EXPECT_EQ(back->anchor.dy, 640);
        EXPECT_EQ(back->width, 1200);
        EXPECT_EQ(back->height, -300);
        EXPECT_EQ(back->kind, c.kind);
        EXPECT_EQ(back->flags, 0x2F);
        EXPECT_EQ(back->textWidth, 96);
        EXPECT_EQ(back->textHeight, 48);
        EXPECT_EQ(back->bitmapHeader[5], 0u);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(back->bitmapHeader[i], c.header[i]) << i;
        ASSERT_EQ(back->dataSize, c.content.size());
        EXPECT_EQ(Bytes(back->data, back->data + back->dataSize), c.content);
        // Writing the picture that was read catches a field that is read into the wrong place even
        // if no line above compares it.
        EXPECT_EQ(Written(back), written) << "written again unchanged";
    }
}

// Pictures of files older than version 26 are colour pictures; a picture
// shown in colour counts in the document.
TEST_F(PicturesTest, OldFilesReadAsColourPictures)
{
    MakeViewOnFirstPage();
    PictureObject* picture = NewPicture();
    ASSERT_NE(picture, nullptr);
    picture->kind = PictureObject::kDib;
    // No colour flag is set, so a kColour found after reading can come only from the version rule.
    picture->flags = PictureObject::kKeepRatio;
    const Bytes dib = MakeDib(4, 4, 1);
    ASSERT_TRUE(picture->SetContent(document, dib.data(), static_cast<std::uint32_t>(dib.size())));
    const Bytes written = Written(picture);
    // The file version is a global that the record reader consults. It is put back after the loop,
    // because a leftover 25 would change what later tests read.
    const std::uint16_t keptVersion = gReadingFileVersion;
    for (const int version : {25, 26})
    {
        SCOPED_TRACE(version);
        gReadingFileVersion = static_cast<std::uint16_t>(version);
        // Taken anew in each pass, since the version 25 pass has already raised the count by one.
        const std::uint16_t countBefore = document->pictureCount;
        PictureObject* back = NewPicture();
        ScoreFileReader in(written.data(), written.size());
        ASSERT_EQ(back->Read(view, &in), 1);
        EXPECT_EQ((back->flags & PictureObject::kColour) != 0, version < 26);
        EXPECT_EQ(document->pictureCount, countBefore + (version < 26 ? 1 : 0));
    }
    gReadingFileVersion = keptVersion;
}

// A damaged record fails the read and keeps no content; named by defect.
TEST_F(PicturesTest, DamagedRecordsAreRefusedOrKeptAsTheyCame)
{
    MakeViewOnFirstPage();
    // Builds a record by hand with the kind at byte 12 and the content size at byte 22. The size
    // is a separate argument so that it can disagree with the content that follows. The untouched
    // bytes stay zero, including the flags and the address, which lets a good read be written back
    // identically.
    auto record = [](std::uint16_t kind, const Bytes& content, std::uint32_t claimed)
    {
        Bytes r(50, 0);
        Put16At(r, 8, 100);
        Put16At(r, 10, 100);
        Put16At(r, 12, kind);
        Put32At(r, 22, claimed);
        r.insert(r.end(), content.begin(), content.end());
        return r;
    };
    const Bytes dib = RedWhiteDib(4, 4);
    Bytes tallDib = dib;
    // 400 rows of 12 bytes need 4800 bytes, but the block still holds the 48 of four rows.
    Put32At(tallDib, 8, 400);
    Bytes rle = MakeDib(4, 4, 8, 1);
    // Eight bits can select 256 colours. A table of 100000 entries would also reach far beyond the
    // block.
    Bytes manyColours = MakeDib(4, 4, 8);
    Put32At(manyColours, 32, 100000);
    Bytes wideDib = dib;
    // The row length in bits, 0x7FFFFFFF * 24, does not fit in 32 bits. A size computed in 32 bits
    // would wrap and could look small enough to pass.
    Put32At(wideDib, 4, 0x7FFFFFFF);
    Bytes badHeaderSize = dib;
    // Close to the top of the 32-bit range, so adding a table or row size to it wraps round to a
    // small number.
    Put32At(badHeaderSize, 0, 0xFFFFFFF0);
    // A 44-byte header cannot hold the masks a longer header carries.
    Bytes shortFieldsHeader(48, 0);
    // One 16-bit pixel in bit-field form: a 44-byte header and a 4-byte row make the 48 bytes. The
    // three masks would take bytes 40 to 51, past the end of both the header and the block.
    Put32At(shortFieldsHeader, 0, 44);
    Put32At(shortFieldsHeader, 4, 1);
    Put32At(shortFieldsHeader, 8, 1);
    Put16At(shortFieldsHeader, 12, 1);
    Put16At(shortFieldsHeader, 14, 16);
    Put32At(shortFieldsHeader, 16, 3);
    Bytes bitmap = record(PictureObject::kBitmap, Bytes(8, 0), 8);
    // Twenty rows of eight bytes claimed in eight bytes.
    Put32At(bitmap, 26 + 4, 16);
    // Rows times bytes per row is 20 * 8 = 160, against the 8 bytes of content in the record.
    Put32At(bitmap, 26 + 8, 20);
    Put32At(bitmap, 26 + 12, 8);
    // Planes in the low half and bits per pixel in the high half of one word: one plane, 32 bits.
    Put32At(bitmap, 26 + 16, 1u | 32u << 16);
    // Two rows of 8 bytes fit easily into the 64 bytes given, so the size is no reason to refuse
    // this bitmap; the plane count of 2 is.
    Bytes twoPlanes = record(PictureObject::kBitmap, Bytes(64, 0), 64);
    Put32At(twoPlanes, 26 + 4, 2);
    Put32At(twoPlanes, 26 + 8, 2);
    Put32At(twoPlanes, 26 + 12, 8);
    Put32At(twoPlanes, 26 + 16, 2u | 32u << 16);
    // A record or content the file does not hold fails the read.
    const struct
    {
        const char* name;
        Bytes bytes;
    } cutShort[] = {
        {"record cut short", Bytes(30, 0)},
        {"content cut short",
         record(PictureObject::kDib, dib, static_cast<std::uint32_t>(dib.size() + 10))},
        {"a size no picture has", record(PictureObject::kRichText, Bytes(16, 'x'), 0xFFFFFFFFu)},
    };
    // A failed read has to leave the picture without content, even when the record itself was
    // whole and only the content ran out.
    for (const auto& c : cutShort)
    {
        SCOPED_TRACE(c.name);
        PictureObject* picture = NewPicture();
        ASSERT_NE(picture, nullptr);
        ScoreFileReader in(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(picture->Read(view, &in), 0);
        EXPECT_EQ(picture->data, nullptr);
        EXPECT_EQ(picture->dataSize, 0u);
    }
    // Content whole but of a kind or header this program does not show:
    // kept as it came (the score reads on), drawn as an empty frame, never
    // put on the clipboard, and saved back unchanged.
    const struct
    {
        const char* name;
        Bytes bytes;
    } unusable[] = {
        {"unknown kind", record(5, Bytes(4, 0), 4)},
        {"DIB rows beyond its block",
         record(PictureObject::kDib, tallDib, static_cast<std::uint32_t>(tallDib.size()))},
        {"compressed DIB",
         record(PictureObject::kDib, rle, static_cast<std::uint32_t>(rle.size()))},
        {"DIB colour count beyond its bits",
         record(PictureObject::kDib, manyColours, static_cast<std::uint32_t>(manyColours.size()))},
        {"DIB of impossible width",
         record(PictureObject::kDib, wideDib, static_cast<std::uint32_t>(wideDib.size()))},
        {"DIB header longer than its block",
         record(PictureObject::kDib, badHeaderSize,
                static_cast<std::uint32_t>(badHeaderSize.size()))},
        {"DIB shorter than a header", record(PictureObject::kDib, Bytes(6, 0), 6)},
        {"bit-field DIB whose masks lie past its header",
         record(PictureObject::kDib, shortFieldsHeader,
                static_cast<std::uint32_t>(shortFieldsHeader.size()))},
        {"bitmap rows beyond its bits", bitmap},
        {"bitmap of two planes", twoPlanes},
    };
    for (const auto& c : unusable)
    {
        SCOPED_TRACE(c.name);
        PictureObject* picture = NewPicture();
        ASSERT_NE(picture, nullptr);
        ScoreFileReader in(c.bytes.data(), c.bytes.size());
        // The read succeeds although the content cannot be shown. A failure here would stop the
        // whole score from loading because of a single picture.
        ASSERT_EQ(picture->Read(view, &in), 1);
        EXPECT_FALSE(picture->HasUsableContent());
        // The length kept is what followed the 50-byte record, not a size worked out from the
        // damaged header.
        ASSERT_EQ(picture->dataSize, c.bytes.size() - PictureObject::kRecordBytes);
        EXPECT_EQ(Written(picture), c.bytes) << "written back as it came";
        EXPECT_EQ(picture->CopyToClipboard(0), 0);
        // There is nothing to compare here: the call has to return without reading past the
        // content.
        picture->Draw(view, 0);
    }
}

// Paste Picture with what the clipboard holds: a compressed DIB is
// refused, nothing on it is said so, a bit-field DIB is placed after OK
// with its natural size, Cancel places nothing.
TEST_F(PicturesTest, ClipboardDibsArePlacedOrRefused)
{
    MakeViewOnFirstPage();
    // The insertion point is in view units, 2000 right of and below the page corner. The last
    // checks of this test compare the picture's corner with exactly this point.
    view->insertionPoint = {PageLeftX(&document->firstPage, view) + 2000, kPageTopOrigin + 2000};
    // Insert is called on the prototype of the type, which makes a new picture and returns it, or
    // null if nothing was placed.
    ScoreObject* prototype = PrototypeOfType(ObjectType::Picture);
    ASSERT_NE(prototype, nullptr);

    // Compression 1 is run-length coding. No dialog answers are queued, because the refusal is
    // expected before the Picture dialog opens.
    PutOnClipboard(win::CF_DIB, MakeDib(8, 8, 8, 1));
    EXPECT_EQ(prototype->Insert(view, 0, OwnerKindOf::Page, 0), nullptr);
    ASSERT_EQ(boxes_.texts.size(), 1u);
    EXPECT_EQ(boxes_.texts[0], "Unable to import compressed bitmaps.");

    // With no bytes given the clipboard is only emptied, so the format named here plays no part.
    PutOnClipboard(win::CF_TEXT, {});
    EXPECT_EQ(prototype->Insert(view, 0, OwnerKindOf::Page, 0), nullptr);
    ASSERT_EQ(boxes_.texts.size(), 2u);
    EXPECT_EQ(boxes_.texts[1], "No picture available on clipboard.");

    const Bytes fields = MakeDib(40, 20, 16, 3);
    PutOnClipboard(win::CF_DIB, fields);
    // The answers are queued first because Insert runs the dialog itself and returns only after it
    // has closed.
    dialog_script::WhenTheDialogRuns({dialog_script::Click(win::IDCANCEL)});
    EXPECT_EQ(prototype->Insert(view, 0, OwnerKindOf::Page, 0), nullptr);
    EXPECT_EQ(document->firstPage.FirstAttached(), nullptr) << "Cancel leaves no picture";

    // Only the opaque box is clicked. The keep-ratio and colour flags expected below are therefore
    // what the dialog offers for a 16-bit DIB.
    dialog_script::WhenTheDialogRuns(
        {dialog_script::Click(IDC_PICTURE_DRAW_OPAQUE), dialog_script::Click(win::IDOK)});
    ScoreObject* made = prototype->Insert(view, 0, OwnerKindOf::Page, 0);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(boxes_.texts.size(), 2u) << "no further message";
    auto* picture = static_cast<PictureObject*>(made);
    EXPECT_EQ(picture->kind, PictureObject::kDib);
    EXPECT_EQ(picture->flags,
              PictureObject::kKeepRatio | PictureObject::kColour | PictureObject::kOpaque);
    ASSERT_EQ(picture->dataSize, fields.size());
    EXPECT_EQ(Bytes(picture->data, picture->data + picture->dataSize), fields);
    // The natural size is the DIB's 40 x 20 pixels converted to layout units. The margin of 2
    // absorbs rounding to whole units.
    EXPECT_NEAR(picture->width, 40 * UnitsPerPixel(), 2);
    EXPECT_NEAR(picture->height, 20 * UnitsPerPixel(), 2);
    EXPECT_EQ(picture->OwnerKind(), OwnerKindOf::Page);
    const win::POINT corner = picture->Corner(view);
    EXPECT_EQ(corner.x, view->insertionPoint.x);
    EXPECT_EQ(corner.y, view->insertionPoint.y);
}

// A one-bit DIB has no colour: the dialog offers only black and white.
TEST_F(PicturesTest, AOneBitDibIsShownInBlackAndWhite)
{
    MakeViewOnFirstPage();
    view->insertionPoint = {PageLeftX(&document->firstPage, view) + 2000, kPageTopOrigin + 2000};
    PutOnClipboard(win::CF_DIB, MakeDib(16, 16, 1));
    // Starts as true so that the test fails if the step that looks at the dialog does not run.
    bool colourEnabled = true;
    // The colour choice is read while the dialog is open, since its controls are gone once OK has
    // been clicked.
    dialog_script::WhenTheDialogRuns({dialog_script::Look(
                                          [&](win::HWND dialog) {
                                              colourEnabled = win::IsWindowEnabled(win::GetDlgItem(
                                                                  dialog, IDC_PICTURE_COLOR)) != 0;
                                          }),
                                      dialog_script::Click(win::IDOK)});
    auto* picture = static_cast<PictureObject*>(
        PrototypeOfType(ObjectType::Picture)->Insert(view, 0, OwnerKindOf::Page, 0));
    ASSERT_NE(picture, nullptr);
    EXPECT_FALSE(colourEnabled);
    EXPECT_EQ(picture->flags & PictureObject::kColour, 0);
    EXPECT_NE(picture->flags & PictureObject::kBlackAndWhite, 0);
}

// Natural sizes: a DIB's pixels, at least 8 of them; a metafile's frame,
// halved until it fits in half the screen.
TEST_F(PicturesTest, NaturalSizes)
{
    MakeViewOnFirstPage();
    // Taken from the view, so the expected sizes follow whatever zoom and resolution it has.
    const double perPixel = UnitsPerPixel();
    win::HDC screen = win::GetDC(nullptr);
    const int screenMm = win::GetDeviceCaps(screen, win::HORZSIZE);
    const int screenMmHigh = win::GetDeviceCaps(screen, win::VERTSIZE);
    win::ReleaseDC(nullptr, screen);
    // staffScale is used as layout units per inch here, and 25.4 mm make an inch.
    const double unitsPerMm = document->staffScale / 25.4;
    struct Case
    {
        const char* name;
        std::uint16_t kind;
        Bytes content;
        double width;
        double height;
    };
    // The small DIB is raised to 8 pixels on each side separately, so 3 x 2 becomes a square. The
    // wide metafile is 2 screen widths by half a screen height. Halving it twice gives half a
    // width and an eighth of the height, and both sides shrink together to keep the proportions.
    const Case cases[] = {
        {"DIB", PictureObject::kDib, MakeDib(40, -30, 24), 40 * perPixel, 30 * perPixel},
        {"small DIB", PictureObject::kDib, MakeDib(3, 2, 24), 8 * perPixel, 8 * perPixel},
        {"metafile within the screen", PictureObject::kMetafile, ForeignMetafile(5000, 2500),
         50 * unitsPerMm, 25 * unitsPerMm},
        {"metafile twice the screen's width", PictureObject::kMetafile,
         ForeignMetafile(screenMm * 200, screenMmHigh * 50), screenMm / 2.0 * unitsPerMm,
         screenMmHigh / 8.0 * unitsPerMm},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        PictureObject* picture = NewPicture();
        picture->kind = c.kind;
        ASSERT_TRUE(picture->SetContent(document, c.content.data(),
                                        static_cast<std::uint32_t>(c.content.size())));
        SetNaturalSize(picture, view);
        // Allows 2 units plus 0.2 percent, since rounding in the scale grows with the size: a
        // width of 1000 may be off by 4.
        EXPECT_NEAR(picture->width, c.width, 2 + c.width / 500);
        EXPECT_NEAR(picture->height, c.height, 2 + c.height / 500);
    }
}

// Handles: with keep-ratio only the corners show; a drag that turns the
// rectangle inside out leaves it 8 device pixels wide.
TEST_F(PicturesTest, HandlesAndAnInsideOutDrag)
{
    MakeViewOnFirstPage();
    // The drag is repeated for both settings. With these numbers the expected result is the same,
    // although keep-ratio hides the side handles.
    for (const bool keepRatio : {true, false})
    {
        SCOPED_TRACE(keepRatio);
        PictureObject* picture = NewPicture();
        picture->kind = PictureObject::kDib;
        picture->flags = keepRatio ? PictureObject::kKeepRatio : 0;
        const Bytes dib = RedWhiteDib(4, 4);
        ASSERT_TRUE(
            picture->SetContent(document, dib.data(), static_cast<std::uint32_t>(dib.size())));
        const win::POINT corner{PageLeftX(&document->firstPage, view) + 1000,
                                kPageTopOrigin + 1000};
        // Turns a point in view units into the anchor that the picture stores. This comes before
        // the grips are made, because their places follow from the anchor.
        PointsToPagePositions(view, &picture->anchor, &corner, 1);
        picture->width = picture->height = 64 * gGripSize;
        document->firstPage.Attach(picture);
        SelectionGrip* head = picture->MakeGrips(view);
        ASSERT_NE(head, nullptr);
        int parts = 0;
        for (SelectionGrip* g = head; g; g = g->next, ++parts)
        {
            SCOPED_TRACE(g->part);
            // The even parts 2 to 8 are the handles in the middle of the sides. They would change
            // one dimension only, so keep-ratio hides them.
            const bool middle = g->part == 2 || g->part == 4 || g->part == 6 || g->part == 8;
            if (g->part == PictureObject::kHead || (middle && keepRatio))
                EXPECT_EQ(g->kind, kGripInvisible);
            else if (g->part == PictureObject::kFrame)
                EXPECT_EQ(g->kind, kGripOutline);
            else
                EXPECT_EQ(g->kind, kGripLargeSquare);
        }
        // Four corners, four side handles, the frame and the head. Hidden handles stay in the
        // chain as invisible grips, so the count is the same with and without keep-ratio.
        EXPECT_EQ(parts, 10);
        SelectionGrip* bottomRight = head;
        // Searches by part number, so the test does not depend on the order of the chain.
        while (bottomRight && bottomRight->part != PictureObject::kBottomRight)
            bottomRight = bottomRight->next;
        ASSERT_NE(bottomRight, nullptr);
        picture->BeginDrag(bottomRight);
        // A movement, not a position: the right edge goes 500 units past the left one, which would
        // leave a width of -500, while the bottom edge goes down by 100.
        const win::POINT far{-picture->width - 500, 100};
        picture->DragGrip(head, bottomRight, &far);
        // The negative width is replaced by 8 device pixels in layout units. The height was not
        // turned over and simply grows by 100.
        EXPECT_EQ(picture->width, PixelsToLayoutUnits(view, 8, 8).cx);
        EXPECT_EQ(picture->height, 64 * gGripSize + 100);
        // The chain made by MakeGrips belongs to the caller and is not freed with the picture.
        FreeGripChain(head);
    }
}

// The content drawn at 1:1: a DIB opaque or through SRCAND (its white
// leaves what is below), in black and white, and another program's
// metafile as its empty frame.
TEST_F(PicturesTest, ContentDrawsOpaqueTransparentAndBlackAndWhite)
{
    MakeViewOnFirstPage();
    constexpr int kSide = 20;
    const win::COLORREF below = win::RGB(0, 200, 0);
    struct Case
    {
        const char* name;
        std::uint16_t kind;
        std::uint8_t flags;
        win::DWORD rop;
        win::COLORREF left;   // at (3, 10)
        win::COLORREF right;  // at (16, 10)
        win::COLORREF border; // at (0, 10)
    };
    // SRCAND combines picture and ground bit by bit: red 255,0,0 with green 0,200,0 gives black,
    // and white leaves the green as it was. The foreign metafile shows a black edge at column 0
    // and untouched green inside.
    const Case cases[] = {
        {"opaque", PictureObject::kDib, 0, win::SRCCOPY, win::RGB(255, 0, 0),
         win::RGB(255, 255, 255), win::RGB(255, 0, 0)},
        {"transparent", PictureObject::kDib, 0, win::SRCAND, win::RGB(0, 0, 0), below,
         win::RGB(0, 0, 0)},
        {"black and white", PictureObject::kDib, PictureObject::kBlackAndWhite, win::SRCCOPY,
         win::RGB(0, 0, 0), win::RGB(255, 255, 255), win::RGB(0, 0, 0)},
        {"foreign metafile", PictureObject::kMetafile, 0, win::SRCCOPY, below, below,
         win::RGB(0, 0, 0)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        PictureObject* picture = NewPicture();
        picture->kind = c.kind;
        // kColour is set in each case, so the black and white case also shows that kBlackAndWhite
        // wins over it: red turns black.
        picture->flags = static_cast<std::uint8_t>(PictureObject::kColour | c.flags);
        const Bytes content =
            c.kind == PictureObject::kDib ? RedWhiteDib(kSide, kSide) : ForeignMetafile(1000, 1000);
        ASSERT_TRUE(picture->SetContent(document, content.data(),
                                        static_cast<std::uint32_t>(content.size())));
        win::HDC dc = win::CreateCompatibleDC(nullptr);
        // A new memory DC holds only a 1 x 1 monochrome bitmap, so a 32-bit one is selected to
        // have room for the picture and its colours.
        win::HBITMAP target = win::CreateBitmap(kSide, kSide, 1, 32, nullptr);
        win::HGDIOBJ old = win::SelectObject(dc, target);
        win::HBRUSH fill = win::CreateSolidBrush(below);
        const win::RECT all{0, 0, kSide, kSide};
        win::FillRect(dc, &all, fill);
        win::DeleteObject(fill);
        const win::SIZE size{kSide, kSide};
        // The target size equals the size of the DIB, so no scaling mixes red and white at the
        // middle and the sampled pixels have exact colours.
        DrawPictureContent(picture, view, dc, 0, 0, &size, c.rop);
        EXPECT_EQ(win::GetPixel(dc, 3, 10) & 0xFFFFFF, c.left);
        EXPECT_EQ(win::GetPixel(dc, 16, 10) & 0xFFFFFF, c.right);
        EXPECT_EQ(win::GetPixel(dc, 0, 10) & 0xFFFFFF, c.border);
        // The old bitmap goes back first, because a bitmap that is still selected into a DC cannot
        // be deleted properly.
        win::SelectObject(dc, old);
        win::DeleteObject(target);
        win::DeleteDC(dc);
    }
}

// A recorded metafile on the clipboard becomes a kind-14 picture holding
// the recording's calls: sized from its frame, drawn as recorded, copied
// back to the clipboard as a metafile that draws the same.
TEST_F(PicturesTest, ClipboardMetafilesArePlacedWithTheirCalls)
{
    MakeViewOnFirstPage();
    view->insertionPoint = {PageLeftX(&document->firstPage, view) + 2000, kPageTopOrigin + 2000};
    // 40 x 20 pixels of frame: a red block in the right half.
    const win::RECT frame{0, 0, 40 * 2540 / 96, 20 * 2540 / 96};
    // The frame is given in hundredths of a millimetre: 40 pixels at 96 to the inch are 40 * 2540
    // / 96 = 1058, and 20 pixels are 529.
    win::HDC rec = win::CreateEnhMetaFileA(nullptr, nullptr, &frame, nullptr);
    win::HBRUSH red = win::CreateSolidBrush(win::RGB(255, 0, 0));
    const win::RECT block{20, 0, 40, 20};
    win::FillRect(rec, &block, red);
    win::DeleteObject(red);
    // Closing ends the recording and yields the handle. The brush could be deleted before this,
    // since the recording keeps its own description of it.
    win::HENHMETAFILE recorded = win::CloseEnhMetaFile(rec);
    ASSERT_NE(recorded, nullptr);
    ASSERT_TRUE(win::OpenClipboard(nullptr));
    win::EmptyClipboard();
    // The clipboard owns the metafile from here on, so the test does not delete it.
    win::SetClipboardData(win::CF_ENHMETAFILE, recorded);
    win::CloseClipboard();

    dialog_script::WhenTheDialogRuns({dialog_script::Click(win::IDOK)});
    auto* picture = static_cast<PictureObject*>(
        PrototypeOfType(ObjectType::Picture)->Insert(view, 0, OwnerKindOf::Page, 0));
    ASSERT_NE(picture, nullptr);
    EXPECT_TRUE(boxes_.texts.empty());
    EXPECT_EQ(picture->kind, PictureObject::kMetafile);
    // Checked with ASSERT because the next line reads the first 8 bytes, the tag that opens a
    // recording stored by this program.
    ASSERT_GT(picture->dataSize, 8u);
    EXPECT_EQ(std::string(picture->data, picture->data + 8), "VLMETA01");
    const double unitsPerMm = document->staffScale / 25.4;
    // 40 pixels at 96 to the inch are 10.58 mm. The margin of 3 units covers the frame having been
    // cut to whole hundredths of a millimetre.
    EXPECT_NEAR(picture->width, 40 * 25.4 / 96 * unitsPerMm, 3);
    EXPECT_NEAR(picture->height, 20 * 25.4 / 96 * unitsPerMm, 3);

    // Draws at 40 x 20 pixels, the size of the recording, and samples one pixel in each half: (5,
    // 10) lies outside the red block and (30, 10) inside it.
    auto drawn = [&](PictureObject* p)
    {
        win::HDC dc = win::CreateCompatibleDC(nullptr);
        win::HBITMAP target = win::CreateBitmap(40, 20, 1, 32, nullptr);
        win::HGDIOBJ old = win::SelectObject(dc, target);
        const win::RECT all{0, 0, 40, 20};
        // The ground is painted white first, so a white left pixel means that the picture drew
        // nothing there.
        win::FillRect(dc, &all, static_cast<win::HBRUSH>(win::GetStockObject(win::WHITE_BRUSH)));
        const win::SIZE size{40, 20};
        DrawPictureContent(p, view, dc, 0, 0, &size, win::SRCCOPY);
        const std::pair<win::COLORREF, win::COLORREF> pixels{win::GetPixel(dc, 5, 10) & 0xFFFFFF,
                                                             win::GetPixel(dc, 30, 10) & 0xFFFFFF};
        win::SelectObject(dc, old);
        win::DeleteObject(target);
        win::DeleteDC(dc);
        return pixels;
    };
    EXPECT_EQ(drawn(picture), std::make_pair(win::RGB(255, 255, 255), win::RGB(255, 0, 0)));

    // Copied back and placed again: the same calls, the same pixels.
    ASSERT_EQ(picture->CopyToClipboard(reinterpret_cast<ObjectValue>(view)), 1);
    // Placing the copy opens the Picture dialog again, so it needs an OK of its own.
    dialog_script::WhenTheDialogRuns({dialog_script::Click(win::IDOK)});
    auto* again = static_cast<PictureObject*>(
        PrototypeOfType(ObjectType::Picture)->Insert(view, 0, OwnerKindOf::Page, 0));
    ASSERT_NE(again, nullptr);
    // Equal bytes mean that the trip over the clipboard neither lost nor added a call, which equal
    // pixels alone would not show.
    EXPECT_EQ(Bytes(again->data, again->data + again->dataSize),
              Bytes(picture->data, picture->data + picture->dataSize));
    EXPECT_EQ(drawn(again), drawn(picture));
}

namespace
{
// Two runs: "Rich" in font 0 and the automatic colour, then "text" in font 1, bold, in colour 1.
// The empty first entry of the colour table is the automatic colour, so red is number 1. fs28
// counts half points, which makes 14 point.
constexpr char kTwoFontsRed[] =
    "{\\rtf1\\ansi{\\fonttbl{\\f0 Liberation Serif;}{\\f1 Liberation Sans;}}"
    "{\\colortbl;\\red200\\green0\\blue0;}\\f0\\fs28 Rich \\f1\\cf1\\b text\\par}";

struct InkCount
{
    int dark = 0;
    int red = 0;
};

// The picture drawn at its own pixel size on white: dark and red pixels counted.
InkCount DrawnInk(PictureObject* picture, ScoreView* view)
{
    // textWidth and textHeight are in pixels, so drawing at this size avoids scaling, which would
    // change the number of inked pixels.
    const int w = picture->textWidth;
    const int h = picture->textHeight;
    win::HDC dc = win::CreateCompatibleDC(nullptr);
    win::HBITMAP target = win::CreateBitmap(w, h, 1, 32, nullptr);
    win::HGDIOBJ old = win::SelectObject(dc, target);
    const win::RECT all{0, 0, w, h};
    win::FillRect(dc, &all, static_cast<win::HBRUSH>(win::GetStockObject(win::WHITE_BRUSH)));
    const win::SIZE size{w, h};
    DrawPictureContent(picture, view, dc, 0, 0, &size, win::SRCCOPY);
    InkCount ink;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const win::COLORREF c = win::GetPixel(dc, x, y);
            const int r = win::GetRValue(c), g = win::GetGValue(c), b = win::GetBValue(c);
            // A pixel cannot count twice, since dark needs red below 100 and red needs it above
            // 120. The text colour 200,0,0 counts as red, and a pale edge pixel such as
            // 230,128,128 counts as neither.
            if (r < 100 && g < 100 && b < 100)
                ++ink.dark;
            if (r > 120 && g < 80 && b < 80)
                ++ink.red;
        }
    win::SelectObject(dc, old);
    win::DeleteObject(target);
    win::DeleteDC(dc);
    return ink;
}
} // namespace

// A rich-text picture is measured and recorded through the hidden editor:
// both runs are drawn, the coloured one in its colour, and the record with
// its text survives a save and load unchanged.
TEST_F(PicturesTest, RichTextIsRecordedDrawnAndKept)
{
    MakeViewOnFirstPage();
    PictureObject* picture = NewPicture();
    ASSERT_NE(picture, nullptr);
    picture->kind = PictureObject::kRichText;
    picture->flags = PictureObject::kKeepRatio | PictureObject::kColour;
    // Ten pixels are too few for a 14-point line, so the check for a greater height shows that
    // rendering replaced this value.
    picture->textWidth = 300;
    picture->textHeight = 10;
    const std::string rtf = kTwoFontsRed;
    ASSERT_TRUE(picture->SetContent(document, reinterpret_cast<const std::uint8_t*>(rtf.data()),
                                    static_cast<std::uint32_t>(rtf.size())));
    // Besides filling metafileCache this sets the text height and the picture's width and height,
    // which are checked next. DrawnInk relies on the height, since it sizes its bitmap from it.
    ASSERT_TRUE(RenderRichTextMetafile(picture, view, true));
    ASSERT_NE(picture->metafileCache, nullptr);
    EXPECT_GT(picture->metafileSize, 0u);
    EXPECT_GT(picture->textHeight, 10) << "the block takes the text's height";
    EXPECT_LT(picture->textHeight, 100);
    EXPECT_GT(picture->width, 0);
    EXPECT_GT(picture->height, 0);

    const InkCount ink = DrawnInk(picture, view);
    EXPECT_GT(ink.dark, 20) << "the black run is drawn";
    EXPECT_GT(ink.red, 20) << "the red run is drawn in red";

    const Bytes written = Written(picture);
    PictureObject* back = NewPicture();
    ASSERT_NE(back, nullptr);
    ScoreFileReader in(written.data(), written.size());
    ASSERT_EQ(back->Read(view, &in), 1);
    EXPECT_EQ(back->kind, PictureObject::kRichText);
    EXPECT_EQ(std::string(back->data, back->data + back->dataSize), rtf);
    EXPECT_EQ(Written(back), written);
    // The loaded picture was not rendered explicitly, so what it draws comes from its saved text
    // and sizes. Exact counts can be compared because both are drawn at the same size by the same
    // code.
    const InkCount again = DrawnInk(back, view);
    EXPECT_EQ(again.dark, ink.dark) << "the loaded picture draws the same";
    EXPECT_EQ(again.red, ink.red);
}

// The Rich Edit Text Block dialog: typed text made bold and red through
// the host's buttons is stored in the picture on OK and drawn so.
TEST_F(PicturesTest, TheRichTextDialogStoresTheEditedText)
{
    MakeViewOnFirstPage();
    PictureObject* picture = NewPicture();
    ASSERT_NE(picture, nullptr);
    picture->kind = PictureObject::kRichText;
    picture->flags = PictureObject::kKeepRatio | PictureObject::kColour;
    picture->textWidth = 300;
    picture->textHeight = 40;
    const std::string old = "{\\rtf1 old words}";
    ASSERT_TRUE(picture->SetContent(document, reinterpret_cast<const std::uint8_t*>(old.data()),
                                    static_cast<std::uint32_t>(old.size())));
    std::string shown;
    // The range 0 to -1 selects the whole text. The bold and colour buttons act on the selection,
    // so this step has to come after typing and before them.
    auto selectAll = [](win::HWND dialog)
    {
        win::SendMessage(win::GetDlgItem(dialog, IDC_RICH_TEXT_BLOCK_RICHEDIT20A4000), win::EM_SETSEL,
                         0, -1);
    };
    bool okPressed = false;
    // The steps run in this order inside one dialog. The text is read before typing replaces it,
    // and the OK for this dialog is queued only by the last step.
    dialog_script::WhenTheDialogRuns({
        dialog_script::Look(
            [&](win::HWND dialog)
            {
                char text[64] = {};
                win::GetWindowText(win::GetDlgItem(dialog, IDC_RICH_TEXT_BLOCK_RICHEDIT20A4000),
                                   text, sizeof text);
                shown = text;
            }),
        dialog_script::Type(IDC_RICH_TEXT_BLOCK_RICHEDIT20A4000, "Bold red"),
        dialog_script::Look(selectAll),
        dialog_script::Click(IDC_RICH_TEXT_BLOCK_B),
        dialog_script::Look(
            [&](win::HWND dialog)
            {
                // The colour dialog runs inside this step: its own answers go first.
                dialog_script::WhenTheDialogRuns({dialog_script::Type(win::COLOR_RED, "200"),
                                                  dialog_script::Type(win::COLOR_GREEN, "0"),
                                                  dialog_script::Type(win::COLOR_BLUE, "0"),
                                                  dialog_script::Click(win::IDOK)});
                // SendMessage returns only after the click has been handled, which includes the
                // whole colour dialog. Its answers therefore have to be queued before this line,
                // and the outer OK after it, or the colour dialog would take that OK.
                win::SendMessage(win::GetDlgItem(dialog, IDC_RICH_TEXT_BLOCK_C), win::BM_CLICK, 0, 0);
                // Nothing left in the queue means that the colour dialog opened and used its four
                // answers.
                okPressed = dialog_script::Pending().empty();
                dialog_script::WhenTheDialogRuns({dialog_script::Click(win::IDOK)});
            }),
    });
    EXPECT_TRUE(RunRichTextBlockDialog(view, picture));
    EXPECT_TRUE(dialog_script::Pending().empty());
    EXPECT_TRUE(okPressed) << "the colour dialog took its answers";
    EXPECT_EQ(shown, "old words") << "the dialog opens with the picture's text";
    const std::string stored(picture->data, picture->data + picture->dataSize);
    // rfind with start 0 can match only at the beginning, so this tests that the stored text
    // starts as RTF.
    EXPECT_EQ(stored.rfind("{\\rtf", 0), 0u) << stored;
    EXPECT_NE(stored.find("Bold red"), std::string::npos) << stored;
    EXPECT_EQ(stored.find("words"), std::string::npos) << "the typed text replaced the old";
    EXPECT_NE(stored.find("\\b"), std::string::npos) << stored;
    EXPECT_NE(stored.find("\\red200\\green0\\blue0"), std::string::npos) << stored;
    // The cached recording shows the old words. With it gone, the drawing below has to be made
    // from the new text.
    EXPECT_EQ(picture->metafileCache, nullptr) << "the old recording is dropped";
    const InkCount ink = DrawnInk(picture, view);
    EXPECT_GT(ink.red, 20);
}

// When the text cannot be streamed out, OK refuses with a beep, the dialog
// stays open and the picture keeps its content.
TEST_F(PicturesTest, AFailedStreamOutKeepsTheRichText)
{
    MakeViewOnFirstPage();
    PictureObject* picture = NewPicture();
    ASSERT_NE(picture, nullptr);
    picture->kind = PictureObject::kRichText;
    picture->textWidth = 200;
    picture->textHeight = 40;
    const std::string old = "{\\rtf1 kept words}";
    ASSERT_TRUE(picture->SetContent(document, reinterpret_cast<const std::uint8_t*>(old.data()),
                                    static_cast<std::uint32_t>(old.size())));
    // The address is kept as well as the text, to show that the content block was left alone and
    // not replaced by an equal copy.
    const std::uint8_t* before = picture->data;
    bool stillOpen = false;
    // Takes away beeps from earlier, so that the check at the end sees only those of this dialog.
    win::test::TakeBeeps();
    // Destroying the edit control leaves OK with nothing to read the text from. Since the dialog
    // then stays open, Cancel has to follow, or it would wait for an answer that does not come.
    dialog_script::WhenTheDialogRuns({
        dialog_script::Look(
            [](win::HWND dialog)
            { win::DestroyWindow(win::GetDlgItem(dialog, IDC_RICH_TEXT_BLOCK_RICHEDIT20A4000)); }),
        dialog_script::Click(win::IDOK),
        dialog_script::Look([&](win::HWND dialog) { stillOpen = win::IsWindowVisible(dialog) != 0; }),
        dialog_script::Click(win::IDCANCEL),
    });
    EXPECT_FALSE(RunRichTextBlockDialog(view, picture));
    EXPECT_TRUE(dialog_script::Pending().empty());
    EXPECT_TRUE(stillOpen) << "OK did not close the dialog";
    EXPECT_FALSE(win::test::TakeBeeps().empty()) << "OK was refused with a beep";
    EXPECT_EQ(picture->data, before);
    EXPECT_EQ(std::string(picture->data, picture->data + picture->dataSize), old);
}

// The alignment and bullet buttons show pictures, not their cut-off
// names: each holds a bitmap, and what it draws is the same for every
// language (no text).
TEST_F(PicturesTest, TheRichTextButtonsShowPictures)
{
    MakeViewOnFirstPage();
    PictureObject* picture = NewPicture();
    ASSERT_NE(picture, nullptr);
    picture->kind = PictureObject::kRichText;
    picture->textWidth = 200;
    picture->textHeight = 40;
    // Each button adds two images in this order, so left alignment is at 0 and 1 and the bullet at
    // 6 and 7 of shown.
    const int buttons[] = {IDC_RICH_TEXT_BLOCK_JLEFT, IDC_RICH_TEXT_BLOCK_JCENTER,
                           IDC_RICH_TEXT_BLOCK_JRIGHT, IDC_RICH_TEXT_BLOCK_BULLET};
    std::vector<win::test::Image> shown;
    int withImage = 0;
    dialog_script::WhenTheDialogRuns({
        dialog_script::Look(
            [&](win::HWND dialog)
            {
                for (int id : buttons)
                {
                    const win::HWND button = win::GetDlgItem(dialog, id);
                    // The message returns the handle of the button's bitmap, or zero without one,
                    // so each button adds one or nothing.
                    withImage += win::SendMessage(button, win::BM_GETIMAGE, win::IMAGE_BITMAP, 0) != 0;
                    // The same button is painted under a long name and a short one. Invalidating
                    // and updating forces the painting at once, so the pixels read next belong to
                    // the name just set.
                    win::SetWindowText(button, "a long name that would not fit");
                    win::InvalidateRect(button, nullptr, 1);
                    win::UpdateWindow(button);
                    shown.push_back(win::test::WindowPixels(button));
                    win::SetWindowText(button, "x");
                    win::InvalidateRect(button, nullptr, 1);
                    win::UpdateWindow(button);
                    shown.push_back(win::test::WindowPixels(button));
                }
            }),
        dialog_script::Click(win::IDCANCEL),
    });
    EXPECT_FALSE(RunRichTextBlockDialog(view, picture));
    EXPECT_EQ(withImage, 4);
    // Two images for each of the four buttons. Stopping here keeps the pairs and fixed indices
    // below within the vector.
    ASSERT_EQ(shown.size(), 8u);
    for (std::size_t i = 0; i < shown.size(); i += 2)
    {
        SCOPED_TRACE(i / 2);
        EXPECT_EQ(shown[i], shown[i + 1]) << "the button draws its picture, not its name";
    }
    // Without this, four buttons that all drew the same blank face would pass the pair comparison.
    EXPECT_NE(shown[0], shown[6]) << "left alignment and bullets look different";
}

// A new rich-text block: Cancel leaves nothing; OK places it at the
// insertion point, counts a colour picture and sizes it to its text.
TEST_F(PicturesTest, ANewRichTextBlockIsPlacedOnlyOnOk)
{
    MakeViewOnFirstPage();
    view->insertionPoint = {PageLeftX(&document->firstPage, view) + 2000, kPageTopOrigin + 2000};
    // Used twice: Cancel has to leave the count here, even though text had been typed, and OK has
    // to raise it by exactly one.
    const std::uint16_t countBefore = document->pictureCount;
    dialog_script::WhenTheDialogRuns({dialog_script::Type(IDC_RICH_TEXT_BLOCK_RICHEDIT20A4000, "gone"),
                                      dialog_script::Click(win::IDCANCEL)});
    EXPECT_EQ(InsertRichTextPicture(view), nullptr);
    EXPECT_TRUE(dialog_script::Pending().empty());
    EXPECT_EQ(document->firstPage.FirstAttached(), nullptr) << "Cancel leaves no picture";
    EXPECT_EQ(document->pictureCount, countBefore);

    dialog_script::WhenTheDialogRuns({dialog_script::Type(IDC_RICH_TEXT_BLOCK_RICHEDIT20A4000, "One line"),
                                      dialog_script::Click(win::IDOK)});
    // Returns the new picture already attached to the page, so unlike NewPicture it needs no
    // Attach.
    auto* picture = static_cast<PictureObject*>(InsertRichTextPicture(view));
    ASSERT_NE(picture, nullptr);
    EXPECT_TRUE(dialog_script::Pending().empty());
    EXPECT_EQ(document->firstPage.FirstAttached(), picture);
    EXPECT_EQ(document->pictureCount, countBefore + 1);
    EXPECT_EQ(picture->kind, PictureObject::kRichText);
    const std::string stored(picture->data, picture->data + picture->dataSize);
    EXPECT_NE(stored.find("One line"), std::string::npos) << stored;
    // A new block is one inch wide in screen pixels. The argument selects the direction: true for
    // across, false for down.
    const int inch = ScreenPixelsPerInch(true);
    EXPECT_EQ(picture->textWidth, inch);
    EXPECT_LT(picture->textHeight, ScreenPixelsPerInch(false)) << "one line is less than an inch";
    EXPECT_GT(picture->textHeight, 5);
    // The layout size is the pixel size of the text block converted, so both come from the text
    // and not from the one-inch default height.
    EXPECT_NEAR(picture->width, inch * UnitsPerPixel(), 2);
    EXPECT_NEAR(picture->height, picture->textHeight * UnitsPerPixel(), 2);
    const win::POINT corner = picture->Corner(view);
    EXPECT_EQ(corner.x, view->insertionPoint.x);
    EXPECT_EQ(corner.y, view->insertionPoint.y);
    // Finally draws the block, since the checks on its size and stored text would also pass for a
    // picture that shows nothing.
    EXPECT_GT(DrawnInk(picture, view).dark, 20);
}

} // namespace pictures_test
