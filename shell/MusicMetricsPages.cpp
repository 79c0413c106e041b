/*
 * Implements the property pages for music metrics and staff size, and the two sheets that host
 * them among other pages. Each page procedure reduces notifications and control commands to one
 * command number and acts on the current view's document. The metrics page edits a working copy,
 * which Apply writes to the live settings in an undo step. The staff size page edits
 * previousSettings, which the page setup's apply then carries into the live settings. The document
 * sheet therefore copies the live settings to previousSettings before it opens, and winds the
 * document back to its undo mark on Cancel.
 */
#include "shell/MusicMetricsPages.h"
#include "shell/PartExtractPage.h"

#include "model/BcdNumbers.h"
#include "model/MeasureColumn.h"
#include "model/NewScore.h"
#include "model/DocumentPool.h"
#include "model/ScoreDocument.h"
#include "model/UndoRecord.h"
#include "notes/TieObject.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "shell/AllSettings.h"
#include "shell/DialogRunners.h"
#include "shell/DialogUtilities.h"
#include "shell/FormattingPage.h"
#include "shell/PlaybackDialogs.h"
#include "shell/Help.h"
#include "shell/MeasureNumberingPage.h"
#include "shell/PageLayoutDialogs.h"
#include "shell/MeasurementFields.h"
#include "shell/PageSetup.h"
#include "shell/ProgressDialog.h"
#include "shell/UserInterfaceServices.h"
#include "text/QuickFontDialogs.h"
#include "view/ScoreView.h"
#include "view/ViewServices.h"
#include "win/commctrl.h"
#include "win/controls.h"
#include "win/dialog.h"
#include "win/messages.h"
#include "win/window.h"

#include <algorithm>
#include <iterator>
#include <cstdio>
#include <cstring>
#include <string>

// Template id of the page activated last; the pages here set it to 627 or 628.
int gLastPrefsPage = 0;
std::uint8_t gNewScoreWizard = 0;

