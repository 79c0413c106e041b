/*
 * Turns rendered 44.1 kHz stereo blocks into the byte format a recording asked for. Configure
 * fixes a whole-number decimation factor and builds the matching filter; Convert then runs each
 * frame through a ring per channel and hands the filtered values to Put, which appends bytes. The
 * ring position and decimation phase survive between calls, so blocks of different lengths join
 * without a seam.
 */
#include "mm_tap_format.h"

#include <algorithm>
#include <cmath>

namespace win::mm
{
namespace
{

// A Blackman-windowed sinc low pass passing up to 90% of the decimated
// rate's limit, with unity gain at zero frequency.
std::vector<float> LowPass(int factor)
{
    // The count is odd, so one tap sits exactly in the middle: factor 2 gives 65 taps with the
    // middle at 32.
    const int count = 32 * factor + 1;
    // For factor 2 this is 0.225, or 9922.5 Hz at 44100, which is 90% of the 11025 Hz limit.
    const double cutoff = 0.9 * 0.5 / factor; // of the source rate
    const double middle = (count - 1) / 2.0;
    std::vector<double> taps(static_cast<std::size_t>(count));
    double sum = 0;
    for (int i = 0; i < count; ++i)
    {
        const double x = i - middle;
        // The middle tap would divide zero by zero, so it takes the limit of the sinc instead.
        const double sinc = x == 0 ? 2 * cutoff : std::sin(2 * M_PI * cutoff * x) / (M_PI * x);
        const double window = 0.42 - 0.5 * std::cos(2 * M_PI * i / (count - 1)) + 0.08 * std::cos(4 * M_PI * i / (count - 1));
        taps[static_cast<std::size_t>(i)] = sinc * window;
        sum += taps[static_cast<std::size_t>(i)];
    }
    std::vector<float> result(taps.size());
    for (std::size_t i = 0; i < taps.size(); ++i)
        result[i] = static_cast<float>(taps[i] / sum);
    return result;
}

} // namespace

bool TapFormatConverter::Configure(int sampleRate, int channels, int bits)
{
    if (sampleRate != kSourceRate && sampleRate != kSourceRate / 2 && sampleRate != kSourceRate / 4)
        return false;
    if ((channels != 1 && channels != 2) || (bits != 8 && bits != 16))
        return false;
    factor_ = kSourceRate / sampleRate;
    channels_ = channels;
    bits_ = bits;
    // Factor 1 leaves the taps empty; Convert must then skip the ring, whose length would be zero.
    taps_ = factor_ > 1 ? LowPass(factor_) : std::vector<float>{};
    Reset();
    return true;
}

void TapFormatConverter::Reset()
{
    // The ring must be as long as the filter, so Configure builds the taps before it calls this.
    for (std::vector<float>& h : history_)
        h.assign(taps_.size(), 0.0f);
    at_ = 0;
    phase_ = 0;
}

void TapFormatConverter::Put(float value, std::vector<std::uint8_t>* out) const
{
    // Saturates instead of wrapping.
    const long s = std::clamp(std::lround(value), -32768L, 32767L);
    // Unsigned 8-bit centres on 128: -32768 becomes 0, 0 becomes 128 and 32767 becomes 255.
    if (bits_ == 8)
        out->push_back(static_cast<std::uint8_t>((s + 32768) >> 8));
    else
    {
        const auto u = static_cast<std::uint16_t>(static_cast<std::int16_t>(s));
        out->push_back(static_cast<std::uint8_t>(u & 0xFF));
        out->push_back(static_cast<std::uint8_t>(u >> 8));
    }
}

void TapFormatConverter::Convert(const std::int16_t* stereo, std::size_t frames, std::vector<std::uint8_t>* out)
{
    const std::size_t count = taps_.size();
    for (std::size_t f = 0; f < frames; ++f)
    {
        const float left = stereo[2 * f];
        const float right = stereo[2 * f + 1];
        float in[2] = {left, right};
        if (channels_ == 1)
            in[0] = (left + right) / 2;
        if (factor_ == 1)
        {
            for (int c = 0; c < channels_; ++c)
                Put(in[c], out);
            continue;
        }
        for (int c = 0; c < channels_; ++c)
            history_[c][at_] = in[c];
        at_ = (at_ + 1) % count;
        // With factor 4, three frames are only stored and the fourth produces output.
        if (++phase_ < factor_)
            continue;
        phase_ = 0;
        for (int c = 0; c < channels_; ++c)
        {
            // history_[c][at_] is the oldest frame.
            float sum = 0;
            for (std::size_t k = 0; k < count; ++k)
                sum += taps_[k] * history_[c][(at_ + k) % count];
            Put(sum, out);
        }
    }
}

} // namespace win::mm
