/*
 * Moves barlines through the music by passing ticks from measure to measure. A caller turns an x,
 * a stored amount or a click into a wanted tick, FindBarlineSplit snaps it to the notes, and
 * ShiftBarlinesRight or ShiftBarlinesLeft carries notes and attached objects over the barlines.
 * Both shifts refuse before they change anything, then break beams, cut chords, write out
 * accidentals, move, set the column lengths and run the closing passes in FinishShift. A
 * ShiftScope holds the location, undo step and wait cursor meanwhile, and gShiftDeletions tells it
 * when its saved location has gone stale.
 */
#include "view/BarlineShift.h"

#include "midi/PlayerServices.h"
#include "midi/Transcription.h"
#include "model/DocumentPool.h"
#include "model/MeasureColumn.h"
#include "model/MeasureCount.h"
#include "model/MeasureOps.h"
#include "model/MeasureTrim.h"
#include "model/ObjectChains.h"
#include "model/ObjectList.h"
#include "model/Positions.h"
#include "model/ScoreDocument.h"
#include "model/ScorePage.h"
#include "model/ScoreSystem.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "notes/AccidentalObject.h"
#include "notes/BeamGroups.h"
#include "notes/BeamServices.h"
#include "notes/ChordEditing.h"
#include "notes/ChordNavigation.h"
#include "notes/NoteDuration.h"
#include "notes/PitchAccidentals.h"
#include "notes/PitchModel.h"
#include "notes/TieServices.h"
#include "notes/TimedObject.h"
#include "render/AutoBeam.h"
#include "render/ColumnRecords.h"
#include "render/PageGeometry.h"
#include "render/Reformat.h"
#include "shell/ProgramCursors.h"
#include "signs/ClefObject.h"
#include "signs/ClefTable.h"
#include "view/PaletteDefinitions.h"
#include "view/ScoreView.h"
#include "view/ViewLocation.h"
#include "view/ViewServices.h"
#include "win/window.h"

#include <algorithm>
#include <array>

// Scratch grid, sorted by tick with one entry a tick. CollectBarlineEvents refills it and
// FindBarlineSplit empties it again when done.
std::vector<BarlineEvent> gBarlineEvents;
ShiftBarlinesSettings gShiftBarlines;

namespace
{
constexpr int kGrain = 32;
// The longest measure a column holds.
constexpr int kLongestMeasure = 0xFFE0;
constexpr int kTablePositionBias = 128;
// Undo codes of a barline shift.
constexpr std::uint8_t kShiftUndo1 = 5;
constexpr std::uint8_t kShiftUndo3 = 7;
// Layout bits switched on while the shifted system is reformatted:
// automatic formatting and spreading the changes.
constexpr std::uint16_t kShiftFormatBits = 0x02 | 0x08;
constexpr std::uint8_t kFirstMeasureFlag = 0x80;
constexpr std::uint8_t kNumberHidden = 0x01;
constexpr int kBothRepeatsCode = 7;
constexpr int kEndRepeatCode = 6;
constexpr int kHighestBarlineCode = 8;
// Clef changes are tidied in at most this many passes.
constexpr int kMaxClefPasses = 8;

TimedObject* Timed(ScoreObject* object)
{
    return IsNoteOrRest(object) ? static_cast<TimedObject*>(object) : nullptr;
}

int DurationOf(const TimedObject* object)
{
    return object->grace ? TimedObject::kGraceTicks : NoteDurationOf(object);
}

// 1 when the ticks are one value: a power of two with no, one or two dots.
bool IsSingleValue(int ticks)
{
    if (ticks < kGrain)
        return false;
    const int code = DurationExponent(ticks);
    if (code < TimedObject::kShortestCode || code > TimedObject::kLongestCode)
        return false;
    // With base 128 the values 128, 192 and 224 match, while 160 is refused: it would have to be
    // written as two tied notes.
    const int base = 1 << code;
    return ticks == base || ticks == base + base / 2 || ticks == base + base / 2 + base / 4;
}

MeasureColumn* BarlineShiftColumnOf(ScoreDocument* document, int measure)
{
    return ColumnAt(document, measure);
}

int LengthOf(ScoreDocument* document, int measure)
{
    const MeasureColumn* column = BarlineShiftColumnOf(document, measure);
    return column ? column->length : 0;
}

// The location fields the note operations read; the system stays.
void Stand(ScoreView* view, int staff, int measure)
{
    ViewLocation& at = view->location;
    at.staff = view->document->StaffAt(staff);
    at.staffIndex = staff;
    at.measureIndex = measure;
    at.staffMeasure = at.staff ? at.staff->MeasureAt(measure) : nullptr;
    at.column = at.staffMeasure ? at.staffMeasure->column : nullptr;
}

std::vector<TimedObject*> VoiceObjects(StaffMeasure* cell, int voice)
{
    // The pointers are copied out first, so callers may unlink, cut or delete objects while they
    // walk the result. The walk ends at the first object that is neither note nor rest.
    std::vector<TimedObject*> out;
    for (ScoreObject* o = cell ? cell->FirstInVoice(voice) : nullptr; IsNoteOrRest(o); o = o->next)
        out.push_back(static_cast<TimedObject*>(o));
    return out;
}

// The first notes of the voice's chords.
std::vector<TimedObject*> ChordsOf(StaffMeasure* cell, int voice)
{
    std::vector<TimedObject*> out;
    for (TimedObject* t : VoiceObjects(cell, voice))
        if (FirstChordNote(t) == t)
            out.push_back(t);
    return out;
}

bool Straddles(const TimedObject* chord, int tick)
{
    // Both tests are strict: a chord that ends or begins right at the tick needs no cut. Grace
    // notes are never cut.
    return !chord->grace && chord->tick < tick && chord->tick + DurationOf(chord) > tick;
}

// Measures deleted by shifts so far: a location saved before one may name
// a staff measure that is gone.
int gShiftDeletions = 0;

// Puts a saved location back; after a deletion the location is found
// again from its indices.
void PutBackLocation(ScoreView* view, ViewLocation* saved, int deletionsBefore)
{
    RestoreViewLocation(saved);
    if (gShiftDeletions == deletionsBefore)
        return;
    ScoreDocument* document = view->document;
    const int measure = std::clamp(view->location.measureIndex, 1, document->measureCount);
    const int staff = std::clamp(view->location.staffIndex, 1, document->staffCount);
    SetViewLocation(view, staff, measure);
}

// Keeps the view's location, the undo step and the pool's suspension for
// one shift; everything is put back when it goes.
class ShiftScope
{
  public:
    explicit ShiftScope(ScoreView* view) : view_(view), deletions_(gShiftDeletions)
    {
        SaveViewLocation(&saved_, view);
        ScoreView::BeginUndoStep(view, kShiftUndo1, 0, kShiftUndo3);
        // The former value is kept because scopes nest: MoveBarlineToX holds one while the shift
        // it calls opens another, and the inner one must leave the pool suspended for the outer.
        suspended_ = view->document->pool->undoSuspended;
        view->document->pool->undoSuspended = 1;
        cursor_ = win::SetCursor(gWaitCursor);
    }
    ~ShiftScope()
    {
        if (!locationBack_)
            PutBackLocation(view_, &saved_, deletions_);
        // The pool gets its former suspension back before the undo step is closed, the reverse of
        // the constructor's order.
        view_->document->pool->undoSuspended = suspended_;
        ScoreView::EndUndoStep(view_, kShiftUndo1, 0, kShiftUndo3);
        win::SetCursor(cursor_);
    }
    // The location back before the scope ends (for the reformat).
    void LocationBack()
    {
        PutBackLocation(view_, &saved_, deletions_);
        locationBack_ = true;
    }
    ShiftScope(const ShiftScope&) = delete;
    ShiftScope& operator=(const ShiftScope&) = delete;

