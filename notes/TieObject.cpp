/*
 * Shapes, draws, stores and edits the curve that ties a note to its targets. SetTieCurve and
 * ShapeTie turn the document's tie metrics into small offsets held in the object; ComputeTiePoints
 * turns those and the notes' anchors into six page points, and StoreTiePoints goes the other way.
 * Drawing and editing look the targets up afresh with FindTieTargets and release the list with
 * FreeTieLinks. During a drag the points live in the grips, and the tie changes only when DropAt
 * stores them. Lookups and anchors use the view's location, so the view must stand at the start
 * note's staff and measure.
 */
#include "notes/TieObject.h"

#include "model/DocumentSettings.h"
#include "model/ObjectChains.h"
#include "model/RecordBytes.h"
#include "model/ScoreDocument.h"
#include "model/ScoreSystem.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "notes/CurveShapes.h"
#include "notes/NoteDrawingMetrics.h"
#include "notes/NoteServices.h"
#include "notes/TieServices.h"
#include "notes/TieTargets.h"
#include "notes/TimedObject.h"
#include "render/MusicFonts.h"
#include "render/Primitives.h"
#include "render/SelectionGrip.h"
#include "render/StaffMetrics.h"
#include "view/ScoreView.h"
#include "view/ViewLocation.h"
#include "win/window.h"

#include <cstddef>
#include <cstring>

#include <algorithm>
#include <cstdlib>

namespace
{
constexpr int kCuePercent = 65;
constexpr int kPetitePercent = 75;
// ShapeTie picks the height by length: 74 below 231, 96 from 231 to 307, and the document's
// curvature from 308 on.
constexpr int kShortTie = 231;
constexpr int kShortTieHeight = 74;
constexpr int kMiddleTieHeight = 96;
constexpr int kCurvedFrom = 308;
constexpr int kStemRoomFrom = 261;
constexpr int kStartStemRoom = 38;
constexpr int kEndStemRoomBelow = 38;
constexpr int kEndStemRoomAbove = 19;
constexpr int kInwardsBelow = 256;
// The inner controls lie this much nearer to the tie's ends than the outer ones.
constexpr int kControlInset = 8;
constexpr int kFallbackEnd = 128;
constexpr int kGlyphDx = 64;
constexpr int kGlyphDy = 32;
// A note of a code below this ending a system takes no curve into the next.
constexpr int kLongEnoughCode = 9;
// Bit 6 of the format flags: ties follow their notes' places when drawn.
constexpr std::uint16_t kRefitTiesFlag = 0x0040;
constexpr std::uint32_t kCommandDotted = 42110;
constexpr std::uint32_t kCommandFlip = 40352;
constexpr std::uint32_t kCommandMore = 42206;
constexpr std::uint32_t kCommandLess = 42207;
constexpr std::uint8_t kUndoKind = 1;
constexpr std::uint8_t kUndoTie = 5;
constexpr std::uint8_t kUndoDotted = 11;
constexpr std::uint8_t kUndoFlip = 13;

// Without a view or document the metric reads as 0, so callers need no check of their own.
int Metric(ScoreView* view, DocumentSettings::Metric metric)
{
    return view && view->document ? view->document->settings.fixedMetrics[metric] : 0;
}

std::int8_t TieObjectByte(int value)
{
    return static_cast<std::int8_t>(value);
}

// Limits a page distance before it is halved into a signed byte: 255 / 2 is 127, the largest value
// that fits.
int Clamp255(int value)
{
    return std::clamp(value, -255, 255);
}

// The end note's anchor with the view moved measureOffset measures on; past
// the system's last measure the system's end stands for its x. useEnd
// tells when that happened.
bool EndAnchor(ScoreView* view, TimedObject* end, int measureOffset, win::POINT* out)
{
    if (measureOffset == 0)
        return end->AnchorPoint(view, out) != 0;
    ScoreSystem* system = view->location.system;
    const int measure = view->location.measureIndex + measureOffset;
    if (!system || measure > system->lastMeasure)
    {
        out->x = (system ? system->x + SystemEndX(system, view) : 0);
        out->y = NoteY(end, view);
        return true;
    }
    // The end note is placed as seen from its own measure, so the view is moved there and put back
    // before returning, also when AnchorPoint fails. Leaving it moved would misplace whatever the
    // caller does next.
    ViewLocation saved;
    SaveViewLocation(&saved, view);
    SetViewLocationInSystem(view, system, view->location.staffIndex, measure);
    const bool ok = end->AnchorPoint(view, out) != 0;
    RestoreViewLocation(&saved);
    return ok;
}

// An end note counts as lying in the next measure when it is at tick 0 or has no note or rest
// directly before it. SetTieCurve relies on this because it is given no measure offset.
bool EndsInNextMeasure(TimedObject* end)
{
    return end->tick == 0 || !end->previous || !IsNoteOrRest(end->previous);
}

// Gives null when the tie has no owner or hangs on something other than a note or rest, which
// makes the cast below valid for callers that test the result.
TimedObject* OwnerNote(ScoreObject* tie)
{
    ScoreObject* owner = OwningNoteOrRest(tie);
    return IsNoteOrRest(owner) ? static_cast<TimedObject*>(owner) : nullptr;
}

// The first target drawn as a curve: in this measure or the next one.
TieLink* CurveLink(TieLink* links, ScoreView* view, TimedObject* note)
{
    // With measure 5 the last of its system, a target in measure 6 is passed over for a note of
    // code 8 and taken for one of code 9. When nothing qualifies, DrawWithBounds falls back to the
    // short glyph.
    const int measure = view->location.measureIndex;
    ScoreSystem* system = view->location.system;
    const bool lastOfSystem = system && measure >= system->lastMeasure;
    for (TieLink* link = links; link; link = link->next)
    {
        if (!link->note)
            continue;
        if (link->measure == measure)
            return link;
        if (link->measure == measure + 1 && !(lastOfSystem && note->durationCode < kLongEnoughCode))
            return link;
    }
    return nullptr;
}
} // namespace

