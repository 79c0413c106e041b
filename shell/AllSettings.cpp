/*
 * Moves the program's options between the settings store and the globals, the player (gPlayer) and
 * the default document block. LoadAllSettings runs the loaders in an order that matters, because
 * later ones use earlier results: the player takes the option globals, the document defaults take
 * the tempo, and other paths fall back on the score path. The player's device lists must be filled
 * before that, since ports and device options are checked against the device counts.
 * SaveAllSettings first collects the values the player holds and then writes; the smaller save
 * functions store one group at a time.
 */
#include "shell/AllSettings.h"
#include "view/Zoom.h"

#include "midi/RecordSettings.h"
#include "midi/MidiPlayer.h"
#include "midi/MidiMaps.h"
#include "midi/PlayerServices.h"
#include "model/BcdNumbers.h"
#include "model/DocumentSettings.h"
#include "model/NewScore.h"
#include "model/OpenFile.h"
#include "model/ScoreFile.h"
#include "notes/AccidentalInterpretation.h"
#include "render/MusicFonts.h"
#include "shell/DialogRunners.h"
#include "shell/Languages.h"
#include "shell/Options.h"
#include "shell/OptionsTable.h"
#include "shell/ProgramSettings.h"
#include "shell/SettingsStore.h"
#include "text/PageMarginObject.h"
#include "text/TextServices.h"
#include "view/ToolPalette.h"
#include "view/ViewServices.h"
#include "win/fonts.h"
#include "win/library.h"
#include "win/registry.h"
#include "win/window.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <langinfo.h>
#include <locale.h>
#include <string>
#include <strings.h>
#include <sys/stat.h>

char gChordTypeNames[kChordTypes][kChordTypeSize];
char gPickListDrives[kPickListDrivesSize] = "";
char gPatternPath[520] = "";
char gWavePath[kSettingsPathSize] = "";
char gChordPath[kSettingsPathSize] = "";
char gTemplatePath[kSettingsPathSize] = "";
char gLanguageName[kLanguageNameSize] = "English";
QuickZoomSlot gQuickZoomSlots[kQuickZoomSlots];
win::COLORREF gButtonColor = win::RGB(255, 0, 0);
win::COLORREF gPageIconColor = win::RGB(0, 255, 255);
win::COLORREF gPageIconNumberColor = win::RGB(0, 0, 0);

// "/opt/app/prog" gives "/opt/app". A path that fills the buffer may have been cut, so it is
// treated as empty, and a path without a slash gives ".", the current folder.
std::string ProgramFolder()
{
    char path[4096];
    const win::DWORD n = win::GetModuleFileName(nullptr, path, sizeof path);
    std::string folder(path, n < sizeof path ? n : 0);
    const std::size_t slash = folder.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : folder.substr(0, slash);
}

namespace
{
constexpr const char* kOptions = kOptionsSection;

// The order is that of gVelocitySettings and kVelocityDefaults. The channel volume must stay last,
// because SaveVelocities writes the last entry differently from the others.
constexpr const char* kVelocityNames[kVelocitySettingCount] = {
    "KvFFFF", "KvFFF", "KvFF", "KvF", "KvMF", "KvMP", "KvP", "KvPP", "KvPPP", "KvPPPP",
    "KvChannelVolume"};
// All but the last are signed offsets held in a byte: 0xF6 is -10, 0xEC is -20, down to 0xCE,
// which is -50. The last one, 80, is a plain level.
constexpr std::uint8_t kVelocityDefaults[kVelocitySettingCount] = {
    40, 30, 20, 10, 0, 0xF6, 0xEC, 0xE2, 0xD8, 0xCE, 80};

constexpr const char* kDefaultChordTypes[kChordTypes] = {
    " ",  "m",      "+5",       "7",  "maj7", "m7",  "dim7",   "7+5",
    "6",  "9",      "(sus4)",   "7(sus 4)",   "m6", "(add2)", "m7-5", "9-5"};

struct MarginValue
{
    const char* name;
    const char* fallback;
    // Selects gRightPageMargins when true and gLeftPageMargins when false.
    bool right;
    // Index in the frame's margins: left, top, right, bottom.
    int field;
};
// The two pages mirror each other: 1.27 is the default on the left side of the left page and on
// the right side of the right page, with 1.91 on the opposite sides.
constexpr MarginValue kMargins[8] = {
    {"LMarginTop", "2.54", false, 1},   {"LMarginLeft", "1.27", false, 0},
    {"LMarginRight", "1.91", false, 2}, {"LMarginBottom", "1.91", false, 3},
    {"RMarginTop", "2.54", true, 1},    {"RMarginLeft", "1.91", true, 0},
    {"RMarginRight", "1.27", true, 2},  {"RMarginBottom", "1.91", true, 3}};

constexpr const char* kAcciMajorDefault = "0,1,0,-1,0,0,1,0,-1,0,-1,0";
constexpr const char* kAcciMinorDefault = "0,1,0, 1,0,0,1,0, 1,0,-1,0";
// Names and defaults share one index, which LoadMetronomeSettings and SaveMetronomeValues also use
// by number, so a reordering has to be made in all of them.
constexpr const char* kMetronomeNames[5] = {"MetronomePatch", "MetronomeCH", "MetronomeBarKey",
                                            "MetronomeBeatKey", "MetronomeKv"};
constexpr std::uint8_t kMetronomeDefaults[5] = {0, 9, 76, 77, 80};
// The highest code stands for a size the user enters, which DocumentSettingsUsable then requires
// to be above zero.
constexpr std::uint8_t kMaxStaffSizeCode = 10;
constexpr std::uint8_t kLeastHomeZoomStep = 5;

void ReadText(const char* name, const char* fallback, char* buffer, std::size_t size)
{
    ReadSettingString(kOptions, name, fallback, buffer, size);
}

std::uint8_t ReadByte(const char* name, std::uint8_t fallback)
{
    // Keeps the low eight bits, so a number written by Widened comes back as the same byte:
    // 0xFFFFFFF6 reads as 0xF6. A stored 300 would read as 44.
    return static_cast<std::uint8_t>(ReadSettingDword(kOptions, name, fallback));
}

// A signed byte as a sign-extended number.
std::uint32_t Widened(std::uint8_t value)
{
    // 0xF6 becomes -10 and is stored as 0xFFFFFFF6, while 40 stays 40.
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int8_t>(value)));
}

