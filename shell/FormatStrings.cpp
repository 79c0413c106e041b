/*
 * Loads printf formats from the string table and accepts a translation only when its arguments
 * fit. FormatConversions reduces a format to a list of argument codes, FormatConversionsMatch
 * compares two lists, and LoadUiFormat uses them to choose the text and again to check the copy in
 * the caller's buffer.
 */
#include "shell/FormatStrings.h"

#include "shell/Translation.h"
#include "shell/UserInterfaceServices.h"
#include "win/resource.h"

#include <cstdio>
#include <cstring>

bool FormatConversions(const char* format, std::string* codes)
{
    if (!format)
        return false;
    std::string out;
    for (const char* p = format; *p; ++p)
    {
        if (*p != '%')
            continue;
        ++p;
        if (*p == '%')
            continue;
        while (*p && std::strchr("-+ #0", *p))
            ++p;
        // Reads a width or a precision. A star takes an argument of its own, so "%-5.*ld" yields
        // "*,ld,".
        const auto count = [&](void)
        {
            if (*p == '*')
            {
                out += "*,";
                ++p;
                return;
            }
            while (*p >= '0' && *p <= '9')
                ++p;
        };
        count();
        if (*p == '$')
            return false;
        if (*p == '.')
        {
            ++p;
            count();
        }
        std::string length;
        while (*p && std::strchr("hlLqjzt", *p))
            length += *p++;
        // The end is tested first because strchr also finds the terminator. A lone "%" at the end
        // is refused here, before the loop could step past it.
        if (!*p || !std::strchr("diouxXeEfFgGaAcspn", *p) || *p == 'n')
            return false;
        char type = *p;
        // Conversions that read the same kind of argument count as one.
        if (std::strchr("iouxX", type))
            type = 'd';
        else if (std::strchr("eEfFgGaA", type))
            type = 'f';
        out += length + type + ",";
    }
    if (codes)
        *codes = out;
    return true;
}

bool FormatConversionsMatch(const char* english, const char* translated)
{
    std::string a;
    std::string b;
    return FormatConversions(english, &a) && FormatConversions(translated, &b) && a == b;
}

int LoadUiFormat(int id, char* buffer, std::size_t size)
{
    if (!buffer || size == 0)
        return 0;
    buffer[0] = '\0';
    char english[1024];
    if (id < 0 || id > 0xFFFF ||
        win::LoadString(nullptr, static_cast<win::UINT>(id), english, sizeof english) <= 0)
        return 0;
    const char* chosen = english;
    if (TranslationActive())
    {
        const char* translated = TranslateText(english);
        if (FormatConversionsMatch(english, translated))
            chosen = translated;
    }
    if (!FormatConversions(chosen, nullptr))
        return 0;
    // With a size of 8, "Page %d of %d" is cut to "Page %d"; its list "d," differs from "d,d,", so
    // the result is 0 and an empty buffer.
    std::snprintf(buffer, size, "%s", chosen);
    // A cut text must not end in half a conversion.
    if (!FormatConversionsMatch(chosen, buffer))
    {
        buffer[0] = '\0';
        return 0;
    }
    return static_cast<int>(std::strlen(buffer));
}