TieObject* TieObject::ConstructNew(ScoreView* view, TimedObject* start, TimedObject* end, int voice,
                                   int below)
{
    if (!view || !view->document)
        return nullptr;
    TieObject* tie = view->document->NewObject<TieObject>();
    if (!tie)
        return nullptr;
    // With either note missing the tie keeps its zero offsets and has just the voice set. Shaping
    // later leaves the voice alone, since ShapeTie replaces only the thickness bits of the style.
    tie->SetVoice(voice);
    if (start && end)
        SetTieCurve(tie, view, start, end, below);
    return tie;
}

int TieObject::Assign(ScoreObject* other)
{
    if (!other || other->typeId != ObjectType::Tie)
        return 0;
    // Just the shape and style are copied, not the owner or the place in a chain. DrawWithBounds
    // can therefore use a scratch copy, and Clone can fill an object of another document.
    const auto* tie = static_cast<const TieObject*>(other);
    controlDx = tie->controlDx;
    controlDy = tie->controlDy;
    startDx = tie->startDx;
    startDy = tie->startDy;
    endDx = tie->endDx;
    endDy = tie->endDy;
    style = tie->style;
    return 1;
}

void TieObject::SetThickness(int value)
{
    // The style word packs thickness in bits 0 to 7, the dotted style in bits 8 to 11 and the
    // voice in bits 12 to 15. Clamping keeps a large thickness from spilling into the dotted bits.
    style = static_cast<std::uint16_t>((style & ~kThicknessMask) | std::clamp(value, 0, 255));
}

void TieObject::SetVoice(int voice)
{
    style = static_cast<std::uint16_t>((style & ~kVoiceMask) | ((voice & 0x0F) << kVoiceShift));
}

int TieObject::Read(ScoreView*, ScoreStream* in)
{
    // The whole record is read before a field is touched, so a short read returns 0 with the tie
    // unchanged.
    std::uint8_t record[kRecordSize];
    if (!in || in->ReadBytes(record, sizeof record) != sizeof record)
        return 0;
    const auto word = [&](int at)
    { return static_cast<std::uint16_t>(record[at] | record[at + 1] << 8); };
    controlDx = static_cast<std::int16_t>(word(0));
    controlDy = static_cast<std::int16_t>(word(2));
    startDx = static_cast<std::int8_t>(record[4]);
    startDy = static_cast<std::int8_t>(record[5]);
    endDx = static_cast<std::int8_t>(record[6]);
    endDy = static_cast<std::int8_t>(record[7]);
    // The bytes 05 21 give the style 0x2105: voice 2, dotted style 1, thickness 5.
    style = word(8);
    // A voice past the fourth is corrupt: the tie stays on voice 0.
    if (TieVoice() > 3)
        SetVoice(0);
    return 1;
}

int TieObject::Write(ScoreStream* out)
{
    // The layout must match Read byte for byte: words low byte first, the four offsets as single
    // signed bytes at 4 to 7, and the style last.
    std::uint8_t record[kRecordSize];
    const auto put = [&](int at, std::uint16_t value)
    {
        record[at] = static_cast<std::uint8_t>(value);
        record[at + 1] = static_cast<std::uint8_t>(value >> 8);
    };
    put(0, static_cast<std::uint16_t>(controlDx));
    put(2, static_cast<std::uint16_t>(controlDy));
    record[4] = static_cast<std::uint8_t>(startDx);
    record[5] = static_cast<std::uint8_t>(startDy);
    record[6] = static_cast<std::uint8_t>(endDx);
    record[7] = static_cast<std::uint8_t>(endDy);
    put(8, style);
    return out && out->WriteBytes(record, sizeof record) == sizeof record ? 1 : 0;
}

