/*
 * Carries out what the user does to a selected barline: dragging it or its gap handles, inserting,
 * deleting or copying a measure, and the menu commands that change its kind or hide it. One
 * ViewBarlineEditing object, installed by RegisterBarlineEditing, receives the calls and finds
 * view, document, system and measure through the selection grip. A drag passes through BeginDrag,
 * DragGrip and DropAt, where the handle's part and landing place decide between changing widths,
 * changing gaps and moving measures or systems across line and page breaks. Menu commands run
 * inside one undo step. The shared flag gSuppressBarlineGrips stops handles from being built while
 * a page is shown again.
 */
#include "view/BarlineEditing.h"

#include "model/BarlineEditing.h"
#include "model/BarlineKinds.h"
#include "model/DocumentPool.h"
#include "model/MeasureColumn.h"
#include "model/MeasureCount.h"
#include "model/MeasureOps.h"
#include "model/MeasureTrim.h"
#include "model/ScoreDocument.h"
#include "model/ScorePage.h"
#include "model/ScoreSystem.h"
#include "notes/BeamGroupObject.h"
#include "notes/BeamServices.h"
#include "render/DrawingModesColors.h"
#include "render/HorizontalLayout.h"
#include "render/MeasureSpacing.h"
#include "render/MeasureXRecord.h"
#include "render/PageGeometry.h"
#include "render/Reformat.h"
#include "render/SelectionGrip.h"
#include "render/SystemPlacement.h"
#include "render/SystemPlacementMoves.h"
#include "shell/MeasureDialogs.h"
#include "shell/ProgramCursors.h"
#include "model/UserServices.h"
#include "view/BarlineShift.h"
#include "view/BarlineTools.h"
#include "view/DragOutline.h"
#include "view/MarqueeSelection.h"
#include "view/PaletteDefinitions.h"
#include "view/ScoreClipboard.h"
#include "view/ScoreView.h"
#include "view/ViewLocation.h"
#include "view/ViewServices.h"
#include "win/gdi.h"
#include "win/input.h"
#include "win/msgbox.h"
#include "win/window.h"

#include <algorithm>
#include <cstdlib>

