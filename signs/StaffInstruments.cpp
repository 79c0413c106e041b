/*
 * Supplies the staff dialogs with instrument names and with the changes a percussion type makes to
 * a staff. LoadEditedStaff fills the shared working state first; CurrentPercussionType and
 * ChangePercussionType then read or change that copy, and nothing here writes it back to the
 * staff. FillInstrumentCombo builds the names for a channel, using lists cached until the naming
 * changes or FreeInstrumentNameLists drops them.
 */
#include "signs/StaffInstruments.h"

#include "model/StaffMeasure.h"
#include "notes/PercussionLabels.h"
#include "notes/PercussionMaps.h"
#include "notes/PitchModel.h"
#include "model/UserServices.h"
#include "win/codepage.h"
#include "win/controls.h"
#include "win/msgbox.h"
#include "win/window.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <strings.h>
#include <vector>

namespace
{
constexpr int kPrograms = 128;
constexpr int kLabelSize = 128;

// One line of the list. Two entries may share a program, one for each form of its name.
struct NameEntry
{
    std::string text;
    int program;
};

// The sorted both-forms lists: one for the drum channel, one for the
// others, each remembering the naming it was built for.
struct SortedNames
{
    int mode = -1;
    std::vector<NameEntry> entries;
};
// Index 1 is the drum channel and index 0 all others. The lists are built at first use.
std::unique_ptr<SortedNames> gSortedNames[2];

// Bit 0 of flags is the naming switch that ChangePercussionType sets and clears.
int Label(const StaffSettings& staff, int clef, int channel, int program, char* out)
{
    return PercussionLabel(staff.flags & 1, clef, channel, RecordLines(staff), program, out,
                           kLabelSize);
}

std::vector<NameEntry> BuildEntries(const StaffSettings& staff, int clef, int channel,
                                    bool bothForms)
{
    std::vector<NameEntry> entries;
    for (int p = 0; p < kPrograms; ++p)
    {
        char written[kLabelSize] = {};
        Label(staff, clef, channel, p, written);
        char swapped[kLabelSize];
        std::memcpy(swapped, written, sizeof swapped);
        // Without a comma nothing is swapped and the program gets one entry. "Piano, Electric"
        // gives "Electric Piano" and, when both forms are wanted, the written form as well, both
        // with the same program.
        const bool didSwap = SwapCommaName(swapped, sizeof swapped) != 0;
        entries.push_back({swapped, p});
        if (bothForms && didSwap)
            entries.push_back({written, p});
    }
    return entries;
}

// The returned reference holds until the same list is rebuilt or freed, so callers should use it
// up at once and not keep it.
const std::vector<NameEntry>& SortedEntries(const StaffSettings& staff, int clef, int channel)
{
    const int kind = channel == kDrumChannel ? 1 : 0;
    // The drum channel's names follow the naming mode; the others never change.
    const int mode = kind ? PercussionMode(staff.flags & 1, clef, channel, RecordLines(staff)) : 0;
    auto& cache = gSortedNames[kind];
    if (!cache || cache->mode != mode)
    {
        cache = std::make_unique<SortedNames>();
        cache->mode = mode;
        cache->entries = BuildEntries(staff, clef, channel, true);
        // Case is ignored, and the stable sort leaves equal names in the order they were built,
        // lower programs first.
        std::stable_sort(cache->entries.begin(), cache->entries.end(),
                         [](const NameEntry& a, const NameEntry& b)
                         { return strcasecmp(a.text.c_str(), b.text.c_str()) < 0; });
    }
    return cache->entries;
}

// Combo boxes and list boxes use different message numbers for the same operations. One of these
// tables is chosen per control, which lets a single routine fill both.
struct ControlMessages
{
    win::UINT reset, add, setData, setSelection;
    win::LONG_PTR sortStyle;
};
constexpr ControlMessages kComboMessages{win::CB_RESETCONTENT, win::CB_ADDSTRING,
                                         win::CB_SETITEMDATA, win::CB_SETCURSEL, win::CBS_SORT};
constexpr ControlMessages kListMessages{win::LB_RESETCONTENT, win::LB_ADDSTRING,
                                        win::LB_SETITEMDATA, win::LB_SETCURSEL, win::LBS_SORT};

// A control of another class, or one whose class name cannot be read, is treated as a combo box.
bool IsListBox(win::HWND control)
{
    char name[32] = {};
    win::GetClassName(control, name, sizeof name);
    return strcasecmp(name, "ListBox") == 0;
}

// Voice 1's record when no voice is on the drum channel.
int JudgedVoice(const StaffSettings& staff)
{
    // Gives the first voice whose timbre record is on the drum channel, as a voice number and not
    // a record number. The result is -1 when there is none; ChangePercussionType then asks the
    // user and goes on with voice 0.
    for (int v = 0; v < 4; ++v)
        if (staff.timbres[VoiceRecord(staff, v)][Staff::kTimbreChannel] == kDrumChannel)
            return v;
    return -1;
}

bool IsPercussionClef(int clef)
{
    return clef == ClefCode::Percussion || clef == ClefCode::Percussion2;
}

// An answer other than Yes counts as a refusal.
bool Ask(const char* text, const char* caption)
{
    return User().Message(text, caption, win::MB_YESNO | win::MB_ICONEXCLAMATION) == win::IDYES;
}

// The question a type asks of the clef and lines, or null.
const char* TypeQuestion(int button, int clef, int lines)
{
    // The text names what would change, so it depends on the present clef and line count. Null
    // means that there is nothing to ask and the change goes ahead.
    const bool percussionClef = IsPercussionClef(clef);
    switch (button)
    {
    case PercussionTypeButton::General:
        if (percussionClef)
            return lines != 5 ? "Clef will be changed to Bass Clef and staff will be changed to "
                                "have 5 lines.\n\nDo you want to continue?"
                              : "Clef will be changed to Bass Clef.\n\nDo you want to continue?";
        return lines != 5 ? "Staff will be changed to have 5 lines.\n\nDo you want to continue?"
                          : nullptr;
    case PercussionTypeButton::Pas:
        if (percussionClef)
            return lines != 5 ? "Staff will be changed to have 5 lines.\n\nDo you want to continue?"
                              : nullptr;
        return lines != 5 ? "Clef will be changed to Neutral (Percussion) Clef and staff will be "
                            "changed to have 5 lines.\n\nDo you want to continue?"
                          : "Clef will be changed to Neutral (Percussion) Clef.\n\nDo you want "
                            "to continue?";
    // Band percussion wants one line where the other two types with questions want five: a
    // percussion clef on a one-line staff passes without a question.
    case PercussionTypeButton::Band:
        if (percussionClef)
            return lines != 1 ? "Staff will be changed to have 1 line.\n\nDo you want to continue?"
                              : nullptr;
        return lines != 1 ? "Clef will be changed to Neutral (Percussion) Clef and staff will be "
                            "changed to have 1 line.\n\nDo you want to continue?"
                          : "Clef will be changed to Neutral (Percussion) Clef.\n\nDo you want "
                            "to continue?";
    default:
        return nullptr;
    }
}

// What each type sets: clef (-1 unchanged; General keeps Treble and Bass),
// lines (0 unchanged) and naming; band percussion plays kBandPatch.
struct PercussionTypeRow
{
    int button;
    // Null for Other, which is harmless because TypeQuestion has no question for that button and
    // the caption is not used.
    const char* caption;
    int clef;
    int lines;
    // 0 makes ChangePercussionType clear bit 0 of the flags again.
    int naming;
};
constexpr PercussionTypeRow kPercussionTypes[] = {
    {PercussionTypeButton::General, "Change to General MIDI Percussion", ClefCode::Bass, 5, 1},
    {PercussionTypeButton::Pas, "Change to Percussive Arts Society (P.A.S.) Percussion",
     ClefCode::Percussion2, 5, 1},
    {PercussionTypeButton::Band, "Change to Band Percussion", ClefCode::Percussion2, 1, 1},
    {PercussionTypeButton::Other, nullptr, -1, 0, 0},
};
constexpr int kBandPatch = 38;

const PercussionTypeRow* TypeRow(int button)
{
    for (const auto& row : kPercussionTypes)
        if (row.button == button)
            return &row;
    return nullptr;
}
} // namespace

