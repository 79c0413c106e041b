/*
 * Turns palette picks and window messages into edits of the score or of the palettes themselves. A
 * handler is told by its phase whether its tool was picked, which shows a sub-palette or a status
 * text or arms the tool, or whether a message has come in. Click handlers first move the view to
 * the mouse; the edits that follow read the staff, measure and insertion point from there, so that
 * order matters. Brackets, braces and barline joins are bit fields in two settings words of a
 * staff. A joined pair is recorded on both staves, which therefore change together inside one undo
 * step.
 */
#include "view/CategoryTools.h"

#include "model/MeasureColumn.h"
#include "model/ScoreDocument.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "notes/ChordNavigation.h"
#include "notes/NoteDuration.h"
#include "notes/NotesPalette.h"
#include "notes/TieServices.h"
#include "notes/TimedObject.h"
#include "model/UserServices.h"
#include "signs/ToolServices.h"
#include "view/DragOutline.h"
#include "view/EditMouseHandler.h"
#include "view/PaletteDefinitions.h"
#include "view/ScoreView.h"
#include "view/ScoreViewMessages.h"
#include "view/ToolActivation.h"
#include "view/ViewLocation.h"
#include "view/ViewServices.h"
#include "win/messages.h"
#include "win/window.h"

ToolPalette* gCurvePalette = &gMGTool;
ToolKeyToggleFunction gToolKeyToggle = ToolKeyToggle;

