/*
 * Tests button and static controls by driving them with simulated input and messages, then looking
 * at their state, at the WM_COMMAND entries logged for the owner window, or at the composed
 * pixels. The fixture creates controls as children of one owner and turns the log into pairs of id
 * and notification code. Input and posted messages take effect when the queue is pumped, so checks
 * come after a pump. The last test builds a whole dialog from a template in memory and compares
 * its picture with a stored one.
 */
#include "dialog_test_support.h"

#include "TestPaths.h"
#include "screen.h"
#include "win/gdi_test.h"

#include <string>

namespace dialogtest
{
namespace
{

// The window with its children, as the screen shows it.
test::Image Composed(HWND top)
{
    const detail::WindowImage composed = detail::ComposeWindow(top);
    test::Image image;
    image.width = composed.width;
    image.height = composed.height;
    // Red moves from bits 16 to 23 of the composed pixel to the low byte of a COLORREF; blue goes
    // the other way.
    for (std::uint32_t p : composed.pixels)
        image.pixels.push_back(RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF));
    return image;
}

class ControlTest : public DialogTest
{
  protected:
    // Creates a visible child of the owner. The id travels in the menu parameter, as Windows
    // expects for child windows, and comes back in the low word of WM_COMMAND.
    HWND Control(const char* cls, DWORD style, const char* text, int id, int x = 10, int y = 10,
                 int cx = 100, int cy = 20)
    {
        return CreateWindowEx(0, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, cx, cy, owner,
                              reinterpret_cast<HMENU>(static_cast<LONG_PTR>(id)), nullptr, nullptr);
    }
    // Keeps the notification code beside the id, so a comparison with this list also fails on an
    // unexpected kind of notification.
    std::vector<Command> CommandsToOwner()
    {
        std::vector<Command> out;
        for (const wintest::Logged& l : wintest::EntriesOf(owner, WM_COMMAND))
            out.push_back(Command{LOWORD(l.wParam), HIWORD(l.wParam)});
        return out;
    }
    POINT CentreOf(HWND control)
    {
        RECT r{};
        GetWindowRect(control, &r);
        return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
};

TEST_F(ControlTest, ClicksAndSpaceChangeAutoButtonsAndNotify)
{
    struct Case
    {
        DWORD style;
        std::vector<WPARAM> checks; // after each of three clicks
    };
    // Each list follows a control that starts unchecked. BS_AUTO3STATE goes round checked,
    // indeterminate, unchecked; a radio button stays checked however often it is clicked.
    const Case cases[] = {
        {BS_PUSHBUTTON, {0, 0, 0}},
        {BS_CHECKBOX, {0, 0, 0}}, // the program checks it
        {BS_AUTOCHECKBOX, {BST_CHECKED, BST_UNCHECKED, BST_CHECKED}},
        {BS_AUTO3STATE, {BST_CHECKED, BST_INDETERMINATE, BST_UNCHECKED}},
        {BS_AUTORADIOBUTTON, {BST_CHECKED, BST_CHECKED, BST_CHECKED}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.style);
        const HWND button = Control("Button", c.style | WS_TABSTOP, "&Go", 7);
        ASSERT_NE(button, nullptr);
        // Commands from the previous style's button are dropped, so the count of three below
        // belongs to this one.
        wintest::Log().clear();
        for (size_t i = 0; i < 3; ++i)
        {
            if (i == 1)
            {
                // Space on the focused button is a click too.
                SetFocus(button);
                test::KeyPress(VK_SPACE);
            }
            else
            {
                const POINT p = CentreOf(button);
                test::Click(p.x, p.y);
            }
            wintest::Pump();
            EXPECT_EQ(SendMessage(button, BM_GETCHECK, 0, 0), static_cast<LRESULT>(c.checks[i]));
        }
        // Exactly three BN_CLICKED, one for each click whether by mouse or by Space, and also for
        // the styles whose check mark never changes.
        EXPECT_EQ(CommandsToOwner(), (std::vector<Command>(3, Command{7, BN_CLICKED})));
        EXPECT_EQ(GetFocus(), button);
        // The next style's button is created at the same place, so this one has to go or it would
        // share the spot and the clicks.
        DestroyWindow(button);
    }
}

TEST_F(ControlTest, ADragOffTheButtonIsNoClick)
{
    const HWND button = Control("Button", BS_PUSHBUTTON, "Push", 8);
    const POINT p = CentreOf(button);
    test::MouseMove(p.x, p.y);
    test::MouseDown(test::MouseButton::Left);
    wintest::Pump();
    // The pressed look must be there before the pointer leaves; otherwise the later check that it
    // is gone would prove nothing.
    EXPECT_TRUE(SendMessage(button, BM_GETSTATE, 0, 0) & BST_PUSHED);
    // The button is 20 pixels high, so 100 below its centre is well outside.
    test::MouseMove(p.x, p.y + 100);
    test::MouseUp(test::MouseButton::Left);
    wintest::Pump();
    EXPECT_FALSE(SendMessage(button, BM_GETSTATE, 0, 0) & BST_PUSHED);
    EXPECT_TRUE(CommandsToOwner().empty());
}

TEST_F(ControlTest, AnAutoRadioButtonClearsTheOthersOfItsGroupOnly)
{
    // WS_GROUP starts a group that lasts until the next control with that style. So a, b and plain
    // belong together, and other begins a new group.
    const HWND a = Control("Button", BS_AUTORADIOBUTTON | WS_GROUP, "A", 1, 10, 10);
    const HWND b = Control("Button", BS_AUTORADIOBUTTON, "B", 2, 10, 40);
    const HWND plain = Control("Button", BS_RADIOBUTTON, "P", 3, 10, 70);
    const HWND other = Control("Button", BS_AUTORADIOBUTTON | WS_GROUP, "C", 4, 10, 100);
    // BM_SETCHECK sets one button without clearing the rest, which lets a and plain be checked
    // together. The clearing is left to the click on b.
    for (HWND h : {a, plain, other})
        SendMessage(h, BM_SETCHECK, BST_CHECKED, 0);
    SendMessage(b, BM_CLICK, 0, 0);
    EXPECT_EQ(SendMessage(a, BM_GETCHECK, 0, 0), BST_UNCHECKED);
    EXPECT_EQ(SendMessage(b, BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(SendMessage(plain, BM_GETCHECK, 0, 0), BST_CHECKED) << "not an auto button";
    EXPECT_EQ(SendMessage(other, BM_GETCHECK, 0, 0), BST_CHECKED) << "another group";
    // Two states only, for a check box that is not three-state.
    const HWND box = Control("Button", BS_AUTOCHECKBOX, "X", 5, 10, 130);
    // An indeterminate mark is stored as checked here, since the style has only two states.
    SendMessage(box, BM_SETCHECK, BST_INDETERMINATE, 0);
    EXPECT_EQ(SendMessage(box, BM_GETCHECK, 0, 0), BST_CHECKED);
}

TEST_F(ControlTest, StaticsNotifyClicksOnlyWithSsNotify)
{
    const HWND quiet = Control("Static", SS_LEFT, "Quiet", 11, 10, 10);
    const HWND notify = Control("Static", SS_LEFT | SS_NOTIFY, "Loud", 12, 10, 40);
    ASSERT_NE(quiet, nullptr);
    EXPECT_EQ(SendMessage(quiet, WM_GETDLGCODE, 0, 0), DLGC_STATIC);
    for (HWND h : {quiet, notify})
    {
        const POINT p = CentreOf(h);
        test::Click(p.x, p.y);
    }
    wintest::Pump();
    // Both statics were clicked, but only the one with SS_NOTIFY, id 12, may appear.
    EXPECT_EQ(CommandsToOwner(), (std::vector<Command>{{12, STN_CLICKED}}));
    const HICON icon = LoadIcon(nullptr, IDI_QUESTION);
    const HWND image = Control("Static", SS_ICON, "", 13, 150, 10, 5, 5);
    // The answer is the icon held before, and there was none. The control was made 5 by 5, so the
    // width of 32 below can only come from the icon.
    EXPECT_EQ(SendMessage(image, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0), 0);
    EXPECT_EQ(SendMessage(image, STM_GETICON, 0, 0), reinterpret_cast<LRESULT>(icon));
    RECT r{};
    GetClientRect(image, &r);
    EXPECT_EQ(r.right, 32) << "an icon static takes the icon's size";
}

TEST_F(ControlTest, ImageAndOwnerDrawnButtonsShowWhatTheyAreGiven)
{
    const HWND picture = Control("Button", BS_PUSHBUTTON | BS_BITMAP, "", 21, 10, 10, 40, 30);
    HDC screen = GetDC(nullptr);
    // The bitmap is made to match the screen. A fresh memory DC holds a monochrome bitmap, and one
    // made to match that could not store red.
    const HBITMAP red = CreateCompatibleBitmap(screen, 8, 8);
    ReleaseDC(nullptr, screen);
    HDC mem = CreateCompatibleDC(nullptr);
    const HGDIOBJ old = SelectObject(mem, red);
    const HBRUSH brush = CreateSolidBrush(RGB(255, 0, 0));
    const RECT all{0, 0, 8, 8};
    FillRect(mem, &all, brush);
    // The bitmap is taken out of the DC before the button gets it, since a bitmap can be selected
    // into only one DC at a time.
    SelectObject(mem, old);
    DeleteDC(mem);
    DeleteObject(brush);
    EXPECT_EQ(SendMessage(picture, BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(red)), 0);
    EXPECT_EQ(SendMessage(picture, BM_GETIMAGE, IMAGE_BITMAP, 0), reinterpret_cast<LRESULT>(red));
    EXPECT_EQ(SendMessage(picture, BM_GETIMAGE, IMAGE_ICON, 0), 0);

    // Static, because the hook below captures nothing and can still reach them. The count is reset
    // by hand, as a static keeps its value if the test runs again in the same process.
    static int drawn = 0;
    static UINT drawnState = 0;
    drawn = 0;
    wintest::TheHook() = [](HWND, UINT msg, WPARAM, LPARAM lParam, LRESULT& result)
    {
        if (msg != WM_DRAWITEM)
            return false;
        const auto* dis = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        ++drawn;
        drawnState = dis->itemState;
        const HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
        FillRect(dis->hDC, &dis->rcItem, blue);
        DeleteObject(blue);
        result = TRUE;
        return true;
    };
    const HWND owned = Control("Button", BS_OWNERDRAW, "", 22, 60, 10, 20, 20);
    EXPECT_EQ(SendMessage(owned, WM_GETDLGCODE, 0, 0), DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON);
    // Puts the button in its pressed state without a mouse; the owner must then be told
    // ODS_SELECTED when it draws.
    SendMessage(owned, BM_SETSTATE, TRUE, 0);
    UpdateWindow(owner);
    wintest::Pump();
    wintest::TheHook() = nullptr;
    EXPECT_GE(drawn, 1);
    EXPECT_TRUE(drawnState & ODS_SELECTED);

    const test::Image image = Composed(owner);
    int reds = 0, blues = 0;
    for (COLORREF p : image.pixels)
    {
        reds += p == RGB(255, 0, 0);
        blues += p == RGB(0, 0, 255);
    }
    // The 8 by 8 bitmap gives 64 pixels, so it is neither stretched nor cut. The owner-drawn
    // button is 20 by 20, which gives 400.
    EXPECT_EQ(reds, 64) << "the bitmap, whole, in the button";
    EXPECT_EQ(blues, 400) << "the owner's drawing fills the button";
    // The button goes first, so that it cannot paint with a bitmap that has been deleted.
    DestroyWindow(picture);
    DeleteObject(red);
}

// TRUE for WM_INITDIALOG lets the dialog set the initial focus itself; FALSE for the rest leaves
// each message to the default handling.
INT_PTR QuietProc(HWND, UINT msg, WPARAM, LPARAM)
{
    return msg == WM_INITDIALOG ? TRUE : FALSE;
}

// Every kind of button and static in one dialog, as a user sees it.
// Set VELMORA_UPDATE_GOLDEN=1 to write the image anew after a deliberate change.
TEST_F(ControlTest, ADialogOfButtonsAndStaticsMatchesTheStoredImage)
{
    detail::DialogTemplateWriter w(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | WS_VISIBLE,
                                   0, 10, 10, 220, 150, "Controls");
    // Adds one visible item, placed in dialog units and not pixels. The class is given as a
    // number: 0x80 goes with the BS_ styles and 0x82 with the SS_ styles.
    auto add = [&](DWORD style, short x, short y, short cx, short cy, int id, WORD cls,
                   const char* text)
    { w.AddItem(WS_VISIBLE | style, 0, x, y, cx, cy, static_cast<DWORD>(id), cls, "", text); };
    add(SS_LEFT, 7, 7, 120, 20, 10, 0x82, "A &label that wraps onto a second line of text.");
    add(SS_RIGHT | SS_SUNKEN, 135, 7, 78, 12, 11, 0x82, "Sunken");
    add(SS_ETCHEDHORZ, 7, 30, 206, 2, 12, 0x82, "");
    add(BS_AUTOCHECKBOX | WS_TABSTOP, 7, 36, 80, 10, 20, 0x80, "&Checked");
    add(BS_AUTOCHECKBOX | WS_TABSTOP, 7, 48, 80, 10, 21, 0x80, "Unchecked");
    add(BS_AUTO3STATE | WS_TABSTOP, 7, 60, 80, 10, 22, 0x80, "&Mixed");
    add(BS_GROUPBOX, 100, 36, 113, 52, 30, 0x80, "Choice");
    // WS_GROUP here opens the radio group 31 to 33, and the next one, on the OK button, closes it.
    add(BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 107, 48, 90, 10, 31, 0x80, "&First");
    add(BS_AUTORADIOBUTTON, 107, 60, 90, 10, 32, 0x80, "Second");
    add(BS_AUTORADIOBUTTON | WS_DISABLED, 107, 72, 90, 10, 33, 0x80, "Disabled");
    add(SS_ICON, 7, 76, 20, 20, 40, 0x82, "");
    add(SS_BLACKFRAME, 40, 80, 40, 16, 41, 0x82, "");
    add(SS_GRAYRECT, 84, 80, 12, 16, 42, 0x82, "");
    add(BS_PUSHBUTTON | BS_MULTILINE | WS_TABSTOP, 7, 104, 60, 20, 50, 0x80, "Two\nlines");
    add(BS_PUSHBUTTON | BS_FLAT | WS_TABSTOP, 70, 104, 40, 14, 51, 0x80, "Flat");
    add(BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, 110, 130, 50, 14, IDOK, 0x80, "OK");
    add(BS_PUSHBUTTON | WS_TABSTOP, 163, 130, 50, 14, IDCANCEL, 0x80, "Cancel");
    add(BS_PUSHBUTTON | WS_DISABLED, 7, 130, 50, 14, 52, 0x80, "&Grey");
    const std::vector<BYTE>& bytes = w.Bytes();
    const HWND dialog = CreateDialogIndirectParam(
        nullptr, DialogTemplateBlock(bytes.data(), bytes.size()), nullptr, QuietProc, 0);
    ASSERT_NE(dialog, nullptr);
    // Check marks and the icon are not part of the template, so they are set once the dialog
    // exists. CheckRadioButton clears 31 to 33 and then checks 32.
    CheckDlgButton(dialog, 20, BST_CHECKED);
    CheckDlgButton(dialog, 22, BST_INDETERMINATE);
    CheckRadioButton(dialog, 31, 33, 32);
    SendDlgItemMessage(dialog, 40, STM_SETICON,
                       reinterpret_cast<WPARAM>(LoadIcon(nullptr, IDI_EXCLAMATION)), 0);
    wintest::Pump();
    const test::Image image = Composed(dialog);
    ASSERT_GT(image.width, 0);
    const std::string path = std::string(VELMORA_FIXTURES_DIR) + "/platform/dialog_controls.png";
    std::string detail;
    const test::GoldenOutcome outcome = test::CompareWithGolden(image, path, &detail);
    // On a run that writes the stored image there is nothing to compare with, so the result is a
    // skip and not a pass.
    if (outcome == test::GoldenOutcome::Written)
        GTEST_SKIP() << detail;
    EXPECT_EQ(outcome, test::GoldenOutcome::Matches) << detail;
}

} // namespace
} // namespace dialogtest
