/*
 * Draws single chords down to their glyphs: heads, stems, flags, slashes, dots, staccato and
 * legato marks and tie continuations. DrawChordNoteheads walks the chord from its first note and
 * hands each note to DrawNoteHead, which draws the head, then its marks, then, from the first note
 * alone, the stem and flag. That first note is the stem owner: its stem length, chord span and
 * direction speak for the whole chord. Lengths are scaled by the staff's percent, and y grows
 * downward, so a negative stem length points up. The view's location must already be on the note's
 * measure, because voices, dots and ties are looked up through it.
 */
#include "notes/NoteDrawing.h"

#include "model/MeasureTimes.h"
#include "model/ObjectChains.h"
#include "model/ScoreDocument.h"
#include "model/ScoreObject.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "notes/ChordNavigation.h"
#include "notes/DragImages.h"
#include "notes/LedgerLines.h"
#include "notes/NoteDrawingMetrics.h"
#include "notes/NoteDrawingTies.h"
#include "notes/NoteObject.h"
#include "notes/NoteServices.h"
#include "notes/RestDrawing.h"
#include "notes/RestObject.h"
#include "notes/TimedObject.h"
#include "render/DrawingModes.h"
#include "render/DrawingModesColors.h"
#include "render/GlyphMetrics.h"
#include "render/MusicFonts.h"
#include "render/Primitives.h"
#include "render/SelectionGrip.h"
#include "render/StaffMetrics.h"
#include "render/ViewDevice.h"
#include "view/ScoreView.h"
#include "view/ViewServices.h"

#include <algorithm>
#include <cstdlib>

// Read by HeadGlyph: while set, head kinds 1 to 6 switch to a second glyph row for a half or
// longer.
std::uint8_t gPromoteShapedHeads = 1;

namespace
{
// One staff step, from a line to the next space. Lines have even positions and spaces odd ones,
// with 0 as the bottom line and -8 as the top line of five.
constexpr int kStep = 64;
// Larger duration codes are longer notes, so a test such as "<= kHalfCode" means a half or
// shorter.
constexpr int kHalfCode = 11;
constexpr int kEighthValue = 9;
constexpr int kBreveValue = 13;
constexpr int kStemShortOfHead = 16;
constexpr int kHairlineOnlyZoom = 20;
constexpr int kCueSize = 2;
constexpr int kFirstFlagUp = 'i';
constexpr int kFirstFlagDown = 'r';
// Marks beside the head, in layout units.
constexpr int kMarkDistance = 128;
// Three steps instead of two, so a mark starting from a line still lands in a space.
constexpr int kMarkDistanceOnLine = 192;
constexpr int kMarkPastStem = 96;
// Eight steps, the furthest a stem side mark may stand outside the outer staff line.
constexpr int kMarkReach = 512;
constexpr int kFlagRoomPerValue = 16;
constexpr int kDotGap = 40;
constexpr int kFurthestPosition = 50;

// The cast is unchecked, so callers pass only objects they know to be notes or rests.
TimedObject* NoteDrawingTimed(ScoreObject* object)
{
    return static_cast<TimedObject*>(object);
}

bool NoteDrawingIsNote(const ScoreObject* object)
{
    return object && object->typeId == ObjectType::Note;
}

TimedObject* ChordFirst(TimedObject* note)
{
    return NoteDrawingTimed(FirstChordNote(note));
}

TimedObject* ChordLast(TimedObject* note)
{
    return NoteDrawingTimed(LastChordNote(note));
}

// The sign of the stem length decides first; the stemUp flag counts only when the length is 0.
bool StemUpOf(const TimedObject* owner)
{
    return owner->stemLength < 0 || (owner->stemLength == 0 && owner->stemUp);
}

// A hidden part is still drawn while gShowHidden is on; DrawNoteHead then draws it inside a
// GreyedDrawScope.
bool NoteDrawingShown(bool hidden)
{
    return !hidden || gShowHidden;
}

// A cross staff note is drawn at its position on the other staff, so dots and marks must start
// from this value and not from staffPosition.
int DrawnPosition(const TimedObject* t)
{
    return t->crossStaff ? t->otherStaffPosition : t->staffPosition;
}

void DrawGlyph(ScoreView* view, TimedObject* note, int glyph, int x, int y)
{
    // Callers rely on this range check: FlagGlyph gives 0 for a quarter or longer, and that result
    // is passed here untested.
    if (glyph <= 0 || glyph > 255)
        return;
    const std::uint8_t g[] = {static_cast<std::uint8_t>(glyph)};
    DrawMusicGlyphs(view, note, g, 1, x, y, note ? note->size : 0);
}

int GlyphWidth(ScoreView* view, const TimedObject* note, int glyph)
{
    const DocumentMusicFont* fonts = MusicFontOfDocument(view ? view->document : nullptr);
    if (!fonts || glyph < 0 || glyph >= kGlyphCodes)
        return 0;
    // Widths shrink with the note size before the staff's percent applies: a width of 200 becomes
    // 150 at size 1 and 130 at size 2. Sizes above 2 count as 0.
    static constexpr int kSizePercent[3] = {100, 75, 65};
    const int size = note && note->size < 3 ? note->size : 0;
    return ScaleToStaff(DrawingStaffPercent(view),
                        fonts->glyphs[glyph].width * kSizePercent[size] / 100);
}

// Searches the voice chains of the view's current measure by identity. A note that is in none of
// them gets the view's current voice.
int VoiceOf(ScoreView* view, TimedObject* note)
{
    StaffMeasure* cell = view ? view->location.staffMeasure : nullptr;
    for (int v = 0; cell && v < StaffMeasure::kVoices; ++v)
        for (ScoreObject* o = cell->FirstInVoice(v); o; o = o->next)
            if (o == note)
                return v;
    return view ? view->location.currentVoice : 0;
}

// Looks at the whole measure, not just the note's tick, and rests do not count. One note anywhere
// in another voice is enough to change where the marks go.
bool OtherVoicesHoldNotes(ScoreView* view, int voice)
{
    StaffMeasure* cell = view ? view->location.staffMeasure : nullptr;
    for (int v = 0; cell && v < StaffMeasure::kVoices; ++v)
    {
        if (v == voice)
            continue;
        for (ScoreObject* o = cell->FirstInVoice(v); o; o = o->next)
            if (NoteDrawingIsNote(o))
                return true;
    }
    return false;
}

} // namespace

