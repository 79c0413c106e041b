/*
 * Writes a key into the clefKey field of a staff's measures and keeps the barlines of their
 * columns in step with it. Callers clear double barlines while the old keys still stand, then
 * write the key, then set double barlines from the new keys, because both barline passes compare
 * the keys as they are at that moment. Each walk along a staff ends at the first missing measure,
 * and a null staff leaves everything unchanged.
 */
#include "signs/KeyCommands.h"

#include "model/MeasureColumn.h"
#include "model/PrototypeTable.h"
#include "model/ScoreDocument.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "notes/SpellingPasses.h"
#include "signs/ClefTable.h"
#include "signs/KeySignatureObject.h"
#include "signs/SignRange.h"
#include "view/ScoreView.h"

namespace
{
constexpr int kKeyCommandsNoKey = 7;
constexpr std::uint8_t kBarlineKindMask = 0x0F;
// Past every tick of a measure.
constexpr int kMeasureEnd = 0x10000;

void SetKey(StaffMeasure* cell, int key)
{
    cell->clefKey =
        static_cast<std::uint16_t>((cell->clefKey & ~StaffMeasure::kKeyMask) |
                                   ((key << StaffMeasure::kKeyShift) & StaffMeasure::kKeyMask));
}

int BarlineKind(const MeasureColumn* column)
{
    return column->barlineByte & kBarlineKindMask;
}

void SetBarlineKind(MeasureColumn* column, int kind)
{
    column->barlineByte = static_cast<std::uint8_t>((column->barlineByte & ~kBarlineKindMask) |
                                                    (kind & kBarlineKindMask));
}

// Compares with the key at the end of the measure before, not its start, so a change inside that
// measure is already counted.
bool StartsNewKey(Staff* staff, int measure)
{
    StaffMeasure* cell = staff->MeasureAt(measure);
    StaffMeasure* before = staff->MeasureAt(measure - 1);
    return cell && before && cell->column && cell->Key() != KeyAtMeasureEnd(before);
}
} // namespace

int KeyAtMeasureEnd(StaffMeasure* cell)
{
    return cell ? cell->KeyAt(kMeasureEnd) : kKeyCommandsNoKey;
}

int SetKeyInMeasures(Staff* staff, int firstMeasure, int tick, int endMeasure, int key,
                     int keepPitches)
{
    int changed = 0;
    for (int m = firstMeasure; staff && m < endMeasure; ++m)
    {
        StaffMeasure* cell = staff->MeasureAt(m);
        if (!cell)
            break;
        // Tested before the tick, so a percussion first measure goes to key 7 even when the range
        // starts partway through it.
        if (IsPercussionClef(cell->Clef()))
        {
            if (cell->Key() != kKeyCommandsNoKey)
                changed = 1;
            SetKey(cell, kKeyCommandsNoKey);
            continue;
        }
        if (m == firstMeasure && tick != 0)
            continue;
        // The pitches have to be taken under the old key: once SetKey has run, the same written
        // notes stand for other sounds.
        if (keepPitches)
            StorePitchesInMeasure(cell);
        if (cell->Key() != key)
            changed = 1;
        SetKey(cell, key);
        if (keepPitches)
            RespellMeasureFromPitches(cell);
    }
    return changed;
}

void ClearKeyChangeBarlines(Staff* staff, int firstMeasure, int lastMeasure)
{
    // Measure 1 has no earlier music to differ from, so the walk starts at measure 2 or later.
    for (int m = firstMeasure < 2 ? 2 : firstMeasure; staff && m <= lastMeasure; ++m)
    {
        StaffMeasure* cell = staff->MeasureAt(m);
        if (!cell)
            break;
        if (cell->column && BarlineKind(cell->column) == kDoubleBarline && StartsNewKey(staff, m))
            SetBarlineKind(cell->column, kSingleBarline);
    }
}

void SetKeyChangeBarlines(Staff* staff, int firstMeasure, int lastMeasure)
{
    for (int m = firstMeasure < 2 ? 2 : firstMeasure; staff && m <= lastMeasure; ++m)
    {
        StaffMeasure* cell = staff->MeasureAt(m);
        if (!cell)
            break;
        if (cell->column && BarlineKind(cell->column) == kSingleBarline && StartsNewKey(staff, m))
            SetBarlineKind(cell->column, kDoubleBarline);
    }
}

int RemoveRedundantKeyChanges(ScoreView* view, ScoreObject* object)
{
    return RemoveRedundantSignChanges(view, object, ObjectType::KeySignature);
}

