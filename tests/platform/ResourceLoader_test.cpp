// The resource loaders on a table registered for a module of the test's own.
#include "cursor_internal.h"
#include "dialog_internal.h"

#include "win/gdi.h"
#include "win/gdi_test.h"
#include "win/controls.h"
#include "win/dialog.h"
#include "win/resource.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <cstring>
#include <string>
#include <vector>

using namespace win;

namespace
{

// Builds resource data in memory, registers it under a made-up module handle and checks that the
// Win32-style loaders find and decode it. Word, StringBlock and Png produce the bytes, with 16-bit
// values stored low byte first; the fixture combines them into a table before a test and
// unregisters it afterwards. The tests then go from plain lookup through strings, menus,
// accelerators, cursors, icons and bitmaps to windows that pull resources from their module. The
// PNG decoder is also tested directly, without the fixture.
void Word(std::vector<BYTE>& out, unsigned v)
{
    out.push_back(static_cast<BYTE>(v & 0xFF));
    out.push_back(static_cast<BYTE>(v >> 8));
}

// A string block: (index, text) pairs, the rest empty.
std::vector<BYTE> StringBlock(const std::vector<std::pair<int, std::u16string>>& strings)
{
    std::vector<BYTE> out;
    // A block has sixteen slots whatever the input holds, since a string is found by its position.
    // For {2, "Velmora"} that gives two zero words, the length 7, seven characters, then thirteen
    // zero words.
    for (int i = 0; i < 16; ++i)
    {
        const std::u16string* text = nullptr;
        for (const auto& [index, s] : strings)
            if (index == i)
                text = &s;
        // The length counts UTF-16 units and no terminator is written, so a reader must go by this
        // count.
        Word(out, text != nullptr ? static_cast<unsigned>(text->size()) : 0u);
        if (text != nullptr)
            for (char16_t c : *text)
                Word(out, c);
    }
    return out;
}

// Encodes a one-colour image as PNG bytes. The colour is 0xAARRGGBB with straight alpha, which is
// what cairo_set_source_rgba expects; cairo premultiplies it internally.
std::vector<BYTE> Png(int width, int height, std::uint32_t argb)
{
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgba(cr, ((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0,
                          (argb & 0xFF) / 255.0, (argb >> 24) / 255.0);
    cairo_paint(cr);
    // One black pixel at (1, 2) to find the orientation by.
    cairo_set_source_rgb(cr, 0, 0, 0);
    // In an image of fewer than three rows this pixel is clipped away, so the 3 x 2 image of the
    // decoder test stays one colour.
    cairo_rectangle(cr, 1, 2, 1, 1);
    cairo_fill(cr);
    cairo_destroy(cr);
    std::vector<BYTE> out;
    // Cairo may hand over the file in several pieces, so the callback appends each one to the
    // vector passed as closure.
    cairo_surface_write_to_png_stream(
        s,
        [](void* closure, const unsigned char* data, unsigned int length) {
            auto* v = static_cast<std::vector<BYTE>*>(closure);
            v->insert(v->end(), data, data + length);
            return CAIRO_STATUS_SUCCESS;
        },
        &out);
    cairo_surface_destroy(s);
    return out;
}

// Owns the bytes behind the registered table. The entries point into these vectors, so a vector
// must not change size while the table is registered.
class ResourceLoaderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Block 1 holds ids 0-15, block 63 ids 992-1007.
        block1_ = StringBlock({{2, u"Velmora"}, {5, u"Caf\u00e9 \u20ac5"}});
        block63_ = StringBlock({{10, u"Unable to locate font %s."}});
        // File (popup) > New 100, separator, Exit 101 (last); Help 102 (last).
        Word(menu_, 0);
        // Second word of the menu header; the items start after it.
        Word(menu_, 0);
        // A popup item has no id word: its text follows the flags directly and its children come
        // after the text. MF_END is absent because Help follows on the same level.
        Word(menu_, MF_POPUP);
        for (char16_t c : std::u16string(u"&File"))
            Word(menu_, c);
        Word(menu_, 0);
        Word(menu_, 0);
        // An ordinary item is flags, id, then zero-terminated text.
        Word(menu_, 100);
        for (char16_t c : std::u16string(u"&New\tCtrl+N"))
            Word(menu_, c);
        Word(menu_, 0);
        // Zero flags, zero id and an empty text together make the separator.
        Word(menu_, 0);
        Word(menu_, 0);
        Word(menu_, 0); // separator
        // MF_END here closes the File popup, so the next item belongs to the menu bar again.
        Word(menu_, MF_END | MF_GRAYED);
        Word(menu_, 101);
        for (char16_t c : std::u16string(u"E&xit"))
            Word(menu_, c);
        Word(menu_, 0);
        // This MF_END ends the bar itself.
        Word(menu_, MF_END);
        Word(menu_, 102);
        for (char16_t c : std::u16string(u"&Help"))
            Word(menu_, c);
        Word(menu_, 0);
        // Ctrl+N 100; F5 101 (last).
        for (unsigned v : {unsigned(FVIRTKEY | FCONTROL), unsigned('N'), 100u, 0u,
                           unsigned(FVIRTKEY | 0x80), 0x74u, 101u, 0u})
            Word(accel_, v);
        // Four bytes precede a cursor's PNG: the hot spot as two words, here x 5 and y 7. Icons
        // and bitmaps below are bare PNG data.
        cursor_ = {5, 0, 7, 0};
        const std::vector<BYTE> png = Png(16, 12, 0xFFFF0000u);
        cursor_.insert(cursor_.end(), png.begin(), png.end());
        badCursor_ = {20, 0, 1, 0}; // hot spot outside the 16 x 12 image
        badCursor_.insert(badCursor_.end(), png.begin(), png.end());
        bitmap_ = Png(6, 4, 0xFF0000FFu);
        notPng_ = {'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g'};
        // Fields are type, id, name, data and size; an entry with a name has id 0. This comes
        // after the vectors are filled because it takes their addresses and sizes. String ids map
        // to block id / 16 + 1, slot id % 16: 1002 gives block 63, slot 10.
        entries_ = {
            {6, 1, nullptr, block1_.data(), static_cast<DWORD>(block1_.size())},
            {6, 63, nullptr, block63_.data(), static_cast<DWORD>(block63_.size())},
            {4, 0, "MAINMENU", menu_.data(), static_cast<DWORD>(menu_.size())},
            {4, 7, nullptr, menu_.data(), static_cast<DWORD>(menu_.size())},
            {9, 0, "Keys", accel_.data(), static_cast<DWORD>(accel_.size())},
            {1, 383, nullptr, cursor_.data(), static_cast<DWORD>(cursor_.size())},
            {1, 384, nullptr, badCursor_.data(), static_cast<DWORD>(badCursor_.size())},
            {1, 385, nullptr, notPng_.data(), static_cast<DWORD>(notPng_.size())},
            {3, 403, nullptr, bitmap_.data(), static_cast<DWORD>(bitmap_.size())},
            {2, 90, nullptr, bitmap_.data(), static_cast<DWORD>(bitmap_.size())},
            {2, 91, nullptr, notPng_.data(), static_cast<DWORD>(notPng_.size())},
        };
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs against a table
        // that was refused.
        ASSERT_TRUE(RegisterModuleResources(Module(), entries_.data(), entries_.size()));
    }
    // Runs before the fixture's members are destroyed, so the table is gone before the bytes it
    // points to.
    void TearDown() override { UnregisterModuleResources(Module()); }
    // The address of a static serves as the handle: it is unique in the process and the same for
    // each test.
    static HMODULE Module() { return reinterpret_cast<HMODULE>(&moduleTag_); }

    static int moduleTag_;
    std::vector<BYTE> block1_, block63_, menu_, accel_, cursor_, badCursor_, bitmap_, notPng_;
    std::vector<ResourceEntry> entries_;
};
int ResourceLoaderTest::moduleTag_ = 0;

TEST_F(ResourceLoaderTest, FindsByIdByNameAndByNumberText)
{
    struct Case
    {
        LPCSTR name;
        LPCSTR type;
        bool found;
    };
    // The type is part of the key, so cursor 383 is not found as an icon. Names match without
    // regard to case but only in full, and "#" must be followed by digits alone: "#7x" does not
    // find menu 7.
    const Case cases[] = {
        {MAKEINTRESOURCE(383), RT_CURSOR, true}, {"#383", RT_CURSOR, true},
        {MAKEINTRESOURCE(383), RT_ICON, false},  {"mainmenu", RT_MENU, true},
        {"MAINMENU", RT_MENU, true},             {"MAINMEN", RT_MENU, false},
        {MAKEINTRESOURCE(7), RT_MENU, true},     {"#7x", RT_MENU, false},
        {MAKEINTRESOURCE(8), RT_MENU, false},    {"Keys", RT_ACCELERATOR, true},
    };
    for (const Case& c : cases)
    {
        // A numeric name is a small integer in a pointer's place; building a string from it would
        // read an invalid address.
        SCOPED_TRACE(IS_INTRESOURCE(c.name) ? std::to_string(reinterpret_cast<ULONG_PTR>(c.name))
                                            : std::string(c.name));
        HRSRC r = FindResource(Module(), c.name, c.type);
        EXPECT_EQ(r != nullptr, c.found);
        if (r != nullptr)
        {
            EXPECT_GT(SizeofResource(Module(), r), 0u);
        }
    }
    HRSRC menu = FindResource(Module(), "MainMenu", RT_MENU);
    ASSERT_NE(menu, nullptr);
    // The locked pointer is the registered buffer itself, not a copy.
    EXPECT_EQ(LockResource(LoadResource(Module(), menu)), static_cast<const void*>(menu_.data()));
    EXPECT_EQ(SizeofResource(Module(), menu), menu_.size());
    EXPECT_EQ(FindResource(reinterpret_cast<HMODULE>(&block1_), "MAINMENU", RT_MENU), nullptr)
        << "another module has no such table";
}

TEST_F(ResourceLoaderTest, LoadStringConvertsCutsAndReportsMissingIds)
{
    struct Case
    {
        UINT id;
        int size;
        const char* text;
    };
    // The size includes the terminating zero, so 4 leaves room for "Vel". Id 1003 falls in slot 11
    // of block 63, which is empty, while 40000 would need block 2501. The last literal digit of
    // the Windows-1252 case is split off so that it does not join the hex escape.
    const Case cases[] = {
        {2, 64, "Velmora"},
        {2, 4, "Vel"},       // cut to the buffer with its zero
        {2, 1, ""},          // room for the zero only
        {5, 64, "Caf\xE9 \x80" "5"}, // Windows-1252 bytes
        {1002, 64, "Unable to locate font %s."},
        {3, 64, ""},         // empty entry of an existing block
        {1003, 64, ""},      // past the strings of a block
        {40000, 64, ""},     // no block
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.id);
        char buffer[64];
        // Filling with 'x' makes sure the zero found later was written by LoadString, even when
        // the result is empty.
        std::memset(buffer, 'x', sizeof buffer);
        const int n = LoadString(Module(), c.id, buffer, c.size);
        // The returned length leaves out the zero, so an empty string and a missing id both give
        // 0.
        EXPECT_EQ(n, static_cast<int>(std::strlen(c.text)));
        EXPECT_STREQ(buffer, c.text);
    }
    char untouched[4] = "abc";
    EXPECT_EQ(LoadString(Module(), 2, untouched, 0), 0);
    EXPECT_STREQ(untouched, "abc") << "a zero-size buffer is not written";
}

