// The program's own compiled resources, as the program module carries them.
#include "resources/ResourceText.h"
#include "resources/resource.h"
#include "shell/UserInterfaceServices.h"

#include "win/gdi.h"
#include "win/menu.h"
#include "win/resource.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace win;

namespace
{

// A null name gives the running executable, so the tests see the resources linked into the test
// program itself.
HMODULE Program()
{
    return GetModuleHandle(nullptr);
}

// The position counts separators too. A text is cut at 255 characters, and the cleared buffer
// gives an empty string for an item without text.
std::string ItemText(HMENU menu, int position)
{
    char text[256] = {};
    GetMenuString(menu, static_cast<UINT>(position), text, sizeof text, MF_BYPOSITION);
    return text;
}

// The first command of a popup, looking through nested popups.
UINT FirstCommand(HMENU popup)
{
    // An item that opens a popup reports 0xFFFFFFFF and a separator 0. Both are passed over, so
    // the result is the first plain command on this level, or 0 if it has none.
    for (int i = 0; i < GetMenuItemCount(popup); ++i)
    {
        const UINT id = GetMenuItemID(popup, i);
        if (id != 0xFFFFFFFFu && id != 0)
            return id;
    }
    return 0;
}

const char* const kMenus[] = {"CHILDMENU", "FRAMEMENU", "POPUPMENUS",
                              "CHORDMAINT", "CHORDPOPUP", "MIDIMAPMAINT"};

// Ties the order of the popups to fixed positions. A popup inserted or moved in the menu script
// shifts those after it, and the cases here show which ones no longer start with the command
// expected of them.
TEST(ProgramMenus, PopupsSitWhereTheFrameLooksForThem)
{
    struct Case
    {
        const char* menu;
        int position;
        UINT firstCommand;
    };
    // The frame finds each popup by its first command and position.
    const Case cases[] = {
        {"CHILDMENU", 0, 57600}, {"CHILDMENU", 1, 57643}, {"CHILDMENU", 2, 40131},
        {"CHILDMENU", 3, 40199}, {"CHILDMENU", 4, 40220}, {"CHILDMENU", 5, 40158},
        {"CHILDMENU", 6, 40170}, {"CHILDMENU", 7, 57648}, {"CHILDMENU", 8, 57666},
        {"CHILDMENU", 9, 41000}, {"FRAMEMENU", 0, 57600}, {"FRAMEMENU", 2, 41000},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.menu) + " " + std::to_string(c.position));
        HMENU menu = LoadMenu(Program(), c.menu);
        ASSERT_NE(menu, nullptr);
        HMENU popup = GetSubMenu(menu, c.position);
        ASSERT_NE(popup, nullptr);
        EXPECT_EQ(FirstCommand(popup), c.firstCommand);
        // Destroying the menu destroys its popups with it, so the handle from GetSubMenu is not
        // freed on its own.
        DestroyMenu(menu);
    }
    HMENU child = LoadMenu(Program(), "CHILDMENU");
    ASSERT_NE(child, nullptr);
    // The ten popups are positions 0 to 9 in the cases above; an eleventh added at the end would
    // pass those cases and fail here.
    EXPECT_EQ(GetMenuItemCount(child), 10);
    HMENU edit = GetSubMenu(child, 1);
    // Position 12 is counted from zero with separators included, so a separator added higher up in
    // the Edit menu moves it as well.
    HMENU pasteSpecial = GetSubMenu(edit, 12);
    ASSERT_NE(pasteSpecial, nullptr) << "Paste Special is the Edit menu's item 12";
    EXPECT_EQ(FirstCommand(pasteSpecial), 40117u);
    HMENU midi = GetSubMenu(child, 6);
    EXPECT_EQ(ItemText(midi, 0), "Show Mi&xer") << "as string 1075 names it";
    DestroyMenu(child);
}