namespace
{
// ArmingTool puts this in place of an event that arrives while the view has no armed tool, and
// then arms the tool as a pick does.
constexpr int kPhaseRearm = 5;
constexpr std::uint16_t kCurvePaletteId = 198;
// These are record indices, not button positions: the record of a button is found first, and its
// index is compared with them.
constexpr int kSlurIndex = 0, kTieIndex = 1, kSlurSecondIndex = 10, kTieSecondIndex = 11;

// Tools the margin and ruler buttons arm.
constexpr std::uint32_t kRulerKind = 12;
constexpr std::uint32_t kMarginsKind = 13;
constexpr int kRulerFlags = 6;
constexpr int kMarginsFlags = 2;
constexpr int kStretcherString = 64;
constexpr int kStaffString = 65;

// The bracket tool.
constexpr int kBracketButton = 7;
constexpr int kBraceButton = 8;
constexpr int kBracketStatusString = 1045;
constexpr int kAlreadyBracketedString = 1041;
constexpr int kAlreadyBracedString = 1042;
// settingsB holds the brace state in bits 0 to 3 and the bracket state in bits 4 to 7. In a state,
// 1 joins the staff to the one above, 2 to the one below, 3 to both, and 4 marks a staff that has
// the sign alone.
constexpr std::uint16_t kBraceShift = 0;
constexpr std::uint16_t kBracketShift = 4;
constexpr std::uint16_t kFieldMask = 0x0F;
constexpr int kJoinedAbove = 1;
constexpr int kJoinedBelow = 2;
constexpr int kSingleStaff = 4;
// The single-staff state in both fields at once: 4 | (4 << 4) = 0x44.
constexpr std::uint16_t kSingleMarks = 0x0044;
constexpr int kJoinShift = 13;
// Bits 13 to 15 of settingsA hold the barline join, built from the same above and below bits.
constexpr std::uint16_t kJoinMask = 0xE000;
// Steps count lines and spaces from 0 on the bottom line, negative upwards, so the top line of a
// five-line staff is -8 and its middle line -4.
constexpr int kAboveTopLine = -8;
constexpr int kUpperHalf = -4;

// The Notes palette's tables for notes and for rests.
constexpr int kRestsIndex = 20;
// One look of the Notes palette. Its index goes into button 0 and doubles as the record of which
// look is in place: 0 for notes, kRestsIndex for rests.
struct NotesFace
{
    std::uint8_t index;
    std::uint8_t icon;
    std::uint8_t durationIcons[4];
    std::uint8_t button1Alternates[2];
    std::uint8_t button6Alternates[3];
};
constexpr NotesFace kNotesFace{0, 0, {2, 3, 4, 5}, {1, 17}, {6, 28, 29}};
constexpr NotesFace kRestsFace{kRestsIndex, 16, {20, 21, 22, 23}, {18, 19}, {24, 25, 26}};

bool KeyDown(int key)
{
    // The high bit is the key's down state as of the message being handled, not of the moment of
    // the call.
    return (win::GetKeyState(key) & 0x8000) != 0;
}

void UseArrowAsToolCursor()
{
    gToolCursor = ArrowCursor();
}

int CategoryHandler(int phase, const ToolRecord* tool, bool staffTools)
{
    if (phase == kToolPicked)
    {
        if (tool)
            tool->ShowSubPalette();
        if (tool && tool->subPalette)
            tool->subPalette->popUp = 0;
        // Storing gToolCursor changes nothing on the screen by itself, so a pick in this category
        // also sets the cursor at once.
        if (staffTools)
        {
            UseArrowAsToolCursor();
            win::SetCursor(gToolCursor);
        }
    }
    else if (phase == kToolEvent)
        UseArrowAsToolCursor();
    return 0;
}

// a, b and c are the record indices to cycle through, with -1 for an unused place. A nonzero
// result means the key was used, and the caller stops there.
int KeyToggle(ScoreView* view, const ToolRecord* tool, win::UINT message, win::WPARAM wParam, int a,
              int b, int c)
{
    return gToolKeyToggle && tool ? gToolKeyToggle(view, message, wParam, tool->owner, a, b, c) : 0;
}

// The note or rest clicked in the current voice, with the view standing at
// the click; null when there is none.
TimedObject* ClickedNoteOrRest(ScoreView* view, win::LPARAM lParam)
{
    // Tracking comes first, because the voice and the hit test are taken from the view as it
    // stands after the move. On a null result the click handlers pass the click on to
    // EditMouseHandler.
    TrackViewMouse(view, lParam, 1);
    ScoreObject* hit = HitTestVoice(view, ScoreView::CurrentVoice(view));
    if (!hit || (hit->typeId != ObjectType::Note && hit->typeId != ObjectType::Rest))
        return nullptr;
    return static_cast<TimedObject*>(hit);
}

void SetHead(TimedObject* object, int head, bool wholeChord)
{
    if (!wholeChord)
    {
        object->noteheadKind = static_cast<std::uint8_t>(head);
        return;
    }
    // The walk starts from the chord's first note, since the clicked one may stand anywhere in the
    // chord.
    for (ScoreObject* n = FirstChordNote(object); n; n = NextChordNote(n))
        static_cast<TimedObject*>(n)->noteheadKind = static_cast<std::uint8_t>(head);
}

// Record index 8, 35 or 36 gives one, two or three dots; any other index counts as one dot.
int DotsOfIndex(int index)
{
    switch (index)
    {
    case 8:
        return 1;
    case 35:
        return 2;
    case 36:
        return 3;
    default:
        return 1;
    }
}

// The whole chord gets the same count, whichever of its notes was clicked, so its notes do not end
// up with different dots.
void SetChordDots(TimedObject* object, int dots)
{
    for (ScoreObject* n = FirstChordNote(object); n; n = NextChordNote(n))
        static_cast<TimedObject*>(n)->dots = static_cast<std::uint8_t>(dots);
}

// Writes to entries 0 to 6, so the caller must make sure that the table has at least seven.
// Buttons 2 to 5 take the duration icons: button 2, for example, goes from icon 2 to icon 20 when
// rests come in.
void RewriteNotesTable(ToolRecord* table, const NotesFace& face)
{
    table[0].index = face.index;
    table[0].icon = face.icon;
    for (int i = 0; i < 4; ++i)
        table[2 + i].icon = face.durationIcons[i];
    const auto setAlternates = [](ToolRecord& button, const std::uint8_t* icons, int count)
    {
        // A record with paletteId 0 ends the alternates, so the list may be shorter than count.
        for (int i = 0; i < count && button.alternates && button.alternates[i].paletteId; ++i)
            button.alternates[i].icon = icons[i];
        // The button carries a copy of its chosen alternate's icon, which has to follow. With
        // alternate 1 chosen, button 1 goes from icon 17 to 19 for rests.
        if (button.alternates && button.alternate < count)
            button.icon = icons[button.alternate];
    };
    setAlternates(table[1], face.button1Alternates, 2);
    setAlternates(table[6], face.button6Alternates, 3);
}

int ArmingTool(ScoreView* view, int phase, const ToolRecord* tool, win::HWND window,
               win::UINT message, win::WPARAM wParam, win::LPARAM lParam, std::uint32_t kind,
               int flags, const char* letters, int defaultString)
{
    // An event that finds no armed tool is spent on arming it and gives 0; later events reach
    // EditMouseHandler once the view reports the tool as armed.
    if (phase == kToolEvent && !(view && view->toolArmed))
        phase = kPhaseRearm;
    switch (phase)
    {
    case kToolPicked:
    case kPhaseRearm:
        ActivateTool(kind, ArrowCursor(), flags, letters,
                     tool ? static_cast<int>(tool->stringId) : defaultString);
        return 0;
    case kToolEvent:
        return EditMouseHandler(view, window, message, wParam, lParam);
    case kToolDropped:
        DeactivateTool();
        return 0;
    default:
        return 0;
    }
}

// ---- brackets, braces and barline joins ----

int JoinOf(const Staff* staff)
{
    return (staff->settingsA & kJoinMask) >> kJoinShift;
}

void SetJoin(Staff* staff, int join)
{
    // The old bits are cleared and the new value is masked, so the other thirteen bits of the word
    // keep their values.
    staff->settingsA = static_cast<std::uint16_t>((staff->settingsA & ~kJoinMask) |
                                                  ((join << kJoinShift) & kJoinMask));
}

int FieldOf(const Staff* staff, int shift)
{
    return (staff->settingsB >> shift) & kFieldMask;
}

void SetField(Staff* staff, int shift, int state)
{
    const std::uint16_t mask = static_cast<std::uint16_t>(kFieldMask << shift);
    staff->settingsB =
        static_cast<std::uint16_t>((staff->settingsB & ~mask) | ((state << shift) & mask));
}

// What tells brackets from braces, so that the same functions serve both: the field to change, the
// other kind's field, which may still hold the barlines together, the undo code and the hint for a
// staff that is already joined.
struct JoinKind
{
    int shift;
    int otherShift;
    std::uint8_t undoCode;
    int alreadyString;
};
constexpr JoinKind kBracket{kBracketShift, kBraceShift, 13, kAlreadyBracketedString};
constexpr JoinKind kBrace{kBraceShift, kBracketShift, 12, kAlreadyBracedString};

void Beep()
{
    win::MessageBeep(win::MB_ICONASTERISK);
}

// The change is marked inside its step, so that the step records it.
void EndChange(ScoreView* view, std::uint8_t code1, std::uint8_t code3)
{
    SetDocumentModified(view->document);
    ScoreView::EndUndoStep(view, code1, 0, code3);
    view->InvalidateArea(view, nullptr);
}

// The staves (upper, lower) the click joins: 0 in upper for the single-staff
// case, -1 after a beep.
int ChoosePair(int staff, int count, bool above, bool below, int* upper)
{
    *upper = 0;
    // The pair is always upper and upper + 1: from staff 3 a click above gives 2, and one below
    // gives 3. The first staff has none above it and the last none below, which gives -1; the beep
    // itself is left to the caller.
    if (above)
    {
        if (staff <= 1)
            return -1;
        *upper = staff - 1;
        return 1;
    }
    if (below)
    {
        if (staff >= count)
            return -1;
        *upper = staff;
        return 1;
    }
    return 0;
}

// Flips the staff between no sign and a sign of its own. A staff joined to a neighbour is refused
// with a hint before the undo step opens. The barline join is not touched.
int ToggleSingle(ScoreView* view, Staff* staff, const JoinKind& kind)
{
    const int state = FieldOf(staff, kind.shift);
    if (state != 0 && state != kSingleStaff)
    {
        char text[256] = "";
        User().String(kind.alreadyString, text, sizeof text);
        User().HintBeep(text);
        return 0;
    }
    ScoreView::BeginUndoStep(view, 12, 0, 6);
    SetField(staff, kind.shift, state ? 0 : kSingleStaff);
    EndChange(view, kind.undoCode, state ? 12 : 2);
    return 1;
}

// The lower staff's state decides whether the pair is joined or parted. Single-staff marks of both
// kinds are removed first, so the states read afterwards hold no 4 and can be compared with the
// join bits.
void JoinPair(Staff* upper, Staff* lower, const JoinKind& kind)
{
    upper->settingsB &= static_cast<std::uint16_t>(~kSingleMarks);
    lower->settingsB &= static_cast<std::uint16_t>(~kSingleMarks);
    const int l = FieldOf(lower, kind.shift);
    const int u = FieldOf(upper, kind.shift);
    if (l == 0)
    {
        // The lower staff belongs to no group of this kind and becomes the end of one. An upper
        // staff that ended a group becomes a middle one: upper 1 and lower 0 turn into 3 and 1,
        // and the barline joins get the same values.
        SetField(lower, kind.shift, kJoinedAbove);
        SetJoin(lower, kJoinedAbove);
        if (u == 0 || u == kJoinedAbove)
        {
            SetField(upper, kind.shift, u | kJoinedBelow);
            SetJoin(upper, u | kJoinedBelow);
        }
    }
    else if (l == kJoinedBelow)
    {
        // The lower staff is the top of a group, which now grows upwards: upper 0 and lower 2
        // become 2 and 3. Barline bits are added to those already set, so other joins of the two
        // staves stay.
        SetField(lower, kind.shift, l | kJoinedAbove);
        SetJoin(lower, JoinOf(lower) | kJoinedAbove);
        SetField(upper, kind.shift, u | kJoinedBelow);
        SetJoin(upper, JoinOf(upper) | kJoinedBelow);
    }
    else
    {
        // The two staves are already joined, so the link is cut on both sides: upper 2 and lower 3
        // become 0 and 2, and the group below the cut stays whole.
        SetField(lower, kind.shift, l & ~kJoinedAbove);
        SetField(upper, kind.shift, u & ~kJoinedBelow);
        // When the other kind still links the two staves, their barlines stay joined; otherwise
        // that join is cut along with the sign.
        if (!(FieldOf(lower, kind.otherShift) & kJoinedAbove))
        {
            SetJoin(lower, l == kJoinedAbove ? 0 : kJoinedBelow);
            SetJoin(upper, JoinOf(upper) & ~kJoinedBelow);
        }
    }
}

int ToggleJoinAt(ScoreView* view, int staffIndex, int step, const JoinKind& kind)
{
    ScoreDocument* document = view ? view->document : nullptr;
    Staff* staff = document ? document->StaffAt(staffIndex) : nullptr;
    if (!staff || staffIndex < 1)
        return 0;
    int upper = 0;
    // Step -9 or higher up means the staff above, 1 or lower down the staff below, and -8 to 0, on
    // the staff's own lines, the staff alone.
    const int pair =
        ChoosePair(staffIndex, document->staffCount, step<kAboveTopLine, step> 0, &upper);
    if (pair < 0)
    {
        Beep();
        return 0;
    }
    if (pair == 0)
        return ToggleSingle(view, staff, kind);
    Staff* up = document->StaffAt(upper);
    Staff* low = document->StaffAt(upper + 1);
    if (!up || !low)
        return 0;
    ScoreView::BeginUndoStep(view, 12, 0, 6);
    JoinPair(up, low, kind);
    EndChange(view, kind.undoCode, 6);
    return 1;
}

// Follows the same cases as JoinPair but changes only the barline bits, leaving brackets and
// braces alone. Joining turns upper 1 and lower 0 into 3 and 1, and the same click again turns
// them back.
void JoinBarlines(Staff* upper, Staff* lower)
{
    const int u = JoinOf(upper);
    switch (JoinOf(lower))
    {
    case 0:
        SetJoin(lower, kJoinedAbove);
        if (u == 0 || u == kJoinedAbove)
            SetJoin(upper, u | kJoinedBelow);
        break;
    case kJoinedAbove:
        SetJoin(lower, 0);
        SetJoin(upper, u & ~kJoinedBelow);
        break;
    case kJoinedBelow:
        SetJoin(lower, kJoinedAbove | kJoinedBelow);
        SetJoin(upper, u | kJoinedBelow);
        break;
    default:
        // A lower staff joined both ways (3) lets go of the upper one and keeps 2, its join to the
        // staff below.
        SetJoin(lower, kJoinedBelow);
        SetJoin(upper, u & ~kJoinedBelow);
        break;
    }
}

// The staff step of the insertion point on the current staff.
int MouseStep(ScoreView* view)
{
    // Without a current staff the step is 0, the same as on the bottom line.
    Staff* staff = view->location.staff;
    return staff ? staff->YToStep(view->location.system, view->insertionPoint.y) : 0;
}

void TrackBracketMouse(ScoreView* view, win::LPARAM lParam)
{
    if (win::GetCursor() != ArrowCursor())
        win::SetCursor(ArrowCursor());
    TrackViewMouse(view, lParam, 1);
}

} // namespace

