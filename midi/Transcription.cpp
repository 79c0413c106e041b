/*
 * Turns raw recorded notes into notated music, voice by voice and measure by measure.
 * TranscribeRange runs the passes: QuantizeVoice puts onsets on the grid, UnifyChords gives a
 * chord one length, SplitAtBeats cuts lengths into tied notes, then come beams, rests and, once a
 * staff is through, playback offsets. The passes talk through the notes themselves: workA carries
 * the played length still to be written, workB the played length for the offsets, tieStarts and
 * tieEnds the ties, so their order matters. FinishRecording and StartNewTranscription wrap this in
 * pagination, formatting and an undo step, sharing state through gPlayer and S.
 */
#include "midi/Transcription.h"

#include "midi/MidiPlayer.h"
#include "midi/PlayerMessages.h"
#include "midi/PlayerServices.h"
#include "midi/RecordConversion.h"
#include "midi/RecordSettings.h"
#include "model/MeasureColumn.h"
#include "model/MeasureCount.h"
#include "model/MeasureTimes.h"
#include "model/ObjectChains.h"
#include "model/ObjectList.h"
#include "model/ScoreDocument.h"
#include "model/ScorePage.h"
#include "model/Staff.h"
#include "model/StaffOps.h"
#include "model/StaffMeasure.h"
#include "notes/TieServices.h"
#include "notes/NoteServices.h"
#include "notes/TupletObject.h"
#include "notes/ChordEditing.h"
#include "notes/NoteDuration.h"
#include "notes/NoteObject.h"
#include "notes/RestPlacement.h"
#include "notes/PitchModel.h"
#include "notes/PitchNeighbours.h"
#include "notes/SpellingPasses.h"
#include "render/AutoBeam.h"
#include "render/ChordFormat.h"
#include "render/NoteSpacing.h"
#include "render/PaginationPages.h"
#include "render/Reformat.h"
#include "render/SpacingSegments.h"
#include "render/SystemPlacement.h"
#include "shell/ProgressDialog.h"
#include "model/UserServices.h"
#include "text/PageMarginObject.h"
#include "view/ViewServices.h"
#include "view/ScoreView.h"
#include "view/ViewLocation.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

// Holds the pool's undoSuspended value from before a transcription raised it;
// StartNewTranscription stores it and FinishRecording writes it back just before the undo step
// ends.
std::uint8_t gRecordingUndoSuspended = 0;

namespace {

// Ticks of the shortest value written, 1 << kShortestCode; gaps and remainders below it get no
// symbol of their own.
constexpr int kShortest = 32;
constexpr int kShortestCode = 5;
// The code a tied continuation is built with; a later step sets the real one.
constexpr int kRawCode = 9;
constexpr int kTripletIndex = 0;
// The transcribed tuplet bracket: clearance from the stem ends, the
// highest it goes above the staff's top line, its shifts, layout units.
constexpr int kTupletClearance = 256;
constexpr int kTupletHighest = 768;
constexpr int kTupletShift = 76;
constexpr int kTupletUpShift = 128;
constexpr int kTupletStaffHeight = 512;
constexpr int kQuarterCode = 10;
constexpr int kQuintupletIndex = 1;
constexpr int kStaffStatus = 1300;
constexpr int kAnalyzingGroups = 1189;
constexpr int kMakingPages = 1190;
constexpr int kFormatting = 1478;
constexpr int kNotSavingData = 1144;
constexpr int kNoData = 1070;
constexpr std::uint8_t kStandardTuplet = 1;

ConversionState& S = gConversion;

// Falls back to the given text when the string service leaves the buffer empty.
std::string UiText(int id, const char* fallback)
{
    char text[128] = {};
    User().String(id, text, sizeof text);
    return text[0] ? std::string(text) : std::string(fallback);
}

TimedObject* Timed(ScoreObject* o)
{
    return o && IsNoteOrRest(o) ? static_cast<TimedObject*>(o) : nullptr;
}

bool IsNote(const ScoreObject* o)
{
    return o && o->typeId == ObjectType::Note;
}

bool InTuplet(const TimedObject* t)
{
    return t->tupletKind != 0;
}

// A missing column or a length of zero or less counts as a whole, so the room sums built on it
// never start from zero.
int MeasureLengthOf(StaffMeasure* cell)
{
    const int length = cell && cell->column ? cell->column->length : 0;
    return length > 0 ? length : StaffMeasure::kWholeTicks;
}

// The object after the chord that starts at first.
TimedObject* NextChord(TimedObject* first)
{
    // A chord has no object of its own: it is the run of neighbours with one tick. The walk gives
    // up with null at the first object that is no note or rest, which callers take as the end of
    // the voice.
    for (ScoreObject* o = first->next; o; o = o->next) {
        TimedObject* t = Timed(o);
        if (!t)
            return nullptr;
        if (t->tick != first->tick)
            return t;
    }
    return nullptr;
}

// The next chord is looked up before f runs, so f may unlink or free notes of its own chord but
// not of the next one. Chords that f inserts between the two are not visited.
template <typename F> void ForEachChord(StaffMeasure* cell, int voice, F&& f)
{
    for (TimedObject* c = Timed(cell->FirstInVoice(voice)); c;) {
        TimedObject* next = NextChord(c);
        f(c, next);
        c = next;
    }
}

// The link is read after f returns, so f must leave the note in the list and its tick unchanged.
// UnifyChords, which removes notes, walks by hand.
template <typename F> void ForEachChordNote(TimedObject* first, F&& f)
{
    for (ScoreObject* o = first; o; o = o->next) {
        TimedObject* t = Timed(o);
        if (!t || t->tick != first->tick)
            break;
        f(t);
    }
}

// Writes a length as code and dots. A power of two needs no dots: 1024 is code 10. With
// exactDotsOnly false, lengths between two values are cut down, so 1600 becomes 1536, code 10 with
// one dot, and the caller has to deal with the 64 left over. Lengths under kShortest are raised to
// code 5 without dots.
void SetCodeFor(TimedObject* t, int length, bool exactDotsOnly)
{
    int code = DurationExponent(length);
    int dots = 0;
    if (length != (1 << code))
        dots = exactDotsOnly ? DottedDurationDots(code, length) : DotsForLength(code, length);
    if (code < kShortestCode) {
        code = kShortestCode;
        dots = 0;
    }
    t->durationCode = static_cast<std::uint8_t>(code);
    t->dots = static_cast<std::uint8_t>(dots & 3);
}

// The length a note wants in room R: a note tied on fills the room;
// otherwise its release on the PostQuantization grid, at least its
// notated length while that fits.
int WantedLength(const TimedObject* t, int room)
{
    if (t->tieStarts)
        return room;
    const int notated = NoteDurationOf(t);
    // workA counts from the real attack, so attackDelay is added to get the real end.
    const int end = t->tick + t->attackDelay + t->workA;
    const int released = std::max(kShortest, RoundToGrid(end, gRecordSettings.postQuantization) - t->tick);
    // In effect the larger of notated and released length, capped by the room: notated 512 in a
    // room of 1024 gives 768 for a release after 768, 1024 for one after 1280 and 512 for one
    // after 300. A notated length that reaches the room is cut to it.
    if (notated < room)
        return released > notated ? std::min(released, room) : notated;
    return room;
}

// Limits an offset to gFudgeLimit either way; the limit must not be negative, as std::clamp needs
// its bounds in order.
int Clamp(int value)
{
    return std::clamp(value, -gFudgeLimit, gFudgeLimit);
}

void FreeNote(ScoreDocument* document, TimedObject* note)
{
    if (document && document->pool && note && !note->attached)
        document->pool->Free(note);
}

// Insertion starts from the note placed last, or from the list head while there is none. That
// starting point moves on only if the insertion gave the note a predecessor.
void InsertInto(ObjectList* list, ScoreObject*& lastInserted, ScoreDocument* document, TimedObject* note)
{
    note->next = note->previous = nullptr;
    InsertNoteInChord(lastInserted ? lastInserted : list, document, note);
    if (note->previous)
        lastInserted = note;
}

} // namespace

