/*
 * Keeps a crescendo or diminuendo wedge as three anchored points plus a MIDI message with a from
 * and a to value, and moves it between file records, page points, grips and the edit dialog. Two
 * point orders are in use: positions holds a diminuendo as end, apex, end, while WedgePoints, the
 * grips and StoreWedge's arguments put the apex first. Dragging moves the grips and may turn the
 * direction, but the stored positions change only when a drop or a command reaches StoreWedge. The
 * direction follows from the geometry whenever HairpinGripPoints runs, and OrderVelocityRange
 * brings the two values into line with it.
 */
#include "signs/HairpinObject.h"

#include "midi/PlaySettings.h"
#include "model/DocumentSettings.h"
#include "model/ObjectChains.h"
#include "model/ObjectList.h"
#include "model/ObjectLocator.h"
#include "model/Positions.h"
#include "model/RecordBytes.h"
#include "model/ScoreDocument.h"
#include "model/ScoreStream.h"
#include "model/StaffMeasure.h"
#include "model/ViewAccess.h"
#include "notes/ChordNavigation.h"
#include "render/DrawingModesColors.h"
#include "render/Primitives.h"
#include "render/SelectionGrip.h"
#include "render/ViewDevice.h"
#include "shell/Options.h"
#include "shell/ProgramCursors.h"
#include "signs/HairpinDialog.h"
#include "view/ScoreView.h"
#include "view/ViewLocation.h"
#include "view/ViewServices.h"
#include "win/gdi.h"
#include "win/input.h"
#include "win/window.h"

#include <algorithm>
#include <utility>

// Chooses the shape that ConstructNew gives a new hairpin: nonzero makes a diminuendo.
std::uint8_t gHairpinDiminuendo = 0;
// The hairpin made by the latest Insert; Insert clears it again when it has to delete that
// hairpin.
HairpinObject* gCurrentHairpin = nullptr;

namespace
{

// The pen of drag outlines.
constexpr int kOutlinePen = 20;
// A new hairpin's point is moved off the staff: from kHairpinObjectAboveFar to
// kHairpinObjectAboveNear above the reference line it goes to kHairpinObjectAboveFar, from
// kHairpinObjectAboveNear above to kHairpinObjectBelow below it goes to kHairpinObjectBelow.
constexpr int kHairpinObjectAboveFar = -768;
constexpr int kHairpinObjectAboveNear = -256;
constexpr int kHairpinObjectBelow = 256;
// The message's destination word is shared: bits 4 to 7 hold the transition kind and bits 0 to 3
// the output destination. Each is changed under its own mask so that the other survives.
constexpr std::uint16_t kTransitionKindMask = 0x00F0;
constexpr int kTransitionKindShift = 4;
constexpr std::uint16_t kDestinationMask = 0x000F;
// New hairpins draw with the document's staff-line width, or this one.
constexpr int kFallbackLineWidth = 6;

// The width must fit one byte, so larger settings are cut to 255. A missing document or a setting
// of zero or less gives 6.
std::uint8_t DefaultHairpinLineWidth(const ScoreDocument* document)
{
    const int width =
        document ? document->settings.fixedMetrics[DocumentSettings::StaffLineWid] : 0;
    return static_cast<std::uint8_t>(width > 0 ? std::min(width, 255) : kFallbackLineWidth);
}

// Words are put together byte by byte, low byte first, so records do not depend on alignment or
// host byte order: 0x34, 0x12 reads as 0x1234.
std::uint16_t Get16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

void Put16(std::uint8_t* p, std::uint16_t v)
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

// A position takes eight bytes: two unsigned words, then the signed dx and dy. PutPosition must
// keep the same order.
AnchoredPosition GetPosition(const std::uint8_t* p)
{
    return AnchoredPosition{Get16(p), Get16(p + 2), static_cast<std::int16_t>(Get16(p + 4)),
                            static_cast<std::int16_t>(Get16(p + 6))};
}

void PutPosition(std::uint8_t* p, const AnchoredPosition& a)
{
    Put16(p, a.word0);
    Put16(p + 2, a.tick);
    Put16(p + 4, static_cast<std::uint16_t>(a.dx));
    Put16(p + 6, static_cast<std::uint16_t>(a.dy));
}

void SetTransitionKind(MidiMessage* message, int kind)
{
    message->destination =
        static_cast<std::uint16_t>((message->destination & ~kTransitionKindMask) |
                                   ((kind << kTransitionKindShift) & kTransitionKindMask));
}

// Holds a pin at a value while it lives.
class PinScope
{
  public:
    // The old value is saved in the initialiser list, before the body overwrites the pin.
    // Restoring it in the destructor covers early returns such as the one in StoredPoints.
    PinScope(std::uint8_t& pin, std::uint8_t value) : pin_(pin), saved_(pin) { pin = value; }
    ~PinScope() { pin_ = saved_; }
    PinScope(const PinScope&) = delete;
    PinScope& operator=(const PinScope&) = delete;