void ShapeTie(TieObject* tie, const TieShapeInput& in, int below)
{
    int curvature = in.curvature;
    // A curvature too flat to show is drawn with the default; the
    // document's settings are left as they are.
    if (curvature < TieObject::kLeastCurvature)
        curvature = TieObject::kDefaultCurvature;
    const int percent = in.percent;
    // The offsets are kept at half size, as ComputeTiePoints doubles them. A metric of 32 gives t
    // = 16 and v = 18, an eighth more than half.
    const int t = in.offsetY / 2;
    const int v = static_cast<std::int8_t>(t + t / 8);
    // An odd metric gives its extra unit to the end: 21 makes 10 at the start and -11 at the end,
    // and at 65 percent these become 6 and -7.
    int startDx = in.offsetX / 2 * percent / 100;
    int endDx = -((in.offsetX + 1) / 2) * percent / 100;
    const int dy = (below ? v : -v) * percent / 100;
    const win::POINT s = in.start;
    const win::POINT e = in.end;
    // For notes closer than 256 the signs are swapped, so positive offsets now push the start to
    // the left and the end to the right, widening the tie instead of narrowing it.
    if (e.x - s.x < kInwardsBelow)
    {
        startDx = -startDx;
        endDx = -endDx;
    }
    const int endX = in.endAtSystemEnd ? in.systemEndX : endDx + e.x;
    // The length uses the offsets as they stand here. Later changes for stems or short ties do not
    // alter it, and the control reach below is taken from this value.
    const int length = endX - (startDx + s.x);
    int thickness = in.thickness;
    int height = length >= kCurvedFrom ? curvature : kMiddleTieHeight;
    // Spreads both ends equally about the middle of the gap. Notes 100 apart give endDx = 131 / 2
    // = 65 and startDx = -65. The values come from the input and not from earlier results, so
    // running it twice gives the same shape.
    const auto shortTie = [&]
    {
        endDx = (s.x - e.x + kShortTie) / 2;
        startDx = -endDx;
        height = kShortTieHeight;
        thickness = in.thickness - in.thickness / 8;
    };
    if (length < kShortTie)
        shortTie();
    // Longer ties make way for upward stems. The end gives up 38 units when the tie is below but
    // 19 when it is above.
    if (length >= kStemRoomFrom)
    {
        if (in.startStemUp)
            startDx += kStartStemRoom;
        if (in.endStemUp)
            endDx -= below ? kEndStemRoomBelow : kEndStemRoomAbove;
    }
    // Stem room can leave too little width, so the test is repeated. Notes 300 apart with offsets
    // 10 and -10 have length 280; with both stems up and the tie below, the offsets become 48 and
    // -48, leaving 204. That is under 231, so the short shape replaces them with 34 and -34.
    if (endDx - startDx - s.x + e.x < kShortTie)
        shortTie();
    // An eighth of the length, so a length of 280 sets the controls 35 in from each end.
    tie->controlDx = static_cast<std::int16_t>(length >> 3);
    // Page y grows downwards, so a positive height bulges below the notes. The sign of startDy
    // carries the side as well, and drawing, OnChanged and the metrics change read it from there.
    tie->controlDy = static_cast<std::int16_t>(below ? height : -height);
    tie->startDx = TieObjectByte(startDx);
    tie->endDx = TieObjectByte(endDx);
    tie->startDy = tie->endDy = TieObjectByte(dy);
    tie->SetThickness(thickness);
}

int SetTieCurve(TieObject* tie, ScoreView* view, TimedObject* start, TimedObject* end, int below)
{
    if (!tie || !view || !start || !end)
        return 0;
    // Copied before shaping so the result can tell whether a field really changed.
    const TieObject before = *tie;
    TieShapeInput in;
    // The start note alone sets the size: size 2 takes 65 percent and size 1 takes 75. The end
    // note's size has no influence.
    in.percent = start->size == 2 ? kCuePercent : start->size == 1 ? kPetitePercent : 100;
    in.offsetX = Metric(view, DocumentSettings::TieOffX);
    in.offsetY = Metric(view, DocumentSettings::TieOffY);
    in.thickness = Metric(view, DocumentSettings::TieWid);
    in.curvature = Metric(view, DocumentSettings::TieHump);
    in.startStemUp = start->stemUp != 0;
    in.endStemUp = end->stemUp != 0;
    if (!start->AnchorPoint(view, &in.start))
        return 0;
    const bool nextMeasure = EndsInNextMeasure(end);
    if (!EndAnchor(view, end, nextMeasure ? 1 : 0, &in.end))
        return 0;
    ShapeTie(tie, in, below);
    const bool same = before.controlDx == tie->controlDx && before.controlDy == tie->controlDy &&
                      before.startDx == tie->startDx && before.startDy == tie->startDy &&
                      before.endDx == tie->endDx && before.endDy == tie->endDy &&
                      before.style == tie->style;
    return same ? 0 : 1;
}

