/*
 * Works out which notes a tie joins by comparing key, place, clef and time. FindTieTargets
 * searches forward: inside the measure when the note ends before the barline, otherwise in the
 * measures that may be played next, through repeats, endings and jumps. FindTieSources collects
 * possible earlier chords and accepts a note only if FindTieTargets leads from it back to the note
 * asked about. Results are heap lists that the caller releases with FreeTieLinks. Unless
 * gTieLookupOnly is set, a search also writes to the notes: it clears stale marks and passes
 * hidden accidentals on.
 */
#include "notes/TieTargets.h"

#include "midi/Repeats.h"
#include "model/MeasureColumn.h"
#include "model/MeasureCount.h"
#include "model/MeasureTimes.h"
#include "model/ObjectChains.h"
#include "model/ScoreDocument.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "notes/ChordNavigation.h"
#include "notes/NoteDuration.h"
#include "notes/NoteServices.h"
#include "notes/PitchOfNote.h"
#include "notes/TieObject.h"
#include "notes/TimedObject.h"

#include <cstdlib>
#include <new>

// While non-zero, the searches leave marks and hidden accidentals as they are and do not analyse
// the repeats again.
std::uint8_t gTieLookupOnly = 0;

namespace
{
TimedObject* TieTargetsAsTimed(ScoreObject* object)
{
    return IsNoteOrRest(object) ? static_cast<TimedObject*>(object) : nullptr;
}

bool IsRest(const TimedObject* object)
{
    return object->typeId == ObjectType::Rest;
}

TieObject* TieOf(TimedObject* note)
{
    for (ScoreObject* o = FirstAttachedObject(note); o; o = o->next)
        if (o->typeId == ObjectType::Tie)
            return static_cast<TieObject*>(o);
    return nullptr;
}

// Only the first number of the column is looked at. 0 stands for no ending, and also for a measure
// below 1 or one without a column.
int EndingNumber(ScoreDocument* document, int measure)
{
    MeasureColumn* column = measure >= 1 ? ColumnAt(document, measure) : nullptr;
    return column ? column->repeatNumbers[0] : 0;
}

// The byte is used as the barline at the left of its measure, so the end of measure m is read from
// m + 1. For the last measure that asks for a column past the end, and a null column gives 0.
std::uint8_t BarlineOf(ScoreDocument* document, int measure)
{
    MeasureColumn* column = measure >= 1 ? ColumnAt(document, measure) : nullptr;
    return column ? column->barlineByte : 0;
}

// The played start of the note after the note, grace notes adjusted.
int PlayedEnd(TimedObject* note, ScoreDocument* document, int staff, int measure, int voice)
{
    return NoteStartTick(note, document, staff, measure, voice) +
           (note->IsGrace() ? TimedObject::kGraceTicks : NoteDurationOf(note));
}

// The note of the chord that continues the source: same clef and either
// the same key, or no accidental and the same place.
TimedObject* MatchInChord(TimedObject* first, StaffMeasure* cell, int voice, int key, int clef,
                          int position)
{
    for (ScoreObject* o = first; o && IsNoteOrRest(o); o = NextChordNote(o))
    {
        auto* n = static_cast<TimedObject*>(o);
        // Rests and notes under another clef cannot continue the tie, but a later note of the
        // chord still may.
        if (IsRest(n) || cell->ClefAt(n->tick) != clef)
        {
            if (!NextChordNote(o))
                break;
            continue;
        }
        // The place is tested as well because a tied note may be written without repeating its
        // accidental: a source of key 66 still finds a bare note in the same place whose key is
        // worked out as 65. A note with its own accidental has to match by key.
        if ((n->staffPosition == position && n->accidentalCode == 0) ||
            NoteMidiKey(cell, n, voice, false) == key)
            return n;
        if (!NextChordNote(o))
            break;
    }
    return nullptr;
}

// A tie into another voice of the staff measure: the note of the key, of
// the source's grace status and clef, marked as a tie's end, that starts
// where the source ends. Only a mark made by the file or by an earlier tie
// leads there: a tie never looks for a new end outside its voice.
TimedObject* OtherVoiceTarget(ScoreDocument* document, StaffMeasure* cell, int staff, int measure,
                              TimedObject* source, int voice, int key, int clef, int end)
{
    for (int v = 0; v < StaffMeasure::kVoices; ++v)
        for (ScoreObject* o = v == voice ? nullptr : cell->FirstInVoice(v); o; o = o->next)
        {
            TimedObject* n = TieTargetsAsTimed(o);
            // Stricter than MatchInChord: the key has to agree, the same place without an
            // accidental is not enough. The key and start are worked out in the candidate's own
            // voice v.
            if (!n || IsRest(n) || !n->tieEnds || n->IsGrace() != source->IsGrace() ||
                cell->ClefAt(n->tick) != clef || NoteMidiKey(cell, n, v, false) != key ||
                std::abs(NoteStartTick(n, document, staff, measure, v) - end) >= kTieTickSlack)
                continue;
            return n;
        }
    return nullptr;
}

// Appends, so the list keeps the order of finding. When memory runs out it returns null and leaves
// the links made so far intact for the caller.
TieLink* NewLink(TieLink** head, TieLink** tail)
{
    auto* link = new (std::nothrow) TieLink();
    if (!link)
        return nullptr;
    if (*tail)
        (*tail)->next = link;
    else
        *head = link;
    *tail = link;
    return link;
}

void PassAccidental(TimedObject* source, TimedObject* target)
{
    // At a different place the accidental would belong to another line or space, so nothing is
    // passed.
    if (gTieLookupOnly || source->staffPosition != target->staffPosition)
        return;
    // Carries an accidental along a chain of ties. If A is written with code 2 and tied to B, B
    // hides 2; since B ends a tie, C then receives B's hidden 2 and not B's own code.
    target->tieHiddenAccidental =
        source->tieEnds ? source->tieHiddenAccidental : source->accidentalCode;
}

// The measures a note that ends at the barline of measure may continue in,
// last added first.
int CollectCandidates(ScoreDocument* document, int measure, int candidates[kMaxTieCandidates])
{
    int count = 0;
    // Measures outside the document and those beyond the array's room are dropped here, so the
    // code below may add without checking.
    const auto add = [&](int m)
    {
        if (m >= 1 && m <= document->measureCount && count < kMaxTieCandidates)
            candidates[count++] = m;
    };
    // The marks are shared by all documents, so they count only if the last analysis was of this
    // one.
    const bool analysed = gRepeatMarks.analysedFor == document;
    const int coda = analysed ? gRepeatMarks.coda : 0;
    int last = document->measureCount;
    // Playing on from before the coda must not run into it: with the coda at 20, a note in measure
    // 10 reaches 19 at most.
    if (coda > 0 && measure < coda)
        last = coda - 1;
    const int next = measure + 1;
    if (EndsRepeat(BarlineOf(document, next)))
    {
        const int floor = coda > 0 && measure >= coda ? coda : 1;
        int start = floor;
        // Looks back for the start of the repeated section, the measure itself included. From
        // measure 8 with a section opening at 5 it gives 5; if none opens, it gives the floor,
        // which is 1 or the coda when the note lies in the coda.
        for (int m = measure; m > floor; --m)
            if (OpensSection(BarlineOf(document, m)))
            {
                start = m;
                break;
            }
        add(start);
    }
    if (analysed)
    {
        // The jump marks are compared with the measure after the one that jumps: with dalSegno 13
        // and segno 5, a note at the end of measure 12 may continue in 5.
        if (next == gRepeatMarks.dalSegno && gRepeatMarks.segno > 0)
            add(gRepeatMarks.segno);
        else if (next == gRepeatMarks.daCapo)
            add(1);
        else if (next == gRepeatMarks.alCoda && gRepeatMarks.coda > 0)
            add(gRepeatMarks.coda);
    }
    const int own = EndingNumber(document, measure);
    // Extends over the adjoining measures with ending numbers, so that each ending that may follow
    // is seen. Say 5 and 6 are ending 1, 7 is ending 2 and 8 has none: from measure 4 the run goes
    // from 5 to 7.
    int runEnd = next;
    while (runEnd + 1 <= last && EndingNumber(document, runEnd + 1) != 0 &&
           EndingNumber(document, runEnd) != 0)
        ++runEnd;
    for (int m = next; m <= runEnd && m <= last; ++m)
    {
        const int number = EndingNumber(document, m);
        const int before = EndingNumber(document, m - 1);
        // A note inside an ending cannot go on into a different one. In the example above, measure
        // 6 does not lead to 7; the repeat barline has already added the way back.
        if (own && number && number != own)
            continue;
        // From outside the endings only the first measure of each is entered: measure 4 leads to 5
        // and 7, while 6 is skipped because it has the same number as 5.
        if (m > next && !own && number && number == before)
            continue;
        // The measure after the endings is reached only from where an ending runs out, not while
        // it continues or when it closes with a repeat.
        if (own && !number &&
            (EndingNumber(document, next) == own || EndsRepeat(BarlineOf(document, next))))
            continue;
        if (m > next && m < runEnd && number && number == EndingNumber(document, next))
            continue;
        add(m);
    }
    return count;
}

// First measure of the ending that the given measure belongs to, or 0 outside endings. With ending
// 1 over measures 5 and 6, both give 5.
int RunStart(ScoreDocument* document, int measure)
{
    const int number = EndingNumber(document, measure);
    if (!number)
        return 0;
    int start = measure;
    while (start > 1 && EndingNumber(document, start - 1) == number)
        --start;
    return start;
}
} // namespace

