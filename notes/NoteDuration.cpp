/*
 * Turns note fields into tick lengths and sorts the chords of a voice into tuplet groups. The
 * duration functions build on NoteDurationTicks, with special cases for grace notes and repeat
 * signs. FindTupletGroups walks a voice and fills the global table gTupletGroups through
 * CollectTupletGroup and WalkGroup, which call each other for nested tuplets.
 * FindTupletGroupOfNote refills that table and copies one group out, while IsTupletGroupStart
 * reads what the last search left there.
 */
#include "notes/NoteDuration.h"

#include "model/MeasureColumn.h"
#include "model/MeasureCount.h"
#include "model/ObjectChains.h"
#include "model/StaffMeasure.h"
#include "notes/ChordNavigation.h"
#include "notes/TimedObject.h"

#include <algorithm>

// Each search overwrites the table, so pointers into it and counts from an earlier search do not
// survive the next one.
TupletGroup gTupletGroups[kMaxTupletGroups];

// Pairs of actual and normal counts. Notes store an index into this table, so its order must not
// change.
const TupletRatio kStandardTupletRatios[kStandardTuplets] = {
    {3, 2}, {5, 4}, {6, 4}, {7, 4}, {9, 8}, {11, 8}, {2, 3}, {4, 3}, {4, 6}};

// The enclosing ratio is applied before the note's own, and each division drops its remainder. A
// plain length of 480 inside an enclosing 3:2 becomes 320, and a further 5:4 makes it 256.
int NoteDurationTicks(int tupletKind, int dots, int durationCode, int enclosingRatio, int actual,
                      int normal, int enclosingActual, int enclosingNormal)
{
    if (durationCode < 0 || durationCode > 15)
        return 0;
    int d = DottedDurationTicks(dots, durationCode);
    if (tupletKind == 0)
        return d;
    // A zero count in the enclosing pair reads as 1, which avoids dividing by zero.
    if (enclosingRatio != 0)
        d = d * (enclosingNormal ? enclosingNormal : 1) / (enclosingActual ? enclosingActual : 1);
    if (tupletKind == 1)
    {
        // For a standard tuplet the two bytes together form the table index, so the actual byte
        // has to be 0. Any other value lands outside the table and leaves the length without the
        // tuplet's own ratio.
        const int index = actual * 256 + normal;
        if (index >= 0 && index < kStandardTuplets)
            d = d * kStandardTupletRatios[index].normal / kStandardTupletRatios[index].actual;
        return d;
    }
    // A custom tuplet in the time of none would last no time at all and
    // stall every walk over the voice; such a count reads as 1.
    return d * (normal ? normal : 1) / (actual ? actual : 1);
}

int NoteDurationOf(const ScoreObject* object)
{
    if (!IsNoteOrRest(object))
        return 0;
    const auto* t = static_cast<const TimedObject*>(object);
    // The enclosing ratio is packed in one byte, actual count in the high half and normal count in
    // the low half: 0x32 is 3 in the time of 2.
    return NoteDurationTicks(t->tupletKind, t->dots, t->durationCode, t->enclosingTuplet,
                             t->tupletActual, t->tupletNormal, t->enclosingTuplet >> 4,
                             t->enclosingTuplet & 0xf);
}

// Grace notes get a fixed length here whatever their written value.
int NoteLayoutDuration(const ScoreObject* object)
{
    if (IsNoteOrRest(object) && static_cast<const TimedObject*>(object)->IsGrace())
        return TimedObject::kGraceTicks;
    return NoteDurationOf(object);
}

