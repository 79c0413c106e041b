/*
 * Fills, copies, frees and stores MIDI messages whose optional bytes live in a block from the
 * document's pool. The kind and transition bits decide whether a message carries such a block, and
 * the high byte of secondValue holds its length, so these fields and the pointer must change
 * together. CopyFrom and Read overwrite the pointer without freeing it and so need a message that
 * owns no block, while Assign and SetData release or reuse the one it has. Write and Read handle
 * the fields in the same order. Two lookups supply display names for controllers and kinds.
 */
#include "model/MidiMessage.h"

#include "model/RecordBytes.h"
#include "model/ScoreDocument.h"
#include "model/ScoreObject.h"
#include "model/UserServices.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace
{

struct ControllerEntry
{
    int number;
    const char* name;
};

// ControllerName searches this table from the top, so the numbers may have gaps and need no
// particular order.
constexpr ControllerEntry kControllerNames[] = {
    {0, "Select Bank"},
    {1, "Modulation Wheel"},
    {5, "Portamento Time"},
    {7, "Volume"},
    {10, "Pan"},
    {11, "Expression"},
    {64, "Sustain Pedal"},
    {65, "Portamento Pedal"},
    {66, "Sostenuto Pedal"},
    {67, "Soft Pedal"},
    {91, "Reverb"},
    {93, "Chorus"},
    {121, "Reset"},
    {122, "Local Control"},
    {123, "All Notes OFF"},
    {124, "OMNI Mode OFF"},
    {125, "OMNI Mode ON"},
    {126, "MONO Mode ON"},
    {127, "POLY Mode ON"},
};

// String-table ids 36 to 43 and their English texts.
constexpr int kKindStringBase = 36;
// The index is the message kind and the offset from kKindStringBase, so the order is fixed: kind 5
// is "Pitch wheel" and string 41.
constexpr const char* kKindNames[8] = {
    "Note on & off",    "Key Pressure", "Realtime controller", "Patch change",
    "Channel Pressure", "Pitch wheel",  "User bytes",          "System exclusive",
};

std::uint8_t* NewBlock(ScoreDocument* document, int count)
{
    if (!document || !document->pool || count <= 0)
        return nullptr;
    return static_cast<std::uint8_t*>(document->pool->Alloc(count));
}

// Does nothing while gDiscardingObjects is set; the caller still has to clear its own pointer.
void FreeBlock(ScoreDocument* document, void* block)
{
    if (block && !gDiscardingObjects && document && document->pool)
        document->pool->Free(block);
}

} // namespace

const char* ControllerName(int number)
{
    for (const ControllerEntry& e : kControllerNames)
        if (e.number == number)
            return e.name;
    return nullptr;
}

void MidiKindName(int kind, char* out, std::size_t size)
{
    if (!out || size == 0)
        return;
    // Emptied first, so a kind outside 0 to 7 yields an empty text instead of leaving the buffer
    // unset.
    out[0] = '\0';
    if (kind < 0 || kind > 7)
        return;
    // A result of 0 or less means no translated text, and the English name is used.
    if (User().String(kKindStringBase + kind, out, size) <= 0)
        std::snprintf(out, size, "%s", kKindNames[kind]);
}

MidiMessage* AllocMidiMessage(ScoreDocument* document)
{
    if (!document || !document->pool)
        return nullptr;
    // The pool supplies raw memory; placement new then runs the field initialisers, which give the
    // default flags and a null data pointer.
    void* memory = document->pool->Alloc(static_cast<std::ptrdiff_t>(sizeof(MidiMessage)));
    return memory ? new (memory) MidiMessage() : nullptr;
}

// Takes over the source's data count inside secondValue but not its block. Until the caller sets
// data to match, count and pointer may disagree.
void MidiMessage::CopyFixedFrom(const MidiMessage& source)
{
    value = source.value;
    secondValue = source.secondValue;
    flags = source.flags;
    destination = source.destination;
    transitionByte = source.transitionByte;
    number = source.number;
}

int MidiMessage::FreeData(ScoreDocument* document)
{
    // The test reads the current kind and transition bits, so call this before changing either;
    // afterwards the block might no longer count as owned.
    if (CarriesData())
        FreeBlock(document, data);
    data = nullptr;
    return 1;
}

void MidiMessage::Delete(ScoreDocument* document, MidiMessage** reference)
{
    if (!reference || !*reference)
        return;
    MidiMessage* message = *reference;
    // The data block goes first, because its pointer is stored in the message that is freed next.
    message->FreeData(document);
    FreeBlock(document, message);
    *reference = nullptr;
}

void MidiMessage::CopyFrom(ScoreDocument* document, MidiMessage* source)
{
    data = nullptr;
    if (!source)
        return;
    CopyFixedFrom(*source);
    if (!CarriesData() || DataCount() == 0)
        return;
    // A count without a block is inconsistent, so both messages are put right: the source is
    // changed too, which is why it is not const.
    if (!source->data)
    {
        SetDataCount(0);
        MakeController();
        source->SetDataCount(0);
        source->MakeController();
        return;
    }
    // The copy gets a block of its own, since a shared pointer would be freed once by each
    // message.
    data = NewBlock(document, DataCount());
    if (data)
        std::memcpy(data, source->data, static_cast<std::size_t>(DataCount()));
}

