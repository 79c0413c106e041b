/*
 * Tests list boxes and combo boxes by real input and by message, checking selection, scrolling,
 * drawing and the order of notifications. The two fixtures create a filled control and give it the
 * focus, so key input reaches it directly. Tests that let the parent answer or interfere install a
 * callback through TheHook, and the log of parent messages is cleared before a step whose codes
 * are compared. Two further tests cover controls destroyed during their own notification and
 * directory listings made from real temporary files.
 */
#include "controls_test_support.h"

#include "win/dialog.h"
#include "win/files.h"
#include "win/gdi_test.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace wintest
{
namespace
{

class ListTest : public ControlsTest
{
  protected:
    // Adds the items one at a time with LB_ADDSTRING, so LBS_SORT decides their final order and an
    // index need not match the place in the argument. The list has id 201, which the directory
    // test uses to name it.
    HWND List(DWORD style, std::vector<const char*> items, int cy = 120)
    {
        HWND lb = Make(WC_LISTBOX, style | WS_BORDER, 10, 10, 160, cy, 201);
        for (const char* s : items)
            SendMessage(lb, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
        SetFocus(lb);
        Pump();
        return lb;
    }
    // LB_GETTEXT is not told the buffer's size, so this is for items shorter than 64 characters.
    // The directory test, with longer names, measures each item first.
    static std::string ItemText(HWND lb, int i)
    {
        char buffer[64] = {};
        SendMessage(lb, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buffer));
        return buffer;
    }
    // Clicks the middle of the item's rectangle as the list reports it, so the item has to be
    // scrolled into view already.
    static void ClickItem(HWND lb, int i, int modifier = 0)
    {
        RECT r{};
        SendMessage(lb, LB_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&r));
        const POINT p = OnScreen(lb, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
        if (modifier != 0)
            test::KeyDown(modifier);
        test::Click(p.x, p.y);
        // The click is handled while the modifier is still down. Releasing the key first could
        // turn it into a plain click.
        Pump();
        if (modifier != 0)
            test::KeyUp(modifier);
        Pump();
    }
    // Asks item by item, which works for single and multiple selection alike and gives the indices
    // in ascending order. The test for more than 0 also leaves out LB_ERR, which is negative.
    static std::vector<int> Selected(HWND lb)
    {
        std::vector<int> out;
        for (int i = 0; i < SendMessage(lb, LB_GETCOUNT, 0, 0); ++i)
            if (SendMessage(lb, LB_GETSEL, static_cast<WPARAM>(i), 0) > 0)
                out.push_back(i);
        return out;
    }
};

// Follows one list through insertion, search, deletion and bad indices. The steps build on one
// another, so moving one changes the indices expected later.
TEST_F(ListTest, SortedItemsAndTheStringMessages)
{
    HWND lb = List(LBS_SORT | LBS_NOTIFY, {"pear", "Apple", "banana"});
    EXPECT_EQ(SendMessage(lb, LB_GETCOUNT, 0, 0), 3);
    EXPECT_EQ(ItemText(lb, 0), "Apple");
    EXPECT_EQ(ItemText(lb, 1), "banana");
    EXPECT_EQ(ItemText(lb, 2), "pear");
    // Inserting at a place ignores the order.
    EXPECT_EQ(SendMessage(lb, LB_INSERTSTRING, 0, reinterpret_cast<LPARAM>("zebra")), 0);
    EXPECT_EQ(ItemText(lb, 0), "zebra");
    EXPECT_EQ(SendMessage(lb, LB_GETTEXTLEN, 0, 0), 5);
    // The list is now zebra, Apple, banana, pear. Starting from -1 searches from the top, and
    // "BAN" matches the beginning of banana at 2 without regard to case.
    EXPECT_EQ(
        SendMessage(lb, LB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("BAN")),
        2);
    // The exact search wants the whole string, so the prefix that matched above now fails.
    EXPECT_EQ(SendMessage(lb, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                          reinterpret_cast<LPARAM>("ban")),
              LB_ERR);
    EXPECT_EQ(SendMessage(lb, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                          reinterpret_cast<LPARAM>("PEAR")),
              3);
    EXPECT_EQ(SendMessage(lb, LB_SETITEMDATA, 1, 77), LB_OKAY);
    EXPECT_EQ(SendMessage(lb, LB_GETITEMDATA, 1, 0), 77);
    EXPECT_EQ(SendMessage(lb, LB_SETCURSEL, 3, 0), 3);
    // Returns the number of items left. The selected pear was at 3, and removing the item above it
    // moves it to 2.
    EXPECT_EQ(SendMessage(lb, LB_DELETESTRING, 0, 0), 3);
    EXPECT_EQ(SendMessage(lb, LB_GETCURSEL, 0, 0), 2); // the selection moved with its item
    // The null buffer is deliberate in effect: index 9 has to be refused before any text is
    // written.
    EXPECT_EQ(SendMessage(lb, LB_GETTEXT, 9, 0), LB_ERR);
    EXPECT_EQ(SendMessage(lb, LB_DELETESTRING, 9, 0), LB_ERR);
    // Clearing the selection with -1 returns LB_ERR even though it works, so the next line
    // confirms the result.
    EXPECT_EQ(SendMessage(lb, LB_SETCURSEL, static_cast<WPARAM>(-1), 0), LB_ERR);
    EXPECT_EQ(SendMessage(lb, LB_GETCURSEL, 0, 0), LB_ERR);
    SendMessage(lb, LB_RESETCONTENT, 0, 0);
    EXPECT_EQ(SendMessage(lb, LB_GETCOUNT, 0, 0), 0);
}

// Runs each script on a new list of six items and compares the full set of selected indices, so an
// item wrongly left selected shows up too.
TEST_F(ListTest, SelectionModesByMouseAndKeys)
{
    const std::vector<const char*> items = {"a0", "a1", "a2", "a3", "a4", "a5"};
    struct Case
    {
        const char* name;
        DWORD style;
        std::function<void(HWND)> act;
        std::vector<int> selected;
    };
    const std::vector<Case> cases = {
        {"single: a click", 0, [](HWND lb) { ClickItem(lb, 2); }, {2}},
        {"single: a click, then down",
         0,
         [](HWND lb)
         {
             ClickItem(lb, 2);
             Key(VK_DOWN);
         },
         {3}},
        {"single: end", 0, [](HWND) { Key(VK_END); }, {5}},
        {"multiple: clicks toggle",
         LBS_MULTIPLESEL,
         [](HWND lb)
         {
             // The second click on 1 turns it off again, leaving 3 and 4.
             ClickItem(lb, 1);
             ClickItem(lb, 3);
             ClickItem(lb, 4);
             ClickItem(lb, 1);
         },
         {3, 4}},
        {"multiple: arrows move the caret, space toggles",
         LBS_MULTIPLESEL,
         [](HWND)
         {
             // The caret starts on item 0, so two steps bring it to 2. Moving it selects nothing
             // in this mode; only the space does.
             Key(VK_DOWN);
             Key(VK_DOWN);
             Key(VK_SPACE);
         },
         {2}},
        {"extended: a plain click selects one",
         LBS_EXTENDEDSEL,
         [](HWND lb)
         {
             // The second plain click replaces the first selection.
             ClickItem(lb, 1);
             ClickItem(lb, 4);
         },
         {4}},
        {"extended: shift and a click select a range",
         LBS_EXTENDEDSEL,
         [](HWND lb)
         {
             // The plain click sets the anchor at 1, and the shifted click selects everything from
             // there to 3.
             ClickItem(lb, 1);
             ClickItem(lb, 3, VK_SHIFT);
         },
         {1, 2, 3}},
        {"extended: ctrl and a click add one",
         LBS_EXTENDEDSEL,
         [](HWND lb)
         {
             // Ctrl adds item 5 to the range 1 to 3 without starting a new selection.
             ClickItem(lb, 1);
             ClickItem(lb, 3, VK_SHIFT);
             ClickItem(lb, 5, VK_CONTROL);
         },
         {1, 2, 3, 5}},
        {"extended: shift and arrows",
         LBS_EXTENDEDSEL,
         [](HWND lb)
         {
             // The click anchors at 2, and each shifted step adds one more item, up to 4.
             ClickItem(lb, 2);
             With(VK_SHIFT, VK_DOWN);
             With(VK_SHIFT, VK_DOWN);
         },
         {2, 3, 4}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // LBS_NOTIFY is added to each row's style because the loop expects LBN_SELCHANGE from all
        // of them.
        HWND lb = List(c.style | LBS_NOTIFY, items);
        Log().clear();
        c.act(lb);
        EXPECT_EQ(Selected(lb), c.selected);
        const std::vector<WORD> codes = Commands(lb);
        EXPECT_NE(std::find(codes.begin(), codes.end(), LBN_SELCHANGE), codes.end());
        // LB_GETSELCOUNT is only meant for lists with multiple selection. A single-selection list
        // is checked through its current index instead, against the row's one expected item.
        if (c.style & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL))
            EXPECT_EQ(SendMessage(lb, LB_GETSELCOUNT, 0, 0),
                      static_cast<LRESULT>(c.selected.size()));
        else
            EXPECT_EQ(SendMessage(lb, LB_GETCURSEL, 0, 0), c.selected[0]);
        DestroyWindow(lb);
    }
}

TEST_F(ListTest, NotificationsNeedTheNotifyStyle)
{
    HWND quiet = List(0, {"x", "y"});
    Log().clear();
    ClickItem(quiet, 1);
    // No code is sent without LBS_NOTIFY, yet the click still selects, as the next line shows.
    EXPECT_EQ(Commands(quiet), (std::vector<WORD>{}));
    EXPECT_EQ(SendMessage(quiet, LB_GETCURSEL, 0, 0), 1);
    DestroyWindow(quiet);

    HWND loud = List(LBS_NOTIFY, {"x", "y"});
    Log().clear();
    RECT r{};
    SendMessage(loud, LB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&r));
    const POINT p = OnScreen(loud, 5, r.top + 2);
    // Two clicks on one point with no clock advance between them make a double click. The second
    // is announced as LBN_DBLCLK and not as another selection change.
    test::Click(p.x, p.y);
    test::Click(p.x, p.y);
    Pump();
    EXPECT_EQ(Commands(loud), (std::vector<WORD>{LBN_SELCHANGE, LBN_DBLCLK}));
    // A selection set by the program is not announced.
    Log().clear();
    SendMessage(loud, LB_SETCURSEL, 0, 0);
    EXPECT_EQ(Commands(loud), (std::vector<WORD>{}));
}

TEST_F(ListTest, TypeAheadFindsItemsByTheirFirstLetters)
{
    HWND lb = List(LBS_SORT, {"alpha", "beta", "bravo", "charlie", "chess", "delta"});
    struct Step
    {
        const char* typed;
        // How far the clock is moved before typing. 0 keeps the letters in the same search, while
        // 2000 is long enough to start a new one.
        DWORD pauseBefore;
        int expected;
    };
    // The steps share one list, so each starts from the selection and prefix the last one left.
    // The sorted indices are alpha 0, beta 1, bravo 2, charlie 3, chess 4 and delta 5.
    const Step steps[] = {
        {"b", 0, 1},     // first item with b
        {"b", 0, 2},     // the same letter again: the next one
        {"b", 0, 1},     // round again
        {"ch", 2000, 3}, // after a pause, a prefix
        {"e", 0, 4},     // "che" continues the prefix
        {"D", 2000, 5},  // case does not matter
        {"q", 2000, 5},  // nothing starts with q: stays
    };
    for (const Step& s : steps)
    {
        SCOPED_TRACE(s.typed);
        test::AdvanceClock(s.pauseBefore);
        Type(s.typed);
        EXPECT_EQ(SendMessage(lb, LB_GETCURSEL, 0, 0), s.expected);
    }
}

TEST_F(ListTest, ScrollingKeepsTheSelectionInView)
{
    std::vector<std::string> names;
    for (int i = 0; i < 30; ++i)
        names.push_back("item " + std::to_string(i));
    // These pointers refer into names, so they are taken only once it is complete: growing the
    // vector could move the strings. It must also outlive the call to List.
    std::vector<const char*> items;
    for (const std::string& n : names)
        items.push_back(n.c_str());
    HWND lb = List(WS_VSCROLL, items, 100);
    EXPECT_EQ(SendMessage(lb, LB_GETTOPINDEX, 0, 0), 0);
    SendMessage(lb, LB_SETCURSEL, 25, 0);
    const LRESULT top = SendMessage(lb, LB_GETTOPINDEX, 0, 0);
    // Item 25 is far below a 100-pixel view that starts at 0, so the top index has to rise. The
    // exact value depends on the item height and is not fixed here.
    EXPECT_GT(top, 0);
    RECT r{}, client{};
    SendMessage(lb, LB_GETITEMRECT, 25, reinterpret_cast<LPARAM>(&r));
    GetClientRect(lb, &client);
    EXPECT_GE(r.top, 0);
    EXPECT_LE(r.bottom, client.bottom);
    // The vertical bar counts items, not pixels, so its position equals the top index.
    EXPECT_EQ(GetScrollPos(lb, SB_VERT), top);
    // The bar scrolls the list.
    SendMessage(lb, WM_VSCROLL, SB_TOP, 0);
    EXPECT_EQ(SendMessage(lb, LB_GETTOPINDEX, 0, 0), 0);
    SendMessage(lb, WM_VSCROLL, SB_LINEDOWN, 0);
    EXPECT_EQ(SendMessage(lb, LB_GETTOPINDEX, 0, 0), 1);
    // The bar messages moved only the view and left it at 1. Home moves the selection to 0 and has
    // to bring that item back into view.
    Key(VK_HOME);
    EXPECT_EQ(SendMessage(lb, LB_GETTOPINDEX, 0, 0), 0);
    EXPECT_EQ(SendMessage(lb, LB_GETCURSEL, 0, 0), 0);
}

TEST_F(ListTest, AHorizontalExtentScrollsAcross)
{
    HWND lb = List(WS_HSCROLL, {"a rather long line of text that does not fit"}, 80);
    SCROLLINFO si;
    si.fMask = SIF_ALL;
    // The style was asked for at creation, but the bar is absent until the extent is wider than
    // the list.
    EXPECT_EQ(GetWindowLongPtr(lb, GWL_STYLE) & WS_HSCROLL, 0); // nothing to scroll yet
    SendMessage(lb, LB_SETHORIZONTALEXTENT, 400, 0);
    EXPECT_EQ(SendMessage(lb, LB_GETHORIZONTALEXTENT, 0, 0), 400);
    EXPECT_NE(GetWindowLongPtr(lb, GWL_STYLE) & WS_HSCROLL, 0);
    ASSERT_TRUE(GetScrollInfo(lb, SB_HORZ, &si));
    // The range runs from 0, so an extent of 400 pixels ends at 399.
    EXPECT_EQ(si.nMax, 399);
    // Without a selection or the focus, the scrolling is what can change the picture between the
    // two captures.
    SendMessage(lb, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    SetFocus(parent);
    UpdateWindow(lb);
    const test::Image before = test::ClientPixels(lb);
    SendMessage(lb, WM_HSCROLL, SB_RIGHT, 0);
    // The furthest position leaves one full page in view, so it is the extent less the page and
    // not nMax.
    EXPECT_EQ(GetScrollPos(lb, SB_HORZ), 400 - static_cast<int>(si.nPage));
    UpdateWindow(lb);
    EXPECT_NE(test::ClientPixels(lb), before); // the text moved
    SendMessage(lb, WM_HSCROLL, SB_LEFT, 0);
    UpdateWindow(lb);
    // Back at the left the picture must equal the first one exactly, which catches pixels left
    // over from scrolling.
    EXPECT_EQ(test::ClientPixels(lb), before);
}

// Lets the parent set heights and record drawing, first for a list with one fixed height and then
// for one that measures each item.
TEST_F(ListTest, OwnerDrawnItemsAreMeasuredAndDrawnByTheParent)
{
    std::vector<MEASUREITEMSTRUCT> measured;
    std::vector<DRAWITEMSTRUCT> drawn;
    // The structures are copied because they belong to the sender and are examined only after its
    // message has returned.
    TheHook() = [&](HWND, UINT m, WPARAM, LPARAM l, LRESULT& r)
    {
        if (m == WM_MEASUREITEM)
        {
            auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(l);
            // The height reveals which item data the list sent: data 0 gives 10, while data 5
            // would give 15.
            mis->itemHeight = 10 + static_cast<UINT>(mis->itemData);
            measured.push_back(*mis);
            r = TRUE;
            return true;
        }
        if (m == WM_DRAWITEM)
        {
            drawn.push_back(*reinterpret_cast<DRAWITEMSTRUCT*>(l));
            r = TRUE;
            return true;
        }
        return false;
    };
    HWND fixed = Make(WC_LISTBOX, LBS_OWNERDRAWFIXED, 10, 10, 100, 100, 301);
    // A fixed-height list asks once, at creation and before it has items. The data is then 0,
    // hence the height of 10 checked below.
    ASSERT_EQ(measured.size(), 1u);
    EXPECT_EQ(measured[0].CtlType, ODT_LISTBOX);
    EXPECT_EQ(measured[0].CtlID, 301u);
    EXPECT_EQ(SendMessage(fixed, LB_GETITEMHEIGHT, 0, 0), 10);
    // Without LBS_HASSTRINGS the last argument is stored as the item's data and never read as
    // text.
    SendMessage(fixed, LB_ADDSTRING, 0, 5); // item data, no strings
    SendMessage(fixed, LB_ADDSTRING, 0, 6);
    SendMessage(fixed, LB_SETCURSEL, 1, 0);
    // Drops earlier drawing, so that the two entries expected come from one paint, one for each
    // item.
    drawn.clear();
    UpdateWindow(fixed);
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[1].itemData, 6u);
    EXPECT_EQ(drawn[1].itemState & ODS_SELECTED, ODS_SELECTED);
    EXPECT_EQ(drawn[0].itemState & ODS_SELECTED, 0u);
    // The second item starts where the first ends, at the fixed height of 10; its data of 6 has no
    // effect on that.
    EXPECT_EQ(drawn[1].rcItem.top, 10);
    EXPECT_EQ(drawn[1].hwndItem, fixed);

    // Clears the first list's request, so the count below belongs to the second list.
    measured.clear();
    HWND variable =
        Make(WC_LISTBOX, LBS_OWNERDRAWVARIABLE | LBS_HASSTRINGS, 120, 10, 100, 100, 302);
    SendMessage(variable, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("tall"));
    SendMessage(variable, LB_SETITEMDATA, 0, 0);
    // A variable-height list asks once per item added, and setting the item's data later does not
    // ask again. The height of 10 shows that the data was 0 when it asked.
    ASSERT_EQ(measured.size(), 1u);
    EXPECT_EQ(SendMessage(variable, LB_GETITEMHEIGHT, 0, 0), 10);
    char text[16] = {};
    SendMessage(variable, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(text));
    EXPECT_STREQ(text, "tall");
}

// Looks for dark pixels in three vertical strips, which tests where the columns stand without
// fixing the glyph shapes.
TEST_F(ListTest, TabStopsPutColumnsInPlace)
{
    HWND lb = List(LBS_USETABSTOPS, {"a\tb"}, 40);
    // A horizontal dialog unit is a quarter of the average character width, so 80 / 4 = 20
    // characters.
    const int stops[] = {80}; // dialog units: 20 average characters
    SendMessage(lb, LB_SETTABSTOPS, 1, reinterpret_cast<LPARAM>(stops));
    // A highlight or focus frame could count as ink, so both are removed before the picture is
    // taken.
    SendMessage(lb, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    SetFocus(parent);
    UpdateWindow(lb);
    const test::Image img = test::ClientPixels(lb);
    RECT r{};
    SendMessage(lb, LB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&r));
    // Counts pixels whose three channels add up to less than 300, where black gives 0 and white
    // 765. x1 is exclusive, and the strip stops at the picture's right edge.
    auto inkIn = [&](int x0, int x1)
    {
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = x0; x < x1 && x < img.width; ++x)
                if (GetRValue(img.At(x, y)) + GetGValue(img.At(x, y)) + GetBValue(img.At(x, y)) <
                    300)
                    ++n;
        return n;
    };
    // "a" near the left, nothing in the gap, "b" at the stop (20 characters
    // of the list's font, which is at least 60 pixels).
    EXPECT_GT(inkIn(0, 12), 0);
    EXPECT_EQ(inkIn(14, 60), 0);
    EXPECT_GT(inkIn(60, 150), 0);
}

