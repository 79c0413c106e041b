#include "render/PagePaint.h"
#include "render/PaperTable.h"

#include "midi/PlayerServices.h"
#include "model/BcdNumbers.h"
#include "model/MeasureColumn.h"
#include "model/ObjectList.h"
#include "model/ObjectTypes.h"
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
#include "render/SelectionGrip.h"
#include "render/StaffRow.h"
#include "render/SystemPlacement.h"
#include "view/ObjectLocator.h"
#include "view/ScoreView.h"
#include "view/ViewLocation.h"
#include "view/ViewServices.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <cstring>

std::uint8_t gUsePattern = 0;

namespace
{
constexpr int kPaperBrush = 23;
constexpr int kLockedBrush = 27;
constexpr int kLockedPen = 14;
constexpr int kLockedColour = 7;
constexpr win::UINT kBaselineAlign = 24;
constexpr win::UINT kMirroredBaselineAlign = 26;
constexpr std::uint8_t kStaffNameHidden = 0x40;
constexpr int kStaffReachBelow = 512;
constexpr double kInchesPerCentimetre = 0.39370078740157477;
constexpr double kInchesPerTenthMm = 0.003937007874015748;
constexpr int kLandscape = 2;

bool PaperTenthsMm(int index, int* width, int* height)
{
    return LookUpPaperSize(index, width, height);
}

ScoreSystem* NextSystem(const ScoreSystem* system)
{
    return system ? static_cast<ScoreSystem*>(system->next) : nullptr;
}

win::UINT BaselineAlignment(const ScoreView* view)
{
    return view->mirrored ? kMirroredBaselineAlign : kBaselineAlign;
}

bool IsMasterPage(const ScorePage* page)
{
    return page->pageIndex < 0 || page->pageNumber < 0;
}

ScorePage* MasterPageFor(ScoreDocument* document, const ScorePage* page)
{
    return IsLeftHandPage(document, page->pageIndex) ? &document->leftMasterPage
                                                     : &document->rightMasterPage;
}

void FillUpdateRect(ScoreView* view)
{
    const ColorScheme& colours = CurrentColors();
    win::HBRUSH brush = colours.Brush(kPaperBrush);
    if (!gRenderTargetDC && !gDrawingPicture && gUsePattern && colours.pageBackground)
        brush = colours.pageBackground;
    if (brush)
        view->viewDC.FillRect(&view->updateRect, brush);
}

void DrawPageEdges(ScoreView* view)
{
    ScoreDocument* document = view->document;
    const int right = document->pageWidth + kPageLeftOrigin;
    const int bottom = document->pageTop;
    if (right < view->visibleArea.right)
    {
        view->viewDC.MoveTo(right, view->scrollOrigin.y, nullptr);
        view->viewDC.LineTo(right, bottom < view->visibleArea.bottom ? bottom
                                                                     : view->visibleArea.bottom);
    }
    if (bottom < view->visibleArea.bottom)
    {
        view->viewDC.MoveTo(view->scrollOrigin.x, bottom, nullptr);
        view->viewDC.LineTo(right, bottom);
    }
}

void PaintMasterObjects(ScorePage* page, ScoreView* view)
{
    ScoreDocument* document = view->document;
    ScorePage* master = MasterPageFor(document, page);
    const std::uint8_t saved = gMasterItemsPainting;
    gMasterItemsPainting = 1;
    for (ScoreObject* object = master->FirstAttached(); object; object = object->next)
    {
        ObjectLocator locator;
        ObjectLocator::AtViewLocation(&locator, view);
        locator.page = page;
        locator.object = object;
        locator.objectType = static_cast<std::uint8_t>(object->typeId);
        object->Paint(&locator);
    }
    gMasterItemsPainting = saved;
}

bool IsRunningTextLine(ScoreObject* object)
{
    if ((object->typeId & 0xff) != ObjectType::TextLine)
        return false;
    const auto* line = static_cast<TextBearingObject*>(object);
    return (line->flags & TextBearingObject::kOwnsText) && line->text &&
           std::strchr(line->text, '%');
}

// A text line with a "%" macro repeats on every later page of its side.
void PaintRunningTextLines(ScorePage* page, ScoreView* view)
{
    ScoreDocument* document = view->document;
    const int side = IsLeftHandPage(document, page->pageIndex);
    ScoreObject* focusObject = view->focusGrip ? view->focusGrip->object : nullptr;
    const std::uint8_t saved = gMasterItemsPainting;
    gMasterItemsPainting = 1;
    for (ScorePage* earlier = &document->firstPage; earlier; earlier = NextPage(earlier))
    {
        if (IsLeftHandPage(document, earlier->pageIndex) == side)
            for (ScoreObject* object = earlier->FirstAttached(); object; object = object->next)
                if (IsRunningTextLine(object) && object != focusObject)
                    object->Draw(view, 0);
        if (earlier == page)
            break;
    }
    gMasterItemsPainting = saved;
}

void PaintStaffName(ScorePage* page, ScoreSystem* system, ScoreView* view, int staff)
{
    Staff* record = view->document->StaffAt(staff);
    if (!record || !record->nameLabel.text || !record->nameLabel.text[0])
        return;
    if (system->staffFlags && (system->staffFlags[staff] & kStaffNameHidden))
        return;
    ObjectLocator locator;
    ObjectLocator::AtViewLocation(&locator, view);
    locator.page = page;
    locator.system = system;
    locator.object = &record->nameLabel;
    locator.objectType = static_cast<std::uint8_t>(ObjectType::StaffLabel);
    record->nameLabel.Paint(&locator);
}

void StandAtSystem(ScoreView* view, ScoreSystem* system, int staff)
{
    SetViewLocationInSystem(view, system, staff, system->firstMeasure);
}

void PaintSystemRows(ScorePage* page, ScoreSystem* system, ScoreView* view, int firstSlot,
                     int lastSlot)
{
    ScoreDocument* document = view->document;
    const int first = system->FirstVisibleStaff(document);
    const int last = system->LastVisibleStaff(document);
    for (int staff = first; staff >= 1 && staff <= last; ++staff)
    {
        if (!IsStaffRowPainted(system, staff) ||
            !StaffBandMeetsRect(system, view, page, first, last, staff, &view->updateRect))
            continue;
        StandAtSystem(view, system, staff);
        view->viewDC.SetTextAlign(BaselineAlignment(view));
        PaintStaffName(page, system, view, staff);
        PaintStaffRow(system, view, page, staff, firstSlot, lastSlot);
    }
}

// The page band of a system: from just below the previous system's last
// shown staff to just above the next system's first (the page's edges for
// the first and last system).
bool SystemBandMeetsRect(ScorePage* page, ScoreSystem* system, ScoreView* view,
                         const win::RECT& rect)
{
    ScoreDocument* document = view->document;
    if (!page || !system || !document || view->scrollView)
        return true;
    ScoreSystem* previous = nullptr;
    for (ScoreSystem* s = page->firstSystem; s && s != system; s = NextSystem(s))
        previous = s;
    constexpr int kOpen = 1 << 29;
    const int top =
        previous ? StaffBottomY(previous, previous->LastVisibleStaff(document)) + 1 : -kOpen;
    ScoreSystem* next = NextSystem(system);
    const int bottom =
        next ? StaffTopLineY(next, document, next->FirstVisibleStaff(document)) - 1 : kOpen;
    return top < rect.bottom && rect.top < bottom;
}

// The objects pass skips a system whose band and the next system's (where
// its ties, slurs and beams across the break end) miss the update
// rectangle.
bool SystemObjectsMeetRect(ScorePage* page, ScoreSystem* system, ScoreView* view)
{
    const win::RECT& rect = view->updateRect;
    if (SystemBandMeetsRect(page, system, view, rect))
        return true;
    ScoreSystem* next = NextSystem(system);
    return next && SystemBandMeetsRect(page, next, view, rect);
}

// Whether the objects of one staff of a system may show in the update
// rectangle: its band or a neighbouring staff's (cross-staff beams and
// slurs), in the system or the next one (ties and slurs across the break).
bool StaffObjectsMeetRect(ScorePage* page, ScoreSystem* system, ScoreView* view, int staff)
{
    ScoreDocument* document = view->document;
    if (view->scrollView || !system || staff < 1)
        return true;
    for (ScoreSystem* s = system; s; s = s == system ? NextSystem(system) : nullptr)
    {
        const int first = s->FirstVisibleStaff(document);
        const int last = s->LastVisibleStaff(document);
        for (int n = staff - 1; n <= staff + 1; ++n)
        {
            if (n < first || n > last)
                continue;
            if (s->IsStaffHidden(n) ||
                StaffBandMeetsRect(s, view, page, first, last, n, &view->updateRect))
                return true;
        }
    }
    return false;
}

// PENDING: the objects pass walks the view's ring of selection grips and
// skips objects whose grip bounds miss the update rectangle; until the
// ring exists it walks the page's own objects and, for every shown staff
// whose band may show in the update rectangle, the attached objects of its
// measures and of their notes and rests, with the output clipped. Notes and
// rests themselves are painted once each through the view's beam groups.
struct ObjectVisit
{
    ScoreObject* object;
    ScoreSystem* system;
    StaffMeasure* cell;
    int staff;
    int measure;
    int voice;
};

template <typename Visit> void ForEachChain(ScoreObject* first, Visit&& visit)
{
    for (ScoreObject* object = first; object; object = object->next)
        visit(object);
}

template <typename Visit> void ForEachPageObject(ScorePage* page, ScoreView* view, Visit&& visit)
{
    ForEachChain(page->FirstAttached(), [&](ScoreObject* object)
                 { visit(ObjectVisit{object, nullptr, nullptr, 0, 0, 0}); });
    ScoreDocument* document = view->document;
    ScoreSystem* only = view->scrollView ? page->firstSystem : nullptr;
    for (ScoreSystem* system = page->firstSystem; system; system = NextSystem(system))
    {
        if (!SystemObjectsMeetRect(page, system, view))
            continue;
        for (int staff = 1; staff <= document->staffCount; ++staff)
        {
            if (!IsStaffRowPainted(system, staff) ||
                !StaffObjectsMeetRect(page, system, view, staff))
                continue;
            Staff* record = document->StaffAt(staff);
            for (int m = system->firstMeasure; record && m <= system->lastMeasure; ++m)
            {
                StaffMeasure* cell = record->MeasureAt(m);
                if (!cell)
                    continue;
                ForEachChain(cell->FirstAttached(), [&](ScoreObject* object)
                             { visit(ObjectVisit{object, system, cell, staff, m, 0}); });
                for (int voice = 0; voice < StaffMeasure::kVoices; ++voice)
                    ForEachChain(cell->FirstInVoice(voice),
                                 [&](ScoreObject* note)
                                 {
                                     ForEachChain(FirstAttachedObject(note),
                                                  [&](ScoreObject* object) {
                                                      visit(ObjectVisit{object, system, cell,
                                                                        staff, m, voice});
                                                  });
                                 });
            }
        }
        if (only)
            break;
    }
}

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

bool IsLockedMeasure(ScoreDocument* document, int measure)
{
    if (measure <= 0 || measure >= document->measureCapacity)
        return false;
    StaffMeasure* master = StaffMeasureAt(document, 0, measure);
    return master && master->column && (master->column->lockByte & MeasureColumn::kLocked);
}

void PaintOneObject(ScorePage* page, ScoreView* view, const ObjectVisit& at)
{
    ScoreObject* object = at.object;
    ObjectLocator locator;
    ObjectLocator::AtViewLocation(&locator, view);
    locator.page = page;
    locator.system = at.system ? at.system : view->location.system;
    locator.staffMeasure = at.cell;
    locator.object = object;
    locator.measureIndex = static_cast<std::uint16_t>(at.measure);
    locator.staffIndex = static_cast<std::uint8_t>(at.staff);
    locator.voice = static_cast<std::uint8_t>(at.voice);
    locator.objectType = static_cast<std::uint8_t>(object->typeId);
    if (at.cell)
        SetViewLocationInSystem(view, at.system, at.staff, at.measure);
    view->location.currentVoice = static_cast<std::uint8_t>(at.voice);

    SavedDrawMode saved;
    bool modeSet = false;
    if (!gRenderTargetDC)
    {
        if (at.cell && IsLockedMeasure(view->document, at.measure))
        {
            const ColorScheme& colours = CurrentColors();
            SetDrawMode(view, &saved, win::R2_COPYPEN, colours.Brush(kLockedBrush),
                        colours.Pen(kLockedPen), colours.Colour(kLockedColour));
            modeSet = true;
        }
        else if (object->OwnerKind() == OwnerKindOf::NoteOrRest &&
                 !ScoreView::IsVoiceVisible(view, at.voice))
        {
            SetGreyedDrawMode(view, &saved);
            modeSet = true;
        }
    }
    object->Paint(&locator);
    if (modeSet)
        RestoreDrawMode(view, &saved);
}

// Whether a group may show in the update rectangle. A group on its own
// staff keeps near its notes: from the highest to the lowest of them and
// the staff's lines, widened by one and a half staff heights for stems,
// beams, flags and ledger lines (in its system and, for a beam across the
// break, the next). A group with notes on a neighbouring staff may reach
// into the bands around.
bool GroupMeetsRect(ScorePage* page, BeamGroupObject* group, ScoreView* view, int staff)
{
    const BeamGroupObject::StepSpan steps = group->Steps();
    ScoreDocument* document = view->document;
    const Staff* record = document->StaffAt(staff);
    if (view->scrollView || steps.crossesStaves || !record)
        return StaffObjectsMeetRect(page, group->system, view, staff);
    for (ScoreSystem* s = group->system; s; s = s == group->system ? NextSystem(s) : nullptr)
    {
        if (staff < s->FirstVisibleStaff(document) || staff > s->LastVisibleStaff(document))
            continue;
        if (s->IsStaffHidden(staff))
            return true;
        const int lines[] = {StaffTopLineY(s, document, staff), StaffBottomY(s, staff),
                             record->StepToY(s, steps.low), record->StepToY(s, steps.high)};
        const int reach = std::abs(lines[1] - lines[0]) * 3 / 2;
        const int top = *std::min_element(std::begin(lines), std::end(lines)) - reach;
        const int bottom = *std::max_element(std::begin(lines), std::end(lines)) + reach;
        if (top < view->updateRect.bottom && view->updateRect.top < bottom)
            return true;
    }
    return false;
}

// Every chord and beam is drawn once, by its group; a beam that crosses a
// barline or a system break has one group, that of its first chord.
void PaintBeamGroups(ScorePage* page, ScoreView* view)
{
    for (ScoreObject* object = view->beamGroups.First(); object; object = object->next)
    {
        if (object->typeId != ObjectType::BeamGroup)
            continue;
        auto* group = static_cast<BeamGroupObject*>(object);
        StaffMeasure* cell = group->staffMeasure;
        if (!cell || !cell->staff || !cell->column ||
            (group->system && (!SystemObjectsMeetRect(page, group->system, view) ||
                               !GroupMeetsRect(page, group, view, cell->staff->staffNumber))))
            continue;
        PaintOneObject(page, view,
                       ObjectVisit{group, group->system, cell, cell->staff->staffNumber,
                                   cell->column->index, group->voice});
    }
}

int SlotCount(ScoreSystem* system, ScoreView* view)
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

int SlotStartX(ScoreSystem* system, ScoreView* view, int slot)
{
    const MeasureXRecord* record = MeasureXRecordAt(view, SystemRecordRow(system, view), slot);
    return system->x + (record ? record->startX : 0);
}
} // namespace

