/*
 * Holds the one chord definition set in use, as a header and two tables in globals, and reads,
 * writes, searches for and looks things up in such sets. LoadChordDefinitionFile is the main way
 * in: it frees the old set, reads and checks a file, and installs the built-in set when that
 * fails. SelectChordDiagram points gCurrentChordDiagram at a table entry or a scratch record, so
 * the pointer is good only until the tables are next dropped. GetChordTypeName and
 * SelectChordDiagram load a set themselves when their table is missing. Files have a hand-encoded
 * header followed by raw diagram and type records.
 */
#include "text/ChordSets.h"

#include "model/OpenFile.h"
#include "model/ScoreDocument.h"
#include "model/UserServices.h"
#include "render/DocumentFonts.h"
#include "shell/AllSettings.h"
#include "text/ChordSymbolObject.h"
#include "text/TextServices.h"
#include "text/ChordFingerings.inc"
#include "win/commdlg.h"
#include "win/controls.h"
#include "win/files.h"
#include "win/messages.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <strings.h>
#include <sys/stat.h>

ChordSetHeader gChordSetHeader;
// Both tables come from new[] and are freed by DropTables. Their lengths are the counts in
// gChordSetHeader, so header and tables must change together.
ChordDiagram* gChordDiagrams = nullptr;
ChordTypeRecord* gChordTypes = nullptr;
// The name the set was asked for under, not the path it was read from. LoadChordDefinitionFile
// compares against it to skip a second read.
char gLoadedChordSetName[kChordSetNameChars + 1] = "";
// While nonzero, LoadChordSetOfDocument returns at once and leaves the tables as they are.
std::uint8_t gChordEditorOpen = 0;
int gChordFilesRead = 0;

