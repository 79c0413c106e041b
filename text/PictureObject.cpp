/*
 * Stores a picture's bytes in the document's pool, saves and loads them after a fixed record,
 * draws them and lets them be resized by handles. Drawing goes from DrawInto to
 * DrawPictureContent, which turns pixels into a temporary 32-bit bitmap or plays a metafile,
 * rendered on demand for rich text. For a drag, MakeGrips builds the handles, BeginDrag notes the
 * starting size, ConstrainDrag and DragGrip follow the mouse, and DropAt settles the result.
 * DrawDragImage uses one image shared by all pictures, which must be freed when its picture
 * changes or goes.
 */
#include "text/PictureObject.h"

#include "model/Bounds.h"
#include "model/MemoryPool.h"
#include "model/Positions.h"
#include "model/RecordBytes.h"
#include "model/ScoreDocument.h"
#include "model/ScoreStream.h"
#include "model/ViewAccess.h"
#include "render/SelectionGrip.h"
#include "render/ViewDevice.h"
#include "shell/ProgramCursors.h"
#include "view/CurrentPage.h"
#include "view/DragOutline.h"
#include "view/ScoreView.h"
#include "view/ViewLocation.h"
#include "view/ViewServices.h"
#include "win/gdi.h"
#include "win/messages.h"
#include "win/window.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace
{
// The file version from which the colour bit is saved; older pictures are
// all colour pictures.
constexpr int kColourBitVersion = 26;
// No picture's content is larger; a record claiming more is corrupt.
constexpr std::uint32_t kMaxContentBytes = 64u << 20;
// Bounds both sides in BitmapHeaderFits and ParseDib. A picture thus has at most 2 to the 28th
// pixels, so the int arithmetic on rows and columns in the decoders can't overflow.
constexpr int kMaxBitmapSide = 16384;
constexpr std::uint16_t kHeadFlags = 0x0281;
constexpr std::uint16_t kHandleFlags = 0x0081;
constexpr std::uint16_t kFrameFlags = 0x0084;
// Device pixels a rectangle turned inside out is given.
constexpr int kInsideOutPixels = 8;
// A middle handle shows only on a side at least this many grip sizes long.
constexpr int kMiddleHandleGrips = 32;
constexpr std::uint32_t kHideCommand = 42102;
constexpr std::uint8_t kUndoEdit = 1;
constexpr std::uint8_t kUndoHide = 8;
constexpr win::DWORD kDragImageRop = 0x00990066;

std::uint16_t Get16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

std::uint32_t Get32(const std::uint8_t* p)
{
    // The top byte is made unsigned before the shift; as an int, a value of 128 or more would run
    // into the sign bit.
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

void Put16(std::uint8_t* p, std::uint16_t v)
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

void Put32(std::uint8_t* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

ScoreDocument* DocumentOfView(ScoreView* view)
{
    return view ? Views().Document(view) : nullptr;
}

// Whether a kind-2 header describes bits that fit in size bytes.
bool BitmapHeaderFits(const std::uint32_t header[6], std::uint32_t size)
{
    // The words are stored unsigned but read as signed, so a huge value turns negative and is
    // refused. The 64-bit types keep the product of row bytes and height exact. A row of 10 pixels
    // at 24 bits needs (240 + 15) / 16 * 2 = 30 bytes, and 17 one-bit pixels need 4.
    const std::int64_t width = static_cast<std::int32_t>(header[1]);
    const std::int64_t height = static_cast<std::int32_t>(header[2]);
    const std::int64_t rowBytes = static_cast<std::int32_t>(header[3]);
    const int planes = header[4] & 0xFFFF;
    const int bits = header[4] >> 16;
    if (header[0] != 0 || width <= 0 || height <= 0 || width > kMaxBitmapSide ||
        height > kMaxBitmapSide || planes != 1 || (bits != 1 && bits != 24 && bits != 32))
        return false;
    // Rows are padded to 16 bits.
    return rowBytes >= (width * bits + 15) / 16 * 2 && rowBytes * height <= size;
}

// Whether the content is a whole picture of its kind.
bool ContentFits(const PictureObject& p, const std::uint8_t* bytes)
{
    switch (p.kind)
    {
    case PictureObject::kBitmap:
        return BitmapHeaderFits(p.bitmapHeader, p.dataSize);
    case PictureObject::kDib:
    {
        DibLayout layout;
        return ParseDib(bytes, p.dataSize, &layout);
    }
    // These two are passed without looking at the bytes. A metafile that can't be opened is caught
    // while drawing, where DrawMetafileBytes shows its frame instead.
    case PictureObject::kRichText:
    case PictureObject::kMetafile:
        return true;
    default:
        return false;
    }
}

// The place of a picture whose content cannot be shown.
void DrawEmptyFrame(win::HDC dc, const win::POINT& at, const win::SIZE& size)
{
    const win::HGDIOBJ brush = win::SelectObject(dc, win::GetStockObject(win::NULL_BRUSH));
    win::Rectangle(dc, at.x, at.y, at.x + size.cx, at.y + size.cy);
    win::SelectObject(dc, brush);
}

// A 32-bit bitmap of kind-2 bits: one bit a pixel (set is white), 24 or 32.
win::HBITMAP BitmapOfBits(const PictureObject& p, bool blackAndWhite)
{
    // DrawDragImage comes here without asking HasUsableContent, so this test is what keeps the
    // loops below inside the data.
    if (!p.data || !BitmapHeaderFits(p.bitmapHeader, p.dataSize))
        return nullptr;
    const int width = static_cast<int>(p.bitmapHeader[1]);
    const int height = static_cast<int>(p.bitmapHeader[2]);
    const std::size_t rowBytes = p.bitmapHeader[3];
    const int bits = static_cast<int>(p.bitmapHeader[4] >> 16);
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y)
    {
        // These rows are stored from the top down, so no row is flipped as in DibToBitmap.
        const std::uint8_t* row = p.data + rowBytes * y;
        for (int x = 0; x < width; ++x)
        {
            // Pixels are built as 0xRRGGBB. In one-bit rows the leftmost pixel is the highest bit:
            // pixel 10 is bit 5 of byte 1.
            std::uint32_t v = 0;
            if (bits == 1)
                v = (row[x / 8] >> (7 - x % 8)) & 1 ? 0xFFFFFF : 0;
            else if (bits == 24)
                v = row[3 * x] | row[3 * x + 1] << 8 |
                    static_cast<std::uint32_t>(row[3 * x + 2]) << 16;
            else
                v = Get32(row + 4 * x) & 0xFFFFFF;
            if (blackAndWhite)
            {
                // The weights add up to 100, so the result stays within 0 to 255. Pure red gives
                // 76 and turns black, pure green gives 150 and turns white.
                const int luma =
                    (((v >> 16) & 0xFF) * 30 + ((v >> 8) & 0xFF) * 59 + (v & 0xFF) * 11) / 100;
                v = luma < 128 ? 0 : 0xFFFFFF;
            }
            pixels[static_cast<std::size_t>(y) * width + x] = v;
        }
    }
    // CreateBitmap copies the pixels, so the vector may go. The caller owns the bitmap and must
    // delete it.
    return win::CreateBitmap(width, height, 1, 32, pixels.data());
}

void StretchBitmap(win::HDC dc, win::HBITMAP bitmap, int x, int y, const win::SIZE* size,
                   win::DWORD rop)
{
    win::BITMAP info{};
    if (!bitmap || !win::GetObject(bitmap, sizeof info, &info))
        return;
    win::HDC memory = win::CreateCompatibleDC(dc);
    win::HGDIOBJ old = win::SelectObject(memory, bitmap);
    const int mode = win::SetStretchBltMode(dc, win::HALFTONE);
    win::StretchBlt(dc, x, y, size->cx, size->cy, memory, 0, 0, info.bmWidth, info.bmHeight, rop);
    win::SetStretchBltMode(dc, mode);
    // The bitmap has to be out of the memory DC before the caller deletes or reuses it, because a
    // bitmap still selected into a DC can't be deleted.
    win::SelectObject(memory, old);
    win::DeleteDC(memory);
}

void DrawEmptyFrame(win::HDC dc, int x, int y, const win::SIZE* size)
{
    // Unlike the overload above, this one also selects a black pen, so the frame does not depend
    // on the pen the DC happens to hold.
    win::HGDIOBJ oldBrush = win::SelectObject(dc, win::GetStockObject(win::NULL_BRUSH));
    win::HGDIOBJ oldPen = win::SelectObject(dc, win::GetStockObject(win::BLACK_PEN));
    win::Rectangle(dc, x, y, x + size->cx, y + size->cy);
    win::SelectObject(dc, oldPen);
    win::SelectObject(dc, oldBrush);
}

void DrawMetafileBytes(PictureObject* p, win::HDC dc, int x, int y, const win::SIZE* size,
                       const std::uint8_t* bytes, std::uint32_t count)
{
    win::HENHMETAFILE picture = bytes && count ? win::SetEnhMetaFileBits(count, bytes) : nullptr;
    if (!picture)
    {
        // Bytes of another program's form are kept, shown as their frame.
        DrawEmptyFrame(dc, x, y, size);
        return;
    }
    // The clip region and the stretch mode changed below are undone together by RestoreDC, as is
    // anything the metafile's records leave behind in the DC.
    const int saved = win::SaveDC(dc);
    // A metafile may draw beyond its own frame; the clip keeps it within the picture's rectangle.
    win::IntersectClipRect(dc, x, y, x + size->cx, y + size->cy);
    const bool colour = p->ShownInColour() && !(p->flags & PictureObject::kHidden);
    // Halftone averages pixels when shrinking. For the rest, BLACKONWHITE keeps black pixels at
    // the expense of white ones, so thin lines survive.
    win::SetStretchBltMode(dc, colour ? win::HALFTONE : win::BLACKONWHITE);
    const win::RECT target{x, y, x + size->cx, y + size->cy};
    win::PlayEnhMetaFile(dc, picture, &target);
    win::RestoreDC(dc, saved);
    win::DeleteEnhMetaFile(picture);
}

SelectionGrip* GripOfPart(SelectionGrip* head, int part)
{
    for (SelectionGrip* g = head; g; g = g->next)
        if (g->part == part)
            return g;
    return nullptr;
}

// The point of a handle on the rectangle.
win::POINT HandlePoint(int part, const win::RECT& r)
{
    const int midX = r.left + (r.right - r.left) / 2;
    const int midY = r.top + (r.bottom - r.top) / 2;
    switch (part)
    {
    case PictureObject::kTopMiddle:
        return {midX, r.top};
    case PictureObject::kTopRight:
        return {r.right, r.top};
    case PictureObject::kRightMiddle:
        return {r.right, midY};
    case PictureObject::kBottomRight:
        return {r.right, r.bottom};
    case PictureObject::kBottomMiddle:
        return {midX, r.bottom};
    case PictureObject::kBottomLeft:
        return {r.left, r.bottom};
    case PictureObject::kLeftMiddle:
        return {r.left, midY};
    default:
        return {r.left, r.top};
    }
}

bool IsMiddleHandle(int part)
{
    return part == PictureObject::kTopMiddle || part == PictureObject::kRightMiddle ||
           part == PictureObject::kBottomMiddle || part == PictureObject::kLeftMiddle;
}

// The view keeps one image of the picture being dragged.
struct DragImage
{
    // Only the picture's address, used to tell whose image this is. Detach clears it, since an
    // object made later could get the same address and be drawn with the old image.
    PictureObject* picture = nullptr;
    win::HBITMAP bitmap = nullptr;
    win::SIZE size{};
};
DragImage gDragImage;

void FreeDragImage()
{
    if (gDragImage.bitmap)
        win::DeleteObject(gDragImage.bitmap);
    // Resetting the whole record also clears the picture, so the next DrawDragImage makes a new
    // image.
    gDragImage = {};
}

} // namespace

// A count of zero means a full table: 16 entries at 4 bits, 256 at 8. From 16 bits up there is no
// table unless a count is given, and then its entries still have to be stepped over to reach the
// pixels.
std::uint32_t DibColorCount(std::uint32_t usedColours, int bitCount)
{
    if (usedColours)
        return usedColours;
    return bitCount < 16 ? 1u << bitCount : 0;
}

// True only for a header that is readable and names a compression. Data too short for the word at
// bytes 16 to 19, or with a short header that has no such word, gives false and is left for
// ParseDib to judge.
bool DibIsCompressed(const std::uint8_t* bytes, std::size_t size)
{
    if (!bytes || size < 20)
        return false;
    const std::uint32_t headerSize = Get32(bytes);
    if (headerSize < 40)
        return false;
    const std::uint32_t compression = Get32(bytes + 16);
    return compression != win::BI_RGB && compression != win::BI_BITFIELDS;
}

// Checks a packed DIB and works out where its parts lie. The layout is written only on success,
// and from then on the stride, the offset and the table are known to lie within the given size;
// DibToBitmap reads without further checks on that ground.
bool ParseDib(const std::uint8_t* bytes, std::size_t size, DibLayout* out)
{
    if (!bytes || size < 12 || !out)
        return false;
    DibLayout d;
    d.headerSize = Get32(bytes);
    std::uint32_t used = 0;
    if (d.headerSize == 12)
    {
        // The 12-byte header has 16-bit sides without a sign, so its rows run bottom-up, and it
        // has no compression or colour count to read.
        d.width = Get16(bytes + 4);
        d.height = Get16(bytes + 6);
        if (Get16(bytes + 8) != 1)
            return false;
        d.bitCount = Get16(bytes + 10);
    }
    else
    {
        // The header must lie within the data before the fields up to byte 35 are read.
        if (d.headerSize < 40 || d.headerSize > size)
            return false;
        // Bit-field masks past a 40-byte header lie in its bytes 40-51.
        if (Get32(bytes + 16) == win::BI_BITFIELDS && d.headerSize > 40 && d.headerSize < 52)
            return false;
        d.width = static_cast<std::int32_t>(Get32(bytes + 4));
        d.height = static_cast<std::int32_t>(Get32(bytes + 8));
        if (Get16(bytes + 12) != 1)
            return false;
        d.bitCount = Get16(bytes + 14);
        d.compression = Get32(bytes + 16);
        used = Get32(bytes + 32);
    }
    // Negated in 64 bits, since the most negative 32-bit height has no positive counterpart. Once
    // the limit below is passed, a plain int negation is enough elsewhere.
    const std::int64_t absHeight = d.height < 0 ? -static_cast<std::int64_t>(d.height) : d.height;
    if (d.width <= 0 || d.width > kMaxBitmapSide || absHeight == 0 || absHeight > kMaxBitmapSide)
        return false;
    const int b = d.bitCount;
    if (b != 1 && b != 4 && b != 8 && b != 16 && b != 24 && b != 32)
        return false;
    // Bit masks make sense only at 16 and 32 bits; without them the data must be uncompressed.
    if (d.compression == win::BI_BITFIELDS ? (b != 16 && b != 32) : d.compression != win::BI_RGB)
        return false;
    // A table longer than the bit count can index is corrupt.
    const std::uint32_t limit = b < 16 ? 1u << b : 256u;
    if (used > limit)
        return false;
    d.colours = DibColorCount(used, b);
    // Table entries take 3 bytes after a 12-byte header and 4 after the others. Three masks of 4
    // bytes follow a 40-byte header; in a longer one they are inside and add nothing.
    std::uint64_t table = static_cast<std::uint64_t>(d.colours) * (d.headerSize == 12 ? 3 : 4);
    if (d.headerSize == 40 && d.compression == win::BI_BITFIELDS)
        table += 12;
    // DIB rows are padded to 32 bits: 10 pixels at 24 bits take (240 + 31) / 32 * 4 = 32 bytes.
    // Ten such rows after a 40-byte header need 360 bytes in all.
    d.stride = (static_cast<std::size_t>(d.width) * b + 31) / 32 * 4;
    const std::uint64_t need =
        d.headerSize + table + static_cast<std::uint64_t>(d.stride) * absHeight;
    if (need > size)
        return false;
    d.bitsOffset = static_cast<std::size_t>(d.headerSize + table);
    *out = d;
    return true;
}

win::HBITMAP DibToBitmap(const std::uint8_t* bytes, std::size_t size, bool blackAndWhite)
{
    DibLayout d;
    if (!ParseDib(bytes, size, &d))
        return nullptr;
    const int width = d.width;
    const int height = d.height < 0 ? -d.height : d.height;
    const bool core = d.headerSize == 12;
    // Read as colours only at 8 bits or fewer, where ParseDib allows no masks, so the table starts
    // right behind the header.
    const std::uint8_t* table = bytes + d.headerSize;
    // Without masks of its own a 16-bit pixel has five bits for each colour, and a 32-bit one has
    // eight.
    std::uint32_t masks[3] = {0x7C00, 0x03E0, 0x001F};
    if (d.bitCount == 32)
        masks[0] = 0xFF0000, masks[1] = 0xFF00, masks[2] = 0xFF;
    if (d.compression == win::BI_BITFIELDS)
    {
        // The masks follow a 40-byte header, or are part of a longer one.
        const std::uint8_t* m = d.headerSize == 40 ? table : bytes + 40;
        for (int i = 0; i < 3; ++i)
            masks[i] = Get32(m + 4 * i);
    }
    // Takes one colour out of a pixel and stretches it to 0 to 255. With mask 0x7C00 the shift is
    // 10 and the largest value 31, so 16 becomes 16 * 255 / 31 = 131. An empty mask is answered
    // first, as the loop would find no set bit to stop at.
    auto channel = [](std::uint32_t v, std::uint32_t mask) -> std::uint32_t
    {
        if (!mask)
            return 0;
        int shift = 0;
        while (!((mask >> shift) & 1))
            ++shift;
        const std::uint32_t top = mask >> shift;
        return top ? ((v & mask) >> shift) * 255 / top : 0;
    };
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y)
    {
        // A positive height means the bottom row is stored first: of 4 rows, the top one is stored
        // row 3.
        const int sourceRow = d.height < 0 ? y : height - 1 - y;
        const std::uint8_t* row = bytes + d.bitsOffset + d.stride * sourceRow;
        for (int x = 0; x < width; ++x)
        {
            std::uint32_t v = 0;
            if (d.bitCount <= 8)
            {
                unsigned index = 0;
                if (d.bitCount == 8)
                    index = row[x];
                else if (d.bitCount == 4)
                    index = (row[x / 2] >> (x % 2 ? 0 : 4)) & 0xF;
                else
                    index = (row[x / 8] >> (7 - x % 8)) & 1;
                // The table may be shorter than the bit count allows. An index past its end gives
                // black instead of reading the pixels as colours.
                if (index < d.colours)
                {
                    const std::uint8_t* c = table + index * (core ? 3 : 4);
                    // Entries are stored blue, green, red, so low byte first they already form
                    // 0xRRGGBB. The 24-bit pixels below have the same order.
                    v = c[0] | c[1] << 8 | static_cast<std::uint32_t>(c[2]) << 16;
                }
            }
            else if (d.bitCount == 24)
                v = row[3 * x] | row[3 * x + 1] << 8 |
                    static_cast<std::uint32_t>(row[3 * x + 2]) << 16;
            else
            {
                const std::uint32_t raw =
                    d.bitCount == 16 ? Get16(row + 2 * x) : Get32(row + 4 * x);
                v = channel(raw, masks[0]) << 16 | channel(raw, masks[1]) << 8 |
                    channel(raw, masks[2]);
            }
            if (blackAndWhite)
            {
                const int luma =
                    (((v >> 16) & 0xFF) * 30 + ((v >> 8) & 0xFF) * 59 + (v & 0xFF) * 11) / 100;
                v = luma < 128 ? 0 : 0xFFFFFF;
            }
            pixels[static_cast<std::size_t>(y) * width + x] = v;
        }
    }
    return win::CreateBitmap(width, height, 1, 32, pixels.data());
}

