/*
 * Moves the player's settings between gPlayer and an open registry key. Single values are numbers
 * with a fallback each; port and device lists are comma-separated text that Numbers splits.
 * Per-device entries are matched by manufacturer and product id rather than by index, so they
 * still find their device when the enumeration order changes. Loading resets the device flags and
 * offsets before applying the lists, because saving writes only the devices that differ from the
 * default.
 */
#include "midi/PlayerOptions.h"

#include "midi/MidiPlayer.h"
#include "midi/RecordSettings.h"
#include "win/registry.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Leaves value untouched on failure. A value of another type or size counts as missing, so the
// caller's fallback applies.
bool ReadDword(win::HKEY key, const char* name, win::DWORD& value)
{
    win::DWORD type = 0;
    win::DWORD data = 0;
    win::DWORD size = sizeof data;
    if (win::RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<win::BYTE*>(&data), &size) != 0 ||
        type != win::REG_DWORD || size != sizeof data)
        return false;
    value = data;
    return true;
}

std::uint8_t ByteOption(win::HKEY key, const char* name, std::uint8_t fallback)
{
    win::DWORD value = 0;
    // Only the low byte survives: a stored 256 reads as 0.
    return ReadDword(key, name, value) ? static_cast<std::uint8_t>(value) : fallback;
}

bool ReadText(win::HKEY key, const char* name, std::string& text)
{
    win::DWORD type = 0;
    win::DWORD size = 0;
    // With no buffer the call reports just the type and the size in bytes, which the second call
    // needs.
    if (win::RegQueryValueEx(key, name, nullptr, &type, nullptr, &size) != 0 || type != win::REG_SZ)
        return false;
    // The extra zero byte ends the string even when the registry holds it without a terminator.
    std::vector<char> buffer(size + 1, '\0');
    if (win::RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<win::BYTE*>(buffer.data()), &size) != 0)
        return false;
    text.assign(buffer.data());
    return true;
}

// The numbers of a comma-separated list; parsing stops at the first item
// that is not a number.
std::vector<long> Numbers(const std::string& text)
{
    std::vector<long> numbers;
    const char* p = text.c_str();
    while (*p) {
        char* end = nullptr;
        const long n = std::strtol(p, &end, 10);
        // strtol leaves end at p when it finds no digits. The numbers read so far are kept:
        // "1,2,x,4" gives 1 and 2.
        if (end == p)
            break;
        numbers.push_back(n);
        p = end;
        // Spaces before a comma are skipped here; those after it are skipped by strtol. A trailing
        // comma simply leads to the end of the text.
        while (*p == ' ')
            ++p;
        if (*p != ',')
            break;
        ++p;
    }
    return numbers;
}

void WriteDword(win::HKEY key, const char* name, win::DWORD value)
{
    win::RegSetValueEx(key, name, 0, win::REG_DWORD, reinterpret_cast<const win::BYTE*>(&value), sizeof value);
}

void WriteText(win::HKEY key, const char* name, const std::string& text)
{
    // The stored size of a REG_SZ value includes the terminating zero.
    win::RegSetValueEx(key, name, 0, win::REG_SZ, reinterpret_cast<const win::BYTE*>(text.c_str()),
                       static_cast<win::DWORD>(text.size() + 1));
}

bool SameDevice(const MidiOutPort& device, long mid, long pid)
{
    // Two units of the same model match alike, so a list entry applies to both.
    return device.caps.wMid == mid && device.caps.wPid == pid;
}

// Folds the name's bytes into one number that helps tell apart devices sharing both ids. The order
// of the characters does not count: "AB" and "BA" both give 65 ^ 66 = 3.
int NameXor(const char* name)
{
    int x = 0;
    for (const char* p = name; *p; ++p)
        x ^= static_cast<unsigned char>(*p);
    return x;
}

// Ids 1 and 2 with the name "AB" and the prefix "MidiOutRouteMap" give "MidiOutRouteMap_1_2_3".
// Loading and saving must build the name the same way, or a stored map is not found again.
std::string RouteMapName(const char* prefix, const MidiOutPort& device)
{
    char name[64];
    std::snprintf(name, sizeof name, "%s_%d_%d_%d", prefix, device.caps.wMid, device.caps.wPid,
                  NameXor(device.caps.szPname));
    return name;
}

using DeviceFlag = std::uint8_t MidiOutPort::*;

// Sets the flag on the listed devices and leaves the others alone, so the caller must first give
// every device the opposite value. The list holds id pairs; an odd number at its end is ignored.
void LoadDeviceFlag(win::HKEY key, const char* name, DeviceFlag flag, std::uint8_t value)
{
    std::string text;
    if (!ReadText(key, name, text))
        return;
    const std::vector<long> n = Numbers(text);
    for (std::size_t i = 0; i + 1 < n.size(); i += 2)
        for (int d = 1; d < gPlayer.outDeviceCount; ++d)
            if (SameDevice(gPlayer.outDevices[d], n[i], n[i + 1]))
                gPlayer.outDevices[d].*flag = value;
}