win::HCURSOR ArrowCursor()
{
    // With a null instance LoadCursor gives the shared system arrow, which must not be destroyed,
    // so the handle can be kept for good.
    if (!gArrowCursor)
        gArrowCursor = win::LoadCursor(nullptr, win::IDC_ARROW);
    return gArrowCursor;
}

int StaffToolsCategoryHandler(ScoreView*, int phase, const ToolRecord* tool, win::HWND, win::UINT,
                              win::WPARAM, win::LPARAM)
{
    return CategoryHandler(phase, tool, true);
}

int GraphicsCategoryHandler(ScoreView*, int phase, const ToolRecord* tool, win::HWND, win::UINT,
                            win::WPARAM, win::LPARAM)
{
    return CategoryHandler(phase, tool, false);
}

int TextCategoryHandler(ScoreView*, int phase, const ToolRecord* tool, win::HWND, win::UINT,
                        win::WPARAM, win::LPARAM)
{
    return CategoryHandler(phase, tool, false);
}

int PerformanceCategoryHandler(ScoreView*, int phase, const ToolRecord* tool, win::HWND, win::UINT,
                               win::WPARAM, win::LPARAM)
{
    return CategoryHandler(phase, tool, false);
}

int BarlineCategoryHandler(ScoreView*, int phase, const ToolRecord* tool, win::HWND, win::UINT,
                           win::WPARAM, win::LPARAM)
{
    return CategoryHandler(phase, tool, false);
}

