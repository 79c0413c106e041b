// The resource-script compiler: statements to the bytes of the standard
// layouts, and failures reported at file:line.
#include "ResourceCompiler.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

using Bytes = std::vector<std::uint8_t>;

// Appends the low 16 bits, low byte first: 57600 is 0xE100 and goes in as 00 E1.
void W(Bytes& b, unsigned v)
{
    b.push_back(static_cast<std::uint8_t>(v & 0xFF));
    b.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}
// Appends the text as 16-bit units and a closing zero, so an empty text still takes one word.
void T(Bytes& b, const std::u16string& s)
{
    for (char16_t c : s)
        W(b, c);
    W(b, 0);
}

// A 2 x 2 PNG file.
const std::uint8_t kPng[] = {
    0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44,
    0x52, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x02, 0x08, 0x06, 0x00, 0x00, 0x00, 0x72,
    0xB6, 0x0D, 0x24, 0x00, 0x00, 0x00, 0x10, 0x49, 0x44, 0x41, 0x54, 0x78, 0xDA, 0x63, 0x60,
    0x60, 0x60, 0xF8, 0x0F, 0xC5, 0x10, 0x06, 0x00, 0x1D, 0xF4, 0x03, 0xFD, 0x20, 0xE0, 0x59,
    0x27, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};

// Gives each test a fresh compiler and a folder of its own holding a small image and a header,
// which the scripts name without a path.
class ResourceCompilerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The process id in the name keeps test programs running at the same time out of each
        // other's folders.
        dir_ = std::filesystem::temp_directory_path() /
               ("velmora_rc_test_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
        // Both streams close when SetUp returns, so the files are complete on disk before a test
        // compiles anything.
        std::ofstream png(dir_ / "tiny.png", std::ios::binary);
        png.write(reinterpret_cast<const char*>(kPng), sizeof kPng);
        std::ofstream header(dir_ / "resource.h");
        header << "// names\n#define ID_NEW 57600\n#define IDD_SMALL 822\n#define IDC_NAME 1001\n"
                  "#define IDCUR_PEN 383\n#define IDS_LOW (-2)\n";
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // Compiles `script` as "test.rc" in the temporary folder.
    bool Compile(const std::string& script)
    {
        return compiler_.CompileText(script, "test.rc", dir_.string());
    }
    const rc::Resource* Find(std::uint16_t type, std::uint16_t id, const std::string& name = "")
    {
        // The result points into this copy, so it holds until the next Find replaces the list.
        resources_ = compiler_.Resources();
        for (const rc::Resource& r : resources_)
            if (r.type == type && r.id == id && r.name == name)
                return &r;
        return nullptr;
    }

    std::filesystem::path dir_;
    rc::Compiler compiler_;
    std::vector<rc::Resource> resources_;
};

