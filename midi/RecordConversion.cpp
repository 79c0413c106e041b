/*
 * Turns a stream of timed MIDI messages into notes and marks in the score. Player window messages
 * reach HandleRecordMessage, which lets PlaceEvents walk the record list, choose a staff for each
 * node and pass it to ConvertEvent. That fills the shared event in gConversion, moves the staff's
 * track on in time across any barlines, and then places a note or a mark at the track's new
 * position. InitRecordTracks must have set up the tracks first, and ResetRecordPlacement makes the
 * walk start at the head of the list. Until later processing, a placed note holds its negated key
 * in staffPosition, its length in workA and a "still sounding" flag in mark.
 */
#include "midi/RecordConversion.h"

#include "midi/EventQueue.h"
#include "midi/MidiPlayer.h"
#include "midi/PlayerMessages.h"
#include "midi/PlayerServices.h"
#include "midi/PlaySettings.h"
#include "midi/RecordSettings.h"
#include "model/MeasureColumn.h"
#include "model/MeasureCount.h"
#include "model/MidiSymbolObject.h"
#include "model/ObjectChains.h"
#include "model/ObjectList.h"
#include "model/ScoreDocument.h"
#include "model/ScoreSystem.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "notes/ChordEditing.h"
#include "notes/NoteDrawing.h"
#include "notes/NoteObject.h"
#include "notes/PitchModel.h"
#include "render/StaffRow.h"
#include "render/SystemPlacement.h"
#include "model/UserServices.h"
#include "signs/DynamicMarkingObject.h"
#include "signs/MidiEventObject.h"
#include "signs/PedalMarkObject.h"
#include "signs/PerformanceMarkServices.h"
#include "view/ScoreView.h"
#include "view/ViewLocation.h"

#include <algorithm>
#include <cstdio>

// Indexed by staff number. Note conversion accepts staff 1 and up, so slot 0 takes part in time
// keeping but receives no notes.
StaffTrack gStaffTracks[kStaffTracks];
ConversionState gConversion;

