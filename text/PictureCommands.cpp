// Placing pictures: the picture tool, Paste Picture, taking the clipboard's
// metafile or DIB, the natural size, copying back and the Picture dialog.
#include "text/PictureObject.h"

#include "model/MemoryPool.h"
#include "model/Positions.h"
#include "model/ScoreDocument.h"
#include "model/StaffMeasure.h"
#include "model/ViewAccess.h"
#include "render/ViewDevice.h"
#include "resources/resource.h"
#include "shell/DialogUtilities.h"
#include "shell/Help.h"
#include "shell/ProgramCursors.h"
#include "shell/UserInterfaceServices.h"
#include "view/CurrentPage.h"
#include "view/EditMouseHandler.h"
#include "view/PaletteDefinitions.h"
#include "view/ScoreView.h"
#include "view/ScoreViewMessages.h"
#include "view/ToolActivation.h"
#include "view/ToolPalette.h"
#include "view/ViewDialogs.h"
#include "win/clipboard.h"
#include "win/controls.h"
#include "win/dialog.h"
#include "win/gdi.h"
#include "win/messages.h"
#include "win/window.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
constexpr int kCaptionString = 2;
constexpr int kNoPictureString = 1540;
constexpr int kNoMemoryForPictureString = 1542;
constexpr int kNoMemoryForNewPictureString = 1543;
constexpr int kPasteTitleString = 1571;
constexpr int kPictureToolString = 1586;
constexpr int kTextBlocksString = 1150;
constexpr int kClipboardDibString = 1687;
constexpr int kRetrieveString = 1693;
constexpr int kRetrieveSizeString = 1695;
constexpr int kCompressedString = 20077;
constexpr std::uint8_t kToolFlags = 6;
// The Text Block button's rich-text alternate.
constexpr int kRichTextToolIndex = 12;
constexpr int kTextBlockButton = 1;
// Pixels a natural size is at least.
constexpr int kSmallestPixels = 8;
// One hundredth of a millimetre is 1/2540 inch, so a length in those units times this factor is in
// inches: 5080 gives 2.
constexpr double kInchesPer100thMm = 0.0003937007874015748;
// Bytes of a foreign metafile's header record before its frame.
constexpr std::size_t kForeignFrameAt = 24;

// Set by the tool handler: a click places a rich-text block.
bool gRichTextMode = false;
// The picture the Picture dialog edits, and its scratch flags.
PictureObject* gEditedPicture = nullptr;
// Loaded from the picture when the dialog opens and written back only on OK, so Cancel loses
// nothing. Bits that no control stands for, such as kColour, ride along unchanged.
std::uint8_t gScratchFlags = 0;

// Loads the string and shows it in a box of the view. With no view the call is silent, so callers
// may report an error without checking first.
void ShowString(ScoreView* view, int id)
{
    char text[256] = {};
    char caption[64] = {};
    LoadUiString(id, text, sizeof text);
    LoadUiString(kCaptionString, caption, sizeof caption);
    if (view)
        view->MessageBox(text, caption, win::MB_OK | win::MB_ICONEXCLAMATION);
}

// The three formats are the ones the importers take: the enhanced metafile in
// ImportClipboardMetafile, the DIB and then the plain bitmap in ImportClipboardDib. A format added
// here needs an importer too, or Insert would go on to fail.
bool ClipboardHasPicture()
{
    return win::IsClipboardFormatAvailable(win::CF_ENHMETAFILE) ||
           win::IsClipboardFormatAvailable(win::CF_DIB) ||
           win::IsClipboardFormatAvailable(win::CF_BITMAP);
}

// A picture not yet on any list goes back to the pool with its content.
void DiscardPicture(ScoreDocument* document, PictureObject* picture)
{
    if (!picture || !document || !document->pool)
        return;
    // The cache and the content are pool blocks of their own, reached only through the picture, so
    // they must go before the object itself.
    picture->FreeMetafileCache(document);
    picture->FreeContent(document);
    document->pool->Free(picture);
}

