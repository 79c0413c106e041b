/*
 * Moves decimal and integer values between dialog fields and numbers, and steps them when an
 * up-down arrow is pressed. The step functions keep no value of their own: they find the edit
 * field from the up-down's id, read its current text, change it and write it back. The decimal
 * readers parse seven characters at most and report separately whether the text was acceptable, so
 * a caller gets a number even from a refused text. StepDecimalText does the decimal arithmetic on
 * digits, without floating point.
 */
#include "shell/MeasurementFields.h"

#include "shell/DialogUtilities.h"
#include "shell/UserInterfaceServices.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{

// Messages of the up-down class.
constexpr win::UINT kUpDownSetBase = win::WM_USER + 109;
constexpr win::UINT kUpDownSetRange32 = win::WM_USER + 111;
constexpr win::UINT kUpDownSetPos32 = win::WM_USER + 113;
constexpr win::UINT kEditSetSel = 0x00B1;

void Beep()
{
    win::MessageBeep(0x10);
}

int ControlId(win::HWND window)
{
    return window ? static_cast<int>(win::GetWindowLong(window, win::GWL_ID)) : 0;
}

} // namespace

void SetDialogBcd(win::HWND dialog, int id, std::uint16_t bcd)
{
    char text[8];
    win::SetDlgItemText(dialog, id, FormatBcd(bcd, text, sizeof text));
}

namespace
{
// The field's text for a parse of its first seven characters; *valid also
// refuses a text longer than that, which the parse would cut short.
std::string FieldText(win::HWND dialog, int id, int wholeDigits, bool* valid)
{
    constexpr std::size_t kParsed = 7;
    char text[64] = {};
    // The buffer holds far more than the seven parsed characters, so an overlong text is noticed
    // here and not silently cut by the read.
    win::GetDlgItemText(dialog, id, text, sizeof text);
    const std::size_t length = std::strlen(text);
    if (valid)
        *valid = length <= kParsed && IsBcdText(text, wholeDigits);
    return std::string(text, std::min(length, kParsed));
}
} // namespace

std::uint16_t GetDialogBcd(win::HWND dialog, int id, bool* valid)
{
    return ParseBcd(FieldText(dialog, id, 2, valid).c_str());
}

void SetDialogBcd3(win::HWND dialog, int id, std::uint16_t bcd3)
{
    char text[8];
    // One hexadecimal digit of bcd3 becomes one character, the top one being the whole part:
    // 0x1250 gives "1.250".
    std::snprintf(text, sizeof text, "%c.%c%c%c", '0' + (bcd3 >> 12 & 15), '0' + (bcd3 >> 8 & 15),
                  '0' + (bcd3 >> 4 & 15), '0' + (bcd3 & 15));
    win::SetDlgItemText(dialog, id, text);
}

std::uint32_t GetDialogBcd3(win::HWND dialog, int id, bool* valid)
{
    const std::uint16_t bcd3 = ParseBcd3(FieldText(dialog, id, 1, valid).c_str());
    // Cut to 16 bits and widened as unsigned before the shift, so that the value fills just the
    // high half and leaves bcd3 intact in the low one.
    const auto fixed = static_cast<std::uint16_t>(Bcd3ToFixed128(bcd3));
    return static_cast<std::uint32_t>(fixed) << 16 | bcd3;
}

win::HWND InitSpinField(win::HWND dialog, int editId, int lower, int upper, int value, bool focus)
{
    win::SendDlgItemMessage(dialog, editId - 1, kUpDownSetBase, 10, 0);
    // The range goes in before the position, because the control fits a new position to the range
    // it has at that moment.
    win::SendDlgItemMessage(dialog, editId - 1, kUpDownSetRange32, static_cast<win::WPARAM>(lower),
                            upper);
    win::SendDlgItemMessage(dialog, editId - 1, kUpDownSetPos32, 0, value & 0xFFFF);
    win::SetDlgItemInt(dialog, editId, static_cast<win::UINT>(value), win::FALSE);
    win::SendDlgItemMessage(dialog, editId, kEditSetSel, 0, -1);
    const win::HWND edit = win::GetDlgItem(dialog, editId);
    if (focus && edit)
        win::SetFocus(edit);
    return edit;
}

int StepSpinFieldLimited(win::HWND dialog, win::HWND upDown, bool down, int lower,
                         bool warnAtLower, int upper)
{
    const int edit = ControlId(upDown) + 1;
    const int candidate = DlgItemNumber(dialog, edit) + (down ? -1 : 1);
    // A refused step returns the bound but doesn't write the field: with upper 10 and a typed 50,
    // the caller gets 10 while the field still shows 50.
    if (candidate > upper)
    {
        Beep();
        return upper;
    }
    // Clears an "Invalid value" left by an earlier step, before this one may show it again.
    SetStatusText(0, "");
    if (warnAtLower && candidate == lower)
    {
        Beep();
        SetDlgItemNumber(dialog, edit, candidate);
        char text[64] = {};
        LoadUiString(kInvalidValueString, text, sizeof text);
        SetStatusText(0, text);
        return candidate;
    }
    if (candidate >= lower)
    {
        SetDlgItemNumber(dialog, edit, candidate);
        return candidate;
    }
    Beep();
    return lower;
}

