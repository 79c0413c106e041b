#pragma once
// The barline kind commands of a barline's menu and keys: the barline byte
// (end code in the low nibble, start code in the high one) and repeat count
// each command leaves, by where the barline stands in its system.
#include <cstdint>

// Barline codes, the same in both nibbles.
namespace BarlineCode
{
constexpr int Single = 0;
constexpr int Double = 1;
constexpr int BeginSection = 2;
constexpr int EndSection = 3;
constexpr int Thick = 4;
constexpr int StartRepeat = 5;
constexpr int EndRepeat = 6;
constexpr int BothRepeats = 7;
constexpr int Dotted = 8;
} // namespace BarlineCode

// The kind commands.
namespace BarlineCommand
{
constexpr std::uint32_t BothRepeats = 42193;
constexpr std::uint32_t BeginSection = 42194;
constexpr std::uint32_t Double = 42195;
constexpr std::uint32_t EndSection = 42196;
constexpr std::uint32_t StartRepeat = 42197;
constexpr std::uint32_t EndRepeat = 42198;
constexpr std::uint32_t Single = 42199;
constexpr std::uint32_t Thick = 42213;
constexpr std::uint32_t Dotted = 42279;
constexpr std::uint32_t Trim = 42138;
} // namespace BarlineCommand

// Where the barline stands: inside its system (m up to the system's last
// measure), closing it (m = last + 1), or opening it (m = its first).
enum class BarlineSpot
{
    Inner,
    Closing,
    Opening
};

struct BarlineSetting
{
    std::uint8_t byte;
    std::uint8_t repeatCount;
};

// True for the ten commands the table knows.
bool IsBarlineKindCommand(std::uint32_t command);

// The byte and count a kind command leaves on a barline whose byte and
// count were old and count, at measure m. Any nibble is accepted; an
// unknown command leaves both as they were.
BarlineSetting NewBarlineSetting(std::uint32_t command, std::uint8_t old, std::uint8_t count,
                                 BarlineSpot spot, int m);
