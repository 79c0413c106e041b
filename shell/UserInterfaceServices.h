#pragma once
// Status bar, hint window, message boxes and the string table, as the player
// uses them.
#include "win/types.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The string-table text of an id (translated when a dictionary language is
// active); an unknown id gives an empty text. Returns the length.
int LoadUiString(int id, char* buffer, std::size_t size);

// A message box owned by the frame, with "Velmora" as caption when none is
// given and the program's icon: only the button set (the low four bits of
// the flags) is kept, the first button is the default. Returns the button
// pressed (1 OK, 2 Cancel, 3 Abort, 4 Retry, 5 Ignore, 6 Yes, 7 No).
int AppMessageBox(const char* text, const char* caption, win::UINT flags);
// Keeps the text of a box for LastMessageBoxText and RecentMessageBoxTexts.
void RecordMessageBoxText(const char* text);
// An error box with the program's name as caption.
void ReportInternalError(const char* text);
// Status bar part 0 to 2.
void SetStatusText(int part, const char* text);
// The hint window with a warning beep.
void ShowHintBeep(const char* text);

// The frame window, which receives the step-entry input's notes.
win::HWND FrameWindow();

// What the services above last showed, for tests of their callers.
const char* LastMessageBoxText();
// The texts of the last few message boxes, oldest first, and a fresh start.
std::vector<std::string> RecentMessageBoxTexts();
void ClearMessageBoxTexts();
// Answers the following message boxes with the button, as a user would,
// through the layer's box handler; 0 removes the answer.
void SetMessageBoxAnswer(int button);
const char* LastStatusText(int part);
// The texts a status part last showed, oldest first, and a fresh start.
std::vector<std::string> RecentStatusTexts(int part);
void ClearStatusTexts();
const char* LastHintText();