int StaffBottomY(const ScoreSystem* system, int staff)
{
    if (!system)
        return 0;
    return system->y + (system->staffOffsets ? system->staffOffsets[staff] : 0);
}

int IsStaffRowPainted(const ScoreSystem* system, int staff)
{
    if (!system || system->IsStaffHidden(staff))
        return 0;
    return IsStaffAutoHidden(system->row, staff) ? 0 : 1;
}

void SystemStaffSpanInRect(ScorePage* page, const win::RECT* rect, win::RECT* band)
{
    ScoreDocument* document = page ? page->document : nullptr;
    if (!document || !rect || !band)
        return;
    band->top = kPageTopOrigin;
    band->bottom = document->pageTop;
    int reachTop = kPageTopOrigin;
    for (ScoreSystem* system = page->firstSystem; system; system = NextSystem(system))
    {
        for (int staff = 1; staff <= document->staffCount; ++staff)
        {
            const int y = StaffBottomY(system, staff);
            int reachBottom = document->pageTop;
            if (staff < document->staffCount)
                reachBottom = StaffBottomY(system, staff + 1) - kStaffReachBelow;
            else if (ScoreSystem* next = NextSystem(system))
                reachBottom = StaffBottomY(next, 1) - kStaffReachBelow;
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

void SystemMeasureSpanInRect(ScoreSystem* system, ScoreView* view, const win::RECT* rect,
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
    int first = n;
    for (int slot = 1; slot <= n; ++slot)
        if (SlotStartX(system, view, slot) >= rect->left)
        {
            first = slot;
            break;
        }
    first = first - 2 < 1 ? 1 : first - 2;
    const auto endX = [&](int slot) { return SlotStartX(system, view, slot + 1); };
    int last = n;
    while (last > first && endX(last) > rect->right)
        --last;
    if (last < n && endX(last) < rect->right)
        ++last;
    if (last < first)
        last = first;
    const int measures = view->document ? view->document->measureCount : last;
    if (last > measures && measures >= first)
        last = measures;
    band->left = first;
    band->right = last;
}

int StaffBandMeetsRect(ScoreSystem* system, ScoreView* view, ScorePage* page, int firstStaff,
                       int lastStaff, int staff, const win::RECT* rect)
{
    if (!system || !view || !view->document || !rect)
        return 0;
    ScoreDocument* document = view->document;
    win::RECT band{PageLeftX(page, view), 0, PageRightX(page, view), 0};
    if (staff > firstStaff)
    {
        int above = staff - 1;
        while (above > firstStaff && system->IsStaffHidden(above))
            --above;
        band.top = StaffBottomY(system, above) + 1;
    }
    else
    {
        ScoreSystem* previous = nullptr;
        for (ScoreSystem* s = page ? page->firstSystem : nullptr; s && s != system;
             s = NextSystem(s))
            previous = s;
        band.top = previous ? StaffBottomY(previous, previous->LastVisibleStaff(document)) + 1
                            : kPageTopOrigin;
    }
    if (staff < lastStaff)
        band.bottom = StaffTopLineY(system, document, system->NextVisibleStaff(document, staff)) - 1;
    else if (ScoreSystem* next = NextSystem(system))
        band.bottom = StaffTopLineY(next, document, next->FirstVisibleStaff(document)) - 1;
    else
        band.bottom = StaffBottomY(system, lastStaff) + kStaffReachBelow;
    return band.left < rect->right && rect->left < band.right && band.top < rect->bottom &&
                   rect->top < band.bottom
               ? 1
               : 0;
}

void PaintPageObjects(ScorePage* page, ScoreView* view)
{
    if (!page || !view || !view->document)
        return;
    if (PageBeamGroupsStale(page, view))
        RebuildPageBeamGroups(page, view);
    PushViewLocation(view);
    const std::uint8_t voiceMask = view->voiceMask;
    view->viewDC.SetTextAlign(BaselineAlignment(view));
    const win::HDC output = view->viewDC.outputDC();
    const int clip = output ? win::SaveDC(output) : 0;
    if (output)
        win::IntersectClipRect(output, view->updateRect.left, view->updateRect.top,
                               view->updateRect.right, view->updateRect.bottom);
    // Objects that paint first (boxes, opaque pictures, guide lines) lie
    // beneath the notes; everything else follows in the second pass.
    for (int pass = 0; pass < 2; ++pass)
    {
        if (pass == 1)
            PaintBeamGroups(page, view);
        ForEachPageObject(page, view,
                          [&](const ObjectVisit& at)
                          {
                              if (SkippedType(at.object->typeId & 0xff))
                                  return;
                              if ((at.object->PaintsFirst() != 0) != (pass == 0))
                                  return;
                              if (view->scrollView &&
                                  at.object->OwnerKind() == OwnerKindOf::Page)
                                  return;
                              PaintOneObject(page, view, at);
                          });
    }
    if (clip)
        win::RestoreDC(output, clip);
    DrawPendingLedgerLines(view);
    DrawLyricConnectors(page, view);
    view->voiceMask = voiceMask;
    PopViewLocation(view);
}

void PaintPage(ScorePage* page, ScoreView* view)
{
    if (!page || !view || !view->document)
        return;
    TrustedPageScope trusted(view);
    if (view->scrollView)
    {
        PaintScrollView(page, view);
        return;
    }
    HideEmptyOssiaStaves(page);
    if (!gPlayerBusy)
        PushViewLocation(view);
    // Text macros expand for the page being painted.
    view->location.page = page;
    SystemStaffSpanInRect(page, &view->updateRect, &view->paintBand);
    if (!gRenderTargetDC && !gDrawingPicture)
        DrawPageEdges(view);
    if (!IsMasterPage(page))
    {
        PaintMasterObjects(page, view);
        PaintRunningTextLines(page, view);
        for (ScoreSystem* system = page->firstSystem; system; system = NextSystem(system))
        {
            StandAtSystem(view, system, 1);
            SystemMeasureSpanInRect(system, view, &view->updateRect, &view->paintBand);
            PaintSystemRows(page, system, view, view->paintBand.left, view->paintBand.right);
        }
    }
    PaintPageObjects(page, view);
    if (!gPlayerBusy)
        PopViewLocation(view);
}

void PaintScrollView(ScorePage* page, ScoreView* view)
{
    ScoreSystem* system = page ? page->firstSystem : nullptr;
    if (!system || !view || !view->document)
        return;
    SystemStaffSpanInRect(page, &view->updateRect, &view->paintBand);
    SystemMeasureSpanInRect(system, view, &view->updateRect, &view->paintBand);
    HideEmptyOssiaStaves(page);
    int first = view->paintBand.left;
    if (first > 1 && SystemMeasureAtSlot(system, first) > 1)
        --first;
    PaintSystemRows(page, system, view, first, view->paintBand.right);
    PaintPageObjects(page, view);
}

// The rulers are the view's own (ScoreView::Draw repaints them).
void DrawScoreView(ScoreView* view, int)
{
    if (!view || !view->document)
        return;
    FillUpdateRect(view);
    ScorePage* page = view->layoutPage ? view->layoutPage : view->location.page;
    if (!page)
        return;
    if (view->systemsStale)
    {
        LayoutPageSystems(page, view);
        view->layoutFlags[0] = view->layoutFlags[1] = 0;
    }
    if (!gRenderTargetDC)
    {
        constexpr int kDraggingHandle = 2;
        if (view->gripsStale && view->dragging != kDraggingHandle)
            ScoreView::RefreshPageGrips(view, 1);
        if (!view->gripsBuilt)
            ScoreView::RefreshPageGrips(view, 1);
    }
    PaintPage(page, view);
}

int UpdatePageExtent(ScoreDocument* document)
{
    if (!document)
        return 0;
    const DocumentSettings& s = document->settings;
    double width = 0;
    double height = 0;
    if (s.paperSize == 0)
    {
        width = BcdToDouble(s.customWidthBcd) * kInchesPerCentimetre;
        height = BcdToDouble(s.customHeightBcd) * kInchesPerCentimetre;
    }
    else
    {
        int w = 0;
        int h = 0;
        if (!PaperTenthsMm(s.paperSize, &w, &h))
            return 0;
        width = w * kInchesPerTenthMm;
        height = h * kInchesPerTenthMm;
    }
    if (s.orientation == kLandscape)
    {
        const double swap = width;
        width = height;
        height = swap;
    }
    const auto units = [document](double inches)
    {
        const int value = static_cast<int>(inches * document->staffScale);
        return value < ScoreDocument::kMinPageExtent ? ScoreDocument::kMinPageExtent : value;
    };
    document->pageWidth = units(width);
    document->pageHeight = units(height);
    document->pageTop = document->pageHeight - ScoreDocument::kPageTopOffset;
    return 1;
}
