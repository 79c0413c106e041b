/*
 * Tests the MIDI map editor from the inside out: first the cell checks, hints and device cycling,
 * then loading and saving through a MapEditor, and last the whole dialog. MapEditorFiles points
 * gMidiMapPath at a folder of the test's own, and MidiMapperDialog adds a fresh window system on
 * top of it. Dialog tests set gMapEditKind and gMapEditName, queue their steps and only then run
 * the dialog, which blocks until a step closes it. What the steps saw is therefore copied into
 * locals and checked afterwards, together with the text of the map file.
 */
#include "shell/MidiMapperDialog.h"

#include "midi/MidiMaps.h"
#include "midi/MidiPlayer.h"
#include "resources/resource.h"
#include "shell/DialogRunners.h"
#include "shell/GridControl.h"
#include "shell/UserInterfaceServices.h"
#include "tests/shell/DialogScript.h"
#include "tests/shell/SettingsFixture.h"
#include "win/input.h"
#include "win/menu.h"
#include "win/msgbox.h"
#include "win/commdlg.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
using namespace dialog_script;

// Reads in binary mode so that the CR LF line ends stay visible to the comparisons. A file that
// cannot be opened gives an empty string.
std::string ReadMapText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Searching backwards from position 0 can match only at the start of the line, so a prefix further
// inside does not count. The CR that getline leaves at the end does no harm.
int CountMapLines(const std::string& text, const char* prefix)
{
    int count = 0;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(prefix, 0) == 0)
            ++count;
    return count;
}

TEST(MapCellCheck, AcceptsAndRefusesByColumn)
{
    struct Case
    {
        int column;
        const char* text;
        bool accepted;
        const char* stored; // or the message when refused
    };
    // Columns count from 0. Lists and map names lose all their spaces (" dr ums.mkm " is stored as
    // "drums.mkm"), while device and description texts are only trimmed at the ends, so "Grand
    // Piano" keeps its two inner spaces. A signed key is a transposition, and +25 is refused
    // although 25 alone would be in range. A range must rise, so 4-1 fails. "piano", neither a
    // number nor a map file, is refused with the text itself as the message.
    const Case cases[] = {
        {12, "+13", true, "+13"},
        {12, "-24", true, "-24"},
        {12, "+25", false, "Check:  Key should be 0-127, +/-value, or a map file."},
        {12, "+", false, "Check:  Key should be 0-127, +/-value, or a map file."},
        {12, "drums.mkm", true, "drums.mkm"},
        {12, "Drums.MKM", true, "Drums.MKM"},
        {12, " dr ums.mkm ", true, "drums.mkm"},
        {12, "127", true, "127"},
        {12, "128", false, "Check:  Value should be 0-127 or a map file."},
        {10, "0", true, "0"},
        {10, "pianos.mpm", true, "pianos.mpm"},
        {10, "piano", false, "piano"},
        {9, "200", false, "Check:  Value should be 0-127 or a map file."},
        {8, "16", true, "16"},
        {8, "17", false, "Check:  Channel should be 1-16 or a map file."},
        {8, "0", false, "Check:  Channel should be 1-16 or a map file."},
        {8, "drums.mcm", true, "drums.mcm"},
        {1, "1-4, 10", true, "1-4,10"},
        {1, "1-17", false, "Check:  Channel should be 1-16."},
        {1, "4-1", false, "Check:  Channel should be 1-16."},
        {1, "0", false, "Check:  Channel should be 1-16."},
        {3, "0-127", true, "0-127"},
        {5, "35-59,60", true, "35-59,60"},
        {5, "35-", false, "Check:  Value should be 0-127."},
        {2, "3,,4", false, "Check:  Value should be 0-127."},
        {2, "128", false, "Check:  Value should be 0-127."},
        {14, "50", true, "50"},
        {14, "150", true, "150"},
        {14, "49", false, "Check:  Volume percent should be 50-150."},
        {14, "151", false, "Check:  Volume percent should be 50-150."},
        {7, "  Port B ", true, "Port B"},
        {4, " Grand  Piano ", true, "Grand  Piano"},
        {10, "   ", true, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.column) + " '" + c.text + "'");
        std::string stored;
        std::string message;
        const bool ok = CheckMapCell(c.column, c.text, &stored, &message);
        EXPECT_EQ(ok, c.accepted);
        EXPECT_EQ(ok ? stored : message, c.stored);
        if (ok)
        {
            EXPECT_TRUE(message.empty());
        }
    }
}

// The hint depends on the map kind as well as on the column: a key map's channel column asks for a
// plain channel, its source key column gives an empty hint, and a route map's key column also
// offers transposing and map files.
TEST(MapCellHints, TypedChoiceAndReadOnlyColumns)
{
    EXPECT_EQ(MapCellHint(kRouteMapKind, 1), "Enter channel range(s) 1-16.");
    EXPECT_EQ(MapCellHint(kRouteMapKind, 12),
              "Enter value 0-127, +/- value to transpose, or <Right-Click> to change map file.  "
              "<Left-Doubleclick> to create/edit map.");
    EXPECT_EQ(MapCellHint(kRouteMapKind, 14), "Enter percent 50-150.");
    EXPECT_EQ(MapCellHint(kRouteMapKind, 7), "<Right-click> or <Enter> to change MIDI device.");
    EXPECT_EQ(MapCellHint(kKeyMapKind, 8), "Enter channel 1-16.");
    EXPECT_EQ(MapCellHint(kKeyMapKind, 5), "") << "a key map's source keys are read-only";
    EXPECT_EQ(MapCellHint(kBankMapKind, 9), "Enter value 0-127.");
}

