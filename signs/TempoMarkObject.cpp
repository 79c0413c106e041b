/*
 * Builds, draws, inserts and edits the tempo marks of a score: plain tempos, gradual changes and
 * fermatas, all told apart by glyph and message. A new mark comes from the document's pool, is
 * attached to its owner and takes its starting tempo from the mark found by searching backwards
 * through the measures. The MIDI message holds the tempos and, in the upper byte of its flags, the
 * offsets of the printed number; the object's own flags hold the beat unit and whether the number
 * shows. Insertion also keeps gCurrentPerformanceMark pointing at the mark being made and clears
 * it when that fails.
 */
#include "signs/TempoMarkObject.h"

#include "model/Bounds.h"
#include "model/MeasureColumn.h"
#include "model/MeasureCount.h"
#include "model/ObjectChains.h"
#include "model/Positions.h"
#include "model/ScoreDocument.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "notes/NoteDuration.h"
#include "notes/NoteServices.h"
#include "notes/TimedObject.h"
#include "render/DocumentFonts.h"
#include "render/DrawingModesColors.h"
#include "render/SelectionGrip.h"
#include "render/StyleFonts.h"
#include "render/TextDrawingOperations.h"
#include "signs/PerformanceMarkDialogs.h"
#include "signs/PerformanceMarkServices.h"
#include "view/PaletteDefinitions.h"
#include "view/ScoreView.h"
#include "win/gdi.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{
// One beat unit: the character drawn for it and its length in ticks. The index in the table is the
// code stored in the mark's flags.
struct BeatUnitRow
{
    int glyph;
    int ticks;
};
// Codes 4 to 7 are the dotted forms of codes 0 to 3, one and a half times as long: code 1 is 1024
// ticks and code 5 is 1536. Setting kDotted (4 in the code) therefore picks the dotted row.
constexpr BeatUnitRow kBeatUnits[8] = {
    {243, 512}, {240, 1024}, {237, 2048}, {70, 4096},
    {244, 768}, {241, 1536}, {238, 3072}, {70, 6144},
};
// Highest tempo times beat length is the same for every unit, so longer beats get lower limits:
// 491520 / 1024 = 480 for a quarter, but 80 for the 6144-tick unit.
constexpr int kTempoTimesBeat = 491520;
constexpr int kQuarterUnit = 1;

// Flag words of the three constructions.
constexpr std::uint16_t kPrototypeFlags = 0x1108;
// Bits 0x1000 and 0x0100 give beat unit 1 (the quarter) and a visible number; the other two flag
// words have them as well.
constexpr std::uint16_t kDocumentFlags = 0x111C;
// The factory's WinFont bit comes with the record read next.
constexpr std::uint16_t kFactoryFlags = 0x1108;
constexpr std::uint16_t kPrototypeMessageFlags = 0x0201;
// The top two hex digits are the number's x and y fields. Here x is 4 and y is 7, which
// NumberPoint turns into 64 units right and 48 down.
constexpr std::uint16_t kDocumentMessageFlags = 0x4701;
constexpr std::uint16_t kFactoryMessageFlags = 0x0201;

constexpr int kAccelButton = 5;
constexpr int kRitButton = 6;
// The limits leave room for the whole change of 40 within the played range 20 to 480: 440 + 40 =
// 480 and 60 - 40 = 20.
constexpr int kAccelHighestStart = 440;
constexpr int kRitLowestStart = 60;

// Above the staff: at least this far over its reference line.
constexpr int kAbove = 768;
constexpr int kOverClick = 256;
constexpr int kBelow = 256;
// A fermata dropped below this line (from the reference) goes under.
constexpr int kFermataSideLine = -256;
constexpr int kGraceTicks = 128;
constexpr int kSixteenth = 256;

constexpr std::uint8_t kUndoKind = 1;
constexpr std::uint8_t kTempoMarkObjectUndoEdit = 6;
constexpr int kGreyColour = 2;