// Makes an unattached picture at the insertion point. Until AttachToCurrent is called the caller
// owns it and must hand it to DiscardPicture on failure. Null comes back after the message has
// been shown, so callers add none.
PictureObject* NewPicture(ScoreView* view)
{
    ScoreDocument* document = view ? view->document : nullptr;
    auto* picture = document
                        ? static_cast<PictureObject*>(document->CreateObject(ObjectType::Picture))
                        : nullptr;
    if (!picture)
    {
        ShowString(view, kNoMemoryForNewPictureString);
        return nullptr;
    }
    PointsToPagePositions(view, &picture->anchor, &view->insertionPoint, 1);
    return picture;
}

// A packed DIB of a bitmap: 40-byte header, 32 bits a pixel, bottom-up.
std::vector<std::uint8_t> PackedDibOfBitmap(win::HBITMAP bitmap)
{
    win::BITMAP info{};
    // An empty vector stands for failure in this function; ImportClipboardDib tests for that and
    // shows the message.
    if (!bitmap || !win::GetObject(bitmap, sizeof info, &info) || info.bmWidth <= 0 ||
        info.bmHeight <= 0)
        return {};
    win::BITMAPINFO header{};
    header.bmiHeader.biWidth = info.bmWidth;
    header.bmiHeader.biHeight = info.bmHeight;
    header.bmiHeader.biBitCount = 32;
    // At four bytes a pixel each row is already a multiple of 32 bits, so no padding is counted:
    // 100 by 50 pixels take 20000 bytes after the header.
    const std::size_t bits = static_cast<std::size_t>(info.bmWidth) * info.bmHeight * 4;
    std::vector<std::uint8_t> dib(40 + bits);
    win::HDC screen = win::GetDC(nullptr);
    const int rows = win::GetDIBits(screen, bitmap, 0, static_cast<win::UINT>(info.bmHeight),
                                    dib.data() + 40, &header, win::DIB_RGB_COLORS);
    win::ReleaseDC(nullptr, screen);
    // Fewer rows than asked for would leave the rest of the image black, so a partial copy counts
    // as none.
    if (rows != info.bmHeight)
        return {};
    header.bmiHeader.biSize = 40;
    const win::BITMAPINFOHEADER& h = header.bmiHeader;
    // Stores a number low byte first, the order in which ParseDib reads it back, whatever the
    // alignment of the offset.
    auto put32 = [&](std::size_t at, std::uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            dib[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    put32(0, 40);
    put32(4, static_cast<std::uint32_t>(h.biWidth));
    put32(8, static_cast<std::uint32_t>(h.biHeight));
    // Planes and bits a pixel are 16-bit fields whose high bytes are already zero in the fresh
    // vector. The same zeros leave the compression word at 16 as BI_RGB and the colour count at 32
    // as none.
    dib[12] = 1;
    dib[14] = 32;
    return dib;
}

// The frame of the picture's metafile in 0.01 mm; false when it has none.
bool MetafileFrame(const PictureObject* picture, long* width, long* height)
{
    if (!picture->data || !picture->dataSize)
        return false;
    if (win::HENHMETAFILE emf = win::SetEnhMetaFileBits(picture->dataSize, picture->data))
    {
        win::RECT frame{};
        const bool ok = win::GetEnhMetaFileFrame(emf, &frame) != 0;
        // SetEnhMetaFileBits builds a metafile of its own from the bytes, so deleting the handle
        // leaves the picture's data in place.
        win::DeleteEnhMetaFile(emf);
        // The layer's frame is in pixels of the screen.
        const int dpiX = ScreenPixelsPerInch(true);
        // An inch is 2540 hundredths of a millimetre: a frame 192 pixels wide at 96 pixels an inch
        // comes out as 5080.
        const int dpiY = ScreenPixelsPerInch(false);
        *width = std::lround((frame.right - frame.left) * 2540.0 / dpiX);
        *height = std::lround((frame.bottom - frame.top) * 2540.0 / dpiY);
        // The sizes are written whether or not the frame was found and are not checked here, so
        // the caller tests for zero and negative values again.
        return ok;
    }
    // Another program's metafile: its header record gives the frame.
    const std::uint8_t* p = picture->data;
    // The four frame numbers end at byte 40, so shorter data is refused before anything is read.
    // The first four bytes must also hold the number 1, low byte first, as an enhanced metafile's
    // header record does.
    if (picture->dataSize < kForeignFrameAt + 16 || p[0] != 1 || p[1] || p[2] || p[3])
        return false;
    // The frame's edges are signed, stored low byte first in the order left, top, right, bottom;
    // width is therefore the number at 32 less the one at 24.
    auto get = [&](std::size_t at)
    {
        return static_cast<std::int32_t>(p[at] | p[at + 1] << 8 | p[at + 2] << 16 |
                                         static_cast<std::uint32_t>(p[at + 3]) << 24);
    };
    *width = static_cast<long>(get(kForeignFrameAt + 8)) - get(kForeignFrameAt);
    *height = static_cast<long>(get(kForeignFrameAt + 12)) - get(kForeignFrameAt + 4);
    return *width > 0 && *height > 0;
}

// Sets the size in layout units from the metafile's frame. When no usable frame is found the
// picture keeps the size it had.
void SetMetafileSize(PictureObject* picture, ScoreView* view)
{
    long width = 0, height = 0;
    if (!MetafileFrame(picture, &width, &height) || width <= 0 || height <= 0)
        return;
    win::HDC screen = win::GetDC(nullptr);
    // HORZSIZE and VERTSIZE are in millimetres, so times 100 they compare directly with the frame.
    // The least value of 1 keeps the limits above zero on a device that reports none.
    const long screenWidth = std::max(1, win::GetDeviceCaps(screen, win::HORZSIZE)) * 100L;
    const long screenHeight = std::max(1, win::GetDeviceCaps(screen, win::VERTSIZE)) * 100L;
    win::ReleaseDC(nullptr, screen);
    // Halved together until each fits in half the screen.
    while (width > screenWidth / 2 || height > screenHeight / 2)
    {
        // Both sides are halved in the same pass to hold the proportions. On a screen of 500 by
        // 300 mm the limits are 25000 and 15000, so 60000 by 20000 becomes 30000 by 10000 and then
        // 15000 by 5000.
        width /= 2;
        height /= 2;
    }
    // The scale is taken as layout units an inch, with 1536 when there is no document or its scale
    // is not positive.
    const double unitsPerInch = view && view->document && view->document->staffScale > 0
                                    ? view->document->staffScale
                                    : 1536.0;
    // The fraction is cut off: 5000 hundredths of a millimetre at 1536 units an inch are 3023
    // units. Below 8 units a side is raised to 8, so the picture never vanishes.
    picture->width = std::max(8, static_cast<int>(width * kInchesPer100thMm * unitsPerInch));
    picture->height = std::max(8, static_cast<int>(height * kInchesPer100thMm * unitsPerInch));
}

// Sets the controls from the scratch flags, which must be loaded first. Content without colour
// forces the black and white bit on and greys the colour button; as the scratch flags themselves
// change, OK then stores that choice.
void CheckFlags(win::HWND dialog)
{
    const bool colourContent = gEditedPicture && (gEditedPicture->flags & PictureObject::kColour);
    if (!colourContent)
        gScratchFlags |= PictureObject::kBlackAndWhite;
    win::EnableWindow(win::GetDlgItem(dialog, IDC_PICTURE_COLOR), colourContent);
    win::CheckRadioButton(dialog, IDC_PICTURE_COLOR, IDC_PICTURE_BLACK_AND_WHITE,
                          gScratchFlags & PictureObject::kBlackAndWhite
                              ? IDC_PICTURE_BLACK_AND_WHITE
                              : IDC_PICTURE_COLOR);
    win::CheckDlgButton(dialog, IDC_PICTURE_KEEP_HEIGHT_WIDTH_RATIO,
                        gScratchFlags & PictureObject::kKeepRatio ? win::BST_CHECKED
                                                                  : win::BST_UNCHECKED);
    win::CheckDlgButton(dialog, IDC_PICTURE_DRAW_OPAQUE,
                        gScratchFlags & PictureObject::kOpaque ? win::BST_CHECKED
                                                               : win::BST_UNCHECKED);
}

void AcceptPictureDialog(win::HWND dialog)
{
    PictureObject* picture = gEditedPicture;
    if (picture)
    {
        // Changes one bit and leaves the others, so the flags the dialog doesn't show survive the
        // assignment to the picture below.
        auto set = [&](std::uint8_t bit, bool on) {
            gScratchFlags =
                static_cast<std::uint8_t>(on ? gScratchFlags | bit : gScratchFlags & ~bit);
        };
        set(PictureObject::kBlackAndWhite,
            win::IsDlgButtonChecked(dialog, IDC_PICTURE_BLACK_AND_WHITE) == win::BST_CHECKED);
        set(PictureObject::kKeepRatio,
            win::IsDlgButtonChecked(dialog, IDC_PICTURE_KEEP_HEIGHT_WIDTH_RATIO) ==
                win::BST_CHECKED);
        set(PictureObject::kOpaque,
            win::IsDlgButtonChecked(dialog, IDC_PICTURE_DRAW_OPAQUE) == win::BST_CHECKED);
        picture->flags = gScratchFlags;
    }
    win::EndDialog(dialog, win::IDOK);
}

win::INT_PTR PictureDlgProc(win::HWND dialog, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam)
{
    switch (msg)
    {
    case win::WM_INITDIALOG:
    {
        ApplyFlatButtons(dialog);
        char title[64] = {};
        LoadUiString(kPasteTitleString, title, sizeof title);
        win::SetWindowText(dialog, title);
        // This must come before CheckFlags, which reads the scratch flags and would otherwise show
        // those of the last picture edited.
        gScratchFlags = gEditedPicture ? gEditedPicture->flags : 0;
        CheckFlags(dialog);
        HideHelpButtonIfNoHelp(dialog, nullptr);
        return 1;
    }
    case win::WM_DRAWITEM:
        return DrawHelpButton(reinterpret_cast<const win::DRAWITEMSTRUCT*>(lParam));
    case win::WM_HELP:
        return HelpForControl(dialog, IDD_PICTURE, reinterpret_cast<const win::HELPINFO*>(lParam));
    case win::WM_COMMAND:
        switch (win::LOWORD(wParam))
        {
        case win::IDOK:
            AcceptPictureDialog(dialog);
            return 1;
        case win::IDCANCEL:
            win::EndDialog(dialog, win::IDCANCEL);
            return 1;
        // Clicks on the buttons need no handling here: their state is read from the controls when
        // OK is pressed.
        default:
            return 0;
        }
    default:
        return 0;
    }
}

// Runs the Picture dialog on the picture; true on OK.
bool RunPictureDialog(ScoreView* view, PictureObject* picture)
{
    // The previous picture is put back after the dialog, so a call made while another is open does
    // not leave the outer one without its picture.
    PictureObject* const before = gEditedPicture;
    gEditedPicture = picture;
    const std::uint8_t oldFlags = picture->flags;
    const win::INT_PTR result = RunViewDialog(view, nullptr, PictureDlgProc, IDD_PICTURE);
    gEditedPicture = before;
    if (result != win::IDOK)
    {
        picture->flags = oldFlags;
        return false;
    }
    ScoreDocument* document = view ? view->document : nullptr;
    if (document)
    {
        if (picture->ShownInColour() &&
            !((oldFlags & PictureObject::kColour) && !(oldFlags & PictureObject::kBlackAndWhite)))
            ++document->pictureCount;
        SetDocumentModified(document);
    }
    // The exclusive or leaves the bit set only when the choice was changed, in either direction.
    // Then the picture goes back to its natural size, dropping any size it was dragged to.
    if ((oldFlags ^ picture->flags) & PictureObject::kKeepRatio)
        SetNaturalSize(picture, view);
    return true;
}

} // namespace

int ScreenPixelsPerInch(bool horizontal)
{
    win::HDC screen = win::GetDC(nullptr);
    const int dpi = win::GetDeviceCaps(screen, horizontal ? win::LOGPIXELSX : win::LOGPIXELSY);
    win::ReleaseDC(nullptr, screen);
    // Never zero, so callers may divide by the result without a check.
    return dpi > 0 ? dpi : 96;
}

// Copies the clipboard's metafile into the picture. It returns 0 on success or the id of the
// string to show, the reverse of ImportClipboardDib, which shows its own messages and returns 1 on
// success. The clipboard must be open already and is left open.
int ImportClipboardMetafile(PictureObject* picture, ScoreView* view)
{
    auto emf = static_cast<win::HENHMETAFILE>(win::GetClipboardData(win::CF_ENHMETAFILE));
    if (!emf)
        return kRetrieveString;
    // Called without a buffer, GetEnhMetaFileBits only tells the size; the second call must then
    // deliver exactly that many bytes.
    const win::UINT size = win::GetEnhMetaFileBits(emf, 0, nullptr);
    if (!size)
        return kRetrieveSizeString;
    std::vector<std::uint8_t> bytes(size);
    if (win::GetEnhMetaFileBits(emf, size, bytes.data()) != size)
        return kRetrieveString;
    if (!picture->SetContent(view ? view->document : nullptr, bytes.data(), size))
        return kNoMemoryForPictureString;
    picture->kind = PictureObject::kMetafile;
    return 0;
}

int ImportClipboardDib(PictureObject* picture, ScoreView* view)
{
    win::HGLOBAL block = win::GetClipboardData(win::CF_DIB);
    const auto* bytes = block ? static_cast<const std::uint8_t*>(win::GlobalLock(block)) : nullptr;
    std::vector<std::uint8_t> dib;
    if (bytes)
    {
        // The handle belongs to the clipboard, so the bytes are copied before unlocking. A global
        // block may be larger than the DIB inside it; ParseDib accepts spare bytes at the end.
        dib.assign(bytes, bytes + win::GlobalSize(block));
        win::GlobalUnlock(block);
    }
    else if (auto bitmap = static_cast<win::HBITMAP>(win::GetClipboardData(win::CF_BITMAP)))
    {
        dib = PackedDibOfBitmap(bitmap);
    }
    if (dib.empty())
    {
        ShowString(view, kClipboardDibString);
        return 0;
    }
    // Asked before ParseDib, which refuses compressed data as well but can't say why; here the
    // user gets the message that names the reason.
    if (DibIsCompressed(dib.data(), dib.size()))
    {
        ShowString(view, kCompressedString);
        return 0;
    }
    DibLayout layout;
    if (!ParseDib(dib.data(), dib.size(), &layout))
    {
        ShowString(view, kRetrieveString);
        return 0;
    }
    if (!picture->SetContent(view ? view->document : nullptr, dib.data(),
                             static_cast<std::uint32_t>(dib.size())))
    {
        ShowString(view, kClipboardDibString);
        return 0;
    }
    picture->kind = PictureObject::kDib;
    // ParseDib lets only depths of 1, 4, 8, 16, 24 and 32 through, so just a one-bit DIB loses the
    // colour bit.
    picture->flags =
        static_cast<std::uint8_t>(layout.bitCount >= 2 ? picture->flags | PictureObject::kColour
                                                       : picture->flags & ~PictureObject::kColour);
    return 1;
}

// Gives the picture the size its content asks for. Pixel content is measured in pixels and
// converted through the view, while rich text and metafiles set their size themselves and return
// early. A DIB that can't be parsed gets the smallest size.
void SetNaturalSize(PictureObject* picture, ScoreView* view)
{
    if (!picture)
        return;
    int pixelsX = kSmallestPixels, pixelsY = kSmallestPixels;
    switch (picture->kind)
    {
    case PictureObject::kRichText:
        // The cached metafile belongs to the old layout, so it is dropped before the text is
        // rendered anew.
        picture->FreeMetafileCache(view ? view->document : nullptr);
        RenderRichTextMetafile(picture, view, true);
        return;
    case PictureObject::kMetafile:
        SetMetafileSize(picture, view);
        return;
    case PictureObject::kDib:
    {
        DibLayout layout;
        if (ParseDib(picture->data, picture->dataSize, &layout))
        {
            pixelsX = layout.width;
            // A DIB stored from the top down has a negative height.
            pixelsY = std::abs(layout.height);
        }
        break;
    }
    case PictureObject::kBitmap:
        pixelsX = static_cast<int>(picture->bitmapHeader[1]);
        pixelsY = static_cast<int>(picture->bitmapHeader[2]);
        break;
    default:
        break;
    }
    // Each side is raised alone, so 3 by 300 pixels count as 8 by 300.
    pixelsX = std::max(pixelsX, kSmallestPixels);
    pixelsY = std::max(pixelsY, kSmallestPixels);
    const win::SIZE units = PixelsToLayoutUnits(view, pixelsX, pixelsY);
    picture->width = units.cx;
    picture->height = units.cy;
}

ScoreObject* PictureObject::Insert(ScoreView* view, ObjectValue, ObjectValue ownerKind, ObjectValue)
{
    ScoreDocument* document = view ? view->document : nullptr;
    if (!document || (view->scrollView && document->staffCount == 0))
        return nullptr;
    // Text blocks have nothing to do with the clipboard, so they branch off before it is opened.
    if (gRichTextMode)
        return InsertRichTextPicture(view);
    if (!win::OpenClipboard(FrameWindow()))
        return nullptr;
    if (!ClipboardHasPicture())
    {
        // Closed before the message, so that other programs can use the clipboard while the box
        // waits.
        win::CloseClipboard();
        ShowString(view, kNoPictureString);
        return nullptr;
    }
    PictureObject* picture = NewPicture(view);
    if (!picture)
    {
        win::CloseClipboard();
        return nullptr;
    }
    picture->kind = kMetafile;
    // Starting values for both imports. ImportClipboardDib changes the kind and clears the colour
    // bit for one-bit content.
    picture->flags = kKeepRatio | kColour;
    bool taken = false;
    // The metafile wins when several formats are present. If its import fails, the others are not
    // tried.
    if (win::IsClipboardFormatAvailable(win::CF_ENHMETAFILE))
    {
        const int error = ImportClipboardMetafile(picture, view);
        if (error)
            ShowString(view, error);
        taken = error == 0;
    }
    else
    {
        taken = ImportClipboardDib(picture, view) != 0;
    }
    // The content is now the picture's own copy, so the clipboard is released before the dialog,
    // which may stay open for long.
    win::CloseClipboard();
    if (!taken || !RunPictureDialog(view, picture))
    {
        DiscardPicture(document, picture);
        return nullptr;
    }
    (void)ownerKind;
    // The picture goes on the page's list only once nothing can fail, so the failures above can
    // simply discard it. The natural size is set last, after the dialog and the attachment.
    AttachToCurrent(view, picture, OwnerKindOf::Page);
    SetNaturalSize(picture, view);
    return picture;
}

ScoreObject* InsertRichTextPicture(ScoreView* view)
{
    ScoreDocument* document = view ? view->document : nullptr;
    PictureObject* picture = document ? NewPicture(view) : nullptr;
    if (!picture)
        return nullptr;
    picture->kind = PictureObject::kRichText;
    picture->flags = PictureObject::kKeepRatio | PictureObject::kColour;
    // The block starts as one inch square, held both in screen pixels for the text (96 by 96 on a
    // 96-dpi screen) and in layout units for the picture.
    picture->textWidth = static_cast<std::uint16_t>(ScreenPixelsPerInch(true));
    picture->textHeight = static_cast<std::uint16_t>(ScreenPixelsPerInch(false));
    const int unitsPerInch =
        document->staffScale > 0 ? static_cast<int>(document->staffScale) : 1536;
    picture->width = picture->height = unitsPerInch;
    // A single space gives the picture content before its dialog opens.
    static const std::uint8_t kBlank[] = {' '};
    if (!picture->SetContent(document, kBlank, sizeof kBlank))
    {
        DiscardPicture(document, picture);
        ShowString(view, kNoMemoryForNewPictureString);
        return nullptr;
    }
    if (!picture->EditProperties(reinterpret_cast<ObjectValue>(view), 0))
    {
        DiscardPicture(document, picture);
        return nullptr;
    }
    // Counted only after the dialog is accepted, as a cancelled block never joins the document.
    if (picture->ShownInColour())
        ++document->pictureCount;
    AttachToCurrent(view, picture, OwnerKindOf::Page);
    SetNaturalSize(picture, view);
    return picture;
}

void PastePicture(ScoreView* view)
{
    if (!view || !win::OpenClipboard(FrameWindow()))
        return;
    const bool picture = ClipboardHasPicture();
    // The clipboard was opened only to look. Insert opens it again itself and would find it taken
    // if it stayed open here.
    win::CloseClipboard();
    if (!picture)
        return;
    // The null tool record clears the rich-text mode, so this path means the clipboard's picture.
    // The rearm phase activates the tool and passes the click on in one call; the dropped phase
    // then puts the tool away.
    PictureToolHandler(view, kToolRearm, nullptr, nullptr, WM_VIEW_CLICK, 0, 0);
    PictureToolHandler(view, kToolDropped, nullptr, nullptr, 0, 0, 0);
}

int PictureToolHandler(ScoreView* view, int phase, const ToolRecord* tool, win::HWND window,
                       win::UINT message, win::WPARAM wParam, win::LPARAM lParam)
{
    gRichTextMode = tool && tool->index == kRichTextToolIndex;
    // An event that finds the tool not armed is treated as a rearm, so ActivateTool runs before
    // the event itself is handled.
    if (phase == kToolEvent && view && !view->toolArmed)
        phase = kToolRearm;
    switch (phase)
    {
    case kToolPicked:
    case kToolRearm:
        ActivateTool(static_cast<std::uint8_t>(ObjectType::Picture), gArrowCursor, kToolFlags,
                     nullptr, gRichTextMode ? kTextBlocksString : kPictureToolString);
        // Picking the tool only arms it. Rearming goes on into the event code, which needs a view.
        if (phase == kToolPicked || !view)
            return 1;
        [[fallthrough]];
    case kToolEvent:
        if (ToolKeyToggle(view, message, wParam, &gAlphaTool, kTextBlockButton, kRichTextToolIndex,
                          -1))
            return 1;
        if (message == win::WM_KILLFOCUS)
            return 0;
        return EditMouseHandler(view, window, message, wParam, lParam);
    case kToolDropped:
        DeactivateTool();
        return 1;
    case kToolAlternate:
        if (view && view->toolArmed)
            DeactivateTool();
        return 1;
    default:
        return 0;
    }
}

int PictureObject::CopyToClipboard(ObjectValue)
{
    // Opening the clipboard is the last test, so a refusal by the earlier ones can't leave it
    // open.
    if (!data || kind == kRichText || !HasUsableContent() || !win::OpenClipboard(FrameWindow()))
        return 0;
    const win::HCURSOR cursor = win::SetCursor(gWaitCursor);
    // Emptying removes the old formats and makes the window that opened the clipboard its owner,
    // so it must precede SetClipboardData.
    win::EmptyClipboard();
    bool put = false;
    if (kind == kBitmap)
    {
        win::BITMAP header{};
        header.bmType = static_cast<win::LONG>(bitmapHeader[0]);
        header.bmWidth = static_cast<win::LONG>(bitmapHeader[1]);
        header.bmHeight = static_cast<win::LONG>(bitmapHeader[2]);
        header.bmWidthBytes = static_cast<win::LONG>(bitmapHeader[3]);
        header.bmPlanes = static_cast<win::WORD>(bitmapHeader[4]);
        // The fifth header word packs two numbers: 0x00180001 is one plane and 24 bits a pixel.
        header.bmBitsPixel = static_cast<win::WORD>(bitmapHeader[4] >> 16);
        // The bits come from the picture's own block, as the sixth header word holds no usable
        // address.
        header.bmBits = data;
        if (win::HBITMAP bitmap = win::CreateBitmapIndirect(&header))
            put = win::SetClipboardData(win::CF_BITMAP, bitmap) != nullptr;
    }
    else if (kind == kDib)
    {
        // The clipboard takes only movable global memory, so the pool block is copied. Once
        // SetClipboardData succeeds the system owns the handle and it must not be freed here.
        if (win::HGLOBAL block =
                win::GlobalAlloc(win::GMEM_MOVEABLE | win::GMEM_DDESHARE, dataSize))
        {
            std::memcpy(win::GlobalLock(block), data, dataSize);
            win::GlobalUnlock(block);
            put = win::SetClipboardData(win::CF_DIB, block) != nullptr;
        }
    }
    else if (kind == kMetafile)
    {
        if (win::HENHMETAFILE emf = win::SetEnhMetaFileBits(dataSize, data))
            put = win::SetClipboardData(win::CF_ENHMETAFILE, emf) != nullptr;
    }
    win::CloseClipboard();
    win::SetCursor(cursor);
    return put ? 1 : 0;
}

// The first value carries the view's pointer. Both insert paths and later edits share these
// dialogs, and 0 means cancelled.
int PictureObject::EditProperties(ObjectValue viewValue, ObjectValue)
{
    auto* view = reinterpret_cast<ScoreView*>(viewValue);
    if (kind == kRichText)
        return RunRichTextBlockDialog(view, this) ? 1 : 0;
    return RunPictureDialog(view, this) ? 1 : 0;
}
