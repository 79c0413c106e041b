/*
 * Turns the score into timed events, one measure at a time, and puts them in the player's queue
 * ahead of the play position. FillEventQueue drives the work: it has GenerateMeasure settle the
 * next measure, through the repeats or the growth of a recording, and pass each staff to
 * GenerateStaff, which queues measure start, clicks and attached marks before GenerateVoice plays
 * the chords. The state lives in gSequencer, where the main cursor holds the position of the whole
 * score and the staff cursors are set from it at each measure. ResetSequencerCursors and
 * PrepareSequencer have to run before the first fill. A failure anywhere below returns up to
 * FillEventQueue, which then marks the sequencer exhausted.
 */
#include "midi/Sequencer.h"

#include "midi/NoteRendering.h"
#include "midi/PerformanceMarks.h"
#include "midi/Repeats.h"
#include "model/MeasureColumn.h"
#include "model/MeasureCount.h"
#include "model/MidiSymbolObject.h"
#include "model/ObjectChains.h"
#include "model/ObjectList.h"
#include "model/ScoreDocument.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "notes/NoteServices.h"
#include "notes/TimedObject.h"
#include "render/SystemPlacement.h"
#include "view/ScoreView.h"

#include <algorithm>

SequencerState gSequencer;

namespace {

constexpr std::int32_t kClickLength = 128;
constexpr std::int32_t kBeatEndMargin = 8;

// A measure without a column counts as 0 ticks, so callers can add the result without a check.
int PlayingLengthOf(ScoreDocument* document, int measure)
{
    MeasureColumn* column = ColumnAt(document, measure);
    return column ? column->PlayingLength() : 0;
}

EventNode* NewNode(int priority, std::uint8_t kind, std::int32_t time, std::uint32_t value, int staff)
{
    EventNode* node = AllocEventNode(priority);
    if (!node)
        return nullptr;
    node->kind = kind;
    node->time = time;
    node->value = value;
    node->staff = static_cast<std::uint8_t>(staff);
    return node;
}

// False means that no node could be had; the callers pass it up and generation ends there.
bool Queue(int priority, std::uint8_t kind, std::int32_t time, std::uint32_t value, int staff)
{
    EventNode* node = NewNode(priority, kind, time, value, staff);
    if (!node)
        return false;
    InsertEvent(node);
    return true;
}

// Queues the clicks inside one measure, taking the beat unit from staff 1. While recording, the
// beat-on events are queued even with the metronome off; the click-off events need the metronome
// on.
bool QueueMetronome(ScoreDocument* document, const SequencerCursor& main)
{
    StaffMeasure* cell = StaffMeasureAt(document, 1, main.measure);
    // beatShift is the beat length as a power of two: 10 gives 1024 ticks. The clamp keeps the
    // shift valid for 32 bits and the beat at 1 or more, so that the loop below advances.
    const int unit = cell ? std::clamp<int>(cell->beatShift, 0, 14) : 10;
    const std::int32_t beat = std::int32_t{1} << unit;
    const std::int32_t length = PlayingLengthOf(document, main.measure);
    const bool clicks = gPlayer.settings.metronomeOn != 0;
    const bool recording = gPlayer.recording != 0;
    if (!clicks && !recording)
        return true;
    const std::int32_t tick = main.measureTick;
    // Tick 0 of the measure gets no click-on here, just the off event 128 ticks later, and a file
    // export goes without it.
    if (clicks && !gSequencer.fileExport && !Queue(kPriorityMeasure, kEventBarClickOff, tick + kClickLength, 0, 1))
        return false;
    // Starts at the second beat. With beat 1024 and length 4096 it clicks at 1024, 2048 and 3072.
    // The margin drops a beat that falls just before the barline: a length of 4100 would otherwise
    // add one at 4096.
    for (std::int32_t t = tick + beat; t < tick + length - kBeatEndMargin; t += beat) {
        if (!Queue(kPriorityMeasure, kEventBeatClickOn, t, 0, 1))
            return false;
        if (clicks && !Queue(kPriorityMeasure, kEventBeatClickOff, t + kClickLength, 0, 1))
            return false;
    }
    return true;
}

bool QueueMeasureStart(ScoreDocument* document, const SequencerCursor& main, int staff)
{
    EventNode* node = NewNode(kPriorityMeasure, kEventMeasureStart, main.measureTick,
                              static_cast<std::uint32_t>(main.measure), staff);
    if (!node)
        return false;
    if (gSequencer.fileExport) {
        // The export writes the staff measure's time signature and key with it.
        if (StaffMeasure* cell = StaffMeasureAt(document, staff, main.measure)) {
            // For this event kind the start and end value fields carry the two parts of the time
            // signature, not a range.
            node->startValue = cell->beats;
            node->endValue = cell->beatShift;
            node->beatUnit = static_cast<std::uint8_t>(cell->Key());
        }
    }
    InsertEvent(node);
    return true;
}

// Gives an exported staff its initial program at tick 0, from its first timbre. A staff that does
// not exist is no error and returns true.
bool QueueExportProgram(ScoreDocument* document, int staff)
{
    Staff* owner = document->StaffAt(staff);
    if (!owner)
        return true;
    const int port = owner->timbres[0][Staff::kTimbrePort];
    const int device = gPlayer.PortDevice(port);
    int program = owner->timbres[0][Staff::kTimbrePatch];
    // A device with patch offsets gets the next higher number; the mask below keeps it within
    // seven bits.
    if (device > 0 && device < kMaxMidiOutDevices && gPlayer.outDevices[device].patchOffsets)
        program += 1;
    EventNode* node = AllocEventNode(kPriorityProgram);
    if (!node)
        return false;
    if (FillShortEvent(node, document, 0, 0xC0, staff, 0, 0, static_cast<std::uint8_t>(program & 0x7F), 0)) {
        InsertEvent(node);
        // The program holds for the whole staff, so the cursors of all its voices record it as
        // known.
        for (SequencerCursor& c : gSequencer.cursors[staff]) {
            c.program = static_cast<std::uint8_t>(program & 0x7F);
            c.programKnown = 1;
        }
    }
    return true;
}

// One note that is not soundHidden is enough. Rests do not count, so a measure of rests makes
// GenerateStaff skip the voices.
bool HasPlayableNotes(StaffMeasure* cell)
{
    for (int v = 0; v < StaffMeasure::kVoices; ++v)
        for (ScoreObject* o = cell->FirstInVoice(v); o; o = o->next)
            if (o->typeId == ObjectType::Note) {
                auto* n = static_cast<TimedObject*>(o);
                if (!n->soundHidden)
                    return true;
            }
    return false;
}

// A null list is allowed and emits nothing. The owner is the note or rest that carries the list,
// or null for marks of the staff measure itself.
void EmitAttachedList(ObjectList* list, SequencerCursor& cursor, ScoreDocument* document, int staff, int voice,
                      TimedObject* owner)
{
    for (ScoreObject* o = list ? list->First() : nullptr; o; o = o->next)
        EmitAttachedObject(cursor, document, staff, voice, o, owner);
}

// The type is tested first, because the cast is valid for a tempo mark but not for just any
// object.
bool IsTempoMark(const ScoreObject* o)
{
    return o->typeId == ObjectType::TempoMark &&
           (static_cast<const MidiSymbolObject*>(o)->message.flags & MidiMessage::kEnabled);
}

// The export's tempo track: every enabled tempo mark of the measure on any
// staff; at the first measure without one, the player's tempo.
bool GenerateTempoTrack(SequencerCursor& main, ScoreDocument* document)
{
    bool any = false;
    for (int s = 1; s <= std::min<int>(document->staffCount, kMaxStaves); ++s) {
        StaffMeasure* cell = StaffMeasureAt(document, s, main.measure);
        if (!cell)
            continue;
        if (ObjectList* list = cell->AttachedField())
            for (ScoreObject* o = list->First(); o; o = o->next)
                if (IsTempoMark(o)) {
                    // Marks of the staff measure itself go out as voice 0 without an owner; those
                    // below pass their voice and their note or rest.
                    EmitAttachedObject(main, document, s, 0, o, nullptr);
                    any = true;
                }
        for (int v = 0; v < StaffMeasure::kVoices; ++v)
            for (ScoreObject* n = cell->FirstInVoice(v); n; n = n->next) {
                auto* note = IsNoteOrRest(n) ? static_cast<TimedObject*>(n) : nullptr;
                for (ScoreObject* o = note && note->attached ? note->attached->First() : nullptr; o; o = o->next)
                    if (IsTempoMark(o)) {
                        EmitAttachedObject(main, document, s, v, o, note);
                        any = true;
                    }
            }
    }
    if (!any && main.measure == gPlayer.firstMeasure) {
        // A tempo of 0 counts as not set and becomes 120.
        const int quarters = static_cast<int>(gPlayer.tempoQuarters ? gPlayer.tempoQuarters : 120);
        return Queue(kPriorityMeasure, kEventTempo, main.measureTick,
                     static_cast<std::uint32_t>(TempoToTicks(quarters, 1)), 0);
    }
    return true;
}

// Staff 0 occurs in an export whose firstStaff is 0 and stands for the tempo track. Playback
// generates from staff 1 on.
bool GenerateStaff(SequencerCursor& main, ScoreView* view, ScoreDocument* document, int staff)
{
    const bool exportMode = gSequencer.fileExport != 0;
    gSequencer.currentStaff = staff;
    // Playback needs one measure start for the whole score, which staff 1 queues; an export queues
    // one for each staff it generates.
    if (staff == 1 || exportMode) {
        if (!QueueMeasureStart(document, main, staff))
            return false;
        if (exportMode && main.measure == gPlayer.firstMeasure && staff > 0 && !QueueExportProgram(document, staff))
            return false;
        if (staff == 1 && !QueueMetronome(document, main))
            return false;
    }
    if (staff < 1)
        return GenerateTempoTrack(main, document);
    // A count-in measure only counts.
    if (main.measure < gPlayer.firstMeasureCopy)
        return true;
    StaffMeasure* cell = StaffMeasureAt(document, staff, main.measure);
    if (!cell)
        return true;
    gSequencer.currentVoice = 0;
    // Comes before the test for playable notes, so marks take effect even in a measure where
    // nothing sounds.
    EmitAttachedList(cell->AttachedField(), gSequencer.cursors[staff][0], document, staff, 0, nullptr);
    const bool inScore = main.measure >= 1 && main.measure <= document->measureCount;
    if (!inScore || !HasPlayableNotes(cell))
        return true;
    for (int v = 0; v < kVoicesPerStaff; ++v) {
        SequencerCursor& cursor = gSequencer.cursors[staff][v];
        gSequencer.currentVoice = v;
        ScoreObject* first = cell->FirstInVoice(v);
        // A voice that begins with anything but a note or rest leaves the cursor null, and
        // GenerateVoice then plays nothing for it.
        cursor.object = IsNoteOrRest(first) ? static_cast<TimedObject*>(first) : nullptr;
        // The marks of the whole voice are emitted before its first chord is played.
        for (ScoreObject* o = first; o; o = o->next)
            if (IsNoteOrRest(o))
                EmitAttachedList(static_cast<TimedObject*>(o)->attached, cursor, document, staff, v,
                                 static_cast<TimedObject*>(o));
        if (!GenerateVoice(cursor, view, staff, v, 0, nullptr, 0))
            return false;
    }
    return true;
}

// The earlier measure a measure-repeat sign plays, or 0.
int RepeatedMeasure(ScoreDocument* document, int staff, int measure, int state)
{
    const int length = PlayingLengthOf(document, measure);
    // States other than 3 look back in steps of two, so that a chain of signs keeps its pairing:
    // with state 2, measure 8 tries 6, then 4, then 2. State 3 tries 7, 6, 5 and so on.
    const int step = state == 3 ? 1 : 2;
    int from = state == 3 ? measure - 1 : measure - 2;
    if (state == 2 && measure <= 3)
        return 0;
    // Measures that are repeat signs themselves are passed over, and so are those of another
    // length, whose notes would not fill this measure exactly.
    for (int m = from; m >= 1; m -= step)
        if (RepeatMeasureState(document, staff, m) == 0 && PlayingLengthOf(document, m) == length)
            return m;
    return 0;
}

} // namespace

