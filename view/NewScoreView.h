#pragma once
// Making and closing the document of a view: new scores, opened scores
// and imports all get their document and first view here.
#include "model/DocumentSettings.h"

#include <cstddef>

class ScoreView;

// A document in a pool of its own with its first view, linked into the
// view list. With a name the document keeps undo shadows and is titled
// (MakeUntitledName for "untitled_" names); without one it has no undo
// and no title. Null when the document cannot be made.
// PENDING: the score view also creates its MDI child window and makes
// page 1 current in the page bar.
ScoreView* NewScoreView(const DocumentSettings& settings, const char* name);
// The name, with "_n" appended when it begins with "untitled_" (any case):
// one more than the highest number an open document of that name uses.
void MakeUntitledName(const char* name, char* out, std::size_t size);
// Gives the document a new title (a copy in its pool), outside the undo
// history.
class ScoreDocument;
void SetDocumentTitle(ScoreDocument* document, const char* title);
// Closes the view; the document goes with its last view.
// PENDING: the window is destroyed with it once views have windows.
void CloseViewWindow(ScoreView* view);