  private:
    ScoreView* view_;
    int deletions_;
    ViewLocation saved_{};
    std::uint8_t suspended_ = 0;
    win::HCURSOR cursor_ = nullptr;
    bool locationBack_ = false;
};

bool Usable(ScoreView* view)
{
    return view && view->document && view->document->pool;
}

void Refuse(ScoreView* view)
{
    win::MessageBeep(win::MB_ICONHAND);
    MarkViewsGripsStale(view->document);
}

// ---- accidentals ----

void WriteAccidental(ScoreView* view, TimedObject* note, int code)
{
    note->accidentalCode = static_cast<std::uint8_t>(code);
    if (auto* a = static_cast<AccidentalObject*>(GetNoteAccidental(note, view->document)))
    {
        a->RegisterMusicFont(view->document);
        a->FollowNoteCode(view->document, code);
    }
}

bool TakesAccidental(const TimedObject* t)
{
    return t->typeId == ObjectType::Note && !t->tieEnds && !t->crossStaff &&
           !IsUnpitchedHead(t->noteheadKind);
}

// Every note of the staff measure that sounds an accidental only by the
// ones written before it gets its code written; the notes are kept in
// written, whose accidental objects are made once the redundant codes went.
void MakeAccidentalsExplicit(StaffMeasure* cell, std::vector<TimedObject*>* written)
{
    // A note that relies on an earlier accidental would change pitch when a barline comes between
    // them, so each gets its own code: with a sharp at tick 0 and a bare note on the same line at
    // 512, the second gets a sharp too. Nothing in force is written as a natural, since 0 means no
    // code. The writes wait until all lookups are done, so every lookup sees the measure as it
    // stood.
    std::vector<std::pair<TimedObject*, int>> writes;
    ResetAccidentalsInForce();
    for (int v = 0; v < StaffMeasure::kVoices; ++v)
        for (TimedObject* t : VoiceObjects(cell, v))
            if (TakesAccidental(t) && !t->accidentalCode)
            {
                const int code = AccidentalInForce(cell, t);
                writes.emplace_back(t, code ? code : AccidentalCode::Natural);
            }
    for (auto& [note, code] : writes)
    {
        note->accidentalCode = static_cast<std::uint8_t>(code);
        written->push_back(note);
    }
    ResetAccidentalsInForce();
}

// The written codes that stayed get their accidental objects.
void ShowWrittenAccidentals(ScoreView* view, const std::vector<TimedObject*>& written)
{
    // The list holds raw note pointers. It is filled after the chords are cut and read before
    // RejoinSplitNotes merges any, so the notes in it are still there. A code dropped meanwhile is
    // 0 and gets no object.
    for (TimedObject* note : written)
        if (note->accidentalCode)
            WriteAccidental(view, note, note->accidentalCode);
}

// Accidentals that the key or an earlier note of the measure already puts
// in force go, walking every voice in tick order.
void DropRedundantAccidentals(ScoreView* view, StaffMeasure* cell)
{
    std::vector<TimedObject*> notes;
    for (int v = 0; v < StaffMeasure::kVoices; ++v)
        for (TimedObject* t : VoiceObjects(cell, v))
            if (TakesAccidental(t))
                notes.push_back(t);
    // An accidental in one voice rules the later notes of the others too, hence one list over all
    // voices; notes at the same tick keep their voice order.
    std::stable_sort(notes.begin(), notes.end(),
                     [](const TimedObject* a, const TimedObject* b) { return a->tick < b->tick; });
    // The key's codes, refilled where a clef or key change gives other
    // positions, and the accidentals written so far.
    AccidentalTable key;
    AccidentalTable written = {};
    int keyClef = -1;
    int keyCode = -1;
    for (TimedObject* t : notes)
    {
        const int clef = cell->ClefAt(t->tick);
        const int signature = cell->KeyAt(t->tick);
        if (clef != keyClef || signature != keyCode)
        {
            FillAccidentalTable(key, clef, signature);
            keyClef = clef;
            keyCode = signature;
        }
        const int at = t->staffPosition + kTablePositionBias;
        // A written code outranks the key. Where the key has a sharp, a written sharp goes; after
        // a natural at that position, the next sharp stays and is noted as the code in force.
        const int inForce = written[at] ? written[at] : key[at];
        if (!t->accidentalCode)
            continue;
        if (t->accidentalCode == inForce)
        {
            t->accidentalCode = 0;
            if (ScoreObject* a = FindAttachedObject(t, ObjectType::Accidental, 0))
                a->OnChanged(reinterpret_cast<ObjectValue>(view));
        }
        else
            written[at] = t->accidentalCode;
    }
    ResetAccidentalsInForce();
}

// ---- moving objects ----

void Append(StaffMeasure* cell, int voice, TimedObject* object)
{
    ObjectList* list = cell->VoiceList(voice);
    if (!list)
        return;
    object->previous = object->next = nullptr;
    InsertChainAfter(LastInChain(list), object);
}

void Prepend(StaffMeasure* cell, int voice, const std::vector<TimedObject*>& objects)
{
    ObjectList* list = cell->VoiceList(voice);
    if (!list)
        return;
    // The list object itself serves as the place before the first note, and each insertion moves
    // that place on, so the vector's order is kept.
    ScoreObject* after = list;
    for (TimedObject* o : objects)
    {
        o->previous = o->next = nullptr;
        InsertChainAfter(after, o);
        after = o;
    }
}

void TakeOut(ScoreView* view, TimedObject* object)
{
    // The note leaves its voice but is not freed; the caller has to hold on to it until Append or
    // Prepend puts it into another cell.
    UnlinkNoteFromVoice(object, view->document);
    object->previous = object->next = nullptr;
    FlagNoteSlurs(object, view, 1, 1, 1);
}

void AppendAttached(StaffMeasure* cell, ScoreObject* object)
{
    ObjectList* list = cell->AttachedList();
    if (!list)
        return;
    object->previous = object->next = nullptr;
    InsertChainAfter(LastInChain(list), object);
}

std::vector<ScoreObject*> AttachedObjects(StaffMeasure* cell)
{
    std::vector<ScoreObject*> out;
    for (ScoreObject* o = cell ? cell->FirstAttached() : nullptr; o; o = o->next)
        out.push_back(o);
    return out;
}

// Objects that keep their place when the music moves.
bool StaysPut(ScoreObject* object)
{
    // A negative tick must be caught here: in the right shift it would pass the test for ticks
    // below n and be carried into the previous measure.
    return object->typeId == ObjectType::RepeatEnding || object->Tick() < 0;
}

void InsertClefObject(ScoreView* view, StaffMeasure* cell, int tick, int code)
{
    ClefObject* clef = ClefObject::Create(view->document);
    if (!clef)
        return;
    clef->anchor.word0 = 0;
    clef->anchor.tick = static_cast<std::uint16_t>(tick);
    clef->code = static_cast<std::uint8_t>(code);
    if (const int glyph = ClefGlyph(code); glyph > 0)
        clef->glyph = static_cast<std::uint16_t>(glyph);
    clef->SetKindOffset();
    AppendAttached(cell, clef);
}

// Cuts the chords of the staff measures that straddle the ticks.
void SplitStraddlingChords(ScoreView* view, int staff, int measure, int tick)
{
    StaffMeasure* cell = StaffMeasureAt(view->document, staff, measure);
    if (!cell)
        return;
    Stand(view, staff, measure);
    for (int v = 0; v < StaffMeasure::kVoices; ++v)
    {
        view->location.currentVoice = static_cast<std::uint8_t>(v);
        // The list is taken before any cut. The second halves it lacks begin at the tick itself
        // and so could not straddle it. A tick of 0, the left shift's cut for a measure given
        // whole, cuts nothing.
        for (TimedObject* chord : ChordsOf(cell, v))
            if (Straddles(chord, tick))
                chord->SplitAt(view, tick - chord->tick);
    }
}

void ClearMarksAndBeams(ScoreView* view, StaffMeasure* cell, bool beams)
{
    for (int v = 0; v < StaffMeasure::kVoices; ++v)
        for (TimedObject* t : VoiceObjects(cell, v))
        {
            t->mark = 0;
            // The measure that only receives music keeps its inner beams here; the measures that
            // are cut lose theirs with all links, and RejoinSplitNotes beams the voices anew.
            if (!beams)
                continue;
            if (t->nextInBeam || t->previousInBeam)
                DeleteNoteBeamGroup(view, t, 0);
            t->nextInBeam = t->previousInBeam = nullptr;
            t->beamToNextMeasure = t->beamFromPreviousMeasure = 0;
            t->beamStartOffset = 0;
        }
}

// The closing passes over the shifted range.
void FinishShift(ScoreView* view, int first, int last)
{
    // Rests come first and the rejoining last, because RejoinSplitNotes also beams and lays out
    // each voice and needs its final contents.
    FillRangeWithRests(view, first, last);
    CleanUpClefChanges(view, first, last);
    RejoinSplitNotes(view, first, last);
    ResetAccidentalsInForce();
}

void DeleteGivenAwayMeasure(ScoreView* view, int measure)
{
    ScoreDocument* document = view->document;
    if (document->measureCount <= 1)
        return;
    SetViewLocation(view, 1, measure);
    DeleteMeasureRange(view, measure, measure);
    // Every open ShiftScope compares this count with its own, so an outer scope notices a deletion
    // made by an inner shift.
    ++gShiftDeletions;
}

// Lengths read from a file need not be whole 32-tick steps: such a
// measure is not shifted.
bool LengthsOnGrain(ScoreDocument* document, int first, int last)
{
    // 1024 passes and 1000 does not, leaving 8. A length of 0 passes, which the empty measure made
    // by InsertBarlineAtClick relies on.
    for (int m = first; m <= last; ++m)
        if (LengthOf(document, m) % kGrain)
            return false;
    return true;
}

bool Splittable(ScoreDocument* document, int measure, int tick)
{
    return tick > 0 && tick < LengthOf(document, measure) &&
           CheckBarlineSplit(document, measure, measure, tick) == 0;
}

// The system's later measures and every later page's run move on by one
// for a measure inserted after the system's measure.
void MakeRoomForInsertedMeasure(ScorePage* page, ScoreSystem* system)
{
    // For a system of measures 5 to 8 the run becomes 5 to 9, and the next system's 9 to 12
    // becomes 10 to 13.
    bool after = false;
    for (ScoreSystem* s = page->firstSystem; s; s = static_cast<ScoreSystem*>(s->next))
    {
        if (after)
        {
            ++s->firstMeasure;
            ++s->lastMeasure;
        }
        if (s == system)
        {
            ++s->lastMeasure;
            after = true;
        }
    }
    ++page->lastMeasure;
    for (ScoreObject* p = page->next; p; p = p->next)
    {
        auto* later = static_cast<ScorePage*>(p);
        if (later->lastMeasure <= 0)
            continue;
        ++later->firstMeasure;
        ++later->lastMeasure;
        for (ScoreSystem* s = later->firstSystem; s; s = static_cast<ScoreSystem*>(s->next))
        {
            ++s->firstMeasure;
            ++s->lastMeasure;
        }
    }
}

void ReformatShiftedSystem(ScoreView* view)
{
    ScoreDocument* document = view->document;
    ScoreSystem* system = view->location.system;
    if (!system)
        return;
    // The bits are only lent to this one reformat; the document's own flags go back afterwards.
    // The system comes from the view's location, so that must be restored before the call.
    const std::uint16_t flags = document->settings.layoutFlags;
    document->settings.layoutFlags = static_cast<std::uint16_t>(flags | kShiftFormatBits);
    ReformatSystem(system, view, view->location.page);
    document->settings.layoutFlags = flags;
}
} // namespace

