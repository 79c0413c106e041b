/*
 * Turns one written note at a time into timed note-on and note-off events in the player's queue.
 * PlayChord works out start, length, key and velocity, leaves the last two in a shared working
 * record, and then either lets the ornament code play the note or queues it itself. Tables of held
 * ties, unmatched tie ends, planned rolls and already played chords carry decisions from one note
 * to later ones, so the first note of a chord must come before the others.
 * ClearNoteRenderingTables empties those tables. Slide and arpeggio planning can also be called
 * from outside.
 */
#include "midi/NoteRendering.h"

#include "midi/PerformanceMarks.h"
#include "midi/PlaySettings.h"
#include "midi/Sequencer.h"
#include "model/MeasureColumn.h"
#include "model/MeasureTimes.h"
#include "model/ObjectLocator.h"
#include "model/ObjectChains.h"
#include "model/ObjectList.h"
#include "model/ScoreDocument.h"
#include "model/ScoreSystem.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "notes/AccentObject.h"
#include "notes/ChordNavigation.h"
#include "notes/NoteDuration.h"
#include "notes/NoteObject.h"
#include "notes/PercussionMaps.h"
#include "notes/PitchOfNote.h"
#include "text/LineObject.h"
#include "text/TextServices.h"
#include "view/ScoreView.h"
#include "view/ViewLocation.h"

#include <algorithm>

