/*
 * Widens a measure column until accidentals, lyrics, clef and key changes, barline lines and
 * attached lines have room before the chords of each voice. LayoutMeasureColumn walks the staves
 * and voices and calls LayoutVoiceSpacing twice at most: a dry run that reports whether room is
 * lacking, then a run that makes it. For each chord the room asked for is compared with the
 * distance from the latest earlier note in any voice, and StretchTickRange widens that stretch.
 * The accidental figures pass through the shared gAccidentalColumns, which holds one chord at a
 * time, so it must be read before the next chord is stacked.
 */
#include "render/NoteSpacing.h"

#include "model/DocumentSettings.h"
#include "model/MeasureColumn.h"
#include "model/ObjectChains.h"
#include "model/ObjectList.h"
#include "model/ObjectTypes.h"
#include "model/TextBearingObject.h"
#include "model/ScoreDocument.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "notes/ChordNavigation.h"
#include "notes/NoteDuration.h"
#include "notes/NoteServices.h"
#include "notes/TimedObject.h"
#include "render/AccidentalStack.h"
#include "render/GlyphMetrics.h"
#include "render/MeasureSpacing.h"
#include "render/Reformat.h"
#include "render/SpacingSegments.h"
#include "render/StaffMetrics.h"
#include "render/TextDrawingOperations.h"
#include "text/LineObject.h"
#include "render/ViewDrawingState.h"

#include <algorithm>
#include <cstdlib>