namespace
{

constexpr std::uint32_t kHideUnhide = 42102;
constexpr std::uint32_t kInsertMeasure = 42105;
constexpr std::uint32_t kCopyMeasure = 42268;

// Undo codes of a barline command, and of the measure copy.
constexpr std::uint8_t kUndoBarline = 6;
// OnCommand passes this code for every barline command except the measure copy, which has its own.
constexpr std::uint8_t kUndoBarlineKind = 5;
constexpr std::uint8_t kUndoCopyMeasure = 17;
constexpr std::uint8_t kUndoReformat = 11;

// A measure that opens a system has its own hidden bit, apart from kBarlineHidden, so the two
// states are stored independently and a change of line breaks does not mix them up.
constexpr std::uint8_t kOpeningHidden = 0x40;
// Read and written on the score's first column only; OnInsertKey carries it over when a measure is
// inserted.
constexpr std::uint8_t kLeftOfStaffHidden = 0x80;

constexpr int kUsePageViewString = 1035;
constexpr int kTrimWarningString = 1203;
constexpr int kCaptionString = 3;
const char kLockedText[] = "Measure is LOCKED.";

// The olive dotted pen of the gap lines.
constexpr int kGapLinePen = ColorScheme::kFirstPen + 11;
// Barline and spacing handles.
constexpr int kWholeHandle = 0;
constexpr int kFootHandle = 1;
constexpr int kLeadingHandle = 2;
constexpr int kTrailingHandle = 3;
// A trailing gap moved by this little is left alone.
constexpr int kTrailingSlack = 32;
// The least distance of the trailing handle from the notes' start.
constexpr int kTrailingReach = 256;
constexpr int kRefreshMargin = 128;

bool IsLocked(const MeasureColumn* column)
{
    // A null column counts as unlocked, so the runs in WidthRule go on past it and WidenBy hands
    // its whole share on as carry.
    return column && (column->lockByte & MeasureColumn::kLocked);
}

bool CtrlHeld()
{
    // GetKeyState reports a key that is down in the high bit; the low bit is only the toggle state
    // and has to be masked out.
    return (win::GetKeyState(win::VK_CONTROL) & 0x8000) != 0;
}

bool IsLeadingHandle(int part)
{
    // Parts above kTrailingHandle are further leading handles. They move together in DragGrip and
    // all change the same leading gap on a drop.
    return part == kLeadingHandle || part > kTrailingHandle;
}

ScoreView* ViewOf(SelectionGrip* grip)
{
    return grip ? grip->View() : nullptr;
}

ScoreDocument* DocumentOf(SelectionGrip* grip)
{
    ScoreView* view = ViewOf(grip);
    return view ? view->document : nullptr;
}

int MeasureOf(SelectionGrip* grip)
{
    return grip ? grip->locator.measureIndex : 0;
}

BarlineSpot SpotOf(const ScoreSystem* system, int m)
{
    // The opening test comes first, so in a system of one measure, say 5 to 5, barline 5 is the
    // opening one and barline 6 the closing one.
    if (m == system->firstMeasure)
        return BarlineSpot::Opening;
    return m <= system->lastMeasure ? BarlineSpot::Inner : BarlineSpot::Closing;
}

void StatusMessage(int part, const char* text, win::UINT beep)
{
    User().StatusText(part, text);
    win::MessageBeep(beep);
}

// The page shown before page, or null for the first.
ScorePage* PreviousPageOf(ScoreDocument* document, ScorePage* page)
{
    // The pages are linked forwards only, so the walk starts at the first page and remembers the
    // one it has just left. The first page ends the loop at once and yields null.
    ScorePage* previous = nullptr;
    for (ScorePage* p = &document->firstPage; p && p != page; p = NextPage(p))
        previous = p;
    return previous;
}

ScoreSystem* LastSystemOf(ScorePage* page)
{
    ScoreSystem* last = page ? page->firstSystem : nullptr;
    while (last && last->next)
        last = static_cast<ScoreSystem*>(last->next);
    return last;
}

// The system before system on its page, else the last one of the page
// before; null for the score's first system.
ScoreSystem* PreviousSystem(ScoreDocument* document, ScorePage* page, ScoreSystem* system,
                            ScorePage** itsPage)
{
    *itsPage = page;
    // The system that heads the page is no other system's next, so the loop finds nothing for it
    // and the search goes on to the page before. The caller needs itsPage as well, because the
    // system found may lie on another page.
    for (ScoreSystem* s = page->firstSystem; s; s = static_cast<ScoreSystem*>(s->next))
        if (s->next == system)
            return s;
    ScorePage* previous = PreviousPageOf(document, page);
    *itsPage = previous;
    return previous ? LastSystemOf(previous) : nullptr;
}

// x of the start of the system's slot (slot 1 its first measure).
int SlotX(ScoreView* view, ScoreSystem* system, int slot)
{
    // One slot past the last measure gives the closing barline: for a system with measures 5 to 8,
    // slot 8 - 5 + 2 = 5 is the right end of measure 8.
    return ScoreView::MeasureStartX(view, system, slot);
}

// Changes a width and answers what the change fell short of.
int WidenBy(ScoreView* view, MeasureColumn* column, int request)
{
    // With no column to change, the whole request is reported as unmet, so the caller can pass it
    // on to the next measure.
    if (!column || request == 0)
        return request;
    // If 50 is asked for and the measure changes by only 30, the answer is 20. The sign follows
    // the request, so a shrink that falls short gives a negative rest.
    return request - ChangeMeasureWidth(column, view, request, 0);
}

// The document's format flags with automatic formatting (and spreading)
// switched on for one call.
template <typename F> void WithFormatting(ScoreDocument* document, std::uint16_t bits, F f)
{
    // A reference into the settings: the layout code called from f sees the added bits. Restoring
    // the saved value afterwards also discards whatever f itself changed in these flags.
    std::uint16_t& flags = document->settings.layoutFlags;
    const std::uint16_t saved = flags;
    flags |= bits;
    f();
    flags = saved;
}

// ---- Drop ------------------------------------------------------------------

struct Drop
{
    ScoreView* view;
    ScoreDocument* document;
    // The grip's own page, or the view's current one when the grip names none.
    ScorePage* page;
    ScoreSystem* system;
    SelectionGrip* handle;
    // The measure that starts at the barline. For a closing barline this is lastMeasure + 1, which
    // belongs to no measure of the system.
    int m;
    // Counted from 1 within the system: m - firstMeasure + 1, so 1 means the opening barline.
    int slot;
    // Where the handle was let go. DropClosing and DropOpening work on a copy of the Drop and
    // correct x and dx together when a page limit cuts the move short.
    int x;
    int dx;
    // True with Ctrl down, but also when the foot handle was dragged: both confine a width change
    // to the measures next to the barline.
    bool ctrl;
    // True in scroll view, where the system's two ends cannot be dragged and measures after the
    // barline keep their widths.
    bool scroll;
};

// The new barline position inside the system; false when refused.
bool WidthRule(const Drop& d)
{
    ScoreDocument* document = d.document;
    ScoreSystem* system = d.system;
    // A closing barline has no measure of this system to its right, so only the left side may
    // change.
    const bool closing = d.m > system->lastMeasure;
    MeasureColumn* before = d.slot > 1 ? MeasureColumnAt(document, d.m - 1) : nullptr;
    // The measure before the barline must keep a positive width, and the barline may not pass that
    // measure's start. Both are checked before anything is changed, so a refusal leaves the score
    // as it was.
    if (d.slot > 1 &&
        (!before || before->width + d.dx <= 0 || d.x < SlotX(d.view, system, d.slot - 1)))
    {
        win::MessageBeep(win::MB_ICONHAND);
        return false;
    }
    if (!d.ctrl && !d.scroll && d.handle->part == kWholeHandle)
    {
        // The move is shared by the unlocked measures on both sides, up to the nearest locked one.
        // With measures 3 to 7, barline 5 and dx 90, measures 3 and 4 grow by 45 each and measures
        // 5 to 7 shrink by 30 each.
        int carry = 0;
        int left = d.m - 1;
        // Stops on the locked measure or just before the system, so left + 1 is the first measure
        // to change. For the opening barline the run is empty.
        while (left >= system->firstMeasure && !IsLocked(MeasureColumnAt(document, left)))
            --left;
        const int runL = d.m - 1 - left;
        // Testing runL first also keeps the division below from dividing by zero when the measure
        // next to the barline is locked.
        for (int i = left + 1; runL > 0 && i < d.m; ++i)
            carry = WidenBy(d.view, MeasureColumnAt(document, i), d.dx / runL + carry);
        // The carry from the left side goes on into the right side. If the left fell 10 short of
        // 90, the first right-hand measure shrinks by 20 instead of 30, and the system keeps its
        // total width.
        if (!closing)
        {
            int right = d.m;
            while (right <= system->lastMeasure && !IsLocked(MeasureColumnAt(document, right)))
                ++right;
            const int runR = right - d.m;
            for (int i = d.m; runR > 0 && i < right; ++i)
                carry = WidenBy(d.view, MeasureColumnAt(document, i), -d.dx / runR + carry);
        }
        // At the opening barline the measures to its right have taken up the move, so the origin
        // shifts by the same amount to keep the right end in place.
        if (d.slot == 1)
            system->x += d.dx;
        return true;
    }
    if (d.slot == 1)
    {
        // The system's origin moves; the column before its first measure
        // (the template column for the score's first system) takes the
        // difference, and the first measure keeps its width.
        MeasureColumn* previous = MeasureColumnAt(document, system->firstMeasure - 1);
        // The previous column pays for the move, so it must be unlocked and still have a positive
        // width afterwards; otherwise neither the origin nor a width is touched.
        if (!previous || IsLocked(previous) || previous->width - d.dx <= 0)
        {
            win::MessageBeep(win::MB_ICONHAND);
            return false;
        }
        system->x += d.dx;
        WidenBy(d.view, previous, -d.dx);
        return true;
    }
    // A locked measure keeps its width, yet the drop counts as done, so the page is shown again
    // with the barline in its old place.
    if (IsLocked(before))
        return true;
    // Only the two neighbours change. What the left one could not take is withheld from the right
    // one: dx 50 with 20 unmet gives +30 and -30. In scroll view the right neighbour keeps its
    // width and the music after the barline shifts.
    const int carry = WidenBy(d.view, before, d.dx);
    if (!d.scroll && !closing)
        WidenBy(d.view, MeasureColumnAt(document, d.m), -d.dx + carry);
    return true;
}

// The number of the system's measures (after its first) whose start lies
// at or left of x.
int StartsPassed(ScoreView* view, ScoreSystem* system, int x)
{
    // The first measure is left out because its start is the opening barline being dragged. In
    // measures 5 to 8, an x between the starts of 7 and 8 gives 2.
    int n = 0;
    for (int i = system->firstMeasure + 1; i <= system->lastMeasure; ++i)
        if (SlotX(view, system, i - system->firstMeasure + 1) <= x)
            ++n;
    return n;
}

bool DropClosing(Drop d)
{
    ScoreSystem* system = d.system;
    if (d.scroll)
        return false;
    // The slot before the closing barline is the last measure. A drop to the right of its start
    // changes widths, one further left moves measures, and one left of the whole system moves
    // systems between pages.
    const int previousX = SlotX(d.view, system, d.slot - 1);
    const int startX = SlotX(d.view, system, 1);
    if (d.x > previousX)
    {
        const int limit = PageRightLimit(d.page, d.view);
        if (d.x < limit)
        {
            // An end set by hand inside the right limit is kept: the system is marked locked and
            // the slot's record gets the new end, relative to the system's origin.
            system->locked = 1;
            if (MeasureXRecord* end = MeasureXRecordAt(d.view, SystemRecordRow(system, d.view), d.slot))
                end->startX = d.x - system->x;
        }
        else
        {
            // At or beyond the limit the mark is cleared and the move is cut back. With limit
            // 5000, x 5100 and dx 300, the barline goes to 5000 and dx becomes 200.
            system->locked = 0;
            d.dx += limit - d.x;
            d.x = limit;
        }
        return WidthRule(d);
    }
    if (d.x >= startX)
    {
        // After the score's last measure there is no further system to take measures from, so the
        // drop is left to WidthRule, which refuses a position left of the last measure's start.
        if (d.m > d.document->measureCount)
            return WidthRule(d);
        // Counts the measures whose start the barline was dragged back over, beginning at 1
        // because the last one is already known to be passed. In measures 3 to 6, an x between the
        // starts of 4 and 5 gives k = 2, and that many measures are asked of the next system.
        int k = 1;
        for (int i = system->firstMeasure; i < system->lastMeasure; ++i)
            if (SlotX(d.view, system, i - system->firstMeasure + 1) > d.x)
                ++k;
        system->locked = 0;
        TakeMeasuresFromNextSystem(d.view, d.page, system, k, 0);
        return true;
    }
    const bool lastOfPage = system->next == nullptr;
    // Dragged left of the whole system, the barline pulls systems back a page. The page's first
    // system fills the page before; the last one fills this page from the next. A system in
    // between can do neither and only beeps.
    if (system->row == 0)
    {
        ScorePage* previous = PreviousPageOf(d.document, d.page);
        if (!previous)
            win::MessageBeep(win::MB_ICONASTERISK);
        else
            PullSystemsFromNextPage(d.document, d.view, previous, d.ctrl);
    }
    else if (!lastOfPage)
        win::MessageBeep(win::MB_ICONASTERISK);
    else
        PullSystemsFromNextPage(d.document, d.view, d.page, d.ctrl);
    return true;
}

bool DropOpening(Drop d)
{
    ScoreSystem* system = d.system;
    if (d.scroll)
        return false;
    // Beyond the system's right end the opening barline pushes systems on to the next page.
    const int endX = SlotX(d.view, system, system->lastMeasure - system->firstMeasure + 2);
    if (d.x > endX)
    {
        PushSystemsToNextPage(d.document, d.view, d.page, d.ctrl);
        return true;
    }
    const int n = StartsPassed(d.view, system, d.x);
    // While no measure start has been passed this is a plain width change, held at the page's left
    // limit. With limit 100, x 60 and dx -90, x becomes 100 and dx -50.
    if (n == 0)
    {
        const int limit = PageLeftLimit(d.page, d.view);
        if (d.x < limit)
        {
            d.dx += limit - d.x;
            d.x = limit;
        }
        return WidthRule(d);
    }
    ScorePage* previousPage = nullptr;
    ScoreSystem* previous = PreviousSystem(d.document, d.page, system, &previousPage);
    if (!previous)
    {
        win::MessageBeep(win::MB_ICONASTERISK);
        return true;
    }
    // The barline went past n measure starts, so that many measures come over from the previous
    // system, which must keep at least one. If n is 3 and it has 3 measures, it gives 2; if it has
    // only one, nothing moves.
    const int count = previous->lastMeasure - previous->firstMeasure + 1;
    const int give = std::min(n, count - 1);
    if (give < 1)
        return true;
    // Both systems get new contents, so an end fixed by hand no longer applies to either.
    previous->locked = 0;
    system->locked = 0;
    GiveMeasuresToNextSystem(d.view, previousPage, previous, give, 0);
    return true;
}

bool DropBarline(const Drop& d)
{
    ScoreSystem* system = d.system;
    if (d.m > system->lastMeasure)
        return DropClosing(d);
    if (d.m == system->firstMeasure)
        return DropOpening(d);
    // An inner barline dragged past the right end turns into a line break: measure m and all after
    // it go to the next system. With measures 3 to 8 and barline 6, that is 8 - 6 + 1 = 3
    // measures.
    const int endX = SlotX(d.view, system, system->lastMeasure - system->firstMeasure + 2);
    if (d.x > endX)
    {
        system->locked = 0;
        if (auto* next = static_cast<ScoreSystem*>(system->next))
            next->locked = 0;
        GiveMeasuresToNextSystem(d.view, d.page, system, system->lastMeasure - d.m + 1, 0);
        return true;
    }
    // Dragged past the left end, the measures before the barline go to the previous system. With
    // first measure 3 and barline 6 the slot is 4, so measures 3, 4 and 5 move.
    if (d.x < SlotX(d.view, system, 1))
    {
        ScorePage* previousPage = nullptr;
        ScoreSystem* previous = PreviousSystem(d.document, d.page, system, &previousPage);
        if (!previous)
        {
            win::MessageBeep(win::MB_ICONASTERISK);
            return true;
        }
        TakeMeasuresFromNextSystem(d.view, previousPage, previous, d.slot - 1, 0);
        return true;
    }
    return WidthRule(d);
}

// The leading gap: its handle moved by dx.
bool DropLeadingGap(ScoreView* view, MeasureColumn* column, SelectionGrip* handle, int dx)
{
    // The gap cannot go below zero. With a gap of 40 and dx -100 the handle is moved back by 60
    // and dx becomes -40, which leaves a gap of 0.
    if (dx < 0 && -dx > column->leadingGap)
    {
        const win::POINT back{-column->leadingGap - dx, 0};
        OffsetGrip(handle, &back);
        dx = -column->leadingGap;
    }
    else if (dx > 0 && dx >= column->width / 2)
    {
        // The gap may not grow by half the measure's width or more. The handles have already been
        // dragged, so they are marked stale to be placed afresh.
        win::MessageBeep(win::MB_ICONHAND);
        MarkViewsGripsStale(view->document);
        return false;
    }
    column->SetLeadingGap(static_cast<std::uint16_t>(column->leadingGap + dx));
    // The width changes by the opposite of the gap, so what the gap gains is taken from the
    // measure's own width.
    ChangeMeasureWidth(column, view, -dx, 0);
    ReformatMeasureColumn(column, view, 0, 0);
    return true;
}

void DropTrailingGap(ScoreView* view, ScoreSystem* system, MeasureColumn* column,
                     SelectionGrip* handle)
{
    const MeasureXRecord* record = MeasureXRecordOfMeasure(view, system, column->index);
    const int notesX = system->x + (record ? record->contentX : 0);
    // The handle's distance from where the notes start is the width being asked for. Closer than
    // kTrailingReach the request is ignored and the measure is only reformatted.
    const int e = handle->point.x - notesX;
    if (e >= kTrailingReach)
    {
        // Width gained is taken from the trailing gap, at most all of it. With width 1000 and gap
        // 200, a handle at 1100 gives width 1100 and gap 100; at 1300 the change is cut to 200,
        // giving width 1200 and gap 0.
        int d = e - column->width;
        if (column->trailingGap - d < 0)
            d = column->trailingGap;
        if (std::abs(d) > kTrailingSlack)
        {
            column->SetTrailingGap(static_cast<std::uint16_t>(column->trailingGap - d));
            ChangeMeasureWidth(column, view, d, 0);
        }
    }
    ReformatMeasureColumn(column, view, 0, 0);
}

// The end of every drop that reached the score: the page shown again with
// no barline handles in it (the view builds them again afterwards).
void ShowPageAgain(ScoreView* view, SelectionGrip* grip)
{
    SetViewLocationFromLocator(view, &grip->locator);
    MarkViewsLayoutStale(view->document);
    // OnSelected returns early while the flag is set, so showing the page adds no barline handles.
    // It has to be cleared again straight after, or DropAt would ignore later drops.
    gSuppressBarlineGrips = 1;
    ScoreView::SetCurrentPage(view, view->location.page);
    gSuppressBarlineGrips = 0;
    RepaintViewsSharingPages(view);
}

// ---- Commands ------------------------------------------------------------

// The undo step of a barline command, with the document's recording held
// (inner steps record nothing) until it ends, on every way out.
class CommandStep
{
  public:
    CommandStep(ScoreView* view, std::uint8_t code) : view_(view), code_(code)
    {
        // The step is opened before recording is suspended and closed after it is resumed, so the
        // suspension covers only the work in between.
        ScoreView::BeginUndoStep(view_, kUndoBarline, 0, code_);
        pool_ = view_->document->pool;
        if (pool_)
        {
            // The earlier value is kept rather than assumed to be 0, so a step begun while
            // recording was already suspended leaves it suspended.
            kept_ = pool_->undoSuspended;
            pool_->undoSuspended = 1;
        }
    }
    ~CommandStep()
    {
        if (pool_)
            pool_->undoSuspended = kept_;
        ScoreView::EndUndoStep(view_, kUndoBarline, 0, code_);
    }
    // A copy would end the undo step twice.
    CommandStep(const CommandStep&) = delete;
    CommandStep& operator=(const CommandStep&) = delete;