int VoiceRecord(const StaffSettings& staff, int voice)
{
    // The result is used as an index into the four timbre records, so it must stay within 0 to 3:
    // an invalid voice gives record 0, and a stored value above 3 is cut to 3.
    if (voice < 0 || voice > 3)
        return 0;
    return std::min<int>(staff.voiceTimbres[voice], 3);
}

int RecordLines(const StaffSettings& staff)
{
    // A stored count of 0 stands for the usual five lines.
    const int lines = (staff.settingsB & Staff::kLineCountMask) >> Staff::kLineCountShift;
    return lines ? lines : 5;
}

void SetRecordLines(StaffSettings& staff, int lines)
{
    // The clamp keeps 0 from being written, as RecordLines would read it back as 5. The other bits
    // of settingsB are preserved.
    staff.settingsB = static_cast<std::uint16_t>(
        (staff.settingsB & ~Staff::kLineCountMask) |
        ((std::clamp(lines, 1, 15) << Staff::kLineCountShift) & Staff::kLineCountMask));
}

int StaffFirstClef(const Staff* staff)
{
    if (!staff)
        return 0;
    // Measure 1 is preferred, with measure 0 as the fallback; 0 is returned when the staff has
    // neither.
    const StaffMeasure* first = staff->MeasureAt(1);
    if (!first)
        first = staff->MeasureAt(0);
    return first ? first->Clef() : 0;
}