// A text that does not fit is left out rather than cut.
void CopyWhole(char* out, std::size_t size, const char* text)
{
    const std::size_t n = std::strlen(text);
    if (n >= size)
        return;
    std::memcpy(out, text, n + 1);
}

// A link to a folder counts as a folder, because stat follows links. Null and empty text do not.
bool IsFolder(const char* path)
{
    struct stat st;
    return path && *path && ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// The player takes the options that are its own; saving reads them back.
void ApplyPlayerOptions()
{
    MidiPlayer& p = gPlayer;
    PlayerSettings& s = p.settings;
    p.allowStepEntry = gAllowStepEntry;
    p.followMusic = gFollowMusic;
    p.autoRewind = gAutoRewind;
    p.playMetronome = gPlayMetro;
    p.playCountdown = gPlayCountdown;
    s.recordMode = gRecordMode;
    p.syncPorts = gSyncPorts;
    p.thruPorts = gThruPorts;
    // A stored input port may belong to a device that is no longer connected; an index past the
    // current count falls back to device 0. The metronome's device is not set here but in
    // LoadPorts.
    p.stepEntryInput = gMidiStepInPort < p.inDeviceCount ? gMidiStepInPort : 0;
    s.recordInputDevice = gRecordPort < p.inDeviceCount ? gRecordPort : 0;
    s.syncInputDevice = gSyncInPort < p.inDeviceCount ? gSyncInPort : 0;
    s.recordCountdown = gRecordCountdown;
    s.recordStaff = gRecordStaff;
    s.splitStaff = gSplitStaff;
    s.splitKey = gSplitPoint;
    p.recordEcho = gRecordEcho;
    p.keepMidi = gKeepMIDI;
}

// The counterpart of ApplyPlayerOptions, with the metronome's device in addition. An option added
// there needs its line here too, or a change made in the player during the session is not carried
// back to its global.
void CollectPlayerOptions()
{
    const MidiPlayer& p = gPlayer;
    const PlayerSettings& s = p.settings;
    gAllowStepEntry = p.allowStepEntry;
    gFollowMusic = p.followMusic;
    gAutoRewind = p.autoRewind;
    gPlayMetro = p.playMetronome;
    gPlayCountdown = p.playCountdown;
    gRecordMode = s.recordMode;
    gSyncPorts = p.syncPorts;
    gThruPorts = p.thruPorts;
    gMidiStepInPort = p.stepEntryInput;
    gRecordPort = s.recordInputDevice;
    gMetronomePort = s.metronomeDevice;
    gSyncInPort = s.syncInputDevice;
    gRecordCountdown = s.recordCountdown;
    gRecordStaff = s.recordStaff;
    gSplitStaff = s.splitStaff;
    gSplitPoint = s.splitKey;
    gRecordEcho = p.recordEcho;
    gKeepMIDI = p.keepMidi;
}

void LoadVelocities()
{
    for (int i = 0; i < kVelocitySettingCount; ++i)
        gVelocitySettings[i] = static_cast<std::uint8_t>(
            ReadSettingDword(kOptions, kVelocityNames[i], kVelocityDefaults[i]));
}

void SaveVelocities()
{
    // The offsets are written sign-extended, so -10 is stored as 0xFFFFFFF6. The channel volume at
    // the end is written as the unsigned byte it is.
    for (int i = 0; i < kVelocitySettingCount; ++i)
        WriteSettingDword(kOptions, kVelocityNames[i],
                          i + 1 < kVelocitySettingCount ? Widened(gVelocitySettings[i])
                                                        : gVelocitySettings[i]);
}

void LoadDocumentDefaults()
{
    std::uint8_t stored[DocumentSettings::kSize] = {};
    const bool read =
        ReadSettingBinary(kOptions, "CDocument", stored, sizeof stored) == 0;
    DocumentSettings block = gDefaultDocumentSettings;
    if (read)
        block.Read(stored);
    // A stored block is taken as a whole or not at all: one value out of range brings back the
    // complete default block. Building that uses the player's tempo, so the tempo has to be loaded
    // before this runs.
    if (!read || !DocumentSettingsUsable(block))
        BuildDefaultDocumentSettings(&block);
    // The defaults and the copy being edited start out equal.
    gDefaultDocumentSettings = block;
    gEditDocumentSettings = block;
}

void LoadLanguage()
{
    ReadText("Language", "English", gLanguageName, sizeof gLanguageName);
    // This choice stands when the stored name matches no language: the last one in the list, or 0
    // when the list is empty. The comparison below ignores case.
    gCurrentLanguage = static_cast<std::uint8_t>(gLanguageCount ? gLanguageCount - 1 : 0);
    for (int i = 0; i < gLanguageCount; ++i)
        if (strcasecmp(gLanguageNames[i], gLanguageName) == 0)
        {
            gCurrentLanguage = static_cast<std::uint8_t>(i);
            break;
        }
}

void LoadQuickFonts()
{
    // Asked before anything is stored. Without a Fonts section each slot gets its built-in font,
    // and the whole set is then written out below.
    const bool hadFonts = SettingsSectionExists(kFontsSection);
    for (int slot = 0; slot < kQuickFontSlots; ++slot)
    {
        char name[32];
        char text[64];
        std::snprintf(name, sizeof name, "QuickFont%d", slot);
        ReadSettingString(kFontsSection, name, BuiltInQuickFontText(slot), text, sizeof text);
        SetDefaultQuickFont(slot, text);
    }
    if (!hadFonts)
        SaveQuickFontDefaults();
}

// Until LoadChordTypes has run, the name table holds empty strings, and BuiltInChordTypeName
// answers from the defaults instead.
bool gChordTypesRead = false;

void LoadChordTypes()
{
    gChordTypesRead = true;
    for (int i = 0; i < kChordTypes; ++i)
    {
        char name[32];
        std::snprintf(name, sizeof name, "ChordType_%d", i);
        ReadText(name, kDefaultChordTypes[i], gChordTypeNames[i], kChordTypeSize - 1);
    }
}

} // namespace