namespace
{
using M = DocumentSettings::Metric;

constexpr int kMusicMetricsPage = 627;
constexpr int kStaffSizePage = 628;
constexpr int kMusicMetricsHelpKey = 850;
constexpr int kStaffSizeHelpKey = 880;
constexpr int kReset = 1100;
constexpr int kResetToProgramDefaults = 2247;
constexpr int kMusicMetricsPagesSaveAsDefault = 3451;
// The eleven size buttons have the ids 1300 to 1310, and the id minus 1300 is the staff size code.
// Code 10, the last button, is the size typed by the user.
constexpr int kFirstSizeRadio = 1300;
constexpr int kUserSizeCode = 10;
constexpr int kInchField = 1312;
constexpr int kCmField = 3161;
// The fixed form counts in 1/128 units: 44.0 * 128 = 5632.
constexpr int kMaxUserFixed = 5632; // 44.0
// These action numbers go through the same switch as control ids from WM_COMMAND, so a control
// with one of these ids would trigger the action.
constexpr int kPsnApplyAction = 1;
constexpr int kPsnResetAction = 2;
constexpr int kPsnSetActiveAction = 4;
constexpr int kHelpAction = 998;
constexpr char kDegreesRange[] = "Degrees must be in range .25 - 64.0 per inch (.1 - 25.0 per cm)"; // 1664

struct MetricField
{
    // Id of the edit field; the spin control that steps it must have the id just below.
    int edit;
    // Index into both metric arrays, the BCD one and the fixed one.
    int slot;
};
// A field missing here is neither shown, stored nor checked. The order also decides which wrong
// entry Apply reports first.
constexpr MetricField kMetricFields[] = {
    {1706, M::Brace},        {1702, M::Bracket},      {1714, M::Clef},      {1718, M::Key},
    {1722, M::Keysym},       {1726, M::Time},         {1730, M::Beat0},     {1734, M::BeatX},
    {1782, M::Accident},     {1754, M::StaffLineWid}, {1742, M::BeamWid},   {1746, M::BeamSep},
    {1750, M::StemWid},      {1758, M::BarLineWid},   {1786, M::ThickBarline}, {1790, M::BetweenDouble},
    {1762, M::SlurWid},      {1770, M::SlurPoint},    {1774, M::TieWid},    {1766, M::TiePoint},
    {1778, M::TieHump},      {1794, M::TieOffX},      {1798, M::TieOffY},
};

// Reads up to `limit` characters of a control's text.
std::string ControlText(win::HWND dialog, int id, int limit)
{
    // GetDlgItemText counts the terminator, hence limit + 1: a limit of 8 reads up to 8
    // characters. The buffer's size caps any larger limit at 31 characters.
    char text[32] = {};
    win::GetDlgItemText(dialog, id, text, std::min<int>(limit + 1, sizeof text));
    return text;
}

// The page's sheet buttons while the sheets run as the new-score wizard.
void ShowWizardButtons(win::HWND page)
{
    if (gNewScoreWizard)
        win::SendMessage(win::GetParent(page), win::PSM_SETWIZBUTTONS, 0,
                         win::PSWIZB_BACK | win::PSWIZB_NEXT);
}

// ---- Music Metrics ----

struct MetricsPageState
{
    MusicMetricsEdit edit;
    // Set while the code itself fills the fields, so that the EN_CHANGE messages this causes are
    // not taken for the user's edits.
    bool showing = false;
    // The status bar says "Invalid value" for a field's text.
    bool warned = false;
};
MetricsPageState gMetrics;

void ShowMetrics(win::HWND page)
{
    gMetrics.showing = true;
    for (const MetricField& f : kMetricFields)
        SetDialogBcd3(page, f.edit, gMetrics.edit.bcd[f.slot]);
    gMetrics.showing = false;
}

void TakeDocumentMetrics(ScoreDocument* document)
{
    // The BCD and fixed arrays hold the same metrics in two forms and must be copied together.
    // Clearing the changed flag makes a following Apply leave the document alone.
    std::copy(std::begin(document->settings.bcdMetrics), std::end(document->settings.bcdMetrics),
              gMetrics.edit.bcd);
    std::copy(std::begin(document->settings.fixedMetrics), std::end(document->settings.fixedMetrics),
              gMetrics.edit.fixed);
    gMetrics.edit.changed = false;
}

// A field whose text is no d.ddd number is not stored: the working copy
// keeps the field's last good value, the status bar says so, and Apply
// refuses the page while the text stays.
void StoreField(win::HWND page, int edit)
{
    int slot = 0;
    int second = -1;
    // The page passes the EN_CHANGE of any control to this function, so an id outside the table
    // has to be dropped quietly.
    if (!MusicMetricsSlots(edit, &slot, &second))
        return;
    bool valid = false;
    // The result packs two forms of the number: the low 16 bits are the BCD value and the high 16
    // bits the fixed one. For example, 0x12345678 would split into BCD 0x5678 and fixed 0x1234.
    const std::uint32_t value = GetDialogBcd3(page, edit, &valid);
    // The status bar is written for a bad text, and once more with an empty text when a good one
    // follows, which removes the message. A good text without an earlier warning leaves the bar
    // alone.
    if (!valid || gMetrics.warned)
    {
        char text[64] = {};
        if (!valid)
            LoadUiString(kInvalidValueString, text, sizeof text);
        SetStatusText(0, text);
        gMetrics.warned = !valid;
    }
    if (!valid)
        return;
    // The accidental field fills two slots; for the other fields second is -1 and is skipped.
    for (int s : {slot, second})
        if (s >= 0)
        {
            gMetrics.edit.bcd[s] = static_cast<std::uint16_t>(value & 0xFFFF);
            gMetrics.edit.fixed[s] = static_cast<std::int16_t>(value >> 16);
        }
    gMetrics.edit.changed = true;
    SetPropertyPageChanged(page, true);
}

// The first field whose text is no d.ddd number, or 0.
int FirstInvalidField(win::HWND page)
{
    for (const MetricField& f : kMetricFields)
    {
        bool valid = false;
        GetDialogBcd3(page, f.edit, &valid);
        if (!valid)
            return f.edit;
    }
    return 0;
}

// Apply: a wrong entry keeps the sheet open on its field with the message.
int ApplyMetricsPage(win::HWND page, ScoreView* view)
{
    // The texts are checked rather than the working copy, since the copy still holds the last good
    // value of a wrong field.
    if (const int wrong = FirstInvalidField(page))
    {
        char text[64] = {};
        LoadUiString(kInvalidValueString, text, sizeof text);
        view->MessageBox(text, nullptr, win::MB_OK | win::MB_ICONSTOP);
        win::SetFocus(win::GetDlgItem(page, wrong));
        // Selects the whole text, so that typing replaces the wrong entry.
        win::SendDlgItemMessage(page, wrong, win::EM_SETSEL, 0, -1);
        win::SetWindowLongPtr(page, win::DWLP_MSGRESULT, win::PSNRET_INVALID);
        return 0;
    }
    ApplyMusicMetrics(view, &gMetrics.edit,
                      win::IsDlgButtonChecked(page, kMusicMetricsPagesSaveAsDefault) ==
                          win::BST_CHECKED);
    // Saving as default holds for one Apply, so the box is cleared afterwards. While the defaults
    // themselves are edited it stays checked.
    if (!gEditingDefaults)
        win::CheckDlgButton(page, kMusicMetricsPagesSaveAsDefault, win::BST_UNCHECKED);
    SetPropertyPageChanged(page, false);
    return 1;
}

// ---- Staff Size ----

struct SizePageState
{
    // False while the page is being set up or the code writes the size fields; changes that arrive
    // then are ignored.
    bool initialised = false;
    bool changed = false;
    // 0 to 10, the offset of the chosen size button.
    int code = 0;
};
SizePageState gSize;

void ShowSize(win::HWND page, ScoreDocument* document)
{
    const DocumentSettings& block = document->previousSettings;
    const bool user = gSize.code == kUserSizeCode;
    // A preset's number comes from its scale in 1/128 units, so a scale of 64 shows 0.5. The user
    // size shows the number stored in the block.
    const std::uint16_t inches =
        user ? block.userStaffSizeBcd : DoubleToBcd(StaffScaleForCode(block, gSize.code) / 128.0);
    // The earlier state is put back instead of true, because WM_INITDIALOG calls this before the
    // page is ready and sets the flag itself at the end.
    const bool was = gSize.initialised;
    gSize.initialised = false;
    SetDialogBcd(page, kInchField, inches);
    // The sizes are counts per inch, so a count per centimetre is smaller: 1.0 per inch is about
    // 0.39 per cm. That is why the factor is inches per cm.
    SetDialogBcd(page, kCmField, DoubleToBcd(BcdToDouble(inches) * kInchesPerCm));
    gSize.initialised = was;
    win::EnableWindow(win::GetDlgItem(page, kInchField), user ? 1 : 0);
    win::EnableWindow(win::GetDlgItem(page, kCmField), user ? 1 : 0);
}

void ChooseSize(win::HWND page, ScoreDocument* document, int code)
{
    // On leaving the user size, the typed number is saved before ShowSize overwrites the field
    // with the preset's number. Choosing the user size again then brings it back.
    if (gSize.code == kUserSizeCode)
        document->previousSettings.userStaffSizeBcd = GetDialogBcd(page, kInchField);
    gSize.code = code;
    document->previousSettings.staffSizeCode = static_cast<std::uint8_t>(code);
    ShowSize(page, document);
}

int ApplySizePage(win::HWND page, ScoreView* view)
{
    // An untouched page agrees to the Apply without starting an undo step or a new layout.
    if (!gSize.changed)
        return 1;
    const std::string text = ControlText(page, kInchField, 15);
    if (!StaffSizeTextValid(text.c_str()))
    {
        view->MessageBox(kDegreesRange, nullptr, win::MB_OK | win::MB_ICONSTOP);
        win::SetFocus(win::GetDlgItem(page, kInchField));
        win::SetWindowLongPtr(page, win::DWLP_MSGRESULT, win::PSNRET_INVALID);
        return 0;
    }
    const bool saveAsDefault =
        win::IsDlgButtonChecked(page, kMusicMetricsPagesSaveAsDefault) == win::BST_CHECKED;
    ApplyStaffSize(view->document, view, gSize.code, ControlText(page, kInchField, 8).c_str(), saveAsDefault);
    // The page setup's apply takes the block into the live settings and
    // lays the pages out at the new staff scale.
    if (!gPageSetup.initialised)
        LoadPageSetupMargins(view);
    // Must come after ApplyStaffSize, which writes the block that this call takes over.
    ApplyPageSetup(view, 0);
    gSize.changed = false;
    if (!gEditingDefaults)
        win::CheckDlgButton(page, kMusicMetricsPagesSaveAsDefault, win::BST_UNCHECKED);
    SetPropertyPageChanged(page, false);
    return 1;
}
} // namespace

