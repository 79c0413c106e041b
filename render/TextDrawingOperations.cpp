/*
 * Places text-bearing objects on the page and serves their drawing, selection grips, dragging and
 * lyric alignment. DrawTextBearing turns the anchor into a point, drops what is hidden or outside
 * the system, and hands the point to DrawTextBearingAt, which for lyrics comes back to
 * LyricTextExtent and QueueLyricSyllable. MakeTextBearingGrips takes the same path with bounds, so
 * a grip covers what would be drawn. The routines read the current measure, system and staff from
 * the view's location, which must be set for the object beforehand.
 */
#include "render/TextDrawingOperations.h"

#include "model/Bounds.h"
#include "model/DocumentSettings.h"
#include "model/ObjectChains.h"
#include "model/ObjectTypes.h"
#include "model/Positions.h"
#include "model/ScoreDocument.h"
#include "model/ScoreObject.h"
#include "model/ScorePage.h"
#include "model/ScoreSystem.h"
#include "model/TextBearingObject.h"
#include "model/UserServices.h"
#include "render/ColumnRecords.h"
#include "render/DrawingContext.h"
#include "render/LyricConnector.h"
#include "render/Primitives.h"
#include "render/SelectionGrip.h"
#include "render/StaffMetrics.h"
#include "render/SystemPlacement.h"
#include "render/TextDrawing.h"
#include "render/TextDrawingFonts.h"
#include "render/ViewDrawingState.h"
#include "render/ViewCalls.h"

#include <cstring>
#include <initializer_list>

