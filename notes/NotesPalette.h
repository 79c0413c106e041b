#pragma once
// What the Notes palette's buttons say about a new note: its value, and
// the latched tuplet, parentheses, grace, head and dot states.
#include <cstdint>

class StaffMeasure;
class TimedObject;

// Buttons of the Notes palette by index.
namespace NotesButton
{
constexpr int NoteRest = 0;
constexpr int RestMode = 20;
constexpr int NoteHeads = 7;
constexpr int Dots = 8;
constexpr int Tuplets = 9;
constexpr int Grace = 10;
constexpr int Ornaments = 11;
constexpr int Accents = 12;
constexpr int Parentheses = 13;
constexpr int OneDot = 8;
constexpr int TwoDots = 35;
constexpr int ThreeDots = 36;
constexpr int GraceUnaccented = 10;
constexpr int GraceAccented = 39;
} // namespace NotesButton

// The palette's state as note entry reads it: the Notes palette's selected
// button, its latched (marked) option buttons and their current indices,
// the Heads palette's selected head and the tuplet settings.
struct NotesPaletteState
{
    // The pressed button and the index it shows (an alternate's when one
    // was chosen from its drop-down).
    int selectedButton = 3;
    int selectedIndex = 3;
    // Button 0 shows index 20: the duration buttons enter rests.
    std::uint8_t restMode = 0;
    std::uint8_t headsLatched = 0;
    // The selected button of the note-head palette.
    int headButton = 0;
    std::uint8_t dotsLatched = 0;
    int dotsIndex = NotesButton::OneDot;
    std::uint8_t tupletLatched = 0;
    // The pending tuplet ratio, and the nested one when nesting is on.
    int tupletActual = 3;
    int tupletNormal = 2;
    std::uint8_t tupletNested = 0;
    int nestedActual = 0;
    int nestedNormal = 0;
    std::uint8_t graceLatched = 0;
    int graceIndex = NotesButton::GraceUnaccented;
    std::uint8_t parenthesesLatched = 0;
    std::uint8_t accentsLatched = 0;
    std::uint8_t ornamentsLatched = 0;
};

// The Notes tool's tuplet settings: program-wide, not saved.
struct TupletSettings
{
    int actual = 3;
    int normal = 2;
    std::uint8_t nested = 0;
    int nestedActual = 3;
    int nestedNormal = 2;
    int bracketStyle = 1;
};
extern TupletSettings gTupletSettings;

// The palette's current state.
NotesPaletteState NotesPalette();

// The value code a duration button's index gives (a quarter for any index
// that is not a duration).
int PaletteDurationCodeOfIndex(int index);
// 0 without the grace button latched, 1 latched unaccented, 3 accented.
int GraceEntryMode();
// 0 while the notes/rests switch (button 0) enters notes, or enters rests
// only while Shift is held; else the mode it enters in: the rests index.
int NotesToolEntryMode();
// Whether the rests mode now on was switched on by holding Shift.
void SetRestsHeldByShift(bool held);
// The middle staff position of a staff of the line count.
int StaffMiddlePosition(int lines);
// Copies the latched palette states into a new note or rest; middle is the
// staff's middle position.
void ApplyNotesPaletteToNote(TimedObject* note, StaffMeasure* staffMeasure, int middle);