// The next device is found from the cell's present text. Case is ignored, so "port b" leads on to
// "Recorder"; an empty or unknown name starts again at the first device, and the last one wraps
// round to it.
TEST(MapDevices, RightClickCyclesThroughTheDevices)
{
    gMapDevices = {"Synth A", "Port B", "Recorder"};
    struct Case
    {
        const char* current;
        const char* next;
    };
    for (const Case c : {Case{"", "Synth A"}, Case{"Synth A", "Port B"}, Case{"port b", "Recorder"},
                         Case{"Recorder", "Synth A"}, Case{"Gone", "Synth A"}})
    {
        SCOPED_TRACE(c.current);
        EXPECT_EQ(NextMapDevice(c.current), c.next);
    }
    gMapDevices = {"Synth A", "[None]"};
    EXPECT_EQ(NextMapDevice("Synth A"), "") << "the none entry empties the cell";
    // With no devices at all the answer is an empty text. Clearing also keeps this test's names
    // out of the later ones, since the list is global.
    gMapDevices.clear();
    EXPECT_EQ(NextMapDevice("Synth A"), "");
}

// Gives each test its own map folder by redirecting the global gMidiMapPath, so that loading,
// saving and the playback loader all work there.
class MapEditorFiles : public SettingsTest
{
  protected:
    void SetUp() override
    {
        SettingsTest::SetUp();
        // The old path has to be copied before it is overwritten below; TearDown puts it back.
        std::snprintf(savedPath_, sizeof savedPath_, "%s", gMidiMapPath);
        maps_ = root_ / "maps";
        std::filesystem::create_directories(maps_);
        std::snprintf(gMidiMapPath, sizeof gMidiMapPath, "%s", maps_.c_str());
    }
    void TearDown() override
    {
        // The playback loader keeps its maps in a global list, so they are freed here and the next
        // test starts without them.
        FreeLoadedMaps();
        std::snprintf(gMidiMapPath, sizeof gMidiMapPath, "%s", savedPath_);
        SettingsTest::TearDown();
    }

    // Takes the place of the initialization dialog: it fills in the choice and returns true for a
    // confirmed one. Source and destination name the same description set, which is why both
    // description columns get the percussion names.
    static bool Sequence(int, MapInitChoice* choice)
    {
        choice->option = kMapInitSequence;
        std::snprintf(choice->source, sizeof choice->source, "%s", kGmPercussion);
        std::snprintf(choice->destination, sizeof choice->destination, "%s", kGmPercussion);
        return true;
    }

    std::string maps_;
    char savedPath_[kMapNameSize] = {};
};

// A new key map set to the source sequence maps every key to itself, with
// the percussion names, and the playback loader reads it back so.
TEST_F(MapEditorFiles, NewKeyMapInSequenceSavesWhatTheLoaderReads)
{
    MapEditor editor;
    // A wildcard name stands for a new map, so the chooser is asked how to fill it.
    ASSERT_TRUE(LoadMapForEditing(editor, kKeyMapKind, "*.MKM", Sequence));
    ASSERT_EQ(editor.RowCount(), 128);
    EXPECT_EQ(MapCellText(editor, 36, 5), "36");
    EXPECT_EQ(MapCellText(editor, 36, 6), "Bass Drum 1");
    EXPECT_EQ(MapCellText(editor, 36, 12), "36");
    EXPECT_EQ(MapCellText(editor, 36, 13), "Bass Drum 1") << "the destination names follow KEYDESC";
    // Key 20 has no percussion name: its row exists, but the description stays empty.
    EXPECT_EQ(MapCellText(editor, 20, 6), "");
    EXPECT_EQ(editor.descriptionColumn, 13);
    EXPECT_TRUE(editor.visible[13]);

    std::snprintf(editor.fileName, sizeof editor.fileName, "%s", "drums");
    // The path is built from the folder, the name in capitals and the extension of the kind, so
    // "drums" becomes DRUMS.MKM.
    const std::string path = MapFilePath(editor.fileName, editor.kind);
    EXPECT_EQ(path, maps_ + "/DRUMS.MKM");
    ASSERT_TRUE(WriteMapFileAtomically(path, MapFileText(editor)));
    const std::string text = ReadMapText(path);
    EXPECT_EQ(CountMapLines(text, "DATA="), 128);
    EXPECT_NE(text.find("KEYDESC= [G.M. Percussion]\r\n"), std::string::npos);
    // SHOW has one digit for each of the fifteen columns. The ones here stand at 5, 6, 12 and 13:
    // source key and description, destination key and description.
    EXPECT_NE(text.find("SHOW=000001100000110\r\n"), std::string::npos);
    // Each field ends with a bar, fifteen in all, so the position alone tells the column: 36
    // follows five bars as column 5 and returns after twelve as column 12.
    EXPECT_NE(text.find("DATA=|||||36|Bass Drum 1||||||36|Bass Drum 1||\r\n"), std::string::npos);

    // The name is given in small letters while the file on disk is in capitals; the loader has to
    // find it all the same.
    const MapEntry* table = LoadRouteMap(&gPlayer, "drums.mkm", 4, 5, 0, 127, 0);
    ASSERT_NE(table, nullptr);
    for (int key = 0; key < 128; ++key)
    {
        SCOPED_TRACE(key);
        // Only the key bits are compared, as the entry's flags may carry others. They must say
        // that the key is a fixed value, not a transposition.
        EXPECT_EQ(table[key].flags & MapFlag::kKeyBits, MapFlag::kKeyValue);
        EXPECT_EQ(table[key].key, key);
    }

    // Read back for editing: the same rows and description source.
    MapEditor again;
    // No chooser is needed for a map that exists, as its contents come from the file.
    ASSERT_TRUE(LoadMapForEditing(again, kKeyMapKind, "DRUMS.MKM", nullptr));
    EXPECT_STREQ(again.keyDescription, kGmPercussion);
    EXPECT_EQ(MapCellText(again, 81, 13), "Open Triangle");
    EXPECT_EQ(MapCellText(again, 127, 12), "127");
    const std::string reread = MapFileText(again);
    // The first line holds the file name, which was "drums" in one editor and is "DRUMS.MKM" in
    // the other, so both texts are compared from the first line end on.
    EXPECT_EQ(reread.substr(reread.find("\r\n")), text.substr(text.find("\r\n")));
}

