/*
 * Converts between staff positions, letter steps and MIDI keys for each clef. Positions count
 * downwards from 0 on the bottom line, so higher notes are negative, and steps run from 0 for C to
 * 6 for B. One direction goes through StepOfPosition to a natural key, with the key signature's
 * alteration reported separately; the other measures semitones from the clef's bottom line and
 * packs a position with a raise flag. On P.A.S. percussion staves the drum map replaces that
 * second calculation.
 */
#include "notes/PitchModel.h"

#include "model/StaffMeasure.h"
#include "notes/PercussionMaps.h"
#include "notes/TimedObject.h"

const ClefPitch kClefPitch[ClefCode::Count] = {
    {64, 60, 5, 2, 2},   {50, 48, 6, 1, -6},  {53, 48, 4, 3, -4}, {43, 36, 3, 4, -10},
    {47, 36, 1, 6, -8},  {43, 36, 3, 4, 0},   {76, 72, 5, 2, 2},  {52, 48, 5, 2, 2},
    {55, 48, 3, 4, -10}, {31, 24, 3, 4, -10}, {60, 48, 0, 0, 0},  {0, 0, 0, 0, 0},
    {57, 48, 2, 5, -2},  {52, 48, 5, 2, -5},  {47, 36, 1, 6, -8}, {0, 0, 0, 0, 0},
};

const std::uint8_t kStepSemitones[7] = {0, 2, 4, 5, 7, 9, 11};

// Rows run from seven flats to seven sharps with no alterations in row 7; columns are the steps C
// to B. Row 8 raises only F.
const std::int8_t kKeyAlterations[kKeyIndexCount][7] = {
    {-1, -1, -1, -1, -1, -1, -1}, {-1, -1, -1, 0, -1, -1, -1}, {0, -1, -1, 0, -1, -1, -1},
    {0, -1, -1, 0, 0, -1, -1},    {0, 0, -1, 0, 0, -1, -1},    {0, 0, -1, 0, 0, 0, -1},
    {0, 0, 0, 0, 0, 0, -1},       {0, 0, 0, 0, 0, 0, 0},       {0, 0, 0, 1, 0, 0, 0},
    {1, 0, 0, 1, 0, 0, 0},        {1, 0, 0, 1, 1, 0, 0},       {1, 1, 0, 1, 1, 0, 0},
    {1, 1, 0, 1, 1, 1, 0},        {1, 1, 1, 1, 1, 1, 0},       {1, 1, 1, 1, 1, 1, 1},
};

namespace
{
// Semitone offsets of the eight letters of the octave above (up) and below
// (down) a bottom line of each letter.
struct StepScale
{
    std::uint8_t up[8];
    std::uint8_t down[8];
};
// Each scale lists distances from its own letter. From E, one step up to F is 1 semitone and one
// step down to D is 2, so the directions need separate lists.
constexpr StepScale kScaleC = {{0, 2, 4, 5, 7, 9, 11, 12}, {0, 1, 3, 5, 7, 8, 10, 12}};
constexpr StepScale kScaleD = {{0, 2, 3, 5, 7, 9, 10, 12}, {0, 2, 3, 5, 7, 9, 10, 12}};
constexpr StepScale kScaleE = {{0, 1, 3, 5, 7, 8, 10, 12}, {0, 2, 4, 5, 7, 9, 11, 12}};
constexpr StepScale kScaleF = {{0, 2, 4, 6, 7, 9, 11, 12}, {0, 1, 3, 5, 6, 8, 10, 12}};
constexpr StepScale kScaleG = {{0, 2, 4, 5, 7, 9, 10, 12}, {0, 2, 3, 5, 7, 8, 10, 12}};
constexpr StepScale kScaleA = {{0, 2, 3, 5, 7, 8, 10, 12}, {0, 2, 4, 5, 7, 9, 10, 12}};
constexpr StepScale kScaleB = {{0, 1, 3, 5, 6, 8, 10, 12}, {0, 2, 4, 6, 7, 9, 11, 12}};

const StepScale& ScaleOfClef(int clef)
{
    switch (clef)
    {
    case 3:
    case 5:
    case 8:
    case 9:
    case 15:
        return kScaleG;
    case 4:
    case 14:
        return kScaleB;
    case 1:
        return kScaleD;
    case 2:
        return kScaleF;
    case 10:
        return kScaleC;
    case 12:
        return kScaleA;
    default:
        return kScaleE;
    }
}

// Floor division and a remainder in 0..d-1 for negative numerators too.
int FloorDiv(int n, int d)
{
    // Plain division would round -5 / 7 to 0; this gives -1, which puts notes below the reference
    // position in the lower octave.
    return n >= 0 ? n / d : -((-n + d - 1) / d);
}

int Modulo(int n, int d)
{
    const int r = n % d;
    return r < 0 ? r + d : r;
}

bool ValidClef(int clef)
{
    return clef >= 0 && clef < ClefCode::Count;
}

int KeyNibble(int key)
{
    return key & 0x0F;
}

int AlterationOf(int key, int step)
{
    // Only the low four bits select a key signature; values outside the table count as no
    // alteration.
    const int k = KeyNibble(key);
    if (k == kNoAccidentalsKey || k >= kKeyIndexCount)
        return 0;
    return kKeyAlterations[k][step];
}
} // namespace

