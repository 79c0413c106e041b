/*
 * Enters a note or rest at the pointer and brings beams, spacing and repainting into line with it.
 * EnterNoteAtMouse opens an undo step and calls BeamGroupObject::Insert, which builds a rest or a
 * note on the stack; a note goes on to NoteObject::Insert. That method collects the click in an
 * Entry, and ReadPosition decides whether the note joins the chord under the pointer or starts a
 * new one. The insertion helpers then link a pool copy, after which beams, voice collisions and
 * the measure format are worked out in that order. Success travels back through gEntryMade, since
 * BeamGroupObject::Insert returns null on every path.
 */
#include "notes/NoteEntry.h"

#include "model/ModeFlags.h"
#include "model/MeasureColumn.h"
#include "model/MeasureTimes.h"
#include "model/ObjectChains.h"
#include "model/ObjectList.h"
#include "model/Positions.h"
#include "model/ScoreDocument.h"
#include "model/ScoreSystem.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "notes/AccentObject.h"
#include "notes/AccidentalCommands.h"
#include "notes/Audition.h"
#include "notes/BeamGroupObject.h"
#include "notes/BeamGroups.h"
#include "notes/BeamServices.h"
#include "notes/ChordEditing.h"
#include "notes/ChordNavigation.h"
#include "notes/ChordValues.h"
#include "notes/EntryCursor.h"
#include "notes/NoteDrawingMetrics.h"
#include "notes/NoteDuration.h"
#include "notes/NoteObject.h"
#include "notes/NoteServices.h"
#include "notes/NotesPalette.h"
#include "notes/PercussionMaps.h"
#include "notes/RestObject.h"
#include "notes/Spelling.h"
#include "notes/SpellingPasses.h"
#include "notes/TieObject.h"
#include "notes/TieServices.h"
#include "render/AutoBeam.h"
#include "render/ChordFormat.h"
#include "render/Reformat.h"
#include "render/SelectionGrip.h"
#include "shell/Options.h"
#include "model/UserServices.h"
#include "signs/ToolServices.h"
#include "view/CurrentPage.h"
#include "view/ScoreView.h"
#include "view/ViewLocation.h"
#include "view/ViewServices.h"
#include "win/input.h"
#include "win/window.h"

#include <cstdlib>

namespace
{

// Whether the last click of the tool entered something.
bool gEntryMade = false;

constexpr const char* kMultiMeasureRestHint = "Multi-measure rest";
constexpr const char* kRepeatMeasureHint = "Measure is already a repeat measure.";
constexpr const char* kRepeatHeadInChordHint = "Repeat notehead cannot be used in a chord.";
// Bits of the document's layoutFlags. Reformat clears the first for the length of one call, and
// the second selects an argument of that call.
constexpr std::uint16_t kAutomaticFormat = 0x02;
constexpr std::uint16_t kSpreadFormat = 0x08;
constexpr int kSpecialStemLength = 448;
// By the rule 1 << code, code 9 lasts 512 ticks, an eighth of the 4096-tick whole note. A quarter
// is code 10, so it is past the limit and is not joined to neighbours automatically.
constexpr int kLastBeamableCode = 9;
constexpr std::uint8_t kNoteEntryUndoEntry = 7;
constexpr std::uint8_t kNoteEntryUndoEntryOperation = 2;
constexpr std::uint8_t kSizeBits = 3;

// Checked downcast: an object that is neither note nor rest gives null, so walks over a voice can
// skip it with one test.
TimedObject* Timed(ScoreObject* object)
{
    return IsNoteOrRest(object) ? static_cast<TimedObject*>(object) : nullptr;
}

// Voice 0 is left out on purpose of the test: BeamGroupObject::Insert compares the answer before
// and after an entry to see whether voices 1 to 3 have become occupied or empty.
bool UpperVoicesHold(StaffMeasure* staffMeasure)
{
    for (int v = 1; v < StaffMeasure::kVoices; ++v)
        if (staffMeasure->FirstInVoice(v))
            return true;
    return false;
}

// Puts the document's "Auto extend measure" flag back on every way out.
class AutoExtendKeeper
{
  public:
    // Saves just the one bit, not the whole byte, so that other flags changed during the insertion
    // survive the restore.
    explicit AutoExtendKeeper(ScoreDocument* document)
        : document_(document), flags_(document->settings.engravingFlags & kAutoExtendMeasure)
    {
    }
    // Clears the bit and puts the saved one back, leaving the neighbouring bits at their current
    // values.
    ~AutoExtendKeeper()
    {
        document_->settings.engravingFlags = static_cast<std::uint8_t>(
            (document_->settings.engravingFlags & ~kAutoExtendMeasure) | flags_);
    }
    // A copy would write the saved bit back a second time when it went out of scope.
    AutoExtendKeeper(const AutoExtendKeeper&) = delete;
    AutoExtendKeeper& operator=(const AutoExtendKeeper&) = delete;

