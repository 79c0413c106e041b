/*
 * Transposes the notes of a staff range, with its clefs and keys where wanted. The range functions
 * check their arguments, choose a respeller and let TransposeMeasures walk the measures;
 * TransposeVoice works out the accidental in force for each note, has the respeller write the new
 * position and code, and drops accidentals the measure already implies. ShiftRespeller goes
 * through the sounding pitch, OctaveRespeller keeps a note's degree in its key. Slurs have to be
 * bound before the notes move and refitted afterwards, and a measure's signs may change only once
 * its notes have been read.
 */
#include "notes/Transposition.h"

#include "model/MeasureColumn.h"
#include "model/ObjectList.h"
#include "model/ObjectTypes.h"
#include "model/ScoreDocument.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "notes/PercussionMaps.h"
#include "notes/PitchAccidentals.h"
#include "notes/PitchModel.h"
#include "notes/PitchOfNote.h"
#include "notes/Spelling.h"
#include "notes/SpellingCrossStaff.h"
#include "notes/SpellingPasses.h"
#include "notes/TimedObject.h"
#include "notes/TransposeSlurs.h"
#include "notes/TransposeSpelled.h"
#include "signs/ClefObject.h"
#include "signs/ClefTable.h"
#include "signs/KeySignatureObject.h"

#include <cstdlib>
#include <cstring>

// The tonic's letter (0 = C) by key index. A step of the index is a fifth, four letters on: 7
// gives C (0), 8 gives G (4), 9 gives 8 - 7 = 1, D.
const int kTonicLetter[15] = {0, 4, 1, 5, 2, 6, 3, 0, 4, 1, 5, 2, 6, 3, 0};

namespace
{
namespace A = AccidentalCode;

constexpr int kLowestKey = 0;
constexpr int kHighestKey = 127;
constexpr int kPositionSlots = PositionStates::kHighest - PositionStates::kLowest + 1;

// Relative alteration of a written code (none, sharp, double sharp, flat,
// double flat, natural) against the key's alteration of its letter (flat,
// none, sharp).
constexpr int kRelativeAlteration[3][6] = {
    {0, 2, 3, 0, -1, 1},
    {0, 1, 2, -1, -2, 0},
    {0, 0, 1, -2, -3, -1},
};

// The code that writes a relative alteration -3..+3 on a letter the new
// key makes flat, leaves alone or makes sharp; positionShift +1 writes it
// from the letter below, -1 from the letter above.
struct NewCode
{
    std::uint8_t code;
    std::int8_t positionShift;
};
constexpr NewCode kNewCode[3][7] = {
    {{A::DoubleFlat, 1},
     {A::Flat, 1},
     {A::DoubleFlat, 0},
     {A::None, 0},
     {A::Natural, 0},
     {A::Sharp, 0},
     {A::DoubleSharp, 0}},
    {{A::Flat, 1},
     {A::DoubleFlat, 0},
     {A::Flat, 0},
     {A::None, 0},
     {A::Sharp, 0},
     {A::DoubleSharp, 0},
     {A::Sharp, -1}},
    // Three below a sharpened letter is the flat of the letter below (a
    // natural there would sound a semitone high).
    {{A::Flat, 1},
     {A::Flat, 0},
     {A::Natural, 0},
     {A::None, 0},
     {A::DoubleSharp, 0},
     {A::Sharp, -1},
     {A::DoubleSharp, -1}},
};

// The signs a note is read under and written under, and the key the
// music moves to (the written key differs where a measure keeps its signs).
struct NoteSigns
{
    int oldClef;
    int oldKey;
    int newClef;
    int newKey;
    int targetKey;
};

// Bit v of voiceMask selects voice v. lastTick lies just past the range, and a negative one means
// the end of the last measure; a negative newClef keeps the clefs.
struct Range
{
    Staff* staff;
    int voiceMask;
    int firstMeasure;
    int firstTick;
    int lastMeasure;
    int lastTick;
    int newClef;
    int keyDifference;
    bool changeSigns;
};

// Rewrites one note; returns the code the key signature supplies at its
// new position (0 none), or -1 when the note was left alone.
class Respeller
{
  public:
    virtual ~Respeller() = default;
    virtual int Respell(StaffMeasure* staffMeasure, int voice, TimedObject* note,
                        const NoteSigns& signs) = 0;
};

int KeyCodeAt(int clef, int key, int position)
{
    const int alteration = KeyAlterationAtPosition(clef, key, position);
    return alteration < 0 ? A::Flat : alteration > 0 ? A::Sharp : A::None;
}

int IntoMidiRange(int key)
{
    // Octave steps keep the pitch class: 130 becomes 118, and -3 becomes 9.
    while (key < kLowestKey)
        key += 12;
    while (key > kHighestKey)
        key -= 12;
    return key;
}

// Moves a note by a fixed number of semitones and spells the resulting pitch anew in the new
// signs, so the old spelling is not carried over.
class ShiftRespeller : public Respeller
{
  public:
    explicit ShiftRespeller(int shift) : shift_(shift) {}
    int Respell(StaffMeasure* staffMeasure, int voice, TimedObject* note,
                const NoteSigns& signs) override
    {
        // The pitch is read from the note's own accidental, which is why TransposeVoice first
        // writes the code in force into the note.
        const int key = NotePitchFromOwnAccidental(staffMeasure, note, signs.oldClef, signs.oldKey,
                                                   voice, VoiceProgram(staffMeasure->staff, voice));
        if (key < 0)
            return -1;
        // Keys past the MIDI range come back by octaves.
        return SpellMidiKey(staffMeasure, signs.newClef, IntoMidiRange(key + shift_), note,
                            signs.newKey);
    }

