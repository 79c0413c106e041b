/*
 * Joins incoming bytes into frames, takes the mean of a frame's channels as its level, and hands
 * the highest level to the callback after each full interval. Start sets the format and clears
 * what Feed carries between calls: a partial frame, the frame count and the running peak.
 */
#include "midi/CaptureLevel.h"

#include <algorithm>
#include <cstdlib>

win::COLORREF LevelColour(int peak)
{
    return peak >= kLevelRedFrom ? kLevelRed : kLevelGreen;
}

void CaptureLevelMeter::Start(int sampleRate, int channels, int bits)
{
    // Any other format counts as stereo or 16 bits, so a frame never outgrows the four bytes of
    // partial_.
    channels_ = channels == 1 ? 1 : 2;
    bits_ = bits == 8 ? 8 : 16;
    interval_ = static_cast<std::size_t>(std::max(1, sampleRate / 16));
    frames_ = 0;
    peak_ = 0;
    partialSize_ = 0;
}

int CaptureLevelMeter::FrameLevel() const
{
    int sum = 0;
    for (int c = 0; c < channels_; ++c)
    {
        int level;
        if (bits_ == 8)
            level = std::abs(partial_[c] - 128) * 256;
        else
        {
            const auto value = static_cast<std::int16_t>(partial_[2 * c] | partial_[2 * c + 1] << 8);
            level = std::abs(static_cast<int>(value));
        }
        // The lowest sample gives 32768 in either format, hence the cap.
        sum += std::min(level, 32767);
    }
    return sum / channels_;
}

void CaptureLevelMeter::Feed(const std::uint8_t* bytes, std::size_t size, const Show& show)
{
    const std::size_t frameSize = static_cast<std::size_t>(channels_ * (bits_ / 8));
    for (std::size_t i = 0; i < size; ++i)
    {
        partial_[partialSize_++] = bytes[i];
        if (partialSize_ < frameSize)
            continue;
        partialSize_ = 0;
        peak_ = std::max(peak_, FrameLevel());
        if (++frames_ >= interval_)
        {
            if (show)
                show(peak_);
            frames_ = 0;
            peak_ = 0;
        }
    }
}
