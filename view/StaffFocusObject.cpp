/*
 * Lets a user drag, swap, hide, insert, delete and set up one staff of a system through a grip on
 * the system's left edge. AddGrips builds the focus from the view's current location, and
 * MakeGrips shapes its grip. A drag starts in BeginDrag, moves the focus's area through DragGrip
 * or DragHandle, and ends in DropAt, which turns the area's final position into new staff offsets,
 * a new system position or a swap. Menu commands arrive in OnCommand, which hands them to the
 * other methods or to the dialogs. Staves are numbered from 1 throughout, and an index of 0 means
 * that no staff was found.
 */
#include "view/StaffFocusObject.h"

#include "midi/MidiPlayer.h"
#include "midi/MixerWindow.h"
#include "model/DocumentPool.h"
#include "model/ObjectChains.h"
#include "model/ScoreDocument.h"
#include "model/ScorePage.h"
#include "model/ScoreSystem.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "model/StaffOps.h"
#include "notes/MultiMeasureRest.h"
#include "render/Reformat.h"
#include "render/SelectionGrip.h"
#include "render/StaffRow.h"
#include "render/SystemPlacement.h"
#include "shell/DialogRunners.h"
#include "shell/FrameWindow.h"
#include "shell/Help.h"
#include "shell/MeasurementFields.h"
#include "shell/ProgramCursors.h"
#include "model/UserServices.h"
#include "signs/ClefCommands.h"
#include "signs/MidiEventDialogs.h"
#include "signs/StaffManagementDialog.h"
#include "view/CurrentPage.h"
#include "view/ScoreView.h"
#include "view/ViewLocation.h"
#include "view/ViewServices.h"
#include "win/controls.h"
#include "win/input.h"
#include "win/msgbox.h"
#include "win/window.h"

#include <algorithm>
#include <string>

// A second name for the same byte, so a write through either name changes both. DropAt reads it as
// a DragMode.
std::uint8_t& gStaffDragFormatting = gFormattingPromptState;
// Set by CreateStaffFocus to the newest focus. It does not own the object, which lives in its
// view's pool, so it must not be followed once that pool is gone.
StaffFocusObject* gLastStaffFocus = nullptr;

