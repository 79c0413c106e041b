/*
 * Drives scroll bars, up-downs, progress bars, status bars, tool tips and trackbars as a program
 * and its user would, and checks what comes back. A test makes a control under the fixture's
 * parent, sends it messages or feeds it mouse, keys and clock time, and pumps the queue so that
 * the control reacts. What the parent received is then read from the shared log, which tests clear
 * before a step whose messages they compare; a hook lets a test answer for the parent. Some tests
 * also read painted pixels, and the last one draws arrow glyphs straight into a memory bitmap.
 */
#include "controls_test_support.h"

#include "win/gdi_test.h"

namespace wintest
{
namespace
{

using CommonTest = ControlsTest;

// One scroll message taken apart. The position is the 16 bits that travel in wParam, so tests that
// compare it keep their ranges small.
struct Scrolled
{
    UINT message;
    WORD code;
    WORD pos;
    HWND from;
};

// Picks the parent's scroll messages out of the log in the order they came; horizontal and
// vertical ones both count, since trackbars and bars share this helper.
std::vector<Scrolled> ScrollsTo(HWND parent)
{
    std::vector<Scrolled> out;
    for (const Logged& l : Log())
        if (l.hwnd == parent && (l.message == WM_HSCROLL || l.message == WM_VSCROLL))
            out.push_back(Scrolled{l.message, LOWORD(l.wParam), HIWORD(l.wParam),
                                   reinterpret_cast<HWND>(l.lParam)});
    return out;
}

// Reduces the messages to their codes, so that one comparison checks their number and order
// together.
std::vector<WORD> Codes(const std::vector<Scrolled>& s)
{
    std::vector<WORD> out;
    for (const Scrolled& x : s)
        out.push_back(x.code);
    return out;
}

TEST_F(CommonTest, ScrollBarControlKeepsItsValuesAndTracksLikeAWindowsOwnBar)
{
    HWND bar = Make(WC_SCROLLBAR, SBS_VERT | WS_TABSTOP, 300, 20, 17, 200, 501);
    SCROLLINFO si;
    si.fMask = SIF_ALL;
    si.nMin = 0;
    si.nMax = 99;
    si.nPage = 10;
    si.nPos = 200; // past the end: held at the last page
    // The last position that still shows a full page is 99 - 10 + 1 = 90, and the call returns the
    // position it really set.
    EXPECT_EQ(SetScrollInfo(bar, SB_CTL, &si, TRUE), 90);
    SCROLLINFO got;
    got.fMask = SIF_ALL;
    ASSERT_TRUE(GetScrollInfo(bar, SB_CTL, &got));
    EXPECT_EQ(got.nMax, 99);
    EXPECT_EQ(got.nPage, 10u);
    EXPECT_EQ(got.nPos, 90);
    // SetScrollPos returns the position before the call, hence 90 and not 40.
    EXPECT_EQ(SetScrollPos(bar, SB_CTL, 40, TRUE), 90);
    EXPECT_EQ(GetScrollPos(bar, SB_CTL), 40);
    int lo = -1, hi = -1;
    EXPECT_TRUE(GetScrollRange(bar, SB_CTL, &lo, &hi));
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 99);
    // The window's own bars are untouched.
    EXPECT_EQ(GetWindowLongPtr(bar, GWL_STYLE) & WS_VSCROLL, 0);

    struct Press
    {
        const char* name;
        int y;
        std::vector<WORD> codes;
    };
    // With the position at 40 the thumb lies between y 25 and y 170. The parent never answers by
    // setting a new position, so the thumb stays there and each press meets the same layout.
    const Press presses[] = {{"top arrow", 5, {SB_LINEUP, SB_ENDSCROLL}},
                             {"bottom arrow", 195, {SB_LINEDOWN, SB_ENDSCROLL}},
                             {"track above the thumb", 25, {SB_PAGEUP, SB_ENDSCROLL}},
                             {"track below the thumb", 170, {SB_PAGEDOWN, SB_ENDSCROLL}}};
    for (const Press& p : presses)
    {
        SCOPED_TRACE(p.name);
        // Without this the codes of the earlier presses would still be counted.
        Log().clear();
        const POINT at = OnScreen(bar, 8, p.y);
        test::Click(at.x, at.y);
        Pump();
        const std::vector<Scrolled> got2 = ScrollsTo(parent);
        EXPECT_EQ(Codes(got2), p.codes);
        for (const Scrolled& s : got2)
        {
            EXPECT_EQ(s.message, static_cast<UINT>(WM_VSCROLL));
            EXPECT_EQ(s.from, bar);
        }
    }

