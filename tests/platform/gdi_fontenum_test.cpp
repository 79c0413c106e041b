/*
 * Checks how fonts are enumerated, and how private fonts come and go, through the GDI calls. The
 * ListEx and ListFamilies helpers pass a Collector through the callback's LPARAM; the callbacks
 * copy each reported font into it as a Listed entry, and the tests then compare those lists. Font
 * registration is shared by the process, so a test that adds Bravura has to remove it again:
 * others rely on its being absent at their start. The suite setup must have registered the music
 * fonts first.
 */
#include "fontengine.h"
#include "win/gdi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace gdi_fontenum_test
{

using namespace win;
namespace fe = win::fontengine;

namespace
{

const std::string kBravura =
    std::string(VELMORA_SOURCE_DIR) + "/deps/node_modules/@vexflow-fonts/bravura/bravura.otf";

// A copy of what one callback reported, so that the tests need not hold on to the pointers passed
// to it. CollectW fills only the face, charset and type; the other fields keep their defaults.
struct Listed
{
    std::string face;
    std::string fullName;
    std::string style;
    BYTE charset = 0;
    DWORD type = 0;
    LONG height = 0;
};

// Collects entries; stops (returns 0) once stopAfter entries were seen.
struct Collector
{
    std::vector<Listed> entries;
    // Zero means no limit.
    size_t stopAfter = 0;
};

int Collect(const LOGFONTA* lf, const TEXTMETRICA* tm, DWORD type, LPARAM lParam)
{
    auto& c = *reinterpret_cast<Collector*>(lParam);
    // The enumeration passes a LOGFONT that is the first member of a larger structure, so the cast
    // reaches the full name and the style behind it. Both sit at the same place in ENUMLOGFONT and
    // ENUMLOGFONTEX, which lets one callback serve the older calls as well.
    const auto& elf = *reinterpret_cast<const ENUMLOGFONTEXA*>(lf);
    Listed e;
    e.face = lf->lfFaceName;
    e.fullName = reinterpret_cast<const char*>(elf.elfFullName);
    e.style = reinterpret_cast<const char*>(elf.elfStyle);
    e.charset = lf->lfCharSet;
    e.type = type;
    e.height = tm->tmHeight;
    c.entries.push_back(e);
    // Zero ends the enumeration. With stopAfter = 3 the first two calls return 1 and the third
    // returns 0, after its entry has been stored.
    return c.stopAfter != 0 && c.entries.size() >= c.stopAfter ? 0 : 1;
}

int CollectW(const LOGFONTW* lf, const TEXTMETRICW*, DWORD type, LPARAM lParam)
{
    auto& c = *reinterpret_cast<Collector*>(lParam);
    Listed e;
    // The length bound covers a name that fills the whole array without a terminator. Characters
    // beyond ASCII become '?', which is enough for the ASCII names looked up here.
    for (size_t i = 0; i < LF_FACESIZE && lf->lfFaceName[i] != 0; ++i)
        e.face += lf->lfFaceName[i] < 0x80 ? static_cast<char>(lf->lfFaceName[i]) : '?';
    e.charset = lf->lfCharSet;
    e.type = type;
    c.entries.push_back(e);
    return c.stopAfter != 0 && c.entries.size() >= c.stopAfter ? 0 : 1;
}

// DEFAULT_CHARSET means no restriction by charset. snprintf cuts a name that is too long and still
// terminates it.
LOGFONTA Filter(const char* face, BYTE charset = DEFAULT_CHARSET)
{
    LOGFONTA lf{};
    lf.lfCharSet = charset;
    std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", face);
    return lf;
}

// An empty face name lists all faces, a given one only that face. Handing over the address of a
// local works because the callbacks run before the enumeration call returns.
std::vector<Listed> ListEx(const char* face, BYTE charset = DEFAULT_CHARSET)
{
    Collector c;
    const LOGFONTA lf = Filter(face, charset);
    EnumFontFamiliesExA(nullptr, &lf, Collect, reinterpret_cast<LPARAM>(&c), 0);
    return c.entries;
}

// A null family asks for one entry per family, a name for the styles of that family.
std::vector<Listed> ListFamilies(const char* family)
{
    Collector c;
    EnumFontFamiliesA(nullptr, family, Collect, reinterpret_cast<LPARAM>(&c));
    return c.entries;
}

size_t CountFace(const std::vector<Listed>& entries, const std::string& face)
{
    return static_cast<size_t>(std::count_if(entries.begin(), entries.end(),
                                             [&](const Listed& e) { return e.face == face; }));
}

class FontEnumeration : public testing::Test
{
  protected:
    static void SetUpTestSuite()
    {
        // The folder is named before the engine starts. The tests look for Tremola and Fretwick by
        // name, so the suite can't do its work unless both are registered.
        fe::SetFontFolder(std::string(VELMORA_BINARY_DIR) + "/fonts");
        ASSERT_TRUE(fe::Initialise());
        ASSERT_TRUE(fe::MusicFontsRegistered());
    }
};

} // namespace

TEST_F(FontEnumeration, FullListingHasTheMusicFontsAndAliasesOncePerCharset)
{
    const std::vector<Listed> all = ListEx("");
    ASSERT_FALSE(all.empty());
    struct Case
    {
        const char* face;
        BYTE charset;
    };
    const Case cases[] = {
        {"Tremola", SYMBOL_CHARSET},
        {"Fretwick", SYMBOL_CHARSET},
        {"Arial", ANSI_CHARSET},
        {"Times New Roman", ANSI_CHARSET},
        {"MS Shell Dlg", ANSI_CHARSET},
        {"Liberation Sans", ANSI_CHARSET},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.face);
        std::vector<BYTE> charsets;
        for (const Listed& e : all)
            if (e.face == c.face)
            {
                charsets.push_back(e.charset);
                EXPECT_EQ(e.type, TRUETYPE_FONTTYPE);
                EXPECT_GT(e.height, 0);
            }
        // Each charset may come up once for a face, so a face with several styles must not repeat
        // a charset in the full listing.
        EXPECT_EQ(std::count(charsets.begin(), charsets.end(), c.charset), 1);
        std::vector<BYTE> unique = charsets;
        std::sort(unique.begin(), unique.end());
        // std::unique returns the end only if no neighbours are equal, and after sorting equal
        // values are neighbours.
        EXPECT_EQ(std::unique(unique.begin(), unique.end()), unique.end());
    }
    // A font list drops a face equal to the one before, so a family's
    // charsets must come one after the other.
    for (const char* face : {"Arial", "Liberation Sans"})
    {
        SCOPED_TRACE(face);
        auto first = std::find_if(all.begin(), all.end(), [&](const Listed& e) { return e.face == face; });
        ASSERT_NE(first, all.end());
        // Measures the unbroken run from the face's first entry. It equals the total count only if
        // the entries are adjacent: Arial, Arial, X, Arial would give a run of 2 against a count
        // of 3.
        const size_t run = static_cast<size_t>(std::find_if(first, all.end(), [&](const Listed& e) {
                                                   return e.face != face;
                                               }) - first);
        EXPECT_EQ(run, CountFace(all, face));
    }
}