void SyncCurveToolVariant()
{
    // The selected position is checked against the button count before it is used to index the
    // table.
    if (!gCurvePalette || !gCurvePalette->table ||
        gCurvePalette->selected >= gCurvePalette->buttonCount)
        return;
    const int index = gCurvePalette->table[gCurvePalette->selected].index;
    if (index == kSlurIndex || index == kTieIndex)
        gNewCurveVariant = 0;
    else if (index == kSlurSecondIndex || index == kTieSecondIndex)
        gNewCurveVariant = 1;
}

// Takes no notice of the phase. The message is posted, not sent, so the view handles it after this
// function has returned. A record from another palette or a view without a window posts nothing,
// and the result is still 1.
int CurveVariantToolHandler(ScoreView* view, int, const ToolRecord* tool, win::HWND, win::UINT,
                            win::WPARAM, win::LPARAM)
{
    if (!tool || tool->paletteId != kCurvePaletteId || !view || !view->window)
        return 1;
    if (tool->index == kSlurIndex || tool->index == kTieIndex)
        win::PostMessage(view->window, WM_VIEW_TOOL_VARIANT_A, 0, 0);
    else if (tool->index == kSlurSecondIndex || tool->index == kTieSecondIndex)
        win::PostMessage(view->window, WM_VIEW_TOOL_VARIANT_B, 0, 0);
    return 1;
}