// Reduces a time signature to the beat and group lengths that splitting and rests work with. 4/4
// gives kind 2, beat 1024, group 2048 and doubleGroup 4096; 6/8 gives kind 3, beat 512 and group
// 1536; 5/4 gives kind 5 with each beat its own group.
NormalizedMeter MeterOf(StaffMeasure* cell)
{
    NormalizedMeter m;
    int b = cell ? cell->beats : 4;
    int s = cell ? cell->beatShift : 10;
    if (b <= 0) {
        b = 4;
        s = 10;
    }
    // The count before doubling is kept for the group length: 3/2 becomes six quarter beats below,
    // and dividing its 6144 ticks by 6 / 3 would cut it in two like 6/4. With the 3 kept, the
    // measure stays one group.
    const int unnormalised = b;
    // Beats longer than a quarter are counted in quarters, so 2/2 turns into 4 beats of 1024 and
    // is handled as 4/4.
    while (s > 10) {
        b *= 2;
        --s;
    }
    s = std::clamp(s, 5, 12);
    m.length = MeasureLengthOf(cell);
    m.kind = b % 3 == 0 ? 3 : b % 2 == 0 ? 2 : b;
    m.beat = 1 << s;
    if (m.kind == 3)
        m.group = unnormalised >= 3 ? m.length / (unnormalised / 3) : m.beat;
    else if (m.kind == 2)
        m.group = 2 * m.beat;
    else
        m.group = m.beat;
    // Keeps the division below, and those in SplitAtBeats, from meeting a zero group in a very
    // short measure.
    m.group = std::max(m.group, kShortest);
    m.groups = std::max(1, m.length / m.group);
    m.doubleGroup = m.groups > 1 ? 4 * m.beat : 2 * m.beat;
    return m;
}

// Dots for a length that starts at 1 << exponent, rounded down to what dots can write: with
// exponent 10, 1536 is one dot, 1700 still one, 1792 two, 1920 three. Beyond three dots the answer
// is 0, so such a length comes out as the plain value and the caller must tie on the rest.
int DotsForLength(int exponent, int ticks)
{
    if (exponent < 1 || exponent > 20)
        return 0;
    const int p = 1 << exponent;
    const int one = p + p / 2;
    if (ticks == one)
        return 1;
    if (ticks < one)
        return 0;
    const int two = one + p / 4;
    if (ticks == two)
        return 2;
    if (ticks < two)
        return 1;
    const int three = two + p / 8;
    if (ticks == three)
        return 3;
    return ticks < three ? 2 : 0;
}

// Lengthens a note just so far that the silence left is a whole number of quanta. With quantum
// 256, a wanted 512 fills a room of 640, becomes 544 in a room of 800 and leaves 256, and stays
// 512 in a room of 1024, where the gap is already two quanta.
int ExtendLength(int wanted, int room, int quantum)
{
    if (room <= wanted || quantum <= 0)
        return wanted;
    return std::min(room, wanted + (room - wanted) % quantum);
}

// Picks the first piece of an off-beat note on its way to the next beat: the highest bit in the
// unbroken run of set bits that begins at the lowest one from 32 up. 768 is 512 + 256, so 512; 640
// is 512 + 128 with a hole at 256, so 128. A distance under 32 comes back as it is, and
// SplitAtBeats then makes no cut.
int BinarySplitLength(int distance)
{
    int bit = kShortest;
    while (bit <= distance && !(distance & bit))
        bit <<= 1;
    if (bit > distance)
        return distance;
    while ((bit << 1) <= distance && (distance & (bit << 1)))
        bit <<= 1;
    return bit;
}

// Looks for runs of five, then three, notes whose onsets and lengths fit an even division of a
// span, long spans before short ones, and rewrites them as tuplet members. Notes already taken are
// skipped, so the first match keeps them. It must see the raw ticks, before QuantizeVoice rounds
// them to the straight grid.
void DetectTuplets(StaffMeasure* cell, int voice)
{
    if (!cell)
        return;
    const RecordSettings& rs = gRecordSettings;
    const int pre = rs.preQuantization;
    // Allowed distance from an expected onset: 64 ticks for a preQuantization of 7 and 128 from 8
    // up, as coarser grids do not widen it further.
    const int tolerance = pre >= 9 ? 128 : (1 << std::max(pre - 1, 0));
    for (int n : {5, 3}) {
        if ((n == 5 && !rs.allowQuin) || (n == 3 && !rs.allowTriplets))
            continue;
        for (int e = cell->beatShift - (n == 5 ? 2 : 1); e >= 7; --e) {
            // The span G is shared out in n parts. For a triplet with e 9, G is 1024, L is 1024 /
            // 3 = 341 and T is 256, so played lengths from 85 to 597 pass; for five notes with e
            // 8, G is 1024 again and L is 204.
            const int L = ((n - 1) << e) / n;
            const int T = L - L / 4;
            const int G = 1 << (e + n / 2);
            auto fits = [&](const TimedObject* t) { return std::abs(static_cast<int>(t->workA) - L) <= T; };
            for (ScoreObject* o = cell->FirstInVoice(voice); o; o = o->next) {
                TimedObject* start = Timed(o);
                if (!start || !IsNote(start) || InTuplet(start))
                    continue;
                const int rounded = RoundToGrid(start->tick, pre);
                // A group can start only on a multiple of its own span; a run that begins
                // elsewhere is not taken at this size.
                if (rounded % G != 0 || !fits(start))
                    continue;
                TimedObject* members[5] = {start};
                int found = 1;
                int expected = rounded;
                bool failed = false;
                for (ScoreObject* p = start->next; p && found < n && !failed; p = p->next) {
                    TimedObject* t = Timed(p);
                    if (!t || InTuplet(t) || !IsNote(t)) {
                        failed = true;
                        break;
                    }
                    // A chord mate of the current member: nearer to it than
                    // to the next onset expected.
                    const int fromMember = std::abs(t->tick - members[found - 1]->tick);
                    if (fromMember <= tolerance && fromMember < std::abs(t->tick - (expected + L))) {
                        // A mate has to pass the length test as well; one that does not spoils the
                        // whole group.
                        if (!fits(t))
                            failed = true;
                        continue;
                    }
                    if (!fits(t) || std::abs(t->tick - (expected + L)) > tolerance) {
                        failed = true;
                        break;
                    }
                    expected += L;
                    members[found++] = t;
                }
                if (failed || found < n)
                    continue;
                int previous = rounded;
                for (int k = 0; k < n; ++k) {
                    TimedObject* t = members[k];
                    const int tick = k == 0 ? rounded : previous + L;
                    // The shift between played and written time goes into the delays before tick
                    // and workA are overwritten. Played at 350 for 300 ticks, against a member at
                    // 341 lasting 341, gives attackDelay 9 and releaseDelay -41 if there were no
                    // earlier delays. TranscribeRange skips tuplet notes when it sets offsets, so
                    // these values stand.
                    t->attackDelay = static_cast<std::int16_t>(Clamp(t->tick - tick + t->attackDelay));
                    t->releaseDelay = static_cast<std::int16_t>(Clamp(t->workA + t->releaseDelay - L));
                    t->durationCode = static_cast<std::uint8_t>(e);
                    t->dots = 0;
                    t->workA = 0;
                    t->nextInBeam = t->previousInBeam = nullptr;
                    t->tick = static_cast<std::uint16_t>(tick);
                    t->tupletKind = kStandardTuplet;
                    t->tupletActual = 0;
                    t->tupletNormal = static_cast<std::uint8_t>(n == 3 ? kTripletIndex : kQuintupletIndex);
                    previous = tick;
                }
                o = members[n - 1];
            }
        }
    }
}