  private:
    int shift_;
};

// Moves a note by the letters between the two tonics and keeps its alteration relative to the key.
// In C, F sharp is the raised fourth degree; going up to G it becomes C sharp, the raised fourth
// there.
class OctaveRespeller : public Respeller
{
  public:
    OctaveRespeller(int direction, int semitones) : direction_(direction), semitones_(semitones) {}
    int Respell(StaffMeasure* staffMeasure, int, TimedObject* note, const NoteSigns& signs) override
    {
        const int position = note->staffPosition;
        // Codes past natural count as none, which keeps the index inside the six columns of
        // kRelativeAlteration.
        const int code = note->accidentalCode <= A::Natural ? note->accidentalCode : A::None;
        const int oldStep = StepOfPosition(signs.oldClef, position);
        const int oldAlteration = KeyAlterationAtPosition(signs.oldClef, signs.oldKey, position);
        const int relative = kRelativeAlteration[oldAlteration + 1][code];
        // The key of the C that begins the note's octave: for the B at 71 this is 71 - 11 = 60.
        const int octaveC = NaturalKeyAtPosition(signs.oldKey, signs.oldClef, position, nullptr) -
                            kStepSemitones[oldStep];

        const int key = signs.targetKey;
        const int oldTonic = kTonicLetter[signs.oldKey & 0x0F];
        const int newTonic = kTonicLetter[key];
        // Counted upward, 0 to 6 letters: from D (1) to C (0) gives -1 + 7 = 6. Going down, the
        // octave taken off below turns that into one letter down.
        int distance = newTonic - oldTonic;
        if (distance < 0)
            distance += 7;
        int newStep = oldStep + distance;
        int octaves = 0;
        // A letter past B belongs to the next octave: step 5 moved by 4 is 9, so step 2 one octave
        // higher.
        if (newStep >= 7)
        {
            newStep -= 7;
            octaves = 1;
        }
        // Between keys on the same letter the distance is 0, and the key alone may pull the music
        // the wrong way. From index 7 to 0 (C to C flat) the notes fall a semitone, so going up
        // needs an extra octave; 7 to 14 going down is the mirror case.
        if (oldTonic == newTonic)
        {
            if (direction_ == kTransposeUp && key < signs.oldKey)
                ++octaves;
            else if (direction_ == kTransposeDown && key > signs.oldKey)
                --octaves;
        }
        else if (direction_ == kTransposeDown)
            --octaves;

        // The natural key of the new letter, without its alteration. E above the C at 60, going up
        // from C to G, has step 2 + 4 = 6 and lands on 60 + 11 = 71, a B.
        const int target =
            IntoMidiRange(octaveC + 12 * octaves + kStepSemitones[newStep] + semitones_);
        int newPosition = PositionOfKeyResult(ClefKeyToStaffPosition(signs.newClef, target));
        const int newAlteration = KeyAlterationAtPosition(signs.newClef, key, newPosition);
        // The offsets turn -1..1 and -3..3 into table indexes. A relative +1 on a letter the key
        // makes flat gives a natural; on a plain letter it gives a sharp.
        const NewCode& written = kNewCode[newAlteration + 1][relative + 3];
        newPosition += written.positionShift;
        note->staffPosition = static_cast<std::int8_t>(newPosition);
        note->accidentalCode = written.code;
        // Happens where the measure's signs stay. The position and code just written hold good in
        // the target key, so the pitch is worked out there and spelled again under the key that
        // remains.
        if (signs.newKey != key)
        {
            // A measure that keeps its key: the same pitch, spelled in it.
            int alteration = 0;
            const int natural = NaturalKeyAtPosition(key, signs.newClef, newPosition, &alteration);
            const int pitch =
                natural + (written.code ? AlterationOfCode(written.code) : alteration);
            return SpellMidiKey(staffMeasure, signs.newClef, IntoMidiRange(pitch), note,
                                signs.newKey);
        }
        // The key's code matters to the caller when the note carries none of its own, so a written
        // code can return None here.
        return written.code ? A::None : KeyCodeAt(signs.newClef, key, newPosition);
    }

