/*
 * Holds a MIDI map as a table of text cells while it is edited, from loading to saving.
 * LoadMapForEditing resets the MapEditor, fills its rows from a file or with starting numbers,
 * then builds the looked-up descriptions and pads the table. CheckMapCell judges typed text
 * without touching the table, and SetMapCellText stores it. MapFileText turns the table back into
 * file lines, reading cells through MapCellText so that looked-up descriptions are written too,
 * and WriteMapFileAtomically puts such text on disk.
 */
#include "shell/MapEditor.h"

#include "model/UserServices.h"
#include "notes/KeyNames.h"
#include "shell/UserInterfaceServices.h"
#include "signs/StaffInstruments.h"
#include "win/files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int gMapEditKind = kNoMapKind;
char gMapEditName[kMapEditNameSize] = {};
MapInitChoice gMapInitChoice;

// The position in this list is the column number used throughout the code below: 0 to 6 describe
// the incoming side, 7 to 13 the outgoing side and 14 the volume. Reordering it would break the
// literal column numbers in the checks, hints and loaders.
const char* const kMapLongHeaders[kMapColumns] = {
    "In\nDevice", "In\nChan",        "In\nBank",    "In\nPatch", "\nDesc",     "In\nKeys", "\nDesc",    "Out\nDevice",
    "Out\nChan",  "Out\nBank/Map",   "Out\nPatch/Map", "\nDesc", "Out\nKey/Map", "\nDesc",  "Vol\nPcnt"};
const char* const kMapShortHeaders[kMapColumns] = {"D\nV", "C\nH", "B\nK", "P\nA", "D\nE", "K\nY", "D\nE", "D\nV",
                                                   "C\nH", "B\nK", "P\nA", "D\nE", "K\nY", "D\nE", "V\n%"};

namespace
{
constexpr int kFirstInstrumentString = 150;
constexpr int kInstrumentNameSize = 128;
constexpr int kLargestTranspose = 24;
constexpr int kLeastPercent = 50;
constexpr int kMostPercent = 150;
constexpr const char* kTypedHintSuffix = ", or <Right-Click> to change map file.  <Left-Doubleclick> to create/edit map";
constexpr const char* kDeviceHint = "<Right-click> or <Enter> to change MIDI device";

bool IsBlank(char c)
{
    // Control characters count as blank as well as the space. The cast keeps bytes above 127 from
    // turning negative and passing as blank.
    return static_cast<unsigned char>(c) <= ' ';
}

std::string Trimmed(const std::string& text)
{
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && IsBlank(text[begin]))
        ++begin;
    while (end > begin && IsBlank(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

std::string Upper(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

bool AllDigits(const std::string& text)
{
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

// A number 0-127 of an all-digits text, else -1.
int Number0To127(const std::string& text)
{
    // The length limit keeps atoi within the range of an int, and also refuses padded numbers such
    // as "0005".
    if (!AllDigits(text) || text.size() > 3)
        return -1;
    const int value = std::atoi(text.c_str());
    return value <= 127 ? value : -1;
}

bool NumberIn(const std::string& text, int low, int high)
{
    if (!AllDigits(text) || text.size() > 4)
        return false;
    const int value = std::atoi(text.c_str());
    return value >= low && value <= high;
}

// Items "n" or "n-m" separated by commas, every end within low..high and
// no range running backwards.
bool ValidRangeList(const std::string& text, int low, int high)
{
    // For "1-4,8" the first pass reads 1, then 4 after the dash, and steps over the comma; the
    // second reads 8 and ends at the end of the text. Empty text or a trailing comma fails because
    // an item must start with a digit.
    std::size_t i = 0;
    while (true)
    {
        std::size_t start = i;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])))
            ++i;
        if (i == start || !NumberIn(text.substr(start, i - start), low, high))
            return false;
        const int from = std::atoi(text.substr(start, i - start).c_str());
        if (i < text.size() && text[i] == '-')
        {
            start = ++i;
            while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])))
                ++i;
            if (i == start || !NumberIn(text.substr(start, i - start), low, high) ||
                std::atoi(text.substr(start, i - start).c_str()) < from)
                return false;
        }
        if (i == text.size())
            return true;
        if (text[i] != ',')
            return false;
        ++i;
    }
}