namespace
{

// A hidden stem and a head kind in the repeat range are both required; such a head with a visible
// stem is an ordinary note.
bool IsRepeatSign(const TimedObject* t)
{
    return t->stemHidden && t->noteheadKind >= TimedObject::kBeatRepeatHead &&
           t->noteheadKind <= TimedObject::kOneBarRepeatHead;
}

TimedObject* BeamStart(TimedObject* chord)
{
    TimedObject* first = chord;
    // A link to itself counts as none; a loop ends the walk.
    for (int guard = 0; first->previousInBeam && first->previousInBeam != first && guard < 4096;
         ++guard)
        first = first->previousInBeam;
    return first;
}

// The summed durations of the beam group before the sign's own group.
int PrecedingGroupTicks(TimedObject* sign)
{
    // Steps back from the start of the sign's own beam group to the chord before it, then to the
    // start of that chord's group. An unbeamed chord counts as a group of one, and no chord before
    // gives 0.
    TimedObject* own = BeamStart(sign);
    auto* before = static_cast<TimedObject*>(PreviousChord(own));
    if (!before)
        return 0;
    TimedObject* chord = BeamStart(static_cast<TimedObject*>(FirstChordNote(before)));
    int sum = 0;
    for (int guard = 0; chord && guard < 4096; ++guard)
    {
        sum += NoteLayoutDuration(chord);
        // A chord linked to itself ends the group, after its own length has been added.
        if (chord->nextInBeam == chord)
            break;
        chord = chord->nextInBeam;
    }
    return sum;
}

} // namespace

// The length a note really fills, which for a repeat sign is that of the music it stands for.
// Whenever that music cannot be found, the layout length is used.
int EffectiveNoteDuration(ScoreObject* note, ScoreDocument* document, int measureIndex)
{
    if (!IsNoteOrRest(note))
        return 0;
    auto* t = static_cast<TimedObject*>(note);
    // A sign counts only when it is the sole note of its chord.
    if (!IsRepeatSign(t) || FirstChordNote(t) != t || NextChordNote(t))
        return NoteLayoutDuration(t);
    // Beat repeats last as long as the beam group before them.
    if (t->noteheadKind <= TimedObject::kBeatRepeatHead2)
    {
        const int sum = PrecedingGroupTicks(t);
        return sum ? sum : NoteLayoutDuration(t);
    }
    // The remaining repeat sign takes the length of the whole measure, but only if no other chord
    // shares its voice.
    if (PreviousChord(t) || NextAfterChord(t))
        return NoteLayoutDuration(t);
    const MeasureColumn* column = ColumnAt(document, measureIndex);
    if (!column)
    {
        // Without the master staff the note's own staff measure knows it.
        ScoreObject* owner = OwnerOf(t);
        if (owner && owner->typeId == ObjectType::StaffMeasure)
            column = static_cast<StaffMeasure*>(owner)->column;
    }
    return column ? column->length : NoteLayoutDuration(t);
}

// Gives the count itself for both storage forms: looked up by index for kind 1, read directly for
// kind 2. A bad index or no tuplet gives 0, so callers can take 0 as none.
int TupletActual(const TimedObject* t)
{
    if (!t)
        return 0;
    if (t->tupletKind == 1)
        return t->tupletActual == 0 && t->tupletNormal < kStandardTuplets
                   ? kStandardTupletRatios[t->tupletNormal].actual
                   : 0;
    return t->tupletKind == 2 ? t->tupletActual : 0;
}

int TupletNormal(const TimedObject* t)
{
    if (!t)
        return 0;
    if (t->tupletKind == 1)
        return t->tupletActual == 0 && t->tupletNormal < kStandardTuplets
                   ? kStandardTupletRatios[t->tupletNormal].normal
                   : 0;
    return t->tupletKind == 2 ? t->tupletNormal : 0;
}

int NestedTupletActual(const TimedObject* t)
{
    // For 0x32 this gives 3, and NestedTupletNormal gives 2.
    return t ? t->enclosingTuplet >> 4 : 0;
}

int NestedTupletNormal(const TimedObject* t)
{
    return t ? t->enclosingTuplet & 0xF : 0;
}

// The pair has to match exactly; -1 means it must be stored as a custom tuplet.
int StandardTupletIndex(int actual, int normal)
{
    for (int i = 0; i < kStandardTuplets; ++i)
        if (kStandardTupletRatios[i].actual == actual && kStandardTupletRatios[i].normal == normal)
            return i;
    return -1;
}

// The inverse of TupletActual and TupletNormal. The pair 6:4 becomes kind 1 with index 2, while
// 10:8 is not in the table and becomes kind 2 with both counts kept, each cut to a byte.
TupletFields TupletFieldsOfPair(int actual, int normal)
{
    const int index = StandardTupletIndex(actual, normal);
    if (index >= 0)
        return {1, 0, static_cast<std::uint8_t>(index)};
    return {2, static_cast<std::uint8_t>(actual), static_cast<std::uint8_t>(normal)};
}

