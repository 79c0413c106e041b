/*
 * Tests the message box of the win layer by running it modally and looking at it from inside its
 * own message loop. A message posted to the owner beforehand is dispatched once the box runs; a
 * hook catches it, records what the box shows, and may press keys that answer it. The tests then
 * compare the answer, the record and the beeps with what the flags ask for. The hook, the beep
 * list and the caption translator outlive one box, so they have to be cleared between uses.
 */
#include "dialog_test_support.h"

#include <string>
#include <vector>

namespace dialogtest
{
namespace
{

struct Seen
{
    // Starts as true, the opposite of what the tests expect, so a script that never ran fails the
    // check instead of passing unnoticed.
    bool ownerEnabled = true;
    std::string title;
    std::vector<std::string> buttons; // captions in order
    int focusId = 0;
    RECT box{};
    RECT text{};
    HICON icon = nullptr;
};

class MessageBoxDialogTest : public DialogTest
{
  protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        // Throws away beeps left from earlier, since the tests compare the whole list that
        // TakeBeeps returns.
        test::TakeBeeps();
    }
    void TearDown() override
    {
        // The translator is set outside the fixture, so one left behind would change the captions
        // that later tests expect in English.
        SetDialogTextTranslator(nullptr, nullptr);
        DialogTest::TearDown();
    }

    // Shows the box; once it runs, notes what it shows and plays the keys.
    int Show(const char* text, UINT type, const std::function<void()>& keys = nullptr)
    {
        seen = Seen{};
        wintest::TheHook() = [this, keys](HWND hwnd, UINT msg, WPARAM, LPARAM, LRESULT& result)
        {
            if (hwnd != owner || msg != kRunScript)
                return false;
            Look();
            if (keys)
                keys();
            result = 0;
            return true;
        };
        // Must be posted before the call below, because MessageBox returns only after the box has
        // been answered; its loop is what delivers the message.
        PostMessage(owner, kRunScript, 0, 0);
        testing::internal::CaptureStderr();
        const int answer = MessageBox(owner, text, "Question", type);
        testing::internal::GetCapturedStderr();
        wintest::TheHook() = nullptr;
        return answer;
    }

    void Look()
    {
        seen.ownerEnabled = IsWindowEnabled(owner) != FALSE;
        const HWND box = FindWindow("#32770", nullptr);
        if (box == nullptr)
            return;
        char title[64];
        GetWindowText(box, title, sizeof title);
        seen.title = title;
        GetWindowRect(box, &seen.box);
        // 0xFFFF is -1 cut to 16 bits, the usual id of a static text.
        if (const HWND text = GetDlgItem(box, 0xFFFF))
            GetWindowRect(text, &seen.text);
        // Walks the children in window order and keeps only those of class Button, so the captions
        // come out in the order in which the tests list them.
        for (HWND c = GetWindow(box, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT))
        {
            char cls[16], caption[32];
            GetClassName(c, cls, sizeof cls);
            GetWindowText(c, caption, sizeof caption);
            if (std::string(cls) == "Button")
                seen.buttons.push_back(caption);
        }
        seen.focusId = GetDlgCtrlID(GetFocus());
        seen.icon = reinterpret_cast<HICON>(SendDlgItemMessage(box, 20, STM_GETICON, 0, 0));
    }

    Seen seen;
};

TEST_F(MessageBoxDialogTest, FlagsGiveTheButtonsTheDefaultAndTheAnswer)
{
    using Keys = std::function<void()>;
    const Keys none;
    const Keys escape = [] { test::KeyPress(VK_ESCAPE); };
    const Keys enter = [] { test::KeyPress(VK_RETURN); };
    struct Case
    {
        const char* name;
        UINT type;
        Keys keys;
        std::vector<std::string> buttons;
        int focus;
        int answer;
    };
    // The focus column is noted before the keys are played: for "Tab, then Enter" it is still Yes,
    // then Tab moves on to No and Enter answers IDNO. Rows without keys expect the default button
    // as the answer. MB_DEFBUTTON3 with only Retry and Cancel falls back to the first, Retry.
    const std::vector<Case> cases = {
        {"OK alone", MB_OK, none, {"OK"}, IDOK, IDOK},
        {"Escape on a lone OK is OK", MB_OK, escape, {"OK"}, IDOK, IDOK},
        {"OK and Cancel", MB_OKCANCEL, none, {"OK", "Cancel"}, IDOK, IDOK},
        {"Escape is Cancel", MB_OKCANCEL, escape, {"OK", "Cancel"}, IDOK, IDCANCEL},
        {"the second as default", MB_OKCANCEL | MB_DEFBUTTON2, enter, {"OK", "Cancel"}, IDCANCEL,
         IDCANCEL},
        {"Yes and No ignore Escape", MB_YESNO | MB_DEFBUTTON2, escape, {"&Yes", "&No"}, IDNO, IDNO},
        {"a mnemonic", MB_YESNO, [] { test::TypeChar('n'); }, {"&Yes", "&No"}, IDYES, IDNO},
        {"Tab, then Enter", MB_YESNOCANCEL,
         []
         {
             test::KeyPress(VK_TAB);
             test::KeyPress(VK_RETURN);
         },
         {"&Yes", "&No", "Cancel"}, IDYES, IDNO},
        {"the third as default", MB_YESNOCANCEL | MB_DEFBUTTON3, none, {"&Yes", "&No", "Cancel"},
         IDCANCEL, IDCANCEL},
        {"Alt with a letter", MB_ABORTRETRYIGNORE, [] { AltKey('I'); },
         {"&Abort", "&Retry", "&Ignore"}, IDABORT, IDIGNORE},
        {"Escape without Cancel does nothing", MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, escape,
         {"&Abort", "&Retry", "&Ignore"}, IDRETRY, IDRETRY},
        {"a default past the last button is the first", MB_RETRYCANCEL | MB_DEFBUTTON3, none,
         {"&Retry", "Cancel"}, IDRETRY, IDRETRY},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Show("Go on?", c.type, c.keys), c.answer);
        EXPECT_EQ(seen.title, "Question");
        EXPECT_EQ(seen.buttons, c.buttons);
        EXPECT_EQ(seen.focusId, c.focus) << "the default button has the focus";
        EXPECT_FALSE(seen.ownerEnabled) << "the owner is disabled while the box runs";
        EXPECT_TRUE(IsWindowEnabled(owner));
        EXPECT_EQ(FindWindow("#32770", nullptr), nullptr);
    }
}

