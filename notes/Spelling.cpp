/*
 * Turns a MIDI key into a letter and an accidental on a note. SpellMidiKey first takes a position
 * from the pitch model, then lets the map entry of the pitch class keep that letter or move one
 * step, a smaller position being a higher letter. A negative entry leans towards flats on the
 * letter above, a positive one towards sharps. The map is shared state and has to be set up for
 * the key before it is read.
 */
#include "notes/Spelling.h"

#include "model/StaffMeasure.h"
#include "notes/AccidentalInterpretation.h"
#include "notes/PitchModel.h"
#include "notes/TimedObject.h"

namespace
{
namespace A = AccidentalCode;

bool IsWhitePitchClass(int pitchClass)
{
    return IsChromaticPitchClass(pitchClass) == 0;
}
} // namespace

bool IsMinorMeasure(const StaffMeasure* staffMeasure)
{
    return staffMeasure && (staffMeasure->clefKey & kMinorKeyBit) != 0;
}

int SpellMidiKey(StaffMeasure* staffMeasure, int clef, int key, TimedObject* note, int keyIndex)
{
    if (!note)
        return 0;
    int position = PositionOfKeyResult(MidiKeyToStaffPosition(staffMeasure, clef, key));
    // The spelling decides the code alone; an old code would alter the pitch.
    note->accidentalCode = A::None;
    // Stored already here because unpitched clefs return before any spelling is done.
    note->staffPosition = static_cast<std::int8_t>(position);
    if (IsUnpitchedClef(clef))
        return 0;

    int ka = KeyAlterationAtPosition(clef, keyIndex, position);
    // The second modulo keeps negative keys in range: -1 gives -1, then 11.
    const int pitchClass = ((key % 12) + 12) % 12;
    const bool white = IsWhitePitchClass(pitchClass);
    EnsureSpellingMap(keyIndex, IsMinorMeasure(staffMeasure));
    const int m = gSpellingMap[pitchClass];
    int code = A::None;

    if (m == 0)
    {
        // A degree of the key: its own altered letter spells it.
        if (white)
            position += ka < 0 ? -1 : ka > 0 ? 1 : 0;
        else if (ka <= 0)
            position -= 1;
    }
    else if (white)
    {
        // A natural sign beats a double accidental on the next letter
        // whenever the key alters this letter.
        const bool singleNeighbour =
            m < 0 ? (pitchClass == 4 || pitchClass == 11) : (pitchClass == 5 || pitchClass == 0);
        // Pitch class 11 lies one semitone below C, so a single flat reaches it; 9 lies two below
        // B and would need a double flat.
        if ((m < 0 ? ka > 0 : ka < 0) || (ka != 0 && !singleNeighbour))
            code = A::Natural;
        else if (m < 0)
        {
            position -= 1;
            code = singleNeighbour ? A::Flat : A::DoubleFlat;
        }
        else
        {
            position += 1;
            code = singleNeighbour ? A::Sharp : A::DoubleSharp;
        }
    }
    else if (m < 0)
    {
        position -= 1;
        // The alteration still belongs to the lower letter. Flats join a key in the order B E A D
        // G C F, so a key that flattens the lower letter of a black key flattens the upper one
        // too, and no code is needed.
        if (ka >= 0)
            code = A::Flat;
    }
    else if (ka <= 0)
        code = A::Sharp;

    note->staffPosition = static_cast<std::int8_t>(position);
    note->accidentalCode = static_cast<std::uint8_t>(code);
    if (code != A::None)
        return 0;
    ka = KeyAlterationAtPosition(clef, keyIndex, position);
    return ka < 0 ? A::Flat : ka > 0 ? A::Sharp : 0;
}
