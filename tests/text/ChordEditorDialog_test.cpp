// The chord symbol editor as a user meets it on the layer's screen: the
// built-in set as a grid (a golden picture), the diagram dialog opened on
// a cell, clicks that add a dot and a barre, Save there and Save As in the
// editor writing MY.CHD.
#include "DialogScript.h"
#include "TestPaths.h"
#include "tests/model/ModelFixture.h"

#include "model/UserServices.h"
#include "render/MusicFontTable.h"
#include "render/MusicFonts.h"
#include "render/StaffMetrics.h"
#include "win/commdlg.h"
#include "resources/resource.h"
#include "shell/AllSettings.h"
#include "shell/GridControl.h"
#include "text/ChordDiagramDialog.h"
#include "text/ChordDrawing.h"
#include "text/ChordEditor.h"
#include "text/ChordSets.h"
#include "midi/MidiPlayer.h"
#include "win/gdi_test.h"
#include "win/mm_test.h"
#include "win/input.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;
using dialog_script::Click;
using dialog_script::Look;
using dialog_script::Press;
using dialog_script::Step;

// Stands in for the person at the keyboard. Code that asks through UserServices gets the next
// scripted reply, and each message text is kept so that a test can check what was asked and how
// often.
class ScriptedChordUser : public UserServices
{
  public:
    // The names and answers are used up from the front, one for each question, so their order must
    // be the order in which the prompts appear.
    std::vector<std::string> saveNames;
    std::vector<std::string> messages;
    std::vector<int> answers;
    int Message(const char* text, const char*, win::UINT) override
    {
        // The text is recorded before the reply is chosen, so a prompt nobody scripted still shows
        // up in the count.
        messages.push_back(text);
        // Without a scripted answer the reply is No. ExitWithChangesAsksToKeepThem relies on this
        // to have its change thrown away.
        if (answers.empty())
            return win::IDNO;
        const int answer = answers.front();
        answers.erase(answers.begin());
        return answer;
    }
    bool AskSaveFileName(win::HWND, win::OPENFILENAMEA* record) override
    {
        // With no name left this acts like a cancelled file dialog.
        if (saveNames.empty())
            return false;
        // snprintf cuts the name to the caller's buffer and always ends it with a zero.
        std::snprintf(record->lpstrFile, record->nMaxFile, "%s", saveNames.front().c_str());
        saveNames.erase(saveNames.begin());
        return true;
    }
};

// The diagram of (type, semitone) in a chord definition file's bytes.
bool DiagramInFile(const std::vector<std::uint8_t>& bytes, int type, int root, ChordDiagram* out)
{
    if (bytes.size() < kChordSetHeaderBytes)
        return false;
    // The count is stored low byte first; 17 types of 12 roots, 204 diagrams, would be the bytes
    // 204 and 0.
    const int count = bytes[10] | bytes[11] << 8;
    for (int i = 0; i < count; ++i)
    {
        const std::size_t at = kChordSetHeaderBytes + static_cast<std::size_t>(i) * kChordDiagramBytes;
        // A file cut short inside a record ends the search, so the copy below never reads past the
        // bytes.
        if (at + kChordDiagramBytes > bytes.size())
            return false;
        if (bytes[at] == type && bytes[at + 1] == root)
        {
            // The record is copied byte for byte, which needs ChordDiagram to have the same layout
            // in memory as in the file.
            std::memcpy(out, bytes.data() + at, kChordDiagramBytes);
            return true;
        }
    }
    return false;
}

// A click on the diagram editor's preview at the grid point of a string
// and row, as the last preview drawing left them.
void ClickDiagramPoint(win::HWND dialog, int string, int row)
{
    // A failed ASSERT in this helper leaves only the helper; the calling step goes on without the
    // click.
    const win::HWND preview = win::GetDlgItem(dialog, IDC_EDIT_CHORD_DIAGRAMS_GRID);
    ASSERT_NE(preview, nullptr);
    win::UpdateWindow(dialog);
    // The grid points are filled in by drawing the preview. Forcing a repaint here makes them
    // match the diagram now shown; otherwise the click could use the positions of an earlier
    // drawing.
    win::InvalidateRect(preview, nullptr, win::FALSE);
    win::UpdateWindow(preview);
    win::POINT at = gChordGridPoints[string][row];
    ASSERT_GT(gChordStringSpacing, 4);
    // The points are relative to the preview, but the simulated mouse works in screen coordinates.
    win::ClientToScreen(preview, &at);
    win::test::Click(at.x, at.y);
}

