#pragma once
// A picture on a page: a bitmap, a packed DIB, a recorded metafile or a
// block of rich text, shown in a rectangle that can be moved and resized.
#include "model/ObjectTypes.h"
#include "model/ScoreObject.h"
#include "win/gdi.h"

#include <cstddef>
#include <cstdint>
#include <new>

struct ToolRecord;

class PictureObject : public ScoreObject
{
  public:
    static constexpr std::uint32_t kTypeId = ObjectType::Picture;
    static constexpr int kRecordBytes = 50;
    // Content kinds (the clipboard format numbers they came from).
    static constexpr std::uint16_t kBitmap = 2;
    static constexpr std::uint16_t kDib = 8;
    static constexpr std::uint16_t kRichText = 13;
    static constexpr std::uint16_t kMetafile = 14;
    // Flag bits.
    static constexpr std::uint8_t kKeepRatio = 0x01;
    static constexpr std::uint8_t kColour = 0x02;
    static constexpr std::uint8_t kOpaque = 0x04;
    static constexpr std::uint8_t kHidden = 0x08;
    static constexpr std::uint8_t kOffscreen = 0x10;
    static constexpr std::uint8_t kBlackAndWhite = 0x20;
    // The bits a file keeps.
    static constexpr std::uint8_t kSavedFlags = 0x2F;
    // Handles: the invisible head, eight around the rectangle, the frame.
    static constexpr int kHead = 0;
    static constexpr int kTopLeft = 1;
    static constexpr int kTopMiddle = 2;
    static constexpr int kTopRight = 3;
    static constexpr int kRightMiddle = 4;
    static constexpr int kBottomRight = 5;
    static constexpr int kBottomMiddle = 6;
    static constexpr int kBottomLeft = 7;
    static constexpr int kLeftMiddle = 8;
    static constexpr int kFrame = 9;

    PictureObject() : ScoreObject(ObjectType::Picture) { flags = kKeepRatio; }
    static PictureObject* ConstructForFactory(void* memory)
    {
        return memory ? new (memory) PictureObject() : nullptr;
    }

    int IsHidden() override { return (flags & kHidden) != 0; }
    int Assign(ScoreObject* other) override;
    AnchoredPosition* Anchor() override { return &anchor; }
    int Tick() override { return -1; }
    int Detach(ScoreView* view, int keepParts) override;
    void Draw(ScoreView* view, int) override { DrawInto(view, nullptr); }
    int Read(ScoreView* view, ScoreStream* in) override;
    int Write(ScoreStream* out) override;
    int PaintsFirst() override { return (flags & kOpaque) != 0; }
    SelectionGrip* MakeGrips(ScoreView* view) override;
    int CanChangeOwner() override { return 1; }
    int CanAttachToPage() override { return 1; }
    int CanAttachToMeasure() override { return 1; }
    int CanAttachToNote() override { return 0; }
    int KeepOnRest() override { return 0; }
    int CopyToClipboard(ObjectValue view) override;
    ScoreObject* Insert(ScoreView* view, ObjectValue, ObjectValue ownerKind, ObjectValue) override;
    int EditProperties(ObjectValue view, ObjectValue) override;
    void DrawDragImage(ObjectValue grip, ObjectValue) override;
    void BeginDrag(SelectionGrip* grip) override;
    int DropAt(SelectionGrip* grip, ObjectValue second) override;
    void DragGrip(SelectionGrip* head, SelectionGrip* dragged, const win::POINT* delta) override;
    void SetCursor(ObjectValue view, ObjectValue part) override;
    int FollowOwner(ObjectValue head, ObjectValue dragged, ObjectValue offset,
                    ObjectValue) override;
    void ConstrainDrag(SelectionGrip* grip, win::POINT* previous) override;
    int OnCommand(SelectionGrip* grip, SelectionGrip* second, std::uint32_t command,
                  ObjectValue parameter) override;
    // A copy with its own content in the target's pool; null when that
    // pool cannot hold it.
    ScoreObject* Clone(ScoreDocument* source, ScoreDocument* target) override;

