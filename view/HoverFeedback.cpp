/*
 * Shows which object the pointer is over: a highlight on the object and a dotted line from its
 * grip to the point that owns it. ShowHoverHighlight draws both and remembers them in gHighlighted
 * and gHoverLine, RedrawHoverFeedback draws them again from there, and ClearHoverHighlight takes
 * them away. The line is drawn in XOR, so each drawing must be matched by exactly one more at the
 * same coordinates to remove it. While gPaintingView is the view being cleared, areas are
 * invalidated instead.
 */
#include "view/HoverFeedback.h"

#include "model/AnchoredPosition.h"
#include "model/MeasureColumn.h"
#include "model/ObjectChains.h"
#include "model/ObjectTypes.h"
#include "model/Positions.h"
#include "model/ScoreObject.h"
#include "model/ScoreSystem.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "notes/TimedObject.h"
#include "render/DrawingModes.h"
#include "render/DrawingModesColors.h"
#include "render/HorizontalLayout.h"
#include "render/SelectionGrip.h"
#include "shell/Options.h"
#include "view/ScoreView.h"
#include "view/ViewLocation.h"
#include "view/ViewServices.h"
#include "win/gdi.h"
#include "win/window.h"

#include <algorithm>

// The owner line now on the paper, in logical coordinates; a start of (0, 0) means there is none.
HoverLine gHoverLine{};
ScoreView* gPaintingView = nullptr;

