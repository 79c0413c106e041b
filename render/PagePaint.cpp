/*
 * Paints a page or the scroll view within the view's update rectangle. DrawScoreView fills the
 * paper, brings stale layout and grips up to date and calls PaintPage, which paints the master
 * objects and running text, then the staff rows of each system, then the objects found through the
 * ring of selection grips. The span to paint travels in view->paintBand: top and bottom hold y
 * values, left and right hold measure slots counted from 1. Painting moves the view's location
 * about, so it is pushed before and popped after.
 */
#include "render/PagePaint.h"

#include "model/ModeFlags.h"
#include "model/BcdNumbers.h"
#include "model/MeasureColumn.h"
#include "model/ObjectList.h"
#include "model/ObjectTypes.h"
#include "model/Positions.h"
#include "model/ScoreDocument.h"
#include "model/ScorePage.h"
#include "model/ScoreSystem.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "model/TextBearingObject.h"
#include "notes/BeamGroupObject.h"
#include "notes/BeamGroupPage.h"
#include "notes/LedgerLines.h"
#include "notes/NoteServices.h"
#include "render/DrawingModes.h"
#include "render/DrawingModesColors.h"
#include "render/HorizontalLayout.h"
#include "render/LyricConnector.h"
#include "render/PageGeometry.h"
#include "text/PageMarginObject.h"
#include "render/Primitives.h"
#include "render/SelectionGrip.h"
#include "render/StaffRow.h"
#include "render/SystemPlacement.h"
#include "render/ViewDeviceServices.h"
#include "model/ObjectLocator.h"
#include "render/ViewDrawingState.h"
#include "render/ViewCalls.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <unordered_set>

// Nonzero lets the colour scheme's page background replace the plain paper brush; it has no effect
// while gRenderTargetDC or gDrawingPicture is set.
std::uint8_t gUsePattern = 0;

