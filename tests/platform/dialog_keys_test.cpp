/*
 * Tests the dialog manager: building dialogs from templates, keyboard navigation, modal runs, the
 * item helpers and placement. One item table feeds both a plain and an extended "Settings"
 * template, and most keyboard expectations follow from the order and the styles in that table. A
 * typical test creates the dialog, injects input, pumps the dialog so that the input is
 * dispatched, and then compares the focus, the button states and the commands held in the shared
 * Rec() and Field() logs. Those logs outlive a single step, so tests clear them before the input
 * they want to measure. Modal tests instead put their input in Rec().script, which runs while the
 * dialog is up.
 */
#include "dialog_test_support.h"

#include "win/codepage.h"
#include "win/menu.h"

#include <algorithm>

namespace dialogtest
{

namespace
{

// The plain DLGTEMPLATE layout, written field by field.
class PlainWriter
{
  public:
    PlainWriter(DWORD style, short cx, short cy, const std::string& title)
    {
        // DS_SETFONT announces the point size and face name that follow the title; without the
        // flag a reader would take them for the first item.
        Dword(style | DS_SETFONT);
        Dword(0);
        // The count sits at byte 8, after the two DWORDs. It starts at zero and Add raises it.
        countAt_ = bytes_.size();
        Word(0);
        Word(0);
        Word(0);
        Word(static_cast<WORD>(cx));
        Word(static_cast<WORD>(cy));
        // Two zero words: no menu, and the standard dialog class.
        Word(0);
        Word(0);
        Text(title);
        Word(8);
        Text("MS Shell Dlg");
    }
    void Add(DWORD style, short x, short y, short cx, short cy, WORD id, WORD cls,
             const std::string& text)
    {
        // Each item must start on a 4-byte boundary. The "Settings" header ends at byte 68 and
        // needs no padding; its first item takes 38 bytes, ending at 106, so two zero bytes move
        // the second to 108.
        while (bytes_.size() % 4)
            bytes_.push_back(0);
        Dword(style);
        Dword(0);
        for (short v : {x, y, cx, cy})
            Word(static_cast<WORD>(v));
        Word(id);
        // 0xFFFF marks a predefined class given by number, such as 0x80 for buttons; otherwise the
        // class is written as a name.
        if (cls != 0)
        {
            Word(0xFFFF);
            Word(cls);
        }
        else
        {
            Text(kFieldClass);
        }
        Text(text);
        // No creation data follows the item.
        Word(0);
        // Only the low byte is raised, which holds for up to 255 items; kItems has 11.
        ++bytes_[countAt_];
    }
    std::vector<BYTE> bytes_;