void StepBcd3Text(int mode, char* text, std::size_t size, int step, int limit)
{
    StepDecimalText(mode, text, size, step, limit, 3, false, true);
}

bool MusicMetricsSlots(int editId, int* slot, int* second)
{
    // Also serves as the test for whether an id is a metric field: for an unknown id it returns
    // false and leaves both outputs as they were.
    for (const MetricField& f : kMetricFields)
        if (f.edit == editId)
        {
            *slot = f.slot;
            *second = f.slot == M::Accident ? M::FirstAcci : -1;
            return true;
        }
    return false;
}

int ApplyMusicMetrics(ScoreView* view, MusicMetricsEdit* edit, bool saveAsDefault)
{
    // The changed flag makes an Apply without edits return 0 and record no undo step.
    if (!view || !view->document || !edit->changed)
        return 0;
    ScoreDocument* document = view->document;
    DocumentSettings& s = document->settings;
    // Opened before the first change and closed after the measure gaps, so that metrics, ties and
    // gaps belong to one step.
    ScoreView::BeginUndoStep(view, 2, 0, 11);
    SetDocumentModified(document);
    // The old values are needed twice after the copy below overwrites them: the whole block for
    // comparing the tie metrics, and the two beat distances for shifting the gaps.
    const DocumentSettings before = s;
    const int oldBeat0 = s.fixedMetrics[M::Beat0];
    const int oldBeatX = s.fixedMetrics[M::BeatX];
    std::copy(edit->bcd, edit->bcd + DocumentSettings::kMetrics, s.bcdMetrics);
    std::copy(edit->fixed, edit->fixed + DocumentSettings::kMetrics, s.fixedMetrics);
    // A new tie thickness or tie offset re-shapes the ties there are.
    ApplyTieMetricsChange(document, before, s);
    if (saveAsDefault)
    {
        StoreMusicMetricsDefaults(s.bcdMetrics, s.fixedMetrics);
        // The edit copy follows the defaults, so that the two do not drift apart.
        gEditDocumentSettings = gDefaultDocumentSettings;
    }
    const int beat0 = s.fixedMetrics[M::Beat0];
    const int beatX = s.fixedMetrics[M::BeatX];
    // Measure columns hold gaps of their own, which a change of the two settings does not reach by
    // itself.
    if (beat0 != oldBeat0 || beatX != oldBeatX)
    {
        Staff* master = document->StaffAt(0);
        // Measures count from 1. The columns are reached through the cells of staff 0; without
        // that staff the loop does not run, and a cell without a column is skipped.
        for (int m = 1; master && m <= document->measureCount; ++m)
        {
            StaffMeasure* cell = master->MeasureAt(m < document->measureCapacity ? m : 0);
            MeasureColumn* column = cell ? cell->column : nullptr;
            if (!column)
                continue;
            // A gap moves by the change of the setting, which keeps its extra width, but it does
            // not fall below the new setting. From 40 to 60, a gap of 100 becomes 120. From 40 to
            // 30, a gap of 20 would become 10 and is raised to 30.
            const int leading = std::max(column->leadingGap + beat0 - oldBeat0, beat0);
            const int trailing = std::max(column->trailingGap + beatX - oldBeatX, beatX);
            // The setters take 16-bit values, so the int results are limited first instead of
            // wrapping around.
            column->SetLeadingGap(static_cast<std::uint16_t>(std::clamp(leading, 0, 0xFFFF)));
            column->SetTrailingGap(static_cast<std::uint16_t>(std::clamp(trailing, 0, 0xFFFF)));
        }
    }
    ScoreView::EndUndoStep(view, 2, 0, 11);
    edit->changed = false;
    return 1;
}

