/*
 * Loads the text files that describe how outgoing MIDI messages are rerouted, and applies them to
 * short messages. LoadPortMap turns a router setup into a list of rules, and a single channel,
 * bank, patch or key map into one rule that refers to a table. Actions may name further maps,
 * which LoadRouteMap loads on demand. The list gLoadedMaps owns what was loaded and answers
 * repeated names, so callers do not free a result and must drop their pointers before
 * FreeLoadedMaps runs. RouteShortMessage matches a message against the rules of its device and
 * sends a changed copy to each distinct destination.
 */
#include "midi/MidiMaps.h"

#include "midi/MidiPlayer.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

LoadedMap* gLoadedMaps = nullptr;
char gMidiMapPath[kMapNameSize] = {};

// The index is the map kind: 0 router, 1 channel, 2 bank, 3 patch, 4 key. The order must agree
// with the kind constants below, because paths and default extensions are looked up by it.
const MapKind kMapKinds[kMapKindCount] = {
    {".MRM", "*.MRM", "Router Setup", 16, nullptr, nullptr,
     {0, 1, 0, 1, 0, 1, 0, 0, 1, 1, 1, 0, 1, 0, 1},
     {1, 1, 1, 1, 0, 1, 0, 1, 1, 1, 1, 0, 1, 0, 1},
     {0, 1, 1, 1, 0, 1, 0, 0, 1, 1, 1, 0, 1, 0, 1},
     {1, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 0, 1, 0, 0},
     {0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 0, 1, 0, 0}},
    {".MCM", "*.MCM", "Channel Map", 128, nullptr, nullptr,
     {0, 1, 0, 0, 0, 0, 0, 1, 1, 0, 1, 0, 0, 0, 0},
     {0, 1, 0, 0, 0, 0, 0, 1, 1, 1, 1, 0, 1, 0, 1},
     {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 1, 0, 1},
     {0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 1, 0, 1, 0, 0},
     {0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 0, 1, 0, 0}},
    {".MBM", "*.MBM", "Bank Map", 128, nullptr, nullptr,
     {0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0},
     {0, 0, 1, 0, 0, 0, 0, 1, 1, 1, 1, 0, 1, 0, 1},
     {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 1, 0, 1},
     {0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 1, 0, 0},
     {0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 0, 1, 0, 0}},
    {".MPM", "*.MPM", "Patch Map", 128, " [G.M. Instruments]", nullptr,
     {0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 1, 0, 1, 0, 1},
     {0, 0, 0, 1, 1, 0, 0, 1, 1, 1, 1, 1, 1, 0, 1},
     {0, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 0, 1, 0, 1},
     {0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0},
     {0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 0, 1, 0, 0}},
    {".MKM", "*.MKM", "Key Map", 128, nullptr, " [G.M. Percussion]",
     {0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 1, 0, 0},
     {0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 0, 1, 1, 1},
     {0, 0, 0, 0, 0, 0, 1, 0, 1, 1, 1, 0, 1, 0, 1},
     {0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0},
     {0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 0, 1, 0, 0}},
};

// Columns 0 to 6 hold the source of a data line, 7 to 13 the destination; column 14, the volume,
// belongs to no map kind.
const int kMapColumnKind[kMapColumns] = {0, 1, 2, 3, 3, 4, 4, 0, 1, 2, 3, 3, 4, 4, -1};