  private:
    void Word(WORD w)
    {
        // Low byte first, so 0xFFFF followed by 0x0080 is stored as FF FF 80 00.
        bytes_.push_back(static_cast<BYTE>(w));
        bytes_.push_back(static_cast<BYTE>(w >> 8));
    }
    void Dword(DWORD d)
    {
        Word(LOWORD(d));
        Word(HIWORD(d));
    }
    // Widens each byte to one 16-bit unit, which is right for the ASCII texts used here. The cast
    // to BYTE prevents sign extension, and an empty string becomes just the terminating zero.
    void Text(const std::string& s)
    {
        for (char c : s)
            Word(static_cast<BYTE>(c));
        Word(0);
    }
    size_t countAt_ = 0;
};

// One control of the test dialog, with its place and size in dialog units. The templates are built
// from it and the finished windows are compared with it.
struct Item
{
    DWORD style;
    short x, y, cx, cy;
    int id;
    WORD cls; // 0: the test field class
    const char* text;
};

// The order is the tab order, and a group runs from one WS_GROUP item to the next. So kSmall,
// kMedium and kLarge form one group, closed by kDisabled, and only kSmall of the three is a tab
// stop. Moving an entry or changing these flags changes what the Tab, arrow and mnemonic tests
// expect.
const Item kItems[] = {
    {WS_VISIBLE | SS_LEFT, 7, 9, 30, 8, kNameLabel, 0x82, "&Name:"},
    {WS_VISIBLE | WS_TABSTOP | WS_GROUP | WS_BORDER, 40, 7, 100, 12, kNameField, 0, ""},
    {WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_AUTOCHECKBOX, 7, 24, 60, 10, kBold, 0x80, "&Bold"},
    {WS_VISIBLE | WS_GROUP | BS_GROUPBOX, 7, 38, 90, 50, kSizeGroup, 0x80, "Size"},
    {WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON, 14, 50, 60, 10, kSmall, 0x80,
     "&Small"},
    {WS_VISIBLE | BS_AUTORADIOBUTTON, 14, 62, 60, 10, kMedium, 0x80, "&Medium"},
    {WS_VISIBLE | BS_AUTORADIOBUTTON, 14, 74, 60, 10, kLarge, 0x80, "&Large"},
    {WS_VISIBLE | WS_TABSTOP | WS_GROUP | WS_DISABLED, 104, 44, 50, 14, kDisabled, 0x80, "Disabled"},
    {WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON, 40, 98, 50, 14, IDOK, 0x80, "OK"},
    {WS_VISIBLE | WS_TABSTOP, 94, 98, 50, 14, IDCANCEL, 0x80, "Cancel"},
    {WS_VISIBLE | WS_TABSTOP, 148, 98, 50, 14, kHelp, 0x80, "&Help"},
};

} // namespace

// Builds the same dialog in either layout from kItems. The plain branch uses the writer above, so
// the reader of that layout is checked against bytes laid out independently of
// DialogTemplateWriter.
std::vector<BYTE> SettingsTemplate(bool extended, DWORD dialogStyle)
{
    const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | dialogStyle;
    if (!extended)
    {
        PlainWriter w(style, 205, 120, "Settings");
        for (const Item& i : kItems)
            w.Add(i.style, i.x, i.y, i.cx, i.cy, static_cast<WORD>(i.id), i.cls, i.text);
        return w.bytes_;
    }
    detail::DialogTemplateWriter w(style, 0, 0, 0, 205, 120, "Settings");
    for (const Item& i : kItems)
        w.AddItem(i.style, 0, i.x, i.y, i.cx, i.cy, static_cast<DWORD>(i.id), i.cls,
                  i.cls == 0 ? kFieldClass : "", i.text);
    return w.Bytes();
}

namespace
{

// Gives 0 when nothing has the focus. The id alone does not tell which dialog the control is in,
// so the nested dialog test compares window handles instead.
int FocusId()
{
    return GetDlgCtrlID(GetFocus());
}

// Checks the plain dialog in full against kItems, and then compares only the item widths with the
// extended one, since the two windows may stand at different places.
TEST_F(DialogTest, BothTemplateLayoutsBuildTheSameDialog)
{
    const HWND extended = Modeless(SettingsTemplate(true));
    const HWND plain = Modeless(SettingsTemplate(false));
    ASSERT_NE(extended, nullptr);
    ASSERT_NE(plain, nullptr);
    char title[32];
    GetWindowText(plain, title, sizeof title);
    EXPECT_STREQ(title, "Settings");
    for (const Item& item : kItems)
    {
        SCOPED_TRACE(item.text);
        const HWND a = GetDlgItem(extended, item.id);
        const HWND b = GetDlgItem(plain, item.id);
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        char cls[32];
        GetClassName(b, cls, sizeof cls);
        EXPECT_STREQ(cls, item.cls == 0x80 ? "Button" : item.cls == 0x82 ? "Static" : kFieldClass);
        char text[32];
        GetWindowText(b, text, sizeof text);
        EXPECT_STREQ(text, item.text);
        // WS_CHILD is expected although the table lacks it, because the dialog manager adds it to
        // every item. WS_VISIBLE is masked on both sides and so not compared.
        EXPECT_EQ(static_cast<DWORD>(GetWindowLong(b, GWL_STYLE)) & ~WS_VISIBLE,
                  (item.style | WS_CHILD) & ~WS_VISIBLE);
        // Placed in dialog units of the template's font.
        RECT expected{item.x, item.y, item.x + item.cx, item.y + item.cy};
        ASSERT_TRUE(MapDialogRect(plain, &expected));
        RECT ra{}, rb{};
        GetWindowRect(a, &ra);
        GetWindowRect(b, &rb);
        // GetWindowRect answers in screen coordinates and MapDialogRect in client ones;
        // subtracting the client origin makes them comparable.
        POINT origin{0, 0};
        ClientToScreen(plain, &origin);
        EXPECT_EQ(wintest::Edges(RECT{rb.left - origin.x, rb.top - origin.y, rb.right - origin.x,
                                      rb.bottom - origin.y}),
                  wintest::Edges(expected));
        EXPECT_EQ(ra.right - ra.left, rb.right - rb.left);
    }
}

TEST_F(DialogTest, DialogUnitsFollowTheTemplateFontAndTheSystemFace)
{
    const HWND dialog = Modeless(SettingsTemplate());
    ASSERT_NE(dialog, nullptr);
    // 8-point "MS Shell Dlg": the base units come from its letters and height.
    const auto font = reinterpret_cast<HFONT>(SendMessage(dialog, WM_GETFONT, 0, 0));
    ASSERT_NE(font, nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    SelectObject(dc, font);
    SIZE letters{};
    GetTextExtentPoint32A(dc, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", 52, &letters);
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    DeleteDC(dc);
    // The 52 letters' width divided by 26 is twice the average width, and the +1 rounds the
    // halving up. A width of 338 gives 13, then (13 + 1) / 2 = 7.
    const int baseX = (letters.cx / 26 + 1) / 2;
    // Four horizontal units make one base width and eight vertical units one base height, so this
    // rectangle maps to exactly the two base units.
    RECT r{0, 0, 4, 8};
    ASSERT_TRUE(MapDialogRect(dialog, &r));
    EXPECT_EQ(r.right, baseX);
    EXPECT_EQ(r.bottom, tm.tmHeight);
    // 400 units are 100 base widths; a mapping that rounded each unit separately would miss this.
    RECT big{0, 0, 400, 800};
    MapDialogRect(dialog, &big);
    EXPECT_EQ(big.right, 100 * baseX);

    const LONG units = GetDialogBaseUnits();
    EXPECT_GT(LOWORD(units), r.right) << "the System face is larger than 8-point text";
    EXPECT_EQ(HIWORD(units), 16) << "the System cell height";
    EXPECT_FALSE(MapDialogRect(owner, &r)) << "not a dialog";
}

TEST_F(DialogTest, TabAndShiftTabFollowTheTabStops)
{
    const HWND dialog = Modeless(SettingsTemplate(true, WS_VISIBLE));
    ASSERT_NE(dialog, nullptr);
    PumpDialog(dialog);
    ASSERT_EQ(FocusId(), kNameField) << "WM_INITDIALOG TRUE focuses the first tab stop";
    EXPECT_EQ(Field().selections, 1) << "a field's text is selected when focus reaches it";
    // Six Tabs make a full round: the last one wraps from kHelp back to the field where the round
    // began.
    std::vector<int> forward;
    for (int i = 0; i < 6; ++i)
    {
        test::KeyPress(VK_TAB);
        PumpDialog(dialog);
        forward.push_back(FocusId());
    }
    // The disabled button and the radios without WS_TABSTOP are passed over.
    EXPECT_EQ(forward, (std::vector<int>{kBold, kSmall, IDOK, IDCANCEL, kHelp, kNameField}));
    // Shift stays down until the pump has run, because the dialog looks at the key's state when it
    // handles the Tab. Going back from the first tab stop wraps to the last, kHelp.
    ShiftTabHoldingShift();
    PumpDialog(dialog);
    test::KeyUp(VK_SHIFT);
    EXPECT_EQ(FocusId(), kHelp);
    EXPECT_TRUE(Field().typed.empty()) << "Tab never reaches a control as a character";
    // Into a group of radio buttons, Tab goes to the checked one.
    CheckRadioButton(dialog, kSmall, kLarge, kLarge);
    // With TRUE as the last argument, wParam is the handle of the control to focus, not a
    // direction.
    SendMessage(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(dialog, kBold)), TRUE);
    test::KeyPress(VK_TAB);
    PumpDialog(dialog);
    // The template gives WS_TABSTOP to kSmall alone, yet the checked kLarge receives the focus.
    // The next Tab then leaves the group instead of visiting the other radios.
    EXPECT_EQ(FocusId(), kLarge);
    test::KeyPress(VK_TAB);
    PumpDialog(dialog);
    EXPECT_EQ(FocusId(), IDOK);
    // TRUE asks for the previous tab stop, which from the check box is the name field; the label
    // before it is no tab stop.
    EXPECT_EQ(GetNextDlgTabItem(dialog, GetDlgItem(dialog, kBold), TRUE),
              GetDlgItem(dialog, kNameField));
}

TEST_F(DialogTest, ArrowsMoveWithinTheGroupAndAutoRadioButtonsFollow)
{
    const HWND dialog = Modeless(SettingsTemplate(true, WS_VISIBLE));
    ASSERT_NE(dialog, nullptr);
    PumpDialog(dialog);
    SendMessage(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(dialog, kSmall)), TRUE);
    // Each step starts where the one before left the focus, so the order of the table matters: the
    // fourth step goes up from kSmall and wraps to kLarge.
    struct Step
    {
        int key;
        int focus;
        int checked;
    };
    const Step steps[] = {{VK_DOWN, kMedium, kMedium},
                          {VK_RIGHT, kLarge, kLarge},
                          {VK_DOWN, kSmall, kSmall}, // wraps within the group
                          {VK_UP, kLarge, kLarge},
                          {VK_LEFT, kMedium, kMedium}};
    for (const Step& s : steps)
    {
        SCOPED_TRACE(s.focus);
        Rec().commands.clear();
        test::KeyPress(s.key);
        PumpDialog(dialog);
        EXPECT_EQ(FocusId(), s.focus);
        for (int id : {kSmall, kMedium, kLarge})
            EXPECT_EQ(IsDlgButtonChecked(dialog, id), id == s.checked ? BST_CHECKED : BST_UNCHECKED);
        // Exactly one click per arrow key, from the button that gained the check; the button that
        // lost it reports nothing.
        EXPECT_EQ(Rec().commands, (std::vector<Command>{{s.checked, BN_CLICKED}}));
    }
    // The group box after kBold carries WS_GROUP and so ends the check box's group, leaving the
    // search nothing but kBold itself.
    EXPECT_EQ(GetNextDlgGroupItem(dialog, GetDlgItem(dialog, kBold), FALSE),
              GetDlgItem(dialog, kBold))
        << "alone in its group";
}

TEST_F(DialogTest, MnemonicsFocusAndPressTheirControls)
{
    const HWND dialog = Modeless(SettingsTemplate(true, WS_VISIBLE));
    ASSERT_NE(dialog, nullptr);
    PumpDialog(dialog);
    // The same dialog must last through all the cases, so no command may be left that ends it.
    Rec().endOn.clear();
    struct Case
    {
        const char* name;
        std::function<void()> keys;
        int focus;
        std::vector<Command> commands;
        std::string typed;
    };
    // The cases run on one dialog and build on each other's focus. Alt+B leaves the field for the
    // check box, and only there can a plain "l" act as a mnemonic; the unknown letter then finds
    // the focus still on kHelp.
    const std::vector<Case> cases = {
        {"a letter in a field that wants characters is typed",
         [] { test::TypeChar('b'); },
         kNameField,
         {},
         "b"},
        {"Alt with a letter presses the check box from a field", [] { AltKey('B'); }, kBold,
         {{kBold, BN_CLICKED}}, ""},
        {"a plain letter works where characters are not wanted", [] { test::TypeChar('l'); },
         kLarge, {{kLarge, BN_CLICKED}}, ""},
        {"a label hands the focus to the control after it", [] { AltKey('N'); }, kNameField, {},
         ""},
        {"a push button is pressed", [] { AltKey('H'); }, kHelp, {{kHelp, BN_CLICKED}}, ""},
        {"an unknown letter changes nothing", [] { AltKey('Z'); }, kHelp, {}, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Rec().commands.clear();
        Field().typed.clear();
        c.keys();
        PumpDialog(dialog);
        EXPECT_EQ(FocusId(), c.focus);
        EXPECT_EQ(Rec().commands, c.commands);
        EXPECT_EQ(Field().typed, c.typed);
    }
    // Later cases must not undo earlier ones: kBold was pressed once and kLarge once, so both are
    // still checked.
    EXPECT_EQ(IsDlgButtonChecked(dialog, kBold), BST_CHECKED);
    EXPECT_EQ(IsDlgButtonChecked(dialog, kLarge), BST_CHECKED);
}

TEST_F(DialogTest, EnterPressesTheDefaultOrFocusedButtonAndEscapeCancels)
{
    const HWND dialog = Modeless(SettingsTemplate(true, WS_VISIBLE));
    ASSERT_NE(dialog, nullptr);
    PumpDialog(dialog);
    Rec().endOn.clear();
    // The button type is a number in the low style bits, not a set of flags, so it has to be
    // masked out before comparing.
    auto buttonType = [&](int id)
    { return static_cast<DWORD>(GetWindowLong(GetDlgItem(dialog, id), GWL_STYLE)) & BS_TYPEMASK; };
    // The low word is the default button's id, the high word the mark that there is one.
    EXPECT_EQ(SendMessage(dialog, DM_GETDEFID, 0, 0), MAKELONG(IDOK, DC_HASDEFID));

    test::KeyPress(VK_RETURN);
    PumpDialog(dialog);
    EXPECT_EQ(Rec().commands, (std::vector<Command>{{IDOK, BN_CLICKED}})) << "from the field";

    // On a push button Enter presses that one, which looks like the default meanwhile.
    SendMessage(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(dialog, kHelp)), TRUE);
    EXPECT_EQ(buttonType(kHelp), BS_DEFPUSHBUTTON);
    EXPECT_EQ(buttonType(IDOK), BS_PUSHBUTTON);
    Rec().commands.clear();
    test::KeyPress(VK_RETURN);
    PumpDialog(dialog);
    EXPECT_EQ(Rec().commands, (std::vector<Command>{{kHelp, BN_CLICKED}}));

    // Back in the field the default button is the dialog's own again, as DM_SETDEFID sets it.
    SendMessage(dialog, DM_SETDEFID, IDCANCEL, 0);
    SendMessage(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(dialog, kNameField)),
                TRUE);
    EXPECT_EQ(buttonType(kHelp), BS_PUSHBUTTON);
    EXPECT_EQ(buttonType(IDCANCEL), BS_DEFPUSHBUTTON);
    Rec().commands.clear();
    test::KeyPress(VK_RETURN);
    test::KeyPress(VK_ESCAPE);
    PumpDialog(dialog);
    // The two equal entries have different sources: Enter presses the new default button, which is
    // Cancel, and Escape always means IDCANCEL.
    EXPECT_EQ(Rec().commands, (std::vector<Command>{{IDCANCEL, BN_CLICKED}, {IDCANCEL, BN_CLICKED}}));
    EXPECT_TRUE(Field().typed.empty());