// Gives a message its starting state as a single, not gradual, tempo. The factory and document
// constructions call it again after the constructor has, so the flags of the last call are the
// ones that stay.
void SetMessage(TempoMarkObject* mark, std::uint16_t messageFlags)
{
    mark->message.Construct();
    mark->message.flags = messageFlags;
    MarkMessage::SetTransition(mark->message, MarkMessage::kSingle);
}

int FieldAt(std::uint16_t word, int shift)
{
    return (word >> shift) & 0xF;
}

// Finds the latest tempo mark in one list, carrying on from a best found elsewhere. With before
// set, a mark exactly at the tick is excluded. Equal ticks keep the earlier find, because only a
// strictly later mark replaces it.
TempoMarkObject* TempoMarkIn(ScoreObject* list, int tick, bool before, const ScoreObject* skip,
                             TempoMarkObject* best)
{
    for (ScoreObject* o = list; o; o = o->next)
    {
        if (o == skip || o->typeId != ObjectType::TempoMark)
            continue;
        const int at = o->Tick();
        if (before && at >= tick)
            continue;
        if (!best || at > best->Tick())
            best = static_cast<TempoMarkObject*>(o);
    }
    return best;
}

// Extends the search to marks attached to notes and rests, voice by voice.
TempoMarkObject* TempoMarkOnNotes(StaffMeasure* cell, int tick, bool before,
                                  const ScoreObject* skip, TempoMarkObject* best)
{
    for (int voice = 0; voice < 4; ++voice)
        for (ScoreObject* n = cell->FirstInVoice(voice); n; n = n->next)
        {
            if (!IsNoteOrRest(n) || (before && n->Tick() >= tick))
                continue;
            // The time limit was already applied to the note's own tick, so the inner search runs
            // without it.
            best = TempoMarkIn(FirstAttachedObject(n), tick, false, skip, best);
        }
    return best;
}
} // namespace

int TempoUnitGlyph(int code)
{
    // The mask keeps any code inside the eight rows: 8 reads row 0 and -1 reads row 7.
    return kBeatUnits[code & 7].glyph;
}

int TempoUnitTicks(int code)
{
    return kBeatUnits[code & 7].ticks;
}

int HighestTempo(int code)
{
    return kTempoTimesBeat / TempoUnitTicks(code);
}

TempoMarkObject::TempoMarkObject(ScoreDocument*) : MidiSymbolObject(ObjectType::TempoMark)
{
    SetMessage(this, kPrototypeMessageFlags);
    flags = kPrototypeFlags;
    glyph = static_cast<std::uint16_t>(TempoUnitGlyph(kQuarterUnit));
}

TempoMarkObject* TempoMarkObject::ConstructForFactory(void* memory, ScoreDocument* document)
{
    if (!memory)
        return nullptr;
    // Constructed in place in the caller's memory, so nothing is allocated here and a null block
    // simply gives null.
    auto* mark = new (memory) TempoMarkObject(document);
    SetMessage(mark, kFactoryMessageFlags);
    mark->flags = kFactoryFlags;
    return mark;
}

TempoMarkObject* TempoMarkObject::ConstructForDocument(ScoreDocument* document)
{
    auto* mark = document ? document->NewObject<TempoMarkObject>(document) : nullptr;
    if (!mark)
        return nullptr;
    SetMessage(mark, kDocumentMessageFlags);
    // Both values are set so that the mark reads as 120 whether the start or the final tempo is
    // asked for. The quarter glyph is already there from the constructor.
    mark->message.value = kDefaultTempo;
    mark->message.secondValue = kDefaultTempo;
    mark->flags = kDocumentFlags;
    mark->fontSlot = MusicFontSlotOf(document);
    return mark;
}

int TempoMarkObject::FinalTempo() const
{
    // Only a single mark keeps its starting value; any other transition ends at the second value,
    // so an accelerando from 120 to 160 answers 160.
    if (message.TransitionKind() != MarkMessage::kSingle)
        return MarkMessage::SecondValue(message);
    return message.value;
}

