/*
 * Runs four modal dialogs on the measure at the view's location: barline kind and playing length,
 * renumbering, and hiding or showing measure objects. A Run function opens a dialog, its procedure
 * fills the controls and some shared state on WM_INITDIALOG, and on OK an Apply function reads the
 * controls back and edits measure columns and staff cells inside one undo step. The barlines
 * dialog can open the other three, which apply their own edits in their own undo steps, so
 * cancelling the outer dialog does not take those edits back. The procedures end a dialog with 1
 * for OK and 2 for cancel.
 */
#include "shell/MeasureDialogs.h"

#include "model/MeasureColumn.h"
#include "model/MeasureCount.h"
#include "model/ObjectChains.h"
#include "model/ScoreDocument.h"
#include "model/ScorePage.h"
#include "model/ScoreSystem.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "notes/TimedObject.h"
#include "render/BarlineDrawing.h"
#include "render/Reformat.h"
#include "render/SignChanges.h"
#include "render/SystemPlacement.h"
#include "resources/resource.h"
#include "shell/DialogRunners.h"
#include "shell/DialogUtilities.h"
#include "shell/Help.h"
#include "shell/MeasureLockDialogs.h"
#include "shell/UserInterfaceServices.h"
#include "view/ScoreView.h"
#include "view/ViewServices.h"
#include "win/controls.h"
#include "win/dialog.h"
#include "win/input.h"
#include "win/messages.h"
#include "win/window.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace
{
constexpr int kBarlineString = 79;
constexpr int kTooManyBeatsString = 1039;
constexpr int kBeatsBelowOneString = 1040;
constexpr int kHoldNotesString = 20022;
// The text is used as a printf format that receives the wanted number as its one int argument, so
// the resource has to keep a matching placeholder.
constexpr int kNoSuchNumberString = 1350;
constexpr int kProgramNameString = 2;

// A barline kind code is the offset of its button from this one, so the nine button ids must be
// consecutive and stand in code order.
constexpr int kFirstKindButton = IDC_BARLINES_SINGLE_BARLINE;
constexpr int kKindCount = 9;
constexpr int kEndRepeat = 6;
constexpr int kBothRepeats = 7;
constexpr int kStartRepeat = 5;

// Thirty-seconds on the tick axis.
constexpr int kThirtySecond = 128;
// Widest column the layout spaces (x positions are signed 16-bit).
constexpr int kMaxMeasureWidth = 0x7FFF;
// Displayed numbers are stored in 16 bits; renumbering keeps its results at or below this value.
constexpr int kNumberLimit = 0xFFFF;

// Column flag byte bits.
constexpr std::uint8_t kKeyCancelHidden = 0x01;
constexpr std::uint8_t kBarlineHidden = 0x02;
constexpr std::uint8_t kKeyChangeHidden = 0x08;
// This bit sits on the column before the change: hiding the clef change of measure 5 sets it on
// column 4.
constexpr std::uint8_t kClefChangeHidden = 0x20;
// Used instead of kBarlineHidden when the measure is the first of its system, so the two barlines
// are hidden independently.
constexpr std::uint8_t kOpeningBarlineHidden = 0x40;
constexpr std::uint8_t kLeftOfStaffHidden = 0x80;
// Column lock byte bits.
constexpr std::uint8_t kNumberHidden = 0x01;
// Time changes have no per-staff hide bit here; hiding one applies to the whole column.
constexpr std::uint8_t kTimeChangeHidden = 0x02;
constexpr std::uint8_t kStaffLinesHidden = 0x40;
// Staff measure hide byte bits (the column's meanings, one staff).
constexpr std::uint8_t kCellKeyCancel = 0x01;
constexpr std::uint8_t kCellBarline = 0x02;
constexpr std::uint8_t kCellKeyChange = 0x08;
// As with the column bit, the cell of the preceding measure holds it.
constexpr std::uint8_t kCellClefChange = 0x20;
// Staff measure clef/key word: rests hidden per voice from bit 12, aux
// notes of voices 1 and 3 hidden at bits 10 and 11.
constexpr int kRestHiddenShift = 12;
constexpr std::uint16_t kAuxUpHidden = 0x0400;
constexpr std::uint16_t kAuxDownHidden = 0x0800;
// Staff measure show byte: clef, key and time shown even when unchanged.
constexpr std::uint8_t kShowClef = 0x04;
constexpr std::uint8_t kShowKey = 0x08;
constexpr std::uint8_t kShowTime = 0x10;

// Indexed by voice 0 to 3; the same index gives the rest bit in the clef/key word, so voice 2 uses
// bit 14.
constexpr int kRestBoxes[4] = {IDC_HIDE_MEASURE_OBJECTS_UP_STEMS, IDC_HIDE_MEASURE_OBJECTS_UP_STEMS_AUX,
                               IDC_HIDE_MEASURE_OBJECTS_DN_STEMS, IDC_HIDE_MEASURE_OBJECTS_DN_STEMS_AUX};

bool Checked(win::HWND dialog, int id)
{
    return win::IsDlgButtonChecked(dialog, id) == win::BST_CHECKED;
}

void Check(win::HWND dialog, int id, bool on)
{
    win::CheckDlgButton(dialog, id, on ? win::BST_CHECKED : win::BST_UNCHECKED);
}

void SetBit(std::uint8_t& byte, std::uint8_t bit, bool on)
{
    // The operands widen to int, so the cast cuts the result back to a byte; the other bits keep
    // their values.
    byte = static_cast<std::uint8_t>(on ? (byte | bit) : (byte & ~bit));
}

void SetBit16(std::uint16_t& word, std::uint16_t bit, bool on)
{
    word = static_cast<std::uint16_t>(on ? (word | bit) : (word & ~bit));
}

// The number typed into a field; 0 when it holds none.
long FieldNumber(win::HWND dialog, int id)
{
    win::BOOL ok = 0;
    // The last argument asks for an unsigned reading, so a text with a minus sign fails and counts
    // as 0.
    const win::UINT value = win::GetDlgItemInt(dialog, id, &ok, 0);
    return ok ? static_cast<long>(value) : 0;
}

// Each dialog procedure calls this first for every message. Without a view or document it ends the
// dialog with the cancel code and returns null, and the caller must then touch nothing.
ScoreView* ViewOrEnd(win::HWND dialog)
{
    ScoreView* view = CurrentDialogView();
    if (!view || !view->document)
        win::EndDialog(dialog, 2);
    return view && view->document ? view : nullptr;
}

// The view's measure, brought inside the score.
int CurrentMeasure(ScoreView* view)
{
    const int count = std::max(1, view->document->measureCount);
    // One past the last measure is allowed, because that position stands for the barline closing
    // the score. Callers that need a real measure clamp once more to the measure count.
    return std::clamp(view->location.measureIndex, 1, count + 1);
}

int CurrentStaff(ScoreView* view)
{
    const int s = view->location.staffIndex;
    const int count = view->document->staffCount;
    // A staff index outside 1 to staffCount falls back to the last staff.
    return s >= 1 && s <= count ? s : count;
}

void ShowMessage(ScoreView* view, const char* text)
{
    char caption[64];
    LoadUiString(kProgramNameString, caption, sizeof caption);
    view->MessageBox(text, caption, win::MB_ICONASTERISK);
}

void ShowString(ScoreView* view, int id)
{
    char text[256];
    LoadUiString(id, text, sizeof text);
    ShowMessage(view, text);
}

void FocusItem(win::HWND dialog, int id)
{
    win::SetFocus(win::GetDlgItem(dialog, id));
}

void SetCaption(win::HWND dialog, int id, ScoreDocument* document, int m, bool withLock)
{
    char barline[64];
    LoadUiString(kBarlineString, barline, sizeof barline);
    const MeasureColumn* column = ColumnAt(document, m);
    char text[128];
    // A column numbered 12 gives the resource text followed by " 12", and by " (Locked)" as well
    // if the caller asked for the lock and the column has it. A missing column shows 0.
    std::snprintf(text, sizeof text, "%s %d%s", barline, column ? column->displayedNumber : 0,
                  withLock && column && (column->lockByte & MeasureColumn::kLocked) ? " (Locked)" : "");
    win::SetDlgItemText(dialog, id, text);
}

// Runs an inner dialog over this one; the focus then goes to OK when it
// ended with OK, else back to its button.
void RunInner(win::HWND dialog, int button, int result)
{
    // The inner dialog has already run and closed by now, since callers run it while evaluating
    // the result argument.
    FocusItem(dialog, result == 1 ? win::IDOK : button);
}

// ---- Barlines -------------------------------------------------------------

struct BarlinesState
{
    int measure = 1;
    int staff = 1;
    // The chosen kind, 0 to 8. Clicks on the kind buttons keep it current, and OK takes it from
    // here and not from the buttons.
    int code = 0;
    bool hidden = false;
    bool leftOfStaffHidden = false;
    bool staffLinesHidden = false;
    // Opening means the measure is the first of its system, closing that it lies past the system's
    // last. With neither set, the barline is inside the system.
    bool opening = false;
    bool closing = false;
};
// One shared instance for the open barlines dialog, reset by InitBarlines. The inner dialogs keep
// their own state, so running one does not disturb this.
BarlinesState gBarlines;

// Called at start and again after the lock dialog, as a locked column disables the length, two of
// the hiding boxes and all kind buttons. The staff lines box and the repeat count are not affected
// by the lock.
void EnableBarlineControls(win::HWND dialog, ScoreDocument* document)
{
    const MeasureColumn* column = ColumnAt(document, gBarlines.measure);
    const bool locked = column && (column->lockByte & MeasureColumn::kLocked);
    EnableDlgItems(dialog, !locked,
                   {IDC_BARLINES_MEASURE_LENGTH_32NDS, IDC_BARLINES_HIDE_BARLINE,
                    IDC_BARLINES_HIDE_BAR_LEFT_OF_STAFF});
    for (int code = 0; code < kKindCount; ++code)
    {
        bool enable = !locked;
        // At the start of a system this leaves kinds 0, 2, 5 and 7 to choose from; an end repeat,
        // for one, belongs to the end of the system before.
        if (gBarlines.opening && (code == 1 || code == 3 || code == 4 || code == 8 || code == kEndRepeat))
            enable = false;
        // At the end of a system a start repeat cannot be chosen, since it belongs to the start of
        // the next one.
        if (gBarlines.closing && (code == kStartRepeat || code == 2))
            enable = false;
        win::EnableWindow(win::GetDlgItem(dialog, kFirstKindButton + code), enable);
    }
}

// The place in the system is settled first, because the hide bit shown below and the kinds enabled
// at the end depend on it. A missing column gives zeros and clear boxes.
void InitBarlines(ScoreView* view, win::HWND dialog)
{
    ScoreDocument* document = view->document;
    gBarlines = BarlinesState{};
    const int m = CurrentMeasure(view);
    gBarlines.measure = m;
    gBarlines.staff = CurrentStaff(view);
    const ScoreSystem* system = view->location.system;
    gBarlines.opening = system && m == system->firstMeasure;
    gBarlines.closing = system && m > system->lastMeasure;
    const MeasureColumn* column = ColumnAt(document, m);
    const std::uint8_t flags = column ? column->flagByte : 0;
    // The same test picks the bit in ApplyBarlines, so the box writes back to the bit it was read
    // from.
    gBarlines.hidden = (flags & (gBarlines.opening ? kOpeningBarlineHidden : kBarlineHidden)) != 0;
    gBarlines.code = column ? ResolveBarlineKind(column, system) : 0;
    // Codes read from a file past the known kinds show as a single barline.
    if (gBarlines.code < 0 || gBarlines.code >= kKindCount)
        gBarlines.code = 0;
    Check(dialog, kFirstKindButton + gBarlines.code, true);
    gBarlines.staffLinesHidden = column && (column->lockByte & kStaffLinesHidden);
    Check(dialog, IDC_BARLINES_HIDE_STAFF_LINES, gBarlines.staffLinesHidden);
    Check(dialog, IDC_BARLINES_HIDE_BARLINE, gBarlines.hidden);
    SetCaption(dialog, IDC_BARLINES_TEXT1106, document, m, true);
    win::SetDlgItemInt(dialog, IDC_BARLINES_MEASURE_LENGTH_32NDS,
                       column ? column->playingLength / kThirtySecond : 0, 0);
    win::SetDlgItemInt(dialog, IDC_BARLINES_REPEATS, column ? column->repeatCount : 0, 0);
    // The left-of-staff box is offered just for the first measure of a one-staff score. Elsewhere
    // it is hidden and left unchecked, so OK clears the bit there.
    const bool leftOfStaff = document->staffCount == 1 && m == 1;
    win::ShowWindow(win::GetDlgItem(dialog, IDC_BARLINES_HIDE_BAR_LEFT_OF_STAFF),
                    leftOfStaff ? win::SW_SHOW : win::SW_HIDE);
    gBarlines.leftOfStaffHidden = leftOfStaff && column && (flags & kLeftOfStaffHidden);
    Check(dialog, IDC_BARLINES_HIDE_BAR_LEFT_OF_STAFF, gBarlines.leftOfStaffHidden);
    // The button for showing measure objects is off at measure 1.
    win::EnableWindow(win::GetDlgItem(dialog, IDC_BARLINES_SHOW_MEASURE_OBJECTS), m > 1);
    EnableBarlineControls(dialog, document);
}

int PlayingThirtySeconds(ScoreDocument* document, int m)
{
    const MeasureColumn* column = ColumnAt(document, m);
    return column ? column->playingLength / kThirtySecond : 0;
}

// The checks of the length field; false (message shown, field focused) when
// the dialog must stay open.
bool LengthAccepted(ScoreView* view, win::HWND dialog, MeasureColumn* column, long n)
{
    ScoreDocument* document = view->document;
    // The playing lengths of the system's measures are summed in thirty-seconds, normally with
    // this measure's own old length among them.
    int others = 0;
    if (const ScoreSystem* system = view->location.system)
        for (int i = system->firstMeasure; i <= system->lastMeasure; ++i)
            others += PlayingThirtySeconds(document, i);
    const int own = PlayingThirtySeconds(document, gBarlines.measure);
    // Allows the system 511 thirty-seconds in total. If the measure now has 32 and the system 128,
    // the limit is 32 - 128 + 511 = 415, which with the other 96 makes 511.
    const long limit = static_cast<std::uint16_t>(own - others + 511);
    if (n > limit)
    {
        ShowString(view, kTooManyBeatsString);
        FocusItem(dialog, IDC_BARLINES_MEASURE_LENGTH_32NDS);
        return false;
    }
    const long gaps = column->TotalGapLength();
    // Rounds the end of the latest note up to a whole thirty-second: an end at tick 1000 gives
    // 1127 / 128 = 8, so 1024 ticks are needed.
    const long least = (column->LatestNoteEnd() + kThirtySecond - 1) / kThirtySecond * kThirtySecond;
    // Gaps count toward the room for notes. With 1024 ticks needed and 256 ticks of gaps, 6
    // thirty-seconds are enough, since 768 + 256 = 1024.
    if (n * kThirtySecond + gaps < least)
    {
        ShowString(view, kHoldNotesString);
        // The smallest length that still holds the notes is put into the field, so the user can
        // simply confirm it.
        win::SetDlgItemInt(dialog, IDC_BARLINES_MEASURE_LENGTH_32NDS,
                           static_cast<win::UINT>((least - gaps) / kThirtySecond), 0);
        FocusItem(dialog, IDC_BARLINES_MEASURE_LENGTH_32NDS);
        return false;
    }
    // Reached with 0 when no note needs room, as in an empty measure; otherwise the check above
    // has already answered.
    if (n < 1)
    {
        ShowString(view, kBeatsBelowOneString);
        FocusItem(dialog, IDC_BARLINES_MEASURE_LENGTH_32NDS);
        return false;
    }
    return true;
}

// Translates the two place flags for BarlineByteForKind; opening is tested first and wins.
BarlinePlace PlaceOf()
{
    if (gBarlines.opening)
        return BarlinePlace::Opening;
    return gBarlines.closing ? BarlinePlace::Closing : BarlinePlace::Inner;
}

// Stores the new length, then scales the column's width and lays the system out again. Lengths are
// given in thirty-seconds, so the caller must have passed them through LengthAccepted.
void ApplyLength(ScoreView* view, MeasureColumn* column, int n)
{
    ScoreDocument* document = view->document;
    // Read before SetLength replaces it, as both the change test and the width scaling need the
    // old value.
    const int oldLength = column->length;
    const int gaps = column->TotalGapLength();
    // The full length includes the gaps and the playing length does not: 32 thirty-seconds with
    // 256 ticks of gaps give 4352 and 4096.
    column->SetLength(n * kThirtySecond + gaps, n * kThirtySecond);
    // An unchanged length ends here, without reformatting or repainting. An old length of zero or
    // less also ends here, as it gives no ratio to scale by.
    if (column->length == oldLength || oldLength <= 0)
        return;
    column->SetWidth(ScaledMeasureWidth(column->width, column->length, oldLength));
    if (ScoreSystem* system = view->location.system)
    {
        // A reference into the document's settings: the two flags are switched on just for this
        // reformat, and the saved value must be put back afterwards or they would stay in the
        // score.
        std::uint16_t& flags = document->settings.layoutFlags;
        const std::uint16_t saved = flags;
        flags |= kFormatSpaceAccidentals | kFormatSpreadChanges;
        ReformatSystem(system, view, view->location.page);
        flags = saved;
    }
    RepaintViewsSharingPages(view);
}

// The hiding boxes as they stand (the left-of-staff box stays clear where
// it is hidden).
void ReadHidingBoxes(win::HWND dialog)
{
    gBarlines.hidden = Checked(dialog, IDC_BARLINES_HIDE_BARLINE);
    gBarlines.leftOfStaffHidden = Checked(dialog, IDC_BARLINES_HIDE_BAR_LEFT_OF_STAFF);
    gBarlines.staffLinesHidden = Checked(dialog, IDC_BARLINES_HIDE_STAFF_LINES);
}

// Returns false if the length was refused and the dialog must stay open. That check runs before
// the undo step begins, so a refusal changes nothing in the score. A missing column leaves nothing
// to apply and lets the dialog close.
bool ApplyBarlines(ScoreView* view, win::HWND dialog)
{
    ScoreDocument* document = view->document;
    MeasureColumn* column = ColumnAt(document, gBarlines.measure);
    if (!column)
        return true;
    const long n = FieldNumber(dialog, IDC_BARLINES_MEASURE_LENGTH_32NDS);
    if (!LengthAccepted(view, dialog, column, n))
        return false;
    ReadHidingBoxes(dialog);
    ScoreView::BeginUndoStep(view, 6, 0, 6);
    SetBit(column->flagByte, kLeftOfStaffHidden, gBarlines.leftOfStaffHidden);
    // Compared with the stored bit first, so views are repainted here just when the staff lines
    // setting has changed.
    if (((column->lockByte & kStaffLinesHidden) != 0) != gBarlines.staffLinesHidden)
    {
        SetBit(column->lockByte, kStaffLinesHidden, gBarlines.staffLinesHidden);
        RepaintViewsSharingPages(view);
    }
    SetDocumentModified(document);
    PushViewLocation(view);
    // Has to be compared before barlineByte is rewritten below. A difference in either half of the
    // byte, start or end, asks for a repaint.
    const int code = gBarlines.code;
    if ((column->barlineByte >> 4) != code || (column->barlineByte & 0x0F) != code)
        RepaintViewsSharingPages(view);
    SetBit(column->flagByte, gBarlines.opening ? kOpeningBarlineHidden : kBarlineHidden, gBarlines.hidden);
    column->barlineByte = BarlineByteForKind(column->barlineByte, code, PlaceOf(), gBarlines.measure);
    const long repeats = FieldNumber(dialog, IDC_BARLINES_REPEATS);
    // The count is stored in one byte, so a typed 300 becomes 255 and an empty field 0.
    column->repeatCount = static_cast<std::uint8_t>(std::clamp(repeats, 0L, 255L));
    // Noted before ApplyLength, which may reformat the system; the view's location is then set
    // again from this measure.
    const int first = view->location.system ? view->location.system->firstMeasure : gBarlines.measure;
    ApplyLength(view, column, static_cast<int>(n));
    SetViewLocation(view, 1, first);
    // Barline kinds and repeat counts may have changed, so the document's repeat analysis is
    // marked as not done.
    document->repeatsAnalysed = 0;
    SetDocumentModified(document);
    ScoreView::EndUndoStep(view, 6, 0, 6);
    // Restores the location pushed above, undoing the temporary move to the system's first
    // measure.
    PopViewLocation(view);
    return true;
}

// The lock dialog may have locked or unlocked this measure, which alters both the caption's suffix
// and the controls that may be used.
void AfterLockDialog(ScoreView* view, win::HWND dialog)
{
    SetCaption(dialog, IDC_BARLINES_TEXT1106, view->document, gBarlines.measure, true);
    EnableBarlineControls(dialog, view->document);
}

win::INT_PTR BarlinesCommand(ScoreView* view, win::HWND dialog, int id, int notification)
{
    // Other notifications, such as those sent while typing in an edit field, are ignored; the
    // length and the repeat count are read on OK.
    if (notification != win::BN_CLICKED)
        return 0;
    if (id >= kFirstKindButton && id < kFirstKindButton + kKindCount)
    {
        gBarlines.code = id - kFirstKindButton;
        // Picking a kind overwrites the count in the field: 1 for the two kinds that end a repeat,
        // 0 for the rest. A count other than that has to be typed after choosing the kind.
        win::SetDlgItemInt(dialog, IDC_BARLINES_REPEATS,
                           gBarlines.code == kEndRepeat || gBarlines.code == kBothRepeats ? 1 : 0, 0);
        return 1;
    }
    switch (id)
    {
    case IDC_BARLINES_HIDE_BARLINE:
    case IDC_BARLINES_HIDE_BAR_LEFT_OF_STAFF:
    case IDC_BARLINES_HIDE_STAFF_LINES:
        ReadHidingBoxes(dialog);
        return 1;
    case IDC_BARLINES_SET_MEASURE_NUMBER:
        RunInner(dialog, id, RunSetMeasureNumberDialog(view, dialog));
        return 1;
    case IDC_BARLINES_HIDE_MEASURE_OBJECTS:
        RunInner(dialog, id, RunHideMeasureObjectsDialog(view, dialog));
        return 1;
    case IDC_BARLINES_SHOW_MEASURE_OBJECTS:
        RunInner(dialog, id, RunShowMeasureObjectsDialog(view, dialog));
        return 1;
    case IDC_BARLINES_LOCK_UNLOCK:
        RunInner(dialog, id, RunLockMeasuresDialog(view, dialog));
        AfterLockDialog(view, dialog);
        return 1;
    case win::IDOK:
        if (ApplyBarlines(view, dialog))
            win::EndDialog(dialog, 1);
        return 1;
    case win::IDCANCEL:
        // Nothing from this dialog's own controls has been stored at this point, but inner dialogs
        // may already have changed the score, so the view is redrawn.
        view->InvalidateArea(view, nullptr);
        win::EndDialog(dialog, 2);
        return 1;
    default:
        return 0;
    }
}

// ---- Set Measure Number ---------------------------------------------------

int gNumberMeasure = 1;

int FollowingNumber(const MeasureColumn* previous)
{
    // A column can stand for several measures: number 5 with 3 extra covers 5 to 8, so the next
    // column follows with 9. The pointer must not be null.
    return previous->displayedNumber + previous->extraMeasures + 1;
}

// The first measure after m whose number does not follow its predecessor's;
// 0 when there is none.
int NextNumberChange(ScoreDocument* document, int m)
{
    for (int i = m + 1; i <= document->measureCount; ++i)
    {
        const MeasureColumn* previous = ColumnAt(document, i - 1);
        const MeasureColumn* column = ColumnAt(document, i);
        // A pair with a missing column is passed over and does not count as a change.
        if (previous && column && column->displayedNumber != FollowingNumber(previous))
            return i;
    }
    return 0;
}

void InitSetMeasureNumber(ScoreView* view, win::HWND dialog)
{
    ScoreDocument* document = view->document;
    // The position past the last measure, which the barlines dialog accepts, has no number to set,
    // so the last measure is taken instead.
    gNumberMeasure = std::min(CurrentMeasure(view), std::max(1, document->measureCount));
    const MeasureColumn* column = ColumnAt(document, gNumberMeasure);
    win::SetDlgItemInt(dialog, IDC_SET_MEASURE_NUMBER_NEW_MEASURE_NUMBER, column ? column->displayedNumber : 0, 0);
    Check(dialog, IDC_SET_MEASURE_NUMBER_UP_TO_NEXT_CHANGE, true);
    FocusItem(dialog, IDC_SET_MEASURE_NUMBER_UP_TO_NEXT_CHANGE);
    // Offers the number found at the next change as the value for the "up to measure number"
    // choice. If the numbering runs on unbroken, the field is not filled.
    if (const int change = NextNumberChange(document, gNumberMeasure))
        win::SetDlgItemInt(dialog, IDC_SET_MEASURE_NUMBER_EDIT2099, ColumnAt(document, change)->displayedNumber, 0);
}

// The end (exclusive) of the renumbered range; 0 when the measure number
// asked for is in no measure (the message has been shown).
int RenumberEnd(ScoreView* view, win::HWND dialog)
{
    ScoreDocument* document = view->document;
    const int count = document->measureCount;
    // The end is exclusive, so one past the last measure covers the whole rest of the piece.
    if (Checked(dialog, IDC_SET_MEASURE_NUMBER_TO_END_OF_PIECE))
        return count + 1;
    // With neither other button checked, the range stops before the next change, which keeps its
    // number, or runs to the end if there is none.
    if (!Checked(dialog, IDC_SET_MEASURE_NUMBER_UP_TO_MEASURE_NUMBER))
    {
        const int change = NextNumberChange(document, gNumberMeasure);
        return change ? change : count + 1;
    }
    const long wanted = FieldNumber(dialog, IDC_SET_MEASURE_NUMBER_EDIT2099);
    // The search begins after the measure being renumbered. A column matches if the wanted number
    // is among those it stands for: number 5 with 3 extra matches 7.
    for (int i = gNumberMeasure + 1; i <= count; ++i)
        if (const MeasureColumn* column = ColumnAt(document, i))
            if (column->displayedNumber <= wanted && wanted <= column->displayedNumber + column->extraMeasures)
                return i;
    char format[128];
    LoadUiString(kNoSuchNumberString, format, sizeof format);
    char text[160];
    std::snprintf(text, sizeof text, format, static_cast<int>(wanted));
    ShowMessage(view, text);
    return 0;
}

// Returns false to keep the dialog open, either because the number is too high or because the end
// measure was not found. Both checks come before the undo step, so a refusal leaves the numbering
// as it was.
bool ApplySetMeasureNumber(ScoreView* view, win::HWND dialog)
{
    ScoreDocument* document = view->document;
    const long number = FieldNumber(dialog, IDC_SET_MEASURE_NUMBER_NEW_MEASURE_NUMBER);
    // Every column up to the capacity may be numbered after this one: the
    // last must still fit.
    if (number > kNumberLimit - document->measureCapacity)
    {
        win::MessageBeep(win::MB_OK);
        FocusItem(dialog, IDC_SET_MEASURE_NUMBER_NEW_MEASURE_NUMBER);
        return false;
    }
    int end = RenumberEnd(view, dialog);
    if (end == 0)
        return false;
    MeasureColumn* column = ColumnAt(document, gNumberMeasure);
    if (!column)
        return true;
    ScoreView::BeginUndoStep(view, 5, 0, 10);
    column->displayedNumber = static_cast<std::uint16_t>(number);
    if (end >= document->measureCount)
        end = document->measureCapacity;
    // Goes upward because each number is computed from the column before it, which has just been
    // renumbered. Starting at 20 with 2 extra measures, the next column gets 23.
    for (int i = gNumberMeasure + 1; i < end; ++i)
    {
        MeasureColumn* previous = ColumnAt(document, i - 1);
        MeasureColumn* next = ColumnAt(document, i);
        // Extra measures can raise the numbers by more than one per column, beyond what the check
        // above allows for, so the sum is held at the limit before it is cut to 16 bits.
        if (previous && next)
            next->displayedNumber = static_cast<std::uint16_t>(std::min(FollowingNumber(previous), kNumberLimit));
    }
    SetDocumentModified(document);
    view->InvalidateArea(view, nullptr);
    ScoreView::EndUndoStep(view, 5, 0, 10);
    return true;
}

// ---- Hide and Show Measure Objects ----------------------------------------

// The measures a range choice covers, starting at measure m of the view's
// system and page.
std::vector<int> RangeMeasures(ScoreView* view, int m, bool allMeasures, bool systemToPageEnd, bool pageToEnd)
{
    std::vector<int> measures;
    ScoreDocument* document = view->document;
    const int count = document->measureCount;
    // Adds measures of one system from the given one on, or that one alone if not all measures are
    // wanted. Numbers outside 1 to the measure count are dropped.
    auto visit = [&](const ScoreSystem* system, int from) {
        const int last = allMeasures ? std::min<int>(system->lastMeasure, count) : from;
        for (int i = from; i <= last; ++i)
            if (i >= 1 && i <= count)
                measures.push_back(i);
    };
    ScoreSystem* system = view->location.system;
    ScorePage* page = view->location.page;
    // Without a system and page there is nothing to walk along, so the range shrinks to the
    // measure itself, if it exists.
    if (!system || !page)
    {
        if (m >= 1 && m <= count)
            measures.push_back(m);
        return measures;
    }
    visit(system, m);
    // Visits the systems after the given one. With systems 1-4 and 5-8 on the page and m = 3, all
    // measures give 3 to 8, while the single-measure choice gives 3 and 5, the first measure of
    // the later system.
    auto restOfPage = [&](const ScoreSystem* after) {
        if (!systemToPageEnd)
            return;
        for (auto* s = static_cast<const ScoreSystem*>(after->next); s;
             s = static_cast<const ScoreSystem*>(s->next))
            visit(s, s->firstMeasure);
    };
    restOfPage(system);
    if (!pageToEnd)
        return measures;
    // Later pages start with their first system; a page without systems is skipped.
    for (ScorePage* p = NextPage(page); p; p = NextPage(p))
        if (const ScoreSystem* s = p->firstSystem)
        {
            visit(s, s->firstMeasure);
            // The system choice is applied again here, so if it is off, each later page
            // contributes just its first system.
            restOfPage(s);
        }
    return measures;
}

// Each false field means the narrower choice of its pair: this measure, this staff, this system or
// this page.
struct RangeChoice
{
    bool allMeasures;
    bool allStaves;
    bool systemToPageEnd;
    bool pageToEnd;
};

// Used by both the hide and the show dialog, so both must give their range buttons these same
// control ids.
RangeChoice ReadRange(win::HWND dialog)
{
    return {Checked(dialog, IDC_HIDE_MEASURE_OBJECTS_ALL_MEASURES_IN_STAFF),
            Checked(dialog, IDC_HIDE_MEASURE_OBJECTS_ALL_STAVES_IN_SYSTEM),
            Checked(dialog, IDC_HIDE_MEASURE_OBJECTS_THIS_SYSTEM_TO_PAGE_END),
            Checked(dialog, IDC_HIDE_MEASURE_OBJECTS_THIS_PAGE_TO_END)};
}

// The default covers one measure across all staves of the system, without later systems or pages.
void CheckRangeDefaults(win::HWND dialog)
{
    for (int id : {IDC_HIDE_MEASURE_OBJECTS_THIS_MEASURE_ONLY, IDC_HIDE_MEASURE_OBJECTS_ALL_STAVES_IN_SYSTEM,
                   IDC_HIDE_MEASURE_OBJECTS_THIS_SYSTEM_ONLY, IDC_HIDE_MEASURE_OBJECTS_THIS_PAGE_ONLY})
        Check(dialog, id, true);
}

// Set by InitHide and read when OK is pressed, so the edit goes to the measure and staff the
// dialog was opened on.
struct HideState
{
    int measure = 1;
    int staff = 1;
    bool barlineHidden = false;
};
HideState gHide;

struct HideChoice
{
    bool clef, key, cancel, time, number;
    bool rests[4];
    bool auxUp, auxDown;
};

HideChoice ReadHideChoice(win::HWND dialog)
{
    HideChoice c{};
    c.clef = Checked(dialog, IDC_HIDE_MEASURE_OBJECTS_CLEF_CHANGE);
    c.key = Checked(dialog, IDC_HIDE_MEASURE_OBJECTS_KEY_SIG_CHANGE);
    c.cancel = Checked(dialog, IDC_HIDE_MEASURE_OBJECTS_KEY_CANCEL);
    c.time = Checked(dialog, IDC_HIDE_MEASURE_OBJECTS_TIME_SIG_CHANGE);
    c.number = Checked(dialog, IDC_HIDE_MEASURE_OBJECTS_MEASURE_NUMBER);
    for (int v = 0; v < 4; ++v)
        c.rests[v] = Checked(dialog, kRestBoxes[v]);
    c.auxUp = Checked(dialog, IDC_HIDE_MEASURE_OBJECTS_UP_STEMS_1215);
    c.auxDown = Checked(dialog, IDC_HIDE_MEASURE_OBJECTS_DOWN_STEMS);
    return c;
}

void InitHide(ScoreView* view, win::HWND dialog)
{
    ScoreDocument* document = view->document;
    gHide = HideState{};
    const int m = std::min(CurrentMeasure(view), std::max(1, document->measureCount));
    gHide.measure = m;
    gHide.staff = CurrentStaff(view);
    const MeasureColumn* column = ColumnAt(document, m);
    gHide.barlineHidden = column && (column->flagByte & (kBarlineHidden | kOpeningBarlineHidden));
    const StaffMeasure* cell = StaffMeasureAt(document, gHide.staff, m);
    // Measure 1 has no cell before it, so its clef box starts clear and disabled.
    const StaffMeasure* previous = m > 1 ? StaffMeasureAt(document, gHide.staff, m - 1) : nullptr;
    const std::uint8_t hide = cell ? cell->hideFlags : 0;
    const std::uint16_t word = cell ? cell->clefKey : 0;
    const std::uint8_t lock = column ? column->lockByte : 0;
    struct Box
    {
        int id;
        bool on;
        bool changes;
    };
    // Each entry pairs a box with its stored hide state and with whether the measure really starts
    // such a change. Key change and key cancel share the same change test but have separate bits.
    const Box boxes[] = {
        {IDC_HIDE_MEASURE_OBJECTS_CLEF_CHANGE, previous && (previous->hideFlags & kCellClefChange),
         m > 1 && MeasureStartsClefChange(document, m)},
        {IDC_HIDE_MEASURE_OBJECTS_KEY_SIG_CHANGE, (hide & kCellKeyChange) != 0,
         m > 1 && MeasureStartsKeyChange(document, m)},
        {IDC_HIDE_MEASURE_OBJECTS_KEY_CANCEL, (hide & kCellKeyCancel) != 0,
         m > 1 && MeasureStartsKeyChange(document, m)},
        {IDC_HIDE_MEASURE_OBJECTS_TIME_SIG_CHANGE, (lock & kTimeChangeHidden) != 0,
         m > 1 && MeasureStartsTimeChange(document, m)},
    };
    for (const Box& b : boxes)
    {
        Check(dialog, b.id, b.on);
        // A box that is already on stays enabled even where nothing changes, so that a stored hide
        // state can be switched off again.
        win::EnableWindow(win::GetDlgItem(dialog, b.id), b.on || b.changes);
    }
    Check(dialog, IDC_HIDE_MEASURE_OBJECTS_MEASURE_NUMBER, (lock & kNumberHidden) != 0);
    for (int v = 0; v < 4; ++v)
        Check(dialog, kRestBoxes[v], (word >> (kRestHiddenShift + v)) & 1);
    Check(dialog, IDC_HIDE_MEASURE_OBJECTS_UP_STEMS_1215, (word & kAuxUpHidden) != 0);
    Check(dialog, IDC_HIDE_MEASURE_OBJECTS_DOWN_STEMS, (word & kAuxDownHidden) != 0);
    CheckRangeDefaults(dialog);
    SetCaption(dialog, IDC_HIDE_MEASURE_OBJECTS_TEXT1106, document, m, false);
}

// The aux-note box of a voice's notes and rests: heads, beams and stems
// hidden, and the notes silent.
void HideAuxVoice(StaffMeasure* cell, int voice, bool on)
{
    for (ScoreObject* o = cell->FirstInVoice(voice); o; o = o->next)
    {
        if (!IsNoteOrRest(o))
            continue;
        auto* timed = static_cast<TimedObject*>(o);
        timed->hidden = on;
        timed->beamsHidden = on;
        timed->ownBeamBandHidden = on;
        // Rests have no stem or sound to suppress, so these two are set on notes alone.
        if (o->typeId == ObjectType::Note)
        {
            timed->stemHidden = on;
            timed->soundHidden = on;
        }
    }
}

// Alters just the rests of the voice and passes over notes; false makes the rests visible again.
void HideRests(StaffMeasure* cell, int voice, bool on)
{
    for (ScoreObject* o = cell->FirstInVoice(voice); o; o = o->next)
        if (o->typeId == ObjectType::Rest)
            static_cast<TimedObject*>(o)->hidden = on;
}

// Stores the choices as flags in the cell and also sets them on the objects now in it. Each bit is
// written both ways, so a box left clear removes an earlier hiding.
void HideInCell(StaffMeasure* cell, const HideChoice& c)
{
    SetBit(cell->hideFlags, kCellBarline, gHide.barlineHidden);
    SetBit(cell->hideFlags, kCellKeyChange, c.key);
    SetBit(cell->hideFlags, kCellKeyCancel, c.cancel);
    for (int v = 0; v < 4; ++v)
        SetBit16(cell->clefKey, static_cast<std::uint16_t>(1u << (kRestHiddenShift + v)), c.rests[v]);
    SetBit16(cell->clefKey, kAuxUpHidden, c.auxUp);
    SetBit16(cell->clefKey, kAuxDownHidden, c.auxDown);
    HideAuxVoice(cell, 1, c.auxUp);
    HideAuxVoice(cell, 3, c.auxDown);
    // Comes after the aux voices: in voices 1 and 3 it sets the hidden state of rests anew, so the
    // rest boxes have the last word on rests there.
    for (int v = 0; v < 4; ++v)
        HideRests(cell, v, c.rests[v]);
}

// Writes the cells of the chosen staves first and then derives the column bits from all staves, so
// the order matters. Clef changes go to the measure before k, and measure 1 has none.
void HideInMeasure(ScoreDocument* document, int k, int firstStaff, int lastStaff, const HideChoice& c)
{
    MeasureColumn* column = ColumnAt(document, k);
    MeasureColumn* previousColumn = k > 1 ? ColumnAt(document, k - 1) : nullptr;
    if (!column)
        return;
    SetBit(column->lockByte, kNumberHidden, c.number);
    for (int s = firstStaff; s <= lastStaff; ++s)
    {
        if (StaffMeasure* cell = StaffMeasureAt(document, s, k))
            HideInCell(cell, c);
        // The clef bit belongs to the preceding cell, so hiding in measure 5 writes to the cells
        // of measure 4.
        if (StaffMeasure* before = k > 1 ? StaffMeasureAt(document, s, k - 1) : nullptr)
            SetBit(before->hideFlags, kCellClefChange, c.clef);
    }
    // The column keeps a state only when every staff has it.
    bool clef = true, key = true, cancel = true;
    // Goes through all staves, not just the chosen ones. Hiding a key change in staff 2 of 3
    // leaves the column bit clear unless staves 1 and 3 already hide theirs. A missing cell counts
    // as not hidden.
    for (int s = 1; s <= document->staffCount; ++s)
    {
        const StaffMeasure* cell = StaffMeasureAt(document, s, k);
        const StaffMeasure* before = k > 1 ? StaffMeasureAt(document, s, k - 1) : nullptr;
        clef = clef && before && (before->hideFlags & kCellClefChange);
        key = key && cell && (cell->hideFlags & kCellKeyChange);
        cancel = cancel && cell && (cell->hideFlags & kCellKeyCancel);
    }
    if (previousColumn)
        SetBit(previousColumn->flagByte, kClefChangeHidden, clef);
    SetBit(column->flagByte, kKeyChangeHidden, key);
    SetBit(column->flagByte, kKeyCancelHidden, cancel);
    // Set directly from the box, even if a single staff was chosen, because the time change is
    // kept per column.
    SetBit(column->lockByte, kTimeChangeHidden, c.time);
}

// Reads the range and the boxes once, then gives each measure of the range the same choice.
void ApplyHide(ScoreView* view, win::HWND dialog)
{
    ScoreDocument* document = view->document;
    const RangeChoice range = ReadRange(dialog);
    const HideChoice choice = ReadHideChoice(dialog);
    ScoreView::BeginUndoStep(view, 5, 0, 8);
    SetDocumentModified(document);
    PushViewLocation(view);
    // Either all staves or just the one the dialog was opened on, as an inclusive range counted
    // from 1.
    const int first = range.allStaves ? 1 : gHide.staff;
    const int last = range.allStaves ? document->staffCount : gHide.staff;
    for (int k : RangeMeasures(view, gHide.measure, range.allMeasures, range.systemToPageEnd, range.pageToEnd))
        HideInMeasure(document, k, first, last, choice);
    PopViewLocation(view);
    // Hidden objects affect more than the edited cells, so the view's systems are marked stale
    // before the repaint.
    view->systemsStale = 1;
    RepaintViewsSharingPages(view);
    ScoreView::EndUndoStep(view, 5, 0, 8);
}

// The measure and staff the show dialog was opened on; ApplyShow starts its range from them.
int gShowMeasure = 1;
int gShowStaff = 1;

// The boxes show the state of the current staff's cell alone, though the default range covers all
// staves on OK.
void InitShow(ScoreView* view, win::HWND dialog)
{
    ScoreDocument* document = view->document;
    gShowMeasure = std::min(CurrentMeasure(view), std::max(1, document->measureCount));
    gShowStaff = CurrentStaff(view);
    const StaffMeasure* cell = StaffMeasureAt(document, gShowStaff, gShowMeasure);
    const std::uint8_t show = cell ? cell->showFlags : 0;
    Check(dialog, IDC_SHOW_MEASURE_OBJECTS_CLEF, show & kShowClef);
    Check(dialog, IDC_SHOW_MEASURE_OBJECTS_KEY_SIGNATURE, show & kShowKey);
    Check(dialog, IDC_SHOW_MEASURE_OBJECTS_TIME_SIGNATURE, show & kShowTime);
    CheckRangeDefaults(dialog);
    SetCaption(dialog, IDC_SHOW_MEASURE_OBJECTS_TEXT1106, document, gShowMeasure, false);
}

// Stores which signs are shown even without a change. The boxes are written both ways, so clearing
// one withdraws an earlier request throughout the range.
void ApplyShow(ScoreView* view, win::HWND dialog)
{
    ScoreDocument* document = view->document;
    const RangeChoice range = ReadRange(dialog);
    const bool clef = Checked(dialog, IDC_SHOW_MEASURE_OBJECTS_CLEF);
    const bool key = Checked(dialog, IDC_SHOW_MEASURE_OBJECTS_KEY_SIGNATURE);
    const bool time = Checked(dialog, IDC_SHOW_MEASURE_OBJECTS_TIME_SIGNATURE);
    ScoreView::BeginUndoStep(view, 5, 0, 9);
    SetDocumentModified(document);
    PushViewLocation(view);
    for (int k : RangeMeasures(view, gShowMeasure, range.allMeasures, range.systemToPageEnd, range.pageToEnd))
        for (int s = 1; s <= document->staffCount; ++s)
            if (StaffMeasure* cell = StaffMeasureAt(document, s, k))
            {
                // The loop also reaches the staves that were not chosen: their three show bits are
                // cleared, so a one-staff choice leaves just that staff with the signs.
                const bool inRange = range.allStaves || s == gShowStaff;
                SetBit(cell->showFlags, kShowClef, inRange && clef);
                SetBit(cell->showFlags, kShowKey, inRange && key);
                SetBit(cell->showFlags, kShowTime, inRange && time);
            }
    PopViewLocation(view);
    RepaintViewsSharingPages(view);
    ScoreView::EndUndoStep(view, 5, 0, 9);
}

// The messages every measure dialog answers alike; -1 when not one of them.
win::INT_PTR CommonMessage(win::HWND dialog, win::UINT msg, win::LPARAM lParam, int dialogId)
{
    switch (msg)
    {
    case win::WM_HELP:
        return HelpForControl(dialog, dialogId, reinterpret_cast<const win::HELPINFO*>(lParam));
    case win::WM_DRAWITEM:
        return DrawHelpButton(reinterpret_cast<const win::DRAWITEMSTRUCT*>(lParam));
    default:
        // A separate value is needed, as 0 can be a real answer of the help and drawing handlers,
        // and callers return any result other than -1 at once.
        return -1;
    }
}

void InitCommon(win::HWND dialog)
{
    ApplyFlatButtons(dialog);
    HideHelpButtonIfNoHelp(dialog, nullptr);
}
} // namespace

