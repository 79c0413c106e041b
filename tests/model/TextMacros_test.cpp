/*
 * Checks the expansion of percent macros in text into page numbers, dates, times and the title.
 * The first tests fill a MacroValues by hand and call ExpandMacroText through a small helper,
 * which fixes the syntax, the return value and the cutting of long results. The view tests then
 * take the values from a document and compare ExpandTextMacros with the general expansion. The
 * last test changes the process time zone to check local time, and restores it afterwards.
 */
#include "ModelFixture.h"

#include "model/TextMacros.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace
{

MacroValues Values(int page, int last)
{
    MacroValues v;
    v.page = page;
    v.lastPageOfRun = last;
    v.now.wYear = 2004;
    v.now.wMonth = 3;
    v.now.wDay = 5;
    v.now.wHour = 21;
    v.now.wMinute = 4;
    // Fields run second, minute, hour, day, month, year, with the month counted from 0 and the
    // year from 1900: this is 28 December 1999, 09:07:30. The month in now counts from 1 instead,
    // so 3 is March.
    v.created = MacroTime{30, 7, 9, 28, 11, 99};
    v.title = "Sonata";
    return v;
}

// Returns the text up to the first terminator, not all size bytes, so results compare directly
// with literals. The expander's return value goes to replaced if the caller wants it.
std::string Expand(const MacroValues& values, const char* text, int* replaced = nullptr,
                   std::size_t size = 256)
{
    std::string buffer(size, '\0');
    const int r = ExpandMacroText(values, text, buffer.data(), size);
    if (replaced)
        *replaced = r;
    return buffer.c_str();
}

TEST(TextMacros, Expansion)
{
    struct Case
    {
        const char* text;
        int page;
        int last;
        const char* result;
        int replaced;
    };
    // The result is a flag, not a count: two macros in one text still give 1. The longer name
    // wins, so "%pagesb" is the last page followed by "b". A percent sign before a space stays,
    // while one before an unknown word is dropped and still reports 0.
    const Case cases[] = {
        {"%page of %pages", 3, 10, "3 of 10", 1},
        {"%page%page", 7, 7, "77", 1},
        {"x%pagesb", 2, 4, "x4b", 1},
        {"100% sure", 1, 1, "100% sure", 0},
        {"%no macro", 1, 1, "no macro", 0},
        {"plain", 1, 1, "plain", 0},
        {"%date", 1, 1, "03/05/04", 1},
        {"%mmddyyyy", 1, 1, "03/05/2004", 1},
        {"%ddmmyyyy", 1, 1, "05/03/2004", 1},
        {"%mmddyy %ddmmyy", 1, 1, "03/05/04 05/03/04", 1},
        {"%time", 1, 1, "21:04", 1},
        {"%filetime", 1, 1, "09:07", 1},
        {"%filedate|%filemmddyyyy|%fileddmmyyyy", 1, 1, "12/28/99|12/28/1999|28/12/1999", 1},
        {"%filemmddyy %fileddmmyy", 1, 1, "12/28/99 28/12/99", 1},
        {"By %file.", 1, 1, "By Sonata.", 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        // Starts at -1, which no case expects, so a value that was never written cannot pass.
        int replaced = -1;
        EXPECT_EQ(Expand(Values(c.page, c.last), c.text, &replaced), c.result);
        EXPECT_EQ(replaced, c.replaced);
    }
}

TEST(TextMacros, TitleValuesAreExpandedAgain)
{
    MacroValues v = Values(4, 4);
    v.title = "Page %page";
    // "%file" first becomes "Page %page", and the macro inside the title is then expanded to 4.
    EXPECT_EQ(Expand(v, "%file"), "Page 4");
}

TEST(TextMacros, SelfReferencingTitleEndsWithinTheBuffer)
{
    MacroValues v = Values(1, 1);
    // Each expansion yields another "%file", so only the buffer size can end it: 64 bytes leave
    // room for 63 characters and the terminator.
    v.title = "A%file";
    int replaced = 0;
    const std::string out = Expand(v, "%file", &replaced, 64);
    EXPECT_EQ(replaced, 1);
    EXPECT_LE(out.size(), 63u);
    EXPECT_EQ(out.rfind("A", 0), 0u);
}

TEST(TextMacros, ResultIsCutToTheTarget)
{
    MacroValues v = Values(123456, 1);
    char small[6];
    ExpandMacroText(v, "p%page!", small, sizeof small);
    // Six bytes hold "p", four digits and the terminator; the remaining digits and the "!" are
    // lost.
    EXPECT_STREQ(small, "p1234");
    char same[32] = "%page";
    // Source and target may be the same buffer, even when the result grows, here from five
    // characters to six.
    EXPECT_EQ(ExpandMacroText(v, same, same, sizeof same), 1);
    EXPECT_STREQ(same, "123456");
}

class TextMacrosView : public ModelFixture
{
};

TEST_F(TextMacrosView, ValuesComeFromThePageAndTheDocument)
{
    document->firstPage.pageNumber = 2;
    // Same field order as the C library's tm: 09:07:00 on day 5 of month 2, counted from 0, in
    // year 1900 + 104, hence "03/05/04".
    const std::int32_t created[9] = {0, 7, 9, 5, 2, 104, 0, 0, 0};
    std::memcpy(document->createdAt, created, sizeof created);
    char title[] = "Suite";
    document->title = title;
    win::SYSTEMTIME now{};
    now.wYear = 2010;
    now.wMonth = 1;
    now.wDay = 2;
    const MacroValues v = MacroValuesOfView(view.get(), now);
    EXPECT_EQ(Expand(v, "%page %filedate %date %file"), "2 03/05/04 01/02/10 Suite");
    // The title points at a local array, so it is cleared before that array goes out of scope; the
    // fixture's document outlives the test body.
    document->title = nullptr;
}

// Texts without a macro skip the view's values; the result, its cut and the
// return value match the expansion with them.
TEST_F(TextMacrosView, TextsWithoutAMacroMatchTheFullExpansion)
{
    document->firstPage.pageNumber = 3;
    char title[] = "Suite";
    document->title = title;
    const MacroValues values = MacroValuesOfView(view.get(), win::SYSTEMTIME{});
    struct Case
    {
        const char* text;
        std::size_t size;
    };
    // The cases mix plain text, text longer than its buffer, lone percent signs, an unknown name
    // and real macros, so both paths through ExpandTextMacros are compared.
    const Case cases[] = {{"", 16},          {"Allegro", 16}, {"Allegro con brio", 8},
                          {"100%", 16},      {"%", 16},       {"%page of %pages", 32},
                          {"x %file y", 4},  {"%q", 16}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        // The filler makes a missing terminator visible, as stray "#" characters would follow the
        // text.
        std::string general(c.size, '#');
        std::string fast(c.size, '#');
        const int r1 = ExpandMacroText(values, c.text, general.data(), c.size);
        const int r2 = ExpandTextMacros(view.get(), c.text, fast.data(), c.size);
        EXPECT_EQ(r2, r1);
        EXPECT_EQ(std::string(fast.c_str()), std::string(general.c_str()));
    }
    char empty[4] = "abc";
    // Null text counts as empty: the target is still terminated, replacing "abc", and the result
    // is 0.
    EXPECT_EQ(ExpandTextMacros(view.get(), nullptr, empty, sizeof empty), 0);
    EXPECT_STREQ(empty, "");
    char same[16] = "in place";
    EXPECT_EQ(ExpandTextMacros(view.get(), same, same, sizeof same), 0);
    EXPECT_STREQ(same, "in place");
    document->title = nullptr;
}

TEST(TextMacrosClock, LocalTimeFollowsTheTimeZone)
{
    const char* old = std::getenv("TZ");
    // Copied because the pointer from getenv may become invalid once setenv changes the variable;
    // afterwards old only tells whether it was set.
    const std::string saved = old ? old : "";
    // 2004-03-04 23:30 UTC is 5 March 01:30 two hours east.
    setenv("TZ", "UTC-2", 1);
    // Makes the C library read the changed variable. In POSIX notation the sign counts westward,
    // so "UTC-2" is two hours ahead of UTC.
    tzset();
    const win::FILETIME utc = win::FileTimeFromUnix(1078443000, 0);
    win::FILETIME local{};
    win::SYSTEMTIME now{};
    ASSERT_TRUE(win::FileTimeToLocalFileTime(&utc, &local));
    ASSERT_TRUE(win::FileTimeToSystemTime(&local, &now));
    // A null view is accepted here; the date and time come from now alone.
    EXPECT_EQ(Expand(MacroValuesOfView(nullptr, now), "%date %time"), "03/05/04 01:30");
    win::SYSTEMTIME current{};
    win::GetLocalTime(&current);
    // The real clock is read here, so only bounds can be checked.
    EXPECT_GE(current.wYear, 2004);
    EXPECT_GE(current.wMonth, 1);
    EXPECT_LE(current.wMonth, 12);
    // An unset variable is removed again rather than left as an empty string, which would be a
    // different setting.
    if (old)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

} // namespace