// POPUPMENUS is a container: each top item is itself a popup, and the item's text is the name by
// which it is told here. The list below asks only that its names be there, so a further popup does
// not fail the test.
TEST(ProgramMenus, PopupMenusHoldOneSubMenuPerKindOfObject)
{
    HMENU menus = LoadMenu(Program(), "POPUPMENUS");
    ASSERT_NE(menus, nullptr);
    std::set<std::string> names;
    for (int i = 0; i < GetMenuItemCount(menus); ++i)
    {
        EXPECT_NE(GetSubMenu(menus, i), nullptr);
        names.insert(ItemText(menus, i));
    }
    for (const char* name : {"SLURMENU", "TEXTBOXMENU", "HAIRPINMENU", "LINEMENU", "GRAPHICMENU",
                             "STAFFMENU", "MIDIMSGMENU", "TEXTMENU", "ACCIMENU", "NOTEMENU",
                             "RESTMENU", "TUPLETMENU", "GUIDEMENU", "MARQUEEMENU", "BARLINEMENU",
                             "PAGEMENU", "IMAGEMENU"})
        EXPECT_EQ(names.count(name), 1u) << name;
    DestroyMenu(menus);
}

// Checks one level of a menu and the levels below it.
void CheckMnemonics(HMENU menu, const std::string& path)
{
    // The map is new for each level, because a letter need only be unique among the items shown
    // together. A popup may use a letter that its parent uses too.
    std::map<char, std::string> seen;
    for (int i = 0; i < GetMenuItemCount(menu); ++i)
    {
        const std::string text = ItemText(menu, i);
        // The part after the tab is the key hint, which carries no mnemonic. Without a tab, find
        // gives npos and substr takes the whole text.
        const std::string label = text.substr(0, text.find('\t'));
        const size_t amp = label.find('&');
        if (amp != std::string::npos && amp + 1 < label.size())
        {
            const char key = static_cast<char>(std::tolower(static_cast<unsigned char>(label[amp + 1])));
            // The message, and with it seen[key], is evaluated only when the check fails, at which
            // point the letter is already in the map. The lookup therefore adds no empty entry.
            EXPECT_EQ(seen.count(key), 0u)
                << path << ": \"" << label << "\" and \"" << seen[key] << "\" share &" << key;
            // The later label replaces the earlier one, so a third item on the same letter is
            // reported against the second.
            seen[key] = label;
        }
        // Recursing with the longer path lets a failure say where the popup sits, as in "FRAMEMENU
        // > " and the label of the item that opens it.
        if (HMENU sub = GetSubMenu(menu, i))
            CheckMnemonics(sub, path + " > " + label);
    }
}

// The walk starts at the top level of each menu, so the titles on the menu bar are held to the
// same rule as the items in the popups.
TEST(ProgramMenus, MnemonicsAreUniqueInEveryPopup)
{
    for (const char* name : kMenus)
    {
        HMENU menu = LoadMenu(Program(), name);
        ASSERT_NE(menu, nullptr) << name;
        CheckMnemonics(menu, name);
        DestroyMenu(menu);
    }
}

// One pairing of a key with a command. A key may stand in several entries, so a search has to go
// through the whole table and not stop at the first entry for that key.
struct KeyCommand
{
    // Compared letter for letter with what NormalHint and ResourceText::KeyName give, so a new
    // entry must use their spelling, such as "Ctrl+Shift+Ins".
    const char* key; // as a menu hint shows it
    UINT command;
};

