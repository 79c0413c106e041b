/*
 * Places, draws, edits and stores a tuplet's number together with its square bracket or curve.
 * Placement starts from the note group: BracketCornersOfGroup works out corners in view
 * coordinates, and these are stored as ticks and heights relative to the owning note, so the
 * tuplet must be attached to its note before it is placed. Drawing and grip making turn the stored
 * values back into points. A drag moves just the grips, and DropAt writes them back. The
 * kPlacedByHand flag ties the parts together: edits by hand set it, automatic placement clears it,
 * and Draw uses it to choose between the stored number position and a computed one.
 */
#include "notes/TupletObject.h"

#include "model/DocumentPool.h"
#include "model/ObjectChains.h"
#include "model/Positions.h"
#include "model/RecordBytes.h"
#include "model/ScoreDocument.h"
#include "model/ScoreStream.h"
#include "model/ScoreSystem.h"
#include "model/Staff.h"
#include "notes/BeamGroupObject.h"
#include "notes/CurveShapes.h"
#include "notes/NoteDuration.h"
#include "notes/NoteServices.h"
#include "notes/NotesPalette.h"
#include "notes/TimedObject.h"
#include "render/DrawingModes.h"
#include "render/DrawingModesColors.h"
#include "render/Primitives.h"
#include "render/SelectionGrip.h"
#include "render/TextDrawing.h"
#include "shell/ProgramCursors.h"
#include "view/ScoreView.h"
#include "view/ViewLocation.h"
#include "view/ViewServices.h"
#include "win/gdi.h"
#include "win/messages.h"
#include "win/window.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{

// Placement distances, layout units.
constexpr int kBracketMinLength = 384;
constexpr int kBracketHook = 85;
// Added to the stem's length when the bracket is placed, so the hook ends stay clear of the stem
// tip.
constexpr int kStemClearance = 128;
constexpr int kEndPastLastChord = 154;
constexpr int kNestedOutward = 192;
// Measured from the note heads and not from the stem tips, because a flipped bracket goes to the
// side chosen against the group's own.
constexpr int kFlippedBeyond = 426;
constexpr int kCurveInset = 256;
constexpr int kCurveHeight = 192;
constexpr int kNewBracketWidth = 384;
constexpr int kInsertAbove = 128;
constexpr int kInsertBelow = 256;
// Defaults of the tuplet metrics.
constexpr int kDefaultTupletLineWidth = 10;
constexpr int kDefaultTupletCurveThickness = 24;
constexpr int kFallbackStemWidth = 12;
// Undo codes of tuplet edits.
constexpr std::uint8_t kUndoKind = 1;
constexpr std::uint8_t kUndoFlip = 9;
constexpr std::uint8_t kUndoNudge = 10;
constexpr std::uint8_t kUndoFollow = 7;
// Commands.
constexpr std::uint32_t kFlipCommand = 40352;
// OnCommand treats the Value and Extra forms alike: both increases step by 1, both decreases by
// -1.
constexpr std::uint32_t kIncreaseValue = 42206;
constexpr std::uint32_t kDecreaseValue = 42207;
constexpr std::uint32_t kIncreaseExtra = 42208;
constexpr std::uint32_t kDecreaseExtra = 42209;

// Low byte first, written out by hand so the stored block does not depend on the machine's byte
// order. Get16 is the exact inverse.
void Put16(std::uint8_t* p, std::uint16_t v)
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

std::uint16_t Get16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

TimedObject* AsNote(ScoreObject* object)
{
    return IsNoteOrRest(object) ? static_cast<TimedObject*>(object) : nullptr;
}

TimedObject* OwningNote(TupletObject* tuplet)
{
    return AsNote(OwningNoteOrRest(tuplet));
}

ScoreView* ViewOf(ObjectValue value)
{
    return reinterpret_cast<ScoreView*>(value);
}

bool ControlDown()
{
    // The high bit of GetKeyState means the key is down; the low bit is a toggle state and must be
    // masked off.
    return (win::GetKeyState(win::VK_CONTROL) & 0x8000) != 0;
}

int StemWidth(ScoreDocument* document)
{
    const int value =
        document ? document->settings.fixedMetrics[DocumentSettings::StemWid] : 0;
    return value > 0 ? value : kFallbackStemWidth;
}

bool IsBeamed(const TimedObject* t)
{
    // A beam link that points back to the note itself does not count as a neighbour.
    return (t->nextInBeam && t->nextInBeam != t) || (t->previousInBeam && t->previousInBeam != t);
}

bool StemUp(const TimedObject* t)
{
    // A negative stem length means up even when the stemUp flag is not set, so both have to be
    // asked.
    return t->stemLength < 0 || t->stemUp;
}

// The text's height and descent in its font.
void NumberMetrics(TupletObject* tuplet, ScoreView* view, int* height, int* descent)
{
    // The descent is the part of the height below the ascent, held at 0 or more: a height of 200
    // with an ascent of 160 gives 40. The ascent is read after Extent has run for this view.
    win::SIZE size{};
    tuplet->Extent(&size, view);
    *height = size.cy;
    *descent = std::max(0, static_cast<int>(size.cy) - tuplet->ascent);
}

// The grip of the number heads the chain; the bracket's or curve's grips
// follow it.
SelectionGrip* PartsHead(SelectionGrip* focus)
{
    // Accepts a grip from anywhere in the chain, since it goes to the head first. The result is
    // null when the number has no bracket or curve handles.
    SelectionGrip* head = focus ? focus->ChainHead() : nullptr;
    return head ? head->next : nullptr;
}

bool IsNumberGrip(SelectionGrip* grip)
{
    return grip && grip->ChainHead() == grip;
}

// The pen colour follows the text colour; greyed for hidden tuplets and
// voices not shown.
class TupletInk
{
  public:
    TupletInk(TupletObject* tuplet, ScoreView* view) : view_(view)
    {
        // The colour is changed just for the lifetime of this object, and the destructor puts back
        // the saved one. With no attribute DC nothing is changed, and so nothing is restored.
        const bool greyed = tuplet->IsHidden() || ShouldDrawGreyed(tuplet, view);
        if (greyed && view->viewDC.attributeDC())
        {
            saved_ = view->viewDC.SetTextColor(CurrentColors().Colour(2));
            changed_ = true;
        }
    }
    ~TupletInk()
    {
        if (changed_)
            view_->viewDC.SetTextColor(saved_);
    }
    // A copy would restore the saved colour a second time, perhaps after someone else had changed
    // it.
    TupletInk(const TupletInk&) = delete;
    TupletInk& operator=(const TupletInk&) = delete;

  private:
    ScoreView* view_;
    win::COLORREF saved_ = 0;
    bool changed_ = false;
};

} // namespace

namespace
{
// The metric's value in a new block: the one the tuplet default goes with.
int NewBlockMetric(int slot)
{
    static const DocumentSettings block = DocumentSettings::NewBlock();
    return block.fixedMetrics[slot];
}

// Scales the tuplet default by the ratio of the document's metric to that of a new block, rounded
// to the nearest unit. With a base of 8, a value of 12 and a default of 10, (120 + 4) / 8 gives
// 15; a value equal to the base gives the default exactly. A zero or negative metric falls back to
// the default, and the result is at least 1.
int FollowMetric(ScoreDocument* document, int slot, int byDefault)
{
    const int base = NewBlockMetric(slot);
    const int value = document ? document->settings.fixedMetrics[slot] : 0;
    if (value <= 0 || base <= 0)
        return byDefault;
    return std::max(1, (value * byDefault + base / 2) / base);
}
} // namespace

