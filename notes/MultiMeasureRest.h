#pragma once
// Multi-measure rests: a run of empty measures kept as its first measure,
// whose column counts the measures it stands for. Checking a run, merging
// and expanding it, the automatic merge of part extraction, and drawing.
#include "win/dialog.h"

class ScoreDocument;
class ScoreSystem;
class ScoreView;
class StaffMeasure;

// The largest extra-measure count a column holds.
constexpr int kMostExtraMeasures = 255;

// Why the last emptiness check or run scan stopped ("" when it did not).
const char* MultiMeasureRestMessage();

// 1 when the staff measure may join a run that starts at firstIndex, else
// 0 with the reason in MultiMeasureRestMessage.
int CheckMeasuresEmpty(StaffMeasure* staffMeasure, int measureIndex, int firstIndex);

// Tells every object attached to a staff measure or to a note or rest that
// measures from..to were inserted (removed 0) or deleted (removed 1).
void NotifyMeasureEdit(ScoreDocument* document, int from, int to, int removed);

// The last measure of the run that can start at first (first - 1 when the
// first measure itself cannot), the reason of the stop kept.
int ScanMultiMeasureRun(ScoreDocument* document, int first);

// Merges measures first..last into first (their counts added); 1 when
// done. The view must stand on first's page and system.
int MergeMeasuresIntoRest(ScoreView* view, int first, int last);
// Gives the count-k measure back its k measures; 0 (nothing changed) when
// the measures cannot be inserted.
int ExpandMultiMeasureRest(ScoreView* view, int first);

// The command "Multi-measure Rest...".
void MakeMultiMeasureRest(ScoreView* view);

// Joins every run of two or more empty measures between first and last;
// returns the new last index.
int CombineEmptyMeasuresForPart(ScoreDocument* document, ScoreView* view, int first, int last);

win::INT_PTR MultiMeasureRestDlgProc(win::HWND dialog, win::UINT msg, win::WPARAM wParam,
                                     win::LPARAM lParam);

// The bar, its two strokes and the count over a measure whose column
// stands for further measures.
void DrawMultiMeasureRest(StaffMeasure* staffMeasure, ScoreView* view, ScoreSystem* system);
