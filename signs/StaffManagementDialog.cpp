/*
 * Runs the staff management dialog (851) and its transpose (857) and unhide (855) sub-dialogs for
 * the staff at the view's location. Opening copies the staff's settings into a shared working
 * record; the sub-dialogs and the MIDI dialogs work on that record, and OK in 851 writes it back,
 * while Cancel leaves it unused. Hide choices and ranges live apart, in the run state, and reach
 * the systems through a request that is walked system by system. The shared globals are filled
 * before the dialog opens, and the procedures depend on them.
 */
#include "signs/StaffManagementDialog.h"

#include "model/ScoreDocument.h"
#include "model/ScorePage.h"
#include "model/ScoreSystem.h"
#include "model/StaffMeasure.h"
#include "render/HorizontalLayout.h"
#include "render/StaffMetrics.h"
#include "render/StaffRow.h"
#include "render/SystemPlacement.h"
#include "shell/DialogRunners.h"
#include "shell/Help.h"
#include "model/UserServices.h"
#include "signs/StaffMidiSetup.h"
#include "view/ScoreView.h"
#include "view/ViewDialogs.h"
#include "view/ViewLocation.h"
#include "view/ViewServices.h"
#include "win/codepage.h"
#include "win/controls.h"
#include "win/msgbox.h"
#include "win/window.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

// Set for the duration of one run of 851 and null again afterwards; the MIDI setup entry relies on
// this to refuse calls made outside a run.
Staff* gEditedStaff = nullptr;
// Counted from 1. InitManagement checks that it still matches the staff's position in the document
// before anything is edited.
int gEditedStaffNumber = 0;
// Room for kNameLimit bytes and the terminator, as CopyStaffName requires.
char gEditedStaffName[128] = {};
// The working record. Controls are shown from it and changes collect in it; TakeManagement hands
// it to the staff, so a cancelled run needs no undoing here.
StaffSettings gStaffDialogSettings;
// The working clef. It starts as the clef at the view's measure, and if it differs from the
// opening clef on OK, it goes into every measure of the staff.
int gStaffDialogClef = 0;
// The clef as it was when 851 opened, used both to detect a change on OK and to put the working
// clef back on Cancel.
int gStaffOpeningClef = 0;

