/*
 * Folds runs of empty measures into one measure that stands for many, unfolds such a measure
 * again, and draws its bar and number. The count sits in extraMeasures of the run's first column;
 * the other columns are deleted. MakeMultiMeasureRest is the interactive way in, with undo and a
 * dialog, while CombineEmptyMeasuresForPart folds the runs in a range without asking. Both rest on
 * BreakBefore, which judges whether a measure may join a run and leaves the reason in the shared
 * gMessage. NotifyMeasureEdit must run while the measures concerned exist: before a deletion,
 * after an insertion.
 */
#include "notes/MultiMeasureRest.h"

#include "model/MeasureColumn.h"
#include "model/MeasureCount.h"
#include "model/MeasureOps.h"
#include "model/MeasureTrim.h"
#include "model/ObjectList.h"
#include "model/ScoreDocument.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "model/TextBearingObject.h"
#include "notes/NoteDrawingMetrics.h"
#include "notes/TimedObject.h"
#include "render/HorizontalLayout.h"
#include "render/MeasureXRecord.h"
#include "render/GlyphMetrics.h"
#include "render/MusicFonts.h"
#include "render/StaffMetrics.h"
#include "render/SystemPlacement.h"
#include "resources/resource.h"
#include "shell/DialogRunners.h"
#include "shell/Help.h"
#include "shell/MeasurementFields.h"
#include "model/UserServices.h"
#include "view/ScoreView.h"
#include "view/ViewServices.h"
#include "win/msgbox.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace
{
// Ids of string resources. A string that SetMessage gets together with a number serves as a printf
// format, so it may hold one integer conversion and no other.
constexpr int kProgramTitle = 3;
constexpr int kInsertionPointHint = 1123;
constexpr int kTooFewMeasures = 711;
constexpr int kExpandQuestion = 712;
constexpr int kComplexBarline = 1320;
constexpr int kKeyChange = 1328;
constexpr int kMoreBeats = 1329;
constexpr int kFewerBeats = 1330;
constexpr int kNumberBreak = 1332;
constexpr int kTimeChange = 1348;
constexpr int kMeasureItems = 1395;
constexpr int kHoldsNotes = 1397;
constexpr int kFirstMeasureItems = 1468;
constexpr int kMemoryLow = 435;

constexpr std::uint8_t kUndoMeasures = 5;
constexpr std::uint8_t kUndoChange = 6;
constexpr std::uint16_t kEmptyTextFlag = 0x0001;

// Drawing, in layout units before the staff size.
constexpr int kBarTop = 320 - 8;
constexpr int kBarHeight = 120;
constexpr int kStrokeWidth = 32;
constexpr int kStrokeHeight = 256;
constexpr int kStrokeRise = 64;
constexpr int kStrokeInset = 16;
constexpr int kNumberRise = 704;
constexpr int kDigitGap = 48;
constexpr int kMostDigits = 4;

// The reason for the latest refusal. ScanMultiMeasureRun and CheckMeasuresEmpty clear it on entry,
// so a text has to be used before the next check.
char gMessage[256] = {};

// Displayed measure numbers, not column indexes; the two part as soon as a column stands for
// several measures. MakeMultiMeasureRest sets the limits and turns chosen back into an index.
struct DialogRange
{
    int firstNumber = 0;
    int lastNumber = 0;
    int chosen = 0;
};
DialogRange gDialogRange;

// Without a number the text is copied through "%s", so a percent sign in it is shown as it stands.
void SetMessage(int id, int number = -1)
{
    char format[sizeof gMessage] = {};
    User().String(id, format, sizeof format);
    if (number >= 0)
        std::snprintf(gMessage, sizeof gMessage, format, number);
    else
        std::snprintf(gMessage, sizeof gMessage, "%s", format);
}

int ShowStop(const char* text)
{
    char title[64] = {};
    User().String(kProgramTitle, title, sizeof title);
    return User().Message(text, title, win::MB_OK | win::MB_ICONSTOP);
}

void ShowStopId(int id)
{
    char text[sizeof gMessage] = {};
    User().String(id, text, sizeof text);
    ShowStop(text);
}

// Only the low byte of typeId is compared; higher bits do not matter.
bool IsType(const ScoreObject* object, std::uint32_t type)
{
    return (object->typeId & 0xFF) == type;
}

// The cast is unchecked, so the caller must know that the object bears text, as StaysAfterFirst
// does by testing the type first.
bool HasText(const ScoreObject* object)
{
    const auto* text = static_cast<const TextBearingObject*>(object);
    return text->text && text->text[0];
}

// What may be attached in a later measure of a run: a text with the flag set and no characters.
// The merge deletes these measures, so an object with content blocks the run instead of being
// lost.
bool StaysAfterFirst(const ScoreObject* object)
{
    if (!IsType(object, ObjectType::Text) && !IsType(object, ObjectType::TextLine))
        return false;
    const auto* text = static_cast<const TextBearingObject*>(object);
    return (text->flags & kEmptyTextFlag) && !HasText(object);
}

// The first measure survives the merge, so these types may remain attached to it.
bool StaysInFirst(const ScoreObject* object)
{
    const std::uint32_t type = object->typeId & 0xFF;
    return type == ObjectType::TempoMark || type == ObjectType::TextLine ||
           type == ObjectType::Text || type == 17 || type == ObjectType::PlainTextBearing ||
           type == ObjectType::RepeatEnding;
}

MeasureColumn* Column(ScoreDocument* document, int m)
{
    return ColumnAt(document, m);
}

// Example: a column numbered 5 with 3 extra measures covers 5 to 8, so the next number is 9.
int NextNumber(const MeasureColumn* column)
{
    return column->displayedNumber + column->extraMeasures + 1;
}

// Equal beats are not enough: the kSymbolTime bits must match as well.
bool SameTime(const StaffMeasure* a, const StaffMeasure* b)
{
    return a->beats == b->beats && a->beatShift == b->beatShift &&
           (a->clefKey & StaffMeasure::kSymbolTime) == (b->clefKey & StaffMeasure::kSymbolTime);
}

// Why measure m (after first) may not follow measure m - 1 in a run; 0
// when it may. With a reason id the message is kept.
int BreakBefore(ScoreDocument* document, int m, int first, bool checkNumber)
{
    MeasureColumn* column = Column(document, m);
    MeasureColumn* previous = Column(document, m - 1);
    // No message is stored here. Callers test only for nonzero, so -1 ends a run like the other
    // reasons.
    if (!column)
        return -1;
    const int number = column->displayedNumber;
    const int expected = column->TimeSignatureLength();
    // A measure shorter or longer than its time signature cannot be part of a run, not even as its
    // first measure.
    if (column->length != expected)
    {
        SetMessage(column->length < expected ? kFewerBeats : kMoreBeats, number);
        return 1;
    }
    // The tests with m > first concern the join of two measures. The first measure may therefore
    // have any barline, number, time or key.
    if (m > first && column->barlineByte != 0)
    {
        SetMessage(kComplexBarline, number);
        return 1;
    }
    if (m > first && previous && checkNumber && number != NextNumber(previous))
    {
        SetMessage(kNumberBreak, number);
        return 1;
    }
    for (int s = 1; s <= document->staffCount; ++s)
    {
        StaffMeasure* cell = StaffMeasureAt(document, s, m);
        if (!cell)
            continue;
        // CheckMeasuresEmpty stores its own reason. That it also clears gMessage loses nothing,
        // because a stored reason would have returned before this call.
        if (!CheckMeasuresEmpty(cell, m, first))
            return 1;
        if (m == first)
            continue;
        StaffMeasure* before = StaffMeasureAt(document, s, m - 1);
        if (!before)
            continue;
        if (!SameTime(cell, before))
        {
            SetMessage(kTimeChange, number);
            return 1;
        }
        if (cell->Key() != before->Key())
        {
            SetMessage(kKeyChange, number);
            return 1;
        }
    }
    return 0;
}

// Extra measures a run first..m would stand for.
int RunExtras(ScoreDocument* document, int first, int m)
{
    // Example: first 4 and m 6, where column 5 already has 3 extra measures, gives 2 + 3 = 5
    // extras, so the rest would stand for 6 measures.
    int extras = m - first;
    for (int i = first; i <= m; ++i)
        if (const MeasureColumn* column = Column(document, i))
            extras += column->extraMeasures;
    return extras;
}

// Insertions and deletions shift columns, so each one found is given its current position again.
// DrawMultiMeasureRest works out the place in the system from this index.
void ReindexColumns(ScoreDocument* document)
{
    for (int i = 0; i < document->measureCapacity; ++i)
        if (MeasureColumn* column = Column(document, i))
            column->index = static_cast<std::uint16_t>(i);
}

void AdjustList(ObjectList* list, int m, int from, int to, int removed)
{
    if (!list || list == kPlaceholderList)
        return;
    // The next link is read after the call, so AdjustForMeasureEdit must leave the object alive
    // and in its list.
    for (ScoreObject* o = list->First(); o; o = o->next)
        o->AdjustForMeasureEdit(m, from, to, removed);
}

// An unreadable field gives 0, which the OK check refuses because it is not above the first
// number.
int ThroughValue(win::HWND dialog)
{
    win::BOOL ok = 0;
    const int value = static_cast<int>(
        win::GetDlgItemInt(dialog, IDC_MULTI_MEASURE_REST_THROUGH, &ok, 1));
    return ok ? value : 0;
}
} // namespace

