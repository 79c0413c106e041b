/*
 * Gives a text-bearing object its MidiMessage through copying, detaching and file access, and
 * words that message for display. The overrides that copy, detach, read or write run the base
 * class step first and touch the message only if it succeeds. The message is held by value, but
 * its data block comes from a document's pool, so these methods need the right document to
 * allocate or free it. DescribeMidiMessage finds the message through MessageOf and picks the
 * wording by kind, leaving patch changes to DescribePatch.
 */
#include "model/MidiSymbolObject.h"

#include "model/ScoreDocument.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "model/UserServices.h"
#include "model/ViewAccess.h"
#include "notes/PercussionLabels.h"
#include "notes/PercussionMaps.h"
#include "notes/PitchModel.h"

#include <cstdio>
#include <cstring>

namespace
{

// Controllers 64 to 67 are shown with ON or OFF after their name.
constexpr int kFirstPedalController = 64;
constexpr int kLastPedalController = 67;
// Bit 0 of the document's playback switches: percussion names for patches.
constexpr std::uint8_t kPercussionNames = 0x01;
constexpr int kPercussionString = 1576;

ScoreDocument* DocumentOfView(ScoreView* view)
{
    return view ? Views().Document(view) : nullptr;
}

// "Piano, Acoustic Grand" reads "Acoustic Grand Piano".
void PutNameBeforeComma(const char* name, char* out, std::size_t size)
{
    const char* comma = std::strchr(name, ',');
    if (!comma)
    {
        std::snprintf(out, size, "%s", name);
        return;
    }
    // Only the first comma splits the name; later ones stay in the part moved to the front. The
    // precision in the format below prints just the characters before the comma.
    const char* after = comma + 1;
    while (*after == ' ')
        ++after;
    std::snprintf(out, size, "%s %.*s", after, static_cast<int>(comma - name), name);
}

// A patch change names its patch, or its percussion kit on the drum
// channel, from the voice's channel and the staff measure's clef.
void DescribePatch(ScoreObject* object, ScoreView* view, const MidiMessage& m, const char* name,
                   char* kindText, char* valueText, std::size_t size)
{
    StaffMeasure* cell = view ? Views().Place(view).staffMeasure : nullptr;
    Staff* staff = cell ? cell->staff : nullptr;
    ScoreDocument* document = DocumentOfView(view);
    // Without a place in the score neither channel nor clef is known. The caller's plain kind name
    // and empty value text then stand.
    if (!cell || !staff || !document)
        return;
    const int channel = VoiceChannel(staff, object->Voice(view));
    const int clef = cell->clefKey & StaffMeasure::kClefMask;
    char patch[128];
    PercussionLabel(document->settings.playbackFlags & kPercussionNames, clef, channel,
                    StaffLines(staff), m.value, patch, sizeof patch);
    PutNameBeforeComma(patch, valueText, size);
    // Both conditions are needed: the drum channel under another clef gets the ordinary wording.
    // With both, value 5 reads "Patch change (Percussion) = 5" in English.
    if (channel == kDrumChannel && (clef == ClefCode::Percussion || clef == ClefCode::Percussion2))
    {
        char percussion[64];
        if (User().String(kPercussionString, percussion, sizeof percussion) <= 0)
            std::snprintf(percussion, sizeof percussion, "Percussion");
        std::snprintf(kindText, size, "%s (%s) = %d", name, percussion, m.value);
    }
    else
        std::snprintf(kindText, size, "%s = %d", name, m.value);
}

} // namespace

// The dynamic cast also turns a null object into a null result, so callers need only one test.
MidiMessage* MessageOf(ScoreObject* object)
{
    auto* symbol = dynamic_cast<MidiSymbolObject*>(object);
    return symbol ? &symbol->message : nullptr;
}

int MidiSymbolObject::Assign(ScoreObject* other)
{
    // One C++ class serves several type ids, so the cast further down cannot tell them apart and
    // the ids are compared as well.
    if (!other || other->typeId != typeId)
        return 0;
    auto* source = dynamic_cast<MidiSymbolObject*>(other);
    if (!source || !TextBearingObject::Assign(other))
        return 0;
    message.CopyFixedFrom(source->message);
    // Only the fixed fields are taken over. Keeping the source's pointer would let two objects
    // free the same block.
    message.data = nullptr;
    return 1;
}