namespace
{

constexpr int kStaffManagementDialog = 851;
constexpr int kUnhideStavesDialog = 855;
constexpr int kStaffTransposeDialog = 857;

constexpr int kStaffManagementDialogStaffString = 300;
constexpr int kPerfectString = 1133;
constexpr int kDiminishedString = 1134;
constexpr int kMajorString = 1135;
constexpr int kMinorString = 1136;
constexpr int kSizeRangeString = 1345;
constexpr int kAllString = 1377;
constexpr int kUnhideStaffString = 1698;

// The percentages shown run from here to kFullSize. Full size is stored as 0, so 50 to 99 are the
// other values that get stored.
constexpr int kSmallestSize = 50;
constexpr int kFullSize = 100;
constexpr int kMaxLines = 15;
constexpr int kDefaultLines = 5;
constexpr int kNameLimit = 127;
// Just the ossia bits held in settingsB; whether the staff is an ossia at all is a separate flag
// in the record's flags.
constexpr std::uint16_t kOssiaBits = StaffOssiaBit::Above | StaffOssiaBit::Connect;

// Semitones of Second..Seventh and Octave, major or perfect.
constexpr int kIntervalSemitones[] = {2, 4, 5, 7, 9, 11, 12};
// Seven entries, matching the seven consecutive interval buttons of 857, whose offset from the
// first button is the index into the table.
constexpr int kIntervalCount = static_cast<int>(std::size(kIntervalSemitones));

namespace Id851
{
constexpr int StaffNumber = 1103;
constexpr int StaffName = 1104;
constexpr int MidiSetup = 1111;
constexpr int Unhide = 1206;
constexpr int Transpose = 1209;
constexpr int HideClef = 1203;
constexpr int HideStaff = 1204;
constexpr int HideKey = 1205;
constexpr int HideTime = 1207;
constexpr int HideName = 1211;
constexpr int ThisStaff = 1213;
constexpr int AllStaves = 1214;
constexpr int SystemToPageEnd = 1215;
constexpr int ThisPage = 1216;
constexpr int PageToEnd = 1217;
constexpr int ThisSystem = 1218;
constexpr int Lines = 1220;
constexpr int Ossia = 2127;
constexpr int Above = 2128;
constexpr int Connect = 2129;
constexpr int Size = 2132;
} // namespace Id851

namespace Id855
{
constexpr int Staves = 1202;
constexpr int All = 1204;
constexpr int One = 1205;
} // namespace Id855

namespace Id857
{
constexpr int StaffNumber = 1138;
constexpr int StaffName = 1139;
constexpr int None = 1140;
constexpr int Up = 1141;
constexpr int Down = 1142;
constexpr int Raised = 1143;
constexpr int Lowered = 1144;
// The ids from Second to Octave must stay consecutive, 1145 to 1151, because the code turns a
// button into an interval index by subtraction.
constexpr int Second = 1145;
constexpr int Octave = 1151;
constexpr int Octaves = 1152;
constexpr int Playback = 1201;
constexpr int PartExtraction = 1202;
constexpr int MinorKey = 1204;
} // namespace Id857

// A hide check box and the bit it stands for.
struct HideBox
{
    int id;
    std::uint8_t bit;
};
constexpr HideBox kHideBoxes[] = {{Id851::HideStaff, StaffHideBit::Staff},
                                  {Id851::HideName, StaffHideBit::Name},
                                  {Id851::HideClef, StaffHideBit::Clef},
                                  {Id851::HideKey, StaffHideBit::KeySig},
                                  {Id851::HideTime, StaffHideBit::TimeSig}};

// The state of one run of dialog 851.
struct ManagementRun
{
    ScoreView* view = nullptr;
    // The hide bits as currently ticked in the dialog; nothing reaches the system's flags until
    // OK.
    std::uint8_t choices = 0;
    // The edited staff's bits when 851 opened. With all staves as the range, only bits that differ
    // from these are passed on.
    std::uint8_t opening = 0;
    // The three range flags each drive a pair of buttons. All false means this staff, in this
    // system, on this page.
    bool allStaves = false;
    bool systemToPageEnd = false;
    bool pageToEnd = false;
    // Set once the unhide sub-dialog was confirmed. From then on OK applies an unhide request and
    // leaves lines and ossia settings alone.
    bool unhide = false;
    // The staff to unhide, or 0 for all of them; it is meaningful only while unhide is set.
    int unhideStaff = 0;
};
ManagementRun gRun;

void ResourceText(int id, char* out, int size)
{
    // Emptied first, so a string that fails to load leaves an empty text instead of uninitialised
    // bytes.
    out[0] = '\0';
    win::LoadString(gResourceModule, static_cast<win::UINT>(id), out, size);
}

// "Staff 3" as the dialogs label a staff.
void StaffLabel(int staff, char* out, std::size_t size)
{
    char word[64];
    ResourceText(kStaffManagementDialogStaffString, word, sizeof word);
    // The number is padded to two places, so one-digit and two-digit staff numbers take the same
    // number of characters.
    std::snprintf(out, size, "%s %2d", word, staff);
}

// The staff's display name, cut to the dialogs' limit.
void ShortName(Staff* staff, char* out)
{
    CopyStaffName(staff ? staff->DisplayName() : "", out);
}

void ShowStaffHeading(win::HWND dialog, int numberId, int nameId)
{
    char text[kNameLimit + 1];
    StaffLabel(gEditedStaffNumber, text, sizeof text);
    win::SetDlgItemText(dialog, numberId, text);
    win::SetDlgItemText(dialog, nameId, gEditedStaffName);
}

bool Checked(win::HWND dialog, int id)
{
    return win::IsDlgButtonChecked(dialog, id) == win::BST_CHECKED;
}

void Check(win::HWND dialog, int id, bool on)
{
    win::CheckDlgButton(dialog, id, on ? win::BST_CHECKED : win::BST_UNCHECKED);
}

void Enable(win::HWND dialog, int id, bool on)
{
    win::EnableWindow(win::GetDlgItem(dialog, id), on ? win::TRUE : win::FALSE);
}

ScoreDocument* DocumentOfRun()
{
    return gRun.view ? gRun.view->document : nullptr;
}

ScoreSystem* SystemOfRun()
{
    return gRun.view ? gRun.view->location.system : nullptr;
}

// A system without a flag array counts as having nothing hidden, hence 0.
std::uint8_t StaffBits(const ScoreSystem* system, int staff)
{
    return system && system->staffFlags ? system->staffFlags[staff] : 0;
}

int StaffCountOfRun()
{
    const ScoreDocument* document = DocumentOfRun();
    return document ? document->staffCount : 0;
}

// Sets both buttons of each pair from the run state, so a pair cannot end up with both or neither
// ticked whatever the click did to the controls.
void ShowRange(win::HWND dialog)
{
    Check(dialog, Id851::ThisStaff, !gRun.allStaves);
    Check(dialog, Id851::AllStaves, gRun.allStaves);
    Check(dialog, Id851::ThisSystem, !gRun.systemToPageEnd);
    Check(dialog, Id851::SystemToPageEnd, gRun.systemToPageEnd);
    Check(dialog, Id851::ThisPage, !gRun.pageToEnd);
    Check(dialog, Id851::PageToEnd, gRun.pageToEnd);
}

// Shows the position the ossia will really get: the Above box is ticked or cleared by the staff's
// place in the score, not just by the user's click.
void ShowOssia(win::HWND dialog, bool ossia, bool above)
{
    Check(dialog, Id851::Ossia, ossia);
    Check(dialog, Id851::Above,
          OssiaAboveForced(ossia, above, gEditedStaffNumber, StaffCountOfRun()));
}

void InitManagement(win::HWND dialog)
{
    ScoreView* view = gRun.view;
    ScoreDocument* document = DocumentOfRun();
    // The staff is looked up again by pointer. If it is gone from the document, or sits at another
    // number than the one recorded, the dialog ends as cancelled before any control is filled.
    int index = 0;
    for (int s = 1; document && s <= document->staffCount; ++s)
        if (document->StaffAt(s) == gEditedStaff)
            index = s;
    if (!gEditedStaff || !document || index == 0 || index != gEditedStaffNumber)
    {
        win::EndDialog(dialog, 2);
        return;
    }
    ShowStaffHeading(dialog, Id851::StaffNumber, Id851::StaffName);
    const StaffMeasure* cell =
        StaffMeasureAt(document, gEditedStaffNumber, view->location.measureIndex);
    // The clef is read at the view's measure; without a measure cell there it counts as 0.
    gStaffDialogClef = cell ? cell->Clef() : 0;
    gStaffOpeningClef = gStaffDialogClef;

    const StaffSettings& record = gStaffDialogSettings;
    win::SetDlgItemInt(dialog, Id851::Lines,
                       static_cast<win::UINT>(StaffLinesShown(record.settingsB)), win::FALSE);
    // A first hidden staff of 0 means there is none, so there would be nothing to choose in the
    // sub-dialog.
    Enable(dialog, Id851::Unhide, ScoreView::FirstHiddenStaff(view) != 0);

    gRun.opening = StaffBits(SystemOfRun(), gEditedStaffNumber);
    // The full flag byte stays in opening, while choices keeps just the bits the hide feature
    // owns.
    gRun.choices = gRun.opening & StaffHideBit::All;
    for (const HideBox& box : kHideBoxes)
        Check(dialog, box.id, (gRun.choices & box.bit) != 0);
    win::SetDlgItemInt(dialog, Id851::Size,
                       static_cast<win::UINT>(StaffSizeShown(record.sizePercent)), win::FALSE);
    ShowOssia(dialog, (record.flags & Staff::kOssiaFlag) != 0,
              (record.settingsB & StaffOssiaBit::Above) != 0);
    Check(dialog, Id851::Connect, (record.settingsB & StaffOssiaBit::Connect) != 0);
    ShowRange(dialog);
}

// Takes the state the click left in the box, corrects it if needed, writes it back to the box and
// mirrors it in the run's choices, so box and choices always agree.
void ToggleHide(win::HWND dialog, const HideBox& box)
{
    ScoreSystem* system = SystemOfRun();
    ScoreDocument* document = DocumentOfRun();
    bool on = Checked(dialog, box.id);
    // The last shown staff of a system stays.
    if (box.bit == StaffHideBit::Staff && on && system &&
        system->FirstVisibleStaff(document) == system->LastVisibleStaff(document))
        on = false;
    Check(dialog, box.id, on);
    gRun.choices = static_cast<std::uint8_t>(on ? gRun.choices | box.bit
                                                : gRun.choices & ~box.bit);
    // Ticking or clearing the name box marks the document modified at once, while the other boxes
    // leave that to OK.
    if (box.bit == StaffHideBit::Name)
        SetDocumentModified(document);
    MarkViewsGripsStale(document);
}

// Turns 851 into a confirmation of an unhide: the edit controls are disabled, the headings name
// what will be unhidden, and the range buttons stay usable. No code here leads back to normal
// mode, so the user ends it with OK or Cancel.
void EnterUnhideMode(win::HWND dialog, int staff)
{
    char text[64];
    ResourceText(kUnhideStaffString, text, sizeof text);
    win::SetDlgItemText(dialog, Id851::StaffName, text);
    for (int id : {Id851::Unhide, Id851::Transpose, Id851::MidiSetup, Id851::Lines})
        Enable(dialog, id, false);
    gRun.unhide = true;
    gRun.unhideStaff = staff;
    gRun.choices &= StaffHideBit::CarriedOver;
    for (const HideBox& box : kHideBoxes)
    {
        Check(dialog, box.id, box.id == Id851::HideStaff);
        Enable(dialog, box.id, false);
    }
    for (int id : {Id851::Ossia, Id851::Above, Id851::Connect})
        Enable(dialog, id, false);
    // The range starts again at this system and this page, so one picked earlier for hiding does
    // not carry over to the unhide.
    gRun.systemToPageEnd = false;
    gRun.pageToEnd = false;
    gRun.allStaves = staff == 0;
    if (staff == 0)
        ResourceText(kAllString, text, sizeof text);
    else
        StaffLabel(staff, text, sizeof text);
    win::SetDlgItemText(dialog, Id851::StaffNumber, text);
    ShowRange(dialog);
}

// The systems of the range, one after the other.
ScoreSystem* NextSystemOfRange(ScoreSystem* system, bool systemToPageEnd, bool pageToEnd)
{
    if (systemToPageEnd && system->next)
        return static_cast<ScoreSystem*>(system->next);
    if (!pageToEnd)
        return nullptr;
    for (ScorePage* page = NextPage(system->page); page; page = NextPage(page))
        if (page->firstSystem)
            return page->firstSystem;
    return nullptr;
}

// Changes just the bits set in differ to their value in wanted. For example, with flags 0101,
// wanted 0010 and differ 0011 (none of them the staff bit), the result is 0110.
void SetHideBits(ScoreSystem* system, ScoreDocument* document, int staff, std::uint8_t wanted,
                 std::uint8_t differ)
{
    // The staff bit goes through the hide and unhide functions instead of being written here, and
    // is therefore left out of the direct write below.
    if (differ & StaffHideBit::Staff)
    {
        if (wanted & StaffHideBit::Staff)
            HideStaffInSystem(system, document, staff);
        else
            UnhideStaffInSystem(system, document, staff);
    }
    const std::uint8_t others = differ & static_cast<std::uint8_t>(~StaffHideBit::Staff);
    std::uint8_t& bits = system->staffFlags[staff];
    bits = static_cast<std::uint8_t>((bits & ~others) | (wanted & others));
}

// True only if no measure from the system's first to its last has content for this staff; the
// first non-empty one ends the search.
bool OssiaStaffIsEmptyInSystem(ScoreDocument* document, const ScoreSystem* system, int staff)
{
    for (int m = system->firstMeasure; m <= system->lastMeasure; ++m)
        if (!StaffMeasureIsEmpty(StaffMeasureAt(document, staff, m)))
            return false;
    return true;
}

bool FirstShownStaffOfPage(ScoreView* view, int staff)
{
    ScorePage* page = view->location.page;
    ScoreSystem* first = page ? page->firstSystem : nullptr;
    return first && first->FirstVisibleStaff(view->document) == staff;
}

// The order matters: the size is checked before anything is changed, the layout question is
// answered before staves are hidden, hide choices are applied next, and then the record and clef
// are written to the staff.
void TakeManagement(win::HWND dialog)
{
    ScoreView* view = gRun.view;
    ScoreDocument* document = DocumentOfRun();
    StaffSettings& record = gStaffDialogSettings;
    win::BOOL read = win::FALSE;
    // The read flag tells an unreadable field from a typed 0: the former is refused like an
    // out-of-range size, while 0 is accepted as full size.
    const int typed = static_cast<int>(win::GetDlgItemInt(dialog, Id851::Size, &read, win::FALSE));
    const int size = read ? StaffSizeToStore(typed) : -1;
    // The dialog stays open with the focus back in the field, and neither the staff nor the record
    // has been touched yet.
    if (size < 0)
    {
        char text[128];
        ResourceText(kSizeRangeString, text, sizeof text);
        User().Message(text, nullptr, win::MB_ICONINFORMATION);
        win::SetFocus(win::GetDlgItem(dialog, Id851::Size));
        return;
    }
    SetDocumentModified(document);

    bool firstShown = false;
    // An unhide request for staff 0 means all staves even if the user has since clicked the
    // single-staff button.
    if (gRun.unhide)
        gRun.allStaves = gRun.allStaves || gRun.unhideStaff == 0;
    else
    {
        const int lines = std::clamp(
            static_cast<int>(win::GetDlgItemInt(dialog, Id851::Lines, nullptr, win::FALSE)), 0,
            kMaxLines);
        // The old count is masked out before the new one is shifted in, so the other settings
        // sharing this word survive. A count of 0 may be stored and is shown as the default of 5.
        record.settingsB = static_cast<std::uint16_t>((record.settingsB & ~Staff::kLineCountMask) |
                                                      (lines << Staff::kLineCountShift));
        // Asked now because the hide step below can change which staff is the first one shown.
        firstShown = FirstShownStaffOfPage(view, gEditedStaffNumber);
    }
    // In scroll view the range is cut down to the current system, whatever the buttons say.
    if (view->scrollView)
        gRun.systemToPageEnd = gRun.pageToEnd = false;

    if (size != gEditedStaff->sizePercent)
    {
        // The metrics are reset while the staff still has its old size and selected again once the
        // new one is in place, so the assignment has to stay between the two calls.
        ResetStaffMetrics(gEditedStaff, view);
        gEditedStaff->sizePercent = static_cast<std::uint8_t>(size);
        ReselectStaffMetrics(gEditedStaff, view);
    }
    // The record gets the size too; otherwise writing it back further down would restore the old
    // one.
    record.sizePercent = static_cast<std::uint8_t>(size);

    if (!gRun.unhide)
    {
        const bool ossia = Checked(dialog, Id851::Ossia);
        // The same rule as in ShowOssia is applied again, so what is stored matches what the box
        // showed.
        const bool above = OssiaAboveForced(ossia, Checked(dialog, Id851::Above),
                                            gEditedStaffNumber, document->staffCount);
        record.settingsB = static_cast<std::uint16_t>(
            (record.settingsB & ~kOssiaBits) | (above ? StaffOssiaBit::Above : 0) |
            (Checked(dialog, Id851::Connect) ? StaffOssiaBit::Connect : 0));
        record.flags = static_cast<std::uint8_t>(ossia ? record.flags | Staff::kOssiaFlag
                                                       : record.flags & ~Staff::kOssiaFlag);
        // Turns the global ossia switch on, never off, and only when the staff is empty throughout
        // the current system.
        if (ossia && !gOssiaStaves && SystemOfRun() &&
            OssiaStaffIsEmptyInSystem(document, SystemOfRun(), gEditedStaffNumber))
            gOssiaStaves = 1;
    }

    StaffHideRequest request;
    // In unhide mode the target is the staff picked in 855, which need not be the edited one.
    request.staff = gRun.unhide ? gRun.unhideStaff : gEditedStaffNumber;
    request.choices = gRun.choices;
    request.opening = gRun.opening;
    request.allStaves = gRun.allStaves;
    request.systemToPageEnd = gRun.systemToPageEnd;
    request.pageToEnd = gRun.pageToEnd;
    request.unhide = gRun.unhide;
    ApplyStaffHideChoices(view, request);

    // The working record reaches the staff here. Leaving the dialog earlier by Cancel skips this,
    // which is what discards the edits.
    Staff::SetSettings(gEditedStaff, &record);
    // Rewrites the clef bits of every measure of the staff and keeps the other bits of clefKey.
    // When the clef was not changed this is skipped, so clefs that differ between measures are
    // preserved.
    if (gStaffDialogClef != gStaffOpeningClef)
        for (int m = 1; m <= document->measureCount; ++m)
            if (StaffMeasure* cell = StaffMeasureAt(document, gEditedStaffNumber, m))
                cell->clefKey = static_cast<std::uint16_t>(
                    (cell->clefKey & ~StaffMeasure::kClefMask) |
                    (gStaffDialogClef & StaffMeasure::kClefMask));

    // When the edited staff was the first one shown on the page, the systems are placed anew. The
    // view location is then set to the first system's staff 1 and first measure before the page is
    // laid out.
    if (firstShown && !view->scrollView && view->location.page)
    {
        ScorePage* page = view->location.page;
        PlaceSystemsOnPage(page, view);
        if (page->firstSystem)
            SetViewLocationInSystem(view, page->firstSystem, 1, page->firstSystem->firstMeasure);
        LayoutPageSystems(page, view);
    }
    win::EndDialog(dialog, 1);
}

// Closing a sub-dialog gives the view the focus: it goes back to 851.
void ReturnTo(win::HWND dialog)
{
    win::SetActiveWindow(dialog);
    win::SetFocus(dialog);
}

void OpenUnhide(win::HWND dialog)
{
    // A copy to fall back on, so cancelling the sub-dialog drops whatever happened to the record
    // while it was open.
    const StaffSettings saved = gStaffDialogSettings;
    const win::INT_PTR chosen =
        RunModalDialog(gRun.view, dialog, kUnhideStavesDialog, UnhideStavesDlgProc);
    ReturnTo(dialog);
    // Covers a dialog that failed to open as well as both ways of cancelling; real choices start
    // at 16.
    if (chosen < 0 || chosen == win::IDCANCEL || chosen == 2)
    {
        gStaffDialogSettings = saved;
        return;
    }
    // The dialog ends with the staff to unhide plus 16 (16 = all staves).
    EnterUnhideMode(dialog, static_cast<int>(chosen) - 16);
}

void OpenTranspose(win::HWND dialog)
{
    const StaffSettings saved = gStaffDialogSettings;
    const win::INT_PTR result =
        RunModalDialog(gRun.view, dialog, kStaffTransposeDialog, StaffTransposeDlgProc);
    ReturnTo(dialog);
    // Only a result of 1 keeps the transposition in the working record, and even then the staff
    // gets it only if 851 is confirmed.
    if (result != 1)
        gStaffDialogSettings = saved;
}

// ---- Transpose ----

int CheckedInterval(win::HWND dialog)
{
    // The buttons' ids give the index directly; with none ticked the second is assumed, the same
    // fallback ShowStaffTranspose uses.
    for (int i = 0; i < kIntervalCount; ++i)
        if (Checked(dialog, Id857::Second + i))
            return i;
    return kSecond;
}

// Fourths, fifths and octaves are perfect or diminished, while the other intervals are major or
// minor. This decides the labels only; either way the lowered form is one semitone smaller.
bool PerfectInterval(int interval)
{
    return interval == kFourth || interval == kFifth || interval == kOctave;
}

void LabelQuality(win::HWND dialog, int interval)
{
    char text[64];
    const bool perfect = PerfectInterval(interval);
    ResourceText(perfect ? kPerfectString : kMajorString, text, sizeof text);
    win::SetDlgItemText(dialog, Id857::Raised, text);
    ResourceText(perfect ? kDiminishedString : kMinorString, text, sizeof text);
    win::SetDlgItemText(dialog, Id857::Lowered, text);
}

int CheckedDirection(win::HWND dialog)
{
    if (Checked(dialog, Id857::Up))
        return kTransposeUp;
    if (Checked(dialog, Id857::Down))
        return kTransposeDown;
    return kTransposeNone;
}

// Stores the transposition in two forms that have to agree: interval, quality and direction as
// bits in settingsA, and the resulting semitones, octaves included, in the transposition bytes.
// ShowStaffTranspose reads the octaves back from the latter.
void TakeTranspose(win::HWND dialog)
{
    StaffSettings& record = gStaffDialogSettings;
    const int interval = CheckedInterval(dialog);
    const bool lowered = Checked(dialog, Id857::Lowered);
    const int direction = CheckedDirection(dialog);
    const int octaves = std::clamp(
        static_cast<int>(win::GetDlgItemInt(dialog, Id857::Octaves, nullptr, win::FALSE)), 0,
        kMaxTransposeOctaves);
    const bool minorKey = Checked(dialog, Id857::MinorKey);
    // All the fields this dialog owns are cleared first, because the values are OR-ed in and would
    // otherwise mix with the old bits.
    std::uint16_t a = record.settingsA & static_cast<std::uint16_t>(
                                             ~(StaffTransposeBit::Interval |
                                               StaffTransposeBit::Direction |
                                               StaffTransposeBit::Lowered |
                                               StaffTransposeBit::PartExtraction |
                                               StaffTransposeBit::MinorKey));
    a |= static_cast<std::uint16_t>(interval);
    a |= static_cast<std::uint16_t>(direction << StaffTransposeBit::DirectionShift);
    if (lowered)
        a |= StaffTransposeBit::Lowered;
    if (Checked(dialog, Id857::PartExtraction))
        a |= StaffTransposeBit::PartExtraction;
    if (minorKey)
        a |= StaffTransposeBit::MinorKey;
    record.settingsA = a;
    SetRecordTransposition(&record, TransposeSemitones(interval, lowered, direction, octaves));

    // The minor key setting is shared by the whole document, so it is written straight to every
    // staff and not just to the working record. It therefore remains even if 851 is cancelled
    // afterwards.
    ScoreDocument* document = DocumentOfRun();
    for (int s = 1; document && s <= document->staffCount; ++s)
        if (Staff* staff = document->StaffAt(s))
            staff->settingsA = static_cast<std::uint16_t>(
                minorKey ? staff->settingsA | StaffTransposeBit::MinorKey
                         : staff->settingsA & ~StaffTransposeBit::MinorKey);
    SetDocumentModified(document);
    win::EndDialog(dialog, 1);
}

// ---- Unhide Staves ----

void InitUnhide(win::HWND dialog)
{
    ScoreSystem* system = SystemOfRun();
    ScoreDocument* document = DocumentOfRun();
    for (int s = 1; system && document && s <= document->staffCount; ++s)
    {
        if (!system->IsStaffHidden(s))
            continue;
        char text[Staff::kDisplayNameSize];
        Staff* staff = document->StaffAt(s);
        const char* name = staff ? staff->DisplayName() : "";
        if (name[0])
            ShortName(staff, text);
        else
            StaffLabel(s, text, sizeof text);
        const win::LRESULT at = win::SendDlgItemMessage(dialog, Id855::Staves, win::CB_ADDSTRING, 0,
                                                        reinterpret_cast<win::LPARAM>(text));
        // The staff number travels as item data because list positions skip the visible staves:
        // with staves 2 and 5 hidden, the second entry has to yield 5. A negative position means
        // the entry was not added.
        if (at >= 0)
            win::SendDlgItemMessage(dialog, Id855::Staves, win::CB_SETITEMDATA,
                                    static_cast<win::WPARAM>(at), s);
    }
    win::SendDlgItemMessage(dialog, Id855::Staves, win::CB_SETCURSEL, 0, 0);
    Check(dialog, Id855::All, true);
    Check(dialog, Id855::One, false);
}

void TakeUnhide(win::HWND dialog)
{
    // Zero stands for all staves and is also the result when no entry is selected or its number
    // lies outside the document.
    int staff = 0;
    if (Checked(dialog, Id855::One))
    {
        const win::LRESULT at =
            win::SendDlgItemMessage(dialog, Id855::Staves, win::CB_GETCURSEL, 0, 0);
        if (at >= 0)
            staff = static_cast<int>(win::SendDlgItemMessage(
                dialog, Id855::Staves, win::CB_GETITEMDATA, static_cast<win::WPARAM>(at), 0));
        if (staff < 1 || staff > StaffCountOfRun())
            staff = 0;
    }
    // The offset keeps staff numbers clear of the small codes used for cancelling: staff 2 ends
    // the dialog with 18, not with 2.
    win::EndDialog(dialog, 16 + staff);
}

} // namespace