void LoadEditedStaff(Staff* staff)
{
    // Everything from the previous staff is cleared before the null test, so that a null staff
    // leaves an empty record and name. The two clefs are set for a real staff only.
    gStaffDialogSettings = StaffSettings{};
    gEditedStaffName[0] = '\0';
    gEditedStaff = staff;
    gEditedStaffNumber = 0;
    if (!staff)
        return;
    Staff::GetSettings(&gStaffDialogSettings, staff);
    gEditedStaffNumber = staff->staffNumber;
    CopyStaffName(staff->DisplayName(), gEditedStaffName);
    // Both clefs start equal; the opening one keeps the old value while the dialog changes the
    // working one.
    gStaffOpeningClef = gStaffDialogClef = StaffFirstClef(staff);
}

int SwapCommaName(char* label, std::size_t size)
{
    if (!label || size == 0)
        return 0;
    // The split is at the first comma, so "A, B, C" becomes "B, C A".
    char* comma = std::strchr(label, ',');
    if (!comma)
        return 0;
    // The result is built in separate strings because variant points into the label that is about
    // to be overwritten. A space replaces the comma and leading spaces are dropped, so the new
    // text is no longer than the old.
    std::string family(label, static_cast<std::size_t>(comma - label));
    const char* variant = comma + 1;
    while (*variant == ' ')
        ++variant;
    std::string swapped = std::string(variant) + " " + family;
    std::snprintf(label, size, "%s", swapped.c_str());
    return 1;
}

