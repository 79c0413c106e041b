// The colour dialog driven through its hook and the keyboard.
#include "window_test_support.h"

#include "win/commdlg.h"
#include "win/input.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace wintest
{
namespace
{

// A message in the application's own range, so that it does not collide with those the system or
// the controls send.
constexpr UINT kRun = WM_APP + 9;
// What the open dialog is to do. It is global because the hook is a plain function with no place
// for a test's data. The scripts capture locals by reference, so they may run only while their
// test is inside ChooseColor.
std::function<void(HWND)> gScript;

// Posts the run message instead of running the script at once, so that the script starts from the
// dialog's message loop, after initialisation has finished. Returning FALSE for other messages
// leaves them to the dialog.
UINT_PTR Hook(HWND dialog, UINT msg, WPARAM, LPARAM)
{
    if (msg == WM_INITDIALOG)
        PostMessage(dialog, kRun, 0, 0);
    else if (msg == kRun && gScript)
        gScript(dialog);

    return msg == WM_INITDIALOG ? TRUE : FALSE;
}

// Puts the colour together from the three number fields, so it shows what the user would read and
// not what the dialog returns.
COLORREF Shown(HWND dialog)
{
    return RGB(GetDlgItemInt(dialog, COLOR_RED, nullptr, FALSE), GetDlgItemInt(dialog, COLOR_GREEN, nullptr, FALSE),
               GetDlgItemInt(dialog, COLOR_BLUE, nullptr, FALSE));
}

class ColorDialogTest : public WindowTest
{
  protected:
    // Drops the script before the windows go, as its captured references are dead by now.
    void TearDown() override
    {
        gScript = nullptr;
        WindowTest::TearDown();
    }
    // Adds the hook to whatever flags are asked for; without it no script would run and
    // ChooseColor would wait for a user.
    CHOOSECOLORA Record(DWORD flags, COLORREF start)
    {
        CHOOSECOLORA cc;
        cc.hwndOwner = TopLevel();
        cc.rgbResult = start;
        cc.lpCustColors = custom_;
        cc.Flags = flags | CC_ENABLEHOOK;
        cc.lpfnHook = Hook;
        return cc;
    }
    COLORREF custom_[16] = {};
};

TEST_F(ColorDialogTest, TheFieldsSetTheColourInEitherModel)
{
    struct Case
    {
        int id;
        UINT value;
        COLORREF start;
        COLORREF result;
    };
    // Hue, saturation and luminosity run to 240, so a hue of 80 is a third of the circle, green,
    // and 160 is blue. Pure red has luminosity 120; with no saturation that leaves the middle
    // grey, 128 in each channel.
    const Case cases[] = {
        {COLOR_RED, 200, RGB(10, 20, 30), RGB(200, 20, 30)},
        {COLOR_BLUE, 255, RGB(0, 0, 0), RGB(0, 0, 255)},
        {COLOR_LUM, 240, RGB(255, 0, 0), RGB(255, 255, 255)},
        {COLOR_HUE, 80, RGB(255, 0, 0), RGB(0, 255, 0)},
        {COLOR_HUE, 160, RGB(255, 0, 0), RGB(0, 0, 255)},
        {COLOR_SAT, 0, RGB(255, 0, 0), RGB(128, 128, 128)},
        {COLOR_RED, 999, RGB(0, 0, 0), RGB(255, 0, 0)}, // cut at the field's limit
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.id) + " " + std::to_string(c.value));
        COLORREF before = 0, after = 0;
        gScript = [&](HWND dialog)
        {
            before = Shown(dialog);
            SetDlgItemInt(dialog, c.id, c.value, FALSE);
            // Read before OK is sent, to show that setting one field has already updated the
            // others.
            after = Shown(dialog);
            SendMessage(dialog, WM_COMMAND, IDOK, 0);
        };
        CHOOSECOLORA cc = Record(CC_RGBINIT | CC_FULLOPEN, c.start);
        ASSERT_TRUE(ChooseColor(&cc));
        EXPECT_EQ(before, c.start);
        EXPECT_EQ(after, c.result);
        EXPECT_EQ(cc.rgbResult, c.result);
    }
}