// Gives each test its own chord folder, a scripted user and an editor with no set loaded. The
// chord path, the user services and the editor state are global, so TearDown has to put them back
// or the next test would inherit them.
class ChordEditorDialogTest : public ModelFixture
{
  protected:
    void SetUp() override
    {
        ModelFixture::SetUp();
        // The music font draws the sharps and flats of the root labels.
        ResetMusicFontTable();
        ASSERT_EQ(0, InstallMusicFonts());
        ASSERT_EQ(1, InitFonts());
        // The whole buffer is saved, not just the text, so TearDown can restore it exactly with
        // the same size.
        std::memcpy(savedPath_, gChordPath, sizeof savedPath_);
        folder_ = fs::path(::testing::TempDir()) / "velmora_chord_editor_dialog";
        // Clears what an interrupted run may have left, such as an old MY.CHD that would make a
        // failed save look like a good one.
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        std::snprintf(gChordPath, sizeof gChordPath, "%s", folder_.string().c_str());
        std::snprintf(document->chordFileName, sizeof document->chordFileName, "VL Default");
        former_ = SetUserServices(&user_);
        // Drops the set loaded by an earlier test, so the editor has to load the one named in the
        // document.
        FreeChordDefinitionTables();
        gChordEditor = ChordEditorState{};
    }
    void TearDown() override
    {
        // Steps left by a failed test would otherwise run in the next test's dialog, and some hold
        // references to local variables that are gone by then.
        dialog_script::Pending().clear();
        win::test::ResetWindowing();
        gChordEditor = ChordEditorState{};
        FreeChordDefinitionTables();
        // user_ is a member of this fixture, so the global pointer must let go of it before the
        // fixture is destroyed.
        SetUserServices(former_);
        std::memcpy(gChordPath, savedPath_, sizeof savedPath_);
        fs::remove_all(folder_);
        FreeFonts();
        ResetMusicFontTable();
        ResetMusicFontState();
        ModelFixture::TearDown();
    }

    fs::path folder_;
    ScriptedChordUser user_;
    UserServices* former_ = nullptr;
    char savedPath_[sizeof gChordPath];
};

TEST_F(ChordEditorDialogTest, TheBuiltInSetShowsAsAGridOfDiagrams)
{
    // The steps are queued before the editor starts, because RunChordEditor returns only when the
    // dialog has closed.
    dialog_script::WhenTheDialogRuns({
        Look([](win::HWND dialog) {
            char title[128] = {};
            win::GetWindowText(dialog, title, sizeof title);
            EXPECT_STREQ(title, "Chord Symbol Editor - VL Default");
            const win::HWND grid = win::GetDlgItem(dialog, IDC_CHORD_SYMBOL_SELECTION_VLSPREADSHEET3779);
            ASSERT_NE(grid, nullptr);
            win::RECT cell{};
            // The cell is packed with the column in the low word and the row in the high word, so
            // 0 means row 0, column 0.
            ASSERT_EQ(win::SendMessage(grid, GM_GETCELLRECT, 0, reinterpret_cast<win::LPARAM>(&cell)), 1);
            EXPECT_EQ(cell.right - cell.left, kChordCellSize);
            EXPECT_EQ(cell.bottom - cell.top, kChordCellSize);
            EXPECT_NE(win::GetMenu(dialog), nullptr);
            // Lets outstanding messages, painting among them, be handled before the screen is
            // captured.
            dialog_script::Pump(dialog);
            const win::test::Image screen = win::test::ComposedScreen();
            win::RECT wr{};
            win::GetWindowRect(dialog, &wr);
            win::test::Image image;
            image.width = wr.right - wr.left;
            image.height = wr.bottom - wr.top;
            // Copies the dialog's rectangle out of the full screen row by row, the order in which
            // the image's pixels are stored.
            for (int y = wr.top; y < wr.bottom; ++y)
                for (int x = wr.left; x < wr.right; ++x)
                    image.pixels.push_back(screen.At(x, y));
            const std::string path = std::string(VELMORA_FIXTURES_DIR) + "/text/chord_editor.png";
            std::string detail;
            const win::test::GoldenOutcome outcome = win::test::CompareWithGolden(image, path, &detail);
            // Written is accepted as a pass; any other outcome has to be a match.
            if (outcome != win::test::GoldenOutcome::Written)
            {
                EXPECT_EQ(outcome, win::test::GoldenOutcome::Matches) << detail;
            }
        }),
        Press(win::VK_ESCAPE),
    });
    EXPECT_EQ(RunChordEditor(view.get()), 1);
    // An empty queue proves that each step ran. If the dialog closed early, the checks inside the
    // remaining steps would be skipped silently.
    EXPECT_TRUE(dialog_script::Pending().empty());
    EXPECT_TRUE(user_.messages.empty()) << "an unchanged set asks nothing";
    EXPECT_EQ(gChordEditorOpen, 0);
    EXPECT_STREQ(gLoadedChordSetName, "VL Default");
}