int FillInstrumentCombo(const StaffSettings& staff, win::HWND combo, int clef, int channel,
                        int program, int bothForms)
{
    if (!combo)
        return -1;
    // The return value is the index selected, or -1 when there is no control.
    const ControlMessages& m = IsListBox(combo) ? kListMessages : kComboMessages;
    win::SendMessage(combo, m.reset, 0, 0);
    // Brings both numbers into the MIDI ranges, 0 to 15 and 0 to 127. The program is compared with
    // item data further down, so it has to be masked before that.
    channel &= 15;
    program &= 127;
    // A control with the sort style orders the names itself, which makes the cached sorted list
    // unnecessary. With one form and no sort style, the names stay in program order.
    const bool sortsItself = (win::GetWindowLongPtr(combo, win::GWL_STYLE) & m.sortStyle) != 0;
    std::vector<NameEntry> ownEntries;
    const std::vector<NameEntry>* entries = &ownEntries;
    if (bothForms && !sortsItself)
        entries = &SortedEntries(staff, clef, channel);
    else
        ownEntries = BuildEntries(staff, clef, channel, bothForms != 0);
    for (const auto& entry : *entries)
    {
        // A sorting control may put the string elsewhere than at the end, so the program is
        // attached to the index it returns. A negative result is an error, and that entry gets no
        // data.
        const auto item =
            win::SendMessage(combo, m.add, 0, reinterpret_cast<win::LPARAM>(entry.text.c_str()));
        if (item >= 0)
            win::SendMessage(combo, m.setData, static_cast<win::WPARAM>(item), entry.program);
    }
    // The program's own label as written; the first entry of it otherwise.
    char wanted[kLabelSize] = {};
    Label(staff, clef, channel, program, wanted);
    const win::UINT count = m.add == win::CB_ADDSTRING ? win::CB_GETCOUNT : win::LB_GETCOUNT;
    const win::UINT data = m.add == win::CB_ADDSTRING ? win::CB_GETITEMDATA : win::LB_GETITEMDATA;
    const win::UINT text = m.add == win::CB_ADDSTRING ? win::CB_GETLBTEXT : win::LB_GETTEXT;
    const int n = static_cast<int>(win::SendMessage(combo, count, 0, 0));
    int selected = -1;
    // Searches the control and not the entries, since their order may differ after sorting.
    for (int i = 0; i < n; ++i)
    {
        if (static_cast<int>(win::SendMessage(combo, data, static_cast<win::WPARAM>(i), 0)) !=
            program)
            continue;
        char shown[256] = {};
        win::SendMessage(combo, text, static_cast<win::WPARAM>(i),
                         reinterpret_cast<win::LPARAM>(shown));
        // The first item with the program is kept as a fallback, and the item that matches the
        // written label replaces it. With "Electric Piano" listed before "Piano, Electric", the
        // second is selected.
        if (selected < 0 || std::strcmp(shown, wanted) == 0)
            selected = i;
        if (std::strcmp(shown, wanted) == 0)
            break;
    }
    // No item carries the program, so the first one is selected; an empty control also returns 0.
    if (selected < 0)
        selected = 0;
    win::SendMessage(combo, m.setSelection, static_cast<win::WPARAM>(selected), 0);
    return selected;
}

void FreeInstrumentNameLists()
{
    // A later call to SortedEntries finds no list and builds it afresh, so freeing costs time but
    // loses nothing.
    gSortedNames[0].reset();
    gSortedNames[1].reset();
}

bool PasNamingOn()
{
    // P.A.S. naming is always in force: a five-line drum staff under a
    // percussion clef names its keys the P.A.S. way.
    return true;
}

// Turns a naming mode back into the dialog button that stands for it. Modes without a button of
// their own, None among them, show as Other.
int PercussionTypeOfMode(int mode)
{
    switch (mode)
    {
    case PercussionModes::FixedKey:
        return PercussionTypeButton::Band;
    case PercussionModes::General:
        return PercussionTypeButton::General;
    case PercussionModes::Pas:
        return PasNamingOn() ? PercussionTypeButton::Pas : PercussionTypeButton::Other;
    default:
        return PercussionTypeButton::Other;
    }
}

