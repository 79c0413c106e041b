/*
 * Carries out commands on the marquee, the selection rectangle of a score view, and runs the tool
 * that draws it. OnCommand stores the grip's bounds in gMarqueeRect, handles deletion, staves,
 * part extraction and fonts itself, and passes commands it doesn't list to MarqueeGenericCommand,
 * which gives them to the objects whose grips lie in the rectangle. Helpers read that global, so
 * it must be set before they run. Several of them also move the view's location, which their
 * callers save and restore. MarqueeToolHandler arms the tool, takes a few keys and commands and
 * leaves the other events to EditMouseHandler.
 */
#include "model/ModeFlags.h"
#include "model/DocumentPool.h"
#include "model/MeasureColumn.h"
#include "model/ObjectChains.h"
#include "model/ObjectTypes.h"
#include "model/PrototypeTable.h"
#include "model/ScoreDocument.h"
#include "model/ScorePage.h"
#include "model/ScoreSystem.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "model/StaffOps.h"
#include "model/TextBearingObject.h"
#include "notes/BeamGroupObject.h"
#include "notes/BeamGroups.h"
#include "notes/ChordEditing.h"
#include "notes/NoteCommands.h"
#include "notes/TimedObject.h"
#include "render/HorizontalLayout.h"
#include "model/Positions.h"
#include "render/MeasureSpacing.h"
#include "render/PageGeometry.h"
#include "render/Primitives.h"
#include "render/Reformat.h"
#include "render/SelectionGrip.h"
#include "render/DocumentFonts.h"
#include "render/Fonts.h"
#include "model/UserServices.h"
#include "signs/ToolServices.h"
#include "text/FontDialogs.h"
#include "render/SpaceChanges.h"
#include "view/PaletteDefinitions.h"
#include "view/ToolActivation.h"
#include "view/DragOutline.h"
#include "view/EditMouseHandler.h"
#include "view/MarqueeObject.h"
#include "view/MarqueeSelection.h"
#include "view/ScoreView.h"
#include "view/PartExtraction.h"
#include "view/ToolPalette.h"
#include "view/ViewLocation.h"
#include "view/ViewServices.h"
#include "win/messages.h"
#include "win/window.h"

#include <algorithm>
#include <vector>

// Cleared at the start of each generic command. Once it is nonzero, the pass over the ring skips
// objects owned by a note or rest, so they don't get the same command again.
std::uint8_t gNotesHandled = 0;