namespace {

constexpr int kLineLimit = 518;
constexpr int kMaxPathSize = 520;
// Maps can refer to each other or to themselves, so following them needs a limit.
constexpr int kMaxNesting = 8;
constexpr int kHandledLimit = 15;
constexpr int kRouteKind = 0;
constexpr int kChannelKind = 1;
constexpr int kBankKind = 2;
constexpr int kPatchKind = 3;
constexpr int kKeyKind = 4;

// A destination already served for the current message; system messages have no channel or key and
// leave both at -1.
struct Triple
{
    int device;
    int channel;
    int data1;
};

void Trim(std::string& s)
{
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ')
        s.pop_back();
    std::size_t i = 0;
    while (i < s.size() && static_cast<unsigned char>(s[i]) <= ' ')
        ++i;
    s.erase(0, i);
}

bool AllDigits(const char* s)
{
    if (!s || !*s)
        return false;
    for (; *s; ++s)
        if (!std::isdigit(static_cast<unsigned char>(*s)))
            return false;
    return true;
}

// The number of an all-digits field within low..high, else -1.
int NumberIn(const char* text, int low, int high)
{
    // Six digits at most keep atoi from overflowing. -1 can mean failure because the ranges asked
    // for start at 0 or 1.
    if (!AllDigits(text) || std::strlen(text) > 6)
        return -1;
    const int v = std::atoi(text);
    return v >= low && v <= high ? v : -1;
}

bool EqualNoCase(const char* a, const char* b)
{
    for (; *a && *b; ++a, ++b)
        if (std::toupper(static_cast<unsigned char>(*a)) != std::toupper(static_cast<unsigned char>(*b)))
            return false;
    return *a == *b;
}

std::string MapPath(const char* name, int kind)
{
    std::string base = name;
    // A folder in the name is dropped, so maps are read from the map folder only: maps/drums as a
    // key map becomes DRUMS.MKM there.
    const std::size_t slash = base.find_last_of("\\/");
    if (slash != std::string::npos)
        base = base.substr(slash + 1);
    for (char& c : base)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (base.find('.') == std::string::npos)
        base += kMapKinds[kind].extension;
    std::string folder = gMidiMapPath;
    std::string path = folder.empty() ? base : folder + "/" + base;
    if (path.size() >= static_cast<std::size_t>(kMaxPathSize))
        return {};
    return path;
}

LoadedMap* FindLoaded(const char* name)
{
    // Case is ignored, so two spellings of one file share a table. Nodes with an empty name are
    // not found, because callers reject empty names first.
    for (LoadedMap* m = gLoadedMaps; m; m = m->next)
        if (EqualNoCase(m->name, name))
            return m;
    return nullptr;
}

LoadedMap* AddLoaded(const char* name, int kind, void* map)
{
    auto* node = new (std::nothrow) LoadedMap;
    // On failure the map still belongs to the caller; on success the list owns it.
    if (!node)
        return nullptr;
    node->kind = static_cast<std::uint8_t>(kind);
    node->map = map;
    std::snprintf(node->name, sizeof node->name, "%s", name);
    node->next = gLoadedMaps;
    gLoadedMaps = node;
    return node;
}

void FreeFields(char* fields[kMapColumns])
{
    for (int i = 0; i < kMapColumns; ++i) {
        delete[] fields[i];
        fields[i] = nullptr;
    }
}

int DeviceByName(MidiPlayer* player, const char* name)
{
    if (!name)
        return -1;
    for (int d = 0; d < player->outDeviceCount && d < kMaxMidiOutDevices; ++d)
        if (EqualNoCase(player->outDevices[d].caps.szPname, name))
            return d;
    return -1;
}

// The destination columns 7, 8, 9, 10, 12 and 14 into an entry.
void ReadAction(MidiPlayer* player, char* fields[kMapColumns], MapEntry& e)
{
    if (const int d = DeviceByName(player, fields[7]); d >= 0)
        e.device = static_cast<std::int8_t>(d);
    if (const char* f = fields[8]) {
        if (const int v = NumberIn(f, 1, 16); v >= 0) {
            // The file counts channels from 1, the status byte from 0: 10 is stored as 9.
            e.channel = v - 1;
            e.flags = static_cast<std::uint8_t>((e.flags & ~MapFlag::kChannelBits) | MapFlag::kChannelValue);
        } else if (MapEntry* t = LoadRouteMap(player, f, kChannelKind, 1, 1, 16, 1)) {
            // The same member now holds a table's address; the flag bits tell ApplyDepth which of
            // the two it is.
            e.channel = reinterpret_cast<std::intptr_t>(t);
            e.flags = static_cast<std::uint8_t>((e.flags & ~MapFlag::kChannelBits) | MapFlag::kChannelMap);
        }
    }
    if (const char* f = fields[9]) {
        if (const int v = NumberIn(f, 0, 127); v >= 0) {
            e.bank = v;
            e.flags = static_cast<std::uint8_t>((e.flags & ~MapFlag::kBankBits) | MapFlag::kBankValue);
        } else if (MapEntry* t = LoadRouteMap(player, f, kBankKind, 2, 0, 127, 0)) {
            e.bank = reinterpret_cast<std::intptr_t>(t);
            e.flags = static_cast<std::uint8_t>((e.flags & ~MapFlag::kBankBits) | MapFlag::kBankMap);
        }
    }
    if (const char* f = fields[10]) {
        if (const int v = NumberIn(f, 0, 127); v >= 0) {
            e.patch = v;
            e.flags = static_cast<std::uint8_t>((e.flags & ~MapFlag::kPatchBits) | MapFlag::kPatchValue);
        } else if (MapEntry* t = LoadRouteMap(player, f, kPatchKind, 3, 0, 127, 0)) {
            e.patch = reinterpret_cast<std::intptr_t>(t);
            e.flags = static_cast<std::uint8_t>((e.flags & ~MapFlag::kPatchBits) | MapFlag::kPatchMap);
        }
    }
    if (const char* f = fields[12]) {
        // The sign decides before the plain number does: +12 transposes by an octave, 60 replaces
        // the key, and other text names a key map.
        if ((f[0] == '+' || f[0] == '-') && AllDigits(f + 1) && std::strlen(f) < 6) {
            e.key = std::atoi(f);
            e.flags = static_cast<std::uint8_t>((e.flags & ~MapFlag::kKeyBits) | MapFlag::kKeyTranspose);
        } else if (const int v = NumberIn(f, 0, 127); v >= 0) {
            e.key = v;
            e.flags = static_cast<std::uint8_t>((e.flags & ~MapFlag::kKeyBits) | MapFlag::kKeyValue);
        } else if (MapEntry* t = LoadRouteMap(player, f, kKeyKind, 5, 0, 127, 0)) {
            e.key = reinterpret_cast<std::intptr_t>(t);
            e.flags = static_cast<std::uint8_t>((e.flags & ~MapFlag::kKeyBits) | MapFlag::kKeyMap);
        }
    }
    // Percent becomes 256ths so that a shift can divide later: 100 gives 256, 50 gives 128, and 0
    // drops notes altogether.
    if (const int v = NumberIn(fields[14], 0, 199); v >= 0)
        e.volumeFactor = static_cast<unsigned>(v) * 256 / 100;
}

// Each line of the file, trailing control characters removed.
template <typename F> bool ForEachLine(const std::string& path, F f)
{
    if (path.empty())
        return false;
    FILE* file = std::fopen(path.c_str(), "r");
    if (!file)
        return false;
    char buffer[kLineLimit + 1];
    std::string line;
    while (std::fgets(buffer, sizeof buffer, file)) {
        line += buffer;
        // A piece without a newline is not the end of the line yet. A line of 600 characters
        // arrives as 518 and the rest, and is joined before f sees it.
        if (!line.empty() && line.back() != '\n' && !std::feof(file))
            continue;
        Trim(line);
        f(line.c_str());
        line.clear();
    }
    std::fclose(file);
    return true;
}

bool InMask(const std::uint32_t* mask, int value)
{
    // Value 37 is bit 5 of word 1; values outside 0 to 127 match nothing.
    return value >= 0 && value < 128 && (mask[value >> 5] >> (value & 31)) & 1u;
}

void ApplyDepth(const MapEntry* e, MapMessageState& s, int depth);

void ApplyTable(std::intptr_t table, int index, MapMessageState& s, int depth)
{
    const auto* entries = reinterpret_cast<const MapEntry*>(table);
    // The index comes from the message and may lie outside the table; the depth check ends maps
    // that lead back to themselves.
    if (entries && index >= 0 && index < kMapEntries && depth < kMaxNesting)
        ApplyDepth(&entries[index], s, depth + 1);
}

int ScaleVelocity(unsigned factor, int value)
{
    // At least 1, since a note-on with velocity 0 would end the note: factor 2 on 100 gives 200 >>
    // 8 = 0, sent as 1.
    return std::clamp(static_cast<int>(factor * static_cast<unsigned>(value) >> 8), 1, 127);
}

void ApplyDepth(const MapEntry* e, MapMessageState& s, int depth)
{
    if (e->device > 0)
        s.device = e->device;
    // The table is looked up with the channel as it is so far, and its entry is applied whole, so
    // a channel map can also change the device or key.
    if ((e->flags & MapFlag::kChannelBits) == MapFlag::kChannelMap)
        ApplyTable(e->channel, s.channel, s, depth);
    else if ((e->flags & MapFlag::kChannelBits) == MapFlag::kChannelValue)
        s.channel = static_cast<int>(e->channel) & 0xF;
    if ((e->flags & MapFlag::kBankBits) == MapFlag::kBankMap)
        ApplyTable(e->bank, s.bank, s, depth);
    else if ((e->flags & MapFlag::kBankBits) == MapFlag::kBankValue)
        s.bank = static_cast<int>(e->bank);
    switch (s.status) {
    case 0xE0:
        return;
    case 0xC0:
        // In a program change the first data byte is the patch, so it is mapped together with the
        // remembered program.
        if ((e->flags & MapFlag::kPatchBits) == MapFlag::kPatchMap)
            ApplyTable(e->patch, s.data1, s, depth);
        else if ((e->flags & MapFlag::kPatchBits) == MapFlag::kPatchValue)
            s.data1 = s.program = static_cast<int>(e->patch);
        return;
    case 0xB0:
        // Controller 0 is bank select, whose second data byte carries the bank; other controllers
        // keep their values.
        if (s.data1 == 0) {
            if ((e->flags & MapFlag::kBankBits) == MapFlag::kBankMap)
                ApplyTable(e->bank, s.data2, s, depth);
            else if ((e->flags & MapFlag::kBankBits) == MapFlag::kBankValue)
                s.data2 = s.bank = static_cast<int>(e->bank);
        }
        return;
    case 0xD0:
        if (e->volumeFactor == 0)
            s.suppress = 1;
        else
            s.data1 = std::clamp(static_cast<int>(e->volumeFactor * static_cast<unsigned>(s.data1) >> 8), 1, 127);
        return;
    case 0x80:
    case 0x90:
    case 0xA0:
        // A key map's entry is applied in full, volume included, and this entry's volume then
        // scales the result: 50 percent in both leaves a quarter.
        if ((e->flags & MapFlag::kKeyBits) == MapFlag::kKeyMap)
            ApplyTable(e->key, s.data1, s, depth);
        else if ((e->flags & MapFlag::kKeyBits) == MapFlag::kKeyValue)
            s.data1 = static_cast<int>(e->key);
        else if ((e->flags & MapFlag::kKeyBits) == MapFlag::kKeyTranspose)
            s.data1 = std::clamp(s.data1 + static_cast<int>(e->key), 0, 127);
        // A factor of 0 drops note-offs too. Otherwise a note-on with velocity 0 is left alone,
        // because raising it to 1 would start the note it should end.
        if (e->volumeFactor == 0)
            s.suppress = 1;
        else if (s.status != 0x80 && s.data2 != 0)
            s.data2 = ScaleVelocity(e->volumeFactor, s.data2);
        return;
    default:
        return;
    }
}

} // namespace