  private:
    std::uint8_t& pin_;
    std::uint8_t saved_;
};

// Holding Ctrl inverts the option: with symmetric hairpins on, Ctrl gives a free drag, and with
// them off a symmetric one. The high bit of GetKeyState means the key is down.
bool SymmetricDrag()
{
    const bool control = (win::GetKeyState(win::VK_CONTROL) & 0x8000) != 0;
    return (gSymmetricHairpins != 0) != control;
}

void HairpinObjectMove(SelectionGrip* grip, int dx, int dy)
{
    const win::POINT d{dx, dy};
    OffsetGrip(grip, &d);
}

// The chain's six grips, head first; false when the chain is short (a grip
// allocation failed), and nothing may then be moved by number.
bool WholeChain(SelectionGrip* head, SelectionGrip* grips[HairpinObject::kGrips])
{
    if (!head)
        return false;
    SelectionGrip* all[kMaxChainGrips] = {};
    if (CollectChainGrips(head, all, kMaxChainGrips) < HairpinObject::kGrips)
        return false;
    // Each grip's part must equal its place in the chain, which is what lets callers index the
    // array by handle number.
    for (int i = 0; i < HairpinObject::kGrips; ++i)
    {
        if (!all[i] || all[i]->part != i)
            return false;
        grips[i] = all[i];
    }
    return true;
}

// The opening and centre grips follow the three wedge grips.
void PlaceDerivedGrips(HairpinObject* hairpin, SelectionGrip* grips[HairpinObject::kGrips],
                       bool opening)
{
    win::POINT open{};
    win::POINT centre{};
    // Besides computing the two points, this call sets the hairpin's direction from the grips'
    // current places.
    hairpin->HairpinGripPoints(grips[1]->point, grips[2]->point, grips[3]->point, &open, &centre);
    if (opening)
        MoveGrip(grips[HairpinObject::kOpeningHandle], &open);
    MoveGrip(grips[HairpinObject::kCentreHandle], &centre);
    grips[0]->anchorRect = grips[0]->bounds;
}

} // namespace

// Returns null without a document or when the document cannot supply an object.
HairpinObject* HairpinObject::ConstructNew(ScoreDocument* document)
{
    auto* hairpin = document ? document->NewObject<HairpinObject>(document) : nullptr;
    if (hairpin)
        hairpin->SetNewShape(document, gHairpinDiminuendo != 0);
    return hairpin;
}

void HairpinObject::SetNewShape(ScoreDocument* document, bool diminuendo)
{
    message.Construct();
    if (diminuendo)
    {
        // The diminuendo's apex is the middle entry, at the right; entries 0 and 2 are the upper
        // and lower left ends. The crescendo below has its apex in entry 0.
        direction = kDiminuendo;
        positions[0] = {0, 0, 0, -kHalfOpening};
        positions[1] = {0, 0, kWedgeLength, 0};
        positions[2] = {0, 0, 0, kHalfOpening};
        // The initial pair is a change relative to 0, downwards here and upwards for a crescendo.
        SetValues(0, -kDefaultChange);
    }
    else
    {
        direction = kCrescendo;
        positions[0] = {0, 0, 0, 0};
        positions[1] = {0, 0, kWedgeLength, -kHalfOpening};
        positions[2] = {0, 0, kWedgeLength, kHalfOpening};
        SetValues(0, kDefaultChange);
    }
    lineWidth = DefaultHairpinLineWidth(document);
    extra[0] = extra[1] = 0;
    message.flags |= kNewFlags;
    message.destination = static_cast<std::uint16_t>((message.destination & ~kDestinationMask) |
                                                     (gDefaultMidiDestination & kDestinationMask));
    SetTransitionKind(&message, kGradual);
}

void HairpinObject::SetValues(int from, int to)
{
    message.value = static_cast<std::int16_t>(from);
    // The second value sits in an unsigned field; going through int16 keeps its sign bits, so -20
    // is stored as 0xFFEC.
    message.secondValue = static_cast<std::uint16_t>(static_cast<std::int16_t>(to));
}

void HairpinObject::OrderVelocityRange()
{
    // An envelope transition's values are not an ordered from and to pair, so they are left alone.
    if (message.TransitionKind() == MidiMessage::kTransitionEnvelope)
        return;
    const int from = From();
    const int to = To();
    // Swaps only a pair that runs against the direction: a crescendo from 30 to 10 becomes 10 to
    // 30. Equal values stay.
    if (IsCrescendo() ? from > to : from < to)
        SetValues(to, from);
}

