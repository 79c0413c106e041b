/*
 * Turns the raw bytes of a document's play settings into plain numbers and flags. Each reader
 * accepts a null document and answers zero or false, except the durations percentage, which
 * answers 100. The dynamic levels and the channel volume share one table, and their readers test
 * it as a whole before using a slot. Nothing is cached, so a changed setting shows at the next
 * call.
 */
#include "midi/PlaySettings.h"

#include "model/ScoreDocument.h"

#include <algorithm>

namespace {

// Where the values sit in the settings block's bytes 218 to 223 and 226.
constexpr int kTransposeByte = 0;
constexpr int kVelocityByte = 1;
constexpr int kRtcByte = 2;
constexpr int kResolutionByte = 3;
constexpr int kDottedByte = 4;
constexpr int kLoosenessByte = 5;
constexpr int kDurationsByte = 0;
constexpr int kFullDuration = 100;
// Follows the ten levels in slots 0 to 9, so it must move if kDynamicLevels grows.
constexpr int kChannelVolumeSlot = 10;
// The program's defaults, for a document whose table was never filled.
constexpr int kDefaultLevels[kDynamicLevels] = {40, 30, 20, 10, 0, -10, -20, -30, -40, -50};
constexpr int kDefaultChannelVolume = 80;

// Zero is also a valid level, so one slot can't tell. A single nonzero slot makes the table count
// as filled, and its zeros are then taken literally.
bool TableUnset(const ScoreDocument* document)
{
    for (int i = 0; i <= kChannelVolumeSlot; ++i)
        if (document->velocityOffsets[i] != 0)
            return false;
    return true;
}

} // namespace

int AdditionalTranspose(const ScoreDocument* document)
{
    // The cast restores the sign: a stored 0xFE gives -2.
    return document ? static_cast<std::int8_t>(document->settings.bytes218[kTransposeByte]) : 0;
}

int AdditionalVelocity(const ScoreDocument* document)
{
    return document ? static_cast<std::int8_t>(document->settings.bytes218[kVelocityByte]) : 0;
}

int RtcFrequency(const ScoreDocument* document)
{
    return document ? document->settings.bytes218[kRtcByte] : 0;
}

int DurationsPercent(const ScoreDocument* document)
{
    return document ? SettingsDurationsPercent(document->settings) : kFullDuration;
}

int SettingsDurationsPercent(const DocumentSettings& settings)
{
    const int p = settings.unsettled226[kDurationsByte];
    return p == 0 ? kFullDuration : p;
}

void SetSettingsDurationsPercent(DocumentSettings* settings, int percent)
{
    // Clamping comes before narrowing, or 300 would wrap to 44 instead of storing 255. A stored 0
    // reads back as 100.
    settings->unsettled226[kDurationsByte] = static_cast<std::uint8_t>(std::clamp(percent, 0, 255));
}

void SetDurationsPercent(ScoreDocument* document, int percent)
{
    if (document)
        document->settings.unsettled226[kDurationsByte] = static_cast<std::uint8_t>(std::clamp(percent, 0, 255));
}

int LoosenResolution(const ScoreDocument* document)
{
    return document ? std::min<int>(document->settings.bytes218[kResolutionByte], 6) : 0;
}

int LoosenDotted(const ScoreDocument* document)
{
    return document ? document->settings.bytes218[kDottedByte] : 0;
}

int VelocityLooseness(const ScoreDocument* document)
{
    return document ? document->settings.bytes218[kLoosenessByte] : 0;
}

bool PlayFlagSet(const ScoreDocument* document, std::uint8_t bit)
{
    // A mask of several bits passes if any one is set.
    return document && (document->settings.playbackFlags & bit) != 0;
}

bool PlayFlag2Set(const ScoreDocument* document, std::uint8_t bit)
{
    return document && (document->settings.playbackFlags2 & bit) != 0;
}

int DynamicLevelValue(const ScoreDocument* document, int level)
{
    if (!document || level < 0 || level >= kDynamicLevels)
        return 0;
    if (TableUnset(document))
        return kDefaultLevels[level];
    return static_cast<std::int8_t>(document->velocityOffsets[level]);
}

int DefaultChannelVolume(const ScoreDocument* document)
{
    if (!document)
        return 0;
    if (TableUnset(document))
        return kDefaultChannelVolume;
    // In a filled table a zero here means volume 0, not the default 80.
    return document->velocityOffsets[kChannelVolumeSlot] & 0x7F;
}
