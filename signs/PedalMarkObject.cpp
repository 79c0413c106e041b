/*
 * Creates, places, copies and edits pedal marks, whose look follows from the controller number and
 * value in their MIDI message. PedalFormOf maps that pair to a glyph or a text, and ApplyForm
 * writes the result into the mark; the pedal dialog calls it after changing the message. Insert
 * refuses a second mark on a chord, builds one from the Pedal button's variant and attaches it
 * below the staff. The factory and Clone instead start with a bare mark whose contents are read or
 * copied in afterwards.
 */
#include "signs/PedalMarkObject.h"

#include "model/ObjectChains.h"
#include "model/ScoreDocument.h"
#include "model/Staff.h"
#include "shell/Options.h"
#include "signs/PerformanceMarkDialogs.h"
#include "signs/PerformanceMarkServices.h"
#include "view/PaletteDefinitions.h"
#include "view/ScoreView.h"

#include <algorithm>

namespace
{
constexpr int kPedalButton = 7;
// Below the staff: at least this far under its reference line, and this
// far under the click.
constexpr int kBelowLine = 256;
constexpr int kBelowClick = 128;
constexpr std::uint16_t kBracketGroupBits = 0x00F0;
constexpr std::uint16_t kBraceGroupBits = 0x000F;

// Falls back to the pedal-down variant when the tool table is missing or has no entry 7, so the
// table is not read past its end.
int PedalVariant()
{
    if (!gSYTool.table || gSYTool.buttonCount <= kPedalButton)
        return PedalMarkObject::kDownVariant;
    return gSYTool.table[kPedalButton].index;
}
} // namespace

// Sustain and any unknown controller share the default glyph forms. A released portamento or
// sostenuto also shows the star, so 65 gives "port." for 127 but glyph 42 for 0; only the soft
// pedal has a text for both states.
PedalForm PedalFormOf(int controller, int value)
{
    const bool on = value != 0;
    switch (controller)
    {
    case PedalMarkObject::kPortamento:
        return on ? PedalForm{"port.", 0} : PedalForm{nullptr, PedalMarkObject::kStarGlyph};
    case PedalMarkObject::kSostenuto:
        return on ? PedalForm{"S.P.", 0} : PedalForm{nullptr, PedalMarkObject::kStarGlyph};
    case PedalMarkObject::kSoft:
        return PedalForm{on ? "una corda" : "tre corde", 0};
    default:
        return PedalForm{nullptr, on ? PedalMarkObject::kDownGlyph : PedalMarkObject::kStarGlyph};
    }
}

bool PedalSentToGroup(ScoreView* view)
{
    ScoreDocument* document = view ? view->document : nullptr;
    const Staff* staff = document ? document->StaffAt(view->location.staffIndex) : nullptr;
    if (!staff)
        return false;
    return (staff->settingsB & kBracketGroupBits) ||
           ((staff->settingsB & kBraceGroupBits) && document->staffCount == 2);
}

PedalMarkObject* PedalMarkObject::ConstructForFactory(void* memory, ScoreDocument* document)
{
    if (!memory)
        return nullptr;
    auto* mark = new (memory) PedalMarkObject(document);
    mark->message.flags |= MidiMessage::kEnabled;
    // The font comes with the record read next (or the object copied).
    mark->flags = kMusicFontSubstitution;
    return mark;
}

PedalMarkObject* PedalMarkObject::ConstructNew(ScoreDocument* document)
{
    return ConstructNew(document, PedalVariant());
}

PedalMarkObject* PedalMarkObject::ConstructNew(ScoreDocument* document, int variant)
{
    auto* mark = document ? document->NewObject<PedalMarkObject>(document) : nullptr;
    if (!mark)
        return nullptr;
    // Any variant other than 8 gives a pressed pedal: glyph 225 with value 127.
    const bool up = variant == kUpVariant;
    mark->glyph = static_cast<std::uint16_t>(up ? kStarGlyph : kDownGlyph);
    mark->message.value = static_cast<std::int16_t>(up ? 0 : kOn);
    mark->message.flags |= MidiMessage::kEnabled;
    mark->message.number = kSustain;
    mark->flags =
        static_cast<std::uint16_t>((mark->flags & ~(kHidden | kMusicFontSubstitution)) | kWinFont);
    mark->fontSlot = MusicFontSlotOf(document);
    return mark;
}

bool PedalMarkObject::ApplyForm(ScoreDocument* document)
{
    const PedalForm form = PedalFormOf(message.number, message.value);
    if (form.text)
    {
        // The text is stored first, so a failure returns before the font slot and flags change.
        if (SetText(document, form.text) < 0)
            return false;
        fontSlot = kTextStyle;
        flags = static_cast<std::uint16_t>(flags & ~(kWinFont | kMusicFontSubstitution));
        return true;
    }
    // Text is released while kOwnsText still marks it as owned; clearing the flag afterwards also
    // makes the dialog's IsStar judge by glyph again.
    if (flags & kOwnsText)
        ReleaseText(document);
    flags = static_cast<std::uint16_t>((flags & ~(kMusicFontSubstitution | kOwnsText)) | kWinFont);
    fontSlot = MusicFontSlotOf(document);
    glyph = static_cast<std::uint16_t>(form.glyph);
    return true;
}

ScoreObject* PedalMarkObject::Insert(ScoreView* view, ObjectValue value, ObjectValue, ObjectValue)
{
    ScoreDocument* document = view ? view->document : nullptr;
    if (!document)
        return nullptr;
    ScoreObject* note = ChordOwnerOf(reinterpret_cast<ScoreObject*>(value));
    if (note && FindAttachedObject(note, ObjectType::PedalMark, 1))
        return nullptr;
    PedalMarkObject* mark = ConstructNew(document);
    if (!mark)
        return nullptr;
    gCurrentPerformanceMark = mark;
    if (PedalSentToGroup(view))
        MarkMessage::SetDestination(mark->message, kGroupDestination);
    win::POINT at = InsertionPointInMeasure(view);
    // y grows downward: a click at 50 gives 178 and is moved to 256, while a click at 200 gives
    // 328 and stays.
    at.y = std::max<int>(at.y + kBelowClick, kBelowLine);
    if (!AttachNewMark(view, mark, note, MeasurePointOnPage(view, at), OwnerKindOf::StaffMeasure))
    {
        // The global was set before attaching, so it is cleared again when the mark is refused.
        gCurrentPerformanceMark = nullptr;
        return nullptr;
    }
    win::SIZE size{};
    mark->Extent(&size, view);
    return mark;
}

int PedalMarkObject::EditProperties(ObjectValue value, ObjectValue)
{
    return RunPedalControllerDialog(reinterpret_cast<ScoreView*>(value), this, false) == 1 ? 1 : 0;
}

int PedalMarkObject::FollowOwner(ObjectValue grip, ObjectValue, ObjectValue, ObjectValue)
{
    return ResetMidiMark(this, grip, static_cast<std::uint8_t>(kTypeId));
}

ScoreObject* PedalMarkObject::Clone(ScoreDocument* source, ScoreDocument* target)
{
    auto* copy = target ? target->NewObject<PedalMarkObject>(target) : nullptr;
    if (!copy)
        return nullptr;
    copy->message.flags |= MidiMessage::kEnabled;
    copy->flags = kMusicFontSubstitution;
    // A failed copy is deleted from the target document here, so the caller gets either a filled
    // mark or null.
    if (!copy->CopyFrom(target, source, this))
    {
        copy->Delete(target->mainView, nullptr, 0);
        return nullptr;
    }
    return copy;
}
