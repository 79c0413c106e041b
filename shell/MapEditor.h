#pragma once
// The contents of one open MIDI map in the map editor: rows of fifteen cell
// texts, the destination description list, the column widths and flags,
// and reading and writing the map file.
#include "midi/MidiMaps.h"
#include "win/types.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

constexpr int kMapEditNameSize = 520;
constexpr int kMapDescriptionCount = 128;
constexpr int kMaxMapRows = 32767;
// The kind to open when nothing is to be opened.
constexpr int kNoMapKind = 255;

using MapRow = std::array<std::string, kMapColumns>;
using MapDescriptions = std::array<std::string, kMapDescriptionCount>;

struct MapEditor
{
    MapEditor* self = nullptr;
    std::vector<MapRow> rows;
    // Destination descriptions by patch or key number; null when the map
    // has no description source.
    std::unique_ptr<MapDescriptions> descriptions;
    int modified = 0;
    char fileName[kMapEditNameSize] = {};
    char patchDescription[kMapEditNameSize] = {};
    char keyDescription[kMapEditNameSize] = {};
    int devicePosition[kMapColumns];
    win::HWND grid = nullptr;
    win::HMENU menu = nullptr;
    win::HFONT font = nullptr;
    int ready = 0;
    int descriptionColumn = 11;
    int kind = kRouteMapKind;
    std::uint16_t widths[kMapColumns] = {};
    std::uint16_t longWidths[kMapColumns] = {};
    std::uint16_t shortWidths[kMapColumns] = {};
    std::uint8_t visible[kMapColumns] = {};
    int marked[2] = {7, 7};

    MapEditor();
    int RowCount() const { return static_cast<int>(rows.size()); }
};

// The initialization choices of a new patch or key map.
constexpr int kMapInitNone = 0;
constexpr int kMapInitZero = 1;
constexpr int kMapInitSequence = 2;
struct MapInitChoice
{
    int option = kMapInitNone;
    char source[kMapEditNameSize] = {};
    char destination[kMapEditNameSize] = {};
};

// Shared by the open editor instances: what the next one opens.
extern int gMapEditKind;
extern char gMapEditName[kMapEditNameSize];
extern MapInitChoice gMapInitChoice;

// Column headers (two lines).
extern const char* const kMapLongHeaders[kMapColumns];
extern const char* const kMapShortHeaders[kMapColumns];

// The built-in description lists as they appear in the choices.
constexpr char kGmInstruments[] = " [G.M. Instruments]";
constexpr char kGmPercussion[] = " [G.M. Percussion]";
constexpr char kNoDescriptions[] = " [None]";

// A cell's text, trimmed at both ends; the description column gives the
// list's text for the row's number.
std::string MapCellText(const MapEditor& editor, int row, int column);
// Grows the rows as needed (up to kMaxMapRows); an empty text frees the
// cell.
void SetMapCellText(MapEditor& editor, int row, int column, const char* text);

// Checks a typed cell text. On acceptance the text to store goes to
// accepted; otherwise message tells why.
bool CheckMapCell(int column, const char* text, std::string* accepted, std::string* message);

// The hint shown while a cell of the kind's column is edited; empty for a
// read-only column.
std::string MapCellHint(int kind, int column);

// The names of a description source: a built-in list or a map file whose
// number column gives the row of its text column. False when there is
// nothing to fill from.
bool FillDescriptions(const char* source, int numberColumn, int textColumn, MapDescriptions& out);
// The General MIDI instrument name of a program, "Variant Family".
std::string GmInstrumentName(int program);

void BuildDestinationDescriptions(MapEditor& editor);

// How a new patch or key map is set up; false refuses the load.
using MapInitAsk = bool (*)(int kind, MapInitChoice* choice);
// Loads the named map of the kind (new maps by their empty or pattern
// name). False when the initialization was refused.
bool LoadMapForEditing(MapEditor& editor, int kind, const char* name, MapInitAsk ask);
// Pads the rows to the kind's minimum.
void PadMapRows(MapEditor& editor);

// The map's file text, lines ended by CR LF.
std::string MapFileText(const MapEditor& editor);
// Writes the text to a temporary file in the path's folder and renames it
// over the path; on failure errno tells why and the old file is untouched.
bool WriteMapFileAtomically(const std::string& path, const std::string& text);

// The part of a path after its last folder separator.
const char* MapNamePart(const char* path);