void MidiMessage::Assign(ScoreDocument* document, const MidiMessage* source)
{
    // Self-assignment must stop here: the code below frees the message's own block before it reads
    // the source's.
    if (!source || source == this)
        return;
    // Pointer and ownership are noted before CopyFixedFrom replaces the bits that CarriesData
    // tests.
    std::uint8_t* own = data;
    const bool carried = CarriesData();
    CopyFixedFrom(*source);
    data = nullptr;
    if (carried)
        FreeBlock(document, own);
    // With data null, SetData has to allocate. The count already copied from the source says
    // nothing about a block held here.
    if (CarriesData() && source->data && source->DataCount() > 0)
        SetData(document, source->data, source->DataCount());
}

int MidiMessage::SetData(ScoreDocument* document, const std::uint8_t* bytes, int count)
{
    if (!CarriesData() || !bytes || count < 0 || count > kMaxDataBytes)
        return -1;
    if (count == 0)
    {
        MakeController();
        // Clearing the transition kind matters as much as the message kind, because an envelope
        // transition alone makes CarriesData true. A destination of 0x0120 becomes 0x0100.
        destination = static_cast<std::uint16_t>(destination & ~0xf0);
        return -1;
    }
    // The recorded count is the only known size of the block. Storing 20 bytes over 32 reuses the
    // block and records 20, so a later 30 bytes takes a new one although the old had room.
    if (!data || count > DataCount())
    {
        std::uint8_t* block = NewBlock(document, count);
        if (!block)
            return -1;
        // Copied before the old block is freed, so the bytes may come from that block. A failed
        // allocation above leaves the message as it was.
        std::memcpy(block, bytes, static_cast<std::size_t>(count));
        FreeBlock(document, data);
        data = block;
    }
    else
    {
        // The bytes may overlap the message's own block, which memcpy would not allow.
        std::memmove(data, bytes, static_cast<std::size_t>(count));
    }
    SetDataCount(count);
    return count;
}

int MidiMessage::Write(ScoreStream* out)
{
    // Settled before the first field goes out, so that the stored kind agrees with what follows.
    // User bytes become a plain ten-byte controller message; an envelope transition still carries
    // data and is written with a count of 0.
    if (CarriesData() && (DataCount() == 0 || !data))
    {
        MakeController();
        SetDataCount(0);
    }
    if (!WriteU16(out, static_cast<std::uint16_t>(value)) || !WriteU16(out, secondValue) ||
        !WriteU16(out, flags) || !WriteU16(out, destination) || !WriteU8(out, transitionByte) ||
        !WriteU8(out, number))
        return 0;
    if (!CarriesData())
        return static_cast<int>(kFixedBytes);
    const int count = DataCount();
    // The low flag byte is stored a second time after the count, and Read takes this second copy
    // as the valid one. A 32-byte envelope makes 10 + 2 + 32 = 44 bytes.
    if (!WriteU8(out, static_cast<std::uint8_t>(count)) ||
        !WriteU8(out, static_cast<std::uint8_t>(flags)))
        return 0;
    if (count > 0 &&
        out->WriteBytes(data, static_cast<std::size_t>(count)) != static_cast<std::size_t>(count))
        return 0;
    return static_cast<int>(kFixedBytes) + 2 + count;
}

MidiMessage* MidiMessage::Read(ScoreDocument* document, ScoreStream* in)
{
    std::uint16_t raw = 0;
    data = nullptr;
    if (!ReadU16(in, &raw))
        return nullptr;
    // Stored unsigned and turned back to signed here: 0xFFFF reads as -1.
    value = static_cast<std::int16_t>(raw);
    std::uint8_t count = 0;
    std::uint8_t lowFlags = 0;
    if (!ReadU16(in, &secondValue) || !ReadU16(in, &flags) || !ReadU16(in, &destination) ||
        !ReadU8(in, &transitionByte) || !ReadU8(in, &number))
        return nullptr;
    if (CarriesData())
    {
        if (!ReadU8(in, &count) || !ReadU8(in, &lowFlags))
            return nullptr;
        flags = static_cast<std::uint16_t>((flags & 0xff00) | lowFlags);
        if (count == 0)
        {
            MakeController();
        }
        else
        {
            std::uint8_t* block = NewBlock(document, count);
            if (!block)
                return nullptr;
            if (in->ReadBytes(block, count) != count)
            {
                // The block is not yet attached to the message, so nothing else would free it.
                FreeBlock(document, block);
                return nullptr;
            }
            data = block;
        }
        // The count byte from the file replaces whatever the high byte of secondValue held, so the
        // length matches the block just read.
        SetDataCount(count);
        // The repeated low byte may name a kind that carries nothing: the
        // block would never be freed nor written.
        if (data && !CarriesData())
        {
            FreeBlock(document, data);
            data = nullptr;
        }
    }
    // Patch messages from files before version 35 lose their second value. Carrying messages are
    // left out because its high byte is their data count.
    if (gReadingFileVersion < 35 && Kind() == kKindPatch && !CarriesData())
        secondValue = 0;
    return this;
}