// Converts a size in pixels with the mapping of the view's DC, which is prepared if need be. With
// no DC to be had, the pixel numbers come back as they are.
win::SIZE PixelsToLayoutUnits(ScoreView* view, int pixelsX, int pixelsY)
{
    win::HDC attribute = view ? view->viewDC.attributeDC() : nullptr;
    if (!attribute && view && PrepareViewDC(view))
        attribute = view->viewDC.attributeDC();
    // Two points are converted and subtracted, which cancels the mapping's origin; the absolute
    // values cancel an axis that runs the other way.
    win::POINT points[2] = {{0, 0}, {pixelsX, pixelsY}};
    if (attribute)
        win::DPtoLP(attribute, points, 2);
    return {std::abs(points[1].x - points[0].x), std::abs(points[1].y - points[0].y)};
}

// Copies the description of the picture but not its content or cached metafile. Those blocks have
// a single owner, and two pictures sharing one would free it twice. Clone therefore gives the copy
// its own content afterwards.
int PictureObject::Assign(ScoreObject* other)
{
    if (!other || other->typeId != typeId)
        return 0;
    const auto* source = static_cast<const PictureObject*>(other);
    anchor = source->anchor;
    width = source->width;
    height = source->height;
    kind = source->kind;
    flags = source->flags;
    textWidth = source->textWidth;
    textHeight = source->textHeight;
    std::memcpy(bitmapHeader, source->bitmapHeader, sizeof bitmapHeader);
    dragWidth = source->dragWidth;
    dragHeight = source->dragHeight;
    return 1;
}