  private:
    ScoreView* view_;
    std::uint8_t code_;
    DocumentPool* pool_ = nullptr;
    std::uint8_t kept_ = 0;
};

void HideOrShow(MeasureColumn* self, ScoreDocument* document, ScoreSystem* system, int m)
{
    // The same column is hidden through a different bit depending on whether its barline opens the
    // system.
    const std::uint8_t bit = m == system->firstMeasure ? kOpeningHidden : MeasureColumn::kBarlineHidden;
    MeasureColumn* column = MeasureColumnAt(document, m);
    if (!column)
        return;
    // The state is read from self but written to the column of measure m. The column therefore
    // ends up opposite to self, whatever its own bit was.
    const bool had = (self->flagByte & bit) != 0;
    column->flagByte = static_cast<std::uint8_t>(had ? column->flagByte & ~bit : column->flagByte | bit);
    SetDocumentModified(document);
}

int CopyMeasureToClipboard(ScoreView* view, ScoreSystem* system, int m)
{
    ScoreDocument* document = view->document;
    SelectionRange range;
    // Staff numbers start at 1 here, and the last staff is raised to the first if needed, so the
    // range is never reversed.
    range.firstStaff = static_cast<std::uint8_t>(std::max(1, system->FirstVisibleStaff(document)));
    range.lastStaff = static_cast<std::uint8_t>(std::max<int>(range.firstStaff, system->LastVisibleStaff(document)));
    range.firstMeasure = range.lastMeasure = static_cast<std::uint16_t>(m);
    range.voiceMask = view->voiceMask;
    range.document = document;
    range.view = view;
    return CopyMeasureRange(view, range) ? 1 : 0;
}

// Trims the score after the barline: asks first when music would go.
void TrimAt(ScoreView* view, ScoreSystem* system, int m)
{
    ScoreDocument* document = view->document;
    if (view->scrollView)
    {
        char text[128] = {};
        User().String(kUsePageViewString, text, sizeof text);
        StatusMessage(1, text, win::MB_ICONASTERISK);
        return;
    }
    // Without music on this page or later ones nothing is trimmed. With music at or after measure
    // m the user is asked first; with only empty measures there, the trim goes ahead unasked.
    const int last = LastNonEmptyMeasure(document);
    ScorePage* page = view->location.page;
    const int pageFirst = page && page->firstSystem ? page->firstSystem->firstMeasure : 1;
    if (last < pageFirst)
        return;
    if (last >= m)
    {
        char text[256] = {};
        char caption[64] = {};
        User().String(kTrimWarningString, text, sizeof text);
        User().String(kCaptionString, caption, sizeof caption);
        if (view->MessageBox(text, caption, win::MB_YESNO | win::MB_ICONEXCLAMATION) != win::IDYES)
            return;
    }
    TrimScoreFromMeasure(view, system, m);
    // The location goes to the start of the score first, so it has a place there even if no page
    // is found for measure m - 1, the last one before the cut.
    SetViewLocationToPage(view, &document->firstPage);
    SetViewLocation(view, 1, 1);
    if (ScorePage* at = PageOfMeasure(document, m - 1))
    {
        SetViewLocationToPage(view, at);
        if (ScoreSystem* s = FindSystemOfMeasure(view, m - 1))
            SetViewLocationInSystem(view, s, 1, m - 1);
    }
}

// A kind command: the new byte and count, the trim, and the system's
// reformat when the barline changed.
void SetKind(ScoreView* view, ScoreSystem* system, int m, std::uint32_t command)
{
    ScoreDocument* document = view->document;
    MeasureColumn* column = MeasureColumnAt(document, m);
    if (!column)
        return;
    const std::uint8_t old = column->barlineByte;
    // The repeat count is worked out together with the byte, from the old values and from whether
    // the barline opens, divides or closes the system.
    const BarlineSetting set =
        NewBarlineSetting(command, old, column->repeatCount, SpotOf(system, m), m);
    column->barlineByte = set.byte;
    column->repeatCount = set.repeatCount;
    // A trim at a system's opening barline is not carried out; the new setting alone takes effect
    // there.
    if (command == BarlineCommand::Trim && m > system->firstMeasure)
    {
        TrimAt(view, system, m);
        // The trim gives the score new columns.
        column = MeasureColumnAt(document, m);
        if (!column)
            return;
    }
    SetDocumentModified(document);
    // Compared after the trim, against the column now at m. An unchanged byte needs no
    // reformatting, though the document stays marked as modified for the repeat count or the trim.
    if (old == column->barlineByte)
        return;
    // Only a change in the byte's upper four bits resets the leading gap to the document's
    // standard value: 0x10 to 0x20 does, 0x10 to 0x11 does not.
    if ((old >> 4) != (column->barlineByte >> 4) && m < system->lastMeasure)
        column->SetLeadingGap(
            static_cast<std::uint16_t>(document->settings.fixedMetrics[DocumentSettings::Beat0]));
    if (view->location.page)
        WithFormatting(document, kFormatSpaceAccidentals | kFormatSpreadChanges,
                       [&] { ReformatSystem(system, view, view->location.page); });
    MarkViewsLayoutStale(document);
}

class ViewBarlineEditing final : public BarlineEditing
{
  public:
    int OnSelected(MeasureColumn*, ScoreView* view) override
    {
        if (gSuppressBarlineGrips)
            return 1;
        if (!view || !view->document)
            return 1;
        // A column owns the barline at its left, so the one closing the selected measure belongs
        // to the next column.
        if (MeasureColumn* next = MeasureColumnAt(view->document, view->location.measureIndex + 1))
            ScoreView::AddObjectGrip(view, next);
        return 1;
    }