void TempoMarkObject::FollowPreceding(const TempoMarkObject* preceding)
{
    if (preceding)
    {
        message.flags =
            static_cast<std::uint16_t>((message.flags & ~MidiMessage::kEnabled) |
                                       (preceding->message.flags & MidiMessage::kEnabled));
        // The mask 0xF000 covers the three beat-unit bits and the bit above them. The number bits
        // are not copied, so the new mark keeps its own choice of showing a number.
        flags = static_cast<std::uint16_t>((flags & ~(kHidden | 0xF000)) |
                                           (preceding->flags & (kHidden | 0xF000)));
        // The clamp keeps an extreme predecessor from passing on its value: a final tempo of 15
        // becomes 20.
        message.value = static_cast<std::int16_t>(
            std::clamp(preceding->FinalTempo(), kLowestPlayed, kHighestPlayed));
    }
    // Must follow the clamp, so that both values agree. With no predecessor this is the only
    // change, and the mark keeps its tempo.
    message.secondValue = static_cast<std::uint16_t>(message.value);
}

void TempoMarkObject::MakeAccelerando()
{
    // The start is lowered first, so that the rise is a full 40: 120 goes to 160, while 470
    // becomes 440 and goes to 480.
    const int start = std::min<int>(message.value, kAccelHighestStart);
    message.value = static_cast<std::int16_t>(start);
    MarkMessage::SetSecondValue(message, std::min(start + kRampChange, kHighestPlayed));
    MarkMessage::SetTransition(message, MarkMessage::kGradual);
    glyph = kAccelGlyph;
    // With the number bits cleared, ShowsNumber is false and only the accel. glyph is drawn;
    // clearing kHidden undoes what FollowPreceding may have copied.
    flags = static_cast<std::uint16_t>(flags & ~(kHidden | kNumberBits));
}

void TempoMarkObject::MakeRitardando()
{
    // The mirror of MakeAccelerando: the start is raised to at least 60 so that the fall is a full
    // 40. 120 goes to 80, and 30 becomes 60 and goes to 20.
    const int start = std::max<int>(message.value, kRitLowestStart);
    message.value = static_cast<std::int16_t>(start);
    MarkMessage::SetSecondValue(message, std::max(start - kRampChange, kLowestPlayed));
    MarkMessage::SetTransition(message, MarkMessage::kGradual);
    glyph = kRitGlyph;
    flags = static_cast<std::uint16_t>(flags & ~(kHidden | kNumberBits));
}

TempoMarkObject* PrecedingTempoMark(ScoreDocument* document, int measure, int tick, bool notes,
                                    const ScoreObject* skip)
{
    if (!document)
        return nullptr;
    // A measure past the end starts the search at the last one. That one is then not the current
    // measure, so the tick no longer limits it.
    for (int m = std::min(measure, static_cast<int>(document->measureCount)); m >= 1; --m)
    {
        const bool current = m == measure;
        for (int s = 1; s <= document->staffCount; ++s)
        {
            StaffMeasure* cell = StaffMeasureAt(document, s, m);
            if (!cell)
                continue;
            TempoMarkObject* best =
                TempoMarkIn(cell->FirstAttached(), tick, current, skip, nullptr);
            if (notes)
                best = TempoMarkOnNotes(cell, tick, current, skip, best);
            // The first staff with a match ends the search. A later mark on a lower staff of the
            // same measure is not compared, so staff order outranks time between staves.
            if (best)
                return best;
        }
    }
    return nullptr;
}

int FermataInterval(ScoreDocument* document, int measure, int tick)
{
    MeasureColumn* column = document ? ColumnAt(document, measure) : nullptr;
    // Starts from what is left of the measure, which caps the result; without a column this is 0
    // and the answer ends up as 1.
    int shortest = column ? column->length - tick : 0;
    for (int s = 1; document && s <= document->staffCount; ++s)
    {
        StaffMeasure* cell = StaffMeasureAt(document, s, measure);
        for (int voice = 0; cell && voice < 4; ++voice)
            for (ScoreObject* n = cell->FirstInVoice(voice); n; n = n->next)
            {
                if (!IsNoteOrRest(n) || n->Tick() != tick)
                    continue;
                const auto* timed = static_cast<const TimedObject*>(n);
                // Grace notes use a fixed 128 ticks in place of their written duration. Lengths of
                // zero or less are passed over, as they would otherwise pull the minimum down.
                const int length = timed->IsGrace() ? kGraceTicks : NoteDurationOf(n);
                if (length > 0)
                    shortest = std::min(shortest, length);
            }
    }
    // Whole sixteenths, rounded down but never 0: 512 ticks give 2, and a grace note's 128 / 256 =
    // 0 becomes 1.
    return std::max(shortest / kSixteenth, 1);
}