namespace
{
// A note counts as earlier only when it lies more than this many ticks before: for tick 100, a
// note at 82 counts and one at 83 does not.
constexpr int kNearTicks = 17;
// Stands in for a reference width of 0, which is used as a divisor.
constexpr int kDefaultReference = 4096;
constexpr int kNudgeUnit = 16;
constexpr int kPetiteSize = 1;
constexpr int kGraceSize = 2;
constexpr int kPetitePercent = 75;
constexpr int kGracePercent = 65;
constexpr int kBarLineKind = 4;
// Chords of a voice are walked at most this far; more is broken data.
constexpr int kMaxChords = 4096;

// The cast is unchecked, so callers test for a note or rest first.
TimedObject* Timed(ScoreObject* object)
{
    return static_cast<TimedObject*>(object);
}

int Metric(ScoreDocument* document, DocumentSettings::Metric metric)
{
    return document ? document->settings.fixedMetrics[metric] : 0;
}

// The chord's drawn position, with its own shift included: a tick at x 500 with nudge -2 gives
// 468.
int ChordX(const MeasureColumn* column, const TimedObject* chord)
{
    return column->TickToX(chord->tick) + chord->nudge * kNudgeUnit;
}

// Gives 0 without a document or font and for codes outside 1 to kGlyphCodes - 1, so a missing
// glyph adds no width.
int GlyphWidth(ScoreDocument* document, int glyph)
{
    DocumentMusicFont* font = document ? MusicFontOfDocument(document) : nullptr;
    return font && glyph > 0 && glyph < kGlyphCodes ? font->glyphs[glyph].width : 0;
}

// Room that clef and key changes and barline lines between the two ticks
// ask for before the later chord.
int SignChangeNeed(StaffMeasure* staffMeasure, ViewDrawingState* view, int fromTick, int toTick)
{
    ScoreDocument* document = staffMeasure->Document();
    const int head = NoteheadWidth();
    // The signs' needs are not added up; the widest single one decides.
    int need = 0;
    bool clefSeen = false;
    ObjectList* list = staffMeasure->attached;
    for (ScoreObject* o = list ? list->First() : nullptr; o; o = o->next)
    {
        const int tick = o->Tick();
        // Both ends are excluded: a sign on the tick of either chord asks for nothing here.
        if (tick <= fromTick || tick >= toTick)
            continue;
        // Only the first clef in list order between the two ticks is measured.
        if (o->typeId == ObjectType::Clef && !clefSeen)
        {
            clefSeen = true;
            need = std::max(need, GlyphWidth(document, o->GlyphChar()) +
                                      Metric(document, DocumentSettings::Key) +
                                      Metric(document, DocumentSettings::Clef) + head);
        }
        else if (o->typeId == ObjectType::KeySignature)
        {
            win::SIZE size{};
            o->Extent(&size, ViewOf(view));
            need = std::max<int>(need, size.cx + Metric(document, DocumentSettings::Time) +
                                           Metric(document, DocumentSettings::Key) + head);
        }
        else if (o->typeId == ObjectType::Line &&
                 static_cast<LineObject*>(o)->style == kBarLineKind)
        {
            need = std::max(need, Metric(document, DocumentSettings::BarLineWid) +
                                      Metric(document, DocumentSettings::BeatX) +
                                      Metric(document, DocumentSettings::Beat0));
        }
    }
    return need;
}

// Clears the shared columns first, so nothing of the previous chord remains. LayoutVoiceSpacing
// reads them straight after, and also uses the returned value as the number of spaceAfter steps in
// the leading gap.
int Stack(ViewDrawingState* view, TimedObject* chord, int apply)
{
    ResetAccidentalColumns();
    return chord->stemUp ? StackAccidentalsStemUp(view, chord, apply)
                         : StackAccidentalsStemDown(view, chord, apply);
}

// The room a line attached to a note (an arpeggio, a trill or glissando
// start) asks for before its chord: one note-head of the current music
// font.
int LineAllowance()
{
    return NoteheadWidth();
}

int LyricLine(const TextBearingObject* lyric)
{
    return (lyric->flags >> 8) & 0x0F;
}

// Looks through every note of the chord, since the object may be attached to any of them.
bool ChordCarries(ScoreObject* chord, std::uint32_t type)
{
    for (ScoreObject* n = FirstChordNote(chord); n; n = NextChordNote(n))
        for (ScoreObject* o = FirstAttachedObject(n); o; o = o->next)
            if (o->typeId == type)
                return true;
    return false;
}

// The lyric of the chord on the line (attribute nibble), or the first one
// when line is negative; null when none.
TextBearingObject* ChordLyric(ScoreObject* chord, int line)
{
    for (ScoreObject* n = FirstChordNote(chord); n; n = NextChordNote(n))
        for (ScoreObject* o = FirstAttachedObject(n); o; o = o->next)
            if (o->typeId == ObjectType::Lyric)
            {
                auto* lyric = static_cast<TextBearingObject*>(o);
                if (line < 0 || LyricLine(lyric) == line)
                    return lyric;
            }
    return nullptr;
}

// Room for the chord's lyrics: the part of each syllable left of the chord
// is returned as a need; the part right of it must fit before the next
// chord with a lyric on the same line (or the chord's end), and the stretch
// up to there is widened when it does not.
int LyricNeed(StaffMeasure* staffMeasure, ViewDrawingState* view, TimedObject* chord, int apply,
              bool* stretched)
{
    MeasureColumn* column = staffMeasure->column;
    const int head = NoteheadWidth();
    int need = 0;
    for (ScoreObject* n = FirstChordNote(chord); n; n = NextChordNote(n))
        for (ScoreObject* o = FirstAttachedObject(n); o; o = o->next)
        {
            if (o->typeId != ObjectType::Lyric)
                continue;
            auto* lyric = static_cast<TextBearingObject*>(o);
            int centre = 0;
            int width = 0;
            LyricTextExtent(lyric, view, nullptr, nullptr, &centre, &width, nullptr);
            if (width <= 0)
                continue;
            // The syllable stands centred on the head.
            need = std::max(need, centre - head / 2);
            // With width 300, centre 150 and a head of 100, the syllable needs 100 left of the
            // chord and 200 to the right, measured from the chord's x.
            const int right = width - centre + head / 2;
            // Without a later lyric on this line the syllable may reach to the chord's end, but
            // not past the end of the column.
            int endTick = std::min<int>(chord->tick + NoteLayoutDuration(chord), column->length);
            // Chords and rests without a lyric on the same line are passed over, so a long
            // syllable may run on beneath them.
            for (ScoreObject* next = NextAfterChord(LastChordNote(chord)); IsNoteOrRest(next);
                 next = NextAfterChord(LastChordNote(next)))
                if (ChordLyric(next, LyricLine(lyric)))
                {
                    endTick = Timed(next)->tick;
                    break;
                }
            const int room = column->TickToX(endTick) - ChordX(column, chord);
            if (endTick <= chord->tick || right <= room)
                continue;
            *stretched = true;
            // A dry run only reports the shortage through stretched.
            if (!apply)
                continue;
            // StretchTickRange ignores an old width of 0 or less, so the room is raised to at
            // least 1.
            StretchTickRange(column, chord->tick, endTick, std::max(room, 1), right);
            if (view)
                view->insertionPoint.x =
                    (column->TickToX(chord->tick) + column->TickToX(endTick)) / 2 +
                    (view->location.system ? MeasureStartX(ViewOf(view), view->location.system,
                                                           view->location.slotInSystem)
                                           : 0);
        }
    return need;
}

// Reads what the last Stack call left behind. Note-heads occupy slots in the same columns and are
// not counted.
bool ChordHasAccidentalPlaced()
{
    for (const auto& column : gAccidentalColumns.slots)
        for (const AccidentalSlot& slot : column)
            if (slot.position != AccidentalSlot::kEmpty && !slot.isHead)
                return true;
    return false;
}
} // namespace

