#pragma once
// The dictionary's lookup of an English text, over any table sorted by the
// unsigned bytes of its English texts. No state, no allocation.
#include <cstdint>

namespace lexivel
{

constexpr int kLanguageTotal = 5;
constexpr int kLookupBufferSize = 1024;

// The English text, then its translations in language order; a missing
// translation is null. Texts are Windows-1252.
struct DictEntry
{
    const char* text[1 + kLanguageTotal];
};

// strcmp on unsigned bytes.
inline int CompareUnsigned(const char* a, const char* b)
{
    const auto* x = reinterpret_cast<const unsigned char*>(a);
    const auto* y = reinterpret_cast<const unsigned char*>(b);
    while (*x && *x == *y)
    {
        ++x;
        ++y;
    }
    return static_cast<int>(*x) - static_cast<int>(*y);
}

// The first four bytes as a big-endian number; bytes behind the end count
// as zero.
inline std::uint32_t SearchKey(const char* text)
{
    std::uint32_t key = 0;
    bool ended = false;
    for (int i = 0; i < 4; ++i)
    {
        // Nothing is read past the terminating zero.
        const unsigned byte = ended ? 0u : static_cast<unsigned char>(text[i]);
        ended = byte == 0;
        key = (key << 8) | byte;
    }
    return key;
}

// Blanks and control characters, cut from the end of a looked-up text.
// Bytes of 0x80 and above (the no-break space among them) are kept.
constexpr bool IsTrailingBlank(unsigned char byte) { return byte >= 1 && byte <= 32; }

// The translation of `english` into `language` (0 to 4, checked by the
// caller), or null: for a text of 1024 bytes or more, one that is not in the
// table once its trailing blanks are cut, or an entry without a translation
// in that language.
inline const char* LookupDictEntry(const DictEntry* table, int count, int language,
                                   const char* english)
{
    if (!english || !table || count <= 0)
        return nullptr;
    int length = 0;
    while (english[length] != '\0')
        if (++length >= kLookupBufferSize)
            return nullptr;

    char copy[kLookupBufferSize];
    copy[0] = copy[1] = copy[2] = copy[3] = '\0';
    for (int i = 0; i <= length; ++i)
        copy[i] = english[i];
    while (length > 0 && IsTrailingBlank(static_cast<unsigned char>(copy[length - 1])))
        copy[--length] = '\0';

    const std::uint32_t key = SearchKey(copy);
    int low = 0;
    int high = count - 1;
    while (low <= high)
    {
        const int middle = (low + high) / 2;
        const std::uint32_t entryKey = SearchKey(table[middle].text[0]);
        if (key < entryKey)
        {
            high = middle - 1;
            continue;
        }
        if (key > entryKey)
        {
            low = middle + 1;
            continue;
        }
        // Same first four bytes: walk from here towards the text.
        int at = middle;
        int order = CompareUnsigned(copy, table[at].text[0]);
        const int step = order < 0 ? -1 : 1;
        while (order != 0)
        {
            at += step;
            if (at < 0 || at >= count)
                return nullptr;
            order = CompareUnsigned(copy, table[at].text[0]);
            if (order != 0 && (order < 0) != (step < 0))
                return nullptr;
        }
        return table[at].text[1 + language];
    }
    return nullptr;
}

} // namespace lexivel
