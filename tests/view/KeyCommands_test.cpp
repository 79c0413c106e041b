// The key table: its rows and contexts, the lookup of a key press by the
// modifiers, the meant object, the focus and the main tool, translated
// letters, and the F10 list of key commands.
#include "model/ObjectTypes.h"
#include "render/SelectionGrip.h"
#include "shell/KeyLetters.h"
#include "view/KeyCommands.h"
#include "view/PaletteDefinitions.h"
#include "view/ScoreView.h"
#include "win/input.h"
#include "win/menu.h"
#include "win/messages.h"
#include "win/window.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace
{

// Checks how a key press becomes a command number and how those commands are listed as text. The
// fixture sets up what a lookup depends on: modifiers held through simulated input, an object
// meant by hover or by focus, and the selected main tool. Lookup then asks the view for a row and
// returns its command, or 0 when none fits. The objects are stubs that carry only a type number,
// which is what the cases vary. The tool and the translated letters are global, so TearDown puts
// them back for the next test.
class TypedObject final : public ScoreObject
{
  public:
    explicit TypedObject(std::uint32_t type) : ScoreObject(type) {}
    int IsHidden() override { return 0; }
    int Assign(ScoreObject*) override { return 0; }
    AnchoredPosition* Anchor() override { return nullptr; }
};

constexpr int kNothing = 0;
constexpr int kPointer = kPointerButton;
constexpr int kNotes = kNotesButton;
constexpr int kStaff = kStaffToolsButton;

class KeyCommandsTest : public testing::Test
{
  protected:
    // Windowing is reset before and after each test, so that no key state or message passes
    // between these tests and others.
    void SetUp() override { win::test::ResetWindowing(); }

    void TearDown() override
    {
        // Some tests leave a key held when they end, so the keys go up here.
        Release();
        gMainTool.selected = kPointer;
        gKeyLetters = KeyLetters{};
        win::test::ResetWindowing();
    }

    // The hovered object's type (0 none), or with focused the engaged focus.
    void Mean(std::uint32_t type, bool focused)
    {
        // Hover and focus are both cleared first, so that a case in a loop can't inherit the
        // object of the one before.
        view.hoverShown = 0;
        view.hoverGrip = view.focusGrip = nullptr;
        view.dragging = 0;
        if (!type)
            return;
        // The vectors own the objects and grips while the view holds plain pointers. As each one
        // is allocated separately, those pointers stay valid when a vector grows.
        objects.emplace_back(std::make_unique<TypedObject>(type));
        grips.emplace_back(std::make_unique<SelectionGrip>());
        grips.back()->object = objects.back().get();
        if (focused)
        {
            // A focus counts as engaged here only with dragging set as well, just as a hovered
            // grip is paired with hoverShown.
            view.focusGrip = grips.back().get();
            view.dragging = 1;
        }
        else
        {
            view.hoverGrip = grips.back().get();
            view.hoverShown = 1;
        }
    }

    void Hold(const std::vector<int>& keys)
    {
        for (int k : keys)
            win::test::KeyDown(k);
        // Remembered so that Release can let the same keys up again.
        held = keys;
        Drain();
    }

    void Release()
    {
        for (int k : held)
            win::test::KeyUp(k);
        held.clear();
        Drain();
    }

    static void Drain()
    {
        win::MSG m;
        // Takes only keyboard messages off the queue. On Windows a thread's key state follows the
        // key messages it has read, so this brings the state up to date before a lookup.
        while (win::PeekMessage(&m, nullptr, win::WM_KEYFIRST, win::WM_KEYLAST, win::PM_REMOVE))
        {
        }
    }

    // The default lParam of 1 is a fresh press: repeat count 1 and the previous-state bit 30
    // clear.
    int Lookup(int key, win::LPARAM lParam = 1)
    {
        KeyBinding row{};
        // The row is read only when the lookup reports a hit, so 0 stands for no command.
        return ScoreView::LookupKeyCommand(&view, lParam, key, &row) ? row.command : 0;
    }

    ScoreView view{nullptr};
    std::vector<std::unique_ptr<TypedObject>> objects;
    std::vector<std::unique_ptr<SelectionGrip>> grips;
    std::vector<int> held;
};

TEST(KeyTable, HoldsItsRowsWithTheContextsGivenAndByTheRule)
{
    const KeyBinding* table = KeyBindings();
    std::set<int> commands;
    for (int i = 0; i < keys::kKeyBindingCount; ++i)
    {
        commands.insert(table[i].command);
        // The flags of a row must leave the top bit clear.
        EXPECT_EQ(table[i].flags & 0x80, 0) << "row " << i;
    }
    // This counts distinct commands, not rows. Several keys may share one, as C, Insert and Delete
    // do with 57634 in the cases below.
    EXPECT_EQ(commands.size(), 171u);

    struct Case
    {
        int key;
        std::uint8_t flags;
        std::uint8_t type;
        std::uint16_t command;
        std::uint8_t tools;
    };
    // A key may have several rows told apart by flags and type: Space gives 42131 with type 29 and
    // 42212 with type 65.
    const Case cases[] = {
        {win::VK_LEFT, 0x5F, 65, 40030, 0xFF},
        {win::VK_RETURN, 0x5F, 65, 40034, 0xFF},
        {'J', 0x0F, 65, 40037, 0xFF},
        {win::VK_SPACE, 0x0D, 29, 42131, 0xFF},
        {win::VK_SPACE, 0x0A, 65, 42212, 0xFF},
        {win::VK_ESCAPE, 0x0F, 65, 42129, 0xFF},
        {win::VK_INSERT, 0x0A, 65, 42157, 0x21},
        {win::VK_DELETE, 0x0A, 65, 42158, 0x21},
        {win::VK_DELETE, 0x47, 65, 57634, 0x21},
        {win::VK_INSERT, 0x17, 54, 57634, 0xFF},
        {win::VK_INSERT, 0x45, 54, 57637, 0xFF},
        {win::VK_INSERT, 0x4B, 65, 57637, 0xFF},
        {win::VK_DELETE, 0x0F, 54, 57632, 0xFF},
        {win::VK_DELETE, 0x0D, 65, 57632, 0xFF},
        {'W', 0x0A, 65, 42217, 0x01},
        {'R', 0x0A, 65, 42215, 0x01},
        {'1', 0x0F, 65, 42022, 0xFF},
        {'8', 0x5F, 65, 42029, 0xFF},
        {'C', 0x1F, 65, 57634, 0xFF},
        {'C', 0x0D, 13, 42111, 0xFF},
        {win::VK_HOME, 0x0D, 65, 42103, 0xFF},
        {win::VK_HOME, 0x0F, 65, 40145, 0xFF},
        {win::VK_UP, 0x0D, 65, 42147, 0xFF},
        {'D', 0x1D, 65, 42104, 0xFF},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "key " << c.key << " command " << c.command);
        bool found = false;
        // A row must match in all five fields but may stand anywhere in the table. The effect of
        // row order is left to the lookup tests.
        for (int i = 0; i < keys::kKeyBindingCount && !found; ++i)
            found = table[i].key == c.key && table[i].flags == c.flags && table[i].type == c.type &&
                    table[i].command == c.command && table[i].tools == c.tools;
        EXPECT_TRUE(found);
    }
}

