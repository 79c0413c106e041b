/*
 * Carries out the note commands on the notes and rests under the marquee, or on the one note whose
 * handle is active. NoteCommand looks up the command's undo codes, opens an undo step, lets
 * RunNoteCommand pick the change and closes the step with those codes. The changes work on a list
 * gathered beforehand, because the walk that finds the objects moves the view as it goes; StandAt
 * brings the view back to an entry's measure before calls that work on the current one. Each
 * change tells NoteCommand whether to mark the document modified. Values chosen in dialogs come
 * back through globals.
 */
#include "model/ObjectChains.h"
#include "model/ObjectList.h"
#include "model/ObjectTypes.h"
#include "model/ScoreDocument.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "notes/BeamGroupObject.h"
#include "notes/BeamGroups.h"
#include "notes/BeamServices.h"
#include "notes/ChordNavigation.h"
#include "notes/SpellingEnharmonic.h"
#include "notes/TimedObject.h"
#include "notes/TransposeSlurs.h"
#include "render/ChordFormat.h"
#include "notes/NoteCommands.h"
#include "render/SelectionGrip.h"
#include "notes/NoteSettingsDialog.h"
#include "notes/Transposition.h"
#include "shell/NoteHeadDialogs.h"
#include "shell/NoteMidiDialogs.h"
#include "view/MarqueeObject.h"
#include "view/MarqueeSelection.h"
#include "win/dialog.h"
#include "view/ScoreView.h"
#include "view/ViewLocation.h"
#include "view/ViewServices.h"

#include <vector>

