/*
 * Measures and paints the text of one object through the view DC, and can turn that painting into
 * an image for dragging. DrawTextBearingAt is the centre: it selects the object's font, wraps and
 * measures the text, then either paints it or, when given bounds, only grows them. RenderToBitmap
 * runs it into a bitmap held by the view, and DragImage blits that bitmap. The view's current
 * location must already be set for the object, because the font size and the voice test are read
 * from it.
 */
#include "render/TextDrawing.h"

#include "model/Bounds.h"
#include "model/DocumentSettings.h"
#include "model/ObjectChains.h"
#include "model/ObjectTypes.h"
#include "model/ScoreDocument.h"
#include "model/TextBearingObject.h"
#include "render/DrawingContext.h"
#include "render/DrawingModesColors.h"
#include "render/Fonts.h"
#include "render/MusicFonts.h"
#include "render/Primitives.h"
#include "render/TextDrawingFonts.h"
#include "render/TextDrawingOperations.h"
#include "render/ViewDevice.h"
#include "render/ViewFontContext.h"
#include "render/ViewDrawingState.h"
#include "render/ViewCalls.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace
{

constexpr int kBoldWeightAbove = 550;
// Smallest side of an off-screen image, in pixels.
// destination = NOT (source XOR destination): showing twice removes.
constexpr win::DWORD kShowOrRemoveImage = 0x00990066;
constexpr int kFaceBuffer = 64;

// Reads the face of the font selected in the view DC at this moment, so callers must select the
// object's font first. The comparison ignores case.
bool EnclosureFaceSelected(ViewDrawingState* view)
{
    if (!view || !ViewDrawingState::EnsureViewDC(view))
        return false;
    char face[kFaceBuffer] = {};
    win::GetTextFaceA(view->viewDC.attributeDC(), kFaceBuffer, face);
    return strcasecmp(face, kEnclosureFace) == 0;
}

int StaffLineWidth(ViewDrawingState* view)
{
    return view && view->document
               ? view->document->settings.fixedMetrics[DocumentSettings::StaffLineWid]
               : 0;
}

// Takes bits 8 to 11, so flags of 0x0200 give 2. DrawTextBearingAt reads the value as the
// enclosure kind of a text line and as the switch for a tuplet's filled box.
int NibbleOf(const TextBearingObject* object)
{
    return (object->flags >> 8) & 0xF;
}

// The voice of a note-attached object when the view does not show it,
// else -1.
int HiddenVoiceOf(TextBearingObject* object, ViewDrawingState* view)
{
    if (object->OwnerKind() != OwnerKindOf::NoteOrRest || !view->location.staffMeasure)
        return -1;
    ScoreObject* note = OwningNoteOrRest(object);
    if (!note)
        return -1;
    const int voice = ViewCalls::VoiceOfObject(view->location.staffMeasure, view, note);
    return ViewDrawingState::IsVoiceVisible(view, voice) ? -1 : voice;
}

} // namespace

int IsDoubleByteCharset(int charset)
{
    return IsWideCharset(charset) ? 1 : 0;
}

int IsZeroRect(const win::RECT* rect)
{
    return rect && rect->left == 0 && rect->top == 0 && rect->right == 0 && rect->bottom == 0;
}

const char* BuildEnclosedText(ViewDrawingState* view, int kind, const char* text, char* out,
                              std::size_t outSize)
{
    if (!out || outSize == 0)
        return out;
    out[0] = 0;
    if (!text || !*text)
        return out;
    if (!(kind & 1) || !EnclosureFaceSelected(view))
    {
        std::strncpy(out, text, outSize - 1);
        out[outSize - 1] = 0;
        return out;
    }
    const char open = kind == 1 ? '{' : '[';
    const char close = kind == 1 ? '}' : ']';
    const char between = kind == 1 ? '|' : '\\';
    std::size_t n = 0;
    // Room is kept for the closing character and the terminator.
    const auto put = [&](char c)
    {
        // With a buffer of 6 and the text abc at kind 1, the opening brace, a, bar and b fit; at n
        // = 4 the test 4 + 2 < 6 fails and the rest is dropped. The closing brace then lands at 4
        // and the zero at 5, giving {a|b}.
        if (n + 2 < outSize)
            out[n++] = c;
    };
    put(open);
    for (const char* c = text; *c; ++c)
    {
        put(*c);
        if (c[1])
            put(between);
    }
    if (n + 1 < outSize)
        out[n++] = close;
    out[n] = 0;
    return out;
}