namespace
{

// Codes beyond the tick table are read as the longest it has, so that the
// doublings below stay bounded.
constexpr int kLongestTupletCode = 15;
// The units one chord counts: a dotted note three of the next smaller
// value, a double-dotted one seven.
int DottedUnits(int dots)
{
    // Gives 1, 3 and 7 for no, one and two dots, counted in the value that lies as many steps
    // below the note as it has dots.
    return (1 << (dots + 1)) - 1;
}

// The tuplet fields of a chord as the grouping reads them.
struct ChordTuplet
{
    TimedObject* note = nullptr;
    int kind = 0;
    int actualByte = 0;
    int normalByte = 0;
    int enclosing = 0;
    int actualCount = 0;
    int code = 0;
    int dots = 0;
    bool up = false;
};

// Grace notes take no part in the count of a tuplet.
bool IsGroupableChord(ScoreObject* o)
{
    return IsNoteOrRest(o) && !static_cast<TimedObject*>(o)->IsGrace();
}

// The first note of the next ordinary chord after the chord of t.
TimedObject* NextOrdinaryChord(TimedObject* t)
{
    // The guard bounds the walk should the chain loop.
    ScoreObject* o = t ? NextAfterChord(t) : nullptr;
    for (int guard = 0; o && guard < 65536; ++guard)
    {
        if (IsGroupableChord(o))
            return static_cast<TimedObject*>(o);
        o = NextAfterChord(o);
    }
    return nullptr;
}

// Takes a snapshot of one chord. The kind and raw bytes are kept beside the decoded count, because
// WalkGroup compares the raw fields to tell whether two chords belong to the same tuplet.
ChordTuplet CountTupletGroup(TimedObject* chord)
{
    ChordTuplet c;
    c.note = chord;
    c.kind = chord->tupletKind;
    c.actualByte = chord->tupletActual;
    c.normalByte = chord->tupletNormal;
    c.enclosing = chord->enclosingTuplet;
    c.actualCount = TupletActual(chord);
    c.code = std::min<int>(chord->durationCode, kLongestTupletCode);
    c.dots = chord->dots;
    c.up = chord->stemLength < 0 || chord->stemUp;
    return c;
}

struct GroupWalk
{
    TupletGroup* table;
    int count;
};

// Running state of a group: u is the duration code of the counting unit, n the units that fill the
// group, v the units counted so far, and m the units that make up the opening value, which is also
// what a nested group adds. A finer note lowers u and doubles n, m and v together, which keeps
// their proportions.
struct Collecting
{
    ChordTuplet firstChord;
    int kind, actualByte, normalByte, enclosing;
    int u, n, m, v;
    long long unitTicks;
    int up = 0, down = 0, chords = 0;
    int firstDirection = 0, lastDirection = 0;
    int hasNested = 0;
    TimedObject* first = nullptr;
    TimedObject* last = nullptr;
};

void CountChord(Collecting& g, const ChordTuplet& c)
{
    ++g.chords;
    (c.up ? g.up : g.down) += 1;
    g.lastDirection = c.up ? 1 : -1;
    g.last = c.note;
}

// Doublings are bounded by the code range; the counts stay far below this.
constexpr long long kCountLimit = 1 << 24;

// Declared early because WalkGroup calls it for nested groups while it calls WalkGroup itself.
TimedObject* CollectTupletGroup(GroupWalk& walk, TimedObject* chord, bool enclosingPass);

// Steps through the chords that fill the group; the chord after the group.
TimedObject* WalkGroup(GroupWalk& walk, Collecting& g, TimedObject* next)
{
    // Ends when the group is full, the voice runs out or the table has no room.
    while (g.v < g.n && next && walk.count < kMaxTupletGroups)
    {
        const ChordTuplet c = CountTupletGroup(next);
        // A different enclosing ratio means a tuplet nested in this one. A group that is itself
        // nested ends here instead, as does one that meets a chord outside any tuplet.
        if (c.enclosing != g.enclosing)
        {
            if (g.enclosing != 0 || c.kind == 0)
                break;
            // The nested call records its group in this slot; an unchanged count means the table
            // was full.
            const int innerIndex = walk.count;
            TimedObject* after = CollectTupletGroup(walk, next, false);
            if (walk.count == innerIndex)
                break;
            TupletGroup& inner = walk.table[innerIndex];
            // The whole inner group counts as one opening value of this one, whatever number of
            // chords it holds.
            g.v += g.m;
            g.up += inner.upStems;
            g.down += inner.downStems;
            g.chords += inner.chords;
            g.last = inner.last;
            g.lastDirection = inner.lastDirection;
            next = after;
            // Leaves the last slot for the enclosing group, which is recorded only after this
            // walk.
            if (walk.count >= kMaxTupletGroups - 1)
                break;
            g.unitTicks = inner.groupTicks;
            inner.inner = 1;
            g.hasNested = 1;
            continue;
        }
        if (c.kind != g.kind || c.actualByte != g.actualByte || c.normalByte != g.normalByte)
            break;
        const int own = std::max(0, c.code - c.dots);
        long long units = DottedUnits(c.dots);
        // A finer value makes the unit smaller. In a triplet of code 9 with one note counted, a
        // note of code 8 turns v = 1 and n = 3 into 2 and 6, and then adds 1 to give 3 of 6.
        if (own < g.u)
        {
            for (int step = own; step < g.u; ++step)
            {
                g.m *= 2;
                g.v *= 2;
                g.n *= 2;
                g.unitTicks /= 2;
            }
            g.u = own;
        }
        else
        {
            // A coarser value is worth several units: code 10 against a unit of 9 counts as 2.
            units <<= (own - g.u);
        }
        g.v = static_cast<int>(std::min<long long>(g.v + units, kCountLimit));
        // When the notes exceed the count, the group is taken to be written in smaller values and
        // n doubles: v = 4 with n = 3 makes n = 6. A count of 0 is kept out, since doubling it
        // would never end the loop.
        if (g.n > 0)
            while (g.v > g.n && g.n < kCountLimit)
                g.n *= 2;
        CountChord(g, c);
        next = NextOrdinaryChord(next);
    }
    return next;
}

// Writes the finished group to the next free slot, with the values limited to the widths of its
// fields. With a full table nothing is written, and callers notice this by the unchanged count.
void RecordGroup(GroupWalk& walk, const Collecting& g)
{
    if (walk.count >= kMaxTupletGroups)
        return;
    int code = g.u;
    long long count = g.n;
    // Goes back to the next coarser value for the total: code 8 with n = 6 and m = 2 is computed
    // as 3 units of code 9. Since n and m double together, n is even whenever m is.
    if (code % 2 == 0 && g.m % 2 == 0)
    {
        ++code;
        count /= 2;
    }
    // The enclosing ratio is left out here, so groupTicks holds the length by the group's own
    // ratio alone.
    const long long unit = NoteDurationTicks(g.kind, 0, code, 0, g.actualByte, g.normalByte, 0, 0);
    TupletGroup& r = walk.table[walk.count++];
    r = TupletGroup{};
    r.first = g.first;
    r.last = g.last;
    r.unitCode = static_cast<std::uint16_t>(g.u);
    r.unitCount = static_cast<std::uint16_t>(std::min<long long>(g.n, 0xFFFF));
    r.firstTick = g.first->tick;
    r.unitTicks = static_cast<std::uint16_t>(std::clamp<long long>(g.unitTicks, 0, 0xFFFF));
    r.groupTicks = static_cast<std::uint16_t>(std::clamp<long long>(unit * count, 0, 0xFFFF));
    r.enclosing = static_cast<std::uint8_t>(g.enclosing);
    r.upStems = static_cast<std::uint8_t>(std::min(g.up, 255));
    r.downStems = static_cast<std::uint8_t>(std::min(g.down, 255));
    r.chords = static_cast<std::uint8_t>(std::min(g.chords, 255));
    r.inner = static_cast<std::uint8_t>(g.enclosing);
    r.hasNested = static_cast<std::uint8_t>(g.hasNested);
    r.firstDirection = static_cast<std::int8_t>(g.firstDirection);
    r.lastDirection = static_cast<std::int8_t>(g.lastDirection);
    r.overflow = static_cast<std::uint8_t>(g.v > g.n ? (g.v - (g.n & 0xFF)) & 0xFF : 0);
    // Marks a group that ended before its count was filled.
    r.open = g.v < g.n ? 1 : 0;
}

// Collects the group that starts at this chord and returns the chord after it. With enclosingPass
// set, a group inside another tuplet is followed by a second walk for the enclosing one; nested
// calls clear it, because their caller is already collecting that one.
TimedObject* CollectTupletGroup(GroupWalk& walk, TimedObject* chord, bool enclosingPass)
{
    const ChordTuplet c = CountTupletGroup(chord);
    Collecting g;
    g.firstChord = c;
    g.kind = c.kind;
    g.actualByte = c.actualByte;
    g.normalByte = c.normalByte;
    g.enclosing = c.enclosing;
    g.u = c.code;
    g.n = c.actualCount;
    g.m = 1;
    g.v = 1;
    g.unitTicks = NoteDurationOf(chord);
    g.first = chord;
    g.firstDirection = c.up ? 1 : -1;
    CountChord(g, c);
    // A dotted opening note is split into smaller units: code 9 with one dot and a count of 3
    // becomes u = 8, n = 6, m = 2 and v = 3.
    if (c.dots > 0)
    {
        g.u = std::max(0, g.u - c.dots);
        g.n <<= c.dots;
        g.m <<= c.dots;
        g.v = DottedUnits(c.dots);
        g.unitTicks = NoteDurationTicks(g.kind, 0, g.u, g.enclosing, g.actualByte, g.normalByte,
                                        g.enclosing >> 4, g.enclosing & 0xF);
    }
    TimedObject* next = NextOrdinaryChord(chord);
    // A long first note followed by a shorter one is taken as two units of the next smaller value.
    // A quarter and then an eighth in a triplet thus count as 2 + 1 of three eighths, not as a
    // triplet of quarters.
    if (g.u > TimedObject::kQuarterCode - 1 && next && next->durationCode < g.u)
    {
        --g.u;
        g.unitTicks /= 2;
        ++g.v;
    }
    next = WalkGroup(walk, g, next);
    const int innerIndex = walk.count;
    RecordGroup(walk, g);
    if (!enclosingPass || g.enclosing == 0 || walk.count == innerIndex)
        return next;
    // The enclosing tuplet goes on after this group, which is its first
    // unit; it counts in the value of the whole inner group and takes the
    // ratio of the notes that follow.
    const int enclosingActual = g.enclosing >> 4;
    // The inner group's own value becomes the unit of the enclosing one: three units of code 9
    // give 9 + 3 / 2 = 10.
    g.u = std::min(kLongestTupletCode, g.u + g.n / 2);
    g.n = enclosingActual;
    g.m = 1;
    g.v = 1;
    const int keptEnclosing = g.enclosing;
    // With the ratio cleared, the walk accepts plain chords of the enclosing tuplet and treats
    // further nested ones as inner groups.
    g.enclosing = 0;
    g.hasNested = 1;
    // If the next chord does not carry the enclosing count, the inner group's ratio stays in use.
    if (next && next->enclosingTuplet == 0 && TupletActual(next) == enclosingActual)
    {
        g.kind = next->tupletKind;
        g.actualByte = next->tupletActual;
        g.normalByte = next->tupletNormal;
    }
    g.unitTicks = NoteDurationTicks(g.kind, 0, g.u, 0, g.actualByte, g.normalByte, 0, 0);
    // The inner group now lasts one unit of the enclosing tuplet, so its recorded length is
    // replaced.
    walk.table[innerIndex].groupTicks =
        static_cast<std::uint16_t>(std::clamp<long long>(g.unitTicks, 0, 0xFFFF));
    next = WalkGroup(walk, g, next);
    const int outerIndex = walk.count;
    RecordGroup(walk, g);
    // Both groups begin at the same chord. The outer record gets the packed ratio back but keeps
    // inner at 0, which tells the two apart.
    if (walk.count > outerIndex)
        walk.table[outerIndex].enclosing = static_cast<std::uint8_t>(keptEnclosing);
    return next;
}

} // namespace

