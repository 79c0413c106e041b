/*
 * Drives the output device dialog with scripted key presses, then compares what it showed and what
 * it left in port 1 of gPlayer; the channel mask and name helpers are called directly. The fixture
 * opens a score view and fills port 1 with a made-up synthesizer. Steps are queued first and run
 * in order while RunMidiOutDeviceDialog is active, so a step stores what it sees in locals that
 * are checked after the call returns.
 */
#include "shell/MidiDeviceDialogs.h"

#include "midi/MidiPlayer.h"
#include "model/DocumentSettings.h"
#include "model/NewScore.h"
#include "model/OpenFile.h"
#include "model/ProgramSettings.h"
#include "resources/resource.h"
#include "shell/AllSettings.h"
#include "tests/shell/DialogScript.h"
#include "tests/shell/SettingsFixture.h"
#include "view/NewScoreView.h"
#include "view/ScoreView.h"
#include "win/multimedia.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace midi_device_dialogs_test
{

namespace
{
using namespace dialog_script;

// Moves the focus first, because Space goes to the focused control; the click thus takes the
// keyboard path of a button or check box.
Step DeviceDialogClick(int id)
{
    return [id](win::HWND dialog) {
        win::SetFocus(win::GetDlgItem(dialog, id));
        win::test::KeyPress(win::VK_SPACE);
    };
}

std::string DeviceField(win::HWND dialog, int id)
{
    char text[128] = {};
    win::GetDlgItemText(dialog, id, text, sizeof text);
    return text;
}

TEST(ChannelMaskText, RunsOfChannels)
{
    struct Case
    {
        std::uint16_t mask;
        const char* text;
    };
    // Bit n stands for channel n + 1, and a run is written first-last even for one channel. 0xFDFF
    // has only bit 9 clear, so channel 10 splits it into 1-9 and 11-16.
    for (const Case c : {Case{0xFDFF, " 1-9,11-16"}, Case{0xFFFF, " 1-16"}, Case{0x0010, " 5-5"},
                         Case{0x0000, " Not Specified"}, Case{0x8001, " 1-1,16-16"}, Case{0x0A0A, " 2-2,4-4,10-10,12-12"}})
    {
        SCOPED_TRACE(c.text);
        char text[64];
        FormatChannelMask(c.mask, text, sizeof text);
        EXPECT_STREQ(text, c.text);
    }
}

TEST(DeviceIdNames, ManufacturerAndProductRows)
{
    // Rows hold manufacturer id, product id and name, and product 0 names the manufacturer. Id 9
    // starts with a product row, so its manufacturer stays unnamed while product 4 is still found.
    const DeviceIdName table[] = {{7, 0, "Maker Seven"}, {7, 3, "Seven Synth"}, {9, 4, "Orphan Product"}};
    EXPECT_STREQ(ManufacturerName(table, 7), "Maker Seven");
    EXPECT_STREQ(ProductName(table, 7, 3), "Seven Synth");
    EXPECT_EQ(ProductName(table, 7, 4), nullptr);
    EXPECT_EQ(ManufacturerName(table, 9), nullptr) << "the first row of an id must name the manufacturer";
    EXPECT_STREQ(ProductName(table, 9, 4), "Orphan Product");
    EXPECT_EQ(ManufacturerName(table, 0), nullptr);
}

class MidiDeviceDialogs : public SettingsTest
{
  protected:
    void SetUp() override
    {
        SettingsTest::SetUp();
        win::test::ResetWindowing();
        BuildDefaultDocumentSettings(&gDefaultDocumentSettings);
        gTemplateChosen = 0;
        // The flag is up only while the one-staff score is made; the dialogs run with it down
        // again.
        gEditingDefaults = 1;
        PrepareNewScoreSettings();
        gEditDocumentSettings.newStaffCount = 1;
        view_ = NewScore(nullptr);
        gEditingDefaults = 0;
        ASSERT_NE(view_, nullptr);
        outCount_ = gPlayer.outDeviceCount;
        // gPlayer outlives the test, so the caps are copied before port 1 is overwritten and put
        // back in TearDown.
        kept_ = gPlayer.outDevices[1].caps;
        gPlayer.outDeviceCount = 2;
        MidiOutPort& port = gPlayer.outDevices[1];
        port.caps = {};
        std::snprintf(port.caps.szPname, sizeof port.caps.szPname, "%s", "Test Synth");
        // The high byte is the major version: 0x0203 shows as 2.3.
        port.caps.vDriverVersion = 0x0203;
        port.caps.wTechnology = win::MOD_SYNTH;
        port.caps.wVoices = 0;
        port.caps.wNotes = 32;
        port.caps.wChannelMask = 0xFDFF;
        // Only volume support is reported, not patch caching, so the cache flag set on the next
        // line has to be dropped by OK.
        port.caps.dwSupport = win::MIDICAPS_VOLUME;
        port.cachePatches = 1;
        port.useMap = 1;
        std::snprintf(port.mapFile, sizeof port.mapFile, "%s", "/maps/route.mrm");
        // Held in an unsigned field as 60536 and cast back to signed by readers; -5000 lies below
        // the limit, so OK raises it to -3000.
        port.playOffset = static_cast<std::uint16_t>(static_cast<std::int16_t>(-5000));
    }
    void TearDown() override
    {
        CloseViewWindow(view_);
        gSteps.clear();
        gPlayer.outDevices[1].caps = kept_;
        gPlayer.outDevices[1].mapFile[0] = 0;
        gPlayer.outDevices[1].useMap = 0;
        gPlayer.outDevices[1].playOffset = 0;
        gPlayer.outDeviceCount = outCount_;
        win::test::ResetWindowing();
        SettingsTest::TearDown();
    }

    ScoreView* view_ = nullptr;
    std::uint8_t outCount_ = 0;
    win::MIDIOUTCAPSA kept_{};
};

// The information fields; a device without patch caching loses its cache
// flag; Clear and OK leave no map even with the box checked again; the
// latency is kept to -3000..3000.
TEST_F(MidiDeviceDialogs, OutDeviceShowsTheDeviceAndClearsItsMap)
{
    std::vector<std::string> fields;
    bool cacheEnabled = true;
    RunWhenTheDialogOpens({[&](win::HWND dialog) {
                               // Counts on the eight ids from 3394 to 3401 being consecutive; the
                               // map name makes the ninth field.
                               for (int id = IDC_MIDI_OUT_DEVICE_TEXT3394; id <= IDC_MIDI_OUT_DEVICE_TEXT3401; ++id)
                                   fields.push_back(DeviceField(dialog, id));
                               fields.push_back(DeviceField(dialog, IDC_MIDI_OUT_DEVICE_EDIT3896));
                               cacheEnabled = win::IsWindowEnabled(
                                                  win::GetDlgItem(dialog, IDC_MIDI_OUT_DEVICE_CACHE_PATCHES_BEFORE)) != 0;
                           },
                           DeviceDialogClick(IDC_MIDI_OUT_DEVICE_CLEAR),
                           DeviceDialogClick(IDC_MIDI_OUT_DEVICE_USE_MIDI_ROUTE_MAP), DeviceDialogClick(win::IDOK)});
    EXPECT_EQ(RunMidiOutDeviceDialog(view_, nullptr, 1), win::IDOK);
    EXPECT_EQ(fields, (std::vector<std::string>{" 0", " Test Synth", " 2.3", " Test Synth", " Synthesizer",
                                                " Not Specified", " 32", " 1-9,11-16", "/maps/route.mrm"}));
    EXPECT_FALSE(cacheEnabled);
    const MidiOutPort& port = gPlayer.outDevices[1];
    EXPECT_EQ(port.cachePatches, 0);
    EXPECT_EQ(port.mapFile[0], 0);
    EXPECT_EQ(port.useMap, 0);
    EXPECT_EQ(static_cast<std::int16_t>(port.playOffset), -3000);
}

TEST_F(MidiDeviceDialogs, CancelAndBadIndexesChangeNothing)
{
    // Clear must not reach the port before OK: after Escape the map name and its flag are still
    // there.
    RunWhenTheDialogOpens({DeviceDialogClick(IDC_MIDI_OUT_DEVICE_CLEAR), Press(win::VK_ESCAPE)});
    EXPECT_EQ(RunMidiOutDeviceDialog(view_, nullptr, 1), win::IDCANCEL);
    EXPECT_STREQ(gPlayer.outDevices[1].mapFile, "/maps/route.mrm");
    EXPECT_EQ(gPlayer.outDevices[1].useMap, 1);
    // With no steps queued, a port index of 32 and a null view each have to come back as IDCANCEL
    // by themselves.
    EXPECT_EQ(RunMidiOutDeviceDialog(view_, nullptr, 32), win::IDCANCEL);
    EXPECT_EQ(RunMidiOutDeviceDialog(nullptr, nullptr, 1), win::IDCANCEL);
}
} // namespace

} // namespace midi_device_dialogs_test