  private:
    // Not owned; the document must outlive the keeper, because the destructor writes to it.
    ScoreDocument* document_;
    std::uint8_t flags_;
};

// What one insertion works on.
struct Entry
{
    ScoreView* view = nullptr;
    ScoreDocument* document = nullptr;
    StaffMeasure* staffMeasure = nullptr;
    MeasureColumn* column = nullptr;
    Staff* staff = nullptr;
    ScoreSystem* system = nullptr;
    int voice = 0;
    // First the clicked or matched tick; for a new chord ShapeNewChord replaces it with the free
    // tick the voice really offers.
    int tick = 0;
    int position = 0;
    // Set by ShapeNewChord alone, so it stays 0 when a note is added to an existing chord.
    int middle = 0;
    // True when the note joins the chord in hit, false when it becomes a chord of its own and
    // takes up time in the voice.
    bool chordMode = false;
    bool stepEntry = false;
    TimedObject* hit = nullptr;
    // The first chord of the beam the note went into, or null.
    TimedObject* beamContext = nullptr;
    // Null until a pool copy exists, and null again if linking a new chord fails.
    NoteObject* note = nullptr;
};

// Runs before the document's notes are touched. NoteObject::Insert relies on it for non-null
// staffMeasure, column, staff and system, which it uses afterwards without testing them again.
bool EntryRefused(ScoreView* view)
{
    StaffMeasure* staffMeasure = view->location.staffMeasure;
    MeasureColumn* column = staffMeasure ? staffMeasure->column : nullptr;
    if (!column || !view->location.staff || !view->location.system)
        return true;
    if (column->extraMeasures != 0)
    {
        User().HintBeep(kMultiMeasureRestHint);
        return true;
    }
    if (NotesPalette().selectedButton >= NotesButton::NoteHeads)
        return true;
    // A state above 1 refuses the entry with a hint; state 1 lets it go on after repainting the
    // views; any lower state passes without effect.
    const int state =
        RepeatMeasureState(view->document, view->location.staffIndex, view->location.measureIndex);
    if (state > 1)
    {
        User().HintBeep(kRepeatMeasureHint);
        return true;
    }
    if (state == 1)
        RepaintViewsSharingPages(view);
    return false;
}

// A port byte of 0x80 or more reads as negative and counts as unset; then port, channel and patch
// all become 0. A port from 0 to 127 leaves the record alone. The mask keeps the timbre index
// within 0 to 3.
void GiveVoiceATimbre(Staff* staff, int voice)
{
    std::uint8_t* record = staff->timbres[staff->voiceTimbres[voice] & 3];
    if (static_cast<std::int8_t>(record[Staff::kTimbrePort]) >= 0)
        return;
    record[Staff::kTimbrePort] = 0;
    record[Staff::kTimbreChannel] = 0;
    record[Staff::kTimbrePatch] = 0;
}

// Fills chordMode, tick, hit and position. A step entry position is used when its code is above 0;
// otherwise the pointer is searched for a chord.
void ReadPosition(Entry& e)
{
    EntryPosition found{};
    const EntryPosition* at = &found;
    if (gStepEntryActive && gStepEntryPosition.code > 0)
        at = &gStepEntryPosition;
    else
        FindEntryChordAtPointer(e.view, &found, e.voice);
    // The search reports -1 for no chord, while 0 is a legal duration code, hence the test against
    // 0 and not for a non-zero value.
    if (at->code >= 0)
    {
        e.chordMode = true;
        e.tick = at->tick;
        // Snaps the insertion point to the chord's own x, so a click slightly beside the head
        // still counts as being on it.
        e.view->insertionPoint.x = at->x;
        e.hit = Timed(at->object);
    }
    else
    {
        e.tick = TickAtX(e.view, e.view->insertionPoint.x);
    }
    // A click past the measure's end appends to the voice.
    if (e.tick > e.column->length)
        e.tick = e.column->length;
    GiveVoiceATimbre(e.staff, e.voice);
    e.position = e.staff->YToStep(e.system, e.view->insertionPoint.y);
    // A latched grace note cannot join an ordinary chord. It becomes a new chord instead, and
    // e.tick keeps the tick of the chord that was hit.
    if (e.chordMode && NotesPalette().graceLatched && (!e.hit || !e.hit->IsGrace()))
        e.chordMode = false;
}

// 1 forces the stem up and 2 forces it down; with any other value the staff position decides.
bool ForcedUp(int voice, bool byPosition)
{
    (void)voice;
    if (gIsForceStemUD == 1)
        return true;
    if (gIsForceStemUD == 2)
        return false;
    return byPosition;
}

// The first chord of the beam the click falls on or into, or null.
TimedObject* BeamContextAt(StaffMeasure* staffMeasure, int voice, int tick, bool grace)
{
    // Looks for the first note or rest at or after the tick. If it lies later and has no
    // predecessor in its beam, the click fell before that beam, not inside it, and the result is
    // null. With beamed chords at 0 and 512, a click at 256 finds the chord at 512, whose
    // predecessor leads back to the chord at 0.
    TimedObject* next = nullptr;
    for (ScoreObject* o = staffMeasure->FirstInVoice(voice); o; o = o->next)
    {
        TimedObject* t = Timed(o);
        if (t && t->tick >= tick)
        {
            next = t;
            break;
        }
    }
    if (!next || (next->tick != tick && !next->previousInBeam))
        return nullptr;
    // Grace notes and ordinary notes do not share a beam context.
    if (next->IsGrace() != grace)
        return nullptr;
    return FirstChordOfBeam(next);
}

// The new chord's note, built on the stack note first so that a refusal
// touches nothing of the document.
void ShapeNewChord(Entry& e, NoteObject* shape)
{
    e.middle = StaffMiddlePosition(e.staff->LineCount());
    // Position numbers grow downwards, so a note below the middle gets an upward stem unless a
    // direction is forced.
    const bool up = ForcedUp(e.voice, e.position > e.middle);
    // Placeholder: the real tick depends on the tuplet kind and grace state, which the palette
    // supplies further down.
    shape->tick = 0;
    shape->staffPosition = static_cast<std::int8_t>(e.position);
    shape->otherStaffPosition = shape->staffPosition;
    shape->stemUp = up;
    shape->stemLength = up ? TimedObject::kDefaultStemLength : -TimedObject::kDefaultStemLength;
    shape->durationCode = static_cast<std::uint8_t>(shape->PaletteDurationCode());
    ApplyNotesPaletteToNote(shape, e.staffMeasure, e.middle);
    // A repeat head on the middle position replaces the stem set above: down unless up is forced,
    // with a fixed length of 448 in either direction.
    if (NotesPalette().headsLatched && shape->noteheadKind >= TimedObject::kBeatRepeatHead &&
        shape->staffPosition == e.middle)
    {
        const bool specialUp = gIsForceStemUD == 1;
        shape->stemUp = specialUp;
        shape->stemLength =
            static_cast<std::int16_t>(specialUp ? -kSpecialStemLength : kSpecialStemLength);
        shape->otherStaffPosition = shape->staffPosition;
    }
    // Must come before NextFreeTick, which may move e.tick away from the place that was clicked.
    e.beamContext = BeamContextAt(e.staffMeasure, e.voice, e.tick, shape->IsGrace());
    e.tick = e.staffMeasure->NextFreeTick(e.voice, e.tick, shape->tupletKind, shape->IsGrace());
    shape->tick = static_cast<std::uint16_t>(e.tick);
}

// Room for the note's length in the voice; false when refused.
bool MakeRoom(Entry& e, int ticks)
{
    // With 512 ticks left, an eighth (512) fits and a quarter (1024) does not. Step entry then
    // fails silently; a mouse entry first tries to extend the measure if the document allows it,
    // and otherwise shows a message and beeps.
    const int room = RoomLeftInVoice(e.staffMeasure, e.voice);
    if (room >= ticks)
        return true;
    if (e.stepEntry)
        return false;
    if ((e.document->settings.engravingFlags & kAutoExtendMeasure) &&
        EnsureRoomInVoice(e.staffMeasure, e.view, ticks, e.voice))
    {
        ScoreView::InvalidateSystemViews(e.view);
        return true;
    }
    User().StatusText(0, kNoRoomInMeasure);
    win::MessageBeep(win::MB_ICONEXCLAMATION);
    return false;
}

// The played key written in its measure at the note's tick: its position,
// and an accidental wherever the key signature and the accidentals of the
// voice's earlier notes do not already give the pitch.
void SpellPlayedKey(Entry& e, NoteObject* note)
{
    // The note's tick must already be set, because clef and key are looked up there. SpellMidiKey
    // is the fallback when the spelling that takes the measure into account reports failure.
    StaffMeasure* cell = e.staffMeasure;
    note->accidentalCode = 0;
    if (!SpellMidiKeyInMeasure(cell, note, gStepEntryPosition.key, e.voice))
        SpellMidiKey(cell, cell->ClefAt(note->tick), gStepEntryPosition.key, note,
                     cell->KeyAt(note->tick));
    // Spelling may have moved the note, so the second position has to be copied afterwards.
    note->otherStaffPosition = note->staffPosition;
}

// A linked note spelt from a played key: its accidental object, and on a
// drum-map staff the head and hi-hat mark of the key.
void FinishPlayedNote(Entry& e)
{
    if (e.note->accidentalCode != 0)
        GetNoteAccidental(e.note, e.document);
    const int clef = e.staffMeasure->ClefAt(e.note->tick);
    if (StaffPercussionMode(e.staff, clef, e.voice) == PercussionModes::Pas)
        SetPercussionNotehead(e.note, e.view, gStepEntryPosition.key);
}

// The copy comes from the document's pool. Until it is linked into a voice the caller has to free
// it on failure, as InsertNewChord does.
NoteObject* AllocLike(ScoreDocument* document, NoteObject* shape)
{
    NoteObject* note = NoteObject::ConstructForFactory(document->pool->Alloc(sizeof(NoteObject)));
    if (note)
        note->Assign(shape);
    return note;
}

// Ties into the new note's place end: the previous chord's ties go and the
// next chord's heads stop ending one.
void CutTiesAround(Entry& e)
{
    // The new note must already be linked, since its neighbours are found through it. NoteTie is
    // asked afresh on each turn because the tie just deleted cannot be followed any further.
    if (ScoreObject* previous = PreviousChord(e.note))
        for (ScoreObject* n = FirstChordNote(previous); n; n = NextChordNote(n))
        {
            while (ScoreObject* tie = NoteTie(n))
                DeleteTie(static_cast<TieObject*>(tie), e.view, 1);
        }
    if (ScoreObject* next = NextAfterChord(e.note))
        for (ScoreObject* n = FirstChordNote(next); n; n = NextChordNote(n))
            if (TimedObject* t = Timed(n); t && t->tieEnds)
                DetachTieEnd(e.view, n, e.voice, 1);
}

// A latched Accents button gives the new note the accents palette's
// current accent, else a latched Ornaments button its current ornament.
void AttachLatchedAccent(Entry& e)
{
    const NotesPaletteState palette = NotesPalette();
    if (palette.accentsLatched)
        AddPaletteAccent(e.note, e.view);
    else if (palette.ornamentsLatched)
        AddPaletteOrnament(e.note, e.view);
}

// Everything that can refuse for lack of room comes first, working on the stack note. Returns the
// linked note, or null with the shifted ticks put back.
NoteObject* InsertNewChord(Entry& e, NoteObject* shape)
{
    ShapeNewChord(e, shape);
    const int ticks = shape->IsGrace() ? TimedObject::kGraceTicks : NoteDurationOf(shape);
    if (!MakeRoom(e, ticks))
        return nullptr;
    if (e.stepEntry)
        SpellPlayedKey(e, shape);
    e.note = AllocLike(e.document, shape);
    if (!e.note)
        return nullptr;
    // Opens the gap before the note is linked, so that the note itself is not shifted. A quarter
    // entered at 1024 moves what starts there to 2048.
    e.staffMeasure->ShiftVoiceTicks(e.voice, e.tick, ticks);
    if (!AddNoteToVoice(e.staffMeasure, e.view, e.voice, e.note) || !e.note->previous)
    {
        // Reverses the shift: the moved notes now start at e.tick + ticks, so that is where the
        // backward shift has to begin. In the quarter example, 2048 goes back to 1024.
        e.staffMeasure->ShiftVoiceTicks(e.voice, e.tick + ticks, -ticks);
        e.document->pool->Free(e.note);
        e.note = nullptr;
        return nullptr;
    }
    if (e.stepEntry)
        FinishPlayedNote(e);
    else
        AuditionNote(e.staffMeasure, e.note, 1, e.voice);
    // The column's gaps follow from the ticks, which have just changed.
    e.column->RebuildTimeGaps();
    AttachLatchedAccent(e);
    CutTiesAround(e);
    return e.note;
}

// A played chord note: finished as a new chord's, and with an accidental
// what must follow it when the document formats automatically.
void FinishPlayedChordNote(Entry& e)
{
    FinishPlayedNote(e);
    if (e.note->accidentalCode != 0 && (e.document->settings.layoutFlags & kAutomaticFormat))
        PropagateNoteAccidental(e.note, e.view, 0);
}

// Adds a head to the chord in e.hit. No time is inserted, so neither room nor tick shifts are
// needed.
NoteObject* InsertChordNote(Entry& e, NoteObject* shape)
{
    const NotesPaletteState palette = NotesPalette();
    // The palette counts its head buttons from 0 and the notehead kinds from 1.
    const int head = palette.headButton + 1;
    if (palette.headsLatched && head >= TimedObject::kBeatRepeatHead &&
        head <= TimedObject::kOneBarRepeatHead)
    {
        User().HintBeep(kRepeatHeadInChordHint);
        return nullptr;
    }
    // Checked before anything is allocated, so a chord without a beam group is refused with
    // nothing to undo.
    TimedObject* first = FirstChordOfBeam(e.hit);
    if (!first || !FindBeamGroup(e.view, first))
        return nullptr;
    // Tick, duration and stem direction come from the chord, not from the palette, because all
    // heads of a chord must agree on them.
    shape->tick = static_cast<std::uint16_t>(e.tick);
    shape->durationCode = e.hit->durationCode;
    shape->staffPosition = static_cast<std::int8_t>(e.position);
    shape->otherStaffPosition = shape->staffPosition;
    shape->stemUp = e.hit->stemUp;
    shape->stemLength =
        e.hit->stemUp ? TimedObject::kDefaultStemLength : -TimedObject::kDefaultStemLength;
    e.note = AllocLike(e.document, shape);
    if (!e.note)
        return nullptr;
    // Takes over the chord's sideways shift; otherwise the new head would stand apart from a chord
    // that was moved to avoid another voice.
    if (TimedObject* owner = Timed(FirstChordNote(e.hit)))
        e.note->nudge = owner->nudge;
    if (e.stepEntry)
        SpellPlayedKey(e, e.note);
    else
        AuditionNote(e.staffMeasure, e.note, 1, e.voice);
    InsertNoteInVoice(e.staffMeasure, e.view, e.hit, e.note, e.voice);
    e.beamContext = first;
    if (e.stepEntry)
        FinishPlayedChordNote(e);
    return e.note;
}

// The previous group's last chord when the note's group may join it.
void JoinAutomatically(Entry& e)
{
    // The group before the note is tried first, and a successful join there ends the work. Only
    // otherwise is the next beamable chord joined on. The layout is redone after each join because
    // the group's extent has changed.
    StaffMeasure* cell = e.staffMeasure;
    if (CanJoinPreviousBeam(cell, e.note))
    {
        const BeamGroupSpan group = BeamGroupOf(e.note);
        ScoreObject* previous = FirstChordNote(PreviousChord(group.first));
        JoinBeamGroups(cell, e.view, BeamGroupOf(previous).last, group.first, e.voice, 1);
        AutoBeamAfterInsert(cell, e.view, e.note, e.voice);
        RelayoutBeamGroup(cell, e.view, e.note, e.voice);
        return;
    }
    if (ScoreObject* next = NextBeamableChord(cell, e.note))
    {
        JoinBeamGroups(cell, e.view, BeamGroupOf(e.note).last, next, e.voice, 1);
        AutoBeamAfterInsert(cell, e.view, e.note, e.voice);
        RelayoutBeamGroup(cell, e.view, e.note, e.voice);
    }
    RelayoutBeamGroup(cell, e.view, e.note, e.voice);
}

void LayOutBeams(Entry& e)
{
    HideNoteEntryGhost(e.view);
    RelayoutBeamGroup(e.staffMeasure, e.view, e.note, e.voice);
    if (EffectiveNoteValue(e.note) <= kLastBeamableCode)
    {
        // A note that landed in an existing beam has that beam laid out from its first chord;
        // automatic joining is reserved for notes that have no such context.
        if (e.beamContext)
            RelayoutBeamGroup(e.staffMeasure, e.view, e.beamContext, e.voice);
        else if (e.document->settings.engravingFlags & kAutoBeam)
            JoinAutomatically(e);
    }
    else if (e.note->IsGrace())
    {
        const TimedObject* context = e.beamContext;
        // A grace note too long to be beamed follows the stem of its context, or points up without
        // one.
        e.note->stemUp = context ? context->stemUp : 1;
    }
    // The new note takes the low two size bits of the first other chord in its beam, so a beam of
    // small notes stays small. A chord alone in its group keeps its own size.
    const BeamGroupSpan group = BeamGroupOf(e.note);
    for (ScoreObject* c = group.first; c; c = NextChordInBeam(c))
        if (c != FirstChordNote(e.note))
        {
            e.note->size = Timed(c)->size & kSizeBits;
            break;
        }
}

void Reformat(Entry& e)
{
    // The column is formatted anew just for a new, non-grace chord whose tick, nudge and duration
    // no other note in the column shares. When such a match exists, a repaint is enough.
    const int code = e.note->durationCode;
    if (!e.chordMode && !e.note->IsGrace() &&
        !ColumnHasMatchingNote(e.view, e.note, e.note->tick, e.note->nudge, code))
    {
        const std::uint16_t flags = e.document->settings.layoutFlags;
        // The automatic format bit is off during the call and the full flags are restored right
        // after it, before either way out.
        e.document->settings.layoutFlags = static_cast<std::uint16_t>(flags & ~kAutomaticFormat);
        const int changed =
            ReformatMeasureColumn(e.column, e.view, (flags & kSpreadFormat) ? 1 : 0, 1);
        e.document->settings.layoutFlags = flags;
        if (changed)
        {
            ScoreView::InvalidateCurrentMeasure(e.view);
            return;
        }
    }
    ScoreView::RepaintBeamGroup(e.view, e.note);
    // The measure changes beyond a beam: its measure rest goes, and a note
    // without a beam has none to repaint it.
    ScoreView::InvalidateCurrentMeasure(e.view);
}

// A plain click moves on by the note's length, ready for the next one. With Ctrl held or in step
// entry the pointer goes to the note's anchor instead, and Ctrl also leaves the ghost untracked.
void MovePointerOn(Entry& e)
{
    // The high bit of the key state means the key is down, which makes the returned value
    // negative.
    const bool ctrl = win::GetKeyState(win::VK_CONTROL) < 0;
    win::POINT anchor{};
    if (!ctrl && !e.stepEntry)
    {
        const int ticks = e.note->IsGrace() ? TimedObject::kGraceTicks : NoteDurationOf(e.note);
        AdvanceEntryCursor(e.view, e.note, ticks, e.voice);
    }
    else if (e.note->AnchorPoint(e.view, &anchor))
    {
        MoveMouseTo(e.view, anchor.x, anchor.y);
    }
    if (!ctrl)
        TrackNoteEntryGhost(e.view);
}

} // namespace

