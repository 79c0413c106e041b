#pragma once
// What a score object tells playback to send besides the notes. The first
// ten bytes are also its file form.
#include <cstddef>
#include <cstdint>

class ScoreDocument;
class ScoreStream;

struct MidiMessage
{
    // flags: enabled bit, sys-ex bit, kind in bits 4 to 7, voices in bits 8 to 15.
    static constexpr std::uint16_t kEnabled = 0x0001;
    static constexpr std::uint16_t kSysEx = 0x0002;
    static constexpr std::uint16_t kDefaultFlags = 0x1120;
    static constexpr std::uint16_t kDefaultDestination = 0x0100;
    static constexpr std::uint8_t kDefaultTransition = 16;
    static constexpr int kKindNote = 0;
    static constexpr int kKindKeyPressure = 1;
    static constexpr int kKindController = 2;
    static constexpr int kKindPatch = 3;
    static constexpr int kKindChannelPressure = 4;
    static constexpr int kKindPitchWheel = 5;
    static constexpr int kKindUserBytes = 6;
    static constexpr int kKindSystemExclusive = 7;
    static constexpr int kTransitionEnvelope = 2;
    static constexpr int kMaxDataBytes = 255;
    static constexpr std::size_t kFixedBytes = 10;

    int Kind() const { return (flags >> 4) & 0xf; }
    int TransitionKind() const { return (destination >> 4) & 0xf; }
    // The number of data bytes, kept in the second value's high byte.
    int DataCount() const { return secondValue >> 8; }
    void SetDataCount(int count)
    {
        secondValue = static_cast<std::uint16_t>((secondValue & 0xff) | ((count & 0xff) << 8));
    }
    void SetKind(int kind)
    {
        flags = static_cast<std::uint16_t>((flags & ~0xf0) | ((kind & 0xf) << 4));
    }
    // Only then is the data pointer used, freed, copied and stored.
    bool CarriesData() const
    {
        return Kind() == kKindUserBytes || TransitionKind() == kTransitionEnvelope;
    }
    // A carrying message without bytes is kept as a controller message.
    void MakeController() { SetKind(kKindController); }

    // The default message; the data pointer is left alone.
    void Reset()
    {
        value = 0;
        secondValue = 0;
        flags = kDefaultFlags;
        destination = kDefaultDestination;
        transitionByte = kDefaultTransition;
        number = 0;
    }
    void Construct()
    {
        Reset();
        data = nullptr;
    }
    // The ten bytes of the file form, data pointer untouched.
    void CopyFixedFrom(const MidiMessage& source);

    int FreeData(ScoreDocument* document);
    static void Delete(ScoreDocument* document, MidiMessage** reference);
    void CopyFrom(ScoreDocument* document, MidiMessage* source);
    void Assign(ScoreDocument* document, const MidiMessage* source);
    // count on success; -1 for a message that carries nothing, null bytes,
    // a count of 0 (the message becomes a controller message), a count above
    // 255 or an exhausted pool.
    int SetData(ScoreDocument* document, const std::uint8_t* bytes, int count);
    // 10 or 12 + n bytes written; 0 when a write fails.
    int Write(ScoreStream* out);
    // The message, or null when a read or an allocation fails.
    MidiMessage* Read(ScoreDocument* document, ScoreStream* in);

    std::int16_t value = 0;
    std::uint16_t secondValue = 0;
    std::uint16_t flags = kDefaultFlags;
    std::uint16_t destination = kDefaultDestination;
    std::uint8_t transitionByte = kDefaultTransition;
    std::uint8_t number = 0;
    std::uint8_t* data = nullptr;
};

// A message from the document's pool, constructed; null when exhausted.
MidiMessage* AllocMidiMessage(ScoreDocument* document);

// The name of a controller number, or null for a number without one.
const char* ControllerName(int number);
// The name of a message kind 0 to 7 (translated when a language is active).
void MidiKindName(int kind, char* out, std::size_t size);
