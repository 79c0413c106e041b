#pragma once
// The "Place Text Block" dialog (509) and the "Staff Label" dialog (897),
// and the Paste Text command.
#include "win/dialog.h"
#include "win/types.h"

#include <cstdint>
#include <string>

class ScoreView;
class TextObject;

// The working copy the open dialog edits; copied back on OK.
extern TextObject* gTextBlockWorkCopy;
// The keyboard layout that was active before the dialog chose the text's.
extern std::uint32_t gSavedKeyboardLayout;

win::INT_PTR TextBlockDlgProc(win::HWND dialog, win::UINT msg, win::WPARAM wParam,
                              win::LPARAM lParam);
// Makes the working copy of gEditedTextObject and fills the controls;
// false when no copy can be made.
bool InitTextBlockDialog(ScoreView* view, win::HWND dialog);
// Runs dialog 509 (897 for a staff label) over gEditedTextObject: IDOK or
// IDCANCEL.
int RunTextBlockDialog(ScoreView* view, bool label);

// Paste Text: two lines or more make a text block, one line a text line.
// 0 when the clipboard holds no text, else 1.
int PasteClipboardText(ScoreView* view);
// Lines of a block end in a carriage return and a line feed: a line feed
// alone gains its carriage return.
std::string WithCarriageReturns(const std::string& text);