// The high half of the byte is the kind drawn where a system starts, the low half the kind at its
// end or inside it. A column that begins one system also closes the one before, so at a system
// edge the new kind goes to one half and the other is carried over. Both repeats are the exception
// and are stored in the low half for the two sides together.
std::uint8_t BarlineByteForKind(std::uint8_t old, int code, BarlinePlace place, int m)
{
    const int start = old >> 4;
    const int end = old & 0x0F;
    const bool hadBoth = start == kBothRepeats || end == kBothRepeats;
    auto byte = [](int s, int e) { return static_cast<std::uint8_t>(((s & 0x0F) << 4) | (e & 0x0F)); };
    switch (place)
    {
    case BarlinePlace::Opening:
        // Measure 1 has nothing before it to repeat, so both repeats shrink to a start repeat
        // there: 0x50 instead of 0x07.
        if (code == kBothRepeats)
            return m < 2 ? byte(kStartRepeat, 0) : byte(0, kBothRepeats);
        // If the byte held both repeats, the end of the system before keeps its end repeat: 0x07
        // with code 0 becomes 0x06. Otherwise the low half stays, so 0x03 with code 5 becomes
        // 0x53.
        return byte(code, hadBoth ? kEndRepeat : end);
    case BarlinePlace::Inner:
        // Inside a system one barline serves both measures, so the start half is emptied.
        return byte(0, code);
    case BarlinePlace::Closing:
        if (code == kBothRepeats)
            return byte(0, kBothRepeats);
        // The mirror case: replacing both repeats at a system's end leaves the next system its
        // start repeat, so 0x07 with code 0 becomes 0x50.
        return byte(hadBoth ? kStartRepeat : start, code);
    }
    return old;
}