bool StaffSizeTextValid(const char* text)
{
    // The form is checked before the number is parsed. Both ends of the range are valid, so 0.25
    // and 64.0 pass.
    if (!IsBcdText(text, 2))
        return false;
    const double value = BcdToDouble(ParseBcd(text));
    return value >= 0.25 && value <= 64.0;
}

int ApplyStaffSize(ScoreDocument* document, ScoreView* view, int code, const char* sizeText,
                   bool saveAsDefault)
{
    // The new size is written to previousSettings; the live settings are read for comparison and
    // not changed here.
    DocumentSettings& block = document->previousSettings;
    const DocumentSettings& live = document->settings;
    ScoreDocument::BeginUndoStep(document, view, 4, 0, 6);
    char eight[9] = {};
    std::snprintf(eight, sizeof eight, "%s", sizeText);
    block.staffSizeCode = static_cast<std::uint8_t>(code);
    block.userStaffSizeFixed = static_cast<std::uint16_t>(std::clamp(ParseFixed128(eight), 0, kMaxUserFixed));
    // The page can report a change that ends at the live size, for instance after switching to
    // another preset and back. The number counts in this comparison just for the user size. While
    // the defaults are edited the test is skipped, so the values go on to be stored.
    if (!gEditingDefaults && block.staffSizeCode == live.staffSizeCode &&
        (code != kUserSizeCode || block.userStaffSizeFixed == live.userStaffSizeFixed))
    {
        // The step opened above has to be closed on this early way out as well.
        ScoreDocument::EndUndoStep(document, view, 4, 0, 6);
        return 0;
    }
    if (code == kUserSizeCode)
    {
        // The limits are applied here again because the text is a parameter and need not have
        // passed StaffSizeTextValid. The fixed form is then derived from the BCD one, so that both
        // describe the same size.
        const double inches = std::clamp(BcdToDouble(ParseBcd(sizeText)), 0.25, 64.0);
        block.userStaffSizeBcd = DoubleToBcd(inches);
        block.userStaffSizeFixed = static_cast<std::uint16_t>(BcdToFixed128(block.userStaffSizeBcd));
    }
    if (saveAsDefault)
    {
        // Just the three staff size members go into the defaults; other edits in the block stay
        // out of them.
        gDefaultDocumentSettings.staffSizeCode = block.staffSizeCode;
        gDefaultDocumentSettings.userStaffSizeFixed = block.userStaffSizeFixed;
        gDefaultDocumentSettings.userStaffSizeBcd = block.userStaffSizeBcd;
        SaveDocumentDefaults();
        gEditDocumentSettings = gDefaultDocumentSettings;
    }
    SetDocumentModified(document);
    ScoreDocument::EndUndoStep(document, view, 4, 0, 6);
    return 1;
}