    // An owner-drawn button with the focus stays owner-drawn.
    const HWND help = GetDlgItem(dialog, kHelp);
    // BS_OWNERDRAW occupies the same bits as the push button types, so giving the button the
    // default look would overwrite it. Both gaining and losing the focus are checked.
    SetWindowLong(help, GWL_STYLE,
                  (GetWindowLong(help, GWL_STYLE) & ~static_cast<LONG>(BS_TYPEMASK)) | static_cast<LONG>(BS_OWNERDRAW));
    SendMessage(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(help), TRUE);
    EXPECT_EQ(buttonType(kHelp), BS_OWNERDRAW);
    SendMessage(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(dialog, kNameField)), TRUE);
    EXPECT_EQ(buttonType(kHelp), BS_OWNERDRAW);
}

TEST_F(DialogTest, F1AsksForHelpWithTheControlAndThePointer)
{
    const HWND dialog = Modeless(SettingsTemplate(true, WS_VISIBLE));
    ASSERT_NE(dialog, nullptr);
    PumpDialog(dialog);
    SendMessage(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(dialog, kBold)), TRUE);
    // The pointer is put at a recognisable spot and pumped before F1, so that MousePos can be told
    // from a position derived from the control.
    test::MouseMove(321, 234);
    PumpDialog(dialog);
    test::KeyPress(VK_F1);
    PumpDialog(dialog);
    ASSERT_EQ(Rec().help.size(), 1u);
    EXPECT_EQ(Rec().help[0].iCtrlId, kBold);
    EXPECT_EQ(Rec().help[0].hItemHandle, GetDlgItem(dialog, kBold));
    EXPECT_EQ(Rec().help[0].iContextType, HELPINFO_WINDOW);
    EXPECT_EQ(Rec().help[0].MousePos.x, 321);
    EXPECT_EQ(Rec().help[0].MousePos.y, 234);
}