namespace
{
constexpr char kMagic[9] = "VLCHORDS";
constexpr std::uint8_t kVersion = 1;
constexpr char kBuiltInName[] = "VL Default";
constexpr char kBuiltInFileName[] = "VL Default.CHD";
constexpr char kDefaultStringNames[kMaxChordStrings][3] = {"E", "A", "d", "g", "b", "e'"};
constexpr int kDefaultFrameHeight = 4;
constexpr std::size_t kLogFontBytes = 60;
constexpr std::size_t kFaceBytes = 32;
// The largest file a set can need: both counts at their i16 limit.
constexpr std::size_t kLargestChordFile =
    kChordSetHeaderBytes + 32767 * (kChordDiagramBytes + kChordTypeRecordBytes);

// Stands in whenever no table entry fits, so that gCurrentChordDiagram need not be set to null.
ChordDiagram gScratchDiagram;

void Put16(std::uint8_t* p, std::uint16_t v)
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

// Writes the low byte first whatever the machine's order. The unsigned copy makes the shifts well
// defined for negative values: a height of -12 becomes F4 FF FF FF.
void Put32(std::uint8_t* p, std::int32_t value)
{
    const auto v = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Bytes FF FF come back as -1, so a count can be negative after decoding and has to be tested.
std::int16_t Get16(const std::uint8_t* p)
{
    return static_cast<std::int16_t>(p[0] | p[1] << 8);
}

std::int32_t Get32(const std::uint8_t* p)
{
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | p[i];
    return static_cast<std::int32_t>(v);
}

// Fills 96 bytes: the font record in 0..59, the quick font name in 60..91 and four single bytes
// from 92. DecodeFontChoice reads the same offsets, so the two must change together.
void EncodeFontChoice(const FontChoice& c, std::uint8_t* p)
{
    const win::LOGFONTA& f = c.logfont;
    Put32(p, f.lfHeight);
    Put32(p + 4, f.lfWidth);
    Put32(p + 8, f.lfEscapement);
    Put32(p + 12, f.lfOrientation);
    Put32(p + 16, f.lfWeight);
    const std::uint8_t bytes[8] = {f.lfItalic,       f.lfUnderline,    f.lfStrikeOut,
                                   f.lfCharSet,      f.lfOutPrecision, f.lfClipPrecision,
                                   f.lfQuality,      f.lfPitchAndFamily};
    std::memcpy(p + 20, bytes, sizeof bytes);
    std::memcpy(p + 28, f.lfFaceName, kFaceBytes);
    std::memcpy(p + kLogFontBytes, c.quickFontName, kFaceBytes);
    p[92] = c.table;
    p[93] = c.slot;
    p[94] = c.styleFlags;
    p[95] = c.spare;
}

void DecodeFontChoice(const std::uint8_t* p, FontChoice* c)
{
    win::LOGFONTA& f = c->logfont;
    f.lfHeight = Get32(p);
    f.lfWidth = Get32(p + 4);
    f.lfEscapement = Get32(p + 8);
    f.lfOrientation = Get32(p + 12);
    f.lfWeight = Get32(p + 16);
    f.lfItalic = p[20];
    f.lfUnderline = p[21];
    f.lfStrikeOut = p[22];
    f.lfCharSet = p[23];
    f.lfOutPrecision = p[24];
    f.lfClipPrecision = p[25];
    f.lfQuality = p[26];
    f.lfPitchAndFamily = p[27];
    std::memcpy(f.lfFaceName, p + 28, kFaceBytes);
    // A name from a file may fill all 32 bytes, so the last one is forced to null.
    f.lfFaceName[kFaceBytes - 1] = '\0';
    std::memcpy(c->quickFontName, p + kLogFontBytes, kFaceBytes);
    c->quickFontName[kFaceBytes - 1] = '\0';
    c->table = p[92];
    c->slot = p[93];
    c->styleFlags = p[94];
    c->spare = p[95];
}

// Returns a pointer into name, not a copy. Callers compare it with name to learn whether there is
// a folder part; a name that ends in a separator gives an empty string.
const char* ChordSetsFileNamePart(const char* name)
{
    const char* base = name;
    for (const char* c = name; *c; ++c)
        if (win::IsPathSeparator(*c))
            base = c + 1;
    return base;
}

void ChordSetsCopyText(char* out, std::size_t size, const char* text)
{
    if (size)
        std::snprintf(out, size, "%s", text ? text : "");
}

// The chord folder with a separator, or "" when none is set (the current
// folder).
std::string ChordFolderPrefix()
{
    std::string folder = gChordPath;
    if (!folder.empty() && !win::IsPathSeparator(folder.back()))
        folder += '\\';
    return folder;
}

void UpperCase(std::string* text)
{
    for (char& c : *text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

std::string NativeExisting(const char* path)
{
    return win::FindExistingPath(path ? path : "");
}

// Frees both tables; the current diagram becomes the scratch record.
void DropTables()
{
    delete[] gChordDiagrams;
    delete[] gChordTypes;
    gChordDiagrams = nullptr;
    gChordTypes = nullptr;
    // The pointer may still refer to the table just freed, so it is moved in the same step.
    gCurrentChordDiagram = &gScratchDiagram;
}

bool ReadWholeFile(const char* path, std::vector<std::uint8_t>* out)
{
    const std::string native = NativeExisting(path);
    struct stat info{};
    if (::stat(native.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(native.c_str(), "rb"),
                                                          &std::fclose);
    if (!file)
        return false;
    ++gChordFilesRead;
    out->clear();
    std::uint8_t buffer[8192];
    while (out->size() < kLargestChordFile)
    {
        const std::size_t got = std::fread(buffer, 1, sizeof buffer, file.get());
        if (got == 0)
            break;
        out->insert(out->end(), buffer, buffer + got);
    }
    return !std::ferror(file.get());
}

// The path a set name is read from: a name with a folder that names an
// existing file (a path the search found) is read there, any other from
// the chord folder.
void ChordFileToRead(const char* name, char* out, std::size_t size)
{
    if (ChordSetsFileNamePart(name) != name && win::FileExists(name))
    {
        ChordSetsCopyText(out, size, name);
        return;
    }
    BuildChordFilePath(name, out, size, ".CHD");
}

void TrimTypeName(char* name)
{
    std::size_t n = std::strlen(name);
    // The cast keeps accented letters: as a signed char, a byte from 0x80 up would be negative and
    // be trimmed like a blank.
    while (n && static_cast<unsigned char>(name[n - 1]) <= ' ')
        name[--n] = '\0';
}

std::string FolderOf(const char* path)
{
    const char* base = ChordSetsFileNamePart(path);
    if (base == path)
        return {};
    return std::string(path, static_cast<std::size_t>(base - path - 1));
}

bool IsSymbolicLink(const std::string& native)
{
    struct stat info{};
    return ::lstat(native.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

// Folders one search may look into, so that a huge tree cannot stall it.
constexpr int kChordSearchFolders = 4096;

// Looks in the folders under folder, not in folder itself, which the caller has tested. Each
// subfolder is tested and then searched in full before the next one. The first call has depth 1,
// so matches are found up to kChordSearchDepth levels down, and budget is shared by the whole
// recursion.
int SearchBelow(const std::string& folder, const std::string& file, char* path, std::size_t size,
                int depth, int* budget)
{
    if (depth > kChordSearchDepth || --*budget < 0)
        return 0;
    std::error_code error;
    std::filesystem::directory_iterator entries(NativeExisting(folder.c_str()), error);
    if (error)
        return 0;
    std::vector<std::string> subfolders;
    for (const auto& entry : entries)
    {
        const std::string name = entry.path().filename().string();
        // Links are skipped so that one pointing back up the tree cannot send the search round in
        // circles.
        if (name.empty() || name[0] == '.' || IsSymbolicLink(entry.path().string()))
            continue;
        if (entry.is_directory(error))
            subfolders.push_back(name);
    }
    // The order of directory entries is not specified; sorting makes the same match win on each
    // run.
    std::sort(subfolders.begin(), subfolders.end());
    for (const std::string& sub : subfolders)
    {
        const std::string inner = folder + "/" + sub;
        const std::string candidate = inner + "/" + file;
        if (win::FileExists(candidate.c_str()) && !IsSymbolicLink(NativeExisting(candidate.c_str())))
        {
            ChordSetsCopyText(path, size, candidate.c_str());
            return 1;
        }
        if (SearchBelow(inner, file, path, size, depth + 1, budget))
            return 1;
    }
    return 0;
}
} // namespace

ChordDiagram* gCurrentChordDiagram = &gScratchDiagram;

// The layout is nine magic bytes, the version at 9, three 16-bit values from 10, eight single
// bytes from 16, six string names of three bytes from 24 and the font choice at 42.
// DecodeChordSetHeader mirrors it.
void EncodeChordSetHeader(const ChordSetHeader& h, std::uint8_t out[kChordSetHeaderBytes])
{
    std::memset(out, 0, kChordSetHeaderBytes);
    std::memcpy(out, h.magic, sizeof h.magic);
    out[9] = h.version;
    Put16(out + 10, static_cast<std::uint16_t>(h.diagramCount));
    Put16(out + 12, static_cast<std::uint16_t>(h.typeCount));
    Put16(out + 14, static_cast<std::uint16_t>(h.frameHeight));
    out[16] = h.reserved;
    out[17] = h.firstSoundingString;
    out[18] = h.stringCount;
    out[19] = h.fretCount;
    out[20] = h.fretNumbersOnLeft;
    out[21] = h.showStringNames;
    out[22] = h.unused;
    out[23] = h.showFingering;
    std::memcpy(out + 24, h.stringNames, sizeof h.stringNames);
    EncodeFontChoice(h.chordFont, out + 42);
}

void DecodeChordSetHeader(const std::uint8_t in[kChordSetHeaderBytes], ChordSetHeader* h)
{
    std::memcpy(h->magic, in, sizeof h->magic);
    h->version = in[9];
    h->diagramCount = Get16(in + 10);
    h->typeCount = Get16(in + 12);
    h->frameHeight = Get16(in + 14);
    h->reserved = in[16];
    h->firstSoundingString = in[17];
    h->stringCount = in[18];
    h->fretCount = in[19];
    h->fretNumbersOnLeft = in[20];
    h->showStringNames = in[21];
    h->unused = in[22];
    h->showFingering = in[23];
    std::memcpy(h->stringNames, in + 24, sizeof h->stringNames);
    for (auto& name : h->stringNames)
        name[2] = '\0';
    DecodeFontChoice(in + 42, &h->chordFont);
}

// Gives the type part of a chord code; ChordRootOfCode gives the root. Codes 60 to 255 are 60 + 16
// * root + type: 99 gives type 103 % 16 = 7 and root 39 / 16 = 2. From 256 up a code is 16 * type
// + root: 259 gives type 16 and root 3. Lower codes count as type 0, root 0.
int ChordTypeOfCode(int code)
{
    if (code < 60)
        return 0;
    if (code < 256)
        return (code + 4) % 16;
    return (code / 16) & 0xFF;
}

int ChordRootOfCode(int code)
{
    if (code < 60)
        return 0;
    // Codes 252 to 255 give root 12 here, so a caller that indexes by root has to check the range
    // first.
    if (code < 256)
        return (code - 60) / 16;
    return code % 16;
}

bool IsBuiltInChordSetName(const char* name)
{
    return name && (strcasecmp(name, kBuiltInName) == 0 ||
                    strcasecmp(ChordSetsFileNamePart(name), kBuiltInFileName) == 0);
}

void FreeChordDefinitionTables()
{
    if (gChordDiagrams || gChordTypes)
        DropTables();
    gCurrentChordDiagram = &gScratchDiagram;
    gLoadedChordSetName[0] = '\0';
}

// Sets the header and the loaded name but not the tables; InstallBuiltInChordSet drops those
// before the call and fills in the counts after it.
void ResetChordSetHeader(ScoreDocument* document)
{
    gChordSetHeader = ChordSetHeader{};
    std::memcpy(gChordSetHeader.magic, kMagic, sizeof kMagic);
    gChordSetHeader.version = kVersion;
    gChordSetHeader.frameHeight = kDefaultFrameHeight;
    gChordSetHeader.firstSoundingString = 1;
    gChordSetHeader.stringCount = kMaxChordStrings;
    gChordSetHeader.fretCount = kMinChordFrets;
    std::memcpy(gChordSetHeader.stringNames, kDefaultStringNames, sizeof kDefaultStringNames);
    gChordSetHeader.chordFont.table = static_cast<std::uint8_t>(kQuickFontTable);
    gChordSetHeader.chordFont.slot = kChordNameQuickFont;
    if (document)
        FillFontChoice(document, kQuickFontTable, kChordNameQuickFont, 0, &gChordSetHeader.chordFont);
    ChordSetsCopyText(gLoadedChordSetName, sizeof gLoadedChordSetName, kBuiltInName);
}

void InstallBuiltInChordSet(ScoreDocument* document)
{
    DropTables();
    ResetChordSetHeader(document);
    gChordTypes = new (std::nothrow) ChordTypeRecord[kBuiltInChordTypes];
    gChordDiagrams = new (std::nothrow) ChordDiagram[kBuiltInChordDiagrams];
    // One table without the other is not kept: both end up null, which the lookups test for.
    if (!gChordTypes || !gChordDiagrams)
    {
        DropTables();
        return;
    }
    for (int i = 0; i < kBuiltInChordTypes; ++i)
    {
        ChordTypeRecord& record = gChordTypes[i];
        record = ChordTypeRecord{};
        record.id = static_cast<std::uint8_t>(i);
        ChordSetsCopyText(record.name, sizeof record.name, BuiltInChordTypeName(i));
        TrimTypeName(record.name);
    }
    gChordSetHeader.typeCount = kBuiltInChordTypes;
    // Codes and table slots run in step: root 2, type 5 is code 97 and slot 37, and
    // ChordTypeOfCode and ChordRootOfCode turn 97 back into 5 and 2.
    for (int r = 0; r < kChordRoots; ++r)
        for (int t = 0; t < kBuiltInChordTypes; ++t)
            BuildDefaultChordDiagram(60 + 16 * r + t, &gChordDiagrams[16 * r + t]);
    gChordSetHeader.diagramCount = kBuiltInChordDiagrams;
}

// Builds the new set in locals and replaces the global tables only after the last check, so
// refused bytes leave the current set in place. Bytes after the two tables are ignored.
int ParseChordSetBytes(ScoreDocument* document, const std::uint8_t* bytes, std::size_t size)
{
    if (!bytes || size < kChordSetHeaderBytes)
        return 0;
    ChordSetHeader header;
    DecodeChordSetHeader(bytes, &header);
    if (std::memcmp(header.magic, kMagic, sizeof kMagic) != 0 || header.version != kVersion)
        return 0;
    // The grid arrays have room for six strings and five frets.
    if (header.stringCount < kMinChordStrings || header.stringCount > kMaxChordStrings ||
        header.fretCount < kMinChordFrets || header.fretCount > kMaxChordFrets ||
        header.diagramCount < 0 || header.typeCount < 0)
        return 0;
    // The test for negative counts has to come before this: a negative count cast to size_t would
    // become a huge number.
    const std::size_t diagramBytes = static_cast<std::size_t>(header.diagramCount) * kChordDiagramBytes;
    const std::size_t typeBytes = static_cast<std::size_t>(header.typeCount) * kChordTypeRecordBytes;
    if (kChordSetHeaderBytes + diagramBytes + typeBytes > size)
        return 0;
    std::unique_ptr<ChordDiagram[]> diagrams;
    std::unique_ptr<ChordTypeRecord[]> types;
    if (header.diagramCount > 0)
    {
        diagrams.reset(new (std::nothrow) ChordDiagram[header.diagramCount]);
        if (!diagrams)
            return 0;
        // The records are copied as they lie in memory, so the layout of ChordDiagram and
        // ChordTypeRecord is the file format, and a moved or resized field would make existing
        // files unreadable.
        std::memcpy(diagrams.get(), bytes + kChordSetHeaderBytes, diagramBytes);
        for (int i = 0; i < header.diagramCount; ++i)
            diagrams[i].barreCount &= kBarreCountMask;
    }
    if (header.typeCount > 0)
    {
        types.reset(new (std::nothrow) ChordTypeRecord[header.typeCount]);
        if (!types)
            return 0;
        std::memcpy(types.get(), bytes + kChordSetHeaderBytes + diagramBytes, typeBytes);
        for (int i = 0; i < header.typeCount; ++i)
        {
            types[i].flags &= static_cast<std::uint8_t>(~(kChordTypeHidden | kChordTypeChanged));
            types[i].name[sizeof types[i].name - 1] = '\0';
        }
    }
    // A font outside the quick font table is added to this document and takes the slot it gets
    // there; a failed add keeps the slot from the file. This comes after all the checks, so a
    // refused file adds no font.
    if (header.chordFont.table != kQuickFontTable && document)
    {
        const int slot = AddDocumentFont(document, &header.chordFont.logfont, 0, 0);
        if (slot >= 0)
            header.chordFont.slot = static_cast<std::uint8_t>(slot);
    }
    header.reserved = 0;
    DropTables();
    gChordSetHeader = header;
    gChordDiagrams = diagrams.release();
    gChordTypes = types.release();
    return 1;
}

// name must not point at gLoadedChordSetName, because freeing the tables empties that buffer
// before the name is used; GetChordTypeName and SelectChordDiagram pass a copy. A result of 0
// means the file failed, but the built-in set has then been installed and its name is the loaded
// one.
int LoadChordDefinitionFile(ScoreDocument* document, const char* name)
{
    if (!name)
        name = "";
    if ((gChordDiagrams || gChordTypes) && strcasecmp(name, gLoadedChordSetName) == 0)
        return 1;
    FreeChordDefinitionTables();
    if (IsBuiltInChordSetName(name))
    {
        InstallBuiltInChordSet(document);
        return 1;
    }
    char path[kChordPathSize];
    ChordFileToRead(name, path, sizeof path);
    std::vector<std::uint8_t> bytes;
    if (!ReadWholeFile(path, &bytes) || !ParseChordSetBytes(document, bytes.data(), bytes.size()))
    {
        InstallBuiltInChordSet(document);
        return 0;
    }
    ChordSetsCopyText(gLoadedChordSetName, sizeof gLoadedChordSetName, name);
    return 1;
}

void LoadChordSetOfDocument(ScoreDocument* document)
{
    // A set that could not be read is not read again on every paint while
    // the built-in set stands in for it.
    static char failed[kChordSetNameChars + 1] = "";
    if (gChordEditorOpen || !document)
        return;
    const char* name = document->chordFileName[0] ? document->chordFileName : kBuiltInName;
    // Say JAZZ.CHD failed: the loaded name is now VL Default, so LoadChordDefinitionFile alone
    // would see a different name and read the file again each time. The last test lets the name be
    // tried again once another set has been loaded.
    if (failed[0] && strcasecmp(name, failed) == 0 && (gChordDiagrams || gChordTypes) &&
        std::strcmp(gLoadedChordSetName, kBuiltInName) == 0)
        return;
    if (LoadChordDefinitionFile(document, name))
        failed[0] = '\0';
    else
        ChordSetsCopyText(failed, sizeof failed, name);
}

std::vector<std::uint8_t> ChordSetFileBytes()
{
    ChordSetHeader header = gChordSetHeader;
    std::memcpy(header.magic, kMagic, sizeof kMagic);
    header.version = kVersion;
    header.reserved = 0;
    std::vector<std::uint8_t> bytes(kChordSetHeaderBytes);
    EncodeChordSetHeader(header, bytes.data());
    if (header.diagramCount > 0 && gChordDiagrams)
    {
        const auto* p = reinterpret_cast<const std::uint8_t*>(gChordDiagrams);
        bytes.insert(bytes.end(), p, p + header.diagramCount * kChordDiagramBytes);
    }
    if (header.typeCount > 0 && gChordTypes)
    {
        const auto* p = reinterpret_cast<const std::uint8_t*>(gChordTypes);
        bytes.insert(bytes.end(), p, p + header.typeCount * kChordTypeRecordBytes);
    }
    return bytes;
}

// The folder in name is dropped and the file part is put in the chord folder in capitals:
// C:\OLD\jazz gives JAZZ.CHD there. Any dot counts as an extension, so my.set becomes MY.SET.
void BuildChordFilePath(const char* name, char* out, std::size_t size, const char* extension)
{
    std::string file = ChordSetsFileNamePart(name ? name : "");
    UpperCase(&file);
    if (file.find('.') == std::string::npos && extension)
        file += extension;
    ChordSetsCopyText(out, size, (ChordFolderPrefix() + file).c_str());
}

int DeleteChordFile(const char* name)
{
    char path[kChordPathSize];
    BuildChordFilePath(name, path, sizeof path, ".CHD");
    return win::DeleteFile(path) ? 1 : 0;
}

int SaveChordDefinitionFile()
{
    if (!gChordDiagrams || !gChordTypes)
        return 1;
    // The built-in set is never written to disk.
    if (!gLoadedChordSetName[0] || IsBuiltInChordSetName(gLoadedChordSetName))
        return 0;
    const std::string file = ChordSetsFileNamePart(gLoadedChordSetName);
    const std::size_t dot = file.find('.');
    const std::string base = file.substr(0, dot);
    const std::string extension = dot == std::string::npos ? ".CHD" : file.substr(dot);
    std::string temporary = base + ".TMP";
    UpperCase(&temporary);
    temporary = ChordFolderPrefix() + temporary;
    const std::string temporaryNative = NativeExisting(temporary.c_str());
    const std::vector<std::uint8_t> bytes = ChordSetFileBytes();
    {
        std::unique_ptr<std::FILE, int (*)(std::FILE*)> out(
            std::fopen(temporaryNative.c_str(), "wb"), &std::fclose);
        if (!out)
            return 0;
        if (std::fwrite(bytes.data(), 1, bytes.size(), out.get()) != bytes.size() ||
            std::fflush(out.get()) != 0)
            return 0;
        // Closing can be what reports a failed write, so it is done by hand and checked; release()
        // keeps the holder from closing the file a second time.
        if (std::fclose(out.release()) != 0)
            return 0;
    }
    char final[kChordPathSize];
    BuildChordFilePath(gLoadedChordSetName, final, sizeof final, ".CHD");
    const std::string finalNative = NativeExisting(final);
    // The old file stays whole until the new one replaces it in one step;
    // a copy of it is kept as the backup.
    if (win::EqualNoCase(extension, ".CHD") && win::FileExists(final))
    {
        std::string backup = base + ".BAK";
        UpperCase(&backup);
        backup = ChordFolderPrefix() + backup;
        win::DeleteFile(backup.c_str());
        if (!win::CopyFile(final, backup.c_str(), 0))
            return 0;
    }
    // A rename cannot cross file systems, so the temporary file has to lie in the same folder as
    // the target.
    return std::rename(temporaryNative.c_str(), finalNative.c_str()) == 0 ? 1 : 0;
}

// path is both input and result: it changes only when a match is found below its folder. A bare
// name is tested as it is but not searched for.
int FindFileInFolderTree(char* path, std::size_t size, int searchBelow)
{
    if (!path || !*path)
        return 0;
    if (win::FileExists(path))
        return 1;
    const char* base = ChordSetsFileNamePart(path);
    if (!searchBelow || base == path || !*base)
        return 0;
    // base points into path, which the search overwrites on success, so both parts are copied out
    // first.
    const std::string file = base;
    const std::string folder = FolderOf(path);
    if (folder.empty())
        return 0;
    int budget = kChordSearchFolders;
    return SearchBelow(folder, file, path, size, 1, &budget);
}

void GetChordTypeName(ScoreDocument* document, int code, char* out, std::size_t size)
{
    ChordSetsCopyText(out, size, "");
    if (!gChordTypes)
    {
        char name[kChordSetNameChars + 1];
        ChordSetsCopyText(name, sizeof name,
                          gLoadedChordSetName[0] ? gLoadedChordSetName : kBuiltInName);
        LoadChordDefinitionFile(document, name);
        if (!gChordTypes)
            return;
    }
    const int type = ChordTypeOfCode(code);
    // A name is given only when the record at that index carries the same id; otherwise out stays
    // empty.
    if (type < gChordSetHeader.typeCount && gChordTypes[type].id == type)
        ChordSetsCopyText(out, size, gChordTypes[type].name);
}

int FindChordTypeByName(const char* name, int exact)
{
    if (!gChordTypes || !name)
        return -1;
    char wanted[sizeof ChordTypeRecord::name];
    ChordSetsCopyText(wanted, sizeof wanted, name);
    TrimTypeName(wanted);
    // The result is the record's id and not its index. Without exact, M7 and m7 are the same name
    // and the first in the table wins.
    for (int i = 0; i < gChordSetHeader.typeCount; ++i)
    {
        const char* candidate = gChordTypes[i].name;
        if (exact ? std::strcmp(candidate, wanted) == 0 : strcasecmp(candidate, wanted) == 0)
            return gChordTypes[i].id;
    }
    return -1;
}

void FillChordTypeList(win::HWND listBox, int withBuiltIn)
{
    win::SendMessage(listBox, win::LB_RESETCONTENT, 0, 0);
    if (!gChordTypes)
        return;
    // Rows leave out hidden types, and the built-in ones on request, so a row number is not a type
    // number.
    for (int i = withBuiltIn ? 0 : kBuiltInChordTypes; i < gChordSetHeader.typeCount; ++i)
        if (!(gChordTypes[i].flags & kChordTypeHidden))
            win::SendMessage(listBox, win::LB_ADDSTRING, 0,
                             reinterpret_cast<win::LPARAM>(gChordTypes[i].name));
}

void BuildDefaultChordDiagram(int code, ChordDiagram* out)
{
    if (!out)
        return;
    *out = ChordDiagram{};
    std::fill(std::begin(out->frets), std::end(out->frets), kUnplayedString);
    const int type = ChordTypeOfCode(code);
    const int root = ChordRootOfCode(code);
    out->chordType = static_cast<std::uint8_t>(type);
    out->rootSemitone = static_cast<std::uint8_t>(root);
    // A chord outside the built-in range keeps its type and root with all strings unplayed. The
    // test has to come before the table lookup.
    if (type >= kBuiltInChordTypes || root >= kChordRoots)
        return;
    // The word packs, from bit 0, six 3-bit frets, then 2 bits for the barre fret, 3 each for its
    // first and last string and 4 for the first fret, 30 bits in all. The entry for s = 2, for
    // example, is in bits 6 to 8.
    const std::uint32_t word = kBuiltInFingerings[16 * root + type];
    for (int s = 0; s < kMaxChordStrings; ++s)
        out->frets[s] = static_cast<std::uint8_t>((word >> (3 * s)) & 7);
    const int barreFret = (word >> 18) & 3;
    const int barreFirst = (word >> 20) & 7;
    const int barreLast = (word >> 23) & 7;
    const int firstFret = (word >> 26) & 15;
    out->firstFret = static_cast<std::uint8_t>(firstFret ? firstFret : 1);
    // A barre needs two different strings in rising order; a first string of 0, or one equal to
    // the last, means there is none.
    if (barreFirst && barreFirst < barreLast)
    {
        out->barreCount = 1;
        out->barreFret[0] = static_cast<std::uint8_t>(barreFret);
        out->barreFirstString[0] = static_cast<std::uint8_t>(barreFirst);
        out->barreLastString[0] = static_cast<std::uint8_t>(barreLast);
    }
}

void BuildDefaultChordDiagram(ChordSymbolObject* symbol, ChordDiagram* out)
{
    if (symbol)
        BuildDefaultChordDiagram(symbol->NormalizedCode(), out);
}

// Points gCurrentChordDiagram at the entry for the symbol, or at the scratch record with the set's
// strings muted when there is no symbol or no match. Of several entries with the same type and
// root the first is used. The pointer must not be kept across a load.
void SelectChordDiagram(ChordSymbolObject* symbol, ScoreDocument* document)
{
    if (!gChordDiagrams)
    {
        char name[kChordSetNameChars + 1];
        ChordSetsCopyText(name, sizeof name,
                          gLoadedChordSetName[0] ? gLoadedChordSetName : kBuiltInName);
        LoadChordDefinitionFile(document, name);
    }
    gScratchDiagram = ChordDiagram{};
    const int strings = std::clamp<int>(gChordSetHeader.stringCount, 0, kMaxChordStrings);
    for (int s = 0; s < strings; ++s)
        gScratchDiagram.frets[s] = kMutedString;
    gCurrentChordDiagram = &gScratchDiagram;
    if (!symbol)
        return;
    // Drawing selects too: the symbol itself is left as it is.
    const int code = symbol->NormalizedCode();
    if (!gChordDiagrams)
        return;
    const int type = ChordTypeOfCode(code);
    const int root = ChordRootOfCode(code);
    gScratchDiagram.chordType = static_cast<std::uint8_t>(type);
    gScratchDiagram.rootSemitone = static_cast<std::uint8_t>(root);
    for (int i = 0; i < gChordSetHeader.diagramCount; ++i)
        if (gChordDiagrams[i].chordType == type && gChordDiagrams[i].rootSemitone == root)
        {
            gCurrentChordDiagram = &gChordDiagrams[i];
            return;
        }
}

int SelectChordDefinitionFile(win::HWND owner, char* path, std::size_t size)
{
    if (!path || size == 0)
        return 0;
    char buffer[kChordSetNameChars + 1];
    // A name without a dot, such as VL Default, is not offered as a file; the field starts with
    // the pattern instead.
    ChordSetsCopyText(buffer, sizeof buffer,
                      std::strchr(ChordSetsFileNamePart(path), '.') ? path : "*.CHD");
    static const char kFilter[] = " Chord definition file (*.chd)\0*.CHD\0";
    win::OPENFILENAMEA record;
    record.hwndOwner = owner;
    record.lpstrFilter = kFilter;
    record.nFilterIndex = 1;
    record.lpstrFile = buffer;
    record.nMaxFile = static_cast<win::DWORD>(sizeof buffer);
    record.lpstrInitialDir = gChordPath;
    record.lpstrTitle = "Select Chord Definition File";
    record.lpstrDefExt = "CHD";
    record.Flags = win::OFN_FILEMUSTEXIST | win::OFN_HIDEREADONLY;
    if (!User().AskOpenFileName(owner, &record))
        return 0;
    buffer[sizeof buffer - 1] = '\0';
    ChordSetsCopyText(path, size, buffer);
    const std::string folder = FolderOf(buffer);
    // The folder of the pick becomes the chord folder, where bare names are then read and sets are
    // saved.
    if (ChordSetsFileNamePart(buffer) != buffer)
        ChordSetsCopyText(gChordPath, sizeof gChordPath, folder.c_str());
    return 1;
}

// On success name holds the path found, or the built-in name as it was given; on failure it is
// unchanged.
int FindChordDefinitionFile(ScoreDocument* document, char* name, std::size_t size)
{
    if (!name)
        return 0;
    if (strcasecmp(name, kBuiltInName) == 0 || FindFileInFolderTree(name, size, 1))
        return 1;
    const std::string file = ChordSetsFileNamePart(name);
    if (file.empty() || file == "." || file == "..")
        return 0;
    std::vector<std::string> folders;
    auto add = [&folders](const std::string& folder) {
        if (folder.empty())
            return;
        for (const std::string& known : folders)
            if (win::SamePathText(known, folder))
                return;
        folders.push_back(folder);
    };
    // Scores keep only the file name of their set: a bare name is looked
    // for in the folders below as well.
    if (ChordSetsFileNamePart(name) != name)
        add(FolderOf(name));
    // Earlier folders win: the name's own, the chord folder, the program's, the open score's and
    // the score folder. For jazz.chd with the chord folder C:\SETS, the first candidate is
    // C:\SETS/jazz.chd, followed by the folders below C:\SETS.
    add(gChordPath);
    add(ProgramFolder());
    if (document && gOpenPath[0])
        add(FolderOf(gOpenPath));
    add(gScorePath);
    for (const std::string& folder : folders)
    {
        char candidate[kChordPathSize];
        ChordSetsCopyText(candidate, sizeof candidate, (folder + "/" + file).c_str());
        if (FindFileInFolderTree(candidate, sizeof candidate, 1))
        {
            ChordSetsCopyText(name, size, candidate);
            return 1;
        }
    }
    return 0;
}