// Folds a note into one with the same tick and staffPosition, searching both ways from
// lastInserted. The note already in the list stays as the object and takes over the longer length,
// or at equal length the one with more ties. On 1 the passed note must not be touched again; on 0
// it still belongs to the caller.
int MergeDuplicate(ScoreDocument* document, TimedObject* lastInserted, TimedObject* note)
{
    if (!lastInserted || !note)
        return 0;
    TimedObject* same = nullptr;
    for (ScoreObject* o = lastInserted; o; o = o->previous) {
        TimedObject* t = Timed(o);
        if (!t || t->tick != note->tick)
            break;
        if (t->staffPosition == note->staffPosition && IsNote(t))
            same = t;
    }
    for (ScoreObject* o = lastInserted->next; o && !same; o = o->next) {
        TimedObject* t = Timed(o);
        if (!t || t->tick != note->tick)
            break;
        if (t->staffPosition == note->staffPosition && IsNote(t))
            same = t;
    }
    if (!same)
        return 0;
    const int newLength = NoteDurationOf(note);
    const int oldLength = NoteDurationOf(same);
    const int newTies = note->tieStarts + note->tieEnds;
    const int oldTies = same->tieStarts + same->tieEnds;
    if (newLength > oldLength || (newLength == oldLength && newTies > oldTies)) {
        same->durationCode = note->durationCode;
        same->dots = note->dots;
        same->tieStarts = note->tieStarts;
        same->tieEnds = note->tieEnds;
        same->workA = note->workA;
        same->workB = note->workB;
    }
    FreeNote(document, note);
    ++S.mergedNotes;
    return 1;
}

// A note still held when a later chord starts is written tied into that
// chord, so that it sounds on as played rather than being cut there (and
// struck again at the barline).
void HoldIntoLaterChords(ScoreDocument* document, ObjectList* list, int length)
{
    // Works from the front, so a note held over several chords is carried on step by step: the
    // part added to the next chord is examined when that chord's turn comes.
    const int post = gRecordSettings.postQuantization;
    for (TimedObject* chord = Timed(list->next); chord;) {
        TimedObject* next = NextChord(chord);
        // Tuplet members have workA cleared and their length fixed by the group, so no hold is
        // written into or out of them.
        if (!next || InTuplet(chord) || InTuplet(next)) {
            chord = next;
            continue;
        }
        TimedObject* held[64];
        int count = 0;
        ForEachChordNote(chord, [&](TimedObject* t) {
            if (count < 64 && IsNote(t))
                held[count++] = t;
        });
        for (int i = 0; i < count; ++i) {
            TimedObject* t = held[i];
            const int playedEnd = t->tick + t->attackDelay + t->workA;
            // A note already tied out of the measure is held to the barline, whatever its own
            // workA says.
            const int end = t->tieStarts ? length : RoundToGrid(playedEnd, post);
            if (end <= next->tick)
                continue;
            bool struckAgain = false;
            ForEachChordNote(next, [&](TimedObject* n) { struckAgain |= n->staffPosition == t->staffPosition; });
            if (struckAgain)
                continue;
            NoteObject* part = document->NewObject<NoteObject>();
            if (!part)
                return;
            NoteObject::ConstructAt(part, next->tick, t->stemUp, kRawCode, t->staffPosition);
            part->staffPosition = t->staffPosition;
            part->otherStaffPosition = t->otherStaffPosition;
            part->velocity = t->velocity;
            part->tieStarts = t->tieStarts;
            part->tieEnds = 1;
            // Shares the played length between both parts. A note at 0 with attackDelay 10 and
            // workA 2000, next chord at 1024: before is 1014 and the part gets 986, together 2000
            // again. The part has copied tieStarts before the held note's own is set to 1, so a
            // tie across the barline moves on to the last part.
            const int before = std::max(0, next->tick - t->tick - t->attackDelay);
            part->workA = static_cast<std::uint16_t>(std::max(0, playedEnd - next->tick));
            part->workB = static_cast<std::uint16_t>(std::max(0, t->workB - before));
            t->workA = t->workB = static_cast<std::uint16_t>(std::min<int>(before, t->workB));
            t->tieStarts = 1;
            InsertNoteInChord(next, document, part);
        }
        // Looked up afresh instead of using next, because an added part may now be the first note
        // of that chord.
        chord = NextChord(chord);
    }
}

// Takes the whole chain off the voice and puts the notes back one at a time at their rounded
// ticks. When the loop moves on, a note is back in the list, in the next measure, or merged into
// another. Afterwards held notes are tied on, the clef is settled and the keys are spelled.
void QuantizeVoice(StaffMeasure* cell, ScoreView* view, int voice)
{
    ScoreDocument* document = view ? view->document : nullptr;
    ObjectList* list = cell ? cell->VoiceField(voice) : nullptr;
    if (!document || !list || !list->First())
        return;
    DetectTuplets(cell, voice);
    ScoreObject* chain = list->next;
    list->next = nullptr;
    chain->previous = nullptr;
    const RecordSettings& rs = gRecordSettings;
    const int length = MeasureLengthOf(cell);
    StaffMeasure* nextCell = cell->staff ? StaffMeasureAt(document, StaffIndexOf(cell->staff), MeasureIndexOf(cell) + 1)
                                         : nullptr;
    ScoreObject* lastInserted = nullptr;
    bool tieContinues = false;
    int keys = 0, sum = 0, lowest = 127, highest = 0;
    for (ScoreObject* o = chain; o;) {
        ScoreObject* following = o->next;
        TimedObject* t = Timed(o);
        if (!t) {
            o = following;
            continue;
        }
        // At this stage staffPosition holds the key as a negative number; these keys feed the clef
        // choice below.
        if (IsNote(t) && t->staffPosition <= 0) {
            const int key = -t->staffPosition;
            ++keys;
            sum += key;
            lowest = std::min(lowest, key);
            highest = std::max(highest, key);
        }
        // Tuplet members have their ticks and delays from DetectTuplets and must not be rounded to
        // the straight grid.
        if (InTuplet(t)) {
            if (t->tick == 0 && t->tieEnds)
                tieContinues = true;
            t->mark = 0;
            InsertInto(list, lastInserted, document, t);
            o = following;
            continue;
        }
        const int q = RoundToGrid(t->tick, rs.preQuantization);
        // A note played just ahead of the barline belongs to the next downbeat. With length 4096,
        // a tick of 4090 that rounds to 4096 goes to tick 0 of the next measure with attackDelay
        // -6. That measure must be transcribed after this one, as TranscribeRange does. Without a
        // next measure the tick is held at length - 1 below.
        if (q >= length && nextCell) {
            t->attackDelay = static_cast<std::int16_t>(t->tick - q);
            t->releaseDelay = 0;
            t->tick = static_cast<std::uint16_t>(q - length);
            ObjectList* target = nextCell->VoiceList(voice);
            ScoreObject* last = target;
            for (ScoreObject* p = target ? target->next : nullptr; p; p = p->next)
                if (Timed(p) && Timed(p)->tick <= t->tick)
                    last = p;
            // The list head itself is no merge partner, hence the test against target. After a
            // merge the note has already been given up, so only a missing target list leaves it to
            // be freed here.
            if (!target || (last != target && MergeDuplicate(document, Timed(last), t))) {
                if (!target)
                    FreeNote(document, t);
            } else {
                t->next = t->previous = nullptr;
                InsertNoteInChord(target, document, t);
            }
            o = following;
            continue;
        }
        // The played length is copied before splitting wears workA down; SetPlaybackOffsets reads
        // it from workB.
        t->workB = t->workA;
        int nextOnset = length;
        for (ScoreObject* p = following; p; p = p->next)
            if (TimedObject* n = Timed(p); n && n->tick != t->tick) {
                nextOnset = std::min(length, RoundToGrid(n->tick, rs.preQuantization));
                break;
            }
        const int oldTick = t->tick;
        t->tick = static_cast<std::uint16_t>(std::min(q, length - 1));
        // A note carried over a barline brings the offset it was moved by.
        t->attackDelay = static_cast<std::int16_t>(t->tieEnds ? 0 : Clamp(oldTick - t->tick + t->attackDelay));
        if (t->tieEnds && t->tick == 0)
            tieContinues = true;
        // Two raw onsets can round to one tick, which would leave a room of 0; the floor of 32
        // keeps the length writable.
        const int room = std::max(nextOnset - t->tick, kShortest);
        const int wanted = WantedLength(t, room);
        SetCodeFor(t, wanted, false);
        t->releaseDelay = 0;
        t->mark = 0;
        if (lastInserted && MergeDuplicate(document, Timed(lastInserted), t)) {
            o = following;
            continue;
        }
        InsertInto(list, lastInserted, document, t);
        o = following;
    }
    HoldIntoLaterChords(document, list, length);
    // The clef: a tied-on measure keeps the previous one's, else the keys
    // decide when the clef is chosen automatically.
    StaffMeasure* previousCell =
        cell->staff ? StaffMeasureAt(document, StaffIndexOf(cell->staff), MeasureIndexOf(cell) - 1) : nullptr;
    constexpr int kTreble = ClefCode::Treble;
    constexpr int kBass = ClefCode::Bass;
    if (tieContinues && previousCell) {
        cell->clefKey = static_cast<std::uint16_t>((cell->clefKey & ~StaffMeasure::kClefMask) | previousCell->Clef());
    } else if (S.autoClef && keys > 0) {
        // The average key is weighed between 50 for bass and 71 for treble. In bass, keys from 48
        // to 72 with an average of 62 switch to treble, as 62 is 9 from 71 and 12 from 50. Keys
        // that all lie from 55 to 65 change nothing in either clef, so the middle range does not
        // make the clef flip back and forth.
        const int a = sum / keys;
        if (cell->Clef() == kBass) {
            if (highest > 65 && (lowest >= 55 || std::abs(a - 71) < std::abs(a - 50)))
                cell->clefKey = static_cast<std::uint16_t>((cell->clefKey & ~StaffMeasure::kClefMask) | kTreble);
        } else if (lowest < 55 && (highest <= 65 || std::abs(a - 50) < std::abs(a - 71))) {
            cell->clefKey = static_cast<std::uint16_t>((cell->clefKey & ~StaffMeasure::kClefMask) | kBass);
        }
    }
    // Comes last, because merging, holding and the clef count above work on staffPosition as a raw
    // key.
    SpellVoiceFromKeys(cell, voice);
}