int ScaleToStaffSize(Staff* staff, int length)
{
    return ScaleToStaff(staff ? staff->sizePercent : 0, length);
}

// Positive moves the start down the page. Direction comes from the raw sign of the stem length, so
// unlike StemUpOf a length of 0 takes the values of a down stem.
int StemStartOffset(TimedObject* note)
{
    if (!note)
        return 0;
    const bool up = note->stemLength < 0;
    switch (note->noteheadKind)
    {
    case 15:
        return up ? -96 : 96;
    case 1:
    case 2:
    case 7:
    case 8:
        return up ? -48 : 48;
    case 3:
    case 9:
        return up ? 64 : 48;
    case 6:
    case 12:
        return up ? 16 : -16;
    case 4:
    case 10:
        return note->stemLength > 0 ? -64 : -48;
    default:
        return 0;
    }
}

int FlagGlyph(int value, bool up)
{
    // Values outside the flagged range give 0, which DrawGlyph ignores. Inside it the code is
    // added to the base letter: an eighth with an up stem is 105 + 9 = 114.
    if (value < TimedObject::kShortestCode || value > kEighthValue)
        return 0;
    return (up ? kFirstFlagUp : kFirstFlagDown) + value;
}

int StemX(TimedObject* note, ScoreView* view, int x, bool up)
{
    // Without a stem length there is no side to move to, so the head's own x comes back.
    if (!note || note->stemLength == 0)
        return x;
    const NoteDrawingMetrics m = NoteMetrics(view, note);
    // Only a plain half head uses the half head's width; other kinds of that duration are measured
    // as black heads.
    const bool half = note->noteheadKind == 0 && note->durationCode == kHalfCode;
    const int head = half ? m.halfHead : m.blackHead;
    const bool mirrored = view && view->mirrored;
    // One stem width is taken off so that the stem's right edge meets the head's right edge
    // instead of standing beside it. A mirrored view swaps the sides.
    return up != mirrored ? x + head - m.stemWidth : x;
}