// Returns out in every case; a code of -1 tells that no chord was found or that there is no
// measure. The first chord in voice order that is close enough wins.
EntryPosition* FindEntryChordAtPointer(ScoreView* view, EntryPosition* out, int voice)
{
    *out = EntryPosition{};
    out->code = -1;
    StaffMeasure* staffMeasure = view ? view->location.staffMeasure : nullptr;
    if (!staffMeasure)
        return out;
    const int x = view->insertionPoint.x;
    for (ScoreObject* o = staffMeasure->FirstInVoice(voice); o; o = NextAfterChord(o))
    {
        TimedObject* t = Timed(o);
        win::POINT anchor{};
        if (!t || !t->AnchorPoint(view, &anchor))
            continue;
        // The distance must be strictly below half a head width: with a width of 20 and an anchor
        // at 100, x = 109 hits and x = 110 misses.
        const int half = NoteMetrics(view, t).documentHead / 2;
        if (std::abs(anchor.x - x) < half)
        {
            out->object = t;
            out->tick = t->tick;
            out->x = anchor.x;
            out->code = t->durationCode;
            out->dots = t->dots;
            return out;
        }
    }
    return out;
}

// Searches every voice of every staff, counted from 1, in the view's current measure. The note
// itself is skipped, or it would match itself. Without a view or document the answer is 0.
int ColumnHasMatchingNote(ScoreView* view, ScoreObject* note, int tick, int nudge, int code)
{
    ScoreDocument* document = view ? view->document : nullptr;
    const int measure = view ? view->location.measureIndex : 0;
    for (int s = 1; document && s <= document->staffCount; ++s)
    {
        StaffMeasure* cell = StaffMeasureAt(document, s, measure);
        for (int v = 0; cell && v < StaffMeasure::kVoices; ++v)
            for (ScoreObject* o = cell->FirstInVoice(v); o; o = o->next)
            {
                const TimedObject* t = Timed(o);
                if (t && o != note && t->tick == tick && t->nudge == nudge &&
                    t->durationCode == code)
                    return 1;
            }
    }
    return 0;
}

