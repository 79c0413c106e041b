// The command, value-change and delete operations of a beam group: what
// the view sends to a focused note or rest and to a focused beam.
#include "model/MeasureColumn.h"
#include "model/ObjectChains.h"
#include "model/PrototypeTable.h"
#include "model/ScoreDocument.h"
#include "model/StaffMeasure.h"
#include "notes/AccentObject.h"
#include "notes/Audition.h"
#include "notes/BeamGroupObject.h"
#include "notes/BeamGroups.h"
#include "notes/BeamServices.h"
#include "notes/BeamToggle.h"
#include "notes/ChordNavigation.h"
#include "notes/ChordValues.h"
#include "notes/MoveVoiceDialog.h"
#include "notes/NoteCommands.h"
#include "notes/NoteDuration.h"
#include "notes/NoteServices.h"
#include "notes/NoteSettingsDialog.h"
#include "notes/SpellingEnharmonic.h"
#include "notes/TieServices.h"
#include "notes/TimedObject.h"
#include "render/ChordFormat.h"
#include "render/MeasureSpacing.h"
#include "render/ProportionalSpacing.h"
#include "render/SelectionGrip.h"
#include "render/SpaceChanges.h"
#include "view/CurrentPage.h"
#include "view/MarqueeObject.h"
#include "view/PaletteDefinitions.h"
#include "view/ScoreView.h"
#include "view/ScoreViewMessages.h"
#include "view/ViewServices.h"
#include "win/window.h"

#include <algorithm>
#include <cstdlib>

