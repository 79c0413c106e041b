/*
 * Checks the font sample display and its number formatting against real windows. The fixture
 * builds a parent window with three children, and the tests pass the parent and the sample's
 * control id to ShowFontSample, then read the children's text back. The children keep their text
 * between calls, so the order of calls within a test matters. The formatting test at the end needs
 * no window.
 */
#include "ModelFixture.h"

#include "model/TextBearingObject.h"
#include "render/DocumentFonts.h"
#include "render/Fonts.h"
#include "shell/FontLabels.h"
#include "win/window.h"

#include <cstring>
#include <string>

namespace
{

constexpr char kSampleClass[] = "VelmoraFontSampleTest";
constexpr int kSample = 1700;

// Default handling stores each window's text, so this bare class can stand in for real controls
// when text is set and read back.
win::LRESULT SampleProc(win::HWND hwnd, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam)
{
    return win::DefWindowProc(hwnd, msg, wParam, lParam);
}

class FontSampleTest : public ModelFixture
{
  protected:
    void SetUp() override
    {
        ModelFixture::SetUp();
        win::WNDCLASSEX wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = SampleProc;
        wc.lpszClassName = kSampleClass;
        win::WNDCLASSEX existing{};
        // The class stays registered after a test ends, so when several tests share a process only
        // the first may register it; a second registration would fail the assertion.
        if (!win::GetClassInfoEx(nullptr, kSampleClass, &existing))
        {
            ASSERT_NE(win::RegisterClassEx(&wc), 0);
        }
        dialog = win::CreateWindowEx(0, kSampleClass, "dialog",
                                     win::WS_OVERLAPPEDWINDOW | win::WS_VISIBLE, 0, 0, 400, 300,
                                     nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(dialog, nullptr);
        // The children need the dialog to exist, as Child passes it as their parent.
        sample = Child(kSample, "typed sample", 60);
        height = Child(1702, "", 20);
        face = Child(1709, "", 20);
        win::LOGFONTA font{};
        // The zeroed struct supplies the terminator, since at most LF_FACESIZE - 1 characters are
        // copied.
        std::strncpy(font.lfFaceName, "Arial", win::LF_FACESIZE - 1);
        font.lfHeight = -64;
        // Character set 2 is the Win32 symbol set, which the face label reports as "(Symbol)".
        font.lfCharSet = 2;
        choice.logfont = font;
    }
    // Destroying the parent also destroys its child windows.
    void TearDown() override { win::DestroyWindow(dialog); }

    win::HWND Child(int id, const char* text, int tall)
    {
        // For a child window the menu argument carries the control id, hence the cast from int.
        win::HWND child = win::CreateWindowEx(
            0, kSampleClass, text, win::WS_CHILD | win::WS_VISIBLE, 0, 0, 200, tall, dialog,
            reinterpret_cast<win::HMENU>(static_cast<win::LONG_PTR>(id)), nullptr, nullptr);
        EXPECT_NE(child, nullptr);
        return child;
    }

    static std::string Text(win::HWND hwnd)
    {
        char buffer[256] = {};
        win::GetWindowText(hwnd, buffer, sizeof buffer);
        return buffer;
    }

    win::HWND dialog = nullptr;
    win::HWND sample = nullptr;
    win::HWND height = nullptr;
    win::HWND face = nullptr;
    FontChoice choice{};
};

TEST_F(FontSampleTest, SampleTextComesFromTheObjectOrTheControl)
{
    TextBearingObject* owned =
        TextBearingObject::ConstructWithText(document, "Cantabile", ObjectType::PlainTextBearing);
    ASSERT_NE(owned, nullptr);
    TextBearingObject emptyText;
    emptyText.flags = TextBearingObject::kOwnsText;
    TextBearingObject glyphOnly;
    glyphOnly.glyph = 0x0142;
    struct Case
    {
        const char* name;
        TextBearingObject* object;
        const char* shown;
    };
    // The empty-text case must run first, while the control still holds its initial text. For the
    // glyph, 0x0142 is expected to show as its low byte, 0x42, which is "B".
    const Case cases[] = {
        {"empty text keeps the control's", &emptyText, "typed sample"},
        {"own text", owned, "Cantabile"},
        {"glyph", &glyphOnly, "B"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ShowFontSample(c.object, view.get(), dialog, kSample, &choice, 0);
        EXPECT_EQ(Text(sample), c.shown);
    }
    EXPECT_EQ(Text(height), "") << "no labels asked";
}

TEST_F(FontSampleTest, LabelsShowHeightAndFace)
{
    TextBearingObject glyphOnly;
    glyphOnly.glyph = 'A';
    ShowFontSample(&glyphOnly, view.get(), dialog, kSample, &choice, 1);
    // The height is shown in 128ths without its sign: -64 gives 64 / 128 = 0.50.
    EXPECT_EQ(Text(height), "0.50");
    EXPECT_EQ(Text(face), "Arial (Symbol)");

    // The height the user is typing stays.
    win::SetFocus(height);
    ASSERT_EQ(win::GetFocus(), height);
    win::SetWindowText(height, "1.2");
    // A new height makes the two outcomes differ: the focused field keeps "1.2", and once focus
    // moves away it becomes 128 / 128 = "1.00".
    choice.logfont.lfHeight = -128;
    ShowFontSample(&glyphOnly, view.get(), dialog, kSample, &choice, 1);
    EXPECT_EQ(Text(height), "1.2");
    win::SetFocus(sample);
    ShowFontSample(&glyphOnly, view.get(), dialog, kSample, &choice, 1);
    EXPECT_EQ(Text(height), "1.00");
}

TEST(FixedLengths, FormatFixed128)
{
    struct Case
    {
        std::int16_t value;
        const char* text;
    };
    // Fractions are cut, not rounded: 127 * 100 / 128 is 99.2 and gives "0.99", while 1 gives 0.78
    // and so "0.00".
    const Case cases[] = {{0, "0.00"},    {64, "0.50"},    {128, "1.00"}, {127, "0.99"},
                          {-64, "-1.50"}, {-128, "-1.00"}, {1, "0.00"},   {3, "0.02"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.value);
        char buffer[16];
        EXPECT_STREQ(FormatFixed128(c.value, buffer, sizeof buffer), c.text);
    }
}

} // namespace