void FillAccidentalTable(AccidentalTable table, int clef, int key)
{
    for (int i = 0; i < kAccidentalTableSize; ++i)
    {
        // Unaltered positions get Natural rather than 0, so a natural written there counts as
        // redundant in DropRedundantAccidentals.
        const int alteration = KeyAlterationAtPosition(clef, key, i - kTablePositionBias);
        table[i] = static_cast<std::uint8_t>(alteration > 0   ? AccidentalCode::Sharp
                                             : alteration < 0 ? AccidentalCode::Flat
                                                              : AccidentalCode::Natural);
    }
}

void AddBarlineEvent(ScoreObject* object)
{
    TimedObject* t = Timed(object);
    if (!t)
        return;
    const int length = DurationOf(t);
    // Notes that begin together share one entry with the longest length: 128 and 512 at the same
    // tick give 512. The grace mark stays as the first of them set it.
    auto at = std::lower_bound(gBarlineEvents.begin(), gBarlineEvents.end(), t->tick,
                               [](const BarlineEvent& e, int tick) { return e.tick < tick; });
    if (at != gBarlineEvents.end() && at->tick == t->tick)
    {
        at->length = static_cast<std::uint16_t>(std::max<int>(at->length, length));
        return;
    }
    gBarlineEvents.insert(at, BarlineEvent{t->tick, static_cast<std::uint16_t>(length),
                                           static_cast<std::uint16_t>(t->grace ? 1 : 0)});
}