namespace
{
constexpr int kPaperBrush = 23;
constexpr int kLockedBrush = 27;
constexpr int kLockedPen = 14;
constexpr int kLockedColour = 7;
constexpr win::UINT kBaselineAlign = 24;
// The Windows baseline alignment (24) with right alignment (2) added, so that text in a mirrored
// view ends at its reference point instead of starting there.
constexpr win::UINT kMirroredBaselineAlign = 26;
// Bit in a system's staffFlags entry for a staff that suppresses the staff's name in that system.
constexpr std::uint8_t kStaffNameHidden = 0x40;
// How far a staff's ink is taken to reach past its neighbour's or its own bottom y when spans and
// bands are worked out.
constexpr int kStaffReachBelow = 512;

ScoreSystem* PagePaintNextSystem(const ScoreSystem* system)
{
    return system ? static_cast<ScoreSystem*>(system->next) : nullptr;
}

win::UINT BaselineAlignment(const ViewDrawingState* view)
{
    return view->mirrored ? kMirroredBaselineAlign : kBaselineAlign;
}

// One negative number is enough. PaintPage gives such a page neither master objects nor running
// text nor systems, just its own objects, so a master is not painted on top of itself.
bool IsMasterPage(const ScorePage* page)
{
    return page->pageIndex < 0 || page->pageNumber < 0;
}

// The result points into the document itself: it is not null and must not be freed.
ScorePage* MasterPageFor(ScoreDocument* document, const ScorePage* page)
{
    return IsLeftHandPage(document, page->pageIndex) ? &document->leftMasterPage
                                                     : &document->rightMasterPage;
}

void FillUpdateRect(ViewDrawingState* view)
{
    const ColorScheme& colours = CurrentColors();
    win::HBRUSH brush = colours.Brush(kPaperBrush);
    if (!gRenderTargetDC && !gDrawingPicture && gUsePattern && colours.pageBackground)
        brush = colours.pageBackground;
    // Read and reset together: the flag stands for one fill, and the next paint has to clear the
    // paper itself.
    const bool cleared = view->clearedWhite != 0;
    view->clearedWhite = 0;
    // The fill is left out when it would change nothing: the area is white already and the brush
    // is solid with all three colour bytes at FF. A pattern brush fails the style test and is
    // filled as usual.
    win::LOGBRUSH paper{};
    if (cleared && brush && win::GetObject(brush, sizeof paper, &paper) == sizeof paper &&
        paper.lbStyle == win::BS_SOLID && (paper.lbColor & 0xFFFFFF) == 0xFFFFFF)
        return;
    if (brush)
        view->viewDC.FillRect(&view->updateRect, brush);
}

void DrawPageEdges(ViewDrawingState* view)
{
    ScoreDocument* document = view->document;
    // Pages start at a fixed origin in their own coordinates, so with the left origin at -30720 a
    // page 40000 wide has its right edge at 9280.
    const int right = document->pageWidth + kPageLeftOrigin;
    const int bottom = document->pageTop;
    if (right < view->visibleArea.right)
    {
        view->viewDC.MoveTo(right, view->scrollOrigin.y, nullptr);
        // The line ends at the page's lower corner, or at the end of the visible area when the
        // corner lies further down.
        view->viewDC.LineTo(right, bottom < view->visibleArea.bottom ? bottom
                                                                     : view->visibleArea.bottom);
    }
    if (bottom < view->visibleArea.bottom)
    {
        view->viewDC.MoveTo(view->scrollOrigin.x, bottom, nullptr);
        view->viewDC.LineTo(right, bottom);
    }
}

void PaintMasterObjects(ScorePage* page, ViewDrawingState* view)
{
    ScoreDocument* document = view->document;
    ScorePage* master = MasterPageFor(document, page);
    // Saved rather than simply cleared afterwards, so that a caller that had already set the flag
    // finds it unchanged.
    const std::uint8_t saved = gMasterItemsPainting;
    gMasterItemsPainting = 1;
    for (ScoreObject* object = master->FirstAttached(); object; object = object->next)
    {
        ObjectLocator locator;
        // The locator names the page being painted, not the master that owns the object, so the
        // object is placed and its page-dependent content worked out for this page.
        ObjectLocator::AtViewLocationOnPage(&locator, ViewOf(view), page);
        locator.object = object;
        locator.objectType = static_cast<std::uint8_t>(object->typeId);
        object->Paint(&locator);
    }
    gMasterItemsPainting = saved;
}

// The type is tested before the cast and the ownership flag before the text is read, so this can
// be asked of an object of another type and of a line without text.
bool IsRunningTextLine(ScoreObject* object)
{
    if ((object->typeId & 0xff) != ObjectType::TextLine)
        return false;
    const auto* line = static_cast<TextBearingObject*>(object);
    return (line->flags & TextBearingObject::kOwnsText) && line->text &&
           std::strchr(line->text, '%');
}

// A text line with a "%" macro repeats on every later page of its side.
void PaintRunningTextLines(ScorePage* page, ViewDrawingState* view)
{
    ScoreDocument* document = view->document;
    const int side = IsLeftHandPage(document, page->pageIndex);
    // The focused object is left out of the repetition; without a focus grip nothing is left out.
    ScoreObject* focusObject = view->focusGrip ? view->focusGrip->object : nullptr;
    const std::uint8_t saved = gMasterItemsPainting;
    gMasterItemsPainting = 1;
    // The walk includes the page itself, because the break stands after the drawing. If sides
    // alternate from page to page, painting the third page draws the running lines of the first
    // and third and passes over the second.
    for (ScorePage* earlier = &document->firstPage; earlier; earlier = NextPage(earlier))
    {
        if (IsLeftHandPage(document, earlier->pageIndex) == side)
            for (ScoreObject* object = earlier->FirstAttached(); object; object = object->next)
                if (IsRunningTextLine(object) && object != focusObject)
                    object->Draw(ViewOf(view), 0);
        if (earlier == page)
            break;
    }
    gMasterItemsPainting = saved;
}

// The label belongs to the staff record and is shared by all systems, so it is the locator that
// tells Paint which system's copy to draw. Nothing is painted for an empty name or where the
// system hides it.
void PaintStaffName(ScorePage* page, ScoreSystem* system, ViewDrawingState* view, int staff)
{
    Staff* record = view->document->StaffAt(staff);
    if (!record || !record->nameLabel.text || !record->nameLabel.text[0])
        return;
    if (system->staffFlags && (system->staffFlags[staff] & kStaffNameHidden))
        return;
    ObjectLocator locator;
    ObjectLocator::AtViewLocationInSystem(&locator, ViewOf(view), page, system);
    locator.object = &record->nameLabel;
    locator.objectType = static_cast<std::uint8_t>(ObjectType::StaffLabel);
    record->nameLabel.Paint(&locator);
}

// Puts the view's location at the system's first measure on the given staff; the previous place is
// not kept here, so callers must have pushed it if it is to survive.
void StandAtSystem(ViewDrawingState* view, ScoreSystem* system, int staff)
{
    ViewCalls::SetViewLocationInSystem(view, system, staff, system->firstMeasure);
}

void PaintSystemRows(ScorePage* page, ScoreSystem* system, ViewDrawingState* view, int firstSlot,
                     int lastSlot)
{
    ScoreDocument* document = view->document;
    const int first = system->FirstVisibleStaff(document);
    const int last = system->LastVisibleStaff(document);
    // Staves count from 1. A first visible staff below 1 ends the loop before it starts, which
    // covers a system with no staff to show.
    for (int staff = first; staff >= 1 && staff <= last; ++staff)
    {
        if (!IsStaffRowPainted(system, staff) ||
            !StaffBandMeetsRect(system, view, page, first, last, staff, &view->updateRect))
            continue;
        StandAtSystem(view, system, staff);
        // Set again for each staff, so that a row's text does not depend on the alignment the
        // previous row left in the device context.
        view->viewDC.SetTextAlign(BaselineAlignment(view));
        PaintStaffName(page, system, view, staff);
        PaintStaffRow(system, view, page, staff, firstSlot, lastSlot);
    }
}

// The first group is left out in both passes; staff labels, for one, are painted with their rows
// by PaintStaffName. The second group consists of editing aids that show on the screen but are
// left out while gRenderTargetDC is set.
bool SkippedType(std::uint32_t type)
{
    switch (type)
    {
    case 0:
    case ObjectType::List:
    case ObjectType::MeasureColumn:
    case ObjectType::System:
    case ObjectType::StaffFocus:
    case ObjectType::StaffLabel:
    case ObjectType::Marquee:
        return true;
    case ObjectType::ArrowMarker:
    case ObjectType::GuideLine:
    case ObjectType::PageMargin:
        return gRenderTargetDC != nullptr;
    default:
        return false;
    }
}

// The lock is read from the column of staff 0's measure, so it holds for all staves alike. An
// index outside the array is looked up as measure 0: with a capacity of 200, both -1 and 200
// become 0.
bool IsLockedMeasure(ScoreDocument* document, int measure)
{
    if (measure < 0 || measure >= document->measureCapacity)
        measure = 0;
    StaffMeasure* master = StaffMeasureAt(document, 0, measure);
    return master && master->column && (master->column->lockByte & MeasureColumn::kLocked);
}

// Lyrics skip the bounds test when the document's option byte says so.
constexpr std::uint8_t kLyricsAlwaysPainted = 0x80;

bool MeetsUpdateRect(const ViewDrawingState* view, const ObjectLocator& locator, const win::RECT& area)
{
    if (locator.object && (locator.object->typeId & 0xff) == ObjectType::Lyric &&
        view->document && (view->document->settings.engravingFlags & kLyricsAlwaysPainted))
        return true;
    // Works on a copy, so the shift for old metafiles does not reach the grip's own rectangle.
    win::RECT r = area;
    if (gDrawingOldMetafile)
    {
        r.top += kOldMetafileRaise;
        r.bottom += kOldMetafileRaise;
    }
    const win::RECT& u = view->updateRect;
    // The left and top edges of the update rectangle count as inside, the right and bottom ones do
    // not. With an update rectangle from 100 to 200, an area ending at 100 meets it while one
    // starting at 200 does not.
    return !(r.right < u.left || r.left >= u.right || r.bottom < u.top || r.top >= u.bottom);
}

// What a chain head may draw over: its grips' squares and the area they
// were made for (a slur's curve or a text's box reaches past its handles).
win::RECT PaintedArea(const SelectionGrip* head)
{
    win::RECT area = head->bounds;
    // An anchor rectangle without width or height carries no area and must not stretch the result
    // towards its corner.
    if (head->anchorRect.right > head->anchorRect.left &&
        head->anchorRect.bottom > head->anchorRect.top)
        UnionRectInto(&area, &head->anchorRect);
    return area;
}

// Whether the object is painted in this pass; pass 0 takes the objects
// that lie beneath the others.
bool PaintedInPass(ViewDrawingState* view, ScoreObject* object, const ObjectLocator& locator,
                   const win::RECT& area, int pass)
{
    const std::uint32_t type = object->typeId & 0xff;
    if (SkippedType(type) || !MeetsUpdateRect(view, locator, area))
        return false;
    // Both sides are reduced to a truth value and compared, so an object passes this test in
    // exactly one of the passes 0 and 1. Weakening it would paint objects twice or drop them.
    if ((object->PaintsFirst() != 0) != (pass == 0))
        return false;
    if (view->scrollView && object->OwnerKind() == OwnerKindOf::Page)
        return false;
    // Staves the ossia rule hid since the grips were made.
    if (locator.staffMeasure && locator.system && locator.staffIndex >= 1 &&
        !IsStaffRowPainted(locator.system, locator.staffIndex))
        return false;
    return true;
}

// Paints one object at the place its locator names. Colours change just on the screen: a locked
// measure takes the locked colours, and failing that a note or rest of a hidden voice is greyed,
// so the lock wins when both apply. The view's location stays where the object was;
// PaintPageObjects puts it back after all passes.
void PaintAtLocator(ViewDrawingState* view, ScoreObject* object, ObjectLocator* locator)
{
    ViewCalls::SetViewLocationFromLocator(view, locator);
    view->location.currentVoice = locator->voice;
    SavedDrawMode saved;
    // Records whether a draw mode was set, since the saved mode is filled in by those calls and
    // must not be restored without one.
    bool modeSet = false;
    if (!gRenderTargetDC)
    {
        if (IsLockedMeasure(view->document, locator->measureIndex))
        {
            const ColorScheme& colours = CurrentColors();
            SetDrawMode(view, &saved, win::R2_COPYPEN, colours.Brush(kLockedBrush),
                        colours.Pen(kLockedPen), colours.Colour(kLockedColour));
            modeSet = true;
        }
        else if (object->OwnerKind() == OwnerKindOf::NoteOrRest &&
                 !ViewDrawingState::IsVoiceVisible(view, locator->voice))
        {
            SetGreyedDrawMode(view, &saved);
            modeSet = true;
        }
    }
    object->Paint(locator);
    if (modeSet)
        RestoreDrawMode(view, &saved);
}

// Objects without grips have no known area; the clip keeps their ink in
// the update rectangle.
constexpr win::RECT kWholePlane{-(1 << 29), -(1 << 29), 1 << 29, 1 << 29};

// One pass over the view's ring of selection grips, chain heads only.
// An object and the place it is painted at.
struct PaintedPlace
{
    // The addresses are compared and hashed but not followed. The same object in another system or
    // staff measure is another place and gets painted there too.
    const void* object;
    const void* system;
    const void* staffMeasure;
    bool operator==(const PaintedPlace& other) const
    {
        return object == other.object && system == other.system &&
               staffMeasure == other.staffMeasure;
    }
};

// The shifts give each field its own weight. Without them, a system and a staff measure with
// swapped addresses would hash alike, and equal hashes in two fields would cancel out.
struct PaintedPlaceHash
{
    std::size_t operator()(const PaintedPlace& p) const
    {
        const std::hash<const void*> h;
        return h(p.object) ^ (h(p.system) << 1) ^ (h(p.staffMeasure) << 2);
    }
};

// Walks the ring from its first grip to the view's end marker, then the list of objects without
// grips. The set of painted places lasts for one pass, which is enough because an object belongs
// to one pass.
void PaintRingPass(ViewDrawingState* view, int pass)
{
    // The beam groups rebuilt during an edit add the grips of the marks on
    // their notes once more: each object is painted once at each place, as
    // a refresh paints it (twice, its text's edges would come out darker).
    std::unordered_set<PaintedPlace, PaintedPlaceHash> painted;
    for (SelectionGrip* grip = ViewCalls::FirstGrip(view); grip && grip != &view->ringEnd;
         grip = grip->ringNext)
    {
        ScoreObject* object = grip->object;
        // The view itself can stand in the ring as a grip's object and must not be painted as part
        // of the page.
        if (!object || object == ObjectOf(view))
            continue;
        const win::RECT area = PaintedArea(grip);
        // The insertion comes last on purpose: a grip that misses the update rectangle does not
        // use up the place, so another grip of the same object there can still get it painted.
        if (PaintedInPass(view, object, grip->locator, area, pass) &&
            painted.insert({object, grip->locator.system, grip->locator.staffMeasure}).second)
            PaintAtLocator(view, object, &grip->locator);
    }
    // An object whose grips could not be made (the view's pool full, or a
    // class that makes none) is painted from the view's list of them.
    for (PaintOnlyEntry* entry = view->paintOnly; entry; entry = entry->next)
    {
        ScoreObject* object = entry->object;
        if (object && PaintedInPass(view, object, entry->locator, kWholePlane, pass))
            PaintAtLocator(view, object, &entry->locator);
    }
}
// Counts the system's measures but stops where a recorded start x falls behind the one before,
// since the records from there on do not continue this system. Four measures with starts 0, 900,
// 1700 and 300 give 3. The result is at least 1, even for an empty range.
int SlotCount(ScoreSystem* system, ViewDrawingState* view)
{
    int n = system->lastMeasure - system->firstMeasure + 1;
    const int row = SystemRecordRow(system, view);
    for (int slot = 2; slot <= n; ++slot)
    {
        const MeasureXRecord* here = MeasureXRecordAt(view, row, slot);
        const MeasureXRecord* before = MeasureXRecordAt(view, row, slot - 1);
        if (!here || !before || here->startX < before->startX)
            return slot - 1;
    }
    return n < 1 ? 1 : n;
}

// The records hold x relative to the system. A slot without a record gives the system's own x,
// which callers cannot tell from a first slot starting at 0.
int SlotStartX(ScoreSystem* system, ViewDrawingState* view, int slot)
{
    const MeasureXRecord* record = MeasureXRecordAt(view, SystemRecordRow(system, view), slot);
    return system->x + (record ? record->startX : 0);
}
} // namespace