void DrawStemLine(TimedObject* note, ScoreView* view, int x, int y, int length)
{
    const win::HDC dc = NoteOutputDC(view);
    if (!dc || length == 0)
        return;
    const NoteDrawingMetrics m = NoteMetrics(view, note);
    // y is the stem's far end, so the shortening happens at the head. At full size a length of 448
    // draws 432 and -448 draws -432; a stem of 16 or less keeps its whole length, as shortening
    // could turn it around.
    const int shortOf = ScaleToStaff(m.percent, kStemShortOfHead);
    const int sign = length > 0 ? 1 : -1;
    const int reach = std::abs(length) > shortOf ? length - sign * shortOf : length;
    InkHairline(dc, x, y, x, y + reach);
    // On screen at a small zoom a bar under two pixels wide is left out and the hairline alone
    // stands for the stem. With a render target set the bar is always filled.
    const bool hairlineOnly =
        !gRenderTargetDC && m.stemWidth < 2 * m.pixelX && view->zoom < kHairlineOnlyZoom;
    if (!hairlineOnly)
        FillInkRect(dc, x, y, x + m.stemWidth, y + reach);
}

void DrawStemAndFlag(TimedObject* note, ScoreView* view, int x, int y)
{
    if (!note || !view || StemlessHeadKind(view, note->noteheadKind))
        return;
    const NoteDrawingMetrics m = NoteMetrics(view, note);
    const bool up = StemUpOf(note);
    const int stemX = StemX(note, view, x, up);
    // The stem length counts from the first, topmost head. An up stem must therefore start at the
    // bottom head, chordSpan steps lower, while a down stem starts at the first head itself.
    const int span = ScaleToStaff(m.percent, note->chordSpan * kStep);
    const int farY = y + ScaleToStaff(m.percent, note->stemLength);
    const int headY = up ? y + span : y;
    const int startY = headY + ScaleToStaff(m.percent, StemStartOffset(note));
    // Drawn from the far end back to the start, the direction DrawStemLine needs to shorten the
    // head's end.
    if (note->stemLength != 0)
        DrawStemLine(note, view, stemX, farY, startY - farY);

    const int value = EffectiveNoteValue(note);
    const bool half = note->noteheadKind == 0 && note->durationCode == kHalfCode;
    const int head = half ? m.halfHead : m.blackHead;
    // A link on either side means the chord is in a beam, and the flag is left out.
    const bool beamed = note->nextInBeam || note->previousInBeam;
    if (NoteDrawingIsNote(note) && !beamed && NoteDrawingShown(note->stemHidden) &&
        NoteDrawingShown(note->beamsHidden))
    {
        int flagX = stemX;
        if (view->mirrored)
            flagX += 3 * m.stemWidth - head;
        DrawGlyph(view, note, FlagGlyph(value, up), flagX, farY);
    }
    // Leaves out the chord span, so the slash is placed by the part of the stem beyond the first
    // head and keeps its height however wide the chord is.
    const int s =
        ScaleToStaff(m.percent, StemStartOffset(note)) - ScaleToStaff(m.percent, note->stemLength);
    DrawGraceSlash(note, view, stemX, farY, s);
}

void DrawGraceSlash(TimedObject* note, ScoreView* view, int stemX, int farY, int s)
{
    if (!note || !view)
        return;
    // In a beam only the chord with no predecessor carries the grace slash. The cue slash below
    // depends on size and its own flag alone, not on beams or value.
    const bool graceSlash = note->grace && !note->graceAccented &&
                            EffectiveNoteValue(note) <= kEighthValue && !note->previousInBeam;
    const bool cueSlash = note->size == kCueSize && note->cueSlash;
    if (!graceSlash && !cueSlash)
        return;
    const NoteDrawingMetrics m = NoteMetrics(view, note);
    // Runs between the thirds of s. With s = 448 it goes from 299 below the far end, a quarter
    // head left of the stem, up to 149 below it, one head to the right. A down stem has a negative
    // s, which mirrors the slope.
    InkLine(NoteOutputDC(view), stemX - m.blackHead / 4, farY + s - s / 3, stemX + m.blackHead,
            farY + s / 3, std::max(1, m.stemWidth));
}