void CollectBarlineEvents(ScoreDocument* document, int measure)
{
    gBarlineEvents.clear();
    if (!document)
        return;
    for (int s = 1; s <= document->staffCount; ++s)
        if (StaffMeasure* cell = StaffMeasureAt(document, s, measure))
            for (int v = 0; v < StaffMeasure::kVoices; ++v)
                for (TimedObject* t : VoiceObjects(cell, v))
                    AddBarlineEvent(t);
}

int BarlineSplitTick(int wanted)
{
    const auto& grid = gBarlineEvents;
    if (grid.empty() || wanted < 0)
        return 0;
    // Takes the first event at or after the wanted tick, not the nearest: with events at 0, 256
    // and 512, a wanted 300 gives 512.
    std::size_t i = 0;
    while (i < grid.size() && grid[i].tick < wanted)
        ++i;
    if (i < grid.size())
    {
        // Grace notes stay with the note they precede.
        while (i > 0 && grid[i - 1].grace)
            --i;
        // With a grace event at 480 before a note at 512, a wanted 500 gives 480.
        return grid[i].tick;
    }
    // Past the last start only a note still sounding can be cut, and only on a 32-tick step. A
    // last event at 512 with length 256 allows 640, but 650 is off the step and 800 is past the
    // end; both give 0, meaning no split.
    const BarlineEvent& last = grid.back();
    return last.tick + last.length > wanted && wanted % kGrain == 0 ? wanted : 0;
}

int FindBarlineSplit(ScoreDocument* document, int measure, int wanted)
{
    if (!document || measure < 1 || measure > document->measureCount)
        return 0;
    // A wanted tick outside the measure cuts nothing.
    if (wanted <= 0 || wanted >= LengthOf(document, measure))
        return 0;
    CollectBarlineEvents(document, measure);
    const int split = BarlineSplitTick(wanted);
    gBarlineEvents.clear();
    return split;
}

int CheckBarlineSplit(ScoreDocument* document, int first, int last, int tick)
{
    // Returns 0 when the tick can be cut in every measure of the range, otherwise the number of
    // the first measure that forbids it, so a plain truth test reads as a refusal.
    if (!document)
        return first;
    for (int m = first; m <= last; ++m)
        for (int s = 1; s <= document->staffCount; ++s)
        {
            StaffMeasure* cell = StaffMeasureAt(document, s, m);
            if (!cell)
                continue;
            for (int v = 0; v < StaffMeasure::kVoices; ++v)
            {
                for (TimedObject* chord : ChordsOf(cell, v))
                {
                    if (!Straddles(chord, tick))
                        continue;
                    const int before = tick - chord->tick;
                    const int after = chord->tick + DurationOf(chord) - tick;
                    // Both parts must be writable as one note each. A chord of 512 ticks cut after
                    // 160 is refused: 160 lies on the step but is no plain or dotted value, and
                    // the other 352 fails as well.
                    if (before % kGrain || after % kGrain || !IsSingleValue(before) ||
                        !IsSingleValue(after))
                        return m;
                }
                const int groups = FindTupletGroups(cell, v);
                for (int g = 0; g < groups; ++g)
                {
                    const TupletGroup& group = gTupletGroups[g];
                    if (!group.first || !group.last)
                        continue;
                    if (group.first->tick < tick &&
                        group.last->tick + DurationOf(group.last) > tick)
                        return m;
                }
            }
        }
    return 0;
}

void BreakBeamsAcrossRange(ScoreView* view, int first, int last)
{
    if (!Usable(view))
        return;
    ScoreDocument* document = view->document;
    auto beamsOut = [&](int m) {
        for (int s = 1; s <= document->staffCount; ++s)
            if (StaffMeasure* cell = StaffMeasureAt(document, s, m))
                for (int v = 0; v < StaffMeasure::kVoices; ++v)
                    for (TimedObject* t : VoiceObjects(cell, v))
                        if (t->beamToNextMeasure && t->nextInBeam)
                            return true;
        return false;
    };
    // Beams into first start in the measure before it, so the walk begins there. Both ends then
    // move outward as long as beams cross the next barline, so that a beam running over several
    // barlines is broken at each of them.
    int lo = std::max(first - 1, 1);
    int hi = std::min(last, document->measureCount);
    while (lo > 1 && beamsOut(lo - 1))
        --lo;
    while (hi < document->measureCount && beamsOut(hi))
        ++hi;
    for (int m = lo; m <= hi; ++m)
        for (int s = 1; s <= document->staffCount; ++s)
        {
            StaffMeasure* cell = StaffMeasureAt(document, s, m);
            if (!cell)
                continue;
            Stand(view, s, m);
            for (int v = 0; v < StaffMeasure::kVoices; ++v)
                for (TimedObject* t : VoiceObjects(cell, v))
                {
                    TimedObject* next = t->nextInBeam;
                    if (!next || next == t || !t->beamToNextMeasure)
                        continue;
                    DeleteNoteBeamGroup(view, t, 0);
                    BreakBeamBetween(cell, view, t, next, v);
                    // The flags on both sides go together; one left standing would still announce
                    // a beam over the barline.
                    t->beamToNextMeasure = 0;
                    next->beamFromPreviousMeasure = 0;
                    next->beamStartOffset = 0;
                }
        }
}