std::uint16_t ScaledMeasureWidth(int width, int newLength, int oldLength)
{
    // Without a usable old length there is no ratio, so the width is kept and merely brought into
    // range.
    if (oldLength <= 0)
        return static_cast<std::uint16_t>(std::clamp(width, 0, kMaxMeasureWidth));
    // Width 300 going from 1024 to 1536 ticks becomes 450. The product is formed in 64 bits
    // because width times length could exceed an int before the division.
    const long long scaled = static_cast<long long>(width) * newLength / oldLength;
    return static_cast<std::uint16_t>(std::clamp<long long>(scaled, 0, kMaxMeasureWidth));
}

win::INT_PTR BarlinesDlgProc(win::HWND dialog, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam)
{
    ScoreView* view = ViewOrEnd(dialog);
    if (!view)
        return 1;
    // Help and owner-drawn button messages are answered before the dialog's own switch; -1 lets
    // the message go on.
    if (const win::INT_PTR r = CommonMessage(dialog, msg, lParam, IDD_BARLINES); r != -1)
        return r;
    switch (msg)
    {
    case win::WM_INITDIALOG:
        InitCommon(dialog);
        InitBarlines(view, dialog);
        return 1;
    case win::WM_COMMAND:
        return BarlinesCommand(view, dialog, win::LOWORD(wParam), win::HIWORD(wParam));
    default:
        return 0;
    }
}

