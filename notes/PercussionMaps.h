#pragma once
// Percussion staves: the mode a staff's voice plays in, and the P.A.S. map
// between a drum key and a note's position, head and hi-hat mark.
#include <cstdint>

class ScoreView;
class Staff;
class TimedObject;

namespace PercussionModes
{
constexpr int None = 0;     // not on the drum channel
constexpr int Plain = 1;    // plain percussion
constexpr int FixedKey = 2; // one-line staff: every note plays the voice's key
constexpr int General = 3;  // pitched notation sounds as written
constexpr int Pas = 4;      // key from position, head and hi-hat mark
} // namespace PercussionModes

constexpr int kDrumChannel = 9;

// Hi-hat marks: accent glyphs attached to a note's chord.
constexpr int kOpenHiHatGlyph = 203;
constexpr int kClosedHiHatGlyph = 204;

int PercussionMode(int usePercussion, int clef, int channel, int lines);
// The mode of a staff's voice under a clef; a bad voice gives mode 0.
int StaffPercussionMode(const Staff* staff, int clef, int voice);

// The MIDI channel and the program or drum key of a voice of a staff
// (through the voice's record); 0 for a bad voice.
int VoiceChannel(const Staff* staff, int voice);
int VoiceProgram(const Staff* staff, int voice);
// The staff's line count, 0 counting as 5.
int StaffLines(const Staff* staff);

// Head groups of the P.A.S. map.
namespace PasHead
{
constexpr int Ordinary = 0;
constexpr int Cross = 1;
constexpr int Second = 2;
} // namespace PasHead
int PasHeadGroup(int noteheadKind);

// Mark conditions of a P.A.S. row.
namespace PasMark
{
constexpr int None = 0; // only a note without a hi-hat mark
constexpr int Any = -1; // every note
} // namespace PasMark

struct PasKeyRow
{
    std::int8_t group;
    std::int8_t position;
    // PasMark::None, PasMark::Any or a hi-hat glyph.
    std::int16_t mark;
    std::uint8_t key;
};
extern const PasKeyRow kPasKeyRows[];
extern const int kPasKeyRowCount;

// Where an entered drum key goes: the position, head group and hi-hat mark
// (0 none) that make the P.A.S. map play that key again.
struct PasReverseEntry
{
    std::uint8_t key;
    std::int8_t position;
    std::int8_t group;
    std::int16_t mark;
};
// Null for a key the map does not play.
const PasReverseEntry* FindPasReverseEntry(int key);

// The hi-hat glyph on the accents of a note's chord, 0 when none.
int ChordHiHatMark(const TimedObject* note);
// The key a note plays on a P.A.S. staff.
int PasKeyOfNote(const TimedObject* note);

// Gives a note entered as a drum key on a P.A.S. staff the head and the
// hi-hat mark the map needs for it; the document comes from the view, or
// from the note's staff measure without one. Nothing for an unmapped key.
void SetPercussionNotehead(TimedObject* note, ScoreView* view, int key);