void HairpinObject::FlipValues()
{
    direction = IsCrescendo() ? kDiminuendo : kCrescendo;
    const int from = From();
    const int to = To();
    // The default pair changes sign instead of being swapped, so it still starts at 0: 0 to
    // kDefaultChange becomes 0 to -kDefaultChange. Other pairs are exchanged, 40 to 80 becoming 80
    // to 40.
    if (from == 0 && (to == kDefaultChange || to == -kDefaultChange))
        SetValues(0, -to);
    else
        SetValues(to, from);
    // Catches pairs that ran the wrong way before the flip. A crescendo from 80 to 40 has just
    // become a diminuendo from 40 to 80, and is turned back to 80 to 40.
    OrderVelocityRange();
}

void HairpinObject::HairpinGripPoints(const win::POINT& apex, const win::POINT& end1,
                                      const win::POINT& end2, win::POINT* opening,
                                      win::POINT* centre)
{
    // A crescendo needs its apex strictly left of both ends; an apex level with either end counts
    // as a diminuendo. The member is set even when both output pointers are null, which StoreWedge
    // makes use of.
    direction = apex.x < end1.x && apex.x < end2.x ? kCrescendo : kDiminuendo;
    // The opening handle lies beyond the midpoint of the two ends, on the side away from the apex.
    const int reach = IsCrescendo() ? kOpeningReach : -kOpeningReach;
    if (opening)
        *opening = {(end1.x + end2.x) / 2 + reach, (end1.y + end2.y) / 2};
    if (centre)
    {
        // The centre is that of the bounding box, not the mean of the points: apex (0, 0) with
        // ends (900, -90) and (900, 90) gives (450, 0).
        const int left = std::min({apex.x, end1.x, end2.x});
        const int right = std::max({apex.x, end1.x, end2.x});
        const int top = std::min({apex.y, end1.y, end2.y});
        const int bottom = std::max({apex.y, end1.y, end2.y});
        *centre = {(left + right) / 2, (top + bottom) / 2};
    }
}

int HairpinObject::Assign(ScoreObject* other)
{
    if (!other || other->typeId != typeId)
        return 0;
    const auto* source = static_cast<const HairpinObject*>(other);
    message.CopyFixedFrom(source->message);
    // The block belongs to the source, and Detach frees it, so two hairpins must not both keep the
    // pointer. A caller that wants the block sets it after Assign.
    message.data = nullptr;
    std::copy(std::begin(source->positions), std::end(source->positions), positions);
    direction = source->direction;
    lineWidth = source->lineWidth;
    extra[0] = source->extra[0];
    extra[1] = source->extra[1];
    return 1;
}

// The data blocks are compared by address, not by content.
bool HairpinObject::SameAs(const HairpinObject& other) const
{
    const auto samePosition = [](const AnchoredPosition& a, const AnchoredPosition& b)
    { return a.word0 == b.word0 && a.tick == b.tick && a.dx == b.dx && a.dy == b.dy; };
    const MidiMessage& a = message;
    const MidiMessage& b = other.message;
    return a.value == b.value && a.secondValue == b.secondValue && a.flags == b.flags &&
           a.destination == b.destination && a.transitionByte == b.transitionByte &&
           a.number == b.number && a.data == b.data &&
           samePosition(positions[0], other.positions[0]) &&
           samePosition(positions[1], other.positions[1]) &&
           samePosition(positions[2], other.positions[2]) && direction == other.direction &&
           lineWidth == other.lineWidth && extra[0] == other.extra[0] && extra[1] == other.extra[1];
}

int HairpinObject::Detach(ScoreView* view, int keepParts)
{
    // During a discard neither the message's block is freed nor the base class's detaching run.
    if (gDiscardingObjects)
        return 0;
    // The block is released before the base class detaches the hairpin.
    if (ScoreDocument* document = Views().Document(view))
        message.FreeData(document);
    return ScoreObject::Detach(view, keepParts);
}

