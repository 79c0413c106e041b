// Texts, strings, menus and dialog templates translated as they are shown,
// against a dictionary of the test's own.
#include "shell/Languages.h"
#include "shell/Translation.h"
#include "shell/UntranslatedTexts.h"
#include "shell/UserInterfaceServices.h"
#include "resources/resource.h"
#include "tests/DialogTemplateReader.h"
#include "win/menu.h"
#include "win/resource.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <vector>

namespace
{
using test_templates::Control;
using test_templates::Dialog;

// Counts each call of FakeDictionary, declined ones included, so a test can tell whether the
// dictionary was asked at all. SetUp also uses the address of this variable as a module handle
// that isn't null.
int gLookups = 0;
// FakeDictionary hands out pointers into these strings, so changing or clearing an entry
// invalidates results it gave earlier.
std::map<std::string, std::string> gEntries;
bool gLengthen = false;
// Holds only the latest lengthened text: the next miss overwrites it, so a caller has to copy the
// result before it looks up another text.
std::string gLengthened;

// Known texts from the table; with gLengthen every other text comes back
// half as long again and more (the lengthening of a real translation).
const char* FakeDictionary(int language, const char* english, int)
{
    // Counted before the checks, so a lookup in the wrong language or with a null text still shows
    // up.
    ++gLookups;
    // Index 0 is the one translated language here; SetUp sets the count to 2, which leaves index 1
    // for English.
    if (language != 0 || !english)
        return nullptr;
    const auto found = gEntries.find(english);
    if (found != gEntries.end())
        return found->second.c_str();
    if (!gLengthen)
        return nullptr;
    gLengthened = english;
    // The caption check in DialogsMakeRoomForLongerTexts expects exactly this suffix, so the two
    // must change together.
    gLengthened += " wwwwwwwwww";
    return gLengthened.c_str();
}

// Swaps the program's global dictionary state for FakeDictionary during each test and puts it back
// afterwards. The tests share these globals, so anything further that a test changes must be reset
// in SetUp or restored in TearDown.
class TranslationTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        savedModule_ = gDictModule;
        savedLookup_ = gDictEntryByIndex;
        savedCount_ = gLanguageCount;
        savedCurrent_ = gCurrentLanguage;
        // No dictionary module is loaded; the handle only has to differ from null, and any address
        // will do for that.
        gDictModule = reinterpret_cast<win::HMODULE>(&gLookups);
        gDictEntryByIndex = &FakeDictionary;
        gLanguageCount = 2;
        gCurrentLanguage = 0;
        gLookups = 0;
        gLengthen = false;
        // The whole map is replaced, so entries one test adds, such as "Measure", are gone before
        // the next one starts.
        gEntries = {{"OK", "Ja"},
                    {"Cancel", "Annuler"},
                    {"File open error", "Erreur d'ouverture du fichier"},
                    {"&File", "&Fichier"},
                    {"Go to Page", "Aller a la page"}};
    }
    void TearDown() override
    {
        gDictModule = savedModule_;
        gDictEntryByIndex = savedLookup_;
        gLanguageCount = savedCount_;
        gCurrentLanguage = savedCurrent_;
    }

  private:
    win::HMODULE savedModule_ = nullptr;
    DictEntryByIndexFunction savedLookup_ = nullptr;
    std::uint8_t savedCount_ = 0;
    std::uint8_t savedCurrent_ = 0;
};

