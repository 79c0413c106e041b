// The tool bar and the rebar: button states and messages, clicks, check
// groups, the keyboard, user rearrangement, band rows and dragging, and one
// picture of a tool bar in a rebar.
#include "window_test_support.h"
#include "screen.h"
#include "window_internal.h"

#include "win/commctrl.h"
#include "win/gdi_test.h"

#include <cstring>
#include <string>
#include <vector>

namespace
{

using namespace win;
using wintest::Pump;

// Fills one button record from the values a test cares about. A text of -1 means the button has no
// string; any other value is an index into the strings added to the bar, as
// TextsComeFromTildeListsAndWidenButtons uses it. A state of 0 makes a disabled button, because
// TBSTATE_ENABLED is then absent.
TBBUTTON Btn(int image, int command, BYTE style = TBSTYLE_BUTTON, BYTE state = TBSTATE_ENABLED,
             INT_PTR text = -1)
{
    TBBUTTON b;
    b.iBitmap = image;
    b.idCommand = command;
    b.fsState = state;
    b.fsStyle = style;
    b.iString = text;
    return b;
}

// Gives each test a parent window of its own. What a bar reports arrives there as messages, which
// the tests read back through Commands() or intercept by setting wintest::TheHook().
class BarsTest : public wintest::WindowTest
{
  protected:
    // The base class is set up first, then the parent is made and its creation messages are
    // pumped. A failed ASSERT here keeps the test body from running, so the tests can use parent
    // without checking it.
    void SetUp() override
    {
        WindowTest::SetUp();
        parent = TopLevel(0, 0, 500, 300);
        ASSERT_NE(parent, nullptr);
        Pump();
    }

    // Creates the bar with control id 77 and the standard small images, 15 of them. The four zeros
    // leave button and bitmap sizes to the control, and the final sizeof tells it the layout of
    // the records. The result can be null, so callers assert on it before use.
    HWND Toolbar(const std::vector<TBBUTTON>& buttons, DWORD extra = 0)
    {
        HWND bar = CreateToolbarEx(parent, WS_CHILD | WS_VISIBLE | CCS_NODIVIDER | TBSTYLE_FLAT | extra,
                                   77, 15, HINST_COMMCTRL, IDB_STD_SMALL_COLOR, buttons.data(),
                                   static_cast<int>(buttons.size()), 0, 0, 0, 0, sizeof(TBBUTTON));
        Pump();
        return bar;
    }

    // Screen point at the middle of a button.
    POINT Middle(HWND bar, int index)
    {
        // TB_GETITEMRECT answers in the bar's client coordinates, while the mouse helpers are
        // given screen points, hence the conversion at the end.
        RECT r{};
        EXPECT_TRUE(SendMessage(bar, TB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r)));
        POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        ClientToScreen(bar, &p);
        return p;
    }

    // Lists the command ids the parent received, oldest first. Only the low word of wParam is
    // kept, so the notification code is lost. The log grows through the whole test; clear it
    // before a step whose commands should be looked at alone.
    std::vector<WORD> Commands()
    {
        std::vector<WORD> out;
        for (const wintest::Logged& l : wintest::EntriesOf(parent, WM_COMMAND))
            out.push_back(LOWORD(l.wParam));
        return out;
    }

    HWND parent = nullptr;
};