// Without an offset table all staves lie at the system's y. The staff number is not checked
// against the table, so callers must pass one that it covers.
int StaffBottomY(const ScoreSystem* system, int staff)
{
    if (!system)
        return 0;
    return system->y + (system->staffOffsets ? system->staffOffsets[staff] : 0);
}

// Two sources can hide a staff: the system's own setting and the automatic hiding, which is looked
// up by the system's row. PaintPage and PaintScrollView therefore run HideEmptyOssiaStaves before
// anything asks here.
int IsStaffRowPainted(const ScoreSystem* system, int staff)
{
    if (!system || system->IsStaffHidden(staff))
        return 0;
    return IsStaffAutoHidden(system->row, staff) ? 0 : 1;
}

// Narrows the page's height to the staves that can touch the rectangle, writing just top and
// bottom of the band. With staves at 1000, 3000, 5000 and 7000, a page top above them and a
// rectangle from 2600 to 4000, the first staff reaches to 3000 - 512 = 2488 and is passed, so top
// becomes 1001; the fourth staff's reach starts at 5001, so bottom becomes 5000.
void SystemStaffSpanInRect(ScorePage* page, const win::RECT* rect, win::RECT* band)
{
    ScoreDocument* document = page ? page->document : nullptr;
    if (!document || !rect || !band)
        return;
    band->top = kPageTopOrigin;
    band->bottom = document->pageTop;
    int reachTop = kPageTopOrigin;
    for (ScoreSystem* system = page->firstSystem; system; system = PagePaintNextSystem(system))
    {
        for (int staff = 1; staff <= document->staffCount; ++staff)
        {
            const int y = StaffBottomY(system, staff);
            int reachBottom = document->pageTop;
            if (staff < document->staffCount)
                reachBottom = StaffBottomY(system, staff + 1) - kStaffReachBelow;
            else if (ScoreSystem* next = PagePaintNextSystem(system))
                reachBottom = StaffBottomY(next, 1) - kStaffReachBelow;
            // Staves come in downward order, so once one starts beneath the rectangle, all later
            // ones do too and the walk can end.
            if (reachTop > rect->bottom)
            {
                band->bottom = reachTop - 1;
                return;
            }
            if (reachBottom < rect->top)
                band->top = y + 1;
            reachTop = y + 1;
        }
    }
}