namespace {

constexpr int kAllocErrorHint = 1147;
constexpr int kRawCode = 9;
constexpr int kShortestNote = 32;
// In program ticks, where a quarter note is 1024: a count-in note may lie up to 128 ticks, a
// thirty-second note, before the barline and still be kept.
constexpr int kCountInReach = 128;
// Stands for "no carried note yet". The tick of a carried note is never negative, so this value in
// carriedTick cannot match one.
constexpr int kNoCarried = -127;
constexpr std::uint32_t kLongestRecordedMeasure = 32767;
constexpr int kBatch = 16;
// PlaceEvents stops taking events once a track is within this many measures of the document's
// measure capacity.
constexpr int kCapacityMargin = 8;
constexpr int kMarkOffsetY = 384;
constexpr int kProgramOffsetY = -576;
constexpr int kEventGlyph = 184;
constexpr int kPedalUpGlyph = 42;
constexpr int kPedalDownGlyph = 225;
constexpr int kBendCentreGlyph = 203;
constexpr int kBendGlyph = 208;
constexpr int kBendCentre = 8192;
constexpr int kProgramTextStyle = 14;
constexpr int kLiveHead = 11;
constexpr std::uint8_t kNone = 0xFF;

ConversionState& S = gConversion;

ScoreDocument* DocumentOf(ScoreView* view)
{
    return view ? view->document : nullptr;
}

bool Recording()
{
    return gPlayer.recording != 0;
}

// A measure's length in program ticks; a missing or empty column counts
// as 4/4.
int ColumnLength(ScoreDocument* document, int measure)
{
    MeasureColumn* column = ColumnAt(document, measure);
    return column && column->length ? column->length : StaffMeasure::kWholeTicks;
}

// A measure length of the stream: never 0, so barline loops always end.
std::uint32_t StreamMeasureLength(ScoreDocument* document, int measure)
{
    MeasureColumn* column = ColumnAt(document, measure);
    // An empty column is repaired in the document itself, so code that reads the column later sees
    // the same length as the stream.
    if (column && column->length == 0)
        column->length = StaffMeasure::kWholeTicks;
    const std::int64_t ticks = column ? column->length : StaffMeasure::kWholeTicks;
    if (Recording() || S.division == 1024) {
        const std::int64_t length = std::min<std::int64_t>(ticks, kLongestRecordedMeasure);
        return static_cast<std::uint32_t>(length > 0 ? length : StaffMeasure::kWholeTicks);
    }
    // Converts program ticks to stream ticks: a 4/4 measure of 4096 at a division of 480 gives
    // 4096 * 480 / 1024 = 1920. A result outside 1 to 32767 is replaced by four quarter notes of
    // the division.
    std::int64_t length = (ticks * S.division) >> 10;
    if (length > kLongestRecordedMeasure || length <= 0)
        length = 4 * static_cast<std::int64_t>(std::max(S.division, 1));
    return static_cast<std::uint32_t>(std::min<std::int64_t>(length, kLongestRecordedMeasure));
}

// The track's measure time in program ticks, at least 0.
int TickInMeasure(const StaffTrack& track)
{
    const std::int64_t t = track.timeInMeasure;
    // While recording, or at a division of 1024, stream time already is in program ticks.
    // Otherwise 240 at a division of 480 becomes 512.
    if (Recording() || S.division == 1024)
        return static_cast<int>(t);
    return static_cast<int>(std::max<std::int64_t>(0, t * 1024 / std::max(S.division, 1)));
}

ObjectList* RecordVoiceOf(StaffMeasure* cell)
{
    return cell ? cell->VoiceList(S.voice) : nullptr;
}

// For an empty list this returns the list head itself, not null, so there is still an object to
// insert after.
ScoreObject* LastOf(ObjectList* list)
{
    if (!list)
        return nullptr;
    ScoreObject* last = list;
    while (last->next)
        last = last->next;
    return last;
}

NoteObject* AsNote(ScoreObject* o)
{
    return o && o->typeId == ObjectType::Note ? static_cast<NoteObject*>(o) : nullptr;
}

int Clamp(int value, int limit)
{
    return std::clamp(value, -limit, limit);
}

// A raw note: stem up, code 9, placed for the key under the clef, then its
// position field holds the negated key.
NoteObject* MakeRawNote(ScoreDocument* document, int tick, int key, int clef, int staff)
{
    NoteObject* note = document ? document->NewObject<NoteObject>() : nullptr;
    if (!note)
        return nullptr;
    const int position = StaffPositionOfKey(document->StaffAt(staff), clef, key);
    NoteObject::ConstructAt(note, static_cast<std::uint16_t>(tick), true, kRawCode, static_cast<std::int8_t>(position));
    // The key is kept here so that a note-off can find its note by comparing with -key. For
    // drawing, the caller must first put back the position from otherStaffPosition.
    note->staffPosition = static_cast<std::int8_t>(-key);
    return note;
}

void AllocError()
{
    char text[64] = {};
    User().String(kAllocErrorHint, text, sizeof text);
    User().HintBeep(text[0] ? text : "Alloc error");
}

// Links the note in next to the last placed one and returns false if it did not get into the list,
// in which case the note still belongs to the caller.
bool InsertAfterLast(StaffTrack& track, ScoreDocument* document, NoteObject* note)
{
    if (!track.voiceList)
        return false;
    note->next = note->previous = nullptr;
    InsertNoteInChord(track.lastPlaced ? track.lastPlaced : track.voiceList, document, note);
    if (!note->previous)
        return false;
    // With a successor the note went in before the end, so lastPlaced must stay on the later
    // object.
    if (!note->next)
        track.lastPlaced = note;
    return true;
}

// Closes the measure the track is leaving and moves the track's counters to the next one. It must
// run while voiceList and lastPlaced still belong to the measure being left. A held note gets its
// continuation one barline late: struck in measure 3 and released in 5, it is merely counted at
// the end of 3, and gets a tied note filling measure 4 at the end of 4. The note-off then adds the
// part in 5.
void CrossBarline(ScoreView* view, StaffTrack& track, int staff)
{
    ScoreDocument* document = DocumentOf(view);
    const int length = ColumnLength(document, track.measure);
    // Notes of the previous measure still held continue through this one.
    if (track.soundingCarried > 0 && track.previousLast) {
        const int previousLength = ColumnLength(document, track.measure - 1);
        for (ScoreObject* o = track.previousLast; o && o->typeId != ObjectType::List && track.soundingCarried > 0;
             o = o->previous) {
            NoteObject* n = AsNote(o);
            if (!n || !n->mark)
                continue;
            // The held note now ends exactly at its own barline and is tied on. Clearing its mark
            // hands the role of the sounding note to the continuation, so a later note-off finds
            // the newest part.
            n->workA = static_cast<std::uint16_t>(std::max(0, previousLength - n->tick));
            n->tieStarts = 1;
            n->mark = 0;
            --track.soundingCarried;
            NoteObject* c = MakeRawNote(document, 0, -n->staffPosition, n->otherStaffPosition, staff);
            if (!c)
                continue;
            c->otherStaffPosition = n->otherStaffPosition;
            c->mark = 1;
            c->tieEnds = 1;
            c->velocity = n->velocity;
            // The continuation lasts the whole measure being left, since no note-off for it came
            // during that measure.
            c->workA = static_cast<std::uint16_t>(length);
            if (InsertAfterLast(track, document, c))
                ++track.sounding;
        }
        // Continuations start at tick 0 and may have gone in before other notes, so the end of the
        // list is looked up again.
        track.lastPlaced = track.voiceList ? LastOf(track.voiceList) : nullptr;
    }
    // Notes still sounding last to the barline for now.
    if (track.sounding > 0) {
        int left = track.sounding;
        for (ScoreObject* o = track.lastPlaced; o && o->typeId != ObjectType::List && left > 0; o = o->previous, --left)
            if (NoteObject* n = AsNote(o); n && n->mark)
                n->workA = static_cast<std::uint16_t>(std::max(0, length - n->tick));
    }
    // With nothing placed, lastPlaced is still the list head. Null then tells later searches that
    // the measure left behind holds no notes.
    track.previousLast = track.lastPlaced == track.voiceList ? nullptr : track.lastPlaced;
    // The counts move along with the lists: what sounded in the measure being left is now carried
    // from the previous one, and the new measure starts counting at 0.
    track.soundingCarried = track.sounding;
    track.sounding = 0;
    // On into the next measure.
    track.measureStart += track.measureLength;
    track.timeInMeasure =
        track.streamTime >= track.measureStart ? track.streamTime - track.measureStart : 0;
    ++track.measure;
    S.staffMeasure = StaffMeasureAt(document, staff, track.measure);
    // The duplicate check for carried notes compares ticks within one target measure, so it must
    // not outlive the barline.
    S.carriedTick = S.carriedPosition = kNoCarried;
}

} // namespace

std::int32_t FileTicksToTicks(std::int32_t fileTicks)
{
    // A division of 0 counts as 1024, which leaves the ticks unchanged and avoids dividing by
    // zero. The product is taken in 64 bits so that large times do not overflow; at a division of
    // 480, 240 file ticks give 512.
    const std::int32_t division = S.division != 0 ? S.division : 1024;
    return static_cast<std::int32_t>(static_cast<std::int64_t>(fileTicks) * 1024 / division);
}