// The pointer leads to the shared buffer, so the text changes with the next check.
const char* MultiMeasureRestMessage()
{
    return gMessage;
}

// Voices may hold nothing but rests, while the rule for attached objects depends on whether this
// is the run's first measure. A missing staff measure counts as empty. After 0 the reason is in
// gMessage; after 1 gMessage is empty.
int CheckMeasuresEmpty(StaffMeasure* staffMeasure, int measureIndex, int firstIndex)
{
    gMessage[0] = '\0';
    if (!staffMeasure)
        return 1;
    for (int v = 0; v < StaffMeasure::kVoices; ++v)
        for (ScoreObject* o = staffMeasure->FirstInVoice(v); o; o = o->next)
            if (!IsType(o, ObjectType::Rest))
            {
                SetMessage(kHoldsNotes);
                return 0;
            }
    ObjectList* attached = staffMeasure->AttachedField();
    for (ScoreObject* o = attached ? attached->First() : nullptr; o; o = o->next)
    {
        if (IsType(o, ObjectType::Rest))
            continue;
        if (measureIndex != firstIndex && !StaysAfterFirst(o))
        {
            SetMessage(kMeasureItems);
            return 0;
        }
        if (measureIndex == firstIndex && !StaysInFirst(o))
        {
            SetMessage(kFirstMeasureItems);
            return 0;
        }
    }
    return 1;
}

