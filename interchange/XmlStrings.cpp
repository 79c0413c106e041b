// The XML reader's string table: one byte array of zero-terminated strings
// behind a zero byte, addressed by 16-bit offsets. A string equal to the tail
// of a stored one shares its bytes, so equal offsets mean equal texts.
#include "interchange/XmlReader.h"

#include <bit>
#include <cstdlib>
#include <cstring>

namespace
{
XmlStrings gTable = {nullptr, 0};

// Every tail of every stored string, by hash: open addressing over string
// offsets, 0 marking a free slot. The index doubles before it is half full,
// so that a small table's index stays small (and in the cache); the table
// stays below 65536 bytes, so the largest index holds fewer tails than half
// its slots.
constexpr std::uint32_t kFirstIndexSlots = 1u << 12;
constexpr std::uint32_t kMaxIndexSlots = 1u << 17;
std::uint16_t* gIndex = nullptr;
std::uint32_t gIndexSlots = 0;
std::uint32_t gIndexUsed = 0;

// Strings of up to eight bytes (most names and texts of a score), by their
// bytes: a cache in front of the index. A text holds no zero byte, so its
// bytes, zero-padded, tell it from every other such text; 0 is a free entry.
constexpr std::size_t kShortMax = 8;
constexpr std::uint32_t kShortBits = 10;
std::uint64_t gShortKeys[1u << kShortBits];
std::uint16_t gShortOffsets[1u << kShortBits];

static_assert(std::endian::native == std::endian::little, "short keys load bytes little-endian");

// The bytes of a text of 1 to 8 bytes, the first in the lowest byte; two
// overlapping loads rather than a loop.
std::uint64_t ShortKey(const char* text, std::size_t length)
{
    if (length >= 4)
    {
        std::uint32_t head;
        std::uint32_t tail;
        std::memcpy(&head, text, 4);
        std::memcpy(&tail, text + length - 4, 4);
        return head | (std::uint64_t{tail} << (8 * (length - 4)));
    }
    const auto byte = [text](std::size_t i) { return std::uint64_t{static_cast<std::uint8_t>(text[i])}; };
    return byte(0) | byte(length / 2) << (8 * (length / 2)) | byte(length - 1) << (8 * (length - 1));
}

std::uint32_t ShortSlot(std::uint64_t key)
{
    return static_cast<std::uint32_t>((key * 0x9E3779B97F4A7C15ull) >> (64 - kShortBits));
}

// A polynomial hash taken from the end of the text, so that the hashes of
// all tails of a string come out of one pass.
constexpr std::uint64_t kHashFactor = 0x100000001B3ull;

std::uint32_t SlotOf(std::uint64_t hash)
{
    hash ^= hash >> 29;
    hash *= 0xBF58476D1CE4E5B9ull;
    hash ^= hash >> 32;
    return static_cast<std::uint32_t>(hash) & (gIndexSlots - 1);
}

// Powers of kHashFactor: a short text's hash is a sum of independent
// products rather than a chain of dependent ones.
constexpr std::size_t kHashPowers = 32;
struct HashPowers
{
    std::uint64_t of[kHashPowers];
    constexpr HashPowers() : of()
    {
        std::uint64_t power = 1;
        for (std::size_t i = 0; i < kHashPowers; ++i, power *= kHashFactor)
            of[i] = power;
    }
};
constexpr HashPowers kPowers;

std::uint64_t HashOf(const char* text, std::size_t length)
{
    std::uint64_t hash = 0;
    if (length <= kHashPowers)
    {
        for (std::size_t i = 0; i < length; ++i)
            hash += static_cast<std::uint8_t>(text[i]) * kPowers.of[i];
        return hash;
    }
    for (std::size_t i = length; i-- > 0;)
        hash = static_cast<std::uint8_t>(text[i]) + kHashFactor * hash;
    return hash;
}

bool EnsureTable()
{
    if (gTable.bytes)
        return true;
    gIndex = static_cast<std::uint16_t*>(std::calloc(kFirstIndexSlots, sizeof(std::uint16_t)));
    gIndexSlots = kFirstIndexSlots;
    gIndexUsed = 0;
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
    if (offset + length >= gTable.size || gTable.bytes[offset + length] != 0)
        return false;
    const std::uint8_t* stored = gTable.bytes + offset;
    if (length > 16)
        return std::memcmp(stored, text, length) == 0;
    for (std::size_t i = 0; i < length; ++i)
        if (stored[i] != static_cast<std::uint8_t>(text[i]))
            return false;
    return true;
}

// The offset of "text" followed by its zero, which is always the tail of one
// stored string (the first such tail in the table); 0 when there is none.
std::uint16_t FindTail(const char* text, std::size_t length)
{
    if (!gTable.bytes)
        return 0;
    for (std::uint32_t slot = SlotOf(HashOf(text, length));; slot = (slot + 1) & (gIndexSlots - 1))
    {
        const std::uint16_t offset = gIndex[slot];
        if (offset == 0)
            return 0;
        if (SameTail(offset, text, length))
            return offset;
    }
}

// Makes room in the index for count more tails; false when memory ran out.
bool GrowIndex(std::size_t count)
{
    std::uint32_t slots = gIndexSlots;
    while ((gIndexUsed + count) * 2 >= slots && slots < kMaxIndexSlots)
        slots *= 2;
    if (slots == gIndexSlots)
        return true;
    auto* grown = static_cast<std::uint16_t*>(std::calloc(slots, sizeof(std::uint16_t)));
    if (!grown)
        return false;
    std::uint16_t* old = gIndex;
    const std::uint32_t oldSlots = gIndexSlots;
    gIndex = grown;
    gIndexSlots = slots;
    // Each indexed tail is another text, so it goes to its first free slot.
    for (std::uint32_t i = 0; i < oldSlots; ++i)
    {
        const std::uint16_t offset = old[i];
        if (offset == 0)
            continue;
        const char* text = reinterpret_cast<const char*>(gTable.bytes) + offset;
        std::uint32_t slot = SlotOf(HashOf(text, std::strlen(text)));
        while (gIndex[slot] != 0)
            slot = (slot + 1) & (gIndexSlots - 1);
        gIndex[slot] = offset;
    }
    std::free(old);
    return true;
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
        for (std::uint32_t slot = SlotOf(hash);; slot = (slot + 1) & (gIndexSlots - 1))
        {
            const std::uint16_t at = gIndex[slot];
            if (at == 0)
            {
                gIndex[slot] = static_cast<std::uint16_t>(offset + i);
                ++gIndexUsed;
                break;
            }
            if (SameTail(at, text + i, tail))
                break;
        }
    }
}
} // namespace

