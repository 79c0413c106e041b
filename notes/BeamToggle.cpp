/*
 * Toggles the beam between two neighbouring chords, handled as a pair with A on the left and B on
 * the right. ToggleBeamAtNote picks A, FindB and MatchGraceKinds settle B, and TogglePair then
 * joins the pair, breaks its secondary beams or splits it, depending on the link from A to B and
 * the marks already set. Group objects are deleted before links change and created afterwards,
 * with the view standing at the measure where the group begins. When beaming to rests is off, the
 * pair steps along a run of rests, so one command and one undo step cover the whole run.
 */
#include "notes/BeamToggle.h"

#include "model/MeasureColumn.h"
#include "model/MeasureTimes.h"
#include "model/ObjectChains.h"
#include "model/ScoreDocument.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "notes/BeamGroups.h"
#include "notes/BeamServices.h"
#include "notes/ChordNavigation.h"
#include "notes/NoteDuration.h"
#include "notes/RestPlacement.h"
#include "notes/TieServices.h"
#include "notes/TimedObject.h"
#include "render/AutoBeam.h"
#include "shell/Options.h"
#include "view/CurrentPage.h"
#include "view/ScoreView.h"
#include "view/ScoreViewMessages.h"
#include "view/ViewServices.h"
#include "win/window.h"