int NoteRestToggleHandler(ScoreView*, int, const ToolRecord* tool, win::HWND, win::UINT,
                          win::WPARAM, win::LPARAM)
{
    ToolPalette* notes = tool ? tool->owner : nullptr;
    // RewriteNotesTable writes up to entry 6, hence the minimum of seven buttons.
    if (!notes || !notes->table || notes->buttonCount < 7)
        return 1;
    ToolRecord* table = notes->table;
    SetRestsHeldByShift(false);
    // Button 0's index is the only state read here: 20 means rests are showing and notes come
    // next, anything else brings in the rests.
    RewriteNotesTable(table, table[0].index == kRestsIndex ? kNotesFace : kRestsFace);
    if (notes->window)
    {
        // The buttons paint themselves: each shows its new face.
        for (int i = 0; i < notes->buttonCount; ++i)
            if (table[i].button)
                win::InvalidateRect(table[i].button, nullptr, 0);
        win::InvalidateRect(notes->window, nullptr, 1);
        win::UpdateWindow(notes->window);
    }
    // A tool armed before the switch does not stay armed under the changed icons.
    DeactivateTool();
    return 1;
}

int SetClickedNoteHead(ScoreView* view, TimedObject* object, const ToolRecord* tool, bool alt,
                       bool wholeChord)
{
    if (!view || !object)
        return 0;
    constexpr int kSecondHeadSet = 15;
    const ToolPalette* heads = tool ? tool->subPalette : nullptr;
    // Kind 0 is the default head, so chosen heads count from 1: selected button 2 gives kind 3, or
    // 18 with Alt.
    int head = (heads ? heads->selected : 0) + 1;
    if (alt)
        head += kSecondHeadSet;
    // Only the clicked note is compared, and the result goes to the whole chord. With head 3
    // chosen and a chord of kinds 3 and 0, Ctrl-clicking the first note sets both to 0, and
    // clicking the second sets both to 3.
    SetHead(object, object->noteheadKind != head ? head : 0, wholeChord);
    SetDocumentModified(view->document);
    ScoreView::RepaintBeamGroup(view, object);
    return 1;
}

