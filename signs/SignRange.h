#pragma once
// The stretch of measures over which a clef, key or time signature is in
// force from a starting point, and whether any notes lie in it.
#include <cstdint>

class ScoreDocument;
class ScoreObject;
class ScoreView;

namespace SignKind
{
constexpr int Clef = 0;
constexpr int Key = 1;
constexpr int Time = 2;
} // namespace SignKind

namespace SignRangeKind
{
constexpr int UpToNextChange = 0;
constexpr int UpToEndMeasure = 1;
constexpr int ToEndOfPiece = 2;
} // namespace SignRangeKind

struct SignRange
{
    std::int32_t notesFound = 0;
    // The first measure index not in the range; 0 while not computed.
    std::int32_t endMeasure = 0;
    // 0, or the tick in the end measure where a sign change ends the range.
    std::int32_t endTick = 0;
    std::int32_t afterLastWithNotes = 0;
};

// Kept between the keyboard steps of the clef, key and time tools; a step
// command clears endMeasure so that the next step computes it afresh.
extern SignRange gSignRange;

// endMeasure is used by UpToEndMeasure only. A staff without a staff
// measure at the start gives {0, count + 1, 0, measure}.
SignRange FindSignRange(ScoreDocument* document, int signKind, int rangeKind, int staff,
                        int measure, int tick, int endMeasure);

// Deletes, on the view's staff, every sign change of the type (clef or key
// signature) whose code repeats what is already in force at its tick;
// 1 when the given object was among them.
int RemoveRedundantSignChanges(ScoreView* view, ScoreObject* object, std::uint32_t type);