// Slot 0 belongs to no staff, which is why the staves' cursors start at index 1.
SequencerCursor& MainCursor()
{
    return gSequencer.cursors[0][0];
}

ScoreDocument* SequencedDocument(ScoreView* view)
{
    return view ? view->document : nullptr;
}

void ClearSequencerLists()
{
    SequencerState& s = gSequencer;
    // Both pointers go together, since either one left behind would refer to a list that is gone.
    s.dynamics = s.dynamicsCursor = nullptr;
    ForgetDynamicsIndexes();
    s.ottavas = nullptr;
    s.slurs = nullptr;
    ReleaseSysExBuffers();
    ReleasePool(gPlayer.workPool);
}

void ResetSequencerCursors(int firstMeasure)
{
    for (auto& staff : gSequencer.cursors)
        for (SequencerCursor& c : staff) {
            c = SequencerCursor{};
            // One measure early, because GenerateMeasure adds one before it generates: a first
            // measure of 1 starts at 0, a count-in measure 0 starts at -1.
            c.measure = firstMeasure - 1;
        }
}

// Clears what the last run left, then walks every staff measure to register its marks. Without a
// document the lists stay empty and every pan stays centred.
void PrepareSequencer(ScoreView* view)
{
    ScoreDocument* document = SequencedDocument(view);
    ClearSequencerLists();
    ClearNoteRenderingTables();
    std::fill(std::begin(gSequencer.pan), std::end(gSequencer.pan), Staff::kCentrePan);
    if (!document)
        return;
    const int staves = std::min<int>(document->staffCount, kMaxStaves);
    for (int s = 1; s <= staves; ++s) {
        if (Staff* staff = document->StaffAt(s))
            gSequencer.pan[s] = staff->pan;
        for (int m = 1; m <= document->measureCount; ++m)
            PrepareStaffMeasure(StaffMeasureAt(document, s, m), view, s, m);
    }
    // Has to follow the loops, when the marks of all staves and measures are registered.
    ResolveDynamicsTargets(document);
}