int HairpinObject::Read(ScoreView*, ScoreStream* in)
{
    if (!in)
        return 0;
    const int version = gReadingFileVersion;
    std::uint8_t record[kRecordBytes] = {};
    message.Construct();
    if (version >= kRecordVersion)
    {
        if (in->ReadBytes(record, kRecordBytes) != static_cast<std::size_t>(kRecordBytes))
            return 0;
        message.value = static_cast<std::int16_t>(Get16(record));
        message.secondValue = Get16(record + 2);
        message.flags = Get16(record + 4);
        message.destination = Get16(record + 6);
        message.transitionByte = record[8];
        message.number = record[9];
        // The message fills bytes 0 to 9; the three positions follow at 10, 18 and 26, which
        // leaves 34 to 37 for the single-byte fields.
        for (int i = 0; i < 3; ++i)
            positions[i] = GetPosition(record + 10 + 8 * i);
        direction = record[34];
        lineWidth = record[35];
        extra[0] = record[36];
        extra[1] = record[37];
    }
    else
    {
        if (in->ReadBytes(record, kOldRecordBytes) != static_cast<std::size_t>(kOldRecordBytes))
            return 0;
        // The older layout begins with the positions, at 0, 8 and 16, and holds no complete
        // message, so the rest is rebuilt from a few bytes.
        for (int i = 0; i < 3; ++i)
            positions[i] = GetPosition(record + 8 * i);
        direction = record[24];
        // The first byte is taken unsigned and the second signed: 40 and 0xEC mean from 40 to -20.
        SetValues(record[25], static_cast<std::int8_t>(record[26]));
        lineWidth = record[27];
        const std::uint16_t old = Get16(record + 28);
        // The old word's velocity and enabled bits are translated to their present places; its
        // other bits are dropped.
        message.flags = static_cast<std::uint16_t>(kOldVoiceFlags |
                                                   ((old & kOldVelocityBit) ? kKeyVelocity : 0) |
                                                   ((old & kOldEnabledBit) ? kMidiEnabled : 0));
        SetTransitionKind(&message, kGradual);
        extra[0] = extra[1] = 0;
    }
    // A record's direction byte other than 0 or 1 draws and plays as a
    // crescendo.
    if (direction > kCrescendo)
        direction = kCrescendo;
    // Must follow the correction of the direction byte, because the order of the values depends on
    // it.
    OrderVelocityRange();
    // A diminuendo stored as 0 to kDefaultChange has just been swapped to kDefaultChange to 0. For
    // files before kValueFixVersion that pair becomes the relative form, 0 to -kDefaultChange.
    if (version < kValueFixVersion && From() == kDefaultChange && To() == 0)
        SetValues(0, -kDefaultChange);
    return 1;
}

// Uses the current layout whatever version was read, with offsets that must match those in Read.
// The message's data block is not part of this record.
int HairpinObject::Write(ScoreStream* out)
{
    if (!out)
        return 0;
    std::uint8_t record[kRecordBytes] = {};
    Put16(record, static_cast<std::uint16_t>(message.value));
    Put16(record + 2, message.secondValue);
    Put16(record + 4, message.flags);
    Put16(record + 6, message.destination);
    record[8] = message.transitionByte;
    record[9] = message.number;
    for (int i = 0; i < 3; ++i)
        PutPosition(record + 10 + 8 * i, positions[i]);
    record[34] = direction;
    record[35] = lineWidth;
    record[36] = extra[0];
    record[37] = extra[1];
    return out->WriteBytes(record, kRecordBytes) == static_cast<std::size_t>(kRecordBytes) ? 1 : 0;
}

void HairpinObject::ShiftVertical(ObjectValue, ObjectValue delta)
{
    // The delta is subtracted: 30 takes a dy of 100 to 70.
    for (AnchoredPosition& p : positions)
        p.dy = static_cast<std::int16_t>(p.dy - delta);
}

// Gives the raw offsets in stored order, without resolving ticks or owner; use StoredPoints or
// WedgePoints for page places.
int HairpinObject::AnchorPoints(win::POINT* out)
{
    if (!out)
        return 0;
    for (int i = 0; i < 3; ++i)
        out[i] = {positions[i].dx, positions[i].dy};
    return 3;
}

int HairpinObject::WedgePoints(ScoreView* view, win::POINT out[3])
{
    if (!StoredPoints(view, out))
        return 0;
    // Brings a diminuendo from stored order (end, apex, end) to apex first.
    if (!IsCrescendo())
        std::swap(out[0], out[1]);
    return 1;
}

int HairpinObject::StoredPoints(ScoreView* view, win::POINT out[3])
{
    if (!view || !out)
        return 0;
    const int kind = OwnerKind();
    {
        // The system stays pinned while the anchors are resolved, and the inner block ends the pin
        // before the function returns.
        PinScope system(gSystemPinned, 1);
        if (kind == OwnerKindOf::NoteOrRest)
        {
            // Points anchored to a note are resolved one at a time, and the first failure abandons
            // the call, so out may then be partly filled. Other owners are resolved in one call.
            for (int i = 0; i < 3; ++i)
                if (!AnchorToPoint(view, &out[i], &positions[i]))
                    return 0;
        }
        else
        {
            AnchoredPositionsToPoints(view, kind, out, positions, 3);
        }
    }
    return 1;
}

void HairpinObject::Draw(ScoreView* view, int)
{
    DrawWithBounds(view, nullptr);
}