// What a new map starts with depends on its kind. A channel map lists channels 1 to 16 in its
// first rows, and the rest of its 128 rows are empty; a route map has 16 empty rows, and none of
// them is written as a DATA line. Channel and route maps open without a chooser, whereas the patch
// maps here are given one.
TEST_F(MapEditorFiles, NewMapsByKind)
{
    MapEditor channels;
    ASSERT_TRUE(LoadMapForEditing(channels, kChannelMapKind, "", nullptr));
    ASSERT_EQ(channels.RowCount(), 128) << "padded to the kind's minimum";
    EXPECT_EQ(MapCellText(channels, 0, 1), "1");
    EXPECT_EQ(MapCellText(channels, 15, 1), "16");
    EXPECT_EQ(MapCellText(channels, 16, 1), "");

    MapEditor route;
    ASSERT_TRUE(LoadMapForEditing(route, kRouteMapKind, "", nullptr));
    EXPECT_EQ(route.RowCount(), 16);
    EXPECT_EQ(CountMapLines(MapFileText(route), "DATA="), 0);

    MapEditor refused;
    // A chooser that returns false stands for a cancelled initialization, and the load as a whole
    // then fails.
    EXPECT_FALSE(LoadMapForEditing(refused, kPatchMapKind, "", [](int, MapInitChoice*) { return false; }));

    MapEditor patches;
    ASSERT_TRUE(LoadMapForEditing(patches, kPatchMapKind, "*.MPM", [](int, MapInitChoice* c) {
        // The zero option fills the destination patches with 0 but still names the sources. The
        // destination set is left unnamed, so no description table is loaded for it.
        c->option = kMapInitZero;
        std::snprintf(c->source, sizeof c->source, "%s", kGmInstruments);
        return true;
    }));
    EXPECT_EQ(MapCellText(patches, 0, 4), "Acoustic Grand Piano");
    EXPECT_EQ(MapCellText(patches, 127, 4), "Gunshot");
    EXPECT_EQ(MapCellText(patches, 40, 10), "0");
    EXPECT_EQ(patches.descriptions, nullptr) << "no destination description source";
}

TEST_F(MapEditorFiles, ReadsShowDescriptionsAndSkipsEmptyDataLines)
{
    // This patch map serves as the description source of the next one: its columns 3 and 4 pair
    // patch 0 with Soft Keys and patch 7 with Bright Keys.
    std::ofstream(maps_ + "/NAMES.MPM") << "DATA=|||0|Soft Keys||||||||||\nDATA=|||7|Bright Keys||||||||||\n";
    // Mixes the irregularities a reader has to bear: a keyword in small letters, a second SHOW
    // line that is too short and must not undo the first, a DATA line with nothing in it, and one
    // with too few fields. Only the line for patch 7 should become a visible row, and it has to
    // land in row 0.
    std::ofstream(maps_ + "/EDIT.MPM") << "FILE=EDIT.MPM\r\npatchdesc=names\r\nSHOW=111111111111111\r\n"
                                          "SHOW=short\r\nDATA=|||||||||||||||\r\nDATA=|||7|||||||7|||||\r\n"
                                          "DATA=too|few\r\n";
    MapEditor editor;
    ASSERT_TRUE(LoadMapForEditing(editor, kPatchMapKind, "edit.mpm", nullptr));
    EXPECT_STREQ(editor.patchDescription, "names");
    for (int c = 0; c < kMapColumns; ++c)
        EXPECT_TRUE(editor.visible[c]) << c;
    EXPECT_EQ(MapCellText(editor, 0, 3), "7") << "the all-empty line is no row";
    EXPECT_EQ(MapCellText(editor, 0, 11), "Bright Keys");
    EXPECT_EQ(editor.RowCount(), 128);
    // Writing the destination patch also refreshes the description beside it: 0 finds Soft Keys,
    // and "x", which is no patch number, empties the description.
    SetMapCellText(editor, 0, 10, "0");
    EXPECT_EQ(MapCellText(editor, 0, 11), "Soft Keys");
    SetMapCellText(editor, 0, 10, "x");
    EXPECT_EQ(MapCellText(editor, 0, 11), "");
    // Writing past the end adds the rows in between, so a text in row 200 makes 201 rows.
    SetMapCellText(editor, 200, 4, "far");
    EXPECT_EQ(editor.RowCount(), 201);
}