namespace
{
// Stores a string the table does not hold; its offset, or 0.
std::uint16_t AppendString(const char* text, std::size_t length);
} // namespace

std::uint16_t FindXmlString(const char* text)
{
    if (!text || !*text)
        return 0;
    return FindTail(text, std::strlen(text));
}

std::uint16_t InternXmlString(const char* text)
{
    return text ? InternXmlString(text, std::strlen(text)) : 0;
}

std::uint16_t InternXmlString(const char* text, std::size_t length)
{
    if (!text || length == 0 || !EnsureTable())
        return 0;
    std::uint64_t key = 0;
    std::uint32_t slot = 0;
    if (length <= kShortMax)
    {
        key = ShortKey(text, length);
        slot = ShortSlot(key);
        if (gShortKeys[slot] == key)
            return gShortOffsets[slot];
    }
    std::uint16_t offset = FindTail(text, length);
    if (!offset)
        offset = AppendString(text, length);
    if (offset && key)
    {
        gShortKeys[slot] = key;
        gShortOffsets[slot] = offset;
    }
    return offset;
}

namespace
{
std::uint16_t AppendString(const char* text, std::size_t length)
{
    // The new string replaces the closing empty string, and another follows.
    const std::uint32_t offset = gTable.size - 1;
    const std::uint64_t size = std::uint64_t{gTable.size} + length + 1;
    if (size >= kXmlStringsLimit || !GrowIndex(length))
        return 0;
    auto* grown = static_cast<std::uint8_t*>(std::realloc(gTable.bytes, size));
    if (!grown)
        return 0;
    gTable.bytes = grown;
    std::memcpy(gTable.bytes + offset, text, length);
    gTable.bytes[offset + length] = 0;
    gTable.bytes[size - 1] = 0;
    gTable.size = static_cast<std::uint32_t>(size);
    IndexTails(static_cast<std::uint16_t>(offset), length);
    return static_cast<std::uint16_t>(offset);
}
} // namespace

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
    gIndexSlots = gIndexUsed = 0;
    std::memset(gShortKeys, 0, sizeof gShortKeys);
    gTable.size = 0;
}

std::uint32_t XmlStringsSize()
{
    return gTable.size;
}