int ComputeTiePoints(TieObject* tie, ScoreView* view, win::POINT out[kTieHandles],
                     TimedObject* start, TimedObject* end, int measureOffset)
{
    if (!tie || !view || !start || !end)
        return 0;
    win::POINT s{};
    win::POINT e{};
    if (!start->AnchorPoint(view, &s) || !EndAnchor(view, end, measureOffset, &e))
        return 0;
    // Both ends keep the start's height.
    const win::POINT p0{s.x + 2 * tie->startDx, s.y + 2 * tie->startDy};
    // The stored offsets are half units, hence the doubling. The end also uses startDy, so endDy
    // has no effect on the points.
    win::POINT p3{e.x + 2 * tie->endDx, e.y + 2 * tie->startDy};
    // An end that falls left of the start would turn the curve inside out, so it is placed 128 to
    // the right of the start instead.
    if (p3.x < p0.x)
        p3.x = p0.x + kFallbackEnd;
    const win::POINT p1{p0.x + tie->controlDx, p0.y + tie->controlDy};
    const win::POINT p2{p3.x - tie->controlDx, p0.y + tie->controlDy};
    const int t = tie->Thickness();
    // The inner curve lies on the notes' side of the outer one. With the start anchor at (100,
    // 200), startDx 5, startDy 9, controls 30 and 84 and thickness 10, P0 is (110, 218), P1 is
    // (140, 302) and the first inner control is (132, 292).
    const int d = p1.y > p0.y ? -t : t;
    out[0] = p0;
    out[1] = p1;
    out[2] = p2;
    out[3] = p3;
    out[4] = {p1.x - kControlInset, p1.y + d};
    out[5] = {p2.x + kControlInset, p2.y + d};
    return 1;
}

void StoreTiePoints(TieObject* tie, ScoreView* view, const win::POINT handles[kTieHandles],
                    TimedObject* start, TimedObject* end, int measureOffset)
{
    if (!tie || !view || !start || !end)
        return;
    win::POINT s{};
    win::POINT e{};
    if (!start->AnchorPoint(view, &s) || !EndAnchor(view, end, measureOffset, &e))
        return;
    // Halving loses the odd unit and clamping limits the reach: a handle 21 from the anchor is
    // stored as 10 and comes back at 20, and one 300 away comes back at 254.
    tie->startDx = TieObjectByte(Clamp255(handles[0].x - s.x) / 2);
    tie->startDy = TieObjectByte(Clamp255(handles[0].y - s.y) / 2);
    // Only the first outer control is stored. The second is rebuilt as its mirror image, so
    // handles that are not symmetrical do not survive a round trip.
    tie->controlDx = static_cast<std::int16_t>(handles[1].x - handles[0].x);
    tie->controlDy = static_cast<std::int16_t>(handles[1].y - handles[0].y);
    tie->endDx = TieObjectByte(Clamp255(handles[3].x - e.x) / 2);
    tie->endDy = tie->startDy;
    // A thickness beyond the byte is kept at its largest value.
    tie->SetThickness(std::min(std::abs(handles[4].y - handles[1].y), 255));
}

void DragTieHandles(win::POINT handles[kTieHandles], int handle, const win::POINT& delta)
{
    if (handle < 0 || handle >= kTieHandles)
        return;
    // Dragging by (10, -4) moves a mirrored partner by (-10, -4): both controls go inwards or
    // outwards together and change height together.
    const win::POINT mirrored{-delta.x, delta.y};
    const win::POINT vertical{0, delta.y};
    const auto move = [&](int i, const win::POINT& d)
    {
        handles[i].x += d.x;
        handles[i].y += d.y;
    };
    // The dragged handle moves here, so the cases below must list just the handles that follow it.
    move(handle, delta);
    switch (handle)
    {
    // The start takes its own two controls along fully. The rest follow vertically, which keeps
    // the tie level while its far end stays at the same x.
    case 0:
        move(1, delta);
        move(4, delta);
        move(2, vertical);
        move(3, vertical);
        move(5, vertical);
        break;
    // An outer control takes its inner partner along by the same amount, so bending the tie leaves
    // its thickness alone.
    case 1:
        move(4, delta);
        move(2, mirrored);
        move(5, mirrored);
        break;
    case 2:
        move(5, delta);
        move(1, mirrored);
        move(4, mirrored);
        break;
    case 3:
        move(2, delta);
        move(5, delta);
        move(0, vertical);
        move(1, vertical);
        move(4, vertical);
        break;
    // Moving the inner controls alone changes the thickness. StoreTiePoints keeps just their
    // vertical distance from the outer ones, so a sideways move here is lost on the drop.
    case 4:
        move(5, mirrored);
        break;
    case 5:
        move(4, mirrored);
        break;
    default:
        break;
    }
}