// Lists the devices whose flag equals value. The text is written even when no device qualifies,
// which replaces an earlier list.
void SaveDeviceFlag(win::HKEY key, const char* name, DeviceFlag flag, std::uint8_t value)
{
    std::string text;
    for (int d = 1; d < gPlayer.outDeviceCount; ++d) {
        const MidiOutPort& device = gPlayer.outDevices[d];
        if (device.*flag != value)
            continue;
        if (!text.empty())
            text += ',';
        text += std::to_string(device.caps.wMid) + ',' + std::to_string(device.caps.wPid);
    }
    WriteText(key, name, text);
}

void LoadPortMap(win::HKEY key)
{
    // Port 0 starts on the mapper and the other ports on device 0. An entry that is out of range
    // keeps that default: "2,9,1" with three devices sets port 0 to 2, leaves port 1 at 0 and sets
    // port 2 to 1.
    gPlayer.portMap[0] = gPlayer.mapperIndex;
    for (int p = 1; p < kPlayerPorts; ++p)
        gPlayer.portMap[p] = 0;
    std::string text;
    if (!ReadText(key, "PortDeviceIndex", text))
        return;
    const std::vector<long> n = Numbers(text);
    for (std::size_t p = 0; p < n.size() && p < kPlayerPorts; ++p)
        if (n[p] >= 1 && n[p] < gPlayer.outDeviceCount)
            gPlayer.portMap[p] = static_cast<std::uint8_t>(n[p]);
}

// An input index beyond the inputs found is input 0.
std::uint8_t InputIndex(std::uint8_t index)
{
    return index < gPlayer.inDeviceCount ? index : 0;
}

} // namespace

void LoadPlayerOptions(win::HKEY key)
{
    MidiPlayer& p = gPlayer;
    PlayerSettings& s = p.settings;
    // Comes first because the metronome below falls back to the device of port 0.
    LoadPortMap(key);

    p.allowStepEntry = ByteOption(key, "AllowStepEntry", 1);
    // Step entry needs an input device, so it is off without one whatever was stored.
    if (p.inDeviceCount == 0)
        p.allowStepEntry = 0;
    p.followMusic = ByteOption(key, "FollowMusic", 1);
    p.autoRewind = ByteOption(key, "AutoRewind", 1);
    p.playMetronome = ByteOption(key, "PlayMetro", 0);
    p.playCountdown = ByteOption(key, "PlayCountdown", 0);
    s.recordMode = ByteOption(key, "RecordMode", 1);
    p.syncPorts = ByteOption(key, "SyncPorts", 1);
    p.thruPorts = ByteOption(key, "ThruPorts", 1);
    p.stepEntryInput = ByteOption(key, "MidiStepInPort", 0);
    p.stepEntryInput = InputIndex(ByteOption(key, "MidiStepInIndex", 0));
    s.recordInputDevice = InputIndex(ByteOption(key, "RecordPort", 0));
    const std::uint8_t portA = p.portMap[0];
    const std::uint8_t metronome = ByteOption(key, "MetronomePort", portA);
    // Index 0 is refused like one past the end; both give the device of port 0.
    s.metronomeDevice = metronome >= 1 && metronome < p.outDeviceCount ? metronome : portA;
    s.syncInputDevice = InputIndex(ByteOption(key, "SyncInPort", 0));
    s.recordCountdown = ByteOption(key, "RecordCountdown", 1);
    s.recordStaff = ByteOption(key, "RecordStaff", 1);
    s.splitStaff = ByteOption(key, "SplitStaff", 2);
    s.splitKey = ByteOption(key, "SplitPoint", 60);
    p.recordEcho = ByteOption(key, "RecordEcho", 1);
    p.keepMidi = ByteOption(key, "KeepMIDI", 0);

    win::DWORD value = 0;
    // Read whole, since ByteOption would turn a tempo of 300 into 44.
    p.tempoQuarters = ReadDword(key, "Tempo", value) ? value : 120;
    s.metronomePatch = ByteOption(key, "MetronomePatch", 0);
    s.metronomeChannel = ByteOption(key, "MetronomeCH", 9);
    s.barClickKey = ByteOption(key, "MetronomeBarKey", 76);
    s.beatClickKey = ByteOption(key, "MetronomeBeatKey", 77);
    s.metronomeVelocity = ByteOption(key, "MetronomeKv", 80);
    s.recordMetronome = ByteOption(key, "RecordMetro", 1);
    p.playMetronome = 0;
    s.metronomeOn = 0;
    s.reserved = 3;
    LoadRecordSettings(key);

    // The lists below name only the exceptions, so the defaults must be in place first: polyNote
    // on, the other flags off, no offset.
    for (int d = 1; d < p.outDeviceCount; ++d) {
        MidiOutPort& device = p.outDevices[d];
        device.polyNote = 1;
        device.patchOffsets = device.cachePatches = 0;
        device.playOffset = 0;
    }
    LoadDeviceFlag(key, "MidiOutNoPolyNote", &MidiOutPort::polyNote, 0);
    LoadDeviceFlag(key, "MidiOutPatchOffsets", &MidiOutPort::patchOffsets, 1);
    LoadDeviceFlag(key, "MidiOutCachePatches", &MidiOutPort::cachePatches, 1);
    std::string text;
    if (ReadText(key, "MidiOutPlayOffsetMS", text)) {
        const std::vector<long> n = Numbers(text);
        // Triples of manufacturer, product and offset: "1,2,50" gives each device with ids 1 and 2
        // an offset of 50. An incomplete triple at the end is dropped.
        for (std::size_t i = 0; i + 2 < n.size(); i += 3)
            for (int d = 1; d < p.outDeviceCount; ++d)
                if (SameDevice(p.outDevices[d], n[i], n[i + 1]))
                    p.outDevices[d].playOffset = static_cast<std::uint16_t>(n[i + 2]);
    }
    for (int d = 1; d < p.outDeviceCount; ++d) {
        MidiOutPort& device = p.outDevices[d];
        if (!ReadText(key, RouteMapName("MidiOutRouteMap", device).c_str(), text))
            continue;
        // The text before the first comma tells whether the map is used, the rest is its file
        // name, which may itself contain commas. Without a comma the file name becomes empty.
        const std::size_t comma = text.find(',');
        device.useMap = static_cast<std::uint8_t>(std::atoi(text.substr(0, comma).c_str()) != 0);
        const std::string file = comma == std::string::npos ? std::string() : text.substr(comma + 1);
        // Cuts a name that is too long for mapFile and still terminates it.
        std::snprintf(device.mapFile, sizeof device.mapFile, "%s", file.c_str());
    }
}

