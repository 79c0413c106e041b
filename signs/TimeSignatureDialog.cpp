/*
 * Runs the modal dialog that changes a time signature: it loads the signature at the view's
 * measure into a block of values, steps and reads that block as the user works, and hands it to
 * ChangeBeatsPerMeasure on OK. RunTimeSignatureDialog keeps the block in a TimeRun on its stack,
 * and the dialog procedure finds it through the window's user pointer. ReadValues brings the
 * controls into the block before an action, and ShowValues writes the block back afterwards. The
 * view's place must be saved at opening, because the range arithmetic and both OK and Cancel start
 * from it.
 */
#include "signs/TimeSignatureDialog.h"

#include "render/MusicFonts.h"

#include "model/MeasureColumn.h"
#include "model/ScoreDocument.h"
#include "model/StaffMeasure.h"
#include "render/MusicFonts.h"
#include "shell/DialogRunners.h"
#include "shell/DialogUtilities.h"
#include "shell/Help.h"
#include "shell/MeasurementFields.h"
#include "signs/TimeSignature.h"
#include "view/ViewLocation.h"
#include "win/dialog.h"
#include "win/window.h"

#include <algorithm>

namespace
{
// With a denominator of 2^(12 - unit), 7 is a 32nd-note beat and 12 a whole-note beat.
constexpr int kTimeSignatureDialogUnitMin = 7;
constexpr int kTimeSignatureDialogUnitMax = 12;
// The beats spin keeps a measure within 16 whole notes and 32 beats.
constexpr int kTimeSignatureDialogBeatsSpinLimit = 65536;
// Shifted right by the unit, this gives the most beats the unit spin accepts: 65535 >> 10 is 63
// for quarters, 65535 >> 12 is 15 for whole notes.
constexpr int kUnitSpinLimit = 65535;
constexpr int kTimeSignatureDialogMostBeats = 32;

// Falls back to the measure index itself when the measure has no column.
int DisplayedNumber(ScoreDocument* document, int measure)
{
    const MeasureColumn* column = MasterColumnOf(document, measure);
    return column ? column->displayedNumber : measure;
}

// One column can stand for several measures: with displayedNumber 12 and extraMeasures 3 it holds
// 12 to 15. A null column holds no number.
bool HoldsNumber(const MeasureColumn* column, int number)
{
    return column && number >= column->displayedNumber &&
           number <= column->displayedNumber + column->extraMeasures;
}

// Ranges count from the measure where the dialog opened, even if the view's location has moved
// since.
int CurrentMeasure(const TimeSignatureDlgValues& values)
{
    return values.opened.measureIndex;
}
} // namespace

// Works on a copy of the shared music font description, so the score's own font settings stay as
// they are. Width 0 lets GDI pick the width that suits the height.
win::HFONT CreateUnitGlyphFont()
{
    win::LOGFONTA font = gMusicLogFont;
    font.lfHeight = 90;
    font.lfWidth = 0;
    font.lfCharSet = win::SYMBOL_CHARSET;
    return win::CreateFontIndirect(&font);
}