namespace
{
// Smaller codes are shorter notes: above kEighth means a quarter or longer, and up to kSixteenth
// means a sixteenth or shorter.
constexpr int kEighth = 9;
constexpr int kSixteenth = 8;
constexpr int kQuarter = 10;
constexpr int kHalf = 11;
// A run of rests is crossed in at most this many passes.
constexpr int kMaxPasses = 256;
// The accents and lines of a chord looked through for a tremolo accent.
constexpr int kMarksLooked = 8;
constexpr int kFirstTremoloGlyph = 213;
constexpr int kLastTremoloGlyph = 215;

TimedObject* BeamToggleTimed(ScoreObject* object)
{
    return static_cast<TimedObject*>(object);
}

// Reduces any note to its chord's first note, and anything else to null. Pairs are built from
// these results, which lets chords be compared by pointer.
TimedObject* Chord(ScoreObject* object)
{
    return IsNoteOrRest(object) ? BeamToggleTimed(FirstChordNote(object)) : nullptr;
}

// Begins at the note given and does not look back, so it must be passed the chord's first note to
// reach them all.
template <typename Apply> void BeamToggleForChord(TimedObject* chord, Apply apply)
{
    for (ScoreObject* n = chord; n; n = NextChordNote(n))
        apply(BeamToggleTimed(n));
}

bool IsRest(const TimedObject* chord)
{
    return chord && chord->typeId == ObjectType::Rest;
}

bool InBeam(const TimedObject* chord)
{
    return chord->previousInBeam || chord->nextInBeam;
}

struct Pair
{
    TimedObject* a = nullptr;
    TimedObject* b = nullptr;
    StaffMeasure* cellA = nullptr;
    StaffMeasure* cellB = nullptr;
    bool acrossBarline = false;
};

// The chord before the current one: in its measure, else the beam's chord
// across the barline, else the voice's last chord of the previous measure.
TimedObject* ChordBefore(TimedObject* chord, ScoreView* view, int voice)
{
    if (ScoreObject* before = PreviousChord(chord))
        return Chord(before);
    if (chord->beamFromPreviousMeasure && chord->previousInBeam)
        return Chord(chord->previousInBeam);
    return Chord(PreviousChordAcrossMeasures(chord, view, voice));
}

// B: the next chord in A's beam, else the next chord of the voice, else
// (for an ordinary chord ending at the barline) the next measure's first.
bool FindB(Pair& p, int voice)
{
    TimedObject* a = p.a;
    // An existing link wins over the order in the voice, so a beam that is already there, even
    // over a barline, is found again and can be split.
    if (a->nextInBeam)
    {
        p.b = Chord(a->nextInBeam);
        p.cellB = StaffMeasureHolding(p.b);
        p.acrossBarline = p.cellB != p.cellA;
        return p.b != nullptr;
    }
    // Whatever follows in the measure decides: if it is not a note or rest, the pair is refused
    // and the next measure is not tried.
    if (ScoreObject* next = NextAfterChord(LastChordNote(a)))
    {
        p.b = Chord(next);
        p.cellB = p.cellA;
        return p.b != nullptr;
    }
    const MeasureColumn* column = p.cellA->column;
    // A must reach the end of its measure. In a measure of length 400, a chord at tick 350 lasting
    // 50 qualifies, while one at 300 lasting 50 ends at 350 and is refused.
    if (a->IsGrace() || !column || a->tick + NoteLayoutDuration(a) < column->length)
        return false;
    Staff* staff = p.cellA->staff;
    StaffMeasure* next = staff && column ? staff->MeasureAt(column->index + 1) : nullptr;
    p.b = next ? Chord(next->FirstInVoice(voice)) : nullptr;
    if (!p.b || p.b->durationCode > kEighth)
        return false;
    p.cellB = next;
    p.acrossBarline = true;
    return true;
}

// An ordinary chord passes over grace chords; grace pairs only with grace.
bool MatchGraceKinds(Pair& p)
{
    if (p.a->IsGrace())
        return p.b->IsGrace();
    // Running out of chords while skipping leaves B null, which refuses the pair.
    while (p.b && p.b->IsGrace() && p.cellB)
    {
        ScoreObject* next = NextAfterChord(LastChordNote(p.b));
        p.b = Chord(next);
    }
    return p.b != nullptr;
}

// Whether a tremolo accent is among the first marks of the chord.
bool HasTremoloAccent(TimedObject* chord)
{
    ChordAccentPair marks[kMarksLooked];
    const int count = CollectChordAccents(chord, marks, kMarksLooked);
    for (int i = 0; i < count; ++i)
    {
        const int glyph = marks[i].object->GlyphChar();
        if (marks[i].object->typeId == ObjectType::Accent && glyph >= kFirstTremoloGlyph &&
            glyph <= kLastTremoloGlyph)
            return true;
    }
    return false;
}

bool RefusedByValue(const Pair& p)
{
    // Only A's code is compared with the half note; B qualifies by having the same layout
    // duration, and neither may already carry a tremolo.
    const bool tremoloCandidate = !p.a->tremolo && !p.b->tremolo && p.a->durationCode == kHalf &&
                                  NoteLayoutDuration(p.a) == NoteLayoutDuration(p.b);
    // A half-note pair joins only as a two-note tremolo, with a tremolo
    // accent on A; the join then makes the tremolo.
    if (tremoloCandidate)
        return !HasTremoloAccent(p.a);
    // Only A's value is tested here. JoinBeamGroups can still turn the pair down, which Join
    // notices by the missing link.
    return EffectiveNoteValue(p.a) >= kQuarter;
}

void SetBreak(TimedObject* chord, bool on)
{
    BeamToggleForChord(chord, [on](TimedObject* n) { n->breakSecondaryBeams = on ? 1 : 0; });
}

void Join(ScoreView* view, Pair& p, int voice)
{
    // A leftover secondary break on B would otherwise still cut the inner beams of the newly
    // joined group.
    SetBreak(p.b, false);
    DeleteNoteBeamGroup(view, p.a, 1);
    DeleteNoteBeamGroup(view, p.b, 1);
    // The barline marks are set before JoinBeamGroups runs and taken back below if A does not end
    // up linked to B.
    if (p.acrossBarline)
    {
        BeamToggleForChord(p.a, [](TimedObject* n) { n->beamToNextMeasure = 1; });
        BeamToggleForChord(p.b, [](TimedObject* n) { n->beamFromPreviousMeasure = 1; });
    }
    JoinBeamGroups(p.cellA, view, p.a, p.b, voice, 1);
    if (p.a->nextInBeam != p.b && p.acrossBarline)
    {
        // Refused: the barline marks go again.
        BeamToggleForChord(p.a, [](TimedObject* n) { n->beamToNextMeasure = 0; });
        BeamToggleForChord(p.b, [](TimedObject* n) { n->beamFromPreviousMeasure = 0; });
    }
    // The beam may begin in an earlier measure than A, so the view is moved to the first chord's
    // staff measure before the group is created.
    StandAtStaffMeasure(view, StaffMeasureHolding(FirstChordOfBeam(p.a)));
    CreateBeamGroup(view, p.a, voice, 0, 1);
}

// Both sides need another chord, and the chords must be sixteenths or shorter. In a beam of four
// sixteenths, toggling between the second and third breaks only the secondary beams; doing it
// again finds B's mark set and splits the beam. Between the first and second, A has no previous
// chord, so the split comes at once.
bool BreaksSecondaryOnly(const Pair& p)
{
    const TimedObject* after = p.b->nextInBeam;
    return gToggleSecondaryBeams && !p.b->breakSecondaryBeams && p.a->durationCode <= kSixteenth &&
           p.b->durationCode <= kSixteenth && p.a->previousInBeam && after &&
           after->durationCode <= kSixteenth;
}

// A and B share one group until the cut, so a single deletion through A is enough. B's break mark
// is cleared because B now starts a beam of its own. Two groups are then created, each with the
// view at its own measure.
void Split(ScoreView* view, Pair& p, int voice)
{
    DeleteNoteBeamGroup(view, p.a, 1);
    SetBreak(p.b, false);
    BreakBeamBetween(p.cellA, view, p.a, p.b, voice);
    StandAtStaffMeasure(view, StaffMeasureHolding(FirstChordOfBeam(p.a)));
    CreateBeamGroup(view, p.a, voice, 0, 1);
    StandAtStaffMeasure(view, p.cellB);
    CreateBeamGroup(view, p.b, voice, 0, 1);
}

// Looks no further than the objects of this measure. It tells whether a run of rests leads to a
// note, so that trailing rests are not joined for nothing.
bool NonRestAfter(TimedObject* chord)
{
    for (TimedObject* c = Chord(NextAfterChord(LastChordNote(chord))); c;
         c = Chord(NextAfterChord(LastChordNote(c))))
        if (!IsRest(c))
            return true;
    return false;
}

bool NonRestBefore(TimedObject* chord)
{
    for (TimedObject* c = Chord(PreviousChord(chord)); c; c = Chord(PreviousChord(c)))
        if (!IsRest(c))
            return true;
    return false;
}

// One pair: 1 when it was handled, 0 when it was refused.
int TogglePair(ScoreView* view, Pair& p, int voice)
{
    // Comes first because each later test reads B, which may be null until both calls have
    // succeeded.
    if (!FindB(p, voice) || !MatchGraceKinds(p))
        return 0;
    if (!gBeamToRests && IsRest(p.a) && !InBeam(p.a))
        return 0;
    if (RefusedByValue(p))
        return 0;
    if (p.a->nextInBeam != p.b)
        Join(view, p, voice);
    else if (BreaksSecondaryOnly(p))
    {
        if (!p.a->breakSecondaryBeams)
            SetBreak(p.b, true);
        // The chords stay linked as before, so the group is kept and only drawn again.
        RepaintNoteBeamGroup(view, p.a);
    }
    else
        Split(view, p, voice);
    SetDocumentModified(view->document);
    return 1;
}
} // namespace

