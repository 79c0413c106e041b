/*
 * Drives edit controls with simulated keys, mouse input and window messages, then reads back the
 * text, selection, beeps, caret and parent notifications. The tests create their control through
 * the fixture's Edit, which also gives it the focus, so the typing helpers need no window handle.
 * The broadest test is a table of small scripts, each run on a fresh control. The parent window,
 * the notification log, the beep record and the clipboard are shared state, so a test clears or
 * fills the one it is about to check just before the step that matters.
 */
#include "controls_test_support.h"

#include "win/gdi_test.h"

#include <functional>

namespace wintest
{
namespace
{

class EditTest : public ControlsTest
{
  protected:
    // Creates the edit with id 101 and leaves it focused, so Type and Key act on the newest one.
    // The focus change itself sends a notification, so a test that compares the whole log has to
    // clear it after this call. Edits alive together share the id and the same corner, and are
    // told apart by handle.
    HWND Edit(DWORD style = ES_AUTOHSCROLL, const char* text = "", int cx = 200, int cy = 24)
    {
        HWND e = Make(WC_EDIT, style, 10, 10, cx, cy, 101, text, WS_EX_CLIENTEDGE);
        SetFocus(e);
        Pump();
        return e;
    }
    // Uses the two pointer parameters, not the return value of EM_GETSEL, which packs both ends
    // into 16 bits each. Equal ends mean a bare caret.
    static std::pair<int, int> Sel(HWND e)
    {
        DWORD a = 0, b = 0;
        SendMessage(e, EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
        return {static_cast<int>(a), static_cast<int>(b)};
    }
};

// One row of the table below: the control's style and first text, a script, and the state expected
// afterwards.
struct EditCase
{
    const char* name;
    DWORD style;
    const char* initial;
    // Runs with the edit focused, the caret at 0 and earlier beeps discarded, so a script that
    // wants the caret elsewhere has to move it.
    std::function<void(HWND)> act;
    const char* text;
    int selStart;
    int selEnd;
    // Counts the beeps made while act runs, since the record is emptied just before it.
    int beeps;
};

// Runs each script on its own control, so the undo buffer, the limit and the selection of one row
// cannot reach the next. The clipboard does outlive a row, which is why the pasting rows fill it
// themselves.
TEST_F(EditTest, KeysSelectionClipboardUndoAndLimits)
{
    using T = ControlsTest;
    // 1000 lies past the end of these texts, and the control pulls both ends back to the length:
    // with "abc" the caret lands at 3.
    auto end = [](HWND e) { SendMessage(e, EM_SETSEL, 1000, 1000); };
    const std::vector<EditCase> cases = {
        {"typing goes in at the caret", ES_AUTOHSCROLL, "", [](HWND) { T::Type("abc"); }, "abc", 3,
         3, 0},
        {"backspace takes the character before the caret", ES_AUTOHSCROLL, "abc",
         [&](HWND e)
         {
             // The caret goes 3, 2, 1, so the backspace removes "a" and leaves the caret at 0.
             end(e);
             T::Key(VK_LEFT);
             T::Key(VK_LEFT);
             T::Type("\b");
         },
         "bc", 0, 0, 0},
        {"delete takes the character after the caret", ES_AUTOHSCROLL, "abc",
         [&](HWND e)
         {
             // With the caret between "a" and "b", Delete takes "b" and the caret stays at 1.
             SendMessage(e, EM_SETSEL, 1, 1);
             T::Key(VK_DELETE);
         },
         "ac", 1, 1, 0},
        {"shift and arrows select, typing replaces", ES_AUTOHSCROLL, "hello",
         [&](HWND e)
         {
             // From 5, two shifted steps left select "lo" (3 to 5). The "p" replaces both letters
             // and the "!" follows it, so "hel" grows to "help!" with the caret at 5.
             end(e);
             T::With(VK_SHIFT, VK_LEFT);
             T::With(VK_SHIFT, VK_LEFT);
             T::Type("p!");
         },
         "help!", 5, 5, 0},
        {"shift and end select to the end", ES_AUTOHSCROLL, "one two",
         [](HWND)
         {
             // Home puts the anchor at 0. Shift and End then move only the other end, to 7.
             T::Key(VK_HOME);
             T::With(VK_SHIFT, VK_END);
         },
         "one two", 0, 7, 0},
        {"ctrl and left go a word back", ES_AUTOHSCROLL, "one two",
         [&](HWND e)
         {
             // From 7 the caret goes back to the start of "two", which is 4 because the space
             // belongs to the word before it.
             end(e);
             T::With(VK_CONTROL, VK_LEFT);
         },
         "one two", 4, 4, 0},
        {"a number-only edit refuses letters with a beep", ES_AUTOHSCROLL | ES_NUMBER, "",
         [](HWND) { T::Type("1a2"); }, "12", 2, 2, 1},
        {"upper case", ES_AUTOHSCROLL | ES_UPPERCASE, "", [](HWND) { T::Type("ab"); }, "AB", 2, 2,
         0},
        {"the limit cuts what is typed", ES_AUTOHSCROLL, "",
         [](HWND e)
         {
             // The fifth and sixth letters are dropped. The row expects no beep for that, unlike a
             // letter refused by a number-only edit.
             SendMessage(e, EM_LIMITTEXT, 4, 0);
             T::Type("abcdef");
         },
         "abcd", 4, 4, 0},
        {"read-only refuses typing", ES_AUTOHSCROLL | ES_READONLY, "fixed",
         [](HWND)
         {
             // The letter and the backspace are refused separately, with one beep each, hence the
             // 2 in this row. The caret stays where the loop put it.
             T::Type("x");
             T::Type("\b");
         },
         "fixed", 0, 0, 2},
        {"ctrl+v pastes at the caret", ES_AUTOHSCROLL, "ab",
         [&](HWND e)
         {
             T::PutOnClipboard("XY");
             SendMessage(e, EM_SETSEL, 1, 1);
             // 0x16 is the character Ctrl+V produces, so this paste arrives as typed input; the
             // limit row further down sends WM_PASTE instead.
             T::Type("\x16");
         },
         "aXYb", 3, 3, 0},
        {"a single line takes the first pasted line only", ES_AUTOHSCROLL, "",
         [](HWND)
         {
             // What follows the first line break is dropped, so 5 characters arrive and the caret
             // ends at 5.
             T::PutOnClipboard("first\r\nsecond");
             T::Type("\x16");
         },
         "first", 5, 5, 0},
        {"a paste past the limit is cut", ES_AUTOHSCROLL, "ab",
         [&](HWND e)
         {
             // Two of the five places are taken by "ab", so only "123" of the pasted text goes in.
             SendMessage(e, EM_LIMITTEXT, 5, 0);
             end(e);
             T::PutOnClipboard("12345");
             SendMessage(e, WM_PASTE, 0, 0);
         },
         "ab123", 5, 5, 0},
        {"ctrl+z undoes a run of typing at once", ES_AUTOHSCROLL, "x",
         [&](HWND e)
         {
             end(e);
             // Both letters form one undo step. 0x1a, the character for Ctrl+Z, takes them back
             // together, and the caret returns to 1, where the typing began.
             T::Type("yz");
             T::Type("\x1a");
         },
         "x", 1, 1, 0},
        {"undo twice redoes", ES_AUTOHSCROLL, "",
         [](HWND e)
         {
             T::Type("ab");
             // The first undo empties the text and becomes undoable itself, so the second one
             // restores "ab" with the caret behind it.
             SendMessage(e, EM_UNDO, 0, 0);
             SendMessage(e, EM_UNDO, 0, 0);
         },
         "ab", 2, 2, 0},
        {"undo brings back what a cut took", ES_AUTOHSCROLL, "keep this",
         [](HWND e)
         {
             // The range 4 to 9 is " this" with its leading space. Undo has to restore the
             // selection as well as the text, so the row expects 4 and 9, not a caret.
             SendMessage(e, EM_SETSEL, 4, 9);
             SendMessage(e, WM_CUT, 0, 0);
             SendMessage(e, WM_UNDO, 0, 0);
         },
         "keep this", 4, 9, 0},
        {"clear deletes the selection", ES_AUTOHSCROLL, "abcd",
         [](HWND e)
         {
             // Removes "bc" and leaves a caret at 1, where the selection began.
             SendMessage(e, EM_SETSEL, 1, 3);
             SendMessage(e, WM_CLEAR, 0, 0);
         },
         "ad", 1, 1, 0},
        {"replace-selection puts text in", ES_AUTOHSCROLL, "a-c",
         [](HWND e)
         {
             // The "-" is replaced and the caret ends behind the new text, at 2. TRUE in the next
             // message asks for the change to be undoable.
             SendMessage(e, EM_SETSEL, 1, 2);
             SendMessage(e, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>("b"));
         },
         "abc", 2, 2, 0},
        {"ctrl+a selects everything", ES_AUTOHSCROLL, "all of it", [](HWND) { T::Type("\x01"); },
         "all of it", 0, 9, 0},
        {"enter breaks a multi-line edit's line", ES_MULTILINE, "", [](HWND) { T::Type("ab\rcd"); },
         "ab\r\ncd", 6, 6, 0},
        {"a paste with bare line feeds gets whole line breaks", ES_MULTILINE, "",
         [](HWND)
         {
             // The bare line feed is stored as carriage return and line feed, so three pasted
             // characters become four and the caret ends at 4.
             T::PutOnClipboard("a\nb");
             T::Type("\x16");
         },
         "a\r\nb", 4, 4, 0},
        {"backspace joins lines again", ES_MULTILINE, "ab\r\ncd",
         [](HWND e)
         {
             // Offset 4 is the start of the second line, after "ab" and the two break characters.
             // One backspace has to take both, or half a break would stay in the text; the caret
             // then stands at 2.
             SendMessage(e, EM_SETSEL, 4, 4);
             T::Type("\b");
         },
         "abcd", 2, 2, 0},
        {"down keeps the column", ES_MULTILINE, "abc\r\nabc",
         [](HWND e)
         {
             // The second line starts at 5 (three letters and a two-character break), so column 2
             // there is offset 7.
             SendMessage(e, EM_SETSEL, 2, 2);
             T::Key(VK_DOWN);
         },
         "abc\r\nabc", 7, 7, 0},
        {"enter does nothing in a single line", ES_AUTOHSCROLL, "ab", [](HWND) { T::Type("\r"); },
         "ab", 0, 0, 0},
    };
    for (const EditCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        HWND e = Edit(c.style, c.initial);
        ASSERT_NE(e, nullptr);
        // Fixes the starting point, so that rows which never move the caret, such as the read-only
        // one, have a definite result of 0, 0.
        SendMessage(e, EM_SETSEL, 0, 0);
        // Throws away beeps left from the setup or the row before.
        test::TakeBeeps();
        c.act(e);
        EXPECT_EQ(Text(e), c.text);
        EXPECT_EQ(Sel(e), std::make_pair(c.selStart, c.selEnd));
        EXPECT_EQ(static_cast<int>(test::TakeBeeps().size()), c.beeps);
        DestroyWindow(e);
    }
}

// Checks the clipboard contents after each step, since a refused copy shows itself only by leaving
// the earlier contents in place.
TEST_F(EditTest, CopyAndCutGoThroughTheClipboardButNotFromAPasswordField)
{
    HWND e = Edit(ES_AUTOHSCROLL, "melody");
    SendMessage(e, EM_SETSEL, 0, 3);
    // Known old contents make a copy that does nothing visible: the check would then read "old".
    PutOnClipboard("old");
    SendMessage(e, WM_COPY, 0, 0);
    EXPECT_EQ(FromClipboard(), "mel");
    SendMessage(e, EM_SETSEL, 3, 6);
    Type("\x18"); // ctrl+x
    EXPECT_EQ(FromClipboard(), "ody");
    EXPECT_EQ(Text(e), "mel");

    HWND p = Edit(ES_AUTOHSCROLL | ES_PASSWORD, "secret");
    EXPECT_EQ(SendMessage(p, EM_GETPASSWORDCHAR, 0, 0), '*');
    // An end of -1 selects to the end of the text, so the refusals below are not due to an empty
    // selection.
    SendMessage(p, EM_SETSEL, 0, -1);
    SendMessage(p, WM_COPY, 0, 0);
    SendMessage(p, WM_CUT, 0, 0);
    // Still the "ody" of the ordinary edit's cut: the password field gave away nothing, and the
    // cut did not delete its text either.
    EXPECT_EQ(FromClipboard(), "ody");
    EXPECT_EQ(Text(p), "secret");
}

// Follows one edit through typing, a full limit, loss of focus and SetWindowText, clearing the log
// before each stage so that the exact list of codes can be compared.
TEST_F(EditTest, NotificationsReachTheParentWithTheControlId)
{
    HWND e = Edit();
    Log().clear();
    Type("a");
    // The order counts: EN_UPDATE comes before EN_CHANGE for one typed letter.
    EXPECT_EQ(Commands(e), (std::vector<WORD>{EN_UPDATE, EN_CHANGE}));
    for (const Logged& l : EntriesOf(parent, WM_COMMAND))
        EXPECT_EQ(LOWORD(l.wParam), 101);

    Log().clear();
    // The text already holds "a", so a limit of 1 leaves no room. The refused "b" must send
    // EN_MAXTEXT alone, without an update or change.
    SendMessage(e, EM_LIMITTEXT, 1, 0);
    Type("b");
    EXPECT_EQ(Commands(e), (std::vector<WORD>{EN_MAXTEXT}));

    Log().clear();
    HWND other = Make(WC_EDIT, ES_AUTOHSCROLL, 10, 50, 100, 24, 102);
    SetFocus(other);
    Pump();
    EXPECT_EQ(Commands(e), (std::vector<WORD>{EN_KILLFOCUS}));
    EXPECT_EQ(Commands(other), (std::vector<WORD>{EN_SETFOCUS}));

    // WM_SETTEXT announces the change of a single line and starts afresh.
    Log().clear();
    // The typed "a" left the edit modified and undoable. Checking this first gives the two FALSE
    // results after SetWindowText their meaning.
    EXPECT_EQ(SendMessage(e, EM_GETMODIFY, 0, 0), TRUE);
    EXPECT_EQ(SendMessage(e, EM_CANUNDO, 0, 0), TRUE);
    SetWindowText(e, "new");
    EXPECT_EQ(Commands(e), (std::vector<WORD>{EN_UPDATE, EN_CHANGE}));
    EXPECT_EQ(SendMessage(e, EM_GETMODIFY, 0, 0), FALSE);
    EXPECT_EQ(SendMessage(e, EM_CANUNDO, 0, 0), FALSE);
    // The limit (still one character) cuts a text set from outside too.
    EXPECT_EQ(Text(e), "n");
    // A limit of 0 restores the large default, so the same text now goes in whole, with length 3.
    SendMessage(e, EM_LIMITTEXT, 0, 0);
    SetWindowText(e, "new");
    EXPECT_EQ(GetWindowTextLength(e), 3);
}

// Asks for lines by number and by character offset and checks that the two agree.
TEST_F(EditTest, MultiLineLinesAndTheirMessages)
{
    HWND e = Edit(ES_MULTILINE | ES_AUTOVSCROLL | WS_VSCROLL, "first\r\nsecond line\r\n\r\nlast",
                  200, 120);
    EXPECT_EQ(SendMessage(e, EM_GETLINECOUNT, 0, 0), 4);
    struct Row
    {
        int line, index, length;
        const char* text;
    };
    const Row rows[] = {
        {0, 0, 5, "first"}, {1, 7, 11, "second line"}, {2, 20, 0, ""}, {3, 22, 4, "last"}};
    for (const Row& r : rows)
    {
        SCOPED_TRACE(r.line);
        EXPECT_EQ(SendMessage(e, EM_LINEINDEX, static_cast<WPARAM>(r.line), 0), r.index);
        // EM_LINELENGTH takes a character offset, not a line number, so the row's index is passed
        // here.
        EXPECT_EQ(SendMessage(e, EM_LINELENGTH, static_cast<WPARAM>(r.index), 0), r.length);
        EXPECT_EQ(SendMessage(e, EM_LINEFROMCHAR, static_cast<WPARAM>(r.index), 0), r.line);
        // EM_GETLINE reads the buffer's capacity from its first WORD and then overwrites it, so
        // the size has to be stored before each call. The reply carries no terminator, hence the
        // string built from an explicit length.
        char buffer[32] = {};
        *reinterpret_cast<WORD*>(buffer) = sizeof buffer - 1;
        EXPECT_EQ(SendMessage(e, EM_GETLINE, static_cast<WPARAM>(r.line),
                              reinterpret_cast<LPARAM>(buffer)),
                  r.length);
        EXPECT_EQ(std::string(buffer, static_cast<size_t>(r.length)), r.text);
    }
    // Valid line numbers are 0 to 3, so 4 is the first one out of range.
    EXPECT_EQ(SendMessage(e, EM_LINEINDEX, 4, 0), -1);
    // A short buffer gets what fits.
    char small[4] = {};
    *reinterpret_cast<WORD*>(small) = 3;
    EXPECT_EQ(SendMessage(e, EM_GETLINE, 1, reinterpret_cast<LPARAM>(small)), 3);
    EXPECT_EQ(std::string(small, 3), "sec");
    // The caret line for -1.
    SendMessage(e, EM_SETSEL, 9, 9);
    // Offset 9 lies in the second line, whose start is 7.
    EXPECT_EQ(SendMessage(e, EM_LINEINDEX, static_cast<WPARAM>(-1), 0), 7);
}

// Goes through the pieces that wrapping makes of a single line of text, checking both ends of each
// instead of fixed break positions, which would depend on the font.
TEST_F(EditTest, AMultiLineEditWithoutHorizontalScrollingWrapsWords)
{
    HWND e = Edit(ES_MULTILINE, "", 80, 120);
    SetWindowText(e, "one two three four five six seven");
    const LRESULT lines = SendMessage(e, EM_GETLINECOUNT, 0, 0);
    EXPECT_GT(lines, 2);
    RECT format{};
    SendMessage(e, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&format));
    for (LRESULT i = 0; i < lines; ++i)
    {
        const LRESULT start = SendMessage(e, EM_LINEINDEX, static_cast<WPARAM>(i), 0);
        const LRESULT length = SendMessage(e, EM_LINELENGTH, static_cast<WPARAM>(start), 0);
        // Each piece starts a word and ends before the format rectangle's edge.
        EXPECT_NE(Text(e)[static_cast<size_t>(start)], ' ');
        // Gives the left edge of the piece's last character.
        const LRESULT endPos =
            SendMessage(e, EM_POSFROMCHAR, static_cast<WPARAM>(start + length - 1), 0);
        // The position packs x and y into 16 bits each. Going through short keeps a coordinate
        // left of the client area negative.
        EXPECT_LT(static_cast<short>(LOWORD(static_cast<DWORD_PTR>(endPos))), format.right);
    }
}

TEST_F(EditTest, TheCaretFollowsAndTheViewScrolls)
{
    HWND e = Edit(ES_AUTOHSCROLL, "", 60, 24);
    Type("a long line that cannot fit");
    const test::CaretInfo caret = test::GetCaretInfo();
    EXPECT_EQ(caret.owner, e);
    // The text has 27 characters, so 26 is the last one. It must have been scrolled into the
    // 60-pixel box.
    const LRESULT at = SendMessage(e, EM_POSFROMCHAR, 26, 0);
    RECT client{};
    GetClientRect(e, &client);
    EXPECT_LT(static_cast<short>(LOWORD(static_cast<DWORD_PTR>(at))), client.right);
    EXPECT_GE(caret.pos.x, 0);
    EXPECT_LE(caret.pos.x, client.right);
    // Home brings the start back into view.
    Key(VK_HOME);
    EXPECT_EQ(
        static_cast<short>(LOWORD(static_cast<DWORD_PTR>(SendMessage(e, EM_POSFROMCHAR, 0, 0)))),
        test::GetCaretInfo().pos.x);

    // Without ES_AUTOHSCROLL a single line takes only what fits.
    Log().clear();
    // Style 0 leaves out the scrolling style, so typing stops at the box's width and the last
    // notification is EN_MAXTEXT.
    HWND fixed = Edit(0, "", 60, 24);
    Type("a long line that cannot fit");
    EXPECT_LT(Text(fixed).size(), 27u);
    EXPECT_FALSE(Text(fixed).empty());
    EXPECT_EQ(Commands(fixed).back(), EN_MAXTEXT);

    // A multi-line edit scrolls down as lines are added.
    HWND multi = Edit(ES_MULTILINE | ES_AUTOVSCROLL, "", 120, 40);
    // Six returns make seven lines, more than a 40-pixel control can show, so the first visible
    // line has to move off 0.
    for (int i = 0; i < 6; ++i)
        Type("line\r");
    EXPECT_GT(SendMessage(multi, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
}

// Works out the mouse points from the control's own character positions, so the test does not rely
// on glyph widths.
TEST_F(EditTest, TheMouseSelects)
{
    HWND e = Edit(ES_AUTOHSCROLL, "abcdef", 200, 24);
    const LRESULT c1 = SendMessage(e, EM_POSFROMCHAR, 1, 0);
    const LRESULT c4 = SendMessage(e, EM_POSFROMCHAR, 4, 0);
    // Four pixels below the top of the characters puts the pointer within the line.
    const int y = static_cast<short>(HIWORD(static_cast<DWORD_PTR>(c1))) + 4;
    const POINT p1 = OnScreen(e, static_cast<short>(LOWORD(static_cast<DWORD_PTR>(c1))), y);
    const POINT p4 = OnScreen(e, static_cast<short>(LOWORD(static_cast<DWORD_PTR>(c4))), y);
    test::MouseMove(p1.x, p1.y);
    test::MouseDown(test::MouseButton::Left);
    test::MouseMove(p4.x, p4.y);
    test::MouseUp(test::MouseButton::Left);
    Pump();
    EXPECT_EQ(Sel(e), std::make_pair(1, 4));
    // Shift and a click extend from the anchor.
    test::KeyDown(VK_SHIFT);
    // x = 190 is far to the right of six letters, so the click counts as the end of the text, 6.
    // The anchor stays at 1 from the drag.
    const POINT end = OnScreen(e, 190, y);
    test::Click(end.x, end.y);
    test::KeyUp(VK_SHIFT);
    Pump();
    EXPECT_EQ(Sel(e), std::make_pair(1, 6));
}

TEST_F(EditTest, FormattingRectangleAndDialogCodes)
{
    HWND e = Edit(ES_AUTOHSCROLL, "xy");
    const RECT wanted{6, 4, 150, 20};
    SendMessage(e, EM_SETRECT, 0, reinterpret_cast<LPARAM>(&wanted));
    RECT got{};
    SendMessage(e, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&got));
    EXPECT_EQ(Edges(got), Edges(wanted));
    // The first character starts exactly at the rectangle's corner, with no margin added.
    EXPECT_EQ(SendMessage(e, EM_POSFROMCHAR, 0, 0), MAKELPARAM(6, 4));

    struct Code
    {
        DWORD style;
        int key;
        bool allKeys;
    };
    // A multi-line edit claims Enter only with ES_WANTRETURN. Escape and Tab are left to the
    // dialog, while a letter such as "A" is claimed.
    const Code codes[] = {{ES_AUTOHSCROLL, VK_RETURN, false},
                          {ES_MULTILINE, VK_RETURN, false},
                          {ES_MULTILINE | ES_WANTRETURN, VK_RETURN, true},
                          {ES_MULTILINE, VK_ESCAPE, false},
                          {ES_MULTILINE, VK_TAB, false},
                          {ES_MULTILINE, 'A', true}};
    for (const Code& c : codes)
    {
        SCOPED_TRACE(c.key);
        HWND h = Edit(c.style);
        MSG m;
        // WM_GETDLGCODE carries the pending message in lParam, which lets the control answer for
        // this one key; without it the rows could not differ by key.
        m.hwnd = h;
        m.message = WM_KEYDOWN;
        m.wParam = static_cast<WPARAM>(c.key);
        const LRESULT code = SendMessage(h, WM_GETDLGCODE, m.wParam, reinterpret_cast<LPARAM>(&m));
        EXPECT_EQ((code & DLGC_HASSETSEL) != 0, true);
        EXPECT_EQ((code & DLGC_WANTCHARS) != 0, true);
        EXPECT_EQ((code & DLGC_WANTALLKEYS) != 0, c.allKeys);
        DestroyWindow(h);
    }
}

TEST_F(EditTest, FontIdAndEnablingAsDialogsUseThem)
{
    HWND e = Edit();
    EXPECT_EQ(GetDlgCtrlID(e), 101);
    // A negative height asks for the character height itself, 16 pixels here, so the caret must be
    // at least that tall.
    HFONT font = CreateFontA(-16, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Arial");
    SendMessage(e, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    EXPECT_EQ(SendMessage(e, WM_GETFONT, 0, 0), reinterpret_cast<LRESULT>(font));
    // A larger font, a taller caret.
    EXPECT_GE(test::GetCaretInfo().height, 16);
    // Disabling has to stop typed input, so the text stays empty.
    EnableWindow(e, FALSE);
    Type("z");
    EXPECT_EQ(Text(e), "");
    // The edit does not own a font set by WM_SETFONT. It is destroyed first, so the font is not
    // deleted while still in use.
    DestroyWindow(e);
    DeleteObject(font);
}

} // namespace
} // namespace wintest

namespace wintest
{
namespace
{

TEST_F(EditTest, TabsStopAtTheSetStopsInDialogUnits)
{
    HWND e = Edit(ES_MULTILINE, "a\tb", 300, 60);
    // Returns the x of a character. The test subtracts the x of character 0, so that the left
    // margin drops out of the comparisons.
    auto xOf = [e](WPARAM i)
    {
        return static_cast<short>(
            LOWORD(static_cast<DWORD_PTR>(SendMessage(e, EM_POSFROMCHAR, i, 0))));
    };
    const int left = xOf(0);
    const int byDefault = xOf(2) - left;
    const int every32[] = {32};
    EXPECT_TRUE(SendMessage(e, EM_SETTABSTOPS, 1, reinterpret_cast<LPARAM>(every32)));
    EXPECT_EQ(xOf(2) - left, byDefault); // the default is every 32 units
    // One stop of 40 and then one of 80 must place the "b" at distances in the ratio 1 to 2,
    // whatever the font's average width.
    const int at40[] = {40};
    SendMessage(e, EM_SETTABSTOPS, 1, reinterpret_cast<LPARAM>(at40));
    const int forty = xOf(2) - left;
    const int at80[] = {80};
    SendMessage(e, EM_SETTABSTOPS, 1, reinterpret_cast<LPARAM>(at80));
    EXPECT_EQ(xOf(2) - left, 2 * forty);
    EXPECT_GT(forty, xOf(1) - left); // past the "a"
    // A click at the "b" finds it.
    const LRESULT bPos = SendMessage(e, EM_POSFROMCHAR, 2, 0);
    // x is in the low word, so adding 1 moves the point one pixel right, into the "b". The low
    // word of the reply is the character index.
    EXPECT_EQ(LOWORD(static_cast<DWORD_PTR>(SendMessage(e, EM_CHARFROMPOS, 0, bPos + 1))), 2);
}

TEST_F(EditTest, TheParentColoursTheBackground)
{
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    HBRUSH green = CreateSolidBrush(RGB(0, 255, 0));
    std::vector<UINT> asked;
    // Answers both colour requests with a brush and returns true to make r the reply; false lets
    // other messages take their normal course.
    TheHook() = [&](HWND, UINT m, WPARAM, LPARAM, LRESULT& r)
    {
        if (m != WM_CTLCOLOREDIT && m != WM_CTLCOLORSTATIC)
            return false;
        asked.push_back(m);
        r = reinterpret_cast<LRESULT>(m == WM_CTLCOLOREDIT ? red : green);
        return true;
    };
    HWND e = Edit(ES_AUTOHSCROLL, "");
    HWND ro = Edit(ES_AUTOHSCROLL | ES_READONLY, "");
    // Forces the painting now, so that the brushes have been asked for before the pixels are read.
    UpdateWindow(e);
    UpdateWindow(ro);
    EXPECT_EQ(test::ClientPixels(e).At(2, 2), RGB(255, 0, 0));
    EXPECT_EQ(test::ClientPixels(ro).At(2, 2), RGB(0, 255, 0)); // read-only: as static text
    EXPECT_NE(std::find(asked.begin(), asked.end(), WM_CTLCOLOREDIT), asked.end());
    EXPECT_NE(std::find(asked.begin(), asked.end(), WM_CTLCOLORSTATIC), asked.end());
    // The windows go while the hook and brushes still exist. The hook is then cleared because it
    // captures locals of this test, and the brushes are deleted last.
    DestroyWindow(e);
    DestroyWindow(ro);
    TheHook() = nullptr;
    DeleteObject(red);
    DeleteObject(green);
}

} // namespace
} // namespace wintest

namespace wintest
{
namespace
{

TEST_F(EditTest, LongTextsAreCutAtTheLimit)
{
    // Longer than the default limit of 30000, and without a space, so the wrapping styles have to
    // break inside the word.
    const std::string huge(40000, 'w');
    struct Case
    {
        const char* name;
        DWORD style;
        int cx;
    };
    const Case cases[] = {{"one scrolling line", ES_AUTOHSCROLL, 200},
                          {"one line that does not scroll", 0, 120},
                          {"wrapped lines", ES_MULTILINE, 120},
                          {"lines of a word each", ES_MULTILINE | ES_AUTOVSCROLL, 60}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        HWND e = Edit(c.style, "", c.cx, 60);
        Log().clear();
        PutOnClipboard(huge);
        SendMessage(e, WM_PASTE, 0, 0);
        const size_t got = static_cast<size_t>(GetWindowTextLength(e));
        // Without scrolling the 120-pixel width is the limit, not the character count, so only a
        // range can be expected.
        if (c.style == 0)
        {
            // Only what fits in the box.
            EXPECT_GT(got, 0u);
            EXPECT_LT(got, 100u);
        }
        else
            EXPECT_EQ(got, 30000u); // the default limit
        // The log was cleared before the paste, so the last entry comes from it: both ways of
        // cutting end in EN_MAXTEXT.
        EXPECT_EQ(Commands(e).back(), EN_MAXTEXT);
        // Setting a longer text is cut the same way.
        SetWindowText(e, huge.c_str());
        EXPECT_LE(static_cast<size_t>(GetWindowTextLength(e)), 30000u);
        DestroyWindow(e);
    }
}

} // namespace
} // namespace wintest