// A result of 0 makes DrawNoteGlyphAt draw nothing, parentheses included.
int HeadGlyph(TimedObject* note)
{
    if (!note)
        return 0;
    const int kind = note->noteheadKind;
    const int code = note->durationCode;
    if (kind == 0)
    {
        if (code >= kBreveValue)
            return 'E';
        if (code == 12)
            return 'F';
        return code == kHalfCode ? 'G' : 'H';
    }
    // Kind 3 gives 'K', or 'Q' when promoted. Kinds 7 to 12 always give the glyphs that promoted
    // kinds 1 to 6 give, 'O' to 'T'.
    if (kind >= 1 && kind <= 6)
        return (gPromoteShapedHeads && code >= kHalfCode ? 'O' : 'I') + kind - 1;
    if (kind >= 7 && kind <= 13)
        return kind + 72;
    if (kind >= 15 && kind <= 18)
        return kind + 72;
    // Nine consecutive glyphs from 128 to 136 cover codes 4 to 12; other durations draw no head.
    if (kind == TimedObject::kRestHead)
        return code >= 4 && code <= 12 ? 128 + code - 4 : 0;
    // Tablature heads (their fret number is the kind less 19) are drawn
    // as the ordinary black head: the head glyphs give them none of their
    // own.
    return 'H';
}

namespace
{
// The vertical move of a rest glyph used as a head.
int RestHeadShift(int code, bool stemDown)
{
    // Positive is down the page. A down stem raises the glyph by 128, so code 8 moves 192 down
    // with an up stem and 64 with a down stem.
    int dy = 0;
    if (code >= 4 && code <= 7)
        dy = 320;
    else if (code == 8)
        dy = 192;
    else if (code == 12)
        dy = 384;
    else if (code == 9)
        dy = -256;
    else if (code == 10 || code == 11)
        dy = -192;
    return stemDown ? dy - 128 : dy;
}

// True for the note the view's active grip refers to or belongs to. DrawNoteGlyphAt leaves that
// head out, while its marks and stem are still drawn.
bool IsActiveHandleNote(ScoreView* view, TimedObject* note)
{
    const SelectionGrip* grip = view ? view->activeGrip : nullptr;
    return grip && (grip->referencedNote == note || grip->object == note);
}

void DrawParenthesis(ScoreView* view, int x, int y, const char* text)
{
    const win::HDC dc = NoteOutputDC(view);
    if (dc)
        win::TextOutA(dc, x, y, text, 1);
}

int ParenthesisWidth(ScoreView* view, const char* text)
{
    const win::HDC dc = NoteOutputDC(view);
    win::SIZE size{};
    if (dc)
        win::GetTextExtentPoint32A(dc, text, 1, &size);
    return size.cx;
}
} // namespace

void MakeNoteDragImage(TimedObject* note, ScoreView* view)
{
    if (!note)
        return;
    // The old image goes before the view is tested, so a call with a null view still clears it.
    note->ReleaseDragImage();
    if (!view)
        return;
    int glyph = 'H';
    if (note->noteheadKind == 0)
    {
        const int code = note->durationCode;
        glyph = code >= kBreveValue ? 'E' : code == 12 ? 'F' : code == kHalfCode ? 'G' : 'H';
    }
    // A head is a staff space high about its middle line; the box keeps
    // half a space more above and below.
    const int half = ScaleToStaff(DrawingStaffPercent(view), 128);
    const int width = std::max(1, GlyphWidth(view, note, glyph));
    const win::RECT box{0, -half, width, half};
    SetDragImage(note, RenderViewImage(view, box, [&] { DrawGlyph(view, note, glyph, 0, 0); }));
}