// The settings block has no slot of its own for these two (every metric
// slot is taken and the file carries the block as it is): they follow the
// document's staff-line width and slur thickness, and are the defaults
// while those are. A bracket keeps its width in a signed byte.
int TupletLineWidth(ScoreDocument* document)
{
    return std::min(127, FollowMetric(document, DocumentSettings::StaffLineWid,
                                      kDefaultTupletLineWidth));
}

int TupletCurveThickness(ScoreDocument* document)
{
    return FollowMetric(document, DocumentSettings::SlurWid, kDefaultTupletCurveThickness);
}

int ReadTupletPoints(TupletPoints* block, ScoreStream* in)
{
    // The bytes go into a local buffer first, so a short read returns 0 and leaves the block as it
    // was. Layout: four ticks in bytes 0-7, four signed heights in 8-15, the depth in 16 and the
    // spare byte in 17.
    std::uint8_t bytes[TupletPoints::kBlockBytes];
    if (!block || !in || in->ReadBytes(bytes, sizeof bytes) != sizeof bytes)
        return 0;
    for (int i = 0; i < 4; ++i)
    {
        block->ticks[i] = Get16(bytes + 2 * i);
        block->y[i] = static_cast<std::int16_t>(Get16(bytes + 8 + 2 * i));
    }
    block->depth = static_cast<std::int8_t>(bytes[16]);
    block->spare = bytes[17];
    return TupletPoints::kBlockBytes;
}

// Must keep the same layout as ReadTupletPoints. The spare byte is written back as it was read, so
// a load and save does not alter it.
int WriteTupletPoints(const TupletPoints* block, ScoreStream* out)
{
    std::uint8_t bytes[TupletPoints::kBlockBytes];
    if (!block || !out)
        return 0;
    for (int i = 0; i < 4; ++i)
    {
        Put16(bytes + 2 * i, block->ticks[i]);
        Put16(bytes + 8 + 2 * i, static_cast<std::uint16_t>(block->y[i]));
    }
    bytes[16] = static_cast<std::uint8_t>(block->depth);
    bytes[17] = block->spare;
    return out->WriteBytes(bytes, sizeof bytes) == sizeof bytes ? TupletPoints::kBlockBytes : 0;
}

// Grips that belong to a tuplet are passed on to the tuplet object, which draws the number as well
// as the bracket. The tuplet in turn calls the BracketLine version by its qualified name; a plain
// call there could come back here and recurse without end. The same holds for MoveHandle and
// SetHandleCursor below.
void TupletBracket::DrawDragOutline(SelectionGrip* head, SelectionGrip* dragged)
{
    if (head && head->object && head->object->typeId == ObjectType::Tuplet)
        head->object->DrawDragImage(reinterpret_cast<ObjectValue>(dragged), 0);
    else
        BracketLine::DrawDragOutline(head, dragged);
}

void TupletBracket::OffsetGrips(SelectionGrip* head, SelectionGrip* ignored,
                                const win::POINT* delta)
{
    if (head && head->object && head->object->typeId == ObjectType::Tuplet)
        head->object->DragHandle(head->ChainHead(), ignored, delta);
    else
        BracketLine::OffsetGrips(head, ignored, delta);
}

void TupletBracket::MoveHandle(SelectionGrip* head, SelectionGrip* dragged,
                               const win::POINT* delta)
{
    if (head && head->object && head->object->typeId == ObjectType::Tuplet)
        head->object->DragGrip(head->ChainHead(), dragged, delta);
    else
        BracketLine::MoveHandle(head, dragged, delta);
}

void TupletBracket::SetHandleCursor(ScoreView* view, int handle)
{
    // The grip under the pointer comes first, and the focused grip stands in when nothing is
    // hovered.
    SelectionGrip* under = view ? (view->hoverGrip ? view->hoverGrip : view->focusGrip) : nullptr;
    if (under && under->object && under->object->typeId == ObjectType::Tuplet)
        under->object->SetCursor(reinterpret_cast<ObjectValue>(view), handle);
    else
        BracketLine::SetHandleCursor(view, handle);
}

// Creates the object through the document and gives its bracket a starting shape at the point, or
// at the origin when none is given. The result belongs to no note yet; the caller still has to
// attach it, and attaching is also what gives it its real position.
TupletObject* TupletObject::Construct(ScoreDocument* document, const win::POINT* at, int lineWidth)
{
    auto* tuplet = document ? static_cast<TupletObject*>(document->CreateObject(ObjectType::Tuplet))
                            : nullptr;
    if (!tuplet)
        return nullptr;
    const win::POINT origin = at ? *at : win::POINT{};
    BracketCorners corners;
    BracketLine::ConstructNew(&tuplet->bracket, &origin, &corners, kNewBracketWidth,
                              kBracketHook, lineWidth);
    return tuplet;
}

int TupletObject::Style() const
{
    const int style = (flags & kStyleMask) >> kStyleShift;
    // The bit field can hold values beyond the known styles, and those read as the number alone.
    // SetStyle applies the same rule when writing, so callers may pass an unchecked style.
    return style < kStyles ? style : kNumberOnly;
}

void TupletObject::SetStyle(int style)
{
    const int valid = style >= 0 && style < kStyles ? style : kNumberOnly;
    flags = static_cast<std::uint16_t>((flags & ~kStyleMask) | (valid << kStyleShift));
}

int TupletObject::Assign(ScoreObject* other)
{
    // The type check comes before the cast below, and the base class copies its share first.
    // Nothing of the bracket or curve is touched if either fails.
    if (!other || other->typeId != typeId || !TextBearingObject::Assign(other))
        return 0;
    auto* source = static_cast<TupletObject*>(other);
    static_cast<BracketLine&>(bracket) = static_cast<const BracketLine&>(source->bracket);
    points = source->points;
    return 1;
}

int TupletObject::Write(ScoreStream* out)
{
    // Text, bracket, curve points: Read takes them in this same order, so the order is part of the
    // format. The result is the sum of the three sizes, or 0 as soon as one part fails.
    const int text = TextBearingObject::Write(out);
    if (!text)
        return 0;
    const int line = bracket.Write(out);
    if (!line)
        return 0;
    const int block = WriteTupletPoints(&points, out);
    return block ? text + line + block : 0;
}

int TupletObject::Read(ScoreView* view, ScoreStream* in)
{
    if (!TextBearingObject::Read(view, in) || !bracket.Read(in) || !ReadTupletPoints(&points, in))
        return 0;
    // A style the program has no drawing for reads as the number alone.
    if (((flags & kStyleMask) >> kStyleShift) >= kStyles)
        SetStyle(kNumberOnly);
    const int version = gReadingFileVersion;
    if (version < 3)
        bracket.start.dx = bracket.end.dx = 0;
    // Both ticks are taken into locals before either is overwritten, because the end is measured
    // from the old absolute start. With the note at 480, a start of 480 and an end of 960 become 0
    // and 480. Negative results become 0, and without an owning note the start is taken from tick
    // 0.
    if (version < 6)
    {
        // Older files kept absolute ticks.
        const int start = bracket.start.tick;
        const int end = bracket.end.tick;
        const TimedObject* note = AsNote(gReadingAttachedOwner);
        const int noteTick = note ? note->tick : 0;
        bracket.end.tick = static_cast<std::uint16_t>(std::max(0, end - start));
        bracket.start.tick = static_cast<std::uint16_t>(std::max(0, start - noteTick));
    }
    return 1;
}