// Once the settings are loaded this returns the loaded name, not the built-in one. An index out of
// range gives an empty string. The pointer refers to a static table, so the caller must not free
// it, and a loaded name can change under it.
const char* BuiltInChordTypeName(int i)
{
    if (i < 0 || i >= kChordTypes)
        return "";
    return gChordTypesRead ? gChordTypeNames[i] : kDefaultChordTypes[i];
}

namespace
{
void SaveChordTypes()
{
    for (int i = 0; i < kChordTypes; ++i)
    {
        char name[32];
        std::snprintf(name, sizeof name, "ChordType_%d", i);
        WriteSettingString(kOptions, name, gChordTypeNames[i]);
    }
}


void LoadPaths()
{
    ReadText("WavePath", "", gWavePath, sizeof gWavePath);
    ReadText("ChordSymFilename", "VL Default", gChordSymFilename, sizeof gChordSymFilename);
    // This stored file name, in any case, is replaced by the default's name.
    if (strcasecmp(gChordSymFilename, "FRETWICK.CHD") == 0)
        std::snprintf(gChordSymFilename, sizeof gChordSymFilename, "VL Default");
    ReadText("ScorePath", "", gScorePath, sizeof gScorePath);
    ReadText("ChordPath", gScorePath, gChordPath, sizeof gChordPath);
    // The score path is the fallback for a missing value; this covers a value that is stored but
    // empty. The score path must therefore be read before the chord and MIDI map paths.
    if (!gChordPath[0])
        CopyWhole(gChordPath, sizeof gChordPath, gScorePath);
    ReadText("MidiMapPath", gScorePath, gMidiMapPath, sizeof gMidiMapPath);
    if (!gMidiMapPath[0])
        CopyWhole(gMidiMapPath, sizeof gMidiMapPath, gScorePath);
    ReadText("TemplatePath", "", gTemplatePath, sizeof gTemplatePath);
    // A stored folder that no longer exists is replaced by "Templates" beside the program, and
    // failing that by "Template". The second is kept without a check, so the path may still name a
    // folder that does not exist.
    if (!IsFolder(gTemplatePath))
    {
        const std::string program = ProgramFolder();
        std::snprintf(gTemplatePath, sizeof gTemplatePath, "%s/Templates", program.c_str());
        if (!IsFolder(gTemplatePath))
            std::snprintf(gTemplatePath, sizeof gTemplatePath, "%s/Template", program.c_str());
    }
}

void LoadPorts()
{
    MidiPlayer& p = gPlayer;
    for (int port = 0; port < kPlayerPorts; ++port)
        p.portMap[port] = 0;
    // Port 0 starts on the mapper device when there is any output. The other ports stay on 0
    // unless the stored list names a device for them.
    if (p.outDeviceCount > 0)
        p.portMap[0] = p.mapperIndex;
    const std::uint8_t portA = p.portMap[0];
    const std::uint8_t metronome = ReadByte("MetronomePort", portA);
    // A metronome port past the connected devices falls back to the device port 0 has at this
    // point, before the stored port list is applied.
    gMetronomePort = metronome < p.outDeviceCount ? metronome : portA;
    p.settings.metronomeDevice = gMetronomePort;
    char text[64];
    ReadText("PortDeviceIndex", "", text, sizeof text);
    int n[kPlayerPorts] = {};
    // The result counts the numbers read. With four devices "3,0,2" gives 3: port 0 takes device
    // 3, port 1 keeps its value because 0 is not accepted, and port 2 takes device 2. Empty text
    // gives a negative count, and the loop below does not run.
    const int read = std::sscanf(text, "%d,%d,%d,%d,%d,%d,%d,%d", &n[0], &n[1], &n[2], &n[3],
                                 &n[4], &n[5], &n[6], &n[7]);
    for (int port = 0; port < read; ++port)
        if (n[port] > 0 && n[port] < p.outDeviceCount)
            p.portMap[port] = static_cast<std::uint8_t>(n[port]);
}

bool SameIds(const win::MIDIOUTCAPSA& caps, int manufacturer, int product)
{
    return caps.wMid == manufacturer && caps.wPid == product;
}

// Pairs ("%d,%d") or triples of a device list, applied to every output
// device with those identifiers; stops at the first item that does not
// read or a missing comma.
template <typename Apply> void ApplyDeviceList(const char* name, int arity, Apply apply)
{
    char text[257];
    ReadText(name, "", text, sizeof text);
    const char* p = text;
    while (*p)
    {
        int v[3] = {};
        const int read = arity == 2 ? std::sscanf(p, "%d,%d", &v[0], &v[1])
                                    : std::sscanf(p, "%d,%d,%d", &v[0], &v[1], &v[2]);
        if (read < arity)
            return;
        // Device 0 is left out here as well as when the lists are saved.
        for (int d = 1; d < gPlayer.outDeviceCount; ++d)
            if (SameIds(gPlayer.outDevices[d].caps, v[0], v[1]))
                apply(gPlayer.outDevices[d], v[2]);
        // Steps over one item by its commas. For pairs, "1,2,3,4" moves on to "3,4"; after that
        // pair a second comma is missing, which ends the list.
        for (int comma = 0; comma < arity; ++comma)
        {
            p = std::strchr(p, ',');
            if (!p)
                return;
            ++p;
        }
    }
}

void LoadDeviceOptions()
{
    for (int d = 1; d < gPlayer.outDeviceCount; ++d)
    {
        MidiOutPort& device = gPlayer.outDevices[d];
        // The lists name the exceptions, so each device first gets the ordinary values. Note that
        // polyNote is on by default and its list turns it off, while the other lists turn
        // something on.
        device.playOffset = 0;
        device.patchOffsets = 0;
        device.polyNote = 1;
        device.cachePatches = 0;
    }
    ApplyDeviceList("MidiOutNoPolyNote", 2, [](MidiOutPort& d, int) { d.polyNote = 0; });
    ApplyDeviceList("MidiOutPatchOffsets", 2, [](MidiOutPort& d, int) { d.patchOffsets = 1; });
    ApplyDeviceList("MidiOutPlayOffsetMS", 3, [](MidiOutPort& d, int offset) {
        // The offset may be negative and is kept in an unsigned field: -20 is held as 0xFFEC, and
        // SaveMidiPortSettings converts it back to -20 for the text.
        d.playOffset = static_cast<std::uint16_t>(static_cast<std::int16_t>(offset));
    });
    ApplyDeviceList("MidiOutCachePatches", 2, [](MidiOutPort& d, int) { d.cachePatches = 1; });
}

// Folds the bytes of the name together with exclusive or: "AB" gives 0x41 ^ 0x42 = 3. The order of
// the letters does not count, so "BA" gives 3 too. The result is part of stored value names, and
// changing the calculation would make saved route maps impossible to find.
int NameChecksum(const char* name)
{
    int x = 0;
    for (const char* c = name; *c; ++c)
        x ^= static_cast<unsigned char>(*c);
    return x;
}

// Prefix "MidiInRouteMap", identifiers 1 and 2 and the name "AB" give "MidiInRouteMap_1_2_3". The
// checksum helps to tell apart devices that share their identifiers. Loading and saving must both
// build the name here.
std::string RouteMapValue(const char* prefix, int manufacturer, int product, const char* name)
{
    char value[96];
    std::snprintf(value, sizeof value, "%s_%d_%d_%d", prefix, manufacturer, product,
                  NameChecksum(name));
    return value;
}

// "%d,%s": whether the map is used, and its file; false without a comma.
bool ParseRouteMap(const char* text, std::uint8_t* useMap, char* file, std::size_t size)
{
    // "1,/maps/a.map" gives 1 and "/maps/a.map". The split is at the first comma, so the file name
    // may contain commas itself.
    const char* comma = std::strchr(text, ',');
    if (!comma)
        return false;
    *useMap = static_cast<std::uint8_t>(std::atoi(text));
    std::snprintf(file, size, "%s", comma + 1);
    return true;
}

void LoadRouteMaps()
{
    char text[260];
    for (int d = 1; d < gPlayer.outDeviceCount; ++d)
    {
        MidiOutPort& device = gPlayer.outDevices[d];
        ReadText(RouteMapValue("MidiOutRouteMap", device.caps.wMid, device.caps.wPid,
                               device.caps.szPname)
                     .c_str(),
                 "", text, sizeof text);
        // A device without a stored map yields empty text, which has no comma, and its fields then
        // stay as they were.
        ParseRouteMap(text, &device.useMap, device.mapFile, sizeof device.mapFile);
    }
    for (int d = 0; d < gPlayer.inDeviceCount; ++d)
    {
        MidiInPort& device = gPlayer.inDevices[d];
        ReadText(RouteMapValue("MidiInRouteMap", device.caps.wMid, device.caps.wPid, device.caps.szPname)
                     .c_str(),
                 "", text, sizeof text);
        ParseRouteMap(text, &device.useMap, device.mapFile, sizeof device.mapFile);
    }
}

void LoadQuickZooms()
{
    for (int i = 0; i < kQuickZoomSlots; ++i)
    {
        char name[] = "QZoom0";
        // Slot 0 is stored as "QZoom1". The name has room for one digit, so this scheme reaches
        // nine slots at most; SaveAllSettings builds the same names.
        name[5] = static_cast<char>('1' + i);
        char text[64];
        ReadText(name, "", text, sizeof text);
        // A malformed value leaves an empty slot.
        ParseQuickZoom(text, &gQuickZoomSlots[i]);
    }
}

void LoadAccidentals()
{
    char major[64];
    char minor[64];
    ReadText("AcciMajorDefault", kAcciMajorDefault, major, sizeof major);
    ReadText("AcciMinorDefault", kAcciMinorDefault, minor, sizeof minor);
    LoadAccidentalInterpretation(major, minor);
}

// The palette buttons' brush is made here; the page icons' brush is made
// from these colours at start-up (CreatePageIconFonts).
// Bitmap 4 of the owner-drawn note-head pictures is loaded once, by the
// dialog that draws them, on first use.
void LoadColours()
{
    char text[64];
    ReadText("ColorButton", "red", text, sizeof text);
    // A missing value gives red through the fallback, while a value stored as empty gives sky.
    gButtonColor = text[0] ? ParseColorName(text) : ParseColorName("sky");
    // Loading again would leak the earlier brush if it were not deleted before the new one is
    // made.
    if (gPaletteButtonBrush)
        win::DeleteObject(gPaletteButtonBrush);
    gPaletteButtonBrush = win::CreateSolidBrush(gButtonColor);
    // The button colour remains for the page icons when their own value is stored empty; when it
    // is missing they become sky.
    gPageIconColor = gButtonColor;
    ReadText("ColorPageIcon", "sky", text, sizeof text);
    if (text[0])
        gPageIconColor = ParseColorName(text);
    const bool redOrSky =
        gPageIconColor == win::RGB(255, 0, 0) || gPageIconColor == win::RGB(0, 255, 255);
    // The default is black numbers on red or sky and white ones on any other colour, so this has
    // to follow the final choice of the icon colour.
    gPageIconNumberColor = redOrSky ? win::RGB(0, 0, 0) : win::RGB(255, 255, 255);
    ReadText("ColorPageIconNumber", "", text, sizeof text);
    if (text[0])
        gPageIconNumberColor = ParseColorName(text);
    // The numbers end up either white or black: a stored "grey", for example, is turned into
    // black.
    if (gPageIconNumberColor != win::RGB(255, 255, 255))
        gPageIconNumberColor = win::RGB(0, 0, 0);
}

// Writes the complete block, so a caller that changed one field also stores whatever else has
// changed in the defaults since the last save.
void SaveDocumentBlock()
{
    std::uint8_t block[DocumentSettings::kSize] = {};
    gDefaultDocumentSettings.Write(block);
    WriteSettingBinary(kOptions, "CDocument", block, sizeof block);
}

void SaveMetronomeValues()
{
    const PlayerSettings& s = gPlayer.settings;
    const std::uint8_t values[5] = {s.metronomePatch, s.metronomeChannel, s.barClickKey,
                                    s.beatClickKey, s.metronomeVelocity};
    // The patch number is written as it is and the others sign-extended. Values up to 127, the
    // most that loading lets through, are the same either way.
    for (int i = 0; i < 5; ++i)
        WriteSettingDword(kOptions, kMetronomeNames[i], i == 0 ? values[i] : Widened(values[i]));
    WriteSettingDword(kOptions, "Tempo", gPlayer.tempoQuarters);
    gDefaultDocumentSettings.tempo = static_cast<std::uint16_t>(gPlayer.tempoQuarters);
}

void SaveTexts()
{
    WriteSettingString(kOptions, "CopyRight", gCopyRightText);
    WriteSettingString(kOptions, "TemplatePath", gTemplatePath);
    WriteSettingString(kOptions, "ScorePath", gScorePath);
    WriteSettingString(kOptions, "WavePath", gWavePath);
    WriteSettingString(kOptions, "ChordPath", gChordPath);
    WriteSettingString(kOptions, "MidiMapPath", gMidiMapPath);
    WriteSettingString(kOptions, "ChordSymFilename", gChordSymFilename);
}
} // namespace