// Files from elsewhere: overlong names are cut, extra fields ignored and
// stray bytes kept as text, never read past.
TEST_F(MapEditorFiles, MalformedFilesOpenWithoutOverrun)
{
    const std::string longName(700, 'K');
    // Each line goes wrong in its own way: a description name of 700 characters, fields beyond the
    // fifteenth, control and high bytes inside a field, 3000 bars without a keyword, and a single
    // field of 2000 characters.
    std::ofstream(maps_ + "/ODD.MKM", std::ios::binary)
        << "KEYDESC=" << longName << "\r\n"
        << "DATA=|||||5|five||||||7||||extra|fields|here\r\n"
        << "DATA=|||||\x01\xff\x80|||||||||||\r\n"
        << std::string(3000, '|') << "\n"
        << "DATA=" << std::string(2000, 'x') << "|||||||||||||||\n";
    MapEditor editor;
    ASSERT_TRUE(LoadMapForEditing(editor, kKeyMapKind, "odd", nullptr));
    // The name is cut to the buffer size less one, which leaves room for the terminating zero.
    EXPECT_EQ(std::strlen(editor.keyDescription), static_cast<std::size_t>(kMapEditNameSize - 1));
    EXPECT_EQ(MapCellText(editor, 0, 5), "5");
    EXPECT_EQ(MapCellText(editor, 0, 12), "7");
    EXPECT_EQ(MapCellText(editor, 0, 14), "") << "text after the fifteenth field is ignored";
    EXPECT_EQ(MapCellText(editor, 0, 13), "") << "a description source that names no file gives no names";
    EXPECT_EQ(editor.RowCount(), 128);
    const std::string text = MapFileText(editor);
    // The first line feed must be the one of the first CR LF pair, so the text written begins with
    // a proper line end although the source also had bare line feeds.
    EXPECT_EQ(text.find('\n'), text.find("\r\n") + 1);
}

TEST_F(MapEditorFiles, AFailedWriteLeavesTheOldFile)
{
    const std::string path = maps_ + "/KEEP.MRM";
    std::ofstream(path) << "old";
    // Cleared first so that ENOENT can only come from the write. The folder "missing" does not
    // exist, and the cause has to survive whatever the function does before it returns, because
    // callers read errno for it.
    errno = 0;
    EXPECT_FALSE(WriteMapFileAtomically(maps_ + "/missing/KEEP.MRM", "new"));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(ReadMapText(path), "old");
    ASSERT_TRUE(WriteMapFileAtomically(path, "new"));
    EXPECT_EQ(ReadMapText(path), "new");
    std::vector<std::string> left;
    // Lists the whole folder rather than looking for one name, so a leftover is found whatever it
    // is called.
    for (const auto& entry : std::filesystem::directory_iterator(maps_))
        left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"KEEP.MRM"}) << "no temporary file stays behind";
}

// The editor on a screen of its own.
class MidiMapperDialog : public MapEditorFiles
{
  protected:
    void SetUp() override
    {
        MapEditorFiles::SetUp();
        win::test::ResetWindowing();
        // The dialog contains the grid as a control, and a dialog cannot be created while the
        // class of one of its controls is unregistered.
        ASSERT_TRUE(RegisterGridClass());
        ClearMessageBoxTexts();
        gMapDevices.clear();
        // The defaults are a route map without a name; tests that want another map set these
        // globals before they run the dialog.
        gMapEditKind = kRouteMapKind;
        gMapEditName[0] = 0;
    }
    void TearDown() override
    {
        // Drops the steps and the message box answer that a test may have left, so they cannot act
        // on the next test's dialog.
        gSteps.clear();
        SetMessageBoxAnswer(0);
        win::test::ResetWindowing();
        MapEditorFiles::TearDown();
    }

    // The dialog keeps its MapEditor pointer in its user slot. It is good only while the dialog is
    // open, so call this from within a step and copy out what the checks need.
    static MapEditor* Editor(win::HWND dialog)
    {
        return reinterpret_cast<MapEditor*>(win::GetWindowLongPtr(dialog, win::DWLP_USER));
    }
    static bool SaveEnabled(win::HWND dialog)
    {
        // GetMenuState answers -1 for an item that is not in the menu; that counts as not enabled.
        const win::UINT state = win::GetMenuState(win::GetMenu(dialog), ID_FILE_SAVE, win::MF_BYCOMMAND);
        return state != static_cast<win::UINT>(-1) && !(state & win::MF_GRAYED);
    }
    // Opens the cell's editor as a click does, then types the text.
    static Step TypeInCell(int row, int column, const char* text)
    {
        // The step runs later, and only the pointer to the text is captured, so pass a literal or
        // something that lives as long. The text is not committed here: a Return has to follow as
        // the next step.
        return [=](win::HWND dialog) {
            const win::HWND grid = win::GetDlgItem(dialog, IDC_MIDI_MAPPER_VLSPREADSHEET3869);
            // The column goes into the low word and the row into the high word, as in the other
            // grid messages, although this function takes the row first.
            win::SendMessage(grid, GM_BEGINEDIT, win::MAKELONG(column, row), kGridModeEdit);
            for (const char* c = text; *c; ++c)
                win::test::TypeChar(*c);
        };
    }
    // Posts instead of sending, so the command is handled by the message loop after the step has
    // returned. A command that opens another dialog then does not hold up the step that asked for
    // it.
    static Step PostCommand(int id)
    {
        return [id](win::HWND dialog) { win::PostMessage(dialog, win::WM_COMMAND, static_cast<win::WPARAM>(id), 0); };
    }
    static std::string StatusLine(win::HWND dialog)
    {
        char text[128] = {};
        win::GetDlgItemText(dialog, IDC_MIDI_MAPPER_TEXT3901, text, sizeof text);
        return text;
    }
};