// May return a rest, which callers have to test for; null when something other than a note or rest
// follows.
TimedObject* TieFirstOfNextChord(TimedObject* note)
{
    ScoreObject* after = NextAfterChord(note);
    return TieTargetsAsTimed(after);
}

TieLink* FindTieTargets(ScoreDocument* document, TimedObject* note, int staff, int measure,
                        int voice, int create)
{
    // Grace notes get no targets. With create 0 a target must already carry an end mark; with
    // create non-zero any matching note will do.
    if (!document || !note || measure < 1 || measure > document->measureCount || note->IsGrace() ||
        voice < 0 || voice >= StaffMeasure::kVoices)
        return nullptr;
    StaffMeasure* cell = StaffMeasureAt(document, staff, measure);
    if (!cell || !cell->column)
        return nullptr;
    const int key = NoteMidiKey(cell, note, voice, false);
    const int clef = cell->ClefAt(note->tick);
    const int end = PlayedEnd(note, document, staff, measure, voice);
    // A gap near 0 means the note sounds up to the barline and its tie leaves the measure. With a
    // playing length of 960, an end of 480 gives 480 and the search stays inside; an end of 960
    // gives 0 and crosses over.
    const int gap = cell->column->PlayingLength() - end;
    TieLink* head = nullptr;
    TieLink* tail = nullptr;
    if (std::abs(gap) >= kTieTickSlack)
    {
        const auto linkTo = [&](TimedObject* target) -> TieLink*
        {
            TieLink* link = target ? NewLink(&head, &tail) : nullptr;
            if (!link)
                return nullptr;
            *link = TieLink{nullptr, TieOf(note),
                            target,  static_cast<std::uint16_t>(measure),
                            0,       static_cast<std::uint8_t>(key)};
            PassAccidental(note, target);
            return head;
        };
        const auto otherVoice = [&]() -> TieLink*
        { return linkTo(OtherVoiceTarget(document, cell, staff, measure, note, voice, key, clef, end)); };
        TimedObject* next = TieFirstOfNextChord(note);
        if (!next)
            return otherVoice();
        if (IsRest(next))
        {
            // Another voice is tried before the tie is given up. Only when that fails too are the
            // rest's marks and the note's start mark cleared as stale.
            if (TieLink* link = otherVoice())
                return link;
            if (!gTieLookupOnly)
            {
                next->tieEnds = next->tieStarts = 0;
                note->tieStarts = 0;
            }
            return nullptr;
        }
        if (next->IsGrace() != note->IsGrace())
            return otherVoice();
        TimedObject* target = MatchInChord(next, cell, voice, key, clef, note->staffPosition);
        if (!target || (!create && !target->tieEnds))
            return otherVoice();
        // The next chord of the voice may start later than this note ends, and a tie cannot bridge
        // such a hole.
        const int start = NoteStartTick(target, document, staff, measure, voice);
        if (std::abs(start - end) >= kTieTickSlack)
            return otherVoice();
        return linkTo(target);
    }
    // Only making a tie refreshes the analysis. Plain lookups use the marks of the last one, which
    // keeps them cheap.
    if (create && !gTieLookupOnly)
        AnalyzeRepeatsAndJumps(document);
    int candidates[kMaxTieCandidates];
    const int count = CollectCandidates(document, measure, candidates);
    // Goes from the last candidate added to the first, so the measures that follow directly or as
    // endings come before jumps and the repeat start. Unlike inside a measure, several links may
    // result, one for each way the music can go on.
    for (int i = count - 1; i >= 0; --i)
    {
        const int m = candidates[i];
        StaffMeasure* there = StaffMeasureAt(document, staff, m);
        TimedObject* first = there ? TieTargetsAsTimed(there->FirstInVoice(voice)) : nullptr;
        // The continuation has to sound right at the barline, so a first note that starts later,
        // or a grace note, rules the measure out.
        if (!first || first->tick >= 1 || first->IsGrace())
            continue;
        if (IsRest(first))
        {
            if (!gTieLookupOnly)
                first->tieEnds = first->tieStarts = 0;
            continue;
        }
        // A single note without an end mark would be refused below in any case; this spares the
        // comparison of keys. In a chord another note may carry the mark, so that goes on.
        if (!create && !NextChordNote(first) && !first->tieEnds)
            continue;
        TimedObject* target = MatchInChord(first, there, voice, key, clef, note->staffPosition);
        if (!target || (!create && !target->tieEnds))
            continue;
        TieLink* link = NewLink(&head, &tail);
        if (!link)
            break;
        *link = TieLink{nullptr,
                        TieOf(target),
                        target,
                        static_cast<std::uint16_t>(m),
                        static_cast<std::uint16_t>(RunStart(document, m)),
                        static_cast<std::uint8_t>(key)};
        PassAccidental(note, target);
    }
    return head;
}