namespace
{

constexpr std::uint8_t kUndoObjectEdit = 1;
constexpr std::uint8_t kUndoDeleteAll = 14;
constexpr std::uint8_t kUndoDeleted = 12;
constexpr std::uint8_t kUndoStaves = 4;
constexpr std::uint8_t kMarqueeCommandsUndoInsert = 1;
constexpr std::uint8_t kDragHandle = 2;
constexpr int kMarqueeCommandsStaffHeight = 512;
constexpr int kNoSelectionHint = 1068;
constexpr int kMarqueeStatus = 0;
constexpr int kArmPhase = 5;
constexpr std::uint16_t kApplyOnRelease = 0x0040;

// The marquee's clipboard commands.
constexpr std::uint32_t kCommandCut = 57635;
constexpr std::uint32_t kCommandCopy = 57634;
constexpr std::uint32_t kCommandCopyNotes = 40216;
constexpr std::uint32_t kCommandCopyToEnd = 42051;

// Ctrl+Move Left/Right/Up/Down carries the marquee by these offsets.
constexpr win::POINT kMarqueeFollows[4] = {{-16, 0}, {16, 0}, {0, -64}, {0, 64}};
// The four IDs must stay consecutive and in the order of kMarqueeFollows, because id - kFirstMove
// is the index: 42147 gives 2, which is {0, -64}, upward.
constexpr std::uint32_t kFirstMove = 42145;
constexpr std::uint32_t kLastMove = 42148;

// Types Delete All leaves to other paths (the notes go by rectangle).
constexpr std::uint32_t kKeptByDeleteAll[] = {
    ObjectType::Marquee,    ObjectType::MeasureColumn, ObjectType::System,
    ObjectType::StaffFocus, ObjectType::Accidental,    ObjectType::PageMargin,
    ObjectType::Note,       ObjectType::Rest,
};

win::HCURSOR ArrowCursor()
{
    return win::LoadCursor(nullptr, win::IDC_ARROW);
}

// The view's cursor and gToolCursor are kept equal; a null cursor is stored but not shown.
void ArrowForTool(ScoreView* view)
{
    view->cursor = ArrowCursor();
    gToolCursor = view->cursor;
    if (view->cursor)
        win::SetCursor(view->cursor);
}

// The entries of the view's ring (chain heads), in ring order.
std::vector<SelectionGrip*> RingEntries(ScoreView* view)
{
    // The pointers are copied out so that callers can run commands and deletions without following
    // ringNext through a ring that changes under them.
    std::vector<SelectionGrip*> out;
    // The ring closes on ringEnd, a member of the view and not a real entry, so the walk stops
    // there or at null.
    for (SelectionGrip* g = ScoreView::FirstGrip(view); g && g != &view->ringEnd; g = g->ringNext)
        out.push_back(g);
    return out;
}

// The chain of systems can run on into another page, so the page is compared; null in gives null
// out.
ScoreSystem* NextSystemOnPage(ScoreSystem* system)
{
    auto* next = system ? static_cast<ScoreSystem*>(system->next) : nullptr;
    return next && next->page == system->page ? next : nullptr;
}

// Null for a missing page or one without systems; the loop needs no extra test, since
// NextSystemOnPage accepts null.
ScoreSystem* MarqueeCommandsLastSystemOfPage(ScorePage* page)
{
    ScoreSystem* last = page ? page->firstSystem : nullptr;
    while (NextSystemOnPage(last))
        last = NextSystemOnPage(last);
    return last;
}

// Offsets lead to a staff's bottom line and y grows downward, so the top is 512 units less. With y
// 1000 and offset 600 the bottom is 1600 and the top 1088.
int StaffTop(const ScoreSystem* system, int staff)
{
    return system->staffOffsets[staff] + system->y - kMarqueeCommandsStaffHeight;
}

int StaffBottom(const ScoreSystem* system, int staff)
{
    return system->staffOffsets[staff] + system->y;
}

// The last staff, from the last visible one upward, whose bottom line is at
// or above bottom; 0 when none.
int LastStaffAbove(ScoreDocument* document, const ScoreSystem* system, int bottom)
{
    for (int s = system->LastVisibleStaff(document); s >= 1; --s)
        if (!system->IsStaffHidden(s) && StaffBottom(system, s) <= bottom)
            return s;
    return 0;
}

// The first measure of the system whose start lies right of x; with
// pastEnd the end of the system counts as the start of the measure after
// the last. 0 when none.
int FirstMeasureRightOf(ScoreView* view, ScoreSystem* system, int x, bool pastEnd = false)
{
    // With measures 5 to 8 and pastEnd, measure 9 is tried too: an x inside measure 8 gives 9, an
    // x at or beyond the system's end gives 0.
    const int last = system->lastMeasure + (pastEnd ? 1 : 0);
    for (int m = system->firstMeasure; m <= last; ++m)
        if (ScoreView::MeasureStartX(view, system, SystemSlotOfMeasure(system, m)) > x)
            return m;
    return 0;
}

int MeasureStart(ScoreView* view, ScoreSystem* system, int measure)
{
    return ScoreView::MeasureStartX(view, system, SystemSlotOfMeasure(system, measure));
}

// Either the marquee's own mark or a rectangle reaching all four page limits counts; one side
// short of its limit is enough to make it an ordinary rectangle.
bool WholePageRect(ScoreView* view, const win::RECT& r)
{
    ScorePage* page = view->location.page;
    if (view->ownMarquee.wholePage)
        return true;
    return r.left <= PageLeftLimit(page, view) && r.top <= PageTopLimit(page) &&
           r.right >= PageRightLimit(page, view) && r.bottom >= PageBottomLimit(page);
}

// The shown voices' notes and rests of the view's cell whose anchors lie
// in the rectangle are deleted; true when one was.
bool DeleteInCell(ScoreView* view, const win::RECT& rect)
{
    StaffMeasure* cell = view->location.staffMeasure;
    if (!cell)
        return false;
    bool lost = false;
    for (int v = 0; v < StaffMeasure::kVoices; ++v)
    {
        // Notes in hidden voices stay, even when they lie inside the rectangle.
        if (!ScoreView::IsVoiceVisible(view, v))
            continue;
        ScoreView::SetCurrentVoice(view, v);
        ScoreObject* last = cell->FirstInVoice(v);
        // The voice's last note or rest is looked up first because the deletion goes backward
        // through the chain.
        while (last && IsNoteOrRest(last->next))
            last = last->next;
        bool voiceLost = false;
        for (ScoreObject* o = last; o;)
        {
            // The predecessor is read before the deletion, since the links of o can't be relied on
            // afterwards. An object that is neither note nor rest ends the walk.
            ScoreObject* before = IsNoteOrRest(o->previous) ? o->previous : nullptr;
            win::POINT at{};
            if (static_cast<TimedObject*>(o)->AnchorPoint(view, &at) &&
                PointInMarqueeRect(rect, at))
            {
                DeleteNoteOrChord(view, o, 0, v);
                voiceLost = true;
            }
            o = before;
        }
        if (voiceLost)
        {
            // The chain is repaired once per voice, after all of its deletions, and only if
            // something was deleted.
            cell->RepairVoiceChain(v);
            lost = true;
        }
    }
    if (lost)
        ScoreView::InvalidateCurrentMeasure(view);
    return lost;
}

bool MeasureEmpty(ScoreDocument* document, int measure)
{
    // Staves count from 1; staff 0, whose measure leads RespaceMeasure to the column, isn't looked
    // at. A missing staff or cell counts as empty.
    for (int s = 1; s <= document->staffCount; ++s)
        if (Staff* staff = document->StaffAt(s))
            if (StaffMeasure* cell = staff->MeasureAt(measure); cell && !cell->VoicesEmpty())
                return false;
    return true;
}

// An emptied measure keeps its width with uniform spacing; one that only
// lost notes is formatted again.
void RespaceMeasure(ScoreView* view, int measure, bool deleted)
{
    ScoreDocument* document = view->document;
    StaffMeasure* master = StaffMeasureAt(document, 0, measure);
    MeasureColumn* column = master ? master->column : nullptr;
    if (!column)
        return;
    // This test comes before the one for deleted, so a measure that was already empty also gets
    // uniform spacing.
    if (MeasureEmpty(document, measure))
    {
        // Each segment is unlinked before it is freed, so column->spacing never points to a freed
        // one and ends up null.
        while (SpacingSegment* segment = column->spacing)
        {
            column->spacing = segment->next;
            if (document->pool)
                document->pool->Free(segment);
        }
        // The rate spreads the column's length over its present width: width 500 and length 1000
        // give half of kRateOne. The product is formed in 64 bits so that it can't overflow, and a
        // zero length is skipped because it is the divisor.
        if (column->length)
            column->SetSpacingRate(static_cast<std::uint16_t>(
                static_cast<long long>(column->width) * MeasureColumn::kRateOne / column->length));
        UpdateMeasureWidth(column);
        return;
    }
    if (!deleted)
        return;
    // A reference into the document's own settings: kFormatEngraver is cleared for this one
    // reformat and the saved value must be put back, or the whole document would lose the flag.
    std::uint16_t& flags = document->settings.layoutFlags;
    const std::uint16_t saved = flags;
    flags = static_cast<std::uint16_t>(flags & ~kFormatEngraver);
    ReformatMeasureColumn(column, view, 0, 1);
    flags = saved;
}

// The current system's measures the rectangle reaches are repainted.
void InvalidateMeasuresInRect(ScoreView* view, const win::RECT& rect)
{
    ScoreSystem* system = view->location.system;
    if (!system)
        return;
    // Finds the first measure starting right of the rectangle's left edge. The one before it may
    // reach into the rectangle, so the next test steps back. With starts at 100, 400 and 700 and a
    // left edge at 450, the third is found and the second taken.
    int first = FirstMeasureRightOf(view, system, rect.left);
    if (first == 0)
        return;
    if (first > system->firstMeasure &&
        ScoreView::MeasureStartX(view, system, SystemSlotOfMeasure(system, first - 1)) < rect.left)
        --first;
    // Kept in a local because SetViewLocation changes the view's location in the loop; the caller
    // restores that location.
    const int staff = view->location.staffIndex;
    for (int m = first; m <= system->lastMeasure; ++m)
    {
        if (ScoreView::MeasureStartX(view, system, SystemSlotOfMeasure(system, m)) >= rect.right)
            break;
        SetViewLocation(view, staff, m);
        ScoreView::InvalidateCurrentMeasure(view);
    }
}

// Insert Space or Delete Space at the cursor in the current voice.
int ChangeSpaceAtCursor(ScoreView* view, bool insert)
{
    // Works in the cell at the view's location and reports 1 in either case, so the key or command
    // counts as handled.
    StaffMeasure* cell = view->location.staffMeasure;
    if (insert)
        InsertSpaceAtCursor(cell, view, ScoreView::CurrentVoice(view));
    else
        DeleteSpaceAtCursor(cell, view, ScoreView::CurrentVoice(view));
    return 1;
}

bool PointerToolArmed(ScoreView* view)
{
    return view->toolArmed && view->toolKind == ObjectType::Marquee;
}

void ArmPointer(const ToolRecord* tool)
{
    ActivateTool(ObjectType::Marquee, ArrowCursor(), 1, nullptr,
                          tool ? static_cast<int>(tool->stringId) : kMarqueeStatus);
}

// Escape zooms so that the focused object's bounds fill the view.
int ZoomToFocus(ScoreView* view)
{
    if (!view->dragging || !view->focusGrip)
        return 1;
    // The bounds are copied before the drag ends, because the focus grip isn't to be relied on
    // after EndDragAndFinish.
    win::RECT r = view->focusGrip->bounds;
    NormalizeRect(&r);
    ScoreView::EndDragAndFinish(view);
    const int rows = (r.bottom - r.top) / 128;
    // Bounds under 128 units high give no level to divide by: one step in.
    if (rows <= 0)
    {
        ZoomStep(view, 1);
        return 0;
    }
    // The level is the number of pixels for 128 units of height. Bounds 1280 units high make 10
    // rows; a client area of 600 pixels then gives level 60.
    const int pixels = view->clientRect.bottom - view->clientRect.top;
    SetZoomAndOrigin(view, r.left, r.top, pixels / rows);
    return 0;
}

bool TakesFontChange(ScoreView* view, SelectionGrip* g, bool winFont)
{
    const std::uint32_t type = g->object ? g->object->typeId : 0;
    const bool text = type == ObjectType::TextLine || type == ObjectType::Lyric ||
                      type == ObjectType::ChordSymbol || type == ObjectType::Text ||
                      type == ObjectType::StaffLabel || type == ObjectType::Tuplet;
    // The grip's point decides, not its bounds, so a text that only reaches into the rectangle
    // isn't changed.
    if (!text || !PointInMarqueeRect(gMarqueeRect, g->point))
        return false;
    // These three types refuse a choice from kWinFontTable; text lines, lyrics and tuplets accept
    // it.
    if (winFont && (type == ObjectType::Text || type == ObjectType::StaffLabel ||
                    type == ObjectType::ChordSymbol))
        return false;
    // A text owned by a note or rest follows its voice: it is left alone while that voice is
    // hidden. Texts with other owners have no such condition.
    return g->object->OwnerKind() != OwnerKindOf::NoteOrRest ||
           ScoreView::IsVoiceVisible(view, g->locator.voice);
}

// Change Font: the texts inside the rectangle take the Select Font choice.
void ChangeFontInRect(ScoreView* view)
{
    ScoreDocument* document = view->document;
    FontChoice choice{};
    FillFontChoice(document, kQuickFontTable, 0, 0, &choice);
    // Raised only while the dialog runs and lowered before the result is tested, so a cancelled
    // dialog doesn't leave it set.
    gFontDialogForObject = 1;
    const int result = RunSelectFontDialog(view, &choice);
    gFontDialogForObject = 0;
    if (result != kFontDialogOk)
        return;
    User().ShowTextToolbarFont(&choice);
    const bool winFont = choice.table == kWinFontTable;
    for (SelectionGrip* g : RingEntries(view))
    {
        if (!TakesFontChange(view, g, winFont))
            continue;
        auto* text = static_cast<TextBearingObject*>(g->object);
        // Each text supplies its own current choice to go with the new one, and the document is
        // marked modified only when ApplyFontChoice reports success.
        FontChoice current{};
        text->FillChoice(document, &current);
        if (text->ApplyFontChoice(document, &current, &choice))
            SetDocumentModified(document);
    }
}

} // namespace