// Outlines a text centred on the point, or with both bounds and an object only grows the bounds.
// The text's font must still be selected, since face and character spacing come from the DC. Odd
// kinds other than 1 get a rounded rectangle.
void DrawTextEnclosure(ViewDrawingState* view, const win::POINT* point, const char* text, int length,
                       const win::SIZE* size, const win::TEXTMETRICA* metrics, int kind,
                       ScoreObject* object, win::RECT* bounds, int penWidth)
{
    if (kind == kEnclosureNone || !view || !point || !size || !metrics || !text)
        return;
    const bool enclosureFace = EnclosureFaceSelected(view);
    // In this face the enclosing characters are already part of the text, so an outline would
    // double them. The ellipse is still drawn because BuildEnclosedText does not wrap kind 2.
    if (enclosureFace && kind != kEnclosureEllipse)
        return;
    if (kind != kEnclosureEllipse && !(kind & 1))
        return;
    DrawingContext& dc = view->viewDC;
    const int line = StaffLineWidth(view);
    int w = penWidth ? penWidth : line;
    if (metrics->tmWeight > kBoldWeightAbove)
        w *= 2;
    if (enclosureFace)
        w *= 4;
    const int x = point->x;
    const int y = point->y;
    const int leading = metrics->tmInternalLeading;
    const int extra = win::GetTextCharacterExtra(dc.attributeDC());
    win::RECT box{x - 2 * line - leading - size->cx / 2, y - 2 * line - metrics->tmAscent,
                  x + size->cx / 2 + 2 * line - extra + leading, y + metrics->tmDescent + 2 * line};
    const int height = box.bottom - box.top;
    // A single character gets a circle: the width is made equal to the height, so a height of 90
    // runs from x - 45 to x + 45.
    if (kind == kEnclosureEllipse && length < 2)
    {
        box.left = x - height / 2;
        box.right = box.left + height;
    }
    else if (kind == kEnclosureBox)
    {
        box.right += leading / 4;
    }
    if (bounds && object)
    {
        UnionBoundsCoords(bounds, box.left, box.top, box.right, box.bottom);
        return;
    }
    const win::HPEN pen = win::CreatePen(win::PS_SOLID, w, win::GetTextColor(dc.attributeDC()));
    const win::HGDIOBJ oldPen = dc.SelectObject(pen);
    const win::HGDIOBJ oldBrush = dc.SelectObject(win::GetStockObject(win::HOLLOW_BRUSH));
    const win::HDC out = dc.outputDC();
    if (kind == kEnclosureEllipse)
        win::Ellipse(out, box.left, box.top, box.right, box.bottom);
    else if (kind == kEnclosureBox)
        win::Rectangle(out, box.left, box.top, box.right, box.bottom);
    else
        win::RoundRect(out, box.left, box.top, box.right, box.bottom, height / 3, height / 3);
    // The pen must leave the DC before it is deleted; the brush is a stock object and needs no
    // deletion.
    dc.SelectObject(oldBrush);
    dc.SelectObject(oldPen);
    win::DeleteObject(pen);
}

bool MeasureTextInFont(ViewDrawingState* view, const char* text, const win::LOGFONTA& font,
                       win::SIZE* size)
{
    if (!text || !size)
        return false;
    const win::HDC attribute = ViewMeasureDC(view);
    const win::HFONT handle = attribute ? win::CreateFontIndirect(&font) : nullptr;
    if (!handle)
        return false;
    bool measured;
    {
        DrawingContext measure;
        measure.AttachDC(attribute);
        measure.SelectObject(handle);
        measured = measure.GetTextExtent(text, static_cast<int>(std::strlen(text)), size) != 0;
    }
    win::DeleteObject(handle);
    return measured;
}