std::int32_t TicksToFileTicks(std::int32_t ticks)
{
    // The reverse of FileTicksToTicks: 512 ticks at a division of 480 give 240. The shift rounds
    // down, so a conversion there and back can lose a tick.
    return static_cast<std::int32_t>((static_cast<std::int64_t>(ticks) * S.division) >> 10);
}

int RoundToGrid(int ticks, int exponent)
{
    // An exponent outside 1 to 20 means no rounding, and the ticks come back as they were.
    if (exponent < 1 || exponent > 20)
        return ticks;
    const int half = 1 << (exponent - 1);
    // For these exponents the grid is 2^exponent ticks and a tick halfway goes up: with exponent
    // 8, 300 gives (300 + 128) & ~255 = 256, while 384 gives 512.
    if (exponent >= 4 && exponent <= 11)
        return (ticks + half) & ~((1 << exponent) - 1);
    return ticks + half;
}

// Call this before a new record list is placed: the next PlaceEvents then begins at the list head
// instead of after a node of the old list, and the batch limit applies again.
void ResetRecordPlacement()
{
    S.lastProcessed = nullptr;
    S.noBatchLimit = 0;
    S.restart = 1;
}

void InitRecordTracks(ScoreView* view)
{
    ScoreDocument* document = DocumentOf(view);
    S.division = 1024;
    S.carriedTick = S.carriedPosition = kNoCarried;
    // Program numbers have seven bits and the dynamic glyphs stay below 255, so kNone equals none
    // of them and the first program or dynamic on a staff is always marked.
    std::fill(std::begin(gPlayer.recordedProgram), std::end(gPlayer.recordedProgram), kNone);
    std::fill(std::begin(gPlayer.recordedDynamic), std::end(gPlayer.recordedDynamic), kNone);
    if (!document)
        return;
    const PlayerSettings& settings = gPlayer.settings;
    int staves[kStaffTracks];
    int count = 0;
    if (settings.recordMode == 2) {
        for (int s = 1; s <= std::min(document->staffCount, kMaxStaves); ++s)
            staves[count++] = s;
    } else {
        // Mode 0 records on one staff and mode 1 on two, divided by key; mode 2, above, prepares
        // the document's staves up to kMaxStaves.
        staves[count++] = settings.recordStaff;
        if (settings.recordMode == 1)
            staves[count++] = settings.splitStaff;
    }
    const int measure = std::max(gPlayer.firstMeasure, 0);
    for (int i = 0; i < count; ++i) {
        const int s = std::clamp(staves[i], 0, kStaffTracks - 1);
        StaffTrack& track = gStaffTracks[s];
        track = StaffTrack{};
        track.measure = static_cast<std::int16_t>(measure);
        track.keySet = track.meterSet = track.started = 1;
        // A start measure beyond the end of the document has no column of its own yet, so its
        // length is taken from column 0.
        const int indexed = measure <= document->measureCount ? measure : 0;
        track.measureLength = StreamMeasureLength(document, indexed);
        // Measure 0 has no voice list. Notes played there can reach the score only by being
        // carried over the barline into measure 1.
        if (measure > 0) {
            track.voiceList = RecordVoiceOf(StaffMeasureAt(document, s, measure));
            track.lastPlaced = track.voiceList ? LastOf(track.voiceList) : nullptr;
        }
    }
}

void AdvanceTrackTime(ScoreView* view)
{
    ScoreDocument* document = DocumentOf(view);
    const int mode = gPlayer.settings.recordMode;
    auto add = [](int staff) {
        if (staff >= 0 && staff < kStaffTracks)
            gStaffTracks[staff].streamTime += S.event.delta;
    };
    if (mode == 0)
        add(S.staff);
    else if (mode == 1) {
        add(gPlayer.settings.recordStaff);
        // With both parts on the same staff, adding twice would make that track run at double
        // speed.
        if (gPlayer.settings.splitStaff != gPlayer.settings.recordStaff)
            add(gPlayer.settings.splitStaff);
    } else {
        for (int s = 0; s <= std::min(document ? document->staffCount : 0, kMaxStaves); ++s)
            add(s);
    }
    if (S.staff < 0 || S.staff >= kStaffTracks)
        return;
    StaffTrack& track = gStaffTracks[S.staff];
    // The difference would be negative here, so the event counts as being on the first tick of the
    // measure.
    if (track.streamTime < track.measureStart) {
        track.timeInMeasure = 0;
        return;
    }
    track.timeInMeasure = track.streamTime - track.measureStart;
    if (track.timeInMeasure < track.measureLength)
        return;
    // One pass per barline: an event that comes after three measures of rest crosses three
    // barlines, and held notes are continued through the measures between.
    while (track.streamTime >= track.measureStart + track.measureLength) {
        CrossBarline(view, track, S.staff);
        if (!EnsurePageForMeasure(document, view, track.measure))
            break;
        // Changed only after CrossBarline, which needs the old list to finish the measure being
        // left.
        track.voiceList = track.measure > 0 ? RecordVoiceOf(S.staffMeasure) : nullptr;
        track.lastPlaced = track.voiceList;
        if (!track.voiceList)
            break;
        track.measureLength = StreamMeasureLength(document, track.measure);
        // Notes carried over from the previous measure start this one.
        for (NoteObject* n = track.carried; n;) {
            // The successor is read first, because unlinking and inserting overwrite the note's
            // links.
            NoteObject* next = static_cast<NoteObject*>(n->next);
            n->next = n->previous = nullptr;
            InsertNoteInChord(track.voiceList, document, n);
            ++track.sounding;
            n = next;
        }
        track.carried = nullptr;
        track.lastPlaced = LastOf(track.voiceList);
    }
}