// Builds the expected bytes by hand, word by word, and compares them whole with what the compiler
// made of the script.
TEST_F(ResourceCompilerTest, StatementsCompileToTheStandardLayouts)
{
    struct Case
    {
        const char* what;
        const char* script;
        std::uint16_t type;
        std::uint16_t id;
        // Empty for a resource known by number; one known by name has id 0.
        const char* name;
        Bytes bytes;
    };
    Bytes strings; // block 2 holds ids 16-31: 17 "Hi", 18 "a""b\n", the rest empty
    // A string in a block is its length and then its characters, with no closing zero. The doubled
    // quote and the \n escape count as one character each, so the second text has length 4. The
    // block number is id / 16 + 1, here 17 / 16 + 1 = 2.
    for (unsigned v : {0u, 2u, unsigned('H'), unsigned('i'), 4u, unsigned('a'), unsigned('"'),
                       unsigned('b'), unsigned('\n')})
        W(strings, v);
    // A block has 16 places whether used or not. Ids 16, 17 and 18 are written above, so 13 zero
    // lengths remain.
    for (int i = 3; i < 16; ++i)
        W(strings, 0);

    Bytes menu; // header, popup "&F" with New, a separator and a grey last item; "&H" last
    W(menu, 0);
    W(menu, 0);
    // 0x10 marks a popup, which has no id word: its text follows the flags directly.
    W(menu, 0x10);
    T(menu, u"&F");
    W(menu, 0);
    W(menu, 57600);
    T(menu, u"&New\tCtrl+N");
    // A separator is an item with zero flags, zero id and empty text.
    W(menu, 0);
    W(menu, 0);
    T(menu, u"");
    // 0x80 marks the last item of its own level, 0x01 is grey and 0x08 is checked. A reader finds
    // the end of a popup by the 0x80 bit alone, since no count is stored.
    W(menu, 0x80 | 0x01 | 0x08);
    W(menu, 7);
    T(menu, u"&Grey");
    // The second popup is the last on the top level, so it carries the end bit as well as the
    // popup bit. Its single item is again the last of its own level.
    W(menu, 0x80 | 0x10);
    T(menu, u"&H");
    W(menu, 0x80);
    W(menu, 8);
    T(menu, u"&About");

    Bytes accel; // Ctrl+N, Ctrl+Shift+Ins, "a" as a character, ^C (last)
    // Four words for each key: flags, key, command, padding. The flags add up from 1 for VIRTKEY,
    // 4 for SHIFT and 8 for CONTROL, so Ctrl+N has 9 and Ctrl+Shift+Ins has 13. A caret makes a
    // control character, so ^C is 3, and 0x80 marks the end of the table.
    for (unsigned v : {0x09u, unsigned('N'), 57600u, 0u, 0x0Du, 0x2Du, 40216u, 0u, 0x00u,
                       unsigned('a'), 5u, 0u, 0x80u, 3u, 6u, 0u})
        W(accel, v);

    Bytes cursor; // hot spot then the file
    W(cursor, 1);
    W(cursor, 0);
    cursor.insert(cursor.end(), std::begin(kPng), std::end(kPng));

    const Case cases[] = {
        {"string block", "STRINGTABLE\nBEGIN\n  17, \"Hi\"\n  18 \"a\"\"b\\n\"\nEND\n", 6, 2, "",
         strings},
        {"menu",
         "#include \"resource.h\"\nMAIN MENU\nBEGIN\n POPUP \"&F\"\n BEGIN\n  MENUITEM "
         "\"&New\\tCtrl+N\", ID_NEW\n  MENUITEM SEPARATOR\n  MENUITEM \"&Grey\", 7, GRAYED "
         "CHECKED\n END\n POPUP \"&H\"\n BEGIN\n  MENUITEM \"&About\", 8\n END\nEND\n",
         4, 0, "MAIN", menu},
        {"accelerators",
         "#include \"resource.h\"\nKeys ACCELERATORS\nBEGIN\n \"N\", ID_NEW, VIRTKEY, CONTROL\n"
         " VK_INSERT, 40216, VIRTKEY, SHIFT, CONTROL\n \"a\", 5\n \"^C\", 6\nEND\n",
         9, 0, "Keys", accel},
        {"cursor", "#include \"resource.h\"\nIDCUR_PEN CURSOR \"tiny.png\" 1, 0\n", 1, 383, "",
         cursor},
        {"bitmap named by number", "0x5A BITMAP \"tiny.png\"\n", 2, 90, "",
         Bytes(std::begin(kPng), std::end(kPng))},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A new compiler for each case, so that resources of an earlier script can't be found in
        // its place or clash with it.
        compiler_ = rc::Compiler();
        ASSERT_TRUE(Compile(c.script)) << compiler_.Error();
        const rc::Resource* r = Find(c.type, c.id, c.name);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->data, c.bytes);
    }
}