// The view's key commands (transcribed from its key table) that the menus
// name: a key may act through more than one command depending on what has
// the focus, so every pair is listed.
const KeyCommand kViewKeys[] = {
    {"Del", 57632},        {"Del", 42158},        {"Shift+Del", 57634},  {"Ctrl+Del", 42125},
    {"Ins", 42105},        {"Ins", 42157},        {"Shift+Ins", 57637},  {"Ctrl+Ins", 57634},
    {"Ctrl+Shift+Ins", 40216}, {"Home", 42103},   {"Home", 40145},       {"Ctrl+Home", 42140},
    {"Ctrl+PgUp", 42137},  {"Ctrl+PgDn", 42136},  {"PgUp", 42132},       {"PgDn", 42133},
    {"Esc", 42129},        {"Z", 42130},          {"Ctrl+Z", 57643},     {"Ctrl+Y", 57644},
    {"Ctrl+X", 57635},     {"Ctrl+C", 57634},     {"Ctrl+V", 57637},     {"Ctrl+N", 57600},
    {"Ctrl+O", 57601},     {"Ctrl+S", 57603},     {"Ctrl+P", 57607},     {"Ctrl+W", 40350},
    {"Ctrl+F", 42050},     {"F", 40352},          {"H", 42102},          {"F3", 42045},
    {"Shift+F3", 57652},   {"Shift+F4", 57651},   {"F5", 40131},         {"Shift+F5", 57650},
    {"Ctrl+F6", 57680},    {"Shift+F6", 57681},   {"Ctrl++", 42210},     {"Ctrl+-", 42211},
    {"Space", 42212},      {"Ctrl+Q", 40131},     {"Ctrl+R", 40131},
    // Keys of one kind of focused object.
    {"D", 42110},          {"M", 42109},          {"A", 40351},          {"C", 42111},
    {"P", 42114},          {"S", 42112},          {"M", 42113},          {"B", 40222},
    {"I", 40223},          {"U", 40224},          {"G", 40226},          {"+", 40220},
    {"-", 40221},          {"T", 42267},          {"S", 40162},          {"L", 40163},
    {"E", 40353},          {"Ctrl+E", 42202},     {"X", 40452},          {"]", 42126},
    {"[", 42127},          {"D", 42201},          {"T", 42204},          {"Space", 42131},
    {"+", 42206},          {"-", 42207},          {".", 42224},          {",", 42225},
    {"B", 42194},          {"D", 42195},          {"E", 42196},          {"L", 42197},
    {"R", 42198},          {"S", 42199},          {"T", 42213},          {"X", 42193},
    {".", 42279},          {"End", 42138},        {"V", 42203},
};

// Quoted menu texts whose hint names another key than the one that acts:
// "Move Voice\t(M)" is bound to V.
const KeyCommand kQuotedClashes[] = {{"M", 42203}};

// "(SPACE)" -> "Space", "(F)" -> "F", "Ctrl+(+)" -> "Ctrl++".
std::string NormalHint(std::string hint)
{
    // Needs at least one character between the parentheses, so "()" stays as it is.
    if (hint.size() > 2 && hint.front() == '(' && hint.back() == ')')
        hint = hint.substr(1, hint.size() - 2);
    // Comes after the parentheses are gone, so that "(SPACE)" and "SPACE" both end as "Space".
    if (hint == "SPACE")
        hint = "Space";
    // Drops parentheses around the last key of a combination. In "Ctrl+(+)" the match is at 4 and
    // the size is 8: the first piece is "Ctrl+", the second starts at 6 and is 8 - 4 - 3 = 1
    // character long, which gives "Ctrl++".
    const size_t paren = hint.find("+(");
    if (paren != std::string::npos && hint.back() == ')')
        hint = hint.substr(0, paren + 1) + hint.substr(paren + 2, hint.size() - paren - 3);
    return hint;
}

// Reads the accelerator table from its resource bytes, so that the flags and keys can be turned
// into names. The result is empty when the resource is not found; the accelerator test below
// checks for that first.
std::vector<ResourceText::AccelItem> Zentacc()
{
    HRSRC r = FindResource(Program(), "Zentacc", RT_ACCELERATOR);
    if (r == nullptr)
        return {};
    return ResourceText::AcceleratorItems(
        static_cast<const BYTE*>(LockResource(LoadResource(Program(), r))), SizeofResource(Program(), r));
}

// Gathers the hints that name no acting key instead of failing at the first, so that the caller
// can show them all in one message. Each entry gives the path, the item's text and its command.
void CheckHints(HMENU menu, const std::string& path, std::vector<std::string>* problems)
{
    const auto accelerators = Zentacc();
    for (int i = 0; i < GetMenuItemCount(menu); ++i)
    {
        const std::string text = ItemText(menu, i);
        // An item that opens a popup has no command of its own to compare, so only the items below
        // it are checked.
        if (HMENU sub = GetSubMenu(menu, i))
        {
            CheckHints(sub, path + " > " + text, problems);
            continue;
        }
        const size_t tab = text.find('\t');
        if (tab == std::string::npos)
            continue;
        const std::string hint = NormalHint(text.substr(tab + 1));
        const UINT command = GetMenuItemID(menu, i);
        // Key and command must agree within one entry. "Del" beside command 57632 or 42158 is
        // accepted through the view's table, while "Del" beside 42125 finds no entry there, as
        // that command belongs to "Ctrl+Del".
        bool acts = false;
        for (const auto& a : accelerators)
            acts = acts || (ResourceText::KeyName(a.flags, a.key) == hint && a.command == command);
        for (const KeyCommand& k : kViewKeys)
            acts = acts || (hint == k.key && k.command == command);
        // The listed exceptions are let through as exact pairs, so the same key beside another
        // command is still reported.
        for (const KeyCommand& k : kQuotedClashes)
            acts = acts || (hint == k.key && k.command == command);
        if (!acts)
            problems->push_back(path + ": \"" + text + "\" " + std::to_string(command));
    }
}

