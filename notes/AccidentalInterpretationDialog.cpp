#include "notes/AccidentalInterpretationDialog.h"

#include <cstring>

namespace
{
constexpr int kIntervals = 5;
constexpr int kPairStride = 10;

// Decodes a radio id into its table, interval and button (0 first,
// 1 second); false for any other id.
bool DecodePair(int controlId, bool* minor, int* interval, int* button)
{
    for (int table = 0; table < 2; ++table)
    {
        const int base = table ? kIdFirstMinorPair : kIdFirstMajorPair;
        const int offset = controlId - base;
        if (offset < 0 || offset >= kIntervals * kPairStride || offset % kPairStride > 1)
            continue;
        *minor = table != 0;
        *interval = offset / kPairStride;
        *button = offset % kPairStride;
        return true;
    }
    return false;
}
} // namespace

std::int8_t* AccidentalInterpretationDialog::Table(bool minor)
{
    return minor ? gMinorInterpretation : gMajorInterpretation;
}

void AccidentalInterpretationDialog::OnInit()
{
    std::memcpy(savedMajor_, gMajorInterpretation, kInterpretationSize);
    std::memcpy(savedMinor_, gMinorInterpretation, kInterpretationSize);
}

bool AccidentalInterpretationDialog::IsChecked(int controlId) const
{
    bool minor = false;
    int interval = 0;
    int button = 0;
    if (!DecodePair(controlId, &minor, &interval, &button))
        return false;
    const bool second = Table(minor)[kInterpretationChoices[interval]] < 0;
    return (button == 1) == second;
}

int AccidentalInterpretationDialog::OnClick(int controlId)
{
    if (controlId == kIdInterpretationReset)
    {
        OnCancel();
        return 1;
    }
    bool minor = false;
    int interval = 0;
    int button = 0;
    if (!DecodePair(controlId, &minor, &interval, &button))
        return 0;
    Table(minor)[kInterpretationChoices[interval]] = static_cast<std::int8_t>(button ? -1 : 1);
    InvalidateSpellingMap();
    return 1;
}

void AccidentalInterpretationDialog::ToggleInterval(bool minor, int interval)
{
    if (interval < 0 || interval >= kIntervals)
        return;
    std::int8_t& entry = Table(minor)[kInterpretationChoices[interval]];
    entry = static_cast<std::int8_t>(entry < 0 ? 1 : -1);
    InvalidateSpellingMap();
}

void AccidentalInterpretationDialog::OnOk(int keyIndex, bool minor)
{
    for (int table = 0; table < 2; ++table)
        for (int interval = 0; interval < kIntervals; ++interval)
        {
            const int base = table ? kIdFirstMinorPair : kIdFirstMajorPair;
            const bool first = IsChecked(base + interval * kPairStride);
            Table(table != 0)[kInterpretationChoices[interval]] =
                static_cast<std::int8_t>(first ? 1 : -1);
        }
    InvalidateSpellingMap();
    EnsureSpellingMap(keyIndex, minor);
}

void AccidentalInterpretationDialog::OnCancel()
{
    std::memcpy(gMajorInterpretation, savedMajor_, kInterpretationSize);
    std::memcpy(gMinorInterpretation, savedMinor_, kInterpretationSize);
    InvalidateSpellingMap();
}