// The x field counts rightwards from the middle of the image, 0 to 240 units. The y field is
// biased by 4 so that it can go both ways: 0 is 64 units up, 4 is level and 15 is 176 down.
win::POINT TempoMarkObject::NumberPoint(win::POINT at) const
{
    return {at.x + imageWidth / 2 + kOffsetStep * FieldAt(message.flags, kNumberXShift),
            at.y + kOffsetStep * (FieldAt(message.flags, kNumberYShift) - 4)};
}

void TempoMarkObject::Draw(ScoreView* view, int)
{
    DrawWithBounds(view, nullptr);
}

// Serves two purposes: with a rectangle it only adds the number's extent to it, with null it
// paints the number. The base class handles the glyph first in either case.
void TempoMarkObject::DrawWithBounds(ScoreView* view, win::RECT* bounds)
{
    if (!view || !view->document || (IsHidden() && !gShowHidden))
        return;
    MidiSymbolObject::DrawWithBounds(view, bounds);
    if ((flags & kOwnsText) || !ShowsNumber())
        return;
    win::POINT at{};
    if (!TextBearingPoint(this, view, &at) || !ScoreView::EnsureViewDC(view))
        return;
    const win::HFONT font =
        FontForStyle(view, this, 0, 0, (flags & kWinFont) ? kWinFontTable : kQuickFontTable,
                     fontSlot, kSizePetite);
    if (!font)
        return;
    char number[16];
    // Prints the starting value, so a gradual change that shows its number shows where it begins.
    const int length = std::snprintf(number, sizeof number, "%d", message.value);
    const win::POINT p = NumberPoint(at);
    DrawingContext& dc = view->viewDC;
    // Font and alignment belong to the view's shared device context, so the old ones are kept and
    // put back at the end. The font must be selected before measuring, since extent and metrics
    // depend on it.
    const win::HGDIOBJ oldFont = dc.SelectObject(font);
    const win::UINT oldAlign = dc.SetTextAlign(view->mirrored ? win::TA_RIGHT | win::TA_BASELINE
                                                              : win::TA_LEFT | win::TA_BASELINE);
    if (bounds)
    {
        win::SIZE size{};
        dc.GetTextExtent(number, length, &size);
        win::TEXTMETRICA metrics{};
        win::GetTextMetrics(dc.attributeDC(), &metrics);
        UnionBoundsCoords(bounds, p.x, p.y - metrics.tmAscent, p.x + size.cx,
                          p.y + metrics.tmDescent);
    }
    else
    {
        const ColorScheme& colours = CurrentColors();
        const win::COLORREF current = win::GetTextColor(dc.attributeDC());
        // Grey applies to hidden marks shown through gShowHidden and to marks flagged grey, but
        // not while the text colour is already scheme colour 0.
        const bool grey = (flags & (kHidden | kGrey)) && current != colours.Colour(0);
        const win::COLORREF oldColour =
            grey ? dc.SetTextColor(colours.Colour(kGreyColour)) : current;
        dc.TextOut(p.x, p.y, number, length);
        if (grey)
            dc.SetTextColor(oldColour);
    }
    dc.SetTextAlign(oldAlign);
    if (oldFont)
        dc.SelectObject(oldFont);
}