bool NamesMapFile(const std::string& upper)
{
    // The search is case-sensitive, so the caller passes upper-case text. The extension may stand
    // anywhere in it.
    for (const MapKind& k : kMapKinds)
        if (upper.find(k.extension) != std::string::npos)
            return true;
    return false;
}

bool IsDescriptionColumn(int column)
{
    return column == 4 || column == 6 || column == 11 || column == 13;
}

bool IsDeviceColumn(int column)
{
    return column == 0 || column == 7;
}

void CopyName(char* out, std::size_t size, const char* text)
{
    // Cuts text that is too long and still terminates it; null becomes an empty string.
    std::snprintf(out, size, "%s", text ? text : "");
}

bool StartsWithNoCase(const char* line, const char* key)
{
    // A line shorter than the key fails at its terminator, so nothing past its end is read.
    for (; *key; ++line, ++key)
        if (std::toupper(static_cast<unsigned char>(*line)) != std::toupper(static_cast<unsigned char>(*key)))
            return false;
    return true;
}

// No source: empty or naming "[None]".
bool NoSource(const char* source)
{
    return !source || !*source || std::strstr(source, "[None]") != nullptr;
}
} // namespace

MapEditor::MapEditor()
{
    std::fill(devicePosition, devicePosition + kMapColumns, -1);
}

// Returns a pointer into the caller's path, not a copy, so it lives as long as the path does. A
// path ending in a separator gives an empty string, and null gives null.
const char* MapNamePart(const char* path)
{
    const char* part = path;
    for (const char* p = path; p && *p; ++p)
        if (win::IsPathSeparator(*p))
            part = p + 1;
    return part;
}

std::string MapCellText(const MapEditor& editor, int row, int column)
{
    if (row < 0 || row >= editor.RowCount() || column < 0 || column >= kMapColumns)
        return {};
    // While a description list is loaded, its column shows the name for the number in the column
    // to its left, and the cell's own stored text is ignored. A transposition such as "+5" or a
    // map file name is not a number from 0 to 127, so it shows nothing.
    if (editor.descriptions && column == editor.descriptionColumn)
    {
        const int number = Number0To127(Trimmed(editor.rows[static_cast<std::size_t>(row)][column - 1]));
        return number < 0 ? std::string() : Trimmed((*editor.descriptions)[static_cast<std::size_t>(number)]);
    }
    return Trimmed(editor.rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)]);
}

void SetMapCellText(MapEditor& editor, int row, int column, const char* text)
{
    if (row < 0 || row >= kMaxMapRows || column < 0 || column >= kMapColumns)
        return;
    // Writing below the last row adds the blank rows in between, up to the kMaxMapRows limit
    // checked above.
    if (row >= editor.RowCount())
        editor.rows.resize(static_cast<std::size_t>(row) + 1);
    std::string& cell = editor.rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
    cell = text ? text : "";
    // Assigning empty text keeps the string's buffer; the swap gives the memory back.
    if (cell.empty())
        std::string().swap(cell);
}

