// Command flags over a made-up view and player, the recent files of the
// File menu and the menus' preparation at start-up.
#include "SettingsFixture.h"

#include "interchange/InterchangeState.h"
#include "shell/CommandState.h"
#include "shell/Options.h"
#include "shell/RecentFiles.h"
#include "shell/SettingsStore.h"
#include "win/menu.h"
#include "win/resource.h"

#include <fstream>
#include <set>
#include <string>

namespace
{
// Collects the indices of all flags that are not zero, so that comparing the set with an expected
// one also catches a flag that is on but should be off.
std::set<int> SetFlags()
{
    std::set<int> on;
    for (int i = 0; i < kCommandFlagCount; ++i)
        if (gCommandFlags[i])
            on.insert(i);
    return on;
}

// The starting point for the flag tests: a view on the first of two pages, nothing selected,
// nothing playing. Three output entries mean one real device, because the case "no output device"
// below uses two. Changing a value here shifts the expected sets of several tests.
CommandInputs IdleView()
{
    CommandInputs in;
    in.view = true;
    in.pageCount = 2;
    in.currentPage = 0;
    in.viewCount = 1;
    in.documentCount = 1;
    in.transportBar = true;
    in.outputEntries = 3;
    in.inputDevices = 1;
    return in;
}

TEST(CommandFlags, WithoutAViewOnlyNewOpenAndImportRemain)
{
    CommandInputs none;
    none.outputEntries = 3;
    ComputeCommandFlags(none);
    EXPECT_EQ(SetFlags(), (std::set<int>{22, 31, 33}));
    // At the limit flag 33 must go off. The flags are global and change only when they are
    // computed, hence the second call before the check.
    none.documentCount = kMaxDocuments;
    ComputeCommandFlags(none);
    EXPECT_EQ(gCommandFlags[33], 0) << "no more documents than the limit";
}

TEST(CommandFlags, AnIdlePageViewOffersPlaybackRecordingAndPages)
{
    ComputeCommandFlags(IdleView());
    EXPECT_EQ(SetFlags(), (std::set<int>{3, 4, 5, 6, 7, 10, 11, 12, 21, 22, 29, 30, 31, 32, 33, 35,
                                         36, 37, 39, 40, 41}));
}

// Each row applies one change to a fresh IdleView and states the difference from the idle flags,
// not the whole set. A row with two empty sets, such as the clipboard without a caret, asserts
// that the change alone has no effect.
TEST(CommandFlags, EachInputMovesItsFlags)
{
    struct Case
    {
        const char* what;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        void (*change)(CommandInputs&);
        std::set<int> gained;
        std::set<int> lost;
    };
    const Case cases[] = {
        {"marquee", [](CommandInputs& in) { in.focusState = 1; in.focusType = kMarqueeType; },
         {0, 1, 2}, {}},
        {"marquee on a clef-11 measure",
         [](CommandInputs& in) {
             in.focusState = 1;
             in.focusType = kMarqueeType;
             // The low four bits of 0x3B are 11, the clef in the row's name, and higher bits are
             // set besides. Compared with the plain marquee, flag 2 is not gained.
             in.marqueeClef = 0x3B;
         },
         {0, 1}, {}},
        {"picture", [](CommandInputs& in) { in.focusState = 2; in.focusType = kPictureType; },
         {0, 19}, {}},
        {"text line", [](CommandInputs& in) { in.focusState = 1; in.focusType = kTextLineType; },
         {0, 38}, {}},
        {"scroll view", [](CommandInputs& in) { in.scrollView = true; }, {}, {3, 11, 12}},
        {"master page", [](CommandInputs& in) { in.currentPage = -1; }, {}, {11, 12}},
        {"one page", [](CommandInputs& in) { in.pageCount = 1; }, {}, {12}},
        {"caret and clipboard", [](CommandInputs& in) { in.caretShown = in.canPaste = true; },
         {20, 23}, {}},
        {"clipboard without caret", [](CommandInputs& in) { in.canPaste = true; }, {}, {}},
        {"lyrics", [](CommandInputs& in) { in.engravingFlags = 0x80; in.lyricsFormatting = true; },
         {14, 15}, {}},
        {"undo state", [](CommandInputs& in) { in.unsaved = in.canUndo = in.canRedo = in.checkpoint = true; },
         {16, 17, 18, 26}, {}},
        {"two views", [](CommandInputs& in) { in.viewCount = 2; }, {24}, {}},
        {"no input device", [](CommandInputs& in) { in.inputDevices = 0; }, {}, {7, 21}},
        {"no output device", [](CommandInputs& in) { in.outputEntries = 2; }, {}, {4, 5, 6, 7, 22, 30}},
        {"running without a session", [](CommandInputs& in) { in.running = true; }, {},
         {4, 5, 7, 29}},
        {"capturing audio", [](CommandInputs& in) { in.capturing = true; }, {}, {5}},
        {"recording", [](CommandInputs& in) { in.recording = in.recordChecked = in.sessionStarted = true; },
         {8, 25}, {29, 6, 30}},
    };
    // The idle flags are copied into a set before the loop, since each later call overwrites the
    // global array.
    ComputeCommandFlags(IdleView());
    const std::set<int> base = SetFlags();
    for (const Case& c : cases)
    {
        // Starting again from IdleView keeps the change of one row from leaking into the next.
        CommandInputs in = IdleView();
        c.change(in);
        ComputeCommandFlags(in);
        std::set<int> expected = base;
        for (int i : c.lost)
            expected.erase(i);
        // Lost flags are erased before gained ones are added, so an index listed in both sets
        // would count as gained.
        expected.insert(c.gained.begin(), c.gained.end());
        EXPECT_EQ(SetFlags(), expected) << c.what;
    }
}

// The selection and the undo state are set as well, yet flag 0 and the undo flags stay off: during
// playback those inputs have no say. Pausing then takes away flag 4 alone.
TEST(CommandFlags, WhilePlayingOnlyTheTransportFlagsAreComputed)
{
    CommandInputs in = IdleView();
    in.focusState = 1;
    in.canUndo = true;
    in.playing = true;
    in.running = true;
    in.sessionStarted = true;
    in.playChecked = true;
    ComputeCommandFlags(in);
    EXPECT_EQ(SetFlags(), (std::set<int>{4, 8, 9, 10, 21, 22, 25, 32}));
    in.playing = false;
    // playChecked is still true here, so flag 4 goes although the play button remains checked.
    in.pauseChecked = true;
    ComputeCommandFlags(in);
    EXPECT_EQ(SetFlags(), (std::set<int>{8, 9, 10, 21, 22, 25, 32}));
}

// Adds menu lookups to the settings fixture, whose root_ is the folder in which these tests create
// their files.
class MenuTest : public SettingsTest
{
  protected:
    static std::string Text(win::HMENU menu, int position)
    {
        char text[256] = {};
        win::GetMenuString(menu, static_cast<win::UINT>(position), text, sizeof text,
                           win::MF_BYPOSITION);
        return text;
    }
    // Searches the menu and, by recursion, its submenus for a command, so a test need not know in
    // which menu the command sits.
    static bool Has(win::HMENU menu, win::UINT command)
    {
        for (int i = 0; i < win::GetMenuItemCount(menu); ++i)
        {
            // A submenu without a match does not end the search; the loop goes on with the entries
            // after it.
            if (win::HMENU sub = win::GetSubMenu(menu, i); sub && Has(sub, command))
                return true;
            if (win::GetMenuItemID(menu, i) == command)
                return true;
        }
        return false;
    }
};

TEST_F(MenuTest, RecentFilesAreListedAndMissingOnesGrayed)
{
    const std::string here = root_ / "here.vl";
    std::ofstream(here) << "x";
    const std::string deep = root_ / "a-folder-with-a-long-name/another-long-folder/gone.vl";
    std::filesystem::create_directories(root_ / "a folder.vl");
    ClearRecentFiles();
    // The newest file is listed first, so adding the missing file before the existing one puts
    // here.vl at 1 and the missing one at 2.
    AddToRecentFiles(deep.c_str());
    AddToRecentFiles(here.c_str());
    // A folder and a value too long for a path are listed but cannot be chosen.
    WriteSettingString(kPickListSection, "PreviousFile3", (root_ / "a folder.vl").c_str());
    // Slots 3 and 4 are written straight into the settings, bypassing AddToRecentFiles, to get
    // entries into the list that can't be opened.
    WriteSettingString(kPickListSection, "PreviousFile4", ("/" + std::string(600, 'x')).c_str());
    win::HMENU bar = win::LoadMenu(nullptr, "FRAMEMENU");
    ASSERT_NE(bar, nullptr);
    win::HMENU file = win::GetSubMenu(bar, 0);
    // The menu's own entries are counted before the list is added; the recent files follow them,
    // so the first one is at position own.
    const int own = win::GetMenuItemCount(file);
    CommandInputs none;
    // The flags are global and may still hold what another test computed, so they are brought to
    // the state without a view first.
    ComputeCommandFlags(none);
    AddRecentFilesToMenu(file);
    AddRecentFilesToMenu(file); // opening the menu again does not add them twice
    ASSERT_EQ(win::GetMenuItemCount(file), own + 4);
    for (win::UINT command : {40003u, 40004u})
    {
        EXPECT_NE(win::GetMenuState(file, command, win::MF_BYCOMMAND) & win::MF_GRAYED, 0u);
        // Commands start at 40001 for the first file, so 40003 is found at position own + 2 and
        // 40004 at own + 3.
        const std::string text = Text(file, static_cast<int>(own + command - 40001));
        // The suffix with its leading space has 12 characters. A shorter text would make substr
        // throw instead of failing the comparison.
        EXPECT_EQ(text.substr(text.size() - 12), " (not found)") << text;
    }
    const std::string first = Text(file, own);
    EXPECT_EQ(first.rfind("1. ", 0), 0u);
    EXPECT_NE(first.find("here.vl"), std::string::npos);
    EXPECT_EQ(win::GetMenuState(file, 40001, win::MF_BYCOMMAND) & win::MF_GRAYED, 0u);
    const std::string second = Text(file, own + 1);
    EXPECT_EQ(second.substr(second.size() - 12), " (not found)") << second;
    // "2. " takes 3 characters, the shortened path 40 and the suffix 12, which makes 55.
    EXPECT_EQ(second.size(), 3u + 40u + 12u) << "the path is cut to 40 characters";
    EXPECT_NE(win::GetMenuState(file, 40002, win::MF_BYCOMMAND) & win::MF_GRAYED, 0u);
    win::DestroyMenu(bar);
}

// Runs once with one language and no guide and once with two languages and a guide in the folder.
// The first run must lose one top-level menu in each bar, and command 42280 must be there only in
// the second.
TEST_F(MenuTest, MenusLoseWhatTheInstallationCannotOffer)
{
    for (const bool guide : {false, true})
    {
        // Each run has its own folder, so the guide written for the second cannot be found by the
        // first.
        const std::string folder = root_ / (guide ? "with" : "without");
        std::filesystem::create_directories(folder);
        if (guide)
            std::ofstream(folder + "/User Guide.pdf") << "%PDF";
        win::HMENU frame = win::LoadMenu(nullptr, "FRAMEMENU");
        win::HMENU child = win::LoadMenu(nullptr, "CHILDMENU");
        ASSERT_NE(frame, nullptr);
        ASSERT_NE(child, nullptr);
        // BuildUserGuideMenuItem changes the loaded menus in place, so the counts to compare with
        // are taken before the call.
        const int frameMenus = win::GetMenuItemCount(frame);
        const int childMenus = win::GetMenuItemCount(child);
        BuildUserGuideMenuItem(frame, child, guide ? 2 : 1, folder.c_str());
        // One language: no Language menu.
        EXPECT_EQ(win::GetMenuItemCount(frame), guide ? frameMenus : frameMenus - 1);
        EXPECT_EQ(win::GetMenuItemCount(child), guide ? childMenus : childMenus - 1);
        EXPECT_FALSE(Has(frame, 57668));
        EXPECT_FALSE(Has(child, 57668));
        EXPECT_EQ(Has(frame, 42280), guide);
        EXPECT_EQ(Has(child, 42280), guide);
        EXPECT_EQ(gUserGuideCommand, guide ? folder + "/User Guide.pdf" : "");
        EXPECT_TRUE(Has(child, 40170));
        win::DestroyMenu(frame);
        win::DestroyMenu(child);
    }
}
} // namespace