LatestNote LatestNoteBefore(StaffMeasure* staffMeasure, int tick)
{
    LatestNote latest;
    const MeasureColumn* column = staffMeasure ? staffMeasure->column : nullptr;
    if (!column)
        return latest;
    // With no earlier note, the room is measured from the x of tick 0.
    latest.x = column->TickToX(0);
    if (tick <= kNearTicks)
        return latest;
    bool found = false;
    for (int v = 0; v < StaffMeasure::kVoices; ++v)
        for (ScoreObject* o = staffMeasure->FirstInVoice(v); o; o = o->next)
        {
            if (o->typeId != ObjectType::Note)
                continue;
            TimedObject* t = Timed(o);
            if (t->tick + kNearTicks >= tick)
                continue;
            const int x = ChordX(column, t);
            // The latest tick wins across all voices; among notes on the same tick, the one
            // furthest right does, as it leaves the least room.
            if (!found || t->tick > latest.tick || (t->tick == latest.tick && x > latest.x))
            {
                found = true;
                latest = {t->tick, x, NoteLayoutDuration(t)};
            }
        }
    return latest;
}

// Widens the ticks from startTick to endTick from oldWidth to newWidth, then brings the measure's
// width up to date. An empty range or an old width of 0 or less does nothing. The segment stores
// start and length in 16 bits, so both must fit there.
void StretchTickRange(MeasureColumn* column, int startTick, int endTick, int oldWidth,
                      int newWidth)
{
    if (!column || endTick <= startTick || oldWidth <= 0)
        return;
    SpacingSegment segment{0, static_cast<std::uint16_t>(startTick),
                           static_cast<std::uint16_t>(endTick - startTick), 0, nullptr};
    MergeSpacingSegment(column, &segment, oldWidth, newWidth);
    UpdateMeasureWidth(column);
}