// Registers marks in score order: first those of the staff measure, with -1 in place of a tick,
// then those of its notes and rests at the tick of their owner.
void PrepareStaffMeasure(StaffMeasure* cell, ScoreView* view, int staff, int measure)
{
    ScoreDocument* document = SequencedDocument(view);
    if (!cell || !document)
        return;
    if (ObjectList* list = cell->AttachedField())
        for (ScoreObject* o = list->First(); o; o = o->next)
            RegisterMark(document, o, staff, measure, -1);
    for (int v = 0; v < StaffMeasure::kVoices; ++v)
        for (ScoreObject* o = cell->FirstInVoice(v); o; o = o->next) {
            if (!IsNoteOrRest(o))
                continue;
            auto* note = static_cast<TimedObject*>(o);
            for (ScoreObject* a = note->attached ? note->attached->First() : nullptr; a; a = a->next)
                RegisterMark(document, a, staff, measure, note->tick);
        }
}

// Outside an export one call generates one measure. An export goes on until nothing queued sounds
// past the current measure.
int FillEventQueue(ScoreView* view)
{
    SequencerState& s = gSequencer;
    s.view = view;
    // Calls after the end are allowed: they hand back consumed events and generate nothing.
    if (s.exhausted) {
        RecycleConsumed();
        return 0;
    }
    SequencerCursor& main = MainCursor();
    for (;;) {
        if (!GenerateMeasure(main, view)) {
            // A recording without a range gets no end event and so runs until it is stopped.
            if (!(gPlayer.recording && !gPlayer.recordRange)) {
                if (EventNode* end = AllocEventNode(kPriorityMeasure)) {
                    end->kind = kEventEnd;
                    // One tick past the last queued time, so that the end comes after everything
                    // that sounds.
                    end->time = gPlayer.lastQueuedTime + 1;
                    InsertEvent(end);
                }
            }
            s.exhausted = 1;
        }
        if (!s.fileExport || s.exhausted)
            break;
        EventNode* tail = gPlayer.queue.tail;
        // For a measure at 0 of length 4096, a last event at 4000 with 500 ticks remaining ends at
        // 4500, so the next measure is generated as well before returning. The sum is made in 64
        // bits so that it cannot overflow.
        const std::int32_t measureEnd = main.measureTick + PlayingLengthOf(SequencedDocument(view), main.measure);
        if (!tail || tail->kind == kEventConsumed ||
            static_cast<std::int64_t>(tail->time) + tail->remainingLength <= measureEnd)
            break;
    }
    if (s.exhausted)
        RecycleConsumed();
    return s.exhausted ? 0 : 1;
}

