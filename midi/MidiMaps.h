#pragma once
// MIDI map files and the maps loaded for a session: what a route list and a
// map do to one short message on its way to an output device.
#include "win/multimedia.h"

#include <cstdint>
#include <functional>
#include <string>

class MidiPlayer;

constexpr int kMapEntries = 128;
constexpr int kMapColumns = 15;
constexpr int kMapNameSize = 260;

// Destination of one map line. The four value fields hold a value or point
// to a map table, as the flags say.
struct MapEntry
{
    std::intptr_t channel = -1;
    std::intptr_t bank = -1;
    std::intptr_t patch = -1;
    std::intptr_t key = -1;
    unsigned volumeFactor = 256;
    std::int8_t device = -1;
    std::uint8_t flags = 0;
};

namespace MapFlag
{
constexpr std::uint8_t kChannelValue = 1;
constexpr std::uint8_t kChannelMap = 2;
constexpr std::uint8_t kChannelBits = 3;
constexpr std::uint8_t kBankValue = 4;
constexpr std::uint8_t kBankMap = 8;
constexpr std::uint8_t kBankBits = 12;
constexpr std::uint8_t kPatchValue = 16;
constexpr std::uint8_t kPatchMap = 32;
constexpr std::uint8_t kPatchBits = 48;
constexpr std::uint8_t kKeyValue = 64;
constexpr std::uint8_t kKeyMap = 128;
constexpr std::uint8_t kKeyTranspose = 192;
constexpr std::uint8_t kKeyBits = 192;
} // namespace MapFlag

struct RouteEntry
{
    RouteEntry* next = nullptr;
    std::uint32_t channels = 0xFFFF;
    std::uint32_t banks[4] = {~0u, ~0u, ~0u, ~0u};
    std::uint32_t patches[4] = {~0u, ~0u, ~0u, ~0u};
    std::uint32_t keys[4] = {~0u, ~0u, ~0u, ~0u};
    std::int32_t device = -1;
    MapEntry action;
};

// The five kinds of map file and what the editor may do with each column.
struct MapKind
{
    const char* extension;
    const char* pattern;
    const char* title;
    int minimumRows;
    const char* patchDescriptions;
    const char* keyDescriptions;
    // One byte per column, non-zero = yes.
    std::uint8_t show[kMapColumns];
    std::uint8_t mayShow[kMapColumns];
    std::uint8_t typed[kMapColumns];
    std::uint8_t choice[kMapColumns];
    std::uint8_t nested[kMapColumns];
};
constexpr int kMapKindCount = 5;
constexpr int kRouteMapKind = 0;
constexpr int kChannelMapKind = 1;
constexpr int kBankMapKind = 2;
constexpr int kPatchMapKind = 3;
constexpr int kKeyMapKind = 4;
extern const MapKind kMapKinds[kMapKindCount];
// The kind of map a column may name (-1: none).
extern const int kMapColumnKind[kMapColumns];

struct LoadedMap
{
    LoadedMap* next = nullptr;
    void* map = nullptr;
    std::uint8_t kind = 0;
    char name[kMapNameSize] = {};
};

extern LoadedMap* gLoadedMaps;
// The folder of the map files ("MidiMapPath"); empty = the score's folder.
extern char gMidiMapPath[kMapNameSize];

// The state of one message while a map entry is applied.
struct MapMessageState
{
    int suppress = 0;
    int program = 0;
    int bank = 0;
    int device = 0;
    int status = 0;
    int channel = 0;
    int data1 = 0;
    int data2 = 0;
};

// The file of a map: the name's last component, upper-cased, in the map
// folder, with the kind's extension when it has none; empty when too long.
std::string MapFilePath(const char* name, int kind);
// Each line of a map file with its trailing control characters removed;
// false when the file cannot be read.
bool ForEachMapLine(const std::string& path, const std::function<void(const char*)>& each);

int ParseRangeList(std::uint32_t* mask, const char* text, int low, int high, int base);
// 1 for a DATA line with 15 fields; each present field an allocated text
// the caller frees (delete[]).
int ParseMapDataLine(const char* line, char* fields[kMapColumns]);
MapEntry* LoadRouteMap(MidiPlayer* player, const char* name, int kind, int column, int low, int high, int base);
RouteEntry* LoadRouteFile(MidiPlayer* player, const char* name);
RouteEntry* LoadPortMap(MidiPlayer* player, const char* name);
void FreeLoadedMaps();
// The output devices the loaded maps send to (bit n = device n).
std::uint32_t LoadedMapDevices();
void ApplyMapEntry(const MapEntry* entry, MapMessageState& state);
// Sends one message through the device's route list; the last result.
win::MMRESULT RouteShortMessage(MidiPlayer& player, int device, win::DWORD message);