int AlterationOfCode(int code)
{
    switch (code)
    {
    case AccidentalCode::Sharp:
        return 1;
    case AccidentalCode::DoubleSharp:
        return 2;
    case AccidentalCode::Flat:
        return -1;
    case AccidentalCode::DoubleFlat:
        return -2;
    default:
        return 0;
    }
}

bool IsUnpitchedClef(int clef)
{
    return clef == ClefCode::Percussion || clef == ClefCode::Tablature ||
           clef == ClefCode::Percussion2;
}

int StepOfPosition(int clef, int position)
{
    if (!ValidClef(clef))
        clef = ClefCode::Treble;
    // Negating the position makes steps count upwards. With a bottom line on E (2), position -4
    // gives (2 + 4) % 7 = 6, B, and position 1 gives (2 + 6) % 7 = 1, D.
    return (kClefPitch[clef].bottomLineStep + Modulo(-position, 7)) % 7;
}

int KeyAlterationAtPosition(int clef, int key, int position)
{
    if (IsUnpitchedClef(clef))
        return 0;
    return AlterationOf(key, StepOfPosition(clef, position));
}

int NaturalKeyAtPosition(int key, int clef, int position, int* outAlteration)
{
    if (!ValidClef(clef))
        clef = ClefCode::Treble;
    const ClefPitch& c = kClefPitch[clef];
    const int s = -position;
    // With baseKey 60, referencePosition 5 and bottomLineStep 2, position 0 gives octave 0 and 60
    // + 4 = 64, while position -5 gives octave 1 and 60 + 12 + 0 = 72.
    const int octave = FloorDiv(s - c.referencePosition, 7) + 1;
    const int step = StepOfPosition(clef, position);
    if (outAlteration)
        *outAlteration = AlterationOf(key, step);
    // The alteration is not added here; a caller that wants the sounding key has to apply it.
    return c.baseKey + 12 * octave + kStepSemitones[step];
}

int NaturalKeyOfPosition(int key, int clef, const TimedObject* note, int* outAlteration)
{
    return NaturalKeyAtPosition(key, clef, note ? note->staffPosition : 0, outAlteration);
}

int ConvertStaffPosition(int position, int fromClef, int toClef)
{
    if (position == -127)
        return 0;
    if (!ValidClef(fromClef) || !ValidClef(toClef))
        return position;
    // The offsets' difference keeps the pitch: from offset 2 to offset -10, position -4 becomes
    // -16.
    return position + kClefPitch[toClef].conversionOffset - kClefPitch[fromClef].conversionOffset;
}

int PackKeyResult(int position, bool raised)
{
    // The mask stops a negative position from spilling into the flag: -5 is stored as 0xFFFB, so
    // the low 16 bits must be read back as signed.
    return (position & 0xFFFF) | (raised ? kRaiseStepBit : 0);
}

int ClefKeyToStaffPosition(int clef, int key)
{
    if (!ValidClef(clef))
        clef = ClefCode::Treble;
    const StepScale& scale = ScaleOfClef(clef);
    const int d = key - kClefPitch[clef].bottomLineKey;
    if (d == 0)
        return 0;
    const int distance = d > 0 ? d : -d;
    const int octave = distance / 12;
    const int m = distance % 12;
    const std::uint8_t* offsets = d > 0 ? scale.up : scale.down;
    int i = 0;
    // Finds the first letter at or beyond the remainder. As m is at most 11 and the last offset is
    // 12, i stays within the eight entries.
    while (i < 7 && offsets[i] < m)
        ++i;
    const bool exact = offsets[i] == m;
    // An inexact key takes the lower letter and the raise flag. From bottom line E at 64, key 66
    // stops at G (i = 2) and steps back to position -1, a raised F.
    if (d > 0)
        return exact ? PackKeyResult(-(7 * octave + i), false)
                     : PackKeyResult(-(7 * octave + i - 1), true);
    // Going down, the letter found is already the lower one: key 63 gives position 1, a raised D.
    return PackKeyResult(7 * octave + i, !exact);
}

int MidiKeyToStaffPosition(StaffMeasure* staffMeasure, int clef, int key, int voice)
{
    if (staffMeasure && staffMeasure->staff &&
        StaffPercussionMode(staffMeasure->staff, clef, voice) == PercussionModes::Pas)
    {
        const PasReverseEntry* entry = FindPasReverseEntry(key);
        // A key the map does not play lands on position 0, and the raise flag is never set on this
        // path.
        return entry ? PackKeyResult(entry->position, false) : 0;
    }
    return ClefKeyToStaffPosition(clef, key);
}

int StaffPositionOfKey(const Staff* staff, int clef, int key)
{
    // There is no voice to ask about here, so voice 0 decides the mode; the result is a plain
    // position without the raise flag.
    if (staff && StaffPercussionMode(staff, clef, 0) == PercussionModes::Pas)
    {
        const PasReverseEntry* entry = FindPasReverseEntry(key);
        return entry ? entry->position : 0;
    }
    return PositionOfKeyResult(ClefKeyToStaffPosition(clef, key));
}

int IsChromaticPitchClass(int key)
{
    // Modulo keeps negative keys in range: -2 becomes 10 and counts as chromatic.
    switch (Modulo(key, 12))
    {
    case 1:
    case 3:
    case 6:
    case 8:
    case 10:
        return 1;
    default:
        return 0;
    }
}
