#pragma once
// Decimal numbers of the settings: Bcd4 (dd.dd, page margins, paper sizes
// and the user staff size) and Bcd3 (d.ddd, the engraving metrics), and
// their conversions to layout units of 1/128 (Fixed128).
#include "win/types.h"

#include <cstddef>
#include <cstdint>

struct DocumentSettings;

constexpr double kInchesPerCm = 0.3937;
constexpr double kCmPerInch = 2.54;
constexpr double kCmPerInchExact = 2.540005;

// Fixed128 (1/128 units)
// "%d.%s": the value / 128 floored, and the two first decimals of its
// positive fraction (-64 shows as "-1.50").
const char* FormatFixed128(std::int16_t value, char* buffer, std::size_t size);
// "1.5" reads 192, "1.50" 193 (two decimals add one so that they come back
// unchanged through FormatFixed128), ".25" 33.
std::int32_t ParseFixed128(const char* text);
// "%d.%02d" of the magnitude, blank-padded so that the point stands at index
// min(width, 5) when the whole part is shorter than that.
char* FormatFixed128Aligned(std::int32_t value, char* buffer, std::size_t size, int width);

// Bcd4
// The digits before the separator ('.' or ',') give tens and units, up to
// two after it (below index 6) the decimals; without one the last two
// characters are the whole part. Other characters are not refused (see
// IsBcdText); a third whole digit is dropped ("123" reads 23.00).
std::uint16_t ParseBcd(const char* text);
// Whether the text (blanks around it allowed) is a number of at most
// `wholeDigits` whole digits and 4 - wholeDigits decimals.
bool IsBcdText(const char* text, int wholeDigits);
// "dd.dd", or "d.dd" when the tens nibble is 0; buffer of at least 6 bytes.
char* FormatBcd(std::uint16_t bcd, char* buffer, std::size_t size);
double BcdToDouble(std::uint16_t bcd);
std::int32_t BcdToFixed128(std::uint16_t bcd);
std::uint16_t DoubleToBcd(double value);
std::uint16_t Fixed128ToBcd(std::int32_t fixed);
std::uint16_t InchBcdToCmBcd(std::uint16_t inches);

// Centimetres of layout units at the settings' staff scale.
std::uint16_t UnitsToBcdCm(const DocumentSettings& settings, std::int32_t units);
// Four Bcd4 centimetre values (left, top, right, bottom) in layout units;
// the top is truncated, the others rounded half away from zero.
void BcdRectToUnits(win::RECT* out, const DocumentSettings& settings, const std::uint32_t bcd[4]);
// Each value converted in place through "%2.4g"; the upper halves become 0.
void MarginsInchToCm(std::uint32_t margins[4]);
void MarginsCmToInch(std::uint32_t margins[4]);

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