ScoreObject* PictureObject::Clone(ScoreDocument*, ScoreDocument* target)
{
    auto* copy = target ? static_cast<PictureObject*>(target->CreateObject(typeId)) : nullptr;
    if (!copy)
        return nullptr;
    copy->Assign(this);
    // The rich text's metafile is made again from the content when drawn.
    if (data && !copy->SetContent(target, data, dataSize))
    {
        // SetContent keeps nothing when it fails, so only the object itself has to be returned to
        // the pool.
        target->pool->Free(copy);
        return nullptr;
    }
    return copy;
}

// Replaces the content with a copy of the bytes. The old block is freed only after the new one is
// filled, so a failure leaves the picture as it was and the bytes may even come from the old
// block. The kind and the cached metafile are left to the caller.
bool PictureObject::SetContent(ScoreDocument* document, const std::uint8_t* bytes,
                               std::uint32_t size)
{
    if (!document || !document->pool || size > kMaxContentBytes)
        return false;
    // Empty content still gets a block of one byte, so a null pointer means no content at all.
    auto* block =
        static_cast<std::uint8_t*>(document->pool->Alloc(std::max<std::uint32_t>(size, 1)));
    if (!block)
        return false;
    if (size)
        std::memcpy(block, bytes, size);
    FreeContent(document);
    data = block;
    dataSize = size;
    return true;
}