// A DLGTEMPLATEEX read back: the header and each control.
struct ControlBytes
{
    std::uint32_t exStyle, style;
    std::int16_t x, y, cx, cy;
    // Unsigned, so IDC_STATIC, which is -1, reads back as 0xFFFFFFFF.
    std::uint32_t id;
    std::uint16_t classOrdinal; // 0 when named
    std::u16string className, text;
    // Nonzero when the control names its text by number, as an ICON does; the text is then empty.
    std::uint16_t textOrdinal;
};
// The face and point size keep their empty defaults when the template has no font part.
struct DialogBytes
{
    std::uint32_t style = 0;
    std::int16_t x = 0, y = 0, cx = 0, cy = 0;
    std::u16string caption, face;
    std::uint16_t points = 0;
    std::vector<ControlBytes> controls;
};

// Walks the template with a single offset that the small readers below move on, so the calls must
// follow the layout's order exactly. A wrong signature or bytes left over give false. Reading a
// word past the end throws from at(), which fails the test too.
bool ReadDialog(const Bytes& b, DialogBytes* d)
{
    size_t at = 0;
    auto w = [&]() {
        const unsigned v = b.at(at) | (b.at(at + 1) << 8);
        at += 2;
        return static_cast<std::uint16_t>(v);
    };
    auto dw = [&]() {
        // The low word is read in a statement of its own, because the order in which both sides of
        // | are evaluated is not fixed and each w() moves the offset.
        const std::uint32_t lo = w();
        return lo | (static_cast<std::uint32_t>(w()) << 16);
    };
    // Reads either zero-ended text or, where the caller passes an ordinal, the marker 0xFFFF and a
    // number. With a null ordinal 0xFFFF gets no special meaning, as for the caption and the font
    // face.
    auto text = [&](std::uint16_t* ordinal) {
        std::u16string s;
        if (ordinal)
            *ordinal = 0;
        std::uint16_t c = w();
        if (c == 0xFFFF && ordinal)
        {
            *ordinal = w();
            return s;
        }
        for (; c != 0; c = w())
            s += static_cast<char16_t>(c);
        return s;
    };
    // Version 1 and then 0xFFFF tell the extended template from the older one, which starts with
    // its style.
    if (w() != 1 || w() != 0xFFFF)
        return false;
    dw(); // help id
    dw(); // extended style
    d->style = dw();
    const int count = w();
    d->x = static_cast<std::int16_t>(w());
    d->y = static_cast<std::int16_t>(w());
    d->cx = static_cast<std::int16_t>(w());
    d->cy = static_cast<std::int16_t>(w());
    std::uint16_t ordinal = 0;
    text(&ordinal); // menu
    text(&ordinal); // class
    d->caption = text(nullptr);
    // The font part is present only with DS_SETFONT. Reading it without that bit would take the
    // first control's bytes for a font.
    if (d->style & 0x40)
    {
        d->points = w();
        // The weight, and after it one byte each for italic and character set.
        w();
        at += 2;
        d->face = text(nullptr);
    }
    for (int i = 0; i < count; ++i)
    {
        // Each control starts on a four-byte boundary counted from the start of the template: an
        // offset of 46 moves to 48, and 48 stays.
        at = (at + 3) & ~size_t{3};
        ControlBytes c{};
        // The help id, which comes before the styles and isn't kept.
        dw();
        c.exStyle = dw();
        c.style = dw();
        c.x = static_cast<std::int16_t>(w());
        c.y = static_cast<std::int16_t>(w());
        c.cx = static_cast<std::int16_t>(w());
        c.cy = static_cast<std::int16_t>(w());
        c.id = dw();
        c.className = text(&c.classOrdinal);
        c.text = text(&c.textOrdinal);
        const std::uint16_t extra = w(); // creation data
        // The creation data is skipped by its length in bytes.
        at += extra;
        d->controls.push_back(c);
    }
    // Ending exactly here shows that no padding or stray data follows the last control.
    return at == b.size();
}

