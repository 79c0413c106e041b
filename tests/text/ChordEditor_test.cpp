// The chord symbol editor and the diagram dialog without a window: clicks
// on a diagram, the editor's undo, chord types, saving with its backup and
// refusals, and playing a chord into a recording MIDI device.
#include "tests/model/ModelFixture.h"

#include "midi/MidiPlayer.h"
#include "model/UserServices.h"
#include "win/commdlg.h"
#include "shell/AllSettings.h"
#include "text/ChordDiagramDialog.h"
#include "text/ChordEditor.h"
#include "text/ChordSets.h"
#include "text/ChordSymbolObject.h"
#include "win/input.h"
#include "win/mm_test.h"
#include "win/window.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

// Message boxes and file dialogs answered from queues, with what was asked.
class EditorUser : public UserServices
{
  public:
    // Both queues are used from the front, and their order must match the order in which the code
    // under test asks.
    std::vector<int> answers;
    std::vector<std::string> saveNames;
    std::vector<std::string> messages;
    int Message(const char* text, const char*, win::UINT) override
    {
        // The text is recorded before the answer is chosen, so tests can count messages without
        // queuing answers. An empty queue answers IDOK.
        messages.push_back(text);
        if (answers.empty())
            return win::IDOK;
        const int answer = answers.front();
        answers.erase(answers.begin());
        return answer;
    }
    bool AskSaveFileName(win::HWND, win::OPENFILENAMEA* record) override
    {
        // An empty queue acts as the user cancelling the dialog. A save that should not ask can
        // therefore be tested by leaving the queue empty: if it asked, it would fail.
        if (saveNames.empty())
            return false;
        // The name goes into the caller's buffer, as the real dialog does it, and nMaxFile bounds
        // the copy.
        std::snprintf(record->lpstrFile, record->nMaxFile, "%s", saveNames.front().c_str());
        saveNames.erase(saveNames.begin());
        return true;
    }
};