// Decides whether typed text suits a column. On true, accepted holds the text to store; on false,
// message holds what to show. Both pointers must be valid, while null text counts as empty.
bool CheckMapCell(int column, const char* text, std::string* accepted, std::string* message)
{
    std::string raw = text ? text : "";
    std::string packed;
    // Spaces are dropped before the checks, so "1 - 4, 8" is accepted as "1-4,8".
    for (char c : raw)
        if (c != ' ')
            packed += c;
    message->clear();
    // Blank text passes in every column, which is how a cell is cleared.
    if (packed.empty())
    {
        accepted->clear();
        return true;
    }
    // Devices and descriptions are free text, so they take the raw text and keep their inner
    // spaces.
    if (IsDeviceColumn(column) || IsDescriptionColumn(column))
    {
        *accepted = Trimmed(raw);
        return true;
    }
    *accepted = packed;
    // This comes before the digit test so that a map file whose name starts with a digit is not
    // refused as a bad number.
    if (NamesMapFile(Upper(packed)))
        return true;
    if (!std::isdigit(static_cast<unsigned char>(packed[0])))
    {
        if (column == 12)
        {
            // A transposition is a sign and up to three digits worth at most 24: "+12" and "-024"
            // pass, "+25" does not.
            if ((packed[0] == '+' || packed[0] == '-') && packed.size() <= 4 && AllDigits(packed.substr(1)) &&
                std::atoi(packed.c_str() + 1) <= kLargestTranspose)
                return true;
            *message = User().Translate("Check:  Key should be 0-127, +/-value, or a map file.");
            return false;
        }
        *message = packed;
        // Outside the key column the message is the refused text itself.
        return false;
    }
    switch (column)
    {
    // The incoming columns accept lists and ranges, because one row can match several values; the
    // outgoing ones below take a single number.
    case 1:
        if (ValidRangeList(packed, 1, 16))
            return true;
        *message = User().Translate("Check:  Channel should be 1-16.");
        return false;
    case 2:
    case 3:
    case 5:
        if (ValidRangeList(packed, 0, 127))
            return true;
        *message = User().Translate("Check:  Value should be 0-127.");
        return false;
    case 8:
        if (NumberIn(packed, 1, 16))
            return true;
        *message = User().Translate("Check:  Channel should be 1-16 or a map file.");
        return false;
    case 9:
    case 10:
    case 12:
        if (NumberIn(packed, 0, 127))
            return true;
        *message = User().Translate("Check:  Value should be 0-127 or a map file.");
        return false;
    case 14:
        if (NumberIn(packed, kLeastPercent, kMostPercent))
            return true;
        *message = User().Translate("Check:  Volume percent should be 50-150.");
        return false;
    // Columns 0 to 14 have all been dealt with by now, so only a number outside the table gets
    // here.
    default:
        return true;
    }
}

std::string MapCellHint(int kind, int column)
{
    if (kind < 0 || kind >= kMapKindCount || column < 0 || column >= kMapColumns)
        return {};
    const MapKind& k = kMapKinds[kind];
    const char* hint = nullptr;
    const char* suffix = "";
    // A column that can be typed in gets a hint about values even when it also offers a choice;
    // the device hint is left for columns with a choice alone.
    if (k.typed[column])
    {
        switch (column)
        {
        case 1:
            hint = "Enter channel range(s) 1-16";
            break;
        case 2:
        case 3:
        case 5:
            hint = "Enter range(s) 0-127";
            break;
        case 4:
        case 6:
        case 11:
        case 13:
            hint = "Enter description.";
            break;
        case 8:
            hint = "Enter channel 1-16";
            break;
        case 14:
            hint = "Enter percent 50-150";
            break;
        case 12:
            hint = "Enter value 0-127, +/- value to transpose";
            break;
        default:
            hint = "Enter value 0-127";
            break;
        }
        // The map file suffix is limited to the outgoing side, which starts at column 7.
        if (k.choice[column] && column >= 7)
            suffix = kTypedHintSuffix;
    }
    else if (k.choice[column])
        hint = kDeviceHint;
    if (!hint)
        return {};
    char text[256];
    // Hint and suffix are translated as two separate texts, and a result longer than 255 bytes is
    // cut.
    std::snprintf(text, sizeof text, "%s%s.", User().Translate(hint), *suffix ? User().Translate(suffix) : "");
    return text;
}

std::string GmInstrumentName(int program)
{
    char name[kInstrumentNameSize] = {};
    // Names lie in consecutive strings: program 0 is string 150 and program 127 is string 277.
    LoadUiString(kFirstInstrumentString + program, name, sizeof name);
    SwapCommaName(name, sizeof name);
    return name;
}