// Accepts a name in any case or three decimal numbers; null and text that is neither give red.
win::COLORREF ParseColorName(const char* text)
{
    struct Named
    {
        const char* name;
        win::COLORREF colour;
    };
    static constexpr Named kNames[] = {
        {"red", win::RGB(255, 0, 0)},       {"green", win::RGB(0, 255, 0)},
        {"blue", win::RGB(0, 0, 255)},      {"black", win::RGB(0, 0, 0)},
        {"grey", win::RGB(128, 128, 128)},  {"sky", win::RGB(0, 255, 255)},
        {"white", win::RGB(255, 255, 255)}};
    if (!text)
        return win::RGB(255, 0, 0);
    for (const Named& n : kNames)
        if (strcasecmp(text, n.name) == 0)
            return n.colour;
    // Both a digit and a comma are needed to be read as numbers. Each number keeps its low eight
    // bits, so "300,0,16" gives 44, 0, 16, and a number left out counts as 0.
    if (std::strpbrk(text, "0123456789") && std::strchr(text, ','))
    {
        int rgb[3] = {};
        std::sscanf(text, "%d,%d,%d", &rgb[0], &rgb[1], &rgb[2]);
        return win::RGB(static_cast<win::BYTE>(rgb[0] & 0xFF), static_cast<win::BYTE>(rgb[1] & 0xFF),
                        static_cast<win::BYTE>(rgb[2] & 0xFF));
    }
    return win::RGB(255, 0, 0);
}

