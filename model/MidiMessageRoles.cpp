/*
 * Edits the destination and envelope parts of a MidiMessage by masking bits and by reading or
 * writing 16-bit words in its data block. MakeDefaultEnvelope builds a block with SetEnvelopeWord
 * and hands it to the message. FullEnvelope then gives access to it for EnvelopeWord, without
 * copying.
 */
#include "model/MidiMessageRoles.h"

#include "model/MemoryPool.h"
#include "model/ScoreDocument.h"
#include "model/ScoreObject.h"

void CopyDestinationFrom(MidiMessage& to, const MidiMessage& from)
{
    constexpr std::uint16_t flagMask = MidiRoles::kTimbres | 0xFF00;
    constexpr std::uint16_t wordMask = MidiRoles::kModeMask | 0xFF00;
    to.flags = static_cast<std::uint16_t>((to.flags & ~flagMask) | (from.flags & flagMask));
    // The transition bits 0x00F0 stay with the target, since they help decide whether it owns a
    // block. Copying 0x0301 into 0x0120 gives 0x0321.
    to.destination =
        static_cast<std::uint16_t>((to.destination & ~wordMask) | (from.destination & wordMask));
}

std::uint8_t* FullEnvelope(const MidiMessage& m)
{
    if (m.TransitionKind() != MidiRoles::kEnvelope || !m.data ||
        m.DataCount() < MidiRoles::kEnvelopeBytes)
        return nullptr;
    return m.data;
}

int EnvelopeWord(const std::uint8_t* envelope, int index)
{
    // The cast restores the sign: bytes 0x00, 0xF8 form 0xF800, which is -2048. The index must be
    // 0 to 15, as no bound is checked.
    return static_cast<std::int16_t>(envelope[2 * index] | (envelope[2 * index + 1] << 8));
}

void SetEnvelopeWord(std::uint8_t* envelope, int index, int value)
{
    envelope[2 * index] = static_cast<std::uint8_t>(value);
    envelope[2 * index + 1] = static_cast<std::uint8_t>(value >> 8);
}

int MakeDefaultEnvelope(ScoreDocument* document, MidiMessage* message)
{
    if (!document || !document->pool || !message)
        return 0;
    // Allocated before anything is touched, so a failure leaves the old data in place.
    auto* block = static_cast<std::uint8_t*>(document->pool->Alloc(MidiRoles::kEnvelopeBytes));
    if (!block)
        return 0;
    SetEnvelopeWord(block, 0, message->value);
    SetEnvelopeWord(block, 1,
                    message->Kind() == MidiMessage::kKindPitchWheel ? MidiRoles::kPitchWheelScale
                                                                    : MidiRoles::kDefaultScale);
    for (int i = 0; i < 14; ++i)
        SetEnvelopeWord(block, 2 + i, MidiRoles::kDefaultEnvelopePoints[i]);
    // Must come before SetTransitionKind: after that CarriesData is true for every message, even
    // one that owned no block.
    if (message->CarriesData() && message->data && !gDiscardingObjects)
        document->pool->Free(message->data);
    message->data = block;
    SetTransitionKind(*message, MidiRoles::kEnvelope);
    // Only the high byte of secondValue changes; its low byte survives.
    message->SetDataCount(MidiRoles::kEnvelopeBytes);
    return 1;
}