TEST_F(TranslationTest, WhichTextsAreLookedUp)
{
    // Declared before the table because a case keeps a pointer to its characters.
    const std::string longText(300, 'a');
    struct Case
    {
        const char* text;
        bool lookedUp;
    };
    const Case cases[] = {
        {"OK", true},  {"1", false},           {"", false},
        {"...", false}, {longText.c_str(), false}, {"\xE9\xE8", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        // Reset for each case, so a lookup made for an earlier text cannot count for this one.
        gLookups = 0;
        const char* result = TranslateText(c.text);
        // Asks only whether there was a lookup, not how many, so trying a text in more than one
        // form would still pass.
        EXPECT_EQ(gLookups > 0, c.lookedUp);
        if (!c.lookedUp)
        {
            // Both sides are char pointers, so EXPECT_EQ compares addresses: the caller's own
            // pointer has to come back, not a copy with the same characters.
            EXPECT_EQ(result, c.text) << "an untranslated text comes back itself";
        }
    }
    EXPECT_STREQ(TranslateText("OK"), "Ja");
    // Null gives an empty string and not null, so the result can be used as a string without a
    // check.
    EXPECT_STREQ(TranslateText(nullptr), "");
    EXPECT_STREQ(TranslateText("Not in the table"), "Not in the table");

    // English (the last language) translates nothing.
    gCurrentLanguage = 1;
    gLookups = 0;
    EXPECT_STREQ(TranslateText("OK"), "OK");
    EXPECT_EQ(gLookups, 0);
}

TEST_F(TranslationTest, ResultsRotateThroughSixBuffers)
{
    const char* first = TranslateText("OK");
    EXPECT_STREQ(first, "Ja");
    gLookups = 0;
    // A result passed in again must come back as the same pointer and must not use up a buffer;
    // otherwise the count of six below would be off by one.
    EXPECT_EQ(TranslateText(first), first) << "a translation is not looked up again";
    EXPECT_EQ(gLookups, 0);
    // "Ja" took one buffer and these five calls take the other five, so none may return the first
    // address. The sixth "Cancel" is the seventh result and wraps around to it.
    for (int i = 0; i < 5; ++i)
        EXPECT_NE(TranslateText("Cancel"), first);
    EXPECT_EQ(TranslateText("Cancel"), first) << "the seventh result reuses the first buffer";
    // The old pointer now shows the new text: a result is good only until six more translations
    // have been made, and must be copied if it's needed longer.
    EXPECT_STREQ(first, "Annuler");
}

TEST_F(TranslationTest, StringsAndMenusComeTranslated)
{
    char text[64];
    ASSERT_GT(LoadUiString(1069, text, sizeof text), 0);
    EXPECT_STREQ(text, "Erreur d'ouverture du fichier");
    char small[8];
    // Eight bytes hold seven characters and the terminator. The return value is the length after
    // cutting, and "Erreur " with its trailing space is exactly those seven.
    EXPECT_EQ(LoadUiString(1069, small, sizeof small), 7) << "cut to the buffer";
    EXPECT_STREQ(small, "Erreur ");

    win::HMENU menu = LoadTranslatedMenu(nullptr, "FRAMEMENU");
    ASSERT_NE(menu, nullptr);
    char item[64] = {};
    // Fetched by position, since the first entry of the menu bar is addressed by its place and not
    // by a command id.
    win::GetMenuString(menu, 0, item, sizeof item, win::MF_BYPOSITION);
    EXPECT_STREQ(item, "&Fichier");
    win::DestroyMenu(menu);

    // The same string id now has to give the English text, so the earlier translation must not
    // have been stored in place of the resource. TearDown restores the language.
    gCurrentLanguage = 1;
    ASSERT_GT(LoadUiString(1069, text, sizeof text), 0);
    EXPECT_STREQ(text, "File open error");
}

// Parses a template into a Dialog. A failed parse is recorded but doesn't stop the test, so
// callers still check what they got. They free the template memory right after this call and go on
// using the result.
Dialog Read(const void* data, std::size_t size)
{
    Dialog d;
    EXPECT_TRUE(test_templates::ReadTemplate(static_cast<const win::BYTE*>(data), size, &d));
    return d;
}

// Lists the program's dialogs in a form FindResource accepts as a string: a named one by its name,
// a numbered one as "#" and its decimal id, so 886 becomes "#886".
std::vector<std::string> DialogNames()
{
    std::vector<std::string> names;
    win::EnumResourceNames(
        win::GetModuleHandle(nullptr), win::RT_DIALOG,
        [](win::HMODULE, win::LPCSTR, win::LPSTR name, win::LONG_PTR param) -> win::BOOL {
            // The callback captures nothing and gets the vector through param. A numbered resource
            // carries its id in the pointer itself, so name must not be read as a string until
            // IS_INTRESOURCE has ruled that out.
            reinterpret_cast<std::vector<std::string>*>(param)->push_back(
                win::IS_INTRESOURCE(name) ? "#" + std::to_string(reinterpret_cast<win::ULONG_PTR>(name))
                                     : std::string(name));
            // TRUE keeps the enumeration going; FALSE would end it after the first dialog.
            return win::TRUE;
        },
        reinterpret_cast<win::LONG_PTR>(&names));
    return names;
}

// A drop-down combo box's height holds its list: it counts one line high.
int ShownHeight(const Control& c)
{
    // Low style bits of 1 mean a simple combo box, whose list is always visible, so it keeps its
    // full height. For the others a height of 80 counts as 14, while a height of 12 stays 12.
    if (c.classOrdinal == 0x85 && (c.style & 0x3) != 0x1)
        return std::min(c.cy, 14);
    return c.cy;
}

// Controls that only touch don't overlap: one at x 10 with width 20 ends at 30, and a neighbour
// starting at 30 fails the strict comparison. Heights go through ShownHeight, so a control lying
// under a closed drop-down list is not a collision.
bool Overlap(const Control& a, const Control& b)
{
    return a.x < b.x + b.cx && b.x < a.x + a.cx && a.y < b.y + ShownHeight(b) && b.y < a.y + ShownHeight(a);
}

// Frames and lines of statics, and up-downs beside their buddies, may touch
// what they belong to.
bool Decoration(const Control& c)
{
    // The low five bits of a static's style select its kind. Filled rectangles and frames are 4 to
    // 9, and etched lines and frames start at 0x10; text and icons fall outside both ranges. An
    // up-down has no class ordinal and is recognised by its class name.
    const std::uint32_t kind = c.style & 0x1F;
    return (c.classOrdinal == 0x82 && ((kind >= 0x4 && kind <= 0x9) || kind >= 0x10)) ||
           c.className == "msctls_updown32";
}

// Edges may coincide. Unlike Overlap this uses the full height, so a combo box whose dropped list
// reaches below a group box doesn't count as held by it.
bool Contains(const Control& box, const Control& c)
{
    return box.x <= c.x && c.x + c.cx <= box.x + box.cx && box.y <= c.y && c.y + c.cy <= box.y + box.cy;
}

bool IsGroupBox(const Control& c)
{
    return c.classOrdinal == 0x80 && (c.style & 0xF) == 0x7;
}

// Every dialog of the program, its texts lengthened: the caption is
// translated, the dialog grows to hold its controls, rows and heights stay,
// controls that stood apart still do, group boxes keep what they held,
// icons and owner-drawn buttons keep their width, and the English layout
// comes back unchanged without a language.
TEST_F(TranslationTest, DialogsMakeRoomForLongerTexts)
{
    gLengthen = true;
    // Without entries, each text that is looked up takes the lengthening path, "OK" and "Cancel"
    // included.
    gEntries.clear();
    const std::vector<std::string> names = DialogNames();
    // With no names the loops below would check nothing and still pass.
    ASSERT_FALSE(names.empty());
    int grown = 0;
    for (const std::string& name : names)
    {
        SCOPED_TRACE("dialog " + name);
        win::HRSRC r = win::FindResource(nullptr, name.c_str(), win::RT_DIALOG);
        ASSERT_NE(r, nullptr);
        const Dialog english =
            Read(win::LockResource(win::LoadResource(nullptr, r)), win::SizeofResource(nullptr, r));
        win::HGLOBAL copy = LoadTranslatedDialog(nullptr, name.c_str());
        ASSERT_NE(copy, nullptr);
        // The returned memory belongs to the caller: it is locked for reading, then unlocked and
        // freed. GlobalSize supplies the length, as the copy can differ in size from the resource.
        const Dialog shown = Read(win::GlobalLock(copy), win::GlobalSize(copy));
        win::GlobalUnlock(copy);
        win::GlobalFree(copy);
        ASSERT_EQ(shown.controls.size(), english.controls.size());
        // Texts such as "1" or "..." are not looked up, so a caption without letters, or of a
        // single character, can't be expected to carry the suffix.
        const bool letters = english.caption.find_first_of(
                                 "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") != std::string::npos;
        if (english.caption.size() >= 2 && letters)
        {
            EXPECT_EQ(shown.caption, english.caption + " wwwwwwwwww");
        }
        EXPECT_GE(shown.cx, english.cx);
        EXPECT_EQ(shown.cy, english.cy);
        // Adds 1 for each dialog that became wider. The check after the loop needs this, because a
        // layout that never grew anything would satisfy most of the comparisons here.
        grown += shown.cx > english.cx;
        for (std::size_t i = 0; i < english.controls.size(); ++i)
        {
            const Control& e = english.controls[i];
            const Control& s = shown.controls[i];
            SCOPED_TRACE("control " + std::to_string(static_cast<int>(e.id)));
            // Room is made sideways only, so the vertical position and height must match the
            // English template exactly.
            EXPECT_EQ(s.y, e.y);
            EXPECT_EQ(s.cy, e.cy);
            EXPECT_EQ(s.id, e.id);
            // Allows one dialog unit past the right edge: with a dialog 200 wide, a control may
            // end at 201 but not at 202.
            EXPECT_LE(s.x + s.cx, shown.cx + 1) << "inside the dialog";
            // Owner-drawn buttons (0xB) and buttons showing an icon or bitmap (0xC0) have no text
            // to make room for, and neither do icon and bitmap statics (3 and 14). Their width
            // must stay as it was.
            const bool fixedButton = e.classOrdinal == 0x80 &&
                                     ((e.style & 0xF) == 0xB || (e.style & 0xC0) != 0);
            const bool fixedStatic = e.classOrdinal == 0x82 && ((e.style & 0x1F) == 3 || (e.style & 0x1F) == 14);
            if (fixedButton || fixedStatic)
            {
                EXPECT_EQ(s.cx, e.cx);
            }
            else
            {
                EXPECT_GE(s.cx, e.cx);
            }
            // Runs over all ordered pairs, because a group box may come before or after the
            // controls it holds. Overlap is the same both ways round, so that check takes each
            // pair once, with k > i.
            for (std::size_t k = 0; k < english.controls.size(); ++k)
            {
                if (k == i)
                    continue;
                const Control& e2 = english.controls[k];
                const Control& s2 = shown.controls[k];
                // Membership is read from the English layout. Whatever the box enclosed there has
                // to lie within the widened box too.
                if (IsGroupBox(e) && Contains(e, e2))
                {
                    EXPECT_TRUE(Contains(s, s2)) << "the group box keeps control " << static_cast<int>(e2.id);
                }
                // Both controls need the visible style bit: hidden ones may share a place with
                // others and are shown in turn. Pairs that already overlap in English are exempt
                // as well, through the last condition below.
                const bool shownBoth = (e.style & 0x10000000) && (e2.style & 0x10000000);
                if (k > i && shownBoth && !IsGroupBox(e) && !IsGroupBox(e2) && !Decoration(e) &&
                    !Decoration(e2) && !Overlap(e, e2))
                {
                    EXPECT_FALSE(Overlap(s, s2)) << "control " << static_cast<int>(e2.id) << " stays apart";
                }
            }
        }
    }
    EXPECT_GT(grown, 0) << "some dialog had to grow";

    gCurrentLanguage = 1;
    for (const std::string& name : names)
    {
        SCOPED_TRACE("dialog " + name);
        win::HRSRC r = win::FindResource(nullptr, name.c_str(), win::RT_DIALOG);
        const auto* data = static_cast<const std::uint8_t*>(win::LockResource(win::LoadResource(nullptr, r)));
        win::HGLOBAL copy = LoadTranslatedDialog(nullptr, name.c_str());
        ASSERT_NE(copy, nullptr);
        // Has to stop the loop body on a mismatch, since the memcmp below reads as many bytes from
        // the resource as the copy holds.
        ASSERT_EQ(win::GlobalSize(copy), win::SizeofResource(nullptr, r));
        EXPECT_EQ(std::memcmp(win::GlobalLock(copy), data, win::GlobalSize(copy)), 0);
        win::GlobalUnlock(copy);
        win::GlobalFree(copy);
    }
}

// A check box with a longer text grows; the one beside it on its row keeps
// its distance, and the one below with the same left edge and width grows
// by the same amount.
TEST_F(TranslationTest, ColumnsGrowTogetherAndRowsMoveAlong)
{
    // Only this text gets longer. gLengthen is off and "Page" has no entry, so any growth of the
    // "Page" box can come only from the column it shares with "Measure".
    gEntries["Measure"] = "Mesure du morceau entier";
    const std::vector<std::string> names = DialogNames();
    // The Find Measure and/or Page dialog: check boxes "Measure" and "Page"
    // in one column, edits to their right.
    win::HGLOBAL copy = LoadTranslatedDialog(nullptr, win::MAKEINTRESOURCEA(886));
    ASSERT_NE(copy, nullptr);
    const Dialog shown = Read(win::GlobalLock(copy), win::GlobalSize(copy));
    win::GlobalUnlock(copy);
    win::GlobalFree(copy);
    win::HRSRC r = win::FindResource(nullptr, win::MAKEINTRESOURCEA(886), win::RT_DIALOG);
    const Dialog english = Read(win::LockResource(win::LoadResource(nullptr, r)), win::SizeofResource(nullptr, r));
    // Returns the first control with exactly this text, as a pointer into the given Dialog, which
    // must stay alive and unchanged while the pointer is in use.
    auto byText = [](const Dialog& d, const std::string& text) -> const Control* {
        for (const Control& c : d.controls)
            if (c.text == text)
                return &c;
        return nullptr;
    };
    const Control* measure = byText(english, "Measure");
    const Control* page = byText(english, "Page");
    const Control* grownMeasure = byText(shown, "Mesure du morceau entier");
    ASSERT_TRUE(measure && page && grownMeasure) << "the dialog's check boxes";
    const Control* grownPage = nullptr;
    // Both templates list their controls in the same order, so the position of "Page" in the
    // English one finds its counterpart in the shown one.
    for (std::size_t i = 0; i < english.controls.size(); ++i)
        if (&english.controls[i] == page)
            grownPage = &shown.controls[i];
    ASSERT_NE(grownPage, nullptr);
    const int growth = grownMeasure->cx - measure->cx;
    EXPECT_GT(growth, 0);
    EXPECT_EQ(grownPage->cx - page->cx, growth) << "the column keeps one width";
    // The edit right of the measure check box keeps its distance.
    for (std::size_t i = 0; i < english.controls.size(); ++i)
    {
        const Control& e = english.controls[i];
        // Picks the edits whose vertical range meets that of "Measure", which means the same row.
        // The gap runs from the check box's right edge to the edit's left edge: if the box grows
        // by 20 and stays at its x, the edit must move by 20.
        if (e.classOrdinal == 0x81 && e.y < measure->y + measure->cy && measure->y < e.y + e.cy)
        {
            EXPECT_EQ(shown.controls[i].x - (grownMeasure->x + grownMeasure->cx),
                      e.x - (measure->x + measure->cx));
        }
    }
}
} // namespace

