#include "win/clipboard.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{

win::HWND FakeWindow(std::uintptr_t n)
{
    return reinterpret_cast<win::HWND>(n);
}

TEST(Clipboard, TextRoundTripThroughGlobalMemory)
{
    ASSERT_TRUE(win::OpenClipboard(FakeWindow(8)));
    ASSERT_TRUE(win::EmptyClipboard());
    win::HGLOBAL memory = win::GlobalAlloc(win::GHND, 6);
    ASSERT_NE(memory, nullptr);
    EXPECT_EQ(win::GlobalSize(memory), 6u);
    std::memcpy(win::GlobalLock(memory), "Largo", 6);
    win::GlobalUnlock(memory);
    EXPECT_EQ(win::SetClipboardData(win::CF_TEXT, memory), memory);
    EXPECT_TRUE(win::CloseClipboard());

    EXPECT_TRUE(win::IsClipboardFormatAvailable(win::CF_TEXT));
    EXPECT_EQ(win::GetClipboardData(win::CF_TEXT), nullptr); // closed
    ASSERT_TRUE(win::OpenClipboard(nullptr));
    win::HGLOBAL got = win::GetClipboardData(win::CF_TEXT);
    ASSERT_NE(got, nullptr);
    EXPECT_STREQ(static_cast<const char*>(win::GlobalLock(got)), "Largo");
    win::GlobalUnlock(got);
    EXPECT_TRUE(win::EmptyClipboard());
    EXPECT_FALSE(win::IsClipboardFormatAvailable(win::CF_TEXT));
    EXPECT_TRUE(win::CloseClipboard());
}

TEST(Clipboard, OneOwnerAtATime)
{
    ASSERT_TRUE(win::OpenClipboard(FakeWindow(8)));
    EXPECT_FALSE(win::OpenClipboard(FakeWindow(16)));
    EXPECT_TRUE(win::OpenClipboard(FakeWindow(8)));
    EXPECT_TRUE(win::CloseClipboard());
    EXPECT_FALSE(win::CloseClipboard());
    EXPECT_FALSE(win::EmptyClipboard());
    win::HGLOBAL memory = win::GlobalAlloc(win::GHND, 4);
    EXPECT_EQ(win::SetClipboardData(win::CF_TEXT, memory), nullptr);
    EXPECT_EQ(win::GlobalFree(memory), nullptr);
}

} // namespace

namespace
{

std::string TextOf(win::HGLOBAL h)
{
    if (h == nullptr)
        return "<none>";
    std::string s(static_cast<const char*>(win::GlobalLock(h)));
    win::GlobalUnlock(h);
    return s;
}

std::u16string WideOf(win::HGLOBAL h)
{
    if (h == nullptr)
        return u"<none>";
    std::u16string s(static_cast<const char16_t*>(win::GlobalLock(h)));
    win::GlobalUnlock(h);
    return s;
}

template <typename Char>
win::HGLOBAL Block(const std::basic_string<Char>& text)
{
    const size_t size = (text.size() + 1) * sizeof(Char);
    win::HGLOBAL h = win::GlobalAlloc(win::GHND, size);
    std::memcpy(win::GlobalLock(h), text.c_str(), size);
    win::GlobalUnlock(h);
    return h;
}

TEST(Clipboard, TextFormatsConvertThroughTheLocalesCodePage)
{
    struct Case
    {
        const char* name;
        std::string ansi;     // CF_TEXT given, or empty
        std::u16string wide;  // CF_UNICODETEXT given, or empty
        win::DWORD locale;    // CF_LOCALE given, or 0
        std::string expectAnsi;
        std::u16string expectWide;
        win::DWORD expectLocale;
    };
    const Case cases[] = {
        {"Windows-1252 without a locale", "Velmora \xE9", u"", 0, "Velmora \xE9", u"Velmora \u00E9",
         0x0409},
        {"Cyrillic bytes under a Russian locale", "\xC0\xC1", u"", 0x0419, "\xC0\xC1", u"\u0410\u0411",
         0x0419},
        {"Greek text to its code page", "", u"\u03A9\u20AC", 0x0408, "\xD9\x80", u"\u03A9\u20AC",
         0x0408},
        {"a character the code page lacks", "", u"\u03A9", 0, "?", u"\u03A9", 0x0409},
        {"Japanese, lead bytes first", "", u"\u65E5\u672C", 0x0411, "\x93\xFA\x96\x7B",
         u"\u65E5\u672C", 0x0411},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(win::OpenClipboard(FakeWindow(8)));
        ASSERT_TRUE(win::EmptyClipboard());
        if (!c.ansi.empty())
            win::SetClipboardData(win::CF_TEXT, Block(c.ansi));
        if (!c.wide.empty())
            win::SetClipboardData(win::CF_UNICODETEXT, Block(c.wide));
        if (c.locale != 0)
        {
            win::HGLOBAL h = win::GlobalAlloc(win::GHND, 4);
            std::memcpy(win::GlobalLock(h), &c.locale, 4);
            win::GlobalUnlock(h);
            win::SetClipboardData(win::CF_LOCALE, h);
        }
        ASSERT_TRUE(win::CloseClipboard());
        for (win::UINT f : {win::CF_TEXT, win::CF_UNICODETEXT, win::CF_LOCALE})
            EXPECT_TRUE(win::IsClipboardFormatAvailable(f)) << f;
        ASSERT_TRUE(win::OpenClipboard(nullptr));
        EXPECT_EQ(TextOf(win::GetClipboardData(win::CF_TEXT)), c.expectAnsi);
        EXPECT_EQ(WideOf(win::GetClipboardData(win::CF_UNICODETEXT)), c.expectWide);
        win::HGLOBAL locale = win::GetClipboardData(win::CF_LOCALE);
        ASSERT_NE(locale, nullptr);
        win::DWORD lcid = 0;
        std::memcpy(&lcid, win::GlobalLock(locale), 4);
        win::GlobalUnlock(locale);
        EXPECT_EQ(lcid, c.expectLocale);
        EXPECT_EQ(win::CountClipboardFormats(), 3);
        win::EmptyClipboard();
        EXPECT_FALSE(win::IsClipboardFormatAvailable(win::CF_UNICODETEXT));
        win::CloseClipboard();
    }
}

TEST(Clipboard, RegisteredFormatsAreNamedAndShared)
{
    const win::UINT score = win::RegisterClipboardFormat("Velmora Score");
    EXPECT_GE(score, 0xC000u);
    EXPECT_EQ(win::RegisterClipboardFormatA("velmora score"), score) << "case does not matter";
    EXPECT_NE(win::RegisterClipboardFormat("Velmora Measures"), score);
    EXPECT_EQ(win::RegisterClipboardFormat(""), 0u);
    char name[64];
    ASSERT_EQ(win::GetClipboardFormatName(score, name, sizeof name), 13);
    EXPECT_STREQ(name, "Velmora Score");
    EXPECT_EQ(win::GetClipboardFormatName(win::CF_TEXT, name, sizeof name), 0);
}

} // namespace
