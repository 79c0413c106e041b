/*
 * Places, edits and mirrors octave lines: a bracket with a label and an end hook. The kind sits in
 * the flag bits and must agree with the hook, which points down for a line above and up for one
 * below. Insert creates a line above, MoveBracketHandle moves its grips, and DropAt reads the hook
 * to choose kind and glyph before storing. Flip mirrors the line across its staff and stores the
 * result itself. Layout y grows downward throughout.
 */
#include "signs/OctaveLineObject.h"

#include "model/ObjectChains.h"
#include "model/ScoreDocument.h"
#include "model/ScoreSystem.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "notes/NoteServices.h"
#include "render/DocumentFonts.h"
#include "render/SelectionGrip.h"
#include "signs/BracketSignDialogs.h"
#include "view/ScoreView.h"
#include "view/ViewLocation.h"
#include "view/ViewServices.h"
#include "win/input.h"
#include "win/window.h"

#include <algorithm>
#include <cstdlib>

namespace
{

constexpr std::uint8_t kOctaveLineObjectUndoKind = 1;
constexpr std::uint8_t kUndoFlip = 9;
// Placement of a new line, layout units.
constexpr int kLowestAboveStaff = 640;
constexpr int kPlacedAboveStaff = 512;
constexpr int kOctaveLineObjectNewWidth = 2048;
constexpr int kOctaveLineObjectNewHeight = 256;
constexpr int kNewEndHook = 128;
constexpr int kLabelUp = 128;
constexpr int kLabelLeft = 320;
constexpr int kOctaveLineObjectLabelHeight = 340;
constexpr int kNormalWeight = 400;
constexpr std::uint8_t kDashed = 1;
constexpr std::uint8_t kSymbolCharsetByte = 2;
constexpr int kLineUnits = 128;

// Indexed by kind number, so the order must follow the kind constants.
constexpr int kKindShifts[OctaveLineObject::kKinds] = {12, -12, 24, -24};

bool ControlDown()
{
    return (win::GetKeyState(win::VK_CONTROL) & 0x8000) != 0;
}

// Ignores a null grip, so callers can pass handles that a short chain lacks.
void Offset(SelectionGrip* grip, int dx, int dy)
{
    if (!grip)
        return;
    const win::POINT d{dx, dy};
    OffsetGrip(grip, &d);
}

} // namespace

// A hook pointing down means above, one pointing up means below. The 15 glyph serves both
// directions and stays; others change with the hook, so an 8va whose hook is turned up becomes
// 8vb. The alternate 8vb glyph is kept while the hook points up.
void OctaveKindFromHook(int glyph, bool hookDown, int* kind, int* newGlyph)
{
    *newGlyph = glyph;
    if (hookDown)
    {
        if (glyph == OctaveLineObject::kGlyph15)
            *kind = OctaveLineObject::kTwoAbove;
        else
        {
            *kind = OctaveLineObject::kOctaveAbove;
            *newGlyph = OctaveLineObject::kGlyph8va;
        }
        return;
    }
    if (glyph == OctaveLineObject::kGlyph15)
        *kind = OctaveLineObject::kTwoBelow;
    else
    {
        *kind = OctaveLineObject::kOctaveBelow;
        if (glyph != OctaveLineObject::kGlyph8vbAlternate)
            *newGlyph = OctaveLineObject::kGlyph8vb;
    }
}

// Replaces only the kind bits. A kind outside the range is clamped, so -1 is stored as 0.
void OctaveLineObject::SetKind(int kind)
{
    flags = static_cast<std::uint16_t>(
        (flags & ~kKindMask) | ((std::clamp(kind, 0, kKinds - 1) << kKindShift) & kKindMask));
}

int OctaveLineObject::KindShift(int kind)
{
    return kind >= 0 && kind < kKinds ? kKindShifts[kind] : 0;
}

int OctaveLineObject::Read(ScoreView* view, ScoreStream* in)
{
    return BracketTextObject::Read(view, in);
}

void OctaveLineObject::ShiftVertical(ObjectValue deltaValue, ObjectValue)
{
    const int delta = static_cast<int>(deltaValue);
    // The label anchor and both bracket ends move by the same amount, which keeps the shape. The
    // subtraction is done in a wider type so that it cannot overflow before the limit is applied.
    anchor.dy = ClampToI16(static_cast<long long>(anchor.dy) - delta);
    bracket.start.dy = ClampToI16(static_cast<long long>(bracket.start.dy) - delta);
    bracket.end.dy = ClampToI16(static_cast<long long>(bracket.end.dy) - delta);
}