    // Dragging the thumb: track positions, then the final one.
    Log().clear();
    // The arrow height comes from the system metrics, so the thumb's place is worked out and not
    // written down as a number.
    const int arrow = GetSystemMetrics(SM_CYVSCROLL);
    const int track = 200 - 2 * arrow;
    // The thumb takes 10 of 100 positions of the track, and 40 of the 90 possible steps lie above
    // it. With arrows of 17 pixels the track is 166, the thumb 16 and its top 17 + 150 * 40 / 90 =
    // 83.
    const int thumbTop = arrow + (track - track * 10 / 100) * 40 / 90;
    // Three pixels below the top edge, so a rounding difference of a pixel still hits the thumb
    // and not the track.
    const POINT grab = OnScreen(bar, 8, thumbTop + 3);
    test::MouseMove(grab.x, grab.y);
    test::MouseDown(test::MouseButton::Left);
    test::MouseMove(grab.x, grab.y + 40);
    test::MouseMove(grab.x, grab.y + 150); // past the end, still over the parent
    test::MouseUp(test::MouseButton::Left);
    Pump();
    const std::vector<Scrolled> drag = ScrollsTo(parent);
    ASSERT_EQ(Codes(drag),
              (std::vector<WORD>{SB_THUMBTRACK, SB_THUMBTRACK, SB_THUMBPOSITION, SB_ENDSCROLL}));
    // The exact value depends on the arrow height, so only the direction and the limit are
    // checked. With the numbers above, 40 pixels of 150 are about 24 positions, which gives some
    // 64.
    EXPECT_GT(drag[0].pos, 40);
    EXPECT_LT(drag[0].pos, 90);
    // 150 pixels are more than the thumb has left to go, so it is held at the last page.
    EXPECT_EQ(drag[1].pos, 90);
    EXPECT_EQ(drag[2].pos, 90);
    // The parent sets the position; the bar does not move by itself.
    EXPECT_EQ(GetScrollPos(bar, SB_CTL), 40);