// Returns 0 when there is nothing to draw on, otherwise 1, even if only the background was
// painted.
int DrawUnitGlyph(const win::DRAWITEMSTRUCT* item)
{
    if (!item || !item->hDC || !item->hwndItem)
        return 0;
    const win::HDC dc = item->hDC;
    const win::RECT r = item->rcItem;
    // The background is filled first, so a control without text or font shows as an empty button
    // face and no old note stays behind.
    win::FillRect(dc, &r, win::GetSysColorBrush(win::COLOR_BTNFACE));
    char text[4] = {};
    win::GetWindowText(item->hwndItem, text, sizeof text);
    const auto font = reinterpret_cast<win::HFONT>(
        win::SendMessage(item->hwndItem, win::WM_GETFONT, 0, 0));
    if (!text[0] || !font)
        return 1;
    // The music font's cell is far taller than the note: the note is placed
    // by its own ink, centred in the control.
    const win::HGDIOBJ old = win::SelectObject(dc, font);
    // GetGlyphOutline requires a transform; ones on the diagonal leave the glyph's size unchanged.
    win::MAT2 identity;
    identity.eM11.value = 1;
    identity.eM22.value = 1;
    win::GLYPHMETRICS metrics;
    // Through unsigned char, a code above 127 does not turn into a negative number when it is
    // widened.
    const auto code = static_cast<unsigned char>(text[0]);
    if (win::GetGlyphOutline(dc, code, win::GGO_METRICS, &metrics, 0, nullptr, &identity) !=
        win::GDI_ERROR)
    {
        const int width = static_cast<int>(metrics.gmBlackBoxX);
        const int height = static_cast<int>(metrics.gmBlackBoxY);
        // The glyph origin is the ink's left edge and top relative to the pen on the baseline.
        // With a control 60 high, ink 30 high and an origin 28 above the baseline, the ink's top
        // belongs at 15, so the baseline goes to 15 + 28 = 43.
        const int x = (r.left + r.right - width) / 2 - metrics.gmptGlyphOrigin.x;
        const int y = (r.top + r.bottom - height) / 2 + metrics.gmptGlyphOrigin.y;
        // The y computed above is a baseline, so the text must be aligned to it; the default
        // alignment would take it as the top of the cell.
        const win::UINT align = win::SetTextAlign(dc, win::TA_BASELINE | win::TA_LEFT);
        const int mode = win::SetBkMode(dc, win::TRANSPARENT);
        win::SetTextColor(dc, win::GetSysColor(item->itemState & win::ODS_DISABLED
                                                   ? win::COLOR_GRAYTEXT
                                                   : win::COLOR_BTNTEXT));
        win::TextOut(dc, x, y, text, 1);
        win::SetBkMode(dc, mode);
        win::SetTextAlign(dc, align);
    }
    // The font belongs to the dialog run, which deletes it later; it must not stay selected in the
    // device context.
    win::SelectObject(dc, old);
    return 1;
}

// A step that would leave the range is not stored: the limit is returned and *value stays as it
// was. At 32 with an upper limit of 32, a step up computes 33, returns 32 and writes nothing. A
// null value returns lower.
int StepValueWithin(int* value, bool down, int lower, int upper)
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

// The beats are read but not changed; the unit gives way. With 20 beats at unit 11, a step up
// tries 12, where 65535 >> 12 allows 15, so it falls back to 11, which allows 31. A step down from
// 7 is clamped to 7 again. The test against the minimum comes first, so the shift never sees a
// negative unit.
void StepBeatUnit(int* beats, int* unit, int code)
{
    int u = *unit + (code == kSpinUp ? 1 : -1);
    // Stops at the lowest unit shown, so that any typed beats end the loop.
    while (u > kTimeSignatureDialogUnitMin && *beats > (kUnitSpinLimit >> std::min(u, 16)))
        --u;
    *unit = std::clamp(u, kTimeSignatureDialogUnitMin, kTimeSignatureDialogUnitMax);
}

// Resets the whole block first, so a null view leaves the defaults in it.
void TimeSignatureDlgOpen(ScoreView* view, TimeSignatureDlgValues* values)
{
    if (!values)
        return;
    *values = TimeSignatureDlgValues{};
    if (!view)
        return;
    // OK and Cancel go back to this place, and CurrentMeasure reads its measure index.
    SaveViewLocation(&values->opened, view);
    // Without a staff measure here, the defaults of 4 beats at unit 10 (4/4) stand.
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
    // "Through" starts at the current measure's own number, which by itself means a range of one
    // measure.
    values->through = DisplayedNumber(view->document, view->location.measureIndex);
}