TEST_F(ResourceLoaderTest, LoadMenuBuildsTheTemplatesItems)
{
    EXPECT_EQ(LoadMenu(Module(), "NOMENU"), nullptr);
    HMENU menu = LoadMenu(Module(), "MainMenu");
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(GetMenuItemCount(menu), 2);
    HMENU file = GetSubMenu(menu, 0);
    ASSERT_NE(file, nullptr);
    // The separator counts as an item, which puts Exit at position 2.
    ASSERT_EQ(GetMenuItemCount(file), 3);
    char text[64];
    EXPECT_GT(GetMenuString(file, 0, text, sizeof text, MF_BYPOSITION), 0);
    EXPECT_STREQ(text, "&New\tCtrl+N");
    EXPECT_EQ(GetMenuItemID(file, 0), 100u);
    EXPECT_TRUE(GetMenuState(file, 1, MF_BYPOSITION) & MF_SEPARATOR);
    EXPECT_EQ(GetMenuItemID(file, 2), 101u);
    EXPECT_TRUE(GetMenuState(file, 101, MF_BYCOMMAND) & MF_GRAYED);
    EXPECT_EQ(GetMenuItemID(menu, 1), 102u);
    // The menu is attached to no window, so the test must destroy it; its popup goes with it.
    DestroyMenu(menu);
}