namespace
{
// Bounds the walk along a beam, so that a chain leading back into itself still ends.
constexpr int kMaxBeamWalk = 4096;
// A measure width that changes by no more than this does not redraw the whole system.
constexpr int kWidthSlack = 2;
constexpr std::uint8_t kModifierMask = 0x07;
constexpr std::uint8_t kShiftModifier = 0x04;
constexpr int kAttackStep = 8;
constexpr int kCueSize = 2;
// The accents palette entries of Add Accent and Add Up/Down Accent.
constexpr std::uint8_t kAddAccentSelection = 6;
constexpr std::uint8_t kAddUpDownAccentSelection = 17;

TimedObject* Timed(ScoreObject* object)
{
    return static_cast<TimedObject*>(object);
}

bool KeyHeld(int key)
{
    // The high bit of the key state means the key is down, which makes the value negative.
    return win::GetKeyState(key) < 0;
}

// Starts at the chord it is given and not at the start of the beam, so callers that mean the whole
// beam pass its first chord.
template <typename Visit> void ForEachChordOf(TimedObject* first, Visit&& visit)
{
    TimedObject* chord = first;
    for (int step = 0; chord && step < kMaxBeamWalk; ++step, chord = NextChordInBeam(chord))
        visit(chord);
}

template <typename Visit> void ForEachNoteOf(TimedObject* first, Visit&& visit)
{
    ForEachChordOf(first,
                   [&](TimedObject* chord)
                   {
                       for (ScoreObject* n = chord; n; n = NextChordNote(n))
                           visit(Timed(n));
                   });
}

// Accepts any note of the chord, since it goes back to the first one itself.
template <typename Visit> void ForChordNotes(ScoreObject* note, Visit&& visit)
{
    for (ScoreObject* n = FirstChordNote(note); n; n = NextChordNote(n))
        visit(Timed(n));
}

// What a command needs from the group: the view, its staff measure and
// voice, the focused note (null on a stem or beam handle) and its handle.
struct CommandContext
{
    ScoreView* view = nullptr;
    BeamGroupObject* group = nullptr;
    StaffMeasure* cell = nullptr;
    SelectionGrip* handle = nullptr;
    TimedObject* focused = nullptr;
    int voice = 0;
};

// False without a handle, so callers then treat the pointer as being on the left side.
bool PointerRightOfHandle(const CommandContext& c)
{
    return c.handle && c.view->mousePoint.x > c.handle->point.x;
}

void SetChordSizes(const CommandContext& c, int size)
{
    ForEachNoteOf(c.group->firstChord,
                  [size](TimedObject* n) { n->size = static_cast<std::uint8_t>(size); });
}

void ToggleArticulation(const CommandContext& c, bool staccato)
{
    TimedObject* first = Timed(FirstChordNote(c.focused));
    // One note decides for the chord: the last with the stem up, the first with it down. Its flag
    // is flipped and both flags are copied to the other notes, so if this note has no staccato and
    // another has, the whole chord gets it.
    TimedObject* articulation = first->stemUp ? Timed(LastChordNote(first)) : first;
    if (staccato)
        articulation->staccato ^= 1;
    else
        articulation->legato ^= 1;
    ForChordNotes(first,
                  [&](TimedObject* n)
                  {
                      n->staccato = articulation->staccato;
                      n->legato = articulation->legato;
                      FlagNoteSlurs(n, c.view, 1, 1, 0);
                  });
}

// Ties from the chord before the beam take their curves from the new
// stems: that chord's ties and those of every later chord are made again.
void RebuildTiesBefore(const CommandContext& c, TimedObject* first)
{
    TimedObject* before =
        Timed(PreviousChord(first) ? FirstChordNote(PreviousChord(first)) : nullptr);
    if (!before)
        return;
    // One tied note is enough; if the chord before starts no tie, its ties and its group are left
    // alone.
    bool tied = false;
    ForChordNotes(before, [&](TimedObject* n) { tied = tied || n->StartsTie(); });
    if (!tied)
        return;
    // The earlier value is put back afterwards and not simply cleared, so a rebuild already under
    // way stays marked.
    const std::uint8_t rebuilding = gRebuildingTies;
    gRebuildingTies = 1;
    RebuildChordTies(c.view, before, c.voice, 1);
    gRebuildingTies = rebuilding;
    DeleteNoteBeamGroup(c.view, before, 1);
    CreateBeamGroup(c.view, before, c.voice, 0, 1);
}

void FlipStemOfBeam(const CommandContext& c)
{
    // The forced direction is global and must hold for this layout only, so both values are saved
    // and restored before the ties are rebuilt. The new direction is the opposite of the first
    // chord's stem and goes to the whole beam.
    const std::uint8_t forced = gForceStemDirection;
    const std::uint8_t direction = gForcedStemDirection;
    TimedObject* first = FirstChordOfBeam(c.focused);
    gForceStemDirection = 1;
    gForcedStemDirection = first->stemUp ? 0 : 1;
    LayoutChordOrGroup(c.cell, c.view, first, c.voice);
    gForceStemDirection = forced;
    gForcedStemDirection = direction;
    RebuildTiesBefore(c, first);
    c.focused->ReleaseDragImage();
    // The group is made anew from the first chord, which was taken beforehand. After this the
    // context's group pointer may no longer be valid and must not be used.
    DeleteNoteBeamGroup(c.view, first, 1);
    CreateBeamGroup(c.view, first, c.voice, 0, 1);
    ScoreView::InvalidateCurrentMeasure(c.view);
}

void ToggleHidden(const CommandContext& c)
{
    bool anyHidden = false;
    ForEachNoteOf(c.group->firstChord, [&](TimedObject* n) { anyHidden = anyHidden || n->hidden; });
    // A mixed group is shown first: with one of three notes hidden, all three become visible, and
    // only the next command hides them all.
    const std::uint8_t hide = anyHidden ? 0 : 1;
    ForEachNoteOf(c.group->firstChord,
                  [&](TimedObject* n)
                  {
                      n->hidden = hide;
                      n->beamsHidden = hide;
                      n->ownBeamBandHidden = hide;
                      if (n->typeId == ObjectType::Note)
                          n->stemHidden = hide;
                      // The command reaches an attached object through its grip in this view; one
                      // without a grip is passed over.
                      for (ScoreObject* a = FirstAttachedObject(n); a; a = a->next)
                          if (SelectionGrip* g = ScoreView::FindObjectGrip(c.view, a))
                              a->OnCommand(g, nullptr, NoteCommandId::HideNote, 0);
                  });
}

void ChangeValue(const CommandContext& c, std::uint32_t id, SelectionGrip* grip)
{
    // Notes that belong to prototypes keep their value.
    if (IsPrototype(c.group->firstChord))
        return;
    const bool doubling = id == NoteCommandId::DoubleValue;
    // Without Control the note's value changes by one step, up or down. With Control, doubling
    // merges the note with the next chord and halving splits it.
    if (!KeyHeld(win::VK_CONTROL))
    {
        gValueChangeActive = 1;
        ChangeNoteValue(c.focused, &grip->locator, 0, doubling ? 1 : -1);
        gValueChangeActive = 0;
        return;
    }
    if (doubling)
    {
        c.focused->MergeWithNextChord(c.view);
        return;
    }
    // With duration code 3 this is 8: an undotted note outside tuplets is split with 4, a dotted
    // or tuplet note with 8.
    const int plain = 1 << c.focused->durationCode;
    const bool undotted =
        c.focused->dots == 0 && !c.focused->tupletKind && !c.focused->enclosingTuplet;
    c.focused->SplitAt(c.view, undotted ? plain / 2 : plain);
}

void MoveBeat(const CommandContext& c, std::uint32_t id)
{
    // The focus is saved before the spacing moves the chord, with the pointer's offset from the
    // handle. The handle needs no null test, because a focused note is only ever taken from one.
    SaveBeamFocus(
        c.group->firstChord, c.handle->part,
        {c.view->mousePoint.x - c.handle->point.x, c.view->mousePoint.y - c.handle->point.y});
    // Grace notes count with a fixed number of ticks instead of their layout duration.
    const int duration =
        c.focused->IsGrace() ? TimedObject::kGraceTicks : NoteLayoutDuration(c.focused);
    ChangeSpaceAtTick(c.cell, c.view, c.focused->tick, duration, PointerRightOfHandle(c) ? 1 : 0,
                      id == NoteCommandId::MoveBeatRight ? 1 : 0, KeyHeld(win::VK_CONTROL) ? 1 : 0,
                      c.voice);
}

void ToggleCueSlash(const CommandContext& c)
{
    TimedObject* first = Timed(FirstChordNote(c.focused));
    TimedObject* beamFirst = FirstChordOfBeam(c.focused);
    // The size and value of the beam's first chord decide, not those of the focused one. Where the
    // slash is not allowed, the command clears it.
    const bool allowed =
        beamFirst->size == kCueSize && beamFirst->durationCode < TimedObject::kQuarterCode;
    const std::uint8_t slash = allowed ? static_cast<std::uint8_t>(first->cueSlash ^ 1) : 0;
    // Only the chord's first note carries the slash; on the others it is set to 0.
    ForChordNotes(first, [&](TimedObject* n) { n->cueSlash = n == first ? slash : 0; });
}

// The end codes of the commands the group handles inside its own undo
// step; {0} for those that are not handled here.
struct EndCodes
{
    std::uint8_t code1 = 0;
    std::uint8_t code2 = 0;
    // Nonzero for every command the group handles itself; OnCommand uses it to tell them from the
    // others.
    std::uint8_t code3 = 0;
    // Ends the step through EndChangeAndUnfocus instead of EndUndoStep.
    bool unfocus = false;
};

bool IsIntervalCommand(std::uint32_t id)
{
    // Takes the intervals above and below as one run of ids; RunGroupCommand divides them at
    // LastIntervalAbove.
    return id >= NoteCommandId::FirstIntervalAbove && id <= NoteCommandId::LastIntervalBelow;
}

// A command added to RunGroupCommand needs its codes here as well. Without them OnCommand hands it
// to the selection's note commands and never reaches the group's switch.
EndCodes EndCodesOf(std::uint32_t id)
{
    using namespace NoteCommandId;
    if (IsIntervalCommand(id))
        return {15, 0, 1, true};
    if (id >= FirstNotehead && id <= LastNotehead)
        return {10, 0, 5};
    switch (id)
    {
    case NormalSize:
    case PetiteSize:
    case CueSize:
        return {18, 0, 5};
    case Staccato:
    case Legato:
        return {7, 0, 6};
    case FlipStem:
        return {8, 29, 13, true};
    case Enharmonic:
    case ExtendedEnharmonic:
        return {19, 0, 5};
    case CrossStaff:
        return {20, 0, 6};
    case HideNote:
        return {7, 0, 8};
    case HomeObject:
    case MoveBeatLeft:
    case MoveBeatRight:
        return {7, 0, 7};
    case DoubleValue:
    case HalveValue:
        return {7, 0, 5};
    case IncreaseValue:
    case DecreaseValue:
    case IncreaseExtra:
    case DecreaseExtra:
    case IncreaseHead:
    case DecreaseHead:
    case CueSlash:
        return {7, 0, 6};
    case AddAccent:
    case AddUpDownAccent:
        return {1, 26, 1};
    default:
        return {};
    }
}

void RunGroupCommand(const CommandContext& c, std::uint32_t id, SelectionGrip* focus)
{
    using namespace NoteCommandId;
    if (IsIntervalCommand(id))
    {
        // Intervals above give negative steps and intervals below positive ones:
        // FirstIntervalAbove is -1, the id after it -2, and FirstIntervalBelow is 1.
        const int steps = id <= LastIntervalAbove ? -static_cast<int>(id - FirstIntervalAbove + 1)
                                                  : static_cast<int>(id - FirstIntervalBelow + 1);
        c.focused->ReleaseDragImage();
        AddChordInterval(c.view, c.group, c.focused, steps, c.voice);
        MarkViewsGripsStale(c.view->document);
        return;
    }
    if (id >= FirstNotehead && id <= LastNotehead)
    {
        // The notehead ids and the head kinds run in parallel: the third id of the range gives
        // kFirstFretHead + 2.
        c.focused->noteheadKind =
            static_cast<std::uint8_t>(TimedObject::kFirstFretHead + id - FirstNotehead);
        SetDocumentModified(c.view->document);
        return;
    }
    switch (id)
    {
    case NormalSize:
    case PetiteSize:
    case CueSize:
        // The size is the distance of the id from NormalSize, which itself gives 0, so the order
        // of these ids must match the size values.
        SetChordSizes(c, static_cast<int>(id - NormalSize));
        break;
    case Staccato:
    case Legato:
        ToggleArticulation(c, id == Staccato);
        break;
    case FlipStem:
        FlipStemOfBeam(c);
        break;
    case Enharmonic:
    case ExtendedEnharmonic:
        EnharmonicCommand(c.cell, c.view, c.focused, c.voice);
        break;
    case CrossStaff:
        ToggleCrossStaffNote(c.view, c.focused, c.voice);
        RelayoutBeamGroup(c.cell, c.view, c.focused, c.voice);
        break;
    case HideNote:
        ToggleHidden(c);
        break;
    case HomeObject:
        ForChordNotes(c.focused, [](TimedObject* n) { n->nudge = 0; });
        break;
    case DoubleValue:
    case HalveValue:
        ChangeValue(c, id, focus);
        break;
    case MoveBeatLeft:
    case MoveBeatRight:
        MoveBeat(c, id);
        break;
    case IncreaseValue:
    case IncreaseExtra:
    case IncreaseHead:
        // The three ids act alike, because Nudge chooses what to change from the keys held down
        // and not from the command.
        c.group->Nudge(c.view, 1, 0);
        break;
    case DecreaseValue:
    case DecreaseExtra:
    case DecreaseHead:
        c.group->Nudge(c.view, -1, 0);
        break;
    case CueSlash:
        ToggleCueSlash(c);
        break;
    case AddAccent:
    case AddUpDownAccent:
        // AddPaletteAccent is given no accent, so the choice is put into the palette's selection
        // before the call.
        gATool.selected = id == AddAccent ? kAddAccentSelection : kAddUpDownAccentSelection;
        AddPaletteAccent(c.focused, c.view);
        break;
    default:
        break;
    }
    SetDocumentModified(c.view->document);
}

bool NeedsFocusedNote(std::uint32_t id)
{
    // Sizes and hiding apply to the whole group, so they also work from a stem or beam handle.
    return id != NoteCommandId::NormalSize && id != NoteCommandId::PetiteSize &&
           id != NoteCommandId::CueSize && id != NoteCommandId::HideNote;
}

bool AnyCrossStaff(TimedObject* first)
{
    bool any = false;
    ForEachNoteOf(first, [&](TimedObject* n) { any = any || n->crossStaff; });
    return any;
}

bool IsStepping(std::uint32_t id)
{
    return id == NoteCommandId::NextNote || id == NoteCommandId::PreviousNote ||
           id == NoteCommandId::NextTopNote || id == NoteCommandId::PreviousTopNote;
}

bool IsOwnStepCommand(std::uint32_t id)
{
    // These commands have no end codes. OnCommand lets them past its test for codes and runs them
    // before it opens the group's undo step.
    return id == NoteCommandId::DotNote || id == NoteCommandId::TieNote ||
           id == NoteCommandId::MoveVoice || id == NoteCommandId::ToggleBeam || IsStepping(id);
}

// Tab, Shift+Tab, Ctrl+Tab and Shift+Ctrl+Tab: the pointer goes on to the
// next or previous note, which sounds; the focus ends here.
void StepFocus(const CommandContext& c, std::uint32_t id)
{
    c.focused->ReleaseDragImage();
    ScoreView::BeginUndoStep(c.view, 7, 0, 0);
    switch (id)
    {
    case NoteCommandId::NextNote:
    case NoteCommandId::PreviousNote:
        StepFocusNote(c.cell, c.view, id == NoteCommandId::PreviousNote ? 1 : 0, c.handle, c.voice);
        break;
    case NoteCommandId::NextTopNote:
        // The step forward starts from the chord's last note and the step back from its first, so
        // that the rest of the same chord is not visited.
        StepFocusNextChord(c.cell, c.view, LastChordNote(c.focused), c.voice);
        break;
    default:
        StepFocusPreviousChord(c.view, FirstChordNote(c.focused), c.voice);
        break;
    }
    // Ends the step opened above on every path, also when no note was found to step to.
    ScoreView::EndChangeAndUnfocus(c.view, 7, 29, 0);
}

// Commands the note or rest carries out as undo steps of their own.
int RunOwnStepCommand(const CommandContext& c, std::uint32_t id, SelectionGrip* focus)
{
    if (IsStepping(id))
    {
        StepFocus(c, id);
        return 1;
    }
    switch (id)
    {
    case NoteCommandId::DotNote:
    case NoteCommandId::TieNote:
        return c.focused->OnCommand(focus, c.handle, id, 0);
    case NoteCommandId::MoveVoice:
        // The staff and measure are those of the focused note, because OnCommand has just set the
        // view's location from its handle.
        MoveVoiceCommand(c.view, c.view->location.staffIndex, c.view->location.measureIndex);
        return 1;
    case NoteCommandId::ToggleBeam:
        // A voice chain that cannot be made consistent is not toggled.
        if (c.cell->RepairVoiceChain(c.voice))
            ToggleBeamAtNote(c.focused, c.view, PointerRightOfHandle(c) ? 1 : 0, c.voice);
        return 1;
    default:
        return 0;
    }
}
} // namespace