  private:
    int direction_;
    int semitones_;
};

int MeasureLength(StaffMeasure* staffMeasure)
{
    // A length set on the measure's column goes before the one the time signature gives.
    if (staffMeasure->column && staffMeasure->column->length)
        return staffMeasure->column->length;
    return staffMeasure->TimeSignatureTicks();
}

bool CoversStart(const Range& range, int measure)
{
    return measure > range.firstMeasure || range.firstTick <= 0;
}

bool CoversEnd(const Range& range, int measure, StaffMeasure* staffMeasure)
{
    // The end tick is exclusive, so it has to reach the measure's full length: in a measure of
    // 4096 ticks, 4096 covers the end and 3072 does not.
    return measure < range.lastMeasure || range.lastTick < 0 ||
           range.lastTick >= MeasureLength(staffMeasure);
}

bool TickInRange(const Range& range, int measure, int tick)
{
    // The first tick is inside the range and the last one outside: with 1024 to 2048 in one
    // measure, a note at 1024 moves and one at 2048 stays.
    if (measure == range.firstMeasure && tick < range.firstTick)
        return false;
    return !(measure == range.lastMeasure && range.lastTick >= 0 && tick >= range.lastTick);
}

struct Totals
{
    long positionShift = 0;
    int notes = 0;
};

// Respells one voice with two memories per staff position: seen follows the accidentals as they
// were read, written follows those in force after the change. Notes must come in list order, since
// an accidental acts on the later notes at its position.
void TransposeVoice(const Range& range, int measure, StaffMeasure* staffMeasure, int voice,
                    bool signsChange, Respeller& respeller, Totals& totals)
{
    // The codes seen before the change and the codes written after it,
    // per position; both start again where the clef or key changes.
    std::uint8_t seen[kPositionSlots] = {};
    std::uint8_t written[kPositionSlots] = {};
    int clef = -1;
    int key = -1;
    for (ScoreObject* o = staffMeasure->FirstInVoice(voice); o; o = o->next)
    {
        if (o->typeId != ObjectType::Note)
            continue;
        auto* note = static_cast<TimedObject*>(o);
        if (ParkUnpitchedHead(note))
            continue;
        // Clef and key are asked for at the note's own tick, as either can change inside the
        // measure.
        const int oldClef = staffMeasure->ClefAt(note->tick);
        // A key nibble past seven sharps alters nothing, like no key.
        const int readKey = staffMeasure->KeyAt(note->tick);
        const int oldKey = readKey < kKeyIndexCount ? readKey : kNoAccidentalsKey;
        if (oldClef != clef || oldKey != key)
        {
            std::memset(seen, 0, sizeof seen);
            std::memset(written, 0, sizeof written);
            clef = oldClef;
            key = oldKey;
        }
        // A note beyond the tracked positions is still transposed, just without any memory of
        // earlier accidentals.
        const int slot = note->staffPosition - PositionStates::kLowest;
        const bool tracked = slot >= 0 && slot < kPositionSlots;
        int code = note->accidentalCode;
        // The end of a tie shows no accidental of its own, so the hidden one stands in as the code
        // it sounds with.
        if (!code && note->tieEnds)
            code = note->tieHiddenAccidental;
        // A shown code replaces the remembered one; a note without a code takes it over. After an
        // F with a sharp, a bare F in the same measure gets the sharp here.
        if (code && tracked)
            seen[slot] = static_cast<std::uint8_t>(code);
        else if (tracked)
            code = seen[slot];
        // This test comes after the memory is updated, so an accidental before the range still
        // counts for the notes inside it.
        if (!TickInRange(range, measure, note->tick) || IsUnpitchedClef(oldClef))
            continue;

        // The new signs start out equal to the old ones and change only if the measure's signs do;
        // targetKey is the moved key in either case.
        NoteSigns signs{oldClef, oldKey, oldClef, oldKey,
                        NormaliseKeyIndex(oldKey + range.keyDifference, range.keyDifference)};
        if (signsChange)
        {
            if (range.newClef >= 0)
                signs.newClef = range.newClef;
            signs.newKey = signs.targetKey;
        }
        const int before = note->staffPosition;
        // The code in force goes into the note because the respellers look at the note alone.
        // Without this, a bare F after an F sharp would be transposed as F.
        note->accidentalCode = static_cast<std::uint8_t>(code);
        const int keyCode = respeller.Respell(staffMeasure, voice, note, signs);
        if (keyCode < 0)
            continue;
        // The hidden accidental has already gone into code and belongs to the old spelling.
        note->tieHiddenAccidental = 0;

        const int newSlot = note->staffPosition - PositionStates::kLowest;
        if (newSlot >= 0 && newSlot < kPositionSlots)
        {
            // Take four notes at one position the key leaves alone: plain, sharp, plain, plain.
            // The first shows nothing and stores a natural, the second shows and stores a sharp,
            // the third needs a natural to cancel it, and the fourth matches the stored natural
            // and shows nothing.
            const int previous = written[newSlot];
            int newCode = note->accidentalCode;
            if (!newCode && previous)
                newCode = keyCode ? keyCode : A::Natural;
            // An entry is nonzero from the first note on, so 0 means that nothing has been written
            // at this position yet.
            written[newSlot] = static_cast<std::uint8_t>(newCode   ? newCode
                                                         : keyCode ? keyCode
                                                                   : A::Natural);
            note->accidentalCode =
                static_cast<std::uint8_t>(newCode && newCode == previous ? A::None : newCode);
        }
        // Comes after the final code is set, so that the accidental object matches what the note
        // now shows.
        UpdateAccidentalObject(staffMeasure, note);
        totals.positionShift += note->staffPosition - before;
        ++totals.notes;
    }
}

void MoveMeasureSigns(StaffMeasure* staffMeasure, int newClef, int keyDifference)
{
    // A negative clef leaves the clef bits as they are; the key bits share the same word and are
    // masked out of harm's way.
    if (newClef >= 0 && newClef < ClefCode::Count)
        staffMeasure->clefKey = static_cast<std::uint16_t>(
            (staffMeasure->clefKey & ~StaffMeasure::kClefMask) | newClef);
    if (keyDifference == 0)
        return;
    const int key = NormaliseKeyIndex(staffMeasure->Key() + keyDifference, keyDifference);
    staffMeasure->clefKey = static_cast<std::uint16_t>(
        (staffMeasure->clefKey & ~StaffMeasure::kKeyMask) | key << StaffMeasure::kKeyShift);
    if (ObjectList* list = staffMeasure->AttachedField())
        for (ScoreObject* o = list->next; o; o = o->next)
            if (o->typeId == ObjectType::KeySignature)
            {
                // The sign's key sits in the low nibble of its code; the high nibble is carried
                // over unchanged. Signs inside the measure move by the same difference as the
                // measure's own key.
                auto* sign = static_cast<KeySignatureObject*>(o);
                const int moved =
                    NormaliseKeyIndex((sign->code & 0x0F) + keyDifference, keyDifference);
                sign->code = static_cast<std::uint8_t>((sign->code & 0xF0) | moved);
            }
}

void SetClefObjects(StaffMeasure* staffMeasure, int newClef, const Range* range, int measure)
{
    // Without a range all clef objects of the measure change, otherwise those within its ticks.
    // Code, glyph and kind offset are set together, as the latter two follow from the clef.
    ObjectList* list = staffMeasure->AttachedField();
    for (ScoreObject* o = list ? list->next : nullptr; o; o = o->next)
        if (o->typeId == ObjectType::Clef && (!range || TickInRange(*range, measure, o->Tick())))
        {
            auto* clef = static_cast<ClefObject*>(o);
            clef->code = static_cast<std::uint8_t>(newClef);
            clef->glyph = static_cast<std::uint16_t>(ClefGlyph(newClef));
            clef->SetKindOffset();
        }
}

// Chord symbols of the staff measure and of its notes.
void TransposeChordSymbolsOf(StaffMeasure* staffMeasure, int oldKey, int newKey)
{
    auto visitList = [&](ObjectList* list)
    {
        // The walk begins at list->next, since the list object itself is the head and not an
        // entry.
        for (ScoreObject* o = list ? list->next : nullptr; o; o = o->next)
            if (o->typeId == ObjectType::ChordSymbol)
                TransposeChordSymbol(o, oldKey, newKey);
    };
    visitList(staffMeasure->AttachedField());
    for (int v = 0; v < StaffMeasure::kVoices; ++v)
        for (ScoreObject* o = staffMeasure->FirstInVoice(v); o; o = o->next)
            if (o->typeId == ObjectType::Note || o->typeId == ObjectType::Rest)
                visitList(static_cast<TimedObject*>(o)->attached);
}

Totals TransposeMeasures(const Range& range, Respeller& respeller, bool chordSymbols)
{
    Totals totals;
    for (int m = range.firstMeasure; m <= range.lastMeasure; ++m)
    {
        StaffMeasure* staffMeasure = range.staff->MeasureAt(m);
        if (!staffMeasure)
            continue;
        // Only a measure whose own signs change is spelled in the new ones;
        // the notes outside the range must keep their pitch.
        const bool signsChange =
            range.changeSigns && CoversStart(range, m) && CoversEnd(range, m, staffMeasure);
        // Read before MoveMeasureSigns overwrites it: the chord symbols need the old and the new
        // key.
        const int oldKey = staffMeasure->Key();
        // Staging and unstaging form a pair around the measure's work, so no early exit may be put
        // between them.
        StageMeasureCrossStaff(staffMeasure);
        for (int v = 0; v < StaffMeasure::kVoices; ++v)
            if (range.voiceMask & (1 << v))
                TransposeVoice(range, m, staffMeasure, v, signsChange, respeller, totals);
        // The signs move after all voices are done, because TransposeVoice reads the old clef and
        // key from the measure itself.
        if (signsChange)
        {
            MoveMeasureSigns(staffMeasure, range.newClef, range.keyDifference);
            if (range.newClef >= 0)
                SetClefObjects(staffMeasure, range.newClef, nullptr, m);
            if (chordSymbols && range.keyDifference)
                TransposeChordSymbolsOf(staffMeasure, oldKey, staffMeasure->Key());
        }
        UnstageMeasureCrossStaff(staffMeasure);
    }
    ResetAccidentalsInForce();
    return totals;
}

int AverageShift(const Totals& totals)
{
    // Cuts toward zero: a sum of 7 over 4 notes gives 1 and -7 gives -1. No notes give 0, which
    // later leaves the free slurs where they are.
    return totals.notes ? static_cast<int>(totals.positionShift / totals.notes) : 0;
}

bool ValidRange(Staff* staff, int firstMeasure, int lastMeasure)
{
    // Measures count from 1, and the last one must lie below the capacity.
    return staff && staff->document && firstMeasure >= 1 && lastMeasure >= firstMeasure &&
           lastMeasure < staff->document->measureCapacity;
}

int SignedSemitones(int direction, int semitones)
{
    // The direction alone sets the sign: -2 going up counts as +2.
    return direction == kTransposeDown ? -std::abs(semitones) : std::abs(semitones);
}

bool ValidSigns(int newClef, int newKey)
{
    // Negative values pass on purpose, as they mean that clef or key stays.
    return newClef < ClefCode::Count && newKey < kKeyIndexCount;
}
} // namespace

