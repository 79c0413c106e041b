/*
 * Implements a score symbol that carries one MIDI message: building it, placing it on a note or in
 * a measure, editing it through dialogs, and stepping its values by command. New events take their
 * font from the document, while clones are built bare in the target's pool and filled by CopyFrom.
 * Insertion and property editing share one dialog runner, and an event counts as accepted only on
 * its OK answer. Free helpers turn patches and interval choices into signed semitones and convert
 * user bytes to and from hex text; patch stepping uses the same semitone table.
 */
#include "signs/MidiEventObject.h"

#include "model/MidiMessageRoles.h"
#include "model/ObjectChains.h"
#include "model/ObjectLocator.h"
#include "model/Positions.h"
#include "model/ScoreDocument.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "notes/ChordNavigation.h"
#include "render/DocumentFonts.h"
#include "render/MusicFonts.h"
#include "render/SelectionGrip.h"
#include "render/TextDrawingOperations.h"
#include "shell/UserInterfaceServices.h"
#include "signs/MidiEventDialogs.h"
#include "signs/MidiMessageDialogs.h"
#include "view/ScoreView.h"
#include "view/StaffFocusObject.h"
#include "view/ViewLocation.h"
#include "win/window.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

// Mutable, and read each time ConstructForFactory runs, so a change affects only events built
// afterwards.
std::uint8_t gDefaultMidiController = 10;