// Returns 1 when a measure was generated or skipped, 0 when the score, the range or the memory
// ends.
int GenerateMeasure(SequencerCursor& main, ScoreView* view)
{
    ScoreDocument* document = SequencedDocument(view);
    if (!document)
        return 0;
    const int first = gPlayer.firstMeasure;
    // Adds the length of the measure just left. Starting at measure 5 the cursor stands at 4 with
    // tick 0, so nothing is added and 5 begins at 0. The tick is part of the test because a jump
    // may later lead before the first measure, and time must still advance there.
    if (!(main.measure < first && main.measureTick == 0))
        main.measureTick += PlayingLengthOf(document, main.measure);
    int m = main.measure + 1;
    if (m < first && main.measureTick == 0) {
        main.measure = m;
        return 1;
    }
    if (gPlayer.recording) {
        if (gPlayer.recordRange && m > gPlayer.lastMeasure)
            return 0;
        // What is played past the end is recorded into new measures.
        // Without a record range the recording runs on as long as it is
        // played: the capacity, and with it the last measure, grow with the
        // measures added.
        const int limit = gPlayer.recordRange ? static_cast<int>(gPlayer.lastMeasure) : kLastRecordableMeasure;
        // The count is tested again after the page is ensured, because that step may already have
        // added the measure.
        if (m > document->measureCount && m <= limit &&
            (!EnsurePageForMeasure(document, view, m) ||
             (m > document->measureCount && !SetMeasureCount(document, m))))
            return 0;
        // The present last measure is the lower bound, so it can grow but not shrink here.
        if (!gPlayer.recordRange)
            gPlayer.lastMeasure = std::clamp<std::int32_t>(document->measureCapacity - kRecordCapacityMargin,
                                                           gPlayer.lastMeasure, kLastRecordableMeasure);
    } else {
        m = ApplyRepeatsAndJumps(document, m, main.measureTick);
    }
    // Stored before the end is tested, so the next call continues from the repeat or jump target
    // rather than from the measure after the old one.
    main.measure = m;
    if ((!gPlayer.recording && m > gPlayer.lastMeasure) || m > document->measureCount)
        return 0;
    const int staves = std::min<int>(document->staffCount, kMaxStaves);
    const int firstStaff = gSequencer.fileExport ? std::max(gSequencer.firstStaff, 0) : 1;
    const int lastStaff = gSequencer.fileExport ? gSequencer.lastStaff : staves;
    // Only the staves generated read their cursors: an export of one staff
    // at a time does not touch the others' at every measure.
    for (int s = std::max(firstStaff, 1); s <= std::min(lastStaff, staves); ++s)
        for (SequencerCursor& c : gSequencer.cursors[s]) {
            c.measure = m;
            c.object = nullptr;
            c.measureTick = main.measureTick;
        }
    for (int s = firstStaff; s <= std::min(lastStaff, staves); ++s)
        if (!GenerateStaff(main, view, document, s))
            return 0;
    return 1;
}