// Turns a page rectangle into a range of staves and measures; only staves and measures that fit
// inside count, apart from the whole-page and system-start cases. A 0 result may leave document,
// view and voiceMask already written in the range, so callers must go by the result and not by the
// fields.
int CollectObjectsInRect(ScoreView* view, SelectionRange* range, int left, int top, int right,
                         int bottom)
{
    if (!view || !view->document || !range)
        return 0;
    ScorePage* page = view->location.page;
    ScoreDocument* document = view->document;
    if (!page || !page->firstSystem || !view->location.system)
        return 0;
    range->document = document;
    range->view = view;
    range->voiceMask = view->voiceMask;
    const win::RECT rect{left, top, right, bottom};
    // For a whole page the measures run from the first system to the last, while the first staff
    // comes from the system at the view's location and the last staff from the page's last system.
    if (WholePageRect(view, rect))
    {
        ScoreSystem* last = MarqueeCommandsLastSystemOfPage(page);
        range->firstStaff = static_cast<std::uint8_t>(view->location.system->FirstVisibleStaff(document));
        range->lastStaff = static_cast<std::uint8_t>(last->LastVisibleStaff(document));
        range->firstMeasure = static_cast<std::uint16_t>(page->firstSystem->firstMeasure);
        range->lastMeasure = static_cast<std::uint16_t>(last->lastMeasure);
        return 1;
    }
    if (right <= left || bottom <= top)
        return 0;
    ScoreSystem* start = page->firstSystem;
    // Skips systems without staff offsets and those whose last visible staff begins above the
    // rectangle; the range starts in the first one left.
    while (start && (!start->staffOffsets ||
                     StaffTop(start, start->LastVisibleStaff(document)) < top))
        start = NextSystemOnPage(start);
    if (!start)
        return 0;
    int firstStaff = 0;
    // The loop ends at the first visible staff whose top line lies below the rectangle's top edge.
    // A top line exactly on the edge doesn't count.
    for (int s = 1; s <= document->staffCount && !firstStaff; ++s)
        if (!start->IsStaffHidden(s) && StaffTop(start, s) > top)
            firstStaff = s;
    if (!firstStaff || StaffTop(start, firstStaff) > bottom)
        return 0;
    int lastStaff = LastStaffAbove(document, start, bottom);
    ScoreSystem* lastSystem = start;
    int systems = 1;
    // A later system is included when the bottom line of its last visible staff is within the
    // rectangle. The last staff is then measured again there, as the lower edge falls in that
    // system.
    for (ScoreSystem* s = NextSystemOnPage(start); s; s = NextSystemOnPage(s))
        if (s->staffOffsets && StaffBottom(s, s->LastVisibleStaff(document)) <= bottom)
        {
            lastSystem = s;
            ++systems;
        }
    if (lastSystem != start)
        lastStaff = LastStaffAbove(document, lastSystem, bottom);
    const int firstMeasure = FirstMeasureRightOf(view, start, left);
    if (!firstMeasure)
        return 0;
    // The measure containing the right edge is left out, hence the 2. With measures 1 to 4
    // starting at 0, 100, 200 and 300 and ending at 400, edges 50 and 350 give first 2, pastRight
    // 5 and last 3. A right edge beyond the end gives pastRight 0 and last 4.
    const int pastRight = FirstMeasureRightOf(view, start, right, true);
    const int lastMeasure = (pastRight ? pastRight : start->lastMeasure + 2) - 2;
    range->firstStaff = static_cast<std::uint8_t>(firstStaff);
    range->lastStaff = static_cast<std::uint8_t>(lastStaff);
    range->firstMeasure = static_cast<std::uint16_t>(firstMeasure);
    if (left < MeasureStart(view, start, start->firstMeasure) &&
        right < MeasureStart(view, start, start->firstMeasure + 1))
    {
        // Over the system's beginning: whole systems.
        range->firstMeasure = static_cast<std::uint16_t>(start->firstMeasure);
        // Only when every visible staff is covered does the range take staves 1 to staffCount,
        // hidden ones included, and run to the end of the last system.
        const bool allStaves = firstStaff <= start->FirstVisibleStaff(document) &&
                               lastStaff >= lastSystem->LastVisibleStaff(document);
        if (allStaves)
        {
            range->lastMeasure = static_cast<std::uint16_t>(lastSystem->lastMeasure);
            range->firstStaff = 1;
            range->lastStaff = static_cast<std::uint8_t>(document->staffCount);
        }
        else if (systems == 1)
            range->lastMeasure = static_cast<std::uint16_t>(start->lastMeasure);
        else
        {
            // With some staves uncovered the range ends one system before lastSystem. The walk is
            // sure to meet lastSystem, because more than one system means it was found on this
            // page after start.
            ScoreSystem* beforeLast = start;
            while (NextSystemOnPage(beforeLast) != lastSystem)
                beforeLast = NextSystemOnPage(beforeLast);
            range->lastMeasure = static_cast<std::uint16_t>(beforeLast->lastMeasure);
        }
        return 1;
    }
    // No whole measure fits: with the same starts, edges 110 and 190 give first 3 and last 1.
    if (lastMeasure < firstMeasure)
        return 0;
    range->lastMeasure = static_cast<std::uint16_t>(lastMeasure);
    // Over several systems the staves run down to the starting system's last visible one, whatever
    // staff the lower edge reached.
    if (systems > 1)
        range->lastStaff = static_cast<std::uint8_t>(start->LastVisibleStaff(document));
    return 1;
}