ScoreObject* OctaveLineObject::Insert(ScoreView* view, ObjectValue noteValue, ObjectValue,
                                      ObjectValue voiceValue)
{
    ScoreDocument* document = view ? view->document : nullptr;
    if (!document || !view->location.system || !view->location.staff)
        return nullptr;
    bool refused = false;
    ScoreObject* note =
        BracketNoteFor(reinterpret_cast<ScoreObject*>(noteValue), ObjectType::OctaveLine, &refused);
    // A null note is allowed and leads to a line attached to the staff measure; only the refused
    // flag stops the insertion.
    if (refused)
        return nullptr;
    const int voice = static_cast<int>(voiceValue);
    ScoreSystem* system = view->location.system;
    const int reference =
        system->y + (system->staffOffsets ? system->staffOffsets[view->location.staffIndex] : 0);
    win::POINT& at = view->insertionPoint;
    // A point less than 640 units above the staff reference is raised to 512 above it. With the
    // reference at 3000, a click at 2500 moves to 2488, while one at 2300 stays. The view's own
    // insertion point is changed, since at is a reference.
    if (reference - at.y < kLowestAboveStaff)
        at.y = reference - kPlacedAboveStaff;
    auto* line =
        static_cast<OctaveLineObject*>(AllocScoreObject76(document, ObjectType::OctaveLine));
    if (!line)
        return nullptr;
    BracketCorners c;
    BracketLine::ConstructNew(&line->bracket, &at, &c, kOctaveLineObjectNewWidth,
                              kOctaveLineObjectNewHeight, DefaultBracketLineWidth(document));
    // The start gets no hook because p0 is level with p1. The end hook hangs 128 below the line,
    // which matches the kOctaveAbove kind set below.
    c.p0.y = c.p1.y;
    c.p3.y = c.p2.y + kNewEndHook;
    LocateBracketStart(line, view, &c, voice);
    line->flags = kMusicFontSubstitution | kWinFont;
    line->glyph = kGlyph8va;
    line->SetKind(kOctaveAbove);
    line->bracket.style = kDashed;
    line->charset = kSymbolCharsetByte;
    const win::LOGFONTA font = BracketLabelFont(kOctaveLineObjectLabelHeight, kNormalWeight);
    const int slot = AddDocumentFont(document, &font, 0, 0);
    if (slot < 0)
    {
        // The line has no owner yet, so a failure must delete it here.
        line->Delete(view, nullptr, 0);
        return nullptr;
    }
    line->fontSlot = static_cast<std::uint8_t>(slot);
    // The corners are already computed from the point, so it can now be moved up and left to serve
    // as the label position.
    at.y -= kLabelUp;
    at.x -= kLabelLeft;
    if (note)
    {
        if (!InsertUniqueMark(note, document, line))
        {
            line->Delete(view, nullptr, 0);
            return nullptr;
        }
        StorePinnedCorners(&line->bracket, view, line, &c, voice);
        line->PlaceLabel(view, at);
        return line;
    }
    StorePinnedCorners(&line->bracket, view, line, &c, voice);
    line->PlaceLabel(view, at);
    AttachToCurrent(view, line, OwnerKindOf::StaffMeasure);
    return line;
}

int OctaveLineObject::EditProperties(ObjectValue viewValue, ObjectValue)
{
    return RunOctaveDialog(this, reinterpret_cast<ScoreView*>(viewValue));
}

int OctaveLineObject::DropAt(SelectionGrip* grip, ObjectValue second)
{
    SelectionGrip* head = grip ? grip->ChainHead() : nullptr;
    // A line with its own text has no glyph to choose, so its kind is left alone.
    if (head && !(flags & kOwnsText))
    {
        SelectionGrip* grips[BracketLine::kGrips] = {};
        const int count = CollectChainGrips(head, grips, BracketLine::kGrips);
        if (count >= 5 && grips[3] && grips[4])
        {
            int kind = 0;
            int newGlyph = glyph;
            // Equal heights count as a hook pointing down, so a hook flattened to nothing gives a
            // line above.
            OctaveKindFromHook(glyph, grips[4]->point.y >= grips[3]->point.y, &kind, &newGlyph);
            SetKind(kind);
            glyph = static_cast<std::uint16_t>(newGlyph);
        }
    }
    return StoreDroppedChain(grip, second);
}

void OctaveLineObject::MoveBracketHandle(SelectionGrip* head, SelectionGrip* dragged,
                                         const win::POINT* delta)
{
    if (!head || !dragged || !delta)
        return;
    SelectionGrip* g[BracketLine::kGrips] = {};
    const int count = CollectChainGrips(head, g, BracketLine::kGrips);
    // Gives null for a handle beyond those collected, which Offset then skips.
    const auto at = [&](int i) { return i < count ? g[i] : nullptr; };
    const int dx = delta->x;
    const int dy = delta->y;
    OffsetGrip(dragged, delta);
    switch (dragged->part)
    {
    case 1:
        if (!ControlDown())
            Offset(at(2), dx, dy);
        Offset(at(3), 0, dy);
        Offset(at(4), 0, dy);
        break;
    // Dragging a line corner carries its hook along and passes only the vertical part to the other
    // end, so the line stays level while its length changes.
    case 2:
        Offset(at(1), dx, dy);
        Offset(at(3), 0, dy);
        Offset(at(4), 0, dy);
        break;
    case 3:
        Offset(at(4), dx, dy);
        Offset(at(2), 0, dy);
        Offset(at(1), 0, dy);
        break;
    // Only the sideways part reaches the line corner. A vertical drag therefore changes the hook
    // length and can turn it over, which DropAt reads as a change of kind.
    case 4:
        Offset(at(3), dx, 0);
        break;
    default:
        break;
    }
    // The middle handle: halfway along the line, halfway down the end hook.
    if (at(BracketLine::kMiddleHandle) && at(2) && at(3) && at(4))
    {
        const win::POINT m{(at(2)->point.x + at(3)->point.x) / 2,
                           (at(3)->point.y + at(4)->point.y) / 2};
        MoveGrip(at(BracketLine::kMiddleHandle), &m);
    }
    head->anchorRect = head->bounds;
}