bool DocumentSettingsUsable(const DocumentSettings& s)
{
    // The lower limits matter as much as the upper ones: a count, spacing or interval of zero is
    // refused. The entered staff size is looked at when the size code is the highest one and
    // ignored for the codes below it.
    return s.newStaffCount >= 1 && s.newStaffCount <= kMaxStaves && s.measuresPerSystem >= 1 &&
           s.measuresPerSystem <= DocumentSettings::kMaxMeasuresPerSystem &&
           s.systemsPerPage >= 1 && s.systemsPerPage <= DocumentSettings::kMaxSystemsPerPage &&
           s.staffSpacing >= 1 && s.fixedMetrics[0] >= 1 && s.staffSizeCode <= kMaxStaffSizeCode &&
           (s.orientation == 1 || s.orientation == 2) && s.staffCount <= kMaxStaves &&
           s.numberFontSlot < kQuickFontSlots && s.numberingInterval >= 1 &&
           s.staffDistanceShift <= kMaxStaffDistanceShift &&
           (s.staffSizeCode < kMaxStaffSizeCode || BcdToFixed128(s.userStaffSizeBcd) > 0);
}

// Besides filling the block this changes global state: it turns the countdown and the metronome
// options off and raises gVLVersion to at least 3.
void BuildDefaultDocumentSettings(DocumentSettings* s)
{
    *s = DocumentSettings::NewBlock();
    const std::uint32_t showChange = ReadSettingDword(kOptions, "MeasureNumberShowChange", 1);
    // Replaces bit 0 of the style with the stored choice and leaves the other bits as the new
    // block has them.
    s->numberingStyle = static_cast<std::uint8_t>((s->numberingStyle & ~1u) | (showChange & 1u));
    gPlayCountdown = 0;
    gPlayMetro = 0;
    if (gVLVersion < 3)
        gVLVersion = 3;
    // Uses the player's tempo, or 120 while that is still zero.
    s->tempo = static_cast<std::uint16_t>(gPlayer.tempoQuarters ? gPlayer.tempoQuarters : 120);
    // The counts describe one system on one page: as many staves as a new score gets, and the
    // measures of a single system.
    s->staffCount = s->newStaffCount;
    s->measureCount = s->measuresPerSystem;
    s->pageCount = 1;
}