namespace {

// Starts outside tuplets are rounded up to a multiple of this many ticks.
constexpr std::int32_t kGrid = 16;
constexpr std::int32_t kQuarter = 1024;
constexpr std::int32_t kEighth = 512;
constexpr std::int32_t kSixteenth = 256;
// Moves an offbeat eighth from 512 to 682, about two thirds of the quarter, which gives the
// triplet feel.
constexpr std::int32_t kSwingEighthShift = 170;
// The same ratio one level down: a sixteenth at 256 moves to 341 within an eighth of 512.
constexpr std::int32_t kSwingSixteenthShift = 85;
// A duration code is the power of two of the length in ticks: 8 stands for 256, and 10 for a
// quarter of 1024.
constexpr int kSixteenthCode = 8;
constexpr int kMinVelocity = 8;
constexpr int kMaxVelocity = 127;
constexpr int kNoteOffVelocity = 64;
constexpr int kMaxHeldKeys = 128;
// How far before a tie's end note the note-off of its start may lie (a
// shortened duration or a release offset), in ticks.
constexpr std::int32_t kTieEndReach = 256;
constexpr int kMaxChordAccents = 8;
// Channels count from zero, so this is the tenth MIDI channel, the General MIDI percussion one.
constexpr int kPercussionChannel = 9;
// The trill: the main note and its upper neighbour alternate in notes of this length.
constexpr std::int32_t kTrillNote = 128;
// Ornaments that would need shorter notes than this are not played, and slides thin out their keys
// to respect it.
constexpr std::int32_t kShortestOrnamentNote = 32;

// Accent glyphs and the articulations they stand for.
struct AccentGlyph
{
    int glyph;
    std::uint32_t flags;
};
namespace A = Articulation;
constexpr AccentGlyph kAccentGlyphs[] = {
    {138, A::kAccent},
    {143, A::kAccent},
    {139, A::kStaccato},
    {140, A::kTenuto},
    {141, A::kStaccato | A::kTenuto},
    {142, A::kStaccato | A::kTenuto},
    {144, A::kStaccato | A::kAccent},
    {145, A::kStaccato | A::kAccent},
    {146, A::kTenuto | A::kAccent},
    {147, A::kTenuto | A::kAccent},
    {148, A::kMarcato},
    {149, A::kMarcato | A::kStaccato},
    {150, A::kMarcato | A::kStaccato},
    {151, A::kMarcato | A::kTenuto},
    {152, A::kMarcato | A::kTenuto},
    {153, A::kStaccatissimo},
    {154, A::kStaccatissimo},
    {165, A::kForteAccent},
    {166, A::kForteAccent},
    {167, A::kForteAccent},
};
constexpr int kTrillGlyph = 188;
constexpr int kUpperMordentGlyph = 189;
constexpr int kLowerMordentGlyph = 190;
constexpr int kTurnGlyph = 191;
constexpr int kFirstTremoloGlyph = 213;
constexpr int kLastTremoloGlyph = 215;
// The distance of a tremolo glyph from this base, 1 to 3, says how many times the note value is
// halved.
constexpr int kTremoloBase = 212;
// Accidental marks of an ornament and the accidental codes they give.
constexpr int kOrnamentAccidentals[][2] = {{192, 1}, {197, 2}, {202, 3}, {207, 4}, {206, 5}};

// A key sounding through a chain of tied notes. While the entry exists, the later notes of the
// chain queue nothing.
struct HeldKey
{
    std::uint8_t staff;
    std::uint8_t slot;
    std::uint8_t key;
};

// The values of the note being rendered. PlayChord resets and fills them for each note it sounds,
// and QueueNote, KeyOfPosition and the planning functions read them, so those depend on that
// having happened.
struct Working
{
    int velocity = 64;
    int key = 60;
    int slot = 0;
    int staff = 1;
    int voice = 0;
    int transposition = 0;
    int octaveShift = 0;
    std::uint32_t flags = 0;
};

// The first gHeldCount entries are in use, in no particular order.
HeldKey gHeld[kMaxHeldKeys];
int gHeldCount = 0;

// Notes that end a tie and found nothing sounding to continue: the tie may
// come from a voice generated after theirs (a tie into an earlier voice of
// the staff), whose note then takes their note-on over.
struct UnheldTieEnd
{
    int staff = 0;
    int slot = 0;
    int key = -1;
    std::int32_t time = 0;
};
constexpr int kMaxUnheldTieEnds = 16;
UnheldTieEnd gUnheldTieEnds[kMaxUnheldTieEnds];
// The table is a ring: when it is full, the oldest tie end is overwritten.
int gNextUnheldTieEnd = 0;
// The chord whose notes the ornament code has all played (a tremolo), and
// the chord a two-chord tremolo has played with the one before it.
ScoreObject* gChordPlayed = nullptr;
ScoreObject* gAlternatedChord = nullptr;
ArpeggioRoll gRolls[kMaxRolls];
int gRollCount = 0;
Working gWork;
std::uint32_t gRandom = 1;

int FindHeld(int staff, int slot, int key)
{
    for (int i = 0; i < gHeldCount; ++i)
        if (gHeld[i].staff == staff && gHeld[i].slot == slot && gHeld[i].key == key)
            return i;
    return -1;
}

// Fills the gap with the last entry, so the order changes and indexes found earlier are no longer
// valid. The index must be below gHeldCount.
void ReleaseHeld(int index)
{
    gHeld[index] = gHeld[--gHeldCount];
}

// A short message of the key on the staff's channel.
bool SameKeyEvent(const EventNode* node, int staff, std::uint32_t channel, int key, std::uint32_t status)
{
    // The packed message has the status and channel in the low byte and the key in the byte above
    // it.
    const std::uint32_t value = node->value;
    return node->kind == kEventShortMessage && node->staff == staff && (value & 0xF0u) == status &&
           (value & 0x0Fu) == channel && ((value >> 8) & 0x7Fu) == static_cast<std::uint32_t>(key);
}

std::uint32_t SlotChannel(ScoreDocument* document, int staff, int slot)
{
    // Two slots may share a channel, which is why ties are matched by channel here rather than by
    // slot. An unknown staff gives channel 0.
    const Staff* owner = document ? document->StaffAt(staff) : nullptr;
    return owner ? owner->timbres[slot & 3][Staff::kTimbreChannel] & 0x0Fu : 0;
}

// A tie from one voice of a staff to another keeps only its end's flag (a
// tie object stays in its voice): the end note continues the key still
// sounding up to its start. The pending note-off of that key, ending in
// the reach before time, or null.
EventNode* PendingNoteOff(ScoreDocument* document, int staff, int slot, int key, std::int32_t time)
{
    const std::uint32_t channel = SlotChannel(document, staff, slot);
    // The queue is ordered by time, so walking back from the tail can stop at the first event
    // before the reach. For time 2048 that covers 1792 to 2048, and the latest match wins.
    for (EventNode* n = gPlayer.queue.tail; n && n->time >= time - kTieEndReach; n = n->previous)
        if (n->time <= time && SameKeyEvent(n, staff, channel, key, 0x80u))
            return n;
    return nullptr;
}

// A tie end struck at time, in the reach after the note-off time end of a
// note of the key: its note-on is consumed and the entry forgotten, so
// that the earlier note sounds on to the tie end's own note-off.
bool TakeOverTieEnd(ScoreDocument* document, int staff, int slot, int key, std::int32_t start, std::int32_t end)
{
    for (UnheldTieEnd& e : gUnheldTieEnds) {
        // The tie end must start after this note does and lie 0 to 256 ticks after its end. A note
        // from 0 to 1000 can take over a tie end struck at 1024.
        if (e.key != key || e.staff != staff || e.time <= start || e.time < end || e.time - end > kTieEndReach ||
            SlotChannel(document, e.staff, e.slot) != SlotChannel(document, staff, slot))
            continue;
        const std::uint32_t channel = SlotChannel(document, staff, slot);
        for (EventNode* n = gPlayer.queue.tail; n && n->time >= e.time; n = n->previous)
            if (n->time == e.time && SameKeyEvent(n, staff, channel, key, 0x90u)) {
                // The event stays linked in the queue and is only marked, so the walk and the
                // queue order are undisturbed.
                n->kind = kEventConsumed;
                e = UnheldTieEnd{};
                return true;
            }
    }
    return false;
}

// Gives the reach of the random timing in ticks: resolution 2 gives 16, and the dotted setting
// adds 2 to make 18.
int LooseRange(ScoreDocument* document)
{
    const int resolution = LoosenResolution(document);
    int r = 1 << (resolution + 2);
    if (LoosenDotted(document) && resolution >= 1)
        r += 1 << (resolution - 1);
    return r;
}

// A note without a timbre of its own takes the one set for its voice. The masks keep the result
// within the four slots.
int SlotOf(const Staff* staff, const TimedObject* note, int voice)
{
    if (note->noOwnTimbre)
        return staff->voiceTimbres[voice & 3] & 3;
    return note->timbreLess1 & 3;
}

bool IsFirstOfChord(TimedObject* note)
{
    return FirstChordNote(note) == note;
}

// Finds the key of a staff position some steps from the note by measuring a temporary note there,
// under the clef and key signature in force at the note's tick. A positive step goes up in pitch.
// The working transposition and octave shift are added, so the result compares directly with
// gWork.key.
int KeyOfPosition(StaffMeasure* cell, TimedObject* note, int voice, int step, int accidental)
{
    NoteObject probe;
    probe.tick = note->tick;
    // Staff positions count downwards: a step up in pitch is one less.
    probe.staffPosition = static_cast<std::int8_t>(note->staffPosition - step);
    probe.accidentalCode = static_cast<std::uint8_t>(accidental);
    const int key = NotePitchOnStaff(cell, &probe, cell->ClefAt(note->tick), cell->KeyAt(note->tick), voice, -1);
    return key + gWork.transposition + gWork.octaveShift;
}

// Returns false only when no event node could be had. Keys outside 0 to 127 are clamped to the
// nearest end.
bool QueueNote(ScoreDocument* document, std::uint8_t status, std::int32_t time, int key, int velocity, int priority)
{
    EventNode* node = AllocEventNode(priority);
    if (!node)
        return false;
    if (!FillShortEvent(node, document, time, status, gWork.staff, gWork.voice, gWork.slot,
                        static_cast<std::uint8_t>(std::clamp(key, 0, 127)), static_cast<std::uint8_t>(velocity))) {
        // The event was refused, so its node goes back to the free list by hand. This still counts
        // as success, because the caller has nothing to stop for.
        node->kind = kEventConsumed;
        node->next = gPlayer.freeNodes;
        gPlayer.freeNodes = node;
        return true;
    }
    InsertEvent(node);
    return true;
}

struct OrnamentMarks
{
    int ornament = 0;
    int ornamentOffset = 0;
    int accidentals[2] = {};
    int accidentalOffsets[2] = {};
    int accidentalCount = 0;
    int tremolo = 0;
    int tremoloOffset = 0;
};

// Gathers the marks of the whole chord, starting from the given note. At most eight accents are
// looked at in all, a later ornament or tremolo replaces an earlier one, and no more than two
// accidentals are kept.
OrnamentMarks CollectOrnaments(TimedObject* note)
{
    OrnamentMarks marks;
    int seen = 0;
    for (TimedObject* n = note; n && seen < kMaxChordAccents;
         n = IsNoteOrRest(NextChordNote(n)) ? static_cast<TimedObject*>(NextChordNote(n)) : nullptr) {
        for (ScoreObject* a = n->attached ? n->attached->First() : nullptr; a && seen < kMaxChordAccents; a = a->next) {
            if (a->typeId != ObjectType::Accent)
                continue;
            ++seen;
            auto* accent = static_cast<AccentObject*>(a);
            const int glyph = accent->glyph;
            // An ornament or tremolo whose message is switched off is passed over, so the note
            // plays plain.
            const bool enabled = (accent->message.flags & MidiMessage::kEnabled) != 0;
            if (glyph >= kTrillGlyph && glyph <= kTurnGlyph && enabled) {
                marks.ornament = glyph;
                marks.ornamentOffset = accent->anchor.dy;
            } else if (glyph >= kFirstTremoloGlyph && glyph <= kLastTremoloGlyph && enabled) {
                marks.tremolo = glyph;
                marks.tremoloOffset = accent->anchor.dx;
            } else {
                for (const auto& pair : kOrnamentAccidentals)
                    if (pair[0] == glyph && marks.accidentalCount < 2) {
                        marks.accidentalOffsets[marks.accidentalCount] = accent->anchor.dy;
                        marks.accidentals[marks.accidentalCount++] = pair[1];
                    }
            }
        }
    }
    return marks;
}

// The mark with the larger vertical offset belongs to the upper neighbour. A single mark is
// compared with the ornament, two marks with each other: offsets 20 and -30 start as lower and
// upper and are swapped. Neighbours without a mark get code 0.
void NeighbourAccidentals(const OrnamentMarks& marks, int& lower, int& upper)
{
    lower = upper = 0;
    if (marks.accidentalCount == 1) {
        if (marks.accidentalOffsets[0] > marks.ornamentOffset)
            upper = marks.accidentals[0];
        else
            lower = marks.accidentals[0];
    } else if (marks.accidentalCount == 2) {
        lower = marks.accidentals[0];
        upper = marks.accidentals[1];
        if (marks.accidentalOffsets[1] < marks.accidentalOffsets[0])
            std::swap(lower, upper);
    }
}

// A chord-slash note alone in its chord plays the chord symbol's keys, each
// a little after the one before.
void PlayChordSlash(ScoreDocument* document, TimedObject* note, int staff, int measure, std::int32_t start,
                    std::int32_t length)
{
    constexpr int kMaxChordKeys = 8;
    int keys[kMaxChordKeys] = {};
    const int count =
        std::min(ChordKeysAtNote(note, gSequencer.view, staff, measure, keys, kMaxChordKeys), kMaxChordKeys);
    if (count <= 0)
        return;
    // The gap is halved until the last key starts within three quarters of the length. Five keys
    // in 128 ticks need 4 * 32 = 128, more than 96, so the gap becomes 16.
    std::int32_t spread = 32;
    while (spread > 1 && (count - 1) * spread > length * 3 / 4)
        spread /= 2;
    // Each key is shortened by as much as it starts late, so they all end together.
    for (int i = 0; i < count; ++i)
        PlayNoteOnOff(document, start + i * spread, length - i * spread, keys[i] + gWork.transposition);
}


// Ends the walk at anything that is not a note or rest, which makes the cast valid.
TimedObject* NextInChord(TimedObject* n)
{
    ScoreObject* next = NextChordNote(n);
    return IsNoteOrRest(next) ? static_cast<TimedObject*>(next) : nullptr;
}

// The first note's key is already in gWork.key, so first must be the note the working record was
// filled for. The others are measured from their own positions and accidentals.
int KeyOfChordNote(StaffMeasure* cell, TimedObject* first, TimedObject* n, int voice)
{
    return n == first ? gWork.key : KeyOfPosition(cell, n, voice, 0, n->accidentalCode);
}

// A tremolo mark at least this far right of its note stands between two
// chords: half a quarter note at the measure's spacing, at the staff's size.
int TremoloPairOffset(ScoreDocument* document, StaffMeasure* cell)
{
    const int rate = cell->column ? cell->column->defaultRate : MeasureColumn::kDefaultRate;
    const Staff* staff = document->StaffAt(gWork.staff);
    const int size = staff && staff->sizePercent ? staff->sizePercent : 100;
    // The product is formed in 64 bits so that a large rate cannot overflow. At a rate of kRateOne
    // the result is 512 for a full-size staff and 384 at 75 percent.
    return static_cast<int>(static_cast<std::int64_t>(kQuarter) * rate / MeasureColumn::kRateOne / 2 * size / 100);
}

// The chord after the note's in its voice when it is a chord of notes of
// the same duration; null otherwise.
TimedObject* TremoloPartner(TimedObject* note)
{
    ScoreObject* next = NextAfterChord(note);
    if (!next || next->typeId != ObjectType::Note)
        return nullptr;
    auto* partner = static_cast<TimedObject*>(next);
    return NoteDurationOf(partner) == NoteDurationOf(note) ? partner : nullptr;
}

constexpr std::uint8_t kChordLine = 0x80;
// Two bits of the style hold the form, so it has to be compared under this mask and not tested bit
// by bit.
constexpr std::uint8_t kChordLineForm = 0x30;
constexpr std::uint8_t kArpeggioForm = 0x10;
constexpr std::uint8_t kSlideForm = 0x30;
constexpr std::uint8_t kLineArrow = 0x08;
constexpr int kReach = 512;
constexpr int kStaffStep = 64;
constexpr int kNoteRenderingStaffHeight = 512;

// A size of 0 counts as 100 percent; 512 units at 75 percent give 384.
int Scaled(int units, int percent)
{
    return units * (percent ? percent : 100) / 100;
}

// The chord's notes, top first.
int ChordNotes(TimedObject* first, TimedObject* out[], int room)
{
    // Stops at room, so notes beyond the array are left out of the count as well.
    int count = 0;
    for (TimedObject* n = first; n && count < room; n = NextInChord(n))
        out[count++] = n;
    return count;
}

// The first note of a chord of notes at the tick in the staff measure,
// voice first, then the other voices.
TimedObject* ChordAtTick(StaffMeasure* cell, int tick, int voice)
{
    if (!cell)
        return nullptr;
    // The search begins at the given voice and wraps round, so that voice wins when several have a
    // chord at the tick.
    for (int k = 0; k < StaffMeasure::kVoices; ++k) {
        const int v = (voice + k) % StaffMeasure::kVoices;
        for (ScoreObject* o = cell->FirstInVoice(v); o; o = o->next)
            if (o->typeId == ObjectType::Note && static_cast<TimedObject*>(o)->tick == tick &&
                !static_cast<TimedObject*>(o)->IsGrace())
                return static_cast<TimedObject*>(FirstChordNote(o));
    }
    return nullptr;
}

// The chord line of the form attached to the chord, when there is one.
LineObject* ChordLine(TimedObject* first, std::uint8_t form)
{
    // Looks at the whole chord, since the line may be attached to a note other than the first.
    for (TimedObject* n = first; n; n = NextInChord(n))
        for (ScoreObject* a = n->attached ? n->attached->First() : nullptr; a; a = a->next)
            if (a->typeId == ObjectType::Line) {
                auto* line = static_cast<LineObject*>(a);
                if ((line->style & kChordLine) && (line->style & kChordLineForm) == form)
                    return line;
            }
    return nullptr;
}

// Starts from a quarter of the beat, kept between 32 and 256 ticks, and halves it until the roll
// fits into a quarter of the length. Four notes in 1024 ticks go from 256 over 128 to 64, as 3 *
// 64 = 192 is within 256. At 32 it stops halving even if the roll is still longer.
int RollStep(const StaffMeasure* cell, int notes, std::int32_t length)
{
    int step = std::clamp(1 << std::clamp<int>(cell->beatShift - 2, 0, 16), 32, 256);
    while (step > 32 && (notes - 1) * step > length / 4)
        step /= 2;
    return step;
}

// The place of the note in a planned roll, or -1.
int RollIndex(const ArpeggioRoll& roll, TimedObject* note)
{
    // The notes are listed from the top of the upper chord to the bottom of the lower one, with
    // room for 64 from each. A roll from the bottom counts that list backwards, so the lowest note
    // gets place 0.
    TimedObject* notes[2 * 64];
    int count = ChordNotes(roll.upper, notes, 64);
    if (roll.lower != roll.upper)
        count += ChordNotes(roll.lower, notes + count, 64);
    for (int i = 0; i < count; ++i)
        if (notes[i] == note)
            return roll.direction == kRollFromBottom ? count - 1 - i : i;
    return -1;
}
} // namespace

