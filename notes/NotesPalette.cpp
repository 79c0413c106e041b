/*
 * Turns the state of the Notes palette into properties of a note being entered. NotesPalette
 * gathers the buttons, the selected head and the tuplet settings into one snapshot by value, and
 * the entry functions read that snapshot instead of the palette windows. ApplyNotesPaletteToNote
 * then writes the latched options in a fixed order, in which some note heads finish the note
 * early. The note's duration must already be set, because the stem rule for slash heads depends on
 * it.
 */
#include "notes/NotesPalette.h"

#include "view/PaletteDefinitions.h"
#include "view/ToolPalette.h"

#include "model/ObjectChains.h"
#include "model/ObjectTypes.h"
#include "model/StaffMeasure.h"
#include "notes/AccidentalCommands.h"
#include "notes/NoteDuration.h"
#include "notes/TimedObject.h"

TupletSettings gTupletSettings;

namespace
{

// Button indices and the value codes they enter; any other index is a
// quarter.
struct IndexCode
{
    int index;
    int code;
};
// Several indices share a code, as 1 and 22 both give 12, because a button and its alternates can
// enter the same value. Each index appears once, so the order does not matter.
constexpr IndexCode kPaletteDurationCodes[] = {
    {1, 12}, {22, 12}, {21, 13}, {23, 13}, {2, 11}, {24, 11}, {4, 9},  {26, 9}, {5, 8},
    {27, 8}, {6, 7},   {28, 7},  {29, 6},  {32, 6}, {30, 5},  {33, 5}, {31, 4}, {34, 4}};

constexpr std::uint8_t kStandardTupletKind = 1;
constexpr std::uint8_t kCustomTupletKind = 2;
constexpr int kFirstRepeatHead = TimedObject::kBeatRepeatHead2;
constexpr int kLastRepeatHead = TimedObject::kOneBarRepeatHead;

// Stores the ratio as custom first and replaces it if it matches a standard one, in which case
// tupletActual is 0 and tupletNormal holds the table index instead of a count. The nested ratio is
// packed into one byte, four bits each: 3 to 2 becomes 0x32. Without the latch only the kind is
// cleared.
void ApplyTuplet(TimedObject* note, const NotesPaletteState& palette)
{
    note->tupletKind = 0;
    if (!palette.tupletLatched)
        return;
    note->tupletKind = kCustomTupletKind;
    note->tupletActual = static_cast<std::uint8_t>(palette.tupletActual);
    note->tupletNormal = static_cast<std::uint8_t>(palette.tupletNormal);
    for (int i = 0; i < kStandardTuplets; ++i)
        if (kStandardTupletRatios[i].actual == palette.tupletActual &&
            kStandardTupletRatios[i].normal == palette.tupletNormal)
        {
            note->tupletKind = kStandardTupletKind;
            note->tupletActual = 0;
            note->tupletNormal = static_cast<std::uint8_t>(i);
        }
    note->enclosingTuplet = palette.tupletNested
                                ? static_cast<std::uint8_t>((palette.nestedActual & 0xf) << 4 |
                                                            (palette.nestedNormal & 0xf))
                                : 0;
}

bool IsQuarter(const TimedObject* note)
{
    return note->durationCode == TimedObject::kQuarterCode;
}

// The slash head: its stem follows what the first voice holds. 1 when the
// note is finished.
bool ApplySlashHead(TimedObject* note, StaffMeasure* staffMeasure)
{
    ScoreObject* first = staffMeasure ? staffMeasure->FirstInVoice(0) : nullptr;
    if (!first)
    {
        note->stemHidden = IsQuarter(note);
        return false;
    }
    // A voice that starts with a note or rest whose head kind is below the slash takes the new one
    // without a stem, and the caller then skips the dots.
    if (IsNoteOrRest(first) &&
        static_cast<TimedObject*>(first)->noteheadKind < TimedObject::kBeatRepeatHead)
    {
        note->stemHidden = 1;
        note->stemLength = 0;
        return true;
    }
    // Stems are hidden only if the new note is a quarter and each note in the voice is an undotted
    // quarter. One eighth is enough to show them. The whole voice has to be examined before the
    // second loop passes the result to the slash notes already there, those of code 11 or less.
    note->stemHidden = IsQuarter(note);
    for (ScoreObject* o = first; o; o = o->next)
        if (o->typeId == ObjectType::Note)
        {
            const auto* other = static_cast<TimedObject*>(o);
            if (!IsQuarter(other) || other->dots)
                note->stemHidden = 0;
        }
    for (ScoreObject* o = first; o; o = o->next)
        if (o->typeId == ObjectType::Note)
        {
            auto* other = static_cast<TimedObject*>(o);
            if (other->noteheadKind == TimedObject::kBeatRepeatHead && other->durationCode <= 11)
                other->stemHidden = note->stemHidden;
        }
    return false;
}

// The head of the note-head palette; 1 when the note is finished.
bool ApplyHead(TimedObject* note, StaffMeasure* staffMeasure, int middle, int headButton)
{
    // Head kinds count from 1 and palette buttons from 0, so button 0 gives kind 1.
    const int kind = headButton + 1;
    note->noteheadKind = static_cast<std::uint8_t>(kind);
    if (kind >= kFirstRepeatHead && kind <= kLastRepeatHead)
    {
        note->stemLength = 0;
        note->stemHidden = 1;
        note->staffPosition = static_cast<std::int8_t>(middle);
        return true;
    }
    if (kind != TimedObject::kBeatRepeatHead)
        return false;
    note->staffPosition = static_cast<std::int8_t>(middle);
    return ApplySlashHead(note, staffMeasure);
}

} // namespace