// Raises codes under the shortest and lays out each chord alone. With keep set, the first note's
// workA and beam links are put back after LayoutSingleChord, since UnifyChords and SplitAtBeats
// still read workA as the played length.
void NormalizeVoiceDurations(StaffMeasure* cell, ScoreView* view, int voice, int keep)
{
    if (!cell)
        return;
    ForEachChord(cell, voice, [&](TimedObject* first, TimedObject*) {
        ForEachChordNote(first, [](TimedObject* t) {
            if (t->durationCode < kShortestCode) {
                t->durationCode = kShortestCode;
                t->dots = 0;
            }
        });
        const std::uint16_t scratch = first->workA;
        TimedObject* beam = first->nextInBeam;
        TimedObject* beamBack = first->previousInBeam;
        LayoutSingleChord(cell, view, first);
        if (keep) {
            first->workA = scratch;
            first->nextInBeam = beam;
            first->previousInBeam = beamBack;
        }
    });
}

// Gives all notes of a chord the first note's code and dots. With clipNoteOfs it also trims
// overlong played lengths and makes ties a matter of the whole chord: a tie out that only some
// notes have is dropped, and notes tied in beside freshly struck ones are removed.
void UnifyChords(StaffMeasure* cell, ScoreView* view, int voice)
{
    ScoreDocument* document = view ? view->document : nullptr;
    if (!cell || !document)
        return;
    const int length = MeasureLengthOf(cell);
    const int staff = StaffIndexOf(cell->staff);
    const int measure = MeasureIndexOf(cell);
    ForEachChord(cell, voice, [&](TimedObject* first, TimedObject* next) {
        if (InTuplet(first)) {
            ForEachChordNote(first, [](TimedObject* t) {
                t->nudge = 0;
                t->mark = 0;
            });
            return;
        }
        const int g1 = (next ? next->tick : length) - first->tick;
        int g2 = g1;
        // g2 is the time to the voice's next onset, across barlines. For a last chord at 3072 of
        // 4096, an empty measure of 4096 and then a note at 512 give 1024 + 4096 + 512 = 5632.
        // Only a played length beyond that is trimmed.
        if (!next) {
            for (int m = measure + 1; m <= document->measureCount; ++m) {
                StaffMeasure* c = StaffMeasureAt(document, staff, m);
                if (!c)
                    break;
                if (TimedObject* t = Timed(c->FirstInVoice(voice))) {
                    g2 += t->tick;
                    break;
                }
                g2 += MeasureLengthOf(c);
            }
        }
        int chordLength = 0;
        int count = 0, starts = 0, ends = 0;
        ForEachChordNote(first, [&](TimedObject* t) {
            chordLength = std::max(chordLength, WantedLength(t, g1));
            ++count;
            starts += t->tieStarts;
            ends += t->tieEnds;
        });
        ForEachChordNote(first, [&](TimedObject* t) {
            t->nudge = 0;
            t->mark = 0;
            t->durationCode = first->durationCode;
            t->dots = first->dots;
        });
        if (!gRecordSettings.clipNoteOfs)
            return;
        ForEachChordNote(first, [&](TimedObject* t) {
            if (t->workA > g2)
                t->workA = static_cast<std::uint16_t>(std::max(0, chordLength - t->attackDelay));
            if (starts > 0 && starts < count)
                t->tieStarts = 0;
        });
        if (ends > 0 && ends < count) {
            // As ends is below count, at least one note stays. The successor is read first because
            // the note may be freed. When the chord's first note goes, its mate takes over the
            // duration and the role of first, whose tick the loop tests against.
            for (ScoreObject* o = first; o;) {
                TimedObject* t = Timed(o);
                if (!t || t->tick != first->tick)
                    break;
                ScoreObject* after = o->next;
                if (t->tieEnds) {
                    t->tieEnds = 0;
                    if (t != first || (Timed(after) && Timed(after)->tick == t->tick)) {
                        if (t == first) {
                            TimedObject* mate = Timed(after);
                            mate->durationCode = first->durationCode;
                            mate->dots = first->dots;
                            first = mate;
                        }
                        UnlinkNoteFromVoice(t, document);
                        FreeNote(document, t);
                    }
                }
                o = after;
            }
        }
    });
}

