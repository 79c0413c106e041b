#pragma once
// The Notes tool's accidental buttons: setting, replacing, removing and
// parenthesising a note's accidental, and what a changed code redoes
// (ties that no longer join equal keys, the column's spacing, the grips).
#include "win/types.h"

class ScoreObject;
class ScoreView;

// Buttons of the NTool palette that edit accidentals.
namespace AccidentalButton
{
constexpr int Parentheses = 13;
constexpr int Natural = 14;
constexpr int Sharp = 15;
constexpr int Flat = 16;
constexpr int DoubleSharp = 37;
constexpr int DoubleFlat = 38;
} // namespace AccidentalButton

// The index the Notes palette's selected button shows (a sharp or flat
// button's current alternate included).
int SelectedAccidentalButton();

// The code a button gives (1..5), 0 for the parentheses button, -1 for
// any other button.
int AccidentalCodeOfButton(int button);

// Gives the note a new code: its accidental object made when missing and
// given the music font's slot, in
// parentheses when the palette's parentheses button is latched, placed
// automatically, then PropagateNoteAccidental. A code outside 1..5 clears
// the note's code; on a rest the code is only cleared. 0 when the
// accidental object cannot be had (the note keeps its old code), else 1.
int SetNoteAccidentalCode(ScoreObject* note, ScoreView* view, int code);
// What must follow a code change; the new code is stored already and the
// old one is given. Ties to notes whose key no longer matches are
// removed, the measure column is respaced with automatic formatting on,
// and every view's grips are marked stale.
void PropagateNoteAccidental(ScoreObject* note, ScoreView* view, int previousCode);

// One press of a button on a note: the parentheses button toggles the
// parentheses of an existing accidental; a code button sets a different
// code, and the same code again takes the parentheses away or, without
// them, removes the accidental. 1 when the note changed.
int ApplyAccidentalButton(ScoreObject* note, ScoreView* view, int button);
// The same for every note of the note's chord, as one undo step; 1 when
// any note changed.
int ApplyAccidentalButtonToChord(ScoreObject* chord, ScoreView* view, int button);

// The accidental buttons' handler (phase 1 only): the tool key toggles
// sharp and double sharp, flat and double flat; a left press on the note
// of the current voice at the view's insertion point (set by the caller
// from the press) applies the selected button as one undo step; anything
// else goes to the edit mouse handler. 1 when the event was handled.
int AccidentalToolHandler(ScoreView* view, int phase, int tool, win::HWND window, win::UINT message,
                          win::WPARAM wParam, win::LPARAM lParam);