void DrawContinuationGlyph(ScoreObject* tie, ScoreView* view, int glyph, int x, int y,
                           win::RECT* bounds)
{
    // The code must fit the single byte built below, and 0 or less means no glyph.
    if (!view || glyph <= 0 || glyph > 255)
        return;
    if (bounds)
    {
        GlyphBoundingRect(view, glyph, x, y, 0, bounds);
        return;
    }
    const std::uint8_t g[] = {static_cast<std::uint8_t>(glyph)};
    DrawMusicGlyphs(view, tie, g, 1, x, y, 0);
}

void TieObject::Draw(ScoreView* view, int)
{
    DrawWithBounds(view, nullptr);
}

void TieObject::DrawWithBounds(ScoreView* view, win::RECT* bounds)
{
    // The owner is taken from this object, because the scratch copy used below is attached to no
    // note.
    TimedObject* note = OwnerNote(this);
    if (!view || !view->document || !note || !view->location.staff)
        return;
    TieLookupOnly lookup;
    const int measure = view->location.measureIndex;
    // The list belongs to this function from here on. Every later path must reach FreeTieLinks at
    // the end, so do not return early.
    TieLink* links =
        FindTieTargets(view->document, note, view->location.staffIndex, measure, TieVoice(), 0);
    TieLink* link = CurveLink(links, view, note);
    const int greyed = ShouldDrawGreyed(this, view);
    if (link)
    {
        // With the format's re-fit bit the tie takes the shape its notes
        // give it now; the stored shape is left as the last edit made it.
        TieObject shaped;
        shaped.Assign(this);
        // Passing startDy >= 0 keeps the tie on its present side while the rest of the shape is
        // worked out anew.
        if (view->document->settings.layoutFlags & kRefitTiesFlag)
            SetTieCurve(&shaped, view, note, link->note, startDy >= 0);
        win::POINT points[kTieHandles];
        if (ComputeTiePoints(&shaped, view, points, note, link->note, link->measure - measure))
        {
            const win::POINT outer[4] = {points[0], points[1], points[2], points[3]};
            // Both curves start out sharing P0 and P3; the shortening then works on the inner
            // curve's ends, using the tie point metric.
            win::POINT inner[4] = {points[0], points[4], points[5], points[3]};
            ShortenCurveEnds(Metric(view, DocumentSettings::TiePoint), outer, inner);
            DrawCurveShape(view, outer, inner, shaped.Dotted(), greyed, 0, 1, bounds);
        }
    }
    else if (links && links->note)
    {
        win::POINT anchor{};
        if (note->AnchorPoint(view, &anchor))
        {
            const int percent = DrawingStaffPercent(view);
            const int dx = ScaleToStaff(percent, kGlyphDx);
            const int dy = ScaleToStaff(percent, kGlyphDy);
            if (startDy >= 0)
                DrawContinuationGlyph(this, view, kBelowGlyph, anchor.x + dx, anchor.y + dy,
                                      bounds);
            else
                DrawContinuationGlyph(this, view, kAboveGlyph, anchor.x + dx, anchor.y - dy,
                                      bounds);
        }
    }
    FreeTieLinks(links);
}

ScoreObject* TieObject::Insert(ScoreView* view, ObjectValue noteValue, ObjectValue, ObjectValue)
{
    auto* object = reinterpret_cast<ScoreObject*>(noteValue);
    if (!view || !view->document || !IsNoteOrRest(object))
        return nullptr;
    auto* note = static_cast<TimedObject*>(object);
    const int voice = note->Voice(view);
    // Old ties of the note go first, so at most the new one remains. This happens before the
    // search: a null result can still mean that an earlier tie was removed. The loop ends only
    // because DeleteTie takes the tie off the note.
    while (ScoreObject* old = NoteTie(note))
        DeleteTie(static_cast<TieObject*>(old), view, 0);
    ScoreDocument* document = view->document;
    TieLink* links = FindTieTargets(document, note, view->location.staffIndex,
                                    view->location.measureIndex, voice, 1);
    if (!links || !links->note)
    {
        FreeTieLinks(links);
        return nullptr;
    }
    TieObject* tie = document->NewObject<TieObject>();
    if (!tie)
    {
        FreeTieLinks(links);
        return nullptr;
    }
    tie->SetVoice(voice);
    // The first target alone gives the curve its shape, although the loop further down marks every
    // target found.
    SetTieCurve(tie, view, note, links->note, gNewCurveVariant);
    if (!InsertUniqueMark(note, document, tie))
    {
        FreeTieLinks(links);
        return nullptr;
    }
    // These flags must agree with the attached tie. ApplyTieMetricsChange, for one, skips notes
    // whose tieStarts is 0.
    note->tieStarts = 1;
    for (TieLink* link = links; link; link = link->next)
        if (link->note)
            link->note->tieEnds = 1;
    SetDocumentModified(document);
    FreeTieLinks(links);
    return tie;
}