// Shortens a chord to first ticks and ties a new part of rest ticks to it at splitTick. Mates
// whose wanted length does not exceed first are left unsplit. Gives 0 when there is nothing to
// split or a part cannot be created, and SplitAtBeats then stops working on the voice.
int SplitNoteAt(ScoreDocument* document, TimedObject* note, int first, int splitTick, int rest, int nextOnset)
{
    if (!document || !note)
        return 0;
    const int room = nextOnset - note->tick;
    SetCodeFor(note, first, true);
    const std::uint8_t code = note->durationCode;
    const std::uint8_t dots = note->dots;
    // The chord is listed before parts go in, so insertions cannot disturb the walk.
    TimedObject* chord[64];
    int count = 0;
    ForEachChordNote(note, [&](TimedObject* t) {
        if (count < 64)
            chord[count++] = t;
    });
    for (int i = 0; i < count; ++i) {
        TimedObject* t = chord[i];
        if (t != note && WantedLength(t, room) <= first)
            continue;
        t->durationCode = code;
        t->dots = dots;
        NoteObject* part = document->NewObject<NoteObject>();
        if (!part)
            return 0;
        NoteObject::ConstructAt(part, static_cast<std::uint16_t>(splitTick), t->stemUp, kRawCode, t->staffPosition);
        part->staffPosition = t->staffPosition;
        part->otherStaffPosition = t->otherStaffPosition;
        part->velocity = t->velocity;
        SetCodeFor(part, rest, true);
        part->releaseDelay = 0;
        part->attackDelay = 0;
        part->accidentalCode = 0;
        part->tieStarts = t->tieStarts;
        part->tieEnds = 1;
        // workA is shared out so that the part can be judged again on its own: 1500 played ticks
        // split after 512 leave 512 and 988. workB stays on the first part and is 0 here, so the
        // played length is held once along the tie. tieStarts, too, has to be copied to the part
        // before it is set on the first.
        part->workA = static_cast<std::uint16_t>(std::max(0, t->workA - first));
        part->workB = 0;
        t->workA = static_cast<std::uint16_t>(first);
        t->tieStarts = 1;
        InsertNoteInChord(t, document, part);
    }
    return 1;
}

// Walks the voice from left to right and cuts lengths that hide a beat or cannot be written as one
// symbol; a cut leaves a tied remainder that becomes the next chord. Both pieces are at least 32
// ticks, so the walk comes to an end. A second pass then closes small gaps.
void SplitAtBeats(StaffMeasure* cell, ScoreView* view, int voice)
{
    ScoreDocument* document = view ? view->document : nullptr;
    if (!cell || !document)
        return;
    const NormalizedMeter m = MeterOf(cell);
    const int B = m.beat;
    const RecordSettings& rs = gRecordSettings;
    // With extendNotes off, the quantum of 32 absorbs only the part of a gap too short for a rest.
    const int quantum = rs.extendNotes ? gExtendLimit : kShortest;
    int lastSyncopation = -1;
    TimedObject* firstOfVoice = Timed(cell->FirstInVoice(voice));
    for (TimedObject* c = firstOfVoice; c;) {
        if (InTuplet(c)) {
            c = NextChord(c);
            continue;
        }
        TimedObject* next = NextChord(c);
        const int N = next ? next->tick : m.length;
        const int R = N - c->tick;
        int W = WantedLength(c, R);
        SetCodeFor(c, W, false);
        // target remembers the length to reach, as W is about to become what code and dots can
        // write; the difference is tied on further down.
        int target = W;
        if (!c->tieStarts) {
            const int extended = ExtendLength(W, R, quantum);
            if (extended > W) {
                SetCodeFor(c, extended, false);
                target = extended;
            }
        }
        if (c->durationCode < kShortestCode) {
            c->durationCode = kShortestCode;
            c->dots = 0;
        }
        W = NoteDurationOf(c);
        const int tick = c->tick;
        int splitLength = 0;
        // The - 1 makes a note that ends exactly on a beat count as inside it: 512 ticks from 512
        // end at 1024 and still belong to beat 0.
        if (tick / B != (tick + W - 1) / B) {
            const int g1 = tick / m.group;
            const int g2 = (tick + W - 1) / m.group;
            const int P = (g1 + 1) * m.group;
            // A beat-long note on a half beat stays whole as a syncopation
            // one beat after the previous one (or the voice's first note).
            auto syncopated = [&]() {
                const int reference = lastSyncopation >= 0 ? lastSyncopation : firstOfVoice->tick;
                return rs.allowSyncopation && W == B && reference == tick - B;
            };
            if (tick % B == 0) {
                if (g1 != g2 && (m.kind < 4 || W > 2 * B)) {
                    // When there is room behind the note, its end is taken as reaching the next
                    // beat. In 4/4 a note of 1536 at 1024 with room counts as 2048 and stays
                    // whole; with the next chord at 2560 it counts as 1536 and is cut at 2048 into
                    // 1024 and 512.
                    int W2 = W;
                    if (W % B != 0 && tick + W < N)
                        W2 = ((tick + W + B - 1) / B) * B - tick;
                    if (m.kind == 3) {
                        // In threes a note is kept whole when it starts on a group and covers full
                        // groups: in 6/8, 3072 ticks from 0 become a dotted half. As it crosses
                        // into another group, whole is at least one group and not 0.
                        if (tick % m.group == 0 && W2 % m.group == 0) {
                            const int whole = (W / m.group) * m.group;
                            const int code = DurationExponent(whole);
                            c->durationCode = static_cast<std::uint8_t>(code);
                            c->dots = static_cast<std::uint8_t>(DottedDurationDots(code, whole));
                        } else {
                            splitLength = P - tick;
                        }
                    } else if (m.kind == 2) {
                        if (W2 % B != 0)
                            splitLength = P - tick;
                    } else {
                        splitLength = P - tick;
                    }
                }
            } else {
                const int toBeat = B - tick % B;
                const int half = std::max(B / 2, 1);
                // Notes under a beat and those off the half beat go to the beat in binary steps.
                // 1024 ticks from 256 first give 512, then the remainder at 768 gives 256 up to
                // the beat, and 256 are left on it.
                if (W < B || tick % half != 0) {
                    splitLength = BinarySplitLength(toBeat);
                } else if (m.kind != 2 || (g1 != g2 && 2 * W < 3 * B)) {
                    // Reached with a start on the half beat and at least a beat of length. In
                    // twos, only a note under one and a half beats that crosses a group comes
                    // here; a longer one is cut at the group line below, and one inside its group
                    // stays whole.
                    if (syncopated())
                        lastSyncopation = tick;
                    else
                        splitLength = BinarySplitLength(toBeat);
                } else if (g1 != g2) {
                    splitLength = P - tick;
                } else if (W == B) {
                    lastSyncopation = tick;
                }
            }
        }
        if (splitLength >= kShortest && W - splitLength >= kShortest) {
            if (!SplitNoteAt(document, c, splitLength, tick + splitLength, W - splitLength, N))
                return;
            // The remainder is the next chord and is walked in its turn.
            c = NextChord(c);
            continue;
        }
        if (splitLength == 0) {
            // No beat needs showing, yet code and dots may fall short of target: 1280 is written
            // as 1024 by SetCodeFor, so the missing 256 are tied on.
            int notated = NoteDurationOf(c);
            while (notated > target && c->dots > 0) {
                --c->dots;
                notated = NoteDurationOf(c);
            }
            if (notated >= kShortest && notated < target && target - notated >= kShortest) {
                if (!SplitNoteAt(document, c, notated, tick + notated, target - notated, N))
                    return;
                c = NextChord(c);
                continue;
            }
        }
        ForEachChordNote(c, [&](TimedObject* t) {
            t->durationCode = c->durationCode;
            t->dots = c->dots;
            t->nextInBeam = t->previousInBeam = nullptr;
        });
        c = NextChord(c);
    }
    // The extend rule alone, over the result.
    ForEachChord(cell, voice, [&](TimedObject* first, TimedObject* next) {
        // Splitting has changed lengths and neighbours, so the gaps are measured again. A tied
        // note must end where its continuation begins and is left out. An extended length is taken
        // only if code and dots give it exactly.
        if (InTuplet(first) || first->tieStarts)
            return;
        const int R = (next ? next->tick : m.length) - first->tick;
        const int W = NoteDurationOf(first);
        const int extended = ExtendLength(W, R, quantum);
        if (extended > W) {
            const int code = DurationExponent(extended);
            const int dots = extended == (1 << code) ? 0 : DottedDurationDots(code, extended);
            if (NoteDurationTicks(0, dots, code, 0, 0, 0, 0, 0) == extended) {
                first->durationCode = static_cast<std::uint8_t>(code);
                first->dots = static_cast<std::uint8_t>(dots);
            }
        }
        ForEachChordNote(first, [&](TimedObject* t) {
            t->durationCode = first->durationCode;
            t->dots = first->dots;
        });
    });
}

