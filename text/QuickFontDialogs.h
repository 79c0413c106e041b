#pragma once
// The QuickFonts of a document edited as a whole: dialog 819 "Setup
// QuickFonts" and the "Fonts" page (626) of the document's property sheet,
// which also chooses the music font and the chord definition file.
#include "render/Fonts.h"
#include "win/dialog.h"
#include "win/types.h"

#include <cstdint>

class ScoreDocument;
class ScoreView;
struct SheetPage;

constexpr int kQuickFontWorkEntries = 64;
// The QuickFont whose change refits the lyric lines.
constexpr int kLyricQuickFont = 4;
// The file name shown on the Fonts page is cut to this many characters.
constexpr int kShownChordFileLength = 40;

// The entries the dialogs edit, one per QuickFont slot, each registered as
// a WinFont so that it is edited like one; an entry's `spare` byte marks it
// changed. Null while no dialog is open.
extern FontChoice* gQuickFontWorkTable;
extern int gCurrentQuickFontEntry;
extern std::uint8_t gQuickFontsChanged;
extern std::uint8_t gSaveQuickFontPreferences;
// The chord definition file the Fonts page shows.
extern char gChordFileName[520];

// Fills the work table from the document's QuickFonts (their stored names
// with storedNames); false when it cannot be allocated.
bool OpenQuickFontWorkTable(ScoreDocument* document, bool storedNames);
void FreeQuickFontWorkTable();
// Slots 0-18 take the built-in QuickFonts (name and font), marked changed;
// the other slots keep theirs.
void ResetQuickFontWorkTable();
// The changed entries become the document's QuickFonts (the lyric lines
// refitted when the lyric QuickFont changed); the number of slots changed.
int ApplyQuickFontWorkTable(ScoreView* view);
// The document's QuickFonts become the program's defaults and are saved.
void SaveDocumentQuickFontsAsDefaults(ScoreDocument* document);

// The chord file name as the Fonts page shows and stores it: "VL Default"
// for the built-in set's file, else the name (shown cut to 40 characters).
void ShownChordFileName(const char* name, char* out, int size);

// Dialog 819 for the view's document: 1 after OK, else 2.
int RunSetupQuickFontsDialog(ScoreView* view);
win::INT_PTR QuickFontsDlgProc(win::HWND dialog, win::UINT msg, win::WPARAM wParam,
                               win::LPARAM lParam);
win::INT_PTR FontsPageProc(win::HWND page, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam);
extern SheetPage gFontsSheetPage;
