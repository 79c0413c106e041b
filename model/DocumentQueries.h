#pragma once
// Pages, systems and columns of a measure, read from the document alone.
class MeasureColumn;
class ScoreDocument;
class ScorePage;
class ScoreSystem;

// The column of a measure on the master staff; cell 0's beyond the capacity.
MeasureColumn* MasterColumnOf(ScoreDocument* document, int measure);
ScoreSystem* SystemOfMeasureOnPage(ScoreDocument* document, ScorePage* page, int measure);
// The music page (with systems) whose range holds the measure, searched
// backward then forward from start (the first page when null).
ScorePage* FindMusicPageOfMeasure(ScoreDocument* document, ScorePage* start, int measure);
ScorePage* PageOfMeasure(ScoreDocument* document, int measure);
int PageIndexOfMeasure(ScoreDocument* document, int measure);
ScorePage* PageByIndex(ScoreDocument* document, ScorePage* start, int index);