bool PictureObject::HasUsableContent() const
{
    return data && ContentFits(*this, data);
}

void PictureObject::FreeContent(ScoreDocument* document)
{
    if (data && document && document->pool)
        document->pool->Free(data);
    data = nullptr;
    dataSize = 0;
}

void PictureObject::FreeMetafileCache(ScoreDocument* document)
{
    if (metafileCache && document && document->pool)
        document->pool->Free(metafileCache);
    metafileCache = nullptr;
    metafileSize = 0;
}

// Takes the picture off its list and frees what it holds. While gDiscardingObjects is set only the
// base class's part is done and the blocks are not freed singly.
int PictureObject::Detach(ScoreView* view, int keepParts)
{
    const int result = ScoreObject::Detach(view, keepParts);
    if (gDiscardingObjects)
        return result;
    if (gDragImage.picture == this)
        FreeDragImage();
    ScoreDocument* document = DocumentOfView(view);
    FreeMetafileCache(document);
    FreeContent(document);
    return result;
}

int PictureObject::Read(ScoreView* view, ScoreStream* in)
{
    ScoreDocument* document = DocumentOfView(view);
    std::uint8_t record[kRecordBytes];
    // The whole record is read before any field is set, so a short file leaves the object
    // unchanged at this point.
    if (!document || !in || in->ReadBytes(record, kRecordBytes) != kRecordBytes)
        return 0;
    anchor = AnchoredPosition{Get16(record), Get16(record + 2),
                              static_cast<std::int16_t>(Get16(record + 4)),
                              static_cast<std::int16_t>(Get16(record + 6))};
    width = static_cast<std::int16_t>(Get16(record + 8));
    height = static_cast<std::int16_t>(Get16(record + 10));
    kind = Get16(record + 12);
    // Bits outside kSavedFlags describe the running program, and a file must not be able to set
    // them.
    flags = record[14] & kSavedFlags;
    if (gReadingFileVersion < kColourBitVersion)
        flags |= kColour;
    textWidth = Get16(record + 18);
    textHeight = Get16(record + 20);
    const std::uint32_t size = Get32(record + 22);
    for (int i = 0; i < 6; ++i)
        bitmapHeader[i] = Get32(record + 26 + 4 * i);
    // The sixth word held an address in memory: it means nothing here.
    bitmapHeader[5] = 0;
    // The pointers are cleared, not freed, so the object must be a new one without content.
    // SetContent below frees the old block and relies on this null.
    dragWidth = dragHeight = 0;
    scaleText = 0;
    data = metafileCache = nullptr;
    dataSize = metafileSize = 0;
    if (size > kMaxContentBytes)
        return 0;
    // Read in steps, so that a size the file does not hold allocates
    // nothing large.
    std::vector<std::uint8_t> bytes;
    constexpr std::size_t kStep = 1 << 16;
    while (bytes.size() < size)
    {
        const std::size_t want = std::min<std::size_t>(kStep, size - bytes.size());
        const std::size_t at = bytes.size();
        bytes.resize(at + want);
        if (in->ReadBytes(bytes.data() + at, want) != want)
            return 0;
    }
    // Content of a kind or header the program does not take is kept as it
    // came: the rest of the score reads on and a save writes it back.
    if (!SetContent(document, bytes.data(), size))
        return 0;
    // Counted last, so a picture that fails to read is not included.
    if (ShownInColour())
        ++document->pictureCount;
    return 1;
}

