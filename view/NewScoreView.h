#pragma once
// Documents and their views: new scores, opened scores and imports get
// their document, first view and window here; further views of a
// document, the active view's switch, closing, titles and the hidden
// score-clipboard document.
#include "model/DocumentSettings.h"
#include "win/types.h"

#include <cstddef>

class ScoreDocument;
class ScoreView;

// The title a window shows is its document's path cut to this length.
constexpr int kWindowTitleLength = 40;

// A document in a pool of its own with its first view. With a name the
// document keeps undo shadows, is titled (MakeUntitledName for "untitled_"
// names), joins the view list and, while the frame's MDI client exists,
// gets its MDI child window; without one it has no undo, no title and no
// window (the score-clipboard document). Null when the document cannot be
// made or lacks its last staff or first system.
ScoreView* NewScoreView(const DocumentSettings& settings, const char* name);
// Another view of the view's document in a new window, shown unless
// keepHidden; null when it cannot be made.
ScoreView* OpenAnotherView(ScoreView* view, int keepHidden);
ScoreView* OpenSecondView(ScoreView* source, const char* title);

// The hidden score-clipboard document (a view without a window) of the
// staff and measure counts, replacing any earlier one; and its release.
ScoreView* CreateClipboardScore(int staffCount, int measureCount);
void DestroyClipboardScore();
extern ScoreView* gClipboardView;
// The view the score clipboard's contents were taken from, or null.
extern ScoreView* gClipboardSourceView;

// 1 when the window is closed or is no score window, 0 when the user kept
// it open (the save question was cancelled, or playback runs).
int CloseViewWindow(win::HWND window);
// Closes a view without asking: through its window when it has one, else
// the view (and with its last view the document) is torn down at once.
void CloseViewWindow(ScoreView* view);
// The teardown half of closing: 1 when a view had the window, else 0.
int DestroyViewWindow(win::HWND window);
// Makes the view current when its window becomes the active child; the
// view that is current afterwards.
ScoreView* ActivateView(ScoreView* view, ScoreView* previous);
// MDI-activates the window unless the active child is a score window that
// already shows it.
void ActivateScoreWindow(win::HWND window);

// The name, with "_n" appended when it begins with "untitled_" (any case):
// one more than the highest number an open document of that name uses.
void MakeUntitledName(const char* name, char* out, std::size_t size);
// The path cut to at most maximum characters: "X:\...\rest" keeping whole
// folders where it can, else "..." and the end of the path. The length.
int ShortenPath(const char* path, char* out, std::size_t size, int maximum);
// Titles the document's windows again: the first alone, the others
// "(1)", "(2)" ... in the order of the numbers they showed.
void RetitleDocumentViews(ScoreDocument* document);
// Gives the document a new title (a copy in its pool), outside the undo
// history.
void SetDocumentTitle(ScoreDocument* document, const char* title);