TEST_F(DialogTest, ModalDialogsRunOnInjectedKeysAndEndWithTheirValue)
{
    // A result of 1000 plus the id comes from a command that the dialog's procedure answered. The
    // unattended run gives the bare IDCANCEL, 2, which keeps it apart from a pressed Cancel, 1002.
    struct Case
    {
        const char* name;
        std::function<void()> keys;
        INT_PTR result;
    };
    const std::vector<Case> cases = {
        {"nobody answers: cancelled", nullptr, IDCANCEL},
        {"Enter presses the default button", [] { test::KeyPress(VK_RETURN); }, 1000 + IDOK},
        {"Escape", [] { test::KeyPress(VK_ESCAPE); }, 1000 + IDCANCEL},
        {"Tab to Cancel, then Enter",
         []
         {
             // Four Tabs from the field pass kBold, kSmall and IDOK and reach IDCANCEL, so Enter
             // presses Cancel and not the default OK.
             for (int i = 0; i < 4; ++i)
                 test::KeyPress(VK_TAB);
             test::KeyPress(VK_RETURN);
         },
         1000 + IDCANCEL},
        {"a mnemonic", [] { AltKey('H'); }, 1000 + kHelp},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // An empty function stands for the case in which nobody answers; calling it would throw,
        // hence the test.
        Rec().script = [&c](HWND) {
            if (c.keys)
                c.keys();
        };
        // Set to the failing value first, so the check below also fails if the run never records
        // the owner's state.
        Rec().ownerEnabledDuringRun = true;
        EXPECT_EQ(Modal(SettingsTemplate()), c.result);
        EXPECT_FALSE(Rec().ownerEnabledDuringRun) << "the owner is disabled while it runs";
        EXPECT_TRUE(IsWindowEnabled(owner));
        EXPECT_EQ(FindWindow("#32770", "Settings"), nullptr) << "the dialog is gone";
    }
}