TEST_F(BarsTest, StateMessagesChangeOnlyTheirButton)
{
    // Command 11 at index 1 is the button being changed and 12 at index 3 the bystander. The
    // separator holds index 2 and counts as a button, so the count is 4.
    HWND bar = Toolbar({Btn(STD_FILENEW, 10), Btn(STD_FILEOPEN, 11, TBSTYLE_CHECK), Btn(0, 0, TBSTYLE_SEP),
                        Btn(STD_PRINT, 12)});
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(SendMessage(bar, TB_BUTTONCOUNT, 0, 0), 4);
    // One row ties a message that sets a state to the message that asks for it and to the bit that
    // TB_GETSTATE should show.
    struct Case
    {
        UINT set;
        UINT ask;
        BYTE bit;
    };
    const Case cases[] = {
        {TB_ENABLEBUTTON, TB_ISBUTTONENABLED, TBSTATE_ENABLED},
        {TB_CHECKBUTTON, TB_ISBUTTONCHECKED, TBSTATE_CHECKED},
        {TB_PRESSBUTTON, TB_ISBUTTONPRESSED, TBSTATE_PRESSED},
        {TB_HIDEBUTTON, TB_ISBUTTONHIDDEN, TBSTATE_HIDDEN},
        {TB_INDETERMINATE, TB_ISBUTTONINDETERMINATE, TBSTATE_INDETERMINATE},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.set);
        const LRESULT before12 = SendMessage(bar, TB_GETSTATE, 12, 0);
        // On, off, on proves both directions whatever the starting state. The button begins
        // enabled, for example, so the first TB_ENABLEBUTTON changes nothing and only the later
        // two show an effect.
        for (int on : {1, 0, 1})
        {
            EXPECT_TRUE(SendMessage(bar, c.set, 11, MAKELONG(on, 0)));
            EXPECT_EQ(SendMessage(bar, c.ask, 11, 0) != 0, on != 0);
            EXPECT_EQ((SendMessage(bar, TB_GETSTATE, 11, 0) & c.bit) != 0, on != 0);
        }
        // The bystander's whole state is compared, not just the bit under test, so a message that
        // spills over into any other bit is caught as well.
        EXPECT_EQ(SendMessage(bar, TB_GETSTATE, 12, 0), before12);
        // Each row ends with its bit set, so the button is put back to plain enabled. Otherwise
        // the hidden bit, for example, would still be there when the next row runs.
        SendMessage(bar, TB_SETSTATE, 11, TBSTATE_ENABLED);
    }
    // An unknown command fails. For TB_GETSTATE the answer is -1 and not 0, since 0 is a valid
    // state: a button with no bits set.
    EXPECT_FALSE(SendMessage(bar, TB_CHECKBUTTON, 999, 1));
    EXPECT_EQ(SendMessage(bar, TB_GETSTATE, 999, 0), -1);
    EXPECT_EQ(SendMessage(bar, TB_COMMANDTOINDEX, 12, 0), 3);

    // A hidden button takes no room: the next one moves left.
    RECT first{}, before{}, after{};
    // The width of button 0 has to be read before it is hidden. Button 3 is measured on both sides
    // of the hiding, and the distance it moves must be exactly that width.
    SendMessage(bar, TB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&first));
    SendMessage(bar, TB_GETITEMRECT, 3, reinterpret_cast<LPARAM>(&before));
    SendMessage(bar, TB_HIDEBUTTON, 10, 1);
    SendMessage(bar, TB_GETITEMRECT, 3, reinterpret_cast<LPARAM>(&after));
    // Without this check a zero width would let the next comparison pass even if nothing had
    // moved.
    EXPECT_GT(first.right - first.left, 0);
    EXPECT_EQ(before.left - after.left, first.right - first.left);

    // Images are swapped by command, and a button keeps its record.
    EXPECT_TRUE(SendMessage(bar, TB_CHANGEBITMAP, 12, STD_FILESAVE));
    EXPECT_EQ(SendMessage(bar, TB_GETBITMAP, 12, 0), STD_FILESAVE);
    TBBUTTON got;
    // Index 3 still finds command 12 here: hiding button 10 took away its room but not its index.
    // Only the deletion below renumbers, which moves 12 from index 3 to index 2.
    ASSERT_TRUE(SendMessage(bar, TB_GETBUTTON, 3, reinterpret_cast<LPARAM>(&got)));
    EXPECT_EQ(got.idCommand, 12);
    EXPECT_EQ(got.iBitmap, STD_FILESAVE);
    EXPECT_TRUE(SendMessage(bar, TB_DELETEBUTTON, 0, 0));
    EXPECT_EQ(SendMessage(bar, TB_COMMANDTOINDEX, 12, 0), 2);
}

