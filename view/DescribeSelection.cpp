/*
 * Writes a description of a selected or dragged object to the status line: part 0 says what it is,
 * part 1 where it stands, part 2 holds extra numbers. DescribeSelection picks the text by the
 * object's type and the place by its owner, and first makes the object's voice current. Some types
 * write their parts themselves and return early, so the common ending must not run for them.
 * gLastDescribedGrip carries state between calls: describing the same grip again brings back a
 * pending prompt instead of the description. ShowDragPosition is the counterpart during a drag and
 * shares the staff distance text.
 */
#include "view/DescribeSelection.h"

#include "text/PictureObject.h"
#include "text/LineObject.h"

#include "model/ModeFlags.h"
#include "model/BcdNumbers.h"
#include "model/MeasureColumn.h"
#include "model/MeasureTimes.h"
#include "model/MidiSymbolObject.h"
#include "model/ObjectChains.h"
#include "model/ObjectTypes.h"
#include "model/ScoreDocument.h"
#include "notes/LyricObject.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "model/TextBearingObject.h"
#include "notes/AccentObject.h"
#include "notes/AccidentalObject.h"
#include "notes/BeamGroupObject.h"
#include "notes/PercussionLabels.h"
#include "notes/PercussionMaps.h"
#include "notes/SlurObject.h"
#include "notes/TimedObject.h"
#include "render/PageGeometry.h"
#include "render/SelectionGrip.h"
#include "shell/FormatStrings.h"
#include "model/UserServices.h"
#include "signs/DynamicMarkingObject.h"
#include "signs/HairpinObject.h"
#include "signs/OctaveLineObject.h"
#include "view/ScoreView.h"
#include "view/ViewServices.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

// Compared by address only; nothing here reads through it.
const SelectionGrip* gLastDescribedGrip = nullptr;