// A stored 0 means full size. Other values are limited to 50 to 100, so a stored 30 shows as 50.
int StaffSizeShown(std::uint8_t stored)
{
    return stored == 0 ? kFullSize : std::clamp<int>(stored, kSmallestSize, kFullSize);
}

// The inverse of StaffSizeShown: 0 and 100 both give 0, 50 to 99 are kept, and everything else
// gives -1, which the caller must treat as a refusal.
int StaffSizeToStore(int typed)
{
    if (typed == 0 || typed == kFullSize)
        return 0;
    return typed >= kSmallestSize && typed < kFullSize ? typed : -1;
}

// Extracts the count from its bit field; 0 means the default of 5, and larger values are cut to
// 15.
int StaffLinesShown(std::uint16_t settingsB)
{
    const int lines = (settingsB & Staff::kLineCountMask) >> Staff::kLineCountShift;
    return lines == 0 ? kDefaultLines : std::min(lines, kMaxLines);
}

// An ossia on the first staff never goes above and one on the last staff always does; in between
// the user's choice stands. The first-staff test comes first, so the sole staff of a score gives
// false. For a staff that is no ossia the choice passes through unchanged.
bool OssiaAboveForced(bool ossia, bool above, int staff, int staffCount)
{
    if (!ossia)
        return above;
    if (staff <= 1)
        return false;
    return staff >= staffCount ? true : above;
}