void ResetMusicMetrics(std::uint16_t bcd[28], std::int16_t fixed[28])
{
    const DocumentSettings defaults = DocumentSettings::NewBlock();
    for (int i = 0; i < DocumentSettings::kMetrics; ++i)
    {
        // The reserved entry is not reset; the caller's arrays keep what they hold there.
        if (i == DocumentSettings::kReservedMetric)
            continue;
        bcd[i] = defaults.bcdMetrics[i];
        fixed[i] = defaults.fixedMetrics[i];
    }
}

void StoreMusicMetricsDefaults(const std::uint16_t bcd[28], const std::int16_t fixed[28])
{
    // The size has to come from the destination, because an array parameter is really a pointer.
    // Both arrays must hold the full set of metrics, including the reserved entry.
    std::memcpy(gDefaultDocumentSettings.bcdMetrics, bcd, sizeof gDefaultDocumentSettings.bcdMetrics);
    std::memcpy(gDefaultDocumentSettings.fixedMetrics, fixed,
                sizeof gDefaultDocumentSettings.fixedMetrics);
    SaveDocumentBlock();
}

std::uint8_t gSystemUnits = 0;

std::uint8_t SystemMeasurementUnits()
{
    // Reads the measurement category of the user's environment into a separate locale object,
    // which leaves the locale of the process alone. When that fails, metric is assumed.
    locale_t locale = ::newlocale(LC_MEASUREMENT_MASK, "", static_cast<locale_t>(nullptr));
    if (!locale)
        return 1;
    // For this item the C library returns a pointer to a single byte holding a number, not to
    // text, hence the comparison with 2 and not with the character '2'. The data belongs to the
    // locale and must be used before that is freed.
    const char* system = ::nl_langinfo_l(_NL_MEASUREMENT_MEASUREMENT, locale);
    // 1 metric, 2 U.S.
    const bool us = system && system[0] == 2;
    ::freelocale(locale);
    // Units are 0 for U.S. and 1 for metric, unlike the numbers of the C library.
    return us ? 0 : 1;
}

void LoadMasterPageMargins()
{
    for (const MarginValue& m : kMargins)
    {
        char text[64];
        ReadText(m.name, m.fallback, text, sizeof text);
        // Text that is not a number of the expected form counts as 0, and 0 is replaced by the
        // margin's default. A stored top margin of zero therefore comes back as 2.54.
        std::uint16_t bcd = IsBcdText(text, 2) ? ParseBcd(text) : 0;
        if (bcd == 0)
            bcd = ParseBcd(m.fallback);
        (m.right ? gRightPageMargins : gLeftPageMargins).margins[m.field] = bcd;
    }
}

// SaveAllSettings does not include the margins, so code that changes them has to call this itself.
void SaveMasterPageMargins()
{
    for (const MarginValue& m : kMargins)
    {
        char text[32];
        const std::int32_t value = (m.right ? gRightPageMargins : gLeftPageMargins).margins[m.field];
        FormatBcd(static_cast<std::uint16_t>(value), text, sizeof text);
        WriteSettingString(kOptions, m.name, text);
    }
}