// Fills the global table with the groups of one voice and returns their number. The table is
// cleared first, even for a bad voice or a missing measure. A nested group comes before the group
// that encloses it.
int FindTupletGroups(StaffMeasure* staffMeasure, int voice)
{
    for (TupletGroup& g : gTupletGroups)
        g = TupletGroup{};
    if (!staffMeasure || voice < 0 || voice >= StaffMeasure::kVoices)
        return 0;
    GroupWalk walk{gTupletGroups, 0};
    ScoreObject* o = staffMeasure->FirstInVoice(voice);
    while (o && !IsGroupableChord(o))
        o = NextAfterChord(o);
    auto* chord = static_cast<TimedObject*>(o);
    while (chord && walk.count < kMaxTupletGroups)
    {
        if (chord->tupletKind == 0)
        {
            chord = NextOrdinaryChord(chord);
            continue;
        }
        TimedObject* after = CollectTupletGroup(walk, chord, true);
        // Moves on by at least one chord, so the walk cannot stall.
        chord = after == chord ? NextOrdinaryChord(chord) : after;
    }
    return walk.count;
}

namespace
{

// A note does not know its voice; it is found by comparing the list the note hangs in with the
// list of each voice. The result is -1 when none matches.
int VoiceOfNote(StaffMeasure* cell, ScoreObject* note)
{
    ObjectList* head = ListHeadOf(note);
    for (int v = 0; v < StaffMeasure::kVoices; ++v)
        if (head && cell->VoiceField(v) == head)
            return v;
    return -1;
}

bool HasTuplet(const TimedObject* t)
{
    // The same conditions under which TupletActual yields a count.
    if (t->tupletKind == 1)
        return t->tupletActual == 0 && t->tupletNormal < kStandardTuplets;
    return t->tupletKind == 2 && t->tupletActual != 0;
}

TimedObject* ChordEndNote(TimedObject* t, bool firstNote)
{
    ScoreObject* o = firstNote ? FirstChordNote(t) : LastChordNote(t);
    return IsNoteOrRest(o) ? static_cast<TimedObject*>(o) : t;
}

} // namespace