// clang-format off
const InstrumentTransposition InstrumentTranspositions[128] = {
    {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, // 0 to 7
    {12, 0}, {24, 0}, {0, 0}, {0, 0}, {0, 0}, {12, 0}, {0, 0}, {0, 0}, // 8 to 15
    {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, // 16 to 23
    {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, // 24 to 31
    {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, // 32 to 39
    {0, 0}, {0, 0}, {0, 0}, {-12, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, // 40 to 47
    {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, // 48 to 55
    {-2, 0}, {0, 0}, {0, 0}, {-2, 0}, {-7, 0}, {0, 0}, {0, 0}, {0, 0}, // 56 to 63
    {-2, 0}, {-9, 0}, {-14, 0}, {-21, 0}, {0, 0}, {-7, 0}, {0, 0}, {-2, 0}, // 64 to 71
    {12, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, // 72 to 79
    {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, // 80 to 87
    {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, // 88 to 95
    {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, // 96 to 103
    {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, // 104 to 111
    {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, // 112 to 119
    {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, // 120 to 127
};
// clang-format on

namespace
{

// Message flags and interval of new events.
constexpr std::uint16_t kNewMessageFlags = MidiMessage::kDefaultFlags | MidiMessage::kEnabled;
// Number and interval that SetPrototypeFields gives; ConstructForFactory then replaces both with
// gDefaultMidiController and kFactoryInterval.
constexpr std::uint8_t kPrototypeController = 7;
constexpr std::uint8_t kPrototypeInterval = 32;
constexpr std::uint8_t kFactoryInterval = 16;
constexpr std::uint16_t kPrototypeFlags =
    TextBearingObject::kFromStaffLine | TextBearingObject::kMusicFontSubstitution;
// Adds the Windows-font bit to the prototype flags, because an event built for a document gets its
// font from that document's font list.
constexpr std::uint16_t kDocumentFlags = TextBearingObject::kWinFont | kPrototypeFlags;
// The first grip of the chain carries this bit.
constexpr std::uint16_t kFirstGripBit = 0x0100;
// Above the click, and at least this far above the staff's reference line.
constexpr int kAboveClick = 256;
constexpr int kAboveStaff = 768;
// Undo codes of the event's commands.
constexpr std::uint8_t kMidiEventObjectUndoEdit = 1;
constexpr std::uint8_t kMidiEventObjectUndoSigns = 6;

// Takes the record of the staff's first voice. The mask keeps the index within 0 to 3 whatever the
// stored byte holds. A null staff gives null, so a caller that reads the record must check the
// staff first.
const std::uint8_t* FirstVoiceRecord(const Staff* staff)
{
    return staff ? staff->timbres[staff->voiceTimbres[0] & 3] : nullptr;
}

// Gives 0 to 15 for a hex digit of either case and -1 for anything else, which ParseUserBytes
// takes as the end of the text. The cast to unsigned char is needed because tolower is undefined
// for negative values other than EOF.
int HexNibble(char c)
{
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

void ShowStatus(const char* label, int value)
{
    char text[96] = {};
    std::snprintf(text, sizeof text, "%s%d", label, value);
    SetStatusText(2, text);
}

// The fallback is used when the string resource yields no characters, and is cut to the buffer's
// size with its terminator kept.
void LoadText(int id, const char* fallback, char* out, std::size_t size)
{
    if (LoadUiString(id, out, size) <= 0)
        std::snprintf(out, size, "%s", fallback);
}

// Semitones of the intervals second to octave.
constexpr int kIntervalSemitones[7] = {2, 4, 5, 7, 9, 11, 12};

} // namespace

// Semitones from the instrument table, negative for downward: patch 65 gives -9, patch 8 gives 12.
// A patch outside 0 to 127 gives 0 instead of reading past the table.
int TranspositionOfPatch(int patch)
{
    if (patch < 0 || patch > 127)
        return 0;
    return InstrumentTranspositions[patch].semitones;
}

// Packs hex digits into bytes, high nibble first, and returns the byte count. Spaces are skipped
// wherever they stand, so "9 0" is the single byte 0x90. The first other non-hex character ends
// the parse and what was read so far counts. Null text gives 0.
int ParseUserBytes(const char* text, std::uint8_t* out, int capacity)
{
    int nibbles = 0;
    for (const char* p = text ? text : ""; *p; ++p)
    {
        if (*p == ' ')
            continue;
        const int nibble = HexNibble(*p);
        if (nibble < 0)
            break;
        const int index = nibbles / 2;
        // Too many digits give -1, not a shortened count; by then the first capacity bytes of out
        // have already been written.
        if (index >= capacity)
            return -1;
        if (nibbles % 2 == 0)
            out[index] = static_cast<std::uint8_t>(nibble << 4);
        else
            out[index] = static_cast<std::uint8_t>(out[index] | nibble);
        ++nibbles;
    }
    // Rounds up so that a lone last digit counts as a byte with a zero low nibble: "90 3" has
    // three nibbles and returns 2, for 0x90 and 0x30.
    return (nibbles + 1) / 2;
}

void FormatUserBytes(const std::uint8_t* bytes, int count, char* out, std::size_t size)
{
    if (!out || size == 0)
        return;
    out[0] = '\0';
    std::size_t used = 0;
    // Four characters are the most one pass needs: a space, two digits and the terminator.
    // Stopping when fewer remain cuts the text at a whole byte and keeps used below size.
    for (int i = 0; bytes && i < count && used + 4 <= size; ++i)
        used += static_cast<std::size_t>(
            std::snprintf(out + used, size - used, i ? " %02X" : "%02X", bytes[i]));
}

// Interval indices run from 0, second, to 6, octave; the fourth, fifth and octave are the perfect
// ones.
bool IsPerfectInterval(int interval)
{
    return interval == 2 || interval == 3 || interval == 6;
}

// Splits signed semitones into direction (1 up, 2 down), whole octaves and an interval within the
// octave. For example -14 gives direction 2, one octave and a major second. TranspositionOfChoice
// is the inverse, so the two must change together.
TranspositionChoice ChoiceOfTransposition(int semitones)
{
    TranspositionChoice c;
    if (semitones == 0)
        return c;
    c.direction = semitones > 0 ? 1 : 2;
    const int size = semitones < 0 ? -semitones : semitones;
    struct Step
    {
        // Index into kIntervalSemitones. Six semitones are stored as a fifth with minor set, that
        // is 7 - 1.
        int interval;
        bool minor;
    };
    // 1 to 11 semitones: minor second ... major seventh.
    static constexpr Step kSteps[12] = {{6, false}, {0, true},  {0, false}, {1, true},
                                        {1, false}, {2, false}, {3, true},  {3, false},
                                        {4, true},  {4, false}, {5, true},  {5, false}};
    const int rest = size % 12;
    c.octaves = size / 12;
    // Exact octaves have no remainder to look up, so one octave becomes the interval itself: 12
    // gives interval 6 with 0 octaves, and 24 gives interval 6 with 1.
    if (rest == 0)
    {
        // An octave itself, plus the octaves beyond it.
        c.interval = 6;
        c.octaves -= 1;
        return c;
    }
    c.interval = kSteps[rest].interval;
    c.minor = kSteps[rest].minor;
    return c;
}

// Adds the octaves to the interval's size, takes one semitone off for minor, then applies the
// sign: direction 2, one octave and a major second give -(12 + 2) = -14. Direction 0 or an
// interval outside 0 to 6 means no transposition, and negative octaves count as none.
int TranspositionOfChoice(const TranspositionChoice& c)
{
    if (c.direction == 0 || c.interval < 0 || c.interval > 6)
        return 0;
    const int t = std::max(c.octaves, 0) * 12 + kIntervalSemitones[c.interval] - (c.minor ? 1 : 0);
    return c.direction == 2 ? -t : t;
}

MidiEventObject::MidiEventObject(ScoreDocument* document) : MidiSymbolObject(ObjectType::MidiEvent)
{
    if (document)
        SetDocumentFields(document);
    else
        SetPrototypeFields();
}

void MidiEventObject::SetPrototypeFields()
{
    // Construct comes first so that the values set below stand, whatever it writes into the
    // message.
    message.Construct();
    message.flags = kNewMessageFlags;
    message.SetKind(MidiMessage::kKindPatch);
    message.number = kPrototypeController;
    message.transitionByte = kPrototypeInterval;
    glyph = kMidiEventGlyph;
    fontSlot = kMidiEventPrototypeFontSlot;
    flags = kPrototypeFlags;
}

void MidiEventObject::SetDocumentFields(ScoreDocument* document)
{
    SetPrototypeFields();
    flags = kDocumentFlags;
    // A negative slot means no font was added; the event then keeps the prototype's slot.
    const int slot = AddDocumentFont(document, &gMusicLogFont, 0, 0);
    if (slot >= 0)
        fontSlot = static_cast<std::uint8_t>(slot);
}

MidiEventObject* MidiEventObject::ConstructForDocument(ScoreDocument* document)
{
    return document ? document->NewObject<MidiEventObject>(document) : nullptr;
}

// Builds in memory the caller has already allocated, so null memory, as from a failed pool
// allocation, simply gives null.
MidiEventObject* MidiEventObject::ConstructForFactory(void* memory, ScoreDocument* document)
{
    if (!memory)
        return nullptr;
    // The loader and CopyFrom give the font and its flag: no font is added
    // here, so the Windows-font bit stays clear until then.
    auto* event = new (memory) MidiEventObject(nullptr);
    (void)document;
    event->message.number = gDefaultMidiController;
    event->message.transitionByte = kFactoryInterval;
    return event;
}

// Returns null when there is no target pool, when allocation fails or when CopyFrom fails. In the
// last case the half-filled copy is deleted first, so a caller never receives a partial clone.
ScoreObject* MidiEventObject::Clone(ScoreDocument* source, ScoreDocument* target)
{
    void* memory = target && target->pool
                       ? target->pool->Alloc(static_cast<std::ptrdiff_t>(sizeof(MidiEventObject)))
                       : nullptr;
    MidiEventObject* copy = ConstructForFactory(memory, target);
    if (copy && !copy->CopyFrom(target, source, this))
    {
        copy->Delete(nullptr, nullptr, 0);
        return nullptr;
    }
    return copy;
}

// Value is an optional note pointer. With a note or rest the event becomes its mark; otherwise it
// goes to the current measure. Null is returned when nothing was inserted, and every failure after
// construction deletes the event.
ScoreObject* MidiEventObject::Insert(ScoreView* view, ObjectValue value, ObjectValue, ObjectValue)
{
    ScoreDocument* document = view ? view->document : nullptr;
    if (!document)
        return nullptr;
    auto* note = reinterpret_cast<ScoreObject*>(value);
    if (note && !IsNoteOrRest(note))
        note = nullptr;
    // A note holds at most one MIDI event, so a second is refused before any dialog opens.
    if (note && FindAttachedObject(note, ObjectType::MidiEvent, 0))
        return nullptr;
    win::POINT at = view->insertionPoint;
    // The height limit is measured from the staff, so the point goes to measure coordinates and
    // back to the page, where the anchoring calls below expect it.
    PointsToMeasureRelative(view, &at, 1);
    // Smaller y is higher. A click at -100 gives min(-356, -768) = -768, while one at -1000 gives
    // -1256.
    at.y = std::min(at.y - kAboveClick, -kAboveStaff);
    MeasurePointsToPage(view, &at, 1);
    Staff* staff = view->location.staff;
    if (!staff)
        return nullptr;
    MidiEventObject* event = ConstructForDocument(document);
    if (!event)
    {
        win::MessageBeep(0);
        return nullptr;
    }
    // A new event starts from the patch and transposition of the staff's first voice. The staff
    // was checked above, so the record is not null here.
    const std::uint8_t* record = FirstVoiceRecord(staff);
    event->message.value = record[Staff::kTimbrePatch];
    event->message.secondValue = record[Staff::kTimbreTransposition];
    if (note)
        event->flags |= kFromStaffLine;
    // The location is put back after the dialog because AttachToCurrent and the locator below work
    // from the view's current place, which must still be the clicked one.
    const ViewLocation saved = view->location;
    const int answer = RunMidiEventDialog(view, event, true);
    view->location = saved;
    if (answer != kMidiDialogOk)
    {
        event->Delete(view, nullptr, 0);
        return nullptr;
    }
    if (note)
    {
        if (!InsertUniqueMark(note, document, event))
        {
            event->Delete(view, nullptr, 0);
            return nullptr;
        }
        event->PointToAnchor(view, &at, &event->anchor);
    }
    else
    {
        AttachToCurrent(view, event, OwnerKindOf::StaffMeasure);
        ObjectLocator locator;
        ObjectLocator::AtViewLocation(&locator, view);
        PagePointsToMeasurePositions(view, &locator, &event->anchor, &at, 1);
    }
    win::SIZE size{};
    event->Extent(&size, view);
    return event;
}

// Value carries the view pointer. The result is 1 only when the dialog reports a change, and 0
// otherwise.
int MidiEventObject::EditProperties(ObjectValue value, ObjectValue)
{
    return RunMidiEventDialog(reinterpret_cast<ScoreView*>(value), this, false) == kMidiDialogOk
               ? 1
               : 0;
}

SelectionGrip* MidiEventObject::MakeGrips(ScoreView* view)
{
    SelectionGrip* head = MakeTextBearingGrips(this, view);
    if (head)
        head->flags |= kFirstGripBit;
    return head;
}

int MidiEventObject::OnCommand(SelectionGrip* grip, SelectionGrip* second, std::uint32_t command,
                               ObjectValue parameter)
{
    ScoreView* view = grip ? grip->View() : nullptr;
    ScoreDocument* document = view ? view->document : nullptr;
    const int kind = message.Kind();
    if (command == MidiEventCommand::SetPatch && document)
    {
        // The matching EndUndoStep must receive the same codes and object type, and the changes to
        // the message belong between the two calls.
        ScoreDocument::BeginUndoStep(document, view, kMidiEventObjectUndoEdit,
                                     ObjectType::MidiEvent, kMidiEventObjectUndoSigns);
        // On Cancel the patch dialog returns the patch it was given. Kinds other than a patch ask
        // for a channel instead.
        if (kind == MidiMessage::kKindPatch)
            message.value =
                static_cast<std::int16_t>(RunPatchPanDialog(view, message.value & 0xFF));
        else
            message.value = static_cast<std::int16_t>(RunSetChannelDialog(view, message.value));
        if (Staff* staff = view->location.staff)
        {
            // No staff option chooses the instrument's transposition
            // (InstrumentTranspositions) over the staff's: every staff gives
            // its own transposition byte.
            message.secondValue = static_cast<std::uint16_t>(staff->transposition);
        }
        SetDocumentModified(document);
        ScoreDocument::EndUndoStep(document, view, kMidiEventObjectUndoEdit, ObjectType::MidiEvent,
                                   kMidiEventObjectUndoSigns);
        return 1;
    }
    const bool up = command == MidiEventCommand::Increase;
    // Unrelated commands, message kinds beyond the pitch wheel and a missing document all fall
    // through to the base class.
    if ((!up && command != MidiEventCommand::Decrease) || kind > MidiMessage::kKindPitchWheel ||
        !document)
        return TextBearingObject::OnCommand(grip, second, command, parameter);
    const int step = up ? 1 : -1;
    char label[64] = {};
    LoadText(kMidiByteString, " MIDI byte = ", label, sizeof label);
    message.secondValue = static_cast<std::uint16_t>(message.secondValue + step);
    ShowStatus(label, static_cast<std::int16_t>(message.secondValue));
    ScoreDocument::BeginUndoStep(document, view, kMidiEventObjectUndoEdit, ObjectType::MidiEvent,
                                 kMidiEventObjectUndoSigns);
    switch (kind)
    {
    case MidiMessage::kKindNote:
    {
        // A note message packs the key in the low byte of value and the velocity in the high byte.
        // Stepping up 0x403C takes velocity 0x40 to 0x41 and gives 0x413C, with key 0x3C
        // untouched.
        const int velocity = ((message.value >> 8) + step) & 0xFF;
        message.value = static_cast<std::int16_t>((message.value & 0xFF) | (velocity << 8));
        char velocityLabel[64] = {};
        LoadText(kKeyVelocityString, " Key velocity", velocityLabel, sizeof velocityLabel);
        char text[96] = {};
        std::snprintf(text, sizeof text, "%s = %d", velocityLabel, velocity);
        SetStatusText(2, text);
        break;
    }
    case MidiMessage::kKindPatch:
        // A patch stays a General MIDI program.
        message.value = static_cast<std::int16_t>(std::clamp(message.value + step, 0, 127));
        // Replaces the stepped second value with the new patch's own transposition, so the two
        // stay in step: going from patch 55 to 56 stores -2, kept as 0xFFFE in the unsigned field.
        message.secondValue = static_cast<std::uint16_t>(TranspositionOfPatch(message.value));
        ShowStatus(label, message.value);
        break;
    default:
        message.value = static_cast<std::int16_t>(message.value + step);
        ShowStatus(label, message.value);
        break;
    }
    SetDocumentModified(document);
    ScoreDocument::EndUndoStep(document, view, kMidiEventObjectUndoEdit, ObjectType::MidiEvent,
                               kMidiEventObjectUndoSigns);
    return 1;
}