// Moves p through the measure, jumping over notes and creating rests where at least 32 ticks are
// free, sized so that beats and groups stay visible. The voice is searched from its start at each
// step, as new rests have joined it. The guard bounds the loop at 4096 steps.
void FillVoiceGapsWithRests(StaffMeasure* cell, ScoreView* view, int voice, int, int hidden)
{
    if (!cell)
        return;
    const NormalizedMeter m = MeterOf(cell);
    const int B = m.beat;
    const int L = m.length;
    auto dotted = [](int gap) {
        const int c = DurationExponent(gap);
        return gap == (1 << c) + (1 << c) / 2 || (c >= 2 && gap == (1 << c) + (1 << c) / 2 + (1 << c) / 4);
    };
    int p = 0;
    for (int guard = 0; p < L && guard < 4096; ++guard) {
        TimedObject* next = nullptr;
        for (ScoreObject* o = cell->FirstInVoice(voice); o; o = o->next)
            if (TimedObject* t = Timed(o); t && t->tick >= p) {
                next = t;
                break;
            }
        const int nextTick = next ? std::min<int>(next->tick, L) : L;
        int gap = nextTick - p;
        if (gap < kShortest) {
            if (!next)
                break;
            // A grace note holds the voice for its 128 ticks only.
            p = std::max(p + 1, next->tick + NoteLayoutDuration(next));
            continue;
        }
        // Tuplet ticks are cut to whole numbers and can leave p off the 32 grid: p 1023 with gap
        // 3073 becomes 1024 with 3072.
        const int raised = (p + kShortest - 1) / kShortest * kShortest;
        gap -= raised - p;
        p = raised;
        if (gap < kShortest)
            continue;
        int rest = 0;
        // Off the beat, the largest value that divides p and fits is used, or the whole gap if
        // that is a dotted value. In 4/4 a gap of 2560 from 512 gives 512, then 1024 and 1024 on
        // the beats; a gap of 768 from 256 is one rest.
        if (p % B != 0 || gap < B) {
            for (int s = B; s >= kShortest; s /= 2) {
                if (p % s != 0 || s > gap)
                    continue;
                rest = gap == s || dotted(gap) ? gap : s;
                break;
            }
        } else if (gap == B) {
            rest = B;
        } else if (p % m.group == 0 && m.groups > 1) {
            // At a group start in 4/4, 4096 free ticks from 0 get one rest, while 3072 get 2048
            // and then 1024. The other branch stops at the group: in 6/8, 3072 free ticks make two
            // rests of 1536, and 1024 make one of twice the beat.
            if (m.kind <= 2) {
                if (gap < 2 * B)
                    rest = B;
                else if (m.kind == 2 && p % m.doubleGroup == 0 && gap >= m.doubleGroup)
                    rest = m.doubleGroup;
                else
                    rest = gap <= 2 * B ? gap : 2 * B;
            } else if (gap < 2 * B) {
                rest = B;
            } else if (gap == m.group) {
                rest = gap;
            } else if (gap > m.group) {
                rest = m.group - p % m.group;
            } else {
                rest = 2 * B;
            }
        } else {
            // Inside a group, or in a measure that is a single group such as 3/4, rests go beat by
            // beat.
            rest = B - p % B;
        }
        if (rest < kShortest) {
            p = nextTick;
            continue;
        }
        rest = std::min(rest, gap);
        const int code = DurationExponent(rest);
        const int dots = rest == (1 << code) ? 0 : DottedDurationDots(code, rest);
        CreateRestAt(cell, view, voice, p, code, dots, hidden);
        p += rest;
    }
}

// For a single note, with no map; TranscribeRange passes one to share the totals of tied chains
// between notes.
void SetPlaybackOffsets(ScoreDocument* document, TimedObject* note, int staff, int measure, int voice)
{
    SetPlaybackOffsets(document, note, staff, measure, voice, nullptr);
}

void SetPlaybackOffsets(ScoreDocument* document, TimedObject* note, int staff, int measure, int voice,
                        std::unordered_map<const ScoreObject*, TiedTotals>* tiedChains)
{
    if (!note)
        return;
    if (!gRecordSettings.keepQuantizationError) {
        note->attackDelay = note->releaseDelay = 0;
        return;
    }
    // Written 512 and played 470 give a releaseDelay of -42, within gFudgeLimit. A played length
    // of 0 counts as unknown and leaves the release at 0. Durations and ties must be settled by
    // now, so this runs after the splitting passes.
    int d = NoteDurationOf(note);
    int played = note->workB;
    // A note held across barlines was played as one: its release is
    // measured against the whole tied length and the whole played length.
    if (note->tieStarts) {
        const TiedTotals chain = TiedTotalsFrom(note, document, staff, measure, voice, tiedChains);
        d = chain.length;
        played = chain.played;
    }
    int release = played ? played - d : 0;
    release = Clamp(release);
    note->attackDelay = static_cast<std::int16_t>(Clamp(note->attackDelay));
    // A note that would sound for under 16 ticks gets neither offset: written 32 and played 10
    // give -22, the sum is 10, and both go back to 0.
    if (release + d < 16) {
        note->attackDelay = 0;
        release = 0;
    }
    note->releaseDelay = static_cast<std::int16_t>(release);
}

// Over every group of three (label "3") or five (label "5") tuplet chords
// from first: a square bracket between the first and last chords, at the
// mean of their stem ends moved away from the notes, then placed from the
// group by the tuplet code.
void MakeTupletBrackets(ScoreView* view, TimedObject* first)
{
    // The view's location must be on the group's staff, as the height limit is taken from it;
    // TieAndBracketRange sets it before the call.
    ScoreDocument* document = view ? view->document : nullptr;
    if (!document || !first || !InTuplet(first) || !view->location.staff)
        return;
    // Only the triplets and quintuplets the transcription makes: another
    // ratio is no group of three.
    if (first->tupletKind != 1 || first->tupletNormal > kQuintupletIndex)
        return;
    const bool five = first->tupletNormal == kQuintupletIndex;
    const int count = five ? 5 : 3;
    TimedObject* chords[5] = {first};
    // A group cut short by the barline or by a straight note gets no bracket.
    for (int k = 1; k < count; ++k) {
        chords[k] = chords[k - 1] ? NextChord(chords[k - 1]) : nullptr;
        if (!chords[k] || !InTuplet(chords[k]))
            return;
    }
    TimedObject* last = chords[count - 1];
    TimedObject* middle = chords[count / 2];
    const bool up = first->stemLength < 0 || first->stemUp;
    const auto stemEnd = [&](TimedObject* t) { return NoteY(t, view) + t->stemLength; };
    // y grows downwards. With stems up ending at 1000 and 1200, the mean 1100 less 256 is 844, and
    // the two shifts further down bring it to 1048.
    int y = (stemEnd(first) + stemEnd(last)) / 2 + (up ? -kTupletClearance : kTupletClearance);
    // From quarters up, a middle stem that reaches beyond the mean pushes the bracket away as
    // well, and the height limit applies.
    if (first->durationCode >= kQuarterCode) {
        const int m = stemEnd(middle) + (up ? -kTupletClearance : kTupletClearance);
        y = up ? std::min(y, m) : std::max(y, m);
        const int topLine = StaffLineY(view->location.system, 0, 0, view->location.staffIndex) -
                            kTupletStaffHeight;
        y = std::max(y, topLine - kTupletHighest);
    }
    y += kTupletShift + (up ? kTupletUpShift : 0);
    const int startX = NoteX(first, view);
    // Keeps the bracket at least one unit wide, even if both chords share an x.
    const int endX = std::max(NoteX(last, view), startX + 1);
    const win::POINT at{startX, y};
    TupletObject* tuplet = TupletObject::Construct(document, &at, TupletLineWidth(document));
    if (!tuplet)
        return;
    BracketCorners corners;
    BracketLine::ConstructNew(&tuplet->bracket, &at, &corners, endX - startX, up ? 85 : -85,
                              TupletLineWidth(document));
    TupletObject::ApplyToGroup(tuplet, view, first, five ? "5" : "3", &corners);
}

