#pragma once
// The in-place text editor (dialog 816): a borderless edit that opens where
// the user clicked, shows the text at its size in the view and grows with
// it. Text lines are typed and edited in it; lyrics use it through their
// own editor procedure.
#include "win/dialog.h"
#include "win/types.h"

#include <cstddef>
#include <cstdint>

class ScoreView;
class TextBearingObject;

// The text being typed: the edit's limit and the buffer's size agree.
constexpr int kInPlaceEditLimit = 1023;
constexpr std::size_t kInPlaceEditTextSize = kInPlaceEditLimit + 1;
extern char gInPlaceEditText[kInPlaceEditTextSize];
extern win::HWND gInPlaceEdit;
extern std::uint8_t gInPlaceEditing;

// The lyric side of EditTextInPlace, set by the lyric editor when lyrics
// are built: its dialog procedure, its font and its auto-format option.
// While no lyric editor is registered a lyric is not edited (result 2).
struct LyricInPlaceEditor
{
    win::DLGPROC proc = nullptr;
    const struct FontChoice* font = nullptr;
    bool autoFormat = false;
};
extern LyricInPlaceEditor gLyricInPlaceEditor;

// 1 when the text holds a character above the blank or any byte from 128
// up; 0 for null, empty or blank text.
int IsNonBlankText(const char* text);

// The largest extent of the characters 33 to 127 in the DC's font ('W'
// when none measures).
void MaxCharExtent(win::HDC dc, win::SIZE* out);

// Sizes and places the editor for gInPlaceEditText in gInPlaceEditFont:
// centred on the cursor position kept at opening, top at that y less the
// font's ascent and the edit's top offset.
void FitInPlaceEditToText(ScoreView* view, win::HWND dialog);
// The size FitInPlaceEditToText gives for a text width, the font's height
// and maximum character width and the edit's formatting offsets.
win::SIZE InPlaceEditSize(int textWidth, int fontHeight, int maxCharWidth, int leftOffset,
                          int topOffset);
// The opening of dialog 816 over gEditedTextObject: the edit's text,
// font, status text, subclass (with the flags), size, caret and pointer.
void InitInPlaceEditor(win::HWND dialog, ScoreView* view, int imeFlags);
// The lyric editor's result for a pasted syllable that was blank.
constexpr int kLyricPastedBlank = 1340;
// Gives the keyboard focus back to the open editor.
void FocusInPlaceEdit();

// The text an EN_MAXTEXT paste may insert: the clipboard's bytes up to the
// first zero, cut so that the edit's text stays within the limit, never
// inside a double-byte character of the charset. Room is what the edit
// still takes.
std::size_t PasteLengthThatFits(const char* text, std::size_t length, std::size_t room, int charset);

win::INT_PTR InPlaceEditDlgProc(win::HWND dialog, win::UINT msg, win::WPARAM wParam,
                                win::LPARAM lParam);

// Edits an existing text line (or a lyric, through the registered lyric
// editor) in place: 0 when the object has no grip in the view, 2 when
// cancelled or the edit font cannot be made, else the editor's result.
int EditTextInPlace(TextBearingObject* object, ScoreView* view);

// The text-line side of typing a new object in place: runs dialog 816 over
// gEditedTextObject at the view's insertion point; the dialog's result.
int RunInPlaceEditor(ScoreView* view);