win::INT_PTR MusicMetricsPageProc(win::HWND page, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam)
{
    ScoreView* view = CurrentDialogView();
    int command = 0;
    int code = 0;
    switch (msg)
    {
    case win::WM_INITDIALOG:
        if (!view)
        {
            win::EndDialog(page, 2);
            return 1;
        }
        InitPropertyPage(page);
        // While the defaults are edited each Apply is meant to store them, so the box is checked
        // and hidden, and the Apply code can read it as usual.
        if (gEditingDefaults)
        {
            win::CheckDlgButton(page, kMusicMetricsPagesSaveAsDefault, win::BST_CHECKED);
            win::ShowWindow(win::GetDlgItem(page, kMusicMetricsPagesSaveAsDefault), win::SW_HIDE);
        }
        ShowWizardButtons(page);
        TakeDocumentMetrics(view->document);
        ShowMetrics(page);
        HideHelpButtonIfNoHelp(page, nullptr);
        return 1;
    case win::WM_HELP:
        return HelpForControl(page, kMusicMetricsHelpKey, reinterpret_cast<const win::HELPINFO*>(lParam));
    case win::WM_DRAWITEM:
        return DrawHelpButton(reinterpret_cast<const win::DRAWITEMSTRUCT*>(lParam));
    case win::WM_VSCROLL:
    {
        // A spin control sends other scroll codes too, such as the one that ends a scroll; without
        // this test they would count as a step down.
        const int scroll = win::LOWORD(wParam);
        if (scroll != win::SB_LINEUP && scroll != win::SB_LINEDOWN)
            return 0;
        // lParam is the spin control, and its field has the next id: 1705 steps field 1706.
        const int edit = win::GetDlgCtrlID(reinterpret_cast<win::HWND>(lParam)) + 1;
        int slot = 0;
        int second = 0;
        if (!MusicMetricsSlots(edit, &slot, &second))
            return 0;
        char text[16] = {};
        win::GetDlgItemText(page, edit, text, sizeof text);
        StepBcd3Text(0, text, sizeof text, scroll == win::SB_LINEUP ? 1 : -1, 0);
        win::SetDlgItemText(page, edit, text);
        StoreField(page, edit);
        return 1;
    }
    case win::WM_NOTIFY:
        command = PropertyPageNotifyAction(page, msg, reinterpret_cast<const win::NMHDR*>(lParam));
        break;
    case win::WM_COMMAND:
        command = win::LOWORD(wParam);
        code = win::HIWORD(wParam);
        break;
    default:
        return 0;
    }
    // Initialisation, help and drawing have been handled above; the commands below need the view.
    if (!view)
        return 0;
    switch (command)
    {
    case kPsnSetActiveAction:
        gLastPrefsPage = kMusicMetricsPage;
        ShowWizardButtons(page);
        if (gEditingDefaults)
            win::CheckDlgButton(page, kMusicMetricsPagesSaveAsDefault, win::BST_CHECKED);
        return 0;
    case kPsnApplyAction:
        return ApplyMetricsPage(page, view);
    case kPsnResetAction:
        // Unapplied edits exist just in the working copy, so there is nothing to restore in the
        // document.
        return 0;
    case kHelpAction:
        return HelpForControl(page, kMusicMetricsHelpKey, nullptr);
    case kReset:
        // Returns to the values the document has now, including those of an earlier Apply in this
        // sheet.
        TakeDocumentMetrics(view->document);
        ShowMetrics(page);
        SetPropertyPageChanged(page, false);
        return 1;
    case kResetToProgramDefaults:
        ResetMusicMetrics(gMetrics.edit.bcd, gMetrics.edit.fixed);
        ShowMetrics(page);
        // ShowMetrics suppresses the change messages, so the flag is set by hand; without it Apply
        // would ignore the reset. The document keeps its metrics until then.
        gMetrics.edit.changed = true;
        SetPropertyPageChanged(page, true);
        return 1;
    default:
        // Notifications end up here too, with code still 0, so the message is tested as well as
        // the code.
        if (msg == win::WM_COMMAND && code == win::EN_CHANGE && !gMetrics.showing)
            StoreField(page, command);
        return 0;
    }
}