// How far a note must move to clear an object of another voice. p, d and the object arguments
// describe the object already there; q, c and the note arguments describe the note that moves. The
// result is added to the nudge, and 0 means they can stay as they are.
int CollisionOffset(int p, int q, int d, int c, bool objectStemUp, bool noteStemUp, int objectDots,
                    int noteDots)
{
    // Codes from 12 up are whole notes and longer; two of them at one place get a fixed shift
    // whatever their stems.
    if (p == q && c >= 12 && d >= 12)
        return 14;
    // At one place, stems of different directions count as pointing apart.
    const bool apart =
        objectStemUp != noteStemUp && (p < q ? objectStemUp : (p > q ? !objectStemUp : true));
    if (apart)
    {
        // Neighbouring steps would overlap even with stems pointing apart: -8 when the note is the
        // higher one, else 8, or 12 to clear the object's dots.
        if (std::abs(p - q) == 1)
            return q < p ? -8 : (objectDots ? 12 : 8);
        if (p != q)
            return 0;
        // Two heads at one place may coincide when both are quarters or shorter (codes below 11),
        // or when value and dots are equal.
        if ((c < 11 && d < 11) || (c == d && objectDots == noteDots))
            return 0;
        // A plain half against a plain quarter gives 16. A dotted half against a plain quarter
        // gives -12, and a double-dotted half against a dotted quarter gives -16.
        if (objectDots <= noteDots)
            return 16;
        return noteDots ? -16 : -12;
    }
    // Stems not pointing apart: 8 for the same or a neighbouring step, 4 for a wider distance,
    // negative when the note is the higher one.
    const int offset = std::abs(p - q) < 2 ? 8 : 4;
    return q < p ? -offset : offset;
}