void SavePlayerOptions(win::HKEY key)
{
    const MidiPlayer& p = gPlayer;
    const PlayerSettings& s = p.settings;
    WriteDword(key, "AllowStepEntry", p.allowStepEntry);
    WriteDword(key, "FollowMusic", p.followMusic);
    WriteDword(key, "AutoRewind", p.autoRewind);
    WriteDword(key, "PlayMetro", p.playMetronome);
    WriteDword(key, "PlayCountdown", p.playCountdown);
    WriteDword(key, "RecordMode", s.recordMode);
    WriteDword(key, "SyncPorts", p.syncPorts);
    WriteDword(key, "ThruPorts", p.thruPorts);
    WriteDword(key, "MidiStepInPort", p.stepEntryInput);
    WriteDword(key, "RecordPort", s.recordInputDevice);
    WriteDword(key, "MetronomePort", s.metronomeDevice);
    WriteDword(key, "SyncInPort", s.syncInputDevice);
    WriteDword(key, "RecordCountdown", s.recordCountdown);
    WriteDword(key, "RecordStaff", s.recordStaff);
    WriteDword(key, "SplitStaff", s.splitStaff);
    WriteDword(key, "SplitPoint", s.splitKey);
    WriteDword(key, "RecordEcho", p.recordEcho);
    WriteDword(key, "KeepMIDI", p.keepMidi);
    WriteDword(key, "MidiStepInIndex", p.stepEntryInput);
    WriteDword(key, "Tempo", p.tempoQuarters);
    WriteDword(key, "MetronomePatch", s.metronomePatch);
    WriteDword(key, "MetronomeCH", s.metronomeChannel);
    WriteDword(key, "MetronomeBarKey", s.barClickKey);
    WriteDword(key, "MetronomeBeatKey", s.beatClickKey);
    WriteDword(key, "MetronomeKv", s.metronomeVelocity);
    WriteDword(key, "RecordMetro", s.recordMetronome);
    SaveRecordSettings(key);

    std::string ports;
    for (int port = 0; port < kPlayerPorts; ++port)
        ports += (port ? "," : "") + std::to_string(p.portMap[port]);
    WriteText(key, "PortDeviceIndex", ports);
    SaveDeviceFlag(key, "MidiOutNoPolyNote", &MidiOutPort::polyNote, 0);
    SaveDeviceFlag(key, "MidiOutPatchOffsets", &MidiOutPort::patchOffsets, 1);
    SaveDeviceFlag(key, "MidiOutCachePatches", &MidiOutPort::cachePatches, 1);
    std::string offsets;
    for (int d = 1; d < p.outDeviceCount; ++d) {
        const MidiOutPort& device = p.outDevices[d];
        // Zero is what loading assumes for a device not listed.
        if (device.playOffset == 0)
            continue;
        if (!offsets.empty())
            offsets += ',';
        offsets += std::to_string(device.caps.wMid) + ',' + std::to_string(device.caps.wPid) + ',' +
                   std::to_string(device.playOffset);
    }
    WriteText(key, "MidiOutPlayOffsetMS", offsets);
    for (int d = 1; d < p.outDeviceCount; ++d) {
        const MidiOutPort& device = p.outDevices[d];
        // A map that is switched off but has a file is still written, so the file name is there
        // when the map is switched on again.
        if (!device.useMap && device.mapFile[0] == '\0')
            continue;
        WriteText(key, RouteMapName("MidiOutRouteMap", device).c_str(),
                  std::to_string(device.useMap) + ',' + device.mapFile);
    }
}
