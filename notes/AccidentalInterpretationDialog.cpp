#include "notes/AccidentalInterpretationDialog.h"

#include "shell/Help.h"
#include "shell/DialogRunners.h"
#include "shell/DialogUtilities.h"
#include "win/dialog.h"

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

namespace
{

struct InterpretationRun
{
    AccidentalInterpretationDialog state;
    int keyIndex = 0;
    bool minor = false;
};

void ShowPairs(win::HWND dialog, const AccidentalInterpretationDialog& state)
{
    for (int base : {kIdFirstMajorPair, kIdFirstMinorPair})
        for (int interval = 0; interval < kIntervals; ++interval)
            for (int button = 0; button < 2; ++button)
            {
                const int id = base + interval * kPairStride + button;
                win::CheckDlgButton(dialog, id, state.IsChecked(id) ? win::BST_CHECKED : win::BST_UNCHECKED);
            }
}

win::INT_PTR InterpretationDlgProc(win::HWND dialog, win::UINT msg, win::WPARAM wParam,
                                   win::LPARAM lParam)
{
    auto* run = reinterpret_cast<InterpretationRun*>(win::GetWindowLongPtr(dialog, win::DWLP_USER));
    switch (msg)
    {
    case win::WM_DRAWITEM:
        return DrawHelpButton(reinterpret_cast<const win::DRAWITEMSTRUCT*>(lParam));
    case win::WM_HELP:
        return HelpForControl(dialog, kAccidentalInterpretationDialog, reinterpret_cast<const win::HELPINFO*>(lParam));
    case win::WM_INITDIALOG:
        HideHelpButtonIfNoHelp(dialog, nullptr);
        run = reinterpret_cast<InterpretationRun*>(lParam);
        win::SetWindowLongPtr(dialog, win::DWLP_USER, lParam);
        ApplyFlatButtons(dialog);
        // PENDING: the greyed background brush and the preview of the five
        // intervals in "C major" and "A minor" drawn from bitmaps 481-483,
        // whose examples toggle on a click.
        run->state.OnInit();
        ShowPairs(dialog, run->state);
        return 1;
    case win::WM_COMMAND:
    {
        if (!run || win::HIWORD(wParam) != win::BN_CLICKED)
            return 0;
        const int id = win::LOWORD(wParam);
        if (id == win::IDOK)
        {
            run->state.OnOk(run->keyIndex, run->minor);
            win::EndDialog(dialog, 1);
            return 1;
        }
        if (id == win::IDCANCEL)
        {
            run->state.OnCancel();
            win::EndDialog(dialog, 2);
            return 1;
        }
        if (id == kIdInterpretationReset)
        {
            run->state.OnClick(id);
            ShowPairs(dialog, run->state);
            return 1;
        }
        // A radio button of a pair sets its interval at once.
        if (win::IsDlgButtonChecked(dialog, id) == win::BST_CHECKED)
            run->state.OnClick(id);
        win::InvalidateRect(win::GetDlgItem(dialog, kIdInterpretationPreview), nullptr, win::FALSE);
        return 1;
    }
    default:
        return 0;
    }
}

} // namespace

int RunAccidentalInterpretationDialog(ScoreView* view, int keyIndex, bool minor)
{
    InterpretationRun run;
    run.keyIndex = keyIndex;
    run.minor = minor;
    const win::LPARAM param = reinterpret_cast<win::LPARAM>(&run);
    const win::INT_PTR result =
        view ? RunModalDialogParam(view, nullptr, kAccidentalInterpretationDialog,
                                   InterpretationDlgProc, param)
             : RunAppDialogParam(kAccidentalInterpretationDialog, InterpretationDlgProc, param);
    if (result != 1)
    {
        // Closed any other way than OK (or never made): the tables go back.
        if (result != 2)
            run.state.OnCancel();
        return 2;
    }
    return 1;
}