int NormaliseKeyIndex(int keyIndex, int difference)
{
    // Twelve fifths lead to the same key under another name, so an index outside 0 to 14 is moved
    // by twelves: -1 becomes 11 and 15 becomes 3.
    int k = keyIndex;
    if (k < 0)
        k += 12 * ((11 - k) / 12);
    else if (k > 14)
        k -= 12 * ((k - 3) / 12);
    if (k >= 12 && k - difference >= 15)
        k -= 12;
    else if (k < 3 && k - difference < 0)
        k += 12;
    return k < 0 ? 0 : k > 14 ? 14 : k;
}

int KeyStepSemitones(int oldKey, int newKey, int direction)
{
    if (newKey < 0 || newKey == oldKey)
        return 0;
    // An index step is a fifth, 7 semitones, and whole octaves are taken off: from 7 to 9 is 14,
    // then 2.
    int d = std::abs(newKey - oldKey) * 7;
    while (d > 12)
        d -= 12;
    const int s = newKey > oldKey ? d : -d;
    // The same key reached from the other side. From 7 to 9 gives 2 going up and 2 - 12 = -10
    // going down.
    const int alternative = s > 0 ? s - 12 : s + 12;
    if (direction == kTransposeDown)
        return s <= 0 ? s : alternative;
    return s >= 0 ? s : alternative;
}

