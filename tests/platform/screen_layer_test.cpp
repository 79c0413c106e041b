/*
 * Tests the windowing layer from the outside: composed pixels, the caret, frame drags, dropped
 * files, MDI menus, clipboard promises, font smoothing, stacking and pointer tracking. A test
 * typically opens windows, acts on them through window calls or simulated mouse and keys, and
 * calls Pump so that the effects are processed before anything is checked. Results are read back
 * as pixels, rectangles, menu text or entries of the message log. The log is shared by all windows
 * of a test, so it is cleared just before an action whose messages are to be counted.
 * Time-dependent steps move a test clock instead of sleeping, which makes their limits exact to
 * the millisecond.
 */
#include "window_test_support.h"

#include "screen.h"

#include "win/clipboard.h"
#include "win/gdi.h"
#include "win/gdi_test.h"
#include "win/menu.h"
#include "win/shell.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace wintest
{
namespace
{

using ScreenLayerTest = WindowTest;

// The caret's rectangle inverted over the window's own pixels, or not.
bool CaretDrawn(const test::Image& now, const test::Image& plain, POINT at, int w, int h)
{
    // Inverting is an exclusive or with white, so each pixel must be the exact complement of the
    // plain one: 0x0A14C8 must show as 0xF5EB37. Only the caret's rectangle is looked at; a stray
    // change outside it goes unnoticed here.
    for (int y = at.y; y < at.y + h; ++y)
        for (int x = at.x; x < at.x + w; ++x)
            if (now.At(x, y) != (plain.At(x, y) ^ 0xFFFFFF))
                return false;
    return true;
}

// The screen composes a window at each present into the buffers of the
// last time: what it gives is what a fresh composition gives, through new
// paint and changes of size both ways.
TEST_F(ScreenLayerTest, AKeptComposerGivesWhatAFreshCompositionGives)
{
    HWND h = TopLevel(100, 100, 300, 200, WS_POPUP | WS_VISIBLE);
    Pump();
    const auto fill = [h](COLORREF colour, int width, int height)
    {
        HDC dc = GetDC(h);
        HBRUSH brush = CreateSolidBrush(colour);
        const RECT r{0, 0, width, height};
        FillRect(dc, &r, brush);
        DeleteObject(brush);
        ReleaseDC(h, dc);
    };
    const auto size = [h](int width, int height)
    { SetWindowPos(h, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE); };
    struct Step
    {
        const char* name;
        int width, height; // the window's new size
        COLORREF colour;   // painted over its top left quarter
    };
    // The order matters, because each step inherits the buffers of the one before: the same size
    // twice, then growth beyond the old buffer, then a shrink that must leave no surplus pixels
    // behind.
    const Step steps[] = {
        {"as first shown", 300, 200, RGB(200, 10, 10)},
        {"painted again", 300, 200, RGB(10, 20, 200)},
        {"made larger", 420, 260, RGB(10, 180, 30)},
        {"made smaller", 120, 80, RGB(250, 250, 0)},
    };
    // Both live outside the loop on purpose. Declared inside it, they would start empty at each
    // step and the test would compare two fresh compositions.
    detail::WindowComposer composer;
    detail::WindowImage image;
    for (const Step& s : steps)
    {
        SCOPED_TRACE(s.name);
        size(s.width, s.height);
        // The resize is worked through before the fill, so that painting it brings about cannot
        // come later and cover the colour.
        Pump();
        fill(s.colour, s.width / 2, s.height / 2);
        composer.Compose(h, &image);
        const detail::WindowImage fresh = detail::ComposeWindow(h);
        // Size and pixel count are asserted, not just expected, since the lines below index into
        // the pixels and call back() on them.
        ASSERT_EQ(image.width, s.width);
        ASSERT_EQ(image.height, s.height);
        ASSERT_EQ(image.pixels.size(), static_cast<size_t>(s.width) * s.height);
        EXPECT_EQ(image.pixels, fresh.pixels);
        // A COLORREF keeps red in its lowest byte while the image has it in the third, so the
        // channels are reassembled: RGB(200, 10, 10) is 0x0A0AC8 as a COLORREF and 0xC80A0A in the
        // image.
        const std::uint32_t expected =
            (GetRValue(s.colour) << 16) | (GetGValue(s.colour) << 8) | GetBValue(s.colour);
        // Samples the middle of the painted quarter. At 300 x 200 that is row 50, column 75, index
        // 50 * 300 + 75 = 15075, inside the 150 x 100 fill.
        EXPECT_EQ(image.pixels[static_cast<size_t>(s.height / 4) * s.width + s.width / 4],
                  expected);
        EXPECT_NE(image.pixels.back(), expected) << "only the quarter is painted";
    }
}

// One picture taken before the caret exists serves as the reference throughout: a drawn caret must
// be its exact inverse, and a caret that is off, hidden or destroyed must leave it unchanged.
TEST_F(ScreenLayerTest, TheCaretBlinksOnTheClockAndGivesThePixelsBack)
{
    HWND h = TopLevel(100, 100, 300, 200, WS_POPUP | WS_VISIBLE);
    Pump();
    HDC dc = GetDC(h);
    HBRUSH blue = CreateSolidBrush(RGB(10, 20, 200));
    // The band spans rows 0 to 29 and the caret rows 10 to 25, so the caret inverts a known colour
    // and not just the window's background.
    const RECT band{0, 0, 300, 30};
    FillRect(dc, &band, blue);
    DeleteObject(blue);
    ReleaseDC(h, dc);
    const test::Image plain = test::ClientPixels(h);
    const POINT at{20, 10};
    ASSERT_TRUE(CreateCaret(h, nullptr, 2, 16));
    SetCaretPos(at.x, at.y);
    EXPECT_EQ(test::ClientPixels(h), plain) << "a new caret is hidden";
    ShowCaret(h);
    EXPECT_TRUE(CaretDrawn(test::ClientPixels(h), plain, at, 2, 16));

    struct Step
    {
        const char* name;
        DWORD advance;
        bool drawn;
    };
    // The advances add up: one millisecond short of the blink time, then the missing one, then a
    // whole blink. An error of a single millisecond in the period fails one of the first two
    // steps.
    const Step steps[] = {
        {"before the blink time nothing changes", GetCaretBlinkTime() - 1, true},
        {"at the blink time it goes off", 1, false},
        {"and comes back one blink later", GetCaretBlinkTime(), true},
    };
    for (const Step& s : steps)
    {
        SCOPED_TRACE(s.name);
        test::AdvanceClock(s.advance);
        Pump();
        const test::Image now = test::ClientPixels(h);
        if (s.drawn)
            EXPECT_TRUE(CaretDrawn(now, plain, at, 2, 16));
        else
            EXPECT_EQ(now, plain) << "pixels come back bit for bit";
    }
    // Hiding counts; painting takes the caret off and puts it back.
    HideCaret(h);
    // The second call brings the hide count to two. The first ShowCaret below leaves one
    // outstanding, and only the second makes the caret visible again.
    HideCaret(h);
    EXPECT_EQ(test::ClientPixels(h), plain);
    ShowCaret(h);
    EXPECT_EQ(test::ClientPixels(h), plain) << "hidden twice, shown once";
    ShowCaret(h);
    EXPECT_TRUE(CaretDrawn(test::ClientPixels(h), plain, at, 2, 16));
    // Inverting twice restores the plain pixels, so a caret drawn once too often after painting
    // would look like no caret at all. That is what the check after UpdateWindow detects.
    InvalidateRect(h, nullptr, FALSE);
    UpdateWindow(h);
    EXPECT_TRUE(CaretDrawn(test::ClientPixels(h), plain, at, 2, 16))
        << "after painting the caret is drawn once, not twice";
    // The new place is below the blue band. Here only one pixel of the old place is checked; the
    // full comparison after DestroyCaret covers both places.
    SetCaretPos(100, 100);
    EXPECT_EQ(test::ClientPixels(h).At(at.x, at.y), plain.At(at.x, at.y));
    DestroyCaret();
    EXPECT_EQ(test::ClientPixels(h), plain);
}

// Each case presses at one point, moves and releases, then compares the window's final rectangle.
// The hook supplies the minimum size by filling in the MINMAXINFO that the window is asked for.
TEST_F(ScreenLayerTest, DraggingTheFrameMovesAndSizesTheWindow)
{
    TheHook() = [](HWND, UINT m, WPARAM, LPARAM l, LRESULT&)
    {
        if (m == WM_GETMINMAXINFO)
            reinterpret_cast<MINMAXINFO*>(l)->ptMinTrackSize = POINT{250, 150};
        return false;
    };
    // The grabbed edge moves by the pointer's distance, not to the pointer: 498 to 448 is -50, so
    // the right edge goes from 500 to 450, and the 10 pixels down do not count on a side border.
    // For the minimum size, 498 to 200 would leave a width of 102, so 250 holds and the right edge
    // stops at 350.
    struct Case
    {
        const char* name;
        POINT from;
        POINT to;
        bool cancel;
        RECT expected;
    };
    // The window is at (100, 100) - (500, 400), with a 4-pixel sizing frame.
    const Case cases[] = {
        {"the right border", {498, 250}, {448, 260}, false, {100, 100, 450, 400}},
        {"the bottom-right corner", {498, 398}, {468, 378}, false, {100, 100, 470, 380}},
        {"the left border", {101, 250}, {141, 250}, false, {140, 100, 500, 400}},
        {"the caption moves", {250, 110}, {260, 115}, false, {110, 105, 510, 405}},
        {"the minimum track size holds", {498, 398}, {200, 200}, false, {100, 100, 350, 250}},
        {"Esc puts it back", {498, 250}, {400, 250}, true, {100, 100, 500, 400}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new window for each case, so that the expected rectangles can all be given from the
        // same starting place.
        HWND h = TopLevel(100, 100, 400, 300);
        Pump();
        Log().clear();
        test::MouseMove(c.from.x, c.from.y);
        test::MouseDown(test::MouseButton::Left);
        test::MouseMove(c.to.x, c.to.y);
        // Esc comes while the button is still down. The release that follows must neither move the
        // window again nor add a second WM_EXITSIZEMOVE.
        if (c.cancel)
            test::KeyPress(VK_ESCAPE);
        test::MouseUp(test::MouseButton::Left);
        Pump();
        RECT r{};
        GetWindowRect(h, &r);
        EXPECT_EQ(Edges(r), Edges(c.expected));
        EXPECT_EQ(MessagesOf(h, {WM_ENTERSIZEMOVE, WM_EXITSIZEMOVE}),
                  (std::vector<UINT>{WM_ENTERSIZEMOVE, WM_EXITSIZEMOVE}));
        EXPECT_EQ(GetCapture(), nullptr);
        DestroyWindow(h);
    }
}

// A tool window's limits, asked for when the drag begins: the pointer
// goes past them (over another window) and the size stops there; the
// window hears WM_EXITSIZEMOVE when the button comes up.
TEST_F(ScreenLayerTest, SizingStopsAtTheMaximumTrackSize)
{
    // Fills the area around the sized window, so that the pointer is over another window of the
    // program once it passes the limits.
    HWND backdrop = TopLevel(0, 0, 1000, 900, WS_POPUP | WS_VISIBLE);
    TheHook() = [](HWND, UINT m, WPARAM, LPARAM l, LRESULT&)
    {
        if (m == WM_GETMINMAXINFO)
        {
            auto* info = reinterpret_cast<MINMAXINFO*>(l);
            info->ptMinTrackSize = POINT{66, 100};
            info->ptMaxTrackSize = POINT{450, 360};
        }
        return false;
    };
    HWND h = TopLevel(100, 100, 400, 300,
                      WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_VISIBLE);
    SetWindowLongPtr(h, GWL_EXSTYLE, WS_EX_TOOLWINDOW);
    Pump();
    struct Case
    {
        const char* name;
        POINT from;
        POINT to;
        RECT expected;
    };
    // The second case depends on the first. The pointer asks for 400 + 202 = 602 by 300 + 302 =
    // 602 and gets 450 by 360, which puts the right border at 550; the second drag therefore grabs
    // x = 548. It ends at the minimum width of 66, with the height still 360.
    const Case cases[] = {
        {"wider and taller than allowed", {498, 398}, {700, 700}, {100, 100, 550, 460}},
        {"narrower than allowed", {548, 300}, {0, 300}, {100, 100, 166, 460}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Log().clear();
        test::MouseMove(c.from.x, c.from.y);
        test::MouseDown(test::MouseButton::Left);
        test::MouseMove(c.to.x, c.to.y);
        test::MouseUp(test::MouseButton::Left);
        Pump();
        RECT r{};
        GetWindowRect(h, &r);
        EXPECT_EQ(Edges(r), Edges(c.expected));
        EXPECT_EQ(MessagesOf(h, {WM_ENTERSIZEMOVE, WM_EXITSIZEMOVE}),
                  (std::vector<UINT>{WM_ENTERSIZEMOVE, WM_EXITSIZEMOVE}));
    }
    DestroyWindow(h);
    DestroyWindow(backdrop);
}

// The drop point lies in a child that does not accept files, so the drop must go to the parent
// that does. The handle is then queried in the various ways a receiver would, and finally drops
// that must be refused are tried.
TEST_F(ScreenLayerTest, DroppedFilesGoToTheAcceptingWindowUnderThePointer)
{
    HWND top = TopLevel(100, 100, 400, 300, WS_POPUP | WS_VISIBLE);
    // The child covers (150, 150) to (250, 250) on the screen, so the drop at (170, 180) falls
    // inside it.
    HWND inner = Child(top, 7, 50, 50, 100, 100);
    DragAcceptFiles(top, TRUE);
    Pump();
    Log().clear();
    const std::string first = "/tmp/Prelude in C.vl";
    const std::string second = "/tmp/\xC3\xA9tude.vl"; // the system's own bytes
    ASSERT_TRUE(test::DropFiles(170, 180, {first, second}));
    Pump();
    EXPECT_TRUE(EntriesOf(inner, WM_DROPFILES).empty()) << "the child does not accept files";
    const auto drops = EntriesOf(top, WM_DROPFILES);
    ASSERT_EQ(drops.size(), 1u);
    const auto drop = reinterpret_cast<HDROP>(drops[0].wParam);
    // The index 0xFFFFFFFF asks for the number of files. With a real index and no buffer, the
    // answer is the length of the path without its terminating zero.
    EXPECT_EQ(DragQueryFile(drop, 0xFFFFFFFFu, nullptr, 0), 2u);
    EXPECT_EQ(DragQueryFile(drop, 0, nullptr, 0), first.size());
    char buffer[8];
    // Eight bytes hold seven of the path and the terminating zero. Those seven are "/tmp/" and the
    // two bytes of the accented letter.
    EXPECT_EQ(DragQueryFile(drop, 1, buffer, sizeof buffer), 7u) << "cut to the buffer";
    EXPECT_EQ(std::string(buffer), second.substr(0, 7));
    // One more than the reported length, to make room for the terminating zero. Comparing through
    // c_str() later leaves that extra byte out.
    std::string whole(DragQueryFile(drop, 1, nullptr, 0) + 1, '\0');
    DragQueryFile(drop, 1, whole.data(), static_cast<UINT>(whole.size()));
    EXPECT_EQ(whole.c_str(), second);
    POINT pt{};
    EXPECT_TRUE(DragQueryPoint(drop, &pt));
    // The point is in client coordinates of the window that receives the drop, not of the child:
    // 170 - 100 = 70 and 180 - 100 = 80.
    EXPECT_EQ(pt.x, 70);
    EXPECT_EQ(pt.y, 80);
    DragFinish(drop);
    EXPECT_EQ(DragQueryFile(drop, 0xFFFFFFFFu, nullptr, 0), 0u) << "a finished drop is gone";

    struct Refused
    {
        const char* name;
        POINT at;
        std::vector<std::string> paths;
    };
    // The path with a zero byte is built with its length of 8, as a plain literal would end at the
    // zero and become an ordinary path.
    const Refused refused[] = {
        {"nothing accepts files there", {600, 600}, {first}},
        {"a path with a zero byte", {170, 180}, {std::string("/tmp/a\0b", 8)}},
        {"a path too long", {170, 180}, {std::string(5000, 'a')}},
        {"no files", {170, 180}, {}},
    };
    for (const Refused& r : refused)
    {
        SCOPED_TRACE(r.name);
        Log().clear();
        EXPECT_FALSE(test::DropFiles(r.at.x, r.at.y, r.paths));
        Pump();
        EXPECT_TRUE(EntriesOf(top, WM_DROPFILES).empty());
    }
}

// Creates the MDI client during WM_CREATE and passes every message on to DefFrameProc with it;
// until then the client is null. The static holds a single client, so the procedure serves one
// frame at a time.
LRESULT DemoFrameProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
    static HWND client = nullptr;
    if (m == WM_CREATE)
    {
        auto* cs = reinterpret_cast<CREATESTRUCT*>(l);
        CLIENTCREATESTRUCT ccs;
        // The frame's menu arrives in the CREATESTRUCT. Its first submenu becomes the window menu,
        // to which the list of children is added.
        ccs.hWindowMenu = GetSubMenu(cs->hMenu, 0);
        // Children are numbered from here in the menu: the first gets 40500, the second 40501.
        ccs.idFirstChild = 40500;
        client = CreateWindowEx(0, "MDICLIENT", nullptr, WS_CHILD | WS_VISIBLE, 0, 0, 100, 100, h,
                                nullptr, nullptr, &ccs);
        // Kept on the frame so that the test can find the client and send it the MDI messages.
        SetWindowLongPtr(h, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(client));
    }
    return DefFrameProc(h, client, m, w, l);
}

TEST_F(ScreenLayerTest, TheWindowMenuListsTheMdiChildren)
{
    WNDCLASSEX wc;
    wc.lpfnWndProc = DemoFrameProc;
    wc.lpszClassName = "MenuFrame";
    ASSERT_TRUE(EnsureClass(wc));
    wc.lpfnWndProc = DefMDIChildProc;
    wc.lpszClassName = "MenuDoc";
    ASSERT_TRUE(EnsureClass(wc));
    HMENU bar = CreateMenu();
    HMENU window = CreatePopupMenu();
    AppendMenu(window, MF_STRING, 57650, "&Cascade");
    AppendMenu(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(window), "&Window");
    HWND frame = CreateWindowEx(0, "MenuFrame", "frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                                800, 600, nullptr, bar, nullptr, nullptr);
    ASSERT_NE(frame, nullptr);
    const HWND client = reinterpret_cast<HWND>(GetWindowLongPtr(frame, GWLP_USERDATA));
    std::vector<HWND> docs;
    auto open = [&](int n)
    {
        MDICREATESTRUCT mcs;
        mcs.szClass = "MenuDoc";
        // The title must outlive the SendMessage below, because the structure holds only a pointer
        // to its characters.
        const std::string title = "Score " + std::to_string(n);
        mcs.szTitle = title.c_str();
        mcs.x = mcs.y = mcs.cx = mcs.cy = CW_USEDEFAULT;
        docs.push_back(reinterpret_cast<HWND>(
            SendMessage(client, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&mcs))));
    };
    // Turns the menu into one string per item: the id, a blank, the text, and " *" when checked. A
    // separator has id 0 and no text, which gives "0 ".
    auto items = [&]
    {
        std::vector<std::string> out;
        for (int i = 0; i < GetMenuItemCount(window); ++i)
        {
            char text[64];
            GetMenuString(window, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
            std::string line = std::to_string(GetMenuItemID(window, i)) + " " + text;
            if (GetMenuState(window, static_cast<UINT>(i), MF_BYPOSITION) & MF_CHECKED)
                line += " *";
            out.push_back(line);
        }
        return out;
    };
    open(1);
    open(2);
    EXPECT_EQ(items(), (std::vector<std::string>{"57650 &Cascade", "0 ", "40500 &1 Score 1",
                                                 "40501 &2 Score 2 *"}));
    for (int n = 3; n <= 10; ++n)
        open(n);
    const auto many = items();
    // One command, one separator, nine children and the entry for more windows make 12. The tenth
    // child gets no line of its own, and id 40509 goes to that last entry.
    ASSERT_EQ(many.size(), 12u);
    EXPECT_EQ(many[10], "40508 &9 Score 9");
    EXPECT_EQ(many[11], "40509 &More Windows...");
    SendMessage(client, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(docs[0]), 0);
    EXPECT_EQ(items()[2], "40500 &1 Score 1 *");
    for (HWND d : docs)
        SendMessage(client, WM_MDIDESTROY, reinterpret_cast<WPARAM>(d), 0);
    // With the last child gone the separator goes too, leaving the menu as it was built.
    EXPECT_EQ(items(), (std::vector<std::string>{"57650 &Cascade"}));
    DestroyWindow(frame);
    DestroyMenu(bar);
}

} // namespace
} // namespace wintest


namespace wintest
{
namespace
{

// A null handle given to SetClipboardData is a promise to deliver the data later. The test makes
// two promises, and its hook keeps only the one for the registered format.
TEST_F(ScreenLayerTest, PromisedFormatsAreRenderedByTheirOwner)
{
    const UINT format = RegisterClipboardFormat("Velmora Delayed");
    HWND owner = TopLevel();
    int renders = 0;
    TheHook() = [&](HWND h, UINT m, WPARAM w, LPARAM, LRESULT&)
    {
        if (h == owner && m == WM_RENDERFORMAT && w == format)
        {
            ++renders;
            HGLOBAL block = GlobalAlloc(GHND, 4);
            // Four bytes are the three letters and their terminating zero, which the string
            // comparison further down relies on.
            std::memcpy(GlobalLock(block), "abc", 4);
            GlobalUnlock(block);
            SetClipboardData(format, block); // without opening, as documented
        }
        return false;
    };
    ASSERT_TRUE(OpenClipboard(owner));
    // Emptying the clipboard is what makes the window that opened it the owner; the promises below
    // need an owner to ask.
    ASSERT_TRUE(EmptyClipboard());
    // Null is also the normal answer to a promise, so here it is no sign of failure.
    EXPECT_EQ(SetClipboardData(format, nullptr), nullptr);
    EXPECT_EQ(SetClipboardData(CF_BITMAP, nullptr), nullptr);
    CloseClipboard();
    EXPECT_EQ(GetClipboardOwner(), owner);
    // A promised format already counts as available, before anything has been rendered.
    EXPECT_TRUE(IsClipboardFormatAvailable(format));
    ASSERT_TRUE(OpenClipboard(nullptr));
    // Asking for the data is what sends WM_RENDERFORMAT to the owner; the hook has supplied the
    // block by the time the call returns.
    HGLOBAL got = GetClipboardData(format);
    ASSERT_NE(got, nullptr);
    EXPECT_STREQ(static_cast<const char*>(GlobalLock(got)), "abc");
    GlobalUnlock(got);
    EXPECT_EQ(GetClipboardData(format), got) << "rendered once";
    EXPECT_EQ(renders, 1);
    CloseClipboard();

    // The owner going away renders the rest, before its WM_DESTROY; a promise
    // it does not keep is withdrawn.
    Log().clear();
    // The hook does nothing for WM_RENDERALLFORMATS, so the bitmap stays unrendered and is
    // dropped, while the text rendered earlier outlives its owner.
    DestroyWindow(owner);
    EXPECT_EQ(MessagesOf(owner, {WM_RENDERALLFORMATS, WM_DESTROY}),
              (std::vector<UINT>{WM_RENDERALLFORMATS, WM_DESTROY}));
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_BITMAP));
    EXPECT_TRUE(IsClipboardFormatAvailable(format));
    EXPECT_EQ(GetClipboardOwner(), nullptr);

    HWND next = TopLevel();
    ASSERT_TRUE(OpenClipboard(next));
    EmptyClipboard();
    CloseClipboard();
    Log().clear();
    HWND third = TopLevel();
    ASSERT_TRUE(OpenClipboard(third));
    EmptyClipboard();
    CloseClipboard();
    EXPECT_EQ(EntriesOf(next, WM_DESTROYCLIPBOARD).size(), 1u) << "the old owner is told";
}

} // namespace
} // namespace wintest