    // Keys on a focused bar.
    SetFocus(bar);
    Log().clear();
    Key(VK_NEXT);
    EXPECT_EQ(Codes(ScrollsTo(parent)), (std::vector<WORD>{SB_PAGEDOWN, SB_ENDSCROLL}));
    // Tells a dialog that the bar wants the arrow keys itself; otherwise they would move the
    // focus.
    EXPECT_EQ(SendMessage(bar, WM_GETDLGCODE, 0, 0), DLGC_WANTARROWS);
}

TEST_F(CommonTest, UpDownStepsItsBuddyEditWithinTheRange)
{
    // The edit has to be made right before the up-down, because UDS_AUTOBUDDY takes the window
    // that precedes it in the z-order.
    HWND edit =
        Make(WC_EDIT, ES_AUTOHSCROLL | ES_NUMBER, 20, 20, 80, 24, 601, "", WS_EX_CLIENTEDGE);
    HWND ud = Make(UPDOWN_CLASS, UDS_AUTOBUDDY | UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_ARROWKEYS,
                   0, 0, 16, 24, 602);
    ASSERT_NE(ud, nullptr);
    EXPECT_EQ(reinterpret_cast<HWND>(SendMessage(ud, UDM_GETBUDDY, 0, 0)), edit);
    // The documented default range runs from 100 down to 0.
    EXPECT_EQ(SendMessage(ud, UDM_GETRANGE, 0, 0), MAKELPARAM(0, 100));
    // The default range is upside down, so stepping up would lower the number. This one makes up
    // mean more.
    SendMessage(ud, UDM_SETRANGE32, 0, 10);
    // The return value is the previous position; the new one goes into the buddy's text through
    // UDS_SETBUDDYINT.
    EXPECT_EQ(SendMessage(ud, UDM_SETPOS32, 0, 5), 0);
    EXPECT_EQ(Text(edit), "5");
    // It sits on the buddy's right edge, the buddy giving up the room.
    RECT er{}, ur{};
    GetWindowRect(edit, &er);
    GetWindowRect(ud, &ur);
    EXPECT_EQ(ur.left, er.right);
    POINT buddyRight{100, 20}; // where the edit ended before
    ClientToScreen(parent, &buddyRight);
    EXPECT_EQ(ur.right, buddyRight.x);

    std::vector<NMUPDOWN> asked;
    bool refuse = false;
    // Answers for the parent: a non-zero result to UDN_DELTAPOS refuses the step. The notification
    // is copied because its pointer is good only while the message is handled.
    TheHook() = [&](HWND, UINT m, WPARAM, LPARAM l, LRESULT& r)
    {
        if (m != WM_NOTIFY)
            return false;
        const auto* hdr = reinterpret_cast<const NMHDR*>(l);
        if (hdr->code != UDN_DELTAPOS)
            return false;
        asked.push_back(*reinterpret_cast<const NMUPDOWN*>(l));
        r = refuse ? 1 : 0;
        return true;
    };
    Log().clear();
    // The control is 24 high, so y 4 lies in the upper button and y 20, used further down, in the
    // lower one.
    const POINT up = OnScreen(ud, 8, 4);
    test::Click(up.x, up.y);
    Pump();
    EXPECT_EQ(Text(edit), "6");
    ASSERT_EQ(asked.size(), 1u);
    // The parent is asked before the step: iPos is still the old 5 and iDelta the change that
    // would follow.
    EXPECT_EQ(asked[0].iPos, 5);
    EXPECT_EQ(asked[0].iDelta, 1);
    EXPECT_EQ(asked[0].hdr.hwndFrom, ud);
    EXPECT_EQ(asked[0].hdr.idFrom, 602u);
    const std::vector<Scrolled> s = ScrollsTo(parent);
    // An accepted step is also reported as a scroll message with the new position.
    ASSERT_EQ(Codes(s), (std::vector<WORD>{SB_THUMBPOSITION, SB_ENDSCROLL}));
    EXPECT_EQ(s[0].pos, 6);
    EXPECT_EQ(s[0].from, ud);

    // Arrow keys in the buddy step too; the focus went to the buddy.
    EXPECT_EQ(GetFocus(), edit);
    // The key goes to the edit, which has the focus; UDS_ARROWKEYS makes the up-down act on it
    // there.
    Key(VK_UP);
    EXPECT_EQ(Text(edit), "7");
    const POINT down = OnScreen(ud, 8, 20);
    test::Click(down.x, down.y);
    Pump();
    EXPECT_EQ(Text(edit), "6");

    // The parent may refuse a step.
    refuse = true;
    // The refused key leaves both position and text alone, so later steps go on from 6.
    Key(VK_UP);
    EXPECT_EQ(Text(edit), "6");
    refuse = false;

    // What the user typed counts; text that is no number is an error.
    SetWindowText(edit, "9");
    // The edit was changed behind the control's back, so the position has to come from the text
    // and not from a stored number.
    EXPECT_EQ(SendMessage(ud, UDM_GETPOS32, 0, 0), 9);
    Key(VK_UP);
    Key(VK_UP);
    EXPECT_EQ(Text(edit), "10"); // held at the end
    SetWindowText(edit, "x");
    BOOL error = FALSE;
    SendMessage(ud, UDM_GETPOS32, 0, reinterpret_cast<LPARAM>(&error));
    EXPECT_TRUE(error);
    // The 16-bit message has no error argument; a non-zero high word in its result says the same.
    EXPECT_NE(HIWORD(static_cast<DWORD_PTR>(SendMessage(ud, UDM_GETPOS, 0, 0))), 0);
}

TEST_F(CommonTest, UpDownWrapsAndGroupsThousands)
{
    HWND edit = Make(WC_EDIT, ES_AUTOHSCROLL, 20, 20, 80, 24, 611);
    // The buddy is set by message here, since this style has no UDS_AUTOBUDDY.
    HWND wrap =
        Make(UPDOWN_CLASS, UDS_SETBUDDYINT | UDS_WRAP | UDS_ARROWKEYS, 110, 20, 16, 24, 612);
    SendMessage(wrap, UDM_SETBUDDY, reinterpret_cast<WPARAM>(edit), 0);
    // Three values are enough to meet both ends: up from 1002 goes to 1000, and down from 1000
    // goes back to 1002.
    SendMessage(wrap, UDM_SETRANGE32, 1000, 1002);
    SendMessage(wrap, UDM_SETPOS32, 0, 1002);
    EXPECT_EQ(Text(edit), "1,002");
    SetFocus(edit);
    Pump();
    Key(VK_UP);
    EXPECT_EQ(Text(edit), "1,000");
    Key(VK_DOWN);
    EXPECT_EQ(Text(edit), "1,002");
    // The style is changed on the living control, and the next position written to the buddy
    // follows it.
    SetWindowLongPtr(wrap, GWL_STYLE, GetWindowLongPtr(wrap, GWL_STYLE) | UDS_NOTHOUSANDS);
    SendMessage(wrap, UDM_SETPOS32, 0, 1001);
    EXPECT_EQ(Text(edit), "1001");
    // Returns the old base and rewrites the buddy's text at once: 1001 is 3 * 256 + 14 * 16 + 9,
    // or 0x3E9.
    EXPECT_EQ(SendMessage(wrap, UDM_SETBASE, 16, 0), 10);
    EXPECT_EQ(Text(edit), "0x3E9");
    // The buddy is given back when the control goes.
    DestroyWindow(wrap);
    // The edit still has the focus, so a key handler left behind by the destroyed control would
    // change the text.
    Key(VK_UP);
    EXPECT_EQ(Text(edit), "0x3E9");
}

TEST_F(CommonTest, HoldingAnUpDownButtonRepeatsFasterAsTimePasses)
{
    HWND ud = Make(UPDOWN_CLASS, 0, 300, 20, 16, 24, 621);
    // Wide enough that the held button cannot reach the end, which would cut the last step short.
    SendMessage(ud, UDM_SETRANGE32, 0, 1000);
    const POINT up = OnScreen(ud, 8, 4);
    test::MouseMove(up.x, up.y);
    test::MouseDown(test::MouseButton::Left);
    Pump();
    for (int i = 0; i < 30; ++i) // three seconds
    {
        // Time moves in small pieces with a pump after each, because timer messages do not pile
        // up: one jump of three seconds would not give the many steps a held button makes.
        test::AdvanceClock(100);
        Pump();
    }
    test::MouseUp(test::MouseButton::Left);
    Pump();
    const int held = static_cast<int>(SendMessage(ud, UDM_GETPOS32, 0, 0));
    std::vector<int> steps;
    int last = 0;
    for (const Scrolled& s : ScrollsTo(parent))
        if (s.code == SB_THUMBPOSITION)
        {
            // The log holds positions, so each step is the difference from the one before, counted
            // from the starting position 0.
            steps.push_back(s.pos - last);
            last = s.pos;
        }
    // Guards the use of the first and last step below and shows that the button did repeat.
    ASSERT_GE(steps.size(), 10u);
    EXPECT_EQ(steps.front(), 1);
    EXPECT_EQ(steps.back(), 5); // after two seconds, steps of five
    EXPECT_EQ(Codes(ScrollsTo(parent)).back(), SB_ENDSCROLL);
    // Released, it stops.
    test::AdvanceClock(1000);
    Pump();
    // The clock has moved on by another second, so a timer still running would have changed the
    // position.
    EXPECT_EQ(SendMessage(ud, UDM_GETPOS32, 0, 0), held);
}

TEST_F(CommonTest, ProgressBarRangesArePackedOrThirtyTwoBit)
{
    HWND bar = Make(PROGRESS_CLASS, PBS_SMOOTH, 20, 200, 204, 20, 701);
    struct Step
    {
        const char* name;
        UINT msg;
        WPARAM wParam;
        LPARAM lParam;
        LRESULT result;
        int pos;
    };
    // The rows build on each other and cannot be reordered: result is what the message returns,
    // mostly the value before it, and pos is the position afterwards. The step of 30 first takes
    // 150 to 180; the next would reach 210, ten past the end of 200, and so lands on 10.
    const Step steps[] = {
        {"default range 0-100: the old range back", PBM_SETRANGE, 0, MAKELPARAM(0, 200),
         MAKELPARAM(0, 100), 0},
        {"set a position", PBM_SETPOS, 150, 0, 0, 150},
        {"past the end is held", PBM_SETPOS, 900, 0, 150, 200},
        {"a delta", PBM_DELTAPOS, static_cast<WPARAM>(-50), 0, 200, 150},
        {"a step", PBM_SETSTEP, 30, 0, 10, 150},
        {"step it", PBM_STEPIT, 0, 0, 150, 180},
        {"stepping past the end starts over", PBM_STEPIT, 0, 0, 180, 10},
        {"a 32-bit range", PBM_SETRANGE32, 0, 100000, MAKELPARAM(0, 200), 10},
        {"a 32-bit position", PBM_SETPOS, 70000, 0, 10, 70000},
        {"below the start is held", PBM_SETPOS, static_cast<WPARAM>(-5), 0, 70000, 0},
    };
    for (const Step& s : steps)
    {
        SCOPED_TRACE(s.name);
        // The message has to go first, since the position read below is the state it leaves.
        EXPECT_EQ(SendMessage(bar, s.msg, s.wParam, s.lParam), s.result);
        EXPECT_EQ(SendMessage(bar, PBM_GETPOS, 0, 0), s.pos);
    }
    PBRANGE range;
    // FALSE asks for the upper limit as the return value; the structure gets both limits either
    // way.
    EXPECT_EQ(SendMessage(bar, PBM_GETRANGE, FALSE, reinterpret_cast<LPARAM>(&range)), 100000);
    EXPECT_EQ(range.iLow, 0);
    EXPECT_EQ(range.iHigh, 100000);

    // Half way: the left half of the inside is bar colour, the right half not.
    SendMessage(bar, PBM_SETPOS, 50000, 0);
    // Paints now, so that the pixels read next show the new position and not the old one.
    UpdateWindow(bar);
    const test::Image img = test::ClientPixels(bar);
    const COLORREF barColour = GetSysColor(COLOR_HIGHLIGHT);
    // The bar is 204 wide, so the edge lies near x 102. The samples at 95 and 110 keep clear of
    // it, and PBS_SMOOTH leaves no gaps between blocks that a sample could fall into.
    EXPECT_EQ(img.At(10, 10), barColour);
    EXPECT_EQ(img.At(95, 10), barColour);
    EXPECT_NE(img.At(110, 10), barColour);
    EXPECT_NE(img.At(190, 10), barColour);
}

TEST_F(CommonTest, StatusBarPartsFollowTheParent)
{
    // The size and place given are all zero: the bar puts itself along the bottom of the parent's
    // client area.
    HWND sb = Make(STATUSCLASSNAME, SBARS_SIZEGRIP, 0, 0, 0, 0, 801, "Ready");
    ASSERT_NE(sb, nullptr);
    RECT pc{}, sr{};
    GetClientRect(parent, &pc);
    GetWindowRect(sb, &sr);
    POINT tl{sr.left, sr.top};
    ScreenToClient(parent, &tl);
    EXPECT_EQ(tl.x, 0);
    EXPECT_EQ(tl.y + (sr.bottom - sr.top), pc.bottom);
    EXPECT_EQ(sr.right - sr.left, pc.right);
    EXPECT_EQ(Text(sb), "Ready");

    // Right edges of the parts, not widths; -1 lets the last part run to the end of the bar.
    const int rights[] = {100, 200, -1};
    EXPECT_TRUE(SendMessage(sb, SB_SETPARTS, 3, reinterpret_cast<LPARAM>(rights)));
    int back[3] = {};
    EXPECT_EQ(SendMessage(sb, SB_GETPARTS, 3, reinterpret_cast<LPARAM>(back)), 3);
    EXPECT_EQ(back[2], -1);
    RECT part{};
    ASSERT_TRUE(SendMessage(sb, SB_GETRECT, 1, reinterpret_cast<LPARAM>(&part)));
    // Only a lower bound, since there may be a gap between two parts.
    EXPECT_GE(part.left, 100);
    EXPECT_EQ(part.right, 200);
    ASSERT_TRUE(SendMessage(sb, SB_GETRECT, 2, reinterpret_cast<LPARAM>(&part)));
    EXPECT_EQ(part.right, pc.right - GetSystemMetrics(SM_CXVSCROLL)); // the grip keeps its corner
    // Three parts have the indexes 0 to 2, so 3 is refused.
    EXPECT_FALSE(SendMessage(sb, SB_GETRECT, 3, reinterpret_cast<LPARAM>(&part)));

    // The low byte of wParam names the part and the bits above it say how it is drawn.
    SendMessage(sb, SB_SETTEXT, 1 | SBT_POPOUT, reinterpret_cast<LPARAM>("Bar 12"));
    char text[32] = {};
    const LRESULT got = SendMessage(sb, SB_GETTEXT, 1, reinterpret_cast<LPARAM>(text));
    EXPECT_STREQ(text, "Bar 12");
    // The result carries the text's length in the low word, 6 for "Bar 12", and the drawing kind
    // in the high word.
    EXPECT_EQ(LOWORD(static_cast<DWORD_PTR>(got)), 6);
    EXPECT_EQ(HIWORD(static_cast<DWORD_PTR>(got)), SBT_POPOUT);
    EXPECT_EQ(LOWORD(static_cast<DWORD_PTR>(SendMessage(sb, SB_GETTEXTLENGTH, 1, 0))), 6);
    EXPECT_FALSE(SendMessage(sb, SB_SETTEXT, 7, reinterpret_cast<LPARAM>("none")));
    // A bar cannot have zero parts, so the call fails.
    EXPECT_FALSE(SendMessage(sb, SB_SETPARTS, 0, reinterpret_cast<LPARAM>(rights)));

    // The parent passes its WM_SIZE on; the bar follows.
    TheHook() = [sb](HWND h, UINT m, WPARAM w, LPARAM l, LRESULT&)
    {
        if (m == WM_SIZE && GetParent(sb) == h)
            SendMessage(sb, WM_SIZE, w, l);
        return false;
    };
    SetWindowPos(parent, nullptr, 0, 0, 600, 400, SWP_NOMOVE | SWP_NOZORDER);
    Pump();
    // Both rectangles are read again, since the ones from before describe the old size.
    GetClientRect(parent, &pc);
    GetWindowRect(sb, &sr);
    tl = POINT{sr.left, sr.top};
    ScreenToClient(parent, &tl);
    EXPECT_EQ(sr.right - sr.left, pc.right);
    EXPECT_EQ(tl.y + (sr.bottom - sr.top), pc.bottom);
}

// A tool tip on the parent with one tool over child's rect; null when it
// cannot be made.
HWND TipWithTool(HWND parent, HWND child, UINT_PTR id, RECT rect, char* text, TOOLINFO* ti,
                 DWORD style = WS_POPUP | TTS_ALWAYSTIP)
{
    HWND tip = CreateWindowEx(0, TOOLTIPS_CLASS, nullptr, style, 0, 0, 0, 0, parent, nullptr,
                              nullptr, nullptr);
    if (!tip)
        return nullptr;
    // With no flags the id is just a number and the rectangle, in child's client coordinates,
    // bounds the tool. The caller keeps the filled structure, because later messages name the tool
    // by its window and id.
    ti->uFlags = 0;
    ti->hwnd = child;
    ti->uId = id;
    ti->rect = rect;
    ti->lpszText = text;
    if (!SendMessage(tip, TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(ti)))
    {
        // A tip without its tool is of no use to a caller, so it is destroyed here; on success the
        // caller has to destroy it.
        DestroyWindow(tip);
        return nullptr;
    }
    return tip;
}

// The pointer moved onto child's (x, y), and the move relayed to the tip.
void RelayMove(HWND tip, HWND child, int x, int y)
{
    MSG m;
    m.hwnd = child;
    m.message = WM_MOUSEMOVE;
    m.lParam = MAKELPARAM(x, y);
    // The real pointer is moved to the same place as the relayed message says, so the tip finds
    // one answer whichever of the two it looks at.
    POINT screen{x, y};
    ClientToScreen(child, &screen);
    test::MouseMove(screen.x, screen.y);
    Pump();
    SendMessage(tip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&m));
}