// Works only while the pointer is the main tool; with another tool the user gets a hint with a
// beep and the result is 0. Any drag is ended before the grips are searched.
int StaffRangeInRect(ScoreView* view, const win::RECT* rect, int* firstStaff, int* lastStaff)
{
    if (!view || !rect)
        return 0;
    if (CurrentMainTool() != kPointerButton)
    {
        char hint[128] = {};
        User().String(kNoSelectionHint, hint, sizeof hint);
        User().HintBeep(hint);
        return 0;
    }
    ScoreView::EndDragAndFinish(view);
    return StaffFocusRangeInRect(view, rect, firstStaff, lastStaff);
}

int StaffFocusRangeInRect(ScoreView* view, const win::RECT* rect, int* firstStaff, int* lastStaff)
{
    if (!view || !rect)
        return 0;
    // The starting values lie outside the staff numbers 1 to 128, so if no grip matches they
    // remain and the test after the loop returns 0.
    int low = 129, high = 0;
    for (SelectionGrip* g : RingEntries(view))
    {
        if (!g->object || g->object->typeId != ObjectType::StaffFocus)
            continue;
        // A staff counts by the middle of its hit rectangle's left edge: left 40, top 100 and
        // bottom 300 give the point (40, 200).
        const win::POINT at{g->hitRect.left, (g->hitRect.top + g->hitRect.bottom) / 2};
        if (!PointInMarqueeRect(*rect, at))
            continue;
        low = std::min(low, static_cast<int>(g->locator.staffIndex));
        high = std::max(high, static_cast<int>(g->locator.staffIndex));
    }
    if (low > 128 || high < 1)
        return 0;
    // Either output may be null; Insert Staff, for one, asks only for the first staff.
    if (firstStaff)
        *firstStaff = low;
    if (lastStaff)
        *lastStaff = high;
    return 1;
}

