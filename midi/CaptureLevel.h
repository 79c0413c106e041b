#pragma once
// The capture's level meter: the peak of the captured sample frames over
// each sixteenth of a second, and the meter colour it calls for.
#include "win/types.h"

#include <cstddef>
#include <cstdint>
#include <functional>

inline constexpr win::COLORREF kLevelGreen = win::RGB(0, 128, 0);
inline constexpr win::COLORREF kLevelRed = win::RGB(255, 0, 0);
// Peaks from this level up show red.
inline constexpr int kLevelRedFrom = 32256;

win::COLORREF LevelColour(int peak);

class CaptureLevelMeter
{
public:
    // Called with each interval's peak (0 to 32767).
    using Show = std::function<void(int peak)>;

    void Start(int sampleRate, int channels, int bits);
    // The captured bytes as they arrive (8-bit unsigned or 16-bit signed
    // little-endian, interleaved); a frame split between calls is joined.
    void Feed(const std::uint8_t* bytes, std::size_t size, const Show& show);

private:
    int FrameLevel() const;

    int channels_ = 2;
    int bits_ = 16;
    std::size_t interval_ = 1;
    std::size_t frames_ = 0;
    int peak_ = 0;
    std::uint8_t partial_[4] = {};
    std::size_t partialSize_ = 0;
};