int OctaveLineObject::Flip(SelectionGrip* grip)
{
    SelectionGrip* head = grip ? grip->ChainHead() : nullptr;
    ScoreView* view = head ? head->View() : nullptr;
    ScoreDocument* document = view ? view->document : nullptr;
    if (!document)
        return 0;
    SetDocumentModified(document);
    SelectionGrip* g[BracketLine::kGrips] = {};
    const int count = CollectChainGrips(head, g, BracketLine::kGrips);
    // The corners are needed; a chain cut short flips nothing.
    if (count < 5 || !g[3] || !g[4])
        return 0;
    ScoreSystem* system = head->locator.system ? head->locator.system : view->location.system;
    const int staffIndex = head->locator.staffIndex;
    if (!system)
        return 0;
    const Staff* staff = document->StaffAt(staffIndex);
    const int reference = system->y + (system->staffOffsets ? system->staffOffsets[staffIndex] : 0);
    const int lines = staff ? staff->LineCount() : 5;
    const int top =
        reference - StaffScaled((lines - 1) * kLineUnits, staff ? staff->sizePercent : 0);
    const int p2y = g[3]->point.y;
    // The distance that mirrors the line about the middle of the staff. With the reference at 3000
    // and a staff 512 high, top is 2488; a line at 2400 gets a shift of 688 and lands at 3088, 88
    // below the staff as it was 88 above.
    const int shift = (top + reference) - 2 * p2y;
    const int hook = std::abs(g[4]->point.y - p2y);
    const int kind = Kind();
    if (kind == kOctaveAbove || kind == kTwoAbove || kind < 0)
    {
        SetKind(kind == kTwoAbove ? kTwoBelow : kOctaveBelow);
        // The hook is turned over around the unshifted line, keeping its length; the loop below
        // then moves all grips together.
        Offset(g[4], 0, (p2y - hook) - g[4]->point.y);
    }
    else
    {
        SetKind(kind == kTwoBelow ? kTwoAbove : kOctaveAbove);
        Offset(g[4], 0, (p2y + hook) - g[4]->point.y);
    }
    for (int i = 0; i < count; ++i)
        Offset(g[i], 0, shift);
    // Stored here rather than through DropAt, whose hook rule would change
    // the label's glyph.
    PushViewLocation(view);
    SetViewLocationFromLocator(view, &head->locator);
    // Stored in the line's own staff, however far the mirror reaches.
    const std::uint8_t pins[3] = {gSystemPinned, gMeasurePinned, gStaffPinned};
    // The pins must hold through both the corner and label storage, and are put back before the
    // view location is popped.
    gSystemPinned = gMeasurePinned = gStaffPinned = 1;
    StoreCornersFromGrips(&bracket, nullptr, view, this, head, 0);
    win::POINT label{};
    if (LabelPoint(view, &label))
    {
        // The label is moved by the same shift as the line, so their distance is kept.
        label.y += shift;
        PlaceLabel(view, label);
    }
    gSystemPinned = pins[0];
    gMeasurePinned = pins[1];
    gStaffPinned = pins[2];
    PopViewLocation(view);
    return 1;
}

int OctaveLineObject::OnCommand(SelectionGrip* grip, SelectionGrip* second, std::uint32_t command,
                                ObjectValue parameter)
{
    // Only the low 16 bits identify the command; everything but the flip goes to the base class.
    if ((command & 0xFFFF) != kFlipCommand)
        return BracketTextObject::OnCommand(grip, second, command, parameter);
    ScoreView* view = grip ? grip->View() : nullptr;
    ScoreDocument* document = view ? view->document : nullptr;
    if (!document)
        return 0;
    // The step opens before Flip changes anything and is closed even when Flip does nothing, so
    // begin and end stay paired.
    ScoreDocument::BeginUndoStep(document, view, kOctaveLineObjectUndoKind, ObjectType::OctaveLine,
                                 kUndoFlip);
    const int done = Flip(grip);
    ScoreDocument::EndUndoStep(document, view, kOctaveLineObjectUndoKind, ObjectType::OctaveLine,
                               kUndoFlip);
    if (done)
        ScoreView::UpdateObjectGrips(view, this, kGripModeReplace, 0);
    return done;
}