TEST_F(FontEnumeration, FaceAndCharsetFiltersNarrowTheListing)
{
    struct Case
    {
        const char* face;
        BYTE charset;
        const char* expectedFace;
    };
    // The lower-case names show that matching ignores case while the listing reports the font's
    // own spelling. A null expected face leaves the name unchecked, as several faces may share the
    // symbol charset.
    const Case cases[] = {
        {"Tremola", DEFAULT_CHARSET, "Tremola"},
        {"fretwick", DEFAULT_CHARSET, "Fretwick"},
        {"Arial", ANSI_CHARSET, "Arial"},
        {"courier new", DEFAULT_CHARSET, "Courier New"},
        {"", SYMBOL_CHARSET, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.face) + "/" + std::to_string(c.charset));
        const std::vector<Listed> listed = ListEx(c.face, c.charset);
        ASSERT_FALSE(listed.empty());
        for (const Listed& e : listed)
        {
            if (c.expectedFace)
            {
                EXPECT_EQ(e.face, c.expectedFace);
            }
            if (c.charset != DEFAULT_CHARSET)
            {
                EXPECT_EQ(e.charset, c.charset);
            }
        }
    }
    // An alias lists every style of the face it stands for, under its own name.
    const std::vector<Listed> arial = ListEx("Arial", ANSI_CHARSET);
    const std::vector<Listed> target = ListEx("Liberation Sans", ANSI_CHARSET);
    ASSERT_EQ(arial.size(), target.size());
    for (size_t i = 0; i < arial.size(); ++i)
    {
        // Entries are compared by index, so the alias must list the styles in the same order as
        // its target.
        EXPECT_EQ(arial[i].style, target[i].style);
        EXPECT_EQ(arial[i].height, target[i].height);
        // rfind with position 0 tests for a prefix: the full name has to start with the alias, not
        // with the target's name.
        EXPECT_EQ(arial[i].fullName.rfind("Arial", 0), 0u) << arial[i].fullName;
    }
    EXPECT_TRUE(ListEx("No Such Face Anywhere").empty());
    // A face that exists still gives nothing when it lacks the charset asked for.
    EXPECT_TRUE(ListEx("Tremola", ANSI_CHARSET).empty());
}