// While a modal dialog runs its owner takes no input: clicks on the
// owner's client area and on its menu bar, and keys, reach the dialog or
// nothing; the dialog stays in front, active and with the focus. However
// the dialog ends, the owner comes back as it was before.
TEST_F(DialogTest, AModalDialogHoldsItsOwnerUntilItEnds)
{
    // The owner is made much larger than the dialog centred over it, so that its corner and its
    // menu bar stay uncovered for the clicks.
    ASSERT_TRUE(SetWindowPos(owner, nullptr, 0, 0, 900, 700, SWP_NOZORDER | SWP_NOACTIVATE));
    const HMENU bar = CreateMenu();
    const HMENU file = CreatePopupMenu();
    AppendMenu(file, MF_STRING, 501, "&New");
    AppendMenu(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), "&File");
    ASSERT_TRUE(SetMenu(owner, bar));
    // Covers the corner of the client area that gets clicked, so a click that leaked through would
    // show up in this child's log.
    const HWND inside = Child(owner, 7, 0, 0, 880, 600);
    ASSERT_NE(inside, nullptr);

    struct Case
    {
        const char* name;
        bool ownerDisabledBefore;
        bool closeBox; // else Escape
    };
    // The third case guards against simply enabling the owner at the end: one that was disabled
    // before must stay disabled.
    for (const Case& c : {Case{"Escape", false, false}, Case{"the close box", false, true},
                          Case{"Escape, the owner disabled before", true, false}})
    {
        SCOPED_TRACE(c.name);
        EnableWindow(owner, c.ownerDisabledBefore ? FALSE : TRUE);
        wintest::Log().clear();
        Field() = FieldLog{};
        bool active = false, focused = false, inFront = false;
        // Runs while the dialog is up, so it only notes what it sees in locals; the expectations
        // on them follow after Modal returns.
        Rec().script = [&](HWND dialog) {
            // Clicks beside the dialog: on the owner's client area and on
            // its menu's title; a letter typed.
            POINT client{5, 5};
            ClientToScreen(inside, &client);
            test::Click(client.x, client.y);
            POINT origin{0, 0};
            ClientToScreen(owner, &origin);
            // The menu bar lies directly above the client area, so half a menu height above the
            // client origin, and a little to the right, is on the "File" title.
            test::Click(origin.x + 12, origin.y - GetSystemMetrics(SM_CYMENU) / 2);
            test::KeyPress('F');
            PumpDialog(dialog);
            active = GetActiveWindow() == dialog;
            focused = GetFocus() != nullptr && GetAncestor(GetFocus(), GA_ROOT) == dialog;
            RECT r{};
            GetWindowRect(dialog, &r);
            // Asks which window is really on top at the dialog's centre; being active would not
            // prove that.
            inFront = GetAncestor(WindowFromPoint(POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}),
                                  GA_ROOT) == dialog;
            if (!c.closeBox)
            {
                test::KeyPress(VK_ESCAPE);
                return;
            }
            GetWindowRect(dialog, &r);
            POINT top{0, 0};
            ClientToScreen(dialog, &top);
            // Halfway between the window's top and its client area lies the caption: with tops at
            // 100 and 126 this is 113. The scan then goes left from the right edge until the hit
            // test answers HTCLOSE, so the test needs no knowledge of the caption's layout.
            const int y = (r.top + top.y) / 2;
            for (int x = r.right - 1; x > r.left; --x)
                if (SendMessage(dialog, WM_NCHITTEST, 0, MAKELPARAM(x, y)) == HTCLOSE)
                {
                    test::Click(x, y);
                    return;
                }
            ADD_FAILURE() << "no close box";
        };
        EXPECT_EQ(Modal(SettingsTemplate()), 1000 + IDCANCEL);
        EXPECT_TRUE(active) << "the dialog stays active";
        EXPECT_TRUE(focused) << "the dialog keeps the keyboard";
        EXPECT_TRUE(inFront) << "the dialog stays in front of its owner";
        // Neither the owner nor its child may see any of the client input; the next loop does the
        // same for the frame, where a click on the menu would arrive.
        for (const UINT m : {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_KEYDOWN, WM_CHAR})
        {
            EXPECT_TRUE(wintest::EntriesOf(inside, m).empty()) << "the owner's client took " << m;
            EXPECT_TRUE(wintest::EntriesOf(owner, m).empty()) << "the owner took " << m;
        }
        for (const UINT m : {WM_NCLBUTTONDOWN, WM_INITMENU, WM_COMMAND, WM_SYSCOMMAND})
            EXPECT_TRUE(wintest::EntriesOf(owner, m).empty()) << "the owner's frame took " << m;
        EXPECT_EQ(Field().typed, "f") << "the letter goes to the dialog's field";
        EXPECT_EQ(IsWindowEnabled(owner) != FALSE, !c.ownerDisabledBefore);
    }
    // The last case leaves the owner disabled.
    EnableWindow(owner, TRUE);
}

// The modal loop must stop at WM_QUIT, return 0 and enable the owner, but also put the message
// back with its exit code, or the program's outer loop would never learn that it should end.
TEST_F(DialogTest, QuitEndsAModalDialogAndStaysForTheMainLoop)
{
    Rec().script = [](HWND) { PostQuitMessage(7); };
    EXPECT_EQ(Modal(SettingsTemplate()), 0);
    EXPECT_TRUE(IsWindowEnabled(owner));
    MSG msg;
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wParam, 7u);
}

