#pragma once
// The commands of a focused note or rest: deleting notes and chords, the
// value and accidental changes of the keyboard, chord intervals, cross
// staff notes and the commands of the focus menu that reach the note's
// beam group.
#include <cstdint>

class BeamGroupObject;
class ScoreObject;
class ScoreView;

// Command ids the group handles.
namespace NoteCommandId
{
constexpr std::uint32_t NormalSize = 40158;
constexpr std::uint32_t PetiteSize = 40159;
constexpr std::uint32_t CueSize = 40160;
constexpr std::uint32_t Staccato = 40162;
constexpr std::uint32_t Legato = 40163;
constexpr std::uint32_t FlipStem = 40352;
constexpr std::uint32_t Enharmonic = 40353;
constexpr std::uint32_t ExtendedEnharmonic = 42202;
constexpr std::uint32_t CrossStaff = 40452;
constexpr std::uint32_t HideNote = 42102;
constexpr std::uint32_t HomeObject = 42103;
constexpr std::uint32_t DoubleValue = 42126;
constexpr std::uint32_t HalveValue = 42127;
constexpr std::uint32_t NextNote = 42128;
constexpr std::uint32_t PreviousNote = 42139;
constexpr std::uint32_t NextTopNote = 42200;
constexpr std::uint32_t PreviousTopNote = 42205;
constexpr std::uint32_t ToggleBeam = 42131;
constexpr std::uint32_t MoveBeatLeft = 42155;
constexpr std::uint32_t MoveBeatRight = 42156;
constexpr std::uint32_t InsertSpace = 42157;
constexpr std::uint32_t DeleteSpace = 42158;
constexpr std::uint32_t FirstIntervalAbove = 42163;
constexpr std::uint32_t LastIntervalAbove = 42169;
constexpr std::uint32_t FirstIntervalBelow = 42170;
constexpr std::uint32_t LastIntervalBelow = 42176;
constexpr std::uint32_t FirstNotehead = 42177;
constexpr std::uint32_t LastNotehead = 42186;
constexpr std::uint32_t DotNote = 42201;
constexpr std::uint32_t MoveVoice = 42203;
constexpr std::uint32_t TieNote = 42204;
constexpr std::uint32_t IncreaseValue = 42206;
constexpr std::uint32_t DecreaseValue = 42207;
constexpr std::uint32_t IncreaseExtra = 42208;
constexpr std::uint32_t DecreaseExtra = 42209;
constexpr std::uint32_t IncreaseHead = 40022;
constexpr std::uint32_t DecreaseHead = 40023;
constexpr std::uint32_t CueSlash = 42214;
constexpr std::uint32_t AddAccent = 42224;
constexpr std::uint32_t AddUpDownAccent = 42225;
constexpr std::uint32_t Help = 57670;
} // namespace NoteCommandId

// Head kinds wrap past the last one.
constexpr int kLastHeadKind = 36;

// The code CycleNoteAccidental gives: c the present code (0 none, 1 sharp,
// 2 double sharp, 3 flat, 4 double flat, 5 natural), keyAlteration the key
// signature's -1, 0 or +1 on the note's letter. With ctrl the codes simply
// wrap; -1 when the table leaves the note as it is. A result of 0 has been
// replaced by c (the present accidental clicked again goes).
int NextAccidentalCode(int c, int keyAlteration, int direction, bool ctrl);
// Applies NextAccidentalCode to the note through the accidental buttons
// (the palette's selected button put back afterwards); 1 when it changed.
int CycleNoteAccidental(ScoreView* view, ScoreObject* note, int direction);

// Deletes the note from its chord, or the whole chord (the voice's later
// objects then move earlier), with the beams around laid out again.
void DeleteNoteOrChord(ScoreView* view, ScoreObject* note, int repaint, int voice);
// The note's chord takes the new value code, the voice's later objects
// moving by the tick difference: a lengthening needs room (or "Auto
// extend measure"), else "No more room in measure." and 0.
int ApplyDurationChange(ScoreView* view, int voice, ScoreObject* note, int newCode,
                        int tickDifference);
// A copy of the note `steps` staff steps lower (negative: higher) joins its
// chord; nothing when the chord already has a head there. 1 when added.
int AddChordInterval(ScoreView* view, BeamGroupObject* group, ScoreObject* note, int steps,
                     int voice);
// Moves the note (and the chord's notes beyond it) to the neighbouring
// staff of its group, or back to its own staff.
void ToggleCrossStaffNote(ScoreView* view, ScoreObject* note, int voice);
// The relative velocity of a note is held within this.
constexpr int kMaxRelativeVelocity = 127;