void FillRangeWithRests(ScoreView* view, int first, int last)
{
    if (!Usable(view))
        return;
    ScoreDocument* document = view->document;
    for (int s = 1; s <= document->staffCount; ++s)
        for (int m = std::max(first, 1); m <= std::min(last, document->measureCount); ++m)
        {
            StaffMeasure* cell = StaffMeasureAt(document, s, m);
            if (!cell)
                continue;
            Stand(view, s, m);
            // A voice without notes or rests stays empty; a voice in use is filled up to the
            // column's length, which must therefore be set before this pass runs.
            for (int v = 0; v < StaffMeasure::kVoices; ++v)
                if (IsNoteOrRest(cell->FirstInVoice(v)))
                    FillVoiceGapsWithRests(cell, view, v, cell->column ? cell->column->length : 0,
                                           0);
        }
}

void CleanUpClefChanges(ScoreView* view, int first, int last)
{
    if (!Usable(view))
        return;
    ScoreDocument* document = view->document;
    for (int s = 1; s <= document->staffCount; ++s)
        for (int m = std::max(first, 1); m <= std::min(last, document->measureCount); ++m)
        {
            StaffMeasure* cell = StaffMeasureAt(document, s, m);
            if (!cell)
                continue;
            // Each pass removes at most one clef and then takes a new list, since the old one
            // holds the deleted object. So no more than eight go from one staff measure in this
            // loop.
            for (int pass = 0; pass < kMaxClefPasses; ++pass)
            {
                bool changed = false;
                for (ScoreObject* o : AttachedObjects(cell))
                {
                    if (o->typeId != ObjectType::Clef)
                        continue;
                    auto* clef = static_cast<ClefObject*>(o);
                    const int tick = clef->anchor.tick;
                    // A change at tick 0 becomes the measure's own clef; the other bits of clefKey
                    // stay. A later change goes only if that clef is already in force at its tick.
                    if (tick == 0)
                        cell->clefKey = static_cast<std::uint16_t>(
                            (cell->clefKey & ~StaffMeasure::kClefMask) |
                            (clef->code & StaffMeasure::kClefMask));
                    else if (clef->code != cell->ClefAt(tick))
                        continue;
                    clef->Delete(view, nullptr, 0);
                    changed = true;
                    break;
                }
                if (!changed)
                    break;
            }
            StaffMeasure* next = StaffMeasureAt(document, s, m + 1);
            if (!next || m + 1 > document->measureCount + 1)
                continue;
            const int length = cell->column ? cell->column->length : 0;
            // Read before the last change is deleted below, since the next measure's clef is taken
            // from it.
            const int endClef = cell->ClefAt(length);
            // The last change, when no note follows it, is carried by the
            // next measure's clef alone.
            if (m < last)
            {
                ClefObject* latest = nullptr;
                for (ScoreObject* o : AttachedObjects(cell))
                    if (o->typeId == ObjectType::Clef &&
                        (!latest || o->Tick() > latest->anchor.tick))
                        latest = static_cast<ClefObject*>(o);
                int lastNote = -1;
                for (int v = 0; v < StaffMeasure::kVoices; ++v)
                    for (TimedObject* t : VoiceObjects(cell, v))
                        lastNote = std::max<int>(lastNote, t->tick);
                // With no notes lastNote is -1, so the latest change goes whatever its tick. The
                // last measure of the range keeps its closing change.
                if (latest && latest->anchor.tick >= lastNote)
                    latest->Delete(view, nullptr, 0);
            }
            next->clefKey = static_cast<std::uint16_t>((next->clefKey & ~StaffMeasure::kClefMask) |
                                                       (endClef & StaffMeasure::kClefMask));
        }
}

void RejoinSplitNotes(ScoreView* view, int first, int last)
{
    if (!Usable(view))
        return;
    ScoreDocument* document = view->document;
    for (int s = 1; s <= document->staffCount; ++s)
        for (int m = std::max(first, 1); m <= std::min(last, document->measureCount); ++m)
        {
            StaffMeasure* cell = StaffMeasureAt(document, s, m);
            if (!cell)
                continue;
            Stand(view, s, m);
            for (int v = 0; v < StaffMeasure::kVoices; ++v)
            {
                view->location.currentVoice = static_cast<std::uint8_t>(v);
                bool merged = true;
                // The list still holds the chord merged away, so after a merge the walk starts
                // again on a new one. Each merge leaves one chord less, which ends the loop.
                while (merged)
                {
                    merged = false;
                    for (TimedObject* a : ChordsOf(cell, v))
                    {
                        auto* b = Timed(NextAfterChord(LastChordNote(a)));
                        if (!b || a->typeId != ObjectType::Note || b->typeId != ObjectType::Note ||
                            a->grace || b->grace)
                            continue;
                        bool tied = true;
                        for (ScoreObject* n = a; n; n = NextChordNote(n))
                            tied = tied && static_cast<TimedObject*>(n)->tieStarts;
                        for (ScoreObject* n = b; n; n = NextChordNote(n))
                            tied = tied && static_cast<TimedObject*>(n)->tieEnds;
                        const int da = NoteDurationOf(a);
                        const int db = NoteDurationOf(b);
                        // Larger codes are longer values. The second part may be as long or
                        // longer, or one step shorter when the first is at least a quarter.
                        const bool fits = b->durationCode >= a->durationCode ||
                                          (a->durationCode >= TimedObject::kQuarterCode &&
                                           b->durationCode + 1 == a->durationCode);
                        // 128 and 256 ticks make 384, a dotted 256, and can join; 128 and 512 make
                        // 640, no single value, and stay tied.
                        if (!tied || b->tick != a->tick + da || !fits || a->tupletKind ||
                            b->tupletKind || !IsSingleValue(da + db) || !a->MatchesNextChord())
                            continue;
                        if (a->MergeWithNextChord(view))
                        {
                            merged = true;
                            break;
                        }
                    }
                }
                ScoreObject* head = cell->FirstInVoice(v);
                if (!IsNoteOrRest(head))
                    continue;
                RebuildChordTies(view, head, v, 1);
                AutoBeamVoice(cell, view, v);
                RelayoutVoiceFrom(cell, view, cell->FirstInVoice(v), v);
            }
        }
}