namespace
{

// Staff offsets are kept as multiples of this, in the same units as the system's y.
constexpr int kStaffSpace = 128;
constexpr int kStaffLimit = ScoreDocument::kMaxStaves;

// Undo codes.
constexpr std::uint8_t kUndoStaff = 4;
constexpr std::uint8_t kUndoStaffSetup = 24;
constexpr std::uint8_t kUndoInsertStaff = 1;
constexpr std::uint8_t kUndoProperties = 6;
constexpr std::uint8_t kUndoHideStaff = 8;
constexpr std::uint8_t kUndoDeleteStaff = 12;

constexpr int kCaptionString = 3;
constexpr int kUsePageViewString = 1035;
constexpr int kDeleteStaffString = 1131;
constexpr int kSetChannelDialog = 808;
const char kClefNeedsEmptyStaff[] =
    "The clef can be toggled only if the staff is empty beyond the current bar.";

// The hit rectangle of the grip: a band at the system's left edge.
constexpr int kHitHalfWidth = 256;
// Both insets are measured down from the grip's original top, which leaves a band 256 units high.
constexpr int kHitTopInset = 192;
constexpr int kHitBottomInset = 448;
constexpr std::uint16_t kGripFlagsSet = 0x0001 | 0x0004 | 0x0040 | 0x0080 | 0x0100;
constexpr std::uint16_t kGripFlagsCleared = 0x0020;

constexpr int kChannels = 16;

// DropAt compares the raw byte with the first and last of these; any other value behaves as
// relative.
enum DragMode : std::uint8_t
{
    kThisSystem = 0,
    kRelative = 1,
    kAbsolute = 2,
};

bool StaffFocusObjectCtrlHeld()
{
    // The high bit tells whether the key is down; the low bit is its toggle state and must be
    // masked out.
    return (win::GetKeyState(win::VK_CONTROL) & 0x8000) != 0;
}

ScoreView* AsView(ObjectValue value)
{
    return reinterpret_cast<ScoreView*>(value);
}

SelectionGrip* AsGrip(ObjectValue value)
{
    return reinterpret_cast<SelectionGrip*>(value);
}

int IndexOfStaff(const ScoreDocument* document, const Staff* staff)
{
    if (!document || !staff)
        return 0;
    // Searches by pointer identity rather than trusting the staff's own number. A staff that is no
    // longer in the document therefore gives 0, which callers treat as a reason to stop.
    for (int s = 1; s <= document->staffCount && s <= kStaffLimit; ++s)
        if (document->StaffAt(s) == staff)
            return s;
    return 0;
}

// Floor of v / step * step, for negative v too.
int RoundDown(int v, int step)
{
    // Integer division truncates toward zero, so a negative v with a remainder needs one step
    // more. For v = -130 and step 128, q is -1 and the remainder -2, which gives -2 * 128 = -256.
    const int q = v / step;
    return (v % step != 0 && v < 0 ? q - 1 : q) * step;
}

std::string UiString(int id, const char* fallback)
{
    char text[256] = {};
    if (User().String(id, text, sizeof text) <= 0)
        return fallback;
    return text;
}

// No attached object and no note or rest.
bool IsEmptyCell(StaffMeasure* cell)
{
    // A measure that has no cell counts as empty, so callers can pass the result of MeasureAt
    // unchecked.
    if (!cell)
        return true;
    if (cell->FirstAttached())
        return false;
    for (int v = 0; v < StaffMeasure::kVoices; ++v)
        if (cell->FirstInVoice(v))
            return false;
    return true;
}

bool StaffHasContent(ScoreDocument* document, Staff* staff)
{
    for (int m = 1; m <= document->measureCount; ++m)
        if (!IsEmptyCell(staff->MeasureAt(m)))
            return true;
    return false;
}

void SwapStaves(ScoreDocument* document, int upper)
{
    // The pointers trade slots and each staff's number is rewritten to match its new slot. The
    // systems' offsets belong to the slots and stay put, so the staves change places while the
    // spacing remains. The caller must make sure that upper + 1 is still a staff.
    Staff* a = document->staves[upper];
    Staff* b = document->staves[upper + 1];
    document->staves[upper] = b;
    document->staves[upper + 1] = a;
    if (a)
        a->staffNumber = static_cast<std::uint8_t>(upper + 1);
    if (b)
        b->staffNumber = static_cast<std::uint8_t>(upper);
}

// The offsets of one system after a drag of staff s by d (new offset n):
// the relative rule adds d, the absolute rule sets n and moves the staves
// below by as much; alone only staff s changes.
void ShiftOffsets(ScoreSystem* system, int count, int s, int d, int n, bool alone, bool absolute)
{
    std::int32_t* offsets = system->staffOffsets;
    if (!offsets || s < 1 || s > count)
        return;
    // Taken before offsets[s] is overwritten, because the staves below need the distance from the
    // old offset. In absolute mode with n = 1280 and an old offset of 1024, staff s goes to 1280
    // and each staff below moves by 256. Another system with an old offset of 896 moves its lower
    // staves by 384 instead.
    const int moved = absolute ? n - offsets[s] : d;
    offsets[s] = absolute ? RoundToStaffSpace(n) : RoundToStaffSpace(offsets[s] + d);
    if (alone)
        return;
    for (int i = s + 1; i <= count; ++i)
        offsets[i] = RoundToStaffSpace(offsets[i] + moved);
}

void ShiftOffsetsFrom(ScoreSystem* system, int count, int from, int d)
{
    if (!system->staffOffsets)
        return;
    // Slot 0 stands for no staff, so a start of 0 is raised to 1.
    for (int i = std::max(from, 1); i <= count; ++i)
        system->staffOffsets[i] = RoundToStaffSpace(system->staffOffsets[i] + d);
}

void ShiftPage(ScorePage* page, ScoreView* view, int count, int s, int d, int n, bool alone,
               bool absolute)
{
    if (!page)
        return;
    for (ScoreSystem* system = page->firstSystem; system;
         system = static_cast<ScoreSystem*>(system->next))
        ShiftOffsets(system, count, s, d, n, alone, absolute);
    // Runs once, after every system on the page has its new offsets, since changed offsets alter
    // the room the systems take up.
    PlaceSystemsOnPage(page, view);
}

// The undo step of a staff command with the document's recording held.
class StaffStep
{
  public:
    StaffStep(ScoreView* view, std::uint8_t code1, std::uint8_t code3)
        : view_(view), code1_(code1), code3_(code3)
    {
        // Begin and end are paired by scope, so a return in the middle of a command, such as a
        // failed DeleteStaff, still closes the step. Both calls must get the same codes, which is
        // why they are stored.
        ScoreView::BeginUndoStep(view_, code1_, 0, code3_);
    }
    ~StaffStep() { ScoreView::EndUndoStep(view_, code1_, 0, code3_); }
    // A copy would close the same step a second time.
    StaffStep(const StaffStep&) = delete;
    StaffStep& operator=(const StaffStep&) = delete;

