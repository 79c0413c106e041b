/*
 * Runs the modal property dialogs of four bracket signs and applies an accepted edit to the
 * object. Octave lines, measure ends and repeat endings share one path: a BracketRun holds a clone
 * of the object, the shared dialog procedure edits that clone, and OK swaps it into the object
 * while Cancel deletes it. The wickette has a smaller path of its own, in which only a local style
 * byte is edited. Repeat endings also pass a check that turns displayed measure numbers into a
 * measure count before the dialog may close. An OK that changes nothing ends as Cancel, unless a
 * new object is being placed.
 */
#include "signs/BracketSignDialogs.h"

#include "model/MeasureColumn.h"
#include "model/ScoreDocument.h"
#include "render/Fonts.h"
#include "resources/resource.h"
#include "shell/DialogRunners.h"
#include "shell/DialogUtilities.h"
#include "shell/Help.h"
#include "model/UserServices.h"
#include "signs/MeasureEndObject.h"
#include "signs/OctaveLineObject.h"
#include "signs/RepeatEndingObject.h"
#include "signs/WicketteObject.h"
#include "text/FontDialogs.h"
#include "view/ScoreView.h"
#include "view/ViewLocation.h"
#include "win/dialog.h"
#include "win/window.h"

#include <algorithm>
#include <cstdlib>

// Set while a new object is being placed: its dialog always applies.
extern std::uint8_t gPlacingNewObject;