int MidiSymbolObject::Detach(ScoreView* view, int keepParts)
{
    if (!TextBearingObject::Detach(view, keepParts))
        return 0;
    // Reached only when the base class has detached the object; if it refuses, the message keeps
    // its bytes. The view supplies the document whose pool takes the block back.
    message.FreeData(DocumentOfView(view));
    return 1;
}

int MidiSymbolObject::Write(ScoreStream* out)
{
    if (!TextBearingObject::Write(out))
        return 0;
    return message.Write(out);
}

int MidiSymbolObject::Read(ScoreView* view, ScoreStream* in)
{
    if (!TextBearingObject::Read(view, in))
        return 0;
    // Must follow the base record, the order Write uses. Without a document there is no pool, so a
    // message with data bytes fails to read.
    return message.Read(DocumentOfView(view), in) ? 1 : 0;
}

void MidiSymbolObject::OnChanged(ObjectValue)
{
    message.flags |= MidiMessage::kEnabled;
    // This is the object's own flag word, not the message's word of the same name set just above.
    flags |= kFromStaffLine;
}

int MidiSymbolObject::CopyFrom(ScoreDocument* target, ScoreDocument* source,
                               TextBearingObject* from)
{
    auto* other = dynamic_cast<MidiSymbolObject*>(from);
    if (!other || other->typeId != typeId)
        return 0;
    if (!TextBearingObject::CopyFrom(target, source, from))
        return 0;
    message.CopyFixedFrom(other->message);
    // Cleared at once, so that no return below leaves this object with a pointer to the other's
    // block.
    message.data = nullptr;
    const int count = message.DataCount();
    if (!message.CarriesData() || count == 0)
        return 1;
    // The block comes from the target document's pool, because the copy will be freed there and
    // not in the source's.
    auto* block = other->message.data && target && target->pool
                      ? static_cast<std::uint8_t*>(target->pool->Alloc(count))
                      : nullptr;
    if (!block)
    {
        // The count was copied with the fixed fields; it is reset so that it does not announce
        // bytes that are absent.
        message.SetDataCount(0);
        return 0;
    }
    std::memcpy(block, other->message.data, static_cast<std::size_t>(count));
    message.data = block;
    return 1;
}

ScoreObject* MidiSymbolObject::Clone(ScoreDocument* source, ScoreDocument* target)
{
    // The new object is made with this object's type id, which CopyFrom's type check requires.
    auto* copy = target ? target->NewObject<MidiSymbolObject>(typeId) : nullptr;
    if (copy)
        copy->CopyFrom(target, source, this);
    return copy;
}

void DescribeMidiMessage(ScoreObject* object, ScoreView* view, char* kindText, char* valueText,
                         std::size_t size)
{
    if (!kindText || !valueText || size == 0)
        return;
    // Both texts are emptied before the first exit that can follow, so an object without a message
    // shows nothing.
    valueText[0] = '\0';
    kindText[0] = '\0';
    const MidiMessage* m = MessageOf(object);
    if (!m)
        return;
    char name[128];
    MidiKindName(m->Kind(), name, sizeof name);
    // The bare kind name is the default text. User bytes and system exclusive messages, which have
    // no case below, keep it.
    std::snprintf(kindText, size, "%s", name);
    switch (m->Kind())
    {
    case MidiMessage::kKindNote:
        // A note message packs two numbers into value, low byte in brackets and high byte after
        // the equals sign: 0x403C reads "(60)=64".
        std::snprintf(kindText, size, "%s (%d)=%d", name, m->value & 0xff, (m->value >> 8) & 0xff);
        break;
    case MidiMessage::kKindKeyPressure:
        std::snprintf(kindText, size, "%s (%d)=%d", name, m->number, m->value);
        break;
    case MidiMessage::kKindController:
    {
        const char* controller = ControllerName(m->number);
        const bool pedal = m->number >= kFirstPedalController && m->number <= kLastPedalController;
        // Pedals count as ON for any value but 0, so number 64 with value 127 reads "Sustain Pedal
        // ON". A number without a name, such as 2, reads "RTC".
        std::snprintf(valueText, size, "%s%s", controller ? controller : "RTC",
                      pedal ? (m->value ? " ON" : " OFF") : "");
        std::snprintf(kindText, size, "%s (%d)=%d", name, m->number, m->value);
        break;
    }
    case MidiMessage::kKindPatch:
        DescribePatch(object, view, *m, name, kindText, valueText, size);
        break;
    case MidiMessage::kKindChannelPressure:
    case MidiMessage::kKindPitchWheel:
        std::snprintf(kindText, size, "%s = %d", name, m->value);
        break;
    default:
        break;
    }
}