ScoreObject* TieObject::Clone(ScoreDocument*, ScoreDocument* target)
{
    // The copy comes from the target document and is attached to no note yet; that is left to the
    // caller.
    TieObject* copy = target ? target->NewObject<TieObject>() : nullptr;
    if (copy)
        copy->Assign(this);
    return copy;
}

SelectionGrip* TieObject::MakeGrips(ScoreView* view)
{
    TimedObject* note = OwnerNote(this);
    if (!view || !view->document || !note)
        return nullptr;
    // A stored voice of 0 is replaced by the note's own voice before the search, so merely
    // selecting the tie can change its style word.
    if (TieVoice() == 0)
        SetVoice(note->Voice(view));
    TieLink* links = FindTieTargets(view->document, note, view->location.staffIndex,
                                    view->location.measureIndex, TieVoice(), 0);
    if (!links || !links->note)
    {
        // With no target left the note no longer starts a tie, so its flag is cleared and no grips
        // are made.
        note->tieStarts = 0;
        FreeTieLinks(links);
        return nullptr;
    }
    win::POINT points[kTieHandles];
    const int offset = links->measure - view->location.measureIndex;
    // The points must be computed before the list is freed, because the target note is reached
    // through it.
    const int ok = ComputeTiePoints(this, view, points, note, links->note, offset);
    FreeTieLinks(links);
    if (!ok)
        return nullptr;
    static constexpr std::uint8_t kKinds[kTieHandles] = {0, 6, 6, 0, 0, 0};
    SelectionGrip* head = nullptr;
    SelectionGrip* previous = nullptr;
    for (int i = 0; i < kTieHandles; ++i)
    {
        SelectionGrip* grip = ConstructChainedGrip(view, kKinds[i], this, &points[i],
                                                        gGripSize, gGripSize, previous);
        if (!grip)
        {
            win::MessageBeep(0);
            return nullptr;
        }
        // The part is the handle's index. DragGrip passes it to DragTieHandles, so the grips must
        // be chained in the order of the points.
        grip->part = static_cast<std::int8_t>(i);
        head = head ? head : grip;
        previous = grip;
    }
    return head;
}

void TieObject::DragGrip(SelectionGrip* focus, SelectionGrip* active, const win::POINT* offset)
{
    SelectionGrip* grips[kTieHandles];
    if (!focus || !active || !offset || CollectChainGrips(focus, grips, kTieHandles) == 0)
        return;
    win::POINT points[kTieHandles];
    // All six positions are gathered before any grip moves, since one missing grip would leave the
    // curve half moved.
    for (int i = 0; i < kTieHandles; ++i)
    {
        if (!grips[i])
            return;
        points[i] = grips[i]->point;
    }
    DragTieHandles(points, active->part, *offset);
    for (int i = 0; i < kTieHandles; ++i)
        MoveGrip(grips[i], &points[i]);
}

void TieObject::DrawDragImage(ObjectValue value, ObjectValue)
{
    auto* grip = reinterpret_cast<SelectionGrip*>(value);
    SelectionGrip* grips[kTieHandles];
    ScoreView* view = grip ? grip->View() : nullptr;
    if (!view || CollectChainGrips(grip, grips, kTieHandles) == 0 || !ScoreView::EnsureViewDC(view))
        return;
    // The outline follows the grips' present points and not the tie's stored fields, which still
    // hold the shape from before the drag.
    win::POINT p[kTieHandles];
    for (int i = 0; i < kTieHandles; ++i)
    {
        if (!grips[i])
            return;
        p[i] = grips[i]->point;
    }
    DrawingContext& dc = view->viewDC;
    const win::HPEN guide = win::CreatePen(win::PS_DOT, 1, kCurveGuideColour);
    const win::HGDIOBJ old = dc.SelectObject(guide);
    const win::POINT first[2] = {p[0], p[1]};
    const win::POINT second[2] = {p[3], p[2]};
    win::Polyline(dc.outputDC(), first, 2);
    win::Polyline(dc.outputDC(), second, 2);
    const win::POINT outer[4] = {p[0], p[1], p[2], p[3]};
    win::POINT inner[4] = {p[0], p[4], p[5], p[3]};
    ShortenCurveEnds(Metric(view, DocumentSettings::TiePoint), outer, inner);
    DrawCurveShape(view, outer, inner, 0, 0, 1, 1, nullptr);
    // The old pen must be selected again before the guide pen is deleted, as GDI does not allow
    // deleting a pen that is still in use by a device context.
    dc.SelectObject(old);
    win::DeleteObject(guide);
}

