#pragma once
// Re-timing every column of a document at once, as after a load:
// MeasureColumn::RebuildTimeGaps for columns 1 .. last with the same
// result, but phase 1 (each voice timed, its grace points gathered) and
// the voice ends taken cell by cell, while each cell is at hand, instead
// of walking every column across the staves afterwards.
#include <vector>

class MeasureColumn;
class ScoreDocument;

class ColumnRetiming
{
  public:
    ColumnRetiming(ScoreDocument* document, int last);
    ~ColumnRetiming();
    ColumnRetiming(const ColumnRetiming&) = delete;
    ColumnRetiming& operator=(const ColumnRetiming&) = delete;

    // Phase 1 of staff s's cell of measure m, once that cell is complete;
    // staves in order for each column.
    void CellDone(int staff, int measure);
    // Phase 1 of every cell not yet done, then the rest of each column.
    void Finish();

  private:
    struct Column
    {
        MeasureColumn* column = nullptr;
        // The column's own index, kept here: reading it from the column at
        // every cell would wait on memory once per cell.
        int index = 0;
        int latest = 0;
        int longest = 0;
        int stavesDone = 0;
        bool complete = true;
    };
    // The table of the last retiming, kept for the next: a large score's
    // then costs no fresh pages.
    static std::vector<Column>& Kept();

    ScoreDocument* document_;
    std::vector<Column> columns_;
};