TEST_F(FontEnumeration, CallbackReturningZeroStopsAndIsReturned)
{
    struct Case
    {
        const char* name;
        const char* face;
        size_t stopAfter;
    };
    const Case cases[] = {
        {"full listing, first entry", "", 1},
        {"full listing, third entry", "", 3},
        {"alias, first style", "Arial", 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Collector collector;
        collector.stopAfter = c.stopAfter;
        const LOGFONTA lf = Filter(c.face);
        EXPECT_EQ(EnumFontFamiliesExA(nullptr, &lf, Collect, reinterpret_cast<LPARAM>(&collector), 0), 0);
        // An exact count shows that no further callback was made after the one that returned zero.
        EXPECT_EQ(collector.entries.size(), c.stopAfter);
    }
    Collector all;
    const LOGFONTA lf = Filter("Tremola");
    // An enumeration that runs to its end returns the last callback's value, here 1.
    EXPECT_EQ(EnumFontFamiliesExA(nullptr, &lf, Collect, reinterpret_cast<LPARAM>(&all), 0), 1);
    // Collect would dereference the null LPARAM, so a missing filter has to be turned down before
    // any callback is made.
    EXPECT_EQ(EnumFontFamiliesExA(nullptr, nullptr, Collect, 0, 0), 0);
    EXPECT_EQ(EnumFontFamiliesExA(nullptr, &lf, nullptr, 0, 0), 0);
    EXPECT_EQ(EnumFontFamiliesA(nullptr, "Tremola", nullptr, 0), 0);
}

TEST_F(FontEnumeration, WideFormListsTheSameFaces)
{
    LOGFONTW lf{};
    // Needed even though the structure is zeroed, because charset 0 is ANSI_CHARSET and would
    // filter out the symbol fonts. The face name stays empty, which asks for all faces.
    lf.lfCharSet = DEFAULT_CHARSET;
    Collector wide;
    EnumFontFamiliesExW(nullptr, &lf, CollectW, reinterpret_cast<LPARAM>(&wide), 0);
    const std::vector<Listed> narrow = ListEx("");
    // Both forms must report the same number of entries, not merely the same faces.
    ASSERT_EQ(wide.entries.size(), narrow.size());
    for (const char* face : {"Tremola", "Fretwick", "Arial"})
    {
        SCOPED_TRACE(face);
        EXPECT_GE(CountFace(wide.entries, face), 1u);
        EXPECT_EQ(CountFace(wide.entries, face), CountFace(narrow, face));
    }
    const char16_t family[] = u"Fretwick";
    Collector one;
    EnumFontFamiliesW(nullptr, family, CollectW, reinterpret_cast<LPARAM>(&one));
    ASSERT_FALSE(one.entries.empty());
    EXPECT_EQ(one.entries[0].face, "Fretwick");
}

TEST_F(FontEnumeration, FamilyFormListsEachFamilyOnceAndEachStyleOnce)
{
    const std::vector<Listed> families = ListFamilies(nullptr);
    for (const char* face : {"Tremola", "Fretwick", "Arial", "Liberation Sans"})
    {
        SCOPED_TRACE(face);
        EXPECT_EQ(CountFace(families, face), 1u);
    }
    // The same call with a name switches from one entry per family to one per style, so here the
    // style names have to be distinct.
    const std::vector<Listed> styles = ListFamilies("Arial");
    ASSERT_FALSE(styles.empty());
    std::vector<std::string> names;
    for (const Listed& e : styles)
    {
        EXPECT_EQ(e.face, "Arial");
        names.push_back(e.style);
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(std::unique(names.begin(), names.end()), names.end());
    Collector fonts;
    EnumFontsA(nullptr, "Tremola", Collect, reinterpret_cast<LPARAM>(&fonts));
    ASSERT_FALSE(fonts.entries.empty());
    EXPECT_EQ(fonts.entries.size(), ListFamilies("Tremola").size());
}

// Selects a font whose face is not there yet, so that a substitute is used, and then adds the
// face. Asking for the name twice beforehand gives an earlier result the chance to be reused, and
// adding the font must put an end to that reuse without a new SelectObject.
TEST_F(FontEnumeration, AFontInUseTakesUpAFaceAddedAfterIt)
{
    LOGFONTA lf = Filter("Bravura");
    lf.lfHeight = -37;
    const HFONT font = CreateFontIndirectA(&lf);
    ASSERT_NE(font, nullptr);
    const HDC dc = CreateCompatibleDC(nullptr);
    ASSERT_NE(dc, nullptr);
    const HGDIOBJ old = SelectObject(dc, font);
    const auto faceName = [&]
    {
        char name[LF_FACESIZE] = {};
        GetTextFaceA(dc, LF_FACESIZE, name);
        return std::string(name);
    };
    const std::string before = faceName();
    // If Bravura could already be found, the change after the addition would prove nothing.
    ASSERT_NE(before, "Bravura");
    EXPECT_EQ(faceName(), before) << "asked again at the same size";
    ASSERT_EQ(AddFontResourceExA(kBravura.c_str(), FR_PRIVATE, nullptr), 1);
    EXPECT_EQ(faceName(), "Bravura") << "the selected font is resolved anew";
    // Takes the face out again, because PrivateFontsAddListAndRemove starts by asserting that it
    // is not listed.
    EXPECT_TRUE(RemoveFontResourceExA(kBravura.c_str(), FR_PRIVATE, nullptr));
    // The font must be out of the device context before it is deleted.
    SelectObject(dc, old);
    DeleteObject(font);
    DeleteDC(dc);
}

TEST_F(FontEnumeration, PrivateFontsAddListAndRemove)
{
    ASSERT_TRUE(std::ifstream(kBravura).good());
    ASSERT_TRUE(ListFamilies("Bravura").empty());

    const std::string notFont = testing::TempDir() + "/velmora_not_a_font.ttf";
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // file is offered as a font.
    std::ofstream(notFont) << "no font here";
    int reserved = 0;
    struct Bad
    {
        const char* name;
        const char* file;
        DWORD flags;
        void* reserved;
    };
    // Each case spoils one argument and keeps the others usable, so a refusal can be traced to
    // that argument. The last two name the real font file, so there only the flag or the reserved
    // pointer can be the cause.
    const Bad bad[] = {
        {"no file name", nullptr, FR_PRIVATE, nullptr},
        {"empty file name", "", FR_PRIVATE, nullptr},
        {"missing file", "/nonexistent/velmora/none.ttf", FR_PRIVATE, nullptr},
        {"not a font", notFont.c_str(), FR_PRIVATE, nullptr},
        {"unknown flag", kBravura.c_str(), 0x40, nullptr},
        {"reserved pointer", kBravura.c_str(), FR_PRIVATE, &reserved},
    };
    for (const Bad& b : bad)
    {
        SCOPED_TRACE(b.name);
        EXPECT_EQ(AddFontResourceExA(b.file, b.flags, b.reserved), 0);
    }
    // A refused call must leave nothing behind, neither a listed face nor an addition that could
    // be removed.
    EXPECT_TRUE(ListFamilies("Bravura").empty());
    EXPECT_FALSE(RemoveFontResourceExA(kBravura.c_str(), FR_PRIVATE, nullptr));

    ASSERT_EQ(AddFontResourceExA(kBravura.c_str(), FR_PRIVATE, nullptr), 1);
    EXPECT_EQ(CountFace(ListFamilies("Bravura"), "Bravura"), 1u);
    EXPECT_EQ(CountFace(ListFamilies(nullptr), "Bravura"), 1u);
    // Windows-style separators name the same file.
    std::string backslashed = kBravura;
    std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
    // This is the second addition of the same file, so two removals are now needed. The first
    // leaves the face listed, the second takes it away and a third has nothing to remove and
    // fails.
    ASSERT_EQ(AddFontResourceExA(backslashed.c_str(), FR_PRIVATE, nullptr), 1);

    EXPECT_TRUE(RemoveFontResourceExA(kBravura.c_str(), FR_PRIVATE, nullptr));
    EXPECT_EQ(CountFace(ListFamilies(nullptr), "Bravura"), 1u) << "one addition is still in force";
    EXPECT_TRUE(RemoveFontResourceExA(kBravura.c_str(), FR_PRIVATE, nullptr));
    EXPECT_TRUE(ListFamilies("Bravura").empty());
    EXPECT_EQ(CountFace(ListEx(""), "Bravura"), 0u);
    EXPECT_FALSE(RemoveFontResourceExA(kBravura.c_str(), FR_PRIVATE, nullptr));

    // Added unlisted: usable, but not enumerated.
    ASSERT_EQ(AddFontResourceExA(kBravura.c_str(), FR_PRIVATE | FR_NOT_ENUM, nullptr), 1);
    EXPECT_TRUE(ListFamilies("Bravura").empty());
    LOGFONTA lf = Filter("Bravura");
    lf.lfCharSet = DEFAULT_CHARSET;
    // Resolving by name still finds the face, so FR_NOT_ENUM hides it from listings without making
    // it unavailable.
    const fe::Face* face = fe::Resolve(lf, -32);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(fe::FaceName(face), "Bravura");
    // Removed with the same flags as it was added with.
    EXPECT_TRUE(RemoveFontResourceExA(kBravura.c_str(), FR_PRIVATE | FR_NOT_ENUM, nullptr));
    std::remove(notFont.c_str());
}

} // namespace gdi_fontenum_test
