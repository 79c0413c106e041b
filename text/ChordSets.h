#pragma once
// Chord definition sets: the chord types, one guitar diagram per root and
// type, the grid attributes and the chord font. One set is loaded at a
// time, program-wide; it comes from a ".CHD" file in the chord folder or
// is the built-in "VL Default" set.
#include "render/Fonts.h"
#include "text/TextServices.h"
#include "win/types.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class ChordSymbolObject;
class ScoreDocument;

constexpr std::size_t kChordSetHeaderBytes = 138;
constexpr std::size_t kChordDiagramBytes = 22;
constexpr std::size_t kChordTypeRecordBytes = 18;
// Set names (a file name or a path) hold at most this many characters.
constexpr std::size_t kChordSetNameChars = 519;
constexpr std::size_t kChordPathSize = 1024;
constexpr int kBuiltInChordTypes = 16;
constexpr int kChordRoots = 12;
constexpr int kBuiltInChordDiagrams = kBuiltInChordTypes * kChordRoots;
constexpr int kMaxChordStrings = 6;
constexpr int kMinChordStrings = 4;
constexpr int kMinChordFrets = 4;
constexpr int kMaxChordFrets = 5;
constexpr int kMaxChordBarres = 2;

// Values of a diagram's fret bytes besides 0 (open) and 1-5.
constexpr std::uint8_t kMutedString = 6;
constexpr std::uint8_t kUnplayedString = 7;

struct ChordSetHeader
{
    char magic[9] = {};
    std::uint8_t version = 0;
    std::int16_t diagramCount = 0;
    std::int16_t typeCount = 0;
    std::int16_t frameHeight = 0;
    std::uint8_t reserved = 0;
    std::uint8_t firstSoundingString = 0;
    std::uint8_t stringCount = 0;
    std::uint8_t fretCount = 0;
    std::uint8_t fretNumbersOnLeft = 0;
    std::uint8_t showStringNames = 0;
    std::uint8_t unused = 0;
    std::uint8_t showFingering = 0;
    char stringNames[kMaxChordStrings][3] = {};
    FontChoice chordFont{};
};

// All bytes, so memory and file agree byte for byte.
struct ChordDiagram
{
    std::uint8_t chordType = 0;
    std::uint8_t rootSemitone = 0;
    std::uint8_t frets[kMaxChordStrings] = {};
    std::uint8_t fingers[kMaxChordStrings] = {};
    std::uint8_t firstFret = 0;
    // Bits 0-6 the number of barres, bit 7 the editor's changed mark.
    std::uint8_t barreCount = 0;
    std::uint8_t barreFret[kMaxChordBarres] = {};
    std::uint8_t barreFirstString[kMaxChordBarres] = {};
    std::uint8_t barreLastString[kMaxChordBarres] = {};
};
static_assert(sizeof(ChordDiagram) == kChordDiagramBytes);

struct ChordTypeRecord
{
    std::uint8_t id = 0;
    // Bit 0 hidden from lists, bit 1 the editor's changed mark.
    std::uint8_t flags = 0;
    char name[16] = {};
};
static_assert(sizeof(ChordTypeRecord) == kChordTypeRecordBytes);

constexpr std::uint8_t kChordTypeHidden = 0x01;
constexpr std::uint8_t kChordTypeChanged = 0x02;
constexpr std::uint8_t kDiagramChanged = 0x80;
constexpr std::uint8_t kBarreCountMask = 0x7F;

// The header's file form and back. Decoding terminates every name.
void EncodeChordSetHeader(const ChordSetHeader& header, std::uint8_t out[kChordSetHeaderBytes]);
void DecodeChordSetHeader(const std::uint8_t in[kChordSetHeaderBytes], ChordSetHeader* header);

// ---- the loaded set ----
extern ChordSetHeader gChordSetHeader;
// Null when the set has no such table.
extern ChordDiagram* gChordDiagrams;
extern ChordTypeRecord* gChordTypes;
// "" when nothing is loaded.
extern char gLoadedChordSetName[kChordSetNameChars + 1];
// The diagram of the last SelectChordDiagram: a record of the table or
// the scratch record; never null.
extern ChordDiagram* gCurrentChordDiagram;
// Set while the chord editor has the set open: symbols then draw and play
// the set as it is.
extern std::uint8_t gChordEditorOpen;
// Files read since start-up, for tests that a repeated load reads none.
extern int gChordFilesRead;

// The chord type and root semitone of a chord code.
int ChordTypeOfCode(int code);
int ChordRootOfCode(int code);
// True for "VL Default" and a name whose file-name part is
// "VL Default.CHD" (any case).
bool IsBuiltInChordSetName(const char* name);

// 1 when the named set is loaded (or already was); 0 when it could not be
// read, and the built-in set is loaded instead.
int LoadChordDefinitionFile(ScoreDocument* document, const char* name);
void InstallBuiltInChordSet(ScoreDocument* document);
void ResetChordSetHeader(ScoreDocument* document);
// 1 on success (also when there are no tables to save), 0 on failure.
int SaveChordDefinitionFile();
// The chord folder and the file-name part of name, the file name upper-
// cased, the extension appended when it has none.
void BuildChordFilePath(const char* name, char* out, std::size_t size, const char* extension);
int DeleteChordFile(const char* name);
// 1 when the file at path exists or, with searchBelow, is found in a
// folder below path's own (path then holds where); symbolic links are not
// followed and the walk goes at most kChordSearchDepth folders deep.
constexpr int kChordSearchDepth = 8;
int FindFileInFolderTree(char* path, std::size_t size, int searchBelow);
// 1 when the set's file is found (name then holds its path).
int FindChordDefinitionFile(ScoreDocument* document, char* name, std::size_t size);
// The open-file dialog for a ".CHD" file; 1 when one was chosen (path
// holds it and the chord folder becomes its folder).
int SelectChordDefinitionFile(win::HWND owner, char* path, std::size_t size);

// The name of the code's chord type, or "".
void GetChordTypeName(ScoreDocument* document, int code, char* out, std::size_t size);
// The id of the first type record named name (exact: with case), or -1.
int FindChordTypeByName(const char* name, int exact);
void FillChordTypeList(win::HWND listBox, int withBuiltIn);
// The built-in fingering of a chord code.
void BuildDefaultChordDiagram(int code, ChordDiagram* out);
void BuildDefaultChordDiagram(ChordSymbolObject* symbol, ChordDiagram* out);
// Makes the diagram of the symbol's code the current diagram.
void SelectChordDiagram(ChordSymbolObject* symbol, ScoreDocument* document);
// The document's set, loaded by name unless the editor has one open: what
// drawing and playing do first. Never asks anything.
void LoadChordSetOfDocument(ScoreDocument* document);

// The whole file form of the loaded set (header, diagrams, types).
std::vector<std::uint8_t> ChordSetFileBytes();
// Reads a set from bytes into the loaded set; 0 (and nothing changed) for
// a foreign or malformed set.
int ParseChordSetBytes(ScoreDocument* document, const std::uint8_t* bytes, std::size_t size);