TEST_F(DialogTest, ChildDialogControlsJoinTheTabOrder)
{
    const HWND dialog = Modeless(SettingsTemplate(true, WS_VISIBLE));
    ASSERT_NE(dialog, nullptr);
    // DS_CONTROL makes this a page inside another dialog. Its extended style is given as 0, so the
    // WS_EX_CONTROLPARENT found below was added at creation.
    detail::DialogTemplateWriter page(WS_CHILD | WS_VISIBLE | DS_CONTROL, 0, 150, 7, 50, 40, "");
    page.AddItem(WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 0, 0, 0, 50, 10, 300, 0x80, "", "&Extra");
    const std::vector<BYTE>& bytes = page.Bytes();
    const HWND child = CreateDialogIndirectParam(
        nullptr, DialogTemplateBlock(bytes.data(), bytes.size()), dialog, RecordingDlgProc, 0);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(GetParent(child), dialog);
    EXPECT_TRUE(GetWindowLong(child, GWL_EXSTYLE) & WS_EX_CONTROLPARENT);
    PumpDialog(dialog);
    // kHelp is the outer dialog's last tab stop. Without the page Tab would wrap to the name
    // field; with it the page's check box comes next.
    SendMessage(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(dialog, kHelp)), TRUE);
    test::KeyPress(VK_TAB);
    PumpDialog(dialog);
    EXPECT_EQ(GetFocus(), GetDlgItem(child, 300));
    // Mnemonics are searched across the nesting in both directions: first from inside the page to
    // the outer check box, then from there back into the page.
    AltKey('B');
    PumpDialog(dialog);
    EXPECT_EQ(FocusId(), kBold);
    AltKey('E');
    PumpDialog(dialog);
    EXPECT_EQ(IsDlgButtonChecked(child, 300), BST_CHECKED);
}

// Each damaged template must fail in both ways of creating a dialog: a null window from the
// modeless call, and -1 from the modal one, which must not leave the owner disabled.
TEST_F(DialogTest, TemplatesThatRunPastTheirBlockAreRefused)
{
    const std::vector<BYTE> good = SettingsTemplate();
    const std::vector<BYTE> plain = SettingsTemplate(false);
    struct Case
    {
        const char* name;
        std::vector<BYTE> bytes;
        size_t size;
    };
    std::vector<BYTE> moreItems = good;
    // In the extended header the count follows the version, signature, help id and two styles: 2 +
    // 2 + 4 + 4 + 4 = 16. Raising its low byte announces a twelfth item where the block has ended.
    moreItems[16] = static_cast<BYTE>(moreItems[16] + 1); // the item count
    // The title starts at byte 30, after the 26-byte header and the empty menu and class fields.
    // Cutting at 40 leaves five letters of "Settings" and no terminating zero.
    std::vector<BYTE> noTerminator(good.begin(), good.begin() + 40);
    std::vector<BYTE> extraData = good;
    // The last item's creation-data count, claiming bytes that are not there.
    extraData[extraData.size() - 2] = 0x40;
    const std::vector<Case> cases = {
        {"an item count beyond the items", moreItems, moreItems.size()},
        {"the title runs to the end", noTerminator, noTerminator.size()},
        {"cut inside the last item", good, good.size() - 5},
        {"creation data past the end", extraData, extraData.size()},
        {"a plain template cut short", plain, plain.size() - 3},
        {"too short for a header", good, 10},
        {"empty", good, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CreateDialogIndirectParam(nullptr, DialogTemplateBlock(c.bytes.data(), c.size),
                                            owner, RecordingDlgProc, 0),
                  nullptr);
        EXPECT_EQ(DialogBoxIndirectParam(nullptr, DialogTemplateBlock(c.bytes.data(), c.size), owner,
                                         RecordingDlgProc, 0),
                  -1);
        EXPECT_TRUE(IsWindowEnabled(owner));
    }
    EXPECT_EQ(DialogBoxIndirectParam(nullptr, DialogTemplateBlock(), owner, RecordingDlgProc, 0), -1);
    // A template in a global block is bounded by the block.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, good.size());
    ASSERT_NE(block, nullptr);
    // A moveable block's handle is not its address, so the bytes are copied through GlobalLock.
    std::copy(good.begin(), good.end(), static_cast<BYTE*>(GlobalLock(block)));
    GlobalUnlock(block);
    const HWND fromBlock = CreateDialogIndirectParam(nullptr, DialogTemplateBlock::FromGlobal(block),
                                                     owner, RecordingDlgProc, 0);
    EXPECT_NE(fromBlock, nullptr);
    DestroyWindow(fromBlock);
    GlobalFree(block);
}

// What DataProc saw in WM_CREATE; seen tells a control that was never created from one that got no
// data.
struct Created
{
    std::vector<BYTE> data;
    bool seen = false;
};
// A window procedure has no parameter for the test's own object, so the two share this static. The
// test resets it before creating the dialog.
Created& CreatedData()
{
    static Created c;
    return c;
}

// The creation parameter points to a little-endian size word followed by that many bytes: 3, 0, 7,
// 8, 9 yields {7, 8, 9}. The size is put together from single bytes, so the pointer needs no
// alignment. A null pointer leaves the data empty.
LRESULT DataProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_CREATE)
    {
        const auto* cs = reinterpret_cast<const CREATESTRUCT*>(lParam);
        CreatedData().seen = true;
        if (const auto* p = static_cast<const BYTE*>(cs->lpCreateParams))
        {
            const size_t size = static_cast<size_t>(p[0] | (p[1] << 8));
            CreatedData().data.assign(p + 2, p + 2 + size);
        }
    }
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

LRESULT OwnDialogClassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return DefDlgProc(hwnd, msg, wParam, lParam);
}