int BeamGroupObject::OnCommand(SelectionGrip* grip, SelectionGrip* active, std::uint32_t command,
                               ObjectValue parameter)
{
    // Only the low 16 bits carry the command id.
    const std::uint32_t id = command & 0xffff;
    ScoreView* view = grip ? grip->View() : nullptr;
    // Help comes before the checks, so it works without a view or a focused note.
    if (id == NoteCommandId::Help)
        return ScoreObject::OnCommand(grip, active, command, parameter);
    SelectionGrip* grips[kFirstNoteHandle + 2] = {};
    // More than kFirstNoteHandle grips are required, so that the entry at that index is filled
    // before it is read. The first note handle must refer to a note or rest.
    if (!view || !view->document ||
        CollectChainGrips(grip->ChainHead(), grips, kFirstNoteHandle + 2) <= kFirstNoteHandle ||
        !IsNoteOrRest(grips[kFirstNoteHandle]->referencedNote))
        return 0;
    CommandContext c;
    c.view = view;
    c.group = this;
    // The grip passed in goes before the view's active one. A handle of another object, or a stem
    // or beam handle, leaves the focused note null.
    c.handle = active ? active : view->activeGrip;
    if (c.handle && c.handle->object == this && c.handle->part >= kFirstNoteHandle &&
        IsNoteOrRest(c.handle->referencedNote))
        c.focused = Timed(c.handle->referencedNote);
    // With a modifier set, commands from a stem or beam handle are refused, including those that
    // otherwise need no focused note.
    if ((gModifierByte & kModifierMask) && !c.focused)
        return 0;
    c.cell = staffMeasure ? staffMeasure : view->location.staffMeasure;
    c.voice = voice;
    const EndCodes codes = EndCodesOf(id);
    // Commands of no concern here leave the view where it stood.
    if (!c.cell || (!c.focused && NeedsFocusedNote(id)))
        return 0;
    // The note commands of the selection take the rest.
    if (!codes.code3 && !IsOwnStepCommand(id))
        return MarqueeObject::NoteCommand(this, view, id);
    // Moves the view to the focused note's place, which the own-step commands then rely on.
    if (c.focused)
        SetViewLocationFromLocator(view, &c.handle->locator);
    if (c.focused && RunOwnStepCommand(c, id, grip))
        return 1;
    // Reached with an own-step command when the note itself reported it as not handled.
    if (!codes.code3)
        return 0;
    ScoreView::BeginUndoStep(view, 7, 0, 0);
    // Tested before the command runs, because the command may change the cross-staff flags or
    // replace the group.
    if (AnyCrossStaff(firstChord))
        MarkViewsGripsStale(view->document);
    // From here on only locals are used, no members: flipping the stem, for one, deletes the
    // beam's group and creates another.
    RunGroupCommand(c, id, grip);
    if (codes.unfocus)
        ScoreView::EndChangeAndUnfocus(view, codes.code1, codes.code2, codes.code3);
    else
        ScoreView::EndUndoStep(view, codes.code1, codes.code2, codes.code3);
    if (id == NoteCommandId::FlipStem)
    {
        // Posted and not sent, so the view deals with it after this command has returned.
        win::PostMessage(view->window, WM_VIEW_EDIT_DONE, 0, 0);
        RefreshCursorPosition();
    }
    return 1;
}

