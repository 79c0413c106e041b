// Every dialog template of the program lays its controls inside the dialog,
// without one covering another, and gives each mnemonic once. The checks are
// shown to work on small dialogs of the test's own first.
#include "ResourceCompiler.h"
#include "tests/DialogChecks.h"
#include "tests/DialogTemplateReader.h"

#include "win/resource.h"

#include <gtest/gtest.h>

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <string>
#include <vector>

using namespace win;

namespace
{

using test_templates::Control;
using test_templates::Dialog;
using test_templates::ReadTemplate;

using test_dialogs::kButton;
using test_dialogs::kComboBox;
using test_dialogs::kStatic;
using test_dialogs::LayoutProblems;

// Gives one entry for each control whose mnemonic letter an earlier control already holds. The map
// keeps the first holder, so three controls on one letter give two entries, both naming the first.
// An empty result means no clash.
std::vector<std::string> MnemonicClashes(const Dialog& d)
{
    std::vector<std::string> out;
    std::map<char, std::string> seen;
    for (const Control& c : d.controls)
    {
        // The bound is written as i + 1 so that an empty text does not wrap the unsigned size, and
        // so that text[i + 1] below exists. An ampersand at the very end of a text is therefore no
        // mnemonic.
        for (size_t i = 0; i + 1 < c.text.size(); ++i)
        {
            if (c.text[i] != '&')
                continue;
            // A doubled ampersand is drawn as one and marks nothing. Its second half is stepped
            // over too, or it would be read as the start of a mnemonic: in "Tom && &Jerry" the
            // pair at 4 and 5 is passed and the ampersand at 7 gives j.
            if (c.text[i + 1] == '&')
            {
                ++i;
                continue;
            }
            // Lower case makes "&Size" and "&snap" clash. The inner cast is needed because tolower
            // is undefined for the negative values a plain char may hold.
            const char key = static_cast<char>(std::tolower(static_cast<unsigned char>(c.text[i + 1])));
            if (seen.count(key))
                out.push_back("\"" + seen[key] + "\" and \"" + c.text + "\"");
            else
                seen[key] = c.text;
            break;
        }
    }
    return out;
}

// Wraps the given control statements in a dialog of 100 by 60 units and reads the compiled
// template back. END follows the body directly, so the last statement must bring its own newline.
// A failed compile or read marks the test as failed but still returns the Dialog as far as it was
// filled.
Dialog CompileDialog(const std::string& body)
{
    rc::Compiler compiler;
    Dialog d;
    const std::string script = "1 DIALOGEX 0, 0, 100, 60\nCAPTION \"t\"\nBEGIN\n" + body + "END\n";
    EXPECT_TRUE(compiler.CompileText(script, "fixture.rc", ".")) << compiler.Error();
    for (const rc::Resource& r : compiler.Resources())
        EXPECT_TRUE(ReadTemplate(r.data.data(), r.data.size(), &d));
    return d;
}

TEST(DialogChecks, FindOverlapsStrayControlsAndMnemonicClashes)
{
    struct Case
    {
        const char* what;
        const char* controls;
        // Both numbers are how many entries the checkers return, not just whether they return
        // some.
        size_t layoutProblems;
        size_t clashes;
    };
    // Several cases turn on an edge. In the tidy dialog the edit field ends at 40 + 40 = 80, where
    // the up-down control starts, and touching is not covering; the radio button may lie in its
    // group box; the drop-down list may run to 28 + 80 = 108, below the dialog. The simple combo
    // box ends at 5 + 80 = 85 and does count, as does the edit field ending at 70 + 40 = 110.
    const Case cases[] = {
        {"a tidy dialog",
         "LTEXT \"&Name:\", -1, 7, 7, 30, 8\nEDITTEXT 10, 40, 5, 40, 12\n"
         "CONTROL \"\", 11, \"msctls_updown32\", 0x14, 80, 5, 10, 12\n"
         "GROUPBOX \"&Range\", 12, 5, 20, 90, 20\nAUTORADIOBUTTON \"&All\", 13, 10, 28, 30, 10\n"
         "COMBOBOX 14, 45, 28, 40, 80, CBS_DROPDOWNLIST\n"
         "DEFPUSHBUTTON \"OK\", 1, 7, 44, 40, 14\nPUSHBUTTON \"Cancel\", 2, 53, 44, 40, 14\n",
         0, 0},
        {"two buttons on one spot",
         "PUSHBUTTON \"OK\", 1, 7, 44, 40, 14\nPUSHBUTTON \"Cancel\", 2, 30, 44, 40, 14\n", 1, 0},
        {"a hidden alternative may share the spot",
         "PUSHBUTTON \"OK\", 1, 7, 44, 40, 14\nPUSHBUTTON \"Other\", 2, 7, 44, 40, 14, NOT WS_VISIBLE\n",
         0, 0},
        {"a control past the right edge", "EDITTEXT 10, 70, 5, 40, 12\n", 1, 0},
        {"a simple combo box shows its whole list", "COMBOBOX 14, 5, 5, 40, 80\n", 1, 0},
        {"one mnemonic twice", "LTEXT \"&Size:\", -1, 7, 7, 30, 8\nCHECKBOX \"&Snap\", 3, 7, 20, 40, 10\n",
         0, 1},
        {"a literal ampersand", "LTEXT \"Tom && &Jerry\", -1, 7, 7, 60, 8\nCHECKBOX \"&Tie\", 3, 7, 20, 40, 10\n",
         0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const Dialog d = CompileDialog(c.controls);
        EXPECT_EQ(LayoutProblems(d).size(), c.layoutProblems) << ::testing::PrintToString(LayoutProblems(d));
        EXPECT_EQ(MnemonicClashes(d).size(), c.clashes);
    }
}

TEST(ProgramDialogs, ControlsLieInsideApartAndWithOwnMnemonics)
{
    std::vector<std::string> names;
    // The callback is a lambda without captures, as a plain function pointer is wanted, so the
    // vector travels through the LONG_PTR parameter.
    EnumResourceNames(
        GetModuleHandle(nullptr), RT_DIALOG,
        [](HMODULE, LPCSTR, LPSTR name, LONG_PTR param) -> BOOL {
            // A numeric id arrives as a number in the pointer itself and must not be read as a
            // string. It is kept as "#" and its decimal digits, a form FindResource accepts, so
            // one list of strings serves both sorts of name.
            reinterpret_cast<std::vector<std::string>*>(param)->push_back(
                IS_INTRESOURCE(name) ? "#" + std::to_string(reinterpret_cast<ULONG_PTR>(name))
                                     : std::string(name));
            // Returning FALSE would end the enumeration after this dialog.
            return TRUE;
        },
        reinterpret_cast<LONG_PTR>(&names));
    for (const std::string& name : names)
    {
        SCOPED_TRACE("dialog " + name);
        HRSRC r = FindResource(nullptr, name.c_str(), RT_DIALOG);
        // A failed ASSERT leaves the whole test, so later dialogs go unchecked; the EXPECT lines
        // below let the loop go on and report several dialogs in one run.
        ASSERT_NE(r, nullptr);
        Dialog d;
        ASSERT_TRUE(ReadTemplate(static_cast<const BYTE*>(LockResource(LoadResource(nullptr, r))),
                                 SizeofResource(nullptr, r), &d));
        EXPECT_GT(d.cx, 0);
        EXPECT_GT(d.cy, 0);
        const auto layout = LayoutProblems(d);
        EXPECT_TRUE(layout.empty()) << ::testing::PrintToString(layout);
        const auto clashes = MnemonicClashes(d);
        EXPECT_TRUE(clashes.empty()) << ::testing::PrintToString(clashes);
    }
}


// The control lists of the program's dialogs, transcribed on their own into
// a table, are what the compiled templates hold: every listed control is
// there with its kind and, where the table gives one, its text. Controls
// without an id are found by their text.
bool KindMatches(const std::string& kind, const Control& c)
{
    constexpr std::uint16_t kEdit = 0x81, kListBox = 0x83, kScrollBar = 0x84;
    // The low four bits of a button's style are its type, the rest are flags. A style of
    // 0x50010003 gives 3 and so counts as a check box.
    const std::uint32_t button = c.style & 0xF;
    const bool isButton = c.classOrdinal == kButton;
    if (kind == "button")
        return isButton && button == 0x0;
    if (kind == "defbutton")
        return isButton && button == 0x1;
    if (kind == "ownerbutton")
        return isButton && button == 0xB;
    // Plain and automatic check boxes both match, with two states or with three.
    if (kind == "checkbox")
        return isButton && (button == 0x2 || button == 0x3 || button == 0x5 || button == 0x6);
    if (kind == "radio")
        return isButton && (button == 0x4 || button == 0x9);
    if (kind == "groupbox")
        return isButton && button == 0x7;
    // Either word accepts a static control of whatever style, an icon included; only "icon" below
    // looks at the style as well.
    if (kind == "label" || kind == "static")
        return c.classOrdinal == kStatic;
    if (kind == "icon")
        return c.classOrdinal == kStatic && (c.style & 0x1F) == 0x3;
    if (kind == "edit")
        return c.classOrdinal == kEdit;
    if (kind == "listbox")
        return c.classOrdinal == kListBox;
    if (kind == "combobox")
        return c.classOrdinal == kComboBox;
    if (kind == "scrollbar")
        return c.classOrdinal == kScrollBar;
    // The kinds from here on have no class ordinal and are told by their class name. The
    // comparison is exact except for the rich edit names.
    if (kind == "updown")
        return c.className == "msctls_updown32";
    if (kind == "trackbar")
        return c.className == "msctls_trackbar32";
    if (kind == "progress")
        return c.className == "msctls_progress32";
    if (kind == "grid")
        return c.className == "VLSpreadSheet";
    if (kind == "richedit")
        return strcasecmp(c.className.c_str(), "RICHEDIT") == 0 ||
               strcasecmp(c.className.c_str(), "RichEdit20A") == 0;
    // A kind word not known above matches nothing, so a misspelt one in the table fails its row.
    return false;
}

TEST(ProgramDialogs, HoldTheControlsTheirListsName)
{
    std::ifstream table(std::string(VELMORA_SOURCE_DIR) + "/tests/fixtures/dialog_controls.tsv");
    ASSERT_TRUE(table) << "tests/fixtures/dialog_controls.tsv";
    // Holds the templates read so far under the name the table uses, so rows of the same dialog
    // share one reading.
    std::map<std::string, Dialog> dialogs;
    std::string line;
    int rows = 0;
    while (std::getline(table, line))
    {
        if (line.empty() || line[0] == '#')
            continue;
        std::vector<std::string> f;
        size_t start = 0;
        // Takes the fields that end in a tab; the piece after the last tab is added once the loop
        // is done. A line ending in a tab thus gets an empty last field.
        for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
            f.push_back(line.substr(start, tab - start));
        f.push_back(line.substr(start));
        // Dialog, id and kind are required. The text may be left out and is then empty, which
        // turns off the text comparison further down.
        ASSERT_GE(f.size(), 3u) << line;
        const std::string text = f.size() > 3 ? f[3] : "";
        SCOPED_TRACE("dialog " + f[0] + " control " + f[1] + " " + f[2] + " \"" + text + "\"");
        ++rows;
        if (!dialogs.count(f[0]))
        {
            // A dialog given by digits alone is looked up as a number: 101 in the table becomes
            // "#101".
            const bool numeric = std::all_of(f[0].begin(), f[0].end(), ::isdigit);
            const std::string name = numeric ? "#" + f[0] : f[0];
            HRSRC r = FindResource(nullptr, name.c_str(), RT_DIALOG);
            ASSERT_NE(r, nullptr) << "no template";
            Dialog d;
            ASSERT_TRUE(ReadTemplate(static_cast<const BYTE*>(LockResource(LoadResource(nullptr, r))),
                                     SizeofResource(nullptr, r), &d));
            dialogs[f[0]] = d;
        }
        const Dialog& d = dialogs[f[0]];
        // An id of -1 becomes 0xFFFFFFFF here, the value that stands for no id. Such controls can
        // share it, so the search then asks for the text as well.
        const std::uint32_t id = static_cast<std::uint32_t>(std::stol(f[1]));
        // The search runs on after a hit, so of several matching controls the last one is taken.
        const Control* found = nullptr;
        for (const Control& c : d.controls)
            if (c.id == id && (id != 0xFFFFFFFFu || c.text == text))
                found = &c;
        ASSERT_NE(found, nullptr) << "missing";
        EXPECT_TRUE(KindMatches(f[2], *found)) << "kind: class " << found->classOrdinal << found->className
                                               << " style " << std::hex << found->style;
        if (!text.empty())
        {
            EXPECT_EQ(found->text, text);
        }
    }
    // Without this, a table holding nothing but comments would pass.
    EXPECT_GT(rows, 0);
}

} // namespace
