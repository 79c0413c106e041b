#include "signs/TimeSignatureDialog.h"

#include "model/MeasureColumn.h"
#include "model/ScoreDocument.h"
#include "model/StaffMeasure.h"
#include "signs/TimeSignature.h"
#include "view/ViewLocation.h"

#include <algorithm>

TimeSignatureDlgUser gTimeSignatureDlgUser = nullptr;

namespace
{
constexpr int kUnitMin = 7;
constexpr int kUnitMax = 12;
// The beats spin keeps a measure within 16 whole notes and 32 beats.
constexpr int kBeatsSpinLimit = 65536;
constexpr int kUnitSpinLimit = 65535;
constexpr int kMostBeats = 32;

int DisplayedNumber(ScoreDocument* document, int measure)
{
    const MeasureColumn* column = MasterColumnOf(document, measure);
    return column ? column->displayedNumber : measure;
}

bool HoldsNumber(const MeasureColumn* column, int number)
{
    return column && number >= column->displayedNumber &&
           number <= column->displayedNumber + column->extraMeasures;
}

int CurrentMeasure(const TimeSignatureDlgValues& values)
{
    return values.opened.measureIndex;
}
} // namespace

namespace pending
{
int StepSpinFieldLimited(int* value, int down, int lower, [[maybe_unused]] int warnAtLower,
                         int upper)
{
    if (!value)
        return lower;
    const int v = *value + (down ? -1 : 1);
    if (v > upper)
        return upper;
    if (v < lower)
        return lower;
    *value = v;
    return v;
}
} // namespace pending

void StepBeatUnit(int* beats, int* unit, int code)
{
    int u = *unit + (code == kSpinUp ? 1 : -1);
    // Stops at the lowest unit shown, so that any typed beats end the loop.
    while (u > kUnitMin && *beats > (kUnitSpinLimit >> std::min(u, 16)))
        --u;
    *unit = std::clamp(u, kUnitMin, kUnitMax);
}

void TimeSignatureDlgOpen(ScoreView* view, TimeSignatureDlgValues* values)
{
    if (!values)
        return;
    *values = TimeSignatureDlgValues{};
    if (!view)
        return;
    SaveViewLocation(&values->opened, view);
    if (const StaffMeasure* cell = view->location.staffMeasure)
    {
        values->beats = cell->beats;
        values->unit = cell->beatShift;
        values->common = (cell->clefKey & StaffMeasure::kSymbolTime) ? 1 : 0;
    }
    values->commonEnabled = KeepsCommonFlag(values->beats, values->unit);
    values->unitGlyph = BeatUnitGlyph(values->unit);
    values->range = TimeDlgId::UpToChange;
    values->plus = 0;
    values->through = DisplayedNumber(view->document, view->location.measureIndex);
}

void TimeSignatureDlgScroll(ScoreView* view, TimeSignatureDlgValues* values, int scrollBar,
                            int code)
{
    if (!values)
        return;
    ScoreDocument* document = view ? view->document : nullptr;
    const int down = code == kSpinDown;
    switch (scrollBar)
    {
    case TimeDlgId::BeatsScroll:
        pending::StepSpinFieldLimited(
            &values->beats, down, 1, 0,
            std::min(kBeatsSpinLimit >> std::clamp(values->unit, 0, 16), kMostBeats));
        break;
    case TimeDlgId::UnitScroll:
        StepBeatUnit(&values->beats, &values->unit, code);
        values->unitGlyph = BeatUnitGlyph(values->unit);
        break;
    case TimeDlgId::PlusScroll:
        if (document)
            pending::StepSpinFieldLimited(&values->plus, down, 1, 0,
                                          document->measureCount - CurrentMeasure(*values));
        break;
    case TimeDlgId::ThroughScroll:
        if (document)
            pending::StepSpinFieldLimited(&values->through, down,
                                          DisplayedNumber(document, CurrentMeasure(*values)), 0,
                                          DisplayedNumber(document, document->measureCount));
        break;
    default:
        return;
    }
    values->commonEnabled = KeepsCommonFlag(values->beats, values->unit);
}

void TimeSignatureDlgEdited(TimeSignatureDlgValues* values, int edit)
{
    if (!values)
        return;
    if (edit == TimeDlgId::Plus)
        values->range = TimeDlgId::MeasurePlus;
    else if (edit == TimeDlgId::Through)
        values->range = TimeDlgId::ThroughMeasure;
}

int TimeSignatureDlgRangeEnd(ScoreView* view, const TimeSignatureDlgValues& values)
{
    ScoreDocument* document = view ? view->document : nullptr;
    if (!document)
        return -1;
    const int current = CurrentMeasure(values);
    const int count = document->measureCount;
    const int last = document->measureCapacity - 1;
    switch (values.range)
    {
    case TimeDlgId::ThisMeasure:
        return current;
    case TimeDlgId::ToEnd:
        return last;
    case TimeDlgId::MeasurePlus:
    {
        // A negative count would end the range before it starts.
        const int end = current + std::max(values.plus, 0);
        return end >= count ? last : end;
    }
    case TimeDlgId::ThroughMeasure:
    {
        // A number at or before the current measure's means this measure,
        // not the rest of the piece.
        const MeasureColumn* here = MasterColumnOf(document, current);
        if (here && values.through <= here->displayedNumber + here->extraMeasures)
            return current;
        for (int m = current + 1; m < count; ++m)
            if (HoldsNumber(MasterColumnOf(document, m), values.through))
                return m;
        return last;
    }
    default:
        return -1;
    }
}

int TimeSignatureDlgOk(ScoreView* view, TimeSignatureDlgValues* values)
{
    if (!view || !view->document || !values)
        return 0;
    ViewLocation opened = values->opened;
    RestoreViewLocation(&opened);
    const int end = TimeSignatureDlgRangeEnd(view, *values);
    if (values->range == TimeDlgId::MeasurePlus && end == view->document->measureCapacity - 1)
        values->range = TimeDlgId::ToEnd;
    ViewLocation saved;
    SaveViewLocation(&saved, view);
    const int done = ChangeBeatsPerMeasure(view, values->beats, values->unit, values->common, end);
    RestoreViewLocation(&saved);
    return done ? kDialogOk : 0;
}

int TimeSignatureDlgCancel(ScoreView* view, TimeSignatureDlgValues* values)
{
    if (view && values)
    {
        ViewLocation opened = values->opened;
        RestoreViewLocation(&opened);
    }
    return kDialogCancel;
}

int RunTimeSignatureDialog(ScoreView* view)
{
    if (!view || !view->document)
        return kDialogCancel;
    TimeSignatureDlgValues values;
    TimeSignatureDlgOpen(view, &values);
    for (int attempt = 0;; ++attempt)
    {
        const int answer =
            gTimeSignatureDlgUser ? gTimeSignatureDlgUser(&values, attempt) : kDialogCancel;
        if (answer != kDialogOk)
            return TimeSignatureDlgCancel(view, &values);
        if (TimeSignatureDlgOk(view, &values) == kDialogOk)
            return kDialogOk;
    }
}