namespace
{

constexpr int kSampleControl = 1315;
constexpr int kDialogOk = 1;
constexpr int kDialogCancel = 2;
constexpr std::size_t kMessageSize = 128;

// State of one dialog run, reached through the dialog's user data. The object stays the caller's;
// the copy belongs to the run and is null once it has been deleted. The template id also selects
// the help topics.
struct BracketRun
{
    ScoreView* view = nullptr;
    BracketTextObject* object = nullptr;
    BracketTextObject* copy = nullptr;
    int templateId = 0;
    int dashedId = 0;
    int imageId = 0;
};

// Draws from the copy, so the sample shows edits that have not been accepted yet. When the copy
// yields no font choice the sample is left as it was.
void ShowSample(win::HWND dialog, BracketRun* run)
{
    ScoreDocument* document = run->view ? run->view->document : nullptr;
    FontChoice choice{};
    if (!document || !run->copy->FillChoice(document, &choice))
        return;
    ShowFontSample(run->copy, run->view, dialog, kSampleControl, &choice, 0);
}

// Any set bit in the low four counts as dashed and all of them are cleared together, while
// switching on sets bit 0 alone. The high four bits are kept: 0xF0 becomes 0xF1, and 0xF1 becomes
// 0xF0 again.
void ToggleDashed(std::uint8_t* style)
{
    *style = static_cast<std::uint8_t>((*style & ~BracketLine::kDashedBits) |
                                       ((*style & BracketLine::kDashedBits) ? 0 : 1));
}

// Nulling the pointer makes a second call do nothing. RunBracketDialog relies on this, because it
// calls here again after OK or Cancel has already deleted the copy.
void DeleteCopy(BracketRun* run)
{
    if (run->copy)
        run->copy->Delete(run->view, nullptr, 0);
    run->copy = nullptr;
}

// OK: the copy's fields go into the object unless nothing changed.
int ApplyCopy(BracketRun* run, std::size_t size)
{
    // An object being placed is applied even when it equals its copy; otherwise accepting the
    // defaults would be reported as Cancel.
    if (!gPlacingNewObject && run->copy->SameAs(*run->object))
    {
        DeleteCopy(run);
        return kDialogCancel;
    }
    // The size must be that of the concrete type, since both pointers are only of the base type.
    // The copy is deleted after the swap, not before, because it carries the new fields until
    // then.
    SwapObjectContents(run->object, run->copy, size);
    DeleteCopy(run);
    SetDocumentModified(run->view->document);
    return kDialogOk;
}

// Any type without a case is sized as a measure end, so a further sign sent through
// RunBracketDialog needs its own case here.
std::size_t SizeOf(const BracketTextObject* object)
{
    switch (object->typeId)
    {
    case ObjectType::OctaveLine:
        return sizeof(OctaveLineObject);
    case ObjectType::RepeatEnding:
        return sizeof(RepeatEndingObject);
    default:
        return sizeof(MeasureEndObject);
    }
}

// Falls back to the measure index itself when the measure has no master column.
int DisplayedNumber(ScoreDocument* document, int measure)
{
    const MeasureColumn* column = MasterColumnOf(document, measure);
    return column ? column->displayedNumber : measure;
}

// A column can stand for several displayed numbers: with displayedNumber 5 and extraMeasures 3 it
// holds 5 through 8. A null column holds none.
bool HoldsNumber(const MeasureColumn* column, int number)
{
    return column && number >= column->displayedNumber &&
           number <= column->displayedNumber + column->extraMeasures;
}

// The last measure from first on whose displayed numbers hold the number;
// -1 when none does.
int MeasureOfNumber(ScoreDocument* document, int first, int number)
{
    int found = -1;
    // The scan ends at the first measure that fails after a match, so only the first unbroken run
    // counts. If measures 4, 5 and 20 all hold the number, the answer is 5. The index measureCount
    // itself is included.
    for (int m = std::max(first, 0); m <= document->measureCount; ++m)
        if (HoldsNumber(MasterColumnOf(document, m), number))
            found = m;
        else if (found >= 0)
            break;
    return found;
}

// The octave kinds' buttons.
constexpr int kKindButtons[OctaveLineObject::kKinds] = {
    IDC_OCTAVE_8VA_OCTAVE_ABOVE, IDC_OCTAVE_8VB_OCTAVE_BELOW, IDC_OCTAVE_15MA_ABOVE,
    IDC_OCTAVE_15MA_BELOW};

// Changes kind, glyph and hook direction together, so that the sample and the stored sign agree.
// Text the line owns is released first, as the kind's glyph takes over.
void ChooseKind(OctaveLineObject* line, int kind, ScoreDocument* document)
{
    line->SetKind(kind);
    if (line->flags & TextBearingObject::kOwnsText)
        line->ReleaseText(document);
    switch (kind)
    {
    case OctaveLineObject::kOctaveAbove:
        line->glyph = OctaveLineObject::kGlyph8va;
        break;
    case OctaveLineObject::kOctaveBelow:
        // An alternate glyph still set at this point is kept; any other is replaced by the
        // standard one.
        if (line->glyph != OctaveLineObject::kGlyph8vbAlternate)
            line->glyph = OctaveLineObject::kGlyph8vb;
        break;
    default:
        line->glyph = OctaveLineObject::kGlyph15;
        break;
    }
    // Only the sign of the end hook depends on the kind; its length is kept. A hook of -12 becomes
    // 12 for the kinds above and stays -12 for those below.
    const int hook = std::abs(static_cast<int>(line->bracket.endHook));
    const bool above =
        kind == OctaveLineObject::kOctaveAbove || kind == OctaveLineObject::kTwoAbove;
    line->bracket.endHook = static_cast<std::int16_t>(above ? hook : -hook);
}

struct RepeatFields
{
    int from;
    int through;
    int passes[RepeatEndingObject::kPasses];
};

// In the order of the passes array; the loops use one index for both.
constexpr int kPassIds[RepeatEndingObject::kPasses] = {
    IDC_REPEAT_ENDING_PASS_A, IDC_REPEAT_ENDING_PASS_B, IDC_REPEAT_ENDING_PASS_C,
    IDC_REPEAT_ENDING_PASS_D};

void ShowPasses(win::HWND dialog, const RepeatEndingObject* ending)
{
    for (int i = 0; i < RepeatEndingObject::kPasses; ++i)
        win::SetDlgItemInt(dialog, kPassIds[i], ending->passes[i], win::FALSE);
}

// Reads a signed number. A blank or unreadable field gives 0, which is an acceptable pass but is
// looked up like any other number for From and Through.
int ReadInt(win::HWND dialog, int id)
{
    return static_cast<int>(win::GetDlgItemInt(dialog, id, nullptr, win::TRUE));
}

void Refuse(int stringId)
{
    char text[kMessageSize] = {};
    User().String(stringId, text, sizeof text);
    User().HintBeep(text);
}

void InitRepeatEnding(win::HWND dialog, BracketRun* run)
{
    auto* ending = static_cast<RepeatEndingObject*>(run->copy);
    ScoreDocument* document = run->view->document;
    const int current = run->view->location.measureIndex;
    // A stored count of 0 is shown as one measure, making Through equal From. With current 10 and
    // count 3, Through shows the number of measure 12, the inverse of the count made in
    // CheckRepeatEndingEntry.
    const int count = std::max<int>(ending->measureCount, 1);
    win::SetDlgItemInt(dialog, IDC_REPEAT_ENDING_FROM_MEASURE,
                       static_cast<win::UINT>(DisplayedNumber(document, current)), win::TRUE);
    win::SetDlgItemInt(dialog, IDC_REPEAT_ENDING_THROUGH,
                       static_cast<win::UINT>(DisplayedNumber(document, current + count - 1)),
                       win::TRUE);
    // A zero first pass is taken to mean that the passes have not been filled in yet.
    if (ending->passes[0] == 0)
        ParseRepeatPasses(ending);
    ShowPasses(dialog, ending);
}

// 1 when the dialog may close.
int RepeatEndingOk(win::HWND dialog, BracketRun* run)
{
    RepeatEndingEntry entry;
    entry.from = ReadInt(dialog, IDC_REPEAT_ENDING_FROM_MEASURE);
    entry.through = ReadInt(dialog, IDC_REPEAT_ENDING_THROUGH);
    // RepeatEndingEntry has room for four passes, so kPasses must not grow beyond that without it.
    for (int i = 0; i < RepeatEndingObject::kPasses; ++i)
        entry.passes[i] = ReadInt(dialog, kPassIds[i]);
    int count = 0;
    if (const int refused = CheckRepeatEndingEntry(run->view, entry, &count))
    {
        Refuse(refused);
        return 0;
    }
    // The copy is written only after the whole entry has been accepted; a refusal leaves it as it
    // was and the dialog open.
    auto* ending = static_cast<RepeatEndingObject*>(run->copy);
    ending->measureCount = static_cast<std::uint16_t>(count);
    for (int i = 0; i < RepeatEndingObject::kPasses; ++i)
        ending->passes[i] = static_cast<std::uint8_t>(entry.passes[i]);
    return 1;
}

// The run pointer is null until WM_INITDIALOG stores it, and messages can arrive earlier, hence
// the tests before it is used.
win::INT_PTR CALLBACK_BracketDialog(win::HWND dialog, win::UINT message, win::WPARAM wParam,
                                    win::LPARAM lParam)
{
    auto* run = reinterpret_cast<BracketRun*>(win::GetWindowLongPtr(dialog, win::DWLP_USER));
    switch (message)
    {
    case win::WM_DRAWITEM:
        return DrawHelpButton(reinterpret_cast<const win::DRAWITEMSTRUCT*>(lParam));
    case win::WM_HELP:
        return run ? HelpForControl(dialog, run->templateId,
                                    reinterpret_cast<const win::HELPINFO*>(lParam))
                   : 0;
    case win::WM_INITDIALOG:
    {
        HideHelpButtonIfNoHelp(dialog, nullptr);
        run = reinterpret_cast<BracketRun*>(lParam);
        win::SetWindowLongPtr(dialog, win::DWLP_USER, lParam);
        ApplyFlatButtons(dialog);
        win::CheckDlgButton(dialog, run->dashedId,
                            (run->copy->bracket.style & 1) ? win::BST_CHECKED : win::BST_UNCHECKED);
        if (run->copy->typeId == ObjectType::OctaveLine)
        {
            const int kind = static_cast<OctaveLineObject*>(run->copy)->Kind();
            // CheckRadioButton clears every id from the first to the last given, so the four
            // button ids must be consecutive in the resources. A negative kind leaves all of them
            // unchecked.
            if (kind >= 0)
                win::CheckRadioButton(dialog, kKindButtons[0], kKindButtons[3], kKindButtons[kind]);
        }
        if (run->copy->typeId == ObjectType::RepeatEnding)
            InitRepeatEnding(dialog, run);
        ShowSample(dialog, run);
        return 1;
    }
    case win::WM_COMMAND:
    {
        if (!run)
            return 0;
        const int id = win::LOWORD(wParam);
        if (id == win::IDOK)
        {
            if (run->copy->typeId == ObjectType::RepeatEnding && !RepeatEndingOk(dialog, run))
                return 1;
            // Read before ApplyCopy, which leaves run->copy null whether or not anything changed.
            const bool ending = run->copy->typeId == ObjectType::RepeatEnding;
            ScoreDocument* document = run->view->document;
            const int result = ApplyCopy(run, SizeOf(run->object));
            // An unchanged ending comes back as Cancel and leaves the document's flag alone.
            if (ending && result == kDialogOk)
                document->repeatsAnalysed = 0;
            win::EndDialog(dialog, result);
            return 1;
        }
        if (id == win::IDCANCEL)
        {
            DeleteCopy(run);
            win::EndDialog(dialog, kDialogCancel);
            return 1;
        }
        if (id == run->dashedId)
        {
            ToggleDashed(&run->copy->bracket.style);
            return 1;
        }
        if (id == run->imageId)
        {
            RunSetImageDialog(run->copy, run->view, dialog);
            if (run->copy->typeId == ObjectType::RepeatEnding)
            {
                // The image dialog may have changed the text, so the passes are parsed anew. This
                // replaces pass numbers typed but not yet stored; From and Through stay as typed.
                ParseRepeatPasses(static_cast<RepeatEndingObject*>(run->copy));
                ShowPasses(dialog, static_cast<RepeatEndingObject*>(run->copy));
            }
            ShowSample(dialog, run);
            return 1;
        }
        // The type is tested as well as the id, because this procedure also serves dialogs whose
        // copy is not an octave line and could not be cast.
        for (int kind = 0; kind < OctaveLineObject::kKinds; ++kind)
            if (id == kKindButtons[kind] && run->copy->typeId == ObjectType::OctaveLine)
            {
                ChooseKind(static_cast<OctaveLineObject*>(run->copy), kind, run->view->document);
                ShowSample(dialog, run);
                return 1;
            }
        return 0;
    }
    default:
        return 0;
    }
}

int RunBracketDialog(BracketTextObject* object, ScoreView* view, int templateId, int dashedId,
                     int imageId)
{
    ScoreDocument* document = view ? view->document : nullptr;
    if (!object || !document)
        return 0;
    // The run may live on the stack because the dialog is modal: this function does not return
    // while the procedure can still use it.
    BracketRun run;
    run.view = view;
    run.object = object;
    run.templateId = templateId;
    run.dashedId = dashedId;
    run.imageId = imageId;
    run.copy = static_cast<BracketTextObject*>(object->Clone(document, document));
    if (!run.copy)
        return 0;
    const win::INT_PTR result =
        RunModalDialogParam(view, view->window, templateId, CALLBACK_BracketDialog,
                            reinterpret_cast<win::LPARAM>(&run));
    // A dialog that could not be made leaves its copy.
    DeleteCopy(&run);
    return result == kDialogOk ? 1 : 0;
}

// The user data here is the address of the caller's style byte, not a BracketRun. The check box
// changes that byte at once, and the caller drops it on Cancel.
win::INT_PTR CALLBACK_WicketteDialog(win::HWND dialog, win::UINT message, win::WPARAM wParam,
                                     win::LPARAM lParam)
{
    auto* style = reinterpret_cast<std::uint8_t*>(win::GetWindowLongPtr(dialog, win::DWLP_USER));
    switch (message)
    {
    case win::WM_DRAWITEM:
        return DrawHelpButton(reinterpret_cast<const win::DRAWITEMSTRUCT*>(lParam));
    case win::WM_HELP:
        return HelpForControl(dialog, IDD_WICKETTE, reinterpret_cast<const win::HELPINFO*>(lParam));
    case win::WM_INITDIALOG:
        HideHelpButtonIfNoHelp(dialog, nullptr);
        style = reinterpret_cast<std::uint8_t*>(lParam);
        win::SetWindowLongPtr(dialog, win::DWLP_USER, lParam);
        ApplyFlatButtons(dialog);
        win::CheckDlgButton(dialog, IDC_WICKETTE_DASHED_BRACKET,
                            (*style & 1) ? win::BST_CHECKED : win::BST_UNCHECKED);
        return 1;
    case win::WM_COMMAND:
        if (!style)
            return 0;
        switch (win::LOWORD(wParam))
        {
        case IDC_WICKETTE_DASHED_BRACKET:
            ToggleDashed(style);
            return 1;
        case win::IDOK:
            win::EndDialog(dialog, kDialogOk);
            return 1;
        case win::IDCANCEL:
            win::EndDialog(dialog, kDialogCancel);
            return 1;
        default:
            return 0;
        }
    default:
        return 0;
    }
}

} // namespace

