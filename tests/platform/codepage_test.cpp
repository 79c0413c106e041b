/*
 * Checks the conversions between bytes and UTF-16 against fixed tables for single-byte,
 * double-byte, UTF-8 and symbol code pages. Two helpers do the usual pair of calls, one to measure
 * and one to convert, and check that both give the same length. The remaining tests call the
 * functions directly where the buffer, the length or the failure result is the point. A sweep over
 * byte pairs ends the tests, asking only that each pair decodes to something and encodes again.
 */
#include "win/codepage.h"
#include "win/fonts.h"

#include <gtest/gtest.h>

#include <string>

using namespace win;

namespace
{

// The first call, without a buffer, only returns the length; the second fills exactly that many
// characters. Explicit lengths mean that no terminator is counted. A failed or empty conversion
// gives 0 and so an empty string.
std::u16string ToWide(UINT cp, const std::string& bytes, DWORD flags = 0)
{
    const int n =
        MultiByteToWideChar(cp, flags, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    std::u16string out(static_cast<size_t>(n), u'\0');
    if (n > 0)
    {
        EXPECT_EQ(n, MultiByteToWideChar(cp, flags, bytes.data(), static_cast<int>(bytes.size()),
                                         out.data(), n));
    }
    return out;
}

// The reverse of ToWide. usedDefault goes to both calls, so after a conversion it holds what the
// second one reported.
std::string ToBytes(UINT cp, const std::u16string& text, BOOL* usedDefault = nullptr,
                    const char* defaultChar = nullptr)
{
    const int n = WideCharToMultiByte(cp, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                      defaultChar, usedDefault);
    std::string out(static_cast<size_t>(n), '\0');
    if (n > 0)
    {
        EXPECT_EQ(n, WideCharToMultiByte(cp, 0, text.data(), static_cast<int>(text.size()),
                                         out.data(), n, defaultChar, usedDefault));
    }
    return out;
}

} // namespace

TEST(CodePage, Windows1252EveryByteRoundTrips)
{
    for (int b = 1; b < 256; ++b)
    {
        SCOPED_TRACE(b);
        const std::string byte(1, static_cast<char>(b));
        const std::u16string wide = ToWide(1252, byte);
        // One byte must give one character, or the round trip below could pass on a pair of
        // matching errors.
        ASSERT_EQ(1u, wide.size());
        EXPECT_EQ(byte, ToBytes(1252, wide));
        EXPECT_EQ(wide, ToWide(CP_ACP, byte)) << "CP_ACP is 1252";
    }
}

TEST(CodePage, Windows1252HighControlRange)
{
    struct Case
    {
        unsigned char byte;
        char16_t expected;
    };
    // In 1252 the range 0x80 to 0x9F mostly holds punctuation and letters, such as 0x80 for the
    // euro sign. 0x81 and 0x8D are unassigned and pass through as the control characters of the
    // same value. From 0xA0 on, byte and character agree.
    const Case cases[] = {{0x80, 0x20AC}, {0x81, 0x0081}, {0x83, 0x0192}, {0x8A, 0x0160},
                          {0x8D, 0x008D}, {0x91, 0x2018}, {0x96, 0x2013}, {0x99, 0x2122},
                          {0x9F, 0x0178}, {0xA0, 0x00A0}, {0xE9, 0x00E9}, {0xFF, 0x00FF}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.byte));
        EXPECT_EQ(std::u16string(1, c.expected),
                  ToWide(1252, std::string(1, static_cast<char>(c.byte))));
    }
}

TEST(CodePage, NationalCodePagesDecodeAndRoundTrip)
{
    struct Case
    {
        UINT cp;
        std::string bytes;
        std::u16string text;
    };
    // The second 932 case mixes widths: 'A', two double-byte characters and 'b' are 6 bytes but 4
    // characters. Its literal is split because the 'b' would otherwise be read as another hex
    // digit of \x7B. The symbol page moves bytes into the private use area: 0x48 becomes U+F048.
    const Case cases[] = {
        {932, "\x82\xA0", u"\u3042"},
        {932,
         "A\x93\xFA\x96\x7B"
         "b",
         u"A\u65E5\u672Cb"},
        {932, "\xB1", u"\uFF71"}, // half-width katakana: one byte
        {936, "\xD6\xD0\xCE\xC4", u"\u4E2D\u6587"},
        {949, "\xB0\xA1", u"\uAC00"},
        {950, "\xA4\xA4", u"\u4E2D"},
        {874, "\xA1", u"\u0E01"},
        {1250, "\x8A\xF5", u"\u0160\u0151"},
        {1251, "\xC0\xFF", u"\u0410\u044F"},
        {1253, "\xC1", u"\u0391"},
        {1254, "\xF0", u"\u011F"},
        {1255, "\xE0", u"\u05D0"},
        {1256, "\xC7", u"\u0627"},
        {1257, "\xF8", u"\u0173"},
        {CP_UTF8, "\xE2\x82\xAC", u"\u20AC"},
        {CP_SYMBOL, "\x48", u"\uF048"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "code page " << c.cp << " bytes " << c.bytes.size());
        EXPECT_EQ(c.text, ToWide(c.cp, c.bytes));
        EXPECT_EQ(c.bytes, ToBytes(c.cp, c.text));
    }
}