// Save stays grey until a cell changes; a refused text keeps the editor
// open with the reason; Cancel leaves without asking and writes nothing.
TEST_F(MidiMapperDialog, SaveWaitsForAChangeAndCancelDiscards)
{
    // The file has no FILE line, which a save would add, so the final comparison would notice even
    // a rewrite with unchanged cells.
    std::ofstream(maps_ + "/ROUTE.MRM") << "SHOW=010101001110101\r\nDATA=|1-4|||||||2|||||||\r\n";
    std::snprintf(gMapEditName, sizeof gMapEditName, "%s", "route.mrm");
    bool savedBefore = true;
    bool savedAfter = false;
    std::string title;
    std::string refusal;
    int modified = 0;
    std::string cell;
    RunWhenTheDialogOpens({[&](win::HWND dialog) {
                               savedBefore = SaveEnabled(dialog);
                               char text[128] = {};
                               win::GetWindowText(dialog, text, sizeof text);
                               title = text;
                           },
                           TypeInCell(0, 8, "17"), Press(win::VK_RETURN),
                           [&](win::HWND dialog) {
                               // The full message has 45 characters. The line shows the last 37 of
                               // them after three dots, which makes 40, so "Check:" is what gets
                               // lost.
                               refusal = StatusLine(dialog);
                               modified = Editor(dialog)->modified;
                           },
                           TypeInCell(0, 8, "5"), Press(win::VK_RETURN),
                           [&](win::HWND dialog) {
                               savedAfter = SaveEnabled(dialog);
                               cell = MapCellText(*Editor(dialog), 0, 8);
                           },
                           PostCommand(win::IDCANCEL)});
    EXPECT_EQ(RunAppDialog(IDD_MIDI_MAPPER, MidiMapperWrapperProc), win::IDCANCEL);
    EXPECT_EQ(title, "MIDI Router Setup - route.mrm");
    EXPECT_FALSE(savedBefore);
    // The reason, shortened to the status line's 40 characters.
    EXPECT_EQ(refusal, "...Channel should be 1-16 or a map file.");
    // A refused text must not count as a change, or Save would be enabled for a map that is still
    // the same as its file.
    EXPECT_EQ(modified, 0);
    EXPECT_TRUE(savedAfter);
    EXPECT_EQ(cell, "5");
    EXPECT_TRUE(RecentMessageBoxTexts().empty()) << "Cancel does not ask";
    EXPECT_EQ(ReadMapText(maps_ + "/ROUTE.MRM"), "SHOW=010101001110101\r\nDATA=|1-4|||||||2|||||||\r\n");
    // Cancel resets both the kind and the name; after Exit, by contrast, the name stays for the
    // next opening.
    EXPECT_EQ(gMapEditKind, kNoMapKind);
    EXPECT_STREQ(gMapEditName, "");
}

// A map that cannot be written: the error names the file, the editor stays
// open and modified; once the folder is back, Save writes it.
TEST_F(MidiMapperDialog, AFailedSaveKeepsTheEditorOpen)
{
    std::ofstream(maps_ + "/ROUTE.MRM") << "DATA=|1|||||||2|||||||\r\n";
    std::snprintf(gMapEditName, sizeof gMapEditName, "%s", "ROUTE.MRM");
    // This folder is never created. The path of the map is worked out at the time of saving, so
    // changing gMidiMapPath while the editor is open is enough to make the write fail.
    const std::string gone = maps_ + "/gone";
    bool openAfterFailure = false;
    int modifiedAfterFailure = 0;
    bool saveStillEnabled = false;
    int modifiedAfterSave = -1;
    RunWhenTheDialogOpens(
        {TypeInCell(0, 14, "120"), Press(win::VK_RETURN),
         [&](win::HWND) {
             std::snprintf(gMidiMapPath, sizeof gMidiMapPath, "%s", gone.c_str());
             // The answer has to be in place before the save is posted, because the error box
             // opens while that command is being handled.
             SetMessageBoxAnswer(win::IDOK);
         },
         PostCommand(ID_FILE_SAVE),
         [&](win::HWND dialog) {
             // Checked before Editor is used again: had the failed save closed the dialog, there
             // would be no editor to ask.
             openAfterFailure = win::IsWindow(dialog) != 0 && Editor(dialog) != nullptr;
             modifiedAfterFailure = Editor(dialog) ? Editor(dialog)->modified : 0;
             saveStillEnabled = SaveEnabled(dialog);
             std::snprintf(gMidiMapPath, sizeof gMidiMapPath, "%s", maps_.c_str());
         },
         PostCommand(ID_FILE_SAVE), [&](win::HWND dialog) { modifiedAfterSave = Editor(dialog)->modified; },
         PostCommand(win::IDOK)});
    EXPECT_EQ(RunAppDialog(IDD_MIDI_MAPPER, MidiMapperWrapperProc), win::IDOK);
    EXPECT_TRUE(openAfterFailure);
    EXPECT_GT(modifiedAfterFailure, 0);
    EXPECT_TRUE(saveStillEnabled);
    const std::vector<std::string> boxes = RecentMessageBoxTexts();
    // The one box is the write error. After the second save nothing is modified any more, so Exit
    // closes without a question and adds no box.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find(gone + "/ROUTE.MRM"), std::string::npos) << boxes[0];
    EXPECT_EQ(modifiedAfterSave, 0);
    // The saved file gains the FILE line and the default SHOW line of a route map, and 120 stands
    // in column 14, after fourteen bars.
    EXPECT_EQ(ReadMapText(maps_ + "/ROUTE.MRM"),
              "FILE=ROUTE.MRM\r\nSHOW=010101001110101\r\nDATA=|1|||||||2||||||120|\r\n");
    EXPECT_STREQ(gMapEditName, "ROUTE.MRM") << "Exit leaves the name for the next opening";
}