// Returns 1 when some chord of the voice lacks room, else 0. With apply 0 no spacing is stretched;
// with apply 1 the gaps are widened as the walk goes on. A positive inOut comes in as the scale's
// base and goes out as w plus the width added before chords; widening for lyrics is not counted in
// it.
int LayoutVoiceSpacing(StaffMeasure* staffMeasure, ViewDrawingState* view, ScoreObject* firstNote, int w,
                       int* inOut, int apply)
{
    MeasureColumn* column = staffMeasure ? staffMeasure->column : nullptr;
    if (!column)
        return 0;
    ScoreDocument* document = staffMeasure->Document();
    if (w == 0)
        w = kDefaultReference;
    const int scaleBase = inOut && *inOut > 0 ? *inOut : w;
    const int head = NoteheadWidth();
    const int spaceAfter = Metric(document, DocumentSettings::Accident);
    int added = 0;
    int result = 0;
    ScoreObject* object = IsNoteOrRest(firstNote) ? FirstChordNote(firstNote) : nullptr;
    for (int i = 0; object && i < kMaxChords; ++i, object = NextAfterChord(LastChordNote(object)))
    {
        if (!IsNoteOrRest(object))
            break;
        TimedObject* chord = Timed(object);
        // Looked up afresh for each chord, because stretching for the one before may have moved
        // the positions.
        const LatestNote previous = LatestNoteBefore(staffMeasure, chord->tick);
        int need = SignChangeNeed(staffMeasure, view, previous.tick, chord->tick);
        bool lyricStretched = false;
        if (document && (document->settings.layoutFlags & kFormatSpaceLyrics))
            need = std::max(need, LyricNeed(staffMeasure, view, chord, apply, &lyricStretched));
        // Recorded before rests are skipped below, so a stretch made for a rest's lyric still
        // counts.
        if (lyricStretched)
            result = 1;
        int graceAllowance = 0;
        if (ChordCarries(chord, ObjectType::Line))
        {
            // On tick 0 there is no earlier chord to move away from, so the line's room goes into
            // the leading gap instead.
            if (chord->tick == 0)
                graceAllowance = std::max(0, LineAllowance());
            else
                need = std::max(need, LineAllowance() + spaceAfter);
        }
        if (chord->typeId != ObjectType::Note)
            continue;
        const int stacked = Stack(view, chord, apply);
        const bool accidentals = ChordHasAccidentalPlaced();
        // A first chord shifted left needs that much more gap: nudge -2 adds 32.
        if (chord->tick == 0 && chord->nudge < 0)
            graceAllowance += -chord->nudge * kNudgeUnit;
        if (!accidentals && need == 0 && graceAllowance == 0 && !gAccidentalColumns.tuck)
            continue;
        int total = 0;
        const bool leading = accidentals && !gAccidentalColumns.tuck;
        if (accidentals)
        {
            // The stack is measured at full size and then reduced for small notes: 200 becomes 150
            // for petite and 130 for grace.
            total = gAccidentalColumns.largestHalfWidth + gAccidentalColumns.largestOffset;
            if (chord->size == kPetiteSize)
                total = total * kPetitePercent / 100;
            else if (chord->size == kGraceSize)
                total = total * kGracePercent / 100;
        }
        // For example, a reduced stack of 150, spaceAfter 20 and a head of 100 make 270. If the
        // earlier note is only 240 away, the stretch is widened by 30.
        total += leading ? spaceAfter + head : head;
        int space = total + need + graceAllowance;
        // LayoutMeasureColumn passes the same width for both, which leaves the space as it is; a
        // caller giving 2000 against w 1000 would double it.
        if (apply)
            space = space * scaleBase / w;
        bool needed = false;
        if (chord->tick == 0)
        {
            // Tucked accidentals add nothing to the leading gap.
            const int r = gAccidentalColumns.tuck ? 0 : stacked;
            const int g = Metric(document, DocumentSettings::Beat0) + graceAllowance + r * spaceAfter;
            // The gap is only ever raised here, so a wider one already set is kept.
            if (column->leadingGap < g)
            {
                needed = true;
                if (apply)
                    column->SetLeadingGap(static_cast<std::uint16_t>(g));
            }
        }
        else
        {
            const int room = std::max(0, ChordX(column, chord) - previous.x);
            if (space > room)
            {
                needed = true;
                if (apply)
                {
                    added += space - room;
                    StretchTickRange(column, previous.tick, chord->tick, room, space);
                }
            }
        }
        if (needed)
            result = 1;
    }
    if (inOut)
        *inOut = w + added;
    return result;
}

// Returns 1 when the column needs more room or, with apply set, was changed. A locked column, or
// one without a document, is left alone and gives 0.
int LayoutMeasureColumn(MeasureColumn* column, ViewDrawingState* view, int apply)
{
    if (!column || !column->document || (column->lockByte & MeasureColumn::kLocked))
        return 0;
    ScoreDocument* document = column->document;
    DocumentMusicFont* font = MusicFontOfDocument(document);
    // Refilled on each call, since the metrics belong to this document's music font.
    FillAccidentalExtents(font ? font->glyphs : nullptr);
    int changed = 0;
    for (int s = 1; s <= document->staffCount; ++s)
    {
        Staff* staff = document->StaffAt(s);
        StaffMeasure* staffMeasure = staff ? staff->MeasureAt(column->index) : nullptr;
        if (!staffMeasure)
            return changed;
        for (int v = 0; v < StaffMeasure::kVoices; ++v)
        {
            ScoreObject* first = staffMeasure->FirstInVoice(v);
            if (!IsNoteOrRest(first))
                continue;
            // Read again for each voice, because an earlier voice may have widened the column.
            int value = column->width;
            if (!LayoutVoiceSpacing(staffMeasure, view, first, column->width, &value, 0))
                continue;
            // A dry run can stop at the first voice that lacks room.
            if (!apply)
                return 1;
            // The dry run wrote its result into value, so the base is set again before the real
            // run.
            value = column->width;
            if (LayoutVoiceSpacing(staffMeasure, view, first, column->width, &value, 1))
                changed = 1;
        }
    }
    if (changed)
        SetDocumentModified(document);
    return changed;
}