win::INT_PTR StaffSizePageProc(win::HWND page, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam)
{
    ScoreView* view = CurrentDialogView();
    int command = 0;
    int code = 0;
    switch (msg)
    {
    case win::WM_INITDIALOG:
        if (!view)
        {
            win::EndDialog(page, 2);
            return 1;
        }
        InitPropertyPage(page);
        if (gEditingDefaults)
        {
            win::CheckDlgButton(page, kMusicMetricsPagesSaveAsDefault, win::BST_CHECKED);
            win::ShowWindow(win::GetDlgItem(page, kMusicMetricsPagesSaveAsDefault), win::SW_HIDE);
        }
        ShowWizardButtons(page);
        // Drops the state of an earlier sheet and leaves initialised false, so that the setup
        // below is not taken for the user's choice.
        gSize = SizePageState();
        // A stored code above 10 is treated as the user size, which keeps the button id within the
        // group.
        gSize.code = std::min<int>(view->document->previousSettings.staffSizeCode, kUserSizeCode);
        win::CheckRadioButton(page, kFirstSizeRadio, kFirstSizeRadio + kUserSizeCode, kFirstSizeRadio + gSize.code);
        ShowSize(page, view->document);
        HideHelpButtonIfNoHelp(page, nullptr);
        // Comes last, once the controls are filled; from here on their messages count as edits.
        gSize.initialised = true;
        return 1;
    case win::WM_HELP:
        return HelpForControl(page, kStaffSizeHelpKey, reinterpret_cast<const win::HELPINFO*>(lParam));
    case win::WM_DRAWITEM:
        return DrawHelpButton(reinterpret_cast<const win::DRAWITEMSTRUCT*>(lParam));
    case win::WM_NOTIFY:
        command = PropertyPageNotifyAction(page, msg, reinterpret_cast<const win::NMHDR*>(lParam));
        break;
    case win::WM_COMMAND:
        command = win::LOWORD(wParam);
        code = win::HIWORD(wParam);
        break;
    default:
        return 0;
    }
    if (!view)
        return 0;
    if (command >= kFirstSizeRadio && command <= kFirstSizeRadio + kUserSizeCode)
    {
        // The document's block is changed for the button that is now checked, not for one that has
        // lost its mark.
        if (gSize.initialised && win::IsDlgButtonChecked(page, command) == win::BST_CHECKED)
        {
            ChooseSize(page, view->document, command - kFirstSizeRadio);
            gSize.changed = true;
            SetPropertyPageChanged(page, true);
        }
        return 1;
    }
    switch (command)
    {
    case kPsnSetActiveAction:
        gLastPrefsPage = kStaffSizePage;
        ShowWizardButtons(page);
        if (gEditingDefaults)
            win::CheckDlgButton(page, kMusicMetricsPagesSaveAsDefault, win::BST_CHECKED);
        return 0;
    case kPsnApplyAction:
        return ApplySizePage(page, view);
    case kHelpAction:
        return HelpForControl(page, kStaffSizeHelpKey, nullptr);
    case kInchField:
    case kCmField:
        if (!gSize.initialised)
            return 0;
        // The field with the focus is the one being typed in, and it sets the other: 10.0 per cm
        // gives 25.4 per inch.
        if (code == win::EN_CHANGE && win::GetFocus() == win::GetDlgItem(page, command))
        {
            const double value = BcdToDouble(GetDialogBcd(page, command));
            // Held false around the write, because setting the other field sends its own EN_CHANGE
            // back to this procedure.
            gSize.initialised = false;
            if (command == kInchField)
                SetDialogBcd(page, kCmField, DoubleToBcd(value * kInchesPerCm));
            else
                SetDialogBcd(page, kInchField, DoubleToBcd(value * kCmPerInch));
            gSize.initialised = true;
        }
        gSize.changed = true;
        SetPropertyPageChanged(page, true);
        return 1;
    default:
        return 0;
    }
}