int PictureObject::Write(ScoreStream* out)
{
    if (!out)
        return 0;
    // Starting from zeros gives the bytes that are not filled below, the sixth header word among
    // them, a fixed value in the file.
    std::uint8_t record[kRecordBytes] = {};
    Put16(record, anchor.word0);
    Put16(record + 2, anchor.tick);
    Put16(record + 4, static_cast<std::uint16_t>(anchor.dx));
    Put16(record + 6, static_cast<std::uint16_t>(anchor.dy));
    // The file has 16 bits for each side. A width of 40000 is saved as 32767, where a plain cast
    // would come back as -25536.
    Put16(record + 8, static_cast<std::uint16_t>(std::clamp(width, -32767, 32767)));
    Put16(record + 10, static_cast<std::uint16_t>(std::clamp(height, -32767, 32767)));
    Put16(record + 12, kind);
    record[14] = flags & kSavedFlags;
    Put16(record + 18, textWidth);
    Put16(record + 20, textHeight);
    // The size must match the bytes that really follow, because Read takes exactly that many
    // before the next object begins.
    Put32(record + 22, data ? dataSize : 0);
    for (int i = 0; i < 5; ++i)
        Put32(record + 26 + 4 * i, bitmapHeader[i]);
    if (out->WriteBytes(record, kRecordBytes) != kRecordBytes)
        return 0;
    if (data && dataSize && out->WriteBytes(data, dataSize) != dataSize)
        return 0;
    // The size of the record alone, however long the content was; 0 means failure.
    return kRecordBytes;
}

win::POINT PictureObject::Corner(ScoreView* view)
{
    win::POINT p{};
    AnchoredPositionsToPoints(view, OwnerKind(), &p, &anchor, 1);
    return p;
}

