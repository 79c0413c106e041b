/*
 * Converts between code pages and UTF-16, with UTF-32 as the step between. MultiByteToWideChar
 * runs Decode and then AppendUtf16; WideCharToMultiByte runs FromUtf16 and then EncodeChar for
 * each character. Windows-1252, the symbol page and UTF-8 are handled by hand, the other pages by
 * iconv descriptors cached for each thread. Bad input becomes kReplacement and a false result, and
 * the two outer functions decide by their flags whether that fails the call.
 */
#include "win/codepage.h"

#include "codepageconv.h"
#include "win/fonts.h"

#include <iconv.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>

namespace win
{
namespace codepage
{
namespace
{

// The system pages are fixed here and do not follow the host's locale.
constexpr UINT kAnsiCodePage = 1252;
constexpr UINT kOemCodePage = 437;
constexpr UINT kMacCodePage = 10000;

// 0x80-0x9F of Windows-1252; the five bytes it leaves undefined map to the C1
// controls of the same value, as the system's own converter does.
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Null means that iconv does not serve the page. 1252 is absent because Decode and EncodeChar
// treat it by table; Supported adds it, UTF-8 and the symbol page itself.
const char* IconvName(UINT cp)
{
    switch (cp)
    {
    case 437:
        return "CP437";
    case 874:
        return "CP874";
    case 932:
        return "CP932";
    case 936:
        return "CP936";
    case 949:
        return "CP949";
    case 950:
        return "CP950";
    case 1250:
        return "CP1250";
    case 1251:
        return "CP1251";
    case 1253:
        return "CP1253";
    case 1254:
        return "CP1254";
    case 1255:
        return "CP1255";
    case 1256:
        return "CP1256";
    case 1257:
        return "CP1257";
    case 1258:
        return "CP1258";
    case 1361:
        return "JOHAB";
    case 10000:
        return "MACINTOSH";
    default:
        return nullptr;
    }
}

struct IconvCloser
{
    void operator()(void* cd) const
    {
        if (cd)
            iconv_close(static_cast<iconv_t>(cd));
    }
};
using IconvHandle = std::unique_ptr<void, IconvCloser>;

// iconv descriptors carry state, so each thread keeps its own.
iconv_t Converter(UINT cp, bool toUnicode)
{
    // The two directions of a page need separate descriptors, so the direction is part of the key.
    // The handles close when the thread ends.
    thread_local std::map<std::pair<UINT, bool>, IconvHandle> cache;
    const auto key = std::make_pair(cp, toUnicode);
    auto it = cache.find(key);
    if (it == cache.end())
    {
        const char* name = IconvName(cp);
        iconv_t cd = reinterpret_cast<iconv_t>(-1);
        // Naming the byte order keeps a byte order mark out of the output and matches how
        // ReadUtf32 and EncodeChar lay out the four bytes.
        if (name)
            cd = toUnicode ? iconv_open("UTF-32LE", name) : iconv_open(name, "UTF-32LE");
        // iconv_open reports failure as -1, which must not reach iconv_close. It is stored as
        // null, so the failure is remembered and not tried again, and turned back into -1 on
        // return.
        IconvHandle handle(cd == reinterpret_cast<iconv_t>(-1) ? nullptr : cd);
        it = cache.emplace(key, std::move(handle)).first;
    }
    return it->second ? static_cast<iconv_t>(it->second.get()) : reinterpret_cast<iconv_t>(-1);
}

// Runs one complete unit through a fresh converter state, flushing anything it
// holds back (CP1258 waits for combining marks).
bool ConvertUnit(iconv_t cd, const char* in, size_t inLen, char* out, size_t& outLen)
{
    // A call without buffers resets the descriptor, so nothing left from an earlier unit, even a
    // failed one, colours this one.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* src = const_cast<char*>(in);
    size_t srcLeft = inLen;
    char* dst = out;
    size_t dstLeft = outLen;
    // Input left over means that the unit was incomplete, which counts as a failure.
    if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) == static_cast<size_t>(-1) || srcLeft != 0)
        return false;
    if (iconv(cd, nullptr, nullptr, &dst, &dstLeft) == static_cast<size_t>(-1))
        return false;
    // On entry outLen is the room in out, on success the bytes written. After a failure it still
    // holds the room, so it must not be read as a length.
    outLen = outLen - dstLeft;
    return true;
}

// Appends one code point for each sequence and goes on after errors. For E2 82 AC the lead gives
// 0x02, then 0x82 and finally 0x20AC, the euro sign. min is the smallest value that needs this
// length, so overlong forms such as C0 80 are refused.
bool DecodeUtf8(std::string_view bytes, std::u32string& out)
{
    bool ok = true;
    size_t i = 0;
    while (i < bytes.size())
    {
        const auto b = static_cast<unsigned char>(bytes[i]);
        int extra = 0;
        char32_t ch = 0;
        char32_t min = 0;
        if (b < 0x80)
        {
            ch = b;
        }
        else if ((b & 0xE0) == 0xC0)
        {
            extra = 1, ch = b & 0x1F, min = 0x80;
        }
        else if ((b & 0xF0) == 0xE0)
        {
            extra = 2, ch = b & 0x0F, min = 0x800;
        }
        else if ((b & 0xF8) == 0xF0)
        {
            extra = 3, ch = b & 0x07, min = 0x10000;
        }
        else
        {
            // A continuation byte without a lead, or a byte from F8 up, gives one replacement on
            // its own.
            out.push_back(kReplacement), ok = false, ++i;
            continue;
        }
        size_t j = 1;
        for (; j <= static_cast<size_t>(extra); ++j)
        {
            if (i + j >= bytes.size() || (static_cast<unsigned char>(bytes[i + j]) & 0xC0) != 0x80)
                break;
            ch = (ch << 6) | (static_cast<unsigned char>(bytes[i + j]) & 0x3F);
        }
        if (j <= static_cast<size_t>(extra) || ch < min || ch > 0x10FFFF ||
            (ch >= 0xD800 && ch <= 0xDFFF))
        {
            // j covers the lead and the continuation bytes that fitted, not the byte that broke
            // the sequence, which is read afresh. E2 82 41 thus gives one replacement and then the
            // letter A.
            out.push_back(kReplacement), ok = false, i += j;
            continue;
        }
        out.push_back(ch);
        i += j;
    }
    return ok;
}

// Expects a valid code point: EncodeChar turns away surrogates and values above 0x10FFFF
// beforehand. U+20AC becomes E2 82 AC and U+1F600 becomes F0 9F 98 80.
void EncodeUtf8(char32_t ch, std::string& out)
{
    if (ch < 0x80)
    {
        out.push_back(static_cast<char>(ch));
    }
    else if (ch < 0x800)
    {
        out.push_back(static_cast<char>(0xC0 | (ch >> 6)));
        out.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
    }
    else if (ch < 0x10000)
    {
        out.push_back(static_cast<char>(0xE0 | (ch >> 12)));
        out.push_back(static_cast<char>(0x80 | ((ch >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
    }
    else
    {
        out.push_back(static_cast<char>(0xF0 | (ch >> 18)));
        out.push_back(static_cast<char>(0x80 | ((ch >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((ch >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
    }
}

// Tells whether a byte opens a two-byte character. In page 932 the gap from A0 to DF is left out
// because the single-byte katakana lie there. Pages not listed give false, so Decode takes their
// bytes one at a time.
bool IsLead(UINT cp, BYTE b)
{
    switch (cp)
    {
    case 932:
        return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    case 936:
    case 949:
    case 950:
        return b >= 0x81 && b <= 0xFE;
    case 1361:
        return (b >= 0x84 && b <= 0xD3) || (b >= 0xD8 && b <= 0xDE) || (b >= 0xE0 && b <= 0xF9);
    default:
        return false;
    }
}

// Built byte by byte, so neither the alignment of the buffer nor the byte order of the host
// matters.
char32_t ReadUtf32(const char* p)
{
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return static_cast<char32_t>(u[0]) | (static_cast<char32_t>(u[1]) << 8) |
           (static_cast<char32_t>(u[2]) << 16) | (static_cast<char32_t>(u[3]) << 24);
}

} // namespace

// Turns the placeholder pages into real numbers; every other number passes unchanged, supported or
// not.
UINT Canonical(UINT codePage)
{
    switch (codePage)
    {
    case CP_ACP:
    case CP_THREAD_ACP:
        return kAnsiCodePage;
    case CP_OEMCP:
        return kOemCodePage;
    case CP_MACCP:
        return kMacCodePage;
    default:
        return codePage;
    }
}

bool Supported(UINT codePage)
{
    const UINT cp = Canonical(codePage);
    return cp == kAnsiCodePage || cp == CP_UTF8 || cp == CP_SYMBOL || IconvName(cp) != nullptr;
}

// Appends to out and keeps going after a bad unit, so a false result usually still comes with text
// in which replacements mark the bad places.
bool Decode(UINT codePage, std::string_view bytes, std::u32string& out)
{
    const UINT cp = Canonical(codePage);
    if (cp == kAnsiCodePage)
    {
        for (char c : bytes)
        {
            const auto b = static_cast<unsigned char>(c);
            // Outside 80 to 9F the byte is its own code point. Byte 0x80 takes entry 0, U+20AC. No
            // byte fails in this page.
            out.push_back(b >= 0x80 && b <= 0x9F ? kCp1252High[b - 0x80] : b);
        }
        return true;
    }
    if (cp == CP_SYMBOL)
    {
        // Symbol bytes move to the private use area: 0x41 becomes U+F041. EncodeChar reverses
        // this.
        for (char c : bytes)
            out.push_back(0xF000 + static_cast<unsigned char>(c));
        return true;
    }
    if (cp == CP_UTF8)
        return DecodeUtf8(bytes, out);
    iconv_t cd = Converter(cp, true);
    // Without a converter the result is false and nothing is appended.
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    bool ok = true;
    size_t i = 0;
    while (i < bytes.size())
    {
        const auto b = static_cast<unsigned char>(bytes[i]);
        // Low bytes stand for themselves whatever iconv's table says, so 0x5C in page 932 stays a
        // backslash. Page 437 sends them through iconv as well.
        if (b < 0x80 && cp != 437)
        {
            out.push_back(b);
            ++i;
            continue;
        }
        size_t len = IsLead(cp, b) ? 2 : 1;
        // A lead byte at the very end has no partner; it gives one replacement and ends the loop
        // before a read past the input.
        if (i + len > bytes.size())
        {
            out.push_back(kReplacement);
            return false;
        }
        // No double-byte code page takes a control or digit as trail byte:
        // such a byte starts the next character.
        if (len == 2 && static_cast<unsigned char>(bytes[i + 1]) < 0x40)
        {
            out.push_back(kReplacement);
            ok = false;
            // Only the lead is consumed: 81 31 in page 932 gives a replacement and then the digit
            // 1.
            ++i;
            continue;
        }
        char buf[32];
        size_t outLen = sizeof buf;
        // A conversion that succeeds without producing a whole code point is treated like a
        // failure, so no input vanishes unnoticed.
        if (ConvertUnit(cd, bytes.data() + i, len, buf, outLen) && outLen >= 4)
        {
            // One unit can give more than one code point; the buffer has room for eight.
            for (size_t k = 0; k + 4 <= outLen; k += 4)
                out.push_back(ReadUtf32(buf + k));
        }
        else
        {
            out.push_back(kReplacement);
            ok = false;
        }
        // A unit that iconv rejects is skipped as a whole, both bytes of a pair included.
        i += len;
    }
    return ok;
}

// Appends the bytes of one character, or leaves out untouched and returns false, so that the
// caller can append its fallback in that place.
bool EncodeChar(UINT codePage, char32_t ch, std::string& out)
{
    const UINT cp = Canonical(codePage);
    if (cp == CP_UTF8)
    {
        if (ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF))
            return false;
        EncodeUtf8(ch, out);
        return true;
    }
    if (cp == kAnsiCodePage)
    {
        if (ch < 0x80 || (ch >= 0xA0 && ch <= 0xFF))
        {
            out.push_back(static_cast<char>(ch));
            return true;
        }
        // The index in the table gives the byte: U+20AC is entry 0 and becomes 0x80. U+0081 maps
        // to itself, while U+0080 is not in the table and cannot be encoded.
        for (size_t i = 0; i < kCp1252High.size(); ++i)
        {
            if (kCp1252High[i] == ch)
            {
                out.push_back(static_cast<char>(0x80 + i));
                return true;
            }
        }
        return false;
    }
    if (cp == CP_SYMBOL)
    {
        // Both forms are accepted: U+F041 and U+0041 each give byte 0x41.
        if (ch >= 0xF000 && ch <= 0xF0FF)
        {
            out.push_back(static_cast<char>(ch - 0xF000));
            return true;
        }
        if (ch <= 0xFF)
        {
            out.push_back(static_cast<char>(ch));
            return true;
        }
        return false;
    }
    // Pages 437 and 10000 go through iconv even for the low range.
    if (ch < 0x80 && cp != 437 && cp != 10000)
    {
        out.push_back(static_cast<char>(ch));
        return true;
    }
    iconv_t cd = Converter(cp, false);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    const char in[4] = {static_cast<char>(ch & 0xFF), static_cast<char>((ch >> 8) & 0xFF),
                        static_cast<char>((ch >> 16) & 0xFF), static_cast<char>((ch >> 24) & 0xFF)};
    char buf[16];
    size_t outLen = sizeof buf;
    // No output without an error also counts as a character the page lacks.
    if (!ConvertUnit(cd, in, sizeof in, buf, outLen) || outLen == 0)
        return false;
    out.append(buf, outLen);
    return true;
}

// Joins surrogate pairs and replaces each unpaired half, so what it appends consists of valid code
// points only.
bool FromUtf16(std::u16string_view text, std::u32string& out)
{
    bool ok = true;
    for (size_t i = 0; i < text.size(); ++i)
    {
        const char16_t u = text[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF)
        {
            // For D83D DE00 the halves give 0x3D << 10 = 0xF400 and 0x200, and with 0x10000 the
            // sum is 0x1F600.
            out.push_back(0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) +
                          (text[i + 1] - 0xDC00));
            ++i;
        }
        else if (u >= 0xD800 && u <= 0xDFFF)
        {
            out.push_back(kReplacement);
            ok = false;
        }
        else
        {
            out.push_back(u);
        }
    }
    return ok;
}

void AppendUtf16(char32_t ch, std::u16string& out)
{
    if (ch >= 0x10000 && ch <= 0x10FFFF)
    {
        // The reverse of FromUtf16: 0x1F600 leaves 0xF600, whose upper part 0x3D gives D83D and
        // whose lower ten bits 0x200 give DE00.
        ch -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (ch >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (ch & 0x3FF)));
    }
    else if (ch > 0x10FFFF)
    {
        out.push_back(static_cast<char16_t>(kReplacement));
    }
    else
    {
        out.push_back(static_cast<char16_t>(ch));
    }
}

} // namespace codepage

UINT GetACP()
{
    return codepage::kAnsiCodePage;
}
UINT GetOEMCP()
{
    return codepage::kOemCodePage;
}

// The placeholders such as CP_ACP count as valid too, since they are resolved first.
bool IsValidCodePage(UINT codePage)
{
    return codepage::Supported(codePage);
}

// Returns the number of UTF-16 units, or 0 for every kind of failure. A length of -1 takes the
// terminator along and counts it; with an explicit length none is added.
int MultiByteToWideChar(UINT codePage, DWORD flags, const char* multiByte, int cbMultiByte,
                        WCHAR* wide, int cchWideChar)
{
    if (!multiByte || cbMultiByte == 0 || cbMultiByte < -1 || cchWideChar < 0 ||
        (cchWideChar > 0 && !wide))
        return 0;
    if (!codepage::Supported(codePage))
        return 0;
    const size_t length =
        cbMultiByte == -1 ? std::strlen(multiByte) + 1 : static_cast<size_t>(cbMultiByte);
    std::u32string chars;
    const bool clean = codepage::Decode(codePage, std::string_view(multiByte, length), chars);
    // Without the flag, bad bytes stay in the result as replacement characters.
    if (!clean && (flags & MB_ERR_INVALID_CHARS))
        return 0;
    std::u16string units;
    for (char32_t ch : chars)
        codepage::AppendUtf16(ch, units);
    // A size of 0 asks for the length needed, so wide may be null in that case.
    if (cchWideChar == 0)
        return static_cast<int>(units.size());
    // A buffer that is too small gets nothing at all, not a shortened text.
    if (units.size() > static_cast<size_t>(cchWideChar))
        return 0;
    // The copy relies on WCHAR being as wide as char16_t.
    std::memcpy(wide, units.data(), units.size() * sizeof(WCHAR));
    return static_cast<int>(units.size());
}

int WideCharToMultiByte(UINT codePage, DWORD flags, const WCHAR* wide, int cchWideChar,
                        char* multiByte, int cbMultiByte, const char* defaultChar,
                        BOOL* usedDefaultChar)
{
    // Cleared before the checks, so that a call that fails early also leaves a defined value.
    if (usedDefaultChar)
        *usedDefaultChar = FALSE;
    if (!wide || cchWideChar == 0 || cchWideChar < -1 || cbMultiByte < 0 ||
        (cbMultiByte > 0 && !multiByte))
        return 0;
    if (!codepage::Supported(codePage))
        return 0;
    const UINT cp = codepage::Canonical(codePage);
    size_t length = 0;
    if (cchWideChar == -1)
    {
        while (wide[length] != 0)
            ++length;
        // The terminator counts as part of the text and is converted with it.
        ++length;
    }
    else
    {
        length = static_cast<size_t>(cchWideChar);
    }
    std::u32string chars;
    const bool clean = codepage::FromUtf16(std::u16string_view(wide, length), chars);
    if (!clean && (flags & WC_ERR_INVALID_CHARS))
        return 0;
    // UTF-8 has no default character: the replacement character stands in.
    const std::string fallback =
        cp == CP_UTF8 ? std::string("\xEF\xBF\xBD") : std::string(defaultChar ? defaultChar : "?");
    std::string bytes;
    for (char32_t ch : chars)
    {
        // Outside UTF-8 this covers unpaired surrogates and a U+FFFD already in the input; both
        // take the default character without asking the page. In UTF-8 the replacement is encoded
        // like any other character, and usedDefaultChar stays FALSE.
        if (ch == codepage::kReplacement && cp != CP_UTF8)
        {
            bytes += fallback;
            if (usedDefaultChar)
                *usedDefaultChar = TRUE;
        }
        else if (!codepage::EncodeChar(cp, ch, bytes))
        {
            // The fallback goes in as it is, whatever its length, and is not checked against the
            // page.
            bytes += fallback;
            if (usedDefaultChar)
                *usedDefaultChar = TRUE;
        }
    }
    if (cbMultiByte == 0)
        return static_cast<int>(bytes.size());
    // As in the other direction, the text fits whole or nothing is written.
    if (bytes.size() > static_cast<size_t>(cbMultiByte))
        return 0;
    std::memcpy(multiByte, bytes.data(), bytes.size());
    return static_cast<int>(bytes.size());
}

BOOL IsDBCSLeadByteEx(UINT codePage, BYTE testChar)
{
    return codepage::IsLead(codepage::Canonical(codePage), testChar) ? TRUE : FALSE;
}

// The ANSI page is always 1252, a single-byte page, so this is FALSE for every byte.
BOOL IsDBCSLeadByte(BYTE testChar)
{
    return IsDBCSLeadByteEx(CP_ACP, testChar);
}

// Gives 0 for a charset not listed. Every other page it returns is one that Supported accepts, so
// the result can go straight into the conversions.
UINT CharsetToCodePage(BYTE charset)
{
    switch (charset)
    {
    case ANSI_CHARSET:
    case DEFAULT_CHARSET:
        return codepage::kAnsiCodePage;
    case SYMBOL_CHARSET:
        return CP_SYMBOL;
    case MAC_CHARSET:
        return codepage::kMacCodePage;
    case SHIFTJIS_CHARSET:
        return 932;
    case HANGUL_CHARSET:
        return 949;
    case JOHAB_CHARSET:
        return 1361;
    case GB2312_CHARSET:
        return 936;
    case CHINESEBIG5_CHARSET:
        return 950;
    case GREEK_CHARSET:
        return 1253;
    case TURKISH_CHARSET:
        return 1254;
    case VIETNAMESE_CHARSET:
        return 1258;
    case HEBREW_CHARSET:
        return 1255;
    case ARABIC_CHARSET:
        return 1256;
    case BALTIC_CHARSET:
        return 1257;
    case RUSSIAN_CHARSET:
        return 1251;
    case THAI_CHARSET:
        return 874;
    case EASTEUROPE_CHARSET:
        return 1250;
    case OEM_CHARSET:
        return codepage::kOemCodePage;
    default:
        return 0;
    }
}

} // namespace win