    // Draws the picture; with bounds, its rectangle is added there instead.
    void DrawInto(ScoreView* view, win::RECT* bounds);
    // The top-left corner on the page.
    win::POINT Corner(ScoreView* view);
    // Puts bytes in the document's pool as the content (the old content is
    // freed); false when the pool is full, the old content then stays.
    bool SetContent(ScoreDocument* document, const std::uint8_t* bytes, std::uint32_t size);
    void FreeContent(ScoreDocument* document);
    // Whether the kind and its header describe the content as stored; a
    // file may bring a picture this program cannot show, kept as it came
    // and drawn as an empty frame.
    bool HasUsableContent() const;
    void FreeMetafileCache(ScoreDocument* document);
    bool ShownInColour() const { return (flags & kColour) && !(flags & kBlackAndWhite); }

    AnchoredPosition anchor{};
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint16_t kind = kMetafile;
    std::uint8_t flags = 0;
    // Rich text: the block's size in screen pixels.
    std::uint16_t textWidth = 0;
    std::uint16_t textHeight = 0;
    std::uint32_t dataSize = 0;
    // Kind 2: the bitmap's type, width, height, bytes per row, planes and
    // bits per pixel (the sixth word, the bits' address, is not kept).
    std::uint32_t bitmapHeader[6] = {};
    // The size when a drag began, and whether it was a rich-text resize
    // with Control (the text width follows the new width).
    std::int32_t dragWidth = 0;
    std::int32_t dragHeight = 0;
    std::uint8_t scaleText = 0;
    // The content in the document's pool.
    std::uint8_t* data = nullptr;
    // Rich text: the recorded metafile's bytes, in the pool; not saved.
    std::uint8_t* metafileCache = nullptr;
    std::uint32_t metafileSize = 0;
};

// The layout of a packed DIB, checked against the block it is in.
struct DibLayout
{
    std::uint32_t headerSize = 0;
    std::int32_t width = 0;
    std::int32_t height = 0; // negative for top-down rows
    int bitCount = 0;
    std::uint32_t compression = 0;
    std::uint32_t colours = 0;
    std::size_t bitsOffset = 0;
    std::size_t stride = 0;
};
// The colours of a DIB header's table: the used count when given, else 2
// to the bit count below 16 bits, 0 above.
std::uint32_t DibColorCount(std::uint32_t usedColours, int bitCount);
// Whether the block holds a whole DIB the program can draw (no RLE); its
// layout into out.
bool ParseDib(const std::uint8_t* bytes, std::size_t size, DibLayout* out);
// Whether the DIB header says RLE (compression other than none and bit fields).
bool DibIsCompressed(const std::uint8_t* bytes, std::size_t size);
// A 32-bit bitmap of a checked DIB, in black and white when asked; null on failure.
win::HBITMAP DibToBitmap(const std::uint8_t* bytes, std::size_t size, bool blackAndWhite);

// The picture tool, and the Text Block button's rich-text alternate (index 12).
int PictureToolHandler(ScoreView* view, int phase, const ToolRecord* tool, win::HWND window,
                       win::UINT message, win::WPARAM wParam, win::LPARAM lParam);
// "Paste Picture": places the clipboard's metafile, DIB or bitmap at the
// insertion point.
void PastePicture(ScoreView* view);
ScoreObject* InsertRichTextPicture(ScoreView* view);
// 0, or the id of the message that says why the clipboard's metafile
// could not be taken.
int ImportClipboardMetafile(PictureObject* picture, ScoreView* view);
// Non-zero when the clipboard's DIB was taken.
int ImportClipboardDib(PictureObject* picture, ScoreView* view);
void SetNaturalSize(PictureObject* picture, ScoreView* view);
// Rich text: measures the text (with setSize, the block takes its size)
// and records it into the metafile cache; false when that cannot be done.
bool MeasureRichText(PictureObject* picture, ScoreView* view, bool setSize);
bool RenderRichTextMetafile(PictureObject* picture, ScoreView* view, bool setSize);
void DrawPictureContent(PictureObject* picture, ScoreView* view, win::HDC dc, int x, int y,
                        const win::SIZE* size, win::DWORD rop);
// The description of the picture's content for the status bar.
const char* PictureKindText(const PictureObject* picture);
// Device pixels of the view in layout units (through its attribute context).
win::SIZE PixelsToLayoutUnits(ScoreView* view, int pixelsX, int pixelsY);
// The screen's pixels per inch (the rich-text block's default size).
int ScreenPixelsPerInch(bool horizontal);
// The Rich Edit Text Block dialog on a rich-text picture; true on OK, when
// the edited text replaced the picture's content.
bool RunRichTextBlockDialog(ScoreView* view, PictureObject* picture);
