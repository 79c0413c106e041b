#pragma once
// Inserting and deleting measures in every staff at once.
class ScoreDocument;
class ScoreView;

// Inserts count empty measures (at least 1) at index at, 1 <= at <= the
// measure count + 1; they copy the clef, key and time of the measure before
// them. 1 on success, 0 when refused or when the count could not be raised.
int InsertMeasures(ScoreDocument* document, int at, int count);

// Deletes measures first to last in every staff, 1 <= first <= last <= the
// measure count, keeping at least one measure; the numbers after them are
// carried forward. 1 on success, 0 (nothing changed) when refused.
int DeleteMeasures(ScoreDocument* document, ScoreView* view, int first, int last);
