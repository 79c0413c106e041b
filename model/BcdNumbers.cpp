/*
 * Packs decimal numbers into 16 bits, four bits to a digit, and converts them between text,
 * doubles, 1/128 units and centimetres at a staff scale. Text becomes digits in ParseDecimal, and
 * doubles take the same path, since FromFormatted prints them first and parses the print. The way
 * back reads the digits as one integer, in hundredths or thousandths, before scaling. Conversions
 * to and from layout units also depend on the staff size in the settings passed in.
 */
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

// Index 0 is the highest digit: of 0x1250, index 1 gives 2.
int Nibble(std::uint16_t bcd, int index)
{
    return bcd >> (12 - 4 * index) & 15;
}

// The place values of a Bcd4 or Bcd3 text, digit characters minus '0'
// combined by OR into the low 16 bits; non-digits overlap their neighbours.
std::uint16_t ParseDecimal(const char* text, int integerDigits)
{
    if (!text || !*text)
        return 0;
    const int length = static_cast<int>(std::strlen(text));
    int separator = -1;
    for (int i = 0; i < length; ++i)
        if (text[i] == '.' || text[i] == ',')
        {
            separator = i;
            break;
        }
    const int fractionDigits = 4 - integerDigits;
    int chars[4];
    for (int& c : chars)
        c = '0';
    // Digits are placed by their distance from the separator: "12.5" has its units at index 1 and
    // gives 1, 2, 5, 0, thus 0x1250.
    const int unitsAt = separator >= 0 ? separator - 1 : length - 1;
    for (int i = 0; i < integerDigits; ++i)
    {
        const int at = unitsAt - i;
        if (at >= 0)
            chars[integerDigits - 1 - i] = static_cast<unsigned char>(text[at]);
    }
    if (separator >= 0)
        for (int i = 0; i < fractionDigits; ++i)
        {
            const int at = separator + 1 + i;
            if (at >= 6 || at >= length)
                break;
            chars[integerDigits + i] = static_cast<unsigned char>(text[at]);
        }
    int value = 0;
    // A blank minus '0' is -16; in the first place its shift leaves the low 16 bits at 0, so " 1",
    // as "%2.4g" prints 1, still reads 0x0100.
    for (int i = 0; i < 4; ++i)
        value |= static_cast<int>(static_cast<unsigned>(chars[i] - '0') << (12 - 4 * i));
    return static_cast<std::uint16_t>(value & 0xFFFF);
}

std::uint16_t FromFormatted(double value, const char* format, int integerDigits)
{
    // Negated so that NaN returns 0 too, along with negative and tiny values; from 0.0005 up, %g
    // still prints small numbers without an exponent.
    if (!(value >= 0.0005))
        return 0;
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    text[5] = '\0';
    return ParseDecimal(text, integerDigits);
}
} // namespace

const char* FormatFixed128(std::int16_t value, char* buffer, std::size_t size)
{
    if (!buffer || size == 0)
        return buffer;
    const int whole = value >> 7;
    const int fraction = value - whole * 128;
    char digits[8];
    std::snprintf(digits, sizeof digits, "%03d", fraction * 1000 / 128);
    // Cuts thousandths to hundredths without rounding: 65 of 128 gives 507, thus "50".
    digits[2] = '\0';
    std::snprintf(buffer, size, "%d.%s", whole, digits);
    return buffer;
}

std::int32_t ParseFixed128(const char* text)
{
    if (!text)
        return 0;
    int whole = 0;
    char fraction[32] = {};
    if (*text == '.' || *text == ',')
        std::sscanf(text, ".%31[^\n]", fraction);
    else
        std::sscanf(text, "%d.%31[^\n]", &whole, fraction);
    int digits = 0;
    int value = 0;
    while (digits < 2 && fraction[digits] >= '0' && fraction[digits] <= '9')
        value = value * 10 + (fraction[digits++] - '0');
    // Only the whole part carries the sign, so "-1.5" gives -128 + 64 = -64. With two decimals,
    // "1.10" gives 128 + 12 + 1 = 141, which shows as "1.10" again; 140 would show as "1.09".
    std::int32_t result = whole * 128;
    if (digits == 1)
        result += value * 128 / 10;
    else if (digits == 2)
        result += value * 128 / 100 + 1;
    return result;
}

