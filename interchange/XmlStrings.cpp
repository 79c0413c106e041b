// The XML reader's string table: one byte array of zero-terminated strings
// behind a zero byte, addressed by 16-bit offsets. A string equal to the tail
// of a stored one shares its bytes, so equal offsets mean equal texts.
#include "interchange/XmlReader.h"

#include <cstdlib>
#include <cstring>

namespace
{
XmlStrings gTable = {nullptr, 0};

bool EnsureTable()
{
    if (gTable.bytes)
        return true;
    gTable.bytes = static_cast<std::uint8_t*>(std::calloc(1, 2));
    if (!gTable.bytes)
        return false;
    gTable.size = 2;
    return true;
}

// The offset of "text" followed by its zero, which is always the tail of one
// stored string; 0 when there is none.
std::uint16_t FindTail(const char* text, std::size_t length)
{
    if (!gTable.bytes)
        return 0;
    const void* at = memmem(gTable.bytes, gTable.size, text, length + 1);
    if (!at)
        return 0;
    return static_cast<std::uint16_t>(static_cast<const std::uint8_t*>(at) - gTable.bytes);
}
} // namespace

std::uint16_t FindXmlString(const char* text)
{
    if (!text || !*text)
        return 0;
    return FindTail(text, std::strlen(text));
}

std::uint16_t InternXmlString(const char* text)
{
    if (!text || !*text || !EnsureTable())
        return 0;
    const std::size_t length = std::strlen(text);
    if (std::uint16_t found = FindTail(text, length))
        return found;
    // The new string replaces the closing empty string, and another follows.
    const std::uint32_t offset = gTable.size - 1;
    const std::uint64_t size = std::uint64_t{gTable.size} + length + 1;
    if (size >= kXmlStringsLimit)
        return 0;
    auto* grown = static_cast<std::uint8_t*>(std::realloc(gTable.bytes, size));
    if (!grown)
        return 0;
    gTable.bytes = grown;
    std::memcpy(gTable.bytes + offset, text, length + 1);
    gTable.bytes[size - 1] = 0;
    gTable.size = static_cast<std::uint32_t>(size);
    return static_cast<std::uint16_t>(offset);
}

const char* XmlStringAt(std::uint32_t offset)
{
    if (!gTable.bytes || offset >= gTable.size)
        return "";
    return reinterpret_cast<const char*>(gTable.bytes) + offset;
}

void FreeXmlStrings()
{
    std::free(gTable.bytes);
    gTable.bytes = nullptr;
    gTable.size = 0;
}

std::uint32_t XmlStringsSize()
{
    return gTable.size;
}