std::vector<std::uint8_t> FileBytes(const fs::path& path)
{
    // A file that cannot be opened gives an empty vector and no error, so callers check for
    // existence separately where it matters.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

ChordDiagram Blank()
{
    ChordDiagram d;
    // Zero would mean an open string, so an empty diagram has to be filled explicitly.
    // kUnplayedString is the 7 in the expected fret lists below.
    std::fill(std::begin(d.frets), std::end(d.frets), kUnplayedString);
    d.firstFret = 1;
    return d;
}

std::vector<int> Frets(const ChordDiagram& d)
{
    return std::vector<int>(std::begin(d.frets), std::end(d.frets));
}

// Barres as (fret, first, last) for each counted one.
std::vector<std::vector<int>> Barres(const ChordDiagram& d)
{
    std::vector<std::vector<int>> out;
    // barreCount also carries the kDiagramChanged flag. Without the mask an edited diagram would
    // give a far too large loop bound and read past the barre arrays.
    for (int b = 0; b < (d.barreCount & kBarreCountMask); ++b)
        out.push_back({d.barreFret[b], d.barreFirstString[b], d.barreLastString[b]});
    return out;
}

// Opens the built-in set in the editor with a private chord folder and queued user answers. The
// chord tables, the editor state and the chord path are globals, so SetUp puts them in a known
// state and TearDown gives back what the next test expects.
class ChordEditorTest : public ModelFixture
{
  protected:
    void SetUp() override
    {
        // The base runs first because the view and document used below come from it.
        ModelFixture::SetUp();
        // Saved before the path is overwritten below; TearDown copies the same number of bytes
        // back.
        std::memcpy(savedPath_, gChordPath, sizeof savedPath_);
        // The test's name is part of the folder, so tests do not see each other's files. Removing
        // it first clears what an interrupted run left behind.
        folder_ = fs::path(::testing::TempDir()) /
                  ("velmora_editor_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        std::snprintf(gChordPath, sizeof gChordPath, "%s", folder_.string().c_str());
        // The former services are kept because user_ is a member of this fixture and must not stay
        // registered after the test.
        former_ = SetUserServices(&user_);
        // Loading a set under the name already loaded does not read it again, so the tables of an
        // earlier test have to go first.
        FreeChordDefinitionTables();
        // The view is set after the reset, since assigning a fresh state would clear it.
        gChordEditor = ChordEditorState{};
        gChordEditor.view = view.get();
        // The document names the same set that is opened, so the editor and the document's symbols
        // work on one set.
        std::snprintf(document->chordFileName, sizeof document->chordFileName, "VL Default");
        OpenSetInEditor(document, "VL Default", "VL Default");
        // A fatal check: the tests follow pointers into this table.
        ASSERT_NE(gChordDiagrams, nullptr);
    }
    void TearDown() override
    {
        // The editor state holds a pointer to the fixture's view, so it is dropped before the base
        // tears down.
        gChordEditor = ChordEditorState{};
        FreeChordDefinitionTables();
        SetUserServices(former_);
        std::memcpy(gChordPath, savedPath_, sizeof savedPath_);
        fs::remove_all(folder_);
        ModelFixture::TearDown();
    }

    // Every diagram of the type, by root semitone.
    static std::vector<ChordDiagram> Column(int type)
    {
        // The result is indexed by semitone, not by table row: row 0 is A and lands at index 9.
        // The diagrams are copies, so a column taken before an edit can be compared with one taken
        // after it. A missing cell fails the test and leaves a default diagram at its place.
        std::vector<ChordDiagram> out(kChordRoots);
        for (int r = 0; r < kChordRoots; ++r)
        {
            const ChordDiagram* d = FindCellDiagram(r, type);
            EXPECT_NE(d, nullptr) << "row " << r << " type " << type;
            if (d)
                out[static_cast<std::size_t>(ChordRowSemitone(r))] = *d;
        }
        return out;
    }

    fs::path folder_;
    EditorUser user_;
    UserServices* former_ = nullptr;
    char savedPath_[sizeof gChordPath];
};

// Compares the whole record, including the changed flag and unused barre slots, which Frets and
// Barres leave out. Undo and redo have to bring back these bytes too.
bool SameBytes(const ChordDiagram& a, const ChordDiagram& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Each case replays its clicks on one diagram and then compares the outcome. Strings in a click
// count from 0 and row 0 lies above the nut, while the strings of a barre count from 1. Mode 1 is
// the left button and mode 2 the right. In the fret lists 7 is unplayed, 6 muted and 0 open.
TEST(ChordDiagramClicks, DotsNutMarksAndBarres)
{
    struct Case
    {
        const char* name;
        ChordDiagram start;
        std::vector<std::vector<int>> clicks; // string, row, mode, control
        std::vector<int> frets;
        std::vector<std::vector<int>> barres;
    };
    // The second string is fretted at 2, so a click there can show that a nut mark or a barre
    // replaces the dot.
    ChordDiagram fretted = Blank();
    fretted.frets[1] = 2;
    ChordDiagram barred = Blank();
    // This start has the changed flag set while the others have it clear, so the flag check in the
    // loop covers both states.
    barred.barreCount = kDiagramChanged | 1;
    barred.barreFret[0] = 2;
    // The barre runs over strings 2 to 5, counted from 1. Clicks on strings 1 and 4, counted from
    // 0, therefore hit its ends, and 2 and 3 lie inside.
    barred.barreFirstString[0] = 2;
    barred.barreLastString[0] = 5;
    // For example, click {1, 2, 1, 1} is Ctrl with the left button on the second string at row 2.
    // It gives the barre {2, 2, 6}: fret 2, strings 2 to 6, and the dot on that string goes. Above
    // the nut, clicks with either button step through open, muted and unplayed, so the third
    // returns to 7.
    const Case cases[] = {
        {"a dot", Blank(), {{2, 3, 1, 0}}, {7, 7, 3, 7, 7, 7}, {}},
        {"the same space twice removes the dot", Blank(), {{2, 3, 1, 0}, {2, 3, 1, 0}}, {7, 7, 7, 7, 7, 7}, {}},
        {"another space moves the dot", Blank(), {{2, 3, 1, 0}, {2, 1, 2, 0}}, {7, 7, 1, 7, 7, 7}, {}},
        {"above the nut: open", Blank(), {{0, 0, 1, 0}}, {0, 7, 7, 7, 7, 7}, {}},
        {"above the nut: muted", Blank(), {{0, 0, 1, 0}, {0, 0, 1, 0}}, {6, 7, 7, 7, 7, 7}, {}},
        {"three clicks bring the mark back", Blank(), {{0, 0, 1, 0}, {0, 0, 2, 0}, {0, 0, 1, 0}},
         {7, 7, 7, 7, 7, 7}, {}},
        {"a fretted string becomes open", fretted, {{1, 0, 1, 0}}, {7, 0, 7, 7, 7, 7}, {}},
        {"left Ctrl adds a barre to the last string", fretted, {{1, 2, 1, 1}}, {7, 7, 7, 7, 7, 7}, {{2, 2, 6}}},
        {"right Ctrl adds one from the first string", Blank(), {{3, 1, 2, 1}}, {7, 7, 7, 7, 7, 7}, {{1, 1, 4}}},
        {"no barre starts on the last string", Blank(), {{5, 1, 1, 1}}, {7, 7, 7, 7, 7, 7}, {}},
        {"its first string removes it", barred, {{1, 2, 1, 1}}, {7, 7, 7, 7, 7, 7}, {}},
        {"its last string removes it", barred, {{4, 2, 2, 1}}, {7, 7, 7, 7, 7, 7}, {}},
        {"left inside moves its first string", barred, {{2, 2, 1, 1}}, {7, 7, 7, 7, 7, 7}, {{2, 3, 5}}},
        {"right inside moves its last string", barred, {{3, 2, 2, 1}}, {7, 7, 7, 7, 7, 7}, {{2, 2, 4}}},
        {"two barres end up ordered by fret", Blank(), {{1, 4, 1, 1}, {0, 1, 1, 1}}, {7, 7, 7, 7, 7, 7},
         {{1, 1, 6}, {4, 2, 6}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ChordDiagram d = c.start;
        // The same diagram takes all the clicks of a case, so a later click sees what the earlier
        // ones left, as repeated dots and the nut marks need.
        for (const std::vector<int>& click : c.clicks)
            ClickOnDiagramCell(&d, 6, click[0], click[1], click[2], click[3] != 0);
        EXPECT_EQ(Frets(d), c.frets);
        EXPECT_EQ(Barres(d), c.barres);
        // A click neither sets nor clears the changed flag; it must come out as it went in.
        EXPECT_EQ(d.barreCount & kDiagramChanged, c.start.barreCount & kDiagramChanged);
        EXPECT_EQ(d.firstFret, 1);
    }
}

// Slot 0 is left empty and slot 1 holds a barre with its ends reversed, 5 to 2. Normalising swaps
// the ends to 2 to 5, moves the barre into slot 0, clears slot 1 and corrects the count from 2 to
// 1, with the changed flag kept.
TEST(ChordDiagramClicks, BarresAreRecountedAndTheEmptySlotFilled)
{
    ChordDiagram d = Blank();
    d.barreCount = kDiagramChanged | 2;
    d.barreFret[1] = 3;
    d.barreFirstString[1] = 5;
    d.barreLastString[1] = 2;
    NormaliseChordBarres(&d);
    EXPECT_EQ(d.barreCount, kDiagramChanged | 1);
    EXPECT_EQ(Barres(d), (std::vector<std::vector<int>>{{3, 2, 5}}));
    EXPECT_EQ(d.barreFirstString[1], 0);
}

TEST(ChordDiagramClicks, APointFindsItsStringAndRow)
{
    // Strings are 20 apart from x = 100 and rows 30 apart from y = 50, the same spacings that are
    // passed to the hit test.
    win::POINT points[6][6];
    for (int i = 0; i < 6; ++i)
        for (int k = 0; k < 6; ++k)
            points[i][k] = win::POINT{100 + 20 * i, 50 + 30 * k};
    // Five strings and four frets are passed, so strings 0 to 4 and rows 0 to 4 can be hit. String
    // 4 is at x = 180: 188 is 8 away and hits, 189 is 9 away and misses. x = 150 lies midway
    // between two strings and misses, and y = 200 would be row 5. The string and row of a miss are
    // not compared.
    struct Case
    {
        win::POINT at;
        bool hit;
        int string, row;
    } cases[] = {
        {{100, 50}, true, 0, 0},   {{140, 110}, true, 2, 2},  {{188, 170}, true, 4, 4}, {{189, 170}, false, 0, 0},
        {{150, 110}, false, 0, 0}, {{300, 110}, false, 0, 0}, {{220, 110}, false, 0, 0},
        {{100, 200}, false, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.at.x) + "," + std::to_string(c.at.y));
        int string = -1, row = -1;
        EXPECT_EQ(HitChordGridCell(points, 20, 30, 5, 4, c.at, &string, &row), c.hit);
        if (c.hit)
        {
            EXPECT_EQ(string, c.string);
            EXPECT_EQ(row, c.row);
        }
    }
}

TEST_F(ChordEditorTest, RowsAreRootsFromAAndCellsSpellTheirLabel)
{
    // The semitone is (row + 9) modulo 12: row 3 gives 12, which wraps to 0, and row 11 gives 20,
    // which wraps to 8.
    EXPECT_EQ(ChordRowSemitone(0), 9);
    EXPECT_EQ(ChordRowSemitone(3), 0);
    EXPECT_EQ(ChordRowSemitone(11), 8);
    ChordSymbolObject symbol;
    // Of a label with two spellings the first is taken, so this cell becomes C sharp and not D
    // flat. The @ is the flat sign, and the bass letter follows the root.
    BuildCellChordSymbol(kChordRowLabels[4], 5, &symbol); // C#/D@
    EXPECT_EQ(symbol.rootLetter, 0);
    EXPECT_EQ(symbol.rootAccidental, ChordAccidental::Sharp);
    EXPECT_EQ(symbol.bassLetter, 0);
    // The code is 60 + 16 * root + type, here 60 + 16 + 5 = 81.
    EXPECT_EQ(symbol.ChordCode(), 60 + 16 * 1 + 5);
    BuildCellChordSymbol("B@", 2, &symbol);
    EXPECT_EQ(symbol.rootLetter, 6);
    EXPECT_EQ(symbol.rootAccidental, ChordAccidental::Flat);
}

TEST_F(ChordEditorTest, UndoAfterAColumnPasteRestoresAllTwelveInOneStep)
{
    // Both columns are copied before the paste, because the edits change the loaded set itself.
    const std::vector<ChordDiagram> source = Column(3);
    const std::vector<ChordDiagram> before = Column(5);
    // Pasting a column onto itself does nothing.
    EditClipboardCommand(document, 57634, -1, 3);
    // Command 57634 copies and 57637 pastes. Row -1 means the whole column of the type, and an
    // edit without effect must not leave an undo step.
    EditClipboardCommand(document, 57637, -1, 3);
    EXPECT_TRUE(gChordEditor.undo.empty());
    EditClipboardCommand(document, 57637, -1, 5);
    EXPECT_EQ(gChordEditor.setChanged, 1);
    std::vector<ChordDiagram> pasted = Column(5);
    for (int r = 0; r < kChordRoots; ++r)
    {
        SCOPED_TRACE(r);
        const ChordDiagram& d = pasted[static_cast<std::size_t>(r)];
        // A paste takes over the fingering only. Type and root stay those of the target cell,
        // otherwise the copied diagrams would be looked up under type 3.
        EXPECT_EQ(d.chordType, 5);
        EXPECT_EQ(d.rootSemitone, r);
        EXPECT_EQ(Frets(d), Frets(source[static_cast<std::size_t>(r)]));
        EXPECT_NE(d.barreCount & kDiagramChanged, 0);
    }
    // One undo must empty the list, which proves that the twelve diagrams were stored as one step.
    UndoChordEdit();
    EXPECT_TRUE(gChordEditor.undo.empty());
    const std::vector<ChordDiagram> undone = Column(5);
    // Compared byte by byte, so the changed flag set by the paste has to be gone as well.
    for (int r = 0; r < kChordRoots; ++r)
        EXPECT_TRUE(SameBytes(undone[static_cast<std::size_t>(r)], before[static_cast<std::size_t>(r)])) << r;
    // Redo has to give the pasted records back exactly, with their flag.
    RedoChordEdit();
    const std::vector<ChordDiagram> redone = Column(5);
    for (int r = 0; r < kChordRoots; ++r)
        EXPECT_TRUE(SameBytes(redone[static_cast<std::size_t>(r)], pasted[static_cast<std::size_t>(r)])) << r;
}

TEST_F(ChordEditorTest, CellClipboardCommandsEachTakeOneUndoStep)
{
    // Row 10 is G, as (10 + 9) modulo 12 is 7, and row 0 is A. The pointers are used after the
    // edits too, so these commands must change the diagrams in place.
    ChordDiagram* g = FindCellDiagram(10, 0);
    ChordDiagram* a = FindCellDiagram(0, 0);
    ASSERT_TRUE(g && a);
    // Values, not pointers, since the records they come from are about to change.
    const ChordDiagram gBefore = *g;
    const ChordDiagram aBefore = *a;
    EditClipboardCommand(document, 57634, 10, 0);
    // Paste on the copied cell itself changes nothing.
    EditClipboardCommand(document, 57637, 10, 0);
    EXPECT_TRUE(gChordEditor.undo.empty());
    EditClipboardCommand(document, 57637, 0, 0);
    EXPECT_EQ(Frets(*a), Frets(gBefore));
    EXPECT_EQ(a->chordType, 0);
    EXPECT_EQ(a->rootSemitone, 9);
    // Command 57632 empties the cell. The strings become unplayed and the count holds no barres,
    // just the changed flag.
    EditClipboardCommand(document, 57632, 10, 0);
    EXPECT_EQ(Frets(*g), (std::vector<int>{7, 7, 7, 7, 7, 7}));
    EXPECT_EQ(g->barreCount, kDiagramChanged);
    // Steps come back in reverse order: first the emptied G, then the paste onto A.
    UndoChordEdit();
    EXPECT_TRUE(SameBytes(*g, gBefore));
    UndoChordEdit();
    EXPECT_TRUE(SameBytes(*a, aBefore));
    EXPECT_TRUE(gChordEditor.undo.empty());
    // Two steps, not three: the paste of the cell onto itself added none.
    EXPECT_EQ(gChordEditor.redo.size(), 2u);
}

TEST_F(ChordEditorTest, DeletingATypeKeepsLaterNamesWithTheirDiagrams)
{
    gChordEditor.newSet = 1;
    // The built-in types take 0 to 15, so appended ones start at 16. The second argument says
    // whether the new type takes its diagrams from the copied column.
    ASSERT_EQ(AppendChordType("sus2", 0), 16);
    ASSERT_EQ(AppendChordType("add9", 0), 17);
    // The third type starts from a copied column, so that its diagrams
    // can be told from the others.
    EditClipboardCommand(document, 57634, -1, 3);
    ASSERT_EQ(AppendChordType("13 long name beyond", 1), 18);
    // Names are kept to 15 characters, here cutting off "yond".
    EXPECT_STREQ(gChordTypes[18].name, "13 long name be");
    // Taken before the removal, so the diagrams can be recognised once their type number has
    // changed.
    const std::vector<ChordDiagram> thirteen = Column(18);
    EXPECT_EQ(Frets(thirteen[0]), Frets(Column(3)[0]));
    ASSERT_EQ(gChordSetHeader.typeCount, 19);
    // A type always brings one diagram for each of the twelve roots, so both counts have to move
    // together.
    ASSERT_EQ(gChordSetHeader.diagramCount, 19 * 12);

    // One of the built-in types, which cannot be removed; the counts checked below show that only
    // the second call had an effect.
    EXPECT_FALSE(RemoveChordType(5));
    EXPECT_TRUE(RemoveChordType(17));
    EXPECT_EQ(gChordSetHeader.typeCount, 18);
    EXPECT_EQ(gChordSetHeader.diagramCount, 18 * 12);
    // Removing 17 closes the gap: type 18 becomes 17, and its name, its id and the chordType in
    // its diagrams all have to follow. If one stayed behind, symbols would show the name of one
    // type with the diagram of another.
    EXPECT_STREQ(gChordTypes[17].name, "13 long name be");
    EXPECT_EQ(gChordTypes[17].id, 17);
    EXPECT_EQ(FindChordTypeByName("add9", 1), -1);
    // A diagram still carrying 18 would refer to a type that is no longer in the table.
    for (int i = 0; i < gChordSetHeader.diagramCount; ++i)
        EXPECT_LT(gChordDiagrams[i].chordType, 18);
    // Only the frets are compared, because the type number in the records went from 18 to 17.
    const std::vector<ChordDiagram> moved = Column(17);
    for (int r = 0; r < kChordRoots; ++r)
        EXPECT_EQ(Frets(moved[static_cast<std::size_t>(r)]), Frets(thirteen[static_cast<std::size_t>(r)])) << r;
    // A chord symbol of the moved type finds its diagram and name.
    ChordSymbolObject symbol;
    symbol.rootLetter = 0;
    symbol.chordType = 17;
    // The code has to be worked out again after letter and type are set. A type above 15 does not
    // fit the form 60 + 16 * root + type: 77 would read as root 1, type 1.
    symbol.UpdateChordCode();
    SelectChordDiagram(&symbol, document);
    EXPECT_EQ(Frets(*gCurrentChordDiagram), Frets(thirteen[0]));

    // A single undo takes back the removal and leaves the earlier appends, so names, counts and
    // diagrams return to the state with 19 types.
    UndoChordEdit();
    EXPECT_EQ(gChordSetHeader.typeCount, 19);
    EXPECT_EQ(gChordSetHeader.diagramCount, 19 * 12);
    EXPECT_STREQ(gChordTypes[17].name, "add9");
    EXPECT_EQ(Frets(Column(18)[0]), Frets(thirteen[0]));
    RedoChordEdit();
    EXPECT_EQ(gChordSetHeader.typeCount, 18);
    EXPECT_STREQ(gChordTypes[17].name, "13 long name be");
}

TEST_F(ChordEditorTest, RenamingIsOneUndoStepOfTheTypeRecord)
{
    // Type 8 is the built-in "6"; a built-in type may be renamed although it cannot be removed.
    ASSERT_TRUE(RenameChordType(8, "6th"));
    EXPECT_STREQ(gChordTypes[8].name, "6th");
    EXPECT_NE(gChordTypes[8].flags & kChordTypeChanged, 0);
    UndoChordEdit();
    EXPECT_STREQ(gChordTypes[8].name, "6");
    // The step holds the whole type record, so undo clears the changed flag together with the
    // name.
    EXPECT_EQ(gChordTypes[8].flags, 0);
    RedoChordEdit();
    EXPECT_STREQ(gChordTypes[8].name, "6th");
}

// The size passed includes the terminating zero, so 16 leaves 15 characters: 26 letters are cut
// after "o". Blanks at the end go and blanks at the front stay. In the case with 14 letters, the
// blank that would fill the fifteenth place has to go too.
TEST(ChordTypeNames, TypedNamesAreCutAndTrimmed)
{
    const struct
    {
        const char* typed;
        const char* kept;
    } cases[] = {
        {"sus4", "sus4"},
        {"sus4   ", "sus4"},
        {"  lead", "  lead"},
        {"abcdefghijklmnopqrstuvwxyz", "abcdefghijklmno"},
        {"abcdefghijklmn      ", "abcdefghijklmn"},
        {"", ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.typed);
        char out[16];
        CleanChordTypeName(c.typed, out, sizeof out);
        EXPECT_STREQ(out, c.kept);
    }
}

TEST_F(ChordEditorTest, SavingRefusesTheBuiltInNameAndAsksAgain)
{
    // The first answer is the built-in name in lower case, which must be recognised regardless of
    // case. The second has no extension and is stored as MINE.CHD.
    user_.saveNames = {(folder_ / "vl default.chd").string(), (folder_ / "Mine").string()};
    EXPECT_EQ(IsChordSetModified(), 0);
    gChordEditor.setChanged = 1;
    EXPECT_EQ(IsChordSetModified(), 1);
    // The last argument 0 asks for a plain save, but the loaded set is the built-in one, so a name
    // has to be asked for anyway.
    EXPECT_EQ(SaveSetFromEditor(view.get(), nullptr, 0), 1);
    // One message for two names: the refusal leads back to the dialog and the second name is
    // accepted silently.
    ASSERT_EQ(user_.messages.size(), 1u);
    EXPECT_EQ(user_.messages[0], "VL Default.CHD should not be created or modified.");
    EXPECT_FALSE(fs::exists(folder_ / "VL DEFAULT.CHD"));
    EXPECT_TRUE(fs::exists(folder_ / "MINE.CHD"));
    // Only a completed save clears the modified state.
    EXPECT_EQ(IsChordSetModified(), 0);
    // Cancelling the dialog saves nothing and says so.
    user_.saveNames.clear();
    gChordEditor.setChanged = 1;
    EXPECT_EQ(SaveSetFromEditor(view.get(), nullptr, 1), 0);
    // The edits must still count as unsaved after a cancel, otherwise closing could drop them
    // without asking.
    EXPECT_EQ(IsChordSetModified(), 1);
}

TEST_F(ChordEditorTest, AnExistingFileIsReplacedOnlyWhenTheUserSaysSo)
{
    std::ofstream(folder_ / "TAKEN.CHD") << "old";
    // The second name is used only if the refusal to overwrite leads back to the dialog.
    user_.saveNames = {(folder_ / "TAKEN.CHD").string(), (folder_ / "FREE.CHD").string()};
    user_.answers = {win::IDNO};
    gChordEditor.setChanged = 1;
    // The last argument 1 asks for a name first. The result is 1 because the second name was
    // saved.
    EXPECT_EQ(SaveSetFromEditor(view.get(), nullptr, 1), 1);
    ASSERT_EQ(user_.messages.size(), 1u);
    EXPECT_NE(user_.messages[0].find("File already exists."), std::string::npos);
    // The contents are compared, not just the existence, to show that the refused file was not
    // touched.
    EXPECT_EQ(FileBytes(folder_ / "TAKEN.CHD"), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
    EXPECT_TRUE(fs::exists(folder_ / "FREE.CHD"));
}

TEST_F(ChordEditorTest, TheFirstSaveKeepsTheOpenedFileAsBackup)
{
    // A set written under the name as the user's folder holds it.
    for (const char* stored : {"MY.CHD", "Mixed.chd"})
    {
        SCOPED_TRACE(stored);
        const fs::path file = folder_ / stored;
        // The loaded built-in set serves as the contents, so the file is valid and its exact bytes
        // are known.
        const std::vector<std::uint8_t> original = ChordSetFileBytes();
        {
            std::ofstream out(file, std::ios::binary);
            out.write(reinterpret_cast<const char*>(original.data()), static_cast<std::streamsize>(original.size()));
        }

        // Opening the file makes its name the loaded one, so the saves below need no dialog. The
        // queue of names is empty, and asking would end them with 0.
        OpenSetInEditor(document, stored, stored);
        // Emptying a cell makes the saved bytes differ from the original, which the comparison of
        // file and backup relies on.
        EditClipboardCommand(document, 57632, 3, 0);
        ASSERT_EQ(SaveSetFromEditor(view.get(), nullptr, 0), 1);
        const fs::path backup = folder_ / (std::string("BACKUP ") + stored);
        EXPECT_TRUE(fs::exists(backup));
        EXPECT_EQ(FileBytes(backup), original);
        EXPECT_NE(FileBytes(file), original);
        EXPECT_FALSE(fs::exists(folder_ / "$CHORDEDIT.BAK"));
        // A later save keeps the backup as it was.
        EditClipboardCommand(document, 57632, 4, 0);
        ASSERT_EQ(SaveSetFromEditor(view.get(), nullptr, 0), 1);
        EXPECT_EQ(FileBytes(backup), original);
        // The next name starts from the built-in set again, not from the edited one.
        FreeChordDefinitionTables();
        OpenSetInEditor(document, "VL Default", "VL Default");
    }
}

TEST_F(ChordEditorTest, ASetThatCannotBeWrittenStaysModified)
{
    // The folder does not exist, so the file cannot be created there.
    std::snprintf(gChordPath, sizeof gChordPath, "%s", (folder_ / "missing" / "deeper").string().c_str());
    // A name other than the built-in one, so the save goes straight to writing and does not ask
    // for a file name.
    std::snprintf(gLoadedChordSetName, sizeof gLoadedChordSetName, "LOST.CHD");
    EditClipboardCommand(document, 57632, 0, 0);
    EXPECT_EQ(SaveSetFromEditor(view.get(), nullptr, 0), 0);
    EXPECT_EQ(IsChordSetModified(), 1);
    // A failed save keeps the undo step, so the edit can still be taken back or saved elsewhere.
    EXPECT_EQ(gChordEditor.undo.size(), 1u);
    ASSERT_EQ(user_.messages.size(), 1u);
}

// Adds a fake clock and one recording MIDI output to the editor fixture. Playing starts a timer
// for the later keys, and nothing more is sent until Wait moves the clock and dispatches the timer
// messages.
class ChordPlayTest : public ChordEditorTest
{
  protected:
    void SetUp() override
    {
        ChordEditorTest::SetUp();
        // With the clock standing still, the keys depend only on the times given to Wait and not
        // on the speed of the machine.
        win::test::UseFakeClock(1000);
        // Ports opened on the earlier devices are closed before the device list is replaced.
        gPlayer.CloseAllPorts();
        win::test::MidiDeviceSetup setup;
        setup.synthesizer = false;
        setup.alsa = false;
        setup.recordingOutputs = 1;
        setup.recordingInputs = 0;
        win::test::SetUpMidiDevices(setup);
        // The player has to look for devices after the list is set up, or it would still know the
        // former ones.
        gPlayer.InitDevices();
        out_ = win::test::RecordingOutputId(1);
        // The map holds the device id plus one.
        gPlayer.portMap[0] = static_cast<std::uint8_t>(out_ + 1);
        // The log is emptied last, so a test sees only what its own chords send.
        win::test::ClearRecordedMidiOut(out_);
    }
    void TearDown() override
    {
        // The ports are closed while the recording device still exists; after that the clock and
        // devices are reset.
        gPlayer.CloseAllPorts();
        win::test::ResetWindowing();
        ChordEditorTest::TearDown();
    }
    std::vector<win::DWORD> Sent() const
    {
        std::vector<win::DWORD> out;
        for (const win::test::RecordedMidi& m : win::test::RecordedMidiOut(out_))
            out.push_back(m.message);
        return out;
    }
    // Lets the clock run and delivers the timers that fell due.
    static void Wait(win::DWORD ms)
    {
        win::test::AdvanceClock(ms);
        win::MSG msg;
        // Moving the clock only makes timers due. They run when their messages are fetched and
        // dispatched, and the loop ends once none is waiting.
        while (win::PeekMessage(&msg, nullptr, 0, 0, win::PM_REMOVE))
            win::DispatchMessage(&msg);
    }
    // A MIDI note-on packed as a short message: status in the low byte, then key, then velocity.
    // On(48, 90) is 0x5A3090. A note-on with velocity 0 switches the key off, and the expected
    // lists use it that way.
    static win::DWORD On(int key, int velocity) { return 0x90u | static_cast<win::DWORD>(key) << 8 | static_cast<win::DWORD>(velocity) << 16; }
    win::UINT out_ = 0;
};

TEST_F(ChordPlayTest, KeysFollowOneAnotherAndStopBeforeTheNextChord)
{
    // A program change on the first channel with program 24 in the second byte. It goes out before
    // the keys of a chord and also when playing stops.
    constexpr win::DWORD kProgram = 0xC0u | 24u << 8;
    gChordEditor.playVolume = 90;
    gChordEditor.playSpeed = 8; // 125 ms apart
    ChordSymbolObject c;
    BuildCellChordSymbol("C", 0, &c);
    PlayChordNow(view.get(), &c, 0);
    // The first key sounds at once; only the later ones wait for the timer.
    EXPECT_EQ(Sent(), (std::vector<win::DWORD>{kProgram, On(48, 90)}));
    // One millisecond short of the interval nothing may be added, and the next one brings the
    // second key.
    Wait(124);
    EXPECT_EQ(Sent().size(), 2u);
    Wait(1);
    Wait(125);
    EXPECT_EQ(Sent(), (std::vector<win::DWORD>{kProgram, On(48, 90), On(52, 90), On(55, 90)}));
    // The next chord switches the sounding keys off first; the keys of C
    // not yet played are dropped.
    ChordSymbolObject g;
    BuildCellChordSymbol("G", 0, &g);
    PlayChordNow(view.get(), &g, 0);
    // G has six keys. After the first, five follow within 625 ms, and the remaining time shows
    // that no key is sent twice and none of C turns up late.
    for (int i = 0; i < 8; ++i)
        Wait(125);
    // The keys are those of the diagrams, lowest string first: C starts at 48 on the fifth string,
    // G at 43 on the sixth.
    const std::vector<win::DWORD> expected = {kProgram,   On(48, 90), On(52, 90), On(55, 90), kProgram,   On(48, 0),
                                              On(52, 0),  On(55, 0),  On(43, 90), On(47, 90), On(50, 90), On(55, 90),
                                              On(59, 90), On(67, 90)};
    EXPECT_EQ(Sent(), expected);
    // Stopping switches them off.
    PlayChordNow(view.get(), nullptr, 1);
    const std::vector<win::DWORD> all = Sent();
    // Seven more messages: the program change and one switch-off for each of the six keys of G.
    ASSERT_EQ(all.size(), expected.size() + 7);
    EXPECT_EQ(all[expected.size()], kProgram);
    EXPECT_EQ(all.back(), On(67, 0));
}

TEST_F(ChordPlayTest, SpeedAndVolumeAreKeptInRange)
{
    // Both values are out of range, and playing writes the limited ones back to the editor state.
    gChordEditor.playVolume = 300;
    gChordEditor.playSpeed = 40;
    ChordSymbolObject c;
    BuildCellChordSymbol("C", 0, &c);
    PlayChordNow(view.get(), &c, 0);
    EXPECT_EQ(gChordEditor.playSpeed, 16);
    EXPECT_EQ(gChordEditor.playVolume, 127);
    // At 16 keys a second the interval is 1000 / 16, cut to 62 ms. The program, the first key and
    // the second key make three messages.
    Wait(62);
    EXPECT_EQ(Sent().size(), 3u);
    EXPECT_EQ(Sent()[2], On(52, 127));
}

} // namespace