int ShiftBarlinesRight(ScoreView* view, int first, int last, int n)
{
    // Gives the opening n ticks of each measure after first to the measure before it. With
    // measures of 1024 and n 256, first grows to 1280, those between stay at 1024 and last shrinks
    // to 768. Returns 0 with nothing changed when the range, the lengths or a chord forbid it.
    if (!Usable(view))
        return 0;
    ScoreDocument* document = view->document;
    if (first < 1 || last <= first || last > document->measureCount || n <= 0 || n % kGrain)
        return 0;
    if (!LengthsOnGrain(document, first, last))
        return 0;
    // Every measure between gives n ticks and takes n: it must hold them.
    for (int m = first + 1; m < last; ++m)
        if (LengthOf(document, m) <= n)
            return 0;
    // Every giving measure is cut at the same tick n, so one call tests them all; first only
    // receives and is left out.
    if (LengthOf(document, first) + n > kLongestMeasure ||
        CheckBarlineSplit(document, first + 1, last, n))
        return 0;
    // The lengths are kept as they were, because all offsets below count from the old barlines
    // while the columns change only after every staff has moved.
    std::vector<int> lengths(static_cast<std::size_t>(last + 1), 0);
    for (int m = first; m <= last; ++m)
        lengths[static_cast<std::size_t>(m)] = LengthOf(document, m);
    {
        ShiftScope scope(view);
        BreakBeamsAcrossRange(view, first, last);
        for (int s = 1; s <= document->staffCount; ++s)
        {
            ClearMarksAndBeams(view, StaffMeasureAt(document, s, first), false);
            for (int m = first + 1; m <= last; ++m)
            {
                ClearMarksAndBeams(view, StaffMeasureAt(document, s, m), true);
                // All cuts come before any move, so afterwards each note lies wholly on one side
                // of n and can be moved whole.
                SplitStraddlingChords(view, s, m, n);
            }
        }
        for (int s = 1; s <= document->staffCount; ++s)
        {
            std::vector<TimedObject*> written;
            for (int m = first; m <= last; ++m)
                if (StaffMeasure* cell = StaffMeasureAt(document, s, m))
                    MakeAccidentalsExplicit(cell, &written);
            for (int v = 0; v < StaffMeasure::kVoices; ++v)
            {
                std::vector<TimedObject*> carried;
                // Runs backwards: carried holds what the following measure gave up. The cell's own
                // notes are taken out or moved before the carried ones are appended, or these
                // would be tested against n as well.
                for (int m = last; m >= first; --m)
                {
                    StaffMeasure* cell = StaffMeasureAt(document, s, m);
                    if (!cell)
                        break;
                    Stand(view, s, m);
                    std::vector<TimedObject*> leaving;
                    if (m != first)
                        for (TimedObject* t : VoiceObjects(cell, v))
                        {
                            if (t->tick < n)
                            {
                                TakeOut(view, t);
                                leaving.push_back(t);
                            }
                            else
                                t->ShiftTick(-n);
                        }
                    // The kept notes have already moved n earlier, so the arriving ones follow at
                    // length - n: a note at 128 lands at 1024 - 256 + 128 = 896. In first nothing
                    // moved, and it lands at 1152.
                    const int offset = lengths[static_cast<std::size_t>(m)] - (m != first ? n : 0);
                    for (TimedObject* t : carried)
                    {
                        t->ShiftTick(offset);
                        Append(cell, v, t);
                    }
                    carried = std::move(leaving);
                }
            }
            for (int m = last; m >= first; --m)
            {
                StaffMeasure* cell = StaffMeasureAt(document, s, m);
                if (!cell)
                    continue;
                // The arriving music is to be read in its own clef, so that clef is set one tick
                // before it. In a measure between, the loop below moves this clef n earlier with
                // the rest, from 1023 to 767, just ahead of the music at 768.
                if (m != last)
                    if (StaffMeasure* next = StaffMeasureAt(document, s, m + 1))
                        InsertClefObject(view, cell, lengths[static_cast<std::size_t>(m)] - 1,
                                         next->Clef());
                if (m == first)
                    continue;
                StaffMeasure* previous = StaffMeasureAt(document, s, m - 1);
                for (ScoreObject* o : AttachedObjects(cell))
                {
                    if (StaysPut(o))
                        continue;
                    if (o->Tick() < n && previous)
                    {
                        UnlinkObject(o);
                        // The object gets the old length here and, unless previous is first, loses
                        // n when the loop reaches that measure, which is why the walk runs from
                        // last to first: 128 becomes 1152 and then 896, level with its notes.
                        o->ShiftTick(lengths[static_cast<std::size_t>(m - 1)]);
                        AppendAttached(previous, o);
                    }
                    else
                        o->ShiftTick(-n);
                }
            }
            // Only now is each measure's music complete, so codes written out for the move can be
            // weighed against what stands before them. The survivors get their objects afterwards.
            for (int m = first; m <= last; ++m)
                if (StaffMeasure* cell = StaffMeasureAt(document, s, m))
                    DropRedundantAccidentals(view, cell);
            ShowWrittenAccidentals(view, written);
        }
        MeasureColumn* giver = BarlineShiftColumnOf(document, last);
        MeasureColumn* taker = BarlineShiftColumnOf(document, first);
        taker->SetLength(taker->length + n, taker->playingLength + n);
        int end = last;
        // A measure with nothing left goes altogether, and the closing passes then end one measure
        // earlier. The playing length can be less than n, so it is held at 0.
        if (giver->length > n)
            giver->SetLength(giver->length - n, std::max(giver->playingLength - n, 0));
        else
        {
            DeleteGivenAwayMeasure(view, last);
            end = last - 1;
        }
        FinishShift(view, first, end);
    }
    SetDocumentModified(document);
    RepaintViewsSharingPages(view);
    return 1;
}

