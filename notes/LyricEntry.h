#pragma once
// Typing lyrics onto the score: the Lyric tool, the entry run that moves
// from chord to chord, the lyric editor (dialog 816) and pasted text laid
// out over the following notes.
#include "win/dialog.h"
#include "win/types.h"

#include <cstdint>

class LyricObject;
class ScoreObject;
class ScoreView;
struct SelectionGrip;
struct ToolRecord;

// Results of the lyric editor.
namespace LyricResult
{
constexpr int Keep = 1;      // Enter: keep the syllable, end the run
constexpr int Drop = 2;      // Escape, or Enter on a blank text: end the run
constexpr int Advance = 1339; // keep a non-blank syllable, go to the next chord
constexpr int PastedBlank = 1340;
} // namespace LyricResult

// The keyboard layout in force before the lyric editor switched; 0 while
// no switch is in force.
extern std::uint32_t gInPlacePreviousLayout;
// A paste being laid out over notes: the heap copy of the clipboard's
// text and its next unread character; both null when none.
extern char* gLyricPasteText;
extern char* gLyricPasteCursor;

// Drops a paste in progress.
void EndLyricPaste();

// The entry run from the note: its first syllable (or, with
// gEditedTextObject set, the re-edit of that syllable), then the following
// chords of the voice. 1 when a re-edited syllable was closed with Enter.
int LyricEntryLoop(ScoreView* view, ScoreObject* startNote, int voice);
// One syllable on the note's chord (null: the note under the pointer):
// 0 nothing entered, else the editor's result.
int LyricEntryAt(ScoreView* view, ScoreObject* note);
// The next note of the voice after the served one that takes a syllable:
// later chords of the measure, then at most two measures on (the view
// moves there). Null when none.
ScoreObject* NextLyricTarget(ScoreView* view, ScoreObject* served, int voice);
// Command 42107 on a syllable: edits it in place and goes on along its
// line; 1.
int EditLyricInPlace(LyricObject* lyric, SelectionGrip* grip);

win::INT_PTR InPlaceLyricDlgProc(win::HWND dialog, win::UINT msg, win::WPARAM wParam,
                                 win::LPARAM lParam);
// Sees the editor's messages first: 0 when taken, 1 when they go on to the
// edit control.
int LyricEditProc(win::HWND edit, win::UINT message, win::WPARAM wParam, win::LPARAM lParam);
// The next syllable of the paste into gInPlaceEditText (blanks before it
// skipped, at most the buffer's size); its length, 0 when none is left.
int NextPasteSyllable();

int LyricToolHandler(ScoreView* view, int phase, const ToolRecord* tool, win::HWND window,
                     win::UINT message, win::WPARAM wParam, win::LPARAM lParam);
