/*
 * Cuts beams between neighbouring chords, deletes ties, and asks the layout code to place stems
 * and beams again. Links and flags are kept on each note of a chord, so a cut is written to the
 * whole chord on both sides before either side is laid out. The functions that walk staves move
 * the view's location as they go, because the chord-level cut reads the current staff measure from
 * the view, and they put the location back at the end. Inputs that are not notes or rests are
 * turned away before anything is changed.
 */
#include "notes/BeamServices.h"

#include "model/MeasureTimes.h"
#include "model/ObjectTypes.h"
#include "model/ScoreDocument.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "model/ObjectChains.h"
#include "notes/BeamGroupObject.h"
#include "notes/ChordNavigation.h"
#include "notes/TieObject.h"
#include "notes/TieServices.h"
#include "notes/TimedObject.h"
#include "render/AutoBeam.h"
#include "render/ChordFormat.h"
#include "view/ScoreView.h"
#include "view/ViewLocation.h"
#include "view/ViewServices.h"

#include <algorithm>

namespace
{
constexpr int kQuarterCode = 10;

// Starts at the chord's first note whichever note is passed, so callers may hand in any note of
// the chord.
void ForChord(ScoreObject* note, void (*apply)(TimedObject*))
{
    for (ScoreObject* n = FirstChordNote(note); n; n = NextChordNote(n))
        apply(static_cast<TimedObject*>(n));
}
} // namespace

void BreakBeamBetween(StaffMeasure* staffMeasure, ScoreView* view, ScoreObject* a, ScoreObject* b,
                      int voice)
{
    if (!IsNoteOrRest(a) || !IsNoteOrRest(b))
        return;
    // Codes fall as notes get shorter, so an eighth (9) passes and a quarter (10) is turned away.
    // The effective values are read here, before the tremolo that may affect them is undone.
    if (EffectiveNoteValue(a) >= kQuarterCode || EffectiveNoteValue(b) >= kQuarterCode)
        return;
    UndoTwoNoteTremolo(a, b);
    ForChord(a,
             [](TimedObject* t)
             {
                 t->nextInBeam = nullptr;
                 t->beamToNextMeasure = 0;
             });
    ForChord(b,
             [](TimedObject* t)
             {
                 t->previousInBeam = nullptr;
                 t->beamFromPreviousMeasure = 0;
             });
    // B's group now starts in B's measure.
    auto* bFirst = static_cast<TimedObject*>(FirstChordNote(b));
    // Kept in a local because the first pass of the loop changes this very field. With offsets 1,
    // 1, 2 from B onward, 1 is taken from each and they become 0, 0, 1. A chord linked to itself
    // ends the walk.
    const int offset = bFirst->beamStartOffset;
    if (offset != 0)
        for (TimedObject* c = bFirst; c; c = c->nextInBeam && c->nextInBeam != c
                                                ? static_cast<TimedObject*>(c->nextInBeam)
                                                : nullptr)
            for (ScoreObject* n = c; n; n = NextChordNote(n))
                static_cast<TimedObject*>(n)->beamStartOffset =
                    static_cast<std::int8_t>(static_cast<TimedObject*>(n)->beamStartOffset - offset);
    // Both layouts wait until links, flags and offsets are final, since A and B now belong to
    // separate groups.
    LayoutChordOrGroup(staffMeasure, view, a, voice);
    LayoutChordOrGroup(staffMeasure, view, b, voice);
}

void BreakBeamAt(StaffMeasure* staffMeasure, ScoreView* view, ScoreObject* a, ScoreObject* b,
                 int voice)
{
    // The same tests as in BreakBeamBetween come first, so a pair that would be refused there
    // invalidates nothing.
    if (!IsNoteOrRest(a) || !IsNoteOrRest(b))
        return;
    if (EffectiveNoteValue(a) >= kQuarterCode || EffectiveNoteValue(b) >= kQuarterCode)
        return;
    // The group is looked up and its area taken while A and B are still linked; after the cut the
    // old extent could no longer be had from it. Without a view there is nothing to invalidate.
    if (BeamGroupObject* group = view ? FindBeamGroup(view, a) : nullptr)
    {
        const win::RECT area = group->Area();
        group->InvalidateArea(view, &area);
    }
    BreakBeamBetween(staffMeasure, view, a, b, voice);
}

void CutTiesAndBeamsOfChord(ScoreView* view, ScoreObject* chordNote, int redraw, int voice)
{
    if (!IsNoteOrRest(chordNote))
        return;
    auto* first = static_cast<TimedObject*>(FirstChordNote(chordNote));
    // Ties go from every note before the beam is looked at, so a chord without a beam still loses
    // its ties. The inner loop ends only when NoteTie finds none, and so relies on DeleteTie
    // taking the tie out of the note's list.
    for (ScoreObject* n = first; n && IsNoteOrRest(n); n = NextChordNote(n))
    {
        // Each deletion changes the list: look again from its start.
        while (ScoreObject* tie = NoteTie(n))
            DeleteTie(static_cast<TieObject*>(tie), view, redraw);
        if (!NextChordNote(n))
            break;
    }
    // A link to the chord itself counts as no next chord; left in place, it would make the chord
    // its own partner in the cut below.
    if (first->nextInBeam == first)
        first->nextInBeam = nullptr;
    auto* next = first->nextInBeam;
    if (!next)
        return;
    // The group object goes while the links still describe the whole beam; the cut then splits the
    // chords it covered.
    DeleteNoteBeamGroup(view, first, 0);
    if (view && view->location.staffMeasure)
        BreakBeamBetween(view->location.staffMeasure, view, first, next, voice);
    else
        BreakBeamBetween(nullptr, view, first, next, voice);
    // One group was deleted but two runs of chords remain, so each side gets its own. Without
    // redraw the caller is left with no group for either.
    if (redraw)
    {
        CreateBeamGroup(view, first, voice, 0, 0);
        CreateBeamGroup(view, next, voice, 0, 0);
    }
}

