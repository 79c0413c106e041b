/*
 * Makes, removes and remakes the ties of notes at the place where a view stands. The notes at the
 * far ends are looked up on demand with FindTieTargets and FindTieSources, whose lists have to be
 * freed here. Those lookups take staff and measure from the view's location, so code that works on
 * a note in another measure moves the view there first and restores it afterwards. The start and
 * end marks on the notes are kept in step with the tie objects, and the side of a new curve
 * travels through gNewCurveVariant, which is saved before it is set and put back afterwards. Slur
 * flags and the accents of a chord are handled at the end.
 */
#include "notes/TieServices.h"

#include "midi/MidiPlayer.h"
#include "model/ObjectChains.h"
#include "model/ScoreDocument.h"
#include "model/StaffMeasure.h"
#include "notes/BeamGroupObject.h"
#include "notes/BeamGroups.h"
#include "notes/ChordNavigation.h"
#include "notes/NoteServices.h"
#include "notes/PitchOfNote.h"
#include "notes/SlurObject.h"
#include "notes/TieObject.h"
#include "notes/TieTargets.h"
#include "notes/TimedObject.h"
#include "view/ScoreView.h"
#include "view/ViewLocation.h"
#include "view/ViewServices.h"
#include "win/window.h"

#include <vector>

std::uint8_t gNewCurveVariant = 0;
std::uint8_t gRebuildingTies = 0;

namespace
{
constexpr int kMiddleLine = -4;

TimedObject* AsTimed(ScoreObject* object)
{
    return IsNoteOrRest(object) ? static_cast<TimedObject*>(object) : nullptr;
}

// The hidden accidental goes with the end mark, because it is filled in for notes that a tie ends
// on. The lookup in FindTieSources may already have cleared the mark alone, so callers still need
// this for the second field.
void ClearTieEnd(TimedObject* note)
{
    note->tieEnds = 0;
    note->tieHiddenAccidental = 0;
}

int StaffOf(ScoreView* view)
{
    return view->location.staffIndex;
}

int MeasureOf(ScoreView* view)
{
    return view->location.measureIndex;
}

void MoveToMeasure(ScoreView* view, int measure)
{
    SetViewLocationInSystem(view, SystemOfMeasure(view, measure), StaffOf(view), measure);
}

// The measure of the view's staff, the view's place kept.
void InvalidateMeasureOf(ScoreView* view, int measure)
{
    // Callers may pass the measure after the current one without checking; past the last measure
    // this simply does nothing.
    if (measure < 1 || !view->document || measure > view->document->measureCount)
        return;
    if (measure == MeasureOf(view))
    {
        ScoreView::InvalidateCurrentMeasure(view);
        return;
    }
    // InvalidateCurrentMeasure works on the view's own location, so the view has to visit the
    // other measure and come back.
    ViewLocation saved;
    SaveViewLocation(&saved, view);
    MoveToMeasure(view, measure);
    ScoreView::InvalidateCurrentMeasure(view);
    RestoreViewLocation(&saved);
}
} // namespace

ScoreObject* NoteTie(ScoreObject* note)
{
    for (ScoreObject* o = FirstAttachedObject(note); o; o = o->next)
        if (o->typeId == ObjectType::Tie)
            return o;
    return nullptr;
}