// Returns at the first refusal, so a bad range is reported before a bad pass. The count is written
// only on acceptance and may be null when the caller wants just the verdict.
int CheckRepeatEndingEntry(ScoreView* view, const RepeatEndingEntry& entry, int* measureCount)
{
    ScoreDocument* document = view ? view->document : nullptr;
    if (!document)
        return kRepeatRangeString;
    const int current = view->location.measureIndex;
    const int last = document->measureCount;
    // The search begins one measure before the current one, so From may also name that measure.
    // Numbers found only further back are refused.
    const int start = MeasureOfNumber(document, current - 1, entry.from);
    if (start < 0 || start < current - 1 || start > last)
        return kRepeatRangeString;
    // Searching from the start found keeps a Through that occurs only earlier from matching.
    const int end = MeasureOfNumber(document, start, entry.through);
    if (end < 0 || end < start - 1 || end > last)
        return kRepeatRangeString;
    // Both ends count: start 10 and end 12 give 3 measures.
    const int count = end - start + 1;
    if (count < 1 || count > RepeatEndingObject::kMostMeasures)
        return kRepeatRangeString;
    // Zero and kLargestPass are both accepted.
    for (int pass : entry.passes)
        if (pass < 0 || pass > RepeatEndingObject::kLargestPass)
            return kRepeatPassString;
    if (measureCount)
        *measureCount = count;
    return 0;
}

