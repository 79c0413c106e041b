#pragma once
// Editing a column's spacing segments and the widths they give.
#include <cstddef>
#include <cstdint>

class MeasureColumn;
class ScoreDocument;
class ScoreSystem;
struct ViewDrawingState;
struct SpacingSegment;

// Rate of a note of duration code c (log2 of its ticks).
constexpr int DurationRate(int code)
{
    return 3584 - 256 * code;
}
constexpr int CodeOfRate(int rate)
{
    return 14 - (rate >> 8);
}

constexpr int kSpacingRateMin = 4;
constexpr int kSpacingRateMax = 65530;
constexpr int kSetWidthRateMin = 8;

// While one lives, the segment lists that InsertSpacingSegmentMax and
// MergeSpacingSegment write get their new nodes from a buffer of the
// thread instead of the document's pool: a list worked out only to be
// compared and dropped costs the pool nothing. Commit moves the column's
// list into the pool; what is not committed is gone with the scope.
class ScratchSegments
{
  public:
    ScratchSegments();
    ~ScratchSegments();
    ScratchSegments(const ScratchSegments&) = delete;
    ScratchSegments& operator=(const ScratchSegments&) = delete;

    // Whether the node is one of the buffer's.
    static bool Holds(const SpacingSegment* node);
    // Gives the column pool nodes for the buffer's nodes of its list, in
    // order; false when the pool ran out (the list then ends there).
    static bool Commit(MeasureColumn* column);

  private:
    std::size_t outerUsed_;
    bool outerActive_;
};

// Frees every segment at the rate; stores and returns the new head.
SpacingSegment* RemoveSegmentsAtRate(ScoreDocument* document, SpacingSegment* list, int rate,
                                     MeasureColumn* column);
// Weaves a copy of the segment in; overlapped stretches take the larger rate.
void InsertSpacingSegmentMax(MeasureColumn* column, const SpacingSegment* segment);
// Scales the rates over the segment's stretch by newWidth / oldWidth.
void MergeSpacingSegment(MeasureColumn* column, const SpacingSegment* segment, int oldWidth,
                         int newWidth);
// Scales the column's rates so that it becomes about `width` wide.
void SetMeasureWidth(MeasureColumn* column, ViewDrawingState* view, int width, int flag);
// Uniform default spacing for the existing, unlocked columns first..last.
void ResetMeasureSpacing(ScoreDocument* document, int first, int last);

// UpdateMeasureWidth for every measure of the system, then every view's
// layout goes stale; after clef, key and time changes.
void UpdateSystemMeasureWidths(const ScoreSystem* system, ScoreDocument* document);

// The start ratio of the duration fit; a column of length 0 counts as full.
double SpacingStartRatio(int endTick, int length);
// The default rate that spreads `width` evenly over the length; 0 length
// keeps the rate given.
std::uint16_t UniformRate(int width, int length, std::uint16_t current);

struct DurationHistogram
{
    static constexpr int kCodes = 14;
    struct Entry
    {
        std::uint32_t ticks = 0;
        double factor = 1.0;
        std::uint32_t notes = 0;
    };
    Entry entries[kCodes];
};

constexpr double kFitRatioStep = 0.0271;
constexpr double kFitRatioFloor = 0.5229;
constexpr int kShortestNoteRoom = 192;

struct DurationFit
{
    int shortestCode = -1; // -1: no ticks in the histogram
    int shortestRate = 0;
    double unit = 0.0;
    double ratio = 0.0; // the last ratio tried
};

// Fits rates to the histogram's ticks so that they fill `width`, lowering
// the ratio between neighbouring codes until the shortest note gets its
// room; the factors of the longer codes are left in the histogram.
DurationFit FitDurationRates(DurationHistogram* histogram, int width, double startRatio);
// The rate the fit gives a code.
int FittedRate(const DurationFit& fit, const DurationHistogram& histogram, int code);