win::INT_PTR SetMeasureNumberDlgProc(win::HWND dialog, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam)
{
    ScoreView* view = ViewOrEnd(dialog);
    if (!view)
        return 1;
    if (const win::INT_PTR r = CommonMessage(dialog, msg, lParam, IDD_SET_MEASURE_NUMBER); r != -1)
        return r;
    switch (msg)
    {
    case win::WM_INITDIALOG:
        InitCommon(dialog);
        InitSetMeasureNumber(view, dialog);
        // Returns 0 because InitSetMeasureNumber has set the focus itself; a nonzero answer would
        // let Windows move it to the default control.
        return 0;
    case win::WM_COMMAND:
        switch (win::LOWORD(wParam))
        {
        case win::IDOK:
            // The dialog closes just if the number and the range were accepted; otherwise it stays
            // open for another try.
            if (ApplySetMeasureNumber(view, dialog))
                win::EndDialog(dialog, 1);
            return 1;
        case win::IDCANCEL:
            win::EndDialog(dialog, 2);
            return 1;
        default:
            return 0;
        }
    default:
        return 0;
    }
}

win::INT_PTR HideMeasureObjectsDlgProc(win::HWND dialog, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam)
{
    ScoreView* view = ViewOrEnd(dialog);
    if (!view)
        return 1;
    if (const win::INT_PTR r = CommonMessage(dialog, msg, lParam, IDD_HIDE_MEASURE_OBJECTS); r != -1)
        return r;
    switch (msg)
    {
    case win::WM_INITDIALOG:
        InitCommon(dialog);
        InitHide(view, dialog);
        return 1;
    case win::WM_COMMAND:
        switch (win::LOWORD(wParam))
        {
        case win::IDOK:
            ApplyHide(view, dialog);
            win::EndDialog(dialog, 1);
            return 1;
        case win::IDCANCEL:
            win::EndDialog(dialog, 2);
            return 1;
        default:
            return 0;
        }
    default:
        return 0;
    }
}

