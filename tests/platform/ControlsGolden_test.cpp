/*
 * Builds one window holding standard controls with fixed contents and compares its pixels with a
 * stored image. The controls are filled by messages, then the focus, selection and caret are put
 * in a fixed state and painting is finished before the picture is taken. The picture is cut from
 * the composed screen, so frames and child windows are included. A mismatch fails the test, and
 * writing a new image skips it.
 */
#include "controls_test_support.h"

#include "win/gdi_test.h"

namespace wintest
{
namespace
{

using ControlsGoldenTest = ControlsTest;

// Set VELMORA_UPDATE_GOLDEN=1 to write the image anew after a deliberate change.
TEST_F(ControlsGoldenTest, AWindowWithOneOfEachControl)
{
    // The fixture's own parent goes first, since it could otherwise show in the area that is cut
    // out.
    DestroyWindow(parent);
    HWND top = CreateWindowEx(0, kPlainClass, "Controls", WS_OVERLAPPED | WS_CAPTION | WS_VISIBLE,
                              20, 20, 400, 330, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(top, nullptr);
    // This changes the window class, not just this one window.
    SetClassLongPtr(top, GCLP_HBRBACKGROUND,
                    reinterpret_cast<LONG_PTR>(GetSysColorBrush(COLOR_BTNFACE)));
    auto make = [top](const char* cls, DWORD style, int x, int y, int cx, int cy, int id,
                      const char* text = "", DWORD ex = 0)
    {
        return CreateWindowEx(ex, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, cx, cy, top,
                              reinterpret_cast<HMENU>(static_cast<LONG_PTR>(id)), nullptr, nullptr);
    };
    HWND edit = make(WC_EDIT, ES_AUTOHSCROLL, 10, 10, 150, 22, 1, "Allegro ma non troppo",
                     WS_EX_CLIENTEDGE);
    make(WC_EDIT, ES_MULTILINE | WS_VSCROLL, 10, 40, 150, 60, 2, "Tempo\r\nKey\r\nMetre",
         WS_EX_CLIENTEDGE);
    HWND list =
        make(WC_LISTBOX, LBS_NOTIFY | WS_VSCROLL, 170, 10, 100, 90, 3, "", WS_EX_CLIENTEDGE);
    for (const char* s : {"Violin", "Viola", "Cello", "Bass", "Flute", "Oboe", "Horn"})
        SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    SendMessage(list, LB_SETCURSEL, 1, 0);
    HWND combo = make(WC_COMBOBOX, CBS_DROPDOWNLIST, 280, 10, 100, 120, 4);
    for (const char* s : {"4/4", "3/4", "6/8"})
        SendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    SendMessage(combo, CB_SETCURSEL, 2, 0);
    HWND bar = make(WC_SCROLLBAR, SBS_HORZ, 10, 110, 260, 17, 5);
    SCROLLINFO si;
    si.fMask = SIF_ALL;
    si.nMax = 99;
    si.nPage = 20;
    si.nPos = 30;
    SetScrollInfo(bar, SB_CTL, &si, TRUE);
    make(WC_EDIT, ES_NUMBER | ES_AUTOHSCROLL, 10, 137, 60, 22, 6, "", WS_EX_CLIENTEDGE);
    // UDS_AUTOBUDDY takes the window created just before as its partner, so the number edit must
    // stay directly above this line. UDS_SETBUDDYINT then writes the position, 3, into that edit.
    HWND ud = make(UPDOWN_CLASS, UDS_AUTOBUDDY | UDS_SETBUDDYINT | UDS_ALIGNRIGHT, 0, 0, 16, 22, 7);
    SendMessage(ud, UDM_SETRANGE32, 1, 8);
    SendMessage(ud, UDM_SETPOS32, 0, 3);
    HWND track = make(TRACKBAR_CLASS, TBS_AUTOTICKS, 80, 135, 190, 30, 8);
    SendMessage(track, TBM_SETRANGE, TRUE, MAKELPARAM(0, 8));
    SendMessage(track, TBM_SETPOS, TRUE, 5);
    HWND progress = make(PROGRESS_CLASS, 0, 10, 175, 260, 18, 9);
    SendMessage(progress, PBM_SETRANGE32, 0, 1000);
    SendMessage(progress, PBM_SETPOS, 600, 0);
    HWND simple = make(WC_COMBOBOX, CBS_SIMPLE, 280, 45, 100, 90, 10);
    for (const char* s : {"Largo", "Presto", "Vivace"})
        SendMessage(simple, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    SendMessage(simple, CB_SETCURSEL, 1, 0);
    // The status bar places itself along the bottom of its parent, so zeros will do for its
    // position and size.
    HWND status = make(STATUSCLASSNAME, SBARS_SIZEGRIP, 0, 0, 0, 0, 11);
    // These are right edges, not widths; -1 runs the last part to the end of the bar.
    const int parts[] = {120, 240, -1};
    SendMessage(status, SB_SETPARTS, 3, reinterpret_cast<LPARAM>(parts));
    SendMessage(status, SB_SETTEXT, 0, reinterpret_cast<LPARAM>("Bar 12"));
    // One leading tab centres the text, and two, as in the next part, align it right.
    SendMessage(status, SB_SETTEXT, 1, reinterpret_cast<LPARAM>("\tPage 2"));
    SendMessage(status, SB_SETTEXT, 2, reinterpret_cast<LPARAM>("\t\t100%"));
    SetFocus(edit);
    SendMessage(edit, EM_SETSEL, 0, 7);
    Pump();
    UpdateWindow(top);
    // The caret blinks: the picture is taken with it off.
    HideCaret(edit);
    // Children and frames as a user sees them, cut out of the screen.
    const test::Image screen = test::ComposedScreen();
    RECT wr{};
    GetWindowRect(top, &wr);
    test::Image img;
    img.width = wr.right - wr.left;
    img.height = wr.bottom - wr.top;
    // Walks row by row in screen coordinates, giving the order in which the image stores its
    // pixels.
    for (int y = wr.top; y < wr.bottom; ++y)
        for (int x = wr.left; x < wr.right; ++x)
            img.pixels.push_back(screen.At(x, y));
    // Balances HideCaret, whose calls add up.
    ShowCaret(edit);
    const std::string path = std::string(VELMORA_FIXTURES_DIR) + "/platform/controls.png";
    std::string detail;
    const test::GoldenOutcome outcome = test::CompareWithGolden(img, path, &detail);
    // Nothing was compared in a run that wrote the image, so it must not count as a pass.
    if (outcome == test::GoldenOutcome::Written)
        GTEST_SKIP() << detail;
    EXPECT_EQ(outcome, test::GoldenOutcome::Matches) << detail;
}

} // namespace
} // namespace wintest