// Exit on a changed map asks; No leaves the file as it was.
TEST_F(MidiMapperDialog, ExitAsksAndNoKeepsTheFile)
{
    std::ofstream(maps_ + "/ROUTE.MRM") << "DATA=|1|||||||2|||||||\r\n";
    std::snprintf(gMapEditName, sizeof gMapEditName, "%s", "ROUTE.MRM");
    // Row 1 is empty, as the file has a single DATA line, so typing a channel there adds a row.
    // The answer No is set before Exit is posted, since the question appears during that command.
    RunWhenTheDialogOpens({TypeInCell(1, 1, "3"), Press(win::VK_RETURN),
                           [](win::HWND) { SetMessageBoxAnswer(win::IDNO); }, PostCommand(win::IDOK)});
    EXPECT_EQ(RunAppDialog(IDD_MIDI_MAPPER, MidiMapperWrapperProc), win::IDOK);
    const std::vector<std::string> boxes = RecentMessageBoxTexts();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "File ROUTE.MRM has been modified.\nDo you want to keep changes?");
    EXPECT_EQ(ReadMapText(maps_ + "/ROUTE.MRM"), "DATA=|1|||||||2|||||||\r\n");
}

// A right click on a device cell cycles the devices; after the last comes
// the first.
TEST_F(MidiMapperDialog, RightClickChoosesTheNextDevice)
{
    // The caps and the count belong to the global player, so they are saved here and restored at
    // the end of the test. The names must be in place before the dialog runs, because its device
    // list is taken from them.
    const int keptCount = gPlayer.outDeviceCount;
    const win::MIDIOUTCAPSA kept[2] = {gPlayer.outDevices[0].caps, gPlayer.outDevices[1].caps};
    gPlayer.outDeviceCount = 2;
    std::snprintf(gPlayer.outDevices[0].caps.szPname, sizeof kept[0].szPname, "%s", "First Synth");
    std::snprintf(gPlayer.outDevices[1].caps.szPname, sizeof kept[0].szPname, "%s", "Second Synth");
    std::vector<std::string> seen;
    // With the test's own clock the time between clicks is exact and does not depend on how fast
    // the test runs.
    win::test::UseFakeClock();
    auto rightClick = [](win::HWND dialog) {
        const win::HWND grid = win::GetDlgItem(dialog, IDC_MIDI_MAPPER_VLSPREADSHEET3869);
        MapEditor* e = Editor(dialog);
        // A route map hides the device column by default. It has to be visible, have a width and
        // be scrolled into view, otherwise the cell has no rectangle on the screen to click.
        e->visible[7] = 1;
        win::SendMessage(grid, GM_SETCOLUMNWIDTH, 7, 60);
        win::SendMessage(grid, GM_ENSUREVISIBLE, win::MAKELONG(7, 2), 0);
        win::RECT r{};
        win::SendMessage(grid, GM_GETCELLRECT, win::MAKELONG(7, 2), reinterpret_cast<win::LPARAM>(&r));
        win::POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        // The grid reports the cell in its own client coordinates, while the simulated mouse works
        // in screen coordinates.
        win::ClientToScreen(grid, &p);
        // Separate clicks, not a double click.
        win::test::AdvanceClock(2000);
        win::test::Click(p.x, p.y, win::test::MouseButton::Right);
        win::MSG msg;
        // Handles the click before the step ends, so that the look step after it sees the new
        // device. Only mouse messages are taken out; everything else stays in the queue for the
        // dialog's own loop.
        while (win::PeekMessage(&msg, nullptr, win::WM_MOUSEFIRST, win::WM_MOUSELAST, win::PM_REMOVE))
            if (!win::IsDialogMessage(dialog, &msg))
            {
                win::TranslateMessage(&msg);
                win::DispatchMessage(&msg);
            }
    };
    auto look = [&](win::HWND dialog) { seen.push_back(MapCellText(*Editor(dialog), 2, 7)); };
    RunWhenTheDialogOpens({rightClick, look, rightClick, look, rightClick, look, PostCommand(win::IDCANCEL)});
    EXPECT_EQ(RunAppDialog(IDD_MIDI_MAPPER, MidiMapperWrapperProc), win::IDCANCEL);
    // Two devices and three clicks: the third click wraps round to the first name.
    EXPECT_EQ(seen, (std::vector<std::string>{"First Synth", "Second Synth", "First Synth"}));
    win::test::UseRealClock();
    gPlayer.outDevices[0].caps = kept[0];
    gPlayer.outDevices[1].caps = kept[1];
    gPlayer.outDeviceCount = static_cast<std::uint8_t>(keptCount);
}