void DrawNoteGlyphAt(TimedObject* note, ScoreView* view, int x, int y)
{
    if (!note || !view || IsActiveHandleNote(view, note))
        return;
    const int glyph = HeadGlyph(note);
    if (!glyph)
        return;
    const NoteDrawingMetrics m = NoteMetrics(view, note);
    // The side of a displaced head follows the chord's stem, so the direction is read from the
    // stem owner and not from this note.
    TimedObject* owner = ChordFirst(note);
    const bool up = StemUpOf(owner ? owner : note);
    const int kind = note->noteheadKind;
    // These kinds are centred on the note's anchor point, which replaces the x and y passed in.
    if (kind >= 15 && kind <= 18)
    {
        win::POINT anchor{x, y};
        if (note->typeId == ObjectType::Note)
            static_cast<NoteObject*>(note)->AnchorPoint(view, &anchor);
        x = anchor.x - GlyphWidth(view, note, glyph) / 2;
        y = anchor.y;
        if (kind == 15 && !up)
            y += 4 * m.stemWidth;
    }
    else if (kind == TimedObject::kRestHead)
        y += ScaleToStaff(m.percent, RestHeadShift(note->durationCode, !up));
    // The displaced head crosses to the stem's other side but overlaps by one stem width, so both
    // columns of heads touch the same stem.
    if (note->headFlipped)
        x += up ? m.blackHead - m.stemWidth : -(m.blackHead - m.stemWidth);
    if (!note->parentheses)
    {
        DrawGlyph(view, note, glyph, x, y);
        return;
    }
    // The accidental draws the opening parenthesis when the note has one.
    const bool accidentalOpens =
        note->accidentalCode && GetNoteAccidental(note, view->document) != nullptr;
    if (!accidentalOpens)
    {
        const int open = ParenthesisWidth(view, "(");
        DrawParenthesis(view, x - open, y, "(");
    }
    DrawGlyph(view, note, glyph, x, y);
    DrawParenthesis(view, x + GlyphWidth(view, note, glyph), y, ")");
}

void DrawNoteHead(TimedObject* note, ScoreView* view, int x, int y, int voice)
{
    if (!note || !view)
        return;
    if (note->typeId == ObjectType::Rest)
    {
        DrawRestAt(note, view, nullptr, x, y, voice);
        return;
    }
    // Hiding a head leaves its marks and the stem in place: those are drawn below under their own
    // conditions. The inner block ends the head's greying before the marks are drawn.
    if (NoteDrawingShown(note->hidden))
    {
        GreyedDrawScope greyed(view, NoteOutputDC(view), note->hidden != 0);
        DrawNoteGlyphAt(note, view, x, y);
    }
    DrawNoteMarks(note, view, x, y, voice);
    // Only the first chord note passes, so the chord gets one stem however many heads it has.
    // Codes above a half have none.
    if (ChordFirst(note) == note && note->durationCode <= kHalfCode &&
        NoteDrawingShown(note->stemHidden))
    {
        GreyedDrawScope greyed(view, NoteOutputDC(view), note->stemHidden != 0);
        DrawStemAndFlag(note, view, x, y);
    }
}

void DrawChordNoteheads(TimedObject* chord, ScoreView* view, int voice)
{
    TimedObject* first = chord ? ChordFirst(chord) : nullptr;
    if (!first || !view || !IsNoteOrRest(first))
        return;
    // The chord is skipped as a whole only when its first note hides both head and stem.
    if (first->stemHidden && first->hidden && !gShowHidden)
        return;
    // The first note's marks are copied to every head, because DrawArticulations draws on the
    // outermost head, which is the last one under an up stem. This writes to the notes and must
    // come before the drawing loop.
    for (ScoreObject* n = first; n; n = NextChordNote(n))
    {
        TimedObject* t = NoteDrawingTimed(n);
        t->staccato = first->staccato;
        t->legato = first->legato;
    }
    int x = 0;
    for (ScoreObject* n = first; n; n = NextChordNote(n))
    {
        x = NoteX(n, view);
        if (n->typeId == ObjectType::Rest)
        {
            // Rests in the chord are centred on their own anchor point; one without an anchor is
            // not drawn.
            win::POINT anchor{};
            if (static_cast<RestObject*>(n)->AnchorPoint(view, &anchor))
                DrawRestAt(NoteDrawingTimed(n), view, nullptr,
                           anchor.x - RestHalfWidth(NoteDrawingTimed(n), view), anchor.y, voice);
            continue;
        }
        DrawNoteHead(NoteDrawingTimed(n), view, x, NoteY(n, view), voice);
    }
    if (NoteDrawingIsNote(first))
        DrawAllChordLedgerLines(view, first, NoteX(first, view));
}