// Places a new mark from a click. The value is a note pointer or null; an object that is neither
// note nor rest is dropped, and a note that already has a tempo mark refuses another. Returns null
// on refusal, failure or Cancel.
ScoreObject* TempoMarkObject::Insert(ScoreView* view, ObjectValue value, ObjectValue ownerKind,
                                     ObjectValue)
{
    ScoreDocument* document = view ? view->document : nullptr;
    if (!document)
        return nullptr;
    ScoreObject* note = reinterpret_cast<ScoreObject*>(value);
    if (note && !IsNoteOrRest(note))
        note = nullptr;
    if (note && FindAttachedObject(note, ObjectType::TempoMark, 0))
        return nullptr;
    win::POINT at = InsertionPointInMeasure(view);
    // Vertical positions are negative above the reference line, so the minimum picks the higher
    // place: a click at -300 gives -768, one at -1000 gives -1256.
    at.y = std::min<int>(at.y - kOverClick, -kAbove);
    const win::POINT page = MeasurePointOnPage(view, at);
    TempoMarkObject* mark = ConstructForDocument(document);
    if (!mark)
        return nullptr;
    gCurrentPerformanceMark = mark;
    const int kind = static_cast<int>(ownerKind) == OwnerKindOf::Page ? OwnerKindOf::Page
                                                                      : OwnerKindOf::StaffMeasure;
    // Attached first so that the dialog sees it in place; Cancel takes it away.
    if (!AttachNewMark(view, mark, note, page, kind))
    {
        gCurrentPerformanceMark = nullptr;
        return nullptr;
    }
    // Marks on notes count too: the tool itself puts one there when the
    // click is on a note.
    const int tick = note ? note->Tick() : mark->anchor.tick;
    // The mark is already attached, so it is passed as the one to skip. This must run before the
    // ramp forms and the dialog, which build on the tempo taken over.
    mark->FollowPreceding(
        PrecedingTempoMark(document, view->location.measureIndex, tick, true, mark));
    if (gSYTool.selected == kAccelButton)
        mark->MakeAccelerando();
    else if (gSYTool.selected == kRitButton)
        mark->MakeRitardando();
    else if (RunTempoMarkingDialog(view, mark, true) != 1)
    {
        mark->Delete(view, nullptr, 0);
        gCurrentPerformanceMark = nullptr;
        return nullptr;
    }
    win::SIZE size{};
    mark->Extent(&size, view);
    return mark;
}

TempoMarkObject* PlaceFermata(ScoreView* view, ScoreObject* note, int glyph)
{
    ScoreDocument* document = view ? view->document : nullptr;
    if (!document || !note || !IsNoteOrRest(note) ||
        FindAttachedObject(note, ObjectType::TempoMark, 0))
        return nullptr;
    // Every glyph other than the below form is treated as above, for the position and for the
    // glyph stored later.
    const bool above = glyph != TempoMarkObject::kFermataBelow;
    win::POINT at = InsertionPointInMeasure(view);
    at.y = above ? std::min<int>(at.y - kOverClick, -kAbove)
                 : std::max<int>(at.y + kOverClick, kBelow);
    const win::POINT page = MeasurePointOnPage(view, at);
    TempoMarkObject* mark = TempoMarkObject::ConstructForDocument(document);
    if (!mark)
        return nullptr;
    const int measure = view->location.measureIndex;
    const int tick = note->Tick();
    // Looked up before the new mark is attached, so there is nothing to skip. With no mark in
    // force, the document's own tempo serves.
    const TempoMarkObject* preceding = PrecedingTempoMark(document, measure, tick, true, nullptr);
    const int tempo = preceding ? preceding->FinalTempo() : document->settings.tempo;
    // Integer halves round down: 120 gives 60 and 95 gives 47. Both values are equal, so the
    // gradual transition holds one tempo and its byte carries the interval in sixteenths, limited
    // to 255 to fit.
    mark->message.value = static_cast<std::int16_t>(tempo / 2);
    mark->message.secondValue = static_cast<std::uint16_t>(mark->message.value);
    MarkMessage::SetTransition(mark->message, MarkMessage::kGradual);
    mark->message.transitionByte =
        static_cast<std::uint8_t>(std::min(FermataInterval(document, measure, tick), 255));
    mark->glyph = static_cast<std::uint16_t>(above ? TempoMarkObject::kFermataAbove
                                                   : TempoMarkObject::kFermataBelow);
    mark->flags = static_cast<std::uint16_t>(
        mark->flags & ~(TextBearingObject::kHidden | TempoMarkObject::kNumberBits));
    gCurrentPerformanceMark = mark;
    if (!AttachNewMark(view, mark, note, page, OwnerKindOf::NoteOrRest))
    {
        gCurrentPerformanceMark = nullptr;
        return nullptr;
    }
    win::SIZE size{};
    mark->Extent(&size, view);
    return mark;
}