// Adds the interval, less one semitone if lowered, to the whole octaves and applies the sign. A
// lowered third up with one octave gives 4 - 1 + 12 = 15; the same going down gives -15. No
// direction or an index outside the table gives 0.
int TransposeSemitones(int interval, bool lowered, int direction, int octaves)
{
    if (direction == kTransposeNone || interval < 0 || interval >= kIntervalCount)
        return 0;
    const int s = kIntervalSemitones[interval] - (lowered ? 1 : 0) +
                  12 * std::clamp(octaves, 0, kMaxTransposeOctaves);
    return direction == kTransposeUp ? s : -s;
}

// Recovers the extra octaves from a semitone count. One is subtracted first because the interval
// itself may be a full octave: 12 is an octave with 0 extra, 24 gives 23 / 12 = 1, and 25 gives 2.
int TransposeOctavesShown(int semitones)
{
    int octaves = 0;
    if (semitones > 12)
        octaves = (semitones - 1) / 12;
    else if (semitones < -12)
        octaves = (-semitones - 1) / 12;
    return std::min(octaves, kMaxTransposeOctaves);
}

// Limits the value to a signed byte and writes it to the record and to every voice's timbre, so
// the voices stay in step with the staff. A null record is ignored.
void SetRecordTransposition(StaffSettings* record, int semitones)
{
    if (!record)
        return;
    const auto byte = static_cast<std::int8_t>(std::clamp(semitones, -128, 127));
    record->transposition = byte;
    for (auto& voice : record->timbres)
        voice[Staff::kTimbreTransposition] = static_cast<std::uint8_t>(byte);
}