namespace
{

// A run of command ids, both ends included, that share their undo codes. The rows do not overlap,
// so their order does not matter. NoteCommand refuses an id that has no row here before anything
// runs.
struct UndoCodesRow
{
    std::uint32_t first;
    std::uint32_t last;
    std::uint8_t codes[3];
};

// The undo codes each note command ends its step with.
constexpr UndoCodesRow kNoteCommandUndoCodes[] = {
    {40158, 40160, {18, 0, 5}}, {40161, 40161, {10, 0, 5}}, {40162, 40163, {7, 0, 6}},
    {40348, 40349, {11, 0, 16}}, {40352, 40352, {8, 0, 13}}, {40353, 40353, {19, 0, 5}},
    {40354, 40354, {20, 0, 6}}, {40355, 40355, {9, 0, 8}},  {40356, 40356, {8, 0, 8}},
    {40357, 40357, {10, 0, 8}}, {42054, 42055, {11, 0, 8}}, {42056, 42056, {7, 0, 8}},
    {42102, 42102, {7, 0, 8}},  {40415, 40415, {21, 0, 6}}, {40370, 40370, {22, 0, 6}},
    {40371, 40371, {23, 0, 6}}, {40426, 40426, {24, 0, 6}}, {40452, 40452, {20, 0, 6}},
    {42103, 42103, {7, 0, 6}},  {42145, 42146, {7, 0, 7}},  {42147, 42148, {20, 0, 7}},
    {42163, 42176, {15, 0, 1}}, {42177, 42186, {10, 0, 5}}, {42214, 42214, {7, 0, 6}},
};

// The automatic-formatting bit "Slash Grace Notes" of the document.
constexpr std::uint8_t kSlashGraceNotes = 0x10;
// The ids from here to kCueSize are consecutive, and the distance from kNormalSize is the size
// stored in the note: 40158 gives 0, 40159 gives 1 and 40160 gives 2.
constexpr std::uint32_t kNormalSize = 40158;
constexpr std::uint32_t kCueSize = 40160;
constexpr std::uint32_t kNoteHeadDialog = 40161;
constexpr std::uint32_t kStaccato = 40162;
constexpr std::uint32_t kLegato = 40163;
constexpr std::uint32_t kFanLeft = 40348;
constexpr std::uint32_t kFanRight = 40349;
constexpr std::uint32_t kFlipStem = 40352;
constexpr std::uint32_t kEnharmonic = 40353;
constexpr std::uint32_t kTransposeDialog = 40354;
constexpr std::uint32_t kHideSound = 40355;
constexpr std::uint32_t kHideStem = 40356;
constexpr std::uint32_t kHideHead = 40357;
constexpr std::uint32_t kHideBeams = 42054;
constexpr std::uint32_t kHideLowestBeam = 42055;
constexpr std::uint32_t kHideAll = 42056;
constexpr std::uint32_t kHideUnhide = 42102;
constexpr std::uint32_t kKeyVelocityDialog = 40415;
constexpr std::uint32_t kAttackDialog = 40370;
constexpr std::uint32_t kReleaseDialog = 40371;
constexpr std::uint32_t kTimbreDialog = 40426;
constexpr std::uint32_t kCrossStaffDialog = 40452;
constexpr std::uint32_t kMoveLeft = 42145;
constexpr std::uint32_t kMoveRight = 42146;
constexpr std::uint32_t kMoveUp = 42147;
constexpr std::uint32_t kMoveDown = 42148;
// Two runs of seven ids, first the intervals above and then those below. AddIntervals derives the
// number of steps from the place within the run, so the ids must stay consecutive.
constexpr std::uint32_t kFirstIntervalAbove = 42163;
constexpr std::uint32_t kLastIntervalAbove = 42169;
constexpr std::uint32_t kLastIntervalBelow = 42176;
constexpr std::uint32_t kFirstNotehead = 42177;
constexpr std::uint32_t kLastNotehead = 42186;
// Subtracted from a notehead command to get the stored kind, so 42177 gives 19 and 42186 gives 28.
constexpr std::uint32_t kNoteheadBase = 42158;
constexpr std::uint32_t kSlashKey = 42214;

// Hide masks.
constexpr int kMaskSound = 1;
constexpr int kMaskHead = 2;
constexpr int kMaskStem = 4;
constexpr int kMaskBeams = 8;
constexpr int kMaskLowestBeam = 16;

// The size of a cue note, equal to kCueSize minus kNormalSize. The two must agree, or a note just
// set to cue size would not pass IsShortCue.
constexpr int kCueSizeClass = 2;
// The largest signed 16-bit value, passed as the end tick so that a slur rebuild covers the last
// measure to its end.
constexpr int kLastTick = 0x7FFF;

// One object of the walk and where it stands.
struct Selected
{
    TimedObject* object;
    // Staff and measure are copied from the view's location while the walk stands on the object,
    // so SetViewLocation can take them back unchanged.
    int staff;
    int measure;
    int voice;
};

// Runs the walk to its end and keeps what it yields, in walk order. The call with kWalkSingle
// starts the walk and already returns the first object; kWalkIdle asks for the next one. The walk
// is finished before any change is made, because its state is shared and a change that starts a
// walk of its own would replace it.
std::vector<Selected> CollectSelection(ScoreView* view)
{
    std::vector<Selected> out;
    for (ScoreObject* o = ScoreView::IterateMarqueeNotes(view, kWalkSingle); o;
         o = ScoreView::IterateMarqueeNotes(view, kWalkIdle))
        if (IsNoteOrRest(o))
            out.push_back({static_cast<TimedObject*>(o), view->location.staffIndex,
                           view->location.measureIndex, ScoreView::CurrentVoice(view)});
    return out;
}

bool IsNote(const Selected& s)
{
    return s.object->typeId == ObjectType::Note;
}

// The location is set only when staff or measure differ, so a run of notes in one measure costs
// one call at most. The voice is left alone, which is why callers hand it on as an argument.
void StandAt(ScoreView* view, const Selected& s)
{
    if (view->location.staffIndex != s.staff || view->location.measureIndex != s.measure)
        SetViewLocation(view, s.staff, s.measure);
}

bool IsFirstOfChord(TimedObject* o)
{
    return FirstChordNote(o) == o;
}

// The first chord of the note's beam, along the previous-in-beam links; a
// link to itself is cleared.
TimedObject* FirstChordOfBeam(TimedObject* note)
{
    // The search starts from the chord's first note. A chord with no previous link is its own
    // answer.
    TimedObject* chord = static_cast<TimedObject*>(FirstChordNote(note));
    if (chord->previousInBeam == chord)
        chord->previousInBeam = nullptr;
    // The second test stops at an earlier chord that links to itself, where the loop would
    // otherwise never end.
    while (chord->previousInBeam && chord->previousInBeam != chord)
        chord = chord->previousInBeam;
    return chord;
}

// Each note turns its own flag over, so a mixed selection stays mixed: staccato values 1 and 0
// become 0 and 1. Rests are passed over and do not count as a change.
bool ToggleFlag(std::vector<Selected>& selection, std::uint32_t command)
{
    bool changed = false;
    for (const Selected& s : selection)
        if (IsNote(s))
        {
            if (command == kStaccato)
                s.object->staccato ^= 1;
            else
                s.object->legato ^= 1;
            changed = true;
        }
    return changed;
}

// Acts on the group handed in, not on the selection, and keeps the fan on the group's first chord.
// Without a group or a first chord nothing changes.
bool Fan(BeamGroupObject* group, std::uint32_t command)
{
    TimedObject* first = group ? group->firstChord : nullptr;
    if (!first)
        return false;
    const int bit = command == kFanLeft ? 1 : 2;
    // The two directions cancel each other. From 0 the left command gives 1, and a second one
    // gives 0 again; the right command on 1 gives 3, which becomes 0 instead of switching straight
    // to 2.
    int fan = first->beamFan ^ bit;
    if (fan == 3)
        fan = 0;
    first->beamFan = static_cast<std::uint8_t>(fan);
    return true;
}

bool FlipStems(ScoreView* view, std::vector<Selected>& selection)
{
    bool changed = false;
    for (const Selected& s : selection)
    {
        if (!IsNote(s))
            continue;
        TimedObject* note = s.object;
        // A note linked to itself would look like a later chord of a beam to the next test and be
        // skipped, so the link is cleared first.
        if (note->previousInBeam == note)
            note->previousInBeam = nullptr;
        // A beam is turned from its start, so a note with an earlier chord in its beam is skipped
        // even when it is the only one selected.
        if (note->previousInBeam)
            continue;
        StandAt(view, s);
        // The wanted direction reaches the layout through two globals. They are set for this one
        // call and then put back, so later layouts are not forced by it.
        const std::uint8_t force = gForceStemDirection, forced = gForcedStemDirection;
        gForceStemDirection = 1;
        gForcedStemDirection = note->stemUp ? 0 : 1;
        RelayoutBeamGroup(view->location.staffMeasure, view, note, s.voice);
        gForceStemDirection = force;
        gForcedStemDirection = forced;
        changed = true;
    }
    return changed;
}

bool Respell(ScoreView* view, std::vector<Selected>& selection)
{
    bool changed = false;
    for (const Selected& s : selection)
        if (IsNote(s))
        {
            StandAt(view, s);
            // The call's result decides: if it declines for all the notes, the command counts as
            // having changed nothing.
            if (EnharmonicChange(view->location.staffMeasure, s.object, s.voice, false, false))
                changed = true;
        }
    return changed;
}

// The mask is one choice compared as a whole, not a set of bits to combine. Rests take part in
// hiding heads and beams, while sound and stem apply to notes only; a rest met with those two is
// passed over and is not a change.
bool HideToggle(std::vector<Selected>& selection, int mask)
{
    bool changed = false;
    for (const Selected& s : selection)
    {
        TimedObject* o = s.object;
        const bool note = IsNote(s);
        if (mask == kMaskBeams)
            o->beamsHidden ^= 1;
        else if (mask == kMaskLowestBeam)
            o->ownBeamBandHidden ^= 1;
        else if (mask == kMaskHead)
            o->hidden ^= 1;
        else if (note && mask == kMaskSound)
            o->soundHidden ^= 1;
        else if (note && mask == kMaskStem)
            o->stemHidden ^= 1;
        else
            continue;
        changed = true;
    }
    return changed;
}

// One direction is chosen for the whole selection, so a mixed one becomes uniform. If any object
// has hidden set, all are shown, otherwise all are hidden: values 0, 1, 0 become 0, 0, 0, and the
// next call makes them 1, 1, 1. The beam and stem flags follow this choice and are not consulted
// for it; soundHidden is not touched.
bool HideAll(std::vector<Selected>& selection)
{
    bool anyHidden = false;
    for (const Selected& s : selection)
        anyHidden = anyHidden || s.object->hidden;
    const std::uint8_t hide = anyHidden ? 0 : 1;
    for (const Selected& s : selection)
    {
        s.object->hidden = hide;
        s.object->beamsHidden = hide;
        s.object->ownBeamBandHidden = hide;
        if (IsNote(s))
            s.object->stemHidden = hide;
    }
    return !selection.empty();
}

bool ResetPositions(ScoreView* view, std::vector<Selected>& selection)
{
    bool changed = false;
    for (const Selected& s : selection)
    {
        // A chord is reset as a whole when its first note comes up, so its other notes are skipped
        // here. A chord whose first note is not selected keeps its positions.
        if (!IsFirstOfChord(s.object))
            continue;
        StandAt(view, s);
        for (ScoreObject* n = s.object; n; n = NextChordNote(n))
        {
            auto* t = static_cast<TimedObject*>(n);
            t->nudge = 0;
            // The pointer may be null or the marker kPlaceholderList, and neither may be walked as
            // a list. Attached objects are notified after the nudge is zero, so they see the
            // note's new position.
            if (t->attached && t->attached != kPlaceholderList)
                for (ScoreObject* a = t->attached->First(); a; a = a->next)
                    a->OnChanged(reinterpret_cast<ObjectValue>(view));
        }
        changed = true;
    }
    ScoreView::InvalidateCurrentMeasure(view);
    return changed;
}

bool Nudge(std::vector<Selected>& selection, int step)
{
    bool changed = false;
    for (const Selected& s : selection)
    {
        // The sum is formed as an int and checked before it is narrowed to eight bits: 127 plus 1
        // is refused instead of wrapping to -128. An object at the limit stays put while the
        // others still move.
        const int to = s.object->nudge + step;
        if (to < -128 || to > 127)
            continue;
        s.object->nudge = static_cast<std::int8_t>(to);
        changed = true;
    }
    return changed;
}

// A staff position moved by delta, unless it would leave the 8-bit range.
bool ShiftPosition(std::int8_t* position, int delta)
{
    const int to = *position + delta;
    if (to < -128 || to > 127)
        return false;
    *position = static_cast<std::int8_t>(to);
    return true;
}

// Both positions are tested before either is moved, so a cross-staff note cannot end with one
// shifted and the other left behind. The other staff's position counts only while crossStaff is
// set. A note at 127 with a delta of 1 would reach 128 and is held back.
bool NoteLeavesRange(const TimedObject* note, int delta)
{
    const int to = note->staffPosition + delta;
    const int cross = note->otherStaffPosition + delta;
    return to < -128 || to > 127 || (note->crossStaff && (cross < -128 || cross > 127));
}

// Called twice around a pitch change with the same range: first with after false while the notes
// still stand at their old places, then with after true and the shift that was applied. Staff
// numbers that yield no staff are skipped.
void RebuildSlurs(ScoreView* view, const SelectionRange& range, bool after, int shift)
{
    for (int staff = range.firstStaff; staff <= range.lastStaff; ++staff)
        if (Staff* s = view->document->StaffAt(staff))
        {
            if (after)
                RebuildTiesAndSlursInRange(s, view, range.firstMeasure, 0, range.lastMeasure,
                                           kLastTick, shift);
            else
                RebuildSlursInRange(s, view, range.firstMeasure, 0, range.lastMeasure, kLastTick);
        }
}

// Moves every selected note by delta staff positions (and its cross-staff
// position with it); dropAccidentals clears their accidentals. A note that
// would leave the 8-bit range stays where it is.
bool ShiftSelectedNotes(ScoreView* view, int delta, bool dropAccidentals)
{
    // Positions grow downward, so a positive delta lowers the notes. The extent comes from a
    // separate walk and is needed before the first slur pass; with nothing selected the function
    // leaves before any slur is touched.
    SelectionRange range;
    if (!ScoreView::SelectionExtent(view, &range))
        return false;
    RebuildSlurs(view, range, false, 0);
    bool changed = false;
    for (const Selected& s : CollectSelection(view))
    {
        if (!IsNote(s) || NoteLeavesRange(s.object, delta))
            continue;
        ShiftPosition(&s.object->staffPosition, delta);
        if (s.object->crossStaff)
            ShiftPosition(&s.object->otherStaffPosition, delta);
        // The transpositions by degree ask for this. The plain moves up and down do not, and leave
        // accidentalCode as it was.
        if (dropAccidentals)
            s.object->accidentalCode = 0;
        changed = true;
    }
    RebuildSlurs(view, range, true, delta);
    return changed;
}

bool SetNotehead(std::vector<Selected>& selection, int kind)
{
    bool changed = false;
    for (const Selected& s : selection)
        if (IsNote(s))
        {
            s.object->noteheadKind = static_cast<std::uint8_t>(kind);
            changed = true;
        }
    return changed;
}

// Add 2nd .. Octave: above the first note of each selected note's chord,
// below the last one, once per chord. The targets are found before any
// note is added, so an added note is never a target itself.
bool AddIntervals(ScoreView* view, std::vector<Selected>& selection, std::uint32_t command)
{
    // Intervals above count negative because positions grow downward: 42163 gives -1 and 42169
    // gives -7. Below, 42170 gives 1 and 42176 gives 7.
    const bool above = command <= kLastIntervalAbove;
    const int steps = above ? -static_cast<int>(command - kFirstIntervalAbove + 1)
                            : static_cast<int>(command - kLastIntervalAbove);
    std::vector<Selected> targets;
    for (const Selected& s : selection)
    {
        if (!IsNote(s))
            continue;
        ScoreObject* end = above ? FirstChordNote(s.object) : LastChordNote(s.object);
        if (!end || end->typeId != ObjectType::Note)
            continue;
        bool seen = false;
        for (const Selected& t : targets)
            seen = seen || t.object == end;
        // Several selected notes of one chord must not add several notes, hence the search among
        // the earlier targets. For an interval below, any selected note stands for its chord; for
        // one above, the chord counts only if its first note is itself selected.
        if (!seen && (!above || end == s.object))
            targets.push_back({static_cast<TimedObject*>(end), s.staff, s.measure, s.voice});
    }
    bool changed = false;
    for (const Selected& t : targets)
    {
        StandAt(view, t);
        // A target without a beam group is skipped, and the measure is invalidated only for a note
        // that was really added.
        BeamGroupObject* group = FindBeamGroup(view, t.object);
        if (group && AddChordInterval(view, group, t.object, steps, t.voice))
        {
            changed = true;
            ScoreView::InvalidateCurrentMeasure(view);
        }
    }
    return changed;
}

// Both conditions are needed for a slash: the cue size and a duration code strictly below the
// quarter's, so a quarter itself does not qualify.
bool IsShortCue(const TimedObject* note)
{
    return note->size == kCueSizeClass && note->durationCode < TimedObject::kQuarterCode;
}

bool ToggleSlash(std::vector<Selected>& selection)
{
    bool changed = false;
    for (const Selected& s : selection)
    {
        if (!IsNote(s))
            continue;
        // The slash belongs to the chord's first note, and the other notes are cleared. If that
        // first note is not a short cue note, the slash is set to 0 instead of being toggled, so
        // none lingers from an earlier size.
        auto* first = static_cast<TimedObject*>(FirstChordNote(s.object));
        first->cueSlash = IsShortCue(first) ? first->cueSlash ^ 1 : 0;
        for (ScoreObject* n = NextChordNote(first); n; n = NextChordNote(n))
            static_cast<TimedObject*>(n)->cueSlash = 0;
        changed = true;
    }
    return changed;
}

bool SetNoteSize(ScoreView* view, std::vector<Selected>& selection, int size, int voice)
{
    // Without a page that has a system no size is changed, since each change below ends in a
    // layout and a repaint.
    if (!view->location.page || !view->location.page->firstSystem)
        return false;
    bool changed = false;
    for (const Selected& s : selection)
    {
        // Grace notes keep their size whatever the command asks for.
        if (!IsNote(s) || s.object->IsGrace())
            continue;
        StandAt(view, s);
        TimedObject* chord = FirstChordOfBeam(s.object);
        const bool slash = (view->document->settings.engravingFlags & kSlashGraceNotes) != 0;
        for (ScoreObject* n = chord; n; n = NextChordNote(n))
        {
            auto* t = static_cast<TimedObject*>(n);
            t->size = static_cast<std::uint8_t>(size);
            // IsShortCue reads the size, so the new size must be stored first. Going to size 0
            // clears the slash; going to size 2 sets it when the document's option is on and the
            // note is short enough.
            t->cueSlash = slash && IsShortCue(t) ? 1 : 0;
        }
        RelayoutBeamGroup(view->location.staffMeasure, view, chord, voice);
        ScoreView::RepaintBeamGroup(view, chord);
        changed = true;
    }
    return changed;
}

// Runs the command on the selection; true when something changed.
// Every selected note (rests skipped) takes the change; true when any did.
template <typename Change>
bool ForEachNote(std::vector<Selected>& selection, Change change)
{
    bool changed = false;
    for (const Selected& s : selection)
        if (IsNote(s))
        {
            change(s.object);
            changed = true;
        }
    return changed;
}

bool NoteHeadFromDialog(ScoreView* view, std::vector<Selected>& selection)
{
    // The global remembers the last accepted choice between runs. Any result but OK puts the old
    // one back; that includes the reset, which changes the notes but not the remembered choice.
    const std::uint8_t remembered = gNoteHeadKind;
    const int result = RunNoteHeadDialog(view);
    // The stored kind is one above the dialog's, because 0 is what the reset writes: a choice of 4
    // is stored as 5.
    if (result == win::IDOK)
        return SetNotehead(selection, gNoteHeadKind + 1);
    gNoteHeadKind = remembered;
    if (result == kNoteHeadReset)
        return SetNotehead(selection, 0);
    return false;
}

bool DelayFromDialog(ScoreView* view, std::vector<Selected>& selection, bool attack)
{
    const Selected* first = nullptr;
    for (const Selected& s : selection)
        if (IsNote(s))
        {
            first = &s;
            break;
        }
    // The range must be set before the dialog opens. It is based on the first selected note, or on
    // null when only rests or nothing is selected, although the accepted value then goes to all
    // the selected notes.
    SetNoteDelayRange(first ? first->object : nullptr);
    if ((attack ? RunAttackOffsetDialog(view) : RunReleaseOffsetDialog(view)) != win::IDOK)
        return false;
    return ForEachNote(selection, [attack](TimedObject* n) {
        if (attack)
            n->attackDelay = gNoteMidiValues.attack;
        else
            n->releaseDelay = gNoteMidiValues.release;
    });
}

// Chromatic: whole measures of the staves under the marquee by semitones;
// staff degrees: the selected notes by steps, accidentals dropped.
bool TransposeFromDialog(ScoreView* view)
{
    if (RunTransposeDialog(view) != win::IDOK)
        return false;
    // One field holds semitones or staff degrees, depending on the mode. Positive steps raise the
    // notes, so the sign is turned round for staff positions: 2 steps become a delta of -2.
    const int steps = gNoteMidiValues.transposeSteps;
    if (gNoteMidiValues.transposeMode)
        return ShiftSelectedNotes(view, -steps, true);
    SelectionRange range;
    // The range is worked out from the marquee's rectangle, so the list gathered by RunNoteCommand
    // plays no part in this branch.
    if (!CollectObjectsInRect(view, &range, gMarqueeRect.left, gMarqueeRect.top, gMarqueeRect.right,
                              gMarqueeRect.bottom))
        return false;
    RebuildSlurs(view, range, false, 0);
    bool changed = false;
    for (int s = range.firstStaff; s <= range.lastStaff; ++s)
    {
        Staff* staff = view->document->staves[s];
        if (!staff)
            continue;
        for (int m = range.firstMeasure; m <= range.lastMeasure; ++m)
            if (TransposeNotesInMeasures(staff, 0xF, m, m, steps) > 0)
            {
                SetDocumentModified(view->document);
                changed = true;
            }
    }
    RebuildSlurs(view, range, true, -steps);
    return changed;
}

bool CrossStaffFromDialog(BeamGroupObject* group, ScoreView* view, std::vector<Selected>& selection)
{
    if (RunCrossStaffDialog(view) != win::IDOK)
        return false;
    TimedObject* firstChord = nullptr;
    for (const Selected& s : selection)
        if (IsNote(s))
        {
            // The beam to lay out again is found from the first selected note, before any note
            // changes staff.
            firstChord = FirstChordOfBeam(s.object);
            break;
        }
    if (!firstChord)
        return false;
    const int voice = group ? group->voice : ScoreView::CurrentVoice(view);
    // Only notes whose flag differs from the chosen value are toggled, which makes a mixed
    // selection uniform: with 1 chosen, flags 0, 1, 0 need two toggles.
    for (const Selected& s : selection)
        if (IsNote(s) && s.object->crossStaff != gNoteMidiValues.crossStaff)
        {
            StandAt(view, s);
            ToggleCrossStaffNote(view, s.object, voice);
        }
    // The loop may have left the view in a later measure, and the layout is given the view's
    // current one. The list cannot be empty here, because a note was found in it above.
    StandAt(view, selection.front());
    RelayoutBeamGroup(view->location.staffMeasure, view, firstChord, voice);
    // The group's outline follows the new stems.
    if (BeamGroupObject* laid = group ? group : FindBeamGroup(view, firstChord))
    {
        if (PreviousChordInBeam(firstChord) || NextChordInBeam(firstChord))
            laid->LayoutMulti(view);
        else
            laid->LayoutSingle(view);
    }
    return true;
}

bool RunNoteCommand(BeamGroupObject* group, ScoreView* view, std::uint32_t command)
{
    // Without a group the voice is read before the selection is collected, because the walk
    // changes the view's current voice.
    const int groupVoice = group ? group->voice : ScoreView::CurrentVoice(view);
    std::vector<Selected> selection;
    // Moving up and down leaves the walking to ShiftSelectedNotes, which does its own. For the
    // other commands the list is made before a dialog opens.
    if (command != kMoveUp && command != kMoveDown)
        selection = CollectSelection(view);
    switch (command)
    {
    case kStaccato:
    case kLegato:
        return ToggleFlag(selection, command);
    case kFanLeft:
    case kFanRight:
        return Fan(group, command);
    case kFlipStem:
        return FlipStems(view, selection);
    case kEnharmonic:
        return Respell(view, selection);
    case kHideSound:
        return HideToggle(selection, kMaskSound);
    case kHideStem:
        return HideToggle(selection, kMaskStem);
    case kHideHead:
        return HideToggle(selection, kMaskHead);
    case kHideBeams:
        return HideToggle(selection, kMaskBeams);
    case kHideLowestBeam:
        return HideToggle(selection, kMaskLowestBeam);
    case kHideAll:
    case kHideUnhide:
        return HideAll(selection);
    case kCommandResetPositions:
        return ResetPositions(view, selection);
    case kMoveLeft:
        return Nudge(selection, -1);
    case kMoveRight:
        return Nudge(selection, 1);
    case kMoveUp:
        return ShiftSelectedNotes(view, -1, false);
    case kMoveDown:
        return ShiftSelectedNotes(view, 1, false);
    case kSlashKey:
        return ToggleSlash(selection);
    case kNoteHeadDialog:
        return NoteHeadFromDialog(view, selection);
    case kTransposeDialog:
        return TransposeFromDialog(view);
    case kKeyVelocityDialog:
        if (RunKeyVelocityDialog(view) != win::IDOK)
            return false;
        return ForEachNote(selection, [](TimedObject* n) { n->velocity = gNoteMidiValues.velocity; });
    case kAttackDialog:
    case kReleaseDialog:
        return DelayFromDialog(view, selection, command == kAttackDialog);
    case kTimbreDialog:
        if (RunNoteTimbreDialog(view) != win::IDOK)
            return false;
        return ForEachNote(selection, [](TimedObject* n) {
            // A negative choice means no timbre of the note's own, and timbreLess1 then keeps its
            // old value. Otherwise the two low bits are stored, so 3 stays 3 and 4 would become 0.
            if (gNoteMidiValues.timbre < 0)
                n->noOwnTimbre = 1;
            else
            {
                n->noOwnTimbre = 0;
                n->timbreLess1 = static_cast<std::uint8_t>(gNoteMidiValues.timbre & 3);
            }
        });
    case kCrossStaffDialog:
        return CrossStaffFromDialog(group, view, selection);
    default:
        break;
    }
    // The sizes, noteheads and intervals come in runs of ids that are turned into a number by
    // subtraction, so they are tested as ranges after the single ids.
    if (command >= kNormalSize && command <= kCueSize)
        return SetNoteSize(view, selection, static_cast<int>(command - kNormalSize), groupVoice);
    if (command >= kFirstNotehead && command <= kLastNotehead)
        return SetNotehead(selection, static_cast<int>(command - kNoteheadBase));
    if (command >= kFirstIntervalAbove && command <= kLastIntervalBelow)
        return AddIntervals(view, selection, command);
    return false;
}

} // namespace

