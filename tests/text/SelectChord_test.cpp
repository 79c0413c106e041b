// "Select Chord and Symbol" (564): the root, bass and accidental follow
// rules scripted through the dialog, the display radios, the user types,
// the chord sets of the chord folder, and what OK and Cancel keep.
#include "DialogScript.h"
#include "tests/model/ModelFixture.h"

#include "model/ObjectChains.h"
#include "model/ObjectList.h"
#include "model/OpenFile.h"
#include "model/ScoreDocument.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "notes/TimedObject.h"
#include "render/SelectionGrip.h"
#include "view/NewScoreView.h"
#include "view/PaletteDefinitions.h"
#include "view/ScoreView.h"
#include "view/ViewLocation.h"
#include "resources/resource.h"
#include "shell/AllSettings.h"
#include "shell/Options.h"
#include "text/ChordSets.h"
#include "text/ChordSymbolObject.h"
#include "text/SelectChordDialog.h"
#include "text/TextServices.h"
#include "win/controls.h"
#include "win/input.h"

#include <gtest/gtest.h>

#include <cstring>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// Runs the chord dialog through queued steps and then checks the symbol, the document and the
// process-wide chord state. Steps are queued before RunSelectChordDialog is called, the dialog's
// loop works them off, and the fixture checks that none is left over. Input goes in through Set
// and is read back from the symbol's own fields. The tool flag, the chord path and the loaded
// chord tables are shared by the tests, so SetUp and TearDown bring them back to a known state.
// Some tests go past the dialog to the tool handler, Insert and EditProperties, which need an open
// view and so work on a copied sample score.
extern std::uint8_t gPlacingNewObject;