// Moves the view's location through the page and leaves it at the last cell visited, so a caller
// that needs its location must push it first. The voice mask is restored here.
void ScoreView::DeleteNotesInRect(ScoreView* view, const win::RECT* rect)
{
    if (!view || !view->document || !rect)
        return;
    ScorePage* page = view->location.page;
    ScoreSystem* last = MarqueeCommandsLastSystemOfPage(page);
    if (!page || !page->firstSystem || !last)
        return;
    ScoreDocument* document = view->document;
    const std::uint8_t voiceMask = view->voiceMask;
    // Every staff of every measure on the page is visited; the rectangle is applied to each note's
    // anchor in DeleteInCell. Respacing waits until all staves of a measure are done, since they
    // share one column.
    for (int m = page->firstSystem->firstMeasure; m <= last->lastMeasure; ++m)
    {
        bool deleted = false;
        for (int s = 1; s <= document->staffCount; ++s)
        {
            SetViewLocation(view, s, m);
            // The call stands left of the || on purpose: the other way round, the first deletion
            // would short-circuit it and the remaining staves would keep their notes.
            deleted = DeleteInCell(view, *rect) || deleted;
        }
        RespaceMeasure(view, m, deleted);
    }
    view->voiceMask = voiceMask;
}

// Sets up the view's own marquee without touching a note; later commands find the notes through
// the rectangle. The caller's rectangle is copied and normalized, so width and height come out
// nonnegative even for one drawn up or to the left.
void ScoreView::SelectNotesInRect(ScoreView* view, const win::RECT* rect)
{
    if (!view || !rect)
        return;
    MarqueeObject& marquee = view->ownMarquee;
    win::RECT r = *rect;
    NormalizeRect(&r);
    const win::POINT corner{r.left, r.top};
    PointsToPagePositions(view, &marquee.anchor, &corner, 1);
    marquee.width = r.right - r.left;
    marquee.height = r.bottom - r.top;
    marquee.pageRect = r;
    // What the marquee selects is what it shows: the rectangle counts as
    // shown until it is dropped.
    marquee.shown = r;
    // Both sides must reach kLargeSize; a long but narrow rectangle isn't large.
    marquee.large = marquee.width >= MarqueeObject::kLargeSize &&
                            marquee.height >= MarqueeObject::kLargeSize
                        ? 1
                        : 0;
    gMarqueeRect = r;
}

