/*
 * These tests write values into the settings store, call LoadAllSettings and compare the program's
 * global variables with what the stored text or number should give. Several also go the other way:
 * they change globals, save, spoil the globals and load again, so that the expected values can
 * only have come from the store. The globals outlive a single test. The fixture puts some of them
 * back, and a test that touches others has to restore them itself. A few tests call the parsing,
 * naming and locale functions directly.
 */
#include "SettingsFixture.h"

#include "midi/MidiPlayer.h"
#include "midi/PlayerServices.h"
#include "midi/RecordSettings.h"
#include "model/BcdNumbers.h"
#include "model/DocumentPool.h"
#include "model/DocumentSettings.h"
#include "model/ScoreDocument.h"
#include "model/OpenFile.h"
#include "notes/AccidentalInterpretation.h"
#include "shell/AllSettings.h"
#include "view/ToolPalette.h"
#include "win/gdi.h"
#include "shell/Languages.h"
#include "shell/Options.h"
#include "shell/ProgramSettings.h"
#include "shell/SettingsStore.h"
#include "text/PageMarginObject.h"
#include "text/TextServices.h"
#include "view/ViewServices.h"
#include "win/registry.h"

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>
#include <cstring>
#include <locale.h>
#include <fstream>
#include <string>
#include <vector>

namespace
{
// ValueNames reads this key through the registry calls, so the tests see what was really written
// and not what the settings functions report.
constexpr char kCurrent[] = "SOFTWARE\\VelmoraNotewerks\\Velmorax\\CurrentVersion";

// The names of the values under this version's section, in order.
std::vector<std::string> ValueNames(const char* section)
{
    std::vector<std::string> names;
    win::HKEY key = nullptr;
    const std::string path = std::string(kCurrent) + "\\" + section;
    // A section that does not exist gives an empty list, which makes the checks for its names
    // fail.
    if (win::RegOpenKey(win::HKEY_CURRENT_USER, path.c_str(), &key) != 0)
        return names;
    for (win::DWORD i = 0;; ++i)
    {
        char name[256];
        // The size goes in as the room in the buffer and comes back as the length of the name. It
        // has to be set again on each turn, or a short name would limit the next one.
        win::DWORD size = sizeof name;
        if (win::RegEnumValue(key, i, name, &size, nullptr, nullptr, nullptr, nullptr) != 0)
            break;
        names.emplace_back(name, size);
    }
    win::RegCloseKey(key);
    return names;
}

bool Has(const std::vector<std::string>& names, const std::string& name)
{
    for (const std::string& n : names)
        if (n == name)
            return true;
    return false;
}

// Keeps the changes of one test away from the next. Only the default document settings, the two
// device counts, the accidental interpretation and the page margins are covered. Tests that change
// route maps, the mapper index, recording settings, quick fonts or quick zooms put those back at
// their own end.
class AllSettingsTest : public SettingsTest
{
  protected:
    void SetUp() override
    {
        SettingsTest::SetUp();
        saved_ = gDefaultDocumentSettings;
        savedCount_ = gPlayer.outDeviceCount;
        savedInCount_ = gPlayer.inDeviceCount;
        ResetAccidentalInterpretation();
    }
    void TearDown() override
    {
        gDefaultDocumentSettings = saved_;
        gPlayer.outDeviceCount = savedCount_;
        gPlayer.inDeviceCount = savedInCount_;
        ResetAccidentalInterpretation();
        for (int m = 0; m < 4; ++m)
            gLeftPageMargins.margins[m] = gRightPageMargins.margins[m] =
                PageMarginObject::kDefaultMargins[m];
        SettingsTest::TearDown();
    }

