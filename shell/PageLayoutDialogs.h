#pragma once
// The score view's page dialogs: "Set Page Number" renumbers pages from the
// current one, "Page Layout and Formatting" sets systems per page, measures
// per system and the separations and lays the score out again.
#include "render/Pagination.h"
#include "win/dialog.h"

class ScoreView;
struct DocumentSettings;
struct SheetPage;

// The range choices of Set Page Number (their radio ids).
constexpr int kRenumberToEnd = 2081;
constexpr int kRenumberToNextSetting = 2082;
constexpr int kRenumberUpToPage = 2096;

// The pages from the view's current page take the numbers n, n + 1, ... up
// to the stop the range gives, in one undo step. 1 when the dialog may
// close, 0 when it stays open (n below 1). An up-to number that is not
// found says so and changes nothing.
int RenumberPages(ScoreView* view, int newNumber, int range, int upToNumber);

win::INT_PTR SetPageNumberDlgProc(win::HWND dialog, win::UINT msg, win::WPARAM wParam,
                                  win::LPARAM lParam);
win::INT_PTR PageLayoutDlgProc(win::HWND dialog, win::UINT msg, win::WPARAM wParam,
                               win::LPARAM lParam);

// The bytes of the settings that the layout dialogs edit (measures and
// systems per page, the separations, the template page and the staves of a
// new score).
void CopyLayoutSettings(const DocumentSettings& from, DocumentSettings* to);
// Fills the Page Layout and Formatting dialog (and the Page Layout page)
// for the view's current page.
void InitPageLayoutDialog(ScoreView* view, win::HWND dialog);
// OK of the dialog: stores the checked values, lays the score out again
// and, with "Set default for new pages", makes them the defaults.
void ApplyPageLayoutDialog(ScoreView* view, win::HWND dialog);
// The request the last OK handed to the pagination.
const PaginationOptions& LastLayoutRequest();

// Run from the view (commands 42119 and 40178); 1 for OK, else 2.
int RunSetPageNumberDialog(ScoreView* view, win::HWND owner);
int RunPageLayoutDialog(ScoreView* view);

// "Page Layout", the property-page form of the dialog: Apply does what OK
// does and the sheet stays open. The first page of the New Documents sheet.
win::INT_PTR PageLayoutPageProc(win::HWND page, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam);
extern SheetPage gPageLayoutSheetPage;