// With bounds it only measures, and it does so before the test for hidden pictures, so these have
// bounds as well. Without bounds it draws. Page pictures do neither in the scroll view.
void PictureObject::DrawInto(ScoreView* view, win::RECT* bounds)
{
    if (!view)
        return;
    if (OwnerKind() == OwnerKindOf::Page && view->scrollView)
        return;
    const win::POINT p = Corner(view);
    if (bounds)
    {
        // Sides may be negative, so the corners are put in order before they are joined to the
        // bounds.
        UnionBoundsCoords(bounds, std::min(p.x, p.x + width), std::min(p.y, p.y + height),
                          std::max(p.x, p.x + width), std::max(p.y, p.y + height));
        return;
    }
    if ((flags & kHidden) && !gShowHidden)
        return;
    if (!view->viewDC.outputDC() && !PrepareViewDC(view))
        return;
    const win::HDC dc = view->viewDC.outputDC();
    const win::SIZE size{width, height};
    // Rich text skips the test, since it is drawn from the cached metafile and not from its
    // content. Other kinds with unusable content show an empty frame in their place.
    if (kind != kRichText && !HasUsableContent())
        DrawEmptyFrame(dc, p, size);
    else
        DrawPictureContent(this, view, dc, p.x, p.y, &size,
                           (flags & kOpaque) ? win::SRCCOPY : win::SRCAND);
    // Worked out anew at each drawing: the flag tells whether the last DC was something other than
    // a raster display, such as a printer.
    const bool offscreen = win::GetDeviceCaps(dc, win::TECHNOLOGY) != win::DT_RASDISPLAY;
    flags = static_cast<std::uint8_t>(offscreen ? flags | kOffscreen : flags & ~kOffscreen);
}

// Draws the content at a place and size in the DC's units; DrawInto uses it for the view and
// DrawDragImage for its memory DC. The raster operation counts only for bitmaps: SRCCOPY covers
// what is beneath, SRCAND lets it show through white. Metafiles are played without it.
void DrawPictureContent(PictureObject* picture, ScoreView* view, win::HDC dc, int x, int y,
                        const win::SIZE* size, win::DWORD rop)
{
    if (!picture || !dc || !size)
        return;
    const bool blackAndWhite = (picture->flags & PictureObject::kBlackAndWhite) != 0;
    switch (picture->kind)
    {
    case PictureObject::kBitmap:
    case PictureObject::kDib:
    {
        // Decoded for each drawing and deleted at once, so no bitmap is kept that a change of
        // flags or content could make stale.
        win::HBITMAP bitmap = picture->kind == PictureObject::kDib
                                  ? DibToBitmap(picture->data, picture->dataSize, blackAndWhite)
                                  : BitmapOfBits(*picture, blackAndWhite);
        if (!bitmap)
            return;
        StretchBitmap(dc, bitmap, x, y, size, rop);
        win::DeleteObject(bitmap);
        return;
    }
    case PictureObject::kRichText:
        // The metafile of a rich text is made when first needed and then reused until
        // FreeMetafileCache drops it.
        if (!picture->metafileCache && !RenderRichTextMetafile(picture, view, false))
            return;
        DrawMetafileBytes(picture, dc, x, y, size, picture->metafileCache, picture->metafileSize);
        return;
    case PictureObject::kMetafile:
        DrawMetafileBytes(picture, dc, x, y, size, picture->data, picture->dataSize);
        return;
    default:
        return;
    }
}

// Builds the chain of head, eight handles and frame. Handles not wanted are made invisible, not
// left out, because DragGrip gives up when a part is missing. Null means that nothing was kept.
SelectionGrip* PictureObject::MakeGrips(ScoreView* view)
{
    if (!view)
        return nullptr;
    const win::POINT corner = Corner(view);
    const win::RECT r{corner.x, corner.y, corner.x + width, corner.y + height};
    SelectionGrip* head = ConstructGripQuiet(view, kGripInvisible, this, &corner);
    if (!head)
    {
        win::MessageBeep(0);
        return nullptr;
    }
    // Cleared first because DrawInto adds to the rectangle it is given.
    head->bounds = {};
    DrawInto(view, &head->bounds);
    head->anchorRect = head->bounds;
    head->flags |= kHeadFlags;
    head->part = kHead;
    const bool keepRatio = (flags & kKeepRatio) != 0;
    const int shortest = kMiddleHandleGrips * gGripSize;
    SelectionGrip* last = head;
    for (int part = kTopLeft; part <= kLeftMiddle && last; ++part)
    {
        const bool horizontalSide = part == kTopMiddle || part == kBottomMiddle;
        const int side = std::abs(horizontalSide ? width : height);
        // Middle handles would change the proportions, so a picture that keeps its ratio hides
        // them. They are also hidden on short sides: with a grip size of 50 units a side needs
        // 1600.
        const bool hidden = IsMiddleHandle(part) && (keepRatio || side < shortest);
        const win::POINT at = HandlePoint(part, r);
        last = ConstructChainedGripDefault(view, hidden ? kGripInvisible : kGripLargeSquare, this,
                                           &at, last);
        if (last)
        {
            last->part = static_cast<std::int8_t>(part);
            last->flags |= kHandleFlags;
            if (keepRatio)
                last->flags |= kGripConstrains;
        }
    }
    SelectionGrip* frame =
        last ? ConstructChainedRectGrip(view, kGripOutline, this, &r, last) : nullptr;
    if (!frame)
    {
        win::MessageBeep(0);
        // Frees the grips already chained, including when a handle in the loop was the one that
        // failed.
        FreeGripChain(head);
        return nullptr;
    }
    frame->part = kFrame;
    frame->flags |= kFrameFlags;
    if (keepRatio)
        frame->flags |= kGripConstrains;
    return head;
}

void PictureObject::BeginDrag(SelectionGrip*)
{
    // The starting size serves twice: ConstrainDrag takes the proportions from it, and DropAt
    // compares with it to see whether anything changed.
    dragWidth = width;
    dragHeight = height;
    scaleText = 0;
}