// Does in code what dragging a handle does by mouse: the first grip from the focus grip onward
// that is a resize handle becomes the active one and takes one drag step by dx and dy. Returns 0
// when there is no such grip.
int ScoreView::GrabResizeHandle(ScoreView* view, int dx, int dy)
{
    if (!view || !view->focusGrip)
        return 0;
    SelectionGrip* handle = view->focusGrip;
    while (handle && !(handle->flags & kGripResizeHandle))
        handle = handle->next;
    if (!handle)
        return 0;
    view->activeGrip = handle;
    view->dragOffset = {dx, dy};
    ScoreView::ApplyDragStep(view);
    return 1;
}

// Deletes in two passes: first the signs and texts whose grips lie in the rectangle, each through
// its type's prototype, then the notes and rests by their anchors. The whole is enclosed in one
// undo step.
int MarqueeObject::DeleteSelected(ScoreView* view, ScoreObject*, ObjectValue gripValue, ObjectValue)
{
    auto* grip = reinterpret_cast<SelectionGrip*>(gripValue);
    if (!grip || !view || !view->document)
        return 0;
    PushViewLocation(view);
    gMarqueeRect = grip->bounds;
    NormalizeRect(&gMarqueeRect);
    ScoreView::BeginUndoStep(view, kUndoObjectEdit, static_cast<std::uint8_t>(typeId), kUndoDeleted);
    SetDocumentModified(view->document);
    // Objects are gathered before any is deleted, so the ring isn't read while deletions alter it.
    std::vector<ScoreObject*> doomed;
    for (SelectionGrip* g : RingEntries(view))
        if (g->object && GripInMarqueeRect(gMarqueeRect, g) &&
            std::find(std::begin(kKeptByDeleteAll), std::end(kKeptByDeleteAll),
                      g->object->typeId) == std::end(kKeptByDeleteAll))
            doomed.push_back(g->object);
    for (ScoreObject* object : doomed)
    {
        // The grip is looked up afresh for each object, because an earlier deletion may have taken
        // this one or its grip along; without a grip it is passed over.
        SelectionGrip* g = ScoreView::FindObjectGrip(view, object);
        // A type without a prototype has no class operation to delete with.
        ScoreObject* prototype = PrototypeOfType(object->typeId);
        if (!g || !prototype)
            continue;
        PushViewLocation(view);
        SetViewLocationFromLocator(view, &g->locator);
        prototype->DeleteSelected(view, object, reinterpret_cast<ObjectValue>(g),
                                  reinterpret_cast<ObjectValue>(g));
        PopViewLocation(view);
    }
    ArrowForTool(view);
    ScoreView::DeleteNotesInRect(view, &gMarqueeRect);
    PopViewLocation(view);
    // Repainting moves the location from measure to measure, so it gets its own push and pop and
    // starts from the location the user had.
    PushViewLocation(view);
    InvalidateMeasuresInRect(view, gMarqueeRect);
    PopViewLocation(view);
    if (view->focusGrip)
        view->focusGrip->flags |= kApplyOnRelease;
    ScoreView::EndChangeAndUnfocus(view, kUndoDeleteAll, ObjectType::Marquee, kUndoDeleted);
    MarkViewsGripsStale(view->document);
    return 1;
}

