// A route map made in MIDI Router Setup and chosen in MIDI Out Device
// Properties routes the next playback: from the editor's save through the
// device record to what the recording outputs receive.
#include "midi/SequencerFixture.h"
#include "resources/resource.h"
#include "shell/DialogRunners.h"
#include "shell/GridControl.h"
#include "shell/MapEditor.h"
#include "shell/MidiDeviceDialogs.h"
#include "shell/MidiMapperDialog.h"
#include "tests/shell/DialogScript.h"
#include "win/commdlg.h"
#include "win/input.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace
{

using namespace dialog_script;

// Drives the map editor and the device properties by scripts of Steps, functions that get the open
// dialog's window and act on it as a user would. A script goes to RunWhenTheDialogOpens before the
// call that opens the dialog, because the test does not get control back until the dialog has
// closed. The static helpers build the Steps and keep the char pointers they are given, so those
// strings must outlive the script.
class RouteMapSetupTest : public SequencerFixture
{
  protected:
    void SetUp() override
    {
        SequencerFixture::SetUp();
        win::test::ResetWindowing();
        ASSERT_TRUE(RegisterGridClass());
        std::snprintf(keptMapPath_, sizeof keptMapPath_, "%s", gMidiMapPath);
        folder_ = ::testing::TempDir() + "vlroutesetup";
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        std::snprintf(gMidiMapPath, sizeof gMidiMapPath, "%s", folder_.c_str());
        gMapEditKind = kRouteMapKind;
        gMapEditName[0] = 0;
    }
    void TearDown() override
    {
        // Steps left over from a dialog that closed early would otherwise still be waiting in the
        // next test.
        gSteps.clear();
        win::test::UseRealClock();
        // The devices let go of their maps before FreeLoadedMaps runs, so that no record is left
        // pointing at a freed route list.
        for (int d = 0; d < gPlayer.outDeviceCount; ++d)
        {
            gPlayer.outDevices[d].useMap = 0;
            gPlayer.outDevices[d].mapFile[0] = 0;
            gPlayer.outDevices[d].routeList = nullptr;
        }
        FreeLoadedMaps();
        std::snprintf(gMidiMapPath, sizeof gMidiMapPath, "%s", keptMapPath_);
        std::filesystem::remove_all(folder_);
        SequencerFixture::TearDown();
        win::test::ResetWindowing();
    }

    static MapEditor* Editor(win::HWND dialog)
    {
        return reinterpret_cast<MapEditor*>(win::GetWindowLongPtr(dialog, win::DWLP_USER));
    }
    static Step TypeInCell(int row, int column, const char* text)
    {
        return [=](win::HWND dialog)
        {
            const win::HWND grid = win::GetDlgItem(dialog, IDC_MIDI_MAPPER_VLSPREADSHEET3869);
            // Cell messages carry the column in the low word and the row in the high word. The
            // typed text is not taken until a later step presses Enter.
            win::SendMessage(grid, GM_BEGINEDIT, win::MAKELONG(column, row), kGridModeEdit);
            for (const char* c = text; *c; ++c)
                win::test::TypeChar(*c);
        };
    }
    static Step PostCommand(int id)
    {
        return [id](win::HWND dialog)
        { win::PostMessage(dialog, win::WM_COMMAND, static_cast<win::WPARAM>(id), 0); };
    }
    // A right click on the cell, as a user makes it, unless the cell already
    // names the device wanted.
    static Step RightClickUntil(int row, int column, const char* wanted)
    {
        return [=](win::HWND dialog)
        {
            MapEditor* e = Editor(dialog);
            // Once the cell names the wanted device the step does nothing, so a test can queue
            // more of these than it needs without clicking past the device.
            if (!e || MapCellText(*e, row, column) == wanted)
                return;
            const win::HWND grid = win::GetDlgItem(dialog, IDC_MIDI_MAPPER_VLSPREADSHEET3869);
            // The column may be hidden, narrow or scrolled away; it has to be on screen before its
            // rectangle is asked for, or the click at the centre would miss the cell.
            e->visible[column] = 1;
            win::SendMessage(grid, GM_SETCOLUMNWIDTH, column, 60);
            win::SendMessage(grid, GM_ENSUREVISIBLE, win::MAKELONG(column, row), 0);
            win::RECT r{};
            win::SendMessage(grid, GM_GETCELLRECT, win::MAKELONG(column, row),
                             reinterpret_cast<win::LPARAM>(&r));
            win::POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
            win::ClientToScreen(grid, &p);
            // The fake clock does not move by itself, so without this gap repeated clicks on one
            // spot would carry the same time and could pass for double clicks.
            win::test::AdvanceClock(2000);
            win::test::Click(p.x, p.y, win::test::MouseButton::Right);
            win::MSG msg;
            // The click is handled within the step, so the next step sees its effect. The filter
            // takes mouse messages and leaves the rest in the queue.
            while (win::PeekMessage(&msg, nullptr, win::WM_MOUSEFIRST, win::WM_MOUSELAST,
                                    win::PM_REMOVE))
                if (!win::IsDialogMessage(dialog, &msg))
                {
                    win::TranslateMessage(&msg);
                    win::DispatchMessage(&msg);
                }
        };
    }
    static Step ClickButton(int id)
    {
        return [id](win::HWND dialog)
        {
            win::SetFocus(win::GetDlgItem(dialog, id));
            win::test::KeyPress(win::VK_SPACE);
        };
    }
    static Step ChooseFile(const char* name)
    {
        return [name](win::HWND box)
        {
            win::SetDlgItemText(box, edt1, name);
            win::test::KeyPress(win::VK_RETURN);
        };
    }

    // Note-ons of recording output n as (channel, key).
    static std::vector<std::pair<int, int>> NoteOns(int n)
    {
        // A message packs status, key and velocity from the low byte up: 0x403C92 gives channel 2
        // and key 60, with velocity 64. Channels count from 0 here, one less than in the maps. A
        // note-on with velocity 0 is a note-off in MIDI and is left out.
        std::vector<std::pair<int, int>> ons;
        for (win::DWORD m : SentMessages(n))
            if ((m & 0xF0) == 0x90 && ((m >> 16) & 0x7F) != 0)
                ons.push_back({static_cast<int>(m & 0x0F), static_cast<int>((m >> 8) & 0x7F)});
        return ons;
    }

    std::string folder_;
    char keptMapPath_[kMapNameSize] = {};
};

TEST_F(RouteMapSetupTest, ARouteSavedInSetupAndChosenForPortARoutesTheNextPlayback)
{
    ASSERT_NE(Make(1, 1), nullptr);
    // Two notes half a whole note apart (2048 of 4096 ticks) on different staff positions, so that
    // a changed key or order would show.
    Note(1, 1, 0, 0, 11, 2);
    Note(1, 1, 0, 2048, 11, 3);
    for (int k = 0; k < 4; ++k)
        doc_->staves[1]->timbres[k][Staff::kTimbreChannel] = 2;
    const int portA = gPlayer.PortDevice(0);
    ASSERT_EQ(portA, OutDevice(1));
    const std::string portB = gPlayer.outDevices[OutDevice(2)].caps.szPname;
    ASSERT_FALSE(portB.empty());

    // The unrouted playback: channel 3 on port A.
    ASSERT_EQ(HandlePlayerMessage(view_, WM_PLAYER_START, 400, 0), 0);
    RunSession(20000);
    const std::vector<std::pair<int, int>> plain = NoteOns(1);
    ASSERT_EQ(plain.size(), 2u);
    EXPECT_EQ(plain[0].first, 2);
    EXPECT_TRUE(NoteOns(2).empty());

    // Router Setup: channel 3 goes to channel 5 of port B, typed and
    // chosen by right click, saved under a name, then Exit.
    win::test::UseFakeClock();
    // Each typed cell is read back once the grid has taken the Enter.
    std::vector<std::string> typed;
    const auto readBack = [&](int column)
    {
        return [&typed, column](win::HWND dialog)
        { typed.push_back(MapCellText(*Editor(dialog), 0, column)); };
    };
    std::vector<Step> setup = {TypeInCell(0, 1, "3"), Press(win::VK_RETURN), readBack(1),
                               TypeInCell(0, 8, "5"), Press(win::VK_RETURN), readBack(8)};
    // One step more than there are devices, to reach port B wherever in the list the cell starts;
    // the steps after that return at once.
    for (int i = 0; i < gPlayer.outDeviceCount + 1; ++i)
        setup.push_back(RightClickUntil(0, 7, portB.c_str()));
    std::string chosenDevice;
    setup.push_back([&](win::HWND dialog) { chosenDevice = MapCellText(*Editor(dialog), 0, 7); });
    setup.push_back(PostCommand(ID_FILE_SAVE_AS));
    setup.push_back(ChooseFile("duet"));
    setup.push_back(PostCommand(win::IDOK));
    RunWhenTheDialogOpens(setup);
    RunMidiRouterSetup();
    EXPECT_EQ(typed, (std::vector<std::string>{"3", "5"}));
    ASSERT_EQ(chosenDevice, portB);
    const std::string saved = folder_ + "/DUET.MRM";
    ASSERT_TRUE(std::filesystem::exists(saved));
    std::ifstream in(saved, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    // The fields between the bars line up with the grid's columns, counted from 0: field 1 holds
    // the 3, field 7 the device and field 8 the 5.
    EXPECT_NE(text.str().find("DATA=|3||||||" + portB + "|5|||||||\r\n"), std::string::npos)
        << text.str();

    // MIDI Out Device Properties for port A: Select... picks the map.
    RunWhenTheDialogOpens(
        {ClickButton(IDC_MIDI_OUT_DEVICE_SELECT), ChooseFile("DUET.MRM"), ClickButton(win::IDOK)});
    ASSERT_EQ(RunMidiOutDeviceDialog(view_, nullptr, portA), win::IDOK);
    EXPECT_EQ(gPlayer.outDevices[portA].useMap, 1);
    EXPECT_EQ(std::filesystem::path(gPlayer.outDevices[portA].mapFile).filename(), "DUET.MRM");

    // The next playback: the notes reach port B on channel 5, none port A.
    win::test::ClearRecordedMidiOut(OutId(1));
    win::test::ClearRecordedMidiOut(OutId(2));
    ASSERT_EQ(HandlePlayerMessage(view_, WM_PLAYER_START, 400, 0), 0);
    RunSession(20000);
    EXPECT_TRUE(NoteOns(1).empty());
    const std::vector<std::pair<int, int>> routed = NoteOns(2);
    ASSERT_EQ(routed.size(), plain.size());
    for (std::size_t i = 0; i < routed.size(); ++i)
    {
        EXPECT_EQ(routed[i].first, 4);
        EXPECT_EQ(routed[i].second, plain[i].second);
    }
    EXPECT_EQ(gLoadedMaps, nullptr) << "the session's maps go with its stop";
    EXPECT_EQ(gPlayer.outDevices[portA].routeList, nullptr);
}

// A route may send to a device no port of the score uses, directly or
// through a channel map: the session opens it, so the notes are not lost.
TEST_F(RouteMapSetupTest, ADeviceOnlyARouteNamesIsOpenedForTheSession)
{
    Enumerate(4, 1);
    gPlayer.portMap[0] = static_cast<std::uint8_t>(OutDevice(1));
    gPlayer.portMap[1] = static_cast<std::uint8_t>(OutDevice(2));
    for (int n = 1; n <= 4; ++n)
        win::test::ClearRecordedMidiOut(OutId(n));
    const std::string third = gPlayer.outDevices[OutDevice(3)].caps.szPname;
    const std::string fourth = gPlayer.outDevices[OutDevice(4)].caps.szPname;
    ASSERT_NE(third, fourth);
    ASSERT_NE(Make(2, 1), nullptr);
    Note(1, 1, 0, 0, 11, 2);
    Note(2, 1, 0, 0, 11, 4);
    for (int k = 0; k < 4; ++k)
        doc_->staves[2]->timbres[k][Staff::kTimbreChannel] = 1;
    // Staff 2 plays on channel 1, which is 2 in the maps. AWAY.MRM gives 2 no device but names
    // away.mcm in the channel's field, and AWAY.MCM sends 2 to the fourth device on channel 7, so
    // output 4 gets channel 6. The streams are temporaries that close at the end of their
    // statements, so both files are complete before playback reads them.
    std::ofstream(folder_ + "/AWAY.MCM") << "DATA=|2||||||" << fourth << "|7|||||||\r\n";
    std::ofstream(folder_ + "/AWAY.MRM") << "DATA=|1||||||" << third << "|3|||||||\r\n"
                                         << "DATA=|2|||||||away.mcm|||||||\r\n";
    MidiOutPort& portA = gPlayer.outDevices[gPlayer.PortDevice(0)];
    portA.useMap = 1;
    // A bare name in lower case: the session has to find AWAY.MRM in the map folder whatever the
    // case.
    std::snprintf(portA.mapFile, sizeof portA.mapFile, "%s", "away.mrm");

    ASSERT_EQ(HandlePlayerMessage(view_, WM_PLAYER_START, 400, 0), 0);
    RunSession(20000);
    EXPECT_TRUE(NoteOns(1).empty());
    EXPECT_TRUE(NoteOns(2).empty());
    EXPECT_EQ(NoteOns(3).size(), 1u);
    for (const auto& [channel, key] : NoteOns(3))
        EXPECT_EQ(channel, 2);
    EXPECT_EQ(NoteOns(4).size(), 1u);
    for (const auto& [channel, key] : NoteOns(4))
        EXPECT_EQ(channel, 6);
    // The notes end where they began.
    int offs = 0;
    for (win::DWORD m : SentMessages(3))
        if ((m & 0xFF) == 0x82 || ((m & 0xFF) == 0x92 && ((m >> 16) & 0x7F) == 0))
            ++offs;
    EXPECT_EQ(offs, 1);
}

} // namespace