namespace wintest
{
namespace
{

// Grey levels in the text a memory bitmap shows: 2 for black on white alone.
size_t ShadesOfText()
{
    // Draws one word in black on white off screen and counts the distinct colours in the result,
    // background included. Edges with intermediate greys push the count above 2.
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, 120, 40);
    HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
    const RECT all{0, 0, 120, 40};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    HFONT font = CreateFontA(-24, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Arial");
    HGDIOBJ oldFont = SelectObject(dc, font);
    TextOutA(dc, 4, 4, "Largo", 5);
    // A font or bitmap has to be deselected before it is deleted, which is why the old objects are
    // put back first.
    SelectObject(dc, oldFont);
    DeleteObject(font);
    SelectObject(dc, oldBitmap);
    const test::Image image = test::BitmapPixels(bitmap);
    DeleteObject(bitmap);
    DeleteDC(dc);
    std::vector<COLORREF> seen;
    for (COLORREF c : image.pixels)
        if (std::find(seen.begin(), seen.end(), c) == seen.end())
            seen.push_back(c);
    return seen.size();
}

// Switches smoothing off and on again, checking both the reported setting and its effect on drawn
// text.
TEST_F(ScreenLayerTest, FontSmoothingIsThisProgramsOwn)
{
    BOOL smoothing = FALSE;
    ASSERT_TRUE(SystemParametersInfo(SPI_GETFONTSMOOTHING, 0, &smoothing, 0));
    EXPECT_TRUE(smoothing);
    EXPECT_GT(ShadesOfText(), 2u) << "smoothed text has grey edges";
    ASSERT_TRUE(SystemParametersInfo(SPI_SETFONTSMOOTHING, FALSE, nullptr, 0));
    SystemParametersInfo(SPI_GETFONTSMOOTHING, 0, &smoothing, 0);
    EXPECT_FALSE(smoothing);
    EXPECT_EQ(ShadesOfText(), 2u) << "without smoothing only black and white";
    // The setting holds for the whole program, so it is switched back on here for the text drawn
    // after this.
    SystemParametersInfo(SPI_SETFONTSMOOTHING, TRUE, nullptr, 0);
    EXPECT_GT(ShadesOfText(), 2u);
    RECT work{};
    ASSERT_TRUE(SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0));
    EXPECT_EQ(work.right, GetSystemMetrics(SM_CXSCREEN));
}

} // namespace
} // namespace wintest

