#pragma once
// The Print dialog with the program's page list, parity and collation, and
// File/Print: the dialog's answers handed to the page loop.
#include "render/Print.h"
#include "win/commdlg.h"

#include <cstdint>

class ScoreDocument;
class ScoreView;

// The Print dialog's state while it is up and what it answered.
struct PrintDialogState
{
    ScoreDocument* document = nullptr;
    int lowestPage = 0;
    int highestPage = 0;
    std::uint8_t parity = 0;
    std::uint8_t listMode = 0;
    int pageList[kMaxListedPages] = {};
    int listCount = 0;
    std::uint8_t collate = 0;
    int collatedCopies = 1;
    bool cancelPressed = false;
    win::PRINTDLGA record;
};
extern PrintDialogState gPrintDialog;
// The folder of the last print file, empty until one was chosen.
extern char gPrintFolder[520];

// The hook of the Print dialog (template 842).
win::UINT_PTR PrintDialogHookProc(win::HWND dialog, win::UINT message, win::WPARAM wParam,
                                  win::LPARAM lParam);
// The abort dialog (841) and the abort procedure a job calls between pages:
// Cancel in the dialog sets gPrintUserAbort and the job is abandoned.
extern bool gPrintUserAbort;
extern win::HWND gPrintAbortDialog;
win::INT_PTR PrintAbortDialogProc(win::HWND dialog, win::UINT message, win::WPARAM wParam,
                                  win::LPARAM lParam);
win::BOOL PrintAbortProc(win::HDC printer, int code);
// Shows the Print dialog for the document; the printer's device context,
// or null when there is no printer or the user cancelled.
win::HDC RunPrintDialog(ScoreDocument* document);
// File/Print: 0 when the job went through, 1 when it was cancelled,
// failed or aborted.
int PrintScore(ScoreView* view);