// Compares the note with the other three voices at its tick and shifts its whole chord. Position
// and stem come from the note itself, duration and dots from the chord's first note.
void OffsetCollidingVoices(StaffMeasure* staffMeasure, ScoreObject* note, int voice)
{
    TimedObject* n = Timed(note);
    TimedObject* owner = Timed(FirstChordNote(note));
    if (!staffMeasure || !n || !owner)
        return;
    for (int v = 0; v < StaffMeasure::kVoices; ++v)
    {
        if (v == voice)
            continue;
        for (ScoreObject* o = staffMeasure->FirstInVoice(v); o; o = o->next)
        {
            TimedObject* t = Timed(o);
            // Reads the current nudge on each turn. Once the chord has been shifted, objects at
            // its old nudge no longer collide, while one at its new nudge can shift it again.
            if (!t || t->tick != n->tick || t->nudge != n->nudge)
                continue;
            const int offset =
                CollisionOffset(t->staffPosition, n->staffPosition, t->durationCode,
                                owner->durationCode, t->stemUp, n->stemUp, t->dots, owner->dots);
            if (offset == 0)
                continue;
            // All heads move together, so the chord keeps its shape.
            for (ScoreObject* m = FirstChordNote(note); m; m = NextChordNote(m))
                if (TimedObject* chordNote = Timed(m))
                    chordNote->nudge = static_cast<std::int8_t>(chordNote->nudge + offset);
        }
    }
}