void HairpinObject::DrawWithBounds(ScoreView* view, win::RECT* bounds)
{
    if (!view)
        return;
    // A hairpin owned by the page is skipped in the scroll view, for bounds as well as for
    // drawing.
    if (OwnerKind() == OwnerKindOf::Page && Views().InScrollView(view))
        return;
    win::POINT wedge[3];
    if (!WedgePoints(view, wedge))
        return;
    if (bounds)
    {
        // The rectangle is extended, not replaced, so the caller must start it off. Each point
        // adds lineWidth above and below.
        for (const win::POINT& p : wedge)
            ExtendRect(bounds, p.x, p.y - lineWidth, p.x, p.y + lineWidth);
        return;
    }
    if (!view->viewDC.outputDC() && !PrepareViewDC(view))
        return;
    // With the apex in the middle, a single polyline draws both arms.
    const win::POINT line[3] = {wedge[1], wedge[0], wedge[2]};
    const win::HPEN pen =
        win::CreatePen(win::PS_SOLID, lineWidth, win::GetTextColor(view->viewDC.attributeDC()));
    // The old pen is selected again before the new one is deleted, since a selected pen cannot be
    // deleted.
    const win::HGDIOBJ old = view->viewDC.SelectObject(pen);
    DrawPolylineAcrossSystems(view->location.system, view, line, 3);
    if (old)
        view->viewDC.SelectObject(old);
    win::DeleteObject(pen);
}

SelectionGrip* HairpinObject::MakeGrips(ScoreView* view)
{
    if (!view)
        return nullptr;
    win::POINT wedge[3];
    if (!WedgePoints(view, wedge))
        return nullptr;
    // Frees the chain built so far, so callers get all six grips or none.
    const auto fail = [](SelectionGrip* head)
    {
        win::MessageBeep(0);
        if (head)
            Views().FreeGripChain(head);
        return nullptr;
    };
    // The head is an invisible grip on the apex with part 0. The order in which the grips are
    // chained fixes the numbers that WholeChain checks.
    SelectionGrip* head =
        ConstructChainedGrip(view, kGripInvisible, this, &wedge[0], gGripSize, gGripSize, nullptr);
    if (!head)
        return fail(nullptr);
    head->part = 0;
    SelectionGrip* last = head;
    for (int i = 0; i < 3; ++i)
    {
        last = ConstructChainedGrip(view, kGripSquare, this, &wedge[i], gGripSize, gGripSize, last);
        if (!last)
            return fail(head);
        last->part = static_cast<std::int8_t>(kApexHandle + i);
    }
    win::POINT opening{};
    win::POINT centre{};
    // Making grips also refreshes the direction from the wedge's page points.
    HairpinGripPoints(wedge[0], wedge[1], wedge[2], &opening, &centre);
    last = ConstructChainedGrip(view, kGripSquare, this, &opening, gGripSize, gGripSize, last);
    if (!last)
        return fail(head);
    last->part = kOpeningHandle;
    last =
        ConstructChainedGrip(view, kGripPoint, this, &centre, 2 * gGripSize, 2 * gGripSize, last);
    if (!last)
        return fail(head);
    last->flags |= kCentreGripFlags;
    last->part = kCentreHandle;
    return head;
}

void HairpinObject::DrawDragImage(ObjectValue gripValue, ObjectValue)
{
    auto* grip = reinterpret_cast<SelectionGrip*>(gripValue);
    SelectionGrip* head = grip ? grip->ChainHead() : nullptr;
    SelectionGrip* grips[kGrips] = {};
    if (!WholeChain(head, grips) || !head->View())
        return;
    ScoreView* view = head->View();
    // The outline follows the grips, not the stored positions, which are unchanged until the drop.
    const win::POINT line[3] = {grips[kEndHandle1]->point, grips[kApexHandle]->point,
                                grips[kEndHandle2]->point};
    const win::HGDIOBJ old = view->viewDC.SelectObject(gColors.Pen(kOutlinePen));
    DrawPolylineAcrossSystems(view->location.system, view, line, 3);
    if (old)
        view->viewDC.SelectObject(old);
}