// Fills keys with the run from the current note towards the next one in the voice and returns
// their number, without either end note. It reads staff, voice, key and shifts from the working
// record. The result is 0 when no note follows or both have the same key.
int PlanSlide(ScoreDocument* document, StaffMeasure* cell, TimedObject* note, int measure, std::int32_t length,
              int keys[], int room)
{
    if (!document || !cell || !note || room < 1)
        return 0;
    Staff* staff = document->StaffAt(gWork.staff);
    StaffMeasure* targetCell = cell;
    ScoreObject* next = staff ? NextChordAcrossMeasures(note, staff, measure, gWork.voice, &targetCell) : nullptr;
    if (!next || next->typeId != ObjectType::Note || !targetCell)
        return 0;
    // The target gets the same transposition and octave shift as the current key, so the distance
    // is between sounding keys.
    const int target = NoteMidiKey(targetCell, static_cast<TimedObject*>(next), gWork.voice, true) + gWork.transposition +
                       gWork.octaveShift;
    const int distance = target - gWork.key;
    if (distance == 0)
        return 0;
    // The keys between the two notes, thinned out so that each gets at least
    // the shortest ornament note in the second half of the length.
    const int between = std::abs(distance) - 1;
    const int fit = std::max<int>(length / 2 / kShortestOrnamentNote, 0);
    const int count = std::min({between, fit, room});
    const int direction = distance > 0 ? 1 : -1;
    // From key 60 to 72 there are 11 keys between. A length of 256 has room for 4, so the offsets
    // i * 11 / 4 are 0, 2, 5 and 8, giving keys 61, 63, 66 and 69. With a count of 0 the loop does
    // not run, so nothing is divided by zero.
    for (int i = 0; i < count; ++i)
        keys[i] = gWork.key + direction * (1 + static_cast<int>(static_cast<std::int64_t>(i) * between / count));
    return count;
}