class ComboTest : public ControlsTest
{
  protected:
    // The log is cleared last, so that the tests see only the codes caused by their own input. For
    // the drop-down kinds cy includes the list: with 150 given, the closed field is still under 40
    // pixels high.
    HWND Combo(DWORD kind, int cy = 150)
    {
        HWND cb = Make(WC_COMBOBOX, kind | CBS_AUTOHSCROLL | WS_VSCROLL, 20, 20, 150, cy, 401);
        for (const char* s : {"Allegro", "Andante", "Largo", "Presto"})
            SendMessage(cb, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
        SetFocus(cb);
        Pump();
        Log().clear();
        return cb;
    }
    // The lookup goes by class and finds a hidden popup as well, so the tests check visibility
    // separately. With a single combo box alive the match is unambiguous.
    static HWND DroppedList()
    {
        // The popup list is the one visible top-level window of its class.
        return FindWindowEx(nullptr, nullptr, "ComboLBox", nullptr);
    }
};

// Takes one combo box through accepting, cancelling and changing the choice while closed; the
// selection carries over from stage to stage.
TEST_F(ComboTest, ADropDownListOpensMovesAndClosesByKeys)
{
    HWND cb = Combo(CBS_DROPDOWNLIST);
    RECT wr{};
    GetWindowRect(cb, &wr);
    EXPECT_LT(wr.bottom - wr.top, 40); // only the field; the list is a popup
    Key(VK_F4);
    EXPECT_EQ(SendMessage(cb, CB_GETDROPPEDSTATE, 0, 0), TRUE);
    HWND list = DroppedList();
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(IsWindowVisible(list));
    RECT lr{};
    GetWindowRect(list, &lr);
    // The popup hangs directly below the field, so its top equals the field's bottom edge.
    EXPECT_EQ(lr.top, wr.bottom);
    // Nothing is selected yet, so the first step chooses 0 and the second 1, "Andante". Each step
    // is announced at once, which explains the two CBN_SELCHANGE codes before the Enter.
    Key(VK_DOWN);
    Key(VK_DOWN);
    Key(VK_RETURN);
    EXPECT_EQ(SendMessage(cb, CB_GETDROPPEDSTATE, 0, 0), FALSE);
    EXPECT_FALSE(IsWindowVisible(list));
    EXPECT_EQ(SendMessage(cb, CB_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(Text(cb), "Andante");
    EXPECT_EQ(Commands(cb), (std::vector<WORD>{CBN_DROPDOWN, CBN_SELCHANGE, CBN_SELCHANGE,
                                               CBN_SELENDOK, CBN_CLOSEUP}));

    // Escape takes the choice back.
    Log().clear();
    // Alt and Down open the list just as F4 did.
    With(VK_MENU, VK_DOWN);
    Key(VK_DOWN);
    EXPECT_EQ(SendMessage(cb, CB_GETCURSEL, 0, 0), 2);
    Key(VK_ESCAPE);
    // Back from 2 to 1, the choice held when the list opened. The return itself sends no second
    // CBN_SELCHANGE.
    EXPECT_EQ(SendMessage(cb, CB_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(Commands(cb),
              (std::vector<WORD>{CBN_DROPDOWN, CBN_SELCHANGE, CBN_SELENDCANCEL, CBN_CLOSEUP}));

    // Closed, arrows and letters still choose.
    Key(VK_DOWN);
    EXPECT_EQ(Text(cb), "Largo");
    Type("p");
    EXPECT_EQ(Text(cb), "Presto");
    // Claiming the arrows stops a dialog from using them to move between its controls.
    EXPECT_EQ(SendMessage(cb, WM_GETDLGCODE, 0, 0) & DLGC_WANTARROWS, DLGC_WANTARROWS);
}

TEST_F(ComboTest, TheMouseChoosesFromTheListAndAClickElsewhereCancels)
{
    HWND cb = Combo(CBS_DROPDOWNLIST);
    RECT wr{};
    GetWindowRect(cb, &wr);
    test::Click(wr.left + 10, (wr.top + wr.bottom) / 2);
    Pump();
    HWND list = DroppedList();
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(IsWindowVisible(list));
    RECT item{};
    // The rectangle is relative to the popup, so the point is converted through the list's handle
    // and not the combo box's.
    SendMessage(list, LB_GETITEMRECT, 3, reinterpret_cast<LPARAM>(&item));
    const POINT p = OnScreen(list, 10, (item.top + item.bottom) / 2);
    test::Click(p.x, p.y);
    Pump();
    EXPECT_FALSE(IsWindowVisible(list));
    EXPECT_EQ(Text(cb), "Presto");
    // With the mouse CBN_SELCHANGE comes once and last, after the list has closed. With keys it
    // comes at each step, while the list is still open.
    EXPECT_EQ(Commands(cb),
              (std::vector<WORD>{CBN_DROPDOWN, CBN_SELENDOK, CBN_CLOSEUP, CBN_SELCHANGE}));

    Log().clear();
    SendMessage(cb, CB_SHOWDROPDOWN, TRUE, 0);
    test::Click(400, 400);
    Pump();
    EXPECT_FALSE(IsWindowVisible(list));
    EXPECT_EQ(Text(cb), "Presto");
    // Opening by message is announced like opening by hand. Nothing was chosen, so no
    // CBN_SELCHANGE is expected.
    EXPECT_EQ(Commands(cb), (std::vector<WORD>{CBN_DROPDOWN, CBN_SELENDCANCEL, CBN_CLOSEUP}));

    // The popup list goes with its combo box.
    DestroyWindow(cb);
    EXPECT_FALSE(IsWindow(list));
}

// Runs the same steps for both kinds that have an edit field; they must behave alike whether the
// list drops down or is always shown.
TEST_F(ComboTest, EditFieldsOfDropDownAndSimpleCombos)
{
    for (DWORD kind : {CBS_DROPDOWN, CBS_SIMPLE})
    {
        SCOPED_TRACE(kind);
        HWND cb = Combo(kind);
        // The edit is a child of the combo box with the id 1001. Focus given to the combo box must
        // have passed on to it, as the check below shows.
        HWND edit = GetDlgItem(cb, 1001);
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(GetFocus(), edit);
        Type("Lar");
        EXPECT_EQ(Text(cb), "Lar");
        const std::vector<WORD> codes = Commands(cb);
        // Each of the three letters sends one update and one change.
        EXPECT_EQ(std::count(codes.begin(), codes.end(), CBN_EDITCHANGE), 3);
        EXPECT_EQ(std::count(codes.begin(), codes.end(), CBN_EDITUPDATE), 3);
        // Choosing from the list fills the field and selects it all.
        Log().clear();
        // Typing "Lar" selected nothing in the list, so Down starts at the first item, "Allegro",
        // and not at the similar "Largo".
        Key(VK_DOWN);
        EXPECT_EQ(Text(cb), "Allegro");
        EXPECT_EQ(Commands(cb), (std::vector<WORD>{CBN_SELCHANGE}));
        DWORD a = 0, b = 0;
        SendMessage(cb, CB_GETEDITSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
        EXPECT_EQ(a, 0u);
        // "Allegro" has seven letters, so 0 to 7 is the whole text.
        EXPECT_EQ(b, 7u);
        SendMessage(cb, CB_SETCURSEL, 2, 0);
        EXPECT_EQ(Text(cb), "Largo");
        // The limit applies to typing in the field, so "Vivace" stops after three letters.
        SendMessage(cb, CB_LIMITTEXT, 3, 0);
        SetWindowText(cb, "");
        Type("Vivace");
        EXPECT_EQ(Text(cb), "Viv");
        // 0 lifts the limit before the next choice is put in the field. The search that follows
        // matches "pre" with "Presto" at 3, ignoring case.
        SendMessage(cb, CB_LIMITTEXT, 0, 0);
        EXPECT_EQ(SendMessage(cb, CB_SELECTSTRING, static_cast<WPARAM>(-1),
                              reinterpret_cast<LPARAM>("pre")),
                  3);
        EXPECT_EQ(Text(cb), "Presto");
        DestroyWindow(cb);
    }
}

} // namespace
} // namespace wintest

namespace wintest
{
namespace
{

// A parent may destroy a control while it is told of a change; the control
// must not touch itself afterwards (the sanitizer run sees it if it does).
TEST_F(ControlsTest, ControlsSurviveBeingDestroyedOnTheirOwnNotification)
{
    struct Case
    {
        const char* name;
        const char* cls;
        DWORD style;
        // The hook acts on the first message of this kind, whatever notification code it carries.
        UINT message; // the notification message that destroys it
        std::function<void(HWND)> act;
    };
    const std::vector<Case> cases = {
        {"list box on a click", WC_LISTBOX, LBS_NOTIFY, WM_COMMAND,
         [](HWND h)
         {
             SendMessage(h, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("x"));
             const POINT p = OnScreen(h, 5, 3);
             test::Click(p.x, p.y);
             Pump();
         }},
        {"list box on a key", WC_LISTBOX, LBS_NOTIFY, WM_COMMAND,
         [](HWND h)
         {
             SendMessage(h, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("x"));
             SetFocus(h);
             Pump();
             Key(VK_DOWN);
         }},
        {"edit on typing", WC_EDIT, ES_AUTOHSCROLL, WM_COMMAND,
         [](HWND h)
         {
             // The steps may go on after the control is gone, so a script's later input can arrive
             // with no window left to take it.
             SetFocus(h);
             Pump();
             Type("abc");
         }},
        {"drop-down list on closing", WC_COMBOBOX, CBS_DROPDOWNLIST, WM_COMMAND,
         [](HWND h)
         {
             SendMessage(h, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("x"));
             SetFocus(h);
             Pump();
             Key(VK_F4);
             Key(VK_DOWN);
             Key(VK_RETURN);
         }},
        {"trackbar on a key", TRACKBAR_CLASS, 0, WM_HSCROLL,
         [](HWND h)
         {
             // A trackbar reports its moves by WM_HSCROLL and not WM_COMMAND, hence the different
             // message in this row.
             SetFocus(h);
             Pump();
             Key(VK_RIGHT);
         }},
        {"up-down on a step", UPDOWN_CLASS, 0, WM_NOTIFY,
         [](HWND h)
         {
             const POINT p = OnScreen(h, 5, 3);
             test::Click(p.x, p.y);
             Pump();
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        HWND control = Make(c.cls, c.style, 10, 10, 150, 60, 77);
        ASSERT_NE(control, nullptr);
        // IsWindow keeps a later notification from destroying the control twice. False is returned
        // even after the destruction, so the message goes on as usual and the sender returns into
        // its own code.
        TheHook() = [&](HWND h, UINT m, WPARAM, LPARAM, LRESULT&)
        {
            if (h == parent && m == c.message && IsWindow(control))
                DestroyWindow(control);
            return false;
        };
        c.act(control);
        EXPECT_FALSE(IsWindow(control));
        // The hook refers to this pass's control and row, so it is removed before they go out of
        // scope. The Pump afterwards deals with messages still waiting for the dead window.
        TheHook() = nullptr;
        Pump();
    }
}

TEST_F(ListTest, DirectoryListingTakesPlainFilesWhoseExtensionMatchesInAnyCase)
{
    namespace fs = std::filesystem;
    // mkdtemp replaces the six X characters in place, so it needs a writable string, and each run
    // gets a folder of its own.
    std::string folder = (fs::temp_directory_path() / "velmora-lbdir-XXXXXX").string();
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    // 204 characters in all, which is too long for the fixed buffer in ItemText.
    const std::string longName = std::string(200, 'L') + ".CHD";
    for (const std::string& name : {std::string("my.chd"), std::string("Jazz.CHD"), std::string("Odd.Chd"),
                                    std::string("notes.txt"), std::string("chd"), std::string("x.chd.bak"),
                                    std::string("\xe9t\xe9.CHD"), longName})
        std::ofstream(fs::path(folder) / name) << "x";
    // A folder whose name fits the pattern: it must stay out of the plain-file rows and appear, in
    // brackets, only in the row that asks for directories alone.
    fs::create_directory(fs::path(folder) / "Sub.CHD");
    const auto items = [](HWND lb) {
        std::vector<std::string> out;
        for (int i = 0; i < SendMessage(lb, LB_GETCOUNT, 0, 0); ++i)
        {
            // Sizes the string from the item's own length. The terminator that LB_GETTEXT writes
            // lands on the one the string already has.
            std::string text(static_cast<std::size_t>(SendMessage(lb, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0)), '\0');
            SendMessage(lb, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text.data()));
            out.push_back(text);
        }
        return out;
    };
    struct Case
    {
        // Joined to the folder with a backslash, while the DlgDirList call below uses a forward
        // slash, so both separators are tried.
        std::string pattern;
        UINT kinds;
        // Two less obvious rows: "c*.*" finds "chd", since a name without a dot still fits "*.*",
        // and "*.bak" finds "x.chd.bak" because only the last extension counts.
        std::vector<std::string> names;
    };
    // Names as stored, in byte order (the list is not sorted); the stem is
    // compared as given, the extension without regard to case.
    const Case cases[] = {
        {"*.CHD", DDL_READWRITE, {"Jazz.CHD", longName, "Odd.Chd", "my.chd", "\xe9t\xe9.CHD"}},
        {"*.chd", DDL_READWRITE, {"Jazz.CHD", longName, "Odd.Chd", "my.chd", "\xe9t\xe9.CHD"}},
        {"J*.chd", DDL_READWRITE, {"Jazz.CHD"}},
        {"?y.C?D", DDL_READWRITE, {"my.chd"}},
        {"*.bak", DDL_READWRITE, {"x.chd.bak"}},
        {"c*.*", DDL_READWRITE, {"chd"}},
        {"*.CHD", DDL_DIRECTORY | DDL_EXCLUSIVE, {"[Sub.CHD]"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pattern);
        HWND lb = List(0, {});
        const std::string spec = folder + "\\" + c.pattern;
        // LB_DIR returns the index of the last name added, one less than the count for a list that
        // began empty: five names give 4.
        EXPECT_EQ(SendMessage(lb, LB_DIR, c.kinds, reinterpret_cast<LPARAM>(spec.c_str())),
                  static_cast<LRESULT>(c.names.size()) - 1);
        EXPECT_EQ(items(lb), c.names);
        DestroyWindow(lb);
    }
    // A sorted list sorts them; DlgDirList empties the list first and shows
    // the folder.
    HWND sorted = List(LBS_SORT, {"stale"});
    // Stands for the dialog's path display; DlgDirList finds it by its id, 202.
    HWND label = Make("STATIC", 0, 10, 140, 160, 16, 202);
    std::string spec = folder + "/*.CHD";
    // DlgDirList may alter the path it is given, so it gets the string's own writable data instead
    // of a constant.
    EXPECT_TRUE(DlgDirList(GetParent(sorted), spec.data(), 201, 202, DDL_READWRITE));
    EXPECT_EQ(SendMessage(sorted, LB_GETCOUNT, 0, 0), 5);
    EXPECT_EQ(SendMessage(sorted, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("stale")), LB_ERR);
    char shown[512] = {};
    GetWindowText(label, shown, sizeof shown);
    EXPECT_EQ(std::string(shown), folder);
    // A missing folder: an error, and the list is left alone.
    std::string missing = folder + "/none/*.CHD";
    EXPECT_EQ(SendMessage(sorted, LB_DIR, DDL_READWRITE, reinterpret_cast<LPARAM>(missing.c_str())), LB_ERR);
    // An id of 0 means there is no label to fill. The count below must still be 5, so a failing
    // call may not empty the list first.
    EXPECT_FALSE(DlgDirList(GetParent(sorted), missing.data(), 201, 0, DDL_READWRITE));
    EXPECT_EQ(SendMessage(sorted, LB_GETCOUNT, 0, 0), 5);
    // This form of remove_all reports failure through the code and does not throw, so a leftover
    // folder cannot fail the test.
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

} // namespace
} // namespace wintest