// The object it is called on serves as a template that gets filled in; the result is the linked
// pool copy, or null when the entry was refused.
ScoreObject* NoteObject::Insert(ScoreView* view, ObjectValue, ObjectValue, ObjectValue voice)
{
    if (!view || !view->document || !view->document->pool || EntryRefused(view))
        return nullptr;
    Entry e;
    e.view = view;
    e.document = view->document;
    // Placed after the refusal test and before the first step that may extend the measure, so each
    // later return restores the flag.
    AutoExtendKeeper keeper(e.document);
    e.staffMeasure = view->location.staffMeasure;
    e.column = e.staffMeasure->column;
    e.staff = view->location.staff;
    e.system = view->location.system;
    e.voice = static_cast<int>(voice) & 3;
    e.stepEntry = gStepEntryActive != 0;
    gForceStemDirection = 0;
    HideNoteEntryGhost(view);
    ReadPosition(e);
    gEntryRollY = view->insertionPoint.y;
    if (!(e.chordMode ? InsertChordNote(e, this) : InsertNewChord(e, this)))
        return nullptr;
    if (e.chordMode && EffectiveNoteValue(e.note) > kLastBeamableCode)
    {
        // A head added to an unbeamed chord: only its group is laid out.
        RelayoutBeamGroup(e.staffMeasure, view, e.note, e.voice);
        ScoreView::RepaintBeamGroup(view, e.note);
    }
    else
    {
        LayOutBeams(e);
        // Must precede Reformat, which compares nudges when it looks for a matching note.
        OffsetCollidingVoices(e.staffMeasure, e.note, e.voice);
        Reformat(e);
        if (e.chordMode)
            UpdateBeamAttachments(FirstChordOfBeam(e.note), view);
    }
    e.staffMeasure->RepairVoiceChain(e.voice);
    AuditionRelease(e.staffMeasure, e.note, e.voice);
    MovePointerOn(e);
    // Reached only after a successful insertion, so a refused entry does not mark the document as
    // modified.
    SetDocumentModified(e.document);
    return e.note;
}