int DotPosition(TimedObject* note)
{
    if (!note)
        return 0;
    const auto base = [](const TimedObject* t)
    {
        const int p = DrawnPosition(t);
        // A head on a line moves its dot one step up into the space: -4 gives -5, while -5 stays.
        // Dots thus always want odd positions.
        return (p & 1) ? p : p - 1;
    };
    if (!note->chordHeadFlipped)
        return base(note);
    // Dots of a cluster: top down, a dot whose space is taken goes to the
    // nearest free space, below first.
    int taken[64];
    // Places are worked out from the top note down on each call, so each note sees the same spaces
    // taken by the notes above it. Notes at -5 and -4 both want -5; the first gets it and the
    // second goes to -3.
    int count = 0;
    for (ScoreObject* n = FirstChordNote(note); n && count < 64; n = NextChordNote(n))
    {
        const int want = base(NoteDrawingTimed(n));
        int place = want;
        // Steps of two keep the dot in a space. When the lower candidate is taken the upper one is
        // set untested, and the next round checks it.
        for (int step = 2; step <= 2 * kFurthestPosition; step += 2)
        {
            if (std::find(taken, taken + count, place) == taken + count)
                break;
            place = std::find(taken, taken + count, want + step) == taken + count ? want + step
                                                                                  : want - step;
        }
        taken[count++] = place;
        if (n == note)
            return place;
    }
    // Reached when the note is not among the first 64 of its chord, the size of the table.
    return base(note);
}

int DotOffset(TimedObject* note, ScoreView* view)
{
    if (!note)
        return 0;
    const NoteDrawingMetrics m = NoteMetrics(view, note);
    const int head = NoteHeadWidth(m, note);
    // Room for a flag or a head on the stem's far side of any up-stem chord
    // at this tick and place, in every voice.
    int room = 0;
    const auto consider = [&](TimedObject* t)
    {
        TimedObject* owner = ChordFirst(t);
        if (!owner || !StemUpOf(owner))
            return;
        const bool unbeamed = !owner->nextInBeam && !owner->previousInBeam;
        // Shorter notes reserve more room: an unbeamed eighth, code 9, asks for (13 - 9) * 16 = 64
        // units. Down stems never get this far, as their flags are not beside the dots.
        if (owner->durationCode < TimedObject::kQuarterCode && unbeamed && NoteDrawingIsNote(owner))
            room = std::max(room, (13 - owner->durationCode) * kFlagRoomPerValue);
        if (t->chordHeadFlipped)
            room = std::max(room, m.documentHead);
    };
    // The note itself goes first and is skipped in the loop. Voices sharing its tick and position
    // get the same room, so their dots line up.
    consider(note);
    StaffMeasure* cell = view ? view->location.staffMeasure : nullptr;
    for (int v = 0; cell && v < StaffMeasure::kVoices; ++v)
        for (ScoreObject* o = cell->FirstInVoice(v); o; o = o->next)
            if (NoteDrawingIsNote(o) && o != note && NoteDrawingTimed(o)->tick == note->tick &&
                NoteDrawingTimed(o)->staffPosition == note->staffPosition)
                consider(NoteDrawingTimed(o));
    // The gap follows the note size: 40, 30 or 26 units before the staff's percent.
    static constexpr int kSizePercent[3] = {100, 75, 65};
    const int gap =
        ScaleToStaff(m.percent, kDotGap * kSizePercent[note->size < 3 ? note->size : 0] / 100);
    return head + ScaleToStaff(m.percent, room) + gap;
}

void DrawAugmentationDots(TimedObject* note, ScoreView* view, int x, int y)
{
    if (!note || !view || !note->dots)
        return;
    const NoteDrawingMetrics m = NoteMetrics(view, note);
    // The dot may sit in another space than the head, so the distance in steps becomes a y offset:
    // head -4 with dot -5 moves it 64 up at full size.
    const int dy = ScaleToStaff(m.percent, (DotPosition(note) - DrawnPosition(note)) * kStep);
    const int first = x + DotOffset(note, view);
    // The dots are half a black head apart; a note with more than three shows three.
    const int steps[3] = {0, m.blackHead / 2, m.blackHead};
    for (int d = 0; d < note->dots && d < 3; ++d)
        DrawGlyph(view, note, kAugmentationDotGlyph, first + steps[d], y + dy);
}