TEST(ProgramMenus, KeyHintsNameTheKeysThatAct)
{
    std::vector<std::string> problems;
    for (const char* name : {"CHILDMENU", "FRAMEMENU", "POPUPMENUS"})
    {
        HMENU menu = LoadMenu(Program(), name);
        ASSERT_NE(menu, nullptr);
        CheckHints(menu, name, &problems);
        DestroyMenu(menu);
    }
    EXPECT_TRUE(problems.empty()) << ::testing::PrintToString(problems);
}

// Compares the accelerator table with the view's key table and with itself, so that a key pressed
// in the view does not mean one command in one table and a different one in the other.
TEST(ProgramAccelerators, ZentaccTakesNoKeyFromAnotherCommand)
{
    const auto accelerators = Zentacc();
    ASSERT_FALSE(accelerators.empty());
    std::set<std::string> keys;
    for (const auto& a : accelerators)
    {
        const std::string key = ResourceText::KeyName(a.flags, a.key);
        SCOPED_TRACE(key);
        // The entry must hold a virtual key code and not a character code.
        EXPECT_TRUE(a.flags & FVIRTKEY);
        EXPECT_TRUE(keys.insert(key).second) << "listed twice";
        for (const KeyCommand& k : kViewKeys)
        {
            // A key in both tables must have the same command in each. As every entry of the
            // view's table is compared, a key listed there with two commands, such as "Home" with
            // 42103 and 40145, cannot be in the accelerator table at all without failing.
            if (key == k.key)
            {
                EXPECT_EQ(a.command, k.command) << "the view gives this key another command";
            }
        }
    }
    // The tool-bar keys the tool tips name.
    for (const char* key : {"Ctrl+N", "Ctrl+O", "Ctrl+S", "Ctrl+P", "Ctrl+X", "Ctrl+C", "Ctrl+V",
                            "Ctrl+Shift+Ins", "F5", "Ctrl+F6"})
        EXPECT_EQ(keys.count(key), 1u) << key;
    EXPECT_EQ(keys.count("Del"), 0u) << "Del acts through the view's key table";
    HACCEL table = LoadAccelerators(Program(), "Zentacc");
    ASSERT_NE(table, nullptr);
    // With no destination buffer the call returns the number of entries. The loaded table is thus
    // checked against the count parsed from the resource bytes.
    EXPECT_EQ(CopyAcceleratorTable(table, nullptr, 0), static_cast<int>(accelerators.size()));
    DestroyAcceleratorTable(table);
}