TEST_F(DialogTest, ItemsGetTheirIconNumberCreationDataAndDialogClass)
{
    WNDCLASSEX wc;
    wc.lpfnWndProc = DataProc;
    wc.lpszClassName = "TestData";
    ASSERT_TRUE(wintest::EnsureClass(wc));
    wc.lpfnWndProc = OwnDialogClassProc;
    // DefDlgProc keeps its state in the window's extra bytes, so a dialog class must reserve
    // DLGWINDOWEXTRA of them. The third class differs from the second only in its name and in
    // reserving none.
    wc.cbWndExtra = DLGWINDOWEXTRA;
    wc.lpszClassName = "OwnDialogClass";
    ASSERT_TRUE(wintest::EnsureClass(wc));
    wc.cbWndExtra = 0;
    wc.lpszClassName = "SmallDlgClass1";
    ASSERT_TRUE(wintest::EnsureClass(wc));

    CreatedData() = Created{};
    detail::DialogTemplateWriter w(WS_POPUP | WS_CAPTION, 0, 0, 0, 100, 60, "Items");
    w.AddItem(WS_VISIBLE | SS_ICON, 0, 4, 4, 10, 10, 1, 0x82, "", "", 32515);
    w.AddItem(WS_VISIBLE, 0, 4, 30, 40, 10, 2, 0, "TestData", "", 0, {7, 8, 9});
    std::vector<BYTE> bytes = w.Bytes();
    const HWND dialog = Modeless(bytes);
    ASSERT_NE(dialog, nullptr);
    // The item's number, 32515, is the value of IDI_EXCLAMATION. System icons are shared, so
    // loading it again gives the same handle.
    EXPECT_EQ(SendDlgItemMessage(dialog, 1, STM_GETICON, 0, 0),
              reinterpret_cast<LRESULT>(LoadIcon(nullptr, IDI_EXCLAMATION)));
    // Starts non-empty, so that the empty result must have been written by the call.
    char text[8] = "x";
    GetDlgItemText(dialog, 1, text, sizeof text);
    EXPECT_STREQ(text, "") << "the number is not shown as text";
    ASSERT_TRUE(CreatedData().seen);
    EXPECT_EQ(CreatedData().data, (std::vector<BYTE>{7, 8, 9}));

    // The dialog's own class from the template, which must hold the dialog's data.
    auto withClass = [&](const char* cls)
    {
        std::vector<BYTE> b = bytes;
        // The class field follows the menu field (2 bytes) after the 26-byte header.
        std::vector<BYTE> name;
        for (const char* p = cls; *p; ++p)
        {
            name.push_back(static_cast<BYTE>(*p));
            name.push_back(0);
        }
        name.push_back(0);
        name.push_back(0);
        // The standard class is a single zero word at bytes 28 and 29, which the name replaces.
        // Both names have 14 letters, so 30 bytes take the place of 2 and everything after moves
        // by 28, a multiple of 4.
        b.erase(b.begin() + 28, b.begin() + 30);
        b.insert(b.begin() + 28, name.begin(), name.end());
        return b;
    };
    // Names of an even length keep the items on their 4-byte boundaries.
    const HWND own = Modeless(withClass("OwnDialogClass"));
    ASSERT_NE(own, nullptr);
    char cls[32];
    GetClassName(own, cls, sizeof cls);
    EXPECT_STREQ(cls, "OwnDialogClass");
    EXPECT_NE(GetDlgItem(own, 2), nullptr);
    EXPECT_EQ(Modeless(withClass("SmallDlgClass1")), nullptr) << "no room for the dialog's data";
}

TEST_F(DialogTest, ItemHelpersReadAndWriteControlsById)
{
    const HWND dialog = Modeless(SettingsTemplate());
    ASSERT_NE(dialog, nullptr);
    struct Case
    {
        const char* text;
        BOOL isSigned;
        UINT value;
        BOOL translated;
    };
    // The pairs around the limits matter most: 4294967295 is the largest unsigned value and one
    // more fails, while 2147483648 fails as signed although its negative still fits. Spaces around
    // the number are accepted, trailing letters are not.
    const Case cases[] = {
        {"42", FALSE, 42, TRUE},          {"  17  ", TRUE, 17, TRUE},
        {"-5", TRUE, static_cast<UINT>(-5), TRUE}, {"-5", FALSE, 0, FALSE},
        {"12a", TRUE, 0, FALSE},          {"", TRUE, 0, FALSE},
        {"4294967295", FALSE, 4294967295u, TRUE}, {"4294967296", FALSE, 0, FALSE},
        {"2147483648", TRUE, 0, FALSE},   {"-2147483648", TRUE, 0x80000000u, TRUE},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        ASSERT_TRUE(SetDlgItemText(dialog, kNameField, c.text));
        // Neither TRUE nor FALSE, so a call that leaves the flag unwritten fails the comparison.
        BOOL translated = 2;
        EXPECT_EQ(GetDlgItemInt(dialog, kNameField, &translated, c.isSigned), c.value);
        EXPECT_EQ(translated, c.translated);
    }
    SetDlgItemInt(dialog, kNameField, static_cast<UINT>(-12), TRUE);
    char text[16];
    EXPECT_EQ(GetDlgItemText(dialog, kNameField, text, sizeof text), 3u);
    EXPECT_STREQ(text, "-12");
    // The buffer still holds "-12" here; a missing control must empty it as well as return 0.
    EXPECT_EQ(GetDlgItemText(dialog, 999, text, sizeof text), 0u);
    EXPECT_STREQ(text, "");

    CheckRadioButton(dialog, kSmall, kLarge, kMedium);
    EXPECT_EQ(IsDlgButtonChecked(dialog, kSmall), BST_UNCHECKED);
    EXPECT_EQ(IsDlgButtonChecked(dialog, kMedium), BST_CHECKED);
    CheckDlgButton(dialog, kBold, BST_CHECKED);
    EXPECT_EQ(SendDlgItemMessage(dialog, kBold, BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_FALSE(CheckDlgButton(dialog, 999, BST_CHECKED));
}

TEST_F(DialogTest, TheProcedureAnswersThroughMsgResultAndColoursThroughItsBrush)
{
    // Static, because a lambda that captures nothing can use it and still convert to a plain
    // DLGPROC.
    static HBRUSH ownBrush = nullptr;
    ownBrush = CreateSolidBrush(RGB(10, 20, 30));
    const DLGPROC proc = [](HWND dialog, UINT msg, WPARAM, LPARAM) -> INT_PTR
    {
        if (msg == WM_GETDLGCODE)
        {
            // TRUE only says that the message was handled; the value for the sender goes through
            // DWLP_MSGRESULT. SendMessage must therefore give 1234, not 1.
            SetWindowLongPtr(dialog, DWLP_MSGRESULT, 1234);
            return TRUE;
        }
        // The colour messages are an exception to that rule: the procedure's return value is
        // itself the answer, here the brush.
        if (msg == WM_CTLCOLORSTATIC)
            return reinterpret_cast<INT_PTR>(ownBrush);
        return msg == WM_INITDIALOG ? TRUE : FALSE;
    };
    const std::vector<BYTE> bytes = SettingsTemplate();
    const HWND dialog = CreateDialogIndirectParam(
        nullptr, DialogTemplateBlock(bytes.data(), bytes.size()), owner, proc, 0);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(SendMessage(dialog, WM_GETDLGCODE, 0, 0), 1234);
    HDC dc = GetDC(dialog);
    EXPECT_EQ(SendMessage(dialog, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), 0),
              reinterpret_cast<LRESULT>(ownBrush));
    // The default colours come from the dialog's own handling when the procedure declines.
    EXPECT_EQ(SendMessage(dialog, WM_CTLCOLORBTN, reinterpret_cast<WPARAM>(dc), 0),
              reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE)));
    ReleaseDC(dialog, dc);
    // The dialog goes first, as its procedure hands out the brush for as long as the window lives.
    DestroyWindow(dialog);
    DeleteObject(ownBrush);
}