std::string MapFilePath(const char* name, int kind)
{
    return MapPath(name ? name : "", std::clamp(kind, 0, kMapKindCount - 1));
}

bool ForEachMapLine(const std::string& path, const std::function<void(const char*)>& each)
{
    return ForEachLine(path, each);
}

int ParseRangeList(std::uint32_t* mask, const char* text, int low, int high, int base)
{
    // 1 to 16 needs (16 - 1 + 32) / 32 = 1 word, 0 to 127 needs 4; the caller's mask must hold
    // that many.
    const int words = (high - low + 32) / 32;
    std::fill(mask, mask + words, 0u);
    std::string t;
    for (const char* p = text; p && *p; ++p)
        if (*p != ' ')
            t += *p;
    bool any = false;
    std::size_t i = 0;
    while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) {
        std::size_t used = 0;
        // Four characters at most, so the number cannot overflow; used tells how many were digits.
        const int from = std::stoi(t.substr(i, 4), &used);
        i += used;
        int to = from;
        if (i < t.size() && t[i] == '-') {
            ++i;
            if (i >= t.size() || !std::isdigit(static_cast<unsigned char>(t[i])))
                break;
            to = std::stoi(t.substr(i, 4), &used);
            i += used;
        }
        // A bad range ends the parsing, but ranges before it count: 0-5,200 with a limit of 127
        // keeps 0 to 5.
        if (from < low || to > high || to < from)
            break;
        // With base 1 the list 1-3,10 sets bits 0, 1, 2 and 9, which is 0x207.
        for (int v = from; v <= to; ++v)
            mask[(v - base) >> 5] |= 1u << ((v - base) & 31);
        any = true;
        if (i < t.size() && t[i] == ',')
            ++i;
        else
            break;
    }
    return any ? words : 0;
}

