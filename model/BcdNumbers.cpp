#include "model/BcdNumbers.h"

#include "model/DocumentSettings.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{
// Layout units per inch of the staff size codes 0 to 9.
constexpr double kStaffScalePresets[10] = {1199.36, 1414.4,  1625.6,  1804.8,  1917.44,
                                           2085.12, 2167.04, 2364.16, 2708.48, 3072.0};

int Nibble(std::uint16_t bcd, int index)
{
    return bcd >> (12 - 4 * index) & 15;
}

// Digits before the point fill the integer nibbles from the right, digits
// after it the fraction nibbles from the left; anything else ends the text.
std::uint16_t ParseDecimal(const char* text, int integerDigits)
{
    if (!text)
        return 0;
    int whole[4] = {};
    int wholeCount = 0;
    const char* p = text;
    while (*p == ' ')
        ++p;
    for (; *p >= '0' && *p <= '9'; ++p)
    {
        if (wholeCount < integerDigits)
            whole[wholeCount++] = *p - '0';
        else
        {
            for (int i = 1; i < integerDigits; ++i)
                whole[i - 1] = whole[i];
            whole[integerDigits - 1] = *p - '0';
        }
    }
    unsigned value = 0;
    for (int i = 0; i < integerDigits - wholeCount; ++i)
        value <<= 4;
    for (int i = 0; i < wholeCount; ++i)
        value = value << 4 | static_cast<unsigned>(whole[i]);
    int fraction = 0;
    if (*p == '.')
        for (++p; *p >= '0' && *p <= '9' && fraction < 4 - integerDigits; ++p, ++fraction)
            value = value << 4 | static_cast<unsigned>(*p - '0');
    for (; fraction < 4 - integerDigits; ++fraction)
        value <<= 4;
    return static_cast<std::uint16_t>(value);
}

std::uint16_t FromFormatted(double value, const char* format, int integerDigits)
{
    if (!(value >= 0.0005))
        return 0;
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    text[5] = '\0';
    return ParseDecimal(text, integerDigits);
}
} // namespace

std::uint16_t ParseBcd(const char* text)
{
    return ParseDecimal(text, 2);
}

char* FormatBcd(std::uint16_t bcd, char* buffer, std::size_t size)
{
    if (!buffer || size == 0)
        return buffer;
    char text[6];
    int n = 0;
    if (Nibble(bcd, 0))
        text[n++] = static_cast<char>('0' + Nibble(bcd, 0));
    text[n++] = static_cast<char>('0' + Nibble(bcd, 1));
    text[n++] = '.';
    text[n++] = static_cast<char>('0' + Nibble(bcd, 2));
    text[n++] = static_cast<char>('0' + Nibble(bcd, 3));
    text[n] = '\0';
    std::snprintf(buffer, size, "%s", text);
    return buffer;
}

double BcdToDouble(std::uint16_t bcd)
{
    return (Nibble(bcd, 0) * 1000 + Nibble(bcd, 1) * 100 + Nibble(bcd, 2) * 10 + Nibble(bcd, 3)) /
           100.0;
}

std::int32_t BcdToFixed128(std::uint16_t bcd)
{
    const int hundredths =
        Nibble(bcd, 0) * 1000 + Nibble(bcd, 1) * 100 + Nibble(bcd, 2) * 10 + Nibble(bcd, 3);
    return hundredths * 128 / 100;
}

std::uint16_t DoubleToBcd(double value)
{
    return FromFormatted(value, "%2.4g", 2);
}

std::uint16_t Fixed128ToBcd(std::int32_t fixed)
{
    return DoubleToBcd(fixed / 128.0);
}

std::uint16_t InchBcdToCmBcd(std::uint16_t inches)
{
    return DoubleToBcd(BcdToDouble(inches) * kCmPerInch);
}

std::uint16_t ParseBcd3(const char* text)
{
    return ParseDecimal(text, 1);
}

std::int32_t Bcd3ToFixed128(std::uint16_t bcd)
{
    const int thousandths =
        Nibble(bcd, 0) * 1000 + Nibble(bcd, 1) * 100 + Nibble(bcd, 2) * 10 + Nibble(bcd, 3);
    return thousandths * 128 / 1000;
}

std::uint16_t Fixed128ToBcd3(std::int32_t fixed)
{
    return FromFormatted(fixed / 128.0, "%1.4g", 1);
}

double StaffScaleForCode(const DocumentSettings& settings, int code)
{
    if (code >= 0 && code < 10)
        return kStaffScalePresets[code];
    return BcdToFixed128(settings.userStaffSizeBcd);
}

double StaffScale128(const DocumentSettings& settings)
{
    return StaffScaleForCode(settings, settings.staffSizeCode);
}

std::int32_t BcdCmToUnits(const DocumentSettings& settings, std::uint16_t centimetres, bool round)
{
    const double units = BcdToDouble(centimetres) * kInchesPerCm * StaffScale128(settings);
    return static_cast<std::int32_t>(round ? std::round(units) : std::trunc(units));
}

// A field's whole part stops growing here, far beyond any font size.
constexpr int kMaxFieldWhole = 100000;

std::int32_t ParseFixed128Field(const char* text)
{
    // Room for ".00" after the 31 characters a field may have.
    char copy[40] = {};
    std::snprintf(copy, sizeof copy, "%.31s", text ? text : "");
    char* point = std::strchr(copy, '.');
    if (!point)
    {
        point = copy + std::strlen(copy);
        *point = '.';
    }
    for (int i = 1; i <= 2; ++i)
        if (point[i] < '0' || point[i] > '9')
            point[i] = '0';
    int whole = 0;
    for (const char* c = copy; c < point; ++c)
        if (*c >= '0' && *c <= '9' && whole < kMaxFieldWhole)
            whole = whole * 10 + (*c - '0');
    const int decimals = (point[1] - '0') * 10 + (point[2] - '0');
    return whole * 128 + (decimals * 128 + 99) / 100;
}
