// The XML reader's string table: one byte array of zero-terminated strings
// behind a zero byte, addressed by 16-bit offsets. A string equal to the tail
// of a stored one shares its bytes, so equal offsets mean equal texts.
#include "interchange/XmlReader.h"

#include <cstdlib>
#include <cstring>

namespace
{
XmlStrings gTable = {nullptr, 0};

// Every tail of every stored string, by hash: open addressing over string
// offsets, 0 marking a free slot. The table stays below 65536 bytes, so it
// holds fewer tails than half the slots.
constexpr std::uint32_t kIndexSlots = 1u << 17;
std::uint16_t* gIndex = nullptr;

// A polynomial hash taken from the end of the text, so that the hashes of
// all tails of a string come out of one pass.
constexpr std::uint64_t kHashFactor = 0x100000001B3ull;

std::uint32_t SlotOf(std::uint64_t hash)
{
    hash ^= hash >> 29;
    hash *= 0xBF58476D1CE4E5B9ull;
    hash ^= hash >> 32;
    return static_cast<std::uint32_t>(hash) & (kIndexSlots - 1);
}

std::uint64_t HashOf(const char* text, std::size_t length)
{
    std::uint64_t hash = 0;
    for (std::size_t i = length; i-- > 0;)
        hash = static_cast<std::uint8_t>(text[i]) + kHashFactor * hash;
    return hash;
}

bool EnsureTable()
{
    if (gTable.bytes)
        return true;
    gIndex = static_cast<std::uint16_t*>(std::calloc(kIndexSlots, sizeof(std::uint16_t)));
    gTable.bytes = static_cast<std::uint8_t*>(std::calloc(1, 2));
    if (!gTable.bytes || !gIndex)
    {
        std::free(gIndex);
        std::free(gTable.bytes);
        gIndex = nullptr;
        gTable.bytes = nullptr;
        return false;
    }
    gTable.size = 2;
    return true;
}

bool SameTail(std::uint16_t offset, const char* text, std::size_t length)
{
    return offset + length < gTable.size && gTable.bytes[offset + length] == 0 &&
           std::memcmp(gTable.bytes + offset, text, length) == 0;
}

// The offset of "text" followed by its zero, which is always the tail of one
// stored string (the first such tail in the table); 0 when there is none.
std::uint16_t FindTail(const char* text, std::size_t length)
{
    if (!gTable.bytes)
        return 0;
    for (std::uint32_t slot = SlotOf(HashOf(text, length));; slot = (slot + 1) & (kIndexSlots - 1))
    {
        const std::uint16_t offset = gIndex[slot];
        if (offset == 0)
            return 0;
        if (SameTail(offset, text, length))
            return offset;
    }
}

// Indexes the tails of the string stored at offset; a tail already indexed
// keeps its earlier offset.
void IndexTails(std::uint16_t offset, std::size_t length)
{
    const char* text = reinterpret_cast<const char*>(gTable.bytes) + offset;
    std::uint64_t hash = 0;
    for (std::size_t i = length; i-- > 0;)
    {
        hash = static_cast<std::uint8_t>(text[i]) + kHashFactor * hash;
        const std::size_t tail = length - i;
        for (std::uint32_t slot = SlotOf(hash);; slot = (slot + 1) & (kIndexSlots - 1))
        {
            const std::uint16_t at = gIndex[slot];
            if (at == 0)
            {
                gIndex[slot] = static_cast<std::uint16_t>(offset + i);
                break;
            }
            if (SameTail(at, text + i, tail))
                break;
        }
    }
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
    IndexTails(static_cast<std::uint16_t>(offset), length);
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
    std::free(gIndex);
    gTable.bytes = nullptr;
    gIndex = nullptr;
    gTable.size = 0;
}

std::uint32_t XmlStringsSize()
{
    return gTable.size;
}