int TieObject::DropAt(SelectionGrip* grip, ObjectValue)
{
    SelectionGrip* grips[kTieHandles];
    TimedObject* note = OwnerNote(this);
    if (!grip || !note || CollectChainGrips(grip, grips, kTieHandles) == 0)
        return 0;
    ScoreView* view = grip->View();
    win::POINT points[kTieHandles];
    for (int i = 0; i < kTieHandles; ++i)
    {
        if (!grips[i])
            return 0;
        points[i] = grips[i]->point;
    }
    // The end offsets are relative to the target note, so it has to be found again. Without one
    // the tie keeps its old shape and 0 is returned.
    TieLink* links = FindTieTargets(view->document, note, view->location.staffIndex,
                                    view->location.measureIndex, TieVoice(), 0);
    if (!links || !links->note)
    {
        FreeTieLinks(links);
        return 0;
    }
    StoreTiePoints(this, view, points, note, links->note,
                   links->measure - view->location.measureIndex);
    FreeTieLinks(links);
    return 1;
}

int TieObject::Turn(ScoreView*, win::POINT handles[6], int direction, int noteY)
{
    // A tie already on the wanted side is refused. For direction 1 that means the start's y is
    // greater than the control's, an arch above the note.
    if (direction > 0 ? handles[0].y > handles[1].y : handles[0].y < handles[1].y)
        return 0;
    for (int i = 0; i < kTieHandles; ++i)
        handles[i].y += 2 * (noteY - handles[i].y);
    return 1;
}

namespace
{
void TurnTie(TieObject* tie, SelectionGrip* grip, int direction)
{
    SelectionGrip* grips[kTieHandles];
    TimedObject* note = OwnerNote(tie);
    if (!grip || !note || CollectChainGrips(grip, grips, kTieHandles) == 0)
        return;
    win::POINT points[kTieHandles];
    for (int i = 0; i < kTieHandles; ++i)
    {
        if (!grips[i])
            return;
        points[i] = grips[i]->point;
    }
    ScoreView* view = grip->View();
    win::POINT anchor{};
    if (!note->AnchorPoint(view, &anchor) || !tie->Turn(view, points, direction, anchor.y))
        return;
    // The grips must be moved first, because DropAt reads the points from them and not from the
    // array here.
    for (int i = 0; i < kTieHandles; ++i)
        MoveGrip(grips[i], &points[i]);
    tie->DropAt(grip, 0);
    SetDocumentModified(view->document);
}
} // namespace

void TieObject::StepUp(ObjectValue grip)
{
    TurnTie(this, reinterpret_cast<SelectionGrip*>(grip), 1);
}

void TieObject::StepDown(ObjectValue grip)
{
    TurnTie(this, reinterpret_cast<SelectionGrip*>(grip), -1);
}

int TieObject::Nudge(ScoreView* view, int, int step)
{
    // The thickness stays a byte: a step past 0 or 255 is refused.
    const int thickness = Thickness() + 2 * step;
    if (thickness < 0 || thickness > 255)
        return 1;
    // Reached only with a value from 0 to 255, so the clamp in SetThickness never alters it here.
    SetThickness(thickness);
    if (view && view->document)
        SetDocumentModified(view->document);
    return 1;
}

void TieObject::OnChanged(ObjectValue value)
{
    auto* view = reinterpret_cast<ScoreView*>(value);
    TimedObject* note = OwnerNote(this);
    if (!view || !view->document || !note || !view->location.staff)
        return;
    TieLink* links = FindTieTargets(view->document, note, view->location.staffIndex,
                                    view->location.measureIndex, TieVoice(), 0);
    // Discards a shape set by hand but keeps its side. The document is not marked modified here;
    // FollowOwner does that. Without a target the tie stays as it is.
    if (links && links->note)
        SetTieCurve(this, view, note, links->note, startDy >= 0);
    FreeTieLinks(links);
}

int TieObject::FollowOwner(ObjectValue value, ObjectValue, ObjectValue, ObjectValue)
{
    auto* grip = reinterpret_cast<SelectionGrip*>(value);
    ScoreView* view = grip ? grip->View() : nullptr;
    if (!view || !view->document)
        return 0;
    constexpr std::uint8_t kUndoReset = 7;
    ScoreView::BeginUndoStep(view, kUndoKind, kUndoTie, kUndoReset);
    // OnChanged expects the view in its value, while this method was given a grip, so the view is
    // handed on.
    OnChanged(reinterpret_cast<ObjectValue>(view));
    SetDocumentModified(view->document);
    ScoreView::EndUndoStep(view, kUndoKind, kUndoTie, kUndoReset);
    return 1;
}

int TieObject::DeleteSelected(ScoreView* view, ScoreObject* object, ObjectValue, ObjectValue)
{
    if (!object || object->typeId != ObjectType::Tie)
        return 0;
    // The tie to delete is the argument, which need not be the object the method was called on.
    DeleteTie(static_cast<TieObject*>(object), view, 1);
    return 1;
}

