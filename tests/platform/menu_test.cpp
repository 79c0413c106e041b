/*
 * Runs menus end to end: a template built in memory is loaded, attached to a frame window and
 * driven by keys, mouse, accelerators and direct calls. Menu tracking is a loop of its own that
 * returns when the menu closes, so the tests queue all input first and then start tracking with
 * SendMessage, TrackPopupMenu or Pump. What happened is read afterwards from the message log, and
 * what must be seen while a menu is open is caught by a hook on the messages. The input therefore
 * has to end the tracking too, which is why many sequences finish with Escape. Colours in window
 * pictures show highlighting and grey drawing.
 */
#include "window_test_support.h"

#include "win/gdi.h"
#include "win/gdi_test.h"
#include "win/menu.h"

#include <string>
#include <vector>

namespace wintest
{
namespace
{

// All the ids fit in 16 bits, which is the room they have in the template and in the low word of
// WM_COMMAND's wParam.
constexpr UINT kNew = 57600, kOpen = 57601, kSave = 57603, kExit = 57665;
constexpr UINT kUndo = 57643, kCopy = 57634, kPaste = 57637;

// The standard menu template, written as the resource compiler writes it.
class MenuTemplate
{
  public:
    // The header is two words: the version and the offset to the first item, where 0 means that
    // the items follow at once.
    explicit MenuTemplate(WORD version = 0) { words_ = {version, 0}; }
    // The items added next belong to this popup until one marked last closes it; after that, items
    // belong to the bar again. Here last speaks of the popup's own place on the bar.
    MenuTemplate& Popup(const std::string& text, bool last)
    {
        return Item(MF_POPUP | (last ? MF_END : 0), -1, text);
    }
    MenuTemplate& Command(const std::string& text, UINT id, bool last, UINT flags = 0)
    {
        return Item(flags | (last ? MF_END : 0), static_cast<int>(id), text);
    }
    // A separator is written as three zero words: no flags, id 0 and an empty text.
    MenuTemplate& Separator() { return Item(0, 0, ""); }
    // Points into the builder's own storage, so it holds until another item is added or the
    // builder goes away.
    const void* data() const { return words_.data(); }

  private:
    // Writes flags, id and zero-terminated text. A negative id means that no id word is written,
    // as popups have none. Command("x", 1, true) gives the four words MF_END, 1, 'x', 0.
    MenuTemplate& Item(UINT flags, int id, const std::string& text)
    {
        words_.push_back(static_cast<WORD>(flags));
        if (id >= 0)
            words_.push_back(static_cast<WORD>(id));
        // Read as unsigned, a character above 127 keeps its value; a signed one would be widened
        // to a word with the high byte set.
        for (unsigned char c : text)
            words_.push_back(c); // Latin-1 is its own UTF-16
        words_.push_back(0);
        return *this;
    }
    std::vector<WORD> words_;
};

// Builds File with five items, its separator included, and Edit with three. Save and Undo start
// grey, and many tests below depend on that and on the positions.
HMENU ProgramMenu()
{
    MenuTemplate t;
    t.Popup("&File", false)
        .Command("&New\tCtrl+N", kNew, false)
        .Command("&Open...\tCtrl+O", kOpen, false)
        .Command("&Save\tCtrl+S", kSave, false, MF_GRAYED)
        .Separator()
        .Command("E&xit", kExit, true);
    t.Popup("&Edit", true)
        .Command("&Undo\tCtrl+Z", kUndo, false, MF_GRAYED)
        .Command("&Copy\tCtrl+C", kCopy, false)
        .Command("&Paste\tCtrl+V", kPaste, true);
    return LoadMenuIndirect(t.data());
}

// Gives each test a fresh menu on a visible frame. The menu belongs to the frame, so a test that
// destroys it has to detach it as well.
class MenuTest : public WindowTest
{
  protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        menu = ProgramMenu();
        ASSERT_NE(menu, nullptr);
        frame = CreateWindowEx(0, kPlainClass, "frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100,
                               600, 400, nullptr, menu, nullptr, nullptr);
        ASSERT_NE(frame, nullptr);
        // Handles the messages that creating and showing the frame left behind, then drops them
        // from the log, so that a test sees just what it caused.
        Pump();
        Log().clear();
    }

    // The commands that reached the frame, in order.
    std::vector<UINT> Commands()
    {
        std::vector<UINT> ids;
        // The low word is the command. The high word tells where it came from and is left out
        // here.
        for (const Logged& l : EntriesOf(frame, WM_COMMAND))
            ids.push_back(LOWORD(l.wParam));
        return ids;
    }