int TransposeRange(Staff* staff, ScoreView* view, int voiceMask, int firstMeasure, int firstTick,
                   int lastMeasure, int lastTick, int newClef, int newKey, int spare, int direction,
                   int semitones, int spare2)
{
    if (!ValidRange(staff, firstMeasure, lastMeasure) || !ValidSigns(newClef, newKey))
        return -1;
    StaffMeasure* first = staff->MeasureAt(firstMeasure);
    if (!first)
        return -1;
    SetDocumentModified(staff->document);
    const int extra = SignedSemitones(direction, semitones);
    // Whole octaves, and 0 with them, go to the version that keeps degrees, so a pure key change
    // takes that path. The two functions test the same remainder in opposite ways and so cannot
    // call each other in circles.
    if (extra % 12 == 0)
        return RespellRangeByOctaves(staff, view, voiceMask, firstMeasure, firstTick, lastMeasure,
                                     lastTick, newClef, newKey, spare, direction, semitones,
                                     spare2);
    // The key at the range's first tick fixes the difference for the whole range; a later measure
    // in another key moves by the same number of fifths.
    const int oldKey = first->KeyAt(firstTick);
    const Range range{staff,       voiceMask, firstMeasure, firstTick,
                      lastMeasure, lastTick,  newClef,      newKey >= 0 ? newKey - oldKey : 0,
                      true};
    // Has to run before a note moves, while the slurs still lie next to the notes they belong to.
    RebuildSlursInRange(staff, view, firstMeasure, firstTick, lastMeasure, lastTick);
    // The shift joins the way between the keys with the extra semitones: 2 for the keys and 3
    // extra move a note by 5.
    ShiftRespeller respeller(KeyStepSemitones(oldKey, newKey, direction) + extra);
    const Totals totals = TransposeMeasures(range, respeller, false);
    RebuildTiesAndSlursInRange(staff, view, firstMeasure, firstTick, lastMeasure, lastTick,
                               AverageShift(totals));
    return totals.notes;
}