// Its null result says nothing about success; callers read gEntryMade.
ScoreObject* BeamGroupObject::Insert(ScoreView* view, ObjectValue, ObjectValue, ObjectValue voice)
{
    StaffMeasure* staffMeasure = view ? view->location.staffMeasure : nullptr;
    if (!staffMeasure || !staffMeasure->column || staffMeasure->column->extraMeasures != 0)
        return nullptr;
    const int v = static_cast<int>(voice) & 3;
    // Taken before the insertion, to be compared with the state after rebeaming.
    const bool upper = UpperVoicesHold(staffMeasure);
    const int staffIndex = view->location.staffIndex;
    const int measureIndex = view->location.measureIndex;
    // Step entry is switched off so that position and pitch come from the pointer.
    gStepEntryActive = 0;
    EntryPosition at{};
    FindEntryChordAtPointer(view, &at, v);
    if (NotesPalette().restMode)
    {
        RestObject rest;
        // A rest is not entered on top of a chord found at the pointer; the note branch likewise
        // refuses a rest.
        if (at.code > 0 || !rest.InsertAtMouse(view))
            return nullptr;
    }
    else
    {
        NoteObject note;
        if ((at.object && at.object->typeId == ObjectType::Rest) || !note.Insert(view, 0, 60, v))
            return nullptr;
    }
    // Only a change makes the grips stale: rebuilding them puts the tool's
    // prompt back and would wipe a refusal's message at the next move.
    MarkViewsGripsStale(view->document);
    gEntryMade = true;
    gEntryRollActive = gAutoRollNotes;
    ViewLocation saved;
    // The rebeaming works on the view's location, so it is set to the clicked measure by the
    // indices read before the insertion, and the earlier location is put back at the end.
    SaveViewLocation(&saved, view);
    SetViewLocation(view, staffIndex, measureIndex);
    RebeamAllVoices(view, kGripModeReplace, 1, v);
    StaffMeasure* cell = view->location.staffMeasure;
    // The notes are laid out again when the first object in voices 1 to 3 appears, or the last one
    // goes.
    if (cell && UpperVoicesHold(cell) != upper)
    {
        RelayoutNotesInRange(view, staffIndex, staffIndex, measureIndex, measureIndex, 0);
        ScoreView::InvalidateCurrentMeasure(view);
    }
    RestoreViewLocation(&saved);
    return nullptr;
}