// Fills out with one name per number, from the built-in instrument names, the built-in drum names
// or a map file. It returns false only when no source is named; a source that yields no lines
// still returns true with empty names.
bool FillDescriptions(const char* source, int numberColumn, int textColumn, MapDescriptions& out)
{
    // Clearing comes first so that numbers the source does not mention keep no name from an
    // earlier use.
    for (std::string& s : out)
        s.clear();
    if (NoSource(source))
        return false;
    if (std::strcmp(source, kGmInstruments) == 0 || Trimmed(source) == Trimmed(kGmInstruments))
    {
        for (int p = 0; p < kMapDescriptionCount; ++p)
            out[static_cast<std::size_t>(p)] = GmInstrumentName(p);
        return true;
    }
    if (Trimmed(source) == Trimmed(kGmPercussion))
    {
        for (int key = kFirstDrumKey; key <= kLastDrumKey; ++key)
            out[static_cast<std::size_t>(key)] = DrumKeyName(key);
        return true;
    }
    // The number column tells which kind of map is being read: 3 holds patches, and otherwise the
    // numbers are keys.
    const int kind = numberColumn == 3 ? kPatchMapKind : kKeyMapKind;
    const std::string path = win::FindExistingPath(MapFilePath(source, kind));
    ForEachMapLine(path, [&](const char* line) {
        char* fields[kMapColumns];
        if (!ParseMapDataLine(line, fields))
            return;
        // A range such as "1-5" is not a single number, so its line adds no name. When a number
        // occurs twice, the later line wins.
        const int number = fields[numberColumn] ? Number0To127(fields[numberColumn]) : -1;
        if (number >= 0)
            out[static_cast<std::size_t>(number)] = fields[textColumn] ? fields[textColumn] : "";
        // The parsed fields are heap arrays that this callback owns once parsing has succeeded.
        for (char*& f : fields)
            delete[] f;
    });
    return true;
}

// Chooses the list MapCellText looks names up in. A patch description takes precedence over a key
// description, so at most one outgoing column is looked up. With no source the list stays null and
// both columns show their stored text.
void BuildDestinationDescriptions(MapEditor& editor)
{
    editor.descriptions.reset();
    const char* source = nullptr;
    if (!NoSource(editor.patchDescription))
    {
        source = editor.patchDescription;
        editor.descriptionColumn = 11;
    }
    else if (!NoSource(editor.keyDescription))
    {
        source = editor.keyDescription;
        editor.descriptionColumn = 13;
    }
    if (!source)
        return;
    auto list = std::make_unique<MapDescriptions>();
    const bool patches = editor.descriptionColumn == 11;
    // The names are taken from the incoming side of the source map: columns 3 and 4 for patches, 5
    // and 6 for keys.
    if (FillDescriptions(source, patches ? 3 : 5, patches ? 4 : 6, *list))
        editor.descriptions = std::move(list);
}

// Adds blank rows up to the minimum for the kind; a longer table is not cut.
void PadMapRows(MapEditor& editor)
{
    const int minimum = kMapKinds[std::clamp(editor.kind, 0, kMapKindCount - 1)].minimumRows;
    if (editor.RowCount() < minimum)
        editor.rows.resize(static_cast<std::size_t>(minimum));
}