void DeleteTie(TieObject* tie, ScoreView* view, int redraw)
{
    // The owner is the note the tie starts on. A tie that hangs on no note or rest is left
    // untouched.
    TimedObject* owner = tie ? AsTimed(OwningNoteOrRest(tie)) : nullptr;
    if (!owner || !view || !view->document)
        return;
    ScoreDocument* document = view->document;
    ScoreView::InvalidateCurrentMeasure(view);
    SetDocumentModified(document);
    // Cleared before the lookups below: with create 0, FindTieSources skips notes without a start
    // mark, so this tie no longer counts as a source of its own targets.
    owner->tieStarts = 0;
    const int voice = tie->TieVoice();
    TieLink* targets = FindTieTargets(document, owner, StaffOf(view), MeasureOf(view), voice, 0);
    for (TieLink* link = targets; link; link = link->next)
    {
        if (!link->note)
            continue;
        // Another tie may still end on the same note, for instance one from the end of a repeat.
        // Only a target with no remaining source loses its end mark and hidden accidental.
        TieLink* sources =
            FindTieSources(document, link->note, StaffOf(view), link->measure, voice, 0);
        if (!sources)
        {
            ClearTieEnd(link->note);
            if (redraw)
            {
                RepaintNoteBeamGroup(view, link->note);
                InvalidateMeasureOf(view, link->measure);
            }
        }
        FreeTieLinks(sources);
    }
    FreeTieLinks(targets);
    owner->tieStarts = 0;
    // The qualified call runs the base class version even if TieObject has its own. It comes last
    // because the voice and the owner are read from the tie above.
    tie->ScoreObject::DeleteSelected(view, tie, 0, 0);
}

int RemoveNoteTie(ScoreView* view, ScoreObject* note, int redraw)
{
    ScoreObject* tie = NoteTie(note);
    if (!tie)
    {
        // A start mark without a tie object is stale and is cleared, but the result is still 0
        // since nothing was deleted.
        if (TimedObject* timed = AsTimed(note))
            timed->tieStarts = 0;
        return 0;
    }
    DeleteTie(static_cast<TieObject*>(tie), view, redraw);
    return 1;
}

int DetachTieEnd(ScoreView* view, ScoreObject* object, int voice, int redraw)
{
    TimedObject* note = AsTimed(object);
    if (!note || !note->tieEnds || !view || !view->document)
        return 1;
    ScoreDocument* document = view->document;
    StaffMeasure* cell = view->location.staffMeasure;
    // Without a staff measure the key is -1. Link keys are stored from a byte, 0 to 255, so no
    // link matches and no tie is deleted.
    const int key = cell ? NoteMidiKey(cell, note, voice, true) : -1;
    TieLink* sources = FindTieSources(document, note, StaffOf(view), MeasureOf(view), voice, 0);
    // Nothing leads here, so the end mark was stale; clearing it is all there is to do.
    if (!sources)
    {
        ClearTieEnd(note);
        RepaintNoteBeamGroup(view, note);
        MarkViewsGripsStale(document);
        return 1;
    }
    // Saved once for the whole loop, since DeleteTie searches from the measure the view stands in
    // and each source may lie in a different one.
    ViewLocation saved;
    SaveViewLocation(&saved, view);
    for (TieLink* link = sources; link; link = link->next)
    {
        if (!link->note || link->key != key || !link->tie)
            continue;
        MoveToMeasure(view, link->measure);
        // Has to be asked before DeleteTie, which clears the end marks that this lookup with
        // create 0 depends on.
        TieLink* others =
            FindTieTargets(document, link->note, StaffOf(view), link->measure, voice, 0);
        bool another = false;
        for (TieLink* t = others; t; t = t->next)
            another = another || (t->note && t->note != note);
        FreeTieLinks(others);
        const std::uint8_t variant = gNewCurveVariant;
        // The remade tie keeps the side of the old one: a startDy of -3 gives 0 (above), 0 or more
        // gives 1 (below). It is read here because the tie is deleted on the next step.
        gNewCurveVariant = link->tie->startDy >= 0 ? 1 : 0;
        DeleteTie(link->tie, view, redraw);
        if (another)
        {
            TieObject made;
            made.Insert(view, reinterpret_cast<ObjectValue>(link->note), 0, 0);
        }
        gNewCurveVariant = variant;
    }
    RestoreViewLocation(&saved);
    FreeTieLinks(sources);
    // Links with another key were passed over, so a source may remain. The view is back at the
    // note by now, which this second lookup needs for its measure.
    if (note->tieEnds)
    {
        TieLink* left = FindTieSources(document, note, StaffOf(view), MeasureOf(view), voice, 0);
        if (!left)
            ClearTieEnd(note);
        FreeTieLinks(left);
    }
    MarkViewsGripsStale(document);
    return 1;
}