char* FormatFixed128Aligned(std::int32_t value, char* buffer, std::size_t size, int width)
{
    if (!buffer || size == 0)
        return buffer;
    const long magnitude = value < 0 ? -static_cast<long>(value) : value;
    const long hundredths = (magnitude % 128) * 100 / 128 + (magnitude / 128) * 100;
    char text[32];
    std::snprintf(text, sizeof text, "%ld.%02ld", hundredths / 100, hundredths % 100);
    const int k = width < 5 ? width : 5;
    const int wholeLength = static_cast<int>(std::strchr(text, '.') - text);
    char out[48];
    if (wholeLength < k)
    {
        // With width 3, "1.50" starts at index 2 and its point lands at 3. As k is at most 5 and
        // the whole part has at least one digit, five blanks cover the gap.
        std::memset(out, ' ', 5);
        std::snprintf(out + (k - wholeLength), sizeof out - 5, "%s", text);
    }
    else
        std::snprintf(out, sizeof out, "%s", text);
    std::snprintf(buffer, size, "%s", out);
    return buffer;
}

bool IsBcdText(const char* text, int wholeDigits)
{
    if (!text)
        return false;
    while (*text == ' ')
        ++text;
    int whole = 0;
    for (; *text >= '0' && *text <= '9'; ++text)
        ++whole;
    int fraction = 0;
    if (*text == '.' || *text == ',')
        for (++text; *text >= '0' && *text <= '9'; ++text)
            ++fraction;
    while (*text == ' ')
        ++text;
    // At least one digit is needed, so "." and blanks alone fail, while ".5" and "5." pass.
    return *text == '\0' && whole + fraction > 0 && whole <= wholeDigits &&
           fraction <= 4 - wholeDigits;
}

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
    // 12.50 is 1250 hundredths and gives 1600; the rest of a unit is cut, so 0.10 gives 12.
    const int hundredths =
        Nibble(bcd, 0) * 1000 + Nibble(bcd, 1) * 100 + Nibble(bcd, 2) * 10 + Nibble(bcd, 3);
    return hundredths * 128 / 100;
}

std::uint16_t DoubleToBcd(double value)
{
    // The print rounds to four significant digits, then ParseDecimal cuts after two decimals:
    // 12.346 gives 12.35, but 2.346 gives 2.34. The value has to print below 100, as only two
    // whole digits are kept.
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

std::uint16_t UnitsToBcdCm(const DocumentSettings& settings, std::int32_t units)
{
    const double scale = StaffScale128(settings);
    // A user staff size of 0 gives scale 0, which must not reach the division.
    if (!(scale > 0))
        return 0;
    return DoubleToBcd(units * kCmPerInchExact / scale);
}

void BcdRectToUnits(win::RECT* out, const DocumentSettings& settings, const std::uint32_t bcd[4])
{
    if (!out || !bcd)
        return;
    out->left = BcdCmToUnits(settings, static_cast<std::uint16_t>(bcd[0]), true);
    out->top = BcdCmToUnits(settings, static_cast<std::uint16_t>(bcd[1]), false);
    out->right = BcdCmToUnits(settings, static_cast<std::uint16_t>(bcd[2]), true);
    out->bottom = BcdCmToUnits(settings, static_cast<std::uint16_t>(bcd[3]), true);
}

namespace
{
void ConvertMargins(std::uint32_t margins[4], double factor)
{
    if (!margins)
        return;
    // The two factors are not exact reciprocals, yet 1.00 inch gives 2.54 and comes back as 1.00,
    // since 0.999998 prints as 1 in four digits.
    for (int i = 0; i < 4; ++i)
        margins[i] = DoubleToBcd(BcdToDouble(static_cast<std::uint16_t>(margins[i])) * factor);
}
} // namespace

void MarginsInchToCm(std::uint32_t margins[4])
{
    ConvertMargins(margins, kCmPerInch);
}

void MarginsCmToInch(std::uint32_t margins[4])
{
    ConvertMargins(margins, kInchesPerCm);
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
    // With one whole digit, four significant digits leave three decimals: 161 / 128 = 1.2578
    // prints as "1.258".
    return FromFormatted(fixed / 128.0, "%1.4g", 1);
}

double StaffScaleForCode(const DocumentSettings& settings, int code)
{
    // Other codes, negative ones too, take the user size: 24.00 gives 3072, the same as preset 9.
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
    // At 3072 units an inch, 2.54 cm comes to 3071.99, which rounds to 3072 but truncates to 3071.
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
    // Non-digits are passed over, signs included, so "-2.00" reads as 2.00. The limit is tested
    // before a digit is added, so whole stays at or below 999999 and whole * 128 fits in 32 bits.
    for (const char* c = copy; c < point; ++c)
        if (*c >= '0' && *c <= '9' && whole < kMaxFieldWhole)
            whole = whole * 10 + (*c - '0');
    const int decimals = (point[1] - '0') * 10 + (point[2] - '0');
    // For "9.61", (61 * 128 + 99) / 100 is 79, which makes 1231. Rounding up lets
    // FormatFixed128Aligned, which cuts, show 9.61 again.
    return whole * 128 + (decimals * 128 + 99) / 100;
}