// Ties a new tuplet to its note, gives it its label and places it. A 0 result after a refused
// insertion means the tuplet has been deleted, so the caller must not use the pointer again.
int AttachTuplet(TupletObject* tuplet, ScoreView* view, TimedObject* note, int style,
                 const char* text)
{
    if (!tuplet || !view || !note)
        return 0;
    ScoreDocument* document = view->document;
    tuplet->SetStyle(style);
    // Insertion has to come before placement: StoreTupletPoints and ComputeTupletPoints look up
    // the owning note and do nothing without one.
    if (!InsertUniqueMark(note, document, tuplet))
    {
        tuplet->Delete(view, nullptr, 0);
        return 0;
    }
    tuplet->flags = static_cast<std::uint16_t>(tuplet->flags & ~TextBearingObject::kOwnsText);
    tuplet->text = nullptr;
    // A label of one character is kept as a glyph code and a longer one as text. "3" sets the
    // glyph to 51, "12" goes through SetText, and an empty or null label sets the glyph to 0.
    const std::size_t length = text ? std::strlen(text) : 0;
    if (length > 1)
        tuplet->SetText(document, text);
    else
        tuplet->glyph = static_cast<std::uint16_t>(length ? static_cast<unsigned char>(text[0]) : 0);
    tuplet->flags = static_cast<std::uint16_t>(
        tuplet->flags & ~(TextBearingObject::kMusicFontSubstitution | TextBearingObject::kWinFont));
    tuplet->fontSlot = TupletObject::kNumberFontSlot;
    // Set before placing, because PlaceTupletBracket falls back to this tick when the point
    // conversion yields 0.
    tuplet->anchor.tick = note->tick;
    win::SIZE size{};
    tuplet->Extent(&size, view);
    // The number-only style takes the curve route too, so it has stored corners and curve points
    // ready although neither is drawn.
    if (tuplet->Style() == TupletObject::kSquareBracket)
        PlaceTupletBracket(tuplet, view, note);
    else
        PlaceTupletCurve(tuplet, view, note);
    return 1;
}

namespace
{

// The corners of the square bracket from the group's notes, and the side
// it went to (negative above).
bool BracketCornersOfGroup(TupletObject* tuplet, ScoreView* view, TimedObject* note,
                           BracketCorners* c, int* sideOut)
{
    // The horizontal start comes from the group's first member, while the heights come from
    // g.first and g.last. Failing here leaves the corners and the side unwritten.
    TupletGroupOfNote g;
    if (!FindTupletGroupOfNote(view, note, &g) || !g.first || !g.last)
        return false;
    ScoreDocument* document = view->document;
    const int stemWidth = StemWidth(document);
    int side = g.side;
    const bool flipped = tuplet->Flipped();
    const bool below = side > 0;
    TimedObject* first = g.first;
    TimedObject* last = g.last;
    const bool lastBeamedNote = IsBeamed(last) && last->typeId == ObjectType::Note;
    int startX = NoteX(g.group.first, view);
    int endX = NoteX(last, view);
    // The horizontal ends depend on the side and on whether the last note is beamed. With a stem
    // width of 12, notes at 1000 and 1600 and an unbeamed last note, a bracket below runs from
    // 1012 to 1754 and one above from 1000 to 1766.
    if (below)
    {
        startX += stemWidth;
        endX += lastBeamedNote ? -stemWidth : kEndPastLastChord;
    }
    else
    {
        endX += lastBeamedNote ? kEndPastLastChord : stemWidth + kEndPastLastChord;
    }
    const int outward = below ? 1 : -1;
    // The absolute stem length is used whichever way the stem points. Above, a head at 1000 with a
    // stem of 400 puts the hook end at 1000 - (400 + 128) = 472, and a nested group moves it out
    // by another 192 to 280.
    const int firstStem = std::abs(first->stemLength);
    const int lastStem = std::abs(last->stemLength);
    int startY = NoteY(first, view) + outward * (firstStem + kStemClearance);
    int endY = NoteY(last, view) + outward * (lastStem + kStemClearance);
    if (g.nested)
    {
        startY += outward * kNestedOutward;
        endY += outward * kNestedOutward;
    }
    if (side == 2 || side == -2)
    {
        // Mixed stems: a level bracket.
        const bool lastToward = below ? !StemUp(last) : StemUp(last);
        // The level is taken from an end whose stem points to the bracket's side. If both do, the
        // farther one wins: above, with ends at 500 and 400, both move to 400. If neither does,
        // the start's height is used.
        const bool firstToward = below ? !StemUp(first) : StemUp(first);
        const bool endFarther = below ? endY > startY : endY < startY;
        const int y = lastToward && (!firstToward || endFarther) ? endY : startY;
        startY = endY = y;
    }
    // A short group is stretched to the right; the start stays where it is.
    if (endX - startX < kBracketMinLength)
        endX = startX + kBracketMinLength;
    // This comes after the other adjustments because it replaces their heights and reverses the
    // side, which the hooks below and the caller's curve both depend on. For a group whose own
    // side is below, with the higher head at 1000, both ends go to 1000 - 426 = 574, above the
    // notes.
    if (flipped)
    {
        // The far side: beyond the heads on the other side of the group.
        const int headsY = below ? std::min(NoteY(first, view), NoteY(last, view))
                                 : std::max(NoteY(first, view), NoteY(last, view));
        side = -side;
        startY = endY = headsY - outward * kFlippedBeyond;
    }
    const int out = side > 0 ? 1 : -1;
    c->p0 = {startX, startY};
    c->p1 = {startX, startY + out * kBracketHook};
    c->p2 = {endX, endY + out * kBracketHook};
    c->p3 = {endX, endY};
    c->m = {(startX + endX) / 2, (c->p1.y + c->p2.y) / 2};
    if (sideOut)
        *sideOut = side;
    return true;
}

// The number's point on the square bracket's main line.
win::POINT NumberPointOnBracket(TupletObject* tuplet, ScoreView* view, const BracketCorners& c)
{
    int height = 0;
    int descent = 0;
    NumberMetrics(tuplet, view, &height, &descent);
    // Centres the text on the line, taking the point as its baseline. With a height of 200 and a
    // descent of 40 the baseline lies 60 below the line, so the text reaches 100 above and 100
    // below it.
    win::POINT p{(c.p1.x + c.p2.x) / 2, (c.p1.y + c.p2.y) / 2 + height / 2 - descent};
    // A number past the right end of the system is pulled back to it; an end of 0 or less is taken
    // as not known.
    if (ScoreSystem* system = view->location.system)
    {
        const int end = SystemEndX(system, view);
        if (end > 0 && p.x > end)
            p.x = end;
    }
    return p;
}

// The curve's five points in the frame of the main line P1-P2.
void CurveFromCorners(TupletObject* tuplet, ScoreView* view, const BracketCorners& c, int side,
                      win::POINT out[5])
{
    // The shape is laid out as if the main line were horizontal and then turned to its slope. A
    // line of no length counts as horizontal, which avoids a division by zero.
    const double dx = c.p2.x - c.p1.x;
    const double dy = c.p2.y - c.p1.y;
    const double length = std::sqrt(dx * dx + dy * dy);
    const double cosine = length > 0 ? dx / length : 1;
    const double sine = length > 0 ? dy / length : 0;
    const int h = side < 0 ? -kCurveHeight : kCurveHeight;
    int height = 0;
    int descent = 0;
    NumberMetrics(tuplet, view, &height, &descent);
    // For a level line of 1000 with the side above, the points are (0,0), (256,-192), (744,-192)
    // and (1000,0), relative to P1. The fifth is the number's position, at half the length and
    // lowered by the descent; it is not part of the stored curve.
    const double L = length;
    const double frame[5][2] = {{0, 0},
                                {kCurveInset, static_cast<double>(h)},
                                {L - kCurveInset, static_cast<double>(h)},
                                {L, 0},
                                {L / 2, static_cast<double>(descent)}};
    for (int i = 0; i < 5; ++i)
    {
        const double x = frame[i][0] * cosine - frame[i][1] * sine;
        const double y = frame[i][0] * sine + frame[i][1] * cosine;
        out[i] = {c.p1.x + static_cast<int>(std::lround(x)),
                  c.p1.y + static_cast<int>(std::lround(y))};
    }
}

} // namespace