    void RefreshGrip(MeasureColumn* column, SelectionGrip* grip, int flag) override
    {
        gSuppressBarlineGrips = 0;
        ScoreView* view = ViewOf(grip);
        if (!view)
            return;
        DrawAtGrip(column, grip, flag);
        SelectionGrip* head = grip->ChainHead();
        // A chain without a foot handle has no line to cover, so nothing is invalidated.
        if (!head || !head->next)
            return;
        const win::RECT rect{std::min(head->point.x, head->next->point.x) - kRefreshMargin,
                             std::min(head->point.y, head->next->point.y) - kRefreshMargin,
                             std::max(head->point.x, head->next->point.x) + kRefreshMargin,
                             std::max(head->point.y, head->next->point.y) + kRefreshMargin};
        ScoreView::AddInvalidCoords(view, rect.left, rect.top, rect.right, rect.bottom, 0);
    }

    int EditProperties(MeasureColumn* column, ScoreView* view, SelectionGrip* grip) override
    {
        gSuppressBarlineGrips = 0;
        if (!view || !view->document)
            return 0;
        // The dialog works on the view's current location, which is therefore moved to the
        // barline's measure for the call and put back afterwards.
        PushViewLocation(view);
        if (grip)
            SetViewLocationFromLocator(view, &grip->locator);
        // The grip may name another measure than the column, and the column wins; the staff is
        // kept.
        if (!grip || grip->locator.measureIndex != column->index)
            SetViewLocation(view, view->location.staffIndex, column->index);
        // With the Move Barline tool the barline is shifted through the notes.
        const int result = MoveBarlineSelected()
                               ? RunShiftBarlinesDialog(view, view->location.measureIndex)
                               : RunBarlinesDialog(view, view->window);
        PopViewLocation(view);
        if (grip)
            grip->flags |= kGripViewAppliesDrag;
        return result == 1 ? 1 : 0;
    }