// A note-on adds a sounding note to the current measure, or to the carried list if rounding takes
// it over the barline. A note-off, or a note-on with velocity 0, looks for its note in the current
// measure, then in the carried list, then in the previous measure, and sets its length.
// AdvanceTrackTime must have run for the event, as the track's measure and time are taken as they
// stand.
void ConvertNoteMessage(ScoreView* view)
{
    ScoreDocument* document = DocumentOf(view);
    if (!document || S.staff < 1 || S.staff >= kStaffTracks || !S.event.data)
        return;
    StaffTrack& track = gStaffTracks[S.staff];
    const int key = *S.event.data++ & 0x7F;
    const int velocity = S.event.dataLength >= 2 ? (*S.event.data & 0x7F) : 0;
    StaffMeasure* cell = S.staffMeasure;
    const int clef = cell ? cell->Clef() : 0;
    const int t = std::max(0, TickInMeasure(track));
    const RecordSettings& rs = gRecordSettings;
    // Brought to program ticks so that it can be compared with t: 1920 at a division of 480 gives
    // 4096.
    const int length = static_cast<int>(Recording() || S.division == 1024
                                            ? track.measureLength
                                            : FileTicksToTicks(static_cast<std::int32_t>(track.measureLength)));
    const bool recording = Recording();
    // After the last measure, only events that round to the barline still count, so that a key
    // released slightly late can end its note.
    if (recording && track.measure > gPlayer.lastMeasure && RoundToGrid(t, rs.preQuantization) != 0)
        return;
    const bool countIn = recording && track.measure < gPlayer.firstMeasureCopy;
    const Staff* staff = document->StaffAt(S.staff);
    const int baseVelocity = staff ? staff->baseVelocity : Staff::kDefaultVelocity;
    const bool live = recording && !S.transcribing && gPlayer.settings.recordSyncMode != kSyncSlave;

    if (S.event.status == 0x90 && velocity != 0) {
        int q = RoundToGrid(t, rs.preQuantization);
        // Count-in notes are moved to the barline whatever their time, so that a slightly early
        // first note lands on the next measure's first tick.
        if (countIn)
            q = track.measure == 0 ? ColumnLength(document, 1) : length;
        if (q >= length) {
            // With a measure of 4096, a count-in note rounded to 3968 is 128 ticks early and is
            // kept; one rounded to 3840 is 256 early and is dropped.
            if (countIn && std::abs(RoundToGrid(t, rs.preQuantization) - length) > kCountInReach)
                return;
            const int tick = q - length;
            NoteObject* probe = nullptr;
            // The same key carried to the same tick as the last carried note would double it, so
            // the second one is only counted.
            if (tick == S.carriedTick && -key == S.carriedPosition) {
                ++S.mergedNotes;
                return;
            }
            probe = MakeRawNote(document, tick, key, clef, S.staff);
            if (!probe) {
                ++S.droppedNotes;
                AllocError();
                return;
            }
            S.carriedTick = tick;
            S.carriedPosition = -key;
            probe->mark = 1;
            const int next = ColumnLength(document, track.measure + 1);
            probe->workA = static_cast<std::uint16_t>(std::max(0, next - tick));
            // Keeps how far the playing was from the rounded place. With a measure of 4096 and
            // exponent 8, a note at 4000 rounds to 4096: it goes to tick 0 of the next measure
            // with a delay of -96, limited by gFudgeLimit.
            int delay = Clamp(t - q, gFudgeLimit);
            if (countIn && delay < 0)
                delay = 0;
            probe->attackDelay = static_cast<std::int16_t>(delay);
            // Velocity is stored relative to the staff's base: 100 over a base of 80 gives 20. The
            // limits keep it within a signed byte.
            probe->velocity = static_cast<std::int8_t>(std::clamp(velocity - baseVelocity, -127, 127));
            if (live) {
                // Drawing needs the true staff position; the negated key is put back afterwards
                // for the note-off search.
                probe->staffPosition = probe->otherStaffPosition;
                ShowRecordedNote(view, S.staff, track.measure + 1, probe);
            }
            probe->staffPosition = static_cast<std::int8_t>(-key);
            // Appending keeps the carried notes in playing order. They belong to no measure until
            // AdvanceTrackTime crosses the barline and inserts them.
            NoteObject** tail = &track.carried;
            while (*tail)
                tail = reinterpret_cast<NoteObject**>(&(*tail)->next);
            probe->next = probe->previous = nullptr;
            *tail = probe;
            return;
        }
        // The note keeps its played tick t, not q: rounding here only decides on which side of the
        // barline the note belongs.
        NoteObject* note = MakeRawNote(document, t, key, clef, S.staff);
        if (!note) {
            ++S.droppedNotes;
            AllocError();
            return;
        }
        note->mark = 1;
        // Provisional length up to the barline, which the note-off replaces.
        note->workA = static_cast<std::uint16_t>(std::max(0, length - t));
        note->velocity = static_cast<std::int8_t>(std::clamp(velocity - baseVelocity, -127, 127));
        if (InsertAfterLast(track, document, note)) {
            ++track.sounding;
            if (live) {
                note->staffPosition = note->otherStaffPosition;
                ShowRecordedNote(view, S.staff, track.measure, note);
                note->staffPosition = static_cast<std::int8_t>(-key);
            }
        } else {
            // The note was not linked into the list, so nothing else refers to it and it is freed
            // here.
            ++S.droppedNotes;
            document->pool->Free(note);
        }
        return;
    }

    // Note-off. In this measure: the latest sounding note of the key,
    // unless it only just began and an earlier one sounds.
    if (track.voiceList) {
        track.lastPlaced = LastOf(track.voiceList);
        NoteObject* found = nullptr;
        for (ScoreObject* o = track.lastPlaced; o && o->typeId != ObjectType::List; o = o->previous) {
            NoteObject* n = AsNote(o);
            if (!n || !n->mark || n->staffPosition != -key)
                continue;
            if (!found) {
                found = n;
                // A very young note is taken only if no older one of the same key sounds. With key
                // 60 struck at 0 and again at 1020, a note-off at 1030 finds the second note 10
                // ticks old and therefore ends the first, with a length of 1030.
                if (t - n->tick >= kShortestNote)
                    break;
            } else {
                found = n;
                break;
            }
        }
        if (found) {
            found->workA = static_cast<std::uint16_t>(std::max(kShortestNote, t - found->tick));
            found->mark = 0;
            found->tieStarts = 0;
            if (track.sounding > 0)
                --track.sounding;
            return;
        }
    }
    // A note carried into the next measure ends at once.
    for (NoteObject* n = track.carried; n; n = static_cast<NoteObject*>(n->next))
        if (n->staffPosition == -key && n->mark) {
            // The key was released before the barline its note was moved to, so no real length is
            // left. It gets one step of the grid, such as 32 ticks for exponent 5; the limit of 14
            // keeps the value within 16 bits.
            n->workA = static_cast<std::uint16_t>(1 << std::clamp(rs.postQuantization, 0, 14));
            n->mark = 0;
            return;
        }
    // Nothing before the first measure of the stream or the recording.
    if (track.measure <= 1 || countIn)
        return;
    // A note of the previous measure: it ends at the barline, or crosses it.
    NoteObject* held = nullptr;
    for (ScoreObject* o = track.previousLast; o && o->typeId != ObjectType::List; o = o->previous)
        if (NoteObject* n = AsNote(o); n && n->mark && n->staffPosition == -key) {
            held = n;
            break;
        }
    if (!held)
        return;
    held->mark = 0;
    if (track.soundingCarried > 0)
        --track.soundingCarried;
    const int previousLength = ColumnLength(document, track.measure - 1);
    // The part before the barline runs up to it, with the shortest note as the lower limit: a note
    // at 3072 in a measure of 4096 gets 1024.
    held->workA = static_cast<std::uint16_t>(std::max(kShortestNote, previousLength - held->tick));
    // A release just past the barline makes no tied note. With exponent 8, a release at 100 rounds
    // to 0 and the note ends at the barline; one at 500 rounds to 512, and a tied note of 500
    // ticks follows.
    if (RoundToGrid(t, rs.postQuantization) == 0) {
        held->tieStarts = 0;
        return;
    }
    held->tieStarts = 1;
    NoteObject* c = MakeRawNote(document, 0, key, clef, S.staff);
    if (!c) {
        AllocError();
        return;
    }
    // Already finished, so unlike the continuation from CrossBarline it is not marked or counted
    // as sounding.
    c->workA = static_cast<std::uint16_t>(std::max(kShortestNote, t));
    c->tieEnds = 1;
    c->velocity = held->velocity;
    InsertAfterLast(track, document, c);
}