int StaccatoLegatoPosition(TimedObject* note, ScoreView* view, int x, int y, int stemUp, int legato,
                           win::POINT* out)
{
    if (!note || !view || !out)
        return 0;
    const NoteDrawingMetrics m = NoteMetrics(view, note);
    const Staff* staff = view->location.staff;
    int top = -8;
    int bottom = 0;
    StaffOuterLines(staff ? staff->LineCount() : 5, &top, &bottom);
    const int p = DrawnPosition(note);
    const int voice = VoiceOf(view, note);
    const bool withStaccato = legato && note->staccato;
    // Alone in the measure, a mark goes to the head side, opposite the stem. With notes in other
    // voices the voice decides instead, above for 0 and 1 and below for the rest, which can put it
    // on the stem side.
    bool below = stemUp != 0;
    const bool voices = OtherVoicesHoldNotes(view, voice);
    if (voices)
        below = voice >= 2;
    out->x = x;
    const bool stemSide = voices && below != (stemUp != 0);
    if (!stemSide)
    {
        // From the line at -4 a mark below moves 192, three steps, to -1; from the space at -3 it
        // moves 128, two steps, to -1 as well. Both end in a space.
        const bool onLineInside = !(p & 1) && p >= top && p <= bottom;
        int d = onLineInside ? kMarkDistanceOnLine : kMarkDistance;
        // The legato mark moves further out to leave the staccato dot its place nearer the head.
        if (withStaccato)
            d += below ? (p < -2 ? 128 : 96) : (p < -5 ? 96 : 128);
        out->y = y + ScaleToStaff(m.percent, below ? d : -d);
        return 1;
    }
    TimedObject* owner = ChordFirst(note);
    const int ownerY = NoteY(owner, view);
    const int reach = std::abs(owner->stemLength) + kMarkPastStem;
    const int lineY = staff ? staff->StepToY(view->location.system, 0) : ownerY - p * kStep;
    // Steps from the staff's zero line to a point past the stem's end. At full size, an owner 128
    // above that line with a stem of 448 gives (-128 - 544) / 64 = -10, and the next line pushes
    // it outward to the space at -11.
    int position = ((below ? ownerY + reach : ownerY - reach) - lineY) / kStep;
    if (!(position & 1))
        position += below ? 1 : -1;
    // Keeps a long stem from carrying the mark more than eight steps outside the staff. The legato
    // shift is added afterwards and may exceed this.
    position = below ? std::min(position, bottom + kMarkReach / kStep)
                     : std::max(position, top - kMarkReach / kStep);
    if (withStaccato)
        position += below ? 2 : -2;
    out->y = lineY + ScaleToStaff(m.percent, position * kStep);
    // A staccato dot is moved to the stem; a legato mark keeps the head's x and is centred on the
    // head by the caller.
    if (!legato)
        out->x = StemX(owner, view, x, stemUp != 0) - m.blackHead / 2 + 32;
    return 1;
}

namespace
{
// Called for every head of the chord, but only one of them passes the test below, so each mark
// appears once.
void DrawArticulations(TimedObject* note, ScoreView* view, int x, int y)
{
    TimedObject* owner = ChordFirst(note);
    if (!owner || (!note->staccato && !note->legato))
        return;
    const bool up = StemUpOf(owner);
    // On the outermost head of the head side.
    if (note != (up ? ChordLast(note) : owner))
        return;
    const NoteDrawingMetrics m = NoteMetrics(view, note);
    const int head = NoteHeadWidth(m, note);
    const auto draw = [&](int glyph, int legato)
    {
        win::POINT at{};
        if (!StaccatoLegatoPosition(note, view, x, y, up ? 1 : 0, legato, &at))
            return;
        // The marks are centred on the head (on the stem when moved there)
        // and on their y.
        const DocumentMusicFont* fonts = MusicFontOfDocument(view->document);
        const int height =
            fonts ? ScaleToStaff(m.percent, fonts->glyphs[glyph].metrics.m[kGlyphBlackHeight]) : 0;
        const int width = GlyphWidth(view, note, glyph);
        // An unchanged x means the mark belongs to the head and is centred on it; a changed one is
        // already the left edge at the stem.
        const int left = at.x == x ? x + (head - width) / 2 : at.x;
        DrawGlyph(view, note, glyph, left, at.y + height / 2);
    };
    if (note->staccato)
        draw(kStaccatoGlyph, 0);
    if (note->legato)
        draw(kLegatoGlyph, 1);
}
} // namespace