TEST_F(CommonTest, ToolTipAsksForItsTextAfterTheDelayAndHides)
{
    HWND child = Child(parent, 900, 20, 20, 100, 40);
    TOOLINFO ti;
    // The tool covers only the left 50 pixels of a child 100 wide, so x 80 is outside the tool but
    // still over the child. LPSTR_TEXTCALLBACK makes the tip ask for its text.
    HWND tip = TipWithTool(parent, child, 42, RECT{0, 0, 50, 40}, LPSTR_TEXTCALLBACK, &ti);
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(SendMessage(tip, TTM_GETTOOLCOUNT, 0, 0), 1);

    std::vector<NMHDR> asked;
    std::string answer = "Whole note";
    // The question goes to the tool's window, which is the child and not the parent.
    TheHook() = [&](HWND h, UINT m, WPARAM, LPARAM l, LRESULT&)
    {
        if (h != child || m != WM_NOTIFY)
            return false;
        auto* info = reinterpret_cast<NMTTDISPINFO*>(l);
        asked.push_back(info->hdr);
        if (info->hdr.code == TTN_NEEDTEXT)
            std::memcpy(info->szText, answer.data(),
                        std::min<size_t>(answer.size(), sizeof info->szText));
        return true;
    };
    auto relay = [&](int x, int y) { RelayMove(tip, child, x, y); };
    relay(10, 10);
    Pump();
    EXPECT_FALSE(IsWindowVisible(tip));
    // The text is asked for when the tip is about to show, not when the pointer arrives.
    EXPECT_TRUE(asked.empty());
    // The delay is read from the tip itself, so the test holds whatever its default is.
    test::AdvanceClock(static_cast<DWORD>(SendMessage(tip, TTM_GETDELAYTIME, TTDT_INITIAL, 0)));
    Pump();
    EXPECT_TRUE(IsWindowVisible(tip));
    ASSERT_GE(asked.size(), 1u);
    EXPECT_EQ(asked[0].code, TTN_NEEDTEXT);
    EXPECT_EQ(asked[0].hwndFrom, tip);
    EXPECT_EQ(asked[0].idFrom, 42u);
    EXPECT_EQ(Text(tip), "Whole note");
    // Outside the tool's rectangle it goes.
    relay(80, 10);
    EXPECT_FALSE(IsWindowVisible(tip));

    // An answer that fills all 80 characters without an end is read within them.
    answer.assign(200, 'x');
    relay(10, 10);
    test::AdvanceClock(1000);
    Pump();
    ASSERT_TRUE(IsWindowVisible(tip));
    EXPECT_EQ(Text(tip), std::string(80, 'x'));

    // A fixed text, changed later; inactive tips stay away.
    relay(80, 10);
    ti.lpszText = const_cast<char*>("Rest");
    SendMessage(tip, TTM_UPDATETIPTEXT, 0, reinterpret_cast<LPARAM>(&ti));
    char back[80] = {};
    // Only the window and the id pick the tool; the text comes back in the given buffer, whose
    // size goes in wParam.
    TOOLINFO query;
    query.hwnd = child;
    query.uId = 42;
    query.lpszText = back;
    SendMessage(tip, TTM_GETTEXT, sizeof back, reinterpret_cast<LPARAM>(&query));
    EXPECT_STREQ(back, "Rest");
    SendMessage(tip, TTM_ACTIVATE, FALSE, 0);
    // The same move showed the tip before, so only the deactivation can keep it away, even after
    // two seconds.
    relay(10, 10);
    test::AdvanceClock(2000);
    Pump();
    EXPECT_FALSE(IsWindowVisible(tip));
    SendMessage(tip, TTM_ACTIVATE, TRUE, 0);
    SendMessage(tip, TTM_DELTOOL, 0, reinterpret_cast<LPARAM>(&ti));
    EXPECT_EQ(SendMessage(tip, TTM_GETTOOLCOUNT, 0, 0), 0);
    DestroyWindow(tip);
}