// Finds the measure slots to paint, writing just left and right of the band, so the y span already
// there survives. Outside the scroll view the whole system is taken.
void SystemMeasureSpanInRect(ScoreSystem* system, ViewDrawingState* view, const win::RECT* rect,
                             win::RECT* band)
{
    if (!system || !view || !rect || !band)
        return;
    const int n = SlotCount(system, view);
    if (!view->scrollView || (gDrawingOldMetafile && !view->dragging))
    {
        band->left = 1;
        band->right = n;
        return;
    }
    // With ten slots of width 1000 starting at 0 and a rectangle from 3500 to 5200, the first
    // start at or past 3500 is slot 5. Two steps back give slot 3: slot 4 holds the left edge, and
    // slot 3 is a spare for ink reaching over from the left.
    int first = n;
    for (int slot = 1; slot <= n; ++slot)
        if (SlotStartX(system, view, slot) >= rect->left)
        {
            first = slot;
            break;
        }
    first = first - 2 < 1 ? 1 : first - 2;
    // A slot ends where the next one starts, so the last slot asks for a record one past the
    // count.
    const auto endX = [&](int slot) { return SlotStartX(system, view, slot + 1); };
    int last = n;
    while (last > first && endX(last) > rect->right)
        --last;
    // The loop stops at a slot that ends within the rectangle; the next one may straddle the right
    // edge and is added. In the example the loop stops at slot 5, ending at 5000, and 5200 brings
    // in slot 6.
    if (last < n && endX(last) < rect->right)
        ++last;
    if (last < first)
        last = first;
    // The cut to the document's measures is made just when it leaves the range non-empty, so right
    // does not fall below left.
    const int measures = view->document ? view->document->measureCount : last;
    if (last > measures && measures >= first)
        last = measures;
    band->left = first;
    band->right = last;
}

