#pragma once
// Going to a page or a measure by the number the user sees, finding a
// page and a measure, and repeating the last find.
#include "win/dialog.h"

#include <string>

class ScoreDocument;
class ScoreView;

// The first measure index from start to the measure count, then from 1,
// whose displayed range (its number and the measures its multi-measure
// rest covers) holds the number; 0 when none does.
int FindMeasureByNumber(ScoreDocument* document, int number, int start);
// "(1 - %d)" with the count, translated only when the translation has the
// same conversions.
std::string RangeText(int count);

void GoToPageCommand(ScoreView* view);
void GoToMeasureCommand(ScoreView* view);
void FindMeasureAndPageCommand(ScoreView* view);
// Page number and measure number, 0 for none.
void FindMeasureAndPage(ScoreView* view, int pageNumber, int measureNumber);
// 1 when shown, 0 when the index is past the page count.
int ShowFoundPage(ScoreView* view, int pageIndex);
void RepeatFind(ScoreView* view);

win::INT_PTR GoToPageDlgProc(win::HWND dialog, win::UINT msg, win::WPARAM wParam,
                             win::LPARAM lParam);
win::INT_PTR GoToMeasureDlgProc(win::HWND dialog, win::UINT msg, win::WPARAM wParam,
                                win::LPARAM lParam);
win::INT_PTR FindMeasurePageDlgProc(win::HWND dialog, win::UINT msg, win::WPARAM wParam,
                                    win::LPARAM lParam);