namespace {

// The chords an arpeggio line on the note's chord spans: its own, and the
// chord at the same tick in the staff above or below when the line's far
// end lies within reach of that staff. Fills the roll's chords, staves,
// notes, measure and tick; non-zero when a second chord joins.
int WalkArpeggioChords(LineObject* line, ScoreDocument* document, ScoreSystem* system, TimedObject* note, int staff,
                       int measure, int voice, ArpeggioRoll* roll)
{
    TimedObject* own = static_cast<TimedObject*>(FirstChordNote(note));
    TimedObject* notes[64];
    *roll = ArpeggioRoll{};
    // The roll starts out covering just its own chord, so it is complete even when no second chord
    // joins.
    roll->upper = roll->lower = own;
    roll->firstStaff = roll->lastStaff = staff;
    roll->measure = measure;
    roll->tick = own->tick;
    roll->noteCount = ChordNotes(own, notes, 64);
    roll->first = notes[0];
    roll->last = notes[roll->noteCount - 1];
    const Staff* staffRecord = document->StaffAt(staff);
    const int size = staffRecord ? staffRecord->sizePercent : 100;
    // The far end of the line, from the staff's bottom line.
    const int end = Scaled(note->staffPosition * kStaffStep, size) + line->anchor.dy + line->dy;
    int other = 0;
    if (system && system->staffOffsets) {
        const int own0 = system->staffOffsets[staff];
        // Vertical positions grow downwards from the bottom line, so an end above the staff lies
        // beyond minus the staff's height.
        if (end < -Scaled(kNoteRenderingStaffHeight, size) && staff > 1)
        {
            const int above = system->staffOffsets[staff - 1] - own0;
            if (end <= above + kReach)
                other = staff - 1;
        }
        else if (end > 0 && staff < document->staffCount)
        {
            const Staff* below = document->StaffAt(staff + 1);
            // Staff offsets mark bottom lines, so the height is taken off to get the top line of
            // the staff below. With that staff 1200 lower at full size the top is at 688, and the
            // line must reach down to 176 or further.
            const int top = system->staffOffsets[staff + 1] - own0 -
                            Scaled(kNoteRenderingStaffHeight, below ? below->sizePercent : 100);
            if (end >= top - kReach)
                other = staff + 1;
        }
    }
    // The second chord must begin at exactly the same tick; otherwise the line rolls its own chord
    // alone.
    TimedObject* partner = other ? ChordAtTick(StaffMeasureAt(document, other, measure), own->tick, voice) : nullptr;
    if (!partner)
        return 0;
    TimedObject* theirs[64];
    const int count = ChordNotes(partner, theirs, 64);
    roll->noteCount += count;
    // Keeps upper and lower in staff order, which RollIndex relies on to number the notes from top
    // to bottom.
    if (other < staff) {
        roll->upper = partner;
        roll->firstStaff = other;
        roll->first = theirs[0];
    } else {
        roll->lower = partner;
        roll->lastStaff = other;
        roll->last = theirs[count - 1];
    }
    return 1;
}

} // namespace