TEST_F(BarsTest, ClicksCheckButtonsAndKeepOneOfAGroup)
{
    // Commands are the index plus 20. Buttons 20 to 22 form one check group, 23 toggles by itself,
    // 24 is a plain button and 25 starts disabled because its state is 0.
    HWND bar = Toolbar({Btn(0, 20, TBSTYLE_CHECKGROUP), Btn(1, 21, TBSTYLE_CHECKGROUP),
                        Btn(2, 22, TBSTYLE_CHECKGROUP), Btn(3, 23, TBSTYLE_CHECK), Btn(4, 24),
                        Btn(5, 25, TBSTYLE_BUTTON, 0)});
    ASSERT_NE(bar, nullptr);
    // Clicks with simulated mouse input at the button's middle and pumps at once, so each click is
    // fully handled before the next one or before the test looks at the result.
    auto click = [&](int index)
    {
        const POINT p = Middle(bar, index);
        test::Click(p.x, p.y);
        Pump();
    };
    // Clicking 21 checks it, then clicking 22 checks that and clears 21. The two clicks on 23 turn
    // it on and off again, and 24 sends its command without keeping a check.
    click(1);
    click(2);
    click(3);
    click(3);
    click(4);
    click(5); // disabled: no command
    EXPECT_EQ(Commands(), (std::vector<WORD>{21, 22, 23, 23, 24}));
    EXPECT_FALSE(SendMessage(bar, TB_ISBUTTONCHECKED, 21, 0));
    EXPECT_TRUE(SendMessage(bar, TB_ISBUTTONCHECKED, 22, 0));
    EXPECT_FALSE(SendMessage(bar, TB_ISBUTTONCHECKED, 23, 0));
    EXPECT_FALSE(SendMessage(bar, TB_ISBUTTONCHECKED, 24, 0));

    // Pressing and leaving the button before release is no click.
    wintest::Log().clear();
    // The press lands on 24, a button that works, and the release comes 200 pixels lower, outside
    // the bar. An empty command list therefore shows that the place of release matters.
    const POINT p = Middle(bar, 4);
    test::MouseMove(p.x, p.y);
    test::MouseDown(test::MouseButton::Left);
    Pump();
    EXPECT_TRUE(SendMessage(bar, TB_ISBUTTONENABLED, 24, 0));
    test::MouseMove(p.x, p.y + 200);
    test::MouseUp(test::MouseButton::Left);
    Pump();
    EXPECT_TRUE(Commands().empty());

    // The keyboard starts where the mouse left (24); arrows wrap and pass
    // over the disabled 25; space and Return click.
    SetFocus(bar);
    Pump();
    test::KeyPress(VK_RIGHT); // past 25 to 20
    test::KeyPress(VK_SPACE);
    Pump();
    test::KeyPress(VK_LEFT); // past 25 to 24
    test::KeyPress(VK_LEFT); // 23
    test::KeyPress(VK_RETURN);
    Pump();
    // Space on 20 works like a mouse click in the group, so 22 loses its check. Button 23 was left
    // off by its two clicks above, so one Return turns it on.
    EXPECT_EQ(Commands(), (std::vector<WORD>{20, 23}));
    EXPECT_TRUE(SendMessage(bar, TB_ISBUTTONCHECKED, 20, 0));
    EXPECT_FALSE(SendMessage(bar, TB_ISBUTTONCHECKED, 22, 0));
    EXPECT_TRUE(SendMessage(bar, TB_ISBUTTONCHECKED, 23, 0));
}

TEST_F(BarsTest, UserMovesAndRemovesButtonsOnlyWhenTheParentAgrees)
{
    // CCS_ADJUSTABLE is the style that lets a user rearrange the bar by dragging with Shift held.
    HWND bar = Toolbar({Btn(0, 30), Btn(1, 31), Btn(2, 32)}, CCS_ADJUSTABLE);
    ASSERT_NE(bar, nullptr);
    bool agree = false;
    std::vector<UINT> asked;
    // Answers each WM_NOTIFY with the current value of agree and records its code. Because agree
    // is captured by reference, changing the variable changes the parent's answer without
    // installing a new hook.
    wintest::TheHook() = [&](HWND, UINT msg, WPARAM, LPARAM lParam, LRESULT& result)
    {
        if (msg != WM_NOTIFY)
            return false;
        const auto* nm = reinterpret_cast<const NMTOOLBARA*>(lParam);
        asked.push_back(nm->hdr.code);
        result = agree ? TRUE : FALSE;
        return true;
    };
    // Drags the button at index from to a screen point. The start point is worked out on every
    // call, since earlier drags may have moved the buttons.
    auto drag = [&](int from, POINT to)
    {
        const POINT p = Middle(bar, from);
        test::MouseMove(p.x, p.y);
        // Shift has to be down before the mouse button: it turns the press into a move instead of
        // a click. It is let go only after the drop.
        test::KeyDown(VK_SHIFT);
        test::MouseDown(test::MouseButton::Left);
        Pump();
        test::MouseMove(to.x, to.y);
        test::MouseUp(test::MouseButton::Left);
        test::KeyUp(VK_SHIFT);
        Pump();
    };
    // Reads the commands back from the bar button by button, so the result is the order the
    // control really holds and not what the notifications claim.
    auto order = [&]()
    {
        std::vector<int> out;
        const int n = static_cast<int>(SendMessage(bar, TB_BUTTONCOUNT, 0, 0));
        for (int i = 0; i < n; ++i)
        {
            TBBUTTON b;
            SendMessage(bar, TB_GETBUTTON, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&b));
            out.push_back(b.idCommand);
        }
        return out;
    };
    // The parent refuses, so the order stays. The bar asks once and sends no TBN_TOOLBARCHANGE.
    drag(0, POINT{Middle(bar, 2).x, Middle(bar, 2).y});
    EXPECT_EQ(order(), (std::vector<int>{30, 31, 32}));
    agree = true;
    // Dropping 30 on the middle of 32 puts it in front of that button, not behind it: 30, 31, 32
    // becomes 31, 30, 32.
    drag(0, Middle(bar, 2));
    EXPECT_EQ(order(), (std::vector<int>{31, 30, 32}));
    // Button 32, now at index 2, is dropped 150 pixels below the bar. A drop outside asks
    // TBN_QUERYDELETE in place of TBN_QUERYINSERT and removes the button when the parent agrees.
    drag(2, POINT{Middle(bar, 2).x, Middle(bar, 2).y + 150});
    EXPECT_EQ(order(), (std::vector<int>{31, 30}));
    // The first entry is the refused drag. Each agreed drag adds a question followed by one
    // TBN_TOOLBARCHANGE, which makes five in all.
    EXPECT_EQ(asked, (std::vector<UINT>{TBN_QUERYINSERT, TBN_QUERYINSERT, TBN_TOOLBARCHANGE,
                                        TBN_QUERYDELETE, TBN_TOOLBARCHANGE}));
    EXPECT_TRUE(Commands().empty());
}

