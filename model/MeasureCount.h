#pragma once
// The count, capacity and numbering of a document's measures.
#include <cstddef>

class MeasureColumn;
class ScoreDocument;
class StaffMeasure;

// The capacity grows to the new count plus this: 28 spare measures beyond
// the last one, plus the template measure at index 0.
constexpr int kSpareMeasures = 29;

// Makes the document hold at least count measures, creating missing
// staves (the master staff first) and every staff's staff measures up to
// count + kSpareMeasures; never removes any. 1, or 0 when memory runs out.
int SetMeasureCount(ScoreDocument* document, int count);
// The same for a score that only grows at its end (an import adding a
// measure at a time): the columns' chain stands as the last count made
// it, so only the new columns are linked on, not the whole chain.
int AppendMeasureCount(ScoreDocument* document, int count);
// The pool bytes SetMeasureCount takes for a new document of staffCount
// staves (the master staff besides) and count measures: staves, their
// measure arrays, staff measures and columns.
std::size_t MeasureFramePoolBytes(int staffCount, int count);

// Numbers the spare columns after the last measure, gives the spare staff
// measures their predecessors' clef, key and time, and chains every column
// in index order. Returns the capacity, or 0 when the last measure has no
// column.
int RenumberMeasures(ScoreDocument* document);
// The same where the columns before index `from` and their chain are known
// to be as they were: only the chain from there on is relinked.
int RenumberMeasuresAfter(ScoreDocument* document, int from);

// Gives a measure a new number and carries the change forward until a
// number set by hand.
void RenumberMeasuresFrom(ScoreDocument* document, int measure, int number);
// The numbering half of RenumberMeasuresFrom, without the rest of
// RenumberMeasures.
void CarryMeasureNumbersFrom(ScoreDocument* document, int measure, int number);

// The column's copy of its predecessor: gaps, rate, number and index words,
// lengths and width; flag bytes cleared, lists emptied (not freed).
int CopyColumnSettings(MeasureColumn* column, const MeasureColumn* previous);

// The column of a measure index (through the master staff), or null.
MeasureColumn* ColumnAt(ScoreDocument* document, int index);
