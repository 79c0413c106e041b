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

// The range buttons of the clef and key dialogs.
namespace SignRangeButton
{
constexpr int UpToFirstKeyChange = 1130;
constexpr int KeyMeasureOnly = 1131;
constexpr int ToEndOfPiece = 1132;
constexpr int ThroughMeasure = 1133;
constexpr int ThisMeasurePlus = 1135;
constexpr int UpToFirstClefChange = 1143;
constexpr int ClefMeasureOnly = 1144;
} // namespace SignRangeButton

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

// The range a dialog's range button asks for from (measure, tick);
// typedThrough is the measure number typed for "Through measure:",
// typedPlus the count for "This measure plus:". An end past the measure
// count becomes the last measure the document has room for, and the
// measure after the last with notes is at least the start measure.
SignRange RangeOfButton(ScoreDocument* document, int signKind, int button, int staff, int measure,
                        int tick, int typedThrough, int typedPlus);
void ClampRangeToDocument(const ScoreDocument* document, SignRange* range, int measure);

// The range as TransposeRange takes it: the last measure it touches and
// the tick there before which it ends (-1: the whole measure), the
// measure kept below the document's capacity.
int LastMeasureOfRange(const ScoreDocument* document, const SignRange& range, int* lastTick);

// Deletes, on the view's staff, every sign change of the type (clef or key
// signature) whose code repeats what is already in force at its tick;
// 1 when the given object was among them.
int RemoveRedundantSignChanges(ScoreView* view, ScoreObject* object, std::uint32_t type);