namespace wintest
{
namespace
{

// The palette is owned by the frame, so it must stay above it however the frame is raised; the
// unrelated window shows whether the pair moves together.
TEST_F(ScreenLayerTest, OwnedWindowsStayAboveTheirOwner)
{
    HWND frame = TopLevel(0, 0, 600, 400);
    HWND palette = CreateWindowEx(WS_EX_TOOLWINDOW, kPlainClass, "palette",
                                  WS_POPUP | WS_CAPTION | WS_VISIBLE, 50, 50, 100, 100, frame,
                                  nullptr, nullptr, nullptr);
    HWND other = TopLevel(20, 20, 300, 300);
    Pump();
    // Walks the top-level windows from the top down and keeps only these three, so that other
    // windows cannot upset the comparison.
    auto order = [&]
    {
        std::vector<HWND> out;
        for (HWND h = GetTopWindow(nullptr); h != nullptr; h = GetWindow(h, GW_HWNDNEXT))
            if (h == frame || h == palette || h == other)
                out.push_back(h);
        return out;
    };
    EXPECT_EQ(order(), (std::vector<HWND>{other, palette, frame}));
    SetActiveWindow(frame);
    EXPECT_EQ(order(), (std::vector<HWND>{palette, frame, other}))
        << "activating the frame brings its palette along, above it";
    // Puts the other window on top first. Otherwise the expected order would already hold and the
    // next call would prove nothing.
    BringWindowToTop(other);
    SetWindowPos(frame, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    EXPECT_EQ(order(), (std::vector<HWND>{palette, frame, other}));
}

} // namespace
} // namespace wintest

namespace wintest
{
namespace
{

// A tracking request is used up piece by piece: hover and leave are each reported once, and after
// that nothing comes until TrackMouseEvent is called again.
TEST_F(ScreenLayerTest, TrackedPointersHoverAndLeave)
{
    HWND h = TopLevel(100, 100, 300, 200, WS_POPUP | WS_VISIBLE);
    test::MouseMove(150, 150);
    Pump();
    Log().clear();
    TRACKMOUSEEVENT track;
    track.dwFlags = TME_HOVER | TME_LEAVE;
    track.hwndTrack = h;
    track.dwHoverTime = 300;
    ASSERT_TRUE(TrackMouseEvent(&track));
    struct Step
    {
        const char* name;
        POINT move; // {0, 0}: no move
        DWORD advance;
        std::vector<UINT> expected;
    };
    // The steps build on each other. 299 ms and then 1 ms reach the hover time of 300 although the
    // pointer moved one pixel in between, so so small a move must not restart the count. The last
    // two steps enter and leave again with the request used up.
    const Step steps[] = {
        {"resting less than the hover time", {0, 0}, 299, {}},
        {"a small move keeps resting", {151, 151}, 0, {}},
        {"the hover time passes", {0, 0}, 1, {WM_MOUSEHOVER}},
        {"hover comes once", {0, 0}, 1000, {}},
        {"leaving the window", {50, 50}, 0, {WM_MOUSELEAVE}},
        {"leave comes once", {150, 150}, 0, {}},
        {"", {50, 50}, 1000, {}},
    };
    for (const Step& s : steps)
    {
        SCOPED_TRACE(s.name);
        Log().clear();
        if (s.move.x != 0)
            test::MouseMove(s.move.x, s.move.y);
        test::AdvanceClock(s.advance);
        Pump();
        EXPECT_EQ(MessagesOf(h, {WM_MOUSEHOVER, WM_MOUSELEAVE}), s.expected);
    }
    // Called on the spot: it brings the pointer back in, makes a new request and lets exactly the
    // hover time pass. The reported x is relative to the window, 150 - 100 = 50.
    const auto hover = [&]
    {
        Log().clear();
        test::MouseMove(150, 150);
        TrackMouseEvent(&track);
        test::AdvanceClock(300);
        Pump();
        return EntriesOf(h, WM_MOUSEHOVER);
    }();
    ASSERT_EQ(hover.size(), 1u);
    EXPECT_EQ(GET_X_LPARAM(hover[0].lParam), 50) << "client coordinates of the resting point";
}

} // namespace
} // namespace wintest