int PictureObject::DropAt(SelectionGrip* grip, ObjectValue second)
{
    ScoreView* view = grip ? grip->View() : nullptr;
    const int moved = ScoreObject::DropAt(grip, second);
    const bool changed = moved || width != dragWidth || height != dragHeight;
    if (changed && view)
        SetDocumentModified(view->document);
    FreeDragImage();
    if (kind == kRichText && view)
    {
        // A new text width makes the cached metafile wrong, so it goes before rendering. The flag
        // is cleared only afterwards.
        if (scaleText)
            FreeMetafileCache(view->document);
        RenderRichTextMetafile(this, view, false);
    }
    scaleText = 0;
    return changed;
}

void PictureObject::DragGrip(SelectionGrip* head, SelectionGrip* dragged, const win::POINT* delta)
{
    if (!head || !dragged || !delta)
        return;
    ScoreView* view = head->View();
    // The head fills the first slot and the loop finds the rest by part number. Nothing has been
    // changed yet if one is missing.
    SelectionGrip* h[kFrame + 1] = {head};
    for (int part = kTopLeft; part <= kFrame; ++part)
        if (!(h[part] = GripOfPart(head, part)))
            return;
    // The frame holds the rectangle left by the last call, and it is updated below, so delta must
    // be the step since then and not the distance from the start of the drag.
    win::RECT r = h[kFrame]->anchorRect;
    const int dx = delta->x;
    const int dy = delta->y;
    switch (dragged->part)
    {
    case kHead:
    case kTopLeft:
        r.left += dx;
        r.top += dy;
        break;
    case kTopMiddle:
        r.top += dy;
        break;
    case kTopRight:
        r.right += dx;
        r.top += dy;
        break;
    case kRightMiddle:
        r.right += dx;
        break;
    case kBottomRight:
        r.right += dx;
        r.bottom += dy;
        break;
    case kBottomMiddle:
        r.bottom += dy;
        break;
    case kBottomLeft:
        r.left += dx;
        r.bottom += dy;
        break;
    case kLeftMiddle:
        r.left += dx;
        break;
    // Dragging the frame moves the picture without resizing it, so there is nothing to do here.
    default:
        return;
    }
    // Turned inside out, the rectangle keeps a small size instead.
    const win::SIZE least = PixelsToLayoutUnits(view, kInsideOutPixels, kInsideOutPixels);
    const int minX = std::max<int>(1, least.cx);
    const int minY = std::max<int>(1, least.cy);
    // The edge opposite the handle stays put. With the right edge at 100 and a least width of 16,
    // a left handle dragged to 120 puts the left edge at 84.
    if (r.right - r.left < minX)
    {
        if (dragged->part == kTopLeft || dragged->part == kBottomLeft ||
            dragged->part == kLeftMiddle)
            r.left = r.right - minX;
        else
            r.right = r.left + minX;
    }
    if (r.bottom - r.top < minY)
    {
        if (dragged->part == kTopLeft || dragged->part == kTopRight || dragged->part == kTopMiddle)
            r.top = r.bottom - minY;
        else
            r.bottom = r.top + minY;
    }
    // All eight are placed again, since moving one corner shifts the midpoints of the sides too.
    for (int part = kTopLeft; part <= kLeftMiddle; ++part)
    {
        const win::POINT at = HandlePoint(part, r);
        MoveGrip(h[part], &at);
        h[part]->pagePoint = at;
    }
    SetGripRect(h[kFrame], &r);
    h[kFrame]->anchorRect = r;
    // The head repeats the frame's rectangle and the top-left handle's point; these have to agree
    // with the handles after every step.
    head->anchorRect = r;
    head->bounds = r;
    head->point = h[kTopLeft]->point;
    head->pagePoint = h[kTopLeft]->pagePoint;
    const int oldWidth = width;
    width = r.right - r.left;
    height = r.bottom - r.top;
    if (kind == kRichText && win::GetKeyState(win::VK_CONTROL) < 0 && oldWidth > 0 &&
        width != oldWidth)
    {
        // The text is laid out again in the new width.
        const long scaled = static_cast<long>(textWidth) * width / oldWidth;
        // Holding Ctrl widens the text along with the block: from 1536 to 3072 units, 96 pixels
        // become 192. The clamp stops the 16-bit field from wrapping round. The flag makes DropAt
        // render again and ConstrainDrag let the ratio go.
        textWidth = static_cast<std::uint16_t>(std::clamp<long>(scaled, 1, 0xFFFF));
        scaleText = 1;
    }
}

void PictureObject::SetCursor(ObjectValue viewValue, ObjectValue part)
{
    if ((flags & kHidden) && !gShowHidden)
        return;
    (void)viewValue;
    win::SetCursor(part == kFrame ? gMoveCursor : gGrabCursor);
}

// Puts the picture back to its natural size with the top-left corner kept, and moves the grips to
// match. It returns 0 without a view or a frame grip.
int PictureObject::FollowOwner(ObjectValue headValue, ObjectValue, ObjectValue, ObjectValue)
{
    auto* head = reinterpret_cast<SelectionGrip*>(headValue);
    ScoreView* view = head ? head->View() : nullptr;
    SelectionGrip* frame = head ? GripOfPart(head, kFrame) : nullptr;
    if (!view || !frame)
        return 0;
    const win::POINT corner{frame->anchorRect.left, frame->anchorRect.top};
    SetNaturalSize(this, view);
    const win::RECT r{corner.x, corner.y, corner.x + width, corner.y + height};
    for (int part = kTopLeft; part <= kLeftMiddle; ++part)
        if (SelectionGrip* g = GripOfPart(head, part))
        {
            const win::POINT at = HandlePoint(part, r);
            MoveGrip(g, &at);
            g->pagePoint = at;
        }
    SetGripRect(frame, &r);
    frame->anchorRect = r;
    head->anchorRect = head->bounds = r;
    // The drag image was made at the old size and would only be stretched, so it is made again
    // when next needed.
    FreeDragImage();
    SetDocumentModified(view->document);
    return 1;
}