TEST_F(ResourceLoaderTest, LoadAcceleratorsKeepsEveryEntryUpToTheLast)
{
    EXPECT_EQ(LoadAccelerators(Module(), "Other"), nullptr);
    HACCEL table = LoadAccelerators(Module(), "KEYS");
    ASSERT_NE(table, nullptr);
    ACCEL entries[4];
    // There is room for four entries, so a result of 2 shows that reading stopped at the entry
    // marked 0x80.
    ASSERT_EQ(CopyAcceleratorTable(table, entries, 4), 2);
    EXPECT_EQ(entries[0].fVirt, FVIRTKEY | FCONTROL);
    EXPECT_EQ(entries[0].key, 'N');
    EXPECT_EQ(entries[0].cmd, 100);
    EXPECT_EQ(entries[1].fVirt, FVIRTKEY) << "the end mark is not a key flag";
    EXPECT_EQ(entries[1].key, 0x74);
    EXPECT_EQ(entries[1].cmd, 101);
    DestroyAcceleratorTable(table);
}

TEST_F(ResourceLoaderTest, CursorsAndIconsCarryTheirPixelsAndHotSpot)
{
    HCURSOR cursor = LoadCursor(Module(), MAKEINTRESOURCE(383));
    ASSERT_NE(cursor, nullptr);
    // Both loads return one handle, which is why the test destroys neither cursors nor icons.
    EXPECT_EQ(LoadCursor(Module(), MAKEINTRESOURCE(383)), cursor) << "shared";
    detail::CursorImage image;
    ASSERT_TRUE(detail::GetCursorImage(cursor, &image));
    EXPECT_EQ(image.width, 16);
    EXPECT_EQ(image.height, 12);
    EXPECT_EQ(image.hotX, 5);
    EXPECT_EQ(image.hotY, 7);
    ASSERT_EQ(image.argb.size(), 16u * 12u);
    EXPECT_EQ(image.argb[0], 0xFFFF0000u);
    // Index 2 * 16 + 1 is the black pixel at (1, 2); stored bottom up it would be in another row.
    EXPECT_EQ(image.argb[2 * 16 + 1], 0xFF000000u) << "rows top down";

    HICON icon = LoadIcon(Module(), MAKEINTRESOURCE(403));
    ASSERT_NE(icon, nullptr);
    ASSERT_TRUE(detail::GetCursorImage(icon, &image));
    // The icon is 6 x 4 and carries no hot spot of its own, so the centre is (3, 2).
    EXPECT_EQ(image.hotX, 3) << "an icon's hot spot is its centre";
    EXPECT_EQ(image.hotY, 2);
    EXPECT_EQ(LoadImage(Module(), MAKEINTRESOURCE(403), IMAGE_ICON, 0, 0, LR_DEFAULTCOLOR), icon);

    // Missing, not a PNG, a hot spot outside the image: no cursor.
    EXPECT_EQ(LoadCursor(Module(), MAKEINTRESOURCE(386)), nullptr);
    EXPECT_EQ(LoadCursor(Module(), MAKEINTRESOURCE(384)), nullptr);
    EXPECT_EQ(LoadCursor(Module(), MAKEINTRESOURCE(385)), nullptr);
    EXPECT_EQ(LoadIcon(Module(), MAKEINTRESOURCE(383)), nullptr) << "a cursor is no icon";
}