// Splits a data line at its bars into heap copies that the caller releases with FreeFields. A
// blank column stays null, and so do all columns when the line is refused.
int ParseMapDataLine(const char* line, char* fields[kMapColumns])
{
    for (int i = 0; i < kMapColumns; ++i)
        fields[i] = nullptr;
    if (!line || std::strncmp(line, "DATA=", 5) != 0)
        return 0;
    // The added bar closes the last column like the others; columns beyond the expected number are
    // ignored.
    std::string rest = std::string(line + 5) + "|";
    std::string parts[kMapColumns];
    int count = 0;
    std::size_t from = 0;
    while (count < kMapColumns) {
        const std::size_t bar = rest.find('|', from);
        if (bar == std::string::npos)
            break;
        parts[count++] = rest.substr(from, bar - from);
        from = bar + 1;
    }
    if (count < kMapColumns)
        return 0;
    for (int i = 0; i < kMapColumns; ++i) {
        Trim(parts[i]);
        if (parts[i].empty())
            continue;
        fields[i] = new (std::nothrow) char[parts[i].size() + 1];
        if (fields[i])
            std::memcpy(fields[i], parts[i].c_str(), parts[i].size() + 1);
    }
    return 1;
}

MapEntry* LoadRouteMap(MidiPlayer* player, const char* name, int kind, int column, int low, int high, int base)
{
    if (!name || !*name || kind < kChannelKind || kind > kKeyKind)
        return nullptr;
    std::string full = name;
    if (full.find('.') == std::string::npos)
        full += kMapKinds[kind].extension;
    // A name known under another kind gives null rather than a table meant for other values.
    if (LoadedMap* known = FindLoaded(full.c_str()))
        return known->kind == kind ? static_cast<MapEntry*>(known->map) : nullptr;
    auto* table = new (std::nothrow) MapEntry[kMapEntries];
    if (!table)
        return nullptr;
    // Registered before the file is read, because ReadAction may load further maps: a file that
    // names itself then finds this table instead of loading without end.
    if (!AddLoaded(full.c_str(), kind, table)) {
        delete[] table;
        return nullptr;
    }
    ForEachLine(MapPath(full.c_str(), kind), [&](const char* line) {
        char* fields[kMapColumns];
        if (!ParseMapDataLine(line, fields))
            return;
        std::string source = fields[column] ? fields[column] : "";
        source.erase(std::remove(source.begin(), source.end(), ' '), source.end());
        const int value = NumberIn(source.c_str(), low, high);
        // Channel 1 with base 1 goes to entry 0. When several lines give the same value, later
        // ones overwrite what they set.
        if (value >= 0)
            ReadAction(player, fields, table[value - base]);
        FreeFields(fields);
    });
    // An unreadable file still yields the table, with its entries untouched.
    return table;
}