  private:
    ScoreView* view_;
    std::uint8_t code1_;
    std::uint8_t code3_;
};

void ToggleStaffByte(ScoreView* view, int staff, bool solo)
{
    ScoreDocument* document = view ? view->document : nullptr;
    if (!document || staff < 1 || staff > kStaffLimit)
        return;
    // A mixer of the view toggles it and sets its staff's button.
    if (MixerWindow* mixer = FirstMixer(view))
    {
        if (solo)
            MixerWindow::ToggleSolo(mixer, staff);
        else
            MixerWindow::ToggleMute(mixer, staff);
        // Going on would flip the byte again and undo the mixer's toggle.
        return;
    }
    // The document's arrays start at 0 for staff 1, while the player's copies below are indexed by
    // the staff number itself.
    std::uint8_t& byte = solo ? document->staffSolo[staff - 1] : document->staffMute[staff - 1];
    byte = byte ? 0 : 1;
    if (solo)
        gPlayer.staffSolo[staff] = byte;
    else
        gPlayer.staffMute[staff] = byte;
}

} // namespace

int RoundToStaffSpace(int v)
{
    if (v < 0)
        return 0;
    // Adding half a space before the truncating division rounds to the nearest multiple: 191
    // becomes 255 / 128 = 1 and gives 128, while 192 becomes 256 / 128 = 2 and gives 256.
    return (v + kStaffSpace / 2) / kStaffSpace * kStaffSpace;
}

void ToggleStaffSolo(ScoreView* view, int staff)
{
    ToggleStaffByte(view, staff, true);
}

void ToggleStaffMute(ScoreView* view, int staff)
{
    ToggleStaffByte(view, staff, false);
}

StaffFocusObject* AllocStaffFocusObject(ScoreView* view)
{
    if (!view)
        return nullptr;
    void* memory = view->pool.Alloc(static_cast<std::ptrdiff_t>(sizeof(StaffFocusObject)));
    // The view's own system is just the starting value; CreateStaffFocus replaces it with the
    // system at the view's location. Null memory passes through as a null focus.
    return StaffFocusObject::ConstructForFactory(memory, &view->ownSystem, view->location.staff);
}

StaffFocusObject* CreateStaffFocus(ScoreView* view)
{
    if (!view || !view->location.system || !view->location.staff)
        return nullptr;
    StaffFocusObject* focus = AllocStaffFocusObject(view);
    if (!focus)
        return nullptr;
    ScoreSystem* system = view->location.system;
    focus->staff = view->location.staff;
    focus->system = system;
    const int s = view->location.staffIndex;
    // A system without an offset table, or a negative index, puts the staff on the system's own y.
    const int offset = system->staffOffsets && s >= 0 ? system->staffOffsets[s] : 0;
    // The slot just after the last measure, whose start is the system's right end. For measures 5
    // to 8 this is 8 - 5 + 2 = 5, one more than the four measures.
    const int slots = system->lastMeasure - system->firstMeasure + 2;
    focus->area.left = system->x;
    focus->area.right = ScoreView::MeasureStartX(view, system, slots);
    // y grows downward, so the top is found by subtracting the height from the bottom line.
    focus->area.bottom = system->y + offset;
    focus->area.top = focus->area.bottom - StaffFocusObject::kAreaHeight;
    gLastStaffFocus = focus;
    return focus;
}