// Tells the objects attached to staff measures, notes and rests throughout the score, not just in
// from..to, each with the index of its own measure. With removed 1 the measures from..to are about
// to be deleted; with 0 they have just been inserted.
void NotifyMeasureEdit(ScoreDocument* document, int from, int to, int removed)
{
    if (!document)
        return;
    for (int s = 1; s <= document->staffCount; ++s)
        for (int m = 1; m <= document->measureCount; ++m)
        {
            StaffMeasure* cell = StaffMeasureAt(document, s, m);
            if (!cell)
                continue;
            AdjustList(cell->AttachedField(), m, from, to, removed);
            for (int v = 0; v < StaffMeasure::kVoices; ++v)
                for (ScoreObject* o = cell->FirstInVoice(v); o; o = o->next)
                    if (IsType(o, ObjectType::Note) || IsType(o, ObjectType::Rest))
                        AdjustList(static_cast<TimedObject*>(o)->attached, m, from, to, removed);
        }
}

// Returns the last index of the run that starts at first. A result of first - 1 means that first
// cannot start one or is out of range, and first itself means that there is nothing to merge.
int ScanMultiMeasureRun(ScoreDocument* document, int first)
{
    gMessage[0] = '\0';
    if (!document || first < 1 || first > document->measureCount)
        return first - 1;
    int last = first - 1;
    // Example: in 300 empty measures from index 1, m = 256 gives 255 extras and is taken; m = 257
    // would give 256, so the run ends at 256.
    for (int m = first; m <= document->measureCount; ++m)
    {
        // A column counts at most 255 further measures.
        if (m > first && RunExtras(document, first, m) > kMostExtraMeasures)
            break;
        if (BreakBefore(document, m, first, true))
            break;
        last = m;
    }
    return last;
}

