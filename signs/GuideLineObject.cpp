/*
 * Keeps a straight page guide as one coordinate plus an orientation, and draws, drags, files and
 * creates it. The line's ends are not stored: GuideEnds takes them from the view's visible area
 * each time the line is drawn or its grip band is measured. Editing runs through one rectangular
 * grip, whose point supplies the outline during a drag and the new coordinate on the drop. Both
 * the drop and the creation at the mouse clamp that coordinate to 16 bits, the width of the file
 * record's field.
 */
#include "signs/GuideLineObject.h"

#include "model/RecordBytes.h"
#include "model/ScoreDocument.h"
#include "model/ScorePage.h"
#include "model/ScoreStream.h"
#include "notes/BeamGroupObject.h"
#include "render/DrawingModesColors.h"
#include "render/SelectionGrip.h"
#include "render/ViewDevice.h"
#include "shell/ProgramCursors.h"
#include "view/ScoreView.h"
#include "view/ViewServices.h"
#include "win/gdi.h"

#include <algorithm>

namespace
{

// The pen of drag outlines.
constexpr int kGuideOutlinePen = 20;
// The undo step of a new guide line.
constexpr std::uint8_t kGuideUndoCode = 25;
constexpr std::uint8_t kGuideUndoKind = 2;

// The line's two ends across the view's visible area.
void GuideEnds(const ScoreView* view, bool vertical, int position, win::POINT* from,
               win::POINT* to)
{
    const win::RECT& area = view->visibleArea;
    if (vertical)
    {
        *from = {position, area.top};
        *to = {position, area.bottom};
    }
    else
    {
        *from = {area.left, position};
        *to = {area.right, position};
    }
}

void DrawGuide(ScoreView* view, win::HGDIOBJ pen, bool vertical, int position)
{
    win::POINT from{};
    win::POINT to{};
    GuideEnds(view, vertical, position, &from, &to);
    // The previous pen goes back before returning, because DrawInto deletes its own pen straight
    // afterwards and GDI does not delete a pen that is still selected.
    const win::HGDIOBJ old = view->viewDC.SelectObject(pen);
    view->viewDC.MoveTo(from.x, from.y, nullptr);
    view->viewDC.LineTo(to.x, to.y);
    if (old)
        view->viewDC.SelectObject(old);
}

} // namespace

int GuideLineObject::Assign(ScoreObject* other)
{
    // The type check is what makes the cast below valid; another kind of object leaves this one
    // unchanged.
    if (!other || other->typeId != typeId)
        return 0;
    const auto* source = static_cast<const GuideLineObject*>(other);
    orientation = source->orientation;
    position = source->position;
    return 1;
}

int GuideLineObject::Read(ScoreView*, ScoreStream* in)
{
    if (!in)
        return 0;
    std::uint8_t record[kRecordBytes] = {};
    // The compact form spends one byte on the orientation, so the position starts at byte 1
    // instead of byte 2. Bytes 1, 0xF0, 0xFF give a horizontal line at 0xFFF0, which the cast
    // turns into -16.
    if (gReadingFileVersion == 15 && gVersion15Variant)
    {
        if (in->ReadBytes(record, kCompactRecordBytes) != kCompactRecordBytes)
            return 0;
        orientation = record[0];
        position = static_cast<std::int16_t>(record[1] | record[2] << 8);
        return 1;
    }
    if (in->ReadBytes(record, kRecordBytes) != kRecordBytes)
        return 0;
    orientation = static_cast<std::uint16_t>(record[0] | record[1] << 8);
    position = static_cast<std::int16_t>(record[2] | record[3] << 8);
    return 1;
}

int GuideLineObject::Write(ScoreStream* out)
{
    if (!out)
        return 0;
    // Going through the unsigned type makes the shift yield the plain high byte: -16 becomes
    // 0xFFF0 and is written as F0, FF. The four-byte form is written whatever form was read.
    const auto p = static_cast<std::uint16_t>(position);
    const std::uint8_t record[kRecordBytes] = {
        static_cast<std::uint8_t>(orientation), static_cast<std::uint8_t>(orientation >> 8),
        static_cast<std::uint8_t>(p), static_cast<std::uint8_t>(p >> 8)};
    // Success is reported as the record size, 4, not as 1 as in Read.
    return out->WriteBytes(record, kRecordBytes) == kRecordBytes ? kRecordBytes : 0;
}