// Runs each press in a full context of modifiers, meant object and tool. When several rows could
// fit, the earliest one decides, so moving rows in the table can change these results.
TEST_F(KeyCommandsTest, AKeyPressFindsTheFirstRowOfItsContext)
{
    struct Case
    {
        const char* name;
        std::vector<int> held;
        std::uint32_t type;
        bool focused;
        int tool;
        int key;
        int command;
    };
    const int ctrl = win::VK_CONTROL, shift = win::VK_SHIFT, alt = win::VK_MENU;
    // The key 2 shows the contexts at work: 42023 with nothing meant, 42170 over a beam group
    // (type 29), 42163 there with Alt, and 42023 again with Shift+Ctrl. Hover and focus differ
    // too: Ctrl+Ins finds 57634 on a focused marquee but nothing on a hovered one.
    const Case cases[] = {
        {"Space with nothing meant", {}, kNothing, false, kPointer, win::VK_SPACE, 42212},
        {"Space over a beam group", {}, 29, false, kPointer, win::VK_SPACE, 42131},
        {"Space on a focused text", {}, 6, true, kPointer, win::VK_SPACE, 42101},
        {"Ctrl+C with nothing", {ctrl}, kNothing, false, kPointer, 'C', 57634},
        {"Ctrl+C over a beam group", {ctrl}, 29, false, kNotes, 'C', 57634},
        {"Ctrl+C on the marquee", {ctrl}, 54, true, kStaff, 'C', 57634},
        {"Ctrl+C over a slur", {ctrl}, 4, false, 3, 'C', 57634},
        {"C over a beam group", {}, 29, false, kPointer, 'C', 40160},
        {"C over a rest", {}, 45, false, kPointer, 'C', 40160},
        {"C on the marquee", {}, 54, true, kPointer, 'C', 40160},
        {"C on a staff", {}, 13, true, kPointer, 'C', 42111},
        {"C over a slur", {}, 4, false, kPointer, 'C', 0},
        {"C with nothing", {}, kNothing, false, kPointer, 'C', 0},
        {"Shift alone with Notes", {shift}, 29, false, kNotes, shift, 0},
        {"Shift alone with the Pointer", {shift}, 29, false, kPointer, shift, 42103},
        {"2 with nothing", {}, kNothing, false, kPointer, '2', 42023},
        {"2 over a beam group", {}, 29, false, kPointer, '2', 42170},
        {"Alt+2 over a beam group", {alt}, 29, false, kPointer, '2', 42163},
        {"Shift+Ctrl+2 over a beam group", {shift, ctrl}, 29, false, kPointer, '2', 42023},
        {"W with Notes", {}, kNothing, false, kNotes, 'W', 42217},
        {"W with the Pointer", {}, kNothing, false, kPointer, 'W', 0},
        {"Ins with the Pointer", {}, kNothing, false, kPointer, win::VK_INSERT, 42157},
        {"Ins with Staff Tools", {}, kNothing, false, kStaff, win::VK_INSERT, 0},
        {"Del on the marquee", {}, 54, true, kNotes, win::VK_DELETE, 57632},
        {"Del over a slur", {}, 4, false, kPointer, win::VK_DELETE, 57632},
        {"Del with Notes", {}, kNothing, false, kNotes, win::VK_DELETE, 42158},
        {"Ctrl+Ins on the marquee", {ctrl}, 54, true, kPointer, win::VK_INSERT, 57634},
        {"Ctrl+Ins over the marquee", {ctrl}, 54, false, kPointer, win::VK_INSERT, 0},
        {"Home with nothing", {}, kNothing, false, kPointer, win::VK_HOME, 40145},
        {"Home over a slur", {}, 4, false, kPointer, win::VK_HOME, 42103},
        {"[187] over a text line", {}, 18, false, kPointer, 187, 40220},
        {"F10 after the list", {}, kNothing, false, kPointer, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Hold(c.held);
        Mean(c.type, c.focused);
        gMainTool.selected = static_cast<std::uint8_t>(c.tool);
        EXPECT_EQ(Lookup(c.key), c.command);
        // The modifiers go up at the end of each pass, or they would still be down for the next
        // case.
        Release();
    }
}

TEST_F(KeyCommandsTest, AnAutoRepeatedShiftIsNoKey)
{
    Hold({win::VK_SHIFT});
    Mean(29, false);
    EXPECT_EQ(Lookup(win::VK_SHIFT, 1), 42103);
    // Bit 30 of a key message's lParam tells that the key was down already, which marks an
    // auto-repeat. A held Shift must therefore not run its command again and again.
    EXPECT_EQ(Lookup(win::VK_SHIFT, 1 | (1 << 30)), 0);
}

TEST_F(KeyCommandsTest, TranslatedLettersGoBackToTheEnglishOnes)
{
    // In the cases below the first three letters, G, Z and M, stand for F, S and L. The help
    // letter is kept apart from this set.
    std::strcpy(gKeyLetters.set, "GZMBKYUP");
    gKeyLetters.help = 'V';
    struct Case
    {
        int key;
        std::uint32_t type;
        int tool;
        int command;
    };
    const Case cases[] = {
        {'G', 7, kPointer, 40352},  // G stands for F: Flip on a hairpin
        {'F', 7, kPointer, 40352},  // F itself is no translation
        {'Z', 13, kPointer, 42112}, // Z stands for S: Solo on a staff
        {'V', 0, kNotes, 42218},    // V stands for H: an eighth with Notes
        {'M', 29, kPointer, 40163}, // M stands for L: Legato
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(static_cast<char>(c.key));
        // Only the staff (type 13) is focused. The other types are hovered, and type 0 leaves
        // nothing meant.
        Mean(c.type, c.type == 13);
        gMainTool.selected = static_cast<std::uint8_t>(c.tool);
        EXPECT_EQ(Lookup(c.key), c.command);
    }
    // The counter-check: with the translation cleared the same G finds nothing, so the hit above
    // came from the translation and not from a row of its own.
    gKeyLetters = KeyLetters{};
    Mean(7, false);
    EXPECT_EQ(Lookup('G'), 0) << "without the translation G has no row for a hairpin";
}

// A key gets a word or a character in parentheses if it has a name, and otherwise its decimal code
// in square brackets, as with 187 and 0.
TEST_F(KeyCommandsTest, KeyNamesFollowTheirTable)
{
    const std::pair<int, const char*> cases[] = {
        {8, "Backspace"}, {32, "Space"}, {107, "(+)"},   {221, "(])"},
        {'Q', "(Q)"},     {'7', "(7)"},  {187, "[187]"}, {0, "[0]"},
    };
    for (const auto& [key, name] : cases)
    {
        char text[16];
        KeyName(key, text, sizeof text);
        EXPECT_STREQ(text, name) << key;
    }
}

TEST_F(KeyCommandsTest, MenuItemTextsAreFoundDepthFirst)
{
    win::HMENU top = win::CreateMenu();
    win::HMENU sub = win::CreatePopupMenu();
    win::AppendMenu(sub, win::MF_STRING, 7, "&Inner\tX");
    // The submenu comes first and holds an item with the same id 7 as the later Outer item. The
    // search must go down into it before moving on, so Inner is found.
    win::AppendMenu(top, win::MF_POPUP, reinterpret_cast<win::UINT_PTR>(sub), "Sub");
    win::AppendMenu(top, win::MF_STRING, 7, "Outer");
    win::AppendMenu(top, win::MF_STRING, 8, "Eight");
    char text[80] = "";
    EXPECT_EQ(FindMenuItemText(top, 7, text, sizeof text), 1);
    // The text comes back raw, with its ampersand and tab still in it.
    EXPECT_STREQ(text, "&Inner\tX");
    EXPECT_EQ(FindMenuItemText(top, 8, text, sizeof text), 1);
    EXPECT_STREQ(text, "Eight");
    EXPECT_EQ(FindMenuItemText(top, 9, text, sizeof text), 0);
    // Destroying a menu destroys its submenus too, so sub needs no call of its own.
    win::DestroyMenu(top);
}

TEST_F(KeyCommandsTest, F10ListsTheBeamGroupsKeysUnderItsName)
{
    Mean(29, false);
    gMainTool.selected = kPointer;
    char text[keys::kHintSize + 1];
    BuildKeyCommandsHint(&view, text, sizeof text);
    const std::string hint = text;
    // The title stands between two form feeds. Searching backwards from position 0 can only match
    // there, which makes this a prefix test.
    ASSERT_EQ(hint.rfind("\fKey Commands - Beamed group\f", 0), 0u) << hint;
    const std::string body = hint.substr(std::strlen("\fKey Commands - Beamed group\f"));
    std::vector<std::string> lines;
    // Splits at newlines and keeps empty pieces, so a trailing newline would give an extra empty
    // line and upset the count below.
    for (std::size_t at = 0; at <= body.size();)
    {
        const std::size_t end = body.find('\n', at);
        lines.push_back(body.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    ASSERT_EQ(lines.size(), 32u) << "the list stops after 32 lines";
    // The beam group's Tab rows, the rows for any object (Ctrl+Return Edit,
    // Shift Reset, whose key is named Shift already), then Toggle Beam.
    const char* const keysOfLines[] = {
        "Ctrl + Tab", "Shift + Ctrl + Tab", "Shift + Tab", "Tab", "Ctrl + Return", "Shift", "Space",
        "Home"};
    // The command name is padded to 32 columns and the key's name starts right after, at index 32.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(lines[i].substr(32), keysOfLines[i]) << i;
    EXPECT_EQ(lines[6].substr(0, 12), "Toggle Beam ");
    for (const std::string& line : lines)
    {
        SCOPED_TRACE(line);
        // More than 32 characters means that a key name follows the padded command name. The next
        // checks make sure that the menu text's ampersand and tab are gone.
        EXPECT_GT(line.size(), 32u);
        EXPECT_EQ(line.find('&'), std::string::npos);
        EXPECT_EQ(line.find('\t'), std::string::npos);
        EXPECT_NE(line.back(), ' ');
    }

    // Clearing hoverShown is enough, even though hoverGrip still points to the object.
    view.hoverShown = 0;
    BuildKeyCommandsHint(&view, text, sizeof text);
    EXPECT_STREQ(text, "") << "nothing meant, nothing shown";
}

} // namespace