// Steps the values without touching any control. The dialog procedure sends the unit bar here and
// steps the edits of the other three bars itself, so limits changed here must be changed there
// too.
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
        // The limit depends on the unit: 65536 >> 12 allows 16 whole notes, >> 11 allows 32
        // halves, and >> 10 would give 64 quarters, which the cap of 32 cuts down.
        StepValueWithin(
            &values->beats, down, 1,
            std::min(kTimeSignatureDialogBeatsSpinLimit >> std::clamp(values->unit, 0, 16),
                     kTimeSignatureDialogMostBeats));
        break;
    case TimeDlgId::UnitScroll:
        StepBeatUnit(&values->beats, &values->unit, code);
        values->unitGlyph = BeatUnitGlyph(values->unit);
        break;
    case TimeDlgId::PlusScroll:
        if (document)
            StepValueWithin(&values->plus, down, 1,
                            document->measureCount - CurrentMeasure(*values));
        break;
    // The limits are displayed numbers, not measure indexes, because that is what the edit holds.
    case TimeDlgId::ThroughScroll:
        if (document)
            StepValueWithin(&values->through, down,
                            DisplayedNumber(document, CurrentMeasure(*values)),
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

// Turns the checked range into a measure index. "To the end" is the last index of the document's
// capacity, not of its present measure count. Without a document the answer is -1.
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
    // From measure 5, a plus of 3 gives 8; when the document has 8 measures, index 8 is already
    // past them and the range runs to the end.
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
        // The search compares displayed numbers, so a column that stands for 10 to 14 is found for
        // 12. A number that no later column holds means the rest of the piece.
        for (int m = current + 1; m < count; ++m)
            if (HoldsNumber(MasterColumnOf(document, m), values.through))
                return m;
        return last;
    }
    default:
        return -1;
    }
}

// The view goes back to the opening place before the range is worked out, since
// ChangeBeatsPerMeasure starts at the view's measure.
int TimeSignatureDlgOk(ScoreView* view, TimeSignatureDlgValues* values)
{
    if (!view || !view->document || !values)
        return 0;
    // A copy is handed over, so the saved place remains for another OK or a Cancel after a
    // refusal.
    ViewLocation opened = values->opened;
    RestoreViewLocation(&opened);
    const int end = TimeSignatureDlgRangeEnd(view, *values);
    // A count that reaches the end becomes the to-end choice, which ShowValues then checks if the
    // change is refused and the dialog stays open.
    if (values->range == TimeDlgId::MeasurePlus && end == view->document->measureCapacity - 1)
        values->range = TimeDlgId::ToEnd;
    // Saved after the restore above, so the view ends at the opening place whether the change was
    // done or refused.
    ViewLocation saved;
    SaveViewLocation(&saved, view);
    const int done = ChangeBeatsPerMeasure(view, values->beats, values->unit, values->common, end);
    RestoreViewLocation(&saved);
    return done ? kDialogOk : 0;
}

// Puts the view back where it was at opening; with a null argument it just reports the cancel.
int TimeSignatureDlgCancel(ScoreView* view, TimeSignatureDlgValues* values)
{
    if (view && values)
    {
        ViewLocation opened = values->opened;
        RestoreViewLocation(&opened);
    }
    return kDialogCancel;
}