namespace
{
// Builds a fresh patch or key map with one row per number. Row 5 gets "5" as its incoming number
// and, depending on the option, "0", "5" or nothing as its outgoing one.
void NewDescribedMap(MapEditor& editor, const MapInitChoice& choice)
{
    const bool patches = editor.kind == kPatchMapKind;
    const int source = patches ? 3 : 5;
    const int destination = patches ? 10 : 12;
    editor.rows.assign(kMapDescriptionCount, MapRow{});
    char number[8];
    for (int r = 0; r < kMapDescriptionCount; ++r)
    {
        std::snprintf(number, sizeof number, "%d", r);
        SetMapCellText(editor, r, source, number);
        if (choice.option == kMapInitZero)
            SetMapCellText(editor, r, destination, "0");
        else if (choice.option == kMapInitSequence)
            SetMapCellText(editor, r, destination, number);
    }
    const char* described = NoSource(choice.destination) ? "" : choice.destination;
    CopyName(patches ? editor.patchDescription : editor.keyDescription, kMapEditNameSize, described);
    MapDescriptions names;
    // Incoming names are copied into the cells as plain text, unlike the outgoing ones, which are
    // looked up at display time.
    if (FillDescriptions(choice.source, source, source + 1, names))
        for (int r = 0; r < kMapDescriptionCount; ++r)
            SetMapCellText(editor, r, source + 1, names[static_cast<std::size_t>(r)].c_str());
    if (*described)
    {
        // A named outgoing source makes its column visible here; the names themselves are loaded
        // later by BuildDestinationDescriptions.
        editor.descriptionColumn = destination + 1;
        editor.visible[destination + 1] = 1;
    }
}

void ReadMapForEditing(MapEditor& editor)
{
    // A SHOW line counts only when it has exactly one character per column, so a line of another
    // length leaves the default columns in place.
    const std::string path = win::FindExistingPath(MapFilePath(editor.fileName, editor.kind));
    ForEachMapLine(path, [&](const char* line) {
        if (StartsWithNoCase(line, "PATCHDESC="))
            CopyName(editor.patchDescription, kMapEditNameSize, line + 10);
        else if (StartsWithNoCase(line, "KEYDESC="))
            CopyName(editor.keyDescription, kMapEditNameSize, line + 8);
        else if (std::strncmp(line, "SHOW=", 5) == 0 && std::strlen(line + 5) == kMapColumns)
        {
            // Any character other than '0' shows the column.
            for (int c = 0; c < kMapColumns; ++c)
                editor.visible[c] = line[5 + c] == '0' ? 0 : 1;
        }
        char* fields[kMapColumns];
        if (!ParseMapDataLine(line, fields))
            return;
        MapRow row;
        bool any = false;
        // Each field is copied into the row and freed at once, so nothing leaks even when the row
        // is then dropped for being empty or past the row limit.
        for (int c = 0; c < kMapColumns; ++c)
            if (fields[c])
            {
                row[static_cast<std::size_t>(c)] = fields[c];
                any = true;
                delete[] fields[c];
            }
        // Rows are numbered in 16 bits by the grid.
        if (any && editor.RowCount() < kMaxMapRows)
            editor.rows.push_back(std::move(row));
    });
}
} // namespace

// Resets the editor and fills it for the given kind and name. The result is false when a new patch
// or key map needs starting choices and ask is null or declines; the previous rows are already
// gone by then.
bool LoadMapForEditing(MapEditor& editor, int kind, const char* name, MapInitAsk ask)
{
    editor.kind = std::clamp(kind, 0, kMapKindCount - 1);
    const MapKind& k = kMapKinds[editor.kind];
    CopyName(editor.fileName, sizeof editor.fileName, name);
    editor.rows.clear();
    editor.descriptions.reset();
    editor.patchDescription[0] = 0;
    editor.keyDescription[0] = 0;
    editor.modified = 0;
    // The kind's default columns go in first, so a SHOW line in the file can override them.
    std::copy(k.show, k.show + kMapColumns, editor.visible);
    // A name containing "*." is a file pattern rather than a file, so it counts as new and nothing
    // is read.
    const bool isNew = !editor.fileName[0] || std::strstr(editor.fileName, "*.") != nullptr;
    if (isNew && (editor.kind == kPatchMapKind || editor.kind == kKeyMapKind))
    {
        MapInitChoice choice;
        if (!ask || !ask(editor.kind, &choice))
            return false;
        NewDescribedMap(editor, choice);
    }
    else if (!editor.fileName[0] && editor.kind == kChannelMapKind)
    {
        char number[8];
        for (int r = 0; r < 16; ++r)
        {
            // Channels count from 1, so row 0 holds "1" and row 15 holds "16".
            std::snprintf(number, sizeof number, "%d", r + 1);
            SetMapCellText(editor, r, 1, number);
        }
    }
    else if (!editor.fileName[0] && editor.kind == kBankMapKind)
    {
        char number[8];
        for (int r = 0; r < kMapDescriptionCount; ++r)
        {
            std::snprintf(number, sizeof number, "%d", r);
            SetMapCellText(editor, r, 2, number);
        }
    }
    else if (!isNew)
        ReadMapForEditing(editor);
    // This must follow the filling of the rows, which is what sets the two description sources.
    // Padding comes last because loading may yield fewer rows than the minimum.
    BuildDestinationDescriptions(editor);
    PadMapRows(editor);
    return true;
}