int ShiftBarlinesLeft(ScoreView* view, int first, int last, int n)
{
    // Gives the closing n ticks of each measure before last to the measure after it: with measures
    // of 1024 and n 256, first shrinks to 768, those between stay at 1024 and last grows to 1280.
    // An empty last measure is allowed; InsertBarlineAtClick fills one this way.
    if (!Usable(view))
        return 0;
    ScoreDocument* document = view->document;
    if (first < 1 || last <= first || last > document->measureCount || n <= 0 || n % kGrain)
        return 0;
    if (!LengthsOnGrain(document, first, last))
        return 0;
    for (int m = first + 1; m < last; ++m)
        if (LengthOf(document, m) <= n)
            return 0;
    if (LengthOf(document, last) + n > kLongestMeasure)
        return 0;
    std::vector<int> lengths(static_cast<std::size_t>(last + 1), 0);
    for (int m = first; m <= last; ++m)
    {
        lengths[static_cast<std::size_t>(m)] = LengthOf(document, m);
        // The cut falls at each measure's own length less n, so every giving measure is tested at
        // its own tick. At 0 or below, the measure is given whole and needs no cut. This runs
        // before the scope opens, so a refusal leaves nothing to undo.
        const int p = lengths[static_cast<std::size_t>(m)] - n;
        if (m < last && p > 0 && CheckBarlineSplit(document, m, m, p))
            return 0;
    }
    auto splitPoint = [&](int m) { return std::max(lengths[static_cast<std::size_t>(m)] - n, 0); };
    {
        ShiftScope scope(view);
        BreakBeamsAcrossRange(view, first, last);
        for (int s = 1; s <= document->staffCount; ++s)
        {
            ClearMarksAndBeams(view, StaffMeasureAt(document, s, last), false);
            for (int m = first; m < last; ++m)
            {
                ClearMarksAndBeams(view, StaffMeasureAt(document, s, m), true);
                SplitStraddlingChords(view, s, m, splitPoint(m));
            }
        }
        for (int s = 1; s <= document->staffCount; ++s)
        {
            std::vector<TimedObject*> written;
            for (int m = first; m <= last; ++m)
                if (StaffMeasure* cell = StaffMeasureAt(document, s, m))
                    MakeAccidentalsExplicit(cell, &written);
            for (int v = 0; v < StaffMeasure::kVoices; ++v)
            {
                std::vector<TimedObject*> carried;
                // Runs forwards. With a cut at 768, a note at 896 leaves and becomes 128 in the
                // next measure, while that measure's note at 0 moves to 256 and makes room for it.
                for (int m = first; m <= last; ++m)
                {
                    StaffMeasure* cell = StaffMeasureAt(document, s, m);
                    if (!cell)
                        break;
                    Stand(view, s, m);
                    const int p = splitPoint(m);
                    std::vector<TimedObject*> leaving;
                    for (TimedObject* t : VoiceObjects(cell, v))
                    {
                        if (m != last && t->tick >= p)
                        {
                            TakeOut(view, t);
                            t->ShiftTick(-p);
                            leaving.push_back(t);
                        }
                        else if (m != first)
                            t->ShiftTick(n);
                    }
                    // The carried notes come in after the cell's own were moved, or they would be
                    // moved as well.
                    Prepend(cell, v, carried);
                    carried = std::move(leaving);
                }
            }
            std::vector<ScoreObject*> incoming;
            for (int m = first; m <= last; ++m)
            {
                StaffMeasure* cell = StaffMeasureAt(document, s, m);
                if (!cell)
                    break;
                const int p = splitPoint(m);
                const bool gives = m != last;
                // Read before objects leave, as a clef change that goes would alter the answer.
                const int giveClef = cell->ClefAt(p);
                std::vector<ScoreObject*> outgoing;
                for (ScoreObject* o : AttachedObjects(cell))
                {
                    if (StaysPut(o))
                        continue;
                    if (gives && o->Tick() >= p)
                    {
                        UnlinkObject(o);
                        o->ShiftTick(-p);
                        outgoing.push_back(o);
                    }
                    else if (m != first)
                        o->ShiftTick(n);
                }
                // This clef is in force at the cut and holds to the end of the kept part, so
                // CleanUpClefChanges hands it on to the next measure, whose opening music it
                // belongs to. With a cut at 768 it stands at 767 in first and at 1023 in a measure
                // between, whose kept part has moved by n.
                if (gives && p > 0)
                    InsertClefObject(view, cell, p - 1 + (m != first ? n : 0), giveClef);
                // The measure's old opening clef is set again just before its own music, which now
                // starts at tick n.
                if (m != first)
                    InsertClefObject(view, cell, n - 1, cell->Clef());
                for (ScoreObject* o : incoming)
                    AppendAttached(cell, o);
                incoming = std::move(outgoing);
            }
            for (int m = first; m <= last; ++m)
                if (StaffMeasure* cell = StaffMeasureAt(document, s, m))
                    DropRedundantAccidentals(view, cell);
            ShowWrittenAccidentals(view, written);
        }
        MeasureColumn* giver = BarlineShiftColumnOf(document, first);
        MeasureColumn* taker = BarlineShiftColumnOf(document, last);
        taker->SetLength(taker->length + n, taker->playingLength + n);
        if (giver->length > n)
            giver->SetLength(giver->length - n, std::max(giver->playingLength - n, 0));
        else
        {
            // Its music opens the next measure, read in its clef.
            for (int s = 1; s <= document->staffCount; ++s)
            {
                StaffMeasure* gone = StaffMeasureAt(document, s, first);
                StaffMeasure* next = StaffMeasureAt(document, s, first + 1);
                if (gone && next)
                    next->clefKey = static_cast<std::uint16_t>(
                        (next->clefKey & ~StaffMeasure::kClefMask) | gone->Clef());
            }
            // The clef is copied while the measure still exists. After the deletion the number
            // first names the former next measure, so the range shrinks at its far end.
            DeleteGivenAwayMeasure(view, first);
            last -= 1;
        }
        FinishShift(view, first, last);
    }
    SetDocumentModified(document);
    RepaintViewsSharingPages(view);
    return 1;
}