// A staff's band runs from just below the staff above to just before the top line of the staff
// below, so neighbours share the gap between them. With one staff's bottom at 1000 and the next
// one's top line at 2000, a change at 1500 repaints both rows, as either may have ink there.
// Outermost staves look to the adjoining system, or to the page top and a fixed reach below.
int StaffBandMeetsRect(ScoreSystem* system, ViewDrawingState* view, ScorePage* page, int firstStaff,
                       int lastStaff, int staff, const win::RECT* rect)
{
    if (!system || !view || !view->document || !rect)
        return 0;
    ScoreDocument* document = view->document;
    win::RECT band{PageLeftX(page, view), 0, PageRightX(page, view), 0};
    if (staff > firstStaff)
    {
        // Staves hidden in this system take no room, so the band reaches up to the nearest one
        // shown.
        int above = staff - 1;
        while (above > firstStaff && system->IsStaffHidden(above))
            --above;
        band.top = StaffBottomY(system, above) + 1;
    }
    else
    {
        ScoreSystem* previous = nullptr;
        // The preceding system is found by walking from the page's first one.
        for (ScoreSystem* s = page ? page->firstSystem : nullptr; s && s != system;
             s = PagePaintNextSystem(s))
            previous = s;
        band.top = previous ? StaffBottomY(previous, previous->LastVisibleStaff(document)) + 1
                            : kPageTopOrigin;
    }
    if (staff < lastStaff)
        band.bottom = StaffTopLineY(system, document, system->NextVisibleStaff(document, staff)) - 1;
    else if (ScoreSystem* next = PagePaintNextSystem(system))
        band.bottom = StaffTopLineY(next, document, next->FirstVisibleStaff(document)) - 1;
    else
        band.bottom = StaffBottomY(system, lastStaff) + kStaffReachBelow;
    // A strict test: a band that merely touches the rectangle's edge does not count as meeting it.
    return band.left < rect->right && rect->left < band.right && band.top < rect->bottom &&
                   rect->top < band.bottom
               ? 1
               : 0;
}

