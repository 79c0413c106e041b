#pragma once
// Spacing a measure by the durations of its notes, and respacing it.
#include "render/SpacingSegments.h"

#include <cstdint>

class MeasureColumn;
struct ViewDrawingState;

// Format flag bits of the document's spacing.
constexpr std::uint16_t kEngraverSpacing = 0x01;
constexpr std::uint16_t kSpreadSpaceChanges = 0x08;

// Builds the column's segment list from the chords of every voice and
// staff (each chord's duration at its duration rate, the larger rate where
// voices overlap, the rest of a short voice as one segment) and counts the
// chords per duration code. Returns the end tick of the music, 0 when a
// chord has no usable duration code.
std::uint16_t ProportionalSpacing(MeasureColumn* column, DurationHistogram* histogram);

constexpr int kRespaceUnchanged = 0;
constexpr int kRespaceChanged = 1;
constexpr int kRespaceSpread = 2;

// Respaces the column in the document's spacing style: unchanged (the old
// spacing kept), changed, or changed with the width change to be spread
// over the system. Without freeOld the old segment list is left to the
// caller.
int RespaceMeasureColumn(MeasureColumn* column, ViewDrawingState* view, int freeOld);

// Whether two rates give the same spacing over n steps: k * a and k * b
// agree above their low 8 bits for every k in 1 .. n.
bool RatesAgreeCoarsely(int a, int b, int n);