void GuideLineObject::DrawInto(ScoreView* view, win::RECT* bounds)
{
    // An early return leaves bounds untouched; MakeGrips depends on this to recognise that there
    // is nothing to grip.
    if (!view || gRenderTargetDC || gDrawingOldMetafile)
        return;
    if (bounds)
    {
        win::POINT from{};
        win::POINT to{};
        GuideEnds(view, IsVertical(), position, &from, &to);
        // The band is fixed in device pixels, so it is scaled by the units per pixel across the
        // line. With pixelWidth 12 a vertical line at 500 gets 3 * 12 = 36 units each way, 464 to
        // 536. The minimum of 1 keeps the band from collapsing.
        const int band =
            kBandPixels * std::max(1, IsVertical() ? view->pixelWidth : view->pixelHeight);
        if (IsVertical())
            *bounds = {position - band, std::min(from.y, to.y), position + band,
                       std::max(from.y, to.y)};
        else
            *bounds = {std::min(from.x, to.x), position - band, std::max(from.x, to.x),
                       position + band};
        return;
    }
    if (!view->viewDC.outputDC() && !PrepareViewDC(view))
        return;
    const win::HPEN pen = win::CreatePen(win::PS_SOLID, 1, kColour);
    DrawGuide(view, pen, IsVertical(), position);
    win::DeleteObject(pen);
}

void GuideLineObject::Draw(ScoreView* view, int)
{
    DrawInto(view, nullptr);
}

SelectionGrip* GuideLineObject::MakeGrips(ScoreView* view)
{
    if (!view)
        return nullptr;
    win::RECT band{};
    DrawInto(view, &band);
    // A rectangle still all zero means DrawInto declined, which ends quietly; only a failed grip
    // allocation beeps.
    if (band.left == band.right && band.top == band.bottom)
        return nullptr;
    SelectionGrip* grip = ConstructRectGripQuiet(view, kGripPoint, this, &band);
    if (!grip)
    {
        win::MessageBeep(0);
        return nullptr;
    }
    grip->flags |= kGripFlags;
    grip->part = 0;
    return grip;
}

void GuideLineObject::DrawDragImage(ObjectValue gripValue, ObjectValue)
{
    auto* grip = reinterpret_cast<SelectionGrip*>(gripValue);
    ScoreView* view = grip ? grip->View() : nullptr;
    if (!view)
        return;
    // Only the coordinate across the line counts, so moving the grip along the line changes
    // nothing.
    DrawGuide(view, gColors.Pen(kGuideOutlinePen), IsVertical(),
              IsVertical() ? grip->point.x : grip->point.y);
}

int GuideLineObject::DropAt(SelectionGrip* grip, ObjectValue)
{
    if (!grip)
        return 0;
    const long value = IsVertical() ? grip->point.x : grip->point.y;
    // Clamping comes before narrowing: a drop at 40000 is stored as 32767, where a bare cast would
    // wrap it to -25536.
    position = static_cast<std::int16_t>(std::clamp<long>(value, INT16_MIN, INT16_MAX));
    return 1;
}

void GuideLineObject::SetCursor(ObjectValue, ObjectValue)
{
    win::SetCursor(IsVertical() ? gSizeWECursor : gSizeNSCursor);
}

GuideLineObject* CreateGuideLineAtCursor(ScoreView* view, int horizontal)
{
    // The scroll view's page is its own, not one of the score's.
    if (!view || !view->document || !view->location.page || view->scrollView)
        return nullptr;
    // The undo step opens before the object exists and is closed below even when creation fails,
    // so begin and end stay paired.
    ScoreView::BeginUndoStep(view, kGuideUndoCode, ObjectType::GuideLine, kGuideUndoKind);
    auto* guide =
        static_cast<GuideLineObject*>(view->document->CreateObject(ObjectType::GuideLine));
    if (guide)
    {
        view->StoreMousePoint();
        const win::POINT at = view->insertionPoint;
        // IsVertical tests for 0, so 1 marks a horizontal line, whose position is then a y.
        guide->orientation = horizontal ? 1 : 0;
        const long value = horizontal ? at.y : at.x;
        guide->position = static_cast<std::int16_t>(std::clamp<long>(value, INT16_MIN, INT16_MAX));
        view->location.page->Attach(guide);
        ScoreView::UpdateObjectGrips(view, guide, kGripModeAdd, 0);
        SetDocumentModified(view->document);
        guide->Draw(view, 0);
    }
    ScoreView::EndUndoStep(view, kGuideUndoCode, 0, kGuideUndoKind);
    return guide;
}