int StaffFocusObject::AddGrips(ScoreView* view)
{
    ScoreDocument* document = view ? view->document : nullptr;
    ScoreSystem* system = view ? view->location.system : nullptr;
    const int s = view ? view->location.staffIndex : 0;
    if (!document || !system || document->staffCount < 1 || s < 1 || system->IsStaffHidden(s))
        return 0;
    // The member in the view is the list's head and holds no focus, so the walk starts at its
    // next.
    for (ScoreObject* o = view->staffFocusObjects.next; o; o = o->next)
    {
        auto* focus = static_cast<StaffFocusObject*>(o);
        // Systems are matched by row and not by pointer, and staves by index, so a second request
        // for the same place adds no duplicate. The result is 1 in that case too; 0 is kept for
        // when there is no staff to focus.
        if (focus->system && focus->system->row == system->row &&
            IndexOfStaff(document, focus->staff) == s)
            return 1;
    }
    StaffFocusObject* focus = CreateStaffFocus(view);
    if (!focus)
        return 1;
    InsertChainAfter(&view->staffFocusObjects, focus);
    ScoreView::AddObjectGrip(view, focus);
    return 1;
}

SelectionGrip* StaffFocusObject::MakeGrips(ScoreView* view)
{
    SelectionGrip* grip = ConstructRectGrip(view, kGripOutline, this, &area);
    if (!grip)
        return nullptr;
    // Saved because both edges are derived from the original top; reading hitRect.top again after
    // it changes would push the bottom down by the top inset as well.
    const int top = grip->hitRect.top;
    // Moving left by half the width and then setting the right from it centres the band on the old
    // left edge: an edge at 1000 gives 744 to 1256.
    grip->hitRect.left -= kHitHalfWidth;
    grip->hitRect.right = grip->hitRect.left + 2 * kHitHalfWidth;
    grip->hitRect.top = top + kHitTopInset;
    grip->hitRect.bottom = top + kHitBottomInset;
    grip->flags = static_cast<std::uint16_t>((grip->flags | kGripFlagsSet) & ~kGripFlagsCleared);
    // DropAt later sets the view's location from this locator, so it must name the focused staff
    // and not whatever staff the view is on.
    grip->locator.staffIndex =
        static_cast<std::uint8_t>(IndexOfStaff(view ? view->document : nullptr, staff));
    return grip;
}

int StaffFocusObject::EditProperties(ObjectValue viewValue, ObjectValue)
{
    ScoreView* view = AsView(viewValue);
    if (!view || !view->document || !view->location.staff)
        return 0;
    StaffStep step(view, kUndoStaff, kUndoProperties);
    DocumentPool* pool = view->document->pool;
    // The old value is kept and put back rather than cleared, so a suspension that was already in
    // force outlives the dialog. The step above is opened before recording is suspended, and its
    // destructor closes it after the value is restored.
    const std::uint8_t kept = pool ? pool->undoSuspended : 0;
    if (pool)
        pool->undoSuspended = 1;
    const int result = RunStaffManagementDialog(view);
    // Hiding every staff by other means leaves staff 1 shown.
    ShowFirstStaffWhenAllHidden(view);
    if (pool)
        pool->undoSuspended = kept;
    return result == 1 ? 1 : 0;
}

void StaffFocusObject::BeginDrag(SelectionGrip* grip)
{
    ScoreView* view = grip ? grip->View() : nullptr;
    if (!view || !view->focusGrip)
    {
        win::MessageBeep(win::MB_OK);
        return;
    }
    // DropAt compares the dropped grip with this point to tell a drag from a plain click.
    dragStart = view->focusGrip->point;
}

void StaffFocusObject::EndGripDrag(SelectionGrip* grip, const win::POINT* delta)
{
    if (!grip || !delta)
        return;
    // Grip and area must move by the same delta: DropAt checks the grip's point for movement but
    // takes the staff's new position from the area.
    OffsetGrip(grip, delta);
    area.left += delta->x;
    area.right += delta->x;
    area.top += delta->y;
    area.bottom += delta->y;
}

void StaffFocusObject::DragGrip(SelectionGrip* focus, SelectionGrip*, const win::POINT* offset)
{
    EndGripDrag(focus, offset);
}

// The grip is a resize handle, so the view's drag steps come here.
void StaffFocusObject::DragHandle(SelectionGrip* focus, SelectionGrip* active,
                                  const win::POINT* offset)
{
    // The grip being dragged takes precedence, and the focus grip stands in when there is none.
    EndGripDrag(active ? active : focus, offset);
}

void StaffFocusObject::SetCursor(ObjectValue, ObjectValue)
{
    win::SetCursor(gStaffLinesCursor);
}