    void DrawDragImage(MeasureColumn*, SelectionGrip* grip, SelectionGrip* handle) override
    {
        ScoreView* view = ViewOf(grip);
        SelectionGrip* head = grip ? grip->ChainHead() : nullptr;
        if (!view || !head || !head->next || !handle)
            return;
        // The handles are chained in a fixed order: head, foot, leading, trailing. The last two
        // may be absent, so each is tested before use.
        SelectionGrip* foot = head->next;
        SelectionGrip* lead = foot->next;
        SelectionGrip* trail = lead ? lead->next : nullptr;
        const int part = handle->part;
        if (part == kWholeHandle || part == kFootHandle)
        {
            ScoreView::MoveTo(view, head->point.x, head->point.y, nullptr);
            ScoreView::LineTo(view, foot->point.x, foot->point.y);
            const ScoreSystem* system = head->locator.system;
            const bool closing = system && MeasureOf(head) > system->lastMeasure;
            // Gap lines go along only when the gaps move with the barline. They are left out for
            // the Move Barline tool, for a closing barline, and when the chain has no trailing
            // handle.
            if (MoveBarlineSelected() || closing || !trail)
                return;
            DottedLine(view, lead->point.x, lead->point.y, foot->point.y);
            DottedLine(view, trail->point.x, lead->point.y, foot->point.y);
        }
        else if (part == kTrailingHandle && trail)
            DottedLine(view, trail->point.x, lead->point.y, foot->point.y);
        else if (IsLeadingHandle(part) && lead)
            DottedLine(view, lead->point.x, lead->point.y, foot->point.y);
    }