namespace
{

// The range radio buttons. Showing, reading and rechecking all loop over this list, so a new range
// choice must be added here as well.
constexpr int kRangeIds[] = {TimeDlgId::UpToChange, TimeDlgId::ThisMeasure, TimeDlgId::ToEnd,
                             TimeDlgId::MeasurePlus, TimeDlgId::ThroughMeasure};

// State of one dialog run. It lives on RunTimeSignatureDialog's stack, which is enough because the
// dialog is modal.
struct TimeRun
{
    ScoreView* view = nullptr;
    TimeSignatureDlgValues values;
    // Set while ShowValues writes the controls, so that the EN_CHANGE messages this causes are not
    // taken for typing.
    bool filling = false;
    // Created in WM_INITDIALOG and deleted after the dialog has closed; the control that uses it
    // does not own it.
    win::HFONT glyphFont = nullptr;
};

// Reads a signed number. Empty or unreadable text comes back as 0, with no separate sign of the
// failure.
int ReadInt(win::HWND dialog, int id)
{
    return static_cast<int>(win::GetDlgItemInt(dialog, id, nullptr, win::TRUE));
}

// The controls show the values.
void ShowValues(win::HWND dialog, TimeRun* run)
{
    const TimeSignatureDlgValues& v = run->values;
    // Setting an edit's text sends EN_CHANGE at once. Without this flag, writing the plus edit
    // would switch the range to "This measure plus".
    run->filling = true;
    win::SetDlgItemInt(dialog, TimeDlgId::Beats, static_cast<win::UINT>(v.beats), win::TRUE);
    // The unit's note, a character of the music font.
    const char glyph[2] = {static_cast<char>(v.unitGlyph), '\0'};
    win::SetDlgItemText(dialog, TimeDlgId::UnitGlyph, glyph);
    win::CheckDlgButton(dialog, TimeDlgId::CommonCut,
                        v.common ? win::BST_CHECKED : win::BST_UNCHECKED);
    win::EnableWindow(win::GetDlgItem(dialog, TimeDlgId::CommonCut),
                      v.commonEnabled ? win::TRUE : win::FALSE);
    for (int id : kRangeIds)
        win::CheckDlgButton(dialog, id, id == v.range ? win::BST_CHECKED : win::BST_UNCHECKED);
    win::SetDlgItemInt(dialog, TimeDlgId::Plus, static_cast<win::UINT>(v.plus), win::TRUE);
    win::SetDlgItemInt(dialog, TimeDlgId::Through, static_cast<win::UINT>(v.through), win::TRUE);
    run->filling = false;
}

// The values take what was typed.
void ReadValues(win::HWND dialog, TimeRun* run)
{
    // The unit is not read, because its control shows a glyph and not a number; run->values holds
    // the only copy.
    TimeSignatureDlgValues& v = run->values;
    v.beats = ReadInt(dialog, TimeDlgId::Beats);
    v.plus = ReadInt(dialog, TimeDlgId::Plus);
    v.through = ReadInt(dialog, TimeDlgId::Through);
    v.common = win::IsDlgButtonChecked(dialog, TimeDlgId::CommonCut) == win::BST_CHECKED ? 1 : 0;
    // If no button is checked, the previous range is kept.
    for (int id : kRangeIds)
        if (win::IsDlgButtonChecked(dialog, id) == win::BST_CHECKED)
            v.range = id;
}

// Returns 1 for a message it has dealt with and 0 for the rest.
int OnCommand(win::HWND dialog, TimeRun* run, int id, int code)
{
    TimeSignatureDlgValues& v = run->values;
    if (code == win::EN_CHANGE)
    {
        if (run->filling)
            return 1;
        if (id == TimeDlgId::Plus || id == TimeDlgId::Through)
        {
            TimeSignatureDlgEdited(&v, id);
            // Only the buttons are refreshed. A full ShowValues would rewrite the edit while the
            // user is typing in it.
            for (int range : kRangeIds)
                win::CheckDlgButton(dialog, range,
                                    range == v.range ? win::BST_CHECKED : win::BST_UNCHECKED);
        }
        else if (id == TimeDlgId::Beats)
        {
            // Typed beats take effect at once, because they decide whether the common/cut box is
            // available.
            v.beats = ReadInt(dialog, id);
            v.commonEnabled = KeepsCommonFlag(v.beats, v.unit);
            win::EnableWindow(win::GetDlgItem(dialog, TimeDlgId::CommonCut),
                              v.commonEnabled ? win::TRUE : win::FALSE);
        }
        return 1;
    }
    if (code != win::BN_CLICKED)
        return 0;
    switch (id)
    {
    case win::IDOK:
        // Typed numbers may not be in the values yet, so they are read before OK uses them. A
        // refused OK can still have changed the range, hence the ShowValues below.
        ReadValues(dialog, run);
        if (TimeSignatureDlgOk(run->view, &v) == kDialogOk)
            win::EndDialog(dialog, kDialogOk);
        else
            ShowValues(dialog, run);
        return 1;
    case win::IDCANCEL:
        TimeSignatureDlgCancel(run->view, &v);
        win::EndDialog(dialog, kDialogCancel);
        return 1;
    default:
        return 0;
    }
}

win::INT_PTR TimeSignatureDlgProc(win::HWND dialog, win::UINT msg, win::WPARAM wParam,
                                  win::LPARAM lParam)
{
    // Null until WM_INITDIALOG stores the pointer; messages can arrive before that, so the scroll
    // and command cases test it.
    auto* run = reinterpret_cast<TimeRun*>(win::GetWindowLongPtr(dialog, win::DWLP_USER));
    switch (msg)
    {
    case win::WM_DRAWITEM:
        // The unit glyph is drawn here; other owner-drawn controls go to the help button's
        // drawing.
        if (wParam == TimeDlgId::UnitGlyph)
            return DrawUnitGlyph(reinterpret_cast<const win::DRAWITEMSTRUCT*>(lParam));
        return DrawHelpButton(reinterpret_cast<const win::DRAWITEMSTRUCT*>(lParam));
    case win::WM_HELP:
        return HelpForControl(dialog, kTimeSignatureDialog,
                              reinterpret_cast<const win::HELPINFO*>(lParam));
    case win::WM_INITDIALOG:
        HideHelpButtonIfNoHelp(dialog, nullptr);
        run = reinterpret_cast<TimeRun*>(lParam);
        win::SetWindowLongPtr(dialog, win::DWLP_USER, lParam);
        ApplyFlatButtons(dialog);
        run->glyphFont = CreateUnitGlyphFont();
        // DrawUnitGlyph asks the control for this font with WM_GETFONT, so without it the unit
        // would stay blank.
        if (run->glyphFont)
            win::SendDlgItemMessage(dialog, TimeDlgId::UnitGlyph, win::WM_SETFONT,
                                    reinterpret_cast<win::WPARAM>(run->glyphFont), 0);
        ShowValues(dialog, run);
        return 1;
    case win::WM_VSCROLL:
    {
        if (!run)
            return 0;
        const int request = win::LOWORD(wParam);
        // Just the two arrow steps count; other scroll requests, such as the end of scrolling, are
        // swallowed.
        if (request != win::SB_LINEUP && request != win::SB_LINEDOWN)
            return 1;
        // Takes in what was typed before the step, so that the unit step tests the beats now in
        // the edit.
        ReadValues(dialog, run);
        const auto bar = reinterpret_cast<win::HWND>(lParam);
        const int id = win::GetDlgCtrlID(bar);
        const bool down = request == win::SB_LINEDOWN;
        TimeSignatureDlgValues& v = run->values;
        ScoreDocument* document = run->view->document;
        const int current = CurrentMeasure(v);
        // The edits beside the spin bars step through the dialog service,
        // which beeps at the limits; the unit has its own steps.
        switch (id)
        {
        case TimeDlgId::BeatsScroll:
            v.beats = StepSpinFieldLimited(
                dialog, bar, down, 1, false,
                std::min(kTimeSignatureDialogBeatsSpinLimit >> std::clamp(v.unit, 0, 16),
                         kTimeSignatureDialogMostBeats));
            break;
        case TimeDlgId::PlusScroll:
            v.plus =
                StepSpinFieldLimited(dialog, bar, down, 1, false, document->measureCount - current);
            break;
        case TimeDlgId::ThroughScroll:
            v.through =
                StepSpinFieldLimited(dialog, bar, down, DisplayedNumber(document, current), false,
                                     DisplayedNumber(document, document->measureCount));
            break;
        default:
            // Reached by the unit bar; an id it does not know changes nothing.
            TimeSignatureDlgScroll(run->view, &v, id, down ? kSpinDown : kSpinUp);
            break;
        }
        // Picks up the edits and range buttons as the step left them. The stepped unit survives,
        // since ReadValues does not touch it.
        ReadValues(dialog, run);
        v.commonEnabled = KeepsCommonFlag(v.beats, v.unit);
        v.unitGlyph = BeatUnitGlyph(v.unit);
        ShowValues(dialog, run);
        return 1;
    }
    case win::WM_COMMAND:
        if (!run)
            return 0;
        return OnCommand(dialog, run, win::LOWORD(wParam), win::HIWORD(wParam));
    default:
        return 0;
    }
}

} // namespace

// The values are loaded before the window exists, because WM_INITDIALOG shows them straight away.
// The view and document checked here are what the dialog procedure relies on without testing
// again.
int RunTimeSignatureDialog(ScoreView* view)
{
    if (!view || !view->document)
        return kDialogCancel;
    TimeRun run;
    run.view = view;
    TimeSignatureDlgOpen(view, &run.values);
    const win::INT_PTR result =
        RunModalDialogParam(view, nullptr, kTimeSignatureDialog, TimeSignatureDlgProc,
                            reinterpret_cast<win::LPARAM>(&run));
    // The window is gone by now, so no control still uses the font.
    if (run.glyphFont)
        win::DeleteObject(run.glyphFont);
    if (result == kDialogOk)
        return kDialogOk;
    // Closed any other way (or never made): the view goes back.
    if (result != kDialogCancel)
        TimeSignatureDlgCancel(view, &run.values);
    return kDialogCancel;
}