// Applies the request to the view's current system and then to each further system of the range,
// taking the view's location along. The location is not put back, so it ends at the last system
// visited. The walk stops early at a system without flags.
void ApplyStaffHideChoices(ScoreView* view, const StaffHideRequest& request)
{
    ScoreDocument* document = view ? view->document : nullptr;
    ScoreSystem* system = view ? view->location.system : nullptr;
    if (!document)
        return;
    const std::uint8_t choices = request.choices & StaffHideBit::All;
    while (system && system->staffFlags)
    {
        if (request.allStaves)
        {
            // For all staves only what the user changed against the opening state counts. If just
            // the clef box was toggled, every staff gets that clef choice and keeps its own key,
            // time and name bits.
            const std::uint8_t differ = (choices ^ request.opening) & StaffHideBit::All;
            for (int s = 1; s <= document->staffCount; ++s)
            {
                // Each staff is unhidden outright here, because the difference computed from one
                // staff's opening bits says nothing about which of the others are hidden.
                if (request.unhide)
                    UnhideStaffInSystem(system, document, s);
                SetHideBits(system, document, s, choices, differ);
            }
        }
        else if (request.staff >= 1 && request.staff <= document->staffCount)
        {
            // For a single staff the comparison is with its flags in this very system, so
            // afterwards all its hide bits equal the choices, even where the systems of the range
            // differed before.
            const std::uint8_t differ =
                (choices ^ system->staffFlags[request.staff]) & StaffHideBit::All;
            SetHideBits(system, document, request.staff, choices, differ);
        }
        // The successor is looked up only after the current system has been changed.
        system = NextSystemOfRange(system, request.systemToPageEnd, request.pageToEnd);
        if (system)
            SetViewLocationToSystem(view, system, system->firstMeasure);
    }
}