TEST_F(ResourceLoaderTest, BitmapsBecomeTopDownDibSections)
{
    HBITMAP bitmap = LoadBitmap(Module(), MAKEINTRESOURCE(90));
    ASSERT_NE(bitmap, nullptr);
    DIBSECTION dib{};
    // GetObject returns the full DIBSECTION size only for a DIB section; a plain bitmap fills just
    // the BITMAP part.
    ASSERT_EQ(GetObject(bitmap, sizeof dib, &dib), static_cast<int>(sizeof dib));
    EXPECT_EQ(dib.dsBm.bmWidth, 6);
    EXPECT_EQ(dib.dsBm.bmHeight, 4);
    EXPECT_EQ(dib.dsBmih.biBitCount, 32);
    const test::Image pixels = test::BitmapPixels(bitmap);
    ASSERT_EQ(pixels.width, 6);
    EXPECT_EQ(pixels.At(0, 0), RGB(0, 0, 255));
    EXPECT_EQ(pixels.At(1, 2), RGB(0, 0, 0));
    DeleteObject(bitmap);

    // LoadImage gives a bitmap the caller owns, hence the DeleteObject, unlike the shared icon
    // handle above.
    HANDLE image = LoadImage(Module(), MAKEINTRESOURCE(90), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION);
    ASSERT_NE(image, nullptr);
    DeleteObject(static_cast<HBITMAP>(image));
    EXPECT_EQ(LoadBitmap(Module(), MAKEINTRESOURCE(91)), nullptr) << "not a PNG";
    EXPECT_EQ(LoadBitmap(Module(), MAKEINTRESOURCE(92)), nullptr) << "missing";
}