// Returns non-zero when a second chord joins the roll. The step and start time are left for the
// caller, which knows the played length. A line whose far end lies higher rolls from the bottom;
// any other rolls from the top.
int PlanArpeggio(LineObject* line, ScoreDocument* document, ScoreSystem* system, TimedObject* note, int staff,
                 int measure, int voice, ArpeggioRoll* roll)
{
    if (!line || !document || !note || !roll)
        return 0;
    const int joined = WalkArpeggioChords(line, document, system, note, staff, measure, voice, roll);
    roll->direction = line->dy < 0 ? kRollFromBottom : kRollFromTop;
    return joined;
}

// Returns 0 only without a locator. In the other cases it returns 1, even when missing input
// leaves the span untouched, so the caller should set the span up beforehand.
int FindArpeggioSpan(LineObject* line, ScoreView* view, const ObjectLocator* locator, TimedObject* note, int staff,
                     int measure, int voice, ArpeggioSpan* span)
{
    if (!locator)
        return 0;
    ScoreDocument* document = view ? view->document : nullptr;
    // Staves and measures past the score's count are not the score's.
    const bool inScore = document && staff >= 1 && staff <= document->staffCount && measure >= 1 &&
                         measure <= document->measureCount;
    StaffMeasure* cell = inScore ? StaffMeasureAt(document, staff, measure) : nullptr;
    if (!line || !note || !span || !cell)
        return 1;
    ScoreSystem* system = locator->system ? locator->system : view->location.system;
    ArpeggioRoll roll;
    WalkArpeggioChords(line, document, system, note, staff, measure, voice, &roll);
    *span = ArpeggioSpan{};
    span->first = roll.first;
    span->last = roll.last;
    span->upper = roll.upper;
    span->lower = roll.lower;
    span->measure = measure;
    span->voice = voice;
    span->upperStaff = roll.firstStaff;
    span->lowerStaff = roll.lastStaff;
    span->noteCount = roll.noteCount;
    // The step is taken from the written duration, since there is no played length here.
    span->step = RollStep(cell, roll.noteCount, NoteDurationOf(roll.upper));
    span->direction = (line->style & kLineArrow) && line->dy > 0 ? kSpanDownwards : kSpanNotDownwards;
    return 1;
}

int RollCount()
{
    return gRollCount;
}

const ArpeggioRoll* RollAt(int index)
{
    return index >= 0 && index < gRollCount ? &gRolls[index] : nullptr;
}

// Splits the time into count equal strokes, and the first also takes the remainder: 1000 ticks in
// 3 strokes give 334, 333 and 333. Odd strokes play chordB when there is one, so a null chordB
// repeats chordA.
void PlayAlternation(ScoreDocument* document, StaffMeasure* cell, std::int32_t start, std::int32_t total, int count,
                     TimedObject* chordA, TimedObject* chordB)
{
    if (!chordA || count < 1)
        return;
    const int voice = gWork.voice;
    const std::int32_t each = total / count;
    std::int32_t t = start;
    for (int i = 0; i < count; ++i) {
        const std::int32_t l = i == 0 ? total - each * (count - 1) : each;
        TimedObject* first = i % 2 == 1 && chordB ? chordB : chordA;
        // chordA is passed as the first note for both chords, so the working key is used for its
        // top note while those of chordB are all measured afresh.
        for (TimedObject* n = first; n; n = NextInChord(n))
            PlayNoteOnOff(document, t, l, KeyOfChordNote(cell, chordA, n, voice));
        t += l;
    }
}

void SeedLooseRandom(std::uint32_t seed)
{
    gRandom = seed;
}

// A linear congruential generator that relies on unsigned wrap-around. It returns 0 to 32767, and
// the same seed gives the same performance as long as the draws are made in the same order.
int LooseRandom()
{
    gRandom = gRandom * 1103515245u + 12345u;
    return static_cast<int>((gRandom >> 16) & 0x7FFF);
}

// Besides starting afresh, this drops pointers to score objects, which would otherwise be compared
// with those of a later run.
void ClearNoteRenderingTables()
{
    gHeldCount = 0;
    std::fill(std::begin(gUnheldTieEnds), std::end(gUnheldTieEnds), UnheldTieEnd{});
    gNextUnheldTieEnd = 0;
    gChordPlayed = nullptr;
    gAlternatedChord = nullptr;
    gRollCount = 0;
}

int WorkingVelocity()
{
    return gWork.velocity;
}

// The value is stored unclamped; the note-on raises anything below 1 to 1, because a note-on with
// velocity 0 means note-off in MIDI.
void SetWorkingVelocity(int velocity)
{
    gWork.velocity = velocity;
}

// Joins the articulations of all notes in the chord, so a mark on one note affects the others. A
// slur counts as tenuto, which turns a staccato note under a slur into the staccato-tenuto case of
// ArticulateLength.
std::uint32_t ChordArticulations(ScoreDocument* document, TimedObject* note, int staff, int measure)
{
    std::uint32_t flags = 0;
    int seen = 0;
    for (TimedObject* n = static_cast<TimedObject*>(FirstChordNote(note)); n;
         n = IsNoteOrRest(NextChordNote(n)) ? static_cast<TimedObject*>(NextChordNote(n)) : nullptr) {
        if (n->staccato)
            flags |= A::kStaccato;
        if (n->legato)
            flags |= A::kTenuto;
        for (ScoreObject* a = n->attached ? n->attached->First() : nullptr; a && seen < kMaxChordAccents; a = a->next) {
            if (a->typeId != ObjectType::Accent)
                continue;
            ++seen;
            const int glyph = static_cast<AccentObject*>(a)->glyph;
            for (const AccentGlyph& g : kAccentGlyphs)
                if (g.glyph == glyph)
                    flags |= g.flags;
        }
    }
    if (PlayFlag2Set(document, PlayFlag2::kSlurs) && InSlurAt(measure, note->tick, staff))
        flags |= A::kTenuto;
    return flags;
}