// Works out the bracket anew from the group and stores it with the number's anchor. A null note
// means the owning one. If no group is found it returns 0 before changing anything, so the old
// placement and its hand-placed flag survive.
int PlaceTupletBracket(TupletObject* tuplet, ScoreView* view, TimedObject* note)
{
    if (!tuplet || !view)
        return 0;
    TimedObject* owner = OwningNote(tuplet);
    TimedObject* of = note ? note : owner;
    BracketCorners c;
    if (!of || !BracketCornersOfGroup(tuplet, view, of, &c, nullptr))
        return 0;
    tuplet->flags = static_cast<std::uint16_t>(tuplet->flags & ~TupletObject::kPlacedByHand);
    const win::POINT number = NumberPointOnBracket(tuplet, view, c);
    const std::uint16_t tick = tuplet->anchor.tick;
    tuplet->bracket.StoreCorners(view, tuplet, &c, 0, view->location.currentVoice);
    tuplet->PointToAnchor(view, &number, &tuplet->anchor);
    // A converted tick of 0 is not accepted over a tick that was already set.
    if (tuplet->anchor.tick == 0 && tick)
        tuplet->anchor.tick = tick;
    return 1;
}

// Takes its corners from the same group calculation as the square bracket and stores them too, so
// both shapes describe the same place.
int PlaceTupletCurve(TupletObject* tuplet, ScoreView* view, TimedObject* note)
{
    if (!tuplet || !view)
        return 0;
    TimedObject* of = note ? note : OwningNote(tuplet);
    BracketCorners c;
    int side = 0;
    if (!of || !BracketCornersOfGroup(tuplet, view, of, &c, &side))
        return 0;
    tuplet->flags = static_cast<std::uint16_t>(tuplet->flags & ~TupletObject::kPlacedByHand);
    // Store the bracket as well as the curve: CheckTupletSide reads its corners for the curved
    // style too.
    tuplet->bracket.StoreCorners(view, tuplet, &c, 0, view->location.currentVoice);
    win::POINT curve[5];
    CurveFromCorners(tuplet, view, c, side, curve);
    StoreTupletPoints(&tuplet->points, view, tuplet, curve);
    tuplet->PointToAnchor(view, &curve[4], &tuplet->anchor);
    return 1;
}

// Computes the number's position from the stored bracket or curve without storing it. Callers that
// want to keep the result pass it to PointToAnchor themselves.
int PlaceTupletNumber(TupletObject* tuplet, ScoreView* view, win::POINT* out)
{
    if (!tuplet || !view || !out || !view->location.staff)
        return 0;
    if (tuplet->Style() == TupletObject::kSquareBracket)
    {
        BracketCorners c;
        tuplet->bracket.ComputeCorners(view, tuplet, &c);
        *out = NumberPointOnBracket(tuplet, view, c);
        return 1;
    }
    win::POINT p[4];
    if (!ComputeTupletPoints(&tuplet->points, view, tuplet, p))
        return 0;
    int height = 0;
    int descent = 0;
    NumberMetrics(tuplet, view, &height, &descent);
    const double dx = p[3].x - p[0].x;
    const double dy = p[3].y - p[0].y;
    // The offset runs at right angles to the line between the curve's ends, by the descent. For a
    // level curve drawn left to right that is straight down, which agrees with the fifth point of
    // CurveFromCorners. If both ends coincide, straight down is used.
    const double length = std::sqrt(dx * dx + dy * dy);
    const double nx = length > 0 ? -dy / length : 0;
    const double ny = length > 0 ? dx / length : 1;
    *out = {(p[0].x + p[3].x) / 2 + static_cast<int>(std::lround(nx * descent)),
            (p[0].y + p[3].y) / 2 + static_cast<int>(std::lround(ny * descent))};
    return 1;
}

int ComputeTupletPoints(const TupletPoints* block, ScoreView* view, TupletObject* tuplet,
                        win::POINT out[4])
{
    TimedObject* note = OwningNote(tuplet);
    if (!block || !view || !note || !view->location.staff)
        return 0;
    // Heights are offsets from the owning note's height and ticks are offsets from its tick, so
    // the curve follows the note when either changes.
    const int noteY = NoteY(note, view);
    for (int i = 0; i < 4; ++i)
    {
        const AnchoredPosition at{0, 0, 0, 0};
        out[i] = {NoteHandleX(view, at, note->tick + block->ticks[i]), noteY + block->y[i]};
    }
    return 1;
}

// The inverse of ComputeTupletPoints, except that horizontal positions are kept as ticks alone; a
// point read back may therefore lie a little beside the one stored. It returns without a sign of
// failure when there is no owner or no staff.
void StoreTupletPoints(TupletPoints* block, ScoreView* view, TupletObject* tuplet,
                       const win::POINT in[4])
{
    TimedObject* note = OwningNote(tuplet);
    if (!block || !view || !note || !view->location.staff)
        return;
    const int noteY = NoteY(note, view);
    for (int i = 0; i < 4; ++i)
    {
        AnchoredPosition at{};
        NoteHandleAtX(view, in[i].x, 0, &at);
        const int tick = at.tick;
        // Offsets are unsigned, so a point left of the note is held at the note's own tick. A note
        // at 480 and a point at 450 store 0, not -30.
        block->ticks[i] = static_cast<std::uint16_t>(std::max(0, tick - note->tick));
        block->y[i] = ClampToI16(static_cast<long long>(in[i].y) - noteY);
    }
}

namespace
{

// The handles of the curve: P0..P3, Q1, Q2 and M.
void CurveHandles(const win::POINT p[4], int depth, win::POINT q[2], win::POINT* m)
{
    // A positive depth sets Q1 and Q2 back from the control points toward the chord, whichever way
    // the curve bulges: upward for a curve below its ends, downward for one above.
    const int d = p[0].y < p[1].y ? -depth : depth;
    q[0] = {p[1].x, p[1].y + d};
    q[1] = {p[2].x, p[2].y + d};
    *m = {p[0].x + (p[3].x - p[0].x) / 3, (p[0].y + p[3].y) / 2};
}

void InnerCurve(const win::POINT outer[4], int thickness, win::POINT inner[4])
{
    for (int i = 0; i < 4; ++i)
        inner[i] = outer[i];
    // The inner controls lie the thickness back toward the chord.
    const int toward = outer[1].y < outer[0].y ? thickness : -thickness;
    // Just the controls move, while the ends stay shared, so the shape is thickest in the middle
    // and tapers to points. Above, with a thickness of 24, controls at -192 get inner ones at
    // -168. A thickness of 0 makes both edges the same line.
    inner[1].y += toward;
    inner[2].y += toward;
}

} // namespace

namespace
{
// The caller decides on grey: DrawTupletCurve asks the tuplet's state, while InvalidateSelection
// passes false.
void DrawTupletCurveShape(const TupletPoints* block, ScoreView* view, TupletObject* tuplet,
                          win::RECT* bounds, bool greyed)
{
    win::POINT outer[4];
    if (!ComputeTupletPoints(block, view, tuplet, outer))
        return;
    win::POINT inner[4];
    InnerCurve(outer, TupletCurveThickness(view->document), inner);
    DrawCurveShape(view, outer, inner, 0, greyed ? 1 : 0, 0, 0, bounds);
}
} // namespace