int StaffFocusObject::DropAt(SelectionGrip* grip, ObjectValue)
{
    ScoreView* view = grip ? grip->View() : nullptr;
    ScoreDocument* document = view ? view->document : nullptr;
    if (!document || !view->dragging)
        return 0;
    // A grip that ends where it began changes nothing, so the document is not marked as modified.
    if (grip->point.x == dragStart.x && grip->point.y == dragStart.y)
        return 0;
    ScoreSystem* sys = view->location.system;
    const int count = std::min(document->staffCount, kStaffLimit);
    const int s = IndexOfStaff(document, staff);
    if (!sys || !sys->staffOffsets || s < 1)
        return 0;
    std::int32_t* offsets = sys->staffOffsets;
    SetDocumentModified(document);
    // A shown staff 1 sits exactly on the system's y. This comes before the distances below are
    // worked out, because they are measured from the offsets.
    if (!sys->IsStaffHidden(1) && offsets[1] != 0)
        offsets[1] = 0;

    const int y = area.bottom;
    const int current = std::clamp(view->location.staffIndex, 0, count);
    int d = y - (sys->y + offsets[current]);
    // The drop position relative to the system, rounded to the nearest staff space: 700 becomes
    // 764 and then 640. Negative results must survive here, which RoundToStaffSpace would turn
    // into 0, because a staff dragged above staff 1 at offset 0 is recognised by n being below 0.
    const int n = RoundDown(y - sys->y + kStaffSpace / 2, kStaffSpace);
    const std::uint8_t mode = gStaffDragFormatting;
    if (mode == kAbsolute)
        d = n - offsets[s];
    const bool ctrl = StaffFocusObjectCtrlHeld();

    // Ctrl has two uses: it swaps the staff with a neighbour it was dragged past, and otherwise
    // moves the staff without those below it. Landing exactly on the neighbour's offset is not
    // past it and does not swap, and a hidden neighbour is never swapped with.
    if (ctrl && count > 1)
    {
        int upper = 0;
        if (s < count && n > offsets[s + 1] && !sys->IsStaffHidden(s + 1))
            upper = s;
        else if (s > 1 && n < offsets[s - 1] && !sys->IsStaffHidden(s - 1))
            upper = s - 1;
        if (upper)
        {
            // The swap returns before any offset of the dragged staff is changed, so the drop
            // decides the order of the staves and not their spacing.
            SwapStaves(document, upper);
            sys->x = area.left;
            RefreshCursorPosition();
            RepaintViewsSharingPages(view);
            return 1;
        }
    }

    // The page and staff index read below come from the view's location, so it is first put back
    // on the grip's staff.
    SetViewLocationFromLocator(view, &grip->locator);
    // The first shown staff is special: dragging it moves the whole system instead of its offset.
    // With staff 1 hidden, staff 2 at offset 1024 and a drop at 5000, the system's y becomes 3976
    // and staff 2 lands on 5000.
    const int first = sys->IsStaffHidden(1) ? sys->NextVisibleStaff(document, 1) : 1;
    ScorePage* page = view->location.page;
    const bool scroll = view->scrollView != 0;
    // The top shown staff carries the system; below a hidden staff 1 its
    // own offset stays, so the staff lands where it was dropped.
    if (s == first)
        sys->y = y - offsets[s];
    else if (mode == kThisSystem || scroll)
    {
        if (!scroll && s == 2 && sys->IsStaffHidden(1) && d < 0)
            sys->y += d;
        else if (ctrl)
            offsets[s] = RoundToStaffSpace(offsets[s] + d);
        else
            ShiftOffsetsFrom(sys, count, scroll ? s : view->location.staffIndex, d);
        // In scroll view the relative and absolute modes also carry the change to the systems on
        // the document's pages, from the first page on, skipping pages with no system.
        if (scroll && mode != kThisSystem)
            for (ScorePage* p = &document->firstPage; p; p = NextPage(p))
                if (p->firstSystem)
                    ShiftPage(p, view, count, s, d, n, ctrl, mode == kAbsolute);
    }
    else
        ShiftPage(page, view, count, s, d, n, ctrl, mode == kAbsolute);

    // The horizontal part of the drag moves the system's left edge, whichever staff was dragged.
    sys->x = area.left;
    SetViewLocationFromLocator(view, &grip->locator);
    SetViewLocationAtMouse(view);
    if (view->focusGrip)
    {
        // The view's location has just moved to the mouse, so the focus grip's locator is brought
        // into line with it.
        view->focusGrip->locator.staffIndex = static_cast<std::uint8_t>(view->location.staffIndex);
        view->focusGrip->locator.measureIndex =
            static_cast<std::uint16_t>(view->location.measureIndex);
    }
    RefreshCursorPosition();
    // Offsets belong to the document's systems, so other views of the same pages need repainting
    // too.
    RepaintViewsSharingPages(view);
    return 1;
}