namespace
{

namespace fs = std::filesystem;
using dialog_script::Click;
using dialog_script::Look;
using dialog_script::Step;

// The dialog holds two rows of letters and accidentals with the same captions. The identifiers
// with a number at the end belong to the bass row, those without one to the root row.
constexpr int kRootSharp = IDC_SELECT_CHORD_SHARP;
constexpr int kRootFlat = IDC_SELECT_CHORD_FLAT;
constexpr int kBassSharp = IDC_SELECT_CHORD_SHARP_1234;
constexpr int kBassFlat = IDC_SELECT_CHORD_FLAT_1235;
constexpr int kRootF = IDC_SELECT_CHORD_F;
constexpr int kBassG = IDC_SELECT_CHORD_G_1231;
constexpr int kSetList = IDC_SELECT_CHORD_LIST3800;
constexpr int kUserTypes = IDC_SELECT_CHORD_LIST3247;

// Letters count from C as 0, so F is 3, G is 4 and B is 6. A sign is 0 for none, 1 for sharp and 2
// for flat. The fields are five single bytes with no padding between them, which is what allows
// two chords to be compared with memcmp.
struct Chord
{
    std::uint8_t root, rootSign, type, bass, bassSign;
};

bool Checked(win::HWND dialog, int id)
{
    return win::IsDlgButtonChecked(dialog, id) == win::BST_CHECKED;
}

// The four accidental boxes as they show: root sharp, root flat, bass
// sharp, bass flat.
Step ExpectBoxes(std::vector<bool> boxes)
{
    // The step runs later, inside the dialog's loop, so the expected states are captured by value.
    return Look([boxes](win::HWND dialog) {
        // Comparing the four boxes as one vector shows the whole row in a failure, which tells a
        // missing accidental from one that landed on the wrong note.
        const std::vector<bool> shown = {Checked(dialog, kRootSharp), Checked(dialog, kRootFlat),
                                         Checked(dialog, kBassSharp), Checked(dialog, kBassFlat)};
        EXPECT_EQ(shown, boxes);
    });
}

// Returns the strings in list order, so a comparison with an expected vector checks the sorting as
// well as the content. An empty list gives an empty vector.
std::vector<std::string> Items(win::HWND dialog, int id)
{
    std::vector<std::string> out;
    const win::HWND list = win::GetDlgItem(dialog, id);
    for (int i = 0; i < win::SendMessage(list, win::LB_GETCOUNT, 0, 0); ++i)
    {
        // LB_GETTEXT is given no buffer size, so the buffer has to be longer than the longest item
        // of the lists read here.
        char text[600] = {};
        win::SendMessage(list, win::LB_GETTEXT, static_cast<win::WPARAM>(i), reinterpret_cast<win::LPARAM>(text));
        out.emplace_back(text);
    }
    return out;
}

// Chooses a list item as a click would (the selection, then the list's
// notification).
Step Choose(int id, std::string item)
{
    return Look([id, item](win::HWND dialog) {
        const win::HWND list = win::GetDlgItem(dialog, id);
        // A start index of -1 searches from the top of the list. A missing item gives a negative
        // result, which the assertion stops before it can be used as an index; the assertion
        // leaves just this step, and the steps queued after it still run.
        const win::LRESULT at = win::SendMessage(list, win::LB_FINDSTRINGEXACT, static_cast<win::WPARAM>(-1),
                                                 reinterpret_cast<win::LPARAM>(item.c_str()));
        ASSERT_GE(at, 0) << item;
        // LB_SETCURSEL moves the selection without notifying the parent. Without the LBN_SELCHANGE
        // sent next, the dialog would not learn of the choice.
        win::SendMessage(list, win::LB_SETCURSEL, static_cast<win::WPARAM>(at), 0);
        win::SendMessage(dialog, win::WM_COMMAND, win::MAKELONG(static_cast<win::WORD>(id), win::LBN_SELCHANGE),
                         reinterpret_cast<win::LPARAM>(list));
    });
}

// Gives a test one chord symbol, a chord folder of its own and a Run that plays a script to its
// end. The symbol is kept from one Run to the next within a test, so a later run starts from what
// the earlier one stored.
class SelectChordTest : public ModelFixture
{
  protected:
    void SetUp() override
    {
        ModelFixture::SetUp();
        // The whole array is saved before it is overwritten below, and TearDown copies it back.
        std::memcpy(savedChordPath_, gChordPath, sizeof savedChordPath_);
        // One folder per process: the cases run side by side.
        folder_ = fs::path(::testing::TempDir()) / ("velmora_select_chord_" + std::to_string(::getpid()));
        // A folder left behind under the same process number would add files to the set list, so
        // the test starts from an empty one.
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        std::snprintf(gChordPath, sizeof gChordPath, "%s", folder_.string().c_str());
        // Drops the chord tables an earlier test may have left loaded, since they would belong to
        // that test's folder.
        FreeChordDefinitionTables();
        symbol = static_cast<ChordSymbolObject*>(document->CreateObject(ObjectType::ChordSymbol));
        ASSERT_NE(symbol, nullptr);
        // With both parts shown the dialog opens on "symbol and name", which the display test
        // relies on.
        symbol->showName = 1;
        symbol->showDiagram = 1;
        gPlacingNewObject = 0;
    }
    void TearDown() override
    {
        // A failed assertion can leave a test while the flag is still 1, so it is cleared here as
        // well as in the tests.
        gPlacingNewObject = 0;
        gChordDialogObject = nullptr;
        FreeChordDefinitionTables();
        std::memcpy(gChordPath, savedChordPath_, sizeof savedChordPath_);
        win::test::ResetWindowing();
        fs::remove_all(folder_);
        ModelFixture::TearDown();
    }
    void Set(const Chord& c)
    {
        symbol->rootLetter = c.root;
        symbol->rootAccidental = c.rootSign;
        symbol->chordType = c.type;
        symbol->bassLetter = c.bass;
        symbol->bassAccidental = c.bassSign;
        // The fields are written directly, so the combined code has to be brought up to date
        // afterwards. Otherwise it would still describe the previous chord when the dialog opens.
        symbol->UpdateChordCode();
    }
    int Run(std::vector<Step> steps)
    {
        // Queued first because the next call does not return until the dialog has ended. The
        // result is 1 when OK changed the symbol and 2 when it was cancelled or nothing changed.
        dialog_script::WhenTheDialogRuns(std::move(steps));
        const int result = RunSelectChordDialog(view.get(), symbol);
        EXPECT_TRUE(dialog_script::Pending().empty()) << "the dialog ended before its steps";
        // Steps left over after a failure would otherwise be played into the next dialog.
        dialog_script::Pending().clear();
        win::test::ResetWindowing();
        return result;
    }
    // A copy of the sample of this test's own: an open score is locked.
    ScoreView* OpenSampleCopy()
    {
        // The copy lies in the test's folder, so TearDown removes it with the rest.
        const fs::path copy = folder_ / "Sample.vl";
        fs::copy_file(std::string(VELMORA_SOURCE_DIR) + "/samples/Prelude.vl", copy,
                      fs::copy_options::overwrite_existing);
        return OpenFileByName(copy.string().c_str());
    }
    void AddSetFile(const std::string& name)
    {
        // The fixture file brings one user type, "7[alt]". The name it is copied to is what the
        // set list shows and what the document stores.
        fs::copy_file(VELMORA_CHORD_FIXTURE, folder_ / name, fs::copy_options::overwrite_existing);
    }