TEST_F(ResourceLoaderTest, EnumeratesTheResourcesOfAType)
{
    std::vector<std::string> names;
    // The lambda captures nothing so that it can convert to a plain callback pointer; the vector
    // travels through param. Returning TRUE keeps the enumeration going.
    auto collect = [](HMODULE, LPCSTR, LPSTR name, LONG_PTR param) -> BOOL {
        auto* out = reinterpret_cast<std::vector<std::string>*>(param);
        out->push_back(IS_INTRESOURCE(name) ? std::to_string(reinterpret_cast<ULONG_PTR>(name))
                                            : std::string(name));
        return TRUE;
    };
    EXPECT_TRUE(EnumResourceNames(Module(), RT_MENU, collect, reinterpret_cast<LONG_PTR>(&names)));
    // Names come in table order, and the numbered menu arrives as an integer name.
    EXPECT_EQ(names, (std::vector<std::string>{"MAINMENU", "7"}));
    names.clear();
    EXPECT_FALSE(EnumResourceNames(Module(), RT_DIALOG, collect, reinterpret_cast<LONG_PTR>(&names)));
    EXPECT_TRUE(names.empty());
}

TEST(ResourcePng, DecodesOnlyWholePngFiles)
{
    const std::vector<BYTE> png = Png(3, 2, 0x80FFFFFFu);
    int w = 0, h = 0;
    std::vector<std::uint32_t> argb;
    ASSERT_TRUE(detail::DecodePng(png.data(), png.size(), &w, &h, &argb));
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 2);
    EXPECT_EQ(argb[0] >> 24, 0x80u);
    // Premultiplied white at alpha 0x80 would read about 0x80 here; the bound leaves a little room
    // for rounding.
    EXPECT_GE(argb[0] & 0xFF, 0xFDu) << "colour is not premultiplied";
    EXPECT_FALSE(detail::DecodePng(png.data(), png.size() / 2, &w, &h, &argb)) << "cut short";
    // Four bytes are less than the eight-byte PNG signature.
    EXPECT_FALSE(detail::DecodePng(png.data(), 4, &w, &h, &argb));
    EXPECT_FALSE(detail::DecodePng(nullptr, 0, &w, &h, &argb));
}