// A loop that takes only timer messages (as a drag's or a menu's takes
// only its own) shows the tip; the tip is painted when it shows, so the
// screen never gets its window blank. A tip is a pop-up whatever style it
// was made with (tool bars and dialogs make theirs without WS_POPUP).
TEST_F(CommonTest, AToolTipIsPaintedWhenItShowsWhateverLoopShowsIt)
{
    const struct
    {
        const char* name;
        DWORD style;
    } cases[] = {{"a pop-up", WS_POPUP | TTS_ALWAYSTIP},
                 {"made without WS_POPUP", TTS_ALWAYSTIP},
                 {"made with no style", 0}};
    HWND child = Child(parent, 905, 20, 20, 100, 40);
    // The last case lacks TTS_ALWAYSTIP, so its tip shows only while the parent's window is
    // active.
    SetActiveWindow(parent);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        TOOLINFO ti;
        HWND tip = TipWithTool(parent, child, 7, RECT{0, 0, 100, 40}, const_cast<char*>("Whole note"),
                               &ti, c.style);
        ASSERT_NE(tip, nullptr);
        // A top-level window made without WS_POPUP would normally get a caption, so the control
        // has to put its own style right.
        const LONG_PTR style = GetWindowLongPtr(tip, GWL_STYLE);
        EXPECT_TRUE(style & WS_POPUP);
        EXPECT_FALSE(style & WS_CAPTION);
        RelayMove(tip, child, 10, 10);
        test::AdvanceClock(static_cast<DWORD>(SendMessage(tip, TTM_GETDELAYTIME, TTDT_INITIAL, 0)));
        MSG timer;
        // No paint message is taken here, so anything found in the window later was painted by the
        // act of showing it. The loop ends when the tip is visible or no timer message is left.
        while (!IsWindowVisible(tip) && PeekMessage(&timer, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE))
            DispatchMessage(&timer);
        ASSERT_TRUE(IsWindowVisible(tip));
        RECT client{};
        GetClientRect(tip, &client);
        RECT whole{};
        GetWindowRect(tip, &whole);
        // Equal heights mean that no frame took room from the client area.
        EXPECT_EQ(client.bottom, whole.bottom - whole.top) << "the tip lost rows to a frame";
        const test::Image shown = test::WindowPixels(tip);
        ASSERT_GT(shown.width, 10);
        ASSERT_GT(shown.height, 4);
        const COLORREF ground = GetSysColor(COLOR_INFOBK);
        const COLORREF ink = GetSysColor(COLOR_INFOTEXT);
        int grounds = 0, inks = 0, inkInside = 0;
        for (int y = 0; y < shown.height; ++y)
            for (int x = 0; x < shown.width; ++x)
            {
                const COLORREF p = shown.At(x, y);
                grounds += p == ground;
                inks += p == ink;
                // Text is smoothed: its strokes are dark, not all of the ink's colour.
                const bool dark = GetRValue(p) + GetGValue(p) + GetBValue(p) < 3 * 128;
                // The two outermost rows and columns on every side are left out, so the border
                // cannot pass for text.
                inkInside += dark && x > 1 && y > 1 && x < shown.width - 2 && y < shown.height - 2;
            }
        // The background must fill more than half of the window, which a blank or partly painted
        // tip would not reach.
        EXPECT_GT(grounds, static_cast<int>(shown.pixels.size()) / 2)
            << "the tip's ground is not painted: the middle shows " << std::hex
            << shown.At(shown.width / 2, shown.height / 2);
        // The border and the text.
        EXPECT_GT(inks, 2 * (shown.width + shown.height)) << "the tip's text is not painted";
        EXPECT_GT(inkInside, 20) << "no text inside the border";
        DestroyWindow(tip);
    }
}