namespace
{

// Document settings byte 186, bit 7.
constexpr std::uint8_t kLyricAlignment = 0x80;
// "Resource memory is low.\nReleasing some resources..."
constexpr int kMemoryLowText = 435;
constexpr int kLyricLineShift = 8;
constexpr int kLyricLineMask = 0x7;
// A syllable is centred on at most this many of its first characters.
constexpr int kCentredCharacters = 5;
constexpr const char* kTrailingPunctuation = "~!;:,.";

bool IsBracketClass(std::uint32_t type)
{
    return type == ObjectType::MeasureEnd || type == ObjectType::RepeatEnding ||
           type == ObjectType::OctaveLine;
}

bool IsMeasuredAsBracket(std::uint32_t type)
{
    return IsBracketClass(type) || type == ObjectType::Tuplet;
}

// Both ends of the page's measure range count as on the page, and without a layout page every
// measure is accepted.
bool MeasureOnLayoutPage(ViewDrawingState* view)
{
    const ScorePage* page = view->layoutPage;
    if (!page)
        return true;
    const int measure = view->location.measureIndex;
    return measure >= page->firstMeasure && measure <= page->lastMeasure;
}

void OffsetRect(win::RECT* rect, const win::POINT* delta)
{
    rect->left += delta->x;
    rect->right += delta->x;
    rect->top += delta->y;
    rect->bottom += delta->y;
}

// Rectangles that only share an edge do not meet: a right side of 100 against a left side of 100
// gives false.
bool Meets(const win::RECT& a, const win::RECT& b)
{
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

int TextWidth(ViewDrawingState* view, const char* text, int length, bool wide)
{
    win::SIZE size{};
    DrawingContext& dc = view->viewDC;
    if (wide)
        dc.GetTextExtentWide(text, length, &size);
    else
        dc.GetTextExtent(text, length, &size);
    return size.cx;
}

} // namespace

bool IsLyricAlignmentOn(ViewDrawingState* view)
{
    return view && view->document && (view->document->settings.engravingFlags & kLyricAlignment);
}

// False means there is nowhere to draw: a note's object whose measure is off the layout page, or
// whose anchor gives no point. Other owners succeed once the pointers are valid.
bool TextBearingPoint(TextBearingObject* object, ViewDrawingState* view, win::POINT* point)
{
    if (!object || !view || !point)
        return false;
    const int kind = object->OwnerKind();
    if (kind == OwnerKindOf::NoteOrRest)
    {
        if (!MeasureOnLayoutPage(view))
            return false;
        return object->AnchorToPoint(ViewOf(view), point, &object->anchor) != 0;
    }
    AnchoredPositionsToPoints(ViewOf(view), kind, point, &object->anchor, 1);
    return true;
}

void DrawTextBearing(TextBearingObject* object, ViewDrawingState* view, win::RECT* bounds)
{
    if (!object || !view || !view->document)
        return;
    if (object->IsHidden() && !gShowHidden)
        return;
    win::POINT point{};
    if (!TextBearingPoint(object, view, &point))
        return;
    const int kind = object->OwnerKind();
    ScoreSystem* system = view->location.system;
    if (kind != OwnerKindOf::Page && system && !IsPointShownInSystem(system, view, &point))
        return;
    // Only painting moves a spanner's point on to the next system; bounds stay at the unwrapped
    // point. The copy keeps the input apart from the point being written.
    if (!bounds && system && object->IsSpanner())
    {
        const win::POINT at = point;
        WrapPointToNextSystem(system, &point, view, &at);
    }
    // A glyph of a note is drawn in the music font of the note's size.
    MusicFontState saved;
    int switched = 0;
    if (kind == OwnerKindOf::NoteOrRest && !(object->flags & TextBearingObject::kOwnsText))
        switched = SelectNoteMusicFont(view, OwningNoteOrRest(object), &saved);
    DrawTextBearingAt(object, view, &point, bounds);
    if (switched)
        RestoreMusicFont(view, &saved);
}

SelectionGrip* MakeTextBearingGrips(TextBearingObject* object, ViewDrawingState* view)
{
    if (!object || !view)
        return nullptr;
    const int kind = object->OwnerKind();
    const ScoreSystem* system = view->location.system;
    // The anchor's first word is a signed measure offset, and it may reach one measure past the
    // system. With the last measure at 12 and the current one at 10, an offset of 3 stays, while 4
    // gives 14 > 13 and is reset to 0 in the object itself.
    if (kind != OwnerKindOf::Page && system &&
        view->location.measureIndex + static_cast<std::int16_t>(object->anchor.word0) >
            system->lastMeasure + 1)
        object->anchor.word0 = 0;
    win::POINT point{};
    if (!TextBearingPoint(object, view, &point))
        return nullptr;
    // The bounds start as one unit at the point, because drawing only grows them; an object that
    // draws nothing still gets a rectangle.
    win::RECT bounds{point.x, point.y, point.x + 1, point.y + 1};
    if (IsMeasuredAsBracket(object->typeId))
        DrawTextBearing(object, view, &bounds);
    else
        object->DrawWithBounds(ViewOf(view), &bounds);
    // Drawing measured the bounds, so the grip does not draw the object.
    SelectionGrip* grip = ConstructRectGripQuiet(view, kGripPoint, object, &bounds);
    if (!grip)
    {
        char text[96];
        User().InternalError(LayoutText(kMemoryLowText, text, sizeof text));
        return nullptr;
    }
    grip->flags |= kGripInitialised | kGripViewAppliesDrag | kGripDragAnchor;
    if (kind == OwnerKindOf::NoteOrRest)
        grip->flags |= kGripNoteAnchored;
    grip->point = point;
    grip->pagePoint = point;
    grip->typeOverride = kTextGripMarker;
    grip->anchorRect = bounds;
    grip->bounds = bounds;
    grip->textRect = bounds;
    return grip;
}

void InvalidateTextBearingArea(TextBearingObject* object, ViewDrawingState* view, const win::RECT* rect)
{
    if (!object)
        return;
    const int twin =
        IsBracketClass(object->typeId) || object->OwnerKind() == OwnerKindOf::NoteOrRest;
    InvalidateGrownRect(ViewOf(view), rect, twin);
}

// Moves the active grip by ShiftGrip, but of the focus grip only two rectangles. A note's object
// is also marked as flipped, even for a zero delta.
void DragTextBearingGrip(TextBearingObject* object, SelectionGrip* focus, SelectionGrip* active,
                         const win::POINT* delta)
{
    if (!object || !delta)
        return;
    ShiftGrip(active, delta);
    if (focus)
    {
        OffsetRect(&focus->bounds, delta);
        OffsetRect(&focus->anchorRect, delta);
    }
    for (SelectionGrip* grip : {focus, active})
        if (grip)
            grip->flags |= kGripRedrawMark;
    if (object->OwnerKind() == OwnerKindOf::NoteOrRest)
        object->flags |= TextBearingObject::kFlipped;
}

int TextBearingDragImage(TextBearingObject* object, SelectionGrip* grip)
{
    ViewDrawingState* view = StateOf(grip ? grip->View() : nullptr);
    if (!object || !view)
        return 0;
    const win::RECT r = grip->bounds;
    if (IsZeroRect(&r))
        return 0;
    ScoreSystem* system = view->location.system;
    // A result of 1 here means there is nothing to show, as opposed to the 0 of a failure. The
    // same holds below for a grip outside the visible area; an empty visible area sets no limit.
    if (system && !IsPointShownInSystem(system, view, &grip->point))
        return 1;
    if (!IsEmptyBounds(view->visibleArea) && !Meets(r, view->visibleArea))
        return 1;
    return DragImage(object, view, &grip->point, &r);
}

// Returns 0 when lyric alignment does not apply, -1 for a lone underscore, otherwise the text's
// last byte. The centre is the distance from the text's left edge to the point it should stand on,
// and unaligned text gets half its width.
int LyricTextExtent(TextBearingObject* object, ViewDrawingState* view, win::HFONT font, const char* text,
                    int* centre, int* width, int* length)
{
    int c = 0;
    int w = 0;
    int n = 0;
    int result = 0;
    if (object && view)
    {
        if (!text)
            text = object->DisplayText(ViewOf(view));
        n = text ? static_cast<int>(std::strlen(text)) : 0;
        win::SIZE size{};
        object->Extent(&size, ViewOf(view));
        w = size.cx;
        c = w / 2;
        const bool aligned = object->typeId == ObjectType::Lyric &&
                             (object->flags & TextBearingObject::kOwnsText) &&
                             IsLyricAlignmentOn(view) && n > 0 && ViewDrawingState::EnsureViewDC(view);
        if (aligned)
        {
            DrawingContext& dc = view->viewDC;
            // A font passed in is taken as already selected and is not selected here; only with
            // none does this select the object's own and put the old one back.
            const win::HFONT own = font ? nullptr : FontForStyle(view, object);
            const win::HGDIOBJ oldFont = own ? dc.SelectObject(own) : nullptr;
            const bool wide = IsDoubleByteCharset(object->Charset(view->document)) != 0;
            if (w == 0)
                w = TextWidth(view, text, n, wide);
            const char last = text[n - 1];
            // The unsigned cast keeps bytes above 0x7F positive, so they cannot be mistaken for
            // the -1 of a lone underscore.
            result = static_cast<unsigned char>(last);
            int measured = n;
            if (last == '-' || last == '_')
            {
                --measured;
                // The mark leaves the width only when connectors are collected, because otherwise
                // it is still painted with the syllable.
                if (view->lyricConnectors)
                    w = TextWidth(view, text, measured, wide);
            }
            if (last == '_')
            {
                // A syllable with an extender starts at the left edge of the notehead, half a
                // notehead before the point, instead of being centred.
                c = NoteheadWidth() / 2;
                if (n == 1)
                    result = -1;
            }
            else
            {
                int shown = measured;
                // One punctuation mark at the end does not count for centring, so "love," is
                // centred on "love". Longer syllables use their first five characters: "strength-"
                // loses its hyphen, then is centred on "stren" and hangs over to the right.
                if (shown > 0 && std::strchr(kTrailingPunctuation, text[shown - 1]))
                    --shown;
                if (shown > kCentredCharacters)
                    shown = kCentredCharacters;
                if (shown < measured)
                    c = TextWidth(view, text, shown, wide) / 2;
                else
                    c = w / 2;
            }
            if (oldFont)
                dc.SelectObject(oldFont);
        }
    }
    if (centre)
        *centre = c;
    if (width)
        *width = w;
    if (length)
        *length = n;
    return result;
}

// Records where a painted syllable stands for the connectors drawn later. On 0 nothing was queued
// and the caller must paint the hyphen or extender itself.
int QueueLyricSyllable(TextBearingObject* object, ViewDrawingState* view, int x, int y, int width,
                       int last)
{
    if (!object || !view || !view->lyricConnectors)
        return 0;
    LyricConnectorRecord record{};
    record.note = OwningNoteOrRest(object);
    record.system = view->location.system;
    record.x = x;
    record.y = y;
    record.width = width;
    record.measure = static_cast<std::int16_t>(view->location.measureIndex);
    record.line = static_cast<std::uint8_t>((object->flags >> kLyricLineShift) & kLyricLineMask);
    record.staff = static_cast<std::uint8_t>(view->location.staffIndex);
    // The voice is looked up from the owning note when the staff measure is known; otherwise the
    // view's current voice stands in.
    record.voice = static_cast<std::uint8_t>(
        view->location.staffMeasure && record.note
            ? ViewCalls::VoiceOfObject(view->location.staffMeasure, view, record.note)
            : view->location.currentVoice);
    record.kind = last < 0 ? kLoneExtenderMark : static_cast<std::uint8_t>(last);
    record.font = object->fontSlot;
    record.fontTable = (object->flags & TextBearingObject::kWinFont) ? 1 : 0;
    return AddLyricConnector(view, record);
}