void DrawTupletCurve(const TupletPoints* block, ScoreView* view, TupletObject* tuplet,
                     win::RECT* bounds)
{
    if (tuplet)
        DrawTupletCurveShape(block, view, tuplet, bounds,
                             ShouldDrawGreyed(tuplet, view) || tuplet->IsHidden());
}

SelectionGrip* MakeTupletCurveGrips(const TupletPoints* block, ScoreView* view,
                                    TupletObject* tuplet, win::RECT* bounds,
                                    SelectionGrip* previous)
{
    win::POINT p[4];
    if (!ComputeTupletPoints(block, view, tuplet, p))
        return nullptr;
    win::POINT q[2];
    win::POINT m;
    CurveHandles(p, block->depth, q, &m);
    // Handles 0 and 1 share P0, so from there on the handle number is one more than the point's:
    // 1-4 are P0-P3, 5 and 6 are Q1 and Q2, and 7 is M. The functions below that collect the grips
    // rely on this order.
    const win::POINT at[TupletObject::kCurveGrips] = {p[0], p[0], p[1], p[2], p[3], q[0], q[1], m};
    const std::uint8_t kinds[TupletObject::kCurveGrips] = {
        kGripInvisible, kGripPoint,     kGripInvisible, kGripInvisible,
        kGripPoint,     kGripInvisible, kGripInvisible, kGripPoint};
    SelectionGrip* head = nullptr;
    SelectionGrip* last = previous;
    for (int i = 0; i < TupletObject::kCurveGrips; ++i)
    {
        SelectionGrip* grip =
            ConstructChainedGrip(view, kinds[i], tuplet, &at[i], gGripSize, gGripSize, last);
        if (!grip)
        {
            // The handles made so far stay in the chain and go with it.
            win::MessageBeep(0);
            return head;
        }
        // MoveTupletCurveHandle switches on this number, so it must match the grip's place in the
        // chain.
        grip->part = static_cast<std::int8_t>(i);
        grip->flags |= i == 0   ? BracketLine::kHeadGripFlags
                       : i == 7 ? BracketLine::kMiddleGripFlags
                                : BracketLine::kCornerGripFlags;
        if (!head)
            head = grip;
        last = grip;
    }
    if (bounds && head)
        UnionRectInto(bounds, &head->bounds);
    return head;
}

// Moves the dragged grip with those that belong to it; the stored curve is untouched until
// StoreTupletCurveFromGrips runs. The chain passed in must begin at the curve's first handle, not
// at the number.
void MoveTupletCurveHandle(SelectionGrip* head, SelectionGrip* dragged, const win::POINT* delta)
{
    if (!head || !dragged || !delta)
        return;
    SelectionGrip* grips[TupletObject::kCurveGrips] = {};
    const int count = CollectChainGrips(head, grips, TupletObject::kCurveGrips);
    // The chain can be short when making a grip failed, so a handle that was not collected is
    // skipped.
    const auto move = [&](int handle)
    {
        if (handle < count && grips[handle])
            OffsetGrip(grips[handle], delta);
    };
    // An end normally takes its control point and that point's Q handle along, which keeps the
    // shape near it. With Control held the end moves alone and the curve is bent.
    const bool control = ControlDown();
    switch (dragged->part)
    {
    case 1:
        move(1);
        if (!control)
        {
            move(2);
            move(5);
        }
        break;
    case 2:
        move(2);
        move(5);
        break;
    case 3:
        move(3);
        move(6);
        break;
    case 4:
        move(4);
        if (!control)
        {
            move(3);
            move(6);
        }
        break;
    case 5:
    case 6:
        move(dragged->part);
        break;
    default:
        OffsetGrip(dragged, delta);
        break;
    }
    // M follows the two ends after each move. Its position is not stored.
    if (count > 7 && grips[7] && grips[1] && grips[4])
    {
        const win::POINT m{(grips[1]->point.x + grips[4]->point.x) / 2,
                           (grips[1]->point.y + grips[4]->point.y) / 2};
        MoveGrip(grips[7], &m);
    }
    if (head->object && head->object->typeId == ObjectType::Tuplet)
        static_cast<TupletObject*>(head->object)->flags |= TupletObject::kPlacedByHand;
}

// Starts after the head because DragHandle has already moved the number. It just walks the links,
// so it serves the square bracket's handles as well as the curve's.
void OffsetTupletCurveGrips(SelectionGrip* head, SelectionGrip*, const win::POINT* delta)
{
    if (!head || !delta)
        return;
    for (SelectionGrip* g = head->next; g; g = g->next)
        OffsetGrip(g, delta);
    head->anchorRect = head->bounds;
}

void SetTupletCurveCursor(ScoreView*, int handle)
{
    win::HCURSOR cursor = gPointCursor;
    switch (handle)
    {
    case 1:
    case 4:
        cursor = gGrabCursor;
        break;
    case 5:
    case 6:
        cursor = gPenCursor;
        break;
    case 7:
        cursor = gMoveCursor;
        break;
    default:
        break;
    }
    win::SetCursor(cursor);
}

void AdjustTupletCurve(TupletPoints* block, SelectionGrip* head, SelectionGrip*, int step)
{
    if (!block)
        return;
    // Each step changes the depth by 2 within the range of a signed byte. The real change is kept
    // for the grips: from 126, one step up gives 127, so they move by 1 and not by 2.
    const int depth = std::clamp(block->depth + 2 * step, INT8_MIN, INT8_MAX);
    const int change = depth - block->depth;
    block->depth = static_cast<std::int8_t>(depth);
    if (!head || !change)
        return;
    SelectionGrip* grips[TupletObject::kCurveGrips] = {};
    const int count = CollectChainGrips(head, grips, TupletObject::kCurveGrips);
    if (count < 7 || !grips[0] || !grips[2] || !grips[5] || !grips[6])
        return;
    // The same direction rule as in CurveHandles, so the moved grips agree with those that would
    // be made anew from the new depth.
    const int sign = grips[1] && grips[1]->point.y < grips[2]->point.y ? -1 : 1;
    const win::POINT d{0, sign * change};
    OffsetGrip(grips[5], &d);
    OffsetGrip(grips[6], &d);
}

int StoreTupletCurveFromGrips(TupletPoints* block, TupletObject* tuplet, SelectionGrip* head,
                              ScoreView* view)
{
    if (!block || !head)
        return 0;
    SelectionGrip* grips[TupletObject::kCurveGrips] = {};
    const int count = CollectChainGrips(head, grips, TupletObject::kCurveGrips);
    // The first seven handles hold the curve; a short chain stores nothing.
    if (count < 7)
        return 0;
    for (int i = 0; i < 7; ++i)
        if (!grips[i])
            return 0;
    // Handle 0 is a double of handle 1 and is not read for the position.
    const win::POINT p[4] = {grips[1]->point, grips[2]->point, grips[3]->point, grips[4]->point};
    StoreTupletPoints(block, view ? view : head->View(), tuplet, p);
    // The depth is the distance between Q1 and P1 without its direction, at most 127. P1 at 300
    // with Q1 at 320 or at 280 stores 20 either way, and CurveHandles then sets it toward the
    // chord.
    block->depth = static_cast<std::int8_t>(
        std::clamp(std::abs(static_cast<int>(grips[5]->point.y - grips[2]->point.y)), 0,
                   static_cast<int>(INT8_MAX)));
    return 1;
}