// For an id outside the table the codes are left unwritten, so a caller must test the result
// before reading them.
bool NoteCommandUndoCodes(std::uint32_t command, std::uint8_t codes[3])
{
    for (const UndoCodesRow& row : kNoteCommandUndoCodes)
        if (command >= row.first && command <= row.last)
        {
            for (int i = 0; i < 3; ++i)
                codes[i] = row.codes[i];
            return true;
        }
    return false;
}

// Returns 1 for any command that has undo codes, even when its dialog is cancelled or nothing
// changes. 0 means that the view or document is missing or the id has no codes.
int NoteCommand(BeamGroupObject* group, ScoreView* view, std::uint32_t command)
{
    std::uint8_t codes[3];
    if (!view || !view->document || !NoteCommandUndoCodes(command, codes))
        return 0;
    // Kept across the command, during which the walk sets the view's current voice, and put back
    // before the step is closed.
    const std::uint8_t voiceMask = view->voiceMask;
    // From here on there is no early return, so the step opened here is closed whether or not the
    // command changed something.
    ScoreView::BeginUndoStep(view, 7, 0, 6);
    // Only a change marks the document: a command that changes nothing
    // (a cancelled dialog, an empty selection) records no step.
    if (RunNoteCommand(group, view, command))
        SetDocumentModified(view->document);
    view->voiceMask = voiceMask;
    ScoreView::EndUndoStep(view, codes[0], codes[1], codes[2]);
    if (!gMarqueeCommandActive)
        MarkViewsGripsStale(view->document);
    return 1;
}

int MarqueeObject::NoteCommand(BeamGroupObject* group, ScoreView* view, std::uint32_t command)
{
    // The leading :: is required: without it the name would find this member, which would then
    // call itself without end.
    return ::NoteCommand(group, view, command);
}

// Positive steps raise the notes, and accidentals are dropped. Unlike NoteCommand, it neither
// opens an undo step nor marks the document modified itself. The result is 1 only if at least one
// note moved.
int TransposeSelectionByDegrees(ScoreView* view, int steps)
{
    if (!view || !view->document)
        return 0;
    return ShiftSelectedNotes(view, -steps, true) ? 1 : 0;
}

// Applies a size directly, without the undo step and the modified mark that NoteCommand adds. The
// voice given here is used for the layout of all the notes, in place of the one recorded for each.
void ScoreView::SetSelectedNoteSize(ScoreView* view, int size, int voice)
{
    if (!view || !view->document)
        return;
    std::vector<Selected> selection = CollectSelection(view);
    SetNoteSize(view, selection, size, voice);
}