TEST(ProgramStrings, TextsAsQuoted)
{
    struct Case
    {
        int id;
        const char* text;
    };
    // The texts are compared character for character, so a changed wording in the resources has to
    // be changed here too. String 607 is a single space with length 1, which sets it apart from a
    // missing string with length 0.
    const Case cases[] = {
        {2, "Velmora"},
        {150, "Piano, Acoustic Grand"},
        {151, "Piano, Bright Acoustic"},
        {190, "Strings, Violin"},
        {277, "Gunshot"},
        {278, "%s\n %s"},
        {824, "Set clefs.  Click in a measure"},
        {1341, "PROGRAM IS TERMINATING!.\n%s? %s"},
        {1544, "Not enought memory to continue importing NIFF file."},
        {1626, "Unable to locate font %s."},
        {1653, "Switch to Page Mode (Ctrl+W)"},
        {1703, "Voice 1 (Up-stems I)"},
        {607, " "},
        {622, "9-5"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.id);
        char text[256];
        EXPECT_EQ(LoadUiString(c.id, text, sizeof text), static_cast<int>(std::strlen(c.text)));
        EXPECT_STREQ(text, c.text);
    }
    // The buffer starts with a text in it, so the check shows that a missing id clears the buffer
    // and does not just leave it alone.
    char text[8] = "x";
    EXPECT_EQ(LoadUiString(64999, text, sizeof text), 0) << "a missing id is empty";
    EXPECT_STREQ(text, "");
    std::set<std::string> programs;
    // The ids 150 to 277 are 277 - 150 + 1 = 128 strings. The set drops repeats, so a name used
    // twice makes it smaller than 128 even though each id has a text.
    for (int id = 150; id <= 277; ++id)
    {
        char name[64];
        EXPECT_GT(LoadUiString(id, name, sizeof name), 0) << id;
        programs.insert(name);
    }
    EXPECT_EQ(programs.size(), 128u) << "128 distinct program names";
    for (int id = 901; id <= 907; ++id)
    {
        char line[256];
        EXPECT_GT(LoadUiString(id, line, sizeof line), 0) << id;
    }
}

TEST(ProgramStrings, ToolTipsAndStatusTextsFitTheirFields)
{
    // The tool-tip strings of the frame's tool bars: 80-byte fields.
    for (int id : {1595, 1645, 1573, 1650, 1467, 1594, 1537, 1506, 1646, 1536, 1555,
                   1620, 1596, 1435, 1427, 1428, 1570, 1422, 1020, 1021, 1022, 1023,
                   1024, 1591, 1709, 79,   1608, 1494, 1474, 1317, 1538, 1670, 1671,
                   1557, 1624, 1406, 1501, 1696, 1485, 1546, 1641, 1507, 1470, 1534})
    {
        // The buffer is larger than the field on purpose. With 80 bytes here a long text would be
        // cut to 79 characters and pass the limit below.
        char text[256];
        const int n = LoadUiString(id, text, sizeof text);
        EXPECT_GT(n, 0) << id;
        // At most 79 characters, which leaves the last of the 80 bytes for the terminating zero.
        EXPECT_LT(n, 80) << id;
    }
    // Status texts: 127 characters.
    for (int id : {824, 825, 826, 1010, 1035, 1044, 1066, 1153, 1313, 1314})
    {
        char text[256];
        const int n = LoadUiString(id, text, sizeof text);
        EXPECT_GT(n, 0) << id;
        // Here the limit is given in characters, so a text of exactly 127 passes.
        EXPECT_LE(n, 127) << id;
    }
}

// A decoded image. The pixels lie row by row, one word each with the alpha in the top byte. The
// hot spot stays at -1 for images that are not cursors.
struct Png
{
    int width = 0, height = 0, hotX = -1, hotY = -1;
    std::vector<std::uint32_t> argb;
};

// Returns false when the resource is not there or its data cannot be decoded. The type is compared
// as a pointer below, which works because RT_CURSOR is a number held in a pointer; callers must
// pass that constant and not a string.
bool LoadPng(LPCSTR type, WORD id, Png* png)
{
    HRSRC r = FindResource(Program(), MAKEINTRESOURCE(id), type);
    if (r == nullptr)
        return false;
    const auto* data = static_cast<const BYTE*>(LockResource(LoadResource(Program(), r)));
    DWORD size = SizeofResource(Program(), r);
    if (type == RT_CURSOR)
    {
        // A cursor resource starts with its hot spot, x and then y, as two 16-bit numbers with the
        // low byte first: the bytes 2, 0, 29, 0 mean (2, 29). These four bytes are stepped over
        // and taken off the size, as the decoder expects the image data to begin at once.
        png->hotX = data[0] | (data[1] << 8);
        png->hotY = data[2] | (data[3] << 8);
        data += 4;
        size -= 4;
    }
    return detail::DecodePng(data, size, &png->width, &png->height, &png->argb);
}

