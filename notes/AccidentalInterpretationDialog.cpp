/*
 * Lets the user choose, for five chromatic degrees in major and in minor, whether each is written
 * raised or lowered. Radio buttons and clicks on the drawn preview write straight into the global
 * tables, and both the buttons and the preview are read back from those tables. The state object
 * therefore has to take its copies when the dialog opens, as cancelling and the reset button
 * restore from them. OK rebuilds the spelling map for the caller's key.
 */
#include "notes/AccidentalInterpretationDialog.h"

#include "shell/Help.h"
#include "shell/DialogRunners.h"
#include "shell/DialogUtilities.h"
#include "model/UserServices.h"
#include "render/MusicFonts.h"
#include "win/gdi.h"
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

// Has to run before any click is handled, because the tables are edited in place and these copies
// are the only way back.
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
    // A negative entry means the second button, lowered; any other value shows as the first, so
    // one button of each pair is always checked.
    const bool second = Table(minor)[kInterpretationChoices[interval]] < 0;
    return (button == 1) == second;
}

int AccidentalInterpretationDialog::OnClick(int controlId)
{
    // Reset goes back to the tables as they were when the dialog opened, not to the built-in
    // defaults.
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

// Flips the sign of an entry, for a click on the preview, where there is no button to say which
// spelling is wanted. An interval outside 0 to 4 is ignored.
void AccidentalInterpretationDialog::ToggleInterval(bool minor, int interval)
{
    if (interval < 0 || interval >= kIntervals)
        return;
    std::int8_t& entry = Table(minor)[kInterpretationChoices[interval]];
    entry = static_cast<std::int8_t>(entry < 0 ? 1 : -1);
    InvalidateSpellingMap();
}

void AccidentalInterpretationDialog::PreviewNote(bool minor, int interval, int* step,
                                                  int* accidentalCode)
{
    // The letters below and above each chromatic degree of C.
    constexpr int kLower[kIntervals] = {0, 1, 3, 4, 5};
    // Steps count letters up from C. Semitone 3 is interval 1: lowered, it gives step 2, an E with
    // code 3; raised, it gives step 1, a D with code 1.
    constexpr int kUpper[kIntervals] = {1, 2, 4, 5, 6};
    // Out-of-range intervals are clamped to the nearest end, which keeps all three array reads in
    // bounds.
    const int i = interval < 0 ? 0 : (interval >= kIntervals ? kIntervals - 1 : interval);
    const bool raised = Table(minor)[kInterpretationChoices[i]] >= 0;
    *step = raised ? kLower[i] : kUpper[i];
    *accidentalCode = raised ? 1 : 3;
}

void AccidentalInterpretationDialog::OnOk(int keyIndex, bool minor)
{
    // The tables already hold the choices, so this pass writes back what the buttons stand for and
    // leaves each choosable entry at exactly 1 or -1.
    for (int table = 0; table < 2; ++table)
        for (int interval = 0; interval < kIntervals; ++interval)
        {
            const int base = table ? kIdFirstMinorPair : kIdFirstMajorPair;
            const bool first = IsChecked(base + interval * kPairStride);
            Table(table != 0)[kInterpretationChoices[interval]] =
                static_cast<std::int8_t>(first ? 1 : -1);
        }
    // Without this, EnsureSpellingMap would find the same key and flag in its stamp and keep a map
    // built from the old tables.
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

constexpr int kMajorTitleString = 1412;
constexpr int kMinorTitleString = 1370;
constexpr int kTrebleClefGlyph = 58;
constexpr int kWholeNoteGlyph = 'F';
constexpr int kFirstAccidentalGlyph = 218;

// The preview's geometry in its own client rectangle: two staves, C major
// above and A minor below, each with a title and the five notes.
struct PreviewGeometry
{
    int space;    // between staff lines
    int left;     // of the first note's column
    int column;   // width of a note's column
    int bottomLine[2];
    int titleTop[2];
};

// Everything is derived from the rectangle, so drawing and hit testing agree as long as both use
// this function. For 340 by 200 at the origin, space is 10, left 40, column (340 - 40) / 5 = 60,
// and the bottom lines lie at 78 and 178.
PreviewGeometry MeasurePreview(const win::RECT& rect)
{
    PreviewGeometry g{};
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    // Three pixels is the least distance between lines, so a very small control still gets
    // separate ones.
    g.space = height / 20 > 3 ? height / 20 : 3;
    g.left = rect.left + 4 * g.space;
    g.column = (width - 4 * g.space) / kIntervals;
    for (int half = 0; half < 2; ++half)
    {
        const int top = rect.top + half * height / 2;
        g.titleTop[half] = top + 1;
        // The staff sits under its title; the ledger line of C below it.
        g.bottomLine[half] = top + height / 2 - 2 * g.space - 2;
    }
    return g;
}

// Staff steps above C4 to a y on the treble staff whose bottom line is E4.
int StepY(const PreviewGeometry& g, int half, int step)
{
    // Two steps make one space. With the bottom line at 78 and a space of 10, E (step 2) is at 78,
    // C (step 0) at 88, one space below the staff, and B (step 6) at 58 on the middle line.
    return g.bottomLine[half] - (step - 2) * g.space / 2;
}

void DrawGlyph(win::HDC dc, int x, int y, int glyph)
{
    const char text[2] = {static_cast<char>(glyph), '\0'};
    win::TextOut(dc, x, y, text, 1);
}

// Reads the spelling of each example from the tables in force, so invalidating the control is
// enough to show a change. It needs no dialog state and also works before that state is attached.
void DrawPreview(const win::DRAWITEMSTRUCT* item)
{
    const win::HDC dc = item->hDC;
    const win::RECT rect = item->rcItem;
    const PreviewGeometry g = MeasurePreview(rect);
    win::FillRect(dc, &rect, static_cast<win::HBRUSH>(win::GetStockObject(win::WHITE_BRUSH)));
    win::SetBkMode(dc, win::TRANSPARENT);
    win::SetTextColor(dc, win::RGB(0, 0, 0));

    win::LOGFONTA music = gMusicLogFont;
    // A negative height sets the character height without internal leading; four spaces is the
    // height of the staff, which scales the glyphs to it.
    music.lfHeight = -4 * g.space;
    music.lfWidth = 0;
    music.lfCharSet = win::SYMBOL_CHARSET;
    const win::HFONT musicFont = win::CreateFontIndirect(&music);
    // The dialog's own font is only borrowed and must not be deleted here; the handle may be null,
    // in which case the stock GUI font is used.
    const auto dialogFont = reinterpret_cast<win::HFONT>(
        win::SendMessage(win::GetParent(item->hwndItem), win::WM_GETFONT, 0, 0));
    const win::HPEN pen = win::CreatePen(win::PS_SOLID, 1, win::RGB(0, 0, 0));
    const win::HGDIOBJ oldPen = win::SelectObject(dc, pen);
    const win::HGDIOBJ oldFont = win::SelectObject(dc, dialogFont ? dialogFont : win::GetStockObject(win::DEFAULT_GUI_FONT));
    for (int half = 0; half < 2; ++half)
    {
        const bool minor = half == 1;
        char title[64] = {};
        User().String(minor ? kMinorTitleString : kMajorTitleString, title, sizeof title);
        win::SetTextAlign(dc, win::TA_LEFT | win::TA_TOP);
        // Selected again for each half, because the first half leaves the music font in the device
        // context.
        win::SelectObject(dc, dialogFont ? dialogFont : win::GetStockObject(win::DEFAULT_GUI_FONT));
        win::TextOut(dc, rect.left + 2, g.titleTop[half], title, static_cast<int>(std::strlen(title)));
        for (int line = 0; line < 5; ++line)
        {
            const int y = g.bottomLine[half] - line * g.space;
            win::MoveToEx(dc, rect.left + 2, y, nullptr);
            win::LineTo(dc, rect.right - 2, y);
        }
        // Without a music font the titles and staff lines are still drawn, just no glyphs.
        if (!musicFont)
            continue;
        win::SelectObject(dc, musicFont);
        // With baseline alignment the y passed to DrawGlyph is the staff position itself.
        win::SetTextAlign(dc, win::TA_LEFT | win::TA_BASELINE);
        // The glyph's origin is the bottom line; its curl takes the G line.
        DrawGlyph(dc, rect.left + 3, StepY(g, half, 2), kTrebleClefGlyph);
        for (int interval = 0; interval < kIntervals; ++interval)
        {
            int step = 0;
            int code = 0;
            AccidentalInterpretationDialog::PreviewNote(minor, interval, &step, &code);
            // The head starts at the middle of its column: with left 40 and column 60, interval 2
            // begins at 40 + 120 + 30 = 190.
            const int x = g.left + interval * g.column + g.column / 2;
            const int y = StepY(g, half, step);
            if (step == 0)
            {
                // C's ledger line, a little wider than the head.
                const char head[2] = {static_cast<char>(kWholeNoteGlyph), '\0'};
                win::SIZE extent{};
                win::GetTextExtentPoint32(dc, head, 1, &extent);
                // FillRect leaves out the bottom edge, so y to y + 1 gives a line one pixel thick.
                const win::RECT ledger{x - g.space / 2, y, x + extent.cx + g.space / 2, y + 1};
                win::FillRect(dc, &ledger, static_cast<win::HBRUSH>(win::GetStockObject(win::BLACK_BRUSH)));
            }
            // The accidental begins one and a half spaces left of the head. Codes count from 1, so
            // code 1 takes the first accidental glyph and code 3 the one two places on.
            DrawGlyph(dc, x - g.space - g.space / 2, y, kFirstAccidentalGlyph + code - 1);
            DrawGlyph(dc, x, y, kWholeNoteGlyph);
        }
    }
    // The old font and pen go back in before the deletions, since GDI objects must not be deleted
    // while selected into a device context.
    win::SelectObject(dc, oldFont);
    win::SelectObject(dc, oldPen);
    win::DeleteObject(pen);
    if (musicFont)
        win::DeleteObject(musicFont);
}

// The example under a point of the preview's client area: its table and
// interval; false between the staves' columns.
bool PreviewExampleAt(const win::RECT& rect, win::POINT point, bool* minor, int* interval)
{
    // With the 340 by 200 rectangle, the point (170, 120) gives column (170 - 40) / 60 = 2 and, as
    // 120 is past the middle at 100, the minor table. Points over the clef or past the fifth
    // column give no example. The test for a positive column width also guards the division.
    const PreviewGeometry g = MeasurePreview(rect);
    if (point.x < g.left || point.y < rect.top || point.y >= rect.bottom || g.column <= 0)
        return false;
    const int column = (point.x - g.left) / g.column;
    if (column >= kIntervals)
        return false;
    *minor = point.y >= rect.top + (rect.bottom - rect.top) / 2;
    *interval = column;
    return true;
}

// Lives on the stack of RunAccidentalInterpretationDialog and reaches the dialog procedure by
// pointer, so it must outlast the modal loop.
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
    // Null until WM_INITDIALOG has stored the pointer; messages can arrive earlier, so the
    // branches that use the state test it first.
    auto* run = reinterpret_cast<InterpretationRun*>(win::GetWindowLongPtr(dialog, win::DWLP_USER));
    switch (msg)
    {
    case win::WM_DRAWITEM:
    {
        const auto* item = reinterpret_cast<const win::DRAWITEMSTRUCT*>(lParam);
        if (item && static_cast<int>(item->CtlID) == kIdInterpretationPreview)
        {
            DrawPreview(item);
            return 1;
        }
        return DrawHelpButton(item);
    }
    case win::WM_LBUTTONDOWN:
    {
        const win::HWND preview = win::GetDlgItem(dialog, kIdInterpretationPreview);
        if (!run || !preview)
            return 0;
        // The coordinates are signed: without the casts to short, a negative one would turn into a
        // large positive number.
        win::POINT point{static_cast<short>(win::LOWORD(lParam)),
                         static_cast<short>(win::HIWORD(lParam))};
        // The press arrives in the dialog's client coordinates, while PreviewExampleAt works in
        // the preview's.
        win::MapWindowPoints(dialog, preview, &point, 1);
        win::RECT rect{};
        win::GetClientRect(preview, &rect);
        bool minor = false;
        int interval = 0;
        if (!PreviewExampleAt(rect, point, &minor, &interval))
            return 0;
        run->state.ToggleInterval(minor, interval);
        ShowPairs(dialog, run->state);
        win::InvalidateRect(preview, nullptr, win::FALSE);
        return 1;
    }
    case win::WM_HELP:
        return HelpForControl(dialog, kAccidentalInterpretationDialog, reinterpret_cast<const win::HELPINFO*>(lParam));
    case win::WM_INITDIALOG:
        HideHelpButtonIfNoHelp(dialog, nullptr);
        run = reinterpret_cast<InterpretationRun*>(lParam);
        win::SetWindowLongPtr(dialog, win::DWLP_USER, lParam);
        ApplyFlatButtons(dialog);
        // The copies are taken before the buttons are shown and before any click can alter a
        // table.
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
        // The preview draws from the tables, so it is repainted after a radio button may have
        // changed one. Ids outside the pairs are ignored by OnClick.
        win::InvalidateRect(win::GetDlgItem(dialog, kIdInterpretationPreview), nullptr, win::FALSE);
        return 1;
    }
    default:
        return 0;
    }
}

} // namespace

// Runs modally and returns 1 for OK and 2 for anything else. The key index and minor flag only
// tell OnOk which map to rebuild; they do not limit which table can be edited. Without a view the
// application's own runner is used.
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
