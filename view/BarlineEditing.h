#pragma once
// The view's side of barline editing: drags of a barline and its spacing
// handles, the barline menu and keys, inserting and deleting measures at a
// barline, registered with the model at start-up.
class ScoreDocument;

// Registers the editing with the measure columns.
void RegisterBarlineEditing();

// The measure just inserted at m takes its number: one after the measure
// before it (and the measures after it follow on), or for a first measure
// one before following, the number the first measure had (1 and 0 stay,
// the measures after it renumbered from there).
void NumberInsertedMeasure(ScoreDocument* document, int m, int following);