// Takes column indexes and checks only the bounds and the count; whether the measures are empty
// must have been settled by a scan. A result of 0 means that nothing was changed.
int MergeMeasuresIntoRest(ScoreView* view, int first, int last)
{
    ScoreDocument* document = view ? view->document : nullptr;
    MeasureColumn* column = document ? Column(document, first) : nullptr;
    if (!column || last <= first || last > document->measureCount)
        return 0;
    // Counted before the deletion, because the extras of the columns about to go are part of the
    // sum.
    const int total = RunExtras(document, first, last);
    if (total > kMostExtraMeasures)
        return 0;
    for (int s = 1; s <= document->staffCount; ++s)
        if (StaffMeasure* cell = StaffMeasureAt(document, s, first))
            cell->DeleteVoices(view);
    column->extraMeasures = static_cast<std::uint8_t>(total);
    // Objects are told first, while the measures still exist under their old indexes.
    NotifyMeasureEdit(document, first + 1, last, 1);
    DeleteMeasureRange(view, first + 1, last);
    return 1;
}

// Example: number 5 with 3 extras becomes four measures. Three are inserted at first + 1 to first
// + 3 and numbered 6, 7 and 8.
int ExpandMultiMeasureRest(ScoreView* view, int first)
{
    ScoreDocument* document = view ? view->document : nullptr;
    MeasureColumn* column = document ? Column(document, first) : nullptr;
    if (!column || column->extraMeasures == 0)
        return 0;
    const int k = column->extraMeasures;
    // The new measures are numbered on from first's own number: the count
    // is set aside for the insertion and put back when it fails.
    column->extraMeasures = 0;
    if (!InsertMeasures(document, first + 1, k))
    {
        // Looked up again, so that nothing depends on the old pointer surviving the insertion
        // attempt.
        column = Column(document, first);
        if (column)
            column->extraMeasures = static_cast<std::uint8_t>(k);
        ShowStopId(kMemoryLow);
        return 0;
    }
    NotifyMeasureEdit(document, first + 1, first + k, 0);
    column = Column(document, first);
    int number = column ? column->displayedNumber + 1 : first + 1;
    for (int m = first + 1; m <= first + k; ++m)
        if (MeasureColumn* added = Column(document, m))
            added->displayedNumber = static_cast<std::uint16_t>(number++);
    PaginateToEnd(document, view);
    return 1;
}

// Works in displayed numbers throughout. A value out of range brings a message and leaves the
// dialog open; chosen is written only just before the dialog ends with 1.
win::INT_PTR MultiMeasureRestDlgProc(win::HWND dialog, win::UINT msg, win::WPARAM wParam,
                                     win::LPARAM lParam)
{
    switch (msg)
    {
    case win::WM_DRAWITEM:
        return DrawHelpButton(reinterpret_cast<const win::DRAWITEMSTRUCT*>(lParam));
    case win::WM_INITDIALOG:
        HideHelpButtonIfNoHelp(dialog, nullptr);
        win::SetDlgItemInt(dialog, IDC_MULTI_MEASURE_REST_COMBINE_MEASURES,
                           static_cast<win::UINT>(gDialogRange.firstNumber), 0);
        win::SetDlgItemInt(dialog, IDC_MULTI_MEASURE_REST_THROUGH,
                           static_cast<win::UINT>(gDialogRange.lastNumber), 0);
        return 1;
    case win::WM_VSCROLL:
    {
        const int request = win::LOWORD(wParam);
        if (request != win::SB_LINEUP && request != win::SB_LINEDOWN)
            return 1;
        // The lower limit is one above the first number, because a run needs at least two
        // measures.
        StepSpinFieldLimited(dialog, reinterpret_cast<win::HWND>(lParam),
                             request == win::SB_LINEDOWN, gDialogRange.firstNumber + 1, false,
                             gDialogRange.lastNumber);
        return 1;
    }
    case win::WM_COMMAND:
        switch (win::LOWORD(wParam))
        {
        case win::IDOK:
        {
            const int value = ThroughValue(dialog);
            if (value <= gDialogRange.firstNumber || value > gDialogRange.lastNumber)
            {
                ShowStopId(kTooFewMeasures);
                return 1;
            }
            gDialogRange.chosen = value;
            win::EndDialog(dialog, 1);
            return 1;
        }
        case win::IDCANCEL:
            win::EndDialog(dialog, 0);
            return 1;
        default:
            return 0;
        }
    default:
        return 0;
    }
}