// Draws the two arms from the ends to their controls and then the curve itself, from the grips and
// not from the stored points, so it shows the drag in progress.
void DrawTupletCurveOutline(SelectionGrip* head, ScoreView* view)
{
    if (!head || !view)
        return;
    SelectionGrip* grips[TupletObject::kCurveGrips] = {};
    const int count = CollectChainGrips(head, grips, TupletObject::kCurveGrips);
    if (count < 5)
        return;
    for (int i = 1; i < 5; ++i)
        if (!grips[i])
            return;
    const win::POINT p[4] = {grips[1]->point, grips[2]->point, grips[3]->point, grips[4]->point};
    const win::HGDIOBJ old = view->viewDC.SelectObject(gColors.Pen(20));
    const win::POINT first[2] = {p[0], p[1]};
    const win::POINT second[2] = {p[2], p[3]};
    win::Polyline(view->viewDC.outputDC(), first, 2);
    win::Polyline(view->viewDC.outputDC(), second, 2);
    win::POINT inner[4];
    // No thickness here: the outline's two edges coincide.
    InnerCurve(p, 0, inner);
    DrawCurveShape(view, p, inner, 0, 0, 1, 1, nullptr);
    if (old)
        view->viewDC.SelectObject(old);
}

// With cycle 0 the style stays and the tuplet is just placed anew, which is how the flip, follow
// and change handlers use it. With cycle set, the new style also becomes the setting that Insert
// uses for the next tuplet. Either way a successful placement drops a position set by hand.
void CycleTupletStyle(TupletObject* tuplet, ScoreView* view, int cycle, int step)
{
    if (!tuplet)
        return;
    if (cycle)
    {
        int style = tuplet->Style() + step;
        // The double remainder keeps the result in range for negative steps: with three styles, 0
        // and a step of -1 give (-1 + 3) % 3 = 2.
        style = ((style % TupletObject::kStyles) + TupletObject::kStyles) % TupletObject::kStyles;
        tuplet->SetStyle(style);
        gTupletSettings.bracketStyle = style;
    }
    if (tuplet->Style() == TupletObject::kSquareBracket)
        PlaceTupletBracket(tuplet, view, nullptr);
    else
        PlaceTupletCurve(tuplet, view, nullptr);
}

// Flips the tuplet when its owning note no longer lies on the inner side of the main line. For a
// bracket above with its hook ends at 500 and its line at 415, a note at 600 is fine, but one at
// 300 causes a flip. Returns 1 when it flipped, and then the placement is the automatic one again.
int CheckTupletSide(TupletObject* tuplet, ScoreView* view)
{
    TimedObject* note = tuplet ? OwningNote(tuplet) : nullptr;
    if (!note || !view || tuplet->Style() == TupletObject::kNumberOnly)
        return 0;
    BracketCorners c;
    tuplet->bracket.ComputeCorners(view, tuplet, &c);
    const int y = NoteY(note, view);
    const bool above = c.p1.y < c.p0.y;
    const bool outside = above ? y > c.p1.y : y < c.p1.y;
    if (outside)
        return 0;
    tuplet->flags ^= TupletObject::kTupletFlipped;
    CycleTupletStyle(tuplet, view, 0, 0);
    return 1;
}

void TupletObject::Draw(ScoreView* view, int)
{
    if (!view || (IsHidden() && !gShowHidden) || !OwningNote(this) || !view->location.staff)
        return;
    if (ScoreView::ShouldSkipVoiceDrawing(view, OwningNote(this)->Voice(view)))
        return;
    {
        // The inner block ends the colour change before the number is drawn below.
        TupletInk ink(this, view);
        const int style = Style();
        if (style == kSquareBracket)
            bracket.Draw(view, this, nullptr);
        else if (style == kCurvedBracket)
            DrawTupletCurve(&points, view, this, nullptr);
    }
    // Drawing re-places the number without storing it: only edits move it.
    win::POINT at{};
    // The stored anchor is used when the number was placed by hand, when the tuplet is hidden, or
    // when no position can be computed.
    if (!IsHidden() && !PlacedByHand() && PlaceTupletNumber(this, view, &at))
        DrawTextBearingAt(this, view, &at, nullptr);
    else
        TextBearingObject::Draw(view, 0);
}

// Builds one chain with the number's grip at its head and the bracket's or curve's handles behind
// it. PartsHead, IsNumberGrip and the drag methods depend on this order.
SelectionGrip* TupletObject::MakeGrips(ScoreView* view)
{
    SelectionGrip* head = TextBearingObject::MakeGrips(view);
    if (!head || !OwningNote(this))
        return head;
    const int style = Style();
    SelectionGrip* parts = nullptr;
    if (style == kSquareBracket)
    {
        // The bracket's handles come back as a chain of their own and must be linked in both
        // directions here. The curve's maker is given the head as its predecessor instead.
        parts = bracket.BracketLine::MakeGrips(view, this, &head->anchorRect);
        if (parts)
        {
            head->next = parts;
            parts->previous = head;
        }
    }
    else if (style == kCurvedBracket)
    {
        parts = MakeTupletCurveGrips(&points, view, this, &head->anchorRect, head);
    }
    if (!parts)
        return head;
    SelectionGrip* last = parts;
    while (last->next)
        last = last->next;
    // The last handle never sits on the number.
    if (last != head && last->point.x == head->point.x && last->point.y == head->point.y)
    {
        const win::POINT shift{0, 2 * gGripSize};
        OffsetGrip(last, &shift);
    }
    // Runs after the shift above, so the head's rectangle covers the handles where they finally
    // are.
    for (SelectionGrip* g = parts; g; g = g->next)
        UnionRectInto(&head->anchorRect, &g->bounds);
    return head;
}

void TupletObject::InvalidateSelection(ScoreView* view)
{
    const int style = Style();
    if (view && view->location.staff && OwningNote(this) && (!IsHidden() || gShowHidden) &&
        (style == kSquareBracket || style == kCurvedBracket))
    {
        // The shape is drawn in XOR mode, where a second drawing of the same shape undoes the
        // first. The mode is put back before the base class handles the number.
        SavedDrawMode saved;
        SetXorDrawMode(view, &saved);
        if (style == kSquareBracket)
            bracket.Draw(view, this, nullptr);
        else
            DrawTupletCurveShape(&points, view, this, nullptr, false);
        RestoreDrawMode(view, &saved);
    }
    TextBearingObject::InvalidateSelection(view);
}

// Takes a click on a note of the group and attaches the tuplet to the group's first member. It
// returns null without creating anything when there is no group or the same number is there
// already.
ScoreObject* TupletObject::Insert(ScoreView* view, ObjectValue noteValue, ObjectValue, ObjectValue)
{
    TimedObject* clicked = AsNote(reinterpret_cast<ScoreObject*>(noteValue));
    if (!view || !view->document || !clicked || view->document->staffCount < 1)
        return nullptr;
    TupletGroupOfNote g;
    if (!FindTupletGroupOfNote(view, clicked, &g) || !g.group.first)
        return nullptr;
    TimedObject* first = g.group.first;
    char number[16];
    std::snprintf(number, sizeof number, "%d", gTupletSettings.actual);
    // Compares the displayed text, so at this point another number on the same note does not stop
    // the insertion.
    for (ScoreObject* o = FirstAttachedObject(first); o; o = o->next)
        if (o->typeId == ObjectType::Tuplet &&
            std::strcmp(static_cast<TupletObject*>(o)->DisplayText(view), number) == 0)
            return nullptr;
    // Changes the view's own insertion point. Above, the stem length is negative for an upward
    // stem: -400 moves the point by -400 - 128 = -528.
    if (g.side < 0)
        view->insertionPoint.y += g.first->stemLength - kInsertAbove;
    else
        view->insertionPoint.y -= kInsertBelow;
    TupletObject* tuplet =
        Construct(view->document, &view->insertionPoint, TupletLineWidth(view->document));
    if (!tuplet)
        return nullptr;
    // AttachTuplet has already deleted the tuplet when its insertion was refused, so there is
    // nothing to clean up here.
    if (!AttachTuplet(tuplet, view, first, gTupletSettings.bracketStyle, number))
        return nullptr;
    return tuplet;
}