TEST_F(BarsTest, TextsComeFromTildeListsAndWidenButtons)
{
    // The buttons name strings 1 and 2 before any string exists, so the size measured first is
    // that of a bar without texts.
    HWND bar = Toolbar({Btn(STD_FILENEW, 1, TBSTYLE_BUTTON, TBSTATE_ENABLED, 1),
                        Btn(STD_FILEOPEN, 2, TBSTYLE_BUTTON, TBSTATE_ENABLED, 2)});
    ASSERT_NE(bar, nullptr);
    const LRESULT plain = SendMessage(bar, TB_GETBUTTONSIZE, 0, 0);
    EXPECT_EQ(LOWORD(plain), 23);
    EXPECT_EQ(HIWORD(plain), 23);
    const char list[] = "\0New\0Open a score\0"; // "~New~Open a score~" with the tildes made NULs
    // Starting at list + 1 skips the leading NUL, which would otherwise end the list at once. The
    // literal's own terminator supplies the second NUL that closes it. The answer is the index of
    // the first string added: "New" is 0 and "Open a score" is 1.
    EXPECT_EQ(SendMessage(bar, TB_ADDSTRINGA, 0, reinterpret_cast<LPARAM>(list + 1)), 0);
    // Two strings are already stored, so "x" gets index 2. The button with text 1 now shows "Open
    // a score" and the one with text 2 shows "x".
    const LRESULT first = SendMessage(bar, TB_ADDSTRINGA, 0, reinterpret_cast<LPARAM>("x\0"));
    EXPECT_EQ(first, 2);
    const LRESULT texts = SendMessage(bar, TB_GETBUTTONSIZE, 0, 0);
    // The low word is the width and the high word the height. Both must grow: the long text needs
    // more width, and a line of text needs height besides the image.
    EXPECT_GT(LOWORD(texts), LOWORD(plain));
    EXPECT_GT(HIWORD(texts), HIWORD(plain));
}

TEST_F(BarsTest, ToolTipsAskTheParentByCommand)
{
    // With TBSTYLE_TOOLTIPS the bar makes its own tip window and registers one tool for each
    // button, hence the count of 2 below.
    HWND bar = Toolbar({Btn(STD_FILENEW, 57600), Btn(STD_FILEOPEN, 57601)}, TBSTYLE_TOOLTIPS);
    ASSERT_NE(bar, nullptr);
    HWND tip = reinterpret_cast<HWND>(SendMessage(bar, TB_GETTOOLTIPS, 0, 0));
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(SendMessage(tip, TTM_GETTOOLCOUNT, 0, 0), 2);
    std::vector<UINT_PTR> asked;
    wintest::TheHook() = [&](HWND h, UINT msg, WPARAM, LPARAM lParam, LRESULT& result)
    {
        // Only notifications to the test's parent are answered here; other messages and windows
        // are left alone.
        if (h != parent || msg != WM_NOTIFY)
            return false;
        // The cast comes before the kind of notification is known, so only the common header may
        // be read until the code proves to be TTN_NEEDTEXT.
        auto* info = reinterpret_cast<NMTTDISPINFOA*>(lParam);
        if (info->hdr.code == TTN_NEEDTEXT)
        {
            asked.push_back(info->hdr.idFrom);
            std::strcpy(info->szText, info->hdr.idFrom == 57601 ? "Open" : "New");
        }
        result = 0;
        return true;
    };
    // A tip window shows itself only while the window owning the tool is active, unless it has
    // TTS_ALWAYSTIP.
    SetActiveWindow(parent);
    const POINT p = Middle(bar, 1);
    test::MouseMove(p.x, p.y);
    Pump();
    // The clock moves by exactly the delay the tip itself reports, so the test neither waits nor
    // depends on a fixed number of milliseconds.
    test::AdvanceClock(static_cast<DWORD>(SendMessage(tip, TTM_GETDELAYTIME, TTDT_INITIAL, 0)));
    Pump();
    EXPECT_TRUE(IsWindowVisible(tip));
    // The text is asked for once and only for the button under the pointer: index 1, whose command
    // is 57601.
    EXPECT_EQ(asked, (std::vector<UINT_PTR>{57601}));
    char text[80] = {};
    GetWindowText(tip, text, sizeof text);
    EXPECT_STREQ(text, "Open");
    // Inactive tips stay away.
    SendMessage(tip, TTM_ACTIVATE, FALSE, 0);
    EXPECT_FALSE(IsWindowVisible(tip));
}

