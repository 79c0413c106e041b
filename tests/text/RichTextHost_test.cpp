// The rich-text host in the Rich Edit Text Block dialog: stream-in format
// detection, the lists and buttons following the selection, the buttons and
// lists formatting it, notifications, and streaming out.
#include "text/RichTextHost.h"

#include "resources/resource.h"
#include "shell/DialogRunners.h"
#include "tests/DialogScript.h"

#include "win/clipboard.h"
#include "win/commdlg.h"
#include "win/controls.h"
#include "win/dialog.h"
#include "win/input.h"
#include "win/msgbox.h"
#include "win/richedit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{

using namespace win;

// The host of the open dialog, which the tests call directly. HostDialogProc creates and deletes
// it, so it is null whenever no dialog is open.
RichTextHost* gHost = nullptr;

// Ties the host's life to the dialog: it is made in WM_INITDIALOG and ended in WM_DESTROY.
// Messages that come before or after find gHost null and get FALSE, the answer for a message that
// was not handled.
INT_PTR HostDialogProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg)
    {
    case WM_INITDIALOG:
    {
        auto item = [dialog](int id) { return GetDlgItem(dialog, id); };
        // The tests use these ids throughout: 4000 is the editor, 4012 the fonts, 4013 the sizes,
        // 4014 the scripts, 4001 to 4003 bold, italic and underline, 4016 the colour, 4017 to 4019
        // the alignment and 4020 the bullet.
        gHost = RichTextHost::Construct(dialog, item(4000), item(4012), item(4013), item(4014),
                                        item(4001), item(4002), item(4003), item(4016), item(4017),
                                        item(4018), item(4019), item(4020));
        return TRUE;
    }
    case WM_DESTROY:
        if (gHost != nullptr)
        {
            // Destroy runs while the object still exists. The pointer is cleared after the delete
            // because a window still receives messages after WM_DESTROY, and they must not reach a
            // deleted host.
            gHost->Destroy();
            delete gHost;
            gHost = nullptr;
        }
        return FALSE;
    default:
        if (gHost == nullptr)
            return FALSE;
        // OK and Cancel are kept from the host, so neither button does anything in this dialog.
        if (msg == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL))
            return FALSE;
        return gHost->HandleMessage(dialog, msg, wParam, lParam);
    }
}

// The text and caption of a message box, copied so that a test can read them after the call that
// raised it.
struct HostBox
{
    std::string text;
    std::string caption;
};
std::vector<HostBox> gHostBoxes;

// Stands in for the real message box. It answers OK at once, so a test never waits for a person.
int RecordHostBox(const MessageBoxRequest& request, void*)
{
    gHostBoxes.push_back(HostBox{request.text, request.caption});
    return IDOK;
}

// Handles the messages that are waiting and returns when the queue is empty. The helpers call it
// after an action so that the lists and buttons have caught up before a check.
void PumpHost()
{
    MSG m;
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE))
    {
        TranslateMessage(&m);
        DispatchMessage(&m);
    }
}