TEST_F(MessageBoxDialogTest, TheIconDecidesTheBeep)
{
    const UINT icons[] = {MB_ICONHAND, MB_ICONQUESTION, MB_ICONEXCLAMATION, MB_ICONASTERISK};
    for (UINT icon : icons)
    {
        SCOPED_TRACE(icon);
        Show("Careful.", MB_OK | icon);
        // Taking the beeps empties the list, so each round sees just its own one.
        EXPECT_EQ(test::TakeBeeps(), (std::vector<UINT>{icon}));
    }
    Show("Plain.", MB_OK);
    EXPECT_EQ(test::TakeBeeps(), (std::vector<UINT>{MB_OK}));
}

TEST_F(MessageBoxDialogTest, TheProgramsIconShowsWithMbUserIcon)
{
    // Show calls MessageBox, which has no place for an icon name, so this test sets up the same
    // hook and message itself.
    wintest::TheHook() = [this](HWND hwnd, UINT msg, WPARAM, LPARAM, LRESULT& result)
    {
        if (hwnd != owner || msg != kRunScript)
            return false;
        Look();
        result = 0;
        return true;
    };
    PostMessage(owner, kRunScript, 0, 0);
    MSGBOXPARAMS params;
    params.hwndOwner = owner;
    params.lpszText = "With the program's icon.";
    params.lpszCaption = "Question";
    params.dwStyle = MB_OKCANCEL | MB_USERICON | MB_DEFBUTTON2;
    params.lpszIcon = IDI_WINLOGO;
    testing::internal::CaptureStderr();
    EXPECT_EQ(MessageBoxIndirect(&params), IDCANCEL);
    testing::internal::GetCapturedStderr();
    wintest::TheHook() = nullptr;
    EXPECT_EQ(seen.icon, LoadIcon(nullptr, IDI_WINLOGO));
    EXPECT_EQ(test::TakeBeeps(), (std::vector<UINT>{MB_OK}));
    Show("A warning.", MB_OK | MB_ICONEXCLAMATION);
    EXPECT_EQ(seen.icon, LoadIcon(nullptr, IDI_EXCLAMATION));
    Show("No icon.", MB_OK);
    EXPECT_EQ(seen.icon, nullptr);
}

TEST_F(MessageBoxDialogTest, LongTextsWrapAndTheBoxStaysOnTheScreen)
{
    // Ends up as 40 copies of a 54-character sentence, 2160 characters, too long for one line of
    // the box.
    std::string longText;
    for (int i = 0; i < 40; ++i)
        longText += "The score could not be saved in the folder you chose. ";
    Show("Short.", MB_OK | MB_ICONHAND);
    // Copies are needed because the next Show resets seen.
    const RECT shortBox = seen.box;
    const RECT shortText = seen.text;
    Show(longText.c_str(), MB_OK | MB_ICONHAND);
    const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
    EXPECT_LE(seen.box.right - seen.box.left, screenWidth * 3 / 4);
    EXPECT_GT(seen.box.right - seen.box.left, shortBox.right - shortBox.left);
    EXPECT_GT(seen.text.bottom - seen.text.top, 5 * (shortText.bottom - shortText.top))
        << "wrapped onto many lines";
    EXPECT_GE(seen.box.left, 0);
    EXPECT_LE(seen.box.right, screenWidth);
}

TEST_F(MessageBoxDialogTest, ButtonCaptionsPassThroughTheTranslationHook)
{
    // Static because the translator is a plain function pointer, so its lambda can't capture;
    // cleared because entries would stay when the test is repeated in one process.
    static std::vector<std::string> asked;
    asked.clear();
    SetDialogTextTranslator(
        [](const char* english, void*) -> const char*
        {
            asked.push_back(english);
            return std::string(english) == "&Yes" ? "&Ja" : nullptr;
        },
        nullptr);
    // No is the default here, so IDYES has to come from the j of the translated caption. A null
    // from the translator keeps the English text, as with No.
    EXPECT_EQ(Show("Weiter?", MB_YESNO | MB_DEFBUTTON2, [] { test::TypeChar('j'); }), IDYES);
    EXPECT_EQ(seen.buttons, (std::vector<std::string>{"&Ja", "&No"}));
    EXPECT_NE(std::find(asked.begin(), asked.end(), "&No"), asked.end());
    EXPECT_EQ(LayerText("Cancel"), "Cancel");
}

} // namespace
} // namespace dialogtest