    void DrawAtGrip(MeasureColumn*, SelectionGrip* grip, int) override
    {
        ScoreView* view = ViewOf(grip);
        SelectionGrip* head = grip ? grip->ChainHead() : nullptr;
        if (!view || !head || !head->next)
            return;
        const int m = MeasureOf(head);
        const MeasureColumn* column = MeasureColumnAt(view->document, m);
        const ScoreSystem* current = view->location.system;
        // Which hidden bit counts depends on the view's current system: the same measure is an
        // opening barline only if it comes first there.
        const bool opening = current && m == current->firstMeasure;
        const std::uint8_t bit = opening ? kOpeningHidden : MeasureColumn::kBarlineHidden;
        if (!column || (column->flagByte & bit))
            return;
        ScoreView::MoveTo(view, head->point.x, head->point.y, nullptr);
        ScoreView::LineTo(view, head->next->point.x, head->next->point.y);
    }

    void BeginDrag(MeasureColumn*, SelectionGrip* grip) override
    {
        gSuppressBarlineGrips = 0;
        ScoreView* view = ViewOf(grip);
        if (!view || !CtrlHeld())
            return;
        // With Ctrl held the head gives up its kGripViewAppliesDrag mark for this drag; DropAt
        // sets the mark again on the handle that is dropped.
        if (SelectionGrip* head = grip->ChainHead())
            head->flags &= static_cast<std::uint16_t>(~kGripViewAppliesDrag);
        ScoreView::InvalidateCurrentMeasure(view);
    }

