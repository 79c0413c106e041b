/*
 * Turns two exponent settings into tick limits kept in globals, so a changed setting takes effect
 * only after another call.
 */
#include "midi/RecordSettings.h"

#include "midi/PlayerServices.h"

#include <algorithm>

RecordSettings gRecordSettings;

namespace {

constexpr std::int32_t kNoFudgeLimit = 32767;
constexpr int kNoErrorLimit = 9;

} // namespace

void DeriveTranscriptionLimits()
{
    const RecordSettings& s = gRecordSettings;
    if (!s.keepQuantizationError)
        gFudgeLimit = 0;
    else if (s.quantizationErrorLimit >= kNoErrorLimit)
        gFudgeLimit = kNoFudgeLimit;
    else
        gFudgeLimit = std::int32_t{1} << std::clamp<int>(s.quantizationErrorLimit, 0, 14);
    // An extendLimit of 9 gives 512 ticks; the clamp caps the result at 16384.
    gExtendLimit = std::int32_t{1} << std::clamp<int>(s.extendLimit, 0, 14);
}