// A double click on an empty destination Patches cell opens a new patch
// map (after its initialization); saved under a name and left with Exit,
// that name goes into the cell.
TEST_F(MidiMapperDialog, DoubleClickEditsANestedMapWhoseNameFillsTheCell)
{
    // The clock moves only when told to, so the two clicks below fall at the same moment and count
    // as a double click.
    win::test::UseFakeClock();
    std::string nestedTitle;
    int initOption = -1;
    std::string cell;
    int modified = 0;
    auto doubleClick = [](win::HWND dialog) {
        const win::HWND grid = win::GetDlgItem(dialog, IDC_MIDI_MAPPER_VLSPREADSHEET3869);
        win::RECT r{};
        // Column 10 is among those a route map shows by default, so unlike the device column it
        // can be clicked without being made visible first.
        win::SendMessage(grid, GM_GETCELLRECT, win::MAKELONG(10, 0), reinterpret_cast<win::LPARAM>(&r));
        win::POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        win::ClientToScreen(grid, &p);
        win::test::Click(p.x, p.y);
        win::test::Click(p.x, p.y);
        win::MSG msg;
        while (win::PeekMessage(&msg, nullptr, win::WM_MOUSEFIRST, win::WM_MOUSELAST, win::PM_REMOVE))
            if (!win::IsDialogMessage(dialog, &msg))
            {
                win::TranslateMessage(&msg);
                win::DispatchMessage(&msg);
            }
    };
    // Each step gets the dialog that is in front at its turn: the router, the initialization, the
    // nested patch map, the Save As dialog, the nested map again for its Exit, and finally the
    // router.
    RunWhenTheDialogOpens({doubleClick,
                           // MIDI Map Initialization: sequence, no descriptions.
                           [](win::HWND init) {
                               win::CheckRadioButton(init, IDC_MIDI_MAP_INIT_NO_INITIALIZATION,
                                                     IDC_MIDI_MAP_INIT_SET_DESTINATIONS_TO_SOURCE,
                                                     IDC_MIDI_MAP_INIT_SET_DESTINATIONS_TO_SOURCE);
                               // Press only builds a step, so it is called at once with this
                               // dialog to press Return now.
                               Press(win::VK_RETURN)(init);
                           },
                           [&](win::HWND nested) {
                               char text[128] = {};
                               win::GetWindowText(nested, text, sizeof text);
                               nestedTitle = text;
                               // Read in the nested editor, after the initialization dialog has
                               // closed and stored its choice in the global.
                               initOption = gMapInitChoice.option;
                               win::PostMessage(nested, win::WM_COMMAND, ID_FILE_SAVE_AS, 0);
                           },
                           [](win::HWND save) {
                               win::SetDlgItemText(save, edt1, "pianos");
                               Press(win::VK_RETURN)(save);
                           },
                           PostCommand(win::IDOK),
                           [&](win::HWND dialog) {
                               cell = MapCellText(*Editor(dialog), 0, 10);
                               modified = Editor(dialog)->modified;
                           },
                           PostCommand(win::IDCANCEL)});
    EXPECT_EQ(RunAppDialog(IDD_MIDI_MAPPER, MidiMapperWrapperProc), win::IDCANCEL);
    win::test::UseRealClock();
    EXPECT_EQ(nestedTitle, "MIDI Patch Map - *.MPM");
    EXPECT_EQ(initOption, kMapInitSequence);
    // The cell keeps the name as it was typed, with the extension added, while the file on disk is
    // in capitals.
    EXPECT_EQ(cell, "pianos.MPM");
    EXPECT_GT(modified, 0);
    const std::string saved = ReadMapText(maps_ + "/PIANOS.MPM");
    EXPECT_EQ(CountMapLines(saved, "DATA="), 128);
    // In sequence mode each patch goes to itself, so 40 stands in columns 3 and 10. No destination
    // descriptions were chosen, and column 11 stays empty.
    EXPECT_NE(saved.find("DATA=|||40|Violin Strings||||||40|||||\r\n"), std::string::npos);
}

// New reopens the editor on a new map of the same kind; when the setup
// ends, the maps loaded for playback are gone.
TEST_F(MidiMapperDialog, RouterSetupReopensOnNewAndDiscardsThePlaybackMaps)
{
    std::ofstream(maps_ + "/LOADED.MKM") << "DATA=|||||36||||||||40|||\r\n";
    ASSERT_NE(LoadPortMap(&gPlayer, "LOADED.MKM"), nullptr);
    ASSERT_NE(gLoadedMaps, nullptr);
    // The port now points into the loaded list. The setup must clear this pointer when it frees
    // the list, or playback would follow it into freed memory.
    gPlayer.outDevices[0].routeList = gLoadedMaps->map;
    std::vector<std::string> titles;
    auto title = [&](win::HWND dialog) {
        char text[128] = {};
        win::GetWindowText(dialog, text, sizeof text);
        titles.push_back(text);
    };
    std::ofstream(maps_ + "/OTHER.MRM") << "DATA=|9|||||||3|||||||\r\n";
    std::string openedCell;
    // New and Open both end the present editor and start another within the same call, so the
    // title is taken three times; Cancel is what ends the setup.
    RunWhenTheDialogOpens({title, PostCommand(ID_FILE_NEW), title, PostCommand(ID_FILE_OPEN),
                           [](win::HWND open) {
                               win::SetDlgItemText(open, edt1, "OTHER.MRM");
                               Press(win::VK_RETURN)(open);
                           },
                           [&](win::HWND dialog) {
                               title(dialog);
                               openedCell = MapCellText(*Editor(dialog), 0, 1);
                           },
                           PostCommand(win::IDCANCEL)});
    RunMidiRouterSetup();
    ASSERT_EQ(titles.size(), 3u);
    EXPECT_EQ(titles[0], "MIDI Router Setup - ");
    EXPECT_EQ(titles[1], "MIDI Router Setup - *.MRM");
    // After Open the title shows the full path, which differs from run to run, so only its last 10
    // characters, "/OTHER.MRM", are compared.
    EXPECT_EQ(titles[2].substr(titles[2].size() - 10), "/OTHER.MRM") << titles[2];
    EXPECT_EQ(openedCell, "9");
    EXPECT_EQ(gLoadedMaps, nullptr);
    EXPECT_EQ(gPlayer.outDevices[0].routeList, nullptr);
    EXPECT_EQ(gMapEditKind, kNoMapKind);
}