// The caller sets cursor.object to the voice's first note or rest. A nested call plays the source
// of a measure-repeat sign and can end early at stopObject; timeOffset is handed on to each chord.
int GenerateVoice(SequencerCursor& cursor, ScoreView* view, int staff, int voice, int nested, TimedObject* stopObject,
                  std::int32_t timeOffset)
{
    ScoreDocument* document = SequencedDocument(view);
    StaffMeasure* cell = StaffMeasureAt(document, staff, cursor.measure);
    if (!document || !cell)
        return 1;
    if (!nested) {
        if (const int state = RepeatMeasureState(document, staff, cursor.measure); state >= 1 && state <= 3) {
            const int earlier = RepeatedMeasure(document, staff, cursor.measure, state);
            // Voice 0 plays the earlier measure for all voices. The other voices return at once,
            // or the measure would sound once per voice.
            if (earlier == 0 || voice != 0)
                return 1;
            const int saved = cursor.measure;
            for (int v = 0; v < kVoicesPerStaff; ++v) {
                SequencerCursor& c = gSequencer.cursors[staff][v];
                const int keep = c.measure;
                // The measure alone is redirected; measureTick stays, so the earlier notes are
                // placed at the present time. The measure is put back even when the nested call
                // fails.
                c.measure = earlier;
                StaffMeasure* source = StaffMeasureAt(document, staff, earlier);
                ScoreObject* firstObject = source ? source->FirstInVoice(v) : nullptr;
                c.object = IsNoteOrRest(firstObject) ? static_cast<TimedObject*>(firstObject) : nullptr;
                gSequencer.currentVoice = v;
                const int ok = GenerateVoice(c, view, staff, v, 1, nullptr, timeOffset);
                c.measure = keep;
                if (!ok)
                    return 0;
            }
            cursor.measure = saved;
            return 1;
        }
    }
    // The walk ends at the first object that is neither note nor rest; rests are stepped over
    // without an event.
    for (TimedObject* o = cursor.object; o; o = IsNoteOrRest(o->next) ? static_cast<TimedObject*>(o->next) : nullptr) {
        if (nested && o == stopObject)
            break;
        if (o->typeId != ObjectType::Note)
            continue;
        cursor.object = o;
        // A negative result is a failure and ends the generation of the whole measure.
        if (PlayChord(cursor, document, cell, o, timeOffset) < 0)
            return 0;
    }
    return 1;
}
