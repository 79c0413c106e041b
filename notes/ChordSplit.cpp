// Splitting a chord at a tick and joining a chord with the one that
// continues it, as barline shifts and value changes ask.
#include "model/DocumentPool.h"
#include "model/ObjectChains.h"
#include "model/ObjectList.h"
#include "model/ScoreDocument.h"
#include "midi/PlayerServices.h"
#include "notes/ChordEditing.h"
#include "notes/ChordNavigation.h"
#include "notes/NoteDuration.h"
#include "notes/NoteObject.h"
#include "notes/NoteServices.h"
#include "notes/RestObject.h"
#include "notes/TieServices.h"
#include "notes/TimedObject.h"
#include "view/ScoreView.h"
#include "view/ViewServices.h"

#include <vector>

namespace
{
// The fewest ticks the second part of a split may have: a length of 480 can be split at 448 but
// not at 449, which would leave 31.
constexpr int kShortestPart = 32;

// The value as a code and exact dots (1 or 2), or no dot.
void WriteValue(TimedObject* note, int ticks)
{
    const int code = DurationExponent(ticks);
    note->durationCode = static_cast<std::uint8_t>(code);
    note->dots = static_cast<std::uint8_t>(DottedDurationDots(code, ticks));
}

// Gives a fixed copy of the chord's heads, so that callers can insert or detach notes without
// disturbing their own loop.
std::vector<TimedObject*> ChordOf(TimedObject* first)
{
    std::vector<TimedObject*> notes;
    for (ScoreObject* n = first; IsNoteOrRest(n); n = NextChordNote(n))
        notes.push_back(static_cast<TimedObject*>(n));
    return notes;
}

// The ties are gathered first because moving one unlinks it from the list being walked.
std::vector<ScoreObject*> AttachedTies(ScoreObject* note)
{
    std::vector<ScoreObject*> ties;
    for (ScoreObject* a = FirstAttachedObject(note); a; a = a->next)
        if (a->typeId == ObjectType::Tie)
            ties.push_back(a);
    return ties;
}

// Needs a view; when that stands on no staff measure, the note is asked for its voice itself.
int VoiceOf(ScoreView* view, TimedObject* note)
{
    StaffMeasure* cell = view->location.staffMeasure;
    return cell ? VoiceOfObject(cell, view, note) : note->Voice(view);
}
} // namespace

// Shortens the chord to the given ticks and puts a tied second part behind it. A chord at tick 480
// with length 960, split at 240, keeps 240, and its copy starts at 720 with length 720. For a rest
// only the object itself is split, and no tie is made.
int TimedObject::SplitAt(ScoreView* view, int ticks)
{
    ScoreDocument* document = view ? view->document : nullptr;
    auto* first = static_cast<TimedObject*>(FirstChordNote(this));
    if (!document || !document->pool || !IsNoteOrRest(first) || first->grace || ticks < 1)
        return 0;
    const int length = first->typeId == ObjectType::Rest ? NoteDurationOf(this) : NoteDurationOf(first);
    if (length - ticks < kShortestPart)
        return 0;
    const int voice = VoiceOf(view, first);
    if (typeId == ObjectType::Rest)
    {
        RestObject* copy = RestObject::ConstructCopy(document->pool->Alloc(sizeof(RestObject)), this);
        if (!copy)
            return 0;
        copy->tick = static_cast<std::uint16_t>(tick + ticks);
        WriteValue(this, ticks);
        WriteValue(copy, length - ticks);
        InsertChainAfter(this, copy);
    }
    else
    {
        const std::vector<TimedObject*> chord = ChordOf(first);
        // The copies are chained behind the last head, not each behind its source, so that the two
        // chords stay separate runs in the same order of heads.
        ScoreObject* after = chord.back();
        std::vector<TimedObject*> copies;
        for (TimedObject* n : chord)
        {
            NoteObject* copy = NoteObject::ConstructCopy(document->pool->Alloc(sizeof(NoteObject)), n);
            if (!copy)
                break;
            copy->tick = static_cast<std::uint16_t>(n->tick + ticks);
            // The copy starts without attachments; only the ties are moved over below, and other
            // marks stay with the first part.
            copy->attached = nullptr;
            WriteValue(n, ticks);
            WriteValue(copy, length - ticks);
            // The copy continues where the note went on.
            copy->tieStarts = n->tieStarts;
            // What ties into the note still ends at the first part, so the copy begins with no
            // incoming tie.
            copy->tieEnds = 0;
            n->tieStarts = 0;
            InsertChainAfter(after, copy);
            after = copy;
            copies.push_back(copy);
            for (ScoreObject* tie : AttachedTies(n))
                MoveAttachment(view, tie, copy);
        }
        // The new ties wait until all copies are linked. The count follows the copies, which are
        // fewer than the heads when an allocation failed.
        for (std::size_t i = 0; i < copies.size(); ++i)
            ToggleNoteTie(view, chord[i], voice);
        RebuildChordTies(view, first, voice, 0);
    }
    SetDocumentModified(document);
    MarkViewsGripsStale(document);
    return 1;
}

// Takes the next chord into this one, head by head in list order. Lengths of 480 and 240 give
// every head of this chord 720.
int TimedObject::MergeWithNextChord(ScoreView* view)
{
    ScoreDocument* document = view ? view->document : nullptr;
    if (!document || !MatchesNextChord())
        return 0;
    auto* first = static_cast<TimedObject*>(FirstChordNote(this));
    auto* next = static_cast<TimedObject*>(NextAfterChord(LastChordNote(first)));
    if (!IsNoteOrRest(first) || !IsNoteOrRest(next))
        return 0;
    // Read before the loop, which overwrites the values it is added up from.
    const int combined = NoteDurationOf(first) + NoteDurationOf(next);
    const int voice = VoiceOf(view, first);
    const std::vector<TimedObject*> ours = ChordOf(first);
    const std::vector<TimedObject*> theirs = ChordOf(next);
    const std::size_t pairs = std::min(ours.size(), theirs.size());
    for (std::size_t i = 0; i < pairs; ++i)
    {
        TimedObject* n = ours[i];
        TimedObject* m = theirs[i];
        // The tie between the two parts goes first, since its far end is about to be deleted and
        // the head then takes over the tie state of its partner.
        if (n->typeId == ObjectType::Note)
            RemoveNoteTie(view, n, 0);
        WriteValue(n, combined);
        n->tieStarts = m->tieStarts;
        // Everything on the next head but its accidentals comes along,
        // its tie to what follows included.
        MoveAttachments(document, view, m, n, false);
        // MoveAttachments leaves ties behind, so they are moved separately.
        for (ScoreObject* tie : AttachedTies(m))
            MoveAttachment(view, tie, n);
        // Cleared so that detaching the head does not remove the tie that has just moved to our
        // note.
        m->tieStarts = 0;
        DetachNoteFromChord(m, view, voice, 0);
        m->Delete(view, nullptr, 0);
    }
    // Heads of ours without a partner keep the combined length too.
    for (std::size_t i = pairs; i < ours.size(); ++i)
        WriteValue(ours[i], combined);
    if (first->typeId == ObjectType::Note)
        RebuildChordTies(view, first, voice, 0);
    SetDocumentModified(document);
    MarkViewsGripsStale(document);
    ScoreView::AddInvalidCoords(view, 0, 0, 0, 0, 0);
    // A 0 here does not mean that nothing changed: with three heads against two, two pairs are
    // merged, the third is lengthened, and the result is still 0.
    return ours.size() == theirs.size() ? 1 : 0;
}
