#include "model/ScoreFileTrailerSettings.h"

char gChordSymFilename[kChordSetNameSize] = "VL Default";

std::uint8_t gVelocitySettings[kVelocitySettingCount] = {
    40,
    30,
    20,
    10,
    0,
    static_cast<std::uint8_t>(-10),
    static_cast<std::uint8_t>(-20),
    static_cast<std::uint8_t>(-30),
    static_cast<std::uint8_t>(-40),
    static_cast<std::uint8_t>(-50),
    80,
};

const char* TranslatedUnusedName()
{
    return "unused";
}