void HairpinObject::DragGrip(SelectionGrip* head, SelectionGrip* active, const win::POINT* delta)
{
    if (!active || !delta)
        return;
    SelectionGrip* grips[kGrips] = {};
    // The grip under the mouse moves even when the chain is short; only its companions need the
    // whole chain.
    OffsetGrip(active, delta);
    if (!WholeChain(head ? head->ChainHead() : nullptr, grips))
        return;
    const bool symmetric = SymmetricDrag();
    const int dx = delta->x;
    const int dy = delta->y;
    switch (active->part)
    {
    case kApexHandle:
        if (symmetric)
        {
            // The head grip sits on the apex and takes the full delta. The ends and the opening
            // handle follow only vertically, so the wedge's length changes but its tilt does not.
            OffsetGrip(grips[0], delta);
            HairpinObjectMove(grips[kEndHandle1], 0, dy);
            HairpinObjectMove(grips[kEndHandle2], 0, dy);
            HairpinObjectMove(grips[kOpeningHandle], 0, dy);
        }
        break;
    case kEndHandle1:
        if (symmetric)
            HairpinObjectMove(grips[kEndHandle2], dx, -dy);
        break;
    case kEndHandle2:
        if (symmetric)
            HairpinObjectMove(grips[kEndHandle1], dx, -dy);
        break;
    case kOpeningHandle:
        // Both ends move with the opening handle, so the gap between them stays. In a symmetric
        // drag the apex shares the vertical part, which keeps the wedge's tilt.
        HairpinObjectMove(grips[kEndHandle1], dx, dy);
        HairpinObjectMove(grips[kEndHandle2], dx, dy);
        if (symmetric)
            HairpinObjectMove(grips[kApexHandle], 0, dy);
        break;
    default:
        break;
    }
    // The opening handle is placed anew only after an end was dragged; in the other cases it was
    // moved above or stays where it is. The centre is placed anew every time.
    PlaceDerivedGrips(this, grips, active->part == kEndHandle1 || active->part == kEndHandle2);
}

void HairpinObject::DragHandle(SelectionGrip* head, SelectionGrip* active, const win::POINT* delta)
{
    if (!head || !delta)
        return;
    // Moves the wedge as a whole, starting from the chain's head whichever grip was passed. No
    // grip is looked up by index, so a short chain can be moved too.
    SelectionGrip* first = head->ChainHead();
    for (SelectionGrip* g = first; g; g = g->next)
    {
        if (g->part == kCentreHandle)
            OffsetGripSquare(g, delta, 4 * gGripSize);
        else
            OffsetGrip(g, delta);
    }
    if (active)
        active->flags |= kDroppedGripFlag;
    if (first)
        first->anchorRect = first->bounds;
}

void HairpinObject::StoreWedge(ScoreView* view, SelectionGrip* grip, const win::POINT& apex,
                               const win::POINT& end1, const win::POINT& end2)
{
    if (!view)
        return;
    // Called only to set the direction, which decides the storage order below.
    HairpinGripPoints(apex, end1, end2, nullptr, nullptr);
    win::POINT points[3] = {apex, end1, end2};
    if (!IsCrescendo())
    {
        // A diminuendo is stored as end, apex, end. If the first end lies further right, the two x
        // values are exchanged while the heights stay: ends (500, -90) and (420, 90) are stored as
        // (420, -90) and (500, 90).
        points[0] = end1;
        points[1] = apex;
        if (end1.x > end2.x)
        {
            points[0].x = end2.x;
            points[2].x = end1.x;
        }
    }
    // Positions that already give these points stay as they are: a hairpin
    // dropped where it was keeps its bytes (the same point has other
    // tick-and-offset forms).
    win::POINT stored[3];
    if (StoredPoints(view, stored) &&
        std::equal(points, points + 3, stored, [](const win::POINT& a, const win::POINT& b)
                   { return a.x == b.x && a.y == b.y; }))
        return;
    const int kind = OwnerKind();
    // The lookups below change the view's location, so it is saved here and restored at the end; a
    // return in between would have to pop it.
    Views().PushLocation(view);
    if (kind == OwnerKindOf::NoteOrRest)
    {
        // Anchors to a note are worked out at the place recorded in the grip, not wherever the
        // view happens to be.
        if (grip)
            Views().SetLocationFromLocator(view, &grip->locator);
        for (int i = 0; i < 3; ++i)
            PointToAnchor(view, &points[i], &positions[i]);
    }
    else
    {
        // Unless the staff is pinned, the first stored point decides which place the wedge belongs
        // to: the apex of a crescendo, the first end of a diminuendo.
        if (!Views().StaffPinned())
            Views().LocateAtPoint(view, &points[0]);
        ObjectLocator place;
        PointsToAnchoredPositions(view, &place, kind, positions, points, 3);
        // The hairpin changes owner only when the measure, staff or system differs from the one in
        // the grip's locator. The locator is then updated, so that the next drop compares with the
        // new owner.
        const bool moved = grip && (place.measureIndex != grip->locator.measureIndex ||
                                    place.staffIndex != grip->locator.staffIndex ||
                                    place.system != grip->locator.system);
        if (kind == OwnerKindOf::StaffMeasure && moved)
        {
            // The object leaves its old list before it joins the list at the new place.
            UnlinkObject(this);
            AttachToCurrent(view, this, kind);
            grip->locator = place;
            grip->locator.view = view;
        }
    }
    Views().PopLocation(view);
}