void PaintPageObjects(ScorePage* page, ViewDrawingState* view)
{
    if (!page || !view || !view->document)
        return;
    // The passes walk the ring, which must be this page's (a printout goes
    // from page to page; the scroll view has no page objects).
    constexpr int kDraggingHandle = 2;
    // During a handle drag the ring is not rebuilt here, and neither is it for a page other than
    // the view's layout page, if it has one.
    if ((view->gripsPage != page || view->gripsScrollView != view->scrollView) &&
        (!view->layoutPage || view->layoutPage == page) && view->dragging != kDraggingHandle)
        ViewCalls::BuildPageGrips(view, 0);
    else if (PageBeamGroupsStale(page, ViewOf(view)))
    {
        // An edit that did not keep the ring: with nothing focused the
        // whole ring is built again, during an edit only the notes' groups.
        if (view->dragging == 0 && !gBatchMode)
            ViewCalls::BuildPageGrips(view, 0);
        else
            RebuildPageBeamGroups(page, ViewOf(view));
    }
    ViewCalls::PushViewLocation(view);
    PageInkScope ink;
    // Painting the objects may change the voice mask, so it is put back before returning.
    const std::uint8_t voiceMask = view->voiceMask;
    view->viewDC.SetTextAlign(BaselineAlignment(view));
    const win::HDC output = view->viewDC.outputDC();
    // The clip covers both ring passes and is taken off before the ledger lines and lyric
    // connectors, which are drawn without it.
    const int clip = output ? win::SaveDC(output) : 0;
    if (output)
        win::IntersectClipRect(output, view->updateRect.left, view->updateRect.top,
                               view->updateRect.right, view->updateRect.bottom);
    // Objects that paint first (boxes, opaque pictures, guide lines) lie
    // beneath the notes; everything else follows in the second pass.
    PaintRingPass(view, 0);
    PaintRingPass(view, 1);
    if (clip)
        win::RestoreDC(output, clip);
    DrawPendingLedgerLines(ViewOf(view));
    DrawLyricConnectors(page, view);
    view->voiceMask = voiceMask;
    ViewCalls::PopViewLocation(view);
}