// Returns 0 when the command doesn't apply, as for Delete All or Change Font without a visible
// marquee. Staff insertion and part extraction return 1 even when nothing came of them, which ends
// the command's handling.
int MarqueeObject::OnCommand(SelectionGrip* grip, SelectionGrip*, std::uint32_t command,
                             ObjectValue parameter)
{
    ScoreView* view = grip ? grip->View() : nullptr;
    if (!view || !view->document)
        return 0;
    gMarqueeRect = grip->bounds;
    const bool visible = wholePage || (!(shown.right <= shown.left || shown.bottom <= shown.top) &&
                                       width >= kShownSize && height >= kShownSize);
    switch (command & 0xffff)
    {
    case kCommandDeleteAll:
        if (!visible)
            return 0;
        DeleteSelected(view, this, reinterpret_cast<ObjectValue>(grip),
                       reinterpret_cast<ObjectValue>(grip));
        grip->flags |= kApplyOnRelease;
        return 1;
    case kCommandCut:
    case kCommandCopy:
    case kCommandCopyNotes:
    case kCommandCopyToEnd:
        return OnClipboardCommand(grip, command);
    case kCommandInsertAbove:
    case kCommandInsertBelow:
    {
        int first = 0;
        // The range is found before the undo step begins, so a refusal leaves no step open. Only
        // the first staff matters for the insertion.
        if (!StaffRangeInRect(view, &gMarqueeRect, &first, nullptr))
            return 1;
        ScoreView::BeginUndoStep(view, kUndoStaves, 0, kMarqueeCommandsUndoInsert);
        InsertStaff(view->document, view, command & 0xffff, first);
        SetViewLocationAtMouse(view);
        RepaintViewsSharingPages(view);
        ScoreView::EndUndoStep(view, kUndoStaves, 0, kMarqueeCommandsUndoInsert);
        return 1;
    }
    case kCommandExtractPart:
        // Without a part the selection stays for another try.
        if (!ExtractPart(view, &gMarqueeRect))
            return 1;
        // The view is sent to staff 1 of the document's first measure, and then the page's grips
        // are refreshed.
        if (ScoreSystem* first = view->document->firstPage.firstSystem)
            SetViewLocation(view, 1, first->firstMeasure);
        ScoreView::RefreshPageGrips(view, 0);
        return 1;
    case kCommandChangeFont:
        if (!visible)
            return 0;
        ChangeFontInRect(view);
        return 1;
    case kCommandMarqueeNothing:
        return 1;
    case kCommandHelp:
        return ScoreObject::OnCommand(grip, grip, command, parameter);
    default:
        return MarqueeGenericCommand(view, command, static_cast<std::uint32_t>(parameter));
    }
}

int MarqueeObject::FollowOwner(ObjectValue gripValue, ObjectValue, ObjectValue, ObjectValue)
{
    auto* grip = reinterpret_cast<SelectionGrip*>(gripValue);
    ScoreView* view = grip ? grip->View() : nullptr;
    if (!view)
        return 0;
    // OnCommand has no case for this command, so it goes on to MarqueeGenericCommand and reaches
    // the objects inside the rectangle.
    OnCommand(grip, grip, kCommandResetPositions, ObjectType::Marquee);
    // A whole-page marquee is dropped after the reset, while a drawn one stays. The mark is
    // cleared after DropAt, which therefore still finds it set.
    if (wholePage)
    {
        grip->flags |= kApplyOnRelease;
        DropAt(grip, 0);
        wholePage = 0;
        ScoreView::EndChangeAndUnfocus(view, kUndoDeleteAll, ObjectType::Marquee, 11);
        RepaintViewsSharingPages(view);
    }
    return 1;
}