// Compiles a dialog with many control kinds and reads it back, to check the styles the script
// leaves unsaid: each control statement brings its own class and default bits, to which the
// written styles are added or, after NOT, removed.
TEST_F(ResourceCompilerTest, DialogsCarryHeaderFontAndEachControlsDefaults)
{
    const char* script = R"(#include "resource.h"
IDD_SMALL DIALOGEX 10, 20, 200, 100
STYLE DS_MODALFRAME | WS_POPUP | WS_SYSMENU
CAPTION "Insert Pages"
FONT 8, "MS Shell Dlg"
BEGIN
    LTEXT "&Name:", IDC_STATIC, 7, 7, 40, 8
    EDITTEXT IDC_NAME, 50, 7, 60, 12, ES_AUTOHSCROLL
    AUTOCHECKBOX "&Keep", 1002, 7, 25, 60, 10, NOT WS_TABSTOP
    AUTORADIOBUTTON "&One", 1003, 7, 40, 60, 10, WS_GROUP
    COMBOBOX 1004, 7, 55, 60, 40, CBS_DROPDOWNLIST | WS_VSCROLL
    LISTBOX 1005, 80, 25, 60, 40
    GROUPBOX "Café", 1006, 150, 7, 40, 40
    ICON 403, 1007, 150, 50
    CONTROL "", 1008, "msctls_updown32", UDS_SETBUDDYINT | UDS_ALIGNRIGHT, 110, 7, 10, 12
    CONTROL "x", 1009, "Button", BS_AUTOCHECKBOX | WS_TABSTOP, 7, 70, 40, 10, WS_EX_CLIENTEDGE
    DEFPUSHBUTTON "OK", IDOK, 90, 80, 50, 14
    PUSHBUTTON "Cancel", IDCANCEL, 143, 80, 50, 14
END
)";
    ASSERT_TRUE(Compile(script)) << compiler_.Error();
    const rc::Resource* r = Find(5, 822);
    ASSERT_NE(r, nullptr);
    DialogBytes d;
    ASSERT_TRUE(ReadDialog(r->data, &d)) << "the template ends after its last control";
    // In order: WS_POPUP, DS_MODALFRAME and WS_SYSMENU from the script, then WS_CAPTION and
    // DS_SETFONT, which the STYLE line doesn't name.
    EXPECT_EQ(d.style, 0x80000000u | 0x80u | 0x80000u | 0xC00000u | 0x40u)
        << "CAPTION adds WS_CAPTION, FONT adds DS_SETFONT";
    EXPECT_EQ(d.x, 10);
    EXPECT_EQ(d.cy, 100);
    EXPECT_EQ(d.caption, u"Insert Pages");
    EXPECT_EQ(d.points, 8);
    EXPECT_EQ(d.face, u"MS Shell Dlg");
    constexpr std::uint32_t kChild = 0x50000000; // WS_CHILD | WS_VISIBLE
    struct Expect
    {
        std::uint32_t id;
        std::uint16_t classOrdinal;
        std::uint32_t style;
        std::u16string text;
    };
    // In the order of the script. The class numbers are 0x80 button, 0x81 edit, 0x82 static, 0x83
    // list box and 0x85 combo box. 0x10000 is the tab stop and 0x20000 the group bit; the check
    // box 1002 keeps just its type 3 once NOT WS_TABSTOP has taken the tab stop away.
    const Expect expect[] = {
        {0xFFFFFFFFu, 0x82, kChild | 0x20000, u"&Name:"},                 // SS_LEFT | WS_GROUP
        {1001, 0x81, kChild | 0x800000 | 0x10000 | 0x80, u""},            // ES_LEFT | border | tab
        {1002, 0x80, kChild | 0x3, u"&Keep"},                             // tab stop removed
        {1003, 0x80, kChild | 0x9 | 0x20000, u"&One"},                    // no tab stop of its own
        {1004, 0x85, kChild | 0x3 | 0x10000 | 0x200000, u""},             // CBS_SIMPLE bit kept
        {1005, 0x83, kChild | 0x1 | 0x800000, u""},                       // LBS_NOTIFY | WS_BORDER
        {1006, 0x80, kChild | 0x7, u"Caf\u00e9"},                         // BS_GROUPBOX
        {1007, 0x82, kChild | 0x3, u""},                                  // SS_ICON
        {1008, 0, kChild | 0x2 | 0x4, u""},
        {1009, 0x80, kChild | 0x3 | 0x10000, u"x"},
        {1, 0x80, kChild | 0x1 | 0x10000, u"OK"},
        {2, 0x80, kChild | 0x10000, u"Cancel"},
    };
    // Must stop the test on a mismatch, since the loop below indexes both lists by the same
    // number.
    ASSERT_EQ(d.controls.size(), std::size(expect));
    for (size_t i = 0; i < std::size(expect); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(d.controls[i].id, expect[i].id);
        EXPECT_EQ(d.controls[i].classOrdinal, expect[i].classOrdinal);
        EXPECT_EQ(d.controls[i].style, expect[i].style);
        EXPECT_EQ(d.controls[i].text, expect[i].text);
    }
    // These places count from 0 in the script's order: 7 is the ICON, 8 the up-down control with a
    // class by name, 9 the CONTROL with an extended style.
    EXPECT_EQ(d.controls[7].textOrdinal, 403) << "an icon by number";
    EXPECT_EQ(d.controls[8].className, u"msctls_updown32");
    EXPECT_EQ(d.controls[9].exStyle, 0x200u);
    EXPECT_EQ(d.controls[1].x, 50);
    EXPECT_EQ(d.controls[1].cy, 12);
}