RouteEntry* LoadRouteFile(MidiPlayer* player, const char* name)
{
    if (!name || !*name)
        return nullptr;
    if (LoadedMap* known = FindLoaded(name))
        return known->kind == kRouteKind ? static_cast<RouteEntry*>(known->map) : nullptr;
    LoadedMap* node = AddLoaded(name, kRouteKind, nullptr);
    if (!node)
        return nullptr;
    RouteEntry* first = nullptr;
    // Appending through the address of the last link keeps the file's order, which matters: of two
    // rules that reach the same destination the first wins.
    RouteEntry** tail = &first;
    const bool read = ForEachLine(MapPath(name, kRouteKind), [&](const char* line) {
        char* fields[kMapColumns];
        if (!ParseMapDataLine(line, fields))
            return;
        auto* entry = new (std::nothrow) RouteEntry;
        if (entry) {
            entry->device = DeviceByName(player, fields[0]);
            // A column that does not start with a digit leaves the mask as the new entry had it.
            auto digitFirst = [](const char* f) { return f && std::isdigit(static_cast<unsigned char>(f[0])); };
            if (digitFirst(fields[1]))
                ParseRangeList(&entry->channels, fields[1], 1, 16, 1);
            if (digitFirst(fields[2]))
                ParseRangeList(entry->banks, fields[2], 0, 127, 0);
            if (digitFirst(fields[3]))
                ParseRangeList(entry->patches, fields[3], 0, 127, 0);
            if (digitFirst(fields[5]))
                ParseRangeList(entry->keys, fields[5], 0, 127, 0);
            ReadAction(player, fields, entry->action);
            *tail = entry;
            tail = &entry->next;
        }
        FreeFields(fields);
    });
    node->map = first;
    return read ? first : nullptr;
}