namespace
{
void ScaleBeamSpacing(ScoreView* view, BeamGroupObject* group, int amount)
{
    MeasureColumn* column = group->staffMeasure ? group->staffMeasure->column : nullptr;
    if (!column)
        return;
    // A group that is not a beam keeps its chord spacing, but the measure is still checked and
    // redrawn. Amounts of 1 and more widen, all others narrow.
    if (group->IsBeam())
        ScaleChordSpacing(column, view, group->firstChord, amount >= 1 ? 1 : 0);
    if (view->document->settings.layoutFlags & kSpreadSpaceChanges)
        ScoreView::InvalidateSystemViews(view);
    else
    {
        // Compares the width before and after the update: from 100 to 102 only the current measure
        // is redrawn, from 100 to 103 the whole system.
        const int old = column->width;
        if (std::abs(UpdateMeasureWidth(column) - old) > kWidthSlack)
            ScoreView::InvalidateSystemViews(view);
    }
    ScoreView::InvalidateCurrentMeasure(view);
    SaveBeamFocus(group->firstChord, BeamGroupObject::kWholeGroupHandle, {0, 0});
}

std::int16_t StepDelay(int value, int step, int low, int high)
{
    // The sum is limited before it is narrowed to 16 bits: 30 with a step of 8 and an upper limit
    // of 35 gives 35.
    return static_cast<std::int16_t>(std::clamp(value + step, low, high));
}

// Attack (A) or release (R) delay of one note within its delay range.
void NudgeDelay(TimedObject* note, int step, bool attack)
{
    // The range is a shared global filled in for one note, so it is computed again for each note
    // just before it is read.
    SetNoteDelayRange(note);
    const NoteDelayRange& r = gNoteDelayRange;
    if (attack)
        note->attackDelay = StepDelay(note->attackDelay, step, r.attackLow, r.attackHigh);
    else
        note->releaseDelay = StepDelay(note->releaseDelay, step, r.releaseLow, r.releaseHigh);
}
} // namespace

