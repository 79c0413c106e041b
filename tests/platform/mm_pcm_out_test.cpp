// SDL's audio output, where ALSA has no device, with SDL's own silent
// driver so that no sound card is needed.
#include "mm_pcm_out.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace
{

TEST(SdlPcmOutput, TakesWhatFitsItsQueueAndForgetsItOnDrop)
{
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::string error;
    const std::unique_ptr<win::mm::PcmOutput> out = win::mm::OpenSdlPcmOutput(44100, 2, &error);
    ASSERT_NE(out, nullptr) << error;

    // A tenth of a second fits the queue whole.
    std::vector<std::int16_t> tenth(4410 * 2, 1000);
    EXPECT_EQ(out->Write(tenth.data(), 4410), 4410);

    // A long block is taken only as far as a fifth of a second queued.
    constexpr long kLong = 100000;
    std::vector<std::int16_t> block(kLong * 2, -1000);
    const long taken = out->Write(block.data(), kLong);
    EXPECT_GE(taken, 0);
    EXPECT_LE(taken, 8820);

    // Dropped, the queue takes a tenth again.
    out->Drop();
    EXPECT_EQ(out->Write(tenth.data(), 4410), 4410);
}

} // namespace
