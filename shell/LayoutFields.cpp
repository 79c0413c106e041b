/*
 * Keeps the page layout numbers of a dialog consistent with the page height. SetLayoutFields
 * stores and shows a set of numbers in gLayoutFields; SpinLayoutField reads the fields back,
 * changes one and lets others give way. SystemsThatFit is the measure behind those adjustments,
 * and ShowAll puts the result back into the dialog.
 */
#include "shell/LayoutFields.h"

#include "win/dialog.h"

#include <algorithm>

LayoutFields gLayoutFields;

namespace
{
constexpr int kUnitsPerStaffStep = 128;

int ReadField(win::HWND dialog, int id, int fallback)
{
    // A field the dialog lacks keeps its stored number, whereas an existing field with unreadable
    // text counts as 0.
    if (!id)
        return fallback;
    win::BOOL ok = 0;
    const win::UINT value = win::GetDlgItemInt(dialog, id, &ok, 0);
    return ok ? static_cast<int>(std::min<win::UINT>(value, 0x7FFF)) : 0;
}

void ShowField(win::HWND dialog, int id, int value)
{
    if (!id)
        return;
    win::BOOL ok = 0;
    const win::UINT shown = win::GetDlgItemInt(dialog, id, &ok, 0);
    // A field that already shows the number is left untouched.
    if (!ok || static_cast<int>(shown) != value)
        win::SetDlgItemInt(dialog, id, static_cast<win::UINT>(value), 0);
}

void ShowAll(win::HWND dialog)
{
    const LayoutFields& f = gLayoutFields;
    ShowField(dialog, f.stavesId, f.staves);
    ShowField(dialog, f.systemsId, f.systems);
    ShowField(dialog, f.staffSeparationId, f.staffSeparation);
    ShowField(dialog, f.systemSeparationId, f.systemSeparation);
    ShowField(dialog, f.measuresId, f.measures);
}

// Lowers the larger separation until P systems fit (D stops at 1).
void FitLoop(LayoutFields& f)
{
    while (SystemsThatFit(f.systemSeparation, f.staves, f.staffSeparation) < f.systems)
    {
        // Equal separations take the other branch, so the system separation shrinks first. The
        // loop ends at the latest when the separation it would lower is below 2.
        if (f.systemSeparation < f.staffSeparation)
        {
            if (f.staffSeparation < 2)
                break;
            --f.staffSeparation;
        }
        else
        {
            if (f.systemSeparation < 2)
                break;
            --f.systemSeparation;
        }
    }
}
} // namespace

int SystemsThatFit(int g, int s, int d)
{
    g = std::max(g, 1);
    s = std::max(s, 1);
    d = std::max(d, 1);
    // Typed values can reach 0x7FFF, and products of that size overflow an int.
    const long long height =
        static_cast<long long>(s) * kStaffHeightUnits +
        static_cast<long long>(s - 1) * d * kUnitsPerStaffStep;
    // This first guess ignores the gaps between systems; the loop lowers it until they fit too.
    // With s = 2, d = 8 and g = 12 a system is 2048 high, the guess is 46 and the result 26. A
    // system taller than the page gives 0.
    long long n = kPageHeightBudget / height;
    while (n > 0 && n * height + (n - 1) * g * kUnitsPerStaffStep > kPageHeightBudget)
        --n;
    return static_cast<int>(n);
}

void SetLayoutFields(win::HWND dialog, int s, int p, int d, int g, int m)
{
    LayoutFields& f = gLayoutFields;
    f.staves = s;
    f.systems = p;
    f.staffSeparation = d;
    f.systemSeparation = g;
    f.measures = m;
    ShowAll(dialog);
}

void SpinLayoutField(win::HWND dialog, int scrollBarId, int step)
{
    LayoutFields& f = gLayoutFields;
    const int field = scrollBarId + 1;
    // Measures do not affect the height, so the other fields are neither read nor adjusted.
    if (f.measuresId && field == f.measuresId)
    {
        f.measures = std::clamp(ReadField(dialog, f.measuresId, f.measures) + step, 1,
                                kMaxMeasuresPerSystem);
        ShowAll(dialog);
        return;
    }
    // Reading all four first lets numbers typed into the other fields count in the fit.
    f.staves = ReadField(dialog, f.stavesId, f.staves);
    f.systems = ReadField(dialog, f.systemsId, f.systems);
    f.staffSeparation = ReadField(dialog, f.staffSeparationId, f.staffSeparation);
    f.systemSeparation = ReadField(dialog, f.systemSeparationId, f.systemSeparation);
    if (f.stavesId && field == f.stavesId)
    {
        f.staves += step;
        if (f.staves < 1)
            f.staves = 1;
        else if (f.staves > kMaxStavesPerSystem)
            f.staves = kMaxStavesPerSystem;
        else
        {
            // A new staff count picks its own number of systems: 2 staves give 5, 5 or more give
            // 1.
            f.systems = std::max(12 / f.staves - 1, 1);
            FitLoop(f);
        }
    }
    else if (f.systemsId && field == f.systemsId)
    {
        f.systems += step;
        if (f.systems < 1)
            f.systems = 1;
        else
        {
            // The request is cut to what fits at the tightest spacing, then the separations
            // restart at 8 and 12 and shrink as needed. For 2 staves and 30 systems, 12 drops to
            // 8, where 31 fit.
            f.systems = std::min(f.systems, SystemsThatFit(1, f.staves, 1));
            f.staffSeparation = 8;
            f.systemSeparation = 12;
            FitLoop(f);
        }
    }
    else if (f.staffSeparationId && field == f.staffSeparationId)
    {
        // A wider staff separation is paid for by the system separation, down to 1; the branch
        // below does the reverse.
        f.staffSeparation += step;
        if (f.staffSeparation < 1)
            f.staffSeparation = 1;
        else
            while (SystemsThatFit(f.systemSeparation, f.staves, f.staffSeparation) < f.systems &&
                   f.systemSeparation > 1)
                --f.systemSeparation;
    }
    else if (f.systemSeparationId && field == f.systemSeparationId)
    {
        f.systemSeparation += step;
        if (f.systemSeparation < 1)
            f.systemSeparation = 1;
        else
            while (SystemsThatFit(f.systemSeparation, f.staves, f.staffSeparation) < f.systems &&
                   f.staffSeparation > 1)
                --f.staffSeparation;
    }
    ShowAll(dialog);
}