void MakeMultiMeasureRest(ScoreView* view)
{
    ScoreDocument* document = view ? view->document : nullptr;
    if (!document)
        return;
    if (!view->caretShown)
    {
        char hint[128] = {};
        User().String(kInsertionPointHint, hint, sizeof hint);
        User().HintBeep(hint);
        return;
    }
    const int staff = view->location.staffIndex;
    const int first = view->location.measureIndex;
    ScorePage* page = view->location.page;
    // The step is open before the question or the dialog appears, so the branches below must not
    // return early: they all have to reach EndUndoStep.
    ScoreView::BeginUndoStep(view, kUndoMeasures, 0, kUndoChange);
    bool changed = false;
    MeasureColumn* column = Column(document, first);
    if (column && column->extraMeasures > 0)
    {
        char question[256] = {};
        char title[64] = {};
        User().String(kExpandQuestion, question, sizeof question);
        User().String(kProgramTitle, title, sizeof title);
        if (User().Message(question, title, win::MB_YESNO) == win::IDYES)
            changed = ExpandMultiMeasureRest(view, first) != 0;
    }
    else if (column)
    {
        const int last = ScanMultiMeasureRun(document, first);
        // Below first, the measure itself was refused and gMessage says why. Equal to first, no
        // further measure could join, and a fixed text is shown instead.
        if (last < first)
            ShowStop(gMessage);
        else if (last == first)
            ShowStopId(kTooFewMeasures);
        else
        {
            const MeasureColumn* lastColumn = Column(document, last);
            gDialogRange.firstNumber = column->displayedNumber;
            // The last column may itself stand for several measures: number 9 with 3 extras makes
            // 12 the upper limit.
            gDialogRange.lastNumber = lastColumn->displayedNumber + lastColumn->extraMeasures;
            gDialogRange.chosen = 0;
            if (RunModalDialog(view, nullptr, IDD_MULTI_MEASURE_REST, MultiMeasureRestDlgProc) ==
                1)
            {
                int end = document->measureCount;
                // Turns the chosen number into a column index. A number inside an existing rest
                // takes all of it: a column numbered 7 with 3 extras covers 7 to 10, so 9 selects
                // it. The scan let only consecutive numbers into the run, so the number is found
                // there.
                for (int m = first + 1; m <= document->measureCount; ++m)
                {
                    const MeasureColumn* c = Column(document, m);
                    if (c && gDialogRange.chosen >= c->displayedNumber &&
                        gDialogRange.chosen <= c->displayedNumber + c->extraMeasures)
                    {
                        end = m;
                        break;
                    }
                }
                SetViewLocation(view, staff, first);
                changed = MergeMeasuresIntoRest(view, first, end) != 0;
            }
        }
    }
    if (changed)
    {
        ReindexColumns(document);
        SetDocumentModified(document);
    }
    ScoreView::EndUndoStep(view, kUndoMeasures, 0, kUndoChange);
    if (changed)
    {
        if (page)
            view->location.page = page;
        SetViewLocation(view, staff, std::min(first, document->measureCount));
        RepaintViewsSharingPages(view);
    }
}

// Returns where last lies after the deletions, for callers that go on working with the range. It
// opens no undo step, and a single empty measure keeps its rests.
int CombineEmptyMeasuresForPart(ScoreDocument* document, ScoreView* view, int first, int last)
{
    if (!document || !view)
        return last;
    last = std::min(last, document->measureCount);
    int m = std::max(first, 1);
    while (m <= last)
    {
        // The number test is switched off here because the loop below has its own, looser one.
        if (BreakBefore(document, m, m, false))
        {
            ++m;
            continue;
        }
        int end = m;
        int running = Column(document, m)->displayedNumber;
        while (end + 1 <= last && RunExtras(document, m, end + 1) <= kMostExtraMeasures)
        {
            const MeasureColumn* next = Column(document, end + 1);
            const MeasureColumn* previous = Column(document, end);
            // After a measure numbered 0 the next number is not compared. A missing next column
            // passes here too, but BreakBefore then returns -1 and ends the run, so next is not
            // null when its number is read below.
            const bool numberOk = running == 0 || !next || !previous ||
                                  next->displayedNumber == NextNumber(previous);
            if (!numberOk || BreakBefore(document, end + 1, m, false))
                break;
            running = next->displayedNumber;
            ++end;
        }
        // A score keeps at least one measure besides the rest.
        if (end > m && end - m < document->measureCount)
        {
            for (int s = 1; s <= document->staffCount; ++s)
                if (StaffMeasure* cell = StaffMeasureAt(document, s, m))
                    cell->DeleteVoices(view);
            // Evaluated before the deletion, and it includes extras that m already had. The loop
            // kept the sum within kMostExtraMeasures, so the cast loses nothing.
            Column(document, m)->extraMeasures =
                static_cast<std::uint8_t>(RunExtras(document, m, end));
            NotifyMeasureEdit(document, m + 1, end, 1);
            DeleteMeasures(document, view, m + 1, end);
            // Example: with last 20, folding 4 to 8 deletes four measures and last becomes 16. The
            // old measure 9 is now at index 5, where the loop goes on.
            last -= end - m;
        }
        ++m;
    }
    // The reasons that ended the runs are not errors here, so none is left for
    // MultiMeasureRestMessage.
    gMessage[0] = '\0';
    ReindexColumns(document);
    PaginateToEnd(document, view);
    return last;
}