int TieObject::OnCommand(SelectionGrip* grip, SelectionGrip* second, std::uint32_t command,
                         ObjectValue parameter)
{
    ScoreView* view = grip ? grip->View() : nullptr;
    switch (command & 0xFFFF)
    {
    case kCommandDotted:
        if (!view)
            return 0;
        ScoreView::BeginUndoStep(view, kUndoKind, kUndoTie, kUndoDotted);
        // A toggle: any dotted style but 0 is set to 0, and 0 becomes 1. Thickness and voice are
        // kept.
        style = static_cast<std::uint16_t>((style & ~kStyleMask) |
                                           (Dotted() == 0 ? 1 << kStyleShift : 0));
        SetDocumentModified(view->document);
        ScoreView::EndUndoStep(view, kUndoKind, kUndoTie, kUndoDotted);
        grip->flags |= kGripViewAppliesDrag;
        return 1;
    case kCommandFlip:
    {
        SelectionGrip* grips[2];
        if (!view || !view->focusGrip || CollectChainGrips(grip, grips, 2) == 0 || !grips[1])
            return 0;
        ScoreView::BeginUndoStep(view, kUndoKind, kUndoTie, kUndoFlip);
        SetDocumentModified(view->document);
        // A start no lower on the page than its control means the tie hangs below, so it is turned
        // up; otherwise it is turned down.
        if (grips[0]->point.y <= grips[1]->point.y)
            StepUp(reinterpret_cast<ObjectValue>(grip));
        else
            StepDown(reinterpret_cast<ObjectValue>(grip));
        ScoreView::EndUndoStep(view, kUndoKind, kUndoTie, kUndoFlip);
        grip->flags |= kGripViewAppliesDrag;
        return 1;
    }
    case kCommandMore:
        return Nudge(view, 0, 1);
    case kCommandLess:
        return Nudge(view, 0, -1);
    default:
        return ScoreObject::OnCommand(grip, second, command, parameter);
    }
}

void ApplyTieMetricsChange(ScoreDocument* document, const DocumentSettings& before,
                           const DocumentSettings& after)
{
    if (!document)
        return;
    const int oldThickness = before.fixedMetrics[DocumentSettings::TieWid];
    const int newThickness = after.fixedMetrics[DocumentSettings::TieWid];
    const int oldX = before.fixedMetrics[DocumentSettings::TieOffX];
    const int newX = after.fixedMetrics[DocumentSettings::TieOffX];
    const int newY = after.fixedMetrics[DocumentSettings::TieOffY];
    const bool yChanged = before.fixedMetrics[DocumentSettings::TieOffY] != newY;
    // Staves and measures are counted from 1, so both ends of each range are included.
    for (int s = 1; s <= document->staffCount; ++s)
        for (int m = 1; m <= document->measureCount; ++m)
        {
            StaffMeasure* cell = StaffMeasureAt(document, s, m);
            for (int v = 0; cell && v < StaffMeasure::kVoices; ++v)
                for (ScoreObject* o = cell->FirstInVoice(v); o && IsNoteOrRest(o); o = o->next)
                {
                    if (!static_cast<TimedObject*>(o)->tieStarts)
                        continue;
                    for (ScoreObject* a = FirstAttachedObject(o); a; a = a->next)
                    {
                        if (a->typeId != ObjectType::Tie)
                            continue;
                        auto* tie = static_cast<TieObject*>(a);
                        if (oldThickness != newThickness)
                        {
                            // Shifts the thickness by the change so that differences set by hand
                            // survive: from 10 to 14, a tie of 12 becomes 16. A result below 1
                            // takes the new metric itself.
                            const int t = tie->Thickness() + newThickness - oldThickness;
                            tie->SetThickness(t < 1 ? newThickness : t);
                        }
                        if (oldX != newX)
                        {
                            // The metric is halved to match the stored units: from 20 to 28, a
                            // start offset of 12 becomes 12 - 10 + 14 = 16. The end gets the
                            // negated value, so a different end offset is not preserved.
                            int dx = tie->startDx - oldX / 2 + newX / 2;
                            if (dx < 1)
                                dx = newX / 2;
                            tie->startDx = TieObjectByte(dx);
                            tie->endDx = TieObjectByte(-dx);
                        }
                        if (yChanged)
                        {
                            // Unlike the other two metrics, the height offset is replaced outright
                            // and only the side is kept. A metric of 32 gives 2 + 16 = 18, the
                            // same as ShapeTie at full size.
                            const int dy = newY / 16 + newY / 2;
                            tie->startDy = tie->endDy = TieObjectByte(tie->startDy < 0 ? -dy : dy);
                        }
                    }
                }
        }
}