    HMENU menu = nullptr;
    HWND frame = nullptr;
};

TEST_F(MenuTest, TheStandardTemplateBecomesMenusWithTheirItems)
{
    ASSERT_EQ(GetMenuItemCount(menu), 2);
    const HMENU file = GetSubMenu(menu, 0);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(GetMenuItemCount(file), 5);
    EXPECT_EQ(GetMenuItemID(file, 1), kOpen);
    EXPECT_EQ(GetMenuItemID(menu, 0), 0xFFFFFFFFu) << "a submenu item has no command";
    char text[64];
    GetMenuString(file, kOpen, text, sizeof text, MF_BYCOMMAND);
    EXPECT_STREQ(text, "&Open...\tCtrl+O");
    // Position 2 is Save, grey since the template, and position 3 is the separator.
    EXPECT_EQ(GetMenuState(file, 2, MF_BYPOSITION) & MF_GRAYED, MF_GRAYED);
    EXPECT_EQ(GetMenuState(file, 3, MF_BYPOSITION) & MF_SEPARATOR, MF_SEPARATOR);
    EXPECT_EQ(GetMenuState(menu, kPaste, MF_BYCOMMAND) & MF_GRAYED, 0u)
        << "commands are found through the submenus";
    // Without a buffer the call returns the text's length: "&Copy" is 5, the tab 1 and "Ctrl+C" 6,
    // which makes 12.
    EXPECT_EQ(GetMenuString(menu, kCopy, nullptr, 0, MF_BYCOMMAND), 12);

    // Version 1 in the header marks another template layout, which must be refused. The temporary
    // builder lives until the end of the full expression, so the pointer holds during the call.
    EXPECT_EQ(LoadMenuIndirect(MenuTemplate(1).Command("x", 1, true).data()), nullptr)
        << "only the standard format is read";
}

TEST_F(MenuTest, TheUsualCallsChangeItems)
{
    const HMENU file = GetSubMenu(menu, 0);
    // The return value is the state before the change. Save sits in the File popup, yet the call
    // on the bar finds it by its command.
    EXPECT_EQ(EnableMenuItem(menu, kSave, MF_ENABLED), MF_GRAYED);
    EXPECT_EQ(CheckMenuItem(menu, kOpen, MF_CHECKED), MF_UNCHECKED);
    EXPECT_EQ(GetMenuState(file, kOpen, MF_BYCOMMAND) & MF_CHECKED, MF_CHECKED);
    // Replaces the id along with the text, so afterwards the item answers to 40001 and no longer
    // to kNew.
    ASSERT_TRUE(ModifyMenu(file, kNew, MF_BYCOMMAND | MF_STRING, 40001, "1. a.vl"));
    EXPECT_EQ(GetMenuItemID(file, 0), 40001u);
    ASSERT_TRUE(InsertMenu(file, 0, MF_BYPOSITION | MF_STRING, 40002, "2. b.vl"));
    EXPECT_EQ(GetMenuItemID(file, 0), 40002u);
    ASSERT_TRUE(DeleteMenu(menu, kExit, MF_BYCOMMAND));
    // Five items, one inserted and one deleted, leave five.
    EXPECT_EQ(GetMenuItemCount(file), 5);
    MENUITEMINFO info;
    // The mask selects the text alone; the item's id and state are not to be changed.
    info.fMask = MIIM_STRING;
    char name[] = "Enable MIDI Playback";
    info.dwTypeData = name;
    ASSERT_TRUE(SetMenuItemInfoA(menu, kCopy, FALSE, &info));
    char text[64];
    GetMenuStringA(menu, kCopy, text, sizeof text, MF_BYCOMMAND);
    EXPECT_STREQ(text, name);
    EXPECT_EQ(EnableMenuItem(menu, 12345, MF_GRAYED), 0xFFFFFFFFu) << "a missing command";
    // An address that is no menu must be answered with false.
    EXPECT_FALSE(IsMenu(reinterpret_cast<HMENU>(&info)));
    EXPECT_TRUE(DestroyMenu(menu));
    EXPECT_FALSE(IsMenu(file)) << "submenus go with their menu";
    // The frame still holds the handle of the destroyed menu, so it is taken off before the window
    // itself goes.
    EXPECT_EQ(GetMenu(frame), menu);
    SetMenu(frame, nullptr);
}

// Keys typed with the menu bar active: the command chosen, if any. Every
// sequence ends by leaving the menu, so tracking never waits for more.
TEST_F(MenuTest, KeyboardPathsThroughTheMenuBar)
{
    struct Case
    {
        const char* name;
        char entry; // SC_KEYMENU's key: 0 for Alt alone or F10
        std::vector<int> keys;
        std::vector<UINT> commands;
    };
    // Opening by key selects the first item even if it is grey. In the Edit menu that is Undo, so
    // one Down reaches Copy, while Up wraps to Paste. In the grey case two Downs reach Save,
    // Return chooses nothing, and the two Escapes close first the popup and then the bar.
    const Case cases[] = {
        {"Alt+F opens File on its first item", 'f', {VK_RETURN}, {kNew}},
        {"arrows move within the popup", 'f', {VK_DOWN, VK_RETURN}, {kOpen}},
        {"a grey item cannot be chosen", 'f', {VK_DOWN, VK_DOWN, VK_RETURN, VK_ESCAPE, VK_ESCAPE}, {}},
        {"the separator is skipped", 'f', {VK_UP, VK_RETURN}, {kExit}},
        {"a mnemonic in the popup chooses", 'f', {'X'}, {kExit}},
        {"right moves to the next menu", 'f', {VK_RIGHT, VK_DOWN, VK_RETURN}, {kCopy}},
        {"up wraps to the last item", 'e', {VK_UP, VK_RETURN}, {kPaste}},
        {"Alt alone selects the bar; down opens", 0, {VK_DOWN, VK_RETURN}, {kNew}},
        {"a mnemonic on the bar opens its menu", 0, {'E', VK_DOWN, VK_RETURN}, {kCopy}},
        {"Esc closes the popup, then the bar", 'f', {VK_ESCAPE, VK_ESCAPE}, {}},
        {"Alt again leaves the menu", 0, {VK_MENU}, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Log().clear();
        // Queued before the menu opens, because the SendMessage below does not return until
        // tracking has ended.
        for (int vk : c.keys)
            test::KeyPress(vk);
        SendMessage(frame, WM_SYSCOMMAND, SC_KEYMENU, static_cast<unsigned char>(c.entry));
        Pump();
        EXPECT_EQ(Commands(), c.commands);
        const auto selects = EntriesOf(frame, WM_MENUSELECT);
        ASSERT_FALSE(selects.empty());
        // A high word of 0xFFFF is the sign that the menu has closed, so status texts can be
        // reset. It must come last.
        EXPECT_EQ(HIWORD(selects.back().wParam), 0xFFFF) << "the last WM_MENUSELECT closes";
        EXPECT_EQ(EntriesOf(frame, WM_EXITMENULOOP).size(), 1u);
    }
}

TEST_F(MenuTest, PopupsAreAnnouncedAndUnknownCharactersAskTheOwner)
{
    int menuChars = 0;
    // The hook sees messages ahead of the window's own handling: false lets a message go on, true
    // ends it with r as the result.
    TheHook() = [&](HWND, UINT m, WPARAM w, LPARAM, LRESULT& r)
    {
        if (m == WM_INITMENUPOPUP)
        {
            // The owner's enabling at open time decides.
            EnableMenuItem(reinterpret_cast<HMENU>(w), kSave, MF_ENABLED);
            return false;
        }
        // The Q key pressed without Shift arrives as a lower-case character. No item in File has
        // it as a mnemonic, so the owner is asked.
        if (m == WM_MENUCHAR && LOWORD(w) == 'q')
        {
            ++menuChars;
            // MF_POPUP says that the character was typed in a popup and not in the system menu.
            EXPECT_EQ(HIWORD(w), MF_POPUP);
            // The low word is an item's position and the high word the action: execute item 2,
            // which is Save. This works because the branch above enabled it when the popup opened.
            r = MAKELONG(2, MNC_EXECUTE);
            return true;
        }
        return false;
    };
    test::KeyPress('Q');
    SendMessage(frame, WM_SYSCOMMAND, SC_KEYMENU, 'f');
    Pump();
    EXPECT_EQ(menuChars, 1);
    EXPECT_EQ(Commands(), std::vector<UINT>{kSave});
    const auto inits = EntriesOf(frame, WM_INITMENUPOPUP);
    ASSERT_EQ(inits.size(), 1u);
    EXPECT_EQ(reinterpret_cast<HMENU>(inits[0].wParam), GetSubMenu(menu, 0));
    // The low word is the popup's position in its parent, 0 for File.
    EXPECT_EQ(LOWORD(inits[0].lParam), 0);

    // No owner answer: a beep, and nothing happens.
    Log().clear();
    // Drops beeps recorded so far, so that the count below belongs to the Z key alone.
    test::TakeBeeps();
    test::KeyPress('Z');
    test::KeyPress(VK_ESCAPE);
    test::KeyPress(VK_ESCAPE);
    SendMessage(frame, WM_SYSCOMMAND, SC_KEYMENU, 'f');
    Pump();
    EXPECT_TRUE(Commands().empty());
    EXPECT_EQ(test::TakeBeeps().size(), 1u);
}

// The mouse alone: a click on a title opens its menu, drawn at once, and a
// click on an item chooses it. Each case ends with Esc twice, which only
// matters when the menu is still open.
TEST_F(MenuTest, MouseClicksOpenAMenuAndChooseAnItem)
{
    RECT window{};
    GetWindowRect(frame, &window);
    POINT client{0, 0};
    ClientToScreen(frame, &client);
    // The bar ends where the client area begins, so half a bar height above the client's top is
    // its middle.
    const int barY = client.y - GetSystemMetrics(SM_CYMENU) / 2;
    const POINT fileTitle{window.left + 16, barY}, editTitle{window.left + 50, barY};
    // The popup hangs below the bar; items are 19 pixels high inside its frame.
    const int frameWidth = GetSystemMetrics(SM_CXDLGFRAME);
    // Aims at the middle row of an item: index 1 lies 19 + 9 = 28 pixels below the inside of the
    // popup's frame.
    auto item = [&](int x, int index)
    { return POINT{x + 40, client.y + frameWidth + 19 * index + 9}; };
    struct Case
    {
        const char* name;
        std::vector<POINT> path; // the pointer moves there; clicks where `click`
        std::vector<bool> click;
        std::vector<UINT> commands;
        UINT shown; // the item whose highlight is looked at, 0 for none
    };
    // In the second case the pointer passes over Edit without a click, which is enough to switch
    // popups while one is open; index 2 there is Paste. After a click on grey Save the menu stays
    // open, and the closing Escapes are what end it.
    const Case cases[] = {
        {"File, then Open", {fileTitle, item(fileTitle.x, 1)}, {true, true}, {kOpen}, kOpen},
        {"the pointer moves on to Edit", {fileTitle, editTitle, item(editTitle.x, 2)},
         {true, false, true}, {kPaste}, kPaste},
        {"a grey item is not chosen", {fileTitle, item(fileTitle.x, 2)}, {true, true}, {}, 0},
        {"the title again closes the menu", {fileTitle, fileTitle}, {true, true}, {}, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        int highlighted = 0, inked = 0;
        // The popup exists only while tracking runs, so its picture has to be taken from inside
        // the message that reports the selection.
        TheHook() = [&](HWND, UINT m, WPARAM w, LPARAM l, LRESULT&)
        {
            // Closing reports a null menu, and for a popup title the low word is a position and
            // not a command. Both are skipped, so that they cannot be taken for the item.
            if (m != WM_MENUSELECT || c.shown == 0 || LOWORD(w) != c.shown || l == 0 ||
                (HIWORD(w) & MF_POPUP))
                return false;
            // The popup as it shows when the pointer is on the item.
            const POINT at = c.path.back();
            // The popup's handle is not handed out, so it is found by what lies under the pointer.
            const HWND popup = WindowFromPoint(at);
            RECT r{};
            GetWindowRect(popup, &r);
            const test::Image img = test::WindowPixels(popup);
            const int y = at.y - r.top;
            // Set back for each matching message, so the numbers describe the latest picture and
            // are not summed.
            highlighted = inked = 0;
            for (int x = 0; x < img.width; ++x)
            {
                highlighted += img.At(x, y) == GetSysColor(COLOR_HIGHLIGHT) ? 1 : 0;
                // The first item's row shows its text.
                const bool inside = x >= frameWidth && x < img.width - frameWidth;
                // This row is the middle of item 0, which is not the selected one, so a pixel in
                // another colour than the menu's is part of its text. The borders are left out
                // because they have colours of their own.
                inked += inside && img.At(x, frameWidth + 9) != GetSysColor(COLOR_MENU) ? 1 : 0;
            }
            return false;
        };
        Log().clear();
        for (size_t i = 0; i < c.path.size(); ++i)
        {
            test::MouseMove(c.path[i].x, c.path[i].y);
            if (c.click[i])
            {
                test::MouseDown(test::MouseButton::Left);
                test::MouseUp(test::MouseButton::Left);
            }
        }
        test::KeyPress(VK_ESCAPE);
        test::KeyPress(VK_ESCAPE);
        Pump();
        // The hook refers to locals of this round and must be removed before they go out of scope.
        TheHook() = nullptr;
        EXPECT_EQ(Commands(), c.commands);
        // Moving from File to Edit switches popups within the same tracking, so the start and the
        // end are each announced once.
        EXPECT_EQ(EntriesOf(frame, WM_INITMENU).size(), 1u) << "one tracking";
        EXPECT_EQ(EntriesOf(frame, WM_EXITMENULOOP).size(), 1u);
        if (c.shown != 0)
        {
            EXPECT_GT(highlighted, 40) << "the item under the pointer is highlighted";
            EXPECT_GT(inked, 0) << "the items are drawn";
        }
        // Five pixels from the left edge is inside the File title but left of its text, so it
        // shows the title's background.
        EXPECT_EQ(test::WindowPixels(frame).At(5, barY - window.top),
                  GetSysColor(COLOR_MENU))
            << "no title stays highlighted";
    }
}

// Escape closes the open menu but leaves the bar in menu mode; the click
// that then ends it is meant for the window under the pointer and reaches
// it, its release after it.
TEST_F(MenuTest, TheClickThatEndsMenuModeAfterEscapeIsDelivered)
{
    RECT window{};
    GetWindowRect(frame, &window);
    POINT client{0, 0};
    ClientToScreen(frame, &client);
    const int barY = client.y - GetSystemMetrics(SM_CYMENU) / 2;
    test::MouseMove(window.left + 16, barY);
    test::MouseDown(test::MouseButton::Left);
    test::MouseUp(test::MouseButton::Left);
    // A single Escape: it closes the popup, and the bar stays in menu mode.
    test::KeyPress(VK_ESCAPE);
    // The pointer rests where the menu was, then clicks there.
    test::MouseMove(client.x + 30, client.y + 20);
    test::MouseDown(test::MouseButton::Left);
    test::MouseUp(test::MouseButton::Left);
    Pump();
    EXPECT_EQ(EntriesOf(frame, WM_EXITMENULOOP).size(), 1u);
    const std::vector<Logged> downs = EntriesOf(frame, WM_LBUTTONDOWN);
    ASSERT_EQ(downs.size(), 1u) << "the click was lost";
    // The position is relative to the client area, so it equals the offset given to MouseMove
    // above.
    EXPECT_EQ(downs[0].lParam, MAKELPARAM(30, 20));
    const std::vector<Logged> ups = EntriesOf(frame, WM_LBUTTONUP);
    ASSERT_EQ(ups.size(), 1u);
    EXPECT_EQ(ups[0].lParam, MAKELPARAM(30, 20));
    EXPECT_TRUE(Commands().empty());
    // With a menu open, a click outside it only closes it.
    Log().clear();
    test::MouseMove(window.left + 16, barY);
    test::MouseDown(test::MouseButton::Left);
    test::MouseUp(test::MouseButton::Left);
    test::MouseMove(client.x + 300, client.y + 200);
    test::MouseDown(test::MouseButton::Left);
    test::MouseUp(test::MouseButton::Left);
    Pump();
    EXPECT_EQ(EntriesOf(frame, WM_EXITMENULOOP).size(), 1u);
    // Unlike the click after Escape, this one is used up by closing the popup and does not reach
    // the frame.
    EXPECT_TRUE(EntriesOf(frame, WM_LBUTTONDOWN).empty());
}

TEST_F(MenuTest, TrackPopupMenuReturnsTheClickedCommandOrNothing)
{
    const HMENU edit = GetSubMenu(menu, 1);
    // The popup opens at screen point (200, 300), so x 250 is over its items and (150, 150) is
    // outside it.
    const int frameWidth = GetSystemMetrics(SM_CXDLGFRAME);
    // Items are 19 pixels high below the popup's frame.
    auto itemY = [&](int index) { return 300 + frameWidth + 19 * index + 9; };
    struct Case
    {
        const char* name;
        std::vector<POINT> clicks;
        std::vector<int> keys;
        BOOL result;
    };
    // Here no item is selected at the start, so it takes two Downs to pass Undo and reach Copy.
    // The click on grey Undo leaves the menu open, and Escape has to end it.
    const Case cases[] = {
        {"a click on an item", {{250, itemY(1)}}, {}, static_cast<BOOL>(kCopy)},
        {"a click outside the menu cancels", {{150, 150}}, {}, 0},
        {"a click on a grey item does nothing", {{250, itemY(0)}}, {VK_ESCAPE}, 0},
        {"keys choose", {}, {VK_DOWN, VK_DOWN, VK_RETURN}, static_cast<BOOL>(kCopy)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Log().clear();
        // Clicks and keys wait in the queue, because the TrackPopupMenu call below returns after
        // the menu has closed.
        for (POINT p : c.clicks)
            test::Click(p.x, p.y);
        for (int vk : c.keys)
            test::KeyPress(vk);
        EXPECT_EQ(TrackPopupMenu(edit, TPM_RETURNCMD | TPM_RIGHTBUTTON, 200, 300, 0, frame, nullptr),
                  c.result);
        Pump();
        EXPECT_TRUE(Commands().empty()) << "TPM_RETURNCMD sends no command";
    }
}

// EndMenu ends the tracking from outside (the program losing the keyboard):
// the keys still waiting choose nothing.
TEST_F(MenuTest, EndMenuClosesTheTrackedMenu)
{
    EXPECT_FALSE(EndMenu()) << "no menu is tracked";
    int selects = 0;
    TheHook() = [&](HWND, UINT m, WPARAM w, LPARAM, LRESULT&)
    {
        // Counts selections but not the closing message, and ends the menu on the first one, which
        // the Down key causes. The count staying at 1 shows that no further item was selected.
        if (m == WM_MENUSELECT && HIWORD(w) != 0xFFFF && ++selects == 1)
        {
            EXPECT_TRUE(EndMenu());
        }
        return false;
    };
    test::KeyPress(VK_DOWN);
    test::KeyPress(VK_RETURN);
    EXPECT_EQ(TrackPopupMenu(GetSubMenu(menu, 0), TPM_RETURNCMD, 200, 200, 0, frame, nullptr), 0);
    TheHook() = nullptr;
    EXPECT_EQ(selects, 1);
    EXPECT_FALSE(EndMenu());
    EXPECT_EQ(FindWindow("MenuPopupWindow", nullptr), nullptr) << "its window is gone";
    EXPECT_EQ(EntriesOf(frame, WM_EXITMENULOOP).size(), 1u);
    // Lets a Return that is still queued run outside the menu, to show that it gives no command
    // there either.
    Pump();
    EXPECT_TRUE(Commands().empty());
}

TEST_F(MenuTest, QuitDuringTrackingEndsItAndStaysForTheMainLoop)
{
    // The quit request is already waiting when tracking starts. The menu's loop has to stop for it
    // and still leave it, with its exit code 3, for the caller's loop.
    PostQuitMessage(3);
    EXPECT_EQ(TrackPopupMenu(GetSubMenu(menu, 0), TPM_RETURNCMD, 200, 200, 0, frame, nullptr), 0);
    MSG msg;
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wParam, 3u);
}

TEST_F(MenuTest, AcceleratorsFollowTheMenusEnabling)
{
    // Entries with FVIRTKEY match a key code together with its modifiers, while the last one
    // matches a typed character. The ids 42000 and 42001 are in no menu, so nothing can grey them.
    ACCEL keys[] = {{FVIRTKEY | FCONTROL, 'O', static_cast<WORD>(kOpen)},
                    {FVIRTKEY | FCONTROL, 'S', static_cast<WORD>(kSave)},
                    {FVIRTKEY | FCONTROL | FSHIFT, 'N', 42000},
                    {0, 'z', 42001}};
    HACCEL table = CreateAcceleratorTable(keys, 4);
    ASSERT_NE(table, nullptr);
    bool enableSave = false;
    TheHook() = [&](HWND, UINT m, WPARAM w, LPARAM, LRESULT&)
    {
        if (m == WM_INITMENUPOPUP && enableSave)
            EnableMenuItem(reinterpret_cast<HMENU>(w), kSave, MF_ENABLED);
        return false;
    };
    struct Case
    {
        const char* name;
        std::vector<int> held;
        UINT message;
        WPARAM key;
        bool enable;
        int translated;
        std::vector<UINT> sent; // WM_INITMENU, WM_INITMENUPOPUP, WM_COMMAND in order
        UINT command;
    };
    // A grey item still counts as translated: the key is used up and only the command is held
    // back. The menu messages come first, so the owner can enable the item in time, as the third
    // case does. Commands outside the menu skip those messages. Ctrl+Shift+O fails because the
    // entry for O asks for Ctrl alone.
    const Case cases[] = {
        {"an enabled item", {VK_CONTROL}, WM_KEYDOWN, 'O', false, 1,
         {WM_INITMENU, WM_INITMENUPOPUP, WM_COMMAND}, kOpen},
        {"a grey item gets no command", {VK_CONTROL}, WM_KEYDOWN, 'S', false, 1,
         {WM_INITMENU, WM_INITMENUPOPUP}, 0},
        {"the owner enables it when the menu is prepared", {VK_CONTROL}, WM_KEYDOWN, 'S', true, 1,
         {WM_INITMENU, WM_INITMENUPOPUP, WM_COMMAND}, kSave},
        {"a command outside the menu", {VK_CONTROL, VK_SHIFT}, WM_KEYDOWN, 'N', false, 1,
         {WM_COMMAND}, 42000},
        {"modifiers must match exactly", {VK_CONTROL, VK_SHIFT}, WM_KEYDOWN, 'O', false, 0, {}, 0},
        {"a character entry", {}, WM_CHAR, 'z', false, 1, {WM_COMMAND}, 42001},
        {"a key up is no accelerator", {VK_CONTROL}, WM_KEYUP, 'O', false, 0, {}, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // An earlier round may have enabled Save through the hook, so each round starts with it
        // grey.
        EnableMenuItem(menu, kSave, MF_GRAYED);
        enableSave = c.enable;
        // Modifiers are not part of the message but are taken from the keyboard state, so the keys
        // have to be really down. Their own messages are handled and cleared before the check.
        for (int vk : c.held)
            test::KeyDown(vk);
        Pump();
        Log().clear();
        MSG msg;
        msg.hwnd = frame;
        msg.message = c.message;
        msg.wParam = c.key;
        EXPECT_EQ(TranslateAccelerator(frame, table, &msg), c.translated);
        EXPECT_EQ(MessagesOf(frame, {WM_INITMENU, WM_INITMENUPOPUP, WM_COMMAND}), c.sent);
        const auto commands = EntriesOf(frame, WM_COMMAND);
        if (c.command != 0)
        {
            ASSERT_EQ(commands.size(), 1u);
            // The high word 1 marks a command from an accelerator; one chosen in a menu has 0
            // there.
            EXPECT_EQ(commands[0].wParam, MAKELONG(static_cast<WORD>(c.command), 1));
        }
        // A modifier left down would change what the next round's key matches.
        for (int vk : c.held)
            test::KeyUp(vk);
        Pump();
    }
    EXPECT_TRUE(DestroyAcceleratorTable(table));
}

TEST_F(MenuTest, TheMenuBarIsDrawnAndShowsTheOpenMenu)
{
    // Taken before menu mode starts, as the picture that the bar must return to at the end.
    const test::Image closed = test::WindowPixels(frame);
    RECT window{};
    GetWindowRect(frame, &window);
    POINT client{0, 0};
    ClientToScreen(frame, &client);
    // Counted from the window's top, because it indexes the window's picture; the mouse tests use
    // screen coordinates for the same row.
    const int barY = client.y - window.top - GetSystemMetrics(SM_CYMENU) / 2;
    int ink = 0;
    for (int x = 8; x < 60; ++x)
        ink += closed.At(x, barY) != GetSysColor(COLOR_MENU) ? 1 : 0;
    EXPECT_GT(ink, 0) << "the bar shows \"File\"";
    // Half a bar height above the middle is the top of the bar, and four pixels more lie in the
    // caption.
    EXPECT_EQ(closed.At(8, barY - GetSystemMetrics(SM_CYMENU) / 2 - 4),
              GetSysColor(COLOR_ACTIVECAPTION))
        << "the active frame's caption";

    bool sawHighlight = false;
    // The title has to be highlighted by the time its popup is announced, so the picture is taken
    // in that message.
    TheHook() = [&](HWND, UINT m, WPARAM, LPARAM, LRESULT&)
    {
        if (m == WM_INITMENUPOPUP)
        {
            const test::Image open = test::WindowPixels(frame);
            sawHighlight = open.At(5, barY) == GetSysColor(COLOR_HIGHLIGHT);
        }
        return false;
    };
    // Two Escapes close the popup and then the bar, so the menu opens and shuts without a choice.
    test::KeyPress(VK_ESCAPE);
    test::KeyPress(VK_ESCAPE);
    SendMessage(frame, WM_SYSCOMMAND, SC_KEYMENU, 'f');
    EXPECT_TRUE(sawHighlight) << "File is highlighted while its menu opens";
    EXPECT_EQ(test::WindowPixels(frame), closed) << "closing the menu restores the bar";
}

// The screen point of the frame's close box, found through the hit test.
POINT CloseBoxPoint(HWND h)
{
    RECT window{};
    GetWindowRect(h, &window);
    POINT client{0, 0};
    ClientToScreen(h, &client);
    // The space between the window's top and the menu bar holds the caption; halfway down, a row
    // is sure to cross its buttons.
    const int y = (window.top + client.y - GetSystemMetrics(SM_CYMENU)) / 2;
    // Going left from the right edge, the first hit is the rightmost column of the close box.
    for (int x = window.right - 1; x > window.left; --x)
        if (SendMessage(h, WM_NCHITTEST, 0, MAKELPARAM(x, y)) == HTCLOSE)
            return POINT{x, y};
    // Negative coordinates mean that no close box was hit, which the caller checks before using
    // the point.
    return POINT{-1, -1};
}

// Pixels of the close box's ink colour in the window's image.
int InkInBox(HWND h, POINT box, COLORREF ink)
{
    // A change of the menu may leave the caption waiting to be painted, so that is done before the
    // picture is taken.
    Pump();
    const test::Image image = test::WindowPixels(h);
    RECT window{};
    GetWindowRect(h, &window);
    int count = 0;
    // Looks at the 11 by 11 pixels around the point, moved from screen to picture coordinates.
    for (int dy = -5; dy <= 5; ++dy)
        for (int dx = -5; dx <= 5; ++dx)
            count += image.At(box.x - window.left + dx, box.y - window.top + dy) == ink ? 1 : 0;
    return count;
}

TEST_F(MenuTest, AGreyCloseInTheSystemMenuStopsTheCloseBoxAndAltF4)
{
    int closes = 0;
    // Counts the frame's WM_CLOSE and ends it there, since the default handling would destroy the
    // window that later attempts need.
    TheHook() = [&](HWND h, UINT m, WPARAM, LPARAM, LRESULT& result)
    {
        if (h != frame || m != WM_CLOSE)
            return false;
        ++closes; // kept open, to count the next attempt
        result = 0;
        return true;
    };
    const POINT box = CloseBoxPoint(frame);
    ASSERT_GE(box.x, 0);
    struct Way
    {
        const char* name;
        void (*act)(POINT);
    };
    const Way ways[] = {
        {"the close box", [](POINT p) { test::Click(p.x, p.y); }},
        {"Alt+F4",
         [](POINT)
         {
             test::KeyDown(VK_MENU);
             test::KeyPress(VK_F4);
             test::KeyUp(VK_MENU);
         }},
    };
    // Tries both ways in turn and returns the closes each one caused, so {1, 1} means that both
    // worked and {0, 0} that neither did.
    auto attempts = [&](POINT p)
    {
        std::vector<int> out;
        for (const Way& way : ways)
        {
            SCOPED_TRACE(way.name);
            closes = 0;
            way.act(p);
            Pump();
            out.push_back(closes);
        }
        return out;
    };

    EXPECT_EQ(attempts(box), (std::vector<int>{1, 1})) << "without a copy every way closes";
    // The grey colour may occur in the box even when it is enabled, so the later check asks for
    // more than this count and not just for some.
    const int greyBefore = InkInBox(frame, box, GetSysColor(COLOR_GRAYTEXT));
    EXPECT_GT(InkInBox(frame, box, GetSysColor(COLOR_BTNTEXT)), 0);

    // The first request gives the window its own copy of the system menu, and changes to that copy
    // decide how Close behaves from here on.
    const HMENU system = GetSystemMenu(frame, FALSE);
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(GetSystemMenu(frame, FALSE), system) << "the window keeps one copy";
    // MF_ENABLED is 0, so equality means that no other state flag is set either.
    EXPECT_EQ(GetMenuState(system, SC_CLOSE, MF_BYCOMMAND), MF_ENABLED);
    // All bits set would mean that the item is missing, so this shows that Move is in the copy.
    EXPECT_NE(GetMenuState(system, SC_MOVE, MF_BYCOMMAND), 0xFFFFFFFFu);
    EXPECT_EQ(attempts(box), (std::vector<int>{1, 1})) << "an untouched copy changes nothing";

    EXPECT_EQ(EnableMenuItem(system, SC_CLOSE, MF_BYCOMMAND | MF_GRAYED), MF_ENABLED);
    EXPECT_EQ(attempts(box), (std::vector<int>{0, 0})) << "grey Close: nothing closes";
    EXPECT_TRUE(IsWindow(frame));
    EXPECT_GT(InkInBox(frame, box, GetSysColor(COLOR_GRAYTEXT)), greyBefore) << "the box is drawn grey";
    EXPECT_EQ(InkInBox(frame, box, GetSysColor(COLOR_BTNTEXT)), 0);
    closes = 0;
    // Sent straight to the window, the command passes by the close box and the keyboard, which are
    // the places where the grey state is looked at.
    SendMessage(frame, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_EQ(closes, 1) << "the program's own close command still closes";

    EXPECT_EQ(EnableMenuItem(system, SC_CLOSE, MF_BYCOMMAND | MF_ENABLED), MF_GRAYED);
    EXPECT_EQ(attempts(box), (std::vector<int>{1, 1})) << "enabled again";
    EXPECT_GT(InkInBox(frame, box, GetSysColor(COLOR_BTNTEXT)), 0);

    EnableMenuItem(system, SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
    // TRUE throws the copy away and returns null. The old handle is dead from here, and the grey
    // state goes with it.
    EXPECT_EQ(GetSystemMenu(frame, TRUE), nullptr);
    EXPECT_FALSE(IsMenu(system)) << "revert destroys the copy";
    EXPECT_EQ(attempts(box), (std::vector<int>{1, 1})) << "the standard menu is back";

    // It has a caption but lacks WS_SYSMENU, so the missing style is what the null result depends
    // on.
    HWND plain = CreateWindowEx(0, kPlainClass, "plain", WS_POPUP | WS_CAPTION | WS_VISIBLE, 10, 10,
                                100, 80, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(GetSystemMenu(plain, FALSE), nullptr) << "no WS_SYSMENU, no system menu";
    // The hook refers to this test's locals, so it is removed before they go.
    TheHook() = nullptr;
}

} // namespace
} // namespace wintest
