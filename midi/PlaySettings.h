#pragma once
// The play settings a document keeps in its settings block and beside it,
// read the one way the sequencer and the note rendering need them.
#include <cstdint>

class ScoreDocument;
struct DocumentSettings;

// Bits of the two playback flag bytes.
namespace PlayFlag
{
constexpr std::uint8_t kZuviZura = 0x01;
constexpr std::uint8_t kLoose = 0x04;
constexpr std::uint8_t kSwingEighths = 0x08;
constexpr std::uint8_t kSwingSixteenths = 0x10;
} // namespace PlayFlag
namespace PlayFlag2
{
constexpr std::uint8_t kOffsets = 0x01;
constexpr std::uint8_t kOrnaments = 0x02;
constexpr std::uint8_t kArticulations = 0x04;
constexpr std::uint8_t kSlurs = 0x08;
constexpr std::uint8_t kFixedVelocity = 0x10;
} // namespace PlayFlag2

// The ten dynamic names in the order of the document's levels table.
enum DynamicLevel
{
    kLevelFFFF = 0,
    kLevelFFF,
    kLevelFF,
    kLevelF,
    kLevelMF,
    kLevelMP,
    kLevelP,
    kLevelPP,
    kLevelPPP,
    kLevelPPPP,
    kDynamicLevels
};

int AdditionalTranspose(const ScoreDocument* document);
int AdditionalVelocity(const ScoreDocument* document);
int RtcFrequency(const ScoreDocument* document);
// Percent of face value; a block that never set it plays 100.
int DurationsPercent(const ScoreDocument* document);
void SetDurationsPercent(ScoreDocument* document, int percent);
// The same for a settings block (the defaults for new documents).
int SettingsDurationsPercent(const DocumentSettings& settings);
void SetSettingsDurationsPercent(DocumentSettings* settings, int percent);
int LoosenResolution(const ScoreDocument* document);
int LoosenDotted(const ScoreDocument* document);
int VelocityLooseness(const ScoreDocument* document);
bool PlayFlagSet(const ScoreDocument* document, std::uint8_t bit);
bool PlayFlag2Set(const ScoreDocument* document, std::uint8_t bit);
// The velocity offset of a dynamic level.
int DynamicLevelValue(const ScoreDocument* document, int level);
// The default channel volume, which the player takes as its default velocity.
int DefaultChannelVolume(const ScoreDocument* document);