int RespellRangeByOctaves(Staff* staff, ScoreView* view, int voiceMask, int firstMeasure,
                          int firstTick, int lastMeasure, int lastTick, int newClef, int newKey,
                          int spare, int direction, int semitones, int spare2)
{
    if (!ValidRange(staff, firstMeasure, lastMeasure) || !ValidSigns(newClef, newKey))
        return -1;
    const int extra = SignedSemitones(direction, semitones);
    // Only whole octaves keep every letter's degree.
    if (extra % 12 != 0)
        return TransposeRange(staff, view, voiceMask, firstMeasure, firstTick, lastMeasure,
                              lastTick, newClef, newKey, spare, direction, semitones, spare2);
    StaffMeasure* first = staff->MeasureAt(firstMeasure);
    if (!first)
        return -1;
    SetDocumentModified(staff->document);
    const int oldKey = first->KeyAt(firstTick);
    const Range range{staff,       voiceMask, firstMeasure, firstTick,
                      lastMeasure, lastTick,  newClef,      newKey >= 0 ? newKey - oldKey : 0,
                      true};
    RebuildSlursInRange(staff, view, firstMeasure, firstTick, lastMeasure, lastTick);
    // At this point extra is a multiple of 12, so adding it to a natural key leaves the letter
    // alone.
    OctaveRespeller respeller(direction, extra);
    // Chord symbols move along here, in the measures whose signs change.
    const Totals totals = TransposeMeasures(range, respeller, true);
    RebuildTiesAndSlursInRange(staff, view, firstMeasure, firstTick, lastMeasure, lastTick,
                               AverageShift(totals));
    return totals.notes;
}