TieLink* FindTieSources(ScoreDocument* document, TimedObject* note, int staff, int measure,
                        int voice, int create)
{
    if (!document || !note || measure < 1 || measure > document->measureCount || voice < 0 ||
        voice >= StaffMeasure::kVoices)
        return nullptr;
    StaffMeasure* cell = StaffMeasureAt(document, staff, measure);
    if (!cell)
        return nullptr;
    const int key = NoteMidiKey(cell, note, voice, false);
    TieLink* head = nullptr;
    TieLink* tail = nullptr;
    // Tests each note of one chord as a source. FindTieTargets has the last word, so the rules on
    // time, clef and endings are stated in one place only. Its list is needed just for the
    // question whether it contains the note, and is freed at once.
    const auto consider = [&](TimedObject* candidate, int m, int sourceVoice)
    {
        StaffMeasure* there = StaffMeasureAt(document, staff, m);
        if (!there)
            return;
        for (ScoreObject* o = FirstChordNote(candidate); o && IsNoteOrRest(o); o = NextChordNote(o))
        {
            auto* source = static_cast<TimedObject*>(o);
            if (IsRest(source) || (!create && !source->tieStarts))
                continue;
            if (NoteMidiKey(there, source, sourceVoice, false) != key)
                continue;
            TieLink* found = FindTieTargets(document, source, staff, m, sourceVoice, create);
            bool leads = false;
            for (TieLink* l = found; l; l = l->next)
                leads = leads || l->note == note;
            FreeTieLinks(found);
            if (!leads)
                continue;
            TieLink* link = NewLink(&head, &tail);
            if (!link)
                return;
            *link = TieLink{nullptr, TieOf(source),
                            source,  static_cast<std::uint16_t>(m),
                            0,       static_cast<std::uint8_t>(key)};
        }
    };
    if (note->tick >= 1)
    {
        // A note after the start of the measure is reached from inside it, first from the chord
        // before it in its own voice. Other voices are searched only if that gave nothing and the
        // note has an end mark. There only first notes of chords are passed on, since consider
        // walks the whole chord and would otherwise add the same source repeatedly.
        ScoreObject* before = PreviousChord(note);
        if (TimedObject* chord = TieTargetsAsTimed(before))
            if (chord->IsGrace() == note->IsGrace())
                consider(chord, measure, voice);
        // A tie from another voice ends on a note marked as its end.
        for (int v = 0; !head && note->tieEnds && v < StaffMeasure::kVoices; ++v)
            for (ScoreObject* o = v == voice ? nullptr : cell->FirstInVoice(v); o && !head; o = o->next)
                if (TimedObject* chord = TieTargetsAsTimed(o);
                    chord && FirstChordNote(chord) == chord && chord->tick < note->tick)
                    consider(chord, measure, v);
    }
    else
    {
        // The previous measure, the ends of repeats that lead back here and
        // the jumps that land here.
        const bool analysed = gRepeatMarks.analysedFor == document;
        const bool opens = measure == 1 || OpensSection(BarlineOf(document, measure));
        // Measure 1 counts as a jump target because a da capo lands there.
        const bool jumpTarget = analysed && (measure == gRepeatMarks.segno || measure == 1 ||
                                             measure == gRepeatMarks.coda);
        // Away from repeat starts and jump targets only the previous
        // measure can lead here.
        const bool anywhere = opens || jumpTarget;
        const int firstCandidate = anywhere ? 1 : measure - 1;
        const int lastCandidate = anywhere ? document->measureCount : measure - 1;
        for (int m = firstCandidate; m <= lastCandidate; ++m)
        {
            // Deliberately wide: for a section opening at 5, each later repeat end qualifies, so
            // with an end barline read at 9 measure 8 is tried. Whether 8 really leads back to 5,
            // and not to a nearer start, is settled by consider.
            const bool candidate =
                m == measure - 1 ||
                (opens && m >= measure && EndsRepeat(BarlineOf(document, m + 1))) ||
                (jumpTarget && (m + 1 == gRepeatMarks.dalSegno || m + 1 == gRepeatMarks.daCapo ||
                                m + 1 == gRepeatMarks.alCoda));
            if (!candidate)
                continue;
            StaffMeasure* there = StaffMeasureAt(document, staff, m);
            ScoreObject* last = there ? there->FirstInVoice(voice) : nullptr;
            if (!last || !IsNoteOrRest(last))
                continue;
            // Walks to the last note or rest of the voice, since only what stands at the end of
            // the measure can be tied over the barline.
            while (last->next && IsNoteOrRest(last->next))
                last = last->next;
            if (TimedObject* chord = TieTargetsAsTimed(FirstChordNote(last)))
                consider(chord, m, voice);
        }
    }
    // No source means the end mark is stale. This happens in plain lookups too, so a caller that
    // only wants to look has to set gTieLookupOnly. The hidden accidental is left to the caller.
    if (!head && !gTieLookupOnly)
        note->tieEnds = 0;
    return head;
}

// Releases the links only; the notes and ties they point to belong to the document. A null list is
// fine, so results need no check before they are passed in.
void FreeTieLinks(TieLink* list)
{
    while (list)
    {
        TieLink* next = list->next;
        delete list;
        list = next;
    }
}
