// Which translations of a printf format may be used in its place.
#include "shell/FormatStrings.h"

#include <gtest/gtest.h>

namespace
{

TEST(FormatStrings, ATranslationMustTakeTheSameArguments)
{
    const struct
    {
        const char* english;
        const char* translated;
        bool match;
    } cases[] = {
        {"Zoom level %d (%ld DPI)", "Zoomstufe %d (%ld dpi)", true},
        {"Zoom level %d (%ld DPI)", "Niveau %i (%ld ppp)", true},  // %i reads an int too
        {"Zoom level %d (%ld DPI)", "Zoomstufe %d (%d dpi)", false},
        {"Zoom level %d (%ld DPI)", "Zoomstufe %s (%ld dpi)", false},
        {"Zoom level %d (%ld DPI)", "(%ld dpi) Zoomstufe %d", false}, // order matters
        {"Zoom level %d (%ld DPI)", "Zoomstufe", false},
        {"Zoom level %d (%ld DPI)", "Zoomstufe %d (%ld dpi) %d", false},
        {"Zoom level %d (%ld DPI)", "%2$ld %1$d", false},
        {"Zoom level %d (%ld DPI)", "Zoomstufe %d (%ld dpi) %n", false},
        {"Zoom level %d (%ld DPI)", "Zoomstufe %d (%ld dpi) 100%%", true},
        {"Zoom level %d (%ld DPI)", "Zoomstufe %-4d (%08ld dpi)", true},
        {"Zoom level %d (%ld DPI)", "Zoomstufe %*d (%ld dpi)", false}, // a width argument
        {"Zoom level %d (%ld DPI)", "Zoomstufe %d (%ld dpi) %", false},
        {"Zoom level %d (%ld DPI)", "Zoomstufe %d (%l", false},
        {"(1 - %d)", "(1 - %u)", true},
        {"(1 - %d)", "(1 - %s)", false},
        {"%s: %d%%", "%s : %d %%", true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.english) + " / " + c.translated);
        EXPECT_EQ(FormatConversionsMatch(c.english, c.translated), c.match);
    }
    EXPECT_FALSE(FormatConversionsMatch("%d", nullptr));
}

TEST(FormatStrings, TheEnglishFormatIsLoadedWithoutADictionary)
{
    char text[64];
    ASSERT_GT(LoadUiFormat(1358, text, sizeof text), 0);
    EXPECT_STREQ(text, "Zoom level %d (%ld DPI)");
    // Cut short, the text never ends in half a conversion.
    char small[18]; // "Zoom level %d (%l"
    EXPECT_EQ(LoadUiFormat(1358, small, sizeof small), 0);
    EXPECT_STREQ(small, "");
    EXPECT_EQ(LoadUiFormat(-1, text, sizeof text), 0);
}

} // namespace