RouteEntry* LoadPortMap(MidiPlayer* player, const char* name)
{
    // Runs even for an empty name: remembered programs, banks and statuses are reset for each
    // device, not just the one this map is for.
    for (int d = 0; d < kMaxMidiOutDevices; ++d) {
        std::fill(std::begin(player->currentProgram[d]), std::end(player->currentProgram[d]), std::uint8_t{0});
        std::fill(std::begin(player->currentBank[d]), std::end(player->currentBank[d]), std::uint8_t{0});
        std::fill(std::begin(player->lastProgramSent[d]), std::end(player->lastProgramSent[d]), std::uint8_t{0});
        std::fill(std::begin(player->lastBankSent[d]), std::end(player->lastBankSent[d]), std::uint8_t{0});
        player->lastStatusReceived[d] = player->lastStatusSent[d] = 0;
    }
    if (!name || !*name)
        return nullptr;
    std::string upper = name;
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The extension in the name chooses the loader, so a name without a known one gives null.
    if (upper.find(".MRM") != std::string::npos)
        return LoadRouteFile(player, name);
    struct Single
    {
        const char* extension;
        int kind;
        int column;
        int low;
        int high;
        int base;
        std::uint8_t flag;
    };
    static constexpr Single kSingles[] = {
        {".MCM", kChannelKind, 1, 1, 16, 1, MapFlag::kChannelMap},
        {".MBM", kBankKind, 2, 0, 127, 0, MapFlag::kBankMap},
        {".MPM", kPatchKind, 3, 0, 127, 0, MapFlag::kPatchMap},
        {".MKM", kKeyKind, 5, 0, 127, 0, MapFlag::kKeyMap},
    };
    for (const Single& s : kSingles) {
        if (upper.find(s.extension) == std::string::npos)
            continue;
        MapEntry* table = LoadRouteMap(player, name, s.kind, s.column, s.low, s.high, s.base);
        if (!table)
            return nullptr;
        // The table needs a rule around it, because RouteShortMessage walks rules; the one flag
        // set below makes the action consult this table alone.
        auto* entry = new (std::nothrow) RouteEntry;
        if (!entry)
            return nullptr;
        const auto ref = reinterpret_cast<std::intptr_t>(table);
        switch (s.kind) {
        case kChannelKind:
            entry->action.channel = ref;
            break;
        case kBankKind:
            entry->action.bank = ref;
            break;
        case kPatchKind:
            entry->action.patch = ref;
            break;
        default:
            entry->action.key = ref;
            break;
        }
        entry->action.flags = s.flag;
        // Kept with the session's maps so that it is freed with them.
        if (!AddLoaded("", kRouteKind, entry)) {
            delete entry;
            return nullptr;
        }
        return entry;
    }
    return nullptr;
}