    ChordSymbolObject* symbol = nullptr;
    fs::path folder_;
    char savedChordPath_[sizeof gChordPath];
};

TEST_F(SelectChordTest, RootAndBassFollowEachOtherByTheRules)
{
    struct Case
    {
        const char* name;
        Chord before;
        std::vector<Step> steps;
        Chord after;
    };
    // A root click takes the bass letter along while both letters are equal, and a change of the
    // root's accidental reaches the bass under the same condition. In the first case root 0 and
    // bass 0 become 3 and 3, then the bass click gives 4 and the root stays 3. In the sixth the
    // bass letter goes from 0 to 3 while its flat, 2, stays.
    const Case cases[] = {
        {"root F after root C with bass C: the bass follows; the bass alone leaves the root",
         {0, 0, 0, 0, 0},
         {Click(kRootF), Look([](win::HWND d) { EXPECT_TRUE(Checked(d, IDC_SELECT_CHORD_F_1230)); }), Click(kBassG),
          Look([](win::HWND d) { EXPECT_TRUE(Checked(d, kRootF)); })},
         {3, 0, 0, 4, 0}},
        {"root sharp to flat with bass C sharp: the bass becomes flat too",
         {0, 1, 0, 0, 1},
         {ExpectBoxes({true, false, true, false}), Click(kRootFlat), ExpectBoxes({false, true, false, true})},
         {0, 2, 0, 0, 2}},
        {"root sharp off with bass C sharp: the bass sharp goes too",
         {0, 1, 0, 0, 1},
         {Click(kRootSharp), ExpectBoxes({false, false, false, false})},
         {0, 0, 0, 0, 0}},
        {"with bass E the root's accidentals never touch the bass",
         {0, 0, 0, 2, 0},
         {Click(kRootSharp), Click(kRootFlat), ExpectBoxes({false, true, false, false})},
         {0, 2, 0, 2, 0}},
        {"the bass flat replaces the bass sharp; clicking it again clears it",
         {0, 0, 0, 0, 1},
         {Click(kBassFlat), ExpectBoxes({false, false, false, true}), Click(kBassFlat),
          ExpectBoxes({false, false, false, false}), Click(kBassSharp)},
         {0, 0, 0, 0, 1}},
        {"a different bass letter keeps its accidental when the root moves",
         {0, 0, 0, 0, 2},
         {Click(kRootF)},
         {3, 0, 0, 3, 2}},
        {"a chord type radio",
         {0, 0, 0, 0, 0},
         {Click(IDC_SELECT_CHORD_MINOR_7)},
         {0, 0, 5, 0, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Set writes the five chord fields anew, so the cases share one symbol without depending
        // on their order.
        Set(c.before);
        std::vector<Step> steps = c.steps;
        steps.push_back(Click(win::IDOK));
        // A script may click a lot and still end where it began. In the bass flat case the sign
        // goes from 1 to 2, to 0 and back to 1, so the chords are equal and OK has to answer 2.
        const bool changed = std::memcmp(&c.before, &c.after, sizeof(Chord)) != 0;
        EXPECT_EQ(Run(steps), changed ? 1 : 2);
        EXPECT_EQ(symbol->rootLetter, c.after.root);
        EXPECT_EQ(symbol->rootAccidental, c.after.rootSign);
        EXPECT_EQ(symbol->chordType, c.after.type);
        EXPECT_EQ(symbol->bassLetter, c.after.bass);
        EXPECT_EQ(symbol->bassAccidental, c.after.bassSign);
        // OK has to leave the combined code in its normalized form, not just the separate fields.
        EXPECT_EQ(symbol->ChordCode(), symbol->NormalizedCode());
    }
}

TEST_F(SelectChordTest, OkKeepsOnlyRealChangesAndRemembersTheDisplay)
{
    Set({4, 0, 0, 4, 0});
    // OK turns slot 0 into 6, as checked further down. Starting from 6 leaves it nothing to
    // convert in the first run.
    symbol->fontSlot = 6;
    win::SIZE size{};
    // Measured before the change count is read, so that anything the measuring records stays out
    // of the comparison.
    symbol->Extent(&size, view.get());
    const std::uint32_t changes = static_cast<std::uint32_t>(pool->changeCount);
    // Nothing changed: 2, nothing recorded.
    EXPECT_EQ(Run({Click(win::IDOK)}), 2);
    EXPECT_EQ(static_cast<std::uint32_t>(pool->changeCount), changes);
    // The same OK while the tool inserts a new symbol is a change.
    gPlacingNewObject = 1;
    // The symbol and the click are the same as in the run before. The flag alone turns the answer
    // from 2 into 1, because a new symbol has to be kept even when the user accepts it as
    // proposed.
    EXPECT_EQ(Run({Click(win::IDOK)}), 1);
    gPlacingNewObject = 0;
    // "Symbol only": a diagram without a name, remembered for new symbols.
    gLastIsIncludeName = 1;
    // The remembered pair starts as the opposite of what the run should store, so both checks
    // below fail if OK writes nothing. It also shows that the dialog opens on the symbol's own
    // display: "symbol and name" is checked although the remembered diagram flag is 0.
    gLastIsIncludeFrame = 0;
    EXPECT_EQ(Run({Look([](win::HWND d) { EXPECT_TRUE(Checked(d, IDC_SELECT_CHORD_SYMBOL_AND_NAME)); }),
                   Click(IDC_SELECT_CHORD_SYMBOL_ONLY), Click(win::IDOK)}),
              1);
    EXPECT_EQ(symbol->showName, 0);
    EXPECT_EQ(symbol->showDiagram, 1);
    EXPECT_EQ(gLastIsIncludeName, 0);
    EXPECT_EQ(gLastIsIncludeFrame, 1);
    // A slot of 0 is stored as 6.
    symbol->fontSlot = 0;
    Run({Click(win::IDOK)});
    EXPECT_EQ(symbol->fontSlot, 6);
    // Cancel keeps the symbol whatever was clicked.
    EXPECT_EQ(Run({Click(IDC_SELECT_CHORD_NAME_ONLY), Click(IDC_SELECT_CHORD_A), Click(win::IDCANCEL)}), 2);
    // Root 4 comes from the start of the test and the hidden name from the "symbol only" run. The
    // clicks on A and "name only" must leave no trace.
    EXPECT_EQ(symbol->rootLetter, 4);
    EXPECT_EQ(symbol->showName, 0);
    // TearDown leaves these two alone, so the test sets both to 1 itself for whatever runs next in
    // this process.
    gLastIsIncludeName = 1;
    gLastIsIncludeFrame = 1;
}

TEST_F(SelectChordTest, TheTypeCaptionsAndTheSetsOfTheChordFolderAreListed)
{
    // Mixed-case names: the extension matches in any case.
    AddSetFile("my.chd");
    AddSetFile("Jazz.CHD");
    // Neither a file with another extension nor a directory whose name ends in .CHD may appear in
    // the list.
    std::ofstream(folder_ / "notes.txt") << "x";
    fs::create_directory(folder_ / "Sub.CHD");
    Set({0, 0, 0, 0, 0});
    EXPECT_EQ(Run({Look([](win::HWND d) {
                       char caption[32] = {};
                       win::GetDlgItemText(d, IDC_SELECT_CHORD_DOMINANT_7, caption, sizeof caption);
                       EXPECT_STREQ(caption, "Dominant 7");
                       win::GetDlgItemText(d, IDC_SELECT_CHORD_DOM_7_9_5, caption, sizeof caption);
                       EXPECT_STREQ(caption, "Dom 7 (9-5)");
                       // The order ignores case. By plain character codes "VL Default" would come
                       // before "my.chd", since capitals sort ahead of small letters.
                       EXPECT_EQ(Items(d, kSetList), (std::vector<std::string>{"Jazz.CHD", "my.chd", "VL Default"}));
                       // Index 2 is "VL Default", the set the document uses when the dialog opens.
                       EXPECT_EQ(win::SendDlgItemMessage(d, kSetList, win::LB_GETCURSEL, 0, 0), 2);
                       EXPECT_TRUE(Items(d, kUserTypes).empty()) << "built-in types are never listed";
                       char title[128] = {};
                       win::GetWindowText(d, title, sizeof title);
                       EXPECT_STREQ(title, "Select Chord and Symbol - VL Default");
                   }),
                   Click(win::IDCANCEL)}),
              2);
}

TEST_F(SelectChordTest, AChosenSetStaysOnOkAndGoesOnCancel)
{
    AddSetFile("my.chd");
    Set({0, 0, 0, 0, 0});
    // Choosing my.chd lists its user type; the type chosen from the list
    // leaves no type radio checked.
    const std::vector<Step> choose = {
        Choose(kSetList, "my.chd"),
        Look([](win::HWND d) {
            EXPECT_EQ(Items(d, kUserTypes), std::vector<std::string>{"7[alt]"});
            char title[128] = {};
            win::GetWindowText(d, title, sizeof title);
            EXPECT_STREQ(title, "Select Chord and Symbol - my.chd");
        }),
        Choose(kUserTypes, "7[alt]"),
        Look([](win::HWND d) {
            // Relies on the type radios having consecutive identifiers from Major to Dom 7 (9-5).
            // A type radio added outside that range would go unchecked here.
            for (int id = IDC_SELECT_CHORD_MAJOR; id <= IDC_SELECT_CHORD_DOM_7_9_5; ++id)
                EXPECT_FALSE(Checked(d, id)) << id;
        }),
    };
    std::vector<Step> cancel = choose;
    cancel.push_back(Click(win::IDCANCEL));
    EXPECT_EQ(Run(cancel), 2);
    EXPECT_STREQ(document->chordFileName, "VL Default");
    // Choosing a set loads it while the dialog is still open, so Cancel has to bring back the
    // loaded set as well as leave the document's name alone.
    EXPECT_STREQ(gLoadedChordSetName, "VL Default");
    EXPECT_EQ(symbol->chordType, 0);

    std::vector<Step> ok = choose;
    ok.push_back(Click(win::IDOK));
    EXPECT_EQ(Run(ok), 1);
    EXPECT_STREQ(document->chordFileName, "my.chd");
    // The number the user type of my.chd is known by, the same one FindChordTypeByName returns for
    // it in the last test.
    EXPECT_EQ(symbol->chordType, 16);
    // Opened again on the user type: its name is selected in the list.
    EXPECT_EQ(Run({Look([](win::HWND d) {
                       // "7[alt]" is the one user type, hence index 0. In the set list my.chd also
                       // has index 0, because it sorts before "VL Default".
                       EXPECT_EQ(win::SendDlgItemMessage(d, kUserTypes, win::LB_GETCURSEL, 0, 0), 0);
                       EXPECT_EQ(win::SendDlgItemMessage(d, kSetList, win::LB_GETCURSEL, 0, 0), 0);
                   }),
                   Click(win::IDCANCEL)}),
              2);
}

TEST_F(SelectChordTest, TheGuitarChordButtonArmsTheChordSymbolTool)
{
    const ToolRecord* record = nullptr;
    // A palette number of 0 ends the table. A missing table or record leaves the pointer null,
    // which the assertion below catches.
    for (const ToolRecord* r = gAlphaTool.table; r && r->paletteId != 0; ++r)
        if (r->index == 4)
            record = r;
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->handler, &GuitarChordToolHandler);
    EXPECT_EQ(record->stringId, 1487u);
    // Arming reaches every open view.
    ScoreView* opened = OpenSampleCopy();
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(GuitarChordToolHandler(opened, kToolPicked, record, nullptr, 0, 0, 0), 0);
    EXPECT_TRUE(opened->toolArmed);
    EXPECT_EQ(opened->toolKind, static_cast<std::uint32_t>(ObjectType::ChordSymbol));
    EXPECT_EQ(GuitarChordToolHandler(opened, kToolDropped, record, nullptr, 0, 0, 0), 0);
    EXPECT_FALSE(opened->toolArmed);
    EXPECT_EQ(GuitarChordToolHandler(opened, kToolAlternate, record, nullptr, 0, 0, 0), 0);
    CloseViewWindow(opened);
}

TEST_F(SelectChordTest, InsertPutsTheDialogsSymbolOnTheNoteAndEditKeepsItsPlace)
{
    ScoreView* opened = OpenSampleCopy();
    ASSERT_NE(opened, nullptr);
    ScoreDocument* doc = opened->document;
    // The first note of the lower staff's first measure.
    SetViewLocationInSystem(opened, SystemOfMeasure(opened, 1), 2, 1);
    StaffMeasure* cell = doc->StaffAt(2)->MeasureAt(1);
    ASSERT_NE(cell, nullptr);
    auto* note = static_cast<TimedObject*>(cell->FirstInVoice(0));
    ASSERT_NE(note, nullptr);
    // The checks below tell success by finding a chord symbol on this note, so the note must start
    // without one.
    ASSERT_EQ(FindAttachedObject(note, ObjectType::ChordSymbol, 1), nullptr);
    opened->insertionPoint = win::POINT{0, 0};
    auto* prototype = static_cast<ChordSymbolObject*>(doc->CreateObject(ObjectType::ChordSymbol));
    ASSERT_NE(prototype, nullptr);
    gPlacingNewObject = 1;

    // Cancelled: nothing is attached and the change count is as it was.
    const std::int32_t changes = doc->pool->changeCount;
    dialog_script::WhenTheDialogRuns({Click(IDC_SELECT_CHORD_G), Click(win::IDCANCEL)});
    EXPECT_EQ(prototype->Insert(opened, reinterpret_cast<ObjectValue>(note), OwnerKindOf::StaffMeasure, 0), nullptr);
    EXPECT_EQ(FindAttachedObject(note, ObjectType::ChordSymbol, 1), nullptr);
    EXPECT_EQ(doc->pool->changeCount, changes);

    // G over B, symbol only.
    dialog_script::WhenTheDialogRuns({Click(IDC_SELECT_CHORD_G), Click(IDC_SELECT_CHORD_B_1233),
                                      Click(IDC_SELECT_CHORD_SYMBOL_ONLY), Click(win::IDOK)});
    ScoreObject* made = prototype->Insert(opened, reinterpret_cast<ObjectValue>(note), OwnerKindOf::StaffMeasure, 0);
    EXPECT_TRUE(dialog_script::Pending().empty());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(FindAttachedObject(note, ObjectType::ChordSymbol, 1), made);
    auto* symbolMade = static_cast<ChordSymbolObject*>(made);
    EXPECT_EQ(symbolMade->rootLetter, 4);
    EXPECT_EQ(symbolMade->bassLetter, 6);
    EXPECT_EQ(symbolMade->showName, 0);
    EXPECT_EQ(symbolMade->showDiagram, 1);
    // The symbol takes its time from the note it hangs on, not from the insertion point set above.
    EXPECT_EQ(symbolMade->anchor.tick, note->tick);
    // A second symbol on the same chord is refused without asking.
    EXPECT_EQ(prototype->Insert(opened, reinterpret_cast<ObjectValue>(note), OwnerKindOf::StaffMeasure, 0), nullptr);
    gPlacingNewObject = 0;

    // Switching the diagram off through the properties keeps the name in
    // place: the symbol moves down by the diagram's height.
    const int dy = symbolMade->anchor.dy;
    SelectionGrip* grip = symbolMade->MakeGrips(opened);
    ASSERT_NE(grip, nullptr);
    dialog_script::WhenTheDialogRuns({Click(IDC_SELECT_CHORD_NAME_ONLY), Click(win::IDOK)});
    // EditProperties answers 1 for a change and 0 for none, unlike the dialog's own 1 and 2.
    EXPECT_EQ(symbolMade->EditProperties(reinterpret_cast<ObjectValue>(opened), reinterpret_cast<ObjectValue>(grip)),
              1);
    EXPECT_EQ(symbolMade->anchor.dy, dy + ChordSymbolObject::NaturalDiagramHeight());
    // Nothing changed: 0, and the symbol stays.
    dialog_script::WhenTheDialogRuns({Click(win::IDOK)});
    EXPECT_EQ(symbolMade->EditProperties(reinterpret_cast<ObjectValue>(opened), reinterpret_cast<ObjectValue>(grip)),
              0);
    // The same sum as after the first edit, which proves that the shift goes with the switch of
    // the display and is not added again at every OK.
    EXPECT_EQ(symbolMade->anchor.dy, dy + ChordSymbolObject::NaturalDiagramHeight());
    dialog_script::Pending().clear();
    CloseViewWindow(opened);
}

TEST_F(SelectChordTest, ChordFileNamesMatchTheExtensionInAnyCase)
{
    struct Case
    {
        const char* name;
        bool builtIn;
    };
    // The folder part is dropped at either kind of slash, a .chd extension is optional, and what
    // remains has to equal the built-in name. "VL Default.CHDX" fails by its extension and "VL
    // Default2.CHD" by its name.
    const Case names[] = {
        {"VL Default", true},          {"vl default", true},          {"VL Default.CHD", true},
        {"vl default.chd", true},      {"C:\\Sets\\VL DEFAULT.Chd", true}, {"/sets/VL Default.chd", true},
        {"VL Default.CHDX", false},    {"VL Default2.CHD", false},   {"my.chd", false},
    };
    for (const Case& c : names)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsBuiltInChordSetName(c.name), c.builtIn);
    }
    // A set stored with its extension in another case is read by its name
    // in any case.
    AddSetFile("PySet.Chd");
    // Three of these spellings differ from the name on disk, the last by lacking the extension, so
    // on a file system that respects case the loader cannot simply open the name it was given.
    for (const char* asked : {"PySet.Chd", "pyset.chd", "PYSET.CHD", "PySet"})
    {
        SCOPED_TRACE(asked);
        // Empties the tables before each name. Otherwise the user type found below could still
        // come from the previous round.
        FreeChordDefinitionTables();
        EXPECT_EQ(LoadChordDefinitionFile(document, asked), 1);
        EXPECT_EQ(FindChordTypeByName("7[alt]", 1), 16) << "the file's own user type";
    }
}

} // namespace