// A closed drop-down box is as tall as its field, not one line: a label
// under a slider that starts within the lowest box's field moves along when
// a longer label to the left pushes the column of boxes right. The Create
// WAV/MP3 dialog has "Rec  Src" so.
TEST_F(TranslationTest, ALabelBesideAClosedDropDownMovesAlongWithIt)
{
    gEntries["Record source:"] = "Source d'enregistrement du son :";
    win::HGLOBAL copy = LoadTranslatedDialog(nullptr, win::MAKEINTRESOURCEA(905));
    ASSERT_NE(copy, nullptr);
    const Dialog shown = Read(win::GlobalLock(copy), win::GlobalSize(copy));
    win::GlobalUnlock(copy);
    win::GlobalFree(copy);
    // Looks controls up by id, because ids survive translation while the texts may not. The
    // pointer leads into shown.
    auto byId = [&shown](std::uint32_t id) -> const Control* {
        for (const Control& c : shown.controls)
            if (c.id == id)
                return &c;
        return nullptr;
    };
    const Control* format = byId(4163);       // the Format drop-down box, at x 75
    const Control* recordSource = byId(3809); // the "Rec  Src" label
    ASSERT_TRUE(format && recordSource);
    // 75 is the English position. Unless the boxes have moved, the overlap check below would not
    // exercise the case at all.
    EXPECT_GT(format->x, 75) << "the column of boxes moved right";
    EXPECT_FALSE(Overlap(*format, *recordSource))
        << "box " << format->x << "+" << format->cx << " label " << recordSource->x;
}