namespace
{
int ToggleTie(ScoreView* view, TimedObject* note)
{
    // Only a start mark together with a tie object counts as tied. With just one of the two, the
    // note is treated as untied and gets a fresh tie.
    if (note->tieStarts && NoteTie(note))
    {
        RemoveNoteTie(view, note, !gRebuildingTies);
        return 0;
    }
    // Relies on DeleteTie taking the tie off the note's attached list; otherwise the same tie
    // would be found again without end. During a rebuild this is where the old tie goes.
    while (ScoreObject* stray = NoteTie(note))
        DeleteTie(static_cast<TieObject*>(stray), view, !gRebuildingTies);
    TieObject prototype;
    ScoreObject* made = prototype.Insert(view, reinterpret_cast<ObjectValue>(note), 0, 0);
    if (!made)
    {
        note->tieStarts = 0;
        return 0;
    }
    // The tie reaches into the next measure.
    InvalidateMeasureOf(view, MeasureOf(view));
    InvalidateMeasureOf(view, MeasureOf(view) + 1);
    return 1;
}
} // namespace

int ToggleNoteTie(ScoreView* view, ScoreObject* object, int)
{
    TimedObject* note = AsTimed(object);
    if (!note || !view || !view->document)
        return 0;
    SetDocumentModified(view->document);
    // The curve's side follows the cursor (the pen arches below), except
    // while the ties of a chord are made again or the player records.
    const std::uint8_t variant = gNewCurveVariant;
    // In a rebuild RebuildOneChord has already chosen the side, and the cursor must not override
    // it.
    if (!gRebuildingTies && !gPlayer.recording)
        gNewCurveVariant = gPenCursor && win::GetCursor() == gPenCursor ? 1 : 0;
    const int made = ToggleTie(view, note);
    gNewCurveVariant = variant;
    return made;
}

// The upper half arches up and the lower half down; in an odd chord the middle note goes by its
// place. With n = 3, note 1 gives 1 and note 3 gives 0, while note 2 gives 1 at position -4 or
// less and 0 at -3. With n = 4, notes 1 and 2 give 1, notes 3 and 4 give 0.
int ChordTieArchesUp(int count, int n, int staffPosition)
{
    if (n % 2 == 1 && count == n / 2 + 1)
        return staffPosition <= kMiddleLine ? 1 : 0;
    return count <= n / 2 ? 1 : 0;
}

namespace
{
// Starts at voice 1, so a measure that uses voice 0 alone gives false, as does a null cell.
bool OtherVoicesUsed(StaffMeasure* cell)
{
    for (int v = 1; cell && v < StaffMeasure::kVoices; ++v)
        if (cell->FirstInVoice(v))
            return true;
    return false;
}

// Whether the single tie of a chord arches up.
bool SingleTieUp(ScoreView* view, TimedObject* note, int voice)
{
    // Only the first target decides. Freeing the list releases the links, not the notes, so target
    // stays usable.
    TieLink* targets =
        FindTieTargets(view->document, note, StaffOf(view), MeasureOf(view), voice, 0);
    TimedObject* target = targets ? targets->note : nullptr;
    FreeTieLinks(targets);
    if (!target)
        return !note->stemUp;
    // With several voices the voice alone decides: 0 and 2 arch up, the others down. Otherwise the
    // tie goes down only when both stems point up; one stem up and one down gives up.
    if (OtherVoicesUsed(view->location.staffMeasure))
        return voice == 0 || voice == 2;
    return !(note->stemUp && target->stemUp);
}

void RebuildOneChord(ScoreView* view, TimedObject* first, int voice)
{
    // The total has to be known before the first tie is made, because ChordTieArchesUp splits the
    // chord by it.
    int n = 0;
    for (ScoreObject* o = first; o; o = NextChordNote(o))
        if (AsTimed(o) && AsTimed(o)->tieStarts)
            ++n;
    int count = 0;
    for (ScoreObject* o = first; o; o = NextChordNote(o))
    {
        TimedObject* note = AsTimed(o);
        if (!note)
            break;
        // A note that continues a tie does not show its accidental, so the code is moved aside. On
        // a second rebuild accidentalCode is already 0 and the stored value survives.
        if (note->tieEnds && note->accidentalCode)
        {
            note->tieHiddenAccidental = note->accidentalCode;
            note->accidentalCode = 0;
        }
        if (!note->tieStarts)
            continue;
        ++count;
        const bool up = n == 1 ? SingleTieUp(view, note, voice)
                               : ChordTieArchesUp(count, n, note->staffPosition);
        gNewCurveVariant = up ? 0 : 1;
        // With the mark cleared, ToggleTie takes its making branch and drops the old tie as a
        // stray; left set, the toggle would untie the note.
        note->tieStarts = 0;
        const std::uint8_t rebuilding = gRebuildingTies;
        gRebuildingTies = 1;
        ToggleNoteTie(view, note, voice);
        gRebuildingTies = rebuilding;
        MarkViewsGripsStale(view->document);
    }
}
} // namespace