// Produces the file's text: the name, the description sources that are set, the visible columns as
// 1s and 0s, then one DATA line per row in use.
std::string MapFileText(const MapEditor& editor)
{
    std::string text = std::string("FILE=") + editor.fileName + "\r\n";
    if (editor.patchDescription[0])
        text += std::string("PATCHDESC=") + editor.patchDescription + "\r\n";
    if (editor.keyDescription[0])
        text += std::string("KEYDESC=") + editor.keyDescription + "\r\n";
    text += "SHOW=";
    for (int c = 0; c < kMapColumns; ++c)
        text += editor.visible[c] ? '1' : '0';
    text += "\r\n";
    for (int r = 0; r < editor.RowCount(); ++r)
    {
        const MapRow& row = editor.rows[static_cast<std::size_t>(r)];
        // Padding rows have nothing but empty cells and are left out, so they do not pile up in
        // the file.
        if (std::none_of(row.begin(), row.end(), [](const std::string& s) { return !s.empty() && !IsBlank(s[0]); }))
            continue;
        text += "DATA=";
        for (int c = 0; c < kMapColumns; ++c)
        {
            // Going through MapCellText saves the looked-up name in a description column, not the
            // stored cell.
            std::string cell = MapCellText(editor, r, c);
            // A bar or line break inside a text would split the line.
            for (char& ch : cell)
                if (ch == '|' || ch == '\r' || ch == '\n')
                    ch = ' ';
            // A bar follows every cell, the last one included, so empty cells keep their position.
            // A row with just incoming channel 1 becomes "DATA=|1|" and 13 more bars.
            text += cell + "|";
        }
        text += "\r\n";
    }
    return text;
}

// Writes the text to a temporary file and renames it over the target, so a failure on the way
// leaves the old map as it was. On false, errno tells the cause.
bool WriteMapFileAtomically(const std::string& path, const std::string& text)
{
    if (path.empty())
    {
        errno = ENAMETOOLONG;
        return false;
    }
    // The temporary file shares the target's folder because rename cannot move a file between file
    // systems.
    const std::string folder(win::PathFolder(path));
    std::string pattern = (folder.empty() ? std::string(".") : folder) + "/.map-XXXXXX";
    // mkstemp replaces the X's in place, so from here on pattern is the real name to unlink or
    // rename.
    const int fd = mkstemp(pattern.data());
    if (fd < 0)
        return false;
    struct stat old{};
    // mkstemp makes the file readable by its owner alone. The existing map's permissions are
    // carried over, and a new map gets 0644.
    fchmod(fd, stat(path.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644);
    std::size_t done = 0;
    while (done < text.size())
    {
        // One call may write less than asked, so the loop carries on from done, and an interrupted
        // call is simply repeated.
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
        {
            // The error is saved first because close and unlink may overwrite errno. A write of
            // zero bytes sets no errno, so it is reported as a full disk.
            const int error = n < 0 ? errno : ENOSPC;
            ::close(fd);
            ::unlink(pattern.c_str());
            errno = error;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    // The data must reach the disk before the rename; otherwise a crash could leave the map's name
    // on an incomplete file.
    const bool synced = ::fsync(fd) == 0;
    const int syncError = errno;
    // The file is closed even after a failed sync, which is why the sync error had to be kept
    // beforehand.
    const bool closed = ::close(fd) == 0;
    if (!synced || !closed)
    {
        const int error = synced ? errno : syncError;
        ::unlink(pattern.c_str());
        errno = error;
        return false;
    }
    // The rename replaces an existing map in one step, so a reader opening it finds either the old
    // text or the new one.
    if (std::rename(pattern.c_str(), path.c_str()) != 0)
    {
        const int error = errno;
        ::unlink(pattern.c_str());
        errno = error;
        return false;
    }
    return true;
}
