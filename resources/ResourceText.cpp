/*
 * Decodes compiled dialog, string and accelerator resources from raw bytes into ANSI text and
 * plain records. The readers walk a byte offset through the data and compare it with the size
 * before reading, and the dialog readers share one helper for stepping over variable-length
 * fields. Text is gathered as UTF-16 units and converted at the end. KeyName and EscapedText work
 * on values already decoded and need no resource data.
 */
#include "resources/ResourceText.h"

#include "win/codepage.h"
#include "win/menu.h"
#include "win/messages.h"

namespace ResourceText
{
namespace
{

// Reads the low byte first, one byte at a time, so p need not be aligned: bytes 34 12 give 0x1234.
// The caller checks that two bytes are left.
win::WORD Word(const win::BYTE* p)
{
    return static_cast<win::WORD>(p[0] | (p[1] << 8));
}

std::string Ansi(const std::vector<win::WCHAR>& wide)
{
    if (wide.empty())
        return {};
    // Two bytes per unit is ample for code page 1252. The length is passed explicitly, so no
    // terminator is counted, and a failed conversion gives an empty text.
    std::string out(wide.size() * 2, '\0');
    const int n = win::WideCharToMultiByte(1252, 0, wide.data(), static_cast<int>(wide.size()),
                                           out.data(), static_cast<int>(out.size()), nullptr,
                                           nullptr);
    out.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return out;
}

// Skips a zero-terminated UTF-16 text or an 0xFFFF ordinal; false when cut short.
bool SkipTextOrOrdinal(const win::BYTE* data, win::DWORD size, win::DWORD* at)
{
    if (*at + 2 > size)
        return false;
    // The marker and the ordinal after it take two bytes each. The offset may land exactly on the
    // end, but not beyond it.
    if (Word(data + *at) == 0xFFFF)
    {
        *at += 4;
        return *at <= size;
    }
    while (*at + 2 <= size)
    {
        const win::WORD c = Word(data + *at);
        *at += 2;
        if (c == 0)
            return true;
    }
    return false;
}

} // namespace

std::string DialogCaption(const win::BYTE* data, win::DWORD size)
{
    constexpr win::DWORD kHeader = 26; // version to cy
    // Version 1 followed by 0xFFFF marks the extended template; a plain DLGTEMPLATE is laid out
    // differently and is turned away.
    if (data == nullptr || size < kHeader || Word(data) != 1 || Word(data + 2) != 0xFFFF)
        return {};
    // Menu and window class come before the caption and have to be stepped over, as either may be
    // a text or an ordinal.
    win::DWORD at = kHeader;
    if (!SkipTextOrOrdinal(data, size, &at) || !SkipTextOrOrdinal(data, size, &at))
        return {};
    std::vector<win::WCHAR> wide;
    while (at + 2 <= size && Word(data + at) != 0)
    {
        wide.push_back(static_cast<win::WCHAR>(Word(data + at)));
        at += 2;
    }
    return Ansi(wide);
}

std::vector<std::string> DialogControlClassNames(const win::BYTE* data, win::DWORD size)
{
    constexpr win::DWORD kHeader = 26; // version to cy
    if (data == nullptr || size < kHeader || Word(data) != 1 || Word(data + 2) != 0xFFFF)
        return {};
    const win::DWORD style = Word(data + 12) | (static_cast<win::DWORD>(Word(data + 14)) << 16);
    const unsigned count = Word(data + 16);
    win::DWORD at = kHeader;
    // Menu, class and caption, then the font when the style names one.
    for (int i = 0; i < 3; ++i)
        if (!SkipTextOrOrdinal(data, size, &at))
            return {};
    // DS_SETFONT: point size, weight, italic and character set fill six bytes, then the typeface
    // name follows. Without the bit none of these fields are present.
    if (style & 0x40)
    {
        at += 6;
        if (!SkipTextOrOrdinal(data, size, &at))
            return {};
    }
    std::vector<std::string> names;
    for (unsigned i = 0; i < count; ++i)
    {
        // Each control starts on a 4-byte boundary counted from the start of the template: offset
        // 58 moves to 60, while 60 stays.
        at = (at + 3) & ~win::DWORD{3};
        at += 24; // help id, styles, geometry, id
        if (at + 2 > size)
            return {};
        if (Word(data + at) == 0xFFFF)
        {
            at += 4;
        }
        else
        {
            std::vector<win::WCHAR> wide;
            while (at + 2 <= size && Word(data + at) != 0)
            {
                wide.push_back(static_cast<win::WCHAR>(Word(data + at)));
                at += 2;
            }
            // Steps over the terminator. If the name ran to the end of the data instead, the
            // offset is now past the size and the check after the title fails.
            at += 2;
            const std::string name = Ansi(wide);
            bool seen = false;
            for (const std::string& n : names)
                seen = seen || n == name;
            if (!seen)
                names.push_back(name);
        }
        if (!SkipTextOrOrdinal(data, size, &at) || at + 2 > size)
            return {};
        // After the title comes a byte count and that much creation data; a count of 0 moves on by
        // the two count bytes alone.
        at += 2 + Word(data + at);
    }
    // The last control's creation data is not checked inside the loop, so an overrun there is
    // caught here.
    return at <= size ? names : std::vector<std::string>{};
}

// A block holds 16 strings, each a length in UTF-16 units followed by the text without a
// terminator. An empty slot gives no item but still uses up its id: slot 5 of block 3 has id 2 *
// 16 + 5 = 37. A string that is cut short ends the reading and keeps those before it.
std::vector<StringItem> StringBlockItems(const win::BYTE* data, win::DWORD size, int block)
{
    std::vector<StringItem> out;
    win::DWORD at = 0;
    for (int i = 0; i < 16 && data != nullptr && at + 2 <= size; ++i)
    {
        const win::WORD length = Word(data + at);
        at += 2;
        if (at + 2u * length > size)
            break;
        std::vector<win::WCHAR> wide;
        for (win::WORD k = 0; k < length; ++k)
            wide.push_back(static_cast<win::WCHAR>(Word(data + at + 2u * k)));
        at += 2u * length;
        if (length > 0)
            out.push_back({(block - 1) * 16 + i, Ansi(wide)});
    }
    return out;
}

std::vector<AccelItem> AcceleratorItems(const win::BYTE* data, win::DWORD size)
{
    std::vector<AccelItem> out;
    // An entry takes eight bytes: flags, key, command and padding. Bit 0x80 marks the last entry;
    // it is masked out of the stored flags and ends the loop after that entry has been added.
    for (win::DWORD at = 0; data != nullptr && at + 8 <= size; at += 8)
    {
        const win::WORD flags = Word(data + at);
        out.push_back({static_cast<win::BYTE>(flags & 0x7F), Word(data + at + 2), Word(data + at + 4)});
        if (flags & 0x80)
            break;
    }
    return out;
}

std::string KeyName(win::BYTE flags, win::WORD key)
{
    std::string out;
    if (flags & win::FCONTROL)
        out += "Ctrl+";
    if (flags & win::FSHIFT)
        out += "Shift+";
    if (flags & win::FALT)
        out += "Alt+";
    // Without FVIRTKEY the key is a character code, so the names of virtual keys do not apply.
    if (!(flags & win::FVIRTKEY))
        return out + std::string(1, static_cast<char>(key));
    struct Named
    {
        int key;
        const char* name;
    };
    static const Named kNames[] = {
        {win::VK_BACK, "Backspace"}, {win::VK_TAB, "Tab"},      {win::VK_RETURN, "Enter"},
        {win::VK_ESCAPE, "Esc"},     {win::VK_SPACE, "Space"},  {win::VK_PRIOR, "PgUp"},
        {win::VK_NEXT, "PgDn"},      {win::VK_END, "End"},      {win::VK_HOME, "Home"},
        {win::VK_LEFT, "Left"},      {win::VK_UP, "Up"},        {win::VK_RIGHT, "Right"},
        {win::VK_DOWN, "Down"},      {win::VK_INSERT, "Ins"},   {win::VK_DELETE, "Del"},
        {win::VK_ADD, "+"},          {win::VK_OEM_PLUS, "+"},   {win::VK_SUBTRACT, "-"},
        {win::VK_OEM_MINUS, "-"},
    };
    for (const Named& n : kNames)
        if (n.key == key)
            return out + n.name;
    // Function keys have consecutive codes, so F5 is 116 - 112 + 1 = 5.
    if (key >= win::VK_F1 && key <= win::VK_F12)
        return out + "F" + std::to_string(key - win::VK_F1 + 1);
    // Virtual key codes of digits and capital letters equal their ASCII codes. Other keys fall
    // through to their number, as "#124" for F13.
    if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z'))
        return out + std::string(1, static_cast<char>(key));
    return out + "#" + std::to_string(key);
}

// Each character is handled once, so a backslash already in the text is doubled and stays distinct
// from one added here.
std::string EscapedText(const std::string& text)
{
    std::string out;
    for (char c : text)
    {
        switch (c)
        {
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        default: out += c; break;
        }
    }
    return out;
}

} // namespace ResourceText