// Returns the sounding length and raises the working velocity as a side effect, so it should run
// once for a note, before its note-on is queued.
std::int32_t ArticulateLength(ScoreDocument* document, std::int32_t length, TimedObject* note)
{
    if (!PlayFlag2Set(document, PlayFlag2::kArticulations) || !note)
        return length;
    const std::uint32_t f = gWork.flags;
    if (f & (A::kOffA | A::kOffB))
        return length;
    const std::int32_t q = DurationsPercent(document) * 128 / 100;
    std::int32_t result = static_cast<std::int32_t>(static_cast<std::int64_t>(q) * length / 128);
    // Limits the gap to the one a quarter would have. At 90 percent q is 115 and a quarter loses
    // 104 ticks; a whole note of 4096 would shrink to 3680 but is kept at 3992.
    result = std::max(result, length - (kQuarter - q * kQuarter / 128));
    // The combinations are tested from the most specific on: staccato with tenuto gives 75
    // percent, staccato alone half, and tenuto nearly all. Accent and marcato set the length or
    // boost by themselves only when neither of those is present.
    const bool st = f & A::kStaccato, te = f & A::kTenuto, ac = f & A::kAccent, ma = f & A::kMarcato;
    int add = 0;
    if (st && te) {
        result = length * 75 / 100;
        add = 10;
    } else if (st) {
        result = length / 2;
        add = ac ? 30 : (ma ? 20 : 0);
    } else if (te) {
        result = length - 1;
        add = ac ? 30 : (ma ? 20 : 0);
    } else if (ma && !ac) {
        add = 20;
    } else if (ac && !ma) {
        result = length * 66 / 100;
        add = 30;
    } else if (f & A::kStaccatissimo) {
        result = length / 4;
        add = 10;
    }
    // Replaces the boost chosen above instead of adding to it, while the length stays as chosen.
    if (f & A::kForteAccent)
        add = 40;
    gWork.velocity = std::min(gWork.velocity + add, kMaxVelocity);
    return result;
}

void PlayNoteOnOff(ScoreDocument* document, std::int32_t start, std::int32_t length, int key)
{
    QueueNote(document, 0x90, start, key, std::max(gWork.velocity, 1), kPriorityNoteOn);
    // The note-off comes one tick early so that a repeat of the same key is not cut by it: a start
    // of 0 with length 128 ends at 127. A one-tick note would end where it starts, so it keeps its
    // full tick.
    const std::int32_t end = start + length - 1 > start ? start + length - 1 : start + length;
    QueueNote(document, 0x80, end, key, kNoteOffVelocity, kPriorityNoteOff);
}

// Returns the start when the ornament code has played the note or its chord, and -1 to hand it
// back to PlayChord. An ornament that does not fit the length is handed back too.
std::int32_t PlayOrnaments(SequencerCursor& cursor, ScoreDocument* document, StaffMeasure* cell, TimedObject* note,
                           std::int32_t start, std::int32_t length)
{
    if (note == gAlternatedChord) {
        // Played already, alternating with the chord before it.
        gAlternatedChord = nullptr;
        // Marking the chord as played makes PlayChord skip its remaining notes as well.
        gChordPlayed = note;
        return start;
    }
    // The roll is only planned here and nothing is queued. PlayChord later delays each note by its
    // place in the roll; once the table is full, further chords are played without one.
    if (LineObject* line = ChordLine(note, kArpeggioForm); line && gRollCount < kMaxRolls) {
        ScoreSystem* system = SystemOfMeasureOnPage(document, PageOfMeasure(document, cursor.measure), cursor.measure);
        ArpeggioRoll& roll = gRolls[gRollCount];
        PlanArpeggio(line, document, system, note, gWork.staff, cursor.measure, gWork.voice, &roll);
        roll.step = RollStep(cell, roll.noteCount, length);
        roll.start = start;
        ++gRollCount;
    }
    if (ChordLine(note, kSlideForm)) {
        constexpr int kMaxSlideKeys = 64;
        int keys[kMaxSlideKeys];
        const int count = PlanSlide(document, cell, note, cursor.measure, length, keys, kMaxSlideKeys);
        if (count > 0) {
            // The note sounds for half its length, then the run to the next note.
            const std::int32_t held = length - length / 2;
            const std::int32_t each = (length - held) / count;
            PlayNoteOnOff(document, start, held, gWork.key);
            for (int i = 0; i < count; ++i)
                PlayNoteOnOff(document, start + held + i * each, i + 1 < count ? each : length - held - i * each,
                              keys[i]);
            return start;
        }
    }
    const OrnamentMarks marks = CollectOrnaments(note);
    const int main = gWork.key;
    int lowerCode = 0, upperCode = 0;
    NeighbourAccidentals(marks, lowerCode, upperCode);
    const int voice = gWork.voice;
    if (marks.ornament == kUpperMordentGlyph || marks.ornament == kLowerMordentGlyph) {
        // Looks for a short note of 128, 64 or 32 ticks, no longer than an eighth of the beat
        // unless that is under 32, that fits at least four times. A length of 256 holds only two
        // of 128, so 64 is used; below 128 ticks even 32 fails and the note plays plain.
        int s = std::clamp<int>(cell->beatShift - 3, 5, 7);
        while ((length >> s) <= 3 && s > 5)
            --s;
        if ((length >> s) <= 3)
            return -1;
        // Stretches the short note so that a whole number fills the length: 600 ticks hold four of
        // 128, so each becomes 150.
        const std::int32_t shortNote = length / (length >> s);
        if (shortNote < kShortestOrnamentNote)
            return -1;
        const int neighbour = marks.ornament == kLowerMordentGlyph ? KeyOfPosition(cell, note, voice, -1, lowerCode)
                                                                  : KeyOfPosition(cell, note, voice, 1, upperCode);
        PlayNoteOnOff(document, start, shortNote, main);
        PlayNoteOnOff(document, start + shortNote, shortNote, neighbour);
        PlayNoteOnOff(document, start + 2 * shortNote, length - 2 * shortNote, main);
        return start;
    }
    if (marks.ornament == kTurnGlyph) {
        // Four equal parts are played, lower, main, upper and main, with the remainder in the
        // first. A note under 128 ticks is too short for this.
        const std::int32_t q = length / 4;
        if (q < kShortestOrnamentNote)
            return -1;
        const int lower = KeyOfPosition(cell, note, voice, -1, lowerCode);
        const int upper = KeyOfPosition(cell, note, voice, 1, upperCode);
        PlayNoteOnOff(document, start, length - 3 * q, lower);
        PlayNoteOnOff(document, start + length - 3 * q, q, main);
        PlayNoteOnOff(document, start + length - 2 * q, q, upper);
        PlayNoteOnOff(document, start + length - q, q, main);
        return start;
    }
    if (marks.ornament == kTrillGlyph) {
        // A length of 300 gives two notes, the first of 172 ticks and the second of 128. With
        // fewer than two there is nothing to alternate.
        const int count = length / kTrillNote;
        if (count < 2)
            return -1;
        const int upper = KeyOfPosition(cell, note, voice, 1, upperCode);
        // The first note takes the remainder; main and upper alternate.
        const std::int32_t first = length - (count - 1) * kTrillNote;
        std::int32_t t = start;
        for (int i = 0; i < count; ++i) {
            const std::int32_t l = i == 0 ? first : kTrillNote;
            PlayNoteOnOff(document, t, l, i % 2 == 0 ? main : upper);
            t += l;
        }
        return start;
    }
    if (marks.tremolo) {
        // Values longer than a quarter are treated as a quarter. A quarter with glyph 214 gives 10
        // + 212 - 214 = 8, so strokes of 256 ticks, four to the quarter. The lower limit of 5
        // keeps strokes at 32 ticks or more.
        const int code = std::max(std::min<int>(note->durationCode, 10) + kTremoloBase - marks.tremolo, 5);
        const int unit = 1 << code;
        int count = NoteDurationOf(note) / unit;
        if (count < 2)
            return -1;
        std::int32_t total = length;
        TimedObject* partner = nullptr;
        if (marks.tremoloOffset >= TremoloPairOffset(document, cell))
            partner = TremoloPartner(note);
        if (partner) {
            // The two chords together fill twice the time, so both strokes and total double and
            // the stroke length stays the same. The partner is remembered so that it is not played
            // again when its own turn comes.
            count *= 2;
            total *= 2;
            gAlternatedChord = partner;
        }
        PlayAlternation(document, cell, start, total, count, note, partner);
        gChordPlayed = note;
        return start;
    }
    return -1;
}