void LoadMetronomeSettings()
{
    PlayerSettings& s = gPlayer.settings;
    // Each value goes into a MIDI byte: a channel past 15 or a data byte
    // past 127 would be another status.
    const auto limited = [](int i, std::uint32_t most) {
        // The comparison is unsigned and comes before the cut to a byte: a channel stored as 200
        // becomes 15, and a sign-extended negative number becomes the maximum instead of wrapping
        // round.
        return static_cast<std::uint8_t>(
            std::min<std::uint32_t>(ReadSettingDword(kOptions, kMetronomeNames[i], kMetronomeDefaults[i]), most));
    };
    s.metronomePatch = limited(0, 127);
    s.metronomeChannel = limited(1, 15);
    s.barClickKey = limited(2, 127);
    s.beatClickKey = limited(3, 127);
    s.metronomeVelocity = limited(4, 127);
    s.recordMetronome = ReadByte("RecordMetro", 1);
    // The metronome starts switched off, whatever the recording option says.
    s.metronomeOn = 0;
}

void SaveMetronomeSettings()
{
    SaveMetronomeValues();
}

void SaveVelocityTable()
{
    SaveVelocities();
    SaveDocumentBlock();
}

void SaveDocumentDefaults()
{
    SaveDocumentBlock();
}

void SaveHomeZoom()
{
    WriteSettingDword(kOptions, "HomeZoom", gHomeZoom);
}

void SavePickListOptions()
{
    WriteSettingString(kOptions, "PickListDrives", gPickListDrives);
    WriteSettingDword(kOptions, "LoadLastFile", gLoadLastFile);
    WriteSettingDword(kOptions, "PickListEntries", gPickListEntries);
}

void SaveMidiPortSettings()
{
    const MidiPlayer& p = gPlayer;
    char ports[64];
    // Written in the form LoadPorts scans, with one device index for each of the eight ports. An
    // index of 0 is not applied on reading, so such a port keeps its starting device.
    std::snprintf(ports, sizeof ports, "%d,%d,%d,%d,%d,%d,%d,%d", p.PortDevice(0), p.PortDevice(1),
                  p.PortDevice(2), p.PortDevice(3), p.PortDevice(4), p.PortDevice(5),
                  p.PortDevice(6), p.PortDevice(7));
    WriteSettingString(kOptions, "PortDeviceIndex", ports);
    WriteSettingDword(kOptions, "MidiStepInPort", p.stepEntryInput);
    WriteSettingDword(kOptions, "RecordPort", p.settings.recordInputDevice);
    WriteSettingDword(kOptions, "MetronomePort", p.settings.metronomeDevice);
    std::string noPoly, patchOffsets, cache, offsets;
    auto append = [](std::string& list, const std::string& item) {
        if (!list.empty())
            list += ',';
        list += item;
    };
    // Lists the devices that differ from the defaults LoadDeviceOptions sets. Two devices with
    // identifiers 1,2 and 3,4 give "1,2,3,4"; there is no other mark between items, so the reader
    // has to know how many numbers belong to one.
    for (int d = 1; d < p.outDeviceCount; ++d)
    {
        const MidiOutPort& device = p.outDevices[d];
        const std::string ids =
            std::to_string(device.caps.wMid) + ',' + std::to_string(device.caps.wPid);
        if (!device.polyNote)
            append(noPoly, ids);
        if (device.patchOffsets)
            append(patchOffsets, ids);
        if (device.cachePatches)
            append(cache, ids);
        if (device.playOffset)
            append(offsets, ids + ',' +
                                std::to_string(static_cast<std::int16_t>(device.playOffset)));
    }
    // The lists are written even when empty. Otherwise an option switched off on its last device
    // would come back from the old list at the next start.
    WriteSettingString(kOptions, "MidiOutNoPolyNote", noPoly.c_str());
    WriteSettingString(kOptions, "MidiOutPatchOffsets", patchOffsets.c_str());
    WriteSettingString(kOptions, "MidiOutCachePatches", cache.c_str());
    WriteSettingString(kOptions, "MidiOutPlayOffsetMS", offsets.c_str());
    for (int d = 1; d < p.outDeviceCount; ++d)
    {
        const MidiOutPort& device = p.outDevices[d];
        if (!device.mapFile[0])
            continue;
        // The flag, a comma and the file, as ParseRouteMap takes them apart.
        const std::string value = std::to_string(device.useMap) + ',' + device.mapFile;
        WriteSettingString(kOptions,
                           RouteMapValue("MidiOutRouteMap", device.caps.wMid, device.caps.wPid,
                                         device.caps.szPname)
                               .c_str(),
                           value.c_str());
    }
    for (int d = 0; d < p.inDeviceCount; ++d)
    {
        const MidiInPort& device = p.inDevices[d];
        if (!device.mapFile[0])
            continue;
        const std::string value = std::to_string(device.useMap) + ',' + device.mapFile;
        WriteSettingString(kOptions,
                           RouteMapValue("MidiInRouteMap", device.caps.wMid, device.caps.wPid, device.caps.szPname)
                               .c_str(),
                           value.c_str());
    }
}