TEST_F(ChordEditorDialogTest, ADotAndABarreClickedInTheDiagramAreSavedAsMyChd)
{
    user_.saveNames = {(folder_ / "MY.CHD").string()};
    // The diagram dialog's steps, then the editor's once it is back.
    std::vector<Step> inner = {
        Look([](win::HWND dialog) {
            char title[128] = {};
            win::GetWindowText(dialog, title, sizeof title);
            EXPECT_STREQ(title, "Edit Chord Diagrams - VL Default");
            // Save is disabled until something changes, so the enabled state in the next step is
            // caused by the click.
            EXPECT_FALSE(win::IsWindowEnabled(win::GetDlgItem(dialog, IDC_EDIT_CHORD_DIAGRAMS_SAVE)));
            // A major: the highest string open; a dot in its first space.
            ClickDiagramPoint(dialog, 5, 1);
        }),
        Look([](win::HWND dialog) {
            EXPECT_EQ(FindCellDiagram(0, 0)->frets[5], 1);
            EXPECT_TRUE(win::IsWindowEnabled(win::GetDlgItem(dialog, IDC_EDIT_CHORD_DIAGRAMS_SAVE)));
            // Holding Ctrl turns the click into a barre. The pumps on both sides of the click let
            // the key press arrive before it and the click be handled before the key is released.
            win::test::KeyDown(win::VK_CONTROL);
            dialog_script::Pump(dialog);
            ClickDiagramPoint(dialog, 1, 3);
            dialog_script::Pump(dialog);
            win::test::KeyUp(win::VK_CONTROL);
        }),
        Look([](win::HWND) {
            const ChordDiagram* d = FindCellDiagram(0, 0);
            // The count shares its field with the kDiagramChanged flag, so it must be masked
            // before it is compared.
            EXPECT_EQ(d->barreCount & kBarreCountMask, 1);
            EXPECT_EQ(d->barreFret[0], 3);
            // Barre strings count from 1 while the click and frets[] count from 0: clicking string
            // 1 gives a first string of 2, and the barre runs on to string 6.
            EXPECT_EQ(d->barreFirstString[0], 2);
            EXPECT_EQ(d->barreLastString[0], 6);
        }),
        Click(IDC_EDIT_CHORD_DIAGRAMS_SAVE),
        Click(win::IDOK),
        Look([](win::HWND dialog) {
            char title[128] = {};
            win::GetWindowText(dialog, title, sizeof title);
            EXPECT_STREQ(title, "Chord Symbol Editor - VL Default");
            // The dot and the barre together make one undo entry, because they were stored by a
            // single Save.
            EXPECT_EQ(gChordEditor.undo.size(), 1u);
            EXPECT_EQ(gChordEditor.setChanged, 1);
            // Posted rather than sent, so the command runs after this step has returned. The file
            // name it asks for comes from saveNames.
            win::PostMessage(dialog, win::WM_COMMAND, ID_FILE_SAVE_AS, 0);
        }),
        Look([](win::HWND dialog) {
            char title[128] = {};
            win::GetWindowText(dialog, title, sizeof title);
            EXPECT_STREQ(title, "Chord Symbol Editor - MY.CHD");
        }),
        Press(win::VK_ESCAPE),
    };
    dialog_script::WhenTheDialogRuns({
        Look([&inner](win::HWND dialog) {
            // Edit on the current cell (A major), then the dialog's steps.
            win::PostMessage(dialog, win::WM_COMMAND, ID_CHORD_EDIT, 0);
            // The posted command opens the diagram dialog only after this step returns, so the
            // inner steps are already queued by then. Sending it would run the nested dialog
            // before they were there.
            dialog_script::WhenTheDialogRuns(inner);
        }),
    });
    EXPECT_EQ(RunChordEditor(view.get()), 1);
    EXPECT_TRUE(dialog_script::Pending().empty());
    // After Save As there is nothing left to keep, so Escape closes the editor without a question.
    EXPECT_TRUE(user_.messages.empty());
    std::ifstream in(folder_ / "MY.CHD", std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ChordDiagram saved;
    // Row 0 is A, nine semitones above C, hence root 9; type 0 is the major column.
    ASSERT_TRUE(DiagramInFile(bytes, 0, 9, &saved));
    EXPECT_EQ(saved.frets[5], 1);
    EXPECT_EQ(saved.barreCount & kBarreCountMask, 1);
    EXPECT_EQ(saved.barreFret[0], 3);
    // The changed flag is written to the file with the diagram, so it outlasts the save.
    EXPECT_NE(saved.barreCount & kDiagramChanged, 0);
}

TEST_F(ChordEditorDialogTest, ExitWithChangesAsksToKeepThem)
{
    // "No" restores the diagram as it was.
    dialog_script::WhenTheDialogRuns({
        Look([](win::HWND dialog) { ClickDiagramPoint(dialog, 0, 2); }),
        Click(win::IDOK),
    });
    // The diagram dialog is run without the editor here, so the test has to load the set itself.
    OpenSetInEditor(document, "VL Default", "VL Default");
    // A copy, not a pointer: the dialog edits the diagram in place, and a pointer would compare it
    // with itself. FindCellDiagram takes the row first, so (3, 1) is C in the second column, Cm.
    const ChordDiagram before = *FindCellDiagram(3, 1);
    EXPECT_EQ(RunEditChordDiagrams(view.get(), nullptr, 3, 1), 2);
    ASSERT_EQ(user_.messages.size(), 1u);
    EXPECT_EQ(user_.messages[0], "Chord \"Cm\" has been modified.\nDo you want to keep changes?");
    EXPECT_EQ(std::memcmp(FindCellDiagram(3, 1), &before, sizeof before), 0);
    // A change that was turned down leaves nothing to undo.
    EXPECT_TRUE(gChordEditor.undo.empty());
}

TEST_F(ChordEditorDialogTest, FingersPasteCancelAndSaveInTheDiagramDialog)
{
    OpenSetInEditor(document, "VL Default", "VL Default");
    // Row 3 is C; C major's third string has its finger field 0.
    const ChordDiagram before = *FindCellDiagram(3, 0);
    // Row 5 is D, the diagram pasted later; it is copied now as the expected result.
    const ChordDiagram d = *FindCellDiagram(5, 0);
    const auto enabled = [](win::HWND dialog, int id) { return win::IsWindowEnabled(win::GetDlgItem(dialog, id)) != 0; };
    dialog_script::WhenTheDialogRuns({
        dialog_script::Type(IDC_EDIT_CHORD_DIAGRAMS_EDIT3173, "0"),
        Look([&](win::HWND dialog) {
            // The same finger number again is no change.
            EXPECT_FALSE(enabled(dialog, IDC_EDIT_CHORD_DIAGRAMS_SAVE));
            // Paste is disabled while the diagram on show is the one being edited, and Edit is
            // disabled while editing is under way.
            EXPECT_FALSE(enabled(dialog, IDC_EDIT_CHORD_DIAGRAMS_PASTE));
            EXPECT_FALSE(enabled(dialog, IDC_EDIT_CHORD_DIAGRAMS_EDIT));
        }),
        dialog_script::Type(IDC_EDIT_CHORD_DIAGRAMS_EDIT3173, "3"),
        Look([&](win::HWND dialog) {
            // The third string is index 2, and the typed finger reaches the stored diagram at
            // once, before Save.
            EXPECT_EQ(FindCellDiagram(3, 0)->fingers[2], 3);
            EXPECT_TRUE(enabled(dialog, IDC_EDIT_CHORD_DIAGRAMS_SAVE));
            EXPECT_TRUE(enabled(dialog, IDC_EDIT_CHORD_DIAGRAMS_CANCEL));
            EXPECT_FALSE(enabled(dialog, IDC_EDIT_CHORD_DIAGRAMS_EDIT));
        }),
        // Cancel gives the diagram back as it was.
        Click(IDC_EDIT_CHORD_DIAGRAMS_CANCEL),
        Look([&](win::HWND dialog) {
            // Cancel undoes the live edit and ends editing, which is why Edit becomes available
            // again.
            EXPECT_EQ(std::memcmp(FindCellDiagram(3, 0), &before, sizeof before), 0);
            EXPECT_TRUE(enabled(dialog, IDC_EDIT_CHORD_DIAGRAMS_EDIT));
        }),
        // Edit C again, then browse to D (row 5) and paste its diagram.
        Click(IDC_EDIT_CHORD_DIAGRAMS_EDIT),
        Look([&](win::HWND dialog) {
            win::SendDlgItemMessage(dialog, IDC_EDIT_CHORD_DIAGRAMS_LIST3283, win::LB_SETCURSEL, 5, 0);
            // LB_SETCURSEL moves the selection without notifying the parent, so the
            // selection-change notice, code 1, is sent by hand. Without it the dialog wouldn't
            // know that D was chosen.
            win::SendMessage(dialog, win::WM_COMMAND, win::MAKELONG(IDC_EDIT_CHORD_DIAGRAMS_LIST3283, 1),
                             reinterpret_cast<win::LPARAM>(win::GetDlgItem(dialog, IDC_EDIT_CHORD_DIAGRAMS_LIST3283)));
            EXPECT_TRUE(enabled(dialog, IDC_EDIT_CHORD_DIAGRAMS_PASTE));
        }),
        Click(IDC_EDIT_CHORD_DIAGRAMS_PASTE),
        Look([&](win::HWND) {
            // The paste goes to C, the chord being edited, although the list shows D. Only the
            // shape is taken over: type and root stay 0 and 0, so the cell is still C major.
            const ChordDiagram* c = FindCellDiagram(3, 0);
            EXPECT_EQ(std::vector<int>(std::begin(c->frets), std::end(c->frets)),
                      std::vector<int>(std::begin(d.frets), std::end(d.frets)));
            EXPECT_EQ(c->chordType, 0);
            EXPECT_EQ(c->rootSemitone, 0);
        }),
        Click(IDC_EDIT_CHORD_DIAGRAMS_SAVE),
        Look([&](win::HWND dialog) {
            EXPECT_EQ(gChordEditor.undo.size(), 1u);
            EXPECT_NE(FindCellDiagram(3, 0)->barreCount & kDiagramChanged, 0);
            win::HELPINFO info{};
            // The help text arrives through the user services like any other message, so it is the
            // single message expected at the end; a question on exit would make it two.
            win::SendMessage(dialog, win::WM_HELP, 0, reinterpret_cast<win::LPARAM>(&info));
        }),
        // Exit after Save asks nothing more.
        Click(win::IDOK),
    });
    EXPECT_EQ(RunEditChordDiagrams(view.get(), nullptr, 3, 0), 2);
    EXPECT_TRUE(dialog_script::Pending().empty());
    ASSERT_EQ(user_.messages.size(), 1u);
    EXPECT_EQ(user_.messages[0], kChordDiagramsHelp);
    // Undo works after the dialog has closed and restores each byte, the changed flag included.
    UndoChordEdit();
    EXPECT_EQ(std::memcmp(FindCellDiagram(3, 0), &before, sizeof before), 0);
}

TEST_F(ChordEditorDialogTest, ANewSetGainsTypesAndLosesOneThroughTheMenus)
{
    // Yes confirms deleting the type, then No declines to save the set on exit.
    user_.answers = {win::IDYES, win::IDNO};
    const int edit = IDC_CHORD_TYPE_NAME_EDIT3789;
    // Each menu command that opens a dialog queues that dialog's steps,
    // which end with the editor's next command.
    std::vector<Step> deleting = {
        dialog_script::Type(edit, "add9"),
        Click(win::IDOK),
        Look([](win::HWND dialog) {
            // The set starts with 16 types. "sus2" becomes index 16 and makes 17, then "add9"
            // becomes index 17 and makes 18.
            EXPECT_EQ(gChordSetHeader.typeCount, 18);
            const win::HWND grid = win::GetDlgItem(dialog, IDC_CHORD_SYMBOL_SELECTION_VLSPREADSHEET3779);
            // 0xFFFF in the high word is row -1, the heading row, so this picks the whole column
            // 16, "sus2", and not a single chord.
            win::SendMessage(grid, GM_BEGINEDIT, static_cast<win::WPARAM>(win::MAKELONG(16, 0xFFFF)), 1);
            EXPECT_EQ(gChordEditor.row, -1);
            EXPECT_EQ(gChordEditor.column, 16);
            win::PostMessage(dialog, win::WM_COMMAND, ID_CHORD_DELETE_TYPE, 0);
        }),
        Look([](win::HWND dialog) {
            EXPECT_EQ(gChordSetHeader.typeCount, 17);
            // Each type has a diagram for 12 roots, so 17 types need 204. Deleting column 16 moves
            // "add9" down from 17 into its place.
            EXPECT_EQ(gChordSetHeader.diagramCount, 17 * 12);
            EXPECT_STREQ(gChordTypes[16].name, "add9");
            win::PostMessage(dialog, win::WM_COMMAND, ID_APP_EXIT, 0);
        }),
    };
    // The lists are declared in the reverse of the order they run in, since each one queues the
    // next. They are captured by reference, so they must live until RunChordEditor returns.
    std::vector<Step> adding = {
        dialog_script::Type(edit, "sus2"),
        Click(win::IDOK),
        Look([&deleting](win::HWND dialog) {
            EXPECT_EQ(gChordSetHeader.typeCount, 17);
            EXPECT_STREQ(gChordTypes[16].name, "sus2");
            win::PostMessage(dialog, win::WM_COMMAND, ID_CHORD_ADD_TYPE, 0);
            dialog_script::WhenTheDialogRuns(deleting);
        }),
    };
    std::vector<Step> attributes = {
        Click(win::IDOK),
        Look([&adding](win::HWND dialog) {
            // The set counts as new only once its attributes dialog has been accepted with OK.
            EXPECT_EQ(gChordEditor.newSet, 1);
            win::PostMessage(dialog, win::WM_COMMAND, ID_CHORD_ADD_TYPE, 0);
            dialog_script::WhenTheDialogRuns(adding);
        }),
    };
    dialog_script::WhenTheDialogRuns({
        Look([&attributes](win::HWND dialog) {
            win::PostMessage(dialog, win::WM_COMMAND, ID_CHORD_NEW_FROM_DEFAULT, 0);
            dialog_script::WhenTheDialogRuns(attributes);
        }),
    });
    EXPECT_EQ(RunChordEditor(view.get()), 1);
    EXPECT_TRUE(dialog_script::Pending().empty());
    ASSERT_EQ(user_.messages.size(), 2u);
    EXPECT_EQ(user_.messages[0],
              "This will delete chord type \"sus2\" for ALL keys.\nAre you sure you want do delete?");
    EXPECT_NE(user_.messages[1].find("Do you want to save changes for"), std::string::npos);
    // The new set was not saved, so the document's own set is loaded again.
    EXPECT_STREQ(gLoadedChordSetName, "VL Default");
}

TEST_F(ChordEditorDialogTest, AnEditorClosedAnotherWayStillGivesTheDocumentItsSet)
{
    // A set of the document's own, which the editor changes to a new one.
    OpenSetInEditor(document, "VL Default", "VL Default");
    const std::vector<std::uint8_t> bytes = ChordSetFileBytes();
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // editor reads it.
    std::ofstream(folder_ / "OWN.CHD", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A bare file name is enough, because gChordPath points to the test's folder.
    std::snprintf(document->chordFileName, sizeof document->chordFileName, "OWN.CHD");
    // Unloads the default set, so the name checked at the end can't be left over from this
    // preparation.
    FreeChordDefinitionTables();
    dialog_script::WhenTheDialogRuns({
        Look([](win::HWND dialog) {
            EXPECT_EQ(gChordEditorOpen, 1);
            win::PostMessage(dialog, win::WM_COMMAND, ID_CHORD_OPEN_DEFAULT, 0);
        }),
        Look([](win::HWND) { EXPECT_STREQ(gLoadedChordSetName, "VL Default"); }),
        // Nothing more: the layer ends the idle dialog without Exit.
    });
    // The result isn't checked, since no command closed the dialog. What counts is the cleanup:
    // the open flag is cleared and OWN.CHD replaces the default set that was opened in the editor.
    RunChordEditor(view.get());
    EXPECT_EQ(gChordEditorOpen, 0);
    EXPECT_STREQ(gLoadedChordSetName, "OWN.CHD");
    EXPECT_TRUE(gChordEditor.undo.empty());
}

TEST_F(ChordEditorDialogTest, AttributesAreTakenOnOkAndRestoredOnCancel)
{
    OpenSetInEditor(document, "VL Default", "VL Default");
    dialog_script::WhenTheDialogRuns({
        Look([](win::HWND dialog) {
            // The strings of an existing set stay as they are.
            EXPECT_FALSE(win::IsWindowEnabled(win::GetDlgItem(dialog, IDC_CHORD_FILE_ATTRIBUTES_STRINGS)));
        }),
        dialog_script::Type(IDC_CHORD_FILE_ATTRIBUTES_FRAME_HEIGHT, "30"),
        dialog_script::Type(IDC_CHORD_FILE_ATTRIBUTES_FRETS, "5"),
        Click(IDC_CHORD_FILE_ATTRIBUTES_SHOW_STRING_NAMES),
        Click(win::IDOK),
    });
    EXPECT_EQ(RunChordAttributesDialog(view.get(), nullptr, 0), win::IDOK);
    // The height typed as 30 isn't taken as it stands: the header holds 20 after OK. The 5 frets
    // are taken unchanged.
    EXPECT_EQ(gChordSetHeader.frameHeight, 20);
    EXPECT_EQ(gChordSetHeader.fretCount, 5);
    EXPECT_EQ(gChordSetHeader.stringCount, 6);
    EXPECT_EQ(gChordSetHeader.showStringNames, 1);
    EXPECT_EQ(IsChordSetModified(), 1);

    // Taken after the first OK, because Cancel must return to the state at the opening of the
    // second dialog and not to the original set.
    const ChordSetHeader kept = gChordSetHeader;
    dialog_script::WhenTheDialogRuns({
        Click(IDC_CHORD_FILE_ATTRIBUTES_SHOW_FINGERING),
        Look([](win::HWND) { EXPECT_EQ(gChordSetHeader.showFingering, 1); }),
        Click(win::IDCANCEL),
    });
    EXPECT_EQ(RunChordAttributesDialog(view.get(), nullptr, 0), win::IDCANCEL);
    // The click had already set this to 1 in the live header, so Cancel has to write the old value
    // back, and the chord font with it.
    EXPECT_EQ(gChordSetHeader.showFingering, 0);
    EXPECT_STREQ(gChordSetHeader.chordFont.logfont.lfFaceName, kept.chordFont.logfont.lfFaceName);
    EXPECT_EQ(gChordSetHeader.chordFont.logfont.lfHeight, kept.chordFont.logfont.lfHeight);
    EXPECT_EQ(gChordSetHeader.frameHeight, 20);
}

TEST_F(ChordEditorDialogTest, TypeNamesAreCutTrimmedAndNeverDoubled)
{
    OpenSetInEditor(document, "VL Default", "VL Default");
    const int edit = IDC_CHORD_TYPE_NAME_EDIT3789;
    dialog_script::WhenTheDialogRuns({
        Look([](win::HWND dialog) {
            char label[64] = {};
            win::GetDlgItemText(dialog, IDC_CHORD_TYPE_NAME_NEW_CHORD_TYPE, label, sizeof label);
            EXPECT_STREQ(label, "New chord type:");
            // Without a copied column there is nothing to start from.
            EXPECT_FALSE(win::IsWindowVisible(
                win::GetDlgItem(dialog, IDC_CHORD_TYPE_NAME_INITIALIZE_WITH_COPIED_CHORD)));
        }),
        dialog_script::Type(edit, "maj7"),
        Click(win::IDOK),
        dialog_script::Type(edit, "sus2 and a very long tail   "),
        Click(win::IDOK),
    });
    char name[kChordTypeNameChars + 1] = {};
    // One run covers both names: after the duplicate "maj7" is reported the dialog stays open, and
    // the next steps type into it again.
    EXPECT_EQ(RunChordTypeNameDialog(nullptr, name, sizeof name, 0), win::IDOK);
    ASSERT_EQ(user_.messages.size(), 1u);
    EXPECT_EQ(user_.messages[0], "Chord type \"maj7\" already exists.");
    // The result is 15 characters long and the next one typed is a space, so no blank is left at
    // the end after the cut.
    EXPECT_STREQ(name, "sus2 and a very");
    EXPECT_TRUE(dialog_script::Pending().empty());
}

TEST_F(ChordEditorDialogTest, CtrlClickOnACellPlaysItsChord)
{
    // Ports are closed before the simulated devices are replaced, and InitDevices comes after the
    // setup so that the player finds the recording output.
    gPlayer.CloseAllPorts();
    win::test::MidiDeviceSetup setup;
    setup.synthesizer = false;
    setup.alsa = false;
    setup.recordingOutputs = 1;
    setup.recordingInputs = 0;
    win::test::SetUpMidiDevices(setup);
    gPlayer.InitDevices();
    const win::UINT out = win::test::RecordingOutputId(1);
    // The map stores the device id plus one.
    gPlayer.portMap[0] = static_cast<std::uint8_t>(out + 1);
    // Removes anything recorded so far, so that sent[0] is the first message of the click.
    win::test::ClearRecordedMidiOut(out);
    dialog_script::WhenTheDialogRuns({
        Look([](win::HWND dialog) {
            const win::HWND grid = win::GetDlgItem(dialog, IDC_CHORD_SYMBOL_SELECTION_VLSPREADSHEET3779);
            win::RECT cell{};
            // Row 3 is C; column 0 the major chord.
            ASSERT_EQ(win::SendMessage(grid, GM_GETCELLRECT, static_cast<win::WPARAM>(win::MAKELONG(0, 3)),
                                       reinterpret_cast<win::LPARAM>(&cell)),
                      1);
            // The center of the cell keeps the click away from its borders; it is then converted
            // from grid to screen coordinates.
            win::POINT middle{(cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2};
            win::ClientToScreen(grid, &middle);
            win::test::KeyDown(win::VK_CONTROL);
            dialog_script::Pump(dialog);
            win::test::Click(middle.x, middle.y);
            dialog_script::Pump(dialog);
            win::test::KeyUp(win::VK_CONTROL);
        }),
        Look([](win::HWND dialog) { win::PostMessage(dialog, win::WM_COMMAND, ID_APP_EXIT, 0); }),
    });
    EXPECT_EQ(RunChordEditor(view.get()), 1);
    std::vector<win::DWORD> sent;
    for (const win::test::RecordedMidi& m : win::test::RecordedMidiOut(out))
        sent.push_back(m.message);
    // Program 24, the lowest key of C at the play volume; leaving switches
    // off what sounds.
    ASSERT_GE(sent.size(), 4u);
    // A short MIDI message packs the status in the lowest byte and the data bytes above it: 0xC0
    // with program 24 is 0x18C0, and 0x90 with key 48 and volume 64 is 0x403090.
    EXPECT_EQ(sent[0], 0xC0u | 24u << 8);
    EXPECT_EQ(sent[1], 0x90u | 48u << 8 | 64u << 16);
    // In MIDI a note-on with volume 0 ends the note, so 0x90 with key 48 and an empty third byte
    // is the switch-off.
    const std::vector<win::DWORD> off = {0xC0u | 24u << 8, 0x90u | 48u << 8};
    // The search starts after the first two messages and looks for the program change directly
    // followed by the switch-off, wherever the chord's other notes fall.
    EXPECT_NE(std::search(sent.begin() + 2, sent.end(), off.begin(), off.end()), sent.end());
    gPlayer.CloseAllPorts();
}

} // namespace
