#pragma once
// The x that a measure column's spacing gives its ticks, and the call that
// settles a column's width from its spacing.
#include <cstdint>

class MeasureColumn;

// x of a tick from the measure's tick origin: ticks inside a segment at its
// rate, the others at the column's default rate, each piece truncated;
// 0 for a tick at or past the column's length. The last answer is cached.
std::uint16_t BeatToX(const MeasureColumn* column, int tick);
// Forgets BeatToX's cached answer; after every change of a column's spacing.
void ClearBeatToXCache();

// The calls that settle a column's spacing, which layout registers with the
// object kinds: every program that makes objects has them.
class ColumnSpacingHooks
{
  public:
    virtual ~ColumnSpacingHooks() = default;
    // Merges and drops segments and stores the width the spacing gives; the
    // default leaves the column as it is and returns its width.
    virtual std::uint16_t UpdateMeasureWidth(MeasureColumn* column);
};

// The registered hooks, or the defaults.
ColumnSpacingHooks& ColumnSpacingCalls();
// Registers the hooks (null restores the defaults); returns the former.
ColumnSpacingHooks* SetColumnSpacingHooks(ColumnSpacingHooks* hooks);