void FreeLoadedMaps()
{
    while (LoadedMap* m = gLoadedMaps) {
        gLoadedMaps = m->next;
        // The kind tells what the untyped pointer is: a chain of single rules or one array. Tables
        // named by actions are nodes of their own here, so following those references would free
        // them twice.
        if (m->kind == kRouteKind) {
            for (RouteEntry* e = static_cast<RouteEntry*>(m->map); e;) {
                RouteEntry* next = e->next;
                delete e;
                e = next;
            }
        } else {
            delete[] static_cast<MapEntry*>(m->map);
        }
        delete m;
    }
}

std::uint32_t LoadedMapDevices()
{
    std::uint32_t devices = 0;
    // Bit d stands for device d: entries leading to devices 2 and 5 give 0x24.
    const auto add = [&devices](const MapEntry& e) {
        if (e.device > 0 && e.device < kMaxMidiOutDevices)
            devices |= 1u << e.device;
    };
    for (const LoadedMap* m = gLoadedMaps; m; m = m->next) {
        if (m->kind == kRouteKind) {
            for (const RouteEntry* e = static_cast<const RouteEntry*>(m->map); e; e = e->next)
                add(e->action);
        } else if (const auto* table = static_cast<const MapEntry*>(m->map)) {
            for (int i = 0; i < kMapEntries; ++i)
                add(table[i]);
        }
    }
    return devices;
}

void ApplyMapEntry(const MapEntry* entry, MapMessageState& state)
{
    if (entry)
        ApplyDepth(entry, state, 0);
}

