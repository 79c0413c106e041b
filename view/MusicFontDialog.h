#pragma once
// The Select Music Font dialog of the Text menu.

class ScoreView;

// Runs the dialog on the view's document; a record other than the
// document's current one is set up and the views sharing its pages are
// repainted. 1 when the font changed.
int SelectMusicFontCommand(ScoreView* view);