namespace {

// Builds a mark of type T carrying one MIDI message and attaches it to the measure. Returns null
// without a cell or document, or when allocation fails, so callers must test the result before
// they adjust the mark further.
template <typename T> T* NewMark(StaffMeasure* cell, int tick, int kind, int number, int value, int glyph, bool hide)
{
    ScoreDocument* document = cell ? cell->Document() : nullptr;
    T* mark = document ? document->NewObject<T>(document) : nullptr;
    if (!mark)
        return nullptr;
    mark->anchor.word0 = 0;
    mark->anchor.tick = static_cast<std::uint16_t>(std::max(tick, 0));
    mark->anchor.dx = 0;
    mark->anchor.dy = kMarkOffsetY;
    mark->glyph = static_cast<std::uint16_t>(glyph);
    mark->message.SetKind(kind);
    mark->message.number = static_cast<std::uint8_t>(number);
    mark->message.value = static_cast<std::int16_t>(value);
    if (hide)
        mark->flags |= TextBearingObject::kHidden;
    cell->Attach(mark);
    return mark;
}

// A mark shown by its glyph takes the document's music font, as the
// palette's marks do.
void DrawInMusicFont(TextBearingObject* mark, ScoreDocument* document)
{
    mark->flags = static_cast<std::uint16_t>((mark->flags & ~TextBearingObject::kMusicFontSubstitution) |
                                             TextBearingObject::kWinFont);
    mark->fontSlot = MusicFontSlotOf(document);
}

int DynamicGlyph(ScoreDocument* document, int value)
{
    struct Step
    {
        int level;
        int glyph;
    };
    static constexpr Step kSteps[] = {{kLevelPPPP, 158}, {kLevelPPP, 159}, {kLevelPP, 160}, {kLevelP, 161},
                                      {kLevelMP, 162},   {kLevelMF, 172},  {kLevelF, 171},  {kLevelFF, 170}};
    // The first step with a level above the value wins, so the table must stay in rising order,
    // and a value equal to a level moves on to the next step. The last comparison differs: a value
    // equal to kLevelFFF still belongs to it.
    for (const Step& step : kSteps)
        if (value < DynamicLevelValue(document, step.level))
            return step.glyph;
    return value <= DynamicLevelValue(document, kLevelFFF) ? 169 : 168;
}

} // namespace

