#pragma once
// Re-timing every column of a document at once, as after a load:
// MeasureColumn::RebuildTimeGaps for columns 1 .. last with the same
// result, but phase 1 (each voice timed, its grace points gathered) and
// the voice ends taken cell by cell, while each cell is at hand, instead
// of walking every column across the staves afterwards.
#include <cstddef>
#include <cstdint>
#include <vector>

class MeasureColumn;
class ScoreDocument;
class TimedObject;

// The ends LongestVoiceEnd and LatestNoteEnd would find in a voice once
// timed, for a column left without gaps; not known when two chords came
// out at one tick (a later walk would then take them as one chord).
struct VoiceEnds
{
    int latest = 0;
    int longest = 0;
    int lastTick = -1;
    bool known = true;

    void Add(int tick, int duration, bool grace)
    {
        const int at = static_cast<std::uint16_t>(tick);
        known = known && at != lastTick;
        lastTick = at;
        latest = at + duration > latest ? at + duration : latest;
        if (!grace)
            longest = at + duration > longest ? at + duration : longest;
    }
};

// Phase 1 of a voice whose notes and rests, the whole of its list in order,
// are at hand as an array, when none is a grace note or in a tuplet: each
// chord's tick as re-timing gives it, and the voice's ends. False, with
// nothing changed, for a voice that needs the walk over its list.
bool TimePlainVoice(TimedObject* const* objects, std::size_t count, VoiceEnds* ends);

// The voices of a cell timed as they were read.
struct CellTimes
{
    static constexpr int kVoices = 4;
    bool timed[kVoices] = {};
    VoiceEnds ends[kVoices];
};

class ColumnRetiming
{
  public:
    ColumnRetiming(ScoreDocument* document, int last);
    ~ColumnRetiming();
    ColumnRetiming(const ColumnRetiming&) = delete;
    ColumnRetiming& operator=(const ColumnRetiming&) = delete;

    // Phase 1 of staff s's cell of measure m, once that cell is complete;
    // staves in order for each column. Voices timed as they were read come
    // with their ends in times.
    void CellDone(int staff, int measure, const CellTimes* times = nullptr);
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