int SetClickedNoteDots(ScoreView* view, TimedObject* object, const ToolRecord* tool)
{
    // A grace note is left as it is, but the click still counts as handled.
    if (!view || !object || object->IsGrace())
        return 1;
    int dots = DotsOfIndex(tool ? tool->index : 8);
    if (object->dots == dots)
        dots = 0;
    // The length must be read before the dots change, since the difference between old and new is
    // what the later notes move by.
    const int before = NoteDurationOf(object);
    SetChordDots(object, dots);
    const int change = NoteDurationOf(object) - before;
    // The measure comes from the view's location, not from the object, so the view must stand in
    // the object's measure, as ClickedNoteOrRest leaves it.
    StaffMeasure* staffMeasure = view->location.staffMeasure;
    if (staffMeasure)
    {
        const int voice = VoiceOfObject(staffMeasure, view, object);
        staffMeasure->ShiftVoiceTicks(voice, object->tick + StaffMeasure::kSameTick, change);
        // The ticks have moved by now, so the column's gaps are worked out again from the new
        // positions before the repaint.
        if (staffMeasure->column)
            staffMeasure->column->RebuildTimeGaps();
        staffMeasure->InvalidateArea(view, nullptr);
    }
    SetDocumentModified(view->document);
    return 1;
}

int NoteHeadToolHandler(ScoreView* view, int phase, const ToolRecord* tool, win::HWND window,
                        win::UINT message, win::WPARAM wParam, win::LPARAM lParam)
{
    if (phase != kToolEvent || !view)
        return 0;
    // Just a press on a note or rest is taken here. Other messages, and presses that hit neither,
    // go to the edit handler, so ordinary editing goes on while the tool is armed.
    if (message != win::WM_LBUTTONDOWN)
        return EditMouseHandler(view, window, message, wParam, lParam);
    TimedObject* object = ClickedNoteOrRest(view, lParam);
    if (!object)
        return EditMouseHandler(view, window, message, wParam, lParam);
    EndHoverForPress(view);
    return SetClickedNoteHead(view, object, tool, KeyDown(win::VK_MENU), KeyDown(win::VK_CONTROL));
}

int DotsToolHandler(ScoreView* view, int phase, const ToolRecord* tool, win::HWND window,
                    win::UINT message, win::WPARAM wParam, win::LPARAM lParam)
{
    if (phase != kToolEvent || !view)
        return 0;
    // The key is tried before the mouse messages; the three indices are the ones that DotsOfIndex
    // turns into one, two and three dots.
    if (KeyToggle(view, tool, message, wParam, 8, 35, 36))
        return 1;
    if (message != win::WM_LBUTTONDOWN)
        return EditMouseHandler(view, window, message, wParam, lParam);
    TimedObject* object = ClickedNoteOrRest(view, lParam);
    if (!object)
        return EditMouseHandler(view, window, message, wParam, lParam);
    EndHoverForPress(view);
    return SetClickedNoteDots(view, object, tool);
}

int GraceNoteToolHandler(ScoreView* view, int phase, const ToolRecord* tool, win::HWND,
                         win::UINT message, win::WPARAM wParam, win::LPARAM)
{
    if (phase != kToolEvent)
        return 0;
    // There are two variants here, indices 10 and 39, and -1 fills the third place.
    if (KeyToggle(view, tool, message, wParam, 10, 39, -1))
        return 1;
    win::SetCursor(ArrowCursor());
    return 1;
}

