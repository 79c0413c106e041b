#pragma once
// Measures passing between systems and systems between pages, as the
// barline drag and the page-margin frame ask.
class ScoreDocument;
class ScorePage;
class ScoreSystem;
struct ViewDrawingState;

// The system's last count measures go to the following systems (with ctrl
// only to the next system); 1 when done, 0 (a beep) when refused.
int GiveMeasuresToNextSystem(ViewDrawingState* view, ScorePage* page, ScoreSystem* system, int count,
                             int ctrl);
// The system takes count measures from the following systems (with ctrl
// only from the next system); 1 when done, 0 (a beep) when refused.
int TakeMeasuresFromNextSystem(ViewDrawingState* view, ScorePage* page, ScoreSystem* system, int count,
                               int ctrl);
// Each page from this one on passes its last system to the next page with
// systems (one page only: just this one); a page is appended when none
// follows. 1 when a system moved.
int PushSystemsToNextPage(ScoreDocument* document, ViewDrawingState* view, ScorePage* page,
                          int onePageOnly);
// The page takes the first system of the next page with systems, and so on
// down the score; a giver left empty at the end is deleted. 1 when a system
// moved.
int PullSystemsFromNextPage(ScoreDocument* document, ViewDrawingState* view, ScorePage* page,
                            int onePageOnly);