// Moves the mouse point onto the diagonal of the picture when a corner is dragged and the ratio is
// kept. Middle handles and the head are left alone, and so is everything once the text is being
// laid out in a new width.
void PictureObject::ConstrainDrag(SelectionGrip* grip, win::POINT* previous)
{
    ScoreView* view = grip ? grip->View() : nullptr;
    if (!view || !previous)
        return;
    if (scaleText || !(flags & kKeepRatio))
        return;
    const int part = grip->part;
    if (part > kLeftMiddle)
    {
        MoveMouseAndLocate(view, view->insertionPoint.x, view->insertionPoint.y);
        return;
    }
    if (IsMiddleHandle(part) || part == kHead)
        return;
    // Taken from the size at the start of the drag, so that rounding does not creep into the ratio
    // step by step. At least 1, because both are divisors below.
    const long w = std::max(1, std::abs(dragWidth ? dragWidth : width));
    const long h = std::max(1, std::abs(dragHeight ? dragHeight : height));
    const win::POINT e = view->insertionPoint;
    long dx = e.x - previous->x;
    long dy = e.y - previous->y;
    // Handles 1 and 5 move along one diagonal, 3 and 7 along the other.
    const int sign = part == kTopLeft || part == kBottomRight ? 1 : -1;
    // The larger movement in proportion decides the other; cross-multiplying compares them without
    // fractions. For a picture of 200 by 100 moved by 40 and 10, 4000 beats 2000 and dy becomes
    // 20, or -20 on the other diagonal.
    if (std::abs(dx) * h >= std::abs(dy) * w)
        dy = sign * dx * h / w;
    else
        dx = sign * dy * w / h;
    MoveMouseAndLocate(view, static_cast<int>(previous->x + dx),
                       static_cast<int>(previous->y + dy));
}

void PictureObject::DrawDragImage(ObjectValue gripValue, ObjectValue)
{
    auto* focus = reinterpret_cast<SelectionGrip*>(gripValue);
    ScoreView* view = focus ? focus->View() : nullptr;
    SelectionGrip* frame = focus ? GripOfPart(focus, kFrame) : nullptr;
    if (!view || !frame || (!view->viewDC.outputDC() && !PrepareViewDC(view)))
        return;
    const win::HDC dc = view->viewDC.outputDC();
    const win::RECT r = frame->anchorRect;
    if (gDragImage.picture != this || !gDragImage.bitmap)
    {
        FreeDragImage();
        // The image is made once a drag, at the picture's device size.
        win::POINT extent[2] = {{0, 0}, {width > 0 ? width : 8, height > 0 ? height : 8}};
        win::LPtoDP(dc, extent, 2);
        // The size in device pixels is kept between 1 and 4096, which bounds the bitmap at high
        // zoom; the drawing below stretches it to the frame anyway.
        const int pw = std::clamp(std::abs(extent[1].x - extent[0].x), 1, 4096);
        const int ph = std::clamp(std::abs(extent[1].y - extent[0].y), 1, 4096);
        win::HBITMAP bitmap = win::CreateCompatibleBitmap(dc, pw, ph);
        win::HDC memory = win::CreateCompatibleDC(dc);
        if (!bitmap || !memory)
        {
            if (bitmap)
                win::DeleteObject(bitmap);
            if (memory)
                win::DeleteDC(memory);
            return;
        }
        win::HGDIOBJ old = win::SelectObject(memory, bitmap);
        const win::RECT all{0, 0, pw, ph};
        // A new bitmap's content is undefined and a metafile paints only its own marks, so the
        // ground is made white first.
        win::FillRect(memory, &all,
                      static_cast<win::HBRUSH>(win::GetStockObject(win::WHITE_BRUSH)));
        const win::SIZE size{pw, ph};
        DrawPictureContent(this, view, memory, 0, 0, &size, win::SRCCOPY);
        win::SelectObject(memory, old);
        win::DeleteDC(memory);
        // The shared record now owns the bitmap, and FreeDragImage is what deletes it.
        gDragImage = {this, bitmap, {pw, ph}};
    }
    win::HDC memory = win::CreateCompatibleDC(dc);
    win::HGDIOBJ old = win::SelectObject(memory, gDragImage.bitmap);
    // While the handles move, only the target rectangle changes; the image is stretched to it
    // without decoding the picture again.
    win::StretchBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, memory, 0, 0,
                    gDragImage.size.cx, gDragImage.size.cy, kDragImageRop);
    win::SelectObject(memory, old);
    win::DeleteDC(memory);
}

int PictureObject::OnCommand(SelectionGrip* grip, SelectionGrip* second, std::uint32_t command,
                             ObjectValue parameter)
{
    ScoreView* view = grip ? grip->View() : nullptr;
    // Only the low 16 bits name the command. The same command hides and shows, as it flips the
    // bit, and the change lies between the two undo calls so that it belongs to that step. Other
    // commands go to the base class.
    if ((command & 0xFFFF) == kHideCommand && view)
    {
        ScoreView::BeginUndoStep(view, kUndoEdit, ObjectType::Picture, kUndoHide);
        flags ^= kHidden;
        SetDocumentModified(view->document);
        ScoreView::EndUndoStep(view, kUndoEdit, ObjectType::Picture, kUndoHide);
        return 1;
    }
    return ScoreObject::OnCommand(grip, second, command, parameter);
}

// A kind without a text gives an empty string and not null, so the result can be appended
// unchecked.
const char* PictureKindText(const PictureObject* picture)
{
    switch (picture ? picture->kind : 0)
    {
    case PictureObject::kBitmap:
        return " (BITMAP)";
    case PictureObject::kDib:
        return " (DIB)";
    case PictureObject::kRichText:
        return " (RTF)";
    case PictureObject::kMetafile:
        return " (EMF)";
    default:
        return "";
    }
}