// Keeps a system from having no visible staff: a single visible one is enough to return 0
// untouched, otherwise staff 1 is unhidden and that call's result is returned.
int ShowFirstStaffWhenAllHidden(ScoreView* view)
{
    ScoreDocument* document = view ? view->document : nullptr;
    ScoreSystem* system = view ? view->location.system : nullptr;
    if (!document || !system || !system->staffFlags || document->staffCount < 1)
        return 0;
    for (int s = 1; s <= document->staffCount; ++s)
        if (!system->IsStaffHidden(s))
            return 0;
    return UnhideStaffInSystem(system, document, 1);
}

// Answers 2, as for a cancelled dialog, unless 851 is currently editing this very staff, because
// the MIDI dialog works on the shared record that 851 has filled.
int RunStaffMidiSetupFromManagement(ScoreView* view, int staff)
{
    if (!view || !gEditedStaff || staff != gEditedStaffNumber)
        return 2;
    return RunEditedStaffMidiDialog(view);
}

win::INT_PTR StaffManagementDlgProc(win::HWND dialog, win::UINT msg, win::WPARAM wParam,
                                    win::LPARAM lParam)
{
    switch (msg)
    {
    case win::WM_HELP:
        return HelpForControl(dialog, kStaffManagementDialog,
                              reinterpret_cast<const win::HELPINFO*>(lParam));
    case win::WM_INITDIALOG:
        InitManagement(dialog);
        return 1;
    // The spin control raises or lowers the line count by one within 0 to 15; other scroll
    // requests are swallowed. An unreadable field counts as 0, so a step up from it gives 1.
    case win::WM_VSCROLL:
    {
        const int request = win::LOWORD(wParam);
        if (request != win::SB_LINEUP && request != win::SB_LINEDOWN)
            return 1;
        const int lines =
            static_cast<int>(win::GetDlgItemInt(dialog, Id851::Lines, nullptr, win::FALSE));
        const int next = std::clamp(lines + (request == win::SB_LINEUP ? 1 : -1), 0, kMaxLines);
        win::SetDlgItemInt(dialog, Id851::Lines, static_cast<win::UINT>(next), win::FALSE);
        return 1;
    }
    case win::WM_COMMAND:
    {
        // Notifications other than clicks, such as those the edit fields send while text is typed,
        // are left to the default handling.
        if (win::HIWORD(wParam) != win::BN_CLICKED)
            return 0;
        const int id = win::LOWORD(wParam);
        for (const HideBox& box : kHideBoxes)
            if (box.id == id)
            {
                ToggleHide(dialog, box);
                return 1;
            }
        switch (id)
        {
        case Id851::ThisStaff:
        case Id851::AllStaves:
            gRun.allStaves = id == Id851::AllStaves;
            ShowRange(dialog);
            return 1;
        case Id851::ThisSystem:
        case Id851::SystemToPageEnd:
            gRun.systemToPageEnd = id == Id851::SystemToPageEnd;
            ShowRange(dialog);
            return 1;
        case Id851::ThisPage:
        case Id851::PageToEnd:
            gRun.pageToEnd = id == Id851::PageToEnd;
            ShowRange(dialog);
            return 1;
        case Id851::Ossia:
        case Id851::Above:
            ShowOssia(dialog, Checked(dialog, Id851::Ossia), Checked(dialog, Id851::Above));
            return 1;
        case Id851::MidiSetup:
            // The MIDI dialogs may change the lines (percussion types).
            if (RunStaffMidiSetupFromManagement(gRun.view, gEditedStaffNumber) == 1)
                win::SetDlgItemInt(
                    dialog, Id851::Lines,
                    static_cast<win::UINT>(StaffLinesShown(gStaffDialogSettings.settingsB)),
                    win::FALSE);
            return 1;
        case Id851::Unhide:
            OpenUnhide(dialog);
            return 1;
        case Id851::Transpose:
            OpenTranspose(dialog);
            return 1;
        case win::IDOK:
            TakeManagement(dialog);
            return 1;
        case win::IDCANCEL:
            // The MIDI dialogs may have changed the working clef, so it is set back. The working
            // record needs no such step, since it is never written to the staff on this path.
            gStaffDialogClef = gStaffOpeningClef;
            win::EndDialog(dialog, 2);
            return 1;
        default:
            return 0;
        }
    }
    default:
        return 0;
    }
}