void DrawMultiMeasureRest(StaffMeasure* staffMeasure, ScoreView* view, ScoreSystem* system)
{
    const Staff* staff = staffMeasure ? staffMeasure->staff : nullptr;
    const MeasureColumn* column = staffMeasure ? staffMeasure->column : nullptr;
    if (!staff || !column || !view || !system || column->extraMeasures == 0)
        return;
    const int row = SystemRecordRow(system, view);
    // Slots count from 1 at the system's first measure. The record of the following slot supplies
    // the right edge, so without it nothing is drawn.
    const int slot = column->index - system->firstMeasure + 1;
    const MeasureXRecord* record = MeasureXRecordAt(view, row, slot);
    const MeasureXRecord* next = MeasureXRecordAt(view, row, slot + 1);
    const win::HDC dc = NoteOutputDC(view);
    if (!record || !next || !dc)
        return;
    const int percent = staff->sizePercent;
    const auto scaled = [percent](int value) { return ScaleToStaff(percent, value); };
    // Between the measure's start signs and the next barline, each side
    // less the smaller spacing gap.
    const int gap = std::max(0, static_cast<int>(std::min(column->leadingGap, column->trailingGap)));
    const int left = system->x + std::max(record->startX, record->signsEndX) + gap;
    const int right = system->x + next->startX - gap;
    const int free = std::max(0, right - left);
    // The bar takes three quarters of the free width, centred. Example: left 100 and right 500
    // give a length of 300, from 150 to 450.
    const int length = free * 3 / 4;
    const int barLeft = left + (free - length) / 2;
    const int barRight = barLeft + length;
    const int staffY = staff->StepToY(system, 0);
    const int barTop = staffY - scaled(kBarTop);
    FillInkRect(dc, barLeft, barTop, barRight, barTop + scaled(kBarHeight));
    // Before scaling, the bar spans 312 to 192 units above staffY and the strokes 376 to 120, so
    // they reach 64 units over the bar and 72 under it.
    const int strokeTop = barTop - scaled(kStrokeRise);
    const int strokeBottom = strokeTop + scaled(kStrokeHeight);
    FillInkRect(dc, barLeft, strokeTop, barLeft + scaled(kStrokeWidth), strokeBottom);
    const int rightStroke = barRight - scaled(kStrokeInset);
    FillInkRect(dc, rightStroke - scaled(kStrokeWidth), strokeTop, rightStroke, strokeBottom);

    char digits[8] = {};
    // The measure counts itself, hence the 1. With at most 255 extras the number has no more than
    // three digits and fits the arrays.
    const int shown = std::snprintf(digits, sizeof digits, "%d", column->extraMeasures + 1);
    const int count = std::min(shown, kMostDigits);
    const DocumentMusicFont* font = MusicFontOfDocument(view->document);
    int advances[kMostDigits] = {};
    int total = 0;
    for (int i = 0; i < count; ++i)
    {
        const int half = font ? font->glyphs[static_cast<std::uint8_t>(digits[i])].halfWidth : 0;
        advances[i] = scaled(2 * half + kDigitGap);
        total += advances[i];
    }
    // Each advance includes the gap behind its digit, so the last gap is taken off to centre the
    // number. Example: two digits of half width 90 advance 228 each, and 456 - 48 leaves 408
    // before scaling.
    total -= scaled(kDigitGap);
    int x = (barLeft + barRight - total) / 2;
    const int y = staffY - scaled(kNumberRise);
    for (int i = 0; i < count; ++i)
    {
        const std::uint8_t glyph[] = {static_cast<std::uint8_t>(digits[i])};
        // Digits are drawn one by one, so that they stand at the scaled advances the centring was
        // worked out with.
        DrawMusicGlyphs(view, nullptr, glyph, 1, x, y, 0);
        x += advances[i];
    }
}