void ConvertKeyPressure(StaffMeasure* cell, int tick)
{
    const std::uint8_t* d = S.event.data;
    if (!cell || !d || S.event.dataLength < 2)
        return;
    NewMark<MidiEventObject>(cell, tick, MidiMessage::kKindKeyPressure, d[0] & 0x7F, d[1] & 0x7F, kEventGlyph,
                             gRecordSettings.hideKeyPressure != 0);
}

void ConvertController(StaffMeasure* cell, int staff, int controller, int value, int tick)
{
    if (!cell)
        return;
    const RecordSettings& rs = gRecordSettings;
    // The pedal controllers come before the filter test, so in a direct call they are marked even
    // when other controllers are filtered. A value below 64 is pedal up, 64 and above is pedal
    // down.
    if (controller >= 64 && controller <= 69) {
        if (auto* m = NewMark<PedalMarkObject>(cell, tick, MidiMessage::kKindController, controller, value,
                                               value < 64 ? kPedalUpGlyph : kPedalDownGlyph, rs.hideControllers != 0)) {
            m->message.flags |= MidiMessage::kEnabled;
            DrawInMusicFont(m, cell->Document());
        }
        return;
    }
    // With the filter on, volume (controller 7) survives as a dynamic marking. PlaceEvents passes
    // on no controller message at all while the filter is set, so this branch works for direct
    // calls.
    if (rs.filterControllers) {
        if (controller != 7)
            return;
        ScoreDocument* document = cell->Document();
        const int level = std::clamp(value, -63, 63);
        const int glyph = DynamicGlyph(document, level);
        if (staff >= 0 && staff < kStaffSlots) {
            // A run of volume changes that stays within one dynamic gives one marking; the next
            // appears when the glyph changes.
            if (gPlayer.recordedDynamic[staff] == glyph)
                return;
            gPlayer.recordedDynamic[staff] = static_cast<std::uint8_t>(glyph);
        }
        if (auto* m = NewMark<DynamicMarkingObject>(cell, tick, MidiMessage::kKindController, 7, level, glyph, false)) {
            m->message.flags |= MidiMessage::kEnabled;
            DrawInMusicFont(m, document);
        }
        return;
    }
    NewMark<MidiEventObject>(cell, tick, MidiMessage::kKindController, controller, value, kEventGlyph,
                             rs.hideControllers != 0);
}

// Marks a change of program on the staff and shows it as the instrument's name in brackets when
// one is found, otherwise by the event glyph. A program equal to the last one recorded on the
// staff adds nothing.
void ConvertProgramChange(StaffMeasure* cell, ScoreView* view, int staff, int tick)
{
    const std::uint8_t* d = S.event.data;
    if (!cell || !d || S.event.dataLength < 1)
        return;
    const int program = d[0] & 0x7F;
    if (staff >= 0 && staff < kStaffSlots) {
        if (gPlayer.recordedProgram[staff] == program)
            return;
        gPlayer.recordedProgram[staff] = static_cast<std::uint8_t>(program);
    }
    auto* m = NewMark<MidiEventObject>(cell, tick, MidiMessage::kKindPatch, 0, program, kEventGlyph,
                                       gRecordSettings.hidePrograms != 0);
    if (!m)
        return;
    m->anchor.dy = kProgramOffsetY;
    m->message.SetDataCount(0);
    char kind[128] = {};
    char name[128] = {};
    DescribeMidiMessage(m, view, kind, name, sizeof name);
    if (name[0] == '\0')
        return;
    // Holds the longest name, 127 characters, plus two brackets and the closing zero.
    char text[132];
    std::snprintf(text, sizeof text, "(%s)", name);
    if (m->SetText(cell->Document(), text) > 0) {
        // The text replaces the glyph, so both font flags are cleared; otherwise the name would be
        // drawn with the glyph's font settings.
        m->flags &= static_cast<std::uint16_t>(~(TextBearingObject::kWinFont | TextBearingObject::kMusicFontSubstitution));
        m->fontSlot = kProgramTextStyle;
    }
}

void ConvertChannelPressure(StaffMeasure* cell, int tick)
{
    const std::uint8_t* d = S.event.data;
    if (!cell || !d || S.event.dataLength < 1)
        return;
    // This message has a single data byte; it is stored in number, and value stays 0.
    NewMark<MidiEventObject>(cell, tick, MidiMessage::kKindChannelPressure, d[0] & 0x7F, 0, kEventGlyph,
                             gRecordSettings.hideChannelPressure != 0);
}

void ConvertPitchBend(StaffMeasure* cell, int tick)
{
    const std::uint8_t* d = S.event.data;
    if (!cell || !d || S.event.dataLength < 2)
        return;
    // Joins two seven-bit bytes, low byte first in the data: 0 and 64 give 64 * 128 + 0 = 8192,
    // the centre. The largest result, 16383, fits the signed 16-bit field.
    const int value = (d[1] & 0x7F) * 128 + (d[0] & 0x7F);
    if (auto* m = NewMark<MidiEventObject>(cell, tick, MidiMessage::kKindPitchWheel, 0, value,
                                           value == kBendCentre ? kBendCentreGlyph : kBendGlyph,
                                           gRecordSettings.hidePitchBend != 0))
        m->message.flags |= MidiMessage::kEnabled;
}

