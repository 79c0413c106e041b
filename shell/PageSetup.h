#pragma once
// Page setup: paper, orientation, sides and page margins, in the "Set
// Margins for Page" dialog of a page and on the Page Setup page of the
// document property sheets. The dialog works on the document's settings
// copy (previousSettings) and on two working margin frames.
#include "text/PageMarginObject.h"
#include "win/commdlg.h"
#include "win/dialog.h"

#include <cstddef>
#include <cstdint>

class ScoreDocument;
class ScoreView;
struct PrintSettings;
struct SheetPage;

// The working frames: [0] right-hand (or single) pages, [1] left-hand
// pages. rect holds the dialog units (thousandths of an inch, or hundredths
// of a millimetre with "UserUnits"), margins the BCD centimetres.
extern PageMarginObject gPageSetupFrames[2];

// The flags of a page-setup run.
struct PageSetupRun
{
    bool layoutChanged = false;
    bool saveAsDefault = false;
    bool initialised = false;
    // The system dialog's record while the Set Margins dialog runs.
    win::PAGESETUPDLGA* record = nullptr;
    // The frame whose margins the edits show (0 right, 1 left).
    int shownFrame = 0;
    // The frames as loaded: a margin left at its loaded dialog units keeps
    // its centimetres (hundredths of an inch cannot hold every centimetre
    // value, so converting back would move margins nobody touched).
    win::LONG loadedUnits[2][4] = {};
    std::int32_t loadedCm[2][4] = {};
};
extern PageSetupRun gPageSetup;

// "Set Margins..." of a page: the system dialog with template 868 for the
// view's current page; the result of the final apply (0 when nothing was
// left to apply or without a printer).
int RunPageSetup(ScoreView* view);
// Hook of the system dialog, and the Page Setup page's procedure while a
// property sheet runs.
win::UINT_PTR PageSetupHookProc(win::HWND dialog, win::UINT message, win::WPARAM wParam,
                                win::LPARAM lParam);
win::INT_PTR PageSetupPageProc(win::HWND dialog, win::UINT message, win::WPARAM wParam,
                               win::LPARAM lParam);
// The system dialog's sample: little staves in place of text.
win::UINT_PTR PageSetupPaintHook(win::HWND dialog, win::UINT message, win::WPARAM wParam,
                                 win::LPARAM lParam);
// Applies the settings copy and the working frames: one undo step, the
// page extent and the layout follow. 1 when something was applied.
int ApplyPageSetup(ScoreView* view, int keepInfoDC);
// Fills the working frames from the document (the master pages in a
// sheet, the current page otherwise) in the dialog's units.
void LoadPageSetupMargins(ScoreView* view);
// A margin edit in dialog units (the text times 100 for millimetres, 1000
// for inches); `fallback` when the text is not a number from 0 to what
// fits below 100 cm.
int ReadMarginEdit(win::HWND dialog, int control, int metric, int fallback);
// Shows dialog units as a short number: no leading zero, no trailing zeros.
void ShowMarginEdit(win::HWND dialog, int control, int value, int metric);
// The text ShowMarginEdit shows for a value.
void FormatMarginValue(int value, int metric, char* text, std::size_t size);
// Fills the paper combo box from the paper table; rows the printer does not
// report are marked "*", envelopes it does not report are left out. False
// when the printer's paper codes cannot be had.
bool FillPaperList(ScoreDocument* document, win::HWND dialog, const PrintSettings* settings);
// The sample page of the property-sheet page.
void DrawPageSample(ScoreDocument* document, win::HWND dialog);

// The Page Setup page of the property sheets.
extern SheetPage gPageSetupSheetPage;