// Searches the note's whole voice again and returns the note at the bracket's end of the chord, or
// null. The result is reset first, so a failed search leaves it empty. The view is not used.
TimedObject* FindTupletGroupOfNote(ScoreView*, TimedObject* note, TupletGroupOfNote* out)
{
    TupletGroupOfNote local;
    TupletGroupOfNote& r = out ? *out : local;
    r = TupletGroupOfNote{};
    if (!note || !IsNoteOrRest(note) || !HasTuplet(note))
        return nullptr;
    ScoreObject* owner = OwnerOf(note);
    if (!owner || owner->typeId != ObjectType::StaffMeasure)
        return nullptr;
    auto* cell = static_cast<StaffMeasure*>(owner);
    const int voice = VoiceOfNote(cell, note);
    if (voice < 0)
        return nullptr;
    const int groups = FindTupletGroups(cell, voice);
    const TupletGroup* found = nullptr;
    for (int i = 0; i < groups && !found; ++i)
    {
        const TupletGroup& g = gTupletGroups[i];
        if (!g.first || !g.last || note->tick < g.first->tick || note->tick > g.last->tick)
            continue;
        // Since nested groups come first, a note inside one finds its own group by the matching
        // ratio before the outer one. A plain note of the outer tuplet skips the nested group and
        // stops at the entry with inner 0.
        if (g.enclosing == note->enclosingTuplet || g.inner == 0)
            found = &g;
    }
    if (!found)
        return nullptr;
    // Copied, because the table is overwritten by the next search.
    r.group = *found;
    r.nested = found->hasNested;
    // The side follows the majority of stems: positive when more point down, negative otherwise,
    // including a tie. The size is 1 when all stems agree and 2 when they are mixed, so one up and
    // three down give 2, and three up and one down give -2.
    const bool below = found->upStems < found->downStems;
    if (below)
        r.side = found->upStems > 0 ? 2 : 1;
    else
        r.side = found->downStems > 0 ? -2 : -1;
    r.first = ChordEndNote(found->first, below);
    r.last = ChordEndNote(found->last, below);
    return ChordEndNote(note, below);
}

// Relies on the table of the latest FindTupletGroups call, whose result should be passed as
// groupCount. Nested groups are passed over, so a chord that opens both levels answers for the
// outer one.
int IsTupletGroupStart(const ScoreObject* note, int groupCount)
{
    for (int i = 0; i < groupCount && i < kMaxTupletGroups; ++i)
        if (gTupletGroups[i].first == note && gTupletGroups[i].inner == 0)
            return 1;
    return 0;
}