int StaffFocusObject::Nudge(ScoreView* view, int step, int)
{
    ScoreDocument* document = view ? view->document : nullptr;
    Staff* target = view ? view->location.staff : nullptr;
    StaffMeasure* cell = view ? view->location.staffMeasure : nullptr;
    if (!document || !target || !cell)
        return 1;
    const int current = view->location.measureIndex;
    // Checks from the view's measure to the last one, because the new clef is written to all of
    // them. The first measure that fails stops the command before anything has changed.
    for (int m = std::max(current, 1); m <= document->measureCount; ++m)
        if (!CheckMeasuresEmpty(target->MeasureAt(m), m, current))
        {
            User().HintBeep(kClefNeedsEmptyStaff);
            return 1;
        }
    // A step of 0 counts as 1. A negative code means there is no clef to change to, and the staff
    // is left as it is.
    const int clef = ToggledClefCode(cell->Clef(), step == 0 ? 1 : step);
    if (clef < 0)
        return 1;
    const auto write = [clef](StaffMeasure* c)
    {
        // The clef shares its word with other bits, so only the masked part is replaced.
        c->clefKey = static_cast<std::uint16_t>((c->clefKey & ~StaffMeasure::kClefMask) |
                                                (clef & StaffMeasure::kClefMask));
    };
    write(cell);
    // Runs to the capacity and not the measure count, so cells already set up beyond the last
    // measure get the same clef. Slots without a cell are skipped.
    for (int m = std::max(current, 0); m < document->measureCapacity; ++m)
        if (StaffMeasure* c = target->MeasureAt(m))
            write(c);
    SetDocumentModified(document);
    ScoreView::InvalidateSystemViews(view);
    return 1;
}

int StaffFocusObject::FollowOwner(ObjectValue gripValue, ObjectValue, ObjectValue, ObjectValue)
{
    SelectionGrip* grip = AsGrip(gripValue);
    ScoreView* view = grip ? grip->View() : nullptr;
    ScoreDocument* document = view ? view->document : nullptr;
    if (!document)
        return 0;
    if (view->scrollView)
    {
        User().StatusText(1, UiString(kUsePageViewString, "Use Page view").c_str());
        win::MessageBeep(win::MB_ICONEXCLAMATION);
        return 0;
    }
    if (!view->location.system)
        return 0;
    // A reference into the document's settings: the two flags are forced on for this one reformat,
    // and the saved value must be put back afterwards or they would stay on for the whole score.
    std::uint16_t& flags = document->settings.layoutFlags;
    const std::uint16_t saved = flags;
    flags |= kFormatEngraver | kFormatSpreadChanges;
    ReformatSystem(view->location.system, view, view->location.page);
    flags = saved;
    ScoreView::InvalidateSystemViews(view);
    return 1;
}

int StaffFocusObject::DeleteSelected(ScoreView* view, ScoreObject*, ObjectValue, ObjectValue)
{
    ScoreDocument* document = view ? view->document : nullptr;
    // The last remaining staff cannot be deleted.
    if (!document || document->staffCount <= 1)
        return 0;
    const int s = IndexOfStaff(document, staff);
    ScoreSystem* sys = view->location.system;
    if (s < 1 || !sys)
        return 0;
    const int measure = sys->firstMeasure;
    // Moves the location off the staff about to go: to staff 2 when staff 1 is deleted, otherwise
    // to staff 1. The measure was read beforehand so that the location can be set again at the
    // end.
    SetViewLocationInSystem(view, sys, s == 1 ? 2 : 1, measure);
    // Only a staff with content needs confirming; an empty one is deleted without a question.
    if (StaffHasContent(document, staff))
    {
        const std::string question = UiString(kDeleteStaffString, "Delete staff and all contents?");
        const std::string caption = UiString(kCaptionString, "");
        if (view->MessageBox(question.c_str(), caption.c_str(),
                             win::MB_YESNO | win::MB_ICONEXCLAMATION) != win::IDYES)
            return 0;
    }
    {
        // The inner block closes the undo step before the location is set again and the views are
        // repainted.
        StaffStep step(view, kUndoStaff, kUndoDeleteStaff);
        if (!DeleteStaff(document, view, s))
            return 0;
        SetDocumentModified(document);
    }
    int index = view->location.staffIndex;
    // Deleting staff 1 of two leaves the location on index 2 with one staff remaining, so the
    // index is cut back to 1.
    if (index >= document->staffCount)
        index = document->staffCount;
    SetViewLocation(view, index, measure);
    RepaintViewsSharingPages(view);
    return 1;
}