// Fills the dialog from the working record rather than the staff, so reopening it within one run
// of 851 shows the changes already confirmed there.
void ShowStaffTranspose(win::HWND dialog)
{
    const StaffSettings& record = gStaffDialogSettings;
    ShowStaffHeading(dialog, Id857::StaffNumber, Id857::StaffName);
    // The bit field may hold a value beyond the table's seven entries, which is then shown as a
    // second.
    int interval = record.settingsA & StaffTransposeBit::Interval;
    if (interval >= kIntervalCount)
        interval = kSecond;
    for (int i = 0; i < kIntervalCount; ++i)
        Check(dialog, Id857::Second + i, i == interval);
    LabelQuality(dialog, interval);
    const bool lowered = (record.settingsA & StaffTransposeBit::Lowered) != 0;
    Check(dialog, Id857::Raised, !lowered);
    Check(dialog, Id857::Lowered, lowered);
    const int direction = (record.settingsA & StaffTransposeBit::Direction) >>
                          StaffTransposeBit::DirectionShift;
    // A direction value that is neither up nor down shows as none, so exactly one of the three
    // buttons is ticked.
    Check(dialog, Id857::None, direction != kTransposeUp && direction != kTransposeDown);
    Check(dialog, Id857::Up, direction == kTransposeUp);
    Check(dialog, Id857::Down, direction == kTransposeDown);
    win::SetDlgItemInt(dialog, Id857::Octaves,
                       static_cast<win::UINT>(TransposeOctavesShown(record.transposition)),
                       win::FALSE);
    const bool part = (record.settingsA & StaffTransposeBit::PartExtraction) != 0;
    Check(dialog, Id857::Playback, !part);
    Check(dialog, Id857::PartExtraction, part);
    Check(dialog, Id857::MinorKey, (record.settingsA & StaffTransposeBit::MinorKey) != 0);
}