// Stores what it measures in the object. When no font or DC can be had, the size is what the
// object already held and the object is not changed.
win::SIZE* TextBearingExtent(TextBearingObject* object, win::SIZE* size, ViewDrawingState* view)
{
    if (!object || !size)
        return size;
    *size = {object->imageWidth, object->imageHeight};
    const win::HFONT font = FontForStyle(view, object);
    if (!font || !ViewDrawingState::EnsureViewDC(view))
        return size;
    DrawingContext& dc = view->viewDC;
    const win::HGDIOBJ oldFont = dc.SelectObject(font);
    win::TEXTMETRICA metrics{};
    win::GetTextMetrics(dc.attributeDC(), &metrics);
    const int charset = object->charset ? object->charset : win::GetTextCharset(dc.attributeDC());
    const char* text = object->DisplayText(ViewOf(view));
    const int length = text ? static_cast<int>(std::strlen(text)) : 0;
    GlyphMetricsRecord glyph;
    win::SIZE extent{};
    int width;
    int height;
    if (!(object->flags & TextBearingObject::kMusicFontSubstitution) &&
        charset != win::SYMBOL_CHARSET)
    {
        // A single character is measured as a glyph: an advance of 40, a black height of 300 and
        // an ascent of 1800 give 40 by 2100, which the limits below turn into 64 by 2048.
        if (length != 1)
        {
            if (IsDoubleByteCharset(charset))
                dc.GetTextExtentWide(text ? text : "", length, &extent);
            else
                dc.GetTextExtent(text ? text : "", length, &extent);
            width = extent.cx;
            height = extent.cy;
        }
        else
        {
            GetViewGlyphMetrics(view, static_cast<unsigned char>(text[0]), &glyph);
            width = glyph.m[kGlyphAdvance];
            height = glyph.m[kGlyphBlackHeight] + metrics.tmAscent;
        }
        height = std::min(height, kMaxImageHeight);
        width = std::max(width, kMinImageSide);
        height = std::max(height, kMinImageSide);
    }
    else
    {
        // Music and symbol fonts are measured by the first glyph, or by M for an empty text. From
        // two characters on the width covers the whole text, while the height stays that of the
        // first glyph. The minimum sides are not applied here.
        const unsigned first = length ? static_cast<unsigned char>(text[0]) : 'M';
        GetViewGlyphMetrics(view, first, &glyph);
        width = glyph.m[kGlyphAdvance] - glyph.m[kGlyphLeftBearing];
        height = glyph.m[kGlyphBlackHeight];
        if (length >= 2 && dc.GetTextExtent(text, length, &extent))
            width = extent.cx;
    }
    object->imageWidth = width;
    object->imageHeight = height;
    object->ascent = static_cast<std::uint16_t>(metrics.tmAscent);
    dc.SelectObject(oldFont);
    *size = {width, height};
    return size;
}

void DrawTextBearingAt(TextBearingObject* object, ViewDrawingState* view, const win::POINT* point,
                       win::RECT* bounds)
{
    if (!object || !view || !point)
        return;
    const win::HFONT font = FontForStyle(view, object);
    if (!font || !ViewDrawingState::EnsureViewDC(view))
        return;
    // Objects of a voice the view does not show are left out (still erased).
    const int hiddenVoice = HiddenVoiceOf(object, view);
    if (!bounds && hiddenVoice >= 0 && ViewDrawingState::ShouldSkipVoiceDrawing(view, hiddenVoice))
        return;
    // The shared display buffer is overwritten by measuring: keep a copy.
    char shown[TextBearingObject::kDisplayTextSize * 2 + 2];
    const char* display = object->DisplayText(ViewOf(view));
    if (!display)
        return;
    std::strncpy(shown, display, sizeof shown - 1);
    shown[sizeof shown - 1] = 0;
    const char* text = shown;
    DrawingContext& dc = view->viewDC;
    const win::HGDIOBJ oldFont = dc.SelectObject(font);
    const int nibble = NibbleOf(object);
    const bool textLine = object->typeId == ObjectType::TextLine;
    char enclosed[TextBearingObject::kDisplayTextSize * 2 + 2];
    // The wrapping depends on the face in the DC, so it has to follow the font selection. The
    // length and width taken below then include the enclosing characters.
    if (textLine && nibble)
        text = BuildEnclosedText(view, nibble, shown, enclosed, sizeof enclosed);
    const win::UINT oldAlign = dc.SetTextAlign(win::TA_CENTER | win::TA_BASELINE);
    win::TEXTMETRICA metrics{};
    win::GetTextMetrics(dc.attributeDC(), &metrics);
    const int length = static_cast<int>(std::strlen(text));
    const bool wide = IsDoubleByteCharset(object->Charset(view->document)) != 0;
    win::SIZE size{};
    if (wide)
        dc.GetTextExtentWide(text, length, &size);
    else
        dc.GetTextExtent(text, length, &size);
    const ColorScheme& colours = CurrentColors();
    // The box has to be filled before the text is put out, or it would cover it. It reaches 32
    // units past each side, so a text 100 wide gets a box of 164.
    if (object->typeId == ObjectType::Tuplet && nibble == 1)
    {
        const int a = metrics.tmAscent - metrics.tmInternalLeading;
        const win::RECT box{point->x - size.cx / 2 - 32, point->y + a - metrics.tmHeight,
                            point->x + size.cx / 2 + 32, point->y + a};
        if (bounds)
            UnionBoundsCoords(bounds, box.left, box.top, box.right, box.bottom);
        else
            dc.FillRect(&box, colours.Brush(ColorScheme::kFirstBrush));
    }
    const win::COLORREF current = win::GetTextColor(dc.attributeDC());
    win::COLORREF oldColour = current;
    const bool greyed = (object->flags & (TextBearingObject::kHidden | TextBearingObject::kGrey)) ||
                        hiddenVoice >= 0;
    const bool changeColour = current != colours.Colour(0) && greyed;
    if (changeColour)
        oldColour = dc.SetTextColor(colours.Colour(2));
    dc.SetTextAlign(view->mirrored ? win::TA_RIGHT | win::TA_BASELINE
                                   : win::TA_LEFT | win::TA_BASELINE);
    int x = point->x - size.cx / 2;
    // Bytes to paint. Once a syllable is queued, its final hyphen or underscore is left off: glo-
    // has length 4 and paints 3. A lone underscore, reported as a negative last, paints nothing.
    // Other syllables are queued too but painted whole, and when queueing is refused the mark is
    // painted with the text.
    int drawn = length;
    if (object->typeId == ObjectType::Lyric && IsLyricAlignmentOn(view))
    {
        int centre = 0;
        int width = 0;
        const int last = LyricTextExtent(object, view, font, text, &centre, &width, nullptr);
        x = point->x - centre;
        // Painting, not measuring, leaves the syllable for the connectors,
        // which draw its hyphen or extender themselves.
        if (!bounds && last && QueueLyricSyllable(object, view, x, point->y, width, last) &&
            (last == '-' || last == '_' || last < 0))
            drawn = last < 0 ? 0 : length - 1;
    }
    // An empty text adds nothing to the bounds. An object without a text of its own is bounded by
    // its glyph instead of the measured width.
    if (length)
    {
        if (!bounds)
        {
            if (wide)
                dc.TextOutWide(x, point->y, text, drawn);
            else
                dc.TextOut(x, point->y, text, drawn);
        }
        else if ((object->flags & TextBearingObject::kOwnsText) && object->text)
            UnionBoundsCoords(bounds, x, point->y - metrics.tmAscent, x + size.cx,
                              point->y + metrics.tmDescent);
        else
            GlyphBoundingRect(view, object->glyph, point->x, point->y, 1, bounds);
    }
    if (changeColour)
        dc.SetTextColor(oldColour);
    if (object->typeId == ObjectType::Tuplet)
        dc.SetBkMode(win::TRANSPARENT);
    if (textLine && nibble)
        DrawTextEnclosure(view, point, text, length, &size, &metrics, nibble, object, bounds, 0);
    dc.SelectObject(oldFont);
    dc.SetTextAlign(oldAlign);
    // A stored side below the minimum causes a measurement here. A narrow glyph may still come out
    // too small, say 50 wide; then both sides become 64, so the next drawing does not measure it
    // again.
    if (object->imageWidth < kMinImageSide || object->imageHeight < kMinImageSide)
    {
        win::SIZE measured;
        TextBearingExtent(object, &measured, view);
        if (object->imageWidth < kMinImageSide || object->imageHeight < kMinImageSide)
            object->imageWidth = object->imageHeight = kMinImageSide;
    }
}