void ConvertChannelMessage(StaffMeasure* cell, ScoreView* view, int staff)
{
    if (staff < 0 || staff >= kStaffTracks)
        return;
    const StaffTrack& track = gStaffTracks[staff];
    int t = TickInMeasure(track);
    if (Recording() && track.measure > gPlayer.lastMeasure && RoundToGrid(t, gRecordSettings.preQuantization) != 0)
        return;
    // A mark must lie before the barline: in a measure of 4096, a time of 4096 or more becomes
    // 4095. A column of length 0 would give -1, which the lower limit turns into 0.
    const int length = cell && cell->column ? cell->column->length : StaffMeasure::kWholeTicks;
    if (t >= length)
        t = length - 1;
    t = std::max(t, 0);
    const RecordSettings& rs = gRecordSettings;
    const std::uint8_t* d = S.event.data;
    switch (S.event.status) {
    case 0xA0:
        if (!rs.filterKeyPressure)
            ConvertKeyPressure(cell, t);
        break;
    case 0xB0:
        // The controller filter is not tested here, because ConvertController makes exceptions to
        // it for pedals and volume.
        if (d && S.event.dataLength >= 2)
            ConvertController(cell, staff, d[0] & 0x7F, d[1] & 0x7F, t);
        break;
    case 0xC0:
        if (!rs.filterPrograms)
            ConvertProgramChange(cell, view, staff, t);
        break;
    case 0xD0:
        if (!rs.filterChannelPressure)
            ConvertChannelPressure(cell, t);
        break;
    case 0xE0:
        if (!rs.filterPitchBend)
            ConvertPitchBend(cell, t);
        break;
    default:
        break;
    }
}

// Draws a single recorded note into the view at once and returns 1, or returns 0 if its system or
// staff is not shown or there is no device context. It leaves the view's location set to the
// note's measure. The caller must have put the true position in staffPosition.
int ShowRecordedNote(ScoreView* view, int staff, int measure, NoteObject* note)
{
    ScoreDocument* document = DocumentOf(view);
    if (!document || !note)
        return 0;
    ScoreSystem* system = SystemOfMeasure(view, measure);
    if (!system || !IsStaffShownInSystem(system, document, staff))
        return 0;
    SetViewLocationInSystem(view, system, staff, measure);
    if (!view->location.staffMeasure || !view->location.column || !ScoreView::EnsureViewDC(view))
        return 0;
    // Drawn alone as a stemless quarter head, then given back its own fields.
    const std::uint8_t stemUp = note->stemUp;
    const std::uint8_t code = note->durationCode;
    const std::uint8_t head = note->noteheadKind;
    const std::uint8_t stemHidden = note->stemHidden;
    // The note may already be linked into its measure. Cutting the link keeps the drawing to this
    // note, and it must be restored or the rest of the list would be lost.
    ScoreObject* next = note->next;
    note->stemHidden = 1;
    note->durationCode = TimedObject::kQuarterCode;
    note->noteheadKind = kLiveHead;
    note->next = nullptr;
    DrawChordNoteheads(note, view, S.voice);
    note->next = next;
    note->stemUp = stemUp;
    note->durationCode = code;
    note->noteheadKind = head;
    note->stemHidden = stemHidden;
    ++S.liveNotesShown;
    return 1;
}

void ConvertEvent(ScoreView* view, int staff, std::uint32_t delta, std::uint8_t statusByte, std::uint8_t data1,
                  std::uint8_t data2)
{
    ScoreDocument* document = DocumentOf(view);
    if (!document || staff < 1 || staff >= kStaffTracks)
        return;
    // S.event.data still points here after the return, and ConvertNoteMessage moves that pointer
    // on, so both are set afresh for each event. The buffer is shared, so calls must not overlap.
    static std::uint8_t bytes[2];
    bytes[0] = data1;
    bytes[1] = data2;
    S.staff = staff;
    S.event.delta = delta;
    S.event.data = bytes;
    S.event.dataLength = 2;
    S.event.eventKind = 0;
    // Splits the status byte: 0x93 becomes message 0x90 on channel 3, counted from 0.
    S.event.status = statusByte & 0xF0;
    S.event.channel = statusByte & 0x0F;
    // Set before the time moves on, since AdvanceTrackTime replaces it only when a barline is
    // crossed.
    S.staffMeasure = StaffMeasureAt(document, staff, gStaffTracks[staff].measure);
    AdvanceTrackTime(view);
    if (S.event.status == 0x80 || S.event.status == 0x90)
        ConvertNoteMessage(view);
    else
        ConvertChannelMessage(S.staffMeasure, view, staff);
}