// Each script has one mistake, and the message must name the line where it stands, not the line
// where the statement or block began.
TEST_F(ResourceCompilerTest, FailuresStopAtFileAndLine)
{
    struct Case
    {
        const char* what;
        const char* script;
        const char* error; // the start of Error()
    };
    const Case cases[] = {
        {"duplicate id of one type",
         "1 BITMAP \"tiny.png\"\n2 BITMAP \"tiny.png\"\n1 BITMAP \"tiny.png\"\n",
         "test.rc:3: duplicate resource 1"},
        {"duplicate name, any case", "A MENU\nBEGIN\n MENUITEM \"x\", 1\nEND\na MENU\nBEGIN\n"
                                     " MENUITEM \"y\", 2\nEND\n",
         "test.rc:5: duplicate resource a"},
        {"duplicate string", "STRINGTABLE\nBEGIN\n 5, \"a\"\nEND\nSTRINGTABLE\nBEGIN\n 5, \"b\"\nEND\n",
         "test.rc:7: duplicate string 5"},
        {"unknown name", "M MENU\nBEGIN\n MENUITEM \"x\",\n   ID_MISSING\nEND\n",
         "test.rc:4: unknown name \"ID_MISSING\""},
        {"missing image", "\n5 ICON \"nowhere.png\"\n", "test.rc:2: missing file \"nowhere.png\""},
        {"missing header", "#include \"absent.h\"\n", "test.rc:1: missing file \"absent.h\""},
        {"hot spot outside the image", "7 CURSOR \"tiny.png\" 2, 0\n",
         "test.rc:1: hot spot outside the image"},
        {"text outside Windows-1252", "STRINGTABLE\nBEGIN\n 1, \"ok\"\n 2, \"\xCE\xA9\"\nEND\n",
         "test.rc:4: text is not Windows-1252"},
        {"broken UTF-8", "STRINGTABLE\nBEGIN\n 1, \"\xC3\"\nEND\n", "test.rc:3: text is not Windows-1252"},
        {"unterminated text", "STRINGTABLE\nBEGIN\n 1, \"open\nEND\n", "test.rc:3: unterminated string"},
        {"unknown kind", "\n\n9 RCDATA \"x\"\n", "test.rc:3: unknown resource kind"},
        {"modifier without VIRTKEY", "K ACCELERATORS\nBEGIN\n \"a\", 1, CONTROL\nEND\n",
         "test.rc:3: SHIFT, CONTROL and ALT need VIRTKEY"},
        {"key given twice", "K ACCELERATORS\nBEGIN\n \"A\", 1, VIRTKEY\n \"a\", 2, VIRTKEY\nEND\n",
         "test.rc:4: key given twice"},
        {"unknown control", "1 DIALOGEX 0, 0, 10, 10\nBEGIN\n SLIDER 5, 0, 0, 1, 1\nEND\n",
         "test.rc:3: unknown control"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        compiler_ = rc::Compiler();
        EXPECT_FALSE(Compile(c.script));
        // rfind from position 0 can match only at the very start, so this asks whether the message
        // begins with the expected text.
        EXPECT_EQ(compiler_.Error().rfind(c.error, 0), 0u) << compiler_.Error();
    }
}

TEST_F(ResourceCompilerTest, HeadersHoldOnlyDefines)
{
    EXPECT_TRUE(compiler_.ReadHeaderText("// c\n#pragma once\n#define A 5\n#define B 0x10\n"
                                         "#define C A\n/* x */\n#define A 5\n",
                                         "ok.h"));
    long v = 0;
    ASSERT_TRUE(compiler_.Lookup("C", &v));
    EXPECT_EQ(v, 5);
    // Reads into the same compiler, so the names from ok.h stay known beside these.
    ASSERT_TRUE(compiler_.ReadHeader((dir_ / "resource.h").string())) << compiler_.Error();
    ASSERT_TRUE(compiler_.Lookup("IDS_LOW", &v));
    // The header writes this value in parentheses, and the sign must survive them.
    EXPECT_EQ(v, -2);
    EXPECT_FALSE(compiler_.Lookup("IDS_NONE", &v));
    // Neither header defines this name or IDC_STATIC: the compiler knows both by itself.
    ASSERT_TRUE(compiler_.Lookup("BS_AUTORADIOBUTTON", &v));
    EXPECT_EQ(v, 9);
    ASSERT_TRUE(compiler_.Lookup("IDC_STATIC", &v));
    EXPECT_EQ(v, -1);
    // A still holds 5 from ok.h, so a different value is an error even from another header.
    EXPECT_FALSE(compiler_.ReadHeaderText("#define A 6\n", "again.h"));
    EXPECT_EQ(compiler_.Error(), "again.h:1: \"A\" defined twice");
    EXPECT_FALSE(compiler_.ReadHeaderText("\n\nint x;\n", "code.h"));
    EXPECT_EQ(compiler_.Error(), "code.h:3: only #define lines belong in a header");
}

TEST_F(ResourceCompilerTest, ScriptsInSubfoldersFindTheSharedHeaderAndImages)
{
    // As in the program: resources/resource.h, resources/dialogs/*.rc, and
    // images in a folder of their own.
    std::filesystem::create_directories(dir_ / "dialogs");
    std::filesystem::create_directories(dir_ / "images");
    // Moves the image away from the scripts, so that it can be found only through a search folder.
    std::filesystem::rename(dir_ / "tiny.png", dir_ / "images" / "tiny.png");
    // The unnamed stream closes at the end of the statement, so the script is on disk before
    // CompileFile reads it.
    std::ofstream(dir_ / "dialogs" / "small.rc")
        << "#include \"resource.h\"\n/* a dialog */\nIDD_SMALL DIALOGEX 0, 0, 80, 40\n"
           "CAPTION \"Small\"\nBEGIN\n  EDITTEXT IDC_NAME, 7, 7, 40, 12\nEND\n";
    std::ofstream(dir_ / "images.rc") << "#include \"resource.h\"\nIDCUR_PEN CURSOR \"tiny.png\" 0, 1\n";
    // The first folder serves the header for the script in dialogs, the second the image for
    // images.rc.
    compiler_.AddSearchDir(dir_.string());
    compiler_.AddSearchDir((dir_ / "images").string());
    ASSERT_TRUE(compiler_.CompileFile((dir_ / "dialogs" / "small.rc").string())) << compiler_.Error();
    // Resources of several files gather in one compiler; the duplicate below depends on that.
    ASSERT_TRUE(compiler_.CompileFile((dir_ / "images.rc").string())) << compiler_.Error();
    EXPECT_NE(Find(5, 822), nullptr);
    EXPECT_NE(Find(1, 383), nullptr);
    // The same header twice is fine; a script's own failure names its path.
    std::ofstream(dir_ / "dialogs" / "bad.rc") << "#include \"resource.h\"\n\nIDD_SMALL DIALOGEX 0, 0, 1, 1\nBEGIN\nEND\n";
    // Reading resource.h again repeats the same values and passes. The failure comes from dialog
    // 822, which small.rc already made.
    EXPECT_FALSE(compiler_.CompileFile((dir_ / "dialogs" / "bad.rc").string()));
    EXPECT_EQ(compiler_.Error().rfind((dir_ / "dialogs" / "bad.rc").string() + ":3: duplicate resource 822", 0), 0u)
        << compiler_.Error();
}

// Accepted text comes out as UTF-16, not as code page bytes: the euro sign is U+20AC here,
// although Windows-1252 stores it as 0x80. Malformed UTF-8 is refused in the same way as a
// character outside the code page.
TEST(ResourceText, Windows1252IsTheLimit)
{
    struct Case
    {
        const char* utf8;
        bool ok;
        std::u16string text;
    };
    const Case cases[] = {
        {"plain", true, u"plain"},
        {"\xE2\x82\xAC \xC5\x93 \xE2\x80\x94", true, u"\u20ac \u0153 \u2014"}, // euro, oe, dash
        {"\xC2\xA0\xC3\xBF", true, u"\u00a0\u00ff"},
        {"\xC2\x81", false, u""},                 // a control the code page lacks
        {"\xE2\x86\x92", false, u""},             // an arrow
        {"\xF0\x9F\x8E\xB5", false, u""},         // outside the basic plane
        {"\xE2\x82", false, u""},                 // cut short
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.utf8);
        std::u16string out;
        EXPECT_EQ(rc::Utf8ToWindows1252Text(c.utf8, &out), c.ok);
        // What a refused text leaves in out is not part of the check.
        if (c.ok)
        {
            EXPECT_EQ(out, c.text);
        }
    }
}

TEST_F(ResourceCompilerTest, TheGeneratedSourceRegistersEveryResource)
{
    ASSERT_TRUE(Compile("Keys ACCELERATORS\nBEGIN\n \"N\", 1, VIRTKEY\nEND\n"
                        "STRINGTABLE\nBEGIN\n 40, \"x\"\nEND\n"));
    const std::string source = rc::GenerateSource(compiler_.Resources());
    // Type, id, name, data and size in bytes. One key is four words, so 8 bytes.
    EXPECT_NE(source.find("{9, 0, \"Keys\", kData0, 8}"), std::string::npos) << source;
    // String 40 falls in block 40 / 16 + 1 = 3. Its 16 length words take 32 bytes and the one
    // character 2 more, which makes 34. A resource known by number has a null name.
    EXPECT_NE(source.find("{6, 3, nullptr, kData1, 34}"), std::string::npos) << source;
    // The count passed on must match the two entries, one for the keys and one for the string
    // block.
    EXPECT_NE(source.find("RegisterModuleResources(win::GetModuleHandle(nullptr), kEntries, 2)"),
              std::string::npos);
    EXPECT_NE(source.find("velmora_program_resources"), std::string::npos);
}

} // namespace