int BeamGroupObject::Nudge(ScoreView* view, int amount, int)
{
    if (!view || !view->document || !firstChord)
        return 0;
    // The view's active handle decides what is nudged. Off the notes it is the spacing of the
    // group; on a note it is the property chosen by the key held down, tested in the order V, A or
    // R, Alt, and the accidental if none of them is down.
    SelectionGrip* handle = view->activeGrip;
    if (!handle || handle->part < kFirstNoteHandle || !IsNoteOrRest(handle->referencedNote))
    {
        ScaleBeamSpacing(view, this, amount);
        return 1;
    }
    TimedObject* note = Timed(handle->referencedNote);
    SetDocumentModified(view->document);
    MarkViewsGripsStale(view->document);
    const bool ctrl = KeyHeld(win::VK_CONTROL);
    if (KeyHeld('V'))
    {
        auto step = [amount](TimedObject* n)
        {
            // The velocity is relative and may be negative; it stops at the same limit in both
            // directions.
            n->velocity = static_cast<std::int8_t>(
                std::clamp(n->velocity + amount, -kMaxRelativeVelocity, kMaxRelativeVelocity));
        };
        if (ctrl)
            ForEachNoteOf(firstChord, step);
        else
            step(note);
        note->StatusText(view);
    }
    else if (KeyHeld('A') || KeyHeld('R'))
    {
        // If A and R are both down, the attack is changed.
        const bool attack = KeyHeld('A');
        // With Control each note of the group moves by the plain amount; a single note moves by
        // eight times that, so an amount of 1 gives 8.
        if (ctrl)
            ForEachNoteOf(firstChord, [&](TimedObject* n) { NudgeDelay(n, amount, attack); });
        else
            NudgeDelay(note, kAttackStep * amount, attack);
    }
    else if (KeyHeld(win::VK_MENU))
    {
        // The head kinds form a ring: one step past the last gives 0, and one step below 0 gives
        // the last.
        const int kind = note->noteheadKind + amount;
        note->noteheadKind = static_cast<std::uint8_t>(kind > kLastHeadKind ? 0
                                                       : kind < 0           ? kLastHeadKind
                                                                            : kind);
    }
    else
    {
        note->size = firstChord->size;
        CycleNoteAccidental(view, note, amount);
    }
    return 1;
}