int HairpinObject::DropAt(SelectionGrip* grip, ObjectValue)
{
    SelectionGrip* grips[kGrips] = {};
    if (!grip || !WholeChain(grip->ChainHead(), grips) || !grip->View())
        return 0;
    // StoreWedge expects the apex first, which is the order of the grips, not of positions.
    StoreWedge(grip->View(), grips[0], grips[kApexHandle]->pagePoint, grips[kEndHandle1]->pagePoint,
               grips[kEndHandle2]->pagePoint);
    return 1;
}

int HairpinObject::ResetShape(SelectionGrip* head)
{
    SelectionGrip* grips[kGrips] = {};
    if (!head || !WholeChain(head->ChainHead(), grips) || !head->View())
        return 0;
    ScoreView* view = head->View();
    // The reset also passes through OnChanged, so it switches MIDI on and may rewrite the values.
    OnChanged(reinterpret_cast<ObjectValue>(view));
    SetDocumentModified(view->document);
    win::POINT apex = grips[kApexHandle]->point;
    win::POINT end1 = grips[kEndHandle1]->point;
    win::POINT end2 = grips[kEndHandle2]->point;
    const int x = (end1.x + end2.x) / 2;
    // Levels the wedge: the ends meet at their mean x and the apex moves to their mean height.
    // Apex (0, 50) with ends (900, -80) and (1000, 100) gives ends at x 950 and the apex at y 10.
    end1.x = end2.x = x;
    apex.y = (end1.y + end2.y) / 2;
    MoveGrip(grips[kApexHandle], &apex);
    MoveGrip(grips[kEndHandle1], &end1);
    MoveGrip(grips[kEndHandle2], &end2);
    MoveGrip(grips[0], &apex);
    PlaceDerivedGrips(this, grips, true);
    return DropAt(grips[0], 0);
}

int HairpinObject::Flip(SelectionGrip* head)
{
    SelectionGrip* grips[kGrips] = {};
    if (!head || !WholeChain(head->ChainHead(), grips) || !head->View())
        return 0;
    ScoreView* view = head->View();
    SetDocumentModified(view->document);
    FlipValues();
    const win::POINT apex = grips[kApexHandle]->point;
    win::POINT end1 = grips[kEndHandle1]->point;
    win::POINT end2 = grips[kEndHandle2]->point;
    // The apex moves to the midpoint of the ends and the ends shift to where the apex was. From
    // apex (0, 0) and ends (900, -90), (900, 90) the shift is (-900, 0), giving apex (900, 0) and
    // ends (0, -90), (0, 90).
    const win::POINT middle{(end1.x + end2.x) / 2, (end1.y + end2.y) / 2};
    const int dx = apex.x - middle.x;
    const int dy = apex.y - middle.y;
    end1 = {end1.x + dx, end1.y + dy};
    end2 = {end2.x + dx, end2.y + dy};
    MoveGrip(grips[kApexHandle], &middle);
    MoveGrip(grips[kEndHandle1], &end1);
    MoveGrip(grips[kEndHandle2], &end2);
    MoveGrip(grips[0], &middle);
    PlaceDerivedGrips(this, grips, true);
    // Read after PlaceDerivedGrips, so it is the direction shown by the moved grips, to be
    // compared with what StoreWedge settles on.
    const std::uint8_t flipped = direction;
    {
        // With system, measure and staff pinned, storing the turned wedge does not look up a new
        // staff from its first point.
        PinScope system(gSystemPinned, 1);
        PinScope measure(gMeasurePinned, 1);
        PinScope staff(gStaffPinned, 1);
        StoreWedge(view, grips[0], middle, end1, end2);
    }
    // The values were ordered for the direction the wedge now shows.
    if (direction != flipped)
        OrderVelocityRange();
    return 1;
}

void HairpinObject::SetCursor(ObjectValue, ObjectValue handle)
{
    // Handles other than the centre and opening ones share the grab cursor.
    switch (handle)
    {
    case kCentreHandle:
        win::SetCursor(gMoveCursor);
        break;
    case kOpeningHandle:
        win::SetCursor(gPointCursor);
        break;
    default:
        win::SetCursor(gGrabCursor);
        break;
    }
}

int HairpinObject::OnCommand(SelectionGrip* grip, SelectionGrip* second, std::uint32_t command,
                             ObjectValue parameter)
{
    switch (command)
    {
    case kCommandFlip:
        return Flip(grip);
    case kCommandReset:
        return ResetShape(grip);
    default:
        return ScoreObject::OnCommand(grip, second, command, parameter);
    }
}

ScoreObject* HairpinObject::Clone(ScoreDocument*, ScoreDocument* target)
{
    // The clone comes from the target document. Assign leaves its data pointer null, so it does
    // not share this hairpin's block.
    auto* copy = target ? target->NewObject<HairpinObject>(target) : nullptr;
    if (copy)
        copy->Assign(this);
    return copy;
}