// A dialog whose template gives no place opens centred over its owner; a
// place the template gives stays relative to the owner's client area, a
// centred style centres on the work area, and every dialog stays on it.
TEST_F(DialogTest, ADialogWithoutAPlaceIsCentredOverItsOwner)
{
    RECT work{};
    ASSERT_TRUE(SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0));
    // A place of 0, 0 counts as none given. The last case puts the owner so near the corner that a
    // centred dialog would hang off the work area.
    const struct
    {
        const char* name;
        POINT ownerAt;
        short x, y;
        DWORD style;
    } cases[] = {
        {"no place", {100, 100}, 0, 0, 0},
        {"no place, the owner elsewhere", {700, 500}, 0, 0, 0},
        {"a place of its own", {100, 100}, 10, 20, 0},
        {"centred on the screen", {100, 100}, 0, 0, DS_CENTER},
        {"no place, the owner at the screen's edge", {work.right - 120, work.bottom - 80}, 0, 0, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(SetWindowPos(owner, nullptr, c.ownerAt.x, c.ownerAt.y, 400, 300,
                                 SWP_NOZORDER | SWP_NOACTIVATE));
        detail::DialogTemplateWriter writer(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME |
                                                c.style,
                                            0, c.x, c.y, 160, 90, "Placed");
        const std::vector<BYTE> bytes = writer.Bytes();
        const HWND dialog = Modeless(bytes);
        ASSERT_NE(dialog, nullptr);
        RECT d{}, o{};
        GetWindowRect(dialog, &d);
        GetWindowRect(owner, &o);
        // The expected place is worked out from the real window size, since the frame and the font
        // decide how many pixels 160 by 90 units take.
        const int width = d.right - d.left, height = d.bottom - d.top;
        POINT want{};
        if (c.style & DS_CENTER)
            want = {work.left + (work.right - work.left - width) / 2,
                    work.top + (work.bottom - work.top - height) / 2};
        else if (c.x == 0 && c.y == 0)
            want = {o.left + (o.right - o.left - width) / 2, o.top + (o.bottom - o.top - height) / 2};
        else
        {
            RECT offset{c.x, c.y, 0, 0};
            MapDialogRect(dialog, &offset);
            POINT client{0, 0};
            ClientToScreen(owner, &client);
            RECT frame{0, 0, 0, 0};
            // Adjusting an empty rectangle yields negative left and top values, the frame's
            // thickness. The template places the dialog's client area, so adding them gives the
            // outer corner that GetWindowRect reports.
            AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLong(dialog, GWL_STYLE)), FALSE,
                               static_cast<DWORD>(GetWindowLong(dialog, GWL_EXSTYLE)));
            want = {client.x + offset.left + frame.left, client.y + offset.top + frame.top};
        }
        // Limits the place to the work area. With the owner's left edge at work.right - 120 and a
        // width of 400, the centre falls at work.right + 80, so the dialog is pulled back to
        // work.right - width. The outer max lets the left and top edges win if the dialog does not
        // fit.
        want.x = std::max<LONG>(work.left, std::min<LONG>(want.x, work.right - width));
        want.y = std::max<LONG>(work.top, std::min<LONG>(want.y, work.bottom - height));
        EXPECT_EQ(d.left, want.x);
        EXPECT_EQ(d.top, want.y);
        EXPECT_GE(d.left, work.left);
        EXPECT_LE(d.right, work.right);
        EXPECT_LE(d.bottom, work.bottom);
        DestroyWindow(dialog);
    }
}

} // namespace
} // namespace dialogtest