win::INT_PTR ShowMeasureObjectsDlgProc(win::HWND dialog, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam)
{
    ScoreView* view = ViewOrEnd(dialog);
    if (!view)
        return 1;
    if (const win::INT_PTR r = CommonMessage(dialog, msg, lParam, IDD_SHOW_MEASURE_OBJECTS); r != -1)
        return r;
    switch (msg)
    {
    case win::WM_INITDIALOG:
        InitCommon(dialog);
        InitShow(view, dialog);
        return 1;
    case win::WM_COMMAND:
        switch (win::LOWORD(wParam))
        {
        case win::IDOK:
            ApplyShow(view, dialog);
            win::EndDialog(dialog, 1);
            return 1;
        case win::IDCANCEL:
            win::EndDialog(dialog, 2);
            return 1;
        default:
            return 0;
        }
    default:
        return 0;
    }
}

int RunBarlinesDialog(ScoreView* view, win::HWND owner)
{
    return static_cast<int>(RunModalDialog(view, owner, IDD_BARLINES, BarlinesDlgProc));
}

int RunSetMeasureNumberDialog(ScoreView* view, win::HWND owner)
{
    return static_cast<int>(RunModalDialog(view, owner, IDD_SET_MEASURE_NUMBER, SetMeasureNumberDlgProc));
}

int RunHideMeasureObjectsDialog(ScoreView* view, win::HWND owner)
{
    return static_cast<int>(RunModalDialog(view, owner, IDD_HIDE_MEASURE_OBJECTS, HideMeasureObjectsDlgProc));
}

int RunShowMeasureObjectsDialog(ScoreView* view, win::HWND owner)
{
    return static_cast<int>(RunModalDialog(view, owner, IDD_SHOW_MEASURE_OBJECTS, ShowMeasureObjectsDlgProc));
}
