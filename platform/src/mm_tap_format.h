#pragma once
// The synthesizer tap's sample formats: its rendered 44.1 kHz 16-bit stereo
// blocks turned into 44.1, 22.05 or 11.025 kHz, mono or stereo, 8-bit
// (unsigned) or 16-bit samples. Lower rates go through a low-pass filter
// before decimation, so what lies above the new rate's limit is removed, not
// folded back. The filter's state carries over from block to block.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace win::mm
{

class TapFormatConverter
{
public:
    static constexpr int kSourceRate = 44100;

    // False (and nothing changed) for a format the tap does not offer.
    bool Configure(int sampleRate, int channels, int bits);
    // Forgets the samples the filter holds.
    void Reset();
    // Appends the converted bytes of the interleaved stereo frames.
    void Convert(const std::int16_t* stereo, std::size_t frames, std::vector<std::uint8_t>* out);

    int SampleRate() const { return kSourceRate / factor_; }
    int Channels() const { return channels_; }
    int Bits() const { return bits_; }
    // The frames the filter needs before its output is settled.
    std::size_t Delay() const { return taps_.size(); }

private:
    void Put(float value, std::vector<std::uint8_t>* out) const;

    int factor_ = 1;
    int channels_ = 2;
    int bits_ = 16;
    std::vector<float> taps_;
    // The last frames per channel, as a ring of taps_.size().
    std::vector<float> history_[2];
    std::size_t at_ = 0;
    int phase_ = 0;
};

} // namespace win::mm