// Adds a rebar and its bands to the parent from BarsTest. Bands are named by id in the helpers,
// because their indexes shift when a band is deleted.
class RebarTest : public BarsTest
{
  protected:
    HWND Rebar()
    {
        // The 480 pixel width is what the tests reckon with when the last band of a row fills up
        // to the right edge. CCS_NOPARENTALIGN keeps the control from lining itself up with the
        // parent.
        HWND rebar = CreateWindowEx(WS_EX_TOOLWINDOW, REBARCLASSNAME, "",
                                    WS_CHILD | WS_VISIBLE | RBS_VARHEIGHT | RBS_BANDBORDERS |
                                        CCS_NODIVIDER | CCS_NOPARENTALIGN,
                                    0, 0, 480, 100, parent, reinterpret_cast<HMENU>(1000), nullptr, nullptr);
        Pump();
        return rebar;
    }
    // Appends a band holding a new child window; band and child share the id. The cx given is the
    // width of the whole band, so a 100 pixel band puts its neighbour at 100. The height is the
    // child's minimum and is 22 unless stated.
    bool Add(HWND rebar, UINT id, UINT style, UINT cx, int height = 22)
    {
        HWND child = Child(rebar, static_cast<int>(id), 0, 0, 10, 10);
        REBARBANDINFO info;
        // Each bit marks a field filled in below. A field without its bit is ignored by the rebar,
        // so both must be changed together.
        info.fMask = RBBIM_STYLE | RBBIM_CHILD | RBBIM_CHILDSIZE | RBBIM_SIZE | RBBIM_ID | RBBIM_IDEALSIZE;
        info.fStyle = style;
        info.hwndChild = child;
        info.cyMinChild = static_cast<UINT>(height);
        info.cx = cx;
        info.wID = id;
        info.cxIdeal = cx;
        return SendMessage(rebar, RB_INSERTBAND, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&info)) != 0;
    }
    RECT Band(HWND rebar, UINT id)
    {
        RECT r{};
        // RB_GETRECT wants an index, so the id is translated first. The rectangle is in the
        // rebar's client coordinates.
        SendMessage(rebar, RB_GETRECT, static_cast<WPARAM>(SendMessage(rebar, RB_IDTOINDEX, id, 0)),
                    reinterpret_cast<LPARAM>(&r));
        return r;
    }
};