class RichTextHostTest : public ::testing::Test
{
  protected:
    // The recorder is installed before the dialog exists, so a box raised during creation would be
    // caught too.
    void SetUp() override
    {
        gHostBoxes.clear();
        SetMessageBoxHandler(RecordHostBox, nullptr);
        const DialogTemplateBlock block = DialogTemplate(nullptr, IDD_RICH_TEXT_BLOCK);
        ASSERT_NE(block.data, nullptr);
        // WM_INITDIALOG is sent during creation, so gHost is already set when this returns.
        dialog = CreateDialogIndirectParam(nullptr, block, nullptr,
                                           HostDialogProc, 0);
        ASSERT_NE(dialog, nullptr);
        ASSERT_NE(gHost, nullptr);
        editor = GetDlgItem(dialog, 4000);
        ShowWindow(dialog, SW_SHOW);
        PumpHost();
        // Throws away beeps from the opening, so that a test counts only its own.
        test::TakeBeeps();
    }
    // The dialog may be null when SetUp stopped early. Destroying it sends WM_DESTROY, which also
    // deletes the host, so the tests never delete gHost.
    void TearDown() override
    {
        if (dialog != nullptr)
            DestroyWindow(dialog);
        PumpHost();
        SetMessageBoxHandler(nullptr, nullptr);
        test::ResetWindowing();
    }
    // Takes RTF or plain text, since the host tells the format from the bytes. A failed assertion
    // leaves only this helper, not the calling test.
    void Load(const std::string& data)
    {
        ASSERT_TRUE(gHost->LoadText(reinterpret_cast<const std::uint8_t*>(data.data()), data.size(), false));
        PumpHost();
    }
    // SaveText hands over an array that the caller must release with delete[]. The text is built
    // from the returned length, so it needs no terminator.
    std::string Saved()
    {
        std::uint8_t* out = nullptr;
        std::size_t length = 0;
        EXPECT_TRUE(gHost->SaveText(&out, &length));
        std::string text(reinterpret_cast<const char*>(out), length);
        delete[] out;
        return text;
    }
    // Selects the characters from a up to, but not including, b. Equal values only place the
    // caret.
    void Select(LONG a, LONG b)
    {
        CHARRANGE r{a, b};
        SendMessage(editor, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&r));
        PumpHost();
    }
    // Reads the format of the selection. A bit set in dwMask means that the attribute is the same
    // over the whole selection; otherwise its value says nothing about all of it.
    CHARFORMATA Format()
    {
        CHARFORMATA cf;
        SendMessage(editor, EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf));
        return cf;
    }
    void ClickButton(int id)
    {
        // The button toggles itself, then tells the dialog.
        HWND b = GetDlgItem(dialog, id);
        SendMessage(b, BM_CLICK, 0, 0);
        PumpHost();
    }
    bool Checked(int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }
    // Gives the chosen entry of the size list, or an empty string when none is chosen.
    std::string SizeShown()
    {
        HWND list = GetDlgItem(dialog, 4013);
        const LRESULT i = SendMessage(list, CB_GETCURSEL, 0, 0);
        if (i == CB_ERR)
            return "";
        char text[16] = {};
        SendMessage(list, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
        return text;
    }
    // Chooses an entry as a user would. The search compares whole entries, starting from the top
    // of the list.
    void Choose(int listId, const char* entry)
    {
        HWND list = GetDlgItem(dialog, listId);
        const LRESULT i = SendMessage(list, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                      reinterpret_cast<LPARAM>(entry));
        ASSERT_NE(i, CB_ERR) << entry;
        SendMessage(list, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
        // Setting the selection by message raises no notification, so CBN_SELENDOK is sent by hand
        // for the host to act on.
        SendMessage(dialog, WM_COMMAND, MAKELONG(static_cast<WORD>(listId), CBN_SELENDOK),
                    reinterpret_cast<LPARAM>(list));
        PumpHost();
    }
    std::u32string Text()
    {
        char buffer[8192] = {};
        GetWindowText(editor, buffer, sizeof buffer);
        std::u32string out;
        // Going through unsigned char keeps bytes above 127 positive, so the byte 0xE9 becomes
        // U+00E9 and not a huge value.
        for (char c : std::string(buffer))
            out.push_back(static_cast<unsigned char>(c));
        return out;
    }

    HWND dialog = nullptr;
    HWND editor = nullptr;
};

TEST(RichTextStreamFormat, TheFirstBytesTellTheFormat)
{
    const std::u16string wideRtf = u"{\\rtf1 x}";
    // Two bytes for each character, in the byte order of the machine.
    const std::string unicodeRtf(reinterpret_cast<const char*>(wideRtf.data()), wideRtf.size() * 2);
    // The UTF-16 opening "{\rtf" takes 10 bytes, so 9 are one too few and count as plain text.
    // Data with zero bytes inside is given its length, as a plain literal would end at the first
    // zero.
    struct Case
    {
        const char* name;
        std::string data;
        WPARAM format;
        std::size_t skip;
    } cases[] = {
        {"RTF", "{\\rtf1\\ansi x}", SF_RTF, 0},
        {"RTF in capitals", "{\\RTF1 x}", SF_RTF, 0},
        {"RTF in UTF-16", unicodeRtf, SF_RTF | SF_UNICODE, 0},
        {"UTF-16 RTF cut short", unicodeRtf.substr(0, 9), SF_TEXT, 0},
        {"UTF-16 text with its mark", std::string("\xff\xfeh\0i\0", 6), SF_TEXT | SF_UNICODE, 2},
        {"the mark alone", "\xff\xfe", SF_TEXT | SF_UNICODE, 2},
        {"half a mark", "\xff", SF_TEXT, 0},
        {"a single byte", "x", SF_TEXT, 0},
        {"a brace too few", "{\\rt", SF_TEXT, 0},
        {"plain text", "rtf is not here", SF_TEXT, 0},
        {"nothing", "", SF_TEXT, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Starts at a value that no case expects, so the function must write skip even when it is
        // 0.
        std::size_t skip = 99;
        EXPECT_EQ(RichTextStreamFormat(reinterpret_cast<const std::uint8_t*>(c.data.data()), c.data.size(), &skip),
                  c.format);
        EXPECT_EQ(skip, c.skip);
    }
}

TEST_F(RichTextHostTest, LoadingFillsTheEditorInEveryForm)
{
    const std::u16string wideRtf = u"{\\rtf1 {\\b caf\u00e9}}";
    const std::string unicodeRtf(reinterpret_cast<const char*>(wideRtf.data()), wideRtf.size() * 2);
    struct Case
    {
        const char* name;
        std::string data;
        std::u32string text;
        bool bold;
    } cases[] = {
        {"RTF in capitals", "{\\RTF1 {\\b bold}}", U"bold", true},
        {"UTF-16 RTF", unicodeRtf, U"caf\u00e9", true},
        {"UTF-16 text loses its mark", std::string("\xff\xfeh\0i\0", 6), U"hi", false},
        {"a single byte", "x", U"x", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Load(c.data);
        EXPECT_EQ(Text(), c.text);
        // Text that was just loaded does not count as changed by the user.
        EXPECT_FALSE(SendMessage(editor, EM_GETMODIFY, 0, 0));
        Select(0, 1);
        EXPECT_EQ((Format().dwEffects & CFE_BOLD) != 0, c.bold);
    }
    // What is saved loads back the same.
    Load("{\\rtf1{\\colortbl;\\red0\\green0\\blue255;}\\fs30 a{\\cf1\\ul b}\\par\\qc c}");
    // The first save may word the RTF differently from the source, so the second save is compared
    // with the first and not with the text loaded above.
    const std::string saved = Saved();
    EXPECT_EQ(saved.rfind("{\\rtf1", 0), 0u);
    Load(saved);
    EXPECT_EQ(Saved(), saved);
}

TEST_F(RichTextHostTest, TheSizeListFollowsTheSelection)
{
    // \fs counts half points, so \fs23 is 11.5 points. The order matters: the 80-point case
    // expects the 14 that the case before it left in the list.
    struct Case
    {
        const char* name;
        const char* rtf;
        const char* shown;
    } cases[] = {
        {"11.5 points show 11", "{\\rtf1\\fs23 text}", "11"},
        {"13 points show 14", "{\\rtf1\\fs26 text}", "14"},
        {"80 points leave the list as it was", "{\\rtf1\\fs160 text}", "14"},
        {"8 points", "{\\rtf1\\fs16 text}", "8"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Load(c.rtf);
        Select(1, 2);
        EXPECT_EQ(SizeShown(), c.shown);
    }
    // Choosing 12 sets 240 twips.
    Select(0, 4);
    Choose(4013, "12");
    Select(0, 4);
    // A point is 20 twips, so 12 points give 240.
    EXPECT_EQ(Format().yHeight, 240);
    // Choosing from a list hands the keyboard back to the editor, so typing can go on.
    EXPECT_EQ(GetFocus(), editor);
}

TEST_F(RichTextHostTest, TheFontListOffersEachFaceOnceAndFollowsTheSelection)
{
    HWND fonts = GetDlgItem(dialog, 4012);
    const LRESULT count = SendMessage(fonts, CB_GETCOUNT, 0, 0);
    ASSERT_GT(count, 0);
    std::string previous;
    for (LRESULT i = 0; i < count; ++i)
    {
        char face[64] = {};
        SendMessage(fonts, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(face));
        // Only neighbouring entries are compared, which finds a repeated face where equal names
        // stand together.
        EXPECT_NE(previous, face);
        previous = face;
    }
    // The program's own alias is always there.
    const char* first = "Arial";
    Load("{\\rtf1 abc}");
    Select(0, 3);
    Choose(4012, first);
    Select(0, 3);
    EXPECT_STREQ(Format().szFaceName, first);
    // The script list holds the scripts of that face.
    EXPECT_GT(SendMessage(GetDlgItem(dialog, 4014), CB_GETCOUNT, 0, 0), 0);
    // A bare caret inside the text must bring up its face as well, not only a real selection.
    Select(1, 1);
    const LRESULT shown = SendMessage(fonts, CB_GETCURSEL, 0, 0);
    char face[64] = {};
    SendMessage(fonts, CB_GETLBTEXT, static_cast<WPARAM>(shown), reinterpret_cast<LPARAM>(face));
    EXPECT_STREQ(face, first);
}

TEST_F(RichTextHostTest, EffectButtonsFormatTheSelectionAndFollowIt)
{
    Load("{\\rtf1 plain words}");
    Select(0, 5);
    ClickButton(4001);
    ClickButton(4003);
    Select(0, 5);
    EXPECT_EQ(Format().dwEffects & (CFE_BOLD | CFE_ITALIC | CFE_UNDERLINE), CFE_BOLD | CFE_UNDERLINE);
    EXPECT_TRUE(Checked(4001));
    EXPECT_FALSE(Checked(4002));
    // Characters 7 and 8 lie in "words", outside the formatted 0 to 5.
    Select(7, 9);
    EXPECT_FALSE(Checked(4001)) << "the buttons follow the selection";
    EXPECT_FALSE(Checked(4003));
    Select(1, 2);
    EXPECT_TRUE(Checked(4001));
    Select(0, 5);
    ClickButton(4001);
    // Moving the selection away and back makes the host and the editor look at the text afresh.
    Select(1, 1);
    Select(0, 5);
    // The mask is checked first because a cleared bold bit alone could also come from a selection
    // that is only partly bold.
    EXPECT_EQ(Format().dwMask & CFM_BOLD, CFM_BOLD) << "one format over the selection";
    EXPECT_EQ(Format().dwEffects & CFE_BOLD, 0u);
}

TEST_F(RichTextHostTest, AlignmentAndBulletButtons)
{
    Load("{\\rtf1 one\\par two}");
    // The paragraph break takes one position, so "two" starts at 4 and the caret at 5 is inside
    // the second paragraph.
    Select(5, 5);
    ClickButton(4018); // centre
    EXPECT_TRUE(Checked(4018));
    EXPECT_FALSE(Checked(4017));
    ClickButton(4017); // left
    EXPECT_TRUE(Checked(4017));
    EXPECT_FALSE(Checked(4018));
    // Pressing the checked left button clears all three and sends 0.
    ClickButton(4017);
    EXPECT_FALSE(Checked(4017) || Checked(4018) || Checked(4019));
    PARAFORMAT pf;
    SendMessage(editor, EM_GETPARAFORMAT, 0, reinterpret_cast<LPARAM>(&pf));
    EXPECT_EQ(pf.wAlignment, 0);
    ClickButton(4020);
    SendMessage(editor, EM_GETPARAFORMAT, 0, reinterpret_cast<LPARAM>(&pf));
    EXPECT_EQ(pf.wNumbering, PFN_BULLET);
    // Moving to the first paragraph and back shows that the bullet belongs to one paragraph and
    // that the button follows the caret.
    Select(0, 0);
    EXPECT_FALSE(Checked(4020)) << "the first paragraph has no bullet";
    Select(5, 5);
    EXPECT_TRUE(Checked(4020));
    ClickButton(4020);
    SendMessage(editor, EM_GETPARAFORMAT, 0, reinterpret_cast<LPARAM>(&pf));
    EXPECT_EQ(pf.wNumbering, 0);
}

TEST_F(RichTextHostTest, TheColourButtonRunsTheColourDialog)
{
    // The text reads "green auto": characters 0 to 4 are green, and 6 to 9 have the automatic
    // colour.
    Load("{\\rtf1{\\colortbl;\\red0\\green128\\blue0;}{\\cf1 green} auto}");
    // Cancelled: the present colour stays, automatic colour goes.
    Select(6, 10);
    // The step must be waiting before the click, because the click runs the colour dialog and
    // returns only after it has closed.
    dialog_script::WhenTheDialogRuns({dialog_script::Click(IDCANCEL)});
    ClickButton(4016);
    // An empty queue proves that the dialog really opened and took its step.
    EXPECT_TRUE(dialog_script::Pending().empty());
    Select(6, 10);
    // Even after Cancel the present colour is set as a fixed one, so automatic text turns into
    // plain black.
    EXPECT_EQ(Format().dwEffects & CFE_AUTOCOLOR, 0u);
    EXPECT_EQ(Format().crTextColor, RGB(0, 0, 0));
    Select(0, 5);
    dialog_script::WhenTheDialogRuns({dialog_script::Click(IDCANCEL)});
    ClickButton(4016);
    Select(0, 5);
    EXPECT_EQ(Format().crTextColor, RGB(0, 128, 0));
    // Chosen: red.
    dialog_script::WhenTheDialogRuns({dialog_script::Type(COLOR_RED, "255"), dialog_script::Type(COLOR_GREEN, "0"),
                                      dialog_script::Type(COLOR_BLUE, "0"), dialog_script::Click(IDOK)});
    ClickButton(4016);
    EXPECT_TRUE(dialog_script::Pending().empty());
    Select(0, 5);
    EXPECT_EQ(Format().crTextColor, RGB(255, 0, 0));
    EXPECT_NE(Saved().find("\\red255\\green0\\blue0"), std::string::npos);
}

TEST_F(RichTextHostTest, ProtectedTextAndLargeCorrectionsAreRefused)
{
    // "cd" is protected, at positions 2 and 3, and the caret at 3 stands between the two letters.
    Load("{\\rtf1 ab{\\protect cd}ef}");
    Select(3, 3);
    SetFocus(editor);
    SendMessage(editor, WM_CHAR, 'x', 0);
    EXPECT_EQ(Text(), U"abcdef");
    // The refused key gives exactly one beep. Taking the beeps also empties the record for the
    // check further down.
    EXPECT_EQ(test::TakeBeeps().size(), 1u);
    // A format change that touches the protection is allowed.
    Select(2, 4);
    CHARFORMATA cf;
    // The mask names protection alone, so the other attributes of "cd" stay as they are.
    cf.dwMask = CFM_PROTECTED;
    cf.dwEffects = 0;
    EXPECT_TRUE(SendMessage(editor, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf)));
    EXPECT_TRUE(test::TakeBeeps().empty());
    SendMessage(editor, WM_CHAR, 'x', 0);
    // With the protection gone, the typed x replaces the selected "cd".
    EXPECT_EQ(Text(), U"abxef");

    // Corrections: 4,096 characters pass, 4,097 do not.
    for (int n : {4097, 4096})
    {
        SCOPED_TRACE(n);
        gHostBoxes.clear();
        // A run of q does not begin like RTF, so it loads as plain text with exactly n characters
        // to select.
        Load(std::string(static_cast<size_t>(n), 'q'));
        Select(0, n);
        SendMessage(editor, WM_CHAR, 'y', 0);
        if (n > 4096)
        {
            ASSERT_EQ(gHostBoxes.size(), 1u);
            EXPECT_EQ(gHostBoxes[0].text,
                      "You are trying to correct too much text. Decrease the size of your selection.");
            EXPECT_EQ(gHostBoxes[0].caption, "REITP: Correct Text");
            // A refused correction leaves the text at its full length, while the accepted one
            // below shrinks it to the typed y.
            EXPECT_EQ(Text().size(), static_cast<size_t>(n));
        }
        else
        {
            EXPECT_TRUE(gHostBoxes.empty());
            EXPECT_EQ(Text(), U"y");
        }
    }
}

TEST_F(RichTextHostTest, ContextMenuCommandsGoToTheEditor)
{
    Load("{\\rtf1 cut this}");
    // "cut " is copied and pasted at the end, position 8. Cutting the first four characters then
    // leaves "thiscut ", and deleting the next four, "this", leaves "cut ".
    Select(0, 4);
    SendMessage(dialog, WM_COMMAND, kRichTextCmdCopy, 0);
    Select(8, 8);
    SendMessage(dialog, WM_COMMAND, kRichTextCmdPaste, 0);
    EXPECT_EQ(Text(), U"cut thiscut ");
    Select(0, 4);
    SendMessage(dialog, WM_COMMAND, kRichTextCmdCut, 0);
    EXPECT_EQ(Text(), U"thiscut ");
    Select(0, 4);
    SendMessage(dialog, WM_COMMAND, kRichTextCmdDelete, 0);
    EXPECT_EQ(Text(), U"cut ");
    EXPECT_EQ(GetFocus(), editor);
}

TEST_F(RichTextHostTest, TheContextMenuShowsWhatCanBeDone)
{
    Load("{\\rtf1 some text}");
    struct Case
    {
        const char* name;
        LONG from, to;
        bool clipboardText;
        bool selectionItems;
    } cases[] = {
        {"nothing selected, empty clipboard", 2, 2, false, false},
        {"nothing selected, text on the clipboard", 2, 2, true, false},
        {"a selection", 0, 4, false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The clipboard outlives a case, so it is emptied before the next one decides whether it
        // holds text.
        ASSERT_TRUE(OpenClipboard(nullptr));
        EmptyClipboard();
        if (c.clipboardText)
        {
            // Three bytes, because CF_TEXT ends with a zero and the literal "ab" brings its own.
            HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, 3);
            std::memcpy(GlobalLock(mem), "ab", 3);
            GlobalUnlock(mem);
            // Once the clipboard has taken the memory it owns it, so the test does not free it.
            SetClipboardData(CF_TEXT, mem);
        }
        CloseClipboard();
        Select(c.from, c.to);
        HMENU menu = gHost->MakeContextMenu();
        ASSERT_NE(menu, nullptr);
        ASSERT_EQ(GetMenuItemCount(menu), 4);
        const char* names[] = {"Cut", "Copy", "Delete", "Paste"};
        const int ids[] = {kRichTextCmdCut, kRichTextCmdCopy, kRichTextCmdDelete, kRichTextCmdPaste};
        for (int i = 0; i < 4; ++i)
        {
            SCOPED_TRACE(names[i]);
            char text[32] = {};
            GetMenuString(menu, static_cast<UINT>(ids[i]), text, sizeof text, MF_BYCOMMAND);
            EXPECT_STREQ(text, names[i]);
            const bool enabled = (GetMenuState(menu, static_cast<UINT>(ids[i]), MF_BYCOMMAND) & MF_GRAYED) == 0;
            // The first three items need a selection, while Paste depends only on text being on
            // the clipboard.
            EXPECT_EQ(enabled, i < 3 ? c.selectionItems : c.clipboardText);
        }
        // The caller owns the menu that MakeContextMenu returns.
        DestroyMenu(menu);
    }
}

TEST_F(RichTextHostTest, TheEditorKeepsItsMarginsWhenTheDialogGrows)
{
    RECT before{};
    GetWindowRect(editor, &before);
    RECT frame{};
    GetWindowRect(dialog, &frame);
    MoveWindow(dialog, frame.left, frame.top, frame.right - frame.left + 100, frame.bottom - frame.top + 50, TRUE);
    // The size in lParam is 0 here, so the expected growth cannot have been taken from the
    // message.
    SendMessage(dialog, WM_SIZE, SIZE_RESTORED, 0);
    PumpHost();
    RECT after{};
    GetWindowRect(editor, &after);
    // The editor takes up the whole growth, 100 wide and 50 high, while its left edge stays where
    // it was.
    EXPECT_EQ(after.right - after.left, before.right - before.left + 100);
    EXPECT_EQ(after.bottom - after.top, before.bottom - before.top + 50);
    EXPECT_EQ(after.left, before.left);
    // Minimising leaves it alone.
    SendMessage(dialog, WM_SIZE, SIZE_MINIMIZED, 0);
    RECT still{};
    GetWindowRect(editor, &still);
    EXPECT_EQ(still.right, after.right);
}

TEST_F(RichTextHostTest, ASaveWithoutAnEditorFailsAndGivesNothing)
{
    Load("{\\rtf1 kept}");
    // Only the editor goes. The dialog and the host live on, so the save has to notice that its
    // window is missing.
    DestroyWindow(editor);
    // Both results start with values that are not empty, so the checks below prove that a failed
    // save resets them. The pointer is never followed.
    std::uint8_t* out = reinterpret_cast<std::uint8_t*>(1);
    std::size_t length = 7;
    EXPECT_FALSE(gHost->SaveText(&out, &length));
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(length, 0u);
}

} // namespace
