#pragma once
// Growing the measures of a document.
class ScoreDocument;

// Spare staff measures kept above the measure count.
constexpr int kSpareMeasures = 29;

// Makes the document hold at least count measures, creating missing
// staves (the master staff first) and every staff's staff measures up to
// count + kSpareMeasures; never removes any. 1, or 0 when memory runs out.
int SetMeasureCount(ScoreDocument* document, int count);