int TupletObject::EditProperties(ObjectValue viewValue, ObjectValue)
{
    ScoreView* view = ViewOf(viewValue);
    return RunSetImageDialog(this, view, view ? view->window : nullptr) == 1 ? 1 : 0;
}

// The value may be a grip from anywhere in the chain. The number's outline is drawn from the head,
// that of the bracket or curve from the handle after it.
void TupletObject::DrawDragImage(ObjectValue gripValue, ObjectValue)
{
    auto* grip = reinterpret_cast<SelectionGrip*>(gripValue);
    SelectionGrip* head = grip ? grip->ChainHead() : nullptr;
    ScoreView* view = head ? head->View() : nullptr;
    if (!view)
        return;
    TextBearingObject::DrawDragImage(reinterpret_cast<ObjectValue>(head), 0);
    SelectionGrip* parts = head->next;
    if (!parts)
        return;
    if (Style() == kSquareBracket)
        bracket.BracketLine::DrawDragOutline(parts, grip);
    else if (Style() == kCurvedBracket)
        DrawTupletCurveOutline(parts, view);
}

void TupletObject::BeginDrag(SelectionGrip* grip)
{
    const std::uint8_t system = gSystemPinned;
    const std::uint8_t measure = gMeasurePinned;
    const std::uint8_t staff = gStaffPinned;
    // The three pins are shared globals. They are set to 1 for the base class call alone and then
    // get their earlier values back, so later drags of other objects are not affected.
    gSystemPinned = gMeasurePinned = gStaffPinned = 1;
    TextBearingObject::BeginDrag(grip);
    gSystemPinned = system;
    gMeasurePinned = measure;
    gStaffPinned = staff;
}

// The number's grip goes to the base class; a handle reshapes the bracket or curve. Setting the
// flag here stops Draw from computing the number's position anew once a handle has been moved.
void TupletObject::DragGrip(SelectionGrip* focus, SelectionGrip* active, const win::POINT* offset)
{
    if (!active || IsNumberGrip(active))
    {
        TextBearingObject::DragGrip(focus, active, offset);
        return;
    }
    SelectionGrip* parts = PartsHead(active);
    flags |= kPlacedByHand;
    if (Style() == kSquareBracket)
        bracket.BracketLine::MoveHandle(parts, active, offset);
    else if (Style() == kCurvedBracket)
        MoveTupletCurveHandle(parts, active, offset);
    else
        OffsetGrip(active, offset);
}

// Moves the whole tuplet: first the head, then the rest of the chain by the same offset, whichever
// style is shown.
void TupletObject::DragHandle(SelectionGrip* focus, SelectionGrip* active, const win::POINT* offset)
{
    SelectionGrip* head = focus ? focus->ChainHead() : nullptr;
    if (!head || !offset)
        return;
    // The number carries the bracket's or curve's handles along.
    OffsetGrip(head, offset);
    OffsetTupletCurveGrips(head, active, offset);
}

void TupletObject::SetCursor(ObjectValue viewValue, ObjectValue handleValue)
{
    ScoreView* view = ViewOf(viewValue);
    const int handle = static_cast<int>(handleValue);
    SelectionGrip* under = view ? (view->hoverGrip ? view->hoverGrip : view->focusGrip) : nullptr;
    // Handle 0 is ambiguous, as the bracket and the curve have a handle 0 too. The grip under the
    // pointer decides whether the number is meant.
    if (handle == 0 && (!under || IsNumberGrip(under)))
    {
        ScoreObject::SetCursor(viewValue, handleValue);
        return;
    }
    if (Style() == kSquareBracket)
        bracket.BracketLine::SetHandleCursor(view, handle);
    else
        SetTupletCurveCursor(view, handle);
}

// Turns the positions of the grips after a drag into stored values. Dropping the number and
// dropping a handle are separate cases, and a 0 result means nothing was stored.
int TupletObject::DropAt(SelectionGrip* grip, ObjectValue secondValue)
{
    ScoreView* view = grip ? grip->View() : nullptr;
    auto* active = reinterpret_cast<SelectionGrip*>(secondValue);
    TimedObject* note = OwningNote(this);
    if (!view || !note)
        return TextBearingObject::DropAt(grip, secondValue);
    SelectionGrip* head = grip->ChainHead();
    if (!active || IsNumberGrip(active))
    {
        // With the number alone shown, the stored bracket and curve move
        // with it: a later change of style finds them where the number is.
        win::POINT from{};
        BracketCorners corners;
        win::POINT curve[4];
        // These positions must be read before the base class drop, which changes the anchor. They
        // are carried only if both the number and the curve can be computed.
        const bool carry = Style() == kNumberOnly && AnchorToPoint(view, &from, &anchor) &&
                           ComputeTupletPoints(&points, view, this, curve);
        if (carry)
            bracket.ComputeCorners(view, this, &corners);
        const int moved = TextBearingObject::DropAt(head, secondValue);
        if (moved)
            flags |= kPlacedByHand;
        win::POINT to{};
        if (moved && carry && AnchorToPoint(view, &to, &anchor))
        {
            // The shift is measured on the anchor itself. If the number goes from (1000,500) to
            // (1040,480), each corner and curve point moves by 40 and -20.
            const int dx = to.x - from.x;
            const int dy = to.y - from.y;
            for (win::POINT* p : {&corners.p0, &corners.p1, &corners.p2, &corners.p3, &corners.m})
                *p = {p->x + dx, p->y + dy};
            for (win::POINT& p : curve)
                p = {p.x + dx, p.y + dy};
            bracket.StoreCorners(view, this, &corners, 0, view->location.currentVoice);
            StoreTupletPoints(&points, view, this, curve);
        }
        return moved;
    }
    SelectionGrip* parts = head->next;
    int stored = 0;
    if (Style() == kSquareBracket)
    {
        ObjectLocator locator;
        stored = StoreCornersFromGrips(&bracket, &locator, view, this, parts, 0);
        if (stored && parts && parts->next)
        {
            BracketCorners c;
            bracket.ComputeCorners(view, this, &c);
            // The number is put at the middle of the reshaped bracket, read back from the stored
            // corners so that it matches what will be drawn.
            const win::POINT number = NumberPointOnBracket(this, view, c);
            PointToAnchor(view, &number, &anchor);
        }
    }
    else if (Style() == kCurvedBracket)
    {
        stored = StoreTupletCurveFromGrips(&points, this, parts, view);
        win::POINT at{};
        if (stored && PlaceTupletNumber(this, view, &at))
            PointToAnchor(view, &at, &anchor);
    }
    if (stored)
    {
        // The flag is set before the side check on purpose: if the check flips the tuplet,
        // automatic placement clears the flag again. The other order would mark that automatic
        // position as placed by hand.
        flags |= kPlacedByHand;
        CheckTupletSide(this, view);
    }
    return stored;
}