int RenderToBitmap(TextBearingObject* object, ViewDrawingState* view, const win::POINT* point,
                   const win::RECT* rect)
{
    if (!object || !view || !point || !rect || IsZeroRect(rect) || !ViewDrawingState::EnsureViewDC(view))
        return 0;
    win::RECT r = *rect;
    // DragImage copies one unit more than the rectangle's sides: a side of 100 copies 101, which
    // the 102 made here covers.
    r.right += 2;
    r.bottom += 2;
    // The image's size is the rectangle's: the object keeps the extent it
    // was measured at, which the score file stores.
    if (view->offscreenBitmap)
        win::DeleteObject(view->offscreenBitmap);
    // The object draws into the image as it would into the view.
    view->offscreenBitmap =
        RenderViewImage(view, r, [&] { DrawTextBearingAt(object, view, point, nullptr); });
    return view->offscreenBitmap ? 1 : 0;
}

// Calls have to come in pairs at the same rectangle. A source bit of 0 inverts the destination bit
// and the second pass inverts it back; a source bit of 1 leaves it as it was, since NOT (1 XOR d)
// is d.
int DragImage(TextBearingObject* object, ViewDrawingState* view, const win::POINT* point,
              const win::RECT* rect)
{
    if (!object || !view || !rect || IsZeroRect(rect))
        return 0;
    // An image the view already holds is reused without a check of which object it shows.
    if (!view->offscreenBitmap && !RenderToBitmap(object, view, point, rect))
        return 0;
    const win::HDC memory = CreateViewMemoryDC(view);
    if (!memory)
    {
        win::DeleteObject(view->offscreenBitmap);
        view->offscreenBitmap = nullptr;
        return 0;
    }
    const win::HGDIOBJ oldBitmap = win::SelectObject(memory, view->offscreenBitmap);
    const int width = rect->right - rect->left + 1;
    const int height = rect->bottom - rect->top + 1;
    const win::BOOL shown = win::BitBlt(view->viewDC.outputDC(), rect->left, rect->top, width,
                                        height, memory, 0, 0, kShowOrRemoveImage);
    // The bitmap leaves the memory DC before that is deleted, and stays with the view for the call
    // that removes the image.
    win::SelectObject(memory, oldBitmap);
    win::DeleteDC(memory);
    return shown;
}