    int DropAt(MeasureColumn*, SelectionGrip* grip, SelectionGrip* handle) override
    {
        // While the page is being shown again, a drop is reported as handled without touching the
        // score.
        if (gSuppressBarlineGrips)
            return 1;
        gSuppressBarlineGrips = 0;
        if (!grip || !handle)
            return 0;
        handle->flags |= kGripViewAppliesDrag;
        ScoreView* view = ViewOf(grip);
        ScoreDocument* document = DocumentOf(grip);
        const int m = MeasureOf(grip);
        MeasureColumn* column = document ? ColumnAt(document, m) : nullptr;
        // Nothing is changed without a running drag, for a handle let go exactly where it was
        // picked up, or for a locked measure.
        if (!view || !column || !view->dragging ||
            (handle->point.x == view->dragStart.x && handle->point.y == view->dragStart.y) ||
            IsLocked(column))
            return 0;
        SetViewLocationFromLocator(view, &grip->locator);
        ScoreSystem* system = grip->locator.system;
        const int dx = handle->point.x - view->dragStart.x;
        // Barlines move sideways only, so a purely vertical drag ends here as well.
        if (!system || dx == 0)
            return 0;
        if (MoveBarlineSelected())
        {
            MoveBarlineToX(view, column->index, handle->point.x, dx);
            ShowPageAgain(view, grip);
            return 1;
        }
        SetDocumentModified(document);
        const int part = handle->part;
        bool done = true;
        if (IsLeadingHandle(part))
            done = DropLeadingGap(view, column, handle, dx);
        else if (part == kTrailingHandle)
            DropTrailingGap(view, system, column, handle);
        else
        {
            ScorePage* page = grip->locator.page ? grip->locator.page : view->location.page;
            const Drop d{view,
                         document,
                         page,
                         system,
                         handle,
                         m,
                         m - system->firstMeasure + 1,
                         handle->point.x,
                         dx,
                         CtrlHeld() || part == kFootHandle,
                         view->scrollView != 0};
            // A false answer means the drop was refused, and the page is then not shown again.
            done = page && DropBarline(d);
        }
        if (!done)
            return 0;
        ShowPageAgain(view, grip);
        return 1;
    }

    void DragGrip(MeasureColumn*, SelectionGrip* focus, SelectionGrip* active,
                  const win::POINT* offset) override
    {
        gSuppressBarlineGrips = 0;
        SelectionGrip* head = focus ? focus->ChainHead() : nullptr;
        if (!head || !active || !offset)
            return;
        // The vertical part of the movement is dropped, which keeps the handles at their height on
        // the staff.
        const win::POINT delta{offset->x, 0};
        const int part = active->part;
        if (part == kWholeHandle || part == kFootHandle)
        {
            OffsetGrip(head, &delta);
            if (head->next)
                OffsetGrip(head->next, &delta);
        }
        else if (part == kTrailingHandle)
            OffsetGrip(active, &delta);
        else
        {
            ScoreDocument* document = DocumentOf(head);
            // The message only informs: the handles still follow the mouse, and DropAt later
            // refuses the locked measure.
            if (IsLocked(document ? ColumnAt(document, MeasureOf(head)) : nullptr))
                StatusMessage(0, kLockedText, win::MB_ICONASTERISK);
            // The leading gap may have several handles; all of them move by the same amount so
            // they stay in line.
            for (SelectionGrip* g = head; g; g = g->next)
                if (IsLeadingHandle(g->part))
                    OffsetGrip(g, &delta);
        }
        active->flags |= kGripViewAppliesDrag;
    }

    void SetCursor(MeasureColumn*, ScoreView*, int hitKind) override
    {
        gSuppressBarlineGrips = 0;
        if (hitKind == 0)
            win::SetCursor(gSizeWECursor);
        else if (hitKind == 1)
            win::SetCursor(gPointCursor);
        else
            win::SetCursor(gPenCursor);
    }

    int FollowOwner(MeasureColumn* column, SelectionGrip* grip) override
    {
        gSuppressBarlineGrips = 0;
        ScoreView* view = ViewOf(grip);
        ScoreDocument* document = view ? view->document : nullptr;
        // The closing barline of the score sits on the column after the last measure, which has no
        // notes to reformat.
        if (!document || column->index > document->measureCount)
            return 1;
        if (IsLocked(ColumnAt(document, MeasureOf(grip))))
        {
            StatusMessage(0, kLockedText, win::MB_ICONASTERISK);
            return 0;
        }
        const std::uint16_t flags = document->settings.layoutFlags;
        // Spreading is asked for only when both flags are set; either one alone gives 0.
        const int spread = (flags & kFormatSpreadChanges) && (flags & kFormatEngraver) ? 1 : 0;
        WithFormatting(document, kFormatSpaceAccidentals,
                       [&] { ReformatMeasureColumn(column, view, spread, 1); });
        // Spreading can reach beyond this measure, so every view of the system is redrawn;
        // otherwise the current measure is enough.
        if (flags & kFormatSpreadChanges)
            ScoreView::InvalidateSystemViews(view);
        else
            ScoreView::InvalidateCurrentMeasure(view);
        ScoreDocument::SetUndoOperation(document, kUndoReformat);
        gSuppressBarlineGrips = 0;
        MarkViewsGripsStale(document);
        grip->flags |= kGripViewAppliesDrag;
        return 1;
    }

    int DeleteSelected(MeasureColumn*, ScoreView* view, SelectionGrip* grip) override
    {
        gSuppressBarlineGrips = 0;
        ScoreDocument* document = view ? view->document : nullptr;
        if (!document || !grip)
            return 0;
        const int m = MeasureOf(grip);
        ScorePage* page = view->location.page;
        // A grip left from before another view deleted measures may name a
        // measure that is gone.
        if ((view->activeGrip && view->activeGrip->part > 0) || document->measureCount < 2 ||
            m < 1 || m > document->measureCount || !page || m > page->lastMeasure)
            return 0;
        // Plain numbers are kept instead of the page itself, because the deletion can change the
        // number of pages and measures.
        const int pageIndex = page->pageIndex;
        const int staff = view->location.staffIndex;
        const int measure = view->location.measureIndex;
        // The drag has to end before the measure its handles belong to is deleted.
        ScoreView::FinishDrag(view);
        DeleteMeasureRange(view, m, m);
        // The page and measure are held inside the shortened score: if page index 4 was the last
        // and four pages remain, the view goes to index 3.
        ScoreView::GoToPageIndex(view, std::min<int>(pageIndex, document->settings.pageCount - 1));
        SetViewLocation(view, staff, std::min(measure, document->measureCount));
        gSuppressBarlineGrips = 0;
        return 1;
    }