void CutTiesAndBeamsAtBarline(ScoreView* view, int measure)
{
    if (!view || !view->document)
        return;
    ScoreDocument* document = view->document;
    ViewLocation saved;
    SaveViewLocation(&saved, view);
    for (int staff = 1; staff <= document->staffCount; ++staff)
    {
        // CutTiesAndBeamsOfChord takes its staff measure from the view's location, so the view has
        // to stand at this staff before the voices are handled.
        SetViewLocationInSystem(view, SystemOfMeasure(view, measure), staff, measure);
        StaffMeasure* cell = StaffMeasureAt(document, staff, measure);
        for (int voice = 0; cell && voice < StaffMeasure::kVoices; ++voice)
        {
            ScoreObject* last = cell->FirstInVoice(voice);
            if (!IsNoteOrRest(last))
                continue;
            // Stops at the first object that is neither note nor rest, which makes the result the
            // end of the voice's leading run of notes and rests.
            while (IsNoteOrRest(last->next))
                last = last->next;
            CutTiesAndBeamsOfChord(view, FirstChordNote(last), 0, voice);
        }
    }
    RestoreViewLocation(&saved);
}

void AutoBeamFrom(StaffMeasure* staffMeasure, ScoreView* view, ScoreObject* note, int voice)
{
    AutoBeamGroupsFrom(staffMeasure, view, note, voice);
}

void RelayoutBeamGroup(StaffMeasure* staffMeasure, ScoreView* view, ScoreObject* note, int voice)
{
    LayoutChordOrGroup(staffMeasure, view, note, voice);
}

void RelayoutVoiceFrom(StaffMeasure* staffMeasure, ScoreView* view, ScoreObject* note, int voice)
{
    // A voice holds far fewer chords than this.
    constexpr int kMaxChords = 4096;
    ScoreObject* chord = IsNoteOrRest(note) ? FirstChordNote(note) : nullptr;
    for (int i = 0; chord && i < kMaxChords; ++i)
    {
        // A group is laid out whole at its first chord met here.
        const auto* timed = static_cast<TimedObject*>(chord);
        // The starting chord is laid out even in mid-beam, because its group's first chord lies
        // behind the walk. Started at the second of four beamed chords, the group is laid out
        // once, chords three and four are skipped, and the next layout is at the chord after the
        // beam.
        if (chord == FirstChordNote(note) || !timed->previousInBeam ||
            timed->previousInBeam == timed)
            RelayoutBeamGroup(staffMeasure, view, chord, voice);
        ScoreObject* next = NextAfterChord(LastChordNote(chord));
        chord = IsNoteOrRest(next) ? FirstChordNote(next) : nullptr;
    }
}

void RelayoutNotesInRange(ScoreView* view, int firstStaff, int lastStaff, int firstMeasure,
                          int lastMeasure, int)
{
    // Forced stems are set by whoever forces them; nothing to compute.
    if (!view || !view->document || gIsForceStemUD != 0)
        return;
    ScoreDocument* document = view->document;
    ViewLocation saved;
    SaveViewLocation(&saved, view);
    // The voice mask and current voice are overwritten for each voice below, so both are kept
    // apart from the saved location and written back before it is restored.
    const std::uint8_t savedMask = view->voiceMask;
    const std::uint8_t savedVoice = view->location.currentVoice;
    // Low bounds are raised to 1, so measures 0 to 3 run as 1, 2, 3. High bounds are not limited;
    // places without a staff measure are skipped.
    for (int staff = std::max(firstStaff, 1); staff <= lastStaff; ++staff)
        for (int measure = std::max(firstMeasure, 1); measure <= lastMeasure; ++measure)
        {
            StaffMeasure* cell = StaffMeasureAt(document, staff, measure);
            if (!cell)
                continue;
            SetViewLocation(view, staff, measure);
            for (int voice = 0; voice < StaffMeasure::kVoices; ++voice)
            {
                view->location.currentVoice = static_cast<std::uint8_t>(voice);
                // One bit per voice: voice 2 gives mask 4, so only that voice is selected during
                // its layout.
                view->voiceMask = static_cast<std::uint8_t>(1u << voice);
                // Heads of the whole voice are placed before any stem or beam, since laying out a
                // group at its first chord also involves chords further along.
                for (ScoreObject* o = cell->FirstInVoice(voice); o; o = o->next)
                    if (o->typeId == ObjectType::Note)
                        PlaceChordNoteHeads(o);
                for (ScoreObject* o = cell->FirstInVoice(voice); o; o = o->next)
                {
                    // The cast is made before the type is known; t is read only after IsNoteOrRest
                    // has accepted the object.
                    auto* t = static_cast<TimedObject*>(o);
                    // One layout per chord; a beamed chord's group is laid
                    // out from its first chord.
                    if (IsNoteOrRest(o) && FirstChordNote(o) == o && !t->previousInBeam)
                        RelayoutBeamGroup(cell, view, o, voice);
                }
            }
        }
    view->voiceMask = savedMask;
    view->location.currentVoice = savedVoice;
    RestoreViewLocation(&saved);
}