// The order matters: ossia hiding settles which rows exist before any are painted, and the objects
// come last so that they lie over the staff lines. The scroll view takes its own path and returns
// early.
void PaintPage(ScorePage* page, ViewDrawingState* view)
{
    if (!page || !view || !view->document)
        return;
    ViewCalls::TrustedPageScope trusted(view);
    if (view->scrollView)
    {
        PaintScrollView(page, view);
        return;
    }
    HideEmptyOssiaStaves(page);
    // The same test guards the pop at the end. Both must give the same answer, or the stack of
    // locations goes out of balance.
    if (!gPlayerBusy)
        ViewCalls::PushViewLocation(view);
    // Text macros expand for the page being painted.
    view->location.page = page;
    SystemStaffSpanInRect(page, &view->updateRect, &view->paintBand);
    if (!gRenderTargetDC && !gDrawingPicture)
        DrawPageEdges(view);
    // On the screen, for a printer the view knows (or the Print dialog's),
    // the page shows what that printer cannot print.
    if (!gRenderTargetDC && !gDrawingPicture && (view->informationDC || gPrintDialogSpacingReference))
        page->margin.FitToPage(ViewOf(view));
    if (!IsMasterPage(page))
    {
        PaintMasterObjects(page, view);
        PaintRunningTextLines(page, view);
        for (ScoreSystem* system = page->firstSystem; system; system = PagePaintNextSystem(system))
        {
            StandAtSystem(view, system, 1);
            // Left and right of the band are worked out anew for each system, while top and bottom
            // keep the page's span set above.
            SystemMeasureSpanInRect(system, view, &view->updateRect, &view->paintBand);
            PaintSystemRows(page, system, view, view->paintBand.left, view->paintBand.right);
        }
    }
    PaintPageObjects(page, view);
    if (!gPlayerBusy)
        ViewCalls::PopViewLocation(view);
}