// Button 0 shows this index while the duration buttons enter rests.
constexpr int kRestModeIndex = 20;

namespace
{

// Null when the table is not set up or the button is out of range. Latched then reports off and
// IndexOf its fallback, so the palette can be read at any time.
const ToolRecord* NotesRecord(int button)
{
    return gNTool.table && button >= 0 && button < gNTool.buttonCount ? &gNTool.table[button]
                                                                      : nullptr;
}

std::uint8_t Latched(int button)
{
    const ToolRecord* record = NotesRecord(button);
    return record && record->marked ? 1 : 0;
}

int IndexOf(int button, int fallback)
{
    const ToolRecord* record = NotesRecord(button);
    return record ? record->index : fallback;
}

void ReadTupletSettings(NotesPaletteState& state)
{
    state.tupletActual = gTupletSettings.actual;
    state.tupletNormal = gTupletSettings.normal;
    state.tupletNested = gTupletSettings.nested;
    state.nestedActual = gTupletSettings.nestedActual;
    state.nestedNormal = gTupletSettings.nestedNormal;
}

} // namespace

// The fallbacks describe a palette at rest: note entry, one dot and an unaccented grace. The head
// button is filled in even when heads are not latched, so readers must test headsLatched first.
NotesPaletteState NotesPalette()
{
    NotesPaletteState state;
    state.selectedButton = gNTool.selected;
    state.selectedIndex = IndexOf(gNTool.selected, gNTool.selected);
    state.restMode = IndexOf(NotesButton::NoteRest, 0) == kRestModeIndex;
    state.headsLatched = Latched(NotesButton::NoteHeads);
    state.headButton = gHTool.selected;
    state.dotsLatched = Latched(NotesButton::Dots);
    state.dotsIndex = IndexOf(NotesButton::Dots, NotesButton::OneDot);
    state.tupletLatched = Latched(NotesButton::Tuplets);
    ReadTupletSettings(state);
    state.graceLatched = Latched(NotesButton::Grace);
    state.graceIndex = IndexOf(NotesButton::Grace, NotesButton::GraceUnaccented);
    state.parenthesesLatched = Latched(NotesButton::Parentheses);
    state.accentsLatched = Latched(NotesButton::Accents);
    state.ornamentsLatched = Latched(NotesButton::Ornaments);
    return state;
}

int PaletteDurationCodeOfIndex(int index)
{
    for (const IndexCode& entry : kPaletteDurationCodes)
        if (entry.index == index)
            return entry.code;
    return TimedObject::kQuarterCode;
}

int TimedObject::PaletteDurationCode()
{
    return PaletteDurationCodeOfIndex(NotesPalette().selectedIndex);
}

// Any index other than the accented one counts as unaccented here.
int GraceEntryMode()
{
    const NotesPaletteState palette = NotesPalette();
    if (!palette.graceLatched)
        return 0;
    return palette.graceIndex == NotesButton::GraceAccented ? 3 : 1;
}

namespace
{
// Set while rests mode lasts only as long as Shift is held.
bool gRestsHeldByShift = false;
} // namespace

void SetRestsHeldByShift(bool held)
{
    gRestsHeldByShift = held;
}

int NotesToolEntryMode()
{
    return NotesPalette().restMode && !gRestsHeldByShift ? kRestModeIndex : 0;
}

// Five lines give -4, six give -5, and a single line also gives -4. Two to four lines use the last
// formula, so three give -4 and four give -5.
int StaffMiddlePosition(int lines)
{
    if (lines >= 5)
        return 1 - lines;
    if (lines == 1)
        return -4;
    return -1 - lines;
}

// Unlatched options leave the note's own values alone, apart from the tuplet kind, which is
// cleared. Heads come after tuplet, parentheses and grace because a finished head returns at once:
// those options still apply to it, but dots do not.
void ApplyNotesPaletteToNote(TimedObject* note, StaffMeasure* staffMeasure, int middle)
{
    if (!note)
        return;
    const NotesPaletteState palette = NotesPalette();
    ApplyTuplet(note, palette);
    if (palette.parenthesesLatched)
        note->parentheses = 1;
    if (palette.graceLatched)
    {
        note->grace = 1;
        note->stemUp = 1;
        note->dots = 0;
        if (palette.graceIndex == NotesButton::GraceAccented)
            note->graceAccented = 1;
        else if (palette.graceIndex == NotesButton::GraceUnaccented)
            note->graceAccented = 0;
    }
    if (palette.headsLatched && ApplyHead(note, staffMeasure, middle, palette.headButton))
        return;
    if (!palette.dotsLatched)
        return;
    if (palette.dotsIndex == NotesButton::OneDot)
        note->dots = 1;
    else if (palette.dotsIndex == NotesButton::TwoDots)
        note->dots = 2;
    else if (palette.dotsIndex == NotesButton::ThreeDots)
        note->dots = 3;
}