int RunOctaveDialog(OctaveLineObject* object, ScoreView* view)
{
    return RunBracketDialog(object, view, IDD_OCTAVE, IDC_OCTAVE_DASHED_BRACKET,
                            IDC_OCTAVE_SET_IMAGE);
}

int RunMeasureEndDialog(MeasureEndObject* object, ScoreView* view)
{
    return RunBracketDialog(object, view, IDD_MEASURE_END, IDC_MEASURE_END_DASHED_BRACKET,
                            IDC_MEASURE_END_SET_IMAGE);
}

int RunRepeatEndingDialog(RepeatEndingObject* object, ScoreView* view)
{
    return RunBracketDialog(object, view, IDD_REPEAT_ENDING, IDC_REPEAT_ENDING_DASHED_BRACKET,
                            IDC_REPEAT_ENDING_SET_IMAGE);
}

int RunWicketteDialog(WicketteObject* object, ScoreView* view)
{
    ScoreDocument* document = view ? view->document : nullptr;
    if (!object || !document)
        return 0;
    auto* copy = static_cast<WicketteObject*>(object->Clone(document, document));
    if (!copy)
        return 0;
    // The clone only supplies the starting style and is gone before the dialog opens; the dialog
    // works on this local byte.
    std::uint8_t style = copy->bracket.style;
    copy->Delete(view, nullptr, 0);
    const win::INT_PTR result =
        RunModalDialogParam(view, view->window, IDD_WICKETTE, CALLBACK_WicketteDialog,
                            reinterpret_cast<win::LPARAM>(&style));
    // Compares the result, not the clicks: toggling 0x01 to 0x00 and back counts as unchanged and
    // returns 0, so the document is not marked modified.
    if (result != kDialogOk || (style == object->bracket.style && !gPlacingNewObject))
        return 0;
    object->bracket.style = style;
    SetDocumentModified(document);
    return 1;
}