int TransposeNotesInMeasures(Staff* staff, int voiceMask, int firstMeasure, int lastMeasure,
                             int semitones)
{
    if (!ValidRange(staff, firstMeasure, lastMeasure))
        return -1;
    SetDocumentModified(staff->document);
    // Tick 0 to -1 takes whole measures, and with no clef, no key difference and changeSigns off
    // the signs stay. The semitones carry their own sign here, and slurs and ties are left to the
    // caller.
    const Range range{staff, voiceMask, firstMeasure, 0, lastMeasure, -1, -1, 0, false};
    ShiftRespeller respeller(semitones);
    return TransposeMeasures(range, respeller, false).notes;
}

void SetClefObjectsInRange(Staff* staff, int firstMeasure, int firstTick, int lastMeasure,
                           int lastTick, int newClef)
{
    if (!ValidRange(staff, firstMeasure, lastMeasure) || newClef < 0 || newClef >= ClefCode::Count)
        return;
    // Here the range serves as a tick filter for the clef objects; no note is touched, and the
    // clef stored in the measure itself stays.
    const Range range{staff, 0, firstMeasure, firstTick, lastMeasure, lastTick, newClef, 0, true};
    for (int m = firstMeasure; m <= lastMeasure; ++m)
        if (StaffMeasure* staffMeasure = staff->MeasureAt(m))
            SetClefObjects(staffMeasure, newClef, &range, m);
}