int TempoMarkObject::EditProperties(ObjectValue value, ObjectValue)
{
    return RunTempoMarkingDialog(reinterpret_cast<ScoreView*>(value), this, false) == 1 ? 1 : 0;
}

// Turns a dragged fermata to the side it lands on before the base class completes the drop.
// Relative to the measure, -100 selects the below glyph and -400 the above one; exactly -256
// changes nothing.
int TempoMarkObject::DropAt(SelectionGrip* grip, ObjectValue second)
{
    ScoreView* view = grip ? grip->View() : nullptr;
    if (view && IsFermata())
    {
        win::POINT at = grip->pagePoint;
        PointsToMeasureRelative(view, &at, 1);
        if (glyph == kFermataAbove && at.y > kFermataSideLine)
            glyph = kFermataBelow;
        else if (glyph == kFermataBelow && at.y < kFermataSideLine)
            glyph = kFermataAbove;
    }
    return MidiSymbolObject::DropAt(grip, second);
}

int TempoMarkObject::FollowOwner(ObjectValue grip, ObjectValue, ObjectValue, ObjectValue)
{
    return ResetMidiMark(this, grip, static_cast<std::uint8_t>(kTypeId));
}

// Moves one or both 4-bit fields and leaves the low byte of the flags alone: 0x4701 moved left
// becomes 0x3701. The mask wraps at the ends, so 0 moved left becomes 15 and the number jumps 240
// units.
void TempoMarkObject::MoveNumber(int dx, int dy)
{
    const int x = (FieldAt(message.flags, kNumberXShift) + dx) & 0xF;
    const int y = (FieldAt(message.flags, kNumberYShift) + dy) & 0xF;
    message.flags = static_cast<std::uint16_t>((message.flags & 0x00FF) | (y << kNumberYShift) |
                                               (x << kNumberXShift));
}

int TempoMarkObject::OnCommand(SelectionGrip* grip, SelectionGrip* second, std::uint32_t command,
                               ObjectValue parameter)
{
    // Relies on the four number commands having consecutive ids; everything outside them,
    // kCommandReset included, goes to the base class.
    if (command < kCommandNumberLeft || command > kCommandNumberDown)
        return MidiSymbolObject::OnCommand(grip, second, command, parameter);
    ScoreView* view = grip ? grip->View() : nullptr;
    ScoreDocument* document = view ? view->document : nullptr;
    if (!document)
        return 1;
    // Opened before the flags change and closed with the same arguments afterwards, so that the
    // move lies within one undo step.
    ScoreDocument::BeginUndoStep(document, view, kUndoKind, kTypeId, kTempoMarkObjectUndoEdit);
    InvalidateArea(view, &grip->anchorRect);
    switch (command)
    {
    case kCommandNumberLeft:
        MoveNumber(-1, 0);
        break;
    case kCommandNumberRight:
        MoveNumber(1, 0);
        break;
    case kCommandNumberUp:
        MoveNumber(0, -1);
        break;
    default:
        MoveNumber(0, 1);
        break;
    }
    SetDocumentModified(document);
    ScoreDocument::EndUndoStep(document, view, kUndoKind, kTypeId, kTempoMarkObjectUndoEdit);
    return 1;
}

// Makes the copy in the target document's pool, with factory defaults that CopyFrom then works on.
// If the copying fails, the unfinished object is deleted through the target's main view and null
// is returned.
ScoreObject* TempoMarkObject::Clone(ScoreDocument* source, ScoreDocument* target)
{
    auto* copy = target ? target->NewObject<TempoMarkObject>(target) : nullptr;
    if (!copy)
        return nullptr;
    SetMessage(copy, kFactoryMessageFlags);
    copy->flags = kFactoryFlags;
    if (!copy->CopyFrom(target, source, this))
    {
        copy->Delete(target->mainView, nullptr, 0);
        return nullptr;
    }
    return copy;
}