// Renders one note for the sequencer's current staff and voice and returns its queue time. Missing
// input returns 0, and -1 means that no event node was left for its note-on or note-off.
std::int32_t PlayChord(SequencerCursor& cursor, ScoreDocument* document, StaffMeasure* cell, TimedObject* note,
                       std::int32_t timeOffset)
{
    const int staffIndex = gSequencer.currentStaff;
    const int voice = gSequencer.currentVoice;
    Staff* staff = document ? document->StaffAt(staffIndex) : nullptr;
    if (!staff || !cell || !note)
        return 0;
    const int measure = cursor.measure;
    const bool tuplet = note->tupletKind != 0;
    std::int32_t start = NoteStartTick(note, document, staffIndex, measure, voice) + timeOffset;
    // Rounds up to the grid, so 1009 becomes 1024. Tuplet notes fall between grid points and keep
    // their exact start.
    if (!tuplet)
        start = (start + kGrid - 1) / kGrid * kGrid;
    std::int32_t queueStart = cursor.measureTick + start;
    // Despite the function's name, the result is used as the length of the note from here on.
    std::int32_t length = GraceNoteTimeShift(note, document, staffIndex, measure, voice);
    const bool offsets = PlayFlag2Set(document, PlayFlag2::kOffsets);
    // The delay moves the queue time only; start keeps its written place because the swing tests
    // below depend on it.
    if (offsets && (note->attackDelay || note->releaseDelay))
        queueStart += note->attackDelay;

    bool swung = false;
    std::int32_t swingLength = length;
    if (!tuplet && PlayFlagSet(document, PlayFlag::kSwingEighths) && length >= kEighth && length % kEighth == 0) {
        // An odd number of eighths means that one end of the note is on the beat and the other off
        // it, so the length must change; with an even number both ends shift alike.
        const bool odd = (length / kEighth) % 2 == 1;
        // An eighth at 512 starts at 682 and is cut to 342 so that it still ends on the beat,
        // while one at 0 is stretched to 682 to meet it.
        if (start % kQuarter != 0 && start % kEighth == 0) {
            queueStart += kSwingEighthShift;
            if (odd)
                swingLength -= kSwingEighthShift, swung = true;
        } else if (start % kQuarter == 0 && odd) {
            swingLength += kSwingEighthShift;
            swung = true;
        }
    } else if (!tuplet && PlayFlagSet(document, PlayFlag::kSwingSixteenths) && length >= kSixteenth &&
               length % kSixteenth == 0) {
        const bool odd = (length / kSixteenth) % 2 == 1;
        // Only undotted sixteenths have their length adjusted. Longer notes on an offbeat
        // sixteenth are just moved.
        const bool plainSixteenth = note->durationCode == kSixteenthCode && note->dots == 0;
        if (start % kEighth != 0 && start % kSixteenth == 0) {
            queueStart += kSwingSixteenthShift;
            if (plainSixteenth && odd)
                swingLength -= kSwingSixteenthShift, swung = true;
        } else if (start % kEighth == 0 && plainSixteenth && odd) {
            swingLength += kSwingSixteenthShift;
            swung = true;
        }
    }

    const bool loose = PlayFlagSet(document, PlayFlag::kLoose);
    const int r = LooseRange(document);
    int velocityChange = 0;
    if (loose) {
        // With a range of 16 the draw is 0 to 31, so the note moves by between -15 and +16 ticks.
        queueStart += r - (LooseRandom() & (2 * r - 1));
        const int l = VelocityLooseness(document);
        if (l > 0)
            velocityChange = l - (LooseRandom() & (2 * l - 1));
    }
    // A start a little before zero is let through; one more than a quarter early is pulled to
    // zero.
    if (queueStart < -kQuarter)
        queueStart = 0;
    // A note whose sound is hidden plays nothing; the rest of its chord and
    // its voice play on.
    if (note->soundHidden)
        return queueStart;

    StaffMeasure* own = cell;
    const int clef = own->ClefAt(note->tick);
    const int slot = SlotOf(staff, note, voice);
    const int channel = staff->timbres[slot][Staff::kTimbreChannel];
    // Percussion keys select instruments, so the staff's transposition must not move them.
    const bool percussion = channel == kPercussionChannel || StaffPercussionMode(staff, clef, voice) != 0;
    int transposition = percussion ? 0 : staff->transposition;
    // The cursor's shift takes the place of the staff's transposition and is not added to it.
    if (cursor.octaveShift != 0)
        transposition = cursor.octaveShift;
    const bool firstInVoice = !IsNoteOrRest(note->previous);
    const int written = NoteMidiKey(own, note, voice, firstInVoice);
    const int octave = OttavaShiftAt(measure, note->tick, staffIndex);
    // Clears what the previous note left behind, including velocity raised by its articulations.
    gWork = Working{};
    gWork.staff = staffIndex;
    gWork.voice = voice;
    gWork.slot = slot;
    gWork.transposition = transposition + AdditionalTranspose(document);
    gWork.octaveShift = octave;
    gWork.key = written + gWork.transposition + octave;

    int velocity = staff->baseVelocity + note->velocity;
    // The index is tested first because the table has only kStaffSlots entries.
    if (staffIndex < kStaffSlots && gPlayer.staffVolumeDynamics[staffIndex] &&
        (gPlayer.zuviZura || gPlayer.fixedVelocity)) {
        velocity = gPlayer.defaultVelocity;
    } else {
        MeasureColumn* column = cell->column;
        // The pass tells which repeat is being played, so dynamics can differ between passes. It
        // counts as the first when there is no column.
        const int pass = column ? column->passCounter : 1;
        // The last dynamic or hairpin in force decides: a volume one sounds
        // through the channel volume, the notes keeping the default velocity;
        // a key-velocity one adds the key-velocity level.
        const DynamicsLookup last = LookUpDynamics(document, measure, note->tick, pass, staffIndex, voice);
        if (last.entry && !last.entry->velocityDynamics)
            velocity = DefaultChannelVolume(document);
        else if (last.entry)
            velocity += LookUpDynamics(document, measure, note->tick, pass, staffIndex, voice, nullptr,
                                       DynamicsKind::kVelocity)
                            .level;
    }
    // The random velocity change applies only while articulations are switched off, though it has
    // been drawn in either case.
    if (!PlayFlag2Set(document, PlayFlag2::kArticulations))
        velocity += velocityChange;
    gWork.velocity = std::clamp(velocity, kMinVelocity, kMaxVelocity);
    gWork.flags = ChordArticulations(document, note, staffIndex, measure);

    // The ornament code has already sounded this chord through its first note, so the others stop
    // here.
    if (!IsFirstOfChord(note) && gChordPlayed && FirstChordNote(note) == gChordPlayed)
        return queueStart;
    if (PlayFlag2Set(document, PlayFlag2::kOrnaments) && IsFirstOfChord(note)) {
        if (PlayOrnaments(cursor, document, own, note, queueStart, length) >= 0)
            return queueStart;
    }

    if (note->noteheadKind == TimedObject::kBeatRepeatHead && IsFirstOfChord(note) && !NextChordNote(note)) {
        PlayChordSlash(document, note, staffIndex, measure, queueStart, length);
        return queueStart;
    }

    // A note of a rolled chord starts at its place in the roll and ends
    // with its chord.
    if (PlayFlag2Set(document, PlayFlag2::kOrnaments))
        for (int i = 0; i < gRollCount; ++i) {
            const ArpeggioRoll& roll = gRolls[i];
            if (roll.measure != measure || roll.tick != note->tick || staffIndex < roll.firstStaff ||
                staffIndex > roll.lastStaff)
                continue;
            const int index = RollIndex(roll, note);
            if (index < 0)
                continue;
            // Measured from the roll's own start, because loose timing may have moved each note
            // differently. At place 2 with a step of 64 and equal starts the delay is 128, and a
            // length of 1024 becomes 896, so the chord still ends together.
            const std::int32_t delay = roll.start + index * roll.step - queueStart;
            queueStart += delay;
            length -= delay;
            swingLength -= delay;
            break;
        }

    // A note that continues a held tie sounds on; the tie's last note ends it.
    bool continuing = false;
    if (note->EndsTie()) {
        const int held = FindHeld(staffIndex, slot, gWork.key);
        if (held >= 0) {
            // A note that also starts a tie keeps the chain going, so the entry stays for the next
            // one. Either way nothing is queued, because the first note's length already covered
            // the whole chain.
            if (!note->StartsTie())
                ReleaseHeld(held);
            return queueStart;
        }
        if (EventNode* off = PendingNoteOff(document, staffIndex, slot, gWork.key, queueStart);
            off && off->kind == kEventShortMessage) {
            // The earlier note would have stopped here. Removing its note-off lets it sound on,
            // and this note then queues just a note-off of its own.
            off->kind = kEventConsumed;
            continuing = true;
        }
    }
    if (note->StartsTie()) {
        ScoreObject* last = note;
        // The length becomes that of the whole chain, and last moves on when a following note was
        // found. Only then is the key held for the notes to come.
        length = FollowTiedNote(note, document, staffIndex, measure, voice, &last, nullptr, nullptr, 0);
        // A tie into another voice is not followed: its end continues the
        // sound by the note-off (above and below), not by a held key.
        if (last != note && FindHeld(staffIndex, slot, gWork.key) < 0 && gHeldCount < kMaxHeldKeys)
            gHeld[gHeldCount++] = HeldKey{static_cast<std::uint8_t>(staffIndex), static_cast<std::uint8_t>(slot),
                                          static_cast<std::uint8_t>(std::clamp(gWork.key, 0, 127))};
        // The swing was worked out for the first note alone, so it no longer applies to the joined
        // length.
        swung = false;
        swingLength = length;
    }

    // The articulation may raise the velocity of the note-on.
    std::int32_t sounding = ArticulateLength(document, swung ? swingLength : length, note);
    if (!continuing && !QueueNote(document, 0x90, queueStart, gWork.key, std::max(gWork.velocity, 1), kPriorityNoteOn))
        return -1;
    // Nothing was sounding to continue, so the note was struck. It is remembered in case the voice
    // that starts the tie is rendered later, when TakeOverTieEnd can withdraw this note-on.
    if (!continuing && note->EndsTie()) {
        gUnheldTieEnds[gNextUnheldTieEnd] = UnheldTieEnd{staffIndex, slot, gWork.key, queueStart};
        gNextUnheldTieEnd = (gNextUnheldTieEnd + 1) % kMaxUnheldTieEnds;
    }
    if (!swung) {
        // A release delay replaces the usual one-tick gap before the next note. File export leaves
        // the gap out, and swung notes skip both adjustments.
        if (offsets && note->releaseDelay)
            sounding += note->releaseDelay;
        else if (!gSequencer.fileExport)
            sounding -= 1;
    }
    // A negative release delay or a short articulation can use up the whole length; the note then
    // gets 90 percent of its written duration.
    if (sounding < 1)
        sounding = NoteDurationOf(note) * 9 / 10;
    std::int32_t end = queueStart + sounding;
    // With a range of 16 the end moves by between -7 and +8 ticks, half the spread allowed at the
    // start.
    if (loose)
        end += r / 2 - (LooseRandom() & (r - 1));
    // The random shift may have put the end at or before the start, so it is dropped in that case.
    if (end <= queueStart)
        end = queueStart + sounding;
    // The tie end already has its own note-off queued, so this note must not add one that would
    // cut the sound short.
    if (TakeOverTieEnd(document, staffIndex, slot, gWork.key, queueStart, end))
        return queueStart;
    if (!QueueNote(document, 0x80, end, gWork.key, kNoteOffVelocity, kPriorityNoteOff))
        return -1;
    return queueStart;
}