SheetPage gMusicMetricsSheetPage = SheetPage::SheetPageWithIcon(kMusicMetricsPage, MusicMetricsPageProc, 644);
SheetPage gStaffSizeSheetPage = SheetPage::SheetPageWithIcon(kStaffSizePage, StaffSizePageProc, 650);

namespace
{
// The pages of the document's sheet in their order. A page joins at its
// place with one entry here.
SheetPage* const kDocumentSheetPages[] = {
    &gPageSetupSheetPage,
    &gStaffSizeSheetPage,
    &gMeasureNumberingSheetPage,
    &gPlaybackSheetPage,
    &gFontsSheetPage,
    &gFormattingSheetPage,
    &gMusicMetricsSheetPage,
    &gPartExtractSheetPage,
};
constexpr int kDocumentSheetPageCount = static_cast<int>(std::size(kDocumentSheetPages));

// The new-document defaults: Page Layout, then the document's pages.
struct DefaultsSheetPages
{
    // One place more than the document's own list, for the page put in front.
    SheetPage* pages[kDocumentSheetPageCount + 1] = {};
    DefaultsSheetPages()
    {
        pages[0] = &gPageLayoutSheetPage;
        std::copy(std::begin(kDocumentSheetPages), std::end(kDocumentSheetPages), pages + 1);
    }
};
} // namespace