win::MMRESULT RouteShortMessage(MidiPlayer& player, int device, win::DWORD message)
{
    auto* route = static_cast<RouteEntry*>(player.outDevices[device].routeList);
    const int status = static_cast<int>(message & 0xFF);
    const bool hasStatus = (status & 0x80) != 0;
    if (hasStatus && status < 0xF0) {
        player.lastStatusReceived[device] = static_cast<std::uint8_t>(status);
        const int ch = status & 0xF;
        // Program and bank are noted as received, before mapping, because the rules compare their
        // masks with these values.
        if ((status & 0xF0) == 0xC0)
            player.currentProgram[device][ch] = static_cast<std::uint8_t>((message >> 8) & 0x7F);
        else if ((status & 0xF0) == 0xB0 && ((message >> 8) & 0x7F) == 0)
            player.currentBank[device][ch] = static_cast<std::uint8_t>((message >> 16) & 0x7F);
    }
    Triple handled[kHandledLimit];
    int count = 0;
    win::MMRESULT result = win::MMSYSERR_NOERROR;
    for (RouteEntry* e = route; e; e = e->next) {
        if (e->device >= 1 && e->device != device)
            continue;
        int target = e->action.device > 0 ? e->action.device : device;
        if (hasStatus && status >= 0xF0) {
            // System messages have no channel to match, so they go out unchanged, once per target.
            bool listed = false;
            for (int i = 0; i < count; ++i)
                listed = listed || handled[i].device == target;
            if (!listed) {
                if (win::HMIDIOUT h = player.outDevices[target].handle)
                    result = win::midiOutShortMsg(h, message);
                // When the array is full its last place is reused, so older entries stay and the
                // newest replaces the one before.
                handled[count < kHandledLimit ? count++ : kHandledLimit - 1] = Triple{target, -1, -1};
            }
            continue;
        }
        // Without a status byte the last received one holds and the data bytes sit one place
        // lower: after 0x92, 0x643C is key 60 with velocity 100.
        const int fullStatus = hasStatus ? status : player.lastStatusReceived[device];
        const int channel = fullStatus & 0xF;
        const int data1 = static_cast<int>(hasStatus ? (message >> 8) & 0x7F : message & 0x7F);
        const int data2 = static_cast<int>(hasStatus ? (message >> 16) & 0x7F : (message >> 8) & 0x7F);
        const int program = player.currentProgram[device][channel];
        const int bank = player.currentBank[device][channel];
        if (!((e->channels >> channel) & 1u) || !InMask(e->patches, program) || !InMask(e->banks, bank) ||
            !InMask(e->keys, data1))
            continue;
        MapMessageState s;
        s.program = program;
        s.bank = bank;
        s.device = target;
        s.status = fullStatus & 0xF0;
        s.channel = channel;
        s.data1 = data1;
        s.data2 = data2;
        ApplyMapEntry(&e->action, s);
        target = std::clamp(s.device, 0, kMaxMidiOutDevices - 1);
        // Destinations are compared after mapping, so two rules that lead to the same device,
        // channel and first data byte send once.
        bool listed = false;
        for (int i = 0; i < count; ++i)
            listed = listed || (handled[i].device == target && handled[i].channel == s.channel &&
                                handled[i].data1 == s.data1);
        if (listed)
            continue;
        if (!s.suppress) {
            win::HMIDIOUT h = player.outDevices[target].handle;
            if (s.status == 0xC0) {
                if (player.lastBankSent[target][s.channel] != s.data2) {
                    if (h)
                        win::midiOutShortMsg(h, static_cast<win::DWORD>(0xB0 | s.channel) |
                                                    (static_cast<win::DWORD>(s.data2 & 0x7F) << 16));
                    player.lastBankSent[target][s.channel] = static_cast<std::uint8_t>(s.data2);
                }
                player.lastProgramSent[target][s.channel] = static_cast<std::uint8_t>(s.data1);
            } else if (s.status == 0xB0 && s.data1 == 0) {
                player.lastBankSent[target][s.channel] = static_cast<std::uint8_t>(s.data2);
            }
            // The status byte is written out even when the input left it off; a note-on for
            // channel 9, key 36, velocity 80 gives 0x502499.
            const win::DWORD word = static_cast<win::DWORD>((fullStatus & 0xF0) | s.channel) |
                                    (static_cast<win::DWORD>(s.data1 & 0x7F) << 8) |
                                    (static_cast<win::DWORD>(s.data2 & 0x7F) << 16) | (message & 0xFF000000u);
            player.lastStatusSent[target] = static_cast<std::uint8_t>(word & 0xFF);
            if (h)
                result = win::midiOutShortMsg(h, word);
        }
        // Suppressed messages are entered too: they block later rules for the destination and the
        // unchanged sending below.
        handled[count < kHandledLimit ? count++ : kHandledLimit - 1] = Triple{target, s.channel, s.data1};
    }
    // No rule took the message, so it goes to its own device as it came.
    if (count == 0)
        if (win::HMIDIOUT h = player.outDevices[device].handle)
            result = win::midiOutShortMsg(h, message);
    return result;
}