#include "midi/MidiPlayer.h"

namespace
{
TEST_F(MenuTest, WhilePlayingMenusAreGrayedButStopPauseAndTheViewModes)
{
    win::HMENU bar = win::LoadMenu(nullptr, "CHILDMENU");
    ASSERT_NE(bar, nullptr);
    win::HMENU view = nullptr;
    win::HMENU midi = nullptr;
    for (int i = 0; i < win::GetMenuItemCount(bar); ++i)
    {
        win::HMENU sub = win::GetSubMenu(bar, i);
        // The submenus are recognised by the command of their first entry, not by position, so
        // moving a menu along the bar does not disturb the lookup.
        if (sub && win::GetMenuItemID(sub, 0) == 40131)
            view = sub;
        if (sub && win::GetMenuItemID(sub, 0) == 40170)
            midi = sub;
    }
    ASSERT_NE(view, nullptr);
    ASSERT_NE(midi, nullptr);
    const auto grayed = [](win::HMENU menu, win::UINT command) {
        return (win::GetMenuState(menu, command, win::MF_BYCOMMAND) & win::MF_GRAYED) != 0;
    };
    const std::uint8_t playing = gPlayer.playing;
    gPlayer.playing = 1;
    // The gray state is worked out when a menu is about to open. After each change of
    // gPlayer.playing or gBatchMode the menu has to be prepared again before its entries are read.
    InitMenuPopup(nullptr, 0, reinterpret_cast<win::WPARAM>(midi), 6);
    InitMenuPopup(nullptr, 0, reinterpret_cast<win::WPARAM>(view), 2);
    EXPECT_FALSE(grayed(midi, 42037)) << "Stop";
    EXPECT_FALSE(grayed(midi, 42038)) << "Pause";
    EXPECT_TRUE(grayed(midi, 42035));
    EXPECT_TRUE(grayed(midi, 40170));
    EXPECT_FALSE(grayed(view, 40146));
    EXPECT_FALSE(grayed(view, 40147));
    EXPECT_TRUE(grayed(view, 40131));
    // A batch run keeps nothing usable while it plays.
    gBatchMode = 1;
    InitMenuPopup(nullptr, 0, reinterpret_cast<win::WPARAM>(midi), 6);
    InitMenuPopup(nullptr, 0, reinterpret_cast<win::WPARAM>(view), 2);
    // Batch mode can be switched off before the checks, because the entries keep the state from
    // their last preparation.
    gBatchMode = 0;
    EXPECT_TRUE(grayed(midi, 42037)) << "Stop in a batch run";
    EXPECT_TRUE(grayed(view, 40146)) << "Scroll View in a batch run";
    gPlayer.playing = 0;
    InitMenuPopup(nullptr, 0, reinterpret_cast<win::WPARAM>(view), 2);
    EXPECT_FALSE(grayed(view, 40131));
    gPlayer.playing = playing;
    win::DestroyMenu(bar);
}
// Sync and Thru need two things at once: an output entry beyond the two that are none, and a port
// assigned to it. Playback Options needs just the first.
TEST_F(MenuTest, MidiSyncAndThruWantAnOutputPortWithADevice)
{
    win::HMENU bar = win::LoadMenu(nullptr, "CHILDMENU");
    ASSERT_NE(bar, nullptr);
    win::HMENU midi = nullptr;
    for (int i = 0; i < win::GetMenuItemCount(bar); ++i)
        if (win::HMENU sub = win::GetSubMenu(bar, i); sub && win::GetMenuItemID(sub, 0) == 40170)
            midi = sub;
    ASSERT_NE(midi, nullptr);
    const auto enabled = [&](win::UINT command) {
        return (win::GetMenuState(midi, command, win::MF_BYCOMMAND) & win::MF_GRAYED) == 0;
    };
    const std::uint8_t devices = gPlayer.outDeviceCount;
    std::uint8_t ports[kPlayerPorts];
    // The whole port map is saved because the cases overwrite each port, and the global player is
    // shared with other tests.
    for (int p = 0; p < kPlayerPorts; ++p)
        ports[p] = gPlayer.portMap[p];
    struct Case
    {
        std::uint8_t outputEntries;
        int assignedPort; // -1: none
        bool on;
    };
    for (const Case& c : {Case{3, -1, false}, Case{3, 0, true}, Case{3, 7, true}, Case{2, 7, false}})
    {
        SCOPED_TRACE(testing::Message() << int(c.outputEntries) << " " << c.assignedPort);
        gPlayer.outDeviceCount = c.outputEntries;
        // The one assigned port gets 2 and the others 0, which counts as unassigned; -1 matches no
        // port. In the last case port 7 still holds 2, but with two entries there is no device
        // behind it.
        for (int p = 0; p < kPlayerPorts; ++p)
            gPlayer.portMap[p] = p == c.assignedPort ? 2 : 0;
        InitMenuPopup(nullptr, 0, reinterpret_cast<win::WPARAM>(midi), 6);
        EXPECT_EQ(enabled(40200), c.on) << "MIDI Sync";
        EXPECT_EQ(enabled(40372), c.on) << "MIDI Thru";
        EXPECT_EQ(enabled(40165), c.outputEntries > 2) << "Playback Options needs no port";
    }
    gPlayer.outDeviceCount = devices;
    for (int p = 0; p < kPlayerPorts; ++p)
        gPlayer.portMap[p] = ports[p];
    win::DestroyMenu(bar);
}
} // namespace