namespace {

bool Filtered(std::uint8_t status)
{
    const RecordSettings& rs = gRecordSettings;
    switch (status) {
    case 0xA0:
        return rs.filterKeyPressure;
    case 0xB0:
        return rs.filterControllers;
    case 0xC0:
        return rs.filterPrograms;
    case 0xD0:
        return rs.filterChannelPressure;
    case 0xE0:
        return rs.filterPitchBend;
    default:
        return false;
    }
}

// Chooses the staff by record mode: by split key in mode 1, by channel table in mode 2, otherwise
// the record staff.
int StaffOfEvent(ScoreDocument* document, int channel, int key)
{
    const PlayerSettings& ps = gPlayer.settings;
    const int staves = document->staffCount;
    switch (ps.recordMode) {
    case 1:
        return key < ps.splitKey ? ps.splitStaff : ps.recordStaff;
    case 2: {
        std::uint8_t* table = gRecordSettings.channelStaff;
        // A first entry of kNone means the table is not filled in yet; channel c then goes to
        // staff c + 1, and the table keeps this.
        if (table[0] == kNone)
            for (int c = 0; c < 16; ++c)
                table[c] = static_cast<std::uint8_t>(c + 1);
        int staff = table[channel & 15];
        // An entry that names no existing staff falls back to the channel's own number, then to
        // staff 1. With 4 staves, channel 9 ends on staff 1.
        if (staff < 1 || staff > staves)
            staff = channel + 1;
        if (staff < 1 || staff > staves)
            staff = 1;
        return staff;
    }
    default:
        return ps.recordStaff;
    }
}

void ReleaseNode(EventNode* node)
{
    // The node is only marked as taken, not freed or unlinked, so its next pointer can still be
    // followed. With keepRecords set, the list stays untouched.
    if (node && !gPlayer.keepRecords)
        node->kind = kRecordTaken;
}

// With followNotes (a note-on message) the view follows the track that
// reached a new measure.
win::LRESULT PlaceEvents(ScoreView* view, bool followNotes = false)
{
    ScoreDocument* document = DocumentOf(view);
    if (!document)
        return 0;
    S.staff = gPlayer.settings.recordStaff;
    EventNode* node = nullptr;
    if (S.restart) {
        S.restart = 0;
        S.lastProcessed = nullptr;
        node = gPlayer.recordList.head;
        if (gPlayer.keepMidi)
            S.keptRecord = node;
    } else {
        node = S.lastProcessed ? static_cast<EventNode*>(S.lastProcessed->next) : nullptr;
    }
    // The last node processed stays pending until a later one takes its
    // place, so that the input thread never frees the node we go on from.
    EventNode* const oldLast = S.lastProcessed;
    int count = 0;
    while (node) {
        const StaffTrack& current = gStaffTracks[std::clamp(S.staff, 0, kStaffTracks - 1)];
        // The node has not been processed and lastProcessed does not move, so a later message
        // tries it again.
        if (current.measure > document->measureCapacity - kCapacityMargin)
            break;
        const std::uint32_t value = node->value;
        const std::uint8_t status = value & 0xF0;
        const std::uint8_t data1 = (value >> 8) & 0x7F;
        const std::uint8_t data2 = (value >> 16) & 0x7F;
        const int staff = std::clamp(StaffOfEvent(document, value & 0x0F, data1), 1, kStaffTracks - 1);
        StaffTrack& track = gStaffTracks[staff];
        const int measureBefore = track.measure;
        // Node times are absolute, while conversion works with deltas from the track's own time.
        // The signed 64-bit difference lets an event earlier than the track be seen and placed at
        // the track's present time.
        const std::int64_t delta = static_cast<std::int64_t>(node->time) - static_cast<std::int64_t>(track.streamTime);
        const std::uint32_t d = static_cast<std::uint32_t>(std::max<std::int64_t>(delta, 0));
        // A filtered event adds nothing to the score but still moves time on, so barlines are
        // crossed and held notes are continued as usual.
        if (status != 0x80 && status != 0x90 && Filtered(status)) {
            S.staff = staff;
            S.event.delta = d;
            S.staffMeasure = StaffMeasureAt(document, staff, track.measure);
            AdvanceTrackTime(view);
        } else {
            ConvertEvent(view, staff, d, static_cast<std::uint8_t>(value & 0xFF), data1, data2);
        }
        // The event is placed before the view moves, so that no note is lost;
        // placing goes on at the next message once the view has moved.
        const bool moved = followNotes && track.measure != measureBefore &&
                           ScoreView::ShowMeasure(view, staff, track.measure);
        ++count;
        EventNode* next = node->next;
        // The walk ends after 16 events unless the limit is off, at the end of the list, or once
        // the view has moved. With A pending from before and B, C and D new, B is released when C
        // is done, C and A when D is done, and D stays pending.
        if ((!S.noBatchLimit && count >= kBatch) || !next || moved) {
            if (S.lastProcessed && S.lastProcessed != oldLast)
                ReleaseNode(S.lastProcessed);
            if (oldLast && oldLast != node)
                ReleaseNode(oldLast);
            S.lastProcessed = node;
            return 0;
        }
        if (S.lastProcessed && S.lastProcessed != oldLast)
            ReleaseNode(S.lastProcessed);
        S.lastProcessed = node;
        node = next;
    }
    if (oldLast && oldLast != S.lastProcessed)
        ReleaseNode(oldLast);
    return 0;
}

} // namespace

win::LRESULT HandleRecordMessage(ScoreView* view, win::UINT message, win::WPARAM, win::LPARAM)
{
    // Returns 1 for a message that is not handled here and 0 for one that is. The range test
    // relies on the player's message numbers lying between these two.
    if (message < WM_PLAYER_BAR_DONE || message > WM_PLAYER_NOTE_ON)
        return 1;
    switch (message) {
    case 0x8011:
        return 0;
    case WM_PLAYER_EXT_START:
        User().StatusText(0, gPlayer.recording ? "Recording..." : "Playing...");
        return 0;
    case WM_PLAYER_BAR_DONE:
        // With keepRecords set, a finished bar only renews the node reserve, and nothing is placed
        // in the score.
        if (gPlayer.keepRecords) {
            gPlayer.ReserveRecordNodes(kRecordReserveNodes);
            return 0;
        }
        gPlayer.ReserveRecordNodes(kRecordReserveNodes);
        if (gPlayer.recording && gPlayer.recordList.head != nullptr)
            return PlaceEvents(view);
        return 0;
    case WM_PLAYER_FLUSH_RECORD:
        return PlaceEvents(view);
    case WM_PLAYER_NOTE_ON:
        // Stays set after this message, so later ones also place without the batch limit until
        // ResetRecordPlacement clears it.
        S.noBatchLimit = 1;
        return PlaceEvents(view, true);
    default:
        return 1;
    }
}