int StaffFocusObject::OnInsertKey(ObjectValue viewValue, ObjectValue, ObjectValue)
{
    ScoreView* view = AsView(viewValue);
    ScoreDocument* document = view ? view->document : nullptr;
    if (!document || document->staffCount >= kStaffLimit)
        return 0;
    {
        // The block ends the undo step before the view is relocated and repainted.
        StaffStep step(view, kUndoStaff, kUndoInsertStaff);
        InsertStaff(document, view, kCommandInsertStaffAbove, view->location.staffIndex);
    }
    SetViewLocationAtMouse(view);
    RepaintViewsSharingPages(view);
    return 0;
}

int StaffFocusObject::OnCommand(SelectionGrip* grip, SelectionGrip* second, std::uint32_t command,
                                ObjectValue parameter)
{
    ScoreView* view = grip ? grip->View() : nullptr;
    ScoreDocument* document = view ? view->document : nullptr;
    const int s = IndexOfStaff(document, staff);
    // IndexOfStaff gives 0 for a null document or a staff no longer in it, and such commands go to
    // the base class.
    if (!document || s < 1)
        return ScoreObject::OnCommand(grip, second, command, parameter);
    // Points at the staff's first timbre itself, so the writes below change the staff directly.
    std::uint8_t* voice = staff->timbres[0];
    // The command id is in the low 16 bits; higher bits must not affect the match.
    switch (command & 0xffff)
    {
    case StaffCommand::HideUnhide:
    {
        if (gMarqueeCommandActive || !view->location.system)
            return 0;
        {
            StaffStep step(view, kUndoStaff, kUndoHideStaff);
            HideStaffInSystem(view->location.system, document, s);
            SetDocumentModified(document);
        }
        RepaintViewsSharingPages(view);
        return 1;
    }
    case StaffCommand::Insert:
        return OnInsertKey(reinterpret_cast<ObjectValue>(view), reinterpret_cast<ObjectValue>(this),
                           reinterpret_cast<ObjectValue>(grip));
    case StaffCommand::SetChannel:
    {
        StaffStep step(view, kUndoStaffSetup, kUndoProperties);
        // The staff stores channels from 0 in the low four bits, while the dialog counts from 1. A
        // stored 9 is shown as 10, and choosing 16 stores 15.
        const int before = (voice[Staff::kTimbreChannel] & 0x0F) + 1;
        const int chosen = RunSetChannelDialog(view, before);
        if (chosen != before && chosen >= 1 && chosen <= kChannels)
        {
            voice[Staff::kTimbreChannel] = static_cast<std::uint8_t>(chosen - 1);
            SetDocumentModified(document);
        }
        return 1;
    }
    case StaffCommand::SetPatchPan:
    {
        StaffStep step(view, kUndoStaffSetup, kUndoProperties);
        const int before = voice[Staff::kTimbrePatch];
        const int chosen = RunPatchPanDialog(view, before);
        // Covers cancelling and choosing the same value alike, so neither marks the document as
        // modified.
        if (chosen != before)
        {
            voice[Staff::kTimbrePatch] = static_cast<std::uint8_t>(chosen);
            SetDocumentModified(document);
        }
        return 1;
    }
    case StaffCommand::Solo:
        ToggleStaffSolo(view, s);
        return 1;
    case StaffCommand::Mute:
        ToggleStaffMute(view, s);
        return 1;
    case StaffCommand::Properties:
        // The menu's own id: the view's Properties command reaches
        // EditProperties directly.
        return EditProperties(reinterpret_cast<ObjectValue>(view),
                              reinterpret_cast<ObjectValue>(grip));
    case StaffCommand::IncreaseValue:
        return Nudge(view, 1, 0);
    case StaffCommand::DecreaseValue:
        return Nudge(view, -1, 0);
    default:
        return ScoreObject::OnCommand(grip, second, command, parameter);
    }
}