namespace
{

// String ids of the descriptions.
constexpr int kSlurText = 56;
constexpr int kTieText = 57;
constexpr int kTextBlockText = 58;
constexpr int kFingeringText = 1188;
constexpr int kLineText = 60;
constexpr int kCircleText = 61;
constexpr int kBoxText = 62;
constexpr int kCurveText = 63;
constexpr int kStaffText = 65;
constexpr int kClefText = 66;
constexpr int kKeySignatureText = 67;
constexpr int kTimeSignatureText = 68;
constexpr int kTextLineText = 70;
constexpr int kPedalText = 74;
constexpr int kTempoText = 76;
constexpr int kBpmText = 114;
constexpr int kArticulationText = 98;
constexpr int kUserMovedText = 1361;
constexpr int kStaffLabelText = 80;
constexpr int kBeamedGroupText = 1129;
constexpr int kStemTopText = 101;
constexpr int kNoteSpacingText = 102;
constexpr int kMarginText = 83;
constexpr int kAccidentalText = 84;
constexpr int kGuitarChordText = 1487;
constexpr int kWicketteText = 92;
constexpr int kRepeatText = 94;
constexpr int kOctaveText = 95;
constexpr int kTupletText = 786;
constexpr int kPictureText = 1587;
constexpr int kBarlineText = 79;
constexpr int kFirstBeatText = 99;
constexpr int kLastBeatText = 100;
constexpr int kLengthText = 1172;
constexpr int kTickLengthFormat = 110;
constexpr int kBeatText = 1199;
constexpr int kNoteText = 299;
constexpr int kStaffWordText = 300;
constexpr int kMeasureText = 1096;
constexpr int kDescribeSelectionPageText = 1016;

constexpr int kDynamicText = 73;
constexpr int kVolumeFormat = 1315;
constexpr int kKeyVelocityText = 1064;
constexpr int kMidiVolumeText = 1116;
constexpr int kChannelPressureText = 40;
// Bit 1 of a message's flag word: it changes key velocities.
constexpr std::uint16_t kVelocityBit = 0x0002;

// Common size of the text buffers. Longer results of Printed are cut to 255 characters.
constexpr int kTextSize = 256;
// Owned by a system (its barline objects).
constexpr int kSystemOwner = 59;

std::string Ui(int id)
{
    char text[kTextSize] = {};
    User().String(id, text, sizeof text);
    return text;
}

// Declared separately to carry the attribute, which lets the compiler check literal formats
// against their arguments. Formats loaded at run time escape that check, so their callers must
// pass matching arguments.
std::string Printed(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Printed(const char* format, ...)
{
    char text[kTextSize] = {};
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

// The value is narrowed to 16 bits before formatting, so distances and positions have to stay
// between -32768 and 32767.
std::string Fixed(int value)
{
    char text[32] = {};
    FormatFixed128(static_cast<std::int16_t>(value), text, sizeof text);
    return text;
}

// The column is reached through the cell of staff 0; null when that cell does not exist.
MeasureColumn* ColumnAt(ScoreDocument* document, int measure)
{
    StaffMeasure* master = StaffMeasureAt(document, 0, measure);
    return master ? master->column : nullptr;
}

// Falls back to the index passed in when the measure has no column, so a number can still be
// shown.
int DescribeSelectionDisplayedNumber(ScoreDocument* document, int measure)
{
    MeasureColumn* column = ColumnAt(document, measure);
    return column ? column->displayedNumber : measure;
}

int DescribeSelectionStaffOffset(const ScoreSystem* system, int staff)
{
    return system && system->staffOffsets ? system->staffOffsets[staff] : 0;
}

// The staff's distances to its neighbours in the current system, with
// the staff standing at offset here.
std::string StaffDistancesAt(ScoreView* view, int here)
{
    // The distances are differences of staff offsets, and here stands in for the staff's own
    // offset so that a drag can pass a position not yet stored. With offsets 0, 1200 and 2500 and
    // staff 2 at 1200, the values formatted are 1200 and 1300.
    ScoreDocument* document = view->document;
    const ScoreSystem* system = view->location.system;
    const int staff = view->location.staffIndex;
    const int count = document->staffCount;
    if (!system || staff < 1)
        return {};
    // The first staff has no neighbour above and the last none below; underscores take that place.
    // A lone staff gives an empty text.
    if (staff == 1)
        return count > 1 ? "___. " + Fixed(DescribeSelectionStaffOffset(system, 2) - here)
                         : std::string();
    const std::string above = Fixed(here - DescribeSelectionStaffOffset(system, staff - 1));
    if (staff == count)
        return above + " . ___";
    return above + " . " + Fixed(DescribeSelectionStaffOffset(system, staff + 1) - here);
}

std::string StaffDistances(ScoreView* view)
{
    return StaffDistancesAt(
        view, DescribeSelectionStaffOffset(view->location.system, view->location.staffIndex));
}

// Makes the voice of the object current. A beam group knows its voice, and an object owned by a
// note or rest has it looked up in the current cell. Other objects, or a location without a cell,
// leave the voice as it is.
void FollowVoice(ScoreView* view, ScoreObject* object)
{
    StaffMeasure* cell = view->location.staffMeasure;
    if (!cell)
        return;
    if (object->typeId == ObjectType::BeamGroup)
        ScoreView::SetCurrentVoice(view, static_cast<BeamGroupObject*>(object)->voice);
    else if (object->OwnerKind() == OwnerKindOf::NoteOrRest)
        ScoreView::SetCurrentVoice(view, VoiceOfObject(cell, view, object));
}

// The beam group's description by the grip's part; false for nothing.
bool BeamGroupText(SelectionGrip* grip, std::string* text)
{
    // A group that starts with a rest has nothing to describe at parts 0 to 2.
    auto* group = static_cast<BeamGroupObject*>(grip->object);
    TimedObject* first = group->firstChord;
    if (first && first->typeId == ObjectType::Rest && grip->part < 3)
        return false;
    // From part 3 on the grip stands for a note or rest, which writes its own status text. False
    // then tells DescribeSelection to stop, so that this text is not overwritten.
    if (grip->part >= 3)
    {
        if (IsNoteOrRest(grip->referencedNote))
            static_cast<TimedObject*>(grip->referencedNote)->StatusText(grip->View());
        return false;
    }
    // A real beam has one text for all of its remaining parts. A group that is not a beam tells
    // the stem top (part 0) from the note spacing (part 1) and has no text for part 2.
    if (group->IsBeam())
    {
        *text = Ui(kBeamedGroupText);
        return true;
    }
    if (grip->part == 2)
        return false;
    *text = Ui(grip->part == 0 ? kStemTopText : kNoteSpacingText);
    return true;
}

std::string OctavePlace(ScoreView* view, SelectionGrip* grip, int owner)
{
    auto* line = static_cast<OctaveLineObject*>(grip->object);
    ScoreDocument* document = view->document;
    // Measures from the line's start to its end, read as a signed 16-bit number; 0 means that both
    // ends lie in the same measure.
    const int e = static_cast<std::int16_t>(line->bracket.end.word0);
    int t = line->bracket.end.tick;
    const int measure = grip->locator.measureIndex;
    if (t == 0 && e != 0)
        if (MeasureColumn* column = ColumnAt(document, measure + e - 1))
            t = column->PlayingLength();
    const int start = line->bracket.start.tick;
    // A line that ends in another measure gets both measures and both ticks. Otherwise the measure
    // is named once, and the first word tells whether the line belongs to a note or to a beat.
    if (e != 0 && t > 0)
        return Printed("(%s) S %d M %d Tick %d - M %d Tick %d", Ui(kBeatText).c_str(),
                       grip->locator.staffIndex,
                       DescribeSelectionDisplayedNumber(document, measure), start,
                       DescribeSelectionDisplayedNumber(document, measure + e), t);
    return Printed("(%s) %s %d %s %d Tick %d - Tick %d",
                   Ui(owner == OwnerKindOf::NoteOrRest ? kNoteText : kBeatText).c_str(),
                   Ui(kStaffWordText).c_str(), grip->locator.staffIndex, Ui(kMeasureText).c_str(),
                   DescribeSelectionDisplayedNumber(document, measure), start, t);
}

// The owner decides which coordinates make sense: a note gives its tick, a page nothing more than
// its name, a barline its measure, a staff measure its staff, measure and playing tick. For other
// owners the result is empty, and DescribeSelection then leaves part 1 untouched.
std::string PlaceText(ScoreView* view, SelectionGrip* grip, ScoreObject* object, int owner)
{
    ScoreDocument* document = view->document;
    switch (owner)
    {
    case OwnerKindOf::NoteOrRest:
        // An object can count as owned by a note although no note is found for it; the place is
        // then given without a tick.
        if (ScoreObject* note = OwningNoteOrRest(object))
            return Printed("(%s) Tick %d", Ui(kNoteText).c_str(), note->Tick());
        return Printed("(%s)", Ui(kNoteText).c_str());
    case OwnerKindOf::Page:
        return Printed("(%s)", Ui(kDescribeSelectionPageText).c_str());
    case kSystemOwner:
    case OwnerKindOf::MeasureColumn:
        return Printed("(%s) %s %d", Ui(kBarlineText).c_str(), Ui(kMeasureText).c_str(),
                       view->location.measureIndex);
    case OwnerKindOf::StaffMeasure:
        return Printed("(%s) %s %d %s %d Tick %d", Ui(kBeatText).c_str(),
                       Ui(kStaffWordText).c_str(), grip->locator.staffIndex,
                       Ui(kMeasureText).c_str(),
                       DescribeSelectionDisplayedNumber(document, grip->locator.measureIndex),
                       PlayingTickAt(document, view->location.measureIndex, object->Tick()));
    case OwnerKindOf::Staff:
        return Printed("(%s) %s %d", Ui(kStaffWordText).c_str(), Ui(kStaffWordText).c_str(),
                       view->location.staffIndex);
    default:
        return {};
    }
}

// A plain dynamic's volume, or a crescendo's direction and values.
std::string DynamicText(const MidiMessage& message)
{
    const bool velocity = (message.flags & kVelocityBit) != 0;
    const int kind = message.TransitionKind();
    if (kind == 0)
    {
        // The format comes from the string table and is used as it is, so it has to take a string
        // and then an int, in that order.
        char format[kTextSize] = {};
        LoadUiFormat(kVolumeFormat, format, sizeof format);
        return Printed(format, Ui(kDynamicText).c_str(), message.value) +
               Printed("  (%s)", Ui(velocity ? kKeyVelocityText : kMidiVolumeText).c_str());
    }
    // The end value is the message's second value, unless an envelope with data supplies it: then
    // it is the 16-bit word at byte 2 of the data, copied out with memcpy because that address
    // need not be aligned.
    int end = static_cast<std::int16_t>(message.secondValue);
    if (kind == MidiMessage::kTransitionEnvelope && message.data)
    {
        std::int16_t word = 0;
        std::memcpy(&word, message.data + 2, sizeof word);
        end = word;
    }
    // A rise from 40 to 90 reads "cresc." with 40,90 in the brackets. Equal values count as
    // "dim.".
    return std::string(message.value < end ? "cresc. " : "dim. ") +
           Printed(" (%s %d,%d)", Ui(velocity ? kKeyVelocityText : kChannelPressureText).c_str(),
                   message.value, end);
}

// A name "first, second" becomes "second first" (blanks after the comma
// dropped); other names stay.
std::string SwapCommaName(const char* name)
{
    // Only the first comma splits the name: "Drum, Snare" becomes "Snare Drum", and "A, B, C"
    // becomes "B, C A".
    const char* comma = std::strchr(name, ',');
    if (!comma)
        return name;
    const char* second = comma + 1;
    while (*second == ' ')
        ++second;
    return std::string(second) + " " + std::string(name, comma);
}

// "  label - Channel c - Pan p" of the staff's first voice, or nothing
// without a current staff and staff measure.
std::string StaffVoiceText(ScoreView* view)
{
    Staff* staff = view->location.staff;
    StaffMeasure* cell = view->location.staffMeasure;
    if (!staff || !cell)
        return {};
    char label[Staff::kPercussionLabelSize] = {};
    StaffPercussionLabel(staff, cell->Clef(), 0, label, sizeof label);
    // Channels are stored from 0 and shown from 1. Pan is shown relative to the centre: 64 reads
    // 0, 0 reads -64 and 127 reads 63.
    return "  " + SwapCommaName(label) + " - " +
           Printed("Channel %d - Pan %d", VoiceChannel(staff, 0) + 1, staff->pan - 64);
}

void Show(int part, const std::string& text)
{
    User().StatusText(part, text.c_str());
}

} // namespace

// Parts 1 and 0 are written at the very end from the place and the text d. A type that is not
// listed leaves d empty, and the status line then keeps its earlier parts 0 and 1.
void DescribeSelection(ScoreView* view, SelectionGrip* grip)
{
    if (!view || !view->document || !grip || !grip->object)
        return;
    // Describing the same grip again would wipe out a prompt shown meanwhile, so the prompt is
    // repeated. A different grip makes the prompt obsolete, and it is dropped below.
    if (grip == gLastDescribedGrip && User().StatusPrompt()[0])
    {
        User().StatusText(0, User().StatusPrompt());
        return;
    }
    gLastDescribedGrip = grip;
    User().ForgetStatusPrompt();
    // The grip is already remembered at this point, but during playback neither the status parts
    // nor the current voice are touched.
    if (gPlayerBusy)
        return;
    ScoreObject* object = grip->object;
    ScoreDocument* document = view->document;
    FollowVoice(view, object);
    // Clears what an earlier description, such as a clef's tick, left in part 2.
    Show(2, " ");
    const int owner = object->OwnerKind();
    std::string d;
    switch (object->typeId)
    {
    case ObjectType::Slur:
        d = Ui(kSlurText) + User().Translate(static_cast<SlurObject*>(object)->flags &
                                                  SlurObject::kMidiOff
                                              ? " (MIDI Disabled)"
                                              : " (MIDI Enabled)");
        break;
    case ObjectType::Tie:
        d = Ui(kTieText);
        break;
    case ObjectType::Text:
        d = Ui(owner == OwnerKindOf::NoteOrRest ? kFingeringText : kTextBlockText);
        break;
    case ObjectType::Line:
    {
        static const char* const kOrnamentNames[] = {nullptr, "Arpeggio", "Trill", "Glissando"};
        const char* ornament = nullptr;
        // Only lines owned by a note can be ornaments. The form bits, shifted down by 4, index the
        // table and so must stay within 0 to 3; form 0 has no name and falls back to the plain
        // line text.
        if (owner == OwnerKindOf::NoteOrRest)
            ornament = kOrnamentNames[(static_cast<LineObject*>(object)->style &
                                       LineObject::kFormMask) >> 4];
        d = ornament ? ornament : Ui(kLineText);
        break;
    }
    case ObjectType::Ellipse:
        d = Ui(kCircleText);
        break;
    case ObjectType::Box:
        d = Ui(kBoxText);
        break;
    case 11:
        d = Ui(kCurveText);
        break;
    // A staff has its own place text, the distances to its neighbours, so it returns before
    // PlaceText is asked.
    case ObjectType::StaffFocus:
        Show(0, Printed("%s %d", Ui(kStaffText).c_str(), view->location.staffIndex) +
                    StaffVoiceText(view));
        Show(1, StaffDistances(view));
        return;
    case ObjectType::Clef:
    {
        char format[kTextSize] = {};
        LoadUiFormat(kTickLengthFormat, format, sizeof format);
        // Ends the format right after its first %d, because only the tick is passed: "a %d b %d"
        // becomes "a %d". Left whole, a second %d would read an argument that is not there.
        if (char* first = std::strstr(format, "%d"))
            first[2] = 0;
        d = Ui(kClefText);
        Show(2, Printed(format, object->Tick()));
        // Blanks the place first; the common ending writes over it when the clef's owner yields a
        // place.
        Show(1, " ");
        break;
    }
    case ObjectType::KeySignature:
        d = Ui(kKeySignatureText);
        break;
    case 16:
        d = Ui(kTimeSignatureText);
        break;
    case ObjectType::TextLine:
        d = Ui(kTextLineText);
        break;
    case ObjectType::DynamicMarking:
        d = DynamicText(static_cast<DynamicMarkingObject*>(object)->message);
        break;
    case ObjectType::Hairpin:
    {
        // Unlike the plain dynamic above, the direction comes from the hairpin itself and not from
        // comparing its two values.
        auto* hairpin = static_cast<HairpinObject*>(object);
        const bool velocity = (hairpin->message.flags & HairpinObject::kKeyVelocity) != 0;
        d = User().Translate(hairpin->direction == HairpinObject::kCrescendo ? "Cresc. " : "Dim. ") +
            Printed(" (%s %d,%d)", Ui(velocity ? kKeyVelocityText : kMidiVolumeText).c_str(),
                    hairpin->From(), hairpin->To());
        break;
    }
    case ObjectType::TempoMark:
        d = Printed("%s  %s%d", Ui(kTempoText).c_str(), Ui(kBpmText).c_str(),
                    static_cast<MidiSymbolObject*>(object)->message.value);
        break;
    case ObjectType::PedalMark:
        d = Ui(kPedalText);
        break;
    case ObjectType::MidiEvent:
    {
        char name[kTextSize] = {};
        char detail[81] = {};
        DescribeMidiMessage(object, view, name, detail, sizeof detail);
        d = std::string(name) + " (" + detail + ")";
        break;
    }
    case ObjectType::Accent:
        d = Ui(kArticulationText);
        // A suffix marks a sign that was moved by hand; accidentals below get the same one.
        if (static_cast<AccentObject*>(object)->PlacedByHand())
            d += Ui(kUserMovedText);
        break;
    case ObjectType::StaffLabel:
        d = Ui(kStaffLabelText);
        break;
    case ObjectType::BeamGroup:
        // False means that there is nothing to say or that a note has already written its own
        // text; either way the status line must be left alone.
        if (!BeamGroupText(grip, &d))
            return;
        break;
    case ObjectType::PageMargin:
        d = Ui(kMarginText);
        break;
    case ObjectType::Accidental:
        d = Ui(kAccidentalText);
        if (static_cast<AccidentalObject*>(object)->PlacedByHand())
            d += Ui(kUserMovedText);
        break;
    case ObjectType::ChordSymbol:
        d = Ui(kGuitarChordText);
        break;
    case ObjectType::Rest:
        // A rest writes its status itself, so the common ending is skipped.
        static_cast<TimedObject*>(object)->StatusText(view);
        return;
    case ObjectType::Wickette:
        d = Ui(kWicketteText);
        break;
    case ObjectType::RepeatEnding:
        d = Ui(kRepeatText);
        break;
    case ObjectType::OctaveLine:
        Show(1, OctavePlace(view, grip, owner));
        Show(0, Ui(kOctaveText));
        return;
    case ObjectType::Lyric:
        // The line the lyric is drawn on.
        d = Printed("Lyric (line %d)",
                    LyricLineOfFlags(static_cast<const TextBearingObject*>(object)->flags) + 1);
        break;
    case ObjectType::Tuplet:
        d = Ui(kTupletText);
        break;
    case ObjectType::Picture:
        d = Ui(kPictureText) + PictureKindText(static_cast<PictureObject*>(object));
        break;
    case ObjectType::System:
    case ObjectType::MeasureColumn:
    {
        const int measure = grip->locator.measureIndex;
        // Parts 0 and 1 both stand for the barline and show the measure's displayed number. A part
        // above 3 leaves the text empty, which clears part 0, since this case shows its text
        // without the test for an empty one.
        if (grip->part == 0 || grip->part == 1)
            d = Printed("%s %d", Ui(kBarlineText).c_str(),
                        DescribeSelectionDisplayedNumber(document, measure));
        else if (grip->part == 2)
            d = Ui(kFirstBeatText);
        else if (grip->part == 3)
            d = Ui(kLastBeatText);
        MeasureColumn* column = ColumnAt(document, measure);
        // Every grip of a barline reports the playing length of its measure, with 0 for a measure
        // without a column.
        Show(1, Printed("%s = %d", Ui(kLengthText).c_str(),
                        column ? static_cast<int>(column->PlayingLength()) : 0));
        Show(0, d);
        return;
    }
    default:
        break;
    }
    if (d.empty())
        return;
    const std::string place = PlaceText(view, grip, object, owner);
    if (!place.empty())
        Show(1, place);
    Show(0, d);
}

// Shows the handle's position relative to the page's left and top origin in part 2. Parts 0 and 1
// change only when a staff is being dragged and there is a current system to measure distances in.
void ScoreView::ShowDragPosition(ScoreView* view, SelectionGrip* handle)
{
    if (!view || !view->document || !handle)
        return;
    Show(2, "  " + Fixed(handle->pagePoint.x - kPageLeftOrigin) + " . " +
                Fixed(handle->pagePoint.y - kPageTopOrigin));
    if (view->toolKind != ObjectType::StaffFocus || !view->location.system)
        return;
    User().StatusNumber(0, Ui(kStaffText).c_str(), view->location.staffIndex);
    // Turns the page position into an offset within the system, which is what the stored staff
    // offsets are compared with: y 5000 in a system at 3000 gives 2256. The stored offset of the
    // dragged staff is not used, so the distances follow the pointer.
    Show(1, StaffDistancesAt(view, handle->pagePoint.y - view->location.system->y + 256));
}
