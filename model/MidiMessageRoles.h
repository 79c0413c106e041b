#pragma once
// The fields of a MidiMessage as the performance marks use them: the
// destination (mode, voices, remote staff), the transition kind and its
// envelope block of sixteen little-endian 16-bit words.
#include "model/MidiMessage.h"

#include <cstdint>

class ScoreDocument;

namespace MidiRoles
{
// Flag word.
constexpr std::uint16_t kKeyVelocity = 0x0002;
constexpr std::uint16_t kTimbres = 0x0008;
constexpr int kLocalVoiceShift = 8;
constexpr int kRemoteVoiceShift = 12;
constexpr std::uint16_t kAllVoices = 0xF;
// Transition word.
constexpr std::uint16_t kModeMask = 0x000F;
constexpr std::uint16_t kTransitionMask = 0x00F0;
constexpr int kRemoteStaffShift = 8;
constexpr int kModeCount = 7;
constexpr int kSingle = 0;
constexpr int kLinear = 1;
constexpr int kEnvelope = 2;
constexpr int kDefaultInterval = 16;

// Envelope block.
constexpr int kEnvelopeWords = 16;
constexpr int kEnvelopeBytes = 2 * kEnvelopeWords;
constexpr int kEnvelopeWidth = 8192;
constexpr int kEnvelopeHeight = 2048;
constexpr int kScaleMask = 0x3FFF;
constexpr int kDefaultScale = 127;
constexpr int kPitchWheelScale = 16384;
// Points 1 to 7 of a new envelope, words 2 to 15.
constexpr std::int16_t kDefaultEnvelopePoints[14] = {
    2048, 0, 2048, -2048, 4096, -2048, 4096, -2048, 6144, -2048, 6144, 0, 8192, 0,
};
} // namespace MidiRoles

inline int DestinationMode(const MidiMessage& m)
{
    return m.destination & MidiRoles::kModeMask;
}
inline void SetDestinationMode(MidiMessage& m, int mode)
{
    m.destination = static_cast<std::uint16_t>((m.destination & ~MidiRoles::kModeMask) |
                                               (mode & MidiRoles::kModeMask));
}
inline void SetTransitionKind(MidiMessage& m, int kind)
{
    m.destination = static_cast<std::uint16_t>((m.destination & ~MidiRoles::kTransitionMask) |
                                               ((kind & 0xF) << 4));
}
inline int RemoteStaff(const MidiMessage& m)
{
    return m.destination >> MidiRoles::kRemoteStaffShift;
}
inline void SetRemoteStaff(MidiMessage& m, int staff)
{
    m.destination = static_cast<std::uint16_t>((m.destination & 0x00FF) |
                                               ((staff & 0xFF) << MidiRoles::kRemoteStaffShift));
}
// Four voice bits; shift is kLocalVoiceShift or kRemoteVoiceShift.
inline int VoiceBits(const MidiMessage& m, int shift)
{
    return (m.flags >> shift) & MidiRoles::kAllVoices;
}
inline void SetVoiceBits(MidiMessage& m, int shift, int bits)
{
    m.flags = static_cast<std::uint16_t>((m.flags & ~(MidiRoles::kAllVoices << shift)) |
                                         ((bits & MidiRoles::kAllVoices) << shift));
}
// Copies what the destination dialog edits: the timbre bit, both voice
// groups, the mode and the remote staff.
void CopyDestinationFrom(MidiMessage& to, const MidiMessage& from);

// The message's envelope when it has one of full length, else null.
std::uint8_t* FullEnvelope(const MidiMessage& m);
int EnvelopeWord(const std::uint8_t* envelope, int index);
void SetEnvelopeWord(std::uint8_t* envelope, int index, int value);
// Gives the message a new default envelope (start = its value, scale 127,
// 16384 for a pitch wheel), replacing any block it had; 1, or 0 when the
// pool is exhausted (the message is then unchanged).
int MakeDefaultEnvelope(ScoreDocument* document, MidiMessage* message);