    DocumentSettings saved_;
    std::uint8_t savedCount_ = 0;
    std::uint8_t savedInCount_ = 0;
};

TEST_F(AllSettingsTest, FirstStartWritesTheDefaultsIntoThisVersionsKey)
{
    // Nothing has been stored by this test yet, so the values found afterwards were written by the
    // load itself.
    LoadAllSettings();
    const std::vector<std::string> options = ValueNames("Options");
    for (const char* name : {"CDocument", "PickListDrives", "LoadLastFile", "PickListEntries",
                             "PortDeviceIndex", "MidiStepInPort", "RecordPort", "MetronomePort",
                             "MidiOutNoPolyNote", "MidiOutPlayOffsetMS"})
        EXPECT_TRUE(Has(options, name)) << name;
    for (int i = 0; i < 16; ++i)
        EXPECT_TRUE(Has(options, "ChordType_" + std::to_string(i))) << i;
    const std::vector<std::string> fonts = ValueNames("Fonts");
    for (int i = 0; i < 64; ++i)
        EXPECT_TRUE(Has(fonts, "QuickFont" + std::to_string(i))) << i;

    // The fallback 0 differs from the expected numbers, so a missing value cannot pass for a
    // stored one.
    EXPECT_EQ(ReadSettingDword("Options", "LoadLastFile", 0), 1u);
    EXPECT_EQ(ReadSettingDword("Options", "PickListEntries", 0), 16u);
    char text[64];
    ReadSettingString("Options", "ChordType_11", "", text, sizeof text);
    EXPECT_STREQ(text, "7(sus 4)");
    ReadSettingString("Fonts", "QuickFont5", "", text, sizeof text);
    EXPECT_STREQ(text, "Tuplet numbers,Times New Roman,1.75,bold,italic,0");

    // Letter portrait, 8.5 by 11 inches kept in centimetres.
    std::uint8_t block[DocumentSettings::kSize] = {};
    ASSERT_EQ(ReadSettingBinary("Options", "CDocument", block, sizeof block), 0);
    DocumentSettings stored;
    stored.Read(block);
    EXPECT_EQ(stored.paperSize, 1);
    EXPECT_EQ(stored.orientation, 1);
    // The expected size goes through the same conversion as the stored one, so rounding cannot
    // make them differ. In plain numbers 8.5 inches are 21.59 cm and 11 inches are 27.94 cm.
    EXPECT_EQ(stored.customWidthBcd, InchBcdToCmBcd(ParseBcd("8.5")));
    EXPECT_EQ(stored.customHeightBcd, InchBcdToCmBcd(ParseBcd("11.0")));
}

TEST_F(AllSettingsTest, DamagedDocumentDefaultsAreRebuilt)
{
    using Damage = void (*)(DocumentSettings&);
    // Each case spoils one aspect of a block that is otherwise usable, so a rejection can be
    // traced to that one rule.
    const struct
    {
        const char* what;
        Damage damage;
    } cases[] = {
        {"no staves", [](DocumentSettings& s) { s.newStaffCount = 0; }},
        {"too many staves", [](DocumentSettings& s) { s.newStaffCount = 200; }},
        {"too many measures", [](DocumentSettings& s) { s.measuresPerSystem = 25; }},
        {"no systems", [](DocumentSettings& s) { s.systemsPerPage = 0; }},
        {"no staff spacing", [](DocumentSettings& s) { s.staffSpacing = 0; }},
        {"no first metric", [](DocumentSettings& s) { s.fixedMetrics[0] = 0; }},
        {"staff size code", [](DocumentSettings& s) { s.staffSizeCode = 11; }},
        {"orientation", [](DocumentSettings& s) { s.orientation = 7; }},
        {"number font slot", [](DocumentSettings& s) { s.numberFontSlot = 64; }},
        {"staff distance shift", [](DocumentSettings& s) { s.staffDistanceShift = 16; }},
        {"user staff size without a size", [](DocumentSettings& s) {
             s.staffSizeCode = 10;
             s.userStaffSizeBcd = 0;
         }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        DocumentSettings damaged = DocumentSettings::NewBlock();
        // The 7 is a marker. The default is 4, so finding 4 after the load shows that the whole
        // block was replaced and not just the damaged field.
        damaged.measuresPerSystem = 7;
        c.damage(damaged);
        std::uint8_t block[DocumentSettings::kSize] = {};
        damaged.Write(block);
        WriteSettingBinary("Options", "CDocument", block, sizeof block);
        LoadAllSettings();
        EXPECT_EQ(gDefaultDocumentSettings.measuresPerSystem, 4);
        EXPECT_TRUE(DocumentSettingsUsable(gDefaultDocumentSettings));
    }
    // A sound block is taken as stored; a block of the wrong size is not.
    DocumentSettings sound = DocumentSettings::NewBlock();
    sound.measuresPerSystem = 7;
    // One byte more than a block needs. The first write below passes only kSize bytes, the second
    // passes the whole array and so has the wrong size.
    std::uint8_t block[DocumentSettings::kSize + 1] = {};
    sound.Write(block);
    WriteSettingBinary("Options", "CDocument", block, DocumentSettings::kSize);
    LoadAllSettings();
    EXPECT_EQ(gDefaultDocumentSettings.measuresPerSystem, 7);
    WriteSettingBinary("Options", "CDocument", block, sizeof block);
    LoadAllSettings();
    EXPECT_EQ(gDefaultDocumentSettings.measuresPerSystem, 4);
}

TEST_F(AllSettingsTest, PlayOffsetsReachTheDevicesWithTheirIdentifiers)
{
    gPlayer.outDeviceCount = 4;
    const int ids[][2] = {{0, 0}, {1, 2}, {1, 3}, {5, 5}};
    for (int d = 1; d < 4; ++d)
    {
        gPlayer.outDevices[d].caps.wMid = static_cast<win::WORD>(ids[d][0]);
        gPlayer.outDevices[d].caps.wPid = static_cast<win::WORD>(ids[d][1]);
        // Filled in beforehand so that device 3, which the stored list does not name, shows that
        // its old offset is set to 0.
        gPlayer.outDevices[d].playOffset = 99;
    }
    // The list is read in threes: manufacturer, product, offset. "1,2,30" reaches device 1 and
    // "1,3,-5" reaches device 2, whatever their positions among the devices.
    WriteSettingString("Options", "MidiOutPlayOffsetMS", "1,2,30,1,3,-5");
    // This list is read in pairs. "5,5" switches polyNote off for device 3, and the pair "x,y"
    // changes nothing for device 1.
    WriteSettingString("Options", "MidiOutNoPolyNote", "5,5,x,y");
    LoadAllSettings();
    // The cast reads the field as a signed 16-bit number, so that an offset of -5 compares as -5.
    EXPECT_EQ(static_cast<std::int16_t>(gPlayer.outDevices[1].playOffset), 30);
    EXPECT_EQ(static_cast<std::int16_t>(gPlayer.outDevices[2].playOffset), -5);
    EXPECT_EQ(gPlayer.outDevices[3].playOffset, 0);
    EXPECT_EQ(gPlayer.outDevices[3].polyNote, 0);
    EXPECT_EQ(gPlayer.outDevices[1].polyNote, 1);

    // Saved and loaded again, the list is the same.
    SaveMidiPortSettings();
    char text[64];
    ReadSettingString("Options", "MidiOutPlayOffsetMS", "", text, sizeof text);
    EXPECT_STREQ(text, "1,2,30,1,3,-5");
}

TEST_F(AllSettingsTest, RouteMapsFollowEachOutputAndInputDevice)
{
    gPlayer.outDeviceCount = 2;
    gPlayer.inDeviceCount = 2;
    // A generic lambda serves both output and input devices, whose capability structures share
    // these field names.
    auto name = [](auto& caps, int mid, int pid, const char* text) {
        caps.wMid = static_cast<win::WORD>(mid);
        caps.wPid = static_cast<win::WORD>(pid);
        std::snprintf(caps.szPname, sizeof caps.szPname, "%s", text);
    };
    name(gPlayer.outDevices[1].caps, 7, 8, "Synth");
    name(gPlayer.inDevices[0].caps, 7, 9, "Keys");
    name(gPlayer.inDevices[1].caps, 3, 4, "Pads");
    for (int d = 0; d < 2; ++d)
    {
        gPlayer.inDevices[d].useMap = 0;
        gPlayer.inDevices[d].mapFile[0] = '\0';
    }
    // The names end in the exclusive-or of the device name's bytes.
    const int keys = 'K' ^ 'e' ^ 'y' ^ 's';
    const std::string keysValue = "MidiInRouteMap_7_9_" + std::to_string(keys);
    WriteSettingString("Options", keysValue.c_str(), "1,Drums.map");
    WriteSettingString("Options", ("MidiInRouteMap_3_4_" + std::to_string('P' ^ 'a' ^ 'd' ^ 's')).c_str(),
                       "no comma");
    WriteSettingString("Options", ("MidiOutRouteMap_7_8_" + std::to_string('S' ^ 'y' ^ 'n' ^ 't' ^ 'h')).c_str(),
                       "0,Strings.map");
    LoadAllSettings();
    EXPECT_EQ(gPlayer.inDevices[0].useMap, 1);
    EXPECT_STREQ(gPlayer.inDevices[0].mapFile, "Drums.map");
    EXPECT_EQ(gPlayer.inDevices[1].useMap, 0) << "a value without its comma is passed over";
    EXPECT_STREQ(gPlayer.inDevices[1].mapFile, "");
    // The number before the comma only switches the map on or off. The file name is loaded even
    // when it is 0.
    EXPECT_EQ(gPlayer.outDevices[1].useMap, 0);
    EXPECT_STREQ(gPlayer.outDevices[1].mapFile, "Strings.map");

    // Saved under the same names.
    gPlayer.inDevices[1].useMap = 1;
    std::snprintf(gPlayer.inDevices[1].mapFile, sizeof gPlayer.inDevices[1].mapFile, "%s", "Pads.map");
    // Emptied first, so that the text read back below must come from the save and not from the
    // value written at the start.
    WriteSettingString("Options", keysValue.c_str(), "");
    SaveMidiPortSettings();
    char text[64];
    ReadSettingString("Options", keysValue.c_str(), "", text, sizeof text);
    EXPECT_STREQ(text, "1,Drums.map");
    ReadSettingString("Options", ("MidiInRouteMap_3_4_" + std::to_string('P' ^ 'a' ^ 'd' ^ 's')).c_str(), "", text,
                      sizeof text);
    EXPECT_STREQ(text, "1,Pads.map");
    // TearDown restores the device counts but not the maps, so they are cleared here.
    for (int d = 0; d < 2; ++d)
    {
        gPlayer.inDevices[d].useMap = 0;
        gPlayer.inDevices[d].mapFile[0] = '\0';
    }
    gPlayer.outDevices[1].mapFile[0] = '\0';
}

// Stored input, metronome and port indexes that the devices found cannot
// serve take their defaults.
TEST_F(AllSettingsTest, DeviceAndPortIndexesKeepToTheDevicesFound)
{
    // The fixture does not keep this index, so the test remembers it and puts it back in its last
    // line.
    const std::uint8_t mapper = gPlayer.mapperIndex;
    gPlayer.inDeviceCount = 1;
    gPlayer.outDeviceCount = 4;
    gPlayer.mapperIndex = 3;
    // With one input device the only valid index is 0, so a stored 1 is already too large. A
    // metronome index of 200 falls back to 3, which is the mapper's index set above.
    const struct
    {
        const char* what;
        win::DWORD stored;
        int loaded;
    } inputs[] = {{"in range", 0, 0}, {"beyond the inputs", 1, 0}, {"far beyond", 200, 0}},
      metronome[] = {{"a device", 2, 2}, {"beyond the devices", 200, 3}};
    for (const auto& c : inputs)
    {
        SCOPED_TRACE(c.what);
        // All the stored input indexes get the same number, so one expected result serves the
        // three fields checked after the load.
        for (const char* name : {"MidiStepInPort", "MidiStepInIndex", "RecordPort", "SyncInPort"})
            WriteSettingDword("Options", name, c.stored);
        LoadAllSettings();
        EXPECT_EQ(gPlayer.stepEntryInput, c.loaded);
        EXPECT_EQ(gPlayer.settings.recordInputDevice, c.loaded);
        EXPECT_EQ(gPlayer.settings.syncInputDevice, c.loaded);
    }
    WriteSettingString("Options", "PortDeviceIndex", "1,0,99,2,3,-4,x,2");
    for (const auto& c : metronome)
    {
        SCOPED_TRACE(c.what);
        WriteSettingDword("Options", "MetronomePort", c.stored);
        LoadAllSettings();
        EXPECT_EQ(gPlayer.settings.metronomeDevice, c.loaded);
    }
    // The stored 99 and -4 lie outside the four devices and give 0. Port 7 gets 0 as well,
    // although a 2 follows the "x" in the list.
    const int expectedPorts[kPlayerPorts] = {1, 0, 0, 2, 3, 0, 0, 0};
    for (int port = 0; port < kPlayerPorts; ++port)
        EXPECT_EQ(gPlayer.portMap[port], expectedPorts[port]) << "port " << port;
    gPlayer.mapperIndex = mapper;
}

// The recording settings come back from the store with the transcription
// limits derived from them.
TEST_F(AllSettingsTest, RecordingSettingsComeBackWithTheirLimits)
{
    LoadAllSettings();
    EXPECT_EQ(gRecordSettings.preQuantization, 8);
    EXPECT_EQ(gRecordSettings.postQuantization, 8);
    EXPECT_EQ(gRecordSettings.allowTriplets, 1);
    EXPECT_EQ(gFudgeLimit, 32767);
    EXPECT_EQ(gExtendLimit, 512);
    const struct
    {
        int keep, limit, extend;
        std::int32_t fudge, extendTicks;
    } cases[] = {{1, 9, 9, 32767, 512}, {1, 6, 8, 64, 256}, {0, 6, 10, 0, 1024}, {1, 4, 9, 16, 512}};
    for (const auto& c : cases)
    {
        // Limit and keep are packed into one number for the trace: 61 stands for limit 6 with keep
        // 1.
        SCOPED_TRACE(c.limit * 10 + c.keep);
        gRecordSettings.keepQuantizationError = static_cast<std::uint8_t>(c.keep);
        gRecordSettings.quantizationErrorLimit = static_cast<std::uint8_t>(c.limit);
        gRecordSettings.extendLimit = static_cast<std::uint8_t>(c.extend);
        gRecordSettings.allowQuin = 1;
        gRecordSettings.preQuantization = 7;
        SaveAllSettings();
        // Both the settings and the limits derived from them are wiped, so the load has to restore
        // the first and compute the second again.
        gRecordSettings = RecordSettings{};
        gFudgeLimit = gExtendLimit = -1;
        LoadAllSettings();
        EXPECT_EQ(gFudgeLimit, c.fudge);
        EXPECT_EQ(gExtendLimit, c.extendTicks);
        EXPECT_EQ(gRecordSettings.allowQuin, 1);
        EXPECT_EQ(gRecordSettings.preQuantization, 7);
    }
    gRecordSettings = RecordSettings{};
}

TEST_F(AllSettingsTest, ValuesWithRulesOfTheirOwn)
{
    WriteSettingDword("Options", "HomeZoom", 3);
    WriteSettingString("Options", "ChordSymFilename", "fretwick.CHD");
    // Only eleven numbers are given here where twelve are needed, so the whole list is refused and
    // the defaults stay. The minor list below has all twelve and is taken.
    WriteSettingString("Options", "AcciMajorDefault", "0,1,0,-1,0,0,1,0,-1,0,-1");
    WriteSettingString("Options", "AcciMinorDefault", "0,-1,0,1,0,0,1,0,1,0,-1,0");
    // A text of 150 characters is too long and loads as empty; it is not cut to fit.
    WriteSettingString("Options", "CopyRight", std::string(150, 'c').c_str());
    WriteSettingDword("Options", "QuantizationErrorLimit", 6);
    // As an exponent 200 would be far beyond a 32-bit number, so the test only asks that the
    // resulting limit is still positive.
    WriteSettingDword("Options", "ExtendLimit", 200);
    WriteSettingString("Options", "LMarginTop", "abc");
    WriteSettingString("Options", "RMarginLeft", "2.00");
    // The template path names something that exists but is a plain file. The load must not take it
    // and uses a path containing "/Template" instead.
    const std::string file = root_ / "not-a-folder";
    std::ofstream(file) << "x";
    WriteSettingString("Options", "TemplatePath", file.c_str());
    LoadAllSettings();
    EXPECT_EQ(gHomeZoom, 5);
    EXPECT_STREQ(gChordSymFilename, "VL Default");
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(gMajorInterpretation[i], kDefaultMajorInterpretation[i]) << i;
    EXPECT_EQ(gMinorInterpretation[1], -1);
    EXPECT_STREQ(gCopyRightText, "");
    EXPECT_EQ(gFudgeLimit, 64);
    EXPECT_GT(gExtendLimit, 0);
    // Margin 0 is the left one and margin 1 the top. "abc" is no number and leaves the top margin
    // at its default of 2.54.
    EXPECT_EQ(gLeftPageMargins.margins[1], ParseBcd("2.54"));
    EXPECT_EQ(gRightPageMargins.margins[0], ParseBcd("2.00"));
    EXPECT_NE(std::string(gTemplatePath), file);
    EXPECT_NE(std::string(gTemplatePath).find("/Template"), std::string::npos);
}

// "ColorButton" makes the palette buttons' brush; the page icons start
// from the same colour, their numbers black on red or sky, else white.
TEST_F(AllSettingsTest, TheColoursMakeTheButtonBrushAndThePageIconColours)
{
    // A missing value and an empty one differ for the button: missing gives red, empty gives sky.
    // An empty icon colour takes over the button's colour, as with "0,0,255", which gives blue
    // icons. Blue is neither red nor sky, so their numbers become white; the stored "grey" for the
    // numbers still gives black.
    const struct
    {
        const char* what;
        const char* button; // null: no value stored
        const char* pageIcon;
        const char* pageNumber;
        win::COLORREF brush;
        win::COLORREF icon;
        win::COLORREF number;
    } cases[] = {
        {"nothing stored", nullptr, nullptr, nullptr, win::RGB(255, 0, 0), win::RGB(0, 255, 255),
         win::RGB(0, 0, 0)},
        {"an empty button colour is sky", "", "", "", win::RGB(0, 255, 255), win::RGB(0, 255, 255),
         win::RGB(0, 0, 0)},
        {"the icons follow the button", "0,0,255", "", "", win::RGB(0, 0, 255), win::RGB(0, 0, 255),
         win::RGB(255, 255, 255)},
        {"icons of their own", "grey", "red", "", win::RGB(128, 128, 128), win::RGB(255, 0, 0),
         win::RGB(0, 0, 0)},
        {"numbers are black unless white", "blue", "", "grey", win::RGB(0, 0, 255), win::RGB(0, 0, 255),
         win::RGB(0, 0, 0)},
        {"white numbers asked for", "red", "", "white", win::RGB(255, 0, 0), win::RGB(255, 0, 0),
         win::RGB(255, 255, 255)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        WriteSettingString("Options", "ColorButton", c.button);
        WriteSettingString("Options", "ColorPageIcon", c.pageIcon);
        WriteSettingString("Options", "ColorPageIconNumber", c.pageNumber);
        LoadAllSettings();
        ASSERT_NE(gPaletteButtonBrush, nullptr);
        win::LOGBRUSH brush;
        // GetObject returns the number of bytes it filled in, so this also proves that the handle
        // is a brush whose description is complete.
        ASSERT_EQ(win::GetObject(gPaletteButtonBrush, sizeof brush, &brush), static_cast<int>(sizeof brush));
        EXPECT_EQ(brush.lbStyle, win::BS_SOLID);
        EXPECT_EQ(brush.lbColor, c.brush);
        EXPECT_EQ(gButtonColor, c.brush);
        EXPECT_EQ(gPageIconColor, c.icon);
        EXPECT_EQ(gPageIconNumberColor, c.number);
    }
}

TEST_F(AllSettingsTest, SavedSettingsComeBackOnTheNextStart)
{
    LoadAllSettings();
    gHomeZoom = 9;
    // The array holds unsigned bytes, so -12 is kept as 0xF4. It is stored with its sign extended
    // to 32 bits, as 0xFFFFFFF4; a plain widening would give 0x000000F4.
    gVelocitySettings[5] = static_cast<std::uint8_t>(-12);
    std::snprintf(gCopyRightText, sizeof gCopyRightText, "%s", "(c) 2026");
    gQuickZoomSlots[2] = {7, 100, -20};
    gMajorInterpretation[3] = 1;
    SaveAllSettings();
    EXPECT_EQ(ReadSettingDword("Options", "KvMP", 0), 0xFFFFFFF4u);

    // Stands for the next start within the same process. Each global gets a value other than the
    // saved one, so a setting that is not loaded shows up.
    gHomeZoom = 6;
    gVelocitySettings[5] = 0;
    gCopyRightText[0] = '\0';
    gQuickZoomSlots[2] = {};
    ResetAccidentalInterpretation();
    LoadAllSettings();
    EXPECT_EQ(gHomeZoom, 9);
    EXPECT_EQ(static_cast<std::int8_t>(gVelocitySettings[5]), -12);
    EXPECT_STREQ(gCopyRightText, "(c) 2026");
    EXPECT_EQ(gQuickZoomSlots[2].zoom, 7);
    EXPECT_EQ(gQuickZoomSlots[2].second, -20);
    EXPECT_EQ(gMajorInterpretation[3], 1);
}

TEST(ColourNames, NamesNumbersAndEverythingElse)
{
    const struct
    {
        const char* text;
        win::COLORREF want;
    } cases[] = {
        {"Sky", win::RGB(0, 255, 255)},     {"GREY", win::RGB(128, 128, 128)},
        {"0,0,255", win::RGB(0, 0, 255)},   {"256,-1,300", win::RGB(0, 255, 44)},
        {"12", win::RGB(255, 0, 0)},        {"mauve", win::RGB(255, 0, 0)},
        {"", win::RGB(255, 0, 0)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseColorName(c.text), c.want);
    }
}
} // namespace

namespace
{
TEST(MeasurementUnits, ComeFromTheLocalesMeasurementSystem)
{
    {
        // The result 1 means metric units and 0 means inches.
        ScopedEnv all("LC_ALL", "C");
        EXPECT_EQ(SystemMeasurementUnits(), 1);
    }
    // The U.S. locale is compiled into a folder of the test's own, so the
    // result does not depend on the locales the machine has generated.
    char folder[] = "/tmp/velmora-locale-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::string made = std::string(folder) + "/en_US.UTF-8";
    const std::string command = "localedef -i en_US -f UTF-8 '" + made + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << "localedef (package locales) could not build en_US";
    // Asked in a child: the C library keeps a locale path it never frees
    // once LOCPATH is used, which the leak checker would report.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        ::setenv("LOCPATH", folder, 1);
        ::setenv("LC_ALL", "en_US.UTF-8", 1);
        ::_exit(SystemMeasurementUnits() == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // WIFEXITED is asked first, because the exit status has no meaning if a signal ended the
    // child.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a U.S. locale gives inches";
    std::filesystem::remove_all(folder);
}
} // namespace

namespace
{
TEST_F(AllSettingsTest, TheLanguageIsFoundWithoutRegardToCaseElseEnglish)
{
    // Without a dictionary library only the built-in English is offered.
    BindDictionary("NoSuchDictionary.DLL");
    EXPECT_EQ(gDictModule, nullptr);
    ASSERT_EQ(gLanguageCount, 1);
    EXPECT_STREQ(gLanguageNames[0], "English");

    // Two dictionary languages before English, as a bound library leaves them.
    std::snprintf(gLanguageNames[0], kLanguageTextSize, "Deutsch");
    std::snprintf(gLanguageNames[1], kLanguageTextSize, "Francais");
    std::snprintf(gLanguageNames[2], kLanguageTextSize, "English");
    gLanguageCount = 3;
    // English is last in the list, so an unknown or empty name must give index 2. A fallback to
    // the first entry would give 0 and be noticed.
    const struct
    {
        const char* stored;
        int want;
    } cases[] = {{"FRANCAIS", 1}, {"deutsch", 0}, {"Klingon", 2}, {"", 2}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.stored);
        WriteSettingString("Options", "Language", c.stored);
        LoadAllSettings();
        EXPECT_EQ(gCurrentLanguage, c.want);
    }
    // The last case left index 2 selected, which would lie outside a list of one language. Binding
    // again must shrink the list and move the selection back to 0.
    BindDictionary("NoSuchDictionary.DLL");
    EXPECT_EQ(gLanguageCount, 1);
    EXPECT_EQ(gCurrentLanguage, 0);
}
} // namespace

namespace
{
TEST_F(AllSettingsTest, QuickFontsAreReadAndWrittenBackInTheirOwnFormat)
{
    // The blank before the face name is dropped but the one after it is kept, hence "Arial " in
    // the checks below.
    WriteSettingString("Fonts", "QuickFont4", "Lyric, Arial ,4.00,bold,italic,0");
    WriteSettingString("Fonts", "QuickFont0", "Fret Symbols,Arial,9.00");
    WriteSettingString("Fonts", "QuickFont20", "UNUSED,Arial,1.00,underline");
    WriteSettingString("Fonts", "QuickFont21", "Mine,Arial,12.50");
    LoadAllSettings();
    const win::LOGFONTA& lyric = DefaultQuickFontLogFont(4);
    EXPECT_STREQ(lyric.lfFaceName, "Arial ");
    // The height is the size times 128, so 4.00 gives 512. In a LOGFONT a negative height asks for
    // the character height without the internal leading.
    EXPECT_EQ(lyric.lfHeight, -512);
    EXPECT_EQ(lyric.lfWeight, 800);
    EXPECT_EQ(lyric.lfItalic, 1);
    SaveQuickFontDefaults();
    // The save does not simply repeat the stored text. Slot 0 comes back with the name, face and
    // size of its default, "UNUSED" is written in lower case, and a closing 0 is added where it
    // was missing.
    const struct
    {
        const char* value;
        const char* want;
    } cases[] = {
        {"QuickFont4", "Lyric,Arial ,4.00,bold,italic,0"},
        {"QuickFont0", "Text,Times New Roman,2.00,0"},
        {"QuickFont20", "unused,Arial,1.00,underline,0"},
        {"QuickFont21", "Mine,Arial,12.50,0"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.value);
        char text[64];
        ReadSettingString("Fonts", c.value, "", text, sizeof text);
        EXPECT_STREQ(text, c.want);
    }
    // The quick fonts are global and not covered by TearDown, so no slot may keep a font from this
    // test.
    for (int slot = 0; slot < 64; ++slot)
        SetDefaultQuickFont(slot, nullptr);
}

TEST(QuickFontNames, DisplayNames)
{
    // A slot below zero or a null name gives "unused". A name that matches the slot's own apart
    // from case takes the built-in spelling, so "TITLE" in slot 12 becomes "Title", while "My
    // Title" stays as it is.
    const struct
    {
        int slot;
        const char* name;
        const char* want;
    } cases[] = {
        {-1, "Title", "unused"},     {5, nullptr, "unused"},   {12, "TITLE", "Title"},
        {12, "My Title", "My Title"}, {30, "Unused", "unused"}, {30, "Horns", "Horns"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.slot);
        EXPECT_STREQ(QuickFontDisplayName(c.slot, c.name), c.want);
    }
}

TEST_F(AllSettingsTest, MusicMetricsResetAndBecomeTheDefaults)
{
    DocumentSettings block = DocumentSettings::NewBlock();
    for (int i = 0; i < DocumentSettings::kMetrics; ++i)
    {
        // Values that no default has. After the reset they must be gone everywhere but in the
        // reserved metric, which the reset leaves alone.
        block.bcdMetrics[i] = 0x9999;
        block.fixedMetrics[i] = -7;
    }
    ResetMusicMetrics(block.bcdMetrics, block.fixedMetrics);
    const DocumentSettings defaults = DocumentSettings::NewBlock();
    EXPECT_EQ(block.bcdMetrics[0], defaults.bcdMetrics[0]);
    EXPECT_EQ(block.fixedMetrics[27], defaults.fixedMetrics[27]);
    EXPECT_EQ(block.bcdMetrics[DocumentSettings::kReservedMetric], 0x9999);
    EXPECT_EQ(block.fixedMetrics[DocumentSettings::kReservedMetric], -7);

    block.bcdMetrics[1] = 0x0600;
    // The two arrays get values that do not follow from each other, which shows that both are
    // stored and neither is computed from the other.
    block.fixedMetrics[1] = 77;
    StoreMusicMetricsDefaults(block.bcdMetrics, block.fixedMetrics);
    // Puts the built-in block back in memory, so the changed metrics can only return from the
    // store.
    gDefaultDocumentSettings = DocumentSettings::NewBlock();
    LoadAllSettings();
    EXPECT_EQ(gDefaultDocumentSettings.bcdMetrics[1], 0x0600);
    EXPECT_EQ(gDefaultDocumentSettings.fixedMetrics[1], 77);
}
} // namespace

namespace
{
TEST_F(AllSettingsTest, NewDocumentsTakeTheLoadedMasterPageMargins)
{
    WriteSettingString("Options", "LMarginLeft", "3.00");
    WriteSettingString("Options", "RMarginBottom", "0.50");
    LoadAllSettings();
    // The pool is not deleted directly; it is released through the document at the end of the
    // test.
    auto* pool = new DocumentPool();
    ScoreDocument* document = NewDocument(pool, DocumentSettings::NewBlock());
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->leftMasterPage.margin.margins[0], ParseBcd("3.00"));
    // The margin must also have reached the page rectangle, converted to units with the document's
    // own settings, and not just the list of margins.
    EXPECT_EQ(document->leftMasterPage.margin.rect.left,
              BcdCmToUnits(document->settings, ParseBcd("3.00"), true));
    EXPECT_EQ(document->rightMasterPage.margin.margins[3], ParseBcd("0.50"));
    // A margin without a stored value keeps its default next to one that was loaded.
    EXPECT_EQ(document->rightMasterPage.margin.margins[0], ParseBcd("1.91"));
    DestroyDocument(document);
    FreeDocumentPool(document);
}
} // namespace

namespace
{
TEST_F(AllSettingsTest, ADamagedStoreGivesTheDefaults)
{
    std::string junk = "REGEDIT4\n\n[HKEY_CURRENT_USER\\SOFTWARE\\VelmoraNotewerks\\Velmorax\\"
                       "CurrentVersion\\Options]\n\"SplitPoint\"=dword:zz\n\"HomeZoom\"=hex:01,0";
    // The factor 37 is odd, so the 256 turns produce every byte value exactly once, among them
    // zero bytes and line ends.
    for (int i = 0; i < 256; ++i)
        junk += static_cast<char>((i * 37) & 0xFF);
    std::ofstream(root_ / "config/velmora/HKEY_CURRENT_USER.reg", std::ios::binary) << junk;
    LoadAllSettings();
    EXPECT_EQ(gSplitPoint, 60);
    // The cut-off "HomeZoom" value runs into the junk bytes, so no exact number is expected, only
    // one that is not below the smallest zoom.
    EXPECT_GE(gHomeZoom, 5);
    EXPECT_TRUE(DocumentSettingsUsable(gDefaultDocumentSettings));
    EXPECT_STREQ(gChordTypeNames[4], "maj7");
}
} // namespace

TEST_F(AllSettingsTest, MalformedQuickZoomsLoadAsEmptySlots)
{
    // Filled with nines so that a slot which is skipped instead of emptied is noticed.
    for (QuickZoomSlot& s : gQuickZoomSlots)
        s = {9, 9, 9};
    // The value names count from 1 and the slots from 0, so "QZoom1" belongs to slot 0. A zoom of
    // 999 or a missing third number empties the whole slot. An origin that is too low is only
    // raised: -40000 becomes -30720 while the -28000 beside it stays.
    WriteSettingString("Options", "QZoom1", "999,1,2");
    WriteSettingString("Options", "QZoom2", "8,-40000,-28000");
    WriteSettingString("Options", "QZoom3", "6,1");
    WriteSettingString("Options", "QZoom4", "14,-29952,-26880");
    LoadAllSettings();
    EXPECT_EQ(gQuickZoomSlots[0].zoom, 0);
    EXPECT_EQ(gQuickZoomSlots[0].first, 0);
    EXPECT_EQ(gQuickZoomSlots[1].zoom, 8);
    EXPECT_EQ(gQuickZoomSlots[1].first, -30720) << "an origin never lies before the page's edge";
    EXPECT_EQ(gQuickZoomSlots[1].second, -28000);
    EXPECT_EQ(gQuickZoomSlots[2].zoom, 0);
    EXPECT_EQ(gQuickZoomSlots[2].second, 0);
    EXPECT_EQ(gQuickZoomSlots[3].zoom, 14);
    EXPECT_EQ(gQuickZoomSlots[3].first, -29952);
    EXPECT_EQ(gQuickZoomSlots[3].second, -26880);
    // The slots are global and not covered by the fixture, so they are left empty for later tests.
    for (QuickZoomSlot& s : gQuickZoomSlots)
        s = {};
}