int StepSpinField(win::HWND dialog, win::HWND upDown, bool down)
{
    const int edit = ControlId(upDown) + 1;
    const int value = DlgItemNumber(dialog, edit) + (down ? -1 : 1);
    SetDlgItemNumber(dialog, edit, value);
    return value;
}

int StepSpinFieldNonNegative(win::HWND dialog, win::HWND upDown, bool down)
{
    const int edit = ControlId(upDown) + 1;
    // Unlike StepSpinFieldLimited, a refused step still writes the field: from 0 down, the
    // candidate -1 becomes 0 and is written back.
    int value = DlgItemNumber(dialog, edit) + (down ? -1 : 1);
    if (value < 0)
    {
        value = 0;
        Beep();
    }
    SetDlgItemNumber(dialog, edit, value);
    return value;
}

void StepDecimalField(win::HWND dialog, win::HWND upDown, bool down)
{
    const int upDownId = ControlId(upDown);
    // Both arrow pairs lead to one field by parity: up-downs 100 and 101 both give field 102, so
    // the field's id must be even.
    const bool wholeArrow = upDownId % 2 == 0;
    const int field = upDownId + (wholeArrow ? 2 : 1);
    char text[24] = {};
    // Seven characters at most are read into 24 bytes, which leaves room for growth, as when 99.99
    // steps up to 100.00.
    win::GetDlgItemText(dialog, field, text, 8);
    StepDecimalText(wholeArrow ? 1 : 0, text, sizeof text, down ? -1 : 1, 0, 2, false, false);
    win::SetDlgItemText(dialog, field, text);
    const win::HWND control = win::GetDlgItem(dialog, field);
    win::InvalidateRect(control, nullptr, win::TRUE);
    win::UpdateWindow(control);
}

void StepDecimalText(int mode, char* text, std::size_t size, int step, int limit, int digits,
                     bool commaSeparates, bool bareFraction)
{
    constexpr int kMostDigits = 3;
    digits = digits < 1 ? 1 : digits > kMostDigits ? kMostDigits : digits;
    int whole = 0;
    char fraction[kMostDigits + 1] = {};
    for (int i = 0; i < digits; ++i)
        fraction[i] = '0';
    const char* rest = nullptr;
    // A leading separator means a whole part of 0; here a comma counts whatever commaSeparates
    // says.
    if (text[0] == '.' || text[0] == ',')
        rest = text + 1;
    else
    {
        char* end = nullptr;
        whole = static_cast<int>(std::strtol(text, &end, 10));
        const bool separator = *end == '.' || (commaSeparates && *end == ',');
        // Without a separator, rest points at the terminator and the fraction stays all zeros.
        rest = separator ? end + 1 : end + std::strlen(end);
    }
    // Missing digits stay 0 and surplus ones are dropped without rounding: for two digits, "1.5"
    // gives 50 and "1.259" gives 25.
    for (int i = 0; i < digits && rest[i]; ++i)
        fraction[i] = rest[i] >= '0' && rest[i] <= '9' ? rest[i] : '0';
    const auto all = [&](char c) {
        for (int i = 0; i < digits; ++i)
            if (fraction[i] != c)
                return false;
        return true;
    };
    if (mode == 1)
    {
        if (whole + step < limit)
            return;
        whole += step;
    }
    else if (step > 0)
    {
        // Trailing nines turn to 0 and carry left: 1.09 becomes 1.10. If all were nines, i ends at
        // -1 and the whole part takes the carry: 1.99 becomes 2.00.
        int i = digits - 1;
        for (; i >= 0 && fraction[i] == '9'; --i)
            fraction[i] = '0';
        if (i < 0)
            ++whole;
        else
            ++fraction[i];
    }
    else if (step < 0)
    {
        // An all-zero fraction borrows from the whole part: 2.00 becomes 1.99, while 0.00 stays at
        // limit 0.
        if (all('0'))
        {
            if (whole <= limit)
                return;
            --whole;
            for (int i = 0; i < digits; ++i)
                fraction[i] = '9';
        }
        else
        {
            int i = digits - 1;
            // Needs no test of i, since the branch above has taken the all-zero case and some
            // digit here is not 0: 1.10 becomes 1.09.
            for (; fraction[i] == '0'; --i)
                fraction[i] = '9';
            --fraction[i];
        }
    }
    if (bareFraction && mode == 0 && whole == 0)
        std::snprintf(text, size, ".%s", fraction);
    else
        std::snprintf(text, size, "%d.%s", whole, fraction);
}