TEST_F(CommonTest, ToolTipSubclassingRelaysTheToolWindowsMouse)
{
    HWND button = Child(parent, 910, 200, 20, 60, 30);
    HWND tip = CreateWindowEx(0, TOOLTIPS_CLASS, nullptr, WS_POPUP, 0, 0, 0, 0, parent, nullptr,
                              nullptr, nullptr);
    TOOLINFO ti;
    // The id is a window handle here, so the whole button is the tool, and the tip hooks the
    // button's procedure to see its mouse. That is why nothing is relayed in this test.
    ti.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    ti.hwnd = parent;
    ti.uId = reinterpret_cast<UINT_PTR>(button);
    ti.lpszText = const_cast<char*>("Play");
    SendMessage(tip, TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&ti));
    const POINT p = OnScreen(button, 10, 10);
    test::MouseMove(p.x, p.y);
    Pump();
    test::AdvanceClock(600);
    Pump();
    EXPECT_TRUE(IsWindowVisible(tip));
    // A click takes it away.
    test::Click(p.x, p.y);
    Pump();
    EXPECT_FALSE(IsWindowVisible(tip));
    // Without TTS_ALWAYSTIP nothing shows while another window is active.
    HWND other = TopLevel(600, 500, 100, 80);
    // Takes the activation away from the parent, which a tip without TTS_ALWAYSTIP needs in order
    // to show.
    SetActiveWindow(other);
    Pump();
    test::MouseMove(p.x + 5, p.y + 5);
    // The pointer leaves the button and comes back, which counts as a new visit after the click
    // had ended the last one.
    test::MouseMove(OnScreen(parent, 5, 200).x, OnScreen(parent, 5, 200).y);
    test::MouseMove(p.x, p.y);
    Pump();
    test::AdvanceClock(600);
    Pump();
    EXPECT_FALSE(IsWindowVisible(tip));
    // The same visit is repeated with only the style changed, so the style alone explains that the
    // tip now shows.
    SetWindowLongPtr(tip, GWL_STYLE, GetWindowLongPtr(tip, GWL_STYLE) | TTS_ALWAYSTIP);
    test::MouseMove(OnScreen(parent, 5, 200).x, OnScreen(parent, 5, 200).y);
    test::MouseMove(p.x, p.y);
    Pump();
    test::AdvanceClock(600);
    Pump();
    EXPECT_TRUE(IsWindowVisible(tip));
    DestroyWindow(tip);
    // The button's own procedure is back.
    EXPECT_EQ(reinterpret_cast<WNDPROC>(GetWindowLongPtr(button, GWLP_WNDPROC)), RecordingProc);
}