win::INT_PTR StaffTransposeDlgProc(win::HWND dialog, win::UINT msg, win::WPARAM wParam,
                                   win::LPARAM lParam)
{
    switch (msg)
    {
    case win::WM_HELP:
        return HelpForControl(dialog, kStaffTransposeDialog,
                              reinterpret_cast<const win::HELPINFO*>(lParam));
    case win::WM_INITDIALOG:
        ShowStaffTranspose(dialog);
        return 1;
    case win::WM_COMMAND:
    {
        if (win::HIWORD(wParam) != win::BN_CLICKED)
            return 0;
        const int id = win::LOWORD(wParam);
        // A click on an interval only renames the two quality buttons; the interval itself is read
        // from the buttons on OK.
        if (id >= Id857::Second && id <= Id857::Octave)
        {
            LabelQuality(dialog, id - Id857::Second);
            return 1;
        }
        // Playback and part extraction exclude each other.
        if (id == Id857::Playback || id == Id857::PartExtraction)
        {
            const bool part = id == Id857::PartExtraction;
            Check(dialog, Id857::Playback, !part);
            Check(dialog, Id857::PartExtraction, part);
            return 1;
        }
        if (id == win::IDOK)
        {
            TakeTranspose(dialog);
            return 1;
        }
        if (id == win::IDCANCEL)
        {
            win::EndDialog(dialog, 2);
            return 1;
        }
        return 0;
    }
    default:
        return 0;
    }
}

win::INT_PTR UnhideStavesDlgProc(win::HWND dialog, win::UINT msg, win::WPARAM wParam,
                                 win::LPARAM lParam)
{
    switch (msg)
    {
    case win::WM_HELP:
        return HelpForControl(dialog, kUnhideStavesDialog,
                              reinterpret_cast<const win::HELPINFO*>(lParam));
    case win::WM_INITDIALOG:
        InitUnhide(dialog);
        return 1;
    case win::WM_COMMAND:
        if (win::HIWORD(wParam) != win::BN_CLICKED)
            return 0;
        if (win::LOWORD(wParam) == win::IDOK)
        {
            TakeUnhide(dialog);
            return 1;
        }
        if (win::LOWORD(wParam) == win::IDCANCEL)
        {
            win::EndDialog(dialog, 2);
            return 1;
        }
        return 0;
    default:
        return 0;
    }
}

// Copies at most kNameLimit bytes without splitting a double-byte character, so out needs room for
// kNameLimit + 1. A null name gives an empty string.
void CopyStaffName(const char* name, char* out)
{
    std::size_t n = 0;
    while (name && name[n] && n < kNameLimit)
    {
        const bool lead = win::IsDBCSLeadByte(static_cast<win::BYTE>(name[n])) != 0;
        // Stops before a character that does not fit whole or has lost its second byte. With 126
        // bytes taken, a lead byte would need 128 in all, so the copy ends at 126.
        if (lead && (n + 2 > kNameLimit || !name[n + 1]))
            break;
        n += lead ? 2 : 1;
    }
    if (n)
        std::memcpy(out, name, n);
    out[n] = '\0';
}

// Returns 1 when the changes were taken and 2 otherwise, including when the view has no document
// or staff, or the dialog could not run.
int RunStaffManagementDialog(ScoreView* view)
{
    ScoreDocument* document = view ? view->document : nullptr;
    Staff* staff = view ? view->location.staff : nullptr;
    if (!document || !staff)
        return 2;
    // A fresh state, so neither unhide mode nor a range from an earlier run carries over. The
    // record and name must be loaded before the dialog starts, since its initialisation reads
    // them.
    gRun = ManagementRun{};
    gRun.view = view;
    gEditedStaff = staff;
    gEditedStaffNumber = view->location.staffIndex;
    Staff::GetSettings(&gStaffDialogSettings, staff);
    CopyStaffName(staff->DisplayName(), gEditedStaffName);
    const win::INT_PTR result =
        RunViewDialog(view, nullptr, StaffManagementDlgProc, kStaffManagementDialog);
    // Clearing both ends the run: the sub-dialog code no longer finds a view, and the staff
    // pointer cannot outlive the staff.
    gEditedStaff = nullptr;
    gRun = ManagementRun{};
    return result == 1 ? 1 : 2;
}