TEST(CodePage, InvalidBytesGiveReplacementOrFailureNeverACrash)
{
    struct Case
    {
        const char* name;
        UINT cp;
        std::string bytes;
        std::u16string lenient;
    };
    // Without flags, a bad sequence becomes U+FFFD and decoding goes on. A control byte after a
    // lead byte is not swallowed: B0 05 78 gives U+FFFD, U+0005 and 'x'. The cut and the surrogate
    // UTF-8 sequences each give a single replacement, not one per byte.
    const Case cases[] = {
        {"lone lead byte at the end", 932, "a\x82", u"a\uFFFD"},
        {"lead byte with a control as trail", 949, "\xB0\x05x", u"\uFFFD\u0005x"},
        {"truncated UTF-8", CP_UTF8, "\xE2\x82", u"\uFFFD"},
        {"UTF-8 surrogate", CP_UTF8, "\xED\xA0\x80", u"\uFFFD"},
        {"unassigned Shift JIS lead", 932, "\x85\x40z",
         u"\uFFFD"
         "z"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.lenient, ToWide(c.cp, c.bytes));
        WCHAR buffer[16];
        // With MB_ERR_INVALID_CHARS the same input fails as a whole and returns 0, although the
        // buffer is large enough.
        EXPECT_EQ(0, MultiByteToWideChar(c.cp, MB_ERR_INVALID_CHARS, c.bytes.data(),
                                         static_cast<int>(c.bytes.size()), buffer, 16));
    }
}

TEST(CodePage, LengthsAndBuffers)
{
    const char* text = "abc";
    WCHAR buffer[8] = {};
    EXPECT_EQ(4, MultiByteToWideChar(1252, 0, text, -1, nullptr, 0)) << "-1 counts the terminator";
    EXPECT_EQ(4, MultiByteToWideChar(1252, 0, text, -1, buffer, 8));
    EXPECT_EQ(u'\0', buffer[3]);
    // Three characters do not fit in two places, and the result is 0, not the number that would
    // have fitted.
    EXPECT_EQ(0, MultiByteToWideChar(1252, 0, text, 3, buffer, 2)) << "too small a buffer fails";
    EXPECT_EQ(0, MultiByteToWideChar(12345, 0, text, 3, buffer, 8)) << "unknown code page";
    EXPECT_EQ(0, MultiByteToWideChar(1252, 0, nullptr, 3, buffer, 8));
    EXPECT_EQ(0, MultiByteToWideChar(1252, 0, text, 0, buffer, 8));

    const WCHAR wide[] = u"x\u00E9";
    char bytes[8] = {};
    // With -1 the terminator is converted and counted as well: 'x', U+00E9 and the zero make 3
    // bytes.
    EXPECT_EQ(3, WideCharToMultiByte(1252, 0, wide, -1, bytes, 8, nullptr, nullptr));
    EXPECT_STREQ("x\xE9", bytes);
    EXPECT_EQ(0, WideCharToMultiByte(1252, 0, wide, 2, bytes, 1, nullptr, nullptr));
}

// The flag is set to the opposite of the expected value before each call, so that a conversion
// which never writes it fails the test. That includes clearing it when everything could be mapped.
TEST(CodePage, UnmappableCharactersUseTheDefault)
{
    BOOL used = FALSE;
    EXPECT_EQ("a?b", ToBytes(1252, u"a\u4E2Db", &used));
    EXPECT_TRUE(used);
    used = FALSE;
    EXPECT_EQ("a*b", ToBytes(1252, u"a\u4E2Db", &used, "*"));
    EXPECT_TRUE(used);
    used = TRUE;
    EXPECT_EQ("ab", ToBytes(1252, u"ab", &used));
    EXPECT_FALSE(used);
    used = FALSE;
    EXPECT_EQ("?", ToBytes(932, std::u16string(1, char16_t(0xD800)), &used))
        << "unpaired surrogate";
    EXPECT_TRUE(used);
}