// ---- Set Channel ----

namespace
{

// Carries the channel into the dialog procedure and its answer back out; RunSetChannelDialog sets
// it before the dialog opens and reads it afterwards.
int gSetChannelValue = 1;

void PlaceCentredOnMouse(win::HWND dialog)
{
    win::POINT mouse{};
    win::RECT box{};
    if (!win::GetCursorPos(&mouse) || !win::GetWindowRect(dialog, &box))
        return;
    // The left edge goes to the pointer and the middle of the height to the pointer's y: a box 200
    // high with the mouse at 500 gets its top at 400. The flags make the zero size and the null
    // window order ignored.
    win::SetWindowPos(dialog, nullptr, mouse.x, mouse.y - (box.bottom - box.top) / 2, 0, 0,
                      win::SWP_NOSIZE | win::SWP_NOZORDER);
}

void SelectValue(win::HWND dialog)
{
    win::HWND edit = win::GetDlgItem(dialog, SetChannelDlgId::Value);
    // 0 to -1 selects the whole text, so the next key typed replaces it.
    win::SendMessage(edit, win::EM_SETSEL, 0, -1);
    win::SetFocus(edit);
}

void TakeChannel(win::HWND dialog)
{
    win::BOOL ok = win::FALSE;
    // Read as signed, so a typed -1 arrives as -1 and fails the range check.
    const auto value =
        static_cast<int>(win::GetDlgItemInt(dialog, SetChannelDlgId::Value, &ok, win::TRUE));
    // A channel outside 1..16 would wrap in the staff's byte.
    if (!ok || value < 1 || value > kChannels)
    {
        // The dialog stays open after a bad entry, with the text selected for retyping.
        win::MessageBeep(win::MB_ICONEXCLAMATION);
        SelectValue(dialog);
        return;
    }
    gSetChannelValue = value;
    win::EndDialog(dialog, win::IDOK);
}

} // namespace

win::INT_PTR SetChannelDlgProc(win::HWND dialog, win::UINT msg, win::WPARAM wParam,
                               win::LPARAM lParam)
{
    switch (msg)
    {
    case win::WM_HELP:
        return HelpForControl(dialog, kSetChannelDialog,
                              reinterpret_cast<const win::HELPINFO*>(lParam));
    case win::WM_INITDIALOG:
        PlaceCentredOnMouse(dialog);
        win::SetDlgItemInt(dialog, SetChannelDlgId::Value, static_cast<win::UINT>(gSetChannelValue),
                           win::FALSE);
        SelectValue(dialog);
        // Returning 0 tells Windows that the focus has already been set; a nonzero result would
        // let it move the focus to the default control and lose the selection.
        return 0;
    case win::WM_VSCROLL:
    {
        const int request = win::LOWORD(wParam);
        if (request == win::SB_LINEUP || request == win::SB_LINEDOWN)
            StepSpinFieldLimited(dialog, reinterpret_cast<win::HWND>(lParam),
                                 request == win::SB_LINEDOWN, 1, false, kChannels);
        return 1;
    }
    case win::WM_COMMAND:
        // Other notifications, such as those the edit field sends as its text changes, are left
        // unhandled.
        if (win::HIWORD(wParam) != win::BN_CLICKED)
            return 0;
        if (win::LOWORD(wParam) == win::IDOK)
        {
            TakeChannel(dialog);
            return 1;
        }
        if (win::LOWORD(wParam) == win::IDCANCEL)
        {
            win::EndDialog(dialog, win::IDCANCEL);
            return 1;
        }
        return 0;
    default:
        return 0;
    }
}

int RunSetChannelDialog(ScoreView* view, int initial)
{
    // The previous value is restored at the end, so the shared variable holds the chosen channel
    // just while this call runs.
    const int kept = gSetChannelValue;
    gSetChannelValue = initial;
    const win::INT_PTR r = RunModalDialog(view, nullptr, kSetChannelDialog, SetChannelDlgProc);
    // Any result other than OK, including a dialog that failed to open, returns the initial
    // channel, which OnCommand sees as no change.
    const int chosen = r == win::IDOK ? gSetChannelValue : initial;
    gSetChannelValue = kept;
    return chosen;
}