int DocumentSheetPages(SheetPage* const** pages)
{
    *pages = kDocumentSheetPages;
    return kDocumentSheetPageCount;
}

int DefaultsSheetPageList(SheetPage* const** pages)
{
    // Built on the first call and kept for the life of the program, so the pointer given to the
    // caller stays valid.
    static const DefaultsSheetPages list;
    *pages = list.pages;
    return kDocumentSheetPageCount + 1;
}

int DocumentPropertiesSheet(ScoreView* view, const char* caption, SheetPage* firstPage)
{
    // The pages keep their state in globals, so a second sheet must not open while one is running.
    if (gSheetOpenState || !view || !view->document)
        return 0;
    ScoreDocument* document = view->document;
    // Kept apart from previousSettings, which the pages edit and which therefore cannot show
    // afterwards whether the live settings changed.
    const DocumentSettings kept = document->settings;
    // The staff size page reads and edits this block, so it has to start equal to the live
    // settings.
    document->previousSettings = document->settings;
    // Opened before the pages can change anything; the returned record is the point Cancel goes
    // back to.
    UndoRecord* mark = ScoreView::BeginUndoStep(view, 26, 0, 6);
    DocumentPool* pool = document->pool;
    // The earlier value is put back after the sheet rather than 0, so that a suspension already in
    // force outlasts this call.
    const std::uint8_t suspended = pool ? pool->undoSuspended : 0;
    if (pool)
        pool->undoSuspended = 1;
    gSheetOpenState = 1;
    LoadPageSetupMargins(view);
    SheetHeader header;
    BuildPropertySheet(&header, 0, caption, firstPage, kDocumentSheetPages, kDocumentSheetPageCount);
    const int ok = RunPropertySheet(view, &header);
    // The translated pages belong to the header and are needed until the sheet has closed.
    header.FreeTranslatedPages();
    gSheetOpenState = 0;
    if (pool)
        pool->undoSuspended = suspended;
    // The pages write to the document themselves on Apply. Comparing with the copy avoids marking
    // the document modified and repainting after an OK that changed no setting.
    if (ok && std::memcmp(&document->settings, &kept, sizeof kept) != 0)
    {
        SetDocumentModified(document);
        RepaintViewsSharingPages(view);
    }
    ScoreView::EndUndoStep(view, 26, 0, 6);
    if (ok)
        return 1;
    // An Apply before Cancel has already changed the document, so closing the sheet is not enough.
    // The step is ended first and then undone back to its mark.
    UndoBackTo(document, view, mark);
    return 0;
}

int NewDocumentDefaultsSheet(ScoreView* view, const char* caption)
{
    if (gSheetOpenState)
        return 0;
    const DocumentSettings kept = gDefaultDocumentSettings;
    // The pages show previousSettings of the current document, so it is loaded with the defaults
    // to be edited. Without a document this is skipped and the sheet still runs.
    if (view && view->document)
        view->document->previousSettings = kept;
    gSheetOpenState = 1;
    SheetHeader header;
    SheetPage* const* pages = nullptr;
    const int count = DefaultsSheetPageList(&pages);
    BuildPropertySheet(&header, 0, caption, &gPageLayoutSheetPage, pages, count);
    const int ok = RunPropertySheet(view, &header);
    header.FreeTranslatedPages();
    gSheetOpenState = 0;
    if (ok)
        return 1;
    // An Apply before Cancel may have changed and saved the defaults already. In that case the old
    // ones are put back, saved again and copied to the edit block; otherwise nothing is written.
    if (std::memcmp(&gDefaultDocumentSettings, &kept, sizeof kept) != 0)
    {
        gDefaultDocumentSettings = kept;
        SaveDocumentDefaults();
        gEditDocumentSettings = gDefaultDocumentSettings;
    }
    return 0;
}
