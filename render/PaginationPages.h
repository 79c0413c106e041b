#pragma once
// Inserting and deleting pages, and the logic of the Insert Pages and
// Delete Pages dialogs.
class ScoreDocument;
class ScorePage;
struct ViewDrawingState;

// Deletes one page with its measures; 1 when deleted. The master pages
// (index below 0) are never deleted, nor a page without a predecessor.
int DeletePage(ScoreDocument* document, ViewDrawingState* view, ScorePage* page);
// Deletes count pages from the view's current page on; the number deleted.
int DeletePages(ScoreDocument* document, ViewDrawingState* view, int count);
// The number of pages deleted at the end of the score.
int DeleteEmptyTrailingPages(ScoreDocument* document, ViewDrawingState* view);
// Inserts count pages before or after the current page, blank ones (no
// systems, no measures) when asked; the number inserted.
int InsertPages(ScoreDocument* document, ViewDrawingState* view, ScorePage* current, int count, int after,
                int blank);

// The Delete Pages dialog (814): the "through" field runs from the current
// page's number to the last number of the ascending run starting there.
int DeletePagesThroughLimit(ViewDrawingState* view);
// The field stepped by delta within those bounds.
int StepDeletePagesThrough(ViewDrawingState* view, int value, int delta);
// Pages from the current one through the page numbered `through`; the
// current page alone when no later page has that number.
int DeletePagesCount(ViewDrawingState* view, int through);

enum class DeletePagesOutcome
{
    Cancelled,   // the dialog closes with 2
    RefusedAll,  // the hint and message shown, the dialog stays open
    Declined,    // the user answered No: closes with 2
    Deleted,     // closes with 1
};
// OK in the dialog; `confirm` answers "Remove pages and their contents?".
DeletePagesOutcome DeletePagesDialogOk(ViewDrawingState* view, int through, bool (*confirm)());

// The Insert Pages dialog (822): the count runs from 1 to 42.
constexpr int kMaxInsertedPages = 42;
// OK in the dialog: inserts inside one edit step; 1 when it closes with 1.
int InsertPagesDialogOk(ViewDrawingState* view, int count, int after, int blank);