TEST_F(RebarTest, BreaksStartRowsAndHiddenBandsTakeNoRoom)
{
    HWND rebar = Rebar();
    ASSERT_NE(rebar, nullptr);
    // Widths 100 and 120 share the first row, and RBBS_BREAK puts band 3 on a new one. Band 1
    // covers 0 to 100 and band 2 starts at 100; below them, band 3 covers 0 to 90 and band 4 runs
    // from 90 to 480.
    ASSERT_TRUE(Add(rebar, 1, RBBS_GRIPPERALWAYS, 100));
    ASSERT_TRUE(Add(rebar, 2, RBBS_GRIPPERALWAYS, 120));
    ASSERT_TRUE(Add(rebar, 3, RBBS_GRIPPERALWAYS | RBBS_BREAK, 90));
    ASSERT_TRUE(Add(rebar, 4, RBBS_GRIPPERALWAYS, 80));
    EXPECT_EQ(SendMessage(rebar, RB_GETBANDCOUNT, 0, 0), 4);
    EXPECT_EQ(SendMessage(rebar, RB_GETROWCOUNT, 0, 0), 2);
    EXPECT_EQ(SendMessage(rebar, RB_IDTOINDEX, 3, 0), 2);
    EXPECT_EQ(SendMessage(rebar, RB_IDTOINDEX, 99, 0), -1);
    const RECT b1 = Band(rebar, 1), b2 = Band(rebar, 2), b3 = Band(rebar, 3), b4 = Band(rebar, 4);
    EXPECT_EQ(b1.left, 0);
    EXPECT_EQ(b2.left, 100);
    EXPECT_EQ(b2.top, b1.top);
    EXPECT_EQ(b3.left, 0);
    EXPECT_GT(b3.top, b1.top);
    EXPECT_EQ(b4.left, 90);
    EXPECT_EQ(b4.right, 480); // the last band of a row takes the rest
    const LRESULT twoRows = SendMessage(rebar, RB_GETBARHEIGHT, 0, 0);
    RECT window{};
    GetWindowRect(rebar, &window);
    EXPECT_EQ(window.bottom - window.top, twoRows);

    // Hiding the second row's bands leaves one row, and the bar shrinks.
    bool heightChanged = false;
    wintest::TheHook() = [&](HWND, UINT msg, WPARAM, LPARAM lParam, LRESULT& result)
    {
        if (msg != WM_NOTIFY)
            return false;
        // The flag is only ever turned on, so notifications that follow RBN_HEIGHTCHANGE cannot
        // wipe it out.
        heightChanged |= reinterpret_cast<const NMHDR*>(lParam)->code == RBN_HEIGHTCHANGE;
        result = 0;
        return true;
    };
    // RB_SHOWBAND takes indexes: 2 and 3 are the bands with ids 3 and 4.
    EXPECT_TRUE(SendMessage(rebar, RB_SHOWBAND, 2, FALSE));
    EXPECT_TRUE(SendMessage(rebar, RB_SHOWBAND, 3, FALSE));
    EXPECT_EQ(SendMessage(rebar, RB_GETROWCOUNT, 0, 0), 1);
    EXPECT_LT(SendMessage(rebar, RB_GETBARHEIGHT, 0, 0), twoRows);
    REBARBANDINFO info;
    info.fMask = RBBIM_STYLE | RBBIM_CHILD;
    // A hidden band keeps its index and can still be queried. Its child window must be hidden
    // along with it.
    ASSERT_TRUE(SendMessage(rebar, RB_GETBANDINFO, 2, reinterpret_cast<LPARAM>(&info)));
    EXPECT_TRUE(info.fStyle & RBBS_HIDDEN);
    EXPECT_FALSE(IsWindowVisible(info.hwndChild));
    EXPECT_TRUE(heightChanged);

    EXPECT_TRUE(SendMessage(rebar, RB_DELETEBAND, 0, 0));
    // Deleting band 1 moves id 2 from index 1 to index 0. Three bands are left, so deleting index
    // 5 must fail.
    EXPECT_EQ(SendMessage(rebar, RB_IDTOINDEX, 2, 0), 0);
    EXPECT_FALSE(SendMessage(rebar, RB_DELETEBAND, 5, 0));
}

TEST_F(RebarTest, DraggingAGripperResizesAlongTheRowOrMovesToAnotherRow)
{
    HWND rebar = Rebar();
    ASSERT_NE(rebar, nullptr);
    ASSERT_TRUE(Add(rebar, 1, RBBS_GRIPPERALWAYS, 150));
    ASSERT_TRUE(Add(rebar, 2, RBBS_GRIPPERALWAYS, 150));
    ASSERT_TRUE(Add(rebar, 3, RBBS_GRIPPERALWAYS, 100));
    std::vector<UINT> codes;
    wintest::TheHook() = [&](HWND, UINT msg, WPARAM, LPARAM lParam, LRESULT& result)
    {
        if (msg != WM_NOTIFY)
            return false;
        // The children's sizes are announced too; this test follows the drag.
        if (const UINT code = reinterpret_cast<const NMHDR*>(lParam)->code; code != RBN_CHILDSIZE)
            codes.push_back(code);
        result = 0;
        return true;
    };
    // Grabs the band 4 pixels from its left edge, where the gripper is, and moves by dx and dy.
    // Pumping after each step lets the rebar see press, move and release separately.
    auto drag = [&](UINT id, int dx, int dy)
    {
        const RECT r = Band(rebar, id);
        POINT p{r.left + 4, (r.top + r.bottom) / 2};
        ClientToScreen(rebar, &p);
        test::MouseMove(p.x, p.y);
        test::MouseDown(test::MouseButton::Left);
        Pump();
        test::MouseMove(p.x + dx, p.y + dy);
        Pump();
        test::MouseUp(test::MouseButton::Left);
        Pump();
    };
    // Band 2 starts at 150, so 40 to the right makes 190. Band 1 ends where band 2 begins and
    // grows by the same amount. The row's height is unchanged, so no RBN_HEIGHTCHANGE is expected.
    drag(2, 40, 0);
    EXPECT_EQ(Band(rebar, 2).left, 190);
    EXPECT_EQ(Band(rebar, 1).right, 190);
    EXPECT_EQ(codes, (std::vector<UINT>{RBN_BEGINDRAG, RBN_ENDDRAG, RBN_LAYOUTCHANGED}));

    codes.clear();
    drag(3, 0, 40); // down to a new row of its own
    EXPECT_EQ(SendMessage(rebar, RB_GETROWCOUNT, 0, 0), 2);
    EXPECT_EQ(Band(rebar, 3).left, 0);
    EXPECT_GT(Band(rebar, 3).top, Band(rebar, 1).top);
    EXPECT_EQ(codes.front(), RBN_BEGINDRAG);
    bool heightChanged = false;
    for (UINT c : codes)
        heightChanged |= c == RBN_HEIGHTCHANGE;
    EXPECT_TRUE(heightChanged);

    // A parent that refuses RBN_BEGINDRAG keeps the layout.
    wintest::TheHook() = [&](HWND, UINT msg, WPARAM, LPARAM lParam, LRESULT& result)
    {
        if (msg != WM_NOTIFY)
            return false;
        // A nonzero answer to RBN_BEGINDRAG forbids the drag. If it went ahead, band 2 would leave
        // 190 for 130.
        result = reinterpret_cast<const NMHDR*>(lParam)->code == RBN_BEGINDRAG ? 1 : 0;
        return true;
    };
    drag(2, -60, 0);
    EXPECT_EQ(Band(rebar, 2).left, 190);
}