// A tool tip whose text is a string id shows that string of its module, and
// a dialog template naming a menu gets that menu from its module (a child
// dialog gets none).
TEST_F(ResourceLoaderTest, ToolTipsAndDialogsTakeTheirModulesResources)
{
    const HWND owner = CreateWindowEx(0, "Static", "owner", WS_POPUP, 0, 0, 200, 100, nullptr,
                                      nullptr, nullptr, nullptr);
    ASSERT_NE(owner, nullptr);
    const HWND tip = CreateWindowEx(0, "tooltips_class32", "", WS_POPUP, 0, 0, 0, 0, owner, nullptr,
                                    nullptr, nullptr);
    ASSERT_NE(tip, nullptr);
    TOOLINFOA tool;
    tool.uFlags = TTF_IDISHWND;
    tool.hwnd = owner;
    // With TTF_IDISHWND the id is a window handle, and the query below must repeat the same hwnd
    // and id to find the tool.
    tool.uId = reinterpret_cast<UINT_PTR>(owner);
    tool.hinst = Module();
    // The text pointer holds string id 2, to be looked up in hinst; that id is "Velmora" in block
    // 1.
    tool.lpszText = const_cast<LPSTR>(MAKEINTRESOURCEA(2));
    ASSERT_NE(SendMessage(tip, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&tool)), 0);
    char text[80] = {};
    TOOLINFOA query;
    query.hwnd = owner;
    query.uId = reinterpret_cast<UINT_PTR>(owner);
    query.lpszText = text;
    // wParam carries the size of the buffer that lpszText points to.
    SendMessage(tip, TTM_GETTEXTA, sizeof text, reinterpret_cast<LPARAM>(&query));
    EXPECT_STREQ(text, "Velmora");

    for (const bool child : {false, true})
    {
        SCOPED_TRACE(child);
        detail::DialogTemplateWriter writer(child ? (WS_CHILD | DS_CONTROL) : (WS_POPUP | WS_CAPTION), 0, 0, 0,
                                            100, 50, "With a menu");
        std::vector<BYTE> bytes = writer.Bytes();
        // The menu field follows the 26-byte header: name it "MAINMENU".
        std::vector<BYTE> named(bytes.begin(), bytes.begin() + 26);
        for (char16_t c : std::u16string(u"MAINMENU"))
            Word(named, c);
        Word(named, 0);
        // Resuming at 28 drops the writer's empty two-byte menu field. The new name takes 18 bytes
        // instead, so what follows moves by 16 and keeps its DWORD alignment.
        named.insert(named.end(), bytes.begin() + 28, bytes.end());
        const HWND dialog = CreateDialogIndirectParam(Module(), DialogTemplateBlock(named.data(), named.size()),
                                                      owner, nullptr, 0);
        ASSERT_NE(dialog, nullptr);
        const HMENU menu = GetMenu(dialog);
        if (child)
        {
            EXPECT_EQ(menu, nullptr);
        }
        else
        {
            ASSERT_NE(menu, nullptr);
            char item[32] = {};
            GetMenuString(menu, 0, item, sizeof item, MF_BYPOSITION);
            EXPECT_STREQ(item, "&File");
        }
        DestroyWindow(dialog);
    }
    // The tip is owned by the other window, so it goes first; destroying the owner would take it
    // along and leave this handle stale.
    DestroyWindow(tip);
    DestroyWindow(owner);
}

} // namespace
