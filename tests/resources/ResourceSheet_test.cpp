// resource_tool --sheet draws every dialog of the program: one PNG per
// dialog of the template's size in pixels, with something on it, and
// contact sheets that the index names.
#include "TestPaths.h"

#include "resources/ResourceText.h"
#include "win/dialog.h"
#include "win/gdi_test.h"
#include "win/resource.h"
#include "win/window.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace resource_sheet_test
{

using namespace win;

namespace
{

// Only builds the command text; each test hands it to std::system, so a shell parses it. Paths go
// in unquoted and must hold no spaces or shell characters. The tool's error output is dropped,
// which leaves the exit status as the sign of failure.
std::string RunTool(const std::string& arguments)
{
    return std::string(VELMORA_BINARY_DIR) + "/bin/resource_tool " + arguments + " 2>/dev/null";
}

// Owns a fresh folder for one test and removes it with all its contents at scope end. The path
// stays empty if the folder could not be made, so each test asserts on it before use.
struct TempFolder
{
    std::filesystem::path path;
    TempFolder()
    {
        // mkdtemp replaces the six X characters in place, so it needs a writable string; the
        // result is then copied into path.
        std::string pattern = (std::filesystem::temp_directory_path() / "sheetsXXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr)
            path = pattern;
    }
    ~TempFolder()
    {
        // With an error_code, remove_all reports a failure instead of throwing, which in a
        // destructor would end the program.
        std::error_code ec;
        if (!path.empty())
            std::filesystem::remove_all(path, ec);
    }
};

// The LONG_PTR carries the address of the caller's vector. Integer ids are stored as decimal text,
// so id 632 becomes "632", which also serves as PNG name and index key. Returning TRUE keeps the
// enumeration going.
BOOL CollectName(HMODULE, LPCSTR, LPSTR name, LONG_PTR list)
{
    reinterpret_cast<std::vector<std::string>*>(list)->push_back(
        IS_INTRESOURCE(name) ? std::to_string(reinterpret_cast<ULONG_PTR>(name)) : std::string(name));
    return TRUE;
}

// Reverses CollectName: an all-digit text becomes an integer id again, anything else is passed as
// a name. In the second case the pointer belongs to the argument, so the string must outlive the
// result. An empty text would make stoi throw.
LPCSTR NameOf(const std::string& id)
{
    return id.find_first_not_of("0123456789") == std::string::npos ? MAKEINTRESOURCE(std::stoi(id))
                                                                     : id.c_str();
}

INT_PTR NoProc(HWND, UINT, WPARAM, LPARAM)
{
    return FALSE;
}

// The client size the template asks for, from the dialog manager itself:
// the same template with its controls left out, as a top-level window.
SIZE TemplateSizeInPixels(const BYTE* data, DWORD size)
{
    // The style and the control count are patched below, so work on a copy and leave the resource
    // data alone.
    std::vector<BYTE> bytes(data, data + size);
    // In an extended template the style is a little-endian DWORD at offset 12 and the control
    // count a WORD at offset 16, so the block needs at least 18 bytes.
    DWORD style = bytes[12] | (bytes[13] << 8) | (bytes[14] << 16) | (static_cast<DWORD>(bytes[15]) << 24);
    // No parent is passed, so a child style could not work here; without WS_VISIBLE the window
    // never shows. Caption and border bits stay.
    style = (style & ~(WS_CHILD | DS_CONTROL | WS_VISIBLE)) | WS_POPUP;
    for (int i = 0; i < 4; ++i)
        bytes[12 + i] = static_cast<BYTE>(style >> (8 * i));
    bytes[16] = bytes[17] = 0; // no controls
    const HWND dialog =
        CreateDialogIndirectParam(GetModuleHandle(nullptr), DialogTemplateBlock(bytes.data(), bytes.size()),
                                  nullptr, NoProc, 0);
    // The zero size makes the caller's ASSERT_GT checks fail.
    if (dialog == nullptr)
        return {0, 0};
    RECT r{};
    GetClientRect(dialog, &r);
    DestroyWindow(dialog);
    return {r.right, r.bottom};
}

// Asks by creating a small hidden window of the class, so the answer holds for classes registered
// in this test process.
bool ClassExists(const std::string& name)
{
    const HWND probe = CreateWindowEx(0, name.c_str(), "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                                      nullptr);
    if (probe != nullptr)
        DestroyWindow(probe);
    return probe != nullptr;
}

std::size_t Colours(const test::Image& image)
{
    return std::set<COLORREF>(image.pixels.begin(), image.pixels.end()).size();
}

struct IndexRow
{
    int width = 0, height = 0, sheet = 0;
    std::string caption;
    std::vector<std::string> standIns;
};

// Keys the rows by dialog id. A file that cannot be opened gives an empty map, which the tests'
// size or count checks then catch. A repeated id keeps its last row.
std::map<std::string, IndexRow> ReadIndex(const std::filesystem::path& file)
{
    std::map<std::string, IndexRow> rows;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line))
    {
        std::vector<std::string> fields;
        std::stringstream s(line);
        for (std::string field; std::getline(s, field, '\t');)
            fields.push_back(field);
        // The first five fields are id, width, height, sheet and caption; shorter lines are
        // skipped.
        if (fields.size() < 5)
            continue;
        IndexRow row;
        row.width = std::atoi(fields[1].c_str());
        row.height = std::atoi(fields[2].c_str());
        row.sheet = std::atoi(fields[3].c_str());
        row.caption = fields[4];
        // getline yields no field after a final tab, so a row with an empty last column has five
        // fields and its standIns stays empty.
        if (fields.size() > 5)
        {
            std::stringstream names(fields[5]);
            for (std::string name; std::getline(names, name, ',');)
                row.standIns.push_back(name);
        }
        rows[fields[0]] = row;
    }
    return rows;
}

TEST(ResourceTool, SheetDrawsEveryDialogAtItsTemplateSize)
{
    TempFolder out;
    ASSERT_FALSE(out.path.empty());
    const std::filesystem::path folder = out.path / "dialogs";
    ASSERT_EQ(std::system(RunTool("--sheet " + folder.string()).c_str()), 0);

    std::vector<std::string> ids;
    // Resource type 5 is RT_DIALOG. The ids come from the test's own module, independent of what
    // the tool wrote.
    EnumResourceNames(GetModuleHandle(nullptr), MAKEINTRESOURCE(5), CollectName, reinterpret_cast<LONG_PTR>(&ids));
    ASSERT_GE(ids.size(), 100u);
    const std::map<std::string, IndexRow> index = ReadIndex(folder / "index.tsv");
    // Together with the lookup of each id below, equal counts mean the index has no row beyond
    // these dialogs.
    EXPECT_EQ(index.size(), ids.size());

    std::set<int> sheets;
    for (const std::string& id : ids)
    {
        SCOPED_TRACE("dialog " + id);
        const HRSRC r = FindResource(GetModuleHandle(nullptr), NameOf(id), MAKEINTRESOURCE(5));
        const auto* data = static_cast<const BYTE*>(LockResource(LoadResource(GetModuleHandle(nullptr), r)));
        const DWORD size = SizeofResource(GetModuleHandle(nullptr), r);
        ASSERT_NE(data, nullptr);
        const SIZE expected = TemplateSizeInPixels(data, size);
        ASSERT_GT(expected.cx, 0);
        ASSERT_GT(expected.cy, 0);

        test::Image image;
        ASSERT_TRUE(test::ReadPng((folder / (id + ".png")).string(), image));
        EXPECT_EQ(image.width, expected.cx);
        EXPECT_EQ(image.height, expected.cy);
        // Not a bare face: controls and their texts were drawn.
        EXPECT_GE(Colours(image), 3u);
        EXPECT_GT(test::InkPixels(image), 0u);

        const auto row = index.find(id);
        ASSERT_NE(row, index.end());
        EXPECT_EQ(row->second.width, expected.cx);
        EXPECT_EQ(row->second.height, expected.cy);
        EXPECT_EQ(row->second.caption, ResourceText::EscapedText(ResourceText::DialogCaption(data, size)));
        sheets.insert(row->second.sheet);
        // A stand-in only where the program has no such class.
        std::vector<std::string> missing;
        for (const std::string& name : ResourceText::DialogControlClassNames(data, size))
            if (!ClassExists(name))
                missing.push_back(name);
        // Vectors compare element by element, so order and repeats in the index must match too.
        EXPECT_EQ(row->second.standIns, missing);
    }
    ASSERT_FALSE(sheets.empty());
    EXPECT_EQ(*sheets.begin(), 1);
    // The set holds distinct numbers, so a first of 1 and a last equal to the count leave no room
    // for a gap: {1, 2, 4} has a last of 4 but a size of 3.
    EXPECT_EQ(*sheets.rbegin(), static_cast<int>(sheets.size())); // numbered without gaps
    for (const int sheet : sheets)
    {
        char name[32];
        // Pads to two digits, so sheet 3 is sheet-03.png.
        std::snprintf(name, sizeof name, "sheet-%02d.png", sheet);
        test::Image image;
        EXPECT_TRUE(test::ReadPng((folder / name).string(), image)) << name;
        EXPECT_GT(test::InkPixels(image), 0u) << name;
    }
}

TEST(ResourceTool, SheetReportsAFolderItCannotUse)
{
    TempFolder out;
    ASSERT_FALSE(out.path.empty());
    const std::filesystem::path file = out.path / "plain-file";
    // The temporary stream closes at the end of this statement, so the file exists before the tool
    // is given its path as a folder.
    std::ofstream(file) << "x";
    EXPECT_NE(std::system(RunTool("--sheet " + file.string()).c_str()), 0);
    EXPECT_NE(std::system(RunTool("--sheet").c_str()), 0);
}

// With a dictionary language the dialogs are drawn translated: the German
// sheets name "Formatting" in German, and every dialog is still drawn. A
// language the dictionary lacks is refused.
TEST(ResourceTool, SheetDrawsTheDialogsTranslated)
{
    TempFolder out;
    ASSERT_FALSE(out.path.empty());
    const std::filesystem::path folder = out.path / "deutsch";
    ASSERT_EQ(std::system(RunTool("--sheet " + folder.string() + " --language 2").c_str()), 0);
    const std::map<std::string, IndexRow> index = ReadIndex(folder / "index.tsv");
    // Stops here if the row is absent, since at() below would throw.
    ASSERT_TRUE(index.count("632"));
    EXPECT_EQ(index.at("632").caption, "Formatierung");
    std::vector<std::string> ids;
    EnumResourceNames(GetModuleHandle(nullptr), MAKEINTRESOURCE(5), CollectName, reinterpret_cast<LONG_PTR>(&ids));
    EXPECT_EQ(index.size(), ids.size());
    // The folder is a new name under a usable parent, so the language number is what differs from
    // the successful run above.
    EXPECT_NE(std::system(RunTool("--sheet " + (out.path / "none").string() + " --language 99").c_str()), 0);
}

} // namespace

} // namespace resource_sheet_test