TEST_F(RebarTest, AChildAboutToChangeSizeIsAnnouncedAndThePartnerMayPlaceIt)
{
    HWND rebar = Rebar();
    ASSERT_NE(rebar, nullptr);
    ASSERT_TRUE(Add(rebar, 1, RBBS_GRIPPERALWAYS, 150));
    ASSERT_TRUE(Add(rebar, 2, RBBS_GRIPPERALWAYS, 150));
    auto childOf = [&](UINT index)
    {
        REBARBANDINFO info;
        info.fMask = RBBIM_CHILD;
        SendMessage(rebar, RB_GETBANDINFO, index, reinterpret_cast<LPARAM>(&info));
        return info.hwndChild;
    };
    // Gives a child's rectangle in the rebar's client coordinates, the ones rcChild and rcBand
    // use, so they can be compared directly.
    auto placed = [&](HWND child)
    {
        RECT r{};
        GetWindowRect(child, &r);
        POINT corners[2] = {{r.left, r.top}, {r.right, r.bottom}};
        ScreenToClient(rebar, &corners[0]);
        ScreenToClient(rebar, &corners[1]);
        return RECT{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
    };
    std::vector<NMREBARCHILDSIZE> seen;
    bool keepClear = true;
    wintest::TheHook() = [&](HWND, UINT msg, WPARAM, LPARAM lParam, LRESULT& result)
    {
        if (msg != WM_NOTIFY)
            return false;
        if (reinterpret_cast<const NMHDR*>(lParam)->code == RBN_CHILDSIZE)
        {
            // The structure is writable on purpose: the parent changes rcChild in place and the
            // rebar uses the result. The copy is stored first, so seen holds the rebar's own offer
            // and not the shortened rectangle.
            auto* nm = reinterpret_cast<NMREBARCHILDSIZE*>(lParam);
            seen.push_back(*nm);
            // The second band's child keeps 30 pixels clear at its right.
            if (keepClear && nm->wID == 2)
                nm->rcChild.right -= 30;
        }
        result = 0;
        return true;
    };
    const RECT before1 = placed(childOf(0));
    REBARBANDINFO wider;
    wider.fMask = RBBIM_SIZE;
    // Band 1 goes from 150 to 200. Its child widens by 50, while the second band starts 50 further
    // right, so both children change and both are announced.
    wider.cx = 200;
    ASSERT_TRUE(SendMessage(rebar, RB_SETBANDINFO, 0, reinterpret_cast<LPARAM>(&wider)));

    // An ASSERT, because seen[0] and seen[1] are read below and must exist.
    ASSERT_EQ(seen.size(), 2u);
    for (const NMREBARCHILDSIZE& nm : seen)
    {
        SCOPED_TRACE(nm.wID);
        EXPECT_EQ(nm.uBand, nm.wID - 1);
        EXPECT_EQ(nm.hdr.hwndFrom, rebar);
        const RECT band = Band(rebar, nm.wID);
        EXPECT_EQ(nm.rcBand.left, band.left);
        EXPECT_EQ(nm.rcBand.right, band.right);
        EXPECT_GE(nm.rcChild.left, band.left);
        EXPECT_LE(nm.rcChild.right, band.right);
        EXPECT_EQ(nm.rcChild.bottom - nm.rcChild.top, 22);
    }
    const RECT after1 = placed(childOf(0));
    EXPECT_EQ(after1.right - after1.left, before1.right - before1.left + 50);
    EXPECT_EQ(after1.right, seen[0].rcChild.right);
    EXPECT_EQ(placed(childOf(1)).right, seen[1].rcChild.right - 30);

    // Offered again, the second child takes the rebar's place; after that a
    // layout that changes no child announces nothing.
    keepClear = false;
    seen.clear();
    // The width is still 200, so the first child already sits where it should. Only the second,
    // left 30 pixels short by the parent, differs from the rebar's layout and is offered again.
    ASSERT_TRUE(SendMessage(rebar, RB_SETBANDINFO, 0, reinterpret_cast<LPARAM>(&wider)));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(placed(childOf(1)).right, seen[0].rcChild.right);
    seen.clear();
    ASSERT_TRUE(SendMessage(rebar, RB_SETBANDINFO, 0, reinterpret_cast<LPARAM>(&wider)));
    EXPECT_TRUE(seen.empty());
}

TEST_F(RebarTest, PictureOfATooolBarInARebar)
{
    HWND rebar = Rebar();
    ASSERT_NE(rebar, nullptr);
    // The picture covers plain buttons, a checked one, a separator and a disabled one.
    const std::vector<TBBUTTON> buttons = {Btn(STD_FILENEW, 1), Btn(STD_FILEOPEN, 2),
                                           Btn(STD_FILESAVE, 3, TBSTYLE_CHECK, TBSTATE_ENABLED | TBSTATE_CHECKED),
                                           Btn(0, 0, TBSTYLE_SEP), Btn(STD_PRINT, 4, TBSTYLE_BUTTON, 0)};
    // The bar is a child of the rebar, and CCS_NORESIZE stops it from sizing itself, which would
    // compete with the band's layout.
    HWND bar = CreateToolbarEx(rebar, WS_CHILD | WS_VISIBLE | CCS_NORESIZE | CCS_NODIVIDER | TBSTYLE_FLAT, 5,
                               15, HINST_COMMCTRL, IDB_STD_SMALL_COLOR, buttons.data(),
                               static_cast<int>(buttons.size()), 0, 0, 0, 0, sizeof(TBBUTTON));
    ASSERT_NE(bar, nullptr);
    REBARBANDINFO info;
    info.fMask = RBBIM_STYLE | RBBIM_CHILD | RBBIM_CHILDSIZE | RBBIM_SIZE | RBBIM_ID;
    info.fStyle = RBBS_GRIPPERALWAYS | RBBS_CHILDEDGE;
    info.hwndChild = bar;
    // The band's height comes from the bar's own button height, so the buttons fit without a fixed
    // number here.
    info.cyMinChild = HIWORD(SendMessage(bar, TB_GETBUTTONSIZE, 0, 0));
    info.cx = 160;
    info.wID = 5;
    ASSERT_TRUE(SendMessage(rebar, RB_INSERTBAND, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&info)));
    ASSERT_TRUE(Add(rebar, 6, RBBS_GRIPPERALWAYS, 100));
    Pump();
    const detail::WindowImage composed = detail::ComposeWindow(rebar);
    test::Image image;
    image.width = composed.width;
    image.height = composed.height;
    // The composed pixels hold red in the high byte of the three, while a COLORREF holds it in the
    // lowest, so the channels are taken apart and put together again.
    for (std::uint32_t p : composed.pixels)
        image.pixels.push_back(RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF));
    ASSERT_GT(image.width, 0);
    // The images draw ink of their own beside the face colour.
    EXPECT_GT(test::InkPixels(image), 200u);
    const std::string path = std::string(VELMORA_FIXTURES_DIR) + "/platform/toolbar_in_rebar.png";
    std::string detail;
    const test::GoldenOutcome outcome = test::CompareWithGolden(image, path, &detail);
    // A picture that has just been written was compared with nothing, so the test is skipped and
    // not counted as passed.
    if (outcome == test::GoldenOutcome::Written)
        GTEST_SKIP() << detail;
    EXPECT_EQ(outcome, test::GoldenOutcome::Matches) << detail;
}

} // namespace