int MeasureRulerToolHandler(ScoreView* view, int phase, const ToolRecord* tool, win::HWND window,
                            win::UINT message, win::WPARAM wParam, win::LPARAM lParam)
{
    return ArmingTool(view, phase, tool, window, message, wParam, lParam, kRulerKind, kRulerFlags,
                      nullptr, kStretcherString);
}

int MoveMarginsToolHandler(ScoreView* view, int phase, const ToolRecord* tool, win::HWND window,
                           win::UINT message, win::WPARAM wParam, win::LPARAM lParam)
{
    return ArmingTool(view, phase, tool, window, message, wParam, lParam, kMarginsKind,
                      kMarginsFlags, "!", kStaffString);
}

int SystemBracketToolHandler(ScoreView* view, int phase, const ToolRecord* tool, win::HWND,
                             win::UINT message, win::WPARAM, win::LPARAM lParam)
{
    if (phase == kToolPicked)
    {
        char text[256] = "";
        User().String(tool ? static_cast<int>(tool->stringId) : kBracketStatusString, text,
                     sizeof text);
        User().StatusText(0, text);
        return 1;
    }
    if (phase != kToolEvent)
        return 1;
    // Messages other than mouse moves and left presses give 0 and change nothing.
    if (message != win::WM_MOUSEMOVE && message != win::WM_LBUTTONDOWN)
        return 0;
    if (!view)
        return 1;
    // Tracking has to come before the toggles, which take the staff from the view's location and
    // the step from its insertion point. A plain move ends here, having only updated these.
    TrackBracketMouse(view, lParam);
    if (message == win::WM_MOUSEMOVE)
        return 1;
    const int button = tool ? tool->index : kBracketButton;
    // Ctrl gives the barline join for both buttons, without changing a bracket or brace.
    if (KeyDown(win::VK_CONTROL) && (button == kBracketButton || button == kBraceButton))
        ToggleBarJoin(view);
    else if (button == kBracketButton)
        ToggleSystemBracket(view);
    else if (button == kBraceButton)
        ToggleSystemBrace(view);
    return 1;
}

int ToggleSystemBracket(ScoreView* view)
{
    return view ? ToggleSystemBracketAt(view, view->location.staffIndex, MouseStep(view)) : 0;
}

int ToggleSystemBrace(ScoreView* view)
{
    return view ? ToggleSystemBraceAt(view, view->location.staffIndex, MouseStep(view)) : 0;
}

int ToggleBarJoin(ScoreView* view)
{
    return view ? ToggleBarJoinAt(view, view->location.staffIndex, MouseStep(view)) : 0;
}

int ToggleSystemBracketAt(ScoreView* view, int staff, int step)
{
    return ToggleJoinAt(view, staff, step, kBracket);
}

int ToggleSystemBraceAt(ScoreView* view, int staff, int step)
{
    return ToggleJoinAt(view, staff, step, kBrace);
}

int ToggleBarJoinAt(ScoreView* view, int staffIndex, int step)
{
    ScoreDocument* document = view ? view->document : nullptr;
    // The clicked staff itself is not fetched here, only the pair made from it, so its index is
    // checked against both ends.
    if (!document || staffIndex < 1 || staffIndex > document->staffCount)
        return 0;
    int upper = 0;
    // The middle line divides the clicks: step -5 joins with the staff above, -4 with the staff
    // below. One of the two holds in every case, so ChoosePair cannot give its single-staff result
    // and upper is at least 1.
    const bool above = step < kUpperHalf;
    if (ChoosePair(staffIndex, document->staffCount, above, !above, &upper) < 0)
    {
        Beep();
        return 0;
    }
    Staff* up = document->StaffAt(upper);
    Staff* low = document->StaffAt(upper + 1);
    if (!up || !low)
        return 0;
    ScoreView::BeginUndoStep(view, 12, 0, 6);
    JoinBarlines(up, low);
    EndChange(view, 13, 6);
    return 1;
}

// Gives 0 for no bracket, 4 for one on this staff alone, and otherwise the sum of 1 (joined above)
// and 2 (joined below).
int StaffBracketState(const Staff* staff)
{
    return FieldOf(staff, kBracketShift);
}

int StaffBraceState(const Staff* staff)
{
    return FieldOf(staff, kBraceShift);
}

// Gives 0 to 3 from the above and below bits; the single-staff value 4 is not used for barlines.
int StaffBarJoin(const Staff* staff)
{
    return JoinOf(staff);
}