// Sends one command to the beam group of the first note found, then to each other object whose
// grip lies in gMarqueeRect. The result is 1 if at least one of them handled it.
int MarqueeGenericCommand(ScoreView* view, std::uint32_t command, std::uint32_t typeId)
{
    if (!view || !view->document || !view->document->pool)
        return 0;
    DocumentPool* pool = view->document->pool;
    // The former value is kept and put back at the end, so a caller that had already raised the
    // flag finds it still raised.
    const std::uint8_t suspended = pool->undoSuspended;
    pool->undoSuspended = 1;
    gMarqueeCommandActive = 1;
    gNotesHandled = 0;
    int result = 0;
    // The first note serves only to find its beam group. The ring pass skips beam groups, so the
    // group doesn't get the command a second time.
    if (ScoreObject* first = ScoreView::IterateMarqueeNotes(view, kWalkSingle))
    {
        BeamGroupObject* group = FindBeamGroup(view, first);
        ScoreView::IterateMarqueeNotes(view, -1);
        if (group)
            result = NoteCommand(group, view, command);
    }
    for (SelectionGrip* g : RingEntries(view))
    {
        ScoreObject* object = g->object;
        if (!object || object->typeId == ObjectType::Marquee ||
            object->typeId == ObjectType::BeamGroup || !GripInMarqueeRect(gMarqueeRect, g))
            continue;
        if (gNotesHandled && object->OwnerKind() == OwnerKindOf::NoteOrRest)
            continue;
        // Each object gets the command with the view placed at its own locator; the pop keeps one
        // object's place from carrying over to the next.
        PushViewLocation(view);
        SetViewLocationFromLocator(view, &g->locator);
        result |= object->OnCommand(g, g, command, typeId);
        PopViewLocation(view);
    }
    gMarqueeCommandActive = 0;
    ArrowForTool(view);
    view->dragging = kDragHandle;
    if (result)
    {
        // Each command marks the document itself when it changes something.
        view->ownMarquee.InvalidateArea(view, &gMarqueeRect);
        const std::uint32_t id = command & 0xffff;
        // GetKeyState is negative while the key is down. The marquee follows its moved contents
        // only with Ctrl held and only for the four move commands.
        if (win::GetKeyState(win::VK_CONTROL) < 0 && id >= kFirstMove && id <= kLastMove)
        {
            const win::POINT by = kMarqueeFollows[id - kFirstMove];
            ScoreView::GrabResizeHandle(view, by.x, by.y);
            // The handle step has moved the marquee, so the global rectangle is taken from it
            // again; otherwise the next command would search the old place.
            gMarqueeRect = view->ownMarquee.pageRect;
            view->dragging = kDragHandle;
        }
    }
    pool->undoSuspended = suspended;
    return result ? 1 : 0;
}

int MarqueeToolHandler(ScoreView* view, int phase, const ToolRecord* tool, win::HWND window,
                       win::UINT message, win::WPARAM wParam, win::LPARAM lParam)
{
    if (!view)
        return 0;
    // An event that arrives before the tool is armed only arms it: the handler returns 0 and the
    // event itself goes no further here.
    if (phase == kToolEvent && !PointerToolArmed(view))
        phase = kArmPhase;
    if (phase == kToolPicked || phase == kArmPhase)
    {
        ArmPointer(tool);
        return 0;
    }
    if (phase == kToolDropped)
        DeactivateTool();
    if (phase != kToolEvent)
        return 0;
    view->cursor = ArrowCursor();
    MarqueeObject& marquee = view->ownMarquee;
    const std::uint32_t id = win::LOWORD(wParam);
    switch (message)
    {
    case win::WM_LBUTTONDOWN:
        // With the whole page selected, a click only drops the selection and doesn't start a new
        // rectangle; mouse moves are swallowed as well.
        if (marquee.wholePage)
        {
            marquee.wholePage = 0;
            ScoreView::EndDragAndFinish(view);
            return 1;
        }
        break;
    case win::WM_MOUSEMOVE:
        if (marquee.wholePage)
            return 1;
        break;
    case win::WM_KEYDOWN:
        if (wParam == win::VK_ESCAPE && !view->scrollView)
            return ZoomToFocus(view);
        // Insert and Delete change space only with nothing dragged or under the mouse. Otherwise
        // they go to EditMouseHandler like other keys.
        if ((wParam == win::VK_INSERT || wParam == win::VK_DELETE) && !view->dragging &&
            !view->hoverGrip)
            return ChangeSpaceAtCursor(view, wParam == win::VK_INSERT);
        break;
    case win::WM_COMMAND:
        if (id == kCommandInsertSpace || id == kCommandDeleteSpace)
            return ChangeSpaceAtCursor(view, id == kCommandInsertSpace);
        if (id == kCommandSelectAll)
        {
            if (marquee.wholePage)
                return 1;
            // The drag is ended first and the mark set afterwards. The command is then passed on
            // as a left-button press; since the switch has already been entered, its
            // WM_LBUTTONDOWN case can't clear the new mark.
            ScoreView::EndDragAndFinish(view);
            marquee.wholePage = 1;
            message = win::WM_LBUTTONDOWN;
        }
        break;
    default:
        break;
    }
    return EditMouseHandler(view, window, message, wParam, lParam);
}
