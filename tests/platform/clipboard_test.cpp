#include "win/clipboard.h"

#include <gtest/gtest.h>

#include <cstring>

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