namespace
{

// The grip whose highlight is on the paper.
struct Highlighted
{
    ScoreView* view;
    SelectionGrip* grip;
    SelectionGrip* handle;
};
// Kept so that a redraw can tell whether the view's current hover is the one that was highlighted.
// The grips are not owned here.
Highlighted gHighlighted{};

// Colour scheme entries of the highlight and the owner line.
constexpr int kHighlightColour = 9;
constexpr int kHighlightPen = 18;
constexpr int kHighlightBrush = 31;
constexpr int kDottedPen = 20;
constexpr int kHoverFeedbackStaffHeight = 512;
constexpr int kFullSize = 100;
constexpr win::UINT kBaselineAlign = 24;
constexpr win::UINT kMirroredBaselineAlign = 26;

// Puts the view back to its text alignment and the normal drawing mode. The mode that was active
// before is not restored; the saved copy is dropped.
void EndXorDrawing(ScoreView* view)
{
    view->viewDC.SetTextAlign(view->mirrored ? kMirroredBaselineAlign : kBaselineAlign);
    SavedDrawMode normal;
    SetNormalDrawMode(view, &normal);
}

bool HasLine()
{
    return gHoverLine.start.x != 0 || gHoverLine.start.y != 0;
}

// Draws the owner line in XOR with the dotted pen; drawn twice it is gone.
void DrawOwnerLine(ScoreView* view)
{
    ScoreView::PrepareXorDrawing(view);
    const win::HPEN pen = CurrentColors().Pen(kDottedPen);
    DrawingContext& dc = view->viewDC;
    // Output and attribute DC can differ, so the pen is selected into the output DC as well.
    if (dc.outputDC() && dc.outputDC() != dc.attributeDC())
        win::SelectObject(dc.outputDC(), pen);
    dc.SelectObject(pen);
    ScoreView::MoveTo(view, gHoverLine.start.x, gHoverLine.start.y, nullptr);
    ScoreView::LineTo(view, gHoverLine.end.x, gHoverLine.end.y);
    EndXorDrawing(view);
}

// Inside a paint the view draws fresh paper, which has no XOR feedback:
// what is cleared then is not drawn again but repainted, on the window
// beyond the paint's rectangle too.
void InvalidateOnWindow(ScoreView* view, win::POINT a, win::POINT b)
{
    // The margin is in device pixels and is added after the conversion. Minimum and maximum are
    // needed because the points come in any order: (100, 50) and (40, 80) give the rectangle 37,
    // 47, 103, 83.
    constexpr int kMargin = 3;
    win::POINT corners[2] = {a, b};
    win::LPtoDP(view->viewDC.attributeDC(), corners, 2);
    const win::RECT rect{std::min(corners[0].x, corners[1].x) - kMargin,
                         std::min(corners[0].y, corners[1].y) - kMargin,
                         std::max(corners[0].x, corners[1].x) + kMargin,
                         std::max(corners[0].y, corners[1].y) + kMargin};
    if (view->window)
        win::InvalidateRect(view->window, &rect, 0);
}

win::POINT Centre(const win::RECT& r)
{
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// Where an object anchored in the current measure points to: the anchor's
// tick on the staff's bottom line, or its top line for an object above it.
bool MeasureOwnerPoint(ScoreView* view, ScoreObject* object, win::POINT* end)
{
    AnchoredPosition* anchor = object->Anchor();
    ScoreSystem* system = view->location.system;
    MeasureColumn* column = view->location.column;
    Staff* staff = view->location.staff;
    const int s = view->location.staffIndex;
    // Staff indexes start at 1 here, and the end point can't be worked out without the system,
    // column and staff offsets.
    if (!anchor || !system || !column || !system->staffOffsets || s < 1)
        return false;
    // The object's own position serves only to decide whether it lies above or below the staff's
    // bottom line.
    win::POINT start{};
    AnchoredPositionsToPoints(view, object->OwnerKind(), &start, anchor, 1);
    const int slot = SystemSlotOfMeasure(system, view->location.measureIndex);
    end->x = ScoreView::MeasureStartX(view, system, slot) + column->TickToX(anchor->tick);
    end->y = system->y + system->staffOffsets[s];
    if (start.y < end->y)
    {
        // A staff size of 0 counts as full size. At 50 percent the top line is 512 * 50 * 0.01 =
        // 256 units above the bottom one.
        const int size = staff ? staff->sizePercent : kFullSize;
        end->y -= size == kFullSize || size == 0
                      ? kHoverFeedbackStaffHeight
                      : static_cast<int>(kHoverFeedbackStaffHeight * size * 0.01);
    }
    return true;
}

} // namespace

// Finds where the owner line ends and returns false when no line should be drawn: for an object
// whose owner can't change, or one owned by the page. A note or rest supplies its own anchor
// point; other owners are resolved through the view's current location, which must therefore be
// the object's.
bool OwnerLineEnd(ScoreView* view, SelectionGrip* grip, win::POINT* end)
{
    ScoreObject* object = grip ? grip->object : nullptr;
    if (!view || !object || !end || !object->CanChangeOwner())
        return false;
    const int owner = object->OwnerKind();
    if (owner == OwnerKindOf::Page)
        return false;
    if (owner == OwnerKindOf::NoteOrRest)
    {
        ScoreObject* note = OwningNoteOrRest(object);
        return IsNoteOrRest(note) && static_cast<TimedObject*>(note)->AnchorPoint(view, end);
    }
    return MeasureOwnerPoint(view, object, end);
}

// The colour scheme's pen and brush are set with R2_COPYPEN after the XOR preparation, so the
// highlight covers the paper. Drawing it twice does not remove it, which is why clearing goes
// through RefreshGrip.
void DrawHighlight(ScoreView* view, SelectionGrip* grip, SelectionGrip* handle)
{
    ScoreView::PrepareXorDrawing(view);
    const ColorScheme& scheme = CurrentColors();
    SavedDrawMode saved;
    SetDrawMode(view, &saved, win::R2_COPYPEN, scheme.Brush(kHighlightBrush), scheme.Pen(kHighlightPen),
                scheme.Colour(kHighlightColour));
    grip->object->DrawAtGrip(grip, handle->part);
    EndXorDrawing(view);
}

void ShowHoverHighlight(ScoreView* view, SelectionGrip* grip, SelectionGrip* handle)
{
    if (!view || !grip || !handle || !grip->object)
        return;
    // The focused object gets neither highlight nor owner line.
    if (view->focusGrip && view->focusGrip->object == grip->object)
        return;
    if (gHiliteFocus)
    {
        DrawHighlight(view, grip, handle);
        gHighlighted = {view, grip, handle};
    }
    if (!gShowOwners)
        return;
    // Only the record is reset here; a line still on the paper must have been erased by
    // ClearHoverHighlight before.
    gHoverLine = {};
    if (gRenderTargetDC)
        return;
    win::POINT end{};
    if (!OwnerLineEnd(view, handle, &end))
        return;
    gHoverLine.start = Centre(grip->anchorRect);
    gHoverLine.end = end;
    gHoverLine.view = view;
    gHoverLine.locator = handle->locator;
    // A real start at the origin would read as no line and never be erased, so it is moved by one
    // unit.
    if (!HasLine())
        gHoverLine.start.x = 1;
    DrawOwnerLine(view);
}

// Draws the remembered feedback once more on paper that no longer has it. Calling it while the
// line is still visible would erase the line, because of the XOR.
void RedrawHoverFeedback(ScoreView* view)
{
    if (!view || !view->hoverShown)
        return;
    // The stored grip is compared with the view's current one before its object is read, so a grip
    // the view no longer hovers over is not followed.
    const bool highlight = gHighlighted.view == view && gHighlighted.grip &&
                           gHighlighted.grip == view->hoverGrip && gHighlighted.handle == view->hoverHandle &&
                           gHighlighted.grip->object;
    const bool line = gShowOwners && HasLine() && gHoverLine.view == view;
    if (!highlight && !line)
        return;
    // Drawn where the hover was shown, not where the paint left the view.
    PushViewLocation(view);
    // The line's locator holds the place of the hover; push and pop keep the view's own location
    // unchanged for the caller.
    if (gHoverLine.locator.view == view)
        SetViewLocationFromLocator(view, &gHoverLine.locator);
    if (highlight)
        DrawHighlight(view, gHighlighted.grip, gHighlighted.handle);
    if (line)
        DrawOwnerLine(view);
    PopViewLocation(view);
}

// Removes the feedback of one grip. Without a grip and handle nothing is erased and only the
// line's record is reset.
void ClearHoverHighlight(ScoreView* view, SelectionGrip* grip, SelectionGrip* handle)
{
    if (!view)
        return;
    if (grip && handle)
    {
        const bool painting = gPaintingView == view;
        if (gShowOwners && HasLine())
        {
            // During a paint a second XOR drawing would put a line on fresh paper instead of
            // removing one, so its area is invalidated.
            if (painting)
                InvalidateOnWindow(view, gHoverLine.start, gHoverLine.end);
            else
                DrawOwnerLine(view);
        }
        if (gHighlighted.view == view)
            gHighlighted = {};
        // Shown for every object but the focused one.
        if (painting && grip->object && gHiliteFocus)
            InvalidateOnWindow(view, {grip->hitRect.left, grip->hitRect.top},
                               {grip->hitRect.right, grip->hitRect.bottom});
        else if (grip->object && (!view->focusGrip || view->focusGrip->object != grip->object) &&
                 gHiliteFocus)
        {
            // The refresh needs the location of the grip, while the barline check below uses the
            // caller's, so the location is restored in between.
            PushViewLocation(view);
            SetViewLocationFromLocator(view, &grip->locator);
            grip->object->RefreshGrip(grip, handle->part);
            PopViewLocation(view);
        }
        // Repeat barlines are drawn over the highlight: their cell is
        // painted again.
        const MeasureColumn* column = view->location.column;
        // The byte holds two barline codes, one in each half: 0x25 gives high 2 and low 5, and
        // either of them is enough to repaint the cell.
        const int high = column ? column->barlineByte >> 4 : 0;
        const int low = column ? column->barlineByte & 0x0F : 0;
        if (view->location.staffMeasure &&
            (high == 2 || high == 5 || high == 7 || low == 5 || low == 7))
            view->location.staffMeasure->InvalidateArea(view, nullptr);
    }
    // Reset last, since erasing the line above needs its coordinates.
    gHoverLine = {};
}