// Returns 1 when something was entered. A click on a head position the chord already has returns 0
// before the undo step opens, so no empty step is left behind.
int EnterNoteAtMouse(ScoreView* view)
{
    if (!view || !view->document || gPlayerBusy)
        return 0;
    const int voice = ScoreView::CurrentVoice(view);
    Staff* staff = view->location.staff;
    ScoreObject* hit = HitTestVoice(view, voice);
    if (staff && view->location.system && Timed(hit) && hit->typeId == ObjectType::Note)
    {
        const int position = staff->YToStep(view->location.system, view->insertionPoint.y);
        for (ScoreObject* n = FirstChordNote(hit); n; n = NextChordNote(n))
            if (Timed(n)->staffPosition == position)
                return 0;
    }
    ScoreView::BeginUndoStep(view, kNoteEntryUndoEntry, 0, kNoteEntryUndoEntryOperation);
    // Both flags are reset before the call because BeamGroupObject::Insert sets them only on
    // success.
    gEntryRollActive = 0;
    gEntryMade = false;
    BeamGroupObject prototype;
    prototype.Insert(view, 0, 0, voice);
    const bool entered = gEntryMade;
    // While an entry roll is active the undo step stays open past this return.
    if (!gEntryRollActive)
        ScoreView::EndUndoStep(view, kNoteEntryUndoEntry, 0, kNoteEntryUndoEntryOperation);
    return entered ? 1 : 0;
}