void RebuildChordTies(ScoreView* view, ScoreObject* note, int voice, int allFollowing)
{
    if (!view || !view->document || !IsNoteOrRest(note))
        return;
    // RebuildOneChord leaves gNewCurveVariant at the side of its last tie, so it is restored here,
    // once for all chords.
    const std::uint8_t variant = gNewCurveVariant;
    for (ScoreObject* chord = FirstChordNote(note); chord && IsNoteOrRest(chord);
         chord = NextAfterChord(chord))
    {
        RebuildOneChord(view, static_cast<TimedObject*>(chord), voice);
        if (!allFollowing)
            break;
    }
    gNewCurveVariant = variant;
}

int FlagNoteSlurs(ScoreObject* note, ScoreView* view, int start, int end, int shape)
{
    int any = 0;
    // Settling a slur may move its parts to other notes: the slurs are
    // gathered before any is changed.
    std::vector<SlurObject*> slurs;
    for (ScoreObject* o = FirstAttachedObject(note); o; o = o->next)
        if (o->typeId == ObjectType::Slur)
            slurs.push_back(static_cast<SlurObject*>(o));
    for (SlurObject* slur : slurs)
    {
        // The flags are kept on the partner of an end part, so the end part's own are cleared.
        // Without a view no partner can be looked up and the end part is skipped.
        if (slur->IsEndPart())
        {
            slur->update = slur->flip = slur->direction = 0;
            SlurObject* partner = view ? slur->FindPartner(view, note->Voice(view)) : nullptr;
            if (!partner)
                continue;
            slur = partner;
        }
        // Flags are only added, never cleared: with update already 1 and start 0 it stays 1, and
        // the result is 1 even if nothing was asked for.
        slur->update = static_cast<std::uint8_t>(slur->update || start);
        slur->flip = static_cast<std::uint8_t>(slur->flip || end);
        slur->direction = static_cast<std::uint8_t>(slur->direction || shape);
        if (slur->update || slur->flip || slur->direction)
            any = 1;
        // The change that flags the slur settles it too.
        if (view)
            slur->Refresh(view);
    }
    return any;
}

int CollectChordAccents(ScoreObject* note, ChordAccentPair* pairs, int max)
{
    int count = 0;
    // Both loops check max, so pairs needs room for max entries and whatever would follow is
    // dropped silently. Entries come in chord order, then in attached order.
    for (ScoreObject* n = FirstChordNote(note); n && IsNoteOrRest(n) && count < max;
         n = NextChordNote(n))
    {
        for (ScoreObject* o = FirstAttachedObject(n); o && count < max; o = o->next)
            if (o->typeId == ObjectType::Accent || o->typeId == ObjectType::Line)
                pairs[count++] = ChordAccentPair{o, 0};
        if (!NextChordNote(n))
            break;
    }
    return count;
}
