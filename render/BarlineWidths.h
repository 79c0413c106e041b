#pragma once
// How much room the barline that opens a measure takes in the spacing.
#include <cstdint>

class MeasureColumn;
class ScoreDocument;
class ScoreSystem;

struct BarlineMetrics
{
    int thin = 0;  // T
    int thick = 0; // W
    int gap = 0;   // K
};

// A stored gap below this counts as the default gap.
constexpr int kBarlineGapMinimum = 8;
constexpr int kBarlineGapDefault = 32;
// The repeat-dot glyph and its distances from the bars.
constexpr int kRepeatDotGlyph = 185;
constexpr int kRepeatDotsAfterStart = 96;
constexpr int kRepeatDotsRoom = 88;

BarlineMetrics BarlineMetricsOf(const ScoreDocument* document);
BarlineMetrics BarlineMetricsFrom(int thin, int thick, int storedGap);

// Room at the end of the previous measure for a barline of the low code.
int BarlineWidthForCode(const BarlineMetrics& metrics, int lowCode);
// Room at the start of the measure for the repeat dots of the low code.
int BarlineStartSpaceForCode(const BarlineMetrics& metrics, int lowCode, int dotHalfWidth);

// 0 at the system's first measure and for a hidden barline.
int BarlineWidthAtEnd(ScoreDocument* document, const ScoreSystem* system, int measure);
// 0 at the system's first measure, for a hidden barline and past its end.
int BarlineSpaceAtStart(ScoreDocument* document, const ScoreSystem* system, int measure);
// The width for a caller that holds the measure's column (staff 1's cell's, or
// null when there is none). A barline of low code 0 takes no room at
// either end: such a caller may skip them for it (BarlineTakesRoom).
inline bool BarlineTakesRoom(std::uint8_t barlineByte)
{
    return (barlineByte & 0x0F) != 0;
}
int BarlineWidthAtEndOf(ScoreDocument* document, const ScoreSystem* system, int measure,
                        const MeasureColumn* column);