// The texts found missing at run time, written where VELMORA_UNTRANSLATED
// points: each language and text once, also across runs, in the form the
// dictionary check lists them.
class UntranslatedTextsTest : public TranslationTest
{
  protected:
    void SetUp() override
    {
        // The base must run first: it installs the dictionary and makes index 0 the current
        // language, whose id is then changed here.
        TranslationTest::SetUp();
        // Saves the whole table, so that tests may change any language id; TearDown copies it all
        // back.
        std::copy(std::begin(gLanguageIds), std::end(gLanguageIds), std::begin(savedIds_));
        // This id makes the notes of language 0 start with "de", as the expected lines below show.
        gLanguageIds[0] = 0x0407;
        // mkdtemp writes the final name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char folder[] = "/tmp/untranslatedXXXXXX";
        ASSERT_NE(::mkdtemp(folder), nullptr);
        folder_ = folder;
        path_ = folder_ + "/missing.txt";
        ::setenv("VELMORA_UNTRANSLATED", path_.c_str(), 1);
        // A reset stands for a new start of the program. It follows each change of the variable,
        // so that the new path counts and texts noted by earlier tests are forgotten.
        ResetUntranslatedTexts();
    }
    void TearDown() override
    {
        ::unsetenv("VELMORA_UNTRANSLATED");
        ResetUntranslatedTexts();
        // Comes before rmdir, which removes only an empty folder. In tests that wrote nothing the
        // call just fails, and the result is ignored.
        std::remove(path_.c_str());
        ::rmdir(folder_.c_str());
        std::copy(std::begin(savedIds_), std::end(savedIds_), std::begin(gLanguageIds));
        TranslationTest::TearDown();
    }
    // Returns the file's bytes unchanged, or an empty string if there is no file.
    std::string Written() const
    {
        std::ifstream in(path_, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string folder_, path_;

  private:
    std::uint16_t savedIds_[kMaxLanguages] = {};
};

TEST_F(UntranslatedTextsTest, MissingTextsAreWrittenOnceEach)
{
    EXPECT_STREQ(TranslateText("Not in the table"), "Not in the table");
    EXPECT_STREQ(TranslateText("OK"), "Ja");
    // This text and the next are never looked up, so they can't be missing and leave no line.
    TranslateText("1");
    TranslateText("...");
    TranslateText("Not in the table");
    // Trailing spaces make it a different text: it gets its own line, with the spaces kept.
    TranslateText("Not in the table  ");
    // Newline, tab, quote and backslash are written as escapes, so each note stays on one line and
    // the only real tab is the one after the language.
    TranslateText("Two\nlines\t\"quoted\" \\");
    // The program's text is single-byte, while the file is UTF-8: E9 becomes C3 A9 and E8 becomes
    // C3 A8.
    TranslateText("Caf\xE9 cr\xE8me");
    win::WCHAR wide[257] = {};
    // With 1 as the last argument the text is looked up and noted; with 0 it is only copied. Both
    // return the length, 9 and 14 characters here.
    EXPECT_EQ(TranslateWideString(u"Wide text", wide, 1), 9);
    EXPECT_EQ(TranslateWideString(u"Wide untouched", wide, 0), 14);
    gCurrentLanguage = 1; // English looks nothing up
    TranslateText("Not looked up in English");
    EXPECT_EQ(Written(), "de\tNot in the table\n"
                         "de\tNot in the table  \n"
                         "de\tTwo\\nlines\\t\\\"quoted\\\" \\\\\n"
                         "de\tCaf\xC3\xA9 cr\xC3\xA8me\n"
                         "de\tWide text\n");

    // A later run adds only what the file lacks; another language is listed
    // on its own.
    ResetUntranslatedTexts();
    gCurrentLanguage = 0;
    // Already in the file from before the reset, so it adds no line: what was written earlier has
    // to be read back, not just remembered.
    TranslateText("Not in the table");
    TranslateText("Another text");
    // The index stays the same and only the id behind it changes, yet "Another text" is listed
    // again. A note is therefore told apart by language id and text together.
    gLanguageIds[0] = 0x040C;
    TranslateText("Another text");
    EXPECT_EQ(Written(), "de\tNot in the table\n"
                         "de\tNot in the table  \n"
                         "de\tTwo\\nlines\\t\\\"quoted\\\" \\\\\n"
                         "de\tCaf\xC3\xA9 cr\xC3\xA8me\n"
                         "de\tWide text\n"
                         "de\tAnother text\n"
                         "fr\tAnother text\n");
}

TEST_F(UntranslatedTextsTest, DialogAndMenuTextsAreNoted)
{
    // Only the notes made while loading matter here, so the copy is freed at once.
    const win::HGLOBAL dialog = LoadTranslatedDialog(nullptr, win::MAKEINTRESOURCEA(IDD_GO_TO_PAGE));
    ASSERT_NE(dialog, nullptr);
    win::GlobalFree(dialog);
    win::HMENU menu = LoadTranslatedMenu(nullptr, "FRAMEMENU");
    ASSERT_NE(menu, nullptr);
    win::DestroyMenu(menu);
    const std::string written = Written();
    EXPECT_NE(written.find("de\tPage:\n"), std::string::npos) << written;
    // A menu item is looked up whole, shortcut included, and the tab before the shortcut appears
    // as a backslash and a t.
    EXPECT_NE(written.find("de\t&New...\\tCtrl+N\n"), std::string::npos) << written;
    // Texts the dictionary knows must not be listed, even though they stand in the same dialog and
    // menu as missing ones.
    for (const char* translated : {"de\tGo to Page\n", "de\tOK\n", "de\tCancel\n", "de\t&File\n"})
        EXPECT_EQ(written.find(translated), std::string::npos) << translated;
}

TEST_F(UntranslatedTextsTest, AFileThatCannotBeWrittenChangesNothing)
{
    ::setenv("VELMORA_UNTRANSLATED", (folder_ + "/no/such/folder/missing.txt").c_str(), 1);
    ResetUntranslatedTexts();
    // Translation has to go on as usual: a miss still returns the English text and a hit its
    // translation, though the note can't be stored.
    EXPECT_STREQ(TranslateText("Not in the table"), "Not in the table");
    EXPECT_STREQ(TranslateText("OK"), "Ja");
    ::unsetenv("VELMORA_UNTRANSLATED");
    ResetUntranslatedTexts();
    EXPECT_STREQ(TranslateText("Not in the table"), "Not in the table");
    EXPECT_FALSE(std::ifstream(path_).good()) << "nothing is written without the variable";
}

namespace
{
// The program's resources with a few of the test's own beside them, for as
// long as it lives: the program's table is rebuilt from its resources, so
// it can be put back alone afterwards.
class ExtraProgramResources
{
  public:
    // Collects the program's entries first, then empties the table and registers them again
    // together with the extra ones. The entries in extra hold plain pointers, so the names and
    // bytes behind them must outlive this object.
    explicit ExtraProgramResources(std::vector<win::ResourceEntry> extra) : extra_(std::move(extra))
    {
        const win::HMODULE program = win::GetModuleHandle(nullptr);
        // Only entries of these types are collected, so a resource of any other type would be
        // missing from the rebuilt table.
        for (const win::WORD type : {1, 2, 3, 4, 5, 6, 9})
            win::EnumResourceNames(
                program, win::MAKEINTRESOURCEA(type),
                [](win::HMODULE module, win::LPCSTR type, win::LPSTR name, win::LONG_PTR param) -> win::BOOL {
                    auto* self = reinterpret_cast<ExtraProgramResources*>(param);
                    const win::HRSRC found = win::FindResource(module, name, type);
                    win::ResourceEntry e;
                    e.type = static_cast<win::WORD>(reinterpret_cast<win::ULONG_PTR>(type));
                    if (win::IS_INTRESOURCE(name))
                        e.id = static_cast<win::WORD>(reinterpret_cast<win::ULONG_PTR>(name));
                    else
                        e.name = self->names_.emplace_back(name).c_str();
                    // Points at the program's own resource bytes; nothing is copied.
                    e.data = static_cast<const win::BYTE*>(win::LockResource(win::LoadResource(module, found)));
                    e.size = win::SizeofResource(module, found);
                    self->program_.push_back(e);
                    return win::TRUE;
                },
                reinterpret_cast<win::LONG_PTR>(this));
        win::UnregisterModuleResources(program);
        win::RegisterModuleResources(program, program_.data(), program_.size());
        win::RegisterModuleResources(program, extra_.data(), extra_.size());
    }
    ~ExtraProgramResources()
    {
        const win::HMODULE program = win::GetModuleHandle(nullptr);
        // Removes the extra entries along with the program's, as both were registered under the
        // same module.
        win::UnregisterModuleResources(program);
        win::RegisterModuleResources(program, program_.data(), program_.size());
        // The rebuilt table points into the program's own data and must
        // outlive every later lookup.
        static std::vector<std::vector<win::ResourceEntry>> kept;
        static std::vector<std::deque<std::string>> keptNames;
        // Moving a vector hands over its storage, so the address just registered stays valid after
        // this object is gone.
        kept.push_back(std::move(program_));
        keptNames.push_back(std::move(names_));
    }
    bool Empty() const { return program_.empty(); }

  private:
    std::vector<win::ResourceEntry> extra_;
    std::vector<win::ResourceEntry> program_;
    // A deque, because adding to its end leaves the existing strings where they are. The entries
    // hold c_str pointers into them, which a growing vector could invalidate.
    std::deque<std::string> names_;
};

// Copies a resource's bytes, so they stay usable while the table is being rebuilt. A resource that
// isn't found gives an empty vector.
std::vector<win::BYTE> ResourceBytes(win::LPCSTR name, win::LPCSTR type)
{
    const win::HRSRC found = win::FindResource(nullptr, name, type);
    const auto* data = found ? static_cast<const win::BYTE*>(win::LockResource(win::LoadResource(nullptr, found)))
                             : nullptr;
    return data ? std::vector<win::BYTE>(data, data + win::SizeofResource(nullptr, found))
                : std::vector<win::BYTE>{};
}
} // namespace

// A template or menu cut short is not copied: the dialog runners get null
// (and load the plain template), the menu is the plain one.
TEST_F(TranslationTest, ATemplateOrMenuCutShortFallsBackToTheUntranslatedOne)
{
    // Both copies are declared before resources and so destroyed after it, which keeps the
    // registered pointers valid as long as the extra entries exist.
    const std::vector<win::BYTE> dialog = ResourceBytes(win::MAKEINTRESOURCEA(IDD_GO_TO_PAGE), win::RT_DIALOG);
    const std::vector<win::BYTE> menu = ResourceBytes("FRAMEMENU", win::RT_MENU);
    // Makes sure that the fixed cuts, at 30 and 40 bytes, really shorten the data.
    ASSERT_GT(dialog.size(), 100u);
    ASSERT_GT(menu.size(), 100u);
    // Cut inside the caption, inside a control and before the last word; the
    // menu inside its second item.
    const std::size_t dialogCuts[] = {30, dialog.size() / 2, dialog.size() - 1};
    std::vector<win::ResourceEntry> extra;
    const char* const dialogNames[] = {"CUTDIALOG0", "CUTDIALOG1", "CUTDIALOG2"};
    // Type 5 is a dialog and type 4, below, a menu. The entries share the full bytes and state
    // only a shorter size.
    for (int i = 0; i < 3; ++i)
        extra.push_back({5, 0, dialogNames[i], dialog.data(), static_cast<win::DWORD>(dialogCuts[i])});
    extra.push_back({4, 0, "CUTMENU", menu.data(), 40});
    ExtraProgramResources resources(extra);
    ASSERT_FALSE(resources.Empty());

    for (const char* name : dialogNames)
    {
        SCOPED_TRACE(name);
        // The cut template must be found, or the null expected next could simply mean that there
        // is no such resource.
        ASSERT_NE(win::FindResource(nullptr, name, win::RT_DIALOG), nullptr);
        EXPECT_EQ(LoadTranslatedDialog(nullptr, name), nullptr);
    }
    const win::HMENU plain = win::LoadMenu(nullptr, "CUTMENU");
    const win::HMENU translated = LoadTranslatedMenu(nullptr, "CUTMENU");
    // The plain loader sets the standard: whether or not it accepts the cut menu, the translating
    // one must do the same.
    EXPECT_EQ(translated == nullptr, plain == nullptr);
    if (translated)
    {
        char item[64] = {};
        win::GetMenuString(translated, 0, item, sizeof item, win::MF_BYPOSITION);
        // The dictionary does have "&Fichier" for this item, so the English text shows that the
        // plain menu was returned.
        EXPECT_STREQ(item, "&File") << "the untranslated menu";
        win::DestroyMenu(translated);
    }
    if (plain)
        win::DestroyMenu(plain);
    // The whole ones still come translated.
    win::HGLOBAL whole = LoadTranslatedDialog(nullptr, win::MAKEINTRESOURCEA(IDD_GO_TO_PAGE));
    // Checked while the cut entries are still registered, so their failures must not have affected
    // complete templates.
    ASSERT_NE(whole, nullptr);
    win::GlobalFree(whole);
}