// Lists the numeric ids of one resource type in the program. Resources with a text name are left
// out, as they have no number to return.
std::vector<WORD> Ids(LPCSTR type)
{
    std::vector<WORD> ids;
    EnumResourceNames(
        Program(), type,
        [](HMODULE, LPCSTR, LPSTR name, LONG_PTR param) -> BOOL {
            if (IS_INTRESOURCE(name))
                reinterpret_cast<std::vector<WORD>*>(param)->push_back(
                    static_cast<WORD>(reinterpret_cast<ULONG_PTR>(name)));
            return TRUE;
        },
        reinterpret_cast<LONG_PTR>(&ids));
    return ids;
}

TEST(ProgramImages, CursorHotSpotsLieOnTheirImage)
{
    const std::vector<WORD> ids = Ids(RT_CURSOR);
    ASSERT_FALSE(ids.empty());
    for (WORD id : ids)
    {
        SCOPED_TRACE(id);
        Png png;
        ASSERT_TRUE(LoadPng(RT_CURSOR, id, &png));
        // The mirror comparison at the end of this test counts on these 32 by 32 pixels.
        EXPECT_EQ(png.width, 32);
        EXPECT_EQ(png.height, 32);
        ASSERT_GE(png.hotX, 0);
        ASSERT_LT(png.hotX, png.width);
        ASSERT_LT(png.hotY, png.height);
        // The pixels above come from the raw resource; this shows that the ordinary loader takes
        // the same cursor.
        EXPECT_NE(LoadCursor(Program(), MAKEINTRESOURCE(id)), nullptr);
        // Something is drawn within two pixels of the hot spot.
        bool inked = false;
        // Looks at the 5 by 5 pixels around the hot spot and wants one that is more than half
        // opaque. The bounds test comes before the pixel is read and cuts the square at the edges:
        // a hot spot at (0, 0) leaves 9 pixels to look at.
        for (int y = png.hotY - 2; y <= png.hotY + 2; ++y)
            for (int x = png.hotX - 2; x <= png.hotX + 2; ++x)
                if (x >= 0 && y >= 0 && x < png.width && y < png.height &&
                    (png.argb[static_cast<size_t>(y) * png.width + x] >> 24) > 128)
                    inked = true;
        EXPECT_TRUE(inked) << "the hot spot points at the drawing";
    }
    // The pen's tip is its hot spot, and 385 is its mirror image.
    Png pen, mirror;
    ASSERT_TRUE(LoadPng(RT_CURSOR, IDCUR_PEN, &pen));
    ASSERT_TRUE(LoadPng(RT_CURSOR, IDCUR_PEN_MIRROR, &mirror));
    // Column below 4 and row above 27 place the tip in the lower left corner of the 32 by 32
    // image.
    EXPECT_LT(pen.hotX, 4);
    EXPECT_GT(pen.hotY, 27);
    // Mirroring turns column x into width - 1 - x, so a tip in column 2 of 32 lands in column 29.
    // The row does not change.
    EXPECT_EQ(mirror.hotX, pen.width - 1 - pen.hotX);
    EXPECT_EQ(mirror.hotY, pen.hotY);
    int differing = 0;
    // Compares each pixel of the pen with the one at column 31 - x of the mirror image. Only
    // opaque against clear counts; colours may differ.
    for (int y = 0; y < pen.height; ++y)
        for (int x = 0; x < pen.width; ++x)
            if ((pen.argb[static_cast<size_t>(y) * 32 + x] >> 24 > 128) !=
                (mirror.argb[static_cast<size_t>(y) * 32 + (31 - x)] >> 24 > 128))
                ++differing;
    // Allows up to 39 of the 1024 pixels to differ, so the mirror image need not be exact at its
    // edges.
    EXPECT_LT(differing, 40) << "385 mirrors 383";
}

