#pragma once
// Decimal numbers of the settings: Bcd4 (dd.dd, page margins, paper sizes
// and the user staff size) and Bcd3 (d.ddd, the engraving metrics), and
// their conversions to layout units of 1/128 (Fixed128).
#include <cstddef>
#include <cstdint>

struct DocumentSettings;

constexpr double kInchesPerCm = 0.3937;
constexpr double kCmPerInch = 2.54;
constexpr double kCmPerInchExact = 2.540005;

// Bcd4
std::uint16_t ParseBcd(const char* text);
// "dd.dd", or "d.dd" when the tens nibble is 0; buffer of at least 6 bytes.
char* FormatBcd(std::uint16_t bcd, char* buffer, std::size_t size);
double BcdToDouble(std::uint16_t bcd);
std::int32_t BcdToFixed128(std::uint16_t bcd);
std::uint16_t DoubleToBcd(double value);
std::uint16_t Fixed128ToBcd(std::int32_t fixed);
std::uint16_t InchBcdToCmBcd(std::uint16_t inches);

// Bcd3
std::uint16_t ParseBcd3(const char* text);
std::int32_t Bcd3ToFixed128(std::uint16_t bcd);
std::uint16_t Fixed128ToBcd3(std::int32_t fixed);

// A size field of a text such as "2.00" or "9.61" in Fixed128: the whole
// part times 128 plus ceiling(hundredths x 128 / 100); a missing point
// reads as ".00" and a non-digit decimal as 0.
std::int32_t ParseFixed128Field(const char* text);

// Layout units per inch of a staff size code (0 to 9 a preset; 10 and
// above the user staff size of the settings).
double StaffScaleForCode(const DocumentSettings& settings, int code);
double StaffScale128(const DocumentSettings& settings);
// Layout units of Bcd4 centimetres at the settings' staff scale.
std::int32_t BcdCmToUnits(const DocumentSettings& settings, std::uint16_t centimetres, bool round);