int CurrentPercussionType()
{
    // The first voice alone decides the type shown, even if other voices use records on different
    // channels.
    const int record = VoiceRecord(gStaffDialogSettings, 0);
    return PercussionTypeOfMode(
        PercussionMode(gStaffDialogSettings.flags & 1, gStaffDialogClef,
                       gStaffDialogSettings.timbres[record][Staff::kTimbreChannel],
                       RecordLines(gStaffDialogSettings)));
}

// Applies a percussion type to the working record and clef. Returns 0 when the button is unknown
// or the user declines, with the working state as it was, and 1 otherwise.
int ChangePercussionType(win::HWND dialog, int button)
{
    const PercussionTypeRow* row = TypeRow(button);
    if (!row)
        return 0;
    if (dialog)
        win::EnableWindow(dialog, win::FALSE);
    // The destructor enables the dialog again on each return path below, so a new early return
    // needs no code for it.
    struct Reenable
    {
        win::HWND dialog;
        ~Reenable()
        {
            if (dialog)
                win::EnableWindow(dialog, win::TRUE);
        }
    } reenable{dialog};

    int judged = JudgedVoice(gStaffDialogSettings);
    if (judged < 0)
    {
        if (!Ask("This will reset all voices from General MIDI Instruments to Percussion "
                 "defaults.\n\nDo you want to continue?",
                 "Change to Percussion Instrument"))
            return 0;
        judged = 0;
    }
    // Taken before the first change, because the channel and flag are altered ahead of the
    // question. It serves to undo everything on a refusal and to give the channel back when no
    // percussion naming results.
    const StaffSettings before = gStaffDialogSettings;
    const int clefBefore = gStaffDialogClef;
    const int record = VoiceRecord(gStaffDialogSettings, judged);
    gStaffDialogSettings.timbres[record][Staff::kTimbreChannel] = kDrumChannel;
    gStaffDialogSettings.flags |= 1;

    const int clef = gStaffDialogClef;
    const int lines = RecordLines(gStaffDialogSettings);
    if (const char* question = TypeQuestion(button, clef, lines))
    {
        if (!Ask(question, row->caption))
        {
            gStaffDialogSettings = before;
            gStaffDialogClef = clefBefore;
            return 0;
        }
    }
    // Takes back the bit set above; among the rows this applies to Other.
    if (!row->naming)
        gStaffDialogSettings.flags &= static_cast<std::uint8_t>(~1u);
    if (row->clef >= 0)
    {
        // General works under Treble or Bass, so a staff in Treble keeps it and is not moved to
        // Bass.
        const bool keep = button == PercussionTypeButton::General &&
                          (clef == ClefCode::Treble || clef == ClefCode::Bass);
        if (!keep)
            gStaffDialogClef = row->clef;
    }
    if (row->lines)
        SetRecordLines(gStaffDialogSettings, row->lines);

    // Judged anew from the clef, lines and flag just set, since these decide the naming and not
    // the button alone.
    const int mode = PercussionMode(gStaffDialogSettings.flags & 1, gStaffDialogClef, kDrumChannel,
                                    RecordLines(gStaffDialogSettings));
    if (mode == PercussionModes::None)
    {
        // The judged record returns to its earlier channel, while the clef, lines and flags keep
        // their new values.
        gStaffDialogSettings.timbres[record][Staff::kTimbreChannel] =
            before.timbres[record][Staff::kTimbreChannel];
        return 1;
    }
    const int patch = mode == PercussionModes::FixedKey ? kBandPatch : 0;
    // All four records go to the drum channel with the same patch, and all voices point to record
    // 0. Separate instruments the voices had before are overwritten.
    for (int v = 0; v < 4; ++v)
    {
        gStaffDialogSettings.timbres[v][Staff::kTimbreChannel] = kDrumChannel;
        gStaffDialogSettings.timbres[v][Staff::kTimbrePatch] = static_cast<std::uint8_t>(patch);
        gStaffDialogSettings.voiceTimbres[v] = 0;
    }
    return 1;
}