void HairpinObject::OnChanged(ObjectValue value)
{
    auto* view = reinterpret_cast<ScoreView*>(value);
    // Any change switches the hairpin's MIDI on, even where the values are left as they are.
    message.flags |= kMidiEnabled;
    OrderVelocityRange();
    ScoreDocument* document = view ? view->document : nullptr;
    // The rewriting below applies only to documents with this playback flag set.
    if (!document || !(document->settings.playbackFlags & PlayFlag::kZuviZura))
        return;
    if (message.TransitionKind() == MidiMessage::kTransitionEnvelope)
    {
        // An envelope keeps its second value; only its start is brought to 0.
        message.value = 0;
        return;
    }
    // A pair with a nonzero start becomes a change from 0: 40 to 70 turns into 0 to 30, limited to
    // kMostChange either way. A pair starting at 0 gets the default change for its direction,
    // whatever its second value was.
    if (From() != 0)
        SetValues(0, std::clamp(To() - From(), -kMostChange, kMostChange));
    else
        SetValues(0, IsCrescendo() ? kDefaultChange : -kDefaultChange);
}

ScoreObject* HairpinObject::Insert(ScoreView* view, ObjectValue value, ObjectValue, ObjectValue)
{
    ScoreDocument* document = view ? view->document : nullptr;
    if (!document)
        return nullptr;
    auto* note = reinterpret_cast<ScoreObject*>(value);
    if (note && !IsNoteOrRest(note))
        note = nullptr;
    // A chord carries the hairpin on its first note, so clicking another note of it finds one
    // already there, and Insert refuses a second before creating anything.
    if (note)
        note = FirstChordNote(note);
    if (note && FindAttachedObject(note, ObjectType::Hairpin, 1))
        return nullptr;
    HairpinObject* hairpin = ConstructNew(document);
    if (!hairpin)
    {
        win::MessageBeep(0);
        return nullptr;
    }
    gCurrentHairpin = hairpin;
    // The point, moved off the staff as dynamics are, relative to the
    // current measure and staff.
    win::POINT at = view->insertionPoint;
    // The limits are relative to the staff, so the point is converted for the test and back
    // afterwards. A y of -500 goes to -768 and 0 goes to 256, while values above -768 or below 256
    // on the page stay.
    PointsToMeasureRelative(view, &at, 1);
    if (at.y >= kHairpinObjectAboveFar && at.y < kHairpinObjectAboveNear)
        at.y = kHairpinObjectAboveFar;
    else if (at.y >= kHairpinObjectAboveNear && at.y <= kHairpinObjectBelow)
        at.y = kHairpinObjectBelow;
    MeasurePointsToPage(view, &at, 1);
    win::POINT page[3];
    // For a new hairpin the positions still hold plain offsets from the insertion point. They are
    // turned into page points here, before the anchoring below overwrites them.
    for (int i = 0; i < 3; ++i)
        page[i] = {at.x + hairpin->positions[i].dx, at.y + hairpin->positions[i].dy};
    if (note)
    {
        // The tick is set before the hairpin is linked to the note; a negative tick is taken as 0
        // because the field is unsigned.
        hairpin->positions[0].tick = static_cast<std::uint16_t>(std::max(0, note->Tick()));
        if (!InsertUniqueMark(note, document, hairpin))
        {
            // The hairpin is deleted and the global pointer cleared, so that gCurrentHairpin does
            // not refer to a deleted object.
            hairpin->Delete(view, nullptr, 0);
            gCurrentHairpin = nullptr;
            return nullptr;
        }
        // The anchors are computed only once the hairpin is linked to its note.
        for (int i = 0; i < 3; ++i)
            hairpin->PointToAnchor(view, &page[i], &hairpin->positions[i]);
        return hairpin;
    }
    // Without a note the hairpin needs a current staff measure as its owner; lacking one, it is
    // deleted again.
    if (!view->location.staffMeasure)
    {
        hairpin->Delete(view, nullptr, 0);
        gCurrentHairpin = nullptr;
        return nullptr;
    }
    AttachToCurrent(view, hairpin, OwnerKindOf::StaffMeasure);
    ObjectLocator locator;
    ObjectLocator::AtViewLocation(&locator, view);
    PagePointsToMeasurePositions(view, &locator, hairpin->positions, page, 3);
    return hairpin;
}

int HairpinObject::EditProperties(ObjectValue value, ObjectValue)
{
    // The values are ordered before the dialog copies them, so it opens on a pair that suits the
    // direction. This adjustment remains even if the user cancels.
    OrderVelocityRange();
    return RunHairpinDialog(reinterpret_cast<ScoreView*>(value), this, false) == kHairpinDialogOk
               ? 1
               : 0;
}