namespace
{
TEST_F(BarsTest, ControlsOnAToolBarTalkToItsParent)
{
    HWND bar = Toolbar({Btn(STD_FILENEW, 10)});
    ASSERT_NE(bar, nullptr);
    // An owner-drawn button placed on the bar: its paint request and its
    // click reach the bar's parent.
    HWND button = CreateWindowEx(0, "button", nullptr, WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, 200, 2,
                                 17, 22, bar, reinterpret_cast<HMENU>(static_cast<INT_PTR>(300)),
                                 nullptr, nullptr);
    ASSERT_NE(button, nullptr);
    Pump();
    // Forces the paint now, so that WM_DRAWITEM is in the log before it is searched. Its wParam is
    // the id of the control, 300.
    UpdateWindow(button);
    bool drawn = false;
    for (const wintest::Logged& l : wintest::EntriesOf(parent, WM_DRAWITEM))
        drawn = drawn || l.wParam == 300;
    EXPECT_TRUE(drawn);
    // The button's direct parent is the bar, so WM_COMMAND can reach the top-level parent only if
    // the bar hands it on.
    SendMessage(button, BM_CLICK, 0, 0);
    Pump();
    const std::vector<WORD> commands = Commands();
    EXPECT_NE(std::find(commands.begin(), commands.end(), 300), commands.end());
}
} // namespace