// Takes the names from the header's text at run time, so a newly defined cursor, icon or bitmap is
// checked without a change here.
TEST(ProgramImages, EveryNamedImageLoads)
{
    std::ifstream header(std::string(VELMORA_SOURCE_DIR) + "/resources/resource.h");
    ASSERT_TRUE(header.good());
    // Group 1 is the prefix, which picks the loader below, and group 2 the number. The pattern
    // wants single spaces and a decimal number, so a define has to be written that way to be
    // picked up.
    const std::regex define(R"(^#define (IDCUR|IDI|IDB)_\w+ (\d+))");
    std::string line;
    int checked = 0;
    while (std::getline(header, line))
    {
        std::smatch m;
        if (!std::regex_search(line, m, define))
            continue;
        SCOPED_TRACE(line);
        const WORD id = static_cast<WORD>(std::stoi(m[2]));
        if (m[1] == "IDCUR")
            EXPECT_NE(LoadCursor(Program(), MAKEINTRESOURCE(id)), nullptr);
        else if (m[1] == "IDI")
            EXPECT_NE(LoadIcon(Program(), MAKEINTRESOURCE(id)), nullptr);
        else
        {
            // A loaded bitmap belongs to the caller and is deleted. LoadCursor and LoadIcon give
            // shared handles, which are not destroyed.
            HBITMAP bitmap = LoadBitmap(Program(), MAKEINTRESOURCE(id));
            EXPECT_NE(bitmap, nullptr);
            DeleteObject(bitmap);
        }
        ++checked;
    }
    // Fails if the header is laid out so that the pattern no longer finds a define, instead of
    // passing with nothing checked.
    EXPECT_GT(checked, 0);
    // Strips sized for their cells: 18 note heads of 36 pixels, page icons 17
    // apart, six page arrows of 10.
    Png png;
    ASSERT_TRUE(LoadPng(RT_BITMAP, IDB_NOTE_HEADS, &png));
    EXPECT_EQ(png.width, 18 * 36);
    ASSERT_TRUE(LoadPng(RT_BITMAP, IDB_PAGE_ICONS, &png));
    EXPECT_EQ(png.width, 14 * 17);
    ASSERT_TRUE(LoadPng(RT_BITMAP, IDB_PAGE_ARROWS, &png));
    EXPECT_EQ(png.width, 6 * 10);
}

// Reads the program's sources as text and reports loader calls that pass a literal number for
// which the header has a name. With 383 named IDCUR_PEN, a call with MAKEINTRESOURCE(383) is
// listed, while MAKEINTRESOURCE(IDCUR_PEN) does not match because the pattern wants digits.
TEST(ProgramResources, NoLoaderIsCalledWithABareNumberThatHasAName)
{
    // Numbers the header names.
    std::ifstream header(std::string(VELMORA_SOURCE_DIR) + "/resources/resource.h");
    std::map<std::string, std::string> named; // "383" -> "IDCUR_PEN"
    const std::regex define(R"(^#define ((IDCUR|IDI|IDB)_\w+) (\d+))");
    std::string line;
    while (std::getline(header, line))
    {
        std::smatch m;
        // The groups are numbered differently from the test above: 1 is the whole name and 3 the
        // number. Where two names share a number, the one later in the header is kept and
        // suggested.
        if (std::regex_search(line, m, define))
            named[m[3]] = m[1];
    }
    ASSERT_FALSE(named.empty());
    // The part before MAKEINTRESOURCE may span line breaks but not a semicolon, so a call split
    // over several lines is found and the match cannot run on into the next statement. Group 2 is
    // the number.
    const std::regex call(
        R"(Load(Cursor|Icon|Bitmap|Image)A?\s*\([^;]*?MAKEINTRESOURCEA?\s*\(\s*(\d+)\s*\))");
    std::vector<std::string> problems;
    for (const char* dir : {"model", "shell", "render", "view", "notes", "signs", "text", "midi",
                            "interchange", "dictionary", "setup"})
    {
        const std::filesystem::path root = std::filesystem::path(VELMORA_SOURCE_DIR) / dir;
        // The directory iterator throws on a path that does not exist, so an absent directory is
        // passed over.
        if (!std::filesystem::exists(root))
            continue;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        {
            if (entry.path().extension() != ".cpp" && entry.path().extension() != ".h")
                continue;
            std::ifstream in(entry.path());
            std::stringstream text;
            text << in.rdbuf();
            // The whole file is searched as one string so that calls over several lines can match.
            // It needs a variable of its own, because the regex iterator keeps pointing into it
            // throughout the loop.
            const std::string source = text.str();
            for (std::sregex_iterator it(source.begin(), source.end(), call), end; it != end; ++it)
                if (named.count((*it)[2]))
                    problems.push_back(entry.path().string() + ": " + (*it)[0].str() + " (use " +
                                       named[(*it)[2]] + ")");
        }
    }
    EXPECT_TRUE(problems.empty()) << ::testing::PrintToString(problems);
}

} // namespace