void SaveQuickFontDefaults()
{
    for (int slot = 0; slot < kQuickFontSlots; ++slot)
    {
        const win::LOGFONTA& font = DefaultQuickFontLogFont(slot);
        char size[32];
        FormatFixed128Aligned(font.lfHeight, size, sizeof size, 0);
        std::string attributes;
        // The weight is reduced to bold or not: 700 is stored as bold, 400 as nothing, and the
        // exact number is not kept.
        if (font.lfWeight > 550)
            attributes += ",bold";
        if (font.lfItalic)
            attributes += ",italic";
        if (font.lfUnderline)
            attributes += ",underline";
        char text[128];
        // Each attribute brings its own leading comma, so a plain font has no empty field between
        // size and character set: the text ends in "size,0" for a plain font with set 0 and in
        // "size,bold,italic,0" for a bold italic one.
        std::snprintf(text, sizeof text, "%s,%s,%s%s,%d",
                      QuickFontStoredName(slot, DefaultQuickFontName(slot)), font.lfFaceName, size,
                      attributes.c_str(), font.lfCharSet);
        char name[32];
        std::snprintf(name, sizeof name, "QuickFont%d", slot);
        WriteSettingString(kFontsSection, name, text);
    }
}

// Holds the state to start with. At the end of a session SaveAllSettings stores the state of the
// frame window itself, not this value.
std::uint8_t gStartMaximized = 1;

int FrameShowCommand()
{
    return gStartMaximized ? win::SW_SHOWMAXIMIZED : win::SW_SHOWNORMAL;
}

void LoadAllSettings()
{
    // Hundreds of values: the store is looked at on the disk once.
    const win::RegistryReadBatch batch;
    // Decided before the loaders run, since LoadQuickFonts may already write to the store. One
    // missing section of the two is enough.
    const bool firstStart =
        !SettingsSectionExists(kOptionsSection) || !SettingsSectionExists(kToolbarSection);
    LoadOptionsTable();
    // Copies the option globals into the player, so they must have their loaded values by now.
    ApplyPlayerOptions();
    // Has to come before LoadDocumentDefaults, which takes this tempo when it builds a new block.
    // The limits also keep out a stored zero or an absurdly large number as far as they reach.
    gPlayer.tempoQuarters = std::clamp<std::uint32_t>(ReadSettingDword(kOptions, "Tempo", 120), kLeastSettingTempo, kMostSettingTempo);
    LoadVelocities();
    LoadDocumentDefaults();
    ReadText("PatternPath", "", gPatternPath, sizeof gPatternPath);
    LoadLanguage();
    LoadQuickFonts();
    LoadChordTypes();
    gSystemUnits = SystemMeasurementUnits();
    gUserUnits = gSystemUnits;
    LoadMasterPageMargins();
    DeriveTranscriptionLimits();
    // No drive letters here: the recent-file list keeps its files wherever
    // they are, so the list of drives stays empty.
    ReadText("PickListDrives", "", gPickListDrives, sizeof gPickListDrives);
    ReadText("CopyRight", "", gCopyRightText, sizeof gCopyRightText);
    gAutoReformat = 1;
    LoadPaths();
    // A smaller stored step is raised to the least one allowed.
    if (gHomeZoom < kLeastHomeZoomStep)
        gHomeZoom = kLeastHomeZoomStep;
    LoadPorts();
    // Step entry needs an input device. The player's copy is cleared along with the global,
    // because CollectPlayerOptions would otherwise bring the old value back when saving.
    if (gPlayer.inDeviceCount == 0)
        gAllowStepEntry = gPlayer.allowStepEntry = 0;
    LoadDeviceOptions();
    LoadRouteMaps();
    LoadQuickZooms();
    LoadAccidentals();
    LoadColours();
    ReadSettingString(kFontsSection, "MusicFontName", "Tremola", gMusicFontName,
                      sizeof gMusicFontName);
    gStartMaximized = ReadSettingDword(kOptions, "StartMaximized", 1) != 0 ? 1 : 0;
    // Comes last so that these groups are written with the values just loaded, defaults included.
    if (firstStart)
    {
        SaveDocumentBlock();
        SavePickListOptions();
        SaveChordTypes();
        SaveMidiPortSettings();
    }
}

void SaveAllSettings()
{
    // Must come before the writing below: the player holds the current values of its options, and
    // the globals may still have those from the start of the session.
    CollectPlayerOptions();
    SaveVelocities();
    SaveDocumentBlock();
    SaveMidiPortSettings();
    SavePickListOptions();
    SaveOptionsTable();
    SaveDocumentBlock();
    for (int i = 0; i < kQuickZoomSlots; ++i)
    {
        char name[] = "QZoom0";
        name[5] = static_cast<char>('1' + i);
        char text[64];
        std::snprintf(text, sizeof text, "%d,%d,%d", gQuickZoomSlots[i].zoom,
                      gQuickZoomSlots[i].first, gQuickZoomSlots[i].second);
        WriteSettingString(kOptions, name, text);
    }
    WriteSettingString(kOptions, "PatternPath", gPatternPath);
    // Without a language list the index has nothing to point to, so the name read at the start is
    // written back unchanged.
    WriteSettingString(kOptions, "Language",
                       gLanguageCount ? gLanguageNames[gCurrentLanguage] : gLanguageName);
    char text[64];
    // When the interpretation cannot be put into text, the value already in the store is left
    // alone.
    if (FormatInterpretation(gMajorInterpretation, text, sizeof text))
        WriteSettingString(kOptions, "AcciMajorDefault", text);
    if (FormatInterpretation(gMinorInterpretation, text, sizeof text))
        WriteSettingString(kOptions, "AcciMinorDefault", text);
    // A frame window that was never made or is already destroyed counts as not maximised, so this
    // should run while the window still exists.
    const bool maximised = gFrameWindow != nullptr && win::IsWindow(gFrameWindow) && win::IsZoomed(gFrameWindow);
    WriteSettingDword(kOptions, "StartMaximized", maximised ? 1 : 0);
    SaveMetronomeValues();
    SaveTexts();
}