TEST_F(CommonTest, TrackbarMovesByKeysAndClicks)
{
    HWND tb = Make(TRACKBAR_CLASS, TBS_AUTOTICKS | WS_TABSTOP, 20, 100, 220, 30, 1001);
    SendMessage(tb, TBM_SETRANGE, TRUE, MAKELPARAM(0, 10));
    // A page of 3 differs from the line step of 1, so the two kinds of move cannot be confused
    // below.
    SendMessage(tb, TBM_SETPAGESIZE, 0, 3);
    SendMessage(tb, TBM_SETPOS, TRUE, 50);
    EXPECT_EQ(SendMessage(tb, TBM_GETPOS, 0, 0), 10); // held in the range
    SendMessage(tb, TBM_SETPOS, TRUE, 0);
    SetFocus(tb);
    Pump();
    struct Press
    {
        int key;
        WORD code;
        int pos;
    };
    // Each row starts where the one before ended: 0 to 1 by a line, to 4 by a page of 3, to the
    // end at 10, back a line to 9, and home to 0.
    const Press presses[] = {{VK_RIGHT, TB_LINEDOWN, 1},
                             {VK_NEXT, TB_PAGEDOWN, 4},
                             {VK_END, TB_BOTTOM, 10},
                             {VK_LEFT, TB_LINEUP, 9},
                             {VK_HOME, TB_TOP, 0}};
    for (const Press& p : presses)
    {
        SCOPED_TRACE(p.key);
        Log().clear();
        Key(p.key);
        EXPECT_EQ(SendMessage(tb, TBM_GETPOS, 0, 0), p.pos);
        const std::vector<Scrolled> s = ScrollsTo(parent);
        ASSERT_EQ(Codes(s), (std::vector<WORD>{p.code, TB_ENDTRACK}));
        // A horizontal trackbar reports through WM_HSCROLL, and the codes have the same form as a
        // scroll bar's.
        EXPECT_EQ(s[0].message, static_cast<UINT>(WM_HSCROLL));
        EXPECT_EQ(s[0].from, tb);
    }
    // A click on the channel right of the thumb pages toward it.
    Log().clear();
    RECT channel{};
    SendMessage(tb, TBM_GETCHANNELRECT, 0, reinterpret_cast<LPARAM>(&channel));
    // Two pixels inside the channel's right end, far from the thumb at 0. The click moves one page
    // to 3 and does not jump to the pointer.
    const POINT far = OnScreen(tb, channel.right - 2, 15);
    test::Click(far.x, far.y);
    Pump();
    EXPECT_EQ(SendMessage(tb, TBM_GETPOS, 0, 0), 3);
    EXPECT_EQ(Codes(ScrollsTo(parent)), (std::vector<WORD>{TB_PAGEDOWN, TB_ENDTRACK}));
    // Dragging the thumb to the end.
    Log().clear();
    RECT thumb{};
    SendMessage(tb, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&thumb));
    // The thumb has moved with the page step, so its rectangle is fetched anew before the grab.
    const POINT grab = OnScreen(tb, (thumb.left + thumb.right) / 2, 15);
    test::MouseMove(grab.x, grab.y);
    test::MouseDown(test::MouseButton::Left);
    Pump(); // the control takes the mouse before it moves on
    // Fifty pixels past the channel's end; the position is held at 10, and the single move gives a
    // single track message.
    test::MouseMove(far.x + 50, grab.y);
    test::MouseUp(test::MouseButton::Left);
    Pump();
    EXPECT_EQ(SendMessage(tb, TBM_GETPOS, 0, 0), 10);
    EXPECT_EQ(Codes(ScrollsTo(parent)),
              (std::vector<WORD>{TB_THUMBTRACK, TB_THUMBPOSITION, TB_ENDTRACK}));
    // One tick for each position from 0 to 10, both ends included.
    EXPECT_EQ(SendMessage(tb, TBM_GETNUMTICS, 0, 0), 11);
}