// Works through a staff's measures upwards, since QuantizeVoice may hand notes to the next measure
// and a clef is taken from the one before. Gives 0 after a cancel or without a document; measures
// done by then stay transcribed. The view's location is borrowed and put back.
int TranscribeRange(ScoreView* view, int firstStaff, int lastStaff, int firstMeasure, int lastMeasure,
                    int showProgress)
{
    ScoreDocument* document = view ? view->document : nullptr;
    if (!document)
        return 0;
    ViewLocation saved;
    SaveViewLocation(&saved, view);
    const int voice = S.voice;
    // Progress counts staves when there are several, otherwise measures; a nonzero answer from the
    // dialog cancels.
    const bool perStaff = showProgress && lastStaff > firstStaff;
    int cancelled = 0;
    for (int s = firstStaff; s <= lastStaff && !cancelled; ++s) {
        if (!document->StaffAt(s))
            continue;
        char text[64];
        std::snprintf(text, sizeof text, UiText(kStaffStatus, "    staff %d").c_str(), s);
        User().StatusText(0, text);
        if (perStaff && OpenProgressDialog(view, s - firstStaff, lastStaff - firstStaff + 1, nullptr))
            cancelled = 1;
        for (int m = firstMeasure; m <= lastMeasure && !cancelled; ++m) {
            if (showProgress && !perStaff && OpenProgressDialog(view, m - firstMeasure, lastMeasure - firstMeasure + 1, nullptr)) {
                cancelled = 1;
                break;
            }
            StaffMeasure* cell = StaffMeasureAt(document, s, m);
            if (!cell)
                continue;
            // With autoClef a measure begins with the clef its predecessor ended up with, so
            // QuantizeVoice changes it only when the keys call for it. A change of meter or key
            // rewrites the low four bits of the column's barline byte and keeps the upper ones.
            // Both also happen for measures without notes.
            if (m > firstMeasure) {
                if (StaffMeasure* previous = StaffMeasureAt(document, s, m - 1)) {
                    if (S.autoClef)
                        cell->clefKey = static_cast<std::uint16_t>((cell->clefKey & ~StaffMeasure::kClefMask) |
                                                                   previous->Clef());
                    if ((cell->beats != previous->beats || cell->beatShift != previous->beatShift ||
                         cell->Key() != previous->Key()) &&
                        cell->column)
                        cell->column->barlineByte = static_cast<std::uint8_t>((cell->column->barlineByte & 0xF0) | 1);
                }
            }
            if (!cell->FirstInVoice(voice))
                continue;
            view->location.staffMeasure = cell;
            // UnifyChords needs the rounded ticks and SplitAtBeats the common chord lengths.
            // Durations are normalised again because splitting makes new notes, and rests come
            // last because splitting and extending still move the gaps.
            QuantizeVoice(cell, view, voice);
            NormalizeVoiceDurations(cell, view, voice, 1);
            UnifyChords(cell, view, voice);
            SplitAtBeats(cell, view, voice);
            NormalizeVoiceDurations(cell, view, voice, 1);
            AutoBeamVoice(cell, view, voice);
            FillVoiceGapsWithRests(cell, view, voice, MeasureLengthOf(cell), 0);
        }
        // A long chain of ties is walked once for all its notes.
        std::unordered_map<const ScoreObject*, TiedTotals> tiedChains;
        // A separate run, as a tied chain can reach into later measures, whose lengths must be
        // written first. Tuplet notes got their delays in DetectTuplets.
        for (int m = firstMeasure; m <= lastMeasure; ++m) {
            StaffMeasure* cell = StaffMeasureAt(document, s, m);
            for (ScoreObject* o = cell ? cell->FirstInVoice(voice) : nullptr; o; o = o->next)
                if (TimedObject* t = Timed(o); t && IsNote(t) && !InTuplet(t))
                    SetPlaybackOffsets(document, t, s, m, voice, &tiedChains);
        }
    }
    RestoreViewLocation(&saved);
    return cancelled ? 0 : 1;
}

// Picks staves and measures from the player settings: recordMode 2 takes all staves, 1 the record
// and split staves, anything else just the record staff. S.voice must be set before the call.
void TranscribeRecording(ScoreView* view)
{
    ScoreDocument* document = view ? view->document : nullptr;
    if (!document)
        return;
    ScoreView::SetCurrentVoice(view, S.voice);
    S.transcribing = 1;
    OpenProgressDialog(view, 0, document->measureCount, UiText(kAnalyzingGroups, " Analyzing Groups").c_str());
    const int first = std::max(gPlayer.firstMeasureCopy, 1);
    int last = gPlayer.lastMeasure;
    // A note kept on the downbeat after the range lies in a measure the
    // tracks reached: it is transcribed too, never left as a raw key.
    const PlayerSettings& ps = gPlayer.settings;
    for (int s = 1; s < kStaffTracks && s <= document->staffCount; ++s)
        if (ps.recordMode == 2 || s == ps.recordStaff || (ps.recordMode == 1 && s == ps.splitStaff))
            last = std::max<int>(last, gStaffTracks[s].measure);
    // A sync-slave take runs to the end of the score; otherwise the range is merely cut there.
    if (ps.recordSyncMode == kSyncSlave || last > document->measureCount)
        last = document->measureCount;
    ViewLocation saved;
    SaveViewLocation(&saved, view);
    if (ps.recordMode == 2) {
        TranscribeRange(view, 1, document->staffCount, first, last, 1);
    } else {
        // After a cancel on the record staff the split staff is not started.
        if (TranscribeRange(view, ps.recordStaff, ps.recordStaff, first, last, 1) && ps.recordMode == 1 &&
            ps.splitStaff != ps.recordStaff)
            TranscribeRange(view, ps.splitStaff, ps.splitStaff, first, last, 1);
    }
    CloseProgressDialog();
    S.transcribing = 0;
    RestoreViewLocation(&saved);
}

namespace {

// A staff of a sync-slave recording that received nothing: no note or
// rest anywhere, and nothing but MIDI events, text lines and lists in its
// first measure.
bool StaffUnused(ScoreDocument* document, int staff)
{
    for (int m = 1; m <= document->measureCount; ++m) {
        StaffMeasure* cell = StaffMeasureAt(document, staff, m);
        if (cell && !cell->VoicesEmpty())
            return false;
    }
    StaffMeasure* first = StaffMeasureAt(document, staff, 1);
    for (ScoreObject* o = first ? first->FirstAttached() : nullptr; o; o = o->next)
        if (o->typeId != ObjectType::MidiEvent && o->typeId != ObjectType::TextLine &&
            o->typeId != ObjectType::List)
            return false;
    return true;
}

void DeleteUnusedStaves(ScoreDocument* document, ScoreView* view)
{
    const int before = document->staffCount;
    // After a deletion the next staff has moved into index s, so s advances only when a staff
    // stays. The last remaining staff is kept.
    for (int s = 1; s <= document->staffCount && document->staffCount >= 2;) {
        if (StaffUnused(document, s) && DeleteStaff(document, view, s))
            continue;
        ++s;
    }
    if (document->staffCount != before)
        document->settings.systemsPerPage = static_cast<std::uint8_t>(SystemsPerPage(view, document->staffCount));
}

// Lays out a column before its ties and brackets, as the brackets are placed from note positions.
// A staffB of 0 means there is no second staff.
void TieAndBracketRange(ScoreView* view, int voice, int staffA, int staffB, int first, int last)
{
    ScoreDocument* document = view->document;
    last = std::min(last, document->measureCount);
    for (int m = first; m <= last; ++m) {
        if (MeasureColumn* column = ColumnAt(document, m))
            LayoutMeasureColumn(column, view, 1);
        for (int s : {staffA, staffB}) {
            StaffMeasure* cell = s > 0 ? StaffMeasureAt(document, s, m) : nullptr;
            if (!cell || !cell->FirstInVoice(voice))
                continue;
            SetViewLocation(view, s, m);
            ForEachChord(cell, voice, [&](TimedObject* chord, TimedObject*) {
                if (IsNote(chord))
                    RebuildChordTies(view, chord, voice, 0);
            });
            for (TimedObject* t = Timed(cell->FirstInVoice(voice)); t;) {
                if (!InTuplet(t)) {
                    t = NextChord(t);
                    continue;
                }
                MakeTupletBrackets(view, t);
                // On past the group.
                const int count = t->tupletNormal == kQuintupletIndex ? 5 : 3;
                // Steps over the whole count even when no bracket was made, so that later members
                // do not start one of their own.
                for (int k = 0; k < count && t; ++k)
                    t = NextChord(t);
            }
        }
    }
}

} // namespace