void DrawNoteMarks(TimedObject* note, ScoreView* view, int x, int y, int voice)
{
    (void)voice;
    if (!note || !view)
        return;
    // Dots come before the type test, so a rest passed here still gets them; the other marks are
    // for notes only.
    DrawAugmentationDots(note, view, x, y);
    if (!NoteDrawingIsNote(note))
        return;
    DrawArticulations(note, view, x, y);
    if (note->tieEnds && note->tick == 0)
        DrawTieContinuation(note, view, x, y);
}

int DrawTieContinuation(TimedObject* note, ScoreView* view, int x, int y)
{
    if (!note || !view || !NoteDrawingIsNote(note) || !note->tieEnds || note->tick != 0)
        return 0;
    // Once this search succeeds the list must reach FreeTieLinks, so nothing returns between here
    // and the end.
    TieSourceList sources;
    if (!FindTieSources(note, view, &sources))
        return 0;
    int drawn = 0;
    const ScoreSystem* system = view->location.system;
    const bool firstOfSystem = system && view->location.measureIndex <= system->firstMeasure;
    bool fromPrevious = false;
    ScoreObject* tie = nullptr;
    int startDy = 0;
    for (int i = 0; i < sources.count; ++i)
    {
        // Every source counts for this test, while the glyph takes only the first link that has a
        // tie.
        fromPrevious =
            fromPrevious || sources.links[i].measureIndex == view->location.measureIndex - 1;
        if (!tie && sources.links[i].tie)
        {
            tie = sources.links[i].tie;
            startDy = sources.links[i].startDy;
        }
    }
    // Inside a system, a source in the measure just before suppresses the glyph. It is drawn at
    // the start of a system or when the sources lie elsewhere.
    if (!firstOfSystem && fromPrevious)
        drawn = 0;
    else if (tie)
    {
        const int percent = DrawingStaffPercent(view);
        const int dx = ScaleToStaff(percent, 256);
        const int dy = ScaleToStaff(percent, 32);
        // The side follows the tie's start: at or below its note gives the lower glyph, above it
        // the upper one.
        if (startDy >= 0)
            DrawContinuationGlyph(tie, view, kTieBelowGlyph, x - dx, y + dy);
        else
            DrawContinuationGlyph(tie, view, kTieAboveGlyph, x - dx, y - dy);
        drawn = 1;
    }
    FreeTieLinks(&sources);
    return drawn;
}

void NoteOffsetAcrossSystems(ScoreView* view, TimedObject* note, win::POINT* out)
{
    if (!out)
        return;
    *out = {0, 0};
    if (!view || !note)
        return;
    PointOffsetAcrossSystems(view, {NoteXAcrossMeasures(note, view), NoteY(note, view)}, out);
}

void PointOffsetAcrossSystems(ScoreView* view, const win::POINT& at, win::POINT* out)
{
    if (!out)
        return;
    *out = {0, 0};
    if (!view)
        return;
    win::POINT wrapped = at;
    // The copy is moved while the original point serves as reference, so their difference is the
    // offset and stays (0, 0) if the point is not carried over.
    WrapPointToNextSystem(view->location.system, &wrapped, view, &at);
    out->x = wrapped.x - at.x;
    out->y = wrapped.y - at.y;
}

bool StemlessHeadKind(const ScoreView* view, int kind)
{
    // Repeat signs are decided by kind alone, so this also works with a null view. Tablature heads
    // need the document's setting and count as having stems when there is no view or document.
    if (kind >= TimedObject::kBeatRepeatHead2 && kind <= TimedObject::kOneBarRepeatHead)
        return true;
    return kind >= TimedObject::kFirstFretHead && view && view->document &&
           (view->document->settings.engravingFlags & kAutoHideTablatureStems) != 0;
}