// Without Control a nudge changes the style. With Control it acts on what is selected: the number
// through the base class, otherwise the bracket's style or the curve's depth.
int TupletObject::Nudge(ScoreView* view, int direction, int amount)
{
    // An amount of 0 means that the direction serves as the step. OnCommand does the reverse and
    // passes 0 as direction with a step of 1 or -1.
    const int step = amount ? amount : direction;
    if (!view)
        return 0;
    if (!ControlDown())
    {
        CycleTupletStyle(this, view, 1, step);
        return 1;
    }
    SelectionGrip* focus = view->focusGrip;
    if (focus && focus->object == this && view->activeGrip && IsNumberGrip(view->activeGrip))
        return TextBearingObject::Nudge(view, direction, amount);
    if (Style() == kSquareBracket)
        return bracket.BracketLine::AdjustStyle(step);
    if (Style() == kCurvedBracket)
    {
        // The handles after the focused head are moved along with the depth. If another object has
        // the focus, null is passed and just the stored depth changes.
        AdjustTupletCurve(&points, focus && focus->object == this ? focus->next : nullptr,
                          nullptr, step);
        return 1;
    }
    return TextBearingObject::Nudge(view, direction, amount);
}

// Returns the tuplet to its automatic place on the group's own side. The undo step opens before
// the flags change, so that it can cover them, and is closed with the same codes.
int TupletObject::FollowOwner(ObjectValue gripValue, ObjectValue, ObjectValue, ObjectValue)
{
    auto* grip = reinterpret_cast<SelectionGrip*>(gripValue);
    ScoreView* view = grip ? grip->View() : nullptr;
    ScoreDocument* document = view ? view->document : nullptr;
    if (!document)
        return 0;
    ScoreDocument::BeginUndoStep(document, view, kUndoKind, ObjectType::Tuplet, kUndoFollow);
    flags = static_cast<std::uint16_t>(flags & ~(kTupletFlipped | kPlacedByHand));
    CycleTupletStyle(this, view, 0, 0);
    SetDocumentModified(document);
    ScoreDocument::EndUndoStep(document, view, kUndoKind, ObjectType::Tuplet, kUndoFollow);
    // Several views can show the same document, and each may hold grips made for the old position.
    for (ScoreView* v = gViewList; v; v = v->nextView)
        if (v->document == document)
            ScoreView::UpdateObjectGrips(v, this, kGripModeReplace, 0);
    return 1;
}

int TupletObject::OnCommand(SelectionGrip* grip, SelectionGrip* second, std::uint32_t command,
                            ObjectValue parameter)
{
    ScoreView* view = grip ? grip->View() : nullptr;
    ScoreDocument* document = view ? view->document : nullptr;
    switch (command & 0xFFFF)
    {
    case kFlipCommand:
    {
        if (!document)
            return 0;
        ScoreDocument::BeginUndoStep(document, view, kUndoKind, ObjectType::Tuplet, kUndoFlip);
        // Toggling twice brings back the side but not a position set by hand, since the placement
        // that follows clears that flag.
        flags ^= kTupletFlipped;
        CycleTupletStyle(this, view, 0, 0);
        // Up to five handles follow the new corners.
        SelectionGrip* parts = PartsHead(grip);
        if (parts && Style() == kSquareBracket)
        {
            BracketCorners c;
            bracket.ComputeCorners(view, this, &c);
            // The order matches the bracket's handles: the first two share P0, then come P1, P2
            // and P3. The loop stops at the end of a shorter chain.
            const win::POINT at[5] = {c.p0, c.p0, c.p1, c.p2, c.p3};
            int i = 0;
            for (SelectionGrip* g = parts; g && i < 5; g = g->next, ++i)
                MoveGrip(g, &at[i]);
        }
        SetDocumentModified(document);
        ScoreDocument::EndUndoStep(document, view, kUndoKind, ObjectType::Tuplet, kUndoFlip);
        return 1;
    }
    case kIncreaseValue:
    case kIncreaseExtra:
    case kDecreaseValue:
    case kDecreaseExtra:
    {
        if (!document)
            return 0;
        const int step =
            (command & 0xFFFF) == kIncreaseValue || (command & 0xFFFF) == kIncreaseExtra ? 1 : -1;
        ScoreDocument::BeginUndoStep(document, view, kUndoKind, ObjectType::Tuplet, kUndoNudge);
        const int done = Nudge(view, 0, step);
        SetDocumentModified(document);
        ScoreDocument::EndUndoStep(document, view, kUndoKind, ObjectType::Tuplet, kUndoNudge);
        return done;
    }
    default:
        return TextBearingObject::OnCommand(grip, second, command, parameter);
    }
}

// The copy is created by the target document and then filled from this tuplet. Without a target
// the result is null.
ScoreObject* TupletObject::Clone(ScoreDocument* source, ScoreDocument* target)
{
    auto* copy = target ? static_cast<TupletObject*>(target->CreateObject(ObjectType::Tuplet))
                        : nullptr;
    if (copy)
        copy->CopyFrom(target, source, this);
    return copy;
}

int TupletObject::CopyFrom(ScoreDocument* target, ScoreDocument* source, TextBearingObject* from)
{
    return TextBearingObject::CopyFrom(target, source, from);
}

void TupletObject::OnChanged(ObjectValue viewValue)
{
    ScoreView* view = ViewOf(viewValue);
    if (!view)
        return;
    // Cleared here as well as in the placement functions, so the flag is gone even when no group
    // is found and nothing is placed.
    flags = static_cast<std::uint16_t>(flags & ~kPlacedByHand);
    const int saved = gTupletSettings.bracketStyle;
    CycleTupletStyle(this, view, 0, 0);
    gTupletSettings.bracketStyle = saved;
}

// Attaches a ready-made tuplet to a group's first note, always as a square bracket. When the note
// has a tuplet already, or the insertion is refused, the one passed in is deleted and null comes
// back, so the caller must go on with the returned pointer alone.
TupletObject* TupletObject::ApplyToGroup(TupletObject* tuplet, ScoreView* view, TimedObject* first,
                                         const char* label, const BracketCorners* corners)
{
    if (!tuplet || !view || !first)
        return nullptr;
    // Stricter than Insert: a tuplet with a different number is enough to refuse.
    for (ScoreObject* o = FirstAttachedObject(first); o; o = o->next)
        if (o->typeId == ObjectType::Tuplet)
        {
            tuplet->Delete(view, nullptr, 0);
            return nullptr;
        }
    tuplet->SetStyle(kSquareBracket);
    if (!InsertUniqueMark(first, view->document, tuplet))
    {
        tuplet->Delete(view, nullptr, 0);
        return nullptr;
    }
    tuplet->flags = static_cast<std::uint16_t>(tuplet->flags & ~kOwnsText);
    tuplet->text = nullptr;
    const std::size_t length = label ? std::strlen(label) : 0;
    if (length > 1)
        tuplet->SetText(view->document, label);
    else
        tuplet->glyph = static_cast<std::uint16_t>(length ? static_cast<unsigned char>(label[0]) : 0);
    tuplet->fontSlot = kNumberFontSlot;
    tuplet->anchor.tick = first->tick;
    win::SIZE size{};
    tuplet->Extent(&size, view);
    // The given corners serve as a fallback. The placement below overwrites them when it finds the
    // note's group, and leaves them standing when it does not.
    if (corners)
    {
        tuplet->bracket.StoreCorners(view, tuplet, corners, 0, view->location.currentVoice);
        const win::POINT number{(corners->p1.x + corners->p2.x) / 2,
                                (corners->p1.y + corners->p2.y) / 2};
        tuplet->PointToAnchor(view, &number, &tuplet->anchor);
    }
    PlaceTupletBracket(tuplet, view, first);
    return tuplet;
}