void PaintScrollView(ScorePage* page, ViewDrawingState* view)
{
    ScoreSystem* system = page ? page->firstSystem : nullptr;
    if (!system || !view || !view->document)
        return;
    SystemStaffSpanInRect(page, &view->updateRect, &view->paintBand);
    SystemMeasureSpanInRect(system, view, &view->updateRect, &view->paintBand);
    HideEmptyOssiaStaves(page);
    int first = view->paintBand.left;
    // The rows start one slot earlier than the band, unless that would pass the first measure: a
    // band from slot 3 paints rows from slot 2. The band itself keeps its left value.
    if (first > 1 && SystemMeasureAtSlot(system, first) > 1)
        --first;
    // The rows stand on each staff as they paint; the user's place stays.
    if (!gPlayerBusy)
        ViewCalls::PushViewLocation(view);
    PaintSystemRows(page, system, view, first, view->paintBand.right);
    PaintPageObjects(page, view);
    if (!gPlayerBusy)
        ViewCalls::PopViewLocation(view);
}

// The rulers are the view's own (ScoreView::Draw repaints them).
void DrawScoreView(ViewDrawingState* view, int)
{
    if (!view || !view->document)
        return;
    FillUpdateRect(view);
    // The layout page takes precedence over the page of the view's current location. With neither,
    // the paper has been filled and nothing more is drawn.
    ScorePage* page = view->layoutPage ? view->layoutPage : view->location.page;
    if (!page)
        return;
    // Systems are placed before the grips are refreshed, and both before PaintPage, which reads
    // the positions and walks the ring.
    if (view->systemsStale)
    {
        LayoutPageSystems(page, view);
        view->layoutFlags[0] = view->layoutFlags[1] = 0;
    }
    if (!gRenderTargetDC)
    {
        constexpr int kDraggingHandle = 2;
        // Stale grips wait until a handle drag is over, but a view whose grips were not built yet
        // gets them even then, since without them the page's objects would be missing.
        if (view->gripsStale && view->dragging != kDraggingHandle)
            ViewCalls::RefreshPageGrips(view, 1);
        if (!view->gripsBuilt)
            ViewCalls::RefreshPageGrips(view, 1);
    }
    PaintPage(page, view);
}
