#pragma once
// Where the layout put one measure slot of a system row: the measure's
// start, its start signs and its tick 0, and the room its end needs.
#include <cstdint>

class ScoreSystem;

struct MeasureXRecord
{
    // Absolute within the system once the row is laid out.
    std::int32_t startX;
    std::int32_t signsEndX;
    std::int32_t contentX;
    // Start signs not shown (kHiddenNaturals ...).
    std::uint16_t HiddenSigns;
    // Relative to startX.
    std::uint16_t clefX;
    std::int16_t naturalsX; // negative: before the barline
    std::uint16_t keyX;
    std::uint16_t timeX;
    std::uint16_t endExtra;
};

constexpr std::uint16_t kHiddenNaturals = 1;
constexpr std::uint16_t kHiddenClef = 4;
constexpr std::uint16_t kHiddenKey = 8;
constexpr std::uint16_t kHiddenTime = 16;
constexpr std::uint16_t kHiddenClefChange = 32;

// A view holds this many rows of this many slots; slot 0 of a row is unused.
constexpr int kMeasureXRows = 26;
constexpr int kMeasureXSlots = 28;

// The system a row of records was last laid out for, with the measures it
// held then; a row whose system no longer matches answers nothing.
struct MeasureXRowOwner
{
    const ScoreSystem* system = nullptr;
    std::int16_t firstMeasure = 0;
    std::int16_t lastMeasure = 0;
};