TEST(CodePage, LeadBytes)
{
    struct Case
    {
        UINT cp;
        BYTE byte;
        BOOL lead;
    };
    // In 932, lead bytes are 0x81 to 0x9F and 0xE0 to 0xFC; 0xA0 and 0xB1 lie in the gap between,
    // where katakana take one byte. The single-byte pages have no lead bytes at all.
    const Case cases[] = {
        {932, 0x81, TRUE},   {932, 0x9F, TRUE},     {932, 0xA0, FALSE}, {932, 0xB1, FALSE},
        {932, 0xE0, TRUE},   {932, 0xFC, TRUE},     {932, 0xFD, FALSE}, {936, 0x81, TRUE},
        {936, 0xFF, FALSE},  {949, 0xB0, TRUE},     {950, 0xA4, TRUE},  {950, 0x7F, FALSE},
        {1252, 0x81, FALSE}, {CP_ACP, 0x82, FALSE}, {1361, 0x84, TRUE}, {1361, 0xD4, FALSE}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.cp << " " << static_cast<int>(c.byte));
        EXPECT_EQ(c.lead, IsDBCSLeadByteEx(c.cp, c.byte));
    }
    // This form takes no code page and uses the ANSI one, 1252, so a byte that leads in 932 does
    // not lead here.
    EXPECT_FALSE(IsDBCSLeadByte(0x82));
}

TEST(CodePage, CharsetsNameTheirCodePages)
{
    struct Case
    {
        BYTE charset;
        UINT cp;
    };
    // An unknown charset such as 99 gives 0, which is not a code page, so the validity check below
    // passes it over.
    const Case cases[] = {
        {ANSI_CHARSET, 1252},      {DEFAULT_CHARSET, 1252},    {SYMBOL_CHARSET, CP_SYMBOL},
        {SHIFTJIS_CHARSET, 932},   {HANGUL_CHARSET, 949},      {JOHAB_CHARSET, 1361},
        {GB2312_CHARSET, 936},     {CHINESEBIG5_CHARSET, 950}, {GREEK_CHARSET, 1253},
        {TURKISH_CHARSET, 1254},   {VIETNAMESE_CHARSET, 1258}, {HEBREW_CHARSET, 1255},
        {ARABIC_CHARSET, 1256},    {BALTIC_CHARSET, 1257},     {RUSSIAN_CHARSET, 1251},
        {THAI_CHARSET, 874},       {EASTEUROPE_CHARSET, 1250}, {OEM_CHARSET, 437},
        {static_cast<BYTE>(99), 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.charset));
        EXPECT_EQ(c.cp, CharsetToCodePage(c.charset));
        if (c.cp != 0)
        {
            EXPECT_TRUE(IsValidCodePage(c.cp));
        }
    }
    EXPECT_EQ(1252u, GetACP());
}

TEST(CodePage, AnyBytesDecodeToSomethingInEveryCodePage)
{
    const UINT pages[] = {437, 874, 932, 936, 949, 950, 1250, 1251, 1252, 1253,
                          1254, 1255, 1256, 1257, 1258, 1361, CP_UTF8, CP_SYMBOL};
    // The trail values sit at the edges of the usual ranges. With 18 pages and 256 lead bytes they
    // make 18 * 256 * 8 = 36,864 pairs.
    const unsigned char trails[] = {0x00, 0x20, 0x40, 0x7F, 0x80, 0xA1, 0xFE, 0xFF};
    for (UINT cp : pages) {
        SCOPED_TRACE(cp);
        for (int lead = 0; lead < 256; ++lead) {
            for (unsigned char trail : trails) {
                const char bytes[2] = {static_cast<char>(lead), static_cast<char>(trail)};
                const int needed = MultiByteToWideChar(cp, 0, bytes, 2, nullptr, 0);
                // Two bytes are either one double-byte character or two separate ones, with a
                // replacement counting as a character, so the length is 1 or 2 and never 0.
                ASSERT_GE(needed, 1);
                ASSERT_LE(needed, 2);
                WCHAR wide[4] = {};
                ASSERT_EQ(needed, MultiByteToWideChar(cp, 0, bytes, 2, wide, 4));
                char back[16];
                EXPECT_GT(WideCharToMultiByte(cp, 0, wide, needed, back, sizeof back, nullptr, nullptr), 0);
            }
        }
    }
}