    int OnInsertKey(MeasureColumn*, ScoreView* view, SelectionGrip* grip) override
    {
        gSuppressBarlineGrips = 0;
        ScoreDocument* document = view ? view->document : nullptr;
        if (!document || (view->activeGrip && view->activeGrip->part > 0))
            return 0;
        const int m = grip ? MeasureOf(grip) : view->location.measureIndex;
        // One past the last measure is allowed, which appends a measure at the end.
        if (m < 1 || m > document->measureCount + 1)
            return 0;
        // Inserting at measure 1 puts a new column in first place. The bit is saved now and
        // written to whichever column is first afterwards.
        MeasureColumn* first = ColumnAt(document, 1);
        const std::uint8_t kept = first ? first->flagByte & kLeftOfStaffHidden : 0;
        // Ties and beams that cross the barline would otherwise run through the new measure.
        // Measure 1 has nothing before it to cut.
        if (m > 1)
            CutTiesAndBeamsAtBarline(view, m - 1);
        // Read before the insertion, since afterwards column m is the new measure and the old
        // number is no longer found there.
        const MeasureColumn* before = ColumnAt(document, m);
        const int following = before ? before->displayedNumber : 1;
        if (!InsertMeasures(document, m, 1))
            return 0;
        NumberInsertedMeasure(document, m, following);
        SetDocumentModified(document);
        if (MeasureColumn* one = ColumnAt(document, 1))
            one->flagByte = static_cast<std::uint8_t>((one->flagByte & ~kLeftOfStaffHidden) | kept);
        gSuppressBarlineGrips = 0;
        if (grip)
            grip->flags |= kGripViewAppliesDrag;
        RepaintViewsSharingPages(view);
        return 1;
    }

    int OnCommand(MeasureColumn* self, SelectionGrip* grip, SelectionGrip*, std::uint32_t command,
                  ObjectValue) override
    {
        ScoreView* view = ViewOf(grip);
        ScoreSystem* system = grip ? grip->locator.system : nullptr;
        if (!view || !view->document || !system)
            return 0;
        ScoreDocument* document = view->document;
        const int m = MeasureOf(grip);
        int result = 1;
        {
            // Every return from the switch also destroys step, so refused commands close their
            // undo step too.
            CommandStep step(view, command == kCopyMeasure ? kUndoCopyMeasure : kUndoBarlineKind);
            switch (command)
            {
            case kHideUnhide:
                if (gMarqueeCommandActive)
                    return 0;
                HideOrShow(self, document, system, m);
                break;
            case kInsertMeasure:
                // Recording is already suspended here, so the insertion becomes part of this
                // command's step.
                result = OnInsertKey(self, view, grip);
                break;
            case kCopyMeasure:
                if (!CopyMeasureToClipboard(view, system, m))
                    return 0;
                break;
            default:
                if (!IsBarlineKindCommand(command))
                    return 0;
                SetKind(view, system, m, command);
                break;
            }
            // Barline kinds, repeat counts and the measures themselves may have changed, so the
            // repeat analysis no longer holds.
            document->repeatsAnalysed = 0;
            // A command can leave the view's location in another system; it is then brought back
            // to the one the grip belongs to.
            if (view->location.system && view->location.system->row != system->row)
                SetViewLocationInSystem(view, system, view->location.staffIndex, system->lastMeasure);
            gSuppressBarlineGrips = 0;
            RepaintViewsSharingPages(view);
            grip->flags |= kGripViewAppliesDrag;
        }
        return result;
    }

  private:
    static void DottedLine(ScoreView* view, int x, int top, int bottom)
    {
        DrawingContext& dc = view->viewDC;
        // The previous pen is put back after the line, because the view's drawing context is
        // shared with other drawing.
        win::HGDIOBJ old = dc.SelectObject(CurrentColors().Pen(kGapLinePen));
        ScoreView::MoveTo(view, x, top, nullptr);
        ScoreView::LineTo(view, x, bottom);
        dc.SelectObject(old);
    }
};

ViewBarlineEditing gViewBarlineEditing;

} // namespace

void NumberInsertedMeasure(ScoreDocument* document, int m, int following)
{
    MeasureColumn* column = ColumnAt(document, m);
    if (!column)
        return;
    // Resetting comes first, as the displayed number is set afterwards.
    column->ResetAttributes();
    if (m > 1)
    {
        const MeasureColumn* previous = ColumnAt(document, m - 1);
        // A measure can stand for several in the count. After one displayed as 8 with 3 extra
        // measures the new one is 12, and the rest go on from 13.
        const int number = previous ? previous->displayedNumber + previous->extraMeasures + 1 : 1;
        column->displayedNumber = static_cast<std::uint16_t>(number);
        RenumberMeasuresFrom(document, m + 1, number + 1);
        return;
    }
    // Inserting numbered the measures from 1: the first one gets back the
    // number it had when that number is above 1.
    if (following > 1)
    {
        // If the old first measure showed 5, the new one gets 4 and the old one keeps 5.
        column->displayedNumber = static_cast<std::uint16_t>(following - 1);
        RenumberMeasuresFrom(document, m + 1, following);
    }
    else
    {
        // No smaller number is given out: an old first measure showing 1 passes the 1 to the new
        // measure and becomes 2.
        column->displayedNumber = static_cast<std::uint16_t>(following);
        RenumberMeasuresFrom(document, m + 1, following + 1);
    }
}

void RegisterBarlineEditing()
{
    // The object has static storage, so the pointer handed over stays valid until the program
    // ends.
    SetBarlineEditing(&gViewBarlineEditing);
}