namespace
{

// Runs the built tool through the shell and compares its output line by line, so the tool has to
// be built before this test runs.
TEST(ResourceTool, ListsOneLinePerResource)
{
    const std::string command = std::string(VELMORA_BINARY_DIR) + "/bin/resource_tool --list";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::set<std::string> lines;
    char line[1024];
    // A line longer than the buffer would arrive in pieces and go into the set as several entries,
    // none equal to the whole line.
    while (std::fgets(line, sizeof line, pipe) != nullptr)
    {
        std::string text(line);
        if (!text.empty() && text.back() == '\n')
            text.pop_back();
        lines.insert(text);
    }
    // The output is read to its end before the pipe is closed. A status other than 0 means that
    // the tool failed, and its lines are then not looked at.
    ASSERT_EQ(::pclose(pipe), 0);
    // A sample of the listing, not all of it. String 278 holds a line break, which the tool writes
    // as a backslash and an n, so that the resource stays on one line.
    for (const char* expected :
         {"MENU CHILDMENU", "MENU FRAMEMENU", "MENU POPUPMENUS", "ACCEL Zentacc Ctrl+N 57600",
          "ACCEL Zentacc Ctrl+Shift+Ins 40216", "STRING 1626 \"Unable to locate font %s.\"",
          "STRING 150 \"Piano, Acoustic Grand\"", "STRING 277 \"Gunshot\"",
          "STRING 278 \"%s\\n %s\"", "CURSOR 383", "ICON 403", "BITMAP 90"})
        EXPECT_EQ(lines.count(expected), 1u) << expected;
}

} // namespace

namespace
{

// Goes through the types one by one, because the same id may be used by resources of different
// types, such as a cursor and an icon.
TEST(ProgramResources, EachIdOrNameIsUsedOncePerType)
{
    for (WORD type : {1, 2, 3, 4, 5, 6, 9})
    {
        SCOPED_TRACE(type);
        std::vector<std::string> names;
        EnumResourceNames(
            Program(), MAKEINTRESOURCE(type),
            [](HMODULE, LPCSTR, LPSTR name, LONG_PTR param) -> BOOL {
                std::string key = IS_INTRESOURCE(name)
                                      ? "#" + std::to_string(reinterpret_cast<ULONG_PTR>(name))
                                      : std::string(name);
                // Resource names are looked up without regard to case, so two names that differ
                // only in case count as one here.
                for (char& c : key)
                    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                reinterpret_cast<std::vector<std::string>*>(param)->push_back(key);
                return TRUE;
            },
            reinterpret_cast<LONG_PTR>(&names));
        const std::set<std::string> unique(names.begin(), names.end());
        // The set drops repeats, so it is smaller than the list as soon as one name occurs twice.
        EXPECT_EQ(unique.size(), names.size());
    }
}

} // namespace

namespace
{

TEST(ProgramResources, MissingOnesGiveTheDocumentedFailureAndAreReported)
{
    // The result is dropped: this clears what earlier lookups left behind, so that the list
    // compared at the end holds only those made here.
    test::TakeMissingResources();
    // The order of these lookups is the order of the list expected at the end, where each entry is
    // the type number and then the name or id. The ids 9996 to 9999 have to stay unused in the
    // program's resources.
    EXPECT_EQ(LoadMenu(Program(), "NOSUCHMENU"), nullptr);
    EXPECT_EQ(LoadAccelerators(Program(), MAKEINTRESOURCE(9999)), nullptr);
    EXPECT_EQ(LoadCursor(Program(), MAKEINTRESOURCE(9998)), nullptr);
    EXPECT_EQ(FindResource(Program(), MAKEINTRESOURCE(9997), RT_DIALOG), nullptr);
    char text[16] = "x";
    EXPECT_EQ(LoadString(Program(), 9996, text, sizeof text), 0);
    EXPECT_STREQ(text, "");
    // Taken here, so this test does not fail for them; a string is not listed.
    EXPECT_EQ(test::TakeMissingResources(),
              (std::vector<std::string>{"4 NOSUCHMENU", "9 9999", "1 9998", "5 9997"}));
}

} // namespace