// Column Settings: a box shows its column; the change counts and shows in
// the saved SHOW line.
TEST_F(MidiMapperDialog, ColumnSettingsShowAColumn)
{
    std::ofstream(maps_ + "/ROUTE.MRM") << "DATA=|1|||||||2|||||||\r\n";
    std::snprintf(gMapEditName, sizeof gMapEditName, "%s", "ROUTE.MRM");
    bool patchDescriptionsEnabled = true;
    bool keyBoxEnabled = false;
    bool sourceDescriptionEnabled = true;
    int width = 0;
    // Kept because the later steps work on the mapper itself, whichever window they are handed.
    win::HWND mapper = nullptr;
    RunWhenTheDialogOpens({[&](win::HWND dialog) {
                               mapper = dialog;
                               win::PostMessage(dialog, win::WM_COMMAND, ID_MIDIMAP_COLUMN_SETTINGS, 0);
                           },
                           [&](win::HWND columns) {
                               patchDescriptionsEnabled =
                                   win::IsWindowEnabled(win::GetDlgItem(columns, IDC_MIDI_MAP_COLUMNS_PATCH_DESCRIPTIONS));
                               keyBoxEnabled = win::IsWindowEnabled(win::GetDlgItem(columns, IDC_MIDI_MAP_COLUMNS_KEYS));
                               sourceDescriptionEnabled = win::IsWindowEnabled(
                                   win::GetDlgItem(columns, IDC_MIDI_MAP_COLUMNS_PATCH_DESCRIPTION));
                               win::CheckDlgButton(columns, IDC_MIDI_MAP_COLUMNS_DEVICE_3861, win::BST_CHECKED);
                               win::CheckDlgButton(columns, IDC_MIDI_MAP_COLUMNS_PERCENT_VOLUME, win::BST_UNCHECKED);
                               Press(win::VK_RETURN)(columns);
                           },
                           [&](win::HWND) {
                               width = Editor(mapper)->widths[7];
                               // The column change alone makes the map modified, so Exit asks, and
                               // Yes makes it save.
                               SetMessageBoxAnswer(win::IDYES);
                               win::PostMessage(mapper, win::WM_COMMAND, win::IDOK, 0);
                           }});
    EXPECT_EQ(RunAppDialog(IDD_MIDI_MAPPER, MidiMapperWrapperProc), win::IDOK);
    EXPECT_FALSE(patchDescriptionsEnabled);
    EXPECT_TRUE(keyBoxEnabled);
    EXPECT_FALSE(sourceDescriptionEnabled) << "a route map has no description columns";
    EXPECT_GT(width, 0);
    // Compared with the default 010101001110101, the digit for column 7 has become 1 and the one
    // for column 14 has become 0.
    EXPECT_EQ(ReadMapText(maps_ + "/ROUTE.MRM"), "FILE=ROUTE.MRM\r\nSHOW=010101011110100\r\nDATA=|1|||||||2|||||||\r\n");
}

// Enter changes the device of a device cell, from its editor or from the
// grid; a map name typed into a map column and ended with Enter is kept.
TEST_F(MidiMapperDialog, EnterChoosesDevicesAndKeepsTypedMapNames)
{
    const int keptCount = gPlayer.outDeviceCount;
    const win::MIDIOUTCAPSA kept[2] = {gPlayer.outDevices[0].caps, gPlayer.outDevices[1].caps};
    gPlayer.outDeviceCount = 2;
    std::snprintf(gPlayer.outDevices[0].caps.szPname, sizeof kept[0].szPname, "%s", "First Synth");
    std::snprintf(gPlayer.outDevices[1].caps.szPname, sizeof kept[0].szPname, "%s", "Second Synth");
    gMapEditKind = kChannelMapKind;
    win::HWND mapper = nullptr;
    std::vector<std::string> devices;
    bool stayedInTheEditor = false;
    std::string typed;
    auto look = [&](win::HWND) { devices.push_back(MapCellText(*Editor(mapper), 0, 7)); };
    RunWhenTheDialogOpens({[&](win::HWND dialog) {
                               mapper = dialog;
                               const win::HWND grid = win::GetDlgItem(dialog, IDC_MIDI_MAPPER_VLSPREADSHEET3869);
                               // Opens the editor of a device cell and presses Enter without
                               // typing. The cell was empty, so the first device is chosen; the
                               // later Enter on the grid moves on to the second.
                               win::SendMessage(grid, GM_BEGINEDIT, win::MAKELONG(7, 0), kGridModeEdit);
                               Press(win::VK_RETURN)(dialog);
                           },
                           // The grid's Enter is acted on once the key is through.
                           look, Press(win::VK_ESCAPE), Press(win::VK_RETURN), [](win::HWND) {}, look,
                           TypeInCell(1, 10, "pianos.mpm"),
                           Press(win::VK_RETURN),
                           [&](win::HWND) {
                               stayedInTheEditor = win::GetActiveWindow() == mapper;
                               typed = MapCellText(*Editor(mapper), 1, 10);
                               // If Enter did open a file dialog, it is cancelled here before the
                               // mapper, so the test fails on its check instead of waiting for
                               // ever.
                               if (!stayedInTheEditor)
                                   win::PostMessage(win::GetActiveWindow(), win::WM_COMMAND, win::IDCANCEL, 0);
                               win::PostMessage(mapper, win::WM_COMMAND, win::IDCANCEL, 0);
                           }});
    EXPECT_EQ(RunAppDialog(IDD_MIDI_MAPPER, MidiMapperWrapperProc), win::IDCANCEL);
    gPlayer.outDevices[0].caps = kept[0];
    gPlayer.outDevices[1].caps = kept[1];
    gPlayer.outDeviceCount = static_cast<std::uint8_t>(keptCount);
    EXPECT_EQ(devices, (std::vector<std::string>{"First Synth", "Second Synth"}));
    EXPECT_TRUE(stayedInTheEditor) << "no file dialog for a typed name";
    EXPECT_EQ(typed, "pianos.mpm");
}
} // namespace