TEST_F(CommonTest, TrackbarThumbLengthIsAcrossTheChannelWithFixedLength)
{
    // Vertical trackbars 24 wide: the thumb spans the width less 4 pixels
    // unless a fixed length is asked for.
    struct Case
    {
        const char* name;
        DWORD style;
        int asked;
        int width;
    };
    // Across the channel there are 24 - 4 = 20 pixels. A fixed length of 12 fits and is used, one
    // of 40 is cut to 20, and without TBS_FIXEDLENGTH the request does not change the drawn thumb.
    const Case cases[] = {
        {"default", 0, 0, 20},
        {"fixed 12", TBS_FIXEDLENGTH, 12, 12},
        {"fixed wider than the control", TBS_FIXEDLENGTH, 40, 20},
        {"not fixed, asked 12", 0, 12, 20},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        HWND tb = Make(TRACKBAR_CLASS, TBS_VERT | c.style, 20, 20, 24, 120, 1002);
        SendMessage(tb, TBM_SETRANGE, TRUE, MAKELPARAM(0, 128));
        // 0 stands for not asking, so the first case shows the control's own default.
        if (c.asked)
            SendMessage(tb, TBM_SETTHUMBLENGTH, static_cast<WPARAM>(c.asked), 0);
        // The message returns the length asked for, even where the thumb is drawn differently: 40
        // comes back although the thumb spans 20.
        EXPECT_EQ(SendMessage(tb, TBM_GETTHUMBLENGTH, 0, 0), c.asked ? c.asked : 21);
        RECT thumb{};
        SendMessage(tb, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&thumb));
        // The trackbar is vertical, so the extent across the channel is the horizontal one.
        EXPECT_EQ(thumb.right - thumb.left, c.width);
        EXPECT_LT(thumb.bottom - thumb.top, 20) << "the extent along the channel is the control's own";
        DestroyWindow(tb);
    }
}

} // namespace
} // namespace wintest

#include "ui_draw.h"

namespace wintest
{
namespace
{

TEST(ArrowGlyph, EachPointsItsWay)
{
    // Ink per row (or column) from the point to the base: growing.
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bmp = CreateCompatibleBitmap(dc, 16, 16);
    SelectObject(dc, bmp);
    struct Case
    {
        char direction;
        bool rows;       // count along rows (up, down) or columns (left, right)
        bool pointFirst; // the point is at the top (left) end
    };
    const Case cases[] = {
        {'u', true, true}, {'d', true, false}, {'l', false, true}, {'r', false, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.direction);
        const RECT all{0, 0, 16, 16};
        // Wipes the glyph of the previous direction, whose ink would otherwise be counted again.
        detail::FillSolid(dc, all, RGB(255, 255, 255));
        detail::DrawArrowGlyph(dc, all, c.direction, RGB(0, 0, 0));
        const test::Image img = test::DCPixels(dc);
        std::vector<int> ink;
        for (int a = 0; a < 16; ++a)
        {
            int n = 0;
            // a walks along the arrow's axis and b across it, so the two coordinates change places
            // between the vertical and the horizontal arrows.
            for (int b = 0; b < 16; ++b)
                n += (c.rows ? img.At(b, a) : img.At(a, b)) == RGB(0, 0, 0) ? 1 : 0;
            // Lines without ink are dropped, so the first and last entries are the glyph's own
            // ends wherever it sits in the square.
            if (n > 0)
                ink.push_back(n);
        }
        // With a single line of ink there would be no two ends to compare.
        ASSERT_GE(ink.size(), 2u);
        if (c.pointFirst)
            EXPECT_LT(ink.front(), ink.back());
        else
            EXPECT_GT(ink.front(), ink.back());
    }
    // The bitmap is still selected into the device context, and GDI does not delete a selected
    // bitmap, so the context goes first.
    DeleteDC(dc);
    DeleteObject(bmp);
}

} // namespace
} // namespace wintest
