// The font dialog over the test tree's fonts, driven through its hook.
#include "window_test_support.h"

#include "win/commdlg.h"
#include "win/fonts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace wintest
{
namespace commdlg_font_test
{

// Drives the font dialog from inside its own modal loop and checks the logical font it gives back.
// At WM_INITDIALOG the hook posts kRun to the dialog, and when the loop delivers it, the script in
// gScript works the controls and presses OK or Cancel. Message boxes are answered at once and
// their texts kept in gBoxes. Both globals are shared by the tests, so the fixture clears the
// boxes before each test and the script after it.
constexpr UINT kRun = WM_APP + 11;
// Usually captures a test's locals by reference, so it must not be called after that test has
// ended.
std::function<void(HWND)> gScript;
std::vector<std::string> gBoxes;

// The script is posted and not run at WM_INITDIALOG, so it finds the controls as the finished
// dialog shows them.
UINT_PTR Hook(HWND dialog, UINT msg, WPARAM, LPARAM)
{
    if (msg == WM_INITDIALOG)
        PostMessage(dialog, kRun, 0, 0);
    else if (msg == kRun && gScript)
        gScript(dialog);
    return msg == WM_INITDIALOG ? TRUE : FALSE;
}

int AnswerBox(const MessageBoxRequest& request, void*)
{
    gBoxes.push_back(request.text);
    return IDOK;
}

std::string Text(HWND dialog, int id)
{
    char text[128] = {};
    GetDlgItemText(dialog, id, text, sizeof text);
    return text;
}

// Chooses an entry by its text. The search from -1 covers the whole list; a text that is not there
// gives CB_ERR, and selecting that clears the choice. The change is then announced by hand,
// because CB_SETCURSEL does not notify the dialog.
void Pick(HWND dialog, int combo, const char* text)
{
    const LRESULT at = SendDlgItemMessage(dialog, combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                          reinterpret_cast<LPARAM>(text));
    SendDlgItemMessage(dialog, combo, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
    SendMessage(dialog, WM_COMMAND, static_cast<WPARAM>(MAKELONG(combo, CBN_SELCHANGE)),
                reinterpret_cast<LPARAM>(GetDlgItem(dialog, combo)));
}

class FontDialogTest : public WindowTest
{
  protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        gBoxes.clear();
        SetMessageBoxHandler(AnswerBox, nullptr);
    }
    void TearDown() override
    {
        gScript = nullptr;
        SetMessageBoxHandler(nullptr, nullptr);
        WindowTest::TearDown();
    }
    // Makes a new owner window on each call, while the records share lf_, which is both the
    // starting font and the place for the result.
    CHOOSEFONTA Record(DWORD flags)
    {
        CHOOSEFONTA cf;
        cf.hwndOwner = TopLevel();
        cf.lpLogFont = &lf_;
        cf.Flags = flags | CF_ENABLEHOOK | CF_SCREENFONTS;
        cf.lpfnHook = Hook;
        return cf;
    }
    LOGFONTA lf_;
};

TEST_F(FontDialogTest, TheChosenFontComesBackAsALogicalFont)
{
    std::vector<std::string> faces;
    LRESULT scripts = 0;
    std::string firstFace;
    gScript = [&](HWND dialog)
    {
        firstFace = Text(dialog, cmb1);
        const LRESULT n = SendDlgItemMessage(dialog, cmb1, CB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < n; ++i)
        {
            char face[LF_FACESIZE] = {};
            SendDlgItemMessage(dialog, cmb1, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(face));
            faces.push_back(face);
        }
        SetDlgItemText(dialog, cmb1, "arial"); // typed in another case
        // Announces the typed face, so the dialog can act on it before the scripts are counted and
        // a style is picked.
        SendMessage(dialog, WM_COMMAND, static_cast<WPARAM>(MAKELONG(cmb1, CBN_EDITCHANGE)), 0);
        scripts = SendDlgItemMessage(dialog, cmb5, CB_GETCOUNT, 0, 0);
        Pick(dialog, cmb2, "Bold Italic");
        SetDlgItemText(dialog, cmb3, "12");
        CheckDlgButton(dialog, chx2, BST_CHECKED);
        Pick(dialog, cmb4, "Red");
        SendMessage(dialog, WM_COMMAND, IDOK, 0);
    };
    CHOOSEFONTA cf = Record(CF_EFFECTS);
    ASSERT_TRUE(ChooseFont(&cf));
    ASSERT_FALSE(faces.empty());
    EXPECT_TRUE(std::is_sorted(faces.begin(), faces.end(), [](const std::string& a, const std::string& b)
                               {
                                   // The cast to unsigned char is needed because tolower is
                                   // undefined for negative values other than EOF, which a plain
                                   // char can hold.
                                   return std::lexicographical_compare(
                                       a.begin(), a.end(), b.begin(), b.end(), [](char x, char y)
                                       { return std::tolower(static_cast<unsigned char>(x)) <
                                                std::tolower(static_cast<unsigned char>(y)); });
                               }));
    EXPECT_NE(std::find(faces.begin(), faces.end(), "Arial"), faces.end());
    EXPECT_GT(scripts, 0);
    EXPECT_EQ(firstFace, "Arial"); // with no font given the dialog starts on one
    // "arial" was typed; the result has the spelling of the list.
    EXPECT_STREQ(lf_.lfFaceName, "Arial");
    // 12 * 96 / 72 = 16, and the minus sign marks it as character height, not cell height.
    EXPECT_EQ(lf_.lfHeight, -16); // 12 points at 96 dots an inch
    EXPECT_EQ(lf_.lfWeight, FW_BOLD);
    EXPECT_EQ(lf_.lfItalic, 1);
    EXPECT_EQ(lf_.lfUnderline, 1);
    EXPECT_EQ(lf_.lfStrikeOut, 0);
    // Counted in tenths of a point, so 12 points give 120.
    EXPECT_EQ(cf.iPointSize, 120);
    EXPECT_EQ(cf.rgbColors, RGB(255, 0, 0));
    EXPECT_EQ(cf.nFontType & (BOLD_FONTTYPE | ITALIC_FONTTYPE), BOLD_FONTTYPE | ITALIC_FONTTYPE);
    EXPECT_TRUE(gBoxes.empty());
}

TEST_F(FontDialogTest, TheDialogStartsFromTheCallersFont)
{
    std::strcpy(lf_.lfFaceName, "Arial");
    // Shown as 24 points: 32 * 72 / 96 = 24.
    lf_.lfHeight = -32;
    lf_.lfWeight = FW_BOLD;
    lf_.lfStrikeOut = 1;
    std::string face, size, style;
    bool strike = false;
    LOGFONTA asked;
    gScript = [&](HWND dialog)
    {
        face = Text(dialog, cmb1);
        size = Text(dialog, cmb3);
        style = Text(dialog, cmb2);
        strike = IsDlgButtonChecked(dialog, chx1) == BST_CHECKED;
        // Asks the open dialog for the font its controls describe now, without closing it or
        // touching lf_.
        SendMessage(dialog, WM_CHOOSEFONT_GETLOGFONT, 0, reinterpret_cast<LPARAM>(&asked));
        SendMessage(dialog, WM_COMMAND, IDCANCEL, 0);
    };
    // Without CF_INITTOLOGFONTSTRUCT the dialog would not take its starting values from lf_.
    CHOOSEFONTA cf = Record(CF_INITTOLOGFONTSTRUCT | CF_EFFECTS);
    EXPECT_FALSE(ChooseFont(&cf));
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    EXPECT_EQ(face, "Arial");
    EXPECT_EQ(size, "24");
    EXPECT_EQ(style, "Bold");
    EXPECT_TRUE(strike);
    EXPECT_EQ(asked.lfHeight, -32);
    EXPECT_EQ(asked.lfWeight, FW_BOLD);
    EXPECT_EQ(lf_.lfHeight, -32); // cancelling leaves the caller's font alone
}

TEST_F(FontDialogTest, AnUnknownFaceOrSizeKeepsTheDialogOpen)
{
    struct Case
    {
        const char* face;
        const char* size;
        DWORD flags;
        const char* message;
    };
    // The size 30 is a proper number and is refused only because CF_LIMITSIZE brings in the limits
    // 8 and 20 set below; "abc" is refused without any flag.
    const Case cases[] = {
        {"Arial", "abc", 0, "Size must be between"},
        {"Arial", "30", CF_LIMITSIZE, "8 and 20"},
        {"No Such Face", "12", CF_FORCEFONTEXIST, "no font with that name"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.message);
        gBoxes.clear();
        gScript = [&](HWND dialog)
        {
            SetDlgItemText(dialog, cmb1, c.face);
            SetDlgItemText(dialog, cmb3, c.size);
            SendMessage(dialog, WM_COMMAND, IDOK, 0);
            // Posted, so it is handled after OK was refused and closes the dialog, which makes the
            // call return FALSE.
            PostMessage(dialog, WM_COMMAND, IDCANCEL, 0);
        };
        CHOOSEFONTA cf = Record(c.flags);
        cf.nSizeMin = 8;
        cf.nSizeMax = 20;
        EXPECT_FALSE(ChooseFont(&cf));
        ASSERT_EQ(gBoxes.size(), 1u);
        EXPECT_NE(gBoxes[0].find(c.message), std::string::npos) << gBoxes[0];
    }
    // A record without a logical font fails with an error code, while the one with a font but no
    // hook is merely cancelled and leaves 0.
    CHOOSEFONTA none;
    EXPECT_FALSE(ChooseFont(&none));
    EXPECT_EQ(CommDlgExtendedError(), CDERR_INITIALIZATION);
    CHOOSEFONTA headless;
    headless.lpLogFont = &lf_;
    EXPECT_FALSE(ChooseFont(&headless));
    EXPECT_EQ(CommDlgExtendedError(), 0u);
}

} // namespace commdlg_font_test
} // namespace wintest