TEST_F(ColorDialogTest, CustomColoursAreKeptOnOkOnly)
{
    // Each slot gets its own grey, so that a slot which was shifted or overwritten can be told
    // from an untouched one.
    for (int i = 0; i < 16; ++i)
        custom_[i] = RGB(i, i, i);
    for (int button : {IDOK, IDCANCEL})
    {
        SCOPED_TRACE(button);
        // Adds two colours, which go to slots 0 and 1; slot 2 must keep its grey.
        gScript = [&](HWND dialog)
        {
            SendMessage(dialog, WM_COMMAND, COLOR_ADD, 0);
            SetDlgItemInt(dialog, COLOR_GREEN, 99, FALSE);
            SendMessage(dialog, WM_COMMAND, COLOR_ADD, 0);
            SendMessage(dialog, WM_COMMAND, static_cast<WPARAM>(button), 0);
        };
        CHOOSECOLORA cc = Record(CC_RGBINIT | CC_FULLOPEN, RGB(1, 2, 3));
        EXPECT_EQ(ChooseColor(&cc) != FALSE, button == IDOK);
        if (button == IDOK)
        {
            EXPECT_EQ(custom_[0], RGB(1, 2, 3));
            EXPECT_EQ(custom_[1], RGB(1, 99, 3));
            EXPECT_EQ(custom_[2], RGB(2, 2, 2));
            // Restores the greys, so that the Cancel round starts from known values and any change
            // it leaves shows up.
            for (int i = 0; i < 16; ++i)
                custom_[i] = RGB(i, i, i);
        }
        else
            EXPECT_EQ(custom_[0], RGB(0, 0, 0));
    }
}

TEST_F(ColorDialogTest, TheGridsAreWorkedWithTheKeyboard)
{
    // Pure red is one of the basic colours, and starts chosen.
    gScript = [&](HWND dialog)
    {
        // Key presses go to the window with the focus, so the grid of basic colours needs it
        // first.
        SetFocus(GetDlgItem(dialog, COLOR_BOX1));
        test::KeyPress(VK_DOWN);  // the darker red below it
        test::KeyPress(VK_RIGHT); // the darker orange beside that
        test::KeyPress(VK_LEFT);  // and back
        test::KeyPress(VK_RETURN);
    };
    CHOOSECOLORA cc = Record(CC_RGBINIT | CC_FULLOPEN, RGB(255, 0, 0));
    ASSERT_TRUE(ChooseColor(&cc));
    const COLORREF moved = cc.rgbResult;
    // The bounds accept any darker red. Had the moves not been undone, green would not be 0.
    EXPECT_GT(GetRValue(moved), 100);
    EXPECT_LT(GetRValue(moved), 255);
    EXPECT_EQ(GetGValue(moved), 0);
    EXPECT_EQ(GetBValue(moved), 0);
}

TEST_F(ColorDialogTest, OpeningFullyIsTheCallersChoice)
{
    struct Case
    {
        DWORD flags;
        bool mixEnabled;
        bool wide;
    };
    // The button that opens the full dialog works only when the dialog is neither open fully
    // already nor kept from it.
    const Case cases[] = {{0, true, false}, {CC_FULLOPEN, false, true}, {CC_PREVENTFULLOPEN, false, false}};
    int narrowWidth = 0, wideWidth = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.flags);
        bool mix = false;
        int width = 0;
        gScript = [&](HWND dialog)
        {
            mix = IsWindowEnabled(GetDlgItem(dialog, COLOR_MIX)) != FALSE;
            RECT r;
            GetWindowRect(dialog, &r);
            width = r.right - r.left;
            SendMessage(dialog, WM_COMMAND, IDCANCEL, 0);
        };
        CHOOSECOLORA cc = Record(c.flags, 0);
        EXPECT_FALSE(ChooseColor(&cc));
        // Cancel and failure both return FALSE; the extended error of 0 marks this one as a
        // cancel.
        EXPECT_EQ(CommDlgExtendedError(), 0u);
        EXPECT_EQ(mix, c.mixEnabled);
        (c.wide ? wideWidth : narrowWidth) = width;
    }
    EXPECT_GT(wideWidth, narrowWidth + 50);

    CHOOSECOLORA none;
    EXPECT_FALSE(ChooseColor(&none));
    EXPECT_EQ(CommDlgExtendedError(), CDERR_INITIALIZATION);
    // Differs from the record above only in having the custom colour array, and that alone turns
    // the initialisation error into a plain FALSE with no error.
    CHOOSECOLORA headless;
    headless.lpCustColors = custom_;
    EXPECT_FALSE(ChooseColor(&headless));
    EXPECT_EQ(CommDlgExtendedError(), 0u);
}

} // namespace
} // namespace wintest