int MoveBarlineToX(ScoreView* view, int m, int x, int direction)
{
    if (!Usable(view) || direction == 0)
        return 0;
    ScoreDocument* document = view->document;
    ScoreSystem* system = view->location.system;
    if (!system)
        system = SystemOfMeasure(view, m);
    const int systemX = system ? system->x : 0;
    if (direction < 0)
    {
        const ColumnRecord* before = m >= 2 ? ColumnRecordOf(m - 1) : nullptr;
        // To the left the music of measure m - 1 is cut, so x may not lie before its first tick;
        // to the right that of m is cut, and x must lie before its right end within the same
        // system.
        if (!before || m > document->measureCount + 1 || x < systemX + before->tickOriginX)
        {
            Refuse(view);
            return 0;
        }
    }
    else
    {
        const ColumnRecord* own = ColumnRecordOf(m);
        if (!own || !system || m < 2 || m > system->lastMeasure || m > document->measureCount ||
            x >= systemX + own->startX + own->width)
        {
            Refuse(view);
            return 0;
        }
    }
    const int measure = direction < 0 ? m - 1 : m;
    ShiftScope scope(view);
    // TickAtX works from the view's location, so that has to stand in the measure that is cut.
    Stand(view, view->location.staffIndex >= 1 ? view->location.staffIndex : 1, measure);
    if (system)
        view->location.system = system;
    const int wanted = TickAtX(view, x);
    const int split = FindBarlineSplit(document, measure, wanted);
    const int length = LengthOf(document, measure);
    if (split <= 0 || split >= length)
        return 0;
    // The last argument is the part that changes measures: with a length of 1024 and a split at
    // 768 the left move passes on 256, while a split at 256 in the right move passes those 256
    // back.
    const int moved = direction < 0
                          ? ShiftBarlinesLeft(view, measure, measure + 1, length - split)
                          : ShiftBarlinesRight(view, measure - 1, measure, split);
    // The reformat takes its system from the location, so that has to be back before it runs,
    // while the undo step stays open for it.
    scope.LocationBack();
    if (!moved)
        return 0;
    ReformatShiftedSystem(view);
    RepaintViewsSharingPages(view);
    SetDocumentModified(document);
    return 1;
}

int ApplyShiftBarlines(ScoreView* view)
{
    if (!Usable(view))
        return 0;
    ScoreDocument* document = view->document;
    const ShiftBarlinesSettings settings = gShiftBarlines;
    const int start = settings.startMeasure;
    const int end = std::min(settings.endMeasure, document->measureCount);
    const int amount = settings.amount;
    if (amount == 0 || start < 2 || start > document->measureCount || end < start)
        return 0;
    const int measure = amount < 0 ? start - 1 : start;
    const int length = LengthOf(document, measure);
    // An amount beyond the measure asks for a tick outside it: nothing.
    const int wanted = amount < 0 ? length + amount : amount;
    // For a length of 1024 and an amount of -256 the wanted tick is 768. If the next note begins
    // at 896, the split is there and the run moves by 128 only. This one measure sets the distance
    // for the whole run up to end.
    const int split = FindBarlineSplit(document, measure, wanted);
    if (split <= 0 || split >= length)
        return 0;
    ShiftScope scope(view);
    Stand(view, view->location.staffIndex >= 1 ? view->location.staffIndex : 1, measure);
    const int moved = amount < 0 ? ShiftBarlinesLeft(view, start - 1, end, length - split)
                                 : ShiftBarlinesRight(view, start - 1, end, split);
    scope.LocationBack();
    if (!moved)
        return 0;
    ReformatShiftedSystem(view);
    ScoreView::InvalidateSystemViews(view);
    SetDocumentModified(document);
    return 1;
}

int InsertBarlineAtClick(ScoreView* view)
{
    if (!Usable(view) || view->scrollView)
        return 0;
    ScoreDocument* document = view->document;
    const int m = view->location.measureIndex;
    StaffMeasure* cell = view->location.staffMeasure;
    ScoreSystem* system = view->location.system;
    ScorePage* page = view->location.page;
    if (!cell || !system || !page || m < 1 || m > document->measureCount)
        return 0;
    const int wanted = TickAtX(view, view->insertionPoint.x);
    const int split = FindBarlineSplit(document, m, wanted);
    const int length = LengthOf(document, m);
    // Refused before a measure is made that nothing would fill.
    if (!Splittable(document, m, split) || split % kGrain || !LengthsOnGrain(document, m, m))
        return 0;
    ShiftScope scope(view);
    MeasureColumn* one = BarlineShiftColumnOf(document, 1);
    // The bit is saved from column 1 and put back into whatever column is first after the
    // insertion.
    const std::uint8_t firstFlag = one ? (one->flagByte & kFirstMeasureFlag) : 0;
    if (!InsertMeasures(document, m + 1, 1))
        return 0;
    if ((one = BarlineShiftColumnOf(document, 1)) != nullptr)
        one->flagByte = static_cast<std::uint8_t>((one->flagByte & ~kFirstMeasureFlag) | firstFlag);
    MeasureColumn* added = BarlineShiftColumnOf(document, m + 1);
    // The number given at the insertion has to survive ResetAttributes, so it is carried over.
    const std::uint16_t number = added->displayedNumber;
    added->ResetAttributes();
    added->displayedNumber = number;
    const int code = std::clamp<int>(gBLTool.selected, 0, kHighestBarlineCode);
    // The code goes into both halves of the byte: 6 gives 0x66. Codes 6 and 7 also get one repeat.
    added->barlineByte = static_cast<std::uint8_t>(code | code << 4);
    added->repeatCount = code == kEndRepeatCode || code == kBothRepeatsCode ? 1 : 0;
    // Empty, so that the left shift adds exactly what measure m gives.
    added->SetLength(0, 0);
    MakeRoomForInsertedMeasure(page, system);
    Stand(view, view->location.staffIndex, m);
    // With a length of 1024 and a split at 768, measure m keeps 768 and the new one receives 256.
    ShiftBarlinesLeft(view, m, m + 1, length - split);
    added = BarlineShiftColumnOf(document, m + 1);
    added->length = static_cast<std::uint16_t>(length - split);
    added->playingLength = static_cast<std::uint16_t>(length - split);
    added->lockByte |= kNumberHidden;
    scope.LocationBack();
    system->x = PageLeftLimit(page, view);
    FormatPage(page, view);
    RepaintViewsSharingPages(view);
    SetDocumentModified(document);
    return 1;
}