int BeamGroupObject::DeleteSelected(ScoreView* view, ScoreObject*, ObjectValue handleValue,
                                    ObjectValue)
{
    const auto noteHandle = [this](SelectionGrip* g)
    { return g && g->object == this && g->part >= kFirstNoteHandle && IsNoteOrRest(g->referencedNote); };
    // The value carries a grip pointer. It may be null or the wrong grip, so it is checked again
    // after the fallback to the active handle.
    SelectionGrip* handle = reinterpret_cast<SelectionGrip*>(handleValue);
    // The item commands pass the head of the group's grip chain: the note
    // meant is the one the view's active handle holds.
    if (!noteHandle(handle) && view && noteHandle(view->activeGrip))
        handle = view->activeGrip;
    if (!view || !view->document || !handle || handle->part < kFirstNoteHandle ||
        !IsNoteOrRest(handle->referencedNote))
        return 0;
    TimedObject* note = Timed(handle->referencedNote);
    // Deleting the note may free this group with the view's beam groups:
    // what is needed of it afterwards is taken first.
    const int voice = this->voice;
    ScoreView::BeginUndoStep(view, 11, 29, 12);
    SetDocumentModified(view->document);
    if (ScoreView::CurrentVoice(view) != 0)
    {
        MarkViewsGripsStale(view->document);
        // The mask is reduced to the voice of the deleted note: voice 2 gives 4.
        view->voiceMask = static_cast<std::uint8_t>(1u << voice);
    }
    note->ReleaseDragImage();
    StaffMeasure* cell = staffMeasure ? staffMeasure : view->location.staffMeasure;
    // With Shift the note is not deleted but takes the duration chosen in the palette.
    if (gModifierByte & kShiftModifier)
    {
        const int code = note->PaletteDurationCode();
        // The difference is the new length minus the old, so 480 ticks shortened to 240 give -240.
        // A grace note always counts as 0. The enclosing tuplet packs two numbers into one byte:
        // 0x32 is passed on as 3 and 2.
        const int difference =
            note->IsGrace()
                ? 0
                : NoteDurationTicks(note->tupletKind, note->dots, code, note->enclosingTuplet,
                                    note->tupletActual, note->tupletNormal,
                                    note->enclosingTuplet >> 4, note->enclosingTuplet & 0xf) -
                      NoteDurationOf(note);
        ApplyDurationChange(view, voice, note, code, difference);
    }
    else
    {
        // The focus goes to the previous note of the chord, else the next
        // object.
        ScoreObject* next = PreviousChordNote(note) ? PreviousChordNote(note) : note->next;
        // The object to focus was taken before this call, since the note and its links cannot be
        // relied on afterwards.
        DeleteNoteOrChord(view, note, 1, voice);
        // If nothing follows, or something other than a note or rest, the pointer stays where it
        // is.
        if (IsNoteOrRest(next))
        {
            win::POINT at{};
            if (Timed(next)->AnchorPoint(view, &at))
                MoveMouseTo(view, at.x, at.y);
        }
        // The voice's chain is put in order after the removal, with the voice and cell saved
        // beforehand and not read from the group.
        if (cell)
            cell->RepairVoiceChain(voice);
    }
    ScoreView::EndChangeAndUnfocus(view, 11, 29, 12);
    return 1;
}