// Closes a take: the ports go first, the rest of the record is flushed, then transcription, pages,
// formatting and ties follow in that order, each working on what the one before left. It ends an
// undo step, so one must be open, as StartNewTranscription makes sure.
void FinishRecording(ScoreView* view)
{
    ScoreDocument* document = view ? view->document : nullptr;
    if (!document)
        return;
    gPlayer.CloseAllPorts();
    S.noBatchLimit = 1;
    HandleRecordMessage(view, WM_PLAYER_FLUSH_RECORD, 0, 0);
    const int measuresBefore = document->measureCount;
    ViewLocation saved;
    SaveViewLocation(&saved, view);
    ScorePage* pageShown = view->location.page;
    User().StatusText(0, UiText(kAnalyzingGroups, " Analyzing Groups").c_str());
    // Only a sync-slave take lets the keys choose clefs. TranscribeRange reads the flag, so it has
    // to be set before the transcription; it is left at 1 at the end.
    S.autoClef = gPlayer.settings.recordSyncMode == kSyncSlave ? 1 : 0;
    TranscribeRecording(view);
    if (gPlayer.settings.recordSyncMode == kSyncSlave)
        DeleteUnusedStaves(document, view);
    // Measures added during transcription have to be spaced and paged before the formatting below.
    if (document->measureCount > measuresBefore) {
        ResetMeasureSpacing(document, measuresBefore + 1, document->measureCount);
        User().StatusText(0, UiText(kMakingPages, " Making pages").c_str());
        PaginateToEnd(document, view);
    }
    DeleteEmptyTrailingPages(document, view);
    User().StatusText(0, UiText(kFormatting, "Formatting...").c_str());
    FormatAllPages(document, view);
    S.recordingPass = 1;
    S.autoClef = 0;
    const PlayerSettings& ps = gPlayer.settings;
    TieAndBracketRange(view, S.voice, ps.recordStaff, ps.recordMode == 1 ? ps.splitStaff : 0,
                       std::max(gPlayer.firstMeasureCopy, 1), gPlayer.lastMeasure);
    // Put back before EndUndoStep, so that the step ends with the pool in its earlier state.
    if (document->pool)
        document->pool->undoSuspended = gRecordingUndoSuspended;
    ScoreDocument::EndUndoStep(document, view, 1, 61, 6);
    RestoreViewLocation(&saved);
    S.recordingPass = 0;
    S.autoClef = 1;
    gPlayer.OpenStepEntryInput();
    if (pageShown)
        ScoreView::SetCurrentPage(view, pageShown);
    User().StatusText(0, "OK");
}

// Empties S.voice and no other voice in the staves to be transcribed, so S.voice must be set by
// then. Measure 0 takes over measure 1's clef on all staves in mode 2 and on the split staff in
// mode 1.
void ClearRecordRange(ScoreView* view)
{
    ScoreDocument* document = view ? view->document : nullptr;
    if (!document)
        return;
    PlayerSettings& ps = gPlayer.settings;
    const int first = std::max(gPlayer.firstMeasureCopy, 1);
    const int last = std::min<int>(gPlayer.lastMeasure, document->measureCount);
    auto takeClefOfMeasureOne = [&](int staff) {
        StaffMeasure* zero = StaffMeasureAt(document, staff, 0);
        StaffMeasure* one = StaffMeasureAt(document, staff, 1);
        if (zero && one)
            zero->clefKey = static_cast<std::uint16_t>((zero->clefKey & ~StaffMeasure::kClefMask) | one->Clef());
    };
    auto clear = [&](int staff, int to) {
        for (int m = first; m <= to; ++m)
            if (StaffMeasure* cell = StaffMeasureAt(document, staff, m))
                cell->DeleteVoice(view, S.voice);
    };
    if (ps.recordMode == 2) {
        for (int s = 1; s <= document->staffCount; ++s) {
            takeClefOfMeasureOne(s);
            clear(s, last - 1);
        }
        return;
    }
    clear(ps.recordStaff, last);
    if (ps.recordMode == 1) {
        // This writes to the player's settings: with one staff in both roles the mode falls to 0,
        // and TranscribeRecording then handles it as a single staff.
        if (ps.splitStaff == ps.recordStaff) {
            ps.recordMode = 0;
        } else {
            clear(ps.splitStaff, last);
            takeClefOfMeasureOne(ps.splitStaff);
        }
    }
}

// Transcribes the kept MIDI events again into the given voice. Without keepMidi or kept events it
// gives a hint and changes nothing. Otherwise it restores the take's measure range, points the
// record list at the kept chain, clears the target measures and leaves the rest to
// FinishRecording.
void StartNewTranscription(ScoreView* view, int voice)
{
    if (!view || !view->document)
        return;
    if (!gPlayer.keepMidi) {
        User().HintBeep(UiText(kNotSavingData, " Not saving data").c_str());
        return;
    }
    if (!S.keptRecord) {
        User().HintBeep(UiText(kNoData, "No data").c_str());
        return;
    }
    gPlayer.firstMeasureCopy = S.keptFirstMeasure;
    gPlayer.firstMeasure = S.keptStreamMeasure;
    gPlayer.lastMeasure = S.keptLastMeasure;
    S.noBatchLimit = 1;
    S.restart = 1;
    S.lastProcessed = nullptr;
    S.staff = gPlayer.settings.recordStaff;
    gPlayer.recordList.head = S.keptRecord;
    // Only the head of the kept chain is at hand, so the tail is found by walking.
    EventNode* tail = S.keptRecord;
    while (tail && tail->next)
        tail = tail->next;
    gPlayer.recordList.tail = tail;
    S.voice = std::clamp(voice, 0, StaffMeasure::kVoices - 1);
    // TranscribeRecording switches the view's current voice, which may change the mask, so it is
    // saved here and put back at the end.
    const std::uint8_t mask = view->voiceMask;
    ScoreDocument::BeginUndoStep(view->document, view, 1, 61, 6);
    // The pool's flag has to be read before it is raised below, or FinishRecording would restore
    // the raised value.
    gRecordingUndoSuspended = view->document->pool ? view->document->pool->undoSuspended : 0;
    if (view->document->pool)
        view->document->pool->undoSuspended = 1;
    ClearRecordRange(view);
    InitRecordTracks(view);
    gPlayer.recording = 1;
    S.autoClef = 0;
    FinishRecording(view);
    gPlayer.recording = 0;
    S.autoClef = 1;
    view->voiceMask = mask;
    // The list only borrowed the chain from S.keptRecord, so it lets go without freeing.
    gPlayer.recordList.head = gPlayer.recordList.tail = nullptr;
}