void ToggleBeamAtNote(ScoreObject* note, ScoreView* view, int towardPrevious, int voice)
{
    TimedObject* current = Chord(note);
    if (!current || !view || !view->document)
        return;
    // Leaves before the focus is ended and before an undo step is opened, so this refusal has no
    // effect on the view.
    if (!gBeamToRests && IsRest(current) && !InBeam(current))
        return;
    BeamToggleTimed(note)->ReleaseDragImage();
    // The edit in progress is closed first, which keeps it out of the undo step opened next.
    ScoreView::EndChangeAndUnfocus(view, 11, 29, 6);
    ScoreView::BeginUndoStep(view, 7, 0, 0);
    // Going back, the current chord takes the part of B and the chord before it becomes A.
    TimedObject* a = towardPrevious ? ChordBefore(current, view, voice) : current;
    for (int pass = 0; a && pass < kMaxPasses; ++pass)
    {
        if (a->IsGrace() != current->IsGrace() || (towardPrevious && a->durationCode > kEighth))
            break;
        // Built afresh on each pass, since a step along the run may cross a barline and change A's
        // staff measure.
        Pair p;
        p.a = a;
        p.cellA = StaffMeasureHolding(a);
        if (!p.cellA)
            break;
        // Read before the toggle, because a split clears this link. It records whether the command
        // is splitting or joining.
        const bool linked = a->nextInBeam != nullptr;
        if (!TogglePair(view, p, voice) || gBeamToRests)
            break;
        // A run of rests is joined or split with one command.
        if (towardPrevious && IsRest(a) && (linked || NonRestBefore(a)))
            a = ChordBefore(a, view, voice);
        else if (!towardPrevious && IsRest(p.b) && (linked || NonRestAfter(p.b)))
            a = p.b;
        else
            break;
    }
    // Every way out of the loop arrives here, so the undo step is closed even when the first pair
    // was refused.
    ScoreView::EndUndoStep(view, 11, 0, 6);
    win::PostMessage(view->window, WM_VIEW_EDIT_DONE, 0, 0);
    RefreshCursorPosition();
}
